#pragma once
// The customers, loyalty, support and establishments: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterCustomersPages();

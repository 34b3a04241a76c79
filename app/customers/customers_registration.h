#pragma once
// The customers, loyalty, support and establishments: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterCustomersPages();
// The support tickets (page 2) and the help centre (page 3, also the page of unknown numbers).
void p4vRegisterSupportPages();

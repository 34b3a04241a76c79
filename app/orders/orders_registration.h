#pragma once
// The orders and checkout: orders list, order page, checkout: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterOrdersPages();

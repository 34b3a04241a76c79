#pragma once
// The kitchen preparation display, call board and public call screen: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterKitchenPages();

#pragma once
// The hygiene registers and traceability: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterHaccpPages();

// The cleaning and oil registers (pages 21 and 20) and their dialogs' hooks; called by the above.
void p4vRegisterHaccpCleaningPages();

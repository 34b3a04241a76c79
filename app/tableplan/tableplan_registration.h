#pragma once
// The table plan and its editor: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterTablePlanPages();

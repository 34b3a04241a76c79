#pragma once
// The dashboard, reports, losses and accounting: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterDashboardPages();

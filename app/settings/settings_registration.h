#pragma once
// The settings pages: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterSettingsPages();

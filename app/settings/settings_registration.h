#pragma once
// The settings pages: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.

#include "settings/settings_business_tab.h"

class HomeShell;

void p4vRegisterSettingsPages();
// The page's printer card and ticket layout card into its slots (part of the above).
void p4vRegisterPrinterCards();
// The ordering-site page (page 33; part of the above).
void p4vRegisterSiteCommandPage();

// What the shell hands the business settings page (page 27) now.
SettingsBusinessTabArguments p4vSettingsBusinessTabArguments(HomeShell &shell);

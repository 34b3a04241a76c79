#pragma once
// The desktop services: print relay, self-update, camera dialog, web view: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.

#include <QStringList>

void p4vRegisterDesktopServices();

// What the program's command line chooses for these services (--print-relay-url=…). Kept for
// this run only.
void p4vApplyDesktopArguments(const QStringList &arguments);

#pragma once
// The desktop services: print relay, self-update, camera dialog, web view: registers its pages and
// frame hooks with the shell. Called once by the application entry, before the first shell exists.

#include <QStringList>

#include "api/app_config.h"

class DesktopUpdates;
class QWidget;
namespace p4v::engine {
class BinaryMessenger;
class UrlLauncherPlugin;
}

void p4vRegisterDesktopServices();

// What the program's command line chooses for these services (--print-relay-url=…,
// --update-feed-url=…, --update-public-key=…). Kept for this run only.
void p4vApplyDesktopArguments(const QStringList &arguments);

// The program's one update checker, made on the top widget: published to every screen below it,
// its install overlay laid over it, started once host has drawn its first frame. Deleted with host.
DesktopUpdates *p4vStartDesktopUpdates(QWidget *host, p4v::engine::BinaryMessenger *messenger);

// The full-screen notice of a required store update.
QWidget *p4vRequiredAppUpdateScreen(const P4VAppUpdate &update, p4v::engine::UrlLauncherPlugin *launcher);

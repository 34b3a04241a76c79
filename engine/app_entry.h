#pragma once
// How the host program starts the application library.

#include <functional>

#include <QString>
#include <QStringList>

class QWidget;

namespace p4v::engine {

class BinaryMessenger;
class PluginRegistry;

struct AppStartContext {
    BinaryMessenger *messenger = nullptr;
    PluginRegistry *plugins = nullptr;
    QStringList arguments;   // the program's arguments, without the program path
    QWidget *view = nullptr; // the application draws into this widget
    QString assetsPath;      // the asset folder beside the application library
};

// The application library exports this symbol. Answers false when it cannot start.
using AppEntryFunction = bool (*)(const AppStartContext *context);
inline constexpr const char *kAppEntrySymbol = "p4v_app_entry";

} // namespace p4v::engine

// The host program: opens the window and starts the application library data/app.so in it.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include "engine/app_entry.h"
#include "engine/messenger.h"
#include "engine/plugins.h"

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PLATEVORA"));

    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    QLibrary library(QDir(dataDir).filePath(QStringLiteral("app.so")));
    auto entry = reinterpret_cast<p4v::engine::AppEntryFunction>(library.resolve(p4v::engine::kAppEntrySymbol));
    if (!entry) {
        qWarning("platevora: %s", qPrintable(library.errorString()));
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("PLATEVORA"));
    window.setGeometry(10, 10, 1280, 800);

    p4v::engine::LocalMessenger messenger;
    p4v::engine::PluginRegistry plugins;
    p4v::engine::AppStartContext context;
    context.messenger = &messenger;
    context.plugins = &plugins;
    context.arguments = QCoreApplication::arguments().mid(1);
    context.view = &window;
    context.assetsPath = QDir(dataDir).filePath(QStringLiteral("app_assets"));
    if (!entry(&context))
        return 1;

    window.show();
    return application.exec();
}

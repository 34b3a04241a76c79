/*
 * Prepares what an embedded web view needs: a data folder on disk, the view itself, and text made
 * ready for a script.
 */
#include "core/web_view_controller.h"

#include <QDir>
#include <QStandardPaths>

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

QString p4vWebViewDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/WebView");
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

std::unique_ptr<p4v::engine::WebViewHandle> p4vCreateWebViewController(p4v::engine::WebViewPlugin *plugin, QWidget *parent)
{
    if (!plugin)
        return nullptr;
    return plugin->createView(parent, p4vWebViewDataFolder());
}

QString p4vJavaScriptString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string json = boost::json::serialize(boost::json::string(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    QString literal = QString::fromUtf8(json.data(), qsizetype(json.size()));
    literal.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

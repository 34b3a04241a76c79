#include "web_view_plugin.h"

namespace p4v::runner {

LazyWebViewPlugin::LazyWebViewPlugin(QString libraryPath) : m_library(libraryPath) {}

std::unique_ptr<engine::WebViewHandle> LazyWebViewPlugin::createView(QWidget *parent, const QString &storageFolder)
{
    if (!m_tried) {
        m_tried = true;
        m_create = reinterpret_cast<CreateWebViewFunction>(m_library.resolve(kCreateWebViewSymbol));
        if (!m_create)
            qWarning("platevora: web view unavailable: %s", qPrintable(m_library.errorString()));
    }
    if (!m_create)
        return nullptr;
    return std::unique_ptr<engine::WebViewHandle>(m_create(parent, storageFolder));
}

} // namespace p4v::runner

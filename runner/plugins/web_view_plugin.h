#pragma once
// Web views: the web engine lives in its own library, loaded when the first view is created.

#include <QLibrary>

#include "engine/plugins.h"

namespace p4v::runner {

// Exported by the web view library.
using CreateWebViewFunction = engine::WebViewHandle *(*)(QWidget *parent, const QString &storageFolder);
inline constexpr const char *kCreateWebViewSymbol = "p4v_create_web_view";

class LazyWebViewPlugin final : public engine::WebViewPlugin {
public:
    explicit LazyWebViewPlugin(QString libraryPath);
    // Null when the web engine cannot be loaded.
    std::unique_ptr<engine::WebViewHandle> createView(QWidget *parent, const QString &storageFolder) override;
    bool isLoaded() const { return m_create != nullptr; }

private:
    QLibrary m_library;
    CreateWebViewFunction m_create = nullptr;
    bool m_tried = false;
};

} // namespace p4v::runner

#include "web_view_plugin.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

// Exported by QtGui, though absent from its public headers: sets the context that every OpenGL
// context asking to share resources shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace p4v::runner {

namespace {

// The web engine composes its pages with OpenGL contexts that share one global context. Asked for
// before the application exists, Qt makes that context at start-up: a GL context, its rasteriser
// threads and tens of megabytes for every session, though most sessions never open a web page.
// Made here, it is paid for by the first web view only. Without it the engine composes in software.
void provideSharedGlContext()
{
    if (QOpenGLContext::globalShareContext() || !qGuiApp)
        return;
    auto *context = new QOpenGLContext(qGuiApp);
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
}

} // namespace

LazyWebViewPlugin::LazyWebViewPlugin(QString libraryPath) : m_library(libraryPath) {}

std::unique_ptr<engine::WebViewHandle> LazyWebViewPlugin::createView(QWidget *parent, const QString &storageFolder)
{
    if (!m_tried) {
        m_tried = true;
        // Before the engine's library loads: it looks for the shared context when it starts.
        provideSharedGlContext();
        m_create = reinterpret_cast<CreateWebViewFunction>(m_library.resolve(kCreateWebViewSymbol));
        if (!m_create)
            qWarning("platevora: web view unavailable: %s", qPrintable(m_library.errorString()));
    }
    if (!m_create)
        return nullptr;
    return std::unique_ptr<engine::WebViewHandle>(m_create(parent, storageFolder));
}

} // namespace p4v::runner

#include "host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "title_bar.h"

namespace p4v::runner {

HostWindow::HostWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("PLATEVORA"));
    setGeometry(kNormalGeometry);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new QWidget(this);
    layout->addWidget(m_view);
    m_titleBar = new TitleBarTheme(this);
}

void HostWindow::enterFullScreen()
{
    if (m_fullScreen)
        return;
    // The screen holding most of the window: its centre's screen, else the one Qt placed it on.
    const QRect current = isVisible() ? frameGeometry() : geometry();
    QScreen *target = QGuiApplication::screenAt(current.center());
    if (!target)
        target = screen();
    if (!target)
        return;
    m_savedGeometry = geometry();
    if (!windowHandle())
        create();
    windowHandle()->setScreen(target);
    // Window managers honour the state; without one the geometry alone covers the screen. The
    // geometry goes first: moving a top-level window clears its full-screen state.
    setGeometry(target->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
    m_fullScreen = true;
}

void HostWindow::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized | Qt::WindowMaximized));
    setGeometry(m_savedGeometry);
    m_fullScreen = false;
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        if (auto onClosed = std::exchange(m_onClosed, {}))
            onClosed();
}

} // namespace p4v::runner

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

int HostWindow::screenHoldingMost(const QRect &window, const QList<QRect> &screens)
{
    int best = -1;
    qint64 bestArea = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect overlap = screens[i].intersected(window);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        // Off every screen: the nearest one.
        const QPoint d = screens[i].center() - window.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (area > bestArea || (area == 0 && bestArea == 0 && distance < bestDistance)) {
            best = i;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

void HostWindow::enterFullScreen()
{
    if (m_fullScreen)
        return;
    const QRect current = isVisible() ? frameGeometry() : geometry();
    QList<QRect> screens;
    for (QScreen *each : QGuiApplication::screens())
        screens << each->geometry();
    const int index = screenHoldingMost(current, screens);
    QScreen *target = index >= 0 ? QGuiApplication::screens().at(index) : screen();
    if (!target)
        return;
    // The place it has when shown normally: leaving full screen comes back to it, not maximised.
    m_savedGeometry = normalGeometry().isValid() ? normalGeometry() : geometry();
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

#include "desktop/p4v_web_view.h"

#include <cmath>

#include <QVBoxLayout>

#include "core/display_scale.h"

WindowsPlatformViewBounds::WindowsPlatformViewBounds(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
}

double WindowsPlatformViewBounds::ratio() const
{
    const double real = devicePixelRatioF();
    const double metrics = p4vScreenMetrics(this).devicePixelRatio;
    return real > 0 && metrics > 0 ? metrics / real : 1.0;
}

QSize WindowsPlatformViewBounds::nativeSize(const QSizeF &logicalArea, double ratio)
{
    if (ratio == 1.0)
        return logicalArea.toSize();
    return QSize(int(std::lround(logicalArea.width() * ratio)), int(std::lround(logicalArea.height() * ratio)));
}

void WindowsPlatformViewBounds::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void WindowsPlatformViewBounds::placeChild()
{
    if (!m_child)
        return;
    // Our own size is already drawn at the display scale: the area granted before it is our size
    // over the ratio, and the child covers it at the window's real pixel ratio.
    const double r = ratio();
    const QSizeF granted = QSizeF(size()) / r;
    m_child->setGeometry(QRect(QPoint(0, 0), nativeSize(granted, r)));
}

P4vWebView::P4vWebView(std::unique_ptr<p4v::engine::WebViewHandle> controller, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bounds = new WindowsPlatformViewBounds(m_controller ? m_controller->widget() : nullptr, this);
    layout->addWidget(m_bounds);
}

// The view itself is a child of the bounds and goes with them.
P4vWebView::~P4vWebView() = default;

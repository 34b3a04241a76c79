#pragma once
// The embedded web view of server pages, and the bounds that lay a native view out over exactly
// its area under the display scale.

#include <memory>

#include <QSize>
#include <QSizeF>
#include <QWidget>

#include "engine/plugins.h"

// Lays its child (a native view) out over exactly its area on screen. The kit draws everything
// 1.15 times larger by hand, so an area granted 800 × 600 logical pixels is 920 × 690 device
// pixels: the child is laid out at that size and the page inside it sees one CSS pixel per
// device pixel.
class WindowsPlatformViewBounds : public QWidget {
    Q_OBJECT
public:
    explicit WindowsPlatformViewBounds(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

    // The device pixel ratio of the application's screen metrics over the window's real one.
    double ratio() const;
    // The size the child is laid out at for a granted logical area.
    static QSize nativeSize(const QSizeF &logicalArea, double ratio);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeChild();
    QWidget *m_child;
};

// The page of a controller made and loaded by the screen that shows it, in its bounds.
class P4vWebView : public QWidget {
    Q_OBJECT
public:
    explicit P4vWebView(std::unique_ptr<p4v::engine::WebViewHandle> controller, QWidget *parent = nullptr);
    ~P4vWebView() override;

    p4v::engine::WebViewHandle *controller() const { return m_controller.get(); }
    WindowsPlatformViewBounds *bounds() const { return m_bounds; }

private:
    std::unique_ptr<p4v::engine::WebViewHandle> m_controller;
    WindowsPlatformViewBounds *m_bounds = nullptr;
};

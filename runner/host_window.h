#pragma once
// The one main window of the program; the application draws into its view.

#include <functional>

#include <QList>
#include <QRect>
#include <QWidget>

#include "window_channel.h"

namespace p4v::runner {

class TitleBarTheme;

class HostWindow final : public QWidget, public WindowService {
    Q_OBJECT
public:
    // Where the window sits when it is not full screen, in logical pixels.
    static constexpr QRect kNormalGeometry{10, 10, 1280, 800};

    explicit HostWindow(QWidget *parent = nullptr);

    QWidget *view() const { return m_view; }

    // Index of the screen sharing the largest area with window, else the nearest; -1 for none.
    static int screenHoldingMost(const QRect &window, const QList<QRect> &screens);

    bool isFullScreen() const override { return m_fullScreen; }
    void enterFullScreen() override;
    void leaveFullScreen() override;

    // Runs once when the window closes, before it is destroyed: the host releases what it holds.
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_view = nullptr;
    TitleBarTheme *m_titleBar = nullptr;
    QRect m_savedGeometry;
    bool m_fullScreen = false;
    std::function<void()> m_onClosed;
};

} // namespace p4v::runner

#pragma once
// The public call screen: a full-window board for customers (the restaurant's name and logo, the
// orders in preparation, the orders ready) that keeps itself current on its own, without the
// signed-in session: a WebSocket of the server's call-screen cursors, and a poll of its board
// while no live cursor holds. Each newly ready order is announced with a 5-second flash, the
// chime and the server's voice clip on the host's audio channel. One discreet control returns to
// the internal call board.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include "api/public_call_screen.h"
#include "kitchen/public_call_rules.h"

class QNetworkAccessManager;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class QWebSocket;
namespace p4v::engine {
class BinaryMessenger;
}

// Time limits of the screen, counted in its own second; tests shorten the second.
struct PublicCallScreenLimits {
    std::chrono::milliseconds second{1000};
};

class PublicCallAnnouncement;
class PublicCallPanel;
class PublicCallFlash;
class PublicCallCloseControl;

class PublicCallScreenPage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString announcedReference READ announcedReference)
    Q_PROPERTY(bool connectionLost READ failed)
public:
    PublicCallScreenPage(P4VPublicCallScreen screen, p4v::engine::BinaryMessenger *audio, PublicCallScreenLimits limits,
                         QWidget *parent = nullptr);
    ~PublicCallScreenPage() override;

    // The return control's tap: the owner closes the page.
    std::function<void()> onClose;
    // The platform asks for no animation: the flash holds the primary colours.
    bool animationsOff = false;

    // The application went to the background (hidden or minimised) or came back.
    void setBackgrounded(bool backgrounded);

    // ---- Read by tests
    const P4VPublicCallScreen &screen() const { return m_screen; }
    const kitchen::PublicCallBoard &board() const { return m_board; }
    QString cursor() const { return m_cursor; }
    bool failed() const { return m_failed; }
    bool paused() const { return m_paused; }
    int backoffSeconds() const { return m_backoff; }
    // The reconnection waits used so far, in seconds.
    const QList<int> &reconnectWaits() const { return m_reconnectWaits; }
    const QList<kitchen::PublicCallOrder> &queue() const { return m_queue; }
    std::optional<kitchen::PublicCallOrder> announced() const { return m_announced; }
    QString announcedReference() const { return m_announced ? m_announced->reference : QString(); }
    const QSet<QUrl> &warmed() const { return m_warmed; }
    bool refreshRunning() const { return m_refreshRunning; }
    // Seconds of the poll timer when it runs, else none.
    std::optional<int> pollSeconds() const;
    bool socketOpen() const { return m_socket && m_socketConnected; }
    const QByteArray &chime() const { return m_chime; }
    PublicCallPanel *preparationPanel() const { return m_preparation; }
    PublicCallPanel *readyPanel() const { return m_ready; }
    QWidget *closeControl() const;
    // The flash's intensity now (0..1).
    double flashIntensity() const;

    // ---- Steps (public so tests drive them)
    QCoro::Task<> refresh();
    void connectSocket();
    void receive(const QString &frame);
    void applyBoard(const kitchen::PublicCallBoard &board);

Q_SIGNALS:
    void boardApplied();
    void announcementChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool gone() const { return m_disposing; }
    void disconnectSocket(int generation);
    void closeSocket();
    void startPollTimer(int seconds);
    QCoro::Task<> announce();
    QCoro::Task<> playWav(QByteArray bytes, std::shared_ptr<PublicCallAnnouncement> announcement);
    void cancelPlayback();
    void warmup();
    QCoro::Task<> runWarmup(QUrl candidate);
    QCoro::Task<> loadLogo(QUrl logo);
    void applyLifecycle();
    void relayout();
    std::chrono::milliseconds seconds(double count) const;
    QColor color(const QString &key) const;

    P4VPublicCallScreen m_screen;
    p4v::engine::BinaryMessenger *m_audio;
    PublicCallScreenLimits m_limits;
    std::shared_ptr<QNetworkAccessManager> m_network;

    QVariantAnimation *m_flash = nullptr;
    bool m_flashRunning = false;
    QByteArray m_chime;
    kitchen::PublicCallBoard m_board;
    QString m_cursor;
    int m_socketGeneration = 0;
    int m_boardSequence = 0;
    int m_backoff = 1;
    QList<int> m_reconnectWaits;
    bool m_refreshRunning = false;
    bool m_refreshAgain = false;
    bool m_warmupRunning = false;
    bool m_announcerRunning = false;
    bool m_paused = false;
    bool m_failed = false;
    bool m_disposing = false;
    QSet<QUrl> m_warmed;
    QList<kitchen::PublicCallOrder> m_queue;
    std::optional<QSet<QString>> m_lastReadyKeys;
    std::optional<kitchen::PublicCallOrder> m_announced;
    QWebSocket *m_socket = nullptr;
    bool m_socketConnected = false;
    QTimer *m_socketLimit = nullptr; // the connection's 9 s, then the 50 s of silence
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_warmupTimer = nullptr;
    std::shared_ptr<PublicCallAnnouncement> m_playback;
    std::optional<QUrl> m_logoUrl;
    QImage m_logo;
    QPointer<QWidget> m_watchedWindow;
    bool m_appHidden = false;
    bool m_windowMinimised = false;

    PublicCallPanel *m_preparation = nullptr;
    PublicCallPanel *m_ready = nullptr;
    PublicCallFlash *m_flashView = nullptr;
    PublicCallCloseControl *m_control = nullptr;
};

// One panel of the screen: the coloured block, its title and the white area of tiles.
class PublicCallPanel : public QWidget {
    Q_OBJECT
public:
    explicit PublicCallPanel(QWidget *parent = nullptr);
    void setContent(const QColor &color, const QColor &titleColor, const QString &title,
                    const QList<kitchen::PublicCallOrder> &orders, const kitchen::PublicCallLayout &layout,
                    double pageWidth);
    QString title() const { return m_title; }
    const QList<kitchen::PublicCallOrder> &orders() const { return m_orders; }
    kitchen::PublicCallTileGrid grid() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QColor m_color;
    QColor m_titleColor;
    QString m_title;
    QList<kitchen::PublicCallOrder> m_orders;
    kitchen::PublicCallLayout m_layout;
    double m_pageWidth = 0;
    QScrollArea *m_area = nullptr;
    QWidget *m_tiles = nullptr;
};

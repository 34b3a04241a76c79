#pragma once
// The call board of one shell: the last board, its loads, the orders that have just become ready
// (their number flashes over the whole window with the call-ready sound), the taps passed to the
// server, and the opening of the public call screen. Made by the shell's start hook and owned by
// the shell; page 6 draws it and the flash overlay paints its flash.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include "api/call_board.h"
#include "kitchen/call_board_rules.h"

class HomeShell;
class QTimer;
class QVariantAnimation;
class PublicCallScreenPage;
struct P4VPublicCallScreen;

class CallBoardState : public QObject {
    Q_OBJECT
public:
    explicit CallBoardState(HomeShell &shell);
    ~CallBoardState() override;

    // ---- Read by the page and the flash
    const P4VCallBoardResult &board() const { return m_board; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool refreshRunning() const { return m_refreshRunning; }
    const QSet<std::int64_t> &busyIds() const { return m_busyIds; }
    QString cachedCallScreenId() const { return m_callScreenId; }
    const kitchen::CallBoardReadyTracker &tracker() const { return m_tracker; }
    bool soundInFlight() const { return m_soundInFlight; }
    std::optional<QDateTime> lastSoundAt() const { return m_lastSoundAt; }
    bool flashVisible() const { return m_flashVisible; }
    QString flashNumber() const { return m_flashNumber; }
    QString flashLabel() const { return m_flashLabel; }
    // The flash controller's value: 0 to 1 in 900 ms, then back, while the flash shows.
    double flashControllerValue() const;
    bool publicScreenOpening() const { return m_publicScreenOpening; }
    QPointer<PublicCallScreenPage> publicScreen() const { return m_publicScreen; }

    // ---- Behaviour
    // One refresh when the page is 6 and the app is not locked: silent when the board holds orders.
    void updateCallBoardPolling();
    // One guarded fetch; returns when it ends.
    QCoro::Task<> refreshCallBoard(bool silent);
    // The device's call-screen id, made and stored once; throws when the preference store fails.
    QString ensureCallScreenId();
    void trackCallBoardReadyChanges(const P4VCallBoardResult &result);
    void showCallReadyFlash(const P4VCallBoardOrder &order);
    QCoro::Task<> playCallReadySound();
    QCoro::Task<> onCallBoardOrderTap(P4VCallBoardOrder order);
    QCoro::Task<> openPublicCallScreen();
    // The shell is on top: shown, under no dialog and no public screen.
    bool shellOnTop() const;

    // The moment the range and the sound's spacing count from; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // How long the flash shows; tests shorten it.
    std::chrono::milliseconds flashHold{10000};
    // How the public screen is made (tests give shorter limits).
    std::function<PublicCallScreenPage *(const P4VPublicCallScreen &screen)> makePublicScreen;

Q_SIGNALS:
    // The board, its loading state, its error or the busy orders changed: the page redraws.
    void changed();
    // The flash showed or hid.
    void flashChanged();
    // One frame of the flash's pulse.
    void flashTick();

private:
    void hideFlash();

    QPointer<HomeShell> m_shell;
    P4VCallBoardResult m_board;
    bool m_loading = true;
    QString m_error;
    bool m_refreshRunning = false;
    QString m_callScreenId;
    QSet<std::int64_t> m_busyIds;
    kitchen::CallBoardReadyTracker m_tracker;
    bool m_soundInFlight = false;
    std::optional<QDateTime> m_lastSoundAt;
    bool m_flashVisible = false;
    QString m_flashNumber = QStringLiteral("----");
    QString m_flashLabel = QStringLiteral("Commande");
    QTimer *m_flashHideTimer = nullptr;
    QVariantAnimation *m_flashController = nullptr;
    bool m_publicScreenOpening = false;
    QPointer<PublicCallScreenPage> m_publicScreen;
};

// The ready flash over the whole shell: the number and the mode label on the background pulsing
// toward green, shown only on page 6 while the flash lasts. Paints itself at every frame and
// lets every input through.
class CallReadyFlashOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString flashNumber READ flashNumber)
public:
    CallReadyFlashOverlay(HomeShell &shell, CallBoardState &state, QWidget *parent = nullptr);
    QString flashNumber() const;
    // Shows or hides the overlay by the page and the flash.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<HomeShell> m_shell;
    QPointer<CallBoardState> m_state;
};

#pragma once
// HomeShell: the signed-in frame. Holds the current page, the live data of the establishment,
// the idle app lock and logout, and hands pages the client and callbacks into itself.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/app_config.h"
#include "api/mobile_session.h"
#include "shell/live_data.h"
#include "shell/page_model.h"

class P4VMobileApiClient;
class P4VRootNavigator;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;
class HomeShell;

// Time limits of the shell; members so tests shorten them.
struct HomeShellLimits {
    std::chrono::milliseconds startupOverlay{700};
    std::chrono::milliseconds idleSecond{1000}; // length of one second of the idle countdown
    std::chrono::milliseconds lockFlagRead{4000};
    std::chrono::milliseconds revoke{4000};
};

// Builds the widget of a page whose subsystem provides one; nullptr leaves the page to the
// shell's placeholder. Installed once by the program.
using P4VShellPageFactory = std::function<QWidget *(int page, HomeShell &shell)>;

class HomeShell : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<P4VShellDataSource> dataSource; // default: the client's endpoints
        HomeShellLimits limits;
    };

    HomeShell(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client, P4VMobileSession session,
              P4VMobileAppConfig appConfig, bool showStartupOverlay, bool pickStartPage, QWidget *parent = nullptr,
              Options options = {});
    ~HomeShell() override;

    static void setPageFactory(P4VShellPageFactory factory);

    // ---- Read by pages and tests
    P4VMobileApiClient *client() const { return m_client.get(); }
    const P4VMobileSession &session() const { return m_session; }
    const P4VMobileSession &effectivePermissionSession() const;
    P4VShellLiveData &liveData() const { return *m_data; }
    int page() const { return m_page; }
    QString pageTitle() const;
    bool startupOverlayVisible() const { return m_startupOverlayVisible; }
    bool lockStateRestored() const { return m_lockStateRestored; }
    bool locked() const { return m_locked; }
    bool loggingOut() const { return m_loggingOut; }
    bool unlocking() const { return m_unlocking; }
    QString lockCode() const { return m_lockCode; }
    QString lockError() const { return m_lockError; }
    int idleLockSeconds() const { return m_idleLockSeconds; }
    bool idleLockTimerActive() const;
    int printChannel() const { return m_printChannel; }

    // ---- Permissions and pages
    bool canOpenPage(int page) const;
    int firstAllowedPage() const;
    bool canUseCartAction(const QString &key) const;
    void selectPage(int page, bool closeMobileMenu = false);
    QCoro::Task<> refreshPermissions();

    // ---- Callbacks handed to pages
    void onOrderUpdated(const Order &order);
    void onOrderDeleted(std::int64_t orderId);
    void showOrderInCart(const Order &order);
    QCoro::Task<> openOrderInTestApp(Order order, QString origin);
    QCoro::Task<> openOrderByIdInTestApp(std::int64_t orderId);
    void refreshAfterSettingsSave();
    void refreshAfterUsersChanged();
    QCoro::Task<> refreshDashboard(bool silent = true);

    // ---- App lock and logout
    void onUserInteraction(bool force = false, bool fromPointer = false);
    void applyIdleLockSeconds(int seconds);
    QCoro::Task<> lockSession(bool closeMenu = true);
    void lockAddDigit(const QString &key);
    void lockClearCode();
    QCoro::Task<> unlockSession();
    QCoro::Task<> logout();

    // Application state changes (Qt's application state); public so tests drive them.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // The moment used by the lock rules; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> restoreAppLockState();
    void loadPrintChannel();
    void restartIdleLockTimer();
    void cancelIdleLockTimer();
    QCoro::Task<> handleIdleLockTimeout();
    void onRealtimeEnded(const QString &message);
    P4VShellPermissions permissions() const;
    void rebuild();
    void rebuildPage();
    void rebuildMenu();
    void rebuildLockOverlay();
    QWidget *buildCurrentPage(QString &key);
    QWidget *buildPlaceholderPage(int page) const;
    QWidget *buildStateMessage(const QString &text, std::function<void()> retry) const;

    P4VRootNavigator *m_navigator;
    std::shared_ptr<P4VMobileApiClient> m_client;
    P4VMobileSession m_session;
    P4VMobileAppConfig m_appConfig;
    bool m_pickStartPage;
    HomeShellLimits m_limits;
    P4VShellLiveData *m_data = nullptr;

    int m_page = 0;
    bool m_startChooserPending = false;
    bool m_mobileMenuOpen = false;
    int m_ticketsPageSeed = 0;
    QString m_ticketDetailTitle;
    QString m_customerDetailTitle;
    QString m_invoiceDetailTitle;
    bool m_startupOverlayVisible = false;
    int m_printChannel = 1;
    std::optional<P4VMobileSession> m_refreshedSession;

    bool m_locked = false;
    bool m_lockStateRestored = false;
    bool m_locking = false;
    bool m_unlocking = false;
    bool m_loggingOut = false;
    QString m_lockCode;
    QString m_lockError;
    int m_idleLockSeconds = 600;
    QDateTime m_lastInteractionAt;
    QDateTime m_lastPointerInteractionAt;
    std::optional<QDateTime> m_backgroundedAt;
    QTimer *m_idleLockTimer = nullptr;
    bool m_realtimeEndNoticeShown = false;

    // Widgets
    QLabel *m_title = nullptr;
    QListWidget *m_menu = nullptr;
    QPushButton *m_lockButton = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QVBoxLayout *m_pageArea = nullptr;
    QPointer<QWidget> m_pageWidget;
    QString m_pageKey;
    QWidget *m_frame = nullptr;
    QWidget *m_restoreSpinner = nullptr;
    QWidget *m_lockOverlay = nullptr;
    QWidget *m_startupOverlay = nullptr;
};

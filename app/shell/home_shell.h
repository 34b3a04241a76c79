#pragma once
// HomeShell: the signed-in frame. Holds the current page, the live data of the establishment,
// the idle app lock and logout, and hands pages the client and callbacks into itself.

#include <chrono>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "api/app_config.h"
#include "api/mobile_session.h"
#include "api/preparation_zone.h"
#include "core/dialogs.h"
#include "shell/frame_rules.h"
#include "shell/live_data.h"
#include "shell/page_model.h"

class P4VMobileApiClient;
class P4VPrintRelay;
class P4VRootNavigator;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class HomeShell;
class P4VLiveUpdatesBand;
class P4VSidebarScrim;
class P4VVirtualRestaurantsSync;
namespace p4v::engine {
class BinaryMessenger;
class PluginRegistry;
}

// Time limits of the shell; members so tests shorten them.
struct HomeShellLimits {
    std::chrono::milliseconds startupOverlay{700};
    std::chrono::milliseconds idleSecond{1000}; // length of one second of the idle countdown
    std::chrono::milliseconds lockFlagRead{4000};
    std::chrono::milliseconds revoke{4000};
    std::chrono::milliseconds frameAnimation{240}; // sidebar, drawer and scrim; 0: at once
    P4VVirtualSyncLimits virtualSync;
};

// Builds the widget of one page; nullptr leaves the page to the shell's placeholder. Each area
// registers its pages once, from its registration function, before the first shell exists.
using P4VShellPageFactory = std::function<QWidget *(int page, HomeShell &shell)>;

// What the shell asks of the driver-location sync.
enum class P4VDriverLocationCall {
    update, // re-evaluate: start or keep it when deliveries are on their way, else stop it
    stop,   // stop at once (the shell locks or the application closes)
};

// What other areas plug into the frame; an absent member leaves its action out. Areas set only
// their own members, through HomeShell::updateFrameHooks, so that one area never erases another's.
// Hooks that start coroutines get `HomeShell &`: keep a QPointer to it across every await.
struct P4VShellFrameHooks {
    // The delivery-platform stores dialog: openIntegrations is empty when page 31 is not allowed.
    std::function<QWidget *(HomeShell &shell, std::function<void()> openIntegrations, std::function<void()> changed)>
        virtualRestaurantsDialog;
    // The time-clock QR badge shown from the top bar.
    std::function<QWidget *(HomeShell &shell)> pointageQrBadge;
    // The losses period dialog (page 8) and the public call screen (page 6).
    std::function<QCoro::Task<>(HomeShell &shell)> openPertePeriodModal;
    std::function<QCoro::Task<>(HomeShell &shell)> openPublicCallScreen;
    // The checkout wizard and the paper-ticket scan: the created order, none when left.
    std::function<QCoro::Task<std::optional<Order>>(HomeShell &shell, QString serviceTime)> runNewCheckout;
    std::function<QCoro::Task<std::optional<Order>>(HomeShell &shell)> runDashboardTicketScan;
    std::function<QString(const Order &order)> orderDisplayReference;
    // The order page's title: the display reference without its leading "#".
    std::function<QString(const Order &order)> orderPageReference;
    // The order's status badge beside the title of page 4; sizeOffset shrinks its text.
    std::function<QWidget *(const Order &order, int sizeOffset)> orderStatusBadge;
    // Makes this computer a print agent of the shell's establishment: creates the relay, attaches it
    // to the client and starts it. Called once at start-up for a session with a token and
    // "page_business"; the shell closes what it returns when it goes.
    std::function<std::shared_ptr<P4VPrintRelay>(HomeShell &shell)> startPrintRelay;
    // The driver-location sync of each shell: reports this computer's position for the deliveries
    // under way. The shell calls it at start-up, after each delivery list from the server, after
    // each order handed back or removed, on its return to the foreground, after its lock state is
    // restored and after an unlock; it stops it when it locks and when the application closes.
    std::function<void(HomeShell &shell, P4VDriverLocationCall call)> driverLocationSync;
    // The kitchen's preparation-zones card of the business settings: built with the client,
    // whether the user may edit the zones, and where it reports the zones after its load and after
    // each change (the printer settings offer them).
    std::function<QWidget *(std::shared_ptr<P4VMobileApiClient> client, bool canEdit,
                            std::function<void(std::vector<PreparationZone> zones)> onZonesChanged)>
        preparationZonesCard;
    // The call board's ready flash, made once per shell and laid over the whole frame (under the
    // drawer on narrow windows); it shows and hides itself and lets every input through.
    std::function<QWidget *(HomeShell &shell)> callReadyFlashOverlay;

    // ---- Blocks of the home page (page 0) drawn by other areas; absent: the block is left out.
    // The desktop update card: empty while no update is pending, it follows its controller itself.
    std::function<QWidget *(HomeShell &shell)> desktopUpdateCard;
    // Opens the store page of an app update the dashboard announces.
    std::function<QCoro::Task<>(HomeShell &shell, P4VAppUpdate update)> openAppUpdateStore;
    // The program's update checker: the shell attaches its install gate when it is placed (and
    // again whenever its parent changes) and detaches it when it goes.
    std::function<void(HomeShell &shell)> attachDesktopUpdates;
    std::function<void(HomeShell &shell)> detachDesktopUpdates;
    // The HACCP task cards of the hygiene overview; a tap runs onOpen with the card's module.
    std::function<QWidget *(HomeShell &shell, const QList<P4VHygieneOverviewModule> &modules,
                            std::function<void(const P4VHygieneOverviewModule &module)> onOpen)>
        haccpCards;
    // A HACCP incident banner for an alert.
    std::function<QWidget *(const P4VDashboardAlert &alert, std::function<void()> onTap, double iconSize)>
        haccpIncidentBanner;
    // The module's capture dialog (the temperature dialog gets its slot key); completes once it has.
    std::function<QCoro::Task<>(HomeShell &shell, P4VHygieneOverviewModule module)> openHaccpEntryModule;
    // The day's sanitary anomalies; completes when the dialog has closed.
    std::function<QCoro::Task<>(HomeShell &shell)> openHaccpIncidents;
    // The HACCP dialogs the home page opens; each saves and refreshes the dashboard itself.
    // The temperature reading dialog for a slot key (may be empty); completes once it has closed.
    std::function<QCoro::Task<>(HomeShell &shell, QString slotKey)> openDashboardTemperatureModal;
    // The HACCP equipment list dialog.
    std::function<QCoro::Task<>(HomeShell &shell)> openDashboardEquipmentsModal;
    std::function<QCoro::Task<>(HomeShell &shell)> openDashboardCleaningModal;
    std::function<QCoro::Task<>(HomeShell &shell)> openDashboardOilChangeModal;
};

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

    // ---- Registry, filled once by the areas' registration functions
    // The factory of one page number; a later registration of the same page replaces it.
    static void registerPage(int page, P4VShellPageFactory factory);
    static std::vector<int> registeredPages();
    // The page shown for a number outside the shell's pages (negative or unknown).
    static void setFallbackPage(P4VShellPageFactory factory);
    // Changes some members of the frame hooks and keeps the others.
    static void updateFrameHooks(const std::function<void(P4VShellFrameHooks &hooks)> &update);
    static const P4VShellFrameHooks &frameHooks();
    // Runs at the end of each new shell's start-up, in the order added: where an area wires its
    // per-shell state (live-data hooks, attachments).
    static void addShellStartHook(std::function<void(HomeShell &shell)> hook);
    // Empties the registry (tests).
    static void clearRegistry();
    // The host's messenger, through which the avatar reaches the "platevora/desktop_window"
    // channel. Set once by the application entry; null: full screen is unavailable.
    static void setHostMessenger(p4v::engine::BinaryMessenger *messenger);
    static p4v::engine::BinaryMessenger *hostMessenger();

    // ---- Read by pages and tests
    P4VMobileApiClient *client() const { return m_client.get(); }
    // The owning pointer: coroutines copy it before their first await.
    std::shared_ptr<P4VMobileApiClient> sharedClient() const { return m_client; }
    // Camera, file selector, web view, geolocation, URL launcher…; members may be null.
    p4v::engine::PluginRegistry &plugins() const;
    P4VRootNavigator *navigator() const { return m_navigator; }
    // Per-shell state of an area (busy flags, a kitchen state…), made on first use and owned by
    // the shell: T(HomeShell &) when T has that constructor, else T(). Destroyed with the shell,
    // before its live data.
    template <class T>
    T &attachment()
    {
        const std::type_index key(typeid(T));
        auto found = m_attachments.find(key);
        if (found == m_attachments.end()) {
            std::shared_ptr<void> made;
            if constexpr (std::is_constructible_v<T, HomeShell &>)
                made = std::make_shared<T>(*this);
            else
                made = std::make_shared<T>();
            found = m_attachments.emplace(key, std::move(made)).first;
        }
        return *static_cast<T *>(found->second.get());
    }
    // The attachment when it was made, else null.
    template <class T>
    T *findAttachment() const
    {
        const auto found = m_attachments.find(std::type_index(typeid(T)));
        return found == m_attachments.end() ? nullptr : static_cast<T *>(found->second.get());
    }
    const P4VMobileSession &session() const { return m_session; }
    const P4VMobileSession &effectivePermissionSession() const;
    P4VShellLiveData &liveData() const { return *m_data; }
    int page() const { return m_page; }
    QString pageTitle() const;
    bool startupOverlayVisible() const { return m_startupOverlayVisible; }
    bool lockStateRestored() const { return m_lockStateRestored; }
    bool locked() const { return m_locked; }
    bool loggingOut() const { return m_loggingOut; }
    bool locking() const { return m_locking; }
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
    // The refresh of pull-to-refresh for the current page. Completes when the page's refresh ends.
    QCoro::Task<> refreshActiveTabFromPull();
    // F5, the desktop form of the pull: the page's own refresh when it registered one, else the
    // pull action of the page.
    QCoro::Task<> refreshCurrentPage();
    // Pages that refresh their own state register it while they live; the owner's end removes it.
    void setPageRefresh(int page, QObject *owner, std::function<QCoro::Task<>()> refresh);
    // What may hold the program's restart for an update (the order being edited, a photo being
    // sent), one check per owner; a new check replaces the owner's, an empty one removes it, and
    // the owner's end removes it too.
    void setRestartCheck(QObject *owner, std::function<bool()> mayRestart);
    // True when every check of a live owner lets the program restart now; on the order page,
    // only once the page shown has given its own check.
    bool mayRestartForUpdate() const;
    // The key of the order page: a new one each time page 4 shows another order.
    int orderPageKey() const { return m_orderPageKey; }
    int ticketsPageSeed() const { return m_ticketsPageSeed; }

    // ---- App lock and logout
    void onUserInteraction(bool force = false, bool fromPointer = false);
    void applyIdleLockSeconds(int seconds);
    QCoro::Task<> lockSession(bool closeMenu = true);
    void lockAddDigit(const QString &key);
    void lockClearCode();
    // Backspace on the lock: the last digit typed goes.
    void lockEraseDigit();
    QCoro::Task<> unlockSession();
    QCoro::Task<> logout();
    // "Se reconnecter" of the live-updates band: the login page, which first tries the stored session.
    void reconnect();

    // ---- Frame: layouts, menu, top bar
    bool usesDesktopShell() const;
    bool desktopSidebarShown() const { return m_desktopSidebarShown; }
    void setDesktopSidebarShown(bool shown);
    bool mobileMenuOpen() const { return m_mobileMenuOpen; }
    void openMobileMenu();
    void closeMobileMenu();
    bool groupOpen(P4VMenuGroup group) const { return m_groupOpen[static_cast<size_t>(group)]; }
    void toggleGroup(P4VMenuGroup group);
    QList<P4VMenuRow> navigationMenuItems() const;
    void openMultiRestaurant();
    int pageBeforeEstablishments() const { return m_pageBeforeEstablishments; }
    std::optional<QString> detailTopBarTitle() const;
    void handleDetailTopBarBack();
    int orderDetailBackIndex() const;
    QString topBarUserName() const;
    // Titles of the detail views of pages 2, 26 and 29/32 (empty: none open).
    void setDetailTitle(int page, const QString &title);
    // The customers (26) and invoices (29, 32) pages close their open record; true when they did.
    void setPageCloseDetail(int page, std::function<bool()> closeDetail);
    // Labels (tooltips) of the top bar's quick actions, in order.
    QStringList topBarActionLabels() const;
    bool topBarDialogOpen() const { return m_topBarDialogOpen; }
    // One shell dialog at a time: none at once while another is open.
    template <typename T = QVariant>
    QCoro::Task<std::optional<T>> showTopBarDialog(P4VDialogBuilder builder, bool barrierDismissible = true)
    {
        QCoro::Task<std::optional<QVariant>> dialog = showTopBarDialogValue(std::move(builder), barrierDismissible);
        const std::optional<QVariant> value = co_await dialog;
        if (!value)
            co_return std::nullopt;
        std::optional<T> result = p4vVariantResult<T>(*value);
        co_return result;
    }
    // Asks the host to switch full screen (the avatar's triple tap).
    QCoro::Task<> toggleFullscreen();
    QCoro::Task<> openPointageQrFromHeader();

    // ---- Establishments
    QCoro::Task<> loadEstablishments(std::optional<int> startPage = std::nullopt);
    bool hasMultipleReadyEstablishments() const;
    const std::vector<boost::json::object> &establishments() const { return m_establishments.list; }
    bool canAddEstablishment() const { return m_establishments.canAdd; }
    bool restaurantSelectorOpen() const { return m_restaurantSelectorOpen; }
    bool startChooserPending() const { return m_startChooserPending; }
    QCoro::Task<> openRestaurantSelector(QWidget *anchor);
    QCoro::Task<> resumeEstablishmentOnboarding(int establishmentId);
    QCoro::Task<> openEstablishment(P4VMobileSession session);
    QCoro::Task<> enterEstablishment(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client);
    QCoro::Task<> openEstablishmentRegistration(QString adminEmail);

    // ---- Orders period
    QCoro::Task<> openOrdersPeriodModal();
    QCoro::Task<> applyOrdersPeriod(QDate start, QDate end, QString preset, QString serviceTime);
    QString ordersPeriodLabel() const;

    // ---- Delivery-platform stores
    bool canOpenVirtualRestaurants() const;
    QCoro::Task<> openVirtualRestaurantsModal();
    P4VVirtualRestaurantsSync &virtualRestaurantsSync() const { return *m_virtualSync; }

    // ---- New order
    QCoro::Task<> handleNewOrderFromHeader(bool scan = false);
    bool newOrderBusy() const { return m_newOrderBusy; }
    void showCaisseClosedForNewOrderNotice();

    // Application state changes (Qt's application state); public so tests drive them.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // The driver-location sync's two calls (through the frame hook; nothing without one).
    void updateDriverLocationSyncState();
    void stopDriverLocationSync();

Q_SIGNALS:
    // The new-order action (the home page's ticket scan) started or ended.
    void newOrderBusyChanged(bool busy);
    // loadEstablishments stored a new answer: establishments() and canAddEstablishment() may differ.
    void establishmentsChanged();

public:

    // The moment used by the lock rules; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> restoreAppLockState();
    // Asks the call board for a refresh when it is shown (the live data's hook).
    void updateCallBoardPolling();
    void loadPrintChannel();
    void restartIdleLockTimer();
    void cancelIdleLockTimer();
    QCoro::Task<> handleIdleLockTimeout();
    P4VShellPermissions permissions() const;
    void rebuild();
    void rebuildPage();
    void rebuildLockOverlay();
    // Sets the page's key; builds the page only with build.
    QWidget *buildCurrentPage(QString &key, bool build);
    QWidget *buildPlaceholderPage(int page) const;
    QWidget *buildStateMessage(const QString &text, std::function<void()> retry) const;
    QCoro::Task<std::optional<QVariant>> showTopBarDialogValue(P4VDialogBuilder builder, bool barrierDismissible);
    // Frame building (home_shell_frame.cpp).
    void buildFrame();
    void rebuildChrome();
    // What the menu and top bar show of the live data.
    QString chromeDataKey() const;
    void layoutFrame();
    void animateFrame(bool immediate);
    QWidget *buildTopBar(bool desktop, bool withSidebar);
    QWidget *buildMenuPanel(bool permanent);
    QWidget *sidebarTitle(std::function<void()> onClose);
    QWidget *sidebarHeader(bool permanent);
    QWidget *sidebarActions();
    QWidget *navigationMenuWidget(bool closeMobileMenu);
    struct TopBarAction {
        QString label;
        char32_t icon = 0;
        bool filled = false;
        std::function<void()> run;
    };
    QList<TopBarAction> topBarActions() const;

    P4VRootNavigator *m_navigator;
    std::shared_ptr<P4VMobileApiClient> m_client;
    P4VMobileSession m_session;
    P4VMobileAppConfig m_appConfig;
    bool m_pickStartPage;
    // Cleared by ~HomeShell once the pages and the frame are gone.
    std::map<std::type_index, std::shared_ptr<void>> m_attachments;
    HomeShellLimits m_limits;
    P4VShellLiveData *m_data = nullptr;

    int m_page = 0;
    bool m_startChooserPending = false;
    bool m_mobileMenuOpen = false;
    int m_ticketsPageSeed = 0;
    int m_pageBeforeEstablishments = 0;
    std::array<bool, kP4VMenuGroupCount> m_groupOpen{};
    bool m_desktopSidebarShown = false;
    bool m_topBarDialogOpen = false;
    bool m_restaurantSelectorOpen = false;
    bool m_newOrderBusy = false;
    P4VEstablishments m_establishments;
    std::map<int, std::function<bool()>> m_closeDetail;
    struct PageRefresh {
        QPointer<QObject> owner;
        std::function<QCoro::Task<>()> refresh;
    };
    std::map<int, PageRefresh> m_pageRefresh;
    struct RestartCheck {
        QPointer<QObject> owner;
        std::function<bool()> mayRestart;
    };
    std::vector<RestartCheck> m_restartChecks;
    int m_orderPageKey = 0; // 0: none made yet
    std::optional<std::int64_t> m_orderPageKeyOrderId;
    P4VVirtualRestaurantsSync *m_virtualSync = nullptr;
    QString m_ticketDetailTitle;
    QString m_customerDetailTitle;
    QString m_invoiceDetailTitle;
    bool m_startupOverlayVisible = false;
    int m_printChannel = 1;
    std::shared_ptr<P4VPrintRelay> m_printRelay; // this shell's own, none without the right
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

    // Widgets
    QVBoxLayout *m_pageArea = nullptr;
    QPointer<QWidget> m_pageWidget;
    QWidget *m_sidebarSlot = nullptr;
    QWidget *m_sidebarPanel = nullptr;
    QWidget *m_workspace = nullptr;
    QWidget *m_topBarHost = nullptr;
    QWidget *m_pageHost = nullptr;
    P4VSidebarScrim *m_scrim = nullptr;
    QWidget *m_drawer = nullptr;
    QPointer<QWidget> m_sidebarContent;
    QPointer<QWidget> m_drawerContent;
    QPointer<QWidget> m_topBar;
    QVariantAnimation *m_sidebarAnimation = nullptr;
    QVariantAnimation *m_drawerAnimation = nullptr;
    double m_sidebarT = 0;
    double m_drawerT = 0;
    bool m_frameBuilt = false;
    std::optional<bool> m_builtDesktop;
    QString m_chromeSignature;
    QString m_chromeDataKey;
    int m_menuScroll = 0;
    QString m_pageKey;
    QWidget *m_frame = nullptr;
    QWidget *m_restoreSpinner = nullptr;
    P4VLiveUpdatesBand *m_liveBand = nullptr;
    QWidget *m_lockOverlay = nullptr;
    QWidget *m_startupOverlay = nullptr;
    QPointer<QWidget> m_flashOverlay;
};

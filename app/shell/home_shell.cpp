/*
 * Implements the main widget of a signed-in session: it picks the page to show, builds it through
 * registered factories, locks the screen after idle time and ends the session. User actions and
 * live-data signals change members such as m_page, m_locked or the seeds, then call rebuild(),
 * which brings frame, page and lock overlay in line with them. A page is replaced when its string
 * key changes, so frequent data events leave an open page and its state alone. The layout stays
 * behind a spinner until the stored lock flag has been read, one event-loop turn after
 * construction. Coroutines that go on using the shell after a wait hold a QPointer to it and test
 * that first.
 */
#include "shell/home_shell.h"

#include <exception>

#include <QCoroTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "api/api_exception.h"
#include "api/device_print.h"
#include "api/mobile_api_client.h"
#include "api/print_channel.h"
#include "entry/root_navigator.h"
#include "core/kit_paint.h"
#include "core/notice.h"
#include "core/spinner_phase.h"
#include "core/theme.h"
#include "engine/plugins.h"
#include "engine/signal_wait.h"
#include "shell/app_lock_storage.h"
#include "shell/app_lock_view.h"
#include "shell/live_updates_band.h"
#include "shell/shell_rules.h"
#include "shell/virtual_sync.h"

namespace {

// The registries are function-local statics, created at first use, so code that registers during
// static initialisation does not depend on the order in which files are initialised.
std::map<int, P4VShellPageFactory> &pageFactories()
{
    static std::map<int, P4VShellPageFactory> factories;
    return factories;
}

// An empty function means there is no fallback; buildCurrentPage() tests for that before calling
// it.
P4VShellPageFactory &fallbackPageFactory()
{
    static P4VShellPageFactory factory;
    return factory;
}

std::vector<std::function<void(HomeShell &)>> &shellStartHooks()
{
    static std::vector<std::function<void(HomeShell &)>> hooks;
    return hooks;
}

// The centred 26 × 26 spinner of the shell's waiting states.
class ShellSpinner : public QWidget {
public:
    explicit ShellSpinner(QWidget *parent = nullptr) : QWidget(parent), m_spin(new P4VSpinnerPhase(this, 1000)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred on the widget's middle: in a widget 100 px wide the box runs from 37 to 63.
        const QRectF box(width() / 2.0 - 13, height() / 2.0 - 13, 26, 26);
        p4vPaintSpinner(painter, box, p4vTheme().primary, 2.5, m_spin->value());
    }

private:
    P4VSpinnerPhase *m_spin;
};

// A full-size cover in the page background colour.
QWidget *coverWith(QWidget *parent, QWidget *content)
{
    auto *cover = new QWidget(parent);
    // A plain child widget paints no background of its own, so without this the frame would show
    // through the cover.
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, p4vTheme().background);
    cover->setPalette(palette);
    auto *layout = new QVBoxLayout(cover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the cover, so deleting the cover deletes both.
    layout->addWidget(content);
    return cover;
}

QLabel *plainLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses between plain and rich text by default; fixing the format shows an error text
    // containing "<" as it was written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Emitted once when a detached call ends, so a caller can wait for it with a limit.
class CallEnd : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

} // namespace

// Registering a page again replaces its factory, and an empty factory removes the entry. A shell
// already showing the page keeps its widget, because the page key does not depend on the factory.
void HomeShell::registerPage(int page, P4VShellPageFactory factory)
{
    if (factory)
        pageFactories()[page] = std::move(factory);
    else
        pageFactories().erase(page);
}

// The numbers come out in ascending order, the order of the map's keys.
std::vector<int> HomeShell::registeredPages()
{
    std::vector<int> pages;
    for (const auto &entry : pageFactories())
        pages.push_back(entry.first);
    return pages;
}

void HomeShell::setFallbackPage(P4VShellPageFactory factory)
{
    fallbackPageFactory() = std::move(factory);
}

// Empties the process-wide registrations, which all shells share, including the frame hooks.
void HomeShell::clearRegistry()
{
    pageFactories().clear();
    fallbackPageFactory() = nullptr;
    shellStartHooks().clear();
    updateFrameHooks([](P4VShellFrameHooks &hooks) { hooks = P4VShellFrameHooks(); });
}

void HomeShell::addShellStartHook(std::function<void(HomeShell &shell)> hook)
{
    if (hook)
        shellStartHooks().push_back(std::move(hook));
}

p4v::engine::PluginRegistry &HomeShell::plugins() const
{
    if (m_navigator && m_navigator->plugins())
        return *m_navigator->plugins();
    // Stands in when there is no navigator or it has no registry, so callers get a valid reference
    // without testing for null. It is one object for the whole process.
    static p4v::engine::PluginRegistry none;
    return none;
}

HomeShell::HomeShell(P4VRootNavigator *navigator, std::shared_ptr<P4VMobileApiClient> client,
                     P4VMobileSession session, P4VMobileAppConfig appConfig, bool showStartupOverlay,
                     bool pickStartPage, QWidget *parent, Options options)
    : QWidget(parent),
      m_navigator(navigator),
      m_client(std::move(client)),
      m_session(std::move(session)),
      m_appConfig(appConfig),
      m_pickStartPage(pickStartPage),
      m_limits(options.limits)
{
    // Idle time is measured from here until the first interaction is recorded.
    m_lastInteractionAt = now();
    m_data = new P4VShellLiveData(m_client.get(),
                                  options.dataSource ? *options.dataSource : p4vClientDataSource(m_client.get()), this);
    // The live data asks the shell through these callbacks instead of keeping copies of the page
    // and lock state that could grow stale.
    m_data->currentPage = [this] { return m_page; };
    m_data->locked = [this] { return m_locked; };
    m_data->showNotice = [this](const QString &message) { p4vShowNotice(this, message); };
    m_data->applyIdleLockSeconds = [this](int seconds) { applyIdleLockSeconds(seconds); };
    connect(m_data, &P4VShellLiveData::changed, this, [this] {
        // The frame is rebuilt only when what it shows of the live data changed: a rebuild on
        // every order event would drop hover states, a pressed button and the avatar's taps.
        const QString key = chromeDataKey();
        if (key != m_chromeDataKey)
            rebuildChrome();
        // Called on every change, but it returns early while the page key is the same, so the open
        // page keeps its widget.
        rebuildPage();
    });
    connect(m_data, &P4VShellLiveData::orderDeleted, this, [this](std::int64_t) {
        // Goes straight to page 1 without a permission check; if the session may not open it,
        // buildCurrentPage() moves on to the first allowed page.
        m_page = 1;
        m_mobileMenuOpen = false;
        rebuild();
        updateDriverLocationSyncState();
        updateCallBoardPolling();
    });
    m_data->deliveryOrdersRefreshed = [this] { updateDriverLocationSyncState(); };

    // ---- Frame: sidebar, top bar, page area, drawer (home_shell_frame.cpp).
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new QWidget(this);
    root->addWidget(m_frame);
    buildFrame();
    // Hidden until restoreAppLockState() has read the lock flag; rebuild() shows it from then on.
    m_frame->hide();
    // Above every page while live updates are interrupted.
    m_liveBand = new P4VLiveUpdatesBand(m_data, [this] { reconnect(); }, m_pageHost);
    // Index 0 keeps the band above the page, because rebuildPage() appends its widgets at the end
    // of the same layout.
    m_pageArea->insertWidget(0, m_liveBand);
    m_restoreSpinner = coverWith(this, new ShellSpinner());
    m_restoreSpinner->setGeometry(rect());

    // ---- Start-up, in this order.
    m_startupOverlayVisible = showStartupOverlay;
    m_page = canOpenPage(0) ? 0 : firstAllowedPage();
    m_startChooserPending = m_pickStartPage;
    // Set on the client before the refreshes below are started.
    m_client->setEntreprise(m_session.entreprise);
    // This is the member's starting value; loadPrintChannel() below replaces it with the stored
    // channel, or with 1 when reading fails.
    m_client->setPrintChannel(m_printChannel);
    // The relay needs a token, the business page permission and an installed hook; otherwise
    // m_printRelay stays empty and the destructor has nothing to close.
    if (!m_session.token.isEmpty() && m_session.can(QStringLiteral("page_business")) && frameHooks().startPrintRelay)
        m_printRelay = frameHooks().startPrintRelay(*this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::didChangeAppLifecycleState);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HomeShell::stopDriverLocationSync);
    // A pull gesture is foreign to a mouse and keyboard: F5 runs the same refresh of the page.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Window scope makes F5 work whichever child of the window has the keyboard focus.
    refreshKey->setContext(Qt::WindowShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // Ignored while the lock covers the page, before the lock flag is known, while the chooser
        // is pending and on a refused page.
        if (!m_locked && m_lockStateRestored && !m_startChooserPending && canOpenPage(m_page))
            refreshCurrentPage();
    });
    // Mouse and key events go to the child widgets, so activity is watched on the application
    // object. The destructor takes the filter off again.
    qApp->installEventFilter(this);
    // Runs up to its first wait and then returns here, so the rest of the constructor, including
    // the final rebuild(), still finds the lock state unknown and shows the spinner.
    restoreAppLockState();
    m_data->refreshOrders(false);
    m_data->refreshPreparationOrders(true);
    m_data->refreshDeliveryOrders(true);
    loadEstablishments(m_page);
    m_data->refreshDashboard(false);
    m_data->refreshPerte(true);
    m_data->startOrdersRealtime();
    m_virtualSync = new P4VVirtualRestaurantsSync(this);
    m_virtualSync->setLimits(m_limits.virtualSync);
    {
        auto client = m_client;
        // The closure holds its own shared pointer, so the client outlives a sync that is still
        // running when the shell goes.
        m_virtualSync->sync = [client]() { return client->syncVirtualRestaurants(); };
        // The live data may be gone by the time a sync asks for the dashboard, hence the guarded
        // pointer.
        QPointer<P4VShellLiveData> data(m_data);
        m_virtualSync->refreshDashboard = [data]() -> QCoro::Task<> {
            if (data)
                co_await data->refreshSilentDashboardGuarded();
        };
    }
    m_virtualSync->start();
    loadPrintChannel();
    if (m_startupOverlayVisible) {
        m_startupOverlay = coverWith(this, new ShellSpinner());
        // Clicks pass through the overlay to whatever lies under it.
        m_startupOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_startupOverlay->setGeometry(rect());
        m_startupOverlay->raise();
        // With the shell as context object, the timer does not fire once the shell has been
        // destroyed.
        QTimer::singleShot(m_limits.startupOverlay, this, [this] {
            m_startupOverlayVisible = false;
            delete m_startupOverlay;
            m_startupOverlay = nullptr;
        });
    }
    // The areas' per-shell wiring, on a copy: a hook may register more.
    const std::vector<std::function<void(HomeShell &)>> startHooks = shellStartHooks();
    for (const auto &hook : startHooks)
        hook(*this);
    updateDriverLocationSyncState();
    if (frameHooks().attachDesktopUpdates)
        frameHooks().attachDesktopUpdates(*this);
    if (frameHooks().callReadyFlashOverlay) {
        m_flashOverlay = frameHooks().callReadyFlashOverlay(*this);
        if (m_flashOverlay) {
            // As a child of the frame the overlay is deleted with it, and clicks go through to the
            // page beneath.
            m_flashOverlay->setParent(m_frame);
            m_flashOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
            layoutFrame();
        }
    }
    rebuild();
}

HomeShell::~HomeShell()
{
    qApp->removeEventFilter(this);
    if (frameHooks().detachDesktopUpdates)
        frameHooks().detachDesktopUpdates(*this);
    m_data->stopOrdersRealtime();
    cancelIdleLockTimer();
    // The relay slot is the client's: it is emptied only while it still holds this shell's relay.
    if (m_printRelay) {
        m_printRelay->close();
        if (m_client->printRelay() == m_printRelay)
            m_client->setPrintRelay(nullptr);
    }
    // Pages and frame widgets may use the areas' per-shell state until they go: they go first.
    delete m_frame;
    m_frame = nullptr;
    m_attachments.clear();
}

// ---- Permissions and pages ----------------------------------------------------------------------

const P4VMobileSession &HomeShell::effectivePermissionSession() const
{
    // Permissions follow the latest refreshed session once there is one. m_session stays as it was
    // at construction and still supplies the page title and the establishment.
    return m_refreshedSession ? *m_refreshedSession : m_session;
}

P4VShellPermissions HomeShell::permissions() const
{
    return {m_session, effectivePermissionSession(), hasMultipleReadyEstablishments()};
}

bool HomeShell::canOpenPage(int page) const
{
    return p4vCanOpenPage(page, permissions());
}

int HomeShell::firstAllowedPage() const
{
    return p4vFirstAllowedPage(permissions());
}

bool HomeShell::canUseCartAction(const QString &key) const
{
    return p4vCanUseCartAction(key, effectivePermissionSession());
}

QString HomeShell::pageTitle() const
{
    return p4vShellPageTitle(m_page, m_session);
}

// A refused request shows a notice but still moves to the target that the rule returns, so the
// code below works with selection.target and not with the requested page.
void HomeShell::selectPage(int page, bool closeMobileMenu)
{
    onUserInteraction();
    const P4VPageSelection selection = p4vResolvePageSelection(page, permissions());
    if (selection.refused)
        p4vShowNotice(this, QString::fromUtf16(u"Accès non autorisé."), P4VNoticeTone::danger);
    m_startChooserPending = false;
    // Each selection of page 2 raises the seed, even when that page is already open. Its key goes
    // from page:2:1 to page:2:2, for example, which makes rebuildPage() build it afresh.
    if (selection.target == 2)
        ++m_ticketsPageSeed;
    else
        m_ticketDetailTitle.clear();
    // Detail titles belong to the page that set them, so each is dropped once the target lies
    // outside that page or group.
    if (selection.target != 26)
        m_customerDetailTitle.clear();
    if (!p4vIsInvoicesPage(selection.target))
        m_invoiceDetailTitle.clear();
    m_page = selection.target;
    // Remembered before the flag is cleared, because the closing animation below runs after
    // rebuild().
    const bool closingMenu = closeMobileMenu && m_mobileMenuOpen;
    if (closeMobileMenu)
        m_mobileMenuOpen = false;
    rebuild();
    // The drawer and its scrim leave too, or the new page stays behind the blurred picture.
    if (closingMenu)
        animateFrame(false);
    // These pages fetch their data again each time they are selected; the other pages start no
    // fetch here.
    switch (selection.target) {
    case 5:
        m_data->refreshPreparationOrders(true);
        break;
    case 22:
        m_data->refreshDeliveryOrders(true);
        break;
    case 8:
        m_data->refreshPerte(m_data->perte().has_value());
        break;
    case 13:
        // Silent when a dashboard is already held, not silent for the first load.
        m_data->refreshDashboard(m_data->dashboard().has_value());
        break;
    default:
        break;
    }
    updateCallBoardPolling();
}

void HomeShell::updateCallBoardPolling()
{
    // A copy: the hook may be replaced while it runs.
    const std::function<void()> update = m_data->updateCallBoardPolling;
    if (update)
        update();
}

// On any failure the permissions in force stay. On success the rebuild also leaves a page that is
// no longer allowed, through the refusal branch of buildCurrentPage().
QCoro::Task<> HomeShell::refreshPermissions()
{
    QPointer<HomeShell> self(this);
    std::optional<P4VMobileSession> fresh;
    try {
        fresh = co_await m_client->refreshSession();
    } catch (const P4VApiException &) {
        co_return; // the previous permissions stay
    } catch (const std::exception &error) {
        qDebug("Permission refresh failed: %s", error.what());
        co_return;
    }
    // An answer for another establishment than this shell's is dropped, so its permissions are not
    // applied here.
    if (!self || fresh->entreprise != m_session.entreprise)
        co_return;
    m_refreshedSession = std::move(fresh);
    rebuild();
}

// Whatever goes wrong while reading, the channel falls back to 1, and the client receives a
// channel in both cases.
void HomeShell::loadPrintChannel()
{
    try {
        m_printChannel = p4vNormalizePrintChannel(P4VPrintChannelStorage::load());
    } catch (...) {
        m_printChannel = 1;
    }
    m_client->setPrintChannel(m_printChannel);
}

// ---- Callbacks handed to pages ---------------------------------------------------------------------

void HomeShell::onOrderUpdated(const Order &order)
{
    m_data->onOrderUpdated(order);
    updateDriverLocationSyncState();
}

void HomeShell::onOrderDeleted(std::int64_t orderId)
{
    m_data->onOrderDeleted(orderId);
}

void HomeShell::showOrderInCart(const Order &order)
{
    m_data->showOrderInCart(order);
    m_customerDetailTitle.clear();
    m_page = 4;
    m_mobileMenuOpen = false;
    rebuild();
    updateCallBoardPolling();
}

// The order and origin are taken by value: a coroutine copies its parameters into its frame, while
// references could dangle after the wait.
QCoro::Task<> HomeShell::openOrderInTestApp(Order order, QString origin)
{
    QPointer<HomeShell> self(this);
    // Taken before the wait, so that the latest request wins. If order A is opened, then order B,
    // and A's reply comes last, A's number is no longer the latest and A stops before changing the
    // page.
    const int seq = m_data->nextOrderOpenSeq();
    // Not awaited: the permissions are refreshed alongside, without delaying the order.
    refreshPermissions();
    // An id of 0 or less is not looked up; the order is shown as it was passed in. The same
    // happens when the fetch fails.
    if (order.id > 0) {
        std::optional<Order> fetched;
        try {
            fetched = co_await m_client->fetchOrder(order.id, order.uuid);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (fetched)
            order = *fetched;
    }
    if (!self || !m_data->isLatestOrderOpen(seq))
        co_return;
    // Must come before rebuild(): the key of page 4 is derived from the selected order, and with
    // the old selection the previous order's page would stay.
    m_data->setSelectedOrder(order, origin);
    m_page = 4;
    m_mobileMenuOpen = false;
    rebuild();
    updateCallBoardPolling();
}

// Looks through the loaded orders first and asks the server only when the id is not among them.
// Ids of 0 or less are ignored without a notice.
QCoro::Task<> HomeShell::openOrderByIdInTestApp(std::int64_t orderId)
{
    if (orderId <= 0)
        co_return;
    QPointer<HomeShell> self(this);
    const int seq = m_data->nextOrderOpenSeq();
    std::optional<Order> found;
    for (const Order &order : m_data->orders()) {
        if (order.id == orderId) {
            // Copied, because the loaded list may change while the coroutine waits.
            found = order;
            break;
        }
    }
    if (!found) {
        try {
            found = co_await m_client->fetchOrder(orderId);
        } catch (...) {
        }
    }
    if (!self || !m_data->isLatestOrderOpen(seq))
        co_return;
    if (!found) {
        p4vShowNotice(this, QStringLiteral("Commande introuvable."));
        co_return;
    }
    // This call takes a new sequence number of its own and fetches the order again, so a copy
    // found in the list is replaced by the server's version when that fetch succeeds.
    co_await openOrderInTestApp(*found, QStringLiteral("table"));
}

void HomeShell::refreshAfterSettingsSave()
{
    loadEstablishments();
    m_data->refreshDashboard(true);
    m_data->refreshOrders(true);
    m_data->refreshOpenOrder(true);
}

void HomeShell::refreshAfterUsersChanged()
{
    m_data->refreshDashboard(true);
    refreshPermissions();
    loadEstablishments();
}

QCoro::Task<> HomeShell::refreshDashboard(bool silent)
{
    co_await m_data->refreshDashboard(silent);
}

// Each page number has one refresh, and a later call replaces it. A null owner or an empty
// function removes it. The entry counts only while its owner lives, so a deleted page need not
// unregister.
void HomeShell::setPageRefresh(int page, QObject *owner, std::function<QCoro::Task<>()> refresh)
{
    if (!owner || !refresh) {
        m_pageRefresh.erase(page);
        return;
    }
    m_pageRefresh[page] = PageRefresh{QPointer<QObject>(owner), std::move(refresh)};
}

// One check per owner: registering again replaces the earlier one, and an empty function just
// removes it.
void HomeShell::setRestartCheck(QObject *owner, std::function<bool()> mayRestart)
{
    // Owners that went are dropped on the way.
    std::erase_if(m_restartChecks, [owner](const RestartCheck &check) { return !check.owner || check.owner == owner; });
    if (owner && mayRestart)
        m_restartChecks.push_back(RestartCheck{QPointer<QObject>(owner), std::move(mayRestart)});
}

bool HomeShell::mayRestartForUpdate() const
{
    bool pageAnswered = false;
    for (const RestartCheck &check : m_restartChecks) {
        if (!check.owner)
            continue;
        // A single refusal from a living owner is enough to hold the restart back.
        if (!check.mayRestart())
            return false;
        const auto *owner = qobject_cast<const QWidget *>(check.owner.data());
        // An answer counts for the page only when it comes from the page widget or a widget inside
        // it. On page 4, consent from elsewhere in the shell therefore does not suffice.
        if (m_pageWidget && owner && (owner == m_pageWidget || m_pageWidget->isAncestorOf(owner)))
            pageAnswered = true;
    }
    // The order page answers for the order being edited: while it has no state (still loading,
    // or not built), the update waits.
    return m_page != 4 || pageAnswered;
}

// A refresh registered by the page itself comes first; otherwise the page's pull rule decides what
// is loaded.
QCoro::Task<> HomeShell::refreshCurrentPage()
{
    const auto found = m_pageRefresh.find(m_page);
    if (found != m_pageRefresh.end() && found->second.owner) {
        // The copy lives in this coroutine's frame, so the closure and its captures last through
        // the wait even if the page registers another refresh meanwhile.
        const std::function<QCoro::Task<>()> refresh = found->second.refresh;
        co_await refresh();
        co_return;
    }
    co_await refreshActiveTabFromPull();
}

QCoro::Task<> HomeShell::refreshActiveTabFromPull()
{
    QPointer<P4VShellLiveData> data(m_data);
    const int page = m_page;
    switch (p4vShellPagePull(page)) {
    case P4VShellPull::Orders:
        co_await data->refreshOrders(false);
        break;
    case P4VShellPull::Preparation:
        co_await data->refreshPreparationOrders(false);
        break;
    case P4VShellPull::Delivery:
        co_await data->refreshDeliveryOrders(false);
        break;
    case P4VShellPull::Dashboard:
        co_await data->refreshDashboard(false);
        break;
    case P4VShellPull::OpenOrder:
        co_await data->refreshOpenOrder(false);
        break;
    case P4VShellPull::Losses:
        co_await data->refreshPerte(false);
        break;
    case P4VShellPull::OrdersThenDashboard:
        co_await data->refreshOrders(false);
        // The shell and its live data may have gone during the first load, so the pointer is
        // tested again before the second.
        if (data)
            co_await data->refreshDashboard(true);
        break;
    case P4VShellPull::CallBoard:
        // The hook is optional; without it the pull ends at once.
        if (data->refreshCallBoard) {
            const std::function<QCoro::Task<>(bool)> refresh = data->refreshCallBoard;
            co_await refresh(false);
        }
        break;
    case P4VShellPull::PageState: {
        // Nothing while the page has not built its state.
        const auto found = m_pageRefresh.find(page);
        if (found == m_pageRefresh.end() || !found->second.owner)
            break;
        const std::function<QCoro::Task<>()> refresh = found->second.refresh;
        co_await refresh();
        break;
    }
    // Nothing is fetched for these pages: the task simply ends after the pause, so whoever awaits
    // it sees a refresh that lasts 120 ms, or 180 ms in the next case.
    case P4VShellPull::Wait120: {
        const std::chrono::milliseconds pause(120);
        co_await QCoro::sleepFor(pause);
        break;
    }
    case P4VShellPull::Wait180: {
        const std::chrono::milliseconds pause(180);
        co_await QCoro::sleepFor(pause);
        break;
    }
    case P4VShellPull::None:
    case P4VShellPull::NotWrapped:
        break;
    }
}

// ---- App lifecycle and activity ----------------------------------------------------------------------

void HomeShell::updateDriverLocationSyncState()
{
    // A copy: the hook may be replaced while it runs.
    const auto sync = frameHooks().driverLocationSync;
    if (sync)
        sync(*this, P4VDriverLocationCall::update);
}

void HomeShell::stopDriverLocationSync()
{
    // Copied for the same reason as in updateDriverLocationSyncState(): the hook may be replaced
    // during the call.
    const auto sync = frameHooks().driverLocationSync;
    if (sync)
        sync(*this, P4VDriverLocationCall::stop);
}

void HomeShell::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: {
        const std::optional<QDateTime> away = m_backgroundedAt;
        // Cleared as soon as it is read, so a later activation with no departure in between is not
        // measured against an old moment.
        m_backgroundedAt.reset();
        // Time spent in the background counts as idle time. When the limit was reached the session
        // locks and the refreshes below are skipped.
        if (!m_locked && away && p4vIdleDelayReached(*away, now(), m_idleLockSeconds)) {
            lockSession(false);
            return;
        }
        onUserInteraction(true);
        m_data->refreshDashboard(true);
        refreshPermissions();
        updateDriverLocationSyncState();
        updateCallBoardPolling();
        break;
    }
    case Qt::ApplicationInactive:
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        m_backgroundedAt = now();
        break;
    }
}

// Installed on the application, so it sees the events of every widget; the ones that count as
// activity come from this shell or a widget inside it.
bool HomeShell::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // Placed under another holder: the update checker above may be another one.
        if (watched == this && frameHooks().attachDesktopUpdates)
            frameHooks().attachDesktopUpdates(*this);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf() is false for the widget itself, hence the separate comparison. The last
        // argument exempts key presses from the pointer throttle in onUserInteraction().
        if (widget && (widget == this || isAncestorOf(widget)) && !m_locked)
            onUserInteraction(false, event->type() != QEvent::KeyPress);
        break;
    }
    default:
        break;
    }
    // The base class returns false, so the events are only observed and still reach their targets.
    return QWidget::eventFilter(watched, event);
}

// Does nothing while locked or locking, so callers that unlock must clear m_locked first. With
// force set, the pointer throttle is skipped.
void HomeShell::onUserInteraction(bool force, bool fromPointer)
{
    if (m_locked || m_locking)
        return;
    const QDateTime moment = now();
    if (fromPointer && !force) {
        // Pointer moves arrive in bursts; the rule lets some of them through, which spares
        // creating a new timer for each move.
        if (!p4vPointerActivityCounts(m_lastPointerInteractionAt, moment))
            return;
        m_lastPointerInteractionAt = moment;
    }
    m_lastInteractionAt = moment;
    restartIdleLockTimer();
}

bool HomeShell::idleLockTimerActive() const
{
    return m_idleLockTimer && m_idleLockTimer->isActive();
}

// Replaces the timer with a fresh single-shot one, so the countdown begins again at its full
// length.
void HomeShell::restartIdleLockTimer()
{
    cancelIdleLockTimer();
    if (m_locked)
        return;
    m_idleLockTimer = new QTimer(this);
    m_idleLockTimer->setSingleShot(true);
    const auto delay = m_limits.idleSecond * p4vClampIdleLockSeconds(m_idleLockSeconds);
    // With a configured second of 1000 ms and a limit of 300, the delay is 300 000 ms. The product
    // is computed in a wider type and capped at the largest int, because setInterval() takes an
    // int.
    m_idleLockTimer->setInterval(static_cast<int>(std::min<long long>(delay.count(), 0x7fffffff)));
    connect(m_idleLockTimer, &QTimer::timeout, this, [this] { handleIdleLockTimeout(); });
    m_idleLockTimer->start();
}

void HomeShell::cancelIdleLockTimer()
{
    if (m_idleLockTimer) {
        m_idleLockTimer->stop();
        // Deferred, because this can run inside the timer's own timeout, when
        // handleIdleLockTimeout() starts the countdown again.
        m_idleLockTimer->deleteLater();
        m_idleLockTimer = nullptr;
    }
}

QCoro::Task<> HomeShell::handleIdleLockTimeout()
{
    if (m_locked || m_locking)
        co_return;
    // Whole seconds (of the configured length) since the last activity.
    const long long secondMs = std::max<long long>(1, m_limits.idleSecond.count());
    // The division drops the remainder: 59 999 ms with a second of 1000 ms counts as 59, which is
    // still below a limit of 60.
    const long long idleSeconds = m_lastInteractionAt.msecsTo(now()) / secondMs;
    if (idleSeconds < p4vClampIdleLockSeconds(m_idleLockSeconds)) {
        // The timer and now() are separate clocks; when the clock says the limit is not reached
        // yet, the session stays open for another round.
        restartIdleLockTimer();
        co_return;
    }
    co_await lockSession(true);
}

void HomeShell::applyIdleLockSeconds(int seconds)
{
    const int clamped = p4vClampIdleLockSeconds(seconds);
    const bool changed = clamped != m_idleLockSeconds;
    m_idleLockSeconds = clamped;
    // Receiving the same value again leaves a running countdown alone, so repeated settings
    // updates do not postpone the lock.
    if (!m_locked && (changed || !idleLockTimerActive()))
        restartIdleLockTimer();
}

// ---- Lock ----------------------------------------------------------------------------------------------

QCoro::Task<> HomeShell::restoreAppLockState()
{
    QPointer<HomeShell> self(this);
    // Let the first frame show the spinner before the flag decides the layout.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    bool flag = false;
    try {
        flag = P4VAppLockStorage::isLocked();
    } catch (const std::exception &error) {
        qDebug("App lock restore failed: %s", error.what());
    }
    // Set before the branches, because onUserInteraction() returns at once while m_locked is true.
    m_locked = flag;
    m_lockStateRestored = true;
    if (m_locked) {
        cancelIdleLockTimer();
        stopDriverLocationSync();
    } else {
        onUserInteraction(true);
        updateDriverLocationSyncState();
    }
    // The first rebuild with the lock state known: it replaces the spinner with the frame, and
    // adds the lock overlay if the flag was set.
    rebuild();
    updateCallBoardPolling();
}

// Contains no wait, so the whole lock has taken place when the call returns, even for callers that
// do not await it.
QCoro::Task<> HomeShell::lockSession(bool closeMenu)
{
    if (m_locking)
        co_return;
    // Keeps a second lock request, or activity reported during the rebuild, from interfering until
    // the end.
    m_locking = true;
    if (closeMenu)
        m_mobileMenuOpen = false;
    cancelIdleLockTimer();
    // Set before rebuild(), which creates the overlay from this flag. The code and error are
    // emptied first too, so the overlay starts blank.
    m_locked = true;
    stopDriverLocationSync();
    m_unlocking = false;
    m_lockCode.clear();
    m_lockError.clear();
    rebuild();
    // Stored so that the lock outlasts the program: restoreAppLockState() reads it at the next
    // start.
    P4VAppLockStorage::setLocked(true);
    m_locking = false;
    // Makes the function a coroutine, since its body contains no co_await.
    co_return;
}

void HomeShell::lockAddDigit(const QString &key)
{
    if (m_unlocking)
        return;
    const std::optional<QString> code = p4vLockCodeAfterKey(m_lockCode, key);
    // No value means the key changes nothing, so the overlay is not rebuilt.
    if (!code)
        return;
    m_lockCode = *code;
    m_lockError.clear();
    rebuildLockOverlay();
}

void HomeShell::lockClearCode()
{
    // With neither a code nor an error showing there is nothing to clear, and the rebuild is
    // spared.
    if (m_unlocking || (m_lockCode.isEmpty() && m_lockError.isEmpty()))
        return;
    m_lockCode.clear();
    m_lockError.clear();
    rebuildLockOverlay();
}

void HomeShell::lockEraseDigit()
{
    if (m_unlocking || m_lockCode.isEmpty())
        return;
    m_lockCode.chop(1);
    m_lockError.clear();
    rebuildLockOverlay();
}

// The check has three outcomes: a failure keeps the lock and shows a message, no returned session
// means the code was the current user's, and a returned session switches the app to that other
// user.
QCoro::Task<> HomeShell::unlockSession()
{
    if (m_unlocking)
        co_return;
    const QString code = m_lockCode.trimmed();
    if (!p4vIsCompleteUnlockCode(code)) {
        m_lockError = QStringLiteral("Le code doit contenir 6 chiffres.");
        rebuildLockOverlay();
        co_return;
    }
    QPointer<HomeShell> self(this);
    // Set before the wait, so the digits cannot change and a second check cannot start until the
    // answer is in.
    m_unlocking = true;
    m_lockError.clear();
    rebuildLockOverlay();
    std::optional<P4VMobileSession> other;
    std::optional<QString> failure;
    try {
        other = co_await m_client->verifyUnlockCode(code);
    } catch (const P4VApiException &error) {
        // A blank server message would leave the user without an explanation, so a fixed text
        // replaces it.
        failure = error.message.trimmed().isEmpty() ? QStringLiteral("Code incorrect.") : error.message;
    } catch (...) {
        failure = QStringLiteral("Déverrouillage impossible.");
    }
    if (!self)
        co_return;
    if (failure) {
        m_unlocking = false;
        m_lockError = *failure;
        rebuildLockOverlay();
        co_return;
    }
    if (!other) {
        P4VAppLockStorage::setLocked(false);
        m_locked = false;
        m_unlocking = false;
        m_lockCode.clear();
        m_lockError.clear();
        // Comes after m_locked is cleared, or the call would be ignored and no idle countdown
        // would start.
        onUserInteraction(true);
        rebuild();
        updateDriverLocationSyncState();
        updateCallBoardPolling();
        co_return;
    }
    // Another user's code: the client already carries that user's token.
    bool stored = true;
    try {
        co_await P4VMobileSessionStorage::save(m_client->baseUrl(), *other);
    } catch (...) {
        stored = false;
    }
    // C++ allows no co_await inside a catch handler, so the failure is noted in a flag and the
    // clearing happens here.
    if (!stored) {
        // The previous user's stored session must not come back at the next start.
        try {
            co_await P4VMobileSessionStorage::clear();
        } catch (...) {
        }
    }
    // Done before the test for the shell: the stored flag must be lifted even if the window closed
    // meanwhile, or the next start would be locked.
    P4VAppLockStorage::setLocked(false);
    if (!self)
        co_return;
    m_unlocking = false;
    // This shell is not unlocked; the navigator opens a home for the other user's session instead.
    if (m_navigator)
        m_navigator->openHome(m_client, *other, m_appConfig, false);
}

QCoro::Task<> HomeShell::logout()
{
    if (m_loggingOut)
        co_return;
    QPointer<HomeShell> self(this);
    // The shell may be gone after the waits (closed window): the steps that must happen anyway
    // work on copies.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const std::chrono::milliseconds revokeLimit = m_limits.revoke;
    // The rebuild that follows passes this flag on to the lock overlay, and a second logout is
    // refused while it is set.
    m_loggingOut = true;
    rebuild();

    // Revoke, at most a few seconds; its failure does not stop the logout.
    {
        auto end = std::make_unique<CallEnd>();
        // The signal object goes at the end of this block, even if the limit passed first. A late
        // reply then finds a null pointer and emits nothing.
        QPointer<CallEnd> endSignal(end.get());
        // Captures nothing and takes parameters instead: those are copied into the coroutine's
        // frame and outlive the lambda object, which captures would not.
        auto revoke = [](std::shared_ptr<P4VMobileApiClient> client, QPointer<CallEnd> endSignal) -> QCoro::Task<> {
            try {
                co_await client->revokeSession();
            } catch (...) {
            }
            if (endSignal)
                Q_EMIT endSignal->ended();
        };
        revoke(client, endSignal);
        if (endSignal)
            co_await p4v::engine::waitForSignal(end.get(), &CallEnd::ended, revokeLimit);
    }

    // Every step runs whatever the others did, so no stored session survives a logout.
    bool sessionCleared = true;
    try {
        client->clearToken();
    } catch (...) {
    }
    try {
        co_await P4VMobileSessionStorage::clear();
    } catch (...) {
        sessionCleared = false;
    }
    try {
        // Otherwise restoreAppLockState() would start the next home locked after a fresh login.
        P4VAppLockStorage::setLocked(false);
    } catch (...) {
    }
    // The stored state is dealt with by now; what follows needs a living shell for the notice and
    // the navigation.
    if (!self)
        co_return;
    if (!sessionCleared)
        p4vShowNotice(this, QString::fromUtf16(u"La session enregistrée n’a pas pu être effacée de cet appareil."),
                      P4VNoticeTone::danger);
    m_loggingOut = false;
    if (m_navigator) {
        P4VMobileAppConfig config;
        config.showRegistrationAndSubscription = false;
        // Without a cleared store, the login page must not offer the old session again.
        m_navigator->openLogin(sessionCleared, config);
    }
}

// Unlike logout(), this neither revokes nor clears anything: it only opens the login page, with
// the same configuration.
void HomeShell::reconnect()
{
    if (!m_navigator)
        return;
    P4VMobileAppConfig config;
    config.showRegistrationAndSubscription = false;
    m_navigator->openLogin(true, config);
}

// ---- Building -------------------------------------------------------------------------------------------

void HomeShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The covers lie outside any layout, so their size is set by hand. Each of them may be null at
    // the time of a resize.
    for (QWidget *cover : {m_restoreSpinner, m_lockOverlay, m_startupOverlay}) {
        if (cover)
            cover->setGeometry(rect());
    }
    // The layout is chosen anew for every size; the chrome follows when its look changes.
    rebuildChrome();
    layoutFrame();
}

// The order sets the stacking: the page first, then the lock overlay raised above it, then the
// start-up overlay above both.
void HomeShell::rebuild()
{
    if (!m_lockStateRestored) {
        m_frame->hide();
        m_restoreSpinner->show();
        m_restoreSpinner->raise();
    } else {
        m_restoreSpinner->hide();
        m_frame->show();
    }
    rebuildChrome();
    rebuildPage();
    rebuildLockOverlay();
    if (m_startupOverlay)
        m_startupOverlay->raise();
}

void HomeShell::rebuildPage()
{
    // The key first: a page whose key did not change keeps its widget and is not built again.
    QString key;
    buildCurrentPage(key, false);
    if (key == m_pageKey && m_pageWidget)
        return;
    // The key comes out the same as in the first call: that call may have raised m_orderPageKey,
    // but it also stored the order id, so this one sees no further change.
    QWidget *page = buildCurrentPage(key, true);
    if (m_pageWidget)
        m_pageWidget->deleteLater();
    m_pageKey = key;
    m_pageWidget = page;
    m_pageArea->addWidget(page);
}

QWidget *HomeShell::buildStateMessage(const QString &text, std::function<void()> retry) const
{
    auto *box = new QWidget();
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    QLabel *label = plainLabel(text, box);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // An empty function gives a message without a button, as for a refused page.
    if (retry) {
        auto *button = new QPushButton(QString::fromUtf16(u"Réessayer"), box);
        // With the box as context, the connection ends when the box is deleted.
        QObject::connect(button, &QPushButton::clicked, box, retry);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return box;
}

// Shown for a known page number without a factory, and whenever a factory returns null.
QWidget *HomeShell::buildPlaceholderPage(int page) const
{
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("shellPlaceholderPage"));
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    QLabel *title = plainLabel(p4vShellPageTitle(page, m_session), box);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    QLabel *note = plainLabel(QString::fromUtf16(u"Page en préparation."), box);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch();
    return box;
}

// With build false it fills in the key and returns null; with build true it also creates the
// widget, which the caller places in the page area. The checks run from chooser to refusal, then
// errors and loading, then the page itself, and the first match decides the key.
QWidget *HomeShell::buildCurrentPage(QString &key, bool build)
{
    if (m_startChooserPending) {
        key = QStringLiteral("chooser");
        return build ? new ShellSpinner() : nullptr;
    }
    if (!canOpenPage(m_page)) {
        key = QStringLiteral("refused:%1").arg(m_page);
        if (!build)
            return nullptr;
        // Put off to the next event-loop turn, because this runs inside a rebuild and another one
        // here would be nested in it.
        QTimer::singleShot(0, this, [this] {
            const int allowed = firstAllowedPage();
            // When no other page is allowed the message stays; rebuilding regardless would gain
            // nothing.
            if (m_page != allowed) {
                m_page = allowed;
                rebuild();
            }
        });
        return !build ? nullptr : buildStateMessage(QString::fromUtf16(u"Accès non autorisé."), {});
    }
    const P4VShellLiveData &data = *m_data;
    if (m_page == 22 && !data.deliveryError().isEmpty() && data.deliveryOrders().isEmpty()) {
        // The error text is part of the key, so a different message builds a new view while the
        // same one leaves the view standing.
        key = QStringLiteral("error:22:") + data.deliveryError();
        return !build ? nullptr : buildStateMessage(data.deliveryError(), [this] { m_data->refreshDeliveryOrders(false); });
    }
    // Loading and error views replace these pages only while there are no orders at all; a failed
    // refresh over a filled list leaves the page up. An empty list that is neither loading nor
    // failed goes on to the page.
    if ((m_page == 1 || m_page == 4 || m_page == 5 || m_page == 7) && data.orders().isEmpty()) {
        if (data.ordersLoading()) {
            key = QStringLiteral("loading:%1").arg(m_page);
            return build ? new ShellSpinner() : nullptr;
        }
        if (!data.ordersError().isEmpty()) {
            key = QStringLiteral("error:%1:").arg(m_page) + data.ordersError();
            return !build ? nullptr : buildStateMessage(data.ordersError(), [this] { m_data->refreshOrders(false); });
        }
    }
    // The same rule for the two pages that need the dashboard: once one has been loaded, a later
    // error does not hide it.
    if ((m_page == 0 || m_page == 14) && !data.dashboard()) {
        if (data.dashboardLoading()) {
            key = QStringLiteral("loading:%1").arg(m_page);
            return build ? new ShellSpinner() : nullptr;
        }
        if (!data.dashboardError().isEmpty()) {
            key = QStringLiteral("error:%1:").arg(m_page) + data.dashboardError();
            return !build ? nullptr : buildStateMessage(data.dashboardError(), [this] { m_data->refreshDashboard(false); });
        }
    }
    int pageSeed = 0;
    if (m_page == 2) {
        pageSeed = m_ticketsPageSeed;
    } else if (m_page == 4) {
        // The order page starts afresh for each order and keeps its state while it stays shown.
        const std::optional<Order> &selected = data.selectedOrder();
        // The selected order, else the first loaded one, else no id at all.
        std::optional<std::int64_t> shownId;
        if (selected)
            shownId = selected->id;
        else if (!data.orders().isEmpty())
            shownId = data.orders().first().id;
        // The test for 0 gives the first visit a key even without an order. Showing order 12, then
        // 15, then 12 again yields the seeds 1, 2 and 3, so coming back to an order also starts a
        // fresh page.
        if (m_orderPageKey == 0 || m_orderPageKeyOrderId != shownId) {
            m_orderPageKeyOrderId = shownId;
            ++m_orderPageKey;
        }
        pageSeed = m_orderPageKey;
    }
    if (m_page == 1)
        pageSeed = data.ordersPeriodRevision();
    // Page 4 with seed 3 gives page:4:3; pages without a seed of their own end in 0.
    key = QStringLiteral("page:%1:%2").arg(m_page).arg(pageSeed);
    if (!build)
        return nullptr;
    // A registered factory comes first, the fallback serves numbers outside the shell's range, and
    // the placeholder covers the rest.
    const auto factory = pageFactories().find(m_page);
    if (factory != pageFactories().end()) {
        // A copy: the factory may register pages.
        const P4VShellPageFactory make = factory->second;
        if (QWidget *page = make(m_page, *this))
            return page;
    } else if ((m_page < kP4VShellFirstPage || m_page > kP4VShellLastPage) && fallbackPageFactory()) {
        // A number the shell does not know shows the fallback page.
        const P4VShellPageFactory make = fallbackPageFactory();
        if (QWidget *page = make(m_page, *this))
            return page;
    }
    return buildPlaceholderPage(m_page);
}

// The view receives a snapshot of the code, error and progress flags, so each change of them
// replaces the whole view.
void HomeShell::rebuildLockOverlay()
{
    // Rebuilt from the overlay's own taps: the old view goes once the tap has returned.
    if (QWidget *old = m_lockOverlay) {
        m_lockOverlay = nullptr;
        old->hide();
        // Taken out of the shell at once, so the old view is no longer among its children while it
        // waits for deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Nothing is built before the stored flag is known, or once the session is open; the old view
    // has already been removed above.
    if (!m_locked || !m_lockStateRestored)
        return;
    P4VAppLockViewState state;
    state.code = m_lockCode;
    state.error = m_lockError;
    state.unlocking = m_unlocking;
    state.loggingOut = m_loggingOut;
    P4VAppLockViewActions actions;
    actions.addDigit = [this](const QString &digit) { lockAddDigit(digit); };
    actions.unlock = [this] { unlockSession(); };
    actions.clear = [this] { lockClearCode(); };
    actions.eraseDigit = [this] { lockEraseDigit(); };
    actions.logout = [this] { logout(); };
    m_lockOverlay = new P4VAppLockView(std::move(state), std::move(actions), this);
    m_lockOverlay->setGeometry(rect());
    m_lockOverlay->show();
    m_lockOverlay->raise();
    if (m_startupOverlay)
        m_startupOverlay->raise();
}

#include "home_shell.moc"

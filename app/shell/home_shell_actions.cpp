// What the frame's actions do: the single-flight dialogs, full screen, establishments and their
// switch, the orders period, the delivery-platform stores and the new order.
#include "shell/home_shell.h"

#include <QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/display_scale.h"
#include "entry/root_navigator.h"
#include "core/notice.h"
#include "core/readers.h"
#include "signin/registration_page.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "engine/method_channel.h"
#include "engine/signal_wait.h"
#include "shell/app_lock_storage.h"
#include "orders/rules/order_vocabulary.h"
#include "shell/frame_widgets.h"
#include "shell/period_panel.h"
#include "shell/restaurant_identity.h"
#include "shell/shell_rules.h"

namespace {

// Runs the shell's longer actions as coroutines that open a dialog or call the API, then pass the
// outcome to m_data, the chrome or the navigator. The shell can be destroyed while one of them
// waits, so code after a wait tests a QPointer before it touches members. m_topBarDialogOpen,
// m_restaurantSelectorOpen and m_newOrderBusy keep a second run of the same action out and are
// cleared on failure as well as on success. The frame hooks and the host messenger are
// function-local statics shared by the whole process; actions that find theirs unset stop early.
P4VShellFrameHooks &hooksRef()
{
    static P4VShellFrameHooks hooks;
    return hooks;
}

// Returns a reference to the pointer itself, so that setHostMessenger can assign through it. It
// starts as null and is not owned here: setting a new messenger does not delete the previous one.
p4v::engine::BinaryMessenger *&messengerRef()
{
    static p4v::engine::BinaryMessenger *messenger = nullptr;
    return messenger;
}

int px(double logical)
{
    return p4vScaledPx(logical);
}

// The establishment chooser: a pop-up list under the restaurant card.
class EstablishmentPopup : public QWidget {
    Q_OBJECT
public:
    // Qt::Popup makes this a top-level window that closes on a click outside it, which counts as
    // leaving without a choice. The translucent background lets the corners outside the rounded
    // rectangle drawn in paintEvent show what lies behind.
    explicit EstablishmentPopup(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("establishment-selector"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(px(6), px(6), px(6), px(6));
        layout->setSpacing(px(2));
    }
    void addItem(int id, const QString &name, const QString &address, const QString &logoUrl, bool current)
    {
        // The id is stored before close(), because closing hides the popup, hideEvent then emits
        // closed(), and the waiting openRestaurantSelector reads chosen() from there on.
        auto *button = new P4VFrameButton([this, id] {
            m_chosen = id;
            close();
        }, this);
        button->setObjectName(QStringLiteral("establishment-item-%1").arg(id));
        button->setText(name);
        button->setMinimumHeight(px(56));
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(px(8), px(8), px(8), px(8));
        auto *identity = new SidebarRestaurantIdentity(name, address, logoUrl, button);
        button->setToolTip(identity->toolTip());
        row->addWidget(identity, 1);
        if (current) {
            auto *check = new P4VIcon(p4vOutlineIcon(0xE016), 18, p4vTheme().onSurface, button);
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(check);
        }
        layout()->addWidget(button);
    }
    // Stays empty when the popup was dismissed without a click on an item, which the caller takes
    // as "no change".
    std::optional<int> chosen() const { return m_chosen; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p4vTheme().outline, 1));
        painter.setBrush(p4vTheme().surface);
        // The half-pixel inset keeps the 1 px outline inside the widget; centred on the bare edge,
        // half of the stroke would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p4vScaled(12), p4vScaled(12));
    }
    // The signal comes from hiding rather than from the item click, so a choice, a click outside
    // and Escape all end the wait in openRestaurantSelector.
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        Q_EMIT closed();
    }

private:
    std::optional<int> m_chosen;
};

} // namespace

// ---- Hooks -----------------------------------------------------------------------------------------

void HomeShell::updateFrameHooks(const std::function<void(P4VShellFrameHooks &hooks)> &update)
{
    if (update)
        update(hooksRef());
}

const P4VShellFrameHooks &HomeShell::frameHooks()
{
    return hooksRef();
}

void HomeShell::setHostMessenger(p4v::engine::BinaryMessenger *messenger)
{
    messengerRef() = messenger;
}

p4v::engine::BinaryMessenger *HomeShell::hostMessenger()
{
    return messengerRef();
}

// ---- Single-flight dialogs and full screen -----------------------------------------------------------

QCoro::Task<std::optional<QVariant>> HomeShell::showTopBarDialogValue(P4VDialogBuilder builder, bool barrierDismissible)
{
    if (m_topBarDialogOpen)
        co_return std::nullopt;
    // The dialog may outlive the shell. The flag is reset only while the shell exists, on the
    // normal path and before an exception is passed on; left set, it would block later dialogs
    // from this shell.
    QPointer<HomeShell> self(this);
    m_topBarDialogOpen = true;
    P4VBlurDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.dismissAfterOpening = true;
    std::optional<QVariant> value;
    try {
        QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
        value = co_await dialog;
    } catch (...) {
        if (self)
            m_topBarDialogOpen = false;
        throw;
    }
    if (self)
        m_topBarDialogOpen = false;
    co_return value;
}

// Asks the host over the method channel to switch the window mode. Failures are only logged, and
// nothing after the await touches the shell, which is why no QPointer is held here.
QCoro::Task<> HomeShell::toggleFullscreen()
{
    p4v::engine::BinaryMessenger *messenger = hostMessenger();
    if (!messenger) {
        qDebug("%s", qUtf8Printable(QString::fromUtf16(u"Gestion de la fenêtre indisponible : ") +
                                    QStringLiteral("aucun canal hôte")));
        co_return;
    }
    // Held by the coroutine frame, so the channel lives until the reply has arrived.
    auto channel = std::make_shared<p4v::engine::MethodChannel>(messenger, QStringLiteral("platevora/desktop_window"));
    // The call is made before the await: g++ 12 destroys temporaries of an awaited expression
    // (here the method name and the default arguments) twice.
    std::string method = "toggleFullscreen";
    p4v::engine::EncodableValue arguments;
    QCoro::Task<p4v::engine::MethodReply> call = channel->invokeMethod(std::move(method), std::move(arguments));
    const p4v::engine::MethodReply reply = co_await call;
    if (reply.kind == p4v::engine::ReplyKind::Error) {
        qDebug("%s", qUtf8Printable(QString::fromUtf16(u"Impossible de changer le mode d’affichage : ") +
                                    QString::fromStdString(reply.errorMessage)));
    } else if (reply.kind == p4v::engine::ReplyKind::Missing || reply.kind == p4v::engine::ReplyKind::NotImplemented) {
        qDebug("%s", qUtf8Printable(QString::fromUtf16(u"Gestion de la fenêtre indisponible : ") +
                                    QStringLiteral("aucune réponse du canal platevora/desktop_window")));
    }
}

QCoro::Task<> HomeShell::openPointageQrFromHeader()
{
    const auto &dashboard = m_data->dashboard();
    if (!dashboard || !dashboard->pointageQrAvailable || !frameHooks().pointageQrBadge)
        co_return;
    // The builder can run after the shell is gone; it then returns an empty widget instead of
    // passing a dead shell to the hook.
    QPointer<HomeShell> self(this);
    P4VDialogBuilder builder = [self]() -> QWidget * {
        return self ? frameHooks().pointageQrBadge(*self) : new QWidget();
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<QVariant>> dialog = p4vShowBlurDialog<QVariant>(this, std::move(builder), options);
    co_await dialog;
    // The dashboard is fetched again however the dialog was closed; its return value is not looked
    // at.
    if (self)
        co_await m_data->refreshDashboard(true);
}

// ---- Establishments --------------------------------------------------------------------------------

bool HomeShell::hasMultipleReadyEstablishments() const
{
    return p4vHasMultipleReadyEstablishments(m_establishments);
}

// Reloads the list of establishments. When a start page is given, the first load may also replace
// that page with the chooser: the user must still be on it and more than one establishment must be
// ready. Called without a start page, it refreshes the list and leaves m_startChooserPending as it
// is.
QCoro::Task<> HomeShell::loadEstablishments(std::optional<int> startPage)
{
    QPointer<HomeShell> self(this);
    auto client = m_client;
    std::exception_ptr otherFailure;
    try {
        const boost::json::object reply = co_await client->fetchEstablishments();
        if (self) {
            m_establishments = p4vReadEstablishments(reply);
            if (startPage && m_startChooserPending) {
                m_startChooserPending = false;
                if (m_page == *startPage && hasMultipleReadyEstablishments()) {
                    // Remembered so that the back button on the chooser leads to the start page.
                    m_pageBeforeEstablishments = *startPage;
                    m_page = kP4VMultiRestaurantPage;
                }
            }
            rebuild();
            // Pages kept while their key holds (the business settings) follow the list here.
            if (self)
                emit establishmentsChanged();
        }
    } catch (const P4VApiException &) {
        // Silent: the previous list stays.
    } catch (...) {
        // Kept rather than thrown here, so that the start chooser is settled below before the
        // caller sees the exception.
        otherFailure = std::current_exception();
    }
    // The start chooser gets one chance per shell.
    if (self && startPage && m_startChooserPending) {
        m_startChooserPending = false;
        rebuild();
    }
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

// Loads the list, shows it under the restaurant card and switches to the chosen establishment. The
// flag is up during the two network phases, when the card shows a spinner and ignores taps, and
// down while the popup is open.
QCoro::Task<> HomeShell::openRestaurantSelector(QWidget *anchorWidget)
{
    if (m_restaurantSelectorOpen || !hasMultipleReadyEstablishments())
        co_return;
    QPointer<HomeShell> self(this);
    QPointer<QWidget> anchor(anchorWidget);
    m_restaurantSelectorOpen = true;
    rebuildChrome();
    // Can be called repeatedly: it acts only while the flag is set, so the chrome is not rebuilt
    // twice when an early exit and the end of the function both reach it.
    const auto clearFlag = [self] {
        if (self && self->m_restaurantSelectorOpen) {
            self->m_restaurantSelectorOpen = false;
            self->rebuildChrome();
        }
    };
    std::optional<int> chosen;
    try {
        const boost::json::object reply = co_await m_client->fetchEstablishments(true);
        // The card is rebuilt while the list loads: the anchor is the card shown now.
        if (self && !anchor)
            anchor = findChild<QWidget *>(QStringLiteral("sidebar-restaurant-selector"));
        // Without a visible card there is nothing to hang the popup on, for example when the
        // drawer was closed during the request.
        if (!self || !anchor || !(usesDesktopShell() || m_mobileMenuOpen)) {
            clearFlag();
            co_return;
        }
        // The server asks for a verification first, so the full establishments page opens instead
        // of the popup.
        const auto *verification = reply.if_contains("verification_required");
        if (verification && p4vBool(*verification, false)) {
            openMultiRestaurant();
            clearFlag();
            co_return;
        }
        const std::vector<boost::json::object> entries = p4vPickerEntries(reply);
        clearFlag();
        if (entries.empty())
            co_return;
        // clearFlag has just rebuilt the chrome and with it the card, so the earlier anchor is on
        // its way out and the card is looked up again by its object name.
        anchor = findChild<QWidget *>(QStringLiteral("sidebar-restaurant-selector"));
        if (!anchor)
            co_return;
        auto *popup = new EstablishmentPopup(this);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        for (const boost::json::object &entry : entries) {
            const int id = int(p4vInt(entry.at("id")));
            const auto *address = entry.if_contains("address");
            const auto *logo = entry.if_contains("logo_url");
            popup->addItem(id, p4vEstablishmentDisplayName(entry), address ? p4vString(*address).trimmed() : QString(),
                           logo ? p4vString(*logo).trimmed() : QString(), id == m_session.entreprise);
        }
        // Global coordinates, because the popup is a window of its own. It starts 4 logical px
        // below the card and takes the card's width.
        const QPoint topLeft = anchor->mapToGlobal(QPoint(0, anchor->height() + px(4)));
        popup->setFixedWidth(anchor->width());
        popup->adjustSize();
        popup->move(topLeft);
        QPointer<EstablishmentPopup> watched(popup);
        popup->show();
        co_await p4v::engine::waitForSignal(popup, &EstablishmentPopup::closed);
        if (watched)
            chosen = watched->chosen();
        if (!self || !chosen)
            co_return;
        if (*chosen == m_session.entreprise)
            co_return; // already open: no request
        // Raised again for the switch itself, so the card shows its spinner and a second tap
        // cannot start another switch.
        m_restaurantSelectorOpen = true;
        rebuildChrome();
        co_await resumeEstablishmentOnboarding(*chosen);
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
    } catch (...) {
        clearFlag();
        throw;
    }
    clearFlag();
}

// Asks the server for a session in the chosen establishment and opens it. An API refusal becomes a
// notice and leaves the current session untouched; other exceptions go to the caller, which clears
// its flag and passes them on.
QCoro::Task<> HomeShell::resumeEstablishmentOnboarding(int establishmentId)
{
    QPointer<HomeShell> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    std::optional<P4VMobileSession> session;
    try {
        session = co_await client->switchEstablishment(establishmentId);
    } catch (const P4VApiException &error) {
        if (self)
            p4vShowNotice(this, error.message, P4VNoticeTone::danger);
        co_return;
    }
    if (self)
        co_await openEstablishment(*session);
}

// Choosing the establishment that is open already just goes to page 0. For another one a new
// client is made with the same base URL and limits, so the new token is not put on m_client while
// this shell still uses it.
QCoro::Task<> HomeShell::openEstablishment(P4VMobileSession session)
{
    if (session.entreprise == m_session.entreprise) {
        selectPage(0, true);
        co_return;
    }
    auto client = std::make_shared<P4VMobileApiClient>(m_client->baseUrl());
    client->setLimits(m_client->limits());
    co_await enterEstablishment(std::move(session), std::move(client));
}

QCoro::Task<> HomeShell::enterEstablishment(P4VMobileSession session, std::shared_ptr<P4VMobileApiClient> client)
{
    // A logout under way wins over a switch: no new session is stored, the shell stays for the
    // logout to finish.
    if (m_loggingOut)
        co_return;
    QPointer<HomeShell> self(this);
    // The client carries the new token and establishment before it is handed to the navigator, so
    // the next shell starts with a ready client.
    client->restoreToken(session.token);
    client->setEntreprise(session.entreprise);
    try {
        co_await P4VMobileSessionStorage::save(client->baseUrl(), session);
    } catch (const std::exception &error) {
        // The switch goes on; the next start resumes the previous establishment.
        qDebug("Establishment session not stored: %s", error.what());
    }
    try {
        P4VAppLockStorage::setLocked(false);
    } catch (...) {
    }
    // The session is stored even if the shell disappeared in the meantime; from here on members
    // are needed, so a missing shell ends the switch.
    if (!self)
        co_return;
    if (m_loggingOut) {
        // The logout began while this session was being stored: it must not outlive the logout.
        try {
            co_await P4VMobileSessionStorage::clear();
        } catch (...) {
        }
        co_return;
    }
    // The realtime feed stops before the navigator opens the new home. openHome stays the last
    // step, since this shell may not be used after it.
    m_data->stopOrdersRealtime();
    if (m_navigator)
        m_navigator->openHome(std::move(client), std::move(session), m_appConfig, false, false);
}

QCoro::Task<> HomeShell::openEstablishmentRegistration(QString adminEmail)
{
    if (!m_navigator)
        co_return;
    QPointer<HomeShell> self(this);
    auto client = std::make_shared<P4VMobileApiClient>(m_client->baseUrl());
    client->setLimits(m_client->limits());
    // A coroutine lambda's captures live in the closure, not in the coroutine frame. Nothing
    // captured is read after this co_await, so the closure may disappear during the switch.
    auto onAuthenticated = [self, client](P4VMobileSession session) -> QCoro::Task<> {
        if (self)
            co_await self->enterEstablishment(std::move(session), client);
    };
    auto *page = new RegisterAccountPage(m_navigator, client, adminEmail, onAuthenticated);
    QPointer<QWidget> watched(page);
    m_navigator->push(page);
    // Resumes once the page is gone (at once when it already is).
    co_await p4v::engine::waitForSignal(watched.data(), &QObject::destroyed);
    if (self)
        co_await loadEstablishments();
}

// ---- Orders period ---------------------------------------------------------------------------------

QCoro::Task<> HomeShell::openOrdersPeriodModal()
{
    const QString serviceTime = p4vPeriodServiceTime(m_data->serviceTime());
    const QDateTime moment = now();
    auto selection = std::make_shared<P4VPeriodSelection>(
        p4vInitialPeriodSelection(moment, serviceTime, m_data->ordersPeriodCustom(), m_data->ordersPeriodStartSql(),
                                  m_data->ordersPeriodEndSql(), m_data->ordersPeriodPreset()));
    const QDateTime storedStart = p4vParseSqlDateTime(m_data->ordersPeriodStartSql());
    // The dialog is anchored on the stored start date for a preset period. A custom period, or a
    // stored start that cannot be parsed, falls back to the business day that the present moment
    // belongs to under the service time.
    const QDate anchor = (m_data->ordersPeriodCustom() || !storedStart.isValid())
        ? p4vServiceBusinessDayAnchor(moment, serviceTime)
        : storedStart.date();
    QPointer<HomeShell> self(this);
    // The builder is named and the call made before the await: g++ 12 destroys a closure made
    // inside an awaited expression twice.
    P4VDialogBuilder builder = [selection, anchor]() -> QWidget * {
        return p4vPeriodDialog(selection, anchor, QStringLiteral("orders-period"));
    };
    QCoro::Task<std::optional<bool>> dialog = showTopBarDialog<bool>(std::move(builder), false);
    const std::optional<bool> applied = co_await dialog;
    if (!self || !applied || !*applied)
        co_return;
    co_await applyOrdersPeriod(selection->start, selection->end, selection->preset, serviceTime);
}

// Takes its arguments by value because a coroutine can outlive the caller's variables. The new
// bounds are stored first, then orders, dashboard and open order are refreshed one after the
// other, with the shell tested after each wait.
QCoro::Task<> HomeShell::applyOrdersPeriod(QDate start, QDate end, QString preset, QString serviceTime)
{
    QPointer<HomeShell> self(this);
    const P4VPeriodBounds bounds = p4vOrdersPeriodBounds(start, end, serviceTime);
    m_mobileMenuOpen = false;
    m_data->applyOrdersPeriod(bounds.startSql, bounds.endSql, preset, true);
    co_await m_data->refreshOrders(false);
    if (self)
        co_await m_data->refreshDashboard(true);
    if (self)
        co_await m_data->refreshOpenOrder(true);
}

QString HomeShell::ordersPeriodLabel() const
{
    return p4vOrdersPeriodLabel(m_data->ordersPeriodPreset(), m_data->ordersPeriodStartSql(),
                                m_data->ordersPeriodEndSql(), m_data->serviceTime());
}

// ---- Delivery-platform stores ----------------------------------------------------------------------

bool HomeShell::canOpenVirtualRestaurants() const
{
    return effectivePermissionSession().can(QStringLiteral("module_virtual_restaurants")) &&
        static_cast<bool>(frameHooks().virtualRestaurantsDialog);
}

QCoro::Task<> HomeShell::openVirtualRestaurantsModal()
{
    if (!frameHooks().virtualRestaurantsDialog)
        co_return;
    QPointer<HomeShell> self(this);
    // Read once before the dialog opens: without access to page 31 the hook receives an empty
    // function and has no way to that page.
    const bool integrations = canOpenPage(31);
    P4VDialogBuilder builder = [self, integrations]() -> QWidget * {
        if (!self)
            return new QWidget();
        // The callback is made before the dialog exists, so it reaches the dialog through this
        // shared slot, filled once the hook has returned it. Tapping it closes the dialog with
        // true, which makes the code below open page 31.
        auto holder = std::make_shared<QPointer<QWidget>>();
        std::function<void()> openIntegrations;
        if (integrations) {
            openIntegrations = [holder] {
                if (*holder) {
                    if (auto *route = P4VDialogRoute::of(*holder))
                        route->pop(QVariant(true));
                }
            };
        }
        auto changed = [self] {
            // Not awaited: a QCoro task starts running when it is called, so the dialog stays
            // usable while the dashboard reloads.
            if (self)
                self->m_data->refreshDashboard(true);
        };
        QWidget *dialog = frameHooks().virtualRestaurantsDialog(*self, openIntegrations, changed);
        *holder = dialog;
        return dialog;
    };
    QCoro::Task<std::optional<bool>> dialog = showTopBarDialog<bool>(std::move(builder));
    const std::optional<bool> result = co_await dialog;
    if (!self || !result || !*result)
        co_return;
    selectPage(31, true);
}

// ---- New order -------------------------------------------------------------------------------------

void HomeShell::showCaisseClosedForNewOrderNotice()
{
    p4vShowNotice(this, QStringLiteral("Vous devez d'abord ouvrir la caisse (ticket Z) avant de créer une commande."),
                  P4VNoticeTone::warning);
}

// Checks with the server that the till is open, runs the ticket scan or the checkout, then shows
// the new order and refreshes the data. No exception leaves this coroutine: failures become
// notices, and the busy flag is lowered at the end whichever way it went.
QCoro::Task<> HomeShell::handleNewOrderFromHeader(bool scan)
{
    if (!canOpenPage(1) || m_newOrderBusy)
        co_return;
    QPointer<HomeShell> self(this);
    // The shell holds the client's last reference: the call keeps its own across the keyring read.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    m_newOrderBusy = true;
    rebuildChrome();
    Q_EMIT newOrderBusyChanged(true);
    const QString serviceTime = m_data->dashboardServiceTime();
    try {
        const boost::json::object reply = co_await client->dashboardCaisseAction(QStringLiteral("state"), serviceTime);
        if (!p4vCaisseIsOpen(reply)) {
            if (self)
                showCaisseClosedForNewOrderNotice();
        } else if (self) {
            // The reference stays valid across the waits because it points to the process-wide
            // hooks, though their contents may change.
            const P4VShellFrameHooks &hooks = frameHooks();
            std::optional<Order> order;
            // Run on copies: the stored hooks may be replaced while the wizard waits.
            if (scan && hooks.runDashboardTicketScan) {
                const auto runScan = hooks.runDashboardTicketScan;
                order = co_await runScan(*this);
            } else if (!scan && hooks.runNewCheckout) {
                const auto runCheckout = hooks.runNewCheckout;
                order = co_await runCheckout(*this, serviceTime);
            }
            // No order means that the wizard was left without creating one, or that no hook is
            // installed: no notice, no refresh.
            if (self && order) {
                showOrderInCart(*order);
                const QString reference = hooks.orderDisplayReference ? hooks.orderDisplayReference(*order)
                                                                      : p4vOrderDisplayReference(*order);
                p4vShowNotice(this, QStringLiteral("Commande ") + reference + QStringLiteral(" créée."));
                co_await m_data->refreshOrders(true);
                if (self)
                    co_await m_data->refreshDashboard(true);
                if (self)
                    co_await m_data->refreshOpenOrder(true);
            }
        }
    } catch (const P4VApiException &error) {
        if (self) {
            // The till can be closed between the check above and the creation of the order. The
            // server's refusal then gets the same notice as a till found closed at the start.
            if (p4vIsCaisseClosedRefusal(error.statusCode.value_or(0), error.message))
                showCaisseClosedForNewOrderNotice();
            else
                p4vShowNotice(this, error.message);
        }
    } catch (...) {
        if (self)
            p4vShowNotice(this, scan ? QStringLiteral("Lecture du ticket impossible.")
                                     : QStringLiteral("Création de commande impossible."));
    }
    if (self) {
        m_newOrderBusy = false;
        rebuildChrome();
        Q_EMIT newOrderBusyChanged(false);
    }
}

#include "home_shell_actions.moc"

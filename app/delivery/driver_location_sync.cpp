/*
 * Reports the device's position for each running delivery, driven by a repeating timer and by a
 * position subscription that both end in pushDriverLocation. updateDriverLocationSyncState is the
 * entry point: it starts both sources or stops them according to the lock and the order list. The
 * work runs in coroutines nobody waits for, so this object can be destroyed while one is
 * suspended. They therefore hold a QPointer to it and test that after each wait before touching a
 * member.
 */
#include "delivery/driver_location_sync.h"

#include <cmath>

#include <QTimer>

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "delivery/delivery_list_rules.h"
#include "shell/home_shell.h"

namespace {

// The server takes numbers only: an unknown value keeps the platform's "unknown" mark.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// Fills the host after delegating to the plain constructor. The callbacks hold the shell weakly:
// once it is gone they report no orders and a locked state, which makes the next evaluation stop
// the sync. The client and plugin are read once, here.
DriverLocationSync::DriverLocationSync(HomeShell &shell) : DriverLocationSync(DriverLocationHost{}, DriverLocationLimits{})
{
    QPointer<HomeShell> guarded(&shell);
    m_host.deliveryOrders = [guarded] { return guarded ? guarded->liveData().deliveryOrders() : QList<Order>(); };
    m_host.locked = [guarded] { return !guarded || guarded->locked(); };
    m_host.client = shell.sharedClient();
    m_host.geolocation = shell.plugins().geolocation;
    m_host.noticeContext = &shell;
}

DriverLocationSync::DriverLocationSync(DriverLocationHost host, DriverLocationLimits limits)
    : m_host(std::move(host)), m_limits(limits)
{
}

DriverLocationSync::~DriverLocationSync()
{
    stopDriverLocationSync();
}

void DriverLocationSync::setLimits(const DriverLocationLimits &limits)
{
    m_limits = limits;
    // A running timer takes the new interval at once, while the distance filter applies from the
    // next subscription. The cap keeps the millisecond count within the int that QTimer takes.
    if (m_timer)
        m_timer->setInterval(int(std::min<long long>(m_limits.pushInterval.count(), 0x7fffffff)));
}

bool DriverLocationSync::timerActive() const
{
    return m_timer && m_timer->isActive();
}

// A host without a lock callback counts as unlocked.
bool DriverLocationSync::locked() const
{
    return m_host.locked && m_host.locked();
}

void DriverLocationSync::notice(const QString &text)
{
    if (!m_host.noticeContext)
        return;
    P4VSnackBar snackBar;
    snackBar.text = text;
    p4vShowNoticeFromSnackBar(m_host.noticeContext, snackBar);
}

QList<Order> DriverLocationSync::runningDeliveryOrdersForLocation() const
{
    if (!m_host.deliveryOrders)
        return {};
    return p4v::delivery::runningDeliveryOrders(m_host.deliveryOrders());
}

// Can be called repeatedly: an existing timer or subscription is kept, and only the immediate push
// is repeated. The coroutines run to their first wait and continue later from the event loop.
void DriverLocationSync::updateDriverLocationSyncState()
{
    if (locked() || runningDeliveryOrdersForLocation().isEmpty()) {
        stopDriverLocationSync();
        return;
    }
    if (!m_subscription)
        startDriverLocationStream();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(int(std::min<long long>(m_limits.pushInterval.count(), 0x7fffffff)));
        // A plain slot: the cycle is a member coroutine taking its values by parameter.
        connect(m_timer, &QTimer::timeout, this, [this] { pushDriverLocation(std::nullopt); });
        m_timer->start();
    }
    pushDriverLocation(std::nullopt);
}

void DriverLocationSync::stopDriverLocationSync()
{
    if (m_timer) {
        m_timer->stop();
        // Deferred deletion matters because a push started by this timer's own timeout can find no
        // orders left and end up here. Clearing the pointer lets the next evaluation create a new
        // timer.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_subscription) {
        const int id = *m_subscription;
        // Forgotten before the plugin is called, so a nested stop finds nothing left to cancel.
        m_subscription.reset();
        if (m_host.geolocation)
            m_host.geolocation->unsubscribe(id);
    }
}

QCoro::Task<bool> DriverLocationSync::ensureDriverLocationPermission()
{
    QPointer<DriverLocationSync> self(this);
    p4v::engine::GeolocationPlugin *geolocation = m_host.geolocation;
    bool serviceOn = false;
    if (geolocation)
        serviceOn = co_await geolocation->isLocationServiceEnabled();
    if (!self)
        co_return false;
    // A missing plugin also ends here, as serviceOn stays false; the calls below rely on that. The
    // flag limits the notice to once per object, however often the timer asks.
    if (!serviceOn) {
        if (!m_serviceNoticeShown) {
            m_serviceNoticeShown = true;
            notice(serviceOffText());
        }
        co_return false;
    }
    p4v::engine::LocationPermission permission = co_await geolocation->checkPermission();
    if (!self)
        co_return false;
    // Only a plain denial leads to a request. Any other refusal goes straight to the one-time
    // notice.
    if (permission == p4v::engine::LocationPermission::denied) {
        permission = co_await geolocation->requestPermission();
        if (!self)
            co_return false;
    }
    if (permission == p4v::engine::LocationPermission::always || permission == p4v::engine::LocationPermission::whileInUse)
        co_return true;
    if (!m_deniedNoticeShown) {
        m_deniedNoticeShown = true;
        notice(deniedText());
    }
    co_return false;
}

QCoro::Task<> DriverLocationSync::startDriverLocationStream()
{
    if (m_subscription || locked())
        co_return;
    QPointer<DriverLocationSync> self(this);
    bool allowed = false;
    try {
        allowed = co_await ensureDriverLocationPermission();
    } catch (...) {
        allowed = false;
    }
    // The shell may have locked meanwhile: the sync stays off until the next re-evaluation.
    if (!self || !allowed || m_subscription || locked() || !m_host.geolocation)
        co_return;
    try {
        const int id = m_host.geolocation->subscribe(
            m_limits.distanceFilterMetres,
            [self](const p4v::engine::GeoPosition &position) {
                if (self)
                    self->pushDriverLocation(position);
            },
            [self](const QString &) {
                if (!self)
                    return;
                // The next re-evaluation subscribes again.
                self->m_subscription.reset();
            });
        m_subscription = id;
    } catch (...) {
    }
}

QCoro::Task<> DriverLocationSync::pushDriverLocation(std::optional<p4v::engine::GeoPosition> position)
{
    // A timer tick or move that arrives during a cycle is dropped, not queued.
    if (m_pushInFlight || locked())
        co_return;
    const QList<Order> running = runningDeliveryOrdersForLocation();
    if (running.isEmpty()) {
        stopDriverLocationSync();
        co_return;
    }
    QPointer<DriverLocationSync> self(this);
    // A local copy of the shared pointer keeps the client alive through the sends, even if this
    // object goes away meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_host.client;
    p4v::engine::GeolocationPlugin *geolocation = m_host.geolocation;
    // Set before the first wait, so that no second cycle can slip in while the permission is being
    // checked.
    m_pushInFlight = true;
    try {
        const bool allowed = co_await ensureDriverLocationPermission();
        if (!self)
            co_return;
        if (allowed && client) {
            p4v::engine::GeoPosition at;
            if (position) {
                at = *position;
            } else {
                // The plugin is present here, since permission is granted only through it.
                at = co_await geolocation->currentPosition();
                if (!self)
                    co_return;
            }
            const double accuracy = finiteOr(at.accuracy, 0);
            // A NaN speed or heading is sent as -1, while a real 0 stays 0.
            const double speed = finiteOr(at.speed, -1);
            const double heading = finiteOr(at.heading, -1);
            // Sends one after another from the list taken at the start. An exception skips the
            // remaining deliveries of this cycle.
            for (const Order &order : running) {
                QCoro::Task<boost::json::object> sending =
                    client->sendDriverLocation(order.id, at.latitude, at.longitude, accuracy, speed, heading);
                co_await sending;
                if (!self)
                    co_return;
            }
        }
    } catch (...) {
        // The cycle ends here without a word; the next tick or move tries again.
    }
    // Placed after the try block so that the flag is also released when a send failed; otherwise
    // no later cycle could run.
    if (self)
        m_pushInFlight = false;
}

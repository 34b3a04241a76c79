/*
 * Runs the dispatch map page as a set of coroutines over one shared state: the orders, the drivers
 * and the route lines. The constructor starts a first load, a repeating silent reload and a loop
 * waiting for live events. Each successful reload merges known coordinates, calls rebuild(), then
 * starts road requests and geocoding that finish on their own. rebuild() picks the spinner, the
 * error card or the content from the state, and updateMap() and updatePanel() compare signatures
 * to avoid recreating equal widgets. A coroutine holds a QPointer to the page and tests it after a
 * wait, before touching members again.
 */
#include "delivery/delivery_map_tab.h"

#include <exception>
#include <utility>

#include <QCoroTimer>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/notice.h"
#include "core/readers.h"
#include "core/theme.h"
#include "delivery/delivery_map_panel.h"
#include "delivery/map_provider.h"
#include "engine/signal_wait.h"

namespace {

// The roads of one rebuild, filled as the provider answers; finished once every job has one.
class RouteCollector : public QObject {
    Q_OBJECT
public:
    // Creates one empty slot per job, so answers can be stored by index whatever order they arrive
    // in.
    explicit RouteCollector(qsizetype jobs) : roads(jobs), pending(jobs) {}
    QList<std::optional<QList<P4VGeoPoint>>> roads;
    qsizetype pending;

Q_SIGNALS:
    // Emitted by collectRoad when the last slot is filled; rebuildRoutesAsync waits for it.
    void finished();
};

// Takes the shared pointer and the points by value: the coroutine frame must own them, because the
// caller does not wait for this task and may end first.
QCoro::Task<> collectRoad(std::shared_ptr<RouteCollector> collector, qsizetype index, QList<P4VGeoPoint> points)
{
    std::optional<QList<P4VGeoPoint>> road = co_await p4v::map::drivingRoute(std::move(points));
    collector->roads[index] = std::move(road);
    // An answer without a road counts down too. Otherwise one missing road would keep the whole
    // rebuild waiting. With 3 jobs, pending goes 3, 2, 1, 0 and the signal fires once.
    if (--collector->pending == 0)
        Q_EMIT collector->finished();
}

QString markerKey(const P4VGeoPoint &point)
{
    // Twelve significant digits, so 48.8566123456789 becomes 48.8566123457. A move too small to
    // change this text does not cause the markers to be made again.
    return QString::number(point.latitude, 'g', 12) + QLatin1Char(',') + QString::number(point.longitude, 'g', 12);
}

} // namespace

DeliveryMapTab::DeliveryMapTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent, DeliveryMapLimits limits)
    : QWidget(parent), m_client(std::move(client)), m_limits(limits)
{
    setObjectName(QStringLiteral("delivery-map"));
    // The stack must exist before the first rebuild(), which casts layout() to QStackedLayout and
    // adds its widgets there.
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    rebuild();

    // Runs up to its first wait inside this call, then hands control back to the constructor; the
    // reply is handled later from the event loop.
    refresh(false);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(m_limits.refreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refresh(true); });
    m_refreshTimer->start();
    // Set before the loop starts, since eventsLoop() tests the flag as soon as it is called and
    // would end at once.
    m_liveLoopActive = true;
    eventsLoop();
    // Route colours follow the theme.
    rebuildRoutesAsync();
    p4vOnThemeChanged(this, [this] { themeChanged(); });
}

DeliveryMapTab::~DeliveryMapTab()
{
    m_liveLoopActive = false;
}

P4VAddressCoords &DeliveryMapTab::addressCoordsCache()
{
    // Built on first use and handed out as a plain reference without a lock, so callers have to
    // stay on one thread.
    static P4VAddressCoords cache;
    return cache;
}

P4VTileMapView *DeliveryMapTab::mapView() const
{
    return m_map;
}

// ---- Loads ----------------------------------------------------------------------------------

QCoro::Task<> DeliveryMapTab::refresh(bool silent)
{
    QPointer<DeliveryMapTab> self(this);
    // The local copy keeps the client alive for the length of the request, even if the page and
    // its own pointer are destroyed meanwhile.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    if (!silent) {
        m_error.clear();
        // An empty signature makes the next fit run even when the reloaded points equal the
        // previous ones.
        m_lastFitSignature.clear();
        rebuild();
    }
    std::exception_ptr failure;
    try {
        P4VDeliveryMapResult result = co_await client->fetchDeliveryMapLive();
        // The page may have been deleted during the request; from here on members may be read only
        // when self still points to it.
        if (!self)
            co_return;
        // The merge reads the current m_orders together with the reply, so points already found
        // are available to it before the list is replaced.
        m_orders = mergeOrderCoordinates(result.orders);
        m_liveDrivers = std::move(result.drivers);
        m_driversPool = std::move(result.driversPool);
        m_loading = false;
        m_error.clear();
        rebuild();
        // A silent reload asks for a fit only while none has succeeded yet; afterwards the user's
        // camera position is left alone.
        if (!silent || m_lastFitSignature.isEmpty())
            scheduleMapFit(false);
        // Neither this nor the geocoding is awaited: the reload counts as finished while the roads
        // and points are still coming in.
        rebuildRoutesAsync();
        resolveMissingOrderCoordinates(!silent);
    } catch (...) {
        failure = std::current_exception();
    }
    // A silent failure leaves the state as it was, so the last good data stays on screen and the
    // next timer tick tries again.
    if (!failure || !self || silent)
        co_return;
    m_loading = false;
    m_error = p4vFailureText(failure, QStringLiteral("Chargement carte livraison impossible."));
    p4vShowNotice(this, m_error);
    // Shows the error card only when there are no orders; with orders loaded, the content stays
    // and the notice alone tells of the failure.
    rebuild();
}

QList<P4VDeliveryMapOrder> DeliveryMapTab::mergeOrderCoordinates(const QList<P4VDeliveryMapOrder> &incoming) const
{
    return p4v::dispatch::mergeOrderCoordinates(m_orders, incoming, addressCoordsCache());
}

QCoro::Task<> DeliveryMapTab::eventsLoop()
{
    QPointer<DeliveryMapTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    const DeliveryMapLimits limits = m_limits;
    // The order of the test matters: the flag is a member and may be read only once self is known
    // to be alive.
    while (self && m_liveLoopActive) {
        bool failed = false;
        try {
            const QString cursor = m_eventsCursor;
            const P4VRealtimeEvent event = co_await client->waitForOrdersEvent(cursor, limits.eventWaitSeconds);
            if (!self || !m_liveLoopActive)
                co_return;
            // A reply without a cursor keeps the old one, so the next wait continues from the last
            // known position instead of from the start.
            const QString next = p4vTrim(p4vString(p4vMember(event.payload, "cursor")));
            if (!next.isEmpty())
                m_eventsCursor = next;
            // Awaited, so that the next wait for events begins only after this reload has ended.
            if (p4v::dispatch::eventTriggersRefresh(event.name))
                co_await refresh(true);
        } catch (...) {
            // Authorisation failures too: the loop lasts as long as the page.
            failed = true;
        }
        if (!self || !m_liveLoopActive)
            co_return;
        // Keeps a failing server from being asked in a tight loop. The pause stands outside the
        // handler because C++ does not allow co_await inside a catch block.
        if (failed)
            co_await QCoro::sleepFor(limits.failurePause);
    }
}

QCoro::Task<> DeliveryMapTab::resolveMissingOrderCoordinates(bool refitWhenFound)
{
    QPointer<DeliveryMapTab> self(this);
    // A copy of the orders, which stays valid over the waits below while a reload may replace
    // m_orders.
    const QList<P4VDeliveryMapOrder> candidates = p4v::dispatch::geocodingCandidates(m_orders);
    if (candidates.isEmpty())
        co_return;
    // Found points go to the list current when the pass ends, so that a reload or an assignment
    // made meanwhile is kept.
    QList<std::pair<std::int64_t, P4VGeoPoint>> found;
    // One address at a time, so that a later order with the same address finds the point in the
    // cache: for orders 7 and 9 at one address, a successful lookup for 7 spares the one for 9.
    for (const P4VDeliveryMapOrder &candidate : candidates) {
        const QString address = p4vTrim(candidate.address);
        // An address of "0" is treated like an empty one and is not sent to the geocoder.
        if (address.isEmpty() || address == QLatin1String("0"))
            continue;
        std::optional<P4VGeoPoint> point;
        P4VAddressCoords &cache = addressCoordsCache();
        // The iterator is used up before the next co_await; it must not be kept over a wait, as
        // another pass may insert into the shared cache.
        if (const auto hit = cache.constFind(address); hit != cache.constEnd()) {
            point = *hit;
        } else {
            // Runs on after the page went away: the cache still learns the point.
            point = co_await p4v::map::geocodeAddress(address);
            if (point)
                addressCoordsCache().insert(address, *point);
        }
        if (point)
            found.append({candidate.id, *point});
    }
    if (!self || found.isEmpty())
        co_return;
    QList<P4VDeliveryMapOrder> next = m_orders;
    bool changed = false;
    // The call stands before the "||" on purpose. With the operands swapped, the first change
    // would short-circuit the rest and later points would not be applied.
    for (const auto &[orderId, point] : std::as_const(found))
        changed = p4v::dispatch::applyFoundPoint(next, orderId, point) || changed;
    // Without a change there is nothing new to draw, and the screen, the camera and the roads are
    // left alone.
    if (!changed)
        co_return;
    m_orders = std::move(next);
    rebuild();
    if (refitWhenFound)
        scheduleMapFit(true);
    rebuildRoutesAsync();
}

QCoro::Task<std::optional<P4VGeoPoint>> DeliveryMapTab::geocodeAddressViaMapbox(QString address)
{
    co_return co_await p4v::map::geocodeAddress(std::move(address));
}

QList<P4VRouteJob> DeliveryMapTab::buildRouteJobs() const
{
    return p4v::dispatch::buildRouteJobs(m_orders, m_liveDrivers);
}

QCoro::Task<> DeliveryMapTab::rebuildRoutesAsync()
{
    QPointer<DeliveryMapTab> self(this);
    const QList<P4VRouteJob> jobs = buildRouteJobs();
    // Raised before the check for empty jobs, so that clearing the lines also outdates a run still
    // waiting. If run 4 waits while run 5 starts, run 4 wakes, sees 5 and drops its result.
    const int generation = ++m_routeGeneration;
    if (jobs.isEmpty()) {
        m_routeLines.clear();
        updateMap();
        co_return;
    }
    const QColor color = p4vDispatchRouteColor();
    auto collector = std::make_shared<RouteCollector>(jobs.size());
    // Starts the requests side by side without awaiting them; the collector gathers the answers.
    for (qsizetype i = 0; i < jobs.size(); ++i)
        collectRoad(collector, i, jobs.at(i).points);
    // If the requests all ended without suspending, the signal has already been emitted and
    // waiting for it would not return. The count tells the two cases apart.
    if (collector->pending > 0)
        co_await p4v::engine::waitForSignal(collector.get(), &RouteCollector::finished);
    // Covers both a deleted page and a newer rebuild; self is tested first because the generation
    // is a member.
    if (!self || m_routeGeneration != generation)
        co_return;
    QList<P4VMapPolyline> lines;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const std::optional<QList<P4VGeoPoint>> &road = collector->roads.at(i);
        P4VMapPolyline line;
        // A road needs at least two points to draw a line. With fewer, or with no answer, the line
        // joins the job's own points directly.
        line.points = road && road->size() > 1 ? *road : jobs.at(i).points;
        line.width = 4;
        line.color = color;
        lines.append(std::move(line));
    }
    // Installed in one step, so the old lines stay visible until the whole new set is ready.
    m_routeLines = std::move(lines);
    updateMap();
}

QCoro::Task<std::optional<QList<P4VGeoPoint>>> DeliveryMapTab::fetchOptimizedTripPoints(QList<P4VGeoPoint> points)
{
    co_return co_await p4v::map::drivingRoute(std::move(points));
}

// ---- Assignment and order -------------------------------------------------------------------

QList<P4VDeliveryMapOrder> DeliveryMapTab::ordersForDriver(std::int64_t driverUserId) const
{
    return p4v::dispatch::ordersForDriver(m_orders, driverUserId);
}

QList<P4VDeliveryMapOrder> DeliveryMapTab::unassignedOrders() const
{
    return p4v::dispatch::unassignedOrders(m_orders);
}

QList<P4VDeliveryMapLiveDriver> DeliveryMapTab::uniqueLiveDrivers() const
{
    return p4v::dispatch::uniqueLiveDrivers(m_liveDrivers);
}

std::optional<P4VDeliveryMapLiveDriver> DeliveryMapTab::latestDriverForOrderId(std::int64_t orderId) const
{
    return p4v::dispatch::latestDriverForOrderId(m_liveDrivers, orderId);
}

QList<std::int64_t> DeliveryMapTab::guessFastestOrderIdsFallback(std::int64_t driverUserId) const
{
    return p4v::dispatch::guessFastestOrderIds(m_orders, m_liveDrivers, driverUserId);
}

QCoro::Task<> DeliveryMapTab::persistDriverOrder(std::int64_t driverUserId, QList<std::int64_t> orderIds)
{
    // Id 0 stands for "unassigned" in this page and has no order of stops to save.
    if (driverUserId <= 0)
        co_return;
    QList<std::int64_t> kept;
    // Drops ids below 1 and keeps the sequence of the rest: 12, 0, 7 becomes 12, 7. A failure of
    // the request is passed on to the caller, which shows it.
    for (const std::int64_t id : std::as_const(orderIds)) {
        if (id > 0)
            kept.append(id);
    }
    if (kept.isEmpty())
        co_return;
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    co_await client->reorderDeliveryDriverOrders(driverUserId, kept);
}

QCoro::Task<bool> DeliveryMapTab::assignOrderToDriver(std::int64_t orderId, std::int64_t driverUserId)
{
    // The set acts as a lock per order: while a request for an order is running, a second one is
    // refused without a call to the server.
    if (orderId < 1 || m_assigningOrderIds.contains(orderId))
        co_return false;
    QPointer<DeliveryMapTab> self(this);
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    // Marked before the first wait, so acceptsDrop() refuses further drops of this order from this
    // moment.
    m_assigningOrderIds.insert(orderId);
    rebuild();
    bool assigned = false;
    std::exception_ptr failure;
    try {
        co_await client->assignDeliveryOrderDriver(orderId, driverUserId);
        assigned = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller still learns what the server answered, though there is no page left to update.
    if (!self)
        co_return assigned;
    if (assigned) {
        // Puts the accepted change into the local list at once, so the screen need not wait for
        // the next reload. The list is searched afresh because a reload may have replaced it
        // during the request.
        for (P4VDeliveryMapOrder &order : m_orders) {
            if (order.id == orderId)
                order = p4v::dispatch::assignedCopy(order, driverUserId, m_driversPool);
        }
        rebuild();
        rebuildRoutesAsync();
    } else {
        p4vShowNotice(this, p4vFailureText(failure, QStringLiteral("Assignation impossible.")));
    }
    // Reached after success and failure alike; a mark left behind would block this order for the
    // life of the page.
    m_assigningOrderIds.remove(orderId);
    rebuild();
    co_return assigned;
}

QCoro::Task<> DeliveryMapTab::moveOrderToDriverAtIndex(std::int64_t orderId, std::int64_t driverUserId,
                                                       qsizetype insertIndex)
{
    if (orderId < 1)
        co_return;
    // Points into m_orders and is valid only up to the first co_await, after which a reload may
    // replace the list. It is last read in the driver comparison below.
    const P4VDeliveryMapOrder *order = nullptr;
    for (const P4VDeliveryMapOrder &candidate : std::as_const(m_orders)) {
        if (candidate.id == orderId) {
            order = &candidate;
            break;
        }
    }
    if (!order)
        co_return;
    QPointer<DeliveryMapTab> self(this);
    // Negative driver ids are folded into 0, so that they compare equal to an order without a
    // driver.
    const std::int64_t target = driverUserId > 0 ? driverUserId : 0;
    // Worked out before the assignment, because that changes m_orders and the insert index refers
    // to the list as it was at the drop.
    const QList<std::int64_t> sequence = p4v::dispatch::moveTargetSequence(m_orders, orderId, target, insertIndex);
    // A move within the same driver's list skips the assignment and only saves the new sequence.
    if (order->assignedDriverUserId != target) {
        const bool assigned = co_await assignOrderToDriver(orderId, target);
        // A refusal was already shown, once, by the assignment.
        if (!assigned || !self)
            co_return;
    }
    std::exception_ptr failure;
    try {
        if (driverUserId > 0 && !sequence.isEmpty()) {
            co_await persistDriverOrder(target, sequence);
            if (!self)
                co_return;
        }
        // Loads the sequence back from the server, so that the panel shows what was stored there.
        // This also runs when an order was moved to "unassigned" and no sequence was saved.
        co_await refresh(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        p4vShowNotice(this, p4vFailureText(failure, QStringLiteral("Réorganisation impossible.")));
}

QCoro::Task<> DeliveryMapTab::resetFastestRouteForDriver(std::int64_t driverUserId)
{
    // A second request for a driver whose route is still being worked out is dropped.
    if (driverUserId <= 0 || m_reorderingDriverIds.contains(driverUserId))
        co_return;
    QPointer<DeliveryMapTab> self(this);
    // Shown through rebuild(): updatePanel() puts "busy" into the driver's signature, which makes
    // the sections be created again.
    m_reorderingDriverIds.insert(driverUserId);
    rebuild();
    std::exception_ptr failure;
    try {
        // The steps depend on each other: fresh orders first, then their missing points, then the
        // guess from both, then the save and a reload that reads the saved sequence back.
        co_await refresh(true);
        if (!self)
            co_return;
        // Orders geocoded just now take part in the guess.
        co_await resolveMissingOrderCoordinates(false);
        if (!self)
            co_return;
        const QList<std::int64_t> guess = guessFastestOrderIdsFallback(driverUserId);
        // With no guess, nothing is sent and the stored sequence remains.
        if (!guess.isEmpty()) {
            co_await persistDriverOrder(driverUserId, guess);
            if (!self)
                co_return;
            co_await refresh(true);
            if (!self)
                co_return;
            // Awaited here, unlike elsewhere, so the busy mark stays until this run has its roads
            // or has been overtaken by a newer one.
            co_await rebuildRoutesAsync();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        p4vShowNotice(this, p4vFailureText(failure, QStringLiteral("Réorganisation impossible.")));
    // Cleared after a failure too, or the driver could not be reordered again.
    m_reorderingDriverIds.remove(driverUserId);
    rebuild();
}

// ---- View -----------------------------------------------------------------------------------

QList<P4VGeoPoint> DeliveryMapTab::visibleMapPoints() const
{
    return p4v::dispatch::visibleMapPoints(m_orders, m_liveDrivers);
}

QMarginsF DeliveryMapTab::mapFitPadding() const
{
    return p4v::dispatch::mapFitPadding(m_panelCollapsed, p4vIsPhone(this), p4vScreenMetrics(this).size.width());
}

void DeliveryMapTab::scheduleMapFit(bool force)
{
    // A request made before the map is ready may be dropped, since onMapReady() asks for a forced
    // fit itself.
    if (!m_mapReady)
        return;
    // Requests made before the timer fires share one fit, and a forced one wins: false followed by
    // true gives a single forced fit.
    m_fitForced = m_fitForced || force;
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    // After the next frame: the panel's new place is laid out by then.
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        // Read and reset together, so that the force does not leak into the next, unrelated
        // request.
        const bool forced = std::exchange(m_fitForced, false);
        if (!m_mapReady || !m_map)
            return;
        const QList<P4VGeoPoint> points = visibleMapPoints();
        if (points.isEmpty())
            return;
        const QString signature = p4v::dispatch::fitSignature(points);
        // Unforced fits are skipped while the points are the same, which leaves the camera where
        // the user put it.
        if (!forced && signature == m_lastFitSignature)
            return;
        // A fit without room fails and keeps the old signature.
        if (m_map->fitPoints(points, mapFitPadding(), p4v::dispatch::kMaxFitZoom))
            m_lastFitSignature = signature;
    });
}

void DeliveryMapTab::setPanelCollapsed(bool collapsed)
{
    m_panelCollapsed = collapsed;
    rebuild();
    // The free part of the map changed.
    scheduleMapFit(true);
}

bool DeliveryMapTab::acceptsDrop(std::int64_t orderId) const
{
    return orderId >= 1 && !m_assigningOrderIds.contains(orderId);
}

void DeliveryMapTab::dropOrder(std::int64_t orderId, std::int64_t driverUserId, qsizetype insertIndex)
{
    // Checked again at the drop itself, as an assignment may have begun since the drag entered the
    // section.
    if (!acceptsDrop(orderId))
        return;
    moveOrderToDriverAtIndex(orderId, driverUserId, insertIndex);
}

void DeliveryMapTab::startChipDrag(DeliveryOrderChip *chip)
{
    if (!chip || m_dragging)
        return;
    // The drag below runs its own event loop, in which the page or the chip can be destroyed; both
    // are therefore watched from here.
    QPointer<DeliveryMapTab> self(this);
    QPointer<DeliveryOrderChip> source(chip);
    auto *mime = new QMimeData();
    // The id travels as decimal text, so order 42 is carried as the bytes "42".
    mime->setData(QString::fromLatin1(kP4VDeliveryOrderMime), QByteArray::number(qlonglong(chip->orderId())));
    auto *drag = new QDrag(chip);
    drag->setMimeData(mime);
    const QPixmap picture = chip->dragPicture();
    drag->setPixmap(picture);
    // The pixmap's width is in device pixels and the hot spot in logical ones, hence the division
    // by the ratio: 240 pixels at ratio 2 are 120 wide, and the middle is 60.
    drag->setHotSpot(QPoint(int(picture.width() / picture.devicePixelRatio() / 2), p4vScaledPx(12)));
    // The panel is not rebuilt under the drag: the chip must outlive it.
    m_dragging = true;
    chip->setDragSource(true);
    if (dragRunner)
        dragRunner(drag);
    else
        drag->exec(Qt::MoveAction);
    if (!self)
        return;
    // Must be cleared before the rebuild() below, since updatePanel() returns early while it is
    // set. That rebuild then shows whatever changed during the drag.
    m_dragging = false;
    if (source)
        source->setDragSource(false);
    rebuild();
}

void DeliveryMapTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void DeliveryMapTab::onMapReady()
{
    // Set before asking for the fit, which would otherwise be refused.
    m_mapReady = true;
    scheduleMapFit(true);
}

void DeliveryMapTab::themeChanged()
{
    if (m_panel)
        m_panel->restyle();
    // The theme name is part of both signatures, so markers and sections are made anew in the new
    // colours. The route lines carry a stored colour and need a run of their own.
    rebuild();
    rebuildRoutesAsync();
}

void DeliveryMapTab::rebuild()
{
    auto *stack = static_cast<QStackedLayout *>(layout());
    QString mode;
    // Spinner and error card appear only without orders; once some are loaded, they stay visible
    // through later loads and failures.
    if (m_loading && m_orders.isEmpty())
        mode = QStringLiteral("loading");
    else if (!m_error.isEmpty() && m_orders.isEmpty())
        mode = QStringLiteral("error:") + m_error;
    else
        mode = QStringLiteral("content");
    // Widgets are swapped only on a change of mode. The error text is part of the mode, so a
    // different message gives a new card.
    if (mode != m_mode) {
        m_mode = mode;
        if (m_modeWidget) {
            m_modeWidget->hide();
            // Deleted later, not at once: a tap on the retry button leads through refresh() to
            // this point while that button, a child of this widget, is still handling the tap.
            m_modeWidget->deleteLater();
        }
        if (mode == QLatin1String("loading")) {
            m_modeWidget = new DeliveryMapSpinner(this);
            stack->addWidget(m_modeWidget);
            stack->setCurrentWidget(m_modeWidget);
        } else if (mode.startsWith(QLatin1String("error:"))) {
            auto *box = new QWidget(this);
            auto *outer = new QVBoxLayout(box);
            outer->setContentsMargins(p4vScaledMargins(16));
            auto *card = new P4VCard();
            auto *inner = new QWidget();
            auto *innerLayout = new QVBoxLayout(inner);
            innerLayout->setContentsMargins(p4vScaledMargins(24));
            innerLayout->setSpacing(p4vScaledPx(16));
            auto *message = new QLabel(m_error, inner);
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            message->setAlignment(Qt::AlignCenter);
            message->setFont(p4vFont(15, 400, this));
            innerLayout->addWidget(message);
            QPointer<DeliveryMapTab> self(this);
            SolidSiteBtn::Options retry;
            retry.label = QStringLiteral("Réessayer");
            retry.onTap = [self] {
                if (self)
                    self->refresh(false);
            };
            innerLayout->addWidget(new SolidSiteBtn(retry, inner), 0, Qt::AlignHCenter);
            card->setChild(inner);
            outer->addStretch();
            outer->addWidget(card, 0, Qt::AlignHCenter);
            outer->addStretch();
            m_modeWidget = box;
            stack->addWidget(box);
            stack->setCurrentWidget(box);
        } else {
            showContentMode();
        }
    }
    // Runs on an unchanged mode as well, because the orders, the drivers or the theme may have
    // changed beneath it.
    if (m_mode == QLatin1String("content")) {
        updateMap();
        updatePanel();
        layoutContent();
    }
}

void DeliveryMapTab::showContentMode()
{
    auto *stack = static_cast<QStackedLayout *>(layout());
    // The old widget is already due for deletion. The content is not recorded as the mode widget,
    // so a later change of mode does not delete it.
    m_modeWidget = nullptr;
    // Built once and kept, so the map retains its camera and its ready state when the page leaves
    // the content and comes back.
    if (!m_scroll) {
        m_map = new P4VTileMapView();
        m_map->setObjectName(QStringLiteral("delivery-map-view"));
        m_map->setZoomRange(3, 19);
        QList<P4VGeoPoint> markerPoints = visibleMapPoints();
        m_map->setCamera(p4v::dispatch::initialCamera(markerPoints));
        connect(m_map, &P4VTileMapView::ready, this, &DeliveryMapTab::onMapReady);
        m_panel = new DeliveryPanelShell(this);
        m_panel->setObjectName(QStringLiteral("delivery-map-panel"));
        m_body = new DeliveryMapBody(m_map, m_panel);
        auto *card = new P4VCard();
        card->setRadius(12);
        card->setChild(m_body);
        m_card = card;
        auto *page = new QWidget();
        auto *pageLayout = new QVBoxLayout(page);
        // 8 around the card once its shadow room is counted.
        pageLayout->setContentsMargins(p4vScaledMargins(5, 6, 5, 4));
        pageLayout->addWidget(card);
        pageLayout->addStretch();
        m_scroll = p4vTransparentScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("delivery-map-scroll"));
        m_scroll->setWidget(page);
        page->setAutoFillBackground(false);
        stack->addWidget(m_scroll);
    }
    stack->setCurrentWidget(m_scroll);
}

void DeliveryMapTab::layoutContent()
{
    if (!m_scroll || !m_card)
        return;
    const bool phone = p4vIsPhone(this);
    const double available = p4vLogical(width());
    // The card: the page's height less 8 above and below, at least 360 (the page scrolls below
    // that); on a phone it fills the page. Its widget holds the shadow's room too.
    const QMargins margins = m_card->parentWidget()->layout()->contentsMargins();
    const int room = height() - margins.top() - margins.bottom();
    const int least = phone ? 0 : p4vScaledPx(360 + 6);
    // With a height of 300 and 10 of margins in all, room is 290: a phone gets 290, while a larger
    // screen at scale 1 gets 366 and the page scrolls.
    m_card->setFixedHeight(std::max(room, least));
    const double panel = p4v::dispatch::panelWidth(available, phone);
    m_body->setLayoutMode(phone, m_panelCollapsed, panel);
    // Read back once the body has its mode, then used for both the map's corners and the panel, so
    // that the two agree.
    const bool overlaid = m_body->panelOverlaid();
    m_map->setRoundedCorners(12, true, overlaid);
    m_panel->setMode(overlaid, m_panelCollapsed, overlaid && m_panelCollapsed, true);
}

void DeliveryMapTab::updateMap()
{
    if (!m_map)
        return;
    const bool dark = p4vIsDarkTheme();
    // Tiles, veil and lines are set on each call, ahead of the signature test, which guards the
    // markers alone.
    m_map->setTileUrlTemplate(P4VMapProviderSettings::current().tileUrlTemplate(p4v::map::tileStyle(dark)));
    m_map->setVeilColor(p4vWithOpacity(p4vTheme().surface, dark ? 0.12 : 0.08));
    m_map->setPolylines(m_routeLines);

    const QList<P4VDeliveryMapLiveDriver> drivers = uniqueLiveDrivers();
    QStringList parts{dark ? QStringLiteral("dark") : QStringLiteral("light")};
    // Holds a pointer into m_orders, which is sound here because the list does not change before
    // this method ends.
    struct OrderDot {
        const P4VDeliveryMapOrder *order;
        P4VGeoPoint point;
    };
    QList<OrderDot> dots;
    for (const P4VDeliveryMapOrder &order : std::as_const(m_orders)) {
        const std::optional<P4VGeoPoint> point = p4v::dispatch::orderMapPoint(order, m_liveDrivers);
        if (!point)
            continue;
        dots.append(OrderDot{&order, *point});
        parts << QString::number(order.id) + QLatin1Char('@') + markerKey(*point) + QLatin1Char(':')
                     + QString::number(order.assignedDriverUserId) + QLatin1Char(':') + order.assignedDriverColor
                     + QLatin1Char(':') + p4v::dispatch::orderTooltipText(order);
    }
    for (const P4VDeliveryMapLiveDriver &driver : drivers)
        parts << QStringLiteral("d") + QString::number(driver.driverUserId) + QLatin1Char('/') + QString::number(driver.orderId)
                     + QLatin1Char('@') + markerKey(P4VGeoPoint{driver.lat, driver.lng}) + QLatin1Char(':')
                     + driver.driverName + QLatin1Char(':') + driver.driverPhotoUrl + QLatin1Char(':') + driver.driverColor;
    const QString signature = parts.join(QLatin1Char('\n'));
    // A reload with equal data ends here and leaves the existing marker widgets in place.
    if (signature == m_markersSignature)
        return;
    m_markersSignature = signature;
    m_map->clearMarkers();
    const QColor neutral = p4vDispatchNeutralColor();
    for (const OrderDot &dot : std::as_const(dots)) {
        const bool assigned = dot.order->assignedDriverUserId > 0;
        const QColor fill = assigned ? p4vDispatchDriverColor(dot.order->assignedDriverColor) : neutral;
        m_map->addMarker(new DeliveryOrderMarker(dot.order->id, fill, assigned, p4v::dispatch::orderTooltipText(*dot.order),
                                                 int(m_limits.markerTooltip.count())),
                         dot.point);
    }
    // Drivers lie over the orders.
    for (const P4VDeliveryMapLiveDriver &driver : drivers)
        m_map->addMarker(new DeliveryDriverMarker(driver), P4VGeoPoint{driver.lat, driver.lng});
}

void DeliveryMapTab::updatePanel()
{
    // Changes that arrive during a drag are not lost: the signature stays old, and the rebuild
    // after the drop picks them up.
    if (!m_panel || m_dragging)
        return;
    const QList<P4VDeliveryMapOrder> unassigned = unassignedOrders();
    const QList<P4VDeliveryMapDriverUser> pool = p4v::dispatch::sortedPool(m_driversPool);
    QStringList parts{p4vIsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light")};
    const auto describe = [&parts](const QList<P4VDeliveryMapOrder> &orders) {
        for (const P4VDeliveryMapOrder &order : orders)
            parts << QString::number(order.id) + QLatin1Char('|') + p4v::dispatch::orderChipLines(order).join(QLatin1Char('|'));
    };
    parts << QStringLiteral("unassigned");
    describe(unassigned);
    // Runs parallel to pool, index by index; the loop that creates the sections relies on this.
    QList<QList<P4VDeliveryMapOrder>> sections;
    for (const P4VDeliveryMapDriverUser &driver : pool) {
        sections.append(ordersForDriver(driver.driverUserId));
        parts << QStringLiteral("driver:") + QString::number(driver.driverUserId) + QLatin1Char('|') + driver.driverName
                     + QLatin1Char('|') + driver.driverColor + QLatin1Char('|') + driver.driverPhotoUrl + QLatin1Char('|')
                     + (m_reorderingDriverIds.contains(driver.driverUserId) ? QStringLiteral("busy") : QString());
        describe(sections.last());
    }
    const QString signature = parts.join(QLatin1Char('\n'));
    // The second test makes the sections be built when the panel holds none, whatever the
    // signature says.
    if (signature == m_panelSignature && m_panel->sections())
        return;
    m_panelSignature = signature;
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("delivery-map-sections"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(p4vScaledMargins(10, 2, 10, 12));
    layout->setSpacing(p4vScaledPx(10));
    // The section for orders without a driver comes first and carries driver id 0, the same value
    // moveOrderToDriverAtIndex() takes as "unassigned".
    layout->addWidget(new DeliveryDriverSection(this, QString(), 0, unassigned, QString(), QStringLiteral("Non assignées"),
                                                false, content));
    for (qsizetype i = 0; i < pool.size(); ++i) {
        const P4VDeliveryMapDriverUser &driver = pool.at(i);
        layout->addWidget(new DeliveryDriverSection(this, driver.driverColor, driver.driverUserId, sections.at(i),
                                                    driver.driverPhotoUrl, p4v::dispatch::driverTitle(driver), true, content));
    }
    layout->addStretch();
    m_panel->setSections(content);
}

#include "delivery_map_tab.moc"

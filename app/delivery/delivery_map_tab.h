#pragma once
// DeliveryMapTab: the dispatch map page (shell page 23). It owns what the page knows — the last
// reply of the server with coordinates merged in, the route lines, the busy marks and the map
// camera — and keeps it fresh: a first load, a silent reload every 3 s and a reload on every
// order event of the live event channel. Orders without coordinates are geocoded, drivers' roads
// are asked of the map provider, and orders are assigned and ordered by drag and drop in the
// panel "Affectation des commandes".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "api/delivery_records.h"
#include "delivery/dispatch_map_rules.h"
#include "delivery/tile_map/tile_map_view.h"

class P4VMobileApiClient;
class QDrag;
class QScrollArea;
class QTimer;
class DeliveryMapBody;
class DeliveryPanelShell;
class DeliveryOrderChip;

// Time limits of the page; members so tests shorten them.
struct DeliveryMapLimits {
    std::chrono::milliseconds refreshInterval{3000};
    int eventWaitSeconds = 8;
    std::chrono::milliseconds failurePause{1000};
    std::chrono::milliseconds longPress{500};
    std::chrono::milliseconds markerTooltip{4000};
};

class DeliveryMapTab : public QWidget {
    Q_OBJECT
    // Read-only, for observers that only see the widget tree.
    Q_PROPERTY(int orderCount READ orderCount)
    Q_PROPERTY(int driverCount READ driverCount)
    Q_PROPERTY(int routeLineCount READ routeLineCount)
    Q_PROPERTY(bool loading READ loading)
public:
    explicit DeliveryMapTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent = nullptr,
                            DeliveryMapLimits limits = {});
    ~DeliveryMapTab() override;

    // The addresses found for the life of the process, shared by every dispatch map.
    static P4VAddressCoords &addressCoordsCache();

    // ---- State
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    bool panelCollapsed() const { return m_panelCollapsed; }
    bool mapReady() const { return m_mapReady; }
    const QString &lastFitSignature() const { return m_lastFitSignature; }
    const QList<P4VDeliveryMapOrder> &orders() const { return m_orders; }
    const QList<P4VDeliveryMapLiveDriver> &liveDrivers() const { return m_liveDrivers; }
    const QList<P4VDeliveryMapDriverUser> &driversPool() const { return m_driversPool; }
    const QList<P4VMapPolyline> &routeLines() const { return m_routeLines; }
    int routeGeneration() const { return m_routeGeneration; }
    const QSet<std::int64_t> &assigningOrderIds() const { return m_assigningOrderIds; }
    const QSet<std::int64_t> &reorderingDriverIds() const { return m_reorderingDriverIds; }
    bool liveLoopActive() const { return m_liveLoopActive; }
    const QString &eventsCursor() const { return m_eventsCursor; }
    int orderCount() const { return int(m_orders.size()); }
    int driverCount() const { return int(m_driversPool.size()); }
    int routeLineCount() const { return int(m_routeLines.size()); }
    // The map, once the page shows its content (null before).
    P4VTileMapView *mapView() const;

    // ---- Loads
    // Reloads the page data; a silent reload shows no failure and keeps the camera once fitted.
    QCoro::Task<> refresh(bool silent);
    QList<P4VDeliveryMapOrder> mergeOrderCoordinates(const QList<P4VDeliveryMapOrder> &incoming) const;
    // Geocodes the orders without coordinates one after the other; refits the map when asked
    // and something was found. Never fails.
    QCoro::Task<> resolveMissingOrderCoordinates(bool refitWhenFound);
    QCoro::Task<std::optional<P4VGeoPoint>> geocodeAddressViaMapbox(QString address);
    QList<P4VRouteJob> buildRouteJobs() const;
    // Asks the provider for every driver's road at once; only the latest rebuild installs.
    QCoro::Task<> rebuildRoutesAsync();
    QCoro::Task<std::optional<QList<P4VGeoPoint>>> fetchOptimizedTripPoints(QList<P4VGeoPoint> points);

    // ---- Assignment and order
    QList<P4VDeliveryMapOrder> ordersForDriver(std::int64_t driverUserId) const;
    QList<P4VDeliveryMapOrder> unassignedOrders() const;
    QList<P4VDeliveryMapLiveDriver> uniqueLiveDrivers() const;
    std::optional<P4VDeliveryMapLiveDriver> latestDriverForOrderId(std::int64_t orderId) const;
    QList<std::int64_t> guessFastestOrderIdsFallback(std::int64_t driverUserId) const;
    QCoro::Task<> persistDriverOrder(std::int64_t driverUserId, QList<std::int64_t> orderIds);
    // True when the server took the assignment; a failure is shown here, once.
    QCoro::Task<bool> assignOrderToDriver(std::int64_t orderId, std::int64_t driverUserId);
    QCoro::Task<> moveOrderToDriverAtIndex(std::int64_t orderId, std::int64_t driverUserId, qsizetype insertIndex);
    QCoro::Task<> resetFastestRouteForDriver(std::int64_t driverUserId);

    // ---- View
    // Asks for a camera fit after the next frame (forced: even when the points did not change).
    void scheduleMapFit(bool force = false);
    QList<P4VGeoPoint> visibleMapPoints() const;
    QMarginsF mapFitPadding() const;
    void setPanelCollapsed(bool collapsed);
    // Whether a drop of the order is taken (an id of 1 or more not being assigned).
    bool acceptsDrop(std::int64_t orderId) const;
    // A drop on a section (index: the section's order count) or on one of its entries.
    void dropOrder(std::int64_t orderId, std::int64_t driverUserId, qsizetype insertIndex);
    // Starts dragging the chip's order (after its long press).
    void startChipDrag(DeliveryOrderChip *chip);
    const DeliveryMapLimits &limits() const { return m_limits; }
    // How a chip's drag runs until its drop (tests replace it); empty: QDrag::exec.
    std::function<void(QDrag *drag)> dragRunner;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> eventsLoop();
    // Brings the screen in line with the state (what a rebuild of the page does).
    void rebuild();
    void showContentMode();
    void updateMap();
    void updatePanel();
    void layoutContent();
    void onMapReady();
    void themeChanged();
    void showFailure(const std::exception_ptr &failure, const QString &fallback);

    std::shared_ptr<P4VMobileApiClient> m_client;
    DeliveryMapLimits m_limits;

    // The state of the page.
    bool m_mapReady = false;
    QString m_lastFitSignature;
    bool m_loading = true;
    QString m_error;
    bool m_panelCollapsed = false;
    QList<P4VDeliveryMapOrder> m_orders;
    QList<P4VDeliveryMapLiveDriver> m_liveDrivers;
    QList<P4VDeliveryMapDriverUser> m_driversPool;
    QList<P4VMapPolyline> m_routeLines;
    int m_routeGeneration = 0;
    QSet<std::int64_t> m_assigningOrderIds;
    QSet<std::int64_t> m_reorderingDriverIds;
    QTimer *m_refreshTimer = nullptr;
    bool m_liveLoopActive = false;
    QString m_eventsCursor;

    // The screen.
    QString m_mode;
    QPointer<QWidget> m_modeWidget;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    DeliveryMapBody *m_body = nullptr;
    P4VTileMapView *m_map = nullptr;
    DeliveryPanelShell *m_panel = nullptr;
    QString m_markersSignature;
    QString m_panelSignature;
    bool m_fitQueued = false;
    bool m_fitForced = false;
    bool m_dragging = false;
};

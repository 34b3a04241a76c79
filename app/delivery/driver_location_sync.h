#pragma once
// DriverLocationSync: while deliveries by the restaurant are on their way, reports this
// computer's position for each of them — now, every 20 s and on every move of 8 m — and stops as
// soon as none is left, the shell locks or the application closes. One per shell (an attachment
// made at its start); the shell says when to re-evaluate. Positions go to the server only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include "api/order.h"
#include "engine/plugins.h"

class HomeShell;
class P4VMobileApiClient;
class QTimer;
class QWidget;

// What the sync reads of its shell.
struct DriverLocationHost {
    std::function<QList<Order>()> deliveryOrders;
    std::function<bool()> locked;
    std::shared_ptr<P4VMobileApiClient> client;
    p4v::engine::GeolocationPlugin *geolocation = nullptr; // none: the service counts as off
    QPointer<QWidget> noticeContext;
};

struct DriverLocationLimits {
    std::chrono::milliseconds pushInterval{20000};
    double distanceFilterMetres = 8;
};

class DriverLocationSync : public QObject {
    Q_OBJECT
public:
    static QString serviceOffText() { return QStringLiteral("Activez la localisation pour le suivi livreur."); }
    static QString deniedText() { return QStringLiteral("Autorisez la localisation pour suivre le livreur."); }

    // The shell's attachment.
    explicit DriverLocationSync(HomeShell &shell);
    DriverLocationSync(DriverLocationHost host, DriverLocationLimits limits);
    // Cancels the timer and the subscription.
    ~DriverLocationSync() override;

    // The deliveries of the shell's list whose position is reported, in list order.
    QList<Order> runningDeliveryOrdersForLocation() const;
    // Starts (or keeps) the sync when the shell is unlocked with a delivery on its way, with a
    // push now; stops it otherwise. Never waits.
    void updateDriverLocationSyncState();
    // Cancels and forgets the timer and the subscription.
    void stopDriverLocationSync();
    // One push cycle: each tracked delivery gets the position (the one given, else the current
    // one). Single-flight: a cycle that finds another running does nothing. Never throws.
    QCoro::Task<> pushDriverLocation(std::optional<p4v::engine::GeoPosition> position);
    // True when positions may be read; tells once per shell that the service is off or refused.
    QCoro::Task<bool> ensureDriverLocationPermission();
    QCoro::Task<> startDriverLocationStream();

    void setLimits(const DriverLocationLimits &limits);
    const DriverLocationLimits &limits() const { return m_limits; }

    // ---- State read by tests
    bool timerActive() const;
    bool subscribed() const { return m_subscription.has_value(); }
    bool pushInFlight() const { return m_pushInFlight; }
    bool deniedNoticeShown() const { return m_deniedNoticeShown; }
    bool serviceNoticeShown() const { return m_serviceNoticeShown; }

private:
    bool locked() const;
    void notice(const QString &text);

    DriverLocationHost m_host;
    DriverLocationLimits m_limits;
    QTimer *m_timer = nullptr;
    std::optional<int> m_subscription;
    bool m_pushInFlight = false;
    bool m_deniedNoticeShown = false;
    bool m_serviceNoticeShown = false;
};

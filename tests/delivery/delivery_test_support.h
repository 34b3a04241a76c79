#pragma once
// Shared by the delivery tests: records built from short descriptions, the map provider pointed
// at a local server, a signed-in client of the fake server whose event channel is held open until
// a test answers it, and a short wait for answers that should not come.

#include <chrono>
#include <memory>
#include <ostream>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>

#include "api/delivery_records.h"
#include "api/mobile_api_client.h"
#include "api/order.h"
#include "core/notice.h"
#include "core/theme.h"
#include "delivery/delivery_map_panel.h"
#include "delivery/delivery_map_tab.h"
#include "delivery/map_provider.h"
#include "support/coro.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace p4v::test {

// Lets the event loop run for a while: answers that should not come get their chance.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A delivery order of the shell's list: the restaurant's own ("del") and prepared by default.
inline Order delivery(std::int64_t id, std::int64_t status, const QString &mode = QStringLiteral("del"),
                      std::int64_t kitchen = 2)
{
    Order order;
    order.id = id;
    order.mode = mode;
    order.statusCode = status;
    order.statusPreparation = kitchen;
    return order;
}

inline P4VDeliveryMapOrder mapOrder(std::int64_t id, const QString &reference, double lat = 0, double lng = 0,
                                    std::int64_t driver = 0, std::int64_t sortIndex = 0, const QString &address = {})
{
    P4VDeliveryMapOrder order;
    order.id = id;
    order.reference = reference;
    order.deliveryLat = lat;
    order.deliveryLng = lng;
    order.assignedDriverUserId = driver;
    order.assignedSortIndex = sortIndex;
    order.address = address;
    return order;
}

inline P4VDeliveryMapLiveDriver livePosition(std::int64_t driver, std::int64_t order, double lat, double lng, std::int64_t age)
{
    P4VDeliveryMapLiveDriver position;
    position.driverUserId = driver;
    position.orderId = order;
    position.lat = lat;
    position.lng = lng;
    position.ageSeconds = age;
    return position;
}

inline QList<std::int64_t> idsOf(const QList<P4VDeliveryMapOrder> &orders)
{
    QList<std::int64_t> ids;
    for (const P4VDeliveryMapOrder &order : orders)
        ids.append(order.id);
    return ids;
}

// The map provider's settings for the run of a test: address and token as preferences.
inline void useMapProvider(const QString &baseUrl, const QString &token)
{
    QSettings settings;
    settings.setValue(QStringLiteral("p4v_map_base_url"), baseUrl);
    settings.setValue(QStringLiteral("p4v_map_token"), token);
}

inline void forgetMapProvider()
{
    QSettings settings;
    settings.remove(QStringLiteral("p4v_map_base_url"));
    settings.remove(QStringLiteral("p4v_map_token"));
}

// A map reply: orders, live positions and a pool, in the server's JSON.
struct MapReply {
    boost::json::array orders;
    boost::json::array drivers;
    boost::json::array pool;

    MapReply &order(std::int64_t id, const char *reference, std::optional<std::pair<double, double>> point = std::nullopt,
                    std::int64_t driver = 0, std::int64_t sortIndex = 0, const char *address = "")
    {
        boost::json::object o{{"order_id", id}, {"reference", reference}, {"customer", "Client " + std::to_string(id)},
                              {"address", address}, {"assigned_driver_user_id", driver}, {"assigned_sort_index", sortIndex}};
        if (point) {
            o["delivery_lat"] = point->first;
            o["delivery_lng"] = point->second;
        }
        orders.push_back(std::move(o));
        return *this;
    }
    MapReply &position(std::int64_t driver, std::int64_t order, double lat, double lng, std::int64_t age = 10)
    {
        drivers.push_back(boost::json::object{{"driver_user_id", driver}, {"order_id", order}, {"lat", lat}, {"lng", lng},
                                              {"age_seconds", age}, {"driver_name", "Livreur"}});
        return *this;
    }
    MapReply &driver(std::int64_t id, const char *name, const char *color = "bleu-royal")
    {
        pool.push_back(boost::json::object{{"driver_user_id", id}, {"driver_name", name}, {"driver_color", color}});
        return *this;
    }
    QByteArray json() const
    {
        boost::json::object root{{"success", true}, {"orders", orders}, {"drivers", drivers}, {"drivers_pool", pool}};
        return QByteArray::fromStdString(boost::json::serialize(root));
    }
};

// What a drop of the order on the target does, as the window system delivers it; true when the
// target took the drag when it entered.
inline bool dropOn(QWidget *target, std::int64_t orderId)
{
    QMimeData mime;
    mime.setData(QString::fromLatin1(kP4VDeliveryOrderMime), QByteArray::number(qlonglong(orderId)));
    const QPoint middle = target->rect().center();
    QDragEnterEvent enter(middle, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(middle), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

inline QString formValue(const QByteArray &form, const QString &key)
{
    QUrlQuery query(QString::fromUtf8(form).replace(QLatin1Char('+'), QStringLiteral("%20")));
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

inline FakeResponse eventReply(const char *name, const char *payload)
{
    FakeResponse response;
    response.contentType = "text/event-stream";
    response.body = QByteArray("event: ") + name + "\ndata: " + payload + "\n\n";
    return response;
}

// A signed-in client (token "tok", establishment 1) of the fake server; the admin web session
// primes at once, the live map answers what `map` holds, the event channel is held open until
// a test answers it (held), and nothing reaches a map provider unless a test configures one.
class MapTabFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetMapProvider();
        DeliveryMapTab::addressCoordsCache().clear();
        p4vThemeController().setBrightness(P4VBrightness::light);
        server.onJson("GET", "/ticket_x_print_view.php", "{}");
        server.on("GET", "/admin/ajax.php", [this](const RecordedRequest &request) {
            if (request.query.queryItemValue(QStringLiteral("f")) == QLatin1String("ajax_livraison_carte_live.php"))
                return mapStatus == 200 ? FakeResponse::json(map.json()) : FakeResponse::json(mapFailure, mapStatus);
            return FakeResponse::json(R"({"ok":false,"message":"inconnu"})", 404);
        });
        server.on("POST", "/admin/ajax.php", [this](const RecordedRequest &request) {
            posted.append(request.body);
            if (assignRefusal.isEmpty() || formValue(request.body, QStringLiteral("order_ids")).size() > 0)
                return FakeResponse::json(R"({"ok":true,"success":true})");
            return FakeResponse::json(assignRefusal, 422);
        });
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &request, std::shared_ptr<Responder> responder) {
                              held.append(responder);
                              cursors.append(request.query.queryItemValue(QStringLiteral("cursor")));
                          });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        P4VApiLimits limits;
        limits.connect = std::chrono::milliseconds(2000);
        limits.request = std::chrono::milliseconds(2000);
        limits.eventWaitSecond = std::chrono::milliseconds(2000);
        client->setLimits(limits);
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(1);
    }
    void TearDown() override
    {
        tab.reset();
        for (const auto &responder : std::as_const(held))
            responder->respond(FakeResponse::json("{}", 503));
        p4vDismissNotice();
        forgetMapProvider();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A page in a window of the given logical size; the 3 s reload is left to the test.
    DeliveryMapTab *open(QSize logical = QSize(1200, 760), std::chrono::milliseconds refresh = std::chrono::hours(1))
    {
        DeliveryMapLimits limits;
        limits.refreshInterval = refresh;
        limits.failurePause = std::chrono::milliseconds(20);
        window = std::make_unique<QWidget>();
        window->resize(p4vScaledSize(logical.width(), logical.height()));
        window->setPalette(p4vTheme().palette());
        window->setAutoFillBackground(true);
        tab.reset(new DeliveryMapTab(client, nullptr, limits));
        tab->setParent(window.get());
        tab->setGeometry(window->rect());
        window->show();
        return tab.get();
    }
    bool loaded() { return waitFor([&] { return tab && !tab->loading(); }); }
    int mapRequests() const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/admin/ajax.php")))
            count += request.query.queryItemValue(QStringLiteral("f")) == QLatin1String("ajax_livraison_carte_live.php");
        return count;
    }

    FakeServer server;
    std::shared_ptr<P4VMobileApiClient> client;
    MapReply map;
    int mapStatus = 200;
    QByteArray mapFailure;
    QByteArray assignRefusal; // set: assignments are refused with this body
    QList<QByteArray> posted;
    QList<std::shared_ptr<Responder>> held;
    QStringList cursors;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DeliveryMapTab> tab;
};

} // namespace p4v::test

// The dispatch map's hot paths for 200 orders and 20 drivers: a reload's coordinate merge, the
// route jobs of a rebuild, the panel's sections, and an offscreen paint of the map with 200
// order markers and 20 route lines (target for each: well under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "core/display_scale.h"
#include "delivery/delivery_map_panel.h"
#include "delivery/dispatch_map_rules.h"
#include "delivery/tile_map/tile_map_view.h"

namespace {

constexpr int kOrders = 200;
constexpr int kDrivers = 20;

// Makes the same order for the same i, so lists built separately match by id and address. Without
// located, the coordinates keep the defaults of the struct.
P4VDeliveryMapOrder order(int i, bool located)
{
    P4VDeliveryMapOrder o;
    o.id = 1000 + i;
    o.reference = QStringLiteral("W%1").arg(1000 + i);
    o.customer = QStringLiteral("Client %1").arg(i);
    o.address = QStringLiteral("%1 rue de la Roquette, 75011 Paris").arg(i + 1);
    if (located) {
        // The remainders by 17 and 23 repeat together only after 391 orders, so all 200 lie at
        // different points, between 48.83 and 48.878 north and 2.33 and 2.418 east.
        o.deliveryLat = 48.83 + (i % 17) * 0.003;
        o.deliveryLng = 2.33 + (i % 23) * 0.004;
    }
    // Every third order gets driver id 0, 67 of the 200. The others get ids from 1 to 20, the
    // range that BM_PanelSections walks through: order 19 goes to driver 20 and order 20 to driver
    // 1.
    o.assignedDriverUserId = i % 3 == 0 ? 0 : 1 + i % kDrivers;
    o.assignedSortIndex = i % 5;
    return o;
}

// Gives every driver two positions on two different orders. Driver 1 has order 1000 with an age of
// 60 s and order 1020 with 40 s, so the route jobs have to deal with more than one position per
// driver.
QList<P4VDeliveryMapLiveDriver> positions()
{
    QList<P4VDeliveryMapLiveDriver> live;
    for (int d = 0; d < kDrivers * 2; ++d) {
        P4VDeliveryMapLiveDriver p;
        p.driverUserId = 1 + d % kDrivers;
        p.orderId = 1000 + d;
        p.lat = 48.84 + d * 0.001;
        p.lng = 2.35 + d * 0.001;
        p.ageSeconds = 60 - d;
        live.append(p);
    }
    return live;
}

// Odd orders arrive without coordinates while the current list and the cache both cover them, so
// half of the merge has gaps to fill. The cache is keyed by address, and the house number i + 1
// keeps its 200 keys distinct.
void BM_MergeOrderCoordinates(benchmark::State &state)
{
    QList<P4VDeliveryMapOrder> current, incoming;
    P4VAddressCoords cache;
    for (int i = 0; i < kOrders; ++i) {
        current.append(order(i, true));
        incoming.append(order(i, i % 2 == 0));
        cache.insert(order(i, false).address, P4VGeoPoint{48.8, 2.3});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(p4v::dispatch::mergeOrderCoordinates(current, incoming, cache));
}
BENCHMARK(BM_MergeOrderCoordinates)->Unit(benchmark::kMicrosecond);

void BM_RouteJobs(benchmark::State &state)
{
    QList<P4VDeliveryMapOrder> orders;
    for (int i = 0; i < kOrders; ++i)
        orders.append(order(i, true));
    const QList<P4VDeliveryMapLiveDriver> live = positions();
    for (auto _ : state)
        benchmark::DoNotOptimize(p4v::dispatch::buildRouteJobs(orders, live));
}
BENCHMARK(BM_RouteJobs)->Unit(benchmark::kMicrosecond);

void BM_PanelSections(benchmark::State &state)
{
    QList<P4VDeliveryMapOrder> orders;
    for (int i = 0; i < kOrders; ++i)
        orders.append(order(i, true));
    // One iteration is a whole panel: one pass for the unassigned orders and 20 for the drivers,
    // each over the full list.
    for (auto _ : state) {
        benchmark::DoNotOptimize(p4v::dispatch::unassignedOrders(orders));
        for (int d = 1; d <= kDrivers; ++d)
            benchmark::DoNotOptimize(p4v::dispatch::ordersForDriver(orders, d));
    }
}
BENCHMARK(BM_PanelSections)->Unit(benchmark::kMicrosecond);

void BM_PaintMapWithMarkersAndRoutes(benchmark::State &state)
{
    P4VTileMapView view;
    view.resize(p4vScaledSize(1000, 700));
    view.setCamera({{48.86, 2.37}, 13});
    QList<P4VMapPolyline> lines;
    // Each route has 24 points and starts 0.002 degrees north of the one before, so the 20 lines
    // run side by side across the markers, 480 points in all.
    for (int d = 0; d < kDrivers; ++d) {
        P4VMapPolyline line;
        for (int p = 0; p < 24; ++p)
            line.points.append(P4VGeoPoint{48.84 + d * 0.002 + p * 0.001, 2.33 + p * 0.003});
        line.color = QColor(6, 7, 11, 209);
        lines.append(line);
    }
    view.setPolylines(lines);
    for (int i = 0; i < kOrders; ++i) {
        const P4VDeliveryMapOrder o = order(i, true);
        view.addMarker(new DeliveryOrderMarker(o.id, QColor(0x0366FC), true, QStringLiteral("#%1").arg(o.reference), 4000),
                       P4VGeoPoint{o.deliveryLat, o.deliveryLng});
    }
    view.setVeilColor(QColor(255, 255, 255, 20));
    view.setRoundedCorners(12, true, false);
    // The view is never shown; render() draws it straight into this image, which is reused so that
    // its allocation isn't timed.
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Made anew in each iteration, so its destructor ends the painting before the next one
        // begins on the same image.
        QPainter painter(&canvas);
        view.render(&painter);
    }
}
BENCHMARK(BM_PaintMapWithMarkersAndRoutes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv);
}

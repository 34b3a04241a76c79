// The delivery list's work with its largest list, 200 orders: the filter, the merge of a new list
// over the page's copies, and the model of every card; then a second of the clock, which only
// recomputes each card's elapsed time and tone. Target: well within a frame (16 ms).
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QHash>
#include <QList>

#include "api/order.h"
#include "delivery/delivery_list_rules.h"

namespace {

namespace delivery = p4v::delivery;

// 200 orders of the delivery list: modes of every kind, most of them the restaurant's own
// deliveries waiting to leave or on their way, three lines each with options, notes and
// addresses.
QList<Order> sampleDeliveries(const QDateTime &now)
{
    static const char *const modes[] = {"del", "dbr", "del", "dbu", "del", "dbd", "dbp", "del"};
    static const char *const types[] = {"web", "caisse", "uber", "deliveroo"};
    QList<Order> orders;
    for (int i = 0; i < 200; ++i) {
        Order order;
        order.id = 7000 + i;
        order.uuid = QStringLiteral("uuid-%1").arg(order.id);
        order.mode = QString::fromLatin1(modes[i % 8]);
        order.type = QString::fromLatin1(types[i % 4]);
        order.statusCode = i % 3 == 0 ? 4 : 6;
        order.statusPreparation = i % 11 == 0 ? 1 : 2;
        order.paymentStatus = i % 5 == 0 ? 0 : 1;
        order.referenceDisplay = QStringLiteral("#W%1").arg(order.id);
        order.customer = QStringLiteral("Client %1").arg(i);
        order.customerOrderCount = i % 4;
        order.adresse = QStringLiteral("%1 rue Oberkampf").arg(i + 1);
        order.zip = QStringLiteral("75011");
        order.city = QStringLiteral("Paris");
        order.phone = QStringLiteral("06 12 34 56 %1").arg(i % 100, 2, 10, QLatin1Char('0'));
        order.pinCode = i % 2 ? QStringLiteral("1234") : QString();
        order.deliveryInstructions = i % 3 ? QStringLiteral("Sonner chez Martin") : QString();
        order.note = QStringLiteral("Sans couverts");
        order.urlTracking = QStringLiteral("https://suivi.example/%1").arg(order.id);
        order.deliveryStartedAt = now.addSecs(-qint64(i) * 13).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (int l = 0; l < 3; ++l) {
            OrderLineItem line;
            line.productId = order.id * 10 + l;
            line.name = QStringLiteral("Article %1").arg(l);
            line.quantity = 1 + l;
            line.unitPrice = 5.5 + l;
            line.isPrepared = l == 0;
            line.note = l == 1 ? QStringLiteral("Bien cuit") : QString();
            line.options = {OrderLineOption{1, {}, QStringLiteral("Sauce"), QStringLiteral("Curry"), 0.5}};
            order.items << line;
        }
        orders << order;
    }
    return orders;
}

// The list as the server sends it: the same orders without their lines and tracking links.
QList<Order> partialList(const QList<Order> &orders)
{
    QList<Order> partial;
    for (Order order : orders) {
        order.items.clear();
        order.urlTracking.clear();
        partial << order;
    }
    return partial;
}

void FilterOf200(benchmark::State &state)
{
    const QList<Order> orders = sampleDeliveries(QDateTime::currentDateTime());
    for (auto _ : state) {
        const QList<Order> shown = delivery::filteredOrders(orders);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * orders.size());
}
BENCHMARK(FilterOf200)->Unit(benchmark::kMicrosecond);

// A new list from the shell merged over the page's full copies.
void MergeOf200(benchmark::State &state)
{
    const QList<Order> full = delivery::filteredOrders(sampleDeliveries(QDateTime::currentDateTime()));
    const QList<Order> listed = partialList(full);
    for (auto _ : state) {
        state.PauseTiming();
        QHash<std::int64_t, Order> copies;
        for (const Order &order : full)
            copies.insert(order.id, order);
        state.ResumeTiming();
        delivery::mergeListedOrders(copies, listed);
        benchmark::DoNotOptimize(copies);
    }
    state.SetItemsProcessed(state.iterations() * listed.size());
}
BENCHMARK(MergeOf200)->Unit(benchmark::kMicrosecond);

void CardModelsOf200(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QList<Order> shown = delivery::filteredOrders(sampleDeliveries(now));
    delivery::BusyMarks busy;
    busy.status.insert(shown.first().id);
    busy.items.insert(QStringLiteral("%1:%2").arg(shown.last().id).arg(shown.last().id * 10));
    const delivery::Thresholds thresholds = delivery::effectiveThresholds(400, 500);
    for (auto _ : state) {
        for (const Order &order : shown) {
            delivery::CardModel model = delivery::cardModel(order, busy, delivery::elapsedSeconds(order, now), thresholds);
            benchmark::DoNotOptimize(model);
        }
    }
    state.SetItemsProcessed(state.iterations() * shown.size());
}
BENCHMARK(CardModelsOf200)->Unit(benchmark::kMillisecond);

// A tick of the 1 s clock: the elapsed time and the tone of every card, nothing else.
void ClockTickOf200(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QList<Order> shown = delivery::filteredOrders(sampleDeliveries(now));
    int second = 0;
    for (auto _ : state) {
        const QDateTime at = now.addSecs(++second);
        int changed = 0;
        for (const Order &order : shown)
            changed += delivery::toneColor(delivery::elapsedSeconds(order, at), 400, 500) != delivery::kToneGreen;
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * shown.size());
}
BENCHMARK(ClockTickOf200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

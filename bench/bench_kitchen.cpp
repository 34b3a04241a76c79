// The preparation page's work of every second with the kitchen's largest list, 200 orders: the
// filter and the sort, then the model of every card (lines, changes, busy flags, action row,
// clock). Target: well within a frame (16 ms) for the whole grid.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QList>

#include "api/order.h"
#include "kitchen/preparation_rules.h"

namespace {

// Owns all the data of a run. The card contexts below keep plain pointers to these members, so a
// Kitchen must outlive any context made from it and must not be moved meanwhile.
struct Kitchen {
    QList<Order> orders;
    // For each order id, the product ids of the lines that belong to the zone.
    kitchen::LineIdsByOrder lineIds;
    kitchen::ChangesByOrder changes;
    QSet<std::int64_t> busy;
    // Left empty by sampleKitchen(): only whole orders are marked busy, not single lines.
    QSet<QString> busyLines;
    QHash<std::int64_t, int> delays;
};

// 200 kitchen orders of every source and state, four lines each with options and notes, a zone
// holding half of the lines, a change on every tenth order.
Kitchen sampleKitchen(const QDateTime &now)
{
    static const char *const types[] = {"caisse", "web", "quivane", "uber", "deliveroo", "ubereats"};
    // Indexed by i % 8 while the types go by i % 6, so the pairs of type and status repeat after
    // 24 orders.
    static const int statuses[] = {2, 2, 8, 1, 3, 7, 9, 2};
    Kitchen kitchen;
    for (int i = 0; i < 200; ++i) {
        Order order;
        order.id = 5000 + i;
        order.type = QString::fromLatin1(types[i % 6]);
        order.statusCode = statuses[i % 8];
        // Twelve of the 200 orders get the value 2: 0, 17, 34 and so on up to 187.
        order.statusPreparation = i % 17 == 0 ? 2 : 1;
        order.preparePriority = i % 9 == 0 ? 1 : 0;
        order.paymentStatus = i % 4 == 0 ? 0 : 1;
        order.referenceDisplay = QStringLiteral("#%1").arg(i);
        order.customer = QStringLiteral("Client %1").arg(i);
        order.customerOrderCount = i % 5;
        order.amount = 12.5 + i;
        order.coverCount = i % 3 + 1;
        order.note = i % 6 == 0 ? QStringLiteral("Allergie") : QString();
        // Each order is 37 seconds older than the one before, so the list starts with the newest
        // and the last is 199 * 37 = 7363 seconds old, a little over two hours.
        order.dateEnvoi = now.addSecs(-qint64(i) * 37).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        order.platformEstimation = QString::number(300 + i);
        QSet<std::int64_t> zone;
        for (int l = 0; l < 4; ++l) {
            OrderLineItem line;
            line.productId = order.id * 10 + l;
            line.name = QStringLiteral("Article %1").arg(l);
            line.quantity = 1 + l;
            line.isPrepared = l == 0;
            line.note = l == 1 ? QStringLiteral("Sans sel") : QString();
            line.options = {OrderLineOption{1, {}, QStringLiteral("Cuisson"), QStringLiteral("À point"), 0}};
            order.items << line;
            if (l % 2 == 0)
                zone.insert(line.productId);
        }
        kitchen.lineIds.insert(order.id, zone);
        if (i % 10 == 0) {
            PreparationLineChange change;
            change.id = i;
            // SecondOfThePage200 moves its clock by one second a pass, so it reaches this time on
            // its 60th pass; the other two benchmarks keep their clock at now.
            change.expiresAt = now.addSecs(60);
            // The last digit 9 is used by none of the order's own lines, so the change is an added
            // article and not an edit of an existing one.
            change.item.productId = order.id * 10 + 9;
            change.item.name = QStringLiteral("Ajout");
            kitchen.changes.insert(order.id, {change});
        }
        // Eight orders are busy: 0, 25, 50 and so on up to 175.
        if (i % 25 == 0)
            kitchen.busy.insert(order.id);
        kitchen.delays.insert(order.id, 10);
        kitchen.orders << order;
    }
    return kitchen;
}

void FilterAndSort200(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Kitchen kitchen = sampleKitchen(now);
    for (auto _ : state) {
        const QList<Order> visible = kitchen::filteredOrders(kitchen.orders, 3, kitchen.lineIds, kitchen.changes, now);
        benchmark::DoNotOptimize(visible);
    }
    // Counts all 200 orders, including those the filter leaves out, since each of them has to be
    // looked at.
    state.SetItemsProcessed(state.iterations() * kitchen.orders.size());
}
BENCHMARK(FilterAndSort200)->Unit(benchmark::kMicrosecond);

void CardModelsOf200(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Kitchen kitchen = sampleKitchen(now);
    // Filtered once before the loop: only the making of the models is measured here.
    const QList<Order> visible = kitchen::filteredOrders(kitchen.orders, 3, kitchen.lineIds, kitchen.changes, now);
    kitchen::PrepCardContext context;
    context.zoneId = 3;
    // The context only points at the kitchen's containers, so making it copies none of them.
    context.lineIds = &kitchen.lineIds;
    context.changes = &kitchen.changes;
    context.now = now;
    context.busyOrders = &kitchen.busy;
    context.busyLineKeys = &kitchen.busyLines;
    context.delayMinutesByOrder = &kitchen.delays;
    for (auto _ : state) {
        for (const Order &order : visible) {
            kitchen::PrepCardModel model = kitchen::prepCardModel(order, context);
            benchmark::DoNotOptimize(model);
        }
    }
    // Unlike the filter's benchmark, this counts the visible orders only, as no model is made for
    // the others.
    state.SetItemsProcessed(state.iterations() * visible.size());
}
BENCHMARK(CardModelsOf200)->Unit(benchmark::kMillisecond);

// A second of the page: the grid's filter and every card's model, compared with the card's last.
void SecondOfThePage200(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const Kitchen kitchen = sampleKitchen(now);
    kitchen::PrepCardContext context;
    context.lineIds = &kitchen.lineIds;
    context.changes = &kitchen.changes;
    context.busyOrders = &kitchen.busy;
    context.busyLineKeys = &kitchen.busyLines;
    context.delayMinutesByOrder = &kitchen.delays;
    context.now = now;
    // The cards as they look at the starting time, in the order of the filtered list. The loop
    // finds them by position and does not update them.
    QList<kitchen::PrepCardModel> shown;
    for (const Order &order : kitchen::filteredOrders(kitchen.orders, 0, kitchen.lineIds, kitchen.changes, now))
        shown << kitchen::prepCardModel(order, context);
    int second = 0;
    for (auto _ : state) {
        // The clock is moved by hand, one second a pass whatever the real time, so the cards'
        // clocks change without any waiting.
        context.now = now.addSecs(++second);
        const QList<Order> visible = kitchen::filteredOrders(kitchen.orders, 0, kitchen.lineIds, kitchen.changes, context.now);
        int rebuilt = 0;
        for (qsizetype i = 0; i < visible.size(); ++i) {
            const kitchen::PrepCardModel model = kitchen::prepCardModel(visible[i], context);
            // Counts the cards whose look differs from the stored one, which are those a page
            // would have to redraw.
            rebuilt += model.sameLook(shown[i]) ? 0 : 1;
        }
        benchmark::DoNotOptimize(rebuilt);
    }
}
BENCHMARK(SecondOfThePage200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

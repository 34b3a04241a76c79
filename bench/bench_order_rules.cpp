// The order rules that run in every list row: what a row shows of 1,000 orders (references,
// mode label, customer, date, status, source icon), and the realtime merge of 200 fresh copies
// over the copies on screen. Target: under 2 ms per 1,000 rows.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QList>

#include "api/order.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/order_vocabulary.h"
#include "orders/rules/preparation_timing.h"

namespace {

// Orders of every channel and mode, with "#" references, names and dates over three days.
QList<Order> sampleOrders(int count)
{
    // Both arrays hold six entries and share the index i % 6, so a type comes with one fixed mode:
    // i = 3 gives uber with dbu, and i = 9 gives the same pair again. Shortening either array
    // without changing the modulus would read past its end.
    static const char *const types[] = {"caisse", "web", "quivane", "uber", "deliveroo", "ubereats"};
    static const char *const modes[] = {"sp", "ae", "del", "dbu", "dbd", "DPD"};
    const QDateTime now = QDateTime::currentDateTime();
    QList<Order> orders;
    orders.reserve(count);
    for (int i = 0; i < count; ++i) {
        Order order;
        order.id = 10000 + i;
        order.uuid = QStringLiteral("uuid-%1").arg(i);
        order.type = QString::fromLatin1(types[i % 6]);
        order.mode = QString::fromLatin1(modes[i % 6]);
        order.reference = QStringLiteral("R-%1").arg(i);
        // One order in three keeps its default referenceDisplay. Of the rest, odd ones get
        // hexadecimal padded with spaces to four places (i = 31 gives "##   1f"), and even ones a
        // number that repeats (i = 4 and i = 44 both give "#4").
        if (i % 3 != 0)
            order.referenceDisplay = i % 2 ? QStringLiteral("## %1").arg(i, 4, 16) : QStringLiteral("#%1").arg(i % 40);
        order.clientShort = i % 4 == 0 ? QStringLiteral("0") : QStringLiteral("Client %1").arg(i);
        order.customer = QStringLiteral("Prénom Nom %1").arg(i);
        // Since 3 divides 12, the status code fixes the preparation state: code 5 always comes
        // with state 2.
        order.statusCode = i % 12;
        order.statusPreparation = i % 3;
        // The qint64 cast comes before the product, so the offset is computed in 64 bits. The
        // preparation time below lies 420 s after creation, so for i = 0 and i = 1 it is still
        // ahead of now (by 420 s and 163 s).
        order.createdAt = now.addSecs(-qint64(i) * 257).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        order.dateEnvoi = order.createdAt;
        order.datePreparation = now.addSecs(-qint64(i) * 257 + 420).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        order.amount = 10 + i % 50;
        orders.append(order);
    }
    return orders;
}

void RowDisplayInputs(benchmark::State &state)
{
    const QList<Order> orders = sampleOrders(1000);
    // The clock is read once, so the date rule compares against the same instant in every pass and
    // the cost of reading the time stays out of the loop.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        for (const Order &order : orders) {
            QString reference = p4vOrderPageReference(order);
            QString shown = p4vOrderDisplayReference(order);
            QString mode = p4vModeLabel(order.mode, order.type);
            QString customer = p4vOrderCustomerText(order);
            QString date = p4vDisplayOrderDate(order.createdAt, now);
            P4VOrderStatusLook status = p4vOrderStatusLook(order.statusCode, order.type);
            std::optional<P4VOrderSourceIcon> icon = orderSourceIcon(order.type, order.mode, false, true);
            bool marketplace = p4vIsMarketplaceType(order.type);
            // Each result is handed to the library, since the compiler could otherwise drop work
            // whose result nobody reads.
            benchmark::DoNotOptimize(reference);
            benchmark::DoNotOptimize(shown);
            benchmark::DoNotOptimize(mode);
            benchmark::DoNotOptimize(customer);
            benchmark::DoNotOptimize(date);
            benchmark::DoNotOptimize(status);
            benchmark::DoNotOptimize(icon);
            benchmark::DoNotOptimize(marketplace);
        }
    }
    // One iteration covers all 1,000 orders, so the reported milliseconds compare directly with
    // the target per 1,000 rows, while this adds a rate per order.
    state.SetItemsProcessed(state.iterations() * orders.size());
}
BENCHMARK(RowDisplayInputs)->Unit(benchmark::kMillisecond);

// The kitchen card's clock of 1,000 orders: elapsed time, its label and colour.
void KitchenClockInputs(benchmark::State &state)
{
    const QList<Order> orders = sampleOrders(1000);
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        for (const Order &order : orders) {
            // The seconds need no sink of their own because the colour rule below consumes them.
            const std::int64_t seconds = p4vPreparationElapsedSeconds(order, now);
            QColor colour = p4vPreparationClockColor(order, seconds, 400, 500);
            QString message = p4vResolvePreparationAlertMessage(order);
            benchmark::DoNotOptimize(colour);
            benchmark::DoNotOptimize(message);
        }
    }
    state.SetItemsProcessed(state.iterations() * orders.size());
}
BENCHMARK(KitchenClockInputs)->Unit(benchmark::kMillisecond);

void RealtimeMergeOf200(benchmark::State &state)
{
    const QList<Order> screen = sampleOrders(200);
    // The lists share their data until the first write through incoming[i], which detaches it, so
    // screen keeps its values.
    QList<Order> incoming = screen;
    // Odd rows hold odd codes, so the step turns 1 into 2, 9 into 10 and 11 into 1 (12 % 11): no
    // moved row ends up with its old code.
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        // Half keep their states (merged like a cart answer), half moved on (taken whole).
        if (i % 2)
            incoming[i].statusCode = (incoming[i].statusCode + 1) % 11;
        incoming[i].amount += 1;
        incoming[i].coverCount.reset();
    }
    for (auto _ : state) {
        for (qsizetype i = 0; i < screen.size(); ++i) {
            // A refused pair skips the merge yet still counts in the items processed, so the
            // fields that identify an order must stay as copied above.
            if (!p4vIsSameOrder(screen[i], incoming[i]))
                continue;
            // The merged order is not written back, so each iteration starts from the same pairs.
            Order merged = p4vMergeOrderForRealtimeSync(screen[i], incoming[i]);
            benchmark::DoNotOptimize(merged);
        }
    }
    state.SetItemsProcessed(state.iterations() * screen.size());
}
BENCHMARK(RealtimeMergeOf200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

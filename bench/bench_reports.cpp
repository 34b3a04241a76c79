// The sales reports' aggregation: a period at the listing's ceiling (24,000 orders of three lines
// with two options each) folded into its aggregate (target: under 50 ms); and the rows of the
// page's cards (channels, preparation times, the 40 products and one option group) from 5,000
// orders per period (target: under 16 ms).
#include <benchmark/benchmark.h>

#include "dashboard/reports_state.h"

namespace {

// The orders depend on the index alone, with no clock or random source, so two calls with the same
// count give equal lists.
QList<Order> ordersOfAPeriod(int count)
{
    static const char *const types[] = {"caisse", "uber", "deliveroo", "web"};
    static const char *const products[] = {"Burger maison", "Frites", "Salade César", "Cookie", "Limonade", "Wrap"};
    QList<Order> orders;
    orders.reserve(count);
    for (int i = 0; i < count; ++i) {
        Order order;
        order.id = i + 1;
        order.amount = 12.5 + i % 30;
        // Every tenth order has payment status 0, which makes 2,400 of 24,000. Multiples of ten
        // leave 0 or 2 modulo 4, so these are all caisse or deliveroo orders.
        order.paymentStatus = i % 10 == 0 ? 0 : 1;
        order.type = QString::fromLatin1(types[i % 4]);
        order.integratorId = i % 17 == 0 ? 3 : 0;
        // Only every third order has a duration, padded to two digits (i = 63 gives "12:03"). The
        // mode below uses the same remainder, so the orders with a duration are exactly the sp
        // ones.
        order.preparationDuration = i % 3 == 0 ? QStringLiteral("12:%1").arg(i % 60, 2, 10, QLatin1Char('0')) : QString();
        order.mode = QString::fromLatin1(i % 3 == 0 ? "sp" : i % 3 == 1 ? "ae" : "dbu");
        order.restaurantUuid = QStringLiteral("store-%1").arg(i % 5);
        order.dateEnvoi = QStringLiteral("2025-03-01 12:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        order.datePreparation = QStringLiteral("13:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        for (int l = 0; l < 3; ++l) {
            OrderLineItem line;
            // Three consecutive indices give an order three different products: i = 5 takes Wrap,
            // Burger maison and Frites. The price follows the line's position, so one product is
            // sold at 4.5, 5.5 and 6.5 across orders.
            line.name = QString::fromLatin1(products[(i + l) % 6]);
            line.quantity = 1 + (i + l) % 3;
            line.unitPrice = 4.5 + l;
            line.imageUrl = QStringLiteral("https://cdn.example/p%1.png").arg((i + l) % 6);
            for (int o = 0; o < 2; ++o) {
                OrderLineOption option;
                option.uuidOption = QStringLiteral("opt-%1").arg((i + l + o) % 12);
                option.base = o == 0 ? QStringLiteral("Sauces") : QStringLiteral("Cuisson");
                option.value = QStringLiteral("Choix %1").arg((i + l + o) % 12);
                option.price = 0.5 * o;
                line.options.append(option);
            }
            order.items.append(line);
        }
        orders.append(order);
    }
    return orders;
}

void BM_BuildAggregate(benchmark::State &state)
{
    const QList<Order> orders = ordersOfAPeriod(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ReportAggregate aggregate = ReportsState::buildAggregate(orders);
        benchmark::DoNotOptimize(aggregate);
    }
}
BENCHMARK(BM_BuildAggregate)->Arg(24000)->Unit(benchmark::kMillisecond);

void BM_ReportCardRows(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QList<Order> current = ordersOfAPeriod(count);
    const QList<Order> previous = ordersOfAPeriod(count);
    // The paid lists and both aggregates are prepared before the loop, so the time covers only the
    // making of the rows.
    const QList<Order> currentPaid = ReportsState::paidOrders(current);
    const QList<Order> previousPaid = ReportsState::paidOrders(previous);
    const ReportAggregate now = ReportsState::buildAggregate(current);
    const ReportAggregate before = ReportsState::buildAggregate(previous);
    QList<P4VVirtualRestaurant> stores;
    for (int i = 0; i < 5; ++i) {
        P4VVirtualRestaurant store;
        store.id = i + 1;
        // These identifiers must match the restaurantUuid values store-0 to store-4 given to the
        // orders, or no order would belong to a listed store.
        store.brandUuid = QStringLiteral("store-%1").arg(i);
        store.name = QStringLiteral("Store %1").arg(i);
        stores.append(store);
    }
    for (auto _ : state) {
        ReportPlatformAndPrepRows rows = ReportsState::buildPlatformAndPrepRows(
            now.revenue, currentPaid, previousPaid, current, previous, stores, QStringLiteral("https://site/logo.png"));
        QList<ReportProductRow> products = ReportsState::productRows(now, before);
        // The group name has to equal the base set on the first option of each line.
        QList<ReportOptionRow> options = ReportsState::optionRows(now, before, QStringLiteral("Sauces"));
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(products);
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(BM_ReportCardRows)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

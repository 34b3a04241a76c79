// The sales reports' aggregation: a period at the listing's ceiling (24,000 orders of three lines
// with two options each) folded into its aggregate (target: under 50 ms).
#include <benchmark/benchmark.h>

#include "dashboard/reports_state.h"

namespace {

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
        order.paymentStatus = i % 10 == 0 ? 0 : 1;
        order.type = QString::fromLatin1(types[i % 4]);
        order.integratorId = i % 17 == 0 ? 3 : 0;
        order.preparationDuration = i % 3 == 0 ? QStringLiteral("12:%1").arg(i % 60, 2, 10, QLatin1Char('0')) : QString();
        for (int l = 0; l < 3; ++l) {
            OrderLineItem line;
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

} // namespace

BENCHMARK_MAIN();

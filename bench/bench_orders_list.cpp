// The orders list on every live event: the figures and the row models of 500 orders (references,
// labels, dates, short names, badges), and a page switch (the page cut and its 20 row models).
// Both must stay well within a frame (16 ms).
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include "api/order.h"
#include "api/orders_result.h"
#include "orders/rules/orders_list_rules.h"

namespace {

// The fixture's channels repeated to 500 orders with distinct ids, references and names.
const QList<Order> &fiveHundredOrders()
{
    static const QList<Order> orders = [] {
        std::ifstream file(std::string(P4V_SOURCE_DIR) + "/tests/records/fixtures/orders_page.json");
        std::stringstream raw;
        raw << file.rdbuf();
        const boost::json::array samples = boost::json::parse(raw.str()).at("orders").as_array();
        QList<Order> list;
        for (int i = 0; i < 500; ++i) {
            boost::json::object order = samples[static_cast<std::size_t>(i) % samples.size()].as_object();
            order["id"] = 20000 + i;
            order["reference"] = "R-" + std::to_string(20000 + i);
            order["client_short"] = "";
            order["customer"] = "Client Numéro " + std::to_string(i) + " Martin";
            list.append(Order::fromApiJson(order));
        }
        return list;
    }();
    return orders;
}

void RowModelsOf500Orders(benchmark::State &state)
{
    const QList<Order> &orders = fiveHundredOrders();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        QList<P4VOrdersRowModel> rows;
        rows.reserve(orders.size());
        for (const Order &order : orders)
            rows.append(p4vOrdersRowModel(order, now));
        benchmark::DoNotOptimize(rows);
        QList<P4VOrdersStatFigure> figures = p4vOrdersStatFigures(orders, P4VOrdersStats{});
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(RowModelsOf500Orders)->Unit(benchmark::kMillisecond);

void PageSwitch(benchmark::State &state)
{
    const QList<Order> &orders = fiveHundredOrders();
    const QDateTime now = QDateTime::currentDateTime();
    int page = 1;
    for (auto _ : state) {
        page = page % p4vOrdersPageCount(orders.size()) + 1;
        const std::optional<int> offset = p4vOrdersPageLoadOffset(page, orders.size(), orders.size());
        benchmark::DoNotOptimize(offset);
        QList<P4VOrdersRowModel> rows;
        for (const Order &order : p4vOrdersPageSlice(orders, page))
            rows.append(p4vOrdersRowModel(order, now));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(PageSwitch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The order page on every live copy of a 100-line order: the copy merged in, the figures, the
// totals and the cart's row models; then the page itself redrawn with its rows kept where their
// line did not change, and a line ticked for payment. Each must stay within a frame (16 ms).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QApplication>

#include "api/order.h"
#include "core/icons.h"
#include "core/theme.h"
#include "orders/order_layout_lab_page.h"
#include "orders/rules/order_merge.h"
#include "orders/rules/order_page_rules.h"
#include "bench_main.h"

namespace {

// A counter order of 100 lines with options, notes and a discount each tenth line.
boost::json::object hundredLines(int quantityOfFirst)
{
    boost::json::array items;
    for (int i = 0; i < 100; ++i) {
        boost::json::object line;
        line["product_id"] = 5000 + i;
        line["article_id"] = 1 + i % 12;
        line["quantity"] = i == 0 ? quantityOfFirst : 1 + i % 3;
        line["name"] = "Article " + std::to_string(i);
        line["unit_price"] = 4.5 + i % 7;
        if (i % 10 == 0)
            line["discount_amount"] = 0.5;
        if (i % 4 == 0)
            line["note"] = "Sans sel";
        boost::json::array options;
        for (int o = 0; o < i % 3; ++o)
            options.push_back(boost::json::object{{"option_id", 100 + o}, {"base", "Sauce"}, {"value", "Option " + std::to_string(o)}, {"price", o * 0.5}});
        line["options"] = std::move(options);
        items.push_back(std::move(line));
    }
    boost::json::object order;
    order["id"] = 812;
    order["uuid"] = "u-812";
    order["reference"] = "C812";
    order["type"] = "caisse";
    order["mode"] = "sp";
    order["status_code"] = 2;
    order["status_preparation"] = 1;
    order["payment_status"] = 0;
    order["promotion"] = 1.5;
    order["vat_lines"] = boost::json::array{boost::json::object{{"rate", 10}, {"amount", 30.2}}};
    order["items"] = std::move(items);
    return order;
}

void BM_AdoptLiveCopyOf100Lines(benchmark::State &state)
{
    const Order current = Order::fromApiJson(hundredLines(1));
    const Order incoming = Order::fromApiJson(hundredLines(2));
    const QSet<std::int64_t> selected{5003, 5007};
    for (auto _ : state) {
        const Order merged = p4vMergeOrderForRealtimeSync(current, incoming);
        const QList<OrderLineItem> cart = merged.items;
        benchmark::DoNotOptimize(p4vLabTopStatCards(p4vOrderPageTotals(merged, cart)));
        benchmark::DoNotOptimize(p4vOrderTotalsRows(merged, cart));
        benchmark::DoNotOptimize(p4vCartRowModels(merged, cart, selected));
    }
}
BENCHMARK(BM_AdoptLiveCopyOf100Lines)->Unit(benchmark::kMicrosecond);

void BM_CartRowModelsOf100Lines(benchmark::State &state)
{
    const Order order = Order::fromApiJson(hundredLines(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(p4vCartRowModels(order, order.items, {}));
}
BENCHMARK(BM_CartRowModelsOf100Lines)->Unit(benchmark::kMicrosecond);

// The page on screen with the 100-line order.
std::unique_ptr<OrderLayoutLabPage> shownPage(OrderLayoutLabPage::Inputs &inputs)
{
    inputs.order = Order::fromApiJson(hundredLines(1));
    auto page = std::make_unique<OrderLayoutLabPage>(inputs);
    page->resize(1380, 860);
    page->show();
    page->redrawNow();
    return page;
}

// The page on screen: a new copy with one line changed, redrawn (99 rows kept).
void BM_PageRedrawAfterALiveCopy(benchmark::State &state)
{
    OrderLayoutLabPage::Inputs inputs;
    const std::unique_ptr<OrderLayoutLabPage> page = shownPage(inputs);
    int quantity = 1;
    for (auto _ : state) {
        quantity = quantity % 9 + 1;
        inputs.order = Order::fromApiJson(hundredLines(quantity));
        page->setInputs(inputs);
        page->redrawNow();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PageRedrawAfterALiveCopy)->Unit(benchmark::kMillisecond);

// A line ticked for payment and the page redrawn.
void BM_PageRedrawAfterATick(benchmark::State &state)
{
    OrderLayoutLabPage::Inputs inputs;
    const std::unique_ptr<OrderLayoutLabPage> page = shownPage(inputs);
    for (auto _ : state) {
        page->toggleSelectedPaymentLine(5042);
        page->redrawNow();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PageRedrawAfterATick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv, p4vLoadBenchAssets);
}

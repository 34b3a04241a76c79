// A page of 500 orders as the orders list asks for it: parsing the reply text, reading the
// parsed orders into records, and the whole way from text to records.
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include "api/order.h"
#include "api/orders_result.h"

namespace {

// The fixture's five channels repeated to 500 orders with distinct ids and references.
const std::string &pageText()
{
    // The text is built once, on the first call, and kept for the whole run. The benchmarks call
    // this before their loops, so reading the file is never timed.
    static const std::string text = [] {
        // The path starts from the source directory fixed at build time, so the working directory
        // does not matter. A missing file leaves the text empty, and the parse then throws.
        std::ifstream file(std::string(P4V_SOURCE_DIR) + "/tests/records/fixtures/orders_page.json");
        std::stringstream raw;
        raw << file.rdbuf();
        boost::json::value reply = boost::json::parse(raw.str());
        const boost::json::array samples = reply.at("orders").as_array();
        boost::json::array orders;
        for (int i = 0; i < 500; ++i) {
            // The sample is copied before its id and reference are overwritten, so it can be
            // reused: with five samples, i = 7 takes sample 2 and becomes order 20007. The samples
            // must not be empty, as their count is the divisor.
            boost::json::object order = samples[static_cast<std::size_t>(i) % samples.size()].as_object();
            order["id"] = 20000 + i;
            order["reference"] = "R-" + std::to_string(20000 + i);
            orders.push_back(std::move(order));
        }
        reply.as_object()["orders"] = std::move(orders);
        return boost::json::serialize(reply);
    }();
    return text;
}

void ParsePageText(benchmark::State &state)
{
    const std::string &text = pageText();
    for (auto _ : state) {
        boost::json::value parsed = boost::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParsePageText)->Unit(benchmark::kMillisecond);

void ReadParsedOrders(benchmark::State &state)
{
    // Parsing stays outside the loop, so only the conversion is timed. The tree must outlive the
    // reference taken into it below.
    const boost::json::value parsed = boost::json::parse(pageText());
    const boost::json::array &orders = parsed.at("orders").as_array();
    for (auto _ : state) {
        QList<Order> records;
        records.reserve(static_cast<qsizetype>(orders.size()));
        for (const boost::json::value &order : orders)
            records.append(Order::fromApiJson(order));
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(ReadParsedOrders)->Unit(benchmark::kMillisecond);

void PageTextToRecords(benchmark::State &state)
{
    const std::string &text = pageText();
    for (auto _ : state) {
        // The parsed tree is a temporary that dies at the end of this statement, so freeing it is
        // part of the measured time.
        P4VOrdersResult result =
            P4VOrdersResult::fromApiJson(boost::json::parse(text), P4VOrdersReplyKind::Orders);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(PageTextToRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

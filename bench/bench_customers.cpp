// The customers page with 600 customers, the most the list call returns: reading the answer into
// records and handing it to the grid's model (aim: under 5 ms together), then painting one
// screen of tiles and one scroll step of the painted grid.
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "api/crm_records.h"
#include "customers/customers_model.h"
#include "bench_main.h"

namespace {

const boost::json::object &customersAnswer()
{
    static const boost::json::object answer = [] {
        boost::json::array customers;
        for (int i = 0; i < 600; ++i)
            customers.push_back(boost::json::object{{"id", i + 1},
                                                    {"first_name", "Prénom " + std::to_string(i)},
                                                    {"last_name", "Nom de famille " + std::to_string(i)},
                                                    {"phone", "06 12 34 56 " + std::to_string(i % 100)},
                                                    {"orders", i % 40},
                                                    {"spent", (i % 97) * 13.5},
                                                    {"points", i * 3}});
        return boost::json::object{{"ok", true}, {"customers", std::move(customers)}, {"max_spent", 96 * 13.5}};
    }();
    return answer;
}

void BM_CustomersAnswerToModel(benchmark::State &state)
{
    P4VCustomersModel model;
    for (auto _ : state) {
        P4VCustomersResult result = P4VCustomersResult::fromApiJson(customersAnswer());
        model.setResult(std::move(result));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_CustomersAnswerToModel)->Unit(benchmark::kMillisecond);

void BM_CustomersGridScrollStep(benchmark::State &state)
{
    P4VCustomersModel model;
    model.setResult(P4VCustomersResult::fromApiJson(customersAnswer()));
    ClientCrmGrid grid(&model, {});
    grid.resize(1200, grid.heightForWidth(1200));
    QImage screen(1200, 800, QImage::Format_ARGB32_Premultiplied);
    int offset = 0;
    for (auto _ : state) {
        // One screen of the grid, as the scroll area exposes it after a step.
        offset = (offset + 40) % std::max(1, grid.height() - 800);
        QPainter painter(&screen);
        grid.render(&painter, QPoint(), QRegion(0, offset, 1200, 800));
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_CustomersGridScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv);
}

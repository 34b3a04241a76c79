// The temperature register with 1,000 readings: the reply read into records, and the whole way
// from the reply text to the table laid out (rows made, widths shared, geometry set) and its
// visible part painted.
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "api/hygiene_records.h"
#include "haccp/register_table.h"
#include "haccp/temperatures_tab.h"

namespace {

// The text is made on the first call and kept until the program ends, so both benchmarks read the
// same reply and may hold the reference. Each calls this before its loop, which keeps the making
// out of the measured time.
const std::string &replyText()
{
    static const std::string text = [] {
        boost::json::array items;
        // "ok" stands twice, so of the 1,000 readings 500 are ok, 250 warn and 250 alert.
        const char *statuses[] = {"ok", "warn", "alert", "ok"};
        for (int i = 0; i < 1000; ++i) {
            // Reading 13, for example, has id 5013, no photo (13 % 3 is 1), checkpoint number 1,
            // temperature "4,5 °C" (13 % 9 is 4) and status "warn" (13 % 4 is 1).
            items.push_back(boost::json::object{{"id", 5000 + i},
                                                {"has_photo", i % 3 == 0},
                                                {"checkpoint", "Chambre froide positive " + std::to_string(i % 12)},
                                                {"temperature_display", std::to_string(i % 9) + ",5 °C"},
                                                {"target_label", "0,0 °C à 4,0 °C"},
                                                {"operator_raw", "Inès Garnier"},
                                                {"operator_short", "Inès G."},
                                                {"observed_at", "03/05/2024 08:05"},
                                                {"status", statuses[i % 4]}});
        }
        boost::json::object reply{{"ok", true},
                                  {"period", {{"start_ymd", "2024-04-01"}, {"end_ymd", "2024-04-30"}}},
                                  {"items", std::move(items)}};
        return boost::json::serialize(reply);
    }();
    return text;
}

void ReadTemperatureReply(benchmark::State &state)
{
    const std::string &text = replyText();
    for (auto _ : state) {
        // Parsing the text and freeing the result both fall inside the loop, so the time covers
        // them as well as the reading into records.
        P4VTemperaturesResult result = P4VTemperaturesResult::fromApiJson(boost::json::parse(text));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ReadTemperatureReply)->Unit(benchmark::kMillisecond);

void ReadAndLayOutTemperatureTable(benchmark::State &state)
{
    const std::string &text = replyText();
    // One table serves all passes, so setRows() replaces the rows of the pass before, except on
    // the first pass, and the making of the table itself is not measured.
    HygieneRegisterTable table(TemperaturesTab::columns(), TemperaturesTab::emptyText());
    table.setTableWidth(1036);
    QImage canvas(1200, 800, QImage::Format_ARGB32_Premultiplied);
    // Starts at 1036 and grows by 7 a pass: 1043, 1050 and so on to 1106, which is above 1100 and
    // so is followed by 1036 again. Two passes in a row never have the same width.
    double width = 1036;
    for (auto _ : state) {
        const P4VTemperaturesResult result = P4VTemperaturesResult::fromApiJson(boost::json::parse(text));
        std::vector<P4VRegisterRow> rows;
        rows.reserve(size_t(result.items.size()));
        for (const P4VTemperatureEntry &entry : result.items)
            rows.push_back(TemperaturesTab::rowFor(entry, nullptr));
        // The rows are handed over, not copied; the vector is a new one in each pass.
        table.setRows(std::move(rows));
        // Another width each time, so the columns are shared again.
        width = width > 1100 ? 1036 : width + 7;
        table.setTableWidth(width);
        // The first screenful, as the page shows it.
        QPainter painter(&canvas);
        // The region limits the painting to the canvas, so rows below its 800 pixels are laid out
        // but not painted.
        table.render(&painter, QPoint(), QRegion(0, 0, canvas.width(), canvas.height()));
        benchmark::DoNotOptimize(table.height());
    }
}
BENCHMARK(ReadAndLayOutTemperatureTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application is constructed, since Qt picks its platform there. A value
    // already set in the environment is kept, so the benchmark can still be run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc and argv first, and the benchmark library then reads
    // what is left.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

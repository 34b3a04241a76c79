// The accounting page with a long period: 5,000 journal lines and 3,000 receipts read from their
// JSON text, the page built from them and laid out at 1400 px (target: under 50 ms), and a scroll
// step through the journal repainted (only the rows on screen are drawn).
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include "api/compta_records.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "dashboard/comptabilite_tab.h"

namespace {

// Builds the reply as an object and hands it back as text, so that a caller can time the parsing
// too. Both lists run from the highest number down to 1, with the newest entry first.
std::string longPeriod()
{
    namespace json = boost::json;
    json::array receipts;
    // Receipts form a chain through their hashes: receipt 3000 carries f00d3000 and names f00d2999
    // as the one before it, which is the hash of the next entry in the list. Receipt 1 names
    // f00d0, a hash that no entry has. Every number divisible by 7 gets status 2, which makes 428
    // of the 3,000.
    for (int i = 3000; i >= 1; --i)
        receipts.push_back(json::object{{"ticket_no", i}, {"date_ticket", "07/03/2025 12:40"}, {"reference", "A" + std::to_string(i)},
                                        {"order_id", 1000 + i}, {"status", i % 7 == 0 ? "2" : "1"}, {"z_id", "12"},
                                        {"total_ht_display", "10.00€"}, {"total_tva_display", "2.00€"},
                                        {"total_ttc_display", "12.00€"}, {"hash", "f00d" + std::to_string(i)},
                                        {"hash_previous", "f00d" + std::to_string(i - 1)},
                                        {"print_url", "https://pos.test/admin/mobile_api/ticket_caisse_print_view.php?id=" + std::to_string(i)},
                                        {"print_mode", "default"}});
    json::array events;
    for (int i = 5000; i >= 1; --i)
        events.push_back(json::object{{"event_time", "07/03/2025 12:40"}, {"event_type", i % 2 ? "VENTE" : "PAIEMENT"},
                                      {"reference", "A" + std::to_string(i)}, {"order_id", 1000 + i},
                                      {"payment_method", "Carte bancaire"}, {"amount_display", "12.00€"},
                                      {"total_before", i * 12.0}, {"total_after", i * 12.0 + 12},
                                      {"before_after_display", "12.00€ / 24.00€"}, {"hash", "beef" + std::to_string(i)}});
    json::object reply{{"ok", true}, {"start", "2025-01-01"}, {"end", "2025-03-31"}, {"error", ""}};
    // Both arrays are moved in rather than copied, so neither may be read after this point.
    reply["tickets_caisse"] = std::move(receipts);
    reply["events"] = std::move(events);
    return json::serialize(reply);
}

ComptabiliteTab::Params params()
{
    ComptabiliteTab::Params p;
    p.start = QStringLiteral("2025-01-01 04:00:00");
    p.end = QStringLiteral("2025-03-31 00:00:00");
    p.serviceTime = QStringLiteral("04:00:00");
    p.periodLabel = QStringLiteral("Trimestre");
    return p;
}

// Layout requests go out first, so the widgets have their new geometry before the other pending
// events are handled. Both calls run on the spot, with no event loop to wait for.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

void BM_ComptaRecordsFromJson(benchmark::State &state)
{
    // The text is made once, ahead of the loop: the time covers the parse and the conversion to
    // records, not the writing of the JSON.
    const std::string text = longPeriod();
    for (auto _ : state) {
        P4VComptaResult result = P4VComptaResult::fromApiJson(boost::json::parse(text).as_object());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ComptaRecordsFromJson)->Unit(benchmark::kMillisecond);

// The records applied: the page's cards and tables built and laid out, then its first screen drawn.
void BM_ComptaPageBuild(benchmark::State &state)
{
    const P4VComptaResult records = P4VComptaResult::fromApiJson(boost::json::parse(longPeriod()).as_object());
    ComptabiliteTab page(params(), false);
    page.resize(p4vScaledPx(1400), 900);
    page.show();
    settle();
    QPixmap screen(page.size());
    QElapsedTimer clock;
    for (auto _ : state) {
        // showResult is given its argument by move, so each round needs a fresh copy. It is taken
        // before the clock starts and stays out of the reported time.
        P4VComptaResult result = records;
        clock.start();
        page.showResult(std::move(result));
        settle();
        page.render(&screen);
        // Manual time is given in seconds: 40,000,000 ns is reported as 0.04 s, shown as 40 ms.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Objects released with deleteLater go away only when this event is delivered, and no
        // event loop runs here to do it. Without this step they could pile up from round to round;
        // it comes after the time is set, so it isn't counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ComptaPageBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// One scroll step through the journal: the screen drawn again at the new place.
void BM_ComptaScrollStep(benchmark::State &state)
{
    ComptabiliteTab page(params(), false);
    page.resize(p4vScaledPx(1400), 900);
    page.show();
    page.showResult(P4VComptaResult::fromApiJson(boost::json::parse(longPeriod()).as_object()));
    settle();
    QScrollArea *scroll = page.findChild<QScrollArea *>(QStringLiteral("comptaScroll"));
    if (!scroll) {
        state.SkipWithError("no scrolling page");
        // SkipWithError only marks the run as failed and doesn't leave the function, so the return
        // keeps the null pointer from being used below.
        return;
    }
    QScrollBar *bar = scroll->verticalScrollBar();
    QPixmap screen(page.size());
    int position = 0;
    for (auto _ : state) {
        // The position wraps at the end of the range: with a maximum of 10000 it goes 997, 1994
        // and so on to 9970, then 967. The lower bound of 1 avoids a division by zero when the
        // page has nothing to scroll.
        position = (position + 997) % std::max(1, bar->maximum());
        bar->setValue(position);
        page.render(&screen);
    }
    state.counters["height_px"] = bar->maximum();
}
BENCHMARK(BM_ComptaScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when it is constructed. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    // Initialize takes the flags it knows out of argv; an argument still left after that ends the
    // program with code 1 before a benchmark runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The home page's refresh: a full dashboard reply read from its JSON text and the page rebuilt
// from it, laid out at 1400 px (target: under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <memory>

#include <boost/json.hpp>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QScrollArea>

#include "api/dashboard_records.h"
#include "api/mobile_api_client.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/theme.h"
#include "dashboard/dashboard_tab.h"
#include "entry/root_navigator.h"
#include "shell/home_shell.h"
#include "bench_main.h"

namespace {

// A navigator that does nothing, just enough to construct the shell. It reports every widget as
// shown, and pop() always answers that nothing was closed.
struct BenchNavigator : P4VRootNavigator {
    void openHome(std::shared_ptr<P4VMobileApiClient>, P4VMobileSession, P4VMobileAppConfig, bool, bool) override {}
    void openLogin(bool, P4VMobileAppConfig) override {}
    void push(QWidget *) override {}
    bool pop(QWidget *) override { return false; }
    bool isShown(const QWidget *) const override { return true; }
    void toggleTheme() override {}
    p4v::engine::PluginRegistry *plugins() const override { return nullptr; }
};

// A reply with every block of the page: a month of bars, ten employees, six payment methods.
std::string fullReply()
{
    namespace json = boost::json;
    // The short blocks are written out as JSON, and the long lists are added below by loops before
    // the whole is turned back into text.
    json::object reply = json::parse(R"({
      "ok": true, "service_time": "04:00:00",
      "alerts": [
        {"tone": "warning", "icon": "thermometer", "text": "Il faut relever la température et nettoyer 3 éléments depuis hier.", "action": "temperature_due", "slot_key": "midi"},
        {"tone": "success", "icon": "check-circle", "text": "Service calme : 12,50€ encaissés", "action": ""}],
      "kpis": {"unpaid_amount": 42.5, "unpaid_count": 2, "rent_score": 72, "rent_bar": 72, "rent_trend_class": "up", "rent_trend_pct": "12,4",
               "loss_score": 8, "loss_bar": 8, "loss_trend_class": "down", "loss_trend_pct": "7.5"},
      "loss_alerts": [{"tone": "danger", "icon": "x-circle", "label": "Commandes non encaissées", "amount": 42.5, "prefix": "-"},
                      {"tone": "warning", "icon": "tag", "label": "Remises", "amount": 6}],
      "mini_cards": [{"key": "sales", "label": "Ventes", "value": 1234.56, "trend_class": "up", "trend_pct": "8"},
                     {"key": "losses", "label": "Pertes", "value": 42.5, "trend_class": "up", "trend_pct": "3"},
                     {"key": "orders", "label": "Commandes", "value": 37},
                     {"key": "caisse", "value": 21, "trend_class": "up", "trend_pct": "5"}, {"key": "web", "value": 9},
                     {"key": "uber", "value": 4}, {"key": "deliveroo", "value": 3}],
      "average_basket": {"key": "average_basket", "label": "Panier moyen", "value": 33.37},
      "caisse": {"is_open": 1, "auto_message": "Clôture automatique à 04:00"},
      "sales_cards": {
        "products": [{"name": "Burger", "total": 240, "share": 31}, {"name": "Frites", "total": 80.5, "share": 10},
                     {"name": "Salade", "total": 60, "share": 8}, {"name": "Tarte", "total": 40, "share": 5},
                     {"name": "Café", "total": 20, "share": 3}],
        "rayons": [{"name": "Plats", "color": "bleu-bg", "total": 420, "share": 54}, {"name": "Boissons", "color": "second", "total": 60, "share": 8}],
        "activity": {"days": ["2026-03-01", "2026-03-02"], "slots": ["10h-12h", "12h-14h"], "counts": [[3, 4], [1, 0]], "grid_max": 4}},
      "start_prompts": {"connect": true, "inventory": true, "lock": true, "settings": true}
    })").as_object();
    // The remainders keep the bars inside the scale of 400: day 23 gives 391, and day 24 would
    // give 408 but wraps to 8. The comparison values wrap at 380 in the same way, day 30 giving
    // 10. Only every fifth day has a tick label, and days 21 to 31 are marked as future.
    json::array bars;
    for (int day = 1; day <= 31; ++day)
        bars.push_back(json::object{{"day", day}, {"value", day * 17 % 400}, {"label", std::to_string(day) + " mars"},
                                    {"tick", day % 5 == 0 ? std::to_string(day) : ""}, {"comparison_value", day * 13 % 380},
                                    {"is_future", day > 20}});
    reply["chart"] = json::object{{"total_value", 5120.4}, {"scale_max", 400}, {"rentabilite_base", 250}, {"bars", std::move(bars)},
                                  {"comparison_label", "février 2026"}, {"period", "month"}};
    // Even ids are running and ids 3, 6 and 9 have no work today, so employee 6 has both flags at
    // once and the others cover the remaining combinations.
    json::array users;
    for (int id = 1; id <= 10; ++id)
        users.push_back(json::object{{"id", id}, {"name", "Employé " + std::to_string(id)}, {"running", id % 2 == 0},
                                     {"start_hm", "08:15"}, {"no_work_today", id % 3 == 0}});
    reply["pointage_users"] = std::move(users);
    json::array methods;
    for (const char *label : {"Carte bancaire", "Espèces", "Ticket restaurant", "Chèque", "Uber Eats", "Deliveroo"})
        methods.push_back(json::object{{"label", label}, {"count", 3}, {"amount", 42.5}});
    reply["payment_methods"] = std::move(methods);
    return json::serialize(reply);
}

// Each round parses the text into next, and the shell's refresh fetches it from there through the
// data source, so the page gets its data by way of the shell rather than directly. The setup order
// matters: source, shell, a first refresh, then the page.
void BM_DashboardReplyToPage(benchmark::State &state)
{
    // The shell's own page 0 stays a placeholder: only the page under test rebuilds.
    HomeShell::clearRegistry();
    const std::string text = fullReply();
    // The dashboard fetch below holds this by reference. It is declared before the source and the
    // shell, so it is destroyed after them.
    std::optional<P4VDashboardResult> next;
    P4VShellDataSource source;
    // The other fetches answer at once with empty results, so they add no server wait and next to
    // no data to the shell.
    source.fetchOrders = [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchPreparationOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
    source.fetchPerte = [](QString, QString) -> QCoro::Task<P4VPerteResult> { co_return P4VPerteResult{}; };
    source.fetchOrder = [](std::int64_t, QString) -> QCoro::Task<Order> { co_return Order{}; };
    source.fetchDashboard = [&next](QString, QString, QString) -> QCoro::Task<P4VDashboardResult> {
        // Reads whatever the loop stored last, and copies it so that next stays filled if the
        // shell fetches more than once. Before the first reply is stored, an empty result is
        // returned.
        P4VDashboardResult result = next ? *next : P4VDashboardResult{};
        co_return result;
    };
    auto client = std::make_shared<P4VMobileApiClient>(QStringLiteral("http://127.0.0.1:9"));
    client->restoreToken(QStringLiteral("bench"));
    P4VMobileSession session;
    session.token = QStringLiteral("bench");
    session.entreprise = 1;
    session.userId = 1;
    BenchNavigator navigator;
    HomeShell::Options options;
    options.dataSource = source;
    HomeShell shell(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr, std::move(options));
    // Stopped before the rounds begin, so that live order updates don't add work to the measured
    // time.
    shell.liveData().stopOrdersRealtime();
    next = P4VDashboardResult::fromApiJson(boost::json::parse(text).as_object());
    // Turns a coroutine into a blocking call: wrap() awaits the task, sets done and quits the
    // local loop. The captured variables stay valid because run returns only once done is set.
    auto run = [](QCoro::Task<> task) {
        bool done = false;
        QEventLoop loop;
        auto wrap = [&]() -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
            loop.quit();
        };
        auto running = wrap();
        // A task that never suspends has finished by now, and its quit() went to a loop that
        // wasn't running yet. Entering the loop then would hang the benchmark.
        if (!done)
            loop.exec();
    };
    // The first refresh comes before the page exists, so the page is built from a shell that
    // already holds the full reply, and the timed rounds measure a refresh rather than a first
    // fill.
    run(shell.refreshDashboard(true));
    DashboardTab page(shell);
    page.resize(p4vScaledPx(1406), 900);
    page.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    for (auto _ : state) {
        // The clock covers the parse, the refresh and the layout. Nothing is drawn explicitly in
        // the loop, so this isn't the time to a finished picture.
        clock.start();
        next = P4VDashboardResult::fromApiJson(boost::json::parse(text).as_object());
        run(shell.refreshDashboard(true));
        // The new blocks laid out at the page's width.
        page.scrollArea()->widget()->layout()->activate();
        // Requests still queued after activate() are delivered here, inside the timed part;
        // otherwise their layout work would slip into a later round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Converts nanoseconds to the seconds that manual time expects: 16,000,000 ns becomes
        // 0.016 s, the 16 ms of one frame.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Blocks that a rebuild dropped with deleteLater are destroyed here, after the time is
        // set, so that they neither count nor build up over the 100 rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Every round feeds the same text, so this count shows whether the page really rebuilt each
    // time. A figure well below 100 would mean that some rounds timed a refresh without a rebuild.
    state.counters["rebuilds"] = page.rebuildCount();
    HomeShell::clearRegistry();
}
BENCHMARK(BM_DashboardReplyToPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    return p4vRunBenchmarks<QApplication>(argc, argv, p4vLoadBenchAssets);
}

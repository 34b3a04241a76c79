/*
 * Builds a real home shell around a fake HTTP server, so that tests drive the dashboard through
 * the client, the live data and the widgets together. The dashboard route answers with the
 * dashboardJson member as it is at each request: change it before makeShell() for the first load,
 * or later for the next refresh. makeShell() waits for a first result and tabOf() for the visible
 * page, so call them in that order. The page registry, the secure storage and the notice timings
 * are shared by the whole process, so SetUp() prepares them and TearDown() undoes that.
 */
#pragma once
// A signed-in shell whose home page is the dashboard, talking to the fake server for the
// dashboard and its actions (the other lists answer empty at once).

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <boost/json.hpp>
#include <QSettings>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/notice.h"
#include "dashboard/dashboard_registration.h"
#include "dashboard/dashboard_tab.h"
#include "entry/root_navigator.h"
#include "shell/app_lock_storage.h"
#include "shell/home_shell.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

namespace p4v::test {

// A navigator that goes nowhere. isShown() answers true for any widget, so a caller asking whether
// its page is in front gets a yes; pop() reports that nothing was removed and there is no plugin
// registry.
struct QuietNavigator : P4VRootNavigator {
    void openHome(std::shared_ptr<P4VMobileApiClient>, P4VMobileSession, P4VMobileAppConfig, bool, bool) override {}
    void openLogin(bool, P4VMobileAppConfig) override {}
    void push(QWidget *) override {}
    bool pop(QWidget *) override { return false; }
    bool isShown(const QWidget *) const override { return true; }
    void toggleTheme() override {}
    p4v::engine::PluginRegistry *plugins() const override { return nullptr; }
};

// A full reply of the dashboard route: every block of the page has something to show.
inline const char *kFullDashboard = R"({
  "ok": true,
  "service_time": "04:00:00",
  "period_label": "Aujourd’hui",
  "alerts": [
    {"tone": "warning", "icon": "thermometer", "text": "Il faut relever la température et nettoyer 3 éléments depuis hier.", "action": "temperature_due", "slot_key": "midi"},
    {"tone": "danger", "icon": "alert-triangle", "text": "2 anomalies <b>sanitaires</b>", "action": "haccp_incidents"},
    {"tone": "success", "icon": "check-circle", "text": "Service momentanement <i>calme</i> : 12,50€ encaissés", "action": ""}
  ],
  "kpis": {"unpaid_amount": 42.5, "unpaid_count": 2, "rent_score": 72, "rent_bar": 72, "rent_trend_class": "up", "rent_trend_pct": "12,4",
           "loss_score": 8, "loss_bar": 8, "loss_trend_class": "down", "loss_trend_pct": "−7.5"},
  "chart": {"total_value": 1234.569, "scale_max": 400, "rentabilite_base": 250, "period": "month", "comparison_label": "mars 2025",
            "bars": [
              {"day": 1, "value": 120, "label": "1 avril", "tick": "1", "threshold_pct": 50, "orange_pct": 40, "comparison_value": 100},
              {"day": 2, "value": 300, "label": "2 avril", "tick": "", "threshold_pct": 150, "orange_pct": 90, "comparison_value": null},
              {"day": 3, "value": 0, "label": "3 avril", "tick": "", "comparison_value": 180},
              {"day": 4, "value": 380, "label": "4 avril", "tick": "", "threshold_pct": 50, "orange_pct": 20, "comparison_value": 220},
              {"day": 5, "value": 0, "label": "5 avril", "tick": "5", "is_future": true}
            ]},
  "loss_alerts": [
    {"tone": "danger", "icon": "x-circle", "label": "Commandes non encaissées", "amount": 42.5, "prefix": "-"},
    {"tone": "warning", "icon": "tag", "label": "Remises du jour", "amount": 6, "prefix": ""},
    {"tone": "success", "icon": "check-circle", "label": "Aucune perte Uber", "amount": 0, "prefix": ""}
  ],
  "has_loss_alerts": true,
  "module_permissions": {},
  "checkout_scan_orders": true,
  "mini_cards": [
    {"key": "sales", "label": "Ventes", "value": 1234.56, "trend_class": "up", "trend_pct": "8"},
    {"key": "losses", "label": "Pertes", "value": 42.5, "trend_class": "up", "trend_pct": "3"},
    {"key": "orders", "label": "Commandes", "value": 37, "trend_class": "flat", "trend_pct": "0"},
    {"key": "caisse", "label": "Caisse", "value": 21, "trend_class": "up", "trend_pct": "5"},
    {"key": "web", "label": "Site", "value": 9, "trend_class": "down", "trend_pct": "2"},
    {"key": "uber", "label": "Uber", "value": 4, "trend_class": "flat", "trend_pct": "0"},
    {"key": "deliveroo", "label": "Deliveroo", "value": 3, "trend_class": "flat", "trend_pct": "0"}
  ],
  "average_basket": {"key": "average_basket", "label": "Panier moyen", "value": 33.37, "trend_class": "down", "trend_pct": "1"},
  "pointage_users": [
    {"id": 7, "name": "Léa Martin", "initials": "LM", "running": true, "worked_today": true, "no_work_today": false, "start_hm": "08:15"},
    {"id": 8, "name": "Hugo Bernard #2", "running": false, "worked_today": false, "no_work_today": true},
    {"id": 9, "name": "Inès Petit", "running": false, "worked_today": true, "no_work_today": false, "last_end_hm": ""}
  ],
  "caisse": {"is_open": 1, "x_count": 2, "action_label": "Fermer la caisse", "action_tone": "danger", "auto_message": "Clôture automatique à 04:00"},
  "payment_methods": [
    {"label": " Carte bancaire ", "count": 3, "amount": "12,50"},
    {"label": "Espèces", "count": 1, "amount": 20}
  ],
  "sales_cards": {
    "products": [{"name": "Burger maison", "image": "", "total": 240, "share": 31}, {"name": "Frites", "total": 80.5, "share": 10}],
    "rayons": [{"name": "Plats", "color": "bleu-bg", "total": 420, "share": 54}, {"name": "Boissons", "color": "second", "total": 60, "share": 8}],
    "activity": {"days": ["2025-04-01"], "slots": ["10h-12h"], "counts": [[3]], "grid_start": 0, "grid_max": 3}
  },
  "start_prompts": {"connect": true, "inventory": true, "lock": true, "settings": true}
})";

// The shell holds the address of navigator and a data source tied to client. Keep it in a local
// variable of the test: it is then destroyed before TearDown() runs and before the members it
// relies on.
class DashboardShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first: it drops whatever an earlier test registered, and done after the
        // next line it would remove the dashboard pages too.
        HomeShell::clearRegistry();
        p4vRegisterDashboardPages();
        // Settings persist between tests, so a stored lock preference is removed before a shell
        // can restore it.
        QSettings().remove(QString::fromLatin1(P4VAppLockStorage::kPreferenceKey));
        // Only the address of a member is handed over, which is why TearDown() sets it back to
        // null before the fixture goes away.
        P4VMobileSessionStorage::setSecureStorage(&store);
        // Order events are never answered: each responder is kept in held, so the request stays
        // pending and no event disturbs a test.
        server.onDeferred("GET", "/orders_events.php",
                          [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; });
        server.on("GET", "/dashboard.php", [this](const RecordedRequest &) { return FakeResponse::json(dashboardJson); });
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        // The client and the session carry the same token, as after a sign-in.
        client->restoreToken(QStringLiteral("tok"));
        session.token = QStringLiteral("tok");
        session.entreprise = 4;
        session.userId = 2;
        // Saved before the change, so that TearDown() can put the real timings back. With a slide
        // of 0 ms, notices need no animation time.
        savedTimings = p4vNoticeTimings();
        p4vNoticeTimings().slideMs = 0;
    }
    void TearDown() override
    {
        // Dismissed while the slide is still 0 ms, and before the next test, which could otherwise
        // read this notice as its own.
        p4vDismissNotice();
        p4vNoticeTimings() = savedTimings;
        HomeShell::clearRegistry();
        P4VMobileSessionStorage::setSecureStorage(nullptr);
    }

    // The client's dashboard route; the other lists empty.
    P4VShellDataSource source()
    {
        // Built on a plain pointer, so the source is usable only while client lives.
        P4VShellDataSource s = p4vClientDataSource(client.get());
        // This and the three fetches below finish at once without asking the server, so the lists
        // add no requests or delays.
        s.fetchOrders = [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
        s.fetchPreparationOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
        s.fetchDeliveryOrders = []() -> QCoro::Task<P4VOrdersResult> { co_return P4VOrdersResult{}; };
        s.fetchPerte = [](QString, QString) -> QCoro::Task<P4VPerteResult> { co_return P4VPerteResult{}; };
        return s;
    }

    // Set session and dashboardJson before calling: the shell is built from the session here and
    // loads its first dashboard before this returns.
    std::unique_ptr<HomeShell> makeShell(QSize size = QSize(1400, 900))
    {
        HomeShell::Options options;
        options.dataSource = source();
        auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                                 std::move(options));
        shell->resize(size);
        shell->show();
        // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions returning
        // void. After 5 seconds the failure is recorded and the shell is returned anyway, perhaps
        // without a dashboard.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored() && shell->liveData().dashboard(); }, 5000));
        return shell;
    }

    // Null when no page was found within 3 seconds, so callers check the pointer before using it.
    DashboardTab *tabOf(HomeShell &shell)
    {
        DashboardTab *tab = nullptr;
        // The search is repeated at each poll and tab keeps the last page found, so a page created
        // late is still picked up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (tab = shell.findChild<DashboardTab *>()) && tab->isVisible(); }, 3000));
        QTest::qWait(20); // its first layout
        return tab;
    }

    // Empty when no notice is up, so a comparison fails with a readable message instead of
    // following a null pointer.
    QString noticeText() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }

    FakeServer server;
    FakeSecureStorage store;
    std::shared_ptr<P4VMobileApiClient> client;
    P4VMobileSession session;
    QuietNavigator navigator;
    // GoogleTest builds a new fixture for each test, so a change made here does not reach the next
    // one.
    QByteArray dashboardJson = kFullDashboard;
    QList<std::shared_ptr<Responder>> held;
    P4VNoticeTimings savedTimings;
};

} // namespace p4v::test

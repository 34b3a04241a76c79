// The reports page's frame: its spinner, its error with "Réessayer", the header and its two
// actions, the breakdowns (spinner, unavailable card and its retry, the activity grid), the page of
// a shell that follows the orders period, and screenshots in both themes.
#include "dashboard/dashboard_fixture.h"

#include <QAbstractButton>
#include <QPushButton>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_table.h"
#include "dashboard/report_activity_grid.h"
#include "dashboard/report_cards.h"
#include "dashboard/report_losses_chart.h"
#include "dashboard/report_tables.h"
#include "dashboard/reports_tab.h"

namespace p4v::test {
namespace {

// The counts are seven days by five slots and peak at 8, the grid's maximum. The second rayon has
// an empty name and a text where its sales list should be, and some cells have no direction or
// change, so the cards must cope with partial data.
constexpr const char *kBreakdowns =
    R"({"ok":true,"payload":{"columns":["Total","Caisse","Livraison"],
        "rayons":[{"name":"Burgers","color":"rouge","sales":[{"value":120.5,"direction":"up","change":"12"},{"value":80,"direction":"flat","change":"0"},{"value":40.5,"direction":"down","change":"4"}],
                   "qty":[{"value":14},{"value":9},{"value":5}],"share":[{"value":62.5,"direction":"up","change":"3"},{"value":70},{"value":50}]},
                  {"name":"","color":"bleu","sales":"absent"}],
        "activity":{"days":["2025-02-24","2025-02-25","2025-02-26","2025-02-27","2025-02-28","2025-03-01","2025-03-02"],
        "slots":["10h-12h","12h-14h","14h-16h","18h-20h","20h-22h"],
        "counts":[[0,4,1,3,2],[1,6,0,5,4],[0,3,1,2,2],[2,8,2,6,5],[1,7,1,8,7],[0,5,2,7,6],[0,2,0,1,0]],"grid_start":0,"grid_max":8,
        "losses":[4,0,12.5,3,7,0,9.25],"loss_period_days":3}}})";

// Orders of every channel, with options and preparation dates; the full record of each is itself.
constexpr const char *kOrders = R"([
  {"id":1,"uuid":"u1","amount":18.5,"payment_status":1,"type":"caisse","mode":"sp","date_envoi":"2025-03-01 12:00:00","date_preparation":"12:09",
   "items":[{"name":"Burger","quantity":1,"unit_price":14.5,"options":[{"uuid_option":"o1","base":"Cuisson","value":"Saignant","price":0},{"uuid_option":"o2","base":"Sauces","value":"Cheddar","price":1}]}]},
  {"id":2,"uuid":"u2","amount":24,"payment_status":1,"type":"uber","mode":"dbu","restaurant_uuid":"b1","date_envoi":"2025-03-01 12:30:00","date_preparation":"2025-03-01 12:42:30",
   "items":[{"name":"Burger","quantity":1,"unit_price":14.5,"options":[{"uuid_option":"o3","base":"Sauces","value":"Barbecue","price":0.5}]},{"name":"Frites","quantity":2,"unit_price":4}]},
  {"id":3,"uuid":"u3","amount":9,"payment_status":1,"type":"web","mode":"ae","items":[{"name":"Cookie","quantity":3,"unit_price":3}]},
  {"id":4,"uuid":"u4","amount":12,"payment_status":1,"type":"externe","mode":"del","integrator_id":7,"platform_label":"Zelty","items":[{"name":"Wrap","quantity":1,"unit_price":12}]},
  {"id":5,"uuid":"u5","amount":30,"payment_status":0,"type":"caisse","mode":"ae","items":[{"name":"Salade","quantity":1,"unit_price":30}]}
])";

// Looks the order up by uuid in the same list the listing serves, so both copies of an order
// agree. An unknown uuid gives a refusal, not an empty order.
QByteArray orderJson(const QString &uuid)
{
    const boost::json::array orders = boost::json::parse(kOrders).as_array();
    for (const boost::json::value &order : orders) {
        if (order.as_object().at("uuid").as_string() == uuid.toStdString())
            return QByteArray::fromStdString(R"({"ok":true,"order":)" + boost::json::serialize(order) + "}");
    }
    return R"({"ok":false,"message":"Commande introuvable"})";
}

// Returns the first descendant that has the text and is not hidden within root. The root itself is
// not searched, and a match on a hidden page is passed over, so a null result can mean either
// absent or hidden.
QWidget *seenText(QWidget *root, const QString &text)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widgetHasText(widget, text) && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

// Finds a header action by its tooltip and returns null when there is none. Callers look it up
// afresh instead of keeping a pointer, which stays right even if a redraw replaces the button.
ReportHeaderButton *headerButton(QWidget *root, const QString &tooltip)
{
    for (auto *button : root->findChildren<ReportHeaderButton *>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

// Replaces the shell fixture's replies for the reports. The handlers read the members below at
// each request, so a test can change a reply or a delay between two loads without registering
// anything again.
class ReportsTabTest : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
        // Only the period starting on 1 March has orders, unless ordersEveryPeriod is set. The
        // comparison period is then empty, and the expected figures depend on a single list.
        server.on("GET", "/orders.php", [this](const RecordedRequest &request) {
            const QString start = request.query.queryItemValue(QStringLiteral("start_sql"), QUrl::FullyDecoded)
                                      .replace(QLatin1Char('+'), QLatin1Char(' '));
            // The orders in the current period only (the previous one is empty).
            FakeResponse response = FakeResponse::json(
                start == QLatin1String("2025-03-01 04:00:00") || ordersEveryPeriod
                    ? QByteArray(R"({"ok":true,"orders":)") + kOrders + "}"
                    : QByteArray(R"({"ok":true,"orders":[]})"));
            response.delayHeadMs = ordersDelayMs;
            // Decoded in the same way as above, so tests can look for a start in its plain SQL
            // form.
            ordersAsked << request.query.queryItemValue(QStringLiteral("start_sql"), QUrl::FullyDecoded)
                               .replace(QLatin1Char('+'), QLatin1Char(' '));
            return response;
        });
        server.on("GET", "/order.php", [](const RecordedRequest &request) {
            return FakeResponse::json(orderJson(request.query.queryItemValue(QStringLiteral("uuid"))));
        });
        // The uuid b1 is also the restaurant_uuid of order 2, which is how that order's row can
        // carry the brand's name.
        server.onJson("GET", "/virtual_restaurants.php",
                      R"({"ok":true,"items":[{"id":4,"uuid":"b1","platform":"deliveroo","name":"Bastille Burgers"}]})");
        server.on("GET", "/reports.php", [this](const RecordedRequest &) { return FakeResponse::json(breakdowns); });
    }

    // Builds fresh parameters on each call, so a test can alter its copy. No period label is set,
    // which makes the header show dates unless the test adds one.
    ReportsTab::Params params()
    {
        ReportsTab::Params p;
        p.client = client;
        p.startSql = QStringLiteral("2025-03-01 04:00:00");
        p.endSql = QStringLiteral("2025-03-02 03:59:59");
        p.serviceTime = QStringLiteral("04:00:00");
        p.onOpenPeriod = [this] { ++periodOpened; };
        // The co_return makes this lambda a coroutine that finishes without suspending. The
        // shell's share of a manual refresh therefore takes no time, and only its calls are
        // counted.
        p.onRefresh = [this]() -> QCoro::Task<> {
            ++shellRefreshes;
            co_return;
        };
        return p;
    }

    QByteArray breakdowns = kBreakdowns;
    QStringList ordersAsked;
    int ordersDelayMs = 0;
    // Set when a test changes period and needs orders in each one.
    bool ordersEveryPeriod = false;
    int periodOpened = 0;
    int shellRefreshes = 0;
};

} // namespace

TEST_F(ReportsTabTest, FrameHeaderAndBreakdowns)
{
    // Slows the listing enough for the spinner, and later the disabled button, to be observed.
    ordersDelayMs = 60;
    breakdowns = R"({"ok":true,"payload":{"columns":[]}})"; // refused: no activity
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1000), p4vScaledPx(800));
    tab.show();
    // The event loop has not been run by a wait yet, so no reply can have replaced the spinner.
    EXPECT_NE(tab.findChild<QWidget *>(QStringLiteral("reportsLoading")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading(); }, 5000));
    // The wait ends as soon as the state changes. Pending events must still run for the page to be
    // redrawn before its widgets are searched.
    QCoreApplication::processEvents();

    EXPECT_NE(seenText(&tab, QStringLiteral("Rapports")), nullptr);
    // The header shows the calendar day of each bound, so a period ending on 2 March at 03:59:59
    // reads 02/03/2025, even though the service day is that of 1 March.
    EXPECT_NE(seenText(&tab, QStringLiteral("01/03/2025 → 02/03/2025")), nullptr); // no label: the days loaded
    ReportHeaderButton *refresh = headerButton(&tab, QStringLiteral("Actualiser les rapports"));
    ReportHeaderButton *period = headerButton(&tab, QStringLiteral("Changer la période des rapports"));
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(period, nullptr);
    EXPECT_TRUE(refresh->isEnabled());
    click(period);
    EXPECT_EQ(periodOpened, 1);

    // The breakdowns could not be read: the card and its retry, which asks again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seenText(&tab, QStringLiteral("Rayons et affluence indisponibles")); }, 3000));
    // The rest of the page stays.
    EXPECT_NE(tab.findChild<QWidget *>(QStringLiteral("reportsProductTotals")), nullptr);
    // The orders and the breakdowns load separately, so unreadable breakdowns replace only their
    // own part of the page.
    EXPECT_NE(tab.findChild<QWidget *>(QStringLiteral("reportsPlatforms")), nullptr);
    // The good reply has to be in place before the click, because the handler reads this member
    // when the request arrives.
    breakdowns = kBreakdowns;
    click(findWidgetByText<QPushButton>(&tab, QStringLiteral("Réessayer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.findChild<ReportActivityGrid *>() != nullptr; }, 3000));
    // One request for the first load and one for the retry. The retry asks for the breakdowns
    // alone.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/reports.php")).size(), 2);
    EXPECT_NE(seenText(&tab, QStringLiteral("Affluence")), nullptr);
    EXPECT_NE(seenText(&tab, QStringLiteral("Commandes payées par créneau de 2 h")), nullptr);

    // The manual refresh: the breakdowns again, the shell's refresh, then the reports; disabled
    // while it runs.
    const int before = tab.state().completedRefreshes();
    click(headerButton(&tab, QStringLiteral("Actualiser les rapports")));
    // The button is looked up on each poll, and the 60 ms delay on the listings keeps the disabled
    // state visible long enough to be caught.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto *button = headerButton(&tab, QStringLiteral("Actualiser les rapports"));
        return button && !button->isEnabled();
    }, 2000));
    // Compared with the count taken before the click, so the test does not depend on how many
    // loads came earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.state().completedRefreshes() == before + 1; }, 5000));
    EXPECT_EQ(shellRefreshes, 1);
    // The first load, the retry and the manual refresh make three.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/reports.php")).size(), 3);
}

TEST(ReportKeyFigures, TrendBadgesAndMoney)
{
    // The cases cover the edges. A previous value of 0 cannot be divided by, so any rise from it
    // reads 100%, and 0 against 0 gives no badge. Percentages are rounded: 2.4 gives 2, 2.5 gives
    // 3, and 0.4 rounds to 0 and shows nothing. A difference as small as 0.0000004 also counts as
    // no change.
    const struct {
        double current;
        double previous;
        QString text;
    } cases[] = {{45.5, 0, QStringLiteral("↑100%")}, {0, 0, {}},          {0, 80, QStringLiteral("↓100%")},
                 {102.4, 100, QStringLiteral("↑2%")}, {102.5, 100, QStringLiteral("↑3%")}, {100.4, 100, {}},
                 {10.0000004, 10, {}}};
    for (const auto &c : cases)
        EXPECT_EQ(ReportsState::trendText(ReportsState::trend(c.current, c.previous)), c.text) << c.current << " " << c.previous;
    // A fall is red and a rise is green. Going from 2 to 1 is -50% and from 1 to 2 is +100%.
    EXPECT_EQ(ReportsState::trendColor(ReportsState::trend(1, 2)), QColor(0xFF, 0x42, 0x42));
    EXPECT_EQ(ReportsState::trendColor(ReportsState::trend(2, 1)), QColor(0x2D, 0xC7, 0x02));
    // Always two decimals with a point, and no space before the sign.
    EXPECT_EQ(ReportsState::money(12.5), QStringLiteral("12.50€"));
}

TEST_F(ReportsTabTest, FourKeyFiguresTwoOrFourInARow)
{
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1000), p4vScaledPx(800));
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading(); }, 5000));
    QCoreApplication::processEvents();
    QStringList labels;
    QStringList values;
    // Labels and values are gathered separately by object name, so the same index in both lists
    // stands for the same figure.
    for (auto *label : tab.findChildren<DashboardText *>(QStringLiteral("reportsFigureLabel")))
        labels << label->text();
    for (auto *value : tab.findChildren<DashboardText *>(QStringLiteral("reportsFigureValue")))
        values << value->text();
    EXPECT_EQ(labels, (QStringList{"ventes totales", "commandes totales", "articles vendus", QStringLiteral("pertes estimées")}));
    // The server's sales total of the period wins over the 63.50€ of the client's paid orders.
    EXPECT_EQ(values.first(), QStringLiteral("1234.56€"));
    // Five orders are listed, but order 5 is unpaid and is not counted.
    EXPECT_EQ(values[1], "4");
    auto *grid = tab.findChild<ComptaCardGrid *>(QStringLiteral("reportsKeyFigures"));
    ASSERT_NE(grid, nullptr);
    // Tests both sides of the breakpoint. The grid's own width includes the room for the card
    // shadows, so that room is added to the span before scaling.
    for (const double span : {768.0, 769.0}) {
        const QMarginsF room = p4vCardShadowRoom();
        const double pixels = p4vScaled(span + room.left() + room.right());
        // Rounding goes away from the breakpoint. At a scale of 1.1 with no shadow room, 768 is
        // 844.8 pixels and 769 is 845.9. Rounding the first up to 845 would already exceed 768
        // once scaled back and give four columns by accident.
        grid->resize(int(span > 768 ? std::ceil(pixels) : std::floor(pixels)), grid->height());
        EXPECT_EQ(grid->columns(), span > 768 ? 4 : 2) << span;
    }
}

TEST_F(ReportsTabTest, AFailedLoadShowsItsMessageAndRetries)
{
    ReportsTab::Params p = params();
    // Without a client the load fails before any request, which gives a failure that does not
    // depend on the server.
    p.client = nullptr;
    ReportsTab tab(p);
    tab.resize(p4vScaledPx(900), p4vScaledPx(700));
    tab.show();
    // A failed load also ends the loading state, otherwise the spinner would never give way to the
    // message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading(); }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.state().error(), QStringLiteral("Session API absente."));
    EXPECT_NE(seenText(&tab, QStringLiteral("Session API absente.")), nullptr);
    // The error takes the place of the whole page, so the header and its actions are gone and the
    // retry button is the only way on.
    EXPECT_EQ(tab.findChild<ReportHeaderButton *>(), nullptr); // no header
    const int before = tab.state().completedRefreshes();
    click(findWidgetByText<QPushButton>(&tab, QStringLiteral("Réessayer")));
    // The client is still missing, so the retry fails too. It is counted all the same, because
    // completedRefreshes counts the loads that ended and not just those that succeeded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.state().completedRefreshes() == before + 1; }, 3000));
}

TEST_F(ReportsTabTest, TheShellsPageFollowsItsPeriod)
{
    auto shell = makeShell();
    // Index 7 is the reports page in the shell.
    shell->selectPage(7);
    ReportsTab *tab = nullptr;
    // The lambda stores the pointer it finds, so the last successful poll leaves tab ready for the
    // checks that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tab = shell->findChild<ReportsTab *>()) && tab->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->state().completedRefreshes() == 1; }, 5000));
    // Taken once the first load is over, so any growth afterwards must come from a new load.
    const int asked = int(ordersAsked.size());
    // Another shell refresh with the same period reloads nothing.
    runTask(shell->liveData().refreshDashboard(true));
    // A reload started by mistake would be sent asynchronously. This pause gives it time to reach
    // the server before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(ordersAsked.size(), asked);
    // Another period: the same page loads it.
    runTask(shell->applyOrdersPeriod(QDate(2025, 2, 1), QDate(2025, 2, 7), QStringLiteral("custom"), QStringLiteral("04:00:00")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->state().completedRefreshes() == 2; }, 5000));
    // The page must be kept and given the new period. A new one would lose its state, and its
    // refresh count would start again instead of reaching 2.
    EXPECT_EQ(shell->findChild<ReportsTab *>(), tab);
    // The last day chosen, 7 February, is included. With a service time of 04:00 it ends on 8
    // February at 03:59:59.
    EXPECT_EQ(tab->state().appliedRange(), (ReportRangeSql{"2025-02-01 04:00:00", "2025-02-08 03:59:59"}));
    EXPECT_TRUE(ordersAsked.contains(QStringLiteral("2025-01-25 04:00:00"))); // the seven days before
}

namespace {

// Collects the texts in the order in which Qt lists the children, and includes hidden ones. Tests
// compare this order with the order of the rows in a card.
QStringList textsIn(QWidget *root, const QString &objectName)
{
    QStringList texts;
    for (auto *label : root->findChildren<DashboardText *>(objectName))
        texts << label->text();
    return texts;
}

} // namespace

TEST_F(ReportsTabTest, ChannelProductOptionAndRayonCards)
{
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1200), p4vScaledPx(900));
    tab.show();
    // Waiting for the end of the loading is not enough, because the losses card comes from the
    // breakdowns, which arrive on their own request.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !tab.state().loading() && tab.findChild<QWidget *>(QStringLiteral("reportsLosses"));
    }, 5000));
    QCoreApplication::processEvents();

    // Channels: every fixed channel, the store's brand row and the integrator, by share.
    QWidget *platforms = tab.findChild<QWidget *>(QStringLiteral("reportsPlatforms"));
    ASSERT_NE(platforms, nullptr);
    const QStringList channels = textsIn(platforms, QStringLiteral("reportRowLabel"));
    // Sorted by revenue: 24, 18.50, 12 and 9. The unpaid 30 of order 5 would otherwise put its
    // channel first.
    EXPECT_EQ(channels.mid(0, 4), (QStringList{"Uber Eats \"Bastille Burgers\"", "Sur place", "Zelty", "Site de commandes"}));
    // Only four channels have paid orders. The other three rows are channels without any, which
    // stay in the card.
    EXPECT_EQ(channels.size(), 7);
    EXPECT_EQ(textsIn(platforms, QStringLiteral("reportRowValue")).first(), QStringLiteral("24.00€"));
    // 24 out of a total of 63.50 is 37.8%, rounded to 38%.
    EXPECT_EQ(textsIn(platforms, QStringLiteral("reportRowSecondary")).first(), QStringLiteral("38%"));
    QWidget *preparation = tab.findChild<QWidget *>(QStringLiteral("reportsPreparation"));
    ASSERT_NE(preparation, nullptr);
    const QStringList times = textsIn(preparation, QStringLiteral("reportRowValue"));
    // Stops the test here if rows are missing, since the next checks read by index.
    ASSERT_EQ(times.size(), 7);
    // Order 2 was sent at 12:30:00 and ready at 12:42:30, both given with their date.
    EXPECT_EQ(times[0], QStringLiteral("12m30s")); // the brand first
    // Order 1 gives its preparation as "12:09" with no date, so it is placed on the day it was
    // sent: 12:00 to 12:09 is 9 minutes.
    EXPECT_EQ(times[2], QStringLiteral("9m00s"));  // then "A emporter", "Sur place"

    // Options: the first group of both periods, its selector, then another group.
    QWidget *options = tab.findChild<QWidget *>(QStringLiteral("reportsOptions"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->findChild<ReportOptionGroupSelector *>()->shownName(), QStringLiteral("Cuisson"));
    EXPECT_EQ(textsIn(options, QStringLiteral("reportRowLabel")), QStringList{"x1 Saignant"});
    // The selector opens the picker of the groups; the group picked redraws the card.
    click(options->findChild<ReportOptionGroupSelector *>());
    QWidget *sauces = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The last route is the dialog on top. The list is read again on each poll because the
        // picker opens some time after the click.
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(&tab);
        QWidget *picker = routes.isEmpty() ? nullptr : routes.last()->content();
        // Cleared on each poll, so a row found earlier and destroyed since is never clicked.
        sauces = nullptr;
        for (QWidget *row : picker ? picker->findChildren<QWidget *>() : QList<QWidget *>()) {
            // The row is matched by its accessible name, which does not depend on how its text is
            // drawn.
            if (row->accessibleName() == QLatin1String("Sauces"))
                sauces = row;
        }
        return sauces != nullptr;
    }, 3000)) << "the group picker did not open";
    QTest::qWait(300); // the opening transition
    click(sauces);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The card is searched for again on each poll, because choosing a group may rebuild it and
        // the earlier pointer could be stale.
        QWidget *card = tab.findChild<QWidget *>(QStringLiteral("reportsOptions"));
        return card && textsIn(card, QStringLiteral("reportRowLabel")) == QStringList{"x1 Cheddar", "x1 Barbecue"};
    }, 2000));

    // The product tables: the same products in the three cards.
    for (const char *name : {"reportsProductTotals", "reportsProductQuantities", "reportsProductShares"}) {
        QWidget *card = tab.findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(card, nullptr) << name;
        // The order follows sales in all three cards: Burger 29, Wrap 12, Cookie 9, Frites 8. By
        // quantity the three cookies would come first, so this also checks that the cards do not
        // sort separately and that a product keeps its line from one to the next.
        EXPECT_EQ(textsIn(card, QStringLiteral("reportRowLabel")),
                  (QStringList{"Burger", "Wrap", "Cookie", "Frites"})) << name;
    }
    QWidget *totals = tab.findChild<QWidget *>(QStringLiteral("reportsProductTotals"));
    // Two burgers at 14.50. The option prices of 1 and 0.50 are not added to the product's total.
    EXPECT_TRUE(seenText(totals, QStringLiteral("29.00€")));

    // Rayons: one row per rayon, a rayon without its list keeps one blank cell per column.
    QWidget *sales = tab.findChild<QWidget *>(QStringLiteral("reportsRayon_sales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(textsIn(sales, QStringLiteral("reportRowLabel")), (QStringList{"Burgers", ""}));
    EXPECT_TRUE(seenText(sales, QStringLiteral("120.50€")));
    // Two rayons by three columns. The rayon whose sales are not a list still fills its three
    // cells, which keeps the columns aligned.
    EXPECT_EQ(sales->findChildren<QWidget *>(QStringLiteral("reportValueCell")).size(), 6);
    // The share of 62.5 is rounded up to 63%.
    EXPECT_TRUE(seenText(tab.findChild<QWidget *>(QStringLiteral("reportsRayon_share")), QStringLiteral("63%")));
    // Losses of the last three days against the three before.
    QWidget *losses = tab.findChild<QWidget *>(QStringLiteral("reportsLosses"));
    // The last three values are 7, 0 and 9.25, which make 16.25. The three before them, 0, 12.5
    // and 3, make 15.50 for the comparison.
    EXPECT_EQ(textsIn(losses, QStringLiteral("reportsLossesTotal")), QStringList{"16.25€"});
    EXPECT_TRUE(seenText(losses, QString::fromUtf16(u"3 jours précédents")));
}

TEST_F(ReportsTabTest, CardsSideBySideAbove768)
{
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1000), p4vScaledPx(800));
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !tab.state().loading() && tab.findChild<QWidget *>(QStringLiteral("reportsLosses"));
    }, 5000));
    QCoreApplication::processEvents();
    auto *channels = tab.findChild<ComptaCardGrid *>(QStringLiteral("reportsChannels"));
    ASSERT_NE(channels, nullptr);
    auto *block = tab.findChild<QWidget *>(QStringLiteral("reportsBreakdowns"));
    ASSERT_NE(block, nullptr);
    // Searched for inside the breakdowns block, whose width is what decides the chart's layout.
    auto *chart = block->findChild<ReportLossesChartView *>();
    ASSERT_NE(chart, nullptr);
    const QMarginsF room = p4vCardShadowRoom();
    for (const double span : {768.0, 769.0}) {
        const double pixels = p4vScaled(span + room.left() + room.right());
        // Rounded away from the breakpoint, as for the key figures, so that a fractional display
        // scale cannot tip a width to the other side.
        const int width = int(span > 768 ? std::ceil(pixels) : std::floor(pixels));
        channels->resize(width, channels->height());
        EXPECT_EQ(channels->columns(), span > 768 ? 3 : 1) << span;
        block->resize(width, block->height());
        EXPECT_EQ(chart->isWide(), span > 768) << span;
        // Only the narrow layout has a height to check here, 184 px before scaling.
        EXPECT_EQ(chart->height(), span > 768 ? chart->height() : p4vScaledPx(184));
    }
    // The product tables keep 740 px and scroll sideways in a narrow card.
    EXPECT_DOUBLE_EQ(ReportTableCard::tableWidth(500, 4), 740);
    EXPECT_DOUBLE_EQ(ReportTableCard::tableWidth(980, 4), 980);
    // Six columns widen the table by a factor of 132/98, so an available width of 980 becomes 1320
    // and the card scrolls.
    EXPECT_DOUBLE_EQ(ReportTableCard::tableWidth(980, 6), 980 * 132.0 / 98);
}

TEST_F(ReportsTabTest, APeriodChosenDuringALoadIsLoadedAfterIt)
{
    // Each listing takes 120 ms, which leaves room to change the period while the first load is
    // still waiting.
    ordersDelayMs = 120;
    ordersEveryPeriod = true;
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1000), p4vScaledPx(800));
    tab.show();
    // The request for the first period has left by now, so the new parameters cannot simply
    // replace it before it starts.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/orders.php"), 1));
    ASSERT_TRUE(tab.state().refreshing());
    ReportsTab::Params next = params();
    next.startSql = QStringLiteral("2025-03-05 04:00:00");
    next.endSql = QStringLiteral("2025-03-06 03:59:59");
    tab.setParams(next);
    // The first load is allowed to finish and the second follows it. Both must have ended before
    // the applied range is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.state().completedRefreshes() == 2 && !tab.state().refreshing(); }, 8000));
    EXPECT_EQ(tab.state().appliedRange(), (ReportRangeSql{"2025-03-05 04:00:00", "2025-03-06 03:59:59"}));
    // The header is redrawn after the state changes, so its dates are waited for instead of being
    // read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seenText(&tab, QStringLiteral("05/03/2025 → 06/03/2025")); }, 3000));
    EXPECT_TRUE(ordersAsked.contains(QStringLiteral("2025-03-05 04:00:00")));
}

TEST_F(ReportsTabTest, ScreenshotsInBothThemes)
{
    // The theme belongs to the whole application, so the current one is kept and put back at the
    // end for the tests that follow.
    const P4VBrightness before = p4vThemeController().brightness();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        // Applied before the page is built, so its widgets are created with the colours of the
        // theme being captured.
        p4vThemeController().applyToApplication();
        for (const int width : {700, 1200}) {
            ReportsTab::Params p = params();
            // With a label set, this is the variant of the header that names the period, where the
            // other tests show its dates.
            p.periodLabel = QString::fromUtf16(u"Aujourd’hui");
            ReportsTab tab(p);
            // The page fills its own background with the theme's colour, so the dark screenshot
            // does not end up on the default window colour.
            tab.setAutoFillBackground(true);
            QPalette palette = tab.palette();
            palette.setColor(QPalette::Window, p4vTheme().background);
            tab.setPalette(palette);
            // At 700 the cards are stacked in one column and need more height than at 1200, where
            // they sit side by side.
            tab.resize(p4vScaledPx(width), p4vScaledPx(width > 768 ? 2300 : 3600));
            tab.show();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return !tab.state().loading() && tab.findChild<QWidget *>(QStringLiteral("reportsLosses"));
            }, 5000));
            QCoreApplication::processEvents();
            // Width and theme are both in the name, such as reports-700-light, so the four images
            // do not overwrite one another.
            const QString name = QStringLiteral("reports-%1-%2").arg(width).arg(
                brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
            EXPECT_FALSE(saveScreenshot(&tab, name).isEmpty());
        }
    }
    p4vThemeController().setBrightness(before);
    p4vThemeController().applyToApplication();
}

} // namespace p4v::test

// The reports page's frame: its spinner, its error with "Réessayer", the header and its two
// actions, the breakdowns (spinner, unavailable card and its retry, the activity grid), the page of
// a shell that follows the orders period, and screenshots in both themes.
#include "dashboard/dashboard_fixture.h"

#include <QAbstractButton>
#include <QPushButton>

#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/compta_table.h"
#include "dashboard/report_activity_grid.h"
#include "dashboard/reports_tab.h"

namespace p4v::test {
namespace {

constexpr const char *kBreakdowns =
    R"({"ok":true,"payload":{"columns":["Ventes"],"rayons":[],"activity":{"days":["2025-02-24","2025-02-25","2025-02-26","2025-02-27","2025-02-28","2025-03-01","2025-03-02"],
        "slots":["10h-12h","12h-14h","14h-16h","18h-20h","20h-22h"],
        "counts":[[0,4,1,3,2],[1,6,0,5,4],[0,3,1,2,2],[2,8,2,6,5],[1,7,1,8,7],[0,5,2,7,6],[0,2,0,1,0]],"grid_start":0,"grid_max":8}}})";

QWidget *seenText(QWidget *root, const QString &text)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widgetHasText(widget, text) && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

ReportHeaderButton *headerButton(QWidget *root, const QString &tooltip)
{
    for (auto *button : root->findChildren<ReportHeaderButton *>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

class ReportsTabTest : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
        server.on("GET", "/orders.php", [this](const RecordedRequest &request) {
            FakeResponse response = FakeResponse::json(
                R"({"ok":true,"orders":[{"id":1,"uuid":"u1","amount":18.5,"payment_status":1,"items":[{"name":"Burger","quantity":1,"unit_price":18.5}]}]})");
            response.delayHeadMs = ordersDelayMs;
            ordersAsked << request.query.queryItemValue(QStringLiteral("start_sql"), QUrl::FullyDecoded)
                               .replace(QLatin1Char('+'), QLatin1Char(' '));
            return response;
        });
        server.onJson("GET", "/order.php", R"({"ok":true,"order":{"id":1,"uuid":"u1","amount":18.5,"payment_status":1}})");
        server.onJson("GET", "/virtual_restaurants.php", R"({"ok":true,"items":[]})");
        server.on("GET", "/reports.php", [this](const RecordedRequest &) { return FakeResponse::json(breakdowns); });
    }

    ReportsTab::Params params()
    {
        ReportsTab::Params p;
        p.client = client;
        p.startSql = QStringLiteral("2025-03-01 04:00:00");
        p.endSql = QStringLiteral("2025-03-02 03:59:59");
        p.serviceTime = QStringLiteral("04:00:00");
        p.onOpenPeriod = [this] { ++periodOpened; };
        p.onRefresh = [this]() -> QCoro::Task<> {
            ++shellRefreshes;
            co_return;
        };
        return p;
    }

    QByteArray breakdowns = kBreakdowns;
    QStringList ordersAsked;
    int ordersDelayMs = 0;
    int periodOpened = 0;
    int shellRefreshes = 0;
};

} // namespace

TEST_F(ReportsTabTest, FrameHeaderAndBreakdowns)
{
    ordersDelayMs = 60;
    breakdowns = R"({"ok":true,"payload":{"columns":[]}})"; // refused: no activity
    ReportsTab tab(params());
    tab.resize(p4vScaledPx(1000), p4vScaledPx(800));
    tab.show();
    EXPECT_NE(tab.findChild<QWidget *>(QStringLiteral("reportsLoading")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading(); }, 5000));
    QCoreApplication::processEvents();

    EXPECT_NE(seenText(&tab, QStringLiteral("Rapports")), nullptr);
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
    breakdowns = kBreakdowns;
    click(findWidgetByText<QPushButton>(&tab, QStringLiteral("Réessayer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.findChild<ReportActivityGrid *>() != nullptr; }, 3000));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/reports.php")).size(), 2);
    EXPECT_NE(seenText(&tab, QStringLiteral("Affluence")), nullptr);
    EXPECT_NE(seenText(&tab, QStringLiteral("Commandes payées par créneau de 2 h")), nullptr);

    // The manual refresh: the breakdowns again, the shell's refresh, then the reports; disabled
    // while it runs.
    const int before = tab.state().completedRefreshes();
    click(headerButton(&tab, QStringLiteral("Actualiser les rapports")));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto *button = headerButton(&tab, QStringLiteral("Actualiser les rapports"));
        return button && !button->isEnabled();
    }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.state().completedRefreshes() == before + 1; }, 5000));
    EXPECT_EQ(shellRefreshes, 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/reports.php")).size(), 3);
}

TEST(ReportKeyFigures, TrendBadgesAndMoney)
{
    const struct {
        double current;
        double previous;
        QString text;
    } cases[] = {{45.5, 0, QStringLiteral("↑100%")}, {0, 0, {}},          {0, 80, QStringLiteral("↓100%")},
                 {102.4, 100, QStringLiteral("↑2%")}, {102.5, 100, QStringLiteral("↑3%")}, {100.4, 100, {}},
                 {10.0000004, 10, {}}};
    for (const auto &c : cases)
        EXPECT_EQ(ReportsState::trendText(ReportsState::trend(c.current, c.previous)), c.text) << c.current << " " << c.previous;
    EXPECT_EQ(ReportsState::trendColor(ReportsState::trend(1, 2)), QColor(0xFF, 0x42, 0x42));
    EXPECT_EQ(ReportsState::trendColor(ReportsState::trend(2, 1)), QColor(0x2D, 0xC7, 0x02));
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
    for (auto *label : tab.findChildren<DashboardText *>(QStringLiteral("reportsFigureLabel")))
        labels << label->text();
    for (auto *value : tab.findChildren<DashboardText *>(QStringLiteral("reportsFigureValue")))
        values << value->text();
    EXPECT_EQ(labels, (QStringList{"ventes totales", "commandes totales", "articles vendus", QStringLiteral("pertes estimées")}));
    // The server's sales total of the period wins over the 18.50€ of the client's paid order.
    EXPECT_EQ(values.first(), QStringLiteral("1234.56€"));
    EXPECT_EQ(values[1], "1");
    auto *grid = tab.findChild<ComptaCardGrid *>(QStringLiteral("reportsKeyFigures"));
    ASSERT_NE(grid, nullptr);
    for (const double span : {768.0, 769.0}) {
        const QMarginsF room = p4vCardShadowRoom();
        const double pixels = p4vScaled(span + room.left() + room.right());
        grid->resize(int(span > 768 ? std::ceil(pixels) : std::floor(pixels)), grid->height());
        EXPECT_EQ(grid->columns(), span > 768 ? 4 : 2) << span;
    }
}

TEST_F(ReportsTabTest, AFailedLoadShowsItsMessageAndRetries)
{
    ReportsTab::Params p = params();
    p.client = nullptr;
    ReportsTab tab(p);
    tab.resize(p4vScaledPx(900), p4vScaledPx(700));
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading(); }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tab.state().error(), QStringLiteral("Session API absente."));
    EXPECT_NE(seenText(&tab, QStringLiteral("Session API absente.")), nullptr);
    EXPECT_EQ(tab.findChild<ReportHeaderButton *>(), nullptr); // no header
    const int before = tab.state().completedRefreshes();
    click(findWidgetByText<QPushButton>(&tab, QStringLiteral("Réessayer")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.state().completedRefreshes() == before + 1; }, 3000));
}

TEST_F(ReportsTabTest, TheShellsPageFollowsItsPeriod)
{
    auto shell = makeShell();
    shell->selectPage(7);
    ReportsTab *tab = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tab = shell->findChild<ReportsTab *>()) && tab->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->state().completedRefreshes() == 1; }, 5000));
    const int asked = int(ordersAsked.size());
    // Another shell refresh with the same period reloads nothing.
    runTask(shell->liveData().refreshDashboard(true));
    QTest::qWait(50);
    EXPECT_EQ(ordersAsked.size(), asked);
    // Another period: the same page loads it.
    runTask(shell->applyOrdersPeriod(QDate(2025, 2, 1), QDate(2025, 2, 7), QStringLiteral("custom"), QStringLiteral("04:00:00")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->state().completedRefreshes() == 2; }, 5000));
    EXPECT_EQ(shell->findChild<ReportsTab *>(), tab);
    EXPECT_EQ(tab->state().appliedRange(), (ReportRangeSql{"2025-02-01 04:00:00", "2025-02-08 03:59:59"}));
    EXPECT_TRUE(ordersAsked.contains(QStringLiteral("2025-01-25 04:00:00"))); // the seven days before
}

TEST_F(ReportsTabTest, ScreenshotsInBothThemes)
{
    const P4VBrightness before = p4vThemeController().brightness();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        p4vThemeController().applyToApplication();
        for (const int width : {700, 1200}) {
            ReportsTab::Params p = params();
            p.periodLabel = QString::fromUtf16(u"Aujourd’hui");
            ReportsTab tab(p);
            tab.setAutoFillBackground(true);
            QPalette palette = tab.palette();
            palette.setColor(QPalette::Window, p4vTheme().background);
            tab.setPalette(palette);
            tab.resize(p4vScaledPx(width), p4vScaledPx(700));
            tab.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.state().loading() && tab.findChild<ReportActivityGrid *>(); }, 5000));
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("reports-%1-%2").arg(width).arg(
                brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
            EXPECT_FALSE(saveScreenshot(&tab, name).isEmpty());
        }
    }
    p4vThemeController().setBrightness(before);
    p4vThemeController().applyToApplication();
}

} // namespace p4v::test

// The losses page: its headline cards with their fallbacks and trend badges (a rise of losses is
// red), the lines' signs, colours and icons, its three states, the lists' layout by width, the
// period dialog through the shell, and screenshots in both themes.
#include "dashboard/dashboard_fixture.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QScrollArea>

#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/fitted_text.h"
#include "core/theme.h"
#include "dashboard/card_kit_rules.h"
#include "dashboard/perte_rules.h"
#include "dashboard/perte_tab.h"
#include "dashboard/report_activity_grid.h"

namespace p4v::test {
namespace {

// Builds a line with a fixed label and duration. The icon is assigned when one is given; otherwise
// the line keeps the default of its own type.
P4VPerteLine lossLine(const QString &severity, double amount, const QString &prefix = {}, const QString &icon = {})
{
    P4VPerteLine line;
    line.label = QStringLiteral("Uber Eats");
    line.during = QStringLiteral("2 h 10");
    line.severity = severity;
    line.amount = amount;
    line.amountPrefix = prefix;
    if (!icon.isNull())
        line.icon = icon;
    return line;
}

// Returns the first match that would be visible if root were shown, or null. Tests use the null to
// check that a text is absent, so hidden widgets must not count.
QWidget *seenText(QWidget *root, const QString &text)
{
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widgetHasText(widget, text) && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

// Matches on the accessible name or the text, since some buttons, such as the date tiles, are
// looked up by accessible name. Returns null when no visible button matches.
QAbstractButton *buttonNamed(QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && (button->accessibleName() == name || button->text() == name))
            return button;
    }
    return nullptr;
}

// Reads the cards' amounts in the order in which findChildren meets them; the tests expect the
// main card, then thirty days, then seven days.
QStringList amountsOf(QWidget *root)
{
    QStringList amounts;
    for (auto *amount : root->findChildren<P4VFittedText *>(QStringLiteral("perteCardAmount")))
        amounts << amount->text();
    return amounts;
}

// A reply with a main and a seven-day card but no thirty-day one, so the page has to fill that gap
// itself. Its four lines cover a warning and a danger without prefix, a line with its own prefix,
// and an unpaid order.
P4VPerteResult fullReply()
{
    P4VPerteResult result;
    P4VPerteCard main;
    // The spaces and capitals are deliberate input: the key must still be recognised as the main
    // card.
    main.key = QStringLiteral(" MAIN ");
    main.label = QStringLiteral("Du 04/03 au 10/03");
    main.amount = 152.4;
    main.trendClass = QStringLiteral("up");
    main.trendPct = 12;
    P4VPerteCard last7;
    last7.key = QStringLiteral("last7");
    last7.label = QStringLiteral("7 derniers jours");
    last7.amount = 80;
    last7.trendClass = QStringLiteral("down");
    last7.trendPct = 5;
    result.cards = {main, last7};
    result.platforms = {lossLine(QStringLiteral("warning"), 12.5, {}, QStringLiteral("clock")),
                        lossLine(QStringLiteral("danger"), 30, {}, QStringLiteral("x-circle"))};
    result.articles = {lossLine(QStringLiteral("warning"), 4.2, QStringLiteral("+"), QStringLiteral("alert"))};
    P4VPerteLine unpaid = lossLine(QStringLiteral("danger"), 12.5, {}, QStringLiteral("trending_down"));
    unpaid.label = QStringLiteral("Commande #A12");
    result.orders = {unpaid};
    return result;
}

} // namespace

// Checks the rules as plain functions, without a widget. The page tests below then check that the
// same results reach the screen.
TEST(PerteRules, CardsTrendsSignsAndIcons)
{
    // No cards: three at 0 under their own labels, without badges.
    const PerteHeadlineCards fallback = perteHeadlineCards({}, QStringLiteral("  "));
    EXPECT_EQ(fallback.main.label, QString::fromUtf16(u"Aujourd’hui"));
    EXPECT_EQ(fallback.last30.label, QStringLiteral("30 derniers jours"));
    EXPECT_EQ(fallback.last7.label, QStringLiteral("7 derniers jours"));
    EXPECT_EQ(fallback.main.amount, 0);
    EXPECT_TRUE(perteTrendText(fallback.main.trendClass, fallback.main.trendPct).isEmpty());
    P4VPerteCard first, later;
    first.key = QStringLiteral("last30");
    first.amount = 1;
    later.key = QStringLiteral(" LAST30");
    later.amount = 2;
    // Both keys mean last30 once trimmed and lowercased, and the later card wins, so the amount is
    // 2 and not 1.
    EXPECT_EQ(perteHeadlineCards({first, later}, QString()).last30.amount, 2);
    P4VPerteCard blank;
    EXPECT_EQ(perteCardLabel(blank), QStringLiteral("Période"));

    EXPECT_EQ(perteTrendText(QStringLiteral(" UP "), 12), QStringLiteral("↑12%"));
    EXPECT_EQ(perteTrendText(QStringLiteral("down"), 5), QStringLiteral("↓5%"));
    // The class must be a known direction and the percentage must not be zero. An unknown class
    // with 7 gives no text, and neither does a rise of 0.
    EXPECT_TRUE(perteTrendText(QStringLiteral("vide"), 7).isEmpty());
    EXPECT_TRUE(perteTrendText(QStringLiteral("up"), 0).isEmpty());
    EXPECT_EQ(perteTrendColor(QStringLiteral("up")), QColor::fromRgba(kDashboardRed));
    EXPECT_EQ(perteTrendColor(QStringLiteral("down")), QColor::fromRgba(kDashboardGreen));
    // A trend that is neither up nor down gets a fully transparent colour.
    EXPECT_EQ(perteTrendColor(QStringLiteral("flat")).alpha(), 0);

    // The flag tells an order's line from the others, and it matters for a warning: the order has
    // no sign, the others get the approximate one. A prefix sent with the line is trimmed and used
    // instead, so " + " becomes "+".
    const struct {
        P4VPerteLine line;
        bool order;
        QString sign;
        QRgb color;
    } signs[] = {
        {lossLine("danger", 12.5), true, "-", kDashboardRed},
        {lossLine("warning", 12.5), true, "", kDashboardOrange},
        {lossLine("warning", 12.5), false, "≈", kDashboardOrange},
        {lossLine("warning", 12.5, " + "), false, "+", kDashboardOrange},
        {lossLine("danger", 12.5), false, "-", kDashboardRed},
        {lossLine("success", 12.5), false, "-", kDashboardGreen},
    };
    for (const auto &c : signs) {
        // Sign and amount are joined before comparing, so the case also fixes the two decimals:
        // 12.5 reads 12.50€.
        EXPECT_EQ(perteLineSign(c.line, c.order) + dashboardMoney(c.line.amount), c.sign + QStringLiteral("12.50€"));
        EXPECT_EQ(perteSeverityColor(c.line.severity), QColor::fromRgba(c.color));
    }
    EXPECT_EQ(perteLineIcon(QStringLiteral("x-circle")).codePoint, 0xE01Fu);
    // Icon names are trimmed and matched without regard to case. An unknown name such as truck
    // gets the same icon as no name at all.
    EXPECT_EQ(perteLineIcon(QStringLiteral(" Trending_Down ")).codePoint, 0xE06Fu);
    EXPECT_EQ(perteLineIcon(QStringLiteral("alert")).codePoint, 0xE001u);
    EXPECT_EQ(perteLineIcon(QStringLiteral("truck")).codePoint, 0xE021u); // a clock
    EXPECT_EQ(perteLineIcon(QString()).codePoint, 0xE021u);
    // The lists need more than 768 to stand side by side; 768 itself still stacks them.
    EXPECT_FALSE(perteListsSideBySide(768));
    EXPECT_TRUE(perteListsSideBySide(769));
}

// One page goes through its states by setParams alone, as it would in use, so leftovers of an
// earlier state would show up in the later checks.
TEST(PerteTabTest, StatesCardsAndLines)
{
    int retries = 0;
    PerteTab::Params params;
    params.loading = true;
    // The counter is captured by reference and is declared before the page, so it outlives the
    // page that calls it.
    params.onRetry = [&] { ++retries; };
    PerteTab tab(params);
    tab.resize(p4vScaledPx(1000), 800);
    tab.show();
    EXPECT_NE(tab.findChild<QWidget *>(QStringLiteral("perteLoading")), nullptr);

    // An error without losses: its text and "Réessayer".
    params.loading = false;
    params.error = QStringLiteral("Chargement des pertes impossible.");
    tab.setParams(params);
    // Lets the events posted by the change of parameters run before the widgets are searched. The
    // same holds after each setParams below.
    QCoreApplication::processEvents();
    ASSERT_NE(seenText(&tab, params.error), nullptr);
    auto *retry = findWidgetByText<QPushButton>(&tab, QStringLiteral("Réessayer"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    EXPECT_EQ(retries, 1);

    // With losses held the error is not shown; no cards at all: three cards at 0.00€.
    params.result = P4VPerteResult();
    // Without a period label the main card falls back to its own wording, checked a few lines
    // below. The error is still set in params, which is what makes the check that it is hidden
    // meaningful.
    params.periodLabel = QString();
    tab.setParams(params);
    QCoreApplication::processEvents();
    EXPECT_EQ(seenText(&tab, params.error), nullptr);
    // An empty result is not the same as no result: the page shows its cards and the lists' empty
    // texts instead of the error.
    EXPECT_EQ(amountsOf(&tab), (QStringList{"0.00€", "0.00€", "0.00€"}));
    EXPECT_NE(seenText(&tab, QString::fromUtf16(u"Aujourd’hui")), nullptr);
    EXPECT_NE(seenText(&tab, QStringLiteral("30 derniers jours")), nullptr);
    EXPECT_TRUE(tab.findChildren<ComparisonBadge *>(QStringLiteral("perteTrendBadge")).isEmpty());
    EXPECT_NE(seenText(&tab, QStringLiteral("Aucun restaurant indisponible")), nullptr);
    EXPECT_NE(seenText(&tab, QStringLiteral("Aucun article indisponible")), nullptr);
    EXPECT_NE(seenText(&tab, QStringLiteral("Aucune commande non payée")), nullptr);

    // A full reply: the main card's red rise and the week's green fall; lines with their signs.
    int opened = 0;
    params.result = fullReply();
    params.onOpenPeriod = [&] { ++opened; };
    tab.setParams(params);
    QCoreApplication::processEvents();
    // The reply has no thirty-day card, so the middle amount is the fallback's 0.00€ between the
    // two that were sent.
    EXPECT_EQ(amountsOf(&tab), (QStringList{"152.40€", "0.00€", "80.00€"}));
    const QList<ComparisonBadge *> trends = tab.findChildren<ComparisonBadge *>(QStringLiteral("perteTrendBadge"));
    // Two badges for three cards: the filled-in thirty-day card has no trend.
    ASSERT_EQ(trends.size(), 2);
    // The text has no arrow here, unlike the result of perteTrendText; the badge carries the
    // direction as its icon.
    EXPECT_EQ(trends[0]->text(), QStringLiteral("12%"));
    EXPECT_EQ(trends[0]->icon()->codePoint, 0xE005u);
    EXPECT_EQ(trends[0]->color(), QColor::fromRgba(kDashboardRed));
    EXPECT_EQ(trends[1]->color(), QColor::fromRgba(kDashboardGreen));
    QStringList amounts;
    for (auto *badge : tab.findChildren<ComparisonBadge *>(QStringLiteral("perteLineAmount")))
        amounts << badge->text();
    // The lines come list by list: two platforms, one article, one order. The signs follow the
    // rules tested above, for example the article's own prefix turning 4.2 into +4.20€.
    EXPECT_EQ(amounts, (QStringList{"≈12.50€", "-30.00€", "+4.20€", "-12.50€"}));
    // Only the main card has the period button.
    const QList<ReportHeaderButton *> buttons = tab.findChildren<ReportHeaderButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Changer la période des pertes"));
    click(buttons[0]);
    EXPECT_EQ(opened, 1);
}

TEST(PerteTabTest, ListsStandSideBySideAbove768)
{
    PerteTab::Params params;
    params.result = fullReply();
    PerteTab tab(params);
    tab.show();
    // Returns the top of each card directly under the lists' container. The container's children
    // can include its layout, which is not a widget, so the cast skips it.
    const auto listTops = [&] {
        QList<int> tops;
        QWidget *lists = tab.findChild<QWidget *>(QStringLiteral("perteLists"));
        for (QObject *child : lists->children()) {
            if (auto *card = qobject_cast<QWidget *>(child))
                tops << card->y();
        }
        return tops;
    };
    // Window pixels for a logical width just under and just over 768.
    tab.resize(int(std::floor(p4vScaled(768))), 900);
    QCoreApplication::processEvents();
    // Rounding down keeps the page at or under 768 logical units at any scale, and rounding up
    // below keeps it at or over 769, so neither size can slip across the limit.
    QList<int> tops = listTops();
    ASSERT_EQ(tops.size(), 3);
    // Stacked lists have growing tops; side by side, further down, the three tops are equal.
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    tab.resize(int(std::ceil(p4vScaled(769))), 900);
    QCoreApplication::processEvents();
    tops = listTops();
    ASSERT_EQ(tops.size(), 3);
    EXPECT_EQ(tops[0], tops[1]);
    EXPECT_EQ(tops[1], tops[2]);
}

TEST(PerteTabTest, ScreenshotsInBothThemes)
{
    PerteTab::Params params;
    params.result = fullReply();
    params.periodLabel = QStringLiteral("7 derniers jours");
    // The theme controller is shared by the whole test program, so its brightness is kept here and
    // put back at the end for the tests that follow.
    const P4VBrightness before = p4vThemeController().brightness();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // The theme is set and applied before the page is built, so the page and the palette below
        // take their colours from it.
        p4vThemeController().setBrightness(brightness);
        p4vThemeController().applyToApplication();
        for (const int width : {700, 1200}) {
            PerteTab tab(params);
            // The page stands alone here, with no window behind it to paint the theme's
            // background, so it fills its own.
            tab.setAutoFillBackground(true);
            QPalette palette = tab.palette();
            palette.setColor(QPalette::Window, p4vTheme().background);
            tab.setPalette(palette);
            // At 700 the lists are stacked and need more height, hence 980; at 1200 they stand
            // side by side and 700 is enough.
            tab.resize(p4vScaledPx(width), p4vScaledPx(width > 768 ? 700 : 980));
            tab.show();
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("losses-%1-%2").arg(width).arg(
                brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
            // An empty result means that the picture was not saved.
            EXPECT_FALSE(saveScreenshot(&tab, name).isEmpty());
        }
    }
    p4vThemeController().setBrightness(before);
    p4vThemeController().applyToApplication();
}

// The losses page of a shell and its period dialog: "7 jours" then "Appliquer" stores the preset
// and asks the last seven business days; a first day picked after the last moves the last day.
class PerteShellTest : public DashboardShellTest {
protected:
    void SetUp() override
    {
        DashboardShellTest::SetUp();
        // Each request is noted as start|end, so a test can compare the asked period with a single
        // string. The reply has no cards because these tests look at what was asked, not at the
        // amounts.
        server.on("GET", "/perte.php", [this](const RecordedRequest &request) {
            asked << request.query.queryItemValue(QStringLiteral("start")) + QLatin1Char('|')
                    + request.query.queryItemValue(QStringLiteral("end"));
            return FakeResponse::json(R"({"ok":true,"service_time":"04:00:00","period":{},"cards":[]})");
        });
        // Set before a test builds its shell, because the session is handed to the shell's
        // constructor.
        session.permissions.insert(QStringLiteral("page_perte"), true);
    }

    // Takes the fixture's data source but loads the losses through the real client, so the
    // requests reach the fake server and their dates can be read there.
    P4VShellDataSource perteSource()
    {
        P4VShellDataSource s = source();
        s.fetchPerte = p4vClientDataSource(client.get()).fetchPerte;
        return s;
    }

    QStringList asked;
};

// Each part clears the noted requests, acts, then waits for a new one, so first() is the request
// caused by that action. The order of these steps matters: clearing after the click could drop the
// request being tested.
TEST_F(PerteShellTest, PeriodDialogAppliesAndReloads)
{
    HomeShell::Options options;
    options.dataSource = perteSource();
    auto shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                             std::move(options));
    // Fixes the shell's clock at noon on 10 March 2024, well past the 04:00 service time, so the
    // current business day is the 10th and the expected dates do not depend on the day of the run.
    shell->liveData().nowMs = [] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0)).toMSecsSinceEpoch(); };
    shell->resize(1400, 900);
    shell->show();
    // Waits for the first load of the losses too, so that it is not mistaken for the one caused by
    // opening the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored() && shell->liveData().perte(); }, 5000));
    asked.clear();
    shell->selectPage(8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 3000)); // the page's own silent load
    PerteTab *tab = nullptr;
    // The condition keeps the page it finds and also wants it visible, since a click needs a
    // widget on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tab = shell->findChild<PerteTab *>()) && tab->isVisible(); }, 3000));

    // The page's calendar button opens the dialog.
    ReportHeaderButton *calendar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calendar = tab->findChild<ReportHeaderButton *>()) != nullptr; }, 3000));
    click(calendar);
    QWidget *panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = shell->findChild<QWidget *>(QStringLiteral("perte-period"));
        return panel && panel->isVisible();
    }, 2000));
    // The page's own load has been noted by now; it is dropped so that the next entry comes from
    // the button that applies the period.
    asked.clear();
    click(buttonNamed(panel, QStringLiteral("7 jours")));
    QCoreApplication::processEvents();
    click(buttonNamed(panel, QStringLiteral("Appliquer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 3000));
    // Seven days with both ends included: the 10th and the six days before it, back to the 4th.
    EXPECT_EQ(asked.first(), QStringLiteral("2024-03-04|2024-03-10"));
    EXPECT_EQ(shell->liveData().pertePreset(), QStringLiteral("last7"));
    // The dialog must be gone before it is opened again below, or the next search could find the
    // panel that is closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->topBarDialogOpen(); }, 2000));
    // The page stays the same widget and shows the new period.
    EXPECT_EQ(shell->findChild<PerteTab *>(), tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->params().periodLabel == QStringLiteral("7 derniers jours"); }, 2000));

    // From the top bar's period action on this page; a first day after the last one moves it.
    HomeShell::frameHooks().openPertePeriodModal(*shell);
    // The panel is looked up again because the earlier pointer belongs to the dialog that has
    // closed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = shell->findChild<QWidget *>(QStringLiteral("perte-period"));
        return panel && panel->isVisible();
    }, 2000));
    // The first day's tile is found by the start of its accessible name, so the search does not
    // depend on the date. The date is checked separately, and matches the period just applied.
    QAbstractButton *startTile = nullptr;
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->accessibleName().startsWith(QStringLiteral("Du ")))
            startTile = button;
    }
    ASSERT_NE(startTile, nullptr);
    EXPECT_EQ(startTile->accessibleName(), QStringLiteral("Du 04/03/2024"));
    click(startTile);
    QCalendarWidget *picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        picker = shell->findChild<QCalendarWidget *>(QStringLiteral("period-date-picker"));
        return picker && picker->isVisible();
    }, 2000));
    // The picker opens on the date of the tile that was clicked, here the first day.
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 3, 4));
    // Emits the calendar's signal directly, which avoids having to aim a mouse click at a day's
    // cell. The 15th lies after the current last day, the 10th.
    Q_EMIT picker->clicked(QDate(2024, 3, 15));
    // The last day's tile must follow to the 15th before the period is applied, so the test waits
    // for its new name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonNamed(panel, QStringLiteral("Au 15/03/2024")); }, 2000));
    asked.clear();
    click(buttonNamed(panel, QStringLiteral("Appliquer")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 3000));
    // Both ends are the 15th: moving the last day along gives a period of one day instead of one
    // that ends before it starts.
    EXPECT_EQ(asked.first(), QStringLiteral("2024-03-15|2024-03-15"));
    // A date picked by hand no longer matches the seven-day preset, so the stored preset changes
    // to custom.
    EXPECT_EQ(shell->liveData().pertePreset(), QStringLiteral("custom"));
}

} // namespace p4v::test

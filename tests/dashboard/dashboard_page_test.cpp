// The home page on a real shell: every block of a full reply in order, module switches, the page
// that follows refreshes while keeping its banners' closed state, its chart and its scroll, the
// widths' layouts, and screenshots in both themes.
#include "dashboard/dashboard_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "core/cards.h"
#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/theme.h"
#include "dashboard/card_kit.h"
#include "dashboard/statistics_cards.h"

namespace p4v::test {
namespace {

// A label or button under root that a person sees with exactly that text.
QWidget *seen(QWidget *root, const QString &text)
{
    // Uses isVisibleTo(root) rather than isVisible(), so it also works on a card that was never
    // shown in a window. Null means that the text is absent or hidden, and tests use it for both.
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widgetHasText(widget, text) && widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

// Hidden widgets are left out, so the size of the list is the number of blocks a person would see.
QList<QWidget *> seenNamed(QWidget *root, const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *widget : root->findChildren<QWidget *>(name)) {
        if (widget->isVisibleTo(root))
            found << widget;
    }
    return found;
}

// The top edge in root's coordinates, whatever the nesting in between; root must be an ancestor of
// widget. A null widget gives -1.
int topOf(QWidget *widget, QWidget *root)
{
    return widget ? widget->mapTo(root, QPoint()).y() : -1;
}

// The page alone at a logical width (its shadow margins added), as tall as its blocks.
std::unique_ptr<DashboardTab> standalonePage(HomeShell &shell, double width)
{
    // A second page on the same shell, next to the shell's own, filled from the data already
    // loaded. Destroy it before the shell it refers to.
    auto page = std::make_unique<DashboardTab>(shell);
    const QMarginsF room = p4vCardShadowRoom();
    // The cards' widgets include room for their shadows. Without adding the left and right margins
    // the blocks would get less than the width asked for.
    page->resize(p4vScaledPx(width + room.left() + room.right()), 900);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

// Makes the page tall enough to show its whole content, with 2 pixels to spare. Content that has
// no height for a width answers -1, which gives 1 and so falls back to the minimum of 200.
void fitHeight(DashboardTab &page)
{
    QWidget *content = page.scrollArea()->widget();
    const int height = content->heightForWidth(page.scrollArea()->viewport()->width());
    page.resize(page.width(), std::max(200, height + 2));
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(DashboardShellTest, AFullReplyShowsEveryBlockInOrder)
{
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    // Positions are measured against the scrolled content, so they do not depend on the scroll
    // position.
    QWidget *content = tab->scrollArea()->widget();

    QWidget *scan = seen(tab, QStringLiteral("Scanner un ticket"));
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(tab->connectBanner(), nullptr);
    EXPECT_TRUE(tab->connectBanner()->isVisibleTo(tab));
    ASSERT_NE(tab->setupBanners(), nullptr);
    // The inventory and lock prompts; connect has its own banner and settings its own line.
    EXPECT_EQ(tab->setupBanners()->shownBanners().size(), 2);
    QList<QWidget *> settings = seenNamed(tab, QStringLiteral("dashboardSettingsPromptLine"));
    ASSERT_EQ(settings.size(), 1);
    // Two alert lines: the HACCP incident is left to its own banner.
    const QList<QWidget *> alerts = seenNamed(tab, QStringLiteral("dashboardAlertLine"));
    ASSERT_EQ(alerts.size(), 2);
    QWidget *kpi = seen(tab, QStringLiteral("2 commandes non validées"));
    ASSERT_NE(kpi, nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("42.50€")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("72%")), nullptr);
    // The reply's total is 1234.569: the figure is cut after two decimals, where rounding would
    // give 1234.57.
    EXPECT_EQ(tab->chartCard()->amountText(), "1234.56€");
    const QList<QWidget *> losses = seenNamed(tab, QStringLiteral("dashboardLossAlert"));
    EXPECT_EQ(losses.size(), 3);
    QWidget *ticketX = seen(tab, QStringLiteral("Ticket X"));
    ASSERT_NE(ticketX, nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Ticket Z")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Clôturer la caisse")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Clôture automatique à 04:00")), nullptr);
    QWidget *clock = seen(tab, QStringLiteral("Pointage"));
    ASSERT_NE(clock, nullptr);
    // The three people of the fixture cover the three states: running since 08:15, no work today,
    // and finished. The last has an empty end time, so dashes stand in for it.
    EXPECT_NE(seen(tab, QStringLiteral("a commencé à 08:15")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("n'a pas travaillé aujourd'hui")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("a terminé à --h--")), nullptr);
    // The reply has blanks around this label; they are trimmed before it is shown.
    EXPECT_NE(seen(tab, QStringLiteral("Carte bancaire")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("3 paiements")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("1 paiement")), nullptr);
    // The amount arrives as the text "12,50": the comma is read as a decimal point and the figure
    // is written with a point.
    EXPECT_NE(seen(tab, QStringLiteral("12.50€")), nullptr);
    QWidget *sales = seen(tab, QStringLiteral("Produits vendus"));
    ASSERT_NE(sales, nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Rayons vendus")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Affluence")), nullptr);
    // The average basket takes the sales card's place; channel cards carry the table's labels.
    EXPECT_NE(seen(tab, QStringLiteral("Panier moyen")), nullptr);
    EXPECT_EQ(seen(tab, QStringLiteral("Ventes")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Site de commandes")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Uber Eats")), nullptr);

    const QList<int> order{topOf(scan, content),          topOf(tab->connectBanner(), content),
                           topOf(tab->setupBanners(), content), topOf(settings.first(), content),
                           topOf(alerts.first(), content), topOf(kpi, content),
                           topOf(losses.first(), content), topOf(ticketX, content),
                           topOf(sales, content)};
    // Each block must start strictly below the one before it, so two blocks side by side would
    // fail as well.
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1], order[i]) << "block " << i;
    // The register and clock cards sit side by side here, but the button is lower in its card than
    // the title in the other. Within 60 pixels passes: with the title at 500, the button must be
    // above 560. Stacked cards would exceed that.
    EXPECT_EQ(topOf(ticketX, content) < topOf(clock, content) + 60, true);

    // Server text reaches the rich alert line escaped, with its French word repaired.
    QString html;
    // The texts of all alert labels are joined, so the check for a raw tag covers every line and
    // not just the one with the word.
    for (QLabel *label : tab->findChildren<QLabel *>(QStringLiteral("dashboardAlertText")))
        html += label->text();
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;i&gt;calme&lt;/i&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("momentanément")));
}

TEST_F(DashboardShellTest, EverythingSwitchedOffLeavesTheScanButtonAlone)
{
    // Switched off for the user as well, because the result's stats switch alone leaves the KPIs
    // and the chart in place, as the next test shows.
    session.permissions.insert(QStringLiteral("module_home_stats"), false);
    // The reply still carries a loss alert and an open register, so their absence from the page is
    // due to the switches and not to missing data.
    dashboardJson = R"({"ok":true,"checkout_scan_orders":true,
        "module_permissions":{"module_caisse_open_close":false,"module_pointage":false,"module_home_stats":false,
                              "module_home_loss_messages":false,"module_haccp":false},
        "loss_alerts":[{"label":"Perte"}],"caisse":{"is_open":1},
        "start_prompts":{"connect":false,"inventory":false,"lock":false,"settings":false}})";
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    int blocks = 0;
    // Direct children only: a block counts once, whatever it contains.
    for (QWidget *child : tab->scrollArea()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(tab))
            ++blocks;
    }
    EXPECT_EQ(blocks, 1);
    EXPECT_NE(seen(tab, QStringLiteral("Scanner un ticket")), nullptr);
}

TEST_F(DashboardShellTest, TheResultsSwitchesOverrideTheUsersBothWays)
{
    // The user's rights say the opposite of the result's for both modules, so the page shows which
    // of the two wins.
    session.permissions.insert(QStringLiteral("module_pointage"), true);
    session.permissions.insert(QStringLiteral("module_caisse_open_close"), false);
    dashboardJson = R"({"ok":true,"module_permissions":{"module_pointage":false,"module_caisse_open_close":true,"module_home_stats":false}})";
    auto shell = makeShell();
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(seen(tab, QStringLiteral("Pointage")), nullptr);
    EXPECT_NE(seen(tab, QStringLiteral("Caisse")), nullptr);
    // The reply has no "caisse" object; the register then counts as closed and the button offers
    // to open it.
    EXPECT_NE(seen(tab, QStringLiteral("Ouvrir la caisse")), nullptr);
    // Statistics on for the user, the result's stats module off: KPIs and chart stay, payments and sales go.
    EXPECT_NE(seen(tab, QStringLiteral("Score de perte")), nullptr);
    EXPECT_EQ(seen(tab, QStringLiteral("Paiements")), nullptr);
}

TEST_F(DashboardShellTest, ThePageFollowsRefreshesAndKeepsItsStateAndPlace)
{
    // The server refuses the dismissal and later replies still ask for the banner, so only the
    // page's own memory can keep it closed.
    server.onJson("POST", "/start_prompts.php", R"({"ok":false,"message":"Indisponible"})", 500);
    // Lower than the default 900, so that the content is taller than the view and there is
    // something to scroll.
    auto shell = makeShell(QSize(1400, 700));
    DashboardTab *tab = tabOf(*shell);
    ASSERT_NE(tab, nullptr);
    // A QPointer becomes null when its widget is deleted. The comparisons below therefore cannot
    // be misled by a new widget that happens to reuse the old address.
    QPointer<P4VConnectRestaurantsBanner> banner = tab->connectBanner();
    ASSERT_NE(banner, nullptr);
    click(banner->closeButton());
    EXPECT_FALSE(banner->isVisibleTo(tab));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/start_prompts.php"), 1));
    // Leaves time for the refusal to be handled; if it reopened the banner, the checks after the
    // refresh would show it.
    QTest::qWait(50);

    QPointer<DashboardChartCard> chart = tab->chartCard();
    QPointer<P4VDashboardSetupBanners> setup = tab->setupBanners();
    QPointer<DashboardPointageContent> clock = tab->pointageContent();
    QScrollBar *bar = tab->scrollArea()->verticalScrollBar();
    // setValue() stops at the maximum, so with less room than this the position kept below would
    // not be 150.
    ASSERT_GT(bar->maximum(), 150);
    bar->setValue(150);
    const int rebuilds = tab->rebuildCount();

    // The text must match the fixture exactly, with the space after the colon; otherwise nothing
    // is replaced and the refresh brings the same page.
    dashboardJson.replace("\"unpaid_count\": 2", "\"unpaid_count\": 5");
    runTask(shell->refreshDashboard(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->findChild<DashboardTab *>(), tab);
    // The count proves that the page was really rebuilt. The comparisons that follow then show
    // that the chart, clock and banner widgets were carried over and not made again.
    EXPECT_GT(tab->rebuildCount(), rebuilds);
    EXPECT_NE(seen(tab, QStringLiteral("5 commandes non validées")), nullptr);
    EXPECT_EQ(tab->chartCard(), chart.data());
    EXPECT_EQ(tab->pointageContent(), clock.data());
    ASSERT_EQ(tab->setupBanners(), setup.data());
    EXPECT_TRUE(setup->isVisibleTo(tab));
    ASSERT_EQ(tab->connectBanner(), banner.data());
    EXPECT_TRUE(banner->dismissed());
    EXPECT_FALSE(banner->isVisibleTo(tab));
    EXPECT_EQ(bar->value(), 150);

    // The theme changes the page in place too.
    const P4VBrightness before = p4vThemeController().brightness();
    // Switches to whichever theme is not in use, so the page sees a real change whatever the
    // starting theme.
    p4vThemeController().setBrightness(before == P4VBrightness::dark ? P4VBrightness::light : P4VBrightness::dark);
    EXPECT_EQ(shell->findChild<DashboardTab *>(), tab);
    EXPECT_EQ(tab->chartCard(), chart.data());
    // The theme controller is shared by the whole process, so later tests need the earlier
    // brightness back.
    p4vThemeController().setBrightness(before);
}

TEST_F(DashboardShellTest, WidthsChooseTheLayouts)
{
    auto shell = makeShell();
    const double cardRoom = p4vCardShadowRoom().left() + p4vCardShadowRoom().right();
    // The width of the visible box in logical units: the display scale is undone and the shadow
    // room on both sides taken off.
    const auto boxWidth = [&](QWidget *card) { return p4vLogical(card->width()) - cardRoom; };

    // Wide, with mini cards: the KPI column is 0.2 of the width less two gaps, the mini cards 0.4.
    auto wide = standalonePage(*shell, 1000);
    EXPECT_EQ(wide->widthClass(), DashboardWidthClass::wide);
    auto *stats = wide->findChild<DashboardWideStats *>();
    ASSERT_NE(stats, nullptr);
    const QList<P4VCard *> kpis = stats->findChildren<P4VCard *>(QStringLiteral("dashboardKpiCard"));
    ASSERT_EQ(kpis.size(), 3);
    // 1000 less two gaps of 8 leaves 984, and 0.2 of that is 196.8. The tolerance of 1.5 absorbs
    // rounding to whole pixels.
    EXPECT_NEAR(boxWidth(kpis.first()), 196.8, 1.5);
    auto *mini = stats->findChild<DashboardRows *>(QStringLiteral("dashboardMiniCards"));
    ASSERT_NE(mini, nullptr);
    // 0.4 of the same 984. This is a container of rows and not a card, so no shadow room is taken
    // off.
    EXPECT_NEAR(p4vLogical(mini->width()), 393.6, 1.5);
    // The three operational cards share one row.
    QWidget *caisse = wide->findChild<QWidget *>(QStringLiteral("dashboardCaisseCard"));
    QWidget *payments = wide->findChild<QWidget *>(QStringLiteral("dashboardPaymentsCard"));
    ASSERT_TRUE(caisse && payments);
    EXPECT_EQ(caisse->y(), payments->y());

    // Medium: the three KPI cards in one row; two operational cards side by side, the third below.
    auto medium = standalonePage(*shell, 800);
    EXPECT_EQ(medium->widthClass(), DashboardWidthClass::medium);
    QList<int> tops;
    for (P4VCard *card : medium->findChildren<P4VCard *>(QStringLiteral("dashboardKpiCard")))
        tops << card->mapTo(medium.get(), QPoint()).y();
    ASSERT_EQ(tops.size(), 3);
    EXPECT_TRUE(tops[0] == tops[1] && tops[1] == tops[2]);
    QWidget *mediumCaisse = medium->findChild<QWidget *>(QStringLiteral("dashboardCaisseCard"));
    QWidget *mediumClock = medium->findChild<QWidget *>(QStringLiteral("dashboardPointageCard"));
    QWidget *mediumPayments = medium->findChild<QWidget *>(QStringLiteral("dashboardPaymentsCard"));
    ASSERT_TRUE(mediumCaisse && mediumClock && mediumPayments);
    EXPECT_EQ(mediumCaisse->y(), mediumClock->y());
    EXPECT_GT(mediumPayments->y(), mediumCaisse->y());
    // The third card takes more than one column: with the register card 400 wide, it must exceed
    // 600.
    EXPECT_GT(mediumPayments->width(), mediumCaisse->width() * 3 / 2);

    // Narrow: the unpaid card above the other two; the operational cards stacked.
    auto narrow = standalonePage(*shell, 700);
    EXPECT_EQ(narrow->widthClass(), DashboardWidthClass::narrow);
    tops.clear();
    for (P4VCard *card : narrow->findChildren<P4VCard *>(QStringLiteral("dashboardKpiCard")))
        tops << card->mapTo(narrow.get(), QPoint()).y();
    ASSERT_EQ(tops.size(), 3);
    // findChildren() follows the widget tree, not the screen. Sorted, the first value is the card
    // on top and the other two must be equal.
    std::sort(tops.begin(), tops.end());
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_EQ(tops[1], tops[2]);
    QWidget *narrowCaisse = narrow->findChild<QWidget *>(QStringLiteral("dashboardCaisseCard"));
    QWidget *narrowClock = narrow->findChild<QWidget *>(QStringLiteral("dashboardPointageCard"));
    ASSERT_TRUE(narrowCaisse && narrowClock);
    EXPECT_GT(narrowClock->mapTo(narrow.get(), QPoint()).y(), narrowCaisse->mapTo(narrow.get(), QPoint()).y());
}

TEST_F(DashboardShellTest, KpiScaleMarkerAndBadges)
{
    // Values outside 0 to 100 are held at the ends. 130 puts the marker against the right edge,
    // its left side 2 scaled units before 200, and -5 puts it at 0.
    DashboardKpiScale scale(130, false);
    scale.resize(200, 10);
    EXPECT_DOUBLE_EQ(scale.markerLeft(), 200 - p4vScaled(2));
    DashboardKpiScale low(-5, true);
    low.resize(200, 10);
    EXPECT_DOUBLE_EQ(low.markerLeft(), 0);

    // A "↓8%" trend shows the arrow icon and the figure.
    ComparisonBadge *badge = ComparisonBadge::trend(nullptr, QStringLiteral("↓8%"), QColor::fromRgba(kDashboardGreen));
    EXPECT_EQ(badge->text(), "8%");
    ASSERT_TRUE(badge->icon().has_value());
    EXPECT_EQ(badge->icon()->codePoint, 0xE003);
    delete badge;
}

TEST_F(DashboardShellTest, PaymentTotalsAbsentOrEmpty)
{
    // No list at all means that the totals could not be had, while an empty list means that
    // nothing was paid: two different messages. The cards have no parent, so the smart pointers
    // own them.
    std::unique_ptr<QWidget> none(dashboardPaymentsCard(std::nullopt));
    EXPECT_NE(seen(none.get(), QStringLiteral("Les paiements sont temporairement indisponibles.")), nullptr);
    std::unique_ptr<QWidget> empty(dashboardPaymentsCard(QList<P4VDashboardPaymentMethod>()));
    EXPECT_NE(seen(empty.get(), QStringLiteral("Aucun paiement encaissé sur cette période.")), nullptr);
    // Count and amount keep their defaults. Zero takes the singular, "0 paiement", and the method
    // is still listed, with 0.00€.
    P4VDashboardPaymentMethod zero;
    zero.label = QStringLiteral("Chèque");
    std::unique_ptr<QWidget> one(dashboardPaymentsCard(QList<P4VDashboardPaymentMethod>{zero}));
    EXPECT_NE(seen(one.get(), QStringLiteral("0 paiement")), nullptr);
    EXPECT_NE(seen(one.get(), QStringLiteral("0.00€")), nullptr);
}

TEST_F(DashboardShellTest, ScreenshotsInBothThemes)
{
    auto shell = makeShell();
    const P4VBrightness before = p4vThemeController().brightness();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        p4vThemeController().applyToApplication();
        // 700 gives the narrow layout and 1000 the wide one. With two themes and three widths, six
        // pictures are saved, under names such as dashboard-700-dark.
        for (const int width : {700, 1000, 1400}) {
            auto page = standalonePage(*shell, width);
            // The page stands alone, without the shell behind it, so it has to paint the theme's
            // background itself or the picture would show the default one.
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, p4vTheme().background);
            page->setPalette(palette);
            // Comes before the wait, so that the page has its final height when the animation ends
            // and the whole content is in the picture.
            fitHeight(*page);
            QTest::qWait(260); // the bars' animation
            const QString name = QStringLiteral("dashboard-%1-%2").arg(width).arg(
                brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark"));
            // Only checks that a picture was saved; its content is not compared with anything.
            EXPECT_FALSE(saveScreenshot(page.get(), name).isEmpty());
        }
    }
    // Both calls are needed, as in the loop: the controller and the application each keep the last
    // theme set, and later tests share them.
    p4vThemeController().setBrightness(before);
    p4vThemeController().applyToApplication();
}

} // namespace p4v::test

// The HACCP summary: task cards, incident banner, entry routing, incidents dialog, overview page.
#include <QLabel>
#include <QVariantAnimation>

#include "core/animation_settings.h"
#include "core/buttons.h"
#include "core/site_dialog.h"
#include "haccp/haccp_cards.h"
#include "haccp/haccp_registration.h"
#include "haccp/haccp_routing.h"
#include "haccp/haccp_shell.h"
#include "haccp/hygiene_overview_tab.h"
#include "haccp/temperature_reading_dialog.h"
#include "haccp_test_support.h"

namespace p4v::test {
namespace {

// The key also serves as the label. The count and the slot stay empty unless given, so a card
// without a count needs no extra set-up.
P4VHygieneOverviewModule module(const QString &key, const QString &tone, const QString &count = {}, const QString &slot = {})
{
    P4VHygieneOverviewModule m;
    m.moduleKey = key;
    m.label = key;
    m.buttonTone = tone;
    m.countLabel = count;
    m.slotKey = slot;
    return m;
}

// Fills every field with usable text, so that a test can blank just the one it is about. Rows and
// tiles then show what is left out, not what was never there.
P4VHygieneOverviewEntry entry(const QString &key, const QString &checkpoint, const QString &tone = QStringLiteral("danger"))
{
    P4VHygieneOverviewEntry e;
    e.moduleKey = key;
    e.moduleLabel = QStringLiteral("Module ") + key;
    e.checkpoint = checkpoint;
    e.errorText = QStringLiteral("Hors cible");
    e.observedDisplay = QStringLiteral("18/12 08:05");
    e.operatorShort = QStringLiteral("Inès G.");
    e.statusLabel = QStringLiteral("Alerte");
    e.statusTone = tone;
    return e;
}

// The numbering starts at 1, so the row at index 9 is "Frigo 10". All entries share one module key
// until a test changes it.
QList<P4VHygieneOverviewEntry> anomalies(int count)
{
    QList<P4VHygieneOverviewEntry> list;
    for (int i = 1; i <= count; ++i)
        list << entry(QStringLiteral("temperatures"), QStringLiteral("Frigo %1").arg(i));
    return list;
}

// Labels' texts under a widget, in layout order.
QStringList texts(QWidget *root)
{
    // The search goes down through all levels and keeps labels with empty text, so a blank line
    // still takes a place in the list and the number of entries is part of what is compared.
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>())
        found << label->text();
    return found;
}

TEST(HaccpRouting, EntryDialogByTrimmedLowerCasedKey)
{
    // Keys are trimmed and lower-cased but accents are not folded: " Temperatures " is found,
    // "température" is not. An unknown or empty key gives none, and three different modules share
    // the thermal dialog.
    const std::vector<std::pair<const char *, P4VHaccpEntryDialog>> cases{
        {"temperatures", P4VHaccpEntryDialog::temperature}, {" Temperatures ", P4VHaccpEntryDialog::temperature},
        {"tracabilite", P4VHaccpEntryDialog::tracabilite}, {" Nettoyage", P4VHaccpEntryDialog::cleaning},
        {"CONGELATION", P4VHaccpEntryDialog::dlcLabel},    {"refroidissement", P4VHaccpEntryDialog::thermal},
        {"Rechauffement ", P4VHaccpEntryDialog::thermal},  {"decongelation", P4VHaccpEntryDialog::thermal},
        {"huiles", P4VHaccpEntryDialog::oilChange},        {"allergenes", P4VHaccpEntryDialog::none},
        {"", P4VHaccpEntryDialog::none},                   {"température", P4VHaccpEntryDialog::none},
    };
    for (const auto &[key, dialog] : cases)
        EXPECT_EQ(p4vHaccpEntryDialog(QString::fromUtf8(key)), dialog) << key;
}

TEST(HaccpRouting, RegisterPageComparesExactly)
{
    // Unlike the dialog lookup above, nothing is trimmed or lower-cased here. " huiles" and
    // "Nettoyage" are unknown keys and fall back to 14, the page of the overview.
    const std::vector<std::pair<const char *, int>> cases{
        {"temperatures", 16}, {"tracabilite", 15}, {"nettoyage", 21},    {"congelation", 18},
        {"refroidissement", 19}, {"rechauffement", 17}, {"decongelation", 37}, {"huiles", 20},
        {" huiles", 14},      {"Nettoyage", 14},   {"allergenes", 14},   {"", 14},
    };
    for (const auto &[key, page] : cases)
        EXPECT_EQ(p4vHaccpModulePage(QString::fromUtf8(key)), page) << key;
}

TEST(HaccpCardRules, TonesIconsColumnsAndPulseCurve)
{
    EXPECT_EQ(p4vHaccpToneColor(QStringLiteral(" Danger ")), p4vDangerRed());
    EXPECT_EQ(p4vHaccpToneColor(QStringLiteral("warning")), p4vWarningOrange());
    EXPECT_EQ(p4vHaccpToneColor(QStringLiteral("success")), p4vSuccessGreen());
    // No colour at all is a valid answer: a neutral tone gives an empty optional and not a default
    // colour, and callers have to allow for that.
    EXPECT_FALSE(p4vHaccpToneColor(QStringLiteral("neutral")));
    // Lateness ignores case just as the colours do. A success tone has a colour but is not late,
    // so the two questions must not be merged into one.
    EXPECT_TRUE(p4vHaccpIsLate(QStringLiteral("WARNING")));
    EXPECT_FALSE(p4vHaccpIsLate(QStringLiteral("success")));
    EXPECT_EQ(p4vHaccpModuleIcon(QStringLiteral("temperatures")).codePoint, char32_t(0xE06A));
    EXPECT_EQ(p4vHaccpModuleIcon(QStringLiteral("congelation")).codePoint, char32_t(0xE069));
    EXPECT_EQ(p4vHaccpModuleIcon(QStringLiteral("huiles")).codePoint, char32_t(0xE031));
    // The limit belongs to the narrow side: 768 still gives two columns and 769 is the first width
    // with four.
    EXPECT_EQ(p4vHaccpCardColumns(768), 2);
    EXPECT_EQ(p4vHaccpCardColumns(769), 4);

    // 40 % ease-in-out rise, 10 % hold, 40 % fall, 10 % hold.
    const std::vector<std::pair<double, double>> curve{{0.0, 0.0}, {0.2, 0.5}, {0.4, 1.0}, {0.45, 1.0},
                                                       {0.7, 0.5}, {0.9, 0.0}, {0.95, 0.0}, {1.0, 0.0}};
    // The time runs from 0 to 1 over one beat. At 0.2 the rise is half done, so 0.5; 0.45 lies in
    // the upper hold; at 0.7 the fall from 0.5 to 0.9 is half done; 0.95 lies in the lower hold.
    // Ending on 0 makes the loop join up without a jump.
    for (const auto &[t, value] : curve)
        EXPECT_NEAR(p4vHaccpTaskFadeValue(t), value, 1e-3) << t;
    // Ease-in-out: slow near the ends.
    EXPECT_LT(p4vHaccpTaskFadeValue(0.04), 0.05);
    // 0.36 is nine tenths of the rise, where a straight line would give just 0.9; the check at
    // 0.04 does the same at the lower end. The points on the curve above cannot tell a straight
    // rise from an eased one.
    EXPECT_GT(p4vHaccpTaskFadeValue(0.36), 0.95);
    // Each channel is mixed separately: halfway from 0 to 200 is 100, from 100 to 0 is 50, from
    // 200 to 100 is 150.
    EXPECT_EQ(p4vHaccpLerpColor(QColor(0, 100, 200), QColor(200, 0, 100), 0.5), QColor(100, 50, 150));
}

class HaccpOverviewFixture : public HaccpFixture {
protected:
    void SetUp() override
    {
        HaccpFixture::SetUp();
        // Whether a card pulses depends on this stored setting, so it is written explicitly and
        // removed again in TearDown; otherwise one test's choice would reach the next.
        QSettings().setValue(kP4VDisableAnimationsKey, false);
    }
    void TearDown() override
    {
        QSettings().remove(kP4VDisableAnimationsKey);
        HaccpFixture::TearDown();
    }

    // The list pointer is copied into the callback, so the list must live as long as the cards can
    // be tapped. With null, taps are accepted and recorded nowhere.
    HaccpCards *showCards(const QList<P4VHygieneOverviewModule> &modules, double width, QList<QString> *opened = nullptr)
    {
        auto *cards = new HaccpCards(modules, [opened](const P4VHygieneOverviewModule &m) {
            if (opened)
                *opened << m.moduleKey;
        });
        show(cards, QSize(int(width), 600));
        return cards;
    }
};

TEST_F(HaccpOverviewFixture, CardsStandTwoARowUpTo768AndFourAbove)
{
    const QList<P4VHygieneOverviewModule> modules{module("temperatures", "success"), module("nettoyage", "neutral"),
                                                  module("huiles", "danger"), module("tracabilite", "warning"),
                                                  module("congelation", "success")};
    // The two widths lie on either side of the limit. They are logical sizes and are scaled before
    // use, so the column rule has to work back from the scaled width.
    for (const auto &[width, columns] : {std::pair{768, 2}, std::pair{769, 4}}) {
        HaccpCards *cards = showCards(modules, 1000);
        cards->setFixedWidth(p4vScaledPx(width));
        // A new fixed width reaches the layout only through the event loop, so positions read
        // before this would belong to the former width.
        ASSERT_TRUE(waitFor([&] { return cards->width() == p4vScaledPx(width); }));
        EXPECT_EQ(cards->columns(), columns) << width;
        const QList<HaccpTaskCard *> &all = cards->cards();
        ASSERT_EQ(all.size(), 5);
        // The first card of the second row sits under the first one.
        EXPECT_EQ(all[columns]->x(), all[0]->x()) << width;
        EXPECT_GT(all[columns]->y(), all[0]->y()) << width;
        EXPECT_NEAR(all[1]->x() - all[0]->width(), p4vScaled(8), 1.5) << width;
        // The row is shared out after its gaps of 8 are taken off: at 768 that is (768 - 8) / 2 =
        // 380, at 769 it is (769 - 24) / 4 = 186.25, both before scaling. The tolerance covers
        // rounding to whole pixels.
        EXPECT_NEAR(all[0]->width(), (p4vScaledPx(width) - (columns - 1) * p4vScaled(8)) / columns, 1.5) << width;
    }
}

TEST_F(HaccpOverviewFixture, LateCardsPulseInTheirToneAndOthersLookAlike)
{
    QList<QString> opened;
    // One card for each case: a good tone with a count, a neutral one with a blank count, a danger
    // tone under an unknown module key, and a warning written with a capital letter.
    HaccpCards *cards = showCards({module("temperatures", "success", "3/4"), module("nettoyage", "neutral", "  "),
                                   module("allergenes", "danger"), module("huiles", "Warning")},
                                  1000, &opened);
    const QList<HaccpTaskCard *> &all = cards->cards();
    ASSERT_EQ(all.size(), 4);
    // "success" and "neutral": surface, no border, no pulse.
    for (HaccpTaskCard *card : {all[0], all[1]}) {
        EXPECT_FALSE(card->late());
        EXPECT_EQ(card->effectiveColor(), p4vTheme().surface);
        EXPECT_EQ(card->pulse(), nullptr);
    }
    EXPECT_NE(all[0]->countText(), nullptr);
    EXPECT_EQ(all[1]->countText(), nullptr); // a blank count label shows nothing
    // This module has no icon of its own and takes the same one as the oils.
    EXPECT_EQ(all[2]->icon()->icon().codePoint, char32_t(0xE031));

    // A late card runs its 1 s pulse; a tick changes only its fill.
    HaccpTaskCard *late = all[2];
    ASSERT_TRUE(late->late());
    ASSERT_NE(late->pulse(), nullptr);
    EXPECT_EQ(late->pulse()->duration(), 1000);
    // A loop count of -1 means the animation repeats until it is stopped, so the pulse lasts as
    // long as the card is late.
    EXPECT_EQ(late->pulse()->loopCount(), -1);
    // The child and its geometry are noted before the ticks and compared afterwards. A pulse that
    // rebuilt or moved the content would do so on every frame.
    QWidget *content = late->child();
    const QRect geometry = content->geometry();
    // One beat lasts 1000 ms, so 400 is the time 0.4, the top of the curve, where the fill is the
    // plain tone. 200 is half-way up, and 950 lies in the lower hold, where the fill is back to
    // the surface colour.
    late->pulse()->setCurrentTime(400);
    EXPECT_EQ(late->effectiveColor(), p4vDangerRed());
    late->pulse()->setCurrentTime(200);
    EXPECT_EQ(late->effectiveColor(), p4vHaccpLerpColor(p4vTheme().surface, p4vDangerRed(), p4vHaccpTaskFadeValue(0.2)));
    late->pulse()->setCurrentTime(950);
    EXPECT_EQ(late->effectiveColor(), p4vTheme().surface);
    EXPECT_EQ(late->child(), content);
    EXPECT_EQ(content->geometry(), geometry);
    EXPECT_EQ(all[3]->toneColor(), p4vWarningOrange());

    // The tap hands over the module at once.
    click(all[3]);
    EXPECT_EQ(opened, QList<QString>{QStringLiteral("huiles")});
    click(all[2]);
    // The danger card can be tapped too, although its module key has no entry dialog. The card
    // only reports the module; what to do with it is decided elsewhere.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(HaccpOverviewFixture, ACardDrawnAgainKeepsTheBeatOfThePulse)
{
    HaccpCards *before = showCards({module("temperatures", "danger")}, 1000);
    // Puts the pulse clearly past the tolerance used below. If each new card began at 0, the two
    // would now be about 120 ms apart and the test would fail.
    QTest::qWait(120);
    const int running = before->cards().first()->pulse()->currentLoopTime();
    // Built a second time, as a redraw would do, and never shown: the position of the beat must be
    // right from construction.
    HaccpCards again({module("temperatures", "danger")}, {});
    const int redrawn = again.cards().first()->pulse()->currentLoopTime();
    // The beat is a circle of 1000 ms, so the distance is taken the shorter way round: 980 and 10
    // are 970 apart as numbers but only 30 apart in time.
    const int apart = std::abs(running - redrawn);
    EXPECT_LT(std::min(apart, 1000 - apart), 100) << running << " " << redrawn;
}

TEST_F(HaccpOverviewFixture, WithAnimationsOffALateCardIsItsToneStill)
{
    // Written before the cards are made, because whether a card gets a pulse is checked straight
    // after it is built.
    QSettings().setValue(kP4VDisableAnimationsKey, true);
    EXPECT_TRUE(p4vAnimationsDisabled());
    HaccpCards *cards = showCards({module("temperatures", "danger")}, 1000);
    HaccpTaskCard *card = cards->cards().first();
    EXPECT_EQ(card->pulse(), nullptr);
    EXPECT_EQ(card->effectiveColor(), p4vDangerRed());
    EXPECT_TRUE(card->late()); // the border stays
}

TEST_F(HaccpOverviewFixture, BannerIsOrangeOnlyForExactlyWarning)
{
    // The comparison is exact, so "Warning" is red although the task cards would accept it. An
    // alert without a tone keeps the default and is orange, while one sent with an empty tone is
    // red; the optional keeps those two apart.
    const std::vector<std::pair<std::optional<const char *>, QColor>> cases{
        {"warning", p4vWarningOrange()}, {"Warning", p4vDangerRed()}, {"danger", p4vDangerRed()},
        {"", p4vDangerRed()},            {std::nullopt, p4vWarningOrange()}};
    for (const auto &[tone, colour] : cases) {
        P4VDashboardAlert alert; // sent without a tone: "warning"
        if (tone)
            alert.tone = QString::fromUtf8(*tone);
        alert.text = QStringLiteral("<b>2 anomalies</b>");
        int taps = 0;
        HaccpIncidentBanner banner(alert, [&taps] { ++taps; }, 20);
        EXPECT_EQ(banner.banner()->tone(), colour) << (tone ? *tone : "none");
        // The text has to arrive unchanged, tags included.
        EXPECT_EQ(banner.banner()->text(), alert.text);
        // The banner is a window of its own here, without a layout to size it, so it gets a size
        // and is shown before the click.
        banner.resize(400, 60);
        banner.show();
        click(&banner);
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(HaccpOverviewFixture, IncidentTileLinesAndTone)
{
    P4VHygieneOverviewEntry full = entry("temperatures", "Frigo 1", "alert");
    // The tile comes without a parent, so the test owns it. Replacing it below deletes the first
    // one.
    std::unique_ptr<QWidget> tile(haccpIncidentTile(full));
    EXPECT_EQ(texts(tile.get()),
              (QStringList{QStringLiteral("Module temperatures · Frigo 1"), QStringLiteral("Hors cible"),
                           QStringLiteral("18/12 08:05 · Inès G.")}));

    P4VHygieneOverviewEntry bare = entry("nettoyage", "");
    // Three omissions are tested at once. The empty checkpoint drops the separator from the title,
    // an error equal to the status label drops the second line, and with neither time nor operator
    // the third line goes too, which leaves one label.
    bare.errorText = bare.statusLabel; // same as the label: no second line
    bare.observedDisplay.clear();
    bare.operatorShort.clear();
    tile.reset(haccpIncidentTile(bare));
    EXPECT_EQ(texts(tile.get()), QStringList{QStringLiteral("Module nettoyage")});
}

TEST_F(HaccpOverviewFixture, IncidentsDialogListsEveryAnomalyOnce)
{
    // The reply has to be filled before the shell is made, as the shell asks for its dashboard on
    // its own. Fifteen entries are more than the ten rows of the overview page, so a limit
    // borrowed from there would show.
    dashboardReply.hygiene.overview.recentAnomalies = anomalies(15);
    dashboardReply.hygiene.overview.recentAnomalies[1].statusTone = QStringLiteral("alert");
    HomeShell *home = makeShell();
    ASSERT_TRUE(waitFor([&] { return home->liveData().dashboard().has_value(); }));

    std::optional<QCoro::Task<>> first;
    // Uses the hook if one has been registered and the function itself otherwise, so the test does
    // not depend on whether the pages were registered earlier in the same process.
    first.emplace(HomeShell::frameHooks().openHaccpIncidents ? HomeShell::frameHooks().openHaccpIncidents(*home)
                                                             : openHaccpIncidents(*home));
    WhiteSiteDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = topDialog<WhiteSiteDialog>(home)) != nullptr; }));
    EXPECT_EQ(dialog->title(), QStringLiteral("Anomalies sanitaires du jour"));
    const QList<QWidget *> tiles = dialog->findChildren<QWidget *>(QStringLiteral("haccpIncidentTile"));
    EXPECT_EQ(tiles.size(), 15);
    // A second tap while it is open adds nothing.
    runTask(openHaccpIncidents(*home));
    // The second call has run to its end while the first is still waiting on its dialog, so it
    // returns at once when one is open and does not queue up behind it.
    EXPECT_EQ(P4VDialogRoute::routesOf(home).size(), 1);
    p4vCloseHygieneDialog(dialog);
    ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(home).isEmpty(); }));
}

TEST_F(HaccpOverviewFixture, IncidentsDialogNeedsAResultAndAnAnomaly)
{
    // The alert speaks of an anomaly but the list of anomalies is empty. The dialog goes by the
    // list, so nothing opens.
    dashboardReply.alerts = {P4VDashboardAlert{QStringLiteral("danger"), {}, QStringLiteral("1 anomalie"), QStringLiteral("haccp_incidents"), {}}};
    HomeShell *home = makeShell();
    ASSERT_TRUE(waitFor([&] { return home->liveData().dashboard().has_value(); }));
    runTask(openHaccpIncidents(*home));
    EXPECT_TRUE(P4VDialogRoute::routesOf(home).isEmpty());
}

class HaccpIncidentsLifetime : public HaccpOverviewFixture {};

// The shell goes (logout, switch) while the incidents dialog is open: the routine ends quietly.
TEST_F(HaccpIncidentsLifetime, TheShellGoesWhileTheDialogIsOpen)
{
    dashboardReply.hygiene.overview.recentAnomalies = anomalies(2);
    HomeShell *home = makeShell();
    ASSERT_TRUE(waitFor([&] { return home->liveData().dashboard().has_value(); }));
    bool ended = false;
    // Wraps the task to learn when it ends without blocking on it. The lambda has no captures
    // because a coroutine keeps its parameters but not the captures of its lambda; the flag is
    // passed by reference and must outlive the task.
    auto watch = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
        co_await task;
        done = true;
    };
    QCoro::Task<> running = watch(openHaccpIncidents(*home), ended);
    ASSERT_TRUE(waitFor([&] { return topDialog<WhiteSiteDialog>(home) != nullptr; }));
    // From here on the plain pointer to the shell is dangling, so only the flag is looked at. The
    // routine must end by itself, as nobody closes the dialog.
    shell.reset();
    ASSERT_TRUE(waitFor([&] { return ended; }, 3000));
}

class HygieneOverviewPageFixture : public HaccpOverviewFixture {
protected:
    // Every callback writes its name into one list, so a test can check which action a tap led to,
    // in what order, and that nothing else was called.
    HygieneOverviewTab *page(P4VHygieneOverview overview, std::optional<P4VDashboardAlert> alert, QSize size = QSize(1100, 720))
    {
        HygieneOverviewTab::Callbacks callbacks;
        callbacks.openIncidents = [this] { calls << QStringLiteral("incidents"); };
        callbacks.openTracabiliteRegister = [this] { calls << QStringLiteral("page 15"); };
        callbacks.openDlcRegister = [this] { calls << QStringLiteral("page 18"); };
        callbacks.openTemperaturesRegister = [this] { calls << QStringLiteral("page 16"); };
        callbacks.openCleaningRegister = [this] { calls << QStringLiteral("page 21"); };
        callbacks.openOilsRegister = [this] { calls << QStringLiteral("page 20"); };
        callbacks.openModuleRegister = [this](const QString &key) { calls << QStringLiteral("module ") + key; };
        callbacks.openModuleEntry = [this](const P4VHygieneOverviewModule &m) { calls << QStringLiteral("entry ") + m.moduleKey; };
        callbacks.refresh = [this] { calls << QStringLiteral("refresh"); };
        auto *tab = new HygieneOverviewTab(std::move(overview), std::move(alert), std::move(callbacks));
        show(tab, size);
        return tab;
    }
    QStringList calls;
};

TEST_F(HygieneOverviewPageFixture, WithoutAResultTheCardsSayNothingYet)
{
    // A default result stands for the time before the first reply: no alert gives no banner, no
    // modules give no cards, and both activity cards show their own empty text.
    HygieneOverviewTab *tab = page(P4VDashboardResult{}.hygiene.overview, std::nullopt);
    EXPECT_EQ(tab->banner(), nullptr);
    EXPECT_EQ(tab->cards(), nullptr);
    EXPECT_TRUE(texts(tab->completedCard()).contains(HygieneOverviewTab::completedEmptyText()));
    EXPECT_TRUE(texts(tab->anomaliesCard()).contains(HygieneOverviewTab::anomaliesEmptyText()));
    click(tab->refreshAction());
    EXPECT_EQ(calls, QStringList{QStringLiteral("refresh")});
}

TEST_F(HygieneOverviewPageFixture, ShowsTheFirstTenAnomaliesWithTheirRowButtons)
{
    P4VHygieneOverview overview;
    overview.modules = {module("temperatures", "danger", "1/4", "2026-12-18-matin"), module("huiles", "success")};
    // The page reads this list, while the incidents dialog reads recentAnomalies. Filling the
    // wrong one leaves the place under test empty.
    overview.recentActivityAnomalies = anomalies(15);
    // Five of the first rows are prepared for different button cases: oils with a page of their
    // own, a module without a register, one that goes by its key, one with its texts blanked, and
    // an untouched temperature row.
    overview.recentActivityAnomalies[0].moduleKey = QStringLiteral("huiles");
    overview.recentActivityAnomalies[1].moduleKey = QStringLiteral("allergenes");
    overview.recentActivityAnomalies[2].moduleKey = QStringLiteral("rechauffement");
    overview.recentActivityAnomalies[3].checkpoint = QStringLiteral("  ");
    overview.recentActivityAnomalies[3].statusLabel = QStringLiteral(" ");
    overview.recentActivityAnomalies[3].observedDisplay.clear();
    overview.recentActivityAnomalies[3].operatorShort.clear();
    P4VHygieneOverviewEntry done = entry("nettoyage", "Plan de travail", "warn");
    // With no error text the second line of the completed row is just the module label, without a
    // separator after it.
    done.errorText.clear();
    overview.recentCompleted = {done};
    P4VDashboardAlert alert{QStringLiteral("danger"), {}, QStringLiteral("3 anomalies"), QStringLiteral("haccp_incidents"), {}};
    HygieneOverviewTab *tab = page(overview, alert);

    ASSERT_NE(tab->banner(), nullptr);
    click(tab->banner());
    ASSERT_NE(tab->cards(), nullptr);
    click(tab->cards()->cards().first());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("incidents"), QStringLiteral("entry temperatures")}));

    const QList<QWidget *> rows = tab->anomaliesCard()->findChildren<QWidget *>(QStringLiteral("hygieneActivityRow"));
    // Fifteen entries were given and the page stops after ten; the next line shows that it keeps
    // the first ones in their order.
    ASSERT_EQ(rows.size(), 10);
    EXPECT_TRUE(texts(rows[9]).contains(QStringLiteral("Frigo 10")));
    // Blank checkpoint: the module label twice; blank status: "Anomalie"; an empty third line.
    EXPECT_EQ(texts(rows[3]), (QStringList{QStringLiteral("Module temperatures"), QStringLiteral("Module temperatures · Hors cible"),
                                           QString(), QStringLiteral("Anomalie")}));
    // Gives null for a row without a button, which is the expected result for the unknown module
    // in the second row.
    const auto button = [](QWidget *row) { return row->findChild<P4VPaintedButton *>(QStringLiteral("hygieneRowButton")); };
    // The banner and card taps above are already recorded, so the list is emptied to leave only
    // the row buttons in it.
    calls.clear();
    ASSERT_NE(button(rows[0]), nullptr);
    click(button(rows[0]));
    EXPECT_EQ(button(rows[1]), nullptr);
    click(button(rows[2]));
    click(button(rows[4]));
    // Oils and temperatures have callbacks of their own, pages 20 and 16. The reheating module has
    // none and goes through the general one with its key.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("page 20"), QStringLiteral("module rechauffement"), QStringLiteral("page 16")}));

    const QList<QWidget *> completed = tab->completedCard()->findChildren<QWidget *>(QStringLiteral("hygieneActivityRow"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(texts(completed[0]), (QStringList{QStringLiteral("Plan de travail"), QStringLiteral("Module nettoyage"),
                                                QString::fromUtf16(u"18/12 08:05 • Inès G."), QStringLiteral("Alerte")}));

    // Side by side with one height on a wide window.
    EXPECT_FALSE(tab->stacked());
    EXPECT_EQ(tab->completedCard()->y(), tab->anomaliesCard()->y());
    // The completed card has one row and the other has ten, so equal heights mean that the shorter
    // card is stretched to match.
    EXPECT_EQ(tab->completedCard()->height(), tab->anomaliesCard()->height());
    EXPECT_LT(tab->completedCard()->x(), tab->anomaliesCard()->x());
    saveScreenshot(window.get(), QStringLiteral("haccp-overview-light"));
    p4vThemeController().setBrightness(P4VBrightness::dark);
    // The same data is put into a new tab after the theme change, so the second picture shows a
    // page built in the dark theme.
    page(overview, alert);
    saveScreenshot(window.get(), QStringLiteral("haccp-overview-dark"));
}

TEST_F(HygieneOverviewPageFixture, ToneColoursOfTheRows)
{
    // Tones are trimmed and compared without case, and both spellings of each bad tone are
    // accepted. Everything else is green, even an empty or neutral tone, for which the task cards
    // have no colour.
    const std::vector<std::pair<const char *, QColor>> cases{
        {"danger", p4vDangerRed()}, {" Alert", p4vDangerRed()}, {"warning", p4vWarningOrange()},
        {"WARN", p4vWarningOrange()}, {"success", p4vSuccessGreen()}, {"", p4vSuccessGreen()}, {"neutral", p4vSuccessGreen()}};
    for (const auto &[tone, colour] : cases) {
        EXPECT_EQ(HygieneOverviewTab::toneColor(QString::fromUtf8(tone)), colour) << tone;
        // The background is the same colour at a tenth of its opacity, so the two cannot drift
        // apart.
        EXPECT_EQ(HygieneOverviewTab::toneBg(QString::fromUtf8(tone)), p4vWithOpacity(colour, 0.1)) << tone;
    }
}

TEST_F(HygieneOverviewPageFixture, OnAPhoneTheCompletedCardComesFirst)
{
    P4VHygieneOverview overview;
    overview.recentCompleted = {entry("nettoyage", "Sol")};
    overview.recentActivityAnomalies = anomalies(2);
    HygieneOverviewTab *tab = page(overview, std::nullopt, QSize(390, 800));
    ASSERT_TRUE(waitFor([&] { return tab->stacked(); }));
    // Deferred deletes are not carried out by ordinary event processing at this level, so they are
    // sent by hand. Anything replaced when the cards were stacked is then gone before positions
    // are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return tab->anomaliesCard()->y() > tab->completedCard()->y(); }));
    EXPECT_EQ(tab->completedCard()->x(), tab->anomaliesCard()->x());
}

TEST_F(HygieneOverviewPageFixture, PageFourteenFollowsTheShellsDashboard)
{
    // The page number means nothing to the shell until the pages are registered, so this comes
    // before the selection.
    p4vRegisterHaccpPages();
    dashboardReply.hygiene.enabled = true;
    dashboardReply.hygiene.overview.modules = {module("temperatures", "warning", "0/2", "slot-a")};
    HomeShell *home = makeShell();
    ASSERT_TRUE(waitFor([&] { return home->liveData().dashboard().has_value(); }));
    home->selectPage(14);
    HygieneOverviewTab *tab = nullptr;
    // The page can exist before it has drawn its cards, so the wait asks for both and the cards
    // are not touched before that.
    ASSERT_TRUE(waitFor([&] { return (tab = home->findChild<HygieneOverviewTab *>()) && tab->cards(); }));
    EXPECT_TRUE(tab->cards()->cards().first()->late());

    // A new result (the refresh) draws the page again on the same widget.
    dashboardReply.hygiene.overview.modules = {module("temperatures", "success", "2/2", "slot-a")};
    // The reply was changed first, as the tap makes the shell load its dashboard again and the new
    // tone must be in that answer.
    click(tab->refreshAction());
    // The cards are fetched from the tab on each try, because drawing the page again may replace
    // them and a pointer kept from before could be stale.
    ASSERT_TRUE(waitFor([&] { return tab->cards() && !tab->cards()->cards().first()->late(); }));
    // The tab itself must survive the redraw; only its content follows the new result.
    EXPECT_EQ(home->findChild<HygieneOverviewTab *>(), tab);
}

} // namespace
} // namespace p4v::test

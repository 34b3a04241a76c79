// Renders the live table plan (page 24), the table assignment dialog and the plan editor in both
// themes into screens/tableplan-*.png for review.
#include <QTest>
#include <QVBoxLayout>

#include "core/theme.h"
#include "core/dialogs.h"
#include "tableplan/table_assign_dialog.h"
#include "tableplan/tableplan_config_dialog.h"
#include "tableplan/tableplan_tab.h"
#include "tableplan_test_support.h"

namespace p4v::test {
namespace {

// Each test puts a page in a window through host(), waits until the page or dialog reports the
// state wanted in the picture, then saves it and checks only that saveScreenshot() returned a
// non-empty result. Colours and layout are not compared, so a wrong picture still passes.
class TablePlanScreens : public TablePlanServerTest {
protected:
    // The base SetUp runs first because it makes the fake server and the limits ready. The
    // brightness is stored before a test changes it, so TearDown can put it back.
    void SetUp() override
    {
        TablePlanServerTest::SetUp();
        brightness = p4vThemeController().brightness();
        // Eight of the nine tables are in zone 1 (the default of TableJson) and only T1 is in zone
        // 2. The first zone is the one shown, which is why the tests wait for exactly 8 views.
        // Between them the tables vary label, tone, badge, preparation, payment, covers and
        // rotation.
        answerPlan(planJson(
            6, zonesJson({{1, "Salle"}, {2, "Terrasse"}, {3, "Salon privé"}}),
            {{.id = 1, .number = QStringLiteral("1"), .x = 40, .y = 40},
             {.id = 2, .number = QStringLiteral("2"), .x = 170, .y = 40, .covers = 4, .label = QStringLiteral("En préparation"),
              .tone = QStringLiteral("warning"), .orderId = 11, .badge = QStringLiteral("4"), .badgeHasCovers = true,
              .preparation = 1, .payment = 1},
             {.id = 3, .number = QStringLiteral("3"), .x = 300, .y = 40, .label = QStringLiteral("Disponible"), .orderId = 12,
              .badge = QStringLiteral("#C1014"), .preparation = 0, .payment = 0},
             {.id = 4, .number = QStringLiteral("4"), .x = 430, .y = 40, .covers = 4, .label = QStringLiteral("Prête"),
              .tone = QStringLiteral("warning"), .orderId = 13, .badge = QStringLiteral("3"), .badgeHasCovers = true,
              .preparation = 2, .payment = 2},
             {.id = 5, .number = QStringLiteral("5"), .x = 40, .y = 230, .covers = 6, .label = QStringLiteral("Servie"),
              .tone = QStringLiteral("success"), .orderId = 14, .badge = QStringLiteral("6"), .badgeHasCovers = true,
              .orderStatus = 10, .preparation = 2, .payment = 1, .rotation = 90},
             {.id = 6, .number = QStringLiteral("6"), .x = 240, .y = 230, .label = QStringLiteral("Réservée"),
              .tone = QStringLiteral("defaut"), .orderId = 15, .orderStatus = 10, .preparation = 2, .payment = 2},
             {.id = 7, .number = QStringLiteral("7"), .x = 370, .y = 230, .covers = 8},
             {.id = 8, .number = QStringLiteral("8"), .x = 500, .y = 230, .covers = 10, .label = QStringLiteral("Disponible"),
              .tone = QStringLiteral("success")},
             {.id = 9, .zone = 2, .number = QStringLiteral("T1"), .x = 0, .y = 0}}));
    }
    void TearDown() override
    {
        // The theme controller outlives the test, so a mode left behind would colour whatever runs
        // next in this process.
        p4vThemeController().setBrightness(brightness);
        TablePlanServerTest::TearDown();
    }

    // A host in the page background, as the shell shows pages.
    static std::unique_ptr<QWidget> host(QWidget *page, QSize size)
    {
        auto window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        // The palette is read once, here. The brightness must therefore be set before host() is
        // called, or the background keeps the colours of the former mode.
        window->setPalette(p4vTheme().palette());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the page to the window's layout makes the window its parent. The tests create
        // pages with a bare new and never delete them: they go when the returned window goes.
        layout->addWidget(page);
        window->resize(size);
        window->show();
        return window;
    }

    P4VBrightness brightness = P4VBrightness::dark;
};

TEST_F(TablePlanScreens, LivePageAndAssignmentDialogInBothThemes)
{
    // The base SetUp slows the blink to one interval per hour, so blinkOn() could not be awaited
    // without this. The base TearDown restores the limits.
    p4vTablePlanLimits().blinkInterval = std::chrono::milliseconds(40);
    for (const auto &[mode, name] : {std::pair{P4VBrightness::light, "light"}, std::pair{P4VBrightness::dark, "dark"}}) {
        // Comes before the page and its host are built, since host() copies the palette of the
        // current mode.
        p4vThemeController().setBrightness(mode);
        auto *page = new TablePlanTab(client, [](std::int64_t) -> QCoro::Task<> { co_return; });
        std::unique_ptr<QWidget> window = host(page, QSize(1180, 720));
        ASSERT_TRUE(waitFor([&] { return page->tableViews().size() == 8; }));
        // The blink phase that shows the waiting and ready strips in colour.
        ASSERT_TRUE(waitFor([&] { return page->blinkOn(); }));
        // Lets outstanding paint events run. 20 ms is half of the 40 ms blink interval, so less
        // than one interval goes by before the picture is taken.
        QTest::qWait(20);
        EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-page-%1").arg(QLatin1String(name))).isEmpty());

        bool closed = false;
        // The lambda captures nothing and gets all it needs as parameters, which are copied into
        // the coroutine's frame. The closure itself is a temporary that dies at the end of this
        // statement, so captures would dangle once the coroutine is suspended.
        auto opener = [](QWidget *context, std::shared_ptr<P4VMobileApiClient> api, bool *done) -> QCoro::Task<> {
            // Order 13 sits on table 4 of the plan above. The call comes back only when the dialog
            // is gone, and that is what sets the flag.
            co_await p4vOpenOrderTablePlanAssignDialog(context, api, 13);
            *done = true;
        }(window.get(), client, &closed);
        OrderTablePlanAssignDialog *dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // The dialog appears some time after the call, so it is searched for again on each
            // check. The null test comes first because the search finds nothing at the start.
            dialog = window->findChild<OrderTablePlanAssignDialog *>();
            return dialog && dialog->tableViews().size() == 8 && dialog->blinkOn();
        }));
        QTest::qWait(250); // the route's opening transition
        EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-assign-%1").arg(QLatin1String(name))).isEmpty());
        window.reset();
        // Destroying the window also ends the dialog, which lets the coroutine run on and write to
        // closed. That variable belongs to this round of the loop, so the round must not end
        // before the write.
        ASSERT_TRUE(waitFor([&] { return closed; }));
    }
}

TEST_F(TablePlanScreens, LivePageOnAPhoneSizedWindow)
{
    p4vThemeController().setBrightness(P4VBrightness::light);
    auto *page = new TablePlanTab(client, [](std::int64_t) -> QCoro::Task<> { co_return; });
    std::unique_ptr<QWidget> window = host(page, QSize(420, 760));
    // The blink keeps the one-hour interval of the base fixture, so the strips stay in their
    // starting phase and no blink has to be awaited.
    ASSERT_TRUE(waitFor([&] { return page->tableViews().size() == 8; }));
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-page-phone-light")).isEmpty());
}

TEST_F(TablePlanScreens, EditorWithASelectionAndWithTheZoneNameEditorInBothThemes)
{
    // Registers the editor before a page is built. Without a registered factory the page offers no
    // way into the editor.
    p4vInstallTablePlanEditor();
    for (const auto &[mode, name] : {std::pair{P4VBrightness::light, "light"}, std::pair{P4VBrightness::dark, "dark"}}) {
        p4vThemeController().setBrightness(mode);
        auto *page = new TablePlanTab(client, [](std::int64_t) -> QCoro::Task<> { co_return; });
        std::unique_ptr<QWidget> window = host(page, QSize(1280, 800));
        ASSERT_TRUE(waitFor([&] { return page->tableViews().size() == 8; }));
        page->openConfigModal();
        P4VTablePlanConfigDialog *editor = nullptr;
        // Finding the editor is not enough, because it exists before its route has finished
        // opening. A picture taken earlier could show the transition half done.
        ASSERT_TRUE(waitFor([&] {
            editor = window->findChild<P4VTablePlanConfigDialog *>();
            return editor && P4VDialogRoute::of(editor)->isOpened();
        }));
        // The argument is a position counted from 0, not a table id: 4 picks the fifth table,
        // whose rotation is 90.
        editor->tapTable(4); // table 5, turned sideways
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-editor-selection-%1").arg(QLatin1String(name))).isEmpty());
        editor->editZoneName(false);
        editor->submitZone(); // refused: the error box shows under the zone name editor
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-editor-zone-%1").arg(QLatin1String(name))).isEmpty());
    }
    // The factory is shared by the whole process. An empty one takes the editor away again, so
    // other tests start without it.
    p4vSetTablePlanConfigDialogFactory({});
}

} // namespace
} // namespace p4v::test

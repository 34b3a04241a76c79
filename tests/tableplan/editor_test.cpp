// The plan editor on the real widget: zones, tables and the side panel driven through their
// controls, the board driven by scripted mouse and touch events, and the save against the fake
// server, through the live page's "Configurer".
#include <limits>

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "api/api_exception.h"
#include "core/dialogs.h"
#include "core/settings_kit.h"
#include "core/site_dialog.h"
#include "tableplan/tableplan_config_dialog.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_tab.h"
#include "tableplan_test_support.h"

namespace p4v::test {
namespace {

// Key of the save request in the fake server's scripted, held and recorded calls.
const QString kSave = QStringLiteral("ajax_table_plan_save.php");

// Builds a table with the default size for its covers. With the defaults it spans 40 to 120 across
// and 40 to 140 down in plan units, and the presses in the tests are aimed from such spans.
P4VTablePlanTable table(std::int64_t id, std::int64_t zone, const QString &number, double x = 40, double y = 40,
                        std::int64_t covers = 2, std::int64_t rotation = 0)
{
    P4VTablePlanTable out;
    out.id = id;
    out.zoneId = zone;
    out.tableNumber = number;
    out.posX = x;
    out.posY = y;
    out.covers = covers;
    out.rotationDeg = rotation;
    const QSize size = p4vTablePlanDefaultSize(covers);
    out.widthPx = size.width();
    out.heightPx = size.height();
    return out;
}

// Converts the names from UTF-8 in one place; the order given here is the order of the zone list.
QList<P4VTablePlanZone> zones(std::initializer_list<std::pair<std::int64_t, const char *>> list)
{
    QList<P4VTablePlanZone> out;
    for (const auto &[id, name] : list)
        out.append(P4VTablePlanZone{id, QString::fromUtf8(name)});
    return out;
}

// A coroutine with a name, so that the client and both lists are parameters held in its frame
// until the reply arrives, whatever happens to the lambda that called it.
QCoro::Task<boost::json::object> saveThrough(std::shared_ptr<P4VMobileApiClient> api, QList<P4VTablePlanTable> tables,
                                             QList<P4VTablePlanZone> zoneList)
{
    // The 7 is fixed for tests that open the editor directly; none of them looks at it.
    boost::json::object reply = co_await api->saveTablePlan(7, std::move(tables), std::move(zoneList));
    co_return reply;
}

// Opens the editor in a real window, drives it through its visible controls or with events on the
// board, and reads the outcome from the dialog's rows and from the fake server's calls. Presses on
// the board are given in plan units and turned into pixels by at().
class TablePlanEditorTest : public TablePlanServerTest {
protected:
    void SetUp() override
    {
        TablePlanServerTest::SetUp();
        // By default a save succeeds. A test that needs a failure scripts a new answer, and one
        // that needs the state in between holds the request.
        answer(kSave, R"({"ok":true,"success":true})");
    }
    void TearDown() override
    {
        // The window goes first, and the editor with it. The dialog factory is set through a free
        // function and would outlast the fixture, so it is cleared for the tests that follow.
        window.reset();
        p4vSetTablePlanConfigDialogFactory({});
        TablePlanServerTest::TearDown();
    }

    // The editor as "Configurer" shows it, in a window of that size.
    P4VTablePlanConfigDialog *open(const QList<P4VTablePlanTable> &tables, const QList<P4VTablePlanZone> &zoneList,
                                   std::int64_t shown, QSize size = QSize(1200, 800))
    {
        // Builds a request whose save goes through the mobile client to the fake server.
        P4VTablePlanConfigRequest request;
        request.tables = tables;
        request.zones = zoneList;
        request.selectedZoneId = shown;
        // The client is captured as a shared pointer, so the callback holds its own share for as
        // long as the dialog keeps the request.
        request.save = [api = client](QList<P4VTablePlanTable> t, QList<P4VTablePlanZone> z) {
            return saveThrough(api, std::move(t), std::move(z));
        };
        return open(request, size);
    }
    P4VTablePlanConfigDialog *open(const P4VTablePlanConfigRequest &request, QSize size = QSize(1200, 800))
    {
        // Replacing the window deletes the one from an earlier open(), and route and the dialog
        // pointers taken from it are dead afterwards.
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Emptied before the route exists, so an outcome of an earlier dialog cannot be taken for
        // this one's.
        result.reset();
        // The request is captured by copy because the route calls the builder to make its content,
        // and the builder must not depend on this function's argument.
        route = p4vPushBlurDialog(window.get(), [request] { return new P4VTablePlanConfigDialog(request); });
        // finished fills the optional even when it carries an invalid value. An empty result
        // therefore means still open, and an invalid QVariant inside it means closed without
        // saving. With the window as context the connection ends when the window is deleted.
        QObject::connect(route, &P4VDialogRoute::finished, window.get(), [this](const QVariant &value) { result = value; });
        // Waits until the route counts as open, so that the first press does not fall into its
        // opening.
        EXPECT_TRUE(waitFor([&] { return route->isOpened(); }));
        // Null if the content were something other than the editor.
        return qobject_cast<P4VTablePlanConfigDialog *>(route->content());
    }

    // A visible button of the dialog on top (else of the window) by its text or, for icon buttons,
    // its accessible name.
    QAbstractButton *button(const QString &name) const
    {
        // The last route is the one on top, so a button of the page or the editor below a picker
        // is not found by mistake.
        const QList<P4VDialogRoute *> routes = P4VDialogRoute::routesOf(window.get());
        QWidget *root = routes.isEmpty() ? window.get() : routes.last()->content();
        for (QAbstractButton *candidate : root->findChildren<QAbstractButton *>()) {
            // Hidden buttons are passed over, but disabled ones are returned, which the test of
            // the saving state relies on.
            if (candidate->isVisible() && (candidate->text() == name || candidate->accessibleName() == name))
                return candidate;
        }
        return nullptr;
    }
    // Looks the button up at each press, since its text may have changed in the meantime. A
    // missing button is a recorded failure, and nothing is clicked.
    void press(const QString &name)
    {
        QAbstractButton *found = button(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        click(found);
    }
    // The route on top (a picker over the editor) closes with that value.
    void pick(qint64 value)
    {
        // Two routes means the editor plus an opened picker; popping earlier would close the
        // editor itself.
        ASSERT_TRUE(waitFor([&] { return P4VDialogRoute::routesOf(window.get()).size() == 2; }));
        // The picker is closed with the value directly instead of through a click on an entry, so
        // the entries are not covered here. The value travels as a qint64, the type the editor's
        // ids and covers are given in.
        P4VDialogRoute::routesOf(window.get()).last()->pop(QVariant::fromValue(value));
        // Lets the field receive the picked value from the event loop.
        QTest::qWait(20);
    }

    // Window pixels of the board for a point in plan units.
    static QPoint at(const QPointF &plan) { return QPoint(qRound(plan.x() * 1.15), qRound(plan.y() * 1.15)); }
    // The board is drawn at 1.15 times plan units, so plan x 400 becomes pixel 460.
    void tapBoard(P4VTablePlanConfigDialog *dialog, const QPointF &plan)
    {
        QTest::mouseClick(dialog->board(), Qt::LeftButton, {}, at(plan));
    }

    std::unique_ptr<QWidget> window;
    P4VDialogRoute *route = nullptr;
    // Empty while the dialog is open; filled with whatever the route finished with.
    std::optional<QVariant> result;
};

// ---- Zones, tables and the side panel -----------------------------------------------------------

TEST_F(TablePlanEditorTest, EditorCases)
{
    using Dialog = P4VTablePlanConfigDialog;
    // One row of the table of cases: the given plan, the zone shown first, what the user does and
    // what must hold afterwards.
    struct Case {
        const char *what;
        QList<P4VTablePlanTable> tables;
        QList<P4VTablePlanZone> zoneList;
        std::int64_t shown;
        std::function<void(Dialog &)> act;
        std::function<void(Dialog &)> check;
    };
    // Shared by cases that need more zones than they have tables for, so that an empty zone is at
    // hand.
    const QList<P4VTablePlanZone> threeZones = zones({{1, "Salle"}, {2, "Terrasse"}, {3, "Bar"}});
    const QList<Case> cases{
        {"opening: unknown zones unseen, covers and sizes forced, blank numbers by position",
         {table(1, 1, QStringLiteral("1")), table(2, 9, QStringLiteral("X")), table(3, 1, QStringLiteral(" 2 "), 200, 40, 3),
          table(4, 2, QStringLiteral("T")), table(5, 1, QStringLiteral("  "))},
         threeZones, 1, [](Dialog &) {},
         [](Dialog &d) {
             // Of the five tables given, three are in the shown zone 1, one is in zone 2 and one
             // in zone 9, which is not in the list. That last one is kept aside and drawn nowhere.
             ASSERT_EQ(d.rows().size(), 3);
             EXPECT_EQ(d.rows().at(1).tableNumber, QStringLiteral("2"));
             // Given 3 covers, a number without a size of its own, the row is brought down to 2
             // and takes that size, 80 by 100.
             EXPECT_EQ(d.rows().at(1).covers, 2);
             EXPECT_EQ(d.rows().at(1).heightPx, 100);
             EXPECT_EQ(d.rows().at(2).tableNumber, QStringLiteral("5")) << "index 4 of the given list";
             EXPECT_EQ(d.asideTables().size(), 1);
             // Opening selects the first table of the shown zone, and the side panel already shows
             // its number.
             EXPECT_EQ(d.selectedIndex(), 0);
             EXPECT_EQ(d.numberField()->text(), QStringLiteral("1"));
             EXPECT_EQ(d.board()->tables().size(), 3);
         }},
        {"a 6-cover table in an empty zone takes the number after 4 and 12b",
         {table(1, 1, QStringLiteral("4")), table(2, 2, QStringLiteral("12b"))}, threeZones, 3,
         [this](Dialog &) { press(QStringLiteral("Table 6 couverts")); },
         [](Dialog &d) {
             // Zone 3 was empty, so the new table is its first row and takes the first staggered
             // place.
             ASSERT_EQ(d.rows().size(), 1);
             const P4VTablePlanTable &added = d.rows().first();
             // The number is worked out over the tables of the whole plan: the largest digits are
             // in zone 2's 12b, so an empty zone 3 still gets 13 and not 1.
             EXPECT_EQ(added.tableNumber, QStringLiteral("13"));
             EXPECT_EQ(QPointF(added.posX, added.posY), QPointF(28, 28));
             EXPECT_EQ(QSize(int(added.widthPx), int(added.heightPx)), QSize(80, 130));
             // Id 0 marks a table the server does not know yet.
             EXPECT_EQ(added.id, 0);
             EXPECT_EQ(added.zoneId, 3);
             EXPECT_EQ(d.selectedIndex(), 0);
             EXPECT_EQ(d.numberField()->text(), QStringLiteral("13"));
         }},
        {"a table moved into a zone of 3 lands at the fourth place, shown and selected",
         {table(1, 1, QStringLiteral("1")), table(2, 2, QStringLiteral("7")), table(3, 2, QStringLiteral("8")),
          table(4, 2, QStringLiteral("9"))},
         threeZones, 1,
         [this](Dialog &d) {
             // The panel has more than one select box, so the zone field is told apart by its
             // accessible name.
             P4VSelectBox *zoneField = nullptr;
             for (P4VSelectBox *box : d.findChildren<P4VSelectBox *>()) {
                 if (box->accessibleName() == QStringLiteral("Zone de la table"))
                     zoneField = box;
             }
             ASSERT_NE(zoneField, nullptr);
             ASSERT_TRUE(zoneField->isVisible()) << "more than one zone: the zone field shows";
             click(zoneField);
             pick(1); // the shown zone: nothing happens
             EXPECT_EQ(d.zoneId(), 1);
             click(zoneField);
             pick(2);
             // The move runs after the picker has closed, so the shown zone is waited for rather
             // than read at once.
             ASSERT_TRUE(waitFor([&] { return d.zoneId() == 2; }));
         },
         [](Dialog &d) {
             EXPECT_EQ(d.zoneId(), 2);
             ASSERT_EQ(d.rows().size(), 4);
             // The table keeps its number when it changes zone; just its zone and its place are
             // new.
             EXPECT_EQ(d.rows().at(3).tableNumber, QStringLiteral("1"));
             EXPECT_EQ(d.rows().at(3).zoneId, 2);
             // The old place 40, 40 is dropped. The table gets the staggered place for index 3 of
             // its new zone, 28 + 3 * 32 and 28 + 3 * 26.
             EXPECT_EQ(QPointF(d.rows().at(3).posX, d.rows().at(3).posY), QPointF(124, 106));
             EXPECT_EQ(d.selectedIndex(), 3);
             EXPECT_TRUE(d.rowsOf(1).isEmpty());
         }},
        {"deleting the last of three selects the second",
         {table(1, 1, QStringLiteral("1"), 40), table(2, 1, QStringLiteral("2"), 200), table(3, 1, QStringLiteral("3"), 360)},
         threeZones, 1,
         [this](Dialog &d) {
             // The point lies within the third table, which spans 360 to 440 across and 40 to 140
             // down.
             tapBoard(&d, QPointF(400, 90));
             EXPECT_EQ(d.selectedIndex(), 2);
             press(QStringLiteral("Supprimer la table"));
         },
         [](Dialog &d) {
             EXPECT_EQ(d.rows().size(), 2);
             // Index 2 no longer exists after the deletion, so the selection moves back to the new
             // last row.
             EXPECT_EQ(d.selectedIndex(), 1);
             EXPECT_EQ(d.numberField()->text(), QStringLiteral("2"));
         }},
        {"deleting the only table shows the hint", {table(1, 1, QStringLiteral("1"))}, threeZones, 1,
         [this](Dialog &) { press(QStringLiteral("Supprimer la table")); },
         [](Dialog &d) {
             EXPECT_TRUE(d.rows().isEmpty());
             // -1 stands for no selection, which swaps the number field for the hint.
             EXPECT_EQ(d.selectedIndex(), -1);
             EXPECT_NE(findWidgetByText(d.sidePanel(), QStringLiteral("Sélectionnez une table pour modifier son numéro et son orientation.")),
                       nullptr);
             EXPECT_FALSE(d.numberField()->isVisible());
         }},
        {"rotation wraps both ways and keeps the corner", {table(1, 1, QStringLiteral("1"), 50, 60, 6)}, threeZones, 1,
         [this](Dialog &d) {
             // From 0 a turn left gives 270 instead of -90, and the next turn right brings it back
             // to 0.
             press(QStringLiteral("Rotation −90°"));
             EXPECT_EQ(d.rows().first().rotationDeg, 270);
             press(QStringLiteral("Rotation +90°"));
             EXPECT_EQ(d.rows().first().rotationDeg, 0);
             press(QStringLiteral("Rotation +90°"));
         },
         [](Dialog &d) {
             EXPECT_EQ(d.rows().first().rotationDeg, 90);
             // The stored corner stays where it was, so the table turns about its top left and not
             // about its centre.
             EXPECT_EQ(QPointF(d.rows().first().posX, d.rows().first().posY), QPointF(50, 60));
             EXPECT_EQ(d.board()->tables().first()->width(), qRound(130 * 1.15)) << "drawn sideways";
         }},
        {"covers change the size, not the place", {table(1, 1, QStringLiteral("1"), 50, 60, 2)}, threeZones, 1,
         [this](Dialog &d) {
             // The first select box of the dialog is the one for the covers.
             click(d.findChildren<P4VSelectBox *>().first());
             pick(10);
             // Waited for because the picked value reaches the row after the picker has closed.
             ASSERT_TRUE(waitFor([&] { return d.rows().first().covers == 10; }));
         },
         [](Dialog &d) {
             const P4VTablePlanTable &row = d.rows().first();
             EXPECT_EQ(row.covers, 10);
             // The size is the default for 10 covers; the row keeps it unscaled, in plan units.
             EXPECT_EQ(QSize(int(row.widthPx), int(row.heightPx)), QSize(80, 163));
             EXPECT_EQ(QPointF(row.posX, row.posY), QPointF(50, 60));
         }},
        {"the number field renumbers the selection, leading spaces dropped", {table(1, 1, QStringLiteral("1"))}, threeZones, 1,
         [](Dialog &d) {
             // Cleared through the inner line edit and then typed key by key, so that the field's
             // own handling of edits runs.
             d.numberField()->lineEdit()->clear();
             typeText(d.numberField()->lineEdit(), QStringLiteral("  7b "));
         },
         [](Dialog &d) {
             // Leading spaces go while typing but the trailing one stays, because cutting it at
             // once would make a number with a space in the middle impossible to type.
             EXPECT_EQ(d.rows().first().tableNumber, QStringLiteral("7b "));
             EXPECT_EQ(d.board()->tables().first()->tableNumber(), QStringLiteral("7b "));
             EXPECT_EQ(d.rowsForSave().first().tableNumber, QStringLiteral("7b")) << "trailing spaces go at saving";
         }},
        {"a zone name used in another letter case is refused; renaming a zone to itself in capitals is not", {},
         zones({{1, "Terrasse"}, {2, "Salle"}}), 1,
         [this](Dialog &d) {
             // Opens the zone editor for a new zone, with the name field showing.
             press(QStringLiteral("Zone"));
             ASSERT_TRUE(d.zoneNameField()->isVisible());
             typeText(d.zoneNameField()->lineEdit(), QStringLiteral("terrasse"));
             // Return submits the name just as the button does.
             QTest::keyClick(d.zoneNameField()->lineEdit(), Qt::Key_Return);
             EXPECT_EQ(d.error(), QStringLiteral("Ce nom de zone est déjà utilisé."));
             // A refused name leaves the zone editor open in the same mode, so the user can
             // correct it.
             EXPECT_EQ(d.zoneEditMode(), Dialog::ZoneEditMode::add);
             EXPECT_EQ(d.zoneNameField()->text(), QStringLiteral("terrasse")) << "the typed name stays";
             press(QStringLiteral("Annuler"));
             EXPECT_TRUE(d.error().isEmpty());
             press(QStringLiteral("Renommer la zone sélectionnée"));
             EXPECT_EQ(d.zoneNameField()->text(), QStringLiteral("Terrasse"));
             d.zoneNameField()->lineEdit()->clear();
             typeText(d.zoneNameField()->lineEdit(), QStringLiteral("TERRASSE"));
             // The zone being renamed is left out of the duplicate check. Otherwise TERRASSE would
             // clash with its own old name Terrasse, as the comparison ignores letter case.
             press(QStringLiteral("Renommer"));
         },
         [](Dialog &d) {
             EXPECT_EQ(d.zones().first(), (P4VTablePlanZone{1, QStringLiteral("TERRASSE")}));
             EXPECT_EQ(d.zoneEditMode(), Dialog::ZoneEditMode::none);
             EXPECT_TRUE(d.error().isEmpty());
         }},
        {"a new zone takes the next id, trimmed, shown empty", {table(1, 0, QStringLiteral("1"))},
         zones({{0, "Salle principale"}, {3, "Bar"}}), 0,
         [this](Dialog &d) {
             // The first try leaves the name empty and must be refused; the second then goes
             // through in the same open editor.
             press(QStringLiteral("Zone"));
             press(QStringLiteral("Ajouter"));
             EXPECT_EQ(d.error(), QStringLiteral("Saisissez le nom de la zone."));
             typeText(d.zoneNameField()->lineEdit(), QStringLiteral("  Cave  "));
             press(QStringLiteral("Ajouter"));
         },
         [](Dialog &d) {
             ASSERT_EQ(d.zones().size(), 3);
             // One more than the largest id in the list, 3. Id 0 is an ordinary zone here and is
             // the one shown at the start.
             EXPECT_EQ(d.zones().last(), (P4VTablePlanZone{4, QStringLiteral("Cave")}));
             EXPECT_EQ(d.zoneId(), 4);
             EXPECT_TRUE(d.rows().isEmpty());
             EXPECT_EQ(d.selectedIndex(), -1);
             EXPECT_EQ(d.zoneEditMode(), Dialog::ZoneEditMode::none);
         }},
        {"the shown zone's button selects its first table and closes the zone editor",
         {table(1, 1, QStringLiteral("1"), 40), table(2, 1, QStringLiteral("2"), 200)}, threeZones, 1,
         [this](Dialog &d) {
             // Hits the second table, which spans 200 to 280 across, so that the later jump back
             // to index 0 is visible.
             tapBoard(&d, QPointF(230, 90));
             EXPECT_EQ(d.selectedIndex(), 1);
             press(QStringLiteral("Zone"));
             // Zone 1 is already shown, and pressing its button still resets the selection and
             // ends the zone editing.
             press(QStringLiteral("Salle"));
         },
         [](Dialog &d) {
             EXPECT_EQ(d.selectedIndex(), 0);
             EXPECT_EQ(d.zoneEditMode(), Dialog::ZoneEditMode::none);
         }},
        {"a table the server placed absurdly far away keeps the board within what a widget can be",
         {table(1, 1, QStringLiteral("1"), 1e12, std::numeric_limits<double>::infinity()), table(2, 1, QStringLiteral("2"))},
         threeZones, 1, [](Dialog &) {},
         [](Dialog &d) {
             // One coordinate is huge and the other infinite. The board's size is capped at Qt's
             // widget limit before it is used, and both tables are still drawn.
             EXPECT_LE(d.board()->width(), QWIDGETSIZE_MAX);
             EXPECT_LE(d.board()->height(), QWIDGETSIZE_MAX);
             EXPECT_EQ(d.board()->tables().size(), 2);
         }},
        {"saving with the zone editor open sends nothing", {table(1, 1, QStringLiteral("1"))}, threeZones, 1,
         [this](Dialog &) {
             press(QStringLiteral("Zone"));
             // The save is stopped by the open zone editor before any request is made, though the
             // plan itself could be saved.
             press(QStringLiteral("Enregistrer"));
         },
         [this](Dialog &d) {
             EXPECT_EQ(d.error(), QStringLiteral("Validez le nom de la zone avant d’enregistrer le plan."));
             EXPECT_FALSE(d.saving());
             // No request is expected, so there is no event to wait for; the short pause gives a
             // wrong one time to arrive.
             QTest::qWait(50);
             EXPECT_TRUE(ajaxCalls(kSave).isEmpty());
             EXPECT_FALSE(result.has_value());
         }},
    };
    // The cases share one fixture, with a new window and dialog for each of them. SCOPED_TRACE
    // puts the case's text into the message of a failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        P4VTablePlanConfigDialog *dialog = open(c.tables, c.zoneList, c.shown);
        ASSERT_NE(dialog, nullptr);
        // An ASSERT inside act leaves that lambda alone, so check and the invariants below still
        // run.
        c.act(*dialog);
        c.check(*dialog);
        // Invariants after every action: each zone's tables carry its id; the selection is valid.
        for (const P4VTablePlanZone &zone : dialog->zones()) {
            for (const P4VTablePlanTable &row : dialog->rowsOf(zone.id))
                EXPECT_EQ(row.zoneId, zone.id);
        }
        // With no rows the one valid selection is -1; otherwise it may be any index below the
        // number of rows.
        EXPECT_TRUE(dialog->selectedIndex() >= -1 && dialog->selectedIndex() < dialog->rows().size());
        // Closes this case's dialog before the next one opens, so no route or widget of it
        // remains; dialog is dangling from here on.
        window.reset();
    }
}

// ---- The board --------------------------------------------------------------------------------

TEST_F(TablePlanEditorTest, APressSelectsAtOnceAndTheFirstMoveAlreadySnaps)
{
    // Two tables far enough apart that the press on the second cannot touch the first, which is
    // selected at the start.
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"), 40, 40), table(2, 1, QStringLiteral("2"), 400, 300)},
                                            zones({{1, "Salle"}}), 1);
    QWidget *board = dialog->board();
    // Press and release on table 2 without moving: selected, not moved.
    QTest::mousePress(board, Qt::LeftButton, {}, at(QPointF(401, 301)));
    // The press alone selects the table and starts the drag; no movement or release is needed.
    EXPECT_EQ(dialog->selectedIndex(), 1);
    EXPECT_EQ(dialog->dragIndex(), 1);
    // The held table is drawn slightly transparent until it is released.
    EXPECT_DOUBLE_EQ(dialog->board()->tables().at(1)->drawOpacity(), 0.82);
    QTest::mouseRelease(board, Qt::LeftButton, {}, at(QPointF(401, 301)));
    EXPECT_EQ(dialog->dragIndex(), -1);
    EXPECT_DOUBLE_EQ(dialog->board()->tables().at(1)->drawOpacity(), 1.0);
    // The press was about 1 unit inside the corner. That offset is remembered and not taken for a
    // move, so the place is exactly the old one.
    EXPECT_EQ(QPointF(dialog->rows().at(1).posX, dialog->rows().at(1).posY), QPointF(400, 300));
    EXPECT_EQ(dialog->numberField()->text(), QStringLiteral("2"));

    // Grabbed near its corner, one move to about (123, 47): the grid takes it to (120, 50).
    QTest::mousePress(board, Qt::LeftButton, {}, at(QPointF(401, 301)));
    // The pointer at 124, 48 less the grab offset of about 1 wants 123, 47. The very first move is
    // applied, with no distance to overcome first.
    QTest::mouseMove(board, at(QPointF(124, 48)));
    EXPECT_EQ(QPointF(dialog->rows().at(1).posX, dialog->rows().at(1).posY), QPointF(120, 50));
    // Beside table 1 (40..120): touching its right side, tops aligned.
    QTest::mouseMove(board, at(QPointF(124.5, 44)));
    // The wanted top of about 43 is within 10 of 40, table 1's top, and x stays at 120, table 1's
    // right side.
    EXPECT_EQ(QPointF(dialog->rows().at(1).posX, dialog->rows().at(1).posY), QPointF(120, 40));
    // Past the left and top edges it stays at 0.
    QTest::mouseMove(board, at(QPointF(-30, -30)));
    // The pointer has left the board, but the drag goes on and the place is held at 0 on both
    // axes.
    EXPECT_EQ(QPointF(dialog->rows().at(1).posX, dialog->rows().at(1).posY), QPointF(0, 0));
    QTest::mouseRelease(board, Qt::LeftButton, {}, at(QPointF(-30, -30)));
    EXPECT_EQ(dialog->dragIndex(), -1);
    const QRect drawn = dialog->board()->tables().at(1)->geometry();
    EXPECT_EQ(drawn.topLeft(), QPoint(0, 0)) << "the drawing follows the table";

    // A press beside the tables selects nothing.
    QTest::mouseClick(board, Qt::LeftButton, {}, at(QPointF(300, 200)));
    // The point is clear of table 1 at 40 to 120 and of table 2, now in the corner. The earlier
    // selection stays.
    EXPECT_EQ(dialog->selectedIndex(), 1);
}

TEST_F(TablePlanEditorTest, TheCanvasGrowsDuringADragShrinksAfterItAndNothingScrollsMeanwhile)
{
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"), 40, 40)}, zones({{1, "Salle"}}), 1);
    QScrollArea *scroll = dialog->boardScroll();
    // The viewport must have its real width first: above 320 it exceeds the smallest canvas, so
    // the canvas can be compared with it.
    ASSERT_TRUE(waitFor([&] { return dialog->viewportSize().width() > 320; }));
    const QSizeF area = dialog->viewportSize();
    // The table needs 40 + 80 + 80 = 200 across, less than the area, so the canvas is the area
    // rounded up to whole units.
    EXPECT_EQ(dialog->canvasSize(), QSizeF(std::ceil(area.width()), std::ceil(area.height())));
    QWidget *board = dialog->board();

    QTest::mousePress(board, Qt::LeftButton, {}, at(QPointF(41, 41)));
    // Pulled towards the right edge: the canvas keeps 80 past the table, and the wanted place is
    // never attracted by the far edge (it is 90 away at least).
    const double far = area.width() - 60;
    QTest::mouseMove(board, at(QPointF(far, 41)));
    const double x = dialog->rows().first().posX;
    // The wanted place is about 61 before the end and snapping moves it by at most 10, so 100 is a
    // margin that holds for whatever width the window gives.
    EXPECT_GT(x, area.width() - 100);
    // The place reached, plus the table's own width of 80, plus the 80 kept free behind it.
    EXPECT_EQ(dialog->canvasSize().width(), std::ceil(x + 80 + 80));
    EXPECT_EQ(board->width(), qRound(dialog->canvasSize().width() * 1.15));
    // The scroll range follows once the wider board has been laid out.
    ASSERT_TRUE(waitFor([&] { return scroll->horizontalScrollBar()->maximum() > 0; }));

    // No wheel scrolling while the table is held.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 2);
    // From the middle the bar could move either way, so an unchanged value means the event was
    // refused and not that an end was reached.
    const int before = scroll->horizontalScrollBar()->value();
    QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(-240, 0),
                      Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the viewport, with the left button reported as down as it would be during
    // the drag.
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), before);
    // Keys are blocked like the wheel: End would otherwise jump away from the middle.
    QTest::keyClick(scroll, Qt::Key_End);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), before);

    // Back to the left: the canvas shrinks to the area again.
    QTest::mouseMove(board, at(QPointF(101, 41)));
    QTest::mouseRelease(board, Qt::LeftButton, {}, at(QPointF(101, 41)));
    // At about 100 the table needs 100 + 80 + 80 = 260 across, so the area is again the larger of
    // the two.
    EXPECT_EQ(dialog->canvasSize().width(), std::ceil(area.width()));

    // Released, the wheel scrolls again (after a drag far right that is kept).
    QTest::mousePress(board, Qt::LeftButton, {}, at(QPointF(101, 41)));
    // This time the table is left far outside the area, which keeps the canvas wider than the
    // viewport after the release and gives the wheel something to scroll.
    QTest::mouseMove(board, at(QPointF(far + 200, 41)));
    QTest::mouseRelease(board, Qt::LeftButton, {}, at(QPointF(far + 200, 41)));
    ASSERT_TRUE(waitFor([&] { return scroll->horizontalScrollBar()->maximum() > 0; }));
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 2);
    const int middle = scroll->horizontalScrollBar()->value();
    QWheelEvent again(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(-240, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &again);
    // The same wheel turn as before, now with no button down and no table held, has to move the
    // bar.
    EXPECT_NE(scroll->horizontalScrollBar()->value(), middle);
}

// The board follows one pointer at a time, identified by its touch id. A new press on a table
// takes over, and what the earlier finger does afterwards counts for nothing.
TEST_F(TablePlanEditorTest, ASecondFingerOnAnotherTableTakesTheDragOver)
{
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"), 40, 40), table(2, 1, QStringLiteral("2"), 300, 40)},
                                            zones({{1, "Salle"}}), 1);
    QWidget *board = dialog->board();
    QPointingDevice *device = QTest::createTouchDevice();
    QTest::touchEvent(board, device).press(0, at(QPointF(41, 41)));
    EXPECT_EQ(dialog->dragIndex(), 0);
    // A touch event describes the fingers that are down, so the resting one is listed as
    // stationary next to the new press.
    QTest::touchEvent(board, device).stationary(0).press(1, at(QPointF(301, 41)));
    EXPECT_EQ(dialog->dragIndex(), 1);
    EXPECT_EQ(dialog->dragPointer(), 1);
    // The first finger's moves and release are ignored now.
    QTest::touchEvent(board, device).move(0, at(QPointF(141, 201))).stationary(1);
    // Table 1 stays at its start: the finger that held it has lost the drag, and its move must not
    // reach table 2 either.
    EXPECT_EQ(QPointF(dialog->rows().at(0).posX, dialog->rows().at(0).posY), QPointF(40, 40));
    QTest::touchEvent(board, device).release(0, at(QPointF(141, 201))).stationary(1);
    // Lifting the first finger must not end the drag that the second one now owns.
    EXPECT_EQ(dialog->dragIndex(), 1);
    QTest::touchEvent(board, device).move(1, at(QPointF(301, 201)));
    // The second finger was put down about 1 unit inside the corner at 300, 40, so its move to
    // 301, 201 wants about 300, 200, which is on the grid.
    EXPECT_EQ(QPointF(dialog->rows().at(1).posX, dialog->rows().at(1).posY), QPointF(300, 200));
    QTest::touchEvent(board, device).release(1, at(QPointF(301, 201)));
    // Releasing the finger that owns the drag ends it, and its table remains selected.
    EXPECT_EQ(dialog->dragIndex(), -1);
    EXPECT_EQ(dialog->selectedIndex(), 1);
}

// ---- Saving -------------------------------------------------------------------------------------

TEST_F(TablePlanEditorTest, ConfigurerOpensTheEditorAndItsSaveSendsEveryZoneAndTheUnseenTablesBack)
{
    // Three tables for three paths through a save: 11 is an ordinary one with a status and an
    // order, 12 is in zone 5, which is not in the zone list, and 13 has a blank number.
    answerPlan(planJson(7, zonesJson({{1, "Salle"}, {2, "Terrasse"}}),
                        {{.id = 11, .zone = 1, .number = QStringLiteral("1"), .x = 40, .y = 40, .label = QStringLiteral("Servie"),
                          .tone = QStringLiteral("success"), .orderId = 5, .orderStatus = 10},
                         {.id = 12, .zone = 5, .number = QStringLiteral("Loge"), .x = 10, .y = 20, .covers = 4},
                         {.id = 13, .zone = 2, .number = QStringLiteral(" "), .x = 60, .y = 30}}));
    // Makes the editor available to the page, whose Configurer button opens it; TearDown clears
    // the factory again.
    p4vInstallTablePlanEditor();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    auto *page = new TablePlanTab(client, [](std::int64_t) -> QCoro::Task<> { co_return; }, window.get());
    page->resize(1200, 800);
    window->show();
    // The page starts on zone 1, which holds one table, so one view means that the plan has been
    // loaded and drawn.
    ASSERT_TRUE(waitFor([&] { return page->tableViews().size() == 1; }));
    press(QStringLiteral("Configurer"));
    P4VTablePlanConfigDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<P4VTablePlanConfigDialog *>();
        // Found is not enough: the route must also have finished opening before its buttons are
        // pressed.
        return dialog && P4VDialogRoute::of(dialog)->isOpened();
    }));
    EXPECT_EQ(dialog->rows().first().status, P4VTablePlanStatus()) << "every table shows free in the editor";
    EXPECT_FALSE(dialog->rows().first().order.has_value());
    // Switching the zone first decides where the new table goes and which zone the page shows
    // after the save.
    press(QStringLiteral("Terrasse"));
    press(QStringLiteral("Table 2 couverts"));
    press(QStringLiteral("Enregistrer"));

    // The page counts as opening the editor until the editor has closed, so the save is over once
    // this turns false.
    ASSERT_TRUE(waitFor([&] { return !page->openingConfig(); }));
    ASSERT_EQ(ajaxCalls(kSave).size(), 1);
    const RecordedRequest sent = ajaxCalls(kSave).first();
    // The revision is the one from the loaded plan, sent back with the save.
    EXPECT_EQ(formValue(sent, QStringLiteral("revision")), QStringLiteral("7"));
    EXPECT_EQ(formValue(sent, QStringLiteral("zones")), QStringLiteral(R"([{"id":1,"name":"Salle"},{"id":2,"name":"Terrasse"}])"));
    const json::array tables = json::parse(formValue(sent, QStringLiteral("tables")).toStdString()).as_array();
    ASSERT_EQ(tables.size(), 4u);
    // Reads the fields as double, which accepts both whole and fractional JSON numbers.
    const auto number = [&](std::size_t i, const char *key) { return tables.at(i).as_object().at(key).to_number<double>(); };
    const auto text = [&](std::size_t i) { return QString::fromStdString(std::string(tables.at(i).as_object().at("table_number").as_string())); };
    // The new table goes out with id 0 between the known ones, right after table 13 of its zone.
    EXPECT_EQ(QList<double>({number(0, "id"), number(1, "id"), number(2, "id"), number(3, "id")}), QList<double>({11, 13, 0, 12}))
        << "zones in order, the unseen table last";
    // Table 13 was blank and is third in the given list, so it became 3. The new table follows the
    // largest digits, 3, and became 4; Loge has no digits and does not count.
    EXPECT_EQ(QStringList({text(0), text(1), text(2), text(3)}),
              QStringList({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("Loge")}));
    EXPECT_EQ(QPointF(number(2, "pos_x"), number(2, "pos_y")), QPointF(60, 54)) << "the second table of its zone";
    EXPECT_EQ(number(2, "zone_id"), 2);
    // Table 12 skipped the editor's rules: its 4 covers and its place go back as they came, still
    // in a zone the editor could not show.
    EXPECT_EQ(QList<double>({number(3, "zone_id"), number(3, "covers"), number(3, "pos_x")}), QList<double>({5, 4, 10}))
        << "sent back unchanged";
    // The page reloads and shows the zone the editor showed.
    EXPECT_EQ(page->selectedZoneId(), 2);
    // One load at the start and one after the save.
    EXPECT_EQ(ajaxCalls(kGet).size(), 2);
}

TEST_F(TablePlanEditorTest, AFailedSaveKeepsEveryEditAndCanBeSentAgain)
{
    // Takes the place of the success scripted in SetUp.
    answer(kSave, R"({"ok":false,"success":false,"message":"Plan verrouillé par un autre poste."})", 409);
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"))}, zones({{1, "Salle"}}), 1);
    press(QStringLiteral("Table 4 couverts"));
    press(QStringLiteral("Rotation +90°"));
    press(QStringLiteral("Enregistrer"));
    // Saving must be over and the error set; waiting for one of them alone could look at the
    // dialog halfway.
    ASSERT_TRUE(waitFor([&] { return !dialog->saving() && !dialog->error().isEmpty(); }));
    EXPECT_EQ(dialog->error(), QStringLiteral("Plan verrouillé par un autre poste."));
    EXPECT_TRUE(findWidgetByText(dialog, QStringLiteral("Plan verrouillé par un autre poste."))->isVisible());
    ASSERT_EQ(dialog->rows().size(), 2);
    // The added table and its rotation are still there and still selected, so the user can go on
    // from the same point.
    EXPECT_EQ(dialog->rows().at(1).rotationDeg, 90);
    EXPECT_EQ(dialog->selectedIndex(), 1);
    EXPECT_FALSE(result.has_value());
    QAbstractButton *save = button(QStringLiteral("Enregistrer"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());

    // A new answer for the same script: the second press sends the plan again without any further
    // edit.
    answer(kSave, R"({"ok":true})");
    click(save);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // A successful save closes the route with the id of the shown zone.
    EXPECT_EQ(result->value<qint64>(), 1);
    EXPECT_EQ(ajaxCalls(kSave).size(), 2);
}

TEST_F(TablePlanEditorTest, WhileSavingNothingThatWouldBeLostCanBeEdited)
{
    // Held, so the dialog stays in its saving state while the controls are checked one by one.
    held.insert(kSave);
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"), 40, 40)}, zones({{1, "Salle"}, {2, "Bar"}}), 1);
    press(QStringLiteral("Enregistrer"));
    ASSERT_TRUE(waitForPending(kSave, 1));
    EXPECT_TRUE(dialog->saving());
    // The save button shows a different text while saving and is found under that one. The names
    // with accents or a minus sign are UTF-8, hence the conversion below.
    for (const char *name : {"Enregistrement…", "Annuler", "Fermer", "Zone", "Renommer la zone sélectionnée", "Table 2 couverts",
                             "Rotation −90°", "Rotation +90°", "Supprimer la table", "Salle"}) {
        QAbstractButton *control = button(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    // The inner line edit is what takes the keys, so its own state is checked.
    EXPECT_FALSE(dialog->numberField()->lineEdit()->isEnabled());
    for (P4VSelectBox *field : dialog->findChildren<P4VSelectBox *>())
        EXPECT_TRUE(field->tapsBlocked());
    // The board still selects but moves nothing.
    QTest::mousePress(dialog->board(), Qt::LeftButton, {}, at(QPointF(41, 41)));
    QTest::mouseMove(dialog->board(), at(QPointF(201, 201)));
    QTest::mouseRelease(dialog->board(), Qt::LeftButton, {}, at(QPointF(201, 201)));
    // The press would have started a drag and the move would have carried the table to about 200,
    // 200; the place is unchanged.
    EXPECT_EQ(QPointF(dialog->rows().first().posX, dialog->rows().first().posY), QPointF(40, 40));
    // A second press does not send a second save.
    dialog->save();
    // save() was called directly, past the disabled button, so the dialog itself has to refuse the
    // second request.
    QTest::qWait(30);
    EXPECT_EQ(pending[kSave].size(), 1);

    // The held request is answered in the end, and the dialog closes as after an ordinary save.
    pending[kSave].first()->respond(FakeResponse::json(R"({"ok":true})"));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->value<qint64>(), 1);
}

// A save that fails with something other than a server answer shows a fixed text, and the
// exception's own message stays out of the dialog.
TEST_F(TablePlanEditorTest, AnyOtherFailureOfTheSaveGetsTheFixedMessage)
{
    P4VTablePlanConfigRequest request;
    request.tables = {table(1, 1, QStringLiteral("1"))};
    request.zones = zones({{1, "Salle"}});
    request.selectedZoneId = 1;
    request.save = [](QList<P4VTablePlanTable>, QList<P4VTablePlanZone>) -> QCoro::Task<boost::json::object> {
        // The co_return behind the throw is never reached, but it makes the lambda a coroutine.
        // The exception is then kept in the task and appears where the dialog awaits it, not at
        // the call.
        throw std::runtime_error("disk full");
        co_return boost::json::object();
    };
    P4VTablePlanConfigDialog *dialog = open(request);
    press(QStringLiteral("Enregistrer"));
    ASSERT_TRUE(waitFor([&] { return !dialog->error().isEmpty(); }));
    EXPECT_EQ(dialog->error(), QStringLiteral("Erreur de sauvegarde du plan."));
    EXPECT_FALSE(result.has_value());

    // Closing without saving gives no zone.
    press(QStringLiteral("Annuler"));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // The route has finished, so the optional is filled, but with an invalid value: the caller
    // gets no zone to show.
    EXPECT_FALSE(result->isValid());
}

// At 420 pixels wide the editor switches to its phone layout, with the board above and the side
// panel below it.
TEST_F(TablePlanEditorTest, OnAPhoneTheSidePanelGoesBelowTheBoard)
{
    P4VTablePlanConfigDialog *dialog = open({table(1, 1, QStringLiteral("1"))}, zones({{1, "Salle"}}), 1, QSize(420, 800));
    EXPECT_TRUE(dialog->phoneLayout());
    // 280 units at the scale of 1.15 make 322 pixels; the height is waited for because the layout
    // settles after opening.
    ASSERT_TRUE(waitFor([&] { return dialog->sidePanel()->height() == qRound(280 * 1.15); }));
    // Both positions are mapped to the dialog, as the two widgets may have different parents: the
    // panel's top must lie below the board area's bottom edge.
    EXPECT_GT(dialog->sidePanel()->mapTo(dialog, QPoint(0, 0)).y(),
              dialog->boardScroll()->mapTo(dialog, QPoint(0, dialog->boardScroll()->height())).y());
    // QRect::bottom() is the last row inside the rectangle, one less than the top plus the height.
    EXPECT_EQ(dialog->geometry().bottom(), window->height() - 1) << "at the bottom of the screen";
    // However small the board area gets on a phone, the canvas keeps its smallest size of 320 by
    // 240 and the area scrolls over it.
    EXPECT_GE(dialog->canvasSize().width(), 320);
    EXPECT_GE(dialog->canvasSize().height(), 240);
    // An empty return value means that no picture was written.
    EXPECT_FALSE(saveScreenshot(window.get(), QStringLiteral("tableplan-editor-phone-light")).isEmpty());
}

} // namespace
} // namespace p4v::test

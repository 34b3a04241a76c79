// The table plan's main road against the sandbox: page 24 shows the sandbox's plan, a strip marks
// an order ready, then served, then frees its table, and a tap on a table opens its order; the
// plan editor adds a zone and tables, snaps a dragged table beside another and saves the plan.
#include "e2e/e2e_fixture.h"

namespace p4v::test {
namespace {

class TablePlanEndToEnd : public EndToEndTest {
protected:
    // The drawing of a table on the page, found again after every reload (the board is rebuilt).
    QWidget *table(const QString &number) const
    {
        QWidget *page = shown("TablePlanTab");
        if (!page)
            return nullptr;
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (qstrcmp(widget->metaObject()->className(), "TablePlanTableSurface") == 0 && widget->isVisible()
                && widget->property("tableNumber").toString() == number)
                return widget;
        }
        return nullptr;
    }
    QString statusOf(const QString &number) const
    {
        QWidget *widget = table(number);
        return widget ? widget->property("statusLabel").toString() : QString();
    }
    void tapStrip(const QString &number)
    {
        QWidget *widget = table(number);
        ASSERT_NE(widget, nullptr) << "no table " << number.toStdString();
        // A live reload can show the new status before the previous tap's own call ends; a busy strip takes no tap.
        ASSERT_TRUE(waitFor([&] { return (widget = table(number)) && !widget->property("stripBusy").toBool(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->property("stripRect").toRect().center());
    }

    // Opens page 24 through the menu, as a person does.
    void openTablePlan()
    {
        const QString entry = QStringLiteral("Plan de tables");
        ASSERT_TRUE(waitFor([&] {
            QWidget *shell = shown("HomeShell");
            if (shown("TablePlanTab"))
                return true;
            if (QWidget *item = control(shell, entry))
                click(item);
            else if (QWidget *group = control(shell, QStringLiteral("Cuisine")))
                click(group);
            else if (QWidget *menu = control(shell, QStringLiteral("Menu")))
                click(menu);
            QTest::qWait(150);
            return shown("TablePlanTab") != nullptr;
        }, 8000)) << "page 24 did not open from the menu";
    }

    qint64 selectedOrderId() const
    {
        QWidget *shell = shown("HomeShell");
        QObject *data = shell ? shell->findChild<QObject *>(QStringLiteral("shellLiveData")) : nullptr;
        return data ? data->property("selectedOrderId").toLongLong() : 0;
    }
};

TEST_F(TablePlanEndToEnd, ThePlanShowsTheSandboxTablesAndItsActionsAndOrdersWork)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openTablePlan();

    // The room "Salle" of Bastille: order 1001 in preparation at table 4, 1011 served at table 2.
    ASSERT_TRUE(waitFor([&] { return table(QStringLiteral("8")) != nullptr; }, 5000)) << "the sandbox plan did not show";
    EXPECT_EQ(statusOf(QStringLiteral("4")), QStringLiteral("En préparation"));
    EXPECT_EQ(table(QStringLiteral("4"))->property("orderId").toLongLong(), 1001);
    EXPECT_EQ(statusOf(QStringLiteral("1")), QStringLiteral("Disponible"));
    saveScreenshot(view.get(), QStringLiteral("e2e_tableplan"));

    tapStrip(QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return statusOf(QStringLiteral("4")) == QStringLiteral("Prête"); }, 5000));
    tapStrip(QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return statusOf(QStringLiteral("4")) == QStringLiteral("Servie"); }, 5000));
    tapStrip(QStringLiteral("4"));
    ASSERT_TRUE(waitFor([&] { return statusOf(QStringLiteral("4")) == QStringLiteral("Disponible"); }, 5000));
    EXPECT_EQ(table(QStringLiteral("4"))->property("orderId").toLongLong(), 0);
    EXPECT_EQ(sandbox::statusOf(*sandbox.restaurant().order(1, 1001)), 1) << "freeing the table finishes the order";

    // A tap on a table opens its order in the order page.
    QWidget *two = table(QStringLiteral("2"));
    ASSERT_NE(two, nullptr);
    const QRect body = two->property("tableRect").toRect();
    QTest::mouseClick(two, Qt::LeftButton, {}, QPoint(body.center().x(), body.top() + 10));
    EXPECT_TRUE(waitFor([&] { return selectedOrderId() == 1011 && !shown("TablePlanTab"); }, 5000))
        << "the order of table 2 did not open";
}

TEST_F(TablePlanEndToEnd, TheEditorAddsAZoneAndTablesSnapsADraggedTableAndSavesThePlan)
{
    ASSERT_TRUE(startApp());
    // Canal has one room, "Salle du canal", with the tables 1 to 4.
    signIn(QStringLiteral("canal@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openTablePlan();
    ASSERT_TRUE(waitFor([&] { return table(QStringLiteral("4")) != nullptr; }, 5000)) << "the sandbox plan did not show";

    QWidget *configure = nullptr;
    ASSERT_TRUE(waitFor([&] { return (configure = control(shown("TablePlanTab"), QStringLiteral("Configurer"))) != nullptr; }));
    click(configure);
    ASSERT_TRUE(waitForShown("P4VTablePlanConfigDialog"));
    QTest::qWait(300); // the opening transition
    QWidget *editor = shown("P4VTablePlanConfigDialog");

    click(control(editor, QStringLiteral("Zone")));
    QWidget *name = nullptr;
    ASSERT_TRUE(waitFor([&] { return (name = control(editor, QStringLiteral("Nom de la zone"))) != nullptr; }));
    typeText(name, QStringLiteral("Terrasse"));
    click(control(editor, QStringLiteral("Ajouter")));
    ASSERT_TRUE(waitFor([&] { return control(editor, QStringLiteral("Nom de la zone")) == nullptr; })) << "the zone was not added";
    click(control(editor, QStringLiteral("Table 2 couverts")));
    click(control(editor, QStringLiteral("Table 6 couverts")));
    const auto number = [&] {
        auto *field = qobject_cast<QLineEdit *>(control(editor, QStringLiteral("Numéro de table")));
        return field ? field->text() : QString();
    };
    EXPECT_EQ(number(), QStringLiteral("6"));

    // The 6-cover table (at 60, 54) is dragged to about (107, 26.5): it snaps beside table 5
    // (at 28, 28, 80 wide), at (108, 28).
    QWidget *board = nullptr;
    for (QWidget *widget : editor->findChildren<QWidget *>()) {
        if (qstrcmp(widget->metaObject()->className(), "TablePlanEditorBoard") == 0)
            board = widget;
    }
    ASSERT_NE(board, nullptr);
    const QPoint grab(115, 172); // (100, 150) in plan units: inside table 6 only
    const QPoint drop = grab + QPoint(qRound((107 - 60) * 1.15), qRound((26.5 - 54) * 1.15));
    QTest::mousePress(board, Qt::LeftButton, {}, grab);
    QTest::mouseMove(board, grab + QPoint(10, 10));
    QTest::mouseMove(board, drop);
    QTest::mouseRelease(board, Qt::LeftButton, {}, drop);
    EXPECT_EQ(number(), QStringLiteral("6")) << "the dragged table is the selected one";

    click(control(editor, QStringLiteral("Enregistrer")));
    ASSERT_TRUE(waitFor([&] { return !shown("P4VTablePlanConfigDialog"); }, 5000)) << "the editor did not close";

    // Page 24 shows the new zone with its two tables, the dragged one touching table 5.
    ASSERT_TRUE(waitFor([&] { return table(QStringLiteral("5")) && table(QStringLiteral("6")); }, 5000))
        << "the saved zone is not shown";
    EXPECT_EQ(table(QStringLiteral("4")), nullptr) << "the editor's zone is the one shown";
    auto *terrace = qobject_cast<QAbstractButton *>(control(shown("TablePlanTab"), QStringLiteral("Terrasse")));
    ASSERT_NE(terrace, nullptr);
    EXPECT_TRUE(terrace->isChecked());
    const auto tableBox = [&](const QString &tableNumber) {
        QWidget *view = table(tableNumber);
        const QRect rect = view->property("tableRect").toRect();
        return QRect(view->mapTo(view->window(), rect.topLeft()), rect.size());
    };
    const QRect five = tableBox(QStringLiteral("5"));
    const QRect six = tableBox(QStringLiteral("6"));
    EXPECT_LE(std::abs(six.left() - (five.right() + 1)), 1) << "side by side";
    EXPECT_LE(std::abs(six.top() - five.top()), 1) << "tops aligned";
    EXPECT_GT(six.height(), five.height()) << "6 covers are longer than 2";
    saveScreenshot(view.get(), QStringLiteral("e2e_tableplan_editor"));

    // The sandbox took the plan: a reload still shows it.
    click(control(shown("TablePlanTab"), QStringLiteral("Salle du canal")));
    EXPECT_TRUE(waitFor([&] { return table(QStringLiteral("4")) != nullptr; }, 3000));
}

} // namespace
} // namespace p4v::test

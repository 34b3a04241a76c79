// The table plan's main road against the sandbox: page 24 shows the sandbox's plan, a strip marks
// an order ready, then served, then frees its table, and a tap on a table opens its order.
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

} // namespace
} // namespace p4v::test

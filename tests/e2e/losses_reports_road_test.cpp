// The losses and the reports against the sandbox: the losses page shows today's cards and lines;
// "7 jours" in its period dialog asks the last seven business days, whose label comes back from
// the server; the reports page then draws its activity grid.
#include "e2e/e2e_fixture.h"

#include <QTest>

namespace p4v::test {

TEST_F(EndToEndTest, LossesOfTheLastSevenDaysThenTheReportsGrid)
{
    ASSERT_TRUE(startApp());
    // The manager of both establishments: the shell may first list them.
    signIn(QStringLiteral("manager@maison-lumiere.test"), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell", 8000));
    QWidget *shell = shown("HomeShell");

    // Opens a page of the "Analytics" group from the menu panel (or the sidebar when shown).
    const auto openAnalytics = [&](const QString &entry) {
        const QString group = QStringLiteral("Analytics");
        if (!control(shell, entry) && !control(shell, group)) {
            QWidget *menu = nullptr;
            ASSERT_TRUE(waitFor([&] { return (menu = control(shell, QStringLiteral("Menu"))) != nullptr; }, 5000))
                << "neither the sidebar nor the menu button shows";
            click(menu);
            ASSERT_TRUE(waitFor([&] { return control(shell, entry) || control(shell, group); }))
                << "the menu panel did not open";
            QTest::qWait(300); // the panel slides in; click where it rests
        }
        // The group opens on a tap when it is closed.
        if (!control(shell, entry)) {
            click(control(shell, group));
            ASSERT_TRUE(waitFor([&] { return control(shell, entry) != nullptr; })) << entry.toStdString();
        }
        click(control(shell, entry));
    };

    openAnalytics(QStringLiteral("Perte"));
    ASSERT_TRUE(waitForShown("PerteTab", 8000)) << "the losses page did not show";
    QWidget *losses = shown("PerteTab");
    // Today's losses: the paused Deliveroo store, the unavailable articles, the unpaid orders.
    ASSERT_TRUE(waitFor([&] { return labelShown(losses, QStringLiteral("Pizza 4 fromages")); }, 8000))
        << "no unavailable article listed";
    EXPECT_TRUE(labelShown(losses, QStringLiteral("Deliveroo · Maison Lumière Bastille")));
    EXPECT_EQ(losses->findChildren<QWidget *>(QStringLiteral("perteCardAmount")).size(), 3);

    QWidget *calendar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (calendar = control(losses, QStringLiteral("Changer la période des pertes"))) != nullptr; }));
    click(calendar);
    QWidget *sevenDays = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sevenDays = control(view.get(), QStringLiteral("7 jours"))) != nullptr; }, 3000))
        << "the period dialog did not open";
    QTest::qWait(200); // the opening transition
    click(sevenDays);
    QWidget *apply = nullptr;
    ASSERT_TRUE(waitFor([&] { return (apply = control(view.get(), QStringLiteral("Appliquer"))) != nullptr; }));
    QTest::qWait(50);
    click(control(view.get(), QStringLiteral("Appliquer")));

    // The server names the seven business days it was asked for.
    const QDateTime now = sandbox.now();
    QDate today = now.date();
    if (now.time() < QTime(4, 0))
        today = today.addDays(-1);
    const QString label = QStringLiteral("Du %1 au %2")
                              .arg(today.addDays(-6).toString(QStringLiteral("dd/MM/yyyy")),
                                   today.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(waitFor([&] { return labelShown(shown("PerteTab"), label); }, 8000)) << label.toStdString();
    EXPECT_TRUE(waitFor([&] { return control(view.get(), QStringLiteral("Appliquer")) == nullptr; }, 3000)) << "the dialog stayed";
    EXPECT_EQ(shown("PerteTab"), losses) << "the page was built again";
    saveScreenshot(view.get(), QStringLiteral("e2e_losses_last7"));

    openAnalytics(QStringLiteral("Rapports"));
    ASSERT_TRUE(waitForShown("ReportsTab", 8000)) << "the reports page did not show";
    EXPECT_TRUE(waitForShown("ReportActivityGrid", 15000)) << "the reports page drew no activity grid";
    saveScreenshot(view.get(), QStringLiteral("e2e_reports_grid"));
}

} // namespace p4v::test

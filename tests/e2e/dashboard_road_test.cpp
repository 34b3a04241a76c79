// The home page's main road against the sandbox: sign in, open the register, print the X ticket,
// show today's chart, close the register.
#include "e2e/e2e_fixture.h"

namespace p4v::test {

TEST_F(EndToEndTest, HomePageRegisterTicketAndChart)
{
    sandbox.restaurant().establishment(1)->cashRegisterOpen = false;
    ASSERT_TRUE(startApp());
    openHomeAsAdministrator();
    if (HasFatalFailure())
        return;
    QWidget *home = shown("DashboardTab");

    QWidget *open = nullptr;
    ASSERT_TRUE(waitFor([&] { return (open = control(home, QStringLiteral("Ouvrir la caisse"))) != nullptr; }, 5000));
    click(open);
    QWidget *ticketX = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ticketX = control(home, QStringLiteral("Ticket X"))) != nullptr; }, 5000))
        << "the register did not open";
    EXPECT_TRUE(sandbox.restaurant().establishment(1)->cashRegisterOpen);

    click(ticketX);
    EXPECT_TRUE(waitFor([&] { return labelShown(view.get(), QStringLiteral("Ticket imprimé")); }, 5000));
    EXPECT_EQ(sandbox.restaurant().establishment(1)->xCount, 1);

    QWidget *period = nullptr;
    ASSERT_TRUE(waitFor([&] { return (period = control(home, QStringLiteral("Ce mois-ci"))) != nullptr; }, 5000));
    click(period);
    QWidget *today = nullptr;
    ASSERT_TRUE(waitFor([&] { return (today = control(view.get(), QString::fromUtf16(u"Aujourd’hui"))) != nullptr; }, 3000))
        << "the period menu did not open";
    click(today);
    // The chart of today: its button names the period and the bars are the day's hours.
    EXPECT_TRUE(waitFor([&] { return control(home, QString::fromUtf16(u"Aujourd’hui")) != nullptr; }, 5000));
    saveScreenshot(home, QStringLiteral("e2e_dashboard_today"));

    QWidget *close = nullptr;
    ASSERT_TRUE(waitFor([&] { return (close = control(home, QStringLiteral("Clôturer la caisse"))) != nullptr; }, 5000));
    click(close);
    EXPECT_TRUE(waitFor([&] { return control(home, QStringLiteral("Ouvrir la caisse")) != nullptr; }, 5000));
    EXPECT_FALSE(sandbox.restaurant().establishment(1)->cashRegisterOpen);
    EXPECT_EQ(shown("DashboardTab"), home) << "the home page was built again";
}

} // namespace p4v::test

// The dispatch map's main road with the real application library against the in-process
// sandbox, which also stands in for the map provider: page 23 shows the sandbox's deliveries and
// drivers on the provider's tiles, follows the order event channel, and an order dropped on a
// driver is assigned and its driver's sequence stored.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "e2e_fixture.h"
#include "sandbox/delivery_board.h"

namespace {

using namespace p4v::test;
using p4v::sandbox::DeliveryAssignment;
using p4v::sandbox::DeliveryBoard;

class DispatchMapEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        qputenv("P4V_MAP_BASE_URL", sandbox.baseUrl().toString().toUtf8());
        qputenv("P4V_MAP_TOKEN", "pk.sandbox-e2e");
        QObject::connect(&sandbox, &p4v::sandbox::SandboxServer::requestAnswered, &sandbox,
                         [this](const QByteArray &, const QString &path, int status) {
                             if (status == 200)
                                 answered.append(path);
                         });
    }
    void TearDown() override
    {
        EndToEndTest::TearDown();
        qunsetenv("P4V_MAP_BASE_URL");
        qunsetenv("P4V_MAP_TOKEN");
    }
    int answeredUnder(const QString &prefix) const
    {
        int count = 0;
        for (const QString &path : answered)
            count += path.startsWith(prefix);
        return count;
    }
    // The shown section of a driver (0: the unassigned orders).
    QWidget *section(qint64 driver) const
    {
        for (QWidget *widget : view->findChildren<QWidget *>())
            if (qstrcmp(widget->metaObject()->className(), "DeliveryDriverSection") == 0 && widget->isVisible()
                && widget->property("driverUserId").toLongLong() == driver)
                return widget;
        return nullptr;
    }

    QStringList answered;
};

} // namespace

TEST_F(DispatchMapEndToEnd, PageShowsTheDeliveriesAndADropAssignsAndStoresTheSequence)
{
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    QWidget *shell = shown("HomeShell");
    const int waitersBefore = sandbox.events().waiterCount(1);
    QWidget *entry = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if ((entry = control(shell, QStringLiteral("Carte"))))
            return true;
        if (QWidget *group = control(shell, QStringLiteral("Cuisine")))
            click(group);
        else if (QWidget *menu = control(shell, QStringLiteral("Menu")))
            click(menu);
        return false;
    }, 5000)) << "no \"Carte\" entry in the menu";
    click(entry);
    ASSERT_TRUE(waitForShown("DeliveryMapTab"));
    // The menu panel lies over the page until its scrim is tapped.
    if (QWidget *scrim = shown("P4VSidebarScrim"))
        click(scrim);
    QWidget *page = shown("DeliveryMapTab");

    // The sandbox's five open deliveries and its three Bastille drivers.
    ASSERT_TRUE(waitFor([&] { return page->property("orderCount").toInt() == 5; }, 5000));
    EXPECT_EQ(page->property("driverCount").toInt(), 3);
    ASSERT_TRUE(waitFor([&] { return section(4) && section(21) && section(22) && section(0); }));
    EXPECT_EQ(section(21)->property("title").toString(), QStringLiteral("Yanis Haddad"));
    EXPECT_EQ(section(0)->property("orderCount").toInt(), 2);
    // Tiles, addresses and roads come from the provider's stand-in.
    EXPECT_TRUE(waitFor([&] {
        return answeredUnder(QStringLiteral("/styles/v1/mapbox/")) > 0 && answeredUnder(QStringLiteral("/geocoding/v5/")) >= 4
            && page->property("routeLineCount").toInt() == 2;
    }, 8000)) << answered.join(u' ').toStdString();
    // The page's own loop waits on the order event channel beside the shell's.
    EXPECT_TRUE(waitFor([&] { return sandbox.events().waiterCount(1) > waitersBefore; }, 5000));

    // "#35" (order 1016, unassigned) dropped on Yanis Haddad, who carries 1017.
    QWidget *yanis = section(21);
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-platevora-delivery-order"), "1016");
    QDragEnterEvent enter(yanis->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(yanis, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(yanis->rect().center()), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(yanis, &drop);

    auto *board = sandbox.findChild<DeliveryBoard *>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(waitFor([&] {
        const std::optional<DeliveryAssignment> dropped = board->assignment(1016);
        return dropped && dropped->driverUserId == 21 && dropped->sortIndex == 2;
    }, 5000));
    EXPECT_EQ(board->assignment(1017)->sortIndex, 1);
    EXPECT_TRUE(waitFor([&] { return section(21) && section(21)->property("orderCount").toInt() == 2; }, 5000));
    EXPECT_EQ(section(0)->property("orderCount").toInt(), 1);

    // A new delivery reaches the page through the event channel.
    QString error;
    ASSERT_TRUE(sandbox.injectOrder(boost::json::parse(R"({"entreprise":1,"channel":"web","mode":"del","customer_id":2,
                                                          "status_code":4,"items":[{"article_id":3}]})").as_object(),
                                    &error))
        << error.toStdString();
    EXPECT_TRUE(waitFor([&] { return page->property("orderCount").toInt() == 6; }, 5000));
    QTest::qWait(400); // the menu slides away
    saveScreenshot(view.get(), QStringLiteral("e2e_delivery_map"));
}

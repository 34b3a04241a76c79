// The orders list against the sandbox holding 250 orders: the first page and its cards, a page
// the program does not hold, a row opening its order, a ready photo taken from a file.
#include "e2e/e2e_fixture.h"

#include <QAbstractButton>
#include <QToolButton>

namespace p4v::test {
namespace {

class OrdersListEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        QString error;
        ASSERT_TRUE(sandbox.loadFixtures(QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data-paging"), &error))
            << error.toStdString();
        // No camera on this machine: the photo comes from the file selector.
        files.answer = QStringLiteral(P4V_SOURCE_DIR "/tools/sandbox/data/media/images/products/burger-veggie.png");
        plugins.fileSelector = &files;
    }

    QWidget *ordersPage() const { return shown("OrdersTab"); }

    QList<qint64> rowIds() const
    {
        QList<qint64> ids;
        for (QWidget *row : visible(ordersPage(), "OrdersTableRow"))
            ids.append(row->property("orderId").toLongLong());
        return ids;
    }

    QWidget *row(qint64 id) const
    {
        for (QWidget *candidate : visible(ordersPage(), "OrdersTableRow"))
            if (candidate->property("orderId").toLongLong() == id)
                return candidate;
        return nullptr;
    }

    // The page selector's button of that number.
    QAbstractButton *pageButton(int page) const
    {
        for (QWidget *button : visible(ordersPage(), "QToolButton"))
            if (static_cast<QToolButton *>(button)->text() == QString::number(page))
                return static_cast<QAbstractButton *>(button);
        return nullptr;
    }

    // The sandbox's orders of Bastille from offset, newest first as it pages them.
    QList<qint64> sandboxPage(int offset)
    {
        QList<qint64> ids;
        const QList<const sandbox::StoredOrder *> orders = sandbox.restaurant().ordersOf(1);
        for (qsizetype i = offset; i < std::min<qsizetype>(orders.size(), offset + 20); ++i)
            ids.append(orders[i]->id);
        return ids;
    }

    void openOrdersPage()
    {
        QWidget *shell = shown("HomeShell");
        QWidget *orders = nullptr;
        ASSERT_TRUE(waitFor([&] { return (orders = control(shown("HomeShell"), QStringLiteral("Commandes"))) != nullptr; }, 5000))
            << "no \"Commandes\" action";
        click(orders);
        ASSERT_TRUE(waitFor([&] { return ordersPage() && rowIds().size() == 20; }, 5000))
            << "the orders page shows " << rowIds().size() << " rows";
        Q_UNUSED(shell);
    }

    FakeFileSelector files;
};

TEST_F(OrdersListEndToEnd, ListsPagesOpensAndTakesAReadyPhoto)
{
    int ordersAsked = 0;
    QObject::connect(&sandbox, &sandbox::SandboxServer::requestAnswered, &sandbox,
                     [&](const QByteArray &, const QString &path, int status) {
                         ordersAsked += path.endsWith(QLatin1String("/orders.php")) && status == 200;
                     });
    ASSERT_TRUE(startApp());
    signIn(QString::fromLatin1(kAdminEmail), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitForShown("HomeShell"));
    openOrdersPage();

    // The first page is the sandbox's newest orders, under four figures.
    EXPECT_EQ(rowIds(), sandboxPage(0));
    EXPECT_EQ(visible(ordersPage(), "OrdersStatCard").size(), 4);
    QTest::qWait(200);
    saveScreenshot(view.get(), QStringLiteral("e2e_orders_list"));

    // The program holds 200 orders: page 12 comes from the server.
    const int askedBefore = ordersAsked;
    QAbstractButton *last = pageButton(13);
    ASSERT_NE(last, nullptr) << "no page 13 in the selector";
    click(last);
    ASSERT_TRUE(waitFor([&] { return pageButton(12) != nullptr; }));
    click(pageButton(12));
    ASSERT_TRUE(waitFor([&] { return rowIds() == sandboxPage(220); }, 5000)) << "page 12 never showed its orders";
    EXPECT_GE(ordersAsked - askedBefore, 2);

    // Back on page 1, a row opens its order on page 4: the title is its reference without "#".
    click(pageButton(1));
    ASSERT_TRUE(waitFor([&] { return rowIds() == sandboxPage(0); }));
    const sandbox::StoredOrder *web = sandbox.restaurant().order(1, 3002);
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(sandbox::textOf(sandbox::member(web->json, "reference_display")), QStringLiteral("#W3002"));
    QWidget *webRow = row(3002);
    ASSERT_NE(webRow, nullptr);
    click(webRow);
    ASSERT_TRUE(waitFor([&] {
        QWidget *title = shown("HomeShell") ? shown("HomeShell")->findChild<QWidget *>(QStringLiteral("shellTitle")) : nullptr;
        return title && title->isVisible() && title->property("text").toString() == QStringLiteral("W3002");
    }, 5000)) << "the order page's title never showed W3002";
    QWidget *badge = shown("HomeShell")->findChild<QWidget *>(QStringLiteral("shellTitleBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());

    // The Uber Eats order's camera button: no camera here, so the file is sent.
    openOrdersPage();
    QWidget *uberRow = row(3003);
    ASSERT_NE(uberRow, nullptr);
    const QList<QWidget *> cameras = visible(uberRow, "MarketplaceOrderPhotoButton");
    ASSERT_EQ(cameras.size(), 1);
    // Once the new page is laid out.
    ASSERT_TRUE(waitFor([&] { return cameras.first()->width() > 20 && cameras.first()->height() > 20; }));
    click(cameras.first());
    ASSERT_TRUE(waitFor([&] {
        const sandbox::StoredOrder *uber = sandbox.restaurant().order(1, 3003);
        return uber && sandbox::boolOf(sandbox::member(uber->json, "has_ready_photo")).value_or(false);
    }, 5000)) << "the sandbox never got the photo";
    EXPECT_EQ(files.openCalls.size(), 1);
    ASSERT_TRUE(waitFor([&] { return row(3003) && visible(row(3003), "MarketplaceOrderPhotoButton").isEmpty(); }, 5000))
        << "the camera button stayed on the row";
    EXPECT_NE(ordersPage(), nullptr) << "the camera button opened the order";
}

} // namespace
} // namespace p4v::test

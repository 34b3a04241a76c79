// The ticket-photo scan against the fake server: the photo's limits, its type, the waiting page
// that cannot be left while the request runs, and a new request id for every scan.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/site_dialog.h"
#include "orders/orders_test_support.h"
#include "orders/ticket_scan.h"
#include "support/widget_helpers.h"

using namespace p4v::test;
namespace json = boost::json;

namespace {

// Runs one scan at a time as a coroutine against a server that holds back its reply. scan() starts
// it, the test inspects the page while the request is open, then answers through pending, and
// result and done tell how it ended.
class TicketScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        client = std::make_shared<P4VMobileApiClient>(server.baseUrl().toString());
        client->restoreToken(QStringLiteral("tok"));
        // The handler just keeps the responder, so the request stays open until a test calls
        // pending->respond(). Without that pause the waiting page could be gone before it is
        // inspected.
        server.onDeferred("POST", "/order_new.php", [this](const RecordedRequest &, std::shared_ptr<Responder> r) {
            pending = r;
        });
    }
    void TearDown() override
    {
        // The window goes first, then a started scan gets up to one second to finish. Its
        // coroutine writes result and done through a pointer to this fixture, so it should end
        // while the fixture still exists.
        window.reset();
        if (running)
            waitFor([&] { return done; }, 1000);
    }

    // Growing an empty file with resize() fills it with zero bytes, which gives an exact size
    // without building the content in memory.
    QString photo(const QString &name, qint64 size)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(size);
        return path;
    }
    void scan(std::optional<QString> path)
    {
        done = false;
        result.reset();
        // The lambda captures nothing and takes self and the path as parameters. Parameters are
        // copied into the coroutine frame, while captures would die with the temporary lambda at
        // the first suspension.
        running = [](TicketScanTest *self, std::optional<QString> p) -> QCoro::Task<> {
            const P4VTicketPhotoSource pick = [self, p](QWidget *, int quality, std::optional<double> width)
                -> QCoro::Task<std::optional<QString>> {
                // A missing width is recorded as -1, so it cannot be confused with a requested
                // one.
                self->asked.append({quality, width.value_or(-1)});
                co_return p;
            };
            self->result = co_await p4vRunDashboardTicketScan(self->window.get(), self->client, pick);
            self->done = true;
        }(this, std::move(path));
    }
    TicketScanPage *page() const { return window ? window->findChild<TicketScanPage *>() : nullptr; }
    // Needs at least one recorded request, because last() on an empty list is undefined. Call it
    // after waitForRequests().
    json::object lastScan() const
    {
        return json::parse(server.requestsTo(QStringLiteral("/order_new.php")).last().body.toStdString()).at("scan").as_object();
    }

    FakeServer server;
    QTemporaryDir folder;
    std::shared_ptr<P4VMobileApiClient> client;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<Responder> pending;
    std::optional<QCoro::Task<>> running;
    std::optional<Order> result;
    QList<std::pair<int, double>> asked;
    bool done = false;
};

TEST_F(TicketScanTest, APhotoOfFiveMebibytesIsSentAndThePageWaitsForTheOrder)
{
    // Exactly maxPhotoBytes must pass, so the limit is inclusive. The upper-case extension also
    // checks that the type is found regardless of case.
    scan(photo(QStringLiteral("TICKET.PNG"), TicketScanPage::maxPhotoBytes));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_new.php"), 1, 15000));
    // One entry means the photo source was called once, with quality 90 and width 2400.
    EXPECT_EQ(asked, (QList<std::pair<int, double>>{{90, 2400}}));
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->running());
    EXPECT_NE(findWidgetByText<QLabel>(page(), QString::fromUtf16(u"Lecture du ticket…")), nullptr);
    // Nothing closes the page while the request runs.
    EXPECT_FALSE(page()->step()->closeButton()->isEnabled());
    EXPECT_FALSE(P4VDialogRoute::of(page())->pop());
    const json::object sent = lastScan();
    EXPECT_EQ(QString::fromStdString(std::string(sent.at("request_id").as_string())), page()->requestId());
    // Three zero bytes encode to "AAAA", so this proves that the file's content follows the
    // prefix.
    EXPECT_TRUE(QString::fromStdString(std::string(sent.at("photo_base64").as_string())).startsWith(QLatin1String("data:image/png;base64,AAAA")));

    pending->respond(FakeResponse::json(R"({"ok":true,"order":{"id":77,"mode":"ae"}})"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, 77);
    EXPECT_EQ(page(), nullptr);
}

TEST_F(TicketScanTest, OneByteMoreIsRefusedOnThePageWithoutReadingTheFile)
{
    // One byte over the limit fails on the page: no request leaves, the close button works again,
    // and closing ends the scan without an order.
    scan(photo(QStringLiteral("ticket.jpg"), TicketScanPage::maxPhotoBytes + 1));
    ASSERT_TRUE(waitFor([&] { return page() && !page()->running(); }));
    EXPECT_EQ(page()->failure(), QStringLiteral("La photo du ticket dépasse 5 Mo."));
    EXPECT_NE(findWidgetByText<QLabel>(page(), QStringLiteral("La photo du ticket dépasse 5 Mo.")), nullptr);
    EXPECT_TRUE(server.requests().isEmpty());
    ASSERT_TRUE(page()->step()->closeButton()->isEnabled());
    click(page()->step()->closeButton());
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result);
}

TEST_F(TicketScanTest, TypesFailuresAndANewIdForEveryScan)
{
    // An extension outside the known image types, here .heic, is sent as image/jpeg.
    scan(photo(QStringLiteral("ticket.heic"), 10));
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_new.php"), 1));
    EXPECT_TRUE(QString::fromStdString(std::string(lastScan().at("photo_base64").as_string())).startsWith(QLatin1String("data:image/jpeg;base64,")));
    // Copied now, because lastScan() will read the second request once it has arrived.
    const json::value firstId = lastScan().at("request_id");
    pending->respond(FakeResponse::json(R"({"ok":false,"message":"Ticket illisible."})", 422));
    // A refused scan keeps the page open with the server's sentence. The coroutine ends once the
    // page is closed by hand, so done is awaited after the click.
    ASSERT_TRUE(waitFor([&] { return page() && !page()->running(); }));
    EXPECT_EQ(page()->failure(), QStringLiteral("Ticket illisible."));
    click(page()->step()->closeButton());
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result);

    scan(photo(QStringLiteral("ticket.webp"), 10));
    // The count is cumulative: the first scan's request is still recorded, so the second scan
    // brings it to 2.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_new.php"), 2));
    EXPECT_TRUE(QString::fromStdString(std::string(lastScan().at("photo_base64").as_string())).startsWith(QLatin1String("data:image/webp;base64,")));
    EXPECT_NE(lastScan().at("request_id"), firstId);
    pending->respond(FakeResponse::json(R"({"ok":true,"order":{"id":78}})"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(result->id, 78);
}

TEST_F(TicketScanTest, NoPhotoNoPage)
{
    // A cancelled photo choice ends the scan before any page or request exists.
    scan(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(page(), nullptr);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace

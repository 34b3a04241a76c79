// The ready photo of a marketplace order, from the orders page through the shell: the photo
// source, the upload on the fake server, the notices, and the page inside a live shell.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "core/notice.h"
#include "engine/plugins.h"
#include "orders/orders_shell_fixture.h"
#include "orders/orders_test_support.h"
#include "orders/ready_photo_uploads.h"
#include "support/coro.h"
#include "support/widget_helpers.h"

using namespace p4v::test;

namespace {

// The status and the missing photo are what give the row its camera button. The server's answers
// below repeat this order with has_ready_photo set to 1.
const char *kUberOrder = R"({"id":42,"type":"uber","mode":"dbu","reference_display":"## 4F2A","status_code":2,"has_ready_photo":0})";

// Adds to the shell fixture one order awaiting its photo, two real image files and a server that
// accepts uploads. Tests replace the photo source, the server's answer or both, then read what was
// asked from the lists kept here.
class ReadyPhotoTest : public OrdersShellTest {
protected:
    void SetUp() override
    {
        OrdersShellTest::SetUp();
        // Set before a test calls makeShell, so that the shell starts with this order in its list.
        listed = {orderFrom(kUberOrder)};
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // The capitals are deliberate: the type sent to the server must be found whatever the case
        // of the extension.
        png = folder.filePath(QStringLiteral("PHOTO.PNG"));
        jpeg = folder.filePath(QStringLiteral("ready.jpg"));
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // images.
        ASSERT_TRUE(image.save(png, "PNG"));
        ASSERT_TRUE(image.save(jpeg, "JPG"));
        // The default answer. A test that registers its own handler for the same path gets that
        // one instead.
        server.on("POST", "/order_ready_photo.php", [this](const RecordedRequest &) {
            return FakeResponse::json(R"({"ok":true,"order":{"id":42,"type":"uber","mode":"dbu","reference_display":"## 4F2A","status_code":2,"has_ready_photo":1}})");
        });
    }

    // A photo source answering each source in turn from the test's plan.
    void fakeSource(P4VReadyPhotoUploads &uploads, std::function<std::optional<QString>(P4VImageSource)> answer)
    {
        // Being a coroutine, the lambda reads its captures from the closure kept in pickPhoto, so
        // the source must not be replaced while a pick is running. What answer throws comes out at
        // the caller's co_await, just as a failing camera would.
        uploads.pickPhoto = [this, answer](QWidget *, P4VImageSource source, int quality,
                                           std::optional<double> maxWidth) -> QCoro::Task<std::optional<QString>> {
            // Recorded before answering, so attempts that throw are counted too.
            asked.append(source);
            qualities.append(quality);
            // No maximum width is noted as -1, which no real width can equal.
            widths.append(maxWidth.value_or(-1));
            co_return answer(source);
        };
    }

    // Gives an empty text when no notice is up, so a missing notice fails the comparison instead
    // of crashing the test.
    QString lastNotice() const { return p4vCurrentNotice() ? p4vCurrentNotice()->message() : QString(); }

    // The folder and its images are removed when the fixture is destroyed.
    QTemporaryDir folder;
    QString png;
    QString jpeg;
    QList<P4VImageSource> asked;
    QList<int> qualities;
    QList<double> widths;
};

// Only the extension counts, so these files need not exist. Everything but .png is sent as JPEG,
// including .webp and a file simply named png without a dot.
TEST(ReadyPhotoRules, ImageType)
{
    EXPECT_EQ(P4VReadyPhotoUploads::mimeTypeFor(QStringLiteral("/tmp/PHOTO.PNG")), "image/png");
    EXPECT_EQ(P4VReadyPhotoUploads::mimeTypeFor(QStringLiteral("/tmp/a.png")), "image/png");
    EXPECT_EQ(P4VReadyPhotoUploads::mimeTypeFor(QStringLiteral("/tmp/a.jpeg")), "image/jpeg");
    EXPECT_EQ(P4VReadyPhotoUploads::mimeTypeFor(QStringLiteral("/tmp/a.webp")), "image/jpeg");
    EXPECT_EQ(P4VReadyPhotoUploads::mimeTypeFor(QStringLiteral("/tmp/png")), "image/jpeg");
}

TEST_F(ReadyPhotoTest, UploadSpreadsTheOrderAndHoldsRestartsMeanwhile)
{
    // Keeps the server's answer in the test's hands. The upload stays under way until respond is
    // called, which gives time to look at the state in between.
    std::shared_ptr<Responder> pending;
    server.onDeferred("POST", "/order_ready_photo.php", [&](const RecordedRequest &, std::shared_ptr<Responder> r) { pending = r; });
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    // There is one object per shell. This matters here: the row's button must reach the same
    // object whose photo source is replaced below.
    EXPECT_EQ(&P4VReadyPhotoUploads::of(*shell), &uploads);
    fakeSource(uploads, [this](P4VImageSource) { return png; });
    EXPECT_TRUE(shell->mayRestartForUpdate());

    // The camera button of the row starts it.
    OrdersTab *tab = ordersTab(*shell);
    // Stops here if the list is empty, since first() needs at least one row.
    ASSERT_EQ(tab->list()->rows().size(), 1);
    ASSERT_NE(tab->list()->rows().first()->photoButton(), nullptr);
    click(tab->list()->rows().first()->photoButton());
    // The click only starts the upload, so the request has to be waited for before the state is
    // checked.
    ASSERT_TRUE(server.waitForRequests(QStringLiteral("/order_ready_photo.php"), 1));
    EXPECT_TRUE(uploads.isUploading(42));
    // An update restart now would cut the upload short, so the shell refuses it until the order is
    // released.
    EXPECT_FALSE(shell->mayRestartForUpdate());
    EXPECT_EQ(asked, (QList<P4VImageSource>{P4VImageSource::camera}));
    EXPECT_EQ(qualities, (QList<int>{85}));
    EXPECT_EQ(widths, (QList<double>{1600}));
    EXPECT_EQ(shell->page(), 1); // the order was not opened

    // A second tap while it is on its way does nothing.
    uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera);
    // The second call is not awaited. This pause lets the event loop run, so that a second pick or
    // request would have time to show up.
    QTest::qWait(50);
    // The repeat is stopped before the photo source is even asked, not just before the request.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order_ready_photo.php")).size(), 1);

    const RecordedRequest request = server.requestsTo(QStringLiteral("/order_ready_photo.php")).first();
    const boost::json::object body = boost::json::parse(request.body.toStdString()).as_object();
    EXPECT_EQ(body.at("order_id").to_number<std::int64_t>(), 42);
    // The photo travels inside the JSON as a data URL, which names the image type ahead of the
    // base64 content.
    EXPECT_TRUE(QString::fromStdString(std::string(body.at("photo_base64").as_string()))
                    .startsWith(QLatin1String("data:image/png;base64,iVBORw0KGgo")));

    // Without a held request there is nothing to answer, and respond would go through a null
    // pointer.
    ASSERT_TRUE(pending);
    pending->respond(FakeResponse::json(R"({"ok":true,"order":{"id":42,"type":"uber","mode":"dbu","reference_display":"## 4F2A","status_code":2,"has_ready_photo":1}})"));
    // The order is released only once the answer has been handled, so the checks after this see
    // the final state.
    ASSERT_TRUE(waitFor([&] { return !uploads.isUploading(42); }));
    EXPECT_TRUE(shell->mayRestartForUpdate());
    // The notice shows its message in normalised form, so the expected text goes through the same
    // function.
    EXPECT_EQ(lastNotice(), p4vNoticeNormalizeMessage(P4VReadyPhotoUploads::savedText()));
    // The order returned by the server takes the place of the listed one. It is not added beside
    // it.
    ASSERT_EQ(shell->liveData().orders().size(), 1);
    EXPECT_TRUE(shell->liveData().orders().first().hasReadyPhoto);
    // The page follows the live data: the row lost its camera button.
    ASSERT_TRUE(waitFor([&] {
        // The page and its rows are looked up again at each try, because a new list may replace
        // the row widgets.
        OrdersTab *shown = ordersTab(*shell);
        return shown && shown->list()->rows().size() == 1 && !shown->list()->rows().first()->photoButton();
    }));
}

// When the message of the exception says the camera is unavailable, the gallery is asked next. The
// fallback happens once, so two failures in a row end with an error instead of a loop.
TEST_F(ReadyPhotoTest, CameraFailureFallsBackToTheGalleryOnce)
{
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    // No camera here, and the gallery is left without a file: quiet after the notice.
    fakeSource(uploads, [](P4VImageSource source) -> std::optional<QString> {
        if (source == P4VImageSource::camera)
            throw p4v::engine::CameraException(QStringLiteral("No Camera available"));
        // No file means the user chose nothing. That is not an error, so the fallback notice stays
        // the last one and nothing is sent.
        return std::nullopt;
    });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    EXPECT_EQ(asked, (QList<P4VImageSource>{P4VImageSource::camera, P4VImageSource::gallery}));
    EXPECT_EQ(lastNotice(), P4VReadyPhotoUploads::galleryFallbackText());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_ready_photo.php")).isEmpty());
    // Giving up without a photo must release the order too, or it could not be tried again.
    EXPECT_TRUE(uploads.uploading().isEmpty());

    // The gallery failing the same way is told, not tried again.
    asked.clear();
    fakeSource(uploads, [](P4VImageSource) -> std::optional<QString> {
        // Thrown for both sources this time, so the second failure comes from the gallery.
        throw p4v::engine::CameraException(QStringLiteral("camera unavailable"));
    });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    EXPECT_EQ(asked, (QList<P4VImageSource>{P4VImageSource::camera, P4VImageSource::gallery}));
    // The text of the exception is shown after a fixed prefix.
    EXPECT_EQ(lastNotice(), QStringLiteral("Erreur photo: camera unavailable"));
}

TEST_F(ReadyPhotoTest, OtherFailuresAreToldAndReleaseTheOrder)
{
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    fakeSource(uploads, [](P4VImageSource) -> std::optional<QString> {
        throw p4v::engine::CameraException(QStringLiteral("Permission refusée"));
    });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    // A refused permission is not a missing camera, so the gallery is not offered.
    EXPECT_EQ(asked, (QList<P4VImageSource>{P4VImageSource::camera}));
    EXPECT_EQ(lastNotice(), QString::fromUtf16(u"Erreur photo: Permission refusée"));

    // The server refuses: its message, and the order may be tried again.
    server.on("POST", "/order_ready_photo.php", [](const RecordedRequest &) {
        // The refusal carries its own message, which is shown in place of the general failure
        // text.
        return FakeResponse::json(R"({"ok":false,"message":"Photo trop lourde."})", 413);
    });
    fakeSource(uploads, [this](P4VImageSource) { return jpeg; });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    EXPECT_EQ(lastNotice(), QStringLiteral("Photo trop lourde."));
    EXPECT_FALSE(uploads.isUploading(42));
    // A failed upload must lift the hold on restarts as well, not only a successful one.
    EXPECT_TRUE(shell->mayRestartForUpdate());
    const RecordedRequest request = server.requestsTo(QStringLiteral("/order_ready_photo.php")).last();
    // The type follows the file: ready.jpg goes out as JPEG, where the other tests send PNG.
    EXPECT_TRUE(request.body.contains("data:image/jpeg;base64,"));

    // A photo that cannot be read.
    fakeSource(uploads, [this](P4VImageSource) { return folder.filePath(QStringLiteral("gone.jpg")); });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    EXPECT_EQ(lastNotice(), P4VReadyPhotoUploads::uploadFailedText());
    EXPECT_FALSE(uploads.isUploading(42));
}

// An id of 0 stops the upload before the photo source is asked, so the user is not made to take a
// photo that has nowhere to go.
TEST_F(ReadyPhotoTest, AnOrderWithoutIdNeverUploads)
{
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    fakeSource(uploads, [this](P4VImageSource) { return png; });
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(R"({"id":0,"type":"uber"})"), P4VImageSource::camera));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_ready_photo.php")).isEmpty());
}

// The only test here that keeps the real photo source, so the path from the camera request to the
// host's file selector is run as well.
TEST_F(ReadyPhotoTest, WithoutACameraTheHostsFileSelectorGivesThePhoto)
{
    // The host has no camera: the file selector answers an image named in capitals.
    FakeFileSelector files;
    files.answer = png;
    // Put in place before the shell is made, and only lent: the selector is a local of this test.
    plugins.fileSelector = &files;
    auto shell = makeShell();
    P4VReadyPhotoUploads &uploads = P4VReadyPhotoUploads::of(*shell);
    runTask(uploads.uploadOrderReadyPhotoFromOrders(orderFrom(kUberOrder), P4VImageSource::camera));
    // The selector is opened once, so the missing camera does not lead to a second request through
    // the gallery.
    EXPECT_EQ(files.openCalls.size(), 1);
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order_ready_photo.php")).size(), 1);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/order_ready_photo.php")).first().body.contains("data:image/png;base64,"));
    EXPECT_EQ(lastNotice(), p4vNoticeNormalizeMessage(P4VReadyPhotoUploads::savedText()));
    // The fixture outlives the local selector, so the pointer is cleared before it would dangle.
    plugins.fileSelector = nullptr;
}

// ---- The orders page inside the shell ------------------------------------------------------------

QList<Order> numberedOrders(int count, int firstId)
{
    // Ids count up from firstId and the same number fills the reference: a count of 3 from 10
    // gives 10, 11 and 12, with R10, R11 and R12.
    QList<Order> orders;
    for (int i = 0; i < count; ++i)
        orders.append(orderFrom(QStringLiteral(R"({"id":%1,"reference":"R%1","status_code":4})").arg(firstId + i).toStdString()));
    return orders;
}

TEST_F(OrdersShellTest, PageFollowsNewListsAndStartsAgainOnANewPeriod)
{
    // Pages hold 20 rows, so 45 orders make three pages and the last one has 5.
    listed = numberedOrders(45, 1);
    auto shell = makeShell();
    OrdersTab *tab = ordersTab(*shell);
    tab->list()->showPage(3);
    ASSERT_EQ(tab->list()->rows().size(), 5);

    // A new list from the live data: the same page object, the page lowered to what is left.
    listed = numberedOrders(30, 1);
    runTask(shell->liveData().refreshOrders(true));
    EXPECT_EQ(ordersTab(*shell), tab);
    // 30 orders leave two pages, so page 3 no longer exists and the list falls back to page 2 with
    // its 10 rows.
    EXPECT_EQ(tab->list()->currentPage(), 2);
    EXPECT_EQ(tab->list()->rows().size(), 10);

    // Another period: page 1 again.
    runTask(shell->applyOrdersPeriod(QDate(2024, 5, 1), QDate(2024, 5, 7), QStringLiteral("custom"),
                                     QStringLiteral("04:00:00")));
    // Page 2 had 10 rows, so 20 rows show that the first page is up. The page is looked up again,
    // as the new period may have rebuilt it.
    ASSERT_TRUE(waitFor([&] { return ordersTab(*shell) && ordersTab(*shell)->list()->rows().size() == 20; }));
    EXPECT_EQ(ordersTab(*shell)->list()->currentPage(), 1);
}

// The shell holds 200 orders while the statistics count 230, so the last pages have to be fetched.
// The request carries the period's start only after a custom period was chosen.
TEST_F(OrdersShellTest, APageBeyondTheListIsAskedOfTheServerWithThePeriodOnlyWhileCustom)
{
    listed = numberedOrders(200, 1);
    P4VOrdersStat orders;
    orders.value = 230;
    stats.hasData = true;
    stats.orders = orders;
    server.on("GET", "/orders.php", [](const RecordedRequest &) {
        return FakeResponse::json(R"({"ok":true,"orders":[{"id":777,"reference":"R777"}]})");
    });
    auto shell = makeShell();
    OrdersTab *tab = ordersTab(*shell);
    // The count comes from the statistics, not from the list: 230 orders at 20 a page need 12
    // pages, where 200 would need 10.
    EXPECT_EQ(tab->list()->pageCount(), 12);
    tab->list()->showPage(12);
    ASSERT_TRUE(waitFor([&] { return tab->list()->rows().size() == 1; }));
    // Id 777 is not among the 200 listed orders, so this row can only come from the server.
    EXPECT_EQ(tab->list()->rows().first()->orderId(), 777);
    RecordedRequest asked = server.requestsTo(QStringLiteral("/orders.php")).last();
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("limit")), "20");
    // Page 12 starts after 11 pages of 20, which is 220 and past the 200 orders at hand.
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("offset")), "220");
    EXPECT_FALSE(asked.query.hasQueryItem(QStringLiteral("start_sql")));

    runTask(shell->applyOrdersPeriod(QDate(2024, 5, 1), QDate(2024, 5, 7), QStringLiteral("custom"),
                                     QStringLiteral("04:00:00")));
    ASSERT_TRUE(waitFor([&] { return ordersTab(*shell) && ordersTab(*shell)->list()->currentPage() == 1; }));
    // Page 11 is the first one beyond the list, with offset 200.
    ordersTab(*shell)->list()->showPage(11);
    // Two requests in all: showing page 1 after the change of period asked nothing of this
    // address.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(QStringLiteral("/orders.php")).size() == 2; }));
    asked = server.requestsTo(QStringLiteral("/orders.php")).last();
    EXPECT_EQ(asked.query.queryItemValue(QStringLiteral("offset")), "200");
    EXPECT_TRUE(asked.query.queryItemValue(QStringLiteral("start_sql")).startsWith(QLatin1String("2024-05-01")));
}

// The ids are 10, 11 and 12, so the second row must select order 11 and not its position in the
// list.
TEST_F(OrdersShellTest, ARowOpensItsOrderOnPageFour)
{
    listed = numberedOrders(3, 10);
    auto shell = makeShell();
    OrdersTab *tab = ordersTab(*shell);
    click(tab->list()->rows().at(1));
    ASSERT_TRUE(waitFor([&] { return shell->page() == 4; }));
    // Checked before the order is read, since an empty optional must not be dereferenced.
    ASSERT_TRUE(shell->liveData().selectedOrder().has_value());
    EXPECT_EQ(shell->liveData().selectedOrder()->id, 11);
}

} // namespace

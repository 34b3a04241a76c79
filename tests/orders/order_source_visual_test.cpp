// The source tile against a fake server: icons of channels and modes, the order's logo loaded
// from a server-relative address once for every tile, and the fallback pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "core/article_image.h"
#include "core/image_loader.h"
#include "core/readers.h"
#include "orders/order_source_visual.h"
#include "orders/orders_test_support.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::orderFrom;

namespace {

// Answers with a real PNG of one plain colour, so the loader has something it can decode.
FakeResponse png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    FakeResponse response;
    response.body = p4v::test::pngBytes(image);
    response.contentType = "image/png";
    return response;
}

class SourceVisualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader is shared by the whole process. A picture kept from an earlier test would
        // appear without a request and upset the request counts.
        P4VImageLoader::shared().clearMemoryCache();
        // The base address has a path of its own, yet the logos' addresses start with "/" and are
        // expected at the root of the server, not under /admin/mobile_api.
        p4vSetImageBaseUrl(server.url(QStringLiteral("/admin/mobile_api")).toString());
    }
    // The base address is global too; it is cleared before the fixture's server is destroyed, so
    // later tests do not inherit an address nobody answers.
    void TearDown() override { p4vSetImageBaseUrl(QString()); }

    // True once the image has left the loading state, whether with its picture or with the
    // fallback; false after five seconds. Callers must still check which of the two is shown.
    static bool settled(P4VNetworkImage *image)
    {
        return QTest::qWaitFor([image] { return image->state() != P4VNetworkImage::State::loading; }, 5000);
    }

    FakeServer server;
};

} // namespace

TEST_F(SourceVisualTest, IconsOfChannelsAndModes)
{
    // The order has a logo address on purpose: both tiles below must prefer an icon and leave that
    // address alone.
    const Order web = orderFrom(R"({"type": "web", "mode": "del", "logo_url": "/logo.png"})");
    OrderSourceVisual::Options list;
    list.webListSource = true;
    std::unique_ptr<OrderSourceVisual> listed(OrderSourceVisual::forOrder(web, 40, list));
    ASSERT_TRUE(listed->icon().has_value());
    EXPECT_EQ(*listed->icon(), 0xE020U);
    EXPECT_EQ(listed->background(), QColor::fromRgba(0xFFFF66B5));
    EXPECT_EQ(listed->logo(), nullptr);

    // Here the mode "del" chooses the icon, and the background given in the options replaces the
    // icon's own colour.
    OrderSourceVisual::Options mode;
    mode.preferServiceMode = true;
    mode.sourceBackground = QColor(Qt::white);
    std::unique_ptr<OrderSourceVisual> byMode(OrderSourceVisual::forOrder(web, 40, mode));
    EXPECT_EQ(*byMode->icon(), 0xE072U);
    EXPECT_EQ(byMode->background(), QColor(Qt::white));
    EXPECT_EQ(byMode->sizeHint(), QSize(46, 46)); // 40 at the display scale
    // Nothing was fetched for tiles that show an icon.
    QTest::qWait(20);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SourceVisualTest, LogoComesFromTheServerInUseOnceForEveryTile)
{
    server.on("GET", "/shared_restaurants/images/logos/channel-uber.png",
              [](const RecordedRequest &) { return png({64, 64}, Qt::darkGreen); });
    const Order uber = orderFrom(R"({"type": "uber", "mode": "dbu",
        "logo_url": "/shared_restaurants/images/logos/channel-uber.png", "logo_asset": "assets/images/logo-uber.png"})");
    OrderSourceVisual::Options framed;
    framed.imageBackground = true;
    framed.imagePadding = 4;
    framed.imageBorder = P4VTileBorder{Qt::white, 2};
    QWidget row;
    OrderSourceVisual &first = *orderSourceVisual(&row, uber.logoAsset.value_or(QString()),
                                                  uber.logoUrl.value_or(QString()), uber.mode, uber.type, 40, framed);
    // The row has no layout, so the tile must be given its size by hand before its geometry is
    // measured.
    first.resize(first.sizeHint());
    row.show();
    ASSERT_FALSE(first.icon().has_value());
    ASSERT_NE(first.logo(), nullptr);
    EXPECT_EQ(first.background(), QColor::fromRgba(0xFF06070B));
    // The picture sits inside the border and the padding.
    EXPECT_EQ(first.logo()->geometry(), first.rect().adjusted(7, 7, -7, -7));
    ASSERT_TRUE(settled(first.logo()));
    EXPECT_TRUE(first.logo()->pictureShown());
    EXPECT_EQ(first.logo()->url(), server.url(QStringLiteral("/shared_restaurants/images/logos/channel-uber.png")).toString());

    // A second tile of the same logo shows it at once from the memory cache.
    std::unique_ptr<OrderSourceVisual> second(OrderSourceVisual::forOrder(uber, 40, framed));
    // No wait here: the picture must be present as soon as the tile is built, which a new download
    // could not achieve.
    EXPECT_TRUE(second->logo()->pictureShown());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/shared_restaurants/images/logos/channel-uber.png")).size(), 1);
}

TEST_F(SourceVisualTest, FallbackPictures)
{
    // No address: the asset, else the application's logo.
    std::unique_ptr<P4VNetworkImage> none(p4vArticleImage(QString(), QStringLiteral("  ")));
    EXPECT_TRUE(none->showsFallback());
    // With neither asset nor address, a marketplace order still gets a picture tile rather than an
    // icon, and that picture is the fallback.
    std::unique_ptr<OrderSourceVisual> marketplace(
        OrderSourceVisual::forOrder(orderFrom(R"({"type": "deliveroo", "mode": "dbd"})"), 40));
    ASSERT_NE(marketplace->logo(), nullptr);
    EXPECT_TRUE(marketplace->logo()->showsFallback());

    // A missing picture, or one past the 10 MiB limit, falls back to the asset.
    server.on("GET", "/missing.png", [](const RecordedRequest &) { return FakeResponse::json("{}", 404); });
    server.on("GET", "/huge.png", [](const RecordedRequest &) {
        FakeResponse response = png({8, 8}, Qt::red);
        // Zero bytes are added after a valid small PNG until the body is exactly one byte over the
        // limit. The start of the body is a readable picture, so it is the size that must cause
        // the refusal.
        response.body.append(QByteArray(P4VImageLoader::kMaxBytes + 1 - response.body.size(), '\0'));
        return response;
    });
    for (const char *path : {"/missing.png", "/huge.png"}) {
        std::unique_ptr<P4VNetworkImage> image(
            p4vArticleImage(QStringLiteral("assets/images/product.png"), QString::fromLatin1(path), P4VImageFit::cover));
        ASSERT_TRUE(settled(image.get())) << path;
        EXPECT_TRUE(image->showsFallback()) << path;
    }
    // Only web addresses are fetched.
    std::unique_ptr<P4VNetworkImage> file(p4vArticleImage(QString(), QStringLiteral("file:///etc/hostname")));
    // Checked without waiting, as the address is turned down before any loading begins.
    EXPECT_TRUE(file->showsFallback());
}

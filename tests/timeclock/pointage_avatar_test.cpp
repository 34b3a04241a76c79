// The employee picture: the server's picture when it loads; the initials without an address, for
// the server's generic picture and when the load fails.
#include <QImage>

#include "timeclock/pointage_avatar.h"
#include "timeclock_test_support.h"

namespace p4v::test {
namespace {

// Shows the avatar widget for one employee whose name gives the initials IG, changing only the
// picture address. The fake server answers one address with a PNG and another with a 404, and the
// test waits on the widget's state before checking it. Blank addresses and the generic picture's
// address must give the fallback at once, without waiting.
P4VDashboardPointageUser withPicture(const QString &address)
{
    P4VDashboardPointageUser user;
    user.id = 3;
    user.name = QStringLiteral("Inès Garnier");
    user.imageUrl = address;
    return user;
}

TEST_F(TimeClockTest, AvatarsShowThePictureOrTheInitials)
{
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 40));
    server.on("GET", "/avatars/ines.png", [&](const RecordedRequest &) {
        FakeResponse response;
        response.body = pngBytes(picture);
        response.contentType = "image/png";
        return response;
    });
    server.on("GET", "/avatars/missing.png", [](const RecordedRequest &) { return FakeResponse::text("no", 404); });

    PointageAvatar shown(withPicture(server.url(QStringLiteral("/avatars/ines.png")).toString()));
    EXPECT_EQ(shown.initials(), QStringLiteral("IG"));
    ASSERT_TRUE(waitFor([&] { return shown.state() == P4VNetworkImage::State::loaded; }));
    // The picture is one flat colour, so the centre pixel keeps that exact colour however the 64
    // pixel image is scaled.
    EXPECT_EQ(shown.grab().toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 40, 40));

    PointageAvatar broken(withPicture(server.url(QStringLiteral("/avatars/missing.png")).toString()));
    ASSERT_TRUE(waitFor([&] { return broken.showsFallback(); }));

    const QString placeholder = server.url(QStringLiteral("/shared_restaurants/images/product.png")).toString();
    for (const QString &address : {QString(), QStringLiteral("  "), placeholder}) {
        PointageAvatar initials(withPicture(address));
        EXPECT_TRUE(initials.pictureUrl().isEmpty()) << address.toStdString();
        EXPECT_TRUE(initials.showsFallback());
    }
    // The generic picture is recognised by its address, so no request for it may reach the server.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/shared_restaurants/images/product.png")).isEmpty());
}

} // namespace
} // namespace p4v::test

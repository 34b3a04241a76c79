#include <gtest/gtest.h>

#include <QGeoPositionInfoSource>

#include "plugins/file_selector_plugin.h"
#include "plugins/geolocation_plugin.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "support/coro.h"

using namespace p4v;
using namespace p4v::runner;

namespace {

TEST(SecureStorage, WithoutAnyKeyringReadGivesNothingAndWriteThrows)
{
    // No session bus: no keyring can answer.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/p4v-test-bus");
    KeychainSecureStoragePlugin storage(QStringLiteral("PLATEVORA-tests"));
    storage.timeout = std::chrono::milliseconds(3000);
    EXPECT_EQ(test::runTask(storage.read(QStringLiteral("session"))), std::nullopt);
    EXPECT_THROW(test::runTask(storage.write(QStringLiteral("session"), QStringLiteral("secret"))),
                 engine::SecureStorageUnavailable);
    EXPECT_NO_THROW(test::runTask(storage.remove(QStringLiteral("session"))));
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(FileSelector, FiltersReadAsQtNameFilters)
{
    EXPECT_EQ(QtFileSelectorPlugin::nameFilters({{QStringLiteral("Images"), {"png", "jpg"}}, {QStringLiteral("CSV"), {"csv"}}}),
              (QStringList{"Images (*.png *.jpg)", "CSV (*.csv)"}));
}

TEST(UrlLauncher, OnlyAddressesWithASchemeCanBeLaunched)
{
    DesktopUrlLauncherPlugin launcher;
    EXPECT_TRUE(launcher.canLaunch(QUrl("https://app.platevora.fr/aide")));
    EXPECT_TRUE(launcher.canLaunch(QUrl("tel:+33123456789")));
    EXPECT_FALSE(launcher.canLaunch(QUrl("aide")));
    EXPECT_FALSE(launcher.canLaunch(QUrl()));
}

TEST(Geolocation, PositionAttributesMissingKeepTheirDefaults)
{
    QGeoPositionInfo info(QGeoCoordinate(48.85, 2.35), QDateTime::currentDateTime());
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 12);
    const auto position = QtGeolocationPlugin::toPosition(info);
    EXPECT_DOUBLE_EQ(position.latitude, 48.85);
    EXPECT_DOUBLE_EQ(position.longitude, 2.35);
    EXPECT_DOUBLE_EQ(position.accuracy, 12);
    EXPECT_DOUBLE_EQ(position.heading, -1);
    EXPECT_DOUBLE_EQ(position.speed, -1);
}

} // namespace

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "plugins/file_selector_plugin.h"
#include "plugins/geolocation_plugin.h"
#include "plugins/media_plugins.h"
#include "plugins/secure_storage_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "support/coro.h"
#include "support/keyring_fixture.h"

using namespace p4v;
using namespace p4v::runner;

namespace {

// Reads, writes and removes against whatever keyring this process sees; each must come back
// well within two seconds, and the secret must never land in a settings file instead.
void expectNoKeyringAnswersQuickly()
{
    KeychainSecureStoragePlugin storage(QStringLiteral("PLATEVORA-tests"));
    // Without a keyring the calls fail by themselves, well before the real limit; only a keyring
    // that takes calls and never answers needs the limit, shortened here.
    const int shortened = qEnvironmentVariableIntValue("P4V_KEYRING_PROBE_LIMIT_MS");
    if (shortened > 0)
        storage.timeout = std::chrono::milliseconds(shortened);
    else
        ASSERT_EQ(storage.timeout, std::chrono::milliseconds(30000));
    const QString secret = QStringLiteral("jeton-tres-secret-4821");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::runTask(storage.read(QStringLiteral("session"))), std::nullopt);
    EXPECT_LT(timer.restart(), 2000);
    EXPECT_THROW(test::runTask(storage.write(QStringLiteral("session"), secret)), engine::SecureStorageUnavailable);
    EXPECT_LT(timer.restart(), 2000);
    EXPECT_NO_THROW(test::runTask(storage.remove(QStringLiteral("session"))));
    EXPECT_LT(timer.restart(), 2000);

    const QString settingsRoot = QFileInfo(QSettings(QStringLiteral("PLATEVORA-tests")).fileName()).absolutePath();
    QDirIterator files(settingsRoot, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
    }
}

// The keyring backend and the session bus are chosen once per process, so each situation runs in
// a fresh copy of this test program.
TEST(SecureStorage, ProbeInThisProcess)
{
    if (qEnvironmentVariableIsEmpty("P4V_KEYRING_PROBE"))
        GTEST_SKIP() << "only run as a child of the keyring tests";
    expectNoKeyringAnswersQuickly();
}

// Runs the probe in a child with that environment, as a generic desktop and as one that asks
// KWallet. limitMs: the shortened keyring limit, 0 for the real one.
void probeInChildren(QProcessEnvironment environment, int limitMs)
{
    for (const char *desktop : {"", "KDE"}) {
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(desktop));
        environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        environment.insert(QStringLiteral("P4V_KEYRING_PROBE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("P4V_KEYRING_PROBE_LIMIT_MS"), QString::number(limitMs));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecureStorage.ProbeInThisProcess")});
        const bool ended = probe.waitForFinished(15000);
        if (!ended) {
            probe.kill();
            probe.waitForFinished(2000);
        }
        const QByteArray output = probe.readAll();
        EXPECT_TRUE(ended) << desktop;
        EXPECT_EQ(probe.exitCode(), 0) << desktop << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

TEST(SecureStorage, WithoutAnyKeyringEveryCallAnswersQuicklyAndNothingIsKeptInTheClear)
{
    // No session bus at all, even on a desktop that has one: no address, no runtime folder with a
    // bus socket, no display to start one from.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    probeInChildren(environment, 0);
}

// Takes every call and never answers, like a keyring daemon stuck behind an unlock prompt.
class SilentKeyring : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

TEST(SecureStorage, ASessionBusWithNoKeyringOrASilentOneAnswersQuickly)
{
    // A bus of its own that starts nothing on demand: a keyring installed on the machine stays off it.
    test::PrivateSessionBus bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    probeInChildren(bus.environment(), 0); // no keyring on the bus: the real limit is never reached

    SilentKeyring silent;
    QDBusConnection keyring = QDBusConnection::connectToBus(bus.address(), QStringLiteral("p4v-silent-keyring"));
    ASSERT_TRUE(keyring.isConnected());
    ASSERT_TRUE(keyring.registerVirtualObject(QStringLiteral("/modules/kwalletd5"), &silent, QDBusConnection::SubPath));
    ASSERT_TRUE(keyring.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &silent, QDBusConnection::SubPath));
    ASSERT_TRUE(keyring.registerService(QStringLiteral("org.kde.kwalletd5")));
    ASSERT_TRUE(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));
    probeInChildren(bus.environment(), 1500);
    keyring.unregisterObject(QStringLiteral("/modules/kwalletd5"));
    keyring.unregisterObject(QStringLiteral("/org/freedesktop/secrets"));
    QDBusConnection::disconnectFromBus(QStringLiteral("p4v-silent-keyring"));
}

TEST(FileSelector, FiltersReadAsQtNameFilters)
{
    EXPECT_EQ(QtFileSelectorPlugin::nameFilters({{QStringLiteral("Images"), {"png", "jpg"}}, {QStringLiteral("CSV"), {"csv"}}}),
              (QStringList{"Images (*.png *.jpg)", "CSV (*.csv)"}));
}

// Receives what the launcher hands to the desktop, in place of the desktop's handlers.
class RecordingUrlHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

TEST(UrlLauncher, OnlyWebMailTelephoneAndNavigationAddressesAreOpened)
{
    DesktopUrlLauncherPlugin launcher;
    QStringList handled{"waze"}; // the desktop's registered scheme handlers
    launcher.schemeHandlerExists = [&handled](const QString &scheme) { return handled.contains(scheme); };
    RecordingUrlHandler handler;
    const QStringList schemes{"http", "https", "mailto", "tel", "file", "smb", "ftp", "javascript", "data",
                              "x-scheme-handler", "waze", "comgooglemaps", "steam"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &handler, "open");

    struct Case {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://app.platevora.fr/aide", true},
        {"HTTP://app.platevora.fr/cgu", true},
        {"mailto:support@platevora.fr", true},
        {"tel:+33123456789", true},
        {"tel:01234567,,12#", true},
        {"waze://?q=5%20rue%20Keller&navigate=yes", true},
        // No application for this scheme: the caller goes on to the web link.
        {"comgooglemaps://?daddr=Paris&directionsmode=driving", false},
        {"steam://run/1", false},
        {"file:///etc/passwd", false},
        {"file:///tmp/fifo", false},
        {"smb://host/share", false},
        {"ftp://host/file", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"x-scheme-handler://run", false},
        {"https:///no-host", false},
        {"aide", false},
        {"", false},
    };
    for (const auto &row : cases) {
        const QUrl url(QString::fromUtf8(row.url));
        handler.opened.clear();
        EXPECT_EQ(launcher.canLaunch(url), row.opened) << row.url;
        EXPECT_EQ(test::runTask(launcher.launch(url)), row.opened) << row.url;
        EXPECT_EQ(handler.opened.size(), row.opened ? 1 : 0) << row.url;
    }
    handled << "comgooglemaps";
    EXPECT_TRUE(test::runTask(launcher.launch(QUrl(QStringLiteral("comgooglemaps://?daddr=Paris")))));
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST(Geolocation, PositionAttributesMissingKeepTheirDefaults)
{
    QGeoPositionInfo info(QGeoCoordinate(48.85, 2.35), QDateTime::currentDateTime());
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 12);
    info.setAttribute(QGeoPositionInfo::Direction, qQNaN());
    const auto position = QtGeolocationPlugin::toPosition(info);
    EXPECT_DOUBLE_EQ(position.latitude, 48.85);
    EXPECT_DOUBLE_EQ(position.longitude, 2.35);
    EXPECT_DOUBLE_EQ(position.accuracy, 12);
    EXPECT_DOUBLE_EQ(position.heading, -1);
    EXPECT_DOUBLE_EQ(position.speed, -1);
}

// A position source driven by the test: what it answers to a request, the errors it reports.
class ScriptedPositionSource : public QGeoPositionInfoSource {
public:
    ScriptedPositionSource() : QGeoPositionInfoSource(nullptr) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override
    {
        ++requests;
        QTimer::singleShot(0, this, [this] {
            if (refuse)
                fail(AccessError);
            else
                Q_EMIT positionUpdated(at(48.8566, 2.3522));
        });
    }
    void fail(Error error)
    {
        m_error = error;
        Q_EMIT errorOccurred(error);
    }
    void move(double lat, double lng) { Q_EMIT positionUpdated(at(lat, lng)); }
    static QGeoPositionInfo at(double lat, double lng) { return QGeoPositionInfo(QGeoCoordinate(lat, lng), QDateTime::currentDateTime()); }

    bool refuse = false;
    int requests = 0;
    int starts = 0;
    int stops = 0;

private:
    Error m_error = NoError;
};

TEST(Geolocation, ServiceAndPermissionFollowTheSourceErrors)
{
    using engine::LocationPermission;
    auto *source = new ScriptedPositionSource;
    QtGeolocationPlugin plugin(source);
    EXPECT_TRUE(test::runTask(plugin.isLocationServiceEnabled()));
    EXPECT_EQ(test::runTask(plugin.checkPermission()), LocationPermission::whileInUse);
    const engine::GeoPosition here = test::runTask(plugin.currentPosition());
    EXPECT_DOUBLE_EQ(here.latitude, 48.8566);

    source->refuse = true;
    source->fail(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(test::runTask(plugin.checkPermission()), LocationPermission::denied);
    EXPECT_EQ(test::runTask(plugin.requestPermission()), LocationPermission::denied);
    EXPECT_THROW(test::runTask(plugin.currentPosition()), engine::GeolocationException);
    source->refuse = false;
    EXPECT_EQ(test::runTask(plugin.requestPermission()), LocationPermission::whileInUse) << "granted when asked again";

    source->fail(QGeoPositionInfoSource::ClosedError);
    EXPECT_FALSE(test::runTask(plugin.isLocationServiceEnabled()));
}

TEST(Geolocation, StreamKeepsMovesOfEightMetresAndEndsOnAnError)
{
    auto *source = new ScriptedPositionSource;
    QtGeolocationPlugin plugin(source);
    QList<double> latitudes;
    int errors = 0;
    const int id = plugin.subscribe(8, [&](const engine::GeoPosition &p) { latitudes << p.latitude; },
                                    [&](const QString &) { ++errors; });
    EXPECT_EQ(source->starts, 1);
    source->move(48.85000, 2.35);
    source->move(48.85005, 2.35); // about 5.6 m north: kept back
    source->move(48.85008, 2.35); // about 8.9 m from the last one delivered
    source->move(48.85008, 2.35);
    EXPECT_EQ(latitudes, (QList<double>{48.85000, 48.85008}));

    source->fail(QGeoPositionInfoSource::UpdateTimeoutError);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(source->stops, 1);
    source->move(48.86, 2.35);
    EXPECT_EQ(latitudes.size(), 2) << "an ended stream hears nothing more";
    plugin.unsubscribe(id); // already ended: nothing happens
    EXPECT_EQ(source->stops, 1);

    const int again = plugin.subscribe(8, [&](const engine::GeoPosition &p) { latitudes << p.latitude; }, {});
    source->move(48.87, 2.35);
    plugin.unsubscribe(again);
    source->move(48.88, 2.35);
    EXPECT_EQ(latitudes.size(), 3);
    EXPECT_EQ(source->stops, 2);
}

TEST(Geolocation, DistanceFilterRule)
{
    const QGeoCoordinate origin(48.85, 2.35);
    EXPECT_TRUE(QtGeolocationPlugin::passesDistanceFilter(std::nullopt, origin, 8));
    EXPECT_FALSE(QtGeolocationPlugin::passesDistanceFilter(origin, origin.atDistanceAndAzimuth(7.9, 90), 8));
    EXPECT_TRUE(QtGeolocationPlugin::passesDistanceFilter(origin, origin.atDistanceAndAzimuth(8.0, 90), 8));
    EXPECT_TRUE(QtGeolocationPlugin::passesDistanceFilter(origin, origin, 0));
}

} // namespace

#include "plugins_test.moc"

// Sounds and cameras come from the media library in data/, opened at their first use. Without it
// no sound starts and no camera is listed or made, and nothing waits; the built one offers both makers.
TEST(MediaLibrary, WithoutItNoSoundNorCameraAndTheBuiltOneOffersBothMakers)
{
    auto missing = std::make_shared<MediaLibrary>(QStringLiteral("/nonexistent/libp4v_media.so"));
    LazyAudioBackend silent(missing);
    silent.stopFile();
    silent.stopMemory();
    std::optional<bool> started;
    silent.playFile(QStringLiteral("/nonexistent/sound.wav"), [&](bool begun) { started = begun; });
    EXPECT_EQ(started, std::optional<bool>(false));
    EXPECT_FALSE(silent.playMemory(QByteArray("RIFF")));

    LazyCameraPlugin noCamera(missing);
    EXPECT_TRUE(test::runTask(noCamera.availableCameras()).isEmpty());
    const engine::CameraDescription camera;
    EXPECT_THROW(test::runTask(noCamera.createCamera(camera, engine::CameraResolutionPreset::high)), engine::CameraException);
    EXPECT_THROW(test::runTask(noCamera.takePicture(1)), engine::CameraException);
    EXPECT_EQ(noCamera.buildPreview(1, nullptr), nullptr);
    test::runTask(noCamera.dispose(1));

    auto built = std::make_shared<MediaLibrary>(QStringLiteral(P4V_BUILD_DIR "/data/libp4v_media.so"));
    EXPECT_NE(built->resolve(kCreateCameraPluginSymbol), nullptr);
    EXPECT_NE(built->resolve(kCreateAudioBackendSymbol), nullptr);
    // The library's own backend answers: a sound that is no WAV does not start.
    LazyAudioBackend sound(built);
    EXPECT_FALSE(sound.playMemory(QByteArray("not a wave")));
    LazyCameraPlugin cameras(built);
    EXPECT_EQ(test::runTask(cameras.availableCameras()).size(), QMediaDevices::videoInputs().size());
}

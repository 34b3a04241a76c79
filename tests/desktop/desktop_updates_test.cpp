// The update checker: feed reading, the automatic install rule, the download and its checks, the
// hand-off to the host channel, and the install gate's rule.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>

#include "desktop/desktop_release.h"
#include "desktop/desktop_update_card.h"
#include "desktop/desktop_update_gate.h"
#include "desktop/desktop_updates.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "core/buttons.h"
#include "core/plain_label.h"
#include "core/theme.h"
#include "support/coro.h"
#include "support/fake_plugins.h"
#include "support/fake_server.h"
#include "support/widget_helpers.h"

using p4v::test::FakeResponse;
using p4v::test::FakeServer;
using p4v::test::RecordedRequest;
using p4v::test::waitFor;

namespace {

// The feed's address is also what a release is judged by: in the table below, a download on
// another host, port or folder than this one is not offered.
const QUrl kFeed(QStringLiteral("https://updates.example.test/downloads/desktop/windows-v2.xml"));

// The defaults describe a release that is offered to build 41, so a test changes one field and
// knows what caused the outcome.
struct FeedItem {
    QString version = QStringLiteral("42");
    // The build number in the file name has to agree with the version above. Changing one without
    // the other makes the release unacceptable.
    QString url = QStringLiteral("https://updates.example.test/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe");
    QString length = QStringLiteral("1000");
    // 64 bytes is the length of an Ed25519 signature. Reading the feed checks the form and the
    // length; whether it matches the installer is found out after the download.
    QString signature = QString::fromLatin1(QByteArray(64, 'x').toBase64());
    // Unset leaves the element out of the feed, while an empty text writes an element without a
    // date, which is refused.
    std::optional<QString> forceInstallAt;
};

// Writes a feed with one item. The forced time is surrounded by spaces, so reading it back also
// shows that the reader trims the value.
QString feedXml(const FeedItem &item)
{
    QString force;
    if (item.forceInstallAt)
        force = QStringLiteral("<pv:forceInstallAt> %1 </pv:forceInstallAt>").arg(*item.forceInstallAt);
    // The five values are filled in by one call, so a percent sign inside a value is not taken for
    // a further placeholder. The address is escaped because it goes into an attribute.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
               "xmlns:pv=\"urn:platevora:desktop-updates:1\"><channel><item><title>x</title>%1"
               "<enclosure url=\"%2\" sparkle:version=\"%3\" length=\"%4\" sparkle:edSignature=\"%5\"/>"
               "</item></channel></rss>")
        .arg(force, item.url.toHtmlEscaped(), item.version, item.length, item.signature);
}

// Changes one field at a time of a valid item and compares whether a release comes out, with build
// 41 as the installed one.
TEST(DesktopRelease, FeedTableOffersOnlyAStrictlyNewerWellFormedRelease)
{
    struct Case {
        const char *name;
        std::function<void(FeedItem &)> change;
        bool offered;
    };
    const QString base = QStringLiteral("https://updates.example.test/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe");
    const QList<Case> cases = {
        {"valid", [](FeedItem &) {}, true},
        {"explicit port 443", [&](FeedItem &i) { i.url = QString(base).replace(".test/", ".test:443/"); }, true},
        {"same build", [](FeedItem &i) { i.version = QStringLiteral("41"); }, false},
        {"version not decimal", [](FeedItem &i) { i.version = QStringLiteral("42a"); }, false},
        {"other host", [&](FeedItem &i) { i.url = QString(base).replace("updates.example", "evil.example"); }, false},
        {"port 8443", [&](FeedItem &i) { i.url = QString(base).replace(".test/", ".test:8443/"); }, false},
        {"query", [&](FeedItem &i) { i.url = base + QStringLiteral("?a=1"); }, false},
        {"fragment", [&](FeedItem &i) { i.url = base + QStringLiteral("#x"); }, false},
        {"user info", [&](FeedItem &i) { i.url = QString(base).replace("https://", "https://u@"); }, false},
        {"http", [&](FeedItem &i) { i.url = QString(base).replace("https://", "http://"); }, false},
        {"other build in name", [&](FeedItem &i) { i.url = QString(base).replace("-42.exe", "-43.exe"); }, false},
        {"other path", [&](FeedItem &i) { i.url = QString(base).replace("/desktop/", "/desktop/x/"); }, false},
        {"length 0", [](FeedItem &i) { i.length = QStringLiteral("0"); }, false},
        {"length 160 MiB", [](FeedItem &i) { i.length = QStringLiteral("167772160"); }, true},
        {"length too large", [](FeedItem &i) { i.length = QStringLiteral("167772161"); }, false},
        {"63-byte signature", [](FeedItem &i) { i.signature = QString::fromLatin1(QByteArray(63, 'x').toBase64()); }, false},
        {"empty forceInstallAt", [](FeedItem &i) { i.forceInstallAt = QString(); }, false},
        {"offset-less forceInstallAt", [](FeedItem &i) { i.forceInstallAt = QStringLiteral("2030-01-15T03:00:00"); }, false},
        {"impossible date", [](FeedItem &i) { i.forceInstallAt = QStringLiteral("2030-13-15T03:00:00Z"); }, false},
    };
    for (const Case &c : cases) {
        // A fresh item for each row, so one row's change does not reach the next.
        FeedItem item;
        c.change(item);
        // An unsuitable release gives an empty result and no exception. The checker depends on the
        // difference: an empty result withdraws an earlier offer.
        const std::optional<DesktopRelease> release = DesktopRelease::fromXml(feedXml(item), 41, kFeed);
        EXPECT_EQ(release.has_value(), c.offered) << c.name;
    }
    // A document without enclosure offers nothing; XML that does not parse and a signature that
    // is not base64 fail the refresh instead.
    EXPECT_FALSE(DesktopRelease::fromXml(QStringLiteral("<rss><channel><item/></channel></rss>"), 41, kFeed));
    EXPECT_THROW(DesktopRelease::fromXml(QStringLiteral("<rss><channel>"), 41, kFeed), DesktopFeedError);
    FeedItem badBase64;
    // These characters are outside the base64 alphabet, so decoding itself fails. The 63-byte
    // signature in the table decodes well, has the wrong length and merely gives no offer.
    badBase64.signature = QStringLiteral("@@@@");
    EXPECT_THROW(DesktopRelease::fromXml(feedXml(badBase64), 41, kFeed), DesktopFeedError);
}

// The same date is kept in two forms: an instant to compare with the clock, and the written local
// time to show to the user.
TEST(DesktopRelease, ForcedTimeIsAnInstantAndShowsAsWritten)
{
    FeedItem item;
    item.forceInstallAt = QStringLiteral("2030-01-15T03:00:00+01:00");
    const std::optional<DesktopRelease> release = DesktopRelease::fromXml(feedXml(item), 41, kFeed);
    ASSERT_TRUE(release);
    // 03:00 at an offset of one hour is 02:00 in UTC.
    EXPECT_EQ(*release->forceInstallAt, QDateTime(QDate(2030, 1, 15), QTime(2, 0), Qt::UTC));
    // The text keeps the hour and offset written in the feed, so it reads the same whatever time
    // zone the machine is in.
    EXPECT_EQ(p4vFormatDesktopSchedule(*release->forceInstallShown), QString::fromUtf16(u"15/01/2030 à 03:00:00"));
    EXPECT_EQ(p4vDesktopUpdateOfferText(&*release->forceInstallShown),
              QString::fromUtf16(u"Une mise à jour importante aura lieu le 15/01/2030 à 03:00:00 et s’installera automatiquement."));
}

// The rule takes all it needs as input, the time included, so each row is decided without waiting
// or faking a clock.
TEST(DesktopUpdateRules, AutomaticInstallIsAPureFunctionOfNow)
{
    // The rule needs no more than the build here, so the address, length and signature stay unset.
    DesktopRelease offered;
    offered.build = 42;
    DesktopRelease forced = offered;
    forced.forceInstallAt = QDateTime(QDate(2030, 1, 15), QTime(2, 0), Qt::UTC);
    // One hour before the forced time. The forced rows below make up that hour either with the
    // server's offset or by moving the present time.
    const QDateTime before(QDate(2030, 1, 15), QTime(1, 0), Qt::UTC);
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        std::function<void(DesktopAutoInstallInputs &)> change;
        DesktopAutoInstall expected;
    };
    const QList<Case> cases = {
        {"idle 5 min, gate open", [](auto &) {}, DesktopAutoInstall::idle},
        {"idle 4:59", [](auto &in) { in.idleFor = 299s; }, DesktopAutoInstall::none},
        {"gate closed", [](auto &in) { in.gate = false; }, DesktopAutoInstall::none},
        {"no shell", [](auto &in) { in.gate.reset(); }, DesktopAutoInstall::none},
        {"retry later", [&](auto &in) { in.retryNotBefore = before.addSecs(1); }, DesktopAutoInstall::none},
        {"installing", [](auto &in) { in.installing = true; }, DesktopAutoInstall::none},
        {"disposed", [](auto &in) { in.disposed = true; }, DesktopAutoInstall::none},
        {"nothing offered", [](auto &in) { in.release = nullptr; }, DesktopAutoInstall::none},
        {"forced, not yet", [&](auto &in) { in.release = &forced; }, DesktopAutoInstall::none},
        // The server's clock is an hour ahead: its 02:00 has come.
        {"forced by the server's clock", [&](auto &in) { in.release = &forced; in.serverClockOffsetMs = 3600000; in.gate = false; in.idleFor = 0s; },
         DesktopAutoInstall::forced},
        {"forced ignores idleness", [&](auto &in) { in.release = &forced; in.now = before.addSecs(3600); in.idleFor = 0s; in.gate.reset(); },
         DesktopAutoInstall::forced},
    };
    // Each row starts from inputs that allow an idle install, so a single change is enough to show
    // which condition stops it.
    for (const Case &c : cases) {
        DesktopAutoInstallInputs in;
        in.release = &offered;
        in.now = before;
        // The start of 1970 is long past, which means that no retry delay is running.
        in.retryNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        // Exactly the five minutes needed: 300 seconds is enough and 299 is not.
        in.idleFor = 300s;
        // The gate has three states: true allows, false refuses, and unset means that no shell is
        // attached. The last two both block an idle install, and neither blocks a forced one.
        in.gate = true;
        c.change(in);
        EXPECT_EQ(p4vDesktopAutoInstall(in), c.expected) << c.name;
    }
}

// Proves first that the starting state is open. Without that, a gate that refused everything would
// pass the whole table of closing conditions.
TEST(DesktopUpdateRules, GateTableClosesOnEachConditionInTurn)
{
    // Sets the fields that have to be filled for an open gate and leaves the others at their
    // defaults. A new condition that is closed by default would make the first check below fail.
    const DesktopInstallGateState open = [] {
        DesktopInstallGateState s;
        s.mounted = true;
        s.lockStateRestored = true;
        s.routeCurrent = true;
        s.page = 1;
        return s;
    }();
    EXPECT_TRUE(p4vDesktopInstallGate(open));
    const QList<std::pair<const char *, std::function<void(DesktopInstallGateState &)>>> closing = {
        {"not mounted", [](auto &s) { s.mounted = false; }},
        {"lock state not restored", [](auto &s) { s.lockStateRestored = false; }},
        {"start-up overlay", [](auto &s) { s.startupOverlayShown = true; }},
        {"narrow menu open", [](auto &s) { s.mobileMenuOpen = true; }},
        {"unlocking", [](auto &s) { s.unlocking = true; }},
        {"logging out", [](auto &s) { s.loggingOut = true; }},
        {"locking", [](auto &s) { s.locking = true; }},
        {"new order", [](auto &s) { s.newOrderBusy = true; }},
        {"a busy probe (Z print, upload, clock-in, order page)", [](auto &s) { s.busyProbesIdle = false; }},
        {"a dialog over the shell", [](auto &s) { s.routeCurrent = false; }},
        {"another page", [](auto &s) { s.page = 9; }},
    };
    for (const auto &[name, change] : closing) {
        // Works on a copy, so the conditions are tried one at a time and do not add up.
        DesktopInstallGateState s = open;
        change(s);
        EXPECT_FALSE(p4vDesktopInstallGate(s)) << name;
    }
    // The gate is open on these pages, while page 9 in the table above closes it.
    for (int page : {0, 1, 4}) {
        DesktopInstallGateState s = open;
        s.page = page;
        EXPECT_TRUE(p4vDesktopInstallGate(s)) << page;
    }
}

// ---- the checker against a local feed -------------------------------------------------------------

struct HostCall {
    // Holds what the host saw at the moment of the call. The checker deletes the installer after a
    // failure, so reading the file later would find nothing.
    QString method;
    QString path;
    bool fileThere = false;
    QByteArray bytes;
};

// Runs the real checker against a local feed, a fresh key pair and a recorded host channel. Time
// comes from two fixture members, so a test moves the clocks by hand instead of waiting minutes.
class DesktopUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A result of 1 means that the library was already initialised, as happens from the second
        // test on, so just a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
        // Uses the same messenger as the checker, so the checker's calls to the host arrive in
        // this handler within the process.
        channel = std::make_unique<p4v::engine::MethodChannel>(&messenger, QStringLiteral("platevora/desktop_updates"));
        channel->setMethodCallHandler([this](const p4v::engine::MethodCall &call,
                                             std::shared_ptr<p4v::engine::MethodResultSink> result) {
            HostCall recorded;
            recorded.method = QString::fromStdString(call.method);
            // Calls without a text argument leave the path and the bytes empty. They are still
            // recorded, because the tests compare the order of the methods.
            if (const auto *text = call.arguments.get<std::string>()) {
                recorded.path = QString::fromStdString(*text);
                QFile file(recorded.path);
                recorded.fileThere = file.open(QIODevice::ReadOnly);
                recorded.bytes = file.readAll();
            }
            calls.append(recorded);
            // Only preparing the installer can be refused. The cancel that follows a failure still
            // gets an answer.
            if (recorded.method == QLatin1String("prepareInstaller") && !hostTrusts)
                result->error("untrusted_installer", "Signature Windows invalide.");
            else
                result->success();
        });
        publish(QByteArray(3000, 'p'));
    }

    // The feed offers build 42 of these bytes; served may differ from what was signed.
    void publish(const QByteArray &signedBytes, std::optional<QByteArray> served = std::nullopt,
                 std::optional<QString> forceInstallAt = std::nullopt)
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        // Signs apart from the data, so the signature can travel in the feed while the installer
        // is served unchanged. The length is not asked for, since it is fixed.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(signedBytes.constData()),
                             static_cast<unsigned long long>(signedBytes.size()), secretKey);
        FeedItem item;
        item.url = server.url(QStringLiteral("/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe")).toString();
        // Length and signature describe the signed bytes, not the served ones. A difference
        // between the two is how a test makes a damaged download.
        item.length = QString::number(signedBytes.size());
        item.signature = QString::fromLatin1(signature.toBase64());
        item.forceInstallAt = forceInstallAt;
        const QByteArray xml = feedXml(item).toUtf8();
        // The feed's text is copied into the handler, but the date header is read at each request.
        // Changing the header later takes effect without publishing again.
        server.on("GET", QStringLiteral("/downloads/desktop/windows-v2.xml"), [xml, this](const RecordedRequest &) {
            FakeResponse response = FakeResponse::text(xml);
            if (!dateHeader.isEmpty())
                response.headers.append({"Date", dateHeader});
            return response;
        });
        const QByteArray body = served.value_or(signedBytes);
        server.on("GET", QStringLiteral("/downloads/desktop/PLATEVORA-windows-1.0.9-42.exe"),
                  [body](const RecordedRequest &) { return FakeResponse::text(body); });
    }

    // Builds a checker with the fixture's key and feed. Its clocks read the fixture's members on
    // each call, so the checker must not outlive the test.
    std::unique_ptr<DesktopUpdates> makeChecker(int installedBuild = 41)
    {
        DesktopUpdateSettings settings;
        settings.installedBuild = installedBuild;
        settings.feed = server.url(QStringLiteral("/downloads/desktop/windows-v2.xml"));
        settings.publicKey = QByteArray(reinterpret_cast<const char *>(publicKey), crypto_sign_PUBLICKEYBYTES);
        auto checker = std::make_unique<DesktopUpdates>(settings, &messenger);
        checker->downloadFolder = folder.filePath(QStringLiteral("updates"));
        // Shortens the real waits: ten countdown steps take about 50 milliseconds, and the wait
        // for the restart is over after 100.
        checker->countdownStep = std::chrono::milliseconds(5);
        checker->restartWait = std::chrono::milliseconds(100);
        checker->now = [this] { return clock; };
        checker->monotonicNow = [this] { return steady; };
        return checker;
    }

    // Hidden and system entries are listed too, so a leftover under a hidden name or a broken link
    // would not go unnoticed.
    QStringList downloaded() const
    {
        return QDir(folder.filePath(QStringLiteral("updates"))).entryList(QDir::Files | QDir::System | QDir::Hidden);
    }
    // The host's calls in order and without their arguments, so a test can compare a whole
    // sequence at once.
    QStringList methods() const
    {
        QStringList list;
        for (const HostCall &call : calls)
            list << call.method;
        return list;
    }

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES]{};
    FakeServer server;
    QTemporaryDir folder;
    p4v::engine::LocalMessenger messenger;
    std::unique_ptr<p4v::engine::MethodChannel> channel;
    QList<HostCall> calls;
    // Answers the preparation with success or with a refusal. It is read at the time of the call,
    // so a test can switch it between two installs.
    bool hostTrusts = true;
    QByteArray dateHeader;
    // The calendar time, used for retry delays, forced dates and the server's offset. It moves
    // separately from the steady clock below, which measures idleness.
    QDateTime clock = QDateTime(QDate(2029, 6, 1), QTime(12, 0), Qt::UTC);
    // Starts well above zero, so that subtracting an idle period cannot go below the clock's
    // origin.
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

// Tries three damaged downloads and checks the whole aftermath: the message, the empty folder, the
// host's calls, and the delay that holds back automatic installs but not the button.
TEST_F(DesktopUpdatesTest, BadInstallersLeaveNoFileHandNothingOverAndWaitAMinute)
{
    const QByteArray good(3000, 'p');
    QByteArray longer = good + 'x';
    QByteArray shorter = good.left(2999);
    QByteArray flipped = good;
    // One byte changed and the length kept, so the length check passes and the signature has to
    // catch it.
    flipped[1500] = 'q';
    for (const auto &[name, served] : QList<std::pair<const char *, QByteArray>>{
             {"a byte longer", longer}, {"a byte shorter", shorter}, {"badly signed", flipped}}) {
        calls.clear();
        publish(good, served);
        auto checker = makeChecker();
        // The feed itself is in order, so the release is offered. The damage is found only when
        // the installer is downloaded.
        p4v::test::runTask(checker->refresh());
        ASSERT_TRUE(checker->release()) << name;
        QObject home;
        // Attaches a shell whose first callback says whether an install may start. The second says
        // whether the dashboard can show the progress.
        checker->attachHome(&home, [] { return true; }, [] { return false; });
        checker->installManually();
        // The state changes within the call. Otherwise the wait below could end at once, before
        // the download had begun.
        EXPECT_TRUE(checker->installing());
        ASSERT_TRUE(waitFor([&] { return !checker->installing(); })) << name;
        EXPECT_EQ(checker->error(), DesktopUpdates::kFailedText) << name;
        EXPECT_TRUE(downloaded().isEmpty()) << name << downloaded().join(',').toStdString();
        EXPECT_FALSE(methods().contains(QStringLiteral("prepareInstaller"))) << name;
        // The host is told to let go even though it had been given nothing to prepare.
        EXPECT_EQ(methods(), QStringList{QStringLiteral("cancel")}) << name;
        EXPECT_EQ(checker->retryNotBefore(), clock.addSecs(60)) << name;

        // Idle and allowed, yet no automatic retry before the minute is over; "Installer" works at once.
        steady += std::chrono::minutes(6);
        // Six minutes on the steady clock exceed the five of idleness, but the calendar clock has
        // not moved, so the retry time still lies ahead.
        checker->installAutomatically();
        EXPECT_FALSE(checker->installing()) << name;
        checker->installManually();
        EXPECT_TRUE(checker->installing()) << name;
        ASSERT_TRUE(waitFor([&] { return !checker->installing(); })) << name;
        // One second past the delay of 60, after which the same call starts an install. The clocks
        // are not reset between rounds; a new checker is made instead.
        clock = clock.addSecs(61);
        checker->installAutomatically();
        EXPECT_TRUE(checker->installing()) << name;
        ASSERT_TRUE(waitFor([&] { return !checker->installing(); })) << name;
    }
}

// Follows a good installer to its end: prepared with the complete file, counted down, restarted,
// then treated as failed because the program is still running.
TEST_F(DesktopUpdatesTest, AGoodInstallerIsHandedOverCountedDownAndRestartedThenFailsWithoutExit)
{
    auto checker = makeChecker();
    p4v::test::runTask(checker->refresh());
    ASSERT_TRUE(checker->release());
    QList<int> countdowns;
    QList<double> progress;
    // The signal can come several times for one countdown value, so repeats are dropped. Progress
    // is recorded just until the countdown begins.
    QObject::connect(checker.get(), &DesktopUpdates::changed, [&] {
        if (checker->countdown() && (countdowns.isEmpty() || countdowns.last() != *checker->countdown()))
            countdowns.append(*checker->countdown());
        if (checker->progress() && !checker->countdown())
            progress.append(*checker->progress());
    });
    QObject home;
    checker->attachHome(&home, [] { return true; }, [] { return false; });
    checker->installManually();
    ASSERT_TRUE(waitFor([&] { return methods().contains(QStringLiteral("restart")); }));
    // The first entry is read next, which needs the list to have something in it.
    ASSERT_GE(calls.size(), 2);
    const HostCall prepared = calls.first();
    EXPECT_EQ(prepared.method, QStringLiteral("prepareInstaller"));
    EXPECT_TRUE(prepared.path.startsWith(folder.filePath(QStringLiteral("updates")) + QLatin1Char('/')));
    EXPECT_TRUE(prepared.fileThere);
    // The host got the whole file, as signed, and it was readable at the time of the call.
    EXPECT_EQ(prepared.bytes, QByteArray(3000, 'p'));
    // Ten steps from 10 down to 1; zero is not announced.
    EXPECT_EQ(countdowns, (QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    ASSERT_FALSE(progress.isEmpty());
    // The download leaves the last part of the bar free, so it does not look finished while the
    // file is still being checked and prepared.
    EXPECT_LE(progress.last(), 0.95);
    // Neither the group nor other users may read the folder that holds the installer.
    EXPECT_EQ(QFileInfo(QFileInfo(prepared.path).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());

    // Still running after the wait: the install failed, the host lets go, the file goes.
    ASSERT_TRUE(waitFor([&] { return !checker->installing(); }));
    // A real restart would have ended the process. Being alive after the wait means failure, so
    // the cancel comes last and the file is removed.
    EXPECT_EQ(methods(), (QStringList{"prepareInstaller", "restart", "cancel"}));
    EXPECT_FALSE(QFile::exists(prepared.path));
    EXPECT_EQ(checker->error(), DesktopUpdates::kFailedText);

    // The host refusing the file is a failure too.
    calls.clear();
    hostTrusts = false;
    clock = clock.addSecs(120);
    checker->installManually();
    ASSERT_TRUE(waitFor([&] { return !checker->installing(); }));
    // After a refusal there is neither a countdown nor a restart.
    EXPECT_EQ(methods(), (QStringList{"prepareInstaller", "cancel"}));
    EXPECT_TRUE(downloaded().isEmpty());
}

TEST_F(DesktopUpdatesTest, APlantedLinkIsNotFollowed)
{
    auto checker = makeChecker();
    // The name is fixed here, because the test has to put its link exactly where the checker will
    // write.
    checker->newFileName = [] { return QStringLiteral("setup.exe"); };
    p4v::test::runTask(checker->refresh());
    // The folder has to exist before the install, so that the link can be placed in it.
    ASSERT_TRUE(QDir().mkpath(checker->downloadFolder));
    const QString victim = folder.filePath(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    ASSERT_TRUE(QFile::link(victim, QDir(checker->downloadFolder).filePath(QStringLiteral("setup.exe"))));
    QObject home;
    checker->attachHome(&home, [] { return true; }, [] { return false; });
    checker->installManually();
    ASSERT_TRUE(waitFor([&] { return !checker->installing(); }));
    EXPECT_EQ(checker->error(), DesktopUpdates::kFailedText);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Had the download been written through the link, this text would have been replaced by the
    // installer's bytes.
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    EXPECT_FALSE(methods().contains(QStringLiteral("prepareInstaller")));

    // A folder that is itself a link is refused as well.
    calls.clear();
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The folder is read again for each install, so the same checker can be pointed at another
    // one.
    checker->downloadFolder = folder.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(elsewhere, checker->downloadFolder));
    clock = clock.addSecs(120);
    checker->installManually();
    ASSERT_TRUE(waitFor([&] { return !checker->installing(); }));
    // The link's target is looked at, since a file written through the link would appear there.
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(methods().contains(QStringLiteral("prepareInstaller")));
}

// Goes through what a refresh may and may not change: the offer, the clock offset, and whether a
// request is made.
TEST_F(DesktopUpdatesTest, FeedLimitsDateHeaderAndTheOffSwitch)
{
    // Build 0: no request at all.
    auto off = makeChecker(0);
    p4v::test::runTask(off->refresh());
    EXPECT_TRUE(server.requests().isEmpty());

    // An unreadable date leaves the clock offset as it was and still offers the release.
    dateHeader = "not a date";
    publish(QByteArray(3000, 'p'));
    auto checker = makeChecker();
    p4v::test::runTask(checker->refresh());
    EXPECT_TRUE(checker->release());
    EXPECT_EQ(checker->serverClockOffsetMs(), 0);
    // Asks caches on the way to check with the server, so an old feed does not hide a new release.
    EXPECT_EQ(server.requests().last().header("cache-control"), QByteArray("no-cache"));
    // An hour after the fixture's clock of 12:00, which gives an offset of 3600000 milliseconds.
    // The handler picks this header up on the next request.
    dateHeader = "Fri, 01 Jun 2029 13:00:00 GMT";
    p4v::test::runTask(checker->refresh());
    EXPECT_EQ(checker->serverClockOffsetMs(), 3600000);

    // A feed a byte over 64 KiB changes nothing; a 404 changes nothing either.
    FeedItem item;
    // This item keeps the default address on another host, so a reader that accepted the large
    // feed would offer nothing. Build 42 still standing below shows that it was discarded as a
    // whole.
    item.version = QStringLiteral("43");
    QByteArray big = feedXml(item).toUtf8();
    big.append("<!--");
    // Fills a comment so that the total is one byte over the limit: 65536 less what is written,
    // less the 3 closing bytes, plus 1.
    big.append(QByteArray(65536 - big.size() - 3 + 1, 'z'));
    big.append("-->");
    ASSERT_EQ(big.size(), 65537);
    server.on("GET", QStringLiteral("/downloads/desktop/windows-v2.xml"), [big](const RecordedRequest &) { return FakeResponse::text(big); });
    p4v::test::runTask(checker->refresh());
    ASSERT_TRUE(checker->release());
    EXPECT_EQ(checker->release()->build, 42);
    server.on("GET", QStringLiteral("/downloads/desktop/windows-v2.xml"), [](const RecordedRequest &) { return FakeResponse::text("", 404); });
    p4v::test::runTask(checker->refresh());
    // A failed request is not a statement about releases, so the earlier offer stays.
    EXPECT_TRUE(checker->release());

    // A feed that offers nothing any more takes the offer away.
    FeedItem same;
    // The same build as the installed one. This feed is read correctly and offers nothing, unlike
    // the two failures above.
    same.version = QStringLiteral("41");
    const QByteArray nothing = feedXml(same).toUtf8();
    server.on("GET", QStringLiteral("/downloads/desktop/windows-v2.xml"), [nothing](const RecordedRequest &) { return FakeResponse::text(nothing); });
    p4v::test::runTask(checker->refresh());
    EXPECT_FALSE(checker->release());
}

TEST_F(DesktopUpdatesTest, ForcedReleaseSchedulesAndInstallsWithoutTheGate)
{
    // 13:00 at an offset of one hour is 12:00 in UTC, exactly the fixture's clock, so the release
    // is due at once.
    publish(QByteArray(3000, 'p'), std::nullopt, QStringLiteral("2029-06-01T13:00:00+01:00"));
    auto checker = makeChecker();
    p4v::test::runTask(checker->refresh());
    ASSERT_TRUE(checker->release());
    // As the time has already come, the refresh may have armed the timer or begun installing; both
    // are correct here.
    EXPECT_TRUE(checker->forcedInstallTimerActive() || checker->installing());
    // Its time has come: the next decision installs, no shell attached.
    p4v::test::runTask(checker->refresh());
    // No shell was attached in this test, so neither the gate nor idleness can have allowed the
    // install.
    EXPECT_TRUE(checker->installing());
    ASSERT_TRUE(waitFor([&] { return methods().contains(QStringLiteral("restart")); }));
    // Ends the checker's work before the wait for the restart is over.
    checker->dispose();
}

// The same busy flag is tried through the button and through the automatic path, then released.
// The checker reads it through the callback at each attempt.
TEST_F(DesktopUpdatesTest, InstallerRefusedWhileTheShellIsBusyThenStarts)
{
    auto checker = makeChecker();
    p4v::test::runTask(checker->refresh());
    DesktopUpdateCard card(checker.get());
    card.resize(520, 120);
    card.show();
    bool busy = true;
    QObject home;
    checker->attachHome(&home, [&] { return !busy; }, [] { return false; });
    p4v::test::click(card.installButton());
    EXPECT_FALSE(checker->installing());
    // A refusal gives a message of its own, apart from a failed install, and the card shows it
    // without a further refresh.
    EXPECT_EQ(checker->error(), DesktopUpdates::kBusyText);
    EXPECT_TRUE(card.errorLabel()->isVisibleTo(&card));
    EXPECT_EQ(card.errorLabel()->text(), DesktopUpdates::kBusyText);
    // Idle long enough, but busy: no automatic install either.
    steady += std::chrono::minutes(6);
    // The shell is idle for six minutes, so it is the gate alone that prevents the install.
    checker->installAutomatically();
    EXPECT_FALSE(checker->installing());
    busy = false;
    p4v::test::click(card.installButton());
    EXPECT_TRUE(checker->installing());
    // The card follows the checker's state directly, so the bar is there as soon as the click has
    // been handled.
    EXPECT_TRUE(card.progressBar()->isVisibleTo(&card));
    checker->dispose();
    // A detach from another shell keeps the attached one.
    QObject other;
    // A shell may go away after another has taken its place. Detaching compares the owner, so the
    // late one cannot remove its successor.
    checker->detachHome(&other);
    EXPECT_EQ(checker->home(), &home);
    checker->detachHome(&home);
    EXPECT_EQ(checker->home(), nullptr);
}

// Card states and the install overlay, in both themes.
class DesktopUpdateScreens : public DesktopUpdatesTest, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    // The theme is set first, because the widgets and the palette of the test read its colours
    // when they are built.
    void SetUp() override
    {
        p4vThemeController().setBrightness(GetParam());
        DesktopUpdatesTest::SetUp();
    }
    // The theme controller is shared by the whole process, so the dark theme is put back for the
    // tests that follow.
    void TearDown() override { p4vThemeController().setBrightness(P4VBrightness::dark); }
    // Lets pending layout and paint events run before the picture is taken. State and theme are
    // both in the name, so the two runs do not overwrite each other.
    void shoot(QWidget *widget, const QString &state)
    {
        const QString theme = GetParam() == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        QApplication::processEvents();
        EXPECT_FALSE(p4v::test::saveScreenshot(widget, QStringLiteral("desktop-update-%1-%2").arg(state, theme)).isEmpty());
    }
};

TEST_P(DesktopUpdateScreens, CardStatesAndOverlay)
{
    QWidget page;
    page.resize(900, 560);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, p4vTheme().background);
    page.setPalette(palette);
    auto *layout = new QVBoxLayout(&page);
    QScrollArea *scroll = new QScrollArea(&page);
    scroll->setWidgetResizable(true);
    auto *column = new QWidget();
    auto *columnLayout = new QVBoxLayout(column);
    auto checker = makeChecker();
    auto *card = new DesktopUpdateCard(checker.get());
    // Tells the checker which card stands on the dashboard, the one that shows the progress when
    // the shell says it is in view.
    checker->setDashboardCard(card);
    columnLayout->addWidget(card);
    columnLayout->addWidget(p4vPlainLabel(QStringLiteral("Tableau de bord"), 18, QFont::Medium, p4vTheme().onSurface));
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll);
    page.show();
    // Nothing on offer: no room taken.
    EXPECT_EQ(card->height(), 0);

    p4v::test::runTask(checker->refresh());
    ASSERT_TRUE(checker->release());
    // The card takes its room some time after the release is known, so its height is waited for.
    ASSERT_TRUE(waitFor([&] { return card->height() > 0; }));
    shoot(&page, QStringLiteral("offered"));

    bool busy = true;
    QObject home;
    // The second callback answers true: the dashboard is in front and at its top, so its card can
    // carry the progress.
    checker->attachHome(&home, [&] { return !busy; }, [] { return true; });
    checker->installManually();
    shoot(&page, QStringLiteral("busy"));

    // Installing with the dashboard in front and scrolled to the top: the dashboard's card shows
    // the progress, the program is not darkened.
    DesktopUpdateOverlay overlay(checker.get(), &page);
    // With 20 seconds per step the countdown stays at 10 while the text is compared and the
    // picture is taken.
    checker->countdownStep = std::chrono::milliseconds(20000);
    busy = false;
    checker->installManually();
    EXPECT_TRUE(checker->progressOnDashboard());
    ASSERT_TRUE(waitFor([&] { return checker->countdown().has_value(); }));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(overlay.darkened());
    EXPECT_EQ(card->progressLabel()->text(), QString::fromUtf16(u"Redémarrage dans 10 secondes"));
    shoot(&page, QStringLiteral("countdown"));
    // Stops the first checker, so its countdown does not run on beneath the scenes that follow.
    checker->dispose();

    // On a dashboard scrolled down (or any other page) the overlay darkens and centres its card.
    auto second = makeChecker();
    second->countdownStep = std::chrono::milliseconds(20000);
    publish(QByteArray(3000, 'p'));
    p4v::test::runTask(second->refresh());
    DesktopUpdateOverlay darkOverlay(second.get(), &page);
    // The dashboard is reported as not in view, so the progress has to go to the overlay's own
    // card.
    second->attachHome(&home, [] { return true; }, [] { return false; });
    second->installManually();
    EXPECT_FALSE(second->progressOnDashboard());
    EXPECT_TRUE(darkOverlay.darkened());
    // Right after the start no progress has been reported yet, so the card shows the general text
    // without a percentage.
    EXPECT_EQ(darkOverlay.card()->progressLabel()->text(), QString::fromUtf16(u"Installation de la mise à jour…"));
    shoot(&page, QStringLiteral("overlay"));
    EXPECT_LT(darkOverlay.card()->height(), 120); // as high as what it shows
    second->dispose();

    // A forced release: its date, no button.
    publish(QByteArray(3000, 'p'), std::nullopt, QStringLiteral("2030-01-15T03:00:00+01:00"));
    // The fixture's clock stands in June 2029 and the forced date in January 2030, so the release
    // waits and nothing is installed.
    auto scheduled = makeChecker();
    DesktopUpdateCard scheduledCard(scheduled.get());
    scheduledCard.resize(520, 120);
    p4v::test::runTask(scheduled->refresh());
    scheduledCard.show();
    EXPECT_FALSE(scheduledCard.installButton()->isVisible());
    EXPECT_EQ(scheduledCard.offerLabel()->text(),
              QString::fromUtf16(u"Une mise à jour importante aura lieu le 15/01/2030 à 03:00:00 et s’installera automatiquement."));
    shoot(&scheduledCard, QStringLiteral("scheduled"));
}

// Runs the screens once for each theme, which gives two sets of pictures.
INSTANTIATE_TEST_SUITE_P(Themes, DesktopUpdateScreens, ::testing::Values(P4VBrightness::light, P4VBrightness::dark));

// Covers which store addresses are accepted, then a launcher that refuses and one that agrees.
TEST(RequiredAppUpdate, TapOpensTheStoreOverHttpsOnlyAndSaysWhenItCannot)
{
    P4VAppUpdate update;
    update.platform = QStringLiteral("android");
    update.storeUrl = QStringLiteral("https://play.google.com/store/apps/details?id=fr.platevora.mobile");
    update.message = QStringLiteral("Une nouvelle version est requise.");
    update.required = true;
    EXPECT_EQ(p4vAppUpdateStoreUrls(update),
              QList<QUrl>{QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=fr.platevora.mobile"))});
    P4VAppUpdate ios = update;
    ios.platform = QStringLiteral("ios");
    // Neither a script address nor plain http is passed on; the result is an empty list, so there
    // is nothing to open.
    ios.storeUrl = QStringLiteral("javascript:alert(1)");
    EXPECT_TRUE(p4vAppUpdateStoreUrls(ios).isEmpty());
    ios.storeUrl = QStringLiteral("http://apps.apple.com/app/id1");
    EXPECT_TRUE(p4vAppUpdateStoreUrls(ios).isEmpty());

    p4v::test::FakeUrlLauncher launcher;
    // Stands for a system that cannot open the address, the case in which the screen has to tell
    // the user.
    launcher.accepts = [](const QUrl &) { return false; };
    RequiredAppUpdateScreen screen(update, &launcher);
    screen.resize(800, 600);
    screen.show();
    EXPECT_NE(p4v::test::findWidgetByText(&screen, QStringLiteral("Ouvrir Google Play")), nullptr);
    EXPECT_NE(p4v::test::findWidgetByText(&screen, QStringLiteral("Une nouvelle version est requise.")), nullptr);
    EXPECT_FALSE(screen.failureLabel()->isVisible());
    // A click near the corner, away from the button's text: the whole screen reacts to a tap.
    QTest::mouseClick(&screen, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return screen.storeFailed(); }));
    EXPECT_TRUE(screen.failureLabel()->isVisible());
    // One address gives one attempt; the failure does not start a second.
    EXPECT_EQ(launcher.opened.size(), 1);
    p4v::test::saveScreenshot(&screen, QStringLiteral("desktop-update-required"));

    launcher.accepts = [](const QUrl &) { return true; };
    launcher.opened.clear();
    // The callback is for failure alone, so being called after a successful opening fails the
    // test.
    p4v::test::runTask(p4vOpenAppUpdateStore(&screen, &launcher, update, [] { ADD_FAILURE() << "opened, yet failed"; }));
    EXPECT_EQ(launcher.opened.size(), 1);
}

// The text depends on two optional values, and the countdown wins over the progress when both are
// given.
TEST(DesktopUpdateCard, ProgressAndCountdownTexts)
{
    EXPECT_EQ(p4vDesktopUpdateProgressText(std::nullopt, 1), QString::fromUtf16(u"Redémarrage dans 1 seconde"));
    EXPECT_EQ(p4vDesktopUpdateProgressText(1.0, 2), QString::fromUtf16(u"Redémarrage dans 2 secondes"));
    // The percentage is cut and not rounded, so 0.999 shows 99 and the bar does not claim to be
    // finished too early.
    EXPECT_EQ(p4vDesktopUpdateProgressText(0.999, std::nullopt), QStringLiteral("99 %"));
    EXPECT_EQ(p4vDesktopUpdateProgressText(std::nullopt, std::nullopt), QString::fromUtf16(u"Installation de la mise à jour…"));
}

} // namespace

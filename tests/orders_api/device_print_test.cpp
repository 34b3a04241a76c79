// The device's print settings and profiles, its print channel and preparation zone, and the
// print pages opened outside the program.
#include <QSettings>

#include "api/preparation_zone.h"
#include "api/api_test_support.h"
#include "support/print_test_support.h"
#include "support/widget_helpers.h"
#include "core/notice.h"
#include <QWidget>

using namespace p4v::test;

namespace {

// Parses a literal that must be a JSON object. Invalid JSON or another JSON type throws, which
// fails the test that passed it.
boost::json::object object(const char *json)
{
    return boost::json::parse(json).as_object();
}

// Starts and ends each test with no stored preference and with a fake secure store in place.
// Settings are split between the two: plain values go to QSettings, cloud credentials to the
// secure store.
class DevicePrintSettings : public ::testing::Test {
protected:
    DevicePrintSettings()
    {
        clearPreference();
        P4VDevicePrintSettingsStore::setSecureStorage(&secure);
    }
    ~DevicePrintSettings() override
    {
        // The store is registered through a static pointer to a member of this fixture. It must be
        // withdrawn before that member is destroyed, or later calls would use a dangling pointer.
        P4VDevicePrintSettingsStore::setSecureStorage(nullptr);
        clearPreference();
    }

    static void clearPreference() { QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey)); }
    // Reads the raw stored text, so a test can check what was really written instead of what
    // load() rebuilds from both places.
    static QString preference() { return QSettings().value(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey)).toString(); }
    static void setPreference(const QString &text)
    {
        QSettings().setValue(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey), text);
    }

    FakeSecureStorage secure;
};

// A kind without its own mode follows the receipt's settings, and "same" or no settings at all
// gives no profile. The table covers both the fallback and the modes that name printers.
TEST(DevicePrintProfile, FollowsTheModeOfEachKind)
{
    struct Case {
        const char *name;
        const char *settings;
        const char *kind;
        const char *profile; // nullptr: none
    };
    const char *ipReceipt = R"({"print_mode":"ip","impression_ip_host":"192.168.1.20","impression_ip_port":9100,"impression_ip_paper_width":80})";
    const Case cases[] = {
        {"no settings", "{}", "receipt", nullptr},
        {"no settings, kitchen", "{}", "preparation", nullptr},
        {"ip receipt", ipReceipt, "receipt", R"({"method":"ip","printers":[{"host":"192.168.1.20","port":9100,"paper_width":80}]})"},
        {"kitchen like the receipt", ipReceipt, "preparation", R"({"method":"ip","printers":[{"host":"192.168.1.20","port":9100,"paper_width":80}]})"},
        {"same everywhere", R"({"print_mode":"same","impression_haccp_mode":"same"})", "haccp", nullptr},
        {"receipt same", R"({"print_mode":"same"})", "receipt", nullptr},
        {"receipt default", R"({"impression_ip_host":"x"})", "receipt", R"({"method":"default"})"},
        {"agent", R"({"print_mode":"agent"})", "receipt", R"({"method":"agent"})"},
        {"kitchen ip with more printers",
         R"({"print_mode":"default","impression_preparation_mode":"ip","impression_preparation_ip_host":"10.0.0.2","impression_preparation_ip_port":"9100","impression_preparation_additional_printers":[{"host":"10.0.0.3","port":9100}]})",
         "preparation", R"({"method":"ip","printers":[{"host":"10.0.0.2","port":"9100","paper_width":null},{"host":"10.0.0.3","port":9100}]})"},
        {"more printers only for the kitchen",
         R"({"impression_haccp_mode":"ip","impression_haccp_ip_host":"10.0.0.4","impression_preparation_additional_printers":[{"host":"10.0.0.3"}]})",
         "haccp", R"({"method":"ip","printers":[{"host":"10.0.0.4","port":null,"paper_width":null}]})"},
        {"cloud printing",
         R"({"print_mode":"expedy","impression_expedy_uid":"u","impression_expedy_sid":"s","impression_expedy_token":"t"})",
         "receipt", R"({"method":"expedy","printers":[{"uid":"u","sid":"s","token":"t"}]})"},
    };
    for (const auto &c : cases) {
        const auto profile = p4vDevicePrintProfile(object(c.settings), QString::fromLatin1(c.kind));
        if (!c.profile) {
            EXPECT_FALSE(profile.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(profile.has_value()) << c.name;
        // Both sides are serialized from parsed JSON, so spacing in the literal is irrelevant but
        // key order is not.
        EXPECT_EQ(text(*profile), text(boost::json::parse(c.profile))) << c.name;
    }
}

// save() splits the object by key and load() joins the parts again. The caller sees one set of
// settings and never has to know where a value is kept.
TEST_F(DevicePrintSettings, CloudCredentialsLiveInTheSecureStore)
{
    EXPECT_FALSE(P4VDevicePrintSettingsStore::hasSettings());
    EXPECT_TRUE(runTask(P4VDevicePrintSettingsStore::load()).empty());

    // The haccp token has a different key from the receipt token, which checks that the
    // credentials of the other kinds are separated too.
    const auto settings = object(R"({"print_mode":"expedy","impression_expedy_uid":"u1","impression_expedy_sid":"s1",
        "impression_expedy_token":"t1","impression_haccp_expedy_token":"t2","impression_ip_host":"10.0.0.2"})");
    EXPECT_TRUE(runTask(P4VDevicePrintSettingsStore::save(settings)));
    EXPECT_TRUE(P4VDevicePrintSettingsStore::hasSettings());
    // What remains in the preference keeps its original order: print_mode, then the host, with the
    // four credential keys taken out.
    EXPECT_EQ(preference(), QStringLiteral(R"({"print_mode":"expedy","impression_ip_host":"10.0.0.2"})"));
    EXPECT_FALSE(preference().contains(QStringLiteral("t1")));
    EXPECT_EQ(secure.values.value(QString::fromLatin1(P4VDevicePrintSettingsStore::kSecretsKey)),
              QStringLiteral(R"({"impression_expedy_uid":"u1","impression_expedy_sid":"s1","impression_expedy_token":"t1","impression_haccp_expedy_token":"t2"})"));

    const auto loaded = runTask(P4VDevicePrintSettingsStore::load());
    EXPECT_EQ(p4vString(loaded.at("impression_expedy_token")), QStringLiteral("t1"));
    EXPECT_EQ(p4vString(loaded.at("impression_haccp_expedy_token")), QStringLiteral("t2"));
    EXPECT_EQ(p4vString(loaded.at("print_mode")), QStringLiteral("expedy"));

    // New settings without credentials forget the old ones.
    runTask(P4VDevicePrintSettingsStore::save(object(R"({"print_mode":"default"})")));
    // The whole secrets entry is removed, not emptied. Otherwise load() would merge the old token
    // into settings that no longer use it.
    EXPECT_FALSE(secure.values.contains(QString::fromLatin1(P4VDevicePrintSettingsStore::kSecretsKey)));
}

TEST_F(DevicePrintSettings, WithoutASecureStoreCredentialsAreNotKept)
{
    // save() returns false when the credentials could not be stored, yet still writes the rest.
    // The preference then holds print_mode without the token, so the secret never falls back to
    // plain text.
    secure.setAvailable(false);
    const auto settings = object(R"({"print_mode":"expedy","impression_expedy_token":"t1"})");
    EXPECT_FALSE(runTask(P4VDevicePrintSettingsStore::save(settings)));
    EXPECT_EQ(preference(), QStringLiteral(R"({"print_mode":"expedy"})"));
    // No store at all must behave like one that is unavailable.
    P4VDevicePrintSettingsStore::setSecureStorage(nullptr);
    EXPECT_FALSE(runTask(P4VDevicePrintSettingsStore::save(settings)));
    EXPECT_FALSE(preference().contains(QStringLiteral("t1")));
}

TEST_F(DevicePrintSettings, CredentialsLeftInThePreferencesMoveToTheSecureStore)
{
    // Writes the preference directly, with credentials inside, because save() would have separated
    // them.
    setPreference(QStringLiteral(R"({"print_mode":"expedy","impression_expedy_sid":"s0","impression_expedy_uid":"u0"})"));
    const auto loaded = runTask(P4VDevicePrintSettingsStore::load());
    // The first load returns the complete settings and moves the credentials as a side effect,
    // which the next two checks confirm.
    EXPECT_EQ(text(loaded), R"({"print_mode":"expedy","impression_expedy_sid":"s0","impression_expedy_uid":"u0"})");
    EXPECT_EQ(preference(), QStringLiteral(R"({"print_mode":"expedy"})"));
    EXPECT_TRUE(secure.values.value(QString::fromLatin1(P4VDevicePrintSettingsStore::kSecretsKey)).contains(QStringLiteral("s0")));
    // The second load has to join the two places, and its text must equal the first one, including
    // the order of the keys.
    EXPECT_EQ(text(runTask(P4VDevicePrintSettingsStore::load())), text(loaded));

    // A store that does not answer: the credentials stay usable where they are.
    secure.values.clear();
    // With the store unavailable the credentials cannot be moved. They are left in the preference,
    // because removing them before a successful write would lose them.
    secure.setAvailable(false);
    setPreference(QStringLiteral(R"({"print_mode":"expedy","impression_expedy_uid":"u0"})"));
    EXPECT_EQ(p4vString(runTask(P4VDevicePrintSettingsStore::load()).at("impression_expedy_uid")), QStringLiteral("u0"));
    EXPECT_TRUE(preference().contains(QStringLiteral("u0")));
}

TEST_F(DevicePrintSettings, UnreadablePreferenceGivesNoSettings)
{
    // Covers text that is not JSON, JSON that is not an object (an array and a number) and an
    // empty string. Each gives empty settings instead of an exception.
    for (const QString &stored : {QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("12"), QString()}) {
        setPreference(stored);
        EXPECT_TRUE(runTask(P4VDevicePrintSettingsStore::load()).empty()) << stored.toStdString();
    }
}

TEST(DeviceStores, PrintChannelAndPreparationZone)
{
    const QString channelKey = QString::fromLatin1(P4VPrintChannelStorage::kPreferenceKey);
    // Any value left from an earlier run is removed first, so that the default channel, 1, is what
    // load() returns.
    QSettings().remove(channelKey);
    EXPECT_EQ(P4VPrintChannelStorage::load(), 1);
    // Pairs of stored value and expected channel. 0 and 7 are out of range and "x" is not a
    // number, so all three become 1, while the text "2" is read as 2.
    const std::pair<QVariant, int> channels[] = {{0, 1}, {7, 1}, {2, 2}, {3, 3}, {QStringLiteral("2"), 2}, {QStringLiteral("x"), 1}};
    for (const auto &[stored, expected] : channels) {
        QSettings().setValue(channelKey, stored);
        EXPECT_EQ(P4VPrintChannelStorage::load(), expected) << stored.toString().toStdString();
    }
    QSettings().remove(channelKey);

    EXPECT_EQ(PreparationZonesClient::preferenceKey(42), QStringLiteral("p4v_preparation_zone_42"));
    // The zone functions need the client just for its entreprise number, so no server has to
    // listen at this address.
    P4VMobileApiClient client(QStringLiteral("http://127.0.0.1:1"));
    client.setEntreprise(42);
    EXPECT_EQ(PreparationZonesClient::devicePreparationZone(client), 0);
    PreparationZonesClient::setDevicePreparationZone(42, 6);
    EXPECT_EQ(PreparationZonesClient::devicePreparationZone(client), 6);
    // The zone is stored per entreprise: 6 was saved for 42 and does not show for 41.
    EXPECT_EQ(PreparationZonesClient::devicePreparationZone(41), 0);
    // Zone 0 means no zone, so saving it deletes the key. Reading a missing key gives 0 again.
    PreparationZonesClient::setDevicePreparationZone(42, 0);
    EXPECT_FALSE(QSettings().contains(PreparationZonesClient::preferenceKey(42)));
}

// Replaces the program's URL opener with a recorder. The scope is declared after the launcher it
// points to, so it is destroyed first.
class PrintPages : public ::testing::Test {
protected:
    FakeUrlLauncher launcher;
    UrlLauncherScope scope{&launcher};
};

TEST_F(PrintPages, OnlyWebAddressesLeaveTheProgram)
{
    struct Case {
        const char *url;
        const char *failure; // nullptr: opened
    };
    // An empty or blank address has its own message. Other schemes, relative paths and a space
    // inside the host are invalid. Surrounding spaces are trimmed and the scheme may be in upper
    // case.
    const Case cases[] = {
        {"", "URL d'impression manquante."},
        {"   ", "URL d'impression manquante."},
        {"file:///etc/passwd", "URL d'impression invalide."},
        {"javascript:alert(1)", "URL d'impression invalide."},
        {"smb://10.0.0.2/share", "URL d'impression invalide."},
        {"/ticket_caisse_print_view.php?id=3", "URL d'impression invalide."},
        {"http://exa mple.com/", "URL d'impression invalide."},
        {" https://pos.example.com/admin/mobile_api/ticket.php?id=3&token=a%2Bb ", nullptr},
        {"HTTP://10.0.0.2/t.php", nullptr},
    };
    for (const auto &c : cases) {
        launcher.opened.clear();
        if (c.failure) {
            EXPECT_EQ(apiFailureOf(p4vOpenPrintUrlOnDevice(QString::fromUtf8(c.url))).message, QString::fromUtf8(c.failure))
                << c.url;
            EXPECT_TRUE(launcher.opened.isEmpty()) << c.url;
        } else {
            runTask(p4vOpenPrintUrlOnDevice(QString::fromUtf8(c.url)));
            ASSERT_EQ(launcher.opened.size(), 1) << c.url;
            // Compared fully encoded, so that a changed escape would show: a%2Bb must not turn
            // into a+b, which a server would read as a space.
            EXPECT_EQ(launcher.opened[0].toString(QUrl::FullyEncoded), QUrl(QString::fromUtf8(c.url).trimmed()).toString(QUrl::FullyEncoded));
        }
    }
    // A valid address can still fail at the last step. A launcher that refuses and a missing
    // launcher give the same message.
    launcher.accepts = [](const QUrl &) { return false; };
    EXPECT_EQ(apiFailureOf(p4vOpenPrintUrlOnDevice(QStringLiteral("https://a.example/t"))).message,
              QStringLiteral("Impossible d'ouvrir la fenêtre d'impression."));
    p4vSetPrintUrlLauncher(nullptr);
    EXPECT_EQ(apiFailureOf(p4vOpenPrintUrlOnDevice(QStringLiteral("https://a.example/t"))).message,
              QStringLiteral("Impossible d'ouvrir la fenêtre d'impression."));
}

// The mode decides whether a page is opened, whether the address matters and which sentence is
// reported.
TEST_F(PrintPages, ServerPrintModes)
{
    struct Case {
        const char *mode;
        const char *url;
        const char *failure; // nullptr: succeeds
        int opened;
    };
    // " Agent " and "DEFAULT" show that spaces and case in the mode are ignored. "expedy" opens
    // nothing even with an address. Without an address, "escpos" reports the missing URL, while
    // "relay" reports the message passed in.
    const Case cases[] = {
        {" Agent ", "", nullptr, 0},
        {"expedy", "https://a.example/t", nullptr, 0},
        {"escpos", "", "URL d'impression manquante.", 0},
        {"DEFAULT", " https://a.example/t ", nullptr, 1},
        {"relay", "", "Pas d'imprimante.", 0},
        {"relay", "https://a.example/t", nullptr, 1},
    };
    for (const auto &c : cases) {
        launcher.opened.clear();
        // The same message goes with each case, so the successful ones also prove that a message
        // alone is not treated as a failure.
        auto task = p4vHandlePrintPayloadForMobile(QStringLiteral("Pas d'imprimante."), QString::fromLatin1(c.mode),
                                                   QString::fromLatin1(c.url));
        if (c.failure)
            EXPECT_EQ(apiFailureOf(std::move(task)).message, QString::fromUtf8(c.failure)) << c.mode;
        else
            runTask(std::move(task));
        EXPECT_EQ(launcher.opened.size(), c.opened) << c.mode;
    }
}

} // namespace

TEST(TicketPrintNotice, SuccessOrWarningWithTheSentence)
{
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // No message means that printing succeeded: a fixed sentence with the success tone.
    p4vShowTicketPrintNotice(&window, std::nullopt);
    ASSERT_NE(p4vCurrentNotice(), nullptr);
    EXPECT_EQ(p4vCurrentNotice()->message(), QStringLiteral("Ticket imprimé"));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::success);

    p4vShowTicketPrintNotice(&window, QStringLiteral("Cuisine : imprimante injoignable."));
    // The first notice may still be the current one just after the second call, so the wait looks
    // for the new text and not merely for a notice.
    ASSERT_TRUE(waitFor([] {
        return p4vCurrentNotice() && p4vCurrentNotice()->message().contains(QStringLiteral("Cuisine"));
    }));
    // The warning puts a general sentence first and the printer's message on a second line,
    // because other printers may have received the ticket.
    EXPECT_EQ(p4vCurrentNotice()->message(),
              QStringLiteral("Ticket envoyé aux imprimantes disponibles.\nCuisine : imprimante injoignable."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::warning);
    // The current notice is reached through a global function, so it is dismissed before the local
    // window is destroyed.
    p4vDismissNotice();
}

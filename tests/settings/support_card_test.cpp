// The business settings' "Support" card against the fake server with a test clock: the code's
// limits and countdown, one request for two taps, the failure text, and the dialled number.
#include <QLabel>

#include "core/network_image.h"

#include "settings/settings_support_card.h"
#include "settings/support_code_rules.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

// This one path serves both the "status" and the "generate_manual" actions, so request counts in
// the tests include the status call made on loading.
const QString kSupportCode = QStringLiteral("/support_code.php");

// Fixture that puts the support card into the business tab and answers its two endpoints. Time
// comes from `nowMs` and dialling goes to a fake launcher, so countdowns need no real waiting and
// no call leaves the test.
class SupportCardTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The factory has to be registered before a test loads its tab, since the card is then
        // looked up among that tab's children.
        SettingsBusinessTab::registerCard(SettingsBusinessSlot::support,
                                          [](SettingsBusinessTab &tab) -> QWidget * { return new SettingsSupportCard(tab); });
        setSupport(R"x({"phone_tel":"01.23 (45)","is_open":true,"status_label":"ouvert"})x");
        codeAnswer(R"({"ok":true,"code":"","remaining_seconds":0})");
    }

    // Builds the settings answer around the sample business. A null `support` leaves the key out
    // altogether, which is different from sending an empty map. Call it before loading the tab.
    void setSupport(const char *support)
    {
        json::object business = sampleBusiness();
        business["identifiant_support"] = "PV-00042";
        json::object answer{{"ok", true}, {"business", business}, {"is_admin", true}};
        if (support)
            answer["support"] = json::parse(support);
        // The serialized bytes are captured by value because the handler runs after this method
        // has returned.
        const QByteArray bytes = QByteArray::fromStdString(json::serialize(answer));
        server.on("GET", "/settings.php", [bytes](const RecordedRequest &) { return FakeResponse::json(bytes); });
    }

    void codeAnswer(const char *answer)
    {
        server.onJson("POST", kSupportCode, answer);
    }

    // Finds the card, gives it the test clock and waits for its first request to end. With no card
    // it records failures and returns null, so callers assert on the pointer before using it.
    SettingsSupportCard *cardOf(SettingsBusinessTab &tab)
    {
        auto *card = tab.findChild<SettingsSupportCard *>();
        EXPECT_NE(card, nullptr);
        if (card)
            card->monotonicNow = [this] { return nowMs; };
        EXPECT_TRUE(waitFor([&] { return card && !card->requesting(); }));
        return card;
    }

    FakeUrlLauncher launcher;
    // Milliseconds that move only when a test adds to them.
    std::int64_t nowMs = 1'000'000;
};

TEST(SupportCodeRules, TimerAndDialling)
{
    using namespace settings::support;
    // Server times are held within 0 to 300 seconds: 900 becomes 300 and -4 becomes 0.
    EXPECT_EQ(clampedRemainingSeconds(900), 300);
    EXPECT_EQ(clampedRemainingSeconds(-4), 0);
    EXPECT_EQ(timerLabel(300), QStringLiteral("Temps restant : 05:00"));
    EXPECT_EQ(timerLabel(61), QStringLiteral("Temps restant : 01:01"));
    EXPECT_EQ(timerLabel(-3), QStringLiteral("Temps restant : 00:00"));
    // The arguments are the current time and the deadline in milliseconds, and a started second
    // counts in full: 1500 ms left gives 2, 1000 ms gives 1, and a deadline already passed gives
    // 0.
    EXPECT_EQ(secondsLeft(0, 1500), 2);
    EXPECT_EQ(secondsLeft(0, 1000), 1);
    EXPECT_EQ(secondsLeft(1001, 1000), 0);
    // Dots, spaces and brackets are dropped and a leading "+" is kept. Text without digits gives
    // no URL at all; `value_or` turns such a result into an empty string, so a missing URL fails
    // the comparison cleanly.
    EXPECT_EQ(telUrl(QStringLiteral("01.23 (45)")).value_or(QUrl()).toString(), QStringLiteral("tel:012345"));
    EXPECT_EQ(telUrl(QStringLiteral("+33 1 84")).value_or(QUrl()).toString(), QStringLiteral("tel:+33184"));
    EXPECT_FALSE(telUrl(QStringLiteral("appelez-nous")));
}

TEST_F(SupportCardTest, CodeLimitsAndCountdown)
{
    SettingsBusinessTabArguments arguments;
    arguments.urlLauncher = &launcher;
    auto tab = loadedTab(std::move(arguments));
    SettingsSupportCard *card = cardOf(*tab);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->identifierLabel()->text(), QStringLiteral("PV-00042"));
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("ouvert"));
    EXPECT_FALSE(card->holdsCode());
    EXPECT_TRUE(card->generateButton()->isVisibleTo(card));
    EXPECT_EQ(textAt(parseObject(server.requestsTo(kSupportCode).first().body), "action"), QStringLiteral("status"));

    // The padding and the 900 seconds are deliberate inputs: the code must come out trimmed and
    // the countdown must start at the cap of 300 seconds.
    codeAnswer(R"({"ok":true,"code":" 482913 ","remaining_seconds":900})");
    click(card->generateButton());
    // The second tap follows with no wait for an answer in between. The expected total of 2 is the
    // status call plus a single generation.
    click(card->generateButton());
    ASSERT_TRUE(waitFor([&] { return card->holdsCode(); }));
    QTest::qWait(30);
    ASSERT_EQ(server.requestsTo(kSupportCode).size(), 2); // two taps, one request
    EXPECT_EQ(textAt(parseObject(server.requestsTo(kSupportCode).last().body), "action"), QStringLiteral("generate_manual"));
    EXPECT_EQ(card->code(), QStringLiteral("482913"));
    EXPECT_EQ(card->supportTimerLabel(), QStringLiteral("Temps restant : 05:00"));
    EXPECT_TRUE(card->timerRunning());
    EXPECT_TRUE(card->codeBox()->isVisibleTo(card));
    EXPECT_FALSE(card->generateButton()->isVisibleTo(card));

    // 300,000 - 239,500 leaves 60,500 ms, which rounds up to 61 seconds and reads 01:01. `tick()`
    // is called by hand to recompute the label from the test clock.
    nowMs += 239'500;
    card->tick();
    EXPECT_EQ(card->supportTimerLabel(), QStringLiteral("Temps restant : 01:01"));
    // The two steps add up to exactly 300,000 ms, so the code already expires when the clock
    // reaches the deadline, not only once it is past.
    nowMs += 60'500;
    card->tick();
    EXPECT_FALSE(card->holdsCode());
    EXPECT_FALSE(card->timerRunning());
    EXPECT_TRUE(card->generateButton()->isVisibleTo(card));
    EXPECT_EQ(server.requestsTo(kSupportCode).size(), 2); // expiry asks nothing

    // A code with no time left, or time without a code, holds nothing.
    for (const char *answer : {R"({"ok":true,"code":"111","remaining_seconds":0})",
                               R"({"ok":true,"code":"222","remaining_seconds":-5})",
                               R"({"ok":true,"code":"","remaining_seconds":120})"}) {
        codeAnswer(answer);
        const qsizetype before = server.requestsTo(kSupportCode).size();
        click(card->generateButton());
        // No code is held before the click either, so `holdsCode()` cannot signal the end. Waiting
        // for a new request as well as for `requesting()` to clear keeps the check from passing
        // before the click has had its effect.
        ASSERT_TRUE(waitFor([&] { return server.requestsTo(kSupportCode).size() > before && !card->requesting(); }));
        EXPECT_FALSE(card->holdsCode()) << answer;
        EXPECT_TRUE(card->generateButton()->isVisibleTo(card));
    }

    // A failure keeps a held code and shows the red text.
    codeAnswer(R"({"ok":true,"code":"333","remaining_seconds":61})");
    click(card->generateButton());
    ASSERT_TRUE(waitFor([&] { return card->holdsCode(); }));
    server.onJson("POST", kSupportCode, "{}", 500);
    // Called directly because the generate button is hidden while a code is held.
    card->loadSupportCode(QStringLiteral("generate_manual"));
    ASSERT_TRUE(waitFor([&] { return !card->error().isEmpty(); }));
    // The body is an empty object, so the text shown is the card's own and not the server's.
    EXPECT_EQ(card->error(), QStringLiteral("Le code support est indisponible. Réessayez."));
    EXPECT_EQ(card->code(), QStringLiteral("333"));
    EXPECT_TRUE(card->timerRunning());

    // The picture's tap dials the digits and "+" only.
    runTask(card->callSupport());
    // Asserted before `first()`, which must not be called on an empty list.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first().toString(), QStringLiteral("tel:012345"));
}

TEST_F(SupportCardTest, WithoutSupportMap)
{
    setSupport(nullptr);
    SettingsBusinessTabArguments arguments;
    arguments.urlLauncher = &launcher;
    auto tab = loadedTab(std::move(arguments));
    SettingsSupportCard *card = cardOf(*tab);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->identifierLabel()->text(), QStringLiteral("PV-00042"));
    // With no support map the status falls back to "fermé", and the identifier still shows because
    // it comes from the business.
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("fermé"));
    // The check is on the picture's parent, so the whole holder is hidden while the card itself
    // stays in the tab.
    EXPECT_FALSE(card->picture()->parentWidget()->isVisibleTo(card));
    EXPECT_FALSE(tab->card(QStringLiteral("Support")) == nullptr);
}

TEST_F(SupportCardTest, Screenshots)
{
    // The status call made on loading already brings this code, so the card shows it without a tap
    // on the generate button.
    codeAnswer(R"({"ok":true,"code":"482913","remaining_seconds":245})");
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        auto tab = loadedTab();
        SettingsSupportCard *card = cardOf(*tab);
        ASSERT_TRUE(waitFor([&] { return card->holdsCode(); }));
        // The width is fixed and the height follows the card's size hint, so the picture fits the
        // content in both themes.
        card->resize(420, card->sizeHint().height());
        QTest::qWait(30);
        const QString suffix = brightness == P4VBrightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        EXPECT_FALSE(saveScreenshot(card, QStringLiteral("support-code-card") + suffix).isEmpty());
    }
    // Puts the light theme back so that later tests do not start in the dark one.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test

// This device's notification topics: the reading rules of the stored text, the switches written
// at once, a load whose answer comes after a switch moved, a failed save.
#include <QSettings>

#include "settings/settings_notifications_tab.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

const QString kKey = QString::fromLatin1(P4VNotificationPreferenceStorage::kPreferenceKey);

TEST(NotificationPreferences, ReadingRules)
{
    const P4VNotificationPreferences defaults = P4VNotificationPreferences::fromStoredText(QString());
    EXPECT_EQ(defaults, P4VNotificationPreferences::defaults());
    // A new device has every topic on except new_order and order_deleted.
    for (const P4VNotificationTopic &topic : P4VNotificationTopic::all()) {
        const bool off = topic.key == QLatin1String("new_order") || topic.key == QLatin1String("order_deleted");
        EXPECT_EQ(defaults.enabled(topic.key), !off) << topic.key.toStdString();
    }
    EXPECT_EQ(P4VNotificationTopic::all().size(), 15);
    EXPECT_FALSE(P4VNotificationPreferences::defaultFor(QStringLiteral("unknown")));

    // The text "TRUE" counts as on whatever its case, and so does "1". The number 0 is off, 1.9 is
    // on and 2 is off. A null keeps the topic's default, here on. Unknown text such as "oui" is
    // off, even for a topic that is on by default.
    const P4VNotificationPreferences read = P4VNotificationPreferences::fromStoredText(QStringLiteral(
        R"({"new_order":"TRUE","cash_closing":0,"support_reply":null,"other":true,"new_refund":1.9,"employee_clock":2,"order_deleted":"1","haccp_anomaly":"oui"})"));
    EXPECT_TRUE(read.enabled(QStringLiteral("new_order")));
    EXPECT_FALSE(read.enabled(QStringLiteral("cash_closing")));
    EXPECT_TRUE(read.enabled(QStringLiteral("support_reply")));
    EXPECT_TRUE(read.enabled(QStringLiteral("new_refund")));
    EXPECT_FALSE(read.enabled(QStringLiteral("employee_clock")));
    EXPECT_TRUE(read.enabled(QStringLiteral("order_deleted")));
    EXPECT_FALSE(read.enabled(QStringLiteral("haccp_anomaly")));
    // The other key is lost at the next save; the stored form lists every topic in order.
    const json::object saved = parseObject(read.toJson());
    EXPECT_FALSE(saved.contains("other"));
    EXPECT_EQ(keysOf(saved).size(), 15);
    EXPECT_EQ(keysOf(saved).first(), QStringLiteral("new_order"));

    // Valid JSON that is not an object is treated like broken text: the defaults come back and
    // nothing is thrown.
    for (const char *damaged : {"[true,false]", "{nope", "12", "\"text\""})
        EXPECT_EQ(P4VNotificationPreferences::fromStoredText(QString::fromLatin1(damaged)), P4VNotificationPreferences::defaults())
            << damaged;
}

// The preferences live in QSettings, which outlasts a test, so the key is removed both before and
// after each one.
class NotificationsTabTest : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        QSettings().remove(kKey);
    }
    void TearDown() override
    {
        QSettings().remove(kKey);
        SettingsClientTest::TearDown();
    }

    // Waits for the visible switch whose accessible name is the topic key, and returns null if the
    // wait runs out. The search starts afresh at each try, so a switch from an earlier try is
    // never returned.
    QWidget *topicSwitch(QWidget *tab, const QString &key)
    {
        QWidget *found = nullptr;
        waitFor([&] {
            found = nullptr;
            for (QWidget *toggle : tab->findChildren<QWidget *>(QStringLiteral("notificationSwitch")))
                if (toggle->isVisible() && toggle->accessibleName() == key)
                    found = toggle;
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(NotificationsTabTest, SwitchesAreWrittenAtOnceAndThePermissionStaysRefused)
{
    // No services are passed, so this test goes through the page's own storage and permission
    // request.
    SettingsNotificationsTab tab(P4VMobileSession{}, client);
    tab.resize(800, 900);
    tab.show();
    ASSERT_TRUE(waitFor([&] { return !tab.loading(); }));
    EXPECT_FALSE(tab.permissionGranted());
    EXPECT_TRUE(waitFor([&] { return findWidgetByText(&tab, QString::fromUtf16(u"Notifications non autorisées sur cet appareil.")); }));

    click(topicSwitch(&tab, QStringLiteral("new_order")));
    // The new position alone is not enough: busy must also have ended before the stored text is
    // read.
    ASSERT_TRUE(waitFor([&] { return !tab.busy() && tab.preferences().enabled(QStringLiteral("new_order")); }));
    // Read straight from QSettings rather than from the page. Moving one switch writes all 15
    // topics, not just the one that changed.
    const json::object stored = parseObject(QSettings().value(kKey).toString().toUtf8());
    EXPECT_EQ(keysOf(stored).size(), 15);
    EXPECT_TRUE(stored.at("new_order").as_bool());

    runTask(tab.requestPermission());
    EXPECT_EQ(noticeText(), QStringLiteral("Notifications non autorisées."));
    EXPECT_EQ(p4vCurrentNotice()->tone(), P4VNoticeTone::danger);
    EXPECT_FALSE(tab.busy());

    QTest::qWait(30);
    saveScreenshot(&tab, QStringLiteral("settings-notifications-light"));
}

TEST_F(NotificationsTabTest, ALateLoadNeverUndoesASwitch)
{
    FakeGate gate;
    SettingsNotificationsTab::Services services;
    // Stands in for the permission request and stops at the gate, which lets the test decide when
    // a load may finish. The gate is captured by reference and must outlive the page.
    services.requestPermission = [&gate]() -> QCoro::Task<bool> {
        co_await gate.pass();
        co_return false;
    };
    SettingsNotificationsTab tab(P4VMobileSession{}, client, services);
    tab.show();
    // The first load also waits on the permission, so the gate is opened to let it end before the
    // reload is staged.
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !tab.loading(); }));

    // A reload waits on the permission; meanwhile the user moves a switch.
    gate.close();
    // Changed behind the page's back: cash_closing is on in memory and off in the store, so the
    // test can tell whether the reload was applied.
    QSettings().setValue(kKey, QStringLiteral(R"({"cash_closing":false})"));
    // The load starts at once and stops at the gate. Its task is kept so that it can be run to its
    // end after the switch has moved.
    auto reload = tab.load();
    // new_refund is on by default, so this click turns it off.
    click(topicSwitch(&tab, QStringLiteral("new_refund")));
    ASSERT_TRUE(waitFor([&] { return !tab.busy(); }));
    gate.open();
    runTask(std::move(reload));
    EXPECT_FALSE(tab.preferences().enabled(QStringLiteral("new_refund"))) << "the switch keeps its new position";
    // The reload is dropped as a whole, not merged topic by topic: cash_closing was not touched by
    // the user, yet it keeps its value from memory.
    EXPECT_TRUE(tab.preferences().enabled(QStringLiteral("cash_closing"))) << "the late load is dropped";
}

TEST_F(NotificationsTabTest, AFailedStoreSaysSo)
{
    SettingsNotificationsTab::Services services;
    // Captured by reference, so changing it lets the retry succeed on the same page.
    bool failLoad = true;
    services.load = [&failLoad] {
        if (failLoad)
            throw std::runtime_error("unreadable");
        return P4VNotificationPreferences::defaults();
    };
    // Every save fails, so the switch moved below cannot keep its new position.
    services.save = [](const P4VNotificationPreferences &) { throw std::runtime_error("read-only"); };
    SettingsNotificationsTab tab(P4VMobileSession{}, client, services);
    tab.show();
    ASSERT_TRUE(waitFor([&] { return tab.error() == QStringLiteral("Chargement impossible."); }));
    failLoad = false;
    // Retrying runs the load again. Success must clear the error as well as end the loading.
    click(findWidgetByText(&tab, QString::fromUtf16(u"Réessayer")));
    ASSERT_TRUE(waitFor([&] { return tab.error().isEmpty() && !tab.loading(); }));

    // A save that fails puts the switch back and frees the switches.
    click(topicSwitch(&tab, QStringLiteral("new_marketplace_order")));
    ASSERT_TRUE(waitFor([] { return noticeText() == QStringLiteral("Enregistrement impossible."); }));
    EXPECT_FALSE(tab.busy());
    EXPECT_TRUE(tab.preferences().enabled(QStringLiteral("new_marketplace_order")));
    // The switch is looked up again rather than kept from the click, in case the page has rebuilt
    // its rows in between.
    EXPECT_TRUE(topicSwitch(&tab, QStringLiteral("new_marketplace_order"))->isEnabled());
}

} // namespace
} // namespace p4v::test

// The kitchen inside a real shell: page 5 follows the shell's kitchen list, a zone's ready
// completes only the zone and drops the card at once before a silent refresh, and the new-order
// sound plays on the host's audio channel by its rule.
#include <memory>

#include <QTest>

#include <QCoroTimer>

#include <boost/json.hpp>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "kitchen/kitchen_registration.h"
#include "kitchen/kitchen_sounds.h"
#include "kitchen/prep_card.h"
#include "kitchen/preparation_sound.h"
#include "kitchen/preparation_tab.h"
#include "kitchen/preparation_zones_settings.h"
#include "kitchen_page_support.h"
#include "shell/home_shell.h"
#include "shell/shell_test_support.h"
#include "support/coro.h"

namespace p4v::test {
namespace {

Order listed(std::int64_t id, int minutesAgo = 3)
{
    return orderFrom(kitchenOrderJson(int(id), 2, "caisse", minutesAgo).toStdString());
}

P4VOrdersResult reply(std::initializer_list<std::int64_t> ids, std::int64_t zone = 0)
{
    P4VOrdersResult result;
    for (const std::int64_t id : ids)
        result.orders << listed(id);
    result.preparationZoneId = zone;
    return result;
}

// Answers come later, as over the network. A plain function: the wait outlives any closure.
QCoro::Task<P4VOrdersResult> later(P4VOrdersResult reply)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return reply;
}

class KitchenShell : public ShellTestBase {
protected:
    void SetUp() override
    {
        ShellTestBase::SetUp();
        HomeShell::clearRegistry();
        p4vRegisterKitchenPages();
        HomeShell::setHostMessenger(&messenger);
        audioHost = std::make_unique<p4v::engine::MethodChannel>(&messenger, QString::fromLatin1(kP4VAudioChannel));
        audioHost->setMethodCallHandler([this](const p4v::engine::MethodCall &call,
                                               std::shared_ptr<p4v::engine::MethodResultSink> result) {
            if (call.method == "playPrepareSound")
                ++prepareSounds;
            if (audioFails)
                result->error("audio_playback_failed");
            else
                result->success();
        });
        previousAlert = p4vSystemAlertSound();
        p4vSystemAlertSound() = [this] { ++beeps; };
        server.on("GET", "/order.php", [](const RecordedRequest &request) {
            const int id = request.query.queryItemValue(QStringLiteral("id")).toInt();
            const QString uuid = request.query.queryItemValue(QStringLiteral("uuid"));
            return FakeResponse::json(orderReply(kitchenOrderJson(id ? id : uuid.mid(5).toInt(), 2, "caisse", 3)));
        });
    }
    void TearDown() override
    {
        shell.reset();
        HomeShell::clearRegistry();
        HomeShell::setHostMessenger(nullptr);
        p4vSystemAlertSound() = previousAlert;
        ShellTestBase::TearDown();
    }

    void makeShell()
    {
        HomeShell::Options options;
        options.dataSource = quietShellSource();
        // The kitchen answers the replies queued, the last one again once they are used up.
        options.dataSource->fetchPreparationOrders = [this] {
            ++kitchenLoads;
            P4VOrdersResult next;
            if (replies.size() > 1)
                next = replies.takeFirst();
            else if (!replies.isEmpty())
                next = replies.first();
            return later(std::move(next));
        };
        // One listed order keeps the shell off its loading page.
        options.dataSource->fetchOrders = [](int, QString, QString) -> QCoro::Task<P4VOrdersResult> {
            P4VOrdersResult result;
            result.orders << listed(1);
            co_return result;
        };
        shell = std::make_unique<HomeShell>(&navigator, client, session, P4VMobileAppConfig{}, false, false, nullptr,
                                            std::move(options));
        shell->resize(1400, 900);
        shell->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->lockStateRestored(); }, 3000));
        ASSERT_TRUE(waitFor([&] { return kitchenLoads >= 1; }));
        sound().now = [this] { return now; };
    }
    PreparationNewOrderSound &sound() { return shell->attachment<PreparationNewOrderSound>(); }
    // The page on screen (a page left waits for its deletion, hidden).
    PreparationTab *shownPage() const
    {
        for (PreparationTab *page : shell->findChildren<PreparationTab *>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }
    void refreshKitchen(const P4VOrdersResult &next)
    {
        replies = {next};
        runTask(shell->liveData().refreshPreparationOrders(true));
    }

    std::unique_ptr<HomeShell> shell;
    p4v::engine::LocalMessenger messenger;
    std::unique_ptr<p4v::engine::MethodChannel> audioHost;
    int prepareSounds = 0;
    bool audioFails = false;
    int beeps = 0;
    std::function<void()> previousAlert;
    QList<P4VOrdersResult> replies{reply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})};
    int kitchenLoads = 0;
    QDateTime now = kKitchenNow;
};

} // namespace

TEST_F(KitchenShell, NewOrdersPlayOnceOnThePreparationPageByTheRule)
{
    makeShell();
    // The first reply only recorded the orders.
    EXPECT_EQ(prepareSounds, 0);
    EXPECT_TRUE(sound().rule().primed());
    replies = {reply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})};
    shell->selectPage(5);
    ASSERT_TRUE(waitFor([&] { return shownPage() != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return prepareSounds == 1; }));

    // A new order that came with line changes is the page's change sound, not this one.
    P4VOrdersResult withChanges = reply({1, 11, 12});
    withChanges.preparationChanges.insert(12, {lineChange(R"({"id":5,"product_id":121,"remaining_ms":60000})", now)});
    now = now.addSecs(2);
    refreshKitchen(withChanges);
    P4VOrdersResult emptyList = reply({1, 11, 12, 13});
    emptyList.preparationChanges.insert(13, {});
    now = now.addSecs(2);
    refreshKitchen(emptyList);
    EXPECT_EQ(prepareSounds, 2);

    // 500 ms after a start nothing more; a second later again.
    now = now.addMSecs(500);
    refreshKitchen(reply({1, 11, 12, 13, 14}));
    EXPECT_EQ(prepareSounds, 2);
    now = now.addSecs(1);
    refreshKitchen(reply({1, 11, 12, 13, 14, 15}));
    EXPECT_EQ(prepareSounds, 3);

    // The host cannot play: the system alert stands in.
    audioFails = true;
    now = now.addSecs(2);
    refreshKitchen(reply({1, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(prepareSounds, 4);
    EXPECT_EQ(beeps, 1);
    audioFails = false;

    // Another zone: the reply is a new baseline.
    now = now.addSecs(2);
    refreshKitchen(reply({1, 17, 18}, 2));
    EXPECT_EQ(prepareSounds, 4);

    // Elsewhere, or locked, nothing plays, and the order does not play later either.
    shell->selectPage(1);
    now = now.addSecs(2);
    refreshKitchen(reply({1, 17, 18, 19}, 2));
    shell->selectPage(5);
    now = now.addSecs(2);
    refreshKitchen(reply({1, 17, 18, 19}, 2));
    EXPECT_EQ(prepareSounds, 4);
}

TEST_F(KitchenShell, AZoneReadyCompletesOnlyTheZoneAndTheCardLeavesAtOnce)
{
    P4VOrdersResult zoned = reply({10, 11}, 3);
    zoned.preparationLineIds.insert(10, {101});
    zoned.preparationLineIds.insert(11, {111});
    replies = {zoned};
    makeShell();
    server.onJson("POST", "/order_status.php", orderReply(kitchenOrderJson(10, 2, "caisse", 3)));
    shell->selectPage(5);
    ASSERT_TRUE(waitFor([&] { return shownPage() != nullptr; }));
    PreparationTab *page = shownPage();
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 2; }));
    // Only the zone's line is on the card.
    ASSERT_EQ(page->cards().first()->model().lines.size(), 1);

    replies = {reply({11}, 3)};
    const int loadsBefore = kitchenLoads;
    QWidget *ready = nullptr;
    for (QWidget *widget : page->cards().first()->findChildren<QWidget *>()) {
        if (widget->property("controlKind").toInt() == int(kitchen::PrepControlKind::prepared) && widget->isVisible())
            ready = widget;
    }
    ASSERT_NE(ready, nullptr);
    click(ready);
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(QStringLiteral("/order_status.php")).isEmpty(); }));
    const auto body = boost::json::parse(server.requestsTo(QStringLiteral("/order_status.php")).first().body.toStdString());
    EXPECT_EQ(body, (boost::json::object{{"order_id", 10}, {"status", 4}, {"preparation_zone_id", 3}}));
    ASSERT_TRUE(waitFor([&] { return page->cards().size() == 1; }));
    EXPECT_EQ(page->cards().first()->model().order.id, 11);
    EXPECT_TRUE(waitFor([&] { return kitchenLoads > loadsBefore; })); // the silent refresh
    EXPECT_EQ(p4vCurrentNotice(), nullptr); // a zone prints nothing
}

} // namespace p4v::test

namespace p4v::test {

TEST_F(KitchenShell, TheBusinessSettingsGetTheirZonesCardFromTheKitchen)
{
    const auto make = HomeShell::frameHooks().preparationZonesCard;
    ASSERT_TRUE(make);
    server.onJson("GET", "/settings.php", R"({"ok":true,"zones":[{"id":2,"name":"Bar"},{"id":0,"name":"Sans id"}]})");
    std::vector<PreparationZone> reported;
    std::unique_ptr<QWidget> card(make(client, false, [&](std::vector<PreparationZone> zones) { reported = std::move(zones); }));
    EXPECT_NE(qobject_cast<PreparationZonesSettings *>(card.get()), nullptr);
    ASSERT_TRUE(waitFor([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, (std::vector<PreparationZone>{PreparationZone{2, QStringLiteral("Bar")}}));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/settings.php")).first().query.queryItemValue(QStringLiteral("action")),
              QStringLiteral("preparation_zones"));
}

} // namespace p4v::test

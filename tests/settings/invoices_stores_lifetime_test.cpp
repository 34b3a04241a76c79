// The invoices page and the stores dialog go (the shell leaves the page, the dialog is closed)
// while a request waits; the late answer must touch nothing and call nobody.
#include "settings/settings_factures_tab.h"
#include "settings/virtual_restaurants_dialog.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

// Keeps three routes open: their requests land in held and get no answer until a test sends one.
// Each test can then destroy its widget at the exact moment a request is in flight.
class InvoicesStoresLifetime : public SettingsClientTest {
protected:
    void SetUp() override
    {
        SettingsClientTest::SetUp();
        const auto hold = [this](const RecordedRequest &, std::shared_ptr<Responder> responder) { held << responder; };
        server.onDeferred("GET", "/settings.php", hold);
        server.onDeferred("GET", "/virtual_restaurants.php", hold);
        server.onDeferred("POST", "/virtual_restaurants.php", hold);
    }
    void answerAll(const QByteArray &body)
    {
        // The exchange empties held before the first answer goes out, so a request that arrives
        // during the loop joins a new list and the iteration stays valid.
        for (const auto &responder : std::exchange(held, {}))
            responder->respond(FakeResponse::json(body));
        // Late answers need the event loop to reach the client, so the counters are read only
        // after this pause.
        QTest::qWait(50);
    }
    QList<std::shared_ptr<Responder>> held;
};

TEST_F(InvoicesStoresLifetime, TheInvoicesPageGoesWhileItsLoadsWait)
{
    int reported = 0;
    // The first pass drops the page during its list load. The second lets the list through and
    // drops the page during the invoice load.
    for (const bool detail : {false, true}) {
        auto tab = std::make_unique<SettingsFacturesTab>(client, [&](std::optional<QString>) { ++reported; });
        ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        if (detail) {
            held.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"factures":[{"id":3,"numero":"F-3"}]})"));
            ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
            tab->openInvoice(parseObject(R"({"id":3})"));
            ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        }
        tab.reset();
        // One body carries both facture and factures, so it suits whichever of the two loads is
        // waiting.
        answerAll(R"({"ok":true,"facture":{"id":3,"numero":"F-3"},"factures":[]})");
    }
    EXPECT_EQ(reported, 0);
}

TEST_F(InvoicesStoresLifetime, TheStoresDialogGoesWhileASwitchWaits)
{
    int changes = 0;
    // The first pass closes the dialog during its first load, the second after toggle has sent its
    // change for store u1.
    for (const bool switching : {false, true}) {
        auto dialog = std::make_unique<VirtualRestaurantsDialog>(client, std::function<void()>(), [&] { ++changes; });
        ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        if (switching) {
            held.takeFirst()->respond(FakeResponse::json(R"({"ok":true,"items":[{"uuid":"u1","name":"A","action":"pause"}]})"));
            ASSERT_TRUE(waitFor([&] { return dialog->stores().size() == 1; }));
            dialog->toggle(dialog->stores().first());
            ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
        }
        dialog.reset();
        answerAll(R"({"ok":true,"message":"Restaurant mis en pause.","items":[]})");
    }
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace p4v::test

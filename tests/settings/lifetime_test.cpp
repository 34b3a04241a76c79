// The business settings page goes (the shell leaves page 27, logs out or switches) while one of
// its requests or the file selector is still waiting; the late answer must touch nothing.
#include "settings_test_support.h"

namespace p4v::test {
namespace {

class SettingsLifetime : public SettingsTest {};

TEST_F(SettingsLifetime, ThePageGoesWhileItsRequestsWait)
{
    enum class Pending { load, save, timeClock, logo };
    for (const Pending pending : {Pending::load, Pending::save, Pending::timeClock, Pending::logo}) {
        SCOPED_TRACE(int(pending));
        QList<std::shared_ptr<Responder>> held;
        // A selector that answers when the test opens its gate.
        Gate gate;
        FakeFileSelector selector;
        selector.gate = &gate;
        const auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held.append(responder); };
        businessServer.serve(server);
        if (pending == Pending::load)
            server.onDeferred("GET", "/settings.php", hold);
        if (pending == Pending::timeClock)
            server.onDeferred("POST", "/pointage_qr.php", hold);
        businessServer.holdSaves = pending == Pending::save;
        int saved = 0;
        SettingsBusinessTabArguments arguments;
        arguments.onSaved = [&saved] { ++saved; };
        arguments.fileSelector = &selector;
        auto tab = makeTab(arguments);
        if (pending != Pending::load)
            ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
        if (pending == Pending::save) {
            click(saveOf(*tab, QStringLiteral("Informations")));
            ASSERT_TRUE(waitFor([&] { return !businessServer.heldSaves.isEmpty(); }));
        }
        if (pending == Pending::logo)
            tab->pickLogo();
        ASSERT_TRUE(waitFor([&] {
            return pending == Pending::logo || pending == Pending::save ? true : !held.isEmpty();
        }));
        tab.reset();
        for (const auto &responder : held)
            responder->respond(FakeResponse::json(businessServer.answer()));
        businessServer.releaseSaves();
        gate.open();
        QTest::qWait(50);
        EXPECT_EQ(saved, 0) << "no callback once the page is gone";
        businessServer.holdSaves = false;
    }
}

} // namespace
} // namespace p4v::test

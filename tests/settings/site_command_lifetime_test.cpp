// The ordering-site page goes (the shell leaves page 33, logs out or switches) while one of its
// requests waits; the late answer must touch nothing, and no poll is started again.
#include "settings/settings_site_command_tab.h"
#include "settings_test_support.h"

namespace p4v::test {
namespace {

class SiteCommandLifetime : public SettingsClientTest {};

// Four rounds, one for each kind of request, build a page, let its request reach the server,
// destroy the page and then answer.
TEST_F(SiteCommandLifetime, ThePageGoesWhileItsRequestsWait)
{
    // The submitted order gives the poll round a pending order to follow, and the review gives
    // saveReviews() something to send.
    const QByteArray page = R"({"ok":true,"site":{"restaurant_name":"A"},"domain_price":"9 €",
        "domain_order":{"status":"submitted","message":"En cours."},"reviews":[{"id":1}]})";
    enum class Pending { load, save, reviews, poll };
    for (const Pending pending : {Pending::load, Pending::save, Pending::reviews, Pending::poll}) {
        SCOPED_TRACE(int(pending));
        QList<std::shared_ptr<Responder>> held;
        // Only the load round holds the GET. The other rounds need it answered, since they wait
        // for a loaded page before they start their POST.
        bool holdGets = pending == Pending::load;
        server.onDeferred("GET", "/site_commande.php", [&](const RecordedRequest &, std::shared_ptr<Responder> responder) {
            if (holdGets)
                held.append(responder);
            else
                responder->respond(FakeResponse::json(page));
        });
        server.onDeferred("POST", "/site_commande.php",
                          [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held.append(responder); });
        int saved = 0;
        SettingsSiteCommandTabArguments arguments;
        arguments.onSaved = [&saved] { ++saved; };
        auto tab = std::make_unique<SettingsSiteCommandTab>(client, arguments);
        tab->show();
        if (pending != Pending::load)
            ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
        if (pending == Pending::save)
            tab->saveSite();
        if (pending == Pending::reviews)
            tab->saveReviews();
        if (pending == Pending::poll)
            tab->pollDomain();
        // The request must be at the server before the page goes. Without this wait the page could
        // be destroyed before anything was pending, and the round would prove nothing.
        ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
        tab.reset();
        for (const auto &responder : held)
            responder->respond(FakeResponse::json(page));
        // The late answers travel through the event loop, so it has to run for a moment. Checked
        // at once, the counter would be 0 whatever the answers did.
        QTest::qWait(50);
        EXPECT_EQ(saved, 0) << "no callback once the page is gone";
    }
}

} // namespace
} // namespace p4v::test

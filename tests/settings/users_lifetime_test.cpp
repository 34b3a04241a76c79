// The users page, its dialog or the permissions page goes (the shell leaves the page, logs out or
// switches; the dialog is cancelled) while a request or the file selector still waits; the late
// answer must touch nothing and tell nobody.
#include "users_test_support.h"

namespace p4v::test {
namespace {

class UsersLifetime : public UsersTest {};

// Takes the page away with one kind of request waiting per turn, then answers that request. The
// answer must neither reach the destroyed page nor call onChanged.
TEST_F(UsersLifetime, TheUsersPageGoesWhileItsRequestsWait)
{
    enum class Pending { load, userGet, save, delete_ };
    for (const Pending pending : {Pending::load, Pending::userGet, Pending::save, Pending::delete_}) {
        SCOPED_TRACE(int(pending));
        staff = StaffServer();
        staff.users.push_back(staffMember(1));
        staff.serve(server);
        QList<std::shared_ptr<Responder>> held;
        // Keeps the responder in place of answering. It refers to this turn's list, so it must not
        // be called once the turn is over; the staff server is set up anew for each.
        const auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held.append(responder); };
        std::unique_ptr<SettingsUsersTab> tab;
        if (pending == Pending::load) {
            // Set before the page is made, so that its very first request is the one held. The
            // other kinds need a loaded page and set their hold afterwards.
            server.onDeferred("GET", "/settings.php", hold);
            SettingsUsersTabArguments arguments;
            arguments.onChanged = [this] { ++changedCalls; };
            tab = std::make_unique<SettingsUsersTab>(client, arguments);
            tab->show();
        } else {
            tab = usersTab();
        }
        if (pending == Pending::userGet) {
            server.onDeferred("GET", "/settings.php", hold);
            tab->openUser(staff.users[0]);
        }
        if (pending == Pending::save) {
            staff.holdSaves = true;
            tab->openUser();
            SettingsUserDialog *dialog = openDialog(tab.get());
            ASSERT_NE(dialog, nullptr);
            click(dialog->saveButton());
            ASSERT_TRUE(waitFor([&] { return !staff.heldSaves.isEmpty(); }));
        }
        if (pending == Pending::delete_) {
            server.onDeferred("POST", "/settings.php", hold);
            tab->deleteUser(staff.users[0]);
            P4VDialogRoute *route = nullptr;
            // The question has to be fully open before it is answered; popping it with true
            // confirms the deletion and sends the request.
            ASSERT_TRUE(waitFor([&] { return (route = topRoute(tab.get())) && route->isOpened(); }));
            route->pop(QVariant(true));
        }
        // Without a request really under way, removing the page would prove nothing. Saves are
        // held by the staff server and were awaited above.
        ASSERT_TRUE(waitFor([&] { return pending == Pending::save || !held.isEmpty(); }));
        // The dialog's route lives in the page's window: it goes with it.
        tab.reset();
        // One body serves the held kinds: it has the list for a load and the user for a single
        // read.
        for (const auto &responder : held)
            responder->respond(FakeResponse::json(R"({"ok":true,"users":[],"user":{"id":1}})"));
        staff.releaseSaves();
        // That nothing happens cannot be waited for, so the event loop gets 50 ms to deliver the
        // late answers.
        QTest::qWait(50);
        EXPECT_EQ(changedCalls, 0) << "no callback once the page is gone";
    }
}

TEST_F(UsersLifetime, TheDialogGoesWhileItWaits)
{
    staff.users.push_back(staffMember(1));
    auto tab = usersTab();
    // A selector that answers when the test opens its gate.
    Gate gate;
    FakeFileSelector files;
    files.gate = &gate;
    staff.holdSaves = true;
    int saves = 0;
    // A plain lambda that hands on the client's task, not a coroutine itself, so the pending save
    // does not depend on the lambda's captures after the dialog is destroyed.
    auto dialog = std::make_unique<SettingsUserDialog>(json::object(), true, [&](json::object data) -> QCoro::Task<> {
        ++saves;
        return client->saveSettingsUser(std::move(data));
    }, &files);
    dialog->show();
    // The pick stops at the closed gate and the save at the server, so two waits are open when the
    // dialog goes.
    dialog->pickImage();
    dialog->save();
    ASSERT_TRUE(waitFor([&] { return !staff.heldSaves.isEmpty(); }));
    dialog.reset();
    // Both answers come after the dialog is gone; the count stays at the one save it began.
    gate.open();
    staff.releaseSaves();
    QTest::qWait(50);
    EXPECT_EQ(saves, 1);
}

// The first turn holds the page's opening read, the second its save, which needs a loaded matrix
// that may be edited.
TEST_F(UsersLifetime, ThePermissionsPageGoesWhileItWaits)
{
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving);
        QList<std::shared_ptr<Responder>> held;
        const auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held.append(responder); };
        staff.permissions = json::parse(R"({"roles":{"1":"Admin"},"pages":{"page_orders":"Commandes"},"can_edit":true})").as_object();
        staff.serve(server);
        if (!saving)
            server.onDeferred("GET", "/settings.php", hold);
        else
            server.onDeferred("POST", "/settings.php", hold);
        int saved = 0;
        auto tab = std::make_unique<SettingsPermissionsTab>(client, [&saved] { ++saved; });
        tab->show();
        if (saving) {
            // Only the POST is held in this turn, so the read completes and there is something to
            // save.
            ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
            tab->save(QStringLiteral("pages"));
        }
        ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
        tab.reset();
        for (const auto &responder : held)
            responder->respond(FakeResponse::json(R"({"ok":true,"matrix":{}})"));
        QTest::qWait(50);
        // The save itself succeeded on the server, yet the callback must stay silent because its
        // page is gone.
        EXPECT_EQ(saved, 0);
    }
}

} // namespace
} // namespace p4v::test

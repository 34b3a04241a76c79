// The business settings page goes (the shell leaves page 27, logs out or switches) while one of
// its requests or the file selector is still waiting; the late answer must touch nothing. The same
// for the printer card and dialog, and for the ticket layout editor.
#include "printer_test_support.h"
#include "settings/ticket_appearance_editor.h"
#include "support/fake_web_view.h"
#include "support/print_test_support.h"

namespace p4v::test {
namespace {

class SettingsLifetime : public SettingsTest {};

TEST_F(SettingsLifetime, ThePageGoesWhileItsRequestsWait)
{
    enum class Pending { load, save, timeClock, logo };
    // Each pass stops the page at one kind of wait, then destroys it and lets every answer go.
    for (const Pending pending : {Pending::load, Pending::save, Pending::timeClock, Pending::logo}) {
        SCOPED_TRACE(int(pending));
        QList<std::shared_ptr<Responder>> held;
        // A selector that answers when the test opens its gate.
        Gate gate;
        // The selector and its gate are declared before the page, so they outlive it and can still
        // answer afterwards.
        FakeFileSelector selector;
        selector.gate = &gate;
        const auto hold = [&](const RecordedRequest &, std::shared_ptr<Responder> responder) { held.append(responder); };
        // The usual routes go in first. The pass that needs it then holds one of them.
        businessServer.serve(server);
        if (pending == Pending::load)
            server.onDeferred("GET", "/settings.php", hold);
        if (pending == Pending::timeClock)
            server.onDeferred("POST", "/pointage_qr.php", hold);
        // Held saves wait in the server's own heldSaves list, not in held.
        businessServer.holdSaves = pending == Pending::save;
        int saved = 0;
        SettingsBusinessTabArguments arguments;
        arguments.onSaved = [&saved] { ++saved; };
        arguments.fileSelector = &selector;
        auto tab = makeTab(arguments);
        // In the load pass the answer is held, so loading would never end and waiting for it would
        // fail the test.
        if (pending != Pending::load)
            ASSERT_TRUE(waitFor([&] { return !tab->loading(); }));
        if (pending == Pending::save) {
            click(saveOf(*tab, QStringLiteral("Informations")));
            ASSERT_TRUE(waitFor([&] { return !businessServer.heldSaves.isEmpty(); }));
        }
        if (pending == Pending::logo)
            tab->pickLogo();
        // The save pass has already waited above and the logo pass sends no request at this point,
        // so both go straight on. The other two must see their request held, or the page would go
        // before anything was pending.
        ASSERT_TRUE(waitFor([&] {
            return pending == Pending::logo || pending == Pending::save ? true : !held.isEmpty();
        }));
        tab.reset();
        // The three releases below cover every kind of wait. In a given pass, those with nothing
        // pending do nothing that matters.
        for (const auto &responder : held)
            responder->respond(FakeResponse::json(businessServer.answer()));
        businessServer.releaseSaves();
        gate.open();
        QTest::qWait(50);
        EXPECT_EQ(saved, 0) << "no callback once the page is gone";
        // The server is shared by all four passes, so it must not go on holding saves.
        businessServer.holdSaves = false;
    }
}

class PrinterLifetime : public PrinterTest {};

TEST_F(PrinterLifetime, ThePageGoesWhileThePrinterRequestsWait)
{
    RawPrintPolicyScope loopback;
    enum class Pending { list, save, remove, relays, ticket };
    for (const Pending pending : {Pending::list, Pending::save, Pending::remove, Pending::relays, Pending::ticket}) {
        SCOPED_TRACE(int(pending));
        printerServer.configured = pending != Pending::save; // a first save also reads this device's printers
        // Set again for each pass, so that a save or removal in an earlier one cannot leave a
        // different list.
        printerServer.printers = json::parse(R"([{"id":4,"name":"Bar","method":"ip","host":"127.0.0.1"}])").as_array();
        printerServer.holdActions.clear();
        printerServer.holdChanges = pending == Pending::save || pending == Pending::remove;
        printerServer.holdTickets = pending == Pending::ticket;
        // The waits below look for growth past this size, so a request held earlier cannot be
        // taken for the new one.
        const qsizetype before = printerServer.heldChanges.size();
        std::unique_ptr<SettingsBusinessTab> tab;
        if (pending == Pending::list) {
            // Set before the page is built, because the list request goes out while it loads. The
            // other passes need that answer to open the dialog.
            printerServer.holdActions = {QStringLiteral("list")};
            tab = loadedTab();
            ASSERT_TRUE(waitFor([&] { return printerServer.heldChanges.size() > before; }));
        } else {
            tab = printersTab();
            CompanyPrinterDialog *dialog = openPrinter(*tab, 0);
            ASSERT_NE(dialog, nullptr);
            if (pending == Pending::save)
                dialog->submit(false);
            if (pending == Pending::remove) {
                dialog->submit(true);
                P4VDialogRoute *question = nullptr;
                // The printer dialog is itself a route, so the test waits until the top one holds
                // something else: the question asked before a removal. Answering it with true
                // sends the request.
                ASSERT_TRUE(waitFor([&] { return (question = topRoute(tab.get())) && question->content() != dialog; }));
                question->pop(QVariant(true));
            }
            if (pending == Pending::relays) {
                // Held only now, after the dialog has opened, so that just the request caused by
                // the agent mode waits.
                printerServer.holdActions = {QStringLiteral("relay_printers")};
                dialog->chooseMode(QStringLiteral("agent"));
            }
            if (pending == Pending::ticket)
                dialog->testIp();
            // Ticket requests are held in a list of their own, which each pass empties below, so a
            // simple emptiness check is enough there.
            ASSERT_TRUE(waitFor([&] {
                return pending == Pending::ticket ? !printerServer.heldTickets.isEmpty() : printerServer.heldChanges.size() > before;
            }));
        }
        // The dialog was opened from this page, so its pointer is not used after this line.
        tab.reset();
        printerServer.releaseChanges();
        for (const auto &responder : std::exchange(printerServer.heldTickets, {}))
            responder->respond(printerServer.ticketAnswer());
        QTest::qWait(50);
        // The notice is read without going through the page, so one raised by a late answer would
        // still be seen here.
        EXPECT_TRUE(noticeText().isEmpty()) << "no notice once the page is gone";
    }
}

TEST_F(SettingsLifetime, TheTicketEditorGoesWhileAPictureIsPicked)
{
    FakeWebViewPlugin plugin;
    Gate gate;
    FakeFileSelector selector;
    selector.gate = &gate;
    // The editor only borrows the plugin and the selector. Both are declared before it and stay
    // valid after the reset.
    auto editor = std::make_unique<TicketAppearanceEditor>(client, &plugin, &selector);
    editor->pickImage(QStringLiteral("header_image"));
    // No wait is needed: pickImage runs up to the closed gate before it returns, so the picture is
    // already being picked.
    ASSERT_TRUE(editor->picking());
    editor.reset();
    gate.open();
    QTest::qWait(50);
    EXPECT_TRUE(noticeText().isEmpty());
}

} // namespace
} // namespace p4v::test

// The printer directory: its rules (the dialog's starting values, the requests, the relay
// printers, the test print's inputs), the "Impression" card and the printer dialog against the fake
// server, with this computer's print relay faked and a network printer listening on 127.0.0.1.
#include <QSettings>

#include "api/device_print.h"
#include "core/confirm_dialog.h"
#include "printer_test_support.h"
#include "support/print_test_support.h"

namespace p4v::test {
namespace {

using namespace settings;

// Boost.JSON's parse throws on malformed text, so a mistyped literal fails the test instead of
// passing as an empty object.
json::object object(const char *text)
{
    return json::parse(text).as_object();
}

// Boost.JSON writes an object's keys in insertion order, so comparing these texts checks the order
// of the keys and the kind of each value as well: 5 and "5" differ.
QString serialized(const json::value &value)
{
    return QString::fromStdString(json::serialize(value));
}

// A visible button under root with that accessible name.
QAbstractButton *buttonNamed(QWidget *root, const QString &name)
{
    // The first match wins, so the root matters. The printer dialog and its delete question both
    // have a "Supprimer" button, and the tests pass the question's content to reach the second
    // one.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisible())
            return button;
    return nullptr;
}

// Searches the whole subtree, so it takes one row or the whole card. Labels come in child order,
// which makes the comparisons check the order of the badges too.
QStringList badgesOf(QWidget *root)
{
    QStringList labels;
    for (SmallStatusBadge *badge : root->findChildren<SmallStatusBadge *>())
        labels << badge->label();
    return labels;
}

// ---- rules ---------------------------------------------------------------------------------------

TEST(PrinterRules, TheDialogStartsFromTheEntry)
{
    // Zone 3 is the one known zone, so an entry keeps its zone for the number 3 and starts from 0
    // otherwise.
    const std::vector<PreparationZone> zones{{3, QStringLiteral("Chaud")}};
    struct Case {
        const char *entry;
        QString mode, protocol, channel, dpi;
        std::int64_t zone;
        QStringList types;
    };
    // The method is trimmed, " agent " giving agent, but the protocol must match exactly: "ZPL"
    // and " tspl" both fall back to escpos. The channel 2 becomes the text "2". Of the types
    // ["haccp","other","haccp",4] the repeat and the number are dropped while the unknown "other"
    // stays; a bare text in place of the list gives no types.
    const QList<Case> cases{
        {"{}", "default", "escpos", "1", "203", 0, {}},
        {R"({"method":"ip","protocol":"ZPL","preparation_zone_id":3})", "ip", "escpos", "1", "203", 3, {}},
        {R"({"method":" agent ","protocol":"zpl","channel":2,"dpi":"300","preparation_zone_id":"9"})", "agent", "zpl", "2", "300", 0, {}},
        {R"({"protocol":"tspl","types":["haccp","other","haccp",4]})", "default", "tspl", "1", "203", 0, {"haccp", "other"}},
        {R"({"protocol":" tspl","types":"receipt"})", "default", "escpos", "1", "203", 0, {}},
    };
    for (const Case &c : cases) {
        // Adds the entry's JSON to each failure of this turn, which the compared values alone
        // would not identify.
        SCOPED_TRACE(c.entry);
        const PrinterForm form = printerFormFor(object(c.entry), zones);
        EXPECT_EQ(form.mode, c.mode);
        EXPECT_EQ(form.protocol, c.protocol);
        EXPECT_EQ(form.channel, c.channel);
        EXPECT_EQ(form.dpi, c.dpi);
        EXPECT_EQ(form.preparationZone, c.zone);
        EXPECT_EQ(form.types, c.types);
    }
    // Texts trimmed, the defaults for empty ones.
    const PrinterForm texts = printerFormFor(object(R"({"name":" Bar ","port":"","paper_width":58,"label_gap":" "})"), {});
    EXPECT_EQ(texts.text(QStringLiteral("name")), QStringLiteral("Bar"));
    EXPECT_EQ(texts.text(QStringLiteral("port")), QStringLiteral("9100"));
    // A number in the entry becomes text, as the form holds its fields as texts.
    EXPECT_EQ(texts.text(QStringLiteral("paper_width")), QStringLiteral("58"));
    EXPECT_EQ(texts.text(QStringLiteral("label_height")), QStringLiteral("40"));
    // A label gap of one blank is empty once trimmed, so it takes the default just like a missing
    // key does. The host has no default and stays empty.
    EXPECT_EQ(texts.text(QStringLiteral("label_gap")), QStringLiteral("2"));
    EXPECT_EQ(texts.text(QStringLiteral("host")), QString());
}

TEST(PrinterRules, RequestsCarryWhatTheMethodNeeds)
{
    PrinterForm form = printerFormFor(object(R"({"id":7,"name":"Etiquettes","method":"ip","protocol":"tspl","host":"192.168.1.9"})"), {});
    // The blanks typed around the name are still in the form here; the request below carries it
    // trimmed.
    form.texts.insert(QStringLiteral("name"), QStringLiteral("  Etiquettes cuisine "));
    form.types = {QStringLiteral("haccp"), QStringLiteral("other")};
    // The form holds what was typed, the entry what the directory stored. The entry supplies the
    // id, which goes back as the number 7.
    const json::object entry = object(R"({"id":7,"method":"ip"})");
    // The language block's keys already sent with the texts keep their place.
    EXPECT_EQ(serialized(printerSaveRequest(form, entry, false, true, json::array{json::object{{"host", "10.0.0.2"}}})),
              QStringLiteral(R"({"action":"save","id":7,"name":"Etiquettes cuisine","uid":"","sid":"","token":"",)"
                             R"("host":"192.168.1.9","port":"9100","paper_width":"80","device":"","label_height":"40",)"
                             R"("label_gap":"2","method":"ip","channel":"1","protocol":"tspl","dpi":"203",)"
                             R"("types":["haccp","other"],"preparation_zone_id":0,"legacy_ip":[{"host":"10.0.0.2"}]})"));

    // A printer bound to a print channel: no language block, no refusal without a relay printer.
    const json::object bound = object(R"({"id":"a1","method":"agent","device":"EPSON","channel":"2"})");
    const PrinterForm agent = printerFormFor(bound, {});
    // The entry has a channel and a device but names no relay agent, which makes it bound to its
    // channel. The checks below mean nothing for another kind of printer, so the test stops if
    // this fails.
    ASSERT_TRUE(isChannelBoundAgent(agent, bound));
    EXPECT_FALSE(saveRefusal(agent, true).has_value());
    // For a bound printer without known zones, the language keys and the zone are left out of the
    // request, not sent empty.
    const json::object request = printerSaveRequest(agent, bound, true, false, {});
    EXPECT_FALSE(request.contains("protocol"));
    EXPECT_FALSE(request.contains("dpi"));
    EXPECT_FALSE(request.contains("preparation_zone_id"));
    // The agent id, unlike the language keys, is present and empty.
    EXPECT_EQ(serialized(request.at("relay_agent_id")), QStringLiteral(R"("")"));
    EXPECT_EQ(serialized(request.at("channel")), QStringLiteral(R"("2")"));

    // A new agent printer needs a relay printer; a new printer's id is the empty text.
    PrinterForm fresh = printerFormFor({}, {});
    // An empty entry starts in the "default" mode, so the mode is set by hand. With no device and
    // no relay agent the form is not channel bound, and the refusal applies.
    fresh.mode = QStringLiteral("agent");
    EXPECT_EQ(saveRefusal(fresh, isChannelBoundAgent(fresh, {})), QString::fromUtf16(u"Sélectionnez une imprimante installée."));
    EXPECT_EQ(serialized(printerSaveRequest(fresh, {}, false, false, {}).at("id")), QStringLiteral(R"("")"));
    // Deleting sends the action and the id, with nothing else from the entry.
    EXPECT_EQ(serialized(printerDeleteRequest(entry)), QStringLiteral(R"({"action":"delete","id":7})"));
}

TEST(PrinterRules, ProtocolFieldsAndTestTicketInputs)
{
    // The form holds values for each field, label sizes included, whatever its protocol. What
    // follows checks which of them each protocol lets through.
    PrinterForm form = printerFormFor(object(R"({"paper_width":" 56 ","label_height":"30","label_gap":"3","dpi":"300"})"), {});
    // Captures the form by reference, so each call reads the protocol set on the line before it.
    // Joining the pairs into one text makes their order part of the check.
    const auto keys = [&] {
        QStringList out;
        for (const auto &[key, value] : protocolFields(form))
            out << key + QLatin1Char('=') + value;
        return out.join(QLatin1Char(' '));
    };
    // ESC/POS takes the paper width alone, although a label height, a gap and a dpi are set. ZPL
    // adds the height and the dpi, TSPL the gap as well.
    EXPECT_EQ(keys(), QStringLiteral("protocol=escpos paper_width=56"));
    form.protocol = QStringLiteral("zpl");
    EXPECT_EQ(keys(), QStringLiteral("protocol=zpl paper_width=56 label_height=30 dpi=300"));
    form.protocol = QStringLiteral("tspl");
    EXPECT_EQ(keys(), QStringLiteral("protocol=tspl paper_width=56 label_height=30 dpi=300 label_gap=3"));

    EXPECT_TRUE(wantsHaccpTestTicket({QStringLiteral("haccp")}));
    // One more type is enough to go back to the ordinary ticket: the HACCP one is for printers
    // with that single type.
    EXPECT_FALSE(wantsHaccpTestTicket({QStringLiteral("haccp"), QStringLiteral("receipt")}));
    EXPECT_FALSE(wantsHaccpTestTicket({}));
    // Blanks around the number are trimmed, and a text that is not a whole number gives 0. The
    // range is not checked here: 70000 comes back unchanged.
    for (const auto &[text, port] : std::vector<std::pair<QString, std::int64_t>>{
             {"9100", 9100}, {" 9101 ", 9101}, {"abc", 0}, {"", 0}, {"91.5", 0}, {"70000", 70000}})
        EXPECT_EQ(printerPortNumber(text), port) << text.toStdString();

    // Of the three items only the object is kept, "x" and 2 being dropped. The text "true" does
    // not count as configured; it takes the JSON boolean.
    const PrinterDirectory directory = PrinterDirectory::fromAnswer(object(R"({"printers":[{"id":1},"x",2],"configured":"true"})"));
    EXPECT_EQ(directory.printers.size(), 1u);
    EXPECT_FALSE(directory.configured);
    EXPECT_TRUE(PrinterDirectory::fromAnswer(object(R"({"configured":true})")).configured);
}

TEST(PrinterRules, RelayOptionsAreKeyedByAgentAndPrinter)
{
    // Keeps the order and the repeats of the options, so the comparisons below would show a
    // printer offered twice.
    const auto labels = [](const RelayPrinterOptions &options) {
        QStringList out;
        for (const auto &[key, option] : options)
            out << option.label;
        return out;
    };
    // The agent id is trimmed, and the 3 among the printers is not a name: the options below hold
    // nothing for it.
    const RelayAgent local = RelayAgent::fromJson(object(R"({"agent_id":" desktop-1-a ","label":"Cet ordinateur","printers":["Cuisine",3]})"));
    // A blank label gets a default one, so that the option still tells which computer it is about.
    const RelayAgent bar = RelayAgent::fromJson(object(R"({"agent_id":"desktop-1-b","label":" ","printers":["Cuisine","Bar"]})"));
    EXPECT_EQ(local.agentId, QStringLiteral("desktop-1-a"));
    EXPECT_EQ(bar.label, QStringLiteral("PLATEVORA Desktop"));
    // One name on two agents: two options; this computer listed again by the server: once.
    const RelayPrinterOptions options = relayPrinterOptions(local, {local, bar, bar}, {}, {});
    // The local agent gives Cuisine and its second listing adds nothing. The other agent gives
    // Cuisine and Bar, its repeat nothing: 1 + 2 = 3 options, this computer's first.
    EXPECT_EQ(labels(options), (QStringList{QString::fromUtf16(u"Cuisine — Cet ordinateur"), QString::fromUtf16(u"Cuisine — PLATEVORA Desktop"),
                                            QString::fromUtf16(u"Bar — PLATEVORA Desktop")}));
    // The key is the JSON text of the pair, so the same printer name under two agents gives two
    // keys, and no character in a name can blur where the id ends.
    EXPECT_EQ(options[0].first, QStringLiteral(R"(["desktop-1-a","Cuisine"])"));
    // A saved choice shows even with its computer offline, once.
    EXPECT_EQ(labels(relayPrinterOptions(std::nullopt, {}, QStringLiteral("desktop-1-old"), QStringLiteral("Zebra"))),
              QStringList{QString::fromUtf16(u"Zebra — Enregistrée")});
    // The saved choice is a printer already listed, so it adds no "Enregistrée" option: one in
    // all.
    EXPECT_EQ(relayPrinterOptions(local, {}, QStringLiteral("desktop-1-a"), QStringLiteral("Cuisine")).size(), 1u);
}

// ---- the card --------------------------------------------------------------------------------------

class PrinterCard : public PrinterTest {};

TEST_F(PrinterCard, ListsThePrintersWithTheirKnownDocuments)
{
    // The second entry has two known types. The third has an unknown method, no name, and a text
    // where the list of types belongs; it must still get its row.
    printerServer.printers = json::parse(R"([
        {"id":1,"name":"Etiquettes","method":"ip","types":["haccp","other"]},
        {"id":2,"name":"Cuisine","method":"agent","types":["preparation","receipt"]},
        {"id":3,"method":"carrier-pigeon","types":"receipt"}])").as_array();
    auto tab = printersTab();
    SettingsPrintCard *card = printCard(*tab);
    const QList<QWidget *> rows = card->findChildren<QWidget *>(QStringLiteral("printerRow"));
    // The rows are indexed below, so a wrong count has to end the test.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_NE(findWidgetByText<QLabel>(rows[0], QStringLiteral("Etiquettes")), nullptr);
    EXPECT_NE(findWidgetByText<QLabel>(rows[0], QStringLiteral("Impression via adresse IP")), nullptr);
    // "other" is kept in the directory but has no label to show, so this printer gets one badge
    // for its two types.
    EXPECT_EQ(badgesOf(rows[0]), QStringList{QString::fromUtf16(u"Étiquette HACCP")});
    EXPECT_EQ(badgesOf(rows[1]), (QStringList{QString::fromUtf16(u"Ticket de préparation"), QStringLiteral("Ticket de caisse")}));
    EXPECT_TRUE(badgesOf(rows[2]).isEmpty());
    EXPECT_EQ(rows[2]->findChild<QLabel *>(QStringLiteral("printerMethod"))->text(), QString());
    // The page's kitchen print settings live in this card only.
    EXPECT_EQ(card->findChildren<SettingsSelect *>().size(), 2);
    // Counts over the whole page, not just this card; a second copy of the select in another card
    // would make it 2.
    int kitchenTicketSelects = 0;
    for (SettingsSelect *select : tab->findChildren<SettingsSelect *>())
        kitchenTicketSelects += select->label()->text() == QStringLiteral("Ticket imprimé en cuisine");
    EXPECT_EQ(kitchenTicketSelects, 1);
    card->setMinimumWidth(420);
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        // Gives the card time to repaint in the new theme before it is captured.
        QTest::qWait(50);
        EXPECT_FALSE(saveScreenshot(card, brightness == P4VBrightness::light ? QStringLiteral("settings-printers-card-light")
                                                                              : QStringLiteral("settings-printers-card-dark"))
                         .isEmpty());
    }
    // The theme controller is shared by the whole process, so the tests that follow would
    // otherwise run in the dark theme.
    p4vThemeController().setBrightness(P4VBrightness::light);

    // Its save sends the section "print".
    choose(selectNamed(card, QStringLiteral("Ticket imprimé en cuisine")), QStringLiteral("Ticket de caisse"));
    click(saveOf(*tab, QStringLiteral("Impression")));
    // Both halves are needed: right after the click saving() may still be false, and once the
    // request is recorded the save may still be running.
    ASSERT_TRUE(waitFor([&] { return !businessServer.sent.isEmpty() && !tab->saving(); }));
    EXPECT_EQ(businessServer.sent.last().section, QStringLiteral("print"));
    // The select shows a label, but the request carries its code, "caisse" for "Ticket de caisse".
    EXPECT_EQ(textAt(businessServer.sent.last().data, "preparation_ticket_type"), QStringLiteral("caisse"));
}

TEST_F(PrinterCard, AddWaitsForTheListAndStopsAtTenPrinters)
{
    // Before the first answer: off.
    QList<std::shared_ptr<Responder>> held;
    // Takes the place of the handler the fixture installed and keeps each responder, so the page
    // stays in the state before its first answer.
    businessServer.otherPost = [&](const RecordedRequest &, const json::object &, std::shared_ptr<Responder> responder) {
        held.append(responder);
    };
    // printersTab() would wait for a directory that is being held, so the page is opened without
    // that wait.
    auto waiting = loadedTab();
    ASSERT_TRUE(waitFor([&] { return !held.isEmpty(); }));
    EXPECT_FALSE(printCard(*waiting)->addButton()->isEnabled());
    // The server has no printers yet, so this answers with an empty list. Being loaded is what
    // turns the button on, not having printers.
    held.first()->respond(printerServer.directoryAnswer());
    ASSERT_TRUE(waitFor([&] { return printCard(*waiting)->printersLoaded(); }));
    EXPECT_TRUE(printCard(*waiting)->addButton()->isEnabled());
    waiting.reset();

    // Puts back the handler that answers from printerServer, replacing the one that fills the
    // local list.
    printerServer.install(server, businessServer);
    for (int id = 1; id <= 10; ++id)
        printerServer.printers.push_back(json::object{{"id", id}, {"name", "P" + std::to_string(id)}, {"method", "default"}});
    auto full = printersTab();
    EXPECT_FALSE(printCard(*full)->addButton()->isEnabled());
    // Editing stays possible.
    CompanyPrinterDialog *dialog = openPrinter(*full, 9);
    ASSERT_NE(dialog, nullptr);
    // Rows count from 0, so row 9 is the tenth printer. The limit stops adding, not editing.
    EXPECT_EQ(dialog->field(QStringLiteral("name"))->text(), QStringLiteral("P10"));
}

TEST_F(PrinterCard, AFailedLoadShowsItsMessageAndTriesAgain)
{
    printerServer.printers = json::parse(R"([{"id":1,"name":"Bar","method":"ip"}])").as_array();
    auto tab = printersTab();
    // Set after the page has loaded its one printer, so that there is a list to keep when the next
    // read fails.
    printerServer.listAnswer = FakeResponse::json(R"({"ok":false,"message":"Annuaire indisponible."})", 500);
    // The directory is emptied as well. The card's count then tells a kept list (1) from one read
    // again (0).
    printerServer.printers = json::array();
    SettingsPrintCard *card = printCard(*tab);
    // Runs the read to its end, so the checks below need no wait.
    runTask(card->loadCompanyPrinters());
    EXPECT_EQ(card->printersError(), QStringLiteral("Annuaire indisponible."));
    EXPECT_NE(findWidgetByText<QLabel>(card, QStringLiteral("Annuaire indisponible.")), nullptr);
    EXPECT_EQ(card->printers().size(), 1u); // the last list stays
    // Without the override the list is answered from the printers again, now none.
    printerServer.listAnswer.reset();
    QAbstractButton *retry = buttonNamed(card, QString::fromUtf16(u"Réessayer"));
    ASSERT_NE(retry, nullptr);
    click(retry);
    ASSERT_TRUE(waitFor([&] { return card->printersError().isEmpty(); }));
    EXPECT_TRUE(card->printers().empty());
}

// ---- the dialog ------------------------------------------------------------------------------------

class PrinterDialog : public PrinterTest {
protected:
    void SetUp() override
    {
        PrinterTest::SetUp();
        // The settings live in QSettings and outlast the test. A network printer left there by
        // another test would go out as legacy_ip with the first save of this one.
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
    }
    void TearDown() override
    {
        // Cleared again on the way out, so that what the test stored does not reach other tests or
        // later runs.
        QSettings().remove(QString::fromLatin1(P4VDevicePrintSettingsStore::kPreferenceKey));
        PrinterTest::TearDown();
    }

    static void press(CompanyPrinterDialog *dialog, const QString &label)
    {
        QAbstractButton *button = buttonNamed(dialog, label);
        // An ASSERT in a helper leaves the helper, not the test that called it: the failure is
        // recorded and the caller goes on.
        ASSERT_NE(button, nullptr) << label.toStdString();
        click(button);
    }

    // Fills a new IP printer for receipts and preparation tickets.
    static void fillIpPrinter(CompanyPrinterDialog *dialog, const QString &name, const QString &host, const QString &port)
    {
        retype(fieldEdit(dialog, QString::fromUtf16(u"Nom de l’imprimante")), name);
        // The mode comes before the address and the port, which belong to the IP mode.
        click(checkNamed(dialog, QStringLiteral("Impression via adresse IP")));
        retype(fieldEdit(dialog, QStringLiteral("Adresse IP")), host);
        retype(fieldEdit(dialog, QStringLiteral("Port")), port);
        // These clicks toggle. They tick the types of a new printer, which starts with none; on a
        // dialog that already has them they would untick them.
        click(checkNamed(dialog, QStringLiteral("Ticket de caisse")));
        click(checkNamed(dialog, QString::fromUtf16(u"Ticket de préparation")));
    }

    // Closed, and its fade over (the page takes taps again).
    bool waitClosed(QWidget *page)
    {
        return waitFor([&] { return P4VDialogRoute::routesOf(page->window()).isEmpty(); });
    }
};

TEST_F(PrinterDialog, TheFirstSaveBringsTheDeviceNetworkPrintersAlong)
{
    // Stored before the page opens: a network printer set on this device, while the server's
    // directory is still empty and not configured.
    runTask(P4VDevicePrintSettingsStore::save(
        object(R"({"print_mode":"ip","impression_ip_host":"192.168.1.20","impression_ip_port":9100,"impression_ip_paper_width":80})")));
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    fillIpPrinter(dialog, QStringLiteral("Caisse salle"), QStringLiteral("192.168.1.30"), QStringLiteral("9100"));
    press(dialog, QStringLiteral("Ajouter"));
    ASSERT_TRUE(waitClosed(tab.get()));
    // The server records list reads too, so lastChange() looks back for the latest save or delete.
    const json::object first = lastChange();
    // The device's host, port and paper width become one directory entry. The method, the name and
    // the three types are not in the stored settings; they are added on the way.
    EXPECT_EQ(serialized(first.at("legacy_ip")),
              QStringLiteral(R"([{"host":"192.168.1.20","port":9100,"paper_width":80,"method":"ip","name":"Imprimante Caisse",)"
                             R"("types":["receipt","preparation","haccp"]}])"));
    EXPECT_EQ(serialized(first.at("types")), QStringLiteral(R"(["receipt","preparation"])"));
    EXPECT_EQ(textAt(first, "host"), QStringLiteral("192.168.1.30"));
    EXPECT_EQ(textAt(first, "method"), QStringLiteral("ip"));
    EXPECT_TRUE(waitFor([] { return noticeText() == QString::fromUtf16(u"Imprimante ajoutée."); }));
    SettingsPrintCard *card = printCard(*tab);
    // The fake server turns configured on with each change it carries out, and the card takes that
    // from the answer to the save.
    EXPECT_TRUE(card->configured());
    ASSERT_EQ(card->printers().size(), 1u);
    EXPECT_EQ(badgesOf(card), (QStringList{QStringLiteral("Ticket de caisse"), QString::fromUtf16(u"Ticket de préparation")}));

    // Once configured, no more.
    dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    fillIpPrinter(dialog, QStringLiteral("Bar"), QStringLiteral("192.168.1.31"), QStringLiteral("9100"));
    press(dialog, QStringLiteral("Ajouter"));
    ASSERT_TRUE(waitClosed(tab.get()));
    // The key stays in the request with an empty list. Sending the device's printer again would
    // have the directory receive it twice.
    EXPECT_EQ(serialized(lastChange().at("legacy_ip")), QStringLiteral("[]"));
}

TEST_F(PrinterDialog, AnEditKeepsWhatItDoesNotShowAndADeleteAsksFirst)
{
    printerServer.configured = true;
    // The protocol in capitals, the type "other" and zone 4 are things the dialog cannot show as
    // they are.
    printerServer.printers = json::parse(R"([{"id":5,"name":"Etiquettes","method":"ip","host":"192.168.1.40","port":"9100",
        "protocol":"ZPL","types":["haccp","other"],"preparation_zone_id":4}])").as_array();
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab, 0);
    ASSERT_NE(dialog, nullptr);
    // "ZPL" does not match exactly, so the dialog starts from ESC/POS. Saving without a touch
    // therefore writes escpos, as checked below.
    EXPECT_EQ(selectNamed(dialog, QString::fromUtf16(u"Protocole d’impression"))->shownText(), QStringLiteral("ESC/POS"));
    EXPECT_EQ(selectNamed(dialog, QString::fromUtf16(u"Zone de préparation")), nullptr); // no zones
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    const json::object saved = lastChange();
    // The id goes back as the number it was. As the text "5" it would not equal the stored id, and
    // the fake server would change no printer.
    EXPECT_EQ(serialized(saved.at("id")), QStringLiteral("5"));
    // "other" has no badge or label here, yet it must come through a save made in the dialog.
    EXPECT_EQ(serialized(saved.at("types")), QStringLiteral(R"(["haccp","other"])"));
    EXPECT_EQ(textAt(saved, "protocol"), QStringLiteral("escpos"));
    // No zones are known on this page, so the request says nothing about the zone and does not
    // overwrite the stored 4.
    EXPECT_FALSE(saved.contains("preparation_zone_id"));
    EXPECT_FALSE(saved.contains("dpi"));
    EXPECT_TRUE(waitFor([] { return noticeText() == QString::fromUtf16(u"Imprimante modifiée."); }));

    // Delete: the question first; "Annuler" sends nothing.
    dialog = openPrinter(*tab, 0);
    ASSERT_NE(dialog, nullptr);
    // The count is compared instead of the last request, because the save above is still recorded
    // as the last change.
    const int before = printerServer.count(QStringLiteral("delete"));
    press(dialog, QStringLiteral("Supprimer"));
    P4VDialogRoute *question = nullptr;
    // The question opens as a route of its own above the dialog. The lambda stores it while
    // testing, so it is ready for the next lines.
    ASSERT_TRUE(waitFor([&] { return (question = topRoute(tab.get())) && qobject_cast<P4VConfirmDialog *>(question->content()); }));
    EXPECT_NE(findWidgetByText<QLabel>(question->content(), QStringLiteral("Supprimer cette imprimante ?")), nullptr);
    click(buttonNamed(question->content(), QStringLiteral("Annuler")));
    // The same dialog object must be on top again: cancelling neither closes it nor builds
    // another.
    ASSERT_TRUE(waitFor([&] { return openDialog(tab.get()) == dialog; }));
    EXPECT_EQ(printerServer.count(QStringLiteral("delete")), before);
    press(dialog, QStringLiteral("Supprimer"));
    ASSERT_TRUE(waitFor([&] { return (question = topRoute(tab.get())) && qobject_cast<P4VConfirmDialog *>(question->content()); }));
    // The button is looked up in the question, as the dialog underneath has one with the same
    // name.
    click(buttonNamed(question->content(), QStringLiteral("Supprimer")));
    ASSERT_TRUE(waitClosed(tab.get()));
    EXPECT_EQ(serialized(lastChange()), QStringLiteral(R"({"action":"delete","id":5})"));
    EXPECT_TRUE(waitFor([] { return noticeText() == QString::fromUtf16(u"Imprimante supprimée."); }));
    EXPECT_TRUE(printCard(*tab)->printers().empty());
}

TEST_F(PrinterDialog, ZonesComeFromTheZonesCardAndAVanishedZoneSavesNone)
{
    printerServer.configured = true;
    printerServer.printers = json::parse(R"([{"id":5,"name":"Four","method":"default","preparation_zone_id":9}])").as_array();
    SettingsBusinessTabArguments arguments;
    // Takes the place of the zones card and reports two zones through the callback the page hands
    // it.
    arguments.zonesCard = [](std::shared_ptr<P4VMobileApiClient>, bool, std::function<void(std::vector<PreparationZone>)> report) {
        auto *card = new QWidget;
        // Reports from the event loop, after the factory has returned its card. With the card as
        // the timer's context, the call is dropped if the card is deleted first.
        QTimer::singleShot(0, card, [report] { report({{3, QStringLiteral("Cuisine chaude")}, {4, QStringLiteral("Bar")}}); });
        return card;
    };
    auto tab = printersTab(arguments);
    // The dialog shows a zone select when the page knows zones, so they have to arrive before it
    // opens.
    ASSERT_TRUE(waitFor([&] { return tab->preparationZones().size() == 2; }));
    CompanyPrinterDialog *dialog = openPrinter(*tab, 0);
    ASSERT_NE(dialog, nullptr);
    SettingsSelect *zone = selectNamed(dialog, QString::fromUtf16(u"Zone de préparation"));
    ASSERT_NE(zone, nullptr);
    // The stored zone 9 is not among 3 and 4, so the select falls back to no zone.
    EXPECT_EQ(zone->shownText(), QStringLiteral("Sans zone"));
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    // With zones known the key is sent, so saving untouched replaces 9 with 0. On a page without
    // zones the key would be left out.
    EXPECT_EQ(serialized(lastChange().at("preparation_zone_id")), QStringLiteral("0"));

    dialog = openPrinter(*tab, 0);
    ASSERT_TRUE(choose(selectNamed(dialog, QString::fromUtf16(u"Zone de préparation")), QStringLiteral("Bar")));
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    EXPECT_EQ(serialized(lastChange().at("preparation_zone_id")), QStringLiteral("4"));
}

TEST_F(PrinterDialog, AgentPrintersChooseAmongTheRelayPrinters)
{
    auto relay = std::make_shared<FakePrintRelay>();
    relay->printers = {QStringLiteral("Cuisine")};
    // Attached before the dialog opens, so that its first reading of the relays already includes
    // this computer.
    client->setPrintRelay(relay);
    printerServer.configured = true;
    // The same agent is listed twice; its two printers must be offered once each.
    printerServer.agents = json::parse(R"([{"agent_id":"desktop-1-b","label":"PC du bar","printers":["Cuisine","Bar"]},
        {"agent_id":"desktop-1-b","label":"PC du bar","printers":["Cuisine","Bar"]}])").as_array();
    // The first entry has a channel and no relay agent, so it is bound to its channel. The second
    // names an agent that is neither this computer nor in the server's list.
    printerServer.printers = json::parse(R"([{"id":1,"name":"Ancienne","method":"agent","channel":"2","device":"EPSON"},
        {"id":2,"name":"Zebra","method":"agent","relay_agent_id":"desktop-1-old","device":"ZD421","protocol":"zpl"}])").as_array();
    auto tab = printersTab();

    // Bound to a print channel: kept as it is, no language block.
    CompanyPrinterDialog *dialog = openPrinter(*tab, 0);
    ASSERT_NE(dialog, nullptr);
    // The relay printers are read after the dialog opens; until that ends the select does not hold
    // its full list.
    ASSERT_TRUE(waitFor([&] { return !dialog->loadingRelays(); }));
    SettingsSelect *relaySelect = selectNamed(dialog, QString::fromUtf16(u"Imprimante installée"));
    ASSERT_NE(relaySelect, nullptr);
    EXPECT_EQ(relaySelect->shownText(), QStringLiteral("Conserver le canal existant"));
    EXPECT_TRUE(selectNamed(dialog, QString::fromUtf16(u"Canal d’impression"))->isVisible());
    EXPECT_EQ(selectNamed(dialog, QString::fromUtf16(u"Canal d’impression"))->shownText(), QStringLiteral("Canal 2"));
    EXPECT_FALSE(selectNamed(dialog, QString::fromUtf16(u"Protocole d’impression"))->isVisible());
    QStringList offered;
    for (const P4VModalSelectItem &item : relaySelect->items())
        offered << item.label;
    // Keeping the channel comes first, then this computer's printer, then the server's: 1 + 1 + 2
    // = 4.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Conserver le canal existant"), QString::fromUtf16(u"Cuisine — Cet ordinateur"),
                                    QString::fromUtf16(u"Cuisine — PC du bar"), QString::fromUtf16(u"Bar — PC du bar")}));
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    EXPECT_FALSE(lastChange().contains("protocol"));
    // The device stays as stored, since keeping the channel changes nothing about the target.
    EXPECT_EQ(textAt(lastChange(), "device"), QStringLiteral("EPSON"));

    // Choosing a relay printer ends the channel binding.
    dialog = openPrinter(*tab, 0);
    ASSERT_TRUE(waitFor([&] { return !dialog->loadingRelays(); }));
    ASSERT_TRUE(choose(selectNamed(dialog, QString::fromUtf16(u"Imprimante installée")), QString::fromUtf16(u"Bar — PC du bar")));
    // Once a relay printer is chosen the entry counts as an ordinary agent printer, and the
    // language block that was hidden comes back.
    EXPECT_FALSE(dialog->legacyAgent());
    EXPECT_TRUE(selectNamed(dialog, QString::fromUtf16(u"Protocole d’impression"))->isVisible());
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    EXPECT_EQ(textAt(lastChange(), "relay_agent_id"), QStringLiteral("desktop-1-b"));
    // The device is now the chosen printer's own name, in place of EPSON, and goes with the id of
    // its agent.
    EXPECT_EQ(textAt(lastChange(), "device"), QStringLiteral("Bar"));
    // The entry had no protocol, so the block that reappeared supplies its default.
    EXPECT_EQ(textAt(lastChange(), "protocol"), QStringLiteral("escpos"));

    // A saved choice whose computer is offline still shows and stays chosen.
    dialog = openPrinter(*tab, 1);
    ASSERT_TRUE(waitFor([&] { return !dialog->loadingRelays(); }));
    EXPECT_EQ(selectNamed(dialog, QString::fromUtf16(u"Imprimante installée"))->shownText(), QString::fromUtf16(u"ZD421 — Enregistrée"));
    press(dialog, QStringLiteral("Modifier"));
    ASSERT_TRUE(waitClosed(tab.get()));
    // Saving untouched must not swap the offline computer for one that happens to be connected.
    EXPECT_EQ(textAt(lastChange(), "relay_agent_id"), QStringLiteral("desktop-1-old"));
    EXPECT_EQ(textAt(lastChange(), "protocol"), QStringLiteral("zpl"));
}

TEST_F(PrinterDialog, ANewAgentPrinterNeedsARelayPrinter)
{
    // No relay on this computer, none known to the server.
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    retype(fieldEdit(dialog, QString::fromUtf16(u"Nom de l’imprimante")), QStringLiteral("Cuisine"));
    click(checkNamed(dialog, QStringLiteral("Impression via le logiciel PLATEVORA")));
    // The count shows that the request really went out; loadingRelays() alone is also false before
    // the reading starts.
    ASSERT_TRUE(waitFor([&] { return printerServer.count(QStringLiteral("relay_printers")) == 1 && !dialog->loadingRelays(); }));
    QLabel *note = dialog->findChild<QLabel *>(QStringLiteral("relayPrinterNote"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QString::fromUtf16(u"Aucune imprimante installée sur un logiciel connecté."));
    press(dialog, QStringLiteral("Ajouter"));
    // Read right after the press, without a wait: the dialog refuses by itself, which the count of
    // zero saves below confirms.
    EXPECT_EQ(dialog->status(), QString::fromUtf16(u"Sélectionnez une imprimante installée."));
    EXPECT_TRUE(dialog->statusIsError());
    EXPECT_EQ(printerServer.count(QStringLiteral("save")), 0);

    // The server's agents fail: its message, while this computer's printers still show.
    auto relay = std::make_shared<FakePrintRelay>();
    relay->printers = {QStringLiteral("Cuisine")};
    // The relay is attached while the dialog is open. The refresh must ask the client again, not
    // reuse what it found at opening.
    client->setPrintRelay(relay);
    printerServer.agentsFail = true;
    click(buttonNamed(dialog, QStringLiteral("Actualiser les imprimantes")));
    ASSERT_TRUE(waitFor([&] { return printerServer.count(QStringLiteral("relay_printers")) == 2 && !dialog->loadingRelays(); }));
    // The dialog puts its own sentence here, not the "Relais hors ligne." of the server's 503.
    EXPECT_EQ(dialog->relayError(), QString::fromUtf16(u"Relais indisponible pour l’impression depuis un autre appareil."));
    EXPECT_EQ(note->text(), dialog->relayError());
    // The failure of one source does not discard the other: this is the local relay's single
    // printer.
    EXPECT_EQ(dialog->relayOptions().size(), 1u);
}

TEST_F(PrinterDialog, TheTestPrintGoesFromThisDeviceToThePrinter)
{
    RawPrintPolicyScope loopback;
    PrinterEmulator printer;
    int connections = 0;
    // Counts connections, not finished jobs, so a refused test print that still reached the
    // printer would show below.
    QObject::connect(&printer.server, &QTcpServer::newConnection, [&] { ++connections; });
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    // The port is the emulator's own, read at run time, not a fixed one.
    fillIpPrinter(dialog, QStringLiteral("Test"), QStringLiteral("127.0.0.1"), QString::number(printer.port()));
    // fillIpPrinter() ticked this type, so this second click takes it off again.
    click(checkNamed(dialog, QStringLiteral("Ticket de caisse"))); // preparation tickets only
    press(dialog, QStringLiteral("Impression de test"));
    ASSERT_TRUE(printer.waitForJobs(1));
    // The server sends the ticket as base64; the printer must receive the decoded bytes unchanged.
    EXPECT_EQ(printer.jobs.first(), printerServer.testTicket);
    // The job reaches the printer before the dialog has finished, so its status is not ready yet.
    ASSERT_TRUE(waitFor([&] { return !dialog->testing(); }));
    EXPECT_EQ(dialog->status(), QString::fromUtf16(u"Impression de test envoyée."));
    EXPECT_FALSE(dialog->statusIsError());
    // The server is asked for the bytes only: never the address.
    const QUrlQuery query = printerServer.ticketQueries.last();
    // Comparing the whole query proves that neither host nor port is in it. With a preparation
    // type ticked there is no haccp either.
    EXPECT_EQ(query.toString(QUrl::FullyDecoded), QStringLiteral("action=ip_print_test&protocol=escpos&paper_width=80"));

    struct Case {
        QString host, port, message;
        QStringList types;
        bool haccp;
    };
    // The first case has a public address with a good port, the second a good address with a port
    // that is not a number, so each message has one cause.
    const QList<Case> failures{
        {"8.8.8.8", "9100", QStringLiteral("Adresse IP locale invalide."), {}, false},
        {"127.0.0.1", "abc", QString::fromUtf16(u"Port d’impression invalide."), {}, false},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.host.toStdString() + ":" + c.port.toStdString());
        const qsizetype tickets = printerServer.ticketQueries.size();
        retype(fieldEdit(dialog, QStringLiteral("Adresse IP")), c.host);
        retype(fieldEdit(dialog, QStringLiteral("Port")), c.port);
        press(dialog, QStringLiteral("Impression de test"));
        ASSERT_TRUE(waitFor([&] { return !dialog->testing() && !dialog->status().isEmpty(); }));
        EXPECT_EQ(dialog->status(), c.message);
        EXPECT_TRUE(dialog->statusIsError());
        EXPECT_EQ(printerServer.ticketQueries.size(), tickets + 1); // the ticket came first
    }
    // Still the one connection of the successful print: both refusals came before any contact with
    // the printer.
    EXPECT_EQ(connections, 1);

    // HACCP labels only: the HACCP ticket, in the language typed.
    click(checkNamed(dialog, QString::fromUtf16(u"Ticket de préparation")));
    // Receipts were unticked at the start and preparation tickets just now, which leaves HACCP as
    // the single type.
    click(checkNamed(dialog, QString::fromUtf16(u"Étiquette HACCP")));
    ASSERT_TRUE(choose(selectNamed(dialog, QString::fromUtf16(u"Protocole d’impression")), QStringLiteral("TSPL")));
    retype(fieldEdit(dialog, QStringLiteral("Port")), QString::number(printer.port()));
    press(dialog, QStringLiteral("Impression de test"));
    ASSERT_TRUE(printer.waitForJobs(2));
    // TSPL brings the label height, the dpi and the gap into the query, at the defaults of the
    // form, and the single HACCP type adds haccp=1.
    EXPECT_EQ(printerServer.ticketQueries.last().toString(QUrl::FullyDecoded),
              QStringLiteral("action=ip_print_test&protocol=tspl&paper_width=80&label_height=40&dpi=203&label_gap=2&haccp=1"));
    EXPECT_EQ(printerServer.count(QStringLiteral("save")), 0); // no save needed
}

TEST_F(PrinterDialog, SavingAndTestingExcludeEachOther)
{
    RawPrintPolicyScope loopback;
    PrinterEmulator printer;
    printerServer.configured = true;
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    fillIpPrinter(dialog, QStringLiteral("Bar"), QStringLiteral("127.0.0.1"), QString::number(printer.port()));

    // The ticket's answer is held, which keeps the test print pending until the test releases it.
    printerServer.holdTickets = true;
    press(dialog, QStringLiteral("Impression de test"));
    ASSERT_TRUE(waitFor([&] { return printerServer.heldTickets.size() == 1; }));
    EXPECT_TRUE(dialog->testing());
    // The button stays visible but has no action while the test print runs.
    EXPECT_FALSE(static_cast<P4VPaintedButton *>(buttonNamed(dialog, QStringLiteral("Ajouter")))->hasOnTap());
    // submit() and chooseMode() are called directly, past the controls, so the dialog itself has
    // to ignore them: no save goes out and the mode stays ip.
    runTask(dialog->submit(false));
    dialog->chooseMode(QStringLiteral("default"));
    EXPECT_EQ(dialog->form().mode, QStringLiteral("ip"));
    EXPECT_EQ(printerServer.count(QStringLiteral("save")), 0);
    printerServer.heldTickets.first()->respond(printerServer.ticketAnswer());
    ASSERT_TRUE(waitFor([&] { return !dialog->testing(); }));

    // Now the other way round: the save is held, and it is the test print that must not start.
    printerServer.holdChanges = true;
    press(dialog, QStringLiteral("Ajouter"));
    ASSERT_TRUE(waitFor([&] { return printerServer.heldChanges.size() == 1; }));
    EXPECT_TRUE(dialog->saving());
    const qsizetype tickets = printerServer.ticketQueries.size();
    // Returns without asking for a ticket, so the count taken just before does not move.
    runTask(dialog->testIp());
    EXPECT_EQ(printerServer.ticketQueries.size(), tickets);
    // The documents stay editable meanwhile.
    click(checkNamed(dialog, QString::fromUtf16(u"Étiquette HACCP")));
    // This tick comes after the save was sent, so the held request does not contain it.
    EXPECT_TRUE(dialog->form().types.contains(QStringLiteral("haccp")));
    // Answers with the last recorded request, which must therefore be the held save. The dialog
    // closes on that answer.
    printerServer.releaseChanges();
    ASSERT_TRUE(waitClosed(tab.get()));
}

TEST_F(PrinterDialog, AFailedSaveKeepsTheDialogAndItsFields)
{
    printerServer.configured = true;
    auto tab = printersTab();
    CompanyPrinterDialog *dialog = openPrinter(*tab);
    ASSERT_NE(dialog, nullptr);
    fillIpPrinter(dialog, QStringLiteral("Bar"), QStringLiteral("192.168.1.50"), QString());
    // Used for one change and then cleared by the fake server, which returns it before touching
    // its printers, so nothing is stored.
    printerServer.changeAnswer = FakeResponse::json(R"({"ok":false,"message":"Port d’impression invalide."})", 422);
    press(dialog, QStringLiteral("Ajouter"));
    // Waits for the request as well as for the end of the save, since saving() is also false
    // before it starts.
    ASSERT_TRUE(waitFor([&] { return printerServer.count(QStringLiteral("save")) == 1 && !dialog->saving(); }));
    EXPECT_EQ(textAt(lastChange(), "port"), QString()); // sent as typed: the server refuses
    EXPECT_EQ(dialog->status(), QString::fromUtf16(u"Port d’impression invalide."));
    EXPECT_TRUE(dialog->statusIsError());
    // The same object is still on top, so what was typed is kept, not filled in again.
    EXPECT_EQ(openDialog(tab.get()), dialog);
    EXPECT_EQ(dialog->field(QStringLiteral("host"))->text(), QStringLiteral("192.168.1.50"));
    EXPECT_TRUE(printCard(*tab)->printers().empty());
}

TEST_F(PrinterDialog, TheBodyKeepsTheLightPaletteInBothThemes)
{
    printerServer.configured = true;
    printerServer.printers = json::parse(R"([{"id":5,"name":"Etiquettes HACCP","method":"ip","host":"192.168.1.40",
        "protocol":"tspl","types":["haccp"]}])").as_array();
    auto tab = printersTab();
    // Taken from the light theme itself, not the current one, so the comparison stays the same in
    // the dark turn.
    const P4VTheme &light = p4vThemeController().lightTheme();
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        // Set before the dialog opens, so that the second dialog is built under the dark theme.
        p4vThemeController().setBrightness(brightness);
        CompanyPrinterDialog *dialog = openPrinter(*tab, 0);
        ASSERT_NE(dialog, nullptr);
        SettingsPrintCheck *row = checkNamed(dialog, QStringLiteral("Impression via adresse IP"));
        EXPECT_EQ(p4vSettingsColors(row).onSurface, light.onSurface);
        EXPECT_EQ(p4vSettingsColors(row).pageBackground, light.background);
        QTest::qWait(250); // the opening transition
        const bool dark = brightness == P4VBrightness::dark;
        EXPECT_FALSE(saveScreenshot(topRoute(tab.get()), dark ? QStringLiteral("settings-printers-dialog-dark")
                                                              : QStringLiteral("settings-printers-dialog-light"))
                         .isEmpty());
        // Closes the dialog without saving. The next turn opens a new one from the card, which
        // needs the route and its fade to be gone.
        topRoute(tab.get())->dismissFromBarrier();
        ASSERT_TRUE(waitClosed(tab.get()));
    }
    // The controller outlives this test, so the light theme is put back for the next ones.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test

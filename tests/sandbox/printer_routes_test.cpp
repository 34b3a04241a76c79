// The sandbox's printer directory ("printer_directory" of "/settings.php"), its test tickets
// ("ip_print_test") and the ticket layout editor's page.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Checks the printer side of the settings as an administrator: the stored directory, the test
// tickets in three printer languages and the page that edits the ticket layout. directory() wraps
// an action in the settings envelope, and printers() takes the list out of its reply. The
// directory case is one long story in which the first save, the edit and the deletion depend on
// one another. The other two cases stand alone and compare the content of what is served as well
// as the status.
class PrinterRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    // The data is pasted into the envelope as it is, so it must be one complete JSON value. An
    // empty token stands for the administrator; a call without any sign-in has to use api()
    // directly.
    Answer directory(const QByteArray &data, const QByteArray &token = {})
    {
        return api("POST", QStringLiteral("/settings.php"), token.isEmpty() ? admin : token,
                   QByteArray(R"({"action":"printer_directory","data":)") + data + "}");
    }
    static json::array printers(const Answer &answer) { return arrayOf(member(answer.json, "printers")); }

    QByteArray admin;
};

TEST_F(PrinterRoutes, SavesDeletesAndTheFirstSaveTakesTheDeviceNetworkPrinters)
{
    Answer listed = directory(R"({"action":"list"})");
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    EXPECT_TRUE(printers(listed).empty());
    // Not configured yet: this is what makes the next save the first one, the only one that takes
    // over the device's printers.
    EXPECT_EQ(boolOf(member(listed.json, "configured")), false);

    // The first save: the device's own printer comes along; the Expedy keys never come back.
    Answer first = directory(R"({"action":"save","id":"","name":"Caisse","method":"ip","host":"192.168.1.30","port":"9100",
        "sid":"secret-sid","token":"secret-token","types":["receipt","other"],
        "legacy_ip":[{"host":"192.168.1.20","port":9100,"name":"Ancienne"},{"host":"8.8.8.8.8"}]})");
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(boolOf(member(first.json, "configured")), true);
    // The saved printer and one of the two legacy entries make 2. The other legacy host has five
    // number groups, is no valid address and is dropped without failing the save.
    ASSERT_EQ(printers(first).size(), 2u);
    // The printer taken over is placed before the one just saved, which fixes the indexes used
    // below.
    EXPECT_EQ(textOf(member(printers(first)[0], "name")), QStringLiteral("Ancienne"));
    // A copy, because printers() returns a temporary array that is gone after this statement.
    const json::value saved = printers(first)[1];
    EXPECT_EQ(textOf(member(saved, "name")), QStringLiteral("Caisse"));
    EXPECT_EQ(json::serialize(*member(saved, "types")), R"(["receipt","other"])");
    // Both posted keys contain this word, so one search through the raw body covers them wherever
    // they might appear.
    EXPECT_FALSE(first.body.contains("secret"));

    // Later saves: legacy printers ignored; an edit keeps its id.
    const QString id = textOf(member(saved, "id"));
    Answer edited = directory(QStringLiteral(R"({"action":"save","id":%1,"name":"Bar","method":"ip","host":"192.168.1.31","port":"9100",
        "legacy_ip":[{"host":"192.168.1.22"}]})").arg(id).toUtf8());
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    // Still 2: the edit changed its entry in place, and the legacy host, though well formed this
    // time, was ignored because the directory is already configured.
    ASSERT_EQ(printers(edited).size(), 2u);
    EXPECT_EQ(textOf(member(printers(edited)[1], "name")), QStringLiteral("Bar"));
    EXPECT_EQ(textOf(member(printers(edited)[1], "id")), id);

    // Refusals come from here, with their sentence.
    struct Case {
        const char *data;
        const char16_t *message;
    };
    // Each case breaks one rule: no name, a port that is not a number, an unknown method, an id
    // that does not exist.
    for (const Case &c : {Case{R"({"action":"save","id":"","name":"","method":"ip"})", u"Le nom de l’imprimante est obligatoire."},
                          Case{R"({"action":"save","id":"","name":"X","method":"ip","host":"192.168.1.5","port":"abc"})",
                               u"Port d’impression invalide."},
                          Case{R"({"action":"save","id":"","name":"X","method":"fax"})", u"Mode d’impression inconnu."},
                          Case{R"({"action":"delete","id":999})", u"Imprimante introuvable."}}) {
        const Answer refused = directory(c.data);
        // Any error status will do; it is the sentence shown to the user that is compared exactly.
        EXPECT_GE(refused.status, 400) << c.data;
        EXPECT_EQ(textOf(member(refused.json, "message")), QString::fromUtf16(c.message)) << c.data;
    }

    Answer removed = directory(QStringLiteral(R"({"action":"delete","id":%1})").arg(id).toUtf8());
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();
    // Only the edited printer is deleted; the one taken over by the first save remains.
    EXPECT_EQ(printers(removed).size(), 1u);

    // No relay connected: no agents. Without "page_business": refused.
    const Answer agents = directory(R"({"action":"relay_printers"})");
    ASSERT_EQ(agents.status, 200);
    // Having no agent is a normal answer with an empty list, not an error.
    EXPECT_TRUE(arrayOf(member(agents.json, "agents")).empty());
    EXPECT_EQ(directory(R"({"action":"list"})", signIn(QStringLiteral("manager@maison-lumiere.test"))).status, 403);
}

TEST_F(PrinterRoutes, TestTicketsInEachLanguage)
{
    // Checks the status and decodes the Base64, so the checks below compare the raw bytes meant
    // for the printer.
    const auto ticket = [&](const QString &query) {
        const Answer answer = api("GET", QStringLiteral("/settings.php?action=ip_print_test&") + query, admin);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return QByteArray::fromBase64(textOf(member(answer.json, "bytes_base64")).toLatin1());
    };
    const QByteArray escpos = ticket(QStringLiteral("protocol=escpos&paper_width=80"));
    // ESC @ is the ESC/POS command that resets the printer, so it has to come before any text.
    EXPECT_TRUE(escpos.startsWith("\x1b@"));
    EXPECT_TRUE(escpos.contains("Ticket de test"));
    EXPECT_TRUE(ticket(QStringLiteral("protocol=escpos&paper_width=58&haccp=1")).contains("HACCP"));
    // TSPL states the label size first; 50 and 30 are the width and height from the query, in
    // millimetres.
    EXPECT_TRUE(ticket(QStringLiteral("protocol=tspl&paper_width=50&label_height=30&label_gap=2&dpi=203")).startsWith("SIZE 50 mm,30 mm"));
    // ^XA opens a label in ZPL.
    EXPECT_TRUE(ticket(QStringLiteral("protocol=zpl&paper_width=56&label_height=40&dpi=300")).startsWith("^XA"));
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=ip_print_test&protocol=pcl&paper_width=80"), admin).status, 422);
    // A width that is not a number is refused instead of falling back to a default.
    EXPECT_EQ(api("GET", QStringLiteral("/settings.php?action=ip_print_test&protocol=escpos&paper_width=abc"), admin).status, 422);
}

TEST_F(PrinterRoutes, TheTicketEditorPageForAdministrators)
{
    // The token travels in the address here, and api() is given none.
    const Answer page = api("GET", QStringLiteral("/ticket_appearance_webview.php?token=%1&theme=dark&embedded=1&picker=app")
                                       .arg(QString::fromLatin1(admin)));
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    // Looks for fixed pieces of the page, not its full text. The last one shows that theme=dark
    // from the query reached the page's markup.
    for (const char *part : {"p4v-ticket-appearance", "<main", "P4VTicketAppearance", "window.p4vSetTicketImage", R"(data-theme="dark")"})
        EXPECT_TRUE(page.body.contains(part)) << part;
    EXPECT_EQ(api("GET", QStringLiteral("/ticket_appearance_webview.php?theme=light")).status, 401);
    const QByteArray manager = signIn(QStringLiteral("manager@maison-lumiere.test"));
    // This token is valid but belongs to a manager, hence 403 where the request without a token
    // got 401.
    EXPECT_EQ(api("GET", QStringLiteral("/ticket_appearance_webview.php?token=%1").arg(QString::fromLatin1(manager))).status, 403);

    // A save keeps PNG or JPEG pictures only.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\nrest", 12).toBase64();
    const Answer saved = api("POST", QStringLiteral("/ticket_appearance_webview.php"), admin,
                             QByteArray(R"({"header_text":"Bienvenue","header_image":{"name":"logo.png","data_url":"data:image/png;base64,)")
                                 + png + R"("},"footer_image":null})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(textOf(member(saved.json, "message")), QStringLiteral("Personnalisation des tickets enregistrée."));
    // The data claims to be a PNG but begins like a GIF, so the declared type alone does not let
    // it in. The length 8 is given explicitly because the last byte is zero, and without it the
    // array would stop before that byte.
    const Answer gif = api("POST", QStringLiteral("/ticket_appearance_webview.php"), admin,
                           QByteArray(R"({"header_image":{"name":"a.gif","data_url":"data:image/png;base64,)")
                               + QByteArray("GIF89a\x01\x00", 8).toBase64() + R"("}})");
    EXPECT_EQ(gif.status, 422);
}

} // namespace
} // namespace p4v::test

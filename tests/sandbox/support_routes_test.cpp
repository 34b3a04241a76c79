// The sandbox's support: tickets listed, filtered, created with a picture that is then served,
// answered and closed; the help centre; the phone-support code and its lifetime.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// The administrator's token is used for the API calls. Subjects, messages and pictures travel as
// base64 inside JSON that is put together by hand, so accents and raw bytes need no escaping
// there.
class SupportRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    Answer post(const QString &route, const QByteArray &body) { return api("POST", route, admin, body); }
    static QByteArray b64(const char *text) { return QByteArray(text).toBase64(); }

    QByteArray admin;
};

TEST_F(SupportRoutes, TicketsAreCreatedAnsweredAndClosed)
{
    const Answer list = api("GET", QStringLiteral("/support_tickets.php"), admin);
    ASSERT_EQ(list.status, 200) << list.body.toStdString();
    // The fixtures bring two tickets, of which one is closed and one matches "uber". These counts
    // have to be checked before the test adds its own ticket.
    ASSERT_EQ(arrayOf(member(list.json, "tickets")).size(), 2u);
    EXPECT_EQ(arrayOf(member(api("GET", QStringLiteral("/support_tickets.php?st=closed"), admin).json, "tickets")).size(), 1u);
    EXPECT_EQ(arrayOf(member(api("GET", QStringLiteral("/support_tickets.php?q=uber"), admin).json, "tickets")).size(), 1u);

    // The eight bytes of the PNG signature and four of filler, 12 in all. The length is given
    // explicitly. This is enough to be accepted as a picture, although no image could be decoded
    // from it.
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
    // The message is long enough, so it is the two-letter subject that is refused.
    EXPECT_EQ(post(QStringLiteral("/support_tickets.php"), "{\"subject_b64\":\"" + b64("ab") + "\",\"message_b64\":\"" + b64("assez long") + "\"}").status, 422);
    // Subject and message are acceptable here, which leaves the attachment's content as the reason
    // for the 422.
    EXPECT_EQ(post(QStringLiteral("/support_tickets.php"), "{\"subject_b64\":\"" + b64("Caisse") + "\",\"message_b64\":\"" + b64("bloquée ce matin")
                   + "\",\"attachment_base64\":\"" + QByteArray("not a picture").toBase64() + "\"}").status, 422);
    const Answer created = post(QStringLiteral("/support_tickets.php"),
                                "{\"subject_b64\":\"" + b64("Caisse") + "\",\"category\":\"Technique\",\"priority\":\"urgent\","
                                "\"message_b64\":\"" + b64("Bloquée ce matin") + "\",\"attachment_name\":\"a.png\","
                                "\"attachment_mime\":\"image/png\",\"attachment_base64\":\"" + png.toBase64() + "\"}");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    // The code given at creation is the key for reading the ticket, replying to it and closing it.
    const QString code = textOf(member(*member(created.json, "ticket"), "code"));
    const Answer detail = api("GET", QStringLiteral("/support_tickets.php?ticket=") + code, admin);
    const json::array messages = arrayOf(member(detail.json, "messages"));
    // The text sent at creation becomes the ticket's first message, and the picture hangs on that
    // message, not on the ticket.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(textOf(member(*member(detail.json, "ticket"), "priority")), QStringLiteral("urgent"));
    const QString path = textOf(member(messages[0], "attachment_path"));
    // The path is requested exactly as the server gave it, without the API's base path and with an
    // empty token, and must return the same 12 bytes.
    const Answer picture = send("GET", path, {});
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, png);

    ASSERT_EQ(post(QStringLiteral("/support_tickets.php"), "{\"action\":\"reply\",\"ticket_code\":\"" + code.toUtf8()
                   + "\",\"message_b64\":\"" + b64("Toujours") + "\"}").status, 200);
    ASSERT_EQ(post(QStringLiteral("/support_tickets.php"), "{\"action\":\"status\",\"ticket_code\":\"" + code.toUtf8()
                   + "\",\"status\":\"closed\"}").status, 200);
    const Answer after = api("GET", QStringLiteral("/support_tickets.php?ticket=") + code, admin);
    // The opening message and the reply make two: closing the ticket adds no message of its own.
    EXPECT_EQ(arrayOf(member(after.json, "messages")).size(), 2u);
    EXPECT_EQ(textOf(member(*member(after.json, "ticket"), "status")), QStringLiteral("closed"));
    EXPECT_EQ(api("GET", QStringLiteral("/support_tickets.php?ticket=NOPE"), admin).status, 404);
}

TEST_F(SupportRoutes, HelpCentreAndSupportCode)
{
    const Answer help = api("GET", QStringLiteral("/help_center.php"), admin);
    ASSERT_EQ(help.status, 200);
    EXPECT_EQ(arrayOf(member(help.json, "topics")).size(), 4u);

    // Before a code has been made, asking for the status gives an empty code.
    const Answer none = post(QStringLiteral("/support_code.php"), R"({"action":"status"})");
    EXPECT_EQ(textOf(member(none.json, "code")), QString());
    const Answer made = post(QStringLiteral("/support_code.php"), R"({"action":"generate_manual"})");
    EXPECT_EQ(textOf(member(made.json, "code")).size(), 6);
    // The code lasts 300 seconds from the moment it is made, and no time is counted as passed yet.
    EXPECT_EQ(member(made.json, "remaining_seconds")->to_number<int>(), 300);
    // 301 seconds is one more than the lifetime, so the code has run out without the test having
    // to wait. The lambda keeps its own copy of the time, so the server's clock stands still from
    // here on.
    const QDateTime later = QDateTime::currentDateTime().addSecs(301);
    server.setClock([later] { return later; });
    EXPECT_EQ(textOf(member(post(QStringLiteral("/support_code.php"), R"({"action":"status"})").json, "code")), QString());
}

} // namespace
} // namespace p4v::test

// The counter's new orders in the sandbox: a repeated request id answers the same order, a ticket
// photo makes an order, the mode change, the customer search and the quote.
#include <QBuffer>
#include <QImage>

#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Draws a blank 24 by 32 picture and encodes it in memory. The result is raw PNG bytes, so a
// caller must base64 them before putting them in a JSON body.
QByteArray pngTicket()
{
    QImage image(24, 32, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; the fill makes the encoded bytes the same on each
    // run.
    image.fill(Qt::white);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The steps build on each other: the order opened by the first post is repeated, then its id is
// carried into the mode change.
TEST_F(SandboxServerTest, CheckoutCreatesOnceForARequestIdAndChangesModes)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    const Answer options = api("GET", QStringLiteral("/settings.php?action=checkout_get"), token);
    ASSERT_EQ(options.status, 200) << options.body.toStdString();
    EXPECT_EQ(boolOf(member(objectOf(member(options.json, "checkout")), "checkout_ask_covers")), true);
    EXPECT_EQ(boolOf(member(objectOf(member(options.json, "checkout")), "checkout_ask_customer")), false);

    // The compiler joins the two raw strings into one JSON text. It is kept in a variable because
    // the same bytes are posted twice below.
    const QByteArray body = R"({"dbt_service":"04:00:00","checkout":{"request_id":"0123456789abcdef0123456789abcdef",)"
                            R"("mode":"sp","cover_count":3,"table_number":"12"}})";
    const Answer first = api("POST", QStringLiteral("/order_new.php"), token, body);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const json::object order = objectOf(member(first.json, "order"));
    EXPECT_EQ(textOf(member(order, "mode")), "sp");
    EXPECT_EQ(intOf(member(order, "cover_count")), 3);
    EXPECT_EQ(textOf(member(order, "table_number")), "12");
    EXPECT_TRUE(arrayOf(member(order, "items")).empty());
    // Same request_id, so the answer must carry the id of the first order instead of opening a
    // second one.
    const Answer again = api("POST", QStringLiteral("/order_new.php"), token, body);
    EXPECT_EQ(intOf(member(objectOf(member(again.json, "order")), "id")), intOf(member(order, "id")));

    // To a delivery with a customer on file; the form's phone wins.
    const QByteArray change = QStringLiteral(R"({"order_id":%1,"mode":"del","checkout":{"mode":"del","customer":{"client_id":2,)"
                                             R"("prenom":"Karim","nom":"Benali","phone":"07 00 00 00 01","adresse":"21 boulevard Voltaire",)"
                                             R"("complement":"","zip":"75011","city":"Paris","pays":"France","note":"Sonner"}}})")
                                  .arg(intOf(member(order, "id")).value_or(0))
                                  .toUtf8();
    // The body names the order opened above through its id. Should that id be missing, value_or(0)
    // sends order 0 and the status check below stops the test.
    const Answer changed = api("POST", QStringLiteral("/order_mode.php"), token, change);
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    const json::object delivery = objectOf(member(changed.json, "order"));
    EXPECT_EQ(textOf(member(delivery, "mode")), "del");
    EXPECT_EQ(intOf(member(delivery, "customer_id")), 2);
    EXPECT_EQ(textOf(member(delivery, "phone")), "07 00 00 00 01");
    // The order had table 12 while its mode was "sp"; the change to "del" must drop it.
    EXPECT_FALSE(member(delivery, "table_number"));
    EXPECT_EQ(boolOf(member(objectOf(member(changed.json, "delivery_quote")), "ok")), true);
    // An unknown mode is refused as bad input with 422. It is tried on another order, so it does
    // not depend on the state left by the change above.
    EXPECT_EQ(api("POST", QStringLiteral("/order_mode.php"), token, R"({"order_id":1001,"mode":"xx","checkout":{}})").status, 422);
}

// The two scans run while the register is open; closing it has to come last because new orders are
// refused from then on.
TEST_F(SandboxServerTest, ATicketPhotoMakesAnOrderAndAClosedRegisterRefuses)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    // The base64 alphabet has no quote or backslash, so the text can be pasted into the JSON
    // without escaping.
    const QByteArray scan = R"({"scan":{"request_id":"aa","photo_base64":"data:image/png;base64,)" + pngTicket().toBase64() + R"("}})";
    const Answer made = api("POST", QStringLiteral("/order_new.php"), token, scan);
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    // The picture is blank, so the two items cannot have been read from it: what is held here is
    // that a decodable image gives an order with two lines.
    EXPECT_EQ(arrayOf(member(objectOf(member(made.json, "order")), "items")).size(), 2u);
    // "AAAA" is well-formed base64 but gives only three bytes, fewer than the eight of a PNG
    // signature, so the picture is what gets refused.
    const Answer garbled = api("POST", QStringLiteral("/order_new.php"), token,
                               R"({"scan":{"request_id":"bb","photo_base64":"data:image/png;base64,AAAA"}})");
    EXPECT_EQ(garbled.status, 422);
    // The flag is set directly in the server's memory, not through a route. A valid order then
    // gets 409, a conflict with the state, and not the 422 of bad input.
    server.restaurant().establishment(1)->cashRegisterOpen = false;
    EXPECT_EQ(api("POST", QStringLiteral("/order_new.php"), token, R"({"checkout":{"mode":"ae"}})").status, 409);
}

TEST_F(SandboxServerTest, CustomerSearchAndQuote)
{
    const QByteArray token = signIn(QStringLiteral("admin@maison-lumiere.test"));
    // The lower-case "kar" has to find a name written with a capital, so the search ignores case.
    const Answer byName = api("GET", QStringLiteral("/customer_search.php?q=kar&limit=8"), token);
    ASSERT_EQ(arrayOf(member(byName.json, "customers")).size(), 1u);
    EXPECT_EQ(textOf(member(arrayOf(member(byName.json, "customers")).at(0), "first_name")), "Karim");
    const Answer byPhone = api("GET", QStringLiteral("/customer_search.php?q=0612&limit=8"), token);
    EXPECT_EQ(arrayOf(member(byPhone.json, "customers")).size(), 1u);

    // send() takes the whole path, so the API prefix is added by hand. The body is form-encoded,
    // not JSON, and a "+" in it stands for a space.
    const Answer quote = send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/delivery_quote.php"), token,
                              "adresse=5+rue+Keller&zip=75011&city=Paris&pays=France", 5000,
                              {{"content-type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(quote.status, 200) << quote.body.toStdString();
    EXPECT_TRUE(textOf(member(quote.json, "message")).startsWith(QStringLiteral("Livraison possible")));
    const Answer far = send("POST", QLatin1String(SandboxServer::apiBasePath) + QStringLiteral("/delivery_quote.php"), token,
                            "adresse=1+rue+X&zip=69001&city=Lyon&pays=France", 5000,
                            {{"content-type", "application/x-www-form-urlencoded"}});
    // An address out of reach is told by the status itself, not by a 200 with a negative message.
    EXPECT_EQ(far.status, 422);
}

} // namespace
} // namespace p4v::test

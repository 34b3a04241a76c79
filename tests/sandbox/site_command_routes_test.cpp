// The sandbox's "/site_commande.php": the site kept per establishment and checked, the reviews'
// flags, and the custom domain from the check to the live domain the control route sets.
#include "sandbox_test_support.h"

namespace p4v::test {
namespace {

// Each test signs the administrator in anew and sends that token with every post and get. The
// tests read through get again after a save, so they check what the server kept and not only what
// the save answered.
class SiteCommandRoutes : public SandboxServerTest {
protected:
    void SetUp() override
    {
        SandboxServerTest::SetUp();
        admin = signIn(QStringLiteral("admin@maison-lumiere.test"));
    }
    Answer post(const QByteArray &body) { return api("POST", QStringLiteral("/site_commande.php"), admin, body); }
    Answer get() { return api("GET", QStringLiteral("/site_commande.php?action=get"), admin); }
    static json::object site(const Answer &answer) { return objectOf(member(answer.json, "site")); }

    QByteArray admin;
};

TEST_F(SiteCommandRoutes, SiteIsKeptCheckedAndReviewed)
{
    const Answer read = get();
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    EXPECT_EQ(textOf(member(site(read), "restaurant_name")), QString::fromUtf16(u"Maison Lumière Bastille"));
    EXPECT_FALSE(arrayOf(member(read.json, "products")).empty());
    EXPECT_EQ(arrayOf(member(read.json, "reviews")).size(), 3u);
    EXPECT_FALSE(textOf(member(read.json, "domain_price")).isEmpty());

    // The data is cleaned on save and not refused: the spaces around the name go, "Chez-Lumiere"
    // becomes "chezlumiere" without its hyphen, and of Monday's two periods the one with blank
    // times is dropped, which leaves one.
    const Answer saved = post(R"({"action":"save","data":{"restaurant_name":"  Chez Lumiere ","subdomain":"Chez-Lumiere",
        "opening_hours":{"mon":[{"start":"10:00","end":"14:00"},{"start":"","end":""}]},"pickup_enabled":true}})");
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(textOf(member(site(get()), "restaurant_name")), QStringLiteral("Chez Lumiere"));
    EXPECT_EQ(textOf(member(site(get()), "subdomain")), QStringLiteral("chezlumiere"));
    EXPECT_EQ(arrayOf(member(objectOf(member(site(get()), "opening_hours")), "mon")).size(), 1u);
    // A name made of a single space counts as no name, in line with the trimming seen above.
    EXPECT_EQ(post(R"({"action":"save","data":{"restaurant_name":" "}})").status, 422);
    // A blank period is dropped, but one with an impossible hour such as 25:00 refuses the whole
    // save.
    EXPECT_EQ(post(R"({"action":"save","data":{"restaurant_name":"A","opening_hours":{"tue":[{"start":"25:00","end":"26:00"}]}}})").status, 422);

    // Only review 101 is sent, though the site has three. The check below reads index 0 of the
    // answer, so it relies on 101 being listed first.
    const Answer reviewed = post(R"({"action":"save_reviews","reviews":[{"id":101,"is_published":false}]})");
    ASSERT_EQ(reviewed.status, 200) << reviewed.body.toStdString();
    EXPECT_EQ(boolOf(member(arrayOf(member(reviewed.json, "reviews")).at(0), "is_published")), false);
    // An employee without the page is refused.
    EXPECT_EQ(api("GET", QStringLiteral("/site_commande.php?action=get"), signIn(QStringLiteral("cuisine@maison-lumiere.test"))).status, 403);
}

TEST_F(SiteCommandRoutes, DomainGoesFromCheckToOrderToLive)
{
    // The verdict of a check is read from the "status" field of the answer: a name already taken
    // gives "unavailable", a malformed one gives "error".
    EXPECT_EQ(textOf(member(post(R"({"action":"domain_check","domain":"maison-lumiere.fr"})").json, "status")),
              QStringLiteral("unavailable"));
    EXPECT_EQ(textOf(member(post(R"({"action":"domain_check","domain":"-bad-"})").json, "status")), QStringLiteral("error"));
    // The check takes the full domain in any case, while the order below names only "chez-lea";
    // the domain that goes live is "chez-lea.fr".
    const Answer check = post(R"({"action":"domain_check","domain":"Chez-Lea.FR"})");
    EXPECT_EQ(boolOf(member(check.json, "orderable")), true);
    // An order needs two values read beforehand: the quote from this check and the consent version
    // from the site's own answer.
    const QString quote = textOf(member(check.json, "quote"));
    const QString consent = textOf(member(get().json, "domain_consent_version"));
    // The consent is current here, so the 409 comes from the outdated quote. The refusal places no
    // order, since the next request with the right quote is accepted.
    EXPECT_EQ(post(R"({"action":"domain_order","domain":"chez-lea","quote":"old","consent":")" + consent.toUtf8() + R"("})").status, 409);
    const Answer order = post(R"({"action":"domain_order","domain":"chez-lea","quote":")" + quote.toUtf8()
                              + R"(","consent":")" + consent.toUtf8() + R"("})");
    ASSERT_EQ(order.status, 200) << order.body.toStdString();
    EXPECT_EQ(textOf(member(order.json, "status")), QStringLiteral("submitted"));
    EXPECT_EQ(textOf(member(post(R"({"action":"domain_status"})").json, "status")), QStringLiteral("submitted"));
    // With an order already submitted, a further one without a consent version is answered with
    // 409.
    EXPECT_EQ(post(R"({"action":"domain_order","domain":"chez-lea","quote":")" + quote.toUtf8() + R"("})").status, 409);

    // The order stays "submitted" until this control route moves it. The route lies outside the
    // API's base path and is called with an empty token; once it has run, the site carries the
    // domain as its custom_domain.
    const Answer live = send("POST", QStringLiteral("/__sandbox/site_domain"), {}, R"({"status":"active"})");
    ASSERT_EQ(live.status, 200) << live.body.toStdString();
    EXPECT_EQ(textOf(member(post(R"({"action":"domain_status"})").json, "status")), QStringLiteral("active"));
    EXPECT_EQ(textOf(member(site(get()), "custom_domain")), QStringLiteral("chez-lea.fr"));
}

} // namespace
} // namespace p4v::test

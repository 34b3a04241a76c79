// The checkout's rules: custom covers, the body of the last step,
// the customer form's telephone numbers and its first values taken from the order.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "orders/orders_test_support.h"
#include "orders/rules/checkout_rules.h"

using namespace p4v::test;

namespace {

// Checks the checkout's pure rules, with no window or server: text or an order's JSON goes in, and
// the parsed number, formatted text or serialized object is compared with the expected value. The
// table-driven tests print the failing input or case name, so one broken row can be found among
// many. The customer draft links two of the rules: it is first filled from an order, then turned
// into the map that is saved.
TEST(CheckoutRules, CustomCoversAreWholeNumbersFromOneToTheLargestInt)
{
    EXPECT_EQ(p4vParseCustomCovers(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(p4vParseCustomCovers(QStringLiteral("1")), 1);
    EXPECT_EQ(p4vParseCustomCovers(QStringLiteral("2147483647")), 2147483647);
    // The two large values would turn negative if cut to 32 bits, so they must be refused and not
    // truncated.
    for (const char *bad : {"", "0", "-3", "12a", "3000000000", "2147483648", "1.5", "0x10"})
        EXPECT_FALSE(p4vParseCustomCovers(QString::fromLatin1(bad))) << bad;
}

TEST(CheckoutRules, BodyKeysInOrderAndOnlyWhenGiven)
{
    P4VCheckoutAnswers answers;
    answers.modeKey = QStringLiteral("sp");
    // Answers not given leave no key behind, not even a null one.
    EXPECT_EQ(boost::json::serialize(p4vCheckoutBody(std::nullopt, answers)), R"({"mode":"sp"})");
    answers.covers = 4;
    answers.table = QStringLiteral("12");
    boost::json::object customer;
    customer["prenom"] = "Zoé";
    answers.customer = customer;
    // The comparison is on text, so request_id must come first and the customer last.
    EXPECT_EQ(boost::json::serialize(p4vCheckoutBody(QStringLiteral("abc"), answers)),
              R"({"request_id":"abc","mode":"sp","cover_count":4,"table_number":"12","customer":{"prenom":"Zoé"}})");
}

TEST(CheckoutRules, Phones)
{
    // Each row holds the text, its formatted form and whether it is valid. Ten digits are enough
    // to be valid, French or not: "+44 20 7946 0958" has twelve, and the first ten give "44 20 79
    // 46 09".
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {"0612345678", "06 12 34 56 78", true},
        {"06 12 34 56 78 9", "06 12 34 56 78", true}, // more than ten: the first ten count
        {"061", "06 1", false},
        {"0612345", "06 12 34 5", false},
        // A French number in international form is the national one, never its first ten digits.
        {"+33 6 12 34 56 78", "06 12 34 56 78", true},
        {"+33612345678", "06 12 34 56 78", true},
        {"0033 6 12 34 56 78", "06 12 34 56 78", true},
        {"+33 (0)6 12 34 56 78", "33 06 12 34 56", true}, // not +33 and nine digits: digits as they come
        {"+44 20 7946 0958", "44 20 79 46 09", true},
        {"06.12.34.56.78", "06 12 34 56 78", true},
        {"", "", false},
    };
    for (const auto &[text, formatted, valid] : cases) {
        EXPECT_EQ(p4vCheckoutFormatPhone(text), formatted) << text.toStdString();
        EXPECT_EQ(p4vCheckoutValidPhone(text), valid) << text.toStdString();
    }
}

struct DraftCase {
    const char *name;
    const char *order;
    QString firstName, lastName, adresse, zip, city;
};

TEST(CheckoutRules, FirstValuesFromTheOrder)
{
    // Values made only of zeros count as missing, and the one-line address then fills the gaps:
    // from "3 rue Keller, 75011 Paris" come the street "3 rue Keller", the postcode 75011 and, as
    // city, the whole last piece "75011 Paris". Real values are kept, only trimmed, even when a
    // one-line address is present.
    const std::vector<DraftCase> cases = {
        {"three-word name", R"({"customer":"Jean Paul Martin"})", "Jean", "Paul Martin", "", "", ""},
        {"one-word name", R"({"customer":" Zoé "})", "Zoé", "", "", "", ""},
        {"platform name first", R"({"customer":"Caisse","platform_client":"Léa B."})", "Léa", "B.", "", "", ""},
        {"two-piece one-line address", R"({"address":"12 rue Oberkampf, 75011 Paris"})", "", "",
         "12 rue Oberkampf, 75011 Paris", "75011", "75011 Paris"},
        {"zero placeholders", R"({"adresse":"0","zip":"00000","city":"0","address":"3 rue Keller, 75011 Paris"})", "", "",
         "3 rue Keller", "75011", "75011 Paris"},
        {"zero placeholders without a line", R"({"adresse":"0","zip":"000-00","city":" 0 "})", "", "", "", "", ""},
        {"sur place", R"({"address":"Sur place"})", "", "", "Sur place", "", ""},
        {"british postcode", R"({"adresse":"221B Baker Street","address":"221B Baker Street, London NW1 6XE"})", "", "",
         "221B Baker Street", "NW1 6XE", "London NW1 6XE"},
        {"fields kept", R"({"adresse":" 5 rue Keller ","zip":" 75011","city":"Paris ","address":"x, y"})", "", "",
         "5 rue Keller", "75011", "Paris"},
    };
    for (const DraftCase &c : cases) {
        // The empty second argument means that no telephone is given apart from the order's own.
        const P4VCheckoutCustomerDraft draft = p4vCheckoutCustomerDraft(orderFrom(c.order), QString());
        EXPECT_EQ(draft.firstName, c.firstName) << c.name;
        EXPECT_EQ(draft.lastName, c.lastName) << c.name;
        EXPECT_EQ(draft.adresse, c.adresse) << c.name;
        EXPECT_EQ(draft.zip, c.zip) << c.name;
        EXPECT_EQ(draft.city, c.city) << c.name;
    }
}

TEST(CheckoutRules, PhoneCountryAndTheMapOfTheForm)
{
    const Order order = orderFrom(R"({"customer_id":7,"customer":"Zoé Marin","phone":"+33 6 12 34 56 78","note":"Sonner"})");
    P4VCheckoutCustomerDraft draft = p4vCheckoutCustomerDraft(order, QString());
    EXPECT_EQ(draft.phone, QStringLiteral("06 12 34 56 78"));
    EXPECT_EQ(draft.pays, QStringLiteral("France"));
    // A number passed in wins over the order's and is trimmed and grouped the same way; a blank
    // one, as on the next line, falls back to the order's.
    EXPECT_EQ(p4vCheckoutCustomerDraft(order, QStringLiteral(" 0711223344 ")).phone, QStringLiteral("07 11 22 33 44"));
    EXPECT_EQ(p4vCheckoutCustomerDraft(order, QStringLiteral("  ")).phone, QStringLiteral("06 12 34 56 78"));

    draft.firstName = QStringLiteral(" Zoé ");
    draft.lastName = QStringLiteral(" Marin ");
    const boost::json::object map = p4vCheckoutCustomerMap(draft);
    // Unlike the checkout body, this map keeps its empty fields as empty strings. The client_id is
    // the order's customer_id.
    EXPECT_EQ(boost::json::serialize(map),
              R"({"client_id":7,"prenom":"Zoé","nom":" Marin ","phone":"06 12 34 56 78","adresse":"","complement":"","zip":"","city":"","pays":"France","note":"Sonner"})");
}

TEST(CheckoutRules, MarketplaceButton)
{
    // Blanks around the key are ignored, and the label shows the platform's display name, which
    // can be longer than its key.
    EXPECT_EQ(p4vMarketplaceOrderButtonText(QStringLiteral(" Deliveroo ")), QString::fromUtf16(u"Commande passée via Deliveroo"));
    EXPECT_EQ(p4vMarketplaceOrderButtonText(QStringLiteral("uber")), QString::fromUtf16(u"Commande passée via Uber Eats"));
}

} // namespace

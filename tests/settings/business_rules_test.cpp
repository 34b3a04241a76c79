// The business settings' rules without widgets: delays, amounts, zones, figures and the logo type.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "settings/business_settings_rules.h"

namespace {

namespace json = boost::json;
using settings::DeliveryZone;

// Checks the plain functions behind the business settings form by giving them values and comparing
// the text they return. The form holds delays, amounts and distances as text, so most cases follow
// a value from the server's JSON or the user's typing to the text shown or sent. Bad input never
// raises an error here: it falls back to a default or to a limit.
TEST(BusinessRules, DelayOptionsAndHeldValues)
{
    const std::vector<P4VModalSelectItem> options = settings::delayOptions();
    // From 60 to 1200 seconds in steps of 30: (1200 - 60) / 30 + 1 = 39 options.
    ASSERT_EQ(options.size(), 39u);
    EXPECT_EQ(options.front().value.toString(), QStringLiteral("60"));
    EXPECT_EQ(options.front().label, QStringLiteral("1m00"));
    EXPECT_EQ(options[1].label, QStringLiteral("1m30"));
    EXPECT_EQ(options.back().value.toString(), QStringLiteral("1200"));
    EXPECT_EQ(options.back().label, QStringLiteral("20m00"));
    // 400 seconds are 6 x 60 + 40. Seconds are padded to two digits, minutes are not.
    EXPECT_EQ(settings::delayLabel(400), QStringLiteral("6m40"));
    EXPECT_EQ(settings::delayLabel(5), QStringLiteral("0m05"));

    // A held value off the steps is listed in its place, labelled by the same rule.
    const std::vector<P4VModalSelectItem> held = settings::delayItems(QStringLiteral("400"));
    // The 39 steps and the held 400, which must sit between 390 and 420 and not at the end.
    ASSERT_EQ(held.size(), 40u);
    const auto at = std::find_if(held.begin(), held.end(), [](const auto &item) { return item.value.toString() == "400"; });
    ASSERT_NE(at, held.end());
    EXPECT_EQ(at->label, QStringLiteral("6m40"));
    EXPECT_EQ((at - 1)->value.toString(), QStringLiteral("390"));
    EXPECT_EQ((at + 1)->value.toString(), QStringLiteral("420"));
    // 420 is a step already, so it is not listed twice.
    EXPECT_EQ(settings::delayItems(QStringLiteral("420")).size(), 39u);
    // Values outside the range are kept as well and extend the list at its end or its start: 1500
    // / 60 = 25 minutes.
    EXPECT_EQ(settings::delayItems(QStringLiteral("1500")).back().label, QStringLiteral("25m00"));
    EXPECT_EQ(settings::delayItems(QStringLiteral("10")).front().label, QStringLiteral("0m10"));
}

TEST(BusinessRules, MoneyText)
{
    // A comma counts as a decimal point, negative or unreadable text gives 0.00, and 99.00 is the
    // ceiling. The limit comes before the rounding: 99.999 gives 99.00, where rounding first would
    // give 100.00.
    const struct {
        const char *typed;
        const char *sent;
    } cases[] = {{"2,5", "2.50"}, {"150", "99.00"}, {"3.5.1", "0.00"}, {"", "0.00"},   {"abc", "0.00"},
                 {"-4", "0.00"},  {"3", "3.00"},    {" 2.906 ", "2.91"}, {"1e1", "10.00"}, {"99.999", "99.00"}};
    for (const auto &c : cases)
        EXPECT_EQ(settings::settingsMoneyText(QString::fromLatin1(c.typed)), QLatin1String(c.sent)) << c.typed;
}

TEST(BusinessRules, FiguresReadFromTheAnswer)
{
    // A number and the same number as text read alike, and decimals are cut: 1234.56 gives 1234.
    // What is no number, or is too large like 1e300, gives the default 500. The flag is 1 just for
    // the value one.
    const struct {
        const char *json;
        const char *profitability;
        const char *oneOrZero;
    } cases[] = {{"1234.56", "1234", "0"}, {"\"1234.56\"", "1234", "0"}, {"null", "500", "0"},
                 {"\"beaucoup\"", "500", "0"}, {"1", "1", "1"}, {"\"1\"", "1", "1"}, {"1e300", "500", "0"}};
    for (const auto &c : cases) {
        const json::value value = json::parse(c.json);
        EXPECT_EQ(settings::profitabilityText(value), QLatin1String(c.profitability)) << c.json;
        EXPECT_EQ(settings::oneOrZero(value), QLatin1String(c.oneOrZero)) << c.json;
    }
    // The second argument is the fallback for a missing value; 450.7 is cut to 450, not rounded.
    EXPECT_EQ(settings::secondsText(json::value(nullptr), 400), QStringLiteral("400"));
    EXPECT_EQ(settings::secondsText(json::value(450.7), 400), QStringLiteral("450"));
}

TEST(BusinessRules, ZonesReadAddedAndSent)
{
    const json::value answer = json::parse(R"([
        {"label": "  Centre ", "eta": "15", "km_from": 0, "km_to": "2,5", "fee": 1.9},
        "not a zone",
        {"km_to": 7}
    ])");
    const std::vector<DeliveryZone> zones = settings::readDeliveryZones(answer);
    // Three entries give two zones: the text is skipped, while an object with a single key is kept
    // and filled with zeros.
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0], (DeliveryZone{"Centre", "15", "0.00", "2.50", "1.90"}));
    EXPECT_EQ(zones[1], (DeliveryZone{"", "0", "0.00", "7.00", "0.00"}));
    // An answer with no usable zone gives one default zone, so the form has a row to show.
    for (const char *none : {"null", "[]", "[1, \"a\"]", "{}"})
        EXPECT_EQ(settings::readDeliveryZones(json::parse(none)), std::vector<DeliveryZone>{settings::defaultDeliveryZone()}) << none;
    EXPECT_EQ(settings::defaultDeliveryZone(), (DeliveryZone{"Zone proche", "12", "0.00", "3.00", "2.90"}));

    // A new zone starts where the last one ends, here at 7.00, and is otherwise blank.
    EXPECT_EQ(settings::nextDeliveryZone(zones), (DeliveryZone{"", "", "7.00", "", ""}));
    EXPECT_EQ(settings::nextDeliveryZone({}).kmFrom, QStringLiteral("0.00"));
    // A last zone without an end distance makes the next one start at 0.00.
    EXPECT_EQ(settings::nextDeliveryZone({DeliveryZone{"A", "1", "0", "", ""}}).kmFrom, QStringLiteral("0.00"));

    // Amounts are normalised on sending, so 120 becomes 99.00 and an empty text 0.00, but the
    // label keeps its spaces.
    const json::array sent = settings::deliveryZonesJson({DeliveryZone{" A ", "", "1,5", "", "120"}});
    EXPECT_EQ(json::serialize(sent), R"([{"label":" A ","eta":"","km_from":"1.50","km_to":"0.00","fee":"99.00"}])");
    // Sending adds no default zone, unlike reading: a list that the user emptied stays empty.
    EXPECT_TRUE(settings::deliveryZonesJson({}).empty());
}

TEST(BusinessRules, LogoTypeFromItsFirstBytes)
{
    // The length is given explicitly: eight signature bytes and four more.
    const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
    EXPECT_EQ(settings::logoMimeType(png), QStringLiteral("image/png"));
    EXPECT_EQ(settings::logoMimeType(QByteArray("\xFF\xD8\xFF\xE0", 4)), QStringLiteral("image/jpeg"));
    // Bytes that are not recognised as PNG count as JPEG.
    EXPECT_EQ(settings::logoMimeType(QByteArray("GIF89a")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(settings::logoDataUrl(QByteArray("\xFF\xD8\xFF", 3)), QStringLiteral("data:image/jpeg;base64,/9j/"));
    // The type needs just the first bytes, but a picture must really decode.
    EXPECT_FALSE(settings::isLogoImage(png)) << "a signature alone is no picture";
    EXPECT_FALSE(settings::isLogoImage(QByteArray()));
}

} // namespace

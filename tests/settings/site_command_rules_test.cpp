// The ordering site's rules without widgets: hours validation and payload, the address, the
// payment keys' modes, the domain's message and the reviews.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "settings/site_command_rules.h"

namespace {

namespace json = boost::json;
using namespace settings::site;

// Starts from a closed week holding the days siteDays() lists and fills one of them, so a case
// names just the day it is about and validation still sees a full week.
SiteHours day(const QString &key, std::vector<SiteCommandHourSlot> slotList)
{
    SiteHours hours;
    for (const SiteDay &d : siteDays())
        hours[d.key] = {};
    hours[key] = std::move(slotList);
    return hours;
}

// Turns the optional message into plain text, with "none" for valid hours, so the table below can
// hold both outcomes in one column and gtest prints them readably.
std::string error(const SiteHours &hours)
{
    const std::optional<QString> found = hoursValidationError(hours);
    return found ? found->toStdString() : std::string("none");
}

TEST(SiteHoursRules, ValidationCases)
{
    // One message covers a badly written time, a half-filled slot and a slot whose two times are
    // equal; the cases below tell these apart by their input.
    const std::string mon = "Créneau invalide le lundi.";
    struct Case {
        const char *day;
        std::vector<SiteCommandHourSlot> hourSlots;
        std::string expected;
    };
    // Slots may touch: 12:00-14:00 and 14:00-18:00 pass. An end before the start runs past
    // midnight, and that part counts against the early slots of the same day: 22:00-02:00 collides
    // with 01:00-03:00 but not with 02:00-05:00. Times need two digits, a colon and two digits
    // within 00:00 to 23:59, after trimming. A slot with both times blank is skipped, while one
    // blank time makes it invalid.
    const std::vector<Case> cases{
        {"mon", {{"09:00", "09:00"}}, mon},
        {"tue", {{"12:00", "15:00"}, {"14:00", "18:00"}}, "Deux créneaux se chevauchent le mardi."},
        {"tue", {{"12:00", "14:00"}, {"14:00", "18:00"}}, "none"},
        {"fri", {{"22:00", "02:00"}}, "none"},
        {"fri", {{"22:00", "02:00"}, {"01:00", "03:00"}}, "Deux créneaux se chevauchent le vendredi."},
        {"fri", {{"22:00", "02:00"}, {"02:00", "05:00"}}, "none"},
        {"sat", {{"23:00", "00:00"}}, "none"},
        // A slot closing at midnight overlaps nothing at 00:00, in either order.
        {"sun", {{"00:00", "01:00"}, {"20:00", "00:00"}}, "none"},
        {"sun", {{"20:00", "00:00"}, {"00:00", "01:00"}}, "none"},
        {"mon", {{"24:00", "10:00"}}, mon},
        {"mon", {{"10:00", "23:60"}}, mon},
        {"mon", {{"9:00", "10:00"}}, mon},
        {"mon", {{"12h00", "14:00"}}, mon},
        {"mon", {{"90:0", "12:00"}}, mon},
        {"mon", {{"09:00", ""}}, mon},
        {"mon", {{"00:00", "23:59"}}, "none"},
        {"mon", {{"", ""}, {" 09:00 ", "10:00"}}, "none"},
        // Within a day an invalid slot is reported before an overlap.
        {"mon", {{"10:00", "12:00"}, {"11:00", "13:00"}, {"14:00", ""}}, mon},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error(day(QString::fromLatin1(c.day), c.hourSlots)), c.expected) << c.day << " " << c.hourSlots.size();

    // Wednesday has an invalid slot and Monday an overlap, 13:00-14:00 inside 12:00-15:00.
    // Monday's message comes back, so days are judged in week order and the first faulty day
    // decides. The precedence of invalid slots over overlaps holds within one day and does not
    // reach across days.
    SiteHours both = day(QStringLiteral("wed"), {{"10:00", "10:00"}});
    both[QStringLiteral("mon")] = {{"12:00", "15:00"}, {"13:00", "14:00"}};
    EXPECT_EQ(error(both), "Deux créneaux se chevauchent le lundi.");
}

TEST(SiteHoursRules, ReadingAndPayload)
{
    // The input mixes good and malformed parts: padded times, a number in place of a slot, a null
    // start, a string in place of a day's list, and a key that is no day.
    const json::value given = json::parse(R"({"mon": [{"start": " 09:00 ", "end": "12:00"}, 3, {"start": null}],
        "tue": "closed", "wed": [], "bogus": [{"start": "01:00", "end": "02:00"}]})");
    SiteHours hours = readHours(&given);
    // The result has the seven days whatever was given: "bogus" is dropped, and the four days
    // missing from the input are added as closed.
    ASSERT_EQ(hours.size(), 7u);
    ASSERT_EQ(hours[QStringLiteral("mon")].size(), 3u);
    EXPECT_EQ(hours[QStringLiteral("mon")][0], (SiteCommandHourSlot{"09:00", "12:00"}));
    // Entries that cannot be read stay as blank slots instead of being left out, so three entries
    // give three slots and the positions still match the input.
    EXPECT_EQ(hours[QStringLiteral("mon")][1], (SiteCommandHourSlot{}));
    EXPECT_EQ(hours[QStringLiteral("mon")][2], (SiteCommandHourSlot{}));
    EXPECT_TRUE(hours[QStringLiteral("tue")].empty());

    // The payload trims the times again, because values typed after reading may carry spaces.
    // Blank slots are still written out, and the days go from Monday to Sunday.
    hours[QStringLiteral("mon")][1] = {QStringLiteral(" 14:00"), QStringLiteral("18:00 ")};
    EXPECT_EQ(json::serialize(hoursPayload(hours)),
              R"({"mon":[{"start":"09:00","end":"12:00"},{"start":"14:00","end":"18:00"},{"start":"","end":""}],)"
              R"("tue":[],"wed":[],"thu":[],"fri":[],"sat":[],"sun":[]})");
    // No opening hours at all: seven closed days.
    EXPECT_EQ(json::serialize(hoursPayload(readHours(nullptr))),
              R"({"mon":[],"tue":[],"wed":[],"thu":[],"fri":[],"sat":[],"sun":[]})");
}

TEST(SiteAddressRules, SlugsAndAddresses)
{
    // The slug is lowercased and keeps a-z, digits and the underscore. Everything else here is
    // dropped, not replaced: the hyphen and space of "Mon-Resto 2" vanish, and "ê" disappears
    // instead of becoming "e". When nothing is left, "restaurant" stands in.
    EXPECT_EQ(slugPreview(QStringLiteral("Mon-Resto 2")), QStringLiteral("monresto2"));
    EXPECT_EQ(slugPreview(QStringLiteral("!!!")), QStringLiteral("restaurant"));
    EXPECT_EQ(slugPreview(QString()), QStringLiteral("restaurant"));
    EXPECT_EQ(slugPreview(QStringLiteral("Le_Bistro")), QStringLiteral("le_bistro"));
    EXPECT_EQ(slugPreview(QString::fromUtf16(u" Crêperie ")), QStringLiteral("crperie"));
    // Without a custom domain the address is the slug under the parent domain. With one, the
    // subdomain and the parent play no part.
    EXPECT_EQ(publicUrl({}, QStringLiteral("Le_Bistro"), QStringLiteral("sites.test")),
              QStringLiteral("https://le_bistro.sites.test"));
    EXPECT_EQ(publicUrl(QStringLiteral("chez-lea.fr"), QStringLiteral("x"), QStringLiteral("sites.test")),
              QStringLiteral("https://chez-lea.fr"));

    EXPECT_EQ(siteOpenUrl(QStringLiteral("https://chez-lea.fr")), QUrl(QStringLiteral("https://chez-lea.fr")));
    // Only a bare https address with a dotted host may be opened. In turn these fail for the plain
    // http scheme, a path, a user name, a space, a host without a dot, another scheme, a label
    // that starts with a hyphen, and a port.
    for (const char *refused : {"http://chez-lea.fr", "https://chez-lea.fr/x", "https://user@chez-lea.fr",
                                "https://chez lea.fr", "https://localhost", "javascript:alert(1)", "https://-a.fr",
                                "https://chez-lea.fr:8443"})
        EXPECT_FALSE(siteOpenUrl(QString::fromLatin1(refused))) << refused;

    // The service address ends in a slash, which must not be doubled before "v1". The site address
    // is encoded whole: left as they are, its "?" and "&" would be read as part of the service's
    // own query, and the code would carry a shortened address.
    const std::optional<QUrl> qr = qrDownloadUrl(QStringLiteral("https://qr.example/"), QStringLiteral("https://a_b.sites.test/?x=1&y"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->toString(QUrl::FullyEncoded),
              QStringLiteral("https://qr.example/v1/create-qr-code/?size=220x220&data=https%3A%2F%2Fa_b.sites.test%2F%3Fx%3D1%26y"));
    EXPECT_FALSE(qrDownloadUrl(QStringLiteral("http://qr.example"), QStringLiteral("https://a.test")));
    EXPECT_FALSE(qrDownloadUrl(QStringLiteral("not a url"), QStringLiteral("https://a.test")));
}

TEST(SitePaymentRules, KeyModesAndNotices)
{
    const QString pkLive = QStringLiteral("pk_live_abc"), pkTest = QStringLiteral("pk_test_abc");
    const QString skLive = QStringLiteral("sk_live_abc"), skTest = QStringLiteral("sk_test_abc");
    // The mode is read from the key's prefix after trimming, and the prefix has to fit the kind of
    // field the key was typed in.
    EXPECT_EQ(stripeKeyMode(pkLive, StripeKeyKind::publishable), QStringLiteral("live"));
    EXPECT_EQ(stripeKeyMode(QStringLiteral("  ") + skTest, StripeKeyKind::secret), QStringLiteral("test"));
    // A key of the other kind counts as no mode.
    EXPECT_EQ(stripeKeyMode(skLive, StripeKeyKind::publishable), QString());
    // Mollie has a single key, so its prefix alone gives the mode and no kind is passed.
    EXPECT_EQ(mollieKeyMode(QStringLiteral("live_xyz")), QStringLiteral("live"));
    EXPECT_EQ(mollieKeyMode(QStringLiteral("test_xyz")), QStringLiteral("test"));
    EXPECT_EQ(mollieKeyMode(QStringLiteral("xyz")), QString());

    struct Case {
        QString publishable, secret;
        std::optional<ModeNotice> expected;
    };
    // One recognised key is enough for a notice, whichever field it is in. Two keys of different
    // modes give the danger notice, and a text without a known prefix gives none, just like empty
    // fields.
    const std::vector<Case> cases{
        {pkLive, {}, ModeNotice{QStringLiteral("Vous utilisez Stripe en mode PRODUCTION."), SiteTone::success}},
        {pkTest, skLive, ModeNotice{QString::fromUtf16(u"Vous avez saisi une clé de test et une clé de production."), SiteTone::danger}},
        {{}, skTest, ModeNotice{QStringLiteral("Vous utilisez Stripe en mode TEST."), SiteTone::warning}},
        {pkTest, skTest, ModeNotice{QStringLiteral("Vous utilisez Stripe en mode TEST."), SiteTone::warning}},
        {QStringLiteral("abc"), {}, std::nullopt},
        {{}, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stripeModeNotice(c.publishable, c.secret), c.expected) << c.publishable.toStdString();
    EXPECT_EQ(mollieModeNotice(QStringLiteral("live_1")),
              (ModeNotice{QStringLiteral("Vous utilisez Mollie en mode PRODUCTION."), SiteTone::success}));
    EXPECT_FALSE(mollieModeNotice(QStringLiteral("key")));
}

TEST(SiteDomainRules, MessageAndTone)
{
    const json::object none;
    const json::object orderable = json::parse(R"({"status":"available","orderable":true,"message":"libre"})").as_object();
    // The last argument says that a request is running. The text then depends on the check held:
    // with an orderable name the running request is the order, and without a check it is the
    // availability check.
    EXPECT_EQ(domainMessage(none, orderable, {}, true).text, QString::fromUtf16(u"Envoi de votre commande…"));
    EXPECT_EQ(domainMessage(none, none, {}, true).text, QString::fromUtf16(u"Vérification en cours…"));
    EXPECT_EQ(domainMessage(none, orderable, {}, false).tone, SiteTone::success);
    // An error text replaces the check's own message "libre" and turns the tone to danger, even
    // though the check itself was favourable.
    const DomainMessage failed = domainMessage(none, orderable, QStringLiteral("Refusé."), false);
    EXPECT_EQ(failed.text, QStringLiteral("Refusé."));
    EXPECT_EQ(failed.tone, SiteTone::danger);
    const json::object taken = json::parse(R"({"status":"unavailable","message":"pris"})").as_object();
    EXPECT_EQ(domainMessage(none, taken, {}, false).tone, SiteTone::danger);
    // The held order wins over the check.
    const json::object pending = json::parse(R"({"status":"submitted","message":"en cours"})").as_object();
    const DomainMessage held = domainMessage(pending, taken, {}, false);
    EXPECT_EQ(held.text, QStringLiteral("en cours"));
    EXPECT_EQ(held.tone, SiteTone::warning);
    // A status can be held without being pending, as "review" is, so neither predicate can stand
    // in for the other.
    EXPECT_TRUE(isPendingDomainStatus(QStringLiteral("publishing")));
    EXPECT_FALSE(isPendingDomainStatus(QStringLiteral("review")));
    EXPECT_TRUE(isHeldDomainStatus(QStringLiteral("review")));
    EXPECT_FALSE(isHeldDomainStatus(QStringLiteral("available")));
    // The suffix is matched with its dot and in any letter case, so "france" keeps its first
    // letters.
    EXPECT_EQ(domainNameWithoutSuffix(QStringLiteral("mon-restaurant.FR")), QStringLiteral("mon-restaurant"));
    EXPECT_EQ(domainNameWithoutSuffix(QStringLiteral("france")), QStringLiteral("france"));
}

TEST(SiteReviewRules, ValuesFlagsAndPayload)
{
    // The reviews cover the odd inputs: ratings outside 1 to 5, an id given as text, a missing
    // rating, name or flag, and ids that are zero or negative.
    const std::vector<json::object> reviews{
        json::parse(R"({"id": 4, "rating": 0, "is_published": false})").as_object(),
        json::parse(R"({"id": "5", "rating": 9, "customer_name": " Léa ", "comment": "  Top  "})").as_object(),
        json::parse(R"({"id": 0})").as_object(),
        json::parse(R"({"id": -2, "is_published": false})").as_object(),
    };
    // Ratings are clamped to 1 to 5, so 0 becomes 1 and 9 becomes 5. A missing rating counts as 5,
    // not as the lowest value.
    EXPECT_EQ(readReview(reviews[0]).rating, 1);
    EXPECT_EQ(readReview(reviews[1]).rating, 5);
    EXPECT_EQ(readReview(reviews[2]).rating, 5);
    EXPECT_EQ(readReview(reviews[2]).customerName, QStringLiteral("Client"));
    EXPECT_EQ(readReview(reviews[1]).customerName, QString::fromUtf16(u"Léa"));
    EXPECT_EQ(readReview(reviews[1]).comment, QStringLiteral("Top"));

    // Flags are kept for positive ids alone, so 0 and -2 get no entry. Review 5 has no
    // is_published and counts as published.
    std::map<int, bool> flags = reviewPublishedFlags(reviews);
    EXPECT_EQ(flags, (std::map<int, bool>{{4, false}, {5, true}}));
    // Review 5 shows that an edited flag wins. The entry for 0 shows that the payload does not
    // look up ids below 1: that review goes out as published despite the entry, and so does -2
    // despite its own false. The reviews themselves are all sent, in their given order.
    flags[5] = false;
    flags[0] = false;
    EXPECT_EQ(json::serialize(reviewsPayload(reviews, flags)),
              R"([{"id":4,"is_published":false},{"id":5,"is_published":false},)"
              R"({"id":0,"is_published":true},{"id":-2,"is_published":true}])");
}

} // namespace

/*
 * Checks the rules that turn an order's raw type, mode, status, references, customer and dates
 * into the French texts, icons and tones shown to staff. Most tests are tables: each row holds the
 * input and the expected result, and a loop passes it to the function under test and names the row
 * on failure. Orders are either built by the small helper below or read from JSON, and no window
 * or server is needed. Tests share no state, and the short dates receive the current moment as an
 * argument, so their results do not depend on the day they run.
 */
#include <gtest/gtest.h>

#include "orders/orders_test_support.h"
#include "orders/rules/order_vocabulary.h"

using p4v::test::orderFrom;

namespace {

// An empty display text becomes an absent value, so a table can write "" for an order without a
// display reference. The stored reference stays a plain string, even when empty.
Order order(const QString &type, const QString &display, const QString &reference)
{
    Order made;
    made.type = type;
    made.referenceDisplay = display.isEmpty() ? std::nullopt : std::optional<QString>(display);
    made.reference = reference;
    return made;
}

} // namespace

TEST(OrderVocabulary, References)
{
    // The last three fields are the same reference in three forms. For a counter order stored as
    // "#A12", the plain form keeps it as it is, the page form drops the mark (A12) and the heading
    // has exactly one (#A12). With B7 the heading adds the mark: #B7.
    struct Case {
        const char *type, *display, *reference, *shown, *page, *heading;
    };
    // Types are compared without case or outer blanks. For the kiosk, "#7" loses its mark and is
    // padded to 007, 1234 is already long enough, A5 is not a number and stays unpadded, and an
    // existing "BORNE" is not repeated. For a platform, a display of "#" leaves nothing once
    // stripped, so the stored "#991" is used and gives 991. An order with no reference gives empty
    // text everywhere, without a lone "#".
    const Case cases[] = {
        // The kiosk numbers its orders on three digits.
        {"quivane", "#7", "", "BORNE 007", "BORNE 007", "#BORNE 007"},
        {"quivane", "", "12", "BORNE 012", "BORNE 012", "#BORNE 012"},
        {" QUIVANE ", "# 1234", "", "BORNE 1234", "BORNE 1234", "#BORNE 1234"},
        {"quivane", "A5", "", "BORNE A5", "BORNE A5", "#BORNE A5"},
        {"quivane", "BORNE 5", "9", "BORNE 5", "BORNE 5", "#BORNE 5"},
        {"quivane", "", "", "", "", ""},
        // Platforms: their own code, every leading "#" gone.
        {"uber", "## 4F2A", "R1", "4F2A", "4F2A", "4F2A"},
        {"ubereats", "#", "#991", "991", "991", "991"},
        {"uber eats", "#55", "", "55", "55", "55"},
        {"Externe", "", "# #A7", "A7", "A7", "A7"},
        // Counter and web: the display reference, else the stored reference untouched.
        {"caisse", "", "#A12", "#A12", "A12", "#A12"},
        {"caisse", "B7", "#A12", "B7", "B7", "#B7"},
        {"web", "", "W-3", "W-3", "W-3", "#W-3"},
        {"caisse", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        // Three expectations share each row; the trace tells which row failed, whichever of them
        // it was.
        SCOPED_TRACE(std::string(c.type) + " / " + c.display + " / " + c.reference);
        const Order o = order(QString::fromUtf8(c.type), QString::fromUtf8(c.display), QString::fromUtf8(c.reference));
        EXPECT_EQ(p4vOrderDisplayReference(o), QString::fromUtf8(c.shown));
        EXPECT_EQ(p4vOrderPageReference(o), QString::fromUtf8(c.page));
        EXPECT_EQ(p4vOrderHeadingReference(o), QString::fromUtf8(c.heading));
    }
}

TEST(OrderVocabulary, TypeFamilies)
{
    EXPECT_TRUE(p4vIsMarketplaceType(QStringLiteral(" UberEats ")));
    EXPECT_TRUE(p4vIsMarketplaceType(QStringLiteral("deliveroo")));
    // "uber eats" with a blank names the platform but is not a marketplace type.
    EXPECT_FALSE(p4vIsMarketplaceType(QStringLiteral("uber eats")));
    // This family is wider than the marketplace types: it also accepts the spelling with a blank
    // and the external type, but not the kiosk.
    EXPECT_TRUE(p4vUsesPlatformOrderReference(QStringLiteral("uber eats")));
    EXPECT_TRUE(p4vUsesPlatformOrderReference(QStringLiteral("EXTERNAL")));
    EXPECT_FALSE(p4vUsesPlatformOrderReference(QStringLiteral("quivane")));

    EXPECT_EQ(p4vMarketplaceName(QStringLiteral("uber")), QStringLiteral("Uber Eats"));
    EXPECT_EQ(p4vMarketplaceName(QStringLiteral("UBEREATS")), QStringLiteral("Uber Eats"));
    EXPECT_EQ(p4vMarketplaceName(QStringLiteral("deliveroo")), QStringLiteral("Deliveroo"));
    EXPECT_EQ(p4vMarketplaceName(QStringLiteral("web")), QStringLiteral("Site web"));
    // A type the function does not recognise gets both platform names, and the spelling with a
    // blank is one of those.
    EXPECT_EQ(p4vMarketplaceName(QStringLiteral("uber eats")), QStringLiteral("Uber Eats / Deliveroo"));

    // Both conditions are needed: status 9 and a marketplace type. The two lines below each break
    // one.
    EXPECT_TRUE(p4vIsMissedMarketplaceOrderStatus(9, QStringLiteral("deliveroo")));
    EXPECT_FALSE(p4vIsMissedMarketplaceOrderStatus(9, QStringLiteral("caisse")));
    EXPECT_FALSE(p4vIsMissedMarketplaceOrderStatus(8, QStringLiteral("uber")));
}

TEST(OrderVocabulary, ModeLabelsAndAssets)
{
    // The type can change the label but plays no part in the picture, which is looked up by mode
    // alone.
    struct Case {
        const char *mode, *type, *label, *asset;
    };
    // Mode "dbu" shows why the type matters: "Livraison" for a web order, "Livraison par Uber
    // Eats" for a counter one. Case and outer blanks are ignored, as in "DPD" and " AE ". An
    // unknown mode is shown in capitals (xyz gives XYZ) with the application's logo, and an empty
    // one gets the logo and no label.
    const Case cases[] = {
        {"DPD", "caisse", "Livraison par Deliveroo", "assets/images/del.png"},
        {"dbu", "web", "Livraison", "assets/images/del.png"},
        {"dbu", "caisse", "Livraison par Uber Eats", "assets/images/del.png"},
        {"del", "caisse", "Livraison par le restaurant", "assets/images/del.png"},
        {"dbr", "uber", "Livraison par le restaurant", "assets/images/del.png"},
        {"dbp", "caisse", "Livraison par la plateforme", "assets/images/del.png"},
        {" AE ", "caisse", "À emporter", "assets/images/ae.png"},
        {"sp", "web", "Sur place", "assets/images/sp.png"},
        {"xyz", "caisse", "XYZ", "assets/images/app-logo.png"},
        {"", "caisse", "", "assets/images/app-logo.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.type);
        EXPECT_EQ(p4vModeLabel(QString::fromUtf8(c.mode), QString::fromUtf8(c.type)), QString::fromUtf8(c.label));
        EXPECT_EQ(p4vModeAsset(QString::fromUtf8(c.mode)), QString::fromUtf8(c.asset));
    }
    // The checkout's three mode cards, in order; the label says "À emporter" with its accent.
    const QList<P4VServiceModeChoice> &choices = p4vServiceModeChoices();
    // Stops the test here on a wrong count, because the lines below index the list up to 2 and
    // would read past its end.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].key, QStringLiteral("ae"));
    EXPECT_EQ(choices[0].label, QStringLiteral("À emporter"));
    EXPECT_EQ(choices[0].icon, 0xE046U);
    EXPECT_EQ(choices[1].label, QStringLiteral("Sur place"));
    EXPECT_EQ(choices[2].label, QStringLiteral("Livraison"));
}

TEST(OrderVocabulary, PlatformDeliveryLabels)
{
    // Passed in by the caller and returned when the label is empty or blank.
    const QString fallback = QStringLiteral("Livraison");
    struct Case {
        const char *label, *result;
    };
    // Known codes and names become a full sentence whatever their case, so both "UBER" and
    // "livraison par uber eats" end as "Livraison par Uber Eats". Any other text, such as
    // "Livraison Express", is kept and loses only its outer blanks.
    const Case cases[] = {
        {"  Livraison Express  ", "Livraison Express"},
        {"", "Livraison"},
        {"   ", "Livraison"},
        {"UBER", "Livraison par Uber Eats"},
        {"livraison par uber eats", "Livraison par Uber Eats"},
        {"dpd", "Livraison par Deliveroo"},
        {"Site Web", "Commande web"},
        {"platforme", "Livraison par la plateforme"},
        {"DBR", "Livraison par le restaurant"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vNormalizePlatformDeliveryLabel(QString::fromUtf8(c.label), fallback), QString::fromUtf8(c.result))
            << c.label;
}

TEST(OrderVocabulary, CustomerTexts)
{
    struct Case {
        const char *json, *text;
    };
    // The short name comes first, but an empty one, the word "client" in any case, or digits alone
    // do not count as a name; the customer field is then tried under the same rules. So "12" gives
    // way to " Léa ", shown trimmed, while "06 12" is kept because of its blank. When neither
    // field holds a name the text is empty.
    const Case cases[] = {
        {R"({"client_short": "0", "customer": "CLIENT"})", ""},
        {R"({"client_short": "", "customer": "0612345678"})", ""},
        {R"({"customer": "  "})", ""},
        {R"({"client_short": "Ana D.", "customer": "Ana Dupont"})", "Ana D."},
        {R"({"client_short": "Client", "customer": "Bob"})", "Bob"},
        {R"({"client_short": "12", "customer": " Léa "})", "Léa"},
        {R"({"client_short": "06 12", "customer": "x"})", "06 12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vOrderCustomerText(orderFrom(c.json)), QString::fromUtf8(c.text)) << c.json;
}

TEST(OrderVocabulary, ShortDates)
{
    const QDateTime may10(QDate(2024, 5, 10), QTime(15, 0));
    // Spring forward on 31 March (23 hours) and fall back on 27 October (25 hours): "yesterday"
    // is the calendar day before, not 24 hours before midnight.
    const QDateTime afterSpring(QDate(2024, 4, 1), QTime(10, 0));
    // Counting 24 hours back from midnight would go wrong both times. From 1 April it reaches 30
    // March at 23:00, so 23:30 that evening would pass for yesterday; from 28 October it reaches
    // 27 October at 01:00, so 00:30 that day would be missed.
    const QDateTime afterAutumn(QDate(2024, 10, 28), QTime(10, 0));
    struct Case {
        QDateTime now;
        const char *text, *shown;
    };
    // Today, and a later day such as 11 May, show the time alone; the day before shows "hier";
    // older dates show day and month without the year. A date without a time counts as midnight.
    // Text that is not a real date, such as 30 February or hour 25, comes back unchanged, outer
    // blanks included. The rows ending in Z or +00:00 turn 10:30 into 12:30, so they need a local
    // zone two hours ahead of UTC in May.
    const Case cases[] = {
        {may10, "2024-05-10 00:00:00", "00:00"},
        {may10, "2024-05-10 14:07:59", "14:07"},
        {may10, "2024-05-11 08:00:00", "08:00"},
        {may10, "2024-05-09 23:59:00", "hier à 23:59"},
        {may10, "2024-05-09 00:00:00", "hier à 00:00"},
        {may10, "2024-05-08 23:59:59", "08/05 à 23:59"},
        {may10, "2023-12-25 07:05:00", "25/12 à 07:05"},
        {may10, " 2024-05-10T12:30 ", "12:30"},
        {may10, "2024-05-10T10:30:00Z", "12:30"},
        {may10, "2024-05-10 10:30:00+00:00", "12:30"},
        {may10, "2024-05-09", "hier à 00:00"},
        {may10, "  pas une date  ", "  pas une date  "},
        {may10, "2024-02-30 10:00:00", "2024-02-30 10:00:00"},
        {may10, "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
        {may10, "2024-05-10 25:00:00", "2024-05-10 25:00:00"},
        {may10, "", ""},
        {afterSpring, "2024-03-31 00:30:00", "hier à 00:30"},
        {afterSpring, "2024-03-30 23:30:00", "30/03 à 23:30"},
        {afterAutumn, "2024-10-27 00:30:00", "hier à 00:30"},
        {afterAutumn, "2024-10-26 23:30:00", "26/10 à 23:30"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p4vDisplayOrderDate(QString::fromUtf8(c.text), c.now), QString::fromUtf8(c.shown)) << c.text;
}

TEST(OrderVocabulary, FullDates)
{
    EXPECT_EQ(p4vDisplayOrderDateFull(QStringLiteral("2024-05-01 09:05:00")), QStringLiteral("01/05/2024 à 09:05"));
    // Seconds are cut, not rounded: one millisecond before midnight still shows 23:59 on 31
    // December.
    EXPECT_EQ(p4vDisplayOrderDateFull(QStringLiteral("2024-12-31T23:59:59.999")), QStringLiteral("31/12/2024 à 23:59"));
    EXPECT_EQ(p4vDisplayOrderDateFull(QStringLiteral(" x ")), QStringLiteral(" x "));
    EXPECT_EQ(p4vDisplayOrderDateFull(QString()), QString());
    // The reader keeps the seconds that the displayed forms leave out.
    EXPECT_EQ(p4vReadOrderDateTime(QStringLiteral("2024-05-01 09:05:07")), QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));
    // Dates are read year first; the day-first form used for display cannot be read back and gives
    // an invalid value.
    EXPECT_FALSE(p4vReadOrderDateTime(QStringLiteral("01/05/2024")).isValid());
}

TEST(OrderVocabulary, SourceIcons)
{
    // Web and kiosk share one colour, so the glyph is what tells them apart. Comparing whole
    // values checks glyph and colour together.
    const P4VOrderSourceIcon web{0xE020, kP4VSourcePink};
    const P4VOrderSourceIcon kiosk{0xE028, kP4VSourcePink};
    const P4VOrderSourceIcon takeAway{kP4VTakeAwayIcon, kP4VTakeAwayBlue};
    const P4VOrderSourceIcon onSite{kP4VOnSiteIcon, kP4VOnSiteLime};
    const P4VOrderSourceIcon delivery{kP4VDeliveryIcon, kP4VDeliveryOrange};
    struct Case {
        const char *type, *mode;
        bool preferServiceMode, webListSource;
        std::optional<P4VOrderSourceIcon> icon;
    };
    // The web list flag wins over the preference for the mode on a web order, but on a kiosk order
    // it brings the mode's icon instead of the kiosk's. "uber" gets no icon even when the mode is
    // preferred, while "uber eats" with a blank goes by its mode. An empty result, also given for
    // the unknown mode "zz", means that no icon applies.
    const Case cases[] = {
        {"web", "sp", true, true, web},
        {"web", "sp", false, false, std::nullopt},
        {"web", "sp", true, false, onSite},
        {"quivane", "ae", false, false, kiosk},
        {"quivane", "ae", true, false, takeAway},
        {"quivane", "ae", false, true, takeAway},
        {"uber", "del", true, false, std::nullopt},
        {"externe", "sp", false, false, std::nullopt},
        {"uber eats", "dbu", false, false, delivery},
        {"caisse", "DPD", false, false, delivery},
        {"caisse", "zz", false, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(orderSourceIcon(QString::fromUtf8(c.type), QString::fromUtf8(c.mode), c.preferServiceMode,
                                     c.webListSource),
                  c.icon)
            << c.type << " " << c.mode << " " << c.preferServiceMode << c.webListSource;
}

TEST(OrderVocabulary, StatusLooks)
{
    using T = P4VStatusTone;
    struct Case {
        std::int64_t status;
        const char *type, *label;
        T tone;
    };
    // Unknown statuses such as 12 and -1 borrow the label of status 0, "en cours", but not its
    // tone: muted instead of themeMuted. This is why the label and the tone are both compared.
    // Status 9 reads the same for a counter order and for a marketplace one.
    const Case cases[] = {
        {0, "caisse", "en cours", T::themeMuted},
        {1, "caisse", "terminée", T::success},
        {2, "caisse", "en préparation", T::warning},
        {3, "caisse", "annulée par le client", T::danger},
        {4, "caisse", "préparée", T::success},
        {5, "caisse", "livrée", T::success},
        {6, "caisse", "en livraison", T::warning},
        {7, "caisse", "annulée par le restaurant", T::danger},
        {8, "uber", "à accepter", T::warning},
        {9, "caisse", "manquée / rejetée", T::danger},
        {9, "deliveroo", "manquée / rejetée", T::danger},
        {10, "caisse", "servie", T::success},
        {12, "caisse", "en cours", T::muted},
        {-1, "caisse", "en cours", T::muted},
    };
    for (const Case &c : cases) {
        const P4VOrderStatusLook look = p4vOrderStatusLook(c.status, QString::fromUtf8(c.type));
        EXPECT_EQ(look.label, QString::fromUtf8(c.label)) << c.status;
        EXPECT_EQ(look.tone, c.tone) << c.status;
    }
}

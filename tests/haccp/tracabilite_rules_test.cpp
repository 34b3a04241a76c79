// The traceability and label rules without widgets: use-by dates and the calendar, the
// temperature ranges, the suggestions, the reading's fill, the save form, photo addresses, and
// the label texts shown and sent.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "haccp/haccp_label_rules.h"
#include "haccp/tracabilite_rules.h"

namespace p4v::test {
namespace {

// Checks the rules as plain functions, mostly through tables of typed text and expected result.
// The same order recurs in them: text is trimmed and cleaned first, then judged, then put in the
// form to send or the text to show. Server data enters as small JSON samples turned into objects
// by this helper. The tests share no state, so they can run in any order.
boost::json::object parsed(const char *text)
{
    // The sample must be a JSON object; parse() throws on malformed text, which fails the test
    // that wrote it.
    return boost::json::parse(text).as_object();
}

TEST(TracabiliteRules, UseByDatesAreNormalisedThenCheckedAgainstTheCalendar)
{
    // Normalising trims and turns a full year-first date around, and leaves all other text alone,
    // even when it is wrong. Validity is judged on that result: "2026-02-30" first becomes
    // "30/02/2026" and is then refused, as February has no 30th.
    const struct {
        const char *typed;
        const char *normalised;
        bool valid;
    } cases[] = {
        {" 2026-04-15 ", "15/04/2026", true},
        {"15/4/26", "15/4/26", true},
        {"5/4/2026", "5/4/2026", true},
        {"15/04/226", "15/04/226", true},
        {"15-04-2026", "15-04-2026", false},
        {"2026-4-15", "2026-4-15", false},
        {"15/04/2026x", "15/04/2026x", false},
        {"15.04.2026", "15.04.2026", false},
        {"", "", false},
        // Days and months the calendar does not have.
        {"31/02/2026", "31/02/2026", false},
        {"45/13/26", "45/13/26", false},
        {"00/01/2026", "00/01/2026", false},
        {"2026-02-30", "30/02/2026", false},
        {"31/04/2026", "31/04/2026", false},
        {"29/02/2024", "29/02/2024", true},
        {"29/02/2025", "29/02/2025", false},
        {"29/02/00", "29/02/00", true},  // 2000: a leap year
        {"29/02/70", "29/02/70", false}, // 1970
        {"29/02/72", "29/02/72", true},  // 1972
        {"01/01/0000", "01/01/0000", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString normalised = normalizeDlc(QString::fromUtf8(c.typed));
        EXPECT_EQ(normalised, QString::fromUtf8(c.normalised));
        EXPECT_EQ(isValidDlc(normalised), c.valid);
    }
    // The check accepts this form without normalising first, and still applies the calendar to it,
    // so month 13 fails.
    EXPECT_TRUE(isValidDlc(QStringLiteral("2026-04-15"))) << "the year-month-day form itself";
    EXPECT_FALSE(isValidDlc(QStringLiteral("2026-13-01")));
}

// The rows sit on either side of each bound: frais 0 to 4, surgele -25 to -15 and sensible up to
// 2, bounds included. For chaud 63 itself still warns and 63.5 does not. sec and unknown types
// have no range.
TEST(TracabiliteRules, TemperatureRangesOfEachProductType)
{
    const struct {
        const char *type;
        const char *temperature;
        bool warns;
    } cases[] = {
        {"frais", "4", false},     {"frais", "4.1", true},    {"frais", "0", false},     {"frais", "-0.1", true},
        {"chaud", "63", true},     {"chaud", "63.5", false},  {"surgele", "-15", false}, {"surgele", "-14.9", true},
        {"surgele", "-25", false}, {"surgele", "-25.1", true}, {"sensible", "-2", false}, {"sensible", "2", false},
        {"sensible", "2,1", true}, {" FRAIS ", "9", true},    {"sec", "250", false},     {"sec", "-40", false},
        {"inconnu", "99", false},  {"frais", "", false},      {"frais", "-", false},     {"frais", ".", false},
        {"frais", "-.", false},    {"frais", "12 °C", true},  {"frais", "3.", false},    {"frais", ".5", false},
    };
    // The type is compared without outer spaces or case, and the temperature is cleaned first:
    // "2,1" counts as 2.1 and "12 °C" as 12. Text with no digit, such as "-.", gives no number and
    // so never warns.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.temperature);
        EXPECT_EQ(tempNonConforme(QString::fromUtf8(c.type), QString::fromUtf8(c.temperature)), c.warns);
    }
    EXPECT_EQ(p4vTracabiliteProductTypes().size(), 5);
    // The order of the list is part of what is checked: sec comes first and the frozen type third.
    EXPECT_EQ(p4vTracabiliteProductTypes().first().key, QStringLiteral("sec"));
    EXPECT_EQ(p4vTracabiliteProductTypes()[2].label, QString::fromUtf16(u"Produit surgelé"));
}

TEST(TracabiliteRules, SuggestionsAreTheFirstFourHoldingTheTextInAnyCase)
{
    const QStringList known{QStringLiteral("Fournil Nord"), QStringLiteral("Primeurs"),    QStringLiteral("Fournil Sud"),
                            QStringLiteral("Le Fournil"),   QStringLiteral("FOURNIL EST"), QStringLiteral("Fournil Ouest")};
    // "Fournil Ouest" also matches but would be the fifth, so it is cut; the others keep the order
    // of the known list.
    EXPECT_EQ(p4vSupplierSuggestions(known, QStringLiteral("four")),
              (QStringList{QStringLiteral("Fournil Nord"), QStringLiteral("Fournil Sud"), QStringLiteral("Le Fournil"),
                           QStringLiteral("FOURNIL EST")}));
    EXPECT_EQ(p4vSupplierSuggestions(known, QStringLiteral("  PRIMEURS ")), QStringList{QStringLiteral("Primeurs")})
        << "a name equal to the text is still suggested";
    // Every name contains an empty text, so blank input needs its own rule to suggest nothing.
    EXPECT_TRUE(p4vSupplierSuggestions(known, QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(p4vSupplierSuggestions(known, QStringLiteral("metro")).isEmpty());
}

TEST(TracabiliteRules, TheReadingFillsOnlyEmptyFields)
{
    // The sample has two keys for the name and two for the batch, one of each blank. A blank value
    // must not hide the other key: "nom_produit" holds a space, so "nom" supplies "Yaourt".
    const boost::json::object data = parsed(R"({"nom":"Yaourt","nom_produit":" ","numero_lot":"","lot":"L9",
        "dlc":"2026-05-01","temperature":"3,5 °C","fournisseur":"Laiterie"})");
    P4VTracabiliteFields typed;
    typed.lot = QStringLiteral("L1");
    // A field holding only spaces counts as empty and may be filled.
    typed.supplier = QStringLiteral("  ");
    const P4VTracabiliteFields filled = p4vFillFromLabelReading(typed, data);
    // "L1" was typed and so beats the "L9" that was read. The date is turned round to 01/05/2026,
    // and the temperature is cleaned to 3.5 before it goes in.
    EXPECT_EQ(filled, (P4VTracabiliteFields{QStringLiteral("Yaourt"), QStringLiteral("L1"), QStringLiteral("01/05/2026"),
                                            QStringLiteral("3.5"), QStringLiteral("Laiterie")}));
    // A date in the day/month/year form is taken as it is; nothing read, nothing filled.
    EXPECT_EQ(p4vFillFromLabelReading({}, parsed(R"({"dlc":"15/05/26"})")).dlc, QStringLiteral("15/05/26"));
    EXPECT_EQ(p4vFillFromLabelReading({}, parsed("{}")), P4VTracabiliteFields{});
}

TEST(TracabiliteRules, SaveChecksAndTheFormSent)
{
    // The supplier is always " Metro ", so the form check below also covers its trimming.
    const auto fields = [](const char *name, const char *lot, const char *dlc, const char *temperature) {
        return P4VTracabiliteFields{QString::fromUtf8(name), QString::fromUtf8(lot), QString::fromUtf8(dlc),
                                    QString::fromUtf8(temperature), QStringLiteral(" Metro ")};
    };
    EXPECT_EQ(p4vTracabiliteSaveProblem(fields("Yaourt", "L1", "  ", "")), QStringLiteral("Nom, lot et DLC sont obligatoires."));
    // Both problems are present here, a blank name and a bad date; the missing field is reported
    // first.
    EXPECT_EQ(p4vTracabiliteSaveProblem(fields(" ", "L1", "15-04-2026", "")), QStringLiteral("Nom, lot et DLC sont obligatoires."));
    EXPECT_EQ(p4vTracabiliteSaveProblem(fields("Yaourt", "L1", "15-04-2026", "")), QStringLiteral("DLC invalide (format JJ/MM/AAAA)."));
    EXPECT_EQ(p4vTracabiliteSaveProblem(fields("Yaourt", "L1", "31/02/2026", "")), QStringLiteral("DLC invalide (format JJ/MM/AAAA)."));
    // An empty result means the entry can be saved. The year-first date passes and is turned round
    // only when the form is built.
    EXPECT_EQ(p4vTracabiliteSaveProblem(fields("Yaourt", "L1", "2026-04-15", "")), QString());

    // The form is built from untrimmed fields on purpose: it does its own trimming and conversion
    // and does not rely on the check above having changed anything.
    const P4VTracabiliteEntryForm form = p4vTracabiliteSaveForm(fields(" Yaourt ", " L1 ", "2026-04-15", " 3,5 "),
                                                                QStringLiteral("ref.png"), QStringLiteral("frais"),
                                                                QStringLiteral("2026-04-01T08:05"));
    EXPECT_EQ(form.productName, QStringLiteral("Yaourt"));
    EXPECT_EQ(form.lot, QStringLiteral("L1"));
    EXPECT_EQ(form.dlc, QStringLiteral("15/04/2026"));
    EXPECT_EQ(form.temperature, QStringLiteral("3.5"));
    EXPECT_EQ(form.supplier, QStringLiteral("Metro"));
    EXPECT_EQ(form.photo, QStringLiteral("ref.png"));
    EXPECT_EQ(form.productType, QStringLiteral("frais"));
    EXPECT_EQ(form.observedAt, QStringLiteral("2026-04-01T08:05"));
    // A temperature without a digit is sent empty.
    for (const char *blank : {"-", ".", "-.", "", "abc"})
        EXPECT_EQ(p4vTracabiliteTemperatureToSend(QString::fromUtf8(blank)), QString()) << blank;
    // A sign is kept as long as a digit follows it.
    EXPECT_EQ(p4vTracabiliteTemperatureToSend(QStringLiteral("-18")), QStringLiteral("-18"));

    // Seconds are cut, not rounded: 08:05:59 stays 08:05.
    EXPECT_EQ(nowLocalDatetimeValue(QDateTime(QDate(2026, 4, 1), QTime(8, 5, 59))), QStringLiteral("2026-04-01T08:05"));
    // Only the last extension counts, in any case. Everything that is not PNG in these samples, a
    // name without extension included, is taken as JPEG.
    EXPECT_EQ(p4vTracabilitePhotoMimeType(QStringLiteral("/tmp/LABEL.PNG")), QStringLiteral("image/png"));
    EXPECT_EQ(p4vTracabilitePhotoMimeType(QStringLiteral("/tmp/label.png.jpg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(p4vTracabilitePhotoMimeType(QStringLiteral("/tmp/label")), QStringLiteral("image/jpeg"));
}

TEST(TracabiliteRules, PhotoAddressesAndTheBatchColumn)
{
    // The base has a port and a path because only its scheme, host and port may be kept:
    // "uploads/a.jpg" goes to the root of the host, not under /admin/mobile_api.
    const QString base = QStringLiteral("https://pro.example.test:8443/admin/mobile_api");
    const struct {
        const char *text;
        const char *address;
    } cases[] = {
        {" /uploads/a.jpg ", "https://pro.example.test:8443/uploads/a.jpg"},
        {"uploads/a.jpg", "https://pro.example.test:8443/uploads/a.jpg"},
        {"https://cdn.example.test/a.jpg", "https://cdn.example.test/a.jpg"},
        {"http://cdn.example.test/a.jpg", "http://cdn.example.test/a.jpg"},
        {"   ", ""},
    };
    // Full addresses pass through unchanged, with http not turned into https, and blank text gives
    // an empty address.
    for (const auto &c : cases)
        EXPECT_EQ(resolvePhotoUrl(QString::fromUtf8(c.text), base), QString::fromUtf8(c.address)) << c.text;

    // A blank batch is shown as a dash so that the date still has something in front of it.
    P4VTracabiliteEntry entry = P4VTracabiliteEntry::fromApiJson(parsed(R"({"lot":" ","dlc_display":"15/04/2026"})"));
    EXPECT_EQ(p4vTracabiliteLotText(entry), QString::fromUtf16(u"- • 15/04/2026"));
    // With a blank date the separator goes too, leaving the batch alone.
    entry = P4VTracabiliteEntry::fromApiJson(parsed(R"({"lot":"L1","dlc_display":"  "})"));
    EXPECT_EQ(p4vTracabiliteLotText(entry), QStringLiteral("L1"));
}

TEST(HaccpLabelRules, ThermalBlanksShowADashAndAreSentAsTheServerExpects)
{
    // The sample mixes the kinds of blank: an empty text, a null and keys that are absent. All
    // must be treated alike within each field.
    const boost::json::object label = parsed(R"({"type":" Refroidissement ","started_at":"10:00","ended_at":"",
        "operator":"Inès G.","status":null})");
    // On screen each blank becomes a dash, so no line of the label looks forgotten.
    EXPECT_EQ(p4vThermalLabelPreview(label),
              (P4VThermalLabelTexts{QStringLiteral("Refroidissement"), QStringLiteral("-"), QStringLiteral("10:00"),
                                    QStringLiteral("-"), QStringLiteral("-"), QString::fromUtf16(u"Inès G."), QStringLiteral("-")}));
    // What is sent differs from the preview in two places: the second text and the last one stay
    // empty, while the other blanks still go out as a dash.
    EXPECT_EQ(p4vThermalLabelToSend(label),
              (P4VThermalLabelTexts{QStringLiteral("Refroidissement"), QString(), QStringLiteral("10:00"), QStringLiteral("-"),
                                    QStringLiteral("-"), QString::fromUtf16(u"Inès G."), QString()}));
    // An empty label is accepted and gives the same dashes, so no key is required.
    EXPECT_EQ(p4vThermalLabelToSend({}).type, QStringLiteral("-"));
    EXPECT_EQ(p4vThermalLabelToSend({}).operatorName, QStringLiteral("-"));
}

TEST(HaccpLabelRules, DlcLabelBatchesAreCleaned)
{
    // Batches are trimmed, the blank and the null are dropped, and the number 12 becomes the text
    // "12"; order is kept.
    P4VDlcLabelTexts texts = p4vDlcLabelTexts(parsed(R"({"lots":[" A1 ","  ",null,"B2",12],"product_name":"Sauce"})"));
    EXPECT_EQ(texts.lots, (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("12")}));
    EXPECT_EQ(p4vDlcLabelLotsText(texts.lots), QStringLiteral("A1, B2, 12"));
    // The missing type becomes a dash but the missing operator stays empty, so the two must not be
    // handled by the same rule.
    EXPECT_EQ(texts.type, QStringLiteral("-"));
    EXPECT_EQ(texts.productName, QStringLiteral("Sauce"));
    EXPECT_TRUE(texts.operatorName.isEmpty());
    texts = p4vDlcLabelTexts(parsed(R"({"lots":"A1"})"));
    EXPECT_TRUE(texts.lots.isEmpty()) << "anything but a list gives no batches";
    // With no batches the joined text is a dash rather than an empty line.
    EXPECT_EQ(p4vDlcLabelLotsText(texts.lots), QStringLiteral("-"));
}

} // namespace
} // namespace p4v::test

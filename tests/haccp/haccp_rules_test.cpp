// The HACCP rules without widgets: temperature texts, the register range, badges and widths, and
// the reading dialog's due items, slot key, readings and save fields.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "haccp/haccp_shell.h"
#include "haccp/register_rules.h"
#include "haccp/temperature_rules.h"
#include "core/readers.h"
#include "core/theme.h"

namespace {

// Parsing without an error code throws on bad JSON, so a mistyped literal fails the test at once
// instead of passing as an empty object.
boost::json::object object(const char *text)
{
    return boost::json::parse(text).as_object();
}

// A comma counts as a point and only the first one is kept, so "1,2,5" gives "1.25". A minus
// survives only before the first digit: "- 4,5 °C" gives "-4.5" but "12-" gives "12". Only ASCII
// digits pass, which is why the Arabic-Indic digit in the last row is dropped. A lone "-" or "."
// stays, as the start of a number.
TEST(TemperatureTexts, CleaningKeepsDigitsTheFirstPointAndOneLeadingMinus)
{
    const struct {
        const char16_t *typed;
        const char16_t *cleaned;
    } cases[] = {
        {u"-12,5", u"-12.5"}, {u"1-2", u"12"},   {u"--3", u"-3"},     {u"1.2.3", u"1.23"},
        {u"12 °C", u"12"},    {u"abc", u""},     {u"-", u"-"},        {u".", u"."},
        {u"- 4,5 °C", u"-4.5"}, {u"12-", u"12"}, {u"1,2,5", u"1.25"}, {u"", u""},
        {u"3,5", u"3.5"},     {u",5", u".5"},    {u"-0", u"-0"},      {u"٣", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeTemperatureInput(QString::fromUtf16(c.typed)), QString::fromUtf16(c.cleaned))
            << QString::fromUtf16(c.typed).toStdString();
}

// The text is cleaned before the sign is flipped: "1-2" becomes "12", then "-12". The flip works
// on text and not on a number, so "0" and "-0" differ, and an empty field can take its minus
// before any digit is typed.
TEST(TemperatureTexts, TheSignTogglesOnTheCleanedText)
{
    const struct {
        const char16_t *before;
        const char16_t *after;
    } cases[] = {
        {u"-0", u"0"}, {u"0", u"-0"}, {u"", u"-"}, {u"-", u""}, {u"12,5", u"-12.5"}, {u"-4.5 °C", u"4.5"}, {u"1-2", u"-12"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toggleTemperatureSign(QString::fromUtf16(c.before)), QString::fromUtf16(c.after))
            << QString::fromUtf16(c.before).toStdString();
}

// This is the check that stops what cleaning lets through: "-", "." and "-." are valid beginnings
// but hold no digit. "-0" and ".5" do hold one and count.
TEST(TemperatureTexts, OnlyATextWithADigitIsAReading)
{
    EXPECT_TRUE(isTemperatureReading(QStringLiteral("3.5")));
    EXPECT_TRUE(isTemperatureReading(QStringLiteral("-0")));
    EXPECT_TRUE(isTemperatureReading(QStringLiteral(".5")));
    for (const char *none : {"", "-", ".", "-."})
        EXPECT_FALSE(isTemperatureReading(QString::fromLatin1(none))) << none;
}

// The two days stand or fall together: one bad input empties both results, even when the other is
// well formed. Outer spaces are allowed, but a day without a time, a one-digit month or a "T"
// between day and time is refused. Start and end may be the same day.
TEST(RegisterRules, RangeIsTwoDaysOnlyWhenBothInputsAreServerDateTimes)
{
    const struct {
        const char *start;
        const char *end;
        const char *startYmd;
        const char *endYmd;
    } cases[] = {
        {"2024-05-01 04:00:00", "2024-05-03 00:00:00", "2024-05-01", "2024-05-03"},
        {" 2024-05-01 04:00:00 ", "2024-05-01 00:00:00", "2024-05-01", "2024-05-01"},
        {"2024-05-01", "2024-05-03 00:00:00", "", ""},
        {"2024-05-01 04:00:00", "", "", ""},
        {"2024-5-1 04:00:00", "2024-05-03 00:00:00", "", ""},
        {"2024-05-01T04:00:00", "2024-05-03 00:00:00", "", ""},
    };
    for (const auto &c : cases) {
        const auto [start, end] = p4vRangeYmd(QString::fromLatin1(c.start), QString::fromLatin1(c.end));
        EXPECT_EQ(start, QString::fromLatin1(c.startYmd)) << c.start << " / " << c.end;
        EXPECT_EQ(end, QString::fromLatin1(c.endYmd)) << c.start << " / " << c.end;
    }
}

// The tone is trimmed and compared without case, so " DANGER " is red. Only danger and warning
// have their own colours; whatever else comes in these cases, even "orange" or "alert", gets the
// green of success.
TEST(RegisterRules, BadgeToneAndLabel)
{
    EXPECT_EQ(p4vHygieneToneColor(QStringLiteral(" DANGER ")), QColor(0xFF, 0x42, 0x42));
    EXPECT_EQ(p4vHygieneToneColor(QStringLiteral("warning")), QColor(0xFF, 0x89, 0x03));
    for (const char *other : {"success", "", "orange", "alert"})
        EXPECT_EQ(p4vHygieneToneColor(QString::fromLatin1(other)), QColor(0x2D, 0xC7, 0x02)) << other;
    // Blank means empty after trimming: a badge then reads "OK" and a table cell shows "-", so
    // neither is left empty.
    EXPECT_EQ(p4vHygieneStatusLabel(QStringLiteral("   ")), QStringLiteral("OK"));
    EXPECT_EQ(p4vHygieneStatusLabel(QStringLiteral("Anomalie")), QStringLiteral("Anomalie"));
    EXPECT_EQ(p4vRegisterCellText(QStringLiteral("  ")), QStringLiteral("-"));
    EXPECT_EQ(p4vRegisterCellText(QStringLiteral("Hugo")), QStringLiteral("Hugo"));
}

TEST(RegisterRules, ColumnsShareTheTableWidthInUnitsBesideTheFixedPhotoColumn)
{
    // The second number is a share of the width, not pixels. The shares add up to 200 + 130 + 190
    // + 160 + 170 + 130 = 980. The photo column has no share but a fixed 56, which makes the
    // design width 1036.
    const std::vector<P4VRegisterColumn> columns{{QStringLiteral("A"), 200}, {QStringLiteral("B"), 130},
                                                 {QStringLiteral("C"), 190}, {QStringLiteral("D"), 160},
                                                 {QStringLiteral("E"), 170}, {QStringLiteral("F"), 130},
                                                 {QStringLiteral("Photo"), 0, 56, true}};
    EXPECT_DOUBLE_EQ(p4vRegisterDesignWidth(columns), 1036);
    // The table is 24 narrower than the space available. For 500 that leaves 476, less 56 for the
    // photo column is 420, shared over 980 units. In the last row 10 - 24 is negative, so the
    // lower bound of 1 applies twice: to the table and to what the units share.
    const struct {
        double available;
        bool phone;
        double table;
        double unit;
    } cases[] = {
        {1060, false, 1036, 1.0},   // the design width: one unit per pixel
        {2040, false, 2016, 2.0},   // (2016 - 56) / 980
        {500, false, 476, 420.0 / 980},
        {500, true, 1036, 1.0},     // a phone keeps the design width and scrolls
        {10, false, 1, 1.0 / 980},  // at least 1, and the units share at least 1
    };
    for (const auto &c : cases) {
        const double table = p4vRegisterTableWidth(c.available, c.phone, p4vRegisterDesignWidth(columns));
        EXPECT_DOUBLE_EQ(table, c.table) << c.available;
        // The photo column keeps its 56 even in a table 1 wide, so the widths may then add up to
        // more than the table.
        const std::vector<double> widths = p4vRegisterColumnWidths(table, columns);
        ASSERT_EQ(widths.size(), columns.size());
        EXPECT_DOUBLE_EQ(widths[0], 200 * c.unit) << c.available;
        EXPECT_DOUBLE_EQ(widths[5], 130 * c.unit) << c.available;
        EXPECT_DOUBLE_EQ(widths[6], 56) << c.available;
    }
    // The limit itself does not stack: the header stacks strictly below 380.
    EXPECT_TRUE(p4vRegisterHeaderStacks(379.9));
    EXPECT_FALSE(p4vRegisterHeaderStacks(380));
}

// The end text names a business day at midnight, not the moment the period ends, so start and end
// may carry the same date with the end's clock time the earlier one.
TEST(RegisterRules, PeriodTextsComeFromTheShellPeriodOrTheBusinessDay)
{
    // At 02:30 on 3 May the business day is still 2 May. The stored period brings its own day
    // start of 05:00: its last moment, 04:59:59 on 8 April, lies just before it and so belongs to
    // 7 April.
    const QDateTime now(QDate(2024, 5, 3), QTime(2, 30));
    // None stored: the current business day (before 04:00, the day before).
    EXPECT_EQ(p4vHaccpPeriodTexts(now, QString(), QString(), QString()),
              (P4VHaccpPeriodTexts{QStringLiteral("2024-05-02 04:00:00"), QStringLiteral("2024-05-02 00:00:00")}));
    // A stored period: its start, and the business day of its last moment at midnight.
    EXPECT_EQ(p4vHaccpPeriodTexts(now, QStringLiteral("05:00:00"), QStringLiteral("2024-04-01 05:00:00"),
                                  QStringLiteral("2024-04-08 04:59:59")),
              (P4VHaccpPeriodTexts{QStringLiteral("2024-04-01 05:00:00"), QStringLiteral("2024-04-07 00:00:00")}));
}

TEST(ReadingDialogRules, DueItemsNeedAPositiveIdAndKeepTheirOrder)
{
    // Seven entries of which three stay: 3, "7" and 1. A missing, zero or negative id is dropped,
    // as is an entry that is no object. A text id counts if it reads as a positive number, and the
    // item keeps it as text.
    const boost::json::object reply = object(
        R"({"items":[{"id":3,"nom_appareil":"A"},{"nom_appareil":"no id"},{"id":0},{"id":-2},"x",{"id":"7"},{"id":1}]})");
    const P4VTemperatureDue due = p4vTemperatureDueFromReply(reply, QString());
    // Must be fatal, since the lines below index into the list.
    ASSERT_EQ(due.items.size(), 3u);
    EXPECT_EQ(due.items[0].at("id").as_int64(), 3);
    EXPECT_EQ(due.items[1].at("id").as_string(), "7");
    EXPECT_EQ(due.items[2].at("id").as_int64(), 1);
    // Without equipment_total, the number of due items.
    EXPECT_EQ(due.equipmentTotal, 3);
    // An object in place of the array is taken as no items, not as a failure.
    EXPECT_TRUE(p4vTemperatureDueFromReply(object(R"({"items":{"id":1}})"), QString()).items.empty());

    // An empty list has two meanings, told apart by the total: with 0 there is no equipment to
    // read, with 3 and nothing due all readings are done.
    EXPECT_EQ(p4vTemperatureNothingDueText(p4vTemperatureDueFromReply(object(R"({"items":[]})"), QString()).equipmentTotal),
              QString::fromUtf16(u"Aucun équipement à relever."));
    EXPECT_EQ(p4vTemperatureNothingDueText(
                  p4vTemperatureDueFromReply(object(R"({"progress":{"equipment_total":3},"items":[]})"), QString()).equipmentTotal),
              QString::fromUtf16(u"Relevé complet."));
}

// The first key that is not blank wins, and it comes back trimmed. Blank includes spaces only, so
// "  " from the server gives way to the caller's " card-key ". With all three blank the key is
// empty.
TEST(ReadingDialogRules, SlotKeyIsTheServersEntrySlotThenTheCallersThenTheNext)
{
    const struct {
        const char *entry;
        const char *caller;
        const char *next;
        const char *chosen;
    } cases[] = {
        {"2024-05-03-matin", "card-key", "2024-05-03-soir", "2024-05-03-matin"},
        {"  ", " card-key ", "2024-05-03-soir", "card-key"},
        {"", "", " 2024-05-03-soir ", "2024-05-03-soir"},
        {"", "", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p4vChooseTemperatureSlotKey(QString::fromLatin1(c.entry), QString::fromLatin1(c.caller),
                                              QString::fromLatin1(c.next)),
                  QString::fromLatin1(c.chosen));
    // The same order through a whole reply: the entry key is empty, so the caller's "carte" beats
    // the reply's own "soir". The service start is trimmed on the way.
    const boost::json::object reply = object(
        R"({"progress":{"entry_slot_key":"","next_slot_key":"soir","service_start_sql":" 2024-05-03 04:00:00 "},"items":[]})");
    const P4VTemperatureDue due = p4vTemperatureDueFromReply(reply, QStringLiteral("carte"));
    EXPECT_EQ(due.slotKey, QStringLiteral("carte"));
    EXPECT_EQ(due.serviceStart, QStringLiteral("2024-05-03 04:00:00"));
}

TEST(ReadingDialogRules, ReadingsChecksAndTheExactSaveFields)
{
    const std::vector<boost::json::object> items{object(R"({"id":1})"), object(R"({"id":2})"), object(R"({"id":3})"),
                                                 object(R"({"id":4})")};
    // Raw field texts by equipment id. They cover a comma with spaces, an empty field, a lone
    // minus, a good value, and an id 9 that is not among the due items.
    const QMap<std::int64_t, QString> fields{{1, QStringLiteral(" 3,5 ")}, {2, QString()}, {3, QStringLiteral("-")},
                                             {4, QStringLiteral("-18")}, {9, QStringLiteral("5")}};
    const std::vector<P4VTemperatureReading> readings = p4vCollectTemperatureReadings(items, fields);
    // A lone minus is no reading; an id without a due item is not read.
    ASSERT_EQ(readings, (std::vector<P4VTemperatureReading>{{1, QStringLiteral("3.5")}, {4, QStringLiteral("-18")}}));

    // Equipment 3 has a photo but no reading, which blocks the save even though two other readings
    // are good.
    EXPECT_EQ(p4vTemperatureSaveError(readings, {3}), QString::fromUtf16(u"Saisissez la température des équipements photographiés."));
    EXPECT_EQ(p4vTemperatureSaveError({}, {}), QString::fromUtf16(u"Saisissez au moins une température."));
    // With no reading at all and a photo taken, the photo message comes before the general one.
    EXPECT_EQ(p4vTemperatureSaveError({}, {2}), QString::fromUtf16(u"Saisissez la température des équipements photographiés."));
    EXPECT_TRUE(p4vTemperatureSaveError(readings, {4}).isEmpty());

    // Photos are keyed by the equipment id as text, because JSON object keys are strings, while
    // the ids inside items stay numbers.
    const boost::json::object full = p4vTemperatureSaveFields(readings, {{4, QStringLiteral("QUJD")}},
                                                             QStringLiteral("2024-05-03-matin"),
                                                             QStringLiteral("2024-05-03 04:00:00"));
    EXPECT_EQ(boost::json::serialize(full),
              R"({"items":[{"id":1,"temperature":"3.5"},{"id":4,"temperature":"-18"}],"photos":{"4":"QUJD"},)"
              R"("slot_key":"2024-05-03-matin","service_start_sql":"2024-05-03 04:00:00"})");
    // Empty parts are left out altogether: no photos object, no slot_key and no service_start_sql,
    // rather than empty values.
    EXPECT_EQ(boost::json::serialize(p4vTemperatureSaveFields(readings, {}, QString(), QString())),
              R"({"items":[{"id":1,"temperature":"3.5"},{"id":4,"temperature":"-18"}]})");
}

} // namespace

/*
 * Pins down how loosely typed JSON values and raw text become strings, numbers, booleans,
 * collections, lookup keys and dates. Many tests run a table through parse() and one reader, then
 * compare with an exact result and attach the input to the failure message. The number tables use
 * a fallback that no readable row expects, so a fallback cannot pass for a value that was read.
 * Beyond parse() the tests share nothing, so they can run in any order.
 */
#include "core/readers.h"

#include <cmath>
#include <limits>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <QUrl>

namespace json = boost::json;

namespace {

// Malformed JSON makes boost::json::parse throw, so a mistyped case fails its test instead of
// passing as a fallback. Quotes matter in the tables: R"("3")" is a JSON string, while "3" is a
// JSON number.
json::value parse(const char *text)
{
    return json::parse(text);
}

} // namespace

TEST(ReadersTextForm, DoublesUseShortestRoundTripWithFractionOrExponent)
{
    // The rows sit on both sides of the switch in notation: 1e20 is still written out in full and
    // 1e21 gets an exponent, 0.000001 is plain and 1e-7 is not. A whole double keeps ".0", which
    // sets it apart from the integer 12. 0.1 + 0.2 needs all 17 digits to read back as the same
    // double.
    const std::pair<double, const char *> cases[] = {
        {12.0, "12.0"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1e20, "100000000000000000000.0"},
        {100000.0, "100000.0"},
        {-12.5, "-12.5"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0, "0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &[d, text] : cases)
        EXPECT_EQ(p4vTextForm(json::value(d)), QString::fromLatin1(text)) << text;
}

TEST(ReadersTextForm, OtherKinds)
{
    EXPECT_EQ(p4vTextForm(json::value(nullptr)), "null");
    EXPECT_EQ(p4vTextForm(json::value(true)), "true");
    EXPECT_EQ(p4vTextForm(json::value(std::int64_t{-42})), "-42");
    // This value does not fit a signed 64-bit integer; narrowed to one, it would print as -1.
    EXPECT_EQ(p4vTextForm(json::value(std::uint64_t{18446744073709551615ULL})), "18446744073709551615");
    EXPECT_EQ(p4vTextForm(parse(R"("Crème")")), QStringLiteral("Crème"));
    // Nested strings and keys lose their quotes and 2.0 stays a double, so the result is display
    // text and not JSON that could be parsed again.
    EXPECT_EQ(p4vTextForm(parse(R"({"a":[1,2.0,null],"b":"x"})")), "{a: [1, 2.0, null], b: x}");
}

TEST(ReadersTrim, UnicodeWhiteSpaceAndByteOrderMark)
{
    // U+FEFF is a format character to QChar, not white space, so QString::trimmed() alone would
    // leave it in place.
    EXPECT_EQ(p4vTrim(QStringLiteral("\uFEFF Paris\u00A0\t\n")), "Paris");
    EXPECT_EQ(p4vTrim(QStringLiteral("\u202F\u3000a b\u2009")), "a b");
    EXPECT_EQ(p4vTrim(QStringLiteral("\uFEFF")), "");
}

TEST(ReadersString, Cases)
{
    EXPECT_EQ(p4vString(json::value(nullptr)), "");
    // The fallback is returned exactly as given, blanks included; only the value itself is
    // trimmed.
    EXPECT_EQ(p4vString(json::value(nullptr), QStringLiteral("  keep  ")), "  keep  ");
    // A string that is blank after trimming counts as absent and gives way to the fallback.
    EXPECT_EQ(p4vString(parse(R"("   ")"), QStringLiteral("x")), "x");
    EXPECT_EQ(p4vString(parse(R"(" Paris ")")), "Paris");
    EXPECT_EQ(p4vString(parse("12")), "12");
    EXPECT_EQ(p4vString(parse("12.0")), "12.0");
    EXPECT_EQ(p4vString(parse("true")), "true");
}

TEST(ReadersInt, Cases)
{
    const std::int64_t fb = -99;
    // Text is read more strictly than numbers: the string "12.5" falls back, while the number 12.9
    // is cut toward zero to 12 and -12.9 to -12. Hex takes a sign and either case, so "-0X1f" is
    // -(16 + 15) = -31. Both ends of the 64-bit range are accepted, and one step above the top
    // falls back instead of wrapping, in decimal and in hex alike.
    const std::pair<const char *, std::int64_t> cases[] = {
        {R"(" 3 ")", 3},
        {R"("+7")", 7},
        {R"("-7")", -7},
        {R"("0x1F")", 31},
        {R"("-0X1f")", -31},
        {R"("\uFEFF42")", 42},
        {R"("12.5")", fb},
        {R"("12,5")", fb},
        {R"("1 2")", fb},
        {R"("")", fb},
        {R"("0x")", fb},
        {R"("+")", fb},
        {R"("abc")", fb},
        {R"("12345678901234567890")", fb},
        {R"("9223372036854775807")", 9223372036854775807LL},
        {R"("-9223372036854775808")", std::numeric_limits<std::int64_t>::min()},
        {R"("9223372036854775808")", fb},
        {R"("0x7FFFFFFFFFFFFFFF")", 9223372036854775807LL},
        {R"("0x8000000000000000")", fb},
        {"12.9", 12},
        {"-12.9", -12},
        {"1e300", fb},
        {"-9.3e18", fb},
        {"true", fb},
        {"null", fb},
        {"[3]", fb},
        {"5", 5},
        {"18446744073709551615", fb},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(p4vInt(parse(text), fb), expected) << text;

    // Standard JSON cannot spell NaN or infinity, so these values are built directly. Converting
    // them to an integer is undefined in C++, so they have to be caught before the cast.
    EXPECT_EQ(p4vInt(json::value(std::numeric_limits<double>::quiet_NaN()), fb), fb);
    EXPECT_EQ(p4vInt(json::value(std::numeric_limits<double>::infinity()), fb), fb);
    EXPECT_EQ(p4vInt(json::value(-std::numeric_limits<double>::infinity()), fb), fb);
    // -2^63 is exact as a double and is itself a valid result, so the lower bound is inclusive.
    EXPECT_EQ(p4vInt(json::value(-9223372036854775808.0), fb), std::numeric_limits<std::int64_t>::min());
    // The parser yields the unsigned kind only for numbers above the signed range, so a small
    // unsigned value has to be built by hand.
    EXPECT_EQ(p4vInt(json::value(std::uint64_t{12}), fb), 12);
    EXPECT_EQ(p4vIntFromText(QStringLiteral(" 0x10 "), fb), 16);
    EXPECT_EQ(p4vIntFromText(QStringLiteral("٣"), fb), fb); // non-ASCII digits are not integer text
}

TEST(ReadersDouble, Cases)
{
    const double fb = -1.25;
    // A single comma or point is the decimal separator, with digits needed on one side only;
    // grouped forms such as "1 234,5" fall back. Unlike the integer reader, overflow is no failure
    // here: "1e400" becomes infinity. The word "Infinity" is accepted, "inf" is not.
    const std::pair<const char *, double> cases[] = {
        {R"("12,5")", 12.5},
        {R"(" 3 ")", 3.0},
        {R"("3.")", 3.0},
        {R"(".5")", 0.5},
        {R"(",5")", 0.5},
        {R"("-1e3")", -1000.0},
        {R"("+2.5E-1")", 0.25},
        {R"("1e400")", std::numeric_limits<double>::infinity()},
        {R"("-Infinity")", -std::numeric_limits<double>::infinity()},
        {R"("1 234,5")", fb},
        {R"("1.234,5")", fb},
        {R"(".")", fb},
        {R"("1e")", fb},
        {R"("e5")", fb},
        {R"("inf")", fb},
        {R"("12€")", fb},
        {"7", 7.0},
        {"12.75", 12.75},
        {"true", fb},
        {"null", fb},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(p4vDouble(parse(text), fb), expected) << text;

    EXPECT_EQ(p4vDouble(json::value(nullptr), 1.5), 1.5);
    // NaN never compares equal, not even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(p4vDouble(parse(R"("-NaN")"), fb)));
    EXPECT_EQ(p4vDoubleFromText(QStringLiteral("\u00A02,25\uFEFF"), fb), 2.25);
}

TEST(ReadersBool, Cases)
{
    // Rows whose fallback is the opposite of the expected value prove that the value was read.
    // "1.0" and "oui" appear with both fallbacks to show that they are not read: a double is no
    // boolean even when it equals 1, whereas the integer -1 is true.
    const std::tuple<const char *, bool, bool> cases[] = {
        // value, fallback, expected
        {R"(" Yes ")", false, true},
        {R"("NO")", true, false},
        {R"("1")", false, true},
        {R"("false")", true, false},
        {"-1", false, true},
        {"0", true, false},
        {"1.0", false, false},
        {"1.0", true, true},
        {R"("oui")", true, true},
        {R"("oui")", false, false},
        {"null", true, true},
        {"true", false, true},
        {"{}", true, true},
    };
    for (const auto &[text, fallback, expected] : cases)
        EXPECT_EQ(p4vBool(parse(text), fallback), expected) << text << " fallback " << fallback;
    EXPECT_TRUE(p4vBoolFromText(QStringLiteral("\uFEFFTRUE")));
}

TEST(ReadersCollections, IntListKeepsPositiveDistinctInOrder)
{
    // Step by step: 3 is kept, "4" reads as 4, 3.7 is cut to 3 and dropped as a duplicate, "x" is
    // unreadable, 0 and -2 are not positive, and the last 4 is a duplicate, which leaves {3, 4}.
    EXPECT_EQ(p4vIntList(parse(R"([3, "4", 3.7, "x", 0, -2, 4])")), (std::vector<std::int64_t>{3, 4}));
    EXPECT_TRUE(p4vIntList(parse(R"("3")")).empty());
    EXPECT_TRUE(p4vIntList(parse(R"({"a": 1})")).empty());
}

TEST(ReadersCollections, BoolMapTrimsKeysAndDefaultsToTrue)
{
    // Trimming makes " a " and "a" the same key, so "yes" overrides "0". The empty key is dropped,
    // and the unreadable null and "x" count as true.
    const P4VBoolMap map = p4vBoolMap(parse(R"({" a ": "0", "": true, "b": null, "c": "x", "a": "yes"})"));
    ASSERT_EQ(map.size(), 3u);
    // The later " a " replaces the value but keeps the first place.
    EXPECT_EQ(map.entries()[0], std::make_pair(QStringLiteral("a"), true));
    EXPECT_EQ(map.entries()[1], std::make_pair(QStringLiteral("b"), true));
    EXPECT_EQ(map.entries()[2], std::make_pair(QStringLiteral("c"), true));

    // Without the second "a" the stored false shows, even though the lookup below passes true as
    // its fallback.
    const P4VBoolMap simple = p4vBoolMap(parse(R"({" a ": "0", "": true, "b": null})"));
    EXPECT_FALSE(simple.value(QStringLiteral("a"), true));
    EXPECT_TRUE(simple.value(QStringLiteral("b")));
    EXPECT_FALSE(simple.contains(QString()));
    EXPECT_TRUE(p4vBoolMap(parse("[1]")).isEmpty());
}

TEST(ReadersCollections, MapListAndMaps)
{
    // Kept in a named value because the checks below refer to objects inside it. The entries 2 and
    // null are skipped, not turned into empty maps.
    const json::value list = parse(R"([{"a": 1}, 2, null, {"b": [true]}])");
    const auto maps = p4vMapList(list);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], list.get_array()[0].get_object());
    EXPECT_EQ(maps[1], list.get_array()[3].get_object());
    EXPECT_NE(&maps[0], &list.get_array()[0].get_object()); // copies
    EXPECT_TRUE(p4vMapList(parse(R"({"a": {}})")).empty());

    const json::value object = parse(R"({"k": 1})");
    // asMapStatic hands out a reference into its argument without copying, so the argument must
    // outlive the use of the result.
    EXPECT_EQ(&asMapStatic(object), &object.get_object());
    EXPECT_EQ(&asMapStatic(parse("3")), &asMapStatic(parse("null"))); // one shared empty map
    EXPECT_TRUE(asMapStatic(parse("[]")).empty());

    // p4vMap gives the caller a copy: the write below leaves the source at 1.
    json::object copy = p4vMap(object);
    copy["k"] = 2;
    EXPECT_EQ(object.at("k"), 1);
    json::object fresh = p4vMap(parse(R"("x")"));
    fresh["z"] = true; // modifiable
    EXPECT_EQ(fresh.size(), 1u);
}

TEST(ReadersKeys, ModeZipAndTextKey)
{
    // Besides trimming and lower case, DPD is rewritten to "dbd"; Emporter only changes case.
    EXPECT_EQ(p4vNormalizeModeKey(QStringLiteral(" DPD ")), "dbd");
    EXPECT_EQ(p4vNormalizeModeKey(QStringLiteral("Emporter")), "emporter");

    // At least one zero is required: empty text and bare separators are not zero-like, and a
    // single letter among the zeros rules the text out.
    EXPECT_FALSE(p4vZeroLike(QString()));
    EXPECT_FALSE(p4vZeroLike(QStringLiteral(" - ")));
    EXPECT_TRUE(p4vZeroLike(QStringLiteral("0 0-0")));
    EXPECT_FALSE(p4vZeroLike(QStringLiteral("00a")));
    // A zip made only of zeros and separators counts as none; a real one is trimmed but keeps its
    // inner space.
    EXPECT_EQ(p4vNormalizeZip(QStringLiteral(" 00-000 ")), "");
    EXPECT_EQ(p4vNormalizeZip(QStringLiteral(" 75 002 ")), "75 002");
    EXPECT_EQ(p4vNormalizeZip(QStringLiteral("   ")), "");

    EXPECT_EQ(p4vNormalizeTextKey(QStringLiteral(" Crème_Brûlée--MAISON ")), "creme brulee maison");
    EXPECT_EQ(p4vNormalizeTextKey(QStringLiteral("ÀÂÄÁÃÅÇÈÉÊËÌÍÎÏÑÒÓÔÖÕÙÚÛÜÝŸ")), "aaaaaaceeeeiiiinooooouuuuyy");
    // Ligatures are lowered but not split into two letters, and the run of no-break space, tab and
    // space shrinks to one space.
    EXPECT_EQ(p4vNormalizeTextKey(QStringLiteral("Bœuf\u00A0\t Æ")), QStringLiteral("bœuf æ"));
    EXPECT_EQ(p4vNormalizeTextKey(QStringLiteral("_-_")), "");
}

TEST(ReadersKeys, ImageUrl)
{
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral(" //cdn.example/a.png ")), "https://cdn.example/a.png");
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral("http://x/a.png")), "http://x/a.png");
    // The scheme is matched case-sensitively, so upper case is rejected like a path without a
    // leading slash.
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral("HTTPS://x/a.png")), "");
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral("images/a.png")), "");
    EXPECT_EQ(p4vNormalizeImageUrl(QStringLiteral("  ")), "");

    // The expected scheme and host come from the default base URL, so the test holds whatever that
    // URL is.
    const QUrl base(p4vDefaultApiBaseUrl());
    const QString rooted = p4vNormalizeImageUrl(QStringLiteral("/media/a.png"));
    const QUrl url(rooted);
    EXPECT_EQ(url.scheme(), base.scheme());
    EXPECT_EQ(url.host(), base.host());
    EXPECT_EQ(url.path(), "/media/a.png"); // the base URL's own path is not kept
}

TEST(ReadersKeys, RoleLabel)
{
    // Roles match after trimming and in any case, by name or by number as text. An unknown role
    // keeps its own trimmed text, and a blank one gets the general label.
    const std::pair<const char *, const char *> cases[] = {
        {" EMPLOYÉ ", "Employé"}, {"employee", "Employé"}, {"3", "Employé"}, {" 1", "Admin"},
        {"MANAGER", "Manager"},   {"4", "Comptable"},      {" Chef ", "Chef"}, {"   ", "Utilisateur"},
    };
    for (const auto &[role, label] : cases)
        EXPECT_EQ(p4vRoleLabelLikeSite(QString::fromUtf8(role)), QString::fromUtf8(label)) << role;
}

TEST(ReadersDates, ParseSqlDateTime)
{
    const QDateTime parsed = p4vParseSqlDateTime(QStringLiteral(" 2024-03-05 09:04:03 "));
    EXPECT_EQ(parsed, QDateTime(QDate(2024, 3, 5), QTime(9, 4, 3), Qt::LocalTime));
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);

    // Each entry breaks the fixed layout in one way: separator, digit count, missing seconds,
    // fraction, zone, no text, or a doubled space.
    for (const char *bad : {"2024-03-05T09:04:03", "2024-3-05 09:04:03", "2024-03-5 09:04:03", "2024-03-05 09:04",
                            "2024-03-05 09:04:03.5", "2024-03-05 09:04:03Z", "", "2024-03-05  09:04:03"}) {
        EXPECT_FALSE(p4vParseSqlDateTime(QString::fromLatin1(bad)).isValid()) << bad;
    }
    // Full-width digits are digits to QChar::isDigit(), yet only ASCII ones are taken.
    EXPECT_FALSE(p4vParseSqlDateTime(QStringLiteral("２０２４-03-05 09:04:03")).isValid());
}

TEST(ReadersDates, FieldsRollOverLikeTheCalendar)
{
    // February 2024 has 29 days, so day 30 is 1 March.
    EXPECT_EQ(p4vParseSqlDateTime(QStringLiteral("2024-02-30 10:00:00")),
              QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime));
    // Month 13 is January 2024, and 24:00:60 is one day and one minute, giving 2 January 00:01.
    EXPECT_EQ(p4vParseSqlDateTime(QStringLiteral("2023-13-01 24:00:60")),
              QDateTime(QDate(2024, 1, 2), QTime(0, 1), Qt::LocalTime));
    // Month 99 is 98 months after January 2024, so March 2032; day 99 of that March is 7 June.
    // 99:99:99 adds 4 days and 4:40:39, giving 11 June.
    EXPECT_EQ(p4vParseSqlDateTime(QStringLiteral("2024-99-99 99:99:99")),
              QDateTime(QDate(2032, 6, 11), QTime(4, 40, 39), Qt::LocalTime));

    // Year 0 exists for the server; QDate numbers that year -1 (1 BC), so the server's
    // 30 November of year -1 is QDate year -2.
    const QDateTime zero = p4vParseSqlDateTime(QStringLiteral("0000-00-00 00:00:00"));
    ASSERT_TRUE(zero.isValid());
    // Month 0 is the December before, and day 0 of that is the last day of November.
    EXPECT_EQ(zero.date(), QDate(-2, 11, 30));
    EXPECT_EQ(p4vToSqlDateTime(zero), "-0001-11-30 00:00:00");
    EXPECT_EQ(p4vToSqlDateTime(p4vParseSqlDateTime(QStringLiteral("0000-01-01 00:00:00"))), "0000-01-01 00:00:00");
}

TEST(ReadersDates, SqlTextDisplayDayAndElapsed)
{
    // The 250 ms are there to show that the SQL text drops them, so the round trip below comes
    // back 250 ms earlier.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 3, 250), Qt::LocalTime);
    EXPECT_EQ(p4vToSqlDateTime(when), "2024-03-05 09:04:03");
    EXPECT_EQ(p4vDisplayDay(when), "05/03/2024");
    EXPECT_EQ(p4vToSqlDateTime(QDateTime(QDate(987, 1, 2), QTime(0, 0), Qt::LocalTime)), "0987-01-02 00:00:00");
    EXPECT_EQ(p4vParseSqlDateTime(p4vToSqlDateTime(when)), when.addMSecs(-250));
    EXPECT_EQ(p4vToSqlDateTime(QDateTime()), "");

    // Negative time is clamped to zero. Hours appear from 3600 seconds on and are not folded into
    // days: 450000 / 3600 = 125.
    const std::pair<std::int64_t, const char *> cases[] = {
        {-5, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}, {450000, "125:00:00"}, {3661, "01:01:01"},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(p4vFormatElapsedLabel(seconds), label) << seconds;
}

/*
 * Turns loosely typed JSON, user text, SQL date-times and settings into Qt and standard values,
 * answering unreadable input with a fallback or an empty result. The JSON readers branch on the
 * value's kind, take native numbers directly and hand strings to the text parsers of the unnamed
 * namespace, which trim first and report success as a bool. The normalisers of keys, zips, roles
 * and image addresses build on the same trimming. Dates are computed in Julian days and written
 * back through shared padding helpers. The image base address is the one setting kept here that
 * changes at run time, and a mutex guards it.
 */
#include "core/readers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>

#include <boost/json.hpp>
#include <QDate>
#include <QMutex>
#include <QSettings>
#include <QTime>
#include <QUrl>

namespace {

namespace json = boost::json;

// Unicode white space, plus the byte-order mark some servers and editors leave in front.
bool isWhite(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString fromUtf8(json::string_view text)
{
    // The length is passed along, so a string with an embedded NUL keeps its tail.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shortest round-trip digits, laid out the way the server's scripts print numbers: plain
// notation from 1e-6 up to below 1e21, exponent notation ("1e+21", "1.5e-7") outside.
QString doubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // Zero is handled apart because the digit layout below would lose the form wanted for its
    // sign.
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Scientific form gives the shortest digits and the exponent separately; the code below only
    // places the point. 1234.5 arrives as "1.2345e+03", that is digits "12345" and exponent 3.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    // sci is "[-]D[.DDD]e±XX".
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    }
    int exponent = 0;
    // std::from_chars refuses a leading plus, so it is skipped; a minus is left in for the parser.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    std::string out;
    if (negative)
        out.push_back('-');
    const int n = static_cast<int>(digits.size());
    // One digit stands before the point here and the exponent loses its zero padding: "1.5e-07"
    // becomes "1.5e-7".
    if (exponent >= 21 || exponent < -6) {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        out.append(std::to_string(std::abs(exponent)));
    } else if (exponent < 0) {
        // The point precedes all digits: 0.00015 has digits "15" and exponent -4, so three zeros
        // are put in between.
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
    } else if (exponent + 1 >= n) {
        // All digits lie before the point: 100 has the digit "1" and exponent 2, so two zeros are
        // added. The ".0" keeps a whole double distinct from an integer.
        out.append(digits);
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out.append(".0");
    } else {
        // The point falls inside the digits: exponent 3 puts four of "12345" in front, giving
        // "1234.5".
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// The value must already be known to hold a uint64; both callers check the kind first.
bool uint64FitsInt(const json::value &value)
{
    return value.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// Truncation towards zero, refusing NaN, infinities and anything outside the 64-bit range.
bool truncateToInt(double d, std::int64_t &out)
{
    if (!std::isfinite(d))
        return false;
    const double t = std::trunc(d);
    // 2^63 is exact as a double; the range is [-2^63, 2^63).
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return false;
    // Written only on success, so callers must test the result before they use it.
    out = static_cast<std::int64_t>(t);
    return true;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // Negative marks a character that is no digit, which parseIntegerText takes as the end of the
    // attempt.
    return -1;
}

// Accepts an optional sign, then decimal digits or "0x" with hexadecimal ones, and nothing after
// them: "-0x1F" gives -31, while "12.0" and "12 3" are refused. On failure the output stays as it
// was.
bool parseIntegerText(const QString &text, std::int64_t &out)
{
    const QString t = p4vTrim(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < n && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare "0x", which would otherwise read as zero.
    if (i >= n)
        return false;
    // Accumulate the magnitude; negative values may reach 2^63.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        const int digit = base == 16 ? hexDigit(c) : (c >= u'0' && c <= u'9' ? c - u'0' : -1);
        if (digit < 0)
            return false;
        // The limit is tested before multiplying, because the product itself could wrap. For
        // positive decimals, 922337203685477580 may still take a 7, which gives exactly 2^63 - 1,
        // but an 8 lowers the bound to 922337203685477579 and is refused.
        if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return false;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    // Negating while unsigned lets the magnitude 2^63 become the smallest 64-bit integer, which a
    // signed negation could not do.
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Checks the whole grammar by hand and copies the accepted characters into plain ASCII for
// std::from_chars, which ignores the locale. The sign is kept aside, since that function takes no
// leading plus. The output is written only on success.
bool parseDecimalText(const QString &text, double &out)
{
    const QString t = p4vTrim(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    const QStringView rest = QStringView(t).mid(i);
    // The words must match in case; a sign before NaN is accepted and has no effect.
    if (rest == u"NaN") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (rest == u"Infinity") {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }

    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(n));
    qsizetype intDigits = 0;
    qsizetype fracDigits = 0;
    while (i < n && isAsciiDigit(t[i])) {
        ascii.push_back(static_cast<char>(t[i].unicode()));
        ++i;
        ++intDigits;
    }
    if (i < n && t[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (i < n && isAsciiDigit(t[i])) {
            ascii.push_back(static_cast<char>(t[i].unicode()));
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." alone does not.
    if (intDigits + fracDigits == 0)
        return false;
    bool expNegative = false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            expNegative = t[i] == u'-';
            ascii.push_back(static_cast<char>(t[i].unicode()));
            ++i;
        }
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(t[i])) {
            ascii.push_back(static_cast<char>(t[i].unicode()));
            ++i;
            ++expDigits;
        }
        // An exponent mark must be followed by digits, so "1e" and "1e+" fail.
        if (expDigits == 0)
            return false;
    }
    // Leftover characters refuse the text, so a number with a unit behind it does not pass for the
    // number.
    if (i != n)
        return false;

    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
    if (res.ptr != ascii.data() + ascii.size())
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        value = expNegative ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

QString lowerTrimmed(const QString &text)
{
    return p4vTrim(text).toLower();
}

void appendDisplay(QString &out, const json::value &value);

// Writes containers recursively into one string, while scalars go to p4vTextForm, where the
// recursion ends. Strings and keys are not quoted: a map of "a" to the list 1, "x" reads "{a: [1,
// x]}", which is for display and cannot be parsed back reliably.
void appendDisplay(QString &out, const json::value &value)
{
    if (value.is_array()) {
        out += u'[';
        bool first = true;
        for (const auto &item : value.get_array()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            appendDisplay(out, item);
        }
        out += u']';
    } else if (value.is_object()) {
        out += u'{';
        bool first = true;
        for (const auto &entry : value.get_object()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += fromUtf8(entry.key());
            out += QStringLiteral(": ");
            appendDisplay(out, entry.value());
        }
        out += u'}';
    } else {
        out += p4vTextForm(value);
    }
}

QString padded(qint64 number, int width)
{
    // Padding never cuts: a number wider than the width keeps all its digits.
    return QString::number(number).rightJustified(width, u'0');
}

// Year text at least four digits wide, in the astronomical numbering the server uses (year 0
// is 1 BC); QDate skips year 0, so negative QDate years are shifted by one.
QString yearText(int qdateYear)
{
    // QDate's -1 becomes 0, written "0000", and -2 becomes -1, written "-0001".
    const qint64 year = qdateYear < 0 ? qint64{qdateYear} + 1 : qint64{qdateYear};
    if (year < 0)
        return u'-' + padded(-year, 4);
    return padded(year, 4);
}

// Julian day number of an astronomical (year, month, 1) in the proleptic Gregorian calendar.
qint64 julianDayOfMonthStart(qint64 year, qint64 month)
{
    // Counts years from March, so that the leap day falls at the end: January and February belong
    // to the year before as months 10 and 11. For January 2000, a is 1, y is 6799 and m is 10, and
    // the sum is 2451545.
    const qint64 a = (14 - month) / 12;
    const qint64 y = year + 4800 - a;
    const qint64 m = month + 12 * a - 3;
    // Plain division rounds towards zero, which would be one too high for negative operands that
    // do not divide evenly.
    auto floorDiv = [](qint64 x, qint64 d) { return x >= 0 ? x / d : -((-x + d - 1) / d); };
    return 1 + floorDiv(153 * m + 2, 5) + 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) - 32045;
}

} // namespace

// Gives any JSON value a text form. Strings come back as they are, without quotes or trimming, and
// the number kind shows: the integer 5 gives "5", the double 5 gives "5.0".
QString p4vTextForm(const boost::json::value &value)
{
    switch (value.kind()) {
    case json::kind::null:
        return QStringLiteral("null");
    case json::kind::bool_:
        return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::int64:
        return QString::number(value.get_int64());
    case json::kind::uint64:
        return QString::number(value.get_uint64());
    case json::kind::double_:
        return doubleText(value.get_double());
    case json::kind::string:
        return fromUtf8(value.get_string());
    case json::kind::array:
    case json::kind::object: {
        QString out;
        appendDisplay(out, value);
        return out;
    }
    }
    return {};
}

QString p4vTrim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhite(text[begin]))
        ++begin;
    while (end > begin && isWhite(text[end - 1]))
        --end;
    // Nothing to cut: returning the text itself shares its data instead of copying characters.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

// Null, and text that is empty once trimmed, both give the fallback; numbers, bools and containers
// are read through their text form.
QString p4vString(const boost::json::value &value, const QString &fallback)
{
    if (value.is_null())
        return fallback;
    QString text = value.is_string() ? p4vTrim(fromUtf8(value.get_string())) : p4vTrim(p4vTextForm(value));
    return text.isEmpty() ? fallback : text;
}

// Unlike p4vString, converts nothing and trims nothing: an empty string is still a value, and only
// another kind gives nullopt.
std::optional<QString> p4vStringIfText(const boost::json::value &value)
{
    if (!value.is_string())
        return std::nullopt;
    return fromUtf8(value.get_string());
}

// Doubles are truncated towards zero, so -2.7 gives -2, but strings must be whole integers: "2.7"
// gives the fallback. Values beyond the signed 64-bit range give the fallback too, rather than
// wrapping.
std::int64_t p4vInt(const boost::json::value &value, std::int64_t fallback)
{
    std::int64_t out = 0;
    switch (value.kind()) {
    case json::kind::int64:
        return value.get_int64();
    case json::kind::uint64:
        return uint64FitsInt(value) ? static_cast<std::int64_t>(value.get_uint64()) : fallback;
    case json::kind::double_:
        return truncateToInt(value.get_double(), out) ? out : fallback;
    case json::kind::string:
        return parseIntegerText(fromUtf8(value.get_string()), out) ? out : fallback;
    default:
        // null, bools, lists and maps never have integer text as their text form.
        return fallback;
    }
}

// Strings may use a decimal comma. Integers convert directly and are rounded when they need more
// than the 53 bits a double holds.
double p4vDouble(const boost::json::value &value, double fallback)
{
    switch (value.kind()) {
    case json::kind::double_:
        return value.get_double();
    case json::kind::int64:
        return static_cast<double>(value.get_int64());
    case json::kind::uint64:
        return static_cast<double>(value.get_uint64());
    case json::kind::string:
        return p4vDoubleFromText(fromUtf8(value.get_string()), fallback);
    default:
        // Null, bools and containers have no numeric text form, so they end in the fallback.
        return p4vDoubleFromText(p4vTextForm(value), fallback);
    }
}

// Any non-zero integer is true, whereas a string must be one of the flag words: the number 2 is
// true, the string "2" gives the fallback.
bool p4vBool(const boost::json::value &value, bool fallback)
{
    switch (value.kind()) {
    case json::kind::bool_:
        return value.get_bool();
    case json::kind::int64:
        return value.get_int64() != 0;
    case json::kind::uint64:
        if (uint64FitsInt(value))
            return value.get_uint64() != 0;
        return fallback; // read as a double, whose text is never a flag word
    case json::kind::string:
        return p4vBoolFromText(fromUtf8(value.get_string()), fallback);
    default:
        // Doubles arrive here as "1.0" or "0.0", which are no flag words, so they give the
        // fallback, as do null and containers.
        return p4vBoolFromText(p4vTextForm(value), fallback);
    }
}

std::int64_t p4vIntFromText(const QString &text, std::int64_t fallback)
{
    std::int64_t out = 0;
    return parseIntegerText(text, out) ? out : fallback;
}

double p4vDoubleFromText(const QString &text, double fallback)
{
    QString dotted = text;
    // Each comma becomes a point, so "12,50" reads as 12.5. Grouped thousands are not understood:
    // "1,234.5" turns into "1.234.5" and gives the fallback.
    dotted.replace(u',', u'.');
    double out = 0;
    return parseDecimalText(dotted, out) ? out : fallback;
}

bool p4vBoolFromText(const QString &text, bool fallback)
{
    const QString t = lowerTrimmed(text);
    if (t == u"1" || t == u"true" || t == u"yes")
        return true;
    if (t == u"0" || t == u"false" || t == u"no")
        return false;
    // Anything else, empty text included, leaves the decision to the caller.
    return fallback;
}

bool P4VBoolMap::contains(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

bool P4VBoolMap::value(const QString &key, bool fallback) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    return fallback;
}

// Keeps keys unique, on which the lookups rely by stopping at the first match. A repeated key
// takes the new flag but keeps its first position.
void P4VBoolMap::insert(const QString &key, bool flag)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = flag;
            return;
        }
    }
    m_entries.emplace_back(key, flag);
}

// Reads a list of ids, keeping the order of first appearance: 3, "3", 0, "x", 7 gives 3, 7.
std::vector<std::int64_t> p4vIntList(const boost::json::value &value)
{
    std::vector<std::int64_t> out;
    if (!value.is_array())
        return out;
    const auto &array = value.get_array();
    out.reserve(array.size());
    for (const auto &item : array) {
        // The fallback 0 sends unreadable items the same way as zero and negative ids, which the
        // next test drops.
        const std::int64_t id = p4vInt(item, 0);
        if (id <= 0)
            continue;
        bool seen = false;
        for (std::int64_t existing : out) {
            if (existing == id) {
                seen = true;
                break;
            }
        }
        if (!seen)
            out.push_back(id);
    }
    return out;
}

// Keys are trimmed and blank ones dropped; of two keys that become equal, the later flag wins. A
// flag that cannot be read counts as true.
P4VBoolMap p4vBoolMap(const boost::json::value &value)
{
    P4VBoolMap out;
    if (!value.is_object())
        return out;
    for (const auto &entry : value.get_object()) {
        const QString key = p4vTrim(fromUtf8(entry.key()));
        if (key.isEmpty())
            continue;
        out.insert(key, p4vBool(entry.value(), true));
    }
    return out;
}

// Copies the objects out, so the result does not depend on the source value; items of other kinds
// are skipped silently.
std::vector<boost::json::object> p4vMapList(const boost::json::value &value)
{
    std::vector<json::object> out;
    if (!value.is_array())
        return out;
    for (const auto &item : value.get_array()) {
        if (item.is_object())
            out.push_back(item.get_object());
    }
    return out;
}

// Returns a reference into the value, or to a shared empty object for any other kind. The value
// must therefore outlive the result; p4vMap gives a copy where it may not.
const boost::json::object &asMapStatic(const boost::json::value &value)
{
    static const json::object empty;
    if (const auto *object = value.if_object())
        return *object;
    return empty;
}

boost::json::object p4vMap(const boost::json::value &value)
{
    if (const auto *object = value.if_object())
        return *object;
    return {};
}

// Lower-cases and trims the key, and folds "dpd" into "dbd" so both spellings compare equal.
QString p4vNormalizeModeKey(const QString &text)
{
    const QString lowered = lowerTrimmed(text);
    if (lowered == u"dpd")
        return QStringLiteral("dbd");
    return lowered;
}

// True for text made of zeros, with white space and hyphens ignored: "00-000" passes, "0100" does
// not. At least one zero is needed, so "" and "-" are false.
bool p4vZeroLike(const QString &text)
{
    bool any = false;
    for (QChar c : text) {
        if (isWhite(c) || c == u'-')
            continue;
        if (c != u'0')
            return false;
        any = true;
    }
    return any;
}

// A placeholder of zeros counts as no zip; anything else is only trimmed, so leading zeros as in
// "01000" survive.
QString p4vNormalizeZip(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    if (trimmed.isEmpty() || p4vZeroLike(trimmed))
        return {};
    return trimmed;
}

// Reduces a name to a comparison key: lower case, common accents removed, each run of spaces,
// underscores and hyphens made one space. "Crème_-brûlée" becomes "creme brulee".
QString p4vNormalizeTextKey(const QString &text)
{
    // The two strings pair up by position, so a letter added to one needs its counterpart at the
    // same index in the other. Only lower case is listed, which is why the text is lowered first.
    static const QString accented = QStringLiteral("àâäáãåçèéêëìíîïñòóôöõùúûüýÿ");
    static const QString plain = QStringLiteral("aaaaaaceeeeiiiinooooouuuuyy");
    const QString lowered = lowerTrimmed(text);
    QString out;
    out.reserve(lowered.size());
    bool pendingSpace = false;
    for (QChar c : lowered) {
        if (c == u'_' || c == u'-' || isWhite(c)) {
            pendingSpace = true;
            continue;
        }
        // A separator is written only once a letter follows and something precedes it, so none
        // ends up at either edge.
        if (pendingSpace && !out.isEmpty())
            out += u' ';
        pendingSpace = false;
        const qsizetype at = accented.indexOf(c);
        out += at >= 0 ? plain[at] : c;
    }
    return out;
}

QString p4vNormalizeImageUrl(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(u"http://") || trimmed.startsWith(u"https://"))
        return trimmed;
    // Must come before the single-slash test, which these texts would also pass.
    if (trimmed.startsWith(u"//"))
        return QStringLiteral("https:") + trimmed;
    // A rooted path is joined to the scheme, host and port of the image base; the base's own path
    // is left out.
    if (trimmed.startsWith(u'/')) {
        const QUrl base(p4vImageBaseUrl());
        QString origin = base.scheme() + QStringLiteral("://");
        const QString host = base.host(QUrl::FullyEncoded);
        // QUrl gives an IPv6 host without its brackets, and they are needed again before a port
        // can follow.
        origin += host.contains(u':') ? u'[' + host + u']' : host;
        const int port = base.port();
        const bool defaultPort = (port == 80 && base.scheme() == u"http") || (port == 443 && base.scheme() == u"https");
        // QUrl reports -1 when the address names no port.
        if (port >= 0 && !defaultPort)
            origin += u':' + QString::number(port);
        return origin + trimmed;
    }
    // Relative paths and other schemes give an empty result.
    return {};
}

// Accepts the numeric role or its name in any case. An unknown role is shown trimmed in its own
// spelling, and only a blank one becomes "Utilisateur".
QString p4vRoleLabelLikeSite(const QString &role)
{
    const QString trimmed = p4vTrim(role);
    const QString lowered = trimmed.toLower();
    if (lowered == u"1" || lowered == u"admin")
        return QStringLiteral("Admin");
    if (lowered == u"2" || lowered == u"manager")
        return QStringLiteral("Manager");
    if (lowered == u"3" || lowered == u"employe" || lowered == u"employé" || lowered == u"employee")
        return QStringLiteral("Employé");
    if (lowered == u"4" || lowered == u"comptable")
        return QStringLiteral("Comptable");
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("Utilisateur");
}

// Demands the exact layout but lets the field values overflow: "2024-02-30 00:00:00" is 1 March,
// and hour 24 is midnight of the next day. The result is in local time; a text of another shape
// gives an invalid QDateTime.
QDateTime p4vParseSqlDateTime(const QString &text)
{
    const QString t = p4vTrim(text);
    // YYYY-MM-DD HH:MM:SS, ASCII digits only.
    static constexpr char16_t pattern[] = u"dddd-dd-dd dd:dd:dd";
    // The array also holds the terminating NUL, which is not part of the 19 characters.
    constexpr qsizetype length = std::size(pattern) - 1;
    if (t.size() != length)
        return {};
    for (qsizetype i = 0; i < length; ++i) {
        if (pattern[i] == u'd' ? !isAsciiDigit(t[i]) : t[i] != QChar(pattern[i]))
            return {};
    }
    // Needs no checks of its own, since the pattern loop has proved that these positions hold
    // digits.
    auto field = [&t](qsizetype from, qsizetype count) {
        qint64 v = 0;
        for (qsizetype i = from; i < from + count; ++i)
            v = v * 10 + (t[i].unicode() - u'0');
        return v;
    };
    const qint64 year = field(0, 4);
    const qint64 month = field(5, 2);
    const qint64 day = field(8, 2);
    const qint64 seconds = field(11, 2) * 3600 + field(14, 2) * 60 + field(17, 2);

    // Roll out-of-range fields over as the calendar does (month 0 is December of the year
    // before, day 0 the last day of the month before), working in Julian days because QDate
    // has no year 0.
    const qint64 monthIndex = month - 1; // 0-based, may be -1
    // The two-digit month makes -1 the only negative index, hence the fixed step back. Month 13
    // has index 12 and gives January of the next year.
    const qint64 normYear = year + (monthIndex >= 0 ? monthIndex / 12 : -1);
    const qint64 normMonth = (monthIndex % 12 + 12) % 12 + 1;
    // Day and time overflow are simply added as days: day 0 subtracts one, and 86400 seconds or
    // more carry over.
    const qint64 jd = julianDayOfMonthStart(normYear, normMonth) + (day - 1) + seconds / 86400;
    const QDate date = QDate::fromJulianDay(jd);
    const int secondOfDay = static_cast<int>(seconds % 86400);
    const QTime time(secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    QDateTime result(date, time, Qt::LocalTime);
    if (!result.isValid()) {
        // A wall-clock time skipped by a daylight-saving change: count the seconds from the
        // day's start, which lands just after the gap.
        result = date.startOfDay(Qt::LocalTime).addSecs(secondOfDay);
    }
    return result;
}

QString toYmd(const QDate &date)
{
    if (!date.isValid())
        return {};
    return yearText(date.year()) + u'-' + padded(date.month(), 2) + u'-' + padded(date.day(), 2);
}

// Both ends must parse; if either fails, both texts are empty, so a half-open range is never
// returned.
std::pair<QString, QString> p4vRangeYmd(const QString &startSql, const QString &endSql)
{
    const QDateTime start = p4vParseSqlDateTime(startSql);
    const QDateTime end = p4vParseSqlDateTime(endSql);
    if (!start.isValid() || !end.isValid())
        return {};
    return {toYmd(start.date()), toYmd(end.date())};
}

// Writes the date-time's own clock fields without converting the time zone, and drops
// milliseconds. An invalid date-time gives empty text.
QString p4vToSqlDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return yearText(date.year()) + u'-' + padded(date.month(), 2) + u'-' + padded(date.day(), 2) + u' '
        + padded(time.hour(), 2) + u':' + padded(time.minute(), 2) + u':' + padded(time.second(), 2);
}

QString p4vDisplayDay(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QDate date = dateTime.date();
    return padded(date.day(), 2) + u'/' + padded(date.month(), 2) + u'/' + yearText(date.year());
}

// Hours appear only when there are any: 75 gives "01:15", 3725 gives "01:02:05". Negative
// durations count as zero, and hours may grow past two digits.
QString p4vFormatElapsedLabel(std::int64_t seconds)
{
    const std::int64_t total = seconds < 0 ? 0 : seconds;
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = total % 3600 / 60;
    const std::int64_t secs = total % 60;
    if (hours == 0)
        return padded(minutes, 2) + u':' + padded(secs, 2);
    return padded(hours, 2) + u':' + padded(minutes, 2) + u':' + padded(secs, 2);
}

QString p4vDefaultApiBaseUrl()
{
    // QStringLiteral needs a string literal, so the macro must expand to one.
    return QStringLiteral(P4V_DEFAULT_API_BASE_URL);
}

QString p4vPublicWebOrigin()
{
    return QStringLiteral(P4V_PUBLIC_WEB_ORIGIN);
}

namespace {
// Function-local statics are created on first use, so these two work even when called during the
// start-up of other static objects.
QMutex &imageBaseMutex()
{
    static QMutex mutex;
    return mutex;
}
// Hands out the bare string; the mutex must be held for as long as the reference is used.
QString &imageBaseRef()
{
    static QString value;
    return value;
}
} // namespace

// A blank address clears the setting, after which p4vImageBaseUrl answers with the default again.
void p4vSetImageBaseUrl(const QString &baseUrl)
{
    const QString trimmed = p4vTrim(baseUrl);
    QMutexLocker lock(&imageBaseMutex());
    imageBaseRef() = trimmed;
}

QString p4vImageBaseUrl()
{
    {
        // The copy is made while the lock is held, so a concurrent change cannot touch the
        // returned string. The block ends the lock before the default is fetched.
        QMutexLocker lock(&imageBaseMutex());
        if (!imageBaseRef().isEmpty())
            return imageBaseRef();
    }
    return p4vDefaultApiBaseUrl();
}

// A missing key and an explicit null look the same to the caller. The reference points into the
// object, or to a shared null, so the object must stay alive and unchanged while it is used.
const boost::json::value &p4vMember(const boost::json::object &object, std::string_view key)
{
    static const boost::json::value null;
    const boost::json::value *found = object.if_contains(key);
    return found ? *found : null;
}

// Chains safely through nested data: a missing key or a member of another kind gives the shared
// empty object, on which further lookups find nothing.
const boost::json::object &p4vObjectAt(const boost::json::object &object, std::string_view key)
{
    return asMapStatic(p4vMember(object, key));
}

// The environment wins over the stored preference, and a blank variable counts as unset. With
// neither present the result is empty.
QString p4vSetting(const char *environmentVariable, const QString &preferenceKey)
{
    const QString fromEnvironment = p4vTrim(qEnvironmentVariable(environmentVariable));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return p4vTrim(QSettings().value(preferenceKey).toString());
}

QString p4vServiceAddressSetting(const char *environmentVariable, const QString &preferenceKey, const QString &fallback)
{
    QString address = p4vSetting(environmentVariable, preferenceKey);
    if (address.isEmpty())
        address = fallback;
    // Strips every trailing slash, from the fallback as well, so callers can append a path that
    // begins with one.
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

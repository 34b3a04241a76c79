/*
 * Turns an order's raw type, mode, status, references, names and dates into the French texts,
 * icons and asset paths that screens show. Reference, label and icon functions trim the type and
 * branch on kiosk, web or marketplace, while modes pass through p4vNormalizeModeKey before they
 * are compared with short keys. Date text goes through readLocal, which lets IsoReader parse it
 * and converts zoned times, so the display functions work on plain local fields. No call depends
 * on an earlier one.
 */
#include "orders/rules/order_vocabulary.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "api/order.h"
#include "core/readers.h"

namespace {

bool isBlank(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// Narrower than QChar::isDigit, which accepts digits of other scripts: IsoReader subtracts u'0'
// from the accepted character, and that gives the right value for 0 to 9 alone.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool sameWord(QStringView text, QStringView word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

bool isOneOf(QStringView text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        if (sameWord(text, word))
            return true;
    }
    return false;
}

bool onlyAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// Removes leading "#" marks, each with the blanks after it; once when repeated is false.
QString stripHashes(const QString &text, bool repeated)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size && text[at] == u'#') {
        ++at;
        // Blanks are skipped after a mark, not before the first one: "# # 12" becomes "12" when
        // repeated and "# 12" when not.
        while (at < size && isBlank(text[at]))
            ++at;
        if (!repeated)
            break;
    }
    return at == 0 ? text : text.mid(at);
}

QString twoDigits(int value)
{
    const std::array<QChar, 2> digits{QChar(u'0' + value / 10 % 10), QChar(u'0' + value % 10)};
    return QString(digits.data(), 2);
}

bool isKioskType(QStringView type)
{
    return sameWord(type, u"quivane");
}

bool isWebType(QStringView type)
{
    return sameWord(type, u"web");
}

} // namespace

// ---- Money ---------------------------------------------------------------------------------------

QString p4vMoneyText(double amount)
{
    // QString::number ignores the locale, so the decimal mark is a point whatever the user's
    // settings.
    return QString::number(std::isfinite(amount) ? amount : 0.0, 'f', 2) + QChar(0x20AC);
}

// ---- Order types ---------------------------------------------------------------------------------

bool p4vIsMarketplaceType(const QString &type)
{
    return isOneOf(p4vTrim(type), {u"uber", u"ubereats", u"deliveroo"});
}

bool p4vUsesPlatformOrderReference(const QString &type)
{
    return isOneOf(p4vTrim(type), {u"uber", u"ubereats", u"uber eats", u"deliveroo", u"externe", u"external"});
}

QString p4vMarketplaceName(const QString &type)
{
    const QString t = p4vTrim(type);
    if (isOneOf(t, {u"uber", u"ubereats"}))
        return QStringLiteral("Uber Eats");
    if (sameWord(t, u"deliveroo"))
        return QStringLiteral("Deliveroo");
    if (isWebType(t))
        return QStringLiteral("Site web");
    return QStringLiteral("Uber Eats / Deliveroo");
}

bool p4vIsMissedMarketplaceOrderStatus(std::int64_t status, const QString &type)
{
    return status == 9 && p4vIsMarketplaceType(type);
}

// ---- References ----------------------------------------------------------------------------------

QString p4vOrderDisplayReference(const Order &order)
{
    QString display = order.referenceDisplay ? p4vTrim(*order.referenceDisplay) : QString();
    const QString type = p4vTrim(order.type);
    if (isKioskType(type)) {
        if (display.isEmpty())
            display = p4vTrim(order.reference);
        // An existing prefix is kept so that it is not added twice, and with both references blank
        // the result is empty rather than a bare "BORNE ".
        if (display.isEmpty() || display.startsWith(u"BORNE "))
            return display;
        // Just one "#" goes, with its blanks: "#7" gives "7", is padded to "007" and reads "BORNE
        // 007". Longer numbers keep their length, and a code with letters such as "A7" is not
        // padded.
        QString number = stripHashes(display, false);
        if (onlyAsciiDigits(number) && number.size() < 3)
            number = number.rightJustified(3, u'0');
        return QStringLiteral("BORNE ") + number;
    }
    if (p4vUsesPlatformOrderReference(type)) {
        // Marks are stripped before the emptiness test, so a display reference made of "#" alone
        // also falls back to the stored reference.
        const QString code = stripHashes(display, true);
        if (!code.isEmpty())
            return code;
        return stripHashes(p4vTrim(order.reference), true);
    }
    return display.isEmpty() ? order.reference : display;
}

QString p4vOrderPageReference(const Order &order)
{
    return stripHashes(p4vTrim(p4vOrderDisplayReference(order)), true);
}

QString p4vOrderHeadingReference(const Order &order)
{
    const QString reference = p4vTrim(p4vOrderDisplayReference(order));
    // An empty reference must not become a lone "#", one that already starts with "#" must not get
    // a second, and platform codes are shown without the mark. A stored "1042" becomes "#1042".
    if (reference.isEmpty() || reference.startsWith(u'#') || p4vUsesPlatformOrderReference(order.type))
        return reference;
    return u'#' + reference;
}

// ---- Service modes -------------------------------------------------------------------------------

const QList<P4VServiceModeChoice> &p4vServiceModeChoices()
{
    static const QList<P4VServiceModeChoice> choices{
        {QStringLiteral("ae"), kP4VTakeAwayIcon, QStringLiteral("À emporter")},
        {QStringLiteral("sp"), kP4VOnSiteIcon, QStringLiteral("Sur place")},
        {QStringLiteral("del"), kP4VDeliveryIcon, QStringLiteral("Livraison")},
    };
    return choices;
}

// The comparison is exact and case-sensitive: pass a key that has been through
// p4vNormalizeModeKey, as p4vModeLabel and p4vModeAsset do, or "DEL" would not match.
bool p4vIsDeliveryModeKey(const QString &normalizedKey)
{
    return normalizedKey == u"del" || normalizedKey == u"dbr" || normalizedKey == u"dbu" || normalizedKey == u"dbd"
        || normalizedKey == u"dbp";
}

QString p4vModeLabel(const QString &mode, const QString &type)
{
    const QString key = p4vNormalizeModeKey(mode);
    // Web orders are tested first because their delivery keys share one short label; further down,
    // "del" and "dbr" name the restaurant as the deliverer.
    if (isWebType(p4vTrim(type)) && p4vIsDeliveryModeKey(key))
        return QStringLiteral("Livraison");
    if (key == u"sp")
        return QStringLiteral("Sur place");
    if (key == u"ae")
        return QStringLiteral("À emporter");
    if (key == u"del" || key == u"dbr")
        return QStringLiteral("Livraison par le restaurant");
    if (key == u"dbu")
        return QStringLiteral("Livraison par Uber Eats");
    if (key == u"dbd")
        return QStringLiteral("Livraison par Deliveroo");
    if (key == u"dbp")
        return QStringLiteral("Livraison par la plateforme");
    return key.toUpper();
}

QString p4vModeAsset(const QString &mode)
{
    const QString key = p4vNormalizeModeKey(mode);
    if (key == u"sp")
        return QStringLiteral("assets/images/sp.png");
    if (key == u"ae")
        return QStringLiteral("assets/images/ae.png");
    if (p4vIsDeliveryModeKey(key))
        return QStringLiteral("assets/images/del.png");
    return p4vAppLogoAsset();
}

// Maps known spellings to one French wording by exact match after trimming and lowering the case.
// Blank text gives the fallback, and a label that matches no row comes back trimmed with its own
// capitals.
QString p4vNormalizePlatformDeliveryLabel(const QString &label, const QString &fallback)
{
    const QString trimmed = p4vTrim(label);
    if (trimmed.isEmpty())
        return fallback;
    const QString lower = trimmed.toLower();
    // Row has to stay an aggregate: brace initialisation then extends the life of the arrays
    // behind the label lists to that of the static table, while a constructor taking the list
    // would leave it dangling.
    struct Row {
        std::initializer_list<QStringView> labels;
        QStringView result;
    };
    static const std::array<Row, 5> rows{{
        {{u"dbu", u"uber", u"ubereats", u"uber eats", u"livraison uber eats", u"livraison par uber eats"},
         u"Livraison par Uber Eats"},
        {{u"dpd", u"dbd", u"deliveroo", u"livraison deliveroo", u"livraison par deliveroo"}, u"Livraison par Deliveroo"},
        {{u"web", u"site web", u"commande web"}, u"Commande web"},
        {{u"dbp", u"plateforme", u"platforme", u"platform", u"livraison plateforme", u"livraison par la plateforme"},
         u"Livraison par la plateforme"},
        {{u"dbr", u"livraison restaurant", u"livraison par le restaurant"}, u"Livraison par le restaurant"},
    }};
    for (const Row &row : rows) {
        for (QStringView candidate : row.labels) {
            // The label is in lower case by now, so a table entry with a capital could not match.
            if (lower == candidate)
                return row.result.toString();
        }
    }
    return trimmed;
}

// ---- Customer ------------------------------------------------------------------------------------

QString p4vOrderCustomerText(const Order &order)
{
    // The short name is tried first, then the full name: a short name "12" with the customer
    // "Marie" gives "Marie", while "Table 4" is kept because it is not digits throughout.
    const std::array<QString, 2> candidates{order.clientShort ? p4vTrim(*order.clientShort) : QString(),
                                            p4vTrim(order.customer)};
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty() || candidate == u"0" || sameWord(candidate, u"client") || onlyAsciiDigits(candidate))
            continue;
        return candidate;
    }
    return {};
}

// ---- Dates ---------------------------------------------------------------------------------------

namespace {

// A date-time as written: its fields, and its zone when it names one.
struct WrittenDateTime {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds; // none: local wall-clock time
};

// Reads one date-time from left to right, with m_at at the next unread character. The helpers
// return false on a miss, and read decides whether that means an omitted part or unreadable text.
// The text is viewed, not owned, so the string must outlive the reader.
class IsoReader {
public:
    explicit IsoReader(QStringView text) : m_text(text) {}

    std::optional<WrittenDateTime> read()
    {
        int year = 0, month = 0, day = 0;
        if (!number(4, year))
            return std::nullopt;
        // A dash after the year commits the date to the dashed form: "2024-05-01" and "20240501"
        // both read, "2024-0501" does not.
        const bool extended = take(u'-');
        if (!number(2, month) || (extended && !take(u'-')) || !number(2, day))
            return std::nullopt;
        WrittenDateTime result;
        result.date = QDate(year, month, day);
        if (!result.date.isValid() || result.date.month() != month)
            return std::nullopt;
        int hour = 0, minute = 0, second = 0, millis = 0;
        if (take(u'T') || take(u't')) {
            if (!number(2, hour))
                return std::nullopt;
            // Minutes and seconds may be left out and then stay 0: "T12" is 12:00:00. A fraction
            // is accepted after the seconds alone, with a point or a comma.
            if (timePart(minute)) {
                if (timePart(second) && (peek(u'.') || peek(u','))) {
                    ++m_at;
                    if (!fraction(millis))
                        return std::nullopt;
                }
            }
            if (!zone(result.offsetSeconds))
                return std::nullopt;
        }
        // Leftover characters make the whole text unreadable. The ranges are checked before QTime
        // is built, so 24:00 and a leap second 60 are refused rather than turned into an invalid
        // time.
        if (m_at != m_text.size() || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        result.time = QTime(hour, minute, second, millis);
        return result;
    }

private:
    bool peek(char16_t c) const { return m_at < m_text.size() && m_text[m_at] == QChar(c); }
    bool take(char16_t c)
    {
        if (!peek(c))
            return false;
        ++m_at;
        return true;
    }
    // Takes exactly the given count of digits, or leaves m_at and out as they were, so a caller
    // can try another reading after a miss.
    bool number(int digits, int &out)
    {
        if (m_at + digits > m_text.size())
            return false;
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            const QChar c = m_text[m_at + i];
            if (!isAsciiDigit(c))
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_at += digits;
        out = value;
        return true;
    }
    // ":MM" or "MM"; false (and nothing read) when absent.
    bool timePart(int &out)
    {
        const qsizetype start = m_at;
        take(u':');
        if (number(2, out))
            return true;
        // The colon is given back when no two digits follow, which leaves it to fail in zone
        // instead of being swallowed.
        m_at = start;
        return false;
    }
    // Keeps the first three digits as milliseconds and skips the rest without rounding: "5"
    // becomes 500 and "123987" becomes 123. A separator with no digit after it makes read fail.
    bool fraction(int &millis)
    {
        const qsizetype start = m_at;
        int value = 0;
        int kept = 0;
        while (m_at < m_text.size() && isAsciiDigit(m_text[m_at])) {
            if (kept < 3) {
                value = value * 10 + (m_text[m_at].unicode() - u'0');
                ++kept;
            }
            ++m_at;
        }
        for (; kept < 3; ++kept)
            value *= 10;
        millis = value;
        return m_at > start;
    }
    // No zone leaves the offset unset, which means local wall-clock time; "Z" sets 0. "+05:30" and
    // "+0530" give 5 * 3600 + 30 * 60 = 19800 seconds, "-03" gives -10800.
    bool zone(std::optional<int> &offsetSeconds)
    {
        if (m_at == m_text.size())
            return true;
        // readLocal replaces just the first blank of the text, so in "2024-05-01 12:30:00 +02:00"
        // the one before the zone is still there.
        take(u' ');
        if (take(u'Z') || take(u'z')) {
            offsetSeconds = 0;
            return true;
        }
        const bool plus = peek(u'+');
        if (!plus && !peek(u'-'))
            return false;
        ++m_at;
        int hours = 0, minutes = 0;
        if (!number(2, hours))
            return false;
        if (m_at < m_text.size()) {
            take(u':');
            if (!number(2, minutes))
                return false;
        }
        const int seconds = hours * 3600 + minutes * 60;
        offsetSeconds = plus ? seconds : -seconds;
        return true;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

// The local date and time the text stands for, or none.
std::optional<WrittenDateTime> readLocal(const QString &text)
{
    QString t = p4vTrim(text);
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u' ') {
            t[i] = u'T';
            break;
        }
    }
    std::optional<WrittenDateTime> written = IsoReader(t).read();
    if (written && written->offsetSeconds) {
        // The conversion can move the calendar day as well as the clock: 23:30 UTC is 01:30 on the
        // next day in a zone two hours ahead. The offset is dropped afterwards because the fields
        // are then local.
        const QDateTime local =
            QDateTime(written->date, written->time, Qt::OffsetFromUTC, *written->offsetSeconds).toLocalTime();
        written = WrittenDateTime{local.date(), local.time(), std::nullopt};
    }
    return written;
}

QString clockText(const QTime &time)
{
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

} // namespace

QDateTime p4vReadOrderDateTime(const QString &text)
{
    const std::optional<WrittenDateTime> local = readLocal(text);
    return local ? QDateTime(local->date, local->time) : QDateTime();
}

QString p4vDisplayOrderDate(const QString &text)
{
    return p4vDisplayOrderDate(text, QDateTime::currentDateTime());
}

QString p4vDisplayOrderDate(const QString &text, const QDateTime &now)
{
    const std::optional<WrittenDateTime> local = readLocal(text);
    if (!local)
        return text;
    // Calendar dates, not now minus 24 h: the day before a clock change is 23 or 25 hours long.
    const QDate today = now.toLocalTime().date();
    // Dates after today take this branch too and show the time alone.
    if (local->date >= today)
        return clockText(local->time);
    if (local->date >= today.addDays(-1))
        return QStringLiteral("hier à ") + clockText(local->time);
    return twoDigits(local->date.day()) + u'/' + twoDigits(local->date.month()) + QStringLiteral(" à ")
        + clockText(local->time);
}

QString p4vDisplayOrderDateFull(const QString &text)
{
    const std::optional<WrittenDateTime> local = readLocal(text);
    if (!local)
        return text;
    return twoDigits(local->date.day()) + u'/' + twoDigits(local->date.month()) + u'/'
        + QString::number(local->date.year()).rightJustified(4, u'0') + QStringLiteral(" à ") + clockText(local->time);
}

// ---- Source icon and status ----------------------------------------------------------------------

std::optional<P4VOrderSourceIcon> orderSourceIcon(const QString &type, const QString &mode, bool preferServiceMode,
                                                     bool webListSource)
{
    const QString t = p4vTrim(type);
    const bool web = isWebType(t);
    // The order of the tests settles overlaps: a web order in the web list gets this icon even
    // when the service mode is preferred, and a kiosk order has its own unless either flag is set.
    if (webListSource && web)
        return P4VOrderSourceIcon{0xE020, kP4VSourcePink};
    if (isKioskType(t) && !preferServiceMode && !webListSource)
        return P4VOrderSourceIcon{0xE028, kP4VSourcePink};
    // Marketplace and external orders get no icon even with preferServiceMode; a web order gets
    // none without that flag, and with it goes on to the icon of its mode.
    if (p4vIsMarketplaceType(t) || isOneOf(t, {u"external", u"externe"}) || (web && !preferServiceMode))
        return std::nullopt;
    const QString key = p4vNormalizeModeKey(mode);
    if (key == u"ae")
        return P4VOrderSourceIcon{kP4VTakeAwayIcon, kP4VTakeAwayBlue};
    if (key == u"sp")
        return P4VOrderSourceIcon{kP4VOnSiteIcon, kP4VOnSiteLime};
    if (p4vIsDeliveryModeKey(key))
        return P4VOrderSourceIcon{kP4VDeliveryIcon, kP4VDeliveryOrange};
    return std::nullopt;
}

P4VOrderStatusLook p4vOrderStatusLook(std::int64_t status, const QString &type)
{
    if (p4vIsMissedMarketplaceOrderStatus(status, type))
        status = 9;
    switch (status) {
    case 0: return {QStringLiteral("en cours"), P4VStatusTone::themeMuted};
    case 1: return {QStringLiteral("terminée"), P4VStatusTone::success};
    case 2: return {QStringLiteral("en préparation"), P4VStatusTone::warning};
    case 3: return {QStringLiteral("annulée par le client"), P4VStatusTone::danger};
    case 4: return {QStringLiteral("préparée"), P4VStatusTone::success};
    case 5: return {QStringLiteral("livrée"), P4VStatusTone::success};
    case 6: return {QStringLiteral("en livraison"), P4VStatusTone::warning};
    case 7: return {QStringLiteral("annulée par le restaurant"), P4VStatusTone::danger};
    case 8: return {QStringLiteral("à accepter"), P4VStatusTone::warning};
    case 9: return {QStringLiteral("manquée / rejetée"), P4VStatusTone::danger};
    case 10: return {QStringLiteral("servie"), P4VStatusTone::success};
    // An unknown code reads like code 0 but takes the muted tone, not the theme's secondary text
    // colour.
    default: return {QStringLiteral("en cours"), P4VStatusTone::muted};
    }
}

/*
 * Works out the texts, times, temperatures and messages of a thermal process entry from what was
 * typed, without widgets or state. Every time goes through normalizeHmInput(), which yields
 * "HH:MM" or an empty text; minutesOf() turns that into minutes for the duration and limit sums.
 * Temperatures go through temperatureOf(), where unreadable input becomes an absent value. The
 * conformity message and the save check are separate answers built on these helpers: the first
 * describes a process outside its limits, the second an entry that is incomplete.
 */
#include "haccp/thermal_rules.h"

#include <QRegularExpression>
#include <QSet>

#include "core/readers.h"
#include "haccp/temperature_rules.h"

P4VThermalTexts p4vThermalTexts(const QString &kind)
{
    const QString key = kind.trimmed().toLower();
    const auto t = [](const char16_t *text) { return QString::fromUtf16(text); };
    if (key == QLatin1String("decongelation"))
        return {key, t(u"Nouvelle décongélation"), t(u"Température initiale"), t(u"Ex: -18.0"), t(u"Température finale"),
                t(u"Ex: 4.0")};
    if (key == QLatin1String("refroidissement"))
        return {key, t(u"Nouveau refroidissement"), t(u"Température"), t(u"Ex: 12.0"), t(u"Température"), t(u"Ex: 8.0")};
    return {key, t(u"Nouveau réchauffement"), t(u"Température"), t(u"Ex: 12.0"), t(u"Température"), t(u"Ex: 68.0")};
}

namespace {

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// Counts on the fixed two-digit layout of normalizeHmInput(): hours at 0, minutes at 3. "7h5"
// becomes "07:05", hence 425.
std::optional<int> minutesOf(const QString &text)
{
    const QString hm = normalizeHmInput(text);
    if (hm.isEmpty())
        return std::nullopt;
    return hm.left(2).toInt() * 60 + hm.mid(3, 2).toInt();
}

QString hmOf(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> temperatureOf(const QString &text)
{
    const QString cleaned = sanitizeTemperatureInput(text.trimmed());
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

// Separators typed by hand are dropped and the colon placed again, so the result depends on the
// digits alone: "1:23" gives "12:3". Digits past the fourth are cut.
QString maskHmInput(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.size() <= 2)
        return digits;
    return digits.left(2) + QLatin1Char(':') + digits.mid(2, 2);
}

QString normalizeHmInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Neither pattern is anchored, so a time inside other text is found. The one with a real
    // separator goes first: "10 12h30" reads as 12:30, where the looser pattern would take 10 and
    // 12.
    static const QRegularExpression separated(QStringLiteral("(\\d{1,2})\\s*[:hH]\\s*(\\d{1,2})"));
    static const QRegularExpression apart(QStringLiteral("(\\d{1,2})\\D+(\\d{1,2})"));
    int hours = -1;
    int minutes = -1;
    QRegularExpressionMatch match = separated.match(trimmed);
    if (!match.hasMatch())
        match = apart.match(trimmed);
    if (match.hasMatch()) {
        hours = match.captured(1).toInt();
        minutes = match.captured(2).toInt();
    } else {
        // Reached when there are no two separated groups, as in "7h" or "730". One or two digits
        // are whole hours (7:00), three are one hour digit and the minutes (7:30), and from four
        // on the first four count.
        const QString digits = digitsOf(trimmed);
        if (digits.isEmpty())
            return {};
        if (digits.size() <= 2) {
            hours = digits.toInt();
            minutes = 0;
        } else if (digits.size() == 3) {
            hours = digits.left(1).toInt();
            minutes = digits.mid(1, 2).toInt();
        } else {
            hours = digits.left(2).toInt();
            minutes = digits.mid(2, 2).toInt();
        }
    }
    // Hours and minutes are checked apart, so "24:00" and "12:75" give an empty text instead of
    // rolling over to another time.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return {};
    return hmOf(hours * 60 + minutes);
}

std::optional<int> durationMinutesFromHm(const QString &start, const QString &end)
{
    const std::optional<int> from = minutesOf(start);
    std::optional<int> to = minutesOf(end);
    if (!from || !to)
        return std::nullopt;
    // 23:30 to 00:15 is 1410 to 15; adding a day gives 1455 and a duration of 45. Equal times stay
    // at 0, so a full day can't be expressed.
    if (*to < *from)
        *to += 1440;
    return *to - *from;
}

QString addMinutesToHm(const QString &text, int minutes)
{
    const std::optional<int> at = minutesOf(text);
    if (!at)
        return {};
    // The remainder of a negative number is negative in C++, hence the second modulo: 00:10 minus
    // 30 gives -20, then 1420, which is 23:40.
    return hmOf((((*at + minutes) % 1440) + 1440) % 1440);
}

QString repairMojibake(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // These three are common lead bytes of UTF-8 sequences seen as Latin-1 characters. A text with
    // none of them is returned without the decoding attempt.
    if (!trimmed.contains(QChar(0xC3)) && !trimmed.contains(QChar(0xC2)) && !trimmed.contains(QChar(0xE2)))
        return trimmed;
    QByteArray bytes;
    bytes.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // A character above 0xFF can't stand for a single byte, so the text isn't purely misread
        // Latin-1 and is kept whole.
        if (c.unicode() > 0xFF)
            return trimmed;
        bytes.append(char(c.unicode()));
    }
    const QString decoded = QString::fromUtf8(bytes).trimmed();
    // Correct text ("Pâte") is no UTF-8 once read as bytes: keep it rather than store U+FFFD.
    if (decoded.contains(QChar(QChar::ReplacementCharacter)))
        return trimmed;
    return decoded;
}

QString thermalConformityMessage(const QString &kind, const QString &startTime, const QString &endTime,
                                 const QString &startTemp, const QString &endTemp)
{
    const QString key = kind.trimmed().toLower();
    const std::optional<double> start = temperatureOf(startTemp);
    const std::optional<double> end = temperatureOf(endTemp);
    // Thawing looks at the temperatures only, each on its own: a missing one is skipped, and
    // exactly 4 passes. With 5 and 6 both names are joined by "et".
    if (key == QLatin1String("decongelation")) {
        QStringList words;
        if (start && *start > 4)
            words << QString::fromUtf16(u"température initiale");
        if (end && *end > 4)
            words << QString::fromUtf16(u"température finale");
        if (words.isEmpty())
            return {};
        return QString::fromUtf16(u"Décongélation non conforme · ") + words.join(QStringLiteral(" et "))
               + QString::fromUtf16(u" au-dessus de +4 °C.");
    }
    const bool reheating = key == QLatin1String("rechauffement");
    if (!reheating && key != QLatin1String("refroidissement"))
        return {};
    // For reheating and cooling the message waits until the end temperature and both times can be
    // read, so a half-filled form shows none. The start temperature plays no part here.
    const std::optional<int> duration = durationMinutesFromHm(startTime, endTime);
    if (!end || !duration)
        return {};
    QStringList parts;
    const int limit = reheating ? 60 : 120;
    // The bounds themselves fail: 63 is too low for reheating and 10 too high for cooling.
    if (reheating ? *end <= 63 : *end >= 10)
        parts << QString::fromUtf16(reheating ? u"température finale <= 63°C" : u"température finale >= 10°C");
    // A duration equal to the limit passes. Reheating from 11:00 to 12:30 lasts 90 against 60, so
    // the message adds a latest end of 12:00.
    if (*duration > limit) {
        const QString head = QString::fromUtf16(reheating ? u"durée > 1h" : u"durée > 2h");
        const QString from = normalizeHmInput(startTime);
        const QString latest = addMinutesToHm(from, limit);
        parts << (latest.isEmpty() ? head : head + QStringLiteral(" (début %1, fin max %2)").arg(from, latest));
    }
    if (parts.isEmpty())
        return {};
    return (reheating ? QStringLiteral("Rechauffement non conforme: ") : QStringLiteral("Refroidissement non conforme: "))
           + parts.join(QStringLiteral(" ; "));
}

// Returns the first problem found. Conformity isn't consulted, so a process outside its limits can
// still be sent.
QString thermalSaveError(const QString &product, const QString &startTime, const QString &endTime,
                         const QString &startTemp, const QString &endTemp)
{
    if (product.trimmed().isEmpty())
        return QStringLiteral("Nom du produit obligatoire.");
    if (!durationMinutesFromHm(startTime, endTime))
        return QStringLiteral("Format heure invalide. Utilisez HH:MM (ex: 12:00).");
    if (!temperatureOf(startTemp) || !temperatureOf(endTemp))
        return QString::fromUtf16(u"Températures de début et de fin obligatoires.");
    return {};
}

QStringList p4vThermalEquipmentNames(const std::vector<boost::json::object> &items)
{
    QStringList names;
    QSet<QString> seen;
    for (const boost::json::object &item : items) {
        const QString name = repairMojibake(p4vString(p4vMember(item, "nom_appareil")));
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        names << name;
    }
    return names;
}

QString hygieneEquipmentTempLabel(const boost::json::object &map)
{
    const QString min = p4vString(p4vMember(map, "target_min")).trimmed();
    const QString max = p4vString(p4vMember(map, "target_max")).trimmed();
    if (min.isEmpty() && max.isEmpty())
        return QStringLiteral("Aucun seuil");
    // The bounds are compared as text: "4" and "4.0" would be shown as a range, not as one value.
    if (!min.isEmpty() && !max.isEmpty())
        return min == max ? QStringLiteral("environ %1°C").arg(min) : QString::fromUtf16(u"%1°C à %2°C").arg(min, max);
    if (!max.isEmpty())
        return QStringLiteral("Max %1°C").arg(max);
    return QStringLiteral("Min %1°C").arg(min);
}

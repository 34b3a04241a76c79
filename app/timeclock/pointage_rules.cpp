/*
 * Turns the server's time-clock answers into plain records and derives the texts, lists and checks
 * that the pages show or send. Each function works on its arguments alone, so there is no call
 * order to respect; the static patterns are built once and then only read. Employee states and
 * history rows go through the shared p4v readers, while the QR rights accept exact JSON values
 * only. The employee list is normalised in one place, and the comparison of two lists builds on
 * it.
 */
#include "timeclock/pointage_rules.h"

#include <QSet>
#include <QUrl>

#include "core/readers.h"

namespace json = boost::json;

namespace {

// An exact JSON true.
bool isTrue(const json::object &map, std::string_view key)
{
    const json::value *value = map.if_contains(key);
    return value && value->is_bool() && value->get_bool();
}

// An exact JSON text.
bool isText(const json::object &map, std::string_view key, std::string_view text)
{
    const json::value *value = map.if_contains(key);
    return value && value->is_string() && value->get_string() == text;
}

QString timeOrBlank(const QString &hm)
{
    // Trimming serves only the test: a time with spaces around it comes back unchanged.
    return p4vTrim(hm).isEmpty() ? QStringLiteral("--h--") : hm;
}

QString twoDigits(std::int64_t value)
{
    // Pads but does not cut: 7 gives "07" and 123 stays "123".
    return QString::number(value).rightJustified(2, u'0');
}

// The first character of a word, a whole code point.
QString firstCodePoint(const QString &word)
{
    // A character outside the basic plane takes two QChars; taking the first alone would leave
    // half a surrogate pair, which is not a character.
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return word.left(2);
    return word.left(1);
}

} // namespace

PointageUserState PointageUserState::fromApi(const json::object &state)
{
    PointageUserState out;
    out.running = p4vBool(p4vMember(state, "running"));
    // A running employee is at work today, so worked_today is read only when running is false; a
    // worked_today of true then makes the fallback false.
    const bool fallback = out.running ? false : !p4vBool(p4vMember(state, "worked_today"));
    out.noWorkToday = p4vBool(p4vMember(state, "no_work_today"), fallback);
    out.startHm = p4vString(p4vMember(state, "start_hm"));
    out.lastEndHm = p4vString(p4vMember(state, "last_end_hm"));
    return out;
}

PointageUserState PointageUserState::fromDashboard(const P4VDashboardPointageUser &user)
{
    PointageUserState out;
    out.running = user.running;
    out.noWorkToday = user.noWorkToday;
    out.startHm = user.startHm;
    out.lastEndHm = user.lastEndHm;
    return out;
}

PointageHistoryRow PointageHistoryRow::fromApi(const json::object &row)
{
    PointageHistoryRow out;
    out.date = p4vString(p4vMember(row, "date"));
    out.startHm = p4vString(p4vMember(row, "start_hm"));
    out.endHm = p4vString(p4vMember(row, "end_hm"));
    out.durationHms = p4vString(p4vMember(row, "duration_hms"));
    out.running = p4vBool(p4vMember(row, "running"));
    out.durationSeconds = p4vInt(p4vMember(row, "duration_seconds"));
    return out;
}

PointageQrState PointageQrState::fromApi(const json::object &answer)
{
    PointageQrState out;
    // A missing mode, another text or a value that is not text counts as disabled.
    out.qrDisabled = !isText(answer, "mode", "qr");
    out.canScan = isTrue(answer, "can_scan");
    out.canManageDevice = isTrue(answer, "can_manage_device");
    out.deviceAuthorized = isTrue(answer, "device_authorized");
    return out;
}

const QRegularExpression &pointageCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^P4VP1-[0-9a-f]{48}$"));
    return pattern;
}

// 54 is the 6 characters of the prefix plus the 48 digits; a code followed by a line end has 55
// and is refused.
bool isPointageCode(const QString &text)
{
    // "$" also matches before a final line end: the length check keeps the match whole.
    return text.size() == 54 && pointageCodePattern().match(text).hasMatch();
}

QString pointageReceipt(const json::object &answer)
{
    const QString name = p4vString(p4vMember(answer, "employee_name"));
    const QString time = p4vString(p4vMember(answer, "time"));
    QString text = name.isEmpty() ? QString() : name + QString::fromUtf16(u" · ");
    // Only the exact action "start" reads as an arrival; another value, or none, gives the
    // departure text.
    text += isText(answer, "action", "start") ? QString::fromUtf16(u"Arrivée enregistrée")
                                              : QString::fromUtf16(u"Départ enregistré");
    // Without a time the sentence ends after the action.
    if (!time.isEmpty())
        text += QString::fromUtf16(u" à ") + time;
    return text + u'.';
}

namespace timeclock {

QList<P4VDashboardPointageUser> normalizedUsersFrom(const QList<P4VDashboardPointageUser> &users)
{
    QList<P4VDashboardPointageUser> out;
    QSet<std::int64_t> seen;
    for (const P4VDashboardPointageUser &user : users) {
        // The id is recorded when first met, so the ids 5, 0, 5, 7 leave 5 and 7.
        if (user.id <= 0 || seen.contains(user.id))
            continue;
        seen.insert(user.id);
        out.append(user);
    }
    return out;
}

// Order counts: 5, 7 differs from 7, 5. A repeated id does not, because it is dropped before the
// comparison.
bool sameUsers(const QList<P4VDashboardPointageUser> &a, const QList<P4VDashboardPointageUser> &b)
{
    const QList<P4VDashboardPointageUser> left = normalizedUsersFrom(a);
    const QList<P4VDashboardPointageUser> right = normalizedUsersFrom(b);
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left[i].id != right[i].id || left[i].name != right[i].name || left[i].imageUrl != right[i].imageUrl)
            return false;
    }
    return true;
}

QString serviceTime(const QString &serviceTime)
{
    const QString trimmed = p4vTrim(serviceTime);
    return trimmed.isEmpty() ? QStringLiteral("04:00:00") : trimmed;
}

std::pair<QString, QString> rangeYmd(const QString &startSql, const QString &endSql)
{
    return p4vRangeYmd(startSql, endSql);
}

QString stateSubtitle(const PointageUserState &state)
{
    // Tested first, so a running employee shows the start time even if noWorkToday is set too.
    if (state.running)
        return QString::fromUtf16(u"a commencé à ") + timeOrBlank(state.startHm);
    if (state.noWorkToday)
        return QStringLiteral("n'a pas travaillé aujourd'hui");
    return QString::fromUtf16(u"a terminé à ") + timeOrBlank(state.lastEndHm);
}

QString totalLabel(std::int64_t seconds)
{
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    // Leftover seconds are dropped and hours do not wrap into days: 3 725 s gives "01h02" and 360
    // 000 s gives "100h00".
    return twoDigits(hours) + u'h' + twoDigits(minutes);
}

QString historyCellText(const QString &value)
{
    return p4vTrim(value).isEmpty() ? QStringLiteral("--") : value;
}

QString avatarInitials(const P4VDashboardPointageUser &user)
{
    if (!p4vTrim(user.initials).isEmpty())
        return user.initials;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = p4vTrim(user.name).split(spaces, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("U");
    QString initials = firstCodePoint(parts.first());
    // "Anna Bell" gives "AB" and "Anna" gives "A"; "Anna #2" also gives "A", since a last word
    // starting with # adds no initial.
    if (parts.size() >= 2 && !parts.last().startsWith(u'#'))
        initials += firstCodePoint(parts.last());
    return initials.toUpper();
}

// The generic picture is recognised by its path alone, so the host and the query of the address
// make no difference.
QString avatarPictureUrl(const P4VDashboardPointageUser &user)
{
    const QString address = p4vTrim(user.imageUrl);
    if (address.isEmpty())
        return {};
    // The server's generic picture stands for "no picture": the initials look better.
    if (QUrl(address).path() == QLatin1String("/shared_restaurants/images/product.png"))
        return {};
    return address;
}

int secondsLeft(std::int64_t remainingMs)
{
    if (remainingMs <= 0)
        return 0;
    // Adding 999 before the integer division rounds up: 1 ms and 1000 ms both give 1, 1001 ms
    // gives 2, so 0 appears only when no time is left.
    return int((remainingMs + 999) / 1000);
}

} // namespace timeclock

/*
 * Turns the stored losses period, a preset word and two day texts, into a range of days, a label
 * or a dialog selection. Presets are counted back from an anchor day that the caller passes in, so
 * calls that belong together need the same anchor. The two readers of the stored values differ in
 * order: p4vPerteAppliedRange goes by the preset word first, while p4vPerteDialogSelection goes by
 * the stored days when both can be read.
 */
#include "shell/perte_period.h"

#include <QRegularExpression>

#include "core/readers.h"
#include "shell/shell_rules.h"

namespace {

bool isQuickPreset(const QString &key)
{
    return key == QLatin1String("today") || key == QLatin1String("last7") || key == QLatin1String("last30");
}

QDate dayOr(const QString &ymd, const QDate &fallback)
{
    return p4vPerteParseYmd(ymd).value_or(fallback);
}

} // namespace

QString p4vPerteToYmd(const QDate &day)
{
    return toYmd(day);
}

std::optional<QDate> p4vPerteParseYmd(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // Calendar arithmetic from the first of January: month 13 is January next year, day 0 the
    // last day of the month before.
    const QDate first(year, 1, 1);
    // QDate has no year 0, so "0000-05-01" matches the pattern but gives none here.
    if (!first.isValid())
        return std::nullopt;
    // For 2024-02-30, one month added to 2024-01-01 gives 2024-02-01, and 29 more days give
    // 2024-03-01.
    const QDate result = first.addMonths(month - 1).addDays(day - 1);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QDate p4vPerteBusinessDayAnchor(const QDateTime &moment, const QString &perteServiceTime,
                                const QString &shellServiceTime)
{
    return p4vServiceBusinessDayAnchor(moment, p4vEffectiveServiceTime(perteServiceTime, shellServiceTime));
}

bool p4vSamePerteDay(const QDate &a, const QDate &b)
{
    // QDate compares two invalid days as equal; the validity checks keep them from counting as the
    // same day.
    return a.isValid() && b.isValid() && a == b;
}

QString p4vPertePresetFromDates(const QDate &anchor, const QDate &start, const QDate &end)
{
    // A preset has to end on the anchor. With anchor 2024-03-10, a start of 2024-03-04 is "last7"
    // and 2024-02-10 is "last30", as both end days count. The single day 2024-03-09 is "custom".
    if (!p4vSamePerteDay(end, anchor))
        return QStringLiteral("custom");
    if (p4vSamePerteDay(start, anchor))
        return QStringLiteral("today");
    if (p4vSamePerteDay(start, anchor.addDays(-6)))
        return QStringLiteral("last7");
    if (p4vSamePerteDay(start, anchor.addDays(-29)))
        return QStringLiteral("last30");
    return QStringLiteral("custom");
}

P4VPerteRange p4vPerteAppliedRange(const QDate &anchor, const QString &preset, const QString &startYmd,
                                   const QString &endYmd)
{
    QString key = preset.trimmed().toLower();
    if (key.isEmpty())
        key = QStringLiteral("today");
    QDate start = anchor;
    QDate end = anchor;
    if (key == QLatin1String("last30")) {
        start = anchor.addDays(-29);
    } else if (key == QLatin1String("last7")) {
        start = anchor.addDays(-6);
    } else if (key != QLatin1String("today")) {
        // An unreadable day becomes the anchor, which can put the two out of order: with anchor
        // 2024-03-10, no start and end 2024-03-05, the swap below gives 5 to 10 March.
        start = dayOr(startYmd, anchor);
        end = dayOr(endYmd, anchor);
        if (end < start)
            std::swap(start, end);
    }
    return {p4vPerteToYmd(start), p4vPerteToYmd(end)};
}

QString p4vPertePeriodLabel(const QString &selectedLabel, const QString &preset, const QString &startYmd,
                            const QString &endYmd)
{
    if (!selectedLabel.trimmed().isEmpty())
        return selectedLabel.trimmed();
    if (const std::optional<QString> label = p4vPresetPeriodLabel(preset))
        return *label;
    const std::optional<QDate> start = p4vPerteParseYmd(startYmd);
    const std::optional<QDate> end = p4vPerteParseYmd(endYmd);
    if (start && end)
        return p4vDisplayDay(QDateTime(*start, QTime(0, 0))) + QString::fromUtf16(u" → ")
            + p4vDisplayDay(QDateTime(*end, QTime(0, 0)));
    return QString::fromUtf16(u"Aujourd’hui");
}

P4VPeriodSelection p4vPerteDialogSelection(const QDate &anchor, const QString &preset, const QString &startYmd,
                                           const QString &endYmd)
{
    QString key = preset.trimmed().toLower();
    const std::optional<QDate> storedStart = p4vPerteParseYmd(startYmd);
    const std::optional<QDate> storedEnd = p4vPerteParseYmd(endYmd);
    // Two readable days override the preset word. "last7" stored with 2024-03-03 to 2024-03-09
    // opens as "custom" once the anchor is 2024-03-10, because the range no longer ends on it.
    // With one day unreadable, the word is kept.
    if (storedStart && storedEnd)
        key = p4vPertePresetFromDates(anchor, *storedStart, *storedEnd);
    if (key.isEmpty())
        key = QStringLiteral("today");
    if (isQuickPreset(key))
        return p4vPresetSelection(key, anchor);
    P4VPeriodSelection selection{storedStart.value_or(anchor), storedEnd.value_or(anchor), QStringLiteral("custom")};
    if (selection.end < selection.start)
        std::swap(selection.start, selection.end);
    return selection;
}

QString p4vPerteAppliedPreset(const QString &workingPreset)
{
    const QString key = workingPreset.trimmed().toLower();
    // Empty text becomes "custom" here, whereas p4vPerteAppliedRange reads it as "today".
    return isQuickPreset(key) ? key : QStringLiteral("custom");
}

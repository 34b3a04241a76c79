/*
 * Judges how long the kitchen took or is taking. One half freezes a result on a finished order:
 * p4vEnsureFixedPreparationDuration stores a text and a state of 1 to 3, which the resolve
 * functions read back later. The other half serves the running clock, where the elapsed seconds
 * pass through p4vPrepThresholds to become a colour. The two halves keep separate limits, so
 * changing the live thresholds does not alter a stored result. The last functions word the notice
 * shown after printing.
 */
#include "orders/rules/preparation_timing.h"

#include <algorithm>
#include <limits>

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include "core/notice.h"
#include "core/readers.h"

namespace {

constexpr std::int64_t kFixedWarnSeconds = 400;
constexpr std::int64_t kFixedAlertSeconds = 500;

bool isSetDate(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    // The all-zero date counts as not set, although the text is not empty.
    return !trimmed.isEmpty() && trimmed != u"0000-00-00 00:00:00";
}

bool isFinishedStatus(std::int64_t status)
{
    return status == 1 || status == 4 || status == 5 || status == 10;
}

} // namespace

bool p4vHasCompletedPreparation(const Order &order)
{
    // The dates are only tested for presence here, so code that computes with them must still
    // check that they parse.
    return order.statusPreparation == 2 && isSetDate(order.dateEnvoi) && isSetDate(order.datePreparation);
}

QString p4vPreparationMessageFromElapsed(std::int64_t seconds)
{
    const QString label = p4vFormatElapsedLabel(seconds);
    // Each limit belongs to the slower band: 399 s is on time, 400 s is high and 500 s is too
    // high.
    if (seconds < kFixedWarnSeconds)
        return QStringLiteral("Commande préparée dans les temps : ") + label;
    if (seconds < kFixedAlertSeconds)
        return QStringLiteral("Temps de préparation élevé : ") + label;
    return QStringLiteral("Temps de préparation trop élevé : ") + label;
}

std::int64_t p4vResolvePreparationState(const Order &order)
{
    if (!p4vHasCompletedPreparation(order))
        return 0;
    // A stored state wins over the text, which is only searched when the state is 0 or below.
    if (order.preparationState > 0)
        return order.preparationState;
    const QString text = p4vTrim(order.preparationDuration).toLower();
    if (text.isEmpty())
        return 0;
    // This test must come before the one for "élevé", since "trop élevé" contains that word and
    // would otherwise come out as 2.
    if (text.contains(u"trop élevé") || text.contains(u"retard"))
        return 3;
    if (text.contains(u"élevé"))
        return 2;
    if (text.contains(u"dans les temps"))
        return 1;
    return 0;
}

Order p4vEnsureFixedPreparationDuration(const Order &order, const Order &previous)
{
    if (isFinishedStatus(order.statusCode) && p4vHasCompletedPreparation(order)) {
        // An existing text is never recomputed, so the result stays fixed even if the dates change
        // afterwards.
        if (!p4vTrim(order.preparationDuration).isEmpty())
            return order;
        const QString previousText = p4vTrim(previous.preparationDuration);
        // A fresh copy of the order may arrive without its text. The older copy's text is then
        // carried over, provided that copy was itself finished and prepared.
        if (!previousText.isEmpty() && isFinishedStatus(previous.statusCode) && p4vHasCompletedPreparation(previous)) {
            std::int64_t state = order.preparationState;
            // The state is taken from the first source that has one: this order, the previous
            // copy's stored state, then the wording of the previous text.
            if (state <= 0)
                state = previous.preparationState > 0 ? previous.preparationState : p4vResolvePreparationState(previous);
            OrderChanges fixed;
            fixed.preparationDuration = previousText;
            fixed.preparationState = state;
            return order.copyWith(fixed);
        }
        const QDateTime sent = p4vParseSqlDateTime(order.dateEnvoi);
        const QDateTime prepared = p4vParseSqlDateTime(order.datePreparation);
        // Without two readable dates there is nothing to measure, and the order goes back
        // untouched.
        if (!sent.isValid() || !prepared.isValid())
            return order;
        // The division drops the fraction: 399,900 ms counts as 399 s and is still on time.
        const std::int64_t seconds = sent.msecsTo(prepared) / 1000;
        if (seconds < 0)
            return order;
        OrderChanges fixed;
        fixed.preparationDuration = p4vPreparationMessageFromElapsed(seconds);
        // These comparisons must match those of p4vPreparationMessageFromElapsed, or the stored
        // state and text would disagree. 450 s gives state 2 and the "élevé" text.
        fixed.preparationState = seconds < kFixedWarnSeconds ? 1 : seconds < kFixedAlertSeconds ? 2 : 3;
        return order.copyWith(fixed);
    }
    // An order that is not both finished and prepared loses a leftover result, for example after
    // it is reopened. If there is nothing to clear, no changed copy is made.
    if (!p4vTrim(order.preparationDuration).isEmpty() || order.preparationState > 0) {
        OrderChanges cleared;
        cleared.preparationDuration = QString();
        cleared.preparationState = 0;
        return order.copyWith(cleared);
    }
    return order;
}

QString p4vResolvePreparationAlertMessage(const Order &order)
{
    return p4vHasCompletedPreparation(order) ? p4vTrim(order.preparationDuration) : QString();
}

QList<P4VTextSpan> p4vPreparationAlertSpans(const QString &text, const P4VTextStyle &style,
                                            const P4VTextStyle &timeStyle)
{
    const QString trimmed = p4vTrim(text);
    if (trimmed.isEmpty())
        return {};
    // Anchored at the end, so digits earlier in the text are ignored. The inner group does not
    // capture, which makes capture 1 the whole time, with hours or without.
    static const QRegularExpression finalTime(QStringLiteral("(\\d+:\\d{2}(?::\\d{2})?)$"));
    const QRegularExpressionMatch match = finalTime.match(trimmed);
    if (!match.hasMatch())
        return {P4VTextSpan{trimmed, style}};
    QString before = trimmed.left(match.capturedStart(1));
    qsizetype end = before.size();
    // Whatever spacing stood before the time is reduced to one plain space. A text that is only a
    // time still gives two spans, the first one empty.
    while (end > 0 && before[end - 1].isSpace())
        --end;
    before.truncate(end);
    if (!before.isEmpty())
        before += u' ';
    return {P4VTextSpan{before, style}, P4VTextSpan{match.captured(1), timeStyle}};
}

// ---- Live clock ----------------------------------------------------------------------------------

P4VPrepThresholds p4vPrepThresholds(std::int64_t normalSeconds, std::int64_t lateSeconds)
{
    // One below the largest int, so that warnSeconds + 1 can't overflow.
    constexpr std::int64_t intMax = std::numeric_limits<int>::max() - 1;
    P4VPrepThresholds thresholds;
    thresholds.warnSeconds = normalSeconds < 1 ? 400 : static_cast<int>(std::min(normalSeconds, intMax));
    // Alert must stay above warn, or the orange band would vanish. Normal 600 with late 500 gives
    // warn 600 and alert 601.
    thresholds.alertSeconds = lateSeconds > thresholds.warnSeconds ? static_cast<int>(std::min(lateSeconds, intMax + 1))
                                                                   : thresholds.warnSeconds + 1;
    return thresholds;
}

QDateTime p4vPreparationStartAt(const Order &order, const QDateTime &now)
{
    QString text = p4vTrim(order.dateEnvoi);
    if (text.isEmpty())
        text = p4vTrim(order.createdAt);
    const QDateTime start = p4vParseSqlDateTime(text);
    // Falling back to now makes the elapsed time 0 instead of showing a meaningless duration.
    return start.isValid() ? start : now;
}

std::int64_t p4vPreparationElapsedSeconds(const Order &order, const QDateTime &now)
{
    const std::int64_t seconds = p4vPreparationStartAt(order, now).msecsTo(now) / 1000;
    // A start later than now, as when two clocks differ, shows as 0.
    return seconds < 0 ? 0 : seconds;
}

QColor p4vPreparationToneColor(std::int64_t seconds, std::int64_t warnSeconds, std::int64_t alertSeconds)
{
    // Callers can pass raw settings, since they are corrected here. With 0 and 0, the limits
    // become 400 and 401.
    const P4VPrepThresholds thresholds = p4vPrepThresholds(warnSeconds, alertSeconds);
    if (seconds < thresholds.warnSeconds)
        return p4vSuccessGreen();
    if (seconds < thresholds.alertSeconds)
        return p4vWarningOrange();
    return p4vDangerRed();
}

QColor p4vPreparationToneBackground(std::int64_t seconds, std::int64_t warnSeconds, std::int64_t alertSeconds)
{
    return p4vBadgeBackground(p4vPreparationToneColor(seconds, warnSeconds, alertSeconds));
}

QColor p4vPreparationClockColor(const Order &order, std::int64_t seconds, std::int64_t warnSeconds,
                                std::int64_t alertSeconds)
{
    if (order.preparePriority > 0)
        return QColor::fromRgba(kP4VPriorityYellow);
    return p4vPreparationToneColor(seconds, warnSeconds, alertSeconds);
}

// ---- Print notice --------------------------------------------------------------------------------

QString p4vPreparationPrintNoticeText(const QString &message, P4VNoticeTone tone)
{
    // Every tone other than warning is worded as a failed print.
    const QString outcome = tone == P4VNoticeTone::warning ? QStringLiteral("Ticket envoyé aux imprimantes disponibles.")
                                                           : QStringLiteral("Impression impossible.");
    return QStringLiteral("Commande envoyée en préparation. ") + outcome + u'\n' + message;
}

P4VPrintNoticeCallback p4vPreparationPrintNoticeHandler(QWidget *context)
{
    // The handler may be called after the widget is destroyed; the QPointer is then null and the
    // notice is dropped.
    QPointer<QWidget> target(context);
    return [target](const QString &message, P4VNoticeTone tone) {
        if (!target)
            return;
        p4vShowNotice(target, p4vPreparationPrintNoticeText(message, tone), tone);
    };
}

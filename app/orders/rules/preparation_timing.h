#pragma once
// Kitchen time: the live clock of a preparation card and its colour, the fixed preparation result
// an order keeps once its kitchen work is complete, and the notice after a print of preparation
// tickets. Pure functions of an order, a few numbers and "now".

#include <cstdint>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include "api/order_endpoints_types.h"
#include "core/theme.h"

class QWidget;

// ---- Fixed preparation result (always on 400 s and 500 s, whatever the server says)

// Kitchen state 2 with a send date and a preparation date that are set (the dates are not read).
bool p4vHasCompletedPreparation(const Order &order);
// "Commande préparée dans les temps : 06:39", "Temps de préparation élevé : …", "… trop élevé : …".
QString p4vPreparationMessageFromElapsed(std::int64_t seconds);
// 0 none, 1 on time, 2 high, 3 too high: the stored state, else read from the duration text.
std::int64_t p4vResolvePreparationState(const Order &order);
// A finished, prepared order keeps or gets its duration text and state; any other order loses
// them. previous is an older copy of the order (the order itself when there is none).
Order p4vEnsureFixedPreparationDuration(const Order &order, const Order &previous);
// The duration text of a completed preparation, else "".
QString p4vResolvePreparationAlertMessage(const Order &order);

// One part of the alert line: the words, then the time drawn in its own style.
struct P4VTextSpan {
    QString text;
    P4VTextStyle style;
    bool operator==(const P4VTextSpan &) const = default;
};
// The trimmed text split before a final "m:ss" or "h:mm:ss" time; empty for a blank text.
QList<P4VTextSpan> p4vPreparationAlertSpans(const QString &text, const P4VTextStyle &style,
                                            const P4VTextStyle &timeStyle);

// ---- Live clock of the preparation page

struct P4VPrepThresholds {
    int warnSeconds = 400;
    int alertSeconds = 500;
};
// warn = normal, 400 when below 1; alert = late when greater than warn, else warn + 1.
P4VPrepThresholds p4vPrepThresholds(std::int64_t normalSeconds, std::int64_t lateSeconds);

inline constexpr QRgb kP4VPriorityYellow = 0xFFFFDE00;

// When the order went to the kitchen (else when it was made); now when neither reads.
QDateTime p4vPreparationStartAt(const Order &order, const QDateTime &now);
// Whole seconds from the start to now, never below 0. The clock shows them with
// p4vFormatElapsedLabel (425 s: "07:05"; 3,723 s: "01:02:03").
std::int64_t p4vPreparationElapsedSeconds(const Order &order, const QDateTime &now);
// Green below warn, orange below alert, red after; the thresholds go through p4vPrepThresholds.
QColor p4vPreparationToneColor(std::int64_t seconds, std::int64_t warnSeconds, std::int64_t alertSeconds);
QColor p4vPreparationToneBackground(std::int64_t seconds, std::int64_t warnSeconds, std::int64_t alertSeconds);
// A priority order is yellow whatever the time; others take the tone of their elapsed time.
QColor p4vPreparationClockColor(const Order &order, std::int64_t seconds, std::int64_t warnSeconds,
                                std::int64_t alertSeconds);

// ---- Print notice

// "Commande envoyée en préparation. " and the outcome on the first line, the message on the second.
QString p4vPreparationPrintNoticeText(const QString &message, P4VNoticeTone tone);
// The print-notice callback of the client's order calls: shows that notice while context lives.
P4VPrintNoticeCallback p4vPreparationPrintNoticeHandler(QWidget *context);

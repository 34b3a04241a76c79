#pragma once
// What the losses page writes and colours: the headline cards with their fallbacks, the trend
// badge (a rise of losses is red), the lines' colours, signs and icons. No widgets.

#include <cstdint>

#include <QColor>
#include <QString>

#include "api/perte_records.h"
#include "core/icons.h"

// The label of the period on the main card: the shell's label trimmed, "Aujourd’hui" when blank.
QString perteShownPeriodLabel(const QString &periodLabel);

struct PerteHeadlineCards {
    P4VPerteCard main;
    P4VPerteCard last30;
    P4VPerteCard last7;
};
// The reply's cards by key (trimmed, lower-cased; a later card replaces an earlier one), each
// missing one at 0 with its own label.
PerteHeadlineCards perteHeadlineCards(const QList<P4VPerteCard> &cards, const QString &periodLabel);
// A card's label, "Période" when blank.
QString perteCardLabel(const P4VPerteCard &card);

// "↑12%" for a rise, "↓5%" otherwise; empty for "vide" or below 1 %.
QString perteTrendText(const QString &trendClass, std::int64_t trendPct);
// Losses that grew are red, losses that fell green; anything else transparent.
QColor perteTrendColor(const QString &trendClass);
// "danger" red, "success" green, anything else orange.
QColor perteSeverityColor(const QString &severity);
// The sign before a line's amount: on an unpaid order "-" when it is a danger, else none; on the
// other lists the line's own prefix, else "≈" for a warning, else "-".
QString perteLineSign(const P4VPerteLine &line, bool orderLoss);
// "x-circle", "trending_down", "alert"; any other key a clock.
P4VGlyph perteLineIcon(const QString &icon);
// The lists stand side by side above 768 px.
bool perteListsSideBySide(double width);

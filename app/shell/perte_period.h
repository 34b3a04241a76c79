#pragma once
// The losses period of the shell: the days asked of the server, the preset a range of days
// stands for, the label, and the dialog's starting choice. Days travel as "YYYY-MM-DD". No widgets.

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "shell/frame_rules.h"

// "YYYY-MM-DD" of a day.
QString p4vPerteToYmd(const QDate &day);
// A trimmed "YYYY-MM-DD"; a month or day out of range carries over (2024-02-30 is 1 March).
// Anything else gives none.
std::optional<QDate> p4vPerteParseYmd(const QString &text);

// The business day of the moment under the losses' service time, else the shell's, else 04:00:00.
QDate p4vPerteBusinessDayAnchor(const QDateTime &moment, const QString &perteServiceTime,
                                const QString &shellServiceTime);

bool p4vSamePerteDay(const QDate &a, const QDate &b);
// "today", "last7" or "last30" when the days are that preset counted back from the anchor, else
// "custom".
QString p4vPertePresetFromDates(const QDate &anchor, const QDate &start, const QDate &end);

struct P4VPerteRange {
    QString startYmd;
    QString endYmd;
    bool operator==(const P4VPerteRange &) const = default;
};
// The days to ask for: a preset counted back from the anchor at every load; otherwise the stored
// days (the anchor for a day that does not read), in order.
P4VPerteRange p4vPerteAppliedRange(const QDate &anchor, const QString &preset, const QString &startYmd,
                                   const QString &endYmd);

// The reply's own label first, then the preset's, then the stored days, then "Aujourd’hui".
QString p4vPertePeriodLabel(const QString &selectedLabel, const QString &preset, const QString &startYmd,
                            const QString &endYmd);

// What the period dialog opens with: stored days that read stand for their preset; a preset
// gives its days from the anchor, anything else the stored days as "custom".
P4VPeriodSelection p4vPerteDialogSelection(const QDate &anchor, const QString &preset, const QString &startYmd,
                                           const QString &endYmd);
// The preset stored when the dialog applies: the three quick choices as they are, else "custom".
QString p4vPerteAppliedPreset(const QString &workingPreset);

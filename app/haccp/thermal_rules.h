#pragma once
// The rules of the thermal process capture (thawing, cooling, reheating) and of the equipment
// names and ranges: HH:MM texts, durations past midnight, the live conformity message and the
// repair of accents that arrive double-encoded. No widgets.

#include <optional>
#include <vector>

#include <boost/json/object.hpp>
#include <QString>
#include <QStringList>

// The capture's texts of a kind (trimmed, lower case; anything but thawing and cooling reads as reheating).
struct P4VThermalTexts {
    QString kind;
    QString title;
    QString startLabel;
    QString startHint;
    QString endLabel;
    QString endHint;
};
P4VThermalTexts p4vThermalTexts(const QString &kind);

// Typing in a time field: digits only, "HH:MM" once there are three or more.
QString maskHmInput(const QString &text);
// A typed time as "HH:MM", empty when it reads as no time.
QString normalizeHmInput(const QString &text);
// Minutes from start to end (an earlier end ran past midnight); none when either is no time.
std::optional<int> durationMinutesFromHm(const QString &start, const QString &end);
// The time plus the minutes, modulo a day; empty when the text is no time.
QString addMinutesToHm(const QString &text, int minutes);
// Accents read as Latin-1 from UTF-8 bytes ("RÃ©frigÃ©rateur") put back; correct text is kept.
QString repairMojibake(const QString &text);

// The live message of the capture, empty when nothing is wrong. Temperatures as typed (cleaned
// here), times as typed.
QString thermalConformityMessage(const QString &kind, const QString &startTime, const QString &endTime,
                                 const QString &startTemp, const QString &endTemp);
// What "Enregistrer" refuses, in order; empty when the entry can be sent.
QString thermalSaveError(const QString &product, const QString &startTime, const QString &endTime,
                         const QString &startTemp, const QString &endTemp);

// The equipment names offered: each `nom_appareil` trimmed and repaired, blanks skipped, one per
// name ignoring case (the first form met kept).
QStringList p4vThermalEquipmentNames(const std::vector<boost::json::object> &items);

// `_hygieneEquipmentTempLabel`: the range label of a map holding `target_min` and `target_max`.
QString hygieneEquipmentTempLabel(const boost::json::object &map);

#pragma once
// The rules of a traceability entry that need no widget: the product types and their temperature
// ranges, the use-by date texts, the supplier suggestions, the label reading's fill, the entry's
// save form, and the address of an entry's label photo.

#include <boost/json/object.hpp>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "api/hygiene_records.h"

// ---- Product types ---------------------------------------------------------------------------

struct P4VTracabiliteProductType {
    QString key;
    QString label;
};
// The five types, in menu order ("sec" first).
const QList<P4VTracabiliteProductType> &p4vTracabiliteProductTypes();

// Whether a temperature fits the type (trimmed, lower-cased); a type outside the list always fits.
bool isTempConforme(const QString &productType, double temperature);
// The warning's rule: the cleaned text reads as a number that does not fit the type. An empty
// text, a lone minus or a lone point warns of nothing.
bool tempNonConforme(const QString &productType, const QString &temperature);
// What a typed temperature is sent as: the cleaned text, or nothing when it holds no digit.
QString p4vTracabiliteTemperatureToSend(const QString &typed);

// ---- Use-by dates ------------------------------------------------------------------------------

// Year-month-day (four, two and two digits) becomes DD/MM/YYYY; any other text is only trimmed.
QString normalizeDlc(const QString &text);
// D/M/Y (one or two, one or two, two to four digits) or YYYY-MM-DD naming a day of the calendar.
// A two-digit year is 20YY below 70, else 19YY.
bool isValidDlc(const QString &text);

// ---- Form -----------------------------------------------------------------------------------------

// The local moment as "YYYY-MM-DDTHH:MM".
QString nowLocalDatetimeValue(const QDateTime &now);

// The first 4 known suppliers, in order, whose name holds the trimmed text in any case; none for
// an empty text.
QStringList p4vSupplierSuggestions(const QStringList &known, const QString &text);

// The five texts the label reading may fill.
struct P4VTracabiliteFields {
    QString productName;
    QString lot;
    QString dlc;
    QString temperature;
    QString supplier;
    bool operator==(const P4VTracabiliteFields &) const = default;
};
// The fields after a reading's `data`: only those still empty after trimming take its value.
P4VTracabiliteFields p4vFillFromLabelReading(const P4VTracabiliteFields &fields, const boost::json::object &data);

// Why the entry cannot be saved ("" when it can): the name, batch or normalised date missing,
// then a date in no accepted form.
QString p4vTracabiliteSaveProblem(const P4VTracabiliteFields &fields);
// The save's form from the typed fields.
P4VTracabiliteEntryForm p4vTracabiliteSaveForm(const P4VTracabiliteFields &fields, const QString &photo,
                                               const QString &productType, const QString &observedAt);

// The type of the photo file sent for reading: PNG for a ".png" name in any case, else JPEG.
QString p4vTracabilitePhotoMimeType(const QString &path);

// ---- Register ---------------------------------------------------------------------------------

// An entry's photo address: blank gives ""; an http(s) address is kept; any other text follows
// the origin of the client's base URL (with a "/" between them when it has none).
QString resolvePhotoUrl(const QString &text, const QString &baseUrl);
// "Lot / DLC": the batch, then " • " and the date when there is one.
QString p4vTracabiliteLotText(const P4VTracabiliteEntry &entry);

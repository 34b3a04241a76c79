/*
 * Turns the texts of a traceability entry into checked, sendable values, with no state beyond a
 * few constants built on first use. A label reading goes through p4vFillFromLabelReading into the
 * blank fields, p4vTracabiliteSaveProblem judges the fields, and p4vTracabiliteSaveForm builds
 * what is sent. All three pass the use-by date through normalizeDlc, so the text that was checked
 * is the text that goes out. The save form checks nothing itself, so the problem has to be asked
 * for first.
 */
#include "haccp/tracabilite_rules.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrl>

#include "core/readers.h"
#include "haccp/temperature_rules.h"

const QList<P4VTracabiliteProductType> &p4vTracabiliteProductTypes()
{
    static const QList<P4VTracabiliteProductType> types{
        {QStringLiteral("sec"), QStringLiteral("Produit sec")},
        {QStringLiteral("frais"), QStringLiteral("Produit frais")},
        {QStringLiteral("surgele"), QString::fromUtf16(u"Produit surgelé")},
        {QStringLiteral("sensible"), QStringLiteral("Produit sensible")},
        {QStringLiteral("chaud"), QStringLiteral("Produit chaud")},
    };
    return types;
}

bool isTempConforme(const QString &productType, double temperature)
{
    const QString type = p4vTrim(productType).toLower();
    // Both bounds belong to the range, here and for the two types below: 4 fits "frais", 4.5 does
    // not.
    if (type == QLatin1String("frais"))
        return temperature >= 0 && temperature <= 4;
    if (type == QLatin1String("surgele"))
        return temperature >= -25 && temperature <= -15;
    if (type == QLatin1String("sensible"))
        return temperature >= -2 && temperature <= 2;
    // Strictly above, unlike the other ranges: 63 itself does not fit, 63.1 does.
    if (type == QLatin1String("chaud"))
        return temperature > 63;
    return true;
}

bool tempNonConforme(const QString &productType, const QString &temperature)
{
    const QString cleaned = sanitizeTemperatureInput(temperature);
    bool number = false;
    const double value = cleaned.toDouble(&number);
    if (cleaned.isEmpty() || !number)
        return false;
    return !isTempConforme(productType, value);
}

QString p4vTracabiliteTemperatureToSend(const QString &typed)
{
    const QString cleaned = sanitizeTemperatureInput(p4vTrim(typed));
    // A text without a reading is dropped instead of blocking the save, since
    // p4vTracabiliteSaveProblem does not look at the temperature.
    return isTemperatureReading(cleaned) ? cleaned : QString();
}

namespace {

const QRegularExpression &ymdForm()
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    return form;
}

const QRegularExpression &dmyForm()
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2,4})$"));
    return form;
}

} // namespace

QString normalizeDlc(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    const QRegularExpressionMatch ymd = ymdForm().match(trimmed);
    // The parts are rearranged without asking the calendar: 2025-13-40 becomes 40/13/2025, which
    // isValidDlc then refuses. A day-first text does not match this form, so normalising twice
    // changes nothing.
    if (!ymd.hasMatch())
        return trimmed;
    return ymd.captured(3) + u'/' + ymd.captured(2) + u'/' + ymd.captured(1);
}

bool isValidDlc(const QString &text)
{
    const QString trimmed = p4vTrim(text);
    int day = 0;
    int month = 0;
    int year = 0;
    if (const QRegularExpressionMatch dmy = dmyForm().match(trimmed); dmy.hasMatch()) {
        day = dmy.captured(1).toInt();
        month = dmy.captured(2).toInt();
        year = dmy.captured(3).toInt();
        // The number of digits decides, not the value: 5/3/24 gives 2024 and 5/3/75 gives 1975,
        // while a longer year is taken as written.
        if (dmy.captured(3).size() == 2)
            year += year < 70 ? 2000 : 1900;
    } else if (const QRegularExpressionMatch ymd = ymdForm().match(trimmed); ymd.hasMatch()) {
        year = ymd.captured(1).toInt();
        month = ymd.captured(2).toInt();
        day = ymd.captured(3).toInt();
    } else {
        return false;
    }
    // A day the calendar does not have (31/02, month 13, year 0) is no use-by date.
    return QDate::isValid(year, month, day);
}

QString nowLocalDatetimeValue(const QDateTime &now)
{
    // The quotes keep T as a literal character of the format. The moment is printed in the time
    // zone it already carries, and its seconds are cut off, not rounded.
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"));
}

QStringList p4vSupplierSuggestions(const QStringList &known, const QString &text)
{
    const QString query = p4vTrim(text).toLower();
    QStringList found;
    if (query.isEmpty())
        return found;
    for (const QString &name : known) {
        if (name.toLower().contains(query)) {
            found.append(name);
            // Stops at the fourth match, so the order of the known list decides which suppliers
            // are offered.
            if (found.size() == 4)
                break;
        }
    }
    return found;
}

P4VTracabiliteFields p4vFillFromLabelReading(const P4VTracabiliteFields &fields, const boost::json::object &data)
{
    const auto read = [&data](const char *key) { return p4vString(p4vMember(data, key)); };
    // The second key is read when the first gives an empty text, so "nom_produit" wins over "nom"
    // when a reading holds both.
    const auto either = [&read](const char *first, const char *second) {
        const QString value = read(first);
        return value.isEmpty() ? read(second) : value;
    };
    P4VTracabiliteFields filled = fields;
    // Typed text wins over the reading. A field holding just spaces counts as blank and is
    // replaced, even when the reading has nothing for it.
    const auto fill = [](QString &field, const QString &value) {
        if (p4vTrim(field).isEmpty())
            field = value;
    };
    fill(filled.productName, either("nom_produit", "nom"));
    fill(filled.lot, either("numero_lot", "lot"));
    fill(filled.dlc, normalizeDlc(read("dlc")));
    fill(filled.temperature, sanitizeTemperatureInput(read("temperature")));
    fill(filled.supplier, read("fournisseur"));
    return filled;
}

QString p4vTracabiliteSaveProblem(const P4VTracabiliteFields &fields)
{
    const QString dlc = normalizeDlc(fields.dlc);
    // This test comes before the format test, so a blank date is reported as missing and not as
    // invalid.
    if (p4vTrim(fields.productName).isEmpty() || p4vTrim(fields.lot).isEmpty() || dlc.isEmpty())
        return QStringLiteral("Nom, lot et DLC sont obligatoires.");
    if (!isValidDlc(dlc))
        return QStringLiteral("DLC invalide (format JJ/MM/AAAA).");
    return {};
}

P4VTracabiliteEntryForm p4vTracabiliteSaveForm(const P4VTracabiliteFields &fields, const QString &photo,
                                               const QString &productType, const QString &observedAt)
{
    P4VTracabiliteEntryForm form;
    form.photo = photo;
    form.productName = p4vTrim(fields.productName);
    form.lot = p4vTrim(fields.lot);
    form.dlc = normalizeDlc(fields.dlc);
    form.productType = productType;
    form.temperature = p4vTracabiliteTemperatureToSend(fields.temperature);
    form.supplier = p4vTrim(fields.supplier);
    form.observedAt = observedAt;
    return form;
}

QString p4vTracabilitePhotoMimeType(const QString &path)
{
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? QStringLiteral("image/png")
                                                                      : QStringLiteral("image/jpeg");
}

QString resolvePhotoUrl(const QString &text, const QString &baseUrl)
{
    const QString address = p4vTrim(text);
    if (address.isEmpty())
        return {};
    if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://")))
        return address;
    const QUrl base(baseUrl);
    // Reduces the base URL to its scheme, host and port. Its path is dropped, so a relative photo
    // path starts at the root of the site and not below the client's own path.
    const QString origin = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                         | QUrl::RemoveUserInfo)
                               .toString(QUrl::FullyEncoded);
    return origin + (address.startsWith(u'/') ? QString() : QStringLiteral("/")) + address;
}

QString p4vTracabiliteLotText(const P4VTracabiliteEntry &entry)
{
    const QString date = p4vTrim(entry.dlcDisplay);
    return date.isEmpty() ? entry.lot : entry.lot + QString::fromUtf16(u" • ") + date;
}

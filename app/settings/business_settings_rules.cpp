/*
 * Converts the business settings between the server's JSON, the text held by the form's fields and
 * the JSON sent back. Choice fields get lists of value and label pairs, where the value is what
 * the server stores and the label is what the person reads. Amounts travel as text with two
 * decimals; they are read without limits and brought into 0 to 99 when they are sent or carried
 * into a new zone. Logo bytes are tested by decoding them, separately from being wrapped in a data
 * URL.
 */
#include "settings/business_settings_rules.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QImageReader>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace settings {

namespace {

// One row of a fixed choice table. Both pointers refer to string literals; labels are UTF-16
// because they carry accents, while values are read as Latin-1.
struct Option {
    const char *value;
    const char16_t *label;
};

// The array is taken by reference so that N is deduced from the table: adding a row needs no count
// to be updated. The table's order is the order shown.
template <std::size_t N> std::vector<P4VModalSelectItem> itemsOf(const Option (&options)[N])
{
    std::vector<P4VModalSelectItem> items;
    items.reserve(N);
    for (const Option &option : options)
        items.push_back(p4vSelectItem(QString::fromLatin1(option.value), QString::fromUtf16(option.label)));
    return items;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Formats a number from the server without limiting it: 2.9 becomes "2.90" and 120 stays "120.00"
// until deliveryZonesJson clamps it. Infinity and NaN become "0.00", since their text would not be
// an amount.
QString decimalsOf(const boost::json::object &zone, std::string_view key)
{
    const boost::json::value &value = p4vMember(zone, key);
    double number = p4vDouble(value, 0.0);
    if (!std::isfinite(number))
        number = 0;
    return twoDecimals(number);
}

} // namespace

QString delayLabel(std::int64_t seconds)
{
    // The sign is set apart first because / and % would each keep it: -90 gives "-1m30", where
    // dividing directly would give "-1m-30".
    const bool negative = seconds < 0;
    const std::int64_t magnitude = negative ? -seconds : seconds;
    return QStringLiteral("%1%2m%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 60)
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

std::vector<P4VModalSelectItem> delayOptions()
{
    std::vector<P4VModalSelectItem> items;
    // The value is the plain number of seconds and the label is its readable form, for instance
    // "90" with "1m30".
    for (int seconds = 60; seconds <= 1200; seconds += 30)
        items.push_back(p4vSelectItem(QString::number(seconds), delayLabel(seconds)));
    return items;
}

std::vector<P4VModalSelectItem> delayItems(const QString &held)
{
    std::vector<P4VModalSelectItem> items = delayOptions();
    // Values are compared as text, so a held value counts as listed only when it is written
    // exactly like an option.
    const bool listed = std::any_of(items.begin(), items.end(),
                                    [&](const P4VModalSelectItem &item) { return item.value.toString() == held; });
    if (listed || held.isEmpty())
        return items;
    const std::int64_t seconds = p4vIntFromText(held, 0);
    // Finds the first option longer than the held value: 400 goes between 390 and 420, 45 goes
    // first, and 1500 finds none and goes at the end.
    const auto place = std::find_if(items.begin(), items.end(), [&](const P4VModalSelectItem &item) {
        return p4vIntFromText(item.value.toString(), 0) > seconds;
    });
    items.insert(place, p4vSelectItem(held, delayLabel(seconds)));
    return items;
}

std::vector<P4VModalSelectItem> lockDelayOptions()
{
    // The unit is part of the value, unlike the delays above, which are bare seconds.
    static const Option options[] = {
        {"2m", u"2 minutes"}, {"5m", u"5 minutes"}, {"10m", u"10 minutes"}, {"20m", u"20 minutes"},
        {"30m", u"30 minutes"}, {"1h", u"1 heure"}, {"2h", u"2 heures"}, {"3h", u"3 heures"},
        {"4h", u"4 heures"}, {"5h", u"5 heures"}, {"6h", u"6 heures"}, {"12h", u"12 heures"},
        {"24h", u"24 heures"},
    };
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> oilChangeOptions()
{
    static const Option options[] = {
        {"never", u"Jamais"},          {"7d", u"1 fois par semaine"}, {"6d", u"Tous les 6 jours"},
        {"5d", u"Tous les 5 jours"},   {"4d", u"Tous les 4 jours"},   {"3d", u"Tous les 3 jours"},
        {"2d", u"Tous les 2 jours"},   {"1d", u"Tous les jours"},
    };
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> referenceModeOptions()
{
    static const Option options[] = {
        {"reference", u"Référence (#AB123)"},
        {"sequence", u"Numéro de commande (001, 002...)"},
    };
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> articleDisplayOptions()
{
    static const Option options[] = {{"simple", u"Simple"}, {"image", u"Image"}};
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> automaticOptions()
{
    static const Option options[] = {{"1", u"Activée"}, {"0", u"Désactivée"}};
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> printOnPreparationOptions()
{
    static const Option options[] = {{"0", u"Non"}, {"1", u"Oui"}};
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> kitchenTicketOptions()
{
    static const Option options[] = {{"caisse", u"Ticket de caisse"}, {"preparation", u"Ticket de préparation"}};
    return itemsOf(options);
}

std::vector<P4VModalSelectItem> pointageModeOptions()
{
    static const Option options[] = {{"classic", u"Pointage classique"}, {"qr", u"Pointage sécurisé par QR code"}};
    return itemsOf(options);
}

const std::vector<std::pair<QString, QString>> &checkoutFlags()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::vector<std::pair<QString, QString>> flags{
        {QStringLiteral("checkout_ask_covers"), QString::fromUtf16(u"Choix du nombre de couverts lors d’une nouvelle commande")},
        {QStringLiteral("checkout_ask_table"), QString::fromUtf16(u"Choix de table lors d’une nouvelle commande")},
        {QStringLiteral("checkout_ask_customer"),
         QString::fromUtf16(u"Remplissage des informations client lors d’une nouvelle commande")},
        {QStringLiteral("release_table_after_payment"), QString::fromUtf16(u"Après paiement, libérer la table")},
        {QStringLiteral("checkout_scan_orders"), QString::fromUtf16(u"Importer des commandes via scan")},
    };
    return flags;
}

QString settingsMoneyText(const QString &text)
{
    // The finite test comes before the clamp because NaN would pass through std::clamp unchanged.
    // "2,9" gives "2.90", "-4" gives "0.00" and "150" gives "99.00".
    double value = p4vDoubleFromText(text, 0.0);
    if (!std::isfinite(value))
        value = 0;
    return twoDecimals(std::clamp(value, 0.0, 99.0));
}

QString oneOrZero(const boost::json::value &value)
{
    // Yields the same two texts as the values of automaticOptions and printOnPreparationOptions,
    // so the result can select one of their items.
    return p4vInt(value) == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

QString profitabilityText(const boost::json::value &value)
{
    // The limit of 9.0e15 lies below 2^53, where a double still holds every whole number exactly,
    // and it keeps the cast within 64 bits. Truncation goes towards zero: 12.9 gives "12" and -3.7
    // gives "-3".
    const double number = p4vDouble(value, 500.0);
    // Out of the whole numbers' range (or not a number): the default.
    if (!std::isfinite(number) || std::fabs(number) >= 9.0e15)
        return QStringLiteral("500");
    return QString::number(static_cast<std::int64_t>(std::trunc(number)));
}

QString secondsText(const boost::json::value &value, std::int64_t fallback)
{
    // No range is applied here. A value outside the listed delays is kept, and delayItems can add
    // it to the choices.
    return QString::number(p4vInt(value, fallback));
}

DeliveryZone defaultDeliveryZone()
{
    return DeliveryZone{QStringLiteral("Zone proche"), QStringLiteral("12"), QStringLiteral("0.00"),
                        QStringLiteral("3.00"), QStringLiteral("2.90")};
}

std::vector<DeliveryZone> readDeliveryZones(const boost::json::value &value)
{
    std::vector<DeliveryZone> zones;
    if (value.is_array()) {
        for (const boost::json::value &element : value.get_array()) {
            // An element that is not an object is skipped, so one bad entry does not lose the
            // other zones.
            if (!element.is_object())
                continue;
            const boost::json::object &zone = element.get_object();
            DeliveryZone read;
            read.label = p4vString(p4vMember(zone, "label"));
            read.eta = QString::number(p4vInt(p4vMember(zone, "eta")));
            read.kmFrom = decimalsOf(zone, "km_from");
            read.kmTo = decimalsOf(zone, "km_to");
            read.fee = decimalsOf(zone, "fee");
            zones.push_back(read);
        }
    }
    // Covers a value that is not an array, an empty array and an array without any object, so
    // callers get at least one zone.
    if (zones.empty())
        zones.push_back(defaultDeliveryZone());
    return zones;
}

DeliveryZone nextDeliveryZone(const std::vector<DeliveryZone> &zones)
{
    DeliveryZone zone;
    // Normalises what was typed as the last zone's end: "3,5" starts the new zone at "3.50". The
    // other four texts stay empty for the person to fill in.
    zone.kmFrom = zones.empty() ? QStringLiteral("0.00") : settingsMoneyText(zones.back().kmTo);
    return zone;
}

boost::json::array deliveryZonesJson(const std::vector<DeliveryZone> &zones)
{
    boost::json::array out;
    for (const DeliveryZone &zone : zones) {
        boost::json::object entry;
        // Numbers are sent as JSON strings too, in the order of the zones given.
        entry["label"] = P4VMobileApiClient::jsonText(zone.label);
        entry["eta"] = P4VMobileApiClient::jsonText(zone.eta);
        entry["km_from"] = P4VMobileApiClient::jsonText(settingsMoneyText(zone.kmFrom));
        entry["km_to"] = P4VMobileApiClient::jsonText(settingsMoneyText(zone.kmTo));
        entry["fee"] = P4VMobileApiClient::jsonText(settingsMoneyText(zone.fee));
        out.push_back(std::move(entry));
    }
    return out;
}

QString logoMimeType(const QByteArray &bytes)
{
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    // Anything without the PNG signature is called JPEG, even if it is no picture at all;
    // isLogoImage is the function that tells.
    return bytes.startsWith(pngSignature) ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

QString logoDataUrl(const QByteArray &bytes)
{
    return QStringLiteral("data:") + logoMimeType(bytes) + QStringLiteral(";base64,")
           + QString::fromLatin1(bytes.toBase64());
}

bool isLogoImage(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is detected from the content, as a buffer has no file name. Other formats are
    // refused before any pixel is decoded, even if Qt could read them.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg")
        return false;
    // The limit is in megabytes of decoded picture, and Qt applies it to the whole process, not
    // just to this reader. A small file that would unfold to more than that fails to read.
    reader.setAllocationLimit(128);
    // The picture is decoded in full, so a file with a good header and damaged data can be
    // refused; canRead alone looks only at the start.
    return reader.canRead() && !reader.read().isNull();
}

} // namespace settings

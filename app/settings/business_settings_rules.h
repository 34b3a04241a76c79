#pragma once
// The business settings without widgets: the options of the page's choice fields, the delay
// labels, the amounts of the delivery zones and the zones read from and written to the server,
// the logo's data URL and the values the form reads from the `business` map.

#include <cstdint>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <QByteArray>
#include <QString>

#include "core/dialogs.h" // P4VModalSelectItem

namespace settings {

// "6m40": whole minutes, "m", the remaining seconds on two digits.
QString delayLabel(std::int64_t seconds);
// 60 to 1200 s by steps of 30 (39 options), labelled by delayLabel.
std::vector<P4VModalSelectItem> delayOptions();
// The delay options, plus the held value in its place by seconds when it is none of them (so a
// stored 400 shows "6m40" rather than the first option, and is sent back unchanged).
std::vector<P4VModalSelectItem> delayItems(const QString &held);

std::vector<P4VModalSelectItem> lockDelayOptions();
std::vector<P4VModalSelectItem> oilChangeOptions();
std::vector<P4VModalSelectItem> referenceModeOptions();
std::vector<P4VModalSelectItem> articleDisplayOptions();
// "1" "Activée", "0" "Désactivée".
std::vector<P4VModalSelectItem> automaticOptions();
// "0" "Non", "1" "Oui".
std::vector<P4VModalSelectItem> printOnPreparationOptions();
std::vector<P4VModalSelectItem> kitchenTicketOptions();
std::vector<P4VModalSelectItem> pointageModeOptions();

// The five questions of a new order and the scan import, in the card's order: (key, label).
const std::vector<std::pair<QString, QString>> &checkoutFlags();

// "," read as ".", unreadable as 0, clamped to 0..99, written with two decimals.
QString settingsMoneyText(const QString &text);

// "1" when the value reads as the whole number 1, else "0".
QString oneOrZero(const boost::json::value &value);
// The profitability figure: a number truncated to a whole number, 500 when missing or unreadable.
QString profitabilityText(const boost::json::value &value);
// A delay in seconds as decimal text, the fallback when missing or unreadable.
QString secondsText(const boost::json::value &value, std::int64_t fallback);

// One delivery zone: five texts, as the card edits them.
struct DeliveryZone {
    QString label;
    QString eta;    // minutes of travel
    QString kmFrom; // kilometres
    QString kmTo;
    QString fee;    // euros
    bool operator==(const DeliveryZone &) const = default;
};

// "Zone proche", 12 min, 0.00 to 3.00 km, 2.90 €.
DeliveryZone defaultDeliveryZone();
// The map elements of `delivery_zones`, in order; the default zone alone when none results.
std::vector<DeliveryZone> readDeliveryZones(const boost::json::value &value);
// The zone "ajouter" appends: starting where the last zone ends (0.00 without one).
DeliveryZone nextDeliveryZone(const std::vector<DeliveryZone> &zones);
// The zones as sent: label and eta as typed, the amounts through settingsMoneyText.
boost::json::array deliveryZonesJson(const std::vector<DeliveryZone> &zones);

// "image/png" for bytes that begin with the PNG signature, else "image/jpeg".
QString logoMimeType(const QByteArray &bytes);
// "data:<type>;base64,<standard base64>".
QString logoDataUrl(const QByteArray &bytes);
// True when the bytes decode as a PNG or JPEG picture.
bool isLogoImage(const QByteArray &bytes);

} // namespace settings

#pragma once
// How every screen names, labels and dates an order: references, service modes, sources,
// status labels, customer texts and dates. Pure functions, cheap enough for every list row.

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

struct Order;

// ---- Order types (each test trims the type and ignores case)

// "uber", "ubereats", "deliveroo" ("uber eats" with a blank is not one).
bool p4vIsMarketplaceType(const QString &type);
// The types whose orders carry the platform's reference: the marketplaces, "uber eats",
// "externe" and "external".
bool p4vUsesPlatformOrderReference(const QString &type);
QString p4vMarketplaceName(const QString &type);
bool p4vIsMissedMarketplaceOrderStatus(std::int64_t status, const QString &type);

// ---- Money

// The order screens' amounts: two decimals and "€" without a space ("12.50€"); a figure that is
// not a number reads 0.
QString p4vMoneyText(double amount);

// ---- References

// The reference shown for an order: "BORNE 007" for the kiosk, the platform's code without "#",
// else the display reference or the stored reference.
QString p4vOrderDisplayReference(const Order &order);
// The display reference without its leading "#" (the orders table, the order page's title).
QString p4vOrderPageReference(const Order &order);
// The display reference with "#" in front where it fits (photo previews).
QString p4vOrderHeadingReference(const Order &order);

// ---- Service modes

inline constexpr char32_t kP4VTakeAwayIcon = 0xE046;
inline constexpr char32_t kP4VOnSiteIcon = 0xE06D;
inline constexpr char32_t kP4VDeliveryIcon = 0xE072;

// One card of the service-mode choice: key, outline icon, label.
struct P4VServiceModeChoice {
    QString key;
    char32_t icon;
    QString label;
};
// "ae", "sp", "del" in that order (the checkout's mode step shows exactly these).
const QList<P4VServiceModeChoice> &p4vServiceModeChoices();

// Whether the normalised key is one of the delivery keys (del, dbr, dbu, dbd, dbp).
bool p4vIsDeliveryModeKey(const QString &normalizedKey);
QString p4vModeLabel(const QString &mode, const QString &type);
QString p4vModeAsset(const QString &mode);
QString p4vNormalizePlatformDeliveryLabel(const QString &label, const QString &fallback);

// ---- Customer and dates

// The customer's short name or name, skipping "0", "client" and bare numbers; may be empty.
QString p4vOrderCustomerText(const Order &order);

// The server's date-time text read as ISO 8601 ("T" or a blank between date and time, an
// optional zone), in local time; invalid when it does not read.
QDateTime p4vReadOrderDateTime(const QString &text);
// "12:30" today, "hier à 12:30", else "01/05 à 12:30"; text that does not read comes back as is.
QString p4vDisplayOrderDate(const QString &text);
QString p4vDisplayOrderDate(const QString &text, const QDateTime &now);
// "01/05/2024 à 09:05"; text that does not read comes back as is.
QString p4vDisplayOrderDateFull(const QString &text);

// ---- Source tile and status badge

inline constexpr QRgb kP4VSourcePink = 0xFFFF66B5;
inline constexpr QRgb kP4VTakeAwayBlue = 0xFF42B3F5;
inline constexpr QRgb kP4VOnSiteLime = 0xFFBAF01A;
inline constexpr QRgb kP4VDeliveryOrange = 0xFFFF892E;

struct P4VOrderSourceIcon {
    char32_t icon = 0;
    QRgb color = 0;
    bool operator==(const P4VOrderSourceIcon &) const = default;
};
// The icon of the order's source, or none when the order's logo stands for it.
std::optional<P4VOrderSourceIcon> orderSourceIcon(const QString &type, const QString &mode, bool preferServiceMode,
                                                     bool webListSource);

// The colour family of a status label; themeMuted is the theme's secondary text colour.
enum class P4VStatusTone { themeMuted, muted, success, warning, danger };
struct P4VOrderStatusLook {
    QString label;
    P4VStatusTone tone = P4VStatusTone::muted;
    bool operator==(const P4VOrderStatusLook &) const = default;
};
P4VOrderStatusLook p4vOrderStatusLook(std::int64_t status, const QString &type);

#pragma once
// The delivery list's rules, without widgets: which orders the page and the driver-location sync
// follow, the grid's columns, the elapsed time and its tone, what a card shows (address, phone,
// instructions, total, lines, actions), the links of its buttons and the photo preview's box.
// Pure functions of the orders, the page's busy marks and "now".

#include <cstdint>
#include <optional>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "api/order.h"
#include "core/theme.h"
#include "kitchen/preparation_rules.h"

namespace p4v::delivery {

// ---- Which orders

// A delivery by the restaurant ("del", "dbr") that the kitchen finished (kitchen state 2) and that
// waits to leave (status 4) or is on its way (status 6).
bool isDeliveryOrder(const Order &order);
// The list's delivery orders, in the list's order.
QList<Order> filteredOrders(const QList<Order> &orders);
// A delivery on its way (status 6) whose position the computer reports: id above 0 as well.
bool isTrackedRunningDelivery(const Order &order);
QList<Order> runningDeliveryOrders(const QList<Order> &orders);

// ---- The page's copies

// The copies after a new list: ids no longer listed dropped, each listed order (id above 0)
// merged over its copy (the list's values win).
void mergeListedOrders(QHash<std::int64_t, Order> &copies, const QList<Order> &filtered);
// The order a card draws: the copy of its id when there is one, else the list's order.
const Order &shownOrder(const QHash<std::int64_t, Order> &copies, const Order &listed);

// ---- Grid

inline constexpr double kSingleColumnMaxWidth = 768;
// 1 column up to 768 logical pixels, 3 above.
int deliveryColumns(double width);
// Rows of a grid of `count` cards.
int deliveryRows(int count, int columns);

// ---- Elapsed time and tone

inline constexpr QRgb kToneGreen = kP4VSuccessRgb;
inline constexpr QRgb kToneOrange = kP4VWarningRgb;
inline constexpr QRgb kToneRed = kP4VDangerRgb;

struct Thresholds {
    int warn = 400;
    int alert = 500;
    bool operator==(const Thresholds &) const = default;
};
// The preparation clock's thresholds: warn below 1 reads 400; alert not above warn reads warn + 1.
Thresholds effectiveThresholds(int warnSeconds, int alertSeconds);
// The preparation clock's tone.
QRgb toneColor(std::int64_t seconds, int warnSeconds, int alertSeconds);
// The tone at 10 % opacity.
QColor toneBg(QRgb tone);
// The first of "delivery_started_at", "date_envoi", "created_at" that is not blank, read as the
// server's local date-time; now when it does not read.
QDateTime orderStartAt(const Order &order, const QDateTime &now);
// Whole seconds since the start for an order on its way (status 6), never negative; 0 otherwise.
std::int64_t elapsedSeconds(const Order &order, const QDateTime &now);

// ---- What a card says

// The address parts (the zip normalised) joined by spaces, else the free-text address; empty for
// an order eaten on site.
QString deliveryAddress(const Order &order);
// Lines' (unit price + options) × quantity; the order's amount when it has no line.
double deliveryItemsTotal(const Order &order);
// "21.00€"
QString totalText(double total);
QString addressLine(const Order &order);
QString phoneLine(const Order &order);
// The trimmed instructions, then the trimmed note unless blank or the same, one per line.
QString instructionsText(const Order &order);

// ---- Links of the buttons

// The trimmed delivery address, URI-component encoded.
QString encodedDestination(const Order &order);
struct NavigationLinks {
    QString app;
    QString web;
    bool operator==(const NavigationLinks &) const = default;
};
NavigationLinks wazeLinks(const Order &order);
NavigationLinks googleMapsLinks(const Order &order);
// A link text read leniently; none when it is not a valid address.
std::optional<QUrl> parseLink(const QString &text);
// The order's tracking page: only an http(s) address with a host.
std::optional<QUrl> trackingUrl(const Order &order);

// ---- Photo

// The preview's image box for the screen's logical size: the image fitted into
// min(0.86 × width, 860) × min(0.66 × height, 560), enlarged when smaller; 520 × 320 at most
// without a known size.
QSizeF photoPreviewBox(const std::optional<QSizeF> &imageSize, const QSizeF &screen);

// ---- Card model

namespace icons {
inline constexpr char32_t takeCharge = 57423;
inline constexpr char32_t delivered = 57366;
inline constexpr char32_t call = 57417;
inline constexpr char32_t waze = 57357;
inline constexpr char32_t googleMaps = 57355;
inline constexpr char32_t photoTaken = 57418;
inline constexpr char32_t camera = 57363;
inline constexpr char32_t tracking = 57403;
inline constexpr char32_t note = 57345;
inline constexpr char32_t customerCount = 57380;
inline constexpr char32_t close = 57463;
} // namespace icons

enum class ControlKind { takeCharge, delivered, call, waze, googleMaps, photo, tracking };
struct Control {
    ControlKind kind = ControlKind::takeCharge;
    char32_t icon = 0;
    QString label; // empty for the icon buttons
    bool busy = false;
    bool operator==(const Control &) const = default;
};
// The card's buttons for the shown order's status: first row (labelled), second row (icons).
struct ControlRows {
    QList<Control> first;
    QList<Control> second;
    bool operator==(const ControlRows &) const = default;
};
ControlRows controlRows(const Order &order, bool statusBusy, bool photoBusy);

// One order line as the card shows it (the preparation cards' look).
using CardLine = kitchen::LineLook;

// The busy marks of the page.
struct BusyMarks {
    QSet<std::int64_t> status;
    QSet<QString> items;
    QSet<std::int64_t> photo;
};

// Everything a card shows but its elapsed badge (which moves every second).
struct CardModel {
    std::int64_t orderId = 0;
    QString reference;
    QString customerText;
    QString modeLabel;
    std::int64_t customerOrderCount = 0; // 0: no badge
    QString logoAsset;
    QString logoUrl;
    QString mode;
    QString type;
    QRgb tone = kToneGreen;
    bool unpaid = false;
    QList<CardLine> lines;
    QString total; // empty without lines
    QString address;
    QString phone;
    QString instructions;
    ControlRows controls;
    bool operator==(const CardModel &) const = default;
};
CardModel cardModel(const Order &shown, const BusyMarks &busy, std::int64_t elapsed, const Thresholds &thresholds);

} // namespace p4v::delivery

#pragma once
// The orders list without widgets: the four statistic figures and their trends, the paging of
// the table and what one row shows. Cheap enough to run for every order on every live event.

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>

#include "orders/rules/order_vocabulary.h"

struct Order;
struct P4VOrdersStats;

inline constexpr int kP4VOrdersPageSize = 20;
// The table is compact at this width (logical pixels) or less; the cards go two to a row.
inline constexpr double kP4VOrdersCompactWidth = 768;

// ---- Statistic cards

// The badge text of a trend: "↑12%", "↓abc%", "7%", or empty when there is no badge to show.
QString p4vOrdersTrendLabel(const QString &trendClass, const QString &percentage);

struct P4VOrdersStatFigure {
    QString title;
    QString value;    // "123.40€" for the sales, an integer for the others
    QString trend;    // empty: no badge
    QRgb trendColor = 0;
    bool operator==(const P4VOrdersStatFigure &) const = default;
};
// "Ventes totales", "Commandes totales", "En préparation", "Annulation": from the server's figures
// when it sent them, else counted from the orders held.
QList<P4VOrdersStatFigure> p4vOrdersStatFigures(const QList<Order> &orders, const P4VOrdersStats &stats);
// The orders figure the table pages by: the server's, else the orders held.
std::int64_t p4vOrdersStatisticCount(const QList<Order> &orders, const P4VOrdersStats &stats);

// ---- Paging

// The larger of the statistic and the orders held.
std::int64_t p4vOrdersTotal(std::int64_t statisticCount, std::int64_t held);
// At least 1.
int p4vOrdersPageCount(std::int64_t total);
// The offset the server is asked for to show page, or none when the page is cut from the orders held.
std::optional<int> p4vOrdersPageLoadOffset(int page, std::int64_t total, std::int64_t held);
// The orders held from the page's first index, at most a page of them.
QList<Order> p4vOrdersPageSlice(const QList<Order> &orders, int page);

// ---- Rows

// The customer as the table writes it: a name of several words without short form becomes the
// first word and the initial of the last ("Jean Paul Dupont" → "Jean D."). May be empty.
QString p4vOrdersListCustomer(const Order &order);

struct P4VPaymentDot {
    QRgb color = 0;
    double haloOpacity = 0.1; // the 20-wide disc behind the dot
    QString tooltip;
    bool operator==(const P4VPaymentDot &) const = default;
};
P4VPaymentDot p4vPaymentDot(std::int64_t paymentStatus);

// Everything one row shows, worked out once per order.
struct P4VOrdersRowModel {
    std::int64_t id = 0;
    QString reference;        // without "#"
    QString displayReference; // the camera button's tooltip uses it
    QString modeLabel;
    QString customer;         // "" shows "—"
    std::int64_t customerOrderCount = 0; // the badge shows when above 1 and there is a customer
    QString date;
    QString amount;           // "12.50€"
    bool paid = false;        // drawn at 40 %
    P4VPaymentDot dot;
    QString logoAsset;
    QString logoUrl;
    bool coverLogo = false;   // marketplace logos fill the tile
    P4VOrderStatusLook status;
    bool photoButton = false; // a marketplace order without its ready photo
};
P4VOrdersRowModel p4vOrdersRowModel(const Order &order, const QDateTime &now);

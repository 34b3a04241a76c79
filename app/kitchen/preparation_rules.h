#pragma once
// What the kitchen's preparation page decides without widgets: which orders it shows and in
// which order, how many columns, the delay a card starts from, the lines of a card with their
// changes, its banner and its action row, the cancel dialog's contacts and the ready-photo
// preview's sizes, and the new-order sound's rule. Pure functions of the page's values and "now".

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

#include "api/order.h"
#include "api/orders_result.h"

namespace kitchen {

using LineIdsByOrder = QHash<std::int64_t, QSet<std::int64_t>>;
using ChangesByOrder = QHash<std::int64_t, QList<PreparationLineChange>>;

// ---- Order families (the type trimmed, any case)

bool isUberOrder(const Order &order);      // "uber", "ubereats", "uber eats"
bool isDeliverooOrder(const Order &order); // "deliveroo"
bool isMarketplaceOrder(const Order &order);
bool isCancelledStatus(std::int64_t status); // 3, 7, 9

// ---- The grid

// Orders of the kitchen (kitchen state 1), without those of this zone whose lines are all done
// elsewhere and whose last changes have expired; priority orders first, then oldest first.
QList<Order> filteredOrders(const QList<Order> &orders, std::int64_t zoneId, const LineIdsByOrder &lineIds,
                            const ChangesByOrder &changes, const QDateTime &now);
// Columns for a width (the window's on a desktop) and the window's height.
int preparationColumns(double width, double height, bool desktop = true);

// ---- Delays

inline constexpr int kMaxDelayMinutes = 30;
// The platform's ready time: platform_ready_at, else platform_estimation, read as a date-time.
std::optional<QDateTime> parsePlatformEstimateAt(const Order &order);
// Minutes until the ready time (rounded up, 0..30); else the estimation's seconds in minutes;
// else 15.
int estimateInitialDelayMinutes(const Order &order, const QDateTime &now);
// minutes + step, kept within 0..30.
int steppedDelay(int minutes, int step);

// ---- Lines of a card

// What a card shows of one order line (the preparation cards' and the delivery cards').
struct LineLook {
    std::int64_t lineId = 0;
    std::int64_t quantity = 1;
    QString name;
    QStringList options;
    QString note;
    bool prepared = false; // at 30 % with its texts struck through
    bool busy = false;     // a spinner in place of the quantity
    bool tappable = false;
    // A change mark shown in place of the quantity (0: none), with what it says.
    char32_t mark = 0;
    QString markLabel;
    bool operator==(const LineLook &) const = default;
};

// "Cuisson : À point"; "Option : …" without a base; empty when both parts are.
QString optionText(const OrderLineOption &option);
// The busy key of a line's prepared toggle: "125:4031".
QString itemToggleKey(std::int64_t orderId, std::int64_t lineId);

// The order's changes that have not expired, by line id (a later change of a line wins).
QHash<std::int64_t, PreparationLineChange> activeChanges(const ChangesByOrder &changes, std::int64_t orderId,
                                                         const QDateTime &now);

struct PrepLine {
    OrderLineItem line;
    std::optional<PreparationLineChange> change;
    bool removed = false;  // a removal change
    bool prepared = false; // struck through (never while changed)
    bool busy = false;     // its prepared toggle runs
    bool tappable = false;
    QStringList optionTexts; // "Cuisson : À point"
    QString note;            // trimmed
    bool operator==(const PrepLine &) const = default;
};
// The lines this device prepares (every line without a zone), with the active changes in place,
// sorted by line id. Lines still pending are never shown.
QList<PrepLine> shownLines(const Order &order, std::int64_t zoneId, const QSet<std::int64_t> &zoneLines,
                           const QHash<std::int64_t, PreparationLineChange> &active, const QSet<QString> &busyLineKeys,
                           bool orderBusy);

// Records every change seen for the first time (until its expiry plus 60 s); true when one was new.
bool announceChanges(QHash<std::int64_t, QDateTime> &announced, const ChangesByOrder &changes, const QDateTime &now);

// ---- Card

// "ANNULATION PAR LE CLIENT", … or "COMMANDE NON PAYÉE"; none for a paid order in progress.
std::optional<QString> bannerText(const Order &order);

enum class PrepControlKind { delayStepper, accept, refuse, prepared, print, delay, cancel, priority, photo, clear };
struct PrepControl {
    PrepControlKind kind = PrepControlKind::prepared;
    bool busy = false;
    char32_t icon = 0;
    bool operator==(const PrepControl &) const = default;
};
struct PrepBusy {
    bool order = false;
    bool print = false;
    bool delay = false;
    bool photo = false;
};
// The card's controls, left to right, for the order's state and source (none: no action row).
QList<PrepControl> actionRow(const Order &order, const PrepBusy &busy);

namespace icons {
inline constexpr char32_t prepared = 57366;
inline constexpr char32_t print = 57427;
inline constexpr char32_t priority = 57431;
inline constexpr char32_t cancel = 57402;
inline constexpr char32_t delay = 57377;
inline constexpr char32_t clear = 57375;
inline constexpr char32_t camera = 57363;
inline constexpr char32_t photo = 57418;
inline constexpr char32_t removedLine = 57454;
inline constexpr char32_t addedLine = 57425;
inline constexpr char32_t note = 57345;
inline constexpr char32_t customerCount = 57380;
inline constexpr char32_t contact = 57459;
inline constexpr char32_t call = 57417;
inline constexpr char32_t closePreview = 57463;
} // namespace icons

// Everything one card shows, rebuilt every second. Two models that compare equal draw the same
// card but for the clock's text.
struct PrepCardModel {
    Order order; // the copy the card's actions receive
    QColor color;
    QColor background;
    QString clock;
    QString logoAsset;
    QString logoUrl;
    QString reference;
    QString customerText;
    QString modeLabel;
    std::optional<std::int64_t> customerCount;
    std::optional<QString> banner;
    QColor bannerColor;
    QList<PrepLine> lines;
    QString note;
    QString total; // "24.50€"
    std::optional<std::int64_t> covers;
    QList<PrepControl> controls;
    int delayMinutes = 0;
    bool orderBusy = false;

    // Equal but for the clock.
    bool sameLook(const PrepCardModel &other) const;
};

struct PrepCardContext {
    std::int64_t zoneId = 0;
    const LineIdsByOrder *lineIds = nullptr;
    const ChangesByOrder *changes = nullptr;
    int warnSeconds = 400;
    int alertSeconds = 500;
    QDateTime now;
    const QSet<std::int64_t> *busyOrders = nullptr;
    const QSet<std::int64_t> *printingOrders = nullptr;
    const QSet<std::int64_t> *delayingOrders = nullptr;
    const QSet<std::int64_t> *photoOrders = nullptr;
    const QSet<QString> *busyLineKeys = nullptr;
    const QHash<std::int64_t, int> *delayMinutesByOrder = nullptr;
};
// The card of an order (the fullest known copy of it).
PrepCardModel prepCardModel(const Order &order, const PrepCardContext &context);

// ---- Cancel dialog and contacts

struct CancelReason {
    QString key;
    QString label;
};
const QList<CancelReason> &cancelReasons();
// The platform's customer name, else the order's customer text.
QString cancelCustomerName(const Order &order);
// "06 12 34 56 78 · code 1234": the phone and the code that are not empty.
QString contactDetails(const QString &phone, const QString &pin);
// "tel:" + the phone's digits and "+" (+ ",," + the code's digits, "*" and "#"); none when the
// phone keeps nothing.
std::optional<QString> telLink(const QString &phone, const QString &pin);

// ---- Ready photo

struct PhotoPreviewSizes {
    QSizeF outerMax; // the whole preview at most
    QSizeF boxMax;   // the photo's box at most
    QSizeF photo;    // the photo as shown
    double headerWidth = 0;
};
// For a screen of W × H logical pixels and the photo's natural size when known.
PhotoPreviewSizes photoPreviewSizes(const QSizeF &screen, const std::optional<QSizeF> &natural);

// ---- New-order sound

// The ids of the previous accepted kitchen reply, and whether a reply brought a new order.
class NewOrderSoundRule {
public:
    // Records the reply's order ids; true when one of them (above 0) is new and came without
    // line changes. The first reply after start or unprime() only records.
    bool handle(const QList<Order> &orders, const ChangesByOrder &changes);
    // The next reply records a new baseline (the device's zone changed).
    void unprime() { m_primed = false; }
    bool primed() const { return m_primed; }
    const QSet<std::int64_t> &orderIds() const { return m_orderIds; }

private:
    QSet<std::int64_t> m_orderIds;
    bool m_primed = false;
};
// At least 900 ms since the last start.
bool soundSpacingAllows(const std::optional<QDateTime> &lastStart, const QDateTime &now);

} // namespace kitchen

#pragma once
// DeliveryTab: the delivery list (page 22). The restaurant's own deliveries that the kitchen has
// finished, as a grid of cards drawn from the fullest copy the page has of each order (the list
// gives partial orders; each is fetched once more), a clock that moves the elapsed badges every
// second, and the driver's actions: take in charge, delivered, call, navigation, tracking, the
// delivery photo and the prepared marks of the lines. Every order a server action returns goes
// back to the shell, whose new list then synchronises the page again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "delivery/delivery_list_rules.h"
#include "desktop/desktop_photo_picker.h"
#include "orders/ready_photo_uploads.h"

class DeliveryCard;
class P4VMobileApiClient;
class PrepGrid;
class QScrollArea;
class QStackedLayout;
class QTimer;
struct DeliveryCardActions;
namespace p4v::engine {
class UrlLauncherPlugin;
}

// The shell's delivery list and thresholds, as the page receives them.
struct DeliveryTabInputs {
    QList<Order> deliveryOrders;
    int warnSeconds = 400;
    int alertSeconds = 500;
};

// What the page reaches outside itself.
struct DeliveryTabHost {
    // Where a photo comes from (the camera dialog or a file), as for the ready photos.
    using PhotoSource = P4VReadyPhotoUploads::PhotoSource;

    std::shared_ptr<P4VMobileApiClient> client;
    std::function<void(const Order &order)> onOrderUpdated;
    PhotoSource pickPhoto;
    p4v::engine::UrlLauncherPlugin *urlLauncher = nullptr;
    std::function<QDateTime()> now; // default: the current local time
    std::chrono::milliseconds photoSizeLimit{4000};
};

class DeliveryTab : public QWidget {
    Q_OBJECT
public:
    static QString emptyText() { return QStringLiteral("Aucune commande en livraison."); }
    static QString photoSavedText() { return QString::fromUtf16(u"Photo de livraison enregistrée."); }

    DeliveryTab(DeliveryTabHost host, DeliveryTabInputs inputs, QWidget *parent = nullptr);
    ~DeliveryTab() override;

    // The shell's list again: another list object (newList) synchronises the page; thresholds
    // alone take effect at the redraw.
    void updateInputs(DeliveryTabInputs inputs, bool newList);
    const DeliveryTabInputs &inputs() const { return m_inputs; }

    // ---- State read by tests
    QList<Order> filteredOrders() const;
    const QHash<std::int64_t, Order> &ordersById() const { return m_ordersById; }
    const QSet<std::int64_t> &loadingDetailIds() const { return m_loadingDetailIds; }
    const QSet<std::int64_t> &statusBusyIds() const { return m_busy.status; }
    const QSet<QString> &itemBusyKeys() const { return m_busy.items; }
    const QSet<std::int64_t> &photoBusyIds() const { return m_busy.photo; }
    // The cards shown, in grid order, and the grid's columns.
    QList<DeliveryCard *> cards() const;
    int columns() const;
    bool showsEmptyState() const;

    // ---- Data
    QCoro::Task<> syncFromOrders();
    QCoro::Task<> fetchOrderDetails(std::int64_t orderId, bool silent);
    // The natural size of the picture at the address; none when blank, failed or after 4 s.
    QCoro::Task<std::optional<QSizeF>> resolveNetworkImageSize(QString url);

    // ---- Card actions (never awaited by the cards)
    QCoro::Task<> setStatus(Order order, int status);
    QCoro::Task<> callCustomer(Order order);
    QCoro::Task<> openWaze(Order order);
    QCoro::Task<> openGoogleMaps(Order order);
    QCoro::Task<> launchAppWithFallback(QString webLink, QString appLink);
    QCoro::Task<> openTrackingLink(Order order);
    QCoro::Task<> handlePhotoButtonTap(Order order);
    QCoro::Task<> uploadDeliveryPhoto(Order order, P4VImageSource source);
    QCoro::Task<> openDeliveryPhotoPreview(Order order);
    QCoro::Task<> togglePreparedItem(Order order, OrderLineItem line);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QDateTime currentTime() const;
    p4v::delivery::Thresholds thresholds() const;
    // Brings the cards in line with the state.
    void rebuild();
    // Every second: the badges move; a card whose tone changed is rebuilt.
    void tick();
    int columnsForWidth() const;
    void notice(const QString &text);
    // The answer of a server action over the page's copy, stored and handed to the shell.
    Order storeActionAnswer(const Order &answer);
    void onControl(p4v::delivery::ControlKind kind, const Order &order);

    DeliveryTabHost m_host;
    DeliveryTabInputs m_inputs;

    QHash<std::int64_t, Order> m_ordersById;
    QSet<std::int64_t> m_loadingDetailIds;
    p4v::delivery::BusyMarks m_busy;
    // Each details fetch and action takes the next number of its order; a details answer older
    // than the last answer stored for the order (a details answer, or an action's, which counts
    // as newer than every request made before it arrived) is dropped.
    QHash<std::int64_t, int> m_requestSeq;
    QHash<std::int64_t, int> m_storedSeq;
    QTimer *m_clockTimer = nullptr;

    std::shared_ptr<DeliveryCardActions> m_actions;
    QList<DeliveryCard *> m_cards;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    PrepGrid *m_grid = nullptr;
    QWidget *m_empty = nullptr;
};

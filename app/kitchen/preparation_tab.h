#pragma once
// `PreparationTab`: the kitchen's preparation display (page 5). A grid of order cards with a live
// clock, the fullest known copy of each shown order loaded in the background, the delay chosen
// on cards that wait for acceptance, line changes announced with a sound, and every card action.
// The shell hands it the last accepted kitchen reply and its callbacks; it polls nothing itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include "api/order.h"
#include "desktop/desktop_photo_picker.h"
#include "orders/ready_photo_uploads.h"
#include "kitchen/preparation_rules.h"

class P4VMobileApiClient;
class PrepCard;
class PreparationCancelDialog;
class PrepGrid;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
struct PrepCardActions;
namespace p4v::engine {
class BinaryMessenger;
class UrlLauncherPlugin;
} // namespace p4v::engine

// The values of the shell's last accepted kitchen reply.
struct PreparationTabInputs {
    QList<Order> orders;
    std::int64_t preparationZoneId = 0;
    kitchen::LineIdsByOrder preparationLineIds;
    kitchen::ChangesByOrder preparationChanges;
    int warnSeconds = 400;
    int alertSeconds = 500;
};

// What the page reaches outside itself.
struct PreparationTabHost {
    // Where a photo comes from (the camera dialog or a file), as for the orders list.
    using PhotoSource = P4VReadyPhotoUploads::PhotoSource;

    std::shared_ptr<P4VMobileApiClient> client;
    std::function<void(const Order &order)> onOrderUpdated;
    std::function<void(std::int64_t orderId)> onOrderRemoved;
    PhotoSource pickPhoto;
    p4v::engine::UrlLauncherPlugin *urlLauncher = nullptr;
    p4v::engine::BinaryMessenger *audio = nullptr; // the host's "platevora/audio" channel
    std::function<QDateTime()> now;               // default: the current local time
};

class PreparationTab : public QWidget {
    Q_OBJECT
public:
    PreparationTab(PreparationTabHost host, PreparationTabInputs inputs, QWidget *parent = nullptr);
    ~PreparationTab() override;

    // The shell's rebuild with a new reply or list: a new order list runs the sync, a new change
    // map the announcement.
    void updateInputs(PreparationTabInputs inputs, bool ordersChanged, bool changesChanged);
    const PreparationTabInputs &inputs() const { return m_inputs; }

    // ---- State read by tests
    QList<Order> filteredOrders() const;
    const QHash<std::int64_t, Order> &orderDetails() const { return m_orderDetails; }
    const QHash<std::int64_t, int> &delayMinutesByOrder() const { return m_delayMinutesByOrder; }
    const QSet<std::int64_t> &loadingDetails() const { return m_loadingDetails; }
    const QSet<std::int64_t> &busyOrders() const { return m_busyOrders; }
    const QSet<std::int64_t> &printingOrders() const { return m_printingOrders; }
    const QSet<std::int64_t> &delayingOrders() const { return m_delayingOrders; }
    const QSet<std::int64_t> &photoOrders() const { return m_photoOrders; }
    const QSet<QString> &busyLineKeys() const { return m_busyLineKeys; }
    const QHash<std::int64_t, QDateTime> &announcedChanges() const { return m_announcedChanges; }
    // The cards shown, in grid order, and the grid's column count.
    QList<PrepCard *> cards() const;
    int columns() const;
    bool showsEmptyState() const;
    bool syncRunning() const { return m_syncRunning; }

    // ---- Actions of the cards (never awaited by them)
    QCoro::Task<> setStatus(Order order, int status);
    QCoro::Task<> acceptOrder(Order order);
    QCoro::Task<> togglePriority(Order order);
    QCoro::Task<> clearCanceledOrderFromPreparation(Order order);
    QCoro::Task<> togglePreparedItem(Order order, OrderLineItem line);
    QCoro::Task<> printOrder(Order order);
    // The details of one order; silent loads neither mark nor report anything.
    QCoro::Task<> fetchOrderDetails(std::int64_t orderId, bool silent);

    // ---- Delay
    int delayMinutes(const Order &order) const;
    void changeDelay(const Order &order, int step);
    QCoro::Task<> openDelayModal(Order order);
    // True when the server took the delay (also when the page went meanwhile).
    QCoro::Task<bool> delayOrder(Order order, int minutes, bool showFeedback);

    // ---- Cancel dialog and contacts
    QCoro::Task<> openCancelModal(Order order);
    // The dialog's cancel button: one request at a time, its outcome shown in the dialog.
    QCoro::Task<> runCancel(Order order, QString reason, QPointer<PreparationCancelDialog> dialog);
    QCoro::Task<> callWithPin(QString phone, QString pin);

    // ---- Ready photo
    QCoro::Task<> handlePhotoButtonTap(Order order);
    QCoro::Task<> uploadReadyPhoto(Order order, P4VImageSource source);
    QCoro::Task<> openReadyPhotoPreview(Order order);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QDateTime currentTime() const;
    void rebuild();
    void syncFromOrders();
    QCoro::Task<> runSyncLoop();
    void announceChanges();
    QCoro::Task<> playPreparationChangeSound();
    // Common step 5: the answer over the page's copy, stored and handed to the shell.
    Order storeAnswer(const Order &answer);
    // A card action's call: its answer stored (stored) or the text its failure tells (the
    // server's words, else fallback; none for an Uber order no longer active when quiet). Nothing
    // is touched once the page is gone.
    struct ChangeOutcome {
        bool stored = false;
        QString failure;
    };
    QCoro::Task<ChangeOutcome> applyOrderChange(QCoro::Task<Order> call, QString fallback, bool quietWhenInactive);
    // The action's end: its failure told, its busy mark gone.
    void endAction(QSet<std::int64_t> &busy, std::int64_t orderId, const QString &failure);
    void notice(const QString &text);
    void onControl(kitchen::PrepControlKind kind, const Order &order);
    qint64 fadeStart(std::int64_t changeId);
    int columnsForWindow() const;

    PreparationTabHost m_host;
    PreparationTabInputs m_inputs;

    QHash<std::int64_t, Order> m_orderDetails;
    QHash<std::int64_t, int> m_delayMinutesByOrder;
    QSet<std::int64_t> m_loadingDetails;
    QSet<std::int64_t> m_busyOrders;
    QSet<std::int64_t> m_printingOrders;
    QSet<std::int64_t> m_delayingOrders;
    QSet<std::int64_t> m_photoOrders;
    QSet<QString> m_busyLineKeys;
    QHash<std::int64_t, QDateTime> m_announcedChanges;
    QHash<std::int64_t, qint64> m_fadeStarts;
    QTimer *m_clockTimer = nullptr;

    // One details loop at a time: a new sync replaces what is still queued.
    QList<std::int64_t> m_syncQueue;
    bool m_syncRunning = false;

    std::shared_ptr<PrepCardActions> m_actions;
    QHash<std::int64_t, PrepCard *> m_cards;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    PrepGrid *m_grid = nullptr;
    QWidget *m_empty = nullptr;
};

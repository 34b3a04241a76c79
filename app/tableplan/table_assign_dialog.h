#pragma once
// The table assignment dialog: the live plan zone by zone, the order's table highlighted, a tap on
// a table assigns it (a table holding another order is refused). A full-screen step that follows
// the plan through its own loop on the order event channel and closes with the assigned table
// number. The order page and the checkout wizard open it with p4vOpenOrderTablePlanAssignDialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api/tableplan_records.h"
#include "tableplan/tableplan_live_view.h"
#include "tableplan/tableplan_rules.h"

class CheckoutStep;
class P4VMobileApiClient;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TablePlanTableView;

// Given the chosen table number, completes with the table number to return (the checkout
// completes its order with that table). Replaces the dialog's own assignment request.
using P4VTableAssignCallback = std::function<QCoro::Task<QString>(QString tableNumber)>;

class OrderTablePlanAssignDialog : public TablePlanLiveView {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(bool assigning READ assigning)
    Q_PROPERTY(QString error READ error)
    Q_PROPERTY(QString notice READ notice)
    Q_PROPERTY(QString currentTableNumber READ currentTableNumber)
public:
    // orderId 0: the order does not exist yet (only an onAssign can then assign).
    OrderTablePlanAssignDialog(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId,
                               P4VTableAssignCallback onAssign, QWidget *parent = nullptr);
    ~OrderTablePlanAssignDialog() override;

    // Never fails.
    QCoro::Task<> refresh(bool silent);
    QCoro::Task<> watchPlanChanges();
    QCoro::Task<> assignTable(P4VTablePlanTable table);
    void selectZone(std::int64_t zoneId);

    bool assigning() const { return m_assigning; }
    QString notice() const { return m_notice; }
    QString currentTableNumber() const { return m_currentTableNumber; }
    const QList<P4VTablePlanTable> &tables() const { return m_tables; }
    const QList<P4VTablePlanZone> &zones() const { return m_zones; }
    std::optional<std::int64_t> selectedZoneId() const { return m_selectedZoneId; }
    bool retryPending() const;
    CheckoutStep *step() const { return m_step; }

Q_SIGNALS:
    // The table was assigned; the dialog's route closes with that number.
    void assigned(const QString &tableNumber);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render() override;
    void rebuildZoneButtons();
    void rebuildBoard();
    void updateTiles();
    QWidget *tile(const P4VTablePlanTable &table, double scale);
    QList<P4VTablePlanTable> shownTables() const;
    void startRetry();
    QCoro::Task<> retryAfterFailure();

    std::int64_t m_orderId;
    P4VTableAssignCallback m_onAssign;

    bool m_assigning = false;
    bool m_closingWithResult = false;
    QString m_notice;
    QTimer *m_retryTimer = nullptr;
    QList<P4VTablePlanTable> m_tables;
    QString m_currentTableNumber;
    QList<P4VTablePlanZone> m_zones;
    std::optional<std::int64_t> m_selectedZoneId;

    // What is on screen.
    CheckoutStep *m_step = nullptr;
    QWidget *m_zoneButtonsHost = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QWidget *m_frame = nullptr;
    QVBoxLayout *m_frameLayout = nullptr;
    QPointer<QWidget> m_frameContent;
    QString m_builtZonesKey;
    QString m_builtBoardKey;
    bool m_builtPhone = false;
    std::int64_t m_builtBoardZone = -1;
    int m_planVersion = 0;
};

// Shows the dialog full-screen over the window of context; completes with the assigned table
// number, or nothing when the user left it.
QCoro::Task<std::optional<QString>> p4vOpenOrderTablePlanAssignDialog(QWidget *context,
                                                                     std::shared_ptr<P4VMobileApiClient> client,
                                                                     std::int64_t orderId, P4VTableAssignCallback onAssign);
QCoro::Task<std::optional<QString>> p4vOpenOrderTablePlanAssignDialog(QWidget *context,
                                                                     std::shared_ptr<P4VMobileApiClient> client,
                                                                     std::int64_t orderId);

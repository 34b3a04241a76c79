#pragma once
// What the live page and the assignment dialog share: the client, the numbered loads of the plan,
// the cursor of their loop on the order event channel, the board on screen and the blink of its
// waiting and ready strips.

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api/tableplan_records.h"
#include "tableplan/tableplan_rules.h"

class P4VMobileApiClient;
class QTimer;
class TablePlanTableView;

class TablePlanLiveView : public QWidget {
    Q_OBJECT
public:
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool blinkOn() const { return m_blinkOn; }
    int requestCounter() const { return m_loads.counter(); }
    int lastAppliedRequest() const { return m_loads.lastApplied(); }
    QString eventsCursor() const { return m_eventsCursor; }
    // The drawings of the tables on the board.
    QList<TablePlanTableView *> tableViews() const;

protected:
    TablePlanLiveView(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent);

    // Shows the state (the load's error included).
    virtual void render() = 0;
    // One numbered load. Not silent, it clears the error first and shows its failure. Answers the
    // plan to take, or nothing when the load failed, the view went, or a later answer was taken.
    QCoro::Task<std::optional<P4VTablePlanResult>> load(bool silent);
    // Waits for the next event and keeps its cursor; true when it reloads the plan. Fails as the
    // event channel fails.
    QCoro::Task<bool> nextEventReloads();
    // Every blink interval the phase flips and the board's strips follow (not while hidden).
    void startBlink();
    QList<QWidget *> currentTiles() const;

    std::shared_ptr<P4VMobileApiClient> m_client;
    P4VTablePlanLimits m_limits;
    bool m_loading = true;
    QString m_error;
    P4VTablePlanLoadOrder m_loads;
    QString m_eventsCursor;
    bool m_blinkOn = false;
    QTimer *m_blinkTimer = nullptr;
    // The fitted board, or the scroll area holding the full-size board.
    QPointer<QWidget> m_board;

private:
    void flipBlink();
};

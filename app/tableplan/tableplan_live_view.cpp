/*
 * Keeps the part of a live plan that does not depend on the screen's layout. A load takes its
 * number before the request leaves and is checked against it on return, so overlapping loads
 * cannot put an older answer over a newer one. Each coroutine holds a QPointer to the view and
 * tests it after the wait, before touching a member.
 */
#include "tableplan/tableplan_live_view.h"

#include <QScrollArea>
#include <QTimer>

#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_live.h"

TablePlanLiveView::TablePlanLiveView(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), m_limits(p4vTablePlanLimits())
{
}

QCoro::Task<std::optional<P4VTablePlanResult>> TablePlanLiveView::load(bool silent)
{
    QPointer<TablePlanLiveView> self(this);
    // With loads 1 and 2 under way, answer 2 arriving first makes answer 1 too old (1 < 2) and it
    // is dropped; arriving in order, both are taken.
    const int n = m_loads.start();
    if (!silent) {
        m_error.clear();
        render();
    }
    P4VTablePlanFetch fetch = co_await p4vFetchTablePlan(m_client);
    std::optional<P4VTablePlanResult> none;
    if (!self)
        co_return none;
    if (!fetch.plan) {
        if (!silent && m_loads.failureCounts(n)) {
            // Only a reported failure ends the loading state here; after a success the caller
            // clears it once it has taken the plan.
            m_loading = false;
            m_error = fetch.failure;
            render();
        }
        co_return none;
    }
    if (!m_loads.take(n))
        co_return none;
    co_return std::move(fetch.plan);
}

QCoro::Task<bool> TablePlanLiveView::nextEventReloads()
{
    QPointer<TablePlanLiveView> self(this);
    const P4VTablePlanEventStep step = co_await p4vNextTablePlanEvent(m_client, m_eventsCursor, m_limits.eventWaitSeconds);
    if (!self)
        co_return false;
    if (!step.cursor.isEmpty())
        m_eventsCursor = step.cursor;
    co_return step.reloads;
}

void TablePlanLiveView::startBlink()
{
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(int(m_limits.blinkInterval.count()));
    connect(m_blinkTimer, &QTimer::timeout, this, &TablePlanLiveView::flipBlink);
    m_blinkTimer->start();
}

void TablePlanLiveView::flipBlink()
{
    // The phase stands still while hidden.
    if (!isVisible())
        return;
    m_blinkOn = !m_blinkOn;
    for (TablePlanTableView *view : tableViews())
        view->setBlink(m_blinkOn);
}

QList<QWidget *> TablePlanLiveView::currentTiles() const
{
    // The fitted board builds its tiles at its first layout, and again when its scale changes.
    if (auto *fitted = qobject_cast<FittedTablePlanBoard *>(m_board.data()))
        return fitted->tiles();
    if (auto *scroll = qobject_cast<QScrollArea *>(m_board.data())) {
        if (auto *board = qobject_cast<TablePlanScrollBoard *>(scroll->widget()))
            return board->tiles();
    }
    // An unset board, or one that is neither kind, gives no tiles, so callers loop over nothing.
    return {};
}

QList<TablePlanTableView *> TablePlanLiveView::tableViews() const
{
    return p4vTablePlanTableViews(currentTiles());
}

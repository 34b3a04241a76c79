/*
 * Shows the table plan in a dialog and assigns an order to the table that is tapped. refresh()
 * copies a loaded plan into the members and calls render(), which rebuilds the zone buttons and
 * the board only when the key describing them has changed. watchPlanChanges() reloads on live
 * events; a failure ends it, and a timer reloads and starts it anew, so the loops follow one
 * another. A tap runs assignTable(), where m_assigning locks taps, zones and closing until the
 * answer arrives and the route is popped with the table number. The coroutines hold a QPointer to
 * the dialog and test it after waiting, because the dialog may be destroyed meanwhile.
 */
#include "tableplan/table_assign_dialog.h"

#include <exception>

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/readers.h"
#include "core/site_dialog.h"
#include "core/theme.h"
#include "tableplan/tableplan_drawing.h"
#include "tableplan/tableplan_live.h"

namespace {

// The light theme of dialogs (the step is drawn in it whatever the application's mode).
const P4VTheme &dialogTheme()
{
    return p4vThemeController().lightTheme();
}

// The framed area of the board: card colour, 1 px outline, corners of 8.
class AssignFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const P4VTheme &theme = dialogTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = p4vScaled(8);
        painter.setPen(QPen(theme.outline, 1));
        painter.setBrush(theme.surface);
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel: for a width
        // of 100 it runs from 0.5 to 99.5 and the line fills the outermost pixels. On the bare
        // rectangle half of the line would fall outside and be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(p4vFont(14, 400, parent));
    QPalette palette = label->palette();
    const P4VTheme &theme = dialogTheme();
    // A theme without a valid muted colour falls back to the normal text colour.
    palette.setColor(QPalette::WindowText, theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
    label->setPalette(palette);
    return label;
}

} // namespace

OrderTablePlanAssignDialog::OrderTablePlanAssignDialog(std::shared_ptr<P4VMobileApiClient> client, std::int64_t orderId,
                                                       P4VTableAssignCallback onAssign, QWidget *parent)
    : TablePlanLiveView(std::move(client), parent), m_orderId(orderId), m_onAssign(std::move(onAssign)),
      m_zones(p4vDefaultTablePlanZones())
{
    setObjectName(QStringLiteral("orderTablePlanAssignDialog"));
    setProperty("p4vDialogPlacement", int(P4VDialogPlacement::fill));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(p4vScaledMargins(16, 0, 16, 16));
    layout->setSpacing(p4vScaledPx(12));
    layout->addWidget(p4vCheckoutStepTitle(QStringLiteral("Choix de la table"), column));
    m_zoneButtonsHost = new QWidget(column);
    auto *zonesLayout = new QVBoxLayout(m_zoneButtonsHost);
    zonesLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_zoneButtonsHost);
    m_noticeLabel = new QLabel(column);
    m_noticeLabel->setObjectName(QStringLiteral("tablePlanAssignNotice"));
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setFont(p4vFont(13, 400, column));
    m_noticeLabel->setContentsMargins(p4vScaledMargins(12, 8, 12, 8));
    m_noticeLabel->setStyleSheet(QStringLiteral("QLabel { color: #FF8903; background: rgba(255, 137, 3, 26); }"));
    m_noticeLabel->hide();
    layout->addWidget(m_noticeLabel);
    m_frame = new AssignFrame(column);
    m_frameLayout = new QVBoxLayout(m_frame);
    // Keeps the content off the outline that AssignFrame paints, since a child would cover it.
    // Both are 1 unscaled pixel.
    m_frameLayout->setContentsMargins(1, 1, 1, 1);
    // The stretch is only a starting value; rebuildBoard() sets it to 0 on a phone and 1
    // otherwise.
    layout->addWidget(m_frame, 1);
    m_step = new CheckoutStep(column, true, this);
    outer->addWidget(m_step);
    // render() uses the step, the zone host, the notice label and the frame without null checks,
    // so all of them must exist by now. It runs before the loads so that the dialog has content
    // from the start.
    render();

    // Neither task is awaited: a QCoro task starts at once, returns here at its first suspension
    // and carries on by itself.
    refresh(false);
    watchPlanChanges();
    startBlink();
}

OrderTablePlanAssignDialog::~OrderTablePlanAssignDialog() = default;

bool OrderTablePlanAssignDialog::retryPending() const
{
    // The timer is created at the first failure, so it is null before that. True from a failure
    // until the delayed reload begins.
    return m_retryTimer && m_retryTimer->isActive();
}

void OrderTablePlanAssignDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Neither the back action nor Escape closes the dialog while a table is being assigned.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this)) {
        // The guard is set here because the constructor runs inside the factory given to
        // p4vPushBlurDialog, before the dialog belongs to a route. It allows a pop when the dialog
        // is gone, when nothing is being assigned, or when assignTable() itself closes with a
        // result while m_assigning is still set.
        QPointer<OrderTablePlanAssignDialog> self(this);
        route->setPopGuard([self] { return !self || !self->m_assigning || self->m_closingWithResult; });
    }
}

void OrderTablePlanAssignDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing the phone limit calls for another kind of board; m_builtPhone records which
    // kind was built last.
    if (p4vIsPhone(this) != m_builtPhone)
        render();
}

// ---- Loads and the live loop ----------------------------------------------------------------------

QCoro::Task<> OrderTablePlanAssignDialog::refresh(bool silent)
{
    QPointer<OrderTablePlanAssignDialog> self(this);
    // An empty result changes nothing: the plan, the zone and the notice stay as they are.
    const std::optional<P4VTablePlanResult> fetched = co_await load(silent);
    if (!self || !fetched)
        co_return;
    // The order's current table: the first one holding it.
    const P4VTablePlanResult &answer = *fetched;
    const P4VTablePlanTable *current = nullptr;
    // An order id below 1 matches no table, so no table is marked as current.
    if (m_orderId >= 1) {
        for (const P4VTablePlanTable &table : answer.tables) {
            if (table.order && table.order->id == m_orderId) {
                current = &table;
                break;
            }
        }
    }
    // A zone picked by the user survives a reload as long as the new plan still has it. Otherwise
    // the zone of the order's table is taken, then the first one. With zone 3 selected, a plan of
    // zones 1 and 2 and the order seated in zone 2, the result is 2. first() needs at least one
    // zone in the plan.
    if (!m_selectedZoneId || !p4vTablePlanHasZone(answer.zones, *m_selectedZoneId))
        m_selectedZoneId = current ? current->zoneId : answer.zones.first().id;
    m_currentTableNumber = current ? p4vTrim(current->tableNumber) : QString();
    m_tables = answer.tables;
    m_zones = answer.zones;
    m_loading = false;
    // The tables are not part of the board's key; this counter stands for them, and without it a
    // reload with the same zone and number would leave the old tiles on screen.
    ++m_planVersion;
    render();
}

QCoro::Task<> OrderTablePlanAssignDialog::watchPlanChanges()
{
    QPointer<OrderTablePlanAssignDialog> self(this);
    for (;;) {
        // Carries the failure out of the handler, so that the dialog's existence is tested before
        // startRetry() touches it.
        bool failed = false;
        try {
            const bool reloads = co_await nextEventReloads();
            if (!self)
                co_return;
            // The reload is awaited, so the next event is waited for only once this plan has been
            // handled.
            if (reloads)
                co_await refresh(true);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            // A failure of any kind ends this loop; a new one starts after the retry's reload.
            startRetry();
            co_return;
        }
    }
}

void OrderTablePlanAssignDialog::startRetry()
{
    // One timer serves every retry; starting it while it runs begins the delay again. Single shot,
    // because each failure schedules exactly one reload.
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, [this] { retryAfterFailure(); });
    }
    m_retryTimer->start(int(m_limits.eventRetryDelay.count()));
}

QCoro::Task<> OrderTablePlanAssignDialog::retryAfterFailure()
{
    QPointer<OrderTablePlanAssignDialog> self(this);
    // The reload comes first, since the plan may have changed while no loop was listening. The new
    // loop starts even if the reload brought no plan.
    co_await refresh(true);
    if (self)
        watchPlanChanges();
}

// ---- Assignment ---------------------------------------------------------------------------------

QCoro::Task<> OrderTablePlanAssignDialog::assignTable(P4VTablePlanTable table)
{
    const QString number = p4vTrim(table.tableNumber);
    // A table without a number cannot be assigned, and a second tap during an assignment is
    // dropped.
    if (number.isEmpty() || m_assigning)
        co_return;
    // Only another order's table is refused. For order 7, a table held by order 9 gives the
    // notice, while one held by order 7, by id 0 or by none goes on.
    if (table.order && table.order->id > 0 && table.order->id != m_orderId) {
        m_notice = QStringLiteral("Cette table est déjà occupée.");
        render();
        co_return;
    }
    QPointer<OrderTablePlanAssignDialog> self(this);
    // Remembered before the wait, so that the dialog can later check that it still sits in the
    // same route.
    const QPointer<P4VDialogRoute> route(P4VDialogRoute::of(this));
    // The state changes before render(), so the redrawn dialog already marks and dims the chosen
    // tile, cannot be closed and has zone buttons without a handler.
    m_assigning = true;
    m_notice.clear();
    m_currentTableNumber = number;
    render();
    try {
        QString result;
        if (m_onAssign) {
            // A copy: the dialog may be gone while it runs.
            const P4VTableAssignCallback assign = m_onAssign;
            result = co_await assign(number);
        } else {
            // A local owner keeps the client alive until the reply, even if the dialog and its
            // member are gone by then.
            const std::shared_ptr<P4VMobileApiClient> client = m_client;
            const boost::json::object reply = co_await client->assignOrderToTable(m_orderId, number);
            result = p4vTrim(p4vString(p4vMember(reply, "table_number")));
        }
        if (self) {
            // A blank answer falls back to the tapped number, so the result handed on is not
            // empty.
            const QString chosen = p4vTrim(result).isEmpty() ? number : result;
            // A slot may destroy the dialog or close its route, which is why self is tested again
            // right after the signal. The pop happens only if the remembered route is still this
            // dialog's, on top and not already closing.
            Q_EMIT assigned(chosen);
            if (self && route && route->isTopmost() && !route->isClosing() && P4VDialogRoute::of(this) == route) {
                // Must be set before pop(): m_assigning is still true here, and the pop guard
                // would otherwise refuse.
                m_closingWithResult = true;
                route->pop(chosen);
            }
        }
    } catch (const P4VApiException &error) {
        if (self)
            m_notice = error.message;
    } catch (...) {
        // Failures other than an API exception are logged in detail, while the user sees a general
        // sentence.
        qWarning().noquote() << "table assignment failed:" << p4vTablePlanFailureText(std::current_exception());
        if (self)
            m_notice = QStringLiteral("Assignation de la table impossible.");
    }
    if (!self)
        co_return;
    // Reached after success as well as after failure; render() then unlocks the dialog and shows
    // the notice, if there is one.
    m_assigning = false;
    render();
}

void OrderTablePlanAssignDialog::selectZone(std::int64_t zoneId)
{
    // Keeps the zone being shown from changing under a running assignment.
    if (m_assigning)
        return;
    m_selectedZoneId = zoneId;
    render();
}

// ---- Drawing ----------------------------------------------------------------------------------

QList<P4VTablePlanTable> OrderTablePlanAssignDialog::shownTables() const
{
    QList<P4VTablePlanTable> shown;
    // No zone is selected until a plan has arrived, so the list is empty up to then.
    if (!m_selectedZoneId)
        return shown;
    for (const P4VTablePlanTable &table : m_tables) {
        if (table.zoneId == *m_selectedZoneId)
            shown.append(table);
    }
    return shown;
}

QWidget *OrderTablePlanAssignDialog::tile(const P4VTablePlanTable &table, double scale)
{
    const QString number = p4vTrim(table.tableNumber);
    // The test for an empty number matters: with no current table, m_currentTableNumber is empty
    // too, and every unnumbered table would otherwise appear selected.
    const bool selected = !number.isEmpty() && number == m_currentTableNumber;
    auto *preview = new P4VTablePlanPreviewTable(table, selected, m_blinkOn, scale);
    preview->setObjectName(QStringLiteral("tablePlanAssignTable"));
    preview->setDimmed(selected && m_assigning);
    QPointer<OrderTablePlanAssignDialog> self(this);
    // The table is captured by value, so the handler does not depend on m_tables, which a reload
    // replaces.
    preview->setOnTap([self, table] {
        if (self && !self->m_assigning)
            self->assignTable(table);
    });
    return preview;
}

void OrderTablePlanAssignDialog::render()
{
    // render() can be called after any change of state: both rebuilds return early when their key
    // is unchanged.
    m_step->setClosable(!m_assigning);
    rebuildZoneButtons();
    const QString notice = p4vTrim(m_notice);
    m_noticeLabel->setText(notice);
    m_noticeLabel->setVisible(!notice.isEmpty());
    rebuildBoard();
}

void OrderTablePlanAssignDialog::rebuildZoneButtons()
{
    const std::int64_t highlighted = m_selectedZoneId.value_or(0);
    // Stays empty for one zone or none, where no buttons are shown. Zones 1 "A" and 2 "B" with 2
    // selected and no assignment give "2|0|1:A|2:B|". m_assigning is included because it decides
    // whether the buttons get a handler.
    QString key;
    if (m_zones.size() > 1) {
        key = QStringLiteral("%1|%2|").arg(highlighted).arg(m_assigning);
        for (const P4VTablePlanZone &zone : m_zones)
            key += QString::number(zone.id) + QLatin1Char(':') + zone.name + QLatin1Char('|');
    }
    if (key == m_builtZonesKey)
        return;
    m_builtZonesKey = key;
    m_zoneButtonsHost->setVisible(m_zones.size() > 1);
    if (m_zones.size() <= 1) {
        for (QWidget *row : m_zoneButtonsHost->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // hide() removes the row from view at once; deleteLater() leaves the destruction to
            // the event loop.
            row->hide();
            row->deleteLater();
        }
        return;
    }
    QPointer<OrderTablePlanAssignDialog> self(this);
    std::function<void(std::int64_t)> onSelect;
    // While a table is being assigned onSelect stays empty, so the buttons are drawn without an
    // action.
    if (!m_assigning) {
        onSelect = [self](std::int64_t zoneId) {
            if (self)
                self->selectZone(zoneId);
        };
    }
    p4vReplaceTablePlanZoneButtons(m_zoneButtonsHost, m_zones, highlighted, onSelect)->setCentered(true);
}

void OrderTablePlanAssignDialog::rebuildBoard()
{
    const bool phone = p4vIsPhone(this);
    // Lists everything the board is built from. Any new state that affects the board or its tiles
    // must be added here, or a change of it will not be drawn.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(m_loading)
                            .arg(m_error)
                            .arg(m_planVersion)
                            .arg(m_selectedZoneId.value_or(-1))
                            .arg(m_currentTableNumber)
                            .arg(m_assigning)
                            .arg(phone);
    if (key == m_builtBoardKey)
        return;
    m_builtBoardKey = key;
    m_builtPhone = phone;
    // The old content is only hidden for now, because its scroll positions are read once the new
    // content exists.
    const QPointer<QWidget> old = m_frameContent;
    // -1 stands for no selected zone, here and in the key.
    const std::int64_t zone = m_selectedZoneId.value_or(-1);
    const bool sameZone = zone == m_builtBoardZone;
    m_builtBoardZone = zone;
    if (old)
        old->hide();
    // Stays null for the loading, error and empty views; only the two kinds of board set it.
    m_board = nullptr;
    QWidget *content = nullptr;
    const QList<P4VTablePlanTable> shown = shownTables();
    QPointer<OrderTablePlanAssignDialog> self(this);
    // Each board calls back into tile() with its own scale; once the dialog is gone the builder
    // returns null.
    const P4VTablePlanTileBuilder builder = [self](const P4VTablePlanTable &table, double scale) -> QWidget * {
        return self ? self->tile(table, scale) : nullptr;
    };
    // The order sets the priority: loading hides an earlier error, and an error hides the tables.
    if (m_loading) {
        content = tablePlanLoadingView(dialogTheme().onSurface, m_frame);
    } else if (!p4vTrim(m_error).isEmpty()) {
        content = centredText(m_error, m_frame);
    } else if (shown.isEmpty()) {
        content = centredText(QStringLiteral("Aucune table configurée."), m_frame);
    } else if (!phone) {
        content = new FittedTablePlanBoard(shown, builder, m_frame);
        m_board = content;
    } else {
        auto *board = new TablePlanScrollBoard(shown, p4vDialogTablePlanPhoneLayout(shown), builder);
        auto *scroll = new QScrollArea(m_frame);
        scroll->setFrameShape(QFrame::NoFrame);
        // The board keeps its own size and the scroll area moves over it, instead of stretching it
        // to the viewport.
        scroll->setWidgetResizable(false);
        scroll->setWidget(board);
        // Comes after setWidget(), which turns auto-fill on; with both fills off, the frame's
        // surface colour shows behind the tables.
        board->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // Stops the scroll area from growing past its board: at scale 1, a board 300 high allows
        // 316.
        scroll->setMaximumHeight(board->height() + p4vScaledPx(16));
        content = scroll;
        m_board = scroll;
    }
    // On a phone the frame takes only the height it needs.
    if (auto *layout = qobject_cast<QVBoxLayout *>(m_frame->parentWidget()->layout()))
        layout->setStretchFactor(m_frame, phone ? 0 : 1);
    if (old) {
        // The scroll positions start again only when the shown zone changes.
        if (sameZone)
            p4vKeepTablePlanScroll(old, content);
        // Not an immediate delete: a tap on a tile of this very board leads here through
        // assignTable() and render(), so the tile's handler may still be running.
        old->deleteLater();
    }
    m_frameContent = content;
    m_frameLayout->addWidget(content);
    // Shows the content at once, even when the frame is already on screen and its layout would
    // show a new child only later.
    content->show();
}

// ---- Opener -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> p4vOpenOrderTablePlanAssignDialog(QWidget *context,
                                                                     std::shared_ptr<P4VMobileApiClient> client,
                                                                     std::int64_t orderId, P4VTableAssignCallback onAssign)
{
    P4VBlurDialogOptions options;
    // A press beside the dialog does not close it; leaving goes through the route, where the pop
    // guard applies.
    options.barrierDismissible = false;
    options.blurSigma = 0;
    P4VDialogRoute *route = p4vPushBlurDialog(
        context, [&] { return new OrderTablePlanAssignDialog(client, orderId, onAssign); }, options);
    const QVariant value = co_await p4vRouteResult(route);
    // An invalid value means that the dialog closed without an assignment; assignTable() pops with
    // the number as a string.
    if (!value.isValid())
        co_return std::nullopt;
    std::optional<QString> number = value.toString();
    co_return number;
}

QCoro::Task<std::optional<QString>> p4vOpenOrderTablePlanAssignDialog(QWidget *context,
                                                                     std::shared_ptr<P4VMobileApiClient> client,
                                                                     std::int64_t orderId)
{
    // An empty callback makes assignTable() send the assignment through the client itself.
    P4VTableAssignCallback none;
    std::optional<QString> number = co_await p4vOpenOrderTablePlanAssignDialog(context, std::move(client), orderId, none);
    co_return number;
}

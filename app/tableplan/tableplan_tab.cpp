/*
 * Shows one zone of the plan as a page of tables and runs the actions tapped on them. The first
 * load, the event loop, the refresh timer and finished actions all go through refresh(), which
 * replaces the rows and raises the plan version. render() then brings the widgets in line with the
 * state: it swaps the whole content when the kind of view changes, rebuilds the board when version
 * or zone changes, and otherwise only updates the tiles. Coroutines hold a QPointer to the page
 * and test it after a wait before using members.
 */
#include "tableplan/tableplan_tab.h"

#include <exception>

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include "api/api_exception.h"
#include "api/mobile_api_client.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/readers.h"
#include "core/theme.h"
#include "tableplan/tableplan_live.h"

namespace {

constexpr char32_t kConfigureIcon = 0xE05F;

P4VTablePlanConfigDialogFactory &configFactory()
{
    // Created at first use, so setting the factory does not depend on the initialisation order of
    // statics. It stays empty until set, and the page then has no configure action.
    static P4VTablePlanConfigDialogFactory factory;
    return factory;
}

// The save the editor calls, on its own copies: the page may be gone when it runs.
QCoro::Task<boost::json::object> savePlanAt(std::shared_ptr<P4VMobileApiClient> client, std::int64_t revision,
                                            QList<P4VTablePlanTable> tables, QList<P4VTablePlanZone> zones)
{
    boost::json::object reply = co_await client->saveTablePlan(revision, std::move(tables), std::move(zones));
    co_return reply;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default, and a server message or a name that looks like markup
    // would be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void paintLabel(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

void p4vSetTablePlanConfigDialogFactory(P4VTablePlanConfigDialogFactory factory)
{
    // A page already showing its plan notices the change at its next render(), which compares this
    // state with the one it was built for.
    configFactory() = std::move(factory);
}

const P4VTablePlanConfigDialogFactory &p4vTablePlanConfigDialogFactory()
{
    return configFactory();
}

TablePlanTab::TablePlanTab(std::shared_ptr<P4VMobileApiClient> client, OpenOrder onOpenOrder, QWidget *parent)
    : TablePlanLiveView(std::move(client), parent), m_onOpenOrder(std::move(onOpenOrder)),
      m_zones(p4vDefaultTablePlanZones())
{
    setObjectName(QStringLiteral("tablePlanTab"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    p4vOnThemeChanged(this, [this] {
        // Colours are read when drawing; the labels and the card take the new palette when rebuilt.
        m_view = View::none;
        m_builtBoardKey = -1;
        render();
    });
    // First possible here: while the base constructor runs, render() is still pure virtual.
    render();

    // QCoro tasks start at once and run on after their Task object is dropped, so this load and
    // the event loop below proceed side by side.
    refresh(false);
    // Must come before the call: the loop tests the flag before its first wait and would end at
    // once.
    m_eventsRunning = true;
    eventsLoop();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(int(m_limits.refreshInterval.count()));
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refresh(true); });
    m_refreshTimer->start();
    startBlink();
}

TablePlanTab::~TablePlanTab()
{
    // The loop ends after its current wait.
    m_eventsRunning = false;
}

// ---- Rules ------------------------------------------------------------------------------------

P4VTablePlanTable TablePlanTab::normalizeRow(const P4VTablePlanTable &table, qsizetype index)
{
    return p4vNormalizeTablePlanRow(table, index);
}

P4VTablePlanStatusView TablePlanTab::statusView(const P4VTablePlanTable &table)
{
    return p4vTablePlanStatusView(table);
}

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<> TablePlanTab::refresh(bool silent, std::optional<std::int64_t> preferredZoneId)
{
    QPointer<TablePlanTab> self(this);
    const std::optional<P4VTablePlanResult> answer = co_await load(silent);
    // No answer means the load failed or came too late; load() has already shown the error if it
    // was to be shown.
    if (!self || !answer)
        co_return;
    // An older revision than the one shown leaves the plan as it is.
    if (answer->revision >= m_lastRevision) {
        QList<P4VTablePlanTable> rows;
        rows.reserve(answer->tables.size());
        // The index is the row's place in the whole plan, not in its zone: a blank number in the
        // third row becomes "3" whichever zone it belongs to.
        for (qsizetype i = 0; i < answer->tables.size(); ++i)
            rows.append(normalizeRow(answer->tables.at(i), i));
        m_tables = std::move(rows);
        m_zones = answer->zones;
        m_lastRevision = answer->revision;
        // Checked against the new zones, so it follows their assignment. A preferred zone replaces
        // the current selection, and if it does not exist the first zone is shown, not the former
        // selection.
        m_selectedZoneId = p4vTablePlanShownZone(m_zones, preferredZoneId.value_or(m_selectedZoneId));
        // Raised for every plan applied, one of equal revision included, which makes render()
        // build the board anew.
        ++m_planVersion;
    }
    // Also reached when an older revision was refused: the server did answer, so loading and error
    // end while the rows stay.
    m_loading = false;
    m_error.clear();
    render();
}

QCoro::Task<> TablePlanTab::eventsLoop()
{
    QPointer<TablePlanTab> self(this);
    while (self && m_eventsRunning) {
        bool failed = false;
        try {
            const bool reloads = co_await nextEventReloads();
            // self comes first in the test, because the flag is a member and cannot be read once
            // the page is gone.
            if (!self || !m_eventsRunning)
                co_return;
            // The reload is awaited inside the loop, so the next poll starts only after it has
            // finished.
            if (reloads)
                co_await refresh(true);
        } catch (...) {
            // C++ allows no co_await inside a catch block, so the failure is noted here and the
            // pause follows outside.
            failed = true;
        }
        if (!self || !m_eventsRunning)
            co_return;
        if (failed) {
            // Without the pause, a channel that fails at once would be polled in a tight loop. The
            // while condition tests the page again after the sleep.
            const std::chrono::milliseconds pause = m_limits.eventFailurePause;
            co_await QCoro::sleepFor(pause);
        }
    }
}

// ---- Actions ----------------------------------------------------------------------------------

QCoro::Task<> TablePlanTab::markOrderStatus(std::int64_t orderId, bool ready)
{
    return runOrderCall(orderId, ready ? OrderCall::ready : OrderCall::served);
}

QCoro::Task<> TablePlanTab::markOrderAvailable(std::int64_t orderId)
{
    return runOrderCall(orderId, OrderCall::available);
}

// Follows one action from tap to reload: the order is marked busy, the call runs, the plan is
// reloaded, then the order is released and any failure text shown. Other orders can run their own
// calls meanwhile.
QCoro::Task<> TablePlanTab::runOrderCall(std::int64_t orderId, OrderCall call)
{
    // Ready and served share one busy set; freeing the table has its own.
    QSet<std::int64_t> TablePlanTab::*const busy
        = call == OrderCall::available ? &TablePlanTab::m_busyAvailableOrderIds : &TablePlanTab::m_busyStatusOrderIds;
    // Drops a second tap while the first is under way. The set is named by a pointer to member,
    // which holds no address inside the page, so it can be used again after the waits once self is
    // confirmed.
    if (orderId <= 0 || (this->*busy).contains(orderId))
        co_return;
    QPointer<TablePlanTab> self(this);
    (this->*busy).insert(orderId);
    // Insertion and render happen before the first wait, so the guard and the spinner are in place
    // before another tap can be handled.
    m_notice.clear();
    render();
    // A copy of its own keeps the client alive during the call even if the page is deleted.
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    QString failure;
    try {
        if (call == OrderCall::ready)
            co_await client->markTablePlanOrderReady(orderId);
        else if (call == OrderCall::served)
            co_await client->markTablePlanOrderServed(orderId);
        else
            co_await client->markTablePlanOrderAvailable(orderId);
        // The order stays busy during the reload; released earlier, its strip would offer the old
        // action again until the new status arrived. A failed load comes back as data and not as
        // an exception, so it does not turn a successful action into a failure notice.
        if (self)
            co_await refresh(true);
    } catch (const P4VApiException &error) {
        failure = error.message;
    } catch (...) {
        if (call == OrderCall::ready)
            failure = QStringLiteral("Impossible de passer la commande à prête.");
        else if (call == OrderCall::served)
            failure = QStringLiteral("Impossible de passer la commande à servie.");
        else
            failure = QStringLiteral("Impossible de repasser la table en disponible.");
    }
    if (!self)
        co_return;
    // A QString never assigned is null, so a success leaves the notice alone.
    if (!failure.isNull())
        m_notice = failure;
    (this->*busy).remove(orderId);
    render();
}

void TablePlanTab::tapStrip(const P4VTablePlanTable &table)
{
    // Worked out again at the tap from the current busy sets, by the same rule that drew the
    // strip, so a busy strip does nothing.
    const P4VTablePlanStatusView view = statusView(table);
    const P4VTablePlanStrip strip = p4vTablePlanStrip(view, m_busyStatusOrderIds, m_busyAvailableOrderIds);
    if (strip.tap == P4VTablePlanStripTap::markStatus)
        markOrderStatus(view.orderId, strip.ready);
    else if (strip.tap == P4VTablePlanStripTap::markAvailable)
        markOrderAvailable(view.orderId);
}

// The row is taken by value because a reload during the wait can replace both m_tables and the
// surface whose callback passed it.
QCoro::Task<> TablePlanTab::openTableOrder(P4VTablePlanTable table)
{
    // One flag for the whole page: while one table is opening, a tap on another is ignored, and
    // the render below disables opening on all surfaces.
    if (table.id <= 0 || m_openingOrder)
        co_return;
    QPointer<TablePlanTab> self(this);
    m_openingOrder = true;
    m_notice.clear();
    render();
    const std::shared_ptr<P4VMobileApiClient> client = m_client;
    try {
        const std::int64_t orderId = co_await client->openTablePlanOrder(table.id);
        if (self && m_onOpenOrder) {
            // A copy: opening the order replaces this page.
            const OpenOrder open = m_onOpenOrder;
            co_await open(orderId);
        }
    } catch (const P4VApiException &error) {
        // The page may have gone during either wait, and the notice is its member.
        if (self)
            m_notice = error.message;
    } catch (...) {
        // Anything else is a fault of ours: logged, never the end of the program.
        qWarning().noquote() << "table plan: opening the order of table" << table.id << "failed:"
                             << p4vTablePlanFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    m_openingOrder = false;
    render();
}

QCoro::Task<> TablePlanTab::openConfigModal()
{
    // A copy, so the dialog builder keeps a working factory even if another one is set while the
    // editor is open.
    const P4VTablePlanConfigDialogFactory factory = configFactory();
    if (m_openingConfig || !factory)
        co_return;
    QPointer<TablePlanTab> self(this);
    // Taken together with the tables and zones handed to the editor. If it opens at revision 12
    // and a background reload brings 13, the save still sends 12, the state the edit started from.
    const std::int64_t revision = m_lastRevision;
    m_openingConfig = true;
    m_notice.clear();
    render();
    try {
        P4VTablePlanConfigRequest request;
        request.tables = m_tables;
        request.zones = m_zones;
        request.selectedZoneId = m_selectedZoneId;
        // Captures the client and the revision but not the page, so the save can run without it.
        request.save = [client = m_client, revision](QList<P4VTablePlanTable> tables, QList<P4VTablePlanZone> zones) {
            return savePlanAt(client, revision, std::move(tables), std::move(zones));
        };
        // Named first: g++ 12 destroys a temporary built inside a co_await twice.
        const P4VDialogBuilder builder = [factory, request] { return factory(request); };
        const std::optional<qint64> zone = co_await p4vShowBlurDialog<qint64>(this, builder);
        // The plan is reloaded after every close; the editor's zone becomes the shown one.
        std::optional<std::int64_t> preferred;
        // A dialog closed without a zone leaves this empty, and refresh() then keeps the current
        // selection.
        if (zone)
            preferred = *zone;
        if (self)
            co_await refresh(true, preferred);
    } catch (...) {
        qWarning().noquote() << "table plan: the editor failed:" << p4vTablePlanFailureText(std::current_exception());
    }
    if (!self)
        co_return;
    m_openingConfig = false;
    render();
}

void TablePlanTab::selectZone(std::int64_t zoneId)
{
    if (zoneId == m_selectedZoneId)
        return;
    // No load is needed, as the rows of all zones are held; render() sees that the board was built
    // for another zone and rebuilds it.
    m_selectedZoneId = zoneId;
    render();
}

// ---- Drawing ----------------------------------------------------------------------------------

QList<P4VTablePlanTable> TablePlanTab::shownTables() const
{
    QList<P4VTablePlanTable> shown;
    for (const P4VTablePlanTable &table : m_tables) {
        if (table.zoneId == m_selectedZoneId)
            shown.append(table);
    }
    return shown;
}

QWidget *TablePlanTab::tableSurface(const P4VTablePlanTable &table, double scale)
{
    QPointer<TablePlanTab> self(this);
    TablePlanTableSurface::Actions actions;
    // The callbacks hold a copy of the row, since a reference into m_tables would dangle after the
    // next applied plan.
    actions.onOpen = [self, table] {
        if (self)
            self->openTableOrder(table);
    };
    actions.onStrip = [self, table] {
        if (self)
            self->tapStrip(table);
    };
    auto *surface = new TablePlanTableSurface(table, scale, std::move(actions));
    surface->setObjectName(QStringLiteral("tablePlanTable"));
    // The fitted board can build its tiles after render() has finished, so a new surface takes the
    // busy state, the open lock and the blink phase here and not only from updateTiles().
    surface->setStrip(p4vTablePlanStrip(statusView(table), m_busyStatusOrderIds, m_busyAvailableOrderIds));
    surface->setOpenEnabled(!m_openingOrder);
    surface->setBlink(m_blinkOn);
    return surface;
}

QWidget *TablePlanTab::buildBoard()
{
    const QList<P4VTablePlanTable> tables = shownTables();
    QPointer<TablePlanTab> self(this);
    // The board keeps this builder and may call it later, at its first layout or at a change of
    // scale, hence the guard.
    const P4VTablePlanTileBuilder tile = [self](const P4VTablePlanTable &table, double scale) -> QWidget * {
        return self ? self->tableSurface(table, scale) : nullptr;
    };
    if (!p4vIsPhone(this))
        return new FittedTablePlanBoard(tables, tile);
    const double width = p4vLogical(std::max(0, this->width() - p4vScaledPx(32)));
    auto *board = new TablePlanScrollBoard(tables, p4vLiveTablePlanPhoneLayout(tables, width), tile);
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // The board keeps the size its layout worked out; a resizable area would fit it to the
    // viewport instead of scrolling it.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // setWidget() switches the board's background filling on, so it has to be switched off after
    // this call.
    scroll->setWidget(board);
    // The board is drawn on the card, not on the scroll area's own background.
    board->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Adds the height of the horizontal bar so that it does not cover the lowest tables. Vertical
    // scrolling is left to the list around the card.
    scroll->setFixedHeight(board->height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

void TablePlanTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing the phone size changes the whole layout.
    if (m_view == View::plan && p4vIsPhone(this) != m_builtPhone)
        render();
}

void TablePlanTab::render()
{
    // Loading and error views are used only without tables, so a failed reload leaves the last
    // plan on screen. An answer without tables also gives the plan view, with its text for an
    // empty zone.
    View wanted = View::plan;
    if (m_tables.isEmpty() && m_loading)
        wanted = View::loading;
    else if (m_tables.isEmpty() && !m_error.isEmpty())
        wanted = View::error;
    const bool phone = p4vIsPhone(this);
    const bool hasFactory = static_cast<bool>(configFactory());
    if (wanted != m_view || (wanted == View::plan && (phone != m_builtPhone || hasFactory != m_builtConfigAction))) {
        if (m_content) {
            // Deletion is deferred because render() can be running from a button inside this
            // content, such as the retry button; hiding removes it from view at once.
            m_content->hide();
            m_content->deleteLater();
        }
        // The old board lives until the deferred deletion, so the QPointer has not cleared itself
        // yet. Left set, it would be taken for the board of the new content.
        m_board = nullptr;
        m_view = wanted;
        if (wanted == View::loading) {
            m_content = tablePlanLoadingView(QColor(), this);
        } else if (wanted == View::error) {
            auto *card = new P4VCard(nullptr, this);
            card->setMargin(QMarginsF(12, 12, 12, 12));
            auto *box = new QWidget(card);
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(p4vScaledMargins(20));
            column->setSpacing(p4vScaledPx(12));
            column->addStretch();
            m_errorLabel = plainLabel(m_error, box);
            m_errorLabel->setWordWrap(true);
            m_errorLabel->setAlignment(Qt::AlignCenter);
            m_errorLabel->setFont(p4vFont(14, 400, this));
            paintLabel(m_errorLabel, p4vTheme().onSurface);
            column->addWidget(m_errorLabel);
            QPointer<TablePlanTab> self(this);
            auto *retry = new P4VCardActionButton(
                [self] {
                    if (self)
                        self->refresh(false);
                },
                nullptr, QStringLiteral("Réessayer"), std::nullopt, box);
            column->addWidget(retry, 0, Qt::AlignHCenter);
            column->addStretch();
            card->setChild(box);
            m_content = card;
        } else {
            buildPlanView(phone);
        }
        m_layout->addWidget(m_content);
        m_content->show();
    }
    if (m_view == View::error) {
        // The error view stays across renders, so a second failure only changes its text.
        m_errorLabel->setText(m_error);
        return;
    }
    if (m_view != View::plan)
        return;

    rebuildZoneButtons();
    if (m_configAction)
        m_configAction->setBusyState(m_openingConfig);
    const QString notice = p4vTrim(m_notice);
    m_noticeLabel->setText(notice);
    m_noticeLabel->setVisible(!notice.isEmpty());
    // Version and zone together identify what the board shows. A busy order or a notice changes
    // neither, so the renders around an action keep the board and its scroll position until a new
    // plan is applied.
    if (m_builtBoardKey != m_planVersion || m_builtBoardZone != m_selectedZoneId)
        rebuildBoard();
    updateTiles();
}

void TablePlanTab::buildPlanView(bool phone)
{
    m_builtPhone = phone;
    m_builtConfigAction = static_cast<bool>(configFactory());
    // Resets both keys so that render(), which compares them after this call, builds a board into
    // the new host.
    m_builtBoardKey = -1;
    m_builtBoardZone = -1;
    const P4VTheme &theme = p4vTheme();

    auto *card = new P4VCard(nullptr);
    card->setMargin(QMarginsF(12, 12, 12, 12));
    auto *column = new QWidget(card);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto *header = new QWidget(column);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(p4vScaledMargins(14, 12, 14, 12));
    headerLayout->setSpacing(p4vScaledPx(10));
    m_zoneButtonsHost = new QWidget(header);
    auto *hostLayout = new QHBoxLayout(m_zoneButtonsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(m_zoneButtonsHost, 1);
    // The former action goes away with the old content, and render() uses this pointer whenever it
    // is set, so it is cleared even when no new one follows.
    m_configAction = nullptr;
    if (m_builtConfigAction) {
        QPointer<TablePlanTab> self(this);
        CardHeaderAction::Options options;
        options.onTap = [self] {
            if (self)
                self->openConfigModal();
        };
        options.icon = p4vOutlineIcon(kConfigureIcon);
        options.label = QStringLiteral("Configurer");
        options.busy = m_openingConfig;
        m_configAction = new CardHeaderAction(options, header);
        headerLayout->addWidget(m_configAction);
    }
    columnLayout->addWidget(header);
    auto *rule = new QWidget(column);
    rule->setFixedHeight(p4vScaledPx(2));
    // A plain QWidget paints its palette's Window colour only with this set; without it the rule
    // would be invisible.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, theme.divider);
    rule->setPalette(rulePalette);
    columnLayout->addWidget(rule);

    m_noticeLabel = plainLabel(QString(), column);
    m_noticeLabel->setObjectName(QStringLiteral("tablePlanNotice"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setFont(p4vFont(13, 400, this));
    m_noticeLabel->setContentsMargins(p4vScaledMargins(12, 8, 12, 8));
    m_noticeLabel->setStyleSheet(QStringLiteral("QLabel { color: #FF8903; background: rgba(255, 137, 3, 26); }"));
    m_noticeLabel->hide();
    columnLayout->addWidget(m_noticeLabel);

    m_boardHost = new QWidget(column);
    auto *boardLayout = new QVBoxLayout(m_boardHost);
    boardLayout->setContentsMargins(0, 0, 0, 0);
    // On a phone the board sets its own height. Elsewhere it gets all the height left over, which
    // is the space the fitted board scales into.
    columnLayout->addWidget(m_boardHost, phone ? 0 : 1);
    card->setChild(column);

    if (!phone) {
        m_content = card;
        return;
    }
    // On a phone the card sits in a vertically scrolling list.
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Unlike the board's own area, this one makes the list follow the viewport's width, so it
    // scrolls vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget();
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(card);
    listLayout->addStretch();
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = scroll;
}

void TablePlanTab::rebuildZoneButtons()
{
    if (!m_zoneButtonsHost)
        return;
    // The row is small: built again at each render keeps it true to the zones and the selection.
    const QList<TablePlanZoneButtons *> old = m_zoneButtonsHost->findChildren<TablePlanZoneButtons *>(
        QString(), Qt::FindDirectChildrenOnly);
    if (old.size() == 1) {
        const QList<TablePlanZoneButton *> buttons = old.first()->buttons();
        // A row that matches the zones in number, order, id, name and selection is kept, so most
        // renders leave the buttons alone; the first difference ends the comparison and leads to a
        // new row.
        bool same = buttons.size() == m_zones.size();
        for (qsizetype i = 0; same && i < buttons.size(); ++i) {
            same = buttons.at(i)->zoneId() == m_zones.at(i).id && buttons.at(i)->text() == m_zones.at(i).name
                && buttons.at(i)->isSelected() == (m_zones.at(i).id == m_selectedZoneId);
        }
        if (same)
            return;
    }
    QPointer<TablePlanTab> self(this);
    p4vReplaceTablePlanZoneButtons(m_zoneButtonsHost, m_zones, m_selectedZoneId, [self](std::int64_t zoneId) {
        if (self)
            self->selectZone(zoneId);
    });
}

void TablePlanTab::rebuildBoard()
{
    if (!m_boardHost)
        return;
    ++m_boardBuilds;
    const QPointer<QWidget> old = m_board;
    // Read before m_builtBoardZone is overwritten below; afterwards the two would always be equal.
    const bool sameZone = m_builtBoardZone == m_selectedZoneId;
    m_builtBoardKey = m_planVersion;
    m_builtBoardZone = m_selectedZoneId;
    if (old)
        old->hide();
    QWidget *board = nullptr;
    // The label takes the board's place in m_board but matches neither board type, so tableViews()
    // is empty and updateTiles() does nothing.
    if (shownTables().isEmpty()) {
        auto *empty = plainLabel(QStringLiteral("Aucune table configurée."), m_boardHost);
        empty->setAlignment(Qt::AlignCenter);
        empty->setFont(p4vFont(14, 400, this));
        paintLabel(empty, p4vTheme().onSurfaceVariant);
        empty->setFixedHeight(p4vScaledPx(260));
        board = empty;
    } else {
        board = buildBoard();
        board->setParent(m_boardHost);
    }
    if (old) {
        // The scroll position is carried over when the same zone was reloaded; for another zone it
        // would point to an unrelated place. The old board is therefore deleted only after this
        // step.
        if (sameZone)
            p4vKeepTablePlanScroll(old, board);
        old->deleteLater();
    }
    m_board = board;
    m_boardHost->layout()->addWidget(board);
    board->show();
}

void TablePlanTab::updateTiles()
{
    for (TablePlanTableView *view : tableViews()) {
        auto *surface = qobject_cast<TablePlanTableSurface *>(view);
        if (!surface)
            continue;
        // The surface's own row is used: changed rows arrive through a rebuilt board, so only the
        // busy sets, the open lock and the blink phase can differ here.
        surface->setStrip(p4vTablePlanStrip(statusView(surface->table()), m_busyStatusOrderIds, m_busyAvailableOrderIds));
        surface->setOpenEnabled(!m_openingOrder);
        surface->setBlink(m_blinkOn);
    }
}

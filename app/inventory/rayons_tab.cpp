/*
 * Shows the rayons as a table with drag handles, edit and delete buttons and page numbers, all
 * drawn from the fields of a state object this widget owns. User actions go to that state,
 * directly or after a dialog, and its changed() signal brings the result back as a scheduled
 * rebuild. While a row is dragged the widgets must survive, so the existing lines are then moved
 * within their layout instead. Callbacks and coroutines hold guarded pointers, since they may run
 * after the page has closed.
 */
#include "inventory/rayons_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/theme.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"
#include "inventory/inventory_drag.h"
#include "inventory/inventory_screen_kit.h"
#include "inventory/rayon_editor.h"
#include "core/buttons.h"
#include "core/icons.h"
#include "core/label_with_parent.h"
#include "core/notice.h"
#include "core/rayon_color_dot.h"
#include <QResizeEvent>
#include <QScrollArea>

using namespace inventory_icons;

namespace {

// A disc of the rayon's fill ringed with its border colour.
class RayonSwatch : public QWidget {
public:
    RayonSwatch(const InventoryRayon &rayon, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(inventoryColorFromCss(rayon.couleur)), m_border(inventoryVarColorForUi(rayon.border))
    {
        setFixedSize(p4vScaledSize(17, 17));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_border);
        pen.setWidthF(p4vScaled(2));
        painter.setPen(pen);
        painter.setBrush(m_fill);
        // The pen is centred on the outline, so half of its width of 2 falls outside. Insetting by
        // 1 makes the outline 15 wide and lets the ring end exactly at the widget's 17.
        const double inset = p4vScaled(1);
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace

InventoryRayonsTab::InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QWidget *parent)
    : InventoryRayonsTab(std::move(client), entreprise, std::nullopt, parent)
{
}

// The order below matters: the hooks need the state, the changed() handler and rebuild() need the
// drag controller, and the load starts last so that its first signal finds everything connected.
InventoryRayonsTab::InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                       std::optional<DesktopPhotoPicker> picker, QWidget *parent)
    : InventoryPageFrame(true, parent), m_state(new InventoryRayonsTabState(std::move(client), entreprise, this)),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("inventoryRayonsPage"));
    QPointer<InventoryRayonsTabState> state(m_state);
    QPointer<InventoryRayonsTab> self(this);
    InventoryDragHooks hooks;
    // Asked when a drag is about to start, so it also covers rows that were built before an order
    // save began.
    hooks.mayStart = [state](const QVariant &) { return state && !state->fields().savingRayonOrder; };
    hooks.started = [state, self](const QVariant &) {
        if (!state || !self)
            return;
        state->dragStarted();
        inventorySetDragFade(self->m_drag->source(), 0.55);
    };
    // The row ids travel as QVariant: buildRow() stores them as qint64 and they are read back here
    // with toLongLong().
    hooks.willAccept = [state](const QVariant &carried, const QVariant &target) {
        return state && state->dragEnter(carried.toLongLong(), target.toLongLong());
    };
    hooks.moved = [state](const QVariant &carried, const QVariant &target) {
        if (state)
            state->dragMove(carried.toLongLong(), target.toLongLong());
    };
    hooks.left = [state](const QVariant &, const QVariant &target) {
        if (state)
            state->dragLeave(target.toLongLong());
    };
    // The returned task is dropped on purpose: it has already started and goes on by itself. The
    // state ignores repeated reports while one is being handled.
    hooks.ended = [state] {
        if (state)
            state->finishRayonDrag();
    };
    m_drag = new InventoryDragController(std::move(hooks), this);
    // A full rebuild would destroy the line being dragged, hence the two ways of following a
    // change.
    connect(m_state, &InventoryRayonsTabState::changed, this, [this] {
        if (m_drag->dragging())
            refreshDuringDrag(); // at once: the next pointer move hit-tests the rows where they now are
        else
            scheduleRebuild();
    });
    connect(m_state, &InventoryRayonsTabState::notice, this,
            [this](const QString &message) { p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, QString()}); });
    // The fields start as a blocking load, so this first build shows the loading ring before a
    // request has been sent.
    rebuild();
    m_state->start();
}

// Opens the editor for the given rayon, or for a new one when there is none, and reloads after a
// save. Nothing of this widget is used after the wait; the guarded state alone decides whether to
// go on.
QCoro::Task<> InventoryRayonsTab::openEditor(std::optional<InventoryRayon> rayon)
{
    QPointer<InventoryRayonsTabState> state(m_state);
    const DesktopPhotoPicker picker = inventoryPhotoPicker(m_picker);
    // A copy, so a reload while the editor is open does not change the parents it was given.
    const QList<InventoryRayon> parents = m_state->fields().parentRayons;
    QCoro::Task<bool> editing =
        openInventoryRayonEditor(this, m_state->client(), m_state->entreprise(), rayon, parents, picker);
    const bool saved = co_await editing;
    if (!saved || !state)
        co_return;
    // The rows stay on screen while the page reloads.
    const int page = state->fields().page;
    co_await state->loadPage(page, true);
}

QCoro::Task<> InventoryRayonsTab::deleteRayon(InventoryRayon rayon)
{
    // The state makes the same test, but making it here as well avoids asking for confirmation of
    // a deletion that would not happen.
    if (rayon.isVirtual || rayon.id < 1)
        co_return;
    QPointer<InventoryRayonsTabState> state(m_state);
    const QString message = QStringLiteral("Le rayon \"") + rayon.nom + QStringLiteral("\" sera supprimé.");
    QCoro::Task<bool> asking = confirmInventoryDelete(this, message, QStringLiteral("Supprimer ce rayon ?"));
    const bool confirmed = co_await asking;
    // The dialog may outlast the page, in which case the state is gone and nothing is deleted.
    if (confirmed && state)
        co_await state->deleteRayon(rayon);
}

void InventoryRayonsTab::resizeEvent(QResizeEvent *event)
{
    InventoryPageFrame::resizeEvent(event);
    // The table takes its width from the page's.
    if (event->size().width() != event->oldSize().width() && !m_drag->dragging())
        scheduleRebuild();
}

QStringList InventoryRayonsTab::rayonNames() const
{
    QStringList names;
    for (const InventoryRayon &rayon : m_state->fields().rayons)
        names.append(rayon.nom);
    return names;
}

// Replaces the header and the body from the current fields. During a drag it falls back to moving
// the existing lines, so a rebuild scheduled before the drag began does no harm to it.
void InventoryRayonsTab::rebuild()
{
    if (m_drag->dragging()) {
        refreshDuringDrag();
        return;
    }
    const InventoryRayonsFields &f = m_state->fields();
    inventoryClearLayout(top());
    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    row->setSpacing(p4vScaledPx(6));
    auto *title = new PageTitle(QStringLiteral("Rayons"), P4VTextStyle{18, 400, QColor()});
    row->addWidget(title, 1);
    QPointer<InventoryRayonsTab> self(this);
    QPointer<InventoryRayonsTabState> state(m_state);
    // Disabled during a load, matching reloadCurrentPage(), which would ignore the click.
    row->addWidget(inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser"), [state] {
        if (state)
            state->reloadCurrentPage();
    }, !f.loading));
    auto *add = new P4VCardActionButton([self] {
        if (self)
            self->openEditor(std::nullopt);
    }, new P4VIcon(p4vOutlineIcon(kPlus), 16), QStringLiteral("ajouter"));
    add->setObjectName(QStringLiteral("inventoryAddRayon"));
    row->addWidget(add);
    top()->addWidget(header);
    top()->addWidget(inventoryRule());
    // Shown above the body, so a failed refresh that kept its rows still reports its error.
    if (!f.error.trimmed().isEmpty() && !f.loading) {
        QLabel *line = inventoryErrorLine(f.error);
        line->setContentsMargins(p4vScaledMargins(12, 12, 12, 2));
        top()->addWidget(line);
    }
    // Both refer to widgets of the body about to be replaced. They are cleared first because
    // buildBody() fills them again, and the layout stays null when it shows no table.
    m_rows.clear();
    m_rowsLayout = nullptr;
    setBody(buildBody(), true);
}

// Brings the lines into the order of the state's rows without creating or deleting one, then
// updates the highlight of the hovered row.
void InventoryRayonsTab::refreshDuringDrag()
{
    const InventoryRayonsFields &f = m_state->fields();
    // No table is on screen while the loading ring or the empty message is shown.
    if (!m_rowsLayout)
        return;
    std::vector<QWidget *> order;
    // Collects the line widgets in the new order; a rayon without a line is skipped.
    for (const InventoryRayon &rayon : f.rayons) {
        for (const auto &[id, widget] : m_rows) {
            if (id == rayon.id) {
                order.push_back(widget);
                break;
            }
        }
    }
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        QLayoutItem *item = m_rowsLayout->itemAt(int(i) + 1); // after the header row
        moved = moved || !item || item->widget() != order[i];
    }
    if (moved) {
        // Taking the lines out first leaves the header alone at index 0, so the insertions below
        // land at 1, 2, 3 and so on. Removal from the layout does not delete the widgets.
        for (QWidget *widget : order)
            m_rowsLayout->removeWidget(widget);
        for (std::size_t i = 0; i < order.size(); ++i)
            m_rowsLayout->insertWidget(int(i) + 1, order[i]);
        // Applies the new geometry now instead of at the next event loop pass, because the next
        // pointer move depends on it.
        m_rowsLayout->activate();
    }
    for (const auto &[id, widget] : m_rows) {
        // With no hover target the optional is empty and equals no id, so a former highlight is
        // switched off.
        const bool on = f.rayonHoverTargetId == id;
        if (widget->property("highlighted").toBool() != on) {
            widget->setProperty("highlighted", on);
            widget->update();
        }
    }
}

// Builds one line and registers it twice: with the drag controller as a draggable row, and in
// m_rows so that refreshDuringDrag() can find it by id.
QWidget *InventoryRayonsTab::buildRow(const InventoryRayon &rayon, const InventoryRayonsColumns &columns, bool last)
{
    const InventoryRayonsFields &f = m_state->fields();
    const QColor muted = inventoryTextMuted();
    auto *line = new InventoryTableLine(QColor(), !last);
    line->setObjectName(QStringLiteral("inventoryRayonRow"));
    line->setAccessibleName(rayon.nom);
    line->setFixedWidth(p4vScaledPx(columns.table));
    auto *cells = new QHBoxLayout(line);
    cells->setContentsMargins(p4vScaledMargins(0, 8, 0, 8));
    cells->setSpacing(0);

    auto *nameBox = new QWidget();
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(p4vScaledPx(6));
    // Made transparent rather than left out during an order save, so the names keep their place.
    auto *handle = new P4VIcon(p4vOutlineIcon(kDragHandle), 13,
                               f.savingRayonOrder ? QColor(Qt::transparent) : muted, nameBox);
    handle->setToolTip(QStringLiteral("Déplacer"));
    nameRow->addWidget(handle);
    nameRow->addWidget(new LabelWithParent(rayon.nom, rayon.parentName, P4VTextStyle{16, 400, inventoryTextPrimary()}),
                       1);
    // Narrower than its cell by 8, which leaves a gap before the colour column.
    nameBox->setFixedWidth(p4vScaledPx(columns.rayon - 8));
    cells->addWidget(inventoryFixedCell(nameBox, columns.rayon, false));

    auto *colourBox = new QWidget();
    auto *colourRow = new QHBoxLayout(colourBox);
    colourRow->setContentsMargins(0, 0, 0, 0);
    colourRow->setSpacing(p4vScaledPx(8));
    colourRow->addWidget(new RayonSwatch(rayon, colourBox));
    QLabel *label = inventoryLabel(inventoryRayonColorLabel(rayon.couleur), 15, 400, muted, colourBox);
    label->setObjectName(QStringLiteral("inventoryRayonColour"));
    colourRow->addWidget(label);
    cells->addWidget(inventoryFixedCell(colourBox, columns.colour, false));

    QPointer<InventoryRayonsTab> self(this);
    auto *actions = new QWidget();
    auto *buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(p4vScaledPx(4));
    // Captures a copy of the rayon: a reference into the state's list would dangle once a reload
    // replaces the rows.
    auto *edit = new InventorySmallActionButton(kPencil, QStringLiteral("Modifier"), [self, rayon] {
        if (self)
            self->openEditor(rayon);
    });
    edit->setObjectName(QStringLiteral("inventoryRayonEdit"));
    auto *remove = new InventorySmallActionButton(kBin, QStringLiteral("Supprimer"), [self, rayon] {
        if (self)
            self->deleteRayon(rayon);
    }, p4vDangerRed());
    remove->setObjectName(QStringLiteral("inventoryRayonDelete"));
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    cells->addWidget(inventoryFixedCell(actions, columns.actions, true));

    // A line rebuilt while it is the hover target starts out highlighted; later changes are made
    // by refreshDuringDrag().
    line->setProperty("highlighted", f.rayonHoverTargetId == rayon.id);
    m_drag->attach(line, QVariant::fromValue(qint64(rayon.id)), !f.savingRayonOrder, true);
    m_rows.emplace_back(rayon.id, line);
    return line;
}

// Gives the loading ring, a message or the table. The first two return early and leave
// m_rowsLayout null, which refreshDuringDrag() takes to mean that there is no table.
QWidget *InventoryRayonsTab::buildBody()
{
    const InventoryRayonsFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(0);
    // A load that keeps its rows does not enter here, so the table stays on screen during
    // refreshes and page changes.
    if (f.loading && f.blockingLoad) {
        column->addWidget(inventoryLoadingRing(body));
        column->addStretch();
        return body;
    }
    if (f.rayons.isEmpty()) {
        // Tells an empty list from a failed load: without rows, an error takes the place of "Aucun
        // rayon."
        const bool failed = !f.error.trimmed().isEmpty();
        column->addWidget(failed ? inventoryErrorLine(f.error, body)
                                 : inventoryLabel(QStringLiteral("Aucun rayon."), 13, 400, inventoryTextMuted(), body));
        column->addStretch();
        return body;
    }
    const InventoryRayonsColumns columns = inventoryRayonsColumns(bodyWidth() - 2);
    auto *table = new QWidget();
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *headerRow = new InventoryTableLine(QColor(), false);
    // The title line and the rows use the same column widths, which keeps the titles above their
    // cells.
    headerRow->setFixedWidth(p4vScaledPx(columns.table));
    auto *titles = new QHBoxLayout(headerRow);
    titles->setContentsMargins(p4vScaledMargins(0, 6, 0, 6));
    titles->setSpacing(0);
    titles->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Rayon"), 15, 500), columns.rayon, false));
    titles->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Couleur"), 15, 500), columns.colour, false));
    titles->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Actions"), 15, 500), columns.actions, true));
    // Must stay the first item of this layout: refreshDuringDrag() counts the rows from index 1.
    rows->addWidget(headerRow);
    // The last row is built without its separator, as nothing follows it in the table.
    for (qsizetype i = 0; i < f.rayons.size(); ++i)
        rows->addWidget(buildRow(f.rayons[i], columns, i + 1 == f.rayons.size()));
    m_rowsLayout = rows;
    column->addWidget(inventorySidewaysTable(table, body));
    // A single page needs no page numbers. The state checks the requested page again and ignores a
    // click made during a load.
    if (f.totalPages > 1) {
        QPointer<InventoryRayonsTabState> state(m_state);
        auto *pages = new NumberedPagination(f.page, f.totalPages, [state](int page) {
            if (state)
                state->changePage(page);
        }, body);
        column->addSpacing(p4vScaledPx(10));
        column->addWidget(pages, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return body;
}

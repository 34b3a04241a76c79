/*
 * Draws the options page as two cards, the option groups and the selected group's options, side by
 * side or stacked depending on the width. rebuild() makes the whole body anew from the state's
 * fields; taps, buttons and drops call the state or open an editor, and the outcome comes back
 * through changed(). A redraw waits while a row is dragged, since the drag and the row lists point
 * at the widgets on screen. Callbacks and coroutines hold guarded pointers to the page or its
 * state, because either may be gone when they run.
 */
#include "inventory/options_tab.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "inventory/inventory_drag.h"
#include "inventory/inventory_reorder.h"
#include "inventory/inventory_screen_kit.h"
#include "inventory/option_editor.h"
#include "inventory/option_group_editor.h"
#include "inventory/options_rules.h"

using namespace inventory_icons;

namespace {

constexpr char32_t kShowOptions = 57390;

// A table row whose first cell is a tap target (a group's name shows its options). The press
// also reaches the drag controller; a release that ends a drag never arrives here.
class TapFirstCellRow : public InventoryTableLine {
public:
    TapFirstCellRow(bool rule, std::function<void()> onTap) : InventoryTableLine(QColor(), rule), m_onTap(std::move(onTap)) {}
    // The cell must be a direct child of the row: its geometry() is compared with mouse positions
    // in the row's own coordinates.
    void setTapCell(QWidget *cell) { m_cell = cell; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A tap needs the left button pressed inside the cell; without a cell set, no press
        // counts. The event is accepted so that the release comes to this row too.
        m_pressedInCell = m_cell && event->button() == Qt::LeftButton && m_cell->geometry().contains(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the cell as well, so sliding off it cancels the tap. The
        // flag is cleared before the callback, which changes the state and can lead to the rows
        // being replaced.
        const bool tap = m_pressedInCell && m_cell && m_cell->geometry().contains(event->position().toPoint());
        m_pressedInCell = false;
        event->accept();
        if (tap && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QWidget *m_cell = nullptr;
    bool m_pressedInCell = false;
};

QWidget *panelHeader(const QString &title, QWidget *refresh, QWidget *add)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(box);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    row->setSpacing(p4vScaledPx(6));
    row->addWidget(new PageTitle(title, P4VTextStyle{16, 400, inventoryTextPrimary()}), 1);
    row->addWidget(refresh);
    row->addWidget(add);
    column->addWidget(header);
    auto *rule = new InventoryTableLine(QColor(), true, box);
    rule->setFixedHeight(p4vScaledPx(2));
    column->addWidget(rule);
    return box;
}

QLabel *mutedLine(const QString &text, QWidget *parent)
{
    QLabel *label = inventoryLabel(text, 13, 400, inventoryTextMuted(), parent);
    label->setContentsMargins(p4vScaledMargins(12));
    return label;
}

QLabel *elided(const QString &text, double size, const QColor &color, double width)
{
    QLabel *label = inventoryLabel(text, size, 400, color);
    // The text is cut to the width in screen pixels using the label's own font, so this must come
    // after the label is styled. The width arrives unscaled.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, p4vScaledPx(width)));
    label->setToolTip(p4vPlainToolTip(text)); // server text: never read as markup
    return label;
}

QWidget *headerCell(const QString &text, double width, bool atEnd)
{
    return inventoryFixedCell(inventoryLabel(text, 15, 400, inventoryTextPrimary()), width, atEnd);
}

// A row's first cell: the drag handle (faded while its row is dragged), 7 px, the name.
QWidget *handleAndName(const QString &name, bool dragged, double width)
{
    auto *box = new QWidget();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(7));
    const QColor muted = inventoryTextMuted();
    auto *handle = new P4VIcon(p4vOutlineIcon(kDragHandle), 13, dragged ? p4vWithOpacity(muted, 0.45) : muted, box);
    handle->setToolTip(QString::fromUtf8("Déplacer"));
    row->addWidget(handle);
    // 30 is the 13 px handle, the 7 px gap and 10 px left free before the next cell: a column of
    // 150 leaves 120 for the name.
    row->addWidget(elided(name, 16, inventoryTextPrimary(), width - 30), 1);
    return inventoryFixedCell(box, width, false);
}

// The last cell: the row's small actions, 4 px apart, at its end.
QWidget *actionsCell(const QList<QWidget *> &buttons, double width)
{
    auto *actions = new QWidget();
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(4));
    for (QWidget *button : buttons)
        row->addWidget(button);
    return inventoryFixedCell(actions, width, true);
}

// A row's cells, laid out in a line as wide as the table.
QHBoxLayout *rowCells(QWidget *row, const QString &name, double table)
{
    row->setAccessibleName(name);
    // Fixed to the table's width, as the header row is, so that the cells line up under their
    // titles even where the table is wider than its card.
    row->setFixedWidth(p4vScaledPx(table));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(p4vScaledMargins(0, 8, 0, 8));
    cells->setSpacing(0);
    return cells;
}

// A panel's card: the header, then its body's column.
struct Panel {
    P4VCard *card = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
// The body's column stays open after the header: callers add either one muted line or the table to
// it. The content is a child of the card, so handing the card to a layout is enough to pass on the
// whole panel.
Panel panelCard(const QString &objectName, const QString &title, QWidget *refresh, QWidget *add)
{
    Panel panel;
    panel.card = new P4VCard();
    panel.card->setObjectName(objectName);
    panel.content = new QWidget(panel.card);
    panel.column = new QVBoxLayout(panel.content);
    panel.column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    panel.column->setSpacing(0);
    panel.column->addWidget(panelHeader(title, refresh, add));
    panel.card->setChild(panel.content);
    return panel;
}

// The header row of titles (the last one at the end) and the rows, scrolling sideways.
void addTable(const Panel &panel, double table, const QList<std::pair<QString, double>> &titles, const QList<QWidget *> &rows)
{
    auto *box = new QWidget();
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto *header = new InventoryTableLine(QColor(), true);
    header->setFixedWidth(p4vScaledPx(table));
    auto *cells = new QHBoxLayout(header);
    cells->setContentsMargins(p4vScaledMargins(0, 6, 0, 6));
    cells->setSpacing(0);
    // Each title takes the width given with it; these must be the widths the rows were built with,
    // or the columns drift apart. The last title sits at the end, like the buttons of
    // actionsCell() beneath it.
    for (qsizetype i = 0; i < titles.size(); ++i)
        cells->addWidget(headerCell(titles[i].first, titles[i].second, i + 1 == titles.size()));
    lines->addWidget(header);
    for (QWidget *row : rows)
        lines->addWidget(row);
    QWidget *sideways = inventorySidewaysTable(box, panel.content);
    sideways->setContentsMargins(p4vScaledMargins(10, 0, 10, 0));
    panel.column->addWidget(sideways);
}

QWidget *addButton(const QString &name, std::function<void()> onTap)
{
    auto *add = new P4VCardActionButton(std::move(onTap), new P4VIcon(p4vOutlineIcon(kPlus), 15), QStringLiteral("ajouter"));
    add->setObjectName(name);
    return add;
}

} // namespace

InventoryOptionsTab::InventoryOptionsTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : InventoryPageFrame(false, parent), m_state(new InventoryOptionsTabState(std::move(client), this))
{
    setObjectName(QStringLiteral("inventoryOptionsPage"));
    // The drag controllers come first: the slot below and rebuild() ask both of them whether a
    // drag runs.
    m_groupDrag = makeDrag(true);
    m_optionDrag = makeDrag(false);
    connect(m_state, &InventoryOptionsTabState::changed, this, [this] {
        // Rows stay still while a drag hovers: the page is drawn again once it ends.
        if (!m_groupDrag->dragging() && !m_optionDrag->dragging())
            scheduleRebuild();
    });
    connect(m_state, &InventoryOptionsTabState::notice, this, [this](const QString &message, bool danger) {
        if (danger)
            p4vShowNotice(this, message, P4VNoticeTone::danger);
        else
            p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, QString()});
    });
    // Draws the loading ring from the state's initial fields, then starts the first load. The
    // returned task is let go: a QCoro coroutine starts at once and runs on without it.
    rebuild();
    m_state->load();
}

// Each table gets a controller of its own, and `groups` tells the hooks which one they serve. They
// look up the page's drag members when called, because the member is set only after this function
// returns.
InventoryDragController *InventoryOptionsTab::makeDrag(bool groups)
{
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    InventoryDragHooks hooks;
    // No drag starts during a load or an order save, since saveOrder() would refuse its drop.
    hooks.mayStart = [state](const QVariant &) { return state && !state->fields().busy(); };
    hooks.started = [state, self, groups](const QVariant &carried) {
        if (!state || !self)
            return;
        state->update([&](InventoryOptionsFields &f) {
            (groups ? f.draggingGroupId : f.draggingOptionId) = carried.toLongLong();
        });
        // Faded by hand, as the redraw that would show the dragged row's pale handle is held back
        // during the drag.
        inventorySetDragFade((groups ? self->m_groupDrag : self->m_optionDrag)->source(), 0.55);
    };
    hooks.willAccept = [state, self, groups](const QVariant &carried, const QVariant &target) {
        // The dragged row does not accept itself, and a load begun during the drag stops further
        // drops. Accepting also lights the target row; `left` puts it out.
        const bool accepted = state && self && !state->fields().busy() && carried.toLongLong() != target.toLongLong();
        if (accepted)
            self->highlight(groups, target.toLongLong(), true);
        return accepted;
    };
    hooks.left = [self, groups](const QVariant &, const QVariant &target) {
        if (self)
            self->highlight(groups, target.toLongLong(), false);
    };
    hooks.ended = [state, groups] {
        // Clearing the id also sends changed(), which brings the redraw held back during the drag.
        if (state)
            state->update([&](InventoryOptionsFields &f) { (groups ? f.draggingGroupId : f.draggingOptionId).reset(); });
    };
    hooks.dropped = [state, groups](const QVariant &carried, const QVariant &target) {
        // Asked again here because a load may have begun since the row was accepted.
        if (state && !state->fields().busy())
            state->saveOrder(carried.toLongLong(), groups, target.toLongLong());
    };
    return new InventoryDragController(std::move(hooks), this);
}

void InventoryOptionsTab::highlight(bool groups, std::int64_t id, bool on)
{
    // Looks the row up by id and repaints it only if its mark really changes, so repeated hover
    // calls cost little.
    for (const auto &[rowId, widget] : groups ? m_groupRows : m_optionRows) {
        if (rowId == id && widget->property("highlighted").toBool() != on) {
            widget->setProperty("highlighted", on);
            widget->update();
        }
    }
}

QStringList InventoryOptionsTab::groupNames() const
{
    QStringList names;
    for (const InventoryOptionGroup &group : m_state->fields().groups)
        names.append(group.nom);
    return names;
}

QStringList InventoryOptionsTab::optionNames() const
{
    QStringList names;
    for (const InventoryOption &option : m_state->fields().options)
        names.append(option.nom);
    return names;
}

bool InventoryOptionsTab::wide() const
{
    // Measured on the page itself, not the window, with 600 scaled to the display.
    return width() >= p4vScaledPx(600);
}

void InventoryOptionsTab::resizeEvent(QResizeEvent *event)
{
    InventoryPageFrame::resizeEvent(event);
    // At least 260 px high, never higher than the screen: below 260 px the screen wins.
    const double screen = p4vLogical(window()->height());
    setMinimumHeight(p4vScaledPx(std::min(inventoryScreenCardHeight(std::nullopt, screen, 0), 260.0)));
    // Column widths are worked out when the rows are built, so a new width needs a rebuild; a
    // change of height alone does not. A resize during a drag is caught up by the redraw that
    // follows it.
    if ((wide() != m_builtWide || event->size().width() != m_builtWidth) && !m_groupDrag->dragging()
        && !m_optionDrag->dragging())
        scheduleRebuild();
}

QCoro::Task<> InventoryOptionsTab::openGroupEditor(std::optional<InventoryOptionGroup> group)
{
    if (m_state->fields().busy())
        co_return;
    // Held apart from the page, which may close while the editor is open; after the wait just this
    // pointer is used, never a member.
    QPointer<InventoryOptionsTabState> state(m_state);
    QCoro::Task<bool> editing = openInventoryGroupEditor(this, m_state->client(), group);
    const bool saved = co_await editing;
    if (saved && state)
        co_await state->load();
}

QCoro::Task<> InventoryOptionsTab::openOptionEditor(std::optional<InventoryOption> option)
{
    const InventoryOptionsFields &f = m_state->fields();
    if (f.busy())
        co_return;
    if (f.groups.isEmpty()) {
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{QStringLiteral("Ajoutez d'abord un groupe d'options."), QString()});
        co_return;
    }
    QPointer<InventoryOptionsTabState> state(m_state);
    QCoro::Task<std::optional<std::int64_t>> editing =
        openInventoryOptionEditor(this, m_state->client(), option, f.selectedGroupId, f.groups);
    const std::optional<std::int64_t> savedGroup = co_await editing;
    if (!savedGroup || !state)
        co_return;
    // The load keeps the group that was selected, but the option may have been saved into another.
    // With group 4 shown and the option saved in 7, the page first reloads 4, then moves to 7 if
    // the fresh list still has it.
    co_await state->load();
    if (!state)
        co_return;
    const QList<InventoryOptionGroup> groups = state->fields().groups;
    const bool listed = std::any_of(groups.begin(), groups.end(),
                                    [&](const InventoryOptionGroup &group) { return group.id == *savedGroup; });
    if (listed)
        co_await state->switchGroup(*savedGroup);
}

QCoro::Task<> InventoryOptionsTab::deleteGroup(InventoryOptionGroup group)
{
    if (m_state->fields().busy())
        co_return;
    QPointer<InventoryOptionsTabState> state(m_state);
    // The group was passed by value, so its name and id stay those of the tapped row even if the
    // lists are reloaded while the question is open.
    const QString message = QStringLiteral("Le groupe \"") + group.nom + QString::fromUtf8("\" sera supprimé.");
    QCoro::Task<bool> asking = confirmInventoryDelete(this, message, QStringLiteral("Supprimer ce groupe ?"));
    const bool confirmed = co_await asking;
    if (confirmed && state)
        co_await state->deleteGroup(group);
}

QCoro::Task<> InventoryOptionsTab::deleteOption(InventoryOption option)
{
    if (m_state->fields().busy())
        co_return;
    QPointer<InventoryOptionsTabState> state(m_state);
    const QString message = QString::fromUtf8("L’option \"") + option.nom + QString::fromUtf8("\" sera supprimée.");
    QCoro::Task<bool> asking = confirmInventoryDelete(this, message, QStringLiteral("Supprimer cette option ?"));
    const bool confirmed = co_await asking;
    if (confirmed && state)
        co_await state->deleteOption(option);
}

void InventoryOptionsTab::rebuild()
{
    // A redraw scheduled before a drag began can still arrive during it, and would replace the row
    // being dragged.
    if (m_groupDrag->dragging() || m_optionDrag->dragging())
        return;
    const InventoryOptionsFields &f = m_state->fields();
    m_builtWide = wide();
    m_builtWidth = width();
    // These lists point at the widgets of the old body and are filled again by the row builders
    // below.
    m_groupRows.clear();
    m_optionRows.clear();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    if (!f.error.trimmed().isEmpty() && !f.loading)
        column->addWidget(inventoryErrorLine(f.error, body));
    // The ring stands in for the tables until the first load has ended. Later loads leave the
    // tables in view, and a failed first load shows the error above two empty cards.
    if (f.blockingLoad && f.groups.isEmpty()) {
        column->addWidget(inventoryLoadingRing(body));
    } else {
        const double width = bodyWidth();
        // The 10 is the gap between the cards: a body of 1010 gives two of 500, while stacked
        // cards take the full 1010.
        const double available = m_builtWide ? (width - 10) / 2 : width;
        auto *panels = new QBoxLayout(m_builtWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        panels->setSpacing(p4vScaledPx(10));
        panels->addWidget(buildGroupsPanel(available), 1, Qt::AlignTop);
        panels->addWidget(buildOptionsPanel(available), 1, Qt::AlignTop);
        column->addLayout(panels);
    }
    column->addStretch();
    setBody(body, true);
}

QWidget *InventoryOptionsTab::buildGroupRow(const InventoryOptionGroup &group, const InventoryGroupsColumns &columns,
                                            bool last)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTab> self(this);
    QPointer<InventoryOptionsTabState> state(m_state);
    const std::int64_t id = group.id;
    // Shared by a tap on the name and the button. It carries the id rather than the row, which a
    // rebuild replaces.
    const auto showOptions = [state, id] {
        if (state)
            state->switchGroup(id);
    };
    auto *row = new TapFirstCellRow(!last, showOptions);
    row->setObjectName(QStringLiteral("inventoryGroupRow"));
    QHBoxLayout *cells = rowCells(row, group.nom, columns.table);
    QWidget *nameCell = handleAndName(group.nom, f.draggingGroupId == id, columns.group);
    row->setTapCell(nameCell);
    cells->addWidget(nameCell);
    const QColor muted = inventoryTextMuted();
    const QString internal = group.nomInterne.isEmpty() ? QString::fromUtf8("—") : group.nomInterne;
    // The text is cut 10 px short of its cell to keep a gap before the next column.
    cells->addWidget(inventoryFixedCell(elided(internal, 15, muted, columns.internal - 10), columns.internal, false));
    QLabel *type = inventoryLabel(inventoryOptionGroupTypeLabel(group), 15, 400, muted);
    type->setWordWrap(true);
    // A long type name wraps but is held to two lines, so one row cannot stretch the table.
    type->setMaximumHeight(type->fontMetrics().lineSpacing() * 2);
    type->setFixedWidth(p4vScaledPx(columns.type - 10));
    cells->addWidget(inventoryFixedCell(type, columns.type, false));

    auto *show = new InventorySmallActionButton(kShowOptions, QStringLiteral("Voir les options"), showOptions);
    show->setObjectName(QStringLiteral("inventoryGroupShow"));
    // The callbacks hold a copy of the group, so the editor or the question opens with the values
    // this row shows.
    auto *edit = new InventorySmallActionButton(kPencil, QStringLiteral("Modifier"), [self, group] {
        if (self)
            self->openGroupEditor(group);
    });
    edit->setObjectName(QStringLiteral("inventoryGroupEdit"));
    auto *remove = new InventorySmallActionButton(kBin, QStringLiteral("Supprimer"), [self, group] {
        if (self)
            self->deleteGroup(group);
    }, p4vDangerRed());
    remove->setObjectName(QStringLiteral("inventoryGroupDelete"));
    cells->addWidget(actionsCell({show, edit, remove}, columns.actions));

    // The id travels as a qint64, which the drag hooks read back with toLongLong(). The row is
    // attached according to the busy state at build time; the changed() sent when that state ends
    // brings a new row.
    m_groupDrag->attach(row, QVariant::fromValue(qint64(id)), !f.busy(), true);
    m_groupRows.emplace_back(id, row);
    return row;
}

QWidget *InventoryOptionsTab::buildGroupsPanel(double available)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    QWidget *refresh = inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser les groupes"), [state] {
        if (state)
            state->load();
    }, !f.loading);
    QWidget *add = addButton(QStringLiteral("inventoryAddGroup"), [self] {
        if (self)
            self->openGroupEditor(std::nullopt);
    });
    const Panel panel = panelCard(QStringLiteral("inventoryGroupsCard"), QStringLiteral("Groupes d'options"), refresh, add);
    // The header with its refresh and add buttons is already in place, so an empty list still lets
    // the first group be added.
    if (f.groups.isEmpty()) {
        panel.column->addWidget(mutedLine(QStringLiteral("Aucun groupe d'options."), panel.content));
        return panel.card;
    }
    const InventoryGroupsColumns columns = inventoryGroupsColumns(available, m_builtWide);
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < f.groups.size(); ++i)
        rows.append(buildGroupRow(f.groups[i], columns, i + 1 == f.groups.size()));
    addTable(panel, columns.table,
             {{QStringLiteral("Groupe"), columns.group}, {QStringLiteral("Nom interne"), columns.internal},
              {QStringLiteral("Type"), columns.type}, {QStringLiteral("Actions"), columns.actions}},
             rows);
    return panel.card;
}

QWidget *InventoryOptionsTab::buildOptionRow(const InventoryOption &option, const InventoryOptionsColumns &columns,
                                             bool last)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTab> self(this);
    const std::int64_t id = option.id;
    auto *row = new InventoryTableLine(QColor(), !last);
    row->setObjectName(QStringLiteral("inventoryOptionRow"));
    QHBoxLayout *cells = rowCells(row, option.nom, columns.table);
    cells->addWidget(handleAndName(option.nom, f.draggingOptionId == id, columns.option));
    cells->addWidget(inventoryFixedCell(elided(option.prix + QString::fromUtf8("€"), 15, inventoryTextMuted(), columns.price - 10),
                                        columns.price, false));
    // The words fall back when blank, while the colour follows the mode, trimmed and in lower
    // case: " Available" is looked up as "available".
    const QString label = option.dispoLabel.trimmed().isEmpty() ? QStringLiteral("disponible") : option.dispoLabel;
    QWidget *badge = inventoryBadge(label, inventoryStockColor(option.dispoMode.trimmed().toLower()));
    badge->setMaximumWidth(p4vScaledPx(columns.stock - 10));
    cells->addWidget(inventoryFixedCell(badge, columns.stock, false));

    auto *edit = new InventorySmallActionButton(kPencil, QStringLiteral("Modifier"), [self, option] {
        if (self)
            self->openOptionEditor(option);
    });
    edit->setObjectName(QStringLiteral("inventoryOptionEdit"));
    auto *remove = new InventorySmallActionButton(kBin, QStringLiteral("Supprimer"), [self, option] {
        if (self)
            self->deleteOption(option);
    }, p4vDangerRed());
    remove->setObjectName(QStringLiteral("inventoryOptionDelete"));
    cells->addWidget(actionsCell({edit, remove}, columns.actions));

    m_optionDrag->attach(row, QVariant::fromValue(qint64(id)), !f.busy(), true);
    m_optionRows.emplace_back(id, row);
    return row;
}

QWidget *InventoryOptionsTab::buildOptionsPanel(double available)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    // Copied at build time; a change of group sends changed() and so brings a new button with the
    // new id.
    const std::int64_t selected = f.selectedGroupId;
    QWidget *refresh = inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser les options"), [state, selected] {
        if (!state)
            return;
        // With a group selected, just its options are read again; without one there is nothing to
        // read alone, so the full load runs.
        if (selected < 1)
            state->load();
        else
            state->switchGroup(selected);
    }, !f.loading);
    QWidget *add = addButton(QStringLiteral("inventoryAddOption"), [self] {
        if (self)
            self->openOptionEditor(std::nullopt);
    });
    const Panel panel = panelCard(QStringLiteral("inventoryOptionsCard"), QStringLiteral("Options"), refresh, add);
    // A missing selection is told before an empty group: without a selection the options list is
    // empty too, and the second message would mislead.
    if (selected < 1 || f.groups.isEmpty()) {
        panel.column->addWidget(mutedLine(QString::fromUtf8("Sélectionnez un groupe d'options."), panel.content));
        return panel.card;
    }
    if (f.options.isEmpty()) {
        panel.column->addWidget(mutedLine(QStringLiteral("Aucune option créée"), panel.content));
        return panel.card;
    }
    const InventoryOptionsColumns columns = inventoryOptionsColumns(available, m_builtWide);
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < f.options.size(); ++i)
        rows.append(buildOptionRow(f.options[i], columns, i + 1 == f.options.size()));
    addTable(panel, columns.table,
             {{QStringLiteral("Option"), columns.option}, {QStringLiteral("Prix"), columns.price},
              {QStringLiteral("Stock"), columns.stock}, {QStringLiteral("Actions"), columns.actions}},
             rows);
    return panel.card;
}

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
    void setTapCell(QWidget *cell) { m_cell = cell; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedInCell = m_cell && event->button() == Qt::LeftButton && m_cell->geometry().contains(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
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
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, p4vScaledPx(width)));
    label->setToolTip(text);
    return label;
}

QWidget *headerCell(const QString &text, double width, bool atEnd)
{
    return inventoryFixedCell(inventoryLabel(text, 15, 400, inventoryTextPrimary()), width, atEnd);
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
    rebuild();
    m_state->load();
}

InventoryDragController *InventoryOptionsTab::makeDrag(bool groups)
{
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    InventoryDragHooks hooks;
    hooks.mayStart = [state](const QVariant &) { return state && !state->fields().busy(); };
    hooks.started = [state, self, groups](const QVariant &carried) {
        if (!state || !self)
            return;
        state->update([&](InventoryOptionsFields &f) {
            (groups ? f.draggingGroupId : f.draggingOptionId) = carried.toLongLong();
        });
        inventorySetDragFade((groups ? self->m_groupDrag : self->m_optionDrag)->source(), 0.55);
    };
    hooks.willAccept = [state, self, groups](const QVariant &carried, const QVariant &target) {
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
        if (state)
            state->update([&](InventoryOptionsFields &f) { (groups ? f.draggingGroupId : f.draggingOptionId).reset(); });
    };
    hooks.dropped = [state, groups](const QVariant &carried, const QVariant &target) {
        if (state && !state->fields().busy())
            state->saveOrder(carried.toLongLong(), groups, target.toLongLong());
    };
    return new InventoryDragController(std::move(hooks), this);
}

void InventoryOptionsTab::highlight(bool groups, std::int64_t id, bool on)
{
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
    return width() >= p4vScaledPx(600);
}

void InventoryOptionsTab::resizeEvent(QResizeEvent *event)
{
    InventoryPageFrame::resizeEvent(event);
    // At least 260 px high, never higher than the screen: below 260 px the screen wins.
    const double screen = p4vLogical(window()->height());
    setMinimumHeight(p4vScaledPx(std::min(inventoryScreenCardHeight(std::nullopt, screen, 0), 260.0)));
    if ((wide() != m_builtWide || event->size().width() != m_builtWidth) && !m_groupDrag->dragging()
        && !m_optionDrag->dragging())
        scheduleRebuild();
}

QCoro::Task<> InventoryOptionsTab::openGroupEditor(std::optional<InventoryOptionGroup> group)
{
    if (m_state->fields().busy())
        co_return;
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
    if (m_groupDrag->dragging() || m_optionDrag->dragging())
        return;
    const InventoryOptionsFields &f = m_state->fields();
    m_builtWide = wide();
    m_builtWidth = width();
    m_groupRows.clear();
    m_optionRows.clear();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    if (!f.error.trimmed().isEmpty() && !f.loading)
        column->addWidget(inventoryErrorLine(f.error, body));
    if (f.blockingLoad && f.groups.isEmpty()) {
        column->addWidget(inventoryLoadingRing(body));
    } else {
        const double width = bodyWidth();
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
    auto *row = new TapFirstCellRow(!last, [state, id] {
        if (state)
            state->switchGroup(id);
    });
    row->setObjectName(QStringLiteral("inventoryGroupRow"));
    row->setAccessibleName(group.nom);
    row->setFixedWidth(p4vScaledPx(columns.table));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(p4vScaledMargins(0, 8, 0, 8));
    cells->setSpacing(0);

    auto *nameBox = new QWidget();
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(p4vScaledPx(7));
    const QColor muted = inventoryTextMuted();
    auto *handle = new P4VIcon(p4vOutlineIcon(kDragHandle), 13,
                               f.draggingGroupId == id ? p4vWithOpacity(muted, 0.45) : muted, nameBox);
    handle->setToolTip(QString::fromUtf8("Déplacer"));
    nameRow->addWidget(handle);
    nameRow->addWidget(elided(group.nom, 16, inventoryTextPrimary(), columns.group - 30), 1);
    QWidget *nameCell = inventoryFixedCell(nameBox, columns.group, false);
    row->setTapCell(nameCell);
    cells->addWidget(nameCell);

    const QString internal = group.nomInterne.isEmpty() ? QString::fromUtf8("—") : group.nomInterne;
    cells->addWidget(inventoryFixedCell(elided(internal, 15, muted, columns.internal - 10), columns.internal, false));
    QLabel *type = inventoryLabel(inventoryOptionGroupTypeLabel(group), 15, 400, muted);
    type->setWordWrap(true);
    type->setMaximumHeight(type->fontMetrics().lineSpacing() * 2);
    type->setFixedWidth(p4vScaledPx(columns.type - 10));
    cells->addWidget(inventoryFixedCell(type, columns.type, false));

    auto *actions = new QWidget();
    auto *buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(p4vScaledPx(4));
    auto *show = new InventorySmallActionButton(kShowOptions, QStringLiteral("Voir les options"), [state, id] {
        if (state)
            state->switchGroup(id);
    });
    show->setObjectName(QStringLiteral("inventoryGroupShow"));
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
    buttons->addWidget(show);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    cells->addWidget(inventoryFixedCell(actions, columns.actions, true));

    m_groupDrag->attach(row, QVariant::fromValue(qint64(id)), !f.busy(), true);
    m_groupRows.emplace_back(id, row);
    return row;
}

QWidget *InventoryOptionsTab::buildGroupsPanel(double available)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    auto *card = new P4VCard();
    card->setObjectName(QStringLiteral("inventoryGroupsCard"));
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    column->setSpacing(0);
    QWidget *refresh = inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser les groupes"), [state] {
        if (state)
            state->load();
    }, !f.loading);
    QWidget *add = addButton(QStringLiteral("inventoryAddGroup"), [self] {
        if (self)
            self->openGroupEditor(std::nullopt);
    });
    column->addWidget(panelHeader(QStringLiteral("Groupes d'options"), refresh, add));
    if (f.groups.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Aucun groupe d'options."), content));
    } else {
        const InventoryGroupsColumns columns = inventoryGroupsColumns(available, m_builtWide);
        auto *table = new QWidget();
        auto *rows = new QVBoxLayout(table);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *header = new InventoryTableLine(QColor(), true);
        header->setFixedWidth(p4vScaledPx(columns.table));
        auto *titles = new QHBoxLayout(header);
        titles->setContentsMargins(p4vScaledMargins(0, 6, 0, 6));
        titles->setSpacing(0);
        titles->addWidget(headerCell(QStringLiteral("Groupe"), columns.group, false));
        titles->addWidget(headerCell(QStringLiteral("Nom interne"), columns.internal, false));
        titles->addWidget(headerCell(QStringLiteral("Type"), columns.type, false));
        titles->addWidget(headerCell(QStringLiteral("Actions"), columns.actions, true));
        rows->addWidget(header);
        for (qsizetype i = 0; i < f.groups.size(); ++i)
            rows->addWidget(buildGroupRow(f.groups[i], columns, i + 1 == f.groups.size()));
        QWidget *sideways = inventorySidewaysTable(table, content);
        sideways->setContentsMargins(p4vScaledMargins(10, 0, 10, 0));
        column->addWidget(sideways);
    }
    card->setChild(content);
    return card;
}

QWidget *InventoryOptionsTab::buildOptionRow(const InventoryOption &option, const InventoryOptionsColumns &columns,
                                             bool last)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTab> self(this);
    const std::int64_t id = option.id;
    auto *row = new InventoryTableLine(QColor(), !last);
    row->setObjectName(QStringLiteral("inventoryOptionRow"));
    row->setAccessibleName(option.nom);
    row->setFixedWidth(p4vScaledPx(columns.table));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(p4vScaledMargins(0, 8, 0, 8));
    cells->setSpacing(0);

    const QColor muted = inventoryTextMuted();
    auto *nameBox = new QWidget();
    auto *nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(p4vScaledPx(7));
    auto *handle = new P4VIcon(p4vOutlineIcon(kDragHandle), 13,
                               f.draggingOptionId == id ? p4vWithOpacity(muted, 0.45) : muted, nameBox);
    handle->setToolTip(QString::fromUtf8("Déplacer"));
    nameRow->addWidget(handle);
    nameRow->addWidget(elided(option.nom, 16, inventoryTextPrimary(), columns.option - 30), 1);
    cells->addWidget(inventoryFixedCell(nameBox, columns.option, false));
    cells->addWidget(inventoryFixedCell(elided(option.prix + QString::fromUtf8("€"), 15, muted, columns.price - 10),
                                        columns.price, false));
    const QString label = option.dispoLabel.trimmed().isEmpty() ? QStringLiteral("disponible") : option.dispoLabel;
    QWidget *badge = inventoryBadge(label, inventoryStockColor(option.dispoMode.trimmed().toLower()));
    badge->setMaximumWidth(p4vScaledPx(columns.stock - 10));
    cells->addWidget(inventoryFixedCell(badge, columns.stock, false));

    auto *actions = new QWidget();
    auto *buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(p4vScaledPx(4));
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
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    cells->addWidget(inventoryFixedCell(actions, columns.actions, true));

    m_optionDrag->attach(row, QVariant::fromValue(qint64(id)), !f.busy(), true);
    m_optionRows.emplace_back(id, row);
    return row;
}

QWidget *InventoryOptionsTab::buildOptionsPanel(double available)
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    QPointer<InventoryOptionsTab> self(this);
    const std::int64_t selected = f.selectedGroupId;
    auto *card = new P4VCard();
    card->setObjectName(QStringLiteral("inventoryOptionsCard"));
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    column->setSpacing(0);
    QWidget *refresh = inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser les options"), [state, selected] {
        if (!state)
            return;
        if (selected < 1)
            state->load();
        else
            state->switchGroup(selected);
    }, !f.loading);
    QWidget *add = addButton(QStringLiteral("inventoryAddOption"), [self] {
        if (self)
            self->openOptionEditor(std::nullopt);
    });
    column->addWidget(panelHeader(QStringLiteral("Options"), refresh, add));
    if (selected < 1 || f.groups.isEmpty()) {
        column->addWidget(mutedLine(QString::fromUtf8("Sélectionnez un groupe d'options."), content));
    } else if (f.options.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Aucune option créée"), content));
    } else {
        const InventoryOptionsColumns columns = inventoryOptionsColumns(available, m_builtWide);
        auto *table = new QWidget();
        auto *rows = new QVBoxLayout(table);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *header = new InventoryTableLine(QColor(), true);
        header->setFixedWidth(p4vScaledPx(columns.table));
        auto *titles = new QHBoxLayout(header);
        titles->setContentsMargins(p4vScaledMargins(0, 6, 0, 6));
        titles->setSpacing(0);
        titles->addWidget(headerCell(QStringLiteral("Option"), columns.option, false));
        titles->addWidget(headerCell(QStringLiteral("Prix"), columns.price, false));
        titles->addWidget(headerCell(QStringLiteral("Stock"), columns.stock, false));
        titles->addWidget(headerCell(QStringLiteral("Actions"), columns.actions, true));
        rows->addWidget(header);
        for (qsizetype i = 0; i < f.options.size(); ++i)
            rows->addWidget(buildOptionRow(f.options[i], columns, i + 1 == f.options.size()));
        QWidget *sideways = inventorySidewaysTable(table, content);
        sideways->setContentsMargins(p4vScaledMargins(10, 0, 10, 0));
        column->addWidget(sideways);
    }
    card->setChild(content);
    return card;
}

#include "inventory/options_tab.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/page_title.h"
#include "core/theme.h"
#include "inventory/inventory_view_kit.h"

namespace {

constexpr char32_t kRefreshIcon = 57430;

QWidget *panelHeader(const QString &title, QWidget *action)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(box);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    row->addWidget(new PageTitle(title, P4VTextStyle{16, 400, QColor()}), 1);
    row->addWidget(action);
    column->addWidget(header);
    column->addWidget(inventoryRule(box));
    return box;
}

QLabel *mutedLine(const QString &text, QWidget *parent)
{
    QLabel *label = inventoryLabel(text, 13, 400, p4vTheme().onSurfaceVariant, parent);
    label->setContentsMargins(p4vScaledMargins(12));
    return label;
}

} // namespace

InventoryOptionsTab::InventoryOptionsTab(std::shared_ptr<P4VMobileApiClient> client, QWidget *parent)
    : InventoryPageFrame(false, parent), m_state(new InventoryOptionsTabState(std::move(client), this))
{
    setObjectName(QStringLiteral("inventoryOptionsPage"));
    connect(m_state, &InventoryOptionsTabState::changed, this, &InventoryOptionsTab::scheduleRebuild);
    rebuild();
    m_state->load();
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
    return width() >= p4vScaled(600);
}

void InventoryOptionsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (wide() != m_builtWide)
        scheduleRebuild();
}

void InventoryOptionsTab::rebuild()
{
    const InventoryOptionsFields &f = m_state->fields();
    m_builtWide = wide();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(10));
    if (!f.error.trimmed().isEmpty() && !f.loading)
        column->addWidget(inventoryErrorLine(f.error, body));
    if (f.blockingLoad && f.groups.isEmpty()) {
        column->addWidget(inventoryLoadingRing(body));
    } else {
        auto *panels = new QBoxLayout(m_builtWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        panels->setSpacing(p4vScaledPx(10));
        panels->addWidget(buildGroupsPanel(), 1, Qt::AlignTop);
        panels->addWidget(buildOptionsPanel(), 1, Qt::AlignTop);
        column->addLayout(panels);
    }
    column->addStretch();
    setBody(body, true);
}

QWidget *InventoryOptionsTab::buildGroupsPanel()
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    auto *card = new P4VCard();
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    column->setSpacing(0);
    column->addWidget(panelHeader(QStringLiteral("Groupes d'options"),
                                  inventoryHeaderAction(kRefreshIcon, QStringLiteral("Actualiser les groupes"), [state] {
                                      if (state)
                                          state->load();
                                  }, !f.loading)));
    if (f.groups.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Aucun groupe d'options."), content));
    } else {
        column->addWidget(inventoryTableRow({inventoryLabel(QStringLiteral("Groupe"), 15, 500),
                                             inventoryLabel(QStringLiteral("Nom interne"), 15, 500),
                                             inventoryLabel(QStringLiteral("Type"), 15, 500)},
                                            {4, 3, 5}, content));
        column->addWidget(inventoryRule(content));
        for (const InventoryOptionGroup &group : f.groups) {
            const std::int64_t id = group.id;
            auto *rowCard = new InventoryTapCard(group.nom, [state, id] {
                if (state)
                    state->switchGroup(id);
            }, content);
            rowCard->setObjectName(QStringLiteral("inventoryGroupRow"));
            rowCard->setHighlighted(id == f.selectedGroupId);
            rowCard->setChild(inventoryTableRow({inventoryLabel(group.nom, 15), inventoryLabel(group.nomInterne, 14),
                                                 inventoryLabel(inventoryOptionGroupTypeLabel(group), 13, 400,
                                                                p4vTheme().onSurfaceVariant)},
                                                {4, 3, 5}));
            column->addWidget(rowCard);
        }
    }
    card->setChild(content);
    return card;
}

QWidget *InventoryOptionsTab::buildOptionsPanel()
{
    const InventoryOptionsFields &f = m_state->fields();
    QPointer<InventoryOptionsTabState> state(m_state);
    const std::int64_t selected = f.selectedGroupId;
    auto *card = new P4VCard();
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, p4vScaledPx(8));
    column->setSpacing(0);
    column->addWidget(panelHeader(QStringLiteral("Options"),
                                  inventoryHeaderAction(kRefreshIcon, QStringLiteral("Actualiser les options"),
                                                        [state, selected] {
                                                            if (!state)
                                                                return;
                                                            if (selected < 1)
                                                                state->load();
                                                            else
                                                                state->switchGroup(selected);
                                                        },
                                                        !f.loading)));
    if (selected < 1 || f.groups.isEmpty()) {
        column->addWidget(mutedLine(QString::fromUtf8("Sélectionnez un groupe d'options."), content));
    } else if (f.options.isEmpty()) {
        column->addWidget(mutedLine(QStringLiteral("Aucune option créée"), content));
    } else {
        column->addWidget(inventoryTableRow({inventoryLabel(QStringLiteral("Option"), 15, 500),
                                             inventoryLabel(QStringLiteral("Prix"), 15, 500),
                                             inventoryLabel(QStringLiteral("Stock"), 15, 500)},
                                            {5, 2, 4}, content));
        column->addWidget(inventoryRule(content));
        for (const InventoryOption &option : f.options) {
            const QString label = option.dispoLabel.trimmed().isEmpty() ? QStringLiteral("disponible") : option.dispoLabel;
            QWidget *badgeBox = inventoryBadgeCell(label, inventoryStockColor(option.dispoMode), false);
            QWidget *row = inventoryTableRow({inventoryLabel(option.nom, 15),
                                              inventoryLabel(option.prix + QString::fromUtf8("€"), 14, 400,
                                                             p4vTheme().onSurfaceVariant),
                                              badgeBox},
                                             {5, 2, 4}, content);
            row->setObjectName(QStringLiteral("inventoryOptionRow"));
            row->setAccessibleName(option.nom);
            column->addWidget(row);
        }
    }
    card->setChild(content);
    return card;
}

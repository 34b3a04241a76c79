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
#include "inventory/rayon_editor.h"

namespace {

constexpr char32_t kRefreshIcon = 57430;
constexpr char32_t kAddIcon = 0xE051;
constexpr char32_t kEditIcon = 0xE047;

// A dot of the rayon's fill ringed with its border colour.
class RayonSwatch : public QWidget {
public:
    RayonSwatch(const InventoryRayon &rayon, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(p4vColorFromKey(rayon.couleur, p4vTheme().divider)),
          m_border(p4vColorFromKey(rayon.border, p4vTheme().onSurface))
    {
        setFixedSize(p4vScaledSize(18, 18));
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
        const double inset = p4vScaled(1.5);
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

InventoryRayonsTab::InventoryRayonsTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                       std::optional<DesktopPhotoPicker> picker, QWidget *parent)
    : InventoryPageFrame(true, parent), m_state(new InventoryRayonsTabState(std::move(client), entreprise, this)),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("inventoryRayonsPage"));
    connect(m_state, &InventoryRayonsTabState::changed, this, &InventoryRayonsTab::scheduleRebuild);
    rebuild();
    m_state->start();
}

QCoro::Task<> InventoryRayonsTab::openEditor(std::optional<InventoryRayon> rayon)
{
    QPointer<InventoryRayonsTabState> state(m_state);
    const DesktopPhotoPicker picker = inventoryPhotoPicker(m_picker);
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

QStringList InventoryRayonsTab::rayonNames() const
{
    QStringList names;
    for (const InventoryRayon &rayon : m_state->fields().rayons)
        names.append(rayon.nom);
    return names;
}

void InventoryRayonsTab::rebuild()
{
    const InventoryRayonsFields &f = m_state->fields();
    inventoryClearLayout(top());
    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    row->setSpacing(p4vScaledPx(6));
    auto *title = new PageTitle(QStringLiteral("Rayons"), P4VTextStyle{18, 400, QColor()});
    row->addWidget(title, 1);
    QPointer<InventoryRayonsTab> self(this);
    row->addWidget(inventoryHeaderAction(kAddIcon, QStringLiteral("Ajouter"), [self] {
        if (self)
            self->openEditor(std::nullopt);
    }, true));
    QPointer<InventoryRayonsTabState> state(m_state);
    row->addWidget(inventoryHeaderAction(kRefreshIcon, QStringLiteral("Actualiser"), [state] {
        if (state)
            state->reloadCurrentPage();
    }, !f.loading));
    top()->addWidget(header);
    top()->addWidget(inventoryRule());
    if (!f.error.trimmed().isEmpty() && !f.loading) {
        QLabel *line = inventoryErrorLine(f.error);
        line->setContentsMargins(p4vScaledMargins(12, 12, 12, 2));
        top()->addWidget(line);
    }
    setBody(buildBody(), true);
}

QWidget *InventoryRayonsTab::buildBody()
{
    const InventoryRayonsFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(8, 8, 8, 12));
    column->setSpacing(0);
    if (f.loading && f.blockingLoad) {
        column->addWidget(inventoryLoadingRing(body));
        column->addStretch();
        return body;
    }
    if (f.rayons.isEmpty()) {
        QLabel *empty = inventoryLabel(QStringLiteral("Aucun rayon."), 13, 400, p4vTheme().onSurfaceVariant, body);
        empty->setContentsMargins(p4vScaledMargins(4));
        column->addWidget(empty);
        column->addStretch();
        return body;
    }
    const QColor muted = p4vTheme().onSurfaceVariant;
    auto *editHeader = new QWidget();
    editHeader->setFixedWidth(p4vScaledPx(36));
    column->addWidget(inventoryTableRow({inventoryLabel(QStringLiteral("Rayon"), 15, 500),
                                         inventoryLabel(QStringLiteral("Couleur"), 15, 500), editHeader},
                                        {7, 3, 0}, body));
    column->addWidget(inventoryRule(body));
    for (const InventoryRayon &rayon : f.rayons) {
        auto *nameBox = new QWidget();
        auto *nameColumn = new QVBoxLayout(nameBox);
        nameColumn->setContentsMargins(0, 0, 0, 0);
        nameColumn->setSpacing(0);
        nameColumn->addWidget(inventoryLabel(rayon.nom, 15, 400, QColor(), nameBox));
        if (!rayon.parentName.isEmpty())
            nameColumn->addWidget(inventoryLabel(rayon.parentName, 12, 400, muted, nameBox));
        auto *swatchBox = new QWidget();
        auto *swatchRow = new QHBoxLayout(swatchBox);
        swatchRow->setContentsMargins(0, 0, 0, 0);
        swatchRow->addWidget(new RayonSwatch(rayon, swatchBox));
        swatchRow->addStretch();
        QPointer<InventoryRayonsTab> self(this);
        QWidget *edit = inventoryHeaderAction(kEditIcon, QStringLiteral("Modifier"), [self, rayon] {
            if (self)
                self->openEditor(rayon);
        }, true);
        edit->setObjectName(QStringLiteral("inventoryRayonEdit"));
        QWidget *line = inventoryTableRow({nameBox, swatchBox, edit}, {7, 3, 0}, body);
        line->setObjectName(QStringLiteral("inventoryRayonRow"));
        line->setAccessibleName(rayon.nom);
        column->addWidget(line);
        column->addWidget(inventoryRule(body));
    }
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

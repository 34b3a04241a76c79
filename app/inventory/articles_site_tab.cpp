#include "inventory/articles_site_tab.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/cards.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/readers.h"
#include "core/theme.h"
#include "inventory/article_editor.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_view_kit.h"

namespace {

// Outline icon code points of the header actions.
constexpr char32_t kBackIcon = 57348;
constexpr char32_t kRefreshIcon = 57430;
constexpr char32_t kListIcon = 57404;
constexpr char32_t kGridIcon = 57399;
constexpr char32_t kAddIcon = 0xE051;
constexpr char32_t kEditIcon = 0xE047;

QString countLabel(std::int64_t count)
{
    return QString::number(count) + (count > 1 ? QStringLiteral(" articles") : QStringLiteral(" article"));
}

} // namespace

InventoryArticlesSiteTab::InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                   QWidget *parent)
    : InventoryArticlesSiteTab(std::move(client), entreprise, std::nullopt, parent)
{
}

InventoryArticlesSiteTab::InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                   std::optional<DesktopPhotoPicker> picker, QWidget *parent)
    : InventoryPageFrame(true, parent), m_state(new InventoryArticlesSiteTabState(std::move(client), entreprise, this)),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("inventoryArticlesPage"));
    connect(m_state, &InventoryArticlesSiteTabState::changed, this, &InventoryArticlesSiteTab::scheduleRebuild);
    rebuild();
    m_state->start();
}

QCoro::Task<> InventoryArticlesSiteTab::openEditor(std::optional<InventoryArticle> article)
{
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    const InventoryArticlesSiteFields &f = m_state->fields();
    const std::int64_t opened = f.mode == QLatin1String("articles") ? f.selectedRayonId : 0;
    const QList<InventoryRayon> rayons = m_state->currentRayons();
    const DesktopPhotoPicker picker = inventoryPhotoPicker(m_picker);
    QCoro::Task<bool> editing = openInventoryArticleEditor(this, m_state->client(), m_state->entreprise(), article,
                                                           rayons, opened, picker);
    const bool saved = co_await editing;
    if (saved && state)
        co_await state->refreshAfterArticleMutation();
}

QString InventoryArticlesSiteTab::errorText() const
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    return f.listView ? f.listError : f.error;
}

QStringList InventoryArticlesSiteTab::rayonNames() const
{
    QStringList names;
    for (const InventoryRayon &rayon : m_state->currentRayons())
        names.append(rayon.nom);
    return names;
}

QStringList InventoryArticlesSiteTab::articleNames() const
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    QStringList names;
    const QList<InventoryArticle> articles = f.listView ? f.listArticles : m_state->currentArticles();
    for (const InventoryArticle &article : articles)
        names.append(article.nom);
    return names;
}

void InventoryArticlesSiteTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (columnsForWidth() != m_columns)
        scheduleRebuild();
}

int InventoryArticlesSiteTab::columnsForWidth() const
{
    return std::clamp(int(width() / p4vScaled(230)), 2, 5);
}

void InventoryArticlesSiteTab::rebuild()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    inventoryClearLayout(top());
    top()->addWidget(buildHeader());
    const QString error = errorText();
    const bool running = f.listView ? f.listLoading : f.loading;
    if (!error.trimmed().isEmpty() && !running) {
        QLabel *line = inventoryErrorLine(error);
        line->setContentsMargins(p4vScaledMargins(12, 12, 12, 2));
        top()->addWidget(line);
    }

    const QString key = f.listView ? QStringLiteral("list:%1").arg(f.listPage)
                                   : f.mode + QLatin1Char(':') + QString::number(f.selectedRayonId);
    const bool sameView = key == m_viewKey;
    m_viewKey = key;
    m_columns = columnsForWidth();
    setBody(f.listView ? buildList() : buildGrid(), sameView);
}

QWidget *InventoryArticlesSiteTab::buildHeader()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    const bool inRayon = !f.listView && f.mode == QLatin1String("articles");
    QString title = QStringLiteral("Rayons");
    if (f.listView)
        title = QStringLiteral("Articles");
    else if (inRayon)
        title = !f.selectedRayonName.trimmed().isEmpty() ? f.selectedRayonName
                : f.selectedRayonId != 0                   ? QStringLiteral("Rayon")
                                                           : QStringLiteral("Sans rayon");

    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
    row->setSpacing(p4vScaledPx(6));
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    if (inRayon) {
        row->addWidget(inventoryHeaderAction(kBackIcon, QStringLiteral("Retour"), [state] {
            if (state)
                state->backToRayons();
        }, true));
        row->addSpacing(p4vScaledPx(2));
    }
    auto *titleLabel = new PageTitle(title, P4VTextStyle{18, 400, QColor()});
    titleLabel->setMaxLines(1);
    row->addWidget(titleLabel, 1);
    QPointer<InventoryArticlesSiteTab> self(this);
    row->addWidget(inventoryHeaderAction(kAddIcon, QStringLiteral("Ajouter"), [self] {
        if (self)
            self->openEditor(std::nullopt);
    }, true));
    const bool refreshable = f.listView ? !f.listLoading : !f.loading;
    row->addWidget(inventoryHeaderAction(kRefreshIcon, QStringLiteral("Actualiser"), [state] {
        if (state)
            state->refreshCurrentInventoryView();
    }, refreshable));
    if (f.listView) {
        row->addWidget(inventoryHeaderAction(kGridIcon, QStringLiteral("Grille"), [state] {
            if (state)
                state->closeListView();
        }, !f.listLoading));
    } else {
        row->addWidget(inventoryHeaderAction(kListIcon, QStringLiteral("Liste"), [state] {
            if (state)
                state->openListView();
        }, !f.listLoading));
    }

    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(inventoryRule());
    return box;
}

QWidget *InventoryArticlesSiteTab::buildGrid()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(8, 8, 8, 12));
    column->setSpacing(p4vScaledPx(6));

    const bool articlesMode = f.mode == QLatin1String("articles");
    const QList<InventoryRayon> rayons = m_state->currentRayons();
    QList<InventoryRayon> shownRayons;
    for (const InventoryRayon &rayon : rayons) {
        if (articlesMode ? (f.selectedRayonId >= 1 && rayon.parentId == f.selectedRayonId) : rayon.parentId == 0)
            shownRayons.append(rayon);
    }
    const QList<InventoryArticle> articles = articlesMode ? m_state->currentArticles() : QList<InventoryArticle>();
    const bool nothing = shownRayons.isEmpty() && articles.isEmpty();

    if (nothing && f.loading && f.blockingLoad) {
        column->addWidget(inventoryLoadingRing(body));
        column->addStretch();
        return body;
    }
    if (nothing) {
        const QString empty = articlesMode ? QStringLiteral("Aucun article dans ce rayon.")
                                           : QStringLiteral("Aucun rayon. Ajoutez votre premier rayon.");
        QLabel *label = inventoryLabel(empty, 13, 400, p4vTheme().onSurfaceVariant, body);
        label->setContentsMargins(p4vScaledMargins(4));
        column->addWidget(label);
        column->addStretch();
        return body;
    }

    if (!shownRayons.isEmpty()) {
        auto *grid = new QGridLayout();
        grid->setSpacing(p4vScaledPx(8));
        QPointer<InventoryArticlesSiteTabState> state(m_state);
        for (qsizetype i = 0; i < shownRayons.size(); ++i) {
            const InventoryRayon rayon = shownRayons[i];
            auto *card = new InventoryTapCard(rayon.nom, [state, rayon] {
                if (state)
                    state->openRayon(rayon);
            }, body);
            card->setObjectName(QStringLiteral("inventoryRayonCard"));
            auto *inner = new QWidget(card);
            auto *lines = new QVBoxLayout(inner);
            lines->setContentsMargins(p4vScaledMargins(12, 10, 12, 10));
            lines->setSpacing(p4vScaledPx(2));
            auto *nameRow = new QHBoxLayout();
            nameRow->setSpacing(p4vScaledPx(8));
            auto *dot = new QLabel(inner);
            dot->setFixedSize(p4vScaledSize(10, 10));
            dot->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                                   .arg(p4vColorFromKey(rayon.couleur, p4vTheme().divider).name(QColor::HexArgb))
                                   .arg(p4vScaledPx(5)));
            nameRow->addWidget(dot);
            QLabel *name = inventoryLabel(rayon.nom, 15, 500, QColor(), inner);
            name->setWordWrap(true);
            nameRow->addWidget(name, 1);
            lines->addLayout(nameRow);
            lines->addWidget(inventoryLabel(countLabel(rayon.articlesCount), 12, 400, p4vTheme().onSurfaceVariant, inner));
            card->setChild(inner);
            grid->addWidget(card, int(i / m_columns), int(i % m_columns));
        }
        for (int c = 0; c < m_columns; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
    }
    for (const InventoryArticle &article : articles)
        column->addWidget(articleRow(article));
    column->addStretch();
    return body;
}

QWidget *InventoryArticlesSiteTab::buildList()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(8, 8, 8, 12));
    column->setSpacing(p4vScaledPx(4));

    if (f.listArticles.isEmpty()) {
        if (f.listLoading && f.listBlockingLoad)
            column->addWidget(inventoryLoadingRing(body));
        column->addStretch();
        return body;
    }
    // One group per run of rows of the same rayon, in page order.
    std::int64_t groupRayon = -1;
    for (const InventoryArticle &article : f.listArticles) {
        if (article.rayon1 != groupRayon) {
            groupRayon = article.rayon1;
            QLabel *group = inventoryLabel(f.listRayonNames.value(groupRayon), 16, 500, QColor(), body);
            group->setObjectName(QStringLiteral("inventoryListGroup"));
            group->setContentsMargins(p4vScaledMargins(4, 10, 4, 2));
            column->addWidget(group);
        }
        column->addWidget(articleRow(article));
    }
    if (f.listTotalPages > 1) {
        QPointer<InventoryArticlesSiteTabState> state(m_state);
        auto *pages = new NumberedPagination(f.listPage, f.listTotalPages, [state](int page) {
            if (state)
                state->changeListPage(page);
        }, body);
        column->addSpacing(p4vScaledPx(8));
        column->addWidget(pages, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return body;
}

QWidget *InventoryArticlesSiteTab::articleRow(const InventoryArticle &article)
{
    auto *picture = new P4VNetworkImage();
    picture->setFixedSize(p4vScaledSize(44, 44));
    picture->setCornerRadius(8);
    picture->setFallbackAsset(QStringLiteral("product.png"));
    picture->setUrl(p4vNormalizeImageUrl(article.image), QSize(96, 96));

    QLabel *name = inventoryLabel(article.nom, 15);
    name->setWordWrap(true);
    QLabel *price = inventoryLabel(article.prix + QStringLiteral(" €"), 14, 400, p4vTheme().onSurfaceVariant);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget *badgeBox = inventoryBadgeCell(article.stockLabel, inventoryStockColor(article.stockClass), true);

    QPointer<InventoryArticlesSiteTab> self(this);
    QWidget *edit = inventoryHeaderAction(kEditIcon, QStringLiteral("Modifier"), [self, article] {
        if (self)
            self->openEditor(article);
    }, true);
    edit->setObjectName(QStringLiteral("inventoryArticleEdit"));

    QWidget *row = inventoryTableRow({picture, name, price, badgeBox, edit}, {0, 6, 2, 3, 0});
    row->setObjectName(QStringLiteral("inventoryArticleRow"));
    row->setAccessibleName(article.nom);
    return row;
}

/*
 * Draws the inventory articles page from the state object's fields and turns taps and drags back
 * into calls on that object, so the page keeps no inventory data of its own. A change reported by
 * the state schedules a full rebuild, or during a drag only moves and highlights the widgets
 * already there. The full rebuild records the widgets it places and the layout holding them, and
 * the drag refresh depends on those records matching the screen. The two drag controllers must
 * exist before the first build, because cards and rows attach to them. Dialog actions wait in
 * coroutines and, after the wait, touch only a guarded pointer to the state, since the page may be
 * gone by then.
 */
#include "inventory/articles_site_tab.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/label_with_parent.h"
#include "core/notice.h"
#include "core/page_title.h"
#include "core/pagination.h"
#include "core/plain_label.h"
#include "core/rayon_color_dot.h"
#include "core/readers.h"
#include "core/theme.h"
#include "inventory/article_editor.h"
#include "inventory/inventory_drag.h"
#include "inventory/inventory_modal_kit.h"
#include "inventory/inventory_screen_kit.h"
#include "inventory/inventory_view_kit.h"
#include "inventory/rayon_editor.h"

using namespace inventory_icons;

namespace {

// The plural starts at 2, as in French: 0 gives "0 article", 1 gives "1 article", 2 gives "2
// articles".
QString countLabel(std::int64_t count)
{
    return QString::number(count) + (count > 1 ? QStringLiteral(" articles") : QStringLiteral(" article"));
}

// Virtual rayons and ids of 0 or less get no edit or delete button on their card and take no part
// in rayon drags.
bool isStatic(const InventoryRayon &rayon)
{
    return rayon.isVirtual || rayon.id <= 0;
}

// Folds ids below 1 into 0, the id of "Sans rayon": -3 and 0 both give 0, 7 stays 7. Drag payloads
// and the regrouping during a drag both use this form, so they must keep sharing it or articles
// without a rayon would stop matching their group.
std::int64_t listRayonOf(std::int64_t rayon)
{
    return rayon < 1 ? 0 : rayon;
}

// Rayon payloads are a bare id, unlike the article payloads, which are lists. A value that cannot
// be converted gives 0.
std::int64_t idOf(const QVariant &value)
{
    return value.toLongLong();
}

// A 13 px drag handle (transparent where nothing can be dragged).
QWidget *dragHandle(bool shown, const QColor &color, QWidget *parent)
{
    // The icon is created even when nothing can be dragged, so the row keeps the same layout with
    // and without a visible handle.
    auto *icon = new P4VIcon(p4vOutlineIcon(kDragHandle), 13, shown ? color : QColor(Qt::transparent), parent);
    icon->setToolTip(QStringLiteral("Déplacer"));
    return icon;
}

// A card of the grid: the neutral body with the highlight border of a drop target.
class GridCard : public InventoryTapCard {
public:
    GridCard(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr)
        : InventoryTapCard(title, std::move(onTap), parent)
    {
    }
};

} // namespace

// Without a given picker the member stays empty, and inventoryPhotoPicker() settles which one to
// use when an editor opens.
InventoryArticlesSiteTab::InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                   QWidget *parent)
    : InventoryArticlesSiteTab(std::move(client), entreprise, std::nullopt, parent)
{
}

// The order of the body matters: drags first, then the connections, then a first draw, and the
// load last, so that a change reported by start() finds a complete page already listening.
InventoryArticlesSiteTab::InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                                                   std::optional<DesktopPhotoPicker> picker, QWidget *parent)
    : InventoryPageFrame(true, parent), m_state(new InventoryArticlesSiteTabState(std::move(client), entreprise, this)),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("inventoryArticlesPage"));
    // Must come before rebuild(), which asks both controllers whether they are dragging and lets
    // the cards attach to them.
    setupDrags();
    // During a drag the new order is laid out at once: the next pointer move hit-tests the
    // cards where they now are.
    connect(m_state, &InventoryArticlesSiteTabState::changed, this, [this] {
        // A full rebuild would replace the very widget the drag started from, so a running drag
        // gets the lighter refresh.
        if (m_rayonDrag->dragging() || m_articleDrag->dragging())
            refreshDuringDrag();
        else
            scheduleRebuild();
    });
    connect(m_state, &InventoryArticlesSiteTabState::notice, this,
            [this](const QString &message) { p4vShowNoticeFromSnackBar(this, P4VSnackBar{message, QString()}); });
    // Draws the state's initial fields: loading and blockingLoad are true and there are no rayons
    // yet, so the loading ring shows until the first answer.
    rebuild();
    m_state->start();
}

// Builds one controller for rayons (grid cards and list group headers) and one for articles (grid
// cards and list rows). The hooks decide nothing about the order themselves: they unpack the
// payload ids and pass them to the state. They hold QPointers, which turn null when the object is
// destroyed, so a hook called late does nothing.
void InventoryArticlesSiteTab::setupDrags()
{
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    QPointer<InventoryArticlesSiteTab> self(this);
    InventoryDragHooks rayons;
    // Read when a drag is about to start, not when the card was built, so a save that began in
    // between still blocks a new drag.
    rayons.mayStart = [state](const QVariant &) { return state && !state->fields().savingRayonOrder; };
    rayons.started = [state, self](const QVariant &carried) {
        if (!state || !self)
            return;
        state->rayonDragStarted(idOf(carried));
        const bool list = state->fields().listView;
        // The controller is reached through self because it does not exist yet when this lambda is
        // written: it is created below from these very hooks.
        inventorySetDragFade(self->m_rayonDrag->source(), list ? 0.55 : 0.0);
    };
    // The state's answer decides whether the target takes the drag. With the state gone the result
    // is false, so the target refuses.
    rayons.willAccept = [state](const QVariant &carried, const QVariant &target) {
        return state && state->rayonDragEnter(idOf(carried), idOf(target));
    };
    rayons.moved = [state](const QVariant &carried, const QVariant &target) {
        if (state)
            state->rayonDragMove(idOf(carried), idOf(target));
    };
    rayons.left = [state](const QVariant &, const QVariant &target) {
        if (state)
            state->rayonDragLeave(idOf(target));
    };
    // The returned task is dropped: a QCoro task starts at once and keeps running without an
    // owner, so the order is still sent.
    rayons.ended = [state] {
        if (state)
            state->finishRayonDrag();
    };
    m_rayonDrag = new InventoryDragController(std::move(rayons), this);

    // Article payloads: the article id, and in the list view its rayon too.
    auto articleId = [](const QVariant &value) { return value.toList().value(0).toLongLong(); };
    // A payload without a second element gives 0 here, because value() returns an invalid QVariant
    // past the end of the list instead of failing.
    auto articleRayon = [](const QVariant &value) { return value.toList().value(1).toLongLong(); };
    InventoryDragHooks articles;
    articles.mayStart = [state](const QVariant &) { return state && !state->fields().savingArticleOrder; };
    articles.started = [state, self, articleRayon](const QVariant &carried) {
        if (!state || !self)
            return;
        // The rayon in the payload was already folded by listRayonOf() when the card or row was
        // attached, so the state receives 0, not a negative id, for an article without a rayon.
        state->articleDragStarted(articleRayon(carried));
        const bool list = state->fields().listView;
        inventorySetDragFade(self->m_articleDrag->source(), list ? 0.55 : 0.0);
    };
    // The list view mixes articles of several rayons while an order is saved per rayon, so both
    // rayon ids go along for the comparison. The grid shows the articles of one opened rayon,
    // where the article ids are enough.
    articles.willAccept = [state, articleId, articleRayon](const QVariant &carried, const QVariant &target) {
        if (!state)
            return false;
        if (state->fields().listView)
            return state->listArticleDragEnter(articleId(carried), articleRayon(carried), articleId(target),
                                               articleRayon(target));
        return state->articleDragEnter(articleId(carried), articleId(target));
    };
    articles.moved = [state, articleId, articleRayon](const QVariant &carried, const QVariant &target) {
        if (!state)
            return;
        if (state->fields().listView)
            state->listArticleDragMove(articleId(carried), articleRayon(carried), articleId(target), articleRayon(target));
        else
            state->articleDragMove(articleId(carried), articleId(target));
    };
    articles.left = [state, articleId](const QVariant &, const QVariant &target) {
        if (state)
            state->articleDragLeave(articleId(target));
    };
    // Grid and list hold separate article lists in the state, so the end of the drag must reach
    // the finisher of the view on screen; the other one would work on a list this drag did not
    // reorder.
    articles.ended = [state] {
        if (!state)
            return;
        if (state->fields().listView)
            state->finishListArticleDrag();
        else
            state->finishArticleDrag();
    };
    m_articleDrag = new InventoryDragController(std::move(articles), this);
}

// Without an article the editor opens for a new one. The article is taken by value because the
// coroutine outlives the call: a rebuild while the dialog is open can destroy the button whose
// handler held the original.
QCoro::Task<> InventoryArticlesSiteTab::openEditor(std::optional<InventoryArticle> article)
{
    // Taken before the wait. Once the dialog has closed the page may no longer exist, so nothing
    // below the co_await may use this or f.
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    const InventoryArticlesSiteFields &f = m_state->fields();
    // The rayon suggested to the editor: with rayon 7 opened it is 7, in the "rayons" mode it is
    // 0, whatever selectedRayonId still holds.
    const std::int64_t opened = f.mode == QLatin1String("articles") ? f.selectedRayonId : 0;
    const QList<InventoryRayon> rayons = m_state->currentRayons();
    const DesktopPhotoPicker picker = inventoryPhotoPicker(m_picker);
    QCoro::Task<bool> editing = openInventoryArticleEditor(this, m_state->client(), m_state->entreprise(), article,
                                                           rayons, opened, picker);
    const bool saved = co_await editing;
    // A cancelled dialog changes nothing, so the page is reloaded only after a save.
    if (saved && state)
        co_await state->refreshAfterArticleMutation();
}

// parentId is the suggested parent: 0 for a top-level rayon, the opened rayon's id from the header
// button, or the rayon's own parent when a card is edited. As in openEditor(), only the guarded
// state is used after the wait.
QCoro::Task<> InventoryArticlesSiteTab::openRayonEditor(std::optional<InventoryRayon> rayon, std::int64_t parentId)
{
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    InventoryRayonEditorOptions options;
    options.parentPreset = parentId;
    options.fullWidthOnPhone = true;
    options.roomForBar = false;
    const QList<InventoryRayon> rayons = m_state->currentRayons();
    const DesktopPhotoPicker picker = inventoryPhotoPicker(m_picker);
    QCoro::Task<bool> editing =
        openInventoryRayonEditor(this, m_state->client(), m_state->entreprise(), rayon, rayons, picker, options);
    const bool saved = co_await editing;
    if (saved && state)
        co_await state->refreshAfterRayonMutation();
}

// The confirmation is asked here because the state deletes without asking. The article is held by
// value through the wait, so a rebuild behind the dialog cannot take it away.
QCoro::Task<> InventoryArticlesSiteTab::deleteArticle(InventoryArticle article)
{
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    const QString message = QString::fromUtf8("L’article \"") + article.nom + QStringLiteral("\" sera supprimé.");
    QCoro::Task<bool> asking = confirmInventoryDelete(this, message, QStringLiteral("Supprimer cet article ?"));
    const bool confirmed = co_await asking;
    if (confirmed && state)
        co_await state->deleteArticle(article);
}

// No confirmation, unlike a deletion. Nothing of the page is used after the wait, so no guarded
// pointer is needed; a repeated click while the call runs is dropped by the state.
QCoro::Task<> InventoryArticlesSiteTab::duplicateArticle(InventoryArticle article)
{
    co_await m_state->duplicateArticle(article);
}

QCoro::Task<> InventoryArticlesSiteTab::deleteRayon(InventoryRayon rayon)
{
    // The same test as isStatic(), which hides the delete button on the card. Repeated here so
    // that any other caller also ends without a dialog or a request.
    if (rayon.isVirtual || rayon.id <= 0)
        co_return;
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    const QString message = QStringLiteral("Le rayon \"") + rayon.nom + QStringLiteral("\" sera supprimé.");
    QCoro::Task<bool> asking = confirmInventoryDelete(this, message, QStringLiteral("Supprimer ce rayon ?"));
    const bool confirmed = co_await asking;
    if (confirmed && state)
        co_await state->deleteRayon(rayon);
}

// Grid and list keep their failures apart, so a failed list page does not show up on the grid
// after switching back, nor the reverse.
QString InventoryArticlesSiteTab::errorText() const
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    return f.listView ? f.listError : f.error;
}

// Covers all current rayons, including sub-rayons that the grid leaves out of the view being
// shown.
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
    // On the grid this is the state's list even in the "rayons" mode, where buildGrid() draws no
    // article cards.
    const QList<InventoryArticle> articles = f.listView ? f.listArticles : m_state->currentArticles();
    for (const InventoryArticle &article : articles)
        names.append(article.nom);
    return names;
}

void InventoryArticlesSiteTab::resizeEvent(QResizeEvent *event)
{
    InventoryPageFrame::resizeEvent(event);
    // The cards and the table take their widths from the page's.
    if (event->size().width() != event->oldSize().width() && !m_rayonDrag->dragging() && !m_articleDrag->dragging())
        scheduleRebuild();
}

int InventoryArticlesSiteTab::columnsForWidth() const
{
    // The window stands for the screen: a phone-sized one gives 2 columns.
    const QSizeF screen = p4vLogicalSize(window()->size());
    // Not a measured side: 0 marks a phone and 600 anything larger, so p4vIsPhone() alone decides
    // the class and only the width is really measured.
    const double shortest = p4vIsPhone(this) ? 0.0 : 600.0;
    return inventoryGridColumns(shortest, screen.width());
}

// Card and table widths come from the body, while the number of columns comes from the window, so
// the two can change independently.
double InventoryArticlesSiteTab::availableWidth() const
{
    return bodyWidth();
}

// Replaces the header, the error line and the body in one go, and refills the records the drag
// refresh reads. A rebuild scheduled earlier can come due after a drag has begun, hence the test
// at the start.
void InventoryArticlesSiteTab::rebuild()
{
    if (m_rayonDrag->dragging() || m_articleDrag->dragging()) {
        refreshDuringDrag();
        return;
    }
    const InventoryArticlesSiteFields &f = m_state->fields();
    inventoryClearLayout(top());
    top()->addWidget(buildHeader());
    const QString error = errorText();
    // While a load runs, the previous failure is hidden, so a retry does not keep showing an old
    // message.
    const bool running = f.listView ? f.listLoading : f.loading;
    if (!error.trimmed().isEmpty() && !running) {
        QLabel *line = inventoryErrorLine(error);
        line->setContentsMargins(p4vScaledMargins(12, 12, 12, 2));
        top()->addWidget(line);
    }

    // Names what is on screen: "list:2" for page 2 of the list, "articles:7" for opened rayon 7.
    // Reloading page 2 gives the same key and tells setBody() the view is unchanged; going to page
    // 3 gives a new one.
    const QString key = f.listView ? QStringLiteral("list:%1").arg(f.listPage)
                                   : f.mode + QLatin1Char(':') + QString::number(f.selectedRayonId);
    const bool sameView = key == m_viewKey;
    m_viewKey = key;
    // Kept in a member because the drag refresh must place cards with the same number of columns
    // as the build did, even if the window has changed since.
    m_columns = columnsForWidth();
    // Cleared before the body is built, since the build functions append to these lists and the
    // old entries point at widgets of the old body. At most one of the two layouts is set again;
    // an empty or loading page sets neither, and refreshDuringDrag() then has nothing to do.
    m_placed.clear();
    m_listHeaders.clear();
    m_gridLayout = nullptr;
    m_listLayout = nullptr;
    setBody(f.listView ? buildList() : buildGrid(), sameView);
}

// Brings the widgets on screen into the state's new order and updates the drop highlights without
// creating or deleting any, so the drag's source widget stays valid. It relies on m_placed,
// m_listHeaders and the layout pointers from the last rebuild().
void InventoryArticlesSiteTab::refreshDuringDrag()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    auto highlight = [&](const Placed &placed) {
        auto *card = dynamic_cast<InventoryTapCard *>(placed.widget);
        if (!card)
            return;
        // Rayon and article ids are separate series, so a rayon 5 and an article 5 can share the
        // page and the flag picks the right target. An empty optional equals no id, so without a
        // target every card goes dark.
        const bool on = placed.rayon ? f.rayonHoverTargetId == placed.id : f.articleHoverTargetId == placed.id;
        if (card->isHighlighted() != on)
            card->setHighlighted(on);
    };
    if (m_gridLayout) {
        // The items in the state's order: the shown rayons, then the articles.
        std::vector<Placed> ordered;
        // Walks the state's order and picks the matching cards. Rayons that have no card in this
        // view, such as sub-rayons on the top level, simply find no match.
        for (const InventoryRayon &rayon : f.rayons) {
            for (const Placed &placed : m_placed) {
                if (placed.rayon && placed.id == rayon.id)
                    ordered.push_back(placed);
            }
        }
        for (const InventoryArticle &article : m_state->currentArticles()) {
            for (const Placed &placed : m_placed) {
                if (!placed.rayon && placed.id == article.id)
                    ordered.push_back(placed);
            }
        }
        // Reorders only when cards and state agree one to one. If an item has left the state the
        // count is too small, and two articles with the same id would match twice each and give 4
        // for 2; in both cases the cards stay where they are.
        if (ordered.size() == m_placed.size()) {
            bool moved = false;
            for (std::size_t i = 0; i < ordered.size(); ++i)
                moved = moved || ordered[i].widget != m_placed[i].widget;
            if (moved) {
                // All cards leave the grid before any is put back. QGridLayout does not shift its
                // items, so adding a card to an occupied cell would stack two on top of each
                // other. Removing from the layout does not delete the widget.
                for (const Placed &placed : ordered)
                    m_gridLayout->removeWidget(placed.widget);
                // The position follows from the index alone: with 3 columns, index 4 lands in row
                // 1, column 1.
                for (std::size_t i = 0; i < ordered.size(); ++i)
                    m_gridLayout->addWidget(ordered[i].widget, int(i) / m_columns, int(i) % m_columns,
                                            Qt::AlignTop);
                // The records take the new order too, because the next call compares against them
                // to see whether anything moved.
                m_placed = ordered;
                // The grid sits inside the body's column, so the outer layout is the one to
                // activate. Without this the new positions would wait for the event loop.
                if (QWidget *body = m_gridLayout->parentWidget(); body && body->layout())
                    body->layout()->activate();
            }
        }
        // Runs even when no card moved, as the drop target can change while the order stays the
        // same.
        for (const Placed &placed : m_placed)
            highlight(placed);
        return;
    }
    if (m_listLayout) {
        // Group headers and rows in the page's new grouping; headers no group needs any more hide.
        std::vector<QWidget *> order;
        std::vector<bool> headerUsed(m_listHeaders.size(), false);
        // listRayonOf() gives no negative value, so -1 makes the first article open a group, even
        // one without a rayon.
        std::int64_t group = -1;
        for (const InventoryArticle &article : f.listArticles) {
            const std::int64_t rayon = listRayonOf(article.rayon1);
            if (rayon != group) {
                group = rayon;
                for (std::size_t h = 0; h < m_listHeaders.size(); ++h) {
                    // Takes the rayon's first header not used yet. No header is created here: if
                    // the rows run 7, 3, 7 and there is one header for 7, the second run of 7
                    // follows without a header.
                    if (!headerUsed[h] && m_listHeaders[h].first == rayon) {
                        headerUsed[h] = true;
                        order.push_back(m_listHeaders[h].second);
                        break;
                    }
                }
            }
            for (const Placed &placed : m_placed) {
                if (!placed.rayon && placed.id == article.id) {
                    order.push_back(placed.widget);
                    break;
                }
            }
        }
        // Compares the wanted sequence with the layout from index 0, so pointer moves that change
        // nothing cause no relayout.
        bool moved = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            QLayoutItem *item = m_listLayout->itemAt(int(i));
            moved = moved || !item || item->widget() != order[i];
        }
        if (moved) {
            for (QWidget *widget : order)
                m_listLayout->removeWidget(widget);
            // Inserting from index 0 pushes whatever was not removed, that is the unused headers
            // and the closing stretch, behind the rows.
            for (std::size_t i = 0; i < order.size(); ++i)
                m_listLayout->insertWidget(int(i), order[i]);
            m_listLayout->activate();
        }
        for (std::size_t h = 0; h < m_listHeaders.size(); ++h) {
            QWidget *header = m_listHeaders[h].second;
            // The header being dragged stays visible even when no group uses it, since it is the
            // source of the running drag.
            if (!headerUsed[h] && header != m_rayonDrag->source())
                header->hide();
            // Headers and rows take their highlight from a dynamic property, and setting one does
            // not repaint a widget, so update() has to follow.
            header->setProperty("highlighted", f.rayonHoverTargetId == m_listHeaders[h].first);
            header->update();
        }
        // In the list view m_placed holds article rows only; the group headers are kept in
        // m_listHeaders, so no check of the rayon flag is needed.
        for (const Placed &placed : m_placed) {
            placed.widget->setProperty("highlighted", f.articleHoverTargetId == placed.id);
            placed.widget->update();
        }
    }
}

// Builds the title row with its actions and the line below it. The buttons depend on the view, on
// what is opened and on which load runs, all read now, so the header is rebuilt on each full
// rebuild.
QWidget *InventoryArticlesSiteTab::buildHeader()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    const bool inRayon = !f.listView && f.mode == QLatin1String("articles");
    // Stays empty when the selection is not among the rayons. The header then shows no parent name
    // and offers no button for a sub-rayon.
    std::optional<InventoryRayon> opened;
    for (const InventoryRayon &rayon : f.rayons) {
        if (rayon.id == f.selectedRayonId)
            opened = rayon;
    }
    // An opened rayon shows its name; if that is blank, id 7 gives "Rayon" and id 0 gives "Sans
    // rayon".
    QString title = QStringLiteral("Rayons");
    if (f.listView)
        title = QStringLiteral("Articles");
    else if (inRayon)
        title = !f.selectedRayonName.trimmed().isEmpty() ? f.selectedRayonName
                : f.selectedRayonId != 0                   ? QStringLiteral("Rayon")
                                                           : QStringLiteral("Sans rayon");
    const QString parentLabel = inRayon && opened ? opened->parentName : QString();

    auto *header = new QWidget();
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(p4vScaledMargins(10));
    row->setSpacing(p4vScaledPx(6));
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    QPointer<InventoryArticlesSiteTab> self(this);
    if (inRayon) {
        row->addWidget(inventoryHeaderAction(kBack, QStringLiteral("Retour"), [state] {
            if (state)
                state->backToRayons();
        }, true));
        row->addSpacing(p4vScaledPx(2));
    }
    auto *titleLabel = new LabelWithParent(title, parentLabel, P4VTextStyle{18, 400, inventoryTextPrimary()});
    titleLabel->setObjectName(QStringLiteral("inventoryPageTitle"));
    row->addWidget(titleLabel, 1);
    // Each view looks at its own loading flag, so a running grid load does not block refreshing
    // the list.
    const bool refreshable = f.listView ? !f.listLoading : !f.loading;
    row->addWidget(inventoryHeaderAction(kRefresh, QStringLiteral("Actualiser"), [state] {
        if (state)
            state->refreshCurrentInventoryView();
    }, refreshable));
    // Both view switches wait for listLoading, not for loading: the list can be opened while the
    // grid still loads.
    if (f.listView) {
        row->addWidget(inventoryHeaderAction(kGrid, QStringLiteral("Grille"), [state] {
            if (state)
                state->closeListView();
        }, !f.listLoading));
    } else {
        row->addWidget(inventoryHeaderAction(kList, QStringLiteral("Liste"), [state] {
            if (state)
                state->openListView();
        }, !f.listLoading));
    }
    // "Rayon": a top-level rayon, or a sub-rayon of the opened top-level rayon.
    const bool rayonButton = !f.listView
        && (f.mode == QLatin1String("rayons")
            || (inRayon && opened && !opened->isVirtual && opened->id > 0 && opened->parentId == 0));
    // Rayons nest one level deep here: opened rayon 7 with parent 0 can receive a sub-rayon, while
    // an opened sub-rayon offers only the article button.
    if (rayonButton) {
        const std::int64_t parentId = inRayon ? f.selectedRayonId : 0;
        auto *add = new P4VCardActionButton([self, parentId] {
            if (self)
                self->openRayonEditor(std::nullopt, parentId);
        }, new P4VIcon(p4vOutlineIcon(kPlus), 16), QStringLiteral("Rayon"));
        add->setLabelSize(14);
        add->setObjectName(QStringLiteral("inventoryAddRayon"));
        row->addWidget(add);
    }
    // Not offered on the overview of rayons. From an opened rayon, openEditor() suggests that
    // rayon for the new article.
    if (f.listView || inRayon) {
        auto *add = new P4VCardActionButton([self] {
            if (self)
                self->openEditor(std::nullopt);
        }, new P4VIcon(p4vOutlineIcon(kPlus), 16), QStringLiteral("Article"));
        add->setLabelSize(14);
        add->setObjectName(QStringLiteral("inventoryAddArticle"));
        row->addWidget(add);
    }

    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    auto *rule = new QWidget(box);
    rule->setFixedHeight(p4vScaledPx(2));
    // A child widget does not paint its palette's window colour by itself; without this the line
    // would stay invisible.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, inventoryCardBorder());
    rule->setPalette(palette);
    column->addWidget(rule);
    return box;
}

// Rayon cards come first and article cards follow under the same running index, so they continue
// in the same row: with 4 columns and 3 rayons, the first article sits in row 0, column 3. Each
// placed card is recorded for the drag refresh.
QWidget *InventoryArticlesSiteTab::buildGrid()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(0);

    const bool articlesMode = f.mode == QLatin1String("articles");
    const QList<InventoryRayon> rayons = m_state->currentRayons();
    QList<InventoryRayon> shownRayons;
    for (const InventoryRayon &rayon : rayons) {
        // On the overview only rayons without a parent show; in an opened rayon only its direct
        // sub-rayons. The test for an id of at least 1 matters for "Sans rayon": its id 0 would
        // otherwise match the parentId of every top-level rayon.
        if (articlesMode ? (f.selectedRayonId >= 1 && rayon.parentId == f.selectedRayonId) : rayon.parentId == 0)
            shownRayons.append(rayon);
    }
    const QList<InventoryArticle> articles = articlesMode ? m_state->currentArticles() : QList<InventoryArticle>();
    const bool nothing = shownRayons.isEmpty() && articles.isEmpty();

    // The ring needs both an empty view and a blocking load. A quiet reload leaves existing cards
    // on screen, and over an empty view it leaves the text below.
    if (nothing && f.loading && f.blockingLoad) {
        column->addWidget(inventoryLoadingRing(body));
        column->addStretch();
        return body;
    }
    if (nothing) {
        const QString empty = articlesMode ? QStringLiteral("Aucun article dans ce rayon.")
                                           : QStringLiteral("Aucun rayon. Ajoutez votre premier rayon.");
        QLabel *label = inventoryLabel(empty, 13, 400, inventoryTextMuted(), body);
        label->setContentsMargins(p4vScaledMargins(2));
        column->addWidget(label);
        column->addStretch();
        return body;
    }

    // The floor of 60 keeps the card size positive and usable when the page is very narrow.
    const double cardWidth = std::max(60.0, inventoryGridCardWidth(availableWidth() - 4, m_columns));
    const double cardHeight = inventoryGridCardHeight(cardWidth);
    auto *grid = new QGridLayout();
    grid->setSpacing(p4vScaledPx(10));
    grid->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (const InventoryRayon &rayon : shownRayons) {
        QWidget *card = rayonCard(rayon, cardWidth, cardHeight);
        // Aligned to the top because article cards grow with their wrapped names, so the cards of
        // one row can differ in height.
        grid->addWidget(card, index / m_columns, index % m_columns, Qt::AlignTop);
        // Recorded in the order of placement: refreshDuringDrag() compares this list position by
        // position with the state's order.
        m_placed.push_back(Placed{true, rayon.id, card});
        ++index;
    }
    for (const InventoryArticle &article : articles) {
        QWidget *card = articleCard(article, cardWidth);
        grid->addWidget(card, index / m_columns, index % m_columns, Qt::AlignTop);
        m_placed.push_back(Placed{false, article.id, card});
        ++index;
    }
    // Equal stretch keeps the columns equally wide even when the cards fill only part of a row; a
    // single card stays in the first column.
    for (int c = 0; c < m_columns; ++c)
        grid->setColumnStretch(c, 1);
    m_gridLayout = grid;
    column->addLayout(grid);
    column->addStretch();
    return body;
}

// The whole card opens the rayon when tapped. The handlers copy the rayon, so they do not depend
// on the state's list, which a reload may replace while the card is still shown.
QWidget *InventoryArticlesSiteTab::rayonCard(const InventoryRayon &rayon, double width, double height)
{
    QPointer<InventoryArticlesSiteTabState> state(m_state);
    QPointer<InventoryArticlesSiteTab> self(this);
    auto *card = new GridCard(rayon.nom, [state, rayon] {
        if (state)
            state->openRayon(rayon);
    });
    card->setObjectName(QStringLiteral("inventoryRayonCard"));
    card->setFixedSize(p4vScaledSize(width, height));
    // A fixed rayon can still be opened, but its handle is transparent, it has no buttons and it
    // is not attached to the drag controller.
    const bool fixed = isStatic(rayon);
    auto *inner = new QWidget(card);
    auto *lines = new QVBoxLayout(inner);
    lines->setContentsMargins(p4vScaledMargins(8, 6, 8, 8));
    lines->setSpacing(0);
    auto *top = new QHBoxLayout();
    top->setSpacing(p4vScaledPx(4));
    top->addWidget(dragHandle(!fixed, inventoryTextMuted(), inner));
    top->addStretch();
    if (!fixed) {
        const QColor border = p4vTheme().isDark() ? QColor() : QColor::fromRgba(0xFFA0A0A5u);
        // The rayon's current parent is passed along, so editing a sub-rayon starts from the place
        // it already has.
        auto *edit = new InventorySmallActionButton(kPencil, QStringLiteral("Modifier"), [self, rayon] {
            if (self)
                self->openRayonEditor(rayon, rayon.parentId);
        }, QColor(), border, inner);
        edit->setObjectName(QStringLiteral("inventoryRayonEdit"));
        auto *remove = new InventorySmallActionButton(kBin, QStringLiteral("Supprimer"), [self, rayon] {
            if (self)
                self->deleteRayon(rayon);
        }, p4vDangerRed(), border, inner);
        remove->setObjectName(QStringLiteral("inventoryRayonDelete"));
        top->addWidget(edit);
        top->addWidget(remove);
    }
    lines->addLayout(top);
    lines->addStretch();
    QLabel *name = inventoryLabel(rayon.nom, 16, 400, inventoryTextPrimary(), inner);
    name->setAlignment(Qt::AlignCenter);
    lines->addWidget(name);
    lines->addSpacing(p4vScaledPx(4));
    QLabel *count = inventoryLabel(countLabel(rayon.articlesCount), 14, 400, inventoryTextMuted(), inner);
    count->setAlignment(Qt::AlignCenter);
    count->setObjectName(QStringLiteral("inventoryRayonCount"));
    lines->addWidget(count);
    lines->addStretch();
    auto *bar = new QWidget(inner);
    // At small display scales the scaled height could drop below 2 pixels, so 2 is the minimum.
    bar->setFixedHeight(std::max(2, p4vScaledPx(2.5)));
    // HexArgb writes the colour as #AARRGGBB, which Qt style sheets understand; the plain name
    // would lose the transparency.
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                           .arg(inventoryVarColorForUi(rayon.border).name(QColor::HexArgb))
                           .arg(p4vScaledPx(1)));
    lines->addWidget(bar);
    card->setChild(inner);
    // The enabled flag dates from this build. A save that starts later is caught by mayStart,
    // which reads the state again.
    if (!fixed)
        m_rayonDrag->attach(card, QVariant::fromValue(qint64(rayon.id)), !m_state->fields().savingRayonOrder, true);
    card->setHighlighted(m_state->fields().rayonHoverTargetId == rayon.id);
    return card;
}

// The card has no tap action: editing goes through its pencil button, and a press on the card
// itself serves the drag. Only the width is fixed, so the height follows the photo and the wrapped
// name.
QWidget *InventoryArticlesSiteTab::articleCard(const InventoryArticle &article, double width)
{
    QPointer<InventoryArticlesSiteTab> self(this);
    auto *card = new GridCard(article.nom, {});
    card->setObjectName(QStringLiteral("inventoryArticleRow"));
    card->setFixedWidth(p4vScaledPx(width));
    auto *inner = new QWidget(card);
    auto *lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);

    // The photo, 16:9, with the controls over its top.
    const int decode = int(std::ceil(p4vScaled(width)));
    // The pixel width is rounded up so the requested image is not narrower than its place: 180.2
    // at a scale of 1.5 is 270.3 and becomes 271.
    P4VNetworkImage *photo = articleCardPhoto(article.image, decode, p4vTheme().isDark(), inner);
    // A card 160 wide gets a photo 90 high.
    photo->setFixedHeight(p4vScaledPx(width * 9.0 / 16.0));
    // The layout belongs to the photo itself, which puts the buttons on top of the picture instead
    // of beside it.
    auto *controls = new QHBoxLayout(photo);
    controls->setContentsMargins(p4vScaledMargins(6));
    controls->setSpacing(p4vScaledPx(4));
    controls->setAlignment(Qt::AlignTop);
    // Alpha 0x99 is 153 of 255, or 60 % opaque, so the icons stay readable on bright photos while
    // the picture shows through.
    const QColor frosted = QColor::fromRgba(0x9906070Bu);
    auto control = [&](char32_t icon, const QString &tip, std::function<void()> onTap, bool danger) {
        const QColor ink = danger ? p4vDangerRed() : QColor(255, 255, 255, 178);
        // Both borders have the same strength: 51 and 0x33 are the same alpha, 20 %.
        const QColor border = danger ? QColor(0xFF, 0x42, 0x42, 51) : QColor::fromRgba(0x33FFFFFFu);
        auto *button = new InventorySmallActionButton(icon, tip, std::move(onTap), ink, border, photo);
        button->setFixedSize(p4vScaledSize(26, 26));
        button->setFill(frosted);
        return button;
    };
    auto *handle = control(kDragHandle, QStringLiteral("Déplacer"), {}, false);
    handle->setObjectName(QStringLiteral("article-photo-drag-handle"));
    handle->setAttribute(Qt::WA_TransparentForMouseEvents); // the press reaches the card: it starts the drag
    controls->addWidget(handle);
    controls->addStretch();
    auto *edit = control(kPencil, QStringLiteral("Modifier"), [self, article] {
        if (self)
            self->openEditor(article);
    }, false);
    edit->setObjectName(QStringLiteral("inventoryArticleEdit"));
    auto *copy = control(kCopy, QStringLiteral("Dupliquer"), [self, article] {
        if (self)
            self->duplicateArticle(article);
    }, false);
    copy->setObjectName(QStringLiteral("inventoryArticleDuplicate"));
    auto *remove = control(kBin, QStringLiteral("Supprimer"), [self, article] {
        if (self)
            self->deleteArticle(article);
    }, true);
    remove->setObjectName(QStringLiteral("inventoryArticleDelete"));
    controls->addWidget(edit);
    controls->addWidget(copy);
    controls->addWidget(remove);
    lines->addWidget(photo);

    auto *caption = new QWidget(inner);
    auto *text = new QVBoxLayout(caption);
    text->setContentsMargins(p4vScaledMargins(4, 6, 4, 8));
    text->setSpacing(p4vScaledPx(4));
    QLabel *name = inventoryLabel(article.nom, 13, 400, inventoryTextPrimary(), caption);
    // Long names wrap to further lines, which makes the card's height depend on the article.
    name->setWordWrap(true);
    text->addWidget(name);
    auto *details = new QHBoxLayout();
    details->setSpacing(p4vScaledPx(6));
    QLabel *price = inventoryLabel(article.prix + QStringLiteral("€"), 13, 400, inventoryTextMuted(), caption);
    price->setObjectName(QStringLiteral("inventoryArticlePrice"));
    details->addWidget(price);
    details->addStretch();
    details->addWidget(inventoryBadge(article.stockLabel, inventoryArticleStockColor(article), caption));
    text->addLayout(details);
    lines->addWidget(caption);
    card->setChild(inner);
    card->setAccessibleName(article.nom);
    // The list payload carries the article id, then its folded rayon, in the order the drag hooks
    // read them. The casts are needed because QVariant has a constructor for qint64 but none for
    // long, which std::int64_t is on some platforms.
    m_articleDrag->attach(card, QVariantList{qint64(article.id), qint64(listRayonOf(article.rayon1))},
                          !m_state->fields().savingArticleOrder, true);
    card->setHighlighted(m_state->fields().articleHoverTargetId == article.id);
    return card;
}

namespace {

// Dark when its brightness over the page background is low.
bool isDarkColor(const QColor &color)
{
    // A translucent colour looks as bright as what lies behind it, so it is first mixed with the
    // theme's page background.
    const QColor base = p4vTheme().isDark() ? QColor::fromRgba(0xFF10111Du) : QColor(Qt::white);
    const double a = color.alphaF();
    const double r = color.redF() * a + base.redF() * (1 - a);
    const double g = color.greenF() * a + base.greenF() * (1 - a);
    const double b = color.blueF() * a + base.blueF() * (1 - a);
    // Weighted brightness from 0 to 1, with green counting most. The neutral group fill gives
    // about 0.93 in the light theme, so not dark, and about 0.18 in the dark theme, so dark.
    return 0.299 * r + 0.587 * g + 0.114 * b < 0.55;
}

} // namespace

// A group's coloured title line, which also carries the column titles, as the table has no header
// row of its own. When the rayon is not among the current ones, the line still appears, with the
// given name, the neutral fill and no parent name.
QWidget *InventoryArticlesSiteTab::listGroupHeader(std::int64_t rayonId, const QString &name,
                                                   const InventoryListColumns &columns)
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    std::optional<InventoryRayon> rayon;
    for (const InventoryRayon &candidate : m_state->currentRayons()) {
        // The same folding as listRayonOf(): group 0 takes the first rayon whose id is below 1.
        if ((candidate.id < 1 ? 0 : candidate.id) == rayonId) {
            rayon = candidate;
            break;
        }
    }
    QColor fill = p4vTheme().isDark() ? QColor(255, 255, 255, 31) : QColor::fromRgba(0x1206070Bu);
    const QString colour = rayon ? rayon->couleur.trimmed().toLower() : QString();
    // An empty colour and "second-bg" both mean no colour of its own, so the neutral fill stays.
    // The value is trimmed and lowercased first, so " Second-BG " counts too.
    if (!colour.isEmpty() && colour != QLatin1String("second-bg")) {
        fill = inventoryColorFromCss(colour);
        // Made opaque whatever alpha the rayon's colour has, so the line looks the same on any
        // background.
        fill.setAlpha(255);
    }
    // The text colour follows the final fill, so titles stay readable on a rayon's own colour as
    // well as on the neutral one.
    const QColor ink = isDarkColor(fill) ? QColor(Qt::white) : QColor::fromRgba(0xFF06070Bu);
    const bool draggable = rayonId >= 1 && !f.savingRayonOrder;
    auto *row = new InventoryTableLine(fill, false);
    row->setObjectName(QStringLiteral("inventoryListGroup"));
    row->setAccessibleName(name);
    row->setFixedWidth(p4vScaledPx(columns.table));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(p4vScaledMargins(0, 8, 0, 8));
    cells->setSpacing(0);
    auto *title = new QWidget();
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(p4vScaledPx(6));
    titleRow->addWidget(dragHandle(draggable, ink, title));
    titleRow->addWidget(new LabelWithParent(name, rayon ? rayon->parentName : QString(), P4VTextStyle{16, 500, ink}), 1);
    title->setFixedWidth(p4vScaledPx(columns.article - 8));
    cells->addWidget(inventoryFixedCell(title, columns.article, false));
    cells->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Prix"), 15, 500, ink), columns.price, true));
    cells->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("TVA"), 15, 500, ink), columns.vat, true));
    cells->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Stock"), 15, 500, ink), columns.stock, true));
    cells->addWidget(inventoryFixedCell(inventoryLabel(QStringLiteral("Actions"), 15, 500, ink), columns.actions, true));
    row->setProperty("highlighted", f.rayonHoverTargetId == rayonId);
    // Group 0 is not attached at all, so it can be neither dragged nor a drop target. Other groups
    // stay attached during a save, with starting a drag switched off.
    if (rayonId >= 1)
        m_rayonDrag->attach(row, QVariant::fromValue(qint64(rayonId)), draggable, true);
    // Headers that cannot be dragged are recorded too: refreshDuringDrag() needs all of them to
    // put each group's rows under its title.
    m_listHeaders.emplace_back(rayonId, row);
    return row;
}

// One line of the table, with the same column widths as the group header above it so that the
// cells line up. Unlike the grid's cards, the row adds itself to m_placed.
QWidget *InventoryArticlesSiteTab::listArticleRow(const InventoryArticle &article, const InventoryListColumns &columns)
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    const std::int64_t rayon = listRayonOf(article.rayon1);
    auto *row = new InventoryTableLine();
    row->setObjectName(QStringLiteral("inventoryArticleRow"));
    row->setAccessibleName(article.nom);
    row->setFixedWidth(p4vScaledPx(columns.table));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(p4vScaledMargins(0, 6, 0, 6));
    cells->setSpacing(0);

    auto *first = new QWidget();
    auto *firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(p4vScaledPx(6));
    firstRow->addWidget(dragHandle(true, inventoryTextMuted(), first));
    // The image is requested at twice the displayed width, 70 pixels for 35 at a scale of 1, which
    // keeps the small picture sharp.
    P4VNetworkImage *photo = articleCardPhoto(article.image, p4vScaledPx(35) * 2, p4vTheme().isDark(), first);
    photo->setFixedSize(p4vScaledSize(35, 35));
    photo->setCornerRadius(6);
    firstRow->addWidget(photo);
    QLabel *name = inventoryLabel(article.nom, 15, 400, inventoryTextMuted(), first);
    firstRow->addWidget(name, 1);
    first->setFixedWidth(p4vScaledPx(columns.article - 8));
    cells->addWidget(inventoryFixedCell(first, columns.article, false));
    cells->addWidget(inventoryFixedCell(inventoryLabel(article.prix + QStringLiteral("€"), 15, 400, inventoryTextMuted()),
                          columns.price, true));
    cells->addWidget(inventoryFixedCell(inventoryLabel(article.tva + QStringLiteral("%"), 15, 400, inventoryTextMuted()),
                          columns.vat, true));
    cells->addWidget(inventoryFixedCell(inventoryBadge(article.stockLabel, inventoryArticleStockColor(article)), columns.stock,
                          true));

    QPointer<InventoryArticlesSiteTab> self(this);
    auto *actions = new QWidget();
    auto *buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(p4vScaledPx(4));
    auto *edit = new InventorySmallActionButton(kPencil, QStringLiteral("Modifier"), [self, article] {
        if (self)
            self->openEditor(article);
    });
    edit->setObjectName(QStringLiteral("inventoryArticleEdit"));
    auto *copy = new InventorySmallActionButton(kCopy, QStringLiteral("Dupliquer"), [self, article] {
        if (self)
            self->duplicateArticle(article);
    });
    copy->setObjectName(QStringLiteral("inventoryArticleDuplicate"));
    auto *remove = new InventorySmallActionButton(kBin, QStringLiteral("Supprimer"), [self, article] {
        if (self)
            self->deleteArticle(article);
    }, p4vDangerRed());
    remove->setObjectName(QStringLiteral("inventoryArticleDelete"));
    buttons->addWidget(edit);
    buttons->addWidget(copy);
    buttons->addWidget(remove);
    cells->addWidget(inventoryFixedCell(actions, columns.actions, true));

    row->setProperty("highlighted", f.articleHoverTargetId == article.id);
    // The folded rayon travels with the article id, so the list hooks can compare the rayons of
    // the dragged row and of the target.
    m_articleDrag->attach(row, QVariantList{qint64(article.id), qint64(rayon)}, !f.savingArticleOrder, true);
    m_placed.push_back(Placed{false, article.id, row});
    return row;
}

// Lays out the page's articles as groups, each a header followed by its rows, and below them the
// page numbers when there are several pages.
QWidget *InventoryArticlesSiteTab::buildList()
{
    const InventoryArticlesSiteFields &f = m_state->fields();
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(p4vScaledMargins(10));
    column->setSpacing(0);

    // With no rows, m_listLayout stays null. The ring shows only for a blocking load; otherwise
    // the failure's text appears if there is one, else the note that the list is empty.
    if (f.listArticles.isEmpty()) {
        if (f.listLoading && f.listBlockingLoad) {
            column->addWidget(inventoryLoadingRing(body));
        } else {
            const bool failed = !f.listError.trimmed().isEmpty();
            column->addWidget(failed ? inventoryErrorLine(f.listError, body)
                                     : inventoryLabel(QStringLiteral("Aucun article dans la liste."), 13, 400,
                                                      inventoryTextMuted(), body));
        }
        column->addStretch();
        return body;
    }
    const InventoryListColumns columns = inventoryListColumns(availableWidth() - 22);
    auto *table = new QWidget();
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(p4vScaledPx(2));
    // Headers and rows go into one flat layout with nothing before them. refreshDuringDrag()
    // counts on that when it compares and inserts from index 0.
    for (const InventoryListGroup &group :
         inventoryListGroups(f.listArticles, m_state->currentRayons(), f.listRayonNames)) {
        rows->addWidget(listGroupHeader(group.rayonId, group.name, columns));
        for (const InventoryArticle &article : group.articles)
            rows->addWidget(listArticleRow(article, columns));
    }
    m_listLayout = rows;
    // Takes up spare height at the end; during a drag the rows are inserted in front of it.
    rows->addStretch();
    column->addWidget(inventorySidewaysTable(table, body));
    // A single page needs no page numbers. A click while a page loads does no harm to the rows,
    // because changeListPage() refuses it.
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

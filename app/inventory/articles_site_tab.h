#pragma once
// Page 9: the articles of the catalogue. Owns the page state and draws it: the rayon grid, the
// articles of an opened rayon and the paged list grouped by rayon. It navigates (open a rayon,
// back, list, pages, refresh), and its "Ajouter" action and each article's edit action open the
// article editor.

#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include "desktop/desktop_photo_picker.h"
#include "inventory/articles_site_state.h"
#include "inventory/inventory_reorder.h"
#include "inventory/inventory_view_kit.h"

class InventoryDragController;
class QGridLayout;
class QVBoxLayout;

class InventoryArticlesSiteTab : public InventoryPageFrame {
    Q_OBJECT
    // Read-only, for observers that only see the widget tree.
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(bool listView READ listView)
    Q_PROPERTY(bool loading READ loading)
    Q_PROPERTY(bool usingFallbackCatalog READ usingFallbackCatalog)
    Q_PROPERTY(QString errorText READ errorText)
    Q_PROPERTY(QStringList rayonNames READ rayonNames)
    Q_PROPERTY(QStringList articleNames READ articleNames)
public:
    // picker: where the editor's photos come from (none: the photo square picks nothing).
    InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise,
                             std::optional<DesktopPhotoPicker> picker, QWidget *parent = nullptr);
    InventoryArticlesSiteTab(std::shared_ptr<P4VMobileApiClient> client, int entreprise, QWidget *parent = nullptr);

    InventoryArticlesSiteTabState *state() const { return m_state; }
    // The article editor for a new article (none) or for that one; after a save the page reloads.
    QCoro::Task<> openEditor(std::optional<InventoryArticle> article);
    // The rayon editor for a new rayon under parentId (0: top level), or for that rayon.
    QCoro::Task<> openRayonEditor(std::optional<InventoryRayon> rayon, std::int64_t parentId);
    // After the red confirmation: the deletions and the copy.
    QCoro::Task<> deleteArticle(InventoryArticle article);
    QCoro::Task<> duplicateArticle(InventoryArticle article);
    QCoro::Task<> deleteRayon(InventoryRayon rayon);

    // The drags of the rayon cards and list group headers, of the article cards and list rows.
    InventoryDragController *rayonDrag() const { return m_rayonDrag; }
    InventoryDragController *articleDrag() const { return m_articleDrag; }

    QString mode() const { return m_state->fields().mode; }
    bool listView() const { return m_state->fields().listView; }
    bool loading() const { return m_state->fields().loading || m_state->fields().listLoading; }
    bool usingFallbackCatalog() const { return m_state->fields().usingFallbackCatalog; }
    QString errorText() const;
    // The rayons of the grid, and the articles shown (the opened rayon's, or the list page's).
    QStringList rayonNames() const;
    QStringList articleNames() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild() override;
    // While a drag runs the widgets stay: they are put in the state's new order and the hover
    // highlights follow, so the dragged widget lives until the drag ends.
    void refreshDuringDrag();
    QWidget *buildHeader();
    QWidget *buildGrid();
    QWidget *buildList();
    QWidget *rayonCard(const InventoryRayon &rayon, double width, double height);
    QWidget *articleCard(const InventoryArticle &article, double width);
    QWidget *listGroupHeader(std::int64_t rayonId, const QString &name, const InventoryListColumns &columns);
    QWidget *listArticleRow(const InventoryArticle &article, const InventoryListColumns &columns);
    int columnsForWidth() const;
    double availableWidth() const;
    void setupDrags();

    struct Placed {
        bool rayon = false;
        std::int64_t id = 0;
        QWidget *widget = nullptr;
    };

    InventoryArticlesSiteTabState *m_state = nullptr;
    std::optional<DesktopPhotoPicker> m_picker;
    QString m_viewKey; // what the body shows; the scroll position is kept while it stays
    int m_columns = 0;
    InventoryDragController *m_rayonDrag = nullptr;
    InventoryDragController *m_articleDrag = nullptr;
    // What the body holds, for the moves during a drag.
    QGridLayout *m_gridLayout = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    std::vector<Placed> m_placed;
    std::vector<std::pair<std::int64_t, QWidget *>> m_listHeaders; // by rayon id, in build order
};

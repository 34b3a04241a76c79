#pragma once
// Page 9: the articles of the catalogue. Owns the page state and draws it: the rayon grid, the
// articles of an opened rayon and the paged list grouped by rayon. It navigates (open a rayon,
// back, list, pages, refresh), and its "Ajouter" action and each article's edit action open the
// article editor.

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include "desktop/desktop_photo_picker.h"
#include "inventory/articles_site_state.h"
#include "inventory/inventory_view_kit.h"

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
    QWidget *buildHeader();
    QWidget *buildGrid();
    QWidget *buildList();
    QWidget *articleRow(const InventoryArticle &article);
    int columnsForWidth() const;

    InventoryArticlesSiteTabState *m_state = nullptr;
    std::optional<DesktopPhotoPicker> m_picker;
    QString m_viewKey; // what the body shows; the scroll position is kept while it stays
    int m_columns = 0;
};

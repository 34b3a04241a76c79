#pragma once
// The catalogue half of the order page: the rayon bar with its search above a grid of product
// cards. It shows the catalogue the order carries and follows the page's state; a tap on a card
// adds the product to the order (through the options dialog when it has options to choose).
// Cards and rayon buttons are kept by id across redraws. Sizes are logical pixels.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "api/catalog.h"
#include "core/buttons.h"
#include "core/cards.h"
#include "orders/rules/catalogue_rules.h"

class ArticlePhotoCardContent;
class CatalogImagePreloader;
class CheckoutActionButton;
class CheckoutPanelIconButton;
class OrderLayoutLabPage;
class P4VTextController;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;

// `_CatalogProductCard`: the photo card (name, price, stock pill), or a text tile when the order
// shows no photos; the whole card is one tap.
class CatalogProductCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint64 productId READ productId)
    Q_PROPERTY(QString productName READ productName)
public:
    CatalogProductCard(const CatalogProduct &product, bool showPhoto, int decodeSize, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    // The card shows this product now; nothing is rebuilt when nothing changed.
    void setProduct(const CatalogProduct &product, bool showPhoto, int decodeSize);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    qint64 productId() const { return m_product.id; }
    QString productName() const { return m_product.name; }
    const CatalogProduct &product() const { return m_product; }
    bool showsPhoto() const { return m_body != nullptr; }
    ArticlePhotoCardContent *body() const { return m_body; }
    QString priceText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    int textTileHeight(int width) const;

    CatalogProduct m_product;
    bool m_showPhoto = true;
    int m_decodeSize = 1;
    std::function<void()> m_onTap;
    ArticlePhotoCardContent *m_body = nullptr;
    bool m_pressed = false;
};

// `_OrderCatalogGrid`: the visible products as cards of the card width, in rows of `columns`,
// 10 apart; cards of a row share the tallest one's height.
class OrderCatalogGrid : public QWidget {
    Q_OBJECT
public:
    using Tap = std::function<void(const CatalogProduct &product)>;
    explicit OrderCatalogGrid(Tap onTap, QWidget *parent = nullptr);

    void setProducts(const QList<CatalogProduct> &products, P4VCatalogGridMetrics metrics, bool showPhotos, int decodeSize);
    // The cards shown, in order.
    QList<CatalogProductCard *> cards() const { return m_shown; }
    CatalogProductCard *card(std::int64_t productId) const;
    const P4VCatalogGridMetrics &metrics() const { return m_metrics; }
    int decodeSize() const { return m_decodeSize; }
    // Height of the rows at the current metrics (window pixels, padding included).
    int contentHeight() const;

    QSize sizeHint() const override;

private:
    int placeCards(bool apply);

    Tap m_onTap;
    P4VCatalogGridMetrics m_metrics;
    bool m_showPhotos = true;
    int m_decodeSize = 1;
    QList<CatalogProduct> m_products;
    std::map<std::int64_t, CatalogProductCard *> m_cards; // every card made, kept by product id
    QList<CatalogProductCard *> m_shown;
};

// A rayon of the bar: outlined, filled when selected, with its colour dot.
class CatalogRayonButton : public P4VPaintedButton {
    Q_OBJECT
public:
    CatalogRayonButton(const CatalogRayon &rayon, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isSelectedRayon() const { return m_selected; }
    const CatalogRayon &rayon() const { return m_rayon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    CatalogRayon m_rayon;
    bool m_selected;
};

// `_CheckoutRayonBar`: "Rayon précédent" inside a sub-rayon, the rayons offered in a strip that
// scrolls sideways, the search field while it is open, and the search toggle.
class CheckoutRayonBar : public QWidget {
    Q_OBJECT
public:
    CheckoutRayonBar(P4VTextController *searchController, std::function<void(std::int64_t rayonId)> onSelect,
                     QWidget *parent = nullptr);

    // The rayons and the selected id to show; the buttons are rebuilt only when these changed.
    void setRayons(const QList<CatalogRayon> &rayons, std::optional<std::int64_t> selectedId);
    // A rayon button or "Rayon précédent": the search is cleared first, the strip goes back to its start.
    void select(std::int64_t rayonId);
    void toggleSearch();

    bool searchOpen() const { return m_searchOpen; }
    QLineEdit *searchField() const { return m_field; }
    CheckoutPanelIconButton *searchToggle() const { return m_toggle; }
    CheckoutActionButton *backButton() const { return m_back; }
    QList<CatalogRayonButton *> rayonButtons() const { return m_buttons; }
    QScrollArea *strip() const { return m_strip; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildButtons();
    void rebuildToggle();
    void placeField();

    P4VTextController *m_search;
    std::function<void(std::int64_t)> m_onSelect;
    QList<CatalogRayon> m_rayons;
    std::optional<std::int64_t> m_selectedId;
    bool m_given = false;
    bool m_searchOpen = false;
    QHBoxLayout *m_row = nullptr;
    CheckoutActionButton *m_back = nullptr;
    QScrollArea *m_strip = nullptr;
    QWidget *m_stripContent = nullptr;
    QList<CatalogRayonButton *> m_buttons;
    QLineEdit *m_field = nullptr;
    CheckoutPanelIconButton *m_toggle = nullptr;
};

// The panel: the bar in the panel header, the grid in its scroll view, the preloader over both.
class OrderCataloguePanel : public P4VCard {
    Q_OBJECT
public:
    explicit OrderCataloguePanel(OrderLayoutLabPage &page, QWidget *parent = nullptr);

    // Shows the page's state now (the page's redraws call it).
    void refresh();

    CheckoutRayonBar *rayonBar() const { return m_bar; }
    OrderCatalogGrid *grid() const { return m_grid; }
    QScrollArea *gridScroll() const { return m_scroll; }
    CatalogImagePreloader *preloader() const { return m_preloader; }
    std::optional<std::int64_t> activeRayonId() const { return m_activeRayon; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeGrid();

    OrderLayoutLabPage &m_page;
    CheckoutRayonBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    OrderCatalogGrid *m_grid = nullptr;
    CatalogImagePreloader *m_preloader = nullptr;
    std::optional<std::int64_t> m_activeRayon;
    bool m_refreshed = false;
};

#pragma once
// The options of a product: the option tile and its quantity buttons, the card of one option
// group, and the dialog that picks a product's options, quantity and kitchen note before the
// line is added (or the options of a loyalty reward). The line editor reuses the card and the
// tiles. Sizes are logical pixels.

#include <cstdint>
#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include "api/catalog.h"
#include "core/buttons.h"
#include "core/site_dialog.h"
#include "orders/rules/product_options.h"

class CartQuantitySelector;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;

// `_OptionQuantityButton`: a round 20 × 20 button, a white 13 px icon on its colour; without an
// action it is drawn at 40 % and does not react.
class OptionQuantityButton : public P4VPaintedButton {
    Q_OBJECT
public:
    OptionQuantityButton(char32_t icon, const QColor &color, const QString &tooltip, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    void setAction(std::function<void()> onTap);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    QColor m_color;
};

// `_OptionTile`: one option, dark once chosen; its name, "+1.50€" when it costs something, and
// with quantity controls the minus, the count and the plus while it is chosen.
class OptionTile : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(qint64 quantity READ quantity)
public:
    OptionTile(const QString &name, double price, std::int64_t quantity, bool quantityControls,
               std::function<void()> onAdd, std::function<void()> onRemove, QWidget *parent = nullptr);

    // A change of chosen state fades the colours over 200 ms.
    void setState(std::int64_t quantity, std::function<void()> onAdd, std::function<void()> onRemove);
    QString name() const { return m_name; }
    qint64 quantity() const { return m_quantity; }
    bool reactsToTaps() const { return static_cast<bool>(m_onAdd); }
    OptionQuantityButton *minusButton() const { return m_minus; }
    OptionQuantityButton *plusButton() const { return m_plus; }
    QString priceText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList nameLines(double width) const;
    void placeControls();

    QString m_name;
    double m_price;
    std::int64_t m_quantity;
    bool m_controls;
    std::function<void()> m_onAdd;
    std::function<void()> m_onRemove;
    double m_shade = 0; // 0 light, 1 dark
    QVariantAnimation *m_fade = nullptr;
    OptionQuantityButton *m_minus = nullptr;
    OptionQuantityButton *m_plus = nullptr;
    QLabel *m_count = nullptr;
    bool m_pressed = false;
};

// `_ProductOptionGroupCard`: the group's name ("*" when required), for a quantity group its
// counter "2 / 3 choix", then its options as tiles in centred rows (4 per row above 560 wide).
class ProductOptionGroupCard : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const ProductOptionItem &option, int delta)>;
    ProductOptionGroupCard(ProductOptionGroup group, const P4VProductOptionSelection &selection, Change onChange,
                           QWidget *parent = nullptr);

    // The tiles and the counter show this selection.
    void refresh(const P4VProductOptionSelection &selection);
    const ProductOptionGroup &group() const { return m_group; }
    QList<OptionTile *> tiles() const { return m_tiles; }
    // "2 / 3 choix"; empty for the groups without a counter.
    QString counterText() const;
    static int tilesPerRow(double logicalWidth) { return logicalWidth > 560 ? 4 : 3; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    ProductOptionGroup m_group;
    Change m_onChange;
    QLabel *m_title = nullptr;
    QLabel *m_counter = nullptr;
    QList<OptionTile *> m_tiles;
};

// `_ProductOptionsDialog`: the product's addition groups, a note, the quantity (not for a reward)
// and the add button with the price; closes with a P4VProductSelectionResult.
class ProductOptionsDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    ProductOptionsDialog(CatalogProduct product, bool reward, QWidget *parent = nullptr);

    const P4VProductOptionSelection &selection() const { return m_selection; }
    std::int64_t quantity() const { return m_quantity; }
    QList<ProductOptionGroupCard *> groupCards() const { return m_cards; }
    SolidSiteBtn *addButton() const { return m_add; }
    CartQuantitySelector *quantitySelector() const { return m_quantityBox; }
    class WhiteField *noteField() const { return m_note; }
    // The add button: checks the groups, then closes with the choice.
    void submit();

private:
    void changeOption(const ProductOptionGroup &group, const ProductOptionItem &option, int delta);
    void setQuantity(std::int64_t quantity);
    void refresh();

    CatalogProduct m_product;
    QList<ProductOptionGroup> m_groups;
    bool m_reward;
    P4VProductOptionSelection m_selection;
    std::int64_t m_quantity = 1;
    QList<ProductOptionGroupCard *> m_cards;
    class WhiteField *m_note = nullptr;
    CartQuantitySelector *m_quantityBox = nullptr;
    SolidSiteBtn *m_add = nullptr;
};

// The footer row of these dialogs (quantity box first, then the main button filling the rest).
QHBoxLayout *p4vDialogFooterRow(WhiteSiteDialog *dialog);
// "Enregistrer" with its icon, the dialog's main action, at the end of the footer row.
SolidSiteBtn *p4vAddDialogSaveButton(QHBoxLayout *row, std::function<void()> onSave);

// The quantity box of a dialog footer, in place of the one before (first in the row); a minus or
// plus without action is disabled.
CartQuantitySelector *p4vReplaceQuantitySelector(QHBoxLayout *row, CartQuantitySelector *old, std::int64_t quantity,
                                                 std::function<void()> onMinus, std::function<void()> onPlus);

// Shows the dialog blurred (a tap beside it closes it); none when it is closed without adding.
QCoro::Task<std::optional<P4VProductSelectionResult>> p4vShowProductOptionsDialog(QWidget *context,
                                                                                  CatalogProduct product, bool reward);

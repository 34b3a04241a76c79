#pragma once
// The editor of a catalogue line of the order page: its quantity, its product's option groups
// (edit-only groups too) with the line's options chosen, and its kitchen note. It checks at the
// moment of saving that it still edits the line it was opened for.

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include <QCoroTask>

#include "api/catalog.h"
#include "api/order.h"
#include "core/site_dialog.h"
#include "orders/rules/product_options.h"

class CartQuantitySelector;
class ProductOptionGroupCard;
class OptionTile;
class SolidSiteBtn;

class OrderLineEditorDialog : public WhiteSiteDialog {
    Q_OBJECT
public:
    using StillEditable = std::function<bool()>;
    // (quantity, note, option ids or none) -> saved.
    using Save = std::function<QCoro::Task<bool>(int quantity, QString note, std::optional<QList<std::int64_t>> optionIds)>;

    OrderLineEditorDialog(OrderLineItem line, const QList<CatalogProduct> &products, StillEditable stillEditable, Save save,
                          QWidget *parent = nullptr);

    const std::optional<CatalogProduct> &product() const { return m_product; }
    const QList<ProductOptionGroup> &groups() const { return m_groups; }
    const P4VProductOptionSelection &selection() const { return m_selection; }
    std::int64_t quantity() const { return m_quantity; }
    QList<ProductOptionGroupCard *> groupCards() const { return m_cards; }
    QList<OptionTile *> readOnlyTiles() const { return m_readOnly; }
    CartQuantitySelector *quantitySelector() const { return m_quantityBox; }
    WhiteField *noteField() const { return m_note; }
    SolidSiteBtn *saveButton() const { return m_saveButton; }
    // The "Enregistrer" button.
    QCoro::Task<> save();

private:
    void changeOption(const ProductOptionGroup &group, const ProductOptionItem &option, int delta);
    void setQuantity(std::int64_t quantity);
    void refresh();

    OrderLineItem m_line;
    std::optional<CatalogProduct> m_product;
    QList<ProductOptionGroup> m_groups;
    P4VProductOptionSelection m_selection;
    std::int64_t m_quantity = 1;
    StillEditable m_stillEditable;
    Save m_save;
    QList<ProductOptionGroupCard *> m_cards;
    QList<OptionTile *> m_readOnly;
    WhiteField *m_note = nullptr;
    CartQuantitySelector *m_quantityBox = nullptr;
    SolidSiteBtn *m_saveButton = nullptr;
};

// Opens the editor over context; completes when it has closed.
QCoro::Task<> p4vShowCatalogOrderLineEditor(OrderLineEditorDialog::StillEditable stillEditable,
                                            QList<CatalogProduct> products, QWidget *context, OrderLineItem line,
                                            OrderLineEditorDialog::Save save);

/*
 * Builds the dialog that edits one order line and passes the result to a callback. The constructor
 * matches the line to a catalogue product and turns its options into a selection; each tap then
 * changes that selection or the quantity and goes through refresh(), which redraws the controls
 * from this state. Saving checks first that the line may still be edited, then that the selection
 * is complete, and only then awaits the callback. The dialog closes on success and stays open,
 * edits intact, on failure.
 */
#include "orders/order_line_editor.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "orders/order_panel.h"
#include "orders/product_options_dialog.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Runs while the base class is being built, before the constructor moves the line into its member,
// so the name can still be read here.
WhiteSiteDialog::Options editorFrame(const OrderLineItem &line)
{
    WhiteSiteDialog::Options options;
    options.title = line.name.trimmed().isEmpty() ? QStringLiteral("Modifier le produit") : line.name;
    options.child = new QWidget();
    options.footer = new QWidget();
    options.liftFooter = false;
    return options;
}

// The options of a line whose product is gone: shown as they are, in centred rows of three.
class ReadOnlyOptions : public QWidget {
public:
    explicit ReadOnlyOptions(QList<OptionTile *> tiles, QWidget *parent = nullptr) : QWidget(parent), m_tiles(std::move(tiles))
    {
        for (OptionTile *tile : std::as_const(m_tiles))
            tile->setParent(this);
        // The height follows from the width through heightForWidth, so the vertical policy is
        // fixed.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {px(420), heightForWidth(px(420))}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place(width(), true);
    }

private:
    // Measures and lays out with the same arithmetic, so the height reported always fits the rows
    // drawn. With apply false no tile is touched.
    int place(int width, bool apply) const
    {
        const int perRow = 3;
        const int gap = px(8);
        // With a width of 420 and a gap of 8, a tile gets (420 - 16) / 3 = 134. The floor of 1
        // keeps a very narrow width from giving a zero or negative size.
        const int tileWidth = std::max(1, (width - (perRow - 1) * gap) / perRow);
        int y = 0;
        for (qsizetype first = 0; first < m_tiles.size(); first += perRow) {
            const qsizetype count = std::min<qsizetype>(perRow, m_tiles.size() - first);
            int rowHeight = 0;
            for (qsizetype i = first; i < first + count; ++i)
                rowHeight = std::max(rowHeight, m_tiles[i]->heightForWidth(tileWidth));
            // Centres a short last row: two tiles of 134 in 420 start at (420 - 268 - 8) / 2 = 72.
            int x = (width - int(count) * tileWidth - int(count - 1) * gap) / 2;
            for (qsizetype i = first; i < first + count; ++i) {
                if (apply)
                    m_tiles[i]->setGeometry(x, y, tileWidth, rowHeight);
                x += tileWidth + gap;
            }
            // The gap is added only when another row follows, so the height has no trailing space.
            y += rowHeight + (first + perRow < m_tiles.size() ? gap : 0);
        }
        return y;
    }

    QList<OptionTile *> m_tiles;
};

} // namespace

OrderLineEditorDialog::OrderLineEditorDialog(OrderLineItem line, const QList<CatalogProduct> &products,
                                             StillEditable stillEditable, Save save, QWidget *parent)
    : WhiteSiteDialog(editorFrame(line), parent), m_line(std::move(line)), m_stillEditable(std::move(stillEditable)),
      m_save(std::move(save))
{
    setObjectName(QStringLiteral("orderLineEditor"));
    // A loyalty reward is held at one, here and again when saving, and gets no quantity selector.
    m_quantity = m_line.isLoyaltyReward ? 1 : m_line.quantity;
    m_product = p4vMatchCatalogProduct(products, m_line);
    if (m_product)
        m_groups = m_product->optionGroups; // edit-only groups are offered here
    m_selection = p4vSelectionFromLine(m_groups, m_line);

    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(14));
    // A line with neither groups nor options shows just the note.
    if (!m_groups.isEmpty()) {
        for (const ProductOptionGroup &group : std::as_const(m_groups)) {
            auto *card = new ProductOptionGroupCard(group, m_selection, [this, group](const ProductOptionItem &option, int delta) {
                changeOption(group, option, delta);
            });
            column->addWidget(card);
            m_cards.append(card);
        }
    } else if (!m_line.options.isEmpty()) {
        for (const OrderLineOption &option : std::as_const(m_line.options))
            m_readOnly.append(new OptionTile(option.base + QStringLiteral(": ") + option.value, option.price, 1, false, {}, {}));
        column->addWidget(new ReadOnlyOptions(m_readOnly));
    }
    WhiteField::Options note;
    note.label = QStringLiteral("Note");
    note.hint = QStringLiteral("Ajouter une note pour la cuisine");
    note.text = m_line.note;
    m_note = new WhiteField(note);
    m_note->setObjectName(QStringLiteral("lineNote"));
    column->addWidget(m_note);

    QPointer<OrderLineEditorDialog> self(this);
    // The task returned by save() is dropped: a QCoro task starts at once and runs on without its
    // handle.
    m_saveButton = p4vAddDialogSaveButton(p4vDialogFooterRow(this), [self] {
        if (self)
            self->save();
    });
    m_saveButton->setObjectName(QStringLiteral("lineSaveButton"));
    refresh();
}

void OrderLineEditorDialog::changeOption(const ProductOptionGroup &group, const ProductOptionItem &option, int delta)
{
    m_selection.change(group, option, delta);
    refresh();
}

void OrderLineEditorDialog::setQuantity(std::int64_t quantity)
{
    m_quantity = std::max<std::int64_t>(1, quantity);
    refresh();
}

void OrderLineEditorDialog::refresh()
{
    for (ProductOptionGroupCard *card : std::as_const(m_cards))
        card->refresh(m_selection);
    if (!m_line.isLoyaltyReward) {
        std::function<void()> minus;
        // At a quantity of 1 the minus callback stays empty; at 2 it leads down to 1.
        if (m_quantity >= 2)
            minus = [this] { setQuantity(m_quantity - 1); };
        // The cast is unchecked, so the footer's layout must be a QHBoxLayout. The returned
        // selector is kept as the one to replace next time.
        m_quantityBox = p4vReplaceQuantitySelector(static_cast<QHBoxLayout *>(footerArea()->layout()), m_quantityBox,
                                                   m_quantity, std::move(minus), [this] { setQuantity(m_quantity + 1); });
    }
    p4vRefitDialogContent(this);
}

QCoro::Task<> OrderLineEditorDialog::save()
{
    QPointer<OrderLineEditorDialog> self(this);
    const auto stillEditable = m_stillEditable;
    // A missing callback counts as no longer editable: the dialog closes without a result and
    // nothing is saved.
    if (!stillEditable || !stillEditable()) {
        if (P4VDialogRoute *route = P4VDialogRoute::of(this))
            route->pop();
        co_return;
    }
    if (const std::optional<QString> problem = m_selection.problem(m_groups)) {
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{*problem, {}}, P4VNoticeTone::danger);
        co_return;
    }
    // Without the product the server keeps the line's options.
    std::optional<QList<std::int64_t>> optionIds;
    // With a product the list is present even when nothing is chosen, which differs from no list
    // at all.
    if (m_product)
        optionIds = p4vOptionIdsOf(m_selection.optionsFor(m_groups));
    const int quantity = m_line.isLoyaltyReward ? 1 : int(m_quantity);
    const QString note = m_note->text().trimmed();
    // The copy lives in the coroutine frame, so the callable and its captures outlast the dialog
    // if it is destroyed during the wait.
    const Save saveLine = m_save;
    if (!saveLine)
        co_return;
    const bool saved = co_await saveLine(quantity, note, optionIds);
    // The pointer is tested before any member is used again.
    if (!self || !saved)
        co_return;
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop(QVariant(true));
}

QCoro::Task<> p4vShowCatalogOrderLineEditor(OrderLineEditorDialog::StillEditable stillEditable,
                                            QList<CatalogProduct> products, QWidget *context, OrderLineItem line,
                                            OrderLineEditorDialog::Save save)
{
    // The builder holds its own copies, so it doesn't depend on the parameters.
    P4VDialogBuilder builder = [stillEditable, products, line, save]() -> QWidget * {
        return new OrderLineEditorDialog(line, products, stillEditable, save);
    };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<bool>> dialog = p4vShowBlurDialog<bool>(context, std::move(builder), options);
    // The dialog's result is ignored; the outcome of a save is known only to the save callback.
    co_await dialog;
}

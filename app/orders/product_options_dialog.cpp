/*
 * Draws a product's options as tiles and lets the user build a selection from them. A tap runs the
 * action a tile was given, the card turns it into a change of +1 or -1, and the dialog applies
 * that to its single P4VProductOptionSelection. The dialog then refreshes every card, the quantity
 * box and the price on the add button from that state. Tiles and cards never change their own
 * counts: they show what the last refresh handed them, along with the actions still allowed.
 * Submitting checks the selection first and closes the dialog with a result only when no problem
 * is found.
 */
#include "orders/product_options_dialog.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/notice.h"
#include "core/plain_label.h"
#include "core/text_lines.h"
#include "core/theme.h"
#include "orders/order_panel.h"
#include "orders/rules/order_vocabulary.h"

namespace {

constexpr char32_t kMinusIcon = 57410;
constexpr char32_t kPlusIcon = 57425;
constexpr char32_t kSaveIcon = 57383;
// The tile sizes and the gap are logical, so they must pass through px() or p4vScaled() before
// they meet a widget's real width or height.
constexpr double kTileMinHeight = 66;
constexpr double kTilePadX = 8;
constexpr double kTilePadY = 8;
constexpr double kControlsRow = 22;
constexpr double kTileGap = 8;
constexpr double kNameSize = 13;
constexpr double kPriceSize = 12;

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Both the measuring in nameLines and heightForWidth and the drawing in paintEvent take their font
// here. Using another font in only one of them would make the text miss the height reserved for
// it.
QFont nameFont(const QWidget *context)
{
    return p4vFont(kNameSize, kP4VTitleWeight, context);
}

QFont priceFont(const QWidget *context)
{
    return p4vFont(kPriceSize, kP4VRegularWeight, context);
}

} // namespace

// ---- Quantity button ------------------------------------------------------------------------------

OptionQuantityButton::OptionQuantityButton(char32_t icon, const QColor &color, const QString &tooltip,
                                           std::function<void()> onTap, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon), m_color(color)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // The size is fixed here because OptionTile::placeControls reads the button's width to lay out
    // the controls row.
    setFixedSize(sizeHint());
    setAction(std::move(onTap));
}

// An empty function is how a caller switches the button off: it is disabled and painted at 40 %
// opacity.
void OptionQuantityButton::setAction(std::function<void()> onTap)
{
    // The test comes before the move, since a moved-from function no longer tells whether there
    // was an action.
    setEnabled(static_cast<bool>(onTap));
    setOnTap(std::move(onTap));
    update();
}

QSize OptionQuantityButton::sizeHint() const
{
    return p4vScaledSize(20, 20);
}

void OptionQuantityButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hasOnTap() ? m_color : p4vWithOpacity(m_color, 0.4));
    painter.drawEllipse(QRectF(rect()));
    p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(13), p4vWhite());
}

// ---- Tile -----------------------------------------------------------------------------------------

OptionTile::OptionTile(const QString &name, double price, std::int64_t quantity, bool quantityControls,
                       std::function<void()> onAdd, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_name(name), m_price(price), m_quantity(quantity), m_controls(quantityControls),
      m_onAdd(std::move(onAdd)), m_onRemove(std::move(onRemove)), m_shade(quantity > 0 ? 1 : 0)
{
    setObjectName(QStringLiteral("optionTile"));
    setAccessibleName(name);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    // Each step of the fade stores the blend that paintEvent uses, from 0 (light) to 1 (dark).
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shade = value.toDouble();
        update();
    });
    if (m_controls) {
        m_minus = new OptionQuantityButton(kMinusIcon, p4vDangerRed(), QStringLiteral("Retirer une unité de ") + name, {}, this);
        m_plus = new OptionQuantityButton(kPlusIcon, p4vSuccessGreen(), QStringLiteral("Ajouter une unité de ") + name, {}, this);
        m_count = new QLabel(this);
        m_count->setTextFormat(Qt::PlainText);
        m_count->setAlignment(Qt::AlignCenter);
        m_count->setFont(p4vFont(13, kP4VTitleWeight, this));
    }
    // m_quantity already equals quantity, so setState sees no change of chosen state and starts no
    // fade. The two lines after it keep it that way: a tile built with quantity 2 opens fully dark
    // instead of darkening on screen.
    setState(quantity, m_onAdd, m_onRemove);
    m_fade->stop();
    m_shade = quantity > 0 ? 1 : 0;
}

// Replaces the count and both actions together, so a tile never keeps an action that belonged to
// an earlier selection. An empty onAdd makes the tile ignore taps, which is how a full group is
// shown.
void OptionTile::setState(std::int64_t quantity, std::function<void()> onAdd, std::function<void()> onRemove)
{
    const bool wasChosen = m_quantity > 0;
    m_quantity = quantity;
    m_onAdd = std::move(onAdd);
    m_onRemove = std::move(onRemove);
    setCursor(m_onAdd ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const bool chosen = quantity > 0;
    if (chosen != wasChosen) {
        m_fade->stop();
        // The fade starts from the current shade, not from 0 or 1. If a tile is unchosen while it
        // has only reached 0.4, it goes back from 0.4 without a jump.
        m_fade->setStartValue(m_shade);
        m_fade->setEndValue(chosen ? 1.0 : 0.0);
        m_fade->start();
    }
    if (m_controls) {
        m_minus->setAction(m_onRemove);
        m_plus->setAction(m_onAdd);
        m_count->setText(QString::number(quantity));
        QPalette palette = m_count->palette();
        palette.setColor(QPalette::WindowText, p4vWhite());
        m_count->setPalette(palette);
        // At quantity 0 the row is hidden and a tap on the tile itself adds the first unit. From 1
        // on, the plus and the tile body share the same add action.
        m_minus->setVisible(chosen);
        m_plus->setVisible(chosen);
        m_count->setVisible(chosen);
        placeControls();
    }
    update();
}

// An empty string stands for a free option (a price of zero or less). heightForWidth and
// paintEvent both test for it to leave out the price line.
QString OptionTile::priceText() const
{
    return m_price > 0 ? QStringLiteral("+") + p4vMoneyText(m_price) : QString();
}

// The text width is the tile's width less both side pads, 104 for a tile of 120 at scale 1. It is
// held at 1 or more so that a very narrow tile never asks for a zero or negative width.
QStringList OptionTile::nameLines(double width) const
{
    return p4vWrappedLines(m_name, nameFont(this), std::max(1.0, width - 2 * p4vScaled(kTilePadX)), 2);
}

// The controls row is counted even while it is hidden, so choosing an option does not change the
// tile's height. At scale 1 a tile with controls needs 16 for the pads and 22 for the row, so text
// up to 28 high still fits the minimum of 66; taller text makes the tile grow.
int OptionTile::heightForWidth(int width) const
{
    const double name = nameLines(width).size() * QFontMetricsF(nameFont(this)).height();
    const double price = priceText().isEmpty() ? 0 : QFontMetricsF(priceFont(this)).height();
    const double content = 2 * p4vScaled(kTilePadY) + name + price + (m_controls ? p4vScaled(kControlsRow) : 0);
    return std::max(px(kTileMinHeight), int(std::ceil(content)));
}

QSize OptionTile::sizeHint() const
{
    return {px(120), heightForWidth(px(120))};
}

QSize OptionTile::minimumSizeHint() const
{
    return {px(40), px(kTileMinHeight)};
}

void OptionTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// Centres minus, count and plus as one block above the bottom pad. At scale 1 in a tile of 120 ×
// 66 the block is 20 + 26 + 20 = 66 wide, so minus starts at x 27, the count at 47 and plus at 73.
// The row's top is 66 - 8 - 22 = 36, and the buttons sit one pixel lower to be centred in it.
void OptionTile::placeControls()
{
    if (!m_controls)
        return;
    const int row = px(kControlsRow);
    const int top = height() - px(kTilePadY) - row;
    const int button = m_minus->width();
    const int count = px(26);
    const int total = 2 * button + count;
    int x = (width() - total) / 2;
    m_minus->move(x, top + (row - button) / 2);
    m_count->setGeometry(x + button, top, count, row);
    m_plus->move(x + button + count, top + (row - button) / 2);
}

void OptionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor light = p4vFieldGrey();
    const QColor dark = p4vInk();
    // A linear blend per channel: shade 0 gives the first colour, 1 the second and 0.5 the
    // midpoint.
    const auto mix = [this](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * m_shade, a.greenF() + (b.greenF() - a.greenF()) * m_shade,
                                a.blueF() + (b.blueF() - a.blueF()) * m_shade);
    };
    const double radius = p4vScaled(12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(light, dark));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    // The text runs from dark to white while the background runs from light to dark, so both must
    // use the same shade to stay readable at the ends of the fade.
    const QColor ink = mix(dark, p4vWhite());
    const QFont name = nameFont(this);
    const QFont price = priceFont(this);
    const QStringList lines = nameLines(width());
    const double nameStep = QFontMetricsF(name).height();
    const double priceStep = priceText().isEmpty() ? 0 : QFontMetricsF(price).height();
    const double text = lines.size() * nameStep + priceStep;
    // With controls the text sits above the controls row while chosen, and moves down by half a
    // row while the row is empty.
    double room = height();
    // Worked at scale 1 for a tile 66 high with 28 of text: the room is 66 - 30 = 36, so top is 4.
    // Chosen, it is raised to the pad of 8 and the text ends at 36, right where the controls row
    // begins. Not chosen, it becomes 4 + 11 = 15. The position follows m_quantity and so changes
    // at once, while the colours fade.
    if (m_controls)
        room -= p4vScaled(kControlsRow) + p4vScaled(kTilePadY);
    double top = (room - text) / 2;
    if (m_controls && m_quantity > 0)
        top = std::max(p4vScaled(kTilePadY), top);
    else if (m_controls)
        top += p4vScaled(kControlsRow) / 2;
    const QRectF area(p4vScaled(kTilePadX), 0, width() - 2 * p4vScaled(kTilePadX), height());
    painter.setPen(ink);
    painter.setFont(name);
    for (const QString &line : lines) {
        painter.drawText(QRectF(area.left(), top, area.width(), nameStep), Qt::AlignCenter, line);
        top += nameStep;
    }
    if (priceStep > 0) {
        painter.setFont(price);
        painter.drawText(QRectF(area.left(), top, area.width(), priceStep), Qt::AlignCenter, priceText());
    }
}

void OptionTile::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a tile that can add counts as the start of a tap; the release then has
    // to fall inside the tile too, so dragging off cancels it.
    m_pressed = event->button() == Qt::LeftButton && m_onAdd;
    event->accept();
}

void OptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tapped)
        return;
    // The action is called through a copy. In the product dialog the call leads back through
    // refresh to setState, which overwrites m_onAdd while the action is still running.
    const auto onAdd = m_onAdd;
    if (onAdd)
        onAdd();
}

// ---- Group card -----------------------------------------------------------------------------------

ProductOptionGroupCard::ProductOptionGroupCard(ProductOptionGroup group, const P4VProductOptionSelection &selection,
                                               Change onChange, QWidget *parent)
    : QWidget(parent), m_group(std::move(group)), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("productOptionGroupCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title = p4vPlainLabel(m_group.name + (m_group.required ? QStringLiteral("*") : QString()), 15, kP4VTitleWeight, p4vInk(), this);
    m_title->setObjectName(QStringLiteral("optionGroupTitle"));
    // Only quantity groups get a counter. For the others m_counter stays null, which refresh,
    // place and counterText each check.
    if (p4vOptionGroupKind(m_group) == P4VOptionGroupKind::quantity) {
        m_counter = p4vPlainLabel(QString(), 12, kP4VRegularWeight, p4vMutedInk(), this);
        m_counter->setObjectName(QStringLiteral("optionGroupCounter"));
    }
    const bool controls = p4vOptionGroupKind(m_group) == P4VOptionGroupKind::quantity;
    for (const ProductOptionItem &option : std::as_const(m_group.options)) {
        // Tiles are added in the order of m_group.options, and refresh relies on it: tile i shows
        // option i. They start at 0 without actions until the refresh below supplies the real
        // ones.
        auto *tile = new OptionTile(option.name, option.price, 0, controls, {}, {}, this);
        m_tiles.append(tile);
    }
    refresh(selection);
}

QString ProductOptionGroupCard::counterText() const
{
    return m_counter ? m_counter->text() : QString();
}

void ProductOptionGroupCard::refresh(const P4VProductOptionSelection &selection)
{
    const bool quantityGroup = p4vOptionGroupKind(m_group) == P4VOptionGroupKind::quantity;
    const std::int64_t total = selection.total(m_group);
    const std::int64_t cap = p4vOptionGroupCap(m_group);
    if (m_counter) {
        const QString text = QString::number(total) + QStringLiteral(" / ") + QString::number(cap) + QStringLiteral(" choix");
        // Comparing first means a refresh caused by another group or by the product quantity does
        // not announce an unchanged count again.
        if (text != m_counter->text()) {
            m_counter->setText(text);
            m_counter->setAccessibleName(text);
            // A live region: the new count is announced.
            QAccessibleEvent event(m_counter, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Once a quantity group reaches its cap, every tile in it loses its add action, including
    // those already chosen: at "3 / 3 choix" only minus still works. Other kinds of group keep
    // their add action whatever the total, and the selection decides what a tap does.
    const bool full = quantityGroup && total >= cap;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const ProductOptionItem option = m_group.options[i];
        std::function<void()> add;
        if (!full)
            add = [this, option] {
                const Change onChange = m_onChange;
                if (onChange)
                    onChange(option, 1);
            };
        std::function<void()> remove = [this, option] {
            const Change onChange = m_onChange;
            if (onChange)
                onChange(option, -1);
        };
        m_tiles[i]->setState(selection.quantity(m_group, option), std::move(add), std::move(remove));
    }
}

// Measures and lays out with the same arithmetic: heightForWidth calls it with apply false,
// resizeEvent with apply true. Keep any change of spacing inside it, or the reserved height and
// the real layout drift apart. It returns the total height used.
int ProductOptionGroupCard::place(int width, bool apply) const
{
    int y = 0;
    const int titleHeight = m_title->sizeHint().height();
    if (apply)
        m_title->setGeometry(0, y, width, titleHeight);
    y += titleHeight;
    if (m_counter) {
        const int counterHeight = m_counter->sizeHint().height();
        if (apply)
            m_counter->setGeometry(0, y, width, counterHeight);
        y += counterHeight;
    }
    if (m_tiles.isEmpty())
        return y;
    y += px(6);
    // The threshold is in logical pixels while width is in real ones, hence the conversion. At
    // scale 1 a width of 420 gives 3 tiles of (420 - 16) / 3 = 134.67, and 600 gives 4 tiles of
    // 144.
    const int perRow = tilesPerRow(p4vLogical(width));
    const double gap = p4vScaled(kTileGap);
    const double tileWidth = std::max(1.0, (width - (perRow - 1) * gap) / perRow);
    for (qsizetype first = 0; first < m_tiles.size(); first += perRow) {
        const qsizetype count = std::min<qsizetype>(perRow, m_tiles.size() - first);
        int rowHeight = 0;
        // All tiles in a row take the height of the tallest, so a name that wraps does not leave
        // its neighbours shorter.
        for (qsizetype i = first; i < first + count; ++i)
            rowHeight = std::max(rowHeight, m_tiles[i]->heightForWidth(int(tileWidth)));
        // A short last row is centred.
        const double rowWidth = count * tileWidth + (count - 1) * gap;
        // With 7 tiles at 420 wide the last row holds one tile, which starts at (420 - 134.67) /
        // 2, rounded to 143. A full row starts at 0.
        double x = (width - rowWidth) / 2;
        for (qsizetype i = first; i < first + count; ++i) {
            if (apply)
                m_tiles[i]->setGeometry(int(std::lround(x)), y, int(tileWidth), rowHeight);
            x += tileWidth + gap;
        }
        // The gap is added only between rows, so the card ends flush with its last one.
        y += rowHeight + (first + perRow < m_tiles.size() ? int(gap) : 0);
    }
    return y;
}

int ProductOptionGroupCard::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ProductOptionGroupCard::sizeHint() const
{
    return {px(420), heightForWidth(px(420))};
}

QSize ProductOptionGroupCard::minimumSizeHint() const
{
    return {px(120), 0};
}

void ProductOptionGroupCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

// ---- Dialog ---------------------------------------------------------------------------------------

QHBoxLayout *p4vDialogFooterRow(WhiteSiteDialog *dialog)
{
    // The layout installs itself on the footer area, and a widget holds only one layout, so call
    // this once per dialog.
    auto *row = new QHBoxLayout(dialog->footerArea());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(10));
    return row;
}

SolidSiteBtn *p4vAddDialogSaveButton(QHBoxLayout *row, std::function<void()> onSave)
{
    SolidSiteBtn::Options options;
    options.label = QStringLiteral("Enregistrer");
    options.icon = p4vOutlineIcon(kSaveIcon);
    options.onTap = std::move(onSave);
    auto *button = new SolidSiteBtn(options);
    p4vSetDialogMainAction(button);
    row->addWidget(button, 1);
    return button;
}

// Builds a new selector for each change instead of updating the old one, and returns it; the
// caller must keep that pointer and pass it as old next time. A null old is fine for the first
// call.
CartQuantitySelector *p4vReplaceQuantitySelector(QHBoxLayout *row, CartQuantitySelector *old, std::int64_t quantity,
                                                 std::function<void()> onMinus, std::function<void()> onPlus)
{
    QWidget *owner = row->parentWidget();
    if (old) {
        row->removeWidget(old);
        old->hide();
        // Deletion is deferred because this can run from inside a click on the old selector's own
        // button. Hiding it takes it off the screen until then.
        old->deleteLater();
    }
    auto *box = new CartQuantitySelector(quantity, std::move(onMinus), std::move(onPlus), owner);
    row->insertWidget(0, box);
    return box;
}

namespace {

WhiteSiteDialog::Options optionsFrame(const CatalogProduct &product)
{
    WhiteSiteDialog::Options options;
    options.title = product.name;
    options.child = new QWidget();
    options.footer = new QWidget();
    options.liftFooter = false;
    return options;
}

} // namespace

// The order of initialisation matters: the frame reads product before it is moved into m_product,
// and m_groups is computed from m_product, which must therefore stay declared before it.
ProductOptionsDialog::ProductOptionsDialog(CatalogProduct product, bool reward, QWidget *parent)
    : WhiteSiteDialog(optionsFrame(product), parent), m_product(std::move(product)),
      m_groups(m_product.additionOptionGroups()), m_reward(reward)
{
    setObjectName(QStringLiteral("productOptionsDialog"));
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(14));
    for (const ProductOptionGroup &group : std::as_const(m_groups)) {
        // The callback keeps its own copy of the group, so it does not depend on the loop's
        // reference.
        auto *card = new ProductOptionGroupCard(group, m_selection, [this, group](const ProductOptionItem &option, int delta) {
            changeOption(group, option, delta);
        });
        column->addWidget(card);
        m_cards.append(card);
    }
    WhiteField::Options note;
    note.label = QStringLiteral("Note");
    note.hint = QStringLiteral("Ajouter une note pour la cuisine");
    note.textAlign = Qt::AlignHCenter;
    m_note = new WhiteField(note);
    m_note->setObjectName(QStringLiteral("optionsNote"));
    column->addWidget(m_note);

    QHBoxLayout *row = p4vDialogFooterRow(this);
    SolidSiteBtn::Options add;
    add.onTap = [this] { submit(); };
    m_add = new SolidSiteBtn(add);
    m_add->setObjectName(QStringLiteral("optionsAddButton"));
    p4vSetDialogMainAction(m_add);
    row->addWidget(m_add, 1);
    // Runs last because it needs the cards, the footer's layout and m_add. It also inserts the
    // quantity box at the front of the row, ahead of the add button.
    refresh();
}

void ProductOptionsDialog::changeOption(const ProductOptionGroup &group, const ProductOptionItem &option, int delta)
{
    m_selection.change(group, option, delta);
    refresh();
}

void ProductOptionsDialog::setQuantity(std::int64_t quantity)
{
    // The quantity has a floor of 1 and no upper limit here.
    m_quantity = std::max<std::int64_t>(1, quantity);
    refresh();
}

void ProductOptionsDialog::refresh()
{
    for (ProductOptionGroupCard *card : std::as_const(m_cards))
        card->refresh(m_selection);
    // A reward has no quantity box, so m_quantity stays at its initial 1.
    if (!m_reward) {
        std::function<void()> minus;
        // At 1 the minus action stays empty, which disables that button.
        if (m_quantity >= 2)
            minus = [this] { setQuantity(m_quantity - 1); };
        m_quantityBox = p4vReplaceQuantitySelector(static_cast<QHBoxLayout *>(footerArea()->layout()), m_quantityBox,
                                                   m_quantity, std::move(minus), [this] { setQuantity(m_quantity + 1); });
    }
    // The price on the button comes from the same optionsFor list that submit sends back, so what
    // is shown and what is returned agree.
    const QList<OrderLineOption> options = m_selection.optionsFor(m_groups);
    const double total = p4vProductSelectionTotal(m_product.price, m_reward, options, m_quantity);
    m_add->setLabel(p4vProductOptionsAddLabel(total, m_reward));
    p4vRefitDialogContent(this);
}

void ProductOptionsDialog::submit()
{
    // On a problem the dialog stays open with the selection untouched, so the user can complete it
    // and press again.
    if (const std::optional<QString> problem = m_selection.problem(m_groups)) {
        p4vShowNoticeFromSnackBar(this, P4VSnackBar{*problem, {}}, P4VNoticeTone::danger);
        return;
    }
    P4VProductSelectionResult result;
    result.quantity = m_reward ? 1 : m_quantity;
    result.options = m_selection.optionsFor(m_groups);
    result.optionIds = p4vOptionIdsOf(result.options);
    result.note = m_note->text().trimmed();
    // The result travels through the dialog's route; a dialog shown without one stays open.
    if (P4VDialogRoute *route = P4VDialogRoute::of(this))
        route->pop(QVariant::fromValue(result));
}

QCoro::Task<std::optional<P4VProductSelectionResult>> p4vShowProductOptionsDialog(QWidget *context, CatalogProduct product,
                                                                                  bool reward)
{
    // The builder captures product and reward by value, so it does not depend on this coroutine's
    // parameters.
    P4VDialogBuilder builder = [product, reward]() -> QWidget * { return new ProductOptionsDialog(product, reward); };
    const P4VBlurDialogOptions options;
    QCoro::Task<std::optional<P4VProductSelectionResult>> dialog
        = p4vShowBlurDialog<P4VProductSelectionResult>(context, std::move(builder), options);
    const std::optional<P4VProductSelectionResult> result = co_await dialog;
    co_return result;
}

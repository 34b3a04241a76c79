/*
 * Builds the touch controls of the order dialogs: a money keypad, selectable cards laid out in
 * rows, a cash entry block and a footer button. Keypad taps go through press(), which computes the
 * next text from the controller's current value, writes it back and then notifies the owner. Cards
 * hold no choice logic: a tap or a key press runs the callback they were given. The cash block
 * ties a text field and a keypad to one controller, so typing and tapping edit the same amount.
 * Callbacks may tear down the widget that calls them, so they are copied out of the options first
 * and run last.
 */
#include "orders/money_controls.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/display_scale.h"
#include "core/site_dialog.h"
#include "core/theme.h"

namespace {

int px(double logical)
{
    // Layouts need whole pixels, so the scaled length is rounded to the nearest one, halves away
    // from zero: 6.4 gives 6 and 6.5 gives 7.
    return int(std::lround(p4vScaled(logical)));
}

constexpr char32_t kClearIcon = 0xE077;     // "x"
constexpr char32_t kBackspaceIcon = 0xE004; // "backspace"
constexpr char32_t kSubmitIcon = 0xE016;    // "submit"

// One key of the keypad: a digit or "." as text, the other keys as an icon with a label.
class KeypadKey : public P4VPaintedButton {
public:
    KeypadKey(const QString &name, bool phoneLayout, QWidget *parent)
        : P4VPaintedButton(parent), m_name(name), m_phone(phoneLayout)
    {
        setObjectName(QStringLiteral("keypad-") + name);
        // Without this a tap could take the keyboard focus away from the amount field being
        // edited.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // These three names get an icon plus a spoken label; any other name becomes the key's
        // visible text, which is what digits and "." rely on.
        if (name == u"x")
            describe(kClearIcon, QStringLiteral("Effacer le montant"));
        else if (name == u"backspace")
            describe(kBackspaceIcon, QStringLiteral("Effacer le dernier caractère"));
        else if (name == u"submit")
            describe(kSubmitIcon, QStringLiteral("Valider la recherche"));
        else
            setText(name);
        setFixedHeight(px(m_phone ? 56 : 46));
    }

    // The height repeats the fixed height set in the constructor; change both together, or the
    // layout is told one height while the key has another.
    QSize sizeHint() const override { return {px(40), px(m_phone ? 56 : 46)}; }
    QSize minimumSizeHint() const override { return {px(24), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const P4VTheme &theme = p4vTheme();
        const QColor background = m_phone ? theme.background : p4vFieldGrey();
        const QColor foreground = m_phone ? theme.onSurface : p4vInk();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), p4vScaled(10), p4vScaled(10));
        painter.fillPath(shape, isEnabled() ? background : p4vWithOpacity(background, 0.6));
        if (isDown())
            painter.fillPath(shape, p4vWithOpacity(foreground, 0.12));
        const QColor ink = isEnabled() ? foreground : p4vWithOpacity(foreground, 0.4);
        // A zero m_icon marks a text key, because describe() is what sets it; icon keys return
        // before the text is drawn.
        if (m_icon) {
            const QColor iconColor = m_name == u"x" ? p4vDangerRed() : ink;
            p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(m_icon), p4vScaled(22), iconColor);
            return;
        }
        painter.setFont(p4vFont(20, kP4VTitleWeight, this));
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // An icon key has no visible text, so the label is given both to assistive tools and to the
    // tooltip.
    void describe(char32_t icon, const QString &label)
    {
        m_icon = icon;
        setAccessibleName(label);
        setToolTip(label);
    }

    QString m_name;
    bool m_phone;
    char32_t m_icon = 0;
};

QColor nearBlack()
{
    return p4vInk();
}

} // namespace

// ---- CartMoneyKeypad ---------------------------------------------------------------------------

QStringList CartMoneyKeypad::keyNames(bool phoneLayout)
{
    // The order is the reading order on screen, filled row by row by the constructor. Both lists
    // hold twelve names: four rows of three on the phone layout, two rows of six otherwise. The
    // phone list has no "." key and ends with "submit".
    if (phoneLayout)
        return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                QStringLiteral("9"), QStringLiteral("backspace"), QStringLiteral("0"), QStringLiteral("submit")};
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("x")};
}

CartMoneyKeypad::CartMoneyKeypad(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    const QStringList names = keyNames(m_options.phoneLayout);
    const int perRow = m_options.phoneLayout ? 3 : 6;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(5));
    QHBoxLayout *row = nullptr;
    for (int i = 0; i < names.size(); ++i) {
        // Starts a row at every multiple of perRow; with six per row, keys 0 to 5 go in the first
        // row and 6 to 11 in the second.
        if (i % perRow == 0) {
            row = new QHBoxLayout;
            row->setSpacing(px(5));
            column->addLayout(row);
        }
        auto *key = new KeypadKey(names[i], m_options.phoneLayout, this);
        key->setEnabled(m_options.enabled);
        // The tap handler outlives the local list of names, so it captures its own copy.
        const QString name = names[i];
        key->setOnTap([this, name] { press(name); });
        row->addWidget(key, 1);
        // Kept in the same order as keyNames(), since key() looks a key up by its index there.
        m_keys.append(key);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Finds the position of the name in keyNames() for the current layout and returns the key at that
// position. A name the layout does not have, such as "." on the phone layout, gives null.
QWidget *CartMoneyKeypad::key(const QString &name) const
{
    const QStringList names = keyNames(m_options.phoneLayout);
    const qsizetype at = names.indexOf(name);
    return at < 0 ? nullptr : m_keys.value(at);
}

// Handles one key by name. The disabled check repeats what the disabled keys already do, so that a
// direct call cannot change the amount either.
void CartMoneyKeypad::press(const QString &key)
{
    if (!m_options.enabled)
        return;
    // Handled before the controller check: submit does not touch the text, so it works without a
    // controller.
    if (key == u"submit") {
        if (m_options.onSubmit) {
            auto onSubmit = m_options.onSubmit;
            onSubmit();
        }
        return;
    }
    if (!m_options.controller)
        return;
    P4VKeypadPress keypad;
    keypad.phoneLayout = m_options.phoneLayout;
    keypad.replaceSelection = m_options.replaceSelection;
    // Points into this keypad's own options, so it must not be kept beyond the call below; null
    // means no pattern was set.
    keypad.pattern = m_options.pattern ? &*m_options.pattern : nullptr;
    // An empty result means the press changes nothing: the controller is left alone and onChanged
    // does not run.
    const std::optional<P4VTextValue> next = p4vCartKeypadPress(m_options.controller->value(), key, keypad);
    if (!next)
        return;
    // Stored before the callback runs, so an owner that reads the controller from onChanged sees
    // the new text.
    m_options.controller->setValue(*next);
    if (m_options.onChanged) {
        // The callback may rebuild the dialog holding this keypad.
        auto onChanged = m_options.onChanged;
        // Nothing after this call may use a member; the text passed comes from the local result,
        // not from the controller.
        onChanged(next->text);
    }
}

// ---- ModalSelectCard -------------------------------------------------------------------------

ModalSelectCard::ModalSelectCard(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_options.label);
    // A card without a callback is display only: no hand cursor, no keyboard focus, and the mouse
    // and key handlers pass events on.
    if (m_options.onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

QFont ModalSelectCard::labelFont() const
{
    return p4vFont(m_options.icon ? 13 : 15, kP4VRegularWeight, this);
}

// Height the wrapped label needs at this width, with padding and, if present, the icon and its
// gap. At scale 1, a label 40 high under an icon needs 40 + 20 + 18 + 6 = 84. The paddings and
// icon sizes must match those in paintEvent(), or the text gets clipped.
int ModalSelectCard::contentHeight(int width) const
{
    const QFontMetricsF metrics(labelFont());
    // Kept at 1 or more so that a width smaller than the padding still gives a valid rectangle to
    // wrap in.
    const double textWidth = std::max(1.0, width - 2 * p4vScaled(8));
    // The huge height leaves the width as the one limit, so the result is the full height of the
    // wrapped text.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::AlignCenter | Qt::TextWordWrap,
                                             m_options.label);
    double height = text.height() + 2 * p4vScaled(10);
    if (m_options.icon)
        height += p4vScaled(18) + p4vScaled(6);
    return int(std::ceil(height));
}

int ModalSelectCard::heightForWidth(int width) const
{
    const int least = px(m_options.minHeight);
    // Without an icon the card is exactly its minimum height.
    if (!m_options.icon)
        return least;
    // With a minimum of 74 at scale 1, a content height of 62 gives 74 and one of 84 gives 84.
    return std::max(least, contentHeight(width));
}

QSize ModalSelectCard::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Wide enough for the label on a single line; narrower layouts wrap it through
    // heightForWidth().
    const int width = int(std::ceil(metrics.horizontalAdvance(m_options.label) + 2 * p4vScaled(8)));
    return {width, heightForWidth(width)};
}

QSize ModalSelectCard::minimumSizeHint() const
{
    return {px(40), px(m_options.minHeight)};
}

void ModalSelectCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = m_options.selected;
    const QColor background = selected ? nearBlack() : m_options.unselectedBackground;
    const QColor ink = selected ? Qt::white : m_options.unselectedText;
    const double radius = p4vScaled(m_options.radius);
    const double border = selected ? p4vScaled(1.5) : 0.0;
    // A stroke is centred on its path, so the box is pulled in by half the border to keep the
    // outline inside the widget: 0.75 on each side for a border of 1.5.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, background);
    if (m_pressed)
        painter.fillPath(shape, p4vWithOpacity(ink, 0.12));
    if (selected)
        painter.strokePath(shape, QPen(nearBlack(), border));

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QRectF inner = QRectF(rect()).adjusted(p4vScaled(8), p4vScaled(10), -p4vScaled(8), -p4vScaled(10));
    const QRectF text = metrics.boundingRect(QRectF(0, 0, inner.width(), 1e6), Qt::AlignCenter | Qt::TextWordWrap,
                                             m_options.label);
    double top = inner.top();
    double contentHeight = text.height();
    if (m_options.icon)
        contentHeight += p4vScaled(18) + p4vScaled(6);
    // Centres the icon and label as one block. At scale 1, a 74 high card has 54 inside its
    // padding; content of 42 starts 6 lower, at 16. Content that is too tall starts at the top
    // padding instead of above it.
    top += std::max(0.0, (inner.height() - contentHeight) / 2);
    if (m_options.icon) {
        p4vPaintIcon(painter, QRectF(inner.left(), top, inner.width(), p4vScaled(18)), *m_options.icon, p4vScaled(18),
                     ink);
        top += p4vScaled(18) + p4vScaled(6);
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(inner.left(), top, inner.width(), text.height()), Qt::AlignCenter | Qt::TextWordWrap,
                     m_options.label);
}

void ModalSelectCard::mousePressEvent(QMouseEvent *event)
{
    if (!m_options.onTap || event->button() != Qt::LeftButton) {
        // Ignoring the press lets the parent widget have it, and leaves m_pressed false so the
        // release does nothing.
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void ModalSelectCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Cleared and repainted before the callback, which may destroy this card.
    m_pressed = false;
    update();
    // Sliding off the card before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()) && m_options.onTap) {
        auto onTap = m_options.onTap;
        onTap();
    }
}

void ModalSelectCard::keyPressEvent(QKeyEvent *event)
{
    if (m_options.onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                            || event->key() == Qt::Key_Space)) {
        // Copied because the callback may replace this card, and the function stored in its
        // options with it.
        auto onTap = m_options.onTap;
        onTap();
        return;
    }
    // Other keys go to the base class, so Tab or Escape can still reach the dialog.
    QWidget::keyPressEvent(event);
}

// ---- CheckoutChoices ---------------------------------------------------------------------------

CheckoutChoices::CheckoutChoices(QList<P4VCheckoutChoice> choices, int perRow, const QString &selectedKey,
                                 std::function<void(const QString &key)> onSelected, QWidget *parent)
    : QWidget(parent)
{
    // Zero or a negative count would break the modulo below, so at least one card goes in a row.
    perRow = std::max(1, perRow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));
    QHBoxLayout *row = nullptr;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        // Three choices at two per row open rows at 0 and 2; the third card is alone in its row
        // and takes the full width.
        if (i % perRow == 0) {
            row = new QHBoxLayout;
            row->setSpacing(px(10));
            column->addLayout(row);
        }
        const P4VCheckoutChoice &choice = choices[i];
        ModalSelectCard::Options card;
        card.label = choice.label;
        card.icon = choice.icon;
        // If no choice has selectedKey, no card is shown as selected. A tap reports its key and
        // does not move the selection, so the owner has to rebuild the choices with the new key.
        card.selected = choice.key == selectedKey;
        card.minHeight = 74;
        card.radius = 12;
        // Without a callback the cards get no onTap and stay inert.
        if (onSelected) {
            const QString key = choice.key;
            card.onTap = [onSelected, key] { onSelected(key); };
        }
        auto *widget = new ModalSelectCard(std::move(card), this);
        widget->setObjectName(QStringLiteral("choice-") + choice.key);
        row->addWidget(widget, 1);
        m_cards.append(widget);
    }
    // Rows keep the height of their tallest card; spare height stays below the grid.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// ---- ModalBadge --------------------------------------------------------------------------------

ModalBadge::ModalBadge(const QString &text, QWidget *parent)
    : OrderTextBand(text, {p4vBadgeBackground(p4vDangerRed()), 4, QMargins(10, 8, 10, 8), 14, kP4VRegularWeight, p4vDangerRed()},
                    parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// ---- CashTenderFields --------------------------------------------------------------------------

CashTenderFields::CashTenderFields(P4VTextController *cashGiven, std::function<void(const QString &text)> onChanged,
                                   const QString &changeText, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));

    WhiteField::Options field;
    field.label = QStringLiteral("Montant donné");
    field.hint = QStringLiteral("0.00");
    field.inputHints = Qt::ImhFormattedNumbersOnly;
    field.textAlign = Qt::AlignHCenter;
    field.enabled = enabled;
    m_field = new WhiteField(std::move(field), this);
    // A null controller leaves the field unbound, and the keypad then ignores digit presses.
    if (cashGiven)
        cashGiven->bind(m_field->lineEdit(), onChanged);
    column->addWidget(m_field);

    CartMoneyKeypad::Options keypad;
    // The same controller and callback as the field, so both inputs share one value and report to
    // the same owner.
    keypad.controller = cashGiven;
    keypad.onChanged = onChanged;
    keypad.enabled = enabled;
    // Goes with controllerWithAmount(), which preselects the whole amount: the first key can then
    // replace it instead of adding to it.
    keypad.replaceSelection = true;
    m_keypad = new CartMoneyKeypad(std::move(keypad), this);
    column->addWidget(m_keypad);

    m_badge = new ModalBadge(changeText, this);
    column->addWidget(m_badge);
}

// Makes a controller holding the amount with two decimals and all of it selected: 12.5 becomes
// "12.50" with the selection from 0 to 5.
P4VTextController *CashTenderFields::controllerWithAmount(double amount, QObject *parent)
{
    // QString::number() writes a "." whatever the system locale, matching the keypad's own decimal
    // key.
    const QString text = QString::number(amount, 'f', 2);
    auto *controller = new P4VTextController(QString(), parent);
    controller->setValue(P4VTextValue{text, 0, int(text.size())});
    return controller;
}

// ---- orderModalPrimaryFooter -------------------------------------------------------------------

SolidSiteBtn *orderModalPrimaryFooter(const QString &label, std::function<void()> onTap, QWidget *parent)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.onTap = std::move(onTap);
    options.background = p4vInk();
    options.textColor = Qt::white;
    auto *button = new SolidSiteBtn(std::move(options), parent);
    // Takes the full width of the dialog while its height stays at the button's own hint.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

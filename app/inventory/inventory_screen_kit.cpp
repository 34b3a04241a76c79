/*
 * Draws the small buttons, table rows and cells of the catalogue screens, supplies their colours,
 * and asks before a deletion. The colour functions read the theme on each call and the paint
 * methods call them on each repaint, so default colours follow the theme while colours passed by a
 * caller stay as given. confirmInventoryDelete puts its panel into a builder, hands that to a
 * sheet or a dialog and waits; the panel's two buttons close it with the bool that the coroutine
 * returns.
 */
#include "inventory/inventory_screen_kit.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/dialogs.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/rayon_color_dot.h"
#include "core/theme.h"
#include "inventory/inventory_modal_kit.h"

// An empty onTap leaves the signal unconnected, since calling an empty std::function would throw.
// With Qt::TabFocus the button is reached by keyboard, while a mouse click leaves the focus where
// it was.
InventorySmallActionButton::InventorySmallActionButton(char32_t icon, const QString &tooltip, std::function<void()> onTap,
                                                       QColor color, QColor border, QWidget *parent)
    : QAbstractButton(parent), m_icon(p4vOutlineIcon(icon)), m_color(color), m_border(border)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QSize InventorySmallActionButton::sizeHint() const
{
    return p4vScaledSize(28, 26);
}

void InventorySmallActionButton::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void InventorySmallActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.isValid() ? m_color : inventoryTextPrimary();
    QPen pen(m_border.isValid() ? m_border : inventoryCardBorder());
    pen.setWidthF(p4vScaled(1));
    painter.setPen(pen);
    painter.setBrush(underMouse() ? p4vBadgeBackground(ink) : m_fill.isValid() ? m_fill : QColor(Qt::transparent));
    const double radius = p4vScaled(m_fill.isValid() ? 5 : 7);
    // A pen draws half its width on each side of the path, so the half-pixel inset keeps a 1 px
    // outline inside the widget instead of clipping it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p4vPaintIcon(painter, QRectF(rect()), m_icon, p4vScaled(14), ink);
}

InventoryTableLine::InventoryTableLine(QColor fill, bool rule, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_rule(rule)
{
}

void InventoryTableLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(6);
    if (m_fill.isValid() && m_fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    // The property is dynamic: unset, it reads as false, and setting it doesn't repaint by itself,
    // so the caller has to call update() too.
    if (property("highlighted").toBool()) {
        QPen pen(inventoryCardBorder());
        pen.setWidthF(p4vScaled(1.2));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
    } else if (m_rule) {
        painter.fillRect(QRectF(0, height() - 1, width(), 1), inventoryCardBorder());
    }
}

// Returns a cell with no parent, which the caller has to put in a layout. The width includes the
// side margins: 100 leaves 92 for the content. With null content the cell stays empty but still
// holds its column's width.
QWidget *inventoryFixedCell(QWidget *content, double width, bool atEnd)
{
    auto *box = new QWidget();
    box->setFixedWidth(p4vScaledPx(width));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(p4vScaledMargins(4, 0, 4, 0));
    layout->setSpacing(p4vScaledPx(6));
    if (atEnd)
        layout->addStretch();
    if (content)
        layout->addWidget(content);
    if (!atEnd)
        layout->addStretch();
    return box;
}

QWidget *inventorySidewaysTable(QWidget *table, QWidget *parent)
{
    auto *sideways = new QScrollArea(parent);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidget(table);
    // Keeps the table at its own width, so that a wide one scrolls instead of being squeezed into
    // the viewport; adjustSize below then has to give it that size.
    sideways->setWidgetResizable(false);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->viewport()->setAutoFillBackground(false);
    table->adjustSize();
    // Measured once, with some room beneath for the horizontal scroll bar. A table that grows
    // afterwards needs a new minimum, as the vertical bar is off.
    sideways->setMinimumHeight(table->sizeHint().height() + p4vScaledPx(14));
    return sideways;
}

// message and title come by value because a coroutine suspends: its frame keeps its own copies,
// where references could outlive their strings.
QCoro::Task<bool> confirmInventoryDelete(QWidget *context, QString message, QString title)
{
    const P4VDialogBuilder builder = [message, title]() -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("inventoryDeleteConfirm"));
        box->setAutoFillBackground(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, Qt::white);
        box->setPalette(palette);
        box->setMaximumWidth(p4vScaledPx(520));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(p4vScaledMargins(14, 14, 14, 16));
        column->setSpacing(0);
        column->addWidget(inventoryModalHeader(title));
        auto *body = new QWidget(box);
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(p4vScaledMargins(2, 0, 2, 0));
        lines->setSpacing(p4vScaledPx(12));
        QLabel *text = p4vPlainLabel(message, 14, 400, p4vInk(), body);
        text->setWordWrap(true);
        lines->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(p4vScaledPx(8));
        // The callbacks belong to buttons inside the panel they close; the guarded pointer turns a
        // call after the panel's destruction into a no-op.
        QPointer<QWidget> self(box);
        auto *cancel = new OutlineSiteBtn(QStringLiteral("Annuler"), p4vDangerRed(), [self] {
            if (self)
                inventoryClosePanel(self, false);
        }, 15);
        auto *remove = new SolidSiteBtn(SolidSiteBtn::Options{.label = QStringLiteral("Supprimer"),
                                                              .onTap = [self] {
                                                                  if (self)
                                                                      inventoryClosePanel(self, true);
                                                              },
                                                              .background = p4vDangerRed(),
                                                              .fontSize = 15});
        buttons->addWidget(cancel, 1);
        buttons->addWidget(remove, 1);
        // Only here do the two buttons get body as their parent, because their layout stood alone
        // until now.
        lines->addLayout(buttons);
        column->addWidget(body);
        return box;
    };
    QPointer<QWidget> screen(context);
    if (!screen)
        co_return false;
    if (p4vIsPhone(context)) {
        QCoro::Task<std::optional<bool>> showing = showInventorySideModal(context, builder, false, true);
        const std::optional<bool> answer = co_await showing;
        co_return answer.value_or(false);
    }
    QCoro::Task<std::optional<bool>> showing = p4vShowDialog<bool>(context, builder);
    const std::optional<bool> answer = co_await showing;
    co_return answer.value_or(false);
}

QColor inventoryCardBorder()
{
    // fromRgba reads 0xAARRGGBB and keeps the alpha, which the plain QRgb constructor would drop.
    // 0x1A is 26, about 10 %, so both themes use the same strength.
    return p4vTheme().isDark() ? QColor(255, 255, 255, 26) : QColor::fromRgba(0x1A06070Bu);
}

QColor inventoryTextPrimary()
{
    return p4vTheme().isDark() ? QColor(Qt::white) : QColor::fromRgba(0xFF06070Bu);
}

QColor inventoryTextMuted()
{
    return p4vTheme().isDark() ? QColor(255, 255, 255, 153) : QColor::fromRgba(0x9906070Bu);
}

QColor inventoryCardBg()
{
    return p4vTheme().isDark() ? QColor::fromRgba(0xFF06070Bu) : QColor::fromRgba(0xFFF7F7F7u);
}

QColor inventoryVarColorForUi(const QString &key)
{
    // "Second-border" becomes "second" and gets the muted colour. Only the two words are tested in
    // this form; the palette lookup below receives the key as it came.
    const QString word = key.trimmed().toLower().remove(QStringLiteral("-border"));
    if (word == QLatin1String("defaut"))
        return inventoryTextPrimary();
    if (word == QLatin1String("second"))
        return inventoryTextMuted();
    const QString paletteKey = inventoryPaletteKey(key);
    if (paletteKey.isEmpty())
        return inventoryCardBorder();
    return inventoryColorFromCss(paletteKey);
}

// The effect takes in the widget's children and leaves its place in the layout, so neighbours
// don't move even at opacity 0. The widget owns its effect: each call deletes the previous one.
void inventorySetDragFade(QWidget *widget, double opacity)
{
    if (!widget)
        return;
    if (opacity >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

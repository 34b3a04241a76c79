/*
 * Draws the program's own buttons on a shared base that holds the tap callback, the busy state and
 * the spinner. Mouse clicks and the Enter and Space keys meet in tapped(), which checks that taps
 * are accepted before it runs the callback. Each kind of button measures itself in sizeHint() and
 * paints from the same fonts, icon sizes and gaps, so a change to one of these needs the other as
 * well. Labels are elided when the width falls short.
 */
#include "core/buttons.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/display_scale.h"
#include "core/kit_paint.h"
#include "core/spinner_phase.h"
#include "core/theme.h"

double p4vResponsiveFontSize(double fontSize, bool phone)
{
    // Only a size of exactly 19 adapts, to 16 on a phone; 18 or 20 stays as it is everywhere.
    return fontSize == 19 ? (phone ? 16 : 19) : fontSize;
}

// ---- base ----------------------------------------------------------------------------------

P4VPaintedButton::P4VPaintedButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Keys do not come through here: keyPressEvent() calls tapped() itself.
    connect(this, &QAbstractButton::clicked, this, &P4VPaintedButton::tapped);
    p4vOnThemeChanged(this, [this] { relook(); });
}

void P4VPaintedButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Without a callback the button shows the plain arrow, as nothing would happen on a click.
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void P4VPaintedButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The spinner is made on the first busy state, so a button that is never busy has none. Later
    // changes stop or restart the same one.
    if (!m_spin && busy)
        m_spin = new P4VSpinnerPhase(this, 1400, true);
    else if (m_spin)
        m_spin->setTurning(busy);
    update();
}

double P4VPaintedButton::spinnerPhase() const
{
    return m_spin ? m_spin->value() : 0;
}

void P4VPaintedButton::relook()
{
    // Text and icon sizes may have changed with the look, so the layout has to ask for the size
    // again before the repaint.
    updateGeometry();
    update();
}

void P4VPaintedButton::tapped()
{
    if (acceptsTaps() && m_onTap) {
        // The callback may close the dialog holding this button: keep a copy alive.
        auto onTap = m_onTap;
        onTap();
    }
}

void P4VPaintedButton::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, and the button does not enter its pressed
    // state.
    if (!acceptsTaps()) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void P4VPaintedButton::keyPressEvent(QKeyEvent *event)
{
    // Acts on the press, and only the first one while a key is held. Returning before the base
    // class matters for Space: the base would mark the button as down and click on release,
    // running the callback a second time.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && !event->isAutoRepeat()) {
        tapped();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void P4VPaintedButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Fonts and the phone test are asked for with this widget as context, so a new parent can
    // change the size.
    if (event->type() == QEvent::ParentChange)
        relook();
}

namespace {
QFont buttonFont(double size, int weight, const QWidget *context)
{
    return p4vFont(size, weight, context);
}

void paintPressTint(QPainter &painter, const QPainterPath &shape, const QColor &ink, bool down)
{
    // Press feedback only; hovering never tints.
    if (down)
        painter.fillPath(shape, p4vWithOpacity(ink, 0.12));
}
} // namespace

// ---- SolidSiteBtn ----------------------------------------------------------------------------

SolidSiteBtn::SolidSiteBtn(Options options, QWidget *parent) : P4VPaintedButton(parent), m_options(std::move(options))
{
    // The base holds the callback that runs; the options keep a copy of their own.
    setOnTap(m_options.onTap);
    setBusy(m_options.busy);
    setAccessibleName(m_options.label);
}

void SolidSiteBtn::setLabel(const QString &label)
{
    m_options.label = label;
    // The label is painted by hand, so assistive tools learn of it only through the accessible
    // name.
    setAccessibleName(label);
    relook();
}

void SolidSiteBtn::setOnTapAction(std::function<void()> onTap)
{
    // Copied first, because the next line moves the parameter away.
    m_options.onTap = onTap;
    setOnTap(std::move(onTap));
}

void SolidSiteBtn::setBusyState(bool busy)
{
    m_options.busy = busy;
    setBusy(busy);
}

double SolidSiteBtn::effectiveFontSize() const
{
    return p4vResponsiveFontSize(m_options.fontSize, p4vIsPhone(this));
}

QSize SolidSiteBtn::sizeHint() const
{
    // The busy state is left out of the measure, so the button keeps its size while the spinner
    // replaces the label.
    const QFontMetricsF fm(buttonFont(effectiveFontSize(), 400, this));
    double width = fm.horizontalAdvance(m_options.label);
    if (m_options.icon)
        width += p4vScaled(p4vResolveIcon(*m_options.icon, m_options.iconSize ? *m_options.iconSize : effectiveFontSize(),
                                          false, false, true)
                               .size + 8);
    // 16 on each side, while painting insets by only 8: the label has some slack before it is
    // elided.
    width += p4vScaled(32);
    // A vertical padding of 4 gives 40 + 8 = 48 before scaling.
    return {int(std::ceil(width)), int(std::lround(p4vScaled(40 + 2 * m_options.verticalPadding)))};
}

QSize SolidSiteBtn::minimumSizeHint() const
{
    // The width may shrink far below the label, which is then elided; the height may not.
    return {int(p4vScaled(40)), sizeHint().height()};
}

void SolidSiteBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = p4vScaled(12);
    const double bw = p4vScaled(m_options.borderWidth);
    // A stroke lies half on each side of its path, so the box moves in by half the border to keep
    // the line inside the widget: a border of 2 moves it in by 1.
    QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, m_options.background);
    if (bw > 0 && m_options.borderColor && m_options.borderColor->alpha() > 0)
        painter.strokePath(shape, QPen(*m_options.borderColor, bw));
    paintPressTint(painter, shape, m_options.textColor, isDown());
    // Drawn after the border and on the same path, so the focus ring lies over it.
    if (hasFocus())
        painter.strokePath(shape, QPen(p4vWithOpacity(m_options.textColor, 0.35), p4vScaled(1.5)));

    const QRectF content = QRectF(rect()).adjusted(p4vScaled(8), p4vScaled(m_options.verticalPadding), -p4vScaled(8),
                                                   -p4vScaled(m_options.verticalPadding));
    // The spinner takes the place of both the icon and the label.
    if (isBusy()) {
        const double s = p4vScaled(18);
        p4vPaintSpinner(painter, QRectF(content.center().x() - s / 2, content.center().y() - s / 2, s, s),
                        m_options.textColor, p4vScaled(2), spinnerPhase());
        return;
    }
    const double fontSize = effectiveFontSize();
    const QFont font = buttonFont(fontSize, 400, this);
    painter.setFont(font);
    painter.setPen(m_options.textColor);
    const QFontMetricsF fm(font);
    double iconSide = 0;
    P4VIconDraw icon;
    if (m_options.icon) {
        icon = p4vResolveIcon(*m_options.icon, m_options.iconSize ? *m_options.iconSize : fontSize, false, false, true);
        // Uses the size the resolver returned, as sizeHint() does, since it may differ from the
        // one asked for.
        iconSide = p4vScaled(icon.size);
    }
    const double gap = m_options.icon ? p4vScaled(8) : 0;
    // What the icon and gap leave for the text; in a very narrow button this is 0 and not
    // negative.
    const double textRoom = std::max(0.0, content.width() - iconSide - gap);
    const QString text = fm.elidedText(m_options.label, Qt::ElideRight, textRoom);
    const double textWidth = fm.horizontalAdvance(text);
    // Icon, gap and text are centred as one group: 20 + 8 + 100 = 128 in a content width of 200
    // starts 36 from its left edge.
    double x = content.center().x() - (iconSide + gap + textWidth) / 2;
    if (m_options.icon) {
        p4vPaintIcon(painter, QRectF(x, content.center().y() - iconSide / 2, iconSide, iconSide), icon.glyph, iconSide,
                     m_options.textColor);
        x += iconSide + gap;
    }
    // One pixel more than measured, so that rounding does not clip the last letter.
    painter.drawText(QRectF(x, content.top(), textWidth + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---- OutlineSiteBtn --------------------------------------------------------------------------

OutlineSiteBtn::OutlineSiteBtn(const QString &label, const QColor &color, std::function<void()> onTap, double fontSize,
                               QWidget *parent)
    : P4VPaintedButton(parent), m_color(color), m_fontSize(fontSize)
{
    // This button keeps its label in QAbstractButton's text, which sizeHint() and paintEvent()
    // read back.
    setText(label);
    setAccessibleName(label);
    setOnTap(onTap);
}

double OutlineSiteBtn::effectiveFontSize() const
{
    return p4vResponsiveFontSize(m_fontSize, p4vIsPhone(this));
}

QSize OutlineSiteBtn::sizeHint() const
{
    const QFontMetricsF fm(buttonFont(effectiveFontSize(), 400, this));
    // 16 on each side of the text, twice what painting keeps clear, so at this width the label is
    // not elided.
    return {int(std::ceil(fm.horizontalAdvance(text()) + p4vScaled(32))), int(std::lround(p4vScaled(40)))};
}

QSize OutlineSiteBtn::minimumSizeHint() const
{
    return {int(p4vScaled(40)), int(std::lround(p4vScaled(40)))};
}

void OutlineSiteBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double bw = p4vScaled(1.5);
    const double radius = p4vScaled(12);
    QPainterPath shape;
    // Inset by half the border so that the outer half of the line is not cut off at the widget's
    // edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius, radius);
    paintPressTint(painter, shape, m_color, isDown());
    painter.strokePath(shape, QPen(m_color, bw));
    const QFont font = buttonFont(effectiveFontSize(), 400, this);
    painter.setFont(font);
    painter.setPen(m_color);
    const QRectF content = QRectF(rect()).adjusted(p4vScaled(8), 0, -p4vScaled(8), 0);
    painter.drawText(content, Qt::AlignCenter, QFontMetricsF(font).elidedText(text(), Qt::ElideRight, content.width()));
}

// ---- card actions ----------------------------------------------------------------------------

P4VCompactActionStyle p4vCompactCardActionStyle(std::optional<QColor> color)
{
    // A given colour serves for both the text and the border; without one they follow the current
    // theme, so the result should be asked for again after a theme change.
    const P4VTheme &theme = p4vTheme();
    P4VCompactActionStyle style;
    style.foreground = color ? *color : theme.onSurface;
    style.border = color ? *color : theme.outline;
    return style;
}

P4VCardActionButton::P4VCardActionButton(std::function<void()> onPressed, P4VIcon *icon, const QString &label,
                                         std::optional<P4VCompactActionStyle> style, QWidget *parent)
    : P4VPaintedButton(parent), m_icon(icon), m_label(label), m_style(std::move(style))
{
    setOnTap(onPressed);
    // Having no callback disables the button, which also selects the faded colours used below.
    setEnabled(static_cast<bool>(onPressed));
    setAccessibleName(label);
    if (m_icon) {
        // The button takes ownership of the icon, and the new parent hides it until show() is
        // called.
        m_icon->setParent(this);
        // Presses on the icon fall through to the button; otherwise the icon would be a dead spot
        // in it.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Desktop controls keep the icon's own size (16 when it has none).
        if (!m_icon->requestedSize())
            m_icon->setIconSize(16.0);
        m_icon->show();
    }
    // The base already repaints on a theme change, but the icon is a separate widget whose palette
    // has to be set again.
    p4vOnThemeChanged(this, [this] { placeIcon(); });
    placeIcon();
}

// Starts from the compact style of the current theme at each call, so no colour is kept across a
// theme change. From the caller's style only a valid background is taken; its other values have no
// effect. A size given to setLabelSize() comes last and wins.
P4VCompactActionStyle P4VCardActionButton::effectiveStyle() const
{
    P4VCompactActionStyle style = p4vCompactCardActionStyle();
    // Only what the compact style leaves unset comes from the caller.
    if (m_style && m_style->background.isValid())
        style.background = m_style->background;
    if (m_labelSize)
        style.fontSize = *m_labelSize;
    return style;
}

void P4VCardActionButton::setLabelSize(double size)
{
    m_labelSize = size;
    updateGeometry();
    // The icon sits beside a centred label, so a wider or narrower label moves it.
    placeIcon();
    update();
}

QSize P4VCardActionButton::sizeHint() const
{
    const P4VCompactActionStyle style = effectiveStyle();
    const QFontMetricsF fm(p4vFont(style.fontSize, style.fontWeight, this));
    double width = p4vScaled(2 * style.paddingHorizontal) + fm.horizontalAdvance(m_label);
    // The icon's hint is added as it is, in window pixels; only the gap needs scaling.
    if (m_icon)
        width += m_icon->sizeHint().width() + p4vScaled(6);
    return {int(std::ceil(width)), int(std::lround(p4vScaled(style.minHeight)))};
}

QSize P4VCardActionButton::minimumSizeHint() const
{
    const P4VCompactActionStyle style = effectiveStyle();
    // Room for the icon and the side padding only: the label may disappear entirely.
    int width = int(p4vScaled(2 * style.paddingHorizontal));
    if (m_icon)
        width += m_icon->sizeHint().width();
    return {width, int(std::lround(p4vScaled(style.minHeight)))};
}

void P4VCardActionButton::resizeEvent(QResizeEvent *event)
{
    P4VPaintedButton::resizeEvent(event);
    placeIcon();
}

void P4VCardActionButton::placeIcon()
{
    if (!m_icon)
        return;
    const P4VCompactActionStyle style = effectiveStyle();
    // An icon with a colour of its own keeps it; the others get the label's colour through the
    // palette, faded to 38% while the button is disabled.
    if (!m_icon->requestedColor()) {
        QPalette pal = m_icon->palette();
        pal.setColor(m_icon->foregroundRole(), isEnabled() ? style.foreground : p4vWithOpacity(style.foreground, 0.38));
        m_icon->setPalette(pal);
    }
    const QSize s = m_icon->sizeHint();
    const QFontMetricsF fm(p4vFont(style.fontSize, style.fontWeight, this));
    const double content = s.width() + p4vScaled(6) + fm.horizontalAdvance(m_label);
    // Centres icon and label together but keeps the side padding. Leaving scaling aside, 16 + 6 +
    // 60 = 82 in a width of 200 starts at 59; in a width of 90 it would start at 4, so the padding
    // applies if it is larger.
    const double left = std::max(p4vScaled(style.paddingHorizontal), (width() - content) / 2);
    m_icon->setGeometry(int(left), (height() - s.height()) / 2, s.width(), s.height());
}

void P4VCardActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VCompactActionStyle style = effectiveStyle();
    const QColor fg = isEnabled() ? style.foreground : p4vWithOpacity(style.foreground, 0.38);
    const QColor border = isEnabled() ? style.border : p4vWithOpacity(style.border, 0.12);
    const double radius = p4vScaled(style.radius);
    QPainterPath shape;
    // Half a pixel in, so that the one-pixel border falls on whole pixels and looks crisp.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (style.background.isValid())
        painter.fillPath(shape, style.background);
    paintPressTint(painter, shape, fg, isDown());
    painter.strokePath(shape, QPen(border, 1));
    const QFont font = p4vFont(style.fontSize, style.fontWeight, this);
    painter.setFont(font);
    painter.setPen(fg);
    const QFontMetricsF fm(font);
    // QRect::right() is the last column inside the icon, so 1 is added to reach its edge. Starting
    // from the icon's real geometry keeps the text in step with placeIcon() and its rounding.
    const double iconRight = m_icon ? m_icon->geometry().right() + 1 + p4vScaled(6) : 0;
    const double contentWidth = (m_icon ? m_icon->width() + p4vScaled(6) : 0) + fm.horizontalAdvance(m_label);
    // With an icon the text follows it; without one the text is centred by the same rule
    // placeIcon() uses.
    double left = m_icon ? iconRight : std::max(p4vScaled(style.paddingHorizontal), (width() - contentWidth) / 2);
    // Ends at the right padding; a longer label is elided to this room.
    const double room = std::max(0.0, width() - p4vScaled(style.paddingHorizontal) - left);
    painter.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fm.elidedText(m_label, Qt::ElideRight, room));
}

CardHeaderAction::CardHeaderAction(Options options, QWidget *parent)
    : P4VPaintedButton(parent), m_options(std::move(options))
{
    setOnTap(m_options.onTap);
    setBusy(m_options.busy);
    if (!m_options.tooltip.isEmpty())
        setToolTip(m_options.tooltip);
    // A button that shows only an icon is announced by its tooltip.
    setAccessibleName(!m_options.label.isEmpty() ? m_options.label : m_options.tooltip);
}

void CardHeaderAction::setBusyState(bool busy)
{
    // sizeHint() reads the option and paintEvent() reads the base's state, so both have to be set
    // together.
    m_options.busy = busy;
    setBusy(busy);
}

void CardHeaderAction::setOnTapAction(std::function<void()> onTap)
{
    m_options.onTap = onTap;
    setOnTap(std::move(onTap));
}

QColor CardHeaderAction::effectiveColor() const
{
    const P4VTheme &theme = p4vTheme();
    // The colour depends on whether there is a callback and not on the busy state, so a busy
    // action with a callback keeps the full text colour.
    if (m_options.onTap)
        return theme.onSurface;
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

QSize CardHeaderAction::sizeHint() const
{
    const int h = int(std::lround(p4vScaled(36)));
    if (m_options.label.isEmpty())
        return {h, h};
    const QFontMetricsF fm(p4vFont(14, 400, this));
    // The ring and the icon may differ in size, so the width counts the one being shown.
    const double lead = m_options.busy ? p4vScaled(m_options.ringSize)
                                       : p4vScaled(p4vResolveIcon(m_options.icon, m_options.iconSize, false, false, true).size);
    // The 22 is the margin of 11 that paintEvent() leaves on each side: with an icon of 16 and a
    // label of 50 the width is 22 + 16 + 6 + 50 = 94 before scaling.
    return {int(std::ceil(p4vScaled(22) + lead + p4vScaled(6) + fm.horizontalAdvance(m_options.label))), h};
}

void CardHeaderAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = effectiveColor();
    const double radius = p4vScaled(9);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The second test drops the tint if the button stops accepting taps while it is still held
    // down.
    paintPressTint(painter, shape, color, isDown() && acceptsTaps());
    painter.strokePath(shape, QPen(m_options.borderColor.value_or(p4vTheme().outline), 1));

    const double lead = isBusy() ? p4vScaled(m_options.ringSize)
                                 : p4vScaled(p4vResolveIcon(m_options.icon, m_options.iconSize, false, false, true).size);
    double x;
    // Alone, the icon or ring is centred; with a label it starts at the left margin and the text
    // follows.
    if (m_options.label.isEmpty()) {
        x = (width() - lead) / 2;
    } else {
        x = p4vScaled(11);
    }
    const QRectF leadBox(x, (height() - lead) / 2, lead, lead);
    if (isBusy())
        p4vPaintSpinner(painter, leadBox, color, p4vScaled(1.6), spinnerPhase());
    else {
        const P4VIconDraw draw = p4vResolveIcon(m_options.icon, m_options.iconSize, false, false, true);
        p4vPaintIcon(painter, leadBox, draw.glyph, p4vScaled(draw.size), color);
    }
    if (!m_options.label.isEmpty()) {
        const QFont font = p4vFont(14, 400, this);
        painter.setFont(font);
        painter.setPen(color);
        // QRectF::right() is the true edge, so no extra pixel is added here, unlike with the
        // integer rectangle of a card action's icon.
        const double left = leadBox.right() + p4vScaled(6);
        const double room = std::max(0.0, width() - p4vScaled(11) - left);
        painter.drawText(QRectF(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(m_options.label, Qt::ElideRight, room));
    }
}

/*
 * Builds the page, card, fields, labels and buttons that the sign-in forms are made of, and wires
 * Enter, Tab order and first focus for them. A widget that follows the theme keeps its look in one
 * styling function, run once at construction and again from a p4vOnThemeChanged callback; the
 * wrapping button only repaints, since it reads the theme while painting. Sizes are given in
 * logical pixels and go through px() or p4vScaled() where they are applied. Being busy is
 * expressed by disabling the submit button, and the Enter wiring relies on that state.
 */
#include "signin/signin_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/theme.h"

namespace {

int px(double logical)
{
    return p4vScaledPx(logical);
}

// Works on a copy of the widget's palette, so the other colour roles stay as they were.
void setWindowColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
}

} // namespace

// ---- P4VCardPage -------------------------------------------------------------------------------

void p4vFillWithThemeBackground(QWidget *page)
{
    // Without auto-fill a child widget leaves its background to whatever lies behind it, and the
    // Window colour would not be painted. The colour is set once here; P4VCardPage follows later
    // theme changes through its own restyle().
    page->setAutoFillBackground(true);
    setWindowColor(page, p4vTheme().background);
}

P4VCardPage::P4VCardPage(double cardMaxWidth, QWidget *parent) : QWidget(parent)
{
    p4vFillWithThemeBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_scroll = p4vTransparentScrollArea(this);
    outer->addWidget(m_scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(px(16), px(16), px(16), px(16));
    // This stretch and the one added last share the spare height equally, which centres the card,
    // or the ring in its place, vertically.
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_card = new P4VCard;
    m_card->setMaximumWidth(px(cardMaxWidth + 6)); // the shadow's room on both sides
    // Maximum makes the size hint the upper limit, so a tall window gives its spare height to the
    // stretches and not to the card.
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *inner = new QWidget;
    m_cardLayout = new QVBoxLayout(inner);
    m_cardLayout->setContentsMargins(px(20), px(22), px(20), px(20));
    m_cardLayout->setSpacing(px(12));
    m_card->setChild(inner);
    // With factors 1, 1000 and 1, a row of 1002 px gives the card about 1000 until its maximum
    // width stops it; the two sides then split what is left.
    row->addWidget(m_card, 1000); // as wide as allowed, the rest around it
    row->addStretch(1);
    column->addLayout(row);
    m_ring = new P4VProgressRing(26, 2.5);
    m_ring->hide();
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // setWidget() switches auto-fill on for the widget it takes, so it has to be switched off
    // again after this call; the earlier setting alone would be lost.
    m_scroll->setWidget(content);
    // The page paints the background, so a theme change shows through the scroll area.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    p4vOnThemeChanged(this, [this] { restyle(); });
}

// The card is hidden and not destroyed, so whatever its fields hold is still there when it comes
// back.
void P4VCardPage::setRingOnly(bool ringOnly)
{
    m_ringOnly = ringOnly;
    m_card->setVisible(!ringOnly);
    m_ring->setVisible(ringOnly);
}

void P4VCardPage::restyle()
{
    setWindowColor(this, p4vTheme().background);
    update();
}

// ---- fields, lines, buttons --------------------------------------------------------------------

namespace {

// Replaces both the palette entries and the whole style sheet, so it can run any number of times.
// The palette carries the placeholder and selection colours, which the sheet does not name.
// HexArgb writes #AARRGGBB, so a translucent theme colour keeps its alpha.
void styleAuthField(QLineEdit *edit)
{
    const P4VTheme &theme = p4vTheme();
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, theme.onSurfaceVariant);
    pal.setColor(QPalette::Text, theme.onSurface);
    pal.setColor(QPalette::Base, theme.background);
    pal.setColor(QPalette::Highlight, theme.selection);
    pal.setColor(QPalette::HighlightedText, theme.onSurface);
    edit->setPalette(pal);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px; "
                                       "padding: %4px %5px; lineedit-password-character: 8226; }")
                            .arg(theme.background.name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb))
                            .arg(px(theme.input.radius))
                            .arg(px(theme.input.paddingVertical))
                            .arg(px(theme.input.paddingHorizontal)));
}

} // namespace

QLineEdit *p4vAuthField(const QString &hint, QWidget *parent, bool obscured)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFont(p4vFont(15, kP4VRegularWeight, parent));
    // The theme can raise the height but not lower it below 40 logical pixels: 36 gives 40, 48
    // stays 48.
    edit->setMinimumHeight(px(std::max(40.0, p4vTheme().input.minHeight)));
    if (obscured) {
        edit->setEchoMode(QLineEdit::Password);
        // The hints ask an on-screen keyboard not to predict words or capitalise, which would
        // reveal or alter the typed password.
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    styleAuthField(edit);
    p4vOnThemeChanged(edit, [edit] { styleAuthField(edit); });
    return edit;
}

QLabel *p4vMutedLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text shows characters such as "<" literally; with the default format a label may take
    // its text for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(p4vFont(14, kP4VRegularWeight, parent));
    auto restyle = [label] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, p4vTheme().onSurfaceVariant);
        label->setPalette(pal);
    };
    restyle();
    p4vOnThemeChanged(label, restyle);
    return label;
}

P4VTextButton::P4VTextButton(const QString &text, QWidget *parent, bool dimmed) : QPushButton(text, parent), m_dimmed(dimmed)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // TabFocus leaves the button reachable by keyboard, while a mouse click does not take the
    // focus out of the field being edited.
    setFocusPolicy(Qt::TabFocus);
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

void P4VTextButton::setUnderlined(bool underlined)
{
    m_underlined = underlined;
    restyle();
}

void P4VTextButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The sheet has no rule for the disabled state, so the colour must be computed again. Reacting
    // to EnabledChange alone also matters because restyle() sets a font and a sheet, which raise
    // change events of their own.
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

// The disabled colour wins over both the dimmed and the primary one. The underline is applied on
// each run because the font is fetched afresh.
void P4VTextButton::restyle()
{
    const P4VTheme &theme = p4vTheme();
    QColor color = m_dimmed ? theme.onSurfaceVariant : theme.primary;
    if (!isEnabled())
        color = p4vWithOpacity(theme.onSurface, 0.38);
    QFont font = p4vFont(14, kP4VRegularWeight, this);
    font.setUnderline(m_underlined);
    setFont(font);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1; padding: 0 %2px; "
                                 "min-height: %3px; border-radius: %4px; text-align: center; }"
                                 "QPushButton:pressed { background: %5; }")
                      .arg(color.name(QColor::HexArgb))
                      .arg(px(theme.button.paddingHorizontal))
                      .arg(px(theme.button.minHeight))
                      .arg(px(theme.button.radius))
                      .arg(p4vWithOpacity(theme.onSurface, 0.08).name(QColor::HexArgb)));
}

P4VErrorBox::P4VErrorBox(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFont(p4vFont(14, kP4VRegularWeight, parent));
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: %4px %5px; }")
                      .arg(p4vDangerRed().name(QColor::HexArgb), p4vWithOpacity(p4vDangerRed(), 0.1).name(QColor::HexArgb))
                      .arg(px(10))
                      .arg(px(10))
                      .arg(px(12)));
    hide();
}

void P4VErrorBox::setError(const QString &text)
{
    // Trimming comes before the test, so a text of spaces alone hides the box, and error() returns
    // the trimmed form.
    const QString trimmed = text.trimmed();
    setText(trimmed);
    setVisible(!trimmed.isEmpty());
}

SolidSiteBtn *p4vPrimaryButton(const QString &label, std::function<void()> onTap, QWidget *parent)
{
    SolidSiteBtn::Options options;
    options.label = label;
    options.onTap = std::move(onTap);
    options.background = p4vTheme().primary;
    options.textColor = p4vTheme().onPrimary;
    options.verticalPadding = 1; // 42 px high
    options.fontSize = 15;
    auto *button = new SolidSiteBtn(std::move(options), parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Ending the busy state enables the button unconditionally, even if it had been disabled for
// another reason before.
void p4vSetButtonBusy(SolidSiteBtn *button, bool busy)
{
    button->setBusyState(busy);
    button->setEnabled(!busy);
}

// ---- keyboard ----------------------------------------------------------------------------------

void p4vWireFormKeyboard(const QList<QLineEdit *> &fields, QAbstractButton *submit, const QList<QWidget *> &tabOrder)
{
    // The connections belong to the fields, which may outlive the button; the QPointer then turns
    // null and Enter does nothing. Each call adds new connections, so wire a form once, or Enter
    // clicks several times.
    const QPointer<QAbstractButton> target(submit);
    for (QLineEdit *field : fields) {
        QObject::connect(field, &QLineEdit::returnPressed, field, [target] {
            // click() does nothing on a disabled button: the busy guard of the pointer holds here too.
            if (target && target->isVisible())
                target->click();
        });
    }
    // Links neighbours from front to back: A, B, C gives A to B, then B to C. A list of none or
    // one links nothing.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
}

void p4vFocusFirstField(QWidget *page, QLineEdit *first)
{
    // isVisible() is false until the page itself is shown, so a call made earlier has no effect.
    if (!first || !first->isVisible() || !first->isEnabled())
        return;
    // The window's own focus widget is asked, which is known even while the window is inactive.
    // Only a focused line edit inside the page blocks the move; a focused button does not.
    const QWidget *focused = page->window() ? page->window()->focusWidget() : nullptr;
    if (focused && page->isAncestorOf(focused) && qobject_cast<const QLineEdit *>(focused))
        return;
    first->setFocus(Qt::OtherFocusReason);
}

// ---- P4VWrappingTextButton ---------------------------------------------------------------------

namespace {

// Used for both measuring and painting, so the lines break at the same places in each.
constexpr int kWrapFlags = Qt::AlignCenter | Qt::TextWordWrap;

int wrapPadding()
{
    return px(p4vTheme().button.paddingHorizontal);
}

} // namespace

P4VWrappingTextButton::P4VWrappingTextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(p4vFont(14, kP4VRegularWeight, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    p4vOnThemeChanged(this, [this] { update(); });
}

QSize P4VWrappingTextButton::sizeHint() const
{
    // An advance of 200 with a padding of 16 gives 233, which leaves 201 for the text: the spare
    // pixel keeps a rounding difference from wrapping the last word.
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * wrapPadding() + 1;
    return {width, heightForWidth(width)};
}

QSize P4VWrappingTextButton::minimumSizeHint() const
{
    // Much narrower than a sentence on purpose of layout: the button may be squeezed, and
    // heightForWidth() then returns the height of the extra lines.
    return {px(60), px(p4vTheme().button.minHeight)};
}

int P4VWrappingTextButton::heightForWidth(int width) const
{
    // A width smaller than the padding still measures with 1 px. The height of 100000 is just a
    // bound the text does not reach. With a minimum of 40 at scale 1, one line of 18 gives max(40,
    // 30) = 40 and two lines give max(40, 48) = 48.
    const int inner = std::max(1, width - 2 * wrapPadding());
    const int textHeight = fontMetrics().boundingRect(QRect(0, 0, inner, 100000), kWrapFlags, text()).height();
    return std::max(px(p4vTheme().button.minHeight), textHeight + px(12));
}

void P4VWrappingTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const P4VTheme &theme = p4vTheme();
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vWithOpacity(theme.onSurface, 0.08));
        const double radius = p4vScaled(theme.button.radius);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    painter.setPen(isEnabled() ? theme.primary : p4vWithOpacity(theme.onSurface, 0.38));
    painter.setFont(font());
    // The same side inset as in heightForWidth(); a different one would wrap the text otherwise
    // than it was measured.
    painter.drawText(rect().adjusted(wrapPadding(), 0, -wrapPadding(), 0), kWrapFlags, text());
}

void P4VWrappingTextButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}


/*
 * Draws the lock screen from a state fixed at construction and turns taps and keys into calls on
 * the given actions. rebuildCard builds the card from that state, the theme and the view's size;
 * the constructor, a theme change and a resize that alters the card's measures run it. Nothing
 * here changes the typed code: a digit goes out through addDigit and shows once a view with the
 * new state replaces this one. While unlocking or logging out, the on-screen controls are disabled
 * and keyPressEvent holds back its own actions.
 */
#include "shell/app_lock_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/buttons.h"
#include "core/cards.h"
#include "core/display_scale.h"
#include "core/theme.h"

namespace {

// Lengths for a card at scale 1, in logical units; they are multiplied by the card scale, then by
// the display scale through the p4vScaled functions. A card of 330 leaves 330 - 2 * 22 = 286
// inside its padding.
constexpr double kCardMaxWidth = 330;
constexpr double kCardPadding = 22;
constexpr double kOuterMargin = 16;
constexpr double kKeyHeight = 38;
constexpr double kKeyGap = 6;
constexpr double kMarkerSide = 14;
constexpr double kMarkerGap = 12;
constexpr double kActionHeight = 40;

// Faded look of controls that cannot be used right now.
constexpr double kDisabledOpacity = 0.45;

// One digit key: a rounded tile with the digit centred.
class LockKey : public QAbstractButton {
public:
    LockKey(const QString &digit, double scale, QWidget *parent) : QAbstractButton(parent), m_scale(scale)
    {
        setText(digit);
        setAccessibleName(digit);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const P4VTheme &theme = p4vTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(kDisabledOpacity);
        const double border = p4vScaled(1);
        const double radius = p4vScaled(10 * m_scale);
        QPainterPath shape;
        // A stroke is centred on its path, so the shape lies half a border inside the widget;
        // otherwise the outer half of the outline would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
        const QColor fill = theme.isDark() ? p4vWithOpacity(p4vWhite(), 0.06) : theme.background;
        painter.fillPath(shape, fill);
        if (isDown())
            painter.fillPath(shape, p4vWithOpacity(theme.onSurface, 0.10));
        painter.strokePath(shape, QPen(hasFocus() ? p4vWithOpacity(theme.onSurface, 0.45) : theme.outline, border));
        painter.setPen(theme.onSurface);
        painter.setFont(p4vFont(18 * m_scale, 500, this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    double m_scale;
};

// The six code markers; the first ones filled, one per digit typed.
class LockMarkers : public QWidget {
public:
    LockMarkers(int filled, double scale, QWidget *parent) : QWidget(parent), m_filled(filled), m_scale(scale)
    {
        setObjectName(QStringLiteral("lockMarkers"));
        setAccessibleName(QStringLiteral("%1 / %2").arg(filled).arg(P4VAppLockView::kCodeLength));
        const double side = kMarkerSide * scale;
        // Six markers and five gaps: 6 * 14 + 5 * 12 = 144 at scale 1, 187.2 at 1.3.
        const double width = P4VAppLockView::kCodeLength * side + (P4VAppLockView::kCodeLength - 1) * kMarkerGap * scale;
        setFixedSize(p4vScaledSize(width, side));
    }
    int filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const P4VTheme &theme = p4vTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = p4vScaled(kMarkerSide * m_scale);
        const double gap = p4vScaled(kMarkerGap * m_scale);
        const double stroke = p4vScaled(1.5);
        for (int i = 0; i < P4VAppLockView::kCodeLength; ++i) {
            const QRectF box(i * (side + gap), 0, side, side);
            if (i < m_filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.onSurface);
                painter.drawEllipse(box);
            } else {
                painter.setPen(QPen(p4vWithOpacity(theme.onSurface, 0.28), stroke));
                painter.setBrush(Qt::NoBrush);
                // The ring is inset by half its stroke so that its outer edge has the diameter of
                // a filled marker.
                painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            }
        }
    }

private:
    int m_filled;
    double m_scale;
};

// An underlined text action.
class LockLink : public QAbstractButton {
public:
    LockLink(const QString &label, double scale, QWidget *parent) : QAbstractButton(parent), m_scale(scale)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Measured with the same labelFont that paintEvent uses, so the text fits; the width is
    // rounded up and includes 24 of padding, 12 on either side of the centred text.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(labelFont());
        return {int(std::ceil(fm.horizontalAdvance(text()) + p4vScaled(24 * m_scale))),
                int(std::lround(p4vScaled(34 * m_scale)))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const P4VTheme &theme = p4vTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(kDisabledOpacity);
        QColor color = theme.onSurfaceVariant;
        if (isDown() || hasFocus())
            color = theme.onSurface;
        painter.setPen(color);
        painter.setFont(labelFont());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont labelFont() const
    {
        QFont font = p4vFont(13 * m_scale, 400, this);
        font.setUnderline(true);
        return font;
    }
    double m_scale;
};

// Plain text keeps tags in an error message from being read as markup, and word wrap lets a long
// one grow downwards in the fixed-width column. QLabel draws its text in the palette's WindowText
// role, so the colour goes there.
QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// Sorting the two sides first gives the same result in portrait and landscape. A phone of 390 by
// 844 gets 1.0, one of 800 by 1280 gets 1.3 through its shorter side.
double p4vAppLockCardScale(const QSizeF &logicalScreen, bool phone)
{
    const double shorter = std::min(logicalScreen.width(), logicalScreen.height());
    const double longer = std::max(logicalScreen.width(), logicalScreen.height());
    return (shorter >= 700 || longer >= 1000 || !phone) ? 1.3 : 1.0;
}

// For the full inner width of 286 this gives (286 - 24) / 5 = 52.4. An inner width of 156 would
// give 26.4 and is raised to 42, so five keys no longer fit and rebuildCard puts fewer in a row.
double p4vAppLockKeyWidth(double availableWidth)
{
    return std::clamp((availableWidth - 24) / 5, 42.0, 80.0);
}

P4VAppLockView::P4VAppLockView(P4VAppLockViewState state, P4VAppLockViewActions actions, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("lockOverlay"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Rebuilt at each key: the new view takes the keyboard over from the old one.
    setFocusPolicy(Qt::StrongFocus);
    // Fonts and colours are set on the widgets when the card is built, so a new theme needs a new
    // card as well as a repaint of the background.
    p4vOnThemeChanged(this, [this] {
        rebuildCard();
        update();
    });
    rebuildCard();
}

void P4VAppLockView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// A key that a focused child ignores arrives here too, so typing goes on after a tap on an
// on-screen key. Keys the view knows are accepted even while busy, so they do not travel on to the
// parent; the others go to the base class.
void P4VAppLockView::keyPressEvent(QKeyEvent *event)
{
    const bool busy = m_state.unlocking || m_state.loggingOut; // the on-screen keys are off too
    const QString text = event->text();
    const int key = event->key();
    QString digit;
    // The text comes first because it is what the keyboard layout produced; the key code is the
    // fallback when the text is not one ASCII digit. Key_0 to Key_9 are consecutive, so the
    // difference is the digit.
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
        digit = text;
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        digit = QString(QChar(u'0' + (key - Qt::Key_0)));
    if (!digit.isEmpty()) {
        if (!busy && m_actions.addDigit)
            m_actions.addDigit(digit);
    } else if (key == Qt::Key_Backspace) {
        if (!busy && m_actions.eraseDigit)
            m_actions.eraseDigit();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter on a focused control of the card (a key, "Déconnexion") presses it, else unlocks.
        auto *focused = qobject_cast<QAbstractButton *>(focusWidget());
        // click() does nothing on a disabled button, so this branch needs no busy test. With the
        // focus on the view itself the cast gives null and Enter unlocks.
        if (focused && isAncestorOf(focused))
            focused->click();
        else if (!busy && m_actions.unlock)
            m_actions.unlock();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool P4VAppLockView::phone() const
{
    return p4vIsPhone(this);
}

// Rebuilds only when the scale or the phone flag changes, or the card width moves by more than
// half a unit; otherwise the layout just centres the card again. A non-phone window going from
// 1200 to 900 wide keeps its card, since 900 / 1.3 - 32 is about 660, still above 330.
void P4VAppLockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSizeF screen = p4vLogicalSize(size());
    const bool isPhone = phone();
    const double scale = p4vAppLockCardScale(screen, isPhone);
    const double cardWidth = std::min(kCardMaxWidth, screen.width() / scale - 2 * kOuterMargin);
    if (scale != m_scale || isPhone != m_phone || std::abs(cardWidth - m_cardWidth) > 0.5)
        rebuildCard();
}

void P4VAppLockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), p4vTheme().background);
}

// Replaces the whole card. The measures are stored first, both for the widgets below and for
// resizeEvent to compare with. Lengths are worked out unscaled and multiplied by k when applied:
// at scale 1, a width of 360 gives a card of 360 - 32 = 328 and an inner width of 284.
void P4VAppLockView::rebuildCard()
{
    const P4VTheme &theme = p4vTheme();
    const QSizeF screen = p4vLogicalSize(size());
    m_phone = phone();
    m_scale = p4vAppLockCardScale(screen, m_phone);
    const double k = m_scale;
    // Before the first resize the size is unknown: the card takes its full width.
    m_cardWidth = screen.width() > 0 ? std::clamp(screen.width() / k - 2 * kOuterMargin, 200.0, kCardMaxWidth)
                                     : kCardMaxWidth;
    const double inner = m_cardWidth - 2 * kCardPadding;
    const bool busy = m_state.unlocking || m_state.loggingOut;

    // takeAt hands the layout item over, so it is deleted here; that does not delete its widget.
    // The old widget is hidden and detached at once but deleted from the event loop, so an event
    // still in progress finds it alive.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }

    auto *content = new QWidget();
    content->setFixedWidth(p4vScaledPx(inner * k));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel *title = centredLabel(QString::fromUtf16(u"Écran verrouillé"), p4vFont((m_phone ? 16 : 17) * k, 600, this),
                                 theme.onSurface, content);
    title->setObjectName(QStringLiteral("lockTitle"));
    column->addWidget(title);
    column->addSpacing(p4vScaledPx(4 * k));
    QLabel *hint = centredLabel(QStringLiteral("Saisissez votre code de déverrouillage"),
                                p4vFont((m_phone ? 13 : 14) * k, 400, this), theme.onSurfaceVariant, content);
    hint->setObjectName(QStringLiteral("lockHint"));
    column->addWidget(hint);
    column->addSpacing(p4vScaledPx(20 * k));

    auto *markers = new LockMarkers(std::min<int>(int(m_state.code.size()), kCodeLength), k, content);
    column->addWidget(markers, 0, Qt::AlignHCenter);
    column->addSpacing(p4vScaledPx(20 * k));

    // Keys wrap like a flow: as many per row as the width takes, rows centred.
    const double keyWidth = p4vAppLockKeyWidth(inner);
    // n keys need n - 1 gaps, hence the extra gap in the numerator: (286 + 6.01) / (52.4 + 6)
    // gives 5 keys. The 0.01 keeps rounding from turning an exact fit into four. An inner width of
    // 156 gives 162.01 / 48, so 3 per row.
    const int perRow = std::max(1, int(std::floor((inner + kKeyGap + 0.01) / (keyWidth + kKeyGap))));
    auto *keys = new QVBoxLayout();
    keys->setSpacing(p4vScaledPx(kKeyGap * k));
    QHBoxLayout *row = nullptr;
    for (int digit = 0; digit <= 9; ++digit) {
        if (digit % perRow == 0) {
            row = new QHBoxLayout();
            row->setSpacing(p4vScaledPx(kKeyGap * k));
            row->addStretch();
            keys->addLayout(row);
        }
        auto *key = new LockKey(QString::number(digit), k, content);
        key->setFixedSize(p4vScaledSize(keyWidth * k, kKeyHeight * k));
        key->setEnabled(!busy);
        const QString text = QString::number(digit);
        connect(key, &QAbstractButton::clicked, this, [this, text] {
            // Called on a copy: the shell replaces this view while handling the tap.
            if (auto act = m_actions.addDigit)
                act(text);
        });
        row->addWidget(key);
        // A second stretch centres the row; the test for 9 closes an unfilled last row, such as
        // the lone 9 with three per row.
        if (digit % perRow == perRow - 1 || digit == 9)
            row->addStretch();
    }
    column->addLayout(keys);
    column->addSpacing(p4vScaledPx(18 * k));

    auto *actions = new QHBoxLayout();
    actions->setSpacing(p4vScaledPx(10 * k));
    SolidSiteBtn::Options unlockOptions;
    unlockOptions.label = m_state.unlocking ? QStringLiteral("Vérification...") : QString::fromUtf16(u"Déverrouiller");
    unlockOptions.fontSize = 15 * k;
    unlockOptions.background = busy ? p4vWithOpacity(theme.primary, kDisabledOpacity) : theme.primary;
    unlockOptions.textColor = theme.onPrimary;
    unlockOptions.onTap = [this] {
        if (auto act = m_actions.unlock)
            act();
    };
    auto *unlock = new SolidSiteBtn(unlockOptions, content);
    unlock->setText(unlockOptions.label);
    unlock->setObjectName(QStringLiteral("lockUnlock"));
    unlock->setFixedHeight(p4vScaledPx(kActionHeight * k));
    unlock->setEnabled(!busy);
    auto *clear = new OutlineSiteBtn(QStringLiteral("Effacer"),
                                     busy ? p4vWithOpacity(p4vDangerRed(), kDisabledOpacity) : p4vDangerRed(),
                                     [this] {
                                         if (auto act = m_actions.clear)
                                             act();
                                     },
                                     15 * k, content);
    clear->setObjectName(QStringLiteral("lockClear"));
    clear->setFixedHeight(p4vScaledPx(kActionHeight * k));
    clear->setEnabled(!busy);
    // The labels' own widths are ignored, so the equal stretch factors give both buttons the same
    // width, also when the unlock label changes to its waiting text.
    for (QWidget *button : {static_cast<QWidget *>(unlock), static_cast<QWidget *>(clear)}) {
        button->setMinimumWidth(0);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    actions->addWidget(unlock, 1);
    actions->addWidget(clear, 1);
    column->addLayout(actions);
    column->addSpacing(p4vScaledPx(8 * k));

    auto *logout = new LockLink(QString::fromUtf16(u"Déconnexion"), k, content);
    logout->setObjectName(QStringLiteral("lockLogout"));
    logout->setEnabled(!busy);
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (auto act = m_actions.logout)
            act();
    });
    column->addWidget(logout, 0, Qt::AlignHCenter);

    if (!m_state.error.isEmpty()) {
        column->addSpacing(p4vScaledPx(8 * k));
        QLabel *error = centredLabel(m_state.error, p4vFont(13 * k, 400, this), p4vDangerRed(), content);
        error->setObjectName(QStringLiteral("lockError"));
        const QColor back = p4vWithOpacity(p4vDangerRed(), theme.isDark() ? 0.16 : 0.10);
        error->setStyleSheet(QStringLiteral("QLabel#lockError { background: rgba(%1, %2, %3, %4); border-radius: %5px;"
                                            " padding: %6px %7px; }")
                                 .arg(back.red())
                                 .arg(back.green())
                                 .arg(back.blue())
                                 .arg(back.alpha())
                                 .arg(p4vScaledPx(10 * k))
                                 .arg(p4vScaledPx(8 * k))
                                 .arg(p4vScaledPx(12 * k)));
        column->addWidget(error);
    }

    auto *padded = new QWidget();
    auto *paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(p4vScaledMargins(kCardPadding * k, (kCardPadding + 2) * k, kCardPadding * k,
                                                      kCardPadding * k));
    paddedLayout->addWidget(content);
    auto *card = new P4VCard(padded);
    card->setObjectName(QStringLiteral("lockCard"));
    card->setRadius(std::max(theme.cardRadius, 16.0) * k);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Valid until the next rebuild, which deletes this widget and sets the pointer anew; a caller
    // of card() should not keep the result.
    m_card = card;

    // Centred; scrolls instead of clipping on a window too short for the card.
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the stage fill a viewport taller than the card, which gives the two stretches the room
    // they need to centre it.
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *stage = new QWidget();
    stage->setAutoFillBackground(false);
    auto *stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(p4vScaledMargins(kOuterMargin));
    stageLayout->addStretch();
    stageLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    stageLayout->addStretch();
    // The stage goes in once its layout is set, as Qt asks: with a layout added later it would not
    // show.
    scroll->setWidget(stage);
    m_layout->addWidget(scroll);
    m_layout->activate();
}

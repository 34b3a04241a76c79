/*
 * Turns a day's hygiene modules into a grid of tappable cards, plus a separate banner for an
 * incident. The free functions at the top hold the rules for tone, icon, column count and pulse,
 * and the widgets take their decisions from them. HaccpCards creates one HaccpTaskCard per module
 * and sets their geometry itself, using the same column and height rules when a parent layout asks
 * for its height. A late card runs a looping animation whose value passes through the fade curve
 * and a colour mix to become the card's fill. Taps leave through callbacks supplied by the host,
 * which may destroy the widget that called them.
 */
#include "haccp/haccp_cards.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/animation_settings.h"
#include "core/display_scale.h"
#include "core/plain_label.h"
#include "core/site_dialog.h"
#include "core/theme.h"

namespace {

constexpr double kGap = 8;
constexpr double kCardMinHeight = 96;
constexpr double kBorderWidth = 1.5;
constexpr int kPulseMs = 1000;

// Clamps x first, so callers may pass a ratio that rounding pushed just outside 0..1. The curve is
// symmetric: 0.5 gives 0.5. It is built once, on the first call.
double easeInOut(double x)
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return bezier;
    }();
    return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

} // namespace

// ---- rules ----------------------------------------------------------------------------------

std::optional<QColor> p4vHaccpToneColor(const QString &tone)
{
    // Normalised here, so " Warning " matches too; HaccpIncidentBanner compares its tone without
    // this step.
    const QString key = tone.trimmed().toLower();
    if (key == QLatin1String("success"))
        return p4vSuccessGreen();
    if (key == QLatin1String("warning"))
        return p4vWarningOrange();
    if (key == QLatin1String("danger"))
        return p4vDangerRed();
    return std::nullopt;
}

bool p4vHaccpIsLate(const QString &tone)
{
    // Must accept only tones that p4vHaccpToneColor knows: restyle() and the pulse dereference
    // m_tone on the strength of m_late alone. A new late tone needs its colour added there as
    // well.
    const QString key = tone.trimmed().toLower();
    return key == QLatin1String("warning") || key == QLatin1String("danger");
}

P4VGlyph p4vHaccpModuleIcon(const QString &moduleKey)
{
    static const QList<std::pair<QString, char32_t>> icons{
        {QStringLiteral("temperatures"), 0xE06A},   {QStringLiteral("tracabilite"), 0xE06B},
        {QStringLiteral("nettoyage"), 0xE079},      {QStringLiteral("congelation"), 0xE069},
        {QStringLiteral("refroidissement"), 0xE02D}, {QStringLiteral("rechauffement"), 0xE064},
        {QStringLiteral("decongelation"), 0xE063},
    };
    // The match is exact, with no trimming or lower-casing, so a key in another case falls through
    // to the default icon.
    for (const auto &[key, codePoint] : icons)
        if (key == moduleKey)
            return p4vOutlineIcon(codePoint);
    return p4vOutlineIcon(0xE031);
}

int p4vHaccpCardColumns(double width)
{
    // The bound is exclusive: 768 still gives 2 columns, 769 gives 4.
    return width > 768 ? 4 : 2;
}

double p4vHaccpTaskFadeValue(double t)
{
    // Keeps only the fractional part, so 1.0 wraps to 0 and -0.25 becomes 0.75; NaN and infinity
    // count as the start of the cycle.
    t = std::isfinite(t) ? t - std::floor(t) : 0.0;
    if (t < 0.4)
        return easeInOut(t / 0.4);
    if (t < 0.5)
        return 1.0;
    // Mirror of the rise: t = 0.2 and t = 0.7 both reach the curve's midpoint and give 0.5.
    if (t < 0.9)
        return 1.0 - easeInOut((t - 0.5) / 0.4);
    return 0.0;
}

QColor p4vHaccpLerpColor(const QColor &from, const QColor &to, double value)
{
    // A value that is not finite yields `from`, infinity included, since it is replaced by 0
    // before the clamp.
    const double v = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
    // Rounds to the nearest step instead of truncating: from 255 to 0 at 0.5 is 127.5, which gives
    // 128.
    const auto mix = [v](int a, int b) { return int(std::lround(a + (b - a) * v)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

// ---- one card -------------------------------------------------------------------------------

HaccpTaskCard::HaccpTaskCard(P4VHygieneOverviewModule module,
                             std::function<void(const P4VHygieneOverviewModule &)> onOpen, QWidget *parent)
    : P4VCard(nullptr, parent), m_module(std::move(module)), m_onOpen(std::move(onOpen))
{
    m_tone = p4vHaccpToneColor(m_module.buttonTone);
    m_late = p4vHaccpIsLate(m_module.buttonTone);
    setCornerRadius();
    setCursor(Qt::PointingHandCursor);
    // Focus comes from the keyboard only; a click does not move it here. Without focus
    // keyPressEvent would not be reached.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_module.label);

    auto *content = new QWidget(this);
    content->setMinimumHeight(p4vScaledPx(kCardMinHeight));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(p4vScaledMargins(8, 10, 8, 10));
    column->setSpacing(0);
    // Together with the stretch at the end this centres the content vertically, which matters
    // because place() gives a card the height of the tallest one.
    column->addStretch(1);
    m_icon = new P4VIcon(p4vHaccpModuleIcon(m_module.moduleKey), 22, std::nullopt, content);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(p4vScaledPx(4));
    m_label = p4vPlainLabel(m_module.label, 14, kP4VTitleWeight, QColor(), content);
    m_label->setAlignment(Qt::AlignHCenter);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    // A blank count adds neither label nor spacing and leaves m_count null, so countText() can
    // return null.
    const QString count = m_module.countLabel.trimmed();
    if (!count.isEmpty()) {
        column->addSpacing(p4vScaledPx(2));
        m_count = p4vPlainLabel(count, 12, kP4VRegularWeight, QColor(), content);
        m_count->setAlignment(Qt::AlignHCenter);
        m_count->setWordWrap(true);
        column->addWidget(m_count);
    }
    column->addStretch(1);
    setChild(content);
    // Needs the icon and label to exist already, as it colours them; the icon was built without a
    // colour.
    restyle();
    p4vOnThemeChanged(this, [this] { restyle(); });
}

// Can run repeatedly: it reapplies the colours from the current theme and reuses an existing
// pulse.
void HaccpTaskCard::restyle()
{
    const P4VTheme &theme = p4vThemeOf(this);
    m_icon->setColor(theme.onSurface);
    const auto paint = [](QLabel *label, const QColor &color) {
        if (!label)
            return;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    paint(m_label, theme.onSurface);
    paint(m_count, theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
    if (!m_late) {
        setColor(std::nullopt);
    } else if (p4vAnimationsDisabled()) {
        // Still, in the tone.
        setColor(*m_tone);
    } else {
        // Comes before the next line because m_pulse is null until the first call. Setting the
        // fill here as well applies a new theme's surface at once, without waiting for the next
        // tick.
        startPulse();
        setColor(p4vHaccpLerpColor(theme.surface, *m_tone, p4vHaccpTaskFadeValue(m_pulse->currentValue().toDouble())));
    }
}

void HaccpTaskCard::setCornerRadius()
{
    // Logical pixels, scaled only in paintEvent. m_cornerRadius starts at 0, so the constructor's
    // call gets past the comparison; later calls from resizeEvent act only when the phone test
    // changes its answer.
    const double radius = p4vIsPhone(this) ? 13 : 16;
    if (radius != m_cornerRadius) {
        m_cornerRadius = radius;
        setRadius(radius);
    }
}

void HaccpTaskCard::resizeEvent(QResizeEvent *event)
{
    P4VCard::resizeEvent(event);
    setCornerRadius();
}

void HaccpTaskCard::startPulse()
{
    if (m_pulse)
        return;
    // A 1 s cycle from 0 to 1, again and again (never backwards); the card owns it.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(kPulseMs);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Only the fill changes: no relayout, the content stays as built.
        setColor(p4vHaccpLerpColor(p4vThemeOf(this).surface, *m_tone, p4vHaccpTaskFadeValue(value.toDouble())));
    });
    m_pulse->start();
    // Every late card keeps one beat, so that a card drawn again by its host goes on where it was.
    static QElapsedTimer beat;
    // The clock is shared by all cards and started by the first pulse, not restarted by later
    // ones.
    if (!beat.isValid())
        beat.start();
    // Has to follow start(), which rewinds a stopped animation to 0. With 2350 ms on the clock the
    // card joins at 350 ms, so t is 0.35.
    m_pulse->setCurrentTime(int(beat.elapsed() % kPulseMs));
}

void HaccpTaskCard::paintEvent(QPaintEvent *event)
{
    P4VCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    const double radius = p4vScaled(m_cornerRadius);
    if (m_late && m_tone) {
        const double width = p4vScaled(kBorderWidth);
        painter.setPen(QPen(*m_tone, width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by half the width keeps the stroke
        // inside the card: a width of 1.5 gives an inset of 0.75. The radius shrinks by the same
        // amount so that the outer edge follows the card's corner.
        const double inset = width / 2;
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    // Drawn last, so the press tint also covers the content of the fill and the border.
    if (m_pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p4vWithOpacity(p4vThemeOf(this).onSurface, 0.08));
        painter.drawRoundedRect(box, radius, radius);
    }
}

// Shared by mouse and keyboard. The card may be gone once the callback returns, so neither this
// method nor its callers touch a member afterwards.
void HaccpTaskCard::tap()
{
    if (!m_onOpen)
        return;
    // A copy: the host may rebuild the cards from the tap.
    const auto onOpen = m_onOpen;
    const P4VHygieneOverviewModule module = m_module;
    onOpen(module);
}

void HaccpTaskCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return P4VCard::mousePressEvent(event);
    // The base class is not called for a left press. Qt then sends the matching release here even
    // if the pointer has left the card.
    m_pressed = true;
    update();
}

void HaccpTaskCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    // Cleared before tap(), since the card may not outlive it. Releasing outside the card drops
    // the tint without opening anything, which lets the user cancel by dragging away.
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void HaccpTaskCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        return tap();
    P4VCard::keyPressEvent(event);
}

// ---- the cards ------------------------------------------------------------------------------

HaccpCards::HaccpCards(const QList<P4VHygieneOverviewModule> &modules,
                       std::function<void(const P4VHygieneOverviewModule &)> onOpen, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth(), as the number of rows depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cards are children of this widget, which owns them; there is no layout, so place() must
    // position them.
    for (const P4VHygieneOverviewModule &module : modules)
        m_cards << new HaccpTaskCard(module, onOpen, this);
}

int HaccpCards::columns() const
{
    return p4vHaccpCardColumns(p4vLogical(width()));
}

int HaccpCards::rowHeight(int cardWidth) const
{
    int height = 0;
    // Takes the tallest of all the cards, not of one row, so every row has the same height.
    for (const HaccpTaskCard *card : m_cards)
        height = std::max(height, card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : card->sizeHint().height());
    return height;
}

int HaccpCards::heightForWidth(int width) const
{
    // With no cards there are zero rows, and the gap term below would turn negative.
    if (m_cards.isEmpty())
        return 0;
    const int columns = p4vHaccpCardColumns(p4vLogical(width));
    const double gap = p4vScaled(kGap);
    const int cardWidth = std::max(1, int((width - (columns - 1) * gap) / columns));
    // Division rounded up. At scale 1, a width of 800 gives 4 columns of (800 - 24) / 4 = 194; 5
    // cards need (5 + 3) / 4 = 2 rows, so a row height of 100 makes 208.
    const int rows = int((m_cards.size() + columns - 1) / columns);
    return rows * rowHeight(cardWidth) + int(std::lround((rows - 1) * gap));
}

QSize HaccpCards::sizeHint() const
{
    const int width = p4vScaledPx(800);
    return {width, heightForWidth(width)};
}

QSize HaccpCards::minimumSizeHint() const
{
    // Lets a parent make the grid narrower than its hint; the columns then adapt.
    return {0, 0};
}

void HaccpCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void HaccpCards::place()
{
    if (m_cards.isEmpty())
        return;
    const int columns = this->columns();
    const double gap = p4vScaled(kGap);
    const double cardWidth = (width() - (columns - 1) * gap) / columns;
    // Truncated as in heightForWidth(), so the height asked for and the height used agree.
    const int height = rowHeight(std::max(1, int(cardWidth)));
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const double left = column * (cardWidth + gap);
        const double top = row * (height + gap);
        const int x = int(std::lround(left));
        // Both edges are rounded from exact positions, so rounding errors do not add up across a
        // row. At scale 1 a width of 803 gives cards of 194.75: they start at 0, 203, 406 and 608,
        // and the last ends exactly at 803.
        m_cards[i]->setGeometry(x, int(std::lround(top)), int(std::lround(left + cardWidth)) - x, height);
    }
    updateGeometry();
}

// ---- the banner -----------------------------------------------------------------------------

HaccpIncidentBanner::HaccpIncidentBanner(const P4VDashboardAlert &alert, std::function<void()> onTap, double iconSize,
                                         QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Exactly "warning" is orange; anything else, a capitalised one included, red.
    m_banner = new ModalAlertBanner(alert.text, alert.tone == QLatin1String("warning"), p4vOutlineIcon(0xE002), iconSize,
                                    QMargins(12, 10, 12, 10), this);
    // Lets clicks pass through the inner banner to this widget, whose handlers make the whole area
    // one target.
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_banner);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(alert.text);
}

void HaccpIncidentBanner::tap()
{
    if (!m_onTap)
        return;
    // Copied because the callback may destroy this banner, and m_onTap with it.
    const auto onTap = m_onTap;
    onTap();
}

void HaccpIncidentBanner::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent. Accepting the left one brings its release here, so
    // no pressed flag is kept.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void HaccpIncidentBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

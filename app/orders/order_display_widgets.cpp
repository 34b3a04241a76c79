/*
 * Draws the order status pill and the coloured text bands. The pill turns a status code and order
 * type into a label and a tone, then answers the base badge's questions about colour, font size
 * and width through overrides. A band paints its own background and leaves the text to a child
 * label; the screen banner is a band whose style is picked from its text.
 */
#include "orders/order_display_widgets.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/display_scale.h"
#include "core/theme.h"
#include "orders/rules/order_vocabulary.h"

namespace {

// Rounds to the nearest whole pixel: a scaled 12.5 becomes 13, a scaled 12.4 becomes 12.
int px(double logical)
{
    return int(std::lround(p4vScaled(logical)));
}

// Gives a fixed colour for a tone. themeMuted shares the muted ink here, but
// OrderStatusBadge::color() does not use that value and reads the theme instead.
QColor toneColor(P4VStatusTone tone)
{
    switch (tone) {
    case P4VStatusTone::success: return p4vSuccessGreen();
    case P4VStatusTone::warning: return p4vWarningOrange();
    case P4VStatusTone::danger: return p4vDangerRed();
    case P4VStatusTone::muted:
    case P4VStatusTone::themeMuted: break;
    }
    return p4vMutedInk();
}

// A free function because the options are needed to construct the base class, before the badge
// itself exists. The parent therefore stands in as the context for the phone and desktop tests.
ComparisonBadge::Options badgeOptions(const P4VOrderStatusLook &look, bool compact, const QWidget *context)
{
    ComparisonBadge::Options options;
    options.text = look.label;
    options.color = toneColor(look.tone);
    options.compact = compact || p4vIsPhone(context) || p4vUsesDesktopControls(context);
    options.singleLine = true;
    return options;
}

} // namespace

// ---- OrderStatusBadge --------------------------------------------------------------------------

OrderStatusBadge::OrderStatusBadge(std::int64_t statusCode, const QString &orderType, bool compact,
                                   std::optional<double> maxWidth, double fontSizeOffset, QWidget *parent)
    : ComparisonBadge(badgeOptions(p4vOrderStatusLook(statusCode, orderType), compact, parent), parent),
      m_themeMuted(p4vOrderStatusLook(statusCode, orderType).tone == P4VStatusTone::themeMuted),
      m_color(toneColor(p4vOrderStatusLook(statusCode, orderType).tone)), m_maxWidth(maxWidth),
      m_fontSizeOffset(fontSizeOffset)
{
    // A theme-following badge looks its colour up at paint time, so a repaint is enough after a
    // theme change. The fixed tones need no subscription.
    if (m_themeMuted)
        p4vOnThemeChanged(this, [this] { update(); });
}

QColor OrderStatusBadge::color() const
{
    if (!m_themeMuted)
        return m_color;
    const P4VTheme &theme = p4vTheme();
    // Falls back to the plain surface ink when the theme defines no variant colour.
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

double OrderStatusBadge::fontSize() const
{
    // The offset is added to the base of the platform: an offset of -1 gives 12 on a phone and 13
    // elsewhere.
    return (p4vIsPhone(this) ? 13 : 14) + m_fontSizeOffset;
}

std::optional<double> OrderStatusBadge::maximumBadgeWidth() const
{
    // An explicit width wins over the phone limit, so 200 stays 200 on a phone; without one, a
    // phone caps at 132 and other screens set no limit.
    if (m_maxWidth)
        return m_maxWidth;
    if (p4vIsPhone(this))
        return 132.0;
    return std::nullopt;
}

// ---- OrderTextBand, OrderScreenBanner ------------------------------------------------------------

OrderTextBand::OrderTextBand(const QString &text, const Style &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(px(style.padding.left()), px(style.padding.top()), px(style.padding.right()),
                               px(style.padding.bottom()));
    m_label = new QLabel(text, this);
    // Plain text keeps angle brackets or ampersands in the text from being read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(p4vFont(style.fontSize, style.weight, this));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, style.textColor);
    m_label->setPalette(palette);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString OrderTextBand::text() const
{
    return m_label->text();
}

void OrderTextBand::setText(const QString &text)
{
    m_label->setText(text);
}

// The background is painted here and not by the palette, so that the corners can be rounded. A
// radius of 0, as in the banner, gives a square band.
void OrderTextBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.background);
    const double radius = p4vScaled(m_style.radius);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

namespace {

OrderTextBand::Style bannerStyle(const QString &text, const QColor &background)
{
    // An exact match, accents and capitals included: any other spelling gets the regular weight
    // and ink. The test runs at construction, so a later setText() does not restyle the band.
    const bool unpaid = text == u"COMMANDE NON PAYÉE";
    return {background, 0, QMargins(10, 8, 10, 8), 16, unpaid ? kP4VTitleWeight : kP4VRegularWeight,
            unpaid ? QColor(Qt::white) : p4vInk()};
}

} // namespace

OrderScreenBanner::OrderScreenBanner(const QString &text, const QColor &background, QWidget *parent)
    : OrderTextBand(text, bannerStyle(text, background), parent)
{
}

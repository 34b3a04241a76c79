/*
 * Draws the small widgets of the ordering-site page by hand with QPainter, every size going
 * through the display scale. Constructors fix the layout sizes, while the paint handlers ask for
 * the tone and theme colours again at each paint. The tone box and the logo box take new content
 * later: their setters store the state, update a child widget and then call update(). The logo box
 * has two sources, a picked picture it paints itself and a child network image for addresses, and
 * shows one at a time.
 */
#include "settings/site_command_widgets.h"

#include <cmath>

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/network_image.h"
#include "core/readers.h"
#include "core/settings_kit.h"
#include "core/theme.h"

namespace settings::site {

namespace {

constexpr char32_t kTrashIcon = 0xE06E;

// Whole pixels for layout sizes; painting calls p4vScaled instead, so a 1.5 border can keep its
// fraction.
int px(double logical)
{
    return p4vScaledPx(logical);
}

// The colour comes in by value, so a caller can fill with the faint copy and still draw its border
// in the solid one.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// A five-pointed star inside the square.
QPainterPath starPath(const QRectF &box)
{
    // Ten corners, 36° apart, alternate between the outer and the inner radius. In a 14 px box the
    // points lie 7 px from the centre and the notches 3.15 px.
    QPainterPath path;
    const QPointF centre = box.center();
    const double outer = box.width() / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        // y grows downwards on screen, so starting at -90° puts the first point at the top.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QColor toneColor(SiteTone tone)
{
    switch (tone) {
    case SiteTone::success:
        return p4vSuccessGreen();
    case SiteTone::danger:
        return p4vDangerRed();
    // Warning leaves the switch and shares the final return, which also gives a colour to a value
    // outside the enum.
    case SiteTone::warning:
        break;
    }
    return p4vWarningOrange();
}

// ---- tone box ----------------------------------------------------------------------------------

SiteToneBox::SiteToneBox(bool bordered, QWidget *parent) : QWidget(parent), m_bordered(bordered)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(10), px(8), px(10), px(8));
    m_label = new QLabel(this);
    // Plain text keeps a message that contains "<" or "&" from being read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(p4vFont(13, kP4VRegularWeight, this));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void SiteToneBox::setMessage(const QString &text, SiteTone tone)
{
    m_tone = tone;
    // Compared before setText replaces the old text; afterwards the two would be equal and no
    // alert would be sent. A message set while the box is hidden is not announced either.
    const bool changed = m_label->text() != text;
    m_label->setText(text);
    setAccessibleName(text);
    // Assistive technologies hear a new message as it comes, as from a live region.
    if (changed && !text.isEmpty() && isVisible()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    // The label keeps its colour in its palette, while paintEvent derives the box's colour from
    // m_tone, so both are set from the same tone here.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, toneColor(tone));
    m_label->setPalette(palette);
    update();
}

QString SiteToneBox::message() const
{
    return m_label->text();
}

void SiteToneBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = toneColor(m_tone);
    // A pen is centred on its outline: the box is pulled in by half the border (0.75 for 1.5) so
    // that the outer half is not cut off at the widget's edge. Without a border nothing is pulled
    // in.
    const double border = m_bordered ? p4vScaled(1.5) : 0;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = p4vScaled(8);
    painter.setBrush(withAlpha(color, 0.10));
    painter.setPen(m_bordered ? QPen(color, border) : Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);
}

// ---- logo box ----------------------------------------------------------------------------------

SiteLogoBox::SiteLogoBox(std::function<void()> onTap, QWidget *parent) : P4VPaintedButton(parent)
{
    setOnTap(std::move(onTap));
    setFixedSize(px(92), px(92));
    setObjectName(QStringLiteral("siteLogoBox"));
    setAccessibleName(QStringLiteral("Logo"));
    m_network = new P4VNetworkImage(this);
    // The image covers most of the button; letting the mouse through is what makes a click on the
    // picture reach onTap.
    m_network->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_network->setFit(P4VImageFit::contain);
    m_network->setFallbackAsset(QStringLiteral("product.png"));
    // A logo that does not load gives way to the vendor's placeholder.
    connect(m_network, &P4VNetworkImage::failed, this, [this] {
        // The comparison stops a placeholder that fails too from being requested again and again.
        // The picture is asked for at twice the box's side, 184 px for 92.
        if (!m_placeholder.isEmpty() && m_network->url() != m_placeholder)
            m_network->setUrl(m_placeholder, QSize(px(92) * 2, px(92) * 2));
    });
}

void SiteLogoBox::showLogo(const std::optional<QByteArray> &picked, const QString &url, const QString &placeholderUrl)
{
    // Stored before any request, because the failure handler reads it.
    m_placeholder = placeholderUrl;
    // Bytes that cannot be decoded give a null image, which counts as nothing picked, so the
    // network image stays visible.
    m_picked = picked ? QImage::fromData(*picked) : QImage();
    // A child is painted over its parent, so the network image must be hidden for the picked
    // picture drawn in paintEvent to be seen.
    m_network->setVisible(m_picked.isNull());
    const QString normalized = p4vNormalizeImageUrl(url);
    const QString address = normalized.isEmpty() ? placeholderUrl : normalized;
    // Asked once per address: a logo that failed stays replaced by the placeholder.
    if (address != m_requested) {
        // The address asked for is remembered apart from m_network->url(), which becomes the
        // placeholder after a failure. Comparing with that one would request the broken logo at
        // each call.
        m_requested = address;
        m_network->setUrl(address, QSize(px(92) * 2, px(92) * 2));
    }
    update();
}

QString SiteLogoBox::shownUrl() const
{
    return m_network->url();
}

void SiteLogoBox::resizeEvent(QResizeEvent *event)
{
    P4VPaintedButton::resizeEvent(event);
    // Leaves the outline and the rounded corners free around the image: 92 px less 4 on each side
    // gives 84.
    const int inset = px(4);
    m_network->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void SiteLogoBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const P4VSettingsColors colors = p4vSettingsColors();
    const double border = p4vScaled(1);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, p4vScaled(8), p4vScaled(8));
    painter.fillPath(shape, colors.pageBackground);
    // The picked picture has the same 4 px margin and fit as the network image, so it takes about
    // the same place. The clip ends before the outline is drawn, as it would cut away the border's
    // outer half.
    if (!m_picked.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        p4vPaintImage(painter, box.adjusted(px(4), px(4), -px(4), -px(4)), m_picked, P4VImageFit::contain);
        painter.restore();
    }
    painter.strokePath(shape, QPen(colors.outline, border));
}

// ---- stars -------------------------------------------------------------------------------------

SiteReviewStars::SiteReviewStars(int rating, QWidget *parent) : QWidget(parent), m_rating(std::clamp(rating, 1, 5))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("%1 sur 5").arg(m_rating));
}

QSize SiteReviewStars::sizeHint() const
{
    // Five stars and four gaps: 80 + 8 = 88 wide. paintEvent steps by 18, so the last star runs
    // from 72 to 88.
    return {px(5 * 16 + 4 * 2), px(16)};
}

void SiteReviewStars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = p4vWarningOrange();
    const double side = p4vScaled(16);
    for (int i = 0; i < 5; ++i) {
        const QRectF box(i * (side + p4vScaled(2)), 0, side, side);
        // The 1 px margin leaves room for the stroke of an empty star, which reaches past its
        // path.
        const QPainterPath star = starPath(box.adjusted(p4vScaled(1), p4vScaled(1), -p4vScaled(1), -p4vScaled(1)));
        if (i < m_rating)
            painter.fillPath(star, orange);
        else
            painter.strokePath(star, QPen(orange, p4vScaled(1.3)));
    }
}

// ---- delete button -----------------------------------------------------------------------------

SiteDeleteButton::SiteDeleteButton(std::function<void()> onTap, QWidget *parent) : P4VPaintedButton(parent)
{
    setOnTap(std::move(onTap));
    setFixedSize(px(32), px(32));
    setAccessibleName(QStringLiteral("Supprimer"));
    // Reachable with Tab as well as by a click.
    setFocusPolicy(Qt::StrongFocus);
}

void SiteDeleteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = p4vDangerRed();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withAlpha(red, 0.10));
    painter.setPen(QPen(red, p4vScaled(1)));
    painter.drawRoundedRect(box, p4vScaled(8), p4vScaled(8));
    p4vPaintIcon(painter, QRectF(rect()), p4vOutlineIcon(kTrashIcon), p4vScaled(16), red);
}

// ---- colour box --------------------------------------------------------------------------------

SiteColorBox::SiteColorBox(QWidget *child, double side, double radius, const QColor &color, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_color(color)
{
    // The side is scaled once here, the radius at each paint; both are passed in unscaled.
    setFixedSize(px(side), px(side));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the child a child of this box, which then deletes it.
    layout->addWidget(child, 0, Qt::AlignCenter);
}

void SiteColorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(rect()), p4vScaled(m_radius), p4vScaled(m_radius));
}

} // namespace settings::site

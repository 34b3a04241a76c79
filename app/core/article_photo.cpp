/*
 * Decides which photo an address stands for, shows it or a tinted placeholder, and lays out and
 * paints the card around it. An address passes the stock picture test, then normalisation, and
 * becomes a source whose equality tells the photo view whether anything has changed. The card body
 * measures its text in caption(), which both heightForWidth() and paintEvent() call, so the height
 * it asks for and what it draws follow the same figures. Photo and overlay are child widgets
 * placed on resize; the caption is painted by the body itself.
 */
#include "core/article_photo.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "core/article_image.h"
#include "core/asset_images.h"
#include "core/display_scale.h"
#include "core/network_image.h"
#include "core/readers.h"
#include "core/text_lines.h"
#include "core/theme.h"

namespace {

// Compared with a lower-cased path, so it has to stay in lower case.
const QString kStockPicturePath = QStringLiteral("/shared_restaurants/images/product.png");
const QString kPlaceholderAsset = QStringLiteral("article-photo-placeholder.png");

// The distance from one line to the next as a multiple of the font size, not of the font's own
// metrics. pixelSize() is -1 for a font set in points, hence the fallback to the point size.
double lineStep(const QFont &font, double lineHeight)
{
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    return size * lineHeight;
}

} // namespace

int p4vArticlePhotoDecodeSizeFor(double devicePixelRatio, double logicalSize)
{
    // A ratio of 4 counts as 3, and 2.5 on a side of 101 gives 252.5, so 253. A ratio that is not
    // finite counts as 1; a side that is not finite, zero or negative ends up as 1 pixel.
    const double ratio = std::isfinite(devicePixelRatio) ? std::clamp(devicePixelRatio, 1.0, 3.0) : 1.0;
    const double size = std::isfinite(logicalSize) ? logicalSize * ratio : 0.0;
    return std::max(1, int(std::ceil(size)));
}

int p4vArticlePhotoDecodeSize(const QWidget *context, double logicalSize)
{
    const double screenRatio = context ? context->devicePixelRatioF() : qApp ? qApp->devicePixelRatio() : 1.0;
    // The limit of 3 applies to the product of both ratios, not to the screen's ratio alone.
    return p4vArticlePhotoDecodeSizeFor(kP4VDisplayScale * screenRatio, logicalSize);
}

size_t qHash(const P4VArticlePhotoSource &source, size_t seed)
{
    // Covers the same two fields as operator==, so equal sources hash alike; a field added to the
    // comparison belongs here too.
    return qHashMulti(seed, source.url, source.decodeSize);
}

bool p4vIsStockProductPicture(const QString &imageUrl)
{
    const QUrl url(imageUrl.trimmed());
    // An address that does not parse gives an empty path, which cannot end with the stock path, so
    // it counts as not stock.
    const QString path = url.isValid() ? url.path().toLower() : QString();
    return path.endsWith(kStockPicturePath);
}

std::optional<P4VArticlePhotoSource> p4vArticleCardPhotoProvider(const QString &imageUrl, int decodeSize)
{
    if (p4vIsStockProductPicture(imageUrl))
        return std::nullopt;
    const std::optional<P4VNetworkImageSource> network = articleNetworkImage(imageUrl);
    if (!network)
        return std::nullopt;
    // The size is held to at least 1 before it enters the source, so requests for 0 and for 1
    // compare equal and count as one photo.
    return P4VArticlePhotoSource{network->url, std::max(1, decodeSize)};
}

void p4vPaintArticlePhotoPlaceholder(QPainter &painter, const QRectF &box, bool dark)
{
    painter.save();
    // A faint white wash that stays visible even when the asset is missing or the box is under one
    // pixel.
    painter.fillRect(box, QColor(255, 255, 255, 20));
    const QImage asset = p4vAssetImage(kPlaceholderAsset);
    if (!asset.isNull() && box.width() >= 1 && box.height() >= 1) {
        // The picture tinted: its shape in one colour.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels to stay sharp: a box 120 wide at a ratio of 1.5 needs 180 pixels.
        // The guard above keeps the image from being empty, which a painter could not open.
        QImage tinted(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))),
                      QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is changed and drawn below.
            QPainter tint(&tinted);
            tint.setRenderHint(QPainter::SmoothPixmapTransform);
            p4vPaintImage(tint, QRectF(QPointF(0, 0), QSizeF(tinted.size())), asset, P4VImageFit::cover);
            // SourceIn keeps the alpha already drawn and replaces the colour, so the fill shows
            // only where the picture has a shape.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), dark ? QColor(255, 255, 255, 77) : p4vWithOpacity(p4vInk(), 0.3));
        }
        // Set only after the tinting, which works in raw pixels; from here on the image measures
        // its logical size and fills the box once.
        tinted.setDevicePixelRatio(ratio);
        painter.drawImage(box.topLeft(), tinted);
    }
    painter.restore();
}

// ---- Photo ----------------------------------------------------------------------------------

ArticleCardPhoto::ArticleCardPhoto(const QString &imageUrl, int decodeSize, QWidget *parent, P4VImageLoader *loader)
    : QWidget(parent), m_image(new P4VNetworkImage(this, loader))
{
    setObjectName(QStringLiteral("articleCardPhoto"));
    m_image->setFit(P4VImageFit::cover);
    // The theme is read at each paint, so the placeholder takes the right tint after a theme
    // change without being set again.
    m_image->setFallbackPainter([](QPainter &painter, const QRectF &box) {
        p4vPaintArticlePhotoPlaceholder(painter, box, p4vIsDarkTheme());
    });
    // While a new photo loads, the one before stays.
    m_image->setPlaceholderPainter([this](QPainter &painter, const QRectF &box) {
        if (!m_previous.isNull())
            p4vPaintImage(painter, box, m_previous, P4VImageFit::cover);
    });
    setPhoto(imageUrl, decodeSize);
}

void ArticleCardPhoto::setPhoto(const QString &imageUrl, int decodeSize)
{
    const std::optional<P4VArticlePhotoSource> source = p4vArticleCardPhotoProvider(imageUrl, decodeSize);
    // Two absent sources are equal as well, yet the picture may still be in its loading state, as
    // it can be on the first call from the constructor. In that case the empty address has to be
    // sent for the placeholder to take over, so the shortcut is skipped.
    if (source == m_source && (m_source || m_image->state() != P4VNetworkImage::State::loading))
        return;
    // Taken before setUrl() replaces the picture. When no picture is on show the saved one is
    // cleared, so an older photo cannot come back during a later load.
    m_previous = m_image->pictureShown() ? m_image->image() : QImage();
    m_source = source;
    if (source)
        m_image->setUrl(source->url, source->decodeBox());
    else
        m_image->setUrl(QString());
}

bool ArticleCardPhoto::showsPlaceholder() const
{
    return m_image->showsFallback();
}

void ArticleCardPhoto::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the picture; this is where it gets its size.
    m_image->setGeometry(rect());
}

// ---- Card body ------------------------------------------------------------------------------

namespace {

// Line heights are multiples of the font size; the gaps and paddings below are logical and go
// through p4vScaled() where they are used.
constexpr double kTitleLineHeight = 1.3;
constexpr double kDetailLineHeight = 1.2;
constexpr double kTitleGap = 5;
constexpr double kWrapSpacing = 7;
constexpr double kRunSpacing = 4;
constexpr double kBadgePadX = 8;
constexpr double kBadgePadY = 2;

QFont priceFont(const QWidget *context)
{
    return p4vFont(12, kP4VRegularWeight, context);
}

QFont badgeFont(const QWidget *context)
{
    return p4vFont(11, kP4VRegularWeight, context);
}

} // namespace

// The caption measured for one width, in window pixels with scaling already applied. An empty
// price or badge list means that part is not drawn.
struct ArticlePhotoCardContent::Caption {
    QStringList title;
    double titleStep = 0;
    QString price;
    double priceWidth = 0;
    double priceStep = 0;
    QStringList badge;
    double badgeStep = 0;
    QSizeF badgeSize;
    bool oneRun = true;
    double height = 0; // the caption's content, without its padding
};

ArticlePhotoCardContent::ArticlePhotoCardContent(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("articlePhotoCardContent"));
    setAccessibleName(m_options.title);
    if (m_options.photo) {
        // setParent() hides a widget, so show() has to follow it, here and for the overlay.
        m_options.photo->setParent(this);
        m_options.photo->setObjectName(QStringLiteral("article-photo"));
        m_options.photo->show();
    }
    if (m_options.overlay) {
        m_options.overlay->setParent(this);
        m_options.overlay->show();
        // Keeps the overlay above the photo, its sibling.
        m_options.overlay->raise();
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ArticlePhotoCardContent::setCaption(const QString &title, const QColor &titleColor,
                                         const P4VArticleCardDetails &details)
{
    // Skips the relayout and repaint when the owner sends the same texts and colours again.
    if (title == m_options.title && titleColor == m_options.titleColor && details == m_options.details)
        return;
    m_options.title = title;
    m_options.titleColor = titleColor;
    m_options.details = details;
    setAccessibleName(title);
    // A new title or badge can change the number of lines and with it the height for the same
    // width.
    updateGeometry();
    update();
}

QFont ArticlePhotoCardContent::titleFont() const
{
    // The desktop scaler is consulted only on request; otherwise the title keeps the fixed linear
    // scale.
    const P4VTextScaler scaler = m_options.scaleTitle ? desktopTextScaler(this, 0) : P4VTextScaler::linear(kP4VTextScale);
    return p4vFontWith(scaler, m_options.titleSize, kP4VTitleWeight);
}

QStringList ArticlePhotoCardContent::titleLines(int width) const
{
    // The same font, padding and two-line limit as in caption(), so the result matches the painted
    // title once the width exceeds the padding.
    const double inner = width - p4vScaled(m_options.captionPadding.left() + m_options.captionPadding.right());
    return p4vWrappedLines(m_options.title, titleFont(), inner, 2);
}

// Measures the title, then the price and the badge, then decides whether those two share a run,
// and adds up the height last. Changes to spacing here need the same change in paintEvent(), which
// walks down the same steps.
ArticlePhotoCardContent::Caption ArticlePhotoCardContent::caption(double width) const
{
    Caption caption;
    const double inner = std::max(0.0, width - p4vScaled(m_options.captionPadding.left() + m_options.captionPadding.right()));
    const QFont title = titleFont();
    caption.title = p4vWrappedLines(m_options.title, title, inner, 2);
    caption.titleStep = lineStep(title, kTitleLineHeight);

    const QFont price = priceFont(this);
    const QFontMetricsF priceMetrics(price);
    caption.price = priceMetrics.elidedText(m_options.details.priceText, Qt::ElideRight, inner);
    // Measured after eliding, so the width is that of the text really drawn.
    caption.priceWidth = priceMetrics.horizontalAdvance(caption.price);
    caption.priceStep = lineStep(price, kDetailLineHeight);

    const QFont badge = badgeFont(this);
    const double padX = p4vScaled(kBadgePadX);
    const double padY = p4vScaled(kBadgePadY);
    // The pill's side padding comes off first, so the wrapped text plus its padding stays within
    // the caption's width.
    const double badgeRoom = std::max(0.0, inner - 2 * padX);
    caption.badge = p4vWrappedLines(m_options.details.badgeText, badge, badgeRoom, 2);
    caption.badgeStep = lineStep(badge, kDetailLineHeight);
    double badgeWidth = 0;
    // The pill is as wide as its longest line, not as the room it was given.
    for (const QString &line : std::as_const(caption.badge))
        badgeWidth = std::max(badgeWidth, QFontMetricsF(badge).horizontalAdvance(line));
    // Without a badge the size keeps QSizeF's default of -1 by -1, so it must not be used before
    // hasBadge is checked.
    if (!caption.badge.isEmpty())
        caption.badgeSize = QSizeF(badgeWidth + 2 * padX, caption.badge.size() * caption.badgeStep + 2 * padY);

    const bool hasPrice = !caption.price.isEmpty();
    const bool hasBadge = !caption.badge.isEmpty();
    // Leaving scaling aside, with 148 inside, a price of 50 and a pill of 80 need 50 + 7 + 80 =
    // 137 and share a run; a pill of 100 needs 157 and goes underneath.
    caption.oneRun = !hasPrice || !hasBadge || caption.priceWidth + p4vScaled(kWrapSpacing) + caption.badgeSize.width() <= inner;
    double details = 0;
    if (hasPrice && hasBadge)
        details = caption.oneRun ? std::max(caption.priceStep, caption.badgeSize.height())
                                 : caption.priceStep + p4vScaled(kRunSpacing) + caption.badgeSize.height();
    else if (hasPrice)
        details = caption.priceStep;
    else if (hasBadge)
        details = caption.badgeSize.height();
    // The gap counts only when something follows the title: two lines of 18 and details of 20 make
    // 36 + 5 + 20 = 61, without details 36.
    caption.height = caption.title.size() * caption.titleStep + (details > 0 ? p4vScaled(kTitleGap) + details : 0);
    return caption;
}

int ArticlePhotoCardContent::heightForWidth(int width) const
{
    const double photo = width * 9.0 / 16.0;
    const double padding = p4vScaled(m_options.captionPadding.top() + m_options.captionPadding.bottom());
    // Rounded up so that the last line does not lose a fraction of a pixel. A width of 160 gives
    // 90 for the photo, to which the padding and the caption are added.
    return int(std::ceil(photo + padding + caption(width).height));
}

QSize ArticlePhotoCardContent::sizeHint() const
{
    // Only a starting width; the height is worked out from it like any other.
    const int width = p4vScaledPx(160);
    return {width, heightForWidth(width)};
}

QSize ArticlePhotoCardContent::minimumSizeHint() const
{
    // Zero sets no floor for the height, which depends on the width.
    return {p4vScaledPx(40), 0};
}

void ArticlePhotoCardContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Widget geometry needs whole pixels, while paintEvent() keeps the fraction: at a width of 165
    // the photo is 93 high and the caption counts from 92.8.
    const int photoHeight = int(std::lround(width() * 9.0 / 16.0));
    if (m_options.photo)
        m_options.photo->setGeometry(0, 0, width(), photoHeight);
    if (m_options.overlay) {
        const int inset = p4vScaledPx(6);
        // The overlay gets its preferred height but cannot reach past the photo: 90 less an inset
        // of 6 leaves at most 84.
        const int height = std::min(m_options.overlay->sizeHint().height(), std::max(0, photoHeight - inset));
        m_options.overlay->setGeometry(inset, inset, std::max(0, width() - 2 * inset), height);
    }
}

void ArticlePhotoCardContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measured anew at each paint, so nothing cached can go stale after a resize or a new caption.
    const Caption shown = caption(width());
    const QMarginsF padding = m_options.captionPadding;
    const double photoBottom = width() * 9.0 / 16.0;
    const double left = p4vScaled(padding.left());
    const double inner = std::max(0.0, width() - left - p4vScaled(padding.right()));
    double top = photoBottom + p4vScaled(padding.top());
    if (m_options.expandCaption) {
        // Centred in the height left under the photo.
        const double room = height() - photoBottom - p4vScaled(padding.top() + padding.bottom());
        // Half the spare room goes above: 100 of room and 61 of content start 19.5 lower. When the
        // caption is too tall the shift is 0, so it runs over at the bottom and not into the
        // photo.
        top += std::max(0.0, (room - shown.height) / 2);
    }

    painter.setFont(titleFont());
    painter.setPen(m_options.titleColor.isValid() ? m_options.titleColor : p4vTheme().onSurface);
    for (const QString &line : shown.title) {
        painter.drawText(QRectF(left, top, inner, shown.titleStep), Qt::AlignHCenter | Qt::AlignVCenter, line);
        top += shown.titleStep;
    }
    const bool hasPrice = !shown.price.isEmpty();
    const bool hasBadge = !shown.badge.isEmpty();
    if (!hasPrice && !hasBadge)
        return;
    // The same gap that caption() counted in the height.
    top += p4vScaled(kTitleGap);

    const auto drawPrice = [&](double x, double y) {
        painter.setFont(priceFont(this));
        painter.setPen(m_options.details.priceColor.isValid() ? m_options.details.priceColor : p4vTheme().onSurface);
        // The spare pixel keeps rounding from cutting the last glyph.
        painter.drawText(QRectF(x, y, shown.priceWidth + 1, shown.priceStep), Qt::AlignLeft | Qt::AlignVCenter, shown.price);
    };
    const auto drawBadge = [&](double x, double y) {
        const QRectF pill(QPointF(x, y), shown.badgeSize);
        // Capped at half the height, so a one-line pill has round ends and a taller one keeps its
        // corners.
        const double radius = std::min(p4vScaled(20), pill.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_options.details.badgeBackground);
        painter.drawRoundedRect(pill, radius, radius);
        painter.setFont(badgeFont(this));
        painter.setPen(m_options.details.badgeTextColor);
        double lineTop = y + p4vScaled(kBadgePadY);
        for (const QString &line : shown.badge) {
            painter.drawText(QRectF(x, lineTop, pill.width(), shown.badgeStep), Qt::AlignCenter, line);
            lineTop += shown.badgeStep;
        }
    };
    // Both on one run, centred as a group: 137 inside 148 starts 5.5 from the left. The lower of
    // the two is centred on the height of the taller.
    if (hasPrice && hasBadge && shown.oneRun) {
        const double runHeight = std::max(shown.priceStep, shown.badgeSize.height());
        const double runWidth = shown.priceWidth + p4vScaled(kWrapSpacing) + shown.badgeSize.width();
        double x = left + (inner - runWidth) / 2;
        drawPrice(x, top + (runHeight - shown.priceStep) / 2);
        x += shown.priceWidth + p4vScaled(kWrapSpacing);
        drawBadge(x, top + (runHeight - shown.badgeSize.height()) / 2);
        return;
    }
    // Stacked, or only one of the two present; each is centred on its own. The step after the
    // price only matters when a badge follows.
    if (hasPrice) {
        drawPrice(left + (inner - shown.priceWidth) / 2, top);
        top += shown.priceStep + p4vScaled(kRunSpacing);
    }
    if (hasBadge)
        drawBadge(left + (inner - shown.badgeSize.width()) / 2, top);
}

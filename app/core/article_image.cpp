/*
 * Turns an article's address into a network source and wraps it in a picture widget that already
 * knows what to draw when nothing can be loaded. p4vArticleImage() sets the fit and the fallbacks
 * first and the address last, so the widget is prepared before a load can begin.
 */
#include "core/article_image.h"

#include <QPainter>

#include "core/asset_images.h"
#include "core/display_scale.h"
#include "core/icons.h"
#include "core/readers.h"
#include "core/theme.h"

namespace {

constexpr char32_t kPictureIcon = 0xE009;

} // namespace

std::optional<P4VNetworkImageSource> articleNetworkImage(const QString &imageUrl, std::optional<int> decodeSize)
{
    const QString url = p4vNormalizeImageUrl(imageUrl);
    if (url.isEmpty())
        return std::nullopt;
    P4VNetworkImageSource source{url, QSize()};
    // Zero or a negative side leaves the size empty, the same as giving none.
    if (decodeSize && *decodeSize > 0)
        source.decodeSize = QSize(*decodeSize, *decodeSize);
    return source;
}

P4VNetworkImage *p4vArticleImage(const QString &fallbackAsset, const QString &imageUrl, P4VImageFit fit,
                                 QSize decodeSize, QWidget *parent)
{
    auto *image = new P4VNetworkImage(parent);
    image->setFit(fit);
    const QString asset = fallbackAsset.trimmed().isEmpty() ? kP4VAppLogoAsset : fallbackAsset.trimmed();
    image->setFallbackAsset(asset);
    // Tested once, here: the icon painter is added only when the asset gives no picture at this
    // moment.
    if (p4vAssetImage(asset).isNull()) {
        // Not even the asset: the picture icon in the muted text colour.
        image->setFallbackPainter([](QPainter &painter, const QRectF &box) {
            const P4VTheme &theme = p4vTheme();
            const QColor color = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
            const double side = p4vScaled(18);
            p4vPaintIcon(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                         p4vOutlineIcon(kPictureIcon), side, color);
        });
    }
    const std::optional<P4VNetworkImageSource> source = articleNetworkImage(imageUrl);
    // Only the address is taken from the source; the box goes separately because it need not be
    // square.
    image->setUrl(source ? source->url : QString(), decodeSize);
    return image;
}

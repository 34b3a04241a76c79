#include "core/article_image.h"

#include "core/readers.h"

P4VNetworkImage *p4vArticleImage(const QString &fallbackAsset, const QString &imageUrl, P4VImageFit fit,
                                 QSize decodeSize, QWidget *parent)
{
    auto *image = new P4VNetworkImage(parent);
    image->setFit(fit);
    image->setFallbackAsset(fallbackAsset.trimmed().isEmpty() ? kP4VAppLogoAsset : fallbackAsset);
    image->setUrl(p4vNormalizeImageUrl(imageUrl), decodeSize);
    return image;
}

#pragma once
// The program's own pictures, in <asset folder>/images. A name is a bare file name
// ("product.png") or the same under "assets/images/" as the pages write it; anything else
// (other folders, "..", server text that is not one of ours) finds nothing.

#include <QImage>
#include <QString>

// The file of the picture, or empty text for a name that is not a picture name.
QString p4vAssetImagePath(const QString &name);
// The decoded picture (kept once read), or a null image when it is missing.
QImage p4vAssetImage(const QString &name);

#pragma once
// `p4vArticleImage`: the picture of an article, a rayon or an order's source: the network picture
// of its address, with one of the program's pictures standing in when there is no usable address
// or the load fails.

#include <QSize>
#include <QString>

#include "core/network_image.h"

inline const QString kP4VAppLogoAsset = QStringLiteral("assets/images/app-logo.png");

// The address goes through p4vNormalizeImageUrl (a root-relative path takes the server's origin);
// an empty fallback asset is the application's logo. decodeSize: the pixels the picture is
// decoded to fit in (empty: its own size within the loader's cap).
P4VNetworkImage *p4vArticleImage(const QString &fallbackAsset, const QString &imageUrl,
                                 P4VImageFit fit = P4VImageFit::contain, QSize decodeSize = QSize(),
                                 QWidget *parent = nullptr);

#pragma once
// `p4vArticleImage`: the picture of an article, a rayon or an order's source: the network picture
// of its address, with one of the program's pictures standing in when there is no usable address
// or the load fails. `articleNetworkImage`: the network source behind it, which the catalogue's
// cards and editors load with a decode size.

#include <optional>

#include <QSize>
#include <QString>

#include "core/network_image.h"

inline const QString kP4VAppLogoAsset = QStringLiteral("assets/images/app-logo.png");

// A picture to load: an http(s) address and the square, in pixels, it is decoded to fit in
// (empty: its own size within the loader's cap). Loads of the same address and size share the
// loader's cache.
struct P4VNetworkImageSource {
    QString url;
    QSize decodeSize;
    bool operator==(const P4VNetworkImageSource &) const = default;
};

// The address through p4vNormalizeImageUrl; none when that leaves nothing. decodeSize: the side
// of the square the picture is decoded to fit in (aspect ratio kept, never enlarged).
std::optional<P4VNetworkImageSource> articleNetworkImage(const QString &imageUrl,
                                                         std::optional<int> decodeSize = std::nullopt);

// The address goes through articleNetworkImage; an empty fallback asset is the application's
// logo, and when that asset cannot be drawn either, the picture icon stands in. decodeSize: the
// pixels the picture is decoded to fit in (empty: its own size within the loader's cap).
P4VNetworkImage *p4vArticleImage(const QString &fallbackAsset, const QString &imageUrl,
                                 P4VImageFit fit = P4VImageFit::contain, QSize decodeSize = QSize(),
                                 QWidget *parent = nullptr);

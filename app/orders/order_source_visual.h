#pragma once
// `_orderSourceVisual`: the square tile that says where an order comes from: the channel or
// service-mode icon on its colour, or else the order's logo picture.

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/network_image.h"

class P4VNetworkImage;
struct Order;

struct P4VTileBorder {
    QColor color;
    double width = 1; // logical pixels
};

struct P4VSourceVisualOptions {
    P4VImageFit fit = P4VImageFit::contain;
    bool imageBackground = false; // ink behind the logo
    std::optional<P4VTileBorder> imageBorder;
    double imagePadding = 0;
    bool preferServiceMode = false;
    std::optional<QColor> sourceBackground; // behind the icon; default: the icon's colour
    bool webListSource = false;
};

class OrderSourceVisual : public QWidget {
    Q_OBJECT
public:
    using Options = P4VSourceVisualOptions;
    OrderSourceVisual(const QString &logoAsset, const QString &logoUrl, const QString &mode, const QString &type,
                      double size, const Options &options = {}, QWidget *parent = nullptr);
    // The tile of an order (its logo asset and address, mode and type).
    static OrderSourceVisual *forOrder(const Order &order, double size, const Options &options = {},
                                       QWidget *parent = nullptr);

    // The icon drawn, when the tile shows one (else the logo picture).
    std::optional<char32_t> icon() const;
    QColor background() const;
    P4VNetworkImage *logo() const { return m_logo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_size;
    Options m_options;
    std::optional<char32_t> m_icon;
    QColor m_iconColor;
    P4VNetworkImage *m_logo = nullptr;
};

// The tile as the order screens ask for it (the widget above, built for its parent).
OrderSourceVisual *orderSourceVisual(QWidget *parent, const QString &logoAsset, const QString &logoUrl,
                                     const QString &mode, const QString &type, double size,
                                     const P4VSourceVisualOptions &options = {});

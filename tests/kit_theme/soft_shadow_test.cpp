// The soft shadow of cards: a long side is blurred once at a short length and stretched, which
// must look the same as blurring the whole shape (a card thousands of rows tall stays cheap).
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "core/kit_paint.h"

namespace {

// The shadow blurred whole: the shape drawn, then blurred, as a shadow of any size once was.
QImage wholeShadow(const QSize &canvas, const QRectF &shape, double radius, const QColor &color, const QPointF &offset,
                   double blur)
{
    const double pad = std::ceil(blur);
    QImage image(int(std::ceil(shape.width() + 2 * pad)), int(std::ceil(shape.height() + 2 * pad)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(pad, pad, shape.width(), shape.height()), radius, radius);
    }
    image = p4vBlurImage(image, blur / 2.0);
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(QPointF(shape.x() - pad + offset.x(), shape.y() - pad + offset.y()), image);
    return out;
}

QImage painted(const QSize &canvas, const QRectF &shape, double radius, const QColor &color, const QPointF &offset,
               double blur)
{
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p4vPaintSoftShadow(p, shape, radius, color, offset, blur);
    return out;
}

int largestAlphaGap(const QImage &a, const QImage &b)
{
    int gap = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            gap = std::max(gap, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return gap;
}

TEST(SoftShadow, StretchedSidesLookLikeTheWholeShadow)
{
    const QColor color(0, 0, 0, 120);
    const struct {
        QRectF shape;
        double radius;
        double blur;
    } cases[] = {
        {QRectF(30, 30, 340, 260), 12, 14}, // both sides long
        {QRectF(30, 30, 60, 300), 16, 10},  // only the height
        {QRectF(20, 20, 40, 30), 8, 6},     // small: drawn whole
    };
    for (const auto &c : cases) {
        const QSize canvas(int(c.shape.right() + 40), int(c.shape.bottom() + 40));
        const QPointF offset(0, 4);
        EXPECT_LE(largestAlphaGap(painted(canvas, c.shape, c.radius, color, offset, c.blur),
                                  wholeShadow(canvas, c.shape, c.radius, color, offset, c.blur)),
                  3)
            << c.shape.width() << "x" << c.shape.height();
    }
}

TEST(SoftShadow, AVeryTallCardCostsNoMoreThanAShortOne)
{
    // 20,000 px tall: the blurred image stays small, and the sides are those of a shorter card.
    const QColor color(0, 0, 0, 120);
    const QImage tall = painted(QSize(200, 20100), QRectF(50, 50, 100, 20000), 12, color, QPointF(0, 4), 14);
    const QImage shorter = painted(QSize(200, 400), QRectF(50, 50, 100, 300), 12, color, QPointF(0, 4), 14);
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(qAlpha(tall.pixel(x, 10000)), qAlpha(shorter.pixel(x, 200))) << x;
        EXPECT_EQ(qAlpha(tall.pixel(x, 20060)), qAlpha(shorter.pixel(x, 360))) << x;
    }
}

} // namespace

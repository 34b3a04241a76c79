// platevora-sandbox-pictures: draws the sandbox fixtures' pictures (establishment and channel
// logos, user avatars, product photos, HACCP reading, cleaning and oil photos) from plain shapes and letters into data/media/images. The PNGs are
// committed; run this again only to change them:
//   cmake --build build/release --target platevora-sandbox-pictures
//   QT_QPA_PLATFORM=offscreen build/release/platevora-sandbox-pictures tools/sandbox/data/media/images
#include <cmath>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

using Draw = std::function<void(QPainter &, const QRectF &)>;

// Paints one square picture of size by size pixels and writes it under folder. The drawer gets a
// rectangle that starts at 0, 0; many of the drawings below count on that, as they place shapes by
// fractions of the width alone. Returns false when the file cannot be written.
bool save(const QString &folder, const QString &name, int size, const Draw &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; what the drawer leaves unpainted, such as the
    // corners round an avatar, must be transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter, QRectF(0, 0, size, size));
    // The painter is still in scope, so it is ended by hand before the image is saved.
    painter.end();
    const QString path = QDir(folder).filePath(name);
    // The name may hold a subfolder, as in "logos/canal.png", and QImage::save does not create
    // folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For PNG a low quality value means stronger compression; no detail is lost.
    if (!image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Centres bold text in area. It leaves its font and pen on the painter, so shapes drawn next
// without a new pen get a thin outline in the text's colour, as the thermometer's two buttons do.
void letters(QPainter &p, const QRectF &area, const QString &text, const QColor &colour, qreal pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The size is cut to whole pixels: an avatar's 128 * 0.38 = 48.64 gives 48.
    font.setPixelSize(int(pixelSize));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(area, Qt::AlignCenter, text);
}

// A light plate the product sits on.
void plate(QPainter &p, const QRectF &r, const QColor &background)
{
    // Leaves the painter without a pen, so shapes that follow have no outline until one is set.
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    // Slightly see-through, so the background colour tints the disc. With 8% taken off each side
    // the disc is 84% of the picture's width.
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawEllipse(r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08));
}

// The rounded square of a logo, a gradient from the top-left corner towards to.
void badge(QPainter &p, const QRectF &r, const QPointF &to, const QColor &first, const QColor &last)
{
    // The gradient runs along the line from the corner to the given point: the bottom-right corner
    // gives a diagonal, the bottom-left one a gradient from top to bottom.
    QLinearGradient ground(r.topLeft(), to);
    ground.setColorAt(0, first);
    ground.setColorAt(1, last);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(r, r.width() * 0.19, r.width() * 0.19);
}

// The pen width, the rays, the disc and the text size are in fixed pixels that suit the 256-pixel
// picture it is listed with; another size in the table would not scale them.
void sunLogo(QPainter &p, const QRectF &r)
{
    badge(p, r, r.bottomRight(), QColor(0x2B, 0x1E, 0x4A), QColor(0x5B, 0x2A, 0x6E));
    const QPointF centre(r.center().x(), r.height() * 0.40);
    p.setPen(QPen(QColor(0xFF, 0xC8, 0x57), 10, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays, 30 degrees apart, from 58 to 78 pixels off the centre. The disc has a radius of
    // 44 and the round caps add 5 inwards, so a gap of 9 pixels stays between disc and rays.
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        p.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * 58, centre + QPointF(std::cos(angle), std::sin(angle)) * 78);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xB3, 0x2E));
    p.drawEllipse(centre, 44, 44);
    letters(p, QRectF(r.left(), r.height() * 0.66, r.width(), r.height() * 0.28), QStringLiteral("ML"), Qt::white, 58);
}

void waveLogo(QPainter &p, const QRectF &r)
{
    badge(p, r, r.bottomLeft(), QColor(0x0F, 0x5E, 0x63), QColor(0x12, 0x8C, 0x7E));
    // badge() leaves its gradient as the brush, and drawPath would fill the curves with it.
    p.setBrush(Qt::NoBrush);
    for (int row = 0; row < 3; ++row) {
        QPainterPath wave;
        const qreal y = r.height() * (0.22 + row * 0.11);
        // Sixty short lines trace two full periods (4 pi) from 18% to 82% of the width. The rows
        // start at 22%, 33% and 44% of the height and swing 3.5% up and down.
        for (int step = 0; step <= 60; ++step) {
            const qreal x = r.width() * (0.18 + 0.64 * step / 60.0);
            const QPointF at(x, y + std::sin(step / 60.0 * 4 * M_PI) * r.height() * 0.035);
            // A new path starts at 0, 0, so the first point must be a move; a line would come in
            // from the picture's corner.
            step == 0 ? wave.moveTo(at) : wave.lineTo(at);
        }
        // Each row is fainter than the one above: alpha 255, 195, then 135.
        p.setPen(QPen(QColor(0xBF, 0xF3, 0xE8, 255 - row * 60), 9, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave);
    }
    letters(p, QRectF(r.left(), r.height() * 0.56, r.width(), r.height() * 0.34), QStringLiteral("ML"), Qt::white, 64);
}

// The tile an ordering channel shows beside its orders: letters on a plain rounded square.
Draw channelLogo(const QString &text, const QColor &from, const QColor &to)
{
    // Captures by value, as the other drawers here do: the function runs later from the table in
    // main, when the arguments it was made from are gone.
    return [=](QPainter &p, const QRectF &r) {
        badge(p, r, r.bottomRight(), from, to);
        // Two letters need a smaller size to fit: at 128 pixels "UE" is set at 46 and "W" at 64.
        letters(p, r, text, Qt::white, r.height() * (text.size() > 1 ? 0.36 : 0.5));
    };
}

Draw avatar(const QString &initials, const QColor &from, const QColor &to)
{
    return [=](QPainter &p, const QRectF &r) {
        QLinearGradient ground(r.topLeft(), r.bottomRight());
        ground.setColorAt(0, from);
        ground.setColorAt(1, to);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        // The circle touches the edges of the square and the corners stay transparent.
        p.drawEllipse(r);
        letters(p, r, initials, Qt::white, r.height() * 0.38);
    };
}

// The parts are stacked by painting order as well as by position, so moving a block changes what
// covers what.
Draw burger(const QColor &patty, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x9A, 0x3E)); // top bun
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this is
        // the upper half of the ellipse. Its box runs from 0.22 to 0.66, which puts the flat side
        // at 0.44, just where the leaf starts.
        p.drawChord(QRectF(w * 0.2, w * 0.22, w * 0.6, w * 0.44), 0, 180 * 16);
        p.setBrush(QColor(0xFF, 0xF1, 0xD6)); // seeds
        for (const QPointF &seed : {QPointF(0.38, 0.32), QPointF(0.5, 0.28), QPointF(0.62, 0.33), QPointF(0.45, 0.38), QPointF(0.57, 0.39)})
            p.drawEllipse(QPointF(seed.x() * w, seed.y() * w), w * 0.018, w * 0.012);
        p.setBrush(QColor(0x6C, 0xC0, 0x4A)); // leaf
        p.drawRoundedRect(QRectF(w * 0.18, w * 0.44, w * 0.64, w * 0.06), w * 0.03, w * 0.03);
        p.setBrush(QColor(0xFF, 0xC9, 0x3C)); // cheese
        // Painted before the patty, which starts at 0.52 and hides the lower part, so the cheese
        // seems to hang out from under the leaf.
        p.drawPolygon(QPolygonF({QPointF(w * 0.22, w * 0.49), QPointF(w * 0.78, w * 0.49), QPointF(w * 0.66, w * 0.56), QPointF(w * 0.34, w * 0.56)}));
        p.setBrush(patty);
        p.drawRoundedRect(QRectF(w * 0.2, w * 0.52, w * 0.6, w * 0.1), w * 0.05, w * 0.05);
        p.setBrush(QColor(0xD0, 0x86, 0x30)); // bottom bun
        p.drawRoundedRect(QRectF(w * 0.22, w * 0.63, w * 0.56, w * 0.1), w * 0.04, w * 0.04);
    };
}

// Builds the pizza from the crust inwards: crust, sauce, cheese, topping, then the cuts on top.
// With round the topping is small discs, otherwise small rounded slices.
Draw pizza(const QColor &topping, bool round, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        const QPointF c = r.center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0xB0, 0x6A));
        p.drawEllipse(c, w * 0.34, w * 0.34);
        p.setBrush(QColor(0xD9, 0x43, 0x2F));
        p.drawEllipse(c, w * 0.29, w * 0.29);
        p.setBrush(QColor(0xFF, 0xF4, 0xD8));
        for (int i = 0; i < 7; ++i) {
            // The added 0.3 turns the ring of cheese a little, so that its spots do not start on
            // the same line as the topping's.
            const double a = i * 2 * M_PI / 7 + 0.3;
            p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * w * 0.17, w * 0.055, w * 0.045);
        }
        p.setBrush(topping);
        for (int i = 0; i < 6; ++i) {
            const double a = i * M_PI / 3;
            // Even pieces sit at 0.09 of the width from the centre and odd ones at 0.09 * 2.3 =
            // 0.207. With their own size added they stay inside the sauce, whose radius is 0.29.
            const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * w * 0.09 * (i % 2 ? 2.3 : 1.0);
            if (round)
                p.drawEllipse(at, w * 0.035, w * 0.035);
            else
                p.drawRoundedRect(QRectF(at - QPointF(w * 0.04, w * 0.025), QSizeF(w * 0.08, w * 0.05)), 4, 4);
        }
        p.setPen(QPen(QColor(0xC2, 0x8A, 0x48), w * 0.01));
        // Three cuts from the centre to the edge of the crust, 120 degrees apart.
        for (int i = 0; i < 3; ++i) {
            const double a = i * 2 * M_PI / 3 + 0.5;
            p.drawLine(c, c + QPointF(std::cos(a), std::sin(a)) * w * 0.34);
        }
    };
}

// Paints the food first and the bowl over it, so the rim hides the lower part of the base.
Draw bowl(const QList<QColor> &toppings, const QColor &base, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        p.setPen(Qt::NoPen);
        p.setBrush(base);
        p.drawEllipse(QRectF(w * 0.2, w * 0.3, w * 0.6, w * 0.24));
        // Three pieces of each topping, five to a row, with the colours taking turns. With three
        // toppings, piece 7 has colour 1 and lies in column 2 of row 1, at 0.5, 0.41. An empty
        // list draws no piece, so the remainder by its size is not reached.
        for (int i = 0; i < toppings.size() * 3; ++i) {
            p.setBrush(toppings[i % toppings.size()]);
            const qreal x = w * (0.3 + (i % 5) * 0.1);
            const qreal y = w * (0.36 + (i / 5) * 0.05);
            p.drawEllipse(QPointF(x, y), w * 0.045, w * 0.03);
        }
        p.setBrush(QColor(0x3A, 0x4A, 0x5C));
        // Starting at 180 degrees and turning 180 more gives the lower half. The box runs from 0.1
        // to 0.76, so the rim lies at 0.43.
        p.drawChord(QRectF(w * 0.18, w * 0.1, w * 0.64, w * 0.66), 180 * 16, 180 * 16);
        p.setBrush(QColor(0x52, 0x66, 0x7D));
        p.drawRect(QRectF(w * 0.4, w * 0.74, w * 0.2, w * 0.05));
    };
}

Draw layeredCake(const QList<QColor> &layers, const QColor &top, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        p.setPen(Qt::NoPen);
        // The layers share 32% of the width whatever their number: four of them in a 256-pixel
        // picture are 20.48 pixels each.
        const qreal layer = w * 0.32 / layers.size();
        for (int i = 0; i < layers.size(); ++i) {
            p.setBrush(layers[i]);
            // The extra pixel runs under the next layer, so the smoothed edges leave no pale seam
            // between them.
            p.drawRect(QRectF(w * 0.26, w * 0.36 + i * layer, w * 0.48, layer + 1));
        }
        p.setBrush(top);
        // Reaches down to 0.37 and the first layer starts at 0.36, so the two overlap.
        p.drawRect(QRectF(w * 0.26, w * 0.3, w * 0.48, w * 0.07));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 190));
        // The remainder by 3 sets the dots at three heights in turn, so they do not form a
        // straight line.
        for (int i = 0; i < 9; ++i)
            p.drawEllipse(QPointF(w * (0.3 + i * 0.05), w * (0.32 + (i % 3) * 0.012)), w * 0.008, w * 0.008);
    };
}

Draw fondant(const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4A, 0x26, 0x16));
        // The side of the cake. The ellipse below rounds its foot, and the lighter one after it,
        // centred on the side's upper edge at 0.4, becomes the top face.
        p.drawRect(QRectF(w * 0.3, w * 0.4, w * 0.4, w * 0.22));
        p.drawEllipse(QRectF(w * 0.3, w * 0.55, w * 0.4, w * 0.12));
        p.setBrush(QColor(0x6B, 0x3A, 0x22));
        p.drawEllipse(QRectF(w * 0.3, w * 0.33, w * 0.4, w * 0.14));
        p.setBrush(QColor(0x2E, 0x14, 0x0A)); // the melting heart
        p.drawEllipse(QRectF(w * 0.44, w * 0.37, w * 0.12, w * 0.06));
        p.setBrush(QColor(0xF4, 0xF1, 0xEC));
        // The remainders scatter the sugar without random numbers, so each run places it alike.
        // Dot 3 gives 21 % 11 = 10 and 15 % 7 = 1, which is 0.64, 0.372.
        for (int i = 0; i < 12; ++i)
            p.drawEllipse(QPointF(w * (0.34 + (i * 7 % 11) * 0.03), w * (0.36 + (i * 5 % 7) * 0.012)), w * 0.006, w * 0.006);
    };
}

// A mug gets foam and a handle, any other glass two ice cubes; the straw is a separate choice. The
// outline comes last so that it covers the edges of what was painted inside.
Draw glass(const QColor &liquid, bool mug, bool straw, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        plate(p, r, background);
        const qreal w = r.width();
        const QPolygonF outline({QPointF(w * 0.34, w * 0.22), QPointF(w * 0.66, w * 0.22), QPointF(w * 0.62, w * 0.78), QPointF(w * 0.38, w * 0.78)});
        p.setPen(Qt::NoPen);
        p.setBrush(liquid);
        // The liquid stops below the rim, at 0.34. The glass narrows downwards and its left side
        // is at about 0.349 there, so 0.352 keeps the liquid just inside.
        p.drawPolygon(QPolygonF({QPointF(w * 0.352, w * 0.34), QPointF(w * 0.648, w * 0.34), QPointF(w * 0.62, w * 0.78), QPointF(w * 0.38, w * 0.78)}));
        if (mug) {
            p.setBrush(QColor(0xFF, 0xFB, 0xF0)); // foam
            for (int i = 0; i < 4; ++i)
                p.drawEllipse(QPointF(w * (0.39 + i * 0.075), w * 0.3), w * 0.06, w * 0.06);
            p.setPen(QPen(QColor(0xB8, 0xC6, 0xD0), w * 0.035));
            // Without this the handle would be filled with the foam's colour.
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(w * 0.63, w * 0.36, w * 0.14, w * 0.26), w * 0.05, w * 0.05);
        } else {
            p.setBrush(QColor(0xFF, 0xFF, 0xFF, 150)); // ice
            p.drawRect(QRectF(w * 0.4, w * 0.38, w * 0.08, w * 0.08));
            p.drawRect(QRectF(w * 0.51, w * 0.45, w * 0.08, w * 0.08));
        }
        if (straw) {
            p.setPen(QPen(QColor(0xE8, 0x4A, 0x5F), w * 0.025, Qt::SolidLine, Qt::RoundCap));
            // Painted after the liquid and the ice, so it lies in front of them, and it ends above
            // the rim at 0.22.
            p.drawLine(QPointF(w * 0.55, w * 0.6), QPointF(w * 0.66, w * 0.12));
        }
        p.setPen(QPen(QColor(0x9A, 0xAE, 0xBE), w * 0.015));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(outline);
    };
}

// A probe thermometer whose screen shows the reading (the HACCP readings' photos).
Draw thermometer(const QString &reading, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
        const qreal w = r.width();
        p.setPen(QPen(QColor(0xB8, 0xC0, 0xC8), w * 0.03, Qt::SolidLine, Qt::RoundCap));
        // The probe goes first: its upper end at 0.7 disappears under the body, which reaches down
        // to 0.72.
        p.drawLine(QPointF(w * 0.5, w * 0.7), QPointF(w * 0.5, w * 0.93));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2F, 0x6F, 0xB3));
        p.drawRoundedRect(QRectF(w * 0.22, w * 0.1, w * 0.56, w * 0.62), w * 0.08, w * 0.08);
        p.setBrush(QColor(0xDD, 0xEE, 0xD8));
        const QRectF screen(w * 0.28, w * 0.18, w * 0.44, w * 0.24);
        p.drawRoundedRect(screen, w * 0.03, w * 0.03);
        // The reading is centred in the same rectangle the screen was drawn with, so moving the
        // screen moves both.
        letters(p, screen, reading, QColor(0x1E, 0x2A, 0x22), w * 0.11);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 200));
        p.drawEllipse(QPointF(w * 0.4, w * 0.56), w * 0.05, w * 0.05);
        p.drawEllipse(QPointF(w * 0.6, w * 0.56), w * 0.05, w * 0.05);
    };
}

// A product label on a crate (the traceability entries' photos): name, batch and use-by date
// over a barcode.
Draw productLabel(const QString &name, const QString &lot, const QString &dlc, const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
        const qreal w = r.width();
        // The texts and bars are placed from this rectangle's edges, but their distances are
        // fractions of the whole picture's width.
        const QRectF paper(w * 0.14, w * 0.16, w * 0.72, w * 0.68);
        p.setBrush(QColor(0xFD, 0xFD, 0xF8));
        p.drawRoundedRect(paper, w * 0.03, w * 0.03);
        const QColor ink(0x1E, 0x22, 0x2A);
        letters(p, QRectF(paper.left(), paper.top() + w * 0.04, paper.width(), w * 0.1), name, ink, w * 0.075);
        letters(p, QRectF(paper.left(), paper.top() + w * 0.16, paper.width(), w * 0.08), lot, ink, w * 0.055);
        letters(p, QRectF(paper.left(), paper.top() + w * 0.25, paper.width(), w * 0.08), dlc, ink, w * 0.055);
        p.setBrush(ink);
        const qreal top = paper.top() + w * 0.4;
        qreal x = paper.left() + w * 0.08;
        // Runs until the bars reach the right margin, not for a set number. A thick bar comes
        // every third time and the gaps alternate, so the pattern repeats after six bars. Each
        // pass moves on by at least 0.015 of the width, and the last bar may pass the margin by
        // its own thickness but stays on the paper.
        for (int bar = 0; x < paper.right() - w * 0.08; ++bar) {
            const qreal thick = w * (bar % 3 == 0 ? 0.018 : 0.008);
            p.drawRect(QRectF(x, top, thick, w * 0.18));
            x += thick + w * (bar % 2 == 0 ? 0.012 : 0.007);
        }
    };
}

// A steel worktop with soap bubbles: a cleaned element.
Draw cleanedWorktop(const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
        const qreal w = r.width();
        // The gradient's line slants across the worktop, which gives the steel a sheen that
        // changes in both directions.
        QLinearGradient steel(QPointF(0, w * 0.5), QPointF(w, w * 0.8));
        steel.setColorAt(0, QColor(0xD9, 0xDE, 0xE3));
        steel.setColorAt(1, QColor(0xA9, 0xB3, 0xBC));
        p.setBrush(steel);
        p.drawRoundedRect(QRectF(w * 0.1, w * 0.55, w * 0.8, w * 0.2), w * 0.03, w * 0.03);
        p.setBrush(QColor(0x8A, 0x95, 0x9F));
        // The legs start at 0.75, where the worktop ends (0.55 + 0.2).
        p.drawRect(QRectF(w * 0.16, w * 0.75, w * 0.05, w * 0.15));
        p.drawRect(QRectF(w * 0.79, w * 0.75, w * 0.05, w * 0.15));
        p.setPen(QPen(QColor(0x7F, 0xB8, 0xE6), w * 0.012));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 190));
        // Centre and radius as fractions of the width. The lowest edge is 0.42 + 0.07 = 0.49, so
        // the bubbles float above the worktop at 0.55.
        const struct { qreal x, y, radius; } bubbles[] = {{0.3, 0.42, 0.07}, {0.45, 0.3, 0.1}, {0.62, 0.4, 0.06}, {0.7, 0.22, 0.05}, {0.36, 0.18, 0.04}};
        for (const auto &bubble : bubbles)
            p.drawEllipse(QPointF(w * bubble.x, w * bubble.y), w * bubble.radius, w * bubble.radius);
    };
}

// A fryer basket over fresh golden oil.
Draw fryerOil(const QColor &background)
{
    return [=](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
        const qreal w = r.width();
        p.setBrush(QColor(0x9A, 0xA4, 0xAD));
        p.drawRoundedRect(QRectF(w * 0.14, w * 0.4, w * 0.72, w * 0.46), w * 0.05, w * 0.05);
        // Runs over the same heights as the oil's rectangle, 0.46 to 0.8, so both end colours are
        // reached.
        QLinearGradient oil(QPointF(0, w * 0.46), QPointF(0, w * 0.8));
        oil.setColorAt(0, QColor(0xF7, 0xD3, 0x5A));
        oil.setColorAt(1, QColor(0xE3, 0xA3, 0x1C));
        p.setBrush(oil);
        p.drawRoundedRect(QRectF(w * 0.19, w * 0.46, w * 0.62, w * 0.34), w * 0.03, w * 0.03);
        p.setPen(QPen(QColor(0x4A, 0x52, 0x5A), w * 0.025, Qt::SolidLine, Qt::RoundCap));
        // Leaves the basket open so the oil shows through; the oil's gradient would fill it
        // otherwise.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w * 0.3, w * 0.3, w * 0.4, w * 0.24));
        // Three wires at 0.4, 0.5 and 0.6 split the basket, 0.3 to 0.7, into four equal parts.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(w * (0.3 + 0.1 * i), w * 0.3), QPointF(w * (0.3 + 0.1 * i), w * 0.54));
        p.drawLine(QPointF(w * 0.5, w * 0.3), QPointF(w * 0.5, w * 0.12));
    };
}

} // namespace

int main(int argc, char **argv)
{
    // Needed before text can be drawn. It also takes the options it knows, such as -platform, out
    // of argc, so the check below counts what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: platevora-sandbox-pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QColor warm(0xFF, 0xE8, 0xCF), tomato(0xFF, 0xDE, 0xD6), leaf(0xDD, 0xF3, 0xD5), pink(0xFB, 0xE0, 0xEA), blue(0xD8, 0xE8, 0xFF),
        mint(0xD3, 0xF5, 0xEA);
    // One row for each picture: its path under the output folder, its side in pixels and its
    // drawer. Names are read as Latin-1, so keep them in plain ASCII.
    const struct {
        const char *name;
        int size;
        Draw draw;
    } pictures[] = {
        {"logos/bastille.png", 256, sunLogo},
        {"logos/canal.png", 256, waveLogo},
        {"logos/channel-web.png", 128, channelLogo(QStringLiteral("W"), QColor(0xFF, 0x66, 0xB5), QColor(0xD9, 0x3F, 0x8E))},
        {"logos/channel-uber.png", 128, channelLogo(QStringLiteral("UE"), QColor(0x1F, 0x2A, 0x24), QColor(0x0B, 0x8A, 0x4F))},
        {"logos/channel-deliveroo.png", 128, channelLogo(QStringLiteral("D"), QColor(0x1B, 0xB5, 0xA8), QColor(0x0E, 0x7F, 0x78))},
        {"avatars/camille-moreau.png", 128, avatar(QStringLiteral("CM"), QColor(0xE0, 0x6C, 0x4F), QColor(0xB8, 0x3B, 0x5E))},
        {"avatars/julien-petit.png", 128, avatar(QStringLiteral("JP"), QColor(0x3E, 0x7C, 0xB1), QColor(0x2B, 0x4C, 0x8C))},
        {"avatars/ines-garnier.png", 128, avatar(QStringLiteral("IG"), QColor(0x4C, 0xA6, 0x6B), QColor(0x2F, 0x7A, 0x5A))},
        {"avatars/thomas-leroy.png", 128, avatar(QStringLiteral("TL"), QColor(0x8E, 0x6C, 0xC4), QColor(0x5E, 0x47, 0x9C))},
        {"products/burger-smash.png", 256, burger(QColor(0x6B, 0x3A, 0x22), warm)},
        {"products/burger-veggie.png", 256, burger(QColor(0x7A, 0x9A, 0x3C), leaf)},
        {"products/pizza-margherita.png", 256, pizza(QColor(0x3C, 0x9A, 0x3A), true, tomato)},
        {"products/pizza-regina.png", 256, pizza(QColor(0xF2, 0x9C, 0xA3), false, tomato)},
        {"products/pizza-quatre-fromages.png", 256, pizza(QColor(0xF6, 0xC8, 0x45), true, warm)},
        {"products/salade-cesar.png", 256, bowl({QColor(0x7C, 0xC5, 0x5A), QColor(0xF3, 0xD9, 0x8B), QColor(0xE9, 0xE4, 0xD0)}, QColor(0x5F, 0xA8, 0x45), leaf)},
        {"products/tiramisu.png", 256, layeredCake({QColor(0xF6, 0xE7, 0xC9), QColor(0x9B, 0x6A, 0x43), QColor(0xF6, 0xE7, 0xC9), QColor(0x9B, 0x6A, 0x43)}, QColor(0x6B, 0x45, 0x2B), pink)},
        {"products/fondant-chocolat.png", 256, fondant(pink)},
        {"products/soda-cola.png", 256, glass(QColor(0x4A, 0x24, 0x16), false, true, blue)},
        {"products/limonade.png", 256, glass(QColor(0xF5, 0xE8, 0x8A), false, true, blue)},
        {"products/biere.png", 256, glass(QColor(0xE8, 0xA3, 0x2C), true, false, warm)},
        {"products/bowl-teriyaki.png", 256, bowl({QColor(0xC9, 0x7B, 0x3A), QColor(0x7C, 0xC5, 0x5A), QColor(0xF6, 0xF1, 0xE7)}, QColor(0xF6, 0xF1, 0xE7), mint)},
        {"products/bowl-saumon.png", 256, bowl({QColor(0xF4, 0x8C, 0x6A), QColor(0x9B, 0xC9, 0x5A), QColor(0xF6, 0xF1, 0xE7)}, QColor(0xF6, 0xF1, 0xE7), mint)},
        {"products/the-glace.png", 256, glass(QColor(0xC8, 0x7A, 0x2E), false, true, mint)},
        {"hygiene/releve-chambre-froide.png", 320, thermometer(QStringLiteral("3,2°"), blue)},
        {"hygiene/releve-congelateur.png", 320, thermometer(QStringLiteral("-19°"), mint)},
        {"hygiene/etiquette-creme.png", 320,
         productLabel(QStringLiteral("CRÈME 35%"), QStringLiteral("LOT C2404-17"), QStringLiteral("DLC 28/04/2027"), warm)},
        {"hygiene/nettoyage-plan-de-travail.png", 320, cleanedWorktop(blue)},
        {"hygiene/huile-friteuse.png", 320, fryerOil(warm)},
    };
    bool written = true;
    // save() stands before the && so that it runs for each picture even after one has failed; the
    // other way round, the first failure would skip the rest.
    for (const auto &picture : pictures)
        written = save(out, QLatin1String(picture.name), picture.size, picture.draw) && written;
    return written ? 0 : 1;
}

/*
 * Draws the restaurant's logo, name and subtitle for the sidebar and decides whether the logo is
 * cut as a circle or as a rounded square. SidebarRestaurantLogo asks P4VLogoShapeCache for the
 * shape of its address; a new P4VLogoShape loads the picture, p4vHasRoundSilhouette samples it at
 * 20 points, and the finished signal makes the logos holding that shape set their corners. The
 * cache is one list shared by the logos, so an address still in it is not measured again. Until
 * its shape is done, a logo keeps the smaller corner radius.
 */
#include "shell/restaurant_identity.h"

#include <map>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/display_scale.h"
#include "core/icons.h"
#include "core/image_loader.h"
#include "core/page_title.h"
#include "core/readers.h"
#include "core/theme.h"
#include "shell/frame_widgets.h"

// ---- Round silhouette ------------------------------------------------------------------------

namespace {

struct Rgba {
    int r, g, b, a;
};

Rgba pixelAt(const uchar *bytes, int x, int y)
{
    // Four bytes per pixel and 32 pixels per row without padding: (1, 30) starts at 4 * (32 * 30 +
    // 1) = 3844. The caller has to check the row length first.
    const uchar *p = bytes + 4 * (32 * y + x);
    return {p[0], p[1], p[2], p[3]};
}

bool matchesBackdrop(const Rgba &pixel, const Rgba &backdrop)
{
    // On a nearly transparent backdrop only alpha is compared, since the colour of such a pixel
    // hardly shows.
    if (backdrop.a < 24)
        return pixel.a < 24;
    return std::abs(pixel.r - backdrop.r) <= 24 && std::abs(pixel.g - backdrop.g) <= 24
        && std::abs(pixel.b - backdrop.b) <= 24 && std::abs(pixel.a - backdrop.a) <= 24;
}

} // namespace

bool p4vHasRoundSilhouette(const QImage &image)
{
    if (image.isNull() || image.height() <= 0)
        return false;
    const double ratio = double(image.width()) / double(image.height());
    // About a tenth off square is accepted: 110 by 100 passes, 120 by 100 does not.
    if (ratio < 0.9 || ratio > 1.1)
        return false;
    QImage small(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through the transparent parts of the
    // picture.
    small.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted and read.
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 32, 32), image, QRectF(0, 0, image.width(), image.height()));
    }
    // Straight (not premultiplied) RGBA bytes, row after row.
    const QImage rgba = small.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.bytesPerLine() != 32 * 4)
        return false;
    const uchar *bytes = rgba.constBits();
    // The backdrop is taken one pixel in from the corner, and the other points are judged against
    // it.
    const Rgba backdrop = pixelAt(bytes, 1, 1);
    const auto matches = [&](int x, int y) { return matchesBackdrop(pixelAt(bytes, x, y), backdrop); };
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{1, 1}, {1, 30}, {30, 1}, {30, 30}}) {
        if (!matches(x, y))
            return false;
    }
    // These points lie just outside a circle filling the 32 by 32 square: the centre of (2, 4) is
    // about 17.7 from the middle, against a radius of 16. A filled square with corners rounded by
    // 9 covers them and is turned down here.
    for (const auto &[x, y] :
         std::vector<std::pair<int, int>>{{2, 4}, {4, 2}, {27, 2}, {29, 4}, {2, 27}, {4, 29}, {27, 29}, {29, 27}}) {
        if (!matches(x, y))
            return false;
    }
    // These eight points lie inside that circle. Seven must differ from the backdrop, so one may
    // fall on a detail in the backdrop's colour. A picture of one plain colour passes the tests
    // above but counts 0 here and is not round.
    int differing = 0;
    for (const auto &[x, y] :
         std::vector<std::pair<int, int>>{{4, 16}, {27, 16}, {16, 4}, {16, 27}, {8, 8}, {23, 8}, {8, 23}, {23, 23}}) {
        if (!matches(x, y))
            ++differing;
    }
    return differing >= 7;
}

// ---- Shapes ----------------------------------------------------------------------------------

P4VLogoShape::P4VLogoShape(const QString &url)
{
    const QSize decodeSize(kP4VFramePictureDecodeSide, kP4VFramePictureDecodeSide);
    // The loader answers later, also for a refused address; this shape is the context.
    P4VImageLoader::shared().load(url, decodeSize, this, [this](const P4VLoadedImage &result) { measure(result.image); });
}

void P4VLogoShape::measure(const QImage &image)
{
    // The first answer is final, so finished is emitted once per shape.
    if (m_done)
        return;
    bool round = false;
    // An exception counts as not round, so the shape still finishes and its listeners get their
    // signal.
    try {
        round = !image.isNull() && p4vHasRoundSilhouette(image);
    } catch (...) {
        round = false;
    }
    // Both values are set before the signal because the logo's slot reads done() and round()
    // instead of the argument.
    m_done = true;
    m_round = round;
    Q_EMIT finished(round);
}

namespace {
std::vector<std::pair<QString, std::shared_ptr<P4VLogoShape>>> &shapeEntries()
{
    static std::vector<std::pair<QString, std::shared_ptr<P4VLogoShape>>> entries;
    return entries;
}
} // namespace

std::shared_ptr<P4VLogoShape> P4VLogoShapeCache::shapeFor(const QString &url)
{
    auto &entries = shapeEntries();
    for (const auto &[key, shape] : entries) {
        if (key == url)
            return shape; // a read does not refresh its age
    }
    // Entries are in order of insertion, so the front one is the oldest. Dropping it does not
    // destroy a shape that a logo still holds through its shared_ptr.
    if (entries.size() >= size_t(kCapacity))
        entries.erase(entries.begin());
    auto shape = std::make_shared<P4VLogoShape>(url);
    // Stored before the picture has arrived, so a second logo with the same address waits on the
    // same shape. A failed load stays in the list as not round.
    entries.emplace_back(url, shape);
    return shape;
}

bool P4VLogoShapeCache::contains(const QString &url)
{
    for (const auto &[key, shape] : shapeEntries()) {
        if (key == url)
            return true;
    }
    return false;
}

int P4VLogoShapeCache::size()
{
    return int(shapeEntries().size());
}

void P4VLogoShapeCache::clear()
{
    shapeEntries().clear();
}

// ---- Widgets ---------------------------------------------------------------------------------

void p4vPaintLogoPlaceholder(QPainter &painter, const QRectF &box)
{
    const P4VTheme &theme = p4vTheme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme.outline, p4vScaled(1.2));
    // 3 px drawn, 3 px skipped (the pattern is in units of the pen width).
    const double dash = 3.0 / 1.2;
    // 3.0 / 1.2 is 2.5 pen widths, and 2.5 times 1.2 is 3 px again.
    pen.setDashPattern({dash, dash});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke reaches 0.6 to either side of its path, so an inset of 1 keeps it within the box.
    const double inset = p4vScaled(1);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), p4vScaled(7), p4vScaled(7));
    const QColor iconColor = theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
    const P4VIconDraw draw = p4vResolveIcon(p4vOutlineIcon(0xE00F), 22, true, false, true);
    p4vPaintIcon(painter, box, draw.glyph, p4vScaled(draw.size), iconColor);
    painter.restore();
}

RestaurantLogoPlaceholder::RestaurantLogoPlaceholder(QWidget *parent) : QWidget(parent)
{
    setFixedSize(p4vScaledSize(40, 40));
}

void RestaurantLogoPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    p4vPaintLogoPlaceholder(painter, rect());
}

SidebarRestaurantLogo::SidebarRestaurantLogo(QString logoUrl, QWidget *parent) : P4VNetworkImage(parent)
{
    setFixedSize(p4vScaledSize(40, 40));
    setFit(P4VImageFit::cover);
    setCornerRadius(12);
    setFallbackPainter([](QPainter &painter, const QRectF &box) { p4vPaintLogoPlaceholder(painter, box); });
    // Server-relative logo addresses live on the server in use.
    const QString address = p4vNormalizeImageUrl(logoUrl);
    // The same side as in P4VLogoShape, so the picture shown and the one measured are requested at
    // the same size.
    const QSize decodeSize(kP4VFramePictureDecodeSide, kP4VFramePictureDecodeSide);
    setUrl(address, decodeSize);
    m_shape = P4VLogoShapeCache::shapeFor(address);
    // 20 is half of the 40 side and makes a circle; 12 leaves a rounded square.
    const auto applyShape = [this] { setCornerRadius(m_shape->done() && m_shape->round() ? 20 : 12); };
    // Run once directly because a cached shape may already be done and will not emit again. The
    // connection below serves shapes that are still loading.
    applyShape();
    connect(m_shape.get(), &P4VLogoShape::finished, this, applyShape);
}

SidebarRestaurantIdentity::SidebarRestaurantIdentity(const QString &name, const QString &subtitle,
                                                     const QString &logoUrl, QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass to the widget underneath, so this block does not take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(p4vScaledPx(8));
    if (!logoUrl.isEmpty()) {
        m_logo = new SidebarRestaurantLogo(logoUrl, this);
        row->addWidget(m_logo, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new RestaurantLogoPlaceholder(this), 0, Qt::AlignVCenter);
    }
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(p4vScaledPx(3));
    const P4VTheme &theme = p4vTheme();
    // Both lines are cut with "…" when the sidebar is narrower than them; the tooltip keeps them whole.
    m_name = new P4VElidedLabel(name, this);
    m_name->setFont(p4vFont(15, 400, this));
    const QFontMetrics nameMetrics(m_name->font());
    m_name->setToolTip(p4vPlainToolTip(name));
    m_name->setMinimumWidth(0);
    // Ignored leaves the text's own width out of the layout, so a long name cannot widen the
    // sidebar.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, theme.onSurface);
    m_name->setPalette(namePalette);
    // A font height of 19 gives 19.95, rounded up to 20; plain truncation would lose the added
    // room.
    m_name->setFixedHeight(int(std::ceil(nameMetrics.height() * 1.05)));
    // With the matching stretch after the lines, this centres the name alone or the name and
    // subtitle in the fixed height.
    column->addStretch();
    column->addWidget(m_name);
    if (!subtitle.isEmpty()) {
        m_subtitle = new P4VElidedLabel(subtitle, this);
        m_subtitle->setFont(p4vFont(12, 400, this));
        m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QPalette palette = m_subtitle->palette();
        palette.setColor(QPalette::WindowText,
                         theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface);
        m_subtitle->setPalette(palette);
        column->addWidget(m_subtitle);
    }
    setToolTip(p4vPlainToolTip(subtitle.isEmpty() ? name : name + QLatin1Char('\n') + subtitle));
    column->addStretch();
    row->addLayout(column, 1);
    setFixedHeight(p4vScaledPx(40));
}

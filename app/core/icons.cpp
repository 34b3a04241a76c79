/*
 * Turns a glyph, a code point plus a family, into a tinted pixmap. The code point is looked up in
 * a sorted table for the name of an SVG file, the file's stroke width is rewritten for the family,
 * and the result is rendered at device resolution and coloured. SVG texts are kept in a hash under
 * a mutex, finished pixmaps in QPixmapCache. The widget at the end first resolves family and size
 * from its flags, then paints through the same functions; a glyph without art leaves its place
 * blank.
 */
#include "core/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

#include "core/display_scale.h"

namespace {

// One row of the lookup table: tabler is the file name without folder or extension. Two code
// points may share one drawing, as 0xE009 and 0xE04A do, and still differ in which thin sets they
// belong to.
struct IconName {
    char32_t codePoint;
    const char *tabler;
};

// Every code point the program names, with the Tabler art that carries its meaning. Sorted by
// code point (looked up by binary search).
constexpr std::array kIconNames{
    IconName{0xE001, "alert-circle"},          // alert, order note
    IconName{0xE002, "alert-triangle"},
    IconName{0xE003, "arrow-down"},
    IconName{0xE004, "arrow-left"},            // back
    IconName{0xE005, "arrow-up"},
    IconName{0xE006, "arrows-shuffle"},        // merge, shuffle
    IconName{0xE007, "ban"},                   // store that cannot be paused or resumed
    IconName{0xE009, "photo"},                 // image placeholder
    IconName{0xE00A, "basket-x"},              // losses
    IconName{0xE00B, "brand-google-maps"},
    IconName{0xE00C, "brand-paypal"},
    IconName{0xE00D, "brand-waze"},
    IconName{0xE00E, "building-bank"},         // bank transfer
    IconName{0xE00F, "building-store"},        // company, restaurant logo placeholder
    IconName{0xE010, "cooker"},                // preparation
    IconName{0xE011, "calculator"},            // accounting
    IconName{0xE012, "calendar"},
    IconName{0xE013, "camera"},
    IconName{0xE014, "chart-bar"},             // reports
    IconName{0xE015, "chart-pie"},
    IconName{0xE016, "check"},
    IconName{0xE017, "checkbox"},
    IconName{0xE018, "category"},              // rayons
    IconName{0xE019, "chef-hat"},              // kitchen
    IconName{0xE01A, "chevron-down"},
    IconName{0xE01B, "chevron-right"},
    IconName{0xE01C, "chevron-up"},
    IconName{0xE01D, "circle-dot"},            // fallback mark
    IconName{0xE01E, "circle-plus"},
    IconName{0xE01F, "circle-x"},
    IconName{0xE020, "world-www"},             // web orders, ordering site
    IconName{0xE021, "clock"},
    IconName{0xE022, "copy"},
    IconName{0xE023, "credit-card"},
    IconName{0xE024, "crown"},                 // regular customers
    IconName{0xE026, "layout-dashboard"},      // overview
    IconName{0xE027, "device-floppy"},         // save
    IconName{0xE028, "device-mobile"},         // app orders
    IconName{0xE029, "discount"},
    IconName{0xE02A, "grip-vertical"},         // drag handle
    IconName{0xE02B, "download"},
    IconName{0xE02C, "droplet"},               // frying oils
    IconName{0xE02D, "snowflake"},             // cooling
    IconName{0xE02E, "eye"},
    IconName{0xE02F, "eye-off"},
    IconName{0xE030, "file-text"},
    IconName{0xE031, "filter"},
    IconName{0xE032, "gift"},                  // loyalty
    IconName{0xE033, "adjustments-horizontal"},// options
    IconName{0xE034, "help-circle"},
    IconName{0xE035, "history"},
    IconName{0xE036, "home"},
    IconName{0xE037, "layout-grid"},           // grid, tables
    IconName{0xE038, "layout-sidebar-left-expand"},
    IconName{0xE039, "layout-sidebar-left-collapse"},
    IconName{0xE03A, "lifebuoy"},              // support, cancel or contact
    IconName{0xE03B, "link"},
    IconName{0xE03C, "list"},
    IconName{0xE03D, "lock"},
    IconName{0xE03E, "logout"},
    IconName{0xE040, "map"},                   // delivery map
    IconName{0xE041, "menu-2"},
    IconName{0xE042, "minus"},
    IconName{0xE043, "moon"},
    IconName{0xE044, "moped"},                 // delivery
    IconName{0xE045, "package"},
    IconName{0xE046, "paper-bag"},             // take-away
    IconName{0xE047, "pencil"},
    IconName{0xE049, "phone"},
    IconName{0xE04A, "photo"},
    IconName{0xE04C, "cash"},
    IconName{0xE04D, "pizza"},                 // articles
    IconName{0xE04E, "player-pause"},
    IconName{0xE04F, "player-play"},
    IconName{0xE050, "plug-connected"},        // integrations
    IconName{0xE051, "plus"},
    IconName{0xE052, "building-community"},    // virtual restaurants
    IconName{0xE053, "printer"},
    IconName{0xE054, "qrcode"},
    IconName{0xE055, "receipt"},               // invoices
    IconName{0xE056, "refresh"},
    IconName{0xE057, "rocket"},                // priority
    IconName{0xE058, "rotate"},
    IconName{0xE059, "rotate-clockwise"},
    IconName{0xE05A, "building-warehouse"},    // inventory
    IconName{0xE05C, "speakerphone"},          // call screen
    IconName{0xE05D, "selector"},
    IconName{0xE05E, "shopping-bag"},          // orders
    IconName{0xE05F, "settings"},
    IconName{0xE060, "shield-check"},          // hygiene
    IconName{0xE061, "shield-lock"},           // permissions
    IconName{0xE062, "shopping-cart-plus"},
    IconName{0xE063, "snowflake-off"},         // thawing
    IconName{0xE064, "flame"},                 // reheating
    IconName{0xE067, "sun"},
    IconName{0xE068, "switch-horizontal"},     // multi-restaurant
    IconName{0xE069, "tag"},
    IconName{0xE06A, "temperature"},
    IconName{0xE06B, "scan"},                  // traceability, ticket scan
    IconName{0xE06C, "ticket"},
    IconName{0xE06D, "tools-kitchen-2"},       // eat in, covers, table plan
    IconName{0xE06E, "trash"},
    IconName{0xE06F, "trending-down"},
    IconName{0xE070, "trending-up"},
    IconName{0xE071, "truck"},
    IconName{0xE072, "truck-delivery"},
    IconName{0xE073, "user"},
    IconName{0xE074, "users"},
    IconName{0xE075, "users-group"},           // customers
    IconName{0xE076, "beach"},                 // holiday vouchers
    IconName{0xE077, "x"},
    IconName{0xE078, "search"},
    IconName{0xE079, "spray"},                 // cleaning plan
    IconName{0xE07A, "phone-call"},
};

// Equal neighbours fail as well as wrong order, so the check also rules out duplicate code points,
// of which the binary search would only ever find the first.
constexpr bool sortedByCodePoint()
{
    for (std::size_t i = 1; i < kIconNames.size(); ++i)
        if (kIconNames[i - 1].codePoint >= kIconNames[i].codePoint)
            return false;
    return true;
}
static_assert(sortedByCodePoint(), "icon table must stay sorted");

// Code points that may take the thinner order stroke. Some, such as 0xE021, are in the navigation
// set too; the caller's flag decides which family they get. The set is searched from end to end,
// so its order is free, but the declared length must follow the entries: too large a length would
// add zeros.
constexpr std::array<char32_t, 15> kOrderActionSet{0xE013, 0xE016, 0xE01F, 0xE021, 0xE03A, 0xE03B, 0xE040, 0xE044,
                                                   0xE049, 0xE04A, 0xE04F, 0xE051, 0xE053, 0xE057, 0xE077};

// The navigation glyphs: the first block plus the sidebar, menu and top-bar icons.
constexpr std::array<char32_t, 39> kNavigationExtra{
    0xE018, 0xE019, 0xE01A, 0xE01C, 0xE020, 0xE021, 0xE024, 0xE026, 0xE02C, 0xE02D, 0xE032, 0xE033, 0xE034,
    0xE036, 0xE038, 0xE039, 0xE03A, 0xE03D, 0xE03E, 0xE040, 0xE041, 0xE044, 0xE04D, 0xE050, 0xE055, 0xE05A,
    0xE05C, 0xE05D, 0xE05E, 0xE05F, 0xE060, 0xE061, 0xE063, 0xE064, 0xE068, 0xE069, 0xE06A, 0xE06B, 0xE06C};
// Searched together with kNavigationExtra by inNavigationSet; the order is free here too.
constexpr std::array<char32_t, 5> kNavigationMore{0xE06D, 0xE074, 0xE075, 0xE079, 0xE054};

// Holds the folder set by p4vSetIconRoot; while it is empty, p4vIconRoot falls back to the folder
// beside the program. Being a local static, it is built on first use, whatever the order in which
// other globals start.
QString &iconRootRef()
{
    static QString root;
    return root;
}

// Guards the SVG cache and the setting of the icon root. It is not recursive: code that runs while
// it is held must not lock it again.
QMutex &svgMutex()
{
    static QMutex mutex;
    return mutex;
}

// SVG text per (name, family), with the stroke width of the family written in.
QByteArray svgFor(const QString &name, const QString &family)
{
    static QHash<QString, QByteArray> cache;
    // Held through the file read too, so two threads asking for the same icon do not both load it.
    QMutexLocker lock(&svgMutex());
    // The family is part of the key because the stored text already carries that family's stroke
    // width.
    const QString key = family + QLatin1Char('/') + name;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFile file(p4vIconRoot() + QStringLiteral("/icons/outline/") + name + QStringLiteral(".svg"));
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly)) {
        svg = file.readAll();
        // Matches each plain numeric stroke-width attribute in the file, so every shape that
        // states one gets the same width. Static, so the pattern is built once.
        static const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"[0-9.]+\""));
        const QString width = QString::number(p4vIconStrokeWidth(family));
        svg = QString::fromUtf8(svg)
                  .replace(strokeWidth, QStringLiteral("stroke-width=\"%1\"").arg(width))
                  .toUtf8();
    }
    // A missing file is remembered as empty: it stays blank instead of being read again.
    cache.insert(key, svg);
    return svg;
}

} // namespace

namespace TablerIcons {

bool inOrderActionSet(char32_t codePoint)
{
    return std::find(kOrderActionSet.begin(), kOrderActionSet.end(), codePoint) != kOrderActionSet.end();
}

bool inNavigationSet(char32_t codePoint)
{
    // The whole block counts, both ends included, even code points without art: 0xE008 passes here
    // but has no row in kIconNames and draws nothing.
    if (codePoint >= 0xE000 && codePoint <= 0xE014)
        return true;
    return std::find(kNavigationExtra.begin(), kNavigationExtra.end(), codePoint) != kNavigationExtra.end()
        || std::find(kNavigationMore.begin(), kNavigationMore.end(), codePoint) != kNavigationMore.end();
}

// Changes the family and keeps the code point. Only outline glyphs are switched, so one that is
// already thin or of another family comes back as it was. A glyph given always yields a glyph,
// which p4vResolveIcon relies on when it dereferences the result.
std::optional<P4VGlyph> thinOrderAction(const std::optional<P4VGlyph> &glyph)
{
    if (glyph && glyph->family == kTablerOutline && inOrderActionSet(glyph->codePoint))
        return P4VGlyph{glyph->codePoint, kTablerOrderThin};
    return glyph;
}

// Same rule as thinOrderAction with the navigation set: 0xE021 can become either thin family,
// depending on which of the two is called.
std::optional<P4VGlyph> thinNavigation(const std::optional<P4VGlyph> &glyph)
{
    if (glyph && glyph->family == kTablerOutline && inNavigationSet(glyph->codePoint))
        return P4VGlyph{glyph->codePoint, kTablerNavigationThin};
    return glyph;
}

} // namespace TablerIcons

QString p4vTablerIconName(char32_t codePoint)
{
    auto it = std::lower_bound(kIconNames.begin(), kIconNames.end(), codePoint,
                               [](const IconName &entry, char32_t cp) { return entry.codePoint < cp; });
    // The search returns the first row not below the code point, so a gap lands on its neighbour:
    // 0xE008 stops at 0xE009 and would show a photo without the equality test.
    if (it == kIconNames.end() || it->codePoint != codePoint)
        return {};
    return QString::fromLatin1(it->tabler);
}

// The width is in the drawing's own units, so the line thickens as the icon grows. Any family
// other than the two thin ones gets 2.
double p4vIconStrokeWidth(const QString &family)
{
    if (family == kTablerNavigationThin)
        return 1.25;
    if (family == kTablerOrderThin)
        return 1.5;
    return 2.0;
}

// Navigation comes before orderAction: with both flags set, the order set is not consulted, even
// for a glyph outside the navigation set. Without desktop the glyph keeps its family.
P4VIconDraw p4vResolveIcon(const P4VGlyph &icon, std::optional<double> size, bool navigation, bool orderAction,
                           bool desktop, double ambientSize)
{
    P4VIconDraw draw;
    draw.glyph = icon;
    if (desktop && navigation)
        draw.glyph = *TablerIcons::thinNavigation(icon);
    else if (desktop && orderAction)
        draw.glyph = *TablerIcons::thinOrderAction(icon);
    double base = size ? *size : ambientSize;
    // The drawn size is larger than the size asked for: 20 becomes 22 for desktop navigation and
    // 24 otherwise.
    base += (desktop && navigation) ? 2.0 : 4.0;
    // Tests the glyph passed in, not the one chosen above. The extra comes on top of the first: a
    // save icon of 20 becomes 27, or 25 in desktop navigation.
    if (icon.codePoint == P4VIcons::save && icon.family == kTablerOutline)
        base += 3.0;
    draw.size = base;
    return draw;
}

void p4vSetIconRoot(const QString &assetsPath)
{
    // svgFor reads the root while holding the same mutex, so the path cannot change in the middle
    // of a load.
    QMutexLocker lock(&svgMutex());
    iconRootRef() = assetsPath;
    // QPixmapCache is shared by the whole application, so this also drops pixmaps that are not
    // icons.
    QPixmapCache::clear();
}

// Takes no lock, because svgFor calls it with svgMutex already held and a second lock there would
// never return.
QString p4vIconRoot()
{
    if (!iconRootRef().isEmpty())
        return iconRootRef();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_assets");
}

// Size is in painter units; the device pixel ratio turns it into real pixels. Each failure, from
// an unknown code point to an unreadable drawing, returns a null pixmap, which p4vPaintIcon skips.
QPixmap p4vIconPixmap(const P4VGlyph &glyph, double size, const QColor &color, qreal devicePixelRatio)
{
    // NaN passes the comparison with 0, so the finite test is what stops it, along with infinity.
    if (glyph.isNull() || size <= 0 || !std::isfinite(size))
        return {};
    // Only the three Tabler families have art; other families draw nothing.
    if (glyph.family != kTablerOutline && glyph.family != kTablerNavigationThin && glyph.family != kTablerOrderThin)
        return {};
    const QString name = p4vTablerIconName(glyph.codePoint);
    if (name.isEmpty())
        return {};
    // Holds each input that changes the picture. A new one must be added here, or icons that
    // differ only in it would share a pixmap.
    const QString key = QStringLiteral("p4vicon:%1:%2:%3:%4:%5")
                            .arg(glyph.family)
                            .arg(quint32(glyph.codePoint), 0, 16)
                            .arg(size)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QByteArray svg = svgFor(name, glyph.family);
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Rounded up so the art is not coarser than the place it fills: 27.6 at a ratio of 1.5 is
    // 41.4, so 42 pixels.
    const int px = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below depends on their alpha.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the pixmap; an image
        // must not be given away while it is being painted on.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, px, px));
        // Tint: keep the art's coverage, take the wanted colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already drawn, so the colours of the file do
        // not matter: a half-covered edge pixel gets half the colour's opacity.
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Set before the insert, so a pixmap found in the cache later carries its ratio too.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Centres the icon on the rectangle without clipping or shrinking it to fit: in a rectangle 40
// wide, a size of 24 starts 8 from the left, and a size of 48 sticks out by 4 on each side.
void p4vPaintIcon(QPainter &painter, const QRectF &rect, const P4VGlyph &glyph, double size, const QColor &color)
{
    // Taking the ratio from the device painted on keeps the icon sharp on each screen.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = p4vIconPixmap(glyph, size, color, ratio);
    if (pixmap.isNull())
        return;
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    // The source is in the pixmap's real pixels and the target in painter units, so the pixels
    // gained by rounding up are squeezed into the exact size.
    painter.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pixmap, QRectF(pixmap.rect()));
}

P4VIcon::P4VIcon(const P4VGlyph &icon, std::optional<double> size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed both ways, so a layout gives the icon its size hint and does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void P4VIcon::setIcon(const P4VGlyph &icon) { m_icon = icon; changed(); }
void P4VIcon::setIconSize(std::optional<double> size) { m_size = size; changed(); }
// Colour has no part in the size, so a repaint is enough.
void P4VIcon::setColor(std::optional<QColor> color) { m_color = std::move(color); update(); }
void P4VIcon::setOrderAction(bool on) { m_orderAction = on; changed(); }
// Affects the stroke and also the size, by 2 instead of 4, so the layout has to ask again.
void P4VIcon::setNavigation(bool on) { m_navigation = on; changed(); }

void P4VIcon::setSemanticLabel(const QString &label)
{
    m_semanticLabel = label;
    setAccessibleName(label);
}

// For setters whose value feeds resolved(): the layout reads the size hint again, then the icon is
// repainted.
void P4VIcon::changed()
{
    updateGeometry();
    update();
}

// Worked out afresh at each call, so sizeHint and paintEvent follow the same rules and nothing
// stored can go stale.
P4VIconDraw P4VIcon::resolved() const
{
    // Linux counts as desktop for the icon rules.
    return p4vResolveIcon(m_icon, m_size, m_navigation, m_orderAction, true);
}

QColor P4VIcon::effectiveColor() const
{
    // Without a colour of its own the icon takes the palette's foreground, and so follows a
    // palette change at the next paint.
    return m_color ? *m_color : palette().color(foregroundRole());
}

QSize P4VIcon::sizeHint() const
{
    // Example: 20 asked for resolves to 24, × 1.15 is 27.6, so the side is 28.
    const int side = int(std::ceil(p4vScaled(resolved().size)));
    return {side, side};
}

void P4VIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const P4VIconDraw draw = resolved();
    // Painted at the unrounded size, 27.6 inside the 28 of that example, centred so the spare
    // fraction is split between both sides.
    p4vPaintIcon(painter, QRectF(rect()), draw.glyph, p4vScaled(draw.size), effectiveColor());
}

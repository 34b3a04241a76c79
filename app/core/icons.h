#pragma once
// The application's icons: private-use code points of three families drawn from the Tabler
// outline SVGs. "TablerOutline" is the regular set; the two thin families are the same art with
// a thinner stroke, used on desktop for navigation and order-action icons.

#include <optional>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

inline const QString kTablerOutline = QStringLiteral("TablerOutline");
inline const QString kTablerNavigationThin = QStringLiteral("TablerNavigationThin");
inline const QString kTablerOrderThin = QStringLiteral("TablerOrderThin");

// One glyph: a code point in a family. A null glyph (code point 0) draws nothing.
struct P4VGlyph {
    char32_t codePoint = 0;
    QString family = kTablerOutline;

    bool isNull() const { return codePoint == 0; }
    bool operator==(const P4VGlyph &other) const = default;
};

// A glyph of the outline family, the form every icon constant of the program takes.
inline P4VGlyph p4vOutlineIcon(char32_t codePoint) { return P4VGlyph{codePoint, kTablerOutline}; }

// Code points with a fixed meaning in the kit.
namespace P4VIcons {
inline constexpr char32_t check = 0xE016;
inline constexpr char32_t chevronDown = 0xE01A;
inline constexpr char32_t chevronRight = 0xE01B;
inline constexpr char32_t save = 0xE027;
inline constexpr char32_t close = 0xE077;
} // namespace P4VIcons

namespace TablerIcons {
// The same code point in the thin order-action family when the glyph is an outline glyph of that
// set; otherwise the glyph unchanged (also an absent one).
std::optional<P4VGlyph> thinOrderAction(const std::optional<P4VGlyph> &glyph);
// The same with the thin navigation family and its set.
std::optional<P4VGlyph> thinNavigation(const std::optional<P4VGlyph> &glyph);
bool inOrderActionSet(char32_t codePoint);
bool inNavigationSet(char32_t codePoint);
} // namespace TablerIcons

// The Tabler icon name behind a code point, empty for a code point the program does not know.
QString p4vTablerIconName(char32_t codePoint);
// Stroke width of a family's art (the Tabler art is drawn at 2 on a 24 unit grid).
double p4vIconStrokeWidth(const QString &family);

// The glyph and size an icon is drawn with (size and family rules of the icon control).
struct P4VIconDraw {
    P4VGlyph glyph;
    double size = 0;
};
// desktop: the theme's platform is macOS, Windows or Linux. ambientSize: the surrounding icon
// size, used when no size is requested.
P4VIconDraw p4vResolveIcon(const P4VGlyph &icon, std::optional<double> size, bool navigation,
                           bool orderAction, bool desktop, double ambientSize = 24);

// Folder holding icons/outline/<name>.svg; default <program folder>/data/app_assets.
void p4vSetIconRoot(const QString &assetsPath);
QString p4vIconRoot();

// The glyph tinted to the colour, size × size logical pixels at the device pixel ratio. Cached
// by code point, size, colour, family and ratio. A glyph without art gives a null pixmap.
QPixmap p4vIconPixmap(const P4VGlyph &glyph, double size, const QColor &color, qreal devicePixelRatio = 1.0);
// Draws the glyph centred in the rectangle (nothing for an unknown glyph); size in widget pixels.
void p4vPaintIcon(QPainter &painter, const QRectF &rect, const P4VGlyph &glyph, double size, const QColor &color);

// `_P4VIcon`: one icon glyph. Drawn as desktop (this program is the desktop client). Sizes are
// logical pixels; the widget is drawn at the display scale.
class P4VIcon : public QWidget {
    Q_OBJECT
public:
    explicit P4VIcon(const P4VGlyph &icon, std::optional<double> size = std::nullopt,
                     std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    const P4VGlyph &icon() const { return m_icon; }
    std::optional<double> requestedSize() const { return m_size; }
    std::optional<QColor> requestedColor() const { return m_color; }
    bool orderAction() const { return m_orderAction; }
    bool navigation() const { return m_navigation; }
    QString semanticLabel() const { return m_semanticLabel; }

    void setIcon(const P4VGlyph &icon);
    void setIconSize(std::optional<double> size);
    void setColor(std::optional<QColor> color);
    void setSemanticLabel(const QString &label);
    void setOrderAction(bool on);
    void setNavigation(bool on);

    // What is actually drawn.
    P4VIconDraw resolved() const;
    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    P4VGlyph m_icon;
    std::optional<double> m_size;
    std::optional<QColor> m_color;
    QString m_semanticLabel;
    bool m_orderAction = false;
    bool m_navigation = false;
};

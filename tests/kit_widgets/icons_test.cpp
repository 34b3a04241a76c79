/*
 * Checks which icon family and size are chosen for a glyph, that each named code point has its
 * drawing on disk, and that glyphs become tinted pixels or nothing at all. The rules are first
 * tested alone through p4vResolveIcon, then through the pixmaps and the P4VIcon widget. The tests
 * share the icon root, which the fixture sets before each of them because the drawings are looked
 * up from there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "core/icons.h"

namespace {

class IconsTest : public ::testing::Test {
protected:
    // P4V_BUILD_DIR has to be a string literal, as it is joined to the path at compile time.
    void SetUp() override { p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")); }
};

// The rows are filled by position, so the order of the three flags matters. An empty size means
// that the caller gave none, and drawn is in logical pixels, before the display scale.
struct SizeCase {
    const char *name;
    P4VGlyph icon;
    std::optional<double> size;
    bool navigation;
    bool orderAction;
    bool desktop;
    QString family;
    double drawn;
};

TEST_F(IconsTest, SizeAndFamilyRules)
{
    // A requested 20 becomes 22 for desktop navigation and 24 for an order action or on a phone.
    // With both flags set, navigation decides the size and the family: 0xE057 stays outline, with
    // no second try in the order set. A glyph of another family keeps it but still follows the
    // size rule.
    const SizeCase cases[] = {
        {"navigation in set on desktop", p4vOutlineIcon(0xE010), 20, true, false, true, kTablerNavigationThin, 22},
        {"navigation not in set", p4vOutlineIcon(0xE02B), 20, true, false, true, kTablerOutline, 22},
        {"navigation on a phone platform", p4vOutlineIcon(0xE010), 20, true, false, false, kTablerOutline, 24},
        {"both flags take navigation", p4vOutlineIcon(0xE040), 20, true, true, true, kTablerNavigationThin, 22},
        {"both flags, order-only code point stays outline", p4vOutlineIcon(0xE057), 20, true, true, true,
         kTablerOutline, 22},
        {"order action alone", p4vOutlineIcon(0xE040), 20, false, true, true, kTablerOrderThin, 24},
        {"order action not in set", p4vOutlineIcon(0xE02B), 20, false, true, true, kTablerOutline, 24},
        {"save icon", p4vOutlineIcon(0xE027), 16, false, false, true, kTablerOutline, 23},
        {"no size under the default theme", p4vOutlineIcon(0xE077), std::nullopt, false, false, true, kTablerOutline, 28},
        {"other family passes through", P4VGlyph{0xE010, QStringLiteral("MaterialIcons")}, 20, true, false, true,
         QStringLiteral("MaterialIcons"), 22},
    };
    for (const auto &c : cases) {
        const P4VIconDraw draw = p4vResolveIcon(c.icon, c.size, c.navigation, c.orderAction, c.desktop);
        EXPECT_EQ(draw.glyph.family, c.family) << c.name;
        EXPECT_EQ(draw.glyph.codePoint, c.icon.codePoint) << c.name;
        EXPECT_DOUBLE_EQ(draw.size, c.drawn) << c.name;
    }
}

TEST_F(IconsTest, ThinLookupsLeaveAbsentAndForeignGlyphs)
{
    EXPECT_FALSE(TablerIcons::thinNavigation(std::nullopt).has_value());
    EXPECT_FALSE(TablerIcons::thinOrderAction(std::nullopt).has_value());
    const P4VGlyph already{0xE040, kTablerOrderThin};
    // A glyph that is already thin is returned as it is, even though the outline form of 0xE040
    // has a navigation version of its own.
    EXPECT_EQ(*TablerIcons::thinNavigation(already), already);
    EXPECT_EQ(TablerIcons::thinOrderAction(p4vOutlineIcon(0xE077))->family, kTablerOrderThin);
}

TEST_F(IconsTest, EveryTableEntryHasArt)
{
    int known = 0;
    for (char32_t cp = 0xE000; cp < 0xE100; ++cp) {
        const QString name = p4vTablerIconName(cp);
        // Code points without an entry give an empty name and are skipped; the range has gaps.
        if (name.isEmpty())
            continue;
        ++known;
        EXPECT_TRUE(QFile::exists(p4vIconRoot() + "/icons/outline/" + name + ".svg")) << name.toStdString();
    }
    // Without this, an empty table would pass, since the loop would have checked nothing.
    EXPECT_GT(known, 100);
}

// Counts the pixels with any opacity, soft edges included. The optional colour is taken from fully
// opaque pixels alone, because a translucent one may have lost precision when premultiplied. It is
// left unchanged if there is none.
int coveredPixels(const QImage &image, QRgb *someColour = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++count;
                if (someColour && qAlpha(image.pixel(x, y)) == 255)
                    *someColour = image.pixel(x, y);
            }
    return count;
}

TEST_F(IconsTest, RendersTintedAndThinFamiliesUseLessInk)
{
    const QColor red(0xFF, 0x42, 0x42);
    const QImage outline = p4vIconPixmap(p4vOutlineIcon(0xE077), 48, red).toImage();
    ASSERT_FALSE(outline.isNull());
    EXPECT_EQ(outline.size(), QSize(48, 48));
    // If no opaque pixel is found this stays 0, which reads as black and fails the comparison with
    // red.
    QRgb opaque = 0;
    const int outlineInk = coveredPixels(outline, &opaque);
    EXPECT_GT(outlineInk, 0);
    EXPECT_EQ(QColor(opaque).rgb(), red.rgb());

    const QImage thin = p4vIconPixmap(P4VGlyph{0xE077, kTablerNavigationThin}, 48, red).toImage();
    // Same code point and size, so thinner strokes must cover fewer pixels.
    EXPECT_LT(coveredPixels(thin), outlineInk);
}

TEST_F(IconsTest, UnknownCodePointsAndFamiliesDrawNothing)
{
    // Four ways to have no drawing: an unassigned code point, one outside the icon range, an
    // unknown family and an empty glyph.
    EXPECT_TRUE(p4vIconPixmap(p4vOutlineIcon(0xE0FF), 24, Qt::black).isNull());
    EXPECT_TRUE(p4vIconPixmap(p4vOutlineIcon(0x41), 24, Qt::black).isNull());
    EXPECT_TRUE(p4vIconPixmap(P4VGlyph{0xE077, QStringLiteral("Other")}, 24, Qt::black).isNull());
    EXPECT_TRUE(p4vIconPixmap(P4VGlyph{}, 24, Qt::black).isNull());

    P4VIcon unknown(p4vOutlineIcon(0xE0FF), 20.0, QColor(Qt::black));
    unknown.resize(unknown.sizeHint());
    QImage drawn(unknown.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would be counted as drawn.
    drawn.fill(Qt::transparent);
    // DrawChildren leaves out the window background, which would otherwise cover the image and
    // hide what the icon itself draws.
    unknown.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(coveredPixels(drawn), 0);
}

TEST_F(IconsTest, WidgetSizesItselfAndCarriesLabel)
{
    P4VIcon icon(p4vOutlineIcon(P4VIcons::save), 16.0);
    // 23 × 1.15 = 26.45, rounded up so that the icon is not cut.
    EXPECT_EQ(icon.sizeHint(), QSize(27, 27)); // 23 logical at the 1.15 display scale
    icon.setSemanticLabel(QStringLiteral("Enregistrer"));
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Enregistrer"));
    icon.setNavigation(true);
    // The flag takes effect on an existing widget: a requested 16 resolves to 21 instead of 23.
    EXPECT_EQ(icon.resolved().size, 21.0);
}

} // namespace

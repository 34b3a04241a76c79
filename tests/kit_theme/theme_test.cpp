/*
 * Pins down how colour keys and free colours turn into brand colours, how the light and dark
 * themes fill their roles, and how the swatch row reports a tap. The colour cases are table rows
 * fed to one assertion and compared as hex text. The theme controller and the loaded fonts are
 * shared by the whole process, so the controller test puts the earlier brightness back, and the
 * font test loads the fonts before it asks for one.
 */
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

// Prints alpha, red, green and blue as eight digits padded with zeros, so a fully transparent
// white reads 00FFFFFF. Comparing this text instead of QColor objects looks at the 8-bit values
// alone and makes a failed check readable.
std::string hex(const QColor &c)
{
    return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper().toStdString();
}

// One table row: the key as UTF-8 text and the complete result, opacity included.
struct KeyCase {
    const char *key;
    QRgb expected;
};

// Has no members of its own: TEST_P needs a fixture class that carries the parameter type.
class ColorFromKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ColorFromKey, ResolvesEveryAcceptedForm)
{
    const KeyCase c = GetParam();
    // Differs from ink, the default, so a row that expects it proves that the argument came back.
    // It must stay equal to kFallback, which the table uses.
    const QColor fallback = QColor::fromRgba(0xFF123456);
    EXPECT_EQ(hex(p4vColorFromKey(QString::fromUtf8(c.key), fallback)), hex(QColor::fromRgba(c.expected)))
        << "key: " << c.key;
}

constexpr QRgb kFallback = 0xFF123456;

// Some rows sit on either side of a limit: a grey of 140 (#8C) becomes ink and 141 (#8D) white;
// rgb(300, 0, 0) is accepted, rgb(1000,0,0) is not. The double suffixes fit -border being removed
// before -bg, once each: danger-bg-border comes down to danger, while danger-border-bg stops at
// danger-border, which is unknown. Opacity becomes a byte: .5 × 255 = 127.5 gives hex 80, 0.2 ×
// 255 = 51 gives hex 33, and 7 counts as opaque.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorFromKey,
    ::testing::Values(
        // Nothing usable: the fallback.
        KeyCase{"", kFallback}, KeyCase{"   ", kFallback}, KeyCase{"#abc", kFallback}, KeyCase{"rgb(1,2)", kFallback},
        KeyCase{"turquoise", kFallback}, KeyCase{"#12345", kFallback}, KeyCase{"#1234567", kFallback},
        KeyCase{"var(--)", kFallback}, KeyCase{"rgba(1,2,3,)", kFallback}, KeyCase{"rgb(1000,0,0)", kFallback},
        // CSS variables, suffixes, case and blanks.
        KeyCase{"  VAR(--Rouge-BG)  ", kP4VDangerRgb}, KeyCase{"var(-- vert )", kP4VSuccessRgb},
        KeyCase{"vert-border", kP4VSuccessRgb}, KeyCase{"img-bg", kP4VInkRgb}, KeyCase{"success-bg", kP4VSuccessRgb},
        KeyCase{"warning-border", kP4VWarningRgb}, KeyCase{"danger-border-bg", kFallback},
        KeyCase{"danger-bg-border", kP4VDangerRgb},
        // Named palette: exact, unsnapped.
        KeyCase{"bleu-royal-bg", 0xFF0366FC}, KeyCase{"vert-citron", 0xFF88FC03}, KeyCase{"Rose-Clair", 0xFFFF66B8},
        KeyCase{"brun", 0xFF8F4000}, KeyCase{"menthe", 0xFF00FF91}, KeyCase{"var(--bordeaux-bg)", 0xFF96213B},
        // Brand words.
        KeyCase{"success", kP4VSuccessRgb}, KeyCase{"orange", kP4VWarningRgb}, KeyCase{"rouge", kP4VDangerRgb},
        KeyCase{"defaut", kP4VInkRgb}, KeyCase{"default", kP4VInkRgb}, KeyCase{"rose", kP4VInkRgb},
        KeyCase{"bleu", kP4VInkRgb}, KeyCase{"violet", kP4VInkRgb}, KeyCase{"jaune", kP4VWarningRgb},
        KeyCase{"dark", kP4VInkRgb}, KeyCase{"second", kP4VMutedInkRgb}, KeyCase{"white", kP4VWhiteRgb},
        KeyCase{"blanc-bg", kP4VWhiteRgb}, KeyCase{"black", kP4VInkRgb}, KeyCase{"noir", kP4VInkRgb},
        // Hex colours snap onto the brand.
        KeyCase{"#3366FF", kP4VInkRgb}, KeyCase{"#FFC800", kP4VWarningRgb}, KeyCase{"#008000", kP4VSuccessRgb},
        KeyCase{"#8C8C8C", kP4VInkRgb}, KeyCase{"#8D8D8D", kP4VWhiteRgb}, KeyCase{"##ff0000", kP4VDangerRgb},
        KeyCase{"#0A101C", 0xFF0A101C}, KeyCase{"f7f7f7", kP4VLightBackgroundRgb}, KeyCase{"#ff0080", kP4VInkRgb /* hue 330 */}, KeyCase{"#ff003f", kP4VDangerRgb /* hue 345.2 */},
        KeyCase{"#000000", kP4VInkRgb},
        // rgb() / rgba().
        KeyCase{"rgba(255, 0, 0, .5)", 0x80FF4242}, KeyCase{"rgb(300, 0, 0)", kP4VDangerRgb},
        KeyCase{"rgba(6,7,11,0.5)", 0x8006070B}, KeyCase{"rgba(255,0,0,7)", kP4VDangerRgb},
        KeyCase{"RGB( 45 , 199 , 2 )", kP4VSuccessRgb}, KeyCase{"rgba(255,255,255,0)", 0x00FFFFFF},
        KeyCase{"rgb(0,255,0,0.2)", 0x332DC702}));

// The table above runs under the suite name Table/ColorFromKey, so this plain test shares the word
// but not the parameterised fixture.
TEST(ColorFromKey, DefaultFallbackIsInk)
{
    EXPECT_EQ(p4vColorFromKey(QStringLiteral("turquoise")), p4vInk());
}

// Both values have the alpha byte first, so a row also states what happens to the opacity.
struct SnapCase {
    QRgb input;
    QRgb expected;
};

TEST(PaletteColor, SnapsByHueSaturationAndValueKeepingOpacity)
{
    // The hue rows bracket the limits: FF4000 is 60 × 64 / 255 = 15.1 degrees and becomes warning,
    // FF3C00 is 14.1 and becomes danger. At the other end of red, 345.2 is still danger and 344.7
    // is ink. The translucent rows keep their first byte, as 40020408 becomes 4006070B.
    const SnapCase cases[] = {
        {0xFF060A13, 0xFF060A13}, {0x40020408, 0x4006070B /* not a kept blue */},
        {0x800B1527, 0x800B1527}, {0x4410111D, 0x4410111D}, {0xFFFF0000, kP4VDangerRgb},
        {0xFFFF4000, kP4VWarningRgb /* hue 15 */}, {0xFFFF3C00, kP4VDangerRgb /* hue 14 */},
        {0xFFB3FF00, kP4VSuccessRgb /* hue 78 */}, {0xFF00FFAA, kP4VSuccessRgb /* hue 160 */}, {0xFF00FFCC, kP4VInkRgb /* hue 168 */},
        {0xFFFF0041, kP4VInkRgb /* hue 344.7 */}, {0xFFFF003F, kP4VDangerRgb /* hue 345.2 */}, {0xFFFF00CC, kP4VInkRgb /* hue 312 */},
        {0x20FFFFFE, 0x20FFFFFF}, {0xFF000000, kP4VInkRgb},
    };
    // The input is printed on failure, since the rows have no name to be found by.
    for (const SnapCase &c : cases) {
        EXPECT_EQ(hex(p4vPaletteColor(QColor::fromRgba(c.input))), hex(QColor::fromRgba(c.expected)))
            << hex(QColor::fromRgba(c.input));
    }
}

TEST(BadgeBackground, IsTheColourAtTenPercent)
{
    // 10% of 255 is 25.5, rounded up to 26.
    EXPECT_EQ(p4vBadgeBackground(p4vSuccessGreen()).alpha(), 26);
    // rgb() reports an opaque colour whatever the alpha is, so this compares the three colour
    // channels alone.
    EXPECT_EQ(p4vBadgeBackground(p4vSuccessGreen()).rgb(), p4vSuccessGreen().rgb());
}

TEST(Theme, LightAndDarkRoles)
{
    const P4VTheme light = buildP4VTheme(P4VBrightness::light);
    const P4VTheme dark = buildP4VTheme(P4VBrightness::dark);
    EXPECT_EQ(light.background.rgba(), kP4VLightBackgroundRgb);
    EXPECT_EQ(dark.background.rgba(), kP4VInkRgb);
    EXPECT_EQ(light.surface.rgba(), kP4VWhiteRgb);
    EXPECT_EQ(dark.surface.rgba(), kP4VDarkSurfaceRgb);
    EXPECT_EQ(light.primary.rgba(), kP4VInkRgb);
    EXPECT_EQ(dark.primary.rgba(), kP4VWhiteRgb);
    EXPECT_EQ(dark.onPrimary.rgba(), kP4VInkRgb);
    EXPECT_EQ(light.onSurfaceVariant.rgba(), kP4VMutedInkRgb);
    // 153 is 60% of 255.
    EXPECT_EQ(dark.onSurfaceVariant.alpha(), 153);
    EXPECT_EQ(light.secondary.rgba(), kP4VSuccessRgb);
    EXPECT_EQ(dark.onSecondary.rgba(), kP4VInkRgb);
    EXPECT_EQ(light.error.rgba(), kP4VDangerRgb);
    // 18 is 7% of 255 rounded (17.85); the dark theme's 31 is 12% (30.6).
    EXPECT_EQ(light.surfaceContainerHighest.alpha(), 18);
    EXPECT_EQ(dark.surfaceContainerHighest.alpha(), 31);
    // Primary container: the highest container blended over the surface, fully opaque.
    EXPECT_EQ(light.primaryContainer.alpha(), 255);
    // Ink's red is 6, so the blend gives 255 - 249 × 18 / 255 = 237.4. The dark one gives 16 + 239
    // × 31 / 255 = 45.1. The margin of 1 leaves room for either rounding.
    EXPECT_NEAR(light.primaryContainer.red(), 255 - (255 - 6) * 18 / 255.0, 1);
    EXPECT_NEAR(dark.primaryContainer.red(), 16 + (255 - 16) * 31 / 255.0, 1);
    EXPECT_EQ(light.onInverseSurface.rgba(), kP4VLightBackgroundRgb);
    EXPECT_EQ(dark.onInverseSurface.rgba(), kP4VInkRgb);
    EXPECT_EQ(light.hover.alpha(), 0);
    // Fields take the page's colour and not the surface's, so they stand out on a card in both
    // themes.
    EXPECT_EQ(light.input.fill, light.background);
    EXPECT_EQ(dark.input.fill, dark.background);
    EXPECT_EQ(light.filledButton.background, light.primary);
    EXPECT_EQ(dark.filledButton.foreground, dark.onPrimary);
    EXPECT_EQ(light.iconButton.minWidth, 36);
    EXPECT_EQ(light.button.radius, 9);
    EXPECT_EQ(light.cardRadius, 12);
    EXPECT_EQ(light.textTheme.titleMedium->weight, 400);
    EXPECT_EQ(light.textTheme.labelLarge->weight, 400);
    EXPECT_EQ(light.textTheme.bodyMedium->color, light.primary);
}

TEST(Theme, RegularTextThemeSetsWeightsAndKeepsTheFourStyles)
{
    // Starts with a single style, to tell apart the styles that are filled in when absent from
    // those left empty, such as displayLarge.
    P4VTextTheme sparse;
    sparse.labelSmall = P4VTextStyle{11, 700, Qt::red};
    const P4VTextTheme out = p4vRegularTextTheme(sparse);
    // Stops the test here if a style is missing, before the optional values are read below.
    ASSERT_TRUE(out.labelSmall && out.titleLarge && out.titleMedium && out.bodyLarge && out.bodyMedium);
    EXPECT_EQ(out.labelSmall->weight, 400);
    EXPECT_EQ(out.labelSmall->color, QColor(Qt::red));
    EXPECT_FALSE(out.displayLarge.has_value());
}

TEST(Theme, HoverNeverTints)
{
    const QColor def(10, 20, 30, 40);
    // Pressed wins over hovered: the default comes back although hovering alone gives a
    // transparent colour.
    EXPECT_EQ(p4vOverlayColor({.pressed = true, .hovered = true}, def), def);
    EXPECT_EQ(p4vOverlayColor({.focused = true}, def), def);
    EXPECT_EQ(p4vOverlayColor({.hovered = true}, def).alpha(), 0);
    EXPECT_EQ(p4vOverlayColor({}, def), def);
}

TEST(Theme, ControllerSwitchesAndNotifies)
{
    P4VThemeController &controller = p4vThemeController();
    // Kept for two uses: the expected number of signals depends on it, and it is restored at the
    // end for the tests that run later in the same process.
    const P4VBrightness before = controller.brightness();
    QSignalSpy spy(&controller, &P4VThemeController::themeChanged);
    controller.setBrightness(P4VBrightness::light);
    // Setting the same brightness again must not emit themeChanged; the count below would be one
    // too high.
    controller.setBrightness(P4VBrightness::light);
    EXPECT_EQ(p4vTheme().background.rgba(), kP4VLightBackgroundRgb);
    controller.setBrightness(P4VBrightness::dark);
    EXPECT_EQ(p4vTheme().background.rgba(), kP4VInkRgb);
    // Starting from light, only the change to dark is signalled, so 1. Starting from dark, the
    // change to light and the change back make 2.
    EXPECT_EQ(spy.count(), before == P4VBrightness::light ? 1 : 2);
    controller.setBrightness(before);
}

TEST(Fonts, OutfitLoadsFromTheBuildAssets)
{
    // The returned count is not checked here because the fonts may already be loaded in this
    // process; the next line checks the state instead.
    p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    ASSERT_TRUE(p4vAppFontsLoaded());
    EXPECT_EQ(p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")), 0); // no duplicates
    const QFont regular = p4vFont(14, 400);
    // QFontInfo describes the font really found, so a silent replacement by another family would
    // show here.
    EXPECT_EQ(QFontInfo(regular).family(), QStringLiteral("Outfit"));
    const QFont title = p4vFont(14, 500);
    EXPECT_EQ(QFontInfo(title).weight(), 500);
    // 14 × 0.9 × 1.15 = 14.49 window pixels.
    EXPECT_EQ(regular.pixelSize(), 14);
}

// ---- swatch row ----

std::vector<P4VColorOption> namedOptions()
{
    // Keeps the order of p4vNamedColors(), on which the swatch numbers in the tests rest: 0 is
    // bleu-royal, 1 is vert-citron and 3 is brun.
    std::vector<P4VColorOption> options;
    for (const P4VNamedColor &c : p4vNamedColors())
        options.push_back({c.key, c.label, c.color});
    return options;
}

TEST(ColorPalette, MarksTheChosenSwatchAndReportsTaps)
{
    QStringList chosen;
    P4VColorPalette row(QStringLiteral("brun"), namedOptions(), [&](const QString &key) { chosen << key; });
    // The height is asked for the same doubled width that the row gets, so the swatches have room
    // to be circles.
    row.resize(row.sizeHint().width() * 2, row.heightForWidth(row.sizeHint().width() * 2));
    row.show();
    // Fatal, because fixed positions in this list are read below.
    ASSERT_EQ(row.swatches().size(), 6);
    int selected = 0;
    for (P4VColorSwatch *s : row.swatches())
        selected += s->isSelected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(row.swatches()[3]->isSelected());
    EXPECT_EQ(row.swatches()[0]->toolTip(), QStringLiteral("Bleu royal"));
    // Equal shares, circles, 4 logical pixels apart.
    const QRect a = row.swatches()[0]->geometry();
    const QRect b = row.swatches()[1]->geometry();
    EXPECT_EQ(a.width(), a.height());
    // QRect::right() is the last pixel inside, hence the -1: with a ending at 39 and b starting at
    // 44, the gap is 4. The margin covers shares rounded to whole pixels.
    EXPECT_NEAR(b.left() - a.right() - 1, p4vScaled(4), 1.5);
    p4v::test::click(row.swatches()[1]);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("vert-citron")});
    // The row keeps no choice of its own: the parent decides.
    EXPECT_TRUE(row.swatches()[3]->isSelected());
    EXPECT_FALSE(row.swatches()[1]->isSelected());
}

TEST(ColorPalette, UnknownKeyMarksNothingAndReadOnlyIgnoresTaps)
{
    // No callback is given, and that alone makes the row read-only.
    P4VColorPalette row(QStringLiteral("absent"), namedOptions());
    row.resize(400, 80);
    row.show();
    for (P4VColorSwatch *s : row.swatches())
        EXPECT_FALSE(s->isSelected());
    EXPECT_FALSE(row.isInteractive());
    p4v::test::click(row.swatches()[0]);
    EXPECT_FALSE(row.swatches()[0]->isSelected());
}

TEST(ColorPalette, DotContrast)
{
    EXPECT_TRUE(p4vIsLightColor(p4vWhite()));
    // A vivid green counts as light too, so the answer does not depend on a colour being close to
    // white.
    EXPECT_TRUE(p4vIsLightColor(QColor::fromRgba(0xFF88FC03)));
    EXPECT_FALSE(p4vIsLightColor(QColor::fromRgba(0xFF96213B)));
    EXPECT_FALSE(p4vIsLightColor(p4vInk()));
}

} // namespace

/*
 * Builds the light and dark themes from a few brand colours, holds the mode in force, and turns
 * colour keys into colours for a row of round swatches. The controller builds both themes once; a
 * change of mode reaches the application's palette and font before the listeners are told. Key
 * lookup tries fixed names first, then rgb and hex forms, whose free colours are snapped to the
 * brand palette. The swatch row makes one button per option, places them itself and reports taps
 * through a callback.
 */
#include "core/theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>

#include "core/display_scale.h"

QColor p4vWithOpacity(const QColor &color, double opacity)
{
    // The colour's own alpha is replaced, not multiplied. An opacity of 0.1 gives 25.5, rounded to
    // alpha 26.
    QColor out = color;
    out.setAlpha(std::clamp(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)), 0, 255));
    return out;
}

QColor p4vBlend(const QColor &top, const QColor &bottom)
{
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    const double outA = ta + ba * (1.0 - ta);
    // Two fully transparent colours would otherwise divide by zero below.
    if (outA <= 0.0)
        return QColor(0, 0, 0, 0);
    // Channels are weighted by alpha, then divided by the resulting alpha because QColor stores
    // them unmultiplied. With both alphas at 0.5, outA is 0.75, and a white channel over a black
    // one gives 0.5 / 0.75, or 170.
    auto channel = [&](double t, double b) {
        return static_cast<int>(std::lround((t * ta + b * ba * (1.0 - ta)) / outA * 255.0));
    };
    return QColor(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
                  channel(top.blueF(), bottom.blueF()), static_cast<int>(std::lround(outA * 255.0)));
}

// ---- Fonts ---------------------------------------------------------------------------------

namespace {
QSet<QString> &registeredFontFiles()
{
    // Lives until the program ends, so a later p4vLoadAppFonts call still knows which files it has
    // added.
    static QSet<QString> files;
    return files;
}
} // namespace

int p4vLoadAppFonts(const QString &assetsPath)
{
    const QDir dir(QDir(assetsPath).filePath(QStringLiteral("fonts")));
    int added = 0;
    for (int weight = 300; weight <= 800; weight += 100) {
        // Only the latin subset (it covers French, œ and €): with fontconfig, a second file of the
        // same family and weight can win the match and leave every basic letter to a fallback face.
        for (const char *subset : {"latin"}) {
            const QString path = dir.filePath(QStringLiteral("outfit-%1-%2-normal.woff").arg(QLatin1String(subset)).arg(weight));
            // The canonical path is empty for a file that does not exist, so a missing weight is
            // skipped. It also resolves links, so one file reached by two paths is added once.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (canonical.isEmpty() || registeredFontFiles().contains(canonical))
                continue;
            // A negative id means that Qt could not load the file. It is not recorded, so a later
            // call tries it again.
            if (QFontDatabase::addApplicationFont(canonical) >= 0) {
                registeredFontFiles().insert(canonical);
                ++added;
            }
        }
    }
    return added;
}

bool p4vAppFontsLoaded()
{
    // The test is by family name, so a copy installed on the system counts too.
    return QFontDatabase::families().contains(kP4VFontFamily);
}

// ---- Text theme ----------------------------------------------------------------------------

P4VTextTheme p4vDefaultTextTheme()
{
    P4VTextTheme t;
    t.displayLarge = P4VTextStyle{57, 400, {}};
    t.displayMedium = P4VTextStyle{45, 400, {}};
    t.displaySmall = P4VTextStyle{36, 400, {}};
    t.headlineLarge = P4VTextStyle{32, 400, {}};
    t.headlineMedium = P4VTextStyle{28, 400, {}};
    t.headlineSmall = P4VTextStyle{24, 400, {}};
    t.titleLarge = P4VTextStyle{22, 400, {}};
    t.titleMedium = P4VTextStyle{16, 500, {}};
    t.titleSmall = P4VTextStyle{14, 500, {}};
    t.bodyLarge = P4VTextStyle{16, 400, {}};
    t.bodyMedium = P4VTextStyle{14, 400, {}};
    t.bodySmall = P4VTextStyle{12, 400, {}};
    t.labelLarge = P4VTextStyle{14, 500, {}};
    t.labelMedium = P4VTextStyle{12, 500, {}};
    t.labelSmall = P4VTextStyle{11, 500, {}};
    return t;
}

P4VTextTheme p4vRegularTextTheme(const P4VTextTheme &textTheme)
{
    P4VTextTheme t = textTheme;
    // Pointers to the optionals let one loop edit the copy in place. An absent style is skipped
    // here and stays absent unless it is one of the four below.
    for (std::optional<P4VTextStyle> *style :
         {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge, &t.headlineMedium,
          &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall, &t.bodyLarge, &t.bodyMedium,
          &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall}) {
        if (style->has_value())
            (*style)->weight = kP4VRegularWeight;
    }
    // These four are always present; a missing one takes the default size.
    const P4VTextTheme defaults = p4vDefaultTextTheme();
    // Filled in after the loop, so the regular weight has to be given here: a missing title large
    // comes back as size 22, weight 400.
    if (!t.titleLarge)
        t.titleLarge = P4VTextStyle{defaults.titleLarge->size, kP4VRegularWeight, {}};
    if (!t.titleMedium)
        t.titleMedium = P4VTextStyle{defaults.titleMedium->size, kP4VRegularWeight, {}};
    if (!t.bodyLarge)
        t.bodyLarge = P4VTextStyle{defaults.bodyLarge->size, kP4VRegularWeight, {}};
    if (!t.bodyMedium)
        t.bodyMedium = P4VTextStyle{defaults.bodyMedium->size, kP4VRegularWeight, {}};
    return t;
}

// ---- Theme ---------------------------------------------------------------------------------

QColor p4vOverlayColor(const P4VControlStates &states, const QColor &toolkitDefault)
{
    // Tested before hover, so a control that is both hovered and pressed still shows the default
    // overlay.
    if (states.pressed || states.focused)
        return toolkitDefault;
    if (states.hovered)
        return Qt::transparent;
    return toolkitDefault;
}

P4VTheme buildP4VTheme(P4VBrightness brightness)
{
    const bool dark = brightness == P4VBrightness::dark;
    const QColor ink = p4vInk();
    const QColor white = p4vWhite();
    const QColor fg = dark ? white : ink; // text / primary
    const QColor bg = dark ? ink : white; // on-primary

    P4VTheme t;
    t.brightness = brightness;
    t.background = dark ? ink : p4vLightBackground();
    t.surface = dark ? p4vDarkSurface() : white;
    t.primary = t.onSurface = t.inverseSurface = t.cursor = t.selectionHandle = fg;
    t.onPrimary = t.onTertiary = t.inversePrimary = bg;
    t.tertiary = t.onPrimaryContainer = t.onTertiaryContainer = fg;
    t.secondary = p4vSuccessGreen();
    t.onSecondary = ink;
    t.error = p4vDangerRed();
    t.onError = ink;
    t.onSurfaceVariant = dark ? p4vWithOpacity(white, 0.6) : p4vMutedInk();
    t.surfaceContainerHighest = dark ? p4vWithOpacity(white, 0.12) : p4vWithOpacity(ink, 0.07);
    t.outline = t.outlineVariant = t.divider = dark ? p4vWithOpacity(white, 0.10) : p4vWithOpacity(ink, 0.10);
    // Needs surface and surfaceContainerHighest set first. The blend flattens the translucent tint
    // into an opaque colour: in the light theme, ink at alpha 18 over white gives (237, 237, 238).
    t.primaryContainer = t.tertiaryContainer = t.selection = t.navigationIndicator =
        p4vBlend(t.surfaceContainerHighest, t.surface);
    t.onInverseSurface = dark ? ink : p4vLightBackground();
    t.surfaceTint = t.hover = Qt::transparent;

    t.button = P4VButtonStyle{};
    t.button.foreground = t.primary;
    // The filled and icon styles start as copies of the plain button, so its foreground must be
    // set before this line. A later change to button does not reach them.
    t.filledButton = t.button;
    t.filledButton.background = t.primary;
    t.filledButton.foreground = t.onPrimary;
    t.iconButton = t.button;
    t.iconButton.paddingHorizontal = 0;
    t.iconButton.paddingVertical = 0;
    t.iconButton.minWidth = 36;
    t.iconButton.minHeight = 36;

    t.cardRadius = 12;
    t.cardElevation = 0;

    // palette() also uses this fill for its Base role, so standard entry fields follow it.
    t.input.fill = t.background;
    t.input.labelColor = t.onSurfaceVariant;
    t.input.hintColor = t.onSurfaceVariant;

    t.appBarBackground = t.surface;
    t.appBarForeground = t.primary;
    t.navigationBarBackground = t.surface;
    t.navigationLabel = P4VTextStyle{14, kP4VRegularWeight, t.primary};

    P4VTextTheme text = p4vDefaultTextTheme();
    // The dereference relies on p4vDefaultTextTheme filling these four styles. The other styles
    // keep an invalid colour and so inherit theirs.
    for (std::optional<P4VTextStyle> *style : {&text.titleLarge, &text.titleMedium, &text.bodyLarge, &text.bodyMedium}) {
        (*style)->color = t.primary;
        (*style)->weight = kP4VRegularWeight;
    }
    t.textTheme = p4vRegularTextTheme(text);
    // No style of this second set is given a colour, unlike the four above.
    P4VTextTheme primaryText = p4vDefaultTextTheme();
    t.primaryTextTheme = p4vRegularTextTheme(primaryText);
    return t;
}

QPalette P4VTheme::palette() const
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, onSurface);
        p.setColor(group, QPalette::Base, input.fill);
        p.setColor(group, QPalette::AlternateBase, surface);
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::PlaceholderText, onSurfaceVariant);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, primary);
        p.setColor(group, QPalette::BrightText, error);
        p.setColor(group, QPalette::Highlight, selection);
        p.setColor(group, QPalette::HighlightedText, onSurface);
        p.setColor(group, QPalette::ToolTipBase, inverseSurface);
        p.setColor(group, QPalette::ToolTipText, onInverseSurface);
        p.setColor(group, QPalette::Light, surfaceContainerHighest);
        p.setColor(group, QPalette::Midlight, surfaceContainerHighest);
        p.setColor(group, QPalette::Mid, divider);
        p.setColor(group, QPalette::Dark, divider);
        p.setColor(group, QPalette::Shadow, p4vWithOpacity(p4vInk(), 0.2));
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::LinkVisited, primary);
    }
    // Must follow the loop above, which gives the disabled group the same text colours as the
    // active one and would overwrite the muted ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, onSurfaceVariant);
    return p;
}

// ---- Current theme -------------------------------------------------------------------------

P4VThemeController &P4VThemeController::instance()
{
    // Created on first use and never deleted, so the theme references it hands out stay valid
    // until the program ends, even while widgets are being torn down.
    static P4VThemeController *controller = new P4VThemeController();
    return *controller;
}

// Building the controller applies nothing to the application. The mode starts as dark, so a first
// setBrightness(dark) returns early; applyToApplication has to be called directly to put the
// starting palette and font in place.
P4VThemeController::P4VThemeController()
    : m_light(buildP4VTheme(P4VBrightness::light)), m_dark(buildP4VTheme(P4VBrightness::dark))
{
}

void P4VThemeController::setBrightness(P4VBrightness brightness)
{
    if (brightness == m_brightness)
        return;
    // The order matters: theme() reads the stored mode, and listeners must find the new theme and
    // palette already in force when the signal arrives.
    m_brightness = brightness;
    applyToApplication();
    emit themeChanged(brightness);
}

void P4VThemeController::applyToApplication() const
{
    // The palette and font calls below belong to QApplication. With another kind of application
    // object, or none yet, this does nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QApplication::setPalette(theme().palette());
    QApplication::setFont(p4vFont(14));
}

QMetaObject::Connection p4vOnThemeChanged(QObject *context, std::function<void()> onChange)
{
    // The mode argument is dropped; a callback that needs it can ask the controller, which already
    // holds the new one.
    return QObject::connect(&P4VThemeController::instance(), &P4VThemeController::themeChanged, context,
                            [onChange = std::move(onChange)](P4VBrightness) { onChange(); });
}

namespace {
// Name of the dynamic property that marks a light root. The setter and the lookup must share it,
// and no widget subclass is needed to carry it.
const char kLightThemeRoot[] = "p4vLightThemeRoot";
} // namespace

void p4vUseLightTheme(QWidget *root)
{
    if (root)
        root->setProperty(kLightThemeRoot, true);
}

const P4VTheme &p4vThemeOf(const QWidget *widget)
{
    // The search starts at the widget itself, so the marked root is light too. An unset property
    // reads as false, and a null widget gets the theme in force. Parents are followed across
    // windows, so a dialog whose parent lies under a marked root is light as well.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kLightThemeRoot).toBool())
            return P4VThemeController::instance().lightTheme();
    }
    return p4vTheme();
}

// ---- Colour keys ---------------------------------------------------------------------------

const std::vector<P4VNamedColor> &p4vNamedColors()
{
    // p4vColorFromKey compares these keys with text that is lower-cased and stripped of its
    // suffixes, so a key added here must be lower case and must not end in "-bg" or "-border".
    static const std::vector<P4VNamedColor> colors = {
        {QStringLiteral("bleu-royal"), QStringLiteral("Bleu royal"), QColor::fromRgba(0xFF0366FC)},
        {QStringLiteral("vert-citron"), QStringLiteral("Vert citron"), QColor::fromRgba(0xFF88FC03)},
        {QStringLiteral("rose-clair"), QStringLiteral("Rose clair"), QColor::fromRgba(0xFFFF66B8)},
        {QStringLiteral("brun"), QStringLiteral("Brun"), QColor::fromRgba(0xFF8F4000)},
        {QStringLiteral("menthe"), QStringLiteral("Menthe"), QColor::fromRgba(0xFF00FF91)},
        {QStringLiteral("bordeaux"), QStringLiteral("Bordeaux"), QColor::fromRgba(0xFF96213B)},
    };
    return colors;
}

QColor p4vColorFromKey(const QString &key, const QColor &fallback)
{
    QString text = key.trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    // Drops the six characters of the prefix and the closing bracket: "var(--success-bg)" has 17
    // characters, so 10 are kept, "success-bg", and the steps below reduce that to "success".
    if (text.startsWith(QLatin1String("var(--")) && text.endsWith(QLatin1Char(')')))
        text = text.mid(6, text.size() - 7).trimmed();
    // The suffixes are cut in this order, once each: "vert-bg-border" becomes "vert", but
    // "vert-border-bg" stops at "vert-border" and ends as the fallback.
    if (text.endsWith(QLatin1String("-border")))
        text.chop(7);
    // "img-bg" is a key of its own in the table below; cut to "img" it would match nothing.
    if (text != QLatin1String("img-bg") && text.endsWith(QLatin1String("-bg")))
        text.chop(3);

    // Named colours are returned without the palette snap, which would turn "bleu-royal", with a
    // hue near 216, into ink.
    for (const P4VNamedColor &named : p4vNamedColors()) {
        if (named.key == text)
            return named.color;
    }

    struct Word {
        std::initializer_list<const char *> words;
        QRgb color;
    };
    static const Word words[] = {
        {{"success", "vert"}, kP4VSuccessRgb},   {{"warning", "orange"}, kP4VWarningRgb},
        {{"danger", "rouge"}, kP4VDangerRgb},    {{"defaut", "default"}, kP4VInkRgb},
        {{"rose", "bleu", "violet"}, kP4VInkRgb}, {{"jaune"}, kP4VWarningRgb},
        {{"dark"}, kP4VInkRgb},                  {{"second"}, kP4VMutedInkRgb},
        {{"img-bg"}, kP4VInkRgb},                {{"white", "blanc"}, kP4VWhiteRgb},
        {{"black", "noir"}, kP4VInkRgb},
    };
    // Words are compared whole, never as prefixes. The rows are read with fromRgba because the
    // muted ink of "second" is translucent, and fromRgb would make it opaque.
    for (const Word &row : words) {
        for (const char *word : row.words) {
            if (text == QLatin1String(word))
                return QColor::fromRgba(row.color);
        }
    }

    // The alpha part is optional for both spellings, so "rgba(1, 2, 3)" is read as opaque.
    // Percentages and signs do not match and end as the fallback.
    static const QRegularExpression rgbPattern(QStringLiteral(
        R"(^rgba?\(\s*([0-9]{1,3})\s*,\s*([0-9]{1,3})\s*,\s*([0-9]{1,3})(?:\s*,\s*([0-9]*\.?[0-9]+))?\s*\)$)"));
    const QRegularExpressionMatch match = rgbPattern.match(text);
    if (match.hasMatch()) {
        // Three digits allow up to 999, hence the clamp: 300 becomes 255.
        auto channel = [&](int group) { return std::clamp(match.captured(group).toInt(), 0, 255); };
        double opacity = 1.0;
        if (match.hasCaptured(4)) {
            bool ok = false;
            const double value = match.captured(4).toDouble(&ok);
            if (ok && std::isfinite(value))
                opacity = value;
        }
        opacity = std::clamp(opacity, 0.0, 1.0);
        // For "rgba(0, 0, 0, .5)" the alpha is 127.5, rounded to 128; the snap then turns the
        // black into ink and keeps that alpha.
        const int alpha = static_cast<int>(std::lround(opacity * 255.0));
        return p4vPaletteColor(QColor(channel(1), channel(2), channel(3), alpha));
    }

    QString hex = text;
    // The hash is optional. Exactly six digits must remain, so three-digit and eight-digit forms
    // give the fallback.
    hex.remove(QLatin1Char('#'));
    static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-f]{6}$"));
    if (hexPattern.match(hex).hasMatch())
        return p4vPaletteColor(QColor::fromRgb(0xFF000000u | hex.toUInt(nullptr, 16)));
    return fallback;
}

QColor p4vPaletteColor(const QColor &color)
{
    // The alpha is set aside so that the comparisons below look at the RGB part only; it is put
    // back on the result.
    const int alpha = color.alpha();
    const QRgb opaque = 0xFF000000u | (color.rgba() & 0x00FFFFFFu);
    static const QRgb kept[] = {kP4VKeptDarkBlues[0], kP4VKeptDarkBlues[1], kP4VKeptDarkBlues[2],
                                kP4VKeptDarkBlues[3], kP4VSuccessRgb,       kP4VWarningRgb,
                                kP4VDangerRgb,        kP4VLightBackgroundRgb, kP4VDarkSurfaceRgb,
                                kP4VInkRgb,           kP4VWhiteRgb};
    // Brand colours and the kept backgrounds pass unchanged, translucent or not. Without this test
    // the light background F7F7F7 would snap to white and the dark blues to ink.
    if (std::find(std::begin(kept), std::end(kept), opaque) != std::end(kept))
        return color;

    const double r = qRed(opaque) / 255.0, g = qGreen(opaque) / 255.0, b = qBlue(opaque) / 255.0;
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    const double value = maxC;
    const double saturation = maxC == 0.0 ? 0.0 : delta / maxC;
    // Hue in degrees, as in HSV. A grey has no delta and keeps 0, which the red band would claim
    // if greys were not sorted out first.
    double hue = 0.0;
    if (delta > 0.0) {
        // FFC800 has red as its maximum: 60 × 200 / 255 is about 47, in the orange band.
        if (maxC == r)
            hue = 60.0 * std::fmod((g - b) / delta, 6.0);
        else if (maxC == g)
            hue = 60.0 * ((b - r) / delta + 2.0);
        else
            hue = 60.0 * ((r - g) / delta + 4.0);
        // Red with more blue than green gives a negative angle: FF66B8 comes to about -32, so 328,
        // which falls to ink.
        if (hue < 0)
            hue += 360.0;
    }

    QRgb brand;
    // Near-greys go by brightness alone: 8C8C8C has a value of 0.549 and becomes ink, 8D8D8D has
    // 0.553 and becomes white. For the rest, the red band wraps round zero, and hues from 165 up
    // to 345, blues and violets included, have no brand colour of their own and take ink.
    if (saturation < 0.15)
        brand = value >= 0.55 ? kP4VWhiteRgb : kP4VInkRgb;
    else if (hue < 15.0 || hue >= 345.0)
        brand = kP4VDangerRgb;
    else if (hue < 72.0)
        brand = kP4VWarningRgb;
    else if (hue < 165.0)
        brand = kP4VSuccessRgb;
    else
        brand = kP4VInkRgb;
    QColor out = QColor::fromRgba(brand);
    out.setAlpha(alpha);
    return out;
}

QColor p4vBadgeBackground(const QColor &color)
{
    return p4vWithOpacity(color, 0.10);
}

bool p4vIsLightColor(const QColor &color)
{
    // Undoes the sRGB curve, as relative luminance is a weighted sum of linear channels. Alpha
    // plays no part.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    const double v = luminance + 0.05;
    // Amounts to a luminance above about 0.337. The warning orange, near 0.39, counts as light;
    // the danger red, near 0.26, does not.
    return v * v > 0.15;
}

// ---- Swatch row ----------------------------------------------------------------------------

namespace {
constexpr double kSwatchGap = 4;
}

P4VColorPalette::P4VColorPalette(QString selectedKey, std::vector<P4VColorOption> options, OnSelected onSelected,
                                 QWidget *parent)
    : QWidget(parent), m_selectedKey(std::move(selectedKey)), m_options(std::move(options)),
      m_onSelected(std::move(onSelected))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height follows the width, so a layout can ask heightForWidth for the height that makes
    // each cell square.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const P4VColorOption &option : m_options) {
        std::function<void()> onTap;
        if (m_onSelected) {
            // Each callback keeps its own copy of the key. A tap only reports that key: the mark
            // moves when the owner calls setSelectedKey. With no m_onSelected, onTap stays empty
            // and the swatch is inert.
            onTap = [this, key = option.key] {
                if (m_onSelected)
                    m_onSelected(key);
            };
        }
        auto *swatch = new P4VColorSwatch(option, option.key == m_selectedKey, std::move(onTap), this);
        m_swatches.append(swatch);
    }
    layoutSwatches();
}

void P4VColorPalette::setSelectedKey(const QString &key)
{
    m_selectedKey = key;
    // A key that matches no option clears every mark, and options that share a key are marked
    // together.
    for (P4VColorSwatch *swatch : m_swatches)
        swatch->setSelected(swatch->option().key == key);
}

int P4VColorPalette::heightForWidth(int width) const
{
    const int n = static_cast<int>(m_options.size());
    if (n == 0)
        return 0;
    const double gap = p4vScaled(kSwatchGap);
    // Six swatches with a gap of 4 in a width of 200 leave (200 - 20) / 6 = 30. The result stops
    // at 0 when the gaps alone exceed the width.
    return std::max(0, static_cast<int>(std::floor((width - gap * (n - 1)) / n)));
}

QSize P4VColorPalette::sizeHint() const
{
    const int n = static_cast<int>(m_options.size());
    const int side = p4vScaledPx(32);
    // The max keeps an empty row from counting minus one gap.
    const int width = n * side + static_cast<int>(p4vScaled(kSwatchGap) * std::max(0, n - 1));
    return QSize(width, n ? side : 0);
}

QSize P4VColorPalette::minimumSizeHint() const
{
    const int n = static_cast<int>(m_options.size());
    return QSize(n * p4vScaledPx(12), n ? p4vScaledPx(12) : 0);
}

void P4VColorPalette::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSwatches();
}

void P4VColorPalette::layoutSwatches()
{
    const int n = m_swatches.size();
    // The divisions below need at least one swatch.
    if (n == 0)
        return;
    const double gap = p4vScaled(kSwatchGap);
    const double share = std::max(0.0, (width() - gap * (n - 1)) / n);
    // Each swatch is a circle: the side is the share of the width, never taller than the row.
    const double side = std::max(0.0, std::min(share, static_cast<double>(height() > 0 ? height() : share)));
    // Cells start every share + gap, and each circle is centred in its cell. With width 200,
    // height 20, six swatches and a gap of 4, the share is 30 and the side 20, so the second
    // circle starts at 34 + 5 = 39.
    for (int i = 0; i < n; ++i) {
        const double left = i * (share + gap) + (share - side) / 2.0;
        const double top = (height() - side) / 2.0;
        const int sidePx = static_cast<int>(std::floor(side));
        m_swatches[i]->setGeometry(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), sidePx, sidePx);
    }
}

P4VColorSwatch::P4VColorSwatch(P4VColorOption option, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_option(std::move(option)), m_onTap(std::move(onTap))
{
    // Checkable only so that the checked state can hold the selection. nextCheckState does
    // nothing, so a click emits clicked without changing the mark.
    setCheckable(true);
    setChecked(selected);
    setToolTip(m_option.label);
    setAccessibleName(m_option.label);
    // A swatch without a callback is a plain display: no hand cursor, no focus, and the mouse and
    // key handlers below turn their events away.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap)
                m_onTap();
        });
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}

bool P4VColorSwatch::hitButton(const QPoint &pos) const
{
    // Limits clicks to the circle. In a 30 by 30 swatch the point (2, 2) is 13 from the centre on
    // both axes, and 338 exceeds 15 squared, 225, so the corner does not react.
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void P4VColorSwatch::mousePressEvent(QMouseEvent *event)
{
    if (!m_onTap) {
        // An ignored press goes on to the parent widget, as if the swatch were part of its
        // background.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void P4VColorSwatch::keyPressEvent(QKeyEvent *event)
{
    if (!m_onTap) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void P4VColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const double side = std::min(width(), height());
    // The largest centred square, the same circle that hitButton tests.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const double border = selected ? p4vScaled(2) : p4vScaled(1);
    const QColor borderColor = selected ? p4vInk() : p4vWithOpacity(p4vInk(), 0.22);

    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, m_option.color);
    if (isDown() && m_onTap) {
        // Ink ripple, clipped to the circle.
        painter.fillPath(circle, p4vWithOpacity(p4vIsLightColor(m_option.color) ? p4vInk() : p4vWhite(), 0.18));
    }
    painter.setPen(QPen(borderColor, border));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so the box shrinks by half the border on each side; a
    // border of 2 is inset by 1 and stays within the filled circle.
    painter.drawEllipse(box.adjusted(border / 2, border / 2, -border / 2, -border / 2));

    if (selected) {
        const double dot = side * 0.42;
        const QRectF dotBox(box.center().x() - dot / 2, box.center().y() - dot / 2, dot, dot);
        painter.setPen(Qt::NoPen);
        // Ink on light colours and white on dark ones, so the dot stands out on its own swatch.
        // With a side of 30 it is 12.6 wide.
        painter.setBrush(p4vIsLightColor(m_option.color) ? p4vInk() : p4vWhite());
        painter.drawEllipse(dotBox);
    }
}

#pragma once
// Brand palette, the light and dark themes, server colour keys and the swatch row.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QAbstractButton>
#include <QWidget>

#include "core/display_scale.h" // p4vFont, p4vScaled

// ---- Brand palette -------------------------------------------------------------------------

inline constexpr QRgb kP4VInkRgb = 0xFF06070B;
inline constexpr QRgb kP4VMutedInkRgb = 0x9906070B;
inline constexpr QRgb kP4VSuccessRgb = 0xFF2DC702;
inline constexpr QRgb kP4VWarningRgb = 0xFFFF8903;
inline constexpr QRgb kP4VDangerRgb = 0xFFFF4242;
inline constexpr QRgb kP4VLightBackgroundRgb = 0xFFF7F7F7;
inline constexpr QRgb kP4VDarkSurfaceRgb = 0xFF10111D;
inline constexpr QRgb kP4VWhiteRgb = 0xFFFFFFFF;
inline constexpr QRgb kP4VFieldGreyRgb = 0xFFE6E6E7;
// Dark backgrounds the palette snap leaves as they are.
inline constexpr QRgb kP4VKeptDarkBlues[] = {0xFF060A13, 0xFF02040A, 0xFF0A101C, 0xFF0B1527};

inline QColor p4vInk() { return QColor::fromRgba(kP4VInkRgb); }
inline QColor p4vMutedInk() { return QColor::fromRgba(kP4VMutedInkRgb); }
inline QColor p4vSuccessGreen() { return QColor::fromRgba(kP4VSuccessRgb); }
inline QColor p4vWarningOrange() { return QColor::fromRgba(kP4VWarningRgb); }
inline QColor p4vDangerRed() { return QColor::fromRgba(kP4VDangerRgb); }
inline QColor p4vLightBackground() { return QColor::fromRgba(kP4VLightBackgroundRgb); }
inline QColor p4vDarkSurface() { return QColor::fromRgba(kP4VDarkSurfaceRgb); }
inline QColor p4vWhite() { return QColor::fromRgba(kP4VWhiteRgb); }
inline QColor p4vFieldGrey() { return QColor::fromRgba(kP4VFieldGreyRgb); }

// The colour with its alpha set to a fraction (0..1) of full opacity.
QColor p4vWithOpacity(const QColor &color, double opacity);
// `top` composited over `bottom` (source-over).
QColor p4vBlend(const QColor &top, const QColor &bottom);

// ---- Fonts ---------------------------------------------------------------------------------

inline const QString kP4VFontFamily = QStringLiteral("Outfit");
inline constexpr int kP4VRegularWeight = 400;
inline constexpr int kP4VTitleWeight = 500;

// Registers the "Outfit" files found in <assetsPath>/fonts (outfit-latin-<weight>-normal.woff).
// Returns how many files were registered; files already registered are not added twice.
// Call it before any widget or font is made: Qt keeps the face it first resolved for a family.
int p4vLoadAppFonts(const QString &assetsPath);
// True once at least one "Outfit" face is known to the font database.
bool p4vAppFontsLoaded();

// ---- Text theme ----------------------------------------------------------------------------

struct P4VTextStyle {
    double size = 14;      // logical pixels, before the text scale
    int weight = kP4VRegularWeight; // CSS weight (100..900)
    QColor color;          // invalid: inherit
    bool operator==(const P4VTextStyle &) const = default;
};

struct P4VTextTheme {
    std::optional<P4VTextStyle> displayLarge, displayMedium, displaySmall;
    std::optional<P4VTextStyle> headlineLarge, headlineMedium, headlineSmall;
    std::optional<P4VTextStyle> titleLarge, titleMedium, titleSmall;
    std::optional<P4VTextStyle> bodyLarge, bodyMedium, bodySmall;
    std::optional<P4VTextStyle> labelLarge, labelMedium, labelSmall;
    bool operator==(const P4VTextTheme &) const = default;
};

// The toolkit's default type scale (sizes and weights, no colours).
P4VTextTheme p4vDefaultTextTheme();
// A copy in which every present style has weight 400; title large/medium and body large/medium
// are always present afterwards.
P4VTextTheme p4vRegularTextTheme(const P4VTextTheme &textTheme);

// ---- Theme ---------------------------------------------------------------------------------

enum class P4VBrightness { light, dark };

// State of a control for the overlay (hover) rule.
struct P4VControlStates {
    bool pressed = false;
    bool focused = false;
    bool hovered = false;
};
// Overlay colour of buttons, check boxes, radios, switches and the navigation bar: the toolkit's
// default when pressed or focused, transparent when only hovered (hovering never tints), else the default.
QColor p4vOverlayColor(const P4VControlStates &states, const QColor &toolkitDefault);

struct P4VButtonStyle {
    double labelSize = 14;
    int labelWeight = kP4VRegularWeight;
    double paddingHorizontal = 11;
    double paddingVertical = 0;
    double minWidth = 0;
    double minHeight = 36;
    double radius = 9;
    QColor background; // invalid: none (text and outlined buttons)
    QColor foreground; // invalid: primary
};

struct P4VInputStyle {
    double paddingHorizontal = 12;
    double paddingVertical = 10;
    double radius = 12;
    double minHeight = 36;
    QColor fill;
    QColor labelColor;
    QColor hintColor;
    int labelWeight = kP4VRegularWeight;
};

struct P4VTheme {
    P4VBrightness brightness = P4VBrightness::light;
    QString fontFamily = kP4VFontFamily;

    QColor background;              // screen (scaffold) background
    QColor surface;                 // cards, app bar, navigation bar
    QColor primary, onSurface, inverseSurface, cursor, selectionHandle;
    QColor onPrimary, onTertiary, inversePrimary;
    QColor tertiary, onPrimaryContainer, onTertiaryContainer;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor onSurfaceVariant;        // muted text
    QColor surfaceContainerHighest;
    QColor outline, outlineVariant, divider;
    QColor primaryContainer, tertiaryContainer, selection, navigationIndicator;
    QColor onInverseSurface;
    QColor surfaceTint, hover;      // transparent: never tints

    P4VButtonStyle button;          // text, outlined and raised buttons
    P4VButtonStyle filledButton;    // the same with primary background, on-primary text
    P4VButtonStyle iconButton;      // 36 x 36, no padding
    double cardRadius = 12;
    double cardElevation = 0;
    P4VInputStyle input;
    QColor appBarBackground, appBarForeground;
    QColor navigationBarBackground;
    P4VTextStyle navigationLabel;

    P4VTextTheme textTheme;
    P4VTextTheme primaryTextTheme;

    bool isDark() const { return brightness == P4VBrightness::dark; }
    // The theme as a Qt palette, for the standard widgets.
    QPalette palette() const;
};

// The complete light or dark theme.
P4VTheme buildP4VTheme(P4VBrightness brightness);

// ---- Current theme -------------------------------------------------------------------------

// Holds both themes (built once) and the mode in force; widgets read p4vTheme() when they paint
// and listen to themeChanged to restyle.
class P4VThemeController : public QObject {
    Q_OBJECT
public:
    static P4VThemeController &instance();

    P4VBrightness brightness() const { return m_brightness; }
    const P4VTheme &theme() const { return m_brightness == P4VBrightness::dark ? m_dark : m_light; }
    const P4VTheme &lightTheme() const { return m_light; }
    const P4VTheme &darkTheme() const { return m_dark; }

    // Switches the mode; applies the palette and font to the application and emits themeChanged
    // when the mode differs.
    void setBrightness(P4VBrightness brightness);
    // Applies the current theme's palette and font to the application (a QApplication only).
    void applyToApplication() const;

signals:
    void themeChanged(P4VBrightness brightness);

private:
    P4VThemeController();
    P4VBrightness m_brightness = P4VBrightness::dark;
    P4VTheme m_light;
    P4VTheme m_dark;
};

inline P4VThemeController &p4vThemeController() { return P4VThemeController::instance(); }
inline const P4VTheme &p4vTheme() { return P4VThemeController::instance().theme(); }
inline bool p4vIsDarkTheme() { return P4VThemeController::instance().brightness() == P4VBrightness::dark; }
// Calls onChange (with the context's lifetime) every time the theme changes.
QMetaObject::Connection p4vOnThemeChanged(QObject *context, std::function<void()> onChange);
// Widgets under root that follow p4vThemeOf draw with the light theme whatever the mode in force
// (the dialogs whose body always uses the light palette).
void p4vUseLightTheme(QWidget *root);
// The theme a widget draws with: the light one under such a root, else the theme in force.
const P4VTheme &p4vThemeOf(const QWidget *widget);

// ---- Colour keys ---------------------------------------------------------------------------

struct P4VNamedColor {
    QString key;
    QString label;
    QColor color;
};
// The six named server keys, in order ("bleu-royal", "vert-citron", …).
const std::vector<P4VNamedColor> &p4vNamedColors();

// Colour of a server colour key (class names, CSS variables, rgb()/rgba(), hex). Never fails.
QColor p4vColorFromKey(const QString &key, const QColor &fallback = p4vInk());
// The brand colour nearest in kind to a free colour, keeping its opacity.
QColor p4vPaletteColor(const QColor &color);
// The colour at 10 % opacity: background of tinted badges and pills.
QColor p4vBadgeBackground(const QColor &color);
// (relative luminance + 0.05)^2 > 0.15: dark marks read better on it.
bool p4vIsLightColor(const QColor &color);

// ---- Swatch row ----------------------------------------------------------------------------

// One entry of the swatch row: key → (label, colour), kept in insertion order.
struct P4VColorOption {
    QString key;
    QString label;
    QColor color;
};

class P4VColorSwatch;

// A row of round colour swatches sharing the width, 4 px apart; the chosen one is ringed and dotted.
class P4VColorPalette : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString &key)>;

    P4VColorPalette(QString selectedKey, std::vector<P4VColorOption> options, OnSelected onSelected = {},
                    QWidget *parent = nullptr);

    const QString &selectedKey() const { return m_selectedKey; }
    const std::vector<P4VColorOption> &options() const { return m_options; }
    bool isInteractive() const { return static_cast<bool>(m_onSelected); }
    // The parent rebuilds with a new selection (the row itself keeps no choice of its own).
    void setSelectedKey(const QString &key);
    QList<P4VColorSwatch *> swatches() const { return m_swatches; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSwatches();
    QString m_selectedKey;
    std::vector<P4VColorOption> m_options;
    OnSelected m_onSelected;
    QList<P4VColorSwatch *> m_swatches;
};

// One swatch: a checkable-looking button (checked = chosen) that never toggles itself.
class P4VColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    P4VColorSwatch(P4VColorOption option, bool selected, std::function<void()> onTap, QWidget *parent);
    const P4VColorOption &option() const { return m_option; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override {}
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    P4VColorOption m_option;
    std::function<void()> m_onTap;
};

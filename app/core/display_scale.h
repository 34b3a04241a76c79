#pragma once
// Desktop display scale: the whole interface is drawn 1.15 times larger than its logical layout.
//
// Qt Widgets has no per-subtree transform, and QT_SCALE_FACTOR must be set before the
// application object exists (the host creates it before loading us). So every kit widget lays
// itself out in logical pixels and converts to window pixels with p4vScaled*; fonts are sized in
// window pixels by p4vFont. Text is therefore rasterised at its final size and stays sharp.
// Layout decisions (phone size, compact notices) use the window size divided by 1.15.

#include <optional>

#include <QFont>
#include <QMargins>
#include <QSize>
#include <QSizeF>
#include <QWidget>

inline constexpr double kP4VDisplayScale = 1.15;
// Every text is drawn at nine tenths of its nominal size, whatever the system setting.
inline constexpr double kP4VTextScale = 0.9;

// Logical pixels to window pixels.
inline double p4vScaled(double logical) { return logical * kP4VDisplayScale; }
int p4vScaledPx(double logical); // rounded to whole pixels
QSize p4vScaledSize(double width, double height);
QMargins p4vScaledMargins(double left, double top, double right, double bottom);
inline QMargins p4vScaledMargins(double all) { return p4vScaledMargins(all, all, all, all); }
// Window pixels to logical pixels.
inline double p4vLogical(double windowPixels) { return windowPixels / kP4VDisplayScale; }
QSizeF p4vLogicalSize(const QSizeF &windowSize);

// A text scaler: the linear base factor, and on desktop an optional reduction in logical pixels.
// A reduction is the desktop text scaler over the base; none means the base scaler itself.
struct P4VTextScaler {
    double factor = 1.0;
    std::optional<double> reduction;

    static P4VTextScaler linear(double factor) { return P4VTextScaler{factor, std::nullopt}; }
    bool isDesktopScaler() const { return reduction.has_value(); }
    P4VTextScaler base() const { return linear(factor); }
    // Size in logical pixels of a text of fontSize; never negative, NaN stays NaN.
    double scale(double fontSize) const;
    double textScaleFactor() const { return scale(14.0) / 14.0; }
    bool operator==(const P4VTextScaler &other) const;
};
size_t qHash(const P4VTextScaler &scaler, size_t seed = 0);

// The screen metrics a screen lays itself out with.
struct P4VScreenMetrics {
    QSizeF size;                     // logical pixels
    double devicePixelRatio = 1.0;
    QMarginsF padding;
    P4VTextScaler textScaler = P4VTextScaler::linear(kP4VTextScale);
    bool boldText = false;
};

// The metrics seen below the display scale for a window client area (window pixels).
P4VScreenMetrics p4vScaledMetrics(const QSizeF &windowSize, double devicePixelRatio,
                                  const QMarginsF &padding = {});
// The metrics of the window holding the widget (none: the primary screen's available size);
// the text scaler is the nearest reduction set with desktopTextReduction over the 0.9 base.
P4VScreenMetrics p4vScreenMetrics(const QWidget *context);

// Fills a window with its child; the child lays itself out with the metrics reported here.
class WindowsDisplayScale : public QWidget {
    Q_OBJECT
public:
    explicit WindowsDisplayScale(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    P4VScreenMetrics metrics() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child = nullptr;
};

// True: this is the desktop program.
bool p4vUsesDesktopControls(const QWidget *context = nullptr);
// Shorter side of the logical size strictly under 600 (false for sizes that are not numbers).
bool p4vIsPhoneSize(const QSizeF &logicalSize);
// The window holding the widget is phone-sized (shorter side under 690 window pixels).
bool p4vIsPhone(const QWidget *context);
bool p4vIsIosTablet(const QWidget *context = nullptr);
// Size of top-bar action buttons in logical pixels: 38 with desktop controls.
double p4vTopBarActionSize(const QWidget *context = nullptr);
double p4vTopBarActionSizeFor(bool desktopControls, bool iosTablet);

// The text scaler a reduction gives over the scaler in force (reductions never add up; 0 removes one).
P4VTextScaler desktopTextScaler(const P4VTextScaler &inForce, double reduction, bool desktopControls = true);
P4VTextScaler desktopTextScaler(const QWidget *context, double reduction);
// Applies a reduction to the child and everything under it (the nearest reduction wins).
QWidget *desktopTextReduction(QWidget *child, double reduction);

// The "Outfit" font at a nominal size (logical pixels, before the text scale), sized for the
// window: nominal × text scaler of the context × 1.15.
QFont p4vFont(double nominalSize, int weight = 400, const QWidget *context = nullptr);
// Same with an explicit text scaler.
QFont p4vFontWith(const P4VTextScaler &scaler, double nominalSize, int weight = 400);

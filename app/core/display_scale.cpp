/*
 * Converts between logical and window pixels by one fixed factor, and builds the screen metrics,
 * the phone test and the fonts on that conversion. A font request climbs the widget's parents for
 * a stored text reduction, merges it with the 0.9 base scaler and ends in whole window pixels. The
 * reduction lives in a dynamic property that is read when a font or the metrics are asked for, so
 * it must be set, and the widget parented, before that; a font already built keeps its size.
 */
#include "core/display_scale.h"

#include <cmath>

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QVariant>

#include "core/theme.h"

namespace {
// Written by desktopTextReduction and read by textScalerFor; the two meet only through this key.
const char *const kReductionProperty = "p4vTextReduction";
} // namespace

int p4vScaledPx(double logical)
{
    return static_cast<int>(std::lround(logical * kP4VDisplayScale));
}

QSize p4vScaledSize(double width, double height)
{
    return QSize(p4vScaledPx(width), p4vScaledPx(height));
}

// Each side is rounded alone, so sums can drift by a pixel: 16 + 16 gives 18 + 18 = 36, while 32
// gives 37.
QMargins p4vScaledMargins(double left, double top, double right, double bottom)
{
    return QMargins(p4vScaledPx(left), p4vScaledPx(top), p4vScaledPx(right), p4vScaledPx(bottom));
}

QSizeF p4vLogicalSize(const QSizeF &windowSize)
{
    return QSizeF(windowSize.width() / kP4VDisplayScale, windowSize.height() / kP4VDisplayScale);
}

// The reduction is taken off after the factor, so it is not scaled by it: with 0.9 and a reduction
// of 1, 14 gives 12.6 - 1 = 11.6, and 1 gives 0.
double P4VTextScaler::scale(double fontSize) const
{
    const double base = fontSize * factor;
    if (!reduction)
        return base;
    const double result = base - *reduction;
    if (std::isnan(result))
        return result;
    return result <= 0.0 ? 0.0 : result; // also turns -0.0 into 0
}

bool P4VTextScaler::operator==(const P4VTextScaler &other) const
{
    return factor == other.factor && reduction.has_value() == other.reduction.has_value() &&
           (!reduction || *reduction == *other.reduction);
}

// Hashes whether a reduction is present as well as its value, as operator== does: a reduction of 0
// and no reduction are different scalers.
size_t qHash(const P4VTextScaler &scaler, size_t seed)
{
    return qHashMulti(seed, scaler.factor, scaler.reduction.has_value(), scaler.reduction.value_or(0.0));
}

P4VScreenMetrics p4vScaledMetrics(const QSizeF &windowSize, double devicePixelRatio, const QMarginsF &padding)
{
    P4VScreenMetrics m;
    m.size = p4vLogicalSize(windowSize);
    // Sizes shrink by the factor and the ratio grows by it, so size × ratio still gives the same
    // device pixels.
    m.devicePixelRatio = devicePixelRatio * kP4VDisplayScale;
    m.padding = QMarginsF(padding.left() / kP4VDisplayScale, padding.top() / kP4VDisplayScale,
                          padding.right() / kP4VDisplayScale, padding.bottom() / kP4VDisplayScale);
    return m;
}

static P4VTextScaler textScalerFor(const QWidget *context)
{
    const P4VTextScaler base = P4VTextScaler::linear(kP4VTextScale);
    // Starts at the widget itself and stops at the first value found, so a nearer 0 cancels a
    // reduction set further up.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(kReductionProperty);
        if (value.isValid())
            return desktopTextScaler(base, value.toDouble(), p4vUsesDesktopControls(context));
    }
    return base;
}

P4VScreenMetrics p4vScreenMetrics(const QWidget *context)
{
    // With neither a widget nor a screen this stays an invalid size with negative sides, which
    // p4vIsPhoneSize counts as a phone.
    QSizeF windowSize;
    double dpr = 1.0;
    if (context) {
        const QWidget *window = context->window();
        windowSize = window->size();
        dpr = window->devicePixelRatioF();
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        windowSize = screen->availableSize();
        dpr = screen->devicePixelRatio();
    }
    P4VScreenMetrics m = p4vScaledMetrics(windowSize, dpr);
    m.textScaler = textScalerFor(context);
    return m;
}

WindowsDisplayScale::WindowsDisplayScale(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setChild(child);
}

void WindowsDisplayScale::setChild(QWidget *child)
{
    // Without this test, setting the same child again would schedule it for deletion while it is
    // still in use.
    if (m_child == child)
        return;
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
        // setParent hides a widget, so it has to be shown again.
        m_child->show();
    }
}

P4VScreenMetrics WindowsDisplayScale::metrics() const
{
    return p4vScaledMetrics(size(), devicePixelRatioF());
}

void WindowsDisplayScale::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

bool p4vUsesDesktopControls(const QWidget *)
{
    return true;
}

bool p4vIsPhoneSize(const QSizeF &logicalSize)
{
    const double shorter = std::min(logicalSize.width(), logicalSize.height());
    if (std::isnan(shorter))
        return false;
    return shorter < 600.0;
}

bool p4vIsPhone(const QWidget *context)
{
    return p4vIsPhoneSize(p4vScreenMetrics(context).size);
}

bool p4vIsIosTablet(const QWidget *)
{
    return false;
}

double p4vTopBarActionSizeFor(bool desktopControls, bool iosTablet)
{
    if (desktopControls)
        return 38;
    if (iosTablet)
        return 44;
    return 36;
}

double p4vTopBarActionSize(const QWidget *context)
{
    return p4vTopBarActionSizeFor(p4vUsesDesktopControls(context), p4vIsIosTablet(context));
}

P4VTextScaler desktopTextScaler(const P4VTextScaler &inForce, double reduction, bool desktopControls)
{
    if (!desktopControls)
        return inForce;
    // Dropping the reduction in force first is what keeps reductions from adding up: 2 in force
    // and 1 asked for gives 1, not 3.
    const P4VTextScaler base = inForce.base();
    if (reduction == 0.0)
        return base;
    return P4VTextScaler{base.factor, reduction};
}

P4VTextScaler desktopTextScaler(const QWidget *context, double reduction)
{
    return desktopTextScaler(textScalerFor(context), reduction, p4vUsesDesktopControls(context));
}

QWidget *desktopTextReduction(QWidget *child, double reduction)
{
    if (child && p4vUsesDesktopControls(child))
        child->setProperty(kReductionProperty, reduction);
    return child;
}

QFont p4vFontWith(const P4VTextScaler &scaler, double nominalSize, int weight)
{
    QFont font(kP4VFontFamily);
    const double logical = scaler.scale(nominalSize);
    // Example: 14 × 0.9 = 12.6, × 1.15 = 14.49, so 14 pixels. NaN becomes 0 and then the minimum
    // of 1, since rounding NaN has no defined result and Qt rejects pixel sizes of 0 or less.
    const double px = std::isnan(logical) ? 0.0 : logical * kP4VDisplayScale;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont p4vFont(double nominalSize, int weight, const QWidget *context)
{
    return p4vFontWith(textScalerFor(context), nominalSize, weight);
}

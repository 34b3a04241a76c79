/*
 * Checks the conversion from window pixels to logical pixels, a division by 1.15, and the text
 * sizes that build on it. The first tests pass plain sizes to free functions. Later ones build
 * small widget trees, because phone mode, metrics and text reductions are looked up from a widget
 * through its window or ancestors. Text is scaled by 0.9 first, and a reduction is then taken off
 * the result.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/display_scale.h"

namespace {

TEST(DisplayScale, MetricsBelowTheScale)
{
    // 1380 / 1.15 = 1200 and 23 / 1.15 = 20, while the pixel ratio goes the other way: 2.0 × 1.15
    // = 2.3.
    const P4VScreenMetrics m = p4vScaledMetrics(QSizeF(1380, 920), 2.0, QMarginsF(23, 0, 0, 11.5));
    EXPECT_NEAR(m.size.width(), 1200, 1e-9);
    EXPECT_NEAR(m.size.height(), 800, 1e-9);
    EXPECT_NEAR(m.devicePixelRatio, 2.3, 1e-9);
    EXPECT_NEAR(m.padding.left(), 20, 1e-9);
    EXPECT_NEAR(m.padding.bottom(), 10, 1e-9);
    EXPECT_EQ(m.textScaler, P4VTextScaler::linear(0.9));
    EXPECT_EQ(p4vScaledPx(100), 115);
    // Scaled sizes are rounded to whole pixels: 43.7 gives 44 and 11.5 gives 12.
    EXPECT_EQ(p4vScaledSize(38, 10), QSize(44, 12));
}

TEST(DisplayScale, PhoneSize)
{
    EXPECT_TRUE(p4vIsPhoneSize(p4vLogicalSize(QSizeF(1300, 680))));  // ≈ 591
    EXPECT_FALSE(p4vIsPhoneSize(p4vLogicalSize(QSizeF(1300, 700)))); // ≈ 609
    // The shorter side decides, and 600 itself is no longer a phone.
    EXPECT_FALSE(p4vIsPhoneSize(QSizeF(600, 900)));
    EXPECT_TRUE(p4vIsPhoneSize(QSizeF(599.9, 900)));
    // A NaN side must not let the other side, 300, decide alone.
    EXPECT_FALSE(p4vIsPhoneSize(QSizeF(std::nan(""), 300)));

    QWidget window;
    QWidget *inner = new QWidget(&window);
    window.resize(1300, 680);
    // The inner widget is never resized, so the answer comes from its window.
    EXPECT_TRUE(p4vIsPhone(inner));
    window.resize(1300, 700);
    EXPECT_FALSE(p4vIsPhone(inner));
}

TEST(DisplayScale, DesktopControlsAndTopBar)
{
    EXPECT_TRUE(p4vUsesDesktopControls());
    EXPECT_FALSE(p4vIsIosTablet());
    EXPECT_EQ(p4vTopBarActionSize(), 38);
    EXPECT_EQ(p4vTopBarActionSizeFor(false, true), 44);
    EXPECT_EQ(p4vTopBarActionSizeFor(false, false), 36);
}

TEST(TextScaler, ReductionOverTheBaseScaler)
{
    const P4VTextScaler base = P4VTextScaler::linear(0.9);
    const P4VTextScaler two = desktopTextScaler(base, 2);
    // 14 × 0.9 − 2 = 10.6.
    EXPECT_NEAR(two.scale(14), 10.6, 1e-9);
    EXPECT_NEAR(two.textScaleFactor(), 10.6 / 14, 1e-12);
    // 12.6 − 20 would be negative, so the size stops at zero.
    EXPECT_EQ(desktopTextScaler(base, 20).scale(14), 0.0);
    EXPECT_FALSE(std::signbit(desktopTextScaler(base, 12.6).scale(14))); // no negative zero
    EXPECT_TRUE(std::isnan(two.scale(std::numeric_limits<double>::quiet_NaN())));
    // Reductions never add up, and 0 removes one.
    EXPECT_EQ(desktopTextScaler(two, 1), desktopTextScaler(base, 1));
    EXPECT_EQ(desktopTextScaler(two, 0), base);
    // Without desktop controls the scaler in force is kept.
    EXPECT_EQ(desktopTextScaler(two, 1, false), two);
    // Equality and hash.
    EXPECT_EQ(desktopTextScaler(base, 2), P4VTextScaler(two));
    EXPECT_FALSE(desktopTextScaler(base, 2) == desktopTextScaler(base, 1));
    EXPECT_FALSE(two == base);
    EXPECT_EQ(qHash(desktopTextScaler(base, 2)), qHash(two));
}

TEST(TextScaler, NearestReductionOnTheWidgetTreeWins)
{
    QWidget window;
    QWidget *card = new QWidget(&window);
    QWidget *title = new QWidget(card);
    QWidget *plain = new QWidget(&window);
    desktopTextReduction(card, 2);
    desktopTextReduction(title, 1);
    EXPECT_EQ(p4vScreenMetrics(title).textScaler, desktopTextScaler(P4VTextScaler::linear(0.9), 1));
    EXPECT_EQ(p4vScreenMetrics(card).textScaler, desktopTextScaler(P4VTextScaler::linear(0.9), 2));
    EXPECT_EQ(p4vScreenMetrics(plain).textScaler, P4VTextScaler::linear(0.9));
    // A reduction of 0 still counts as the nearest one: the title goes back to 0.9 and doesn't
    // inherit the card's 2.
    desktopTextReduction(title, 0);
    EXPECT_EQ(p4vScreenMetrics(title).textScaler, P4VTextScaler::linear(0.9));
    // 14 × 0.9 − 2 = 10.6 logical pixels, 12.19 window pixels.
    EXPECT_EQ(p4vFont(14, 400, card).pixelSize(), 12);
    // 14 × 0.9 × 1.15 = 14.49, rounded to 14.
    EXPECT_EQ(p4vFont(14, 400, plain).pixelSize(), 14);
    EXPECT_EQ(p4vFont(14, 500, plain).weight(), QFont::Medium);
}

TEST(DisplayScale, WindowsDisplayScaleFillsTheWindow)
{
    QWidget *child = new QWidget;
    WindowsDisplayScale scale(child);
    scale.show();
    scale.resize(1380, 920);
    // The child is laid out in window pixels; the logical size shows up in the metrics alone.
    EXPECT_EQ(child->geometry(), QRect(0, 0, 1380, 920));
    EXPECT_NEAR(scale.metrics().size.width(), 1200, 1e-9);
    EXPECT_NEAR(scale.metrics().devicePixelRatio, scale.devicePixelRatioF() * 1.15, 1e-9);
}

} // namespace

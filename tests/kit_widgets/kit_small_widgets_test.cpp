// Small kit pieces: the trend colour, the outlined icon button, the text that shrinks to fit.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "core/comparison_badge.h"
#include "core/display_scale.h"
#include "core/fitted_text.h"
#include "core/settings_icon_button.h"
#include "core/theme.h"
#include "support/widget_helpers.h"

namespace {

// The text is trimmed and compared without regard to case, so " UP " and "Down" match. The three
// texts that are neither word, the empty one included, get the translucent 0x9906070B instead of
// an error.
TEST(KitRules, TrendColor)
{
    struct Case {
        const char *trendClass;
        QRgb expected;
    } cases[] = {
        {"up", 0xFF2DC702}, {" UP ", 0xFF2DC702}, {"down", 0xFFFF4242}, {"Down", 0xFFFF4242},
        {"vide", 0x9906070B}, {"flat", 0x9906070B}, {"", 0x9906070B},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p4vTrendColor(QString::fromLatin1(c.trendClass)).rgba(), c.expected) << c.trendClass;
}

TEST(KitWidgets, SettingsIconButtonCentresItsChildAndTaps)
{
    int taps = 0;
    SettingsIconButton ordinary(p4vDangerRed(), p4vOutlineIcon(0xE06E), [&] { ++taps; });
    EXPECT_EQ(ordinary.sizeHint(), p4vScaledSize(36, 36));
    EXPECT_EQ(ordinary.background(), QColor(Qt::transparent));
    auto *icon = qobject_cast<P4VIcon *>(ordinary.child());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->requestedSize(), 15); // desktop controls
    EXPECT_EQ(icon->requestedColor(), p4vDangerRed());
    // Size and exposure come first: the child's geometry means nothing until the box has its final
    // size and has been laid out.
    ordinary.resize(ordinary.sizeHint());
    ordinary.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ordinary));
    // The distance adds both axes. One pixel allows for half a pixel on each, which is what an odd
    // size difference leaves.
    EXPECT_LE((QRectF(icon->geometry()).center() - QRectF(ordinary.rect()).center()).manhattanLength(), 1.0);
    p4v::test::click(&ordinary);
    EXPECT_EQ(taps, 1);
    // A tap on the child reaches the box.
    QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
    EXPECT_EQ(taps, 2);

    SettingsIconButton sized(new P4VIcon(p4vOutlineIcon(0xE013), 23), QSizeF(42, 42), {}, Qt::white);
    EXPECT_EQ(sized.sizeHint(), p4vScaledSize(42, 42));
    EXPECT_EQ(sized.background(), QColor(Qt::white));
}

TEST(KitWidgets, FittedTextShrinksButNeverGrows)
{
    P4VFittedText text(QStringLiteral("2874.30€"), p4vFont(36, 700), p4vInk());
    // The widths below derive from the measured one, so the test holds for whichever font is
    // installed.
    const int natural = text.sizeHint().width();
    text.resize(natural * 2, text.sizeHint().height());
    EXPECT_DOUBLE_EQ(text.scale(), 1.0);
    text.resize(natural / 2, text.sizeHint().height());
    // Half the natural width gives a scale near 0.5. The tolerance covers the integer division and
    // the rounding of the text width.
    EXPECT_NEAR(text.scale(), 0.5, 0.02);
    EXPECT_EQ(text.minimumSizeHint().width(), 0);
}

} // namespace

// Screenshots of the business settings page in both themes.
#include "settings_test_support.h"

namespace p4v::test {
namespace {

// Loads the settings page once and expects a saved screenshot of it in each theme.
class BusinessTabScreens : public SettingsTest {};

TEST_F(BusinessTabScreens, BothThemes)
{
    auto tab = loadedTab();
    // The time-clock mode arrives separately from the settings, so the capture waits for it too.
    ASSERT_TRUE(waitFor([&] { return tab->pointageMode().has_value(); }));
    for (const P4VBrightness brightness : {P4VBrightness::light, P4VBrightness::dark}) {
        p4vThemeController().setBrightness(brightness);
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette pal = frame.palette();
        pal.setColor(QPalette::Window, p4vTheme().background);
        frame.setPalette(pal);
        tab->setParent(&frame);
        tab->show();
        frame.resize(1380, 2100);
        tab->resize(frame.size());
        frame.show();
        QTest::qWait(150);
        const QString suffix = brightness == P4VBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        EXPECT_FALSE(saveScreenshot(&frame, QStringLiteral("settings-business-") + suffix).isEmpty());
        // The frame ends with this pass and would delete its children, so the page is taken out
        // first.
        tab->setParent(nullptr);
    }
    // The theme is shared, so light is put back for later tests.
    p4vThemeController().setBrightness(P4VBrightness::light);
}

} // namespace
} // namespace p4v::test

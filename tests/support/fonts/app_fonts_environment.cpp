// Registers the application fonts before any test builds a font: Qt keeps the engine it found
// for a family, so a font asked for before registration would stay on the fallback face.
#include <gtest/gtest.h>

#include "core/theme.h"

namespace {

class AppFontsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")); }
};

[[maybe_unused]] ::testing::Environment *const kAppFonts = ::testing::AddGlobalTestEnvironment(new AppFontsEnvironment);

} // namespace

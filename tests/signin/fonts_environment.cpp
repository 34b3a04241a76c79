// Registers the application fonts before any test builds a font (Qt keeps the face it first
// resolved for a family).
#include <gtest/gtest.h>

#include "core/theme.h"

namespace {

class AppFontsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { p4vLoadAppFonts(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")); }
};

[[maybe_unused]] ::testing::Environment *const kAppFonts = ::testing::AddGlobalTestEnvironment(new AppFontsEnvironment);

} // namespace

// The home page draws the application's icons and pictures: point the loaders at the built
// assets before any test builds a widget.
#include <gtest/gtest.h>

#include "core/icons.h"

namespace {

class DashboardAssetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")); }
};

[[maybe_unused]] ::testing::Environment *const kDashboardAssets
    = ::testing::AddGlobalTestEnvironment(new DashboardAssetsEnvironment);

} // namespace

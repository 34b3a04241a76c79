// The shell's widgets draw the application's icons: point the icon loader at the built assets
// before any test builds a widget.
#include <gtest/gtest.h>

#include "core/icons.h"

namespace {

class ShellIconsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets")); }
};

[[maybe_unused]] ::testing::Environment *const kShellIcons = ::testing::AddGlobalTestEnvironment(new ShellIconsEnvironment);

} // namespace

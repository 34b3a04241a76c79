// The dispatch map tests draw the application's icons, and never reach a real map provider: a
// token or address exported by whoever runs them is dropped before the first test.
#include <gtest/gtest.h>
#include <QtGlobal>

#include "core/icons.h"

namespace {

class DeliveryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qunsetenv("P4V_MAP_TOKEN");
        qunsetenv("P4V_MAP_BASE_URL");
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    }
};

[[maybe_unused]] ::testing::Environment *const kDeliveryEnvironment =
    ::testing::AddGlobalTestEnvironment(new DeliveryEnvironment);

} // namespace

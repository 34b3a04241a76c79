// The kitchen tests read dates in Paris time and draw the application's icons.
#include <ctime>

#include <gtest/gtest.h>
#include <QtGlobal>

#include "core/icons.h"

namespace {

class KitchenEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    }
};

[[maybe_unused]] ::testing::Environment *const kKitchenEnvironment =
    ::testing::AddGlobalTestEnvironment(new KitchenEnvironment);

} // namespace

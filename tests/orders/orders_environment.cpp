// The order tests read dates in Paris time (clock changes included) and draw the application's
// icons: both are set before the first test.
#include <ctime>

#include <gtest/gtest.h>
#include <QtGlobal>

#include "core/icons.h"

namespace {

class OrdersEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
        p4vSetIconRoot(QStringLiteral(P4V_BUILD_DIR "/data/app_assets"));
    }
};

[[maybe_unused]] ::testing::Environment *const kOrdersEnvironment =
    ::testing::AddGlobalTestEnvironment(new OrdersEnvironment);

} // namespace

#pragma once
// Shared by the kitchen tests: orders (orderFrom) and line changes built from JSON text, with the
// order tests' readable output and sandbox pictures.

#include <string_view>

#include <QDateTime>

#include "api/orders_result.h"
#include "core/theme.h"
#include "orders/orders_test_support.h"

namespace p4v::test {

inline PreparationLineChange lineChange(std::string_view json, const QDateTime &now)
{
    return PreparationLineChange::fromJson(boost::json::parse(json), now);
}

// A fixture's screenshots in the theme of the parameter, light again afterwards.
template <typename Base> class InBothThemes : public Base, public ::testing::WithParamInterface<P4VBrightness> {
protected:
    void SetUp() override
    {
        Base::SetUp();
        p4vThemeController().setBrightness(GetParam());
        p4vThemeController().applyToApplication();
    }
    void TearDown() override
    {
        Base::TearDown();
        p4vThemeController().setBrightness(P4VBrightness::light);
        p4vThemeController().applyToApplication();
    }
    // "kitchen-<what>-light" or "kitchen-<what>-dark".
    QString screenName(const char *what) const
    {
        return QStringLiteral("kitchen-%1-%2").arg(QLatin1String(what), GetParam() == P4VBrightness::dark ? "dark" : "light");
    }
};

} // namespace p4v::test

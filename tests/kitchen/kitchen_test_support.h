#pragma once
// Shared by the kitchen tests: orders (orderFrom) and line changes built from JSON text, with the
// order tests' readable output and sandbox pictures.

#include <string_view>

#include <QDateTime>

#include "api/orders_result.h"
#include "orders/orders_test_support.h"

namespace p4v::test {

inline PreparationLineChange lineChange(std::string_view json, const QDateTime &now)
{
    return PreparationLineChange::fromJson(boost::json::parse(json), now);
}

} // namespace p4v::test

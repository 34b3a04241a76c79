#pragma once
// Shared by the kitchen tests: orders and kitchen replies built from JSON text, readable output.

#include <ostream>
#include <string_view>

#include <boost/json.hpp>
#include <QColor>
#include <QDateTime>
#include <QString>

#include "api/order.h"
#include "api/orders_result.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace p4v::test {

inline Order kitchenOrder(std::string_view json)
{
    return Order::fromApiJson(boost::json::parse(json));
}

inline PreparationLineChange lineChange(std::string_view json, const QDateTime &now)
{
    return PreparationLineChange::fromJson(boost::json::parse(json), now);
}

} // namespace p4v::test

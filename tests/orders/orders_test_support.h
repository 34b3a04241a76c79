#pragma once
// Shared by the order tests: orders built from JSON text, readable failure output.

#include <ostream>
#include <string_view>

#include <boost/json.hpp>
#include <QColor>
#include <QString>

#include "api/order.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace p4v::test {

inline Order orderFrom(std::string_view json)
{
    return Order::fromApiJson(boost::json::parse(json));
}

} // namespace p4v::test

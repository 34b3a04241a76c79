/*
 * Shared helpers that parse JSON text or fixture files and print Qt values readably in test
 * failures.
 */
#pragma once
// Loads the JSON fixtures of the record tests.

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <boost/json.hpp>
#include <QColor>
#include <QString>

// Google Test finds PrintTo through the argument's namespace, so it must stay outside p4v::test.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor &color, std::ostream *out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace p4v::test {

inline boost::json::value loadFixture(const std::string &name)
{
    std::ifstream file(std::string(P4V_SOURCE_DIR) + "/tests/records/fixtures/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return boost::json::parse(text.str());
}

inline boost::json::value json(std::string_view text)
{
    return boost::json::parse(text);
}

} // namespace p4v::test

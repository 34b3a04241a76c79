#pragma once
// Small readers and writers between Boost.JSON values and Qt types, lenient the way a server
// reads what clients send: numbers may come as texts, texts are trimmed.

#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

#include <boost/json.hpp>

namespace p4v::sandbox {

namespace json = boost::json;

json::string jsonString(const QString &text);
QString qText(const json::string &text);

// The member of an object, or null when the value is no object or has no such key.
const json::value *member(const json::value &value, std::string_view key);
const json::value *member(const json::object &object, std::string_view key);

// Trimmed text of a string or a number; fallback for anything else or a blank text.
QString textOf(const json::value *value, const QString &fallback = {});
// An integer from an integer, a real (truncated) or a numeric text.
std::optional<qint64> intOf(const json::value *value);
// A real from a number or a numeric text (a comma counts as a point).
std::optional<double> doubleOf(const json::value *value);
// true/false, 1/0, or the texts "1", "true", "yes", "0", "false", "no".
std::optional<bool> boolOf(const json::value *value);

// The object of a value, or an empty object.
json::object objectOf(const json::value *value);
// The array of a value, or an empty array.
json::array arrayOf(const json::value *value);

std::optional<json::value> parseJson(QByteArrayView bytes);
QByteArray toBytes(const json::value &value);

double roundMoney(double amount);

} // namespace p4v::sandbox

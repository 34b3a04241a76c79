/*
 * Turns loosely typed JSON into definite Qt and C++ values and back. The readers take a pointer
 * that may be null, so what member finds can go straight into textOf, intOf or arrayOf with no
 * check between. A value that can't be read comes back as an empty optional, a fallback or an
 * empty container. Nothing here keeps state.
 */
#include "sandbox/json_values.h"

#include <cmath>

namespace p4v::sandbox {

json::string jsonString(const QString &text)
{
    // The view points into this array, so the array has to outlive the copy made on the next line.
    const QByteArray utf8 = text.toUtf8();
    return json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString qText(const json::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const json::value *member(const json::object &object, std::string_view key)
{
    return object.if_contains(key);
}

const json::value *member(const json::value &value, std::string_view key)
{
    const json::object *object = value.if_object();
    return object ? object->if_contains(key) : nullptr;
}

QString textOf(const json::value *value, const QString &fallback)
{
    if (!value)
        return fallback;
    QString text;
    if (const json::string *s = value->if_string())
        text = qText(*s).trimmed();
    else if (const std::int64_t *i = value->if_int64())
        text = QString::number(*i);
    else if (const std::uint64_t *u = value->if_uint64())
        text = QString::number(*u);
    else if (const double *d = value->if_double())
        text = QString::number(*d, 'g', 15);
    return text.isEmpty() ? fallback : text;
}

std::optional<qint64> intOf(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (const std::int64_t *i = value->if_int64())
        return *i;
    // Anything above INT64_MAX would turn negative in the cast, so it counts as unreadable.
    if (const std::uint64_t *u = value->if_uint64())
        return *u > std::uint64_t(INT64_MAX) ? std::nullopt : std::optional<qint64>(qint64(*u));
    if (const double *d = value->if_double()) {
        // Casting NaN, an infinity or a real beyond the range of qint64 is undefined, so the bound
        // comes before the cast.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.0e15)
            return std::nullopt;
        return qint64(std::trunc(*d));
    }
    if (const json::string *s = value->if_string()) {
        bool ok = false;
        // Only whole numbers pass as text: "12" gives 12, but "2.5" gives nothing, while the JSON
        // number 2.5 gives 2.
        const qint64 parsed = qText(*s).trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<double> doubleOf(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double d = value->to_number<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (const json::string *s = value->if_string()) {
        bool ok = false;
        // "12,50" reads as 12.5. A thousands separator isn't understood: "1,234.5" becomes
        // "1.234.5" and is refused.
        const double parsed = qText(*s).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

std::optional<bool> boolOf(const json::value *value)
{
    if (!value)
        return std::nullopt;
    if (const bool *b = value->if_bool())
        return *b;
    // Texts skip intOf, which would take "2" as true; they must match the lists below. Numbers are
    // truncated first, so 0.5 is false.
    if (const std::optional<qint64> i = value->is_string() ? std::nullopt : intOf(value))
        return *i != 0;
    if (const json::string *s = value->if_string()) {
        const QString text = qText(*s).trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no"))
            return false;
    }
    return std::nullopt;
}

json::object objectOf(const json::value *value)
{
    if (value && value->is_object())
        return value->get_object();
    return {};
}

json::array arrayOf(const json::value *value)
{
    if (value && value->is_array())
        return value->get_array();
    return {};
}

std::optional<json::value> parseJson(QByteArrayView bytes)
{
    // With an error code, malformed input is reported here instead of thrown.
    boost::system::error_code error;
    json::value value = json::parse(std::string_view(bytes.data(), size_t(bytes.size())), error);
    if (error)
        return std::nullopt;
    return value;
}

QByteArray toBytes(const json::value &value)
{
    const std::string text = json::serialize(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

double roundMoney(double amount)
{
    // Rounds to cents, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
    return std::round(amount * 100.0) / 100.0;
}

} // namespace p4v::sandbox

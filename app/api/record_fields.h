#pragma once
// Field access shared by the record readers: each field may come under several alias keys
// (English first, then French or legacy). A later alias is read only when the earlier ones
// are missing, null or blank (texts) or missing or unreadable (numbers and flags), so an
// earlier 0 wins over a later alias.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QList>
#include <QString>

namespace p4v::fields {

using Keys = std::initializer_list<std::string_view>;

inline const boost::json::value *find(const boost::json::object &object, std::string_view key)
{
    return object.if_contains(key);
}

// The values of a field's alias keys, in order; null for a missing key.
using Values = std::initializer_list<const boost::json::value *>;

// The text of the first value whose trimmed text is not empty, else the fallback.
QString text(Values values, const QString &fallback = {});
std::int64_t integer(Values values, std::int64_t fallback = 0);
double real(Values values, double fallback = 0.0);
bool flag(Values values, bool fallback = false);

// The same, by key (up to three aliases).
QString text(const boost::json::object &object, Keys keys, const QString &fallback = {});
std::int64_t integer(const boost::json::object &object, Keys keys, std::int64_t fallback = 0);
double real(const boost::json::object &object, Keys keys, double fallback = 0.0);
bool flag(const boost::json::object &object, Keys keys, bool fallback = false);

// The value as p4vString reads it, without the detour through a fallback copy; strings that
// need no trimming are converted once.
QString textOf(const boost::json::value &value, const QString &fallback = {});

// The array under the key, or null when the key is missing or holds something else.
inline const boost::json::array *array(const boost::json::object &object, std::string_view key)
{
    const boost::json::value *value = object.if_contains(key);
    return value ? value->if_array() : nullptr;
}

// Calls read(element) for every object element of the array under the key, in order;
// other elements are skipped.
template<typename Read>
void forEachObject(const boost::json::object &object, std::string_view key, Read &&read)
{
    if (const boost::json::array *items = array(object, key)) {
        for (const boost::json::value &item : *items) {
            if (const boost::json::object *element = item.if_object())
                read(*element);
        }
    }
}

// The object elements of the array under the key, each read by Record::fromApiJson, in order.
// stated, when given, tells whether the key held an array at all.
template<typename Record>
QList<Record> list(const boost::json::object &object, std::string_view key, bool *stated = nullptr)
{
    QList<Record> records;
    const boost::json::array *items = array(object, key);
    if (stated)
        *stated = items != nullptr;
    if (!items)
        return records;
    records.reserve(static_cast<qsizetype>(items->size()));
    for (const boost::json::value &item : *items) {
        if (const boost::json::object *element = item.if_object())
            records.append(Record::fromApiJson(*element));
    }
    return records;
}

// The keys a record reads, in the order of its key enumeration. Busy records (orders and
// their lines) pick all their values in one pass over the object's entries instead of one
// search per key and alias.
class KeyTable {
public:
    KeyTable(std::initializer_list<std::string_view> keys);
    // The key's position, or -1 when the record does not read it.
    int indexOf(std::string_view key) const noexcept;
    std::size_t size() const { return m_keys.size(); }

private:
    static std::uint32_t hash(std::string_view key) noexcept;

    std::vector<std::string_view> m_keys;
    std::vector<std::int16_t> m_slots; // open addressing: key position, or -1
    std::uint32_t m_mask = 0;
};

// The values of one object, by key enumeration (N its number of keys).
template<typename Key, std::size_t N>
class Picked {
public:
    Picked(const boost::json::object &object, const KeyTable &table)
    {
        for (const boost::json::key_value_pair &entry : object) {
            const int index = table.indexOf(entry.key());
            if (index >= 0)
                m_values[static_cast<std::size_t>(index)] = &entry.value();
        }
    }

    const boost::json::value *operator[](Key key) const { return m_values[static_cast<std::size_t>(key)]; }
    bool has(Key key) const { return (*this)[key] != nullptr; }

    template<typename... K>
    QString text(K... keys) const { return fields::text({(*this)[keys]...}); }
    template<typename... K>
    QString textOr(const QString &fallback, K... keys) const { return fields::text({(*this)[keys]...}, fallback); }
    template<typename... K>
    std::int64_t integer(K... keys) const { return fields::integer({(*this)[keys]...}); }
    template<typename... K>
    std::int64_t integerOr(std::int64_t fallback, K... keys) const { return fields::integer({(*this)[keys]...}, fallback); }
    template<typename... K>
    double real(K... keys) const { return fields::real({(*this)[keys]...}); }
    template<typename... K>
    double realOr(double fallback, K... keys) const { return fields::real({(*this)[keys]...}, fallback); }
    template<typename... K>
    bool flag(K... keys) const { return fields::flag({(*this)[keys]...}); }

    const boost::json::array *array(Key key) const
    {
        const boost::json::value *value = (*this)[key];
        return value ? value->if_array() : nullptr;
    }

    template<typename Record>
    QList<Record> list(Key key, bool *stated = nullptr) const
    {
        QList<Record> records;
        const boost::json::array *items = array(key);
        if (stated)
            *stated = items != nullptr;
        if (!items)
            return records;
        records.reserve(static_cast<qsizetype>(items->size()));
        for (const boost::json::value &item : *items) {
            if (const boost::json::object *element = item.if_object())
                records.append(Record::fromApiJson(*element));
        }
        return records;
    }

private:
    std::array<const boost::json::value *, N> m_values{};
};

} // namespace p4v::fields

// A record's key enumeration and table from one X-list of key names:
// P4V_RECORD_KEYS(OrderKey, ORDER_KEYS) declares enum class OrderKey { <keys>..., Count },
// keyTable(OrderKey) returning its table, and OrderKeyValues, the picked values of one object.
// Use it inside a source file's anonymous namespace.
#define P4V_KEY_ENUMERATOR(name) name,
#define P4V_KEY_TEXT(name) std::string_view(#name),
#define P4V_RECORD_KEYS(Enum, LIST)                                                            \
    enum class Enum { LIST(P4V_KEY_ENUMERATOR) Count };                                        \
    [[maybe_unused]] const p4v::fields::KeyTable &keyTable(Enum)                               \
    {                                                                                          \
        static const p4v::fields::KeyTable table{LIST(P4V_KEY_TEXT)};                          \
        return table;                                                                          \
    }                                                                                          \
    using Enum##Values = p4v::fields::Picked<Enum, static_cast<std::size_t>(Enum::Count)>;

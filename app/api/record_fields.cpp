/*
 * Reads typed values out of JSON objects whose fields may come under several alias keys. The
 * overloads taking an object look up each alias, then hand the found pointers to the overloads
 * taking values, where a null pointer means a missing key. Values already of the wanted type are
 * taken directly; the others go through the general readers with a fallback. KeyTable serves
 * records that pick their values in one pass: it maps a key to its position through a small hash
 * table filled once by the constructor and only read afterwards.
 */
#include "api/record_fields.h"


#include "core/readers.h"

namespace p4v::fields {

namespace {

// Bytes from 0x80 up belong to multi-byte characters, which may be spaces themselves: a no-break
// space ends in 0xA0. They are therefore not accepted as a clean edge.
bool isPlainAsciiEdge(unsigned char c)
{
    return c > 0x20 && c < 0x7f;
}

} // namespace

QString textOf(const boost::json::value &value, const QString &fallback)
{
    if (const boost::json::string *string = value.if_string()) {
        if (string->empty())
            return fallback;
        // Server texts rarely carry surrounding space; skip the trimming pass when the ends
        // are plain visible ASCII (multi-byte characters and spaces take the full reader).
        if (isPlainAsciiEdge(static_cast<unsigned char>(string->front()))
            && isPlainAsciiEdge(static_cast<unsigned char>(string->back())))
            return QString::fromUtf8(string->data(), static_cast<qsizetype>(string->size()));
    }
    return p4vString(value, fallback);
}

QString text(Values values, const QString &fallback)
{
    // Goes forward and stops at the first usable text, so a blank first alias does not hide a
    // filled second one.
    for (const boost::json::value *value : values) {
        if (value) {
            QString read = textOf(*value);
            if (!read.isEmpty())
                return read;
        }
    }
    return fallback;
}

// Numbers and flags: each alias is read with the next one's result as its fallback, so
// the chain is built from the last key back to the first.
std::int64_t integer(Values values, std::int64_t fallback)
{
    std::int64_t result = fallback;
    // With the values 0 and 7 and the fallback 5, the result goes from 5 to 7, then to 0: the
    // first alias has the last word.
    for (auto value = std::rbegin(values); value != std::rend(values); ++value) {
        if (!*value)
            continue;
        if (const std::int64_t *plain = (*value)->if_int64())
            result = *plain;
        else
            result = p4vInt(**value, result);
    }
    return result;
}

double real(Values values, double fallback)
{
    double result = fallback;
    for (auto value = std::rbegin(values); value != std::rend(values); ++value) {
        if (!*value)
            continue;
        // A number written without a fraction, such as 12, is parsed as an integer and takes the
        // general reader.
        if (const double *plain = (*value)->if_double())
            result = *plain;
        else
            result = p4vDouble(**value, result);
    }
    return result;
}

bool flag(Values values, bool fallback)
{
    bool result = fallback;
    for (auto value = std::rbegin(values); value != std::rend(values); ++value) {
        if (!*value)
            continue;
        if (const bool *plain = (*value)->if_bool())
            result = *plain;
        else
            result = p4vBool(**value, result);
    }
    return result;
}

namespace {

// At most three aliases per field.
template<typename Read, typename Result>
Result byKeys(const boost::json::object &object, Keys keys, Result fallback, Read read)
{
    const boost::json::value *values[3] = {nullptr, nullptr, nullptr};
    std::size_t count = 0;
    for (std::string_view key : keys) {
        // A fourth key and those after it are ignored, which keeps the writes inside the array.
        if (count == 3)
            break;
        values[count++] = object.if_contains(key);
    }
    // An initializer list has its length fixed where it is written, so each count needs its own
    // call.
    switch (count) {
    case 0: return fallback;
    case 1: return read({values[0]}, fallback);
    case 2: return read({values[0], values[1]}, fallback);
    default: return read({values[0], values[1], values[2]}, fallback);
    }
}

} // namespace

QString text(const boost::json::object &object, Keys keys, const QString &fallback)
{
    return byKeys(object, keys, fallback, [](Values values, const QString &fb) { return text(values, fb); });
}

std::int64_t integer(const boost::json::object &object, Keys keys, std::int64_t fallback)
{
    return byKeys(object, keys, fallback, [](Values values, std::int64_t fb) { return integer(values, fb); });
}

double real(const boost::json::object &object, Keys keys, double fallback)
{
    return byKeys(object, keys, fallback, [](Values values, double fb) { return real(values, fb); });
}

bool flag(const boost::json::object &object, Keys keys, bool fallback)
{
    return byKeys(object, keys, fallback, [](Values values, bool fb) { return flag(values, fb); });
}

// The views are stored without their characters, so the key texts must outlive the table; string
// literals do.
KeyTable::KeyTable(std::initializer_list<std::string_view> keys)
    : m_keys(keys)
{
    std::size_t capacity = 16;
    // Gives the smallest power of two that is at least 16 and four times the key count: 20 keys
    // need 80, so 128 slots and a mask of 127. At least three quarters of the slots stay empty,
    // which is what ends the search loops.
    while (capacity < m_keys.size() * 4)
        capacity *= 2;
    m_slots.assign(capacity, -1);
    m_mask = static_cast<std::uint32_t>(capacity - 1);
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        std::uint32_t slot = hash(m_keys[i]) & m_mask;
        // A taken slot moves the key to the next one, wrapping at the end. indexOf() must follow
        // the same steps to find it.
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = static_cast<std::int16_t>(i);
    }
}

int KeyTable::indexOf(std::string_view key) const noexcept
{
    std::uint32_t slot = hash(key) & m_mask;
    while (true) {
        const std::int16_t index = m_slots[slot];
        // An empty slot proves the key absent, since insertion would have used it.
        if (index < 0)
            return -1;
        if (m_keys[static_cast<std::size_t>(index)] == key)
            return index;
        slot = (slot + 1) & m_mask;
    }
}

std::uint32_t KeyTable::hash(std::string_view key) noexcept
{
    // Length and three characters tell the record keys apart well enough; the table is four
    // times larger than its key count and every hit is checked by a full comparison.
    if (key.empty())
        return 0;
    const auto at = [&key](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(key[i])); };
    std::uint32_t h = static_cast<std::uint32_t>(key.size()) * 0x9E3779B1u;
    h ^= at(0) * 0x85EBCA77u;
    h ^= at(key.size() / 2) * 0x27D4EB2Fu;
    h ^= at(key.size() - 1) * 0xC2B2AE3Du;
    // The mask keeps only the low bits, so the high ones are folded into them.
    return h ^ (h >> 15);
}

} // namespace p4v::fields

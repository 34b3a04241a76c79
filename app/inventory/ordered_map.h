#pragma once
// A small map that keeps its keys in the order they first came in: setting a key that is already
// there replaces its value in place. The catalogue's groupings (names by rayon, articles by rayon,
// options by id) are shown in that order.

#include <utility>
#include <vector>

#include <QHash>

template <typename Key, typename Value>
class InventoryOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool contains(const Key &key) const { return m_index.contains(key); }

    // The value of key, or fallback when it is absent.
    Value value(const Key &key, const Value &fallback = Value()) const
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? fallback : m_entries[std::size_t(*found)].second;
    }
    const Value *find(const Key &key) const
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_entries[std::size_t(*found)].second;
    }

    // Adds at the end, or replaces the value where the key already is.
    void insert(const Key &key, Value value)
    {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd()) {
            m_entries[std::size_t(*found)].second = std::move(value);
            return;
        }
        m_index.insert(key, qsizetype(m_entries.size()));
        m_entries.emplace_back(key, std::move(value));
    }
    // The value of key, added (default-made) at the end when absent.
    Value &operator[](const Key &key)
    {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            return m_entries[std::size_t(*found)].second;
        m_index.insert(key, qsizetype(m_entries.size()));
        m_entries.emplace_back(key, Value());
        return m_entries.back().second;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    const std::vector<Entry> &entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    bool operator==(const InventoryOrderedMap &other) const { return m_entries == other.m_entries; }

private:
    std::vector<Entry> m_entries;
    QHash<Key, qsizetype> m_index;
};

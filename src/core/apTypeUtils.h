#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace qv {

namespace apTypeUtils {

// Exchanges the two values; with onlyWhenFirstIsGreater set, only when first > second.
void swapIntegers(int32_t& first, int32_t& second, bool onlyWhenFirstIsGreater = false);
void swapSingles(float& first, float& second);
// Exchanges the two values when the first is greater, so that first <= second.
void orderAscending(int32_t& first, int32_t& second);
// text followed by suffix, or the empty text when text is empty.
std::string appendIfNotEmpty(const std::string& text, const std::string& suffix);

} // namespace apTypeUtils

// Hash map whose getValue answers the value type's default for a missing key
// instead of failing. The standard map's own operations stay available.
template <typename K, typename V, typename Hash = std::hash<K>>
class THashMap : public std::unordered_map<K, V, Hash> {
public:
    using std::unordered_map<K, V, Hash>::unordered_map;

    // Adds the pair, or replaces the value of an existing key.
    void putValue(const K& key, V value) { this->insert_or_assign(key, std::move(value)); }

    // The stored value, or V{} when the key is absent.
    V getValue(const K& key) const {
        auto it = this->find(key);
        return it == this->end() ? V{} : it->second;
    }

    bool containsKey(const K& key) const { return this->find(key) != this->end(); }
    bool isEmpty() const { return this->empty(); }
};

// Hash map that owns its objects: a replaced or removed value is freed, and so
// is every value when the map ends. getValue answers nullptr for a missing key.
// A map that only refers to objects is a THashMap<K, V*>.
template <typename K, typename V, typename Hash = std::hash<K>>
class TObjectHashMap : public std::unordered_map<K, std::unique_ptr<V>, Hash> {
public:
    using std::unordered_map<K, std::unique_ptr<V>, Hash>::unordered_map;

    void putValue(const K& key, std::unique_ptr<V> value) { this->insert_or_assign(key, std::move(value)); }

    V* getValue(const K& key) const {
        auto it = this->find(key);
        return it == this->end() ? nullptr : it->second.get();
    }

    bool containsKey(const K& key) const { return this->find(key) != this->end(); }
    bool isEmpty() const { return this->empty(); }
};

} // namespace qv

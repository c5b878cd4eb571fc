#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Text keys mapped to text values, always sorted by key. Keys compare as
// UTF-16 code units (unsigned, case-sensitive, a NUL ends a text) although
// the texts are held as UTF-8. An empty value is never stored: putting one
// removes the key. The text file is one "key=value" pair per line, UTF-8,
// with CR LF inside a value written as the four characters \r\n.
class TStringMap {
public:
    TStringMap() = default;

    void put(const std::string& key, const std::string& value);
    std::string get(const std::string& key) const;

    // Key and value at a position in key order; a position outside
    // 0 .. getNumberOfItems() - 1 throws std::runtime_error.
    const std::string& getKey(int32_t idx) const;
    const std::string& getValue(int32_t idx) const;

    // First key at or after idx whose value equals value exactly; idx stays on
    // that position. Without a match: the empty text and idx = -1.
    std::string getKeyByValue(int32_t& idx, const std::string& value) const;

    int32_t getNumberOfItems() const { return static_cast<int32_t>(keys.size()); }
    void clear();

    // Puts every pair of map into this map, in map's order.
    void include(const TStringMap& map);

    // Adds the pairs of a text file (through put); the error text is empty on
    // success, else the failure's message followed by "(", fileName and ")".
    std::string load(const std::string& fileName);
    // Writes all pairs in key order, replacing the file; error text as load.
    std::string save(const std::string& fileName) const;

    // The pairs are always in order; kept for callers that ask for sorting.
    void sort() {}

    bool getKeyLowerCase() const { return FKeyLowerCase; }
    void setKeyLowerCase(bool value) { FKeyLowerCase = value; }

    // The key ordering of every map: negative, zero or positive.
    static int compareKeys(std::string_view a, std::string_view b);

    static std::string escapeLineBreaks(const std::string& value);
    static std::string unescapeLineBreaks(const std::string& value);

private:
    std::string foldKey(const std::string& key) const;
    // Position of key, or -1; insertAt receives where a missing key belongs.
    int32_t indexOfKey(const std::string& key, int32_t* insertAt = nullptr) const;

    std::vector<std::string> keys;
    std::vector<std::string> values;
    bool FKeyLowerCase = false;
};

} // namespace qv

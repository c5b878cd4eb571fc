#pragma once

// Boolean maps drawn as text for tests: one string per row, '#' set, '.' clear.

#include <cstdint>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"

namespace qvtest {

inline std::vector<std::string> booleanMapRows(const qv::TBooleanMap& map) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < map.getHeight(); ++y) {
        std::string row;
        for (int32_t x = 0; x < map.getWidth(); ++x)
            row += map.getValue(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace qvtest

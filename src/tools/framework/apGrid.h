#pragma once

#include <cstdint>

namespace qv {

// The rectangular grid that tools snap to. This first form holds only the
// five fields and their defaults that the project's lock grid needs; the
// snapping geometry comes with the tool framework.
class TGrid {
public:
    int32_t FWidth = 16;
    int32_t FHeight = 16;
    int32_t FAlignLeft = 0;
    int32_t FAlignTop = 0;
    bool FInbound = true;

    void assign(const TGrid& other) { *this = other; }
};

} // namespace qv

#pragma once

// Indexed frames for tests: pixels set and read as rows of numbers, and the
// gray table whose entry i is gray level i.

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrame.h"

namespace qvtest {

inline qv::TByteArray8 identityGrayTable() {
    qv::TByteArray8 gray{};
    for (int i = 0; i < 256; ++i)
        gray[i] = static_cast<uint8_t>(i);
    return gray;
}

// Pixel (x, y) becomes rows[y][x]; the frame keeps its size.
inline void setFramePixels(qv::TFrame& frame, const std::vector<std::vector<int>>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            frame.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                           static_cast<uint8_t>(rows[y][x]));
}

inline std::vector<std::vector<int>> framePixels(const qv::TFrame& frame) {
    std::vector<std::vector<int>> rows;
    for (int32_t y = 0; y < frame.getHeight(); ++y) {
        std::vector<int> line;
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            line.push_back(frame.getPixel(x, y));
        rows.push_back(line);
    }
    return rows;
}

} // namespace qvtest

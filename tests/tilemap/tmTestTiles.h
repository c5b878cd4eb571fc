#pragma once

// Helpers of the tile-mapping tests: frames and tiles filled from a seeded
// generator, and a reference reading of a tile "as shown" written pixel by
// pixel from the orientation geometry (cell pixel (x, y) shows tile pixel
// (W-1-x when mirrorX, H-1-y when mirrorY)).

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "pixeldata/apFrame.h"
#include "tilemap/tmTile.h"

namespace tmtest {

inline std::unique_ptr<qv::TFrame> makeFrame(int32_t width, int32_t height, uint8_t fill = 0) {
    auto frame = std::make_unique<qv::TFrame>();
    frame->resize(width, height);
    frame->fill(fill);
    return frame;
}

// Pixels drawn from 0..colours-1, so that equal blocks happen.
inline void randomize(qv::TFrame& frame, std::mt19937& random, int colours) {
    std::uniform_int_distribution<int> pick(0, colours - 1);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            frame.setPixel(x, y, static_cast<uint8_t>(pick(random)));
}

inline void randomize(qv::TTile& tile, std::mt19937& random, int colours) {
    randomize(tile.getColorFrame(), random, colours);
    if (tile.getAlphaFrame() != nullptr) randomize(*tile.getAlphaFrame(), random, colours);
    tile.resetHashes();
}

// The tile pixel shown at cell pixel (x, y) in the orientation.
inline uint8_t shownPixel(const qv::TFrame& tileFrame, qv::TTileOrientation o, int32_t x, int32_t y) {
    const int32_t sx = o.mirrorX ? tileFrame.getWidth() - 1 - x : x;
    const int32_t sy = o.mirrorY ? tileFrame.getHeight() - 1 - y : y;
    return tileFrame.getPixel(sx, sy);
}

// The bytes a tile's hash covers in an orientation: per shown row, the
// colour row and then the alpha row.
inline std::vector<uint8_t> hashInput(const qv::TTile& tile, qv::TTileOrientation o) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < tile.getHeight(); ++y) {
        for (int32_t x = 0; x < tile.getWidth(); ++x)
            bytes.push_back(shownPixel(tile.getColorFrame(), o, x, y));
        if (tile.getAlphaFrame() != nullptr)
            for (int32_t x = 0; x < tile.getWidth(); ++x)
                bytes.push_back(shownPixel(*tile.getAlphaFrame(), o, x, y));
    }
    return bytes;
}

inline const qv::TTileOrientation kAllOrientations[4] = {
    {false, false}, {true, false}, {false, true}, {true, true}};

} // namespace tmtest

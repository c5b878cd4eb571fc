#pragma once

// Reads arbitrary bytes as a picture file through an image accessor: the
// header, then the pixels into colour and alpha frames of the reported size,
// and into a colour frame alone. Every outcome must be an error text or a
// picture within the house limits, never a crash; a failed read leaves the
// frames as they were.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fileio/fiDecodedPicture.h"
#include "fuzzScratchFile.h"
#include "pixeldata/apFrame.h"

namespace qvfuzz {

inline bool frameIsFilledWith(const qv::TFrame& frame, uint8_t value) {
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            if (frame.getPixel(x, y) != value) return false;
    return true;
}

template <typename TAccessor> int readImageFile(const char* pattern, const uint8_t* data, size_t size) {
    const std::string* path = writeScratchFile(pattern, data, size);
    if (path == nullptr) return 0;
    TAccessor accessor;
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    if (!qv::isPictureSizeAllowed(accessor.getWidth(), accessor.getHeight())) __builtin_trap();
    // Keep each run small; the limits themselves are tested elsewhere.
    if (int64_t(accessor.getWidth()) * accessor.getHeight() > (int64_t(1) << 20)) return 0;
    qv::TFrame color;
    qv::TFrame alpha;
    if (!color.resize(accessor.getWidth(), accessor.getHeight())) return 0;
    if (!alpha.resize(accessor.getWidth(), accessor.getHeight())) return 0;
    color.fill(77);
    alpha.fill(78);
    if (!accessor.loadImage(&color, &alpha).empty() &&
        (!frameIsFilledWith(color, 77) || !frameIsFilledWith(alpha, 78)))
        __builtin_trap();
    accessor.reset();
    accessor.setFilename(*path);
    if (!accessor.getFileInfo().empty()) return 0;
    accessor.loadImage(&color, nullptr);
    return 0;
}

} // namespace qvfuzz

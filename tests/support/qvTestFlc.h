#pragma once

// FLI/FLC test material: animations in frame planes with random pictures and
// small changes between frames, comparison of planes, and a builder that
// lays out FLIC files chunk by chunk as the format describes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

using qv::TFrameContainerType;

inline std::unique_ptr<qv::TFramePlanes> makeFlcPlanes(int32_t width, int32_t height, int32_t frames,
                                                       bool alpha) {
    auto planes = std::make_unique<qv::TFramePlanes>(false);
    qv::TPlaneTypeSet set{TFrameContainerType::fctIndexedColor};
    if (alpha) set.include(TFrameContainerType::fctAlpha);
    if (!planes->setDimensions(set, width, height, frames)) ADD_FAILURE() << "planes not sized";
    return planes;
}

// A table whose 256 colours all differ, so that a colour names its index.
inline qv::TRGBTable8 distinctTable(std::mt19937& random) {
    qv::TRGBTable8 table{};
    const uint32_t offset = random() & 0xFFFF;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t v = (i * 0x9E3779u + offset) & 0xFFFFFFu;
        table[i] = qv::TRGBTableEntry{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(i), 0};
    }
    return table;
}

// Runs of random length, so that both literal and run packets occur.
inline void fillWithRuns(qv::TFrame& frame, std::mt19937& random, int32_t colors = 256) {
    const int64_t n = int64_t(frame.getWidth()) * frame.getHeight();
    int64_t i = 0;
    while (i < n) {
        const int64_t run = 1 + (random() % 4 == 0 ? random() % 300 : random() % 3);
        const auto value = static_cast<uint8_t>(random() % static_cast<uint32_t>(colors));
        for (int64_t k = 0; k < run && i < n; ++k, ++i)
            frame.Picture.getPointer()[i] = value;
    }
}

// A few small rectangles, single pixels (the last column often among them)
// and now and then a colour entry change.
inline void applySmallChanges(qv::TFrame& frame, std::mt19937& random, bool changePalette) {
    const int32_t w = frame.getWidth();
    const int32_t h = frame.getHeight();
    const int changes = static_cast<int>(random() % 5);
    for (int c = 0; c < changes; ++c) {
        const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(w));
        const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(h));
        const int32_t rw = 1 + static_cast<int32_t>(random() % 7);
        const int32_t rh = 1 + static_cast<int32_t>(random() % 3);
        frame.fill(qv::TRectangle::fromValues(x, y, rw, rh), static_cast<uint8_t>(random()));
    }
    if (random() % 2 == 0)
        frame.setPixel(w - 1, static_cast<int32_t>(random() % static_cast<uint32_t>(h)),
                       static_cast<uint8_t>(random()));
    if (changePalette && random() % 3 == 0) {
        qv::TRGBTable8 table = *frame.getRgbTablePtr();
        const int entries = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < entries; ++e) {
            auto& entry = table[random() % 256];
            entry.red = static_cast<uint8_t>(random());
            entry.green = static_cast<uint8_t>(random());
        }
        frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    }
}

// Fills every frame of a plane: frame 1 random, each later frame the one
// before with small changes.
inline void fillAnimation(qv::TFrameContainer& plane, std::mt19937& random, bool changePalette) {
    for (int32_t f = 1; f <= plane.getFrameCount(); ++f) {
        qv::TFrame& frame = *plane.getFrame(f);
        if (f == 1) {
            frame.setPalette(distinctTable(random), qv::TFramePaletteStorageMode::fpsOverrideBackup);
            fillWithRuns(frame, random);
        } else {
            plane.getFrame(f - 1)->copyTo(frame);
            applySmallChanges(frame, random, changePalette);
        }
    }
}

inline bool sameColors(const qv::TRGBTable8& a, const qv::TRGBTable8& b) {
    for (size_t i = 0; i < 256; ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

// Pixels and colours of frames first..last of one plane agree with frames
// of the other from otherFirst on.
inline void expectSameFrames(const qv::TFrameContainer& expected, const qv::TFrameContainer& actual,
                             int32_t first, int32_t last, int32_t actualFirst, const std::string& what) {
    for (int32_t f = first; f <= last; ++f) {
        const qv::TFrame& e = *expected.getFrame(f);
        const qv::TFrame& a = *actual.getFrame(actualFirst + f - first);
        ASSERT_EQ(e.getWidth(), a.getWidth());
        ASSERT_EQ(e.getHeight(), a.getHeight());
        const size_t n = size_t(e.getWidth()) * e.getHeight();
        EXPECT_EQ(std::memcmp(e.Picture.getPointer(), a.Picture.getPointer(), n), 0)
            << what << ": pixels of frame " << f;
        EXPECT_TRUE(sameColors(*e.getRgbTablePtr(), *a.getRgbTablePtr()))
            << what << ": colours of frame " << f;
    }
}

// Lays out a FLIC file: the 128-byte header, frame chunks and sub-chunks,
// every size filled in when the part closes.
class TFlicBuilder {
public:
    explicit TFlicBuilder(uint16_t magic, uint16_t width, uint16_t height, uint16_t frames,
                          uint32_t speed = 0)
        : FBytes(128, 0) {
        put16At(4, magic);
        put16At(6, frames);
        put16At(8, width);
        put16At(10, height);
        put16At(12, 8);
        put32At(16, speed);
    }
    void beginFrame(uint16_t subChunks, uint16_t delay) {
        FFrameStart = FBytes.size();
        put32(0);
        put16(0xF1FA);
        put16(subChunks);
        put16(delay);
        for (int i = 0; i < 6; ++i)
            put8(0);
    }
    void endFrame() { put32At(FFrameStart, static_cast<uint32_t>(FBytes.size() - FFrameStart)); }
    void beginChunk(uint16_t type) {
        FChunkStart = FBytes.size();
        put32(0);
        put16(type);
    }
    void endChunk() { put32At(FChunkStart, static_cast<uint32_t>(FBytes.size() - FChunkStart)); }
    void put8(uint32_t v) { FBytes.push_back(static_cast<uint8_t>(v)); }
    void put16(uint32_t v) {
        put8(v & 0xFF);
        put8((v >> 8) & 0xFF);
    }
    void put32(uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
    void putBytes(const std::vector<uint8_t>& bytes) {
        FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> finish() {
        put32At(0, static_cast<uint32_t>(FBytes.size()));
        return FBytes;
    }
    std::vector<uint8_t>& bytes() { return FBytes; }

private:
    std::vector<uint8_t> FBytes;
    size_t FFrameStart = 0;
    size_t FChunkStart = 0;
    void put16At(size_t at, uint32_t v) {
        FBytes[at] = static_cast<uint8_t>(v);
        FBytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put32At(size_t at, uint32_t v) {
        put16At(at, v & 0xFFFF);
        put16At(at + 2, v >> 16);
    }
};

} // namespace qvtest

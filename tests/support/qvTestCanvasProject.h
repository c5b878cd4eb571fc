#pragma once

// A project of one layer whose pixels and palette are random, for tests and
// benchmarks of the canvas view; and the view's expected screen pixels.

#include <cstdint>
#include <memory>
#include <random>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

inline qv::TFrame& canvasProjectColorFrame(qv::TProject& project, int32_t frame = 1) {
    qv::TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    return *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, frame);
}

// Sizes the project and fills its layer with random indexes 0..15 in runs,
// over a random palette. With transparentIndex >= 0 that index is the
// layer's transparent colour.
inline void fillCanvasProject(qv::TProject& project, int32_t width, int32_t height, uint32_t seed,
                              int32_t transparentIndex = -1) {
    qv::TProjectLayerStack& stack = project.getLayerStack();
    stack.setDimensions(stack.getEnabledPlanes(), width, height, 1);
    std::mt19937 random(seed);
    qv::TProjectLayer* layer = stack.getActiveLayerWithFrames();
    layer->setTransparentColor(transparentIndex);
    qv::TFrame& frame = canvasProjectColorFrame(project);
    for (int e = 0; e < 256; ++e) {
        const uint32_t rgb = uint32_t(random()) & 0xFFFFFFu;
        (*frame.getRgbTablePtr())[e] =
            qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width;) {
            const int run = 1 + int(random() % 5);
            const uint8_t index = uint8_t(random() % 16);
            for (int k = 0; k < run && x < width; ++k, ++x)
                frame.setPixel(x, y, index);
        }
}

// The palette colour of a project pixel, opaque.
inline uint32_t canvasProjectPixel(qv::TProject& project, int32_t x, int32_t y) {
    qv::TFrame& frame = canvasProjectColorFrame(project);
    const qv::TRGBTableEntry& e = (*frame.getRgbTablePtr())[frame.getPixel(x, y)];
    return 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

} // namespace qvtest

#pragma once

// A project of one layer whose pixels and palette are random, for tests and
// benchmarks of the canvas view; and the view's expected screen pixels. Also
// projects of several layers and frames over a given palette.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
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

namespace qvtest {

// Builds a project of layerCount layers with frames (the project's own
// animation layer on top, then animation and image layers by turns, added
// below it), frameCount frames of width x height, every frame's table the
// given palette (layers sharing it), and random pixels below indexLimit.
inline void buildCanvasProject(qv::TProject& project, int32_t layerCount, int32_t frameCount, int32_t width,
                               int32_t height, const qv::TRGBTable8& palette, uint32_t seed,
                               int32_t indexLimit = 256) {
    qv::TProjectLayerStack& stack = project.getLayerStack();
    stack.setDimensions(stack.getEnabledPlanes(), width, height, frameCount);
    project.setFrameCount(frameCount);
    for (int32_t i = 1; i < layerCount; ++i)
        stack.appendLayer(i % 2 == 1 ? qv::TProjectLayer::TLayerType::ltMultiFrame
                                     : qv::TProjectLayer::TLayerType::ltSingleFrame);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> index(0, std::max(1, indexLimit) - 1);
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        qv::TFrameContainer* container =
            layer->getFramePlanes()->getPlane(qv::TFrameContainerType::fctIndexedColor);
        for (qv::TFrame* frame : container->distinctFrames()) {
            frame->setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    frame->setPixel(x, y, uint8_t(index(random)));
        }
        layer->setIndexedColorTablesEqual(true);
    }
    stack.setLayerColorPalettesEqual(true);
}

// A palette of 256 random colours.
inline qv::TRGBTable8 randomCanvasPalette(uint32_t seed) {
    std::mt19937 random(seed);
    qv::TRGBTable8 table{};
    for (auto& entry : table) {
        const uint32_t rgb = uint32_t(random());
        entry = qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
    }
    return table;
}

} // namespace qvtest

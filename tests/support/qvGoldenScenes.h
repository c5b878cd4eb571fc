#pragma once

// The small pictures that the golden tests of the renderer and of the canvas
// widget draw: one palette, a calm background picture, box grids and a
// selection with a notch and a hole.

#include <cstdint>
#include <memory>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

inline qv::TFrame& goldenColorFrame(qv::TProjectLayer& layer, int32_t frame = 1) {
    return *layer.getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, frame);
}

inline void setGoldenEntry(qv::TFrame& frame, int index, uint32_t rgb) {
    (*frame.getRgbTablePtr())[index] =
        qv::TRGBTableEntry{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0};
}

// Index 0 is the transparent black, 1 .. 8 a grey ramp from light to dark,
// 9 a strong blue, 16 .. 31 greens, 32 .. 47 warm colours; the rest black.
inline void setGoldenPalette(qv::TFrame& frame) {
    for (int i = 0; i < 256; ++i)
        setGoldenEntry(frame, i, 0x000000);
    for (int i = 1; i <= 8; ++i) {
        const uint32_t grey = uint32_t(255 - (i - 1) * 28);
        setGoldenEntry(frame, i, grey << 16 | grey << 8 | grey);
    }
    setGoldenEntry(frame, 9, 0x2040C0);
    for (int i = 0; i < 16; ++i) {
        setGoldenEntry(frame, 16 + i, uint32_t(0x20 + i * 4) << 16 | uint32_t(0x60 + i * 10) << 8 | 0x30);
        setGoldenEntry(frame, 32 + i,
                       uint32_t(0xF0) << 16 | uint32_t(0x40 + i * 10) << 8 | uint32_t(0x20 + i * 6));
    }
}

// Sizes the project to one layer of one frame with a calm picture: diagonal
// bands of greens, the top-left corner transparent so that the canvas
// pattern shows through it. The project's grids are cleared and off.
inline bool makeGoldenCanvasProject(qv::TProject& project, int32_t width, int32_t height) {
    qv::TProjectLayerStack& stack = project.getLayerStack();
    if (!stack.setDimensions(stack.getEnabledPlanes(), width, height, 1)) return false;
    project.getModificationMap().resize(width, height, false);
    project.getPixelSelection().resize(qv::TPoint{width, height});
    qv::TProjectLayer& layer = *stack.getLayer(0);
    layer.setTransparentColor(0);
    qv::TFrame& frame = goldenColorFrame(layer);
    setGoldenPalette(frame);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.setPixel(x, y, uint8_t(x + y < 6 ? 0 : 16 + ((x + y) / 3) % 16));
    project.backupActiveFrameData();
    project.gridSettings->grids.clear();
    project.gridSettings->enabled = false;
    return true;
}

// Four layers of 600 x 330 (the calm project's palette): the upper three at
// 60 %, over a bottom layer at full opacity, each with blocks, stripes or a
// disc of its own and transparent parts (index 0) where the layers below
// and, at the bottom's left quarter, the transparency pattern show through.
inline bool makeGoldenFourLayerProject(qv::TProject& project) {
    constexpr int32_t width = 600, height = 330;
    if (!makeGoldenCanvasProject(project, width, height)) return false;
    qv::TProjectLayerStack& stack = project.getLayerStack();
    for (int i = 1; i < 4; ++i)
        if (stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltMultiFrame, false) ==
            nullptr)
            return false;
    for (int32_t l = 0; l < 4; ++l) {
        qv::TProjectLayer& layer = *stack.getLayer(l);
        layer.setTransparentColor(0);
        if (l < 3) layer.setOpacity(60);
        qv::TFrame& frame = goldenColorFrame(layer);
        setGoldenPalette(frame);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t index = 0;
                switch (l) {
                case 0: // blocks of warm colours on a sparse grid
                    if ((x / 37 + y / 23) % 3 == 0) index = uint8_t(32 + (x / 11 + y / 7) % 16);
                    break;
                case 1: // one-pixel diagonal stripes of greys
                    if ((x + 2 * y) % 9 < 3) index = uint8_t(1 + (x / 50) % 8);
                    break;
                case 2: // a blue disc and greens in narrow vertical bands
                    if ((x - 300) * (x - 300) + (y - 165) * (y - 165) < 90 * 90)
                        index = 9;
                    else if (x % 13 < 4)
                        index = uint8_t(16 + (y / 5) % 16);
                    break;
                default: // greens, the left quarter transparent
                    if (x >= width / 4) index = uint8_t(16 + ((x + y) / 4) % 16);
                }
                frame.setPixel(x, y, index);
            }
    }
    project.backupActiveFrameData();
    return true;
}

inline std::unique_ptr<qv::TGridEntry> goldenBoxGrid(int32_t size, qv::TColorBGR color) {
    auto entry = std::make_unique<qv::TGridEntry>();
    entry->mode = qv::TGridEntryMode::grBox;
    entry->enabled = true;
    entry->color = color;
    entry->boxWidth = size;
    entry->boxHeight = size;
    entry->horizontalRule = true;
    entry->verticalRule = true;
    return entry;
}

// A box grid of 4 x 4 in red drawn over one of 2 x 2 in pale yellow.
inline void addGoldenGrids(qv::TProject& project) {
    project.gridSettings->grids.push_back(goldenBoxGrid(4, qv::TColorBGR::fromChannels(0xD0, 0x20, 0x20)));
    project.gridSettings->grids.push_back(goldenBoxGrid(2, qv::TColorBGR::fromChannels(0xF0, 0xF0, 0xA0)));
    project.gridSettings->enabled = true;
}

// The pixels x 2 .. 9, y 2 .. 7 selected, but for a notch at the top right
// (x 7 .. 9, y 2 .. 3) and a hole at (4, 5).
inline void selectGoldenArea(qv::TProject& project) {
    qv::TPixelSelection& selection = project.getPixelSelection();
    selection.setActive(true);
    qv::TBooleanMap& map = *selection.getMap();
    map.clear();
    for (int32_t y = 2; y < 8; ++y)
        for (int32_t x = 2; x < 10; ++x)
            if (!(x >= 7 && y < 4) && !(x == 4 && y == 5)) map.setValue(x, y);
}

} // namespace qvtest

/*
 * Captures a layer stack as plain value structs that compare with ==, so tests can check that undo
 * and redo bring a stack back exactly. stackState walks the layers in stack order, calling
 * layerState for each one and reading the stack's selection by position. layerState copies a
 * layer's settings and, for each frame and plane that exists, the pixel bytes and colour table.
 * differences turns two unequal states into a short text of what differs, and PrintTo keeps
 * gtest's failure output down to a layer count.
 */
#pragma once

// Everything the layer operations must bring back of a layer stack: for
// every layer in stack order its id, group, type, flags and settings and
// every byte of every frame of every plane with the frames' colour tables;
// the active layer and the layer selection.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qvtest {

// pixels and tables are pushed together and only for frames that exist, so pixels[k] and tables[k]
// always belong to the same frame; the defaulted == compares every field, vector order included.
struct TLayerState {
    std::string id, parentId, caption, blendModeId;
    qv::TProjectLayer::TLayerType type = qv::TProjectLayer::TLayerType::ltMultiFrame;
    bool opened = false, visible = false, locked = false, selected = false, onionSkin = false;
    int32_t opacity = 0, transparentColor = 0;
    // Per frame and plane: the pixels, then the table.
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<qv::TRGBTable8> tables;
    friend bool operator==(const TLayerState&, const TLayerState&) = default;
};

struct TStackState {
    std::vector<TLayerState> layers;
    std::string activeId;
    // One bool per layer in stack order, read from the stack's selection object; the layer's own
    // flag is kept separately in TLayerState::selected, so a mismatch between the two shows up as
    // a difference.
    std::vector<bool> selection;
    friend bool operator==(const TStackState&, const TStackState&) = default;
};

// Sizes the buffer width times height in size_t, so the product cannot overflow int32_t, then
// copies one row at a time from x 0; for a 4 by 3 frame the buffer is 12 bytes and row 2 goes to
// bytes 8 to 11.
inline std::vector<uint8_t> allPixels(const qv::TFrame& frame) {
    std::vector<uint8_t> bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    return bytes;
}

inline TLayerState layerState(const qv::TProjectLayer& layer) {
    TLayerState state;
    state.id = layer.getId();
    state.parentId = layer.getParentId();
    state.caption = layer.getCaption();
    state.blendModeId = layer.getBlendModeId();
    state.type = layer.getLayerType();
    state.opened = layer.isOpened();
    state.visible = layer.isVisible();
    state.locked = layer.isLocked();
    state.selected = layer.isSelected();
    state.onionSkin = layer.enableOnionSkin;
    state.opacity = layer.getOpacity();
    state.transparentColor = layer.getTransparentColor();
    // Frame numbers run from 1 to getFrameCount inclusive, with frames outer and planes inner, so
    // every plane of frame 1 comes before any plane of frame 2; a layer without frame planes
    // leaves pixels and tables empty.
    if (const qv::TFramePlanes* planes = layer.getFramePlanes())
        for (int32_t index = 1; index <= planes->getFrameCount(); ++index)
            for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                if (const qv::TFrame* frame = planes->getFrame(plane, index)) {
                    state.pixels.push_back(allPixels(*frame));
                    // The fourth byte of an entry is no part of the colour,
                    // and no animation file keeps it.
                    qv::TRGBTable8 table = *frame->getRgbTablePtr();
                    for (qv::TRGBTableEntry& entry : table)
                        entry.padder = 0;
                    state.tables.push_back(table);
                }
    return state;
}

inline TStackState stackState(const qv::TProjectLayerStack& stack) {
    TStackState state;
    for (const auto& layer : stack.getLayers()) {
        state.layers.push_back(layerState(*layer));
        // The size before push_back is the index of the layer just added, so the third layer asks
        // isSelected(2).
        state.selection.push_back(stack.getSelection().isSelected(int32_t(state.selection.size())));
    }
    // A stack with no active layer gives an empty id, which compares equal only to another stack
    // without one.
    state.activeId = stack.getActiveLayer() ? stack.getActiveLayer()->getId() : std::string();
    return state;
}

// Names the first differences of two states.
inline std::string differences(const TStackState& a, const TStackState& b) {
    std::string text;
    if (a.layers.size() != b.layers.size())
        text += "layer count " + std::to_string(a.layers.size()) + " vs " + std::to_string(b.layers.size()) +
                "; ";
    // Only positions that both states have are compared; with 8 and 7 layers the text starts with
    // "layer count 8 vs 7; " and then checks positions 0 to 6.
    for (size_t i = 0; i < a.layers.size() && i < b.layers.size(); ++i) {
        const TLayerState& x = a.layers[i];
        const TLayerState& y = b.layers[i];
        if (x.id != y.id) text += "id at " + std::to_string(i) + "; ";
        if (x.parentId != y.parentId) text += "parent at " + std::to_string(i) + "; ";
        if (x.pixels != y.pixels) text += "pixels at " + std::to_string(i) + "; ";
        if (x.tables != y.tables) {
            text += "tables at " + std::to_string(i);
            // Reports only the first differing entry, giving red, green, blue and padder from both
            // sides; setting t to the size ends the outer loop and break ends the inner one, and
            // each table is taken to hold 256 entries.
            for (size_t t = 0; t < x.tables.size() && t < y.tables.size(); ++t)
                for (size_t e = 0; e < 256; ++e)
                    if (!(x.tables[t][e] == y.tables[t][e])) {
                        text +=
                            " (table " + std::to_string(t) + " entry " + std::to_string(e) + ": " +
                            std::to_string(x.tables[t][e].red) + "," + std::to_string(x.tables[t][e].green) +
                            "," + std::to_string(x.tables[t][e].blue) + "," +
                            std::to_string(x.tables[t][e].padder) + " vs " +
                            std::to_string(y.tables[t][e].red) + "," + std::to_string(y.tables[t][e].green) +
                            "," + std::to_string(y.tables[t][e].blue) + "," +
                            std::to_string(y.tables[t][e].padder) + ")";
                        t = x.tables.size();
                        break;
                    }
            text += "; ";
        }
        // Reported only when id, pixels and tables all match, so a layer with a changed id and
        // changed flags names just the id, while a changed parent with everything else equal gives
        // both "parent" and "settings or flags".
        if (!(x == y) && x.id == y.id && x.pixels == y.pixels && x.tables == y.tables)
            text += "settings or flags at " + std::to_string(i) + "; ";
    }
    if (a.activeId != b.activeId) text += "active layer; ";
    if (a.selection != b.selection) text += "selection; ";
    return text;
}

// gtest calls this to print values in a failed EXPECT_EQ; printing only the count keeps the pixel
// vectors out of the output, and the detail comes from differences streamed into the message.
inline void PrintTo(const TStackState& state, std::ostream* os) {
    *os << "stack of " << state.layers.size() << " layers";
}

} // namespace qvtest

#pragma once

#include <cstdint>
#include <memory>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apItemSelection.h"
#include "platform/apShiftState.h"

namespace qv {

class TStencil;

enum class TRenderOption { roSingleColor, roSelection, roStencil, roMarks, roTransparentColor };

class TRenderOptions {
public:
    TRenderOptions() = default;
    TRenderOptions(std::initializer_list<TRenderOption> options) {
        for (auto option : options)
            include(option);
    }
    bool contains(TRenderOption option) const { return (FBits & bit(option)) != 0; }
    void include(TRenderOption option) { FBits = uint8_t(FBits | bit(option)); }
    void exclude(TRenderOption option) { FBits = uint8_t(FBits & ~bit(option)); }

private:
    uint8_t FBits = 0;
    static uint8_t bit(TRenderOption option) { return uint8_t(1u << int(option)); }
};

// The palette grid: one 256-entry palette drawn as 16 x 16 slots into an
// off-screen bitmap, with a selection of entries, the preview of a move of the
// selected entries or of a colour adjustment, and the overall move map from
// which the host rewrites its palette and renumbers pixels. It takes no input:
// the host turns its mouse and keys into the calls below and paints the
// bitmap at (0, 0) after render.
//
// Entry i sits in column i mod 16, row i div 16. The overall move map names,
// for every slot, the entry whose colour (and pixels) ends up there, or -1
// for a slot the move leaves alone.
class TPaletteEditDisplay {
public:
    TPaletteEditDisplay();
    TPaletteEditDisplay(const TPaletteEditDisplay&) = delete;
    TPaletteEditDisplay& operator=(const TPaletteEditDisplay&) = delete;

    // Geometry. A slot spans trunc(x * width / 16) .. trunc((x + 1) * width
    // / 16) (right and bottom exclusive), the same downwards.
    void resize(uint32_t width, uint32_t height);
    TRectangle getColorSlotRect(int32_t x, int32_t y) const;
    TRectangle getColorSlotRect(int32_t colorIndex) const;
    // The entry under a bitmap point. With clamp the point is first limited to
    // the bitmap; without it a point outside gives an index outside 0..255
    // (used only for move offsets).
    int32_t getColorIndex(int32_t x, int32_t y, bool clamp) const;

    // Draws the slots and the overlays of the render options.
    void render();
    const TBaseBitmap& bitmap() const { return FDisplayBitmap; }

    // Colour adjustment preview on the entries in the selection.
    void applyHsbc();
    void clearHSBC();

    bool inSelection(int32_t index) const {
        return index >= 0 && index < 256 && FMovedEntries[size_t(index)] >= 0;
    }
    // The stencil's flag for the entry; false without a stencil.
    bool inStencil(int32_t index) const;

    void setPaletteColors(const TRGBTable8& rgbTable);
    const TColorTable& palette() const { return FPalette; }
    const TColorTable& renderPalette() const { return FRenderPalette; }
    const TColorTable* overlayPalette() const { return FOverlayPalette.get(); }

    // Selection.
    void setSelectionMode(TColorSelectionMode mode) { FSelectionMode = mode; }
    // A new mode takes the given selection first.
    void setSelectionMode(TColorSelectionMode mode, const TBoolArray8& selectedEntries);
    TColorSelectionMode getSelectionMode() const { return FSelectionMode; }
    void selectRange(int32_t first, int32_t last);
    // select: the list click rules for the entry; otherwise the entry is deselected.
    void selectSingle(TShiftState shiftState, bool select, int32_t index);
    void clearSelection();
    void selectAll();
    void invertSelection();
    void setBooleanSelection(const TBoolArray8& selection);
    TBoolArray8 getBooleanSelection() const;
    int32_t getSelectionSize() const;
    bool isSelectionActive() const;
    bool isConsecutiveRangeSelected() const;
    int32_t firstSelected() const { return FItemSelection.getFirstSelected(); }
    int32_t lastSelected() const { return FItemSelection.getLastSelected(); }
    const TIntArray8& selectedEntries() const { return FSelectedEntries; }

    // Moves. The offset is kept within -255..255: beyond that it wraps
    // (300 becomes 44, -300 becomes -44, 256 and -256 no move).
    void setMovement(int32_t movement);
    int32_t getMovement() const { return FMovement; }
    bool isMovementActive() const { return FMovement != 0; }
    void applyMovement();
    void resetMovement();
    // The selection takes the moved place of a committed move.
    void applyMovementToSelection();
    void setTransportMode(TColorTransportMode mode) { FTransportMode = mode; }
    TColorTransportMode getTransportMode() const { return FTransportMode; }
    bool compactWhenMoving() const { return FCompactWhenMoving; }
    void setCompactWhenMoving(bool value) { FCompactWhenMoving = value; }
    const TIntArray8& movedEntries() const { return FMovedEntries; }
    const TIntArray8& overallMoveMap() const { return FOverallMoveMap; }

    // Overlays.
    void setRenderOptions(TRenderOptions options) { FRenderOptions = options; }
    TRenderOptions getRenderOptions() const { return FRenderOptions; }
    void setForegroundColor(int32_t index) { FForegroundColor = index; }
    int32_t getForegroundColor() const { return FForegroundColor; }
    void setBackgroundColor(int32_t index) { FBackgroundColor = index; }
    int32_t getBackgroundColor() const { return FBackgroundColor; }
    // -1: no transparent entry.
    void setTransparentColor(int32_t index) { FTransparentColor = index; }
    void setMarks(const TBoolArray8& marks) { FMarkedEntries = marks; }
    void removeMarks() { FMarkedEntries.fill(false); }
    const TBoolArray8& getMarks() const { return FMarkedEntries; }
    // The display takes the table; the selected entries show its colours.
    void setOverlayPalette(std::unique_ptr<TColorTable> palette);
    void resetOverlayPalette();
    // Not owned; null for none.
    void setStencil(const TStencil* stencil) { FStencil = stencil; }
    const TStencil* stencil() const { return FStencil; }
    // The two colours of the transparent entry's checker; taken from the
    // preferences when the display is made.
    void setTransparencyColors(TPixelARGB first, TPixelARGB second) {
        FTransparencyColor1 = first;
        FTransparencyColor2 = second;
    }

    int32_t hueDelta = 0;        // degrees
    int32_t saturationDelta = 0; // -100..100
    int32_t brightnessDelta = 0; // -100..100
    int32_t contrastDelta = 0;   // -255..255

private:
    TBaseBitmap FDisplayBitmap;
    TColorTable FPalette;
    TColorSelectionMode FSelectionMode = TColorSelectionMode::csmSingle;
    TColorTransportMode FTransportMode = TColorTransportMode::ctmRemove;
    TColorTable FRenderPalette;
    std::unique_ptr<TColorTable> FOverlayPalette;
    int32_t FMovement = 0;
    TRenderOptions FRenderOptions;
    TItemSelection FItemSelection{256};
    TIntArray8 FSelectedEntries{};
    TIntArray8 FMovedEntries{};
    TIntArray8 FOverallMoveMap{};
    int32_t FForegroundColor = 255;
    int32_t FBackgroundColor = 0;
    int32_t FTransparentColor = -1;
    TBoolArray8 FMarkedEntries{};
    bool FCompactWhenMoving = false;
    float FColorSlotWidth = 0;
    float FColorSlotHeight = 0;
    const TStencil* FStencil = nullptr;
    TPixelARGB FTransparencyColor1;
    TPixelARGB FTransparencyColor2;

    // The entries from the item selection, then no move.
    void refreshSelection();
    TRGBTableEntry sourceColor(int32_t entry) const;
};

} // namespace qv

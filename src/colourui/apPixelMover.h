#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TBitmapOperation;
class TCombinedOperation;
class TFrame;
class TFrameContainer;
class TProject;
class TProjectLayer;
class TProjectLayerStack;

// Renumbers the pixels of moved palette entries so that the picture keeps
// its look while the palette is rearranged. The input is a move map: for
// every palette slot the entry whose colour now stands there, or -1.
//
// Only the indexed-colour plane is touched. Every changed frame gets one
// bitmap undo step over the smallest rectangle that holds its changed pixels;
// the steps join the combined operation once the whole move went through.
class TPixelMover {
public:
    // undoOperation may be null: no undo steps then. Neither is owned.
    TPixelMover(TProjectLayerStack& layerStack, TCombinedOperation* undoOperation);
    ~TPixelMover();
    TPixelMover(const TPixelMover&) = delete;
    TPixelMover& operator=(const TPixelMover&) = delete;

    // Old pixel value s becomes the slot j with map[j] = s (the highest such
    // slot); a value no slot names stays.
    void setRepositionMap(const TIntArray8& repositionMap);
    const TByteArray8& getLookupTable() const { return FRepositionLookupTable; }

    // When all layers share one palette, every layer with frames (hidden and
    // locked ones too); otherwise only the layer with the id. Of a layer whose
    // frames share one palette every frame, else only frame frameIndex.
    // False when an undo step could not be recorded (the history reported
    // it): every frame this mover changed is put back then.
    [[nodiscard]] bool applyMovement(const std::string& layerId, int32_t frameIndex);
    [[nodiscard]] bool remapFrame(TFrame& frame);
    // Every frame of the container; a single shared frame once.
    [[nodiscard]] bool remapFrameContainer(TFrameContainer& container);

    // Renumbers the colour pixels of every tile of the project's tile
    // library and renders the maps of the group again; the changed tiles
    // join the combined operation as one tile-engine step. False, with the
    // error text, when the project has no tile-map engine.
    [[nodiscard]] bool applyMovementToTileLibrary(TProject& project, std::string& errorText);

    // Whether a frame's pixels changed.
    bool hasRenumbered() const { return FRenumbered; }

    // lookup[p] for every byte: the hot loop of every renumbering.
    static void remapBytes(uint8_t* bytes, size_t count, const TByteArray8& lookup);

private:
    TProjectLayerStack& FLayerStack;
    TCombinedOperation* FUndoOperation;
    TByteArray8 FRepositionLookupTable{};
    // Whether value p changes.
    TBoolArray8 FMoves{};
    TProjectLayer* FLayerInProgress = nullptr;
    int32_t FFrameInProgress = 0;
    bool FRenumbered = false;
    // Recorded steps, handed to the undo operation when the move is done.
    std::vector<std::unique_ptr<TBitmapOperation>> FRecorded;
    bool remapLayer(TProjectLayer& layer, int32_t frameIndex);
    void putBack();
    void handOver();
};

enum class TPixelMoveResult {
    pmrUnchanged,  // no pixel needed a new number
    pmrRenumbered, // pixels were renumbered
    pmrFailed      // nothing changed; errorText says why (or the history told the user)
};

// Renumbers the pixels of the project after a palette move, as the palette
// window does when it applies a move with the pixels: the active layer with
// frames and the active frame (widened by the mover's rules), or the tile
// library of a tile-map project that keeps its tiles in sync. undo (may be
// null) receives the steps. On pmrFailed no pixel or tile changed, and the
// caller must leave the palette alone too: a palette rearranged without its
// pixels repaints the picture.
TPixelMoveResult applyMovementToPixels(TProject& project, const TIntArray8& moveMap, TCombinedOperation* undo,
                                       std::string& errorText);

// A palette move committed as one undo step: the project palette of the
// active layer becomes newPalette (every layer's while they share one) and,
// with renumberPixels, the pixels follow moveMap. False, nothing changed and
// nothing recorded, when the pixels could not be renumbered (errorText says
// why unless the history already told the user).
bool commitPaletteMove(TProject& project, const TIntArray8& moveMap, const TRGBTable8& newPalette,
                       bool renumberPixels, std::string& errorText);

} // namespace qv

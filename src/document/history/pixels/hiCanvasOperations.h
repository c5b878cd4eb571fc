#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

// The undoable operations that change the picture as a whole: flipping and
// rotating the canvas, scrolling frame contents, and flipping or rotating
// the contents of frames. Each execute performs the change at once and
// answers the operation; the caller sends its events and appends it.

// Mirrors the whole project; undo mirrors it back.
class TCanvasFlipOperation : public TProcessedOperation {
public:
    static std::unique_ptr<TCanvasFlipOperation> execute(TProject& project, TFlipMode mode);
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

private:
    TCanvasFlipOperation(TProject& project, TFlipMode mode);
    TProject* FProject;
    TFlipMode FFlipMode;
};

// Turns the whole project; undo turns it back. An undo or redo whose turn
// cannot be had tells the user and raises EOperationStepFailed, the project
// unchanged.
class TCanvasRotateOperation : public TProcessedOperation {
public:
    // Null, nothing changed, when the layers cannot take the new size.
    static std::unique_ptr<TCanvasRotateOperation> execute(TProject& project, TRotationMode mode);
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    // rm90 and rm270 undo each other; rm180 undoes itself.
    static TRotationMode inverse(TRotationMode mode);

private:
    TCanvasRotateOperation(TProject& project, TRotationMode mode);
    TProject* FProject;
    TRotationMode FRotationMode;
};

// Switches pattern drawing on or off; undo switches it back.
class TPatternDrawingEnableOperation : public TProcessedOperation {
public:
    static std::unique_ptr<TPatternDrawingEnableOperation> execute(TProject& project, bool enable);
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;

private:
    TPatternDrawingEnableOperation(TProject& project, bool enable);
    TProject* FProject;
    bool FEnable;
};

class TFrameScrollOperation : public TProcessedOperation {
public:
    // Scrolls the area of the listed frames of the listed layers one pixel
    // in the direction, cyclically, in every plane (frame 1 alone of a
    // single-frame layer). In a tile-map project whose engine keeps its maps
    // in step, the maps follow, and from then on the engine's operation
    // alone redoes and undoes the step. Null, nothing recorded, when nothing
    // would move: no listed layer with frames, no listed frame, an area
    // outside the picture or one pixel across in the direction.
    static std::unique_ptr<TFrameScrollOperation>
    execute(TProject& project, const std::vector<std::string>& layerIds,
            const std::vector<int32_t>& frameIndexes, TFramePlanes::TScrollMode mode, const TRectangle& area);
    ~TFrameScrollOperation() override;
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    static TFramePlanes::TScrollMode inverse(TFramePlanes::TScrollMode mode);
    const std::unique_ptr<TProcessedOperation>& getTileLibraryOperation() const {
        return FTileLibraryOperation;
    }

private:
    TFrameScrollOperation(TProject& project);
    // Whether a scroll would move any pixel.
    bool movesPixels() const;
    void scroll(TFramePlanes::TScrollMode mode);
    TProject* FProject;
    std::vector<std::string> FLayerIds;
    TFramePlanes::TScrollMode FMode;
    TRectangle FArea;
    std::vector<int32_t> FFrameIndexes;
    // The tile-map engine's record of the step; null unless the tile maps
    // followed the pixels.
    std::unique_ptr<TProcessedOperation> FTileLibraryOperation;
};

// Mirrors the contents of frames: the floating selection when there is one;
// otherwise the selected pixels (all of them without a pixel selection) of
// the selected unlocked layers in the timeline's selected frames (the
// focused frame when none is selected). Those are lifted into a floating
// selection, mirrored within their area, put back and the floating
// selection dropped, all as one step; a pixel selection is mirrored with
// them.
class TFrameFlipOperation : public TProcessedOperation {
public:
    // Null, nothing changed, when there is nothing to mirror or a part of
    // the step could not be done (a notification says why).
    static std::unique_ptr<TFrameFlipOperation> execute(TProject& project, TFlipMode mode);
    ~TFrameFlipOperation() override;
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    const std::unique_ptr<TCombinedOperation>& getFinalOperation() const { return FFinalOperation; }

private:
    TFrameFlipOperation(TProject& project, TFlipMode mode);
    // A flip is its own inverse.
    void flipFloatingSelection();
    TProject* FProject;
    TFlipMode FFlipMode;
    bool FFloatingSelectionInitiallyActive = false;
    bool FPixelSelectionInitiallyActive = false;
    // The lift, flip, placing, selection change and removal; kept through
    // undo so that redo repeats the same step.
    std::unique_ptr<TCombinedOperation> FFinalOperation;
};

// Turns the contents of frames by quarter turns: the floating selection
// when there is one; otherwise the selected pixels (all of them without a
// pixel selection) of the selected unlocked layers in the timeline's
// selected frames (the focused frame when none is selected). Those are
// lifted into a floating selection, turned about the centre of their area,
// put back and the floating selection dropped, all as one step; a pixel
// selection turns with them.
class TFrameRotateOperation : public TProcessedOperation {
public:
    // Null, nothing changed, when there is nothing to turn or a part of the
    // step could not be done (a notification says why).
    static std::unique_ptr<TFrameRotateOperation> execute(TProject& project, TRotationMode mode);
    ~TFrameRotateOperation() override;
    void undo() override;
    void redo() override;
    void applyEvents(TAppEventQueue& queue, bool undo) override;
    const std::unique_ptr<TCombinedOperation>& getFinalOperation() const { return FFinalOperation; }

private:
    TFrameRotateOperation(TProject& project, TRotationMode mode);
    // The first turn without a floating selection; false when nothing was
    // changed.
    bool turnThroughFloatingSelection();
    void turnFloatingSelection(TRotationMode mode);
    TProject* FProject;
    TRotationMode FRotationMode;
    bool FFloatingSelectionInitiallyActive = false;
    // The lift, turn, placing, selection change and removal; kept through
    // undo so that redo repeats the same step.
    std::unique_ptr<TCombinedOperation> FFinalOperation;
    bool FPixelSelectionInitiallyActive = false;
};

} // namespace qv

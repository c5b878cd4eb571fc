#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrameContainer.h"
#include "tilemap/tmTileMapUpdateMode.h"

namespace qv {

class TBitmapBrush;
class TBooleanMap;
class TFrame;
class TPatternDrawProcessor;
class TProject;
class TPixelSelectionOperation;
class TProjectLayer;
class TStereoDrawProcessor;
class TTileMapEngine;

// What the post-processing of a change may do besides recording it.
enum class TCanvasModificationProcessingOption {
    cmpoRestorByPixelSelection,
    cmpoPatternDrawing,
    cmpoPatternCopy,
    cmpoSimpleStereoDrawing,
    cmpoTileMapping,
    cmpoTileMappingPreview,
    fmpoAntiAliasing
};
using TCanvasModificationProcessingOptions = TEnumSet<TCanvasModificationProcessingOption>;

// The services of other subsystems that the post-processing calls, under
// the names they have there. Each waits for its subsystem to install it;
// while an entry is empty that service changes no pixel.
struct TCanvasModificationServices {
    // suProcessingUtilities.antiAliasFrameArea: smooths the pixels marked in
    // the modification map (within the selection map, if any), marks what
    // it changed and returns the rectangle it changed.
    TRectangle (*antiAliasFrameArea)(TFrame* colorFrame, TFrame* alphaFrame, const TFrame* backupColorFrame,
                                     const TFrame* backupAlphaFrame, TBooleanMap* modificationMap,
                                     const TBooleanMap* selectionMap, const TRectangle& rectangle) = nullptr;
    // TPatternDrawProcessor.applyPatternRepeat: repeats the change of the
    // area over the pattern tiling; without a map the whole area is copied.
    void (*applyPatternRepeat)(TPatternDrawProcessor& processor, TFrame* colorFrame, TFrame* alphaFrame,
                               const TBooleanMap* modificationMap, const TRectangle& modifiedArea) = nullptr;
    // TStereoDrawProcessor.applyStereoDrawingAsCopy and recalculateRequiredSize.
    void (*applyStereoDrawingAsCopy)(TStereoDrawProcessor& processor, TFrame* colorFrame, TFrame* alphaFrame,
                                     const TBooleanMap* modificationMap, const TRectangle& modifiedArea,
                                     bool updateBackupData) = nullptr;
    TRectangle (*recalculateRequiredSize)(TStereoDrawProcessor& processor,
                                          const TRectangle& modifiedArea) = nullptr;
    // The tile-map engine's update mode, propagateCanvasChanges and getPropagatedArea.
    TTileMapUpdateMode (*getTileMapUpdateMode)(const TTileMapEngine& engine) = nullptr;
    void (*propagateCanvasChanges)(TTileMapEngine& engine, const TRectangle& areaWithModifications,
                                   const TRectangle& maxPropagationArea, TBooleanMap* changesMap,
                                   const std::string& layerId, int32_t mapIdx) = nullptr;
    TRectangle (*getPropagatedArea)(TTileMapEngine& engine) = nullptr;
    // TTileMapOperationBroker.processCanvasChange: turns the change into
    // tile operations, adds them to the combined operation and sends its
    // own events; the area grows to what must be stored with the change.
    void (*processCanvasChange)(TProject& project, const std::string& layerId, int32_t frameIdx,
                                TBitmapBrush* brushUsed, TRectangle& modifiedArea,
                                TCombinedOperation* combinedOperation) = nullptr;
};
void setCanvasModificationServices(const TCanvasModificationServices& services);
const TCanvasModificationServices& getCanvasModificationServices();

// Turns the pixels a tool changed in one frame of one layer into the
// project-wide result of the change: the pixels outside the selection put
// back, the stroke smoothed, one propagation (pattern, stereo or tile map)
// applied, and the change recorded as one undo step. Lives for one change.
class TFrameModificationProcessing {
public:
    // With recordUndoData an empty combined operation is made to record into
    // (it is not appended; the caller consumes and appends it).
    TFrameModificationProcessing(TProject* project, bool recordUndoData, TPlaneTypeSet planesToEdit);
    ~TFrameModificationProcessing();
    TFrameModificationProcessing(const TFrameModificationProcessing&) = delete;
    TFrameModificationProcessing& operator=(const TFrameModificationProcessing&) = delete;

    // The area the change finally covers; empty when the area lies outside
    // the project (then nothing happens).
    TRectangle processModification(const std::string& layerId, int32_t frameNumber, const TRectangle& area,
                                   TCanvasModificationProcessingOptions options);
    bool hasRecordedOperation() const;
    // A change whose record could not be written (reported once) is left
    // out of the recorded operation; the caller decides whether the change
    // may stay unrecorded.
    bool hasRecordFailed() const { return FRecordFailed; }
    // Hands the recorded operation over; the processor forgets it.
    std::unique_ptr<TCombinedOperation> consumeRecordedOperation();

    // Set by the caller; the tile-map propagation needs it.
    TBitmapBrush* brushUsed = nullptr;
    bool recordFrameUndoData;

private:
    TFrame* getFrame(TProjectLayer* layer, TFrameContainerType plane, int32_t frameNumber) const;
    void restoreOutsideSelection(TProjectLayer* layer, int32_t frameNumber, const TRectangle& area);
    void record(const std::string& layerId, int32_t frameNumber, const TRectangle& area);

    TProject* FProject;
    std::unique_ptr<TCombinedOperation> FOperation;
    TPlaneTypeSet FPlanesToEdit;
    bool FRecordUndoData;
    bool FRecordFailed = false;
};

// The same for a change of the pixel selection: records the selection over
// the changed area as one undo step and returns the area.
class TPixelSelectionModificationProcessing {
public:
    TPixelSelectionModificationProcessing(TProject* project, bool recordUndoData);
    ~TPixelSelectionModificationProcessing();
    TPixelSelectionModificationProcessing(const TPixelSelectionModificationProcessing&) = delete;
    TPixelSelectionModificationProcessing& operator=(const TPixelSelectionModificationProcessing&) = delete;

    // The area clipped to the project; empty when nothing is left. The
    // selection's backup mask must still hold the mask before the change.
    // The options are not used.
    TRectangle processModification(const TRectangle& area, TCanvasModificationProcessingOptions options);
    bool hasRecordedOperation() const { return FPixelSelectionOperation != nullptr; }
    std::unique_ptr<TPixelSelectionOperation> consumeRecordedOperation();

private:
    TProject* FProject;
    std::unique_ptr<TPixelSelectionOperation> FPixelSelectionOperation;
    bool FRecordUndoData;
};

} // namespace qv

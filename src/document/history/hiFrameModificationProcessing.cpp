/*
 * Post-processes the pixels a tool changed in one frame of one layer and records the change as an
 * undo step; a second class records changes of the pixel selection. processModification clips the
 * area to the project and puts back the pixels outside the selection from the project's plane
 * backup frames. It then may anti-alias and applies at most one of pattern, stereo or tile-map
 * propagation. Finally record stores the grown area into a combined operation, which the caller
 * takes with consumeRecordedOperation. Other subsystems are reached through a process-wide table
 * of function pointers, and an empty entry is skipped.
 */
#include "document/history/hiFrameModificationProcessing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

using O = TCanvasModificationProcessingOption;
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// One table for the whole process. Every entry is null until setCanvasModificationServices copies
// a table in, and every call site checks its entry before calling it.
TCanvasModificationServices gServices;

// The layer's own frame of the plane, or null.
TFrame* layerFrame(TProjectLayer* layer, TFrameContainerType plane, int32_t frameNumber) {
    // Null for a missing layer, a layer without frames, a plane the layer does not hold, or a
    // frame number outside 1 to the frame count (frames are numbered from 1).
    if (!layer || !layer->hasFrames()) return nullptr;
    TFramePlanes* planes = layer->getFramePlanes();
    if (!planes->contains(plane) || frameNumber < 1 || frameNumber > planes->getFrameCount()) return nullptr;
    return planes->getFrame(plane, frameNumber);
}

} // namespace

void setCanvasModificationServices(const TCanvasModificationServices& services) {
    // The whole table is replaced, so an entry left empty in the new table stops that service.
    gServices = services;
}

const TCanvasModificationServices& getCanvasModificationServices() {
    return gServices;
}

TFrameModificationProcessing::TFrameModificationProcessing(TProject* project, bool recordUndoData,
                                                           TPlaneTypeSet planesToEdit)
    : recordFrameUndoData(recordUndoData), FProject(project), FPlanesToEdit(planesToEdit),
      FRecordUndoData(recordUndoData) {
    // Without a project, or with recording off, FOperation stays null, and processModification
    // then never calls record.
    if (FRecordUndoData && FProject)
        FOperation = std::make_unique<TCombinedOperation>(&FProject->getOperationHistory(), "");
}

// An operation that was not consumed goes with its data files.
TFrameModificationProcessing::~TFrameModificationProcessing() = default;

bool TFrameModificationProcessing::hasRecordedOperation() const {
    // A combined operation that exists but holds no part counts as nothing recorded.
    return FOperation && !FOperation->isEmpty();
}

std::unique_ptr<TCombinedOperation> TFrameModificationProcessing::consumeRecordedOperation() {
    // Afterwards FOperation is null, so later calls record nothing and hasRecordedOperation
    // returns false.
    return std::move(FOperation);
}

// For the colour plane: the colour frame when colour is edited, else the
// alpha frame when alpha is; for the alpha plane: the alpha frame.
TFrame* TFrameModificationProcessing::getFrame(TProjectLayer* layer, TFrameContainerType plane,
                                               int32_t frameNumber) const {
    if (plane == kAlpha) return layerFrame(layer, kAlpha, frameNumber);
    // When only alpha is edited, the colour request also yields the alpha frame: with planesToEdit
    // = {alpha}, colorFrame and alphaFrame in processModification are the same frame.
    if (FPlanesToEdit.contains(kColour)) return layerFrame(layer, kColour, frameNumber);
    if (FPlanesToEdit.contains(kAlpha)) return layerFrame(layer, kAlpha, frameNumber);
    return nullptr;
}

void TFrameModificationProcessing::restoreOutsideSelection(TProjectLayer* layer, int32_t frameNumber,
                                                           const TRectangle& area) {
    // Without a selection map no pixel lies outside a selection, so nothing is restored.
    const TBooleanMap* mask = FProject->getPixelSelection().getMap();
    if (!mask) return;
    // The two row buffers are made once per call and reused for every row of every edited plane.
    std::vector<uint8_t> restore(size_t(area.width));
    std::vector<uint8_t> row(size_t(area.width));
    for (TFrameContainerType plane : kAllPlaneTypes) {
        if (!FPlanesToEdit.contains(plane)) continue;
        const TFrame* backup = FProject->getPlaneBackupFrame(plane);
        TFrame* target = layerFrame(layer, plane, frameNumber);
        if (!backup || !target) continue;
        // The backup must cover the area, or there is nothing to put back.
        if (backup->getRectangle().getOverlay(area) != area) continue;
        for (int32_t y = area.top; y < area.top + area.height; ++y) {
            // Pixels beyond the mask's extent are not selected.
            std::fill(restore.begin(), restore.end(), uint8_t(0));
            // The mask is read for the row, and the bytes past its extent keep the zero written
            // above.
            mask->getAsBytes(area.left, y, area.width, restore.data());
            // Each flag is inverted so that it is 1 exactly at the unselected pixels, the ones to
            // take from the backup. For example, a mask row 0,1,1,0 gives 1,0,0,1, so only the
            // first and last pixels go back to their old values.
            for (uint8_t& flag : restore)
                flag = flag ? 0 : 1;
            // The old row is read from the backup and written into the target only where the flag
            // is set.
            backup->getPixels(area.left, y, row.data(), area.width);
            target->setPixels(area.left, y, row.data(), area.width, restore.data());
        }
    }
}

TRectangle TFrameModificationProcessing::processModification(const std::string& layerId, int32_t frameNumber,
                                                             const TRectangle& area,
                                                             TCanvasModificationProcessingOptions options) {
    if (!FProject) return TRectangle{};
    TRectangle clipped = area;
    // An area that lies wholly outside the project becomes empty here; the call then returns
    // before restoring, propagating or recording anything.
    clipped.clip(FProject->getSizeAsRectangle());
    if (clipped.isEmpty()) return TRectangle{};

    // The layer may be null, in which case both frames are null, and the services below are still
    // called with them.
    TProjectLayer* layer = FProject->getLayerStack().getLayerById(layerId);
    TFrame* colorFrame = getFrame(layer, kColour, frameNumber);
    TFrame* alphaFrame = getFrame(layer, kAlpha, frameNumber);
    TBooleanMap* modificationMap = &FProject->getModificationMap();

    // Restoring comes first, so that anti-aliasing, propagation and the record all see a frame in
    // which only selected pixels changed.
    if (FProject->isPixelSelectionEnabled() && options.contains(O::cmpoRestorByPixelSelection))
        restoreOutsideSelection(layer, frameNumber, clipped);

    // The result starts as the clipped area and only grows, through include, by what the later
    // steps touched.
    TRectangle result = clipped;

    // Anti-aliasing needs the global preset, the option and an installed service. The selection
    // map is passed only while pixel selection is enabled.
    if (appPresets.antiAlias && options.contains(O::fmpoAntiAliasing) && gServices.antiAliasFrameArea) {
        const TBooleanMap* selectionMap =
            FProject->isPixelSelectionEnabled() ? FProject->getPixelSelection().getMap() : nullptr;
        result.include(gServices.antiAliasFrameArea(
            colorFrame, alphaFrame, FProject->getPlaneBackupFrame(kColour),
            FProject->getPlaneBackupFrame(kAlpha), modificationMap, selectionMap, clipped));
    }

    // Exactly one propagation, the first that applies.
    TTileMapEngine* engine = FProject->getTileMapEngine();
    const auto& factories = getProjectPartFactories();
    // Pattern drawing wins over stereo and tile mapping. With cmpoPatternCopy no modification map
    // is passed, so the whole area is repeated rather than only the marked pixels.
    if ((options.contains(O::cmpoPatternDrawing) || options.contains(O::cmpoPatternCopy)) &&
        FProject->isPatternDrawingEnabled()) {
        if (gServices.applyPatternRepeat)
            gServices.applyPatternRepeat(*FProject->getPatternDrawProcessor(), colorFrame, alphaFrame,
                                         options.contains(O::cmpoPatternCopy) ? nullptr : modificationMap,
                                         clipped);
        // A repeat may reach any part of the canvas, so the result becomes the whole project. This
        // happens even when the pattern service is missing.
        result.include(FProject->getSizeAsRectangle());
    } else if (options.contains(O::cmpoSimpleStereoDrawing) && FProject->isStereoDrawingEnabled()) {
        TStereoDrawProcessor& stereo = *FProject->getStereoDrawProcessor();
        if (gServices.applyStereoDrawingAsCopy)
            gServices.applyStereoDrawingAsCopy(stereo, colorFrame, alphaFrame, modificationMap, clipped,
                                               false);
        if (gServices.recalculateRequiredSize)
            result.include(gServices.recalculateRequiredSize(stereo, clipped));
    } else if (FProject->isTileMappingEnabled() && engine && factories.isTileMapEngineInSyncMode &&
               factories.isTileMapEngineInSyncMode(*engine)) {
        // When the mode service is missing, modifyTiles is false, and only the cmpoTileMapping
        // path remains possible.
        const bool modifyTiles = gServices.getTileMapUpdateMode && gServices.getTileMapUpdateMode(*engine) ==
                                                                       TTileMapUpdateMode::tmumModifyTiles;
        if (options.contains(O::cmpoTileMappingPreview) && modifyTiles) {
            if (gServices.propagateCanvasChanges)
                gServices.propagateCanvasChanges(*engine, clipped, FProject->getSizeAsRectangle(),
                                                 modificationMap, layerId, frameNumber);
            if (gServices.getPropagatedArea) result.include(gServices.getPropagatedArea(*engine));
        } else if (options.contains(O::cmpoTileMapping) && gServices.processCanvasChange) {
            // A copy is passed because the broker may grow the rectangle it is given, while
            // clipped must stay as it was.
            TRectangle tileArea = clipped;
            // FOperation is null when nothing is recorded; otherwise the broker may add tile
            // operations into the same step.
            gServices.processCanvasChange(*FProject, layerId, frameNumber, brushUsed, tileArea,
                                          FOperation.get());
            result.include(tileArea);
        }
    }

    // The grown result is recorded, so the undo data also covers pixels changed by smoothing and
    // propagation. recordFrameUndoData is public, so a caller can leave a single call unrecorded
    // while FOperation still exists.
    if (recordFrameUndoData && FOperation) record(layerId, frameNumber, result);
    return result;
}

// Each call adds its own multi-frame part, so several processModification calls for one change
// become several parts of one combined operation.
void TFrameModificationProcessing::record(const std::string& layerId, int32_t frameNumber,
                                          const TRectangle& area) {
    // The pixels are changed already; the project's backup frames hold the
    // old ones. Only a change that was found, and could be written, becomes
    // part of the step: an empty or unwritable record would undo nothing.
    auto operation = std::make_unique<TMultiFrameOperation>(
        &FProject->getOperationHistory(), "", TMultiFrameOperationType::mfotModification, false);
    operation->beginStorage();
    const bool stored = operation->store(layerId, frameNumber, area, FPlanesToEdit);
    operation->endStorage();
    // FRecordFailed is never cleared, so a single failed record stays reported for the rest of
    // this processor's life.
    if (!stored)
        FRecordFailed = true;
    else if (operation->getContainsChanges())
        FOperation->addOperation(std::move(operation));
}

// ---------------------------------------------------------------------------

TPixelSelectionModificationProcessing::TPixelSelectionModificationProcessing(TProject* project,
                                                                             bool recordUndoData)
    : FProject(project), FRecordUndoData(recordUndoData) {}

TPixelSelectionModificationProcessing::~TPixelSelectionModificationProcessing() = default;

std::unique_ptr<TPixelSelectionOperation> TPixelSelectionModificationProcessing::consumeRecordedOperation() {
    return std::move(FPixelSelectionOperation);
}

TRectangle
TPixelSelectionModificationProcessing::processModification(const TRectangle& area,
                                                           TCanvasModificationProcessingOptions /*options*/) {
    if (!FProject) return TRectangle{};
    TRectangle clipped = area;
    clipped.clip(FProject->getSizeAsRectangle());
    if (clipped.isEmpty()) return TRectangle{};
    // Only the record from the last call is kept: with two calls, the first call's operation is
    // dropped by the reset below.
    if (FRecordUndoData) {
        auto operation = std::make_unique<TPixelSelectionOperation>(&FProject->getOperationHistory(), "");
        const bool stored = operation->storeModification(clipped, true);
        // A record that could not be written would undo nothing; an earlier
        // one is replaced either way.
        FPixelSelectionOperation.reset();
        if (stored && operation->getContainsChanges()) FPixelSelectionOperation = std::move(operation);
    }
    // The clipped area is returned whether or not anything was recorded.
    return clipped;
}

} // namespace qv

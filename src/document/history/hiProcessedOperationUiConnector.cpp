/*
 * Turns undone or redone operations into refresh events for the windows. processEvents lets one
 * operation post its own events right after its step. process clears the collected state, feeds
 * the operations to collect from last to first, then calls finish. collect tests the operation's
 * class against an ordered chain of casts and adds a canvas area, UI element flags or a frame to
 * switch to, and it recurses into combined and fixation operations. finish settles these into a
 * frame switch and posts at most one UI update event and one render event.
 */
#include "document/history/hiProcessedOperationUiConnector.h"

#include <memory>

#include "document/history/frames/hiDelayChangeOperation.h"
#include "document/history/frames/hiFrameDeleteOperation.h"
#include "document/history/frames/hiFrameInsertCopyOperation.h"
#include "document/history/frames/hiFrameInsertOperation.h"
#include "document/history/frames/hiFrameMoveOperation.h"
#include "document/history/frames/hiFramePositionRotateOperation.h"
#include "document/history/frames/hiFrameRangeSelectionChange.h"
#include "document/history/frames/hiFrameRevertOperation.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/project/hiChannelBitDepthOperation.h"
#include "document/history/project/hiGradientOperation.h"
#include "document/history/selection/hiFloatingSelectionFixateOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/history/selection/hiStencilChangeOperation.h"
#include "document/project/prProject.h"
#include "tilemap/hiTileEngineOperation.h"
#include "tilemap/hiTileMapLayerOperation.h"
#include "tilemap/hiTileMapOperation.h"

namespace qv {

namespace {

using E = TUiUpdateElements;

// dynamic_cast gives null for a null operation or one of another class, so each row of collect's
// chain simply fails for it.
template <class T> T* as(TProcessedOperation* operation) {
    return dynamic_cast<T*>(operation);
}

} // namespace

void TProcessedOperationUiConnector::processEvents(TProcessedOperation* operation, bool asUndo) {
    // A null operation is skipped.
    if (!operation) return;
    // Without an event queue the operation's own events are dropped and nothing else happens.
    if (TAppEventQueue* queue = getAppEventQueue()) operation->applyEvents(*queue, asUndo);
}

void TProcessedOperationUiConnector::process(TProcessedOperation* operation) {
    std::vector<TProcessedOperation*> operations;
    // A null operation leaves the list empty. process still clears the results and runs finish,
    // which then sends nothing.
    if (operation) operations.push_back(operation);
    process(operations);
}

void TProcessedOperationUiConnector::buildAndprocess(TProcessedOperation* operation) {
    if (!operation) return;
    // A temporary connector bound to the operation's project. What it collects is discarded when
    // it goes out of scope.
    TProcessedOperationUiConnector connector(operation->getProject());
    connector.process(operation);
}

void TProcessedOperationUiConnector::process(const std::vector<TProcessedOperation*>& operations) {
    // Each call starts clean, so an area, flags or a frame left by an earlier call on the same
    // connector are neither sent again nor switched to.
    FModifiedCanvasArea = TRectangle{};
    FLatestModifiedFrameIndex = -1;
    FUiUpdateElements = TUiUpdateElementsSet{};
    // From the last to the first, so that the frame of the first operation
    // that names one is the one that counts.
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        if (*it) collect(*it);
    // Everything gathered is sent only here, once, after all operations have been collected.
    finish();
}

// The rows are tried in this order and only the first that matches counts.
void TProcessedOperationUiConnector::collect(TProcessedOperation* operation) {
    // Since only the first matching row counts, a class that would match several rows gets only
    // the effects of the earliest one.
    if (auto* map = as<TTileMapOperation>(operation)) {
        addArea(map->getPixelArea());
        // Later collects overwrite this. Because process walks backwards, the value left is the
        // one from the operation nearest the front of the list.
        FLatestModifiedFrameIndex = map->getFrameNumber();
    } else if (as<TTileMapLayerOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueLayers});
    } else if (as<TClearTileMapsOperation>(operation)) {
        FUiUpdateElements.include(E::ueActiveFramePixelDisplay);
    } else if (as<TTileEngineOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueTileMappingEditOptions, E::ueTileLibrary});
    } else if (as<TPixelSelectionInvertOperation>(operation) || as<TPixelSelectionOperation>(operation)) {
        addElements({E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged});
    } else if (auto* bitmap = as<TBitmapOperation>(operation)) {
        addArea(bitmap->getAffectedOverallArea());
    } else if (as<TMultiBitmapOperation>(operation)) {
        FUiUpdateElements.include(E::ueActiveFramePixelDisplay);
    } else if (auto* frames = as<TMultiFrameOperation>(operation)) {
        // Only one frame's pixels changed: just its area is drawn again, and the frame becomes a
        // candidate for the active one only when the operation asks for it.
        if (frames->isSingleFrameBitmapModification()) {
            addArea(frames->overallArea);
            if (frames->switchToFrameWanted) FLatestModifiedFrameIndex = frames->getModifiedFrameIndex();
            FUiUpdateElements.include(E::ueColorPalettes);
        } else {
            // Several frames changed, so the whole display is refreshed and no area or frame is
            // recorded.
            addElements({E::ueActiveFramePixelDisplay, E::ueColorPalettes});
        }
    } else if (as<TMultiPaletteOperation>(operation) || as<TFrameOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueColorPalettes});
    } else if (auto* simple = as<TSimpleOperation>(operation)) {
        // Only these three simple operation types add anything. Any other type leaves the
        // collected state unchanged.
        switch (simple->getOperationType()) {
        case TSimpleOperationType::sotSpareFrameSwap:
            addElements({E::ueActiveFramePixelDisplay, E::ueColorPalettes});
            break;
        case TSimpleOperationType::sotEnableMask:
        case TSimpleOperationType::sotDisableMask:
            addElements({E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged});
            break;
        }
    } else if (auto* combined = as<TCombinedOperation>(operation)) {
        // Members are walked from last to first, as at the top level, so the first member that
        // names a frame decides it. A null member fails every cast and adds nothing.
        for (int32_t idx = combined->getCount() - 1; idx >= 0; --idx)
            collect(combined->getOperation(idx));
    } else if (as<TMultiLayerOperation>(operation)) {
        // finish later shrinks the set to this single element, so whatever else was collected no
        // longer matters.
        FUiUpdateElements.include(E::ueAllProjectElements);
    } else if (as<TPaletteOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueColorPalettes});
    } else if (as<TDelayChangeOperation>(operation)) {
        FUiUpdateElements.include(E::ueAnimationSettings);
    } else if (as<TGradientOperation>(operation)) {
        FUiUpdateElements.include(E::ueColorPalettes);
    } else if (as<TFrameDeleteOperation>(operation) || as<TFrameInsertCopyOperation>(operation) ||
               as<TFrameInsertOperation>(operation) || as<TFrameMoveOperation>(operation) ||
               as<TFramePositionRotateOperation>(operation)) {
        // Frame insertion, deletion, movement and rotation all share the same set that finish adds
        // after a frame switch.
        addElements(frameChangeUiUpdateElements);
    } else if (as<TFrameRevertOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueAnimationSettings, E::ueColorPalettes});
    } else if (as<TChannelBitDepthOperation>(operation)) {
        addElements({E::ueActiveFramePixelDisplay, E::ueColorPalettes});
    } else if (as<TStencilChangeOperation>(operation)) {
        addElements({E::ueCanvasOverlaysChanged, E::uePixelSelectionChanged});
    } else if (as<TFrameRangeSelectionChange>(operation)) {
        // Changing the selected frame range refreshes only the animation settings and does not
        // redraw the canvas.
        FUiUpdateElements.include(E::ueAnimationSettings);
    } else if (auto* fixation = as<TFloatingSelectionFixateOperation>(operation)) {
        // The pixels it wrote are those of its frame operation.
        if (TCombinedOperation* placed = fixation->getFrameOperation()) collect(placed);
    }
}

// The order matters here: the tile-map widening and the frame switch can both add elements, and
// those are checked before the area and the set are trimmed.
void TProcessedOperationUiConnector::finish() {
    // With tile maps a changed tile may show anywhere: the whole canvas is drawn.
    if (FProject && FProject->isTileMappingEnabled() && !FModifiedCanvasArea.isEmpty()) {
        FUiUpdateElements.include(E::ueActiveFramePixelDisplay);
        // Dropping the area avoids a second, partial render on top of the full display refresh.
        FModifiedCanvasArea = TRectangle{};
    }
    // Only a frame the project has can become the active one (frame 0, the
    // spare frame, is never switched to).
    if (FProject && FLatestModifiedFrameIndex >= 1 &&
        FLatestModifiedFrameIndex <= FProject->getFrameCount() &&
        FLatestModifiedFrameIndex != FProject->getActiveFrameIndex()) {
        // For example, with 5 frames and frame 2 active, a collected index of 4 makes frame 4
        // active. An index of 0, of 6 or of 2 changes nothing.
        FProject->setActiveFrameIndex(FLatestModifiedFrameIndex);
        addElements(frameChangeUiUpdateElements);
    }
    // A full display refresh already covers any partial area, so no separate render event is sent.
    if (FUiUpdateElements.contains(E::ueActiveFramePixelDisplay)) FModifiedCanvasArea = TRectangle{};
    if (FUiUpdateElements.contains(E::ueAllProjectElements))
        FUiUpdateElements = TUiUpdateElementsSet{E::ueAllProjectElements};
    TAppEventQueue* queue = getAppEventQueue();
    // Without a queue the results stay readable through the getters, but nothing is sent.
    if (!queue) return;
    if (!FUiUpdateElements.isEmpty()) queue->process(std::make_unique<TUiUpdateEvent>(FUiUpdateElements));
    // This is sent after the UI update, and only when some area survived the steps above.
    if (!FModifiedCanvasArea.isEmpty())
        queue->process(std::make_unique<TRenderCanvasEvent>(FModifiedCanvasArea));
}

} // namespace qv

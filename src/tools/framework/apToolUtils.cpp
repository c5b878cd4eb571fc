/*
 * Helpers shared by the drawing tools: they choose whether the tile-map grid or the lock grid
 * governs snapping, move dragged corners and free positions onto it, check that the selected
 * layers accept edits, and set up and run a flood-fill handler. getTileMapGrid is the building
 * block of getDotSnapGrid and correctSnapGridBounds. applyShapeFill first configures its handler
 * through prepareFillHandler, then hands it the fill mask and either the pixel selection or the
 * selected frame planes. In correctSnapGridBounds the tile-mapping check comes first, so a project
 * with tile mapping on never falls back to the lock grid there.
 */
#include "tools/framework/apToolUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "appframe/apDlgNotification.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "core/apGrid.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apShapeFillModeSettings.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrameContainer.h"
#include "tilemap/tmTileMapEngine.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apPaintModeSettings.h"

namespace qv {

namespace {

// How long the refusal of locked or hidden layers stays on screen.
constexpr int32_t kLayersRefusedNotificationMs = 5000;

// Writes the snapped pair back in the order the drag had.
void writeBackAxis(int32_t& start, int32_t& end, bool ascending, int32_t snapped1, int32_t snapped2) {
    // Sorting again keeps the pair ordered whatever order snapRectangle left it in. Example: a
    // drag from 30 to 10 is snapped to 8 and 32; ascending is false, so start becomes 32 and end
    // becomes 8.
    const int32_t low = std::min(snapped1, snapped2);
    const int32_t high = std::max(snapped1, snapped2);
    start = ascending ? low : high;
    end = ascending ? high : low;
}

} // namespace

// Tile mapping can be on while the engine is still null, so both are checked; grid is written only
// on success.
bool TToolUtils::getTileMapGrid(TProject& project, TGrid& grid) {
    if (!project.isTileMappingEnabled() || project.getTileMapEngine() == nullptr) return false;
    grid = project.getTileMapEngine()->getGrid();
    return true;
}

// tileGrid is the caller's storage and the returned pointer may point into it, so it must outlive
// any use of the result. In any update mode other than tmumPlaceTiles, or without the
// getTileMapUpdateMode service, the lock grid is tried next.
const TGrid* TToolUtils::getDotSnapGrid(TProject& project, TGrid& tileGrid) {
    if (project.isTileMappingEnabled()) {
        const TCanvasModificationServices& services = getCanvasModificationServices();
        TTileMapEngine* engine = project.getTileMapEngine();
        if (engine != nullptr && services.getTileMapUpdateMode != nullptr &&
            services.getTileMapUpdateMode(*engine) == TTileMapUpdateMode::tmumPlaceTiles &&
            getTileMapGrid(project, tileGrid))
            return &tileGrid;
    }
    const TSnapGrid& lockGrid = project.getLockGrid();
    // Enabled alone is not enough: without dotLines the dots are not snapped.
    if (lockGrid.Enabled && lockGrid.dotLines) return &lockGrid;
    return nullptr;
}

bool TToolUtils::isFloatingSelectionActive(const TProject& project) {
    // Without the factory hook no floating selection counts as active.
    const TProjectPartFactories& factories = getProjectPartFactories();
    const TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    return definition != nullptr && factories.isFloatingSelectionActive != nullptr &&
           factories.isFloatingSelectionActive(*definition);
}

bool TToolUtils::snapToTilePixelPos(TProject& project, TPoint& position) {
    if (!project.isTileMappingEnabled()) return false;
    TDrawingFramework* framework = getDrawingFramework();
    if (framework == nullptr || framework->getProjectParts() == nullptr) return false;
    const TProjectTileMappingState tiles = framework->getProjectParts()->getTileMappingState(project);
    // Refusing tile sizes below 1 also keeps the division in snap away from zero.
    if (!tiles.enabled || tiles.updateMode != TTileMapUpdateMode::tmumPlaceTiles || tiles.tileWidth < 1 ||
        tiles.tileHeight < 1)
        return false;
    // Rounded down, also left of and above the origin.
    auto snap = [](int32_t value, int32_t step) {
        // With tile width 16, 37 gives 32 and -1 gives -16, where integer division would give 0.
        return int32_t(std::floor(double(value) / double(step)) * double(step));
    };
    position = TPoint{snap(position.x, tiles.tileWidth), snap(position.y, tiles.tileHeight)};
    return true;
}

bool TToolUtils::ensureSelectedLayersCanBeModifiedOrComplain(TProject& project) {
    // With a floating selection active, layer locks and visibility are not checked at all.
    if (isFloatingSelectionActive(project)) return true;
    using TType = TProjectLayer::TLayerType;
    using TOption = TProjectLayerStack::TFilterOption;
    // Only multi-frame and single-frame layers count, and only those both unlocked and visible.
    const int32_t count = project.getLayerStack().getLayerCount(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{TType::ltMultiFrame, TType::ltSingleFrame},
        {TOption::foNotLocked, TOption::foVisible, TOption::foIncludeLayersOfSelectedGroups});
    if (count > 0) return true;
    // Without an event queue the refusal is silent, but the answer stays false.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TNotificationDisplayEvent>(
            TNotificationKind::nkError,
            getText("STRING_CONST.layerModification.error.allLayersLockedOrInvisible"),
            kLayersRefusedNotificationMs));
    return false;
}

bool TToolUtils::projectRequiresSnapGridAction(TProject& project) {
    return project.isTileMappingEnabled() || project.getLockGrid().Enabled;
}

bool TToolUtils::correctSnapGridBounds(TProject& project, TPoint& startPosition, TPoint& endPosition,
                                       int32_t objectWidth, int32_t objectHeight, bool autoEnlarge) {
    TGrid grid;
    if (project.isTileMappingEnabled()) {
        // Tile mapping on without an engine gives false, even when the lock grid is enabled.
        if (!getTileMapGrid(project, grid)) return false;
        // Only the local copy is changed; the engine's grid stays as it was.
        grid.setInbound(true);
        // The caller's autoEnlarge is overridden: with tiles, only a 1 x 1 object enlarges.
        autoEnlarge = objectWidth == 1 && objectHeight == 1;
    } else if (project.getLockGrid().Enabled) {
        // Copies only the TGrid part of the lock grid.
        grid = static_cast<const TGrid&>(project.getLockGrid());
    } else {
        return false;
    }

    int32_t x1 = std::min(startPosition.x, endPosition.x);
    int32_t x2 = std::max(startPosition.x, endPosition.x);
    int32_t y1 = std::min(startPosition.y, endPosition.y);
    int32_t y2 = std::max(startPosition.y, endPosition.y);
    // The direction is taken before snapping, because snapRectangle works on the sorted corners;
    // equal coordinates count as ascending.
    const bool ascendingX = endPosition.x >= startPosition.x;
    const bool ascendingY = endPosition.y >= startPosition.y;
    grid.snapRectangle(x1, y1, x2, y2, objectWidth, objectHeight, autoEnlarge);
    writeBackAxis(startPosition.x, endPosition.x, ascendingX, x1, x2);
    writeBackAxis(startPosition.y, endPosition.y, ascendingY, y1, y2);
    return true;
}

void TToolUtils::prepareFillHandler(TFloodFillHandler& fillHandler, TProject& project, bool inverseOperation,
                                    TPaintMode fillPaintMode, TShapeFillMode shapeFillMode,
                                    bool previewMode) {
    fillHandler.setBrush(getCurrentBrush());
    fillHandler.setShapeFillModeSettings(shapeFillModeSettings.get());
    fillHandler.setProject(&project);
    fillHandler.setInverseOperation(inverseOperation);
    // Without the shared UI values the handler keeps whatever colours and opacity it had.
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) {
        fillHandler.setForegroundColor(uint8_t(values->getForegroundDrawingColor()));
        fillHandler.setBackgroundColor(uint8_t(values->getBackgroundDrawingColor()));
        fillHandler.setOpacity255(values->getOpacity255(true));
    }
    fillHandler.setFillMode(shapeFillMode);
    fillHandler.setPaintMode(fillPaintMode);
    fillHandler.setPaintModeSettings(getPaintModeSettings());
    // A selection fill in paint mode keeps its modes even in a preview.
    if (shapeFillMode == TShapeFillMode::ftPaintMode && fillPaintMode == TPaintMode::PMSelection) return;
    // A preview cannot show what the direction or the whole outline decides.
    if (previewMode &&
        (isDirectionFillMode(shapeFillMode) || shapeFillMode == TShapeFillMode::ftOutlineGradient)) {
        // The handler's modes are replaced, so it no longer reports the caller's modes.
        fillHandler.setPaintMode(TPaintMode::PMPaint);
        fillHandler.setFillMode(TShapeFillMode::ftPaintMode);
    }
}

void TToolUtils::applyShapeFill(TProject& project, TBitmapBrush* /*brush*/, TBooleanMap& fillMap,
                                const TRectangle& area, TPoint directionStartPosition,
                                TPoint directionEndPosition, TPaintMode paintMode, TShapeFillMode fillMode,
                                bool inverseOperation, bool updateFillMap) {
    TFloodFillHandler handler;
    // previewMode is false, so a real fill keeps the direction and outline gradients.
    prepareFillHandler(handler, project, inverseOperation, paintMode, fillMode, false);
    handler.setDirectionStartPosition(directionStartPosition);
    handler.setDirectionEndPosition(directionEndPosition);
    // The mask and area must be set before either apply call.
    handler.prepareFillArea(&fillMap, area);
    if (paintMode == TPaintMode::PMSelection && fillMode == TShapeFillMode::ftPaintMode) {
        // Without a selection map, a selection fill changes nothing.
        if (TBooleanMap* selection = project.getPixelSelection().getMap())
            handler.applySelectionFill(*selection);
        return;
    }
    TFrame* color = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    // Null alpha reaches applyFilling whenever alpha is disabled.
    TFrame* alpha =
        project.isAlphaEnabled() ? project.getSelectedFramePlane(TFrameContainerType::fctAlpha) : nullptr;
    handler.applyFilling(color, alpha, project.getLayerStack().getPlaneEditMode(), updateFillMap);
}

} // namespace qv

#include "tools/framework/apFloodFillHandler.h"

#include <vector>

#include "core/apBooleanMap.h"
#include "core/apPolygon.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apPaintModeHandler.h"
#include "tools/framework/apStructureFillHandler.h"

namespace qv {

TRectangle TFloodFillHandler::detectAreaToFill(TBooleanMap& modificationMap, const TBooleanMap* mask,
                                               const TPolygon2d& polygon) {
    if (polygon.isEmpty()) return TRectangle::emptyRectangle();
    TRectangle area = polygon.getOverallArea();
    area.clip(modificationMap.getSize());
    if (area.isEmpty()) return TRectangle::emptyRectangle();
    const int32_t right = area.left + area.width - 1;
    TBoolArray scanLine;
    std::vector<uint8_t> row(static_cast<size_t>(area.width));
    std::vector<uint8_t> maskRow(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        scanLine.assign(size_t(area.width), false);
        polygon.generateScanLine(y, area.left, right, scanLine);
        if (mask != nullptr) mask->getAsBytes(area.left, y, area.width, maskRow.data());
        for (int32_t i = 0; i < area.width; ++i)
            row[size_t(i)] = scanLine[size_t(i)] && (mask == nullptr || maskRow[size_t(i)] != 0) ? 1 : 0;
        modificationMap.logicOr(area.left, y, area.width, row.data());
    }
    return area;
}

void TFloodFillHandler::prepareFillArea(TBooleanMap* fillArea, const TRectangle& minBoundArea) {
    FFillArea = fillArea;
    FAffectedArea = minBoundArea;
}

TRectangle TFloodFillHandler::getWorkArea() const {
    if (FFillArea == nullptr) return TRectangle::emptyRectangle();
    TRectangle area = FAffectedArea;
    area.clip(FFillArea->getSize());
    return area;
}

void TFloodFillHandler::applyFilling(TFrame* colorFrame, TFrame* alphaFrame, TPlaneEditMode planeEditMode,
                                     bool finalFill) {
    if (FAffectedArea.isEmpty()) return;
    if (FFillMode != TShapeFillMode::ftPaintMode)
        applyStructureFill(colorFrame, alphaFrame, planeEditMode, finalFill);
    else
        applyPaintModeFill(colorFrame, alphaFrame, planeEditMode);
}

void TFloodFillHandler::applyPaintModeFill(TFrame* colorFrame, TFrame* alphaFrame,
                                           TPlaneEditMode /*planeEditMode*/) {
    const TRectangle area = getWorkArea();
    if (area.isEmpty() || colorFrame == nullptr) return;
    TRectangle inFrame = area;
    inFrame.clip(colorFrame->getRectangle());
    if (inFrame.isEmpty()) return;
    if (alphaFrame != nullptr && (alphaFrame->getWidth() != colorFrame->getWidth() ||
                                  alphaFrame->getHeight() != colorFrame->getHeight()))
        alphaFrame = nullptr;

    TPaintModeFillHandler handler;
    handler.FPaintModeSettings = FPaintModeSettings;
    handler.FForegroundColor = FForegroundColor;
    handler.FBackgroundColor = FBackgroundColor;
    handler.FOpacity255 = FOpacity255;
    handler.prepare(FProject, colorFrame->getRgbTablePtr(), FPaintMode, FInverseOperation);

    const auto count = size_t(inFrame.width);
    std::vector<uint8_t> mask(count), color(count), alpha(count);
    for (int32_t y = inFrame.top; y < inFrame.top + inFrame.height; ++y) {
        FFillArea->getAsBytes(inFrame.left, y, inFrame.width, mask.data());
        colorFrame->getPixels(inFrame.left, y, color.data(), inFrame.width);
        if (alphaFrame != nullptr) alphaFrame->getPixels(inFrame.left, y, alpha.data(), inFrame.width);
        handler.apply(color.data(), alphaFrame != nullptr ? alpha.data() : nullptr, mask.data(),
                      inFrame.width, inFrame.left, y);
        if (alphaFrame != nullptr) alphaFrame->setPixels(inFrame.left, y, alpha.data(), inFrame.width);
        colorFrame->setPixels(inFrame.left, y, color.data(), inFrame.width);
    }
}

void TFloodFillHandler::applyStructureFill(TFrame* colorFrame, TFrame* alphaFrame,
                                           TPlaneEditMode /*planeEditMode*/, bool finalFill) {
    const TRectangle area = getWorkArea();
    if (area.isEmpty() || FProject == nullptr) return;
    TStructureFillHandler handler(FShapeFillModeSettings);
    handler.FOpacity255 = FOpacity255;
    handler.FForegroundColor = FForegroundColor;
    handler.FBackgroundColor = FBackgroundColor;
    // Tiles placed by the tile-map engine take the brush as it is, transparent pixels included.
    bool placesTiles = false;
    if (FProject->isTileMappingEnabled()) {
        const TCanvasModificationServices& services = getCanvasModificationServices();
        TTileMapEngine* engine = FProject->getTileMapEngine();
        placesTiles = engine != nullptr && services.getTileMapUpdateMode != nullptr &&
                      services.getTileMapUpdateMode(*engine) == TTileMapUpdateMode::tmumPlaceTiles;
    }
    handler.FReplace = placesTiles || FPaintMode == TPaintMode::PMReplace;
    handler.prepare(FProject, FBrush, FFillMode, FInverseOperation, finalFill);
    handler.apply(colorFrame, alphaFrame, *FFillArea, FDirectionStartPosition, FDirectionEndPosition, area);
}

void TFloodFillHandler::applySelectionFill(TBooleanMap& selection) {
    TRectangle area = getWorkArea();
    area.clip(selection.getSize());
    if (area.isEmpty()) return;
    std::vector<uint8_t> mask(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        FFillArea->getAsBytes(area.left, y, area.width, mask.data());
        if (FInverseOperation) {
            // logicAnd keeps the pixels whose byte is set: keep where the mask is clear.
            for (uint8_t& m : mask)
                m = m != 0 ? 0 : 1;
            selection.logicAnd(area.left, y, area.width, mask.data());
        } else {
            selection.logicOr(area.left, y, area.width, mask.data());
        }
    }
}

} // namespace qv

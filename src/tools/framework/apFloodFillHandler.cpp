/*
 * Fills a region that is given as a boolean map, into frame pixels or the pixel selection.
 * detectAreaToFill rasterises a polygon row by row into a modification map, optionally limited by
 * a mask, and returns its bounding box. prepareFillArea stores that map and area, and the fills
 * read them later: without a map getWorkArea is empty, and the paint-mode and selection fills then
 * do nothing. applyFilling chooses the structure fill or the paint-mode fill from FFillMode, and
 * the paint-mode fill writes mask runs straight into the frame when a plain single-colour paint is
 * enough.
 */
#include "tools/framework/apFloodFillHandler.h"

#include <cstring>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apPolygon.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apPaintModeHandler.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apStructureFillHandler.h"

namespace qv {

namespace {

// Writes color at every pixel of the area whose mask bit is set, a mask byte
// at a time (the area lies inside the frame and the mask).
void floodPaintMaskRuns(TFrame& frame, const TBooleanMap& mask, const TRectangle& area, uint8_t color) {
    // Mask bits are packed MSB-first, eight pixels per byte; frame rows are read with a stride of
    // the frame width, one byte per pixel.
    const int64_t rowBytes = mask.getInternalWidth() / 8;
    const int32_t right = area.left + area.width; // exclusive
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        const uint8_t* bits = mask.getBits() + int64_t(y) * rowBytes;
        uint8_t* pixels = frame.Picture.getPointer() + int64_t(y) * frame.getWidth();
        int32_t x = area.left;
        while (x < right) {
            const uint8_t byte = bits[x >> 3];
            // Whole-byte handling happens only at byte-aligned x where all eight pixels are inside
            // the area. Example: left 3, right 21: pixels 3–7 go bit by bit, the byte at 8 is
            // handled whole, and 16–20 go bit by bit because 16+8 exceeds 21.
            if ((x & 7) == 0 && x + 8 <= right) {
                if (byte == 0xFF) {
                    // A run of full bytes becomes one memset.
                    int32_t end = x + 8;
                    while (end + 8 <= right && bits[end >> 3] == 0xFF)
                        end += 8;
                    std::memset(pixels + x, color, size_t(end - x));
                    x = end;
                    continue;
                }
                if (byte != 0)
                    for (int32_t i = 0; i < 8; ++i)
                        if (byte & (0x80u >> i)) pixels[x + i] = color;
                x += 8;
                continue;
            }
            // Partial bytes at the edges are tested one bit at a time.
            if (byte & (0x80u >> (x & 7))) pixels[x] = color;
            ++x;
        }
    }
}

} // namespace

TRectangle TFloodFillHandler::detectAreaToFill(TBooleanMap& modificationMap, const TBooleanMap* mask,
                                               const TPolygon2d& polygon) {
    // An empty polygon, or one wholly outside the map, leaves the map untouched and returns an
    // empty rectangle.
    if (polygon.isEmpty()) return TRectangle::emptyRectangle();
    TRectangle area = polygon.getOverallArea();
    area.clip(modificationMap.getSize());
    if (area.isEmpty()) return TRectangle::emptyRectangle();
    const int32_t right = area.left + area.width - 1;
    TBoolArray scanLine;
    std::vector<uint8_t> row(static_cast<size_t>(area.width));
    std::vector<uint8_t> maskRow(static_cast<size_t>(area.width));
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        // Cleared before every row so it holds only this row's scan line.
        scanLine.assign(size_t(area.width), false);
        polygon.generateScanLine(y, area.left, right, scanLine);
        if (mask != nullptr) mask->getAsBytes(area.left, y, area.width, maskRow.data());
        for (int32_t i = 0; i < area.width; ++i)
            row[size_t(i)] = scanLine[size_t(i)] && (mask == nullptr || maskRow[size_t(i)] != 0) ? 1 : 0;
        // ORed in, so pixels marked earlier stay set; the returned area is the clipped bounding
        // box even when no pixel was set.
        modificationMap.logicOr(area.left, y, area.width, row.data());
    }
    return area;
}

// Only the pointer is kept, so the map has to outlive the later fills that read it.
void TFloodFillHandler::prepareFillArea(TBooleanMap* fillArea, const TRectangle& minBoundArea) {
    FFillArea = fillArea;
    FAffectedArea = minBoundArea;
}

// The work area is the stored area clipped to the fill map; with no map it is empty.
TRectangle TFloodFillHandler::getWorkArea() const {
    if (FFillArea == nullptr) return TRectangle::emptyRectangle();
    TRectangle area = FAffectedArea;
    area.clip(FFillArea->getSize());
    return area;
}

void TFloodFillHandler::applyFilling(TFrame* colorFrame, TFrame* alphaFrame, TPlaneEditMode planeEditMode,
                                     bool finalFill) {
    if (FAffectedArea.isEmpty()) return;
    // finalFill matters only for the structure fill.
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
    // An alpha frame of another size is dropped, so row reads in colour-frame coordinates stay
    // inside it.
    if (alphaFrame != nullptr && (alphaFrame->getWidth() != colorFrame->getWidth() ||
                                  alphaFrame->getHeight() != colorFrame->getHeight()))
        alphaFrame = nullptr;

    TPaintModeFillHandler handler;
    handler.setPaintModeSettings(FPaintModeSettings);
    handler.setForegroundColor(FForegroundColor);
    handler.setBackgroundColor(FBackgroundColor);
    handler.setOpacity255(FOpacity255);
    handler.prepare(FProject, colorFrame->getRgbTablePtr(), FPaintMode, FInverseOperation);

    // The plain paint of one colour needs no row buffers: whole bytes of the
    // mask become runs of the colour straight in the frame.
    const bool plainPaint = handler.getPaintMode() == TPaintMode::PMPaint && alphaFrame == nullptr &&
                            (FProject == nullptr || !FProject->isAlphaEnabled()) &&
                            (FPaintModeSettings == nullptr || !FPaintModeSettings->ditherWhileDrawing) &&
                            !handler.protectsTransparentPixels(TPaintMode::PMPaint) &&
                            !handler.protectsImagePixels();
    if (plainPaint) {
        floodPaintMaskRuns(*colorFrame, *FFillArea, inFrame,
                           handler.getInverseOperation() ? handler.getBackgroundColor()
                                                         : handler.getForegroundColor());
        return;
    }

    const auto count = size_t(inFrame.width);
    std::vector<uint8_t> mask(count), color(count), alpha(count);
    // Each row is read, changed in place by the handler and written back, with alpha written
    // before colour.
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
    handler.setOpacity255(FOpacity255);
    handler.setForegroundColor(FForegroundColor);
    handler.setBackgroundColor(FBackgroundColor);
    // Tiles placed by the tile-map engine take the brush as it is, transparent pixels included.
    bool placesTiles = false;
    if (FProject->isTileMappingEnabled()) {
        const TCanvasModificationServices& services = getCanvasModificationServices();
        TTileMapEngine* engine = FProject->getTileMapEngine();
        placesTiles = engine != nullptr && services.getTileMapUpdateMode != nullptr &&
                      services.getTileMapUpdateMode(*engine) == TTileMapUpdateMode::tmumPlaceTiles;
    }
    // Replace mode applies either when tiles are placed or when the paint mode is PMReplace.
    handler.setReplace(placesTiles || FPaintMode == TPaintMode::PMReplace);
    handler.prepare(FProject, FBrush, FFillMode, FInverseOperation, finalFill);
    handler.apply(colorFrame, alphaFrame, *FFillArea, FDirectionStartPosition, FDirectionEndPosition, area);
}

void TFloodFillHandler::applySelectionFill(TBooleanMap& selection) {
    TRectangle area = getWorkArea();
    area.clip(selection.getSize());
    // The work area is also clipped to the selection's size.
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

/*
 * Draws the brush preview into a layer's composite at the handle position, at each symmetric copy
 * and at each stereo copy. The source interface supplies the brush frames, the paint mode, the
 * positions and the selection mask. setHandlePosition stores the handle and flags a changed
 * origin. prepareRendering queues the brush rectangles as pending areas. render converts the brush
 * through the active layer's colour and alpha tables into ARGB rows and writes them according to
 * the plane edit mode. The overlay either borrows its source or owns it; setSource frees an owned
 * one when it is replaced.
 */
#include "canvas/laBrushOverlay.h"

#include <algorithm>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/suBmpUtils.h"

namespace qv {

namespace {

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

} // namespace

TBrushOverlay::TBrushOverlay(IBrushPreviewSource* source, TProject* project, std::string id)
    : TProjectOverlay(project, std::move(id)), FSource(source) {}

TBrushOverlay::TBrushOverlay(std::unique_ptr<IBrushPreviewSource> source, TProject* project, std::string id)
    : TProjectOverlay(project, std::move(id)), FOwnedSource(std::move(source)), FSource(FOwnedSource.get()) {}

TBrushOverlay::~TBrushOverlay() = default;

void TBrushOverlay::setSource(IBrushPreviewSource* source) {
    // Setting the owned source again keeps it. Any other value frees the owned one, so
    // FOwnedSource never lingers behind a different FSource.
    if (source != FOwnedSource.get()) FOwnedSource.reset();
    FSource = source;
}

void TBrushOverlay::setHandlePosition(const TFloatPoint& handlePosition) {
    TPoint origin = FBrushOrigin;
    // An empty handle position keeps the previous origin, so losing the cursor does not count as a
    // change.
    if (FSource != nullptr && !handlePosition.isEmpty()) origin = FSource->getBrushOrigin(handlePosition);
    // Only the rounded origin counts: a move of the handle that rounds to the same origin leaves
    // FHasChanged alone.
    if (!(origin == FBrushOrigin)) FHasChanged = true;
    FHandlePosition = handlePosition;
    FBrushOrigin = origin;
}

bool TBrushOverlay::isReplacing() const {
    return FSource != nullptr &&
           (FSource->getPaintMode() == TPaintMode::PMReplace || FSource->isTilePlacementToolActive());
}

std::unique_ptr<TRectangleList> TBrushOverlay::calculateBrushAreas() const {
    auto areas = std::make_unique<TRectangleList>();
    // Auto-join is off because render treats each rectangle as exactly one brush copy and takes
    // its width and height as the brush size. A joined rectangle would be larger than the brush.
    areas->setAutoJoin(false);
    if (FSource == nullptr || FHandlePosition.isEmpty()) return areas;
    const TFrame* brush = FSource->getBrushColorFrame();
    if (brush == nullptr) return areas;
    const int32_t width = brush->getWidth();
    const int32_t height = brush->getHeight();
    auto areaAt = [&](const TFloatPoint& position) {
        return TRectangle::fromValues(FSource->getBrushOrigin(position), width, height);
    };
    areas->add(areaAt(FHandlePosition));
    for (const TFloatPoint& position : FSource->getSymmetricPositions(FHandlePosition, width, height))
        areas->add(areaAt(position));
    // The count is taken before the loop, so only the original rectangles are duplicated. For
    // example, a brush with two symmetric copies gives 3 rectangles, and stereo adds 3 more for 6.
    if (const std::optional<int32_t> offset = FSource->getStereoOffset()) {
        const int32_t count = areas->getCount();
        for (int32_t i = 0; i < count; ++i) {
            TRectangle moved = areas->get(i);
            moved.move(*offset, 0);
            areas->add(moved);
        }
    }
    return areas;
}

void TBrushOverlay::prepareRendering() {
    if (FVisible && FHasChanged) addPendingRenderAreas(*calculateBrushAreas());
}

std::unique_ptr<TRectangleList> TBrushOverlay::getRenderAreas() const {
    return calculateBrushAreas();
}

bool TBrushOverlay::replacesLayerPixels(const TProjectLayer* layer) const {
    return layer != nullptr && layer->isActive() && isReplacing();
}

void TBrushOverlay::render(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, int32_t opacity,
                           const TRectangle& inProjectArea, TProjectLayer* layer, int32_t frameIndex) {
    if (!FVisible || FHandlePosition.isEmpty() || FSource == nullptr || layer == nullptr ||
        !layer->hasFrames())
        return;
    const TProjectLayerStack* stack = layer->getLayerStack();
    // Only the active layer of its own stack shows the brush.
    if (stack == nullptr || stack->getActiveLayer() != layer) return;
    const TFrame* brushColor = FSource->getBrushColorFrame();
    if (brushColor == nullptr) return;
    const TFrame* brushAlpha = FSource->getBrushAlphaFrame();
    // Replacing shows the brush at full strength. This is overridden below when colour-and-alpha
    // editing runs with alpha enabled.
    if (isReplacing()) opacity = 255;

    const TFramePlanes& planes = *layer->getFramePlanes();
    const TFrame* layerColor = planes.getFrame(kColor, frameIndex);
    const TFrame* layerAlpha = planes.getFrame(kAlpha, frameIndex);
    if (layerColor == nullptr) return;
    const bool alphaEnabled = stack->getEnabledPlanes().contains(kAlpha);
    const TPlaneTypeSet visible = stack->getVisiblePlanes();
    // When only alpha is visible, the layer is shown as gray levels.
    const bool onlyAlphaVisible = alphaEnabled && visible.contains(kAlpha) && !visible.contains(kColor);
    const TPlaneEditMode editMode =
        alphaEnabled ? stack->getPlaneEditMode() : TPlaneEditMode::pemColorAndAlpha;
    if (editMode == TPlaneEditMode::pemColorAndAlpha && alphaEnabled)
        opacity = FSource->getPaintingOpacity255();
    // Editing colour only while only alpha is shown would change nothing visible, so nothing is
    // drawn.
    if (editMode == TPlaneEditMode::pemColorOnly && onlyAlphaVisible) return;

    // Alpha levels: the layer's gray levels for a brush with an alpha plane,
    // else opaque but for the brush's transparent index.
    TByteArray8 alphaPalette{};
    // For each index, the red channel of the layer alpha frame's table is used as the alpha level.
    if (layerAlpha != nullptr && brushAlpha != nullptr) {
        for (int i = 0; i < 256; ++i)
            alphaPalette[i] = (*layerAlpha->getRgbTablePtr())[i].red;
    } else {
        alphaPalette.fill(255);
        const int32_t transparent = FSource->getBrushTransparentColor();
        // A negative or out-of-range transparent index leaves every level opaque.
        if (transparent >= 0 && transparent < 256) alphaPalette[size_t(transparent)] = 0;
    }
    TRGBTable8 colorPalette = *layerColor->getRgbTablePtr();
    // The colour table becomes the gray alpha levels, so the preview matches the alpha view.
    if (onlyAlphaVisible)
        for (int i = 0; i < 256; ++i)
            colorPalette[i] = TRGBTableEntry{alphaPalette[i], alphaPalette[i], alphaPalette[i], 0};
    // In alpha-only editing, or when the brush has no alpha frame, the colour frame's indices are
    // looked up in the alpha table. A size mismatch also falls back to the colour frame, so both
    // reads cover the same pixels.
    const TFrame* alphaSource =
        (editMode == TPlaneEditMode::pemAlphaOnly || brushAlpha == nullptr) ? brushColor : brushAlpha;
    if (alphaSource->getWidth() != brushColor->getWidth() ||
        alphaSource->getHeight() != brushColor->getHeight())
        alphaSource = brushColor;
    TIndexedBitmapAlphaTransparency source;
    source.setDataSource(brushColor->Picture.getPointer(), alphaSource->Picture.getPointer(),
                         brushColor->getWidth(), brushColor->getHeight(), colorPalette, alphaPalette);
    const TBooleanMap* mask =
        FSource->getPaintMode() == TPaintMode::PMSelection ? nullptr : FSource->getSelectionMask();

    const std::unique_ptr<TRectangleList> areas = calculateBrushAreas();
    std::vector<TPixelARGB> row;
    std::vector<uint8_t> maskBytes;
    for (int32_t i = 0; i < areas->getCount(); ++i) {
        const TRectangle brushArea = areas->get(i);
        TRectangle target = brushArea;
        TRectangle sourceRect = TRectangle::fromValues(0, 0, brushArea.width, brushArea.height);
        // sourceRect starts as the whole brush. The row reads below use its left and top as the
        // brush offset of the clipped target.
        target.clipAndDelta(sourceRect, inProjectArea);
        if (target.isEmpty()) continue;
        // destX and destY correspond to the top-left of inProjectArea. For example, an area left
        // of 100, destX 0 and target left 120 give x 20.
        const int32_t x = destX + target.left - inProjectArea.left;
        const int32_t y = destY + target.top - inProjectArea.top;
        row.resize(size_t(target.width));
        maskBytes.resize(size_t(target.width));
        for (int32_t r = 0; r < target.height; ++r) {
            source.getPixels(sourceRect.left, sourceRect.top + r, target.width, row.data());
            if (mask != nullptr) {
                std::fill(maskBytes.begin(), maskBytes.end(), uint8_t(0));
                // The mask is read at project coordinates of the target, not brush coordinates, so
                // each copy is cut where it lands.
                mask->getAsBytes(target.left, target.top + r, target.width, maskBytes.data());
                TBaseBitmap::clearPixelOpacity(row.data(), maskBytes.data(), target.width);
            }
            const int32_t dy = y + r;
            // Rows outside the bitmap are skipped. Horizontally, for example, x -3, width 10 and
            // bitmap width 5 give skip 3, runX 0 and count min(7, 5) = 5.
            if (dy < 0 || dy >= destBitmap.getHeight()) continue;
            int32_t runX = x, count = target.width, skip = 0;
            if (runX < 0) {
                skip = -runX;
                runX = 0;
            }
            count = std::min(count - skip, destBitmap.getWidth() - runX);
            if (count <= 0) continue;
            const TPixelARGB* pixels = row.data() + skip;
            // In alpha-only mode with only alpha visible, the gray row is written as colour,
            // because the view shows alpha as gray.
            switch (editMode) {
            case TPlaneEditMode::pemColorAndAlpha:
                destBitmap.combinePixels(runX, dy, count, pixels, opacity);
                break;
            case TPlaneEditMode::pemColorOnly:
                destBitmap.setPixelsColorOnly(runX, dy, count, pixels);
                break;
            case TPlaneEditMode::pemAlphaOnly:
                if (onlyAlphaVisible)
                    destBitmap.setPixelsColorOnly(runX, dy, count, pixels);
                else
                    destBitmap.setPixelsAlphaOnly(runX, dy, count, pixels);
                break;
            }
        }
    }
}

} // namespace qv

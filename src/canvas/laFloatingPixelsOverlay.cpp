/*
 * Draws a layer's floating pixels in one of two modes. In plain mode it wraps the data provider's
 * frames on each render and places them at a project offset. In transformation mode the mapper
 * writes the provider's frames into one shared set of work planes, and each render then reads from
 * those planes. prepareRendering marks the overlay as changed when the transformation's overall
 * hash moves, and it queues the render area. render holds the lock while it transforms and draws,
 * so bands take turns. After each transformation-mode render it stores both hashes and clears the
 * force flag, so later renders can reuse the work planes.
 */
#include "canvas/laFloatingPixelsOverlay.h"

#include <algorithm>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

} // namespace

TFloatingPixelsOverlay::TFloatingPixelsOverlay(TProject* project, std::string id)
    : TProjectOverlay(project, std::move(id)) {
    FVisible = false;
}

TFloatingPixelsOverlay::~TFloatingPixelsOverlay() {
    tearDown();
}

void TFloatingPixelsOverlay::setUp(std::shared_ptr<ILayerDataProvider> layerDataProvider,
                                   std::shared_ptr<ITransformationProvider> transformationProvider,
                                   std::shared_ptr<ITransformationMapper> transformationMapper) {
    FRenderMode = TRenderMode::rmTransformation;
    FLayerDataProvider = std::move(layerDataProvider);
    FTransformationProvider = std::move(transformationProvider);
    FTransformationMapper = std::move(transformationMapper);
    // tearDown drops the work planes, so a set-up that follows a tear-down makes them again here.
    if (FFramePlanes == nullptr) FFramePlanes = std::make_unique<TFramePlanes>(true);
    FLayerIdOfFramePlanes.clear();
    // Zeroed hashes and the force flag make sure the first render after this set-up transforms,
    // even when the hashes happen to match earlier values.
    FPreviousTransformationHashMoveIgnoring = 0;
    FPreviousTransformationHashOverall = 0;
    FForceTransformation = true;
    FHasChanged = true;
    setVisible(true);
}

void TFloatingPixelsOverlay::setUp(std::shared_ptr<ILayerDataProvider> layerDataProvider) {
    // Only the mode and the provider are replaced; transformation providers, work planes and
    // hashes stay until tearDown or the next transformation set-up.
    FRenderMode = TRenderMode::rmPlain;
    FLayerDataProvider = std::move(layerDataProvider);
    FHasChanged = true;
    setVisible(true);
}

void TFloatingPixelsOverlay::tearDown() {
    FLayerDataProvider.reset();
    FTransformationProvider.reset();
    FFramePlanes.reset();
    FLayerIdOfFramePlanes.clear();
    // The plain offset starts again from the origin, so a later plain set-up draws at 0,0 until a
    // new offset is given.
    FPlainModeOffset = TPoint{0, 0};
    FForceTransformation = false;
    setVisible(false);
}

void TFloatingPixelsOverlay::setPlainModeOffset(TPoint value) {
    if (value == FPlainModeOffset) return;
    FPlainModeOffset = value;
    FHasChanged = true;
}

void TFloatingPixelsOverlay::setForceTransformation(bool value) {
    if (value == FForceTransformation) return;
    FForceTransformation = value;
    FHasChanged = true;
}

bool TFloatingPixelsOverlay::isReady() const {
    if (FLayerDataProvider == nullptr) return false;
    // Plain mode needs only the layer data; transformation mode also needs both the provider and
    // the mapper.
    return FRenderMode == TRenderMode::rmPlain ||
           (FTransformationProvider != nullptr && FTransformationMapper != nullptr);
}

TRectangle TFloatingPixelsOverlay::getRenderArea() const {
    if (FRenderMode == TRenderMode::rmPlain) {
        if (FLayerDataProvider == nullptr) return TRectangle::emptyRectangle();
        // A plain render area is the provider's size placed at the plain offset; for example, a
        // 40x30 selection at offset (10, 5) covers x 10..49 and y 5..34.
        return TRectangle::fromValues(FPlainModeOffset.x, FPlainModeOffset.y, FLayerDataProvider->getWidth(),
                                      FLayerDataProvider->getHeight());
    }
    return FTransformationProvider != nullptr ? FTransformationProvider->getEffectiveTargetArea()
                                              : TRectangle::emptyRectangle();
}

bool TFloatingPixelsOverlay::updateFramePlanes() {
    // Plain mode has no work planes to size.
    if (FRenderMode != TRenderMode::rmTransformation || !isReady()) return false;
    if (FFramePlanes == nullptr) FFramePlanes = std::make_unique<TFramePlanes>(true);
    const TRectangle target = FTransformationProvider->getEffectiveTargetArea();
    // A negative target size is treated as zero, so the planes never get negative dimensions.
    const int32_t width = std::max(target.width, 0);
    const int32_t height = std::max(target.height, 0);
    const bool sizeChanged = FFramePlanes->getWidth() != width || FFramePlanes->getHeight() != height;
    // The planes are resized when their size, their plane set or their frame count differs from
    // what is needed, but only a size change is reported; callers use that to force a fresh
    // transformation.
    if (sizeChanged || FFramePlanes->getFramePlanes() != FLayerDataProvider->getEnabledFramePlanes() ||
        FFramePlanes->getFrameCount() != 1)
        FFramePlanes->setDimensions(FLayerDataProvider->getEnabledFramePlanes(), width, height, 1);
    return sizeChanged;
}

void TFloatingPixelsOverlay::prepareRendering() {
    if (!isReady() || !isVisible()) return;
    // The overall hash includes moves, so even a plain move of the transformation marks the
    // overlay as changed and queues a redraw.
    if (FRenderMode == TRenderMode::rmTransformation &&
        FTransformationProvider->getHash(false) != FPreviousTransformationHashOverall)
        FHasChanged = true;
    if (!FHasChanged) return;
    // Resized planes hold no valid pixels, so the next render must transform again.
    if (updateFramePlanes()) FForceTransformation = true;
    addPendingRenderArea(getRenderArea());
}

std::unique_ptr<TBaseBitmap> TFloatingPixelsOverlay::createLayerBitmap(TProjectLayer& layer,
                                                                       TFramePlanes& planes,
                                                                       int32_t transparentColor,
                                                                       int32_t frameIndex) const {
    // Frame 1 of the planes passed in is read; the work planes and the wrapped frames hold one
    // frame only.
    TFramePlanes& layerPlanes = *layer.getFramePlanes();
    const TPlaneTypeSet visible =
        layer.getLayerStack() != nullptr ? layer.getLayerStack()->getVisiblePlanes() : TPlaneTypeSet{kColour};
    const bool layerAlpha = layerPlanes.contains(kAlpha);
    const TFrame* layerColour = layerPlanes.getFrame(kColour, frameIndex);
    const TFrame* layerAlphaFrame = layerAlpha ? layerPlanes.getFrame(kAlpha, frameIndex) : nullptr;
    const TRGBTable8* colourTable = layerColour != nullptr ? layerColour->getRgbTablePtr() : nullptr;
    const bool onlyAlpha = visible.contains(kAlpha) && !visible.contains(kColour);
    const bool onlyColour = visible.contains(kColour) && !visible.contains(kAlpha);

    // When only the alpha plane is visible, the alpha frame is shown through its own colour table.
    if (onlyAlpha && layerAlphaFrame != nullptr && planes.contains(kAlpha))
        return planes.createBitmapAdapter(1, -1, TPlaneTypeSet{kAlpha}, layerAlphaFrame->getRgbTablePtr(),
                                          nullptr);
    // When only colour is visible on a layer that has alpha, the colour plane is drawn without the
    // alpha levels.
    if (onlyColour && layerAlpha)
        return planes.createBitmapAdapter(1, -1, TPlaneTypeSet{kColour}, colourTable, nullptr);
    // The level of an alpha index is the red channel of its entry; read here
    // without touching the frame's cache, which other bands may read too.
    TByteArray8 grays{};
    const TByteArray8* alphaTable = nullptr;
    if (layerAlphaFrame != nullptr) {
        for (size_t i = 0; i < grays.size(); ++i)
            grays[i] = (*layerAlphaFrame->getRgbTablePtr())[i].red;
        alphaTable = &grays;
    }
    // Otherwise both planes are combined, using the provider's transparent index and, when there
    // is an alpha frame, the red levels gathered above.
    return planes.createBitmapAdapter(1, transparentColor, planes.getFramePlanes(), colourTable, alphaTable);
}

void TFloatingPixelsOverlay::render(TBaseBitmap& destBitmap, int32_t destX, int32_t destY,
                                    int32_t /*opacity*/, const TRectangle& inProjectArea,
                                    TProjectLayer* layer, int32_t frameIndex) {
    if (!isReady() || !isVisible() || layer == nullptr || !layer->hasFrames()) return;
    std::shared_ptr<IFrameProvider> frames = FLayerDataProvider->getFrames(layer->getId());
    if (frames == nullptr) return;
    const bool transformation = FRenderMode == TRenderMode::rmTransformation;
    // Plain mode builds its own wrapper on each call and needs no lock; transformation mode shares
    // FFramePlanes and the hashes with other bands.
    std::unique_lock<std::mutex> guard(FTransformationLock, std::defer_lock);
    if (transformation) guard.lock();

    TRectangle target;
    TRectangle source;
    bool sizeChanged = false;
    if (!transformation) {
        target = getRenderArea();
        source = TRectangle::fromValues(0, 0, frames->getFrameWidth(), frames->getFrameHeight());
    } else {
        // The planes are sized under the lock, so a band never reads planes that another band is
        // resizing.
        sizeChanged = updateFramePlanes();
        target = FTransformationProvider->getEffectiveTargetArea();
        source = TRectangle::fromValues(0, 0, FFramePlanes->getWidth(), FFramePlanes->getHeight());
    }
    // The target is cut to the band's area and the source is moved by the same amount, so both
    // stay aligned.
    target.clipAndDelta(source, inProjectArea);
    if (target.isEmpty() || source.isEmpty()) return;
    // Destination position is the target's offset within the band's area, added to the band's
    // origin.
    const int32_t toX = destX + target.left - inProjectArea.left;
    const int32_t toY = destY + target.top - inProjectArea.top;

    std::unique_ptr<TFramePlanes> wrapped;
    TFramePlanes* planes = nullptr;
    uint32_t moveIgnoringHash = 0;
    if (transformation) {
        moveIgnoringHash = FTransformationProvider->getHash(true);
        // Changes that only move the transformation leave the move-ignoring hash the same, so the
        // pixels already in the work planes are reused and only their target position changes.
        if (FLayerIdOfFramePlanes != layer->getId() || FForceTransformation || sizeChanged ||
            moveIgnoringHash != FPreviousTransformationHashMoveIgnoring) {
            FTransformationMapper->transform(*FTransformationProvider, *frames, *FFramePlanes, 1);
            FLayerIdOfFramePlanes = layer->getId();
        }
        planes = FFramePlanes.get();
    } else {
        // Plain mode wraps the provider's colour and alpha frames on each call instead of copying
        // them.
        wrapped = TFramePlanes::createAround(frames->getFrame(kColour), frames->getFrame(kAlpha));
        planes = wrapped.get();
    }

    std::unique_ptr<TBaseBitmap> view =
        createLayerBitmap(*layer, *planes, frames->getTransparentColorIndex(), frameIndex);
    if (view != nullptr) {
        // The layer's effective opacity in percent is scaled to 0..255; for example, 50 gives 127.
        const int32_t layerOpacity = layer->calculateEffectiveOpacity() * 255 / 100;
        // The part of the row inside the destination bitmap.
        const int32_t skip = std::max(0, -toX);
        // For example, with toX = -3, source width 20 and a destination 100 wide, skip is 3 and
        // count is min(17, 100) = 17.
        const int32_t count = std::min(source.width - skip, destBitmap.getWidth() - (toX + skip));
        if (count > 0) {
            std::vector<TPixelARGB> row(static_cast<size_t>(count));
            for (int32_t r = 0; r < source.height; ++r) {
                const int32_t y = toY + r;
                // Rows outside the destination are skipped one at a time, because source.height is
                // not clipped to the destination.
                if (y < 0 || y >= destBitmap.getHeight()) continue;
                view->getPixels(source.left + skip, source.top + r, count, row.data());
                destBitmap.combinePixels(toX + skip, y, count, row.data(), layerOpacity);
            }
        }
    }

    if (transformation) {
        // The hashes are stored only after drawing, so prepareRendering compares the next state
        // against what was actually rendered.
        FPreviousTransformationHashMoveIgnoring = moveIgnoringHash;
        FPreviousTransformationHashOverall = FTransformationProvider->getHash(false);
        FForceTransformation = false;
    }
}

} // namespace qv

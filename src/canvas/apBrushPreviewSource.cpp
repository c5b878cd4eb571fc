/*
 * Each answer comes from whichever source owns it: the current brush for the frames, transparent
 * colour and origin, the drawing framework for the paint mode and tile placement, the tool manager
 * for the tool in use, the shared UI values for the opacity, and the project for symmetry, stereo
 * drawing and selection. When a source is missing, the answer falls back to a neutral value: null
 * frames, transparent colour -1, the handle rounded down, plain painting, no tile placement, no
 * symmetric copies, no stereo offset, no mask and opacity 255.
 */
#include "canvas/apBrushPreviewSource.h"

#include <cstdint>

#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/apDrawingFramework.h"
#include "core/apSymmetry.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apToolManager.h"

namespace qv {

const TFrame* TBrushPreviewSource::getBrushColorFrame() const {
    const TBitmapBrush* brush = getCurrentBrush();
    return brush != nullptr ? brush->getCurrentFrame(TFrameContainerType::fctIndexedColor) : nullptr;
}

const TFrame* TBrushPreviewSource::getBrushAlphaFrame() const {
    const TBitmapBrush* brush = getCurrentBrush();
    // A brush without an alpha plane gives null, just as no brush does.
    if (brush == nullptr || !brush->getFramePlanes().contains(TFrameContainerType::fctAlpha)) return nullptr;
    return brush->getCurrentFrame(TFrameContainerType::fctAlpha);
}

int32_t TBrushPreviewSource::getBrushTransparentColor() const {
    const TBitmapBrush* brush = getCurrentBrush();
    return brush != nullptr ? brush->getTransparentColor() : -1;
}

TPoint TBrushPreviewSource::getBrushOrigin(const TFloatPoint& handlePosition) const {
    const TBitmapBrush* brush = getCurrentBrush();
    // The same origin the brush tools paint at, so the preview covers the
    // pixels a click there changes.
    return brush != nullptr ? brush->getOrigin(handlePosition, true) : handlePosition.intPoint(false);
}

TPaintMode TBrushPreviewSource::getPaintMode() const {
    const TDrawingFramework* framework = getDrawingFramework();
    return framework != nullptr ? framework->getPaintMode() : TPaintMode::PMPaint;
}

bool TBrushPreviewSource::isTilePlacementToolActive() const {
    const TDrawingFramework* framework = getDrawingFramework();
    return framework != nullptr && framework->isTilePlacementToolInUse();
}

std::vector<TFloatPoint> TBrushPreviewSource::getSymmetricPositions(const TFloatPoint& handlePosition,
                                                                    int32_t brushWidth,
                                                                    int32_t brushHeight) const {
    std::vector<TFloatPoint> positions;
    // No project, or symmetry switched off, gives an empty list.
    if (FProject == nullptr || !FProject->getSymmetry().getEnabled()) return positions;
    const TToolManager* manager = getToolManager();
    const auto* tool =
        manager != nullptr ? dynamic_cast<const TBrushDrawTool*>(manager->getActiveTool(false)) : nullptr;
    // The dynamic_cast yields null for any tool that is not a brush-drawing tool, so other tools
    // never show symmetric copies; a brush tool also needs its symmetry display switched on.
    if (tool == nullptr || !tool->getShowBrushSymmentry()) return positions;
    // A copy: the project's symmetry keeps the points of its own last calculation.
    TSymmetry symmetry;
    symmetry.assign(FProject->getSymmetry());
    symmetry.calculatePoints(handlePosition, brushWidth, brushHeight);
    // Counting starts at 1, so the first result point is left out: 4 result points give 3
    // positions.
    for (int32_t i = 1; i < symmetry.getResultPointCount(); ++i)
        positions.push_back(symmetry.getPoint(i));
    return positions;
}

std::optional<int32_t> TBrushPreviewSource::getStereoOffset() const {
    if (FProject == nullptr || !FProject->isStereoDrawingEnabled()) return std::nullopt;
    const TStereoDrawProcessor* stereo = FProject->getStereoDrawProcessor();
    if (stereo == nullptr || !stereo->hasValidSplit()) return std::nullopt;
    const int64_t shift = stereo->getXShift();
    // A 64-bit shift is used only when it fits in int32: a shift of 3,000,000,000 gives no offset
    // rather than a wrapped value.
    if (shift < INT32_MIN || shift > INT32_MAX) return std::nullopt;
    return int32_t(shift);
}

const TBooleanMap* TBrushPreviewSource::getSelectionMask() const {
    if (FProject == nullptr || !FProject->isPixelSelectionEnabled()) return nullptr;
    return FProject->getPixelSelection().getMap();
}

int32_t TBrushPreviewSource::getPaintingOpacity255() const {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // Without the shared UI values, the opacity is full (255).
    return values != nullptr ? values->getOpacity255(true) : 255;
}

std::unique_ptr<IBrushPreviewSource> createBrushPreviewSource(TProject* project) {
    return std::make_unique<TBrushPreviewSource>(project);
}

} // namespace qv

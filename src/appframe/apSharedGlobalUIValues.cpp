#include "appframe/apSharedGlobalUIValues.h"

#include <cmath>
#include <memory>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/apPenPressureEvents.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apPenPressureTranslator.h"

namespace qv {

namespace {
std::unique_ptr<TSharedGlobalUIValues> gSharedGlobalUIValues;
}

bool TSharedGlobalUIValues::isAlphaPlaneEdited() {
    const TProject* project = getCurrentProject();
    return project && project->FLayerStack->getMainEditPlane() == TFrameContainerType::fctAlpha;
}

int32_t TSharedGlobalUIValues::getForegroundDrawingColor() const {
    return isAlphaPlaneEdited() ? FAlphaPlaneForegroundDrawingColor : FColorPlaneForegroundDrawingColor;
}

int32_t TSharedGlobalUIValues::getBackgroundDrawingColor() const {
    return isAlphaPlaneEdited() ? FAlphaPlaneBackgroundDrawingColor : FColorPlaneBackgroundDrawingColor;
}

void TSharedGlobalUIValues::setForegroundDrawingColor(int32_t index) {
    if (isAlphaPlaneEdited())
        FAlphaPlaneForegroundDrawingColor = index;
    else
        FColorPlaneForegroundDrawingColor = index;
    FForceForegroundColorTransparent = false;
    if (TProject* project = getCurrentProject()) {
        if (TGradient* gradient = project->getGradients().getSelectedGradient()) {
            const int32_t position = gradient->getPositionOfColor(index);
            if (position >= 0) gradient->setCycleIndex(position);
        }
    }
}

void TSharedGlobalUIValues::setBackgroundDrawingColor(int32_t index) {
    if (isAlphaPlaneEdited())
        FAlphaPlaneBackgroundDrawingColor = index;
    else
        FColorPlaneBackgroundDrawingColor = index;
    FForceBackgroundColorTransparent = false;
}

bool TSharedGlobalUIValues::isColorTransparent(int32_t alphaPlaneValue, int32_t colorPlaneIndex,
                                               bool forced) const {
    const TProject* project = getCurrentProject();
    if (!project) return forced;
    // An index outside 0..255 is no palette index and so never transparent.
    auto transparent = [project](int32_t index) {
        return index >= 0 && index <= 255 && project->isIndexTransparent(static_cast<uint8_t>(index));
    };
    if (isAlphaPlaneEdited()) return transparent(alphaPlaneValue);
    return forced || transparent(colorPlaneIndex);
}

bool TSharedGlobalUIValues::isForegroundColorTransparent() const {
    return isColorTransparent(FAlphaPlaneForegroundDrawingColor, FColorPlaneForegroundDrawingColor,
                              FForceForegroundColorTransparent);
}

bool TSharedGlobalUIValues::isBackgroundColorTransparent() const {
    return isColorTransparent(FAlphaPlaneBackgroundDrawingColor, FColorPlaneBackgroundDrawingColor,
                              FForceBackgroundColorTransparent);
}

int32_t TSharedGlobalUIValues::getOpacity255(bool ignorePressure) const {
    if (!useOpacity) return 255;
    int32_t percent = opacity100;
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    if (!ignorePressure && translator && translator->canApplyOpacity())
        percent = translator->getOpacityValue(opacity100);
    return static_cast<int32_t>(std::round(percent * 255.0 / 100.0));
}

void TSharedGlobalUIValues::penPressureChange(double newPressure) {
    pressure = newPressure;
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TPenPressureChangeEvent>(newPressure));
}

void createSharedGlobalUIValues() {
    gSharedGlobalUIValues = std::make_unique<TSharedGlobalUIValues>();
}

void freeSharedGlobalUIValues() {
    gSharedGlobalUIValues.reset();
}

TSharedGlobalUIValues* getSharedGlobalUIValues() {
    return gSharedGlobalUIValues.get();
}

} // namespace qv

/*
 * Implements the shared drawing values and holds one process-wide instance plus two sets of
 * installed callbacks in file-local globals. Every project question goes through
 * sharedValuesHaveProject first. Without installed queries or a current project, the values act as
 * if the colour plane were edited and only the forced flags decide transparency. Setting a
 * foreground colour can move the selected gradient, and a pen pressure change becomes an event on
 * the application queue.
 */
#include "appframe/apSharedGlobalUIValues.h"

#include <cmath>
#include <memory>

#include "events/apAppEventQueue.h"
#include "events/apPenPressureEvents.h"

namespace qv {

namespace {
std::unique_ptr<TSharedGlobalUIValues> gSharedGlobalUIValues;
TSharedGlobalUIValueProjectQueries gSharedValueProjectQueries;
TPressureOpacitySource gSharedValuePressureOpacity = nullptr;

bool sharedValuesHaveProject() {
    // A missing callback counts as no project, so each query is checked for null before it is
    // called.
    return gSharedValueProjectQueries.hasCurrentProject && gSharedValueProjectQueries.hasCurrentProject();
}
} // namespace

void setSharedGlobalUIValueProjectQueries(const TSharedGlobalUIValueProjectQueries& queries) {
    gSharedValueProjectQueries = queries;
}

void setPressureOpacitySource(TPressureOpacitySource source) {
    gSharedValuePressureOpacity = source;
}

bool TSharedGlobalUIValues::isAlphaPlaneEdited() {
    return sharedValuesHaveProject() && gSharedValueProjectQueries.isAlphaPlaneEdited &&
           gSharedValueProjectQueries.isAlphaPlaneEdited();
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
    // The index is passed on as given, and the project side decides whether its gradient holds it.
    if (sharedValuesHaveProject() && gSharedValueProjectQueries.followColorInSelectedGradient)
        gSharedValueProjectQueries.followColorInSelectedGradient(index);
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
    // Without a project, only the forced flag counts.
    if (!sharedValuesHaveProject()) return forced;
    // An index outside 0..255 is no palette index and so never transparent.
    auto transparent = [](int32_t index) {
        return index >= 0 && index <= 255 && gSharedValueProjectQueries.isIndexTransparent &&
               gSharedValueProjectQueries.isIndexTransparent(static_cast<uint8_t>(index));
    };
    // While the alpha plane is edited the forced flag is ignored and the alpha value itself is
    // tested as a palette index. With the default alpha foreground of 255, the answer is whether
    // index 255 is transparent.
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
    // The pressure source receives the set percentage and may return any other one. Without a
    // source the set value is used.
    if (!ignorePressure && gSharedValuePressureOpacity) percent = gSharedValuePressureOpacity(opacity100);
    // Example: opacity100 = 50 gives 50 x 255 / 100 = 127.5, which rounds to 128.
    return static_cast<int32_t>(std::round(percent * 255.0 / 100.0));
}

void TSharedGlobalUIValues::penPressureChange(double newPressure) {
    // The value is stored before the event is processed, so handlers that call getPressure see the
    // new value. With no queue, only the value changes.
    pressure = newPressure;
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TPenPressureChangeEvent>(newPressure));
}

void createSharedGlobalUIValues() {
    // Assigning destroys any earlier instance, so a second call drops the old values.
    gSharedGlobalUIValues = std::make_unique<TSharedGlobalUIValues>();
}

void freeSharedGlobalUIValues() {
    gSharedGlobalUIValues.reset();
}

TSharedGlobalUIValues* getSharedGlobalUIValues() {
    return gSharedGlobalUIValues.get();
}

} // namespace qv

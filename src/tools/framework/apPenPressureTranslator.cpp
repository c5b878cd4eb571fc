/*
 * Converts tablet pen pressure into drawing values and brush changes, reading its limits from the
 * pen-tablet section of the application presets on every call. Reports enter through
 * processPressureReport or setPressure, which apply the lock rule. The getters then map the stored
 * pressure linearly between a setting's minScale and maxScale through the static
 * mapPressureToPercent. Each canApply check tests the setting's enabled flag, a present tablet and
 * a tool that takes pressure. The apply methods change a TBitmapBrush in place and send brush
 * events through the application event queue.
 */
#include "tools/framework/apPenPressureTranslator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace {

// The process-wide translator: create and install replace it, free destroys it, and
// getPenPressureTranslator hands out a non-owning pointer.
std::unique_ptr<TPenPressureTranslator> gPenPressureTranslator;
std::function<bool()> gActiveToolPressureQuery;

// Halves away from zero, kept within 32 bits.
int32_t roundToInt(double value) {
    // Clamping before the cast keeps the conversion defined for doubles beyond 32 bits; 3e9 gives
    // 2147483647.
    return static_cast<int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

} // namespace

TPenPressureTranslator::TPenPressureTranslator() = default;

TPenPressureTranslator::~TPenPressureTranslator() = default;

// Read from the shared presets on every call, so changed presets apply at the next query.
const TPenTabletSettings& TPenPressureTranslator::settings() {
    return appPresets.penTabletSettings;
}

void TPenPressureTranslator::setActiveToolPressureQuery(std::function<bool()> query) {
    gActiveToolPressureQuery = std::move(query);
}

void TPenPressureTranslator::setPressure(double x) {
    // Taken when unlocked, rising or zero. Locked example: at 0.6 a report of 0.4 is refused and
    // stored. A later 0.7 is then taken, and the stored 0.4 stays until another refused value or a
    // 0 replaces it. A 0 clears the stored value, so unlocking after the pen lifted brings back
    // nothing old.
    if (!FLockPressure || x > FPressure || x == 0) {
        FPressure = x;
        if (x == 0) FPressureStoredWhileLock = 0;
    } else {
        FPressureStoredWhileLock = x;
    }
}

void TPenPressureTranslator::setLockPressure(bool value) {
    FLockPressure = value;
    // The lock is cleared first, so setPressure takes the stored value unconditionally.
    if (!value) setPressure(FPressureStoredWhileLock);
}

void TPenPressureTranslator::processPressureReport(double pressure) {
    FPenDown = pressure > 0;
    setPressure(pressure);
}

bool TPenPressureTranslator::activeToolTakesPressure() {
    // A test query, when set, wins; otherwise a missing tool manager or active tool counts as no
    // pressure.
    if (gActiveToolPressureQuery) return gActiveToolPressureQuery();
    const TToolManager* manager = getToolManager();
    const TCanvasTool* tool = manager != nullptr ? manager->getActiveTool(false) : nullptr;
    return tool != nullptr && tool->isDrawTool() && tool->supportsPressure();
}

bool TPenPressureTranslator::canUsePressure(bool requirePenOnCanvas) const {
    const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    // Checked in order: a present tablet, a tool that takes pressure, then the pen on the surface
    // only when requirePenOnCanvas asks for it.
    if (!tablet || !tablet->isTabletPresent()) return false;
    if (!activeToolTakesPressure()) return false;
    return !requirePenOnCanvas || tablet->getPenOnSurface();
}

double TPenPressureTranslator::mapPressureToPercent(double pressure, int32_t a, int32_t b,
                                                    int32_t minPressure, int32_t maxPressure) {
    const double p = pressure * 100;
    if (p < minPressure) return a;
    if (p >= maxPressure) return b;
    // Here minPressure <= p < maxPressure, so the range is not empty.
    const double t = std::min((p - minPressure) / (double(maxPressure) - minPressure), 1.0);
    const double span = std::fabs(double(b) - a);
    if (a < b) return std::min(a + span * t, double(b));
    return std::max(a - span * t, double(b));
}

double TPenPressureTranslator::mapPressureToPercent(int32_t a, int32_t b) const {
    return mapPressureToPercent(FPressure, a, b, settings().minPressure, settings().maxPressure);
}

double TPenPressureTranslator::mapPressureToRange(int32_t a, int32_t b) const {
    return mapPressureToPercent(a, b) / 100;
}

bool TPenPressureTranslator::canApplyBrushSize(bool rectangleOrOvalBrush, bool requirePenOnCanvas) const {
    return rectangleOrOvalBrush && settings().brushSizePressureSetting.enabled &&
           canUsePressure(requirePenOnCanvas);
}

int32_t TPenPressureTranslator::getBrushSizeForPressure() const {
    const TPenPressureSetting& s = settings().brushSizePressureSetting;
    // At or below the minimum pressure minScale is used directly; every result is at least 1. With
    // scales 1 to 30, limits 0 and 100 and pressure 0.5, the size is 15.5, rounded to 16.
    if (FPressure * 100 <= settings().minPressure) return std::max(s.minScale, int32_t{1});
    return std::max(roundToInt(mapPressureToPercent(s.minScale, s.maxScale)), int32_t{1});
}

bool TPenPressureTranslator::canApplyBrushScale(bool requirePenOnCanvas) const {
    return settings().brushScalePressureSetting.enabled && canUsePressure(requirePenOnCanvas);
}

TPoint TPenPressureTranslator::getScaledBrushSize(int32_t w, int32_t h) const {
    const TPenPressureSetting& s = settings().brushScalePressureSetting;
    const double f = mapPressureToRange(s.minScale, s.maxScale);
    // Sides below 1 are raised first, which also keeps the divisions below from dividing by zero.
    w = std::max(w, int32_t{1});
    h = std::max(h, int32_t{1});
    int32_t newWidth, newHeight;
    // The longer side is scaled and the shorter follows from its rounded result, keeping the
    // aspect ratio. Example: 10 x 40 at f 0.5 gives height 20 and width 10 / 40 * 20 = 5.
    if (w < h) {
        newHeight = roundToInt(h * f);
        newWidth = roundToInt(double(w) / h * newHeight);
    } else {
        newWidth = roundToInt(w * f);
        newHeight = roundToInt(double(h) / w * newWidth);
    }
    return {std::max(newWidth, int32_t{1}), std::max(newHeight, int32_t{1})};
}

bool TPenPressureTranslator::canApplyAnimBrush(int32_t brushFrameCount, bool requirePenOnCanvas) const {
    return settings().animBrushPressureSetting.enabled && brushFrameCount > 1 &&
           canUsePressure(requirePenOnCanvas);
}

int32_t TPenPressureTranslator::getAnimBrushFrame(int32_t frameCount) const {
    const TPenPressureSetting& s = settings().animBrushPressureSetting;
    // Here minScale and maxScale hold frame numbers, set by brushRedefined, so the mapping yields
    // a frame: frames 1 to 5 at half the pressure range give 3.
    const int32_t frame = roundToInt(mapPressureToPercent(s.minScale, s.maxScale));
    return std::clamp(frame, int32_t{1}, std::max(frameCount, int32_t{1}));
}

namespace {

bool isRectangleOrOval(const TBitmapBrush& brush) {
    return brush.getBrushType() == TBrushType::BtRectangle || brush.getBrushType() == TBrushType::BtOval;
}

void processBrushEventNow(std::unique_ptr<TAppEvent> event) {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::move(event));
}

} // namespace

bool TPenPressureTranslator::canApplyBrushSize(const TBitmapBrush& brush, bool requirePenOnCanvas) const {
    return canApplyBrushSize(isRectangleOrOval(brush), requirePenOnCanvas);
}

bool TPenPressureTranslator::canApplyAnimBrush(const TBitmapBrush& brush, bool requirePenOnCanvas) const {
    return canApplyAnimBrush(brush.getFrameCount(), requirePenOnCanvas);
}

void TPenPressureTranslator::applyBrushSize(TBitmapBrush& brush) const {
    if (!isRectangleOrOval(brush)) return;
    const TPenPressureSetting& s = settings().brushSizePressureSetting;
    // At or below the minimum pressure the brush becomes a square of the clamped minimum side,
    // scaled only when either side differs.
    if (FPressure * 100 <= settings().minPressure) {
        const int32_t side = TBitmapBrush::clampBrushSide(s.minScale);
        if (brush.getWidth() != side || brush.getHeight() != side) brush.scale(side, side);
        return;
    }
    // Above the minimum the shape is rebuilt, not scaled; only the width is compared, as the sizes
    // made here are square.
    const int32_t size = TBitmapBrush::clampBrushSide(getBrushSizeForPressure());
    if (size == brush.getWidth()) return;
    if (brush.getBrushType() == TBrushType::BtOval)
        brush.createCircle(size, size);
    else
        brush.createRectangle(size, size);
}

// Same type, colours, planes and pixels; the active frame and the handle
// are not part of the picture.
bool isSamePicture(const TBitmapBrush& a, const TBitmapBrush& b) {
    if (a.getBrushType() != b.getBrushType() || a.getColor() != b.getColor() ||
        a.getTransparentColor() != b.getTransparentColor() || a.getSizeAsPoint() != b.getSizeAsPoint() ||
        a.getFrameCount() != b.getFrameCount() || a.isAlphaEnabled() != b.isAlphaEnabled())
        return false;
    for (TFrameContainerType type : {TFrameContainerType::fctIndexedColor, TFrameContainerType::fctAlpha}) {
        // Only planes that a has are compared; frames count from 1, and a frame missing in either
        // brush counts as different.
        if (!a.getFramePlanes().contains(type)) continue;
        for (int32_t index = 1; index <= a.getFrameCount(); ++index) {
            const TFrame* frameA = a.getFrame(type, index);
            const TFrame* frameB = b.getFrame(type, index);
            if (frameA == nullptr || frameB == nullptr || !frameA->equals(*frameB)) return false;
        }
    }
    return true;
}

std::unique_ptr<TBitmapBrush> copyOf(const TBitmapBrush& brush) {
    try {
        return brush.clone();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TPenPressureTranslator::restorePenTip(TBitmapBrush& brush) {
    // The kept pen tip is put back only when it belongs to this same brush object and the brush
    // still matches the copy taken after the last scale. Any other edit in between makes the
    // current brush the new pen tip.
    const bool unchangedSinceScale = FPenTipBrush == &brush && FPenTip != nullptr &&
                                     FScaledPenTip != nullptr && isSamePicture(brush, *FScaledPenTip);
    if (unchangedSinceScale) {
        // Frame and handle are saved around assign so the restore does not move them; if assign
        // fails, the current brush is captured instead.
        const int32_t frame = brush.getCurrentFrameIndex();
        const TBrushHandle handle = brush.handle;
        if (brush.assign(*FPenTip)) {
            brush.setCurrentFrameIndex(frame);
            brush.handle = handle;
            return;
        }
    }
    // A new or changed brush (or a pen tip that could not be put back): the
    // brush as it is now is the one to scale from.
    FPenTipBrush = &brush;
    FPenTip = copyOf(brush);
    // The scaled copy is dropped, so the next call captures again unless applyBrushScale stores a
    // new one.
    FScaledPenTip.reset();
}

void TPenPressureTranslator::applyBrushScale(TBitmapBrush& brush) {
    TPoint base = brush.getUnscaledSize();
    const bool picture = !isRectangleOrOval(brush);
    if (picture) {
        // The event is processed before the tip is put back, and the base size is read after the
        // restore, so the scale always starts from the unscaled picture.
        processBrushEventNow(std::make_unique<TBrushPenTipRestoreRequiredEvent>(&brush));
        restorePenTip(brush);
        base = brush.getSizeAsPoint();
    }
    // Text brushes are single-coloured already, so scaling keeps their look.
    const TPoint size = getScaledBrushSize(base.x, base.y);
    brush.scale(size.x, size.y);
    // Kept for the next restorePenTip comparison; with no pen tip kept (a failed copy), null makes
    // the next call capture the brush afresh.
    if (picture) FScaledPenTip = FPenTip != nullptr ? copyOf(brush) : nullptr;
}

void TPenPressureTranslator::applyAnimBrush(TBitmapBrush& brush) const {
    if (brush.getFrameCount() <= 1) return;
    brush.setCurrentFrameIndex(getAnimBrushFrame(brush.getFrameCount()));
    processBrushEventNow(std::make_unique<TBrushActiveFrameChangedEvent>(&brush));
}

void TPenPressureTranslator::brushRedefined(int32_t frameCount) {
    // Writes the shared presets directly, so every translator maps over the new range; a frame
    // count below 1 gives 1..1.
    TPenPressureSetting& s = appPresets.penTabletSettings.animBrushPressureSetting;
    s.minScale = 1;
    s.maxScale = std::max(frameCount, int32_t{1});
}

bool TPenPressureTranslator::canApplyPaintValue(bool enabled) const {
    return enabled && !isEraserInUse() && canUsePressure(true);
}

bool TPenPressureTranslator::canApplyGradientColor() const {
    return canApplyPaintValue(settings().gradientPressureSetting.enabled);
}

bool TPenPressureTranslator::useGradientHalftone() const {
    return settings().useGradientHalftone;
}

double TPenPressureTranslator::getGradientLevel() const {
    const TPenPressureSetting& s = settings().gradientPressureSetting;
    if (!s.enabled) return 0;
    return mapPressureToRange(s.minScale, s.maxScale);
}

bool TPenPressureTranslator::canApplyHalftone() const {
    return canApplyPaintValue(settings().halftonePressureSetting.enabled);
}

int32_t TPenPressureTranslator::getHalftoneValue() const {
    const TPenPressureSetting& s = settings().halftonePressureSetting;
    if (!s.enabled) {
        const TPaintModeSettings* paintMode = getPaintModeSettings();
        return paintMode ? paintMode->getActiveHalfToneLevel256() : 0;
    }
    // Percent to the 0..256 scale: 50 gives 128.
    return std::clamp(roundToInt(mapPressureToPercent(s.minScale, s.maxScale) * 256 / 100), 0, 256);
}

bool TPenPressureTranslator::canApplyOpacity() const {
    return canApplyPaintValue(settings().opacityPressureSetting.enabled);
}

int32_t TPenPressureTranslator::getOpacityValue(int32_t presetOpacity100) const {
    const TPenPressureSetting& s = settings().opacityPressureSetting;
    if (!s.enabled) return presetOpacity100;
    return std::clamp(roundToInt(mapPressureToPercent(s.minScale, s.maxScale)), 0, 100);
}

bool TPenPressureTranslator::canApplyPaintModeScale(TPaintMode paintMode) const {
    switch (paintMode) {
    case TPaintMode::PMHalftone:
    case TPaintMode::PMBrighten:
    case TPaintMode::PMTranslucent:
    case TPaintMode::PMHue:
    case TPaintMode::PMSaturation:
    case TPaintMode::PMShade:
    case TPaintMode::PMMultiShade:
        return canApplyPaintValue(settings().modeScalePressureSetting.enabled);
    default:
        return false;
    }
}

int32_t TPenPressureTranslator::getPaintModeScale(TPaintMode paintMode) const {
    const TPenPressureSetting& s = settings().modeScalePressureSetting;
    if (!s.enabled) return 0;
    const int32_t v = std::max(roundToInt(mapPressureToPercent(s.minScale, s.maxScale)), int32_t{0});
    // The shade modes take amounts above 100.
    if (paintMode == TPaintMode::PMShade || paintMode == TPaintMode::PMMultiShade) return v;
    // Other modes are capped at 100: a maxScale of 150 at full pressure gives 150 for PMShade but
    // 100 for PMBrighten.
    return std::min(v, int32_t{100});
}

bool TPenPressureTranslator::isEraserInUse() const {
    const TAbstractDrawingTablet* tablet = TInputUtils::getDrawingTablet();
    return tablet && tablet->getButtonState().contains(TPenButton::pbEraser);
}

void TPenPressureTranslator::applyEraserOption(TPaintMode& paintModeToUse, bool& useInverseOperation,
                                               bool alphaPlanePresent) const {
    if (settings().eraserMode == TEraserMode::emSecondColor) {
        useInverseOperation = true;
        return;
    }
    // Otherwise the stroke erases; the inverse flag is only ever set here, with an alpha plane,
    // never cleared.
    paintModeToUse = TPaintMode::PMErase;
    if (alphaPlanePresent) useInverseOperation = true;
}

void createPenPressureTranslator() {
    gPenPressureTranslator = std::make_unique<TPenPressureTranslator>();
}

void freePenPressureTranslator() {
    gPenPressureTranslator.reset();
}

void installPenPressureTranslator(std::unique_ptr<TPenPressureTranslator> translator) {
    gPenPressureTranslator = std::move(translator);
}

TPenPressureTranslator* getPenPressureTranslator() {
    return gPenPressureTranslator.get();
}

} // namespace qv

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/apGlobalDefinitions.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBitmapBrush;
struct TPenTabletSettings;

// Turns the pen pressure of the tablet back end into drawing values: the
// size of a plain brush, the scale of any brush, the frame of an animated
// brush, the gradient level, the halftone level, the opacity and the amount
// of the adjustable paint modes. It also holds the pressure lock and decides
// what the pen's eraser end does. The settings are the pen-tablet settings of
// the application presets.
//
// The brush operations come both as the sizes and frames to apply and as the
// changes of a brush itself, which the drawing framework makes on every
// pressure report.
class TPenPressureTranslator {
public:
    TPenPressureTranslator();
    virtual ~TPenPressureTranslator();

    double getPressure() const { return FPressure; }
    // While the lock is on the pressure can only rise; 0 always ends it.
    void setPressure(double x);
    bool getLockPressure() const { return FLockPressure; }
    // Switching the lock off applies the last pressure refused while locked.
    void setLockPressure(bool value);
    double getPressureStoredWhileLock() const { return FPressureStoredWhileLock; }
    bool getPenDown() const { return FPenDown; }
    void setPenDown(bool value) { FPenDown = value; }
    // One pressure report of the tablet: the pen is down above 0.
    void processPressureReport(double pressure);

    // A tablet is present, the active tool takes pressure and, when asked
    // for, the pen is on the surface.
    bool canUsePressure(bool requirePenOnCanvas) const;

    // The common mapping: below the minimum pressure a, from the maximum b,
    // in between linear, as a fraction (a and b in percent).
    double mapPressureToRange(int32_t a, int32_t b) const;
    // The same in percent.
    double mapPressureToPercent(int32_t a, int32_t b) const;
    static double mapPressureToPercent(double pressure, int32_t a, int32_t b, int32_t minPressure,
                                       int32_t maxPressure);

    // Brush size: for rectangle and oval brushes only.
    bool canApplyBrushSize(bool rectangleOrOvalBrush, bool requirePenOnCanvas) const;
    // The width and height a plain brush gets at the pressure in force.
    int32_t getBrushSizeForPressure() const;
    bool canApplyBrushScale(bool requirePenOnCanvas) const;
    // The size a brush of the base size w x h gets at the pressure in force,
    // each side at least 1.
    TPoint getScaledBrushSize(int32_t w, int32_t h) const;
    bool canApplyAnimBrush(int32_t brushFrameCount, bool requirePenOnCanvas) const;
    // The brush frame (1..frameCount) for the pressure in force.
    int32_t getAnimBrushFrame(int32_t frameCount) const;
    // The brush checks for a given brush: the size only for rectangle and
    // oval brushes, the frame only for animated ones.
    bool canApplyBrushSize(const TBitmapBrush& brush, bool requirePenOnCanvas) const;
    bool canApplyAnimBrush(const TBitmapBrush& brush, bool requirePenOnCanvas) const;
    // The brush changes themselves. The size rebuilds a rectangle or oval
    // brush at the pressure's side (nothing when the width already is it).
    void applyBrushSize(TBitmapBrush& brush) const;
    // The scale starts from the size the brush was defined with: a rectangle
    // or oval brush's unscaled size; any other brush is first put back to its
    // pen tip (a pen-tip restore event is processed at once, then the picture
    // kept from before the previous scale is put back when the brush is still
    // what that scale made of it), so low pressure never shrinks it for good.
    void applyBrushScale(TBitmapBrush& brush);
    // The pressure's frame becomes the active one, announced at once.
    void applyAnimBrush(TBitmapBrush& brush) const;
    // A new brush was defined: the full pressure range runs over its frames.
    void brushRedefined(int32_t frameCount);

    bool canApplyGradientColor() const;
    bool useGradientHalftone() const;
    double getGradientLevel() const;
    bool canApplyHalftone() const;
    // 0..256.
    int32_t getHalftoneValue() const;
    // Whether the pressure drives the drawing opacity now.
    virtual bool canApplyOpacity() const;
    // The opacity in percent for the preset opacity: the preset while the
    // pressure does not drive it.
    virtual int32_t getOpacityValue(int32_t presetOpacity100) const;
    bool canApplyPaintModeScale(TPaintMode paintMode) const;
    int32_t getPaintModeScale(TPaintMode paintMode) const;

    // The pen is turned over.
    bool isEraserInUse() const;
    // What the eraser end does to the stroke's paint mode.
    void applyEraserOption(TPaintMode& paintModeToUse, bool& useInverseOperation,
                           bool alphaPlanePresent) const;

    // Whether the tool in use takes pressure: a drawing tool that supports
    // it, as the tool manager has it. Tests may set their own answer (null
    // gives the tool manager's back).
    static void setActiveToolPressureQuery(std::function<bool()> query);
    static bool activeToolTakesPressure();

private:
    bool canApplyPaintValue(bool enabled) const;
    // Puts the kept pen tip back into the brush while the brush is what the
    // last scale made of it; otherwise the brush as it is becomes the pen tip.
    void restorePenTip(TBitmapBrush& brush);
    static const TPenTabletSettings& settings();

    double FPressure = 0;
    double FPressureStoredWhileLock = 0;
    bool FPenDown = false;
    bool FLockPressure = false;
    // The picture brush before the pressure scaled it, the brush it belongs
    // to and what the last scale made of it.
    const TBitmapBrush* FPenTipBrush = nullptr;
    std::unique_ptr<TBitmapBrush> FPenTip;
    std::unique_ptr<TBitmapBrush> FScaledPenTip;
};

void createPenPressureTranslator();
void freePenPressureTranslator();
// Puts the given translator in place of the process-wide one.
void installPenPressureTranslator(std::unique_ptr<TPenPressureTranslator> translator);
// The process-wide translator; null before createPenPressureTranslator.
TPenPressureTranslator* getPenPressureTranslator();

} // namespace qv

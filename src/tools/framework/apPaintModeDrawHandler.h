#pragma once

#include <cstdint>
#include <memory>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "tools/framework/apPaintModeHandler.h"

namespace qv {

class TBitmapBrush;
class TPenPressureTranslator;

// The alpha-merging rules of the paint modes. Rows hold stored alpha values;
// the maps turn them into alpha levels; results are stored as levels.
class TRgbaProcessing {
public:
    // Joins alpha toUnion (scaled by opacity) into base: b' = M(b, opacity),
    // base = 255 when b' = 255, else S(a, b'); an opaque base stays.
    static void applyAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion,
                                const uint8_t* mask, int32_t count, uint8_t opacity,
                                const TByteArray8& baseAlphaMap, const TByteArray8& alphaMapToUnion);
    static void applyAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion, int32_t count,
                                uint8_t opacity, const TByteArray8& baseAlphaMap,
                                const TByteArray8& alphaMapToUnion);
    // Removes alpha toUnion (scaled by opacity) from base: base a reduced by
    // the fraction b'/255, 0 when b' = 255; a transparent base stays.
    static void applyInverseAlphaUnion(uint8_t* baseAlphaIndexes, const uint8_t* alphaIndexesToUnion,
                                       const uint8_t* mask, int32_t count, uint8_t opacity,
                                       const TByteArray8& baseAlphaMap, const TByteArray8& alphaMapToUnion);
};

// Paints brush dabs through the paint mode: most modes compute from the
// pixels as they were at the stroke start, so a stroke that passes one place
// twice changes it once; the additive blur, smear and blend accumulate.
class TPaintModeDrawHandler : public TPaintModeHandler {
public:
    TPaintModeDrawHandler();
    ~TPaintModeDrawHandler() override;

    void prepare(TProject* project, TBitmapBrush* brush, TPoint initialBrushPos, TPaintMode mode,
                 bool inverseOperation, bool usePressure);
    void prepareStroke();
    TRectangle paintBrush(TPoint brushTopLeftPos);
    void finalizeStroke();
    void applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount);

    int32_t getEffectiveOpacity255() const override;
    double getShadeStepFactor() const override;
    int32_t getPaintModeAmount(TPaintMode mode) const override;

    // The pressure translator the tool hands over (the global one by default).
    TPenPressureTranslator* getPenPressureTranslator() const { return FPenPressureTranslator; }
    void setPenPressureTranslator(TPenPressureTranslator* value) { FPenPressureTranslator = value; }
    // Extra clip rectangle of dabs; empty means no limit.
    const TRectangle& getDrawLimit() const { return FDrawLimit; }
    void setDrawLimit(const TRectangle& value) { FDrawLimit = value; }

    TBitmapBrush* getSmearBrush() const { return FSmearBrush.get(); }
    TPoint getBrushPaintPos() const { return FBrushPaintPos; }

private:
    TRectangle paintDab(TBitmapBrush& brush, TPoint pos, TPaintMode dabMode);
    void applyModeToRow(TBitmapBrush& brush, TPaintMode dabMode, uint8_t* color, uint8_t* alpha,
                        const uint8_t* brushColor, const uint8_t* brushAlpha, uint8_t* mask, int32_t count,
                        int32_t x, int32_t y, int32_t bx, int32_t by);
    void applyBrushAlphaUnion(uint8_t* targetAlpha, const uint8_t* brushAlpha, const uint8_t* mask,
                              const uint8_t* targetColor, int32_t count);
    void captureSmearBrush(TPoint brushTopLeft);
    bool pressureDrivesOpacity() const;
    bool pressureDrivesPaintMode(TPaintMode mode) const;

    TBitmapBrush* FBrush = nullptr;
    TPoint FInitialBrushPos{0, 0};
    bool FUsePressure = false;
    TByteArray8 FBrushAlphaPalette{};
    TPoint FBrushPaintPos = gUndefinedPoint;
    double FSmearStep = 0;
    std::unique_ptr<TBitmapBrush> FSmearBrush;
    int32_t FColorCyclingGradientStart = 0;

protected:
    // The pressure translator the tool hands over (the global one by default).
    TPenPressureTranslator* FPenPressureTranslator = nullptr;
    // Extra clip rectangle of dabs; empty means no limit.
    TRectangle FDrawLimit;
};

} // namespace qv

#pragma once

#include <cstdint>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/project/apShapeFillModeSettings.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBitmapBrush;
class TBooleanMap;
class TFrame;
class TGradient;
class THalftonePattern;
class TProject;

// Carries out one shape fill: the mask's pixels (project coordinates) take
// palette indexes of the selected gradient by one of the gradient rules, the
// drawing colour on the mask's outline, or the current brush wrapped or
// tiled. After the mode, mask pixels get full alpha (gradients, colour and
// alpha editing) and fully transparent mask pixels the transparent index.
// Every mode reads and writes each row (or column) once.
//
// Flow: construct, set colours, opacity and replace flag, prepare, apply.
class TStructureFillHandler {
public:
    explicit TStructureFillHandler(TShapeFillModeSettings* shapeFillModeSettings)
        : FShapeFillModeSettings(shapeFillModeSettings) {}

    int32_t getOpacity255() const { return FOpacity255; }
    void setOpacity255(int32_t value) { FOpacity255 = value; }
    uint8_t getForegroundColor() const { return FForegroundColor; }
    void setForegroundColor(uint8_t value) { FForegroundColor = value; }
    uint8_t getBackgroundColor() const { return FBackgroundColor; }
    void setBackgroundColor(uint8_t value) { FBackgroundColor = value; }
    // Brush patterns replace pixels completely, transparent brush pixels included.
    bool getReplace() const { return FReplace; }
    void setReplace(bool value) { FReplace = value; }

    void prepare(TProject* project, TBitmapBrush* brush, TShapeFillMode fillMode, bool inverseOperation,
                 bool updateModificationMap);
    void apply(TFrame* colorFrame, TFrame* alphaFrame, TBooleanMap& map, TPoint directionStart,
               TPoint directionEnd, const TRectangle& affectedArea);

    // The area form of the reset after a fill: every mask pixel whose alpha
    // index is 0 takes the project's transparent colour index, or the fixed
    // background where one is fixed.
    static void resetFullyTransparentPixelsInArea(TProject& project, TFrame* colorFrame, TFrame* alphaFrame,
                                                  const TBooleanMap& mask, const TRectangle& area);

private:
    const THalftonePattern* activePattern() const;
    void applyFullAlphaUnion(TFrame& alphaFrame, const TBooleanMap& map, const TRectangle& area) const;
    void fillOutline(TFrame& frame, TFrame* alphaFrame, const TBooleanMap& map, const TRectangle& area) const;
    void fillCircularGradient(TFrame& frame, TBooleanMap& map, const TRectangle& area,
                              const TGradient& gradient, TPoint start, TPoint end) const;
    void fillLinearGradient(TFrame& frame, TBooleanMap& map, const TRectangle& area,
                            const TGradient& gradient, TPoint start, TPoint end) const;
    void fillRadialGradient(TFrame& frame, const TBooleanMap& map, const TRectangle& area,
                            const TGradient& gradient, TPoint start, TPoint end) const;
    void fillLineContourGradient(TFrame& frame, const TBooleanMap& map, const TRectangle& area,
                                 const TGradient& gradient, bool vertical) const;
    void fillContourGradientFromCenter(TFrame& frame, const TBooleanMap& map, const TRectangle& area,
                                       const TGradient& gradient, TPoint center) const;
    void fillBrushWrap(TFrame& frame, TFrame* alphaFrame, const TBooleanMap& map,
                       const TRectangle& area) const;
    void fillBrushPattern(TFrame& frame, TFrame* alphaFrame, TBooleanMap& map, const TRectangle& area) const;

    bool FInverseOperation = false;
    TProject* FProject = nullptr;
    TBitmapBrush* FBrush = nullptr;
    TShapeFillMode FFillMode = TShapeFillMode::ftPaintMode;
    TByteArray8 FAlphaPalette{};
    TShapeFillModeSettings* FShapeFillModeSettings = nullptr;
    bool FUpdateModificationMap = false;

    int32_t FOpacity255 = 0;
    uint8_t FForegroundColor = 0;
    uint8_t FBackgroundColor = 0;
    // Brush patterns replace pixels completely, transparent brush pixels included.
    bool FReplace = false;
};

// The gradient mirrored left and right of a vertical centre line: the first
// entry on the line, the last ones at the area's two ends.
class THorizontalGradientFill {
public:
    THorizontalGradientFill(const TRectangle& area, const TBooleanMap& map, int32_t centerX);
    void fill(TFrame& frame, const TGradient& gradient, const THalftonePattern* halftonePattern,
              bool inverseOperation);

private:
    TRectangle FArea;
    const TBooleanMap& FMap;
    int32_t FCenterX;
};

// The same above and below a horizontal centre line, column by column.
class TVerticalGradientFill {
public:
    TVerticalGradientFill(const TRectangle& area, const TBooleanMap& map, int32_t centerY);
    void fill(TFrame& frame, const TGradient& gradient, const THalftonePattern* halftonePattern,
              bool inverseOperation);

private:
    TRectangle FArea;
    const TBooleanMap& FMap;
    int32_t FCenterY;
};

} // namespace qv

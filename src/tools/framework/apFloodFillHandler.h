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
class TPaintModeSettings;
class TPolygon2d;
class TProject;

// The one place where a fill mask becomes pixels or pixel selection. A
// filling tool obtains a project-sized mask and the rectangle bounding its set
// bits, sets the drawing state of the moment (TToolUtils::prepareFillHandler)
// and asks for one result: the paint mode applied to every mask pixel, one of
// the shape fill modes, or the mask added to (removed from) the selection.
class TFloodFillHandler {
public:
    TBooleanMap* getFillArea() const { return FFillArea; }
    void setFillArea(TBooleanMap* value) { FFillArea = value; }
    const TRectangle& getAffectedArea() const { return FAffectedArea; }
    void setAffectedArea(const TRectangle& value) { FAffectedArea = value; }
    TProject* getProject() const { return FProject; }
    void setProject(TProject* value) { FProject = value; }
    TBitmapBrush* getBrush() const { return FBrush; }
    void setBrush(TBitmapBrush* value) { FBrush = value; }
    // PMSelection marks a selection fill.
    TPaintMode getPaintMode() const { return FPaintMode; }
    void setPaintMode(TPaintMode value) { FPaintMode = value; }
    TShapeFillMode getFillMode() const { return FFillMode; }
    void setFillMode(TShapeFillMode value) { FFillMode = value; }
    bool getInverseOperation() const { return FInverseOperation; }
    void setInverseOperation(bool value) { FInverseOperation = value; }
    uint8_t getForegroundColor() const { return FForegroundColor; }
    void setForegroundColor(uint8_t value) { FForegroundColor = value; }
    uint8_t getBackgroundColor() const { return FBackgroundColor; }
    void setBackgroundColor(uint8_t value) { FBackgroundColor = value; }
    const TPoint& getDirectionStartPosition() const { return FDirectionStartPosition; }
    void setDirectionStartPosition(const TPoint& value) { FDirectionStartPosition = value; }
    const TPoint& getDirectionEndPosition() const { return FDirectionEndPosition; }
    void setDirectionEndPosition(const TPoint& value) { FDirectionEndPosition = value; }
    const TConvolutionMatrix& getFilter() const { return FFilter; }
    void setFilter(const TConvolutionMatrix& value) { FFilter = value; }
    TPaintModeSettings* getPaintModeSettings() const { return FPaintModeSettings; }
    void setPaintModeSettings(TPaintModeSettings* value) { FPaintModeSettings = value; }
    TShapeFillModeSettings* getShapeFillModeSettings() const { return FShapeFillModeSettings; }
    void setShapeFillModeSettings(TShapeFillModeSettings* value) { FShapeFillModeSettings = value; }
    int32_t getOpacity255() const { return FOpacity255; }
    void setOpacity255(int32_t value) { FOpacity255 = value; }

    // Adds the pixels of the closed polygon (only where mask is set, when
    // given) to map, pixel by pixel, so that concave outlines fill right;
    // answers the polygon's bounds clipped to the map (empty for a polygon
    // wholly outside).
    static TRectangle detectAreaToFill(TBooleanMap& modificationMap, const TBooleanMap* mask,
                                       const TPolygon2d& polygon);

    void prepareFillArea(TBooleanMap* fillArea, const TRectangle& minBoundArea);
    // A shape fill for a shape fill mode, else the paint-mode fill. finalFill
    // lets the shape fill drop mask pixels it leaves unpainted.
    void applyFilling(TFrame* colorFrame, TFrame* alphaFrame, TPlaneEditMode planeEditMode, bool finalFill);
    void applyPaintModeFill(TFrame* colorFrame, TFrame* alphaFrame, TPlaneEditMode planeEditMode);
    void applyStructureFill(TFrame* colorFrame, TFrame* alphaFrame, TPlaneEditMode planeEditMode,
                            bool finalFill);
    // Every mask pixel sets its selection bit, or clears it for the
    // background action; other bits stay.
    void applySelectionFill(TBooleanMap& selection);

private:
    // FAffectedArea clipped to the mask; empty without a mask.
    TRectangle getWorkArea() const;

    TBooleanMap* FFillArea = nullptr;
    TRectangle FAffectedArea;
    TProject* FProject = nullptr;
    TBitmapBrush* FBrush = nullptr;
    // PMSelection marks a selection fill.
    TPaintMode FPaintMode = TPaintMode::PMPaint;
    TShapeFillMode FFillMode = TShapeFillMode::ftPaintMode;
    bool FInverseOperation = false;
    uint8_t FForegroundColor = 0;
    uint8_t FBackgroundColor = 0;
    TPoint FDirectionStartPosition{0, 0};
    TPoint FDirectionEndPosition{0, 0};
    TConvolutionMatrix FFilter{};
    TPaintModeSettings* FPaintModeSettings = nullptr;
    TShapeFillModeSettings* FShapeFillModeSettings = nullptr;
    int32_t FOpacity255 = 255;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>

#include "core/apGlobalDefinitions.h"
#include "core/apLine.h"
#include "core/apMath2d.h"
#include "core/apPolygon.h"
#include "platform/apShiftState.h"
#include "tools/apSymmetryUtils.h"

namespace qv {

class TDrawTool;
class TDrawingFramework;
class TMultiLineShapeCanvasOverlay;
class TProject;
class TSinglePixelCanvasOverlay;

// Polygon entry on the canvas for the tools that fill, select or pick up
// the area inside it. The owner passes its cursor and key input on and
// polls the state: a press sets the first corner, a drag traces a freehand
// edge (one-pixel edges, merged by the optimising polygon), and after every
// release a rubber band runs from the last corner to the cursor until the
// next press fixes it. The polygon closes on a release near the first
// corner, with the other button, with the extra key (pressed after the
// polygon began), with the finish shortcut, or at once with autoClose. The
// edges show inverted in the shared line overlay with their symmetric
// copies; a single-pixel marker shows the cursor pixel.
class TPolygonCanvasSelectionProcessor {
public:
    enum class TState { stNone, stDraw, stLinePreview, stFinalized };

    explicit TPolygonCanvasSelectionProcessor(TDrawTool* drawTool);
    ~TPolygonCanvasSelectionProcessor();
    TPolygonCanvasSelectionProcessor(const TPolygonCanvasSelectionProcessor&) = delete;
    TPolygonCanvasSelectionProcessor& operator=(const TPolygonCanvasSelectionProcessor&) = delete;

    // Everything entered is forgotten and the overlay cleared; the owner's
    // settings stay.
    void reset();
    // reset, and the mouse capture released.
    void stop();
    bool isInitial() const { return FState == TState::stNone; }

    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos);
    void cursorMove(const TFloatPoint& projectPos);
    void cursorEndDraw(const TFloatPoint& projectPos);
    void cursorLeave();
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down);

    // The polygon, and with symmetry its symmetric copies after it.
    TPolygon2dList getPolygonsToRender() const;
    // Clears the drawn edges; with keepSymmetryEntries the symmetric copies
    // are drawn again.
    void removeVisualSelection(bool keepSymmetryEntries);

    TState getState() const { return FState; }
    const TPolygon2d& getPolygon() const { return *FPolygon; }
    TCursorDrawAction getFirstDrawAction() const { return FFirstDrawAction; }
    bool getSupportsSymmetry() const { return FSupportsSymmetry; }
    void setSupportsSymmetry(bool value) { FSupportsSymmetry = value; }
    bool getAutoClose() const { return FAutoClose; }
    void setAutoClose(bool value) { FAutoClose = value; }
    bool getCloseOnOtherMouseButton() const { return FCloseOnOtherMouseButton; }
    void setCloseOnOtherMouseButton(bool value) { FCloseOnOtherMouseButton = value; }
    bool getIsometricLineLock() const { return FIsometricLineLock; }
    void setIsometricLineLock(bool value) { FIsometricLineLock = value; }
    uint16_t getExtraKeyToCloseOnNextClick() const { return FExtraKeyToCloseOnNextClick; }
    void setExtraKeyToCloseOnNextClick(uint16_t value) { FExtraKeyToCloseOnNextClick = value; }
    // The rubber band while one runs, else null.
    const TLine* getSelectionPreviewLine() const { return FSelectionPreviewLine.get(); }

private:
    TProject* project() const;
    TMultiLineShapeCanvasOverlay* lineOverlay() const;
    TSinglePixelCanvasOverlay* pixelMarker() const;
    bool isSymmetryEnabled() const;
    void addCorner(TPoint p);
    void updateRubberBand(TPoint q);
    void removeRubberBand();
    void closePolygon();
    void queueOverlayUpdate(const TRectangle& area);

    TDrawTool* FDrawTool;
    TFloatPoint FCurrentPosition = TFloatPoint::asEmpty();
    TFloatPoint FFirstStrokeStartPosition = TFloatPoint::asEmpty();
    TCursorDrawAction FFirstDrawAction = TCursorDrawAction::cdaNone;
    TCursorDrawAction FActiveDrawAction = TCursorDrawAction::cdaNone;
    TState FState = TState::stNone;
    std::unique_ptr<TPolygon2d> FPolygon;
    std::unique_ptr<TLine> FSelectionPreviewLine;
    bool FSupportsSymmetry = false;
    bool FAutoClose = false;
    bool FCloseOnOtherMouseButton = false;
    bool FCloseOnNextClickValid = true;
    bool FIsometricLineLock = false;
    uint16_t FExtraKeyToCloseOnNextClick = 17;
};

} // namespace qv

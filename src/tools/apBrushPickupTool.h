#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apBooleanMap.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apPolygonCanvasSelectionProcessor.h"
#include "tools/framework/apCursorActionProcessor.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

// Base of the tools that make the current brush out of a part of the
// picture. A pickup with the second mouse button also cuts the area out of
// the picture as one undo step; with Alt held and the setting pickAnimBrush
// on, the brush takes several frames. The brush itself never enters the
// history: the brush events announce it. After a pickup the tool hands over
// to a drawing tool.
class TBrushPickupTool : public TDrawTool {
public:
    explicit TBrushPickupTool(TDrawingFramework* drawingFramework = nullptr);
    ~TBrushPickupTool() override;

    void reset() override;
    // Alt switches the animated-brush mode (with pickAnimBrush on); the
    // cancel and finish shortcuts stop and finish on their release.
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    // A project with at least one selected visible layer (layers of
    // selected groups count).
    bool canApplyOperation() const override;
    bool usesPaintMode() const override { return false; }
    bool modifiesPixelSelection() const override { return false; }
    // Alt alone belongs to the tool while pickAnimBrush is on.
    bool isShortCutUsed(TShortCut shortCut) const override;

    bool getAnimBrushMode() const { return FAnimBrushMode; }

    // Makes the current brush from the area (the mask, project sized, keeps
    // only its set pixels) and with cutOut removes those pixels from the
    // picture. False, old brush kept and the out-of-memory notification
    // shown, when the brush cannot be made.
    bool pickUp(bool cutOut, const TRectangle& area, const TBooleanMap* mask,
                TBrushPickupTransparencyMode transparencyMode);
    // Fills the picked pixels of the frames firstFrame .. (at most the
    // project's last frame) of the layers of layerSelection with the cut-out
    // colour (alpha 0), as one combined undo step; locked layers stay. False
    // when the undo data could not be written: the picture then stays as it was.
    bool cutOutArea(int32_t firstFrame, int32_t frameCount, const TRectangle& area, const TBooleanMap* mask,
                    TFrameLayerSelection layerSelection, uint8_t transparentColor);

protected:
    // Takes the brush from the picture; the pickup tests replace it to
    // simulate missing memory.
    virtual bool grabBrush(TProject& project, const TRectangle& area, int32_t firstFrame, int32_t frameCount,
                           bool includeAlpha, const TBooleanMap* mask,
                           TBrushPickupTransparencyMode transparencyMode,
                           TFrameLayerSelection layerSelection);
    // The dotted tool with the single-dot preference, else the last brush tool.
    void switchToDrawingTool();
    // The brush has been replaced.
    void announceBrushRedefinition();
    // The shared selection crosses of the project: dot 1 and 2, or hidden.
    void showCrossDots(const TPoint* dot1, const TPoint* dot2);

    bool FAnimBrushMode = false;
};

// Picks the brush from a dragged rectangle. Flow: startDrawing (press) ->
// continueDrawing (moves; the rectangle and its crosses follow) ->
// endDrawing -> finish (the pickup, the handle, the trim, the hand-over).
class TRectangularBrushPickupTool : public TBrushPickupTool {
public:
    explicit TRectangularBrushPickupTool(TDrawingFramework* drawingFramework = nullptr);
    ~TRectangularBrushPickupTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlRectangularBrushPickup; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void cursorLeave() override;

    const TBoundingRectangleDefinition& getBoundingRectangle() const { return *FBoundingRectangleDefinition; }

private:
    void updateRectangle(const TFloatPoint& pos);

    std::unique_ptr<TBoundingRectangleDefinition> FBoundingRectangleDefinition;
};

// Picks the brush from a polygon entered point by point (or a freehand
// lasso with autoClose). The polygon entry runs until it is closed or
// finished; its pixels (within the selection, when one is active) become the
// brush. The other mouse button closes the polygon instead of stopping.
class TPolygonalBrushPickupTool : public TBrushPickupTool {
public:
    explicit TPolygonalBrushPickupTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPolygonalBrushPickupTool() override;

    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPolygonalBrushPickup; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    // A press of the other button while the rubber band runs goes to the
    // polygon entry, which closes the polygon at its release.
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;

    const TPolygonCanvasSelectionProcessor& getPolygonProcessor() const {
        return *FPolygonCanvasSelectionProcessor;
    }

private:
    void pickUpPolygon();

    std::unique_ptr<TPolygonCanvasSelectionProcessor> FPolygonCanvasSelectionProcessor;
    TBooleanMap FOverallMask;
    // Owned by the processor chain.
    TMovementLockProcessor* FMovementLockProcessor = nullptr;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "document/project/apShapeFillModeSettings.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apFilledShape.h"
#include "tools/apShapeEditSession.h"
#include "tools/framework/apDrawTool.h"
#include "tools/framework/apFloodFillHandler.h"
#include "tools/framework/apToolEventHandlerSlot.h"

namespace qv {

class TAppEvent;
class TAppEventHandler;
class TAppEventQueue;
class TPolygonCanvasSelectionProcessor;
class TMovementLockProcessor;

// Fills a shape with the current shape fill mode (or, in the paint-mode fill
// mode, with the current paint mode) as one undo step; the other button
// fills inversely. Fill modes that need a direction show a plain fill and
// hand the shape to the prepared shape fill tool, which calls back with the
// direction. In the selection mode the shape sets or clears the pixel
// selection instead of pixels.
class TFilledShapeTool : public TDrawTool {
public:
    enum class TFilledShapeToolMode : uint8_t { fsmNormal, fsmSelection };
    enum class TDrawShapeMode : uint8_t { dsmShapeOnly = 0, dsmCopiesOnly = 1, dsmPreview = 2 };

    TFilledShapeTool(TDrawingFramework* drawingFramework, TFilledShapeToolMode mode);
    ~TFilledShapeTool() override;

    void postProcessAndStoreChanges() override;
    void reset() override;
    void stop(bool toolSwitch) override;
    bool usesPaintMode() const override;
    bool modifiesPixelSelection() const override;

    virtual void prepareShape(TFilledShape& shape);
    virtual TRectangle drawShape(TDrawShapeMode mode) = 0;

    TPaintMode getFillPaintMode() const;
    void setUpFillHandler(TPaintMode fillPaintMode, TShapeFillMode fillMode, bool inverse, bool preview);
    void preparePreviewFill();
    void applyFill(TPoint position);
    void redrawPreview();
    void applyPreparedFill(TPoint start, TPoint end);

    TFilledShapeToolMode getToolMode() const { return FToolMode; }
    bool isPostFillToolRequired() const { return FPostFillToolRequired; }
    TFloodFillHandler& getFillHandler() { return FFillHandler; }

protected:
    // Draws one prepared shape into the selection or the selected frames.
    void paintPreparedShape(TFilledShape& shape);
    TRectangle drawSymmetricCopies(TFilledShape& shape);
    TShapeFillMode proposedFillMode() const;

    TFilledShapeToolMode FToolMode;
    TFloodFillHandler FFillHandler;
    TFilledShape* FFilledShape = nullptr;
    bool FPostFillToolRequired = false;
    bool FInverseOperationToApply = false;
    TPoint FFillOrientationStart = gUndefinedPoint;
    TPoint FFillOrientationEnd = gUndefinedPoint;
    TPaintMode FPaintModeToApply = TPaintMode::PMPaint;
    TShapeFillMode FFillTypeToApply = TShapeFillMode::ftPaintMode;
};

// The drag of the shape's bounding rectangle (Shift: square, Ctrl: from the
// centre) and the extended edit mode with handles after the release.
class TFilledBoundingRectangleShapeTool : public TFilledShapeTool {
public:
    using TModificationMode = TShapeEditSession::TModificationMode;

    TFilledBoundingRectangleShapeTool(TDrawingFramework* drawingFramework, TFilledShapeToolMode mode);
    ~TFilledBoundingRectangleShapeTool() override;

    bool allowsTemporaryPipette() const override;
    bool allowsTemporaryLayerMover() const override;
    // In the extended mode the handles take the mouse; the tool starts no stroke.
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void cursorEndDraw(const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    void cursorLeave() override;
    void refreshOperation() override;
    bool isShortCutUsed(TShortCut shortCut) const override;
    TRectangle drawShape(TDrawShapeMode mode) override;

    virtual void updateFilledShape() = 0;
    virtual bool isExtendedEditModeEnabled() const = 0;
    virtual bool allowsSquareModeKey() const { return true; }
    virtual bool allowsCenteredModeKey() const { return true; }

    int32_t getShapeWidth() const { return FEditSession.getShapeWidth(*FBoundingRectangleDefinition); }
    int32_t getShapeHeight() const { return FEditSession.getShapeHeight(*FBoundingRectangleDefinition); }
    TFloatPoint getShapeCenter() const { return FEditSession.getShapeCenter(*FBoundingRectangleDefinition); }
    TFloatPoint getShapeRotationTarget() const {
        return FEditSession.getShapeRotationTarget(*FBoundingRectangleDefinition);
    }
    float getShapeAngle() const { return FEditSession.getShapeAngle(*FBoundingRectangleDefinition); }
    TModificationMode getModificationMode() const { return FEditSession.getMode(); }
    TShapeEditSession& getEditSession() { return FEditSession; }
    TBoundingRectangleDefinition& getBoundingRectangle() { return *FBoundingRectangleDefinition; }

    void processAppEvent(TAppEvent& event);

protected:
    virtual TCursor getShapeCursor() const = 0;
    virtual const char* getShapeHintKey() const = 0;

    // A one-pixel shape is drawn as soon as the drag starts.
    bool FStartWithSinglePixel = true;

private:
    void enterExtendedMode();
    void postShapeInfo(const TFloatPoint& position);
    void registerEventHandler();
    void unregisterEventHandler();

    std::unique_ptr<TBoundingRectangleDefinition> FBoundingRectangleDefinition;
    TShapeEditSession FEditSession;
    bool FSquareMode = false;
    bool FCenteredMode = false;
    bool FInitialStrokeBeyondSinglePixelDone = false;
    TFloatPoint FLastDrawnPosition = TFloatPoint::asEmpty();
    // An undo or redo of a handle step runs: the preview stays out of the
    // frame until the history has taken its copy of the frame.
    bool FRedrawAfterHistoryStep = false;
    TToolEventHandlerSlot FEventHandlerSlot;
};

class TFilledOvalTool : public TFilledBoundingRectangleShapeTool {
public:
    explicit TFilledOvalTool(TDrawingFramework* drawingFramework = nullptr,
                             TFilledShapeToolMode mode = TFilledShapeToolMode::fsmNormal);
    TToolIdentifier getId() const override { return TToolIdentifier::tlFilledOval; }
    void updateFilledShape() override;
    bool isExtendedEditModeEnabled() const override;

protected:
    TCursor getShapeCursor() const override { return 11; }
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.filledOval.usage.hint"; }

private:
    TFilledRotatedOval FFilledRotatedOval;
};

class TFilledRectangleTool : public TFilledBoundingRectangleShapeTool {
public:
    explicit TFilledRectangleTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlFilledRectangle; }
    void updateFilledShape() override;
    bool isExtendedEditModeEnabled() const override;

protected:
    TCursor getShapeCursor() const override { return 10; }
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.filledRectangle.usage.hint"; }

private:
    TFilledRotatedRectangle FFilledRotatedRectangle;
};

} // namespace qv

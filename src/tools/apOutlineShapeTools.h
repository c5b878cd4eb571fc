#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/apBoundingRectangleDefinition.h"
#include "tools/apBrushShape.h"
#include "tools/apShapeEditSession.h"
#include "tools/framework/apBrushDrawTool.h"
#include "tools/framework/apToolEventHandlerSlot.h"

namespace qv {

class TAppEvent;
class TAppEventHandler;
class TAppEventQueue;

// A brush tool that draws the outline of a brush shape: the preview is
// redrawn from scratch for every change, symmetric copies each paint into a
// cleared modification map (so that overlapping copies all paint their full
// outline) and are merged afterwards, and the stored change is one undo step.
class THollowBrushShapeTool : public TBrushDrawTool {
public:
    enum class TDrawShapeMode : uint8_t { dsmShapeOnly = 0, dsmCopiesOnly = 1, dsmShapeAndCopies = 2 };

    explicit THollowBrushShapeTool(TDrawingFramework* drawingFramework = nullptr);
    ~THollowBrushShapeTool() override;

    void postProcessAndStoreChanges() override;
    void reset() override;
    void stop(bool toolSwitch) override;

    // Hands the shape the drawing state and computes its dots.
    virtual void prepareBrushShape(TBrushShape& shape);
    // The area the shape (and its copies) painted.
    virtual TRectangle drawShape(TDrawShapeMode mode) = 0;

    // Reverts the preview and paints it again.
    void redrawPreview();
    // Paints the shape alone and stores it with its copies.
    void commitShape();

    TBrushShape* getBrushShape() const { return FBrushShape; }

protected:
    // Draws the symmetric copies of the shape (index 1 on); the union of
    // their areas.
    TRectangle drawSymmetricCopies(TBrushShape& shape);

    TBrushShape* FBrushShape = nullptr;
};

// The drag of a bounding rectangle (Shift: square, Ctrl: from the centre)
// with the outline following as a preview, and the extended edit mode with
// handles after the release.
class THollowBoundingRectangleShapeTool : public THollowBrushShapeTool {
public:
    using TModificationMode = TShapeEditSession::TModificationMode;

    explicit THollowBoundingRectangleShapeTool(TDrawingFramework* drawingFramework = nullptr);
    ~THollowBoundingRectangleShapeTool() override;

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

    virtual void updateShapeDimensions() = 0;
    virtual bool usesExtendedEditMode() const = 0;

    int32_t getShapeWidth() const { return FEditSession.getShapeWidth(*FBoundingRectangleDefinition); }
    int32_t getShapeHeight() const { return FEditSession.getShapeHeight(*FBoundingRectangleDefinition); }
    TFloatPoint getShapeCenter() const { return FEditSession.getShapeCenter(*FBoundingRectangleDefinition); }
    TFloatPoint getShapeRotationTarget() const {
        return FEditSession.getShapeRotationTarget(*FBoundingRectangleDefinition);
    }
    float getShapeAngle() const { return FEditSession.getShapeAngle(*FBoundingRectangleDefinition); }
    TRectangle getShapeArea() const;

    TModificationMode getModificationMode() const { return FEditSession.getMode(); }
    TShapeEditSession& getEditSession() { return FEditSession; }
    TBoundingRectangleDefinition& getBoundingRectangle() { return *FBoundingRectangleDefinition; }

    void processAppEvent(TAppEvent& event);

protected:
    virtual TCursor getShapeCursor() const = 0;
    virtual const char* getShapeHintKey() const = 0;

private:
    void enterExtendedMode();
    void postShapeInfo(const TFloatPoint& position);
    void redrawAfterSettingChange();
    void registerEventHandler();
    void unregisterEventHandler();

    std::unique_ptr<TBoundingRectangleDefinition> FBoundingRectangleDefinition;
    TShapeEditSession FEditSession;
    bool FSquareMode = false;
    bool FCenteredMode = false;
    TFloatPoint FLastDrawnPosition = TFloatPoint::asEmpty();
    // An undo or redo of a handle step runs: the preview stays out of the
    // frame until the history has taken its copy of the frame.
    bool FRedrawAfterHistoryStep = false;
    TToolEventHandlerSlot FEventHandlerSlot;
};

// The outline of an oval.
class TOvalTool : public THollowBoundingRectangleShapeTool {
public:
    explicit TOvalTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlOval; }
    void updateShapeDimensions() override;
    bool usesExtendedEditMode() const override;

protected:
    TCursor getShapeCursor() const override { return 6; }
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.oval.usage.hint"; }

private:
    TBrushOval FRotatedOval;
};

// The outline of a rectangle.
class TRectangleTool : public THollowBoundingRectangleShapeTool {
public:
    explicit TRectangleTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlRectangle; }
    void updateShapeDimensions() override;
    bool usesExtendedEditMode() const override;

protected:
    TCursor getShapeCursor() const override { return 4; }
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.rectangle.usage.hint"; }

private:
    TBrushRectangle FRotatedRectangle;
};

} // namespace qv

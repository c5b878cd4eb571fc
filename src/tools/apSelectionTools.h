#pragma once

#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "tools/apFilledPolygonTool.h"
#include "tools/apFilledShape.h"
#include "tools/apFilledShapeTools.h"
#include "tools/apSelectionToolsExtraBehavior.h"

namespace qv {

// The rectangle and oval selections: the filled-shape drag in its selection
// mode, so that the shape sets (foreground) or clears (background) mask bits.
// The modifier keys held at the press choose the mode; Shift (square) and
// Ctrl (centred) shape the drag only after Shift or the deselect key was
// pressed or released during it. A replacing stroke clears the old selection
// in the same undo step; a cancelled one brings it back exactly.
//
// Flow: cursorStartDraw (mode frozen, subtract made a background stroke) ->
// startDrawing (old selection cleared) -> continueDrawing (drag; hovering
// offers the temporary move tools) -> finish (stored, one undo step) or stop.
class TBoundingRectangleSelectionTool : public TFilledBoundingRectangleShapeTool {
public:
    explicit TBoundingRectangleSelectionTool(TDrawingFramework* drawingFramework);
    ~TBoundingRectangleSelectionTool() override;

    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    std::string getHint() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    bool isExtendedEditModeEnabled() const override;
    bool allowsSquareModeKey() const override;
    bool allowsCenteredModeKey() const override;

    TSelectionToolsExtraBehavior& getSelectionToolsExtraBehavior() { return *FSelectionToolsExtraBehavior; }

protected:
    virtual const char* getDrawingHintKey() const = 0;
    // The cursors of the modes smReset, smAdd, smSubtract in that order.
    virtual TCursor getModeCursor(int32_t modeIndex) const = 0;
    TCursor getShapeCursor() const override;

    std::unique_ptr<TSelectionToolsExtraBehavior> FSelectionToolsExtraBehavior;
};

class TRectangleSelectionTool : public TBoundingRectangleSelectionTool {
public:
    explicit TRectangleSelectionTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlRectangleSelection; }
    void updateFilledShape() override;

protected:
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.rectangleSelection.usage.hint"; }
    const char* getDrawingHintKey() const override {
        return "STRING_CONST.tool.rectangleSelection.usage.step2.hint";
    }
    TCursor getModeCursor(int32_t modeIndex) const override { return 37 + modeIndex; }

private:
    TFilledRotatedRectangle FFilledRotatedRectangle;
};

class TOvalSelectionTool : public TBoundingRectangleSelectionTool {
public:
    explicit TOvalSelectionTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlOvalSelection; }
    void startDrawing(const TFloatPoint& projectPos) override;
    void updateFilledShape() override;

protected:
    const char* getShapeHintKey() const override { return "STRING_CONST.tool.ovalSelection.usage.hint"; }
    const char* getDrawingHintKey() const override {
        return "STRING_CONST.tool.ovalSelection.usage.step2.hint";
    }
    TCursor getModeCursor(int32_t modeIndex) const override { return 40 + modeIndex; }

private:
    TFilledRotatedOval FFilledRotatedOval;
};

// The polygon selection: the filled polygon's point entry, closed into the
// mask. It subtracts in smSubtract or when begun with the other button; the
// old selection is cleared at the first point of a replacing polygon, and
// the mode is read from the keys only while no point is placed.
class TPolygonSelectionTool : public TAbstractFilledPolygonTool {
public:
    explicit TPolygonSelectionTool(TDrawingFramework* drawingFramework = nullptr);
    ~TPolygonSelectionTool() override;

    bool allowsTemporaryLayerMover() const override;
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlPolygonSelection; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    bool usesPaintMode() const override { return false; }
    bool modifiesPixelSelection() const override { return true; }
    bool isAutoCloseEnabled() const override;
    bool isInverseOperation() const override;

    // At least one point is placed.
    bool hasStarted() const;
    TSelectionToolsExtraBehavior& getSelectionToolsExtraBehavior() { return *FSelectionToolsExtraBehavior; }

private:
    std::unique_ptr<TSelectionToolsExtraBehavior> FSelectionToolsExtraBehavior;
};

} // namespace qv

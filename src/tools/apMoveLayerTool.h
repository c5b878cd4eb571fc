#pragma once

#include <cstdint>
#include <string>

#include "tools/framework/apCanvasTool.h"

namespace qv {

class TProject;

// Moves pixels by dragging them: the selected pixels are lifted into the
// floating selection at the first move and dragged; an existing floating
// selection is dragged as it is; with neither a selection nor floating
// pixels the selected layers are lifted whole and put down again at the
// release (the layer move mode). The copy key (Ctrl, or Alt when the hold
// key uses Ctrl) leaves a copy behind. With auto-select on, the press picks
// the layer under the cursor (Shift adds it to the layer selection).
//
// It is also lent out as the temporary tool: while its hold key is down
// (Alt by default), and while the cursor hovers over floating pixels.
//
// Flow: startDrawing notes the state of the press and picks the layer;
// the first move step opens one combined history step, lifts (or leaves
// the copy) and every step moves the floating selection; endDrawing puts
// the selection (or in the layer move mode the pixels) down and closes the
// step, so that each drag is one undo step and the pixels stay floating.
class TMoveLayerTool : public TCanvasTool {
public:
    explicit TMoveLayerTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlMoveLayer; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    // A press that the tool cannot act on tells the user why.
    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override {}
    void reset() override;
    bool prepare() override;
    // A drag under way ends as at the release; then the tool resets.
    void stop(bool toolSwitch) override;
    void finish() override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    // A project with floating pixels, or with a selected layer (layers of
    // selected groups included) that holds pixels and is not locked.
    bool canApplyOperation() const override;
    // The hold key, Shift, Ctrl and Alt.
    bool isShortCutUsed(TShortCut shortCut) const override;

    // Becomes the temporary tool (stopping the tool in use) when key is the
    // hold key and it is down, the position lies on the picture and the
    // tool underneath lets the layer mover in and is idle.
    void activateTemporaryOnKeyStroke(const TFloatPoint& position, uint16_t key) override;
    TShortCut getTemporaryActivationShortCut() const override { return FTemporaryActivationShortCut; }
    void setTemporaryActivationShortCut(TShortCut shortCut) override {
        FTemporaryActivationShortCut = shortCut;
    }
    // Takes the cursor while it lies over floating pixels and lets go when
    // it leaves them with the hold key up; true when either happened.
    bool controlTemporaryOnFloatingPixels(const TFloatPoint& position) override;

    // The key part of the hold shortcut; 0 for none.
    uint16_t getActivationKey() const;
    // Ctrl, or Alt when the hold shortcut uses Ctrl.
    uint8_t getCopyKey() const;
    bool isTemporary() const;
    bool isLayerMoveMode() const { return FIsLayerMoveMode; }

private:
    bool isCopyKeyDown() const;
    bool isOverFloatingPixels(const TFloatPoint& position) const;
    void pickLayerAt(TProject& project, const TFloatPoint& position);
    void moveStep(const TFloatPoint& pos);
    // Lifts the selected pixels (or layers); false when nothing could be
    // lifted or recorded.
    bool createFloatingSelection(TProject& project);
    // One history step for the whole drag.
    void openDragStep(TProject& project);
    void closeDragStep();
    // Takes back what the drag recorded so far (a record failed).
    void abandonDragStep();
    // Puts the selection or the lifted layers down and closes the step.
    void endDrag();

    TPoint FFDragStartFloatingSelectionOffset{kUndefinedCoordinate, kUndefinedCoordinate};
    bool FSelectionAvailableAtStart = false;
    bool FFirstMoveDone = false;
    TShortCut FTemporaryActivationShortCut = 0;
    bool FFloatingSelectionActiveOnDragStart = false;
    bool FIsLayerMoveMode = false;
    // The place before the drag is recorded once per drag.
    bool FPositionStored = false;
    // The project whose history step this drag opened; null when none.
    TProject* FDragProject = nullptr;
};

} // namespace qv

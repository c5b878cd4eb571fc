#pragma once

#include <cstdint>
#include <string>

#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "platform/apShiftState.h"
#include "tools/framework/apCanvasTool.h"

namespace qv {

class TDrawTool;
class TPixelSelection;

// What the selection tools (rectangle, oval, polygon, magic wand) share: the
// modification mode chosen with the modifier keys while no stroke runs
// (Shift adds, the deselect key subtracts, neither replaces), the clearing of
// the old selection when a replacing stroke starts, recorded in the history's
// combined operation that the stroke's own change closes (a cancelled stroke
// rolls it back), and the hand-over to the temporary move tools while the
// cursor hovers over the selection or over floating pixels.
//
// Flow of a stroke: processKeyToggle while idle (mode) -> startDrawAction /
// processStartDraw at the press -> resetSelectionOnInitialStartDraw -> the
// tool's own drawing -> finish (stored) or stop (cancelled) -> reset.
class TSelectionToolsExtraBehavior {
public:
    enum class TSelectionModificationMode : uint8_t { smReset, smAdd, smSubtract };

    explicit TSelectionToolsExtraBehavior(TDrawTool& selectionTool);
    TSelectionToolsExtraBehavior(const TSelectionToolsExtraBehavior&) = delete;
    TSelectionToolsExtraBehavior& operator=(const TSelectionToolsExtraBehavior&) = delete;

    // Mode smReset; Shift and Ctrl do not shape the stroke.
    void reset();
    // The key that subtracts: Alt, or Ctrl while the temporary layer mover
    // sits on Alt alone.
    static uint8_t getDeselectExtraKey();
    // The display text of the deselect key pressed alone, for the hints.
    static std::string getDeselectKeyDisplayText();
    // While a stroke runs: Shift or the deselect key released (or pressed in
    // a replacing stroke) lets Shift and Ctrl shape the stroke; the mode
    // stays. Otherwise the mode is read from the held keys. True when the
    // mode changed.
    bool processKeyToggle(uint16_t key, TShiftState extraKeys, bool down);
    // Reads the mode from the held keys while no stroke runs, so that a key
    // pressed before the cursor reached the canvas counts at the press.
    void refreshModeFromKeyState();
    // The draw action a stroke starts with: with the flag, a foreground
    // stroke in smSubtract subtracts like the other button.
    TCursorDrawAction startDrawAction(TCursorDrawAction drawAction,
                                      bool applySubtractToInitialDrawAction) const;
    // At the stroke start: the tool's actions made subtracting as above, and
    // the tool's canvas options announced.
    void processStartDraw(bool applySubtractToInitialDrawAction);
    // Clears the old selection for a replacing foreground stroke as a
    // recorded step inside a combined operation that the stroke closes; the
    // cleared area (empty when nothing was cleared, also when the record
    // could not be written: then the selection stays as it was).
    TRectangle resetSelectionOnInitialStartDraw(TPixelSelection& pixelSelection);
    // Offers the position to the selection mover (on a selected pixel), else
    // to the layer mover (floating pixels). True when another tool now takes
    // the cursor.
    bool controlTemporarySelectionMoveTool(TPixelSelection& pixelSelection, const TFloatPoint& position);
    // A cancelled stroke: the clearing of the old selection is rolled back;
    // a selection left empty is switched off.
    void stop();
    // The stroke is stored: nothing to roll back any more.
    void finish();

    TSelectionModificationMode getSelectionModificationMode() const { return FSelectionModificationMode; }
    bool getAllowExtraKeysForShapeOptions() const { return FAllowExtraKeysForShapeOptions; }
    bool getExecuteUndoOnStop() const { return FExecuteUndoOnStop; }
    // The cursor of the mode.
    TCursor cursorForMode(TCursor resetCursor, TCursor addCursor, TCursor subtractCursor) const;
    // The tool's canvas options (cursor, hint) changed.
    void announceCanvasOptionsChanged() const;

private:
    static bool isKeyHeld(uint8_t key, uint16_t eventKey, bool down, bool eventKnown);
    TSelectionModificationMode modeFromKeys(uint16_t eventKey, bool down, bool eventKnown) const;

    TDrawTool& FSelectionTool;
    TSelectionModificationMode FSelectionModificationMode = TSelectionModificationMode::smReset;
    bool FAllowExtraKeysForShapeOptions = false;
    bool FExecuteUndoOnStop = false;
};

} // namespace qv

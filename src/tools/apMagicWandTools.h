#pragma once

#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "tools/apBrushPickupTool.h"
#include "tools/apSelectionToolsExtraBehavior.h"
#include "tools/framework/apDrawTool.h"

namespace qv {

// The magic wand selection: a click selects the area of the clicked colour
// on the active layer (other layers are not compared), connected only when
// isolated, within the tolerance of the settings. The modifier keys choose
// replace, add or subtract as for the other selection tools; subtracting
// from no selection leaves everything but the area selected. The click,
// its symmetric copies and the clearing of the old selection are one undo
// step.
//
// Flow: cursorStartDraw (mode frozen) -> startDrawing (old selection
// cleared, area detected and applied) -> endDrawing -> finish ->
// postProcessAndStoreChanges (copies, store, combined step closed) -> reset.
class TMagicWandSelectionTool : public TDrawTool {
public:
    explicit TMagicWandSelectionTool(TDrawingFramework* drawingFramework = nullptr);
    ~TMagicWandSelectionTool() override;

    void cursorStartDraw(TCursorDrawAction drawAction, const TFloatPoint& projectPos) override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlMagicWandSelection; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    bool usesPaintMode() const override { return false; }
    bool modifiesPixelSelection() const override { return true; }

    TSelectionToolsExtraBehavior& getSelectionToolsExtraBehavior() { return *FSelectionToolsExtraBehavior; }

private:
    // The matching area at the position in the modification map (cleared first).
    TRectangle detectArea(const TFloatPoint& position);
    // The modification map's pixels set in the selection, or cleared when inverse.
    void applySelectionFill(bool inverse, const TRectangle& area);
    void applySymmetryCopies();

    std::unique_ptr<TSelectionToolsExtraBehavior> FSelectionToolsExtraBehavior;
};

// The magic wand brush pickup: a click makes the area of the clicked colour
// (within the selection, when one is active) the current brush, with its
// handle at the centre; the other button also cuts the area out. The area
// stops at no colour, the background drawing colour or the active layer's
// transparent colour (limit type 0, 1, 2). Afterwards the drawing tool comes
// back, also when nothing was picked.
class TMagicWandBrushPickupTool : public TBrushPickupTool {
public:
    explicit TMagicWandBrushPickupTool(TDrawingFramework* drawingFramework = nullptr);
    ~TMagicWandBrushPickupTool() override;

    void startDrawing(const TFloatPoint& /*projectPos*/) override {}
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override;
    void reset() override;
    bool prepare() override;
    void stop(bool toolSwitch) override;
    void finish() override;
    TToolIdentifier getId() const override { return TToolIdentifier::tlMagicWandBrushPickup; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void cursorLeave() override;

private:
    // Detects the area at the position and makes it the brush; false when
    // nothing was picked.
    bool pickUpAt(const TFloatPoint& position);
};

} // namespace qv

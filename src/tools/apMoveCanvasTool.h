#pragma once

#include <cstdint>
#include <string>

#include "tools/framework/apCanvasTool.h"

namespace qv {

// Scrolls the view by dragging it: the project point under the cursor at the
// press stays under the cursor. Picked from the toolbox, or lent out as the
// temporary tool while its hold key is down (Space by default); another key
// than Shift, Ctrl or Alt, or letting go of the hold key, hands back to the
// tool before.
//
// Flow: startDrawing notes the canvas position of the press and the view's
// centre; continueDrawing centres the view on the start centre minus the
// cursor's canvas movement in project units; endDrawing finishes.
class TMoveCanvasTool : public TCanvasTool {
public:
    explicit TMoveCanvasTool(TDrawingFramework* drawingFramework = nullptr);

    TToolIdentifier getId() const override { return TToolIdentifier::tlMoveCanvas; }
    std::string getHint() const override;
    TCursor getCursor() const override;
    void startDrawing(const TFloatPoint& projectPos) override;
    void continueDrawing(const TFloatPoint& projectPos) override;
    void endDrawing(const TFloatPoint& projectPos) override;
    void postProcessAndStoreChanges() override { reset(); }
    bool prepare() override;
    void stop(bool /*toolSwitch*/) override { reset(); }
    void finish() override { reset(); }
    bool processKeyToggle(uint16_t& key, TShiftState extraKeys, bool down) override;
    // The hold key, with or without modifiers.
    bool isShortCutUsed(TShortCut shortCut) const override;

    // Becomes the temporary tool (the tool in use keeps its state) when key
    // is the hold key, unless this tool is in use already, or the tool in use
    // claims the hold key or is in the middle of its work.
    void activateTemporaryOnKeyStroke(const TFloatPoint& position, uint16_t key) override;
    TShortCut getTemporaryActivationShortCut() const override { return FTemporaryActivationShortCut; }
    void setTemporaryActivationShortCut(TShortCut shortCut) override {
        FTemporaryActivationShortCut = shortCut;
    }
    // The key part of the hold shortcut; 0 for none.
    uint16_t getActivationKey() const;
    bool isTemporary() const;

private:
    TShortCut FTemporaryActivationShortCut = 0;
    TPoint FMoveStartCursorCanvasPosition{0, 0};
    TFloatPoint FMoveStartProjectOnCanvasCenterPosition = TFloatPoint::asEmpty();
};

} // namespace qv

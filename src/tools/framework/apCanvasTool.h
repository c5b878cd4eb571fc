#pragma once

#include <cstdint>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "platform/apShiftState.h"

namespace qv {

// Seam until the tool framework is built: the part of the tool base that the
// canvas elements and the drawing framework call, the cursor entry points in
// project coordinates and the tool's current draw action. The tool framework
// completes it.
class TCanvasTool {
public:
    virtual ~TCanvasTool() = default;

    virtual void cursorStartDraw(TCursorDrawAction action, const TFloatPoint& pos) = 0;
    virtual void cursorEndDraw(const TFloatPoint& pos) = 0;
    virtual void cursorMove(const TFloatPoint& pos) = 0;
    virtual void cursorEnter(const TFloatPoint& /*pos*/) {}
    virtual void cursorLeave() {}

    // The tool's identity; the seam's tools answer tlUndefined unless they say.
    virtual TToolIdentifier getId() const { return TToolIdentifier::tlUndefined; }
    // A key went down or up while the tool is active; true when the tool
    // consumed it.
    virtual bool processKeyToggle(uint16_t& /*key*/, TShiftState /*extraKeys*/, bool /*down*/) {
        return false;
    }
    // The tool claims the key combination for itself.
    virtual bool isShortCutUsed(TShortCut /*shortCut*/) const { return false; }
    // Ends the running interaction; toolSwitch when the tool is left.
    virtual void stop(bool /*toolSwitch*/) {}
    // Seam: true for the drawing tools (the draw tool base), whose pressure
    // flag supportsPressure answers.
    virtual bool isDrawTool() const { return false; }
    virtual bool supportsPressure() const { return false; }

    // Seam for the tools that a held key can lend out as the temporary tool
    // (canvas mover, layer mover, pipette): each makes itself the temporary
    // tool when the key is its temporary-activation shortcut.
    virtual void activateTemporaryOnKeyStroke(const TFloatPoint& /*position*/, uint16_t /*key*/) {}
    // Their temporary-activation shortcut; 0 for none.
    virtual TShortCut getTemporaryActivationShortCut() const { return 0; }
    // Seam for the layer mover: becomes or stops being the temporary tool
    // depending on whether the position lies over floating pixels.
    virtual void controlTemporaryOnFloatingPixels(const TFloatPoint& /*position*/) {}

    // Left draws with the foreground, right with the background, any other
    // button nothing.
    static TCursorDrawAction cursorButtonToDrawingAction(TExtendedMouseButton button) {
        switch (button) {
        case TExtendedMouseButton::embLeft:
            return TCursorDrawAction::cdaForeground;
        case TExtendedMouseButton::embRight:
            return TCursorDrawAction::cdaBackground;
        default:
            return TCursorDrawAction::cdaNone;
        }
    }

    TCursorDrawAction FActiveDrawAction = TCursorDrawAction::cdaNone;
    // The tool reacts to a double click (as cursorStartDraw with cdaDoubleClick).
    bool FSupportsDoubleClick = false;
};

} // namespace qv

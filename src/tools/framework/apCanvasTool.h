#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"

namespace qv {

// Seam until the tool framework is built: the part of the tool base that the
// canvas elements call, the cursor entry points in project coordinates and
// the tool's current draw action. The tool framework completes it.
class TCanvasTool {
public:
    virtual ~TCanvasTool() = default;

    virtual void cursorStartDraw(TCursorDrawAction action, const TFloatPoint& pos) = 0;
    virtual void cursorEndDraw(const TFloatPoint& pos) = 0;
    virtual void cursorMove(const TFloatPoint& pos) = 0;
    virtual void cursorEnter(const TFloatPoint& /*pos*/) {}
    virtual void cursorLeave() {}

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
};

} // namespace qv

#pragma once

#include "core/apMath2d.h"
#include "events/apAppEventQueue.h"

namespace qv {

enum class TCursorEventType { ceEnter, ceLeave, ceMove };

// The cursor entered or left a canvas view (at a project position). The
// drawing framework sends enter and leave at once.
class TCursorEvent : public TAppEvent {
public:
    TCursorEvent(TCursorEventType eventType, const TFloatPoint& projectPosition)
        : FEventType(eventType), FProjectPosition(projectPosition) {}

    TCursorEventType getEventType() const { return FEventType; }
    const TFloatPoint& getProjectPosition() const { return FProjectPosition; }
    // A queued cursor event of the same type at exactly the same position is
    // redundant; an empty position never matches.
    bool canDismiss(const TAppEvent& other) const override;

private:
    TCursorEventType FEventType;
    TFloatPoint FProjectPosition;
};

} // namespace qv

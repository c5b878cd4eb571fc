#pragma once

#include "events/apAppEventQueue.h"

namespace qv {

// Sent after the keyboard shortcut definitions changed (and once when the
// shortcuts are first handed out at start): every receiver reads the keys it
// shows or uses again. Carries nothing, so a newer one replaces a queued one.
class TShortCutDefinitionUpdateEvent : public TAppEvent {
public:
    TShortCutDefinitionUpdateEvent() = default;
    bool canDismiss(const TAppEvent& other) const override {
        return dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&other) != nullptr;
    }
};

} // namespace qv

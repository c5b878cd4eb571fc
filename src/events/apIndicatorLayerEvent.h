#pragma once

#include "events/apAppEventQueue.h"

namespace qv {

// Sent when the colour-constraint indicator layer of the current project was
// switched on or off. Carries nothing, so a newer one replaces a queued one
// of its kind; other queued events stay.
class TIndicatorLayerEvent : public TAppEvent {
public:
    TIndicatorLayerEvent() = default;
    bool canDismiss(const TAppEvent& other) const override {
        return dynamic_cast<const TIndicatorLayerEvent*>(&other) != nullptr;
    }
};

} // namespace qv

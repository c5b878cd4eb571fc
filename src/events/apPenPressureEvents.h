#pragma once

#include "events/apAppEventQueue.h"

namespace qv {

// Reports a new pen pressure (0..1) to the windows that show it. A newer
// pressure replaces queued non-zero ones; a queued 0 (the pen lifted) is
// never dropped, so the lift always arrives.
class TPenPressureChangeEvent : public TAppEvent {
public:
    explicit TPenPressureChangeEvent(double pressure) : FPressure(pressure) {}
    double getPressure() const { return FPressure; }
    bool canDismiss(const TAppEvent& other) const override;

private:
    double FPressure;
};

// The pen-pressure settings were reset; the brush follows the pressure
// settings again without the pen on the canvas. One queued is enough.
class TPenPressureSettingsResetEvent : public TAppEvent {
public:
    bool canDismiss(const TAppEvent& other) const override;
};

} // namespace qv

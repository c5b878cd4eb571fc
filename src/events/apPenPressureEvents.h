#pragma once

#include "events/apAppEventQueue.h"

namespace qv {

// Reports a new pen pressure (0..1) to the windows that show it.
class TPenPressureChangeEvent : public TAppEvent {
public:
    explicit TPenPressureChangeEvent(double pressure) : FPressure(pressure) {}
    double getPressure() const { return FPressure; }

    double FPressure;
};

// The pen-pressure settings were reset; the brush follows the pressure
// settings again without the pen on the canvas.
class TPenPressureSettingsResetEvent : public TAppEvent {};

} // namespace qv

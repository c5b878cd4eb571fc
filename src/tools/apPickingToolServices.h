#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TCanvasElement;
class TCanvasTool;
class TProject;

// What the picking tools ask of the windows above them. The main window
// installs the hooks it can answer; a hook left empty is a service that is
// not built yet, and the tool then says so instead of pretending to work.
struct TPickingToolServices {
    // Runs the call once after the delay (milliseconds) on the user-interface
    // thread. Empty: the call runs at once.
    std::function<void(int32_t delayMs, std::function<void()> call)> deferCall;
    // The modal single-colour editor over the project's palette entry. The
    // preview receives every edited colour; the answer is the chosen colour,
    // nothing on cancel.
    std::function<std::optional<TRGBTableEntry>(TProject& project, int32_t index,
                                                const TRGBTableEntry& initial,
                                                const std::function<void(const TRGBTableEntry&)>& preview)>
        editColor;
    // The palette window selects (or deselects) the entry.
    std::function<void(int32_t index, bool select)> selectColorInPalette;
    // The palette window shows its stencil page.
    std::function<void()> showStencilPage;
};

// The process-wide hooks; empty until the main window installs them.
TPickingToolServices& getPickingToolServices();

// The canvas element of the tool's project with the id, or null.
TCanvasElement* findPickingToolCanvasElement(const TCanvasTool& tool, const char* id);
// The tool's drawing framework processes its pending view updates.
void processPickingToolViewUpdates(const TCanvasTool& tool);

// The left and right Shift, Ctrl and Alt keys (as the canvas reports them)
// as the plain modifier key; any other key as it is.
uint16_t pickingGenericKey(uint16_t key);

// Tells the user, once per session and key, that a service is not there yet.
void refusePickingToolService(const char* regId, const char* text);

} // namespace qv

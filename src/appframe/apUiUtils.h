#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The parts of the shared window helpers that need no window: DPI scaling,
// file-type filters, scroll positions and the clipboard retry. The widget
// helpers in appframe/ui/apUiUtils.h call these.

// The pixels per inch that need no scaling.
inline constexpr int32_t cBaseDpi = 96;

// value x pixelsPerInch / 96, truncated toward zero; the value unchanged when
// scaling is off or the screen's resolution is unknown (0 or less). A result
// beyond the 32-bit range is clamped.
int32_t scaleForDpi(int32_t value, int32_t pixelsPerInch, bool scalingOff = false);
// pixelsPerInch / 96; 1 when scaling is off or the resolution is unknown.
double getDpiScaleFactor(int32_t pixelsPerInch, bool scalingOff = false);

// One file type of a file dialog.
struct TFileTypeFilter {
    std::string displayName;
    std::string mask;
    friend bool operator==(const TFileTypeFilter&, const TFileTypeFilter&) = default;
};

// Splits "description|mask|description|mask…" at every "|" into pairs; a last
// part without its mask is dropped.
std::vector<TFileTypeFilter> splitFileDialogFilter(const std::string& filterPattern);

// The position raised to at least the minimum, then lowered to at most
// maximum − page size (which wins when the page is larger than the range).
// Maximum is the end of the whole range, page included.
int32_t clampScrollBarPosition(int32_t position, int32_t minimum, int32_t maximum, int32_t pageSize);

// Up to three attempts of tryOpen; after every failed one, wait(500) (the
// third included). True at the first success; never raises.
bool openClipboardWithRetry(const std::function<bool()>& tryOpen,
                            const std::function<void(uint32_t ms)>& wait);

} // namespace qv

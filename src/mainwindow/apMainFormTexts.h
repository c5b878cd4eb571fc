#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The caption of a menu or command named by its component name: the "mi"
// (or "shortCut") prefix dropped and the words of the camel-case name
// separated ("miSaveModifiedProjects" -> "Save Modified Projects",
// "miEnable3DView" -> "Enable 3D View", "miRoundBrush16x16" -> "Round Brush
// 16x16"); names whose words run together have captions of their own
// ("miGetBrushfromClipboard" -> "Get Brush from Clipboard"). Menus of the
// design carry their names until the texts of the window are set.
std::string menuCaptionFromName(const std::string& name);

// The memory figures of the status line.
struct TMemoryStatus {
    uint64_t availablePhysical = 0;
    uint64_t totalPhysical = 0;
};
// The system's figures (from /proc/meminfo); nothing when they cannot be read.
std::optional<TMemoryStatus> readMemoryStatus();
// "<available in units of 1,000,000 bytes> MB free".
std::string memoryUsageText(const TMemoryStatus& status);
// Below 5 % of the total physical memory is available.
bool isMemoryLow(const TMemoryStatus& status);

} // namespace qv

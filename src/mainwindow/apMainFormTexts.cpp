#include "mainwindow/apMainFormTexts.h"

#include <cctype>
#include <fstream>

namespace qv {

std::string menuCaptionFromName(const std::string& name) {
    std::string base = name;
    if (base.size() > 2 && base.starts_with("mi") && std::isupper(static_cast<unsigned char>(base[2])))
        base.erase(0, 2);
    std::string caption;
    for (size_t i = 0; i < base.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(base[i]);
        if (i > 0 && std::isupper(c)) {
            const unsigned char before = static_cast<unsigned char>(base[i - 1]);
            const bool nextLower =
                i + 1 < base.size() && std::islower(static_cast<unsigned char>(base[i + 1]));
            // A new word starts at an upper-case letter after a lower-case one or
            // a digit, and at the last capital of an acronym ("RGBHSB" + "Tabs").
            if (std::islower(before) || std::isdigit(before) || (std::isupper(before) && nextLower))
                caption += ' ';
        }
        caption += char(c);
    }
    return caption;
}

std::optional<TMemoryStatus> readMemoryStatus() {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    TMemoryStatus status;
    bool haveTotal = false, haveAvailable = false;
    std::string label;
    uint64_t value = 0;
    std::string unit;
    while (in >> label >> value) {
        std::getline(in, unit);
        if (label == "MemTotal:") status.totalPhysical = value * 1024, haveTotal = true;
        if (label == "MemAvailable:") status.availablePhysical = value * 1024, haveAvailable = true;
    }
    if (!haveTotal || !haveAvailable) return std::nullopt;
    return status;
}

std::string memoryUsageText(const TMemoryStatus& status) {
    return std::to_string(status.availablePhysical / 1000000) + " MB free";
}

bool isMemoryLow(const TMemoryStatus& status) {
    // The threshold is the total times 0.05, truncated.
    const uint64_t threshold = static_cast<uint64_t>(static_cast<double>(status.totalPhysical) * 0.05);
    return status.availablePhysical < threshold;
}

} // namespace qv

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apColorTypes.h"

namespace qv {

// The colour editor's remembered list of picked colours: 24 texts of six
// hexadecimal digits RRGGBB, stored as one settings value (section
// "Presets", named by the list's identifier), one entry per CR LF line.
class TPickedColors {
public:
    static constexpr size_t cCount = 24;
    static constexpr const char* cSection = "Presets";
    static constexpr const char* cFillEntry = "808080";

    // The defaults, normalised.
    TPickedColors();

    static const std::vector<std::string>& defaults();

    // Appends "808080" up to 24 entries, drops entries beyond 24.
    void normalize();
    // Replaces the list by the lines of a stored text (CR LF, LF or CR; a
    // final line break ends the last entry) and normalises it.
    void setText(const std::string& text);
    // Every entry followed by CR LF.
    std::string getText() const;

    const std::vector<std::string>& entries() const { return FEntries; }
    void setEntry(size_t index, const std::string& hexDigits);
    // Entry i read as hexadecimal (characters other than hexadecimal digits
    // count 0, only the low 24 bits are kept); white for a missing entry.
    TColorRGB colorOf(size_t index) const;

    // Reads the stored list under identifier, the current list as default.
    void load(const std::string& identifier);
    // Writes the list; raises std::runtime_error when the settings cannot be
    // written (nothing is then taken as stored).
    void store(const std::string& identifier) const;

private:
    std::vector<std::string> FEntries;
};

} // namespace qv

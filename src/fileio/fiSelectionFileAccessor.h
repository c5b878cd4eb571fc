#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/apBooleanMap.h"

namespace qv {

// Selection files: a mask stored as an uncompressed Windows bitmap of 1 bit
// per pixel, bit value 1 (white) for a selected pixel. The reader takes any
// 1-bit bitmap (rows bottom-up or top-down, any colour table) by its bit
// values; the file is treated as hostile.
class TSelectionFileAccessor {
public:
    // Neither side of a selection read from a file may exceed this.
    static constexpr int32_t kMaxSide = 32768;

    const std::string& getLastError() const { return FLastError; }
    // The held mask, or null.
    const TBooleanMap* getSelection() const { return FSelection.get(); }
    // Keeps a copy of the map; null drops the held one.
    void setSelection(const TBooleanMap* map);

    // Drops the held selection and the last error.
    void reset();
    // On success the file's mask is held; otherwise none is and lastError
    // says why.
    bool loadFromFile(const std::filesystem::path& fileName);
    // Writes the held mask; the file is replaced only by a complete new one.
    // A failure drops the held selection.
    bool saveToFile(const std::filesystem::path& fileName);
    std::string getFileExtension() const { return "sel"; }

private:
    std::string FLastError;
    std::unique_ptr<TBooleanMap> FSelection;
};

} // namespace qv

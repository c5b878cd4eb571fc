#pragma once

#include <cstdint>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

// Reads and writes a stencil as a ".stn" file: exactly 256 bytes, byte i is
// 1 when palette entry i is protected and 0 when it is free. No header.
class TStencilFileAccessor {
public:
    static constexpr int64_t kFileSize = 256;

    // The table of the file, or the error text (empty on success). A file of
    // any other length, one that cannot be opened or read whole, is refused
    // and the table stays as it was. Any byte other than 0 protects its entry.
    void load(TBoolArray8& table, const std::string& fileName, std::string& errorText);
    // Replaces the file with the table; on failure the error text says so and
    // a file that was there stays as it was.
    void save(const TBoolArray8& table, const std::string& fileName, std::string& errorText);
};

} // namespace qv

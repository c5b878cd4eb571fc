#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv {

// Replaces a file with the given bytes so that it is either the old or the
// new whole file: a uniquely named file is created exclusively beside the
// target, written, synced and renamed over it; a symbolic link is written
// through to the file it names. The file readers' and writers' own helper
// until the program-wide safe-write helper lands; false with the system's
// reason in error when the file cannot be written.
bool writeFileSafely(const std::string& fileName, std::span<const uint8_t> bytes, std::string& error);

} // namespace qv

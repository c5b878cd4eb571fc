#pragma once

#include <string>

namespace qv {

// The full path of the default halftone pattern, "Ordered Dither (Bayer
// 8x8).png" in the user's pattern folder.
std::string getDefaultPatternFile();

} // namespace qv

#include "colourui/apHalftonePatternManager.h"

#include "core/apFileUtils.h"

namespace qv {

std::string getDefaultPatternFile() {
    return joinPath(getPatternsFolder().string(), "Ordered Dither (Bayer 8x8).png");
}

} // namespace qv

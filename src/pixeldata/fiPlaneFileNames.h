#pragma once

#include <string>

#include "pixeldata/apFrameContainer.h"

namespace qv {

// The file of one plane of a picture or animation file: "-" plus the layer
// identifier and, for the alpha plane, ".alpha" go before the dot of the
// name's extension (appended when the name has none; a dot in a folder name
// does not count). The colour plane without identifier is the name itself.
std::string planeFileName(const std::string& fileName, TFrameContainerType planeType,
                          const std::string& layerIdentifier);

} // namespace qv

/*
 * Splices a layer suffix and an alpha marker into a plane's file name, just before the extension.
 */
#include "pixeldata/fiPlaneFileNames.h"

namespace qv {

std::string planeFileName(const std::string& fileName, TFrameContainerType planeType,
                          const std::string& layerIdentifier) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/img" with layer L2 and the alpha plane
    // gives "a.b/img-L2.alpha".
    if (dot == std::string::npos || dot < nameStart) dot = fileName.size();
    std::string insert;
    if (!layerIdentifier.empty()) insert += "-" + layerIdentifier;
    if (planeType == TFrameContainerType::fctAlpha) insert += ".alpha";
    return fileName.substr(0, dot) + insert + fileName.substr(dot);
}

} // namespace qv

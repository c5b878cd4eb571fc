#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TFramePlanes;
class TProject;
class TProjectLayer;

// What the image and animation writers share when they export a project:
// which layers go out, under which names, and at which size.
class TFrameExport {
public:
    // The layers of the selection that hold pixels (multi-frame and
    // single-frame layers, no groups), top first.
    static std::vector<TProjectLayer*> getLayers(const TProject& project, TFrameLayerSelection selection);
    // Whether the layers go out as the one layer's own planes: exactly one
    // layer, unless its effects are on and the layers are to be flattened.
    static bool isSingleLayer(const std::vector<TProjectLayer*>& layers, bool flattenLayers);
    // The layer's effects are switched on and one of them is enabled.
    static bool hasEnabledEffect(const TProjectLayer& layer);
    // The name part of a layer's own file: its caption with the characters
    // a file name cannot hold replaced by "_", or its position in the
    // project's layer list when that is empty.
    static std::string getLayerIdentifier(const TProject& project, const TProjectLayer& layer);
    // The size of a width x height picture in the export: times the export
    // zoom and, when the export scales by it, times the pixel size. Without
    // a project the size stays.
    static TSize getExportSize(const TProject* project, int32_t width, int32_t height);
    // The planes scaled to the export size (nearest neighbour), all frames
    // for frameIndex -1, else that frame; a view on the planes when the size
    // stays. Null when the scaled planes cannot be had.
    static std::unique_ptr<TFramePlanes> scalePlanes(const TProject* project, TFramePlanes& planes,
                                                     int32_t frameIndex);
    // Flattens frame frameIndex of the layers as the project's export
    // settings say (effects, background) into the bitmap, enlarged by the
    // whole factors of the bitmap's size over the project's. False when a
    // work bitmap cannot be had.
    static bool renderFlattenedFrame(TProject& project, const std::vector<TProjectLayer*>& layers,
                                     int32_t frameIndex, bool includeEffects, bool flattenToBackgroundColor,
                                     TBaseBitmap& bitmap);
};

} // namespace qv

#pragma once

#include <cstdint>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"

namespace qv {

class TBooleanMap;
class TFrame;
class TFramePlanes;
class TItemSelection;
class TProject;
class TProjectLayer;

// Frame-level helpers that several commands and tools share. Stateless.
class TFrameUtils {
public:
    TFrameUtils() = delete;

    // Copies numFramesToPlace frames of the source planes (from frame
    // firstSourceFrameIndex on), restricted to sourceArea and leaving out
    // sourceTransparentColor, into the target layer at targetPos; copy i goes
    // to frame targetStartFrameIndex + sourceFrameIndices[i] - 1 (frames
    // outside the layer are skipped). Each placed frame runs through the
    // modification processing (pattern, stereo, tile mapping) and the whole
    // placement is one undo step; when its record cannot be written nothing
    // stays changed. Answers the area changed overall, empty when nothing was.
    static TRectangle placePixels(TProjectLayer& targetLayer, int32_t targetStartFrameIndex, TPoint targetPos,
                                  TFramePlanes& sourceFrames, const std::vector<int32_t>& sourceFrameIndices,
                                  int32_t firstSourceFrameIndex, int32_t numFramesToPlace, TRectangle sourceArea,
                                  int32_t sourceTransparentColor, TProject& hostProject);

    // Sets the map bit of every pixel of the area (clipped to both frames)
    // whose index differs between the two frames. Set bits stay set; the
    // map is only ever marked, so nothing here can fail.
    static void recordDifferences(const TFrame& frame1, const TFrame& frame2, TBooleanMap& map,
                                  const TRectangle& area);

    // Clears the frames firstFrame .. lastFrame of the chosen layers.
    static void clearFrames(TProject& project, int32_t firstFrame, int32_t lastFrame,
                            TFrameLayerSelection layerSelection, int32_t fillColor, bool storeUndo);
    // Clears the selected frames (the active frame when none is selected)
    // of the chosen layers with frames, skipping locked layers, to each
    // layer's transparent colour (else fillColor, else index 0) and alpha 0;
    // inside the pixel selection when one is active and nothing floats; to
    // the fixed background when the project has one. With storeUndo the
    // change is one undo step, and when its record cannot be written every
    // frame is put back (the user was told).
    static void clearFrames(TProject& project, const TItemSelection& frameSelection,
                            TFrameLayerSelection layerSelection, int32_t fillColor, bool storeUndo);

    // Swaps the two colour indexes in the colour plane of the selected
    // frames (the active frame when none is selected) of every selected
    // layer with frames (layers of selected groups too; locked layers are
    // left alone), inside the pixel selection when one is active. One undo
    // step; when its record cannot be written every frame is put back (the
    // user was told) and the answer is false, as it is when nothing could
    // be swapped.
    static bool swapForegroundBackgroundColors(TProject& project, uint8_t foregroundColor,
                                               uint8_t backgroundColor);
};

} // namespace qv

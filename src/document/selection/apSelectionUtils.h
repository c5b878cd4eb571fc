#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apMath2d.h"
#include "platform/apShiftState.h"

namespace qv {

class TBooleanMap;
class TDrawingFramework;
class TFramePlanes;
class TPixelSelection;
class TPlatformBitmap;
class TProject;
class TProjectLayer;

// How a new mask combines with the pixel selection.
enum class TSelectionModificationMode { smmAdd, smmRemove, smmSet, smmAnd };

// The pixels of one layer that count for a selection by transparency: the
// frame frameIndex of the planes, with alpha (when the planes carry it) or
// else the transparent colour deciding (-1: no transparent colour, every
// pixel counts).
struct TTransparencySource {
    const TFramePlanes* planes = nullptr;
    int32_t frameIndex = 1;
    int32_t transparentColor = -1;
};

class TSelectionUtils {
public:
    // Combines the non-transparent pixels of each source in turn into the
    // selection: smmRemove subtracts them, smmAnd intersects, smmAdd and
    // smmSet add (smmSet clears the selection first). Nothing when the
    // selection is off and cannot be switched on.
    static void selectByTransparency(TPixelSelection& selection,
                                     const std::vector<TTransparencySource>& sources,
                                     TSelectionModificationMode mode);
    // The same over the project's active frame of the layer, or of the
    // effectively visible members (with frames) of a group layer, into the
    // project's pixel selection. The caller records the step and repaints.
    static void selectByTransparency(TProject& project, const TProjectLayer* layer,
                                     TSelectionModificationMode mode);
    // With pattern drawing on and a selection active: clears the selection
    // outside the pattern cell holding the position, as one undo step, and
    // backs the mask up.
    static void reduceSelectionToMainPattern(TProject& project, const TFloatPoint& screenCenterProjectPos);
    // Drops the pixel selection as one undo step and announces it; nothing
    // when none is active or its undo data cannot be written.
    static void removeSelection(TProject& project);
    // The selection helpers take no keys: always false.
    static bool processKeyToggle(TProject* project, TDrawingFramework* drawingFramework, uint16_t key,
                                 TShiftState extraKeys, bool down);
    // Copies the overlap of a 1-bit bitmap into the mask, bit value 1 as a set
    // pixel; mask pixels outside the overlap keep their value. False (and
    // nothing copied) for any other pixel format.
    static bool fillSelectionFrom1BppBitmap(TBooleanMap& booleanMap, const TPlatformBitmap& bitmap1BitPP);
    // A new 1-bit bitmap (black, white) of the mask's size, a set pixel as
    // bit value 1 (white); null when it cannot be sized.
    static std::unique_ptr<TPlatformBitmap> selectionTo1BppBitmap(const TBooleanMap& booleanMap);
};

} // namespace qv

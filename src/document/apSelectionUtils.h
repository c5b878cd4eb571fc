#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TBooleanMap;
class TFramePlanes;
class TPixelSelection;
class TPlatformBitmap;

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
    // selection is off and cannot be switched on. The project form, which
    // picks the visible layers of a group, builds its sources from the
    // layer stack.
    static void selectByTransparency(TPixelSelection& selection,
                                     const std::vector<TTransparencySource>& sources,
                                     TSelectionModificationMode mode);
    // Copies the overlap of a 1-bit bitmap into the mask, bit value 1 as a set
    // pixel; mask pixels outside the overlap keep their value. False (and
    // nothing copied) for any other pixel format.
    static bool fillSelectionFrom1BppBitmap(TBooleanMap& booleanMap, const TPlatformBitmap& bitmap1BitPP);
    // A new 1-bit bitmap (black, white) of the mask's size, a set pixel as
    // bit value 1 (white); null when it cannot be sized.
    static std::unique_ptr<TPlatformBitmap> selectionTo1BppBitmap(const TBooleanMap& booleanMap);
};

} // namespace qv

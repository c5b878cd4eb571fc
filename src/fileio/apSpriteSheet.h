#pragma once

#include <cstdint>

#include "fileio/apBaseSpriteSheet.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TBaseBitmap;
class TFrame;
class TFramePlanes;

// Indexed frames of frame planes glued into one sheet frame per plane, and
// a sheet frame cut back into frames. Set the layout first (setSizeByRows,
// setSizeByColumns or setGrid); the cells have the planes' frame size.
class TSpriteSheet : public TBaseSpriteSheet {
public:
    explicit TSpriteSheet(TFramePlanes& framePlanes);

    // Sizes the sheet frames and copies frames startFrame onwards of the
    // planes into their cells: the colour plane into colorFrame (with the
    // planes' palette) when the restriction (empty: both planes) names it,
    // the alpha plane into alphaFrame (with the palette of alpha frame 1).
    // Cells no frame fills hold fillColor (colour) and 0 (alpha). Frames
    // beyond the planes' last one are left out. False when the sheet is
    // wider than a frame may be or its memory cannot be had.
    bool applyFramesToSheet(TFrame* colorFrame, TFrame* alphaFrame, TPlaneTypeSet planeRestriction,
                            int32_t startFrame, uint8_t fillColor = 0);
    // Cuts the cells of the sheet frames into frames startFrame onwards of
    // the planes (each gets the sheet frame's palette); cells outside a
    // sheet frame and frames beyond the planes' last one are left out.
    void readFramesFromSheet(const TFrame* colorFrame, const TFrame* alphaFrame, int32_t startFrame);

private:
    TFramePlanes& FFramePlanes;
};

// 32-bit pictures glued into a 32-bit sheet bitmap.
class TSpriteSheet32 : public TBaseSpriteSheet {
public:
    using TBaseSpriteSheet::TBaseSpriteSheet;

    // Copies the whole picture into the cell of frameIndex (from 0), with
    // the picture's own size as the cell size; what falls outside the sheet
    // is left out.
    void applyFrameToSheet(TBaseBitmap& sheet, const TBaseBitmap& trueColorFrame, int32_t frameIndex) const;
};

} // namespace qv

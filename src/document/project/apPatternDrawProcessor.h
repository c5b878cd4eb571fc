#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/apRectangle.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBooleanMap;
class TFrame;
class TProject;

namespace patterndraw {
struct TCellTemplate;
}

// How the cells of a pattern are staggered: each column of cells shifted
// down, or each row of cells shifted right.
enum class TPatternRepeatShiftMode { prsmNone, prsmVertical, prsmHorizontal };

struct TPatternRepeatSettings {
    // The cell size in pixels.
    int32_t patternWidth = 0;
    int32_t patternHeight = 0;
    // Cells across and down.
    int32_t patternRepeatX = 5;
    int32_t patternRepeatY = 5;
    TPatternRepeatShiftMode shiftMode = TPatternRepeatShiftMode::prsmNone;
    // The shift per column (row) in pixels.
    int32_t shiftValue = 0;
    // From 2 on the shift per column (row) is the cell size divided by it.
    int32_t shiftDivider = 0;
    friend bool operator==(const TPatternRepeatSettings&, const TPatternRepeatSettings&) = default;
};

// One cell touched by a change: the whole cell in image coordinates, where
// the changed part starts inside it, its size and, once split, copies of
// the changed pixels and of the modification bits.
class TPatternAttributes {
public:
    TRectangle patternAreaWithinImage;
    TPoint modifiedPixelStartOffset{0, 0};
    TPoint dataSize{0, 0};
    std::unique_ptr<TFrame> colorData;
    std::unique_ptr<TFrame> alphaData;
    std::unique_ptr<TBooleanMap> modificationMap;

    TPatternAttributes();
    ~TPatternAttributes();
    TPatternAttributes(TPatternAttributes&&) noexcept;
    TPatternAttributes& operator=(TPatternAttributes&&) noexcept;
};

// Seamless patterns: the canvas is a grid of equal cells, and whatever
// changes inside one cell is copied to every other cell. Each project owns
// one. A cell size below 1 (before the first updateSettings) has no cells:
// nothing is repeated.
class TPatternDrawProcessor {
public:
    TPatternRepeatSettings getSettings() const { return FSettings; }
    // Takes the settings; with a project the cell follows its size: the
    // canvas divided by the repeat counts while pattern drawing is on, the
    // whole canvas while it is off. Repeat counts below 1 count as 1.
    void updateSettings(const TPatternRepeatSettings& settings, const TProject* project);

    // The cell that contains a pixel.
    TPoint getPatternAreaStart(int32_t x, int32_t y) const;
    TRectangle getPatternArea(int32_t x, int32_t y) const;
    // The cells a rectangle touches, clipped to clipTo, row by row, without data.
    std::vector<TPatternAttributes> calculateCoveringPatternPositions(const TRectangle& rectangle,
                                                                      const TRectangle& clipTo) const;
    // The cells touched by a change, with copies of the changed data (alpha
    // and modification bits only when given). Empty when a copy cannot be made.
    std::vector<TPatternAttributes> splitToPatternPieces(const TFrame& colorFrame, const TFrame* alphaFrame,
                                                         const TBooleanMap* modificationMap,
                                                         const TRectangle& modifiedArea) const;
    // Repeats the change of the area over every cell: with a modification
    // map only its set pixels, else the whole area. All copies read the
    // frames as they were before the first one.
    void applyPatternRepeat(TFrame* colorFrame, TFrame* alphaFrame, const TBooleanMap* modificationMap,
                            const TRectangle& modifiedArea) const;
    // The same for a selection map.
    void applyPatternRepeat(TBooleanMap& selection, const TBooleanMap* modificationMap,
                            const TRectangle& modifiedArea) const;
    void setSettings(const TPatternRepeatSettings& value) { FSettings = value; }

private:
    // Calls visit(cell, part) for every cell a rectangle touches, with the
    // part of the rectangle (clipped to clipTo) in it, row by row.
    template <class TVisit>
    void forEachCoveringPosition(const TRectangle& rectangle, const TRectangle& clipTo, TVisit&& visit) const;
    // The shift added to a cell origin for a column (vertical mode) or a row (horizontal mode).
    int64_t cellShift(int64_t index, int64_t cellSize) const;
    // The two ways of writing the combined change of all cells into the
    // frames: frame row by frame row (cells no larger than the frame), or
    // cell by cell.
    void repeatByRows(const patterndraw::TCellTemplate& cell, TFrame& colorFrame, TFrame* alphaFrame) const;
    void repeatByCells(const patterndraw::TCellTemplate& cell, TFrame& colorFrame, TFrame* alphaFrame) const;
    TPatternRepeatSettings FSettings;
};

// Converts a bit mask to a frame of 0/1 bytes and back; both raise
// std::bad_alloc when the target cannot take the size.
class TFrameConverter {
public:
    static void toBooleanMap(const TFrame& frame, TBooleanMap& booleanMap);
    static void fromBooleanMap(TFrame& frame, const TBooleanMap& booleanMap);
};

// Installs the pattern draw processor every project owns, its cell-size
// query and the pattern repeat of the canvas modification processing.
// Start-up calls it once; other factories and services already installed stay.
void registerPatternDrawProjectPart();

} // namespace qv

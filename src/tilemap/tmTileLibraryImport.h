#pragma once

#include <functional>
#include <string>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TBitmapStatistics;
class TProject;

// How imported tiles enter the library: tile i of the picture becomes tile
// i; every picture tile is appended; only tiles the library lacks are.
enum class TTileImportMode { timOverwriteTiles, timPlainAppendTiles, timAppendNewTiles };
// What happens when the picture's colours differ from the project's: the
// project takes the picture's palette; the picture is mapped to the
// project's palette; the colour import dialog decides.
enum class TTileImportColorMode { ticOverwriteColors, ticKeepCurrentColors, ticImportColors };

// The colour import dialog: given the picture's table and the usage of its
// pixels, true with the table the project takes and, per picture index, the
// project index it becomes (-1: unchanged); false when cancelled.
using TTileImportColorChooser = std::function<bool(const TRGBTable8& pictureTable, const TBitmapStatistics& usage,
                                                   TRGBTable8& finalTable, TIntArray8& pictureToProject)>;

// Reads the picture (treated as hostile), cuts it into tiles of the
// project's tile size (the first cell stands for tile 0 and is not taken,
// trailing empty tiles are dropped) and puts them into the library of the
// tile-map project. Library and palette change as one undo step. Answers
// the error text, empty on success; a cancelled colour choice answers empty
// with cancelled set. On any failure the project is as it was.
std::string importTileLibrary(TProject& project, const std::string& fileName, TTileImportMode tileMode,
                              TTileImportColorMode colorMode, const TTileImportColorChooser& chooseColors,
                              bool& cancelled);

} // namespace qv

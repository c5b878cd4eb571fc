#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TFrame;
class TPropertyContainerFacade;

// The colour restrictions of a retro target platform that a project or a
// project preset may carry.
class TColorConstraintSettings {
public:
    TColorConstraintSettings() { reset(); }

    void reset();
    void assign(const TColorConstraintSettings& other) { *this = other; }
    // Same fields and the same global colours in the same order.
    bool equals(const TColorConstraintSettings& other) const;
    // No limit set and no global colours.
    bool isEmpty() const;
    // Keys are prefix + ".globalColors", prefix + ".tileWidth", ...
    void save(TPropertyContainerFacade& iniFile, const std::string& section, const std::string& prefix) const;
    // Resets first; missing keys keep the reset values. The settings come
    // from files written by others: global colours outside 0..255 are
    // dropped, and a tile side or a colour count per tile below 1 keeps its
    // reset value.
    void load(TPropertyContainerFacade& iniFile, const std::string& section, const std::string& prefix);

    bool limitOverallColors = false;
    // Distinct colours allowed in a frame, global colours included.
    int32_t overallColors = 256;
    bool limitOnTiles = false;
    int32_t tileWidth = 8;
    int32_t tileHeight = 8;
    // Palette indexes allowed everywhere.
    std::vector<int32_t> globalColors;
    // Colours per tile, global colours included; also the size of a
    // sub-palette.
    int32_t colorsPerTile = 4;
    bool limitMaxPaletteEntry = false;
    int32_t maxPaletteEntry = 255;
    // Every tile takes its colours from one sub-palette of colorsPerTile
    // consecutive indexes.
    bool useTilePalettes = false;
    // Index 0 stands in for the first colour of every sub-palette.
    bool useColor0InsteadOfTilePaletteColor0 = true;
};

// Checks a frame against colour constraints and marks every offending pixel.
class TColorConstraintProcessor {
public:
    TColorConstraintSettings& getSettings() { return FSettings; }
    const TColorConstraintSettings& getSettings() const { return FSettings; }

    // True when the frame meets every active constraint. indicatorFrame
    // becomes a frame of the checked frame's size with entry 0 white, entry 1
    // red and every other entry black, whose pixels are 1 where a constraint
    // is broken and 0 elsewhere.
    bool checkConstraints(const TFrame& frame, TFrame& indicatorFrame);

private:
    TColorConstraintSettings FSettings;
    TBoolArray8 FGloballyAllowedColors{};
};

// One palette index with its pixel count.
struct TColorWithCounter {
    int32_t index = 0;
    int32_t count = 0;
};
using TColorCounterArray = std::vector<TColorWithCounter>;

} // namespace qv

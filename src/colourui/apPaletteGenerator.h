#pragma once

#include <array>
#include <cstdint>

#include "core/apGlobalDefinitions.h"

namespace qv {

// First and last palette index of one generated run.
struct TGradientRange {
    int32_t first = 0;
    int32_t last = 0;
};
using TGradientRangesArray = std::array<TGradientRange, 257>;

// Computes a 256-entry palette: black, a ramp of grays, then for each hue a
// run of colours from one luminosity to another, every channel reduced to its
// bit depth. It also reports the index range of the grays and of every hue.
class TPaletteGenerator {
public:
    int32_t getRedBits() const { return FRedBits; }
    void setRedBits(int32_t value) { FRedBits = value; }
    int32_t getGreenBits() const { return FGreenBits; }
    void setGreenBits(int32_t value) { FGreenBits = value; }
    int32_t getBlueBits() const { return FBlueBits; }
    void setBlueBits(int32_t value) { FBlueBits = value; }
    int32_t getNumGraysWanted() const { return FNumGraysWanted; }
    void setNumGraysWanted(int32_t value) { FNumGraysWanted = value; }
    int32_t getMinLuminosity() const { return FMinLuminosity; }
    void setMinLuminosity(int32_t value) { FMinLuminosity = value; }
    int32_t getMaxLuminosity() const { return FMaxLuminosity; }
    void setMaxLuminosity(int32_t value) { FMaxLuminosity = value; }
    int32_t getLuminositySteps() const { return FLuminositySteps; }
    void setLuminositySteps(int32_t value) { FLuminositySteps = value; }
    int32_t getMinHue() const { return FMinHue; }
    void setMinHue(int32_t value) { FMinHue = value; }
    int32_t getMaxHue() const { return FMaxHue; }
    void setMaxHue(int32_t value) { FMaxHue = value; }
    int32_t getHueSteps() const { return FHueSteps; }
    void setHueSteps(int32_t value) { FHueSteps = value; }
    int32_t getSaturation() const { return FSaturation; }
    void setSaturation(int32_t value) { FSaturation = value; }
    bool getPreventDuplicates() const { return FPreventDuplicates; }
    void setPreventDuplicates(bool value) { FPreventDuplicates = value; }
    int32_t getSaturationDelta() const { return FSaturationDelta; }
    void setSaturationDelta(int32_t value) { FSaturationDelta = value; }
    int32_t getHueDelta() const { return FHueDelta; }
    void setHueDelta(int32_t value) { FHueDelta = value; }

    // Fills the table; the result is the number of entries used from the start.
    int32_t generate(TRGBTable8& table) const;
    int32_t generate(TRGBTable8& table, TGradientRangesArray& ranges, int32_t& rangeCount) const;

private:
    int32_t FRedBits = 8;
    int32_t FGreenBits = 8;
    int32_t FBlueBits = 8;
    int32_t FNumGraysWanted = 16;
    int32_t FMinLuminosity = 10;
    int32_t FMaxLuminosity = 90;
    int32_t FLuminositySteps = 8;
    int32_t FMinHue = 0;
    int32_t FMaxHue = 350;
    int32_t FHueSteps = 20;
    int32_t FSaturation = 100;
    bool FPreventDuplicates = true;
    int32_t FSaturationDelta = 30;
    int32_t FHueDelta = 3;
};

// Builds the program's default palette (getDefaultPalette): 15 greys and 20
// hue runs of 12 luminosity steps, shifted one place up, entry 0 a dark grey.
// The settings store builds it when it is created.
void createDefaultPalette();

} // namespace qv

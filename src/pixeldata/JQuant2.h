#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// The two-pass colour quantiser: a histogram of 5/6/5 bits per component,
// Heckbert's median cut over it, an inverse colour map filled lazily one
// update box at a time, and mapping with or without Floyd-Steinberg error
// diffusion. Pixels are three components C0, C1, C2 weighted 2, 3 and 1;
// the caller decides which channel is which. Differences from the classic
// free implementation: any count from 1 colour on, an error limit with
// 16 + (e - 15) div 2 in its middle step, error sums divided by 16 with
// truncation toward zero, and 32-bit error accumulators.
class TTwoPassQuantizer {
public:
    enum class TDitherMode { dmNone, dmFloydSteinberg };

    static constexpr int32_t cMaxColors = 256;
    // Error codes raised as EJPEG.
    static constexpr int32_t cErrComponents = 48;
    static constexpr int32_t cErrFewColors = 57;
    static constexpr int32_t cErrManyColors = 58;

    // One run over rows of outputWidth pixels. Raises EJPEG 48 when
    // components is not 3, 57 for fewer than 1 and 58 for more than 256
    // desired colours.
    TTwoPassQuantizer(int32_t outputWidth, int32_t desiredColors, TDitherMode dither, int32_t components = 3);

    int32_t getOutputWidth() const { return FOutputWidth; }

    // Histogram pass: zeroes the histogram, then counts pixels (3 bytes each),
    // each cell saturating at 65535.
    void startHistogramPass();
    void addHistogramRow(const uint8_t* samples, int32_t pixelCount);
    // Median cut: fills the colour map and the produced colour count.
    void selectColors();

    // A colour map given by the caller in place of the histogram pass.
    void setColorCount(int32_t count) { FColorCount = count; }
    void setColorMapEntry(int32_t index, uint8_t c0, uint8_t c1, uint8_t c2);
    int32_t getColorCount() const { return FColorCount; }
    uint8_t getColorMapEntry(int32_t component, int32_t index) const { return FColorMap[component][index]; }

    // Mapping pass: raises EJPEG 57 or 58 when the colour count is outside
    // 1..256; then maps rows of outputWidth pixels to colour indexes.
    void startMappingPass();
    void mapRow(const uint8_t* samples, uint8_t* indexes);

    // The error limit applied to an error of -255..255.
    static int32_t errorLimit(int32_t error);

private:
    struct TBox {
        int32_t c0min, c0max, c1min, c1max, c2min, c2max;
        int32_t volume;
        int32_t colorCount;
    };

    uint16_t& cell(int32_t c0, int32_t c1, int32_t c2) { return FHistogram[(c0 * 64 + c1) * 32 + c2]; }
    void zeroHistogram();
    void updateBox(TBox& box);
    void computeColor(const TBox& box, int32_t index);
    void fillInverseCmap(int32_t c0, int32_t c1, int32_t c2);
    int32_t findNearbyColors(int32_t minc0, int32_t minc1, int32_t minc2, uint8_t* colorList) const;
    void findBestColors(int32_t minc0, int32_t minc1, int32_t minc2, int32_t numColors,
                        const uint8_t* colorList, uint8_t* bestColor) const;
    void mapRowPlain(const uint8_t* samples, uint8_t* indexes);
    void mapRowDithered(const uint8_t* samples, uint8_t* indexes);

    int32_t FOutputWidth;
    int32_t FDesiredColors;
    TDitherMode FDither;
    std::vector<uint16_t> FHistogram;
    bool FNeedsZeroed = true;
    std::array<std::array<uint8_t, cMaxColors>, 3> FColorMap{};
    int32_t FColorCount = 0;
    std::vector<int32_t> FErrors;
    bool FOnOddRow = false;
};

} // namespace qv

/*
 * Reduces three-component 8-bit pixels to a colour map and index rows in two passes. In the
 * histogram pass each pixel is counted in a coarse cell of a 32 x 64 x 32 grid. selectColors then
 * splits the grid into up to the desired number of boxes by halving along the longest weighted
 * axis, and averages each box into one map entry. The mapping pass reuses the histogram array as a
 * per-cell cache of colour index plus one, filled one 4 x 8 x 4 update box at a time on first use.
 * The call order is startHistogramPass, addHistogramRow per row, selectColors, startMappingPass,
 * then mapRow per row.
 */
#include "pixeldata/JQuant2.h"

#include "pixeldata/Quantize.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Histogram cells: 32 x 64 x 32, a component's cell is its value shifted right.
constexpr int32_t C0_SHIFT = 3;
constexpr int32_t C1_SHIFT = 2;
constexpr int32_t C2_SHIFT = 3;
// These weights scale each component's distance before squaring. With 2, 3 and 1, the middle
// component counts most and the last one least.
constexpr int32_t C0_SCALE = 2;
constexpr int32_t C1_SCALE = 3;
constexpr int32_t C2_SCALE = 1;
// Each count is 256 shifted right by the component's shift: 256 >> 3 = 32 and 256 >> 2 = 64.
constexpr int32_t HIST_C0_ELEMS = 32;
constexpr int32_t HIST_C1_ELEMS = 64;
constexpr int32_t HIST_C2_ELEMS = 32;

// Update boxes of the inverse map: 4 x 8 x 4 cells.
constexpr int32_t BOX_C0_LOG = 2;
constexpr int32_t BOX_C1_LOG = 3;
constexpr int32_t BOX_C2_LOG = 2;
constexpr int32_t BOX_C0_ELEMS = 1 << BOX_C0_LOG;
constexpr int32_t BOX_C1_ELEMS = 1 << BOX_C1_LOG;
constexpr int32_t BOX_C2_ELEMS = 1 << BOX_C2_LOG;
// A box shift turns a sample value directly into an update-box index. For C1, 2 + 3 = 5, so 256 >>
// 5 = 8 boxes, each holding 8 cells of 4 values.
constexpr int32_t BOX_C0_SHIFT = C0_SHIFT + BOX_C0_LOG;
constexpr int32_t BOX_C1_SHIFT = C1_SHIFT + BOX_C1_LOG;
constexpr int32_t BOX_C2_SHIFT = C2_SHIFT + BOX_C2_LOG;
// 4 * 8 * 4 = 128 cells per update box; this sizes the per-box scratch arrays.
constexpr int32_t BOX_CELLS = BOX_C0_ELEMS * BOX_C1_ELEMS * BOX_C2_ELEMS;

// Steps between cell centres in weighted units.
constexpr int32_t STEP_C0 = (1 << C0_SHIFT) * C0_SCALE;
constexpr int32_t STEP_C1 = (1 << C1_SHIFT) * C1_SCALE;
constexpr int32_t STEP_C2 = (1 << C2_SHIFT) * C2_SCALE;

// Errors 0..15 pass, 16..47 grow by one per two, 48 and more stop at 32.
constexpr std::array<int32_t, 256> buildErrorLimits() {
    std::array<int32_t, 256> table{};
    for (int32_t in = 0; in < 256; ++in) {
        if (in < 16)
            table[in] = in;
        else if (in < 48)
            table[in] = 16 + (in - 15) / 2;
        else
            table[in] = 32;
    }
    return table;
}

constexpr std::array<int32_t, 256> kErrorLimits = buildErrorLimits();

int32_t rangeLimit(int32_t value) {
    return std::clamp(value, 0, 255);
}

} // namespace

// The table is applied with the sign kept, so -20 gives -18. Clamping to ±255 first keeps the
// table index in range.
int32_t TTwoPassQuantizer::errorLimit(int32_t error) {
    error = std::clamp(error, -255, 255);
    return error < 0 ? -kErrorLimits[-error] : kErrorLimits[error];
}

// Throws EJPEG when the component count is not 3 or the colour count is outside 1..cMaxColors. A
// negative output width becomes 0.
TTwoPassQuantizer::TTwoPassQuantizer(int32_t outputWidth, int32_t desiredColors, TDitherMode dither,
                                     int32_t components)
    : FOutputWidth(std::max(outputWidth, 0)), FDesiredColors(desiredColors), FDither(dither) {
    if (components != 3) throw EJPEG(cErrComponents);
    if (desiredColors < 1) throw EJPEG(cErrFewColors);
    if (desiredColors > cMaxColors) throw EJPEG(cErrManyColors);
    // 32 * 64 * 32 = 65536 cells of 16 bits each. A new array is already zero, so no clearing is
    // owed yet.
    FHistogram.assign(static_cast<size_t>(HIST_C0_ELEMS) * HIST_C1_ELEMS * HIST_C2_ELEMS, 0);
    FNeedsZeroed = false;
    // One error row with three components per column, plus one spare entry before the first column
    // and one after the last. Edge pixels can therefore write to their neighbours without bounds
    // checks.
    if (FDither == TDitherMode::dmFloydSteinberg)
        FErrors.assign(static_cast<size_t>(FOutputWidth + 2) * 3, 0);
}

void TTwoPassQuantizer::zeroHistogram() {
    std::fill(FHistogram.begin(), FHistogram.end(), uint16_t(0));
    FNeedsZeroed = false;
}

void TTwoPassQuantizer::startHistogramPass() {
    zeroHistogram();
}

// Counts stop at 0xFFFF instead of wrapping. A wrapped count of 0 would make a crowded cell look
// empty to updateBox and computeColor.
void TTwoPassQuantizer::addHistogramRow(const uint8_t* samples, int32_t pixelCount) {
    for (int32_t i = 0; i < pixelCount; ++i, samples += 3) {
        uint16_t& count = cell(samples[0] >> C0_SHIFT, samples[1] >> C1_SHIFT, samples[2] >> C2_SHIFT);
        if (count < 0xFFFF) ++count;
    }
}

// Shrinks the box to its populated cells, then recomputes volume and colorCount. volume is the
// squared weighted diagonal. colorCount is the number of non-empty cells, not a pixel total.
void TTwoPassQuantizer::updateBox(TBox& box) {
    int32_t c0min = box.c0min, c0max = box.c0max;
    int32_t c1min = box.c1min, c1max = box.c1max;
    int32_t c2min = box.c2min, c2max = box.c2max;

    // Shrink each bound to the first populated plane from that side.
    auto populated0 = [&](int32_t c0) {
        for (int32_t c1 = c1min; c1 <= c1max; ++c1)
            for (int32_t c2 = c2min; c2 <= c2max; ++c2)
                if (cell(c0, c1, c2) != 0) return true;
        return false;
    };
    auto populated1 = [&](int32_t c1) {
        for (int32_t c0 = c0min; c0 <= c0max; ++c0)
            for (int32_t c2 = c2min; c2 <= c2max; ++c2)
                if (cell(c0, c1, c2) != 0) return true;
        return false;
    };
    auto populated2 = [&](int32_t c2) {
        for (int32_t c0 = c0min; c0 <= c0max; ++c0)
            for (int32_t c1 = c1min; c1 <= c1max; ++c1)
                if (cell(c0, c1, c2) != 0) return true;
        return false;
    };
    // A bound moves only while the axis spans more than one cell. If no plane is populated, the
    // bounds stay. Each later scan uses the bounds already narrowed.
    if (c0max > c0min)
        for (int32_t c0 = c0min; c0 <= c0max; ++c0)
            if (populated0(c0)) {
                box.c0min = c0min = c0;
                break;
            }
    if (c0max > c0min)
        for (int32_t c0 = c0max; c0 >= c0min; --c0)
            if (populated0(c0)) {
                box.c0max = c0max = c0;
                break;
            }
    if (c1max > c1min)
        for (int32_t c1 = c1min; c1 <= c1max; ++c1)
            if (populated1(c1)) {
                box.c1min = c1min = c1;
                break;
            }
    if (c1max > c1min)
        for (int32_t c1 = c1max; c1 >= c1min; --c1)
            if (populated1(c1)) {
                box.c1max = c1max = c1;
                break;
            }
    if (c2max > c2min)
        for (int32_t c2 = c2min; c2 <= c2max; ++c2)
            if (populated2(c2)) {
                box.c2min = c2min = c2;
                break;
            }
    if (c2max > c2min)
        for (int32_t c2 = c2max; c2 >= c2min; --c2)
            if (populated2(c2)) {
                box.c2max = c2max = c2;
                break;
            }

    // A box spanning C0 cells 0..31 gives (31 << 3) * 2 = 496.
    const int32_t dist0 = ((c0max - c0min) << C0_SHIFT) * C0_SCALE;
    const int32_t dist1 = ((c1max - c1min) << C1_SHIFT) * C1_SCALE;
    const int32_t dist2 = ((c2max - c2min) << C2_SHIFT) * C2_SCALE;
    box.volume = dist0 * dist0 + dist1 * dist1 + dist2 * dist2;

    int32_t populated = 0;
    for (int32_t c0 = c0min; c0 <= c0max; ++c0)
        for (int32_t c1 = c1min; c1 <= c1max; ++c1)
            for (int32_t c2 = c2min; c2 <= c2max; ++c2)
                if (cell(c0, c1, c2) != 0) ++populated;
    box.colorCount = populated;
}

// Averages the cell centres weighted by their pixel counts and rounds to the nearest value. The
// centre of C0 cell 5 is (5 << 3) + 4 = 44. The 64-bit totals are needed because 65536 cells with
// counts up to 65535 overflow 32 bits.
void TTwoPassQuantizer::computeColor(const TBox& box, int32_t index) {
    int64_t total = 0, c0total = 0, c1total = 0, c2total = 0;
    for (int32_t c0 = box.c0min; c0 <= box.c0max; ++c0)
        for (int32_t c1 = box.c1min; c1 <= box.c1max; ++c1)
            for (int32_t c2 = box.c2min; c2 <= box.c2max; ++c2) {
                const int64_t count = cell(c0, c1, c2);
                if (count == 0) continue;
                total += count;
                c0total += ((c0 << C0_SHIFT) + ((1 << C0_SHIFT) >> 1)) * count;
                c1total += ((c1 << C1_SHIFT) + ((1 << C1_SHIFT) >> 1)) * count;
                c2total += ((c2 << C2_SHIFT) + ((1 << C2_SHIFT) >> 1)) * count;
            }
    // A run that saw no pixel at all has nothing to average: its one colour is black.
    if (total == 0) {
        setColorMapEntry(index, 0, 0, 0);
        return;
    }
    setColorMapEntry(index, static_cast<uint8_t>((c0total + total / 2) / total),
                     static_cast<uint8_t>((c1total + total / 2) / total),
                     static_cast<uint8_t>((c2total + total / 2) / total));
}

// Starts with one box over the whole grid and splits one box per round until FDesiredColors boxes
// exist or none can be split. The vector is sized up front, so the pointer b1 stays valid while b2
// is written.
void TTwoPassQuantizer::selectColors() {
    std::vector<TBox> boxes(static_cast<size_t>(FDesiredColors));
    boxes[0] = TBox{0, HIST_C0_ELEMS - 1, 0, HIST_C1_ELEMS - 1, 0, HIST_C2_ELEMS - 1, 0, 0};
    updateBox(boxes[0]);
    int32_t numBoxes = 1;
    while (numBoxes < FDesiredColors) {
        // First split the most populated boxes, then the largest ones.
        TBox* b1 = nullptr;
        // While at most half the target is reached, the box with the most populated cells is
        // split. volume > 0 excludes single-cell boxes. After that, the box with the largest
        // volume is split.
        if (numBoxes * 2 <= FDesiredColors) {
            int32_t maxCount = 0;
            for (int32_t i = 0; i < numBoxes; ++i)
                if (boxes[i].colorCount > maxCount && boxes[i].volume > 0) {
                    b1 = &boxes[i];
                    maxCount = boxes[i].colorCount;
                }
        } else {
            int32_t maxVolume = 0;
            for (int32_t i = 0; i < numBoxes; ++i)
                if (boxes[i].volume > maxVolume) {
                    b1 = &boxes[i];
                    maxVolume = boxes[i].volume;
                }
        }
        // With no splittable box left, the map ends up with fewer colours than asked for, and
        // FColorCount records the real number.
        if (b1 == nullptr) break;
        TBox& b2 = boxes[numBoxes];
        // b2 starts as a copy and each box then keeps one half. C1 bounds 0..63 are cut at 31,
        // giving 0..31 and 32..63.
        b2 = *b1;
        const int32_t len0 = ((b1->c0max - b1->c0min) << C0_SHIFT) * C0_SCALE;
        const int32_t len1 = ((b1->c1max - b1->c1min) << C1_SHIFT) * C1_SCALE;
        const int32_t len2 = ((b1->c2max - b1->c2min) << C2_SHIFT) * C2_SCALE;
        // The longest axis; a tie goes to C1, then C0.
        int32_t longest = len1, axis = 1;
        if (len0 > longest) {
            longest = len0;
            axis = 0;
        }
        if (len2 > longest) axis = 2;
        switch (axis) {
        case 0: {
            const int32_t cut = (b1->c0max + b1->c0min) / 2;
            b1->c0max = cut;
            b2.c0min = cut + 1;
            break;
        }
        case 1: {
            const int32_t cut = (b1->c1max + b1->c1min) / 2;
            b1->c1max = cut;
            b2.c1min = cut + 1;
            break;
        }
        default: {
            const int32_t cut = (b1->c2max + b1->c2min) / 2;
            b1->c2max = cut;
            b2.c2min = cut + 1;
            break;
        }
        }
        updateBox(*b1);
        updateBox(b2);
        ++numBoxes;
    }
    for (int32_t i = 0; i < numBoxes; ++i)
        computeColor(boxes[i], i);
    FColorCount = numBoxes;
    // The histogram still holds pixel counts, which the mapping pass would misread as cached
    // indexes. The flag makes startMappingPass clear it.
    FNeedsZeroed = true;
}

// An index outside 0..cMaxColors-1 is ignored without an error.
void TTwoPassQuantizer::setColorMapEntry(int32_t index, uint8_t c0, uint8_t c1, uint8_t c2) {
    if (index < 0 || index >= cMaxColors) return;
    FColorMap[0][index] = c0;
    FColorMap[1][index] = c1;
    FColorMap[2][index] = c2;
}

// Must follow selectColors. With dithering, the error row is cleared and every image starts on a
// left-to-right row.
void TTwoPassQuantizer::startMappingPass() {
    if (FColorCount < 1) throw EJPEG(cErrFewColors);
    if (FColorCount > cMaxColors) throw EJPEG(cErrManyColors);
    if (FDither == TDitherMode::dmFloydSteinberg) {
        std::fill(FErrors.begin(), FErrors.end(), 0);
        FOnOddRow = false;
    }
    // After clearing, every cell reads 0, which means "not mapped yet" to the mapping functions.
    if (FNeedsZeroed) zeroHistogram();
}

// Keeps only the colours that can be nearest to some cell of the update box. minMaxDist is the
// smallest farthest-distance of any colour. A colour whose nearest distance exceeds it loses
// everywhere in the box to that colour. For C0, minc0 = 4 gives maxc0 = 4 + 32 - 8 = 28, the last
// cell centre, and centre 16.
int32_t TTwoPassQuantizer::findNearbyColors(int32_t minc0, int32_t minc1, int32_t minc2,
                                            uint8_t* colorList) const {
    const int32_t maxc0 = minc0 + ((1 << BOX_C0_SHIFT) - (1 << C0_SHIFT));
    const int32_t centerc0 = (minc0 + maxc0) >> 1;
    const int32_t maxc1 = minc1 + ((1 << BOX_C1_SHIFT) - (1 << C1_SHIFT));
    const int32_t centerc1 = (minc1 + maxc1) >> 1;
    const int32_t maxc2 = minc2 + ((1 << BOX_C2_SHIFT) - (1 << C2_SHIFT));
    const int32_t centerc2 = (minc2 + maxc2) >> 1;

    // Smallest and largest weighted squared distance of one component to the box.
    auto span = [](int32_t x, int32_t minc, int32_t maxc, int32_t centerc, int32_t scale, int32_t& minDist,
                   int32_t& maxDist) {
        int32_t t;
        if (x < minc) {
            t = (x - minc) * scale;
            minDist += t * t;
            t = (x - maxc) * scale;
            maxDist += t * t;
        } else if (x > maxc) {
            t = (x - maxc) * scale;
            minDist += t * t;
            t = (x - minc) * scale;
            maxDist += t * t;
        } else if (x <= centerc) {
            t = (x - maxc) * scale;
            maxDist += t * t;
        } else {
            t = (x - minc) * scale;
            maxDist += t * t;
        }
    };

    std::array<int32_t, cMaxColors> minDists{};
    int32_t minMaxDist = 0x7FFFFFFF;
    for (int32_t i = 0; i < FColorCount; ++i) {
        int32_t minDist = 0, maxDist = 0;
        span(FColorMap[0][i], minc0, maxc0, centerc0, C0_SCALE, minDist, maxDist);
        span(FColorMap[1][i], minc1, maxc1, centerc1, C1_SCALE, minDist, maxDist);
        span(FColorMap[2][i], minc2, maxc2, centerc2, C2_SCALE, minDist, maxDist);
        minDists[i] = minDist;
        if (maxDist < minMaxDist) minMaxDist = maxDist;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < FColorCount; ++i)
        if (minDists[i] <= minMaxDist) colorList[count++] = static_cast<uint8_t>(i);
    return count;
}

// Uses (d + S)^2 = d^2 + 2dS + S^2. inc is the first difference to the next cell centre and grows
// by 2S^2 per step, so the loops need only additions. Cells follow the same c0, c1, c2 order as
// fillInverseCmap. With the strict comparison, a tie keeps the earlier candidate.
void TTwoPassQuantizer::findBestColors(int32_t minc0, int32_t minc1, int32_t minc2, int32_t numColors,
                                       const uint8_t* colorList, uint8_t* bestColor) const {
    std::array<int32_t, BOX_CELLS> bestDist;
    bestDist.fill(0x7FFFFFFF);
    for (int32_t i = 0; i < numColors; ++i) {
        const int32_t icolor = colorList[i];
        // Distances to the cell centres, stepped incrementally along each axis.
        int32_t inc0 = (minc0 - FColorMap[0][icolor]) * C0_SCALE;
        int32_t dist0 = inc0 * inc0;
        int32_t inc1 = (minc1 - FColorMap[1][icolor]) * C1_SCALE;
        dist0 += inc1 * inc1;
        int32_t inc2 = (minc2 - FColorMap[2][icolor]) * C2_SCALE;
        dist0 += inc2 * inc2;
        inc0 = inc0 * (2 * STEP_C0) + STEP_C0 * STEP_C0;
        inc1 = inc1 * (2 * STEP_C1) + STEP_C1 * STEP_C1;
        inc2 = inc2 * (2 * STEP_C2) + STEP_C2 * STEP_C2;
        int32_t cellIndex = 0;
        int32_t xx0 = inc0;
        for (int32_t ic0 = 0; ic0 < BOX_C0_ELEMS; ++ic0) {
            int32_t dist1 = dist0;
            int32_t xx1 = inc1;
            for (int32_t ic1 = 0; ic1 < BOX_C1_ELEMS; ++ic1) {
                int32_t dist2 = dist1;
                int32_t xx2 = inc2;
                for (int32_t ic2 = 0; ic2 < BOX_C2_ELEMS; ++ic2, ++cellIndex) {
                    if (dist2 < bestDist[cellIndex]) {
                        bestDist[cellIndex] = dist2;
                        bestColor[cellIndex] = static_cast<uint8_t>(icolor);
                    }
                    dist2 += xx2;
                    xx2 += 2 * STEP_C2 * STEP_C2;
                }
                dist1 += xx1;
                xx1 += 2 * STEP_C1 * STEP_C1;
            }
            dist0 += xx0;
            xx0 += 2 * STEP_C0 * STEP_C0;
        }
    }
}

// Fills the whole 4 x 8 x 4 update box that holds the given cell, in one call. It stores index + 1
// so that 0 still means unmapped.
void TTwoPassQuantizer::fillInverseCmap(int32_t c0, int32_t c1, int32_t c2) {
    // Turns the cell into its update-box index. The shifts back later give the box's first cell:
    // C1 cell 13 gives box 1, whose first cell is 8.
    c0 >>= BOX_C0_LOG;
    c1 >>= BOX_C1_LOG;
    c2 >>= BOX_C2_LOG;
    // The centre of the box's corner cell: the lower bounds of the volume.
    const int32_t minc0 = (c0 << BOX_C0_SHIFT) + ((1 << C0_SHIFT) >> 1);
    const int32_t minc1 = (c1 << BOX_C1_SHIFT) + ((1 << C1_SHIFT) >> 1);
    const int32_t minc2 = (c2 << BOX_C2_SHIFT) + ((1 << C2_SHIFT) >> 1);

    std::array<uint8_t, cMaxColors> colorList;
    const int32_t numColors = findNearbyColors(minc0, minc1, minc2, colorList.data());
    std::array<uint8_t, BOX_CELLS> bestColor{};
    findBestColors(minc0, minc1, minc2, numColors, colorList.data(), bestColor.data());

    c0 <<= BOX_C0_LOG;
    c1 <<= BOX_C1_LOG;
    c2 <<= BOX_C2_LOG;
    int32_t cellIndex = 0;
    for (int32_t ic0 = 0; ic0 < BOX_C0_ELEMS; ++ic0)
        for (int32_t ic1 = 0; ic1 < BOX_C1_ELEMS; ++ic1)
            for (int32_t ic2 = 0; ic2 < BOX_C2_ELEMS; ++ic2)
                cell(c0 + ic0, c1 + ic1, c2 + ic2) = static_cast<uint16_t>(bestColor[cellIndex++] + 1);
}

void TTwoPassQuantizer::mapRow(const uint8_t* samples, uint8_t* indexes) {
    if (FDither == TDitherMode::dmFloydSteinberg)
        mapRowDithered(samples, indexes);
    else
        mapRowPlain(samples, indexes);
}

void TTwoPassQuantizer::mapRowPlain(const uint8_t* samples, uint8_t* indexes) {
    for (int32_t col = 0; col < FOutputWidth; ++col, samples += 3) {
        const int32_t c0 = samples[0] >> C0_SHIFT;
        const int32_t c1 = samples[1] >> C1_SHIFT;
        const int32_t c2 = samples[2] >> C2_SHIFT;
        uint16_t& cached = cell(c0, c1, c2);
        if (cached == 0) fillInverseCmap(c0, c1, c2);
        // cached refers into the histogram, so once fillInverseCmap returns it holds the index
        // plus one.
        indexes[col] = static_cast<uint8_t>(cached - 1);
    }
}

void TTwoPassQuantizer::mapRowDithered(const uint8_t* samples, uint8_t* indexes) {
    const int32_t width = FOutputWidth;
    if (width == 0) return;
    // Serpentine rows; errorPos indexes the error row entry of the previous
    // column, with one spare entry before the first and after the last column.
    int32_t dir, dir3;
    int32_t errorPos;
    const uint8_t* in = samples;
    uint8_t* out = indexes;
    // Odd rows run right to left from the last pixel, with errorPos at the spare entry past the
    // last column. Column c uses entry c + 1, and the parity flips on each call.
    if (FOnOddRow) {
        in += (width - 1) * 3;
        out += width - 1;
        dir = -1;
        dir3 = -3;
        errorPos = (width + 1) * 3;
        FOnOddRow = false;
    } else {
        dir = 1;
        dir3 = 3;
        errorPos = 0;
        FOnOddRow = true;
    }
    int32_t* errors = FErrors.data();
    int32_t cur[3] = {0, 0, 0};
    int32_t belowErr[3] = {0, 0, 0};
    int32_t bPrevErr[3] = {0, 0, 0};

    for (int32_t col = width; col > 0; --col) {
        for (int32_t k = 0; k < 3; ++k) {
            // The error sum is kept times 16; divide with truncation toward zero.
            const int32_t sum = cur[k] + errors[errorPos + dir3 + k] + 8;
            // The limited error is added to the sample and the result clamped to 0..255.
            cur[k] = rangeLimit(errorLimit(sum / 16) + in[k]);
        }
        // The cache is looked up with the adjusted colour, not the raw sample.
        uint16_t& cached = cell(cur[0] >> C0_SHIFT, cur[1] >> C1_SHIFT, cur[2] >> C2_SHIFT);
        if (cached == 0) fillInverseCmap(cur[0] >> C0_SHIFT, cur[1] >> C1_SHIFT, cur[2] >> C2_SHIFT);
        const int32_t pixcode = cached - 1;
        *out = static_cast<uint8_t>(pixcode);
        for (int32_t k = 0; k < 3; ++k) {
            int32_t e = cur[k] - FColorMap[k][pixcode];
            // 3e goes to the pixel behind in the next row, 5e below, 1e ahead, 7e to the next pixel.
            const int32_t bNextErr = e;
            const int32_t delta = e * 2;
            e += delta;
            errors[errorPos + k] = bPrevErr[k] + e;
            e += delta;
            bPrevErr[k] = belowErr[k] + e;
            belowErr[k] = bNextErr;
            e += delta;
            cur[k] = e;
        }
        in += dir3;
        out += dir;
        errorPos += dir3;
    }
    // After the loop errorPos points at the last column's entry, which still needs its pending
    // sum.
    for (int32_t k = 0; k < 3; ++k)
        errors[errorPos + k] = bPrevErr[k];
}

} // namespace qv

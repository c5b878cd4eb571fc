#pragma once

// The two-pass colour quantiser written a second time, plainly, from its
// description rather than from the production code: the reference the golden
// quantiser tests compare with. It favours directness over speed (every
// distance computed in full, every box scanned cell by cell).
//
// Pixels are three components C0, C1, C2 weighted 2, 3 and 1. Histogram cells
// are C0 / 8, C1 / 4, C2 / 8. Boxes are split by median cut; the inverse map
// is filled one update box of 4 x 8 x 4 cells at a time from the colours that
// can be nearest to some cell of the box; Floyd-Steinberg runs serpentine.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace qvtest {

class TReferenceQuantizer {
public:
    TReferenceQuantizer(int32_t width, int32_t desiredColors, bool dither)
        : FWidth(width), FDesired(desiredColors), FDither(dither), FHistogram(32 * 64 * 32, 0) {}

    // Histogram pass: each pixel counts in its cell, saturating at 65535.
    void addHistogramRow(const uint8_t* samples) {
        for (int32_t x = 0; x < FWidth; ++x) {
            uint16_t& count = cell(samples[3 * x] / 8, samples[3 * x + 1] / 4, samples[3 * x + 2] / 8);
            if (count < 65535) ++count;
        }
    }

    // Median cut: one box over all cells, split until the count is reached.
    void selectColors() {
        std::vector<TBox> boxes;
        TBox all{{0, 0, 0}, {31, 63, 31}, 0, 0};
        shrink(all);
        boxes.push_back(all);
        while (int32_t(boxes.size()) < FDesired) {
            // While doubling stays within the count: most populated cells;
            // afterwards: largest volume. Both need a volume above 0; the
            // first box in the list wins a tie.
            const bool byCells = int32_t(boxes.size()) * 2 <= FDesired;
            int32_t chosen = -1;
            int64_t best = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (boxes[i].volume <= 0) continue;
                const int64_t measure = byCells ? boxes[i].cells : boxes[i].volume;
                if (measure > best) {
                    best = measure;
                    chosen = int32_t(i);
                }
            }
            if (chosen < 0) break;
            TBox& old = boxes[size_t(chosen)];
            // Scaled lengths: cell sizes 8, 4, 8 times weights 2, 3, 1.
            const int64_t length[3] = {int64_t(old.hi[0] - old.lo[0]) * 8 * 2,
                                       int64_t(old.hi[1] - old.lo[1]) * 4 * 3,
                                       int64_t(old.hi[2] - old.lo[2]) * 8 * 1};
            int axis = 1;
            if (length[0] > length[axis]) axis = 0;
            if (length[2] > length[axis]) axis = 2;
            const int32_t cut = (old.lo[axis] + old.hi[axis]) / 2;
            TBox added = old;
            old.hi[axis] = cut;
            added.lo[axis] = cut + 1;
            shrink(old);
            shrink(added);
            boxes.push_back(added);
        }
        FColorCount = int32_t(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            boxColor(boxes[i], i);
        // The histogram now becomes the inverse map: 0 = not yet computed.
        std::fill(FHistogram.begin(), FHistogram.end(), uint16_t(0));
        FErrors.assign(size_t(FWidth + 2) * 3, 0);
        FRightToLeft = false;
    }

    // A colour map given in place of the histogram pass and the cut.
    void setColorMap(const std::vector<std::array<uint8_t, 3>>& colours) {
        FColorCount = int32_t(colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            for (int c = 0; c < 3; ++c)
                FMap[c][i] = colours[i][size_t(c)];
        std::fill(FHistogram.begin(), FHistogram.end(), uint16_t(0));
        FErrors.assign(size_t(FWidth + 2) * 3, 0);
        FRightToLeft = false;
    }

    int32_t colorCount() const { return FColorCount; }
    std::array<uint8_t, 3> color(int32_t i) const {
        return {FMap[0][size_t(i)], FMap[1][size_t(i)], FMap[2][size_t(i)]};
    }

    void mapRow(const uint8_t* samples, uint8_t* indexes) {
        if (!FDither) {
            for (int32_t x = 0; x < FWidth; ++x)
                indexes[x] = lookup(samples[3 * x], samples[3 * x + 1], samples[3 * x + 2]);
            return;
        }
        // The error row holds for each column what the row above hands down,
        // still multiplied by 16: 5 e of the pixel above it, 3 e of the pixel
        // that came after that one and 1 e of the pixel that came before.
        const int32_t step = FRightToLeft ? -1 : 1;
        std::vector<int32_t> next(size_t(FWidth) * 3, 0);
        int32_t carried[3] = {0, 0, 0}; // 7 x the previous pixel's error
        for (int32_t k = 0; k < FWidth; ++k) {
            const int32_t x = FRightToLeft ? FWidth - 1 - k : k;
            int32_t corrected[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t sum = carried[c] + FErrors[size_t(x) * 3 + size_t(c)] + 8;
                const int32_t spread = sum / 16; // C++ division truncates toward zero
                corrected[c] = std::clamp(int32_t(samples[3 * x + c]) + limitError(spread), 0, 255);
            }
            const uint8_t index = lookup(corrected[0], corrected[1], corrected[2]);
            indexes[x] = index;
            for (int c = 0; c < 3; ++c) {
                const int32_t e = corrected[c] - FMap[c][index];
                carried[c] = 7 * e;
                // Next row: 5e below, 3e below-behind, 1e below-ahead.
                next[size_t(x) * 3 + size_t(c)] += 5 * e;
                const int32_t behind = x - step, ahead = x + step;
                if (behind >= 0 && behind < FWidth) next[size_t(behind) * 3 + size_t(c)] += 3 * e;
                if (ahead >= 0 && ahead < FWidth) next[size_t(ahead) * 3 + size_t(c)] += 1 * e;
            }
        }
        for (int32_t x = 0; x < FWidth; ++x)
            for (int c = 0; c < 3; ++c)
                FErrors[size_t(x) * 3 + size_t(c)] = next[size_t(x) * 3 + size_t(c)];
        FRightToLeft = !FRightToLeft;
    }

    // 0..15 unchanged, 16..47 to 16 + (e - 15) / 2, beyond 32; odd symmetric.
    static int32_t limitError(int32_t e) {
        const int32_t a = e < 0 ? -e : e;
        const int32_t limited = a < 16 ? a : (a < 48 ? 16 + (a - 15) / 2 : 32);
        return e < 0 ? -limited : limited;
    }

private:
    struct TBox {
        int32_t lo[3];
        int32_t hi[3];
        int64_t volume;
        int64_t cells;
    };

    uint16_t& cell(int32_t c0, int32_t c1, int32_t c2) {
        return FHistogram[size_t((c0 * 64 + c1) * 32 + c2)];
    }

    // Bounds to the populated cells, volume from the scaled lengths, cell count.
    void shrink(TBox& box) {
        int32_t lo[3] = {box.hi[0], box.hi[1], box.hi[2]}, hi[3] = {box.lo[0], box.lo[1], box.lo[2]};
        int64_t populated = 0;
        for (int32_t a = box.lo[0]; a <= box.hi[0]; ++a)
            for (int32_t b = box.lo[1]; b <= box.hi[1]; ++b)
                for (int32_t c = box.lo[2]; c <= box.hi[2]; ++c) {
                    if (cell(a, b, c) == 0) continue;
                    ++populated;
                    const int32_t at[3] = {a, b, c};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], at[k]);
                        hi[k] = std::max(hi[k], at[k]);
                    }
                }
        if (populated > 0)
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
        const int64_t d0 = int64_t(box.hi[0] - box.lo[0]) * 8 * 2,
                      d1 = int64_t(box.hi[1] - box.lo[1]) * 4 * 3,
                      d2 = int64_t(box.hi[2] - box.lo[2]) * 8 * 1;
        box.volume = d0 * d0 + d1 * d1 + d2 * d2;
        box.cells = populated;
    }

    // Count-weighted mean of the cell centres, rounded (sum + total / 2) / total.
    void boxColor(const TBox& box, size_t index) {
        int64_t total = 0, sum[3] = {0, 0, 0};
        for (int32_t a = box.lo[0]; a <= box.hi[0]; ++a)
            for (int32_t b = box.lo[1]; b <= box.hi[1]; ++b)
                for (int32_t c = box.lo[2]; c <= box.hi[2]; ++c) {
                    const int64_t n = cell(a, b, c);
                    total += n;
                    sum[0] += n * (a * 8 + 4);
                    sum[1] += n * (b * 4 + 2);
                    sum[2] += n * (c * 8 + 4);
                }
        for (int k = 0; k < 3; ++k)
            FMap[k][index] = uint8_t(total > 0 ? (sum[k] + total / 2) / total : 0);
    }

    static int64_t weighted(int64_t d0, int64_t d1, int64_t d2) {
        return (2 * d0) * (2 * d0) + (3 * d1) * (3 * d1) + d2 * d2;
    }

    uint8_t lookup(int32_t s0, int32_t s1, int32_t s2) {
        uint16_t& entry = cell(s0 / 8, s1 / 4, s2 / 8);
        if (entry == 0) fillUpdateBox(s0 / 8, s1 / 4, s2 / 8);
        return uint8_t(entry - 1);
    }

    // Fills the 4 x 8 x 4 cells of the update box that holds the cell.
    void fillUpdateBox(int32_t c0, int32_t c1, int32_t c2) {
        const int32_t b0 = c0 / 4, b1 = c1 / 8, b2 = c2 / 4;
        const int32_t min[3] = {b0 * 32 + 4, b1 * 32 + 2, b2 * 32 + 4};
        const int32_t max[3] = {min[0] + 24, min[1] + 28, min[2] + 24};
        const int32_t weight[3] = {2, 3, 1};
        // Nearest and farthest possible weighted distance of each colour to the box.
        std::vector<int64_t> nearest(static_cast<size_t>(FColorCount), 0);
        int64_t smallestFarthest = std::numeric_limits<int64_t>::max();
        for (int32_t i = 0; i < FColorCount; ++i) {
            int64_t lo = 0, hi = 0;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = FMap[k][size_t(i)];
                int64_t near = 0;
                if (v < min[k])
                    near = int64_t(v - min[k]) * weight[k];
                else if (v > max[k])
                    near = int64_t(v - max[k]) * weight[k];
                const int64_t far =
                    std::max(int64_t(std::abs(v - min[k])), int64_t(std::abs(v - max[k]))) * weight[k];
                lo += near * near;
                hi += far * far;
            }
            nearest[size_t(i)] = lo;
            smallestFarthest = std::min(smallestFarthest, hi);
        }
        std::vector<int32_t> candidates;
        for (int32_t i = 0; i < FColorCount; ++i)
            if (nearest[size_t(i)] <= smallestFarthest) candidates.push_back(i);
        for (int32_t i0 = 0; i0 < 4; ++i0)
            for (int32_t i1 = 0; i1 < 8; ++i1)
                for (int32_t i2 = 0; i2 < 4; ++i2) {
                    const int32_t centre[3] = {min[0] + i0 * 8, min[1] + i1 * 4, min[2] + i2 * 8};
                    int64_t best = std::numeric_limits<int64_t>::max();
                    int32_t chosen = 0;
                    for (int32_t i : candidates) {
                        const int64_t d =
                            weighted(centre[0] - FMap[0][size_t(i)], centre[1] - FMap[1][size_t(i)],
                                     centre[2] - FMap[2][size_t(i)]);
                        if (d < best) {
                            best = d;
                            chosen = i;
                        }
                    }
                    cell(b0 * 4 + i0, b1 * 8 + i1, b2 * 4 + i2) = uint16_t(chosen + 1);
                }
    }

    int32_t FWidth, FDesired;
    bool FDither;
    std::vector<uint16_t> FHistogram;
    std::array<std::array<uint8_t, 256>, 3> FMap{};
    int32_t FColorCount = 0;
    std::vector<int32_t> FErrors;
    bool FRightToLeft = false;
};

} // namespace qvtest

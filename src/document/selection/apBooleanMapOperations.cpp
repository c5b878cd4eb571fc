/*
 * Applies selection-border operations to a boolean pixel map: growing, shrinking, or keeping only
 * an inner or outer band, using a square or oval brush of odd side. Every pixel near the selection
 * is classed by its four direct and four diagonal neighbours, and the brush is ORed around each
 * pixel of the classes the operation picked. TBooleanMapOperations::process first offers the whole
 * map to the operation's processWhole, which for shape operations works on whole rows as 64-bit
 * words. If that declines, processByScan visits each pixel of the area, calling prepare once,
 * process per pixel and finalize once, then copies the result into the map.
 */
#include "document/selection/apBooleanMapOperations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/apOvalCalculator.h"

namespace qv {

// Returning false means the map was not handled here, so process falls back to the pixel scan.
bool TOperation::processWhole(TBooleanMap& /*map*/) {
    return false;
}

// ---------------------------------------------------------------------------
// Brush operations

TShapeBasedOperation::TShapeBasedOperation(int32_t size, TShapeType shapeType)
    : FShapeType(shapeType), FShape(std::make_unique<TBooleanMap>()) {
    // The side is always odd, so FSize / 2 equals FReach and is the brush centre: size 3 gives
    // side 5 and reach 2, size 1 gives a single pixel with reach 0.
    const int32_t used = std::clamp(size, kMinSize, kMaxSize);
    FSize = 2 * used - 1;
    FReach = used - 1;
}

void TShapeBasedOperation::setKind(TDotTypeSet forSizeOne, TDotTypeSet forLargerSizes, TResult result) {
    // A one-pixel brush is stamped only on border pixels; larger brushes are also stamped on
    // satellites, the pixels that touch the other side only diagonally.
    FShapeDotTypes = FReach == 0 ? forSizeOne : forLargerSizes;
    FResult = result;
}

// Rebuilt from FSize and FShapeType on every call; both prepare and processWhole call it before
// stamping.
void TShapeBasedOperation::buildShape() {
    FShape->resize(FSize, FSize, false);
    if (FShapeType == TShapeType::stSquare) {
        FShape->fill();
        return;
    }
    // The oval starts from a clear map because only its spans or outline dots are set below.
    FShape->clear();
    TOvalCalculator oval;
    oval.setSize(FSize, FSize);
    oval.calculateScanlines();
    // Row y of the oval is scanline y while no row is empty; the filled
    // oval has a span on every row, else the rows are taken from the dots.
    if (static_cast<int32_t>(oval.getScanlineAreas().size()) == FSize) {
        for (int32_t y = 0; y < FSize; ++y) {
            const TScanlineArea& span = oval.getScanlineAreas()[static_cast<size_t>(y)];
            if (span.width > 0) FShape->fill(span.offset, y, span.width, true);
        }
    } else {
        // Fallback: plot the outline dots, then fill each row from its first to its last set dot,
        // so every row is one run and a row with no dot stays empty.
        for (int32_t i = 0; i < oval.getDotCount(); ++i) {
            const TPoint dot = oval.getDot(i);
            FShape->setValue(dot.x, dot.y);
        }
        for (int32_t y = 0; y < FSize; ++y) {
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x < FSize; ++x)
                if (FShape->getValue(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first >= 0) FShape->fill(first, y, last - first + 1, true);
        }
    }
}

// Only the scan path calls prepare; processWhole builds the brush itself.
void TShapeBasedOperation::prepare(const TBooleanMap& /*inMap*/, TBooleanMap& /*outMap*/) {
    buildShape();
}

void TShapeBasedOperation::process(const TBooleanMap& /*inMap*/, TBooleanMap& outMap, int32_t x, int32_t y,
                                   TDotType dotType) {
    // The offset centres the brush on (x, y): a side-5 brush at (10, 7) is placed with its
    // top-left corner at (8, 5).
    if (FShapeDotTypes.contains(dotType)) outMap.logicOr(x - FSize / 2, y - FSize / 2, *FShape);
}

TOperationGrow::TOperationGrow(int32_t size, TShapeType shapeType) : TShapeBasedOperation(size, shapeType) {
    setKind({TDotType::dtOutsideBorder}, {TDotType::dtOutsideBorder, TDotType::dtOutsideSatellite},
            TResult::rsAdd);
}

void TOperationGrow::prepare(const TBooleanMap& inMap, TBooleanMap& outMap) {
    TShapeBasedOperation::prepare(inMap, outMap);
    // Grow stamps straight onto a copy of the input, so the stamps are added and finalize has
    // nothing left to do.
    outMap.assign(inMap);
}

void TOperationGrow::finalize(const TBooleanMap& /*inMap*/, TBooleanMap& /*outMap*/) {}

TOperationShrink::TOperationShrink(int32_t size, TShapeType shapeType)
    : TShapeBasedOperation(size, shapeType) {
    setKind({TDotType::dtInsideBorder}, {TDotType::dtInsideBorder, TDotType::dtInsideSatellite},
            TResult::rsRemove);
}

void TOperationShrink::prepare(const TBooleanMap& inMap, TBooleanMap& outMap) {
    TShapeBasedOperation::prepare(inMap, outMap);
    // Shrink stamps onto the inverse, so each stamp clears selected pixels there; finalize inverts
    // back, leaving the input minus the stamps.
    outMap.assign(inMap);
    outMap.invert();
}

void TOperationShrink::finalize(const TBooleanMap& /*inMap*/, TBooleanMap& outMap) {
    outMap.invert();
}

TOperationInsideBorder::TOperationInsideBorder(int32_t size, TShapeType shapeType)
    : TShapeBasedOperation(size, shapeType) {
    setKind({TDotType::dtInsideBorder}, {TDotType::dtInsideBorder, TDotType::dtInsideSatellite},
            TResult::rsInsideOnly);
}

void TOperationInsideBorder::prepare(const TBooleanMap& inMap, TBooleanMap& outMap) {
    TShapeBasedOperation::prepare(inMap, outMap);
    outMap.assign(inMap);
    outMap.invert();
}

void TOperationInsideBorder::finalize(const TBooleanMap& inMap, TBooleanMap& outMap) {
    // outMap holds the inverse plus the stamps; ANDing it with the input keeps only stamped pixels
    // that were selected, the inner band.
    outMap.logicAnd(outMap.getSize(), inMap);
}

TOperationOutsideBorder::TOperationOutsideBorder(int32_t size, TShapeType shapeType)
    : TShapeBasedOperation(size, shapeType) {
    setKind({TDotType::dtOutsideBorder}, {TDotType::dtOutsideBorder, TDotType::dtOutsideSatellite},
            TResult::rsOutsideOnly);
}

void TOperationOutsideBorder::prepare(const TBooleanMap& inMap, TBooleanMap& outMap) {
    TShapeBasedOperation::prepare(inMap, outMap);
    outMap.assign(inMap);
}

void TOperationOutsideBorder::finalize(const TBooleanMap& inMap, TBooleanMap& outMap) {
    // outMap holds the input plus the stamps; removing the input leaves only the outer band.
    outMap.subtract(0, 0, inMap);
}

std::unique_ptr<TShapeBasedOperation> createSelectionBorderOperation(TSelectionBorderModifcationMode mode,
                                                                     int32_t size, TShapeType shapeType) {
    switch (mode) {
    case TSelectionBorderModifcationMode::sbmmGrow:
        return std::make_unique<TOperationGrow>(size, shapeType);
    case TSelectionBorderModifcationMode::sbmmShrink:
        return std::make_unique<TOperationShrink>(size, shapeType);
    case TSelectionBorderModifcationMode::sbmmInsideBorder:
        return std::make_unique<TOperationInsideBorder>(size, shapeType);
    case TSelectionBorderModifcationMode::sbmmOutsideBorder:
        return std::make_unique<TOperationOutsideBorder>(size, shapeType);
    }
    // Reached only for a mode value outside the four listed, in which case the caller receives
    // nullptr.
    return nullptr;
}

// ---------------------------------------------------------------------------
// The whole-row form. Rows are held as 64-bit words, pixel 64 k + i in bit
// 63 - i of word k (the map's bit order read big-endian). The pixels at
// which the brush would be stamped are found for a whole word at a time from
// the shifted neighbour rows; the brush, taken apart into horizontal runs,
// is then stamped by widening each such row by each run (shift-or doubling)
// and ORing it into the rows the run covers.

namespace {

using TWords = std::vector<uint64_t>;

uint64_t loadBigEndian(const uint8_t* bytes, size_t count) {
    uint8_t buffer[8] = {};
    // Up to eight bytes are copied into a zeroed buffer, so a short tail reads as clear pixels.
    std::memcpy(buffer, bytes, count);
    uint64_t value;
    std::memcpy(&value, buffer, 8);
    // On a little-endian host the swap puts byte 0 in the top eight bits, giving the bit order
    // described above.
    return __builtin_bswap64(value);
}

void storeBigEndian(uint64_t value, uint8_t* bytes, size_t count) {
    // Inverse of loadBigEndian; only the first count bytes are written.
    value = __builtin_bswap64(value);
    std::memcpy(bytes, &value, count);
}

// A map's rows as words, pixels beyond the width cleared.
class TWordRows {
public:
    TWordRows(const TBooleanMap& map)
        : FMap(map), FRowBytes(static_cast<size_t>(map.getInternalWidth() / 8)),
          FWordCount((FRowBytes + 7) / 8), FBytes(FWordCount * 8, 0) {
        // Bits of the row in the last word: with an internal width of 104 and width 100, 13 bytes
        // give 2 words, 36 bits remain and the mask keeps the top 36.
        const int32_t lastBits = map.getWidth() - 64 * (static_cast<int32_t>(FWordCount) - 1);
        // A width that fills the last word exactly keeps the whole word.
        FLastWordMask = lastBits >= 64 ? ~uint64_t{0} : ~uint64_t{0} << (64 - lastBits);
    }

    size_t wordCount() const { return FWordCount; }
    uint64_t lastWordMask() const { return FLastWordMask; }

    // Row y into words; rows outside the map are all clear.
    void load(int32_t y, uint64_t* words) {
        // Rows above or below the map read as clear, so the map edge acts as unselected, as the
        // scan's zero padding does.
        if (y < 0 || y >= FMap.getHeight() || FWordCount == 0) {
            std::fill(words, words + FWordCount, 0);
            return;
        }
        FMap.getAsBits(0, y, FMap.getWidth(), FBytes.data());
        for (size_t k = 0; k < FWordCount; ++k)
            words[k] = loadBigEndian(FBytes.data() + 8 * k, 8);
        // Clearing bits past the width keeps fromRight and row shifts from carrying stray bits
        // into real pixels.
        words[FWordCount - 1] &= FLastWordMask;
    }

    void store(TBooleanMap& target, int32_t y, const uint64_t* words) {
        for (size_t k = 0; k < FWordCount; ++k)
            storeBigEndian(words[k], FBytes.data() + 8 * k, 8);
        // target may be the map being read, as in processWhole; this holds there because each row
        // is loaded before it is stored and no later step reads it again.
        target.setAsBits(0, y, target.getWidth(), FBytes.data());
    }

private:
    const TBooleanMap& FMap;
    size_t FRowBytes;
    size_t FWordCount;
    uint64_t FLastWordMask = 0;
    std::vector<uint8_t> FBytes;
};

// target(x) = source(x - k): the row moves k pixels to the right (k < 0: left).
void shiftRow(const uint64_t* source, uint64_t* target, size_t count, int64_t k) {
    if (k == 0) {
        std::copy(source, source + count, target);
        return;
    }
    const int64_t n = static_cast<int64_t>(count);
    if (k > 0) {
        // Example k = 70: wordShift 1 and bitShift 6, so target[i] takes source[i - 1] >> 6 with
        // the low bits of source[i - 2] moved to the top. Bits pushed past either end are dropped.
        const int64_t wordShift = k / 64;
        const int bitShift = static_cast<int>(k % 64);
        // Descending order reads only words at or below i, so target may be source; the left shift
        // ascends for the same reason.
        for (int64_t i = n - 1; i >= 0; --i) {
            const int64_t from = i - wordShift;
            uint64_t value = 0;
            if (from >= 0) {
                value = bitShift == 0 ? source[from] : source[from] >> bitShift;
                // The neighbour carry is skipped when bitShift is 0 because shifting a 64-bit
                // value by 64 is undefined.
                if (bitShift != 0 && from >= 1) value |= source[from - 1] << (64 - bitShift);
            }
            target[i] = value;
        }
    } else {
        const int64_t wordShift = (-k) / 64;
        const int bitShift = static_cast<int>((-k) % 64);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t from = i + wordShift;
            uint64_t value = 0;
            if (from < n) {
                value = bitShift == 0 ? source[from] : source[from] << bitShift;
                if (bitShift != 0 && from + 1 < n) value |= source[from + 1] >> (64 - bitShift);
            }
            target[i] = value;
        }
    }
}

// target(x) = OR of source(x - d) for lo <= d <= hi. The work is done on a
// row padded on both sides, so that no bit is lost that comes back into the
// row after the final shift.
void widenRow(const uint64_t* source, uint64_t* target, size_t count, int32_t lo, int32_t hi,
              TWords& scratch) {
    // The padding exceeds the largest offset: lo = -70, hi = 70 gives 2 words, 128 bits on each
    // side.
    const size_t pad = static_cast<size_t>(std::max(std::abs(lo), std::abs(hi)) / 64 + 1);
    const size_t padded = count + 2 * pad;
    scratch.assign(3 * padded, 0);
    uint64_t* run = scratch.data();
    uint64_t* shifted = run + padded;
    uint64_t* placed = shifted + padded;
    std::copy(source, source + count, run + pad);
    const int64_t length = int64_t{hi} - lo + 1;
    int64_t covered = 1;
    // Doubling: after each pass run covers offsets 0 .. 2 covered - 1. For lo = -2, hi = 2 (length
    // 5), the shifts 1 and 2 reach 0 .. 3, and a last shift of 1 below reaches 0 .. 4.
    while (covered * 2 <= length) {
        shiftRow(run, shifted, padded, covered);
        for (size_t i = 0; i < padded; ++i)
            run[i] |= shifted[i];
        covered *= 2;
    }
    if (covered < length) {
        shiftRow(run, shifted, padded, length - covered);
        for (size_t i = 0; i < padded; ++i)
            run[i] |= shifted[i];
    }
    // Shifting by lo moves the covered offsets from 0 .. hi - lo to lo .. hi.
    shiftRow(run, placed, padded, lo);
    // The result is copied out only at the end, so source and target may be the same row.
    std::copy(placed + pad, placed + pad + count, target);
}

uint64_t fromLeft(const uint64_t* row, size_t i) {
    // Each pixel x gets pixel x - 1: bit 0 of the previous word becomes bit 63, and word 0 takes a
    // clear pixel.
    return row[i] >> 1 | (i > 0 ? row[i - 1] << 63 : 0);
}

uint64_t fromRight(const uint64_t* row, size_t i, size_t count) {
    // Each pixel x gets pixel x + 1; the last word takes a clear pixel on the right.
    return row[i] << 1 | (i + 1 < count ? row[i + 1] >> 63 : 0);
}

// Bits lo .. hi (pixel columns inside one word range) of a row as a mask per word.
void columnMask(TWords& mask, size_t count, int32_t firstColumn, int32_t lastColumn) {
    mask.assign(count, 0);
    for (size_t k = 0; k < count; ++k) {
        const int64_t wordStart = static_cast<int64_t>(k) * 64;
        const int64_t from = std::max<int64_t>(firstColumn, wordStart);
        const int64_t to = std::min<int64_t>(lastColumn, wordStart + 63);
        if (from > to) continue;
        const int width = static_cast<int>(to - from + 1);
        const uint64_t bits = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
        // Example columns 60 .. 70 across two words: word 0 gets 4 bits at bits 3 .. 0, word 1
        // gets 7 bits at bits 63 .. 57.
        mask[k] = bits << (63 - static_cast<int>(to - wordStart));
    }
}

} // namespace

bool TShapeBasedOperation::processWhole(TBooleanMap& map) {
    const TRectangle minArea = map.getMinArea();
    // An empty selection is reported as handled, with the map unchanged.
    if (minArea.isEmpty()) return true;
    TRectangle scan = minArea;
    // One pixel of margin reaches every outside border and satellite pixel of the selection.
    scan.increase(1);
    scan.clip(map.getSize());

    buildShape();
    // The brush as runs: row offset from the centre -> column ranges.
    const int32_t centre = FSize / 2;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> runs;
    for (int32_t by = 0; by < FSize; ++by) {
        int32_t bx = 0;
        while (bx < FSize) {
            if (!FShape->getValue(bx, by)) {
                ++bx;
                continue;
            }
            int32_t end = bx;
            while (end + 1 < FSize && FShape->getValue(end + 1, by))
                ++end;
            // Runs with the same column range share a key: a side-3 square gives the single key
            // (-1, 1) with row offsets -1, 0 and 1.
            runs[{bx - centre, end - centre}].push_back(by - centre);
            bx = end + 1;
        }
    }

    // The brush is stamped as runs centred on its column, each widened from
    // the next narrower one; a brush of other runs is left to the scan.
    for (const auto& entry : runs)
        if (entry.first.first != -entry.first.second) return false;

    TWordRows rows(map);
    const size_t count = rows.wordCount();
    const int32_t height = map.getHeight();
    // The stamped pixels reach the brush's half side beyond the scanned rows.
    const int32_t firstRow = std::max(0, scan.top - centre - 1);
    // Example: scan rows 10 .. 20 with centre 2 give rows 7 .. 23 after clipping to the map.
    const int32_t lastRow = std::min(height - 1, scan.getBottom() + centre + 1);
    TWords stamped(static_cast<size_t>(lastRow - firstRow + 1) * count, 0);

    TWords above(count), current(count), below(count), centres(count), widened(count), scratch, inScan;
    columnMask(inScan, count, scan.left, scan.getRight());
    // Brush centres are taken only inside the scan columns and the map width.
    inScan[count - 1] &= rows.lastWordMask();
    const bool wantOutside = FShapeDotTypes.contains(TDotType::dtOutside);
    const bool wantOutsideBorder = FShapeDotTypes.contains(TDotType::dtOutsideBorder);
    const bool wantOutsideSatellite = FShapeDotTypes.contains(TDotType::dtOutsideSatellite);
    const bool wantInsideBorder = FShapeDotTypes.contains(TDotType::dtInsideBorder);
    const bool wantInside = FShapeDotTypes.contains(TDotType::dtInside);
    const bool wantInsideSatellite = FShapeDotTypes.contains(TDotType::dtInsideSatellite);

    rows.load(scan.top - 1, above.data());
    rows.load(scan.top, current.data());
    for (int32_t y = scan.top; y <= scan.getBottom(); ++y) {
        rows.load(y + 1, below.data());
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t m = current[i];
            // Each bit lane of these words is one pixel, so one word classifies 64 pixels
            // together.
            const uint64_t w = fromLeft(current.data(), i), e = fromRight(current.data(), i, count);
            const uint64_t n = above[i], s = below[i];
            const uint64_t nw = fromLeft(above.data(), i), ne = fromRight(above.data(), i, count);
            const uint64_t sw = fromLeft(below.data(), i), se = fromRight(below.data(), i, count);
            // any4 and all4 stand for the scan's n4 > 0 and n4 == 4, and the diagonal pair stands
            // for n8d > 0 and n8d == 4, so both paths pick the same pixels.
            const uint64_t any4 = w | e | n | s, all4 = w & e & n & s;
            const uint64_t anyDiagonal = nw | ne | sw | se, allDiagonal = nw & ne & sw & se;
            uint64_t c = 0;
            if (wantOutside) c |= ~m & ~any4 & ~anyDiagonal;
            if (wantOutsideBorder) c |= ~m & any4;
            if (wantOutsideSatellite) c |= ~m & ~any4 & anyDiagonal;
            if (wantInsideBorder) c |= m & ~all4;
            if (wantInside) c |= m & all4 & allDiagonal;
            if (wantInsideSatellite) c |= m & all4 & ~allDiagonal;
            c &= inScan[i];
            centres[i] = c;
            any |= c != 0;
        }
        // Rows with no centre skip the widening and stamping.
        if (any) {
            // ORs the current widened row into each target row the run covers, skipping rows
            // outside the stamped buffer.
            auto stampRows = [&](const std::vector<int32_t>& rowOffsets) {
                for (int32_t dy : rowOffsets) {
                    const int32_t target = y + dy;
                    if (target < firstRow || target > lastRow) continue;
                    uint64_t* row = stamped.data() + static_cast<size_t>(target - firstRow) * count;
                    for (size_t i = 0; i < count; ++i)
                        row[i] |= widened[i];
                }
            };
            // Each wider run widens the previous result by the difference.
            widened = centres;
            // Example runs (0, 0), (-1, 1), (-2, 2): stamp the centres, widen by 1 and stamp, then
            // widen by 1 more for a reach of 2.
            int32_t reached = 0;
            // The runs are ordered by their left end: the narrowest comes last.
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
                const auto& [columns, rowOffsets] = *run;
                const int32_t more = columns.second - reached;
                // Widening is cumulative, so only the increase over the previous run is applied.
                if (more > 0) widenRow(widened.data(), widened.data(), count, -more, more, scratch);
                reached = columns.second;
                stampRows(rowOffsets);
            }
        }
        // The three row buffers rotate; the old above buffer becomes below and is overwritten by
        // the next load.
        std::swap(above, current);
        std::swap(current, below);
    }

    // The result row by row from the input and the stamped pixels. Rows
    // outside the stamped range take no stamp.
    TWords input(count), result(count);
    // Rows outside the stamped range combine with this clear row.
    const TWords none(count, 0);
    auto combineRow = [&](int32_t y) {
        rows.load(y, input.data());
        const uint64_t* s = y >= firstRow && y <= lastRow
                                ? stamped.data() + static_cast<size_t>(y - firstRow) * count
                                : none.data();
        for (size_t i = 0; i < count; ++i) {
            switch (FResult) {
            case TResult::rsAdd:
                // Grow adds the stamps; remove is shrink, inside-only keeps selected stamped
                // pixels, outside-only keeps stamped pixels that were not selected.
                result[i] = input[i] | s[i];
                break;
            case TResult::rsRemove:
                result[i] = input[i] & ~s[i];
                break;
            case TResult::rsInsideOnly:
                result[i] = input[i] & s[i];
                break;
            case TResult::rsOutsideOnly:
                result[i] = s[i] & ~input[i];
                break;
            }
        }
        // Keeps pixels past the map width clear in the stored row.
        result[count - 1] &= rows.lastWordMask();
        rows.store(map, y, result.data());
    };
    // Only the stamped rows can change, but the two results that keep only a
    // band clear every other row.
    const bool bandOnly = FResult == TResult::rsInsideOnly || FResult == TResult::rsOutsideOnly;
    // Rows outside the stamped range would come out clear for the band results, so every row is
    // rewritten; add and remove leave them as they are.
    for (int32_t y = bandOnly ? 0 : firstRow; y <= (bandOnly ? height - 1 : lastRow); ++y)
        combineRow(y);
    return true;
}

// ---------------------------------------------------------------------------
// The scan

void TBooleanMapOperations::process(TBooleanMap& map, TOperation* operation) {
    // A null operation or an empty map leaves the map unchanged.
    if (operation == nullptr || map.isEmpty()) return;
    // Operations without a whole-row form return false from the base class and go to the scan.
    if (operation->processWhole(map)) return;
    processByScan(map, operation);
}

// Stamps go into a separate result map, so they never change how later pixels are classed; prepare
// must come before any process and finalize after the last.
void TBooleanMapOperations::processByScan(TBooleanMap& map, TOperation* operation) {
    if (operation == nullptr) return;
    TRectangle area = map.getMinArea();
    if (area.isEmpty()) return;
    // One pixel of margin, clipped to the map, so border and satellite pixels just outside the
    // selection are visited.
    area.increase(1);
    area.clip(map.getSize());

    TBooleanMap result;
    operation->prepare(map, result);

    // Three rows of the input, one byte per pixel and one spare byte on each side.
    const size_t span = static_cast<size_t>(area.width) + 2;
    std::vector<uint8_t> rowAbove(span), rowCurrent(span), rowBelow(span);
    auto loadRow = [&](std::vector<uint8_t>& row, int32_t y) {
        std::fill(row.begin(), row.end(), 0);
        // Columns outside the mask stay 0; getAsBytes clips the run.
        const int32_t first = area.left - 1;
        // At the left map edge there is no column left - 1, so the read starts one byte in and
        // row[0] stays 0.
        if (first < 0)
            map.getAsBytes(0, y, area.width + 1, row.data() + 1);
        else
            map.getAsBytes(first, y, area.width + 2, row.data());
    };
    // Rows outside the map are handed to getAsBytes as they are; their content then depends on
    // what it does with them.
    loadRow(rowAbove, area.top - 1);
    loadRow(rowCurrent, area.top);
    for (int32_t y = area.top; y < area.top + area.height; ++y) {
        loadRow(rowBelow, y + 1);
        // Byte c holds column area.left + c - 1, with its neighbours at bytes c - 1 and c + 1.
        for (int32_t i = 1; i <= area.width; ++i) {
            const size_t c = static_cast<size_t>(i);
            const int n4 =
                (rowCurrent[c - 1] != 0) + (rowCurrent[c + 1] != 0) + (rowAbove[c] != 0) + (rowBelow[c] != 0);
            const int n8d = (rowAbove[c - 1] != 0) + (rowAbove[c + 1] != 0) + (rowBelow[c - 1] != 0) +
                            (rowBelow[c + 1] != 0);
            TDotType dotType;
            // Example: an unselected pixel with only its upper-right diagonal selected has n4 0
            // and n8d 1, so it is an outside satellite.
            if (rowCurrent[c] == 0)
                dotType = n4 > 0 ? TDotType::dtOutsideBorder
                                 : (n8d > 0 ? TDotType::dtOutsideSatellite : TDotType::dtOutside);
            else
                dotType = n4 < 4 ? TDotType::dtInsideBorder
                                 : (n8d == 4 ? TDotType::dtInside : TDotType::dtInsideSatellite);
            operation->process(map, result, area.left + i - 1, y, dotType);
        }
        std::swap(rowAbove, rowCurrent);
        std::swap(rowCurrent, rowBelow);
    }
    operation->finalize(map, result);
    // The map takes the finished result only after finalize.
    map.assign(result);
}

} // namespace qv

/*
 * Implements the bitmap brush: frame planes (an indexed colour plane and an optional alpha plane)
 * with a current frame, a transparent index and a brush type. It provides builders (rectangle,
 * circle, picked area, text), transforms (scale, trim, mirror, outline, shrink, inline edges) and
 * colour remapping. Most builders and transforms make new planes with createPlanes, fill them and
 * only then swap them in, so a failed allocation or check leaves the old brush untouched. The
 * brushrows helpers work on raw frame rows 16 bytes at a time, or 32 with AVX2 when wide rows are
 * on, with a pixel-by-pixel path for short rows. Frame indices start at 1 and wrap through
 * wrapInto.
 */
#include "tools/framework/apBitmapBrush.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apOvalCalculator.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "tools/framework/apRandomGenerator.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// The process-wide current brush: createCurrentBrush makes it, freeCurrentBrush destroys it, and
// getCurrentBrush returns null before creation or after freeing.
std::unique_ptr<TBitmapBrush> gCurrentBrush;

// Brings v (any integer) into 1 .. n the way the brush wraps frame numbers:
// above n it counts on from 1, at 0 and below it counts back from n.
int32_t wrapInto(int64_t v, int32_t n) {
    // Examples with n = 4: 5 gives 1, 6 gives 2, 9 gives 1, 0 gives 4, -1 gives 3, -4 gives 4.
    // With no frames (n ≤ 0) the result is 1.
    if (n <= 0) return 1;
    if (v > n) return int32_t((v - 1) % n) + 1;
    if (v < 1) return int32_t(n - ((-v) % n));
    return int32_t(v);
}

// The palette of a brush that has no frames yet: that of the current
// project's active layer, else the program's default palette. (It stands in
// for the shared colour table, which reads the same source.)
TRGBTable8 sharedPalette() {
    // Only an active layer that has frames and a root colour table counts; in any other case the
    // default palette is used.
    if (const TProject* project = getCurrentProject(); project != nullptr && project->hasLayerStack()) {
        if (const TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames()) {
            if (const TRGBTable8* table = layer->getFramePlanes()->getRootRGBTablePtr()) return *table;
        }
    }
    return getDefaultPalette();
}

} // namespace

namespace brushrows {

// Sixteen bytes handled at once (the compiler's portable vector type).
typedef uint8_t TBrushByteVector __attribute__((vector_size(16)));

// memcpy copies through unaligned pointers, so rows may start at any byte.
inline TBrushByteVector loadBrushBytes(const uint8_t* p) {
    TBrushByteVector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeBrushBytes(uint8_t* p, TBrushByteVector v) {
    std::memcpy(p, &v, sizeof v);
}
inline TBrushByteVector brushBytes(uint8_t value) {
    // Adding a scalar to a vector adds it to every lane, so all sixteen bytes hold value.
    return TBrushByteVector{} + value;
}

// mask[i] = 0xFF where row[i] differs from clear, else 0.
void opacityMask(const uint8_t* row, int32_t count, uint8_t clear, uint8_t* mask) {
    const TBrushByteVector clearBytes = brushBytes(clear);
    // A row shorter than one block cannot use the overlapping last block, so it goes pixel by
    // pixel.
    if (count < 16) {
        for (int32_t x = 0; x < count; ++x)
            mask[x] = row[x] != clear ? 0xFF : 0;
        return;
    }
    // The last block overlaps the one before it: the mask is a separate row,
    // so bytes written twice get the same value.
    for (int32_t x = 0;; x += 16) {
        // Example count = 20: the blocks start at 0 and then at 4 (moved back from 16), which
        // covers bytes 4 .. 19; the loop ends when a block ends exactly at count.
        if (x + 16 > count) x = count - 16;
        // A vector comparison gives -1 in each lane where it holds, which is 0xFF as a byte, and 0
        // elsewhere.
        storeBrushBytes(mask + x, reinterpret_cast<TBrushByteVector>(loadBrushBytes(row + x) != clearBytes));
        if (x + 16 == count) break;
    }
}

// What one grown row of the outline needs: the row it writes (color, and
// alpha or null), the source row it holds at pixels 1 .. count - 2
// (sourceColor null for the added top and bottom rows: transparent, alpha 0;
// sourceAlpha null without alpha plane), and the opacity rows of the grown
// rows above, here and below, 0xFF for opaque, padded by one zero byte on
// each side (byte i + 1 is pixel i). A pixel on the line (transparent with an
// opaque pixel beside, above or below) takes lineColor and lineAlpha; with
// wipe every other pixel takes restColor and alpha 0.
struct TOutlineRow {
    uint8_t* color;
    uint8_t* alpha;
    const uint8_t* sourceColor;
    const uint8_t* sourceAlpha;
    const uint8_t* above;
    const uint8_t* here;
    const uint8_t* below;
    int32_t count;
    uint8_t transparent, lineColor, lineAlpha;
    bool wipe;
    uint8_t restColor;
};

// One pixel of the grown row, the rule as it stands.
inline void outlinePixel(const TOutlineRow& r, int32_t x) {
    // Grown pixel x holds source pixel x - 1, so only pixels 1 .. count - 2 of a row with a source
    // row have a source pixel; the border pixels are always outside.
    const bool inside = r.sourceColor != nullptr && x >= 1 && x <= r.count - 2;
    // The opacity rows are padded, so byte x + 1 is this pixel and bytes x and x + 2 are its left
    // and right neighbours. A transparent pixel that touches an opaque one across an edge (not a
    // corner) is on the line.
    const bool line =
        r.here[x + 1] == 0 && (r.above[x + 1] | r.below[x + 1] | r.here[x] | r.here[x + 2]) != 0;
    if (line) {
        r.color[x] = r.lineColor;
        if (r.alpha != nullptr) r.alpha[x] = r.lineAlpha;
    } else if (r.wipe) {
        r.color[x] = r.restColor;
        if (r.alpha != nullptr) r.alpha[x] = 0;
    } else {
        // Without wipe, a pixel off the line keeps its source pixel; on the border and on the
        // added rows it takes the transparent index with alpha 0.
        r.color[x] = inside ? r.sourceColor[x - 1] : r.transparent;
        if (r.alpha != nullptr) r.alpha[x] = inside && r.sourceAlpha != nullptr ? r.sourceAlpha[x - 1] : 0;
    }
}

// Pixels 1 .. count - 2 sixteen at a time; needs count - 2 >= 16. The last
// block overlaps the one before it (the source rows are not the rows written,
// so a pixel written twice gets the same value).
void outlineInterior16(const TOutlineRow& r) {
    const TBrushByteVector lineColors = brushBytes(r.lineColor), lineAlphas = brushBytes(r.lineAlpha);
    const TBrushByteVector restColors = brushBytes(r.restColor), none = brushBytes(0);
    const TBrushByteVector clearColors = brushBytes(r.transparent);
    const int32_t n = r.count - 2;
    for (int32_t i = 0;; i += 16) {
        // Example count = 20, so n = 18: the blocks start at 0 and at 2, which covers pixels 1 ..
        // 18.
        if (i + 16 > n) i = n - 16;
        // Pixel p is opacity byte p + 1, so a block starting at i (pixel i + 1) reads byte i + 2
        // and its neighbours at bytes i + 1 and i + 3.
        const TBrushByteVector self = loadBrushBytes(r.here + i + 2);
        const TBrushByteVector near = loadBrushBytes(r.above + i + 2) | loadBrushBytes(r.below + i + 2) |
                                      loadBrushBytes(r.here + i + 1) | loadBrushBytes(r.here + i + 3);
        // The masks hold only 0 or 0xFF, so near & ~self is 0xFF exactly where outlinePixel finds
        // a line.
        const TBrushByteVector line = near & ~self;
        // The choice is made once per row: every interior pixel off the line takes the same kind
        // of value, as outlinePixel does for pixels inside.
        const TBrushByteVector oldColor = r.wipe                     ? restColors
                                          : r.sourceColor != nullptr ? loadBrushBytes(r.sourceColor + i)
                                                                     : clearColors;
        // A bitwise select: bytes on the line take the line colour, the others the old colour.
        // Source index i is grown pixel i + 1, so the store goes to color + i + 1.
        storeBrushBytes(r.color + i + 1, (line & lineColors) | (~line & oldColor));
        if (r.alpha != nullptr) {
            const TBrushByteVector oldAlpha =
                r.wipe || r.sourceAlpha == nullptr ? none : loadBrushBytes(r.sourceAlpha + i);
            storeBrushBytes(r.alpha + i + 1, (line & lineAlphas) | (~line & oldAlpha));
        }
        if (i + 16 == n) break;
    }
}

// One shrunk row and what it needs: pixel x of the source rows (colour, and
// alpha or null) stays, at x - 1 of the target rows, where it and its four
// neighbours are opaque; otherwise the target takes clearColor (alpha 0).
// The opacity rows are source rows (0xFF opaque); x runs over 1 .. count - 2.
struct TShrinkRow {
    const uint8_t* sourceColor;
    uint8_t* targetColor;
    const uint8_t* sourceAlpha;
    uint8_t* targetAlpha;
    const uint8_t* above;
    const uint8_t* here;
    const uint8_t* below;
    int32_t count;
    uint8_t clearColor;
};

inline void shrinkPixel(const TShrinkRow& r, int32_t x) {
    // The masks are 0 or 0xFF, so the AND is nonzero only when the pixel and its left, right,
    // upper and lower neighbours are all opaque.
    const bool keep = (r.here[x] & r.here[x - 1] & r.here[x + 1] & r.above[x] & r.below[x]) != 0;
    // The target index is x - 1 because the shrunk frame drops the source's first column.
    r.targetColor[x - 1] = keep ? r.sourceColor[x] : r.clearColor;
    if (r.targetAlpha != nullptr) r.targetAlpha[x - 1] = keep ? r.sourceAlpha[x] : 0;
}

// Needs count - 2 >= 16; the last block overlaps as in outlineInterior16.
void shrinkRow16(const TShrinkRow& r) {
    const TBrushByteVector clearBytes = brushBytes(r.clearColor);
    const int32_t n = r.count - 2;
    for (int32_t i = 0;; i += 16) {
        if (i + 16 > n) i = n - 16;
        // The same five-way AND as in shrinkPixel, for source pixels i + 1 .. i + 16, written to
        // target pixels i .. i + 15.
        const TBrushByteVector keep = loadBrushBytes(r.here + i + 1) & loadBrushBytes(r.here + i) &
                                      loadBrushBytes(r.here + i + 2) & loadBrushBytes(r.above + i + 1) &
                                      loadBrushBytes(r.below + i + 1);
        storeBrushBytes(r.targetColor + i, (keep & loadBrushBytes(r.sourceColor + i + 1)) | (~keep & clearBytes));
        if (r.targetAlpha != nullptr)
            storeBrushBytes(r.targetAlpha + i, keep & loadBrushBytes(r.sourceAlpha + i + 1));
        if (i + 16 == n) break;
    }
}

#if defined(__x86_64__)
// The same rows 32 bytes at a time, for processors with AVX2.
__attribute__((target("avx2"))) inline __m256i loadBrushBytes32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void storeBrushBytes32(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Needs count >= 32.
__attribute__((target("avx2"))) void opacityMask32(const uint8_t* row, int32_t count, uint8_t clear,
                                                  uint8_t* mask) {
    // Equality gives 0xFF where the byte equals clear; the XOR with all ones inverts that, which
    // gives the same mask as opacityMask.
    const __m256i clearBytes = _mm256_set1_epi8(char(clear));
    const __m256i ones = _mm256_set1_epi8(char(0xFF));
    for (int32_t x = 0;; x += 32) {
        if (x + 32 > count) x = count - 32;
        storeBrushBytes32(mask + x, _mm256_xor_si256(_mm256_cmpeq_epi8(loadBrushBytes32(row + x), clearBytes), ones));
        if (x + 32 == count) break;
    }
}

// Needs count - 2 >= 32.
__attribute__((target("avx2"))) void outlineInterior32(const TOutlineRow& r) {
    const __m256i lineColors = _mm256_set1_epi8(char(r.lineColor));
    const __m256i lineAlphas = _mm256_set1_epi8(char(r.lineAlpha));
    // The wipe choice is made before the loop: with wipe, every pixel off the line takes the rest
    // colour; otherwise the transparent index is used only where there is no source row.
    const __m256i fixedColors = _mm256_set1_epi8(char(r.wipe ? r.restColor : r.transparent));
    const bool colorFromSource = !r.wipe && r.sourceColor != nullptr;
    const bool alphaFromSource = !r.wipe && r.sourceAlpha != nullptr;
    const int32_t n = r.count - 2;
    for (int32_t i = 0;; i += 32) {
        if (i + 32 > n) i = n - 32;
        const __m256i self = loadBrushBytes32(r.here + i + 2);
        const __m256i near = _mm256_or_si256(
            _mm256_or_si256(loadBrushBytes32(r.above + i + 2), loadBrushBytes32(r.below + i + 2)),
            _mm256_or_si256(loadBrushBytes32(r.here + i + 1), loadBrushBytes32(r.here + i + 3)));
        const __m256i line = _mm256_andnot_si256(self, near);
        const __m256i oldColor = colorFromSource ? loadBrushBytes32(r.sourceColor + i) : fixedColors;
        // blendv takes lineColors where the top bit of a line byte is set; line bytes are 0 or
        // 0xFF, so the result matches the bitwise select of outlineInterior16.
        storeBrushBytes32(r.color + i + 1, _mm256_blendv_epi8(oldColor, lineColors, line));
        if (r.alpha != nullptr) {
            const __m256i oldAlpha = alphaFromSource ? loadBrushBytes32(r.sourceAlpha + i) : _mm256_setzero_si256();
            storeBrushBytes32(r.alpha + i + 1, _mm256_blendv_epi8(oldAlpha, lineAlphas, line));
        }
        if (i + 32 == n) break;
    }
}

// Needs count - 2 >= 32.
__attribute__((target("avx2"))) void shrinkRow32(const TShrinkRow& r) {
    const __m256i clearBytes = _mm256_set1_epi8(char(r.clearColor));
    const int32_t n = r.count - 2;
    for (int32_t i = 0;; i += 32) {
        if (i + 32 > n) i = n - 32;
        const __m256i keep = _mm256_and_si256(
            _mm256_and_si256(_mm256_and_si256(loadBrushBytes32(r.here + i + 1), loadBrushBytes32(r.here + i)),
                             _mm256_and_si256(loadBrushBytes32(r.here + i + 2), loadBrushBytes32(r.above + i + 1))),
            loadBrushBytes32(r.below + i + 1));
        // Where keep is 0xFF the source colour is kept; elsewhere the clear colour is written.
        storeBrushBytes32(r.targetColor + i,
                          _mm256_blendv_epi8(clearBytes, loadBrushBytes32(r.sourceColor + i + 1), keep));
        if (r.targetAlpha != nullptr)
            storeBrushBytes32(r.targetAlpha + i, _mm256_and_si256(keep, loadBrushBytes32(r.sourceAlpha + i + 1)));
        if (i + 32 == n) break;
    }
}

bool brushRowsHaveAvx2() {
    // The processor check runs once; later calls read the stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Changed by setWideEditingRows. Relaxed ordering is enough because the flag is only read when an
// edit chooses its block width.
std::atomic<bool> gWideEditingRows{true};

// The widest rows this processor runs (32 with AVX2), or 16 when the wide
// rows are switched off.
int32_t editingRowBlock() {
#if defined(__x86_64__)
    // Each edit calls this once and passes the width to every row, so all rows of one edit use the
    // same width.
    if (gWideEditingRows.load(std::memory_order_relaxed) && brushRowsHaveAvx2()) return 32;
#endif
    return 16;
}

void opacityMaskRow(const uint8_t* row, int32_t count, uint8_t clear, uint8_t* mask, int32_t block) {
#if defined(__x86_64__)
    // Rows shorter than 32 bytes fall back to the 16-byte path, which handles short rows itself.
    if (block == 32 && count >= 32) return opacityMask32(row, count, clear, mask);
#endif
    (void)block;
    opacityMask(row, count, clear, mask);
}

void outlineRow(const TOutlineRow& r, int32_t block) {
    // Border pixels 0 and count - 1 lie outside the blocks, which cover only 1 .. count - 2. The
    // check keeps a one-pixel row from writing pixel 0 twice.
    outlinePixel(r, 0);
    if (r.count > 1) outlinePixel(r, r.count - 1);
    const int32_t n = r.count - 2;
#if defined(__x86_64__)
    if (block == 32 && n >= 32) return outlineInterior32(r);
#endif
    (void)block;
    // Rows with fewer than 16 interior pixels go pixel by pixel.
    if (n >= 16) return outlineInterior16(r);
    for (int32_t x = 1; x <= n; ++x)
        outlinePixel(r, x);
}

void shrinkRow(const TShrinkRow& r, int32_t block) {
    const int32_t n = r.count - 2;
#if defined(__x86_64__)
    if (block == 32 && n >= 32) return shrinkRow32(r);
#endif
    (void)block;
    if (n >= 16) return shrinkRow16(r);
    // Short rows go pixel by pixel over the interior 1 .. count - 2.
    for (int32_t x = 1; x <= n; ++x)
        shrinkPixel(r, x);
}

// Reverses a row in place: eight-byte blocks from both ends swap places
// reversed, the middle is reversed byte by byte.
void reverseRow(uint8_t* row, int32_t count) {
    // Example count = 20: the first pass swaps bytes 0 .. 7 with bytes 12 .. 19, each block
    // reversed. Then i = 8 and j = 12, and std::reverse handles bytes 8 .. 11.
    int32_t i = 0, j = count;
    for (; j - i >= 16; i += 8, j -= 8) {
        uint64_t left, right;
        std::memcpy(&left, row + i, 8);
        std::memcpy(&right, row + j - 8, 8);
        // bswap64 reverses the byte order of a whole eight-byte block.
        left = __builtin_bswap64(left);
        right = __builtin_bswap64(right);
        std::memcpy(row + i, &right, 8);
        std::memcpy(row + j - 8, &left, 8);
    }
    std::reverse(row + i, row + j);
}

void swapRows(uint8_t* a, uint8_t* b, int32_t count) {
    int32_t x = 0;
    // Whole 16-byte blocks first, then the remaining bytes one at a time.
    for (; x + 16 <= count; x += 16) {
        const TBrushByteVector va = loadBrushBytes(a + x), vb = loadBrushBytes(b + x);
        storeBrushBytes(a + x, vb);
        storeBrushBytes(b + x, va);
    }
    for (; x < count; ++x)
        std::swap(a[x], b[x]);
}

// The first and the last index whose byte differs from clear; false when none does.
bool differingSpan(const uint8_t* row, int32_t count, uint8_t clear, int32_t& first, int32_t& last) {
    // The pattern repeats clear in every byte, so the XOR is nonzero exactly at bytes that differ.
    // With the little-endian order this relies on, ctz / 8 finds the first differing byte of a
    // word and (63 - clz) / 8 the last. Example count = 10, clear 0, only byte 3 set: the word
    // scan gives first = 3. The backward word loop does not run (2 < 3), and the byte loop stops
    // at last = 3.
    const uint64_t pattern = 0x0101010101010101ull * clear;
    int32_t x = 0;
    first = -1;
    for (; x + 8 <= count && first < 0; x += 8) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (const uint64_t diff = word ^ pattern; diff != 0) first = x + __builtin_ctzll(diff) / 8;
    }
    for (; first < 0 && x < count; ++x)
        if (row[x] != clear) first = x;
    if (first < 0) return false;
    int32_t y = count;
    last = -1;
    for (; y - 8 >= first && last < 0; y -= 8) {
        uint64_t word;
        std::memcpy(&word, row + y - 8, 8);
        if (const uint64_t diff = word ^ pattern; diff != 0) last = y - 8 + (63 - __builtin_clzll(diff)) / 8;
    }
    for (; last < 0 && y > first; --y)
        if (row[y - 1] != clear) last = y - 1;
    if (last < 0) last = first;
    return true;
}

} // namespace brushrows

// Every brush starts as a 10 x 10 single-frame colour brush, with four scratch rows of
// kScratchRowSize bytes.
TBitmapBrush::TBitmapBrush()
    : FFramePlanes(std::make_unique<TFramePlanes>(false)), barray(kScratchRowSize), barray1(kScratchRowSize),
      barray2(kScratchRowSize), barray3(kScratchRowSize) {
    resize(10, 10, 1, {kColor});
}

TBitmapBrush::~TBitmapBrush() = default;

int32_t TBitmapBrush::clampBrushSide(int32_t side) {
    return std::clamp(side, 1, kMaxBrushSide);
}

bool TBitmapBrush::isValidBrushSize(int32_t width, int32_t height) {
    return width >= 1 && width <= kMaxBrushSide && height >= 1 && height <= kMaxBrushSide;
}

void TBitmapBrush::setWideEditingRows(bool enabled) {
    // Affects edits started after the call; with false, every edit uses 16-byte rows.
    brushrows::gWideEditingRows.store(enabled, std::memory_order_relaxed);
}

// Valid planes have a brush-sized frame, 1 .. kMaxFrameCount frames and a colour plane. Every
// replacement of the brush's planes goes through this check.
bool TBitmapBrush::isValidPlanes(const TFramePlanes& planes) {
    return isValidBrushSize(planes.getWidth(), planes.getHeight()) && planes.getFrameCount() >= 1 &&
           planes.getFrameCount() <= kMaxFrameCount && planes.contains(kColor);
}

int32_t TBitmapBrush::wrapIndex(int32_t index) const {
    return wrapInto(index, getFrameCount());
}

// Any index is accepted and wrapped: index 0 on a three-frame brush gives frame 3. The result is
// null when the plane type is missing.
TFrame* TBitmapBrush::getFrame(TFrameContainerType planeType, int32_t index) const {
    if (!FFramePlanes->contains(planeType) || getFrameCount() < 1) return nullptr;
    return FFramePlanes->getFrame(planeType, wrapIndex(index));
}

TFrame* TBitmapBrush::getCurrentFrame(TFrameContainerType planeType) const {
    return getFrame(planeType, FCurrentFrameIndex);
}

// The mask is written row by row as bytes: the alpha values themselves when there is an alpha
// plane, else 1 for pixels that are not the transparent index and 0 for the rest. Without a colour
// frame the mask is left as it was.
void TBitmapBrush::getFrameTransparency(TBooleanMap& mask, int32_t index) {
    TFrame* alpha = getFrame(kAlpha, index);
    TFrame* color = getFrame(kColor, index);
    if (color == nullptr) return;
    const int32_t width = getWidth();
    uint8_t* row = barray.data();
    for (int32_t y = 0; y < getHeight(); ++y) {
        if (alpha != nullptr) {
            alpha->getPixels(0, y, row, width);
        } else {
            color->getPixels(0, y, row, width);
            for (int32_t x = 0; x < width; ++x)
                row[x] = row[x] == FTransparentColor ? 0 : 1;
        }
        mask.setAsBytes(0, y, width, row);
    }
}

// The change is made on a clone that replaces the planes only on success, so a failed step leaves
// the brush as it was.
bool TBitmapBrush::enableAlpha(bool enable, int32_t alphaBitDepth) {
    if (enable == isAlphaEnabled()) return true;
    std::unique_ptr<TFramePlanes> planes = FFramePlanes->clone();
    if (!planes) return false;
    if (enable) {
        if (!planes->addAlphaLayerSmart(alphaBitDepth, FTransparentColor)) return false;
        FAlphaBitDepth = alphaBitDepth;
        FFramePlanes = std::move(planes);
        return true;
    }
    // When alpha is switched off, the index of the fully transparent pixels becomes the
    // transparent colour.
    int32_t transparent = planes->findTransparentColorByZeroAlpha();
    // Without any fully transparent pixel no index stands for transparency:
    // take one that no frame shows, so that no visible pixel disappears.
    if (transparent < 0) transparent = findUnusedColorInAllFrames();
    // The chosen index is passed on so that transparent pixels take it when the alpha plane goes.
    planes->removeAlphaLayer(static_cast<uint8_t>(transparent));
    FFramePlanes = std::move(planes);
    FTransparentColor = static_cast<uint8_t>(transparent);
    return true;
}

// An equal index is kept without wrapping; any other value is wrapped into 1 .. frame count.
void TBitmapBrush::setCurrentFrameIndex(int32_t NumFrame) {
    if (NumFrame == FCurrentFrameIndex) return;
    FCurrentFrameIndex = wrapIndex(NumFrame);
}

// Steps the current frame by step in the playback mode; a brush with fewer than two frames never
// changes. With 4 frames: forward from 3 by 2 gives 5, reduced to 1. Backward from 1 by 2 gives
// -1, wrapped to 3. Ping-pong forward from 3 by 2 overshoots, so it steps back to 1 and turns
// backward (FAnimPlayDir 1).
void TBitmapBrush::playAnimBrush(int32_t step, bool resetFirst) {
    const int32_t n = getFrameCount();
    if (n < 2) return;
    if (resetFirst) {
        FCurrentFrameIndex = 1;
        FAnimPlayDir = 0;
    }
    const int64_t c = FCurrentFrameIndex;
    const int64_t s = step;
    // The backward step wraps below 1 to the end.
    const auto backward = [n](int64_t v) { return v < 1 ? n - ((-v) % n) : v; };
    int64_t v = c;
    switch (FAnimPlayMode) {
    case TAnimBrushPlaybackMode::abpBackward:
        v = backward(c - s);
        break;
    case TAnimBrushPlaybackMode::abpNone:
        return;
    case TAnimBrushPlaybackMode::abpForward:
        v = c + s;
        // Forward from 4 by 4 gives 8 % 4 = 0, which the final wrapInto turns into 4.
        if (v > n) v %= n;
        break;
    case TAnimBrushPlaybackMode::abpPingPong:
        if (FAnimPlayDir == 0) {
            v = c + s;
            if (v > n) {
                v = backward(c - s);
                FAnimPlayDir = 1;
            }
        } else {
            v = c - s;
            if (v < 1) {
                v = c + s;
                if (v > n) v %= n;
                FAnimPlayDir = 0;
            }
        }
        break;
    case TAnimBrushPlaybackMode::abpRandom:
        v = getRandomGenerator().nextInt(n) + 1;
        break;
    }
    // The wrap brings every mode's result into 1 .. n, including the 0 that a modulo can give.
    setCurrentFrameIndex(wrapInto(v, n));
}

// The brush's own root colour table when it has frames, else the shared palette. Callers read it
// before new planes replace the old ones.
TRGBTable8 TBitmapBrush::paletteForResize() const {
    if (getFrameCount() > 0) {
        if (const TRGBTable8* table = FFramePlanes->getRootRGBTablePtr()) return *table;
    }
    return sharedPalette();
}

// Builds new planes without touching the brush. Returns null for an invalid size, a missing colour
// plane or a failed allocation, and caps the frame count at kMaxFrameCount. Pixels are left unset
// (nbForOverwrite) unless fillFrames is true, so a caller that passes false must write every
// pixel. Palettes are set once per distinct frame; alpha frames get an 8-bit gray palette and,
// when filled, alpha 0.
std::unique_ptr<TFramePlanes> TBitmapBrush::createPlanes(int32_t width, int32_t height, int32_t frameCount,
                                                         TPlaneTypeSet enabledPlaneTypes,
                                                         const TRGBTable8& palette, uint8_t fill,
                                                         bool fillFrames) {
    if (!isValidBrushSize(width, height) || frameCount < 1 || !enabledPlaneTypes.contains(kColor))
        return nullptr;
    frameCount = std::min(frameCount, kMaxFrameCount);
    try {
        // Any failure from here on, including a bad_alloc, returns null.
        auto planes = std::make_unique<TFramePlanes>(false);
        // Every pixel is written: by the fills below, or by the caller.
        if (!planes->setDimensions(enabledPlaneTypes, width, height, frameCount, TNewBlock::nbForOverwrite))
            return nullptr;
        for (TFrame* frame : planes->getPlane(kColor)->distinctFrames()) {
            frame->setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
            if (fillFrames) frame->fill(fill);
        }
        if (TFrameContainer* alpha = planes->getPlane(kAlpha)) {
            for (TFrame* frame : alpha->distinctFrames()) {
                frame->setGrayPalette(8);
                if (fillFrames) frame->fill(0);
            }
        }
        return planes;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The old pixels are dropped: the new frames are filled with the transparent index and keep the
// brush's palette. The brush becomes a picture at frame 1. On failure nothing changes.
bool TBitmapBrush::resize(int32_t width, int32_t height, int32_t NumFrames, TPlaneTypeSet enabledPlaneTypes) {
    std::unique_ptr<TFramePlanes> planes =
        createPlanes(width, height, NumFrames, enabledPlaneTypes, paletteForResize(), FTransparentColor);
    if (!planes) return false;
    FFramePlanes = std::move(planes);
    FBrushtype = TBrushType::BtPicture;
    FCurrentFrameIndex = 1;
    FUnscaledSize = TPoint{width, height};
    return true;
}

// Sizes outside 1 .. kMaxBrushSide show an error popup when an event queue exists.
bool TBitmapBrush::checkBrushSize(int32_t SizeX, int32_t SizeY) {
    if (isValidBrushSize(SizeX, SizeY)) return true;
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(getText("STRING_CONST.0214"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
    return false;
}

// Sides are clamped rather than rejected. The ink and transparent indices come from the UI's
// drawing colours when they are available, else the brush keeps its own.
bool TBitmapBrush::createRectangle(int32_t SizeX, int32_t SizeY) {
    SizeX = clampBrushSide(SizeX);
    SizeY = clampBrushSide(SizeY);
    if (!resize(SizeX, SizeY, 1, {kColor})) return false;
    FBrushtype = TBrushType::BtRectangle;
    FCurrentFrameIndex = 1;
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const uint8_t fg = values ? uint8_t(values->getForegroundDrawingColor()) : FColor;
    const uint8_t bg = values ? uint8_t(values->getBackgroundDrawingColor()) : FTransparentColor;
    setColors(fg, bg);
    // After setColors the whole frame is painted in the ink colour, so a rectangle brush has no
    // transparent pixel.
    FFramePlanes->getPlane(kColor)->fillFrames(FColor);
    return true;
}

void TBitmapBrush::fillScanlineAreas(TFrame& colorFrame, TFrame* alphaFrame, const TScanlineAreaArray& areas,
                                     uint8_t color) {
    for (size_t y = 0; y < areas.size(); ++y) {
        const TScanlineArea& span = areas[y];
        if (span.width <= 0) continue;
        const TRectangle area = TRectangle::fromValues(span.offset, int32_t(y), span.width, 1);
        colorFrame.fill(area, color);
        if (alphaFrame != nullptr) alphaFrame->fill(area, 255);
    }
}

bool TBitmapBrush::createCircle(int32_t SizeX, int32_t SizeY) {
    SizeX = clampBrushSide(SizeX);
    SizeY = clampBrushSide(SizeY);
    // With a side under 2 no oval can be drawn, so a filled rectangle is made and marked as an
    // oval; scale will then rebuild it as an oval.
    if (SizeX < 2 || SizeY < 2) {
        if (!createRectangle(SizeX, SizeY)) return false;
        FBrushtype = TBrushType::BtOval;
        return true;
    }
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const uint8_t fg = values ? uint8_t(values->getForegroundDrawingColor()) : FColor;
    const uint8_t bg = values ? uint8_t(values->getBackgroundDrawingColor()) : FTransparentColor;
    // The transparent index must differ from the ink: when foreground and background match, the
    // next index is used (7 gives 8, and 255 wraps to 0).
    const uint8_t t = bg == fg ? uint8_t(bg + 1) : bg;

    // One span per row, from the shared oval calculator's outline dots.
    TOvalCalculator oval;
    oval.setSize(SizeX, SizeY);
    oval.calculateScanlines();
    // Each row gets one span from its leftmost to its rightmost outline dot; rows without a dot
    // keep width 0 and stay transparent. Example: dots at x = 2 and x = 7 give offset 2, width 6.
    TScanlineAreaArray rows(static_cast<size_t>(SizeY), TScanlineArea{0, 0});
    std::vector<int32_t> minX(rows.size(), std::numeric_limits<int32_t>::max());
    std::vector<int32_t> maxX(rows.size(), std::numeric_limits<int32_t>::min());
    for (int32_t i = 0; i < oval.getDotCount(); ++i) {
        const TPoint dot = oval.getDot(i);
        if (dot.y < 0 || dot.y >= SizeY) continue;
        minX[size_t(dot.y)] = std::min(minX[size_t(dot.y)], dot.x);
        maxX[size_t(dot.y)] = std::max(maxX[size_t(dot.y)], dot.x);
    }
    for (size_t y = 0; y < rows.size(); ++y) {
        if (minX[y] <= maxX[y]) rows[y] = TScanlineArea{minX[y], maxX[y] - minX[y] + 1};
    }

    // The planes start all transparent (t) and the spans are painted in the ink; the brush fields
    // change only after this has succeeded.
    std::unique_ptr<TFramePlanes> planes = createPlanes(SizeX, SizeY, 1, {kColor}, paletteForResize(), t);
    if (!planes) return false;
    fillScanlineAreas(*planes->getFrame(kColor, 1), nullptr, rows, fg);
    FFramePlanes = std::move(planes);
    FUnscaledSize = TPoint{SizeX, SizeY};
    FTransparentColor = t;
    FBrushtype = TBrushType::BtOval;
    setColors(fg, bg);
    FCurrentFrameIndex = 1;
    return true;
}

// Nearest-neighbour scaling in place, where target i reads source int(ratio * i). Shrinking runs
// left to right because the source index is never below the target. Growing runs right to left
// because it is never above. Either way no source byte is overwritten before it is read. Example 4
// to 8: ratio 0.5, pixel 7 reads 3, pixel 1 reads 0. The row must hold the larger width.
void TBitmapBrush::scaleRow(uint8_t* row, int32_t oldWidth, int32_t newWidth) {
    if (newWidth <= 0 || oldWidth <= 0) return;
    const double ratio = double(oldWidth) / double(newWidth);
    if (newWidth <= oldWidth) {
        for (int32_t i = 0; i < newWidth; ++i)
            row[i] = row[int32_t(ratio * i)];
    } else {
        for (int32_t i = newWidth - 1; i >= 0; --i)
            row[i] = row[int32_t(ratio * i)];
    }
}

// Crops every frame to the union of all frames' opaque pixels; the pixels themselves are not
// changed.
void TBitmapBrush::trim() {
    const int32_t width = getWidth(), height = getHeight();
    // The union of every frame's opaque pixels. Once some bounds are known,
    // a frame's rows between them only need the columns outside them looked
    // at, and its other rows only until the first one that holds a pixel.
    int32_t left = width, right = -1, top = height, bottom = -1;
    for (int32_t index = 1; index <= getFrameCount(); ++index) {
        const TFrame* alpha = getFrame(kAlpha, index);
        const TFrame* opacity = alpha != nullptr ? alpha : getFrame(kColor, index);
        // A missing frame stops the trim with nothing changed.
        if (opacity == nullptr) return;
        // With an alpha plane, alpha 0 is transparent; otherwise the transparent index is.
        const uint8_t clear = alpha != nullptr ? 0 : FTransparentColor;
        // Widens left and right by the opaque pixels of columns from .. to - 1 of row y.
        const auto scanColumns = [&](int32_t y, int32_t from, int32_t to) {
            int32_t first = 0, last = 0;
            if (from >= to ||
                !brushrows::differingSpan(opacity->Picture.getPointer() + intptr_t{y} * width + from,
                                          to - from, clear, first, last))
                return false;
            left = std::min(left, from + first);
            right = std::max(right, from + last);
            return true;
        };
        // Only rows above the known top are searched; the first one with an opaque pixel becomes
        // the new top.
        for (int32_t y = 0; y < std::min(top, height); ++y) {
            if (!scanColumns(y, 0, width)) continue;
            top = y;
            bottom = std::max(bottom, y);
            break;
        }
        // No opaque pixel in any frame so far, this one included: go on to the next frame.
        if (bottom < 0) continue;
        // Next, rows from the bottom up to just below the known bottom.
        for (int32_t y = height - 1; y > bottom; --y) {
            if (!scanColumns(y, 0, width)) continue;
            bottom = y;
            break;
        }
        // The rows in between only need the columns outside the current left .. right.
        for (int32_t y = top; y <= bottom; ++y) {
            scanColumns(y, 0, left);
            scanColumns(y, right + 1, width);
        }
    }
    // Every frame is empty, so the brush stays as it is.
    if (right < 0) return;
    const TRectangle used = TRectangle::fromValues(left, top, right - left + 1, bottom - top + 1);
    // Already tight: no new planes are made.
    if (used == getSizeAsRectangle()) return;
    std::unique_ptr<TFramePlanes> planes;
    try {
        planes = std::make_unique<TFramePlanes>(false);
        // Frames shared by every index are cropped as they are.
        const bool shared = getFrameCount() > 1 && getFrame(kColor, 1) == getFrame(kColor, 2);
        // Sharing is detected by frames 1 and 2 being the same object; in that case the planes are
        // cloned and cropped as a whole.
        if (shared) {
            planes = FFramePlanes->clone();
            if (!planes || !planes->crop(used)) return;
        } else {
            // Every row of every new frame is copied below.
            if (!planes->setDimensions(FFramePlanes->getFramePlanes(), used.width, used.height,
                                       getFrameCount(), TNewBlock::nbForOverwrite))
                return;
            // Each row of the used rectangle is copied for every plane and frame, after the
            // frame's palettes.
            for (TFrameContainerType type : kAllPlaneTypes) {
                if (!FFramePlanes->contains(type)) continue;
                for (int32_t index = 1; index <= getFrameCount(); ++index) {
                    const TFrame* source = FFramePlanes->getFrame(type, index);
                    TFrame* target = planes->getFrame(type, index);
                    target->setPalettes(*source);
                    for (int32_t y = 0; y < used.height; ++y)
                        std::memcpy(target->Picture.getPointer() + intptr_t{y} * used.width,
                                    source->Picture.getPointer() + intptr_t{used.top + y} * width + used.left,
                                    static_cast<size_t>(used.width));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // The replacement checks the planes and sets FUnscaledSize to the trimmed size.
    replaceFramePlanes(std::move(planes));
}

// Sides are clamped to 1 .. kMaxBrushSide, and an unchanged size returns true at once. Rectangle
// and oval brushes are rebuilt at the new size. Picture brushes are resampled nearest-neighbour,
// row b taking source row int(b * rowRatio): 10 rows to 5 uses rows 0, 2, 4, 6 and 8.
// FUnscaledSize is put back at the end, so repeated scaling keeps the original size.
bool TBitmapBrush::scale(int32_t width, int32_t height) {
    width = clampBrushSide(width);
    height = clampBrushSide(height);
    if (width == getWidth() && height == getHeight()) return true;
    const TPoint unscaled = FUnscaledSize;
    bool result = false;
    if (FBrushtype == TBrushType::BtOval) {
        result = createCircle(width, height);
    } else if (FBrushtype == TBrushType::BtRectangle) {
        result = createRectangle(width, height);
    } else {
        std::unique_ptr<TFramePlanes> planes;
        try {
            planes = std::make_unique<TFramePlanes>(false);
            if (!planes->setDimensions(FFramePlanes->getFramePlanes(), width, height, getFrameCount()))
                planes.reset();
        } catch (const std::bad_alloc&) {
            planes.reset();
        }
        if (planes) {
            const int32_t oldWidth = getWidth();
            const int32_t oldHeight = getHeight();
            const double rowRatio = double(oldHeight) / double(height);
            // scaleRow grows the row in place, so barray must hold the larger of the two widths.
            uint8_t* row = barray.data();
            for (TFrameContainerType type : kAllPlaneTypes) {
                if (!FFramePlanes->contains(type)) continue;
                for (int32_t index = 1; index <= getFrameCount(); ++index) {
                    const TFrame* source = FFramePlanes->getFrame(type, index);
                    TFrame* dest = planes->getFrame(type, index);
                    // The frames keep their colour tables: only the size changes.
                    dest->setPalettes(*source);
                    for (int32_t b = 0; b < height; ++b) {
                        source->getPixels(0, int32_t(b * rowRatio), row, oldWidth);
                        scaleRow(row, oldWidth, width);
                        dest->setPixels(0, b, row, width);
                    }
                }
            }
            // On an allocation failure the old planes stay and false is returned.
            FFramePlanes = std::move(planes);
            result = true;
        }
    }
    FUnscaledSize = unscaled;
    return result;
}

// Returns early only when nothing changes and the two indices differ. Picture brushes with alpha
// just record the indices. Picture brushes without alpha move their transparent pixels to the new
// transparent index, taking an unused one when it equals the ink. Other types map every pixel to
// the ink and the old transparent pixels to t. t stays the old transparent index unless the ink
// equals either transparent index; then it is color ^ 255, so ink 5 with transparent 5 gives 250.
void TBitmapBrush::setColors(uint8_t color, uint8_t transparentColor) {
    if (color == FColor && transparentColor == FTransparentColor && FColor != FTransparentColor) return;
    if (FBrushtype == TBrushType::BtPicture) {
        if (isAlphaEnabled()) {
            FColor = color;
            FTransparentColor = transparentColor;
            return;
        }
        const uint8_t t = color == transparentColor ? findUnusedColor() : transparentColor;
        FFramePlanes->getPlane(kColor)->replace(FTransparentColor, t);
        FColor = color;
        FTransparentColor = t;
        return;
    }
    uint8_t t = FTransparentColor;
    if (color == transparentColor || color == FTransparentColor) t = color ^ 255;
    TIntArray8 map;
    map.fill(color);
    map[FTransparentColor] = t;
    for (TFrame* frame : FFramePlanes->getPlane(kColor)->distinctFrames())
        frame->applyMapping(map);
    FColor = color;
    FTransparentColor = t;
}

// The highest index the current frame does not use, or 0 when all 256 are used.
uint8_t TBitmapBrush::findUnusedColor() {
    std::array<bool, 256> used{};
    if (TFrame* frame = getCurrentFrame(kColor)) {
        uint8_t* row = barray.data();
        for (int32_t y = 0; y < frame->getHeight(); ++y) {
            frame->getPixels(0, y, row, frame->getWidth());
            for (int32_t x = 0; x < frame->getWidth(); ++x)
                used[row[x]] = true;
        }
    }
    for (int32_t i = 255; i >= 0; --i) {
        if (!used[size_t(i)]) return uint8_t(i);
    }
    return 0;
}

// The same search over every distinct frame of the colour plane.
uint8_t TBitmapBrush::findUnusedColorInAllFrames() {
    std::array<bool, 256> used{};
    if (TFrameContainer* plane = FFramePlanes->getPlane(kColor)) {
        uint8_t* row = barray.data();
        for (TFrame* frame : plane->distinctFrames()) {
            for (int32_t y = 0; y < frame->getHeight(); ++y) {
                frame->getPixels(0, y, row, frame->getWidth());
                for (int32_t x = 0; x < frame->getWidth(); ++x)
                    used[row[x]] = true;
            }
        }
    }
    for (int32_t i = 255; i >= 0; --i) {
        if (!used[size_t(i)]) return uint8_t(i);
    }
    return 0;
}

void TBitmapBrush::clearFrames() {
    FFramePlanes->clearFrames(FTransparentColor);
}

// Null or invalid planes are rejected and the brush stays unchanged. The current frame falls back
// to 1 when the new planes have fewer frames.
bool TBitmapBrush::replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes) {
    if (!framePlanes || !isValidPlanes(*framePlanes)) return false;
    FFramePlanes = std::move(framePlanes);
    FUnscaledSize = TPoint{getWidth(), getHeight()};
    if (FCurrentFrameIndex < 1 || FCurrentFrameIndex > getFrameCount()) FCurrentFrameIndex = 1;
    return true;
}

// The alpha bit depth is taken only when the new planes have an alpha plane.
bool TBitmapBrush::replaceFramePlanes(std::unique_ptr<TFramePlanes> framePlanes, int32_t alphaBitDepth) {
    const bool alpha = framePlanes && framePlanes->contains(kAlpha);
    if (!replaceFramePlanes(std::move(framePlanes))) return false;
    if (alpha) FAlphaBitDepth = alphaBitDepth;
    return true;
}

// Passing the brush's own planes does nothing; otherwise a clone is stored and the caller keeps
// its planes.
bool TBitmapBrush::applyFrames(const TFramePlanes& frames) {
    if (&frames == FFramePlanes.get()) return true;
    if (!isValidPlanes(frames)) return false;
    std::unique_ptr<TFramePlanes> copy;
    try {
        copy = frames.clone();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return replaceFramePlanes(std::move(copy));
}

// A transparentColor outside 0 .. 255 means none was given: the frame is filled with 0, and after
// the copy the transparent index becomes the highest unused one. The alpha plane takes the
// project's alpha bits, or 8 without a project.
bool TBitmapBrush::pickFromFrames(const TFrame& colorFrame, const TFrame* alphaFrame, const TRectangle& area,
                                  int32_t transparentColor) {
    if (!isValidBrushSize(area.width, area.height)) return false;
    TPlaneTypeSet types{kColor};
    if (alphaFrame != nullptr) types.include(kAlpha);
    const uint8_t fill = transparentColor >= 0 && transparentColor <= 255 ? uint8_t(transparentColor) : 0;
    std::unique_ptr<TFramePlanes> planes =
        createPlanes(area.width, area.height, 1, types, paletteForResize(), fill);
    if (!planes) return false;
    int32_t alphaBits = 8;
    if (const TProject* project = getEffectiveProject())
        alphaBits = project->getProjectSettings().getChannels().alphaBits;
    colorFrame.copyTo(*planes->getFrame(kColor, 1), area, 0, 0);
    if (alphaFrame != nullptr) {
        TFrame* alpha = planes->getFrame(kAlpha, 1);
        alpha->setGrayPalette(alphaBits);
        alphaFrame->copyTo(*alpha, area, 0, 0);
        FAlphaBitDepth = alphaBits;
    }
    FFramePlanes = std::move(planes);
    FTransparentColor = transparentColor >= 0 && transparentColor <= 255 ? uint8_t(transparentColor) : 0;
    if (transparentColor < 0 || transparentColor > 255) FTransparentColor = findUnusedColor();
    FBrushtype = TBrushType::BtPicture;
    FCurrentFrameIndex = 1;
    FUnscaledSize = TPoint{area.width, area.height};
    return true;
}

// Copies only these settings; assign copies the planes.
void TBitmapBrush::assignSettings(const TBitmapBrush& other) {
    FTransparentColor = other.FTransparentColor;
    FColor = other.FColor;
    FBrushtype = other.FBrushtype;
    FCurrentFrameIndex = other.FCurrentFrameIndex;
    FAlphaBitDepth = other.FAlphaBitDepth;
    FTileNumber = other.FTileNumber;
    handle = other.handle;
}

bool TBitmapBrush::assign(const TBitmapBrush& other) {
    if (&other == this) return true;
    assignSettings(other);
    if (!isValidPlanes(*other.FFramePlanes)) return false;
    std::unique_ptr<TFramePlanes> copy;
    try {
        copy = other.FFramePlanes->clone();
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!copy) return false;
    FFramePlanes = std::move(copy);
    return true;
}

std::unique_ptr<TBitmapBrush> TBitmapBrush::clone() const {
    auto copy = std::make_unique<TBitmapBrush>();
    // Null when copying the planes fails.
    if (!copy->assign(*this)) return nullptr;
    return copy;
}

// Where the handle lies for a brush placed at brushTopLeft. Example, a 10 x 6 brush at (4, 2):
// centre (9, 5), bottom-right (13, 7), top-right (13, 2).
TFloatPoint TBitmapBrush::getHandlePosition(TPoint brushTopLeft) const {
    const double x = brushTopLeft.x;
    const double y = brushTopLeft.y;
    const double w = getWidth();
    const double h = getHeight();
    switch (handle.handleType) {
    case TBrushHandleType::bhtTopLeft:
        return TFloatPoint::from(x, y);
    case TBrushHandleType::bhtCenter:
        return TFloatPoint::from(x + w / 2, y + h / 2);
    case TBrushHandleType::bhtBottomRight:
        return TFloatPoint::from(x + w - 1, y + h - 1);
    case TBrushHandleType::bhtCustom:
        return TFloatPoint::from(x + handle.customCenterOffset.x, y + handle.customCenterOffset.y);
    case TBrushHandleType::bhtTopRight:
        return TFloatPoint::from(x + w - 1, y);
    case TBrushHandleType::bhtBottomLeft:
        return TFloatPoint::from(x, y + h - 1);
    }
    return TFloatPoint::from(x, y);
}

TPoint TBitmapBrush::getOrigin(const TFloatPoint& projectPos, bool roundUp) const {
    return handle.getObjectOrigin(projectPos, getWidth(), getHeight(), roundUp);
}

TRectangle TBitmapBrush::getArea(TPoint brushTopLeft) const {
    return TRectangle::fromValues(brushTopLeft.x, brushTopLeft.y, getWidth(), getHeight());
}

// The origin is found from the handle position with roundUp true.
TRectangle TBitmapBrush::getArea(const TFloatPoint& handlePosInProject) const {
    return getArea(getOrigin(handlePosInProject, true));
}

// A project set on the brush takes precedence over the current one.
TProject* TBitmapBrush::getEffectiveProject() const {
    return FProject != nullptr ? FProject : getCurrentProject();
}

// ---------------------------------------------------------------------------
// Editing operations

void TBitmapBrush::opacityOf(int32_t index, std::vector<uint8_t>& opaque) const {
    // Fills opaque, which the caller sizes to width * height bytes, with 1 for opaque and 0 for
    // transparent pixels of frame index; with alpha, any nonzero alpha counts as opaque.
    const int32_t width = getWidth(), height = getHeight();
    const TFrame* alpha = getFrame(kAlpha, index);
    const TFrame* color = getFrame(kColor, index);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = opaque.data() + size_t(y) * size_t(width);
        if (alpha != nullptr) {
            alpha->getPixels(0, y, row, width);
            for (int32_t x = 0; x < width; ++x)
                row[x] = row[x] != 0 ? 1 : 0;
        } else {
            color->getPixels(0, y, row, width);
            const uint8_t t = FTransparentColor;
            for (int32_t x = 0; x < width; ++x)
                row[x] = row[x] != t ? 1 : 0;
        }
    }
}

// An opacity of 0 or less becomes 255, and larger values are capped at 255.
uint8_t TBitmapBrush::editingOpacity() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const int32_t opacity = values != nullptr ? values->getOpacity255(false) : 255;
    return opacity <= 0 ? 255 : uint8_t(std::min(opacity, 255));
}

// Grows every frame by one pixel on each side and draws a one-pixel line of color on the
// transparent pixels that touch opaque ones. If the grown size exceeds kMaxBrushSide, false is
// returned and nothing changes. Three opacity rows roll down the grown frame, so each source row
// is masked once per frame. Example: a 1 x 1 opaque brush becomes 3 x 3, with the pixel in the
// middle, its four edge neighbours on the line and the corners transparent.
bool TBitmapBrush::addOutline(uint8_t color, bool deleteOriginal) {
    const int32_t w = getWidth(), h = getHeight();
    const int32_t W = w + 2, H = h + 2;
    if (!isValidBrushSize(W, H)) return false;
    const TPlaneTypeSet planeTypes = FFramePlanes->getFramePlanes();
    // Every pixel of the grown frames is written below.
    std::unique_ptr<TFramePlanes> planes =
        createPlanes(W, H, getFrameCount(), planeTypes, paletteForResize(), FTransparentColor, false);
    if (!planes) return false;
    // Three opacity rows of the grown frame (0xFF opaque), each padded by a
    // transparent pixel on both sides.
    const size_t stride = size_t(W) + 2;
    // Each row is W + 2 bytes: the W grown pixels plus one pad byte on each side, which keeps
    // neighbour reads in range at both ends.
    std::vector<uint8_t> opacityRows;
    try {
        opacityRows.assign(3 * stride, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool alpha = planeTypes.contains(kAlpha);
    const uint8_t outlineAlpha = editingOpacity();
    const uint8_t transparent = FTransparentColor;
    // With alpha, wiped pixels take the line colour at alpha 0; without alpha they take the
    // transparent index.
    const uint8_t restColor = alpha ? color : transparent;
    const int32_t block = brushrows::editingRowBlock();
    for (int32_t index = 1; index <= getFrameCount(); ++index) {
        TFrame* newColor = planes->getFrame(kColor, index);
        TFrame* newAlpha = alpha ? planes->getFrame(kAlpha, index) : nullptr;
        const TFrame* oldColor = FFramePlanes->getFrame(kColor, index);
        const TFrame* oldAlpha = alpha ? FFramePlanes->getFrame(kAlpha, index) : nullptr;
        newColor->setPalettes(*oldColor);
        const TFrame& opacity = oldAlpha != nullptr ? *oldAlpha : *oldColor;
        const uint8_t clear = oldAlpha != nullptr ? 0 : transparent;
        // Row r of the grown frame is source row r - 1; its pixel x is byte x + 1.
        auto loadOpacity = [&](uint8_t* row, int32_t grownRow) {
            // Grown rows 0 and H - 1 and the pad rows -1 and H have no source row, so they are all
            // transparent.
            const int32_t sourceRow = grownRow - 1;
            if (sourceRow < 0 || sourceRow >= h) {
                std::memset(row, 0, stride);
                return;
            }
            // Bytes 0 and stride - 1 are pads, bytes 1 and stride - 2 are the grown border pixels,
            // and the source mask starts at byte 2 (grown pixel 1).
            row[0] = row[1] = row[stride - 2] = row[stride - 1] = 0;
            brushrows::opacityMaskRow(opacity.Picture.getPointer() + intptr_t{sourceRow} * w, w, clear,
                                      row + 2, block);
        };
        uint8_t* above = opacityRows.data();
        uint8_t* here = above + stride;
        uint8_t* below = here + stride;
        loadOpacity(above, -1);
        loadOpacity(here, 0);
        loadOpacity(below, 1);
        // After each row the buffers rotate: above takes here, here takes below, and the freed
        // buffer is refilled with grown row y + 2.
        for (int32_t y = 0; y < H; ++y) {
            const bool inside = y >= 1 && y <= h;
            brushrows::TOutlineRow row{};
            row.color = newColor->Picture.getPointer() + intptr_t{y} * W;
            row.alpha = newAlpha != nullptr ? newAlpha->Picture.getPointer() + intptr_t{y} * W : nullptr;
            row.sourceColor = inside ? oldColor->Picture.getPointer() + intptr_t{y - 1} * w : nullptr;
            row.sourceAlpha = inside && oldAlpha != nullptr
                                  ? oldAlpha->Picture.getPointer() + intptr_t{y - 1} * w
                                  : nullptr;
            row.above = above;
            row.here = here;
            row.below = below;
            row.count = W;
            row.transparent = transparent;
            row.lineColor = color;
            row.lineAlpha = outlineAlpha;
            row.wipe = deleteOriginal;
            row.restColor = restColor;
            brushrows::outlineRow(row, block);
            std::swap(above, here);
            std::swap(here, below);
            loadOpacity(below, y + 2);
        }
    }
    // replaceFramePlanes sets FUnscaledSize to the grown size, so the old value is put back.
    const TPoint unscaled = FUnscaledSize;
    if (!replaceFramePlanes(std::move(planes))) return false;
    FUnscaledSize = unscaled;
    FBrushtype = TBrushType::BtPicture;
    return true;
}

// Works in place. An opaque pixel on the brush border, or beside a transparent pixel to its left,
// right, top or bottom, takes Col and the editing opacity as alpha. With eraseOthers every other
// pixel becomes transparent. The border tests come first, so the neighbour reads stay inside the
// frame. Example: a fully opaque 3 x 3 brush keeps its centre and turns the other eight pixels to
// Col.
void TBitmapBrush::inlineEdges(uint8_t Col, bool eraseOthers) {
    const int32_t w = getWidth(), h = getHeight();
    std::vector<uint8_t> opaque;
    try {
        opaque.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return;
    }
    const uint8_t edgeAlpha = editingOpacity();
    uint8_t* row = barray.data();
    uint8_t* alphaRow = barray1.data();
    for (int32_t index = 1; index <= getFrameCount(); ++index) {
        TFrame* color = FFramePlanes->getFrame(kColor, index);
        TFrame* alpha = isAlphaEnabled() ? FFramePlanes->getFrame(kAlpha, index) : nullptr;
        // Opacity is read before the rows change, so edges come from the original shape.
        opacityOf(index, opaque);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* o = opaque.data() + size_t(y) * size_t(w);
            color->getPixels(0, y, row, w);
            if (alpha != nullptr) alpha->getPixels(0, y, alphaRow, w);
            for (int32_t x = 0; x < w; ++x) {
                bool edge = false;
                if (o[x] != 0)
                    edge = y == 0 || y == h - 1 || x == 0 || x == w - 1 || o[x - 1] == 0 || o[x + 1] == 0 ||
                           o[x - w] == 0 || o[x + w] == 0;
                if (edge) {
                    row[x] = Col;
                    if (alpha != nullptr) alphaRow[x] = edgeAlpha;
                } else if (eraseOthers) {
                    row[x] = FTransparentColor;
                    if (alpha != nullptr) alphaRow[x] = 0;
                }
            }
            color->setPixels(0, y, row, w);
            if (alpha != nullptr) alpha->setPixels(0, y, alphaRow, w);
        }
    }
    FBrushtype = TBrushType::BtPicture;
}

// Removes one pixel from each side: source pixel (x, y), with x and y in 1 .. size - 2, moves to
// (x - 1, y - 1). It stays only where it and its four neighbours are opaque. Brushes under 3
// pixels on a side are left alone and count as a success. Example: a fully opaque 5 x 5 brush
// becomes a fully opaque 3 x 3 one, while a transparent source pixel clears its neighbours in the
// result.
bool TBitmapBrush::shrink() {
    const int32_t w = getWidth(), h = getHeight();
    if (w < 3 || h < 3) return true;
    const int32_t nw = w - 2, nh = h - 2;
    const TPlaneTypeSet planeTypes = FFramePlanes->getFramePlanes();
    // Every pixel of the new frames is written below.
    std::unique_ptr<TFramePlanes> planes =
        createPlanes(nw, nh, getFrameCount(), planeTypes, paletteForResize(), FTransparentColor, false);
    if (!planes) return false;
    std::vector<uint8_t> opacityRows;
    try {
        opacityRows.assign(3 * size_t(w), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t block = brushrows::editingRowBlock();
    for (int32_t index = 1; index <= getFrameCount(); ++index) {
        const TFrame* oldColor = FFramePlanes->getFrame(kColor, index);
        const TFrame* oldAlpha = planeTypes.contains(kAlpha) ? FFramePlanes->getFrame(kAlpha, index) : nullptr;
        TFrame* newColor = planes->getFrame(kColor, index);
        TFrame* newAlpha = oldAlpha != nullptr ? planes->getFrame(kAlpha, index) : nullptr;
        // Only the pixels move: each frame keeps its colours.
        newColor->setPalettes(*oldColor);
        if (newAlpha != nullptr) newAlpha->setPalettes(*oldAlpha);
        const TFrame& opacity = oldAlpha != nullptr ? *oldAlpha : *oldColor;
        const uint8_t clear = oldAlpha != nullptr ? 0 : FTransparentColor;
        // No padding is needed because only pixels 1 .. w - 2 are tested, so x - 1 and x + 1 stay
        // inside the row.
        auto loadOpacity = [&](uint8_t* row, int32_t y) {
            brushrows::opacityMaskRow(opacity.Picture.getPointer() + intptr_t{y} * w, w, clear, row, block);
        };
        uint8_t* above = opacityRows.data();
        uint8_t* here = above + w;
        uint8_t* below = here + w;
        loadOpacity(above, 0);
        loadOpacity(here, 1);
        // Source rows 1 .. h - 2 become target rows 0 .. h - 3, and the next source row is loaded
        // just before it is used.
        for (int32_t y = 1; y < h - 1; ++y) {
            loadOpacity(below, y + 1);
            brushrows::TShrinkRow row{};
            row.sourceColor = oldColor->Picture.getPointer() + intptr_t{y} * w;
            row.targetColor = newColor->Picture.getPointer() + intptr_t{y - 1} * nw;
            row.sourceAlpha =
                oldAlpha != nullptr ? oldAlpha->Picture.getPointer() + intptr_t{y} * w : nullptr;
            row.targetAlpha =
                newAlpha != nullptr ? newAlpha->Picture.getPointer() + intptr_t{y - 1} * nw : nullptr;
            row.above = above;
            row.here = here;
            row.below = below;
            row.count = w;
            row.clearColor = FTransparentColor;
            brushrows::shrinkRow(row, block);
            std::swap(above, here);
            std::swap(here, below);
        }
    }
    const TPoint unscaled = FUnscaledSize;
    if (!replaceFramePlanes(std::move(planes))) return false;
    FUnscaledSize = unscaled;
    // A shrunk rectangle or oval is a picture from then on, so scale resamples it instead of
    // rebuilding the shape; text brushes keep their type.
    if (FBrushtype == TBrushType::BtRectangle || FBrushtype == TBrushType::BtOval)
        FBrushtype = TBrushType::BtPicture;
    return true;
}

void TBitmapBrush::mirror(uint8_t direction) {
    // Direction 1 reverses every row (left to right), and 0 swaps rows from the top and bottom
    // (the middle row of an odd height stays); any other value does nothing. Only distinct frames
    // are flipped, so a frame shared by several indices is flipped once.
    if (direction > 1) return;
    const int32_t w = getWidth(), h = getHeight();
    for (TFrameContainerType type : kAllPlaneTypes) {
        TFrameContainer* plane = FFramePlanes->getPlane(type);
        if (plane == nullptr) continue;
        for (TFrame* frame : plane->distinctFrames()) {
            uint8_t* pixels = frame->Picture.getPointer();
            if (direction == 1) {
                for (int32_t y = 0; y < h; ++y)
                    brushrows::reverseRow(pixels + intptr_t{y} * w, w);
            } else {
                for (int32_t y = 0; y < h / 2; ++y)
                    brushrows::swapRows(pixels + intptr_t{y} * w, pixels + intptr_t{h - 1 - y} * w, w);
            }
        }
    }
}

void TBitmapBrush::turnSingleColored() {
    // Only picture and text brushes change, and their type becomes text.
    if (FBrushtype != TBrushType::BtText && FBrushtype != TBrushType::BtPicture) return;
    FBrushtype = TBrushType::BtText;
    const int32_t w = getWidth(), h = getHeight();
    std::vector<uint8_t> opaque;
    try {
        opaque.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return;
    }
    uint8_t* row = barray.data();
    for (int32_t index = 1; index <= getFrameCount(); ++index) {
        // Every opaque pixel takes the ink FColor; alpha values stay as they are.
        opacityOf(index, opaque);
        TFrame* color = FFramePlanes->getFrame(kColor, index);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* o = opaque.data() + size_t(y) * size_t(w);
            color->getPixels(0, y, row, w);
            for (int32_t x = 0; x < w; ++x)
                if (o[x] != 0) row[x] = FColor;
            color->setPixels(0, y, row, w);
        }
    }
}

void TBitmapBrush::swapColors(uint8_t Col1, uint8_t Col2) {
    if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
        for (TFrame* frame : plane->distinctFrames())
            frame->swapColors(Col1, Col2);
}

// Each distinct colour frame takes the new table and backs up its current one (fpsBackupCurrent),
// then remaps its pixels, with the transparent index passed along.
void TBitmapBrush::remapColors(const TRGBTable8& newRgbTable) {
    if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
        for (TFrame* frame : plane->distinctFrames()) {
            frame->setPalette(newRgbTable, TFramePaletteStorageMode::fpsBackupCurrent);
            frame->remapColors(FTransparentColor);
        }
}

void TBitmapBrush::remapColors(const TIntArray8& remapTable, const TRGBTable8& newRgbTable) {
    if (TFrameContainer* plane = FFramePlanes->getPlane(kColor))
        for (TFrame* frame : plane->distinctFrames()) {
            frame->setPalette(newRgbTable, TFramePaletteStorageMode::fpsOverrideBackup);
            frame->applyMapping(remapTable);
        }
    // The transparent index follows the mapping when it maps to a valid index; otherwise it stays.
    const int32_t mapped = remapTable[FTransparentColor];
    if (mapped >= 0 && mapped <= 255) FTransparentColor = uint8_t(mapped);
}

// For each distinct frame, every index maps to the palette index of the gradient slot that best
// matches that frame's colour for it, or to -1 when no usable slot exists. The transparent index
// is set to -1 in every map.
void TBitmapBrush::remapColors(const TGradient& gradient, const TRGBTable8& newRgbTable) {
    TFrameContainer* plane = FFramePlanes->getPlane(kColor);
    if (plane == nullptr) return;
    for (TFrame* frame : plane->distinctFrames()) {
        TIntArray8 map;
        for (int32_t i = 0; i < 256; ++i) {
            const TGradientSlot* slot = gradient.findBestMatchingEntry(frame->getRgbTableEntry(i));
            map[size_t(i)] = slot != nullptr && slot->paletteIndex >= 0 && slot->paletteIndex <= 255
                                 ? slot->paletteIndex
                                 : -1;
        }
        map[FTransparentColor] = -1;
        frame->setPalette(newRgbTable, TFramePaletteStorageMode::fpsOverrideBackup);
        frame->applyMapping(map);
    }
}

// Returns an error text, which is empty on success. The brush changes only after both frames were
// assigned and the planes passed validation. The alpha bit depth comes from the project when that
// value is positive; otherwise it stays.
std::string TBitmapBrush::createText(const std::vector<std::string>& lines, TAlignment textAlign,
                                     const TBitmapFont& font) {
    std::unique_ptr<TFrame> color, alpha;
    std::string error = TBitmapFontRenderer::createTextFrames(font, color, alpha, lines, textAlign);
    if (!error.empty()) return error;
    TPlaneTypeSet planeTypes{kColor};
    if (alpha) planeTypes.include(kAlpha);
    // A negative transparent colour from the font becomes 0.
    const uint8_t transparent = uint8_t(std::max(0, font.getTransparentColor()));
    std::unique_ptr<TFramePlanes> planes = createPlanes(color->getWidth(), color->getHeight(), 1, planeTypes,
                                                        *color->getRgbTablePtr(), transparent);
    if (!planes || !planes->getFrame(kColor, 1)->assign(*color)) return getText("STRING_CONST.022E");
    if (alpha && !planes->getFrame(kAlpha, 1)->assign(*alpha)) return getText("STRING_CONST.022E");
    int32_t alphaBits = FAlphaBitDepth;
    if (alpha) {
        if (const TProject* project = getEffectiveProject()) {
            const int32_t bits = project->getProjectSettings().getChannels().alphaBits;
            if (bits > 0) alphaBits = bits;
        }
    }
    if (!replaceFramePlanes(std::move(planes))) return getText("STRING_CONST.022E");
    FAlphaBitDepth = alphaBits;
    FTransparentColor = transparent;
    FBrushtype = TBrushType::BtPicture;
    FCurrentFrameIndex = 1;
    return {};
}

// Returns 0 on success; 2 when there is no rasterizer or an allocation, drawing or plane step
// fails; 3 for text without width or height; 4 when either side exceeds kMaxBrushSide. Sizes are
// computed in 64 bits, so long texts cannot overflow before the limit check.
int32_t TBitmapBrush::createText(const std::vector<std::string>& lines, TAlignment textAlign,
                                 const TTextFontSpec& fontSpec) {
    ITextRasterizer* rasterizer = getTextRasterizer();
    if (rasterizer == nullptr) return 2;
    const int64_t lineHeight = std::max(0, rasterizer->getLineHeight(fontSpec));
    std::vector<int32_t> widths;
    int64_t textWidth = 0;
    for (const std::string& line : lines) {
        widths.push_back(std::max(0, rasterizer->getTextWidth(fontSpec, line)));
        textWidth = std::max<int64_t>(textWidth, widths.back());
    }
    if (textWidth == 0) return 3;
    // The width is rounded up to an even number: 7 gives 8, and 8 stays 8.
    const int64_t bitmapWidth = (textWidth + 1) / 2 * 2;
    // Example: 3 lines with line height 12 give 36 rows.
    const int64_t bitmapHeight = int64_t(lines.size()) * lineHeight;
    // Neither side may outgrow a brush.
    if (bitmapWidth > kMaxBrushSide || bitmapHeight > kMaxBrushSide) return 4;
    if (bitmapHeight < 1) return 3;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(bitmapWidth) * size_t(bitmapHeight), 0);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        int64_t x = 0;
        // Right alignment puts each line's end at the right edge, and centring splits the rest:
        // width 8 and a 5-pixel line give x = 1.
        if (textAlign == TAlignment::taRightJustify) x = bitmapWidth - widths[i];
        if (textAlign == TAlignment::taCenter) x = (bitmapWidth - widths[i]) / 2;
        if (!rasterizer->drawLine(fontSpec, lines[i], int32_t(x), int32_t(int64_t(i) * lineHeight),
                                  int32_t(bitmapWidth), int32_t(bitmapHeight), pixels.data()))
            return 2;
    }
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    const uint8_t ink = uint8_t(values != nullptr ? values->getForegroundDrawingColor() : FColor);
    // The transparent index is the ink with every bit flipped, so it always differs from the ink:
    // ink 3 gives 252.
    const uint8_t transparent = uint8_t(ink ^ 255);
    std::unique_ptr<TFramePlanes> planes = createPlanes(int32_t(bitmapWidth), int32_t(bitmapHeight), 1,
                                                        {kColor}, paletteForResize(), transparent);
    if (!planes) return 2;
    TFrame* frame = planes->getFrame(kColor, 1);
    std::vector<uint8_t> row(static_cast<size_t>(bitmapWidth));
    for (int64_t y = 0; y < bitmapHeight; ++y) {
        const uint8_t* source = pixels.data() + size_t(y) * size_t(bitmapWidth);
        for (int64_t x = 0; x < bitmapWidth; ++x)
            row[size_t(x)] = source[x] != 0 ? ink : transparent;
        frame->setPixels(0, int32_t(y), row.data(), int32_t(bitmapWidth));
    }
    if (!replaceFramePlanes(std::move(planes))) return 2;
    FTransparentColor = transparent;
    FColor = ink;
    FBrushtype = TBrushType::BtText;
    FCurrentFrameIndex = 1;
    // The bitmap is as wide as the widest line and a full line height per line, so trim removes
    // the empty margins around the glyphs.
    trim();
    return 0;
}

void createCurrentBrush() {
    // Replaces any existing current brush, which is destroyed.
    gCurrentBrush = std::make_unique<TBitmapBrush>();
}

void freeCurrentBrush() {
    gCurrentBrush.reset();
}

TBitmapBrush* getCurrentBrush() {
    return gCurrentBrush.get();
}

} // namespace qv

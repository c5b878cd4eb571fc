/*
 * Composes an ordered list of project layers, where index 0 is the top and loops run from the last
 * element up, into pixels in three ways. flattenToBitmap fills a 32-bit bitmap with a background
 * and then combines each composed layer with its blend mode, opacity and effects.
 * flattenToNewPalette maps that bitmap to a given palette through a cached nearest-colour table.
 * flattenToLayerPalette copies palette indexes straight from the layers' frames, using vector code
 * paths where the CPU has them, and canFlattenWithCurrentLayerPalettes decides when that copy
 * gives the same picture. composeUnder, when it is called, sets state that isComposed and the
 * opacity calculation read, so it belongs before any flatten. The work bitmap, the colour mapping
 * and the process-wide switch for vector index copying are shared by later calls.
 */
#include "document/compose/laLayerFlattener.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/apProgress.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// Created once, on the first call, so every countColors run reports under the same progress
// source.
int32_t progressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// An effect takes part in a flatten when it is enabled and either every
// effect is rendered or it is marked for flattening.
bool takesPart(const TLayerEffectRenderer& renderer, bool renderEffectsOfAllLayers) {
    return renderEffectsOfAllLayers || renderer.isRenderOnFlatten();
}

// Gives an empty list when the layer has no effect stack or the stack's effects are switched off
// as a whole; applyEffects walks the result in reverse.
std::vector<TLayerEffectRenderer*> enabledEffects(const TProjectLayer& layer) {
    const TLayerEffectStack* stack = layer.getEffectStack();
    if (stack == nullptr || !stack->getEnableEffects()) return {};
    return stack->getEnabledEffectRenderers();
}

// target[i] := source[i] wherever source[i] is not the transparent index.
// Blocks of a fixed length let the compiler turn each block into vector
// compares and selects at -O2.
void selectOpaque(uint8_t* __restrict target, const uint8_t* __restrict source, int32_t count,
                  uint8_t transparent) {
    // Example: a count of 150 runs two full blocks (128 pixels), and the tail loop does the last
    // 22.
    constexpr int32_t cBlock = 64;
    int32_t i = 0;
    for (; i + cBlock <= count; i += cBlock)
        for (int32_t k = 0; k < cBlock; ++k)
            target[i + k] = source[i + k] != transparent ? source[i + k] : target[i + k];
    for (; i < count; ++i)
        target[i] = source[i] != transparent ? source[i] : target[i];
}

// One layer's row in the index copy: its indexes and its transparent index
// (outside 0..255: none, every index lands).
struct TIndexCopyRow {
    const uint8_t* indexes;
    // Kept as int32_t so that a value outside 0..255, such as -1, can mean that the row has no
    // transparent index.
    int32_t transparent;
};

// Rows are laid in array order, so a later row overwrites an earlier one, and the last row ends up
// on top. A row without a transparent index replaces the whole span with memcpy.
void selectOpaqueRowsPlain(uint8_t* target, const TIndexCopyRow* rows, size_t rowCount, int32_t count) {
    for (size_t k = 0; k < rowCount; ++k) {
        if (rows[k].transparent < 0 || rows[k].transparent > 255)
            std::memcpy(target, rows[k].indexes, size_t(count));
        else
            selectOpaque(target, rows[k].indexes, count, uint8_t(rows[k].transparent));
    }
}

#if defined(__x86_64__)
// This is an unaligned load, so row pointers at any byte offset are fine; it always reads 32
// bytes.
__attribute__((target("avx2"))) inline __m256i loadIndexes32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// All ones where the row's index is its transparent index (none without one).
__attribute__((target("avx2"))) inline __m256i transparentIndexes32(const TIndexCopyRow& row, __m256i index) {
    // A zero mask makes the blend below always take the row's index, so a row without a
    // transparent index is opaque everywhere.
    if (row.transparent < 0 || row.transparent > 255) return _mm256_setzero_si256();
    return _mm256_cmpeq_epi8(index, _mm256_set1_epi8(char(row.transparent)));
}

// Every layer's row laid onto the base 32 pixels a step, from the bottom
// row up, with no branch on the pixels: the base is the target's own pixels,
// or the fill value when fill is 0..255 (the target is then only written).
// Answers how many pixels it did.
__attribute__((target("avx2"))) int32_t selectOpaqueRowsAvx2(uint8_t* target, const TIndexCopyRow* rows,
                                                             size_t rowCount, int32_t count, int32_t fill) {
    const bool filled = fill >= 0 && fill <= 255;
    const __m256i fillValue = _mm256_set1_epi8(char(fill));
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // When fill is given, the target is never read here, so a cleared row does not depend on
        // what the frame held before.
        __m256i result = filled ? fillValue : loadIndexes32(target + i);
        for (size_t k = 0; k < rowCount; ++k) {
            const __m256i index = loadIndexes32(rows[k].indexes + i);
            // blendv takes its second operand where the mask is set: where the index is
            // transparent the result so far stays, and everywhere else this row's index wins.
            // Because the loop runs from the first row to the last, the last row ends up on top.
            result = _mm256_blendv_epi8(index, result, transparentIndexes32(rows[k], index));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), result);
    }
    // Only whole 32-pixel steps are done. For example, a count of 100 gives 96, and the caller
    // finishes the other 4 pixels.
    return i;
}

bool flattenerHasAvx2() {
    // The CPU check runs once, in a thread-safe static initialisation, and is cached for the rest
    // of the process.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool flattenerHasAvx512Bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

// selectOpaqueRowsAvx2 64 pixels a step: each row's transparent index
// broadcast once, the pixels that are not it moved onto the result under a
// mask. At most 16 rows (the caller's groups).
__attribute__((target("avx512f,avx512bw"))) int32_t selectOpaqueRowsAvx512(uint8_t* target,
                                                                           const TIndexCopyRow* rows,
                                                                           size_t rowCount, int32_t count,
                                                                           int32_t fill) {
    constexpr size_t cMaxRows = 16;
    // Returning 0 for more than 16 rows makes selectOpaqueRows fall back to the AVX2 form, which
    // has no row limit.
    if (rowCount > cMaxRows) return 0;
    const uint8_t* sources[cMaxRows];
    __m512i transparents[cMaxRows];
    bool keyed[cMaxRows];
    for (size_t k = 0; k < rowCount; ++k) {
        sources[k] = rows[k].indexes;
        keyed[k] = rows[k].transparent >= 0 && rows[k].transparent <= 255;
        // An unkeyed row gets a zero broadcast only to fill its slot; its all-ones mask below
        // means the broadcast is never compared.
        transparents[k] = _mm512_set1_epi8(char(keyed[k] ? rows[k].transparent : 0));
    }
    const bool filled = fill >= 0 && fill <= 255;
    const __m512i fillValue = _mm512_set1_epi8(char(fill));
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i result = filled ? fillValue : _mm512_loadu_si512(target + i);
        for (size_t k = 0; k < rowCount; ++k) {
            const __m512i index = _mm512_loadu_si512(sources[k] + i);
            // The mask is set where the pixel is not the transparent index, and is all ones for an
            // unkeyed row; only those bytes replace the result.
            const __mmask64 opaque = keyed[k] ? _mm512_cmpneq_epi8_mask(index, transparents[k]) : ~__mmask64{0};
            result = _mm512_mask_mov_epi8(result, opaque, index);
        }
        _mm512_storeu_si512(target + i, result);
    }
    // For example, a count of 100 gives 64. Because this is not 0, the AVX2 form is skipped, and
    // the plain loop does the remaining 36 pixels.
    return i;
}
#endif

// The vector forms of the index copy; off, the plain loop does every pixel.
std::atomic<bool> gIndexCopyVectorRows{true};

// target[i] := the index i of the topmost row (the last) that is not its
// transparent index there, else fill when fill is 0..255, else target[i].
void selectOpaqueRows(uint8_t* target, const TIndexCopyRow* rows, size_t rowCount, int32_t count,
                      int32_t fill) {
    // The number of leading pixels that a vector form has finished. The plain path does the pixels
    // from here to count.
    int32_t done = 0;
#if defined(__x86_64__)
    // With a relaxed load, a toggle made by setIndexCopyVectorRows on another thread may take
    // effect only on later calls.
    if (gIndexCopyVectorRows.load(std::memory_order_relaxed)) {
        if (flattenerHasAvx512Bw()) done = selectOpaqueRowsAvx512(target, rows, rowCount, count, fill);
        if (done == 0 && flattenerHasAvx2()) done = selectOpaqueRowsAvx2(target, rows, rowCount, count, fill);
    }
#endif
    if (done >= count) return;
    // The plain loop takes no fill value, so the fill is written to the remaining span before any
    // row is laid on it.
    if (fill >= 0 && fill <= 255) std::memset(target + done, fill, size_t(count - done));
    TIndexCopyRow rest[16];
    // Rows are passed in groups of 16 in their original order, so the upper groups are laid after
    // the lower ones and the topmost row still wins. Each group's pointers are moved forward by
    // done.
    for (size_t first = 0; first < rowCount; first += 16) {
        const size_t n = std::min<size_t>(16, rowCount - first);
        for (size_t k = 0; k < n; ++k)
            rest[k] = TIndexCopyRow{rows[first + k].indexes + done, rows[first + k].transparent};
        selectOpaqueRowsPlain(target + done, rest, n, count - done);
    }
}

} // namespace

// The palette index of each composed colour met so far, for one palette and
// one skipped index: every colour is searched once, the new colours of a
// stretch of rows together (in parallel when there are many), and pixels
// are then mapped by lookup.
class TLayerFlattener::TColourMapping {
public:
    // clear() starts an empty table of 4096 slots.
    TColourMapping(const TRGBTable8& palette, int32_t colorToSkip)
        : FPalette(palette), FColorToSkip(colorToSkip), FSearch(palette) {
        clear();
    }

    // Both the skipped index and the whole palette must match; a cached mapping is reused only
    // then.
    bool isFor(const TRGBTable8& palette, int32_t colorToSkip) const {
        return colorToSkip == FColorToSkip && palette == FPalette;
    }

    // Starts again once the map has grown past its bound, so that a long
    // merge of many colours does not keep them all.
    void limitSize() {
        // Clearing drops every colour found so far, and those colours are searched again when they
        // come back. It is only called between bands, so no colour is lost between its add and its
        // indexOf.
        if (FCount > cMaxColours) clear();
    }

    // Notes a colour (0xRRGGBB) of the pixels to map.
    void add(uint32_t colour) {
        // If the probe lands on the colour itself, the colour is already known or already pending,
        // so each colour is searched only once.
        size_t slot = slotOf(colour);
        if (FKeys[slot] == colour) return;
        // Keeps the table at most half full. For example, with 4096 slots, the 2049th colour
        // doubles the table to 8192 slots before it is stored. The slot is probed again because
        // slot positions change with the size.
        if ((FCount + 1) * 2 > FKeys.size()) {
            grow();
            slot = slotOf(colour);
        }
        FKeys[slot] = colour;
        ++FCount;
        // The colour's value stays 0 until searchPending fills it in, so indexOf must not be asked
        // for it before that.
        FPending.push_back(colour);
    }

    // Searches the colours added since the last call.
    void searchPending() {
        const size_t count = FPending.size();
        if (count == 0) return;
        FFound.resize(count);
        // Each task writes only its own elements of FFound, so the parallel search shares no
        // writable slot. The skipped index keeps any colour from being mapped to it.
        auto searchRange = [this](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const uint32_t c = FPending[i];
                FFound[i] = FSearch.findNearest(int32_t(c >> 16), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF),
                                                0, 255, FColorToSkip);
            }
        };
        // Small batches are searched on the calling thread. From 64 colours upward, tasks of 16
        // colours run in parallel.
        if (count < cMinParallelColours) {
            searchRange(0, count);
        } else {
            oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<size_t>(0, count, cColoursPerTask),
                                      [&](const oneapi::tbb::blocked_range<size_t>& range) {
                                          searchRange(range.begin(), range.end());
                                      });
        }
        // Values are stored into the hash table serially, after the search, because slotOf reads
        // FKeys while the table is probed.
        for (size_t i = 0; i < count; ++i)
            FValues[slotOf(FPending[i])] = FFound[i];
        FPending.clear();
    }

    // The index of a colour added and searched before.
    uint8_t indexOf(uint32_t colour) const { return FValues[slotOf(colour)]; }

private:
    // 2^18 = 262144 colours; past this, limitSize empties the table.
    static constexpr size_t cMaxColours = size_t(1) << 18;
    static constexpr size_t cMinParallelColours = 64;
    static constexpr size_t cColoursPerTask = 16;
    // Colours have 24 bits, so this never is one.
    static constexpr uint32_t cFree = 0xFFFFFFFFu;

    const TRGBTable8 FPalette;
    const int32_t FColorToSkip;
    const TNearestColorSearch FSearch;
    // Open addressing with linear probing, at most half full.
    std::vector<uint32_t> FKeys;
    std::vector<uint8_t> FValues;
    int32_t FShift = 0;
    size_t FCount = 0;
    std::vector<uint32_t> FPending;
    std::vector<uint8_t> FFound;

    void clear() { rebuild(12); }

    void rebuild(int32_t bits) {
        // A table of 2^bits slots takes the top bits of the 32-bit hash, so FShift is 32 - bits.
        // The old keys and values are then put back by probing again in the new table.
        std::vector<uint32_t> keys(size_t(1) << bits, cFree);
        std::vector<uint8_t> values(keys.size());
        FShift = 32 - bits;
        std::swap(keys, FKeys);
        std::swap(values, FValues);
        FCount = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != cFree) {
                const size_t slot = slotOf(keys[i]);
                FKeys[slot] = keys[i];
                FValues[slot] = values[i];
                ++FCount;
            }
    }

    // Adds one bit, which doubles the slot count; for example, 12 bits (4096 slots) becomes 13
    // bits (8192 slots).
    void grow() { rebuild(32 - FShift + 1); }

    size_t slotOf(uint32_t colour) const {
        const size_t mask = FKeys.size() - 1;
        // Multiplicative hashing: the colour times 2654435761, modulo 2^32, keeping the top bits.
        // Linear probing stops at the colour or at a free slot, and the half-full bound guarantees
        // that a free slot exists.
        size_t slot = size_t(uint32_t(colour * 2654435761u) >> FShift);
        while (FKeys[slot] != colour && FKeys[slot] != cFree)
            slot = (slot + 1) & mask;
        return slot;
    }
};

// The project's rectangle becomes the area that each combine and each effect is limited to.
TLayerFlattener::TLayerFlattener(TProject* project, const TLayerList& layers)
    : areaLimit(project->getSizeAsRectangle(false)), FProject(project), FLayers(layers) {}

TLayerFlattener::~TLayerFlattener() = default;

// The bitmap is reused while the project size is unchanged. If a new bitmap cannot be resized, the
// old one is kept and null is returned.
TBaseBitmap* TLayerFlattener::getWorkBitmap() {
    const int32_t width = FProject->getWidth(false);
    const int32_t height = FProject->getHeight(false);
    if (FWorkBitmap && FWorkBitmap->getWidth() == width && FWorkBitmap->getHeight() == height)
        return FWorkBitmap.get();
    auto bitmap = std::make_unique<TBaseBitmap>();
    if (!bitmap->resize(width, height)) return nullptr;
    FWorkBitmap = std::move(bitmap);
    return FWorkBitmap.get();
}

bool TLayerFlattener::isInList(const TProjectLayer* layer) const {
    return std::find(FLayers.begin(), FLayers.end(), layer) != FLayers.end();
}

// Because the list runs from top to bottom, this returns the topmost layer with frames. Both the
// background and the palette choice are taken from it.
TProjectLayer* TLayerFlattener::getFirstLayerWithFrames() const {
    for (TProjectLayer* layer : FLayers)
        if (layer != nullptr && layer->hasFrames()) return layer;
    return nullptr;
}

// This is the predicate passed to the effective-opacity calculation. After composeUnder, every
// group counts except the compose-under parent, which counts only when it and all its ancestors
// are at 100. Without composeUnder, only groups in the list count.
bool TLayerFlattener::groupTakesPart(const TProjectLayer& group) const {
    if (FComposeUnderSet) return &group != FComposeUnder || FUnderFullOpacity;
    return isInList(&group);
}

// The layer must be visible, and so must each ancestor that getAncestors gives before
// FComposeUnder; the loop stops at FComposeUnder, so ancestors after it are not checked.
bool TLayerFlattener::showsUnder(const TProjectLayer& layer) const {
    if (!layer.isVisible()) return false;
    for (const TProjectLayer* ancestor : layer.getAncestors()) {
        if (ancestor == FComposeUnder) break;
        if (!ancestor->isVisible()) return false;
    }
    return true;
}

void TLayerFlattener::composeUnder(const TProjectLayer* parent) {
    FComposeUnderSet = true;
    FComposeUnder = parent;
    // Groups at full opacity around the result still take part in the
    // layers' opacity: the effective opacity of a layer inside groups at
    // 100 may lie one below its own (0.29 * 1.0 * 100), and the result, at
    // 100 in those groups, shows at exactly 100.
    FUnderFullOpacity = true;
    if (parent != nullptr) {
        FUnderFullOpacity = parent->getOpacity() == 100;
        for (const TProjectLayer* ancestor : parent->getAncestors())
            if (ancestor->getOpacity() != 100) FUnderFullOpacity = false;
    }
    // If at least one layer with frames shows, only the layers that show are composed. If none
    // shows, isComposed takes every layer with frames.
    FShownOnly = std::any_of(FLayers.begin(), FLayers.end(), [this](const TProjectLayer* layer) {
        return layer != nullptr && layer->hasFrames() && showsUnder(*layer);
    });
}

bool TLayerFlattener::isComposed(const TProjectLayer* layer) const {
    if (layer == nullptr || !layer->hasFrames()) return false;
    return !FComposeUnderSet || !FShownOnly || showsUnder(*layer);
}

int32_t TLayerFlattener::calculateEffectiveLayerOpacity(const TProjectLayer* layer, int32_t maxValue) const {
    const int32_t percent = layer->calculateEffectiveOpacity(
        [this](const TProjectLayer& group) { return groupTakesPart(group); });
    // The multiply comes before the integer division. For example, 50 percent at a maxValue of 255
    // gives 127.
    return percent * maxValue / 100;
}

namespace {

// Whether some pixel of the layer's colour frames has the index.
bool usesIndex(const TProjectLayer& layer, uint8_t index) {
    // Reads every colour frame row by row and stops at the first row that contains the index.
    const TFramePlanes& planes = *layer.getFramePlanes();
    std::vector<uint8_t> row;
    for (int32_t f = 1; f <= planes.getFrameCount(); ++f) {
        const TFrame* frame = planes.getFrame(kColour, f);
        if (frame == nullptr) continue;
        row.resize(size_t(std::max(0, frame->getWidth())));
        for (int32_t y = 0; y < frame->getHeight(); ++y) {
            frame->getPixels(0, y, row.data(), frame->getWidth());
            if (std::find(row.begin(), row.end(), index) != row.end()) return true;
        }
    }
    return false;
}

} // namespace

bool TLayerFlattener::canFlattenWithCurrentLayerPalettes(const TProjectLayer* destination) const {
    // Index copying cannot reproduce an alpha plane, different palettes, partial opacity, blend
    // modes or effects that take part. Each of these sends the flatten through true colour.
    if (FProject->isAlphaEnabled()) return false;
    if (!FProject->getLayerStack().isLayerColorPalettesEqual()) return false;
    TLayerList composed;
    for (TProjectLayer* layer : FLayers)
        if (isComposed(layer)) composed.push_back(layer);
    for (const TProjectLayer* layer : composed)
        if (!ignoreOpacity && calculateEffectiveLayerOpacity(layer, 100) != 100) return false;
    if (TProjectLayerStack::haveBlendModesToFlatten(composed)) return false;
    if (flattenEffects)
        for (const TProjectLayer* layer : composed)
            for (const TLayerEffectRenderer* renderer : enabledEffects(*layer))
                if (takesPart(*renderer, renderEffectsOfAllLayers)) return false;
    if (destination == nullptr) return true;
    // The copy keeps the destination's own pixels where they are.
    if (isInList(destination) && !isComposed(destination)) return false;
    // A pixel of another layer that has the destination's transparent index
    // without being transparent itself would vanish in the copy.
    const int32_t transparent = destination->getTransparentColor();
    // Without a transparent index in the destination, no pixel can be dropped as transparent, so
    // the copy is exact.
    if (transparent < 0 || transparent > 255) return true;
    for (const TProjectLayer* layer : composed)
        if (layer != destination && layer->getTransparentColor() != transparent &&
            usesIndex(*layer, uint8_t(transparent)))
            return false;
    return true;
}

std::unique_ptr<THashMap<int32_t, int32_t>>
TLayerFlattener::countColors(int32_t firstFrame, int32_t lastFrame, THashMap<int32_t, int32_t>* shownColors) {
    // Returns null when the work bitmap cannot be had.
    TBaseBitmap* work = getWorkBitmap();
    if (work == nullptr) return nullptr;
    TBaseBitmap& bitmap = *work;
    auto colors = std::make_unique<THashMap<int32_t, int32_t>>();
    const int32_t frameCount = std::max(1, FProject->getFrameCount());
    sendProgress(progressSource(), 1);
    std::vector<TPixelARGB> row(size_t(bitmap.getWidth()));
    for (int32_t frame = firstFrame; frame <= lastFrame; ++frame) {
        flattenToBitmap(frame, bitmap);
        for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
            bitmap.getPixels(0, y, bitmap.getWidth(), row.data());
            for (const TPixelARGB pixel : row) {
                // Every pixel's RGB is counted, transparent pixels included. shownColors counts
                // only pixels whose alpha is not 0.
                ++(*colors)[int32_t(pixel.value & 0xFFFFFFu)];
                if (shownColors != nullptr && (pixel.value >> 24) != 0)
                    ++(*shownColors)[int32_t(pixel.value & 0xFFFFFFu)];
            }
        }
        // Example: frame 5 of 20 reports 25. The value is kept between 1 and 99, and -1 follows
        // once the loop ends.
        sendProgress(progressSource(), std::clamp(frame * 100 / frameCount, 1, 99));
    }
    sendProgress(progressSource(), -1);
    return colors;
}

// Takes the first table.size() colours in the map's iteration order, not by how often they occur.
// Any entries left over stay zero from the value-initialisation.
TRGBTable8 TLayerFlattener::buildRGBTable(const THashMap<int32_t, int32_t>& colors) {
    TRGBTable8 table{};
    size_t index = 0;
    for (const auto& [color, count] : colors) {
        if (index >= table.size()) break;
        table[index].red = uint8_t(color >> 16);
        table[index].green = uint8_t(color >> 8);
        table[index].blue = uint8_t(color);
        ++index;
    }
    return table;
}

TPixelARGB TLayerFlattener::backgroundPixel(int32_t frameIndex) const {
    const TProjectLayerStack& stack = FProject->getLayerStack();
    // Flattening to the background colour gives an opaque fill from the stack's colour. Otherwise
    // the fill is transparent and takes the topmost layer's transparent palette entry for its RGB.
    if (flattenToBackgroundColor && stack.backGroundMode == TLayerBackgroundMode::lbmColor)
        return TPixelARGB(0xFF000000u | (stack.backgroundColor & 0xFFFFFFu));
    if (flattenToBackgroundColor && stack.backGroundMode == TLayerBackgroundMode::lbmPaletteIndex) {
        const TProjectLayer* first = stack.getFirstAnimationLayer();
        if (first != nullptr && first->hasFrames() && stack.backgroundColorIndex >= 0 &&
            stack.backgroundColorIndex <= 255) {
            // The entry comes from the root table of the first animation layer's planes. Opaque
            // black is used when that layer or the index is missing.
            const TRGBTableEntry& e =
                (*first->getFramePlanes()->getRootRGBTablePtr())[size_t(stack.backgroundColorIndex)];
            return TPixelARGB::fromChannels(255, e.red, e.green, e.blue);
        }
        return TPixelARGB(0xFF000000u);
    }
    const TProjectLayer* first = getFirstLayerWithFrames();
    if (first != nullptr && first->getTransparentColor() >= 0) {
        if (const TFrame* frame = first->getFramePlanes()->getFrame(kColour, frameIndex)) {
            const TRGBTableEntry& e = (*frame->getRgbTablePtr())[size_t(first->getTransparentColor())];
            return TPixelARGB::fromChannels(0, e.red, e.green, e.blue);
        }
    }
    // Used when no layer with frames has a transparent index or a colour frame at this index:
    // transparent, with white RGB.
    return TPixelARGB(0x00FFFFFFu);
}

bool TLayerFlattener::applyEffects(TProjectLayer* layer, bool topLevel, TBaseBitmap& destBitmap,
                                   int32_t frameIndex) {
    bool skipPixels = false;
    const std::vector<TLayerEffectRenderer*> effects = enabledEffects(*layer);
    // Walks the effects from last to first. skipPixels is set by any effect that takes part,
    // whichever pass it belongs to, but only the effects whose top-level flag matches this pass
    // are applied.
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        TLayerEffectRenderer& renderer = **it;
        if (!takesPart(renderer, renderEffectsOfAllLayers)) continue;
        if (renderer.isSkipLayerRendering()) skipPixels = true;
        if (renderer.isTopLevel() != topLevel) continue;
        renderer.prepareApplication(frameIndex, 0);
        // Clears the bitmap's blend mode so that no effect is drawn with the mode of a layer
        // composed earlier.
        destBitmap.setBlendMode(nullptr);
        renderer.applyEffect(destBitmap, 0, 0, areaLimit, frameIndex, !ignoreOpacity, 0);
    }
    return skipPixels;
}

void TLayerFlattener::flattenToBitmap(int32_t frameIndex, TBaseBitmap& destBitmap) {
    destBitmap.setBlendMode(nullptr);
    destBitmap.fill(backgroundPixel(frameIndex));
    const bool alphaEnabled = FProject->isAlphaEnabled();
    // From the bottom layer (the last in the list) up, so each layer is combined over the ones
    // below it.
    for (size_t i = FLayers.size(); i-- > 0;) {
        TProjectLayer* layer = FLayers[i];
        if (!isComposed(layer)) continue;
        // The bottom layer of a merge keeps its effects as effects, unless
        // every effect is to be rendered.
        const bool withEffects =
            flattenEffects && (i + 1 != FLayers.size() || FLayers.size() == 1 || renderEffectsOfAllLayers);
        bool skipPixels = false;
        // The non-top-level effects are drawn below the layer's pixels. If one of them skips layer
        // rendering, the pixels are left out and only the effects remain.
        if (withEffects) skipPixels = applyEffects(layer, false, destBitmap, frameIndex);
        if (!skipPixels) {
            TFramePlanes& planes = *layer->getFramePlanes();
            TPlaneTypeSet planeSet{kColour};
            if (alphaEnabled && planes.contains(kAlpha)) planeSet.include(kAlpha);
            // The alpha plane is read only when the project has alpha. In that case -1 is passed
            // instead of the layer's transparent index.
            std::unique_ptr<TBaseBitmap> view = planes.createBitmapAdapter(
                frameIndex, alphaEnabled ? -1 : layer->getTransparentColor(), planeSet, nullptr, nullptr);
            if (view != nullptr) {
                destBitmap.setBlendMode(findLayerBlendMode(layer->getBlendModeId()));
                // Opacity is scaled to 0..255 for combinePixels; for example, an effective 40
                // percent gives 102.
                const int32_t opacity = ignoreOpacity ? 255 : calculateEffectiveLayerOpacity(layer, 255);
                destBitmap.combinePixels(areaLimit.left, areaLimit.top, areaLimit.width, areaLimit.height,
                                         *view, areaLimit.left, areaLimit.top, opacity);
                destBitmap.setBlendMode(nullptr);
            }
        }
        // The top-level effects are drawn after the layer's pixels, over them.
        if (withEffects) applyEffects(layer, true, destBitmap, frameIndex);
    }
    destBitmap.setBlendMode(nullptr);
}

void TLayerFlattener::flattenToLayerPalette(int32_t sourceFrameIndex, int32_t destFrameIdx,
                                            TProjectLayer* destinationLayer, bool useDestinationLayerPalette,
                                            bool clearFrame) {
    // Returns without any change when the destination has no frames or no colour frame at
    // destFrameIdx.
    if (destinationLayer == nullptr || !destinationLayer->hasFrames()) return;
    TFrame* dest = destinationLayer->getFramePlanes()->getFrame(kColour, destFrameIdx);
    if (dest == nullptr) return;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    if (!useDestinationLayerPalette) {
        // Starts the destination on the palette of the topmost layer with frames. The loop below
        // then sets each source layer's palette in turn, from the bottom up.
        if (const TProjectLayer* first = getFirstLayerWithFrames())
            if (const TFrame* source = first->getFramePlanes()->getFrame(kColour, sourceFrameIndex))
                dest->setPalette(*source->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    }
    // The index a cleared frame is filled with; -1 keeps the frame's pixels.
    int32_t clearIndex = -1;
    if (clearFrame) {
        // The clear index: the palette entry nearest the background colour, or the stack's
        // background index held to 0..255, or the project's transparent index with a negative
        // value raised to 0.
        int32_t index = 0;
        if (flattenToBackgroundColor) {
            if (stack.backGroundMode == TLayerBackgroundMode::lbmColor) {
                TColorTable table;
                table.setPalette(*dest->getRgbTablePtr());
                const uint32_t c = stack.backgroundColor;
                index = table.getNearestColor(int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF),
                                              int32_t(c & 0xFF), -1);
            } else {
                index = std::clamp(stack.backgroundColorIndex, 0, 255);
            }
        } else {
            index = std::max(0, FProject->getTransparentColorIndex());
        }
        // A -1 from the nearest-colour search becomes 0.
        clearIndex = index == -1 ? 0 : uint8_t(index);
    }
    // The copy never reaches past the narrower of the destination frame and the project.
    const int32_t width = std::max(0, std::min(dest->getWidth(), FProject->getWidth(false)));
    // The layers from the bottom up; the destination ends with the palette
    // of the topmost.
    std::vector<std::pair<const TFrame*, int32_t>> sources;
    for (size_t i = FLayers.size(); i-- > 0;) {
        TProjectLayer* layer = FLayers[i];
        // The destination's own frame is never a source; its pixels stay below the copied rows
        // unless the frame is cleared.
        if (layer == destinationLayer || !isComposed(layer)) continue;
        const TFrame* frame = layer->getFramePlanes()->getFrame(kColour, sourceFrameIndex);
        if (frame == nullptr) continue;
        dest->setPalette(*frame->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        sources.emplace_back(frame, layer->getTransparentColor());
    }
    // Rows are written straight into the destination's pixel buffer, with destWidth as its stride.
    uint8_t* const destPixels = dest->Picture.getPointer();
    if (clearFrame) {
        // The colour plane is cleared row by row below, where the layers'
        // rows are laid onto it; without layers to lay, all at once here.
        if (TFrame* alpha = destinationLayer->getFramePlanes()->getFrame(kAlpha, destFrameIdx))
            alpha->fill(0);
        // When there is nothing to lay on the frame, a cleared frame is filled in one step, and
        // the function returns before the row loop.
        if (sources.empty() || width == 0 || destPixels == nullptr) {
            dest->fill(uint8_t(clearIndex));
            return;
        }
    }
    if (sources.empty() || width == 0) return;
    if (destPixels == nullptr) return;
    const int32_t destWidth = dest->getWidth();
    // Each destination row is read and written once, with the rows of every
    // layer laid onto it together, straight from the frames' rows; large
    // frames in bands of rows on every core.
    // What each row needs of the layers' frames, read once here rather than
    // from the frame objects for every row.
    struct TIndexCopySource {
        const uint8_t* pixels;
        size_t stride;
        int32_t height, rowWidth, transparent;
    };
    std::vector<TIndexCopySource> sourceRows;
    sourceRows.reserve(sources.size());
    for (const auto& [frame, transparent] : sources) {
        const uint8_t* framePixels = frame->Picture.getPointer();
        // A source that is narrower than the copy width gives only its own width. A source without
        // pixels, or with no width, is dropped.
        const int32_t rowWidth = std::min(width, frame->getWidth());
        if (framePixels == nullptr || rowWidth <= 0) continue;
        // The source's stride is its own frame width, so each layer's rows are addressed
        // independently of the destination.
        sourceRows.push_back(TIndexCopySource{framePixels, size_t(frame->getWidth()), frame->getHeight(),
                                              rowWidth, transparent});
    }
    // Each call owns its row vectors, and each row is written by exactly one call, so the parallel
    // bands share only data that they read.
    auto copyRows = [&](int32_t firstRow, int32_t endRow) {
        std::vector<TIndexCopyRow> rows;
        std::vector<int32_t> widths;
        rows.reserve(sourceRows.size());
        widths.reserve(sourceRows.size());
        for (int32_t y = firstRow; y < endRow; ++y) {
            rows.clear();
            widths.clear();
            int32_t common = width;
            for (const TIndexCopySource& source : sourceRows) {
                // A layer shorter than this row leaves it; the row takes only the layers that
                // reach it.
                if (y >= source.height) continue;
                rows.push_back(TIndexCopyRow{source.pixels + size_t(y) * source.stride, source.transparent});
                widths.push_back(source.rowWidth);
                common = std::min(common, source.rowWidth);
            }
            uint8_t* target = destPixels + size_t(y) * size_t(destWidth);
            // No layer reaches this row: a cleared frame gets the clear index across the row, and
            // otherwise the row is left as it was.
            if (rows.empty()) {
                if (clearIndex >= 0) std::memset(target, clearIndex, size_t(destWidth));
                continue;
            }
            // What the layers' common width leaves: the fill first, then
            // the wider layers' rest below.
            if (clearIndex >= 0 && destWidth > common)
                std::memset(target + common, clearIndex, size_t(destWidth - common));
            selectOpaqueRows(target, rows.data(), rows.size(), common, clearIndex);
            // Layers narrower than others: the rest of the wider rows, from
            // the bottom up.
            for (size_t k = 0; k < rows.size(); ++k)
                if (widths[k] > common) {
                    const TIndexCopyRow rest{rows[k].indexes + common, rows[k].transparent};
                    selectOpaqueRowsPlain(target + common, &rest, 1, widths[k] - common);
                }
        }
    };
    const int32_t height = dest->getHeight();
    // Frames under 2^18 pixels are copied on the calling thread. For example, 512x512 is exactly
    // 2^18, which is not below the limit, so it is split into bands of 32 rows.
    constexpr int64_t cMinPixelsToSplit = int64_t(1) << 18;
    constexpr int32_t cRowsPerTask = 32;
    if (int64_t(width) * height < cMinPixelsToSplit) {
        copyRows(0, height);
        return;
    }
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<int32_t>(0, height, cRowsPerTask),
        [&](const oneapi::tbb::blocked_range<int32_t>& range) { copyRows(range.begin(), range.end()); });
}

void TLayerFlattener::setIndexCopyVectorRows(bool enabled) {
    // A relaxed store; every index copy in the process reads this switch.
    gIndexCopyVectorRows.store(enabled, std::memory_order_relaxed);
}

bool TLayerFlattener::flattenToNewPalette(int32_t sourceFrameIndex, int32_t destFrameIdx,
                                          TProjectLayer* destinationLayer, const TRGBTable8& palette,
                                          int32_t transparentColorIndex) {
    if (destinationLayer == nullptr || !destinationLayer->hasFrames()) return false;
    TFramePlanes& planes = *destinationLayer->getFramePlanes();
    TFrame* dest = planes.getFrame(kColour, destFrameIdx);
    if (dest == nullptr) return false;
    TBaseBitmap* work = getWorkBitmap();
    if (work == nullptr) return false;
    TBaseBitmap& bitmap = *work;
    flattenToBitmap(sourceFrameIndex, bitmap);

    // Flattening to the background colour lets opaque colours map to any index. Otherwise the
    // transparent index is kept out of the search, so only transparent pixels get it.
    const int32_t skip = flattenToBackgroundColor ? -1 : transparentColorIndex;
    // The mapping is kept across calls while the palette and the skipped index stay the same, so
    // colours searched for one frame are looked up directly for the next.
    if (!FColourMapping || !FColourMapping->isFor(palette, skip))
        FColourMapping = std::make_unique<TColourMapping>(palette, skip);
    TColourMapping& mapping = *FColourMapping;
    // The alpha plane is written only when the project has alpha enabled and the destination has
    // an alpha frame at this index.
    TFrame* alpha = FProject->isAlphaEnabled() ? planes.getFrame(kAlpha, destFrameIdx) : nullptr;
    const int32_t width = std::max(0, std::min(bitmap.getWidth(), dest->getWidth()));
    const int32_t height = std::min(bitmap.getHeight(), dest->getHeight());
    // A stretch of rows at a time: its new colours are searched together.
    const int32_t bandRows = std::max(1, int32_t((1 << 18) / std::max(1, width)));
    std::vector<TPixelARGB> band(size_t(width) * size_t(std::min(bandRows, std::max(height, 0))));
    std::vector<uint8_t> indexes(static_cast<size_t>(width));
    std::vector<uint8_t> alphas(static_cast<size_t>(width));
    // A pixel skips the palette search only when a transparent index exists and the pixel's alpha
    // is 0. It then takes that index directly.
    auto mapped = [transparentColorIndex](TPixelARGB pixel) {
        return !(transparentColorIndex != -1 && (pixel.value >> 24) == 0);
    };
    for (int32_t top = 0; top < height; top += bandRows) {
        const int32_t rows = std::min(bandRows, height - top);
        mapping.limitSize();
        for (int32_t r = 0; r < rows; ++r) {
            TPixelARGB* row = band.data() + size_t(r) * size_t(width);
            bitmap.getPixels(0, top + r, width, row);
            // 0xFFFFFFFF is never a 24-bit colour, so the first mapped pixel of a row is always
            // added; after that, runs of one colour are added once.
            uint32_t last = 0xFFFFFFFFu;
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t colour = row[x].value & 0xFFFFFFu;
                if (colour == last || !mapped(row[x])) continue;
                mapping.add(colour);
                last = colour;
            }
        }
        // All new colours of the band are searched here, before any of them is looked up below.
        mapping.searchPending();
        for (int32_t r = 0; r < rows; ++r) {
            const TPixelARGB* row = band.data() + size_t(r) * size_t(width);
            uint32_t last = 0xFFFFFFFFu;
            uint8_t lastIndex = 0;
            for (int32_t x = 0; x < width; ++x) {
                const TPixelARGB pixel = row[x];
                // The composed alpha is kept for every pixel, including the ones given the
                // transparent index.
                alphas[size_t(x)] = uint8_t(pixel.value >> 24);
                if (!mapped(pixel)) {
                    indexes[size_t(x)] = uint8_t(transparentColorIndex);
                    continue;
                }
                const uint32_t colour = pixel.value & 0xFFFFFFu;
                if (colour != last) {
                    last = colour;
                    lastIndex = mapping.indexOf(colour);
                }
                indexes[size_t(x)] = lastIndex;
            }
            const int32_t y = top + r;
            dest->setPixels(0, y, indexes.data(), width);
            // Alpha rows are cut to the alpha frame's height and width.
            if (alpha != nullptr && y < alpha->getHeight())
                alpha->setPixels(0, y, alphas.data(), std::min(width, alpha->getWidth()));
        }
    }
    // The palette is set only after every row has been written with indexes into it.
    dest->setPalette(palette, TFramePaletteStorageMode::fpsOverrideBackup);
    return true;
}

} // namespace qv

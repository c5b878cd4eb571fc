#include "tools/framework/apTransformation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <vector>

#include "canvas/apMultiThreadingUtils.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"

namespace qv {

namespace {

std::atomic<int64_t> gTransformationMapMaxEntries{TTransFormationMap::kDefaultMaxEntries};
// Whether plans read maps eight entries a step (where the processor can).
bool gMapRowOffsetsVector = true;
// Rows per band of the nearest-neighbour mapper's writing: 0 chooses by the
// area, negative never splits.
std::atomic<int32_t> gPlanBandRows{0};

// Halves away from zero, clamped to 0 .. maxIndex; a not-a-number gives 0.
// Exact for floats: v - trunc(v) has no rounding error.
// Written without branches (clamped first, then rounded), since the
// mappers run it twice per pixel.
inline int32_t transformationNearestIndex(float v, int32_t maxIndex) {
    const float limit = static_cast<float>(maxIndex);
    v = v > 0.0f ? v : 0.0f;
    v = v < limit ? v : limit;
    const int32_t i = static_cast<int32_t>(v);
    return i + (v - static_cast<float>(i) >= 0.5f ? 1 : 0);
}

// Truncated, clamped to 0 .. maxIndex; a not-a-number gives 0.
inline int32_t transformationTruncIndex(float v, int32_t maxIndex) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(maxIndex)) return maxIndex;
    return static_cast<int32_t>(v);
}

// Halves away from zero, clamped to 0 .. 255; a not-a-number gives 0. The
// same as std::round inside the range (v - trunc(v) is exact), without
// its library call.
inline int32_t transformationRoundByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    const int32_t i = static_cast<int32_t>(v);
    return i + (v - static_cast<float>(i) >= 0.5f ? 1 : 0);
}

// How many bands of rows the nearest-neighbour mapper writes an area of
// width x height in: large areas are split among the processor's cores,
// small ones are not worth the hand-over.
int32_t nearestBandCount(int32_t width, int32_t height) {
    const int32_t rowsPerBand = gPlanBandRows.load(std::memory_order_relaxed);
    if (rowsPerBand < 0 || height < 2) return 1;
    if (rowsPerBand > 0) return (height + rowsPerBand - 1) / rowsPerBand;
    constexpr int64_t cMinPixelsToSplit = int64_t{1} << 18;
    constexpr int32_t cMinBandHeight = 16;
    const int32_t cores = TMultiThreadingUtils::getNumCpuCores();
    if (cores < 2 || int64_t{width} * height < cMinPixelsToSplit) return 1;
    return std::max(1, std::min(cores, height / cMinBandHeight));
}

// Runs rows(first, end) over 0 .. height - 1 in the given number of bands,
// at the same time when there are several.
template <class F> void forEachNearestBand(int32_t height, int32_t bands, F&& rows) {
    if (bands <= 1) {
        rows(0, height);
        return;
    }
    TMultiThreadingUtils::runBands(size_t(bands), [&](size_t band) {
        rows(static_cast<int32_t>(int64_t{height} * int64_t(band) / bands),
             static_cast<int32_t>(int64_t{height} * int64_t(band + 1) / bands));
    });
}

} // namespace

// The frames a mapper works on: the target frames filled as the unset map
// entries leave them, alpha taken only when both sides have it.
struct TTransformationMapperFrames {
    TFrame* source = nullptr;
    TFrame* sourceAlpha = nullptr;
    TFrame* target = nullptr;
    TFrame* targetAlpha = nullptr;
    int32_t transparent = -1;
};

namespace {

// Fills the target frames as the unset map entries leave them.
void fillTransformationTargets(const TTransformationMapperFrames& frames) {
    frames.target->fill(static_cast<uint8_t>(std::clamp(frames.transparent, 0, 255)));
    if (frames.targetAlpha != nullptr) frames.targetAlpha->fill(0);
}

// Without fillTarget the caller fills (or overwrites) every target pixel itself.
bool prepareTransformationMapperFramesOf(TFrame* source, TFrame* sourceAlpha, int32_t transparent,
                                         TFramePlanes& targetFrames, int32_t targetFrameIndex,
                                         TTransformationMapperFrames& frames, bool fillTarget) {
    frames.source = source;
    frames.sourceAlpha = sourceAlpha;
    frames.target = targetFrames.getFrame(TFrameContainerType::fctIndexedColor, targetFrameIndex);
    frames.targetAlpha = targetFrames.getFrame(TFrameContainerType::fctAlpha, targetFrameIndex);
    if (frames.sourceAlpha == nullptr || frames.targetAlpha == nullptr) {
        frames.sourceAlpha = nullptr;
        frames.targetAlpha = nullptr;
    }
    if (frames.source == nullptr || frames.target == nullptr) return false;
    frames.transparent = transparent;
    if (fillTarget) fillTransformationTargets(frames);
    if (frames.targetAlpha != nullptr)
        frames.targetAlpha->setPalette(*frames.sourceAlpha->getRgbTablePtr(),
                                       TFramePaletteStorageMode::fpsOverrideBackup);
    return true;
}

bool prepareTransformationMapperFrames(IFrameProvider& sourceFrames, TFramePlanes& targetFrames,
                                       int32_t targetFrameIndex, TTransformationMapperFrames& frames,
                                       bool fillTarget = true) {
    return prepareTransformationMapperFramesOf(sourceFrames.getFrame(TFrameContainerType::fctIndexedColor),
                                               sourceFrames.getFrame(TFrameContainerType::fctAlpha),
                                               sourceFrames.getTransparentColorIndex(), targetFrames,
                                               targetFrameIndex, frames, fillTarget);
}

// The map, when it has entries.
const TTransFormationMap* transformationUsableMap(ITransformationProvider& provider) {
    const TTransFormationMap* map = provider.getTransFormationMap();
    if (map == nullptr || map->isEmpty() || map->getEntries() == nullptr) return nullptr;
    return map;
}

} // namespace

uint64_t newTransformationContentVersion() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void setTransformationPlanVectorRows(bool enabled) {
    gMapRowOffsetsVector = enabled;
}

void setTransformationPlanBandRows(int32_t rowsPerBand) {
    gPlanBandRows.store(rowsPerBand, std::memory_order_relaxed);
}

bool getTransformationTargetSize(ITransformationProvider& provider, int32_t& width, int32_t& height) {
    const std::vector<float>* columns = nullptr;
    const std::vector<float>* rows = nullptr;
    uint64_t version = 0;
    if (auto* separable = dynamic_cast<ISeparableTransformationProvider*>(&provider);
        separable != nullptr && separable->getSeparableTransformation(columns, rows, version) &&
        !columns->empty() && !rows->empty()) {
        width = static_cast<int32_t>(columns->size());
        height = static_cast<int32_t>(rows->size());
        return true;
    }
    TTransformationShifts shifts;
    if (auto* shifted = dynamic_cast<IShiftTransformationProvider*>(&provider);
        shifted != nullptr && shifted->getShiftTransformation(shifts, version) && shifts.width > 0 &&
        shifts.height > 0) {
        width = shifts.width;
        height = shifts.height;
        return true;
    }
    const TTransFormationMap* map = transformationUsableMap(provider);
    if (map == nullptr) return false;
    width = map->getWidth();
    height = map->getHeight();
    return true;
}

bool TTransFormationMap::setSize(int32_t width, int32_t height) {
    if (width == FWidth && height == FHeight) return true;
    if (width < 0 || height < 0) return false;
    const int64_t count = int64_t{width} * height;
    if (count > getMaxEntries()) return false;
    if (count == 0) {
        FMap.reset();
    } else {
        std::unique_ptr<TTransFormationMapEntry[]> block(
            new (std::nothrow) TTransFormationMapEntry[static_cast<size_t>(count)]());
        if (block == nullptr) return false;
        FMap = std::move(block);
    }
    FWidth = width;
    FHeight = height;
    FContentVersion = newTransformationContentVersion();
    return true;
}

void TTransFormationMap::reset() {
    FMap.reset();
    FWidth = 0;
    FHeight = 0;
    FContentVersion = newTransformationContentVersion();
}

void TTransFormationMap::fillUnset() {
    FContentVersion = newTransformationContentVersion();
    if (FMap == nullptr || isEmpty()) return;
    std::memset(static_cast<void*>(FMap.get()), 0xFF,
                static_cast<size_t>(int64_t{FWidth} * FHeight) * sizeof(TTransFormationMapEntry));
}

int64_t TTransFormationMap::getMaxEntries() {
    return gTransformationMapMaxEntries.load(std::memory_order_relaxed);
}

void TTransFormationMap::setMaxEntries(int64_t value) {
    gTransformationMapMaxEntries.store(std::max<int64_t>(value, 0), std::memory_order_relaxed);
}

// The prepared form of a map for one source size: per target row a list of
// runs over the source picture (a copy, a fill for unset entries, or a list
// of source offsets), or the note that the row repeats the one above.
struct TNearestNeighbourTransformationMapper::TPlan {
    enum class TKind : uint8_t { pkFill, pkCopy, pkGather };
    struct TSegment {
        int32_t column;
        int32_t length;
        TKind kind;
        // Copy: the first source offset; gather: the offset the list adds to.
        int64_t source;
        // Gather: where the list starts in offsets.
        size_t table;
        // Gather: its list's entry in gathers.
        size_t gather = 0;
    };
    // A gather list is taken in one of two prepared forms, whichever needs
    // fewer loads and stores for it (or entry by entry where neither fits).
    //
    // Blocks: the list cut into blocks of 16 entries, each block taken from
    // at most `windows` loads of 16 source bytes and byte shuffles: per block
    // and window the load's offset (relative as the list's entries) and the
    // 16 shuffle indexes (0x80 for an entry another window gives). windows
    // is 0 where the list does not fit. Suits short runs (an enlargement
    // repeats every source pixel).
    //
    // Runs: the list cut into runs of consecutive source pixels (shorter than
    // 16; a rotation's are about as long as the row steps between two source
    // rows): per run its first source offset (relative as the list's
    // entries) and its length. The first fastCount runs each leave at least
    // 16 bytes of the list from their start, so they may be copied 16 bytes
    // at a time, each copy's surplus overwritten by the runs after it.
    struct TGatherBlocks {
        int32_t windows = 0;
        // The largest window offset (the loads reach 16 bytes beyond it).
        int32_t lastWindow = 0;
        size_t firstBase = 0;
        size_t firstControl = 0;
        // Taken by runs instead.
        bool byRuns = false;
        size_t firstRun = 0;
        int32_t runCount = 0;
        int32_t fastCount = 0;
        // The largest source offset of the fast runs (their loads reach 16
        // bytes beyond it).
        int32_t lastFastSource = 0;
    };
    struct TRow {
        size_t first = 0;
        size_t count = 0;
        // Added to every source offset of the row's runs.
        int64_t base = 0;
        bool repeat = false;
    };

    // What the plan was made from.
    enum class TOrigin : uint8_t { poMap, poTables, poShifts };
    uint64_t version = 0;
    TOrigin origin = TOrigin::poMap;
    // Prepared; tooLarge: refused, the entries are read one by one.
    bool built = false;
    bool tooLarge = false;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    // The mapped area: the map cut to the target.
    int32_t width = 0;
    int32_t height = 0;
    bool hasFills = false;
    std::vector<TRow> rows;
    std::vector<TSegment> segments;
    std::vector<int32_t> offsets;
    std::vector<TGatherBlocks> gathers;
    std::vector<int32_t> windowBases;
    std::vector<uint8_t> windowControls;
    std::vector<int32_t> runSources;
    std::vector<uint8_t> runLengths;
};

namespace nearestplan {

using TPlan = TNearestNeighbourTransformationMapper::TPlan;

// Shorter runs of consecutive source pixels stay in an offset list.
constexpr int32_t kNearestPlanCopyRun = 16;
// A plan holds at most this many offsets (4 bytes each); larger maps are
// mapped entry by entry.
constexpr size_t kNearestPlanMaxOffsets = size_t{1} << 25;

// At most this many loads per block of 16 entries.
constexpr int32_t kNearestPlanMaxWindows = 4;

// The blocks of the gather list just appended (its entries from `table` on):
// for every whole block of 16 entries, windows of 16 source bytes that
// together hold all its entries. Every block gets as many windows as the
// one needing most (unused ones shuffle nothing in), so that a block is one
// fixed sequence of loads. A list that needs more windows, or whose blocks
// would pass the plan's size limit, stays entry by entry.
void pushGatherBlocks(TPlan& plan, size_t table, int32_t length) {
    TPlan::TGatherBlocks blocks;
    const int32_t blockCount = length / 16;
    if (blockCount == 0) {
        plan.gathers.push_back(blocks);
        return;
    }
    const int32_t* list = plan.offsets.data() + table;
    // Per block its windows (the first entry not held by an earlier window
    // opens one) and per entry the window that holds it.
    std::vector<int32_t> bases(static_cast<size_t>(blockCount) * kNearestPlanMaxWindows);
    std::vector<uint8_t> owners(static_cast<size_t>(blockCount) * 16);
    std::vector<uint8_t> windowCounts(static_cast<size_t>(blockCount));
    int32_t windows = 1;
    for (int32_t b = 0; b < blockCount; ++b) {
        int32_t* blockBases = bases.data() + size_t(b) * kNearestPlanMaxWindows;
        int32_t count = 0;
        for (int32_t k = 0; k < 16; ++k) {
            const int32_t v = list[b * 16 + k];
            int32_t w = 0;
            while (w < count && !(v >= blockBases[w] && v - blockBases[w] < 16))
                ++w;
            if (w == count) {
                // Too many loads for one block: the list is read entry by entry.
                if (count == kNearestPlanMaxWindows) {
                    plan.gathers.push_back(blocks);
                    return;
                }
                blockBases[count++] = v;
            }
            owners[size_t(b) * 16 + size_t(k)] = uint8_t(w);
        }
        windowCounts[size_t(b)] = uint8_t(count);
        windows = std::max(windows, count);
    }
    const size_t controlBytes = size_t(blockCount) * size_t(windows) * 16;
    if (plan.windowControls.size() + controlBytes > kNearestPlanMaxOffsets * sizeof(int32_t)) {
        plan.gathers.push_back(blocks);
        return;
    }
    blocks.windows = windows;
    blocks.firstBase = plan.windowBases.size();
    blocks.firstControl = plan.windowControls.size();
    blocks.lastWindow = INT32_MIN;
    plan.windowBases.resize(blocks.firstBase + size_t(blockCount) * size_t(windows));
    plan.windowControls.resize(blocks.firstControl + controlBytes, 0x80);
    int32_t* outBases = plan.windowBases.data() + blocks.firstBase;
    uint8_t* outControls = plan.windowControls.data() + blocks.firstControl;
    for (int32_t b = 0; b < blockCount; ++b) {
        const int32_t* blockBases = bases.data() + size_t(b) * kNearestPlanMaxWindows;
        // Unused windows load where the first does and shuffle nothing in.
        for (int32_t w = 0; w < windows; ++w) {
            const int32_t base = w < windowCounts[size_t(b)] ? blockBases[w] : blockBases[0];
            outBases[w] = base;
            blocks.lastWindow = std::max(blocks.lastWindow, base);
        }
        for (int32_t k = 0; k < 16; ++k) {
            const int32_t w = owners[size_t(b) * 16 + size_t(k)];
            outControls[16 * w + k] = uint8_t(list[b * 16 + k] - blockBases[w]);
        }
        outBases += windows;
        outControls += 16 * size_t(windows);
    }
    plan.gathers.push_back(blocks);
}

// The gather list just appended (its entries from `table` on) by runs,
// where they need fewer loads and stores than its blocks: a run is a load
// and a store, a block a load, a shuffle and a control per window and one
// store. The form not taken is dropped again.
void pushGatherRuns(TPlan& plan, size_t table, int32_t length) {
    TPlan::TGatherBlocks& gather = plan.gathers.back();
    const size_t firstRun = plan.runSources.size();
    int32_t runCount = 0, fastCount = 0, lastFastSource = INT32_MIN;
    const int32_t* list = plan.offsets.data() + table;
    int32_t k = 0;
    while (k < length) {
        int32_t e = k + 1;
        while (e < length && e - k < 16 && list[e] == list[e - 1] + 1)
            ++e;
        plan.runSources.push_back(list[k]);
        plan.runLengths.push_back(static_cast<uint8_t>(e - k));
        // Starts only grow: the fast runs are a prefix.
        if (k + 16 <= length) {
            ++fastCount;
            lastFastSource = std::max(lastFastSource, list[k]);
        }
        ++runCount;
        k = e;
    }
    const int64_t blockCost = gather.windows == 0 ? INT64_MAX : int64_t{length / 16} * (3 * gather.windows + 1);
    if (int64_t{fastCount} * 2 >= blockCost) {
        plan.runSources.resize(firstRun);
        plan.runLengths.resize(firstRun);
        return;
    }
    if (gather.windows > 0) {
        plan.windowBases.resize(gather.firstBase);
        plan.windowControls.resize(gather.firstControl);
        gather.windows = 0;
    }
    gather.byRuns = true;
    gather.firstRun = firstRun;
    gather.runCount = runCount;
    gather.fastCount = fastCount;
    gather.lastFastSource = lastFastSource;
}

void pushGather(TPlan& plan, const int32_t* o, int32_t from, int32_t to, size_t& lastTable,
                int32_t& lastLength) {
    const int32_t length = to - from;
    const int32_t base = o[from];
    // A list equal to the last one (the same stretch on another row) is shared.
    bool same = lastLength == length;
    for (int32_t i = 0; same && i < length; ++i)
        same = plan.offsets[lastTable + size_t(i)] == o[from + i] - base;
    if (!same) {
        if (plan.offsets.size() + size_t(length) > kNearestPlanMaxOffsets) throw std::bad_alloc();
        lastTable = plan.offsets.size();
        lastLength = length;
        for (int32_t i = from; i < to; ++i)
            plan.offsets.push_back(o[i] - base);
        pushGatherBlocks(plan, lastTable, length);
        pushGatherRuns(plan, lastTable, length);
    }
    plan.segments.push_back({from, length, TPlan::TKind::pkGather, base, lastTable, plan.gathers.size() - 1});
}

// The runs of one row of source offsets (-1 for an unset entry).
void appendRowSegments(TPlan& plan, const int32_t* o, int32_t width, size_t& lastTable, int32_t& lastLength) {
    int32_t c = 0;
    while (c < width) {
        int32_t e = c + 1;
        if (o[c] < 0) {
            while (e < width && o[e] < 0)
                ++e;
            plan.segments.push_back({c, e - c, TPlan::TKind::pkFill, 0, 0});
            plan.hasFills = true;
            c = e;
            continue;
        }
        while (e < width && o[e] >= 0)
            ++e;
        int32_t pending = c;
        int32_t k = c;
        while (k < e) {
            int32_t r = k + 1;
            while (r < e && o[r] == o[r - 1] + 1)
                ++r;
            if (r - k >= kNearestPlanCopyRun) {
                if (pending < k) pushGather(plan, o, pending, k, lastTable, lastLength);
                plan.segments.push_back({k, r - k, TPlan::TKind::pkCopy, o[k], 0});
                pending = r;
            }
            k = r;
        }
        if (pending < e) pushGather(plan, o, pending, e, lastTable, lastLength);
        c = e;
    }
}

// One row of map entries as source offsets (row * sourceWidth + column of
// the nearest source pixel), -1 where an entry is unset.
void mapRowOffsetsPlain(const TTransFormationMapEntry* entry, int32_t count, int32_t w1, int32_t h1,
                        int32_t sourceWidth, int32_t* out) {
    for (int32_t c = 0; c < count; ++c, ++entry)
        out[c] = entry->isSet()
                     ? transformationNearestIndex(entry->y, h1) * sourceWidth + transformationNearestIndex(entry->x, w1)
                     : -1;
}

// The same, eight entries a step; the same clamps and the same rounding as
// transformationNearestIndex, so the offsets are equal bit for bit.
// transformationNearestIndex of eight positions; max and min give their
// second operand for a not-a-number, so it becomes 0 as there.
__attribute__((target("avx2"))) inline __m256i nearestIndexes8(__m256 v, __m256 limit) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), limit);
    const __m256i whole = _mm256_cvttps_epi32(v);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(v, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm256_sub_epi32(whole, _mm256_castps_si256(up));
}

__attribute__((target("avx2"))) void mapRowOffsetsAvx2(const TTransFormationMapEntry* entry, int32_t count,
                                                       int32_t w1, int32_t h1, int32_t sourceWidth,
                                                       int32_t* out) {
    const __m256 limitX = _mm256_set1_ps(static_cast<float>(w1)), limitY = _mm256_set1_ps(static_cast<float>(h1));
    const __m256i stride = _mm256_set1_epi32(sourceWidth), unset = _mm256_set1_epi32(-1);
    int32_t c = 0;
    for (; c + 8 <= count; c += 8) {
        const float* p = reinterpret_cast<const float*>(entry + c);
        const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
        // x0 x1 x4 x5 | x2 x3 x6 x7, then the middle quarters exchanged.
        const __m256 xs = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 ys = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(nearestIndexes8(ys, limitY), stride), nearestIndexes8(xs, limitX));
        const __m256i set = _mm256_castps_si256(_mm256_cmp_ps(xs, xs, _CMP_ORD_Q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_blendv_epi8(unset, offsets, set));
    }
    mapRowOffsetsPlain(entry + c, count - c, w1, h1, sourceWidth, out + c);
}

void mapRowOffsets(const TTransFormationMapEntry* entry, int32_t count, int32_t w1, int32_t h1, int32_t sourceWidth,
                   int32_t* out) {
    static const bool has = __builtin_cpu_supports("avx2");
    if (has && gMapRowOffsetsVector)
        mapRowOffsetsAvx2(entry, count, w1, h1, sourceWidth, out);
    else
        mapRowOffsetsPlain(entry, count, w1, h1, sourceWidth, out);
}

// From a map: every entry's source pixel as the entry-by-entry path finds it.
void buildFromMap(TPlan& plan, const TTransFormationMap& map) {
    const int32_t w1 = plan.sourceWidth - 1, h1 = plan.sourceHeight - 1;
    std::vector<int32_t> current(static_cast<size_t>(plan.width)), previous(current.size());
    size_t lastTable = 0;
    int32_t lastLength = -1;
    plan.rows.resize(static_cast<size_t>(plan.height));
    for (int32_t r = 0; r < plan.height; ++r) {
        mapRowOffsets(map.getEntries() + int64_t{r} * map.getWidth(), plan.width, w1, h1, plan.sourceWidth,
                      current.data());
        TPlan::TRow& row = plan.rows[size_t(r)];
        if (r > 0 && std::memcmp(current.data(), previous.data(), current.size() * sizeof(int32_t)) == 0) {
            row.repeat = true;
            continue;
        }
        row.first = plan.segments.size();
        appendRowSegments(plan, current.data(), plan.width, lastTable, lastLength);
        row.count = plan.segments.size() - row.first;
        current.swap(previous);
    }
}

// From a provider's column and row tables: one list of runs for every row,
// moved to the row's source row.
void buildFromTables(TPlan& plan, const std::vector<float>& columns, const std::vector<float>& rows) {
    const int32_t w1 = plan.sourceWidth - 1, h1 = plan.sourceHeight - 1;
    std::vector<int32_t> sourceColumns(static_cast<size_t>(plan.width));
    for (int32_t c = 0; c < plan.width; ++c)
        sourceColumns[size_t(c)] = transformationNearestIndex(columns[size_t(c)], w1);
    size_t lastTable = 0;
    int32_t lastLength = -1;
    appendRowSegments(plan, sourceColumns.data(), plan.width, lastTable, lastLength);
    const size_t count = plan.segments.size();
    plan.rows.resize(static_cast<size_t>(plan.height));
    int32_t previousRow = -1;
    for (int32_t r = 0; r < plan.height; ++r) {
        const int32_t sourceRow = transformationNearestIndex(rows[size_t(r)], h1);
        TPlan::TRow& row = plan.rows[size_t(r)];
        row.repeat = sourceRow == previousRow;
        row.count = count;
        row.base = int64_t{sourceRow} * plan.sourceWidth;
        previousRow = sourceRow;
    }
}

// The source offset of a map entry, as the entry-by-entry path finds it
// (the entry's integral position converted to float, rounded and clamped).
inline int32_t shiftedEntryOffset(int64_t x, int64_t y, int32_t w1, int32_t h1, int32_t sourceWidth) {
    return transformationNearestIndex(static_cast<float>(y), h1) * sourceWidth +
           transformationNearestIndex(static_cast<float>(x), w1);
}

// From a bend's shifts. Horizontal: a row is a fill, one copy of the source
// row's pixels and a fill; a run that would reach outside the source (a
// source smaller than the bend was made for) is taken entry by entry.
// Vertical: every row gathers, each column from its own source row.
void buildFromShifts(TPlan& plan, const TTransformationShifts& shifts) {
    const int32_t w1 = plan.sourceWidth - 1, h1 = plan.sourceHeight - 1;
    const std::vector<int64_t>& starts = *shifts.starts;
    size_t lastTable = 0;
    int32_t lastLength = -1;
    plan.rows.resize(static_cast<size_t>(plan.height));
    std::vector<int32_t> current(static_cast<size_t>(plan.width)), previous(current.size());
    // Floats hold every integer up to here exactly.
    constexpr int64_t kExactFloat = int64_t{1} << 24;
    for (int32_t r = 0; r < plan.height; ++r) {
        TPlan::TRow& row = plan.rows[size_t(r)];
        row.first = plan.segments.size();
        if (!shifts.vertical) {
            const int64_t start = starts[size_t(r)];
            const int64_t first = std::clamp<int64_t>(start, 0, plan.width);
            const int64_t end = std::clamp<int64_t>(int64_t{shifts.sourceLength} + start, first, plan.width);
            const bool inside = end == first || (first - start >= 0 && end - 1 - start <= w1 && r <= h1 &&
                                                 end - start < kExactFloat && r < kExactFloat);
            if (inside) {
                if (first > 0) {
                    plan.segments.push_back({0, int32_t(first), TPlan::TKind::pkFill, 0, 0});
                    plan.hasFills = true;
                }
                if (end > first)
                    plan.segments.push_back({int32_t(first), int32_t(end - first), TPlan::TKind::pkCopy,
                                             int64_t{r} * plan.sourceWidth + (first - start), 0});
                if (end < plan.width) {
                    plan.segments.push_back(
                        {int32_t(end), int32_t(plan.width - end), TPlan::TKind::pkFill, 0, 0});
                    plan.hasFills = true;
                }
            } else {
                for (int64_t j = 0; j < plan.width; ++j)
                    current[size_t(j)] =
                        j >= first && j < end ? shiftedEntryOffset(j - start, r, w1, h1, plan.sourceWidth) : -1;
                appendRowSegments(plan, current.data(), plan.width, lastTable, lastLength);
            }
        } else {
            for (int32_t c = 0; c < plan.width; ++c) {
                const int64_t start = starts[size_t(c)];
                const bool set = r >= start && r < int64_t{shifts.sourceLength} + start;
                current[size_t(c)] = set ? shiftedEntryOffset(c, r - start, w1, h1, plan.sourceWidth) : -1;
            }
            if (r > 0 && std::memcmp(current.data(), previous.data(), current.size() * sizeof(int32_t)) == 0) {
                row.repeat = true;
                continue;
            }
            appendRowSegments(plan, current.data(), plan.width, lastTable, lastLength);
            current.swap(previous);
        }
        row.count = plan.segments.size() - row.first;
    }
}

// A gather list by its runs: the fast ones 16 bytes a step (a load and a
// store each, the surplus of a store overwritten by the next runs), the
// rest byte by byte. The caller makes sure that the fast runs' loads stay
// inside the source.
void gatherRunsVector(const TPlan& plan, const TPlan::TGatherBlocks& runs, const uint8_t* from, uint8_t* to) {
    const int32_t* sources = plan.runSources.data() + runs.firstRun;
    const uint8_t* lengths = plan.runLengths.data() + runs.firstRun;
    int32_t k = 0;
    // Four runs a step: their loads first, then their stores in order.
    for (; k + 4 <= runs.fastCount; k += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sources[k]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sources[k + 1]));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sources[k + 2]));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sources[k + 3]));
        uint8_t* const toB = to + lengths[k];
        uint8_t* const toC = toB + lengths[k + 1];
        uint8_t* const toD = toC + lengths[k + 2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toB), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toC), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(toD), d);
        to = toD + lengths[k + 3];
    }
    for (; k < runs.fastCount; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sources[k])));
        to += lengths[k];
    }
    for (; k < runs.runCount; ++k) {
        const uint8_t* run = from + sources[k];
        for (int32_t i = 0; i < lengths[k]; ++i)
            to[i] = run[i];
        to += lengths[k];
    }
}

// The whole blocks of a gather list, 16 entries a step: per window one load
// of 16 source bytes and one shuffle, the results joined.
__attribute__((target("ssse3"))) void gatherBlocksSsse3(const TPlan& plan, const TPlan::TGatherBlocks& blocks,
                                                      int32_t blockCount, const uint8_t* from, uint8_t* to) {
    const int32_t windows = blocks.windows;
    const int32_t* bases = plan.windowBases.data() + blocks.firstBase;
    const uint8_t* controls = plan.windowControls.data() + blocks.firstControl;
    for (int32_t b = 0; b < blockCount; ++b) {
        __m128i result = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + bases[0])),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls)));
        for (int32_t w = 1; w < windows; ++w)
            result = _mm_or_si128(
                result, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + bases[w])),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls + 16 * w))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * b), result);
        bases += windows;
        controls += 16 * size_t(windows);
    }
}

// Writes the rows firstRow .. endRow - 1 of the mapped area of one plane
// (colour or alpha) through the plan. A repeated row copies the row above
// it, except at firstRow: that one is written from the row it repeats, so
// that bands of rows need nothing of each other.
void runPlan(const TPlan& plan, const uint8_t* source, uint8_t* target, int32_t targetStride, uint8_t fill,
             int32_t firstRow, int32_t endRow) {
    static const bool hasShuffles = __builtin_cpu_supports("ssse3");
    const bool runsUsable = gMapRowOffsetsVector;
    const bool blocksUsable = hasShuffles && gMapRowOffsetsVector;
    // Window and run loads must stay inside the source plane.
    const int64_t sourceSize = int64_t{plan.sourceWidth} * plan.sourceHeight;
    for (int32_t r = firstRow; r < endRow; ++r) {
        uint8_t* out = target + int64_t{r} * targetStride;
        int32_t defining = r;
        if (plan.rows[size_t(r)].repeat) {
            if (r > firstRow) {
                std::memcpy(out, out - targetStride, static_cast<size_t>(plan.width));
                continue;
            }
            // Row 0 never repeats.
            while (defining > 0 && plan.rows[size_t(defining)].repeat)
                --defining;
        }
        const TPlan::TRow& row = plan.rows[size_t(defining)];
        const uint8_t* rowSource = source + row.base;
        for (size_t i = row.first; i < row.first + row.count; ++i) {
            const TPlan::TSegment& segment = plan.segments[i];
            uint8_t* to = out + segment.column;
            switch (segment.kind) {
            case TPlan::TKind::pkFill:
                std::memset(to, fill, static_cast<size_t>(segment.length));
                break;
            case TPlan::TKind::pkCopy: {
                const uint8_t* from = rowSource + segment.source;
                const int32_t length = segment.length;
                if (length < 16 || length > 256) {
                    std::memcpy(to, from, static_cast<size_t>(length));
                    break;
                }
                // The short runs of a rotation: 16 bytes a step, the last
                // step ending exactly at the run's end (no library call).
                int32_t k = 0;
                for (; k + 16 < length; k += 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + length - 16),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 16)));
                break;
            }
            case TPlan::TKind::pkGather: {
                const uint8_t* from = rowSource + segment.source;
                const int32_t* list = plan.offsets.data() + segment.table;
                const int32_t length = segment.length;
                const TPlan::TGatherBlocks& blocks = plan.gathers[segment.gather];
                if (blocks.byRuns && runsUsable &&
                    (blocks.fastCount == 0 ||
                     row.base + segment.source + int64_t{blocks.lastFastSource} + 16 <= sourceSize)) {
                    gatherRunsVector(plan, blocks, from, to);
                    break;
                }
                int32_t k = 0;
                if (blocksUsable && blocks.windows > 0 &&
                    row.base + segment.source + int64_t{blocks.lastWindow} + 16 <= sourceSize) {
                    gatherBlocksSsse3(plan, blocks, length / 16, from, to);
                    k = length / 16 * 16;
                }
                for (; k + 4 <= length; k += 4) {
                    const uint8_t a = from[list[k]], b = from[list[k + 1]];
                    const uint8_t c = from[list[k + 2]], d = from[list[k + 3]];
                    to[k] = a;
                    to[k + 1] = b;
                    to[k + 2] = c;
                    to[k + 3] = d;
                }
                for (; k < length; ++k)
                    to[k] = from[list[k]];
                break;
            }
            }
        }
    }
}

// Maps through the cached plan, preparing it first when the map, the source
// size or the target size changed; false when no plan can be had (the
// caller maps entry by entry then, with the targets not yet filled).
bool mapThroughPlan(std::unique_ptr<TPlan>& cached, const TTransformationMapperFrames& frames, TPlan::TOrigin origin,
                    const std::vector<float>* columns, const std::vector<float>* rows,
                    const TTransformationShifts& shifts, const TTransFormationMap* map, uint64_t version,
                    bool prepareAtFirstUse) {
    const bool tables = origin == TPlan::TOrigin::poTables;
    const TFrame& source = *frames.source;
    TFrame& target = *frames.target;
    const int32_t sourceWidth = source.getWidth(), sourceHeight = source.getHeight();
    // Offsets are 32-bit; alpha must lie exactly over the colour pixels.
    if (sourceWidth <= 0 || sourceHeight <= 0 || int64_t{sourceWidth} * sourceHeight > INT32_MAX)
        return false;
    if (frames.sourceAlpha != nullptr &&
        (frames.sourceAlpha->getWidth() != sourceWidth || frames.sourceAlpha->getHeight() != sourceHeight ||
         frames.targetAlpha->getWidth() != target.getWidth() ||
         frames.targetAlpha->getHeight() != target.getHeight()))
        return false;
    const int32_t mapWidth = tables ? static_cast<int32_t>(columns->size())
                             : origin == TPlan::TOrigin::poShifts ? shifts.width
                                                                  : map->getWidth();
    const int32_t mapHeight = tables ? static_cast<int32_t>(rows->size())
                              : origin == TPlan::TOrigin::poShifts ? shifts.height
                                                                   : map->getHeight();
    if (!cached || cached->version != version || cached->origin != origin ||
        cached->sourceWidth != sourceWidth || cached->sourceHeight != sourceHeight ||
        cached->targetWidth != target.getWidth() || cached->targetHeight != target.getHeight()) {
        cached.reset();
        try {
            auto plan = std::make_unique<TPlan>();
            plan->version = version;
            plan->origin = origin;
            plan->sourceWidth = sourceWidth;
            plan->sourceHeight = sourceHeight;
            plan->targetWidth = target.getWidth();
            plan->targetHeight = target.getHeight();
            plan->width = std::min(mapWidth, target.getWidth());
            plan->height = std::min(mapHeight, target.getHeight());
            cached = std::move(plan);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A map used once (a handle moved) is cheaper to read entry by entry
        // than to prepare; the plan pays from its second use on. Tables and
        // shifts are prepared at once: that reads no map.
        if (origin == TPlan::TOrigin::poMap && !prepareAtFirstUse) return false;
    }
    if (!cached->built) {
        if (cached->tooLarge) return false;
        try {
            if (tables)
                buildFromTables(*cached, *columns, *rows);
            else if (origin == TPlan::TOrigin::poShifts)
                buildFromShifts(*cached, shifts);
            else
                buildFromMap(*cached, *map);
            cached->built = true;
        } catch (const std::bad_alloc&) {
            // Too large to prepare: the entries are read one by one.
            cached->rows = {};
            cached->segments = {};
            cached->offsets = {};
            cached->gathers = {};
            cached->windowBases = {};
            cached->windowControls = {};
            cached->runSources = {};
            cached->runLengths = {};
            cached->tooLarge = true;
            return false;
        }
    }
    const TPlan& plan = *cached;
    // Pixels the mapped area leaves out keep the unset fill.
    if (plan.width != target.getWidth() || plan.height != target.getHeight())
        fillTransformationTargets(frames);
    const uint8_t fill = static_cast<uint8_t>(std::clamp(frames.transparent, 0, 255));
    const auto runRows = [&](int32_t firstRow, int32_t endRow) {
        runPlan(plan, source.Picture.getPointer(), target.Picture.getPointer(), target.getWidth(), fill, firstRow,
                endRow);
        if (frames.targetAlpha != nullptr)
            runPlan(plan, frames.sourceAlpha->Picture.getPointer(), frames.targetAlpha->Picture.getPointer(),
                    frames.targetAlpha->getWidth(), 0, firstRow, endRow);
    };
    // Bands of rows at the same time: each writes rows of its own and only
    // reads the plan and the source.
    forEachNearestBand(plan.height, nearestBandCount(plan.width, plan.height), runRows);
    return true;
}

} // namespace nearestplan

TNearestNeighbourTransformationMapper::TNearestNeighbourTransformationMapper(bool prepareAtFirstUse)
    : FPrepareAtFirstUse(prepareAtFirstUse) {}
TNearestNeighbourTransformationMapper::~TNearestNeighbourTransformationMapper() = default;

void TNearestNeighbourTransformationMapper::transform(ITransformationProvider& transformationProvider,
                                                      IFrameProvider& sourceFrames,
                                                      TFramePlanes& targetFrames, int32_t targetFrameIndex) {
    TTransformationMapperFrames frames;
    if (!prepareTransformationMapperFrames(sourceFrames, targetFrames, targetFrameIndex, frames, false))
        return;
    transformPrepared(transformationProvider, frames);
}

void TNearestNeighbourTransformationMapper::transformFrames(ITransformationProvider& transformationProvider,
                                                            TFrame* source, TFrame* sourceAlpha,
                                                            int32_t transparent, TFramePlanes& targetFrames,
                                                            int32_t targetFrameIndex) {
    TTransformationMapperFrames frames;
    if (!prepareTransformationMapperFramesOf(source, sourceAlpha, transparent, targetFrames, targetFrameIndex,
                                             frames, false))
        return;
    transformPrepared(transformationProvider, frames);
}

void TNearestNeighbourTransformationMapper::transformPrepared(ITransformationProvider& transformationProvider,
                                                              const TTransformationMapperFrames& frames) {
    TFrame& source = *frames.source;
    TFrame& target = *frames.target;
    target.setPalette(*source.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);

    // The column and row tables of a stretch stand for its map.
    const std::vector<float>* columns = nullptr;
    const std::vector<float>* rows = nullptr;
    uint64_t version = 0;
    auto* separable = dynamic_cast<ISeparableTransformationProvider*>(&transformationProvider);
    const bool tables = separable != nullptr &&
                        separable->getSeparableTransformation(columns, rows, version) && !columns->empty() &&
                        !rows->empty();
    // So do the shifts of a bend.
    TTransformationShifts shifts;
    auto* shifted = dynamic_cast<IShiftTransformationProvider*>(&transformationProvider);
    const bool shiftsGiven = !tables && shifted != nullptr && shifted->getShiftTransformation(shifts, version) &&
                             shifts.width > 0 && shifts.height > 0 && shifts.starts != nullptr &&
                             shifts.starts->size() ==
                                 static_cast<size_t>(shifts.vertical ? shifts.width : shifts.height);
    const TTransFormationMap* map =
        tables || shiftsGiven ? nullptr : transformationUsableMap(transformationProvider);
    if (map != nullptr) version = map->getContentVersion();
    const auto origin = tables        ? TPlan::TOrigin::poTables
                        : shiftsGiven ? TPlan::TOrigin::poShifts
                                      : TPlan::TOrigin::poMap;
    if ((tables || shiftsGiven || map != nullptr) &&
        nearestplan::mapThroughPlan(FPlan, frames, origin, columns, rows, shifts, map, version,
                                    FPrepareAtFirstUse))
        return;
    fillTransformationTargets(frames);
    if (tables || shiftsGiven) map = transformationUsableMap(transformationProvider);

    if (map == nullptr) {
        const TRectangle limit = transformationProvider.getTargetLimit();
        TRectangle sourceArea =
            limit.isEmpty() ? source.getRectangle() : TRectangle::fromValues(0, 0, limit.width, limit.height);
        const TPoint position = transformationProvider.getTargetPosition();
        if (position.x < 0)
            sourceArea.left = static_cast<int32_t>(std::min<int64_t>(-int64_t{position.x}, INT32_MAX));
        if (position.y < 0)
            sourceArea.top = static_cast<int32_t>(std::min<int64_t>(-int64_t{position.y}, INT32_MAX));
        source.copyTo(target, sourceArea, 0, 0);
        if (frames.targetAlpha != nullptr) frames.sourceAlpha->copyTo(*frames.targetAlpha, sourceArea, 0, 0);
        return;
    }

    const int32_t w1 = source.getWidth() - 1;
    const int32_t h1 = source.getHeight() - 1;
    if (w1 < 0 || h1 < 0) return;
    const int32_t width = std::min(map->getWidth(), target.getWidth());
    const int32_t height = std::min(map->getHeight(), target.getHeight());
    const uint8_t* sourcePixels = source.Picture.getPointer();
    const uint8_t* sourceAlpha =
        frames.sourceAlpha != nullptr ? frames.sourceAlpha->Picture.getPointer() : nullptr;
    const int32_t sourceStride = source.getWidth();
    const int32_t alphaStride = frames.sourceAlpha != nullptr ? frames.sourceAlpha->getWidth() : 0;
    const int32_t alphaW1 =
        frames.sourceAlpha != nullptr ? std::min(w1, frames.sourceAlpha->getWidth() - 1) : 0;
    const int32_t alphaH1 =
        frames.sourceAlpha != nullptr ? std::min(h1, frames.sourceAlpha->getHeight() - 1) : 0;
    // Rows are independent: large areas in bands of rows.
    forEachNearestBand(height, nearestBandCount(width, height), [&](int32_t firstRow, int32_t endRow) {
        for (int32_t r = firstRow; r < endRow; ++r) {
            const TTransFormationMapEntry* entry = map->getEntries() + int64_t{r} * map->getWidth();
            uint8_t* out = target.Picture.getPointer() + int64_t{r} * target.getWidth();
            uint8_t* outAlpha = frames.targetAlpha != nullptr ? frames.targetAlpha->Picture.getPointer() +
                                                                    int64_t{r} * frames.targetAlpha->getWidth()
                                                              : nullptr;
            for (int32_t c = 0; c < width; ++c, ++entry) {
                if (!entry->isSet()) continue;
                const int32_t sx = transformationNearestIndex(entry->x, w1);
                const int32_t sy = transformationNearestIndex(entry->y, h1);
                out[c] = sourcePixels[int64_t{sy} * sourceStride + sx];
                if (outAlpha != nullptr && alphaW1 >= 0 && alphaH1 >= 0 &&
                    c < frames.targetAlpha->getWidth())
                    outAlpha[c] =
                        sourceAlpha[int64_t{std::min(sy, alphaH1)} * alphaStride + std::min(sx, alphaW1)];
            }
        }
    });
}

// The nearest colour of a palette other than the transparent index, the
// same answer as TNearestColorSearch::findNearest over the whole palette
// (the lowest index among the nearest), found with far fewer distance
// measurements: the palette's colours are sorted by lightness, and a colour
// whose lightness alone puts it farther than the best found so far is not
// measured. The perceived distance is never below |dL| / sL (its chroma and
// hue terms add a form that is never negative, since the rotation term's
// factor stays below 2 in magnitude), and sL grows with the distance of the
// mean lightness from 50.
struct TBilinearTransformationMapper::TNearestSearch {
    // What the search was made for.
    TRGBTable8 palette{};
    int32_t skip = -1;
    // One entry per distinct colour (its lowest index other than skip),
    // by ascending lightness.
    struct TCandidate {
        double l;
        TLABTableEntry lab;
        int32_t index;
    };
    std::vector<TCandidate> candidates;
    // sL at the lightness farthest from 50 that any pair can have.
    double maxLightnessScale = 1.0;
    // The colours found: direct-mapped, tagged with the blended colour.
    std::vector<uint64_t> cache;

    static double lightnessScale(double l1, double l2) {
        const double lMean = (l1 + l2) / 2;
        const double lm50 = (lMean - 50) * (lMean - 50);
        return 1 + 0.015 * lm50 / std::sqrt(20 + lm50);
    }

    TNearestSearch(const TRGBTable8& table, int32_t transparent) : palette(table), skip(transparent) {
        candidates.reserve(256);
        double lowest = 50, highest = 50;
        for (int32_t i = 0; i < 256; ++i) {
            if (i == skip) continue;
            const TRGBTableEntry& e = table[size_t(i)];
            bool seen = false;
            for (int32_t j = 0; j < i && !seen; ++j)
                seen = j != skip && table[size_t(j)].red == e.red && table[size_t(j)].green == e.green &&
                       table[size_t(j)].blue == e.blue;
            if (seen) continue;
            const TLABTableEntry lab = TColorProcessing::RGB2CIELAB(e.red, e.green, e.blue);
            candidates.push_back({double(lab.l), lab, i});
            lowest = std::min(lowest, double(lab.l));
            highest = std::max(highest, double(lab.l));
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const TCandidate& a, const TCandidate& b) { return a.l < b.l; });
        // Over the palette's lightnesses; find widens it by the query's.
        maxLightnessScale = std::max(lightnessScale(lowest, lowest), lightnessScale(highest, highest));
        cache.assign(kNearestCacheSize, 0);
    }

    uint8_t find(int32_t r, int32_t g, int32_t b) const {
        const TLABTableEntry lab = TColorProcessing::RGB2CIELAB(r, g, b);
        const double l = lab.l;
        // The mean lightness of a pair lies between the query's and the
        // palette's extremes, where sL is largest.
        const double maxScale = std::max(maxLightnessScale, lightnessScale(l, l));
        // The same start as the full search: index 0 unless something is
        // nearer than 100000.
        int32_t result = 0;
        double best = 100000.0;
        // A margin far above the rounding of the bound and the distance.
        constexpr double kSafety = 1.0 + 1e-9;
        const auto measure = [&](const TCandidate& c) {
            const double bound = std::abs(c.l - l) / lightnessScale(l, c.l);
            if (bound > best * kSafety) return;
            const double distance = TColorProcessing::getPerceivedDistance(lab, c.lab);
            if (distance < best || (distance == best && c.index < result)) {
                best = distance;
                result = c.index;
            }
        };
        // Outwards from the query's lightness, the nearer side first.
        const size_t count = candidates.size();
        size_t high = size_t(std::lower_bound(candidates.begin(), candidates.end(), l,
                                              [](const TCandidate& c, double v) { return c.l < v; }) -
                             candidates.begin());
        size_t low = high;
        bool downward = low > 0, upward = high < count;
        while (downward || upward) {
            const bool takeLow =
                downward && (!upward || l - candidates[low - 1].l <= candidates[high].l - l);
            const TCandidate& c = takeLow ? candidates[low - 1] : candidates[high];
            // Everything farther on this side is farther in lightness alone.
            if (std::abs(c.l - l) / maxScale > best * kSafety) {
                if (takeLow)
                    downward = false;
                else
                    upward = false;
                continue;
            }
            measure(c);
            if (takeLow)
                downward = --low > 0;
            else
                upward = ++high < count;
        }
        return uint8_t(result);
    }
};

TBilinearTransformationMapper::TBilinearTransformationMapper() = default;
TBilinearTransformationMapper::~TBilinearTransformationMapper() = default;

void TBilinearTransformationMapper::transform(ITransformationProvider& transformationProvider,
                                              IFrameProvider& sourceFrames, TFramePlanes& targetFrames,
                                              int32_t targetFrameIndex) {
    TTransformationMapperFrames frames;
    if (!prepareTransformationMapperFrames(sourceFrames, targetFrames, targetFrameIndex, frames)) return;
    TFrame& source = *frames.source;
    TFrame& target = *frames.target;
    FTargetColorTable.setPalette(*target.getRgbTablePtr());

    const TTransFormationMap* map = transformationUsableMap(transformationProvider);
    if (map == nullptr) {
        source.copyTo(target, 0, 0);
        if (frames.targetAlpha != nullptr) frames.sourceAlpha->copyTo(*frames.targetAlpha, 0, 0);
        return;
    }

    const int32_t w1 = source.getWidth() - 1;
    const int32_t h1 = source.getHeight() - 1;
    if (w1 < 0 || h1 < 0) return;
    // Alpha is read at the same positions; a smaller alpha frame is clamped.
    TFrame* sourceAlphaFrame = frames.sourceAlpha;
    if (sourceAlphaFrame != nullptr &&
        (sourceAlphaFrame->getWidth() <= w1 || sourceAlphaFrame->getHeight() <= h1))
        sourceAlphaFrame = nullptr;
    const int32_t k = frames.transparent;
    const TRGBTable8& colours = *source.getRgbTablePtr();
    if (!FSearch || FSearch->skip != k || FSearch->palette != FTargetColorTable.rgbTable())
        FSearch = std::make_unique<TNearestSearch>(FTargetColorTable.rgbTable(), k);
    TNearestSearch& search = *FSearch;
    uint64_t* const nearestCache = search.cache.data();
    const int32_t width = std::min(map->getWidth(), target.getWidth());
    const int32_t height = std::min(map->getHeight(), target.getHeight());
    const bool withAlpha = sourceAlphaFrame != nullptr && frames.targetAlpha->getWidth() >= width &&
                           frames.targetAlpha->getHeight() >= height;
    const int32_t stride = source.getWidth();
    const uint8_t* s = source.Picture.getPointer();
    const uint8_t* sa = withAlpha ? sourceAlphaFrame->Picture.getPointer() : nullptr;
    const int32_t alphaStride = withAlpha ? sourceAlphaFrame->getWidth() : 0;

    for (int32_t r = 0; r < height; ++r) {
        const TTransFormationMapEntry* entry = map->getEntries() + int64_t{r} * map->getWidth();
        uint8_t* out = target.Picture.getPointer() + int64_t{r} * target.getWidth();
        uint8_t* outAlpha =
            withAlpha ? frames.targetAlpha->Picture.getPointer() + int64_t{r} * frames.targetAlpha->getWidth()
                      : nullptr;
        for (int32_t c = 0; c < width; ++c, ++entry) {
            if (!entry->isSet()) continue;
            const float x = entry->x;
            // A row that is not a number is taken as row 0.
            const float y = entry->y == entry->y ? entry->y : 0.0f;
            const int32_t x0 = transformationTruncIndex(x, w1);
            const int32_t y0 = transformationTruncIndex(y, h1);
            const int32_t x1 = x0 == w1 ? x0 : x0 + 1;
            const int32_t y1 = y0 == h1 ? y0 : y0 + 1;
            const float fx = std::max(x - static_cast<float>(x0), 0.0f);
            const float fy = std::max(y - static_cast<float>(y0), 0.0f);
            const float wA = (1.0f - fx) * (1.0f - fy);
            const float wB = (1.0f - fx) * fy;
            const float wC = fx * (1.0f - fy);
            const float wD = fx * fy;
            int32_t a = s[int64_t{y0} * stride + x0];
            int32_t b = s[int64_t{y1} * stride + x0];
            int32_t cc = s[int64_t{y0} * stride + x1];
            int32_t d = s[int64_t{y1} * stride + x1];
            if (k != -1) {
                if (a == k) a = cc != k ? cc : (d == k ? d : b);
                if (cc == k) cc = a != k ? a : (d == k ? d : b);
                if (b == k) b = d != k ? d : (cc == k ? cc : a);
                if (d == k) d = b != k ? b : (a == k ? a : cc);
                if (a == k) {
                    out[c] = static_cast<uint8_t>(k);
                    if (outAlpha != nullptr) outAlpha[c] = 0;
                    continue;
                }
            }
            const float red =
                wA * colours[a].red + wB * colours[b].red + wC * colours[cc].red + wD * colours[d].red;
            const float green = wA * colours[a].green + wB * colours[b].green + wC * colours[cc].green +
                                wD * colours[d].green;
            const float blue =
                wA * colours[a].blue + wB * colours[b].blue + wC * colours[cc].blue + wD * colours[d].blue;
            const int32_t red8 = transformationRoundByte(red);
            const int32_t green8 = transformationRoundByte(green);
            const int32_t blue8 = transformationRoundByte(blue);
            const uint32_t rgb = uint32_t(red8) << 16 | uint32_t(green8) << 8 | uint32_t(blue8);
            // Blends repeat: a direct-mapped cache, kept while the palette
            // and the transparent index stay, spares most searches.
            uint64_t& cached = nearestCache[(rgb ^ (rgb >> 11) ^ (rgb >> 19)) & (kNearestCacheSize - 1)];
            if ((cached >> 32) == (uint64_t{rgb} | 0x1000000u)) {
                out[c] = static_cast<uint8_t>(cached);
            } else {
                out[c] = search.find(red8, green8, blue8);
                cached = (uint64_t{rgb} | 0x1000000u) << 32 | out[c];
            }
            if (outAlpha != nullptr) {
                const float alpha =
                    wA * sa[int64_t{y0} * alphaStride + x0] + wB * sa[int64_t{y1} * alphaStride + x0] +
                    wC * sa[int64_t{y0} * alphaStride + x1] + wD * sa[int64_t{y1} * alphaStride + x1];
                outAlpha[c] = static_cast<uint8_t>(transformationRoundByte(alpha));
            }
        }
    }
}

} // namespace qv

#include "tools/framework/apTransformation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"

namespace qv {

namespace {

std::atomic<int64_t> gTransformationMapMaxEntries{TTransFormationMap::kDefaultMaxEntries};

// Halves away from zero, clamped to 0 .. maxIndex; a not-a-number gives 0.
// Exact for floats: v - trunc(v) has no rounding error.
inline int32_t transformationNearestIndex(float v, int32_t maxIndex) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(maxIndex)) return maxIndex;
    int32_t i = static_cast<int32_t>(v);
    if (v - static_cast<float>(i) >= 0.5f) ++i;
    return i;
}

// Truncated, clamped to 0 .. maxIndex; a not-a-number gives 0.
inline int32_t transformationTruncIndex(float v, int32_t maxIndex) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(maxIndex)) return maxIndex;
    return static_cast<int32_t>(v);
}

inline int32_t transformationRoundByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int32_t>(std::round(v));
}

// The frames a mapper works on: the target frames filled as the unset map
// entries leave them, alpha taken only when both sides have it.
struct TTransformationMapperFrames {
    TFrame* source = nullptr;
    TFrame* sourceAlpha = nullptr;
    TFrame* target = nullptr;
    TFrame* targetAlpha = nullptr;
    int32_t transparent = -1;
};

bool prepareTransformationMapperFrames(IFrameProvider& sourceFrames, TFramePlanes& targetFrames,
                                       int32_t targetFrameIndex, TTransformationMapperFrames& frames) {
    frames.source = sourceFrames.getFrame(TFrameContainerType::fctIndexedColor);
    frames.sourceAlpha = sourceFrames.getFrame(TFrameContainerType::fctAlpha);
    frames.target = targetFrames.getFrame(TFrameContainerType::fctIndexedColor, targetFrameIndex);
    frames.targetAlpha = targetFrames.getFrame(TFrameContainerType::fctAlpha, targetFrameIndex);
    if (frames.sourceAlpha == nullptr || frames.targetAlpha == nullptr) {
        frames.sourceAlpha = nullptr;
        frames.targetAlpha = nullptr;
    }
    if (frames.source == nullptr || frames.target == nullptr) return false;
    frames.transparent = sourceFrames.getTransparentColorIndex();
    frames.target->fill(static_cast<uint8_t>(std::clamp(frames.transparent, 0, 255)));
    if (frames.targetAlpha != nullptr) {
        frames.targetAlpha->fill(0);
        frames.targetAlpha->setPalette(*frames.sourceAlpha->getRgbTablePtr(),
                                       TFramePaletteStorageMode::fpsOverrideBackup);
    }
    return true;
}

// The map, when it has entries.
const TTransFormationMap* transformationUsableMap(ITransformationProvider& provider) {
    const TTransFormationMap* map = provider.getTransFormationMap();
    if (map == nullptr || map->isEmpty() || map->getEntries() == nullptr) return nullptr;
    return map;
}

} // namespace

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
    return true;
}

void TTransFormationMap::reset() {
    FMap.reset();
    FWidth = 0;
    FHeight = 0;
}

void TTransFormationMap::fillUnset() {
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

void TNearestNeighbourTransformationMapper::transform(ITransformationProvider& transformationProvider,
                                                      IFrameProvider& sourceFrames,
                                                      TFramePlanes& targetFrames, int32_t targetFrameIndex) {
    TTransformationMapperFrames frames;
    if (!prepareTransformationMapperFrames(sourceFrames, targetFrames, targetFrameIndex, frames)) return;
    TFrame& source = *frames.source;
    TFrame& target = *frames.target;
    target.setPalette(*source.getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);

    const TTransFormationMap* map = transformationUsableMap(transformationProvider);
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
    const uint8_t* sourcePixels = source.Picture.FMPointer;
    const uint8_t* sourceAlpha =
        frames.sourceAlpha != nullptr ? frames.sourceAlpha->Picture.FMPointer : nullptr;
    const int32_t sourceStride = source.getWidth();
    const int32_t alphaStride = frames.sourceAlpha != nullptr ? frames.sourceAlpha->getWidth() : 0;
    const int32_t alphaW1 =
        frames.sourceAlpha != nullptr ? std::min(w1, frames.sourceAlpha->getWidth() - 1) : 0;
    const int32_t alphaH1 =
        frames.sourceAlpha != nullptr ? std::min(h1, frames.sourceAlpha->getHeight() - 1) : 0;
    for (int32_t r = 0; r < height; ++r) {
        const TTransFormationMapEntry* entry = map->getEntries() + int64_t{r} * map->getWidth();
        uint8_t* out = target.Picture.FMPointer + int64_t{r} * target.getWidth();
        uint8_t* outAlpha = frames.targetAlpha != nullptr ? frames.targetAlpha->Picture.FMPointer +
                                                                int64_t{r} * frames.targetAlpha->getWidth()
                                                          : nullptr;
        for (int32_t c = 0; c < width; ++c, ++entry) {
            if (!entry->isSet()) continue;
            const int32_t sx = transformationNearestIndex(entry->x, w1);
            const int32_t sy = transformationNearestIndex(entry->y, h1);
            out[c] = sourcePixels[int64_t{sy} * sourceStride + sx];
            if (outAlpha != nullptr && alphaW1 >= 0 && alphaH1 >= 0 && c < frames.targetAlpha->getWidth())
                outAlpha[c] =
                    sourceAlpha[int64_t{std::min(sy, alphaH1)} * alphaStride + std::min(sx, alphaW1)];
        }
    }
}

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
    const TNearestColorSearch& search = FTargetColorTable.nearestColorSearch();
    FNearestCache.assign(kNearestCacheSize, 0);
    const int32_t width = std::min(map->getWidth(), target.getWidth());
    const int32_t height = std::min(map->getHeight(), target.getHeight());
    const bool withAlpha = sourceAlphaFrame != nullptr && frames.targetAlpha->getWidth() >= width &&
                           frames.targetAlpha->getHeight() >= height;
    const int32_t stride = source.getWidth();
    const uint8_t* s = source.Picture.FMPointer;
    const uint8_t* sa = withAlpha ? sourceAlphaFrame->Picture.FMPointer : nullptr;
    const int32_t alphaStride = withAlpha ? sourceAlphaFrame->getWidth() : 0;

    for (int32_t r = 0; r < height; ++r) {
        const TTransFormationMapEntry* entry = map->getEntries() + int64_t{r} * map->getWidth();
        uint8_t* out = target.Picture.FMPointer + int64_t{r} * target.getWidth();
        uint8_t* outAlpha =
            withAlpha ? frames.targetAlpha->Picture.FMPointer + int64_t{r} * frames.targetAlpha->getWidth()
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
            // Blends repeat: a small direct-mapped cache of this run spares
            // most searches.
            uint64_t& cached = FNearestCache[(rgb ^ (rgb >> 11) ^ (rgb >> 19)) & (kNearestCacheSize - 1)];
            if ((cached >> 32) == (uint64_t{rgb} | 0x1000000u)) {
                out[c] = static_cast<uint8_t>(cached);
            } else {
                out[c] = search.findNearest(red8, green8, blue8, 0, 255, k);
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

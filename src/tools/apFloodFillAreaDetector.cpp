/*
 * Finds the pixels a flood fill should cover, marks them in a boolean map and returns the
 * rectangle around them. detectAreaToFill configures a detector from the layer stack and calls
 * process. process runs initialize, which checks the start point, frame index and sizes, works out
 * the start colour as seen through the tested layers, and has prepareVerdicts build a table of 256
 * verdicts per layer. Then it either marks every matching pixel in the clip rectangle, or grows a
 * connected region span by span from the start point through a queue. The map also records which
 * pixels are visited: a marked pixel never matches again.
 */
#include "tools/apFloodFillAreaDetector.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

using TFillPlane = TFrameContainerType;

// Bit (x, y) of a map, read straight from its block (inside the map).
inline bool floodMapBit(const TBooleanMap& map, int32_t x, int32_t y) {
    // The map is bit-packed row by row, internal width bits per row, with the first pixel in the
    // high bit of each byte; the 64-bit index keeps large maps from overflowing.
    const int64_t bit = int64_t(y) * map.getInternalWidth() + x;
    return (map.getBits()[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

} // namespace

// Returns the first position in 0..high holding value, or -1; for example, values {4, 7, 7} with
// high 5 and value 7 gives 1.
int32_t indexOf(const std::vector<int32_t>& values, int32_t high, int32_t value) {
    // high is capped at the last element, so a high past the end never reads out of range, and a
    // negative high searches nothing.
    const int32_t last = std::min<int32_t>(high, int32_t(values.size()) - 1);
    for (int32_t i = 0; i <= last; ++i)
        if (values[size_t(i)] == value) return i;
    return -1;
}

TFloodFillAreaDetector::TFloodFillAreaDetector() = default;

TRectangle TFloodFillAreaDetector::detectAreaToFill(TBooleanMap& fillArea, const TBooleanMap* mask,
                                                    const TRectangle& clipRect, TPoint startPosition,
                                                    TProjectLayerStack& layerStack, int32_t frameIndex,
                                                    int32_t tolerance, bool isolated,
                                                    bool stopOnVisibleLayers) {
    fillArea.clear();
    TFloodFillAreaDetector detector;
    // The fill always starts from the stack's active layer, whatever layers are tested.
    detector.setStartLayer(layerStack.getActiveLayer());
    detector.setFrameIndex(frameIndex);
    detector.setStartPosition(startPosition);
    detector.setTolerance(tolerance);
    detector.setMask(mask);
    detector.setIsolate(isolated);
    detector.setMap(&fillArea);
    // Without this, or when no layer qualifies, the list stays empty and initialize tests the
    // start layer alone.
    if (stopOnVisibleLayers)
        for (const auto& layer : layerStack.getLayers())
            if (layer->isVisible() && !layer->isGroup() && layer->hasFrames())
                detector.addLayerToTest(layer.get());
    detector.setPlanesToProcess(layerStack.getEditablePlanes());
    // An empty clip is not passed on, and initialize widens a zero-width clip to the layer's full
    // size.
    if (!clipRect.isEmpty()) detector.setClipRect(clipRect);
    return detector.process();
}

TRectangle TFloodFillAreaDetector::process() {
    // A failed check leaves the map untouched and reports an empty rectangle.
    if (!initialize()) return TRectangle::emptyRectangle();
    // The simple path needs one tested layer, no mask and no alpha test; the template argument
    // selects it at run time.
    const bool simple = isSimple();
    if (FIsolate)
        simple ? fillIsolated<true>() : fillIsolated<false>();
    else
        simple ? fillAllMatching<true>() : fillAllMatching<false>();
    return FTouchedArea;
}

TFrame* TFloodFillAreaDetector::getLayerFrame(const TProjectLayer* layer, bool alpha) const {
    if (layer == nullptr || !layer->hasFrames()) return nullptr;
    const TFramePlanes* planes = layer->getFramePlanes();
    TFillPlane type = TFillPlane::fctAlpha;
    // The colour plane is used when it is to be processed or when no planes are named; otherwise
    // even a colour request gets the alpha frame.
    if (!alpha && (FPlanesToProcess.contains(TFillPlane::fctIndexedColor) || FPlanesToProcess.isEmpty()))
        type = TFillPlane::fctIndexedColor;
    if (!planes->getFramePlanes().contains(type) || planes->getPlane(type) == nullptr) return nullptr;
    // Frame indexes are 1-based: 1 up to the frame count.
    if (FFrameIndex < 1 || FFrameIndex > planes->getFrameCount()) return nullptr;
    TFrame* frame = planes->getFrame(type, FFrameIndex);
    // A layer of another size than the map is never read.
    if (frame == nullptr || frame->getWidth() != FWidth || frame->getHeight() != FHeight) return nullptr;
    return frame;
}

bool TFloodFillAreaDetector::initialize() {
    if (FStartLayer == nullptr || !FStartLayer->hasFrames()) return false;
    const TFramePlanes* planes = FStartLayer->getFramePlanes();
    // A clip of zero width means the whole layer.
    if (FClipRect.width == 0) FClipRect = planes->getSizeAsRectangle();
    if (FMap == nullptr) return false;
    const TRectangle clip = FClipRect;
    if (FStartPosition.x < clip.left || FStartPosition.y < clip.top ||
        FStartPosition.x >= int64_t(clip.left) + clip.width ||
        FStartPosition.y >= int64_t(clip.top) + clip.height)
        return false;
    if (FFrameIndex < 1 || FFrameIndex > planes->getFrameCount()) return false;
    // The start layer must have exactly the map's size, as must the mask below.
    if (planes->getWidth() != FMap->getWidth() || planes->getHeight() != FMap->getHeight()) return false;
    if (FStartPosition.x < 0 || FStartPosition.y < 0 || FStartPosition.x >= FMap->getWidth() ||
        FStartPosition.y >= FMap->getHeight())
        return false;
    FWidth = FMap->getWidth();
    FHeight = FMap->getHeight();
    if (FMask != nullptr && (FMask->getWidth() != FWidth || FMask->getHeight() != FHeight)) return false;
    // The search never leaves the map.
    FClipRect.clip(FMap->getSize());

    FTouchedArea = TRectangle::emptyRectangle();
    FStartColorFrame = FStartAlphaFrame = nullptr;
    FStartColorIndex = FStartAlphaIndex = 0;
    FStartPixel = TPixel{};
    // The start layer becomes the only tested layer when none was added.
    if (FLayersToTest.empty()) FLayersToTest.push_back(FStartLayer);

    // With alpha as the only plane, the alpha frame is the frame whose indexes are compared.
    const bool alphaOnly = FPlanesToProcess == TPlaneTypeSet{TFillPlane::fctAlpha};
    FStartColorFrame = getLayerFrame(FStartLayer, alphaOnly);
    if (FStartColorFrame == nullptr) return false;
    if (FPlanesToProcess.contains(TFillPlane::fctIndexedColor) &&
        FPlanesToProcess.contains(TFillPlane::fctAlpha))
        FStartAlphaFrame = getLayerFrame(FStartLayer, true);

    const TPoint s = FStartPosition;
    // The raw index on the start layer and the visible index can differ when another tested layer
    // covers this pixel; prepareVerdicts compares the two.
    FStartLayerColorIndex = FStartColorFrame->getPixel(s.x, s.y);
    FStartColorIndex = getVisibleIndex(s.x, s.y, false);
    // The RGB of the visible index is looked up in the start layer's table; it feeds the tolerance
    // distance.
    const TRGBTableEntry entry = FStartColorFrame->getRgbTableEntry(FStartColorIndex);
    FStartPixel.blue = entry.blue;
    FStartPixel.green = entry.green;
    FStartPixel.red = entry.red;
    if (FStartAlphaFrame != nullptr) {
        FStartAlphaIndex = getVisibleIndex(s.x, s.y, true);
        // An alpha frame's table keeps its value in the red channel.
        FStartPixel.alpha = FStartAlphaFrame->getRgbTableEntry(FStartAlphaIndex).red;
    }
    prepareVerdicts();
    // Cleared after the verdicts are built, so the search starts from an empty map.
    FMap->clear();
    return true;
}

int32_t TFloodFillAreaDetector::getVisibleIndex(int32_t x, int32_t y, bool alpha) const {
    const bool alphaOnly = FPlanesToProcess == TPlaneTypeSet{TFillPlane::fctAlpha};
    for (const TProjectLayer* layer : FLayersToTest) {
        // Layers are taken in list order, and the first one that covers the pixel decides the
        // index.
        const TFrame* valueFrame = alpha ? getLayerFrame(layer, true) : getLayerFrame(layer, alphaOnly);
        if (valueFrame == nullptr) continue;
        const int32_t value = valueFrame->getPixel(x, y);
        // A layer with an alpha plane covers where alpha is non-zero; otherwise it covers where
        // its colour index is not its transparent colour.
        const TFrame* layerAlpha = layer->getFramePlanes()->getFramePlanes().contains(TFillPlane::fctAlpha)
                                       ? getLayerFrame(layer, true)
                                       : nullptr;
        bool covers;
        if (layerAlpha != nullptr) {
            covers = layerAlpha->getPixel(x, y) != 0;
        } else {
            const TFramePlanes* planes = layer->getFramePlanes();
            const TFrame* colorFrame = planes->getFramePlanes().contains(TFillPlane::fctIndexedColor)
                                           ? planes->getFrame(TFillPlane::fctIndexedColor, FFrameIndex)
                                           : nullptr;
            covers =
                colorFrame != nullptr && int32_t(colorFrame->getPixel(x, y)) != layer->getTransparentColor();
        }
        if (covers) return value;
    }
    // When no tested layer covers the pixel, the start layer's own index is used, or 0 without a
    // frame.
    const TFrame* own = alpha ? getLayerFrame(FStartLayer, true) : getLayerFrame(FStartLayer, alphaOnly);
    return own != nullptr ? own->getPixel(x, y) : 0;
}

// Every test of a layer depends on nothing but its index there, so each
// layer answers all 256 indexes once, before the search.
void TFloodFillAreaDetector::prepareVerdicts() {
    const bool alphaOnly = FPlanesToProcess == TPlaneTypeSet{TFillPlane::fctAlpha};
    // When the start layer itself shows the start pixel, its transparent index must be allowed to
    // match, so it does not stand aside.
    const bool startException = FStartLayerColorIndex == FStartColorIndex;
    FTested.clear();
    for (const TProjectLayer* layer : FLayersToTest) {
        const TFrame* frame = getLayerFrame(layer, alphaOnly);
        if (frame == nullptr) continue;
        TTestedLayer tested;
        // isMatching reads this pointer as y * FWidth + x, so rows are taken as FWidth contiguous
        // bytes.
        tested.color = frame->Picture.getPointer();
        const int32_t transparent = layer->getTransparentColor();
        const bool mayStandAside = !(layer == FStartLayer && startException);
        for (int32_t c = 0; c < 256; ++c) {
            TIndexVerdict verdict;
            // A skip verdict lets deeper layers decide; a stop colour matches every index except
            // that colour.
            if (c == transparent && mayStandAside) {
                verdict = TIndexVerdict::ivSkip;
            } else if (FStopColor != -1) {
                verdict = c != FStopColor ? TIndexVerdict::ivMatch : TIndexVerdict::ivNoMatch;
            } else if (c == FStartColorIndex) {
                verdict = TIndexVerdict::ivMatch;
            } else if (FTolerance >= 1 && (transparent == -1 || c != transparent)) {
                const TRGBTableEntry e = frame->getRgbTableEntry(c);
                // Mean absolute RGB difference, rounded down: start (100,100,100) against
                // (106,100,97) gives (6+0+3)/3 = 3, a match at tolerance 3 but not at 2.
                const int32_t distance = (std::abs(int32_t(FStartPixel.red) - e.red) +
                                          std::abs(int32_t(FStartPixel.green) - e.green) +
                                          std::abs(int32_t(FStartPixel.blue) - e.blue)) /
                                         3;
                verdict = distance <= FTolerance ? TIndexVerdict::ivMatch : TIndexVerdict::ivNoMatch;
            } else {
                verdict = TIndexVerdict::ivNoMatch;
            }
            tested.colorVerdict[size_t(c)] = verdict;
        }
        if (FStartAlphaFrame != nullptr) {
            // A layer without an alpha plane stands aside in the alpha test.
            if (const TFrame* alpha = getLayerFrame(layer, true)) {
                tested.alpha = alpha->Picture.getPointer();
                for (int32_t a = 0; a < 256; ++a) {
                    TIndexVerdict verdict;
                    // Tolerance 0 compares alpha indexes exactly; otherwise it compares the alpha
                    // values of the two table entries.
                    if (a == 0 && mayStandAside)
                        verdict = TIndexVerdict::ivSkip;
                    else if (FTolerance == 0)
                        verdict = a == FStartAlphaIndex ? TIndexVerdict::ivMatch : TIndexVerdict::ivNoMatch;
                    else
                        verdict = std::abs(int32_t(FStartPixel.alpha) - alpha->getRgbTableEntry(a).red) <=
                                          FTolerance
                                      ? TIndexVerdict::ivMatch
                                      : TIndexVerdict::ivNoMatch;
                    tested.alphaVerdict[size_t(a)] = verdict;
                }
            }
        }
        FTested.push_back(tested);
    }
    // One byte per index, 1 only for a match on the first layer; a skip counts as 0 because with a
    // single layer nothing deeper can decide.
    for (size_t c = 0; c < 256; ++c)
        FSimpleMatch[c] =
            !FTested.empty() && FTested.front().colorVerdict[c] == TIndexVerdict::ivMatch ? 1 : 0;
}

bool TFloodFillAreaDetector::isSimple() const {
    // Only here does one layer's colour verdict decide each pixel, which is what FSimpleMatch
    // assumes.
    return FMask == nullptr && FStartAlphaFrame == nullptr && FTested.size() == 1;
}

namespace {

// A pixel of a simple fill is free when its index matches and its map bit is
// still clear.
inline bool floodSimpleFree(const uint8_t* colour, const uint8_t* mapRow, const uint8_t* match, int32_t x) {
    // The match byte is 0 or 1; ANDing it with the inverted map bit and 1 gives 1 only for a
    // matching pixel not yet marked.
    return (match[colour[x]] & ~(mapRow[x >> 3] >> (7 - (x & 7))) & 1u) != 0;
}

// The match bits of the eight pixels from x (a multiple of 8), first pixel in
// the high bit as in the map.
inline uint32_t floodSimpleMatchByte(const uint8_t* colour, const uint8_t* match, int32_t x) {
    const uint8_t* c = colour + x;
    // Reads eight colour bytes, so x..x+7 must lie inside the row.
    return (uint32_t(match[c[0]]) << 7) | (uint32_t(match[c[1]]) << 6) | (uint32_t(match[c[2]]) << 5) |
           (uint32_t(match[c[3]]) << 4) | (uint32_t(match[c[4]]) << 3) | (uint32_t(match[c[5]]) << 2) |
           (uint32_t(match[c[6]]) << 1) | uint32_t(match[c[7]]);
}

} // namespace

void TFloodFillAreaDetector::expandSpanSimple(TSpan& span) const {
    const uint8_t* colour = FTested.front().color + int64_t(span.y) * FWidth;
    // Byte offset of the map row, internal width / 8 bytes per row, the same packing floodMapBit
    // uses.
    const uint8_t* mapRow = FMap->getBits() + int64_t(span.y) * (FMap->getInternalWidth() / 8);
    const uint8_t* match = FSimpleMatch.data();
    const int32_t clipLeft = FClipRect.left;
    const int32_t clipRight = FClipRect.left + FClipRect.width - 1;
    int32_t left = span.left;
    while (left > clipLeft) {
        const int32_t next = left - 1;
        // Eight free pixels ending at next are taken at once.
        if ((next & 7) == 7 && next - 7 >= clipLeft && mapRow[next >> 3] == 0 &&
            floodSimpleMatchByte(colour, match, next - 7) == 0xFFu) {
            // For example, with left 16 the byte of pixels 8..15 is clear and all match, so left
            // jumps to 8 in one step.
            left -= 8;
            continue;
        }
        if (!floodSimpleFree(colour, mapRow, match, next)) break;
        left = next;
    }
    int32_t right = span.right;
    while (right < clipRight) {
        const int32_t next = right + 1;
        // Mirror of the left side: next begins a byte and the whole byte next..next+7 must lie
        // inside the clip.
        if ((next & 7) == 0 && next + 7 <= clipRight && mapRow[next >> 3] == 0 &&
            floodSimpleMatchByte(colour, match, next) == 0xFFu) {
            right += 8;
            continue;
        }
        if (!floodSimpleFree(colour, mapRow, match, next)) break;
        right = next;
    }
    span.left = left;
    span.right = right;
}

void TFloodFillAreaDetector::scanNeighbourRowSimple(const TSpan& span, int32_t dy) {
    const int32_t y = span.y + dy;
    const uint8_t* colour = FTested.front().color + int64_t(y) * FWidth;
    const uint8_t* mapRow = FMap->getBits() + int64_t(y) * (FMap->getInternalWidth() / 8);
    const uint8_t* match = FSimpleMatch.data();
    int32_t x = span.left;
    while (x <= span.right) {
        if ((x & 7) == 0 && x + 7 <= span.right) {
            // Eight pixels at once: none free, or the first free one found.
            const uint32_t mapByte = mapRow[x >> 3];
            // A fully marked byte holds nothing free, such as the row the span came from.
            if (mapByte == 0xFFu) {
                x += 8;
                continue;
            }
            const uint32_t free = floodSimpleMatchByte(colour, match, x) & ~mapByte & 0xFFu;
            if (free == 0) {
                x += 8;
                continue;
            }
            // free holds eight bits in a 32-bit value, so the 24 leading zeros are dropped: free
            // 0x20 gives 26 - 24 = 2, the third pixel.
            x += std::countl_zero(free) - 24;
        } else if (!floodSimpleFree(colour, mapRow, match, x)) {
            ++x;
            continue;
        }
        TSpan seed{x, x, y};
        expandSpanSimple(seed);
        queueSpan(seed);
        // The seed may extend past span.right, which then ends the loop; pixels it covered are not
        // scanned again.
        x = seed.right + 1;
    }
}

template <bool kSimple> bool TFloodFillAreaDetector::isMatching(int32_t x, int32_t y) const {
    // Outside the mask nothing matches; the simple path is only chosen without a mask.
    if constexpr (!kSimple)
        if (FMask != nullptr && !floodMapBit(*FMask, x, y)) return false;
    const size_t offset = size_t(y) * size_t(FWidth) + size_t(x);
    if constexpr (kSimple) {
        const TTestedLayer& layer = FTested.front();
        return layer.colorVerdict[layer.color[offset]] == TIndexVerdict::ivMatch && !floodMapBit(*FMap, x, y);
    }
    if (floodMapBit(*FMap, x, y)) return false;
    bool result = false;
    // Skipping layers are passed over; every remaining layer must match, and if all skip the pixel
    // does not match.
    for (const TTestedLayer& layer : FTested) {
        const TIndexVerdict verdict = layer.colorVerdict[layer.color[offset]];
        if (verdict == TIndexVerdict::ivSkip) continue;
        result = verdict == TIndexVerdict::ivMatch;
        if (!result) break;
    }
    // The alpha test runs only after the colour test passed, with the same skip and all-must-match
    // rule.
    if (!result || FStartAlphaFrame == nullptr) return result;
    result = false;
    for (const TTestedLayer& layer : FTested) {
        if (layer.alpha == nullptr) continue;
        const TIndexVerdict verdict = layer.alphaVerdict[layer.alpha[offset]];
        if (verdict == TIndexVerdict::ivSkip) continue;
        result = verdict == TIndexVerdict::ivMatch;
        if (!result) break;
    }
    return result;
}

template <bool kSimple> void TFloodFillAreaDetector::fillAllMatching() {
    const TRectangle clip = FClipRect;
    // Starting from the start pixel keeps the start point inside the returned rectangle even when
    // nothing matches.
    TRectangle marked = TRectangle::fromValues(FStartPosition.x, FStartPosition.y, 1, 1);
    // Every matching pixel in the clip is marked, connected to the start or not.
    for (int32_t y = clip.top; y < clip.top + clip.height; ++y) {
        int32_t x = clip.left;
        const int32_t end = clip.left + clip.width;
        while (x < end) {
            if (!isMatching<kSimple>(x, y)) {
                ++x;
                continue;
            }
            const int32_t runStart = x;
            while (x < end && isMatching<kSimple>(x, y))
                ++x;
            // Each run of matching pixels is marked in one call.
            FMap->fill(runStart, y, x - runStart, true);
            marked.include(TRectangle::fromValues(runStart, y, x - runStart, 1));
        }
    }
    FTouchedArea = marked;
}

template <bool kSimple> void TFloodFillAreaDetector::expandSpan(TSpan& span) const {
    if constexpr (kSimple) {
        expandSpanSimple(span);
        return;
    }
    while (span.left > FClipRect.left && isMatching<kSimple>(span.left - 1, span.y))
        --span.left;
    const int32_t clipRight = FClipRect.left + FClipRect.width - 1;
    while (span.right < clipRight && isMatching<kSimple>(span.right + 1, span.y))
        ++span.right;
}

void TFloodFillAreaDetector::queueSpan(const TSpan& span) {
    // Marking before queueing makes isMatching reject these pixels, so no pixel is queued twice.
    FMap->fill(span.left, span.y, span.right - span.left + 1, true);
    FPiecesToProcess.push_back(span);
}

template <bool kSimple> void TFloodFillAreaDetector::scanNeighbourRow(const TSpan& span, int32_t dy) {
    if constexpr (kSimple) {
        scanNeighbourRowSimple(span, dy);
        return;
    }
    const int32_t y = span.y + dy;
    const uint8_t* mapRow = FMap->getBits() + int64_t(y) * (FMap->getInternalWidth() / 8);
    int32_t x = span.left;
    while (x <= span.right) {
        // Eight pixels marked already (the row a span came from) are passed at once.
        if ((x & 7) == 0 && x + 7 <= span.right && mapRow[x >> 3] == 0xFF) {
            x += 8;
            continue;
        }
        if (!isMatching<kSimple>(x, y)) {
            ++x;
            continue;
        }
        TSpan seed{x, x, y};
        expandSpan<kSimple>(seed);
        queueSpan(seed);
        x = seed.right + 1;
    }
}

template <bool kSimple> void TFloodFillAreaDetector::fillIsolated() {
    const TPoint s = FStartPosition;
    // A start outside the mask fills nothing and leaves the empty rectangle set by initialize.
    if (FMask != nullptr && !floodMapBit(*FMask, s.x, s.y)) return;
    if (FClipRect.isEmpty()) FClipRect = FMap->getSize();
    FPiecesToProcess.clear();
    // The start pixel is marked even when it does not match itself; the span grows from it over
    // matching neighbours.
    TSpan first{s.x, s.x, s.y};
    expandSpan<kSimple>(first);
    queueSpan(first);
    const int32_t clipBottom = FClipRect.top + FClipRect.height - 1;
    TRectangle touched = TRectangle::fromValues(first.left, first.y, first.right - first.left + 1, 1);
    // Spans are taken from the front in queue order; each is widened before it is queued, so only
    // the rows above and below remain to scan.
    while (!FPiecesToProcess.empty()) {
        const TSpan span = FPiecesToProcess.front();
        FPiecesToProcess.pop_front();
        touched.include(TRectangle::fromValues(span.left, span.y, span.right - span.left + 1, 1));
        // Rows outside the clip are never scanned, so the region stops at the clip's top and
        // bottom edges.
        if (span.y > FClipRect.top) scanNeighbourRow<kSimple>(span, -1);
        if (span.y < clipBottom) scanNeighbourRow<kSimple>(span, +1);
    }
    FTouchedArea = touched;
}

} // namespace qv

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBooleanMap;
class TFrame;
class TProjectLayer;
class TProjectLayerStack;

// Decides which pixels a fill reaches. From one start pixel of one frame it
// marks, in a project-sized bit map, every pixel that matches the start pixel:
// only the 4-connected ones (isolated) or every matching pixel of the clip
// rectangle, and answers the bounding rectangle of what it marked.
//
// A pixel matches when the optional mask allows it, it is not marked yet, and
// every layer to test agrees: each layer looks at its own index there; a
// transparent index lets the layer stand aside (except on the start layer
// when the start pixel is itself transparent there); otherwise the index
// must be the start colour (tolerance 0), lie within the colour tolerance
// ((|dR| + |dG| + |dB|) div 3), or differ from the stop colour when one is
// set. With both planes processed the alpha levels are compared the same way.
//
// Flow: set the properties, call process once, read the map.
class TFloodFillAreaDetector {
public:
    TFloodFillAreaDetector();

    // Empty when the set-up is unusable; otherwise the bounds of the result.
    TRectangle process();

    void setFrameIndex(int32_t value) { FFrameIndex = value; }
    void setStartPosition(TPoint value) { FStartPosition = value; }
    void setTolerance(int32_t value) { FTolerance = value; }
    void setMask(const TBooleanMap* value) { FMask = value; }
    void setIsolate(bool value) { FIsolate = value; }
    void setMap(TBooleanMap* value) { FMap = value; }
    void setStartLayer(TProjectLayer* value) { FStartLayer = value; }
    // Compared in list order; empty means the start layer alone.
    void addLayerToTest(TProjectLayer* layer) { FLayersToTest.push_back(layer); }
    void setPlanesToProcess(TPlaneTypeSet value) { FPlanesToProcess = value; }
    void setClipRect(const TRectangle& value) { FClipRect = value; }
    // -1: none; else the index that bounds the fill.
    void setStopColor(int32_t value) { FStopColor = value; }

    int32_t getStartColorIndex() const { return FStartColorIndex; }
    int32_t getStartAlphaIndex() const { return FStartAlphaIndex; }
    TPixel getStartPixel() const { return FStartPixel; }
    const TRectangle& getTouchedArea() const { return FTouchedArea; }

    // The matching area of a start pixel in the active layer of the stack:
    // clears fillArea, then marks the result there (clipped to clipRect when
    // that is not empty, only where mask is set when one is given). With
    // stopOnVisibleLayers every visible layer with frames takes part.
    static TRectangle detectAreaToFill(TBooleanMap& fillArea, const TBooleanMap* mask,
                                       const TRectangle& clipRect, TPoint startPosition,
                                       TProjectLayerStack& layerStack, int32_t frameIndex, int32_t tolerance,
                                       bool isolated, bool stopOnVisibleLayers);

private:
    // How one colour (or alpha) index of one layer answers the test.
    enum class TIndexVerdict : uint8_t { ivSkip, ivMatch, ivNoMatch };
    struct TTestedLayer {
        const uint8_t* color = nullptr; // the compared frame's pixels
        const uint8_t* alpha = nullptr; // its alpha frame's pixels, when alpha is compared
        std::array<TIndexVerdict, 256> colorVerdict{};
        std::array<TIndexVerdict, 256> alphaVerdict{};
    };
    struct TSpan {
        int32_t left, right, y; // right inclusive
    };

    bool initialize();
    TFrame* getLayerFrame(const TProjectLayer* layer, bool alpha) const;
    int32_t getVisibleIndex(int32_t x, int32_t y, bool alpha) const;
    void prepareVerdicts();
    // kSimple: one layer, no mask, no alpha test; the common case, kept lean.
    template <bool kSimple> bool isMatching(int32_t x, int32_t y) const;
    template <bool kSimple> void fillAllMatching();
    template <bool kSimple> void fillIsolated();
    template <bool kSimple> void expandSpan(TSpan& span) const;
    template <bool kSimple> void scanNeighbourRow(const TSpan& span, int32_t dy);
    // The simple case row by row on raw rows, eight pixels at a time where
    // the map's byte allows.
    void expandSpanSimple(TSpan& span) const;
    void scanNeighbourRowSimple(const TSpan& span, int32_t dy);
    void queueSpan(const TSpan& span);
    bool isSimple() const;

    std::deque<TSpan> FPiecesToProcess;
    TPoint FStartPosition{-1, -1};
    int32_t FTolerance = 0;
    const TBooleanMap* FMask = nullptr;
    bool FIsolate = false;
    TBooleanMap* FMap = nullptr;
    std::vector<TProjectLayer*> FLayersToTest;
    int32_t FStartLayerColorIndex = 0;
    int32_t FStartColorIndex = 0;
    int32_t FStartAlphaIndex = 0;
    TPixel FStartPixel{};
    TFrame* FStartColorFrame = nullptr;
    TFrame* FStartAlphaFrame = nullptr;
    TProjectLayer* FStartLayer = nullptr;
    TPlaneTypeSet FPlanesToProcess;
    int32_t FFrameIndex = 0;
    TRectangle FClipRect;
    TRectangle FTouchedArea;
    int32_t FStopColor = -1;

    std::vector<TTestedLayer> FTested;
    // 1 where the single tested layer's index matches (the simple case).
    std::array<uint8_t, 256> FSimpleMatch{};
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// The first index i in 0 .. high with values[i] == value, else -1.
int32_t indexOf(const std::vector<int32_t>& values, int32_t high, int32_t value);

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "document/project/prProjectSettings.h"

namespace qv {

class TBaseBitmap;
class TColorBlend;
class TFrame;
class TLayerEffectRenderer;
class TProject;
class TProjectLayer;
class TProjectLayerStack;
class TProjectOverlay;
class TTimeLine;

enum class TLayerRenderElement { lrePixels, lreEffects, lreLightTable, lreBrushPreview, lreFloatingPixels };

class TLayerRenderElements {
public:
    TLayerRenderElements() = default;
    TLayerRenderElements(std::initializer_list<TLayerRenderElement> elements) {
        for (auto element : elements)
            include(element);
    }
    bool contains(TLayerRenderElement element) const { return (FBits & bit(element)) != 0; }
    void include(TLayerRenderElement element) { FBits = static_cast<uint8_t>(FBits | bit(element)); }
    void exclude(TLayerRenderElement element) { FBits = static_cast<uint8_t>(FBits & ~bit(element)); }

private:
    uint8_t FBits = 0;
    static uint8_t bit(TLayerRenderElement element) {
        return static_cast<uint8_t>(1u << static_cast<int>(element));
    }
};

// Composes the layers of one frame of a project into a 32-bit work bitmap:
// the background, then every layer from the bottom to the top with its
// onion-skin frames, its effects below and above its pixels, its blend mode
// and opacity, and the project overlays that belong to it. Large areas are
// split into horizontal bands composed in parallel; every band is joined
// before render returns, and the result is the same byte for byte whatever
// the number of bands.
//
// The model must not change while render runs. Everything the bands share
// (the list of layers, their blend modes, the effects' own state) is
// prepared on the calling thread before the bands start.
class TLayerRenderer {
public:
    // Renders nested inside an effect deeper than this draw nothing.
    static constexpr int32_t kMaxRenderDepth = 8;
    // Areas above this many pixels and at least kMinRowsToSplit rows high are split.
    static constexpr int64_t kMaxPixelsOnOneThread = 32000;
    static constexpr int32_t kMinRowsToSplit = 20;
    static constexpr int32_t kMaxBands = 16;
    // A band is composed in slices of about this many pixels.
    static constexpr int32_t kSlicePixels = 32768;

    // The layer stack of the project; the onion-skin settings and timeline
    // are set through their properties until the project carries them.
    explicit TLayerRenderer(TProject* project);
    explicit TLayerRenderer(TProjectLayerStack& layerStack);
    ~TLayerRenderer();
    TLayerRenderer(const TLayerRenderer&) = delete;
    TLayerRenderer& operator=(const TLayerRenderer&) = delete;

    // Draws the project area of frame frameIndex so that its top-left pixel
    // lands at (destX, destY). The area is clipped to the project; the
    // destination position is not shifted by that clipping.
    void render(TBaseBitmap& destinationBitmap, const TRectangle& inProjectArea, int32_t destX,
                int32_t destY);

    // A band of rows: its first row within the area and its height.
    struct TBand {
        int32_t top = 0;
        int32_t height = 0;
    };
    // The bands an area of that size is split into for the core count; one
    // band (the whole area) when it is not split.
    static std::vector<TBand> calculateBands(int32_t areaWidth, int32_t areaHeight, int32_t coreCount,
                                             bool multiThreading);

    // out[k] := row[k * step] for k below count (step at least 1): the
    // indexes of the sampled columns of a row. Reads no byte of the row
    // past the last one sampled.
    static void gatherSampledBytes(const uint8_t* row, int32_t step, int32_t count, uint8_t* out);
    // Whether gatherSampledBytes takes its vector form where the processor
    // has one (the default), or the plain loop: tests compare both.
    static void setVectorGather(bool enabled);

    TLayerRenderElements renderElements{TLayerRenderElement::lrePixels, TLayerRenderElement::lreEffects,
                                        TLayerRenderElement::lreLightTable};
    // True: draw over what the destination holds; false: fill the background first.
    bool additive = false;
    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsVisible;
    // Drawn alone with flsPredefined, even when hidden; not owned.
    TProjectLayer* preselectedLayer = nullptr;
    // 1-based; a negative value draws nothing.
    int32_t frameIndex = -1;
    TLightTableSettings lightTableSettings;
    // Key frames and the selected range of the onion skin; without one every
    // frame counts as a key frame and the range is the whole sequence.
    const TTimeLine* timeLine = nullptr;
    // The preference that allows parallel bands; taken at construction.
    bool enableMultiThreading = false;
    // Overrides the processor count when above 0 (tests, benchmarks).
    int32_t coreCount = 0;
    // How deep this render sits inside effects that render other projects;
    // a nested render (depth above 0) never splits into bands.
    int32_t renderDepth = 0;
    // Above 1: only the rows y of the area with (y - rowPhase) a multiple of
    // rowStep are composed, the destination's other rows are left as they
    // are (a view shrunk by a whole factor samples no other rows). Layers
    // with effects make every row composed, as an effect may read the rows
    // around the one it draws.
    int32_t rowStep = 1;
    int32_t rowPhase = 0;
    // The same for columns: above 1 only the columns x of the area with
    // (x - columnPhase) a multiple of columnStep are composed in the rows
    // composed. Layers with effects, shown onion-skin frames and overlays
    // that draw make every column composed.
    int32_t columnStep = 1;
    int32_t columnPhase = 0;
    // With rows and columns sampled by one step n: when set, and the
    // sampled pixels can be composed on their own (as for columnStep), they
    // are written side by side into this bitmap instead of the destination,
    // project pixel (x, y) at (packedOrigin.x + (x - columnPhase) / n,
    // packedOrigin.y + (y - rowPhase) / n): a view shrunk by n gets its
    // screen pixels directly. Its rows must be plain 32-bit memory holding
    // every packed pixel of the area; render sets packedWritten when it
    // wrote them there, else it composed into the destination as usual.
    TBaseBitmap* packedDestination = nullptr;
    TPoint packedOrigin;
    bool packedWritten = false;

private:
    struct TLayerJob;
    struct TBandState;

    TProjectLayerStack& FLayerStack;
    // One scratch copy of the destination per band, for layers whose pixels
    // an overlay replaces; grown, never shrunk.
    std::vector<std::unique_ptr<TBaseBitmap>> FScratch;

    std::vector<TLayerJob> prepareLayers() const;
    void renderArea(TBandState& band, const std::vector<TLayerJob>& jobs, const TRectangle& inArea,
                    int32_t dx, int32_t dy) const;
    void drawLayer(TBandState& band, const TLayerJob& job, const TRectangle& area, int32_t dx,
                   int32_t dy) const;
    bool drawLightTable(TBandState& band, const TLayerJob& job, const TRectangle& area, int32_t dx,
                        int32_t dy, int32_t& opacity) const;
    void drawFrame(TBandState& band, const TProjectLayer* layer, const TFrame* colorFrame,
                   const TFrame* alphaFrame, std::optional<TColorBGR> lightTableColor,
                   int32_t transparentColor, int32_t opacity, const TRectangle& area, int32_t dx, int32_t dy,
                   const TBaseBitmap* preparedSource) const;
    // Row y of the project, only its count columns from firstColumn on,
    // step apart, composed onto the destination from (dx, dy) on, outStep
    // apart (the same step, or 1 when packed).
    void renderSampledRow(TBandState& band, const std::vector<TLayerJob>& jobs, int32_t y,
                          int32_t firstColumn, int32_t step, int32_t count, int32_t dx, int32_t dy,
                          int32_t outStep) const;
    // Whether the packed pixels of the area fit packedDestination's plain rows.
    bool packedFits(const TRectangle& area) const;
    void restoreReplacedAreas(TBandState& band, const std::vector<TProjectOverlay*>& replacing,
                              const TRectangle& area, int32_t dx, int32_t dy) const;
    void applyEffects(TBandState& band, const TLayerJob& job, bool topLevel, const TRectangle& area,
                      int32_t dx, int32_t dy) const;
    int32_t calculateDeltaFrameIndex(int32_t index, int32_t delta) const;
    TPixelARGB backgroundPixel() const;
};

} // namespace qv

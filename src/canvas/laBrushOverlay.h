#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "document/layers/laProjectOverlay.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBooleanMap;
class TFrame;

// What the brush preview needs of the drawing framework, the current brush
// and the active tool (TBrushPreviewSource; tests give their own). Without a
// source the preview draws and requests nothing. Read from the renderer's
// bands at the same time, so an implementation only reads.
class IBrushPreviewSource {
public:
    virtual ~IBrushPreviewSource() = default;
    // The brush's current colour frame (null: no brush), its alpha frame
    // (null when the brush has no alpha plane) and its transparent index.
    virtual const TFrame* getBrushColorFrame() const = 0;
    virtual const TFrame* getBrushAlphaFrame() const = 0;
    virtual int32_t getBrushTransparentColor() const = 0;
    // The brush's top-left project pixel for the handle position, rounded.
    virtual TPoint getBrushOrigin(const TFloatPoint& handlePosition) const = 0;
    virtual TPaintMode getPaintMode() const = 0;
    virtual bool isTilePlacementToolActive() const = 0;
    // The handle positions of the effective symmetry's copies after the
    // first; empty while it is off.
    virtual std::vector<TFloatPoint> getSymmetricPositions(const TFloatPoint& handlePosition,
                                                           int32_t brushWidth, int32_t brushHeight) const = 0;
    // How far right the stereo copy lies; none while stereo drawing is off.
    virtual std::optional<int32_t> getStereoOffset() const = 0;
    // The project's pixel-selection mask; null without one.
    virtual const TBooleanMap* getSelectionMask() const = 0;
    // The current painting opacity, 0..255, pressure ignored.
    virtual int32_t getPaintingOpacity255() const = 0;
};

// The brush preview: the current brush drawn with the active layer's colour
// table at the cursor, at every symmetric copy and at its stereo copy, cut
// by the pixel selection, at the active layer's place in the composite.
class TBrushOverlay : public TProjectOverlay {
public:
    TBrushOverlay(IBrushPreviewSource* source, TProject* project, std::string id);
    // The overlay keeps the source.
    TBrushOverlay(std::unique_ptr<IBrushPreviewSource> source, TProject* project, std::string id);
    ~TBrushOverlay() override;

    // A source the caller keeps; a source the overlay kept is freed.
    void setSource(IBrushPreviewSource* source);
    IBrushPreviewSource* getSource() const { return FSource; }
    // Stores the position and the brush origin for it; a new origin marks
    // the overlay as changed.
    void setHandlePosition(const TFloatPoint& handlePosition);
    const TFloatPoint& getHandlePosition() const { return FHandlePosition; }

    void prepareRendering() override;
    void render(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, int32_t opacity,
                const TRectangle& inProjectArea, TProjectLayer* layer, int32_t frameIndex) override;
    // The active layer's pixels give way to the brush while it replaces them.
    bool replacesLayerPixels(const TProjectLayer* layer) const override;
    std::unique_ptr<TRectangleList> getRenderAreas() const override;
    // The brush rectangles at the handle position: the brush, its symmetric
    // copies and, with stereo drawing, each of those moved right.
    std::unique_ptr<TRectangleList> calculateBrushAreas() const;

private:
    std::unique_ptr<IBrushPreviewSource> FOwnedSource;
    IBrushPreviewSource* FSource = nullptr;
    TFloatPoint FHandlePosition = TFloatPoint::asEmpty();
    TPoint FBrushOrigin{};

    bool isReplacing() const;
};

} // namespace qv

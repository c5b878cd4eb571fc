#pragma once

#include <cstdint>
#include <memory>

#include "core/apMath2d.h"
#include "core/apRectangle.h"

namespace qv {

class IDrawingAreaView;
class ITransformationMapper;
class ITransformationProvider;
class TBitmapBrush;
class TCanvasTool;
class TFloatingPixelsOverlay;
class TStandardFrameProvider;

// The pointer move of the brush resize and bend tools: at the press the
// pointer is put where the drag is measured from. Where the platform leaves
// the pointer where it was (Wayland), the offset between the real pointer
// and the intended place is kept and taken off every later position, so
// that the drag reads the same as with a moved pointer.
class TBrushDragPointerWarp {
public:
    // Asks the view to move the pointer from `from` (where it is) to `to`.
    void warp(IDrawingAreaView* view, const TFloatPoint& from, const TFloatPoint& to);
    // The position as the tool reads it.
    TFloatPoint apply(const TFloatPoint& pos) const;
    void reset() { FOffset = TFloatPoint::from(0.0, 0.0); }
    const TFloatPoint& getOffset() const { return FOffset; }

private:
    TFloatPoint FOffset = TFloatPoint::from(0.0, 0.0);
};

// What the brush resize and bend tools share around their preview.
class TBrushDragPreview {
public:
    TBrushDragPreview() = delete;
    // The project's "commonFloatingPixels" overlay; null without a project.
    static TFloatingPixelsOverlay* getOverlay(const TCanvasTool& tool);
    // A frame provider over the current brush's planes (not owned), its
    // current frame and transparent index, refreshed; null without a brush.
    static std::shared_ptr<TStandardFrameProvider> createBrushFrameProvider(TBitmapBrush* brush);
    // Points the provider at the brush's planes again (they are replaced
    // when the brush is rebuilt) and refreshes it.
    static void refreshBrushFrameProvider(TStandardFrameProvider& provider, TBitmapBrush& brush);
    // Sets the overlay up to show the brush through the provider and a
    // nearest-neighbour mapper, in the project's active layer only.
    static void setUpOverlay(const TCanvasTool& tool, TFloatingPixelsOverlay& overlay,
                             const std::shared_ptr<TStandardFrameProvider>& frames,
                             const std::shared_ptr<ITransformationProvider>& transformationProvider);
    // Renders every brush frame through the provider into new planes of the
    // map's size and gives them to the brush. False, brush unchanged, when
    // the map is empty or the planes cannot be made or taken.
    static bool applyMapToBrush(TBitmapBrush& brush, TStandardFrameProvider& frames,
                                ITransformationProvider& transformationProvider);
    // A float position floored into 32 bits (clamped).
    static TPoint floorPoint(const TFloatPoint& pos);
    // The views catch up with what changed.
    static void processPendingViewUpdates(const TCanvasTool& tool);
    // The end of a brush drag (finish): without a drag the tool starts
    // afresh; else the change is stored, the displays are cleared, the brush
    // is announced and the last brush-drawing tool comes back (or, without
    // one, the tool is ready for the next drag).
    static void finishDrag(TCanvasTool& tool, bool dragging);
    // Stop: a cancelled drag leaves the tool in place showing the brush as it
    // is; otherwise the last brush-drawing tool comes back unless another
    // tool takes over, and the tool is reset.
    static void stopDrag(TCanvasTool& tool, bool drawing, bool toolSwitch);
};

} // namespace qv

/*
 * Helpers shared by the brush resize and bend tools. They cover the pointer-warp offset, finding
 * the shared floating-pixels overlay, and a frame provider that keeps pointing at the current
 * brush's planes. They also set up the overlay with that provider, render a transformation map
 * into new brush planes, and run the common finish and stop flows. The finish and stop flows call
 * back into the tool's reset, prepare and postProcessAndStoreChanges.
 */
#include "tools/apBrushDragSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laFloatingPixelsOverlay.h"
#include "document/layers/apLayerDataProvider.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apTransformation.h"

namespace qv {

void TBrushDragPointerWarp::warp(IDrawingAreaView* view, const TFloatPoint& from, const TFloatPoint& to) {
    // Clearing first means an offset from an earlier press never carries over.
    reset();
    const bool moved = view != nullptr && view->setMouseCursorTo(to);
    if (!moved && !from.isEmpty() && !to.isEmpty())
        FOffset = TFloatPoint::from(from.Fx - to.Fx, from.Fy - to.Fy);
}

TFloatPoint TBrushDragPointerWarp::apply(const TFloatPoint& pos) const {
    // Empty positions pass through unchanged, so emptiness checks still work after the warp.
    if (pos.isEmpty()) return pos;
    return TFloatPoint::from(pos.Fx - FOffset.Fx, pos.Fy - FOffset.Fy);
}

TFloatingPixelsOverlay* TBrushDragPreview::getOverlay(const TCanvasTool& tool) {
    TProject* project = tool.getActiveProject();
    if (project == nullptr) return nullptr;
    // Null also when the overlay found under that id is not a TFloatingPixelsOverlay.
    return dynamic_cast<TFloatingPixelsOverlay*>(
        project->getLayerStack().getOverlays().find(kCommonFloatingPixelsOverlayId));
}

namespace {

// A provider over the current brush's planes that follows the brush when it
// is rebuilt (its planes replaced, for instance by a new brush size while
// the tool waits): it never reads planes the brush has let go of.
class TFollowingBrushFrameProvider : public TStandardFrameProvider {
public:
    // Every read or store follows the brush first, so it never works on planes the brush has
    // replaced.
    TPlaneTypeSet getEnabledFramePlanes() override {
        follow();
        return TStandardFrameProvider::getEnabledFramePlanes();
    }
    int32_t getFrameCount() override {
        follow();
        return TStandardFrameProvider::getFrameCount();
    }
    TFrame* getFrame(TFrameContainerType planeType) override {
        follow();
        return TStandardFrameProvider::getFrame(planeType);
    }
    void store(TFramePlanes& targetFramePlanes, int32_t firstFrame, int32_t numFrames) override {
        follow();
        TStandardFrameProvider::store(targetFramePlanes, firstFrame, numFrames);
    }
    void refresh() override {
        follow();
        TStandardFrameProvider::refresh();
    }

private:
    void follow() {
        // The flag blocks re-entry: refreshBrushFrameProvider calls refresh, which would call
        // follow again.
        if (FFollowing) return;
        TBitmapBrush* brush = getCurrentBrush();
        TFramePlanes* planes = brush != nullptr ? &brush->getFramePlanes() : nullptr;
        // Same planes pointer, nothing to do. Only a swapped or vanished brush rebuilds the
        // provider.
        if (planes == getSourceFramePlanes()) return;
        FFollowing = true;
        if (brush != nullptr) {
            TBrushDragPreview::refreshBrushFrameProvider(*this, *brush);
        } else {
            // Without a brush the source is cleared and the base refresh runs directly, skipping
            // the overridden refresh.
            setSourceFramePlanes(static_cast<TFramePlanes*>(nullptr));
            TStandardFrameProvider::refresh();
        }
        FFollowing = false;
    }

    bool FFollowing = false;
};

} // namespace

std::shared_ptr<TStandardFrameProvider> TBrushDragPreview::createBrushFrameProvider(TBitmapBrush* brush) {
    if (brush == nullptr) return nullptr;
    auto provider = std::make_shared<TFollowingBrushFrameProvider>();
    refreshBrushFrameProvider(*provider, *brush);
    return provider;
}

void TBrushDragPreview::refreshBrushFrameProvider(TStandardFrameProvider& provider, TBitmapBrush& brush) {
    // The planes, frame index and transparent index are all set before the single refresh that
    // reads them.
    provider.setSourceFramePlanes(&brush.getFramePlanes());
    provider.setActiveFrameIndex(brush.getCurrentFrameIndex());
    provider.setTransparentColorIndex(brush.getTransparentColor());
    provider.refresh();
}

void TBrushDragPreview::setUpOverlay(const TCanvasTool& tool, TFloatingPixelsOverlay& overlay,
                                     const std::shared_ptr<TStandardFrameProvider>& frames,
                                     const std::shared_ptr<ITransformationProvider>& transformationProvider) {
    TProject* project = tool.getActiveProject();
    const TProjectLayer* layer = project != nullptr ? project->getLayerStack().getActiveLayer() : nullptr;
    // Without a project or active layer the layer id is an empty string.
    auto layerData =
        std::make_shared<TSingleLayerDataProvider>(frames, layer != nullptr ? layer->getId() : std::string());
    overlay.setUp(layerData, transformationProvider,
                  std::make_shared<TNearestNeighbourTransformationMapper>());
}

bool TBrushDragPreview::applyMapToBrush(TBitmapBrush& brush, TStandardFrameProvider& frames,
                                        ITransformationProvider& transformationProvider) {
    int32_t width = 0, height = 0;
    // The target size comes from the provider; without one nothing is allocated and the brush is
    // untouched.
    if (!getTransformationTargetSize(transformationProvider, width, height)) return false;
    const int32_t count = brush.getFrameCount();
    std::unique_ptr<TFramePlanes> planes;
    try {
        planes = std::make_unique<TFramePlanes>(false);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new planes keep the brush's plane types and frame count, at the map's width and height.
    if (!planes->setDimensions(brush.getFramePlanes().getFramePlanes(), width, height, count)) return false;
    // One mapper for every frame: it prepares the map once, at the first.
    // It reads the brush's own frames: the frame provider would copy each
    // of them first.
    TNearestNeighbourTransformationMapper mapper(count > 1);
    TFramePlanes& source = brush.getFramePlanes();
    const int32_t transparent = frames.getTransparentColorIndex();
    // Frames are numbered from 1. Each one's indexed-colour and alpha frames are mapped into the
    // same-numbered frame of the new planes.
    for (int32_t i = 1; i <= count; ++i)
        mapper.transformFrames(transformationProvider, source.getFrame(TFrameContainerType::fctIndexedColor, i),
                               source.getFrame(TFrameContainerType::fctAlpha, i), transparent, *planes, i);
    // The new planes go to the brush as they are (it checks their limits).
    const bool applied = brush.replaceFramePlanes(std::move(planes));
    // Runs whether or not the brush took the planes, so the provider points at whatever planes the
    // brush now holds.
    refreshBrushFrameProvider(frames, brush);
    return applied;
}

TPoint TBrushDragPreview::floorPoint(const TFloatPoint& pos) {
    auto floorInt = [](double v) -> int32_t {
        // NaN becomes 0. Clamping before the cast keeps out-of-range values defined, and flooring
        // sends negatives down: (-0.5, 3.9) gives (-1, 3).
        if (v != v) return 0;
        return static_cast<int32_t>(std::clamp(std::floor(v), double(INT32_MIN), double(INT32_MAX)));
    };
    return TPoint{floorInt(pos.Fx), floorInt(pos.Fy)};
}

void TBrushDragPreview::processPendingViewUpdates(const TCanvasTool& tool) {
    if (TDrawingFramework* framework = tool.getDrawingFramework()) framework->processPendingViewUpdates();
}

void TBrushDragPreview::finishDrag(TCanvasTool& tool, bool dragging) {
    // With no drag, the tool is rebuilt as it was, with no change stored.
    if (!dragging) {
        tool.reset();
        tool.prepare();
        return;
    }
    // The store runs before reset because reset drops the providers the store needs.
    tool.postProcessAndStoreChanges();
    tool.reset();
    processAppEventNow(std::make_unique<TObjectStartEndInfoEvent>());
    processAppEventNow(std::make_unique<TObjectSizeInfoEvent>());
    if (TBitmapBrush* brush = getCurrentBrush())
        processAppEventNow(std::make_unique<TBrushModificationEvent>(brush, true));
    if (TToolManager* manager = getToolManager()) manager->gotoLastBrushDrawTool(false);
    // Without a tool to go back to, the tool stays ready for the next drag.
    if (tool.getActive()) tool.prepare();
    processPendingViewUpdates(tool);
}

void TBrushDragPreview::stopDrag(TCanvasTool& tool, bool drawing, bool toolSwitch) {
    // A cancel mid-drag only rebuilds the preview; a tool switch or a stop outside a drag falls
    // through to the reset.
    if (drawing && !toolSwitch) {
        // The drag is dropped; the tool stays, showing the brush as it is now.
        tool.prepare();
        processPendingViewUpdates(tool);
        return;
    }
    // Going back to the last brush tool happens only for an active tool and not during a switch,
    // where another tool is already taking over.
    if (tool.getActive() && !toolSwitch)
        if (TToolManager* manager = getToolManager()) manager->gotoLastBrushDrawTool(false);
    tool.reset();
}

} // namespace qv

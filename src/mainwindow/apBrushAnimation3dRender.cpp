/*
 * Renders a brush travelling through 3D space into a range of frames of the project's active
 * layer, as one combined undo step. The static helpers map each drawn frame i to a step through
 * motionStep3d, and each step to a pose interpolated between the start and end poses. render grows
 * the project when the range passes its last frame and can clear the range. For each frame it
 * poses the brush quad, projects its corners to 2D, maps the brush picture onto that quad in a
 * reused render brush, paints it through a paint-mode handler and stores the frame in a
 * multi-frame undo record. Finally the active frame is set back.
 */
#include "mainwindow/apBrushAnimation3dRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apFrameUtils.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apFrameProvider.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "pixeldata/apScaling.h"
#include "tools/apFourPointTransformation.h"
#include "tools/apFourPointTransformationProvider.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeDrawHandler.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/apTransformation.h"

namespace qv {

namespace {

// Shows an error box through the application event queue; when there is no queue, nothing is
// shown.
void ba3dErrorBox(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// Fills the render brush with the brush mapped onto the transformation's
// quad; answers the project position of the render brush's top-left, or
// false when the quad lies outside the project.
bool ba3dRenderTransformedBrush(TBitmapBrush& renderBrush, TBitmapBrush& brush, TProject& project,
                                int32_t frame, const TFourPointTransformation& transformation,
                                const TBrushAnimation3dSettings& settings, TPoint& position) {
    // Only the part of the quad's target area inside the project is rendered; a quad wholly
    // outside returns false, and that frame is skipped without an error.
    TRectangle area = transformation.getTargetArea();
    area.clip(project.getSizeAsRectangle());
    if (area.isEmpty()) return false;
    TStandardFrameProvider source;
    source.setSourceFramePlanes(&brush.getFramePlanes());
    source.setTransparentColorIndex(brush.getTransparentColor());
    source.setActiveFrameIndex(brush.getCurrentFrameIndex());
    // With scale3x the source frame is enlarged by the processor, so its size can differ from the
    // brush size; resizeSource below gives the copied transformation the size the source actually
    // delivers.
    if (settings.scale3x) source.setFrameProcessor(std::make_shared<TScale3xFrameProcessor>());
    source.refresh();
    if (source.getFrameWidth() <= 0 || source.getFrameHeight() <= 0) return false;
    // The caller's transformation is left unchanged; only the copy gets the new source size.
    TFourPointTransformation copy;
    copy.assign(transformation);
    copy.resizeSource(TPoint{source.getFrameWidth(), source.getFrameHeight()});
    TFreeFourPointTransformationProvider provider(
        copy, settings.perspective ? TTransformationType::ttPerspective : TTransformationType::ttLinear);
    provider.update(area, true);
    if (provider.hasFailed()) return false;
    // One render frame covers exactly the clipped area, so position below is that area's top-left
    // corner.
    if (!renderBrush.resize(area.width, area.height, 1, brush.getFramePlanes().getFramePlanes()))
        return false;
    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    if (layer == nullptr) return false;
    const TFrame* target = layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, frame);
    TFrame* colour = renderBrush.getFrame(TFrameContainerType::fctIndexedColor, 1);
    if (target == nullptr || colour == nullptr) return false;
    // Gives the render frame the target frame's palette, so its colour indexes mean the same
    // colours as the layer it is painted into.
    colour->setPalette(*target->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
    // The render brush is reused for every frame, so it is cleared before mapping; otherwise
    // pixels the mapper does not write would keep the previous frame's picture.
    renderBrush.clearFrames();
    std::unique_ptr<ITransformationMapper> mapper;
    if (settings.bilinear)
        mapper = std::make_unique<TBilinearTransformationMapper>();
    else
        mapper = std::make_unique<TNearestNeighbourTransformationMapper>();
    mapper->transform(provider, source, renderBrush.getFramePlanes(), 1);
    position = area.getTopLeft();
    return true;
}

} // namespace

int32_t TBrushAnimation3dRender::frameCount(const TBrushAnimation3dSettings& settings) {
    // The range counts both ends in either direction: 2..5 and 5..2 each give 4 frames.
    return std::abs(settings.lastFrame - settings.firstFrame) + 1;
}

int32_t TBrushAnimation3dRender::stepCount(const TBrushAnimation3dSettings& settings) {
    const int32_t n = frameCount(settings);
    // With cycle and more than one frame, one extra step is added so that the last frame stops one
    // step short of the end pose. For example, 4 frames give 5 steps, and the poses fall at 0,
    // 1/4, 2/4 and 3/4 of the way.
    return settings.cycle && n > 1 ? n + 1 : n;
}

int32_t TBrushAnimation3dRender::stepOf(const TBrushAnimation3dSettings& settings, int32_t i) {
    const int32_t v = motionStep3d(settings.motion, i, stepCount(settings));
    // A step that motionStep3d places past the drawn frames answers -1, and render stops there.
    return v >= frameCount(settings) ? -1 : v;
}

TBrushPose3d TBrushAnimation3dRender::poseOfStep(const TBrushAnimation3dSettings& settings, int32_t step) {
    const int32_t n = frameCount(settings);
    // A single frame takes the start pose; this also avoids dividing by stepCount - 1, which would
    // be 0.
    if (n < 2) return TBrushPose3d{settings.startPosition, settings.startRotation};
    // For example, 5 frames without cycle give 5 steps, so step 2 lies at 0.5; with cycle there
    // are 6 steps, so step 4 lies at 0.8.
    const double fraction = double(step) / double(stepCount(settings) - 1);
    auto between = [fraction](const TPoint3& from, const TPoint3& to) {
        return TPoint3{from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction,
                       from.z + (to.z - from.z) * fraction};
    };
    return TBrushPose3d{between(settings.startPosition, settings.endPosition),
                        between(settings.startRotation, settings.endRotation)};
}

TBrushAnimation3dPaint TBrushAnimation3dRender::currentPaint() {
    // Any part whose framework or shared values are missing keeps the defaults of
    // TBrushAnimation3dPaint.
    TBrushAnimation3dPaint paint;
    if (TDrawingFramework* framework = getDrawingFramework()) paint.paintMode = framework->getPaintMode();
    if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) {
        paint.opacity255 = values->getOpacity255(false);
        paint.backgroundColor = uint8_t(values->getBackgroundDrawingColor());
    }
    return paint;
}

bool TBrushAnimation3dRender::render(TProject& project, TBitmapBrush& brush,
                                     const TBrushAnimation3dSettings& settings,
                                     const TBrushAnimation3dPaint& paint,
                                     const std::function<bool()>& keepGoing,
                                     const std::function<void(int32_t)>& progress) {
    const int32_t first = settings.firstFrame;
    const int32_t n = frameCount(settings);
    // A backward range such as 8..5 gives direction 0, so every step is drawn into firstFrame.
    const int32_t direction = settings.lastFrame > first ? 1 : 0;
    const int32_t needed = std::max(first, settings.lastFrame);
    // Both ends must be at least 1, and the highest end may not exceed kMaxFrameCount. A failure
    // here returns before anything is changed.
    if (first < 1 || settings.lastFrame < 1 || needed > TProject::kMaxFrameCount) return false;
    if (project.getLayerStack().getActiveLayerWithFrames() == nullptr) return false;
    if (progress) progress(0);
    TOperationHistory& history = project.getOperationHistory();
    // Opens a combined operation so that frame insertion, clearing and drawing undo together;
    // every later return closes it first.
    history.openCombinedOperation();

    const int32_t oldCount = project.getFrameCount();
    if (oldCount < needed) {
        // The insertion is recorded before the project grows. For example, 10 frames and needed 14
        // insert 4 frames starting at frame 11.
        auto insertion = std::make_unique<TMultiLayerOperation>(&history, "", oldCount + 1, needed - oldCount,
                                                                TMultiLayerOperationType::mlotInsertFrame);
        bool grown = false;
        if (insertion->store()) {
            try {
                grown = project.setFrameCount(needed);
            } catch (const std::bad_alloc&) {
                grown = false;
            }
            if (!grown) {
                if (project.getFrameCount() != oldCount) project.setFrameCount(oldCount);
                ba3dErrorBox(getText("STRING_CONST.000C"));
            }
        }
        if (!grown) {
            history.closeCombinedOperation();
            if (progress) progress(100);
            return false;
        }
        history.append(std::move(insertion));
        // The new frames start empty in every layer; undo removes them.
        for (int32_t frame = oldCount + 1; frame <= needed; ++frame)
            project.getLayerStack().clearFrame(frame, false);
    }

    // The frame centre is the origin the posed quad is projected around.
    const TFloatPoint frameCenter{project.getWidth() / 2.0, project.getHeight() / 2.0};
    // The loop moves the active frame, so the user's frame is saved here and restored at the end.
    const int32_t rememberedFrame = project.getActiveFrameIndex();
    project.setUnsavedChanges(true);
    TBrush3dPos quad = TBrush3dPos::fromPixels(brush.getWidth(), brush.getHeight());
    quad.update();

    TBitmapBrush renderBrush;
    renderBrush.assignSettings(brush);
    renderBrush.handle.handleType = TBrushHandleType::bhtCenter;

    if (settings.clearFrames) {
        // Only frames the project has are cleared: a range drawn backwards
        // into its first frame does not reach past the last one.
        const int32_t last = std::min(first + n - 1, project.getFrameCount());
        TFrameUtils::clearFrames(project, first, last, TFrameLayerSelection::flsCurrent, -1, true);
    }
    project.backupActiveFrameData();

    // A single record collects every frame the loop modifies; it is appended to the history only
    // when it holds changes and no store failed.
    auto record = std::make_unique<TMultiFrameOperation>(&history, "",
                                                         TMultiFrameOperationType::mfotModification, false);
    record->beginStorage();
    TPaintModeDrawHandler handler;
    handler.setPaintModeSettings(getPaintModeSettings());
    handler.setOpacity255(paint.opacity255);
    handler.setForegroundColor(brush.getColor());
    handler.setBackgroundColor(paint.backgroundColor);
    // The handler is prepared once for the render brush; each frame then only paints at its own
    // position and finalizes the stroke.
    handler.prepare(&project, &renderBrush, TPoint{0, 0}, paint.paintMode, false, false);
    handler.prepareStroke();

    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    bool failed = false;
    for (int32_t i = 0; i < n && !failed; ++i) {
        // Progress is divided by n + 1 so the loop never reports 100 itself: 4 frames report 0,
        // 20, 40 and 60, and 100 comes after the undo bookkeeping.
        if (progress) progress(int32_t(int64_t(i) * 100 / (n + 1)));
        const int32_t step = stepOf(settings, i);
        if (step < 0) break;
        const int32_t frame = first + i * direction;
        if (frame != project.getActiveFrameIndex()) project.setActiveFrameIndex(frame);
        // The modification map is cleared for each frame, so each frame starts tracking its
        // changes afresh before it is drawn and stored.
        project.clearModificationMap();
        const TBrushPose3d pose = poseOfStep(settings, step);
        const TBrush3dPos placed = quad.posed(pose.position, pose.rotation, settings.brushHandle);
        // A pose that is not visible draws nothing, but the loop still asks keepGoing and advances
        // the brush animation for that frame.
        if (placed.isVisible()) {
            const TBrush2dPos projected = placed.to2d().toFramePositions(frameCenter);
            using THandle = TFourPointTransformation::THandleType;
            TFourPointTransformation transformation;
            const TPoint size{brush.getWidth(), brush.getHeight()};
            // The transformation starts from the brush size as both source and target, and then
            // each corner is moved onto its projected point.
            transformation.initialize(projected.topLeft, size, size);
            transformation.setPosition(THandle::hetTopLeft, projected.topLeft);
            transformation.setPosition(THandle::hetTopRight, projected.topRight);
            transformation.setPosition(THandle::hetBottomRight, projected.bottomRight);
            transformation.setPosition(THandle::hetBottomLeft, projected.bottomLeft);
            TPoint position{0, 0};
            if (ba3dRenderTransformedBrush(renderBrush, brush, project, frame, transformation, settings,
                                           position)) {
                handler.paintBrush(position);
                handler.finalizeStroke();
                // Pixels outside an enabled pixel selection are restored, so drawing only changes
                // the selection.
                if (project.isPixelSelectionEnabled())
                    project.restoreNotInPixelSelection(frame, project.getSizeAsRectangle());
                if (!record->store(layer->getId(), frame, project.getSizeAsRectangle(),
                                   project.getLayerStack().getEnabledPlanes())) {
                    // When the undo data for a frame cannot be stored, that frame is restored and
                    // the loop ends; the record is then reverted below.
                    project.restoreFrameData(layer, frame, project.getSizeAsRectangle());
                    failed = true;
                }
            }
            // In cycle mode the render brush takes the next gradient colour for every visible
            // frame, but only when that index fits in 0..255.
            if (paint.paintMode == TPaintMode::PMCycle)
                if (TGradient* gradient = project.getGradients().getSelectedGradient()) {
                    const int32_t next = gradient->getCycledNextPaletteIndex(true);
                    if (next >= 0 && next <= 255)
                        renderBrush.setColors(uint8_t(next), renderBrush.getTransparentColor());
                }
        }
        // keepGoing is asked after a frame is drawn, so a stop keeps the frame just drawn inside
        // the undo step.
        if (keepGoing && !keepGoing()) break;
        // The brush animation advances once for every frame the loop goes through, visible or not.
        brush.playAnimBrush();
    }
    record->endStorage();
    if (failed) {
        // The record said why; no drawn frame stays without its undo.
        if (!record->revert()) ba3dErrorBox(getText("STRING_CONST.general.error.notPossible"));
    } else if (record->getContainsChanges()) {
        history.append(std::move(record));
    }
    history.closeCombinedOperation();
    // Restoring the remembered frame is followed by a fresh backup of its data for later edits.
    project.setActiveFrameIndex(rememberedFrame);
    project.backupActiveFrameData();
    if (progress) progress(100);
    // A stop by keepGoing or by a negative step still returns true; only a failed undo store
    // returns false here.
    return !failed;
}

} // namespace qv

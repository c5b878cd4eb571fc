/*
 * Runs the extended editing of a bounding-rectangle shape: enter sets up a four-point
 * transformation handler over the rectangle on the project's canvas element stack, and while in
 * mmExtended the width, height, centre and angle come from the handler's transformation instead of
 * the shape definition. A history bookmark set at enter lets refusesUndo, in extended mode only,
 * stop undo steps, and leave tears the handler down and drops the handle steps.
 * processExtendedModeEvent receives app events and drives preview revert and redraw through the
 * caller's hooks, with redrawPending held by the caller between an undo or redo and the next
 * cursor refresh.
 */
#include "tools/apShapeEditSession.h"

#include <cmath>
#include <string>

#include "canvas/apCanvasElementStack.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/apBoundingRectangleDefinition.h"

namespace qv {

namespace shapeedit {

// The framework's per-project parts stack wins; the project's own stack is used when no framework
// or parts exist.
TCanvasElementStack* shapeEditElementStack(TProject& project) {
    TDrawingFramework* framework = getDrawingFramework();
    if (framework != nullptr && framework->getProjectParts() != nullptr)
        return framework->getProjectParts()->getCanvasElementStack(project);
    return project.getCanvasElementStack();
}

int32_t shapeEditSize(double edgeDistance) {
    // Counts both end pixels of an edge distance; the small epsilon lifts values just under a
    // half, e.g. 3.5 minus 1e-9 gives 5 rather than 4, and 3.0 gives 4.
    return static_cast<int32_t>(std::round(edgeDistance + 1 + 1e-6));
}

} // namespace shapeedit

TShapeEditSession::TShapeEditSession()
    : FHandler(std::make_unique<TFourPointTransformationHandler>(
          TFourPointTransformationHandler::TMode::fptmOrthogonalResizeAndCenteredRotateOnly)) {
    FHandler->setEnableEdgeLines(false);
}

TShapeEditSession::~TShapeEditSession() = default;

int32_t TShapeEditSession::getShapeWidth(const TBoundingRectangleDefinition& definition) const {
    if (isExtended())
        return shapeedit::shapeEditSize(FHandler->getTransformation().getHorizontalEdgeDistance());
    return definition.getTopLeftAlignedRectangle().width;
}

int32_t TShapeEditSession::getShapeHeight(const TBoundingRectangleDefinition& definition) const {
    if (isExtended())
        return shapeedit::shapeEditSize(FHandler->getTransformation().getVerticalEdgeDistance());
    return definition.getTopLeftAlignedRectangle().height;
}

TFloatPoint TShapeEditSession::getShapeCenter(const TBoundingRectangleDefinition& definition) const {
    if (isExtended()) return FHandler->getTransformation().getEdgeCenterDiagonalsCrossPoint();
    return definition.getCenterPosition();
}

TFloatPoint TShapeEditSession::getShapeRotationTarget(const TBoundingRectangleDefinition& definition) const {
    TFloatPoint target;
    if (isExtended()) {
        target =
            FHandler->getTransformation().getPosition(TFourPointTransformation::THandleType::hetRightCenter);
    } else {
        const TRectangle& r = definition.getTopLeftAlignedRectangle();
        // Outside extended mode the target is the right edge's last pixel at mid-height, pointing
        // horizontally from the centre.
        target = TFloatPoint::from(double(r.left) + r.width - 1, double(r.top) + double(r.height) / 2);
    }
    // A target equal to the centre would leave no direction for the angle, so it is moved one unit
    // right.
    if (target.equals(getShapeCenter(definition), 1e-6)) target = target.addX(1);
    return target;
}

float TShapeEditSession::getShapeAngle(const TBoundingRectangleDefinition& definition) const {
    return static_cast<float>(
        TFloatPointMath::getAngle(getShapeCenter(definition), getShapeRotationTarget(definition)));
}

bool TShapeEditSession::enter(TProject& project, const TRectangle& rectangle) {
    TCanvasElementStack* stack = shapeedit::shapeEditElementStack(project);
    // No stack or an empty rectangle returns false and leaves the mode and bookmark as they were.
    if (stack == nullptr || rectangle.isEmpty()) return false;
    // Set before the handler appears, so later undo checks count from this point.
    FBookmark.set(project);
    FMode = TModificationMode::mmExtended;
    FHandler->setup(*stack, TFloatPoint::from(rectangle.getTopLeft()), rectangle.getSizeAsPoint(),
                    rectangle.getSizeAsPoint());
    FHandler->getTransformation().moveCorners(TFloatPoint::from(0.1, 0.1));
    FHandler->showCanvasElements();
    FHandler->enableElements();
    FHandler->refresh();
    return true;
}

void TShapeEditSession::leave(TProject* project) {
    // tearDown runs only in extended mode; the mode reset and dropping of handle steps happen
    // either way, with the project pointer passed through as given.
    if (isExtended()) FHandler->tearDown();
    FMode = TModificationMode::mmInitialAreaSelection;
    FBookmark.dropHandleSteps(project);
}

bool TShapeEditSession::refusesUndo(const TOperationHistory& history) const {
    return isExtended() && FBookmark.refusesUndo(history);
}

std::string TShapeEditSession::getHint() const {
    return handleEditHint(*FHandler, "STRING_CONST.tool.boundingRectangleShapeTool.transform.usage.hint");
}

bool TShapeEditSession::processExtendedModeEvent(TAppEvent& event, bool& redrawPending,
                                                 const TPreviewHooks& hooks) {
    // Every history event is consumed; a before-undo the bookmark refuses is aborted before the
    // preview is touched.
    if (auto* history = dynamic_cast<TOperationHistoryEvent*>(&event)) {
        const TOperationEventType type = history->operationEventType;
        if (type == TOperationEventType::oetBeforeUndo && history->operationHistory != nullptr &&
            refusesUndo(*history->operationHistory)) {
            history->abortOperation = true;
            return true;
        }
        if (type == TOperationEventType::oetBeforeUndo || type == TOperationEventType::oetBeforeRedo) {
            // The history copies the frame after the step: the preview comes
            // back with the cursor refresh that follows.
            hooks.revertAll();
            redrawPending = true;
        }
        return true;
    }
    // The cursor refresh is where a preview deferred by an undo or redo is drawn again, once.
    if (dynamic_cast<TCursorRefreshEvent*>(&event) != nullptr) {
        if (redrawPending) {
            redrawPending = false;
            hooks.redraw();
        }
        return true;
    }
    if (auto* triggered = dynamic_cast<TTransformationOperationTriggered*>(&event)) {
        // A separately modified transformation is read back into the handler and announced; other
        // operation kinds are consumed unchanged.
        if (triggered->FOperation ==
            TTransformationOperationTriggered::TOperation::opTransformationModifiedSeparately) {
            handler().updateTransformation();
            handler().fireChangeEvent();
        }
        return true;
    }
    if (auto* projectEvent = dynamic_cast<TProjectEvent*>(&event)) {
        using P = TProjectEventElements;
        const TProjectEventElementsSet elements = projectEvent->getElements();
        // The preview is fully reverted before a frame or layer switch and redrawn after it, with
        // view updates flushed each time, so it is painted on the newly active frame or layer.
        if (elements.contains(P::peBeforeActiveFrameChange) ||
            elements.contains(P::peBeforeActiveLayerChange)) {
            hooks.revertAll();
            hooks.processPendingViewUpdates();
        }
        if (elements.contains(P::peActiveFrameChanged) || elements.contains(P::peActiveLayerChanged)) {
            hooks.redraw();
            hooks.processPendingViewUpdates();
        }
        return true;
    }
    if (auto* ui = dynamic_cast<TUiUpdateEvent*>(&event)) {
        // Only modified preview pixels are reverted before a paint-mode update; other UI updates
        // fall through to false so the caller handles them.
        if (ui->getElements().contains(TUiUpdateElements::ueBeforePaintModeSettingUpdate)) {
            hooks.revertModified();
            return true;
        }
    }
    return false;
}

} // namespace qv

/*
 * Builds the three brush transformation tools on the shared four-point pixel transformation base.
 * Each constructor passes the handler mode that limits what the handles may do, applies the common
 * flags, marks the brush as the source and then resets. The reset therefore runs with the mode,
 * flags and source type already in place.
 */
#include "tools/apBrushTransformationTools.h"

namespace qv {

namespace brushtransformationtools {

using THandlerMode = TFourPointTransformationHandler::TMode;

// The flags every brush transformation tool shares: it needs a visible
// layer with frames to stamp into, locked or not.
void configureBrushTransformationTool(TAbstractFourPointPixelTransformationTool& tool) {
    tool.setRespectLayerVisibility(true);
    tool.setRequiresLayerWithFrames(true);
    tool.setAutoScroll(true);
    tool.setSupportsDoubleClick(false);
    // An empty restriction set puts no workspace limits on these tools.
    tool.setWorkSpaceRestrictions(TCanvasTool::TWorkspaceRestrictions{});
}

} // namespace brushtransformationtools

using brushtransformationtools::configureBrushTransformationTool;
using brushtransformationtools::THandlerMode;

TFreeFourPointBrushTransformationTool::TFreeFourPointBrushTransformationTool(
    TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmFree) {
    configureBrushTransformationTool(*this);
    FSourceType = TSourceType::stBrush;
    // Only the free tool sets a corner snap mode, which snaps a corner while it is being moved;
    // the rotation and skew tools keep the handler's default.
    FFourPointTransformationHandler->setCornerSnapMode(
        TFourPointTransformationHandler::TCornerSnapMode::csmOnCornerMove);
    // Reset runs last so that it sees the source type set just above.
    reset();
}

TBrushRotationTool::TBrushRotationTool(TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmRotateOnly) {
    configureBrushTransformationTool(*this);
    FSourceType = TSourceType::stBrush;
    reset();
}

TBrushSkewTool::TBrushSkewTool(TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmSkewOnly) {
    configureBrushTransformationTool(*this);
    FSourceType = TSourceType::stBrush;
    reset();
}

} // namespace qv

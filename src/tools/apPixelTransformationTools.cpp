/*
 * Builds the four canvas pixel-transformation tools on the shared four-point base class. Each
 * constructor passes the handler mode that limits what the handles may do, applies the common
 * canvas flags, and sets the canvas as the source. Each then calls reset last, so reset runs with
 * these settings already in place. Only the free tool changes the corner snap mode.
 */
#include "tools/apPixelTransformationTools.h"

namespace qv {

namespace pixeltransformationtools {

using THandlerMode = TFourPointTransformationHandler::TMode;

// The flags every canvas transformation tool shares: it transforms whatever
// the floating selection holds, whatever the active layer is.
void configureCanvasTransformationTool(TAbstractFourPointPixelTransformationTool& tool) {
    tool.setRespectLayerVisibility(false);
    tool.setRequiresLayerWithFrames(false);
    tool.setSupportsDoubleClick(false);
    tool.setAutoScroll(true);
    // A default-constructed restriction set replaces whatever restrictions the base class set up.
    tool.setWorkSpaceRestrictions(TCanvasTool::TWorkspaceRestrictions{});
}

} // namespace pixeltransformationtools

using pixeltransformationtools::configureCanvasTransformationTool;
using pixeltransformationtools::THandlerMode;

TFreeFourPointFloatingSelectionTransformationTool::TFreeFourPointFloatingSelectionTransformationTool(
    TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmFree) {
    configureCanvasTransformationTool(*this);
    FSourceType = TSourceType::stCanvas;
    // Corners snap only while a corner is moved; the rotate, scale and skew tools keep the base
    // class's snap mode.
    FFourPointTransformationHandler->setCornerSnapMode(
        TFourPointTransformationHandler::TCornerSnapMode::csmOnCornerMove);
    reset();
}

TPixelRotationTool::TPixelRotationTool(TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmRotateOnly) {
    configureCanvasTransformationTool(*this);
    FSourceType = TSourceType::stCanvas;
    reset();
}

TPixelScaleTool::TPixelScaleTool(TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmResizeOnly) {
    configureCanvasTransformationTool(*this);
    FSourceType = TSourceType::stCanvas;
    reset();
}

TPixelSkewTool::TPixelSkewTool(TDrawingFramework* drawingFramework)
    : TAbstractFourPointPixelTransformationTool(drawingFramework, THandlerMode::fptmSkewOnly) {
    configureCanvasTransformationTool(*this);
    FSourceType = TSourceType::stCanvas;
    reset();
}

} // namespace qv

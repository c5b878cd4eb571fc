/*
 * Maps each tool to the settings frame the tool-options window shows and the options that frame
 * enables, bounds that window's height, and decides whether picking up a brush from the selected
 * layers needs a merge warning. All three are free functions with no shared state.
 */
#include "toolwindows/apToolOptionsTable.h"

#include <algorithm>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"

namespace qv {

// Tools sharing a frame differ only in their option set: a rectangle and a polygon both get
// tfLine, but only the polygon enables even stepping and pixel-perfect drawing. Any tool not
// listed gets tfNone with no options.
TToolSettingsFrameChoice toolSettingsFrameFor(TToolIdentifier toolId) {
    using T = TToolIdentifier;
    using F = TToolSettingsFrame;
    using O = TToolSettingsOption;
    switch (toolId) {
    case T::tlPaintContinuous:
        return {F::tfContinuousPaint, {}};
    case T::tlPaintDotted:
        return {F::tfSingleDotSpacing, {}};
    case T::tlOval:
    case T::tlRectangle:
        return {F::tfLine, {O::allowExtendedEdit}};
    case T::tlline:
    case T::tlCurve:
        return {F::tfLine, {O::allowEvenStepping}};
    case T::tlPolygon:
        return {F::tfLine, {O::allowEvenStepping, O::allowPixelPerfectDrawing}};
    case T::tlFilledOval:
    case T::tlFilledRectangle:
        return {F::tfFill, {O::paintModeAvailable, O::extendedEditModeAvailable}};
    case T::tlFilledPolygon:
        return {F::tfFill, {O::paintModeAvailable, O::autoCloseOptionAvailable}};
    case T::tlfloodfill:
        return {F::tfFill, {O::paintModeAvailable, O::floodFill, O::stopOnVisibleLayersOptionAvailable}};
    case T::tlMagnify:
        return {F::tfMagnify, {}};
    case T::tlPipette:
    case T::tlStencilDefinition:
        return {F::tfPipette, {}};
    case T::tlRectangularBrushPickup:
        return {F::tfBrushPickup, {O::assignBrushHandleOptionAvailable}};
    case T::tlPolygonalBrushPickup:
        return {F::tfBrushPickup, {O::autoCloseOptionAvailable}};
    case T::tlSpray:
        return {F::tfSpray, {}};
    case T::tlMagicWandBrushPickup:
        return {F::tfMagicWandBrushPickup, {}};
    case T::tlCrop:
        return {F::tfCrop, {}};
    case T::tlRectangleSelection:
    case T::tlOvalSelection:
        return {F::tfShapeSelection, {}};
    case T::tlPolygonSelection:
        return {F::tfPolygonSelection, {}};
    case T::tlMagicWandSelection:
        return {F::tfMagicWandSelection, {}};
    case T::tlMoveLayer:
        return {F::tfMoveLayer, {}};
    case T::tlFourPointBrushTransformation:
    case T::tlFourPointPixelTransformation:
        // Only these two four-point tools enable the transformation mode; rotation drops it, and
        // skew and scale keep just processing and meta transform.
        return {F::tfFourPointTransformation,
                {O::fptoTransformationMode, O::fptoProcessing, O::fptoReferencePoint, O::fptoMetaTransform,
                 O::fptoExtra}};
    case T::tlRotateBrush:
    case T::tlRotatePixels:
        return {F::tfFourPointTransformation,
                {O::fptoProcessing, O::fptoReferencePoint, O::fptoMetaTransform, O::fptoExtra}};
    case T::tlSkewBrush:
    case T::tlScalePixels:
    case T::tlSkewPixels:
        return {F::tfFourPointTransformation, {O::fptoProcessing, O::fptoMetaTransform}};
    default:
        return {F::tfNone, {}};
    }
}

int32_t toolOptionsPreferredHeight(int32_t precalculated) {
    // Holds the height between 150 and 270: 100 gives 150, 400 gives 270, 200 stays 200.
    return std::clamp(precalculated, 150, 270);
}

bool isBrushPickupMergeWarningNeeded(const TProjectLayerStack& layers, TFrameLayerSelection selection) {
    using TLT = TProjectLayer::TLayerType;
    // Only multi-frame and single-frame layers of the selection count, layers inside selected
    // groups included.
    const TProjectLayerStack::TLayerList chosen =
        layers.getLayers(selection, {TLT::ltMultiFrame, TLT::ltSingleFrame},
                         {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    // A pickup from fewer than two layers merges nothing, so there is nothing to warn about.
    if (chosen.size() < 2) return false;
    const bool onePalette = layers.scanIfLayerColorPalettesEqual();
    const bool fullOpacity = TProjectLayerStack::haveAllLayersFullOpacity(chosen);
    const bool noEffects = !layers.hasEffectsToBeRendered();
    // No warning only when the stack's palettes are equal, every chosen layer has full opacity and
    // no effects are to be rendered; any one of these failing gives true.
    return !(onePalette && fullOpacity && noEffects);
}

} // namespace qv

/*
 * Tests the tool-tab rules: which settings frame and which exact option set each tool identifier
 * maps to, the clamp on the options pane's preferred height, and when picking up a brush from
 * several layers needs a merge warning. The first test walks kTable, whose row index must equal
 * each identifier's value, and compares every row with toolSettingsFrameFor. The height test
 * checks fixed and random offers against a clamp to 150 through 270. The fixture builds an 8 by 8
 * indexed-colour stack of two layers, then changes palettes, opacity and visibility between calls
 * to isBrushPickupMergeWarningNeeded.
 */
#include "toolwindows/apToolOptionsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

using namespace qv;

namespace qvtest_tool_options_table {

using T = TToolIdentifier;
using F = TToolSettingsFrame;
using O = TToolSettingsOption;

// One expected row: a tool, the settings frame its tab shows, and exactly the options that frame
// offers it.
struct TRow {
    T tool;
    F frame;
    TToolSettingsOptions options;
};

// The full option set shared by the two four-point transformation tools; the rotate, scale and
// skew tools get subsets of it.
const TToolSettingsOptions kAllFourPoint{O::fptoTransformationMode, O::fptoProcessing, O::fptoReferencePoint,
                                         O::fptoMetaTransform, O::fptoExtra};

// Every tool identifier, first to last, with what the tool tab shows for it.
const std::vector<TRow> kTable = {
    {T::tlUndefined, F::tfNone, {}},
    {T::tlPaintContinuous, F::tfContinuousPaint, {}},
    {T::tlPaintDotted, F::tfSingleDotSpacing, {}},
    {T::tlOval, F::tfLine, {O::allowExtendedEdit}},
    {T::tlRectangle, F::tfLine, {O::allowExtendedEdit}},
    {T::tlFilledOval, F::tfFill, {O::paintModeAvailable, O::extendedEditModeAvailable}},
    {T::tlFilledRectangle, F::tfFill, {O::paintModeAvailable, O::extendedEditModeAvailable}},
    {T::tlMagnify, F::tfMagnify, {}},
    {T::tlPipette, F::tfPipette, {}},
    {T::tlRectangularBrushPickup, F::tfBrushPickup, {O::assignBrushHandleOptionAvailable}},
    {T::tlline, F::tfLine, {O::allowEvenStepping}},
    {T::tlPolygon, F::tfLine, {O::allowEvenStepping, O::allowPixelPerfectDrawing}},
    {T::tlFilledPolygon, F::tfFill, {O::paintModeAvailable, O::autoCloseOptionAvailable}},
    {T::tlCurve, F::tfLine, {O::allowEvenStepping}},
    {T::tlfloodfill, F::tfFill, {O::paintModeAvailable, O::floodFill, O::stopOnVisibleLayersOptionAvailable}},
    {T::tlSpray, F::tfSpray, {}},
    {T::tlResizeBrush, F::tfNone, {}},
    {T::tlPolygonalBrushPickup, F::tfBrushPickup, {O::autoCloseOptionAvailable}},
    {T::tlBendBrushHorizontal, F::tfNone, {}},
    {T::tlBendBrushVertical, F::tfNone, {}},
    {T::tlRotateBrush,
     F::tfFourPointTransformation,
     {O::fptoProcessing, O::fptoReferencePoint, O::fptoMetaTransform, O::fptoExtra}},
    {T::tlSkewBrush, F::tfFourPointTransformation, {O::fptoProcessing, O::fptoMetaTransform}},
    {T::tlMoveCanvas, F::tfNone, {}},
    {T::tlSetBrushHandle, F::tfNone, {}},
    {T::tlSetSymmetryCenter, F::tfNone, {}},
    {T::tlMagicWandBrushPickup, F::tfMagicWandBrushPickup, {}},
    {T::tlCrop, F::tfCrop, {}},
    {T::tlTemporarySelectionDrawing, F::tfNone, {}},
    {T::tlStencilDefinition, F::tfPipette, {}},
    {T::tlPreparedShapeFill, F::tfNone, {}},
    {T::tlPickLayer, F::tfNone, {}},
    {T::tlTileSelection, F::tfNone, {}},
    {T::tlRectangleSelection, F::tfShapeSelection, {}},
    {T::tlOvalSelection, F::tfShapeSelection, {}},
    {T::tlPolygonSelection, F::tfPolygonSelection, {}},
    {T::tlMagicWandSelection, F::tfMagicWandSelection, {}},
    {T::tlFourPointBrushTransformation, F::tfFourPointTransformation, kAllFourPoint},
    {T::tlFourPointPixelTransformation, F::tfFourPointTransformation, kAllFourPoint},
    {T::tlRotatePixels,
     F::tfFourPointTransformation,
     {O::fptoProcessing, O::fptoReferencePoint, O::fptoMetaTransform, O::fptoExtra}},
    {T::tlScalePixels, F::tfFourPointTransformation, {O::fptoProcessing, O::fptoMetaTransform}},
    {T::tlSkewPixels, F::tfFourPointTransformation, {O::fptoProcessing, O::fptoMetaTransform}},
    {T::tlMoveLayer, F::tfMoveLayer, {}},
    {T::tlMoveSelection, F::tfNone, {}},
};

TEST(ToolOptionsTable, everyToolIdentifierGetsItsFrameAndExactlyItsOptions) {
    // The table lists the identifiers in their order, none left out.
    for (size_t i = 0; i < kTable.size(); ++i)
        ASSERT_EQ(int(kTable[i].tool), int(i)) << "row " << i;
    // Because each row index equals its identifier's value, ending on tlMoveSelection fixes the
    // table at tlMoveSelection plus one rows.
    ASSERT_EQ(kTable.back().tool, T::tlMoveSelection);
    for (const TRow& row : kTable) {
        const TToolSettingsFrameChoice choice = toolSettingsFrameFor(row.tool);
        EXPECT_EQ(choice.frame, row.frame) << "tool " << int(row.tool);
        // Options are compared as whole bit sets, so an extra option fails the test just as a
        // missing one does.
        EXPECT_EQ(choice.options.bits(), row.options.bits()) << "tool " << int(row.tool);
    }
}

TEST(ToolOptionsTable, preferredHeightIsTheOfferWithin150And270) {
    EXPECT_EQ(toolOptionsPreferredHeight(100), 150);
    EXPECT_EQ(toolOptionsPreferredHeight(200), 200);
    EXPECT_EQ(toolOptionsPreferredHeight(400), 270);
    // A fixed seed makes any failing offer repeat on every run.
    std::mt19937 random(69);
    std::uniform_int_distribution<int32_t> offers(-100000, 100000);
    for (int i = 0; i < 2000; ++i) {
        const int32_t offer = offers(random);
        const int32_t height = toolOptionsPreferredHeight(offer);
        EXPECT_GE(height, 150);
        EXPECT_LE(height, 270);
        // For example, -100000 gives 150, 100000 gives 270, and 200 stays 200.
        const int32_t expected = offer < 150 ? 150 : offer > 270 ? 270 : offer;
        EXPECT_EQ(height, expected) << offer;
    }
}

// A project of two layers with pixels, both in the selection.
class BrushPickupMergeWarning : public ::testing::Test {
protected:
    // Takes the existing first layer as the top, appends a multi-frame layer below it, and gives
    // both the same palette, so the starting state needs no warning.
    void SetUp() override {
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(stack().setDimensions(TPlaneTypeSet{TFrameContainerType::fctIndexedColor}, 8, 8, 1));
        FTop = stack().getLayer(0);
        FBottom = stack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
        ASSERT_NE(FBottom, nullptr);
        setPalette(FTop, 0);
        setPalette(FBottom, 0);
    }
    TProjectLayerStack& stack() { return FProject->getLayerStack(); }
    // Fills all 256 entries from the index. Only the first component depends on shift, so any
    // shift that is not a multiple of 256 makes two palettes differ. The uint8_t casts wrap; for
    // example, i 250 with shift 7 gives 1.
    static void setPalette(TProjectLayer* layer, uint8_t shift) {
        TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = TRGBTableEntry{uint8_t(i + shift), uint8_t(255 - i), uint8_t(i * 3), 0};
        layer->getFramePlanes()->setPalette(TFrameContainerType::fctIndexedColor, table);
    }

    // The project owns the layer stack; FTop and FBottom point into it and do not own their
    // layers.
    std::unique_ptr<TProject> FProject;
    TProjectLayer* FTop = nullptr;
    TProjectLayer* FBottom = nullptr;
};

TEST_F(BrushPickupMergeWarning, isGivenExactlyWhenTwoChosenLayersMayMergeIntoOtherColours) {
    // Same palette, full opacity, no effects: the merged brush shows what the layers show.
    EXPECT_FALSE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsAll));
    // Shift 7 makes the bottom palette differ from the top one, and both the all and the visible
    // selections hold the two layers, so both need the warning.
    setPalette(FBottom, 7);
    EXPECT_TRUE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsAll));
    EXPECT_TRUE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsVisible));
    // One layer alone is picked up as it is.
    EXPECT_FALSE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsCurrent));
    setPalette(FBottom, 0);
    // With equal palettes, half opacity on one layer still asks for the warning; full opacity
    // again removes the need.
    FBottom->setOpacity(50);
    EXPECT_TRUE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsAll));
    FBottom->setOpacity(100);
    EXPECT_FALSE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsAll));
    // A hidden layer is not in the visible selection.
    setPalette(FBottom, 9);
    // With the bottom layer hidden, the visible selection holds only the top layer, while the all
    // selection still includes the bottom layer and its different palette.
    FBottom->setIsVisible(false);
    EXPECT_FALSE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsVisible));
    EXPECT_TRUE(isBrushPickupMergeWarningNeeded(stack(), TFrameLayerSelection::flsAll));
}

} // namespace qvtest_tool_options_table

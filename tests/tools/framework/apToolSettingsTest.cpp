/*
 * Tests the global tool settings records: their start values after initialization, the copy held
 * by a transformation change event, clamping by validateToolSettings, and saving and loading
 * through the settings store. Store tests run in a fixture with private presets and documents
 * folders; raw strings are written under "Presets" before createSettingsStore reads them, so
 * out-of-range stored text can be checked against the same named limits validation uses.
 */
#include "tools/framework/apToolSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "appframe/apSystemPresets.h"
#include "platform/apRegistryTools.h"
#include "support/qvPresetsFolderTest.h"
#include "tools/framework/apToolSettingsEvents.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// A private settings folder and documents folder per test, with the tool
// settings created as at start.
class ToolSettingsStore : public qvtest::TPresetsFolderTest {
protected:
    // Writes raw text around the typed records, so a test can plant values the records would never
    // hold; it only has an effect when written before createSettingsStore reads the store.
    static void store(const std::string& ident, const std::string& value) {
        writeSettingsString("Presets", ident, value);
    }
};

} // namespace

TEST(ToolSettings, startValues) {
    initializeToolSettings();
    // The shape fill settings are created by initializeToolSettings and set back to null by
    // freeToolSettings.
    ASSERT_NE(shapeFillModeSettings, nullptr);
    EXPECT_EQ(shapeFillModeSettings->getActiveHalftonePattern(), nullptr);
    EXPECT_EQ(lineSettings.dottingSettings.n, 8);
    EXPECT_EQ(lineSettings.dottingSettings.mode, TDotMode::DContinous);
    EXPECT_EQ(lineSettings.snapType, TLineSnapType::stIsometric);
    EXPECT_TRUE(transformationSettings.previewProcessing);
    EXPECT_TRUE(transformationSettings.showHandles);
    EXPECT_EQ(transformationSettings.transformationMode, TTransformationType::ttLinear);
    EXPECT_EQ(pipette.layerSelection, 1);
    EXPECT_EQ(magicWandBrushPickup.limitType, 2);
    EXPECT_EQ(magicWandSelection.isolated, 1);
    EXPECT_FALSE(selectionToolSettings.extendedEditMode);
    EXPECT_FALSE(filledShapeSettings.extendedEditMode);
    // The halftone pattern is available only while useHalftonePattern is set.
    shapeFillModeSettings->useHalftonePattern = true;
    EXPECT_NE(shapeFillModeSettings->getActiveHalftonePattern(), nullptr);
    freeToolSettings();
    EXPECT_EQ(shapeFillModeSettings, nullptr);
}

TEST(ToolSettings, transformationChangeEventCarriesACopy) {
    TTransformationSettings settings;
    settings.transformationMode = TTransformationType::ttPerspective;
    settings.postprocessing = TTransformationPostProcessing::tpoBilinear;
    const TTransformationSettingsElements changed{TTransformationSettingsElement::tsTransformationMode};
    // The event copies the settings when constructed, so the later change to ttLinear does not
    // reach it.
    TTransformationSettingsChangedEvent event(settings, changed);
    settings.transformationMode = TTransformationType::ttLinear;
    EXPECT_EQ(event.FSettings.transformationMode, TTransformationType::ttPerspective);
    EXPECT_TRUE(event.FChangedElements.contains(TTransformationSettingsElement::tsTransformationMode));
    EXPECT_FALSE(event.FChangedElements.contains(TTransformationSettingsElement::tsReferencePoint));
    EXPECT_EQ(TTransformationSettingsElements{TTransformationSettingsElement::tsHandlesVisibility}.asByte(),
              0x20);
}

TEST(ToolSettings, validationBringsCountsIntoRange) {
    initializeToolSettings();
    dottedPainting.dotSpace = 0;
    // Extreme values such as INT_MAX and INT_MIN check that clamping holds at both ends of the int
    // range.
    lineSettings.dottingSettings.n = INT_MAX;
    brushPickup.animBrushFramesToGrab = 0;
    magicWandSelection.tolerance = -1;
    magicWandBrushPickup.tolerance = INT_MAX;
    shapeFillModeSettings->tolerance = INT_MIN;
    dottedPainting.mode = 9;
    // Counts below range rise to 1, tolerances are clamped between 0 and kMaxFillTolerance, the
    // dot count to kMaxLineDotCount, and the out-of-range mode 9 ends as 1.
    validateToolSettings();
    EXPECT_EQ(dottedPainting.dotSpace, 1);
    EXPECT_EQ(lineSettings.dottingSettings.n, kMaxLineDotCount);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 1);
    EXPECT_EQ(magicWandSelection.tolerance, 0);
    EXPECT_EQ(magicWandBrushPickup.tolerance, kMaxFillTolerance);
    EXPECT_EQ(shapeFillModeSettings->tolerance, 0);
    EXPECT_EQ(dottedPainting.mode, 1);
    // Values in range stay.
    dottedPainting.dotSpace = 7;
    lineSettings.dottingSettings.n = 1;
    brushPickup.animBrushFramesToGrab = kMaxAnimBrushFramesToGrab;
    validateToolSettings();
    EXPECT_EQ(dottedPainting.dotSpace, 7);
    EXPECT_EQ(lineSettings.dottingSettings.n, 1);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, kMaxAnimBrushFramesToGrab);
    freeToolSettings();
}

TEST_F(ToolSettingsStore, missingKeysGiveTheStoreDefaults) {
    createSettingsStore();
    EXPECT_EQ(dottedPainting.dotSpace, 1);
    EXPECT_EQ(dottedPainting.mode, 0);
    // The store default is 2, unlike the start value 1 from initializeToolSettings, so a missing
    // key does not simply keep the start value.
    EXPECT_EQ(pipette.layerSelection, 2);
    EXPECT_TRUE(pipette.pickOnce);
    EXPECT_TRUE(shapeFillModeSettings->isolated);
    EXPECT_EQ(magicWandBrushPickup.isolated, 1);
    EXPECT_EQ(brushPickup.brushPickupTransparencyMode, TBrushPickupTransparencyMode::bptLayer);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 10);
    EXPECT_TRUE(brushPickup.pickAnimBrush);
    EXPECT_TRUE(globalMiscToolSettings.stampAnimBrush);
    EXPECT_TRUE(moveLayer.autoSelectLayer);
}

TEST_F(ToolSettingsStore, recordsRoundTripThroughTheStore) {
    createSettingsStore();
    continuousPaintingSettings.pixelPerfectDrawingEnabled = true;
    shapeFillModeSettings->tolerance = 17;
    shapeFillModeSettings->isolated = false;
    shapeFillModeSettings->autoClose = true;
    shapeFillModeSettings->useHalftonePattern = true;
    // Aggregate assignment follows field order: {1, 9} sets mode 1 and dotSpace 9, and {40, 0, 1}
    // below sets tolerance 40, isolated 0 and limitType 1, as the checks show.
    dottedPainting = {1, 9};
    pipette.layerSelection = 3;
    pipette.pickOnce = false;
    transformationSettings.relativeReferencePoint = true;
    magnifier.relativeZoom = true;
    magicWandBrushPickup = {40, 0, 1};
    brushPickup = {true, true, TBrushPickupTransparencyMode::bptNoTransparency, true, 12, false};
    magicWandSelection = {5, 0};
    globalMiscToolSettings = {false, true};
    appPresets.penTabletSettings.brushScalePressureSetting = {true, 3, 250};
    saveGlobalSettings();

    // Freeing the store and settings and initializing again means every checked value below can
    // only come from what saveGlobalSettings wrote.
    freeSettingsStore();
    freeToolSettings();
    initializeToolSettings();
    createSettingsStore();
    EXPECT_TRUE(continuousPaintingSettings.pixelPerfectDrawingEnabled);
    EXPECT_EQ(shapeFillModeSettings->tolerance, 17);
    EXPECT_FALSE(shapeFillModeSettings->isolated);
    EXPECT_TRUE(shapeFillModeSettings->autoClose);
    EXPECT_TRUE(shapeFillModeSettings->useHalftonePattern);
    EXPECT_EQ(dottedPainting.mode, 1);
    EXPECT_EQ(dottedPainting.dotSpace, 9);
    EXPECT_EQ(pipette.layerSelection, 3);
    EXPECT_FALSE(pipette.pickOnce);
    EXPECT_TRUE(transformationSettings.relativeReferencePoint);
    EXPECT_TRUE(magnifier.relativeZoom);
    EXPECT_EQ(magicWandBrushPickup.tolerance, 40);
    EXPECT_EQ(magicWandBrushPickup.isolated, 0);
    EXPECT_EQ(magicWandBrushPickup.limitType, 1);
    EXPECT_TRUE(brushPickup.assignHandleOnBrushPickup);
    EXPECT_TRUE(brushPickup.trimOnBrushPickup);
    EXPECT_EQ(brushPickup.brushPickupTransparencyMode, TBrushPickupTransparencyMode::bptNoTransparency);
    EXPECT_TRUE(brushPickup.autoClose);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 12);
    EXPECT_FALSE(brushPickup.pickAnimBrush);
    EXPECT_EQ(magicWandSelection.tolerance, 5);
    EXPECT_EQ(magicWandSelection.isolated, 0);
    EXPECT_FALSE(globalMiscToolSettings.stampAnimBrush);
    EXPECT_TRUE(globalMiscToolSettings.animPainting);
    EXPECT_EQ(appPresets.penTabletSettings.brushScalePressureSetting, (TPenPressureSetting{true, 3, 250}));
}

TEST_F(ToolSettingsStore, hostileStoredValuesAreClamped) {
    const struct {
        const char* ident;
        const char* value;
    } values[] = {
        {"dottedPainting.dotSpace", "0"},
        {"brushPickup.animBrushFramesToGrab", "-5"},
        {"FloodFillTolerance", "2147483647"},
        {"magicWandSelection.tolerance", "-2147483648"},
        {"magicWandBrushPickup.tolerance", "999"},
        {"magicWandBrushPickup.limitType", "200"},
        {"magicWandSelection.isolated", "7"},
        {"penTabletSettings.brushScalePressureSetting.maxScale", "2147483647"},
        {"penTabletSettings.brushSizePressureSetting.minScale", "-40"},
        {"penTabletSettings.opacityPressureSetting.maxScale", "5000"},
    };
    // Each value must be planted before createSettingsStore, which reads them once.
    for (const auto& v : values)
        store(v.ident, v.value);
    createSettingsStore();
    EXPECT_EQ(dottedPainting.dotSpace, 1);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, 1);
    // The stored key FloodFillTolerance feeds the shape fill tolerance, which is clamped to
    // kMaxFillTolerance.
    EXPECT_EQ(shapeFillModeSettings->tolerance, kMaxFillTolerance);
    EXPECT_EQ(magicWandSelection.tolerance, 0);
    EXPECT_EQ(magicWandBrushPickup.tolerance, kMaxFillTolerance);
    // Too-large stored values land on the maximum, such as 200 becoming 2 and 7 becoming 1, and
    // negative pressure scales rise to 0.
    EXPECT_EQ(magicWandBrushPickup.limitType, 2);
    EXPECT_EQ(magicWandSelection.isolated, 1);
    const TPenTabletSettings& pen = appPresets.penTabletSettings;
    EXPECT_EQ(pen.brushScalePressureSetting.maxScale, TPenPressureSetting::kMaxScale);
    EXPECT_EQ(pen.brushSizePressureSetting.minScale, 0);
    EXPECT_EQ(pen.opacityPressureSetting.maxScale, TPenPressureSetting::kMaxScale);

    // The store is freed so the newly planted values are read fresh by the next
    // createSettingsStore.
    freeSettingsStore();
    store("dottedPainting.dotSpace", "100000");
    store("brushPickup.animBrushFramesToGrab", "100000000");
    createSettingsStore();
    // Very large stored counts are clamped to kMaxDotSpace and kMaxAnimBrushFramesToGrab rather
    // than kept.
    EXPECT_EQ(dottedPainting.dotSpace, kMaxDotSpace);
    EXPECT_EQ(brushPickup.animBrushFramesToGrab, kMaxAnimBrushFramesToGrab);
}

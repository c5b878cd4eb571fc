/*
 * Tests the stereo handling, defaults and revert of the drawing tool base class on a 16x16 project
 * through the test driver. SetUp saves the global project part factories and canvas modification
 * services, then installs lambdas that always report stereo drawing as on, read the smart-copy
 * mode from gSmartCopy and only count simple stereo copies in gStereoCopies. TearDown releases the
 * driver before putting the saved globals back. Each test sets the globals first, then drives
 * TPixelTool, whose id lets the driver select it.
 */
#include "tools/framework/apDrawTool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "support/qvToolTestDriver.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

// Stands in for the stereo processor, which only the factories below look at.
int gStereoPartStandIn = 0;
// Read by the smart-copy lambda at every query; TearDown resets it to false so later tests start
// in plain copy mode.
bool gSmartCopy = false;
// Counts calls to the replaced applyStereoDrawingAsCopy; tests zero it before each store.
int gStereoCopies = 0;

// The empty deleter means releasing the part frees nothing, since the pointer targets a global
// int.
TProjectPartPtr<TStereoDrawProcessor> createStereoStandIn(TProject&) {
    return TProjectPartPtr<TStereoDrawProcessor>(reinterpret_cast<TStereoDrawProcessor*>(&gStereoPartStandIn),
                                                 [](TStereoDrawProcessor*) {});
}

// A drawing tool that changes pixels by hand and stores them.
class TPixelTool : public TDrawTool {
public:
    // Returning tlline is what lets SetUp select this tool by id.
    TToolIdentifier getId() const override { return TToolIdentifier::tlline; }
};

class DrawToolWithStereo : public ::testing::Test {
protected:
    void SetUp() override {
        // Factories and services are process-wide, so the originals are kept for TearDown to
        // restore.
        FSavedFactories = getProjectPartFactories();
        FSavedServices = getCanvasModificationServices();
        TProjectPartFactories factories = FSavedFactories;
        factories.createStereoDrawProcessor = &createStereoStandIn;
        factories.isStereoDrawingEnabled = [](const TStereoDrawProcessor&) { return true; };
        factories.isStereoDrawingSmartCopyEnabled = [](const TStereoDrawProcessor&) { return gSmartCopy; };
        setProjectPartFactories(factories);
        TCanvasModificationServices services = FSavedServices;
        services.applyStereoDrawingAsCopy = [](TStereoDrawProcessor&, TFrame*, TFrame*, const TBooleanMap*,
                                               const TRectangle&, bool) { ++gStereoCopies; };
        setCanvasModificationServices(services);
        gStereoCopies = 0;
        // The driver is built only after the replacements are installed, so its project sees them.
        FDriver = std::make_unique<TToolTestDriver>(16, 16);
        FTool = &FDriver->addTool(std::make_unique<TPixelTool>());
        FDriver->select(TToolIdentifier::tlline);
    }
    void TearDown() override {
        // The driver and its project go first, while the replaced factories are still installed.
        FDriver.reset();
        setProjectPartFactories(FSavedFactories);
        setCanvasModificationServices(FSavedServices);
        gSmartCopy = false;
    }

    // Changes one pixel and stores it as the end of a stroke would.
    void storeOnePixel() {
        TProject& project = FDriver->project();
        // The backup keeps the pre-stroke pixels that the stored modification is built against.
        project.backupActiveFrameData();
        project.getSelectedFramePlane()->setPixel(4, 5, 77);
        FTool->setModifiedArea(TRectangle::fromValues(4, 5, 1, 1));
        FTool->storeModifications(true);
    }

    TProjectPartFactories FSavedFactories;
    TCanvasModificationServices FSavedServices;
    std::unique_ptr<TToolTestDriver> FDriver;
    TPixelTool* FTool = nullptr;
};

// A tool that draws its own stereo copy is stored without the simple copy in
// the smart-copy mode; every other combination gets the simple copy.
TEST_F(DrawToolWithStereo, onlyASmartCopyToolInTheSmartCopyModeSkipsTheSimpleStereoCopy) {
    ASSERT_TRUE(FDriver->project().isStereoDrawingEnabled());
    const struct {
        bool smartCopyMode, supportsSmartCopy;
        int copies;
    } cases[] = {{true, true, 0}, {true, false, 1}, {false, true, 1}, {false, false, 1}};
    for (const auto& c : cases) {
        gSmartCopy = c.smartCopyMode;
        FTool->setSupportsSmartCopy(c.supportsSmartCopy);
        gStereoCopies = 0;
        // Every case must add exactly one history step, whether or not a simple copy ran.
        const int32_t steps = FDriver->project().getOperationHistory().getPosition();
        storeOnePixel();
        EXPECT_EQ(gStereoCopies, c.copies) << c.smartCopyMode << c.supportsSmartCopy;
        EXPECT_EQ(FDriver->project().getOperationHistory().getPosition(), steps + 1);
        // Resetting the pixel to 0 makes the next case's write of 77 a real change again.
        FDriver->project().getSelectedFramePlane()->setPixel(4, 5, 0);
    }
}

TEST_F(DrawToolWithStereo, stereoModesAreToldApart) {
    gSmartCopy = true;
    // With smart copy on, only a set containing tdmSmartCopy matches; copy or clone alone does
    // not.
    EXPECT_TRUE(FTool->isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}));
    EXPECT_FALSE(FTool->isStereoDrawingEnabled({TStereoDrawMode::tdmCopy, TStereoDrawMode::tdmClone}));
    gSmartCopy = false;
    EXPECT_FALSE(FTool->isStereoDrawingEnabled({TStereoDrawMode::tdmSmartCopy}));
    EXPECT_TRUE(FTool->isStereoDrawingEnabled({TStereoDrawMode::tdmCopy}));
}

TEST_F(DrawToolWithStereo, theDefaultPostProcessingOptions) {
    using O = TCanvasModificationProcessingOption;
    // A plain TDrawTool subclass should report exactly these five options.
    const TCanvasModificationProcessingOptions expected{O::cmpoRestorByPixelSelection, O::cmpoPatternDrawing,
                                                        O::cmpoSimpleStereoDrawing, O::cmpoTileMapping,
                                                        O::fmpoAntiAliasing};
    EXPECT_EQ(FTool->getPostProcessingOptions(), expected);
    EXPECT_FALSE(FTool->usesPaintMode());
    EXPECT_FALSE(FTool->modifiesPixelSelection());
    EXPECT_EQ(FTool->getUsedBrush(), nullptr);
    EXPECT_EQ(FTool->getTargetLayer(), FDriver->project().getLayerStack().getActiveLayer());
}

TEST_F(DrawToolWithStereo, revertingPutsTheStrokeStartPixelsBack) {
    TProject& project = FDriver->project();
    TFrame& frame = *project.getSelectedFramePlane();
    // Every pixel is 6 before the backup, so the revert must bring all 256 back to 6.
    frame.fill(6);
    project.backupActiveFrameData();
    // The 5x3 block from (2,2) is painted 9 after the backup, so only the backup holds its old
    // pixels.
    frame.fill(TRectangle::fromValues(2, 2, 5, 3), 9);
    FTool->setModifiedArea(TRectangle::fromValues(2, 2, 5, 3));
    FTool->revertAllModified();
    // Reverting also clears the modified area, leaving nothing for a later store.
    EXPECT_TRUE(FTool->getModifiedArea().isEmpty());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(frame.getPixel(x, y), 6) << x << "," << y;
}

} // namespace

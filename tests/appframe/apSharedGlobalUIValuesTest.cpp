/*
 * Tests the drawing state shared by the tools: the foreground and background colours, the 0..100
 * opacity and its byte form, pen pressure and transparency. The tested object reads three
 * process-wide things: the current project, the installed pen pressure translator and the app
 * event queue. TearDown clears all three after each test, so a test installs whatever it needs and
 * cannot rely on another test having done so. The getters check the project's plane edit mode on
 * every call, so switching the mode changes which colours later reads return.
 */
#include "appframe/apSharedGlobalUIValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/apPenPressureEvents.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apPenPressureTranslator.h"

using qv::TFrameContainerType;
using qv::TPlaneEditMode;
using qv::TProject;
using qv::TSharedGlobalUIValues;

namespace {

// Pressure that drives the opacity to a fixed percentage.
class TFixedOpacityTranslator : public qv::TPenPressureTranslator {
public:
    // Always allows opacity to be driven and always answers 20, whatever the pressure, so the
    // expected byte is a fixed number.
    bool canApplyOpacity() const override { return true; }
    int32_t getOpacityValue(int32_t) const override { return 20; }
};

// Remembers the pressures of the events it is given.
class TPressureRecorder : public qv::TAppEventHandler {
public:
    // Holds a reference to the test's vector, so pressure events must not reach this handler once
    // that vector is gone.
    explicit TPressureRecorder(std::vector<double>& seen) : FSeen(seen) {}
    // Accepts only pressure change events, and the static_cast in process depends on this filter.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TPenPressureChangeEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FSeen.push_back(static_cast<qv::TPenPressureChangeEvent&>(event).getPressure());
    }

private:
    std::vector<double>& FSeen;
};

// Each test starts without a current project, queue or translator.
class TSharedGlobalUIValuesTest : public ::testing::Test {
protected:
    // Test projects live on the stack, so the current project pointer must be cleared before the
    // next test starts, along with the queue and the translator.
    void TearDown() override {
        qv::setCurrentProject(nullptr);
        qv::freeAppEventQueue();
        qv::freePenPressureTranslator();
    }
    TSharedGlobalUIValues values;
};

} // namespace

TEST_F(TSharedGlobalUIValuesTest, newValues) {
    EXPECT_EQ(values.getForegroundDrawingColor(), 0);
    EXPECT_EQ(values.getBackgroundDrawingColor(), 0);
    EXPECT_EQ(values.getAlphaPlaneForegroundDrawingColor(), 255);
    EXPECT_EQ(values.opacity100, 100);
    EXPECT_TRUE(values.useOpacity);
    EXPECT_FALSE(values.isForegroundColorTransparent());
    EXPECT_FALSE(TSharedGlobalUIValues::isAlphaPlaneEdited());
}

// Each expected byte matches percent*255/100 rounded to the nearest value: 50 gives 127.5 and so
// 128, 10 gives 25.5 and so 26, 1 gives 2.55 and so 3, and 99 gives 252.45 and so 252.
TEST_F(TSharedGlobalUIValuesTest, opacityAsByte) {
    const struct {
        int32_t percent;
        int32_t expected;
    } cases[] = {{50, 128}, {10, 26}, {100, 255}, {0, 0}, {1, 3}, {99, 252}};
    for (const auto& c : cases) {
        values.opacity100 = c.percent;
        EXPECT_EQ(values.getOpacity255(false), c.expected) << c.percent;
        // With no translator installed, ignoring pressure gives the same byte.
        EXPECT_EQ(values.getOpacity255(true), c.expected) << c.percent;
    }
    // With useOpacity off the stored percentage is not used, and full opacity 255 comes back.
    values.useOpacity = false;
    values.opacity100 = 10;
    EXPECT_EQ(values.getOpacity255(false), 255);
}

TEST_F(TSharedGlobalUIValuesTest, pressureDrivesOpacityUnlessIgnored) {
    qv::installPenPressureTranslator(std::make_unique<TFixedOpacityTranslator>());
    values.opacity100 = 50;
    // The translator's 20 replaces the stored 50 percent: 20*255/100 = 51.
    EXPECT_EQ(values.getOpacity255(false), 51);
    // Passing true skips the translator and converts the stored 50 percent, giving 128.
    EXPECT_EQ(values.getOpacity255(true), 128);
    // Once the fixed translator is replaced by the created one, the result is 128 again, the same
    // as with pressure ignored.
    qv::createPenPressureTranslator();
    EXPECT_EQ(values.getOpacity255(false), 128);
}

TEST_F(TSharedGlobalUIValuesTest, pressureChangeReachesTheHandlers) {
    values.penPressureChange(0.5); // no queue yet: only stored
    EXPECT_DOUBLE_EQ(values.getPressure(), 0.5);

    // Delivery starts only after the queue exists and the recorder is added, so the two later
    // changes arrive in call order.
    qv::createAppEventQueue();
    std::vector<double> seen;
    qv::getAppEventQueue()->addHandler(std::make_unique<TPressureRecorder>(seen));
    values.penPressureChange(0.25);
    values.penPressureChange(1.0);
    EXPECT_EQ(seen, (std::vector<double>{0.25, 1.0}));
    EXPECT_DOUBLE_EQ(values.getPressure(), 1.0);
}

// While only the alpha plane is edited, the colour getters and setters work on a separate alpha
// pair, and each pair keeps its values across mode switches.
TEST_F(TSharedGlobalUIValuesTest, editedPlaneChoosesThePair) {
    TProject project;
    qv::setCurrentProject(&project);
    values.setForegroundDrawingColor(12);
    values.setBackgroundDrawingColor(3);
    // Only a stack with an alpha plane edits the alpha plane alone.
    ASSERT_TRUE(project.getLayerStack().addAlphaPlane(8));
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    EXPECT_TRUE(TSharedGlobalUIValues::isAlphaPlaneEdited());
    // The alpha pair starts at 255 for the foreground and 0 for the background, not at the colour
    // values 12 and 3.
    EXPECT_EQ(values.getForegroundDrawingColor(), 255);
    EXPECT_EQ(values.getBackgroundDrawingColor(), 0);
    values.setForegroundDrawingColor(128);
    EXPECT_EQ(values.getForegroundDrawingColor(), 128);
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemColorAndAlpha);
    // Back in colour and alpha mode the colour pair is still 12 and 3, and the 128 written in
    // alpha mode stays in the alpha foreground.
    EXPECT_EQ(values.getForegroundDrawingColor(), 12);
    EXPECT_EQ(values.getBackgroundDrawingColor(), 3);
    EXPECT_EQ(values.getForegroundColor(), 12);
    EXPECT_EQ(values.getAlphaPlaneForegroundDrawingColor(), 128);
}

// Setting a foreground inside the selected gradient's range moves its cycle to the offset within
// that range: 23 in 20..25 gives 3. The value 99 lies outside the range, so the index stays where
// it was.
TEST_F(TSharedGlobalUIValuesTest, foregroundMovesTheSelectedGradientsCycle) {
    TProject project;
    qv::setCurrentProject(&project);
    qv::TGradientCollection& gradients = project.getGradients(TFrameContainerType::fctIndexedColor);
    qv::TGradient* gradient = gradients.addGradient();
    gradient->setRange(20, 25);
    gradients.setSelectedGradient(gradient);
    values.setForegroundDrawingColor(23);
    EXPECT_EQ(gradient->getCurrentCycleIndex(), 3);
    values.setForegroundDrawingColor(99);
    EXPECT_EQ(gradient->getCurrentCycleIndex(), 3);
    // The alpha plane's gradients are used while it is edited.
    ASSERT_TRUE(project.getLayerStack().addAlphaPlane(8));
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    // In colour mode, 21 would give index 1, but the colour plane's gradient keeps 3 here.
    values.setForegroundDrawingColor(21);
    EXPECT_EQ(gradient->getCurrentCycleIndex(), 3);
}

// The forced foreground transparency lasts only until a foreground colour is set. After that, the
// project's transparent index decides, so the same colour 5 counts as transparent once the current
// project has index 5.
TEST_F(TSharedGlobalUIValuesTest, transparencyOfTheDrawingColours) {
    values.setForceForegroundColorTransparent(true);
    EXPECT_TRUE(values.isForegroundColorTransparent());
    values.setForegroundDrawingColor(5);
    EXPECT_FALSE(values.isForegroundColorTransparent());

    TProject project;
    project.setTransparentColorIndex(5);
    qv::setCurrentProject(&project);
    EXPECT_TRUE(values.isForegroundColorTransparent());
    // Background 6 is not the transparent index, so it is the force flag that makes the background
    // transparent here.
    values.setBackgroundDrawingColor(6);
    values.setForceBackgroundColorTransparent(true);
    EXPECT_TRUE(values.isBackgroundColorTransparent());

    // With the alpha plane edited the alpha value decides, not the force flag.
    project.getLayerStack().FEnabledPlanes.include(TFrameContainerType::fctAlpha);
    project.getLayerStack().setPlaneEditMode(TPlaneEditMode::pemAlphaOnly);
    EXPECT_FALSE(values.isForegroundColorTransparent()); // alpha 255
    EXPECT_TRUE(values.isBackgroundColorTransparent());  // alpha 0
    values.setForceForegroundColorTransparent(true);
    EXPECT_FALSE(values.isForegroundColorTransparent());
}

// The process-wide instance exists only between create and free, and free leaves the getter
// returning null.
TEST_F(TSharedGlobalUIValuesTest, settingsStoreMakesTheProcessWideValues) {
    qv::createSharedGlobalUIValues();
    ASSERT_NE(qv::getSharedGlobalUIValues(), nullptr);
    qv::freeSharedGlobalUIValues();
    EXPECT_EQ(qv::getSharedGlobalUIValues(), nullptr);
}

/*
 * Tests the canvas project parts against a real TProject rather than fakes. A press is passed
 * through the drawing framework to an element on the project's own canvas element stack.
 * Separately, the TProjectDrawingFrameworkParts adapter reads the project's stack, layers,
 * floating selection and tile mapping state. SetUp saves the global part factories, creates the
 * event queue and tool manager, registers the canvas parts and makes a new project current.
 * TearDown undoes this in reverse and restores the saved factories.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkProjectParts.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestDrawingAreaView.h"
#include "tools/framework/apToolManager.h"

using namespace qv;
using qvtest::TTestDrawingAreaView;

namespace {

// Covers the whole canvas above the shared elements and counts the presses.
class TPressCounter : public TCanvasElement {
public:
    TPressCounter() : TCanvasElement("press counter", 50000) {
        setVisible(true);
        setInteractive(true);
        // Only the button is stored, so the test can check which button each press arrived as.
        onCursorDown = [this](TCanvasElement&, TPoint, ICanvasViewInformation*, TExtendedMouseButton button,
                              TShiftState) { buttons.push_back(button); };
    }
    TRectangle getCanvasArea(const ICanvasViewInformation*) const override {
        // A fixed 1000x1000 area makes every test position hit this element.
        return TRectangle::fromValues(0, 0, 1000, 1000);
    }
    void render(const TRectangleList&, TBaseBitmap&, const ICanvasViewInformation*) override {}
    using TCanvasElement::getCanvasArea;
    using TCanvasElement::render;

    std::vector<TExtendedMouseButton> buttons;
};

class TDrawingFrameworkProjectPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before registerCanvasProjectParts changes the factory list, so TearDown can put
        // the original back.
        FSavedFactories = getProjectPartFactories();
        createAppEventQueue();
        createToolManager();
        registerCanvasProjectParts();
        project = std::make_unique<TProject>();
        setCurrentProject(project.get());
    }
    void TearDown() override {
        // The framework is freed before the project and tool manager it refers to.
        freeDrawingFramework();
        setCurrentProject(nullptr);
        project.reset();
        freeToolManager();
        freeAppEventQueue();
        setProjectPartFactories(FSavedFactories);
    }

    std::unique_ptr<TProject> project;

private:
    TProjectPartFactories FSavedFactories;
};

TEST_F(TDrawingFrameworkProjectPartsTest, aPressThroughTheFrameworkReachesTheProjectsElement) {
    createDrawingFramework();
    TDrawingFramework* framework = getDrawingFramework();
    ASSERT_NE(framework, nullptr);
    ASSERT_NE(framework->getProjectParts(), nullptr);
    TTestDrawingAreaView work(cCanvasIdWorkWindow);
    // The framework needs a view to translate the press. Both pointers are cleared again before
    // the test ends.
    framework->magnifyFrame = &work;
    framework->setActiveDrawingArea(&work);

    auto* counter = static_cast<TPressCounter*>(
        project->getCanvasElementStack()->addElement(std::make_unique<TPressCounter>(), true));
    // Project position 5,5 and canvas position 20,30 fall inside the counter's area, so exactly
    // one left press is recorded.
    framework->cursorDown(TExtendedMouseButton::embLeft, {}, TFloatPoint::from(5, 5), TPoint{20, 30});
    framework->cursorUp(TExtendedMouseButton::embLeft, {}, TFloatPoint::from(5, 5), TPoint{20, 30});
    EXPECT_EQ(counter->buttons, std::vector<TExtendedMouseButton>{TExtendedMouseButton::embLeft});

    // Without a current project nothing is reached.
    setCurrentProject(nullptr);
    // With no current project the framework drops the press, so the count stays at one.
    framework->cursorDown(TExtendedMouseButton::embLeft, {}, TFloatPoint::from(5, 5), TPoint{20, 30});
    EXPECT_EQ(counter->buttons.size(), 1u);
    framework->magnifyFrame = nullptr;
    framework->setActiveDrawingArea(nullptr);
}

TEST_F(TDrawingFrameworkProjectPartsTest, theAdapterReadsTheProjectsOwnParts) {
    TProjectDrawingFrameworkParts parts;
    EXPECT_EQ(parts.getCanvasElementStack(*project), project->getCanvasElementStack());
    // A new project's stack already holds the grid display element, which shows the parts were
    // registered.
    EXPECT_NE(parts.getCanvasElementStack(*project)->findElement(cCanvasElementGridDisplay), nullptr);
    EXPECT_EQ(parts.getLayerStack(*project), &project->getLayerStack());
    EXPECT_FALSE(parts.isFloatingSelectionActive(*project));
    EXPECT_FALSE(parts.getTileMappingState(*project).enabled);
    // Tile mapping is enabled by the project type alone; sync mode stays off.
    project->projectType = TProjectType::ptTileMap;
    EXPECT_TRUE(parts.getTileMappingState(*project).enabled);
    EXPECT_FALSE(parts.getTileMappingState(*project).syncModeEnabled);
}

} // namespace

/*
 * Checks that registerCanvasProjectParts installs project-part factories so that each TProject
 * built afterwards owns a canvas element stack holding the shared canvas elements. The fixture
 * copies the process-wide factories before each test and puts them back afterwards. The tests
 * cover a normal project, a hidden project that gets an empty stack, and whether factories set by
 * other subsystems survive registration.
 */
#include <gtest/gtest.h>

#include <memory>

#include "canvas/apCanvasElementStack.h"
#include "canvas/apCanvasProjectParts.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/project/prProject.h"

using namespace qv;

namespace {

// Keeps the factories of the other tests in this program as they were.
class TCanvasProjectPartsTest : public ::testing::Test {
protected:
    // Every test here calls registerCanvasProjectParts, which replaces the global factories.
    // Putting the saved copy back stops these changes from leaking into tests that run later.
    void SetUp() override { FSaved = getProjectPartFactories(); }
    void TearDown() override { setProjectPartFactories(FSaved); }

private:
    TProjectPartFactories FSaved;
};

// The ids a registered project must hold. The count check compares the stack against the size of
// this list, so an element added to the registration must also be added here, or the test fails.
const char* const cSharedIds[] = {
    cCanvasElementFocusedRectangle,  cCanvasElementLimeShape,
    cCanvasElementSelectionCrosses,  cCanvasElementSinglePixelPosition,
    cCanvasElementDirectionLine,     cCanvasElementGridDisplay,
    cCanvasElementSymmetryAxis,      cCanvasElementSymmetryPositionSelection,
    cCanvasElementPixelAreaLimit,    cCanvasElementSelectionShape,
    cCanvasElementToolInteroperator, cCanvasElementTemporaryToolInteroperator,
    cCanvasElementTileIndices,
};

TEST_F(TCanvasProjectPartsTest, aProjectMadeAfterTheRegistrationHasTheSharedElements) {
    // Registration must come before construction, because the project takes its canvas stack from
    // the factories that are in place when it is built.
    registerCanvasProjectParts();
    TProject project;
    TCanvasElementStack* stack = project.getCanvasElementStack();
    ASSERT_NE(stack, nullptr);
    for (const char* id : cSharedIds)
        EXPECT_NE(stack->findElement(id), nullptr) << id;
    EXPECT_EQ(stack->getElementCount(), static_cast<int32_t>(std::size(cSharedIds)));
    EXPECT_FALSE(stack->findElement(cCanvasElementTemporaryToolInteroperator)->getEnabled());
    // Sorted once the elements are in: z orders never fall.
    for (int32_t i = 1; i < stack->getElementCount(); ++i)
        EXPECT_LE(stack->getElement(i - 1)->getZOrderPosition(), stack->getElement(i)->getZOrderPosition());
}

TEST_F(TCanvasProjectPartsTest, aHiddenProjectHasAnEmptyStack) {
    registerCanvasProjectParts();
    // Passing true builds a hidden project. It still gets a stack object, but none of the shared
    // elements are added to it.
    TProject hidden(true);
    ASSERT_NE(hidden.getCanvasElementStack(), nullptr);
    EXPECT_EQ(hidden.getCanvasElementStack()->getElementCount(), 0);
}

TEST_F(TCanvasProjectPartsTest, keepsTheFactoriesOfOtherSubsystems) {
    TProjectPartFactories others = getProjectPartFactories();
    // A fresh lambda makes this factory tell-apart from the saved one. Finding it unchanged after
    // registration shows that registerCanvasProjectParts copies over the fields it does not own
    // and does not reset them.
    others.isStereoDrawingEnabled = [](const TStereoDrawProcessor&) { return true; };
    setProjectPartFactories(others);
    registerCanvasProjectParts();
    EXPECT_EQ(getProjectPartFactories().isStereoDrawingEnabled, others.isStereoDrawingEnabled);
}

} // namespace

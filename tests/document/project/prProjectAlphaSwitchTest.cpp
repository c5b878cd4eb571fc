// Switching the alpha plane on a project that already has it: nothing of the
// picture, its project-sized parts or its history may change.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/project/prProjectTransformFixture.h"

namespace qvtest_project_alpha_switch {

namespace {

using qvtest::takeShot;
using qvtest::TProjectShot;

class TProjectAlphaSwitch : public qvtest::TProjectTransformTest {};

TEST_F(TProjectAlphaSwitch, switchingAlphaOnASecondTimeChangesNothingAndKeepsTheHistory) {
    // The second switch asks for the depth the project has and for another one.
    for (int32_t secondDepth : {8, 4}) {
        SCOPED_TRACE("second switch with depth " + std::to_string(secondDepth));
        build();
        ASSERT_TRUE(FProject->enableAlpha(false, 8));
        ASSERT_FALSE(FProject->isAlphaEnabled());
        // The first switch turns the plane on, with every project-sized part.
        ASSERT_TRUE(FProject->enableAlpha(true, 8));
        ASSERT_TRUE(FProject->isAlphaEnabled());
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames())
                for (int32_t index = 1; index <= kFrames; ++index)
                    randomFrame(*layer->getFramePlanes()->getFrame(kAlpha, index));
        addProjectSizedParts(*FProject);
        FProject->backupActiveFrameData();
        const TProjectShot beforeFlip = takeShot(*FProject);
        qv::TOperationHistory& history = FProject->getOperationHistory();
        history.append(qv::TCanvasFlipOperation::execute(*FProject, qv::TFlipMode::fmHorizontal));
        const int32_t steps = history.getCount();
        const int32_t position = history.getPosition();
        const TProjectShot before = takeShot(*FProject);
        ASSERT_NE(before, beforeFlip);

        EXPECT_TRUE(FProject->enableAlpha(true, secondDepth));

        EXPECT_TRUE(FProject->isAlphaEnabled());
        EXPECT_EQ(FProject->getProjectSettings().getChannels().alphaBits, 8);
        EXPECT_EQ(takeShot(*FProject), before);
        EXPECT_TRUE(FProject->isBackgroundFixed());
        EXPECT_TRUE(FProject->isSpareFrameEnabled());
        ASSERT_NE(FProject->getPlaneBackupFrame(kAlpha), nullptr);
        EXPECT_TRUE(
            FProject->getPlaneBackupFrame(kAlpha)->equals(*FProject->getSelectedFramePlane(kAlpha)));
        EXPECT_EQ(history.getCount(), steps);
        EXPECT_EQ(history.getPosition(), position);
        // The step recorded before the switch still undoes and redoes.
        history.undo(nullptr);
        EXPECT_EQ(takeShot(*FProject), beforeFlip);
        history.redo(nullptr);
        EXPECT_EQ(takeShot(*FProject), before);
    }
}

} // namespace

} // namespace qvtest_project_alpha_switch

// Lifting by cut and fixing a floating selection write their undo records
// before the change may stay: when a record cannot be written nothing is
// cut or placed, no step is recorded, and the user sees one error box.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/apBooleanMap.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "support/qvLimitedWriteSpace.h"

namespace {

using qv::TFloatingSelectionUtils;
using qv::TPoint;

class TFailedFloatingRecordTest : public qvtest::TUndoOperationTest {
protected:
    void SetUp() override {
        FSaved = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        TUndoOperationTest::SetUp();
        for (qv::TProjectLayer* each : layers())
            each->setIsSelected(true);
    }
    void TearDown() override {
        TUndoOperationTest::TearDown();
        qv::setProjectPartFactories(FSaved);
    }

    bool floatingActive() {
        const qv::TFloatingPixelDefinition* definition = FProject->getFloatingPixelDefinition();
        return definition && definition->isActive();
    }

    // A random selection that holds at least one pixel.
    void randomSelection() {
        FProject->getPixelSelection().setActive(true);
        qv::TBooleanMap& map = *FProject->getPixelSelection().getMap();
        do
            randomMask(map);
        while (map.isEmpty());
        FProject->getPixelSelection().backup();
    }

    qv::TProjectPartFactories FSaved;
};

// No file at all, and room for the first record file only: then the first
// layer's pixels were cut and recorded before the second record failed, and
// must come back from that record.
TEST_F(TFailedFloatingRecordTest, aLiftByCutWhoseRecordsCannotBeWrittenCutsNothingAndRecordsNoStep) {
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        randomSelection();
        const qvtest::TUndoSnapshot before = snapshot();
        const int32_t count = history()->getCount();
        FPopups.clear();
        {
            qvtest::TBlockedWrites blocked(size_t(trial % 2));
            EXPECT_EQ(TFloatingSelectionUtils::createFromSelection(*FProject, true, true), nullptr);
            EXPECT_GT(blocked.refusedWrites(), 0);
        }
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
        EXPECT_FALSE(floatingActive());
        EXPECT_EQ(history()->getCount(), count);
        EXPECT_EQ(FPopups.size(), 1u);
    }
    // With room the same lift cuts and is recorded.
    FPopups.clear();
    const qvtest::TUndoSnapshot before = snapshot();
    auto lift = TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(floatingActive());
    EXPECT_TRUE(FPopups.empty());
    history()->append(std::move(lift));
    EXPECT_TRUE(history()->undo(nullptr));
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
}

// The floating data is recorded first and may be written; the placement's
// pixel record may not.
TEST_F(TFailedFloatingRecordTest, fixingAFloatWhosePlacementRecordCannotBeWrittenPlacesNothing) {
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        history()->clear();
        randomSelection();
        auto lift = TFloatingSelectionUtils::createFromSelection(*FProject, false, true);
        ASSERT_NE(lift, nullptr);
        history()->append(std::move(lift));
        qv::TFloatingPixelDefinition& definition = *FProject->getFloatingPixelDefinition();
        const TPoint offset = definition.getOffset();
        definition.setOffset(TPoint{offset.x + randomInt(1, 5), offset.y - randomInt(1, 3)});
        const TPoint moved = definition.getOffset();
        const qvtest::TUndoSnapshot before = snapshot();
        const int32_t count = history()->getCount();
        FPopups.clear();
        {
            qvtest::TBlockedWrites blocked(1);
            TFloatingSelectionUtils::fixate(*FProject, false, false);
            EXPECT_GT(blocked.refusedWrites(), 0);
        }
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
        ASSERT_TRUE(floatingActive());
        EXPECT_EQ(definition.getOffset(), moved);
        EXPECT_EQ(history()->getCount(), count);
        EXPECT_EQ(FPopups.size(), 1u);

        // With room it is placed as one step that undoes back to the float.
        TFloatingSelectionUtils::fixate(*FProject, false, false);
        EXPECT_FALSE(floatingActive());
        EXPECT_EQ(history()->getCount(), count + 1);
        EXPECT_TRUE(history()->undo(nullptr));
        EXPECT_TRUE(floatingActive());
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
        EXPECT_EQ(FPopups.size(), 1u);
        definition.release();
    }
}

} // namespace

/*
 * Tests a gradient undo operation for additions, modifications and deletions in each plane type's
 * gradient collection. The fixture captures a collection as its ids in order, deep copies of each
 * gradient and the selected id, and differences names each part that differs, so one comparison
 * against an empty string checks a whole state. For an addition the operation is stored after the
 * gradient exists; for a modification or deletion it is stored before the change, so it holds the
 * gradient as it was. The tests then move through the states with history jumps or with direct
 * undo and redo.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/project/hiGradientOperation.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

using qv::TFrameContainerType;
using qv::TGradient;
using qv::TGradientCollection;
using qv::TGradientOperation;
using qv::TGradientOperationType;

namespace {

// The gradients of a collection in order: id and settings, and the selected
// id (which only matters where an operation moves the selection).
struct TGradientState {
    std::vector<std::string> ids;
    // Owned copies made with TGradient's copy constructor, so later changes to the collection
    // leave the recorded state as it was.
    std::vector<std::unique_ptr<TGradient>> copies;
    std::string selected;
};

// Names what differs; empty when the states are the same.
std::string differences(const TGradientState& a, const TGradientState& b) {
    std::string text;
    if (a.ids != b.ids) text += "ids or order; ";
    if (a.selected != b.selected) text += "selection; ";
    // After the count check, the loop compares settings only up to the shorter length, so a count
    // difference never leads to indexing past the end.
    if (a.copies.size() != b.copies.size()) text += "count; ";
    for (size_t i = 0; i < a.copies.size() && i < b.copies.size(); ++i)
        if (!a.copies[i]->equals(*b.copies[i])) text += "settings of " + std::to_string(i) + "; ";
    return text;
}

class TGradientOperationTest : public qvtest::TUndoOperationTest {
protected:
    TGradientState state(TFrameContainerType plane) {
        TGradientState result;
        const TGradientCollection& gradients = FProject->getGradients(plane);
        for (const auto& gradient : gradients.getGradients()) {
            result.ids.push_back(gradient->getId());
            result.copies.push_back(std::make_unique<TGradient>(*gradient));
        }
        // The selection stays empty when no gradient is selected.
        if (gradients.getSelectedGradient()) result.selected = gradients.getSelectedGradient()->getId();
        return result;
    }
    // The two range ends are drawn independently from 0 to 255, so the first may be larger. Half
    // the time a slot is inserted at a random index from -1 to length minus one.
    void randomSettings(TGradient& gradient) {
        gradient.setRange(randomInt(0, 255), randomInt(0, 255));
        if (randomInt(0, 1)) gradient.insertSlot(randomInt(-1, gradient.getLength() - 1));
        gradient.title = "g" + std::to_string(randomInt(0, 999));
        gradient.speed = randomInt(1, 100);
        gradient.cycleEnabled = randomInt(0, 1) == 1;
        gradient.multiShadeEnabled = randomInt(0, 1) == 1;
    }
};

} // namespace

// Random changes, additions and deletions recorded one after another in the
// history: jumping to any position gives the gradients of that step back,
// ids, order, settings and selection.
TEST_F(TGradientOperationTest, jumpingThroughRandomStepsRestoresEveryStep) {
    // Each plane starts over with an empty history and four random gradients, the one at index 2
    // selected; states[0] is that start.
    for (TFrameContainerType plane : qv::kAllPlaneTypes) {
        SCOPED_TRACE(int(plane));
        history()->clear();
        TGradientCollection& gradients = FProject->getGradients(plane);
        gradients.clear();
        for (int i = 0; i < 4; ++i)
            randomSettings(*gradients.addGradient());
        gradients.setGradientIndex(2);
        std::vector<TGradientState> states;
        states.push_back(state(plane));
        for (int step = 0; step < 40; ++step) {
            // Draws one of the first three operation types. With fewer than two gradients the type
            // is forced to an addition, so a deletion always leaves at least one gradient and a
            // modification always has a target.
            auto type = TGradientOperationType(randomInt(0, 2));
            if (gradients.getCount() < 2) type = TGradientOperationType::gopAdd;
            std::unique_ptr<TGradientOperation> op;
            if (type == TGradientOperationType::gopAdd) {
                // The gradient is added and set before the operation is stored, so store records
                // it as it stands after the addition.
                TGradient* added = gradients.addGradient();
                randomSettings(*added);
                op = std::make_unique<TGradientOperation>(history(), "", added->getId(), plane, type);
                op->store();
            } else {
                TGradient* target = gradients.getGradient(randomInt(0, gradients.getCount() - 1));
                op = std::make_unique<TGradientOperation>(history(), "", target->getId(), plane, type);
                // The operation is stored before the removal or the change, so it holds the
                // gradient's earlier settings.
                op->store();
                if (type == TGradientOperationType::gopDelete)
                    gradients.removeGradient(target);
                else
                    randomSettings(*target);
            }
            ASSERT_TRUE(op->getContainsChanges());
            history()->append(std::move(op));
            // states[k] is the expected state at history position k. After 40 steps there are 41
            // states, for positions 0 to 40.
            states.push_back(state(plane));
        }
        // Thirty random jumps, backward or forward from wherever the last one landed, then both
        // ends.
        for (int round = 0; round < 30; ++round) {
            const int32_t target = randomInt(0, int(states.size()) - 1);
            history()->jumpTo(target, nullptr);
            ASSERT_EQ(history()->getPosition(), target);
            ASSERT_EQ(differences(state(plane), states[size_t(target)]), "") << "step " << target;
        }
        history()->jumpTo(0, nullptr);
        ASSERT_EQ(differences(state(plane), states[0]), "");
        history()->jumpTo(int32_t(states.size()) - 1, nullptr);
        ASSERT_EQ(differences(state(plane), states.back()), "");
    }
}

// The third of five gradients deleted comes back third, with its id.
TEST_F(TGradientOperationTest, aDeletedGradientComesBackAtItsPlaceWithItsId) {
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    gradients.clear();
    for (int i = 0; i < 5; ++i)
        randomSettings(*gradients.addGradient());
    TGradient* third = gradients.getGradient(2);
    const std::string id = third->getId();
    const TGradient settings(*third);
    TGradientOperation op(history(), "", id, TFrameContainerType::fctIndexedColor,
                          TGradientOperationType::gopDelete);
    op.store();
    // Zero-based, so the third of five gradients is at index 2.
    EXPECT_EQ(op.getGradientIndex(), 2);
    gradients.removeGradient(third);
    op.undo();
    ASSERT_EQ(gradients.getCount(), 5);
    EXPECT_EQ(gradients.getGradient(2)->getId(), id);
    EXPECT_TRUE(gradients.getGradient(2)->equals(settings));
    op.redo();
    EXPECT_EQ(gradients.getCount(), 4);
    EXPECT_EQ(gradients.getGradientById(id), nullptr);
}

// Storing an id that is not in the collection records no change. Undo and redo then leave the
// alpha collection as it was.
TEST_F(TGradientOperationTest, aGradientThatIsNotThereIsNoChange) {
    TGradientOperation op(history(), "", "{no such gradient}", TFrameContainerType::fctAlpha,
                          TGradientOperationType::gopModification);
    op.store();
    EXPECT_FALSE(op.getContainsChanges());
    const TGradientState before = state(TFrameContainerType::fctAlpha);
    op.undo();
    op.redo();
    EXPECT_EQ(differences(state(TFrameContainerType::fctAlpha), before), "");
}

// Deleting the selected gradient moves the selection on; undo selects it
// again, redo moves on as the deletion did.
TEST_F(TGradientOperationTest, undoingTheDeletionOfTheSelectedGradientSelectsItAgain) {
    // Three gradients with the second selected. Whichever gradient the deletion selects next is
    // kept as next, so redo is checked against that same choice.
    TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
    gradients.clear();
    for (int i = 0; i < 3; ++i)
        randomSettings(*gradients.addGradient());
    TGradient* second = gradients.getGradient(1);
    gradients.setSelectedGradient(second);
    const std::string id = second->getId();
    TGradientOperation op(history(), "", id, TFrameContainerType::fctIndexedColor,
                          TGradientOperationType::gopDelete);
    op.store();
    gradients.removeGradient(second);
    const std::string next = gradients.getSelectedGradient()->getId();
    ASSERT_NE(next, id);
    op.undo();
    EXPECT_EQ(gradients.getSelectedGradient()->getId(), id);
    op.redo();
    EXPECT_EQ(gradients.getSelectedGradient()->getId(), next);
}

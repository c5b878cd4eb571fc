// Reordering gradients and their two switches from the gradient list: with a
// project every change is one undo step and marks the project changed; undo
// and redo over random sequences restore every state on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "colourui/apGradientListChanges.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "qvPaletteProjectTest.h"

using namespace qv;

namespace {

using TGradientListState = std::vector<std::tuple<std::string, bool, bool>>;

TGradientListState gradientListState(const TGradientCollection& gradients) {
    TGradientListState state;
    for (const auto& gradient : gradients.getGradients())
        state.emplace_back(gradient->getId(), gradient->cycleEnabled, gradient->multiShadeEnabled);
    return state;
}

// Fixture over the project's indexed-colour gradient collection, so every change in these tests
// can be recorded in the project's operation history.
class GradientListChanges : public qvtest::TPaletteProjectTest {
protected:
    void SetUp() override {
        TPaletteProjectTest::SetUp();
        TGradientCollection& gradients = FProject->getGradients(TFrameContainerType::fctIndexedColor);
        // Tops the collection up to six gradients, each given its own palette range, so moves and
        // switches have several distinct entries to work on.
        while (gradients.getCount() < 6)
            gradients.addGradient()->setRange(gradients.getCount(), gradients.getCount() + 4);
        // Building the fixture must not count as an unsaved change, so the tests can check that
        // the flag comes only from the change they apply.
        FProject->setUnsavedChanges(false);
    }
    TGradientCollection& gradients() { return FProject->getGradients(TFrameContainerType::fctIndexedColor); }
    TOperationHistory& history() { return FProject->getOperationHistory(); }
};

TEST_F(GradientListChanges, everyChangeIsOneUndoStepThatMarksTheProject) {
    std::mt19937 random(6501);
    // One snapshot per history step, starting with the untouched list; the undo and redo loops
    // below walk these in both directions.
    std::vector<TGradientListState> states{gradientListState(gradients())};
    for (int step = 0; step < 40; ++step) {
        TGradientListChange change;
        const int32_t count = gradients().getCount();
        // random() % 3 picks one of the first three kinds; the expectation below handles cycling
        // and multi-shade, and treats any other kind as a move.
        change.kind = TGradientListChange::TKind(random() % 3);
        // from, to and the gradient are drawn for every kind, and each kind reads only the fields
        // it needs; from and to may be equal.
        change.from = int32_t(random() % count);
        change.to = int32_t(random() % count);
        change.gradient = gradients().getGradient(int32_t(random() % count));
        change.value = random() % 2 == 0;
        // A switch change counts only when it flips the current flag; a move counts only when from
        // != to. For example, a move from 2 to 2 must return false, add no history step and leave
        // the project unmarked.
        const bool flagChanges = change.kind == TGradientListChange::TKind::gcColorCycling
                                     ? change.gradient->cycleEnabled != change.value
                                 : change.kind == TGradientListChange::TKind::gcMultiShade
                                     ? change.gradient->multiShadeEnabled != change.value
                                     : change.from != change.to;
        const int32_t before = history().getCount();
        // Cleared before each call, so the flag afterwards reflects only this one change.
        FProject->setUnsavedChanges(false);
        EXPECT_EQ(applyGradientListChange(gradients(), change, FProject.get()), flagChanges) << step;
        EXPECT_EQ(history().getCount(), before + (flagChanges ? 1 : 0)) << step;
        EXPECT_EQ(FProject->getUnsavedChanges(), flagChanges) << step;
        if (!flagChanges) {
            EXPECT_EQ(gradientListState(gradients()), states.back()) << step;
            continue;
        }
        // Model of a move: remove the entry at from, then insert it at to in the shortened list.
        // With six entries, from 1 to 4 puts the old entry 1 at index 4 and moves entries 2 to 4
        // down by one.
        if (change.kind == TGradientListChange::TKind::gcMove) {
            TGradientListState expected = states.back();
            const auto moved = expected[size_t(change.from)];
            expected.erase(expected.begin() + change.from);
            expected.insert(expected.begin() + change.to, moved);
            EXPECT_EQ(gradientListState(gradients()), expected) << step;
        }
        // Only real changes are pushed, so states holds exactly one entry more than the number of
        // steps this loop added to the history.
        states.push_back(gradientListState(gradients()));
    }
    // Each undo must restore the state before it exactly, back to the first snapshot; redo then
    // replays every state forward in order.
    for (size_t back = states.size() - 1; back > 0; --back) {
        ASSERT_TRUE(undo());
        ASSERT_EQ(gradientListState(gradients()), states[back - 1]) << back;
    }
    for (size_t forward = 1; forward < states.size(); ++forward) {
        ASSERT_TRUE(redo());
        ASSERT_EQ(gradientListState(gradients()), states[forward]) << forward;
    }
}

TEST_F(GradientListChanges, withoutAProjectNothingIsRecorded) {
    // A standalone collection that belongs to no project, like a preset's.
    TGradientCollection preset(TFrameContainerType::fctIndexedColor);
    for (int i = 0; i < 3; ++i)
        preset.addGradient();
    const TGradientListState start = gradientListState(preset);
    TGradientListChange move;
    move.from = 0;
    move.to = 2;
    // With no project the move is made directly: the first entry ends at index 2.
    EXPECT_TRUE(applyGradientListChange(preset, move, nullptr));
    EXPECT_EQ(std::get<0>(gradientListState(preset)[2]), std::get<0>(start[0]));
    TGradientListChange cycling{TGradientListChange::TKind::gcColorCycling, preset.getGradient(1), -1, -1,
                                true};
    EXPECT_TRUE(applyGradientListChange(preset, cycling, nullptr));
    EXPECT_TRUE(preset.getGradient(1)->cycleEnabled);
    // A project is given, but the collection is not its own: nothing goes
    // into its history.
    const int32_t before = history().getCount();
    cycling.value = false;
    EXPECT_TRUE(applyGradientListChange(preset, cycling, FProject.get()));
    EXPECT_EQ(history().getCount(), before);
    EXPECT_FALSE(FProject->getUnsavedChanges());
    // Positions outside the list and gradients of other collections change nothing.
    move.to = 3;
    EXPECT_FALSE(applyGradientListChange(preset, move, nullptr));
    // The gradient comes from the project's collection, not from preset, so the change is refused
    // and the project's gradient keeps its flag off.
    TGradientListChange foreign{TGradientListChange::TKind::gcMultiShade, gradients().getGradient(0), -1, -1,
                                true};
    EXPECT_FALSE(applyGradientListChange(preset, foreign, nullptr));
    EXPECT_FALSE(gradients().getGradient(0)->multiShadeEnabled);
}

} // namespace

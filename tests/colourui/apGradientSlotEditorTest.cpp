// The gradient editor's work on its copy of a gradient: slot drags against a
// reference of the shift they describe, colours added at the cursor, the
// automatic slots, removal and sorting; the commit as one undo step, and a
// copy that never reaches the gradient before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "colourui/apGradientListChanges.h"
#include "colourui/apGradientSlotEditor.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "qvPaletteProjectTest.h"

using namespace qv;

namespace gradientSlotEditorTest {

// Every entry a colour of its own.
TRGBTable8 slotEditorPalette() {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        table[size_t(i)].red = uint8_t(i);
        table[size_t(i)].green = uint8_t((i * 37) % 256);
        table[size_t(i)].blue = uint8_t(255 - i);
    }
    return table;
}

// Palette index of every slot (-1 for automatic slots without one).
std::vector<int32_t> slotIndexes(const TGradient& gradient) {
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < gradient.getLength(); ++i)
        indexes.push_back(gradient.getSlot(i)->paletteIndex);
    return indexes;
}

std::vector<const TGradientSlot*> slotOrder(const TGradient& gradient) {
    std::vector<const TGradientSlot*> slots;
    for (int32_t i = 0; i < gradient.getLength(); ++i)
        slots.push_back(gradient.getSlot(i));
    return slots;
}

void keySlots(TGradient& gradient, const std::vector<int32_t>& indexes) {
    gradient.clear();
    for (int32_t index : indexes) {
        TGradientSlot* slot = gradient.addSlot();
        slot->isKeyIndex = index >= 0;
        slot->paletteIndex = index;
    }
    gradient.update(slotEditorPalette());
}

// The shift a drag describes, written from its rule: the selected slots move
// together by the distance (cut so that none passes an end), keeping their
// order; the others fill the remaining places in their order.
std::vector<const TGradientSlot*> referenceDrop(const std::vector<const TGradientSlot*>& slots,
                                                const std::vector<int32_t>& selected, int32_t source,
                                                int32_t target) {
    const int32_t length = int32_t(slots.size());
    if (selected.empty()) return slots;
    int32_t distance = target - source;
    distance = std::clamp(distance, -selected.front(), length - 1 - selected.back());
    std::vector<const TGradientSlot*> result(slots.size(), nullptr);
    for (int32_t position : selected)
        result[size_t(position + distance)] = slots[size_t(position)];
    size_t free = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (std::find(selected.begin(), selected.end(), i) != selected.end()) continue;
        while (result[free] != nullptr)
            ++free;
        result[free] = slots[size_t(i)];
    }
    return result;
}

TEST(TGradientSlotEditor, dropShiftsTheSelectionAsOneBlockWithinTheEnds) {
    std::mt19937 random(6513);
    for (int round = 0; round < 400; ++round) {
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        const int32_t length = 1 + int32_t(random() % 20);
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < length; ++i)
            indexes.push_back(int32_t(random() % 256));
        keySlots(gradient, indexes);
        TGradientSlotEditor editor(gradient);
        std::vector<int32_t> selected;
        for (int32_t i = 0; i < length; ++i)
            if (random() % 3 == 0) selected.push_back(i);
        if (selected.empty()) selected.push_back(int32_t(random() % length));
        for (int32_t position : selected)
            editor.setSelected(position, true);
        const int32_t source = selected[random() % selected.size()];
        // Any shape, the append position included.
        const int32_t target = int32_t(random() % (length + 1));
        const std::vector<const TGradientSlot*> before = slotOrder(editor.getGradient());
        const std::vector<const TGradientSlot*> expected = referenceDrop(before, selected, source, target);
        const int32_t cursor = editor.dropShape(source, target);
        ASSERT_EQ(slotOrder(editor.getGradient()), expected) << round;
        if (expected == before) {
            EXPECT_EQ(cursor, -1) << round;
        } else {
            // The cursor follows the dragged slot; the selection stays with its slots.
            EXPECT_EQ(editor.getGradient().getSlot(cursor), before[size_t(source)]) << round;
            EXPECT_EQ(editor.getSelectedSlots().size(), selected.size()) << round;
        }
        // The caller's gradient is untouched.
        EXPECT_EQ(slotIndexes(gradient), indexes) << round;
    }
}

TEST(TGradientSlotEditor, dropCases) {
    struct TDropCase {
        std::vector<int32_t> selected;
        int32_t source, target;
        std::vector<int32_t> order; // old positions in their new order
    };
    const TDropCase cases[] = {
        // The last selected slot cannot pass the end: moved by one only.
        {{3, 4}, 3, 5, {0, 1, 2, 5, 3, 4}},
        {{3, 4}, 4, 5, {0, 1, 2, 5, 3, 4}},
        // The first cannot pass the start.
        {{1, 4}, 4, 0, {1, 0, 2, 4, 3, 5}},
        // Onto the append position: to the end.
        {{0}, 0, 6, {1, 2, 3, 4, 5, 0}},
        // A drop on itself.
        {{2}, 2, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const TDropCase& c : cases) {
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        keySlots(gradient, {10, 11, 12, 13, 14, 15});
        TGradientSlotEditor editor(gradient);
        for (int32_t position : c.selected)
            editor.setSelected(position, true);
        editor.dropShape(c.source, c.target);
        std::vector<int32_t> expected;
        for (int32_t old : c.order)
            expected.push_back(10 + old);
        EXPECT_EQ(slotIndexes(editor.getGradient()), expected) << c.source << "->" << c.target;
    }
}

TEST(TGradientSlotEditor, pressesSelectRunsTogglesAndKeepASelectionForADrag) {
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    keySlots(gradient, {1, 2, 3, 4, 5, 6});
    TGradientSlotEditor editor(gradient);
    editor.pressShape(1, false, false);
    editor.pressShape(4, true, false);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(editor.getCursor(), 4);
    // Ctrl toggles; Shift with Ctrl adds a run to what is selected.
    editor.pressShape(2, false, true);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{1, 3, 4}));
    editor.pressShape(0, false, false);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{0}));
    editor.pressShape(5, true, true);
    editor.pressShape(3, false, true);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{0, 1, 2, 4, 5}));
    // A plain press on a selected slot keeps the whole selection.
    editor.pressShape(4, false, false);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(editor.getCursor(), 4);
}

TEST(TGradientSlotEditor, definedColorsGoBeforeTheCursorOrAtTheEnd) {
    const TRGBTable8 palette = slotEditorPalette();
    {
        // Three colours with the cursor on slot 2 of five: slots 2 to 4; the
        // old slot 2 becomes slot 5 and stays the cursor.
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        keySlots(gradient, {50, 51, 52, 53, 54});
        TGradientSlotEditor editor(gradient);
        editor.setCursor(2);
        editor.defineColors({7, 8, 9}, false, palette);
        EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{50, 51, 7, 8, 9, 52, 53, 54}));
        EXPECT_EQ(editor.getCursor(), 5);
        EXPECT_TRUE(editor.getSelectedSlots().empty());
    }
    {
        // An empty gradient: appended in the palette dialog's order.
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        TGradientSlotEditor editor(gradient);
        editor.defineColors({30, 31, 32}, false, palette);
        EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{30, 31, 32}));
        EXPECT_TRUE(editor.getGradient().isRangeGradient());
        EXPECT_EQ(editor.getCursor(), 3);
        EXPECT_TRUE(gradient.isEmpty());
    }
    {
        // The cursor on the append position appends; replace starts anew.
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        keySlots(gradient, {50, 51});
        TGradientSlotEditor editor(gradient);
        editor.setCursor(2);
        editor.defineColors({1, 2}, false, palette);
        EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{50, 51, 1, 2}));
        EXPECT_EQ(editor.getCursor(), 4);
        editor.setCursor(1);
        editor.setSelected(0, true);
        editor.defineColors({9, 8}, true, palette);
        EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{9, 8}));
        EXPECT_EQ(editor.getCursor(), 2);
    }
    {
        // A gradient keeps at most the slots a stored set can hold.
        TGradient gradient(TFrameContainerType::fctIndexedColor);
        TGradientSlotEditor editor(gradient);
        std::vector<int32_t> all(256);
        for (int i = 0; i < 256; ++i)
            all[size_t(i)] = i;
        editor.defineColors(all, false, palette);
        editor.defineColors({1, 2, 3}, false, palette);
        EXPECT_EQ(editor.getGradient().getLength(), TGradientSlotEditor::kMaxSlots);
        EXPECT_FALSE(editor.addAutoSlot(palette));
    }
}

TEST(TGradientSlotEditor, automaticSlotsRemovalAndSorting) {
    const TRGBTable8 palette = slotEditorPalette();
    TGradient gradient(TFrameContainerType::fctIndexedColor);
    keySlots(gradient, {10, 40});
    TGradientSlotEditor editor(gradient);
    EXPECT_FALSE(editor.addAutoSlot(palette)) << "needs a cursor";
    editor.setCursor(1);
    editor.setSelected(1, true);
    ASSERT_TRUE(editor.addAutoSlot(palette));
    // Inserted before the cursor's slot, which stays the cursor and selected.
    ASSERT_EQ(editor.getGradient().getLength(), 3);
    EXPECT_FALSE(editor.getGradient().getSlot(1)->isKeyIndex);
    EXPECT_EQ(editor.getGradient().getSlot(2)->paletteIndex, 40);
    EXPECT_EQ(editor.getCursor(), 2);
    EXPECT_EQ(editor.getSelectedSlots(), (std::vector<int32_t>{2}));
    // The automatic slot got the nearest entry of the colour between its keys.
    EXPECT_EQ(editor.getGradient().getSlot(1)->paletteIndex, 25);
    // Sorting is refused while a slot is automatic, allowed once it is fixed.
    const std::vector<int32_t> unsorted = slotIndexes(editor.getGradient());
    EXPECT_FALSE(editor.sort(TGradientSlotEditor::TSortKind::skBrightness));
    EXPECT_EQ(slotIndexes(editor.getGradient()), unsorted);
    editor.fixateAutoSlots();
    EXPECT_TRUE(editor.sort(TGradientSlotEditor::TSortKind::skBrightness));
    EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{40, 25, 10}));
    // The cursor on the append position removes the last slot as well.
    editor.clearSelection();
    editor.setCursor(3);
    editor.setSelected(0, true);
    ASSERT_TRUE(editor.removeSelectedSlots(palette));
    EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{25}));
    EXPECT_EQ(editor.getCursor(), 1);
    // Reset brings the caller's gradient back; clear empties the copy.
    editor.reset();
    EXPECT_EQ(slotIndexes(editor.getGradient()), (std::vector<int32_t>{10, 40}));
    EXPECT_EQ(editor.getCursor(), -1);
    editor.clear();
    EXPECT_TRUE(editor.getGradient().isEmpty());
    EXPECT_EQ(slotIndexes(gradient), (std::vector<int32_t>{10, 40}));
}

TEST(TGradientSlotEditor, shapeWidths) {
    EXPECT_EQ(TGradientSlotEditor::shapeWidth(587, 3), 24);
    EXPECT_EQ(TGradientSlotEditor::shapeWidth(587, 101), 5);
    EXPECT_EQ(TGradientSlotEditor::shapeWidth(587, 24), 24);
    EXPECT_EQ(TGradientSlotEditor::shapeWidth(587, 25), 23);
}

class GradientEditorCommit : public qvtest::TPaletteProjectTest {
protected:
    TGradientCollection& gradients() { return FProject->getGradients(TFrameContainerType::fctIndexedColor); }
};

TEST_F(GradientEditorCommit, randomEditsReachTheGradientOnlyOnCommitAsOneUndoStep) {
    std::mt19937 random(6514);
    const TRGBTable8 palette = slotEditorPalette();
    TGradient* gradient = gradients().addGradient();
    gradient->setRange(20, 27);
    gradient->title = "Sky";
    gradient->update(palette);
    const std::string id = gradient->getId();
    for (int round = 0; round < 30; ++round) {
        const TGradient original(*gradient);
        TGradientSlotEditor editor(*gradient);
        for (int step = 0; step < 12; ++step) {
            const int32_t shapes = editor.getShapeCount();
            switch (random() % 7) {
            case 0:
                editor.pressShape(int32_t(random() % shapes), random() % 2 == 0, random() % 2 == 0);
                break;
            case 1:
                editor.dropShape(int32_t(random() % shapes), int32_t(random() % shapes));
                break;
            case 2:
                editor.defineColors({int32_t(random() % 256), int32_t(random() % 256)}, random() % 4 == 0,
                                    palette);
                break;
            case 3:
                editor.setCursor(int32_t(random() % shapes));
                editor.addAutoSlot(palette);
                break;
            case 4:
                if (editor.getShapeCount() > 3) editor.removeSelectedSlots(palette);
                break;
            case 5:
                editor.flip();
                break;
            default:
                editor.fixateAutoSlots();
                editor.sort(TGradientSlotEditor::TSortKind(random() % 4));
                break;
            }
            // Nothing reaches the caller's gradient before the commit.
            ASSERT_TRUE(gradient->equals(original)) << round << "/" << step;
        }
        const int32_t steps = FProject->getOperationHistory().getCount();
        FProject->setUnsavedChanges(false);
        const std::string title = "Sky " + std::to_string(round);
        const bool multiShade = editor.getGradient().hasDistinctEntries() && random() % 2 == 0;
        ASSERT_EQ(editor.commit(title, multiShade, true, FProject.get(), true),
                  TGradientSlotEditor::TCommitResult::crCommitted);
        EXPECT_EQ(gradient->title, title);
        EXPECT_EQ(slotIndexes(*gradient), slotIndexes(editor.getGradient()));
        // Cycling only stays on a range gradient.
        EXPECT_EQ(gradient->cycleEnabled, gradient->isRangeGradient());
        EXPECT_EQ(gradient->multiShadeEnabled, multiShade);
        EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
        EXPECT_TRUE(FProject->getUnsavedChanges());
        const TGradient committed(*gradient);
        ASSERT_TRUE(undo());
        EXPECT_TRUE(gradient->equals(original)) << round;
        ASSERT_TRUE(redo());
        EXPECT_TRUE(gradient->equals(committed)) << round;
        EXPECT_EQ(gradient->getId(), id);
    }
}

TEST_F(GradientEditorCommit, refusalsAndUnrecordedCommits) {
    const TRGBTable8 palette = slotEditorPalette();
    TGradient* gradient = gradients().addGradient();
    keySlots(*gradient, {5, 6, 5});
    const TGradient original(*gradient);
    const int32_t steps = FProject->getOperationHistory().getCount();
    {
        // Multi-shade with a colour used twice: nothing changes.
        TGradientSlotEditor editor(*gradient);
        editor.flip();
        EXPECT_EQ(editor.commit("Twice", true, false, FProject.get(), true),
                  TGradientSlotEditor::TCommitResult::crDuplicateColors);
        EXPECT_TRUE(gradient->equals(original));
        EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    }
    {
        // An OK that changes nothing records nothing.
        TGradientSlotEditor editor(*gradient);
        EXPECT_EQ(editor.commit(original.title, original.multiShadeEnabled, original.cycleEnabled,
                                FProject.get(), true),
                  TGradientSlotEditor::TCommitResult::crCommitted);
        EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    }
    {
        // Without storeUndoData (a gradient its caller records) and without
        // a project (a preset's) the change is made, unrecorded.
        TGradientSlotEditor editor(*gradient);
        editor.clear();
        editor.defineColors({9, 10}, false, palette);
        editor.commit("New", false, true, FProject.get(), false);
        EXPECT_EQ(slotIndexes(*gradient), (std::vector<int32_t>{9, 10}));
        EXPECT_TRUE(gradient->cycleEnabled);
        TGradientSlotEditor presetEditor(*gradient);
        presetEditor.flip();
        presetEditor.commit("Flipped", false, false, nullptr, true);
        EXPECT_EQ(slotIndexes(*gradient), (std::vector<int32_t>{10, 9}));
        EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    }
}

TEST_F(GradientEditorCommit, speedChangeIsOneUndoStepThatTurnsCyclingOn) {
    TGradient* gradient = gradients().addGradient();
    gradient->setRange(3, 9);
    gradient->speed = 25;
    FProject->setUnsavedChanges(false);
    const int32_t steps = FProject->getOperationHistory().getCount();
    TGradientListChange change;
    change.kind = TGradientListChange::TKind::gcSpeed;
    change.gradient = gradient;
    change.speed = 60;
    EXPECT_TRUE(applyGradientListChange(gradients(), change, FProject.get()));
    EXPECT_EQ(gradient->speed, 60);
    EXPECT_TRUE(gradient->cycleEnabled);
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    EXPECT_TRUE(FProject->getUnsavedChanges());
    // The same speed with cycling on is no change.
    EXPECT_FALSE(applyGradientListChange(gradients(), change, FProject.get()));
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
    ASSERT_TRUE(undo());
    EXPECT_EQ(gradient->speed, 25);
    EXPECT_FALSE(gradient->cycleEnabled);
}

} // namespace gradientSlotEditorTest

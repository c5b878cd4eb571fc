// The palette window's commands on the selected entries, without widgets:
// sorts, unused colours, colour text copy and paste, gradient from the
// selection and colour removal, each one undo step over palette and pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include "colourui/apClipboard.h"
#include "colourui/apColorRemover.h"
#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/suPaletteEditDisplay.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayerStack.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "qvPaletteProjectTest.h"

namespace floatingPaletteCommandsTest {

using qv::TColorSelectionMode;
using qv::TFloatingPaletteEditCycle;
using qv::TFloatingPalettePage;
using qv::TMouseButton;
using qv::TPaletteSortOrder;

// The entry that every layer uses as transparent; it is one of the used entries 0..11, so commands
// must keep a used transparent entry in its place.
constexpr int32_t kCommandsTransparent = 3;

// Fixture holding a palette edit cycle loaded from a two-layer project with one shared palette;
// errors the cycle reports are collected instead of shown.
class TFloatingPaletteCommandsTest : public qvtest::TPaletteProjectTest {
protected:
    void SetUp() override {
        qvtest::TPaletteProjectTest::SetUp();
        // Two layers sharing one palette; the pixels use entries 0..11, and
        // entry 3, which pixels use, is the layers' transparent entry.
        qvtest::buildCanvasProject(*FProject, 2, 3, 11, 7, qvtest::randomCanvasPalette(9), 17, 12);
        for (const auto& l : stack().getLayers())
            l->setTransparentColor(kCommandsTransparent);
        FProject->setActiveFrameIndex(2);
        FProject->backupActiveFrameData();
        // Error text goes into FErrors, so the gradient test can read the message about the limit.
        FCycle.showError = [this](const std::string& text) { FErrors.push_back(text); };
        // The cycle reads the project first, then switches to the edit page with single selection;
        // tests that need floating selection switch it themselves.
        FCycle.loadDataFromProject(FProject.get());
        FCycle.setEditArea(true);
        FCycle.setPage(TFloatingPalettePage::fppEdit);
        FCycle.setPageSelectionMode(TColorSelectionMode::csmSingle);
    }
    // Sets the display's selection to exactly the listed entries; an empty list clears the
    // selection.
    void select(const std::vector<int32_t>& entries) {
        qv::TBoolArray8 flags{};
        for (int32_t e : entries)
            flags[size_t(e)] = true;
        FCycle.display().setBooleanSelection(flags);
    }
    // Reads the selection back in ascending index order.
    std::vector<int32_t> selected() {
        std::vector<int32_t> entries;
        for (int32_t i = 0; i < 256; ++i)
            if (FCycle.display().inSelection(i)) entries.push_back(i);
        return entries;
    }
    // The history position rather than the count, so it drops after an undo and rises again after
    // a redo.
    int32_t steps() { return FProject->getOperationHistory().getPosition(); }
    // Layer 0's frame 2 stands for the project palette because SetUp shares one palette across all
    // frames.
    const qv::TRGBTable8& projectPalette() { return *frame(0, 2).getRgbTablePtr(); }
    // Pixels of every frame of every layer per colour index, counted here.
    std::vector<int64_t> usage() {
        std::vector<int64_t> counts(256, 0);
        forEachFrame([&counts](qv::TProjectLayer&, qv::TFrameContainerType plane, qv::TFrame& f) {
            if (plane != qv::TFrameContainerType::fctIndexedColor) return;
            const size_t count = size_t(f.getWidth()) * size_t(f.getHeight());
            for (size_t i = 0; i < count; ++i)
                ++counts[f.Picture.getPointer()[i]];
        });
        return counts;
    }
    // Packs an entry as 0xRRGGBB; for example (0x0A, 0xBC, 0x00) gives 0x0ABC00.
    static uint32_t rgbOf(const qv::TRGBTableEntry& e) {
        return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
    }
    TFloatingPaletteEditCycle FCycle;
    std::vector<std::string> FErrors;
};

// Every sort, over no, one and several selected entries (the transparent
// one among them): the palette is a permutation of the taken one within
// the sorted entries, the transparent entry stays, the picture keeps its
// look, one undo step restores every byte and redo brings the sort back.
TEST_F(TFloatingPaletteCommandsTest, sortsKeepTheLookAndTheTransparentEntryAndUndoRestoresEveryByte) {
    const TPaletteSortOrder orders[] = {TPaletteSortOrder::psoBrightness, TPaletteSortOrder::psoHue,
                                        TPaletteSortOrder::psoSaturation, TPaletteSortOrder::psoColor,
                                        TPaletteSortOrder::psoPopularity, TPaletteSortOrder::psoAppearance};
    // Covers no selection, one entry, the transparent entry plus one more, all used entries, and a
    // mix that includes unused ones.
    const std::vector<std::vector<int32_t>> selections = {
        {}, {9}, {kCommandsTransparent, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {2, 5, 40, 41, 200}};
    for (TPaletteSortOrder order : orders) {
        for (const std::vector<int32_t>& selection : selections) {
            // Reloading before each case puts the cycle back in step with the project after the
            // previous undo.
            FCycle.loadDataFromProject(FProject.get());
            select(selection);
            const qvtest::TProjectBytes before = snapshot();
            const std::vector<uint32_t> look = shownColours();
            const qv::TRGBTable8 taken = projectPalette();
            const int32_t stepsBefore = steps();
            FCycle.sortColors(order);
            const std::string label = "order " + std::to_string(int(order)) + ", " +
                                      std::to_string(selection.size()) + " selected";
            EXPECT_EQ(shownColours(), look) << label;
            EXPECT_EQ(rgbOf(projectPalette()[kCommandsTransparent]), rgbOf(taken[kCommandsTransparent]))
                << label;
            // Only the sorted entries change places; the colours are the same set.
            std::vector<int32_t> sorted;
            // With at most one non-transparent entry selected, the sort covers the whole palette
            // except entry 3. For example, {3, 9} counts one entry, so it sorts everything, while
            // {2, 5, 40, 41, 200} sorts only those five.
            const bool whole = std::count_if(selection.begin(), selection.end(),
                                             [](int32_t e) { return e != kCommandsTransparent; }) <= 1;
            for (int32_t i = 0; i < 256; ++i)
                if (i != kCommandsTransparent &&
                    (whole || std::find(selection.begin(), selection.end(), i) != selection.end()))
                    sorted.push_back(i);
            // Multisets, because the random palette can hold one colour at several entries.
            std::multiset<uint32_t> wasThere, isThere;
            for (int32_t i = 0; i < 256; ++i) {
                const bool inSort = std::find(sorted.begin(), sorted.end(), i) != sorted.end();
                if (!inSort) {
                    EXPECT_EQ(rgbOf(projectPalette()[size_t(i)]), rgbOf(taken[size_t(i)])) << label << " " << i;
                    continue;
                }
                wasThere.insert(rgbOf(taken[size_t(i)]));
                isThere.insert(rgbOf(projectPalette()[size_t(i)]));
            }
            EXPECT_EQ(isThere, wasThere) << label;
            // A sort that finds its entries already in order adds no step, so at most one step is
            // allowed.
            EXPECT_LE(steps(), stepsBefore + 1) << label;
            const qvtest::TProjectBytes after = snapshot();
            if (steps() == stepsBefore) {
                EXPECT_EQ(after, before) << label << ": no step, no change";
                continue;
            }
            ASSERT_TRUE(undo());
            EXPECT_EQ(snapshot(), before) << label;
            ASSERT_TRUE(redo());
            EXPECT_EQ(snapshot(), after) << label;
            // The last undo returns to the taken state, so every case starts from the same
            // project.
            ASSERT_TRUE(undo());
        }
    }
}

// The orders themselves, checked against counts and reads made here.
TEST_F(TFloatingPaletteCommandsTest, popularityAndAppearanceOrdersFollowThePixels) {
    select({});
    std::vector<int64_t> counts = usage();
    FCycle.sortColors(TPaletteSortOrder::psoPopularity);
    // With the pixels following, the most used entries come first.
    const std::vector<int64_t> after = usage();
    for (int32_t i = 1; i < 256; ++i) {
        // Pairs that touch the transparent entry are skipped, because it stays at 3 whatever its
        // count.
        if (i == kCommandsTransparent || i - 1 == kCommandsTransparent) continue;
        EXPECT_GE(after[size_t(i - 1)], after[size_t(i)]) << i;
    }
    // Equal sorted counts mean the pixels were renumbered by a permutation: no pixel was lost or
    // merged.
    std::vector<int64_t> sortedCounts = counts, sortedAfter = after;
    std::sort(sortedCounts.begin(), sortedCounts.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    EXPECT_EQ(sortedAfter, sortedCounts);

    // Appearance: read the selected frame row by row; the first new index
    // seen takes the first place that the sort fills, and so on.
    FCycle.loadDataFromProject(FProject.get());
    select({});
    // With movement not applied to pixels, only the palette moves, so the check below compares
    // palette slots.
    FCycle.switches.autoApplyColorMovementsToPixels = false;
    const qv::TFrame* colour = FProject->getSelectedFramePlane(qv::TFrameContainerType::fctIndexedColor);
    ASSERT_NE(colour, nullptr);
    std::vector<int32_t> firstSeen;
    // Walks the whole selected indexed frame in row order and keeps each non-transparent index the
    // first time it appears.
    for (int32_t p = 0; p < colour->getWidth() * colour->getHeight(); ++p) {
        const int32_t v = colour->Picture.getPointer()[p];
        if (v != kCommandsTransparent && std::find(firstSeen.begin(), firstSeen.end(), v) == firstSeen.end())
            firstSeen.push_back(v);
    }
    const qv::TRGBTable8 taken = projectPalette();
    const std::vector<uint8_t> pixelsBefore = snapshot().pixels.front();
    FCycle.sortColors(TPaletteSortOrder::psoAppearance);
    std::vector<int32_t> places;
    // The places the sort fills skip entry 3; for example, four first-seen colours go to 0, 1, 2
    // and 4.
    for (int32_t i = 0; i < 256 && places.size() < firstSeen.size(); ++i)
        if (i != kCommandsTransparent) places.push_back(i);
    for (size_t k = 0; k < firstSeen.size(); ++k)
        EXPECT_EQ(rgbOf(projectPalette()[size_t(places[k])]), rgbOf(taken[size_t(firstSeen[k])])) << k;
    EXPECT_EQ(snapshot().pixels.front(), pixelsBefore) << "without the pixels following they keep their indexes";
}

// Flips reverse the run or mirror each row's run around the transparent
// entry, which pixels use: it keeps its colour and place, the picture its
// look, and one undo restores every byte.
TEST_F(TFloatingPaletteCommandsTest, flipsKeepTheTransparentEntryInPlace) {
    // Each case sets a selection mode and selection, then lists which old entry's colour each slot
    // must hold after the flip.
    struct TCase {
        TColorSelectionMode mode;
        std::vector<int32_t> selection;
        std::vector<std::pair<int32_t, int32_t>> slotTakes; // slot, old entry
    };
    const TCase cases[] = {
        // The whole palette without its entry 3: 0 <- 255, 2 <- 253, 4 <- 252, 255 <- 0.
        {TColorSelectionMode::csmFloating, {}, {{0, 255}, {2, 253}, {4, 252}, {255, 0}, {3, 3}}},
        // Row 0's run 0..5 without 3: 0 <- 5, 1 <- 4, 2 <- 2, 4 <- 1, 5 <- 0.
        {TColorSelectionMode::csmSingle, {0, 1, 2, 3, 4, 5}, {{0, 5}, {1, 4}, {2, 2}, {4, 1}, {5, 0}, {3, 3}}},
        // A run without the transparent entry flips as it is.
        {TColorSelectionMode::csmFloating, {8, 9, 10, 11}, {{8, 11}, {9, 10}, {10, 9}, {11, 8}}},
    };
    for (const TCase& c : cases) {
        FCycle.loadDataFromProject(FProject.get());
        FCycle.setPageSelectionMode(c.mode);
        select(c.selection);
        const qvtest::TProjectBytes before = snapshot();
        const std::vector<uint32_t> look = shownColours();
        const qv::TRGBTable8 taken = projectPalette();
        const int32_t stepsBefore = steps();
        FCycle.flipColors();
        // Each flip is exactly one history step.
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(shownColours(), look) << int(c.mode) << " " << c.selection.size();
        for (const auto& [slot, old] : c.slotTakes)
            EXPECT_EQ(rgbOf(projectPalette()[size_t(slot)]), rgbOf(taken[size_t(old)]))
                << int(c.mode) << " slot " << slot;
        ASSERT_TRUE(undo());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(TFloatingPaletteCommandsTest, unusedColoursAreMarkedAndSelectedOverEveryLayer) {
    const std::vector<int64_t> counts = usage();
    qv::TBoolArray8 unused{};
    // An entry counts as unused when no pixel of any frame of any layer holds it.
    for (size_t i = 0; i < 256; ++i)
        unused[i] = counts[i] == 0;
    FCycle.setShowUnusedColors(true);
    EXPECT_EQ(FCycle.display().getMarks(), unused);
    // Starting from floating mode shows that selectUnusedColors itself switches both the display
    // and the edit mode to single selection.
    FCycle.setPageSelectionMode(TColorSelectionMode::csmFloating);
    FCycle.selectUnusedColors();
    EXPECT_EQ(FCycle.display().getSelectionMode(), TColorSelectionMode::csmSingle);
    EXPECT_EQ(FCycle.editSelectionMode, TColorSelectionMode::csmSingle);
    EXPECT_EQ(FCycle.display().getBooleanSelection(), unused);
    // Blackening the unused entries leaves the picture as it was.
    const std::vector<uint32_t> look = shownColours();
    // Blackening the selected unused entries touches no colour that any pixel shows.
    FCycle.blackenColors();
    EXPECT_EQ(shownColours(), look);
    FCycle.setShowUnusedColors(false);
    EXPECT_EQ(FCycle.display().getMarks(), qv::TBoolArray8{});
}

TEST_F(TFloatingPaletteCommandsTest, copiedColoursPasteBackAsFloatingColoursAndOkStoresThem) {
    EXPECT_EQ(FCycle.getSelectedColorsAsText(), "") << "nothing selected, nothing to copy";
    select({0, 255});
    const qv::TRGBTable8 taken = projectPalette();
    // Room for the prefix and two items of the form index=#RRGGBB; the %06X format gives six
    // uppercase hex digits.
    char expected[96];
    std::snprintf(expected, sizeof expected, "PALETTE-SELECTION:0=#%06X;255=#%06X;", rgbOf(taken[0]),
                  rgbOf(taken[255]));
    const std::string text = FCycle.getSelectedColorsAsText();
    EXPECT_EQ(text, expected);

    select({5});
    const int32_t stepsBefore = steps();
    // Pasting while entry 5 is selected replaces the selection with the pasted entries, 0 and 255,
    // held as floating colours.
    ASSERT_TRUE(FCycle.pasteColorsFromText(text));
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 255}));
    EXPECT_EQ(FCycle.display().getTransportMode(), qv::TColorTransportMode::ctmFloating);
    EXPECT_TRUE(FCycle.isMovePending()) << "OK and cancel show";
    FCycle.finalizePendingCEOperations();
    // The same colours at the same entries leave the palette unchanged, so finalizing adds no
    // step.
    EXPECT_EQ(steps(), stepsBefore) << "the same colours pasted in place change nothing";

    // A hand-written item for entry 7, dragged to entry 9 and stored by OK.
    const qvtest::TProjectBytes before = snapshot();
    ASSERT_TRUE(FCycle.pasteColorsFromText("PALETTE-SELECTION:7=#abc"));
    // Press on 7, then move through 8 to 9: the floating copy travels two entries, and the release
    // does not store it yet.
    FCycle.mousePress(7, TMouseButton::mbLeft, {});
    FCycle.mouseMove(8, 8, {});
    FCycle.mouseMove(9, 9, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    EXPECT_TRUE(FCycle.isMovePending()) << "released, the pasted colour still floats";
    EXPECT_EQ(steps(), stepsBefore);
    FCycle.finalizePendingCEOperations();
    EXPECT_EQ(steps(), stepsBefore + 1);
    // The test expects the short text #abc to be stored as 0xABC000.
    EXPECT_EQ(rgbOf(projectPalette()[9]), 0xABC000u);
    EXPECT_EQ(rgbOf(projectPalette()[7]), rgbOf(taken[7])) << "the pasted colour is a copy";
    EXPECT_EQ(snapshot().pixels, before.pixels) << "a paste never renumbers pixels";
    ASSERT_TRUE(undo());
    EXPECT_EQ(snapshot(), before);

    // Texts that give no entry change nothing.
    select({4});
    // The index x is not a number and 300 lies beyond the palette, so neither item yields an
    // entry.
    EXPECT_FALSE(FCycle.pasteColorsFromText("PALETTE-SELECTION:x=#112233;300=#112233;"));
    // Text without the PALETTE-SELECTION: prefix is rejected.
    EXPECT_FALSE(FCycle.pasteColorsFromText("1=#112233;"));
    EXPECT_EQ(selected(), std::vector<int32_t>{4});
    EXPECT_FALSE(FCycle.isMovePending());
}

TEST_F(TFloatingPaletteCommandsTest, pasteCancelledByEscapePutsNothingIntoTheProject) {
    const qvtest::TProjectBytes before = snapshot();
    ASSERT_TRUE(FCycle.pasteColorsFromText("PALETTE-SELECTION:0=#010203;1=#040506;"));
    // The preview timer fires both before and after the cancel, so a preview drawn during the
    // pending paste must not reach the project either.
    FCycle.previewTimerFired();
    FCycle.cancelPendingOperations();
    FCycle.previewTimerFired();
    EXPECT_FALSE(FCycle.isMovePending());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFloatingPaletteCommandsTest, gradientFromTheSelectionIsOneStepAndTheListLimitHolds) {
    qv::TGradientCollection& gradients = FProject->getGradients(qv::TFrameContainerType::fctIndexedColor);
    const int32_t countBefore = gradients.getCount();
    // The selection is given as 4, 9, 2, but the gradient's keys come out in ascending order: 2,
    // 4, 9.
    select({4, 9, 2});
    const int32_t stepsBefore = steps();
    qv::TGradient* gradient = FCycle.addGradientFromSelection();
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->getLength(), 3);
    const int32_t keys[] = {2, 4, 9};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gradient->getSlot(i)->paletteIndex, keys[i]);
        EXPECT_TRUE(gradient->getSlot(i)->isKeyIndex);
        EXPECT_EQ(rgbOf(gradient->getSlot(i)->colorFromPalette), rgbOf(projectPalette()[size_t(keys[i])]));
    }
    const std::string id = gradient->getId();
    // Finishing with true adds the gradient to the collection, selects it, and records one step.
    FCycle.finishGradientFromSelection(gradient, true);
    EXPECT_EQ(gradients.getCount(), countBefore + 1);
    EXPECT_EQ(gradients.getSelectedGradient(), gradients.getGradientById(id));
    EXPECT_EQ(steps(), stepsBefore + 1);
    ASSERT_TRUE(undo());
    EXPECT_EQ(gradients.getCount(), countBefore);
    EXPECT_EQ(gradients.getGradientById(id), nullptr);
    ASSERT_TRUE(redo());
    EXPECT_NE(gradients.getGradientById(id), nullptr);

    // Cancelled: the gradient goes again, no step.
    qv::TGradient* dropped = FCycle.addGradientFromSelection();
    ASSERT_NE(dropped, nullptr);
    FCycle.finishGradientFromSelection(dropped, false);
    EXPECT_EQ(gradients.getCount(), countBefore + 1);
    EXPECT_EQ(steps(), stepsBefore + 1);

    // At the limit: the message, nothing added.
    while (gradients.getCount() < qv::TGradientCollection::kMaxStoredGradients)
        gradients.addGradient();
    FErrors.clear();
    EXPECT_EQ(FCycle.addGradientFromSelection(), nullptr);
    EXPECT_EQ(gradients.getCount(), qv::TGradientCollection::kMaxStoredGradients);
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_NE(FErrors.front().find("maximum number of gradients"), std::string::npos) << FErrors.front();
}

TEST_F(TFloatingPaletteCommandsTest, colourRemovalsAreOneStepEach) {
    using M = qv::TColorRemovalMethod;
    using D = qv::TColorRemovalDetection;
    // Two duplicates of entry 1 among the used entries.
    qv::TRGBTable8 table = projectPalette();
    // Entries 5 and 60 copy entry 1's colour, and the table is applied to frames 1..3 of all
    // layers, so duplicate detection has work in each frame.
    table[5] = table[1];
    table[60] = table[1];
    for (int32_t f = 1; f <= 3; ++f)
        stack().setColorPalette(qv::TProjectLayerStack::kAllLayersId, f, qv::TFrameContainerType::fctIndexedColor,
                                table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    FCycle.loadDataFromProject(FProject.get());
    const std::pair<M, D> removals[] = {{M::crmBlacken, D::crdDuplicates},
                                        {M::crmCompact, D::crdDuplicates},
                                        {M::crmBlacken, D::crdUnused},
                                        {M::crmCompact, D::crdUnused}};
    for (const auto& [method, detection] : removals) {
        const qvtest::TProjectBytes before = snapshot();
        const int32_t stepsBefore = steps();
        ASSERT_TRUE(FCycle.removeColors(method, detection));
        // Every one of the four combinations must change the project, and must do so in exactly
        // one step.
        EXPECT_NE(snapshot(), before);
        EXPECT_EQ(steps(), stepsBefore + 1);
        ASSERT_TRUE(undo());
        EXPECT_EQ(snapshot(), before) << int(method) << " " << int(detection);
        // Reloading after the undo gives the cycle the restored palette before the next
        // combination runs.
        FCycle.loadDataFromProject(FProject.get());
    }
}

// Alt during a drag recomputes the preview without ending the drag.
TEST_F(TFloatingPaletteCommandsTest, dragPreviewRefreshKeepsTheMoveGoing) {
    // Without auto-commit the drag stays open, so the preview can be refreshed in the middle of
    // it.
    FCycle.switches.autoCommitMovement = false;
    select({});
    // Press on 0 and move to 2: a movement of two entries in drag mode.
    FCycle.mousePress(0, TMouseButton::mbLeft, {});
    FCycle.mouseMove(1, 1, {});
    FCycle.mouseMove(2, 2, {});
    ASSERT_EQ(FCycle.colorDragMode(), qv::TColorDragMode::cdmDrag);
    const qv::TRGBTable8 preview = FCycle.currentPalette().rgbTable();
    FCycle.refreshDragPreview();
    // The refresh keeps the movement at 2, the drag mode and every entry of the previewed palette.
    EXPECT_EQ(FCycle.display().getMovement(), 2);
    EXPECT_EQ(FCycle.colorDragMode(), qv::TColorDragMode::cdmDrag);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(rgbOf(FCycle.currentPalette().rgbTable()[i]), rgbOf(preview[i])) << i;
    // Moving on to 4 after the refresh still extends the same drag, to a movement of 4.
    FCycle.mouseMove(4, 4, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    EXPECT_EQ(FCycle.display().getMovement(), 4);
}

} // namespace floatingPaletteCommandsTest

/*
 * Drives TFloatingPaletteEditCycle through the same press, move and release calls a palette window
 * would send, against a two-layer project whose frames share one palette, then checks the project
 * bytes, the displayed selection and the operation history. Each test reads the history position
 * before and after an edit to count the steps it recorded, and many compare a whole snapshot after
 * undo with the one taken before. Moves are checked with auto-commit, where the release writes the
 * step, and without it, where previewTimerFired pushes a preview into the project and only OK,
 * Enter or a press elsewhere records it. Stencil, contrast, quick-action, channel-depth and text
 * helpers are covered too, with error texts gathered through the showError hook.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "colourui/apFloatingPaletteEditCycle.h"
#include "colourui/suPaletteEditDisplay.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apColorTable.h"
#include "qvPaletteProjectTest.h"

namespace floatingPaletteCycleTest {

using qv::TFloatingPaletteEditCycle;
using qv::TFloatingPalettePage;
using qv::TMouseButton;
using qv::TShiftState;
using qv::TShiftStateItem;

class TFloatingPaletteEditCycleTest : public qvtest::TPaletteProjectTest {
protected:
    // The cycle loads last, after the active frame and the transparent entries are set, so the
    // state it takes in is the one every test starts from.
    void SetUp() override {
        qvtest::TPaletteProjectTest::SetUp();
        // Two layers sharing one palette; the pixels use entries 0..7.
        qvtest::buildCanvasProject(*FProject, 2, 3, 11, 7, qvtest::randomCanvasPalette(5), 5, 8);
        // The single-frame layer's transparent entry lies outside every move
        // below (the pixel mover keeps a layer's transparent index in place).
        for (const auto& l : stack().getLayers())
            l->setTransparentColor(200);
        FProject->setActiveFrameIndex(2);
        FProject->backupActiveFrameData();
        // Error texts are collected rather than shown, so tests can count them in FErrors.
        FCycle.showError = [this](const std::string& text) { FErrors.push_back(text); };
        FCycle.loadDataFromProject(FProject.get());
    }
    // Opens the edit page with the given selection mode; single is the default, and the random
    // test alternates it with floating.
    void editPage(qv::TColorSelectionMode mode = qv::TColorSelectionMode::csmSingle) {
        FCycle.setEditArea(true);
        FCycle.setPage(TFloatingPalettePage::fppEdit);
        FCycle.setPageSelectionMode(mode);
    }
    // A press on the entry, a move to the target entry and the release.
    void drag(int32_t from, int32_t to, TShiftState shift = {}) {
        FCycle.mousePress(from, TMouseButton::mbLeft, shift);
        FCycle.mouseMove(from, from, shift);
        FCycle.mouseMove(to, to, shift);
        FCycle.mouseRelease(TMouseButton::mbLeft);
    }
    // Tests read this before an edit and expect the same value when nothing should be recorded, or
    // one more for a single step.
    int32_t steps() { return FProject->getOperationHistory().getPosition(); }
    // Layer 0, frame 2: the active frame set in SetUp, so this is the palette the cycle edits,
    // shared by both layers.
    const qv::TRGBTable8& projectPalette() { return *frame(0, 2).getRgbTablePtr(); }
    // Scans all 256 display entries in ascending order, so the result can be compared with a
    // literal vector.
    std::vector<int32_t> selected() {
        std::vector<int32_t> entries;
        for (int32_t i = 0; i < 256; ++i)
            if (FCycle.display().inSelection(i)) entries.push_back(i);
        return entries;
    }
    TFloatingPaletteEditCycle FCycle;
    std::vector<std::string> FErrors;
};

// Auto-commit stays as SetUp leaves it, so one drag in single mode is expected to write the
// palette and the remapped pixels as one history step.
TEST_F(TFloatingPaletteEditCycleTest, committedDragMovesPaletteAndPixelsAsOneUndoStep) {
    editPage();
    const qvtest::TProjectBytes before = snapshot();
    const std::vector<uint32_t> look = shownColours();
    const int32_t stepsBefore = steps();
    drag(0, 3);
    // Entry 0 moved by +3: slots 0..3 hold the colours of 1, 2, 3, 0.
    const qv::TRGBTable8& moved = projectPalette();
    EXPECT_EQ(moved[3].red, before.tables[0][0].red);
    EXPECT_EQ(moved[0].red, before.tables[0][1].red);
    // Pixels change while the rendered colours do not: each pixel index follows its colour to the
    // new slot.
    EXPECT_NE(snapshot().pixels, before.pixels);
    EXPECT_EQ(shownColours(), look) << "the picture keeps its look";
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_FALSE(FCycle.isMovePending());
    EXPECT_EQ(selected(), std::vector<int32_t>{3}) << "the selection went with the entry";
    const qvtest::TProjectBytes after = snapshot();
    // Undo and redo compare whole snapshots, so any byte left behind in palette or pixels fails.
    ASSERT_TRUE(undo());
    EXPECT_EQ(snapshot(), before) << "one undo restores palette and pixels";
    ASSERT_TRUE(redo());
    EXPECT_EQ(snapshot(), after);
}

TEST_F(TFloatingPaletteEditCycleTest, randomCommittedMovesKeepTheLookAndUndoRestoresEveryByte) {
    // A fixed seed makes the twelve rounds draw the same selections and targets on every run.
    std::mt19937 random(31);
    for (int round = 0; round < 12; ++round) {
        // Even rounds use single mode, odd rounds floating mode.
        const qv::TColorSelectionMode mode =
            round % 2 == 0 ? qv::TColorSelectionMode::csmSingle : qv::TColorSelectionMode::csmFloating;
        editPage(mode);
        const qvtest::TProjectBytes before = snapshot();
        const std::vector<uint32_t> look = shownColours();
        qv::TBoolArray8 selection{};
        // Four draws from 0..40 may repeat, so one to four entries end up selected; with targets
        // up to 60 every moved entry stays well below the transparent entry 200 set in SetUp.
        std::uniform_int_distribution<int32_t> entry(0, 40);
        int32_t first = -1;
        for (int k = 0; k < 4; ++k) {
            const int32_t e = entry(random);
            selection[size_t(e)] = true;
            // The drag starts on the lowest selected entry.
            if (first < 0 || e < first) first = e;
        }
        FCycle.display().setBooleanSelection(selection);
        const int32_t to = std::uniform_int_distribution<int32_t>(0, 60)(random);
        const int32_t stepsBefore = steps();
        drag(first, to);
        EXPECT_EQ(shownColours(), look) << "round " << round;
        // A target equal to the start may record no step, so zero steps is allowed as well as one.
        EXPECT_LE(steps(), stepsBefore + 1) << "one step at most";
        if (steps() > stepsBefore) {
            ASSERT_TRUE(undo());
        }
        // Whether or not a step was recorded, the project must match the start of the round byte
        // for byte.
        EXPECT_EQ(snapshot(), before) << "round " << round;
        // Reloading makes the cycle take the restored palette as the starting point of the next
        // round.
        FCycle.loadDataFromProject(FProject.get());
    }
}

TEST_F(TFloatingPaletteEditCycleTest, withoutAutoCommitTheMoveStaysPreviewedUntilOkOrCancel) {
    // With auto-commit off, a release leaves the move pending; previewTimerFired then puts the
    // preview into the project palette without a history step.
    FCycle.switches.autoCommitMovement = false;
    editPage();
    const qv::TRGBTable8 taken = projectPalette();
    const int32_t stepsBefore = steps();
    drag(0, 3);
    EXPECT_TRUE(FCycle.isMovePending()) << "OK and cancel show";
    FCycle.previewTimerFired();
    EXPECT_EQ(projectPalette()[3].red, taken[0].red) << "the preview reached the project";
    EXPECT_EQ(steps(), stepsBefore);
    // Cancel restores every palette entry as taken and records nothing, but leaves the selection
    // on slot 3.
    FCycle.cancelPendingOperations();
    EXPECT_FALSE(FCycle.isMovePending());
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(projectPalette()[i].red, taken[i].red);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(selected(), std::vector<int32_t>{3}) << "the selection stays where the preview put it";

    // Enter commits.
    drag(3, 5);
    EXPECT_TRUE(FCycle.isMovePending());
    FCycle.previewTimerFired();
    // Because the cancel restored the palette, the move from 3 to 5 starts from the taken colours,
    // so one undo returns to them exactly.
    FCycle.finalizePendingCEOperations();
    EXPECT_FALSE(FCycle.isMovePending());
    EXPECT_EQ(steps(), stepsBefore + 1);
    ASSERT_TRUE(undo());
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(projectPalette()[i].red, taken[i].red)
            << "undo brings back the palette as taken, not the preview";
}

TEST_F(TFloatingPaletteEditCycleTest, pressOutsideThePendingMoveCommitsItFirst) {
    FCycle.switches.autoCommitMovement = false;
    editPage();
    const int32_t stepsBefore = steps();
    drag(0, 2);
    ASSERT_TRUE(FCycle.isMovePending());
    // Entry 40 lies outside the pending move of entry 0 to slot 2; the press is expected to commit
    // that move as one step and then select entry 40.
    FCycle.mousePress(40, TMouseButton::mbLeft, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(selected(), std::vector<int32_t>{40});
}

TEST_F(TFloatingPaletteEditCycleTest, pastedColoursFloatUntilOk) {
    editPage();
    // The overlay copies the project palette with only entry 1 changed to 9,9,9; with the floating
    // transport mode it stands for pasted colours not yet placed.
    auto overlay = std::make_unique<qv::TColorTable>();
    overlay->setPalette(projectPalette());
    overlay->setColorRGB(1, 9, 9, 9);
    FCycle.display().setTransportMode(qv::TColorTransportMode::ctmFloating);
    FCycle.display().setOverlayPalette(std::move(overlay));
    qv::TBoolArray8 selection{};
    selection[1] = true;
    FCycle.display().setBooleanSelection(selection);
    const int32_t stepsBefore = steps();
    // Auto-commit is still on here, as in the first test, so the pending state comes from the
    // floating overlay.
    drag(1, 4);
    EXPECT_TRUE(FCycle.isMovePending()) << "releasing the button commits no pasted colours";
    EXPECT_EQ(steps(), stepsBefore);
    FCycle.finalizePendingCEOperations();
    EXPECT_EQ(steps(), stepsBefore + 1);
    // The pasted red 9 of entry 1 lands in slot 4, where the drag left it.
    EXPECT_EQ(projectPalette()[4].red, 9);
}

TEST_F(TFloatingPaletteEditCycleTest, ctrlHeldWhileMovingChangesNothing) {
    FCycle.switches.autoCommitMovement = false;
    editPage(qv::TColorSelectionMode::csmFloating);
    const TShiftState ctrl{TShiftStateItem::ssCtrl};
    // Only the moves carry Ctrl: holding it must neither extend the selection to entry 9 nor, on
    // the second drag, start a move to 12.
    FCycle.mousePress(5, TMouseButton::mbLeft, {});
    FCycle.mouseMove(9, 9, ctrl);
    EXPECT_EQ(selected(), std::vector<int32_t>{5});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    FCycle.mousePress(5, TMouseButton::mbLeft, {});
    FCycle.mouseMove(12, 12, ctrl);
    EXPECT_FALSE(FCycle.isMovePending());
}

TEST_F(TFloatingPaletteEditCycleTest, selectionTwoAndNineMovesPackedInSingleModeApartInRangeMode) {
    FCycle.switches.autoCommitMovement = false;
    // Entries 2 and 9 dragged by +1: single mode packs them into consecutive slots 3 and 4,
    // floating mode keeps their gap of 7, giving 3 and 10.
    struct Case {
        qv::TColorSelectionMode mode;
        std::vector<int32_t> expected;
    } cases[] = {{qv::TColorSelectionMode::csmSingle, {3, 4}},
                 {qv::TColorSelectionMode::csmFloating, {3, 10}}};
    for (const Case& c : cases) {
        editPage(c.mode);
        qv::TBoolArray8 selection{};
        selection[2] = selection[9] = true;
        FCycle.display().setBooleanSelection(selection);
        drag(2, 3);
        // Finalizing commits each case's pending move, so the next case starts with no move open.
        FCycle.finalizePendingCEOperations();
        EXPECT_EQ(selected(), c.expected);
        // Clearing keeps the first case's entries out of the second case's selection.
        FCycle.display().clearSelection();
    }
}

TEST_F(TFloatingPaletteEditCycleTest, anEditEndingWithTheTakenColoursRecordsNothing) {
    editPage();
    const int32_t stepsBefore = steps();
    // A drag ending where it began leaves the palette as taken, so finalizing records no step.
    drag(4, 4);
    FCycle.finalizePendingOperations();
    EXPECT_EQ(steps(), stepsBefore);
    FCycle.setEditArea(false);
    FCycle.display().setForegroundColor(6);
    // Channel 0 is compared with the red value here.
    const int32_t red = FCycle.currentPalette().getColorEntry(6).red;
    // 255 - red never equals red for an integer, so this call always changes the entry; the next
    // puts it back, and the finalize must then find nothing to record.
    FCycle.setChannel(0, 255 - red);
    FCycle.setChannel(0, red);
    FCycle.finalizePendingCEOperations();
    EXPECT_EQ(steps(), stepsBefore);
}

TEST_F(TFloatingPaletteEditCycleTest, closedConnectedProjectCancelsTheEditAndWritesNothing) {
    // The hook reports every connected project as not loaded, which the test expects to turn each
    // palette change into exactly one error and no write.
    FCycle.connectedProjectsLoaded = [](qv::TProject&) { return false; };
    editPage();
    const qvtest::TProjectBytes before = snapshot();
    const int32_t stepsBefore = steps();
    drag(0, 3);
    EXPECT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(snapshot(), before) << "palette as taken, no pixel moved";
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_FALSE(FCycle.isMovePending());
    // A flip goes the same way.
    FCycle.flipColors();
    EXPECT_EQ(FErrors.size(), 2u);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TFloatingPaletteEditCycleTest, updatesOfOthersReloadOwnOnesDoNot) {
    const qv::TUiUpdateEvent own(&FCycle, qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueColorPalettes});
    const qv::TUiUpdateEvent other(this, qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueColorPalettes});
    const qv::TUiUpdateEvent selection(
        this, qv::TUiUpdateElementsSet{qv::TUiUpdateElements::uePixelSelectionChanged});
    const qv::TUiUpdateEvent layers(this, qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueLayers});
    // Palette updates the cycle sent itself are refused, so its own edits cause no reload; layer
    // updates are refused too, while pixel-selection and drawing-colour events are accepted.
    EXPECT_FALSE(FCycle.acceptsEvent(own));
    EXPECT_TRUE(FCycle.acceptsEvent(other));
    EXPECT_TRUE(FCycle.acceptsEvent(selection));
    EXPECT_FALSE(FCycle.acceptsEvent(layers));
    EXPECT_TRUE(FCycle.acceptsEvent(qv::TDrawingColorChangedEvent()));

    // A frame change cancels a pending move.
    FCycle.switches.autoCommitMovement = false;
    editPage();
    const qv::TRGBTable8 taken = projectPalette();
    drag(0, 3);
    FCycle.previewTimerFired();
    ASSERT_TRUE(FCycle.isMovePending());
    // Switching to frame 1 and reloading is expected to drop the pending move and give frame 2
    // back its taken palette, although the preview had reached it.
    FProject->setActiveFrameIndex(1);
    FCycle.loadDataFromProject(FProject.get());
    EXPECT_FALSE(FCycle.isMovePending());
    EXPECT_EQ(projectPalette()[0].red, taken[0].red);
}

TEST_F(TFloatingPaletteEditCycleTest, channelStepsAndWebColoursFollowTheChannelDepth) {
    qv::TChannelBitDepthSettings bits;
    bits.redBits = bits.greenBits = bits.blueBits = 5;
    // Five bits per channel; the cycle must reload to see the new depth.
    FProject->getProjectSettings().setChannels(bits);
    FCycle.loadDataFromProject(FProject.get());
    EXPECT_EQ(TFloatingPaletteEditCycle::stepSize(5, false), 8);
    EXPECT_EQ(TFloatingPaletteEditCycle::stepSize(5, true), 30);
    EXPECT_EQ(TFloatingPaletteEditCycle::stepSize(8, false), 1);
    EXPECT_EQ(TFloatingPaletteEditCycle::stepSize(2, true), 64);
    // 120 + 8 = 128 and 120 - 30 = 90, each cut to five bits.
    EXPECT_EQ(FCycle.steppedChannelValue(0, 120, 1, false), qv::TColorProcessing::rebit(128, 5));
    EXPECT_EQ(FCycle.steppedChannelValue(0, 120, -1, true), qv::TColorProcessing::rebit(90, 5));
    // 250 + 30 = 280 exceeds the channel range, and the expected result is 255.
    EXPECT_EQ(FCycle.steppedChannelValue(0, 250, 1, true), 255);
    FCycle.display().setForegroundColor(9);
    // Short text is padded on the right, so 7F reads as 7F0000, and red 127 at five bits is
    // expected to come out as 123.
    FCycle.setWebColorText("7F");
    const qv::TRGBTableEntry typed = FCycle.currentPalette().getColorEntry(9);
    EXPECT_EQ(typed.red, 123);
    EXPECT_EQ(typed.green, 0);
    EXPECT_EQ(typed.blue, 0);
    const qv::TRGBTableEntry abc =
        TFloatingPaletteEditCycle::parseWebColor("abc", qv::TChannelBitDepthSettings{});
    EXPECT_EQ(abc.red, 0xAB);
    EXPECT_EQ(abc.green, 0xC0);
    EXPECT_EQ(abc.blue, 0x00);
    // Characters outside 0-9 and A-F count as 0 in these expectations: G1ZZ2 reads as 010020 after
    // padding, giving 01, 00 and 20.
    const qv::TRGBTableEntry junk =
        TFloatingPaletteEditCycle::parseWebColor("G1ZZ2", qv::TChannelBitDepthSettings{});
    EXPECT_EQ(junk.red, 0x01);
    EXPECT_EQ(junk.green, 0x00);
    EXPECT_EQ(junk.blue, 0x20);
    // Finalizing writes the typed entry into the project palette.
    FCycle.finalizePendingCEOperations();
    EXPECT_EQ(projectPalette()[9].red, 123);
}

TEST_F(TFloatingPaletteEditCycleTest, quickRampsInterpolateOnlyTheEntriesBetween) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> changed;
    } cases[] = {{5, 37, {21}}, {5, 7, {6}}, {7, 5, {6}}};
    for (const Case& c : cases) {
        // Reloading makes each case start from the palette the previous undo restored.
        FCycle.loadDataFromProject(FProject.get());
        FCycle.display().setForegroundColor(c.from);
        const qv::TRGBTable8 before = projectPalette();
        FCycle.setQuickAction(qv::TQuickPaletteAction::qpaRampRGB);
        // With the ramp quick action set, a click on the second end builds the ramp from the
        // foreground entry to it.
        FCycle.mousePress(c.to, TMouseButton::mbLeft, {});
        FCycle.mouseRelease(TMouseButton::mbLeft);
        std::vector<int32_t> changed;
        for (int32_t i = 0; i < 256; ++i)
            if (projectPalette()[size_t(i)].red != before[size_t(i)].red ||
                projectPalette()[size_t(i)].green != before[size_t(i)].green ||
                projectPalette()[size_t(i)].blue != before[size_t(i)].blue)
                changed.push_back(i);
        EXPECT_EQ(changed, c.changed) << c.from << " to " << c.to;
        EXPECT_EQ(FCycle.display().getForegroundColor(), c.from) << "the click picks no colour";
        // The middle entry is the mean of the ends.
        const int32_t mid = c.changed[0];
        // The 0.51 tolerance allows the mean to be rounded to a whole channel value.
        EXPECT_NEAR(projectPalette()[size_t(mid)].red,
                    (before[size_t(c.from)].red + before[size_t(c.to)].red) / 2.0, 0.51);
        // One undo removes the whole ramp, so each case starts from the same palette.
        ASSERT_TRUE(undo());
        EXPECT_EQ(projectPalette()[size_t(mid)].red, before[size_t(mid)].red);
    }
}

TEST_F(TFloatingPaletteEditCycleTest, quickCopyOntoTheForegroundEntryItselfRecordsNothing) {
    FCycle.display().setForegroundColor(12);
    const int32_t stepsBefore = steps();
    FCycle.setQuickAction(qv::TQuickPaletteAction::qpaCopy);
    // Copying entry 12 onto itself would change nothing and must record no step; the copy onto 13
    // records one.
    FCycle.mousePress(12, TMouseButton::mbLeft, {});
    EXPECT_EQ(steps(), stepsBefore);
    FCycle.setQuickAction(qv::TQuickPaletteAction::qpaCopy);
    FCycle.mousePress(13, TMouseButton::mbLeft, {});
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(projectPalette()[13].red, projectPalette()[12].red);
}

TEST_F(TFloatingPaletteEditCycleTest, contrastCancelRestoresAndEnterStoresOnce) {
    FCycle.setEditArea(true);
    FCycle.setPage(TFloatingPalettePage::fppContrast);
    FCycle.setPageSelectionMode(qv::TColorSelectionMode::csmFloating);
    const qv::TRGBTable8 taken = projectPalette();
    // The press on 2 and the move to 6 select the range 2..6 for the contrast bars.
    FCycle.mousePress(2, TMouseButton::mbLeft, {});
    FCycle.mouseMove(6, 6, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    // The third delta is the brightness one, matching brightnessDelta in the reference grid below.
    FCycle.setContrastDeltas(0, 0, 40, 0);
    FCycle.previewTimerFired();
    // Red plus 256 times green folds two channels into one number, so a change in either fails the
    // equality.
    EXPECT_NE(projectPalette()[3].red + projectPalette()[3].green * 256, taken[3].red + taken[3].green * 256);
    FCycle.cancelPendingOperations();
    // The timer firing after cancel must not bring the preview back.
    FCycle.previewTimerFired();
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(projectPalette()[i].red, taken[i].red);
    EXPECT_FALSE(FCycle.isContrastPending());

    // Enter stores once and the bars start again from the stored colours.
    const int32_t stepsBefore = steps();
    FCycle.setContrastDeltas(0, 0, 30, 0);
    FCycle.finalizePendingCEOperations();
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_FALSE(FCycle.isContrastPending()) << "Enter is the contrast OK";
    const qv::TRGBTable8 stored = projectPalette();
    // Setting 30 again after Enter must start from the stored colours rather than add to the
    // earlier 30; the reference applies 30 once to the stored palette.
    FCycle.setContrastDeltas(0, 0, 30, 0);
    // An independent grid adjusting the stored colours once.
    qv::TPaletteEditDisplay reference;
    reference.setPaletteColors(stored);
    reference.setSelectionMode(qv::TColorSelectionMode::csmFloating);
    reference.selectRange(2, 6);
    reference.brightnessDelta = 30;
    reference.applyHsbc();
    // Entries 0..15 cover the range 2..6 and unselected entries on both sides of it.
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(FCycle.currentPalette().getColorEntry(i).red,
                  reference.renderPalette().getColorEntry(i).red)
            << int(i);
}

TEST_F(TFloatingPaletteEditCycleTest, stencilClicksFollowTheTolerance) {
    FCycle.setEditArea(true);
    FCycle.setPage(TFloatingPalettePage::fppStencil);
    qv::TStencil& stencil = FProject->getStencil();
    // Tolerance 0 limits the click to entry 4; the right button is expected to leave every other
    // entry in the stencil.
    FCycle.stencilTolerance = 0;
    FCycle.mousePress(4, TMouseButton::mbRight, {});
    FCycle.mouseRelease(TMouseButton::mbRight);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(stencil.getStencil(uint8_t(i)), i != 4) << i;
    stencil.clear();
    // Tolerance 255 reaches every entry, so a left click on 100 sets all 256.
    FCycle.stencilTolerance = 255;
    FCycle.mousePress(100, TMouseButton::mbLeft, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_TRUE(stencil.getStencil(uint8_t(i))) << i;
}

TEST_F(TFloatingPaletteEditCycleTest, quickStencilClicksRebuildTheSelectionOnce) {
    bool timerRunning = false;
    // The hooks only record whether the timer runs, so the test calls stencilUpdate itself in
    // place of a timer firing.
    FCycle.startStencilTimer = [&timerRunning] { timerRunning = true; };
    FCycle.stopStencilTimer = [&timerRunning] { timerRunning = false; };
    FCycle.setEditArea(true);
    FCycle.setPage(TFloatingPalettePage::fppStencil);
    for (int32_t entry : {1, 2, 3}) {
        FCycle.mousePress(entry, TMouseButton::mbLeft, {});
        FCycle.mouseRelease(TMouseButton::mbLeft);
    }
    // Three quick clicks start the timer but rebuild nothing yet; the single stencilUpdate then
    // rebuilds the pixel selection once for all three.
    EXPECT_EQ(FCycle.stencilUpdateCount(), 0);
    ASSERT_TRUE(timerRunning);
    FCycle.stencilUpdate();
    EXPECT_EQ(FCycle.stencilUpdateCount(), 1);
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
}

TEST_F(TFloatingPaletteEditCycleTest, stencilClickUndoesWithItsSelection) {
    FCycle.setEditArea(true);
    FCycle.setPage(TFloatingPalettePage::fppStencil);
    ASSERT_FALSE(FProject->isPixelSelectionEnabled());
    // A stencil click also turns on the pixel selection, and one undo is expected to take back
    // both.
    FCycle.mousePress(3, TMouseButton::mbLeft, {});
    FCycle.mouseRelease(TMouseButton::mbLeft);
    ASSERT_TRUE(FProject->getStencil().getStencil(3));
    ASSERT_TRUE(FProject->isPixelSelectionEnabled());
    ASSERT_TRUE(undo());
    EXPECT_FALSE(FProject->getStencil().getStencil(3)) << "the stencil comes back with the selection";
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
    ASSERT_TRUE(redo());
    EXPECT_TRUE(FProject->getStencil().getStencil(3));
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    // Invert and clear go the same way.
    FCycle.invertStencil();
    EXPECT_FALSE(FProject->getStencil().getStencil(3));
    ASSERT_TRUE(undo());
    EXPECT_TRUE(FProject->getStencil().getStencil(3));
    // Clear empties the stencil and turns the pixel selection off; its undo restores both.
    FCycle.clearStencil();
    EXPECT_TRUE(FProject->getStencil().isEmpty());
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
    ASSERT_TRUE(undo());
    EXPECT_TRUE(FProject->getStencil().getStencil(3));
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
}

TEST_F(TFloatingPaletteEditCycleTest, stencilFilesAreNamedStnAndShortFilesChangeNothing) {
    // The extension is replaced with .stn, or added when the name has none.
    EXPECT_EQ(TFloatingPaletteEditCycle::stencilFileName("/x/a.pal"), "/x/a.stn");
    EXPECT_EQ(TFloatingPaletteEditCycle::stencilFileName("/x/a"), "/x/a.stn");
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "qvStencilPage";
    std::filesystem::create_directories(folder);
    FProject->getStencil().setStencil(uint8_t(7));
    ASSERT_TRUE(FCycle.saveStencil((folder / "a.pal").string()));
    // One byte per palette entry, 256 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(folder / "a.stn"), 256u);
    {
        // 100 bytes is shorter than the 256 a saved stencil holds.
        std::ofstream shortFile(folder / "short.stn", std::ios::binary);
        shortFile << std::string(100, '\1');
    }
    const std::string stencilBefore = FProject->getStencil().toString();
    const bool selectionBefore = FProject->isPixelSelectionEnabled();
    const int32_t stepsBefore = steps();
    // The short file is refused with one error, and stencil, selection and history stay as they
    // were.
    EXPECT_FALSE(FCycle.loadStencil((folder / "short.stn").string()));
    EXPECT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FProject->getStencil().toString(), stencilBefore);
    EXPECT_EQ(FProject->isPixelSelectionEnabled(), selectionBefore);
    EXPECT_EQ(steps(), stepsBefore);
    // The saved file loads back, as one undo step.
    FProject->getStencil().clear();
    ASSERT_TRUE(FCycle.loadStencil((folder / "a.stn").string()));
    EXPECT_EQ(FProject->getStencil().toString(), stencilBefore);
    EXPECT_TRUE(FProject->isPixelSelectionEnabled());
    ASSERT_TRUE(undo());
    EXPECT_TRUE(FProject->getStencil().isEmpty());
    std::filesystem::remove_all(folder);
}

TEST_F(TFloatingPaletteEditCycleTest, statusTextAndPreferredHeight) {
    FCycle.currentPalette().setColorRGB(17, 255, 0, 128);
    FCycle.display().setPaletteColors(FCycle.currentPalette().rgbTable());
    // With the statistics marked stale the usage part is left out of the text.
    FCycle.statisticsUpToDate = false;
    // Index in decimal, then in hex after $ (17 is $11), the three channels, and the web colour.
    EXPECT_EQ(FCycle.colorDetailsText(17), "17/$11=255,0,128 #FF0080");
    FCycle.updateStatistics();
    // After updateStatistics entry 17 reads unused, as the pixels only use entries 0..7.
    EXPECT_EQ(FCycle.colorDetailsText(17), "17/$11=255,0,128 #FF0080 unused");
    // The layers share one palette: the count is over every frame of every layer.
    int32_t usedByZero = 0;
    // Only indexed-colour planes count, and the walk covers every frame of both layers.
    forEachFrame([&usedByZero](qv::TProjectLayer&, qv::TFrameContainerType plane, qv::TFrame& f) {
        if (plane != qv::TFrameContainerType::fctIndexedColor) return;
        for (int32_t i = 0; i < f.getWidth() * f.getHeight(); ++i)
            usedByZero += f.Picture.getPointer()[i] == 0 ? 1 : 0;
    });
    EXPECT_EQ(FCycle.colorDetailsText(0).substr(FCycle.colorDetailsText(0).find(" used:")),
              " used:" + std::to_string(usedByZero));
    // The expectations pin the height for four inputs; 400 and 500 both give 350.
    EXPECT_EQ(TFloatingPaletteEditCycle::preferredHeight(100), 250);
    EXPECT_EQ(TFloatingPaletteEditCycle::preferredHeight(400), 350);
    EXPECT_EQ(TFloatingPaletteEditCycle::preferredHeight(500), 350);
    EXPECT_EQ(TFloatingPaletteEditCycle::preferredHeight(600), 500);
}

TEST_F(TFloatingPaletteEditCycleTest, cursorFollowsPageModeAndPendingMove) {
    // Each expectation pins the cursor number for one state: the starting state, quick swap, the
    // three selection modes on the edit page, the pointer over a selected entry, and the stencil
    // page.
    EXPECT_EQ(FCycle.cursorNumber(3, false), 28);
    FCycle.setQuickAction(qv::TQuickPaletteAction::qpaSwap);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 35);
    // The quick action is reset to none so it does not decide the cursor in the page checks.
    FCycle.setQuickAction(qv::TQuickPaletteAction::qpaNone);
    editPage(qv::TColorSelectionMode::csmSingle);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 25);
    FCycle.setPageSelectionMode(qv::TColorSelectionMode::csmFloating);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 34);
    FCycle.setPageSelectionMode(qv::TColorSelectionMode::csmRectangle);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 33);
    // Putting entry 3 itself into the selection changes the cursor for a pointer on entry 3.
    FCycle.display().selectRange(3, 3);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 26);
    FCycle.setPage(TFloatingPalettePage::fppStencil);
    EXPECT_EQ(FCycle.cursorNumber(3, false), 30);
}

} // namespace floatingPaletteCycleTest

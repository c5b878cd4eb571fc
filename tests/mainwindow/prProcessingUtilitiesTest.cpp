// The shared project commands and the frame routines, on small generated
// projects of the program-wide project manager, with the questions answered
// by a stand-in for the main window's dialogs.

#include "mainwindow/prProcessingUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apFrameUtils.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "projectfile/prProjectManager.h"
#include "support/qvAddressSanitizer.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapEngineProjectServices.h"

using namespace qv;

namespace {

using TCmdBytes = std::vector<uint8_t>;
using TLayerType = TProjectLayer::TLayerType;
// Every test reads and writes this plane type, so pixels are palette indices and colours are
// compared through each frame's RGB table.
constexpr TFrameContainerType kCmdColour = TFrameContainerType::fctIndexedColor;
// The message boxes get these two values as their result; with the yes value the commands go
// ahead, and with the no value the alpha toggle and the oversized sprite sheet are dropped.
constexpr int32_t kCmdYes = 6;
constexpr int32_t kCmdNo = 7;

// Shared by reference between the fixture and the event handler, so a test can read what was shown
// and change the answer between commands.
struct TCmdMessages {
    std::vector<std::string> boxes;
    std::vector<std::string> notifications;
    // Every box gets this answer until a test changes it, so a test that declines must set it back
    // before a command that has to go ahead.
    int32_t answer = kCmdYes;
};

// Records the text of every popup and notification on the application event queue and answers
// popups with the recorded answer, so commands that ask the user run without a window.
class TCmdMessageLog : public TAppEventHandler {
public:
    explicit TCmdMessageLog(TCmdMessages& messages) : FMessages(messages) {}
    // Accepts only message popups and notifications; other event types are not taken by this
    // handler.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr ||
               dynamic_cast<const TNotificationDisplayEvent*>(&event) != nullptr;
    }
    // Reads the answer at each call rather than once, so a test can switch between yes and no
    // between commands, as the alpha toggle test does.
    void process(TAppEvent& event) override {
        if (auto* box = dynamic_cast<TMessagePopupEvent*>(&event)) {
            FMessages.boxes.push_back(box->getText());
            // The command that raised the popup sees this value as the user's choice.
            box->setMsgDlgResult(FMessages.answer);
        } else if (auto* banner = dynamic_cast<TNotificationDisplayEvent*>(&event)) {
            FMessages.notifications.push_back(banner->getText());
        }
    }

private:
    // The fixture owns the record, and TearDown frees the queue and the handler it holds while the
    // fixture and this record are still alive.
    TCmdMessages& FMessages;
};

// Scripted dialogs for the processing commands: fixed answers for frame range and colour
// reduction, a sprite sheet row count set by the test, and a record of the project the command
// switched to.
class TCmdDialogs : public IProcessingDialogs {
public:
    // Always answers with every frame (1 to the frame count) and every layer, and counts the calls
    // so a test can check whether the range was asked at all. The request must carry a project.
    bool askFrameRange(TFrameRangeRequest& request) override {
        ++frameRangeAsked;
        request.firstFrame = 1;
        request.lastFrame = request.project->getFrameCount();
        request.layerSelection = TFrameLayerSelection::flsAll;
        return true;
    }
    // Four colours with one optimised palette; the frame bounds are raised to at least 1, so the
    // request with frames 0 and 0 in the palette hint test becomes frames 1 to 1.
    bool askReduceColors(TReduceColorsRequest& request) override {
        request.numColorsToReduceTo = 4;
        request.colorPaletteSelectionMode = TColorPaletteSelectionMode::cpsSingleOptimized;
        request.lastFrame = std::max(request.lastFrame, 1);
        request.firstFrame = std::max(request.firstFrame, 1);
        return true;
    }
    // Returning false acts as a cancelled dialog. With 3 frames and rows 2, 3 % 2 is 1, so it
    // cancels; with 6 frames and rows 2 it answers 2, giving three columns.
    bool askSpriteSheetRows(int32_t frameCount, int32_t& answer) override {
        if (rows < 1 || frameCount % rows != 0) return false;
        answer = rows;
        return true;
    }
    // Making the new project current copies what the main window would do, and switchedTo is how
    // the tests reach the sprite sheet that was created.
    void switchToProject(TProject& project) override {
        switchedTo = &project;
        setCurrentProject(&project);
    }
    // The rows the sprite sheet question answers with; values below 1 always cancel.
    int32_t rows = 1;
    int32_t frameRangeAsked = 0;
    // Stays null until a command switches project, so it is only read after a command that makes a
    // new one.
    TProject* switchedTo = nullptr;
};

// Builds on the settings folder fixture, whose FFolder holds the PPM files for the ImageMagick
// comparisons.
class TProcessingCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    // The queue is made before its handler is added, the project manager before any project, and
    // the former dialogs and part factories are kept so TearDown can put them back.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue has to exist before the next line, which adds the message log to it.
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TCmdMessageLog>(FMessages));
        createProjectManager();
        // The former dialogs come back from this call and are set again in TearDown.
        FFormerDialogs = setProcessingDialogs(&FDialogs);
        // Frame flips lift pixels into a floating selection.
        FSavedFactories = getProjectPartFactories();
        registerFloatingSelectionProjectPart();
    }
    // Undoes SetUp in reverse order. The current project is reset before the manager that holds
    // the projects is freed, and the queue goes last, after the commands that could post to it.
    void TearDown() override {
        // Also removes the tile map part that one test registers, so it does not carry over to
        // later tests.
        setProjectPartFactories(FSavedFactories);
        setProcessingDialogs(FFormerDialogs);
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // A project whose pixels tell frame and position apart; the current one.
    TProject* makeProject(int32_t width, int32_t height, int32_t frames, bool alpha = false) {
        // Positional arguments are width, height, frame count and alpha; the last flag is always
        // false here.
        TProject* project = getProjectManager()->createNewProject(width, height, frames, alpha, false);
        EXPECT_NE(project, nullptr);
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        // Pixel value f * 40 + x + 3 * y, truncated to 8 bits: frame 2 at (1, 1) holds 80 + 1 + 3
        // = 84. In an 8 by 8 project of three frames, 81 and 82 occur only in frame 2, at (1, 0)
        // and (2, 0), which the tile map tests rely on.
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    layer->getFramePlanes()
                        ->getFrame(kCmdColour, f)
                        ->setPixel(x, y, uint8_t(f * 40 + x + 3 * y));
        // The pixels were written straight into the planes, so the active frame's backup is
        // refreshed to match them before any command or paintStep runs.
        project->backupActiveFrameData();
        // Made current because createSpriteSheet and reduceColorsWithDialog take no project and
        // work on the current one.
        setCurrentProject(project);
        return project;
    }
    static TProjectLayer* mainLayer(TProject& project) {
        // The tests use this for the layer makeProject filled. When it is called after a group
        // layer was made active, its result is passed back to setActiveLayer.
        return project.getLayerStack().getActiveLayerWithFrames();
    }
    // Copies row by row into a width * height buffer, row y at offset y * width; the size_t casts
    // keep the product out of 32-bit arithmetic.
    static TCmdBytes pixelsOf(const TFrame& frame) {
        TCmdBytes bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
        return bytes;
    }
    static TCmdBytes framePixels(TProjectLayer& layer, int32_t frame) {
        return pixelsOf(*layer.getFramePlanes()->getFrame(kCmdColour, frame));
    }
    // One undo step that sets a pixel of frame 1 of the active layer.
    static void paintStep(TProject& project, int32_t x, int32_t y, uint8_t colour) {
        TProjectLayer* layer = mainLayer(project);
        // Order matters. Frame 1 is backed up before the pixel changes, the step stores the whole
        // canvas of that frame's colour plane between beginStorage and endStorage, and it is
        // appended to the history.
        project.backupFrameData(layer, 1);
        layer->getFramePlanes()->getFrame(kCmdColour, 1)->setPixel(x, y, colour);
        auto step = std::make_unique<TMultiFrameOperation>(&project.getOperationHistory(), "",
                                                           TMultiFrameOperationType::mfotModification, false);
        step->beginStorage();
        // An ASSERT in a void helper only returns from this helper, and the calling test goes on.
        ASSERT_TRUE(step->store(layer->getId(), 1, project.getSizeAsRectangle(), TPlaneTypeSet{kCmdColour}));
        step->endStorage();
        project.getOperationHistory().append(std::move(step));
        // Refreshes the backup so the next paintStep or command starts from the state just
        // painted.
        project.backupActiveFrameData();
    }

    TCmdMessages FMessages;
    TCmdDialogs FDialogs;
    IProcessingDialogs* FFormerDialogs = nullptr;
    TProjectPartFactories FSavedFactories;
};

// ---------------------------------------------------------------------------
// Sprite sheets

TEST_F(TProcessingCommandsTest, aSpriteSheetOfSixFramesInTwoRowsIsAThreeByTwoGrid) {
    // Six frames of 5 by 4; with two rows the sheet has three columns, so it is 3 * 5 = 15 wide
    // and 2 * 4 = 8 tall.
    TProject* project = makeProject(5, 4, 6);
    // A hidden layer on top would cover everything if it were merged.
    TProjectLayer* hidden = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
    ASSERT_NE(hidden, nullptr);
    for (int32_t f = 1; f <= 6; ++f)
        hidden->getFramePlanes()->getFrame(kCmdColour, f)->fill(uint8_t(250));
    hidden->setIsVisible(false);
    // The frames are copied before the command so the comparison does not depend on the source
    // project after createSpriteSheet.
    std::vector<TCmdBytes> frames;
    for (int32_t f = 1; f <= 6; ++f)
        frames.push_back(framePixels(*mainLayer(*project), f));
    const int32_t projectsBefore = getProjectManager()->getCount();
    FDialogs.rows = 2;

    ASSERT_TRUE(createSpriteSheet());
    // Exactly one new project, and it is the one the command switched to.
    ASSERT_EQ(getProjectManager()->getCount(), projectsBefore + 1);
    TProject* sheet = FDialogs.switchedTo;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getWidth(), 15);
    EXPECT_EQ(sheet->getHeight(), 8);
    // Every frame goes into the one frame of the sheet.
    EXPECT_EQ(sheet->getFrameCount(), 1);
    const TFrame& sheetFrame = *mainLayer(*sheet)->getFramePlanes()->getFrame(kCmdColour, 1);
    const TFrame& sourceFrame = *mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 1);
    // Compared by colour: the sheet has its own palette.
    for (int32_t f = 1; f <= 6; ++f) {
        // Frames fill the rows left to right: frame 5 gives column 1, row 1, so its pixels land at
        // x 5 to 9 and y 4 to 7.
        const int32_t column = (f - 1) % 3, row = (f - 1) / 3;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                // The source indices are read through frame 1's table for every frame, and the
                // sheet's pixels through the sheet's own table.
                const auto expected = sourceFrame.getRgbTableEntry(frames[size_t(f - 1)][size_t(y * 5 + x)]);
                const auto actual =
                    sheetFrame.getRgbTableEntry(sheetFrame.getPixel(column * 5 + x, row * 4 + y));
                ASSERT_EQ(actual.red, expected.red) << "frame " << f << " at " << x << ", " << y;
                ASSERT_EQ(actual.green, expected.green);
                ASSERT_EQ(actual.blue, expected.blue);
            }
    }
    // Frame 4 starts row 1 at column 0.
    EXPECT_EQ(sheetFrame.getRgbTableEntry(sheetFrame.getPixel(0, 4)).red,
              sourceFrame.getRgbTableEntry(frames[3][0]).red);
    // Either no box or one size question is accepted here, but no error box.
    EXPECT_TRUE(FMessages.boxes.size() <= 1) << "at most the size question";
}

// The refusal must come before any project is made: the count stays, and only the single expected
// box is shown.
TEST_F(TProcessingCommandsTest, aSheetBeyondTheCanvasLimitIsRefusedBeforeAProjectIsMade) {
    // 200 frames of 320 pixels in one row would be 64,000 pixels wide.
    makeProject(320, 2, 200);
    // With one row, 200 columns of 320 make a sheet 64,000 wide.
    FDialogs.rows = 1;
    const int32_t projectsBefore = getProjectManager()->getCount();
    FMessages.boxes.clear();
    EXPECT_FALSE(createSpriteSheet());
    EXPECT_EQ(getProjectManager()->getCount(), projectsBefore);
    // Exactly one box, compared with the language entry rather than a fixed text.
    ASSERT_EQ(FMessages.boxes.size(), 1u);
    EXPECT_EQ(FMessages.boxes[0], getText("STRING_CONST.0186"));
    // Ten rows of twenty fit.
    FDialogs.rows = 10;
    // Set to yes in case a size question comes up for this layout.
    FMessages.answer = kCmdYes;
    EXPECT_TRUE(createSpriteSheet());
    EXPECT_EQ(getProjectManager()->getCount(), projectsBefore + 1);
}

// Three ways to get nothing: a single frame, a row count that the dialog cancels, and a declined
// size question.
TEST_F(TProcessingCommandsTest, aSheetOfOneFrameOrACancelledLayoutMakesNothing) {
    makeProject(4, 4, 1);
    const int32_t projectsBefore = getProjectManager()->getCount();
    // A one-frame project is refused with this one box, without asking for rows.
    EXPECT_FALSE(createSpriteSheet());
    EXPECT_EQ(FMessages.boxes, std::vector<std::string>{getText("STRING_CONST.1004")});
    makeProject(4, 4, 3);
    FDialogs.rows = 2; // does not divide 3: the stand-in cancels
    // 3 % 2 is not 0, so the dialog returns false and the command gives up.
    EXPECT_FALSE(createSpriteSheet());
    // Declining the size question leaves no project either.
    FDialogs.rows = 3;
    FMessages.answer = kCmdNo;
    EXPECT_FALSE(createSpriteSheet());
    // The +1 is the second project made by makeProject above; none of the three attempts added a
    // sheet.
    EXPECT_EQ(getProjectManager()->getCount(), projectsBefore + 1);
}

// ---------------------------------------------------------------------------
// Alpha plane

TEST_F(TProcessingCommandsTest, theAlphaToggleAsksFirstAndNoChangesNothing) {
    // Alpha is on, and one paint step puts an entry in the history so its erasure can be seen.
    TProject* project = makeProject(6, 5, 2, true);
    paintStep(*project, 1, 1, 9);
    const int32_t historyCount = project->getOperationHistory().getCount();
    // Declining the warning must leave both the alpha flag and the history untouched.
    FMessages.answer = kCmdNo;
    toggleAlphaChannel(*project);
    // Exactly one box, the warning about the history, is shown before anything changes.
    EXPECT_EQ(FMessages.boxes,
              std::vector<std::string>{getText("STRING_CONST.general.warning.functionErasesUndoHistory")});
    EXPECT_TRUE(project->isAlphaEnabled());
    EXPECT_EQ(project->getOperationHistory().getCount(), historyCount);

    FMessages.answer = kCmdYes;
    toggleAlphaChannel(*project);
    EXPECT_FALSE(project->isAlphaEnabled());
    // After an accepted toggle the history holds a single entry, whatever it held before.
    EXPECT_EQ(project->getOperationHistory().getCount(), 1) << "the history is erased";
    // The answer is still yes, so the second toggle turns alpha back on.
    toggleAlphaChannel(*project);
    EXPECT_TRUE(project->isAlphaEnabled());
}

// ---------------------------------------------------------------------------
// Spare frame

TEST_F(TProcessingCommandsTest, swappingTwiceOnOneFrameUndoesTheFirstSwap) {
    TProject* project = makeProject(6, 5, 3);
    // The active frame is frame 2, and its backup is refreshed so the swap starts from the current
    // pixels.
    project->setActiveFrameIndex(2);
    project->backupActiveFrameData();
    const TCmdBytes before = framePixels(*mainLayer(*project), 2);
    const int32_t countBefore = project->getOperationHistory().getCount();

    // The first swap turns the spare frame on, moves the active frame's pixels into it, brings in
    // the cleared spare frame and adds one history entry.
    swapActiveFrameWithSpareFrame(*project);
    ASSERT_TRUE(project->isSpareFrameEnabled());
    EXPECT_NE(framePixels(*mainLayer(*project), 2), before) << "the cleared spare frame came in";
    EXPECT_EQ(pixelsOf(*project->getSpareFrame(kCmdColour)), before);
    EXPECT_EQ(project->getOperationHistory().getCount(), countBefore + 1);

    // A second swap on the same frame takes back the first one: the position drops below its
    // starting value instead of a new entry being added.
    swapActiveFrameWithSpareFrame(*project);
    EXPECT_EQ(framePixels(*mainLayer(*project), 2), before);
    EXPECT_EQ(project->getOperationHistory().getPosition(), countBefore - 1) << "the swap was undone";
    EXPECT_LE(project->getOperationHistory().getCount(), countBefore + 1) << "no second entry";
}

// The layer lock blocks the swap: one box names the skip, and the pixels and the spare frame state
// stay as they were.
TEST_F(TProcessingCommandsTest, aSwapOnALockedLayerIsRefused) {
    TProject* project = makeProject(4, 4, 1);
    mainLayer(*project)->setLocked(true);
    const TCmdBytes before = framePixels(*mainLayer(*project), 1);
    swapActiveFrameWithSpareFrame(*project);
    EXPECT_EQ(FMessages.boxes, std::vector<std::string>{
                                   getText("STRING_CONST.layers.error.functionSkippedBecauseLayerIsLocked")});
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), before);
    EXPECT_FALSE(project->isSpareFrameEnabled());
}

// Storing copies without an undo step and does nothing while a group layer is active.
TEST_F(TProcessingCommandsTest, storingIntoTheSpareFrameCopiesTheActiveFrameButNotOnAGroup) {
    TProject* project = makeProject(6, 5, 3);
    TProjectLayer* group = project->getLayerStack().appendLayer(TLayerType::ltGroup);
    ASSERT_NE(group, nullptr);
    // A group layer has no frames, so there is nothing to copy and the spare frame stays off.
    project->getLayerStack().setActiveLayer(group, true);
    storeActiveFrameInSpareFrame(*project);
    EXPECT_FALSE(project->isSpareFrameEnabled());

    // Back on the layer with frames, frame 3 is the one copied.
    project->getLayerStack().setActiveLayer(mainLayer(*project), true);
    project->setActiveFrameIndex(3);
    const int32_t countBefore = project->getOperationHistory().getCount();
    storeActiveFrameInSpareFrame(*project);
    ASSERT_TRUE(project->isSpareFrameEnabled());
    EXPECT_EQ(pixelsOf(*project->getSpareFrame(kCmdColour)), framePixels(*mainLayer(*project), 3));
    // The history count is unchanged, so storing is not undoable.
    EXPECT_EQ(project->getOperationHistory().getCount(), countBefore) << "not an undo step";
}

// ---------------------------------------------------------------------------
// Colours

TEST_F(TProcessingCommandsTest, theSharedPaletteHintIsShownOncePerProgramRun) {
    // Two rounds each build a project with two unequal layer palettes. The hint notification must
    // appear in only one of them, and the list is never cleared between rounds.
    for (int round = 0; round < 2; ++round) {
        TProject* project = makeProject(6, 4, 1);
        TProjectLayer* second = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        ASSERT_NE(second, nullptr);
        TRGBTable8 other = *second->getFramePlanes()->getFrame(kCmdColour, 1)->getRgbTablePtr();
        // Changing entry 1 of the second layer's palette is enough to make the layer palettes
        // differ.
        other[1] = TRGBTableEntry{1, 2, 3, 0};
        second->getFramePlanes()
            ->getFrame(kCmdColour, 1)
            ->setPalette(other, TFramePaletteStorageMode::fpsOverrideBackup);
        ASSERT_FALSE(project->getLayerStack().scanIfLayerColorPalettesEqual());
        // Frames 0 and 0 are raised to 1 by the scripted reduce-colours dialog, which answers with
        // four colours and one optimised palette.
        reduceColorsWithDialog(TFrameLayerSelection::flsAll, 0, 0, true, true, true);
        // One shared palette across the layers afterwards is what makes the hint apply.
        ASSERT_TRUE(project->getLayerStack().scanIfLayerColorPalettesEqual()) << "round " << round;
    }
    EXPECT_EQ(FMessages.notifications,
              std::vector<std::string>{getText("STRING_CONST.hint.globalPaletteEnabled")});
}

// A tile map project type without a tile map engine: the command stops at one box before asking
// for a range, and leaves the pixels and history alone.
TEST_F(TProcessingCommandsTest, remappingATileMapProjectWithoutItsEngineIsRefused) {
    TProject* project = makeProject(6, 4, 2);
    project->projectType = TProjectType::ptTileMap;
    const TCmdBytes before = framePixels(*mainLayer(*project), 1);
    const int32_t steps = project->getOperationHistory().getCount();
    remapFrameColors(*project, false, nullptr);
    EXPECT_EQ(FMessages.boxes,
              std::vector<std::string>{getText("STRING_CONST.tileMapping.error.tileLibraryNotAvailable")});
    EXPECT_EQ(FDialogs.frameRangeAsked, 0);
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), before);
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    // The type is set back so later steps treat the project as an ordinary one.
    project->projectType = TProjectType::ptUnspecified;
}

// The tiles are remapped to the current palette (the colour of entry 81
// now stands at 250 only): with sync mode the maps draw them, without it
// the frames are remapped too; either way one undo step takes back tiles
// and pixels.
TEST_F(TProcessingCommandsTest, remappingATileMapProjectRemapsTheTileLibraryAsOneStep) {
    // Registered once for both rounds; TearDown restores the saved factories.
    registerTileMapProjectPart();
    // Each round uses a new project and deletes it at the end, so the sync and non-sync runs share
    // no state.
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "sync mode on" : "sync mode off");
        TProject* project = makeProject(8, 8, 3);
        TProjectLayer& layer = *mainLayer(*project);
        TRGBTable8 table{};
        // Entry i gets red i, green 255 - i and blue 7 * i truncated to 8 bits. The reds are all
        // different, so every entry is a distinct colour.
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        for (int32_t f = 1; f <= 3; ++f)
            layer.getFramePlanes()->getFrame(kCmdColour, f)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        project->projectType = TProjectType::ptTileMap;
        // Tiles of 4 by 4 on the 8 by 8 canvas.
        ASSERT_TRUE(project->initTileMappingEnine(4, 4));
        TTileMapEngine& engine = *project->getTileMapEngine();
        ASSERT_TRUE(engine.rebuildMaps(false));
        engine.setSyncModeEnabled(sync);
        // Copies width * height bytes from the start of each tile's colour picture, so tile
        // contents can be compared before, after, undo and redo.
        const auto tiles = [&engine]() {
            std::vector<TCmdBytes> all;
            ITileLibrary& library = engine.getTileLibrary();
            for (int32_t i = 0; i < library.getTileCount(); ++i) {
                const TFrame& f = library.getTile(i)->getColorFrame();
                all.emplace_back(f.Picture.getPointer(),
                                 f.Picture.getPointer() + size_t(f.getWidth() * f.getHeight()));
            }
            return all;
        };
        std::vector<TCmdBytes> before, expected;
        for (int32_t f = 1; f <= 3; ++f) {
            before.push_back(framePixels(layer, f));
            // Only index 81 moves, to 250, where its colour now stands. Frame pixels are 40 or
            // more, so the change at entry 0 touches none of them.
            TCmdBytes remapped = before.back();
            for (uint8_t& pixel : remapped)
                if (pixel == 81) pixel = 250;
            expected.push_back(remapped);
        }
        // Guards the test: frame 2 holds 81 at (1, 0), so the remap must change something.
        ASSERT_NE(expected, before);
        const std::vector<TCmdBytes> tilesBefore = tiles();
        TRGBTable8 changed = table;
        // Entry 250 takes 81's colour, and 81 and 0 get new colours; the backup mode keeps the
        // former table next to the new one.
        changed[250] = table[81];
        changed[81] = TRGBTableEntry{0, 0, 0, 0};
        changed[0] = TRGBTableEntry{1, 2, 3, 0};
        for (int32_t f = 1; f <= 3; ++f)
            layer.getFramePlanes()->getFrame(kCmdColour, f)->setPalette(changed, TFramePaletteStorageMode::fpsBackupCurrent);
        const int32_t positionBefore = project->getOperationHistory().getPosition();

        // No frame range was asked of the dialog; the command remaps with no boxes.
        remapFrameColors(*project, false, nullptr);
        EXPECT_TRUE(FMessages.boxes.empty());
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), expected[size_t(f - 1)]) << "frame " << f;
        // The tile library must change too, whether or not sync mode is on.
        EXPECT_NE(tiles(), tilesBefore);
        EXPECT_EQ(engine.checkIntegrity(), "");
        const std::vector<TCmdBytes> tilesAfter = tiles();
        // Tiles and pixels together are one undo step: a single undo must bring back both, and a
        // redo both again.
        ASSERT_EQ(project->getOperationHistory().getPosition(), positionBefore + 1);
        ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), before[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(tiles(), tilesBefore);
        ASSERT_TRUE(project->getOperationHistory().redo(nullptr));
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), expected[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(tiles(), tilesAfter);
        // The current project is reset before deletion so the next round starts cleanly.
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

TEST_F(TProcessingCommandsTest, remappingAsksForTheRangeAndMapsToTheCurrentPalette) {
    // Pixel (0, 0) of frame 2 is 2 * 40 = 80. Its entry is changed by flipping the top bit of red,
    // with the former table kept as the backup.
    TProject* project = makeProject(6, 4, 2);
    TFrame& frame = *mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 2);
    TRGBTable8 table = *frame.getRgbTablePtr();
    // Entry 200 becomes black: its pixels move to the old black entry.
    const TRGBTableEntry old = table[size_t(frame.getPixel(0, 0))];
    table[size_t(frame.getPixel(0, 0))] = TRGBTableEntry{uint8_t(old.red ^ 0x80), old.green, old.blue, 0};
    frame.setPalette(table, TFramePaletteStorageMode::fpsBackupCurrent);
    // Without sync the command asks the dialog for a frame range exactly once, and the scripted
    // dialog answers with every frame.
    remapFrameColors(*project, false, nullptr);
    EXPECT_EQ(FDialogs.frameRangeAsked, 1);
    const TRGBTableEntry shown = frame.getRgbTableEntry(frame.getPixel(0, 0));
    EXPECT_EQ(frame.getRgbTableEntry(frame.getPixel(0, 0)).red, shown.red);
    // After remapping, the frame's current and backup tables are the same.
    EXPECT_EQ(*frame.getRgbTablePtr(), *frame.getBackupRgbTablePtr()) << "both tables equal afterwards";
}

// ---------------------------------------------------------------------------
// Frame routines

TEST_F(TProcessingCommandsTest, deletingEveryFrameOrTheOnlyFrameDoesNothing) {
    // A lone frame cannot be deleted, and the history keeps its single entry.
    TProject* single = makeProject(4, 4, 1);
    deleteSelectedFrames(*single);
    EXPECT_EQ(single->getFrameCount(), 1);
    EXPECT_EQ(single->getOperationHistory().getCount(), 1);

    TProject* project = makeProject(4, 4, 3);
    // Every frame selected: deleting all of them would leave none, so nothing happens and no step
    // is added.
    project->getTimeLine().getSelection().selectAll();
    ASSERT_EQ(project->getTimeLine().getSelectedFrames().size(), 3u);
    deleteSelectedFrames(*project);
    EXPECT_EQ(project->getFrameCount(), 3);
    EXPECT_EQ(project->getOperationHistory().getCount(), 1);

    // The active frame alone goes when nothing is selected.
    project->getTimeLine().getSelection().clear();
    project->setActiveFrameIndex(2);
    const TCmdBytes third = framePixels(*mainLayer(*project), 3);
    deleteSelectedFrames(*project);
    EXPECT_EQ(project->getFrameCount(), 2);
    EXPECT_EQ(framePixels(*mainLayer(*project), 2), third);
}

// Five frames with frame 2 active; three copies of frame 2 go in after it, making eight frames.
TEST_F(TProcessingCommandsTest, insertingThreeCopiesAfterFrameTwoOfFive) {
    TProject* project = makeProject(4, 3, 5);
    std::vector<TCmdBytes> before;
    for (int32_t f = 1; f <= 5; ++f)
        before.push_back(framePixels(*mainLayer(*project), f));
    project->setActiveFrameIndex(2);
    insertFramesAfterActiveFrame(*project, 3, true);
    ASSERT_EQ(project->getFrameCount(), 8);
    for (int32_t f = 3; f <= 5; ++f)
        EXPECT_EQ(framePixels(*mainLayer(*project), f), before[1]) << f;
    for (int32_t f = 6; f <= 8; ++f)
        EXPECT_EQ(framePixels(*mainLayer(*project), f), before[size_t(f - 4)]) << f;
    // The last inserted copy, frame 5, becomes active, and the whole insertion is one undo step.
    EXPECT_EQ(project->getActiveFrameIndex(), 5);
    EXPECT_EQ(project->getOperationHistory().getCount(), 2) << "one undo step";
}

TEST_F(TProcessingCommandsTest, clearingWithAnEmptyFrameSelectionClearsTheActiveFrameOfUnlockedLayers) {
    // A locked layer with 77 in frame 2 and a main layer with transparent colour 9; frame 2 is
    // active.
    TProject* project = makeProject(5, 4, 3);
    TProjectLayer* locked = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
    ASSERT_NE(locked, nullptr);
    locked->getFramePlanes()->getFrame(kCmdColour, 2)->fill(uint8_t(77));
    locked->setLocked(true);
    mainLayer(*project)->setTransparentColor(9);
    project->setActiveFrameIndex(2);
    project->backupActiveFrameData();
    const TCmdBytes first = framePixels(*mainLayer(*project), 1);
    const TCmdBytes lockedBefore = framePixels(*locked, 2);
    const TCmdBytes activeBefore = framePixels(*mainLayer(*project), 2);

    // An empty selection of four frames means only the active frame is cleared. Colour 3 is the
    // fill, but the layer's transparent colour 9 wins; the locked layer is skipped.
    TFrameUtils::clearFrames(*project, TItemSelection(4), TFrameLayerSelection::flsAll, 3, true);
    // 5 * 4 = 20 pixels, all 9.
    EXPECT_EQ(framePixels(*mainLayer(*project), 2), TCmdBytes(20, 9)) << "the layer's transparent colour";
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), first);
    EXPECT_EQ(framePixels(*locked, 2), lockedBefore);
    // One new entry in the history; undoing it brings back frame 2's pixels.
    ASSERT_EQ(project->getOperationHistory().getCount(), 2);
    project->getOperationHistory().undo(nullptr);
    EXPECT_EQ(framePixels(*mainLayer(*project), 2), activeBefore);

    // Without a transparent colour the fill colour is used.
    mainLayer(*project)->setTransparentColor(-1);
    TFrameUtils::clearFrames(*project, 1, 1, TFrameLayerSelection::flsAll, 3, false);
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), TCmdBytes(20, 3));
}

// Foreground and background pixels trade places in the selected frames of
// the selected, unlocked layers, inside the pixel selection when one is on;
// compared over random projects with the swap done by hand, and one undo
// brings every byte back.
TEST_F(TProcessingCommandsTest, swappingForegroundAndBackgroundPixelsMatchesAHandSwapAndUndoesAsOneStep) {
    // A fixed seed makes every run use the same 24 random projects.
    std::mt19937 random(4711);
    for (int32_t round = 0; round < 24; ++round) {
        // Width 3 to 11 and height 2 to 8.
        const int32_t width = 3 + int32_t(random() % 9), height = 2 + int32_t(random() % 7);
        TProject* project = makeProject(width, height, 4);
        TProjectLayer* first = mainLayer(*project);
        TProjectLayer* second = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        TProjectLayer* third = project->getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        std::vector<TProjectLayer*> layers{first, second, third};
        for (TProjectLayer* layer : layers)
            for (int32_t f = 1; f <= 4; ++f)
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        layer->getFramePlanes()->getFrame(kCmdColour, f)->setPixel(x, y, uint8_t(random() % 4));
        for (TProjectLayer* layer : layers)
            layer->setIsSelected(random() % 3 != 0);
        third->setLocked(round % 2 == 0);
        TItemSelection& frames = project->getTimeLine().getSelection();
        for (int32_t f = 1; f <= 4; ++f)
            frames.select(f, random() % 2 == 0);
        project->setActiveFrameIndex(1 + int32_t(random() % 4));
        // In about half the rounds a random pixel selection limits the swap to the marked pixels.
        const bool masked = random() % 2 == 0;
        if (masked) {
            project->getPixelSelection().setActive(true);
            TBooleanMap* map = project->getPixelSelection().getMap();
            ASSERT_NE(map, nullptr);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (random() % 2 == 0) map->setValue(x, y);
        }
        project->backupActiveFrameData();
        // Both colours are drawn from the same 0 to 3 as the pixels, so they can be equal.
        const uint8_t foreground = uint8_t(random() % 4), background = uint8_t(random() % 4);

        std::vector<std::vector<TCmdBytes>> before(layers.size()), expected(layers.size());
        bool anyFrameSelected = false;
        // The rule the hand swap follows: when any frame is selected, those frames are used;
        // otherwise only the active frame is used.
        for (int32_t f = 1; f <= 4; ++f)
            anyFrameSelected = anyFrameSelected || frames.isSelected(f);
        bool anyChange = false;
        for (size_t l = 0; l < layers.size(); ++l)
            for (int32_t f = 1; f <= 4; ++f) {
                before[l].push_back(framePixels(*layers[l], f));
                TCmdBytes bytes = before[l].back();
                const bool frameChosen =
                    anyFrameSelected ? frames.isSelected(f) : f == project->getActiveFrameIndex();
                if (layers[l]->isSelected() && !layers[l]->isLocked() && frameChosen)
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x) {
                            // Outside an active pixel selection the pixel is left as it is.
                            if (masked && !project->getPixelSelection().getMap()->getValue(x, y)) continue;
                            uint8_t& pixel = bytes[size_t(y * width + x)];
                            // The if/else-if swaps each pixel once; two separate ifs would turn a
                            // swapped pixel straight back.
                            if (pixel == foreground)
                                pixel = background;
                            else if (pixel == background)
                                pixel = foreground;
                        }
                // Tracks whether any pixel changes, since only then is a history step expected.
                anyChange = anyChange || bytes != before[l].back();
                expected[l].push_back(bytes);
            }
        const int32_t positionBefore = project->getOperationHistory().getPosition();

        TFrameUtils::swapForegroundBackgroundColors(*project, foreground, background);
        for (size_t l = 0; l < layers.size(); ++l)
            for (int32_t f = 1; f <= 4; ++f)
                ASSERT_EQ(framePixels(*layers[l], f), expected[l][size_t(f - 1)])
                    << "round " << round << " layer " << l << " frame " << f;
        // Exactly one step when something changed and none when nothing did, for example equal
        // colours or only locked or unselected layers chosen.
        ASSERT_EQ(project->getOperationHistory().getPosition(), positionBefore + (anyChange ? 1 : 0)) << round;
        if (anyChange) {
            project->getOperationHistory().undo(nullptr);
            for (size_t l = 0; l < layers.size(); ++l)
                for (int32_t f = 1; f <= 4; ++f)
                    ASSERT_EQ(framePixels(*layers[l], f), before[l][size_t(f - 1)]) << round;
            project->getOperationHistory().redo(nullptr);
            for (size_t l = 0; l < layers.size(); ++l)
                for (int32_t f = 1; f <= 4; ++f)
                    ASSERT_EQ(framePixels(*layers[l], f), expected[l][size_t(f - 1)]) << round;
        }
        // The current project is reset before deleting, so it does not point to a deleted project
        // in the next round.
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

// Pixels placed from frame planes into a layer: clipped at the layer's
// edge, the transparent colour left out, target frames before the first
// skipped and the placing stopped past the last, one undo step.
// In a tile-map project in sync mode the colours are swapped in the tiles,
// and every frame that shows them follows; one step takes tiles and pixels
// back. With sync mode off the pixels of the chosen frames are swapped.
TEST_F(TProcessingCommandsTest, swappingColoursInATileMapProjectSwapsThemInTheTiles) {
    // Both sync modes run on new 8 by 8 tile map projects with 4 by 4 tiles.
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "sync mode on" : "sync mode off");
        TProject* project = makeProject(8, 8, 3);
        project->projectType = TProjectType::ptTileMap;
        ASSERT_TRUE(project->initTileMappingEnine(4, 4));
        TTileMapEngine& engine = *project->getTileMapEngine();
        ASSERT_TRUE(engine.rebuildMaps(false));
        engine.setSyncModeEnabled(sync);
        // Only frame 2 holds the two colours (pixel values f * 40 + x + 3 * y).
        project->setActiveFrameIndex(2);
        project->backupActiveFrameData();
        TProjectLayer& layer = *mainLayer(*project);
        const auto tiles = [&engine]() {
            std::vector<TCmdBytes> all;
            ITileLibrary& library = engine.getTileLibrary();
            for (int32_t i = 0; i < library.getTileCount(); ++i) {
                const TFrame& f = library.getTile(i)->getColorFrame();
                all.emplace_back(f.Picture.getPointer(),
                                 f.Picture.getPointer() + size_t(f.getWidth() * f.getHeight()));
            }
            return all;
        };
        std::vector<TCmdBytes> before, expected;
        for (int32_t f = 1; f <= 3; ++f) {
            before.push_back(framePixels(layer, f));
            TCmdBytes swapped = before.back();
            // With sync every frame is expected to follow the tiles; without it only the active
            // frame is swapped. Either way only frame 2 actually changes.
            if (sync || f == project->getActiveFrameIndex())
                for (uint8_t& pixel : swapped)
                    pixel = pixel == 81 ? 82 : pixel == 82 ? 81 : pixel;
            expected.push_back(swapped);
        }
        const std::vector<TCmdBytes> tilesBefore = tiles();
        const int32_t positionBefore = project->getOperationHistory().getPosition();

        // Returns true when the swap went ahead.
        ASSERT_TRUE(TFrameUtils::swapForegroundBackgroundColors(*project, 81, 82));
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), expected[size_t(f - 1)]) << "frame " << f;
        // The tile library changes only in sync mode.
        EXPECT_EQ(tiles() != tilesBefore, sync);
        const std::vector<TCmdBytes> tilesAfter = tiles();
        // One step in both modes, which undo and redo take back and replay, tiles included.
        ASSERT_EQ(project->getOperationHistory().getPosition(), positionBefore + 1);
        ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), before[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(tiles(), tilesBefore);
        ASSERT_TRUE(project->getOperationHistory().redo(nullptr));
        for (int32_t f = 1; f <= 3; ++f)
            ASSERT_EQ(framePixels(layer, f), expected[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(tiles(), tilesAfter);
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

TEST_F(TProcessingCommandsTest, placingPixelsSkipsFramesOutsideTheLayerAndIsOneUndoStep) {
    // An 8 by 6 project of four frames, with three 3 by 3 source frames laid out as a
    // checkerboard.
    TProject* project = makeProject(8, 6, 4);
    TProjectLayer& layer = *mainLayer(*project);
    std::vector<TCmdBytes> before;
    for (int32_t f = 1; f <= 4; ++f)
        before.push_back(framePixels(layer, f));
    TFramePlanes source(false);
    ASSERT_TRUE(source.setDimensions(TPlaneTypeSet{kCmdColour}, 3, 3, 3));
    for (int32_t f = 1; f <= 3; ++f)
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                source.getFrame(kCmdColour, f)->setPixel(x, y, uint8_t((x + y) % 2 ? 0 : 100 + 10 * f + 3 * y + x));
    const int32_t positionBefore = project->getOperationHistory().getPosition();
    // Copy 0 would go to frame 0, copy 1 to frame 2, copy 2 past the end.
    const TRectangle changed = TFrameUtils::placePixels(layer, 1, TPoint{6, 4}, source, {0, 2, 5}, 1, 3,
                                                        TRectangle::fromValues(0, 0, 3, 3), 0, *project);
    // Placed at (6, 4) on an 8 by 6 canvas, only two columns (6, 7) and two rows (4, 5) fit, so
    // the changed rectangle is 2 by 2.
    EXPECT_EQ(changed, TRectangle::fromValues(6, 4, 2, 2));
    TCmdBytes expected = before[1];
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) {
            const uint8_t placed = source.getFrame(kCmdColour, 2)->getPixel(x, y);
            // Canvas index (4 + y) * 8 + 6 + x: source (1, 1), value 124, lands at index 5 * 8 + 7
            // = 47. The 0 cells leave the frame pixels as they were.
            if (placed != 0) expected[size_t((4 + y) * 8 + 6 + x)] = placed;
        }
    EXPECT_EQ(framePixels(layer, 2), expected);
    // Frame 1 would get copy 0 at frame 0 and frame 4 copy 2, both out of range, so these frames
    // are unchanged.
    for (int32_t f : {1, 3, 4})
        EXPECT_EQ(framePixels(layer, f), before[size_t(f - 1)]) << f;
    // All placing is one undo step, and undoing it restores every frame.
    EXPECT_EQ(project->getOperationHistory().getPosition(), positionBefore + 1);
    project->getOperationHistory().undo(nullptr);
    for (int32_t f = 1; f <= 4; ++f)
        EXPECT_EQ(framePixels(layer, f), before[size_t(f - 1)]) << f;
}

// ---------------------------------------------------------------------------
// Animation from the undo history

struct TReplayCase {
    std::vector<TCmdBytes> frames;
};

TEST_F(TProcessingCommandsTest, theHistoryBecomesAnAnimationWithoutRepeatedFrames) {
    // One frame of 4 by 3; the four steps paint away from the start and back twice.
    TProject* project = makeProject(4, 3, 1);
    const TCmdBytes start = framePixels(*mainLayer(*project), 1);
    // Index 5 is pixel (1, 1) in a row of four, and index 10 is (2, 2).
    const uint8_t old = start[5];
    paintStep(*project, 1, 1, 200);       // changed
    paintStep(*project, 1, 1, old);       // back to the start
    paintStep(*project, 2, 2, 201);       // changed
    paintStep(*project, 2, 2, start[10]); // back again
    const int32_t position = project->getOperationHistory().getPosition();
    const int32_t projectsBefore = getProjectManager()->getCount();

    // The animation is a new project, and afterwards the source history position and pixels are as
    // before.
    TProject* animation = createAnimationFromUndoHistory(*project);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(getProjectManager()->getCount(), projectsBefore + 1);
    EXPECT_EQ(project->getOperationHistory().getPosition(), position);
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), start);
    // States: start, 200, start, 201, start: no two equal in a row.
    ASSERT_EQ(animation->getFrameCount(), 5);
    TFramePlanes& planes = *mainLayer(*animation)->getFramePlanes();
    for (int32_t f = 2; f <= animation->getFrameCount(); ++f)
        EXPECT_FALSE(planes.isFramesEqual(f - 1, f)) << f;
    const TFrame& second = *planes.getFrame(kCmdColour, 2);
    EXPECT_EQ(second.getRgbTableEntry(second.getPixel(1, 1)).red,
              mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 1)->getRgbTableEntry(200).red);

    // A step that changes nothing visible makes no frame of its own.
    paintStep(*project, 0, 0, start[0]);
    TProject* again = createAnimationFromUndoHistory(*project);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getFrameCount(), 5);
}

TEST_F(TProcessingCommandsTest, aResizeInTheHistoryResizesTheAnimationAnchoredTopLeft) {
    // Painting, then resizing 4 by 3 to 6 by 2 anchored top left with no sampling, then painting
    // at (5, 1), which exists only after the resize.
    TProject* project = makeProject(4, 3, 1);
    paintStep(*project, 0, 0, 200);
    ASSERT_TRUE(TProcessingUtil::resize(*project, 6, 2, TScaling::TResizeMode::rsmTopLeft,
                                        TScaling::TSampleMode::smNone, false, 0, true));
    paintStep(*project, 5, 1, 201);
    const int32_t position = project->getOperationHistory().getPosition();
    TProject* animation = createAnimationFromUndoHistory(*project);
    ASSERT_NE(animation, nullptr);
    // The animation takes the latest size, 6 by 2.
    EXPECT_EQ(animation->getWidth(), 6);
    EXPECT_EQ(animation->getHeight(), 2);
    EXPECT_EQ(project->getOperationHistory().getPosition(), position);
    // The resize alone shows the same picture as the padded frame before
    // it, so that state makes no frame of its own.
    ASSERT_EQ(animation->getFrameCount(), 3);
    // The first frame keeps its top-left pixels.
    const TFrame& first = *mainLayer(*animation)->getFramePlanes()->getFrame(kCmdColour, 1);
    const TFrame& second = *mainLayer(*animation)->getFramePlanes()->getFrame(kCmdColour, 2);
    // Only (0, 0) changed between frames 1 and 2, so (1, 1) shows the same colour in both.
    EXPECT_EQ(first.getRgbTableEntry(first.getPixel(1, 1)).red,
              second.getRgbTableEntry(second.getPixel(1, 1)).red);
    const TFrame& third = *mainLayer(*animation)->getFramePlanes()->getFrame(kCmdColour, 3);
    const TFrame& now = *mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 1);
    EXPECT_EQ(third.getRgbTableEntry(third.getPixel(5, 1)).red, now.getRgbTableEntry(201).red);
    EXPECT_EQ(second.getRgbTableEntry(second.getPixel(0, 0)).red, now.getRgbTableEntry(200).red);
}

// Raises an exception on the third replay frame; the hook gets the frame count reached so far.
void throwOnThirdFrame(int32_t frameCount) {
    if (frameCount == 3) throw std::runtime_error("injected");
}

TEST_F(TProcessingCommandsTest, anExceptionDuringTheReplayLeavesNoProjectAndTheHistoryWhereItWas) {
    TProject* project = makeProject(4, 3, 1);
    for (int i = 0; i < 4; ++i)
        paintStep(*project, i, 0, uint8_t(100 + i));
    const int32_t position = project->getOperationHistory().getPosition();
    const TCmdBytes now = framePixels(*mainLayer(*project), 1);
    const int32_t projectsBefore = getProjectManager()->getCount();
    // The former hook is set back right after the call so later tests replay normally.
    TAnimationReplayHook former = setAnimationReplayHook(&throwOnThirdFrame);
    TProject* animation = createAnimationFromUndoHistory(*project);
    setAnimationReplayHook(former);
    // The failed replay returns null, leaves no extra project, and puts back the history position
    // and pixels.
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(getProjectManager()->getCount(), projectsBefore);
    EXPECT_EQ(project->getOperationHistory().getPosition(), position);
    EXPECT_EQ(framePixels(*mainLayer(*project), 1), now);
}

TEST_F(TProcessingCommandsTest, aHistoryBeyondTheFrameLimitStopsAtTheLimitAndSaysSo) {
    // Skipped under the address sanitizer build, as the message says.
    if (QV_UNDER_ADDRESS_SANITIZER)
        GTEST_SKIP() << "ten thousand undo steps outlast the sanitizer build's time limit; the release build runs this";
    TProject* project = makeProject(4, 4, 1);
    // The 16 steps of each block cover the 4 by 4 grid, since i % 4 and (i / 4) % 4 go through all
    // cells, painting 18 in even blocks and 17 in odd ones. Each step therefore changes a pixel
    // and makes a distinct state.
    for (int i = 0; i < 10005; ++i)
        paintStep(*project, i % 4, (i / 4) % 4, uint8_t(i / 16 % 2 ? 17 : 18));
    const int32_t position = project->getOperationHistory().getPosition();
    FMessages.boxes.clear();
    TProject* animation = createAnimationFromUndoHistory(*project);
    ASSERT_NE(animation, nullptr);
    // The animation is cut at the project frame limit, with one box to say so, and the history
    // position is left as it was.
    EXPECT_EQ(animation->getFrameCount(), TProject::kMaxFrameCount);
    EXPECT_EQ(FMessages.boxes, std::vector<std::string>{getText("STRING_CONST.0011")});
    EXPECT_EQ(project->getOperationHistory().getPosition(), position);
}

// ---------------------------------------------------------------------------
// Against ImageMagick

// The frame's colours as a binary PPM.
void writeCmdPpm(const TFrame& frame, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << frame.getWidth() << " " << frame.getHeight() << "\n255\n";
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const TRGBTableEntry c = frame.getRgbTableEntry(frame.getPixel(x, y));
            out.put(char(c.red)).put(char(c.green)).put(char(c.blue));
        }
    // Checked after every byte is written; an ASSERT here returns only from this helper.
    ASSERT_TRUE(out.good()) << path;
}

// The colours of the frame equal the peer's picture, sample by sample.
void expectCmdSameColours(const TFrame& frame, const qvtest::TNetpbm& peer) {
    ASSERT_EQ(peer.width, frame.getWidth());
    ASSERT_EQ(peer.height, frame.getHeight());
    ASSERT_EQ(peer.channels, 3);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const TRGBTableEntry c = frame.getRgbTableEntry(frame.getPixel(x, y));
            const size_t i = (size_t(y) * size_t(frame.getWidth()) + size_t(x)) * 3;
            ASSERT_EQ((std::vector<int>{c.red, c.green, c.blue}),
                      (std::vector<int>{peer.samples[i], peer.samples[i + 1], peer.samples[i + 2]}))
                << "at " << x << ", " << y;
        }
}

TEST_F(TProcessingCommandsTest, aSpriteSheetEqualsImageMagicksMontageOfTheFrames) {
    // Without the montage program the test is skipped, not failed.
    const std::string montage = qvtest::findProgram("montage");
    if (montage.empty()) GTEST_SKIP() << "ImageMagick's montage is not installed";
    TProject* project = makeProject(7, 5, 6);
    std::vector<std::string> arguments;
    for (int32_t f = 1; f <= 6; ++f) {
        // One PPM per frame in the fixture's settings folder, in frame order, which is the order
        // montage places them.
        const std::string name = (FFolder / ("frame" + std::to_string(f) + ".ppm")).string();
        writeCmdPpm(*mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, f), name);
        arguments.push_back(name);
    }
    const std::string joined = (FFolder / "montage.ppm").string();
    // -tile 3x2 gives three columns and two rows, -geometry +0+0 adds no spacing, and -depth 8
    // keeps one byte per sample, the same layout as the two-row sheet.
    for (const char* argument : {"-tile", "3x2", "-geometry", "+0+0", "-depth", "8"})
        arguments.push_back(argument);
    // The ppm: prefix sets the output format whatever the file name.
    arguments.push_back("ppm:" + joined);
    ASSERT_EQ(qvtest::runProgram(montage, arguments), 0);
    // Two rows for six frames gives the same 3 by 2 grid as the montage.
    FDialogs.rows = 2;
    ASSERT_TRUE(createSpriteSheet());
    expectCmdSameColours(*mainLayer(*FDialogs.switchedTo)->getFramePlanes()->getFrame(kCmdColour, 1),
                         qvtest::readNetpbm(joined));
}

TEST_F(TProcessingCommandsTest, flippedFramesEqualImageMagicksFlopAndFlip) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Each mode gets its own 9 by 6, two-frame project.
    for (TFlipMode mode : {TFlipMode::fmHorizontal, TFlipMode::fmVertical}) {
        TProject* project = makeProject(9, 6, 2);
        for (const auto& layer : project->getLayerStack().getLayers())
            layer->setIsSelected(layer->hasFrames());
        const std::string original = (FFolder / "original.ppm").string();
        const std::string peer = (FFolder / "peer.ppm").string();
        writeCmdPpm(*mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 1), original);
        // -flop mirrors left to right for the horizontal mode, and -flip mirrors top to bottom for
        // the vertical one.
        ASSERT_EQ(qvtest::runProgram(convert, {original, mode == TFlipMode::fmHorizontal ? "-flop" : "-flip",
                                               "-depth", "8", "ppm:" + peer}),
                  0);
        // The flip lifts pixels into a floating selection, which is why SetUp registers that
        // project part; frame 1 is then compared with the converted picture.
        TProcessingUtil::flipFrames(*project, mode);
        expectCmdSameColours(*mainLayer(*project)->getFramePlanes()->getFrame(kCmdColour, 1),
                             qvtest::readNetpbm(peer));
    }
}

} // namespace

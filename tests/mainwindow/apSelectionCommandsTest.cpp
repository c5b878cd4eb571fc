// The Selection and Processing menu commands without windows, on projects of
// the program-wide project manager: what each selects against a rule written
// out here, one undo bringing back the selection before (active or not, every
// bit), the stencil, selection files (with ImageMagick and netpbm reading
// what is written) and the pattern and stereo switches.

#include "mainwindow/apSelectionCommands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvLimitedWriteSpace.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"

using namespace qv;

namespace {

// The picture and the expected rule both read this colour plane and the alpha plane below, always
// frame 1, so the rule works on exactly the pixels the commands see.
constexpr TFrameContainerType kSelColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kSelAlpha = TFrameContainerType::fctAlpha;

// What the selection is: on or off, and every bit while on.
struct TSelState {
    // Only counts as on when the project also has a map; an enabled selection without a map
    // compares as none.
    bool active = false;
    // One byte per pixel in row order (y outer, x inner), so pixel (x, y) sits at y * width + x;
    // empty while inactive.
    std::vector<uint8_t> bits;
    // The defaulted comparison checks the flag and every bit, which is what lets undo and redo be
    // checked exactly.
    bool operator==(const TSelState&) const = default;
};

TSelState selectionState(const TProject& project) {
    TSelState state;
    const TPixelSelection& selection = project.getPixelSelection();
    state.active = selection.getActive() && selection.getMap() != nullptr;
    // Bits are gathered only while active, so two inactive states compare equal whatever their
    // maps still hold.
    if (state.active)
        for (int32_t y = 0; y < project.getHeight(); ++y)
            for (int32_t x = 0; x < project.getWidth(); ++x)
                state.bits.push_back(selection.getMap()->getValue(x, y) ? 1 : 0);
    return state;
}

// A state as the commands leave it: an empty mask is no selection.
TSelState normalised(TSelState state) {
    // For example, an active 3x1 state with bits 0,0,0 becomes inactive with no bits, equal to
    // what selectionState reports for no selection.
    if (state.active && std::find(state.bits.begin(), state.bits.end(), 1) == state.bits.end()) {
        state.active = false;
        state.bits.clear();
    }
    return state;
}

// Each test gets a settings folder, an event queue and a project manager; projects made by
// makeProject become current so the commands act on them.
class TSelectionCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createProjectManager();
    }
    void TearDown() override {
        // Teardown runs in reverse order of SetUp, dropping the current project before the manager
        // that created it is freed.
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Fills the active layer with random colours 0 to 5 and, when alpha is on, random alpha, then
    // backs the frame data up and makes the project current.
    TProject* makeProject(int32_t width, int32_t height, bool alpha, std::mt19937& random) {
        TProject* project = getProjectManager()->createNewProject(width, height, 1, alpha, false);
        EXPECT_NE(project, nullptr);
        TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
        TFrame* colour = layer->getFramePlanes()->getFrame(kSelColour, 1);
        TFrame* alphaFrame = alpha ? layer->getFramePlanes()->getFrame(kSelAlpha, 1) : nullptr;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Colours stay in 0 to 5 while the tests pick colours 0 to 6, so colour 6 never
                // matches and gives an empty result.
                colour->setPixel(x, y, uint8_t(random() % 6));
                // About a third of pixels get alpha 0 outright; the others get any value 0 to 255,
                // which may itself be 0.
                if (alphaFrame) alphaFrame->setPixel(x, y, uint8_t(random() % 3 == 0 ? 0 : random() % 256));
            }
        project->backupActiveFrameData();
        setCurrentProject(project);
        return project;
    }

    // A selection made as the selection tools leave it (on, mask and backup
    // equal), or none.
    static void setSelection(TProject& project, std::mt19937& random, int kind) {
        // Kind 0 leaves no selection, kind 1 selects about a third of the pixels at random, kind 2
        // selects every pixel.
        if (kind == 0) {
            project.getPixelSelection().reset();
            return;
        }
        ASSERT_TRUE(project.enablePixelSelection(true));
        TBooleanMap& map = *project.getPixelSelection().getMap();
        // The map is cleared first so no bits from an earlier selection survive into the new one.
        map.clear();
        for (int32_t y = 0; y < project.getHeight(); ++y)
            for (int32_t x = 0; x < project.getWidth(); ++x)
                if (kind == 2 || random() % 3 == 0) map.setValue(x, y);
        // The backup is taken after filling, so mask and backup match as the selection tools leave
        // them.
        project.backupPixelSelection();
    }

    // Turning on the entry for colour 3 means stencilCleared is false before a command runs.
    static void setSomeStencil(TProject& project) { project.getStencil().setStencil(uint8_t(3)); }
    // True only when none of the 256 colour entries is set.
    static bool stencilCleared(const TProject& project) {
        for (int i = 0; i < 256; ++i)
            if (project.getStencil().getStencil(uint8_t(i))) return false;
        return true;
    }
};

// Tests cast round % 5 to this type, so the order of the five values decides which command each
// round runs.
enum class TSelCommand { all, colour, nonTransparent, none, invert };

// The selection each command must give, from the picture and the state
// before, by the menu's rules.
TSelState expectedAfter(TSelCommand command, const TProject& project, const TSelState& before, int colour) {
    // Reads the same planes makeProject painted and the layer's transparent colour after the
    // command has run.
    const TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    const TFrame& pixels = *layer->getFramePlanes()->getFrame(kSelColour, 1);
    const TFrame* alpha =
        project.isAlphaEnabled() ? layer->getFramePlanes()->getFrame(kSelAlpha, 1) : nullptr;
    const int32_t transparent = layer->getTransparentColor();
    TSelState after;
    after.active = true;
    for (int32_t y = 0; y < project.getHeight(); ++y)
        for (int32_t x = 0; x < project.getWidth(); ++x) {
            // Same row order as selectionState, so before.bits[i] is the state of this pixel
            // before the command.
            const size_t i = size_t(y) * size_t(project.getWidth()) + size_t(x);
            bool on = false;
            switch (command) {
            case TSelCommand::all:
                on = true;
                break;
            case TSelCommand::colour:
                on = pixels.getPixel(x, y) == colour;
                break;
            case TSelCommand::nonTransparent:
                // With alpha the transparent colour is ignored and only alpha 0 is unselected;
                // without alpha a negative transparent colour selects everything, and transparent
                // 2 leaves exactly the colour-2 pixels out.
                on = alpha ? alpha->getPixel(x, y) != 0
                           : transparent < 0 || pixels.getPixel(x, y) != transparent;
                break;
            case TSelCommand::none:
                on = false;
                break;
            case TSelCommand::invert:
                on = before.active ? before.bits[i] == 0 : false;
                break;
            }
            after.bits.push_back(on ? 1 : 0);
        }
    // Inverting no selection must leave no selection rather than select everything; all other
    // results pass through normalised, so an empty result (clear, an absent colour, inverting a
    // full mask) is expected as no selection.
    if (command == TSelCommand::invert && !before.active) return before;
    return normalised(after);
}

// Maps each test command to the menu function it stands for; an empty result means success.
TCommandError runCommand(TSelCommand command, TProject& project, int colour) {
    switch (command) {
    case TSelCommand::all:
        return selectAllPixels(project);
    case TSelCommand::colour:
        return selectPixelsOfColor(project, colour);
    case TSelCommand::nonTransparent:
        return selectNonTransparentPixels(project);
    case TSelCommand::none:
        return clearPixelSelection(project);
    case TSelCommand::invert:
        return invertPixelSelection(project);
    }
    // Reached only for a value outside the five listed commands.
    return {};
}

// Every command, from no selection, a random one and a full one, over random
// pictures with and without alpha and transparent colour: the result follows
// the rule, a new selection clears the stencil (clearing keeps it), one undo
// brings back exactly the state before and redo the state after.
TEST_F(TSelectionCommandsTest, everyCommandSelectsByItsRuleAndOneUndoRestoresTheStateBefore) {
    // A fixed seed makes every round repeatable, so a failing round number can be rerun.
    std::mt19937 random(2026);
    // Alpha follows round % 3, transparency round % 2 and the command round % 5; these repeat
    // every 30 rounds, so 60 rounds cover each combination twice.
    for (int round = 0; round < 60; ++round) {
        const bool alpha = round % 3 == 0;
        TProject* project =
            makeProject(1 + int32_t(random() % 40), 1 + int32_t(random() % 30), alpha, random);
        // Even rounds use a transparent colour 0 to 5, odd rounds none (-1).
        const int32_t transparent = round % 2 == 0 ? int32_t(random() % 6) : -1;
        project->getLayerStack().getActiveLayerWithFrames()->setTransparentColor(transparent);
        const auto command = static_cast<TSelCommand>(round % 5);
        setSelection(*project, random, int(random() % 3));
        setSomeStencil(*project);
        const int colour = int(random() % 7);
        const TSelState before = selectionState(*project);
        // The history position before the command, so exactly one new step can be checked
        // afterwards.
        const int32_t steps = project->getOperationHistory().getPosition();

        ASSERT_EQ(runCommand(command, *project, colour), "") << round;
        const TSelState after = selectionState(*project);
        ASSERT_EQ(after, expectedAfter(command, *project, before, colour)) << "round " << round;
        // Every command but clearing makes a new selection and clears the stencil, even when the
        // result is empty; inverting nothing changes nothing and keeps it.
        const bool newSelection =
            command != TSelCommand::none && !(command == TSelCommand::invert && !before.active);
        EXPECT_EQ(stencilCleared(*project), newSelection) << round;
        // An unchanged selection, such as clearing when nothing was selected, is not checked for a
        // history step, undo or redo.
        if (before == after) continue;
        // Exactly one step per command, so a single undo must reach the state before.
        ASSERT_EQ(project->getOperationHistory().getPosition(), steps + 1) << round;
        ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
        EXPECT_EQ(selectionState(*project), before) << "undo, round " << round;
        ASSERT_TRUE(project->getOperationHistory().redo(nullptr));
        EXPECT_EQ(selectionState(*project), after) << "redo, round " << round;
    }
}

// Select all and clear give two history steps; undoing only the second brings back all 9 * 7 = 63
// bits on.
TEST_F(TSelectionCommandsTest, selectAllThenNoneIsTwoStepsAndUndoBringsTheFullSelectionBack) {
    std::mt19937 random(7);
    TProject* project = makeProject(9, 7, false, random);
    ASSERT_EQ(selectAllPixels(*project), "");
    ASSERT_EQ(clearPixelSelection(*project), "");
    EXPECT_FALSE(project->isPixelSelectionEnabled());
    EXPECT_EQ(project->getOperationHistory().getPosition(), 2);
    ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
    const TSelState full = selectionState(*project);
    EXPECT_TRUE(full.active);
    EXPECT_EQ(full.bits, std::vector<uint8_t>(9 * 7, 1));
    // Clearing without a selection records nothing.
    project->getPixelSelection().reset();
    // Compared with less-or-equal, so clearing without a selection must add no history entry.
    const int32_t count = project->getOperationHistory().getCount();
    ASSERT_EQ(clearPixelSelection(*project), "");
    EXPECT_LE(project->getOperationHistory().getCount(), count);
}

TEST_F(TSelectionCommandsTest, aColourNoPixelHasLeavesNoSelectionButClearsTheStencil) {
    std::mt19937 random(9);
    TProject* project = makeProject(8, 8, false, random);
    setSelection(*project, random, 1);
    setSomeStencil(*project);
    // 200 lies outside the painted colours 0 to 5, so nothing matches and the result is no
    // selection.
    ASSERT_EQ(selectPixelsOfColor(*project, 200), "");
    EXPECT_FALSE(project->isPixelSelectionEnabled());
    EXPECT_TRUE(stencilCleared(*project));
}

TEST_F(TSelectionCommandsTest, invertingAFullSelectionLeavesNone) {
    std::mt19937 random(11);
    TProject* project = makeProject(6, 5, false, random);
    setSelection(*project, random, 2);
    ASSERT_EQ(invertPixelSelection(*project), "");
    EXPECT_FALSE(project->isPixelSelectionEnabled());
    ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
    // Undoing the inversion restores all 6 * 5 = 30 bits on.
    EXPECT_EQ(selectionState(*project).bits, std::vector<uint8_t>(30, 1));
}

// The undo data cannot be written (a full disk): the selection stays as it
// was and the command says so.
TEST_F(TSelectionCommandsTest, aRecordThatCannotBeWrittenChangesNothing) {
    std::mt19937 random(13);
    TProject* project = makeProject(64, 64, false, random);
    setSelection(*project, random, 1);
    const TSelState before = selectionState(*project);
    // An operation made only to learn where undo data is written; the parent folder of its data
    // file is the one given no space.
    TPixelSelectionOperation probe(&project->getOperationHistory(), "");
    const std::filesystem::path undoFolder = probe.getDataFileName().parent_path();
    for (TSelCommand command :
         {TSelCommand::all, TSelCommand::colour, TSelCommand::nonTransparent, TSelCommand::none}) {
        // Made inside the loop, so each command meets a folder with a limit of 0 and the limit
        // belongs to that iteration.
        qvtest::TLimitedFolderSpace full(undoFolder, 0);
        // A non-empty message is the refusal; the selection must be exactly as before, active and
        // every bit.
        EXPECT_NE(runCommand(command, *project, 2), "") << int(command);
        EXPECT_EQ(selectionState(*project), before) << int(command);
    }
}

// ---------------------------------------------------------------------------
// Selection files

// Runs a peer program with its standard output going to the file; its exit
// code, -1 when it could not run.
int runPeerToFile(const std::string& name, const std::vector<std::string>& arguments,
                  const std::filesystem::path& output) {
    // An empty path means the program was not found, reported as -1 like any failure to start.
    const std::string program = qvtest::findProgram(name);
    if (program.empty()) return -1;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers refer into the strings held by argv, which stays alive until the spawn has
    // returned; the list ends with a null entry.
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child is opened on the output file, created or truncated, with
    // owner-only permissions.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // The child gets this process's environment.
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    // A failed wait or a child ended by a signal also gives -1; otherwise the exit status 0 to
    // 255.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TSelectionFilesTest : public TSelectionCommandsTest {
protected:
    std::filesystem::path FFolder;
    void SetUp() override {
        TSelectionCommandsTest::SetUp();
        // The process id in the folder name keeps concurrent test processes from sharing a folder.
        FFolder = std::filesystem::temp_directory_path() / ("qv-selfiles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(FFolder, ignored);
        TSelectionCommandsTest::TearDown();
    }
};

TEST_F(TSelectionFilesTest, theNameWrittenEndsInSel) {
    // The last extension is replaced by .sel, or .sel is added when there is none.
    EXPECT_EQ(selectionFileName("/x/mask.png"), std::filesystem::path("/x/mask.sel"));
    EXPECT_EQ(selectionFileName("/x/mask"), std::filesystem::path("/x/mask.sel"));
    EXPECT_EQ(selectionFileName("/x/a.b.gpl"), std::filesystem::path("/x/a.b.sel"));
}

// Saved, then read back into projects larger and smaller than the mask: cut
// to the project, its own area only; one undo brings back the selection
// before. ImageMagick and netpbm read the file as a 1-bit picture with the
// same pixels.
TEST_F(TSelectionFilesTest, savedMasksLoadCutToTheProjectAndPeersReadThem) {
    std::mt19937 random(21);
    TProject* source = makeProject(13, 9, false, random);
    setSelection(*source, random, 1);
    const TSelState saved = selectionState(*source);
    const std::filesystem::path file = FFolder / "mask.sel";
    ASSERT_EQ(savePixelSelection(*source, file), "");
    ASSERT_TRUE(std::filesystem::exists(file));

    // Selected pixels are the ones whose value differs from that of an
    // unselected place.
    size_t unselected = 0;
    // Finds the first unselected pixel; comparing every pixel with its value works whichever value
    // the file uses for selected.
    while (unselected < saved.bits.size() && saved.bits[unselected])
        ++unselected;
    // The random mask of kind 1 must leave at least one pixel unselected for the comparison to
    // mean anything.
    ASSERT_LT(unselected, saved.bits.size());
    // Without ImageMagick's convert these checks are skipped.
    if (!qvtest::findProgram("convert").empty()) {
        // The BMP: prefix makes convert read the file as BMP despite the .sel name; %w %h %z
        // prints width, height and depth, expected "13 9 1".
        ASSERT_EQ(
            qvtest::runProgram(qvtest::findProgram("convert"), {"BMP:" + file.string(), "-format", "%w %h %z",
                                                                "info:" + (FFolder / "info.txt").string()}),
            0);
        EXPECT_EQ(fileText(FFolder / "info.txt"), "13 9 1");
        ASSERT_EQ(
            qvtest::runProgram(qvtest::findProgram("convert"), {"BMP:" + file.string(), "-depth", "8",
                                                                "PGM:" + (FFolder / "im.pgm").string()}),
            0);
        // The 8-bit grey copy has one sample per pixel in row order, matching the order of
        // saved.bits.
        const qvtest::TNetpbm picture = qvtest::readNetpbm((FFolder / "im.pgm").string());
        ASSERT_EQ(picture.width, 13);
        ASSERT_EQ(picture.height, 9);
        for (size_t i = 0; i < saved.bits.size(); ++i)
            EXPECT_EQ(picture.samples[i] != picture.samples[unselected], saved.bits[i] == 1)
                << "ImageMagick " << i;
    }
    // netpbm gives a 1-bit picture: "P4", the size, then rows of bits.
    if (runPeerToFile("bmptopnm", {file.string()}, FFolder / "np.pbm") == 0) {
        const std::string pbm = fileText(FFolder / "np.pbm");
        const std::string header = "P4\n13 9\n";
        ASSERT_EQ(pbm.substr(0, header.size()), header);
        // A row of 13 bits takes 2 bytes, so the file is the 8-byte header plus 2 * 9 = 18 bytes.
        const size_t rowBytes = 2;
        ASSERT_EQ(pbm.size(), header.size() + rowBytes * 9);
        auto bit = [&](size_t i) {
            const size_t x = i % 13, y = i / 13;
            // The most significant bit comes first: x = 10 lies in byte 1 at shift 7 - 2 = 5.
            return (uint8_t(pbm[header.size() + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
        };
        for (size_t i = 0; i < saved.bits.size(); ++i)
            EXPECT_EQ(bit(i) != bit(unselected), saved.bits[i] == 1) << "netpbm " << i;
    }

    // One project larger than the 13x9 mask and one smaller, each with its own random selection
    // first.
    for (auto [width, height] : {std::pair{20, 15}, std::pair{7, 4}}) {
        TProject* target = makeProject(width, height, false, random);
        setSelection(*target, random, 1);
        const TSelState before = selectionState(*target);
        ASSERT_EQ(loadPixelSelection(*target, file), "");
        const TSelState loaded = selectionState(*target);
        ASSERT_TRUE(loaded.active);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Pixels inside both the mask and the project take the saved bit; pixels beyond
                // the mask in the larger project must be off.
                const bool inside = x < 13 && y < 9;
                EXPECT_EQ(loaded.bits[size_t(y * width + x)], inside ? saved.bits[size_t(y * 13 + x)] : 0)
                    << x << "," << y;
            }
        // A single undo must bring back the random selection the target had before loading.
        ASSERT_TRUE(target->getOperationHistory().undo(nullptr));
        EXPECT_EQ(selectionState(*target), before);
    }
}

TEST_F(TSelectionFilesTest, filesThatAreNoMaskAreRefusedAndTheSelectionStays) {
    std::mt19937 random(23);
    TProject* project = makeProject(10, 10, false, random);
    setSelection(*project, random, 1);
    const TSelState before = selectionState(*project);
    // The history count before loading, which every refused file must leave unchanged.
    const int32_t steps = project->getOperationHistory().getCount();

    // An 8-bit BMP made by ImageMagick, a truncated mask and an empty file.
    std::vector<std::filesystem::path> files;
    if (!qvtest::findProgram("convert").empty()) {
        const auto eight = FFolder / "eight.sel";
        // An 8-bit palette gradient in BMP3 form; it is added only if convert actually wrote it.
        EXPECT_EQ(qvtest::runProgram(qvtest::findProgram("convert"), {"-size", "10x10", "gradient:", "-type",
                                                                      "Palette", "BMP3:" + eight.string()}),
                  0);
        if (std::filesystem::exists(eight)) files.push_back(eight);
    }
    ASSERT_EQ(savePixelSelection(*project, FFolder / "whole.sel"), "");
    {
        std::ifstream in(FFolder / "whole.sel", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(FFolder / "cut.sel", std::ios::binary);
        // Only the first half of a valid saved mask is written, giving a truncated file.
        out.write(bytes.data(), std::streamsize(bytes.size() / 2));
        files.push_back(FFolder / "cut.sel");
    }
    std::ofstream(FFolder / "empty.sel").close();
    files.push_back(FFolder / "empty.sel");
    // This file is never created, so loading must fail on a missing file too.
    files.push_back(FFolder / "missing.sel");
    for (const auto& file : files) {
        EXPECT_NE(loadPixelSelection(*project, file), "") << file;
        EXPECT_EQ(selectionState(*project), before) << file;
        EXPECT_EQ(project->getOperationHistory().getCount(), steps) << file;
    }
}

// ---------------------------------------------------------------------------
// Pattern and stereo switches

TEST_F(TSelectionCommandsTest, choosingTheModeInUseAgainSwitchesItOff) {
    using M = TStereoDrawMode;
    using V = TStereoDraw3dDisplayMode;
    // When both modes are equal and the flag is true the result is none; a different second mode
    // is returned as it is; with the flag false a repeated mode stays.
    EXPECT_EQ(nextStereoDrawMode(M::tdmCopy, M::tdmCopy, true), M::tdmNone);
    EXPECT_EQ(nextStereoDrawMode(M::tdmCopy, M::tdmSmartCopy, true), M::tdmSmartCopy);
    EXPECT_EQ(nextStereoDrawMode(M::tdmNone, M::tdmNone, true), M::tdmNone);
    EXPECT_EQ(nextStereoDrawMode(M::tdmClone, M::tdmClone, false), M::tdmClone);
    EXPECT_EQ(next3DViewMode(V::tddRedBlueAnaglyph, V::tddRedBlueAnaglyph, true), V::tddNone);
    EXPECT_EQ(next3DViewMode(V::tddRedBlueAnaglyph, V::tdd3dDisplay, true), V::tdd3dDisplay);
    EXPECT_EQ(next3DViewMode(V::tdd3dDisplay, V::tdd3dDisplay, false), V::tdd3dDisplay);
}

TEST_F(TSelectionCommandsTest, patternAndStereoDrawingRefuseEachOther) {
    // The program installs the stereo and pattern processors every project
    // owns at start.
    const TProjectPartFactories saved = getProjectPartFactories();
    // Registering both parts makes the new project own a stereo processor and pattern drawing, as
    // checked next.
    registerStereoDrawProjectPart();
    registerPatternDrawProjectPart();
    struct TRestore {
        TProjectPartFactories factories;
        ~TRestore() { setProjectPartFactories(factories); }
    } restore{saved};
    std::mt19937 random(31);
    TProject* project = makeProject(16, 16, false, random);
    ASSERT_NE(project->getStereoDrawProcessor(), nullptr);
    // With stereo copy on, turning pattern drawing on must be refused with this message and record
    // no history step.
    setProjectStereoDrawMode(*project, TStereoDrawMode::tdmCopy);
    const int32_t steps = project->getOperationHistory().getCount();
    EXPECT_EQ(setPatternDrawing(*project, true),
              getText("STRING_CONST.general.error.disableStereoDrawingBeforeUsingThisFunction"));
    EXPECT_FALSE(project->isPatternDrawingEnabled());
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);

    // With stereo off pattern drawing turns on, and from then on stereo drawing is refused with
    // the matching message.
    setProjectStereoDrawMode(*project, TStereoDrawMode::tdmNone);
    ASSERT_EQ(setPatternDrawing(*project, true), "");
    EXPECT_TRUE(project->isPatternDrawingEnabled());
    EXPECT_EQ(checkStereoDrawingAllowed(*project),
              getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"));
    // One undo step switches it off again.
    ASSERT_TRUE(project->getOperationHistory().undo(nullptr));
    EXPECT_FALSE(project->isPatternDrawingEnabled());
    EXPECT_EQ(checkStereoDrawingAllowed(*project), "");
}

} // namespace

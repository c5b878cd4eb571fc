/*
 * Tests the file commands (opening pictures, projects and animations, appending, saving and
 * exporting, saving projects, closing and crash rescue) against a real project manager, file
 * accessor registry and event queue. A scripted UI answers dialogs and questions from queues and
 * records what was asked and shown, and in what order. A recording host logs the main window
 * calls. A message handler copies the manager's popups into a trace shared with the UI. Each test
 * builds projects whose pixels differ per frame, layer and position, runs one command, then checks
 * the files on disk, the current project, the manager's project count, the undo history and the
 * unsaved flags.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiAnimationFileAccessorAvi.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiFrameExport.h"
#include "fileio/fiGifFileHelper.h"
#include "mainwindow/apFileCommands.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFlc.h"
#include "support/qvTestFolders.h"

namespace {

namespace fs = std::filesystem;
using qv::TDialogAnswer;
using qv::TFileCommands;
using qv::TFileDialogKind;
using qv::TFileDialogRequest;
using qv::TFileDialogResult;
using qv::TProject;
using qv::TSaveProjectOption;
using TLayerType = qv::TProjectLayer::TLayerType;
// Every pixel these tests read or write goes through the indexed-colour plane; the alpha plane is
// named explicitly only where a test checks alpha levels.
constexpr auto kColor = qv::TFrameContainerType::fctIndexedColor;

// Answers the questions from scripts and records what was asked.
class TScriptedUi : public qv::IFileCommandsUi {
public:
    // Records every request, then hands out the queued results front first. An empty queue returns
    // nullopt, which the commands take as a cancelled dialog, so a test queues exactly the dialogs
    // it expects to be confirmed.
    std::optional<TFileDialogResult> runFileDialog(const TFileDialogRequest& request) override {
        requests.push_back(request);
        if (dialogs.empty()) return std::nullopt;
        auto answer = dialogs.front();
        dialogs.pop_front();
        return answer;
    }
    // Hands out queued answers front first. With nothing queued it falls back to Cancel when the
    // question offers one and to No otherwise, so a test that queues nothing still gets a defined
    // answer; the closing test relies on the Cancel fallback.
    TDialogAnswer ask(const std::string& text, bool withCancel, bool) override {
        questions.push_back(text);
        // The trace gets an "ask" or "error" mark in call order; the message handler appends to
        // the same vector, so the order across the UI and the manager can be checked.
        trace.push_back("ask");
        if (answers.empty()) return withCancel ? TDialogAnswer::daCancel : TDialogAnswer::daNo;
        const TDialogAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showError(const std::string& text) override {
        errors.push_back(text);
        trace.push_back("error");
    }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    // Counts the calls and returns whatever the test set, spCreateProject unless a test changes
    // it; a nullopt option would also be returned as is.
    std::optional<TSaveProjectOption> askSaveAllOptions() override {
        ++saveAllOptionsAsked;
        return saveAllOption;
    }
    // Accepts the colour reduction settings without touching them; the counter tells which loads
    // needed them, one per true-colour PNG in the ImageMagick test.
    bool askColorReduction(qv::TColorQuantizationPresets&, bool) override {
        ++colorReductionAsked;
        return true;
    }
    // The answer to the frame export settings question comes from frameExportAnswer, true unless a
    // test changes it.
    bool askFrameExportSettings(TProject&, int32_t) override { return frameExportAnswer; }

    // An entry may itself be nullopt, which cancels one dialog in the middle of a queue while
    // later entries still answer later dialogs.
    std::deque<std::optional<TFileDialogResult>> dialogs;
    std::deque<TDialogAnswer> answers;
    std::vector<TFileDialogRequest> requests;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // One ordered list of UI events shared with TMessageLog; the crash rescue test compares its
    // exact contents.
    std::vector<std::string> trace;
    std::optional<TSaveProjectOption> saveAllOption = TSaveProjectOption::spCreateProject;
    int saveAllOptionsAsked = 0;
    int colorReductionAsked = 0;
    bool frameExportAnswer = true;
};

// Records the calls into the main window.
class TRecordingHost : public qv::IFileCommandsHost {
public:
    // Makes the project current as the main window would, so tests can read it back through
    // getCurrentProject.
    void switchProject(TProject* project) override {
        qv::setCurrentProject(project);
        steps.push_back("switch");
    }
    // Remembers each project whose view state was stored; the view state test expects only the
    // current project here.
    void storeViewState(TProject& project) override { viewStateStoredInto.push_back(&project); }
    // Each teardown call appends one name to steps, so the closing tests can compare the exact
    // order of the calls or check that none happened.
    void setApplicationClosing() override { steps.push_back("closing"); }
    void writeSessionFile() override { steps.push_back("session"); }
    void saveActiveWindowLayout() override { steps.push_back("layout"); }
    // Drops the current project the way the main window would before the manager frees its
    // projects.
    void clearActiveProject() override {
        qv::setCurrentProject(nullptr);
        steps.push_back("clearActive");
    }
    void tearDownUserInterface() override { steps.push_back("tearDown"); }
    // When true, the closing command refuses to close and shows an error instead of asking.
    bool isExternalProgramRunning() const override { return externalProgram; }

    std::vector<std::string> steps;
    std::vector<TProject*> viewStateStoredInto;
    bool externalProgram = false;
};

// Collects the boxes the project manager shows through the event queue.
class TMessageLog : public qv::TAppEventHandler {
public:
    // Holds references, not copies: the log and the trace belong to the fixture and must outlive
    // the handler, which holds because TearDown frees the event queue while the fixture's members
    // are still alive.
    TMessageLog(std::vector<std::string>& log, std::vector<std::string>& trace) : FLog(log), FTrace(trace) {}
    // Accepts only message popup events; any other event type is left for other handlers.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // The static_cast relies on canProcess having accepted only message popups.
        FLog.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
        FTrace.push_back("manager message");
    }

private:
    std::vector<std::string>& FLog;
    std::vector<std::string>& FTrace;
};

// Each test gets its own settings folder from the base class plus a manager, a scripted UI and a
// recording host that the command objects are built on.
class TFileCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    // The event queue is created before the handler is attached and before any command runs, and
    // the accessor registry comes next, because type indexes and readers need it. The rescue
    // folder is set and created for crashRescue, and the presets are reset so a value one test
    // changes (user project folder, alpha import) does not reach the next test.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TMessageLog>(FManagerMessages, FUi.trace));
        qv::createFileAccessorManager();
        FManager.setEmergencyBackupFolder(FFolder / "rescue");
        fs::create_directories(FFolder / "rescue");
        qv::appPresets = qv::TAppPresets{};
    }
    // Undoes SetUp in reverse: the current project pointer is dropped before the manager deletes
    // its projects, so it never names a freed project.
    void TearDown() override {
        qv::setCurrentProject(nullptr);
        FManager.clear();
        qv::freeFileAccessorManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // A project whose pixels tell frame, layer and position apart.
    TProject* makeProject(int32_t width, int32_t height, int32_t frames) {
        // Returns nullptr when the manager cannot create the project, and filling is skipped then;
        // callers dereference the result directly.
        TProject* project = FManager.createNewProject(width, height, frames, false, false);
        if (project) fillPixels(*project, 0);
        return project;
    }
    // Each layer with frame planes gets pixel x*7 + y*3 + f*11 + l*29 + seed, truncated to a byte;
    // for x=1, y=2, frame 1, layer 0 and seed 0 that is 7+6+11 = 24. Layers without frame planes
    // are skipped, and frames count from 1.
    static void fillPixels(TProject& project, int32_t seed) {
        auto& stack = project.getLayerStack();
        for (int32_t l = 0; l < stack.getCount(); ++l) {
            qv::TFramePlanes* planes = stack.getLayer(l)->getFramePlanes();
            if (!planes) continue;
            for (int32_t f = 1; f <= planes->getFrameCount(); ++f)
                for (int32_t y = 0; y < planes->getHeight(); ++y)
                    for (int32_t x = 0; x < planes->getWidth(); ++x)
                        planes->getFrame(kColor, f)->setPixel(
                            x, y, uint8_t(x * 7 + y * 3 + f * 11 + l * 29 + seed));
        }
    }

    // The colour of every pixel of the frame, as RGB through its palette.
    static std::vector<uint32_t> colorsOf(const qv::TFrame& frame) {
        // Packs each pixel's palette entry as 0xRRGGBB, row by row, so two frames compare equal
        // when they show the same colours even if their indexes differ.
        std::vector<uint32_t> colors;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x) {
                const qv::TRGBTableEntry entry = frame.getRgbTableEntry(frame.getPixel(x, y));
                colors.push_back((uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue);
            }
        return colors;
    }
    static std::vector<uint8_t> indexesOf(const qv::TFrame& frame) {
        // Raw palette indexes in row order, for checks where the exact indexes must survive, not
        // only the colours.
        std::vector<uint8_t> indexes;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                indexes.push_back(frame.getPixel(x, y));
        return indexes;
    }

    // Writes an FLC of that many frames whose pixels tell the frames apart.
    std::string writeFlc(const std::string& name, int32_t width, int32_t height, int32_t frames) {
        // Each frame gets the default palette and pixel 100 + f*5 + x + y, so pixel (2,3) of frame
        // 1 is 110 and of frame 10 is 155. The writer's error text must be empty; EXPECT lets the
        // test go on and fail later on the missing file.
        auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
        for (int32_t f = 1; f <= frames; ++f) {
            planes->getFrame(kColor, f)->setPalette(qv::getDefaultPalette(),
                                                    qv::TFramePaletteStorageMode::fpsOverrideBackup);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    planes->getFrame(kColor, f)->setPixel(x, y, uint8_t(100 + f * 5 + x + y));
        }
        qv::TAnimationFileAccessorFlc writer;
        writer.setFilename(path(name));
        EXPECT_EQ(writer.writeAnimation(*planes), "");
        return path(name);
    }

    int32_t pngTypeIndex() const {
        // The save dialog's type index is the registry's write accessor index plus one; tests put
        // this number in queued dialog results to choose PNG.
        return qv::getFileAccessorManager()->getImageFileWriteAccessorIndex("png") + 1;
    }
    // The FLC type in the save dialog's animation types.
    int32_t flcTypeIndex() const {
        // The same plus-one mapping for the animation save dialog.
        return qv::getFileAccessorManager()->getAnimationFileWriteAccessorIndex("flc") + 1;
    }

    // A fresh command object on each call; the state it works on lives in FUi, FHost and FManager,
    // so successive calls see the same queued answers and the same projects.
    TFileCommands commands() { return TFileCommands(FUi, FHost, &FManager); }

    qv::TProjectManager FManager;
    std::vector<std::string> FManagerMessages;
    TScriptedUi FUi;
    TRecordingHost FHost;
};

// ---------------------------------------------------------------------------
// Opening images

// A palette picture of known colours, written by ImageMagick as an indexed
// and as a true-colour PNG, opens with every pixel's colour in place.
TEST_F(TFileCommandsTest, pngFilesMadeByImageMagickOpenWithTheirColours) {
    // The test skips rather than fails when the converter is not found on the path.
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const int32_t width = 7, height = 5;
    const uint32_t palette[] = {0xff0000, 0x00ff00, 0x0000ff, 0x123456, 0xfedcba};
    // A binary PPM header for 7 x 5 pixels with 8-bit channels; the pixel bytes follow in R, G, B
    // order.
    std::string ppm = "P6\n7 5\n255\n";
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Index (x*3 + y*2) % 5 spreads all five colours over the picture; at x=1, y=2 it is 7
            // % 5 = 2, the blue entry.
            const uint32_t c = palette[(x * 3 + y * 2) % 5];
            expected.push_back(c);
            ppm += char(c >> 16);
            ppm += char((c >> 8) & 0xff);
            ppm += char(c & 0xff);
        }
    qvtest::writeTextFile(FFolder / "in.ppm", ppm);
    // PNG8 makes the converter write a palette file and PNG24 a true-colour one; both must open
    // with the same colours.
    for (const std::string type : {"PNG8", "PNG24"}) {
        SCOPED_TRACE(type);
        const std::string png = path(type + ".png");
        ASSERT_EQ(qvtest::runProgram(convert, {path("in.ppm"), type + ":" + png}), 0);
        // The new project is expected at index before, the first slot past the projects already
        // open.
        const int32_t before = FManager.getCount();
        commands().loadFile(png);
        EXPECT_TRUE(FUi.errors.empty()) << (FUi.errors.empty() ? "" : FUi.errors.front());
        ASSERT_EQ(FManager.getCount(), before + 1);
        TProject* project = qv::getCurrentProject();
        ASSERT_EQ(project, FManager.getProject(before));
        ASSERT_EQ(project->getWidth(), width);
        ASSERT_EQ(project->getHeight(), height);
        EXPECT_EQ(colorsOf(*project->getSelectedFramePlane(kColor)), expected);
        EXPECT_EQ(project->getActiveFrameSettings().imageFileName, png);
        // A freshly opened picture counts as unchanged.
        EXPECT_FALSE(project->getUnsavedChanges());
    }
    // Only the true-colour file needs the reduction settings.
    EXPECT_EQ(FUi.colorReductionAsked, 1);
}

// A palette picture whose entries are half transparent, opaque and
// transparent, made by PIL, opens with an alpha plane holding those levels.
TEST_F(TFileCommandsTest, aPalettePngWithPartialAlphaOpensWithItsAlphaLevels) {
    // Debian's Python carries PIL (python3-pil); another one first in PATH may not.
    std::string python;
    // The fixed path is tried before the one found on the path; the empty check on python keeps
    // the first candidate that can import PIL.
    for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
        if (python.empty() && !candidate.empty() &&
            qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
            python = candidate;
    if (python.empty()) GTEST_SKIP() << "PIL is not installed";
    const std::string png = path("partial.png");
    // The palette holds three colours padded with 759 zeros to 768 bytes, 256 entries of three;
    // the transparency bytes give entry 0 alpha 128, entry 1 255 and entry 2 0, and the three
    // pixels use entries 0, 1, 2 in order.
    ASSERT_EQ(qvtest::runProgram(python, {"-c", R"(import sys
from PIL import Image
image = Image.new("P", (3, 1))
image.putpalette([200, 10, 10, 10, 200, 10, 10, 10, 200] + [0] * 759)
image.putdata([0, 1, 2])
image.save(sys.argv[1], transparency=bytes([128, 255, 0]))
)",
                                          png}),
              0);
    // Alpha is imported only with this preset set; SetUp resets the presets, so it does not reach
    // other tests.
    qv::appPresets.colorQuantizationPresets.importAlphaData = true;
    commands().loadFile(png);
    // The streamed message is built only when the assertion fails, so front() is read only when
    // errors is not empty.
    ASSERT_TRUE(FUi.errors.empty()) << FUi.errors.front();
    TProject* project = qv::getCurrentProject();
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->isAlphaEnabled());
    const qv::TFrame* alpha = project->getSelectedFramePlane(qv::TFrameContainerType::fctAlpha);
    ASSERT_NE(alpha, nullptr);
    // The alpha plane holds the transparency levels per pixel, in the order the script wrote them.
    EXPECT_EQ(indexesOf(*alpha), (std::vector<uint8_t>{128, 255, 0}));
    // 0xC80A0A packs 200, 10, 10, the first palette entry written by the script.
    EXPECT_EQ(colorsOf(*project->getSelectedFramePlane(kColor))[0], 0xC80A0Au);
}

// What our writer stores opens with the same indexes and palette, and
// ImageMagick reads the same colours from it.
TEST_F(TFileCommandsTest, anImageSavedAndOpenedAgainHasTheSamePixels) {
    TProject* project = makeProject(9, 6, 1);
    qv::setCurrentProject(project);
    // "saved" has no extension; choosing the PNG type in the dialog makes the command write
    // saved.png and record it as the frame's image file and type.
    FUi.dialogs.push_back(TFileDialogResult{path("saved"), pngTypeIndex()});
    ASSERT_TRUE(commands().saveImage(*project, true));
    ASSERT_TRUE(fs::exists(path("saved.png")));
    EXPECT_EQ(project->getActiveFrameSettings().imageFileName, path("saved.png"));
    EXPECT_EQ(project->getActiveFrameSettings().imageFileType, "png");

    commands().loadFile(path("saved.png"));
    ASSERT_TRUE(FUi.errors.empty()) << FUi.errors.front();
    TProject* opened = qv::getCurrentProject();
    // Loading a picture makes a new project, so the opened one is not the source.
    ASSERT_NE(opened, project);
    EXPECT_EQ(indexesOf(*opened->getSelectedFramePlane(kColor)),
              indexesOf(*project->getSelectedFramePlane(kColor)));
    EXPECT_EQ(colorsOf(*opened->getSelectedFramePlane(kColor)),
              colorsOf(*project->getSelectedFramePlane(kColor)));

    const std::string convert = qvtest::findProgram("convert");
    // Without the converter the cross-check is left out; the round trip above still counts.
    if (convert.empty()) return;
    ASSERT_EQ(qvtest::runProgram(convert, {path("saved.png"), path("peer.ppm")}), 0);
    const std::vector<uint8_t> ppm = qvtest::readWholeFile(FFolder / "peer.ppm");
    const std::vector<uint32_t> colors = colorsOf(*project->getSelectedFramePlane(kColor));
    ASSERT_GE(ppm.size(), colors.size() * 3);
    // The PPM header's length varies, so the pixels are taken as the last width*height*3 bytes:
    // for 9 x 6 that is the final 162 bytes.
    const size_t offset = ppm.size() - colors.size() * 3;
    for (size_t i = 0; i < colors.size(); ++i)
        ASSERT_EQ((uint32_t(ppm[offset + 3 * i]) << 16) | (uint32_t(ppm[offset + 3 * i + 1]) << 8) |
                      ppm[offset + 3 * i + 2],
                  colors[i])
            << i;
}

TEST_F(TFileCommandsTest, aProjectSavedAndOpenedAgainHasTheSamePixels) {
    // Two layers of three frames: the appended layer gets its pixels only when fillPixels runs
    // again, this time with seed 5 for every layer.
    TProject* project = makeProject(12, 7, 3);
    ASSERT_NE(project->getLayerStack().appendLayer(TLayerType::ltMultiFrame), nullptr);
    fillPixels(*project, 5);
    project->setUnsavedChanges(true);
    qv::setCurrentProject(project);
    // Type index 1 in the project save dialog, and a name without extension, to which the command
    // adds the project one.
    FUi.dialogs.push_back(TFileDialogResult{path("work"), 1});
    ASSERT_TRUE(commands().saveProjectCommand(*project, false, true));
    EXPECT_EQ(project->getFileName(), path("work.qvp"));
    EXPECT_FALSE(project->getUnsavedChanges());
    // A save also moves the user project folder preset to the saved file's folder.
    EXPECT_EQ(qv::appPresets.userProjectFolder, FFolder.string());

    // Opening it again while it is open only switches to it.
    qv::setCurrentProject(nullptr);
    // The file is already open in the manager, so loading it switches to that project instead of
    // reading a second copy; the count stays at one.
    commands().loadProject(path("work.qvp"));
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(qv::getCurrentProject(), project);

    // Indexes of both layers and all three frames, taken before the project is deleted, to compare
    // with the copy read from disk.
    std::vector<std::vector<uint8_t>> before;
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t f = 1; f <= 3; ++f)
            before.push_back(
                indexesOf(*project->getLayerStack().getLayer(l)->getFramePlanes()->getFrame(kColor, f)));
    // Deleting the project and clearing the current pointer makes the next load read the file
    // itself.
    FManager.deleteProject(project);
    qv::setCurrentProject(nullptr);
    commands().loadProject(path("work.qvp"));
    ASSERT_EQ(FManager.getCount(), 1);
    TProject* opened = qv::getCurrentProject();
    ASSERT_NE(opened, nullptr);
    std::vector<std::vector<uint8_t>> after;
    for (int32_t l = 0; l < 2; ++l)
        for (int32_t f = 1; f <= 3; ++f)
            after.push_back(
                indexesOf(*opened->getLayerStack().getLayer(l)->getFramePlanes()->getFrame(kColor, f)));
    EXPECT_EQ(after, before);
}

// A name with another extension still gets the project extension, so that
// what was written opens again as a project (by any open route) with its
// pixels; a name that ends in the project extension in any case keeps it.
TEST_F(TFileCommandsTest, aProjectSavedUnderAnotherExtensionOpensAgain) {
    // Each pair is the name chosen in the dialog and the file expected on disk: another extension
    // gets .qvp appended, an upper-case .QVP is kept as it is, and a bare name gets .qvp.
    const std::pair<const char*, const char*> cases[] = {
        {"work.png", "work.png.qvp"}, {"Shout.QVP", "Shout.QVP"}, {"plain", "plain.qvp"}};
    for (const auto& [chosen, written] : cases) {
        TProject* project = makeProject(9, 5, 2);
        fillPixels(*project, 3);
        project->setUnsavedChanges(true);
        qv::setCurrentProject(project);
        const std::vector<uint8_t> before =
            indexesOf(*project->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kColor, 2));
        FUi.dialogs.push_back(TFileDialogResult{path(chosen), 1});
        ASSERT_TRUE(commands().saveProjectCommand(*project, true, true)) << chosen;
        EXPECT_TRUE(fs::exists(path(written))) << chosen;
        // Fails only when a file exists under the chosen name and that name is not the written
        // one.
        EXPECT_FALSE(fs::exists(path(chosen)) && std::string(chosen) != written) << chosen;
        EXPECT_EQ(project->getFileName(), path(written));
        EXPECT_TRUE(project->hasProjectFile());
        EXPECT_FALSE(project->getUnsavedChanges());

        FManager.deleteProject(project);
        qv::setCurrentProject(nullptr);
        // Opened through the generic loadFile, which must recognise a project file even when its
        // name ends in .png.qvp or .QVP.
        commands().loadFile(path(written));
        TProject* opened = qv::getCurrentProject();
        ASSERT_NE(opened, nullptr) << chosen;
        EXPECT_EQ(opened->getFileName(), path(written));
        EXPECT_EQ(indexesOf(*opened->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kColor, 2)),
                  before);
        FManager.deleteProject(opened);
        qv::setCurrentProject(nullptr);
    }
    EXPECT_TRUE(FUi.errors.empty()) << FUi.errors.front();
}

// A project file whose layer shows a project file in another folder opens
// that file only when the user answers yes; the question's default is no.
TEST_F(TFileCommandsTest, aProjectShowingAFileElsewhereAsksBeforeOpeningIt) {
    std::filesystem::create_directories(FFolder / "elsewhere");
    std::filesystem::create_directories(FFolder / "work");
    const std::string other = path("elsewhere/other.qvp");
    // The other project is saved in its own folder and the host in a separate one, so the host's
    // reference points outside its own folder.
    ASSERT_EQ(FManager.save(*makeProject(4, 4, 1), other, true), "");
    TProject* host = makeProject(4, 4, 1);
    qv::TProjectLayer& layer = *host->getLayerStack().getActiveLayerWithFrames();
    // Adds an external project effect to the active layer and points it at the other file; if the
    // renderer made is of another kind the cast gives nullptr and the assertion stops the test.
    auto* effect =
        dynamic_cast<qv::TExternalProjectEffectRenderer*>(layer.getEffectStack()->addEffectRenderer(
            qv::TExternalProjectEffectRenderer::kTypeIdentifier, host, &layer));
    ASSERT_NE(effect, nullptr);
    effect->setProjectFile(other);
    ASSERT_EQ(FManager.save(*host, path("work/host.qvp"), true), "");
    // Clearing the manager makes the command's load start with no project open.
    FManager.clear();

    commands().loadProject(path("work/host.qvp"));
    // No answer is queued, so the scripted ask returns its fallback; the host opens alone and the
    // other file is kept as a pending dependency.
    ASSERT_EQ(FUi.questions.size(), 1u);
    EXPECT_NE(FUi.questions[0].find(other), std::string::npos) << FUi.questions[0];
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(FManager.findByFilename(other), nullptr);
    EXPECT_EQ(FManager.getPendingDependencies(), std::vector<std::string>{other});

    FManager.clear();
    qv::setCurrentProject(nullptr);
    // With Yes queued the same load opens the referenced file too, while the host ends up current.
    FUi.answers.push_back(TDialogAnswer::daYes);
    commands().loadProject(path("work/host.qvp"));
    EXPECT_EQ(FUi.questions.size(), 2u);
    EXPECT_NE(FManager.findByFilename(other), nullptr);
    EXPECT_EQ(qv::getCurrentProject(), FManager.findByFilename(path("work/host.qvp")));

    // Loading directly, outside the command, asks nobody and opens nothing.
    FManager.clear();
    // The manager's own load, with no command around it, must not ask; the count stays at one, the
    // host alone.
    ASSERT_NE(FManager.load(path("work/host.qvp"), true), nullptr);
    EXPECT_EQ(FUi.questions.size(), 2u);
    EXPECT_EQ(FManager.getCount(), 1);
}

// Cut and damaged files of every kind: an error text, no crash, and no
// project is left behind or made current.
TEST_F(TFileCommandsTest, damagedFilesGiveAnErrorAndLeaveNoProjectBehind) {
    // Writes one sound file of each kind (project, PNG, FLC), all named whole, then removes the
    // source so only the project made current below stays open.
    TProject* source = makeProject(16, 11, 3);
    ASSERT_EQ(FManager.save(*source, path("whole.qvp"), true), "");
    FUi.dialogs.push_back(TFileDialogResult{path("whole"), pngTypeIndex()});
    ASSERT_TRUE(commands().saveImage(*source, true));
    writeFlc("whole.flc", 16, 11, 4);
    FManager.deleteProject(source);
    TProject* current = makeProject(4, 4, 1);
    qv::setCurrentProject(current);

    // A fixed seed makes the noisy copies the same on every run.
    std::mt19937 random(7);
    for (const std::string extension : {"png", "flc", "qvp"}) {
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(FFolder / ("whole." + extension));
        std::vector<std::vector<uint8_t>> damaged;
        // Five cut copies: empty, 5 bytes, a third, a half, and all but the last byte; only the
        // last may still decode completely.
        for (size_t cut : {size_t(0), size_t(5), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
            damaged.emplace_back(bytes.begin(), bytes.begin() + long(cut));
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> noisy = bytes;
            // From byte 8 on, replaces one byte in every 1 to 13, leaving the first eight bytes as
            // written.
            for (size_t k = 8; k < noisy.size(); k += 1 + random() % 13)
                noisy[k] = uint8_t(random());
            damaged.push_back(noisy);
        }
        for (size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(extension + " case " + std::to_string(i));
            const std::string name = path("bad." + extension);
            qvtest::writeWholeFile(name, damaged[i]);
            FUi.errors.clear();
            FManagerMessages.clear();
            const int32_t before = FManager.getCount();
            commands().loadFile(name);
            // A failure counts as reported through either channel: the UI's error box or a popup
            // the manager posts through the event queue.
            const bool reported = !FUi.errors.empty() || !FManagerMessages.empty();
            // At most one project may be added per load, whatever the damage.
            ASSERT_LE(FManager.getCount(), before + 1);
            if (FManager.getCount() == before) {
                EXPECT_TRUE(reported);
                EXPECT_EQ(qv::getCurrentProject(), current);
            } else {
                // Only a project file read in part, or noise that still decodes.
                TProject* opened = FManager.getProject(before);
                // (A file missing only its last byte may still hold every pixel.)
                if (i < 4) {
                    // Cases 0 to 3 are the first four cuts; of those, only a project file may open
                    // in part.
                    EXPECT_EQ(extension, "qvp");
                }
                if (reported) {
                    // A project that opened despite a reported error must be marked modified.
                    EXPECT_TRUE(opened->getUnsavedChanges());
                }
                // The current pointer goes back before the opened project is deleted, so it never
                // names a deleted project.
                qv::setCurrentProject(current);
                FManager.deleteProject(opened);
            }
            fs::remove(name);
        }
    }
    // Only the project made current before the loop is left.
    EXPECT_EQ(FManager.getCount(), 1);
}

// The new project made for a picture goes again when its pixels cannot be read.
TEST_F(TFileCommandsTest, aFailedReadRemovesTheProjectMadeForIt) {
    // 40 x 30 pixels make files big enough that two thirds of the bytes keep the header but not
    // all the pixel data.
    TProject* source = makeProject(40, 30, 3);
    FUi.dialogs.push_back(TFileDialogResult{path("pic"), pngTypeIndex()});
    ASSERT_TRUE(commands().saveImage(*source, true));
    writeFlc("anim.flc", 40, 30, 6);
    qv::setCurrentProject(source);
    for (const std::string name : {"pic.png", "anim.flc"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(FFolder / name);
        // The header is whole; the pixels are cut.
        const std::string cut = path("cut-" + name);
        // The PNG written through saveImage and the FLC with six frames are each cut to two thirds
        // of their size.
        qvtest::writeWholeFile(
            cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
        FUi.errors.clear();
        commands().loadFile(cut);
        // Exactly one error, the manager back to the one source project, and the source still
        // current: the project created for the read was removed again.
        EXPECT_EQ(FUi.errors.size(), 1u);
        EXPECT_EQ(FManager.getCount(), 1);
        EXPECT_EQ(qv::getCurrentProject(), source);
    }
}

// An imported picture replaces the active frame as one undo step; a picture
// that cannot be read leaves the frame as it was.
TEST_F(TFileCommandsTest, importReplacesTheActiveFrameOrLeavesItWhole) {
    TProject* source = makeProject(6, 4, 1);
    fillPixels(*source, 40);
    FUi.dialogs.push_back(TFileDialogResult{path("pic"), pngTypeIndex()});
    ASSERT_TRUE(commands().saveImage(*source, true));
    const std::vector<uint8_t> bytes = qvtest::readWholeFile(FFolder / "pic.png");
    // Half of a valid PNG, for the failing import below.
    qvtest::writeWholeFile(path("cut.png"),
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));

    // Eight by five with three frames and frame 2 active: the imported six by four picture is
    // smaller, so the check below expects its pixels in the top-left corner and index 0 elsewhere.
    TProject* project = makeProject(8, 5, 3);
    qv::setCurrentProject(project);
    project->setActiveFrameIndex(2);
    // The flag is cleared so the failed import can be seen to leave it unset.
    project->setUnsavedChanges(false);
    const std::vector<uint8_t> before = indexesOf(*project->getFramePlane(2, kColor));
    const int32_t historyBefore = project->getOperationHistory().getCount();

    // The failed import must leave the frame's pixels, the history count and the unsaved flag as
    // they were.
    EXPECT_FALSE(commands().loadImage(path("cut.png"), false));
    EXPECT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(indexesOf(*project->getFramePlane(2, kColor)), before);
    EXPECT_EQ(project->getOperationHistory().getCount(), historyBefore);
    EXPECT_FALSE(project->getUnsavedChanges());

    ASSERT_TRUE(commands().loadImage(path("pic.png"), false));
    // Still two projects: the import went into the current project and did not open a new one.
    EXPECT_EQ(FManager.getCount(), 2);
    const qv::TFrame& frame = *project->getFramePlane(2, kColor);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(frame.getPixel(x, y),
                      x < 6 && y < 4 ? source->getFramePlane(1, kColor)->getPixel(x, y) : 0)
                << x << "," << y;
    EXPECT_EQ(project->getActiveFrameSettings().imageFileName, path("pic.png"));
    EXPECT_TRUE(project->getUnsavedChanges());
    // One undo restores frame 2's earlier indexes, so the import was a single history step.
    project->getOperationHistory().undo(nullptr);
    EXPECT_EQ(indexesOf(*project->getFramePlane(2, kColor)), before);
}

// An image with a palette of its own ends the shared palette of the layer's
// frames, and says so once.
TEST_F(TFileCommandsTest, importingAnotherPaletteEndsTheSharedPaletteWithOneWarning) {
    TProject* source = makeProject(4, 4, 1);
    // Inverted red and blue set to the entry's index give a palette that differs from the default,
    // so the saved PNG carries a palette of its own.
    qv::TRGBTable8 table = qv::getDefaultPalette();
    for (size_t i = 0; i < table.size(); ++i)
        table[i].red = uint8_t(255 - table[i].red), table[i].blue = uint8_t(i);
    source->getFramePlane(1, kColor)->setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    FUi.dialogs.push_back(TFileDialogResult{path("other"), pngTypeIndex()});
    ASSERT_TRUE(commands().saveImage(*source, true));

    TProject* project = makeProject(4, 4, 3);
    qv::setCurrentProject(project);
    qv::TProjectLayer* layer = project->getLayerStack().getActiveLayerWithFrames();
    // Fresh frames share the default palette, so the scan finds them equal before the shared flags
    // are set.
    ASSERT_TRUE(layer->scanIfIndexedColorTablesEqual());
    layer->setIndexedColorTablesEqual(true);
    project->getLayerStack().setLayerColorPalettesEqual(true);
    ASSERT_TRUE(commands().loadImage(path("other.png"), false));
    // Exactly one warning, compared with the text looked up under its key.
    EXPECT_EQ(FUi.warnings, std::vector<std::string>{qv::getText(
                                "STRING_CONST.general.warning.globalColorLayerPaletteDeactivated")});
    EXPECT_FALSE(layer->isIndexedColorTablesEqual());
    EXPECT_FALSE(project->getLayerStack().isLayerColorPalettesEqual());

    // A second import into a layer that no longer shares warns no more.
    ASSERT_TRUE(commands().loadImage(path("other.png"), false));
    // The layer no longer shares its palette after the first import, so the second one adds no
    // warning.
    EXPECT_EQ(FUi.warnings.size(), 1u);
}

// A readable file shows no lookup error; a file that no reader can take
// shows one message, not one per lookup.
TEST_F(TFileCommandsTest, lookupErrorsAreShownOnlyForFilesNotOpened) {
    // A readable FLC opens without any lookup error and adds one project.
    writeFlc("anim.flc", 5, 4, 2);
    commands().loadFile(path("anim.flc"));
    EXPECT_TRUE(FUi.errors.empty());
    EXPECT_EQ(FManager.getCount(), 1);

    // A folder named like a picture passes the extension lookup but cannot be read; one error and
    // no new project.
    fs::create_directories(FFolder / "folder.png");
    commands().loadFile(path("folder.png"));
    EXPECT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(FManager.getCount(), 1);

    FUi.errors.clear();
    qvtest::writeTextFile(FFolder / "notes.xyz", "plain text, no picture");
    commands().loadFile(path("notes.xyz"));
    ASSERT_EQ(FUi.errors.size(), 1u);
    // The error is the looked-up text followed by the path in parentheses.
    EXPECT_EQ(FUi.errors[0], qv::getText("STRING_CONST.017B") + " (" + path("notes.xyz") + ")");
    // With the second argument true the same file gives a text under another key, again followed
    // by the path.
    commands().loadFile(path("notes.xyz"), true);
    EXPECT_EQ(FUi.errors[1], qv::getText("STRING_CONST.01A0") + " (" + path("notes.xyz") + ")");
}

// ---------------------------------------------------------------------------
// Appending animations

TEST_F(TFileCommandsTest, appendingAddsTheFramesAndOneUndoTakesThemAway) {
    // Ten frames of 6 x 5 appended to a project of three frames of the same size.
    const std::string flc = writeFlc("ten.flc", 6, 5, 10);
    TProject* project = makeProject(6, 5, 3);
    qv::setCurrentProject(project);
    std::vector<std::vector<uint8_t>> before;
    for (int32_t f = 1; f <= 3; ++f)
        before.push_back(indexesOf(*project->getFramePlane(f, kColor)));
    const int32_t historyBefore = project->getOperationHistory().getCount();

    ASSERT_TRUE(commands().appendAnimation(flc));
    ASSERT_EQ(project->getFrameCount(), 13);
    for (int32_t f = 4; f <= 13; ++f)
        EXPECT_EQ(project->getFramePlane(f, kColor)->getPixel(2, 3), uint8_t(100 + (f - 3) * 5 + 5)) << f;
    // The whole append is one history entry, so the single undo below must remove all ten frames.
    EXPECT_EQ(project->getOperationHistory().getCount(), historyBefore + 1);
    EXPECT_TRUE(project->getUnsavedChanges());

    project->getOperationHistory().undo(nullptr);
    ASSERT_EQ(project->getFrameCount(), 3);
    for (int32_t f = 1; f <= 3; ++f)
        EXPECT_EQ(indexesOf(*project->getFramePlane(f, kColor)), before[size_t(f - 1)]);
    // Redo brings the ten frames back with their pixels, checked at the last one.
    project->getOperationHistory().redo(nullptr);
    ASSERT_EQ(project->getFrameCount(), 13);
    EXPECT_EQ(project->getFramePlane(13, kColor)->getPixel(2, 3), uint8_t(100 + 10 * 5 + 5));
}

// A file whose frames cannot be read appends nothing.
TEST_F(TFileCommandsTest, aDamagedAppendLeavesTheProjectAsItWas) {
    const std::string flc = writeFlc("ten.flc", 30, 20, 10);
    const std::vector<uint8_t> bytes = qvtest::readWholeFile(flc);
    // Half of a ten-frame FLC of 30 x 20, enough to cut into the frame data.
    qvtest::writeWholeFile(path("cut.flc"),
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    TProject* project = makeProject(30, 20, 3);
    qv::setCurrentProject(project);
    const int32_t historyBefore = project->getOperationHistory().getCount();
    const std::vector<uint8_t> last = indexesOf(*project->getFramePlane(3, kColor));
    // The failure must leave the frame count, the history, the last frame's pixels and the unsaved
    // flag untouched.
    EXPECT_FALSE(commands().appendAnimation(path("cut.flc")));
    EXPECT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(project->getFrameCount(), 3);
    EXPECT_EQ(project->getOperationHistory().getCount(), historyBefore);
    EXPECT_EQ(indexesOf(*project->getFramePlane(3, kColor)), last);
    EXPECT_FALSE(project->getUnsavedChanges());
}

// The project may not grow past its frame limit: the append is refused with
// the frame-limit error, and nothing changes.
TEST_F(TFileCommandsTest, appendingPastTheFrameLimitIsRefused) {
    const std::string flc = writeFlc("ten.flc", 2, 2, 10);
    // kMaxFrameCount - 9 plus ten frames is one past the limit; the second part uses
    // kMaxFrameCount - 10, which reaches it exactly.
    TProject* project = makeProject(2, 2, TProject::kMaxFrameCount - 9);
    qv::setCurrentProject(project);
    const int32_t historyBefore = project->getOperationHistory().getCount();
    EXPECT_FALSE(commands().appendAnimation(flc));
    ASSERT_EQ(FUi.errors.size(), 1u);
    // The refusal shows the text under this key and nothing else.
    EXPECT_EQ(FUi.errors[0], qv::getText("STRING_CONST.0011"));
    EXPECT_EQ(project->getFrameCount(), TProject::kMaxFrameCount - 9);
    EXPECT_EQ(project->getOperationHistory().getCount(), historyBefore);

    // One frame fewer fits exactly.
    project->setFrameCount(TProject::kMaxFrameCount - 10);
    // The error list is cleared so the successful append can be seen to add none.
    FUi.errors.clear();
    EXPECT_TRUE(commands().appendAnimation(flc));
    EXPECT_TRUE(FUi.errors.empty());
    EXPECT_EQ(project->getFrameCount(), TProject::kMaxFrameCount);
}

// ---------------------------------------------------------------------------
// Saving images and animations

// Only a file that holds the whole project clears the unsaved flag of a
// project without a project file.
// ---------------------------------------------------------------------------
// Exporting layers

namespace {

// 0xFFFFFFFF has its top byte set, which no 0xRRGGBB value packed here has, so it cannot be
// mistaken for a colour.
constexpr uint32_t kClear = 0xFFFFFFFFu;

// Three layers of two frames; index 0, every layer's transparent colour,
// leaves holes through which the layers below show. The captions name the
// per-layer files; the middle one has none.
TProject* makeLayeredProject(qv::TProjectManager& manager, int32_t width, int32_t height, int32_t frames) {
    // Returns nullptr if the project or a layer cannot be made, and each caller asserts on that.
    TProject* project = manager.createNewProject(width, height, frames, false, false);
    if (!project) return nullptr;
    auto& stack = project->getLayerStack();
    while (stack.getCount() < 3)
        if (!stack.appendLayer(TLayerType::ltMultiFrame)) return nullptr;
    // The middle caption is empty and the last holds a slash, so a per-layer export must name one
    // by position and turn the other into a valid file name.
    const char* captions[] = {"Sky", "", "a/b"};
    for (int32_t l = 0; l < 3; ++l) {
        qv::TProjectLayer* layer = stack.getLayer(l);
        layer->setCaption(captions[l]);
        // Index 0 is made the transparent colour of each layer, which the holes below rely on.
        layer->setTransparentColor(0);
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // Layer l has a hole where x + 2y + f + l is a multiple of 2 + l: layer 0
                    // loses every second pixel, layer 1 every third, layer 2 every fourth. In
                    // frame 1, pixel (1,0) is a hole in all three (2, 3 and 4). Other pixels get
                    // 16 + 50l + x + 3y + 5f, which is never 0.
                    const bool hole = (x + 2 * y + f + l) % (2 + l) == 0;
                    layer->getFramePlanes()->getFrame(kColor, f)->setPixel(
                        x, y, hole ? 0 : uint8_t(16 + 50 * l + x + 3 * y + 5 * f));
                }
    }
    // Delays are indexed from 1 like frames: frame 4 gets 70 and frame 5 gets 80.
    for (int32_t f = 1; f <= frames; ++f)
        project->delays[size_t(f)] = uint16_t(30 + 10 * f);
    return project;
}

// What the stack shows at a pixel: the colour of the topmost layer that is
// not transparent there, kClear when none is.
uint32_t shownColor(const TProject& project, int32_t frame, int32_t x, int32_t y) {
    // Walks the layers from index 0 upward and returns the first index that is not the layer's
    // transparent colour, so layer 0 is treated as the top of the stack.
    const auto& stack = project.getLayerStack();
    for (int32_t l = 0; l < stack.getCount(); ++l) {
        const qv::TProjectLayer* layer = stack.getLayer(l);
        const qv::TFrame& pixels = *layer->getFramePlanes()->getFrame(kColor, frame);
        const uint8_t index = pixels.getPixel(x, y);
        if (index == layer->getTransparentColor()) continue;
        const qv::TRGBTableEntry entry = pixels.getRgbTableEntry(index);
        return (uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue;
    }
    return kClear;
}

// ImageMagick's reading of a picture: its size and its RGBA bytes.
bool readWithImageMagick(const std::string& convert, const std::string& file, int32_t& width, int32_t& height,
                         std::vector<uint8_t>& rgba) {
    // The first run writes the picture's width and height as text beside it; the second writes raw
    // RGBA bytes with alpha forced on and 8 bits per channel.
    if (qvtest::runProgram(convert, {file, "-format", "%w %h", "info:" + file + ".size"}) != 0) return false;
    if (std::sscanf(qvtest::readTextFile(file + ".size").c_str(), "%d %d", &width, &height) != 2)
        return false;
    if (qvtest::runProgram(convert, {file, "-alpha", "on", "-depth", "8", "RGBA:" + file + ".rgba"}) != 0)
        return false;
    rgba = qvtest::readWholeFile(file + ".rgba");
    // The read counts only when exactly width*height*4 bytes arrived.
    return rgba.size() == size_t(width) * size_t(height) * 4;
}

} // namespace

// Three layers flattened into one PNG, the export zoom 2 and the pixel size
// 2 x 1 scaling it: ImageMagick reads a picture four times as wide and twice
// as high as the project, each pixel a block of what the stack shows, with
// the holes through every layer transparent. Both the true-colour and the
// indexed writer give that picture.
TEST_F(TFileCommandsTest, aFlattenedExportIsTheShownPictureScaledByZoomAndPixelSize) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const int32_t width = 7, height = 5;
    TProject* project = makeLayeredProject(FManager, width, height, 2);
    ASSERT_NE(project, nullptr);
    // Frame 2 is active; the flattened image export takes it, and the comparison below reads frame
    // 2 of the stack.
    project->setActiveFrameIndex(2);
    project->frameExportSettings.flattenLayers = true;
    // Zoom 2 times pixel size 2 x 1, with scaling by pixel size on, gives factors 4 across and 2
    // down: 7 x 5 becomes 28 x 10.
    project->frameExportSettings.zoomValue = 2;
    project->frameExportSettings.scalePixelSize = true;
    project->frameExportSettings.defined = true;
    project->getProjectSettings().setPixelSize(2, 1);
    bool anyClear = false;
    // png24 goes through the true-colour writer and png through the indexed one; both must give
    // the same picture.
    for (const std::string type : {"png24", "png"}) {
        SCOPED_TRACE(type);
        const std::string name = path("flat-" + type);
        FUi.dialogs.push_back(
            TFileDialogResult{name, qv::getFileAccessorManager()->getImageFileWriteAccessorIndex(type) + 1});
        ASSERT_TRUE(commands().saveImage(*project, true)) << (FUi.errors.empty() ? "" : FUi.errors.back());
        // One file, no file per layer.
        EXPECT_FALSE(fs::exists(name + "-Sky.png"));
        int32_t fileWidth = 0, fileHeight = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readWithImageMagick(convert, name + ".png", fileWidth, fileHeight, rgba));
        ASSERT_EQ(fileWidth, 4 * width);
        ASSERT_EQ(fileHeight, 2 * height);
        for (int32_t y = 0; y < fileHeight; ++y)
            for (int32_t x = 0; x < fileWidth; ++x) {
                // File pixel (9,3) maps back to project pixel (2,1); integer division undoes the 4
                // x 2 scale.
                const uint32_t shown = shownColor(*project, 2, x / 4, y / 2);
                const uint8_t* pixel = &rgba[(size_t(y) * fileWidth + x) * 4];
                // Holes through every layer must be fully transparent; every other pixel must be
                // fully opaque with the stack's colour.
                if (shown == kClear) {
                    anyClear = true;
                    EXPECT_EQ(pixel[3], 0) << x << "," << y;
                    continue;
                }
                EXPECT_EQ(pixel[3], 255) << x << "," << y;
                EXPECT_EQ((uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[2], shown)
                    << x << "," << y;
            }
    }
    // Guards the fixture itself: without a pixel that is clear in every layer the transparency
    // check above proves nothing.
    EXPECT_TRUE(anyClear) << "the fixture has no hole through every layer";
    EXPECT_TRUE(FUi.errors.empty());
}

// Each layer to a file of its own: the caption names it ("a/b" made a valid
// name, the position for a layer without one), and ffmpeg decodes each file
// to that layer's frames at the export zoom; the pixel size counts only when
// the export scales by it.
TEST_F(TFileCommandsTest, anAnimationExportedPerLayerDecodesToEachLayersFrames) {
    // Skips when ffmpeg is not on the path, since the check decodes each written file with it.
    if (qvtest::findProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const int32_t width = 6, height = 4, frames = 3;
    TProject* project = makeLayeredProject(FManager, width, height, frames);
    ASSERT_NE(project, nullptr);
    project->frameExportSettings.flattenLayers = false;
    project->frameExportSettings.zoomValue = 2;
    // Pixel size 3 x 1 is set but scaling by it is off, so only the zoom counts and each file is
    // 12 x 8.
    project->frameExportSettings.scalePixelSize = false;
    project->frameExportSettings.defined = true;
    project->getProjectSettings().setPixelSize(3, 1);
    FUi.dialogs.push_back(TFileDialogResult{path("anim"), flcTypeIndex()});
    ASSERT_TRUE(commands().saveAnimation(*project, true)) << (FUi.errors.empty() ? "" : FUi.errors.back());
    // Per-layer export writes no file under the bare name.
    EXPECT_FALSE(fs::exists(path("anim.flc")));
    // Sky from the first caption, 1 from the middle layer's position, and a_b from the caption
    // with its slash replaced.
    const std::string files[] = {path("anim-Sky.flc"), path("anim-1.flc"), path("anim-a_b.flc")};
    for (int32_t l = 0; l < 3; ++l) {
        SCOPED_TRACE(files[l]);
        ASSERT_TRUE(fs::exists(files[l]));
        const std::string out = files[l] + ".rgb";
        // Decodes every frame to raw 24-bit RGB and passes frames through as stored, so none are
        // doubled or dropped for a frame rate.
        ASSERT_EQ(qvtest::runProgram(qvtest::findProgram("ffmpeg"),
                                     {"-v", "error", "-nostdin", "-y", "-i", files[l], "-f", "rawvideo",
                                      "-pix_fmt", "rgb24", "-fps_mode", "passthrough", out}),
                  0);
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(out);
        // 12 * 8 * 3 = 288 bytes per decoded frame; the file may decode to more than three frames,
        // so only at least three frames' worth is required.
        const size_t frameBytes = size_t(2 * width) * size_t(2 * height) * 3;
        // The ring frame leads back to the first.
        ASSERT_GE(bytes.size(), frameBytes * frames);
        const qv::TProjectLayer& layer = *project->getLayerStack().getLayer(l);
        for (int32_t f = 1; f <= frames; ++f) {
            const qv::TFrame& frame = *layer.getFramePlanes()->getFrame(kColor, f);
            for (int32_t y = 0; y < 2 * height; ++y)
                for (int32_t x = 0; x < 2 * width; ++x) {
                    // Each decoded pixel maps back to the layer's own pixel at half its position,
                    // since the zoom is 2.
                    const qv::TRGBTableEntry entry = frame.getRgbTableEntry(frame.getPixel(x / 2, y / 2));
                    const uint8_t* pixel =
                        &bytes[frameBytes * size_t(f - 1) + (size_t(y) * 2 * width + x) * 3];
                    ASSERT_EQ(pixel[0], entry.red) << "frame " << f << " at " << x << "," << y;
                    ASSERT_EQ(pixel[1], entry.green) << "frame " << f << " at " << x << "," << y;
                    ASSERT_EQ(pixel[2], entry.blue) << "frame " << f << " at " << x << "," << y;
                }
        }
    }
}

// A flattened animation of frames 4 and 5 of six: the merged frames are
// those two, with their own delays.
TEST_F(TFileCommandsTest, aFlattenedFrameRangeTakesItsFramesAndDelays) {
    const int32_t width = 5, height = 3;
    TProject* project = makeLayeredProject(FManager, width, height, 6);
    ASSERT_NE(project, nullptr);
    project->frameExportSettings.flattenLayers = true;
    // The writer is driven directly rather than through the command, with the project's flatten
    // setting and an explicit frame range.
    qv::TAnimationFileAccessorFlc writer;
    writer.reset();
    writer.setProject(project);
    writer.setFilename(path("range.flc"));
    // The first frame counts from 0 here: 3 with a count of 2 writes frames 4 and 5, which the
    // checks below reach through f + 3.
    writer.setFirstFrame(3);
    writer.setFramesToProcess(2);
    ASSERT_EQ(writer.writeAnimation(), "");

    // Planes to read the two frames into; the reader's target project receives the delays from the
    // file.
    auto planes = qvtest::makeFlcPlanes(width, height, 2, false);
    qv::TAnimationFileAccessorFlc reader;
    TProject* target = FManager.createNewProject(width, height, 2, false, false);
    reader.setProject(target);
    reader.setFilename(path("range.flc"));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_EQ(reader.getNumberOfFrames(), 2);
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    // The file carries the delays of frames 4 and 5, 70 and 80, as its frames 1 and 2.
    EXPECT_EQ(target->delays[1], project->delays[4]);
    EXPECT_EQ(target->delays[2], project->delays[5]);
    // The merged layer's transparent colour stands for the holes; every
    // other pixel shows the stack's colour.
    const int32_t transparent = writer.getTransparentColor();
    // A hole through every layer must come back as the merged layer's transparent index; any other
    // pixel must show the stack's colour.
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t shown = shownColor(*project, f + 3, x, y);
                const qv::TFrame& frame = *planes->getFrame(kColor, f);
                if (shown == kClear) {
                    EXPECT_EQ(frame.getPixel(x, y), transparent) << f << ":" << x << "," << y;
                    continue;
                }
                const qv::TRGBTableEntry entry = frame.getRgbTableEntry(frame.getPixel(x, y));
                EXPECT_EQ((uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue, shown)
                    << f << ":" << x << "," << y;
            }

    // Without a count, the frames from the first one to the last of the project.
    writer.reset();
    // After reset no frame count is set, so first frame 4 runs from frame 5 to the last of six:
    // two frames.
    writer.setProject(project);
    writer.setFilename(path("rest.flc"));
    writer.setFirstFrame(4);
    ASSERT_EQ(writer.writeAnimation(), "");
    ASSERT_EQ(reader.getFileInfo(path("rest.flc")), "");
    EXPECT_EQ(reader.getNumberOfFrames(), 2);
}

// Three layers, the middle one hidden and the top one with a stroke effect,
// saved as a flattened GIF through Save Animation As: one GIF whose frames
// are the layer renderer's flattened frames of the visible layers, effects
// included, with the holes through every layer transparent.
TEST_F(TFileCommandsTest, aFlattenedGifIsTheRenderedStackOfTheVisibleLayers) {
    const int32_t width = 14, height = 6, frames = 3;
    TProject* project = makeLayeredProject(FManager, width, height, frames);
    ASSERT_NE(project, nullptr);
    // Columns 0 to 4 are cleared in every layer and frame below, so part of each frame stays clear
    // even with the stroke drawn around the top layer's pixels.
    auto& stack = project->getLayerStack();
    // A clear band through every layer, wider than the stroke reaches.
    for (int32_t l = 0; l < 3; ++l)
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    stack.getLayer(l)->getFramePlanes()->getFrame(kColor, f)->setPixel(x, y, 0);
    // Hiding the middle layer and exporting only visible layers must drop its pixels from the
    // picture.
    stack.getLayer(1)->setIsVisible(false);
    qv::TProjectLayer* top = stack.getLayer(0);
    ASSERT_TRUE(top->supportsEffects());
    // A stroke effect on the top layer; the effect and the stack's effects are both switched on,
    // and the export includes effects.
    qv::TLayerEffectRenderer* stroke =
        top->getEffectStack()->addEffectRenderer(qv::TStrokeEffectRenderer::kTypeIdentifier, project, top);
    ASSERT_NE(stroke, nullptr);
    stroke->setEnabled(true);
    top->getEffectStack()->setEnableEffects(true);
    project->frameExportSettings.flattenLayers = true;
    project->frameExportSettings.includeEffects = true;
    project->frameExportSettings.layerSelection = qv::TFrameLayerSelection::flsVisible;
    project->frameExportSettings.defined = true;
    // The chosen name already ends in .gif and the type index picks the GIF writer.
    FUi.dialogs.push_back(TFileDialogResult{
        path("flat.gif"), qv::getFileAccessorManager()->getAnimationFileWriteAccessorIndex("gif") + 1});
    ASSERT_TRUE(commands().saveAnimation(*project, true)) << (FUi.errors.empty() ? "" : FUi.errors.back());
    // A flattened export writes no file per layer.
    EXPECT_FALSE(fs::exists(path("flat-Sky.gif")));

    qv::TGIF gif;
    int32_t count = 0, fileWidth = 0, fileHeight = 0, transparent = -1;
    // Reads the frame count, size and transparent index the GIF declares; the index starts at -1
    // so a missing one cannot match a pixel.
    ASSERT_EQ(gif.getInfo(path("flat.gif"), count, fileWidth, fileHeight, transparent), "");
    ASSERT_EQ(count, frames);
    ASSERT_EQ(fileWidth, width);
    std::vector<std::unique_ptr<qv::TFrame>> owned;
    // Slot 0 holds nullptr so that read[f] is frame f, counting from 1 as processFrames is given
    // frames 1 to 3; owned keeps the frames alive.
    qv::TFrameArray read{nullptr};
    for (int32_t f = 1; f <= frames; ++f) {
        owned.push_back(std::make_unique<qv::TFrame>());
        owned.back()->resize(width, height);
        read.push_back(owned.back().get());
    }
    qv::TDelays delays{};
    ASSERT_EQ(gif.processFrames(path("flat.gif"), 1, frames, read, delays), "");
    // The visible layers are the top and bottom ones, two of three.
    const std::vector<qv::TProjectLayer*> visible =
        qv::TFrameExport::getLayers(*project, qv::TFrameLayerSelection::flsVisible);
    ASSERT_EQ(visible.size(), 2u);
    bool anyClear = false, anyStroke = false;
    for (int32_t f = 1; f <= frames; ++f) {
        qv::TBaseBitmap rendered;
        ASSERT_TRUE(rendered.resize(width, height));
        // The expected picture comes from the same renderer the export uses, so effects and the
        // hidden layer are accounted for without the test recomputing them.
        ASSERT_TRUE(qv::TFrameExport::renderFlattenedFrame(*project, visible, f, true, false, rendered));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                qv::TPixelARGB pixel;
                rendered.getPixel(x, y, pixel);
                const uint8_t index = read[size_t(f)]->getPixel(x, y);
                // A rendered alpha of 0 must come back as the GIF's transparent index; any other
                // pixel must match the rendered colour through the GIF's palette.
                if ((pixel.value >> 24) == 0) {
                    anyClear = true;
                    EXPECT_EQ(index, transparent) << f << ":" << x << "," << y;
                    continue;
                }
                // A rendered colour that differs from the raw stack's colour shows that the stroke
                // or the hidden layer changed the picture.
                if ((pixel.value & 0xFFFFFF) != shownColor(*project, f, x, y)) anyStroke = true;
                const qv::TRGBTableEntry entry = read[size_t(f)]->getRgbTableEntry(index);
                EXPECT_EQ((uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue,
                          pixel.value & 0xFFFFFF)
                    << f << ":" << x << "," << y;
            }
    }
    EXPECT_TRUE(anyClear) << "the fixture has no hole through the visible layers";
    EXPECT_TRUE(anyStroke) << "neither the hidden layer nor the effect changed the picture";
}

// Two visible layers over a hidden one saved as a flattened AVI through Save
// Animation As, with a lossless compressor chosen: the video's frames are the
// flattened frames of the visible layers, and the choice stays with the
// project.
TEST_F(TFileCommandsTest, aFlattenedAviIsTheRenderedStackOfTheVisibleLayers) {
    // Answers the compressor choice: counts the calls, sets a fixed handler code and returns true
    // as a confirmed choice.
    struct TLosslessChoice : qv::IAviCompressorChoice {
        bool chooseCompressor(qv::TAVICompressOptions& options) override {
            ++asked;
            options.fccHandler = qv::aviFourCC('D', 'I', 'B', ' ');
            return true;
        }
        int asked = 0;
    } choice;
    // The choice is a global hook; it is set before the save and reset right after it.
    qv::setAviCompressorChoice(&choice);
    const int32_t width = 14, height = 6, frames = 3;
    TProject* project = makeLayeredProject(FManager, width, height, frames);
    ASSERT_NE(project, nullptr);
    auto& stack = project->getLayerStack();
    // Row 2, columns 0 to 4 of the top layer become transparent, so the bottom layer shows through
    // there.
    for (int32_t f = 1; f <= frames; ++f)
        for (int32_t x = 0; x < 5; ++x)
            stack.getLayer(0)->getFramePlanes()->getFrame(kColor, f)->setPixel(x, 2, 0);
    stack.getLayer(1)->setIsVisible(false);
    project->frameExportSettings.flattenLayers = true;
    project->frameExportSettings.layerSelection = qv::TFrameLayerSelection::flsVisible;
    project->frameExportSettings.defined = true;
    for (int32_t f = 1; f <= frames; ++f)
        project->delays[size_t(f)] = 100;
    FUi.dialogs.push_back(TFileDialogResult{
        path("flat.avi"), qv::getFileAccessorManager()->getAnimationFileWriteAccessorIndex("avi") + 1});
    const bool saved = commands().saveAnimation(*project, true);
    // Reset before any assertion can return early, since choice lives on this function's stack and
    // must not stay registered after it ends.
    qv::setAviCompressorChoice(nullptr);
    ASSERT_TRUE(saved) << (FUi.errors.empty() ? "" : FUi.errors.back());
    // The compressor is asked once, and the chosen options are kept on the project and marked as
    // defined.
    EXPECT_EQ(choice.asked, 1);
    EXPECT_TRUE(project->AviCompressOptionsDefined);
    EXPECT_EQ(project->AviCompressOptions.fccHandler, qv::aviFourCC('D', 'I', 'B', ' '));

    qv::TAnimationFileAccessorAvi reader;
    reader.reset();
    reader.setFilename(path("flat.avi"));
    ASSERT_EQ(reader.getFileInfo(), "");
    ASSERT_EQ(reader.getNumberOfFrames(), frames);
    ASSERT_EQ(reader.getWidth(), width);
    // The FLC test helper's planes are used only as a container of frames to read the AVI into.
    auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    const std::vector<qv::TProjectLayer*> visible =
        qv::TFrameExport::getLayers(*project, qv::TFrameLayerSelection::flsVisible);
    for (int32_t f = 1; f <= frames; ++f) {
        qv::TBaseBitmap rendered;
        ASSERT_TRUE(rendered.resize(width, height));
        ASSERT_TRUE(qv::TFrameExport::renderFlattenedFrame(*project, visible, f, true, false, rendered));
        const qv::TFrame& frame = *planes->getFrame(kColor, f);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                qv::TPixelARGB pixel;
                rendered.getPixel(x, y, pixel);
                const qv::TRGBTableEntry entry = frame.getRgbTableEntry(frame.getPixel(x, y));
                EXPECT_EQ((uint32_t(entry.red) << 16) | (uint32_t(entry.green) << 8) | entry.blue,
                          pixel.value & 0xFFFFFF)
                    << f << ":" << x << "," << y;
            }
    }
}

// Each case exports either the current layer as an image or as an animation, and records whether
// the unsaved flag was cleared.
TEST_F(TFileCommandsTest, anExportClearsTheUnsavedFlagOnlyWhenItHoldsTheWholeProject) {
    struct TCase {
        const char* name;
        int32_t frames;
        int32_t layers;
        bool animation;
        int32_t firstFrame;
        int32_t lastFrame;
        bool cleared;
    };
    // The flag may be cleared only for one frame of one layer as an image, or all frames of one
    // layer as an animation; a second frame, a second layer or a partial range leaves it set. A
    // first and last frame of -1 stand for no range set, so all frames go.
    const TCase cases[] = {
        {"one frame as image", 1, 1, false, -1, -1, true},
        {"two frames as image", 2, 1, false, -1, -1, false},
        {"two layers, current one as image", 1, 2, false, -1, -1, false},
        {"all frames as animation", 4, 1, true, -1, -1, true},
        {"frames 2..3 of 4 as animation", 4, 1, true, 2, 3, false},
        {"two layers, current one as animation", 4, 2, true, -1, -1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TProject* project = makeProject(5, 4, c.frames);
        for (int32_t l = 1; l < c.layers; ++l)
            ASSERT_NE(project->getLayerStack().appendLayer(TLayerType::ltMultiFrame), nullptr);
        // Only the current layer is exported, so a project with a second layer is never held whole
        // by the file.
        project->frameExportSettings.layerSelection = qv::TFrameLayerSelection::flsCurrent;
        project->frameExportSettings.firstFrame = c.firstFrame;
        project->frameExportSettings.lastFrame = c.lastFrame;
        project->setUnsavedChanges(true);
        const std::string name = path(std::string(c.name));
        bool written = false;
        if (c.animation) {
            FUi.dialogs.push_back(TFileDialogResult{name, flcTypeIndex()});
            written = commands().saveAnimation(*project, true);
        } else {
            FUi.dialogs.push_back(TFileDialogResult{name, pngTypeIndex()});
            written = commands().saveImage(*project, true);
        }
        ASSERT_TRUE(written) << (FUi.errors.empty() ? "" : FUi.errors.back());
        // The unsaved flag is cleared exactly when the case says the file holds the whole project.
        EXPECT_EQ(!project->getUnsavedChanges(), c.cleared);
        FManager.deleteProject(project);
    }
}

TEST_F(TFileCommandsTest, aStoredFrameRangeIsClampedToTheFrames) {
    TProject* project = makeProject(3, 3, 8);
    // Eight frames. First 3 and last 20 give frames 3 to 8, six frames; first 10 and last 5 give
    // the single frame 8, the first frame pulled back to the last.
    for (const auto& [first, last, expectedFirst, expectedCount] :
         std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{{3, 20, 3, 6}, {10, 5, 8, 1}}) {
        project->frameExportSettings.firstFrame = first;
        project->frameExportSettings.lastFrame = last;
        FUi.dialogs.push_back(TFileDialogResult{path("range"), flcTypeIndex()});
        ASSERT_TRUE(commands().saveAnimation(*project, true));
        qv::TAnimationFileAccessorFlc reader;
        reader.setFilename(path("range.flc"));
        ASSERT_EQ(reader.getFileInfo(), "");
        ASSERT_EQ(reader.getNumberOfFrames(), expectedCount);
        auto planes = qvtest::makeFlcPlanes(3, 3, expectedCount, false);
        ASSERT_EQ(reader.loadAnimation(*planes), "");
        for (int32_t f = 1; f <= expectedCount; ++f)
            EXPECT_EQ(indexesOf(*planes->getFrame(kColor, f)),
                      indexesOf(*project->getFramePlane(expectedFirst + f - 1, kColor)));
        // range.flc now exists, so the next pass's save asks before overwriting; Yes is queued for
        // that question.
        FUi.answers.push_back(TDialogAnswer::daYes); // overwrite
    }
}

TEST_F(TFileCommandsTest, aSaveAsAsksBeforeOverwritingAndNoWritesNothing) {
    TProject* project = makeProject(3, 3, 1);
    // A file already under the chosen name, whose text must survive the refused overwrite.
    qvtest::writeTextFile(FFolder / "taken.png", "keep me");
    FUi.dialogs.push_back(TFileDialogResult{path("taken.png"), pngTypeIndex()});
    FUi.answers.push_back(TDialogAnswer::daNo);
    EXPECT_FALSE(commands().saveImage(*project, true));
    ASSERT_EQ(FUi.questions.size(), 1u);
    EXPECT_EQ(qvtest::readTextFile(FFolder / "taken.png"), "keep me");
    // After a No nothing is written and no image file is recorded for the frame.
    EXPECT_FALSE(project->getActiveFrameSettings().hasImageFile());
}

// ---------------------------------------------------------------------------
// Saving projects

// The views belong to the current project: saving another project leaves
// its own view state alone.
TEST_F(TFileCommandsTest, viewStateIsStoredOnlyIntoTheCurrentProject) {
    TProject* current = makeProject(4, 4, 1);
    TProject* other = makeProject(4, 4, 1);
    qv::setCurrentProject(current);
    // Saving a project that is not current must not store the view state into it.
    ASSERT_TRUE(commands().saveProject(path("other.qvp"), *other, true));
    EXPECT_TRUE(FHost.viewStateStoredInto.empty());
    ASSERT_TRUE(commands().saveProject(path("current.qvp"), *current, true));
    EXPECT_EQ(FHost.viewStateStoredInto, std::vector<TProject*>{current});
}

TEST_F(TFileCommandsTest, aCopyKeepsTheProjectsNameAndFlag) {
    TProject* project = makeProject(4, 4, 1);
    // The project gets a file of its own first, so the copy below has a name to keep.
    ASSERT_TRUE(commands().saveProject(path("own.qvp"), *project, true));
    project->setUnsavedChanges(true);
    FUi.dialogs.push_back(TFileDialogResult{path("copy.qvp"), 1});
    // The dialog names copy.qvp; afterwards the project still has its own file name and its
    // unsaved flag.
    ASSERT_TRUE(commands().saveProjectCommand(*project, true, false));
    EXPECT_TRUE(fs::exists(path("copy.qvp")));
    EXPECT_EQ(project->getFileName(), path("own.qvp"));
    EXPECT_TRUE(project->getUnsavedChanges());
}

// Writes an archive with libzip itself: members in order, whatever they are.
void writeRawZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& members) {
    // Creates or truncates the archive; failing assertions return from this helper only, so the
    // test goes on after a failure here.
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : members) {
        // At least one byte is allocated so a zero-length member still has a buffer to hand to
        // libzip.
        void* copy = std::malloc(std::max<size_t>(content.size(), 1));
        std::memcpy(copy, content.data(), content.size());
        // With the last argument 1 libzip takes the buffer and frees it itself, so no free follows
        // here.
        zip_source_t* source = zip_source_buffer(zip, copy, content.size(), 1);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, 0), 0);
    }
    // zip_close writes the archive to disk; a non-zero result means the file was not written.
    ASSERT_EQ(zip_close(zip), 0);
}

// A project read with errors replaces its own intact file only after a Yes.
TEST_F(TFileCommandsTest, aProjectLoadedWithErrorsAsksBeforeOverwritingItsFile) {
    TProject* project = makeProject(6, 5, 2);
    ASSERT_NE(project->getLayerStack().appendLayer(TLayerType::ltMultiFrame), nullptr);
    // Two layers, saved so the archive holds a member for each.
    ASSERT_EQ(FManager.save(*project, path("two.qvp"), true), "");
    qv::TZipArchiveReader reader;
    ASSERT_EQ(reader.open(FFolder / "two.qvp"), "");
    std::vector<uint8_t> descriptor, layer0;
    ASSERT_EQ(reader.readMember("~quilvan.qvp", descriptor, 1 << 20), "");
    ASSERT_EQ(reader.readMember("~quilvan.layer-0.qvd", layer0, 1 << 20), "");
    // The descriptor and the first layer's member are copied out of the saved archive; the new
    // archive leaves the second layer out, so loading it reports errors.
    writeRawZip(FFolder / "partial.qvp",
                {{"~quilvan.qvp", std::string(descriptor.begin(), descriptor.end())},
                 {"~quilvan.layer-0.qvd", std::string(layer0.begin(), layer0.end())}});
    FManager.deleteProject(project);
    commands().loadProject(path("partial.qvp"));
    TProject* loaded = qv::getCurrentProject();
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(FManager.wasLoadedWithErrors(loaded));
    const std::vector<uint8_t> intact = qvtest::readWholeFile(FFolder / "partial.qvp");

    // No to the overwrite question: the command returns false, the file keeps its bytes and the
    // project stays modified.
    FUi.answers.push_back(TDialogAnswer::daNo);
    EXPECT_FALSE(commands().saveProjectCommand(*loaded, false, true));
    EXPECT_EQ(FUi.questions.size(), 1u);
    EXPECT_EQ(qvtest::readWholeFile(FFolder / "partial.qvp"), intact);
    EXPECT_TRUE(loaded->getUnsavedChanges());

    // Elsewhere it is written without a question.
    FUi.dialogs.push_back(TFileDialogResult{path("elsewhere.qvp"), 1});
    // Saving to another name asks no question, even for a project loaded with errors.
    EXPECT_TRUE(commands().saveProjectCommand(*loaded, true, false));
    EXPECT_EQ(FUi.questions.size(), 1u);

    FUi.answers.push_back(TDialogAnswer::daYes);
    // After Yes the file is replaced and the project is no longer marked as loaded with errors.
    EXPECT_TRUE(commands().saveProjectCommand(*loaded, false, true));
    EXPECT_NE(qvtest::readWholeFile(FFolder / "partial.qvp"), intact);
    EXPECT_FALSE(FManager.wasLoadedWithErrors(loaded));
}

// Connected tile-map projects follow a successful save only, and projects
// connected to each other are saved once each.
TEST_F(TFileCommandsTest, connectedTileMapProjectsFollowOnlyASuccessfulSaveOnce) {
    TProject* a = makeProject(4, 4, 1);
    TProject* b = makeProject(4, 4, 1);
    ASSERT_EQ(FManager.save(*b, path("b.qvp"), true), "");
    b->setUnsavedChanges(true);
    // Counts how often the command asks for connected projects; each lookup returns the other of
    // the two projects.
    int lookups = 0;
    TFileCommands files = commands();
    files.setConnectedProjectsLookup([&](TProject& project) {
        ++lookups;
        return std::vector<TProject*>{&project == a ? b : a};
    });

    // A save that fails leaves the connected project alone.
    fs::create_directories(FFolder / "blocked.qvp" / "inside");
    // A folder with content sits where the file should go, so the save fails and no connected
    // project is looked up.
    EXPECT_FALSE(files.saveProject(path("blocked.qvp"), *a, true));
    EXPECT_EQ(lookups, 0);
    EXPECT_TRUE(b->getUnsavedChanges());

    // A copy leaves a modified: saving b must not save a over its own file.
    ASSERT_EQ(FManager.save(*a, path("a.qvp"), true), "");
    // The bytes of a.qvp before a's pixels change, to show later that following the connection
    // never rewrote it.
    const std::vector<uint8_t> ownFile = qvtest::readWholeFile(FFolder / "a.qvp");
    fillPixels(*a, 77);
    a->setUnsavedChanges(true);
    // The copy of a follows the connection to b and saves b; b's own save looks up a again, giving
    // two lookups, but a is only copied and keeps its unsaved flag.
    EXPECT_TRUE(files.saveProject(path("a-copy.qvp"), *a, false));
    EXPECT_FALSE(b->getUnsavedChanges());
    EXPECT_TRUE(a->getUnsavedChanges());
    EXPECT_EQ(lookups, 2);
    // No dialog was opened along the way: b was saved under the file it already had.
    EXPECT_EQ(qvtest::readWholeFile(FFolder / "a.qvp"), ownFile);
    EXPECT_TRUE(FUi.requests.empty());
}

// The open dialogs of pictures and animations list the registry's formats
// (plug-in formats among them when libraries are installed), with "all
// supported files" chosen.
TEST_F(TFileCommandsTest, theOpenDialogsOfferTheFormatsOfTheRegistry) {
    const qv::TFileAccessorManager& formats = *qv::getFileAccessorManager();
    // No dialog result is queued, so each open command is cancelled and returns false.
    EXPECT_FALSE(commands().loadImageCommand(true));
    EXPECT_FALSE(commands().loadAnimationCommand());
    qv::setCurrentProject(makeProject(4, 4, 2));
    // Appending needs a current project; with one set, its dialog is opened too.
    EXPECT_FALSE(commands().appendAnimationCommand());
    ASSERT_EQ(FUi.requests.size(), 3u);
    EXPECT_EQ(FUi.requests[0].filter, formats.imageReadFileFilter());
    EXPECT_EQ(FUi.requests[1].kind, TFileDialogKind::fdkOpenAnimation);
    EXPECT_EQ(FUi.requests[1].filter, formats.animationReadFileFilter());
    EXPECT_NE(FUi.requests[1].filter.find("*.flc"), std::string::npos);
    EXPECT_EQ(FUi.requests[2].kind, TFileDialogKind::fdkOpenAnimationToAppend);
    EXPECT_EQ(FUi.requests[2].filter, formats.animationAppendFileFilter());
    for (const TFileDialogRequest& request : FUi.requests)
        EXPECT_EQ(request.typeIndex, 2);
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(TFileCommandsTest, closingStopsWhenASaveFailsAndKeepsTheProject) {
    TProject* project = makeProject(4, 4, 2);
    ASSERT_TRUE(commands().saveProject(path("kept.qvp"), *project, true));
    fillPixels(*project, 9);
    project->setUnsavedChanges(true);
    qv::setCurrentProject(project);
    // The file's place is taken by a folder that cannot be replaced.
    fs::remove(path("kept.qvp"));
    // The saved file is removed and a folder with content takes its place, so saving the project
    // again fails.
    fs::create_directories(FFolder / "kept.qvp" / "inside");

    FUi.answers.push_back(TDialogAnswer::daYes);
    // Yes to saving the modified project; the save fails, so closing stops.
    EXPECT_FALSE(commands().closeQuery());
    EXPECT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(qv::getCurrentProject(), project);
    EXPECT_TRUE(project->getUnsavedChanges());
    // The host saw no closing call at all: the stop comes before any teardown step.
    EXPECT_TRUE(FHost.steps.empty());
}

TEST_F(TFileCommandsTest, closingAsksOnceAndTearsDownInOrder) {
    TProject* saved = makeProject(4, 4, 1);
    ASSERT_TRUE(commands().saveProject(path("saved.qvp"), *saved, true));
    TProject* modified = makeProject(4, 4, 1);
    ASSERT_TRUE(commands().saveProject(path("modified.qvp"), *modified, true));
    modified->setUnsavedChanges(true);
    // saved has no changes; modified has a file and unsaved changes, so only it raises the
    // question.
    qv::setCurrentProject(saved);

    // Cancel keeps everything.
    EXPECT_FALSE(commands().closeQuery());
    // No answer is queued, so the question gets Cancel and both projects stay.
    EXPECT_EQ(FUi.questions.size(), 1u);
    EXPECT_EQ(FManager.getCount(), 2);

    FUi.answers.push_back(TDialogAnswer::daYes);
    EXPECT_TRUE(commands().closeQuery());
    // Both projects already have files, so the save-all options are not asked.
    EXPECT_EQ(FUi.saveAllOptionsAsked, 0);
    // The host calls come in this exact order, ending with the teardown, and the manager is left
    // empty with no current project.
    EXPECT_EQ(FHost.steps,
              (std::vector<std::string>{"closing", "session", "layout", "clearActive", "tearDown"}));
    EXPECT_EQ(FManager.getCount(), 0);
    EXPECT_EQ(qv::getCurrentProject(), nullptr);
}

TEST_F(TFileCommandsTest, closingWithoutChangesAsksNothing) {
    TProject* project = makeProject(4, 4, 1);
    project->setUnsavedChanges(false);
    // With no unsaved changes closing asks nothing and the manager's projects are freed.
    EXPECT_TRUE(commands().closeQuery());
    EXPECT_TRUE(FUi.questions.empty());
    EXPECT_EQ(FManager.getCount(), 0);
}

TEST_F(TFileCommandsTest, anAnsweredNoClosesWithoutSaving) {
    TProject* project = makeProject(4, 4, 1);
    project->setUnsavedChanges(true);
    FUi.answers.push_back(TDialogAnswer::daNo);
    // No to saving: the call still succeeds, opens no dialog and leaves the project modified.
    EXPECT_TRUE(commands().saveModifiedProjects(true));
    EXPECT_TRUE(FUi.requests.empty());
    EXPECT_TRUE(project->getUnsavedChanges());
}

TEST_F(TFileCommandsTest, closingRefusesWhileAnExternalProgramRuns) {
    makeProject(4, 4, 1)->setUnsavedChanges(true);
    FHost.externalProgram = true;
    // A running external program blocks closing before any question, with the text under this key
    // as the only error.
    EXPECT_FALSE(commands().closeQuery());
    EXPECT_EQ(FUi.errors, std::vector<std::string>{qv::getText("STRING_CONST.0193")});
    EXPECT_TRUE(FUi.questions.empty());
}

// A new one-frame project saved as images only: the image dialog, and a
// cancel there keeps the program open.
TEST_F(TFileCommandsTest, savingNewProjectsAsImagesOnlyStopsWhenTheDialogIsCancelled) {
    TProject* project = makeProject(4, 4, 1);
    project->setUnsavedChanges(true);
    // With no projects chosen in the save-all options, the one-frame project is saved as an image
    // through the image dialog.
    FUi.saveAllOption = TSaveProjectOption::spNoProjects;
    FUi.answers.push_back(TDialogAnswer::daYes);
    // No dialog result is queued, so the image dialog is cancelled and closing stops.
    EXPECT_FALSE(commands().saveModifiedProjects(true));
    ASSERT_EQ(FUi.requests.size(), 1u);
    EXPECT_EQ(FUi.requests[0].kind, TFileDialogKind::fdkSaveImage);
    EXPECT_EQ(FUi.saveAllOptionsAsked, 1);

    FUi.answers.push_back(TDialogAnswer::daYes);
    // With a name and the PNG type queued, the image is written and the project counts as saved.
    FUi.dialogs.push_back(TFileDialogResult{path("new-one"), pngTypeIndex()});
    EXPECT_TRUE(commands().saveModifiedProjects(true));
    EXPECT_TRUE(fs::exists(path("new-one.png")));
    EXPECT_FALSE(project->getUnsavedChanges());
}

// The crash rescue shows its notice first and then writes a backup of every
// modified project under a name no earlier rescue file has.
TEST_F(TFileCommandsTest, crashRescueWritesNewBackupsAfterTheNotice) {
    TProject* first = makeProject(5, 5, 1);
    first->setUnsavedChanges(true);
    TProject* unchanged = makeProject(5, 5, 1);
    unchanged->setUnsavedChanges(false);
    TProject* third = makeProject(5, 5, 2);
    third->setUnsavedChanges(true);
    const fs::path rescue = FFolder / "rescue";
    // A file already in the rescue folder under a backup name; the rescue must write its backups
    // beside it under other names.
    qvtest::writeTextFile(rescue / "emergency_backup_0.qvp", "an earlier rescue");

    FUi.trace.clear();
    // Returns the paths of the backups written, one per modified project: two of the three here.
    const std::vector<std::string> written = commands().crashRescue();
    // The notice first, then the manager's message naming the folder.
    EXPECT_EQ(FUi.trace, (std::vector<std::string>{"error", "manager message"}));
    // The trace holds the UI's error first and then the manager's message, and the error is the
    // crash notice text.
    ASSERT_EQ(FUi.errors.size(), 1u);
    EXPECT_EQ(FUi.errors[0], TFileCommands::crashNoticeText());
    ASSERT_EQ(written.size(), 2u);
    // The earlier rescue file keeps its content.
    EXPECT_EQ(qvtest::readTextFile(rescue / "emergency_backup_0.qvp"), "an earlier rescue");
    for (const std::string& file : written) {
        EXPECT_EQ(fs::path(file).parent_path(), rescue);
        std::string error;
        // A non-empty type from scanType shows each backup is a readable project file in the
        // rescue folder.
        EXPECT_FALSE(qv::TProjectManager::scanType(file, error).empty()) << file;
    }
    // The manager names the folder after the backups were written.
    ASSERT_FALSE(FManagerMessages.empty());
    // The manager's last message names the rescue folder.
    EXPECT_NE(FManagerMessages.back().find(rescue.string()), std::string::npos);
    // The projects keep their own state.
    EXPECT_TRUE(first->getUnsavedChanges());
    // Writing backups leaves each project's own unsaved flag set.
    EXPECT_TRUE(third->getUnsavedChanges());
}

} // namespace

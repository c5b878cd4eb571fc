/*
 * Drives the image-series commands end to end against real files in a per-test folder: writing a
 * project's frames as numbered images, and loading image files as frames of a new or an existing
 * project. A scripted UI records every question, error and warning and returns preset answers and
 * choices. An event handler answers the project manager's popups and logs their text. Each test
 * builds a project whose frames differ, runs a command through a fresh commands object, and
 * compares decoded file colours with frame colours. Two tests call ImageMagick on both sides and
 * are skipped when it is not installed.
 */
#include "mainwindow/apImageSeriesCommands.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
#include "document/project/prProjectSettings.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apFrameRangeRules.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvPeerProgram.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestFolders.h"

namespace {

namespace fs = std::filesystem;
using qv::TDialogAnswer;
using qv::TProject;
// Every frame lookup in these tests reads this indexed-colour plane.
constexpr auto kSeriesTestColor = qv::TFrameContainerType::fctIndexedColor;

// Stands in for both dialog interfaces the commands take. Every answer comes from the public
// fields below, and every message shown is appended to one of the logs, so tests can count and
// inspect them.
class TSeriesScriptedUi : public qv::IFileCommandsUi, public qv::IImageSeriesUi {
public:
    std::optional<qv::TFileDialogResult> runFileDialog(const qv::TFileDialogRequest&) override {
        return std::nullopt;
    }
    // Records the question text and returns the same preset answer to every question, so changing
    // `answer` between calls changes the reply.
    TDialogAnswer ask(const std::string& text, bool, bool) override {
        questions.push_back(text);
        return answer;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    std::optional<qv::TSaveProjectOption> askSaveAllOptions() override { return std::nullopt; }
    bool askColorReduction(qv::TColorQuantizationPresets&, bool) override { return true; }
    bool askFrameExportSettings(TProject&, int32_t) override { return true; }

    // An empty choice plays the user cancelling the image picker.
    std::optional<qv::TSingleImagesChoice> askImagesToLoad() override { return choice; }
    // With no writer set this returns null, as a cancelled settings dialog would. Otherwise the
    // edit is applied to the project's own export settings before the writer is handed back, as if
    // the user had changed them in the dialog.
    qv::TImageFileAccessor* askSeriesSettings(TProject& project) override {
        if (!writer) return nullptr;
        if (editSettings) editSettings(project.frameExportSettings);
        return writer;
    }

    // Defaults to No, so an unexpected overwrite question declines rather than replacing files.
    TDialogAnswer answer = TDialogAnswer::daNo;
    std::vector<std::string> questions, errors, warnings;
    std::optional<qv::TSingleImagesChoice> choice;
    qv::TImageFileAccessor* writer = nullptr;
    std::function<void(qv::TFrameExportSettings&)> editSettings;
};

// Answers the project manager's size question with Yes.
class TSeriesAnswerYes : public qv::TAppEventHandler {
public:
    explicit TSeriesAnswerYes(std::vector<std::string>& log) : FLog(log) {}
    // Takes every message popup whatever its text, so each question the project manager raises is
    // logged and answered.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // The cast matches the type that canProcess accepted.
        auto& box = static_cast<qv::TMessagePopupEvent&>(event);
        FLog.push_back(box.getText());
        box.setMsgDlgResult(6);
    }

private:
    // Refers to the fixture's FBoxes. TearDown frees the queue that holds this handler before the
    // fixture and its vector go away.
    std::vector<std::string>& FLog;
};

class TImageSeriesCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    // The event queue exists before the handler is added to it, and the accessor manager exists
    // before any test asks it for the PNG writer. Resetting appPresets keeps one test's presets
    // from reaching the next.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TSeriesAnswerYes>(FBoxes));
        qv::createFileAccessorManager();
        qv::appPresets = qv::TAppPresets{};
        fs::create_directories(FFolder / "in");
        fs::create_directories(FFolder / "out");
    }
    void TearDown() override {
        // Clears the current project first, so it does not point at one of the manager's projects
        // once they are cleared. The globals are then freed in reverse order of creation.
        qv::setCurrentProject(nullptr);
        FManager.clear();
        qv::freeFileAccessorManager();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Builds a fresh commands object on each call, with the scripted UI serving as both UI
    // interfaces, so calls share only what the fixture holds.
    qv::TImageSeriesCommands commands() { return qv::TImageSeriesCommands(FUi, FUi, FHost, &FManager); }
    qv::TImageFileAccessor* pngWriter() {
        return qv::getFileAccessorManager()->getImageFileAccessor("png", true, true);
    }
    std::string in(const std::string& name) const { return (FFolder / "in" / name).string(); }
    std::string out(const std::string& name) const { return (FFolder / "out" / name).string(); }

    // Writes an indexed PNG whose pixels (and so colours) depend on the seed.
    std::string writeImage(const std::string& name, int32_t width, int32_t height, int32_t seed) {
        qv::TFrame frame;
        EXPECT_TRUE(frame.resize(width, height));
        frame.setPalette(qv::getDefaultPalette(), qv::TFramePaletteStorageMode::fpsOverrideBackup);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                frame.setPixel(x, y, uint8_t(1 + (x * 5 + y * 3 + seed * 17) % 200));
        qv::TImageFileAccessor* writer = pngWriter();
        // The accessor comes from the manager, so it is detached from any project and reset; an
        // earlier use then cannot shape this write.
        writer->setProject(nullptr);
        writer->reset();
        writer->setFilename(in(name));
        // An empty result means the write succeeded.
        EXPECT_EQ(writer->writeImage(&frame, nullptr, ""), "");
        return in(name);
    }
    // The RGB colour of every pixel of the frame.
    static std::vector<uint32_t> colorsOf(const qv::TFrame& frame, const qv::TRectangle* area = nullptr) {
        std::vector<uint32_t> colors;
        // With no area the whole frame is read. An area of (3, 0, 10, 10) reads columns 3 to 12 of
        // rows 0 to 9, so an image placed at that offset can be compared with its file.
        const int32_t left = area ? area->left : 0, top = area ? area->top : 0;
        const int32_t width = area ? area->width : frame.getWidth(),
                      height = area ? area->height : frame.getHeight();
        for (int32_t y = top; y < top + height; ++y)
            for (int32_t x = left; x < left + width; ++x) {
                const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                // Packs the palette entry as 0xRRGGBB, so frames with different palettes but the
                // same visible colours compare equal.
                colors.push_back((uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
            }
        return colors;
    }
    std::vector<uint32_t> colorsOfFile(const std::string& fileName) {
        std::unique_ptr<qv::TFrame> color, alpha;
        EXPECT_EQ(qv::TFileAccessorManager::loadImageFile(fileName, color, alpha), "") << fileName;
        // A failed load gives an empty list, so comparisons fail instead of reading a null frame.
        return color ? colorsOf(*color) : std::vector<uint32_t>{};
    }
    static qv::TFrame& frameOf(TProject& project, int32_t index) {
        // Frames are numbered from 1 throughout these tests.
        return *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
            kSeriesTestColor, index);
    }
    // A project whose frames tell each other apart.
    TProject* makeProject(int32_t width, int32_t height, int32_t frames) {
        TProject* project = FManager.createNewProject(width, height, frames, false, false);
        if (!project) return nullptr;
        for (int32_t f = 1; f <= frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    frameOf(*project, f).setPixel(x, y, uint8_t(2 + (x + 2 * y + 13 * f) % 150));
        // Made current so that commands working on the current project find it.
        qv::setCurrentProject(project);
        return project;
    }

    qv::TProjectManager FManager;
    std::vector<std::string> FBoxes;
    TSeriesScriptedUi FUi;
    // Default-constructed; the tests give it no behaviour of their own.
    qv::IFileCommandsHost FHost;
};

// ---------------------------------------------------------------------------
// Writing a series

TEST_F(TImageSeriesCommandsTest, aSeriesIsWrittenUnderPaddedNumbersWithEachFramesPixels) {
    TProject* project = makeProject(6, 4, 3);
    ASSERT_NE(project, nullptr);
    auto& settings = project->frameExportSettings;
    settings.imageSeriesFileNamePrefix = "run_";
    settings.imageSeriesFileNameStartIndex = "0005";
    settings.imageSeriesExportFolder = (FFolder / "out").string();
    // No range is stored, so all three frames are written.
    ASSERT_TRUE(commands().writeSeries(*project, *pngWriter()));
    // The message is streamed only when the expectation fails, so front() is read only when errors
    // is non-empty.
    EXPECT_TRUE(FUi.errors.empty()) << FUi.errors.front();
    EXPECT_TRUE(FUi.questions.empty());
    // The start text "0005" fixes four digits and counts on from 5.
    const std::string names[] = {"run_0005.png", "run_0006.png", "run_0007.png"};
    for (int32_t f = 1; f <= 3; ++f) {
        const std::string name = out(names[f - 1]);
        ASSERT_TRUE(fs::exists(name)) << name;
        EXPECT_EQ(colorsOfFile(name), colorsOf(frameOf(*project, f))) << name;
        // Each written file is also recorded in its frame's timeline settings, with the writer's
        // extension as its type.
        EXPECT_EQ(project->getTimeLine().getFrameSettings(f).imageFileName, name);
        EXPECT_EQ(project->getTimeLine().getFrameSettings(f).imageFileType, "png");
    }
    // Exactly three entries in the folder means nothing besides the series was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder / "out"), fs::directory_iterator()), 3);
}

TEST_F(TImageSeriesCommandsTest, aStoredRangeWritesItsFramesNumberedFromTheStartIndex) {
    TProject* project = makeProject(5, 3, 8);
    ASSERT_NE(project, nullptr);
    auto& settings = project->frameExportSettings;
    // Writes frames 4 to 6 of 8. File numbers still begin at the start index, so frame 4 becomes
    // r98 and frame 6 becomes r100, where the number gains a digit.
    settings.firstFrame = 4;
    settings.lastFrame = 6;
    settings.imageSeriesFileNamePrefix = "r";
    settings.imageSeriesFileNameStartIndex = "98";
    settings.imageSeriesExportFolder = (FFolder / "out").string();
    ASSERT_TRUE(commands().writeSeries(*project, *pngWriter()));
    EXPECT_EQ(colorsOfFile(out("r98.png")), colorsOf(frameOf(*project, 4)));
    EXPECT_EQ(colorsOfFile(out("r99.png")), colorsOf(frameOf(*project, 5)));
    EXPECT_EQ(colorsOfFile(out("r100.png")), colorsOf(frameOf(*project, 6)));
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder / "out"), fs::directory_iterator()), 3);
    // Frames outside the range keep no file name.
    EXPECT_TRUE(project->getTimeLine().getFrameSettings(3).imageFileName.empty());
}

// Every target name is looked at before anything is written: one question
// names how many files would be replaced, and No writes nothing at all.
TEST_F(TImageSeriesCommandsTest, existingTargetsAreAskedAboutOnceNamingHowMany) {
    TProject* project = makeProject(4, 4, 5);
    ASSERT_NE(project, nullptr);
    auto& settings = project->frameExportSettings;
    settings.imageSeriesFileNamePrefix = "s";
    settings.imageSeriesFileNameStartIndex = "1";
    settings.imageSeriesExportFolder = (FFolder / "out").string();
    qvtest::writeTextFile(out("s2.png"), "old two");
    qvtest::writeTextFile(out("s5.png"), "old five");

    FUi.answer = TDialogAnswer::daNo;
    // s2 and s5 exist among the targets s1 to s5, so one question is asked. No aborts before any
    // file is written.
    EXPECT_FALSE(commands().writeSeries(*project, *pngWriter()));
    ASSERT_EQ(FUi.questions.size(), 1u);
    // The count is checked inside the question text.
    EXPECT_NE(FUi.questions.front().find("2 files"), std::string::npos) << FUi.questions.front();
    EXPECT_EQ(qvtest::readTextFile(out("s2.png")), "old two");
    EXPECT_EQ(qvtest::readTextFile(out("s5.png")), "old five");
    for (const char* name : {"s1.png", "s3.png", "s4.png"})
        EXPECT_FALSE(fs::exists(out(name))) << name;

    FUi.answer = TDialogAnswer::daYes;
    EXPECT_TRUE(commands().writeSeries(*project, *pngWriter()));
    // The second run asks again, making two recorded questions, and Yes overwrites both old files
    // while writing the rest.
    EXPECT_EQ(FUi.questions.size(), 2u);
    for (int32_t f = 1; f <= 5; ++f)
        EXPECT_EQ(colorsOfFile(out("s" + std::to_string(f) + ".png")), colorsOf(frameOf(*project, f)));
}

// Written one file per layer, the layers' files are the targets asked about.
TEST_F(TImageSeriesCommandsTest, theFilesOfEachLayerCountAsTargets) {
    TProject* project = makeProject(4, 4, 2);
    ASSERT_NE(project, nullptr);
    qv::TProjectLayerStack& stack = project->getLayerStack();
    // With two captioned layers, file names take the form p<number>-<caption>.
    ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
    stack.getLayer(0)->setCaption("bottom");
    stack.getLayer(1)->setCaption("top");
    auto& settings = project->frameExportSettings;
    settings.flattenLayers = false;
    settings.layerSelection = qv::TFrameLayerSelection::flsAll;
    settings.imageSeriesFileNamePrefix = "p";
    settings.imageSeriesFileNameStartIndex = "1";
    settings.imageSeriesExportFolder = (FFolder / "out").string();
    // Of the four layer targets only p2-top exists, so the question must name 1 file.
    qvtest::writeTextFile(out("p2-top.png"), "old");
    // The flattened name alone is no target of this export.
    qvtest::writeTextFile(out("p1.png"), "other");
    // The answer is still the default No.
    EXPECT_FALSE(commands().writeSeries(*project, *pngWriter()));
    ASSERT_EQ(FUi.questions.size(), 1u);
    EXPECT_NE(FUi.questions.front().find("1 files"), std::string::npos) << FUi.questions.front();
    EXPECT_EQ(qvtest::readTextFile(out("p2-top.png")), "old");
    FUi.answer = TDialogAnswer::daYes;
    EXPECT_TRUE(commands().writeSeries(*project, *pngWriter()));
    for (const char* name : {"p1-top.png", "p1-bottom.png", "p2-top.png", "p2-bottom.png"})
        EXPECT_TRUE(fs::exists(out(name))) << name;
    // The flattened name is neither replaced nor removed.
    EXPECT_EQ(qvtest::readTextFile(out("p1.png")), "other");
}

// Prefixes come from project files: one that leaves the folder is refused.
TEST_F(TImageSeriesCommandsTest, aPrefixThatLeavesTheFolderIsRefused) {
    TProject* project = makeProject(4, 4, 2);
    ASSERT_NE(project, nullptr);
    fs::create_directories(FFolder / "out" / "inner");
    auto& settings = project->frameExportSettings;
    settings.imageSeriesExportFolder = (FFolder / "out" / "inner").string();
    // The three prefixes are a parent step with a name, an absolute path, and a bare parent
    // reference.
    for (const std::string prefix : {"../x", "/tmp/x", ".."}) {
        settings.imageSeriesFileNamePrefix = prefix;
        FUi.errors.clear();
        EXPECT_FALSE(commands().writeSeries(*project, *pngWriter()));
        // Each refusal shows exactly one error; the log is cleared first so each prefix is counted
        // on its own.
        EXPECT_EQ(FUi.errors.size(), 1u) << prefix;
    }
    // The only entry left under out is the inner folder itself, so no refused prefix wrote
    // anywhere.
    EXPECT_EQ(
        std::distance(fs::recursive_directory_iterator(FFolder / "out"), fs::recursive_directory_iterator()),
        1);
}

// The project becomes unsaved when the export settings change, not when
// only the range does.
TEST_F(TImageSeriesCommandsTest, onlyChangedSeriesSettingsMarkTheProjectUnsaved) {
    TProject* project = makeProject(4, 4, 4);
    ASSERT_NE(project, nullptr);
    project->frameExportSettings.imageSeriesExportFolder = (FFolder / "out").string();
    project->frameExportSettings.imageSeriesFileNamePrefix = "a";
    // Starts clean, so only the command under test can set the flag.
    project->setUnsavedChanges(false);
    FUi.writer = pngWriter();
    // The edit changes only the range. Frames 2 and 3 are written as a0 and a1, because no start
    // index is set and numbering starts at 0.
    FUi.editSettings = [](qv::TFrameExportSettings& s) {
        s.firstFrame = 2;
        s.lastFrame = 3;
    };
    EXPECT_TRUE(commands().saveAsSingleImages(*project));
    // A range change alone leaves the project saved.
    EXPECT_FALSE(project->getUnsavedChanges());
    EXPECT_TRUE(fs::exists(out("a0.png")));
    EXPECT_TRUE(fs::exists(out("a1.png")));
    EXPECT_FALSE(fs::exists(out("a2.png")));
    FUi.answer = TDialogAnswer::daYes;
    // A prefix change is a settings change and marks the project unsaved.
    FUi.editSettings = [](qv::TFrameExportSettings& s) { s.imageSeriesFileNamePrefix = "b"; };
    EXPECT_TRUE(commands().saveAsSingleImages(*project));
    EXPECT_TRUE(project->getUnsavedChanges());
    // Cancel writes nothing and changes nothing.
    project->setUnsavedChanges(false);
    // With no writer, askSeriesSettings returns null, which plays the cancelled dialog.
    FUi.writer = nullptr;
    EXPECT_FALSE(commands().saveAsSingleImages(*project));
    EXPECT_FALSE(project->getUnsavedChanges());
}

// ---------------------------------------------------------------------------
// Loading images

TEST_F(TImageSeriesCommandsTest, separateAlphaFilesAreNotFramesOfTheirOwn) {
    writeImage("walk.png", 6, 5, 1);
    writeImage("walk.alpha.png", 6, 5, 2);
    // Only the alpha side file is chosen, which leaves no image to load, so no project is made.
    FUi.choice = qv::TSingleImagesChoice{{in("walk.alpha.png")}, 0, 0};
    EXPECT_FALSE(commands().loadAsSingleImages(false));
    EXPECT_EQ(FManager.getCount(), 0);

    // With the colour file chosen as well, the pair becomes one frame holding walk.png's colours,
    // and the new project becomes current.
    FUi.choice = qv::TSingleImagesChoice{{in("walk.alpha.png"), in("walk.png")}, 0, 0};
    EXPECT_TRUE(commands().loadAsSingleImages(false));
    ASSERT_EQ(FManager.getCount(), 1);
    TProject* project = FManager.getProject(0);
    EXPECT_EQ(project->getFrameCount(), 1);
    EXPECT_EQ(colorsOf(frameOf(*project, 1)), colorsOfFile(in("walk.png")));
    EXPECT_EQ(qv::getCurrentProject(), project);
}

TEST_F(TImageSeriesCommandsTest, aNewProjectTakesTheLargestImagePlusTheAlignment) {
    writeImage("a.png", 10, 10, 1);
    writeImage("b.png", 14, 12, 2);
    // The alignment is 3 horizontally and 0 vertically. Width is max(10, 14) + 3 = 17 and height
    // is max(10, 12) + 0 = 12.
    FUi.choice = qv::TSingleImagesChoice{{in("a.png"), in("b.png")}, 3, 0};
    ASSERT_TRUE(commands().loadAsSingleImages(false));
    ASSERT_EQ(FManager.getCount(), 1);
    TProject* project = FManager.getProject(0);
    EXPECT_EQ(project->getWidth(), 17);
    EXPECT_EQ(project->getHeight(), 12);
    ASSERT_EQ(project->getFrameCount(), 2);
    // The size was asked about.
    ASSERT_FALSE(FBoxes.empty());
    // The popup handler logged the size question, and its text names the new size.
    EXPECT_NE(FBoxes.front().find("17x12"), std::string::npos) << FBoxes.front();
    // Both images sit 3 pixels from the left edge, at the top.
    const qv::TRectangle first = qv::TRectangle::fromValues(3, 0, 10, 10);
    const qv::TRectangle second = qv::TRectangle::fromValues(3, 0, 14, 12);
    EXPECT_EQ(colorsOf(frameOf(*project, 1), &first), colorsOfFile(in("a.png")));
    EXPECT_EQ(colorsOf(frameOf(*project, 2), &second), colorsOfFile(in("b.png")));
    // What the images leave free is the transparent colour.
    const int32_t transparent =
        std::max(project->getLayerStack().getActiveLayerWithFrames()->getTransparentColor(), 0);
    // Columns 0 to 2 lie left of both images.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(frameOf(*project, 1).getPixel(x, y), transparent);
            EXPECT_EQ(frameOf(*project, 2).getPixel(x, y), transparent);
        }
    // (13, 11) lies right of and below the 10x10 image, which covers columns 3 to 12 and rows 0 to
    // 9.
    EXPECT_EQ(frameOf(*project, 1).getPixel(13, 11), transparent);
    // Each loaded frame records its source file in the timeline.
    EXPECT_EQ(project->getTimeLine().getFrameSettings(2).imageFileName, in("b.png"));
}

// Five images behind two frames: one undo step takes all five away again,
// and redo brings them back with their pixels.
TEST_F(TImageSeriesCommandsTest, appendingIsOneUndoStep) {
    TProject* project = makeProject(8, 6, 2);
    ASSERT_NE(project, nullptr);
    const std::vector<uint32_t> before1 = colorsOf(frameOf(*project, 1));
    const std::vector<uint32_t> before2 = colorsOf(frameOf(*project, 2));
    qv::TSingleImagesChoice choice;
    for (int32_t i = 0; i < 5; ++i)
        choice.fileNames.push_back(writeImage("f" + std::to_string(i) + ".png", 8, 6, i + 3));
    FUi.choice = choice;
    qv::TOperationHistory& history = project->getOperationHistory();
    // The history position is kept so the test can show the whole load adds exactly one step.
    const int32_t steps = history.getPosition();
    ASSERT_TRUE(commands().loadAsSingleImagesCommand());
    EXPECT_TRUE(FUi.errors.empty()) << FUi.errors.front();
    // Two old frames plus five loaded ones, appended as frames 3 to 7.
    ASSERT_EQ(project->getFrameCount(), 7);
    EXPECT_EQ(history.getPosition(), steps + 1);
    std::vector<std::vector<uint32_t>> loaded;
    for (int32_t i = 0; i < 5; ++i) {
        loaded.push_back(colorsOf(frameOf(*project, 3 + i)));
        EXPECT_EQ(loaded.back(), colorsOfFile(choice.fileNames[size_t(i)])) << i;
    }
    // Appending leaves the existing frames untouched.
    EXPECT_EQ(colorsOf(frameOf(*project, 1)), before1);
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_EQ(project->getFrameCount(), 2);
    EXPECT_EQ(colorsOf(frameOf(*project, 1)), before1);
    EXPECT_EQ(colorsOf(frameOf(*project, 2)), before2);
    ASSERT_TRUE(history.redo(nullptr));
    ASSERT_EQ(project->getFrameCount(), 7);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(colorsOf(frameOf(*project, 3 + i)), loaded[size_t(i)]) << i;
}

TEST_F(TImageSeriesCommandsTest, appendingPastTheFrameLimitChangesNothing) {
    // Frames of 1x1 keep the project small. Two more images would make 10000 frames, while one
    // more makes 9999, which the test expects to fit.
    TProject* project = makeProject(1, 1, 9998);
    ASSERT_NE(project, nullptr);
    FUi.choice = qv::TSingleImagesChoice{{writeImage("a.png", 1, 1, 1), writeImage("b.png", 1, 1, 2)}, 0, 0};
    qv::TOperationHistory& history = project->getOperationHistory();
    const int32_t count = history.getCount(), position = history.getPosition();
    EXPECT_FALSE(commands().loadAsSingleImages(true));
    EXPECT_EQ(project->getFrameCount(), 9998);
    // Neither the frame count nor the history changes, so the refusal comes before any undo step
    // is recorded.
    EXPECT_EQ(history.getCount(), count);
    EXPECT_EQ(history.getPosition(), position);
    ASSERT_EQ(FUi.errors.size(), 1u);
    // The error shown is the language text stored under that key.
    EXPECT_EQ(FUi.errors.front(), qv::getText("STRING_CONST.0011"));
    // One image still fits.
    FUi.choice = qv::TSingleImagesChoice{{in("a.png")}, 0, 0};
    FUi.errors.clear();
    EXPECT_TRUE(commands().loadAsSingleImages(true));
    EXPECT_EQ(project->getFrameCount(), 9999);
}

// Broken and foreign files are reported with their names and skipped; the
// others still become frames.
TEST_F(TImageSeriesCommandsTest, unreadableFilesAreReportedAndSkipped) {
    const std::string good = writeImage("good.png", 5, 5, 4);
    const std::vector<uint8_t> bytes = qvtest::readWholeFile(good);
    // Takes the first half of a valid PNG: a readable start with the rest cut off.
    qvtest::writeWholeFile(in("cut.png"),
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    qvtest::writeTextFile(in("notes.png"), "not a picture at all");
    std::vector<uint8_t> huge = bytes;
    // The header claims 100000 x 100000 pixels.
    huge[16] = 0;
    huge[17] = 1;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    huge[20] = 0;
    huge[21] = 1;
    huge[22] = 0x86;
    huge[23] = 0xA0;
    qvtest::writeWholeFile(in("huge.png"), huge);
    FUi.choice = qv::TSingleImagesChoice{{in("cut.png"), good, in("huge.png"), in("notes.png")}, 0, 0};
    // Loading still succeeds because one good file remains.
    EXPECT_TRUE(commands().loadAsSingleImages(false));
    ASSERT_EQ(FManager.getCount(), 1);
    TProject* project = FManager.getProject(0);
    // The project size follows the good image only; the huge header does not widen it.
    EXPECT_EQ(project->getWidth(), 5);
    EXPECT_EQ(project->getHeight(), 5);
    EXPECT_GE(project->getFrameCount(), 1);
    // Each of the three bad files gives one message, and each further frame adds one more. With
    // only the good frame loaded, exactly three messages are expected.
    EXPECT_EQ(FUi.errors.size() + FUi.warnings.size(), 3u + size_t(project->getFrameCount() - 1));
    bool goodLoaded = false;
    for (int32_t f = 1; f <= project->getFrameCount(); ++f)
        goodLoaded = goodLoaded || colorsOf(frameOf(*project, f)) == colorsOfFile(good);
    EXPECT_TRUE(goodLoaded);
    // Every error names a file followed by a closing parenthesis.
    for (const std::string& text : FUi.errors)
        EXPECT_NE(text.find(".png)"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// ImageMagick on both sides

TEST_F(TImageSeriesCommandsTest, aSeriesWrittenByImageMagickLoadsWithItsPixels) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Six colours fit easily in an 8-bit palette, so the decoded colours must match exactly.
    const uint32_t palette[] = {0xff0000, 0x00ff00, 0x0000ff, 0x123456, 0xfedcba, 0x000000};
    qv::TSingleImagesChoice choice;
    std::vector<std::vector<uint32_t>> expected;
    for (int32_t i = 0; i < 3; ++i) {
        // This is a binary PPM: a header with width 7, height 5 and maximum 255, then three bytes
        // per pixel in red, green, blue order.
        std::string ppm = "P6\n7 5\n255\n";
        expected.emplace_back();
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                // The i term shifts the colour pattern per image, so the three files differ.
                const uint32_t c = palette[(x + y * 2 + i) % 6];
                expected.back().push_back(c);
                ppm += char(c >> 16);
                ppm += char((c >> 8) & 0xff);
                ppm += char(c & 0xff);
            }
        qvtest::writeTextFile(FFolder / "frame.ppm", ppm);
        const std::string name = in("im_" + std::to_string(i) + ".png");
        // The PNG8: prefix makes convert write an 8-bit palette PNG.
        ASSERT_EQ(qvtest::runProgram(convert, {(FFolder / "frame.ppm").string(), "PNG8:" + name}), 0);
        choice.fileNames.push_back(name);
    }
    FUi.choice = choice;
    ASSERT_TRUE(commands().loadAsSingleImages(false));
    EXPECT_TRUE(FUi.errors.empty()) << FUi.errors.front();
    ASSERT_EQ(FManager.getCount(), 1);
    TProject* project = FManager.getProject(0);
    ASSERT_EQ(project->getFrameCount(), 3);
    for (int32_t f = 1; f <= 3; ++f)
        EXPECT_EQ(colorsOf(frameOf(*project, f)), expected[size_t(f - 1)]) << f;
}

TEST_F(TImageSeriesCommandsTest, imageMagickReadsEveryFileOfOurSeriesWithTheFramesPixels) {
    const std::string convert = qvtest::findProgram("convert");
    const std::string compare = qvtest::findProgram("compare");
    if (convert.empty() || compare.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    TProject* project = makeProject(9, 7, 3);
    ASSERT_NE(project, nullptr);
    auto& settings = project->frameExportSettings;
    settings.imageSeriesFileNamePrefix = "m";
    // The start "01" gives two-digit names m01 to m03, which the file names below rebuild as "m0"
    // plus the frame number.
    settings.imageSeriesFileNameStartIndex = "01";
    settings.imageSeriesExportFolder = (FFolder / "out").string();
    ASSERT_TRUE(commands().writeSeries(*project, *pngWriter()));
    for (int32_t f = 1; f <= 3; ++f) {
        // The frame as ImageMagick's own reference picture.
        std::string ppm = "P6\n9 7\n255\n";
        for (uint32_t c : colorsOf(frameOf(*project, f))) {
            ppm += char(c >> 16);
            ppm += char((c >> 8) & 0xff);
            ppm += char(c & 0xff);
        }
        qvtest::writeTextFile(FFolder / "expected.ppm", ppm);
        const std::string written = out("m0" + std::to_string(f) + ".png");
        const std::string size = (FFolder / "size.txt").string();
        // With info: and -format, convert writes the image's width and height to the file instead
        // of converting the image.
        ASSERT_EQ(qvtest::runProgram(convert, {written, "-format", "%w %h", "info:" + size}), 0);
        EXPECT_EQ(qvtest::readTextFile(size), "9 7");
        // compare answers 0 when the pictures are alike, 1 when they differ.
        EXPECT_EQ(qvtest::runProgram(
                      compare, {"-metric", "AE", written, (FFolder / "expected.ppm").string(), "null:"}),
                  0)
            << written;
    }
}

// ---------------------------------------------------------------------------
// The range a picker starts from

TEST_F(TImageSeriesCommandsTest, thePickerStartsFromTheGivenRangeOrTheTimelineSelection) {
    using qv::TFrameRange;
    using qv::TFrameRangeRules;
    TProject* project = makeProject(2, 2, 10);
    ASSERT_NE(project, nullptr);
    qv::TTimeLine& timeline = project->getTimeLine();
    // Current frame 7 and the selected run 3 to 5 are the two sources the picker can fall back on.
    project->setActiveFrameIndex(7);
    timeline.getSelection().clear();
    timeline.getSelection().select(3, 5, true);
    using TRequest = TFrameRangeRules::TInitialRequest;
    struct TCase {
        TRequest request;
        TFrameRange expected;
    };
    const TCase cases[] = {
        // A part of the animation stays as given without auto-selection.
        {{4, 6, false, false}, {4, 6}},
        {{4, 60, false, false}, {4, 10}},
        // A part of the animation stays with auto-selection too.
        {{4, 6, true, false}, {4, 6}},
        // Nothing, the whole animation or one frame give way to the selection.
        {{0, 0, true, false}, {3, 5}},
        {{1, 10, true, false}, {3, 5}},
        {{8, 8, true, false}, {3, 5}},
        {{1, 10, false, false}, {1, 10}},
        // With a run selected the current frame is not preferred.
        {{0, 0, true, true}, {3, 5}},
    };
    for (const TCase& each : cases) {
        const TFrameRange range = TFrameRangeRules::initialRange(*project, each.request);
        EXPECT_EQ(range, each.expected) << each.request.firstFrame << ".." << each.request.lastFrame
                                        << " auto " << each.request.autoSelectRange;
    }
    // One frame selected and the playback range over the whole animation:
    // the current frame when it is preferred, else the playback range.
    timeline.getSelection().clear();
    timeline.getSelection().select(7, true);
    timeline.setPlaybackStartFrame(1);
    timeline.setPlaybackEndFrame(10);
    EXPECT_EQ(TFrameRangeRules::initialRange(*project, {0, 0, true, true}), (TFrameRange{7, 7}));
    EXPECT_EQ(TFrameRangeRules::initialRange(*project, {0, 0, true, false}), (TFrameRange{1, 10}));
}

TEST_F(TImageSeriesCommandsTest, effectsWithoutFlatteningAreRefusedOnlyWhenALayerHasEffects) {
    TProject* project = makeProject(2, 2, 1);
    ASSERT_NE(project, nullptr);
    // No layer has effects yet, so exporting without flattening passes with an empty message.
    EXPECT_EQ(qv::TFrameRangeRules::checkExportCombination(*project, false, true), "");
    qv::TProjectLayer& layer = *project->getLayerStack().getActiveLayerWithFrames();
    qv::TLayerEffectRenderer* effect = layer.getEffectStack()->addEffectRenderer(
        qv::TDropShadowEffectRenderer::kTypeIdentifier, project, &layer);
    ASSERT_NE(effect, nullptr);
    // Both the renderer and the stack's effects switch are turned on, so the layer counts as
    // having effects.
    effect->setEnabled(true);
    layer.getEffectStack()->setEnableEffects(true);
    // A non-empty text is the refusal.
    EXPECT_NE(qv::TFrameRangeRules::checkExportCombination(*project, false, true), "");
    // Flattening passes even with effects present.
    EXPECT_EQ(qv::TFrameRangeRules::checkExportCombination(*project, true, true), "");
    // With a false third argument the combination passes too.
    EXPECT_EQ(qv::TFrameRangeRules::checkExportCombination(*project, false, false), "");
}

} // namespace

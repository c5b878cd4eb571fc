/*
 * Tests the project: its defaults after construction, event handler registration, untitled
 * numbering, active-frame events, wrapping frame indexes, and frame insertion, removal and
 * resizing together with delays, time line and export range. It also covers rollback when a layer
 * stack fails part-way, file-name labels, unsaved-state events, timed backup rotation, and the
 * backup, restore, spare-frame, stencil, size and alpha operations on the active frame. The main
 * fixture creates the event queue before its project and logs every project event with the active
 * frame at that moment. TearDown destroys the project before freeing the queue and clears any
 * injected clock. The failure tests build a project whose layer stack can be told where to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laFailingLayerStack.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_project {

namespace {

using qv::TFrameContainerType;
using qv::TProject;
using qv::TProjectEventElements;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;
namespace fs = std::filesystem;

// Shorthands for the indexed-colour and alpha plane types used throughout.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

using qvtest::TFailingLayerStack;

// Builds a project through the constructor that takes a layer-stack factory, supplying a
// TFailingLayerStack so a test can make a chosen step fail.
class TProjectWithFailingStack : public TProject {
public:
    TProjectWithFailingStack()
        : TProject(
              TWithLayerStack{},
              [](TProject* project) -> std::unique_ptr<TProjectLayerStack> {
                  return std::make_unique<TFailingLayerStack>(project);
              },
              false) {}
    // The downcast holds because the factory above always creates a TFailingLayerStack.
    TFailingLayerStack& stack() { return static_cast<TFailingLayerStack&>(getLayerStack()); }
};

// Records the project events with the active frame seen at that moment.
class TProjectEventLog : public qv::TAppEventHandler {
public:
    // One logged event: its elements and the project's active frame index read while the event is
    // processed.
    struct TEntry {
        qv::TProjectEventElementsSet elements;
        int32_t activeFrame;
    };
    explicit TProjectEventLog(std::vector<TEntry>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TProjectEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        auto& projectEvent = static_cast<qv::TProjectEvent&>(event);
        // Reading the active frame at processing time shows whether an event was posted before or
        // after the change.
        FLog.push_back({projectEvent.getElements(), projectEvent.getProject()->getActiveFrameIndex()});
    }

private:
    std::vector<TEntry>& FLog;
};

// The queue must exist before the project is built, because a project adds its own handler on
// construction (see the registration test).
class TProjectTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<TProject>();
        qv::getAppEventQueue()->addHandler(std::make_unique<TProjectEventLog>(FEvents));
    }
    // The project is released while the queue still exists, so it can remove its handler; the
    // clock is reset so an injected clock does not leak into later tests.
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TProject::setClock(nullptr);
        TSettingsFolderTest::TearDown();
    }

    // Frames 1 .. count with delays 100, 200, ...
    void makeFrames(int32_t count) {
        // delays has a slot for each frame at its index, plus slot 0; frame i gets 100·i, so three
        // frames have 100, 200, 300.
        ASSERT_TRUE(FProject->setFrameCount(count));
        for (int32_t i = 1; i <= count; ++i)
            FProject->delays[size_t(i)] = uint16_t(100 * i);
    }
    // Returns delays[from] to delays[to], both ends included.
    std::vector<uint16_t> delays(int32_t from, int32_t to) const {
        return std::vector<uint16_t>(FProject->delays.begin() + from, FProject->delays.begin() + to + 1);
    }

    std::unique_ptr<TProject> FProject;
    std::vector<TProjectEventLog::TEntry> FEvents;
};

// Covers every default a fresh project has, including one operation-history entry, a colour backup
// of frame 1 at the full size, no alpha backup, and no canvas-element stack or tile-map engine
// without their factories.
TEST_F(TProjectTest, aNewProjectHasOneFrameOfSixteenBySixteen) {
    TProject& p = *FProject;
    EXPECT_EQ(p.getFrameCount(), 1);
    EXPECT_EQ(p.getWidth(), 16);
    EXPECT_EQ(p.getHeight(), 16);
    EXPECT_EQ(p.getSizeAsRectangle(), qv::TRectangle::fromValues(0, 0, 16, 16));
    EXPECT_EQ(p.getActiveFrameIndex(), 1);
    EXPECT_EQ(p.delays[0], 20);
    EXPECT_EQ(p.delays[1], 20);
    EXPECT_EQ(p.projectType, qv::TProjectType::ptUnspecified);
    EXPECT_FLOAT_EQ(p.getFileVersion(), 8.0f);
    EXPECT_TRUE(p.getProjectSettings().getChannels().equals(qv::TChannelBitDepthSettings{8, 8, 8, 8}));
    EXPECT_FLOAT_EQ(p.getProjectSettings().getTileWindowZoomFactor(), 2.0f);
    EXPECT_EQ(p.getProjectSettings().getPixelSize(), (qv::TPoint{1, 1}));
    EXPECT_EQ(p.getPlaybackFrame(), -1);
    EXPECT_EQ(p.spriteSheetRows, 0);
    EXPECT_FALSE(p.getUnsavedChanges());
    EXPECT_FALSE(p.getUid().empty());
    // Each project gets its own uid, so a temporary project's uid differs.
    EXPECT_NE(p.getUid(), TProject().getUid());
    EXPECT_EQ(p.getTimeLine().getFrameCount(), 1);
    EXPECT_EQ(p.getOperationHistory().getCount(), 1);
    EXPECT_EQ(p.getOperationHistory().getHostedProject(), &p);
    EXPECT_EQ(p.getModificationMap().getSize(), p.getSizeAsRectangle());
    EXPECT_FALSE(p.isAlphaEnabled());
    EXPECT_FALSE(p.isSpareFrameEnabled());
    EXPECT_FALSE(p.isBackgroundFixed());
    EXPECT_FALSE(p.isPixelSelectionEnabled());
    EXPECT_FALSE(p.isTileMappingEnabled());
    EXPECT_FALSE(p.gridSettings->enabled);
    // Frame 1 is backed up from the start.
    ASSERT_NE(p.getPlaneBackupFrame(kColour), nullptr);
    EXPECT_EQ(p.getPlaneBackupFrame(kColour)->getRectangle(), p.getSizeAsRectangle());
    EXPECT_EQ(p.getPlaneBackupFrame(kAlpha), nullptr);
    // Export and onion-skin defaults.
    EXPECT_EQ(p.frameExportSettings.firstFrame, -1);
    EXPECT_EQ(p.frameExportSettings.lastFrame, -1);
    EXPECT_EQ(p.frameExportSettings.layerSelection, qv::TFrameLayerSelection::flsVisible);
    EXPECT_TRUE(p.frameExportSettings.flattenLayers);
    EXPECT_TRUE(p.frameExportSettings.includeEffects);
    EXPECT_EQ(p.frameExportSettings.imageSeriesExportFileType, "png");
    EXPECT_EQ(p.lightTableSettings.activeFrame.opacity, 100);
    EXPECT_TRUE(p.lightTableSettings.backwardFrames[0].show);
    EXPECT_EQ(p.lightTableSettings.forwardFrames[0].opacity, 50);
    EXPECT_FALSE(p.lightTableSettings.forwardFrames[1].show);
    EXPECT_EQ(p.lightTableSettings.backwardLayerColor, qv::TColorBGR::fromChannels(0, 128, 0));
    EXPECT_EQ(p.lightTableSettings.forwardLayerColor, qv::TColorBGR::fromChannels(255, 0, 0));
    // Parts of later subsystems are not there without their factories.
    EXPECT_EQ(p.getCanvasElementStack(), nullptr);
    EXPECT_EQ(p.getTileMapEngine(), nullptr);
    // The transparent colour is the first animation layer's.
    p.setTransparentColorIndex(7);
    EXPECT_EQ(p.getLayerStack().getFirstAnimationLayer()->getTransparentColor(), 7);
    EXPECT_TRUE(p.isIndexTransparent(7));
    EXPECT_EQ(p.getActiveLayerId(), p.getLayerStack().getActiveLayer()->getId());
}

// Constructing a project adds exactly one handler to the queue and destroying it removes that
// handler again.
TEST_F(TProjectTest, projectsRegisterTheirHandlerAndTakeItAway) {
    const int32_t handlers = qv::getAppEventQueue()->getHandlerCount();
    auto other = std::make_unique<TProject>(true);
    EXPECT_EQ(qv::getAppEventQueue()->getHandlerCount(), handlers + 1);
    other.reset();
    EXPECT_EQ(qv::getAppEventQueue()->getHandlerCount(), handlers);
}

// With first created, the next name carries start; after second and third the counter is start + 1
// and the next name carries start + 1; after one advance the next name skips to start + 3. The two
// projects also have different integer ids.
TEST_F(TProjectTest, untitledNumbersCountOnlyUnnamedProjects) {
    // Projects made between two names (hidden ones, projects read from
    // files) take no number: unnamed projects made one after the other
    // carry consecutive numbers.
    const std::string untitled = qv::getText("STRING_CONST.UNTITLED");
    const int32_t start = qv::getUnnamedProjectCounter();
    TProject first;
    EXPECT_EQ(qv::nextUntitledName(), untitled + " " + std::to_string(start));
    TProject second;
    TProject third(true);
    EXPECT_EQ(qv::getUnnamedProjectCounter(), start + 1);
    EXPECT_EQ(qv::nextUntitledName(), untitled + " " + std::to_string(start + 1));
    qv::advanceUnnamedProjectCounter();
    EXPECT_EQ(qv::nextUntitledName(), untitled + " " + std::to_string(start + 3));
    EXPECT_NE(second.integerId, first.integerId);
}

// With three frames, 1 is already active and 0, -1 and 4 are out of range, so none of them posts
// an event. Moving to 3 posts a before-change event while frame 1 is still active and an
// after-change event once frame 3 is active, and the time line focus follows. Next from 3 wraps to
// 1, previous from 1 back to 3.
TEST_F(TProjectTest, activeFrameChangesAreAnnouncedBeforeAndAfter) {
    makeFrames(3);
    FEvents.clear();
    for (int32_t ignored : {1, 0, -1, 4})
        FProject->setActiveFrameIndex(ignored);
    EXPECT_TRUE(FEvents.empty());
    FProject->setActiveFrameIndex(3);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_TRUE(FEvents[0].elements.contains(TProjectEventElements::peBeforeActiveFrameChange));
    EXPECT_EQ(FEvents[0].activeFrame, 1);
    EXPECT_TRUE(FEvents[1].elements.contains(TProjectEventElements::peActiveFrameChanged));
    EXPECT_EQ(FEvents[1].activeFrame, 3);
    EXPECT_EQ(FProject->getTimeLine().getSelection().getFocused(), 3);
    FProject->selectNextFrame();
    EXPECT_EQ(FProject->getActiveFrameIndex(), 1);
    FProject->selectPreviousFrame();
    EXPECT_EQ(FProject->getActiveFrameIndex(), 3);
}

// With four frames, plane indexes wrap: 0 is frame 4, -1 frame 3, 5 frame 1. Deltas wrap the same
// way: 2 + 9 = 11, which less 8 gives 3; 1 − 8 = −7, which plus 8 gives 1.
TEST_F(TProjectTest, frameIndexesWrap) {
    makeFrames(4);
    EXPECT_EQ(FProject->getFramePlane(0, kColour), FProject->getFramePlane(4, kColour));
    EXPECT_EQ(FProject->getFramePlane(-1, kColour), FProject->getFramePlane(3, kColour));
    EXPECT_EQ(FProject->getFramePlane(5, kColour), FProject->getFramePlane(1, kColour));
    EXPECT_EQ(FProject->getFramePlane(1, kAlpha), nullptr);
    EXPECT_EQ(FProject->calculateDeltaFrameIndex(1, -1), 4);
    EXPECT_EQ(FProject->calculateDeltaFrameIndex(4, 1), 1);
    EXPECT_EQ(FProject->calculateDeltaFrameIndex(2, 9), 3);
    EXPECT_EQ(FProject->calculateDeltaFrameIndex(1, -8), 1);
}

// An inserted frame takes the delay of the frame before it, with delays[0] serving as the one
// before frame 1. Inserting at 1 copies 20; inserting at 5, after the last of four, copies 300;
// inserting two at 3 copies frame 2's 100 twice. removeFrames(2, 3) then drops the frames at 2, 3
// and 4, leaving 20, 200, 300, 300.
TEST_F(TProjectTest, insertedFramesTakeTheDelayBeforeThem) {
    makeFrames(3);
    FProject->delays[0] = 20;
    ASSERT_TRUE(FProject->insertFrame(1, false));
    EXPECT_EQ(delays(1, 4), (std::vector<uint16_t>{20, 100, 200, 300}));
    // After the last frame: the last frame's delay.
    ASSERT_TRUE(FProject->insertFrame(5, false));
    EXPECT_EQ(delays(1, 5), (std::vector<uint16_t>{20, 100, 200, 300, 300}));
    ASSERT_TRUE(FProject->insertFrames(3, 2, false));
    EXPECT_EQ(delays(1, 7), (std::vector<uint16_t>{20, 100, 100, 100, 200, 300, 300}));
    EXPECT_EQ(FProject->getFrameCount(), 7);
    EXPECT_EQ(FProject->getTimeLine().getFrameCount(), 7);
    FProject->removeFrames(2, 3);
    EXPECT_EQ(delays(1, 4), (std::vector<uint16_t>{20, 200, 300, 300}));
    EXPECT_EQ(FProject->getTimeLine().getFrameCount(), 4);
    ASSERT_TRUE(FProject->setFrameCount(6));
    EXPECT_EQ(delays(5, 6), (std::vector<uint16_t>{300, 300}));
}

// Shrinking and growing keep the delays, key frames and files of the frames
// that stay; new frames take the delay of the frame before them and come
// without key frame or file; the playback range stays within the frames.
TEST_F(TProjectTest, changingTheFrameCountKeepsWhatBelongsToTheFramesThatStay) {
    makeFrames(6);
    qv::TTimeLine& timeLine = FProject->getTimeLine();
    timeLine.getKeyFrame(2, true)->title = "two";
    timeLine.getKeyFrame(6, true)->title = "six";
    timeLine.getFrameSettings(3).imageFileName = "three.png";
    timeLine.setPlaybackStartFrame(5);
    FProject->setActiveFrameIndex(6);

    ASSERT_TRUE(FProject->setFrameCount(3));
    EXPECT_EQ(delays(1, 3), (std::vector<uint16_t>{100, 200, 300}));
    EXPECT_EQ(timeLine.getFrameCount(), 3);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 1);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 3);
    EXPECT_GE(timeLine.getPlaybackStartFrame(), 1);
    EXPECT_LE(timeLine.getPlaybackStartFrame(), timeLine.getPlaybackEndFrame());
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 3);

    ASSERT_TRUE(FProject->setFrameCount(5));
    EXPECT_EQ(delays(1, 5), (std::vector<uint16_t>{100, 200, 300, 300, 300}));
    ASSERT_NE(timeLine.getEntry(2), nullptr);
    EXPECT_EQ(timeLine.getEntry(2)->title, "two");
    EXPECT_EQ(timeLine.getFrameSettings(3).imageFileName, "three.png");
    for (int32_t f : {4, 5}) {
        EXPECT_EQ(timeLine.getEntry(f), nullptr) << f;
        EXPECT_FALSE(timeLine.getFrameSettings(f).hasImageFile()) << f;
    }
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 5);

    for (int32_t count : {0, -1, -7, 10000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(FProject->setFrameCount(count));
        EXPECT_EQ(FProject->getFrameCount(), 5);
        EXPECT_EQ(timeLine.getFrameCount(), 5);
        EXPECT_EQ(delays(1, 5), (std::vector<uint16_t>{100, 200, 300, 300, 300}));
    }
}

TEST_F(TProjectTest, exportRangeFollowsInsertsAndRemovals) {
    makeFrames(6);
    auto& range = FProject->frameExportSettings;
    range.firstFrame = 3;
    range.lastFrame = 5;
    ASSERT_TRUE(FProject->insertFrame(2, false));
    EXPECT_EQ(range.firstFrame, 4);
    EXPECT_EQ(range.lastFrame, 6);
    range.firstFrame = 3;
    range.lastFrame = 5;
    FProject->removeFrames(2, 2);
    EXPECT_EQ(range.firstFrame, 2);
    EXPECT_EQ(range.lastFrame, 3);
    // An end before the start resets the range to every frame.
    range.firstFrame = 2;
    range.lastFrame = 3;
    FProject->removeFrames(2, 2);
    EXPECT_EQ(range.firstFrame, 1);
    EXPECT_EQ(range.lastFrame, FProject->getFrameCount());
    range.firstFrame = range.lastFrame = -1;
    ASSERT_TRUE(FProject->insertFrames(1, 2, false));
    FProject->removeFrames(1, 1);
    EXPECT_EQ(range.firstFrame, -1);
    EXPECT_EQ(range.lastFrame, -1);
}

// Five frames with frame 5 active; removing frames 3 to 5 leaves two and the active index falls to
// 2 silently. Removing more frames than exist still keeps one, 10000 frames are refused, and so is
// inserting at index 0.
TEST_F(TProjectTest, removingFramesKeepsTheActiveFrameInRangeWithoutEvents) {
    makeFrames(5);
    FProject->setActiveFrameIndex(5);
    FEvents.clear();
    FProject->removeFrames(3, 3);
    EXPECT_EQ(FProject->getActiveFrameIndex(), 2);
    EXPECT_TRUE(FEvents.empty());
    // The last frame stays.
    FProject->removeFrames(1, 10);
    EXPECT_EQ(FProject->getFrameCount(), 1);
    // No more than 9999 frames.
    EXPECT_FALSE(FProject->setFrameCount(10000));
    EXPECT_FALSE(FProject->insertFrame(0, false));
}

// For each failure point the resize to 30 × 40 with 5 frames must fail and leave size, frame
// count, time line, modification map and every layer's planes as they were. The queue is created
// by hand because this test has no fixture, and freed only after the project's scope ends.
TEST(TProjectFailure, aResizeThatFailsHalfWayLeavesEveryPartAsItWas) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    qv::createAppEventQueue();
    {
        TProjectWithFailingStack project;
        project.getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        project.getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        ASSERT_TRUE(project.setSize(20, 10, 3));
        for (int failAt : {1, 2, 3}) {
            SCOPED_TRACE(failAt);
            project.stack().failAt(failAt);
            EXPECT_FALSE(project.setSize(30, 40, 5));
            EXPECT_EQ(project.getWidth(), 20);
            EXPECT_EQ(project.getHeight(), 10);
            EXPECT_EQ(project.getFrameCount(), 3);
            EXPECT_EQ(project.getTimeLine().getFrameCount(), 3);
            EXPECT_EQ(project.getModificationMap().getWidth(), 20);
            for (const auto& layer : project.getLayerStack().getLayers()) {
                EXPECT_EQ(layer->getFramePlanes()->getWidth(), 20);
                EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 3);
            }
        }
    }
    qv::freeAppEventQueue();
}

// Each failure point is tried with one and with three inserted frames; each failed insert must
// leave frame counts, time line, delays 11 to 13 and the 2..3 export range as they were. The group
// layer holds no frames and is skipped. With failAt(0) the same insert succeeds.
TEST(TProjectFailure, anInsertThatFailsHalfWayLeavesEveryLayerAsItWas) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    qv::createAppEventQueue();
    {
        TProjectWithFailingStack project;
        project.getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        project.getLayerStack().appendLayer(TLayerType::ltGroup);
        project.getLayerStack().appendLayer(TLayerType::ltMultiFrame);
        ASSERT_TRUE(project.setFrameCount(3));
        for (int32_t i = 0; i <= 3; ++i)
            project.delays[size_t(i)] = uint16_t(10 + i);
        project.frameExportSettings.firstFrame = 2;
        project.frameExportSettings.lastFrame = 3;
        for (int failAt : {1, 2, 3}) {
            for (int32_t count : {1, 3}) {
                SCOPED_TRACE("fail at layer " + std::to_string(failAt) + ", count " + std::to_string(count));
                project.stack().failAt(failAt);
                EXPECT_FALSE(project.insertFrames(2, count, true));
                EXPECT_EQ(project.getFrameCount(), 3);
                for (const auto& layer : project.getLayerStack().getLayers()) {
                    if (layer->hasFrames()) {
                        EXPECT_EQ(layer->getFramePlanes()->getFrameCount(), 3);
                    }
                }
                EXPECT_EQ(project.getTimeLine().getFrameCount(), 3);
                EXPECT_EQ(project.delays[1], 11);
                EXPECT_EQ(project.delays[2], 12);
                EXPECT_EQ(project.delays[3], 13);
                EXPECT_EQ(project.frameExportSettings.firstFrame, 2);
                EXPECT_EQ(project.frameExportSettings.lastFrame, 3);
            }
        }
        project.stack().failAt(0);
        EXPECT_TRUE(project.insertFrame(2, true));
        EXPECT_EQ(project.getFrameCount(), 4);
    }
    qv::freeAppEventQueue();
}

// An upper-case .QVP name counts as a project file only once the file exists, and its label keeps
// the full name. A .png name is kept as the bare file name and is not a project file, so the
// image-or-animation label shows the animation and frame files. An unsaved project gets a trailing
// '*'.
TEST_F(TProjectTest, fileNameRules) {
    const fs::path file = FFolder / "Art.QVP";
    FProject->setFileName(file.string());
    EXPECT_EQ(FProject->getFileName(), file.string());
    EXPECT_FALSE(FProject->hasProjectFile());
    std::ofstream(file) << "x";
    EXPECT_TRUE(FProject->hasProjectFile());
    EXPECT_EQ(FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmProjectOnly), "Art.QVP");
    FProject->animationFileName = "/x/anim.gif";
    FProject->getActiveFrameSettings().imageFileName = "/x/frame.png";
    EXPECT_EQ(FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmAll), "Art.QVP|anim.gif|frame.png");
    EXPECT_EQ(FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmImageAnimIfNoProject), "Art.QVP");

    FProject->setFileName((FFolder / "sprite.png").string());
    EXPECT_EQ(FProject->getFileName(), "sprite.png");
    EXPECT_FALSE(FProject->hasProjectFile());
    EXPECT_EQ(FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmImageAnimIfNoProject),
              "anim.gif|frame.png");
    FProject->setUnsavedChanges(true);
    EXPECT_EQ(FProject->getFilenameShortLabel(qv::TFileNameLabelMode::fnlmProjectOnly), "sprite.png*");
}

// Both calls post an unsaved-state event, even the first, which sets the same false value the new
// project already has.
TEST_F(TProjectTest, unsavedStateIsAnnouncedEveryTime) {
    FEvents.clear();
    FProject->setUnsavedChanges(false);
    FProject->setUnsavedChanges(true);
    ASSERT_EQ(FEvents.size(), 2u);
    for (const auto& event : FEvents)
        EXPECT_TRUE(event.elements.contains(TProjectEventElements::peUnsavedChangesStateChanged));
    EXPECT_TRUE(FProject->getUnsavedChanges());
}

// Test clock value; setClock installs a lambda that reads it and TearDown removes that lambda
// again.
uint64_t gNow = 0;

// With a limit of three files and an interval of 1, rotations 60,000 ticks apart each push a copy.
// The newest goes to #1 and older copies move up, so after v1, v2, v3 the files hold v3, v2, v1
// and there is no #4. The rotations start at 2^32 − 50,000, so the second and third fall at 2^32 +
// 10,000 and 2^32 + 70,000. A rotation 30,000 ticks after the last one does nothing; one 60,000
// after copies v4 and drops v1.
TEST_F(TProjectTest, threeRotationsGiveThreeNumberedBackups) {
    TProject::setClock([] { return gNow; });
    const fs::path file = FFolder / "art.qvp";
    auto backup = [&](int n) { return FFolder / ("art-backup#" + std::to_string(n) + ".qvp"); };
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::string text;
        in >> text;
        return text;
    };
    FProject->setFileName(file.string());
    FProject->getProjectSettings().setAutoBackupFiles(3);
    FProject->getProjectSettings().setAutoBackupTime(1);

    // No project file yet: nothing.
    gNow = 10'000'000;
    // Without a project file nothing is copied and the last backup time stays 0.
    FProject->rotateBackups();
    EXPECT_EQ(FProject->getLastBackupTime(), 0u);

    // Start just below the 32-bit tick limit so that the later rotations lie beyond it.
    gNow = (uint64_t(1) << 32) - 50'000;
    for (const char* version : {"v1", "v2", "v3"}) {
        std::ofstream(file) << version;
        FProject->rotateBackups();
        gNow += 60'000;
    }
    EXPECT_EQ(read(backup(1)), "v3");
    EXPECT_EQ(read(backup(2)), "v2");
    EXPECT_EQ(read(backup(3)), "v1");
    EXPECT_FALSE(fs::exists(backup(4)));

    // Within the interval nothing turns.
    gNow -= 30'000;
    std::ofstream(file) << "v4";
    FProject->rotateBackups();
    EXPECT_EQ(read(backup(1)), "v3");
    gNow += 30'000;
    FProject->rotateBackups();
    EXPECT_EQ(read(backup(1)), "v4");
    EXPECT_EQ(read(backup(3)), "v2");
}

// ---------------------------------------------------------------------------
// Active-frame backups

class TProjectBackupTest : public TProjectTest {
protected:
    // Sets up an 8 × 6 picture with two frames and only a colour plane, and resizes the
    // modification map and pixel selection to match so area operations cover the whole picture.
    void SetUp() override {
        TProjectTest::SetUp();
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(qv::TPlaneTypeSet{kColour}, 8, 6, 2));
        FProject->setFrameCount(2);
        FProject->getModificationMap().resize(8, 6, false);
        FProject->getPixelSelection().resize(qv::TPoint{8, 6});
    }
    void withAlpha() { ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8)); }
    qv::TFrame& frame(TFrameContainerType plane = kColour, int32_t index = 1) {
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(plane, index);
    }
    // Gives each pixel a distinct value, for example pattern(3, 2) = 23, so a wrong or shifted
    // restore shows.
    static uint8_t pattern(int32_t x, int32_t y) { return uint8_t(x + 10 * y); }
    void paintPattern(TFrameContainerType plane = kColour, int32_t index = 1) {
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                frame(plane, index).setPixel(x, y, pattern(x, y));
    }
};

// Corners are inclusive, taken in any order and clipped to the 8 × 6 picture. (2, 1)–(5, 4)
// restores 4 × 4 at 2, 1; (-3, -2)–(1, 1) clips to 2 × 2 at the origin; (20, 20)–(6, 5) clips to 2
// × 1; (-5, 0)–(3, -1) to 4 × 1. Areas entirely outside restore nothing. Both planes are restored,
// and pixels outside keep the fill values 200 and 201.
TEST_F(TProjectBackupTest, reversedCornersRestoreTheSameRectangle) {
    withAlpha();
    paintPattern(kColour);
    paintPattern(kAlpha);
    FProject->backupActiveFrameData();
    struct TCase {
        int32_t x1, y1, x2, y2;
        qv::TRectangle expected;
    };
    const TCase cases[] = {
        {2, 1, 5, 4, qv::TRectangle::fromValues(2, 1, 4, 4)},
        {5, 4, 2, 1, qv::TRectangle::fromValues(2, 1, 4, 4)},
        {5, 1, 2, 4, qv::TRectangle::fromValues(2, 1, 4, 4)},
        {2, 4, 5, 1, qv::TRectangle::fromValues(2, 1, 4, 4)},
        {-3, -2, 1, 1, qv::TRectangle::fromValues(0, 0, 2, 2)},
        {20, 20, 6, 5, qv::TRectangle::fromValues(6, 5, 2, 1)},
        {-5, -5, -1, -1, qv::TRectangle{}},
        {-5, 0, 3, -1, qv::TRectangle::fromValues(0, 0, 4, 1)},
        {8, 0, 9, 5, qv::TRectangle{}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        frame(kColour).fill(200);
        frame(kAlpha).fill(201);
        FProject->restoreFramePlanes(c.x1, c.y1, c.x2, c.y2);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = !c.expected.isEmpty() && c.expected.isInArea(x, y);
                ASSERT_EQ(frame(kColour).getPixel(x, y), inside ? pattern(x, y) : 200) << x << "," << y;
                ASSERT_EQ(frame(kAlpha).getPixel(x, y), inside ? pattern(x, y) : 201) << x << "," << y;
            }
    }
}

// A backup limited to a rectangle updates only that area of the backup frame, and each backup
// copies the frame's current colour table. The backup frame's own backup table is not replaced by
// the frame's. An alpha backup while alpha is off creates nothing. Activating frame 2 backs up
// frame 2, and once alpha is on its backup has the picture's size.
TEST_F(TProjectBackupTest, backupsFollowAreasPlanesAndFrames) {
    paintPattern();
    FProject->backupActiveFrameData();
    frame().fill(7);
    FProject->backupActiveFrameData(qv::TRectangle::fromValues(1, 1, 2, 2));
    const qv::TFrame& backup = *FProject->getPlaneBackupFrame(kColour);
    EXPECT_EQ(backup.getPixel(1, 1), 7);
    EXPECT_EQ(backup.getPixel(2, 2), 7);
    EXPECT_EQ(backup.getPixel(3, 3), pattern(3, 3));
    // The backup takes the frame's current colour table and keeps its own backup table.
    qv::TRGBTable8 table = *frame().getRgbTablePtr();
    table[5] = {1, 2, 3, 0};
    frame().getRgbTablePtr()->swap(table);
    const qv::TRGBTable8 backupTableBefore = *FProject->getPlaneBackupFrame(kColour)->getBackupRgbTablePtr();
    (*frame().getBackupRgbTablePtr())[5] = {9, 9, 9, 0};
    FProject->backupActiveFrameData(qv::TRectangle::fromValues(0, 0, 1, 1));
    EXPECT_EQ((*FProject->getPlaneBackupFrame(kColour)->getRgbTablePtr())[5],
              (qv::TRGBTableEntry{1, 2, 3, 0}));
    EXPECT_TRUE(qv::apGlobalDefinitions::rgbTablesEqual(
        *FProject->getPlaneBackupFrame(kColour)->getBackupRgbTablePtr(), backupTableBefore));
    // Backing up the alpha plane while alpha is off does nothing.
    FProject->backupActiveFrameData(kAlpha);
    EXPECT_EQ(FProject->getPlaneBackupFrame(kAlpha), nullptr);
    // Switching frames backs up the new active frame.
    paintPattern(kColour, 2);
    FProject->setActiveFrameIndex(2);
    EXPECT_EQ(FProject->getPlaneBackupFrame(kColour)->getPixel(3, 2), pattern(3, 2));
    // With alpha on the backup appears and has the picture's size.
    withAlpha();
    FProject->backupActiveFrameData();
    ASSERT_NE(FProject->getPlaneBackupFrame(kAlpha), nullptr);
    EXPECT_EQ(FProject->getPlaneBackupFrame(kAlpha)->getRectangle(), FProject->getSizeAsRectangle());
}

// A modification event for frame 2, which is not active, leaves the backup alone; an event for the
// active frame refreshes it, picking up the 99.
TEST_F(TProjectBackupTest, frameModificationEventsRefreshTheBackupOfTheActiveFrame) {
    paintPattern();
    FProject->backupActiveFrameData();
    frame().setPixel(4, 4, 99);
    frame(kColour, 2).setPixel(4, 4, 98);
    qv::getAppEventQueue()->process(
        qv::TFrameModificationEvent::createForFrame(FProject.get(), FProject->getActiveLayerId(), 2));
    EXPECT_EQ(FProject->getPlaneBackupFrame(kColour)->getPixel(4, 4), pattern(4, 4));
    auto other = qv::TFrameModificationEvent::createForActiveFrame(FProject.get());
    qv::getAppEventQueue()->process(std::move(other));
    EXPECT_EQ(FProject->getPlaneBackupFrame(kColour)->getPixel(4, 4), 99);
}

// With no selection nothing is restored. With two selected pixels, every other pixel inside the
// rectangle comes back from the backup; the rectangle reaches past the picture and is clipped to
// it.
TEST_F(TProjectBackupTest, restoringOutsideTheSelectionKeepsTheSelectedPixels) {
    paintPattern();
    FProject->backupActiveFrameData();
    frame().fill(50);
    // Without a selection nothing happens.
    FProject->restoreNotInPixelSelection(1, FProject->getSizeAsRectangle());
    EXPECT_EQ(frame().getPixel(0, 0), 50);
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    qv::TBooleanMap& mask = *FProject->getPixelSelection().getMap();
    mask.clear();
    mask.setValue(2, 2);
    mask.setValue(3, 2);
    FProject->restoreNotInPixelSelection(1, qv::TRectangle::fromValues(-2, -2, 20, 20));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(frame().getPixel(x, y), mask.getValue(x, y) ? 50 : pattern(x, y)) << x << "," << y;
}

// A value of -1 leaves that plane as it is, so clearFrame(1, -1, 5) only fills alpha. With a
// selection only the selected pixel changes. With a fixed background the frame gets the background
// back and the given values are not used.
TEST_F(TProjectBackupTest, clearingAFrame) {
    withAlpha();
    frame(kColour).fill(3);
    frame(kAlpha).fill(4);
    FProject->clearFrame(1, -1, 5);
    EXPECT_EQ(frame(kColour).getPixel(0, 0), 3);
    EXPECT_EQ(frame(kAlpha).getPixel(7, 5), 5);
    // Limited to the selection.
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    FProject->getPixelSelection().getMap()->clear();
    FProject->getPixelSelection().getMap()->setValue(1, 1);
    FProject->clearFrame(1, 9, -1);
    EXPECT_EQ(frame(kColour).getPixel(1, 1), 9);
    EXPECT_EQ(frame(kColour).getPixel(0, 0), 3);
    FProject->enablePixelSelection(false);
    // With a fixed background the frame gets the background back.
    paintPattern(kColour);
    ASSERT_TRUE(FProject->fixBackGround(true));
    EXPECT_TRUE(FProject->isBackgroundFixed());
    frame(kColour).fill(0);
    FProject->clearFrame(1, 9, 9);
    EXPECT_EQ(frame(kColour).getPixel(5, 3), pattern(5, 3));
    EXPECT_TRUE(FProject->fixBackGround(false));
    EXPECT_FALSE(FProject->isBackgroundFixed());
}

// Restores four pixels of row 3 from x = 2 where the mask is set: x = 2, 4 and 5 come back while x
// = 3 stays 0. The second call writes into a buffer instead, starting at x = -2; slot 0 lies left
// of the picture and stays 0, slots 2 and 3 get pixels (0, 1) and (1, 1).
TEST_F(TProjectBackupTest, restoringTheFixedBackgroundRowWise) {
    paintPattern();
    ASSERT_TRUE(FProject->fixBackGround(true));
    frame().fill(0);
    const uint8_t maskData[4] = {1, 0, 1, 1};
    FProject->restoreBackground(2, 3, 4, maskData, 0);
    EXPECT_EQ(frame().getPixel(2, 3), pattern(2, 3));
    EXPECT_EQ(frame().getPixel(3, 3), 0);
    EXPECT_EQ(frame().getPixel(5, 3), pattern(5, 3));
    uint8_t colours[4] = {0, 0, 0, 0};
    FProject->restoreBackground(-2, 1, 4, maskData, 0, colours, nullptr);
    EXPECT_EQ(colours[0], 0); // left of the picture
    EXPECT_EQ(colours[2], pattern(0, 1));
    EXPECT_EQ(colours[3], pattern(1, 1));
}

// Without a spare frame, copying fails and leaves the frame untouched. A new spare frame is filled
// with the layer's transparent colour 4 and has no alpha plane. A swap exchanges frame and spare,
// and as a history operation undo and redo repeat the swap. A group layer or frame 3 of two is
// refused.
TEST_F(TProjectBackupTest, theSpareFrame) {
    paintPattern();
    qv::TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    // Missing spare frame: reported, frame unchanged.
    EXPECT_EQ(FProject->getSpareFrame(kColour), nullptr);
    EXPECT_FALSE(FProject->copySpareFrameToFrame(layer, 1));
    EXPECT_EQ(frame().getPixel(3, 3), pattern(3, 3));
    EXPECT_FALSE(FProject->isSpareFrameEnabled());

    layer->setTransparentColor(4);
    ASSERT_TRUE(FProject->createSpareFrame());
    ASSERT_NE(FProject->getSpareFrame(kColour), nullptr);
    EXPECT_EQ(FProject->getSpareFrame(kColour)->getPixel(3, 3), 4);
    EXPECT_EQ(FProject->getSpareFrame(kAlpha), nullptr);

    ASSERT_TRUE(FProject->swapFrameWithSpareFrame(layer, 1));
    EXPECT_EQ(frame().getPixel(3, 3), 4);
    EXPECT_EQ(FProject->getSpareFrame(kColour)->getPixel(3, 3), pattern(3, 3));
    // The swap recorded as an operation is its own undo.
    qv::TOperationHistory& history = FProject->getOperationHistory();
    history.append(std::make_unique<qv::TSimpleOperation>(&history, "", layer->getId(), 1, 1,
                                                          qv::TSimpleOperationType::sotSpareFrameSwap));
    history.undo(nullptr);
    EXPECT_EQ(frame().getPixel(3, 3), pattern(3, 3));
    history.redo(nullptr);
    EXPECT_EQ(frame().getPixel(3, 3), 4);

    ASSERT_TRUE(FProject->copySpareFrameToFrame(layer, 2));
    EXPECT_EQ(frame(kColour, 2).getPixel(3, 3), pattern(3, 3));
    ASSERT_TRUE(FProject->copyFrameToSpareFrame(layer, 1));
    EXPECT_EQ(FProject->getSpareFrame(kColour)->getPixel(3, 3), 4);
    qv::TProjectLayer* group = FProject->getLayerStack().appendLayer(TLayerType::ltGroup);
    EXPECT_FALSE(FProject->swapFrameWithSpareFrame(group, 1));
    EXPECT_FALSE(FProject->copySpareFrameToFrame(layer, 3));
    FProject->deleteSpareFrame();
    EXPECT_FALSE(FProject->isSpareFrameEnabled());
}

// A stencil entry for the value at (1, 1) turns the selection on with every pixel of that value
// left out, so (1, 1) is unselected and (2, 1) selected. Once that entry is cleared, applying
// again switches the selection off even though the stencil is still flagged enabled.
TEST_F(TProjectBackupTest, aStencilWithoutEntriesSwitchesTheSelectionOff) {
    paintPattern();
    FProject->backupActiveFrameData();
    FProject->getStencil().setStencil(uint8_t(pattern(1, 1)));
    FProject->applyStencilToMask();
    ASSERT_TRUE(FProject->isPixelSelectionEnabled());
    const qv::TBooleanMap& mask = *FProject->getPixelSelection().getMap();
    EXPECT_FALSE(mask.getValue(1, 1));
    EXPECT_TRUE(mask.getValue(2, 1));
    FProject->getStencil().clearStencil(uint8_t(pattern(1, 1)));
    FProject->getStencil().setEnabled(true); // the cache still says enabled
    FProject->applyStencilToMask();
    EXPECT_FALSE(FProject->isPixelSelectionEnabled());
}

// Growing to four frames copies frame 1's delay of 70 to the new frames, and shrinking to two
// moves active frame 4 to 2. Zero or negative sides, zero frames, more than kMaxFrameCount frames
// and a width of 32769 are refused, leaving 40 × 30 with two frames.
TEST_F(TProjectTest, setSizeResizesEveryPartAndRefusesImpossibleSizes) {
    TProject& p = *FProject;
    p.delays[1] = 70;
    ASSERT_TRUE(p.setSize(40, 30, 4));
    EXPECT_EQ(p.getWidth(), 40);
    EXPECT_EQ(p.getHeight(), 30);
    EXPECT_EQ(p.getFrameCount(), 4);
    EXPECT_EQ(p.getTimeLine().getFrameCount(), 4);
    EXPECT_EQ(p.getModificationMap().getWidth(), 40);
    EXPECT_EQ(p.delays[4], 70);
    EXPECT_EQ(p.getLayerStack().getLayer(0)->getFramePlanes()->getHeight(), 30);
    p.setActiveFrameIndex(4);
    ASSERT_TRUE(p.setSize(40, 30, 2));
    EXPECT_EQ(p.getActiveFrameIndex(), 2);
    const struct {
        int32_t width, height, frames;
    } refused[] = {{0, 5, 1}, {5, -1, 1}, {5, 5, 0}, {5, 5, TProject::kMaxFrameCount + 1}, {32769, 5, 1}};
    for (const auto& r : refused) {
        EXPECT_FALSE(p.setSize(r.width, r.height, r.frames));
        EXPECT_EQ(p.getWidth(), 40);
        EXPECT_EQ(p.getFrameCount(), 2);
    }
}

// Turning alpha on adds an alpha plane to every layer, including the appended one, and creates an
// alpha backup frame; turning it off removes the plane from every layer.
TEST_F(TProjectTest, enableAlphaSwitchesThePlaneOfEveryLayer) {
    TProject& p = *FProject;
    p.getLayerStack().appendLayer(TLayerType::ltMultiFrame);
    ASSERT_TRUE(p.enableAlpha(true, 8));
    EXPECT_TRUE(p.isAlphaEnabled());
    for (const auto& layer : p.getLayerStack().getLayers())
        EXPECT_TRUE(layer->getFramePlanes()->contains(kAlpha));
    EXPECT_NE(p.getPlaneBackupFrame(kAlpha), nullptr);
    ASSERT_TRUE(p.enableAlpha(false, 8));
    EXPECT_FALSE(p.isAlphaEnabled());
    for (const auto& layer : p.getLayerStack().getLayers())
        EXPECT_FALSE(layer->getFramePlanes()->contains(kAlpha));
}

} // namespace

} // namespace qvtest_project

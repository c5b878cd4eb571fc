/*
 * Tests project playback (forward, backward, loops, ping-pong and colour cycling) against fake
 * clock, display, keys and audio services installed through setPlaybackServices. Time moves only
 * when the playback waits or when the fake display charges a drawing cost. Each wait runs the
 * test's message handler at every step, so a test can press Escape, request a stop or even free
 * the project at a chosen time. The display records every frame shown, with its time and whether
 * playback was running, and the active frame's palette at each redraw. The tests compare these
 * records with reference computations: deadlines from accumulated delays with a 20 ms floor,
 * dropped late frames, palette rotation per tick, and sound start frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvScratchFolderTest.h"
#include "toolwindows/apProjectPlayback.h"

namespace qv {
namespace {

// A stopwatch of its own time: waits advance it in steps of the message
// interval and run the test's message handler at each step, as window
// events would run during a real wait.
class TPlaybackFakeClock final : public IPlaybackClock {
public:
    // State shared by the fixture, the display and every clock that createClock makes: the current
    // time, the message handler, the Escape probe and the count of waits.
    struct TShared {
        int64_t now = 0;
        std::function<void()> onMessages;
        std::function<bool()> escapeDown;
        int32_t waits = 0;
    };
    explicit TPlaybackFakeClock(std::shared_ptr<TShared> shared) : FShared(std::move(shared)) {}
    // The start is remembered against the shared time, so elapsed time is relative to this clock's
    // own start.
    void start() override {
        FStart = FShared->now;
        FRunning = true;
    }
    void stop() override {
        // Stopping freezes the elapsed time, so getMs keeps reporting it after the stop.
        if (FRunning) FStopped = FShared->now - FStart;
        FRunning = false;
    }
    bool isRunning() const override { return FRunning; }
    int64_t getMs() const override { return FRunning ? FShared->now - FStart : FStopped; }
    // The target is measured from this clock's start. The handler runs once before the loop, even
    // when the target has already passed, and again after each step. The loop ends early when the
    // clock is destroyed, when the clock is stopped, or when Escape is down and stopOnEscape is
    // set.
    void waitUntil(int64_t targetMs, bool stopOnEscape, int32_t messageInterval) override {
        ++FShared->waits;
        // Copies: the handler may free this clock's playback.
        const std::shared_ptr<TShared> shared = FShared;
        const int64_t start = FStart;
        bool* running = &FRunning;
        // The token is a shared_ptr copy, so it outlives this clock, and the destructor sets it
        // false.
        auto alive = FAliveToken;
        if (shared->onMessages) shared->onMessages();
        // *alive is tested first, so once the clock is destroyed the pointer into its FRunning is
        // never read.
        while (*alive && *running && shared->now - start < targetMs &&
               !(stopOnEscape && shared->escapeDown && shared->escapeDown())) {
            // The last step lands exactly on the target. For example, a target of 25 with interval
            // 10 from a start at 0 steps the time to 10, 20 and 25.
            shared->now += std::min<int64_t>(messageInterval, targetMs - (shared->now - start));
            if (shared->onMessages) shared->onMessages();
        }
    }
    ~TPlaybackFakeClock() override { *FAliveToken = false; }

private:
    std::shared_ptr<TShared> FShared;
    int64_t FStart = 0;
    int64_t FStopped = 0;
    bool FRunning = false;
    std::shared_ptr<bool> FAliveToken = std::make_shared<bool>(true);
};

// One record per showPlaybackFrame call. running is true when the project's playback frame was
// above 0 at that moment.
struct TShownPlaybackFrame {
    int32_t frame;
    int64_t ms;
    bool running;
};

class TPlaybackFakeDisplay final : public IPlaybackDisplay {
public:
    explicit TPlaybackFakeDisplay(std::shared_ptr<TPlaybackFakeClock::TShared> clock)
        : FClock(std::move(clock)) {}
    void showPlaybackFrame(TProject& project, int32_t frameIndex) override {
        // A frame of the running playback, not the redraw of the active frame after a stop.
        shown.push_back({frameIndex, FClock->now, project.getPlaybackFrame() > 0});
        // Adding the drawing cost to the clock makes later deadlines pass while frames are drawn.
        FClock->now += drawCostMs;
        if (onShow) onShow(frameIndex);
    }
    // Stores the active frame's colour table with the time, which lets the colour-cycling tests
    // see the rotation at each redraw.
    void redrawAllViews(TProject& project) override {
        const TFrame* frame = project.getCurrentLayerPlanes()->getFrame(TFrameContainerType::fctIndexedColor,
                                                                        project.getActiveFrameIndex());
        redraws.push_back({FClock->now, *frame->getRgbTablePtr()});
    }

    std::vector<TShownPlaybackFrame> shown;
    struct TRedraw {
        int64_t ms;
        TRGBTable8 table;
    };
    std::vector<TRedraw> redraws;
    int64_t drawCostMs = 0;
    std::function<void(int32_t)> onShow;

private:
    std::shared_ptr<TPlaybackFakeClock::TShared> FClock;
};

class TPlaybackFakeKeys final : public IPlaybackKeys {
public:
    // With no Escape function set, Escape is never down.
    bool isEscapeDown() const override { return escape && escape(); }
    bool isShiftDown() const override { return shift; }
    std::function<bool()> escape;
    bool shift = false;
};

class TPlaybackFakeAudio final : public IPlaybackAudio {
public:
    // play() records the project's playback frame at that moment, or -1 when no project exists.
    explicit TPlaybackFakeAudio(std::function<int32_t()> playbackFrame)
        : FPlaybackFrame(std::move(playbackFrame)) {}
    // A non-empty openError is returned as the open's error text, and the decoder-failure case
    // expects it to be reported.
    std::string open(const std::filesystem::path& file) override {
        opened.push_back(file);
        FPlaying = false;
        return openError;
    }
    std::string play() override {
        startedAtFrame.push_back(FPlaybackFrame());
        FPlaying = true;
        return {};
    }
    std::string rewind() override {
        ++rewinds;
        FPlaying = false;
        return {};
    }
    void stop() override { FPlaying = false; }
    bool isBusy() const override { return FPlaying; }
    bool isPlaying() const override { return FPlaying; }

    std::vector<std::filesystem::path> opened;
    std::vector<int32_t> startedAtFrame;
    int32_t rewinds = 0;
    std::string openError;

private:
    std::function<int32_t()> FPlaybackFrame;
    bool FPlaying = false;
};

class TProjectPlaybackTest : public qvtest::TScratchFolderTest {
protected:
    void SetUp() override {
        // Presets, options and project-part factories are global, so they are saved here and
        // restored in TearDown.
        FSavedPresets = appPresets;
        FSavedOptions = appOptions;
        FSavedFactories = getProjectPartFactories();
        // Without the playback project part, makeProject's check that the project has a playback
        // would fail.
        registerPlaybackProjectPart();
        clock = std::make_shared<TPlaybackFakeClock::TShared>();
        display = std::make_unique<TPlaybackFakeDisplay>(clock);
        clock->escapeDown = [this] { return keys.isEscapeDown(); };
        audio = std::make_unique<TPlaybackFakeAudio>(
            [this] { return project ? project->getPlaybackFrame() : -1; });
        TPlaybackServices services;
        // Every clock made shares the same TShared, so time runs on across clocks and across
        // rounds of a test.
        services.createClock = [this] { return std::make_unique<TPlaybackFakeClock>(clock); };
        services.display = display.get();
        services.keys = &keys;
        services.audio = audio.get();
        // Each reported error must be shown for 20000 ms.
        services.notifyError = [this](const std::string& text, int32_t ms) {
            notifications.push_back(text);
            EXPECT_EQ(ms, 20000);
        };
        setPlaybackServices(services);
    }
    void TearDown() override {
        // The project is freed while the fake services still exist, and the services are cleared
        // afterwards.
        project.reset();
        setPlaybackServices({});
        setProjectPartFactories(FSavedFactories);
        appPresets = FSavedPresets;
        appOptions = FSavedOptions;
    }

    // Delays cycle through the list. For example, {20} gives every frame 20, and no list gives
    // 100. The project is then marked saved, so later checks can see whether playback changed that
    // mark.
    void makeProject(int32_t frames, std::vector<uint16_t> delays = {}) {
        project = std::make_unique<TProject>();
        ASSERT_TRUE(project->setSize(4, 3, frames));
        for (int32_t f = 1; f <= frames; ++f)
            project->delays[size_t(f)] = delays.empty() ? 100 : delays[size_t(f - 1) % delays.size()];
        ASSERT_NE(project->getPlayback(), nullptr);
        project->setUnsavedChanges(false);
    }
    TProjectPlayback& playback() { return *project->getPlayback(); }
    // The end is widened to the last frame before the start is set and the end narrowed. The
    // asserts confirm that both ends took.
    void setRange(int32_t start, int32_t end) {
        TTimeLine& timeLine = project->getTimeLine();
        timeLine.setPlaybackEndFrame(project->getFrameCount());
        timeLine.setPlaybackStartFrame(start);
        timeLine.setPlaybackEndFrame(end);
        ASSERT_EQ(timeLine.getPlaybackRangeStart(), start);
        ASSERT_EQ(timeLine.getPlaybackRangeEnd(), end);
    }
    // The frames shown while playback ran (not the redraw after the stop).
    std::vector<int32_t> playedFrames() const {
        std::vector<int32_t> frames;
        for (const TShownPlaybackFrame& shown : display->shown)
            if (shown.running) frames.push_back(shown.frame);
        return frames;
    }
    // Escape goes down once this many frames were shown while playing.
    void pressEscapeAfter(size_t frames) {
        // Escape is derived from the recorded frames, so it goes down exactly after the given
        // number of frames was shown while running.
        keys.escape = [this, frames] { return playedFrames().size() >= frames; };
    }

    std::shared_ptr<TPlaybackFakeClock::TShared> clock;
    std::unique_ptr<TPlaybackFakeDisplay> display;
    TPlaybackFakeKeys keys;
    std::unique_ptr<TPlaybackFakeAudio> audio;
    std::vector<std::string> notifications;
    std::unique_ptr<TProject> project;

private:
    TAppPresets FSavedPresets;
    TAppOptions FSavedOptions;
    TProjectPartFactories FSavedFactories;
};

// Reference: frame i is due at the sum of the played delays before it and
// drawn when that time has not passed yet.
TEST_F(TProjectPlaybackTest, framesStartAtAccumulatedDeadlinesWithTheTwentyMillisecondFloor) {
    // A quarter of the random delays are below 20, so the floor is exercised.
    std::mt19937 random(68);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint16_t> delays;
        const int32_t frames = 2 + int32_t(random() % 9);
        for (int32_t f = 0; f < frames; ++f)
            delays.push_back(uint16_t(random() % 4 == 0 ? random() % 20 : random() % 300));
        makeProject(frames, delays);
        display->shown.clear();
        // Each round starts at a different clock time, and every expectation is taken relative to
        // that origin.
        clock->now = 1000 * round;
        const int64_t origin = clock->now;
        playback().playForward();
        ASSERT_EQ(playedFrames().size(), size_t(frames));
        int64_t due = 0;
        for (int32_t f = 1; f <= frames; ++f) {
            EXPECT_EQ(display->shown[size_t(f - 1)].frame, f);
            // Frame f is shown at the sum of max(delay, 20) over the frames before it.
            EXPECT_EQ(display->shown[size_t(f - 1)].ms - origin, due) << "frame " << f;
            due += std::max<int32_t>(delays[size_t(f - 1)], 20);
        }
        // The last frame is waited for too.
        EXPECT_EQ(clock->now - origin, due);
        EXPECT_FALSE(playback().isAnimationRunning());
        EXPECT_FALSE(project->isPlaybackRunning());
        EXPECT_EQ(project->getPlaybackFrame(), -1);
    }
}

TEST_F(TProjectPlaybackTest, delaysBelowTwentyPlayAtTwenty) {
    // Delays 0, 5 and 19 all become 20-ms gaps.
    makeProject(3, {0, 5, 19});
    playback().playForward();
    ASSERT_EQ(playedFrames(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(display->shown[1].ms - display->shown[0].ms, 20);
    EXPECT_EQ(display->shown[2].ms - display->shown[1].ms, 20);
}

TEST_F(TProjectPlaybackTest, lateFramesAreDroppedAndTheFirstFutureOneIsOnTime) {
    // Every deadline is 20 ms apart, and each drawing costs 100 ms.
    makeProject(12, {20});
    display->drawCostMs = 100;
    playback().playForward();
    // Reference: deadlines 20, 40, ...; each drawing ends 100 ms after it starts.
    std::vector<int32_t> expected;
    int64_t now = 0, deadline = 0;
    for (int32_t f = 1; f <= 12; ++f) {
        deadline += 20;
        if (deadline < now) continue;
        expected.push_back(f);
        now += 100;
        now = std::max(now, deadline);
    }
    EXPECT_EQ(playedFrames(), expected);
    // Trace: frame 1 is drawn and the time becomes 100. Frames 2 to 4 are due at 40, 60 and 80 and
    // are dropped. Frame 5 is due at 100 and drawn, and the time becomes 200. Frames 6 to 9 are
    // dropped. Frame 10 is due at 200 and drawn. Frames 11 and 12 are due at 220 and 240, after
    // the time of 300, and are dropped.
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1, 5, 10}));
    // Frame 5 is due at 100 and drawn at 100: on time.
    EXPECT_EQ(display->shown[1].ms, 100);
}

TEST_F(TProjectPlaybackTest, forwardPlayEndsOnTheFrameAfterTheRangeOrKeepsTheActiveOne) {
    struct TCase {
        int32_t start, end;
        bool autoRewind;
        int32_t expectedActive;
    };
    // Range 3..5 without rewind activates frame 6. Range 3..10 ends on the last frame, which has
    // no frame after it, so active frame 2 stays. With auto-rewind, frame 2 stays as well.
    for (const TCase& c : {TCase{3, 5, false, 6}, TCase{3, 10, false, 2}, TCase{3, 5, true, 2}}) {
        makeProject(10);
        project->setActiveFrameIndex(2);
        setRange(c.start, c.end);
        appPresets.autoRewindAfterPlaybackStop = c.autoRewind;
        display->shown.clear();
        playback().playForward();
        std::vector<int32_t> range;
        for (int32_t f = c.start; f <= c.end; ++f)
            range.push_back(f);
        EXPECT_EQ(playedFrames(), range);
        EXPECT_EQ(project->getActiveFrameIndex(), c.expectedActive) << c.start << ".." << c.end;
        // The views show the active frame again.
        EXPECT_EQ(display->shown.back().frame, c.expectedActive);
        EXPECT_FALSE(display->shown.back().running);
    }
}

// Backward play ends on the frame before the range, frame 3.
TEST_F(TProjectPlaybackTest, backwardPlayRunsTheRangeDownwards) {
    makeProject(10);
    setRange(4, 7);
    appPresets.autoRewindAfterPlaybackStop = false;
    playback().playBackward();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{7, 6, 5, 4}));
    EXPECT_EQ(project->getActiveFrameIndex(), 3);
}

TEST_F(TProjectPlaybackTest, escapeActivatesTheNextFrameUnlessShiftOrAutoRewind) {
    struct TCase {
        bool shift, autoRewind;
        int32_t expectedActive;
    };
    // Only with neither Shift nor auto-rewind does the frame after the last one shown (4) become
    // active. Otherwise the frame active before play (1) stays.
    for (const TCase& c :
         {TCase{false, false, 4}, TCase{true, false, 1}, TCase{true, true, 1}, TCase{false, true, 1}}) {
        // Mode 0 is a forward loop and mode 1 is ping-pong, and both must end the same way.
        for (int mode = 0; mode < 2; ++mode) {
            makeProject(8);
            appPresets.autoRewindAfterPlaybackStop = c.autoRewind;
            keys.shift = c.shift;
            display->shown.clear();
            pressEscapeAfter(3);
            if (mode == 0)
                playback().loopForward();
            else
                playback().playPingPong();
            EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1, 2, 3}));
            EXPECT_EQ(project->getActiveFrameIndex(), c.expectedActive)
                << "shift " << c.shift << " auto-rewind " << c.autoRewind << " mode " << mode;
            EXPECT_FALSE(playback().isAnimationRunning());
            EXPECT_EQ(project->getPlaybackFrame(), -1);
        }
    }
}

TEST_F(TProjectPlaybackTest, loopsWrapAtTheRangeEnds) {
    makeProject(6);
    setRange(2, 4);
    // Range 2..4 wraps back to its start, and the seventh frame shown is 2 again.
    pressEscapeAfter(7);
    playback().loopForward();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{2, 3, 4, 2, 3, 4, 2}));
    display->shown.clear();
    pressEscapeAfter(7);
    playback().loopBackward();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{4, 3, 2, 4, 3, 2, 4}));
}

TEST_F(TProjectPlaybackTest, pingPongShowsEachEndOncePerTurn) {
    makeProject(6);
    setRange(1, 4);
    pressEscapeAfter(13);
    playback().playPingPong();
    // Each turn shows an end frame once: 4 is followed by 3, not by 4 again.
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 3, 2, 1}));
}

// A range of one frame keeps showing that frame at its 40-ms delay until Escape is pressed.
TEST_F(TProjectPlaybackTest, pingPongOverOneFrameShowsItAtItsDelayAndEndsOnEscape) {
    makeProject(5, {40});
    setRange(2, 2);
    pressEscapeAfter(4);
    playback().playPingPong();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{2, 2, 2, 2}));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(display->shown[i].ms - display->shown[i - 1].ms, 40);
    EXPECT_FALSE(playback().isAnimationRunning());
}

TEST_F(TProjectPlaybackTest, pingPongOverOneFrameEndsOnAStopRequest) {
    makeProject(5, {40});
    setRange(3, 3);
    // The stop comes at 500 ms, after at least twelve 40-ms frames.
    clock->onMessages = [this] {
        if (clock->now >= 500 && playback().isAnimationRunning()) playback().stopPlayBack(true);
    };
    playback().playPingPong();
    EXPECT_FALSE(playback().isAnimationRunning());
    EXPECT_EQ(project->getActiveFrameIndex(), 3);
    EXPECT_GE(playedFrames().size(), 12u);
}

TEST_F(TProjectPlaybackTest, modesOtherThanForwardAreRefusedOnOneFrame) {
    for (int mode = 0; mode < 4; ++mode) {
        makeProject(1);
        display->shown.clear();
        // Escape is held down, so any mode that does start would end at its first check.
        keys.escape = [] { return true; };
        switch (mode) {
        case 0:
            playback().loopForward();
            break;
        case 1:
            playback().loopBackward();
            break;
        case 2:
            playback().playBackward();
            break;
        default:
            playback().playPingPong();
            break;
        }
        EXPECT_TRUE(playedFrames().empty()) << mode;
        EXPECT_FALSE(playback().isAnimationRunning());
        EXPECT_EQ(project->getActiveFrameIndex(), 1);
        // The clock is never reset between rounds, so a count of 0 shows that none of the four
        // modes waited at all.
        EXPECT_EQ(clock->waits, 0);
    }
    // Forward play shows the one frame.
    makeProject(1);
    // Escape is cleared so that forward play can show its single frame.
    keys.escape = nullptr;
    playback().playForward();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1}));
}

TEST_F(TProjectPlaybackTest, aStopRequestDuringAWaitActivatesTheFrameShown) {
    makeProject(10, {100});
    project->setActiveFrameIndex(1);
    clock->onMessages = [this] {
        // During frame 4's wait (300..400 ms).
        if (clock->now == 350 && playback().isAnimationRunning()) {
            // During the wait, the frame being shown counts as active through
            // getActiveFrameIndexWithPlayback.
            EXPECT_EQ(project->getActiveFrameIndexWithPlayback(), 4);
            playback().stopPlayBack(true);
            // The stop is only requested here. The mode stays at stopping until the playback loop
            // sees it.
            EXPECT_EQ(playback().getPlayMode(), TProjectPlayback::TPlayMode::apmStopping);
        }
    };
    playback().loopForward();
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(project->getActiveFrameIndex(), 4);
    // The time stays at 350, so nothing is waited for after the stop.
    EXPECT_EQ(clock->now, 350);
    EXPECT_FALSE(playback().isAnimationRunning());
    EXPECT_FALSE(project->isPlaybackRunning());
}

TEST_F(TProjectPlaybackTest, aStopHandlerThatFreesTheProjectEndsTheLoopSafely) {
    for (int mode = 0; mode < 3; ++mode) {
        makeProject(10, {50});
        // The handler frees the project, and with it the playback reached through it, while that
        // playback's own call is still waiting. The test expects each of the three modes to
        // return.
        clock->onMessages = [this] {
            if (clock->now >= 120 && project) {
                project->getPlayback()->stopPlayBack(true);
                project.reset();
            }
        };
        if (mode == 0)
            playback().loopForward();
        else if (mode == 1)
            playback().playPingPong();
        else
            playback().playColorCycling();
        EXPECT_EQ(project, nullptr);
        // The handler is cleared before the next round, which makes a new project.
        clock->onMessages = nullptr;
    }
}

TEST_F(TProjectPlaybackTest, loopForwardStartsTheSoundAtItsFrameAfterEveryWrap) {
    makeProject(8, {50});
    // The fake audio never reads the file, so it only has to exist for the lookup to find it.
    const std::filesystem::path sound = FFolder / "track.wav";
    std::ofstream(sound) << "RIFF";
    project->getTimeLine().getAudio().filePath = sound.string();
    project->getTimeLine().getAudio().startFrame = 5;
    // Three passes over the 8 frames.
    pressEscapeAfter(8 * 3);
    playback().loopForward();
    EXPECT_EQ(audio->opened, (std::vector<std::filesystem::path>{sound}));
    EXPECT_EQ(audio->startedAtFrame, (std::vector<int32_t>{5, 5, 5}));
    // Each wrap rewinds, the one before Escape too.
    EXPECT_EQ(audio->rewinds, 3);
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_TRUE(notifications.empty());
}

// A start frame of 50 beyond the 20 frames is played at frame 20.
TEST_F(TProjectPlaybackTest, theSoundStartFrameIsKeptWithinTheFrames) {
    makeProject(20, {50});
    const std::filesystem::path sound = FFolder / "track.wav";
    std::ofstream(sound) << "RIFF";
    project->getTimeLine().getAudio().filePath = sound.string();
    project->getTimeLine().getAudio().startFrame = 50;
    playback().playForward();
    EXPECT_EQ(audio->startedAtFrame, (std::vector<int32_t>{20}));
}

TEST_F(TProjectPlaybackTest, zeroDelaysStillStartTheSoundAtItsFrame) {
    makeProject(8, {0});
    const std::filesystem::path sound = FFolder / "track.wav";
    std::ofstream(sound) << "RIFF";
    project->getTimeLine().getAudio().filePath = sound.string();
    project->getTimeLine().getAudio().startFrame = 5;
    playback().playForward();
    EXPECT_EQ(audio->startedAtFrame, (std::vector<int32_t>{5}));
    // With all delays 0, the time before frame 5 is 0, yet the sound still starts at frame 5 and
    // not at frame 1.
    EXPECT_EQ(playback().getDelaySumBefore(5), 0);
}

TEST_F(TProjectPlaybackTest, aMissingSoundFileIsLookedForOnlyBesideTheProjectByItsBareName) {
    std::filesystem::create_directories(FFolder / "project");
    std::filesystem::create_directories(FFolder / "elsewhere");
    std::ofstream(FFolder / "elsewhere" / "secret.wav") << "RIFF";
    std::ofstream(FFolder / "project" / "beside.wav") << "RIFF";
    makeProject(3, {50});
    project->setFileName((FFolder / "project" / "anim.qvp").string());
    TAudioSettings& track = project->getTimeLine().getAudio();

    // "../elsewhere/secret.wav" from the file: only "secret.wav" beside the project counts.
    track.filePath = "../elsewhere/secret.wav";
    // Nothing is opened, and the notification quotes the path as it was stored.
    playback().playForward();
    EXPECT_TRUE(audio->opened.empty());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_NE(notifications[0].find("../elsewhere/secret.wav"), std::string::npos);

    track.filePath = "/gone/folder/beside.wav";
    // The missing folder is ignored. The bare name found beside the project is opened and written
    // back into the track.
    playback().playForward();
    ASSERT_EQ(audio->opened.size(), 1u);
    EXPECT_EQ(audio->opened[0], FFolder / "project" / "beside.wav");
    EXPECT_EQ(track.filePath, (FFolder / "project" / "beside.wav").string());

    // A folder is not a sound file.
    track.filePath = (FFolder / "elsewhere").string();
    // The folder is not opened, and a second notification is added.
    playback().playForward();
    EXPECT_EQ(audio->opened.size(), 1u);
    EXPECT_EQ(notifications.size(), 2u);

    // A muted track is not opened; a back-end error is reported and play goes on.
    track.filePath = (FFolder / "project" / "beside.wav").string();
    track.mute = true;
    // No new open happens for a muted track.
    playback().playForward();
    EXPECT_EQ(audio->opened.size(), 1u);
    track.mute = false;
    audio->openError = "decoder failed";
    audio->startedAtFrame.clear();
    display->shown.clear();
    // The open error text itself is reported. The frames still play, but play() is never called on
    // the audio.
    playback().playForward();
    EXPECT_EQ(notifications.back(), "decoder failed");
    EXPECT_EQ(playedFrames(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(audio->startedAtFrame.empty());
}

// Expected sums: before frame 4 is 0 + 10 + 30 = 40, and before 6 is all five delays, 1047. The
// stored delays are summed without the 20-ms floor, so frame 1's 0 makes the sum before frame 2
// zero.
TEST_F(TProjectPlaybackTest, delaySumsAddTheStoredDelaysBeforeTheFrame) {
    makeProject(5, {0, 10, 30, 7, 1000});
    EXPECT_EQ(playback().getDelaySumBefore(0), 0);
    EXPECT_EQ(playback().getDelaySumBefore(1), 0);
    EXPECT_EQ(playback().getDelaySumBefore(2), 0);
    EXPECT_EQ(playback().getDelaySumBefore(4), 40);
    EXPECT_EQ(playback().getDelaySumBefore(6), 1047);
    EXPECT_GE(playback().getDelaySumBefore(1'000'000), 1047);
}

class TProjectColorCyclingTest : public TProjectPlaybackTest {
protected:
    TFrame& activeColorFrame() {
        return *project->getCurrentLayerPlanes()->getFrame(TFrameContainerType::fctIndexedColor,
                                                           project->getActiveFrameIndex());
    }
    // Entry i has red i, so after a rotation the red channel tells which slot a colour came from.
    void fillPalette() {
        for (int32_t i = 0; i < 256; ++i)
            (*activeColorFrame().getRgbTablePtr())[size_t(i)] =
                TRGBTableEntry{uint8_t(i), uint8_t(255 - i), 7, 0};
    }
    // The first index may be above the last, which turns the rotation the other way.
    TGradient& addGradient(int32_t first, int32_t last, int32_t speed, bool enabled = true) {
        TGradient& gradient = *project->getGradients().addGradient();
        gradient.setRange(first, last);
        gradient.speed = speed;
        gradient.cycleEnabled = enabled;
        EXPECT_TRUE(gradient.isRangeGradient());
        return gradient;
    }
    // Escape after the clock reached the time.
    void escapeAt(int64_t ms) {
        keys.escape = [this, ms] { return clock->now >= ms; };
    }
};

// Reference: the colours between the two ends turn round by one entry per
// step, towards the last slot.
TRGBTable8 cycledReference(const TRGBTable8& table, int32_t first, int32_t last, int32_t steps) {
    // Example: ends 10 and 15 give n = 6. After one step, slot 11 takes slot 10's colour and slot
    // 10 takes slot 15's. With ends 40 and 30, slot 30 takes 31's colour and slot 40 takes 30's.
    TRGBTable8 result = table;
    const int32_t lo = std::min(first, last), hi = std::max(first, last), n = hi - lo + 1;
    for (int32_t i = 0; i < n; ++i) {
        // Towards the higher index when first < last.
        const int32_t from = first < last ? (i - steps % n + n) % n : (i + steps) % n;
        result[size_t(lo + i)] = table[size_t(lo + from)];
    }
    return result;
}

TEST_F(TProjectColorCyclingTest, speedTwentyFiveRotatesEveryFourthTickTowardsTheLastSlot) {
    makeProject(2);
    fillPalette();
    const TRGBTable8 original = *activeColorFrame().getRgbTablePtr();
    // Three gradients: 10..15 at speed 25, 40 down to 30 at speed 100, and 60..70 at speed 0.
    addGradient(10, 15, 25);
    addGradient(40, 30, 100);
    addGradient(60, 70, 0);
    escapeAt(400);
    playback().playColorCycling();
    EXPECT_FALSE(playback().isAnimationRunning());
    // Speed 100 rotates every tick, speed 25 every fourth (40 ms), speed 0 never.
    ASSERT_GE(display->redraws.size(), 39u);
    // Every redraw except the last is compared with the reference.
    for (size_t r = 0; r + 1 < display->redraws.size(); ++r) {
        const auto& redraw = display->redraws[r];
        // Ticks are 10 ms long, and the redraw at 0 ms counts as tick 1. For example, a redraw at
        // 30 ms is tick 4, which is the first rotation of the speed-25 gradient.
        const int32_t tick = int32_t(redraw.ms / 10) + 1;
        const TRGBTable8 slow = cycledReference(original, 10, 15, tick / 4);
        const TRGBTable8 fast = cycledReference(original, 40, 30, tick);
        for (int32_t i = 0; i < 256; ++i) {
            const TRGBTableEntry expected = i >= 10 && i <= 15   ? slow[size_t(i)]
                                            : i >= 30 && i <= 40 ? fast[size_t(i)]
                                                                 : original[size_t(i)];
            ASSERT_EQ(redraw.table[size_t(i)].red, expected.red) << "tick " << tick << " entry " << i;
        }
    }
    // Towards the lower index for the gradient from 40 down to 30: entry 30 takes 31's colour.
    EXPECT_EQ(display->redraws[0].table[30].red, 31);
    EXPECT_EQ(display->redraws[0].table[40].red, 30);
}

TEST_F(TProjectColorCyclingTest, cyclingLeavesThePaletteHistoryAndUnsavedMarkAlone) {
    makeProject(3);
    // Two layers sharing one palette.
    project->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
    fillPalette();
    std::vector<TRGBTable8> before;
    for (const auto& layer : project->getLayerStack().getLayers())
        if (layer->hasFrames())
            for (int32_t f = 1; f <= 3; ++f) {
                const TFrame* frame =
                    layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
                before.push_back(*frame->getRgbTablePtr());
                before.push_back(*frame->getBackupRgbTablePtr());
            }
    // A speed of 1000 cycles the whole palette for 3 seconds.
    addGradient(0, 255, 1000);
    const int32_t steps = project->getOperationHistory().getCount();
    escapeAt(3000);
    playback().playColorCycling();
    EXPECT_GT(display->redraws.size(), 250u);
    std::vector<TRGBTable8> after;
    for (const auto& layer : project->getLayerStack().getLayers())
        if (layer->hasFrames())
            for (int32_t f = 1; f <= 3; ++f) {
                const TFrame* frame =
                    layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
                after.push_back(*frame->getRgbTablePtr());
                after.push_back(*frame->getBackupRgbTablePtr());
            }
    // Every frame's colour table and backup table on both layers are unchanged after cycling. The
    // history and the saved mark are unchanged too.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    EXPECT_FALSE(project->getUnsavedChanges());
}

TEST_F(TProjectColorCyclingTest, onlyTheFirstSixtyFourGradientsCycle) {
    makeProject(2);
    fillPalette();
    // Sixty-four disabled gradients come first, so the enabled one is the 65th.
    for (int32_t g = 0; g < 64; ++g)
        addGradient(0, 1, 1, false);
    addGradient(100, 110, 100);
    escapeAt(200);
    playback().playColorCycling();
    // At most one redraw, so the 65th gradient is not cycled.
    EXPECT_TRUE(display->redraws.size() <= 1u);
    EXPECT_FALSE(playback().isAnimationRunning());
}

TEST_F(TProjectColorCyclingTest, aStopRequestEndsCyclingAndAnotherPlayIsRefusedMeanwhile) {
    makeProject(4);
    fillPalette();
    addGradient(5, 9, 50);
    clock->onMessages = [this] {
        if (clock->now == 2500) {
            // A second play while cycling runs returns at once.
            playback().loopForward();
            EXPECT_EQ(playback().getPlayMode(), TProjectPlayback::TPlayMode::apmColorCycling);
            playback().stopPlayBack(false);
        }
    };
    playback().playColorCycling();
    EXPECT_FALSE(playback().isAnimationRunning());
    // The clock stops at 2500 ms, so the stop ends cycling without further waiting.
    EXPECT_EQ(clock->now, 2500);
    // 25 passes of 100 ticks ran, each rotating every second tick.
    EXPECT_NEAR(double(display->redraws.size()), 125.0 + 1.0, 2.0);
}

} // namespace
} // namespace qv

/*
 * Plays a project's frames in real time and cycles palette colours. Clock, keys, display and audio
 * sit behind small interfaces that a TPlaybackServices record can replace; the defaults use the
 * drawing framework. Each play method is a blocking loop that shows frames at accumulated
 * deadlines, and the waits between frames let window messages run. Because those messages may
 * destroy the playback, each loop keeps shared copies of the alive flag and the clock, and returns
 * at once when the flag drops.
 */
#include "toolwindows/apProjectPlayback.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apSystemPresets.h"
#include "appframe/apSystemUtils.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingAreaView.h"
#include "canvas/apDrawingFramework.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apInputUtils.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The stopwatch of the application frame: its waits process window events.
class TPlaybackMessageClock final : public IPlaybackClock {
public:
    void start() override { FTimer.start(); }
    void stop() override { FTimer.stop(); }
    bool isRunning() const override { return FTimer.isRunning(); }
    int64_t getMs() const override { return FTimer.getMs(); }
    // The timer takes an unsigned 32-bit target, so negative targets become 0 and huge ones the
    // largest value.
    void waitUntil(int64_t targetMs, bool stopOnEscape, int32_t messageInterval) override {
        FTimer.waitUntil(static_cast<uint32_t>(std::clamp<int64_t>(targetMs, 0, UINT32_MAX)), stopOnEscape,
                         messageInterval);
    }

private:
    TMessageProcessingTimer FTimer;
};

class TPlaybackInputKeys final : public IPlaybackKeys {
public:
    bool isEscapeDown() const override { return TInputUtils::isEscapeDown(); }
    bool isShiftDown() const override { return TInputUtils::isShiftDown(); }
};

// The views of the drawing framework: the preview canvas unless the
// full-screen view is open, the work canvas when it shows playback too.
class TPlaybackFrameworkDisplay final : public IPlaybackDisplay {
public:
    void showPlaybackFrame(TProject& project, int32_t frameIndex) override {
        if (TDrawingFramework* framework = getDrawingFramework()) {
            const bool fullScreen = playbackFullScreenOpen();
            TRectangleList area;
            area.add(project.getSizeAsRectangle());
            // While the full-screen view is open, the preview canvas is skipped, and the magnify
            // canvas shows the frame even when its option is off.
            if (!fullScreen && framework->animationFrame != nullptr)
                framework->animationFrame->renderCanvas(area, area, frameIndex);
            if ((appOptions.animationPlaybackInMagnifyWindow || fullScreen) &&
                framework->magnifyFrame != nullptr)
                framework->magnifyFrame->renderCanvas(area, area, frameIndex);
        }
        // The animation settings are refreshed after every frame, then the preview title if a
        // handler is set.
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings}));
        if (getPlaybackServices().updatePreviewTitle) getPlaybackServices().updatePreviewTitle();
    }
    void redrawAllViews(TProject&) override {
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumAll);
    }

private:
    static bool playbackFullScreenOpen() {
        const auto& query = getPlaybackServices().isFullScreenOpen;
        // An unset callback counts as not open.
        return query && query();
    }
};

TPlaybackServices& playbackServices() {
    // A function-local static, built on first use, so getters and setters work before anything
    // else has set it up.
    static TPlaybackServices services;
    return services;
}

TPlaybackFrameworkDisplay& defaultPlaybackDisplay() {
    static TPlaybackFrameworkDisplay display;
    return display;
}

TPlaybackInputKeys& defaultPlaybackKeys() {
    static TPlaybackInputKeys keys;
    return keys;
}

IPlaybackDisplay& playbackDisplay() {
    IPlaybackDisplay* display = playbackServices().display;
    // An injected display wins. It is only referenced, never owned, so it must outlive its
    // registration.
    return display != nullptr ? *display : defaultPlaybackDisplay();
}

IPlaybackKeys& playbackKeys() {
    IPlaybackKeys* keys = playbackServices().keys;
    return keys != nullptr ? *keys : defaultPlaybackKeys();
}

std::unique_ptr<IPlaybackClock> newPlaybackClock() {
    // A creation hook, when set, replaces the message-processing stopwatch.
    if (playbackServices().createClock) return playbackServices().createClock();
    return std::make_unique<TPlaybackMessageClock>();
}

bool isPlaybackAudioFile(const fs::path& path) {
    std::error_code error;
    // The error_code overload answers false for a missing or unreadable path instead of throwing.
    return !path.empty() && fs::is_regular_file(path, error);
}

// Moves the colour at last to first; the colours from first up to the one
// before last move one entry towards last.
void rotateCycledColors(TRGBTable8& table, int32_t first, int32_t last) {
    if (first == last) return;
    const TRGBTableEntry moved = table[size_t(last)];
    // Example with first 2 and last 5: entries 2..4 move up to 3..5, and the old entry 5 lands at
    // 2.
    if (first < last) {
        for (int32_t i = last; i > first; --i)
            table[size_t(i)] = table[size_t(i - 1)];
    } else {
        // With first 5 and last 2, entries 3..5 move down to 2..4, and the old entry 2 lands at 5.
        for (int32_t i = last; i < first; ++i)
            table[size_t(i)] = table[size_t(i + 1)];
    }
    table[size_t(first)] = moved;
}

} // namespace

void setPlaybackServices(TPlaybackServices services) {
    // The whole record is replaced, so fields left unset fall back to the defaults.
    playbackServices() = std::move(services);
}

const TPlaybackServices& getPlaybackServices() {
    return playbackServices();
}

// The clock and the alive flag are shared pointers, so running loops can hold their own copies.
TProjectPlayback::TProjectPlayback(TProject& project)
    : FProject(project), FPlaybackTimer(newPlaybackClock()), FAlive(std::make_shared<bool>(true)) {}

TProjectPlayback::~TProjectPlayback() {
    // A loop that runs further down the stack leaves its wait and returns.
    *FAlive = false;
    // Stopping the clock makes loops still on the stack see isRunning false as well.
    FPlaybackTimer->stop();
    if (FAudioOpened && playbackServices().audio != nullptr) playbackServices().audio->stop();
    // The project is left with no running playback and no playback frame.
    FProject.setPlaybackRunning(false);
    FProject.setPlaybackFrame(-1);
}

void TProjectPlayback::setMode(TPlayMode mode) {
    FPlayMode = mode;
    // Every mode except apmStop counts as running, including apmStopping and colour cycling.
    FProject.setPlaybackRunning(mode != TPlayMode::apmStop);
}

void TProjectPlayback::setPlaybackFrame(int32_t frame) {
    FProject.setPlaybackFrame(frame);
}

int64_t TProjectPlayback::getDelaySumBefore(int32_t frameIndex) const {
    // Delays are indexed from 1, and the sum is capped by the delay list's size. For delays 100,
    // 50, 200 on frames 1 to 3, frame 3 gives 150.
    const int32_t last = std::min(frameIndex - 1, int32_t(FProject.delays.size()) - 1);
    int64_t sum = 0;
    for (int32_t f = 1; f <= last; ++f)
        sum += FProject.delays[size_t(f)];
    return sum;
}

int64_t TProjectPlayback::getPlayedTimeBefore(int32_t frameIndex) const {
    const int32_t last = std::min(frameIndex - 1, int32_t(FProject.delays.size()) - 1);
    int64_t sum = 0;
    for (int32_t f = 1; f <= last; ++f)
        sum += std::max<int32_t>(FProject.delays[size_t(f)], cMinFrameDelayMs);
    return sum;
}

bool TProjectPlayback::renderPlaybackFrame(int32_t frameIndex, int64_t deadline) {
    return renderFrame(frameIndex, deadline) == TStep::sContinue;
}

TProjectPlayback::TStep TProjectPlayback::renderFrame(int32_t frameIndex, int64_t deadline) {
    // Local copies keep the flag and clock alive even if showing the frame or waiting destroys
    // this object.
    const std::shared_ptr<bool> alive = FAlive;
    const std::shared_ptr<IPlaybackClock> clock = FPlaybackTimer;
    playbackDisplay().showPlaybackFrame(FProject, frameIndex);
    if (!*alive) return TStep::sGone;
    // A deadline of 0 draws without waiting, as stopPlayBack uses.
    if (deadline > 0) {
        clock->waitUntil(deadline, true, 10);
        if (!*alive) return TStep::sGone;
    }
    // A clock stopped during the wait, for example by Escape with stopOnEscape, ends playback.
    return clock->isRunning() ? TStep::sContinue : TStep::sEnd;
}

void TProjectPlayback::stopPlayBack(bool activatePlaybackFrame) {
    // apmStopping makes a running loop's FPlayMode != mode test end it.
    if (FPlayMode != TPlayMode::apmStop) setMode(TPlayMode::apmStopping);
    FPlaybackTimer->stop();
    // The frame last shown is made active before the playback frame is cleared.
    if (activatePlaybackFrame) FProject.setActiveFrameIndex(FProject.getPlaybackFrame());
    setPlaybackFrame(-1);
    // Redraws the active frame at once, replacing the playback frame on screen.
    renderFrame(FProject.getActiveFrameIndex(), 0);
}

TProjectPlayback::TStep TProjectPlayback::playFrame(int32_t frame, int64_t& deadline, bool withAudio) {
    // A handler may have removed frames meanwhile.
    if (frame < 1 || frame > FProject.getFrameCount()) return TStep::sEnd;
    if (withAudio) startAudioWhenDue(frame);
    // Deadlines accumulate from the clock's start, so drawing time does not shift later frames.
    deadline += std::max<int32_t>(FProject.delays[size_t(frame)], cMinFrameDelayMs);
    // A frame whose deadline has passed is skipped but its time still counts, so playback catches
    // up.
    if (deadline < FPlaybackTimer->getMs()) return TStep::sContinue; // too late: not drawn
    return renderFrame(frame, deadline);
}

void TProjectPlayback::playForward() {
    runFrameMode(TPlayMode::apmPlayForward);
}

void TProjectPlayback::loopForward() {
    runFrameMode(TPlayMode::apmLoopForward);
}

void TProjectPlayback::playBackward() {
    runFrameMode(TPlayMode::apmPlayBackWard);
}

void TProjectPlayback::loopBackward() {
    runFrameMode(TPlayMode::apmLoopBackward);
}

void TProjectPlayback::playPingPong() {
    runFrameMode(TPlayMode::apmPlayPingPong);
}

void TProjectPlayback::runFrameMode(TPlayMode mode) {
    if (isAnimationRunning()) return;
    // A one-shot forward run plays even a single frame; the other modes need at least two frames.
    if (mode != TPlayMode::apmPlayForward && FProject.getFrameCount() < 2) {
        stopPlayBack(false);
        return;
    }
    // Backward modes run without audio.
    const bool withAudio = mode == TPlayMode::apmPlayForward || mode == TPlayMode::apmLoopForward ||
                           mode == TPlayMode::apmPlayPingPong;
    if (withAudio) prepareAudio();
    const std::shared_ptr<bool> alive = FAlive;
    const std::shared_ptr<IPlaybackClock> clock = FPlaybackTimer;
    TTimeLine& timeLine = FProject.getTimeLine();
    setMode(mode);
    clock->start();
    int64_t deadline = clock->getMs();
    const bool backward = mode == TPlayMode::apmPlayBackWard || mode == TPlayMode::apmLoopBackward;
    // Backward modes start at the range end; the others start at the range start.
    int32_t frame = backward ? timeLine.getPlaybackRangeEnd() : timeLine.getPlaybackRangeStart();
    setPlaybackFrame(frame);
    bool pingPongForward = true;
    bool escaped = false;
    bool shiftAtEscape = false;

    while (clock->isRunning() && FPlayMode == mode) {
        // The range may change between frames.
        const int32_t start = timeLine.getPlaybackRangeStart();
        const int32_t end = timeLine.getPlaybackRangeEnd();
        if (mode == TPlayMode::apmPlayForward) {
            // Forward: a frame below a changed range jumps to its start, and passing the end stops
            // the run.
            if (frame < start) frame = start;
            if (frame > end) break;
        } else if (mode == TPlayMode::apmPlayBackWard) {
            if (frame > end) frame = end;
            if (frame < start) break;
        }
        TStep step = TStep::sContinue;
        switch (mode) {
        case TPlayMode::apmPlayForward:
            // The post-increment shows the current frame, and frame already names the next one.
            step = playFrame(frame++, deadline, true);
            break;
        case TPlayMode::apmPlayBackWard:
            step = playFrame(frame--, deadline, false);
            break;
        case TPlayMode::apmLoopForward:
            if (frame < start || frame > end) frame = start;
            step = playFrame(frame, deadline, true);
            // Wrapping restarts the range. Audio is rewound only when the last frame ended
            // normally.
            if (++frame > end) {
                frame = start;
                if (step == TStep::sContinue) rewindAudio();
            }
            break;
        case TPlayMode::apmLoopBackward:
            if (frame < start || frame > end) frame = end;
            step = playFrame(frame, deadline, false);
            if (--frame < start) frame = end;
            break;
        case TPlayMode::apmPlayPingPong:
            // Clamped each pass because the range may change. Range 1..3 plays 1, 2, 3, 2, 1, 2
            // and so on: at either end only the direction flips, and no frame is shown in that
            // pass.
            frame = std::clamp(frame, start, end);
            if (start >= end) {
                // A range of one frame shows that frame at its delay, so that
                // the wait still processes messages.
                step = playFrame(frame, deadline, true);
            } else if (pingPongForward) {
                if (frame < end)
                    step = playFrame(frame++, deadline, true);
                else
                    pingPongForward = false;
            } else {
                if (frame > start)
                    step = playFrame(frame--, deadline, true);
                else
                    pingPongForward = true;
            }
            break;
        default:
            break;
        }
        // The object is gone, so no member may be touched.
        if (step == TStep::sGone) return;
        // After a stop request the frame shown stays the one to activate.
        if (step == TStep::sEnd || FPlayMode != mode) break;
        // Records the next frame to show, which a later stop can activate.
        setPlaybackFrame(frame);
        // Escape is checked after each frame.
        if (playbackKeys().isEscapeDown()) {
            shiftAtEscape = playbackKeys().isShiftDown();
            escaped = true;
            if (mode == TPlayMode::apmPlayPingPong) {
                // Ping-pong stops right at Escape. With Shift or the auto-rewind preset, the
                // playback frame is not made active.
                stopPlayBack(!(shiftAtEscape || appPresets.autoRewindAfterPlaybackStop));
                // stopPlayBack redraws, which may have destroyed this object.
                if (!*alive) return;
            }
            break;
        }
    }

    // Every way out of the loop that keeps the object stops audio and sets the stop mode.
    stopAudio();
    setMode(TPlayMode::apmStop);
    if (mode == TPlayMode::apmPlayPingPong) {
        // Its stop was made when Escape was seen; an outside stop made its own.
        if (!escaped && FProject.getPlaybackFrame() != -1) {
            setPlaybackFrame(-1);
            renderFrame(FProject.getActiveFrameIndex(), 0);
        }
        return;
    }
    // The other modes stop here with the same Shift and auto-rewind rule.
    stopPlayBack(!(shiftAtEscape || appPresets.autoRewindAfterPlaybackStop));
}

void TProjectPlayback::reportAudioError(const std::string& text) const {
    // A notify callback takes precedence. Otherwise an error notification is queued, and nothing
    // is reported when there is no queue.
    if (const auto& notify = playbackServices().notifyError) {
        notify(text, cAudioNotificationMs);
        return;
    }
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->enqueue(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError, text,
                                                                   cAudioNotificationMs));
}

void TProjectPlayback::prepareAudio() {
    // Both flags are reset first, so any early return below leaves no audio from an earlier run.
    FAudioPlayPending = false;
    FAudioOpened = false;
    TAudioSettings& audio = FProject.getTimeLine().getAudio();
    // No audio file, or muted audio, means silent playback with no error.
    if (!audio.hasAudioFile() || audio.mute) return;
    fs::path file = fs::path(audio.filePath);
    if (!isPlaybackAudioFile(file)) {
        // The file of that bare name beside the project file: a path from
        // the project file cannot reach anywhere else.
        const fs::path name = file.filename();
        fs::path beside;
        // Empty, "." and ".." names are rejected, and a project without a file name has no folder
        // to look in.
        if (!FProject.getFileName().empty() && !name.empty() && name != "." && name != "..")
            beside = fs::path(FProject.getFileName()).parent_path() / name;
        if (!beside.empty() && isPlaybackAudioFile(beside)) {
            // The path found is written back into the settings, so later runs use it directly.
            audio.filePath = beside.string();
            file = beside;
        } else {
            reportAudioError(
                getTextWithArguments("STRING_CONST.project.playback.audioFileMissing", {audio.filePath}));
            return;
        }
    }
    IPlaybackAudio* player = playbackServices().audio;
    if (player == nullptr) {
        reportAudioError(getText("STRING_CONST.project.playback.audioUnavailable"));
        return;
    }
    const std::string error = player->open(file);
    if (!error.empty()) {
        reportAudioError(error);
        return;
    }
    FAudioOpened = true;
    // The file is open, but playback starts only in startAudioWhenDue.
    FAudioPlayPending = true;
}

void TProjectPlayback::startAudioWhenDue(int32_t frameIndex) {
    const TAudioSettings& audio = FProject.getTimeLine().getAudio();
    if (!FAudioPlayPending || audio.mute) return;
    IPlaybackAudio* player = playbackServices().audio;
    // A busy player is skipped, and the start is tried again on the next frame while still
    // pending.
    if (player == nullptr || player->isBusy()) return;
    // A start frame from a file may lie beyond the frames.
    const int32_t startFrame = std::clamp(audio.startFrame, 1, std::max(FProject.getFrameCount(), 1));
    // Played time is compared rather than frame numbers. Starting playback at frame 5 with audio
    // start frame 3 starts the audio on the first frame; starting at frame 1 waits until frame 3's
    // time is reached.
    if (getPlayedTimeBefore(frameIndex) < getPlayedTimeBefore(startFrame)) return;
    FAudioPlayPending = false;
    const std::string error = player->play();
    if (!error.empty()) reportAudioError(error);
}

void TProjectPlayback::rewindAudio() {
    const TAudioSettings& audio = FProject.getTimeLine().getAudio();
    IPlaybackAudio* player = playbackServices().audio;
    if (!FAudioOpened || player == nullptr || !audio.hasAudioFile() || audio.mute) return;
    // Pending is set before the rewind and cleared on error, so a failed rewind triggers no play
    // attempt.
    FAudioPlayPending = true;
    const std::string error = player->rewind();
    if (!error.empty()) {
        FAudioPlayPending = false;
        reportAudioError(error);
    }
}

void TProjectPlayback::stopAudio() {
    IPlaybackAudio* player = playbackServices().audio;
    if (player == nullptr || !FAudioOpened) return;
    FAudioPlayPending = false;
    if (player->isPlaying()) player->stop();
}

void TProjectPlayback::playColorCycling() {
    if (isAnimationRunning()) return;
    TFramePlanes* planes = FProject.getCurrentLayerPlanes();
    const int32_t frameIndex = FProject.getActiveFrameIndex();
    TFrame* currentFrame =
        planes != nullptr ? planes->getFrame(TFrameContainerType::fctIndexedColor, frameIndex) : nullptr;
    // Cycling needs an indexed-colour frame at the active index on the current layer.
    if (currentFrame == nullptr) return;
    const std::shared_ptr<bool> alive = FAlive;
    const std::shared_ptr<IPlaybackClock> clock = FPlaybackTimer;
    setMode(TPlayMode::apmColorCycling);
    // The working table starts from the current frame's colours and keeps its rotations across
    // passes.
    TRGBTable8 working = *currentFrame->getRgbTablePtr();
    // Accumulators restart at 0 on every call.
    FCyclingAccumulators.fill(0);

    // The frames the cycled table goes into for one redraw.
    auto cycledFrames = [this, frameIndex]() {
        std::vector<TFrame*> frames;
        TProjectLayerStack& stack = FProject.getLayerStack();
        auto addLayer = [&](const TProjectLayer* layer) {
            if (layer == nullptr || !layer->hasFrames()) return;
            if (TFrame* frame =
                    layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, frameIndex))
                frames.push_back(frame);
        };
        // When all layers share one palette, every layer's frame gets the cycled table; otherwise
        // only the active layer's frame does.
        if (stack.isLayerColorPalettesEqual()) {
            for (const auto& layer : stack.getLayers())
                addLayer(layer.get());
        } else {
            addLayer(stack.getActiveLayerWithFrames());
        }
        return frames;
    };

    bool escape = false;
    do {
        // The clock restarts each pass, so tick deadlines count from the pass start.
        clock->start();
        for (int32_t tick = 1; tick <= cColorCyclingTicksPerPass; ++tick) {
            bool changed = false;
            const TGradientCollection& gradients = FProject.getGradients();
            // At most cMaxCycledGradients gradients are cycled, one accumulator each.
            const int32_t count = std::min(gradients.getCount(), cMaxCycledGradients);
            for (int32_t j = 0; j < count; ++j) {
                const TGradient* gradient = gradients.getGradient(j);
                if (gradient == nullptr || gradient->speed <= 0) continue;
                int32_t& accumulator = FCyclingAccumulators[size_t(j)];
                accumulator =
                    int32_t(std::min<int64_t>(int64_t(accumulator) + gradient->speed, INT32_MAX / 2));
                // Accumulation goes on even while a gradient's cycling is off or it is no range
                // gradient.
                if (!gradient->cycleEnabled || !gradient->isRangeGradient() || accumulator < 100) continue;
                // At most one step per tick; what is left over never reaches
                // a second one.
                accumulator = std::min(accumulator - 100, 99);
                const TGradientSlot* first = gradient->getFirstSlot();
                const TGradientSlot* last = gradient->getLastSlot();
                if (first == nullptr || last == nullptr) continue;
                const int32_t f = first->paletteIndex;
                const int32_t l = last->paletteIndex;
                // Entries outside the table, and ranges of a single entry, are skipped.
                if (f < 0 || f > 255 || l < 0 || l > 255 || f == l) continue;
                rotateCycledColors(working, f, l);
                changed = true;
            }
            if (changed) {
                // The cycled colours are shown, never stored: each frame gets
                // its own table back after the redraw.
                const std::vector<TFrame*> frames = cycledFrames();
                std::vector<TRGBTable8> saved;
                saved.reserve(frames.size());
                for (TFrame* frame : frames) {
                    saved.push_back(*frame->getRgbTablePtr());
                    frame->setPalette(working, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
                }
                playbackDisplay().redrawAllViews(FProject);
                for (size_t i = 0; i < frames.size(); ++i)
                    frames[i]->setPalette(saved[i], TFramePaletteStorageMode::fpsOnlyWriteCurrent);
                // Checked only after every frame has its own table back.
                if (!*alive) return;
            }
            // Each tick has a fixed deadline within the pass, and Escape can stop the clock during
            // the wait.
            clock->waitUntil(int64_t(tick) * cColorCyclingTickMs, true, 10);
            if (!*alive) return;
            escape = playbackKeys().isEscapeDown();
            if (escape || !clock->isRunning() || !isAnimationRunning()) break;
        }
    } while (!escape && clock->isRunning() && FPlayMode != TPlayMode::apmStop);
    setMode(TPlayMode::apmStop);
    // The views show the stored colours again.
    playbackDisplay().redrawAllViews(FProject);
}

namespace {

TProjectPartPtr<TProjectPlayback> createProjectPlayback(TProject& project) {
    // The part pointer carries a deleter that deletes the playback, and with it runs the
    // destructor's cleanup.
    return TProjectPartPtr<TProjectPlayback>(new TProjectPlayback(project),
                                             [](TProjectPlayback* playback) { delete playback; });
}

} // namespace

void registerPlaybackProjectPart() {
    // Read, change one entry, write back, so other factories stay as they were.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createPlayback = &createProjectPlayback;
    setProjectPartFactories(factories);
}

TProjectPlayback* getProjectPlayback(const TProject& project) {
    // Answers the project's playback part, which may be null when none was created.
    return project.getPlayback();
}

} // namespace qv

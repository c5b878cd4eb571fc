#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TProject;

// The stopwatch a playback runs on. Its waits keep the user interface alive:
// window events are processed while it waits, so a handler may stop the
// stopwatch (a stop request) or change the project in the middle of a wait.
class IPlaybackClock {
public:
    virtual ~IPlaybackClock() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Milliseconds since start.
    virtual int64_t getMs() const = 0;
    // Returns at targetMs, when stopped, or with stopOnEscape when Escape is
    // down; pending events are processed every messageInterval ms.
    virtual void waitUntil(int64_t targetMs, bool stopOnEscape, int32_t messageInterval) = 0;
};

// Where playback frames go: the preview and work views, the animation
// controls and the preview window's title.
class IPlaybackDisplay {
public:
    virtual ~IPlaybackDisplay() = default;
    // Draws the frame of the project into the views that show playback,
    // refreshes the animation controls and the preview title.
    virtual void showPlaybackFrame(TProject& project, int32_t frameIndex) = 0;
    // Colour cycling: redraws every view with the palettes as they stand.
    virtual void redrawAllViews(TProject& project) = 0;
};

// The keys that end playback.
class IPlaybackKeys {
public:
    virtual ~IPlaybackKeys() = default;
    virtual bool isEscapeDown() const = 0;
    virtual bool isShiftDown() const = 0;
};

// The sound track's player. Each call returns an error text, empty on
// success.
class IPlaybackAudio {
public:
    virtual ~IPlaybackAudio() = default;
    // Opens the file and gets it ready to play from its start at once.
    virtual std::string open(const std::filesystem::path& file) = 0;
    // Plays from where it stands (the start after open or rewind).
    virtual std::string play() = 0;
    // Pauses and goes back to the start.
    virtual std::string rewind() = 0;
    virtual void stop() = 0;
    // Playing, seeking or still opening: not to be started again.
    virtual bool isBusy() const = 0;
    virtual bool isPlaying() const = 0;
};

// The services every playback uses. The window layer installs the display
// and the audio player; the clock and keys default to the real ones.
struct TPlaybackServices {
    std::function<std::unique_ptr<IPlaybackClock>()> createClock;
    IPlaybackDisplay* display = nullptr;
    IPlaybackKeys* keys = nullptr;
    IPlaybackAudio* audio = nullptr;
    // Shows an error notification for the given time.
    std::function<void(const std::string& text, int32_t closeTimeMs)> notifyError;
    // Whether the full-screen view is open (it then shows playback instead
    // of the preview), and the preview window's title refresh.
    std::function<bool()> isFullScreenOpen;
    std::function<void()> updatePreviewTitle;
};
// Unset members fall back to the defaults: the message-processing stopwatch,
// the drawing framework's views, the keyboard state, no sound (its absence is
// reported) and the notification banner.
void setPlaybackServices(TPlaybackServices services);
const TPlaybackServices& getPlaybackServices();

// Plays the frames of one project: once forward or backward, looping forward
// or backward, ping-pong, and colour cycling of the range gradients. A play
// call returns when playback has ended; meanwhile it waits between frames in
// the clock, which processes window events: a handler in there may stop the
// playback, change delays or the playback range (read afresh for every
// frame), or even close the project, which frees this object; the loop then
// returns at once without touching it.
//
// Frames play at the accumulated deadlines of their delays (at least 20 ms
// each) from the start, so waiting never drifts; a frame whose deadline has
// passed is not drawn.
class TProjectPlayback {
public:
    enum class TPlayMode {
        apmPlayForward,
        apmPlayBackWard,
        apmPlayPingPong,
        apmLoopForward,
        apmLoopBackward,
        apmColorCycling,
        apmStopping,
        apmStop
    };

    static constexpr int32_t cMinFrameDelayMs = 20;
    static constexpr int32_t cColorCyclingTickMs = 10;
    static constexpr int32_t cColorCyclingTicksPerPass = 100;
    static constexpr int32_t cMaxCycledGradients = 64;
    static constexpr int32_t cAudioNotificationMs = 20000;

    explicit TProjectPlayback(TProject& project);
    ~TProjectPlayback();
    TProjectPlayback(const TProjectPlayback&) = delete;
    TProjectPlayback& operator=(const TProjectPlayback&) = delete;

    void playForward();
    void loopForward();
    void playBackward();
    void loopBackward();
    void playPingPong();
    // Returns at once when any playback already runs.
    void playColorCycling();

    // True also while a stop request is being carried out.
    bool isAnimationRunning() const { return FPlayMode != TPlayMode::apmStop; }
    TPlayMode getPlayMode() const { return FPlayMode; }
    // Ends the running playback after the frame being shown; with
    // activatePlaybackFrame the frame being played becomes active. The
    // views then show the active frame. May be called when nothing runs.
    void stopPlayBack(bool activatePlaybackFrame);

    // Draws one frame and waits until its deadline (none for 0); false when
    // the playback was stopped meanwhile.
    bool renderPlaybackFrame(int32_t frameIndex, int64_t deadline);
    // The sum of the stored delays of the frames before frameIndex.
    int64_t getDelaySumBefore(int32_t frameIndex) const;

private:
    enum class TStep { sContinue, sEnd, sGone };
    void runFrameMode(TPlayMode mode);
    TStep playFrame(int32_t frame, int64_t& deadline, bool withAudio);
    TStep renderFrame(int32_t frameIndex, int64_t deadline);
    // Like getDelaySumBefore, with each delay at least the 20 ms it plays.
    int64_t getPlayedTimeBefore(int32_t frameIndex) const;
    void setPlaybackFrame(int32_t frame);
    void setMode(TPlayMode mode);

    void prepareAudio();
    void startAudioWhenDue(int32_t frameIndex);
    void rewindAudio();
    void stopAudio();
    void reportAudioError(const std::string& text) const;

    TProject& FProject;
    TPlayMode FPlayMode = TPlayMode::apmStop;
    // Shared with a running loop, so that the loop can leave a wait safely
    // even when this object was freed inside it.
    std::shared_ptr<IPlaybackClock> FPlaybackTimer;
    std::shared_ptr<bool> FAlive;
    bool FAudioPlayPending = false;
    bool FAudioOpened = false;
    // The colours of the cycled palette and the gradients' progress carry
    // over between the passes of one cycling run.
    std::array<int32_t, cMaxCycledGradients> FCyclingAccumulators{};
};

// Installs the factory that gives every new project its playback.
void registerPlaybackProjectPart();

// The playback of the project; null when the project has none.
TProjectPlayback* getProjectPlayback(const TProject& project);

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "pixeldata/apItemSelection.h"

namespace qv {

class TProject;
class TItemMovement;

// A marked frame of the timeline, with its title and colour.
class TTimeLineKeyFrame {
public:
    void assign(const TTimeLineKeyFrame& other) { *this = other; }

    std::string title;
    TColorBGR color;
    bool isMain = false;
};

// The single-image file a frame was loaded from or is saved to.
class TFrameSettings {
public:
    void assign(const TFrameSettings& other) { *this = other; }
    bool hasImageFile() const { return !imageFileName.empty() && !imageFileType.empty(); }

    std::string imageFileName;
    // The format id of the file.
    std::string imageFileType;
};

// The sound played along with the animation.
class TAudioSettings {
public:
    void assign(const TAudioSettings& other) { *this = other; }
    bool hasAudioFile() const { return !filePath.empty(); }

    std::string filePath;
    // The frame at which the sound starts.
    int32_t startFrame = 1;
    bool mute = false;
};

// The per-frame information of a project that is not pixels: key frames,
// per-frame file settings, the frame selection, the playback range and the
// audio track. It follows every insertion, removal, move and reversal of
// frames. Slot f of its lists and of its selection belongs to frame f; slot 0
// is never used. Indexes beyond the lists raise std::out_of_range.
class TTimeLine {
public:
    // The colours new key frames take in turn.
    static constexpr int32_t cKeyFrameColorCount = 13;
    static TColorBGR getKeyFrameColor(int32_t colorNumber);

    // No frames yet; the project sets the frame count at once.
    explicit TTimeLine(TProject* project);
    ~TTimeLine();
    TTimeLine(const TTimeLine&) = delete;
    TTimeLine& operator=(const TTimeLine&) = delete;

    TProject* getProject() const { return FProject; }

    // Grows or shrinks the lists to numEntries frames, keeping the entries of
    // the frames that stay; new frames come without key frame or file. The
    // playback range then ends at the last frame, its start within it. A
    // count below 0 or above TProject::kMaxFrameCount raises
    // std::out_of_range and changes nothing.
    void setFrameCount(int32_t numEntries);
    int32_t getFrameCount() const { return int32_t(FKeyFrames.size()) - 1; }
    // Empties the lists (frame count -1) and clears the frame selection.
    void clear();
    // Frames, key frames, frame settings, selection flags, playback range
    // and audio of the other timeline; not the display start, the automatic
    // range frame or the focused frame.
    void assign(const TTimeLine& otherTimeLine);

    // New empty frames at position; the frames from position on move up.
    void insertEntry(int32_t position);
    void insertEntries(int32_t position, int32_t count);
    void deleteEntry(int32_t position);
    void deleteEntries(int32_t position, int32_t count);
    // Exchanges two frames with their key frames, settings and selection flags.
    void swap(int32_t idx1, int32_t idx2);
    void applyMovement(const TItemMovement& movement, bool reverse);

    // Null for a frame outside 1 .. frame count; a missing key frame is made
    // when createIfMissing is set.
    TTimeLineKeyFrame* getKeyFrame(int32_t frameIndex, bool createIfMissing);
    // The slot's key frame or null.
    TTimeLineKeyFrame* getEntry(int32_t idx) const;
    void removeKeyFrame(int32_t frameIndex);
    void removeKeyFrame(const TTimeLineKeyFrame* keyFrame);
    // Its frame, -1 when absent.
    int32_t getKeyFramePosition(const TTimeLineKeyFrame* keyFrame) const;
    // Moves the key frame to position; the key frames in between shift by one
    // toward its old place. The frame settings stay.
    void moveKeyFrame(const TTimeLineKeyFrame* keyFrame, int32_t position);
    // Clears every main flag, then sets it on keyFrame when given.
    void setMainKeyFrame(TTimeLineKeyFrame* keyFrame);
    int32_t getMainKeyFrameIndex() const;
    int32_t getNumberOfKeyFrames() const;
    // Removes the key frame of every selected or focused frame that has one,
    // and makes one for the others.
    void toggleKeyFrames();
    // The next (previous) frame with a key frame, going round the end; never
    // the start frame itself; -1 when there is none.
    int32_t findNextKeyFramedIndex(int32_t startFrame);
    int32_t findPreviousKeyFramedIndex(int32_t startFrame);

    TFrameSettings& getFrameSettings(int32_t frameIndex) const;
    void setFrameSettings(int32_t frameIndex, const TFrameSettings& settings);

    // The selected run of frames when more than one frame forms one run,
    // else the playback range.
    int32_t getSelectedRangeStart() const;
    int32_t getSelectedRangeEnd() const;
    int32_t getSelectedFrameCount() const;
    // The selected frames ascending, or the focused frame alone.
    std::vector<int32_t> getSelectedFrames() const;
    // The range that playback and frame stepping use, within 1 .. frame count.
    int32_t getPlaybackRangeStart() const;
    int32_t getPlaybackRangeEnd() const;

    void correctPlaybackFrameRange(bool resetEndFrame);
    void correctPlaybackFrameRangeOnInsert(int32_t frameToInsertBefore);
    void correctPlaybackFrameRangeOnDelete(int32_t oldFrameCount, int32_t position, int32_t count);

    int32_t getPlaybackStartFrame() const { return FPlaybackStartFrame; }
    // Cut to the frame count; an end before the new start is pushed up to it.
    void setPlaybackStartFrame(int32_t value);
    int32_t getPlaybackEndFrame() const { return FPlaybackEndFrame; }
    // Cut to the frame count; a start after the new end is pulled down to it.
    void setPlaybackEndFrame(int32_t value);

    int32_t getDisplayStartPosition() const { return FDisplayStartPosition; }
    void setDisplayStartPosition(int32_t value) { FDisplayStartPosition = value; }
    int32_t getLastAutoRangeResetFrame() const { return FLastAutoRangeResetFrame; }
    void setLastAutoRangeResetFrame(int32_t value) { FLastAutoRangeResetFrame = value; }
    TItemSelection& getSelection() { return *FSelection; }
    const TItemSelection& getSelection() const { return *FSelection; }
    TAudioSettings& getAudio() { return *FAudio; }
    const TAudioSettings& getAudio() const { return *FAudio; }

    // The frames an active floating selection spans; false while none is.
    bool getFloatingFrameRange(int32_t& first, int32_t& last) const;

private:
    void frameCountChanged();

    TProject* FProject;
    std::vector<std::unique_ptr<TTimeLineKeyFrame>> FKeyFrames;
    std::vector<std::unique_ptr<TFrameSettings>> FFrameSettings;
    // -1: to be counted.
    mutable int32_t FNumKeyFrames = -1;
    int32_t FDisplayStartPosition = 1;
    int32_t FLastAutoRangeResetFrame = -1;
    std::unique_ptr<TItemSelection> FSelection;
    int32_t FPlaybackStartFrame = 1;
    int32_t FPlaybackEndFrame = 1;
    std::unique_ptr<TAudioSettings> FAudio;
};

} // namespace qv

/*
 * Keeps the per-frame lists of a timeline in step. FKeyFrames, FFrameSettings and the selection
 * have one slot per frame plus an unused slot 0, and insert, delete, swap and applyMovement change
 * all three the same way. The key frame count is cached in FNumKeyFrames and reset to -1 whenever
 * key frames come or go. The playback start and end are adjusted after each change of the frames
 * so that the range follows them. The range getters combine the selection, the playback range and
 * the frames of an active floating selection.
 */
#include "document/project/apTimeLine.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "pixeldata/apItemMovement.h"

namespace qv {

namespace {

struct TRgb {
    int32_t red, green, blue;
};

constexpr TRgb cKeyFrameColors[TTimeLine::cKeyFrameColorCount] = {
    {207, 87, 87},  {207, 133, 87}, {207, 181, 87}, {185, 207, 87}, {137, 207, 87},
    {89, 207, 87},  {87, 207, 181}, {87, 185, 207}, {87, 137, 207}, {87, 89, 207},
    {133, 87, 207}, {181, 87, 207}, {207, 87, 185}};

// Every index error of the timeline goes through here, so callers see std::out_of_range with the
// kind of index and its value.
[[noreturn]] void raiseRange(const char* what, int32_t index) {
    throw std::out_of_range(std::string("timeline ") + what + " index out of range (" +
                            std::to_string(index) + ")");
}

} // namespace

TColorBGR TTimeLine::getKeyFrameColor(int32_t colorNumber) {
    // The double modulo keeps negative numbers in range: -1 gives (-1 + 13) % 13 = 12, and 14
    // gives 1, so the colours repeat every 13 key frames.
    const TRgb& rgb =
        cKeyFrameColors[((colorNumber % cKeyFrameColorCount) + cKeyFrameColorCount) % cKeyFrameColorCount];
    return TColorBGR::fromChannels(rgb.red, rgb.green, rgb.blue);
}

TTimeLine::TTimeLine(TProject* project)
    : FProject(project), FSelection(std::make_unique<TItemSelection>()),
      FAudio(std::make_unique<TAudioSettings>()) {}

TTimeLine::~TTimeLine() = default;

void TTimeLine::frameCountChanged() {
    // Frame changes leave the key frame count unknown until it is counted again, and forget the
    // frame of the last automatic range reset.
    FNumKeyFrames = -1;
    FLastAutoRangeResetFrame = -1;
}

void TTimeLine::setFrameCount(int32_t numEntries) {
    // Refused before anything changes: a negative count has no lists, and
    // more frames than a project can hold would only eat the memory.
    if (numEntries < 0 || numEntries > TProject::kMaxFrameCount) raiseRange("frame count", numEntries);
    // One extra slot for the unused slot 0: 10 frames need 11 slots.
    const size_t slots = size_t(numEntries) + 1;
    // Shrinking drops the key frames of the removed frames; growing adds null slots, which means
    // no key frame.
    FKeyFrames.resize(slots);
    const size_t oldSettings = FFrameSettings.size();
    // Only the new settings slots get objects; getFrameSettings dereferences every slot, so none
    // may stay null, and the old ones keep their file.
    FFrameSettings.resize(slots);
    for (size_t i = oldSettings; i < slots; ++i)
        FFrameSettings[i] = std::make_unique<TFrameSettings>();
    frameCountChanged();
    // The selection gets the same slot count as the lists, slot 0 included.
    FSelection->resize(numEntries + 1);
    FPlaybackEndFrame = numEntries;
    // A start beyond the frames left would make the range run backwards.
    FPlaybackStartFrame = std::clamp(FPlaybackStartFrame, 1, std::max(numEntries, 1));
}

// The playback range, audio and display start are left as they are; only the lists and the
// selection go.
void TTimeLine::clear() {
    FKeyFrames.clear();
    FFrameSettings.clear();
    FSelection->clear();
    // With all key frames gone, the cached count must be counted again.
    FNumKeyFrames = -1;
}

void TTimeLine::assign(const TTimeLine& otherTimeLine) {
    // Without this check clear() would empty the source before it is read.
    if (&otherTimeLine == this) return;
    clear();
    // A cleared timeline has no lists to copy.
    if (otherTimeLine.getFrameCount() >= 0) setFrameCount(otherTimeLine.getFrameCount());
    for (int32_t frame = 1; frame <= getFrameCount(); ++frame) {
        if (const TTimeLineKeyFrame* otherKeyFrame = otherTimeLine.getEntry(frame))
            getKeyFrame(frame, true)->assign(*otherKeyFrame);
        // The slot exists, as setFrameCount filled every settings slot up to the copied frame
        // count.
        FFrameSettings[size_t(frame)]->assign(otherTimeLine.getFrameSettings(frame));
    }
    // The flags are copied after the lists have their size, so they line up with the copied
    // frames.
    FSelection->setSelections(otherTimeLine.FSelection->getSelections());
    FPlaybackStartFrame = otherTimeLine.FPlaybackStartFrame;
    FPlaybackEndFrame = otherTimeLine.FPlaybackEndFrame;
    FAudio->assign(*otherTimeLine.FAudio);
}

void TTimeLine::insertEntry(int32_t position) {
    insertEntries(position, 1);
}

void TTimeLine::insertEntries(int32_t position, int32_t count) {
    // New frames go before an existing frame or after the last one.
    if (position < 1 || position > getFrameCount() + 1) raiseRange("insert", position);
    // Each pass inserts at the same position, so the count new frames end up together before the
    // frame that was at position; a count of 0 or less inserts nothing.
    for (int32_t i = 0; i < count; ++i) {
        FKeyFrames.insert(FKeyFrames.begin() + position, nullptr);
        FSelection->insert(position);
        FFrameSettings.insert(FFrameSettings.begin() + position, std::make_unique<TFrameSettings>());
        // Called after each single insert, when the frame count already includes the new frame.
        correctPlaybackFrameRangeOnInsert(position);
    }
    frameCountChanged();
}

void TTimeLine::deleteEntry(int32_t position) {
    deleteEntries(position, 1);
}

void TTimeLine::deleteEntries(int32_t position, int32_t count) {
    // Nothing to delete, so even a bad position is not reported.
    if (count <= 0) return;
    const int32_t oldFrameCount = getFrameCount();
    // Checked before anything changes, so that a bad range leaves the lists in step.
    if (position < 1 || int64_t(position) + count - 1 > oldFrameCount) raiseRange("delete", position);
    FKeyFrames.erase(FKeyFrames.begin() + position, FKeyFrames.begin() + position + count);
    FFrameSettings.erase(FFrameSettings.begin() + position, FFrameSettings.begin() + position + count);
    for (int32_t i = 0; i < count; ++i)
        FSelection->remove(position);
    frameCountChanged();
    // The old frame count lets the correction tell whether the range ended at the last frame.
    correctPlaybackFrameRangeOnDelete(oldFrameCount, position, count);
}

void TTimeLine::swap(int32_t idx1, int32_t idx2) {
    // The check is against the slot count, so slot 0 may take part in a swap.
    if (idx1 < 0 || size_t(idx1) >= FKeyFrames.size()) raiseRange("swap", idx1);
    if (idx2 < 0 || size_t(idx2) >= FKeyFrames.size()) raiseRange("swap", idx2);
    std::swap(FKeyFrames[size_t(idx1)], FKeyFrames[size_t(idx2)]);
    std::swap(FFrameSettings[size_t(idx1)], FFrameSettings[size_t(idx2)]);
    FSelection->exchange(idx1, idx2);
}

void TTimeLine::applyMovement(const TItemMovement& movement, bool reverse) {
    if (reverse) {
        movement.applyReverse(FKeyFrames);
        movement.applyReverse(FFrameSettings);
    } else {
        movement.apply(FKeyFrames);
        movement.apply(FFrameSettings);
    }
    // The flags take the same limited moves as the lists, so that they stay
    // with their frames when a move names an index beyond the last slot.
    const int32_t last = int32_t(FKeyFrames.size()) - 1;
    TItemMovement limited;
    for (const TMoveOperation& move : movement.getMovements())
        limited.addMovement(std::min(move.fromPos, last), std::min(move.toPos, last));
    FSelection->applyMovement(limited, reverse);
}

TTimeLineKeyFrame* TTimeLine::getKeyFrame(int32_t frameIndex, bool createIfMissing) {
    // Unlike getEntry, a frame outside 1 .. frame count gives null here instead of raising.
    if (frameIndex < 1 || frameIndex > getFrameCount()) return nullptr;
    std::unique_ptr<TTimeLineKeyFrame>& slot = FKeyFrames[size_t(frameIndex)];
    if (!slot && createIfMissing) {
        // Colour and title follow the number of key frames, not the frame.
        const int32_t count = getNumberOfKeyFrames();
        auto keyFrame = std::make_unique<TTimeLineKeyFrame>();
        keyFrame->color = getKeyFrameColor(count);
        keyFrame->title = "#" + std::to_string(count + 1);
        slot = std::move(keyFrame);
        FNumKeyFrames = -1;
    }
    return slot.get();
}

TTimeLineKeyFrame* TTimeLine::getEntry(int32_t idx) const {
    // Slot 0 is accepted here; only indexes beyond the list raise.
    if (idx < 0 || size_t(idx) >= FKeyFrames.size()) raiseRange("key frame", idx);
    return FKeyFrames[size_t(idx)].get();
}

void TTimeLine::removeKeyFrame(int32_t frameIndex) {
    // An index outside the list is ignored, not reported.
    if (frameIndex < 0 || size_t(frameIndex) >= FKeyFrames.size()) return;
    FKeyFrames[size_t(frameIndex)].reset();
    FNumKeyFrames = -1;
}

void TTimeLine::removeKeyFrame(const TTimeLineKeyFrame* keyFrame) {
    const int32_t position = getKeyFramePosition(keyFrame);
    if (position >= 0) removeKeyFrame(position);
}

int32_t TTimeLine::getKeyFramePosition(const TTimeLineKeyFrame* keyFrame) const {
    // Without this, a null pointer would match the first empty slot.
    if (!keyFrame) return -1;
    for (size_t i = 0; i < FKeyFrames.size(); ++i)
        if (FKeyFrames[i].get() == keyFrame) return int32_t(i);
    return -1;
}

void TTimeLine::moveKeyFrame(const TTimeLineKeyFrame* keyFrame, int32_t position) {
    const int32_t from = getKeyFramePosition(keyFrame);
    if (from < 0) raiseRange("key frame", from);
    if (position < 0 || size_t(position) >= FKeyFrames.size()) raiseRange("key frame", position);
    const auto first = FKeyFrames.begin();
    // Moving from 2 to 5 puts the key frame in slot 5 and shifts slots 3 to 5 down to 2 to 4;
    // moving from 5 to 2 shifts slots 2 to 4 up to 3 to 5. Only key frames move, not settings or
    // flags.
    if (from < position)
        std::rotate(first + from, first + from + 1, first + position + 1);
    else if (from > position)
        std::rotate(first + position, first + from, first + from + 1);
}

void TTimeLine::setMainKeyFrame(TTimeLineKeyFrame* keyFrame) {
    // At most one key frame stays main after this; a null keyFrame leaves none.
    for (const std::unique_ptr<TTimeLineKeyFrame>& entry : FKeyFrames)
        if (entry) entry->isMain = false;
    if (keyFrame) keyFrame->isMain = true;
}

int32_t TTimeLine::getMainKeyFrameIndex() const {
    for (size_t i = 0; i < FKeyFrames.size(); ++i)
        if (FKeyFrames[i] && FKeyFrames[i]->isMain) return int32_t(i);
    return -1;
}

int32_t TTimeLine::getNumberOfKeyFrames() const {
    // Counted lazily over all slots; the field is mutable so this const getter can fill the cache.
    if (FNumKeyFrames < 0)
        FNumKeyFrames =
            int32_t(std::count_if(FKeyFrames.begin(), FKeyFrames.end(),
                                  [](const std::unique_ptr<TTimeLineKeyFrame>& k) { return k != nullptr; }));
    return FNumKeyFrames;
}

void TTimeLine::toggleKeyFrames() {
    for (int32_t frame = 1; frame <= getFrameCount(); ++frame) {
        // The focused frame is toggled even when it is not selected.
        if (!FSelection->isSelected(frame) && FSelection->getFocused() != frame) continue;
        if (FKeyFrames[size_t(frame)])
            removeKeyFrame(frame);
        else
            getKeyFrame(frame, true);
    }
}

int32_t TTimeLine::findNextKeyFramedIndex(int32_t startFrame) {
    const int32_t count = getFrameCount();
    // Only frame count - 1 frames are checked, so the start frame itself is skipped: with 5 frames
    // and start 4 the order is 5, 1, 2, 3; with a single frame nothing is checked and -1 comes
    // back.
    for (int32_t i = 1; i < count; ++i) {
        int32_t frame = startFrame + i;
        if (frame > count) frame -= count;
        if (getKeyFrame(frame, false)) return frame;
    }
    return -1;
}

int32_t TTimeLine::findPreviousKeyFramedIndex(int32_t startFrame) {
    const int32_t count = getFrameCount();
    // With 5 frames and start 2 the order is 1, 5, 4, 3.
    for (int32_t i = 1; i < count; ++i) {
        int32_t frame = startFrame - i;
        if (frame <= 0) frame += count;
        if (getKeyFrame(frame, false)) return frame;
    }
    return -1;
}

TFrameSettings& TTimeLine::getFrameSettings(int32_t frameIndex) const {
    // Slot 0 is accepted as well; the result is a writable reference even from a const timeline.
    if (frameIndex < 0 || size_t(frameIndex) >= FFrameSettings.size())
        raiseRange("frame settings", frameIndex);
    return *FFrameSettings[size_t(frameIndex)];
}

void TTimeLine::setFrameSettings(int32_t frameIndex, const TFrameSettings& settings) {
    // Copies into the existing settings object, so references to it stay valid; a bad index raises
    // before anything changes.
    getFrameSettings(frameIndex).assign(settings);
}

int32_t TTimeLine::getSelectedRangeStart() const {
    // A single selected frame, or a selection in more than one run, falls back to the playback
    // range.
    if (FSelection->isRange() && FSelection->getNumSelected() > 1) return FSelection->getFirstSelected();
    return FPlaybackStartFrame;
}

int32_t TTimeLine::getSelectedRangeEnd() const {
    if (FSelection->isRange() && FSelection->getNumSelected() > 1) return FSelection->getLastSelected();
    return FPlaybackEndFrame;
}

int32_t TTimeLine::getSelectedFrameCount() const {
    // A range from 3 to 7 gives 5 frames.
    return getSelectedRangeEnd() - getSelectedRangeStart() + 1;
}

std::vector<int32_t> TTimeLine::getSelectedFrames() const {
    std::vector<int32_t> frames = FSelection->getSelectionIndexes(true);
    // Slot 0 names no frame.
    std::erase_if(frames, [this](int32_t frame) { return frame < 1 || frame > getFrameCount(); });
    return frames;
}

bool TTimeLine::getFloatingFrameRange(int32_t& first, int32_t& last) const {
    const TFloatingPixelDefinition* definition =
        FProject != nullptr ? FProject->getFloatingPixelDefinition() : nullptr;
    if (definition == nullptr || !definition->isActive()) return false;
    const TFloatingPixelData* data = definition->getPixelData();
    if (data == nullptr) return false;
    // The lowest and highest project frame of the floating frames: frames
    // that wrapped past the end still count where they lie.
    first = last = data->getFirstProjectFrameIndex();
    for (int32_t i = 1; i <= data->getFrameCount(); ++i) {
        const int32_t frame = data->getProjectFrameIndex(i);
        if (frame < 1) continue;
        first = std::min(first, frame);
        last = std::max(last, frame);
    }
    return true;
}

int32_t TTimeLine::getPlaybackRangeStart() const {
    int32_t start = getSelectedRangeStart();
    int32_t first = 0, last = 0;
    // The range widens to take in the floating frames: a start of 4 with floating frames 2 to 6
    // becomes 2.
    if (getFloatingFrameRange(first, last)) start = std::min(start, first);
    // Kept within 1 .. frame count; with no frames the result is still 1.
    return std::max(std::min(start, getFrameCount()), 1);
}

int32_t TTimeLine::getPlaybackRangeEnd() const {
    int32_t end = getSelectedRangeEnd();
    int32_t first = 0, last = 0;
    if (getFloatingFrameRange(first, last)) end = std::max(end, last);
    return std::max(std::min(end, getFrameCount()), 1);
}

void TTimeLine::correctPlaybackFrameRange(bool resetEndFrame) {
    // The end is reset first, so the start can then be pulled down to it.
    if (resetEndFrame || FPlaybackEndFrame > getFrameCount()) FPlaybackEndFrame = getFrameCount();
    if (FPlaybackEndFrame < FPlaybackStartFrame) FPlaybackStartFrame = FPlaybackEndFrame;
}

void TTimeLine::correctPlaybackFrameRangeOnInsert(int32_t frameToInsertBefore) {
    const int32_t frameCount = getFrameCount();
    // With the range 5 to 8, inserting before 3 gives 6 to 9.
    if (FPlaybackStartFrame >= frameToInsertBefore) ++FPlaybackStartFrame;
    if (FPlaybackEndFrame >= frameToInsertBefore)
        ++FPlaybackEndFrame;
    else if (frameToInsertBefore == frameCount && FPlaybackEndFrame == frameCount - 1)
        // A frame appended after a range that ended at the last frame joins it.
        ++FPlaybackEndFrame;
}

void TTimeLine::correctPlaybackFrameRangeOnDelete(int32_t oldFrameCount, int32_t position, int32_t count) {
    const int32_t frameCount = getFrameCount();
    const int32_t lastDeleted = position + count - 1;
    // Deleting 4 and 5 of 10 frames: an end at 10 becomes 8, an end at 5 becomes 3 and an end at 7
    // becomes 5.
    if (FPlaybackEndFrame == oldFrameCount)
        FPlaybackEndFrame = frameCount;
    else if (FPlaybackEndFrame >= position && FPlaybackEndFrame <= lastDeleted)
        FPlaybackEndFrame = position - 1;
    else if (FPlaybackEndFrame > lastDeleted)
        FPlaybackEndFrame -= count;
    // A start at 6, just after the deleted run, becomes 4, the same as subtracting the count; a
    // start at 7 becomes 5.
    if (FPlaybackStartFrame >= position && FPlaybackStartFrame <= lastDeleted + 1)
        FPlaybackStartFrame = position;
    else if (FPlaybackStartFrame > lastDeleted + 1)
        FPlaybackStartFrame -= count;
    // A range that has turned over falls back to all frames.
    if (FPlaybackEndFrame < FPlaybackStartFrame) {
        FPlaybackStartFrame = 1;
        FPlaybackEndFrame = frameCount;
    }
}

void TTimeLine::setPlaybackStartFrame(int32_t value) {
    // Only capped from above; a value below 1 is stored as it is.
    FPlaybackStartFrame = std::min(value, getFrameCount());
    if (FPlaybackEndFrame < FPlaybackStartFrame) FPlaybackEndFrame = FPlaybackStartFrame;
}

void TTimeLine::setPlaybackEndFrame(int32_t value) {
    FPlaybackEndFrame = std::min(value, getFrameCount());
    if (FPlaybackStartFrame > FPlaybackEndFrame) FPlaybackStartFrame = FPlaybackEndFrame;
}

} // namespace qv

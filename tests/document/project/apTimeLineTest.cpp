/*
 * Checks TTimeLine: its frame count, key frames with their colours and titles, inserting,
 * deleting, swapping and moving frames, the playback range, the selected range, frame settings,
 * audio and assign. The helpers build a timeline, tag each frame with an image name "f<n>" and,
 * for some frames, a key frame titled "k<n>". They then render the frames as strings, so a test
 * follows tagged frames through a change by comparing string lists. Frames are numbered from 1 to
 * the frame count. Bad positions or counts are expected to throw std::out_of_range and to leave
 * the timeline as it was.
 */
#include "document/project/apTimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixeldata/apItemMovement.h"

using qv::TColorBGR;
using qv::TFrameSettings;
using qv::TTimeLine;
using qv::TTimeLineKeyFrame;

namespace {

// A timeline of frameCount frames.
std::unique_ptr<TTimeLine> makeTimeLine(int32_t frameCount) {
    auto timeLine = std::make_unique<TTimeLine>(nullptr);
    // A new timeline reports a count of -1 until this call gives it frames.
    timeLine->setFrameCount(frameCount);
    return timeLine;
}

// Marks every frame so that a test can follow frames through changes: frame
// f gets the image file "f<f>" and, for the frames in keyFramed, a key frame
// titled "k<f>".
void tagFrames(TTimeLine& timeLine, const std::vector<int32_t>& keyFramed) {
    for (int32_t f = 1; f <= timeLine.getFrameCount(); ++f)
        timeLine.getFrameSettings(f).imageFileName = "f" + std::to_string(f);
    for (int32_t f : keyFramed)
        timeLine.getKeyFrame(f, true)->title = "k" + std::to_string(f);
}

// One text per frame: "<file>" or "<file>/<key frame title>", and "*" for a selected frame.
std::vector<std::string> frames(const TTimeLine& timeLine) {
    std::vector<std::string> result;
    for (int32_t f = 1; f <= timeLine.getFrameCount(); ++f) {
        std::string text = timeLine.getFrameSettings(f).imageFileName;
        // getEntry gives the frame's key frame, or null for a frame without one.
        if (const TTimeLineKeyFrame* keyFrame = timeLine.getEntry(f)) text += "/" + keyFrame->title;
        if (timeLine.getSelection().isSelected(f)) text += "*";
        result.push_back(text);
    }
    return result;
}

} // namespace

TEST(TTimeLine, creationAndFrameCount) {
    TTimeLine timeLine(nullptr);
    // A fresh timeline has no frames (-1) and a playback range of 1..1.
    EXPECT_EQ(timeLine.getFrameCount(), -1);
    EXPECT_EQ(timeLine.getDisplayStartPosition(), 1);
    EXPECT_EQ(timeLine.getLastAutoRangeResetFrame(), -1);
    EXPECT_EQ(timeLine.getPlaybackStartFrame(), 1);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 1);
    EXPECT_EQ(timeLine.getAudio().startFrame, 1);
    EXPECT_FALSE(timeLine.getAudio().hasAudioFile());

    timeLine.setFrameCount(5);
    EXPECT_EQ(timeLine.getFrameCount(), 5);
    // The selection holds one slot more than there are frames: 6 for 5 frames.
    EXPECT_EQ(timeLine.getSelection().getSize(), 6);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 5);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 0);
    EXPECT_FALSE(timeLine.getFrameSettings(5).hasImageFile());

    timeLine.getKeyFrame(2, true);
    timeLine.getKeyFrame(5, true);
    timeLine.setLastAutoRangeResetFrame(4);
    // Shrinking from 5 to 3 drops the key frame on 5 and keeps the one on 2. The reset frame 4
    // lies beyond the new count and becomes -1. The playback end follows the new count.
    timeLine.setFrameCount(3);
    EXPECT_EQ(timeLine.getFrameCount(), 3);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 1);
    EXPECT_EQ(timeLine.getLastAutoRangeResetFrame(), -1);
    EXPECT_EQ(timeLine.getPlaybackEndFrame(), 3);
    EXPECT_EQ(timeLine.getSelection().getSize(), 4);

    timeLine.clear();
    EXPECT_EQ(timeLine.getFrameCount(), -1);
    EXPECT_EQ(timeLine.getNumberOfKeyFrames(), 0);
}

// Growing and shrinking keep the frames that stay with their key frames,
// files and selection flags; new frames come bare; the playback range stays
// a range within the frames.
TEST(TTimeLine, changingTheFrameCountKeepsTheFramesThatStay) {
    struct TCase {
        int32_t count;
        std::vector<std::string> expected;
    };
    // Each case starts from 6 tagged frames, key frames on 2 and 4, frames 2 and 5 selected and
    // playback 5..6. For count 4, frames 5 and 6 go with their flag, and the end becomes 4.
    const TCase cases[] = {
        {6, {"f1", "f2/k2*", "f3", "f4/k4", "f5*", "f6"}},
        {9, {"f1", "f2/k2*", "f3", "f4/k4", "f5*", "f6", "", "", ""}},
        {4, {"f1", "f2/k2*", "f3", "f4/k4"}},
        {1, {"f1"}},
        {0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.count);
        auto timeLine = makeTimeLine(6);
        tagFrames(*timeLine, {2, 4});
        timeLine->getSelection().select(2, true);
        timeLine->getSelection().select(5, true);
        timeLine->setPlaybackStartFrame(5);
        timeLine->setPlaybackEndFrame(6);
        timeLine->setFrameCount(c.count);
        EXPECT_EQ(timeLine->getFrameCount(), c.count);
        EXPECT_EQ(frames(*timeLine), c.expected);
        // Key frames sit on 2 and 4, so a count of 4 or more keeps both, 2 or 3 keeps one and less
        // keeps none.
        EXPECT_EQ(timeLine->getNumberOfKeyFrames(), c.count >= 4 ? 2 : c.count >= 2 ? 1 : 0);
        EXPECT_EQ(timeLine->getPlaybackEndFrame(), c.count);
        EXPECT_GE(timeLine->getPlaybackStartFrame(), 1);
        // With no frames left, only the start's lower bound of 1 is checked.
        if (c.count >= 1) {
            EXPECT_LE(timeLine->getPlaybackStartFrame(), timeLine->getPlaybackEndFrame());
            EXPECT_GE(timeLine->getPlaybackRangeStart(), 1);
            EXPECT_LE(timeLine->getPlaybackRangeStart(), timeLine->getPlaybackRangeEnd());
            EXPECT_LE(timeLine->getPlaybackRangeEnd(), c.count);
        }
        // The start 5 survives while frame 5 exists; below that it drops to the count, and to 1
        // for zero frames.
        EXPECT_EQ(timeLine->getPlaybackStartFrame(), c.count >= 5 ? 5 : std::max(c.count, 1));
    }
}

// A count below zero or beyond what a project can hold is refused with
// nothing changed.
TEST(TTimeLine, anImpossibleFrameCountIsRefused) {
    // 10000 lies beyond the limit, while 9999 is accepted below; INT32_MIN and INT32_MAX probe
    // overflow at both ends.
    for (int32_t count : {-1, -2, -1000, INT32_MIN, 10000, 1 << 30, INT32_MAX}) {
        SCOPED_TRACE(count);
        auto timeLine = makeTimeLine(3);
        tagFrames(*timeLine, {3});
        timeLine->setPlaybackStartFrame(2);
        EXPECT_THROW(timeLine->setFrameCount(count), std::out_of_range);
        EXPECT_EQ(timeLine->getFrameCount(), 3);
        EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f2", "f3/k3"}));
        EXPECT_EQ(timeLine->getSelection().getSize(), 4);
        EXPECT_EQ(timeLine->getPlaybackStartFrame(), 2);
        EXPECT_EQ(timeLine->getPlaybackEndFrame(), 3);
    }
    auto timeLine = makeTimeLine(3);
    timeLine->setFrameCount(9999);
    EXPECT_EQ(timeLine->getFrameCount(), 9999);
}

TEST(TTimeLine, keyFrameColoursAndTitlesFollowTheCount) {
    auto timeLine = makeTimeLine(20);
    // Made in an order unlike the frames': the title follows the count.
    const std::vector<int32_t> order = {20, 3, 7, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14};
    // Expected colour of the n-th key frame in creation order; the thirteen entries repeat from
    // the fourteenth key frame on.
    const std::vector<std::vector<int32_t>> table = {
        {207, 87, 87},  {207, 133, 87}, {207, 181, 87}, {185, 207, 87}, {137, 207, 87},
        {89, 207, 87},  {87, 207, 181}, {87, 185, 207}, {87, 137, 207}, {87, 89, 207},
        {133, 87, 207}, {181, 87, 207}, {207, 87, 185}};
    for (size_t c = 0; c < order.size(); ++c) {
        SCOPED_TRACE(c);
        TTimeLineKeyFrame* keyFrame = timeLine->getKeyFrame(order[c], true);
        ASSERT_NE(keyFrame, nullptr);
        const std::vector<int32_t>& rgb = table[c % 13];
        EXPECT_EQ(keyFrame->color, TColorBGR::fromChannels(rgb[0], rgb[1], rgb[2]));
        // The title counts key frames in the order they were made, not by frame: frame 20, made
        // first, is "#1".
        EXPECT_EQ(keyFrame->title, "#" + std::to_string(c + 1));
        EXPECT_FALSE(keyFrame->isMain);
        // Asking again gives the same key frame.
        EXPECT_EQ(timeLine->getKeyFrame(order[c], true), keyFrame);
    }
    // The fourteenth takes colour 0 again.
    const TTimeLineKeyFrame* fourteenth = timeLine->getEntry(13);
    EXPECT_EQ(fourteenth->title, "#14");
    EXPECT_EQ(fourteenth->color, TColorBGR::fromChannels(207, 87, 87));
    // Red 207 (0xCF) sits in the lowest byte of the packed value, and blue in the highest.
    EXPECT_EQ(fourteenth->color.value, 0x5757CFu);
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 15);

    // Frame 15 has no key frame, and false makes none. Frames 0 and 21 lie outside 1..20, so even
    // true gives null, and the count stays 15.
    EXPECT_EQ(timeLine->getKeyFrame(15, false), nullptr);
    EXPECT_EQ(timeLine->getKeyFrame(0, true), nullptr);
    EXPECT_EQ(timeLine->getKeyFrame(21, true), nullptr);
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 15);
}

TEST(TTimeLine, removingMovingAndMainKeyFrames) {
    auto timeLine = makeTimeLine(6);
    tagFrames(*timeLine, {1, 3, 5});
    TTimeLineKeyFrame* third = timeLine->getEntry(3);
    EXPECT_EQ(timeLine->getKeyFramePosition(third), 3);
    EXPECT_EQ(timeLine->getMainKeyFrameIndex(), -1);
    // Only one key frame is main: setting the third one clears the flag on frame 5, and null
    // clears it everywhere.
    timeLine->setMainKeyFrame(timeLine->getEntry(5));
    timeLine->setMainKeyFrame(third);
    EXPECT_EQ(timeLine->getMainKeyFrameIndex(), 3);
    EXPECT_FALSE(timeLine->getEntry(5)->isMain);
    timeLine->setMainKeyFrame(nullptr);
    EXPECT_EQ(timeLine->getMainKeyFrameIndex(), -1);

    // The key frames move; the frame settings stay.
    timeLine->moveKeyFrame(timeLine->getEntry(1), 4);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f2/k3", "f3", "f4/k1", "f5/k5", "f6"}));
    timeLine->moveKeyFrame(timeLine->getEntry(5), 1);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1/k5", "f2", "f3/k3", "f4", "f5/k1", "f6"}));
    // Slot 7 is past 6 frames, and a null key frame cannot be moved; both throw.
    EXPECT_THROW(timeLine->moveKeyFrame(timeLine->getEntry(1), 7), std::out_of_range);
    EXPECT_THROW(timeLine->moveKeyFrame(nullptr, 2), std::out_of_range);

    // Key frames can be removed by frame number (k3 on 3) or by pointer (k5, now on frame 1).
    timeLine->removeKeyFrame(3);
    timeLine->removeKeyFrame(timeLine->getEntry(1));
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f2", "f3", "f4", "f5/k1", "f6"}));
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 1);
    EXPECT_EQ(timeLine->getKeyFramePosition(nullptr), -1);
}

TEST(TTimeLine, findingKeyFramesGoesRoundTheEnd) {
    auto timeLine = makeTimeLine(10);
    tagFrames(*timeLine, {3, 8});
    struct TCase {
        int32_t start, next, previous;
    };
    // Each row is {start, next, previous}. The search skips the start frame and wraps past either
    // end: from 3, going back runs 2, 1, 10, 9, 8 and finds 8.
    for (const TCase& c :
         std::vector<TCase>{{1, 3, 8}, {3, 8, 8}, {5, 8, 3}, {8, 3, 3}, {9, 3, 8}, {10, 3, 8}}) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(timeLine->findNextKeyFramedIndex(c.start), c.next);
        EXPECT_EQ(timeLine->findPreviousKeyFramedIndex(c.start), c.previous);
    }

    // From the last frame the search wraps to frame 1.
    timeLine->getKeyFrame(1, true);
    EXPECT_EQ(timeLine->findNextKeyFramedIndex(10), 1);
    EXPECT_EQ(timeLine->findPreviousKeyFramedIndex(2), 1);

    // A single key frame at the start frame is never found.
    auto single = makeTimeLine(5);
    single->getKeyFrame(4, true);
    EXPECT_EQ(single->findNextKeyFramedIndex(4), -1);
    EXPECT_EQ(single->findPreviousKeyFramedIndex(4), -1);
    EXPECT_EQ(single->findNextKeyFramedIndex(5), 4);
    EXPECT_EQ(makeTimeLine(1)->findNextKeyFramedIndex(1), -1);
}

TEST(TTimeLine, toggleKeyFramesActsOnSelectedAndFocusedFrames) {
    auto timeLine = makeTimeLine(6);
    tagFrames(*timeLine, {2, 4});
    timeLine->getSelection().select(2, true);
    timeLine->getSelection().select(3, true);
    timeLine->getSelection().setFocused(6);
    // Selected frames 2 and 3 and focused frame 6 are toggled. Frame 2 loses its key frame, 3 and
    // 6 gain one, and unselected 4 keeps its own, giving {3, 4, 6}.
    timeLine->toggleKeyFrames();
    std::vector<int32_t> keyFramed;
    for (int32_t f = 1; f <= 6; ++f)
        if (timeLine->getEntry(f)) keyFramed.push_back(f);
    EXPECT_EQ(keyFramed, (std::vector<int32_t>{3, 4, 6}));
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 3);
}

TEST(TTimeLine, insertingFramesMovesTheLaterOnes) {
    auto timeLine = makeTimeLine(3);
    tagFrames(*timeLine, {1, 3});
    timeLine->getSelection().select(3, true);
    // A bare frame goes in before frame 2; later frames move up one with their key frames, files
    // and selection flags, and the selection grows by a slot.
    timeLine->insertEntry(2);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1/k1", "", "f2", "f3/k3*"}));
    EXPECT_FALSE(timeLine->getFrameSettings(2).hasImageFile());
    EXPECT_EQ(timeLine->getSelection().getSize(), 5);

    // Position 5 is one past the last of 4 frames, so the two frames are appended.
    timeLine->insertEntries(5, 2);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1/k1", "", "f2", "f3/k3*", "", ""}));
    timeLine->insertEntries(1, 1);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"", "f1/k1", "", "f2", "f3/k3*", "", ""}));
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 2);
    // Valid positions run from 1 to count + 1, 8 here; 9 and 0 throw, and the count stays 7.
    EXPECT_THROW(timeLine->insertEntry(9), std::out_of_range);
    EXPECT_THROW(timeLine->insertEntry(0), std::out_of_range);
    EXPECT_EQ(timeLine->getFrameCount(), 7);
}

TEST(TTimeLine, deletingFramesMovesTheLaterOnes) {
    auto timeLine = makeTimeLine(6);
    tagFrames(*timeLine, {2, 5});
    timeLine->getSelection().select(5, true);
    timeLine->setLastAutoRangeResetFrame(3);
    // Frames 2 and 3 go, with the key frame on 2; frames 4..6 move down to 2..4. The reset frame 3
    // becomes -1.
    timeLine->deleteEntries(2, 2);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f4", "f5/k5*", "f6"}));
    EXPECT_EQ(timeLine->getNumberOfKeyFrames(), 1);
    EXPECT_EQ(timeLine->getLastAutoRangeResetFrame(), -1);
    EXPECT_EQ(timeLine->getSelection().getSize(), 5);
    timeLine->deleteEntry(4);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f4", "f5/k5*"}));
    // A range beyond the frames changes nothing.
    EXPECT_THROW(timeLine->deleteEntries(2, 3), std::out_of_range);
    EXPECT_THROW(timeLine->deleteEntry(0), std::out_of_range);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f1", "f4", "f5/k5*"}));
}

TEST(TTimeLine, swapAndMovementsCarryKeyFramesSettingsAndFlags) {
    auto timeLine = makeTimeLine(5);
    tagFrames(*timeLine, {1, 4});
    timeLine->getSelection().select(4, true);
    // Swapping moves key frames, image names and the selection flag between frames 1 and 4.
    timeLine->swap(1, 4);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f4/k4*", "f2", "f3", "f1/k1", "f5"}));
    EXPECT_THROW(timeLine->swap(1, 6), std::out_of_range);

    qv::TItemMovement movement;
    movement.addMovement(1, 5);
    movement.addMovement(2, 1);
    timeLine->applyMovement(movement, false);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f3", "f2", "f1/k1", "f5", "f4/k4*"}));
    // Passing true applies the same movement backwards and restores the order from before it.
    timeLine->applyMovement(movement, true);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f4/k4*", "f2", "f3", "f1/k1", "f5"}));
    // A destination beyond the last slot counts as the last slot, for the
    // selection flags as well.
    timeLine->getSelection().select(4, true);
    qv::TItemMovement toEnd;
    // 99 counts as slot 5: f2 goes last and frames 3..5 move down one, so the flag on slot 4 (f1)
    // ends on slot 3.
    toEnd.addMovement(2, 99);
    timeLine->applyMovement(toEnd, false);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f4/k4*", "f3", "f1/k1*", "f5", "f2"}));
    timeLine->applyMovement(toEnd, true);
    EXPECT_EQ(frames(*timeLine), (std::vector<std::string>{"f4/k4*", "f2", "f3", "f1/k1*", "f5"}));
}

TEST(TTimeLine, playbackRangeFollowsInserts) {
    struct TCase {
        const char* name;
        int32_t frameCount, start, end, insertBefore;
        int32_t expectedStart, expectedEnd;
    };
    // Each row gives {count, start, end, insert position, expected start, expected end}. An insert
    // at or before the start shifts both; one after the start and up to the end widens the end.
    // Appending widens it only when the range ends on the last frame.
    const std::vector<TCase> cases = {
        {"appended after a range ending at the last frame", 5, 2, 5, 6, 2, 6},
        {"appended after a range ending earlier", 5, 2, 4, 6, 2, 4},
        {"inserted after the range", 10, 2, 4, 6, 2, 4},
        {"inserted inside the range", 10, 2, 4, 3, 2, 5},
        {"inserted at the range start", 10, 2, 4, 2, 3, 5},
        {"inserted before the range", 10, 3, 4, 1, 4, 5},
        {"inserted at the range end", 10, 2, 4, 4, 2, 5},
        {"inserted before the last frame, range ending there", 5, 2, 5, 5, 2, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto timeLine = makeTimeLine(c.frameCount);
        timeLine->setPlaybackStartFrame(c.start);
        timeLine->setPlaybackEndFrame(c.end);
        timeLine->insertEntry(c.insertBefore);
        EXPECT_EQ(timeLine->getPlaybackStartFrame(), c.expectedStart);
        EXPECT_EQ(timeLine->getPlaybackEndFrame(), c.expectedEnd);
    }
    // Appending several frames one after another keeps extending the range.
    auto timeLine = makeTimeLine(3);
    // A new timeline's range already reaches the last frame 3, so appending 3 frames carries the
    // end to 6.
    timeLine->insertEntries(4, 3);
    EXPECT_EQ(timeLine->getPlaybackEndFrame(), 6);
}

TEST(TTimeLine, playbackRangeFollowsDeletes) {
    struct TCase {
        const char* name;
        int32_t frameCount, start, end, position, count;
        int32_t expectedStart, expectedEnd;
    };
    // Each row gives {count, start, end, position, how many, expected start, expected end}.
    // Deleting 2..3 from 3..5 leaves frames 4 and 5, now 2..3. When none of the range survives, it
    // becomes the whole remaining 1..count, as for 3..5 of 10 frames, which gives 1..7.
    const std::vector<TCase> cases = {
        {"deleting 2..3 of 3..5 gives 2..3", 10, 3, 5, 2, 2, 2, 3},
        {"deleting the whole range resets it", 10, 3, 5, 2, 5, 1, 5},
        {"deleting exactly the range resets it", 10, 3, 5, 3, 3, 1, 7},
        {"deleting after the range keeps it", 10, 3, 5, 7, 2, 3, 5},
        {"deleting before the range shifts it", 10, 5, 7, 1, 2, 3, 5},
        {"deleting the frames just before the range", 10, 5, 7, 3, 2, 3, 5},
        {"deleting the range's tail ends it before", 10, 3, 6, 5, 3, 3, 4},
        {"deleting the range's head starts it at the next frame", 10, 3, 6, 2, 3, 2, 3},
        {"a range ending at the last frame still does", 10, 3, 10, 4, 2, 3, 8},
        {"deleting the last frames inside such a range", 10, 3, 10, 9, 2, 3, 8},
        {"deleting the last frames that held the range", 10, 9, 10, 9, 2, 1, 8},
        {"deleting the first frame of a range starting there", 10, 1, 4, 1, 1, 1, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto timeLine = makeTimeLine(c.frameCount);
        timeLine->setPlaybackEndFrame(c.end);
        timeLine->setPlaybackStartFrame(c.start);
        timeLine->deleteEntries(c.position, c.count);
        EXPECT_EQ(timeLine->getPlaybackStartFrame(), c.expectedStart);
        EXPECT_EQ(timeLine->getPlaybackEndFrame(), c.expectedEnd);
    }
}

// Deleting frames keeps the playback range on the frames it held: every frame
// of the range that survives stays in it and no other frame joins, unless the
// whole range went, when it covers every frame.
TEST(TTimeLine, deletingKeepsTheRangeOnItsSurvivingFrames) {
    // A fixed seed gives the same 2000 cases on every run.
    std::mt19937 random(18);
    for (int run = 0; run < 2000; ++run) {
        const int32_t frameCount = std::uniform_int_distribution<int32_t>(2, 12)(random);
        const int32_t start = std::uniform_int_distribution<int32_t>(1, frameCount)(random);
        const int32_t end = std::uniform_int_distribution<int32_t>(start, frameCount)(random);
        const int32_t position = std::uniform_int_distribution<int32_t>(1, frameCount)(random);
        const int32_t count = std::uniform_int_distribution<int32_t>(1, frameCount - position + 1)(random);
        // A count equal to the frame count is only possible from position 1, which would delete
        // every frame; those runs are skipped.
        if (count == frameCount) continue;
        SCOPED_TRACE(std::to_string(frameCount) + " frames, range " + std::to_string(start) + ".." +
                     std::to_string(end) + ", deleting " + std::to_string(count) + " from " +
                     std::to_string(position));
        auto timeLine = makeTimeLine(frameCount);
        tagFrames(*timeLine, {});
        timeLine->setPlaybackEndFrame(end);
        timeLine->setPlaybackStartFrame(start);
        timeLine->deleteEntries(position, count);

        std::vector<std::string> expected;
        // The tag "f<n>" travels with its frame, so the expected names are the range's original
        // frames outside the deleted block.
        for (int32_t f = start; f <= end; ++f)
            if (f < position || f >= position + count) expected.push_back("f" + std::to_string(f));
        std::vector<std::string> inRange;
        for (int32_t f = timeLine->getPlaybackStartFrame(); f <= timeLine->getPlaybackEndFrame(); ++f)
            inRange.push_back(timeLine->getFrameSettings(f).imageFileName);
        // With no frame of the range left, the range must cover all frameCount - count remaining
        // frames.
        if (expected.empty()) {
            EXPECT_EQ(timeLine->getPlaybackStartFrame(), 1);
            EXPECT_EQ(timeLine->getPlaybackEndFrame(), frameCount - count);
        } else {
            EXPECT_EQ(inRange, expected);
        }
    }
}

TEST(TTimeLine, playbackRangeSettersAndCorrection) {
    auto timeLine = makeTimeLine(8);
    // Setting the start past the end pushes the end up to 7, and setting the end below the start
    // pulls the start down to 3. Values beyond 8 frames clamp to 8.
    timeLine->setPlaybackEndFrame(5);
    timeLine->setPlaybackStartFrame(7);
    EXPECT_EQ(timeLine->getPlaybackStartFrame(), 7);
    EXPECT_EQ(timeLine->getPlaybackEndFrame(), 7);
    timeLine->setPlaybackEndFrame(3);
    EXPECT_EQ(timeLine->getPlaybackStartFrame(), 3);
    EXPECT_EQ(timeLine->getPlaybackEndFrame(), 3);
    timeLine->setPlaybackEndFrame(20);
    EXPECT_EQ(timeLine->getPlaybackEndFrame(), 8);
    timeLine->setPlaybackStartFrame(20);
    EXPECT_EQ(timeLine->getPlaybackStartFrame(), 8);

    timeLine->setPlaybackStartFrame(2);
    timeLine->setPlaybackEndFrame(4);
    // On 8 frames with 2..4, passing true carries the end to the last frame, 8, and keeps the
    // start.
    timeLine->correctPlaybackFrameRange(true);
    EXPECT_EQ(timeLine->getPlaybackStartFrame(), 2);
    EXPECT_EQ(timeLine->getPlaybackEndFrame(), 8);

    // Fewer frames: the end follows the count and pulls the start along.
    auto small = makeTimeLine(8);
    small->setPlaybackStartFrame(6);
    // Shrinking to 4 brings the end to 4; afterwards correcting with false leaves the start at 4
    // too.
    small->setFrameCount(4);
    EXPECT_EQ(small->getPlaybackEndFrame(), 4);
    small->correctPlaybackFrameRange(false);
    EXPECT_EQ(small->getPlaybackStartFrame(), 4);
    EXPECT_EQ(small->getPlaybackEndFrame(), 4);
}

TEST(TTimeLine, selectedRangeAndPlaybackRange) {
    auto timeLine = makeTimeLine(10);
    timeLine->setPlaybackStartFrame(2);
    timeLine->setPlaybackEndFrame(9);
    // A single selected frame is no range.
    timeLine->getSelection().select(5, true);
    // A single selected frame is no range, so the selected range falls back to the playback range
    // 2..9 (8 frames). getSelectedFrames still lists 5.
    EXPECT_EQ(timeLine->getSelectedRangeStart(), 2);
    EXPECT_EQ(timeLine->getSelectedRangeEnd(), 9);
    EXPECT_EQ(timeLine->getSelectedFrameCount(), 8);
    EXPECT_EQ(timeLine->getSelectedFrames(), (std::vector<int32_t>{5}));

    // Frames 4..7 join the selected 5 into one run, which then also becomes the playback range.
    timeLine->getSelection().select(4, 7, true);
    EXPECT_EQ(timeLine->getSelectedRangeStart(), 4);
    EXPECT_EQ(timeLine->getSelectedRangeEnd(), 7);
    EXPECT_EQ(timeLine->getSelectedFrameCount(), 4);
    EXPECT_EQ(timeLine->getPlaybackRangeStart(), 4);
    EXPECT_EQ(timeLine->getPlaybackRangeEnd(), 7);

    // Two runs are no range either.
    timeLine->getSelection().select(9, true);
    EXPECT_EQ(timeLine->getSelectedRangeStart(), 2);
    EXPECT_EQ(timeLine->getSelectedFrames(), (std::vector<int32_t>{4, 5, 6, 7, 9}));

    // Nothing selected: the focused frame alone.
    timeLine->getSelection().clear();
    // With nothing selected, the focused frame stands in; with focus -1 the list is empty.
    timeLine->getSelection().setFocused(3);
    EXPECT_EQ(timeLine->getSelectedFrames(), (std::vector<int32_t>{3}));
    timeLine->getSelection().setFocused(-1);
    EXPECT_TRUE(timeLine->getSelectedFrames().empty());

    // The playback range stays within the frames.
    auto stale = makeTimeLine(3);
    // An end of 0 is stored as is; the range getters still report 1..1, within the 3 frames.
    stale->setPlaybackEndFrame(0);
    EXPECT_EQ(stale->getPlaybackRangeStart(), 1);
    EXPECT_EQ(stale->getPlaybackRangeEnd(), 1);
}

TEST(TTimeLine, frameSettingsAndAudio) {
    auto timeLine = makeTimeLine(3);
    TFrameSettings settings;
    settings.imageFileName = "walk-02.png";
    // A file counts only once both the name and the type are set.
    EXPECT_FALSE(settings.hasImageFile());
    settings.imageFileType = "png";
    EXPECT_TRUE(settings.hasImageFile());
    // The timeline keeps its own copy: changing settings afterwards does not reach frame 2.
    timeLine->setFrameSettings(2, settings);
    settings.imageFileName = "changed";
    EXPECT_EQ(timeLine->getFrameSettings(2).imageFileName, "walk-02.png");
    EXPECT_TRUE(timeLine->getFrameSettings(2).hasImageFile());
    // Frame 4 lies past 3, and -1 below 1; settings, setter and getEntry all throw for such
    // frames.
    EXPECT_THROW(timeLine->getFrameSettings(4), std::out_of_range);
    EXPECT_THROW(timeLine->setFrameSettings(-1, settings), std::out_of_range);
    EXPECT_THROW(timeLine->getEntry(4), std::out_of_range);

    timeLine->getAudio().filePath = "theme.wav";
    EXPECT_TRUE(timeLine->getAudio().hasAudioFile());
}

TEST(TTimeLine, assignCopiesEverythingButTheViewState) {
    auto source = makeTimeLine(5);
    tagFrames(*source, {2, 4});
    source->getEntry(4)->color = TColorBGR(0x123456);
    source->setMainKeyFrame(source->getEntry(4));
    source->getSelection().select(3, true);
    source->getSelection().setFocused(3);
    source->setPlaybackStartFrame(2);
    source->setPlaybackEndFrame(3);
    source->getAudio().filePath = "a.wav";
    source->getAudio().startFrame = 2;
    source->getAudio().mute = true;
    source->setDisplayStartPosition(4);

    auto copy = makeTimeLine(9);
    tagFrames(*copy, {1, 7});
    // The copy takes the source's 5 frames in place of its own 9. It takes the key frames with
    // colour and main flag, the selection flags, playback range and audio. It does not take the
    // display start (back to 1) or the focus (-1).
    copy->assign(*source);
    EXPECT_EQ(frames(*copy), frames(*source));
    EXPECT_EQ(copy->getEntry(4)->color, TColorBGR(0x123456));
    EXPECT_EQ(copy->getEntry(2)->color, source->getEntry(2)->color);
    EXPECT_EQ(copy->getMainKeyFrameIndex(), 4);
    // Key frames are copied into new objects, not shared with the source.
    EXPECT_NE(copy->getEntry(2), source->getEntry(2));
    EXPECT_EQ(copy->getPlaybackStartFrame(), 2);
    EXPECT_EQ(copy->getPlaybackEndFrame(), 3);
    EXPECT_EQ(copy->getAudio().filePath, "a.wav");
    EXPECT_EQ(copy->getAudio().startFrame, 2);
    EXPECT_TRUE(copy->getAudio().mute);
    EXPECT_EQ(copy->getDisplayStartPosition(), 1);
    EXPECT_EQ(copy->getSelection().getFocused(), -1);

    // A copy is independent of its source.
    source->getFrameSettings(1).imageFileName = "other";
    EXPECT_EQ(copy->getFrameSettings(1).imageFileName, "f1");
    // Assigning a timeline to itself leaves its frames, key frames and flags as they were.
    copy->assign(*copy);
    EXPECT_EQ(frames(*copy), (std::vector<std::string>{"f1", "f2/k2", "f3*", "f4/k4", "f5"}));
}

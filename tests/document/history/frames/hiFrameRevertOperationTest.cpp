/*
 * Tests reversing a range of frames through the project's revertFrames, which records a
 * TFrameRevertOperation in the history. The fixture fills both planes of every frame of each layer
 * with frames at random and gives frame i the delay 10 * i, so allPixels, frameDelays and
 * keyFrames together capture what a reversal may change. The tests trace where delays and
 * key-frame titles go, which depends on whether every layer with frames was reversed, check undo
 * and redo with their UI updates, and check that bad or outdated ranges change nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "document/history/frames/hiFrameRevertOperation.h"
#include "document/history/hiOperationTestProject.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/apTimeLine.h"

using qv::TFrameLayerSelection;
using qv::TProjectLayer;
using E = qv::TUiUpdateElements;
using qvtest::TLoggedEvent;

namespace {

// Five frames of one animation layer with colour and alpha planes; frames
// 1 to 4 have the delays 10, 20, 30, 40 and frame 5 has 50.
class TFrameRevertTest : public qvtest::TOperationTestProject {
protected:
    void SetUp() override {
        TOperationTestProject::SetUp();
        // The base sizes the layers first, so the timeline still has one entry.
        FProject->getTimeLine().setFrameCount(kFrames);
        for (int32_t i = 1; i <= kFrames; ++i)
            FProject->delays[size_t(i)] = uint16_t(10 * i);
        randomizeAllFrames();
    }

    void randomizeAllFrames() {
        // Only layers with frames are filled; groups are skipped.
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames())
                for (int32_t i = 1; i <= kFrames; ++i)
                    for (auto plane : {kColour, kAlpha})
                        randomFill(*layer->getFramePlanes()->getFrame(plane, i));
    }
    void randomFill(qv::TFrame& target) {
        std::uniform_int_distribution<int> byte(0, 255);
        for (int32_t y = 0; y < target.getHeight(); ++y)
            for (int32_t x = 0; x < target.getWidth(); ++x)
                target.setPixel(x, y, uint8_t(byte(FRandom)));
    }

    // Every plane of every frame of every layer with frames, in stack order.
    std::vector<TBytes> allPixels() {
        std::vector<TBytes> result;
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            if (!layer->hasFrames()) continue;
            // Reads each layer's own frame count, so a layer with fewer frames gives fewer
            // entries.
            for (int32_t i = 1; i <= layer->getFramePlanes()->getFrameCount(); ++i)
                for (auto plane : {kColour, kAlpha}) {
                    const qv::TFrame& source = *layer->getFramePlanes()->getFrame(plane, i);
                    TBytes bytes(size_t(source.getWidth() * source.getHeight()));
                    source.getPixels(0, 0, bytes.data(), int32_t(bytes.size()));
                    result.push_back(bytes);
                }
        }
        return result;
    }
    std::vector<uint16_t> frameDelays() const {
        // kFrames + 1 entries from index 0, so the expected lists below start with delays[0].
        return std::vector<uint16_t>(FProject->delays.begin(), FProject->delays.begin() + kFrames + 1);
    }
    // The key-frame title of each frame, "" for none.
    std::vector<std::string> keyFrames() const {
        std::vector<std::string> titles;
        for (int32_t i = 1; i <= kFrames; ++i) {
            const qv::TTimeLineKeyFrame* key = FProject->getTimeLine().getEntry(i);
            // getEntry gives null for a frame without a key frame, which becomes "".
            titles.push_back(key ? key->title : "");
        }
        return titles;
    }
    void markKeyFrames() {
        // Key frames on 1 and 2, so a reversal shows whether the titles move.
        FProject->getTimeLine().getKeyFrame(1, true)->title = "first";
        FProject->getTimeLine().getKeyFrame(2, true)->title = "second";
    }
    // Pixels of the frames of a layer in the order given.
    TBytes layerFrame(const TProjectLayer& layer, int32_t index) {
        // Only the colour plane is read.
        const qv::TFrame& source = *layer.getFramePlanes()->getFrame(kColour, index);
        TBytes bytes(size_t(source.getWidth() * source.getHeight()));
        source.getPixels(0, 0, bytes.data(), int32_t(bytes.size()));
        return bytes;
    }
};

} // namespace

TEST_F(TFrameRevertTest, reversingARangeMovesDelaysAndKeyFramesWithTheirFrames) {
    struct TCase {
        int32_t first;
        int32_t last;
        std::vector<uint16_t> delays; // frames 1 .. 5
        std::vector<std::string> keys;
        std::vector<int32_t> order; // the old frame now at each position
    };
    // Reversing 1..4 puts delays 40, 30, 20, 10 on frames 1 to 4 and moves first from frame 1 to 4
    // and second from 2 to 3; 3..3 changes nothing.
    const TCase cases[] = {
        {1, 4, {40, 30, 20, 10, 50}, {"", "", "second", "first", ""}, {4, 3, 2, 1, 5}},
        {1, 2, {20, 10, 30, 40, 50}, {"second", "first", "", "", ""}, {2, 1, 3, 4, 5}},
        {2, 5, {10, 50, 40, 30, 20}, {"first", "", "", "", "second"}, {1, 5, 4, 3, 2}},
        {1, 5, {50, 40, 30, 20, 10}, {"", "", "", "second", "first"}, {5, 4, 3, 2, 1}},
        {3, 3, {10, 20, 30, 40, 50}, {"first", "second", "", "", ""}, {1, 2, 3, 4, 5}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        // Every case after the first starts from a fresh project, since each reversal would change
        // the next case's starting point.
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        markKeyFrames();
        TProjectLayer& layer = *FProject->getLayerStack().getActiveLayer();
        std::vector<TBytes> before;
        for (int32_t i = 1; i <= kFrames; ++i)
            before.push_back(layerFrame(layer, i));
        // delays[0] is read rather than assumed, and must stay as it is.
        const uint16_t delayZero = FProject->delays[0];

        FProject->revertFrames(c.first, c.last, TFrameLayerSelection::flsAll);

        std::vector<uint16_t> expectedDelays{delayZero};
        expectedDelays.insert(expectedDelays.end(), c.delays.begin(), c.delays.end());
        EXPECT_EQ(frameDelays(), expectedDelays);
        EXPECT_EQ(keyFrames(), c.keys);
        for (int32_t i = 1; i <= kFrames; ++i)
            EXPECT_EQ(layerFrame(layer, i), before[size_t(c.order[size_t(i - 1)] - 1)]) << "frame " << i;
        // A one-frame range adds no history entry; any other adds one to the one already there.
        EXPECT_EQ(history().getCount(), c.first == c.last ? 1 : 2);
    }
}

TEST_F(TFrameRevertTest, reversingTwiceRestoresEveryPixelDelayAndKeyFrame) {
    // A second layer, refilled, so allPixels covers two layers.
    ASSERT_NE(FProject->getLayerStack().appendLayer(TProjectLayer::TLayerType::ltMultiFrame), nullptr);
    randomizeAllFrames();
    markKeyFrames();
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int> frame(1, kFrames);
        int32_t first = frame(FRandom), last = frame(FRandom);
        if (first > last) std::swap(first, last);
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        const auto pixelsBefore = allPixels();
        const auto delaysBefore = frameDelays();
        const auto keysBefore = keyFrames();
        FProject->revertFrames(first, last, TFrameLayerSelection::flsAll);
        // Reversing two or more random frames must change some pixel.
        if (last - first >= 1) {
            EXPECT_NE(allPixels(), pixelsBefore);
        }
        FProject->revertFrames(first, last, TFrameLayerSelection::flsAll);
        EXPECT_EQ(allPixels(), pixelsBefore);
        EXPECT_EQ(frameDelays(), delaysBefore);
        EXPECT_EQ(keyFrames(), keysBefore);
    }
}

TEST_F(TFrameRevertTest, undoAndRedoReverseAgainAndRefreshFramesPalettesAndAnimationSettings) {
    markKeyFrames();
    const auto pixelsBefore = allPixels();
    const auto delaysBefore = frameDelays();
    const auto keysBefore = keyFrames();
    FProject->revertFrames(1, 4, TFrameLayerSelection::flsAll);
    const auto pixelsAfter = allPixels();
    const auto delaysAfter = frameDelays();
    const auto keysAfter = keyFrames();
    ASSERT_EQ(history().getCount(), 2);
    // The reversal is the history's second entry and names only the fixture's layer.
    auto* operation = dynamic_cast<qv::TFrameRevertOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getLayerIds(), std::vector<std::string>{layerId()});
    EXPECT_TRUE(FProject->getUnsavedChanges());

    // Cleared so only the undo's events are counted.
    FEvents.clear();
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(allPixels(), pixelsBefore);
    EXPECT_EQ(frameDelays(), delaysBefore);
    EXPECT_EQ(keyFrames(), keysBefore);
    const auto updates = eventsOf(TLoggedEvent::TKind::uiUpdate);
    ASSERT_EQ(updates.size(), 1u);
    // The undo sends one UI update for the active frame's pixels, the animation settings and the
    // palettes, and no render.
    EXPECT_EQ(updates[0].elements, (qv::TUiUpdateElementsSet{E::ueActiveFramePixelDisplay,
                                                             E::ueAnimationSettings, E::ueColorPalettes}));
    EXPECT_TRUE(eventsOf(TLoggedEvent::TKind::render).empty());

    // Redo reverses again, giving back the shot after the reversal.
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(allPixels(), pixelsAfter);
    EXPECT_EQ(frameDelays(), delaysAfter);
    EXPECT_EQ(keyFrames(), keysAfter);
}

// Delays and key frames belong to all layers: they follow only when every
// layer with frames was reversed. A group has no frames of its own, so it
// does not keep them from following.
TEST_F(TFrameRevertTest, delaysStayWhenNotEveryLayerWithFramesWasReversed) {
    qv::TProjectLayerStack& stack = FProject->getLayerStack();
    TProjectLayer* second = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
    ASSERT_NE(second, nullptr);
    randomizeAllFrames();
    markKeyFrames();

    // Only the selected layer.
    stack.setActiveLayer(second, true);
    // The new layer may sit at position 0 or 1, so the other layer is taken from whichever
    // position it does not hold.
    TProjectLayer* first = stack.getLayer(0) == second ? stack.getLayer(1) : stack.getLayer(0);
    const TBytes firstLayerFrame1 = layerFrame(*first, 1);
    const TBytes secondLayerFrame1 = layerFrame(*second, 1);
    FProject->revertFrames(1, 4, TFrameLayerSelection::flsSelected);
    EXPECT_EQ(layerFrame(*second, 4), secondLayerFrame1);
    EXPECT_EQ(layerFrame(*first, 1), firstLayerFrame1);
    // Only one of two layers was reversed, so the delays and key frames stay; the first entry is
    // delays[0].
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
    EXPECT_EQ(keyFrames(), (std::vector<std::string>{"first", "second", "", "", ""}));
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(layerFrame(*second, 1), secondLayerFrame1);

    // Every image layer, with a group in the stack: the delays and key
    // frames go with the frames, and back with the undo.
    ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltGroup), nullptr);
    // The group has no frames, so reversing both plain layers counts as every layer: frames 1 to 4
    // get 40, 30, 20, 10 and the titles move to 4 and 3.
    FProject->revertFrames(1, 4, TFrameLayerSelection::flsAll);
    EXPECT_EQ(layerFrame(*second, 4), secondLayerFrame1);
    EXPECT_EQ(layerFrame(*first, 4), firstLayerFrame1);
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 40, 30, 20, 10, 50}));
    EXPECT_EQ(keyFrames(), (std::vector<std::string>{"", "", "second", "first", ""}));
    qv::TOperationUtil::executeStandardUndo(FProject.get());
    EXPECT_EQ(layerFrame(*second, 1), secondLayerFrame1);
    EXPECT_EQ(layerFrame(*first, 1), firstLayerFrame1);
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
    EXPECT_EQ(keyFrames(), (std::vector<std::string>{"first", "second", "", "", ""}));
    qv::TOperationUtil::executeStandardRedo(FProject.get());
    EXPECT_EQ(layerFrame(*first, 4), firstLayerFrame1);
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 40, 30, 20, 10, 50}));
    EXPECT_EQ(keyFrames(), (std::vector<std::string>{"", "", "second", "first", ""}));
    // Undone so the last part starts from the original order.
    qv::TOperationUtil::executeStandardUndo(FProject.get());

    // Only the selected layer, with the group in the stack: the timeline
    // stays through the reversal, its undo and its redo.
    stack.setActiveLayer(second, true);
    // With the group in the stack, reversing the selected layer alone still leaves the timeline,
    // and two rounds of undo and redo keep it so.
    FProject->revertFrames(1, 4, TFrameLayerSelection::flsSelected);
    EXPECT_EQ(layerFrame(*second, 4), secondLayerFrame1);
    EXPECT_EQ(layerFrame(*first, 1), firstLayerFrame1);
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
    EXPECT_EQ(keyFrames(), (std::vector<std::string>{"first", "second", "", "", ""}));
    for (int step = 0; step < 2; ++step) {
        qv::TOperationUtil::executeStandardUndo(FProject.get());
        EXPECT_EQ(layerFrame(*second, 1), secondLayerFrame1);
        EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
        EXPECT_EQ(keyFrames(), (std::vector<std::string>{"first", "second", "", "", ""}));
        qv::TOperationUtil::executeStandardRedo(FProject.get());
        EXPECT_EQ(layerFrame(*second, 4), secondLayerFrame1);
        EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
        EXPECT_EQ(keyFrames(), (std::vector<std::string>{"first", "second", "", "", ""}));
    }
}

TEST_F(TFrameRevertTest, anImageLayerKeepsItsPictureWhileTheOthersAreReversed) {
    qv::TProjectLayerStack& stack = FProject->getLayerStack();
    TProjectLayer* image = stack.appendLayer(TProjectLayer::TLayerType::ltSingleFrame);
    ASSERT_NE(image, nullptr);
    randomFill(*image->getFramePlanes()->getFrame(kColour, 1));
    const TBytes picture = layerFrame(*image, 1);
    // The image layer keeps one picture on every frame yet counts as reversed, so frames 1 to 5
    // get 50, 40, 30, 20, 10.
    FProject->revertFrames(1, 5, TFrameLayerSelection::flsAll);
    for (int32_t i = 1; i <= kFrames; ++i)
        EXPECT_EQ(layerFrame(*image, i), picture);
    // Both layers count as reversed, so the delays went with them.
    EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 50, 40, 30, 20, 10}));
}

TEST_F(TFrameRevertTest, aRangeOutsideTheFramesIsRefusedWithNothingChanged) {
    markKeyFrames();
    const auto pixelsBefore = allPixels();
    // A start below 1, an end past 5 or an end before the start throws std::out_of_range, with
    // nothing changed or recorded.
    for (auto [first, last] : {std::pair{0, 3}, std::pair{2, 6}, std::pair{4, 2}, std::pair{-1, 5}}) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        EXPECT_THROW(FProject->revertFrames(first, last, TFrameLayerSelection::flsAll), std::out_of_range);
        EXPECT_EQ(allPixels(), pixelsBefore);
        EXPECT_EQ(frameDelays(), (std::vector<uint16_t>{20, 10, 20, 30, 40, 50}));
        EXPECT_EQ(history().getCount(), 1);
    }
}

// Frames removed outside the history leave the stored range beyond the
// frames: the operation then changes nothing rather than half a range.
TEST_F(TFrameRevertTest, anOperationWhoseRangeIsGoneChangesNothing) {
    FProject->revertFrames(2, 5, TFrameLayerSelection::flsAll);
    auto* operation = dynamic_cast<qv::TFrameRevertOperation*>(history().getOperation(1));
    ASSERT_NE(operation, nullptr);
    // Removing frames outside the history leaves the stored range 2..5 past the last frame, so the
    // undo must change no pixel.
    FProject->removeFrames(4, 2);
    const auto pixelsBefore = allPixels();
    operation->undo();
    EXPECT_EQ(allPixels(), pixelsBefore);
}

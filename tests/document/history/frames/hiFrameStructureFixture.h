/*
 * Builds a seven-frame project with one multi-frame layer and an alpha plane, then gives tests a
 * way to capture and compare its whole state. SetUp creates the event queue and popup log before
 * the project, so any message box asked for while the project is built is caught; TearDown frees
 * them in the opposite order. snapshot walks frames 1..kFrames through frameShot and adds the
 * project-wide ranges. expectExactUndoAndRedo then compares these snapshots with the defaulted
 * equality, and PrintTo gives gtest a short summary when they differ.
 */
#pragma once

// A project of seven frames in two animation layers with an alpha plane,
// every frame of every plane filled with its own random pixels and colour
// table, its own delay, key frames, frame file settings, a frame selection,
// a playback range, an export range and a sound; a snapshot of all that, and
// a log of the message boxes asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest {

// What one frame position of the project holds.
struct TFrameShot {
    // Filled in layers() order and then kAllPlaneTypes order, skipping planes a frame lacks, so
    // two shots are only equal if layers and planes also line up the same way.
    std::vector<TBytes> pixels;         // per layer and plane
    std::vector<qv::TRGBTable8> tables; // per layer and plane
    uint16_t delay = 0;
    std::string keyFrameTitle; // "-" without a key frame
    std::string imageFileName;
    bool selected = false;
    friend bool operator==(const TFrameShot&, const TFrameShot&) = default;
};

// Project-wide state around the frames; the defaulted equality compares frames element by element,
// so a changed count or order of frames makes two shots unequal.
struct TStructureShot {
    std::vector<TFrameShot> frames;
    int32_t activeFrame = 0;
    int32_t playbackStart = 0;
    int32_t playbackEnd = 0;
    int32_t audioStart = 0;
    int32_t exportFirst = 0;
    int32_t exportLast = 0;
    // Read from delays[0], which sits before the frame delays indexed 1..kFrames; SetUp sets it to
    // 55.
    uint16_t delayBeforeFirst = 0;
    friend bool operator==(const TStructureShot&, const TStructureShot&) = default;
};

// gtest calls this to print a failing TStructureShot comparison; it omits pixels and per-frame
// data, so a frame-only difference prints identical-looking lines.
inline void PrintTo(const TStructureShot& shot, std::ostream* os) {
    *os << shot.frames.size() << " frames, active " << shot.activeFrame << ", playback " << shot.playbackStart
        << ".." << shot.playbackEnd << ", audio at " << shot.audioStart << ", export " << shot.exportFirst
        << ".." << shot.exportLast;
}

class TFrameStructureTest : public TSettingsFolderTest {
protected:
    static constexpr qv::TFrameContainerType kColour = qv::TFrameContainerType::fctIndexedColor;
    static constexpr qv::TFrameContainerType kAlpha = qv::TFrameContainerType::fctAlpha;
    static constexpr int32_t kWidth = 9;
    static constexpr int32_t kHeight = 5;
    // Frame positions run from 1 to kFrames throughout this fixture, never from 0.
    static constexpr int32_t kFrames = 7;

    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TPopupLog>(FPopups));
        FProject = std::make_unique<qv::TProject>();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // An ASSERT in SetUp only returns from SetUp, so a failed step here leaves the rest of the
        // setup undone.
        ASSERT_TRUE(FProject->setSize(kWidth, kHeight, kFrames));
        ASSERT_EQ(FProject->getTimeLine().getFrameCount(), kFrames);
        ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        // Added before fillFrames so that the alpha plane's frames also receive random pixels and
        // tables.
        ASSERT_TRUE(stack.addAlphaPlane(8));
        fillFrames();
        qv::TTimeLine& timeLine = FProject->getTimeLine();
        for (int32_t index = 1; index <= kFrames; ++index) {
            // Delay of frame n is 100 + 7n, e.g. 107 for frame 1 and 149 for frame 7, so every
            // frame has a distinct delay and a moved frame is detectable.
            FProject->delays[size_t(index)] = uint16_t(100 + 7 * index);
            timeLine.getFrameSettings(index).imageFileName = "frame" + std::to_string(index) + ".png";
        }
        FProject->delays[0] = 55;
        timeLine.getKeyFrame(3, true)->title = "three";
        timeLine.getKeyFrame(6, true)->title = "six";
        // Playback 2..6, selection 4 and 5, audio at 4, export 2..5 and active frame 5 are all
        // inside 1..7 and off the ends, so inserting or removing frames visibly shifts them.
        timeLine.setPlaybackStartFrame(2);
        timeLine.setPlaybackEndFrame(6);
        timeLine.getSelection().select(4, true);
        timeLine.getSelection().select(5, true);
        timeLine.getAudio().filePath = "sound.wav";
        timeLine.getAudio().startFrame = 4;
        FProject->frameExportSettings.firstFrame = 2;
        FProject->frameExportSettings.lastFrame = 5;
        FProject->setActiveFrameIndex(5);
        // Tests count only the message boxes caused by their own step, not any raised while
        // building the project.
        FPopups.clear();
    }
    void TearDown() override {
        // Project goes first, before the queue its setup relied on is freed.
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    qv::TOperationHistory& history() { return FProject->getOperationHistory(); }
    // Records the step done from before to after; undo, redo and undo again
    // must give exactly before, after and before.
    void expectExactUndoAndRedo(std::unique_ptr<qv::TProcessedOperation> operation, const TStructureShot& before,
                                const TStructureShot& after) {
        // The history takes ownership; the operation must already have been applied, because the
        // first call is an undo that expects to reach before from after.
        history().append(std::move(operation));
        history().undo(nullptr);
        EXPECT_EQ(snapshot(), before);
        history().redo(nullptr);
        EXPECT_EQ(snapshot(), after);
        history().undo(nullptr);
        EXPECT_EQ(snapshot(), before);
    }
    std::vector<qv::TProjectLayer*> layers() const {
        std::vector<qv::TProjectLayer*> result;
        // Layers without frames are skipped, so every per-layer list in a shot covers only frame
        // layers.
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames()) result.push_back(layer.get());
        return result;
    }
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    // Random pixels and tables in every plane of every frame of every layer.
    void fillFrames() {
        for (qv::TProjectLayer* layer : layers())
            for (int32_t index = 1; index <= FProject->getFrameCount(); ++index)
                for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                    if (qv::TFrame* frame = layer->getFramePlanes()->getFrame(plane, index)) {
                        for (int32_t y = 0; y < kHeight; ++y)
                            for (int32_t x = 0; x < kWidth; ++x)
                                frame->setPixel(x, y, uint8_t(randomInt(0, 255)));
                        qv::TRGBTable8 table{};
                        for (auto& entry : table) {
                            entry.red = uint8_t(randomInt(0, 255));
                            entry.green = uint8_t(randomInt(0, 255));
                            entry.blue = uint8_t(randomInt(0, 255));
                        }
                        frame->setPalette(table, qv::TFramePaletteStorageMode::fpsOnlyWriteCurrent);
                    }
    }

    TFrameShot frameShot(int32_t index) const {
        TFrameShot shot;
        for (qv::TProjectLayer* layer : layers())
            for (qv::TFrameContainerType plane : qv::kAllPlaneTypes)
                if (const qv::TFrame* frame = layer->getFramePlanes()->getFrame(plane, index)) {
                    // One byte per pixel, 9 × 5 = 45 bytes, read from the top-left corner.
                    TBytes bytes(size_t(kWidth) * kHeight);
                    frame->getPixels(0, 0, bytes.data(), kWidth * kHeight);
                    shot.pixels.push_back(bytes);
                    // Stored by value, so later palette changes in the project do not alter a shot
                    // already taken.
                    shot.tables.push_back(*frame->getRgbTablePtr());
                }
        const qv::TTimeLine& timeLine = FProject->getTimeLine();
        shot.delay = FProject->delays[size_t(index)];
        const qv::TTimeLineKeyFrame* keyFrame = timeLine.getEntry(index);
        // Positions without a key-frame entry get "-", so they compare equal to each other but
        // never to a titled key frame.
        shot.keyFrameTitle = keyFrame ? keyFrame->title : "-";
        shot.imageFileName = timeLine.getFrameSettings(index).imageFileName;
        shot.selected = timeLine.getSelection().isSelected(index);
        return shot;
    }
    TStructureShot snapshot() const {
        TStructureShot shot;
        // Uses the project's current frame count, not kFrames, so a step that adds or removes
        // frames yields a shot of a different length.
        for (int32_t index = 1; index <= FProject->getFrameCount(); ++index)
            shot.frames.push_back(frameShot(index));
        const qv::TTimeLine& timeLine = FProject->getTimeLine();
        shot.activeFrame = FProject->getActiveFrameIndex();
        shot.playbackStart = timeLine.getPlaybackStartFrame();
        shot.playbackEnd = timeLine.getPlaybackEndFrame();
        shot.audioStart = timeLine.getAudio().startFrame;
        shot.exportFirst = FProject->frameExportSettings.firstFrame;
        shot.exportLast = FProject->frameExportSettings.lastFrame;
        shot.delayBeforeFirst = FProject->delays[0];
        return shot;
    }
    // The pixels of every layer's frames at each position, without the
    // timeline data: what a frame is.
    std::vector<std::vector<TBytes>> framePixels() const {
        std::vector<std::vector<TBytes>> result;
        for (int32_t index = 1; index <= FProject->getFrameCount(); ++index)
            result.push_back(frameShot(index).pixels);
        return result;
    }
    // Files in the history's folder whose names start with the operation's data file name.
    std::vector<std::filesystem::path> filesOf(const qv::TProcessedOperation& operation) const {
        std::vector<std::filesystem::path> found;
        // Only the file name is kept as the prefix to match; the search is limited to the data
        // file's own folder.
        const std::string stem = operation.getDataFileName().filename().string();
        for (const auto& entry :
             std::filesystem::directory_iterator(operation.getDataFileName().parent_path()))
            if (entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path());
        return found;
    }

    std::unique_ptr<qv::TProject> FProject;
    std::vector<std::string> FPopups;
    // A fixed seed makes every run draw the same pixels, tables and choices, so failures repeat.
    std::mt19937 FRandom{20261213};
};

} // namespace qvtest

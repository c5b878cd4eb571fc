/*
 * Checks that a multi-layer history step brings a project back byte for byte, and how it fails.
 * Each test records the step with store() before the project is changed, then undoes and redoes
 * through the history. After each step it compares TProjectShot snapshots, which hold pixels,
 * colour tables, delays, timeline, playback range, active frame, pixel selection and spare frame.
 * The fixture builds random projects from a fixed seed and collects every popup in FPopups. The
 * failure tests cap file sizes or damage the step's files on disk, then check that one popup
 * appears, the position holds and the snapshot is unchanged.
 */
#include "document/history/layers/hiMultiLayerOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_multi_layer_operation {

using namespace qv;
namespace fs = std::filesystem;

namespace {

using TType = TMultiLayerOperationType;
using TBytes = std::vector<uint8_t>;
// Only this plane gets colour tables in randomFrame; every other plane gets pixels alone.
constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;

// Every byte of one frame of one plane, with both colour tables.
struct TFrameShot {
    // One byte per pixel, rows laid end to end, width times height in all.
    TBytes pixels;
    // Value-initialised so that two shots of frames whose tables were never read still compare
    // equal.
    TRGBTable8 table{};
    TRGBTable8 backupTable{};
    friend bool operator==(const TFrameShot&, const TFrameShot&) = default;
};

// Reads the frame row by row into one buffer: row y starts at y times width, so a 19 by 11 frame
// fills 209 bytes.
TFrameShot frameShot(const TFrame& frame) {
    TFrameShot shot;
    // Both factors are widened to size_t before multiplying, so a large frame cannot overflow
    // int32_t.
    shot.pixels.resize(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, shot.pixels.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    shot.table = *frame.getRgbTablePtr();
    shot.backupTable = *frame.getBackupRgbTablePtr();
    return shot;
}

// Size plus every frame of every plane the container holds; equal only when all of it is equal.
struct TPlanesShot {
    int32_t width = 0;
    int32_t height = 0;
    // By plane, then frame.
    std::vector<std::vector<TFrameShot>> frames;
    friend bool operator==(const TPlanesShot&, const TPlanesShot&) = default;
};

// Walks kAllPlaneTypes in a fixed order and skips planes the container lacks. A project without
// alpha therefore gives one inner list, and one with alpha gives two in the same order each time.
TPlanesShot planesShot(const TFramePlanes& planes) {
    TPlanesShot shot;
    shot.width = planes.getWidth();
    shot.height = planes.getHeight();
    for (TFrameContainerType type : kAllPlaneTypes) {
        if (!planes.contains(type)) continue;
        // One inner vector per plane present, filled with frames 1 to the frame count.
        std::vector<TFrameShot>& frames = shot.frames.emplace_back();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            frames.push_back(frameShot(*planes.getFrame(type, index)));
    }
    return shot;
}

struct TLayerShot {
    std::string id;
    bool group = false;
    // Filled only for layers with frames; the other layers keep false and empty planes, so their
    // entries match by id and group flag alone.
    bool tablesEqual = false;
    TPlanesShot planes;
    friend bool operator==(const TLayerShot&, const TLayerShot&) = default;
};

// present is false and title empty when the frame has no key frame entry; imageFileName and
// selection are read for every frame.
struct TKeyFrameShot {
    bool present = false;
    std::string title;
    uint32_t color = 0;
    bool isMain = false;
    std::string imageFileName;
    bool selected = false;
    friend bool operator==(const TKeyFrameShot&, const TKeyFrameShot&) = default;
};

// Everything of a project the multi-layer operation restores.
struct TProjectShot {
    // The fields follow what the multi-layer step writes and reads back, so == on the whole struct
    // is the round-trip check.
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    std::vector<TLayerShot> layers;
    bool layerPalettesEqual = false;
    // When spare is false, spareFrame stays default, so two projects without a spare frame compare
    // equal.
    bool spare = false;
    TPlanesShot spareFrame;
    // Slots 0 to frame count (what lies beyond is no frame's).
    std::vector<uint16_t> delays;
    std::vector<TKeyFrameShot> timeLine;
    int32_t playbackStart = 0;
    int32_t playbackEnd = 0;
    int32_t activeFrame = 0;
    bool selectionActive = false;
    TBytes mask;
    friend bool operator==(const TProjectShot&, const TProjectShot&) = default;
};

// Builds a readable list of the parts that differ, each ended by "; ", for EXPECT_SHOT to print.
// Per-frame checks run only up to the shorter count on each side, and count mismatches are
// reported by their own notes. An empty result means nothing differed.
std::string differences(const TProjectShot& a, const TProjectShot& b) {
    std::string text;
    auto note = [&text](bool differ, const std::string& what) {
        if (differ) text += what + "; ";
    };
    note(a.width != b.width || a.height != b.height, "size");
    note(a.frameCount != b.frameCount, "frame count");
    note(a.layers.size() != b.layers.size(), "layer count");
    // Pairs layers by position, not by id; a changed id shows up as its own note.
    for (size_t l = 0; l < std::min(a.layers.size(), b.layers.size()); ++l) {
        note(a.layers[l].id != b.layers[l].id, "id of layer " + std::to_string(l));
        note(a.layers[l].tablesEqual != b.layers[l].tablesEqual, "table flag of layer " + std::to_string(l));
        const auto& pa = a.layers[l].planes.frames;
        const auto& pb = b.layers[l].planes.frames;
        note(pa.size() != pb.size(), "planes of layer " + std::to_string(l));
        for (size_t p = 0; p < std::min(pa.size(), pb.size()); ++p)
            for (size_t f = 0; f < std::min(pa[p].size(), pb[p].size()); ++f) {
                // Frames are numbered from 1 here, as in the project, while planes and layers
                // count from 0.
                const std::string where = " of layer " + std::to_string(l) + " plane " + std::to_string(p) +
                                          " frame " + std::to_string(f + 1);
                note(pa[p][f].pixels != pb[p][f].pixels, "pixels" + where);
                note(pa[p][f].table != pb[p][f].table, "table" + where);
                note(pa[p][f].backupTable != pb[p][f].backupTable, "backup table" + where);
            }
    }
    note(a.layerPalettesEqual != b.layerPalettesEqual, "all-layers flag");
    // The spare frame note covers both the flag and the full planes comparison.
    note(a.spare != b.spare || !(a.spareFrame == b.spareFrame), "spare frame");
    note(a.delays != b.delays, "delays");
    note(a.timeLine != b.timeLine, "timeline");
    note(a.playbackStart != b.playbackStart || a.playbackEnd != b.playbackEnd, "playback range");
    note(a.activeFrame != b.activeFrame, "active frame");
    note(a.selectionActive != b.selectionActive || a.mask != b.mask, "pixel selection");
    return text;
}

// Each test runs in a settings folder of its own with an application event queue. A TPopupLog
// handler copies every popup text into FPopups.
class TMultiLayerOperationTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<qvtest::TPopupLog>(FPopups));
    }
    // The project goes first, and its history removes its temporary files (the last test checks
    // this). Only then are the event queue and the settings folder torn down.
    void TearDown() override {
        FProject.reset();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    // Both ends are inclusive, as std::uniform_int_distribution draws them: randomInt(0, 1) gives
    // 0 or 1.
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    // Random red, green and blue in each entry, with the fourth field always 0.
    TRGBTable8 randomTable() {
        TRGBTable8 table{};
        for (auto& entry : table)
            entry = TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                   uint8_t(randomInt(0, 255)), 0};
        return table;
    }
    // Three pixels in four take 0, 1 or 2 and the rest any byte, so runs of equal values and rare
    // values both occur.
    void randomFrame(TFrame& frame, bool withTables) {
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, uint8_t(randomInt(0, 3) == 0 ? randomInt(0, 255) : randomInt(0, 2)));
        // Planes other than the indexed colour plane keep their tables untouched.
        if (!withTables) return;
        const TRGBTable8 table = randomTable();
        // Now and then a backup table of its own, as a palette preview leaves it.
        frame.restorePalette(table, randomInt(0, 3) == 0 ? randomTable() : table);
    }
    // Frames are counted from 1; planes the container does not hold return null and are skipped.
    void randomPlanes(TFramePlanes& planes) {
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            for (TFrameContainerType type : kAllPlaneTypes)
                if (TFrame* frame = planes.getFrame(type, index)) randomFrame(*frame, type == kColour);
    }
    // Keeps only layers whose hasFrames is true; these are the ones with planes to randomise and
    // snapshot.
    std::vector<TProjectLayer*> layersWithFrames() const {
        std::vector<TProjectLayer*> result;
        for (const auto& layer : FProject->getLayerStack().getLayers())
            if (layer->hasFrames()) result.push_back(layer.get());
        return result;
    }

    // A project of animationLayers animation layers (and an image layer and
    // a group when asked), random pixels and tables in every frame, random
    // delays, key frames, a frame selection, a playback range, a pixel
    // selection and a spare frame.
    void makeProject(int32_t width, int32_t height, int32_t frames, int32_t animationLayers, bool alpha,
                     bool extraLayers, bool spare, bool selection) {
        // A fresh project each call, so looping tests replace the previous project together with
        // its history.
        FProject = std::make_unique<TProject>();
        TProjectLayerStack& stack = FProject->getLayerStack();
        ASSERT_TRUE(FProject->setSize(width, height, frames));
        ASSERT_EQ(FProject->getTimeLine().getFrameCount(), frames);
        // Starts at 1 so that, with the layer the project already has, the stack holds
        // animationLayers animation layers.
        for (int32_t i = 1; i < animationLayers; ++i)
            ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        if (extraLayers) {
            ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltSingleFrame), nullptr);
            ASSERT_NE(stack.appendLayer(TProjectLayer::TLayerType::ltGroup), nullptr);
        }
        if (alpha) {
            ASSERT_TRUE(stack.addAlphaPlane(8));
        }
        // The selection map takes the project size before anything is drawn into it.
        FProject->getPixelSelection().resize(TPoint{width, height});
        for (TProjectLayer* layer : layersWithFrames()) {
            randomPlanes(*layer->getFramePlanes());
            // Tables are marked unequal, so every frame's own random table must survive the round
            // trip.
            layer->setIndexedColorTablesEqual(false);
        }
        stack.setLayerColorPalettesEqual(false);
        // Fills slots 0 to frames + 1, one past the last frame. With 6 frames that is slots 0 to
        // 7, while shot compares only slots 0 to 6.
        for (int32_t slot = 0; slot <= frames + 1; ++slot)
            FProject->delays[size_t(slot)] = uint16_t(randomInt(1, 2000));
        TTimeLine& timeLine = FProject->getTimeLine();
        for (int32_t index = 1; index <= frames; ++index) {
            if (randomInt(0, 1)) {
                // The true argument creates the key frame when the frame has none.
                TTimeLineKeyFrame* key = timeLine.getKeyFrame(index, true);
                key->title = "key " + std::to_string(randomInt(0, 999));
                key->isMain = randomInt(0, 3) == 0;
            }
            if (randomInt(0, 2) == 0) timeLine.getFrameSettings(index).imageFileName = "frame.png";
            // About half the frames end up selected; shot records the selection of each.
            timeLine.getSelection().select(index, randomInt(0, 1) != 0);
        }
        // The end is set first, so the start can be drawn from 1 to that end and the range is
        // never reversed.
        timeLine.setPlaybackEndFrame(randomInt(1, frames));
        timeLine.setPlaybackStartFrame(randomInt(1, timeLine.getPlaybackEndFrame()));
        FProject->setActiveFrameIndex(randomInt(1, frames));
        if (selection) {
            // The selection is turned on before the map is filled with a random rectangle of at
            // least 1 by 1.
            ASSERT_TRUE(FProject->enablePixelSelection(true));
            FProject->getPixelSelection().getMap()->fill(
                TRectangle::fromValues(randomInt(0, width - 1), randomInt(0, height - 1), randomInt(1, width),
                                       randomInt(1, height)),
                true);
            FProject->backupPixelSelection();
        }
        if (spare) {
            // The spare frame gets the same random pixels and tables as the layers.
            ASSERT_TRUE(FProject->createSpareFrame());
            randomPlanes(*FProject->getSpareFramePlanes());
        }
        FProject->backupActiveFrameData();
    }

    // Reads everything a TProjectShot holds from the live project. Layers without frames keep only
    // their id and group flag, and the selection mask is read only when the selection is active
    // and has a map.
    TProjectShot shot() const {
        TProjectShot result;
        result.width = FProject->getWidth();
        result.height = FProject->getHeight();
        result.frameCount = FProject->getFrameCount();
        for (const auto& layer : FProject->getLayerStack().getLayers()) {
            TLayerShot& entry = result.layers.emplace_back();
            entry.id = layer->getId();
            entry.group = layer->isGroup();
            if (!layer->hasFrames()) continue;
            entry.tablesEqual = layer->isIndexedColorTablesEqual();
            entry.planes = planesShot(*layer->getFramePlanes());
        }
        result.layerPalettesEqual = FProject->getLayerStack().isLayerColorPalettesEqual();
        result.spare = FProject->isSpareFrameEnabled();
        if (result.spare) result.spareFrame = planesShot(*FProject->getSpareFramePlanes());
        // Slots 0 to the frame count, matching the comment on delays, so what makeProject writes
        // past the last frame is left out.
        for (int32_t slot = 0; slot <= result.frameCount; ++slot)
            result.delays.push_back(FProject->delays[size_t(slot)]);
        const TTimeLine& timeLine = FProject->getTimeLine();
        for (int32_t index = 1; index <= timeLine.getFrameCount(); ++index) {
            TKeyFrameShot& entry = result.timeLine.emplace_back();
            // getEntry gives null for a frame without a key frame; that entry keeps present false.
            if (const TTimeLineKeyFrame* key = timeLine.getEntry(index)) {
                entry.present = true;
                entry.title = key->title;
                entry.color = key->color.value;
                entry.isMain = key->isMain;
            }
            entry.imageFileName = timeLine.getFrameSettings(index).imageFileName;
            entry.selected = timeLine.getSelection().isSelected(index);
        }
        result.playbackStart = timeLine.getPlaybackStartFrame();
        result.playbackEnd = timeLine.getPlaybackEndFrame();
        result.activeFrame = FProject->getActiveFrameIndex();
        const TPixelSelection& selection = FProject->getPixelSelection();
        result.selectionActive = selection.getActive();
        if (result.selectionActive && selection.getMap()) {
            const TBooleanMap& map = *selection.getMap();
            // One byte per map cell, row by row, in the same layout as frameShot.
            result.mask.resize(size_t(map.getWidth()) * size_t(map.getHeight()));
            for (int32_t y = 0; y < map.getHeight(); ++y)
                map.getAsBytes(0, y, map.getWidth(), result.mask.data() + size_t(y) * size_t(map.getWidth()));
        }
        return result;
    }

    TOperationHistory& history() { return FProject->getOperationHistory(); }
    // Builds a step with an empty name that is neither stored nor appended; the failure tests call
    // store() on it themselves.
    std::unique_ptr<TMultiLayerOperation> operation(int32_t firstFrame, int32_t frameCount, TType type) {
        return std::make_unique<TMultiLayerOperation>(&history(), "", firstFrame, frameCount, type);
    }
    // Records and appends the operation as a command does; the step is
    // then the newest of the history.
    TMultiLayerOperation* record(int32_t firstFrame, int32_t frameCount, TType type) {
        auto created = operation(firstFrame, frameCount, type);
        TMultiLayerOperation* raw = created.get();
        EXPECT_TRUE(raw->store()) << raw->getLatestError();
        history().append(std::move(created));
        return raw;
    }
    // The files in the private temporary folder.
    static std::set<std::string> filesIn(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The history's save directory, where every stored step keeps its files.
    std::set<std::string> temporaryFiles() { return filesIn(history().getSaveDirectory()); }

    std::unique_ptr<TProject> FProject;
    std::vector<std::string> FPopups;
    // A fixed seed draws the same sequence on every run, so a failing round can be repeated.
    std::mt19937 FRandom{20261213};
};

// On a mismatch the list from differences is printed after the failed check.
#define EXPECT_SHOT(actual, expected) EXPECT_TRUE((actual) == (expected)) << differences(actual, expected)

// Frames

TEST_F(TMultiLayerOperationTest, deletingFramesThreeAndFourOfSixIsUndoneAndRedoneByteForByte) {
    // 19 by 11, 6 frames, 2 animation layers with alpha, no extra layers, a spare frame and a
    // pixel selection.
    makeProject(19, 11, 6, 2, true, false, true, true);
    FProject->getTimeLine().setPlaybackEndFrame(5);
    FProject->getTimeLine().setPlaybackStartFrame(2);
    FProject->setActiveFrameIndex(4);
    FProject->getTimeLine().getKeyFrame(3, true)->title = "three";
    FProject->getTimeLine().getKeyFrame(4, true)->title = "four";
    const TProjectShot before = shot();

    record(3, 2, TType::mlotDeleteFrame);
    FProject->removeFrames(3, 2);
    const TProjectShot after = shot();
    // Six frames less the two removed leaves 4.
    ASSERT_EQ(after.frameCount, 4);
    // What stays is frames 1, 2, 5 and 6, with their delays.
    for (size_t l = 0; l < 2; ++l)
        for (size_t p = 0; p < 2; ++p) {
            const auto& was = before.layers[l].planes.frames[p];
            const auto& is = after.layers[l].planes.frames[p];
            // Old frames 1, 2, 5 and 6 sit at indexes 0, 1, 4 and 5, and become new frames 1 to 4.
            EXPECT_TRUE(is[0] == was[0] && is[1] == was[1] && is[2] == was[4] && is[3] == was[5]);
        }
    // Slot 3 now belongs to the old frame 5, so it carries that frame's delay.
    EXPECT_EQ(after.delays[3], before.delays[5]);

    history().undo(nullptr);
    EXPECT_SHOT(shot(), before);
    // The key frames of the deleted frames come back with their titles, as does the active frame
    // 4.
    EXPECT_EQ(FProject->getTimeLine().getKeyFrame(3, false)->title, "three");
    EXPECT_EQ(FProject->getActiveFrameIndex(), 4);
    history().redo(nullptr);
    EXPECT_SHOT(shot(), after);
    history().undo(nullptr);
    EXPECT_SHOT(shot(), before);
    // A clean round trip raises no popup.
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TMultiLayerOperationTest, deletionsAnywhereRoundTripOverRandomProjects) {
    for (int round = 0; round < 12; ++round) {
        const int32_t frames = randomInt(2, 8);
        makeProject(randomInt(1, 14), randomInt(1, 9), frames, randomInt(1, 3), randomInt(0, 1) != 0,
                    randomInt(0, 1) != 0, randomInt(0, 1) != 0, randomInt(0, 1) != 0);
        const int32_t first = randomInt(1, frames);
        // Keeps at least one frame and stays inside the project. With 5 frames and first 4, min(4,
        // 2) = 2, so one or two frames go. With 2 frames and first 1, exactly one goes.
        const int32_t count = randomInt(1, std::min(frames - 1, frames - first + 1));
        const TProjectShot before = shot();
        record(first, count, TType::mlotDeleteFrame);
        FProject->removeFrames(first, count);
        const TProjectShot after = shot();
        history().undo(nullptr);
        EXPECT_SHOT(shot(), before) << " round " << round;
        history().redo(nullptr);
        EXPECT_SHOT(shot(), after) << " round " << round;
    }
}

// A one-pixel project, later stretched to kMaxFrameCount frames.
TEST_F(TMultiLayerOperationTest, deletingTheLastOfNineThousandNineHundredNinetyNineFramesIsUndone) {
    makeProject(1, 1, 3, 1, false, false, false, false);
    ASSERT_TRUE(FProject->setFrameCount(TProject::kMaxFrameCount));
    // Frame 9999 gets a delay that is checked by name below, to catch a slot lost at the top of
    // the range.
    FProject->delays[9998] = 70;
    FProject->delays[9999] = 90;
    const TProjectShot before = shot();
    // The test treats 9999 as the last frame, so the step covers only the final frame.
    record(9999, 1, TType::mlotDeleteFrame);
    FProject->removeFrames(9999, 1);
    history().undo(nullptr);
    EXPECT_SHOT(shot(), before);
    EXPECT_EQ(FProject->delays[9999], 90);
}

TEST_F(TMultiLayerOperationTest, insertionsRoundTripAndRedoRecreatesEmptyFramesWithTheirDelays) {
    for (int round = 0; round < 12; ++round) {
        const int32_t frames = randomInt(1, 7);
        makeProject(randomInt(1, 12), randomInt(1, 9), frames, randomInt(1, 3), randomInt(0, 1) != 0,
                    randomInt(0, 1) != 0, randomInt(0, 1) != 0, false);
        // The first frame can be one past the last, which appends the new frames at the end.
        const int32_t first = randomInt(1, frames + 1);
        const int32_t count = randomInt(1, 3);
        const TProjectShot before = shot();
        // Stored before the frames are added, as the insertion commands do.
        record(first, count, TType::mlotInsertFrame);
        ASSERT_TRUE(FProject->insertFrames(first, count, false));
        // The command gives the new frames delays of their own.
        for (int32_t index = first; index < first + count; ++index)
            FProject->delays[size_t(index)] = uint16_t(randomInt(1, 900));
        // The active frame moves onto the inserted frames, so redo has to restore it.
        FProject->setActiveFrameIndex(first);
        const TProjectShot after = shot();
        history().undo(nullptr);
        EXPECT_SHOT(shot(), before) << " round " << round;
        history().redo(nullptr);
        EXPECT_SHOT(shot(), after) << " round " << round;
    }
}

// Resize and complete backup

TEST_F(TMultiLayerOperationTest, resizesRoundTripWithSelectionSpareFrameAndGroups) {
    for (int round = 0; round < 12; ++round) {
        makeProject(randomInt(1, 14), randomInt(1, 9), randomInt(1, 5), randomInt(1, 3), randomInt(0, 1) != 0,
                    randomInt(0, 1) != 0, randomInt(0, 1) != 0, randomInt(0, 1) != 0);
        const TProjectShot before = shot();
        // A first frame and count of -1 make the step cover the whole project, as the two checks
        // below confirm: frame 1 and every frame.
        auto created =
            std::make_unique<TMultiLayerOperation>(&history(), "Resize", -1, -1, TType::mlotResize);
        EXPECT_EQ(created->getFirstFrame(), 1);
        EXPECT_EQ(created->getFrameCount(), FProject->getFrameCount());
        ASSERT_TRUE(created->store()) << created->getLatestError();
        history().append(std::move(created));
        // A resize: new size, new pixels and tables everywhere, a new selection.
        const int32_t width = randomInt(1, 16);
        const int32_t height = randomInt(1, 10);
        // The frame count stays the same; only width and height change.
        ASSERT_TRUE(FProject->setSize(width, height, FProject->getFrameCount()));
        for (TProjectLayer* layer : layersWithFrames())
            randomPlanes(*layer->getFramePlanes());
        // The selection map changes only when a selection is active.
        if (FProject->getPixelSelection().getActive())
            FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(0, 0, 1, 1), true);
        FProject->getLayerStack().setLayerColorPalettesEqual(randomInt(0, 1) != 0);
        const TProjectShot after = shot();
        history().undo(nullptr);
        EXPECT_SHOT(shot(), before) << " round " << round;
        history().redo(nullptr);
        EXPECT_SHOT(shot(), after) << " round " << round;
        history().undo(nullptr);
        EXPECT_SHOT(shot(), before) << " round " << round;
    }
}

TEST_F(TMultiLayerOperationTest, completeBackupsOfAnyRangeRoundTrip) {
    for (int round = 0; round < 12; ++round) {
        const int32_t frames = randomInt(1, 7);
        makeProject(randomInt(1, 12), randomInt(1, 9), frames, randomInt(1, 3), randomInt(0, 1) != 0,
                    randomInt(0, 1) != 0, false, false);
        const int32_t first = randomInt(1, frames);
        // Keeps the range inside the project: with 7 frames and first 5, the count is 1 to 3.
        const int32_t count = randomInt(1, frames - first + 1);
        const TProjectShot before = shot();
        record(first, count, TType::mlotCompleteBackup);
        // Whatever the command does to the frames of the range and the timeline.
        for (TProjectLayer* layer : layersWithFrames())
            for (int32_t index = first; index < first + count; ++index)
                for (TFrameContainerType type : kAllPlaneTypes)
                    if (TFrame* frame = layer->getFramePlanes()->getFrame(type, index))
                        randomFrame(*frame, type == kColour);
        // Timeline and active frame change too, so the backup must also restore those outside
        // pixel data.
        FProject->getTimeLine().getKeyFrame(first, true)->title = "rendered";
        FProject->setActiveFrameIndex(first + count - 1);
        const TProjectShot after = shot();
        history().undo(nullptr);
        EXPECT_SHOT(shot(), before) << " round " << round;
        history().redo(nullptr);
        EXPECT_SHOT(shot(), after) << " round " << round;
    }
}

// Failures

TEST_F(TMultiLayerOperationTest, aStoreThatCannotWriteIsReportedAndTheCallerChangesNothing) {
    makeProject(40, 30, 4, 2, true, false, false, false);
    const TProjectShot before = shot();
    // Files already in the save directory, so the check below sees only what this step might
    // leave.
    const std::set<std::string> filesBefore = temporaryFiles();
    const int32_t position = history().getPosition();
    // The same range of frames 2 and 3 under three kinds of step, each on the unchanged project.
    for (TType type : {TType::mlotDeleteFrame, TType::mlotResize, TType::mlotCompleteBackup}) {
        auto created = operation(2, 2, type);
        bool stored = true;
        {
            // The limit holds only inside the braces, so later writes in the test are free again.
            qvtest::TFileSizeLimit limit(300);
            stored = created->store();
        }
        ASSERT_FALSE(stored);
        EXPECT_FALSE(created->getLatestError().empty());
        // A failed store leaves no changes flag and no undo data, and the step is never appended.
        EXPECT_FALSE(created->getContainsChanges());
        EXPECT_FALSE(created->isUndoDataStored());
        // Exactly one popup per failed store, carrying the step's own error text.
        ASSERT_EQ(FPopups.size(), 1u);
        EXPECT_EQ(FPopups[0], created->getLatestError());
        FPopups.clear();
        // Nothing written is left behind.
        EXPECT_TRUE(created->getUndoFileNames().empty());
        // Whatever the failed store had written is removed again.
        EXPECT_EQ(temporaryFiles(), filesBefore);
    }
    EXPECT_SHOT(shot(), before);
    // The history position is unchanged, since no step was appended.
    EXPECT_EQ(history().getPosition(), position);
}

TEST_F(TMultiLayerOperationTest, rangesOutsideTheProjectAreRefusedOnStore) {
    // 5 by 4 with 4 frames and one layer, so frames 1 to 4 are valid.
    makeProject(5, 4, 4, 1, false, false, false, false);
    struct TCase {
        int32_t first;
        int32_t count;
        TType type;
    };
    // In turn: frame 0; frames 4 to 5 of 4; all four frames; a count of 0; frame 5 of 4; an
    // insertion at frame 0; and an insertion at 9999. Each must be refused by store() with an
    // error text.
    const TCase cases[] = {{0, 1, TType::mlotDeleteFrame},    {4, 2, TType::mlotDeleteFrame},
                           {1, 4, TType::mlotDeleteFrame},    {1, 0, TType::mlotCompleteBackup},
                           {5, 1, TType::mlotCompleteBackup}, {0, 1, TType::mlotInsertFrame},
                           {9999, 2, TType::mlotInsertFrame}};
    for (const TCase& each : cases) {
        auto created = operation(each.first, each.count, each.type);
        EXPECT_FALSE(created->store()) << each.first << " " << each.count;
        EXPECT_FALSE(created->getLatestError().empty());
    }
}

// Damages one file of a side, as a table of ways.
enum class TDamage { truncate, flipByte, remove, replaceWithLink, appendByte };

// Reads the whole file, removes it, then writes the damaged bytes back under the same name. The
// remove and link cases return before that write.
void damage(const std::string& name, TDamage how) {
    std::ifstream in(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Removing first lets create_symlink take the name, and the rewrite below start from an empty
    // file.
    fs::remove(name);
    switch (how) {
    case TDamage::truncate:
        bytes.resize(bytes.size() / 2);
        break;
    case TDamage::flipByte:
        // XOR with 0x21 always changes the byte. In a 300-byte file it changes byte 200.
        bytes[bytes.size() * 2 / 3] = char(bytes[bytes.size() * 2 / 3] ^ 0x21);
        break;
    case TDamage::remove:
        return;
    case TDamage::replaceWithLink:
        // The name now points at /dev/zero, which yields zero bytes without end when read.
        fs::create_symlink("/dev/zero", name);
        return;
    case TDamage::appendByte:
        bytes.push_back('x');
        break;
    }
    // Writes the damaged contents under the old name.
    std::ofstream(name, std::ios::binary) << bytes;
}

TEST_F(TMultiLayerOperationTest, aDamagedUndoFileFailsTheStepAndLeavesTheProjectAsItWas) {
    for (TDamage how : {TDamage::truncate, TDamage::flipByte, TDamage::remove, TDamage::replaceWithLink,
                        TDamage::appendByte}) {
        // Each of the five kinds of damage meets both a deletion and a resize, on a fresh project
        // each time.
        for (TType type : {TType::mlotDeleteFrame, TType::mlotResize}) {
            makeProject(17, 9, 6, 2, true, true, true, true);
            TMultiLayerOperation* step = record(3, 2, type);
            if (type == TType::mlotDeleteFrame)
                FProject->removeFrames(3, 2);
            else
                ASSERT_TRUE(FProject->setSize(8, 5, FProject->getFrameCount()));
            const TProjectShot after = shot();
            const int32_t position = history().getPosition();
            // The second layer's alpha file: the first layer reads well.
            const std::vector<std::string> names = step->getUndoFileNames();
            // Guarantees the index used next exists before it is read.
            ASSERT_GE(names.size(), 4u);
            const std::string victim = names[3];
            // Keeps the intact bytes so the file can be put back once the failure has been
            // checked.
            std::ifstream in(victim, std::ios::binary);
            const std::string original((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            in.close();
            damage(victim, how);

            // The history keeps the failure and tells the user.
            FPopups.clear();
            EXPECT_FALSE(history().undo(nullptr)) << int(how);
            EXPECT_FALSE(step->getLatestError().empty());
            ASSERT_EQ(FPopups.size(), 1u) << int(how);
            // The popup need only contain the step's error, not equal it.
            EXPECT_NE(FPopups[0].find(step->getLatestError()), std::string::npos) << FPopups[0];
            EXPECT_SHOT(shot(), after) << " damage " << int(how);
            EXPECT_EQ(history().getPosition(), position);

            // With the file as it was, the same step goes through.
            fs::remove(victim);
            std::ofstream(victim, std::ios::binary) << original;
            history().undo(nullptr);
            // Once the file is whole again, the same undo moves the history back by one.
            EXPECT_EQ(history().getPosition(), position - 1);
            // A successful undo clears the error left by the failed one.
            EXPECT_TRUE(step->getLatestError().empty());
            // Both kinds of step were recorded on a 6-frame project, so a good undo always ends at
            // 6 frames.
            EXPECT_EQ(FProject->getFrameCount(), 6);
        }
    }
}

TEST_F(TMultiLayerOperationTest, aDamagedRedoFileFailsTheRedoAndLeavesTheUndoneProject) {
    makeProject(13, 7, 3, 2, true, false, false, false);
    TMultiLayerOperation* step = record(1, 3, TType::mlotResize);
    ASSERT_TRUE(FProject->setSize(20, 3, 3));
    history().undo(nullptr);
    const TProjectShot undone = shot();
    ASSERT_FALSE(step->getRedoFileNames().empty());
    // The first redo file, damaged after the undo has written the redo side.
    damage(step->getRedoFileNames().front(), TDamage::flipByte);
    FPopups.clear();
    EXPECT_FALSE(history().redo(nullptr));
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_NE(FPopups[0].find(step->getLatestError()), std::string::npos) << FPopups[0];
    EXPECT_SHOT(shot(), undone);
    // The only step stays undone, so the position stays at 0.
    EXPECT_EQ(history().getPosition(), 0);
}

// Undoing a step first records its redo side. When that write fails, the undo fails before
// anything changes and no redo files exist. The undo files are untouched, so a later undo can
// still go through.
TEST_F(TMultiLayerOperationTest, aRedoCaptureThatCannotWriteFailsTheUndoWithNothingChanged) {
    makeProject(40, 30, 3, 2, true, false, false, false);
    TMultiLayerOperation* step = record(1, 3, TType::mlotResize);
    ASSERT_TRUE(FProject->setSize(60, 20, 3));
    for (TProjectLayer* layer : layersWithFrames())
        randomPlanes(*layer->getFramePlanes());
    const TProjectShot after = shot();
    const size_t undoFiles = step->getUndoFileNames().size();
    {
        qvtest::TFileSizeLimit limit(300);
        FPopups.clear();
        EXPECT_FALSE(history().undo(nullptr));
    }
    EXPECT_FALSE(FPopups.empty());
    EXPECT_SHOT(shot(), after);
    EXPECT_EQ(history().getPosition(), 1);
    // The failed capture leaves no redo files behind.
    EXPECT_TRUE(step->getRedoFileNames().empty());
    EXPECT_EQ(step->getUndoFileNames().size(), undoFiles);
    // Once the disk has room again, undo and redo work.
    history().undo(nullptr);
    history().redo(nullptr);
    EXPECT_SHOT(shot(), after);
}

// A part of a step beside the multi-layer operation: it exchanges the delay
// of frame 1 with one of its own, both ways.
class TDelaySwapOperation : public TProcessedOperation {
public:
    // Holds one delay and swaps it with slot 1 on both undo and redo, so each call reverses the
    // one before. If the project has 41 and FDelay 40, undo leaves 40 and 41, and redo swaps them
    // back.
    TDelaySwapOperation(TOperationHistory* history, uint16_t delay)
        : TProcessedOperation(history, ""), FDelay(delay) {}
    void undo() override { std::swap(getProject()->delays[1], FDelay); }
    void redo() override { std::swap(getProject()->delays[1], FDelay); }

private:
    uint16_t FDelay;
};

TEST_F(TMultiLayerOperationTest, aDamagedFileInsideACombinedStepLeavesEveryPartAsItWas) {
    // Each pass runs on a fresh project. The first damages an undo file; the second undoes first,
    // then damages a redo file.
    for (bool asUndo : {true, false}) {
        makeProject(11, 6, 3, 2, true, false, false, false);
        // As the resize command records it: the layers first, then what it
        // changes on its own.
        ASSERT_TRUE(history().openCombinedOperation());
        TMultiLayerOperation* step = record(1, 3, TType::mlotResize);
        ASSERT_TRUE(FProject->setSize(5, 9, 3));
        const uint16_t oldDelay = FProject->delays[1];
        // Slot 1 gets the new delay, and the swap part holds the old one, ready to put back on
        // undo.
        FProject->delays[1] = uint16_t(oldDelay + 1);
        history().append(std::make_unique<TDelaySwapOperation>(&history(), oldDelay));
        history().closeCombinedOperation();
        if (!asUndo) history().undo(nullptr);
        const TProjectShot current = shot();
        const int32_t position = history().getPosition();
        const std::vector<std::string> names = asUndo ? step->getUndoFileNames() : step->getRedoFileNames();
        ASSERT_FALSE(names.empty());
        // The last file of the side in use is truncated.
        damage(names.back(), TDamage::truncate);
        FPopups.clear();
        if (asUndo)
            EXPECT_FALSE(history().undo(nullptr));
        else
            EXPECT_FALSE(history().redo(nullptr));
        EXPECT_EQ(FPopups.size(), 1u);
        // Since delays are in the snapshot, this also shows the delay swap was not applied alone.
        EXPECT_SHOT(shot(), current) << (asUndo ? " undo" : " redo");
        EXPECT_EQ(history().getPosition(), position);
    }
}

// File names

TEST_F(TMultiLayerOperationTest, hostileLayerIdsGiveOnlySafeFileNamesInThePrivateFolder) {
    // Three animation layers with alpha, so every layer has two planes.
    makeProject(6, 5, 4, 3, true, false, false, false);
    const std::vector<TProjectLayer*> layers = layersWithFrames();
    const std::string guid = "{0A1b2C3d-4E5f-6789-ABCD-ef0123456789}";
    // One id with parent steps, and two layers sharing one braced id.
    const std::vector<std::string> ids = {"../../escape", guid, guid};
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i]->setId(ids[i]);
    const TProjectShot before = shot();
    TMultiLayerOperation* step = record(2, 2, TType::mlotDeleteFrame);
    FProject->removeFrames(2, 2);
    // A long id and one with a slash, on the redo side of another step.
    layers[1]->setId(std::string(300, 'x'));
    layers[2]->setId("/etc/passwd");
    const TProjectShot afterIds = shot();
    TMultiLayerOperation* resize = record(1, 2, TType::mlotResize);
    // Two frames at 3 by 3, after the deletion left two.
    ASSERT_TRUE(FProject->setSize(3, 3, 2));
    history().undo(nullptr);
    EXPECT_SHOT(shot(), afterIds);

    std::vector<std::string> names = step->getUndoFileNames();
    for (const std::string& name : resize->getUndoFileNames())
        names.push_back(name);
    for (const std::string& name : resize->getRedoFileNames())
        names.push_back(name);
    // Three sets of six names, matching one file for each of two planes of each of three layers,
    // on three sides.
    ASSERT_EQ(names.size(), 18u);
    // Both sides are normalised and given a trailing separator, so "a/b" and "a/b/" compare equal.
    const fs::path folder = fs::path(history().getSaveDirectory()).lexically_normal();
    std::set<std::string> distinct;
    for (const std::string& name : names) {
        const fs::path path(name);
        EXPECT_EQ(path.parent_path().lexically_normal() / "", folder / "") << name;
        const std::string file = path.filename().string();
        // Even the 300-character id gives a name under 100 characters.
        EXPECT_LT(file.size(), 100u) << file;
        EXPECT_EQ(file.find(".."), std::string::npos) << file;
        // Each character is a letter, a digit or one of braces, dash, underscore, dot and dollar
        // sign.
        for (char c : file)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                        std::string("{}-_.$").find(c) != std::string::npos)
                << file;
        // Each name points at an existing regular file, so none was replaced or lost.
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
        distinct.insert(name);
    }
    // Two layers with one id still get files of their own.
    EXPECT_EQ(distinct.size(), names.size());
    // The well-formed id is the one that shows in a name.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const std::string& name) { return name.find(guid) != std::string::npos; }));

    // And the data still comes back.
    layers[1]->setId(guid);
    layers[2]->setId(guid);
    history().undo(nullptr);
    EXPECT_SHOT(shot(), before);
}

TEST_F(TMultiLayerOperationTest, freeingTheOperationsLeavesThePrivateFolderAsItWas) {
    // Every option on, alpha among them, so alpha files are written as well.
    makeProject(9, 6, 5, 2, true, true, true, true);
    const std::set<std::string> filesBefore = temporaryFiles();
    record(2, 2, TType::mlotDeleteFrame);
    FProject->removeFrames(2, 2);
    record(1, 3, TType::mlotResize);
    ASSERT_TRUE(FProject->setSize(4, 4, 3));
    record(2, 1, TType::mlotCompleteBackup);
    // Three undos leave all three steps undone, with their redo files also written.
    history().undo(nullptr);
    history().undo(nullptr);
    history().undo(nullptr);
    const std::set<std::string> filesMeanwhile = temporaryFiles();
    // More than ten new files from three steps on a two-layer project with alpha.
    EXPECT_GT(filesMeanwhile.size(), filesBefore.size() + 10);
    EXPECT_TRUE(std::any_of(filesMeanwhile.begin(), filesMeanwhile.end(), [](const std::string& name) {
        return name.find(".alpha") != std::string::npos;
    }));
    // A new step drops the undone ones, then the project goes with the rest.
    history().redo(nullptr);
    record(1, 1, TType::mlotInsertFrame);
    ASSERT_TRUE(FProject->insertFrames(1, 1, false));
    EXPECT_LT(temporaryFiles().size(), filesMeanwhile.size());
    const fs::path folder = history().getSaveDirectory();
    // Freeing the project takes its history and every file the history wrote with it.
    FProject.reset();
    EXPECT_EQ(filesIn(folder), filesBefore);
}

} // namespace

#undef EXPECT_SHOT

} // namespace qvtest_multi_layer_operation

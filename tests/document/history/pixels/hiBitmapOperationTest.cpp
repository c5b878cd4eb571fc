/*
 * Exercises TBitmapOperation and TMultiBitmapOperation on a project of 23 by 17 indexed-colour
 * pixels with three frames and an 8-bit alpha plane. Each test fills frames with seeded random
 * bytes and has an operation store an area of chosen planes into its data file. It then changes
 * the pixels and checks that undo and redo bring back every byte. Other tests read the data file's
 * size and record start positions to see that the redo record is appended once. Others damage,
 * truncate or block the file to see that failures leave the frames as they are and are reported
 * through message popups, which TPopupLog collects from the application event queue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_bitmap_operation {

using qv::TBitmapOperation;
using qv::TFrameContainerType;
using qv::TMultiBitmapOperation;
using qv::TPlaneTypeSet;
using qv::TProject;
using qv::TRectangle;

namespace {

constexpr TFrameContainerType kColour = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;
// Odd, small sizes; randomArea draws up to 5 beyond them, so many areas overhang or miss the
// frame.
constexpr int32_t kWidth = 23;
constexpr int32_t kHeight = 17;

// Collects the texts of the message boxes asked for.
class TPopupLog : public qv::TAppEventHandler {
public:
    // Holds a reference to the fixture's FPopups; the vector outlives the handler, since the queue
    // that owns the handler is freed in TearDown.
    explicit TPopupLog(std::vector<std::string>& texts) : FTexts(texts) {}
    // Only message popups are accepted; process relies on that when it casts the event down
    // without a check.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FTexts.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FTexts;
};

using TBytes = std::vector<uint8_t>;

class TBitmapOperationTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The queue is made and the log attached before the project exists, so popups from every
        // later step reach FPopups.
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TPopupLog>(FPopups));
        FProject = std::make_unique<TProject>();
        // Colour plane only at first, 3 frames; frames are numbered from 1, and index 0 stands for
        // the spare frame, as theSpareFrameIsFrameNumberZero shows.
        ASSERT_TRUE(FProject->getLayerStack().setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, 3));
        ASSERT_TRUE(FProject->setFrameCount(3));
        // The alpha plane is added after the dimensions are set; aMissingAlphaPlaneIsNotStored
        // removes it again.
        ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8));
    }
    void TearDown() override {
        // The reverse of SetUp: the project goes before the queue, and the settings folder last.
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    qv::TOperationHistory* history() { return &FProject->getOperationHistory(); }
    const std::string& layerId() { return FProject->getActiveLayerId(); }
    qv::TFrame& frame(TFrameContainerType plane, int32_t index) {
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(plane, index);
    }
    TBytes pixels(TFrameContainerType plane, int32_t index) {
        // One call of kWidth * kHeight = 391 bytes from (0, 0) reads the whole frame as one flat
        // buffer, which the tests compare byte by byte.
        TBytes bytes(size_t(kWidth * kHeight));
        frame(plane, index).getPixels(0, 0, bytes.data(), kWidth * kHeight);
        return bytes;
    }
    void fill(TFrameContainerType plane, int32_t index, const TRectangle& area) {
        // Writes a fresh random byte to every pixel of area without clipping, so callers pass
        // kWhole or an area already clipped to it.
        std::uniform_int_distribution<int> byte(0, 255);
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                frame(plane, index).setPixel(x, y, uint8_t(byte(FRandom)));
    }
    TRectangle randomArea() {
        // Both corners are drawn from -5 to 28 in x and in y alike, so areas may be empty,
        // overhang any side or lie wholly outside the 23 by 17 frame.
        std::uniform_int_distribution<int> coordinate(-5, kWidth + 5);
        return TRectangle::fromDots(coordinate(FRandom), coordinate(FRandom), coordinate(FRandom),
                                    coordinate(FRandom));
    }
    int64_t fileSize(const std::filesystem::path& name) { return int64_t(std::filesystem::file_size(name)); }

    std::unique_ptr<TProject> FProject;
    std::vector<std::string> FPopups;
    // A fixed seed, so every run draws the same areas and bytes and a failing round can be
    // repeated.
    std::mt19937 FRandom{20261212};
};

const TRectangle kWhole = TRectangle::fromValues(kWidth, kHeight);
const TPlaneTypeSet kBoth{kColour, kAlpha};

} // namespace

TEST_F(TBitmapOperationTest, undoAndRedoRestoreEveryByteOverRandomAreas) {
    for (int round = 0; round < 60; ++round) {
        // Cycles over frames 1, 2 and 3: round 4 works on 1 + 4 % 3 = 2.
        const int32_t index = 1 + round % 3;
        fill(kColour, index, kWhole);
        fill(kAlpha, index, kWhole);
        const TBytes colourBefore = pixels(kColour, index);
        const TBytes alphaBefore = pixels(kAlpha, index);
        TRectangle area = randomArea();

        TBitmapOperation op(history(), "Draw", index, layerId());
        // store succeeds even for an area that lies wholly outside the frame; such an operation
        // just holds no changes.
        EXPECT_TRUE(op.store(area, kBoth, false));
        // The clipped copy is what the operation should have recorded, e.g. fromDots(-3, 2, 30,
        // 10) keeps columns 0 to 22 and rows 2 to 10.
        area.clip(kWhole);
        ASSERT_EQ(op.getContainsChanges(), !area.isEmpty());
        if (area.isEmpty()) continue;
        EXPECT_EQ(op.getAffectedOverallArea(), area);

        // Only the recorded area is changed, so the pixels outside it agree before and after.
        fill(kColour, index, area);
        fill(kAlpha, index, area);
        const TBytes colourAfter = pixels(kColour, index);
        const TBytes alphaAfter = pixels(kAlpha, index);

        op.undo();
        ASSERT_EQ(pixels(kColour, index), colourBefore) << "round " << round;
        ASSERT_EQ(pixels(kAlpha, index), alphaBefore) << "round " << round;
        // The first undo has appended the redo record; this size is the baseline for the check
        // below.
        const int64_t sizeAfterFirstUndo = fileSize(op.getDataFileName());
        op.redo();
        ASSERT_EQ(pixels(kColour, index), colourAfter);
        ASSERT_EQ(pixels(kAlpha, index), alphaAfter);
        op.undo();
        ASSERT_EQ(pixels(kColour, index), colourBefore);
        ASSERT_EQ(pixels(kAlpha, index), alphaBefore);
        // The redo record is written at the first undo only.
        EXPECT_EQ(fileSize(op.getDataFileName()), sizeAfterFirstUndo);
        op.redo();
        ASSERT_EQ(pixels(kColour, index), colourAfter);
    }
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TBitmapOperationTest, theRedoRecordIsAppendedOnceAtTheFirstUndo) {
    fill(kColour, 1, kWhole);
    TBitmapOperation op(history(), "Draw", 1, layerId());
    EXPECT_TRUE(op.store(kWhole, TPlaneTypeSet{kColour}, false));
    // The file holds the undo record alone, so its size is where the redo record will start.
    const int64_t stored = fileSize(op.getDataFileName());
    EXPECT_EQ(op.getUndoStartPosition(), 0);
    EXPECT_FALSE(op.isRedoDataStored());
    // Changing the frame before undo makes the appended redo record hold different bytes.
    fill(kColour, 1, kWhole);
    op.undo();
    EXPECT_TRUE(op.isRedoDataStored());
    EXPECT_EQ(op.getRedoStartPosition(), stored);
    const int64_t afterUndo = fileSize(op.getDataFileName());
    EXPECT_GT(afterUndo, stored);
    // Further cycles and explicit storeRedoData calls must not grow the file: once the record is
    // there, storeRedoData returns true without writing.
    for (int i = 0; i < 3; ++i) {
        op.redo();
        op.undo();
        EXPECT_TRUE(op.storeRedoData());
    }
    EXPECT_EQ(fileSize(op.getDataFileName()), afterUndo);
}

TEST_F(TBitmapOperationTest, withBackupDataOnlyTheChangedRectangleIsStored) {
    fill(kColour, 1, kWhole);
    fill(kAlpha, 1, kWhole);
    FProject->setActiveFrameIndex(1);
    // Backing up the active frame gives store, with its last argument true, a copy to compare
    // with, so it keeps only the pixels that differ.
    FProject->backupActiveFrameData();
    const TBytes colourBefore = pixels(kColour, 1);
    const TBytes alphaBefore = pixels(kAlpha, 1);
    // Two pixels change by one, with 255 wrapping to 0 through the uint8_t cast, so the record
    // must be exactly their bounding box.
    frame(kColour, 1).setPixel(4, 5, uint8_t(frame(kColour, 1).getPixel(4, 5) + 1));
    frame(kColour, 1).setPixel(9, 7, uint8_t(frame(kColour, 1).getPixel(9, 7) + 1));
    const TBytes colourAfter = pixels(kColour, 1);

    TBitmapOperation op(history(), "Draw", 1, layerId());
    EXPECT_TRUE(op.store(kWhole, kBoth, true));
    EXPECT_TRUE(op.getContainsChanges());
    // The alpha plane did not change and is left out.
    EXPECT_EQ(op.getAffectedPlanes(), TPlaneTypeSet{kColour});
    // fromDots takes both corners as included pixels: (4, 5) to (9, 7) is 6 wide and 3 high.
    EXPECT_EQ(op.getAffectedArea(kColour), TRectangle::fromDots(4, 5, 9, 7));

    op.undo();
    EXPECT_EQ(pixels(kColour, 1), colourBefore);
    EXPECT_EQ(pixels(kAlpha, 1), alphaBefore);
    op.redo();
    EXPECT_EQ(pixels(kColour, 1), colourAfter);
}

TEST_F(TBitmapOperationTest, anUnchangedAreaGivesAnOperationWithoutChanges) {
    FProject->setActiveFrameIndex(1);
    FProject->backupActiveFrameData();
    TBitmapOperation op(history(), "Draw", 1, layerId());
    // With the comparison and nothing changed, store still succeeds but creates no data file.
    EXPECT_TRUE(op.store(kWhole, kBoth, true));
    EXPECT_FALSE(op.getContainsChanges());
    EXPECT_TRUE(op.getAffectedPlanes().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(op.getDataFileName()));
    // Undo and redo of an empty operation touch nothing and raise no popup.
    op.undo();
    op.redo();
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TBitmapOperationTest, aMissingAlphaPlaneIsNotStored) {
    FProject->getLayerStack().removeAlphaPlane();
    TBitmapOperation op(history(), "Draw", 2, layerId());
    // Asking for both planes when the layer has no alpha plane still succeeds; only colour is
    // kept.
    EXPECT_TRUE(op.store(kWhole, kBoth, false));
    EXPECT_EQ(op.getAffectedPlanes(), TPlaneTypeSet{kColour});
}

// The undo record of both planes with its alpha block made unreadable: the
// colour rows, which read well, must not be applied either.
TEST_F(TBitmapOperationTest, anUnreadableRecordLeavesTheFrameUnchangedAndIsReported) {
    fill(kColour, 2, kWhole);
    fill(kAlpha, 2, kWhole);
    TBitmapOperation op(history(), "Draw", 2, layerId());
    EXPECT_TRUE(op.store(kWhole, kBoth, false));
    fill(kColour, 2, kWhole);
    fill(kAlpha, 2, kWhole);
    // The redo record is appended now, so the damage below lands in the undo record alone, ahead
    // of getRedoStartPosition.
    ASSERT_TRUE(op.storeRedoData());
    const TBytes colourAfter = pixels(kColour, 2);
    const TBytes alphaAfter = pixels(kAlpha, 2);

    std::fstream file(op.getDataFileName(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    // Reads the first 9 bytes; the first one selects where the little-endian 32-bit size of the
    // first block lies, at offset 5 after a 9-byte lead or at offset 1 after a 5-byte lead, and
    // the second block starts right after it. E.g. a first byte of 0 followed by 10, 1, 0, 0 gives
    // 5 + 266 = 271.
    uint8_t header[9];
    file.read(reinterpret_cast<char*>(header), 9);
    auto le32 = [](const uint8_t* p) {
        return int64_t(p[0]) | int64_t(p[1]) << 8 | int64_t(p[2]) << 16 | int64_t(p[3]) << 24;
    };
    const int64_t secondBlock = header[0] == 1 ? 9 + le32(header + 5) : 5 + le32(header + 1);
    // The target must lie within the undo record.
    ASSERT_LT(secondBlock, op.getRedoStartPosition());
    // Overwrites four bytes one past the start of the second block with the large value in huge.
    file.seekp(secondBlock + 1);
    const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
    file.write(huge, 4);
    file.close();

    // Undo throws, writes neither plane, and posts one popup whose text is the latest error.
    EXPECT_THROW(op.undo(), qv::EOperationStepFailed);
    EXPECT_EQ(pixels(kColour, 2), colourAfter);
    EXPECT_EQ(pixels(kAlpha, 2), alphaAfter);
    EXPECT_FALSE(op.getLatestError().empty());
    ASSERT_EQ(FPopups.size(), 1u);
    EXPECT_EQ(FPopups[0], op.getLatestError());

    // The redo record is intact and still applies.
    op.redo();
    EXPECT_EQ(pixels(kColour, 2), colourAfter);
}

TEST_F(TBitmapOperationTest, aRecordCutShortLeavesTheFrameUnchanged) {
    fill(kColour, 1, kWhole);
    TBitmapOperation op(history(), "Draw", 1, layerId());
    EXPECT_TRUE(op.store(kWhole, TPlaneTypeSet{kColour}, false));
    ASSERT_TRUE(op.storeRedoData());
    fill(kColour, 1, kWhole);
    const TBytes current = pixels(kColour, 1);
    // Cuts the file to 3 bytes past the start of the redo record, so that record ends partway.
    std::filesystem::resize_file(op.getDataFileName(), op.getRedoStartPosition() + 3);
    // Redo of the cut record throws instead of writing part of it.
    EXPECT_THROW(op.redo(), qv::EOperationStepFailed);
    EXPECT_EQ(pixels(kColour, 1), current);
    EXPECT_EQ(FPopups.size(), 1u);
}

// A file that cannot be made, and one whose every write fails (a link to the
// full device stands for a full disk).
TEST_F(TBitmapOperationTest, aStoreThatCannotWriteRecordsNothingAndSaysSo) {
    const std::filesystem::path folder = FProject->getOperationHistory().getSaveDirectory();
    const std::filesystem::path fullDisk = folder / "full-disk.$$$";
    // The Linux full device is needed: every write to it fails for lack of space.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    std::filesystem::create_symlink("/dev/full", fullDisk);
    // Two targets: a path in a folder that does not exist, so the file cannot be created, and the
    // link to the full device.
    for (const std::filesystem::path& name : {folder / "no-such-folder" / "undo.$$$", fullDisk}) {
        SCOPED_TRACE(name.string());
        FPopups.clear();
        fill(kColour, 1, kWhole);
        const TBytes before = pixels(kColour, 1);
        TBitmapOperation op(history(), "Draw", 1, layerId());
        // Steers the record to the failing path before store runs.
        op.setDataFileName(name);
        EXPECT_FALSE(op.store(kWhole, kBoth, false));
        EXPECT_FALSE(op.getContainsChanges());
        EXPECT_TRUE(op.getAffectedPlanes().isEmpty());
        EXPECT_FALSE(op.getLatestError().empty());
        EXPECT_EQ(FPopups.size(), 1u);
        fill(kColour, 1, kWhole);
        const TBytes changed = pixels(kColour, 1);
        // An operation that recorded nothing leaves the refilled frame as it is on undo and redo.
        op.undo();
        op.redo();
        EXPECT_EQ(pixels(kColour, 1), changed);
        // The refill did change the frame, so the equality above means something.
        EXPECT_NE(changed, before);
    }
}

// The disk fills up after the colour plane was written: an operation that
// would undo the colour plane alone is not recorded either.
TEST_F(TBitmapOperationTest, aStoreThatCanWriteOnlyOnePlaneRecordsNothing) {
    fill(kColour, 1, kWhole);
    fill(kAlpha, 1, kWhole);
    TBitmapOperation colourOnly(history(), "Draw", 1, layerId());
    EXPECT_TRUE(colourOnly.store(kWhole, TPlaneTypeSet{kColour}, false));
    // The size of a whole-frame colour record is the budget the limit allows.
    const auto colourSize = std::filesystem::file_size(colourOnly.getDataFileName());

    TBitmapOperation op(history(), "Draw", 1, layerId());
    {
        // The limit holds only in this scope; it lets the colour block be written and the alpha
        // block fail.
        qvtest::TFileSizeLimit limit(colourSize);
        EXPECT_FALSE(op.store(kWhole, kBoth, false));
    }
    EXPECT_FALSE(op.getContainsChanges());
    EXPECT_TRUE(op.getAffectedPlanes().isEmpty());
    EXPECT_FALSE(op.getLatestError().empty());
    EXPECT_EQ(FPopups.size(), 1u);
    fill(kColour, 1, kWhole);
    const TBytes changed = pixels(kColour, 1);
    // Nothing was recorded, so undo must not put back the colour rows that did get written.
    op.undo();
    EXPECT_EQ(pixels(kColour, 1), changed);
}

// The state after the change cannot be appended (the file is now a link to
// the full device, standing for a full disk): reported, and not counted as
// stored, so redo will not read a record that is not there.
TEST_F(TBitmapOperationTest, aRedoRecordThatCannotBeWrittenIsReported) {
    fill(kColour, 1, kWhole);
    TBitmapOperation op(history(), "Draw", 1, layerId());
    EXPECT_TRUE(op.store(kWhole, TPlaneTypeSet{kColour}, false));
    ASSERT_TRUE(op.getContainsChanges());
    const std::filesystem::path stored = op.getDataFileName();
    const std::filesystem::path fullDisk = stored.string() + ".full";
    std::filesystem::create_symlink("/dev/full", fullDisk);
    // Later appends go to the link to the full device, and the stored file is removed too.
    op.setAppendToFile(fullDisk);
    std::filesystem::remove(stored);
    EXPECT_FALSE(op.storeRedoData());
    EXPECT_FALSE(op.isRedoDataStored());
    EXPECT_FALSE(op.getLatestError().empty());
    EXPECT_EQ(FPopups.size(), 1u);
}

TEST_F(TBitmapOperationTest, theSpareFrameIsFrameNumberZero) {
    // Frame index 0 of an operation names the project's spare frame, which has to be made first.
    ASSERT_TRUE(FProject->createSpareFrame());
    qv::TFrame* spare = FProject->getSpareFrame(kColour);
    ASSERT_NE(spare, nullptr);
    spare->setPixel(3, 3, 7);
    TBitmapOperation op(history(), "Draw", 0, layerId());
    EXPECT_TRUE(op.store(kWhole, TPlaneTypeSet{kColour}, false));
    spare->setPixel(3, 3, 9);
    op.undo();
    EXPECT_EQ(spare->getPixel(3, 3), 7);
    op.redo();
    EXPECT_EQ(spare->getPixel(3, 3), 9);
}

TEST_F(TBitmapOperationTest, partsOfAMultiOperationShareOneFile) {
    fill(kColour, 1, kWhole);
    fill(kColour, 3, kWhole);
    const TBytes first = pixels(kColour, 1);
    const TBytes third = pixels(kColour, 3);
    TMultiBitmapOperation multi(history(), "Fill");
    EXPECT_TRUE(multi.isEmpty());
    // beginStorage and endStorage bracket the store calls so every part writes into the one file
    // that multi names.
    multi.beginStorage();
    EXPECT_TRUE(
        multi.store(layerId(), 1, TRectangle::fromValues(2, 2, 10, 8), TPlaneTypeSet{kColour}, false));
    // The second area, fromValues(-4, 5, 100, 100), is clipped to left 0, top 5, width 23 and
    // height 17 - 5 = 12.
    EXPECT_TRUE(
        multi.store(layerId(), 3, TRectangle::fromValues(-4, 5, 100, 100), TPlaneTypeSet{kColour}, false));
    multi.endStorage();
    ASSERT_EQ(multi.bitmapOperations.size(), 2u);
    EXPECT_TRUE(multi.getContainsChanges());
    EXPECT_EQ(multi.bitmapOperations[1]->getAffectedArea(kColour),
              TRectangle::fromValues(0, 5, kWidth, kHeight - 5));
    for (auto& part : multi.bitmapOperations)
        EXPECT_EQ(part->getDataFileName(), multi.getDataFileName());
    // The parts lie one after another in the shared file: the first from offset 0, the second
    // after it.
    EXPECT_EQ(multi.bitmapOperations[0]->getUndoStartPosition(), 0);
    EXPECT_GT(multi.bitmapOperations[1]->getUndoStartPosition(), 0);

    fill(kColour, 1, TRectangle::fromValues(2, 2, 10, 8));
    fill(kColour, 3, TRectangle::fromValues(0, 5, kWidth, kHeight - 5));
    const TBytes firstAfter = pixels(kColour, 1);
    const TBytes thirdAfter = pixels(kColour, 3);
    multi.undo();
    EXPECT_EQ(pixels(kColour, 1), first);
    EXPECT_EQ(pixels(kColour, 3), third);
    // After undo both redo records are appended, the second part's further into the file.
    EXPECT_GT(multi.bitmapOperations[1]->getRedoStartPosition(),
              multi.bitmapOperations[0]->getRedoStartPosition());
    multi.redo();
    EXPECT_EQ(pixels(kColour, 1), firstAfter);
    EXPECT_EQ(pixels(kColour, 3), thirdAfter);
    multi.undo();
    EXPECT_EQ(pixels(kColour, 1), first);
    EXPECT_EQ(pixels(kColour, 3), third);
    EXPECT_TRUE(FPopups.empty());
}

} // namespace qvtest_bitmap_operation

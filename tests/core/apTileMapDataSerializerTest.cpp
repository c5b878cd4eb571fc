/*
 * Checks the byte record that TTileMapDataSerializer writes for a rectangle of one tile map, and
 * how TTileMapDataDeserializer reads it back into the engine's maps. The fixture builds a tile-map
 * project with two framed layers and three frames, filled with seeded random cells. Records go
 * either into an in-memory byte writer or through the compressed block writer, and come back
 * through the matching reader. The tests pin the header offsets and the clipping of long ids. They
 * also pin which records are skipped and which stop reading with an error text, how stored
 * orientation bytes come back, and that undoing a frame deletion restores every map.
 */
#include "core/apTileMapDataSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/suCompressedFileReader.h"
#include "core/suCompressedFileWriter.h"
#include "core/suFileReader.h"
#include "core/suFileWriter.h"
#include "document/history/frames/hiFrameDeleteOperation.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "platform/apStreams.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"

namespace {

using qv::TProject;
using qv::TProjectLayer;
using qv::TRectangle;
using qv::TTileMap;
using qv::TTileMapDataDeserializer;
using qv::TTileMapDataSerializer;
using qv::TTileMapEngine;
using qv::TTileReference;

// The bytes of a stream as they are: what a record looks like on its own.
class TTmapByteWriter : public qv::TFileWriter {
public:
    // Opening, flushing and seeking to the end always succeed, and seeking to a position always
    // fails; getPosition is the number of bytes collected so far.
    bool openFile(const std::filesystem::path&, bool) override { return true; }
    // With failAfter at 0 or more, a write that would take the total past failAfter is refused
    // whole and appends nothing. For example, with 100 bytes held and failAfter 140, a 40-byte
    // write succeeds and a 41-byte write fails.
    bool write(const void* data, int64_t size) override {
        if (failAfter >= 0 && int64_t(bytes.size()) + size > failAfter) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    bool flush() override { return true; }
    bool seek(int64_t) override { return false; }
    bool seekToEnd() override { return true; }
    int64_t getPosition() override { return int64_t(bytes.size()); }
    // A fixed text; the failed-write test expects the serializer to return exactly this.
    std::string getLatestErrorMessage() override { return "disk full"; }
    // Every byte written so far, in order; the layout tests read header fields straight from here.
    std::vector<uint8_t> bytes;
    // -1 means writes never fail.
    int64_t failAfter = -1;
};

// Serves a fixed byte vector from its start. A read or skip that would run past the end fails
// before the position moves, and leaves a message for getLatestErrorMessage.
class TTmapByteReader : public qv::TFileReader {
public:
    explicit TTmapByteReader(std::vector<uint8_t> data) : FBytes(std::move(data)) {}
    bool openFile(const std::filesystem::path&) override { return true; }
    // Seeking always fails; only read and skip move the position.
    bool seek(int64_t) override { return false; }
    bool skip(int64_t n) override {
        if (n < 0 || FPos + n > int64_t(FBytes.size())) return fail();
        FPos += n;
        return true;
    }
    bool read(void* data, int64_t size) override {
        if (size < 0 || FPos + size > int64_t(FBytes.size())) return fail();
        std::memcpy(data, FBytes.data() + FPos, size_t(size));
        FPos += size;
        return true;
    }
    // True only once every byte has been consumed; an empty vector is at its end from the start.
    bool isAtEnd() override { return FPos == int64_t(FBytes.size()); }
    std::string getLatestErrorMessage() override { return FError; }

private:
    bool fail() {
        FError = "the stream ends inside a record";
        return false;
    }
    std::vector<uint8_t> FBytes;
    int64_t FPos = 0;
    std::string FError;
};

// Little-endian 16-bit value at byte at, the form the UTF-16 units of the id field are checked in.
uint16_t tmapBytes16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// Little-endian 32-bit value at byte at; every numeric header field is compared through it.
uint32_t tmapLe32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A tile-map project of two animation layers and three frames, 16 x 16 tiles
// on a 96 x 64 canvas (maps of 6 x 4 cells), every cell of every map random.
class TTileMapRecordTest : public qvtest::TSettingsFolderTest {
protected:
    // The engine is set up after the size and the tile-map type. With 16 x 16 tiles on 96 x 64
    // pixels, each map is 96/16 = 6 by 64/16 = 4 cells.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        FProject = std::make_unique<TProject>();
        ASSERT_TRUE(FProject->setSize(96, 64, 3));
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // Adds a multi-frame layer; with it, exactly two layers of the stack have frames, which
        // the check below requires.
        ASSERT_NE(stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false),
                  nullptr);
        FProject->projectType = qv::TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(16, 16));
        // Only layers with frames get tile maps. Their ids, in stack order, key every later
        // lookup, and the first one is the first group of allCells.
        for (const auto& layer : stack.getLayers())
            if (layer->hasFrames()) FLayerIds.push_back(layer->getId());
        ASSERT_EQ(FLayerIds.size(), 2u);
        for (const std::string& id : FLayerIds)
            for (int32_t f = 1; f <= 3; ++f)
                randomize(*map(id, f));
    }
    // The project is released before the event queue is freed, the reverse of the order SetUp made
    // them in.
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    TTileMapEngine& engine() { return *FProject->getTileMapEngine(); }
    TTileMap* map(const std::string& id, int32_t frame) { return engine().getTileMap(id, frame); }
    // Each cell gets a tile index from 0 to 40 and two orientation flags, each set with
    // probability 0.3; FRandom's fixed seed makes every run draw the same cells.
    void randomize(TTileMap& m) {
        std::uniform_int_distribution<int> index(0, 40);
        std::bernoulli_distribution flag(0.3);
        for (int32_t y = 0; y < m.getHeight(); ++y)
            for (int32_t x = 0; x < m.getWidth(); ++x)
                m.setTile(x, y,
                          TTileReference(uint16_t(index(FRandom)),
                                         qv::TTileOrientation(flag(FRandom), flag(FRandom))));
    }
    // Packed value of each cell, row by row, so cell (x, y) is entry y * width + x; in a 6 x 4
    // map, (1, 2) is entry 13.
    static std::vector<uint32_t> cells(const TTileMap& m) {
        std::vector<uint32_t> result;
        for (int32_t y = 0; y < m.getHeight(); ++y)
            for (int32_t x = 0; x < m.getWidth(); ++x)
                result.push_back(m.getTile(x, y)->toPacked());
        return result;
    }
    // Grouped by layer, then by frame: with three frames, the entry is layer * 3 + frame - 1, so
    // the second layer's frame 2 is entry 4.
    std::vector<std::vector<uint32_t>> allCells() {
        std::vector<std::vector<uint32_t>> result;
        for (const std::string& id : FLayerIds)
            for (int32_t f = 1; f <= FProject->getFrameCount(); ++f)
                result.push_back(cells(*map(id, f)));
        return result;
    }
    // Serializes one area of one map into a fresh byte writer. EXPECT rather than ASSERT is used
    // because ASSERT cannot return from a function that returns a value, so a write error marks
    // the test failed but still returns the bytes.
    std::vector<uint8_t> record(const std::string& id, int32_t frame, const TRectangle& area) {
        TTmapByteWriter writer;
        TTileMapDataSerializer serializer(writer);
        EXPECT_EQ(serializer.write(id, map(id, frame), area, frame), "");
        return writer.bytes;
    }
    // Returns the deserializer's text, which is empty when every record was read without error.
    std::string readBack(std::vector<uint8_t> bytes) {
        TTmapByteReader reader(std::move(bytes));
        TTileMapDataDeserializer deserializer(reader);
        return deserializer.read(engine());
    }

    // A fixed seed, so the random maps and areas repeat from run to run.
    std::mt19937 FRandom{73};
    std::unique_ptr<TProject> FProject;
    std::vector<std::string> FLayerIds;
};

TEST_F(TTileMapRecordTest, aRecordOfThreeByTwoCellsHoldsItsHeaderAndTheCellsAsTheMapHoldsThem) {
    const std::string id = FLayerIds[0];
    const std::vector<uint8_t> bytes = record(id, 2, TRectangle::fromValues(1, 2, 3, 2));
    // 136 header bytes plus 3 x 2 cells of 4 bytes each: 136 + 24 = 160.
    ASSERT_EQ(bytes.size(), 160u);
    const uint8_t tag[8] = {'T', 0, 'M', 0, 'A', 0, 'P', 0};
    EXPECT_EQ(std::memcmp(bytes.data(), tag, 8), 0);
    // The tag TMAP sits in UTF-16 little-endian in bytes 0 to 7, then the record's whole length,
    // header included, at 8; the id field fills bytes 12 to 115.
    EXPECT_EQ(tmapLe32(bytes, 8), 160u);
    // The frame sits at 116, then left, top, width and height at 120, 124, 128 and 132.
    EXPECT_EQ(tmapLe32(bytes, 116), 2u);
    EXPECT_EQ(tmapLe32(bytes, 120), 1u);
    EXPECT_EQ(tmapLe32(bytes, 124), 2u);
    EXPECT_EQ(tmapLe32(bytes, 128), 3u);
    EXPECT_EQ(tmapLe32(bytes, 132), 2u);
    // The id in UTF-16, then zeros to the end of its field.
    for (size_t i = 0; i < id.size(); ++i) {
        EXPECT_EQ(bytes[12 + 2 * i], uint8_t(id[i]));
        EXPECT_EQ(bytes[13 + 2 * i], 0);
    }
    for (size_t at = 12 + 2 * id.size(); at < 116; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    const TTileMap& m = *map(id, 2);
    // Row r of the area starts at map cell (1, 2 + r), which is byte ((2 + r) * 6 + 1) * 4 of the
    // map memory; its three 4-byte cells, 12 bytes, appear unchanged at 136 + r * 12.
    for (int32_t r = 0; r < 2; ++r)
        EXPECT_EQ(
            std::memcmp(bytes.data() + 136 + r * 12, m.getMemory().getPointer() + ((2 + r) * 6 + 1) * 4, 12),
            0);
}

TEST_F(TTileMapRecordTest, aLongLayerIdKeepsItsFirst48Characters) {
    const std::string longId(60, 'k');
    TTmapByteWriter writer;
    TTileMapDataSerializer serializer(writer);
    // The id is taken as given, even though the map comes from another layer; units 0 to 47 of the
    // field must hold its characters.
    ASSERT_EQ(serializer.write(longId, map(FLayerIds[0], 1), TRectangle::fromValues(0, 0, 1, 1), 1), "");
    for (size_t i = 0; i < 48; ++i)
        EXPECT_EQ(tmapBytes16(writer.bytes, 12 + 2 * i), uint16_t('k')) << i;
    // Unit 48 is zero, so the twelve characters past 48 are dropped rather than spilling over.
    EXPECT_EQ(tmapBytes16(writer.bytes, 12 + 96), 0);
}

// Records of random areas of random maps, written into one stream through the
// block files the undo data uses, come back into maps cleared since: the
// cells of each area are restored, every other cell stays as it was.
TEST_F(TTileMapRecordTest, randomAreasComeBackThroughTheBlockFilesAndNothingElseChanges) {
    // Forty rounds, each with a fresh stream and one to five records.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        struct TWritten {
            std::string id;
            int32_t frame;
            TRectangle area;
        };
        std::vector<TWritten> written;
        qv::TMemoryStream stream;
        {
            // The reader below is built with the same 512 as this writer.
            qv::TCompressedFileWriter writer(512);
            writer.attachStream(&stream);
            TTileMapDataSerializer serializer(writer);
            const int count = std::uniform_int_distribution<int>(1, 5)(FRandom);
            for (int k = 0; k < count; ++k) {
                const std::string id = FLayerIds[size_t(std::uniform_int_distribution<int>(0, 1)(FRandom))];
                const int32_t frame = std::uniform_int_distribution<int32_t>(1, 3)(FRandom);
                const int32_t left = std::uniform_int_distribution<int32_t>(0, 5)(FRandom);
                const int32_t top = std::uniform_int_distribution<int32_t>(0, 3)(FRandom);
                // A width from 0 to 6 - left and a height from 0 to 4 - top keep each area inside
                // the 6 x 4 map, and allow empty areas; for example, left 5 allows only width 0 or
                // 1.
                const int32_t width = std::uniform_int_distribution<int32_t>(0, 6 - left)(FRandom);
                const int32_t height = std::uniform_int_distribution<int32_t>(0, 4 - top)(FRandom);
                const TRectangle area = TRectangle::fromValues(left, top, width, height);
                // A later record of the same map wins where areas overlap:
                // the expectation takes the maps' cells when they are written.
                ASSERT_EQ(serializer.write(id, map(id, frame), area, frame), "");
                written.push_back({id, frame, area});
            }
            // Flushing inside the scope pushes the last block into the stream before the writer is
            // destroyed and before the reader attaches.
            ASSERT_TRUE(writer.flush());
        }
        // The snapshot of what the records hold is taken first; every map is then randomized
        // again, so cells outside the written areas differ from it.
        const std::vector<std::vector<uint32_t>> original = allCells();
        for (const std::string& id : FLayerIds)
            for (int32_t f = 1; f <= 3; ++f)
                randomize(*map(id, f));
        // What the maps must hold afterwards: the new cells, with the written areas from before.
        std::vector<std::vector<uint32_t>> expected = allCells();
        for (const TWritten& w : written) {
            // The entry in allCells order: the first layer's frames are 0 to 2 and the second
            // layer's are 3 to 5. Inside an entry, cell (x, y) is y * 6 + x.
            const size_t entry = size_t((w.id == FLayerIds[0] ? 0 : 3) + w.frame - 1);
            for (int32_t y = w.area.top; y < w.area.top + w.area.height; ++y)
                for (int32_t x = w.area.left; x < w.area.left + w.area.width; ++x)
                    expected[entry][size_t(y * 6 + x)] = original[entry][size_t(y * 6 + x)];
        }
        qv::TCompressedFileReader reader(512);
        reader.attachStream(&stream, true);
        TTileMapDataDeserializer deserializer(reader);
        ASSERT_EQ(deserializer.read(engine()), "");
        EXPECT_EQ(allCells(), expected);
    }
}

TEST_F(TTileMapRecordTest, aRecordFromRowFiveRestoresRowsFiveOn) {
    // A taller canvas: maps of 6 x 8 cells.
    ASSERT_TRUE(FProject->setSize(96, 128, 3));
    // The type and the engine are set again after the resize, which gives 128/16 = 8 rows.
    FProject->projectType = qv::TProjectType::ptTileMap;
    ASSERT_TRUE(FProject->initTileMappingEnine(16, 16));
    TTileMap& m = *map(FLayerIds[1], 3);
    ASSERT_EQ(m.getHeight(), 8);
    randomize(m);
    const std::vector<uint32_t> before = cells(m);
    // Rows 5 to 7 across all six columns are 18 cells, starting at cell 5 * 6 = 30.
    const std::vector<uint8_t> bytes = record(FLayerIds[1], 3, TRectangle::fromValues(0, 5, 6, 3));
    m.clear();
    ASSERT_EQ(readBack(bytes), "");
    const std::vector<uint32_t> after = cells(m);
    // Cells below 30 stay cleared, which shows that the record lands at its own top row rather
    // than at row 0.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], i >= 30 ? before[i] : 0u) << i;
}

// Records the maps no longer hold, or whose area leaves the map, are passed
// over; the records after them still apply.
TEST_F(TTileMapRecordTest, recordsOfMissingMapsOrReachingOutsideTheMapAreSkipped) {
    const std::string id = FLayerIds[0];
    const TRectangle whole = TRectangle::fromValues(0, 0, 6, 4);
    std::vector<uint8_t> stream;
    auto append = [&stream](const std::vector<uint8_t>& b) {
        stream.insert(stream.end(), b.begin(), b.end());
    };
    // Another layer's id; a frame beyond the maps; an empty id.
    std::vector<uint8_t> missingLayer = record(id, 1, whole);
    // Changing the first UTF-16 unit of the id makes it name no layer.
    missingLayer[12] = uint8_t('#');
    append(missingLayer);
    std::vector<uint8_t> missingFrame = record(id, 1, whole);
    // The low byte of the frame field; frame 9 is past the three frames.
    missingFrame[116] = 9;
    append(missingFrame);
    std::vector<uint8_t> noId = record(id, 1, whole);
    // The whole id field is zeroed, which leaves an empty id.
    std::fill(noId.begin() + 12, noId.begin() + 116, 0);
    append(noId);
    // Areas of the right length that reach right of, below or above the map.
    for (const TRectangle& outside :
         {TRectangle::fromValues(4, 0, 3, 1), TRectangle::fromValues(0, 3, 1, 2),
          TRectangle::fromValues(0, -1, 1, 1), TRectangle::fromValues(-2, 0, 2, 1)}) {
        // Written at (0, 0), so the length and the cell count match the area's size; only left and
        // top are overwritten afterwards.
        std::vector<uint8_t> b = record(id, 1, TRectangle::fromValues(0, 0, outside.width, outside.height));
        // k 0 patches left at 120 and k 1 patches top at 124, little-endian, so -1 becomes FF FF
        // FF FF. For example, (0, -1, 1, 1) reaches one row above the map, and (4, 0, 3, 1) covers
        // columns 4 to 6, one past the last.
        for (int k = 0; k < 2; ++k) {
            const uint32_t v = uint32_t(k == 0 ? outside.left : outside.top);
            for (int i = 0; i < 4; ++i)
                b[size_t(120 + 4 * k + i)] = uint8_t(v >> (8 * i));
        }
        append(b);
    }
    // Every record above targets the first layer's frame 1, which is cleared so that any record
    // applied to it would show.
    TTileMap& target = *map(id, 1);
    target.clear();
    const std::vector<uint32_t> cleared = cells(target);
    // Skipped records are not errors: reading still returns an empty text.
    ASSERT_EQ(readBack(stream), "");
    EXPECT_EQ(cells(target), cleared);

    // The same stream with a sound record behind it: that one applies.
    append(record(FLayerIds[1], 2, whole));
    const std::vector<uint32_t> second = cells(*map(FLayerIds[1], 2));
    // Cleared after its record was taken, so any matching cells afterwards can only come from
    // reading the stream, past every skipped record.
    map(FLayerIds[1], 2)->clear();
    ASSERT_EQ(readBack(stream), "");
    EXPECT_EQ(cells(*map(FLayerIds[1], 2)), second);
    EXPECT_EQ(cells(target), cleared);
}

TEST_F(TTileMapRecordTest, corruptRecordsStopReadingWithAText) {
    const std::string id = FLayerIds[0];
    // A 2 x 2 record: 136 + 16 = 152 bytes.
    const std::vector<uint8_t> good = record(id, 1, TRectangle::fromValues(0, 0, 2, 2));
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<TCase> cases;
    {
        std::vector<uint8_t> b = good;
        b[8] = uint8_t(b[8] + 4); // length one cell more than the area
        // The low byte goes from 152 to 156, and four zero bytes are appended so that the stream
        // really holds a record of that length.
        b.insert(b.end(), 4, 0);
        cases.push_back({"length disagrees with the area", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[128] = 0xFF; // width -1 (with the rest of its bytes)
        b[129] = 0xFF;
        b[130] = 0xFF;
        b[131] = 0xFF;
        cases.push_back({"negative width", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[0] = 'F';
        cases.push_back({"wrong tag", b});
    }
    {
        std::vector<uint8_t> b = good;
        b.resize(b.size() - 3);
        cases.push_back({"cut inside the cells", b});
    }
    {
        std::vector<uint8_t> b = good;
        b.resize(60);
        cases.push_back({"cut inside the header", b});
    }
    {
        // Only the tag and a length of 20, which is less than the 136-byte header.
        std::vector<uint8_t> b(12, 0);
        std::memcpy(b.data(), good.data(), 8);
        b[8] = 20; // shorter than a header
        cases.push_back({"length below the header", b});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTileMap& m = *map(id, 1);
        const std::vector<uint32_t> before = cells(m);
        EXPECT_NE(readBack(c.bytes), "");
        // For a record cut inside its cells, the test does not require the map to be left
        // untouched; every other case must leave it unchanged.
        if (std::string(c.what) != "cut inside the cells") {
            EXPECT_EQ(cells(m), before);
        }
    }
}

TEST_F(TTileMapRecordTest, mirrorBytesOfStoredCellsBecomeZeroOrOne) {
    // One cell at (2, 1), held in bytes 136 to 139.
    std::vector<uint8_t> b = record(FLayerIds[0], 1, TRectangle::fromValues(2, 1, 1, 1));
    b[136] = 7;
    b[137] = 0;
    // 0x80 and 2 in the last two bytes are nonzero but not 1.
    b[138] = 0x80;
    b[139] = 2;
    ASSERT_EQ(readBack(b), "");
    // The cell lies at byte (1 * 6 + 2) * 4 = 32 of the map memory. Its first two bytes come back
    // as stored, and its last two come back as 1.
    const uint8_t* cell = map(FLayerIds[0], 1)->getMemory().getPointer() + (1 * 6 + 2) * 4;
    EXPECT_EQ(cell[0], 7);
    EXPECT_EQ(cell[1], 0);
    EXPECT_EQ(cell[2], 1);
    EXPECT_EQ(cell[3], 1);
}

TEST_F(TTileMapRecordTest, aMissingMapOrAFailedWriteIsAnError) {
    TTmapByteWriter writer;
    TTileMapDataSerializer serializer(writer);
    // A null map is refused before anything reaches the writer.
    EXPECT_NE(serializer.write("layer", nullptr, TRectangle::fromValues(0, 0, 4, 3), 1), "");
    EXPECT_TRUE(writer.bytes.empty());
    // The whole 6 x 4 map needs 136 + 96 = 232 bytes, more than the 140 the writer accepts. One of
    // the writes fails, and the writer's text is returned as is.
    writer.failAfter = 140;
    EXPECT_EQ(serializer.write(FLayerIds[0], map(FLayerIds[0], 1), TRectangle::fromValues(0, 0, 6, 4), 1),
              "disk full");
}

// Deleting frames of a tile-map project keeps their maps in the undo data:
// undo brings every map back, redo takes them away again.
TEST_F(TTileMapRecordTest, undoOfAFrameDeletionBringsTheMapsBack) {
    const std::vector<std::vector<uint32_t>> before = allCells();
    qv::TOperationHistory& history = FProject->getOperationHistory();
    auto operation = std::make_unique<qv::TFrameDeleteOperation>(&history);
    // Two frames go and the count drops to 1. What remains equals the old frame 2 of each layer,
    // entry layer * 3 + 1 in the snapshot.
    ASSERT_EQ(operation->execute({3, 1}), "");
    history.append(std::move(operation));
    ASSERT_EQ(FProject->getFrameCount(), 1);
    for (const std::string& id : FLayerIds)
        EXPECT_EQ(cells(*map(id, 1)), before[size_t((id == FLayerIds[0] ? 0 : 3) + 1)]);
    // After undo, all three frames hold their former cells again.
    ASSERT_TRUE(history.undo(nullptr));
    ASSERT_EQ(FProject->getFrameCount(), 3);
    EXPECT_EQ(allCells(), before);
    // Redo and then undo again: the maps kept in the undo data survive a second round.
    ASSERT_TRUE(history.redo(nullptr));
    ASSERT_TRUE(history.undo(nullptr));
    EXPECT_EQ(allCells(), before);
}

} // namespace

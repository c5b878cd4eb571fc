/*
 * Checks that a tile map's cell block, written as a run-length packed chunk, is read back byte for
 * byte into a map of the same size. A local reader opens a chunk file, reads the chunk name and
 * hands the rest to the map chunk reader, returning its error text, empty on success. Files cut at
 * various points, and a chunk meant for a map of another size, must yield an error and leave the
 * target's cells untouched. A chunk built by hand shows that mirror bytes other than 0 and 1 are
 * stored as 0 or 1.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/apRleCompression.h"
#include "core/cfChunkCreator.h"
#include "core/cfChunkFileCreator.h"
#include "core/cfChunkFileDefinitions.h"
#include "core/cfChunkFileReader.h"
#include "pixeldata/cfFrameChunks.h"
#include "support/qvTestBytes.h"
#include "support/qvTestFolders.h"
#include "tilemap/tmTileMap.h"

using qv::TTileMap;

namespace mapchunktest {

std::string readMapChunk(const std::filesystem::path& path, TTileMap& map) {
    qv::TChunkFileReader reader;
    qv::TChunkFileError error = reader.openFile(path);
    if (error.code != qv::TChunkFileErrorCode::ECF_NONE) return qv::getErrorText(error);
    std::string name;
    // The chunk name must be read before the payload; its value is not checked.
    error = reader.getChunkName(name);
    if (error.code != qv::TChunkFileErrorCode::ECF_NONE) return qv::getErrorText(error);
    return qv::readTileMapChunk(reader, map.getMemory());
}

} // namespace mapchunktest

TEST(TileMapChunk, roundTripsTheCellBlockByteForByteAndACutChunkChangesNothing) {
    qvtest::TScratchFolder folder;
    const auto path = folder.file("map.chunks");
    std::mt19937 random(5);
    TTileMap map(300, 200);
    // Roughly one cell in four stays empty, so the packing meets runs as well as varied data.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            if (random() % 4 != 0) // runs of empty cells, so that the packing has both kinds of packet
                map.setTile(
                    x, y,
                    qv::TTileReference(uint16_t(random()), qv::TTileOrientation(random() % 2, random() % 2)));
    {
        qv::TChunkFileCreator creator;
        ASSERT_EQ(creator.openFile(path).code, qv::TChunkFileErrorCode::ECF_NONE);
        ASSERT_EQ(qv::writeTileMapChunk(creator, "TMAP", map.getMemory()), "");
        creator.closeFile();
    }
    const std::vector<uint8_t> file = qvtest::readWholeFile(path);
    // The file starts with the 4-byte chunk name.
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "TMAP");
    // The next 4 bytes, read as little endian, hold the length of the whole file.
    ASSERT_EQ(qvtest::littleEndian32(file, 4), file.size());

    TTileMap back(300, 200);
    ASSERT_EQ(mapchunktest::readMapChunk(path, back), "");
    ASSERT_EQ(back.getMemory().getSize(), map.getMemory().getSize());
    // Compared as raw bytes, so mirror flags and spare bytes must match as well as tile indexes.
    EXPECT_TRUE(std::equal(map.getMemory().getPointer(),
                           map.getMemory().getPointer() + map.getMemory().getSize(),
                           back.getMemory().getPointer()));

    const auto cutPath = folder.file("cut.chunks");
    // The cuts fall inside the name (3), inside the length (7), right after the header (8), one
    // byte into the payload (9), halfway, and one byte short of the end.
    for (size_t cut :
         {size_t(0), size_t(3), size_t(7), size_t(8), size_t(9), file.size() / 2, file.size() - 1}) {
        qvtest::writeWholeFile(cutPath,
                               std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(cut)));
        TTileMap target(300, 200);
        // Every cell is set to 42 first, so any partial write by the reader would show.
        target.fill(target.getSizeAsRectangle(), 42);
        auto before = target.clone();
        EXPECT_NE(mapchunktest::readMapChunk(cutPath, target), "") << "cut at " << cut;
        EXPECT_TRUE(target.sameCells(*before)) << "cut at " << cut;
    }
    // A chunk of a smaller map does not fill this one.
    TTileMap bigger(301, 200);
    // The map is one column wider than the stored one, so the chunk's cells cannot fill it and
    // reading fails.
    EXPECT_NE(mapchunktest::readMapChunk(path, bigger), "");
}

TEST(TileMapChunk, storedMirrorBytesBecomeZeroOrOne) {
    qvtest::TScratchFolder folder;
    const auto path = folder.file("odd.chunks");
    // Two cells and the spare bytes, mirror bytes 0x80 and 2 in the first.
    const std::vector<uint8_t> raw{9, 0, 0x80, 2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::unique_ptr<uint8_t[]> packed;
    const int64_t length = qv::rleCompress(raw.data(), int64_t(raw.size()), packed);
    qv::TChunkFileCreator creator;
    ASSERT_EQ(creator.openFile(path).code, qv::TChunkFileErrorCode::ECF_NONE);
    qv::TMemoryBasedChunkCreator chunk;
    // The packed bytes go into the file as they are, so the reader meets mirror values the map
    // itself would not hold.
    chunk.setDataPointer(packed.get(), length);
    ASSERT_EQ(creator.writeChunk("TMAP", chunk).code, qv::TChunkFileErrorCode::ECF_NONE);
    creator.closeFile();
    TTileMap map(2, 1);
    ASSERT_EQ(mapchunktest::readMapChunk(path, map), "");
    const uint8_t* cells = map.getMemory().getPointer();
    // Both nonzero mirror bytes become 1; the second cell keeps its bytes.
    EXPECT_EQ(std::vector<uint8_t>(cells, cells + 8), (std::vector<uint8_t>{9, 0, 1, 1, 4, 1, 0, 0}));
}

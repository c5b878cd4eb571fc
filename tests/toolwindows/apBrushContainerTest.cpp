// The brush container and its ".brc" file: random containers come back
// byte for byte, the chunks are laid out as other readers expect them, a
// damaged or cut file gives an error and never a crash, and the processing
// storage keeps the restore and pen-tip copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apScreenBitmap.h"
#include "core/apFileUtils.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvScratchFolderTest.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/apBrushContainerTestBrushes.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace brushContainerTestBrushes;

using TBcBytes = std::vector<uint8_t>;

TBcBytes bcReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return TBcBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void bcWriteFile(const fs::path& file, const TBcBytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a little-endian 32-bit value. The caller must make sure that four bytes exist at that
// position.
uint32_t bcU32(const TBcBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The chunks of a file as this test reads the format: name, offset, length.
struct TBcChunk {
    std::string name;
    size_t offset = 0;
    size_t length = 0;
};
// Each chunk is a 4-byte name followed by a little-endian 32-bit length that counts its own 8-byte
// header. The walk stops at a length below 8 or one running past the end, so a cut file yields
// only the whole chunks before the cut.
std::vector<TBcChunk> bcChunks(const TBcBytes& bytes) {
    std::vector<TBcChunk> chunks;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        TBcChunk chunk{std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4), at,
                       bcU32(bytes, at + 4)};
        if (chunk.length < 8 || at + chunk.length > bytes.size()) break;
        chunks.push_back(chunk);
        at += chunk.length;
    }
    return chunks;
}

// Builds a chunk in the same layout. For example, "BRCN" with four zero bytes gets the length 4 +
// 8 = 12, which matches the empty file written below.
TBcBytes bcChunk(const std::string& name, const TBcBytes& data) {
    TBcBytes out(name.begin(), name.end());
    const uint32_t length = uint32_t(data.size() + 8);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A brush with every field the file keeps drawn at random.
class TBrushContainerTest : public qvtest::TScratchFolderTest {
protected:
    TBrushContainerTest() : TScratchFolderTest("qv_brc") {}
    std::string file(const std::string& name) const { return (FFolder / name).string(); }
    // The fixed seed makes the random brushes, and so every failure, reproducible.
    std::mt19937 FRandom{20240611};
};

// ---------------------------------------------------------------------------
// The file

TEST_F(TBrushContainerTest, randomContainersComeBackBrushForBrushAndByteForByte) {
    for (int round = 0; round < 25; ++round) {
        TBrushContainer container;
        std::vector<std::unique_ptr<TBitmapBrush>> brushes;
        // Each round uses between 0 and 5 brushes, so an empty container is among the cases.
        const int count = int(FRandom() % 6);
        for (int i = 0; i < count; ++i) {
            brushes.push_back(bcRandomBrush(FRandom));
            ASSERT_NE(container.addEntry(*brushes.back()), nullptr);
        }
        EXPECT_EQ(container.hasUnsavedChanges(), count > 0);
        const std::string name = file("round" + std::to_string(round) + ".brc");
        ASSERT_EQ(container.saveToFile(name), "");
        EXPECT_FALSE(container.hasUnsavedChanges());
        EXPECT_EQ(container.getLatestFilename(), name);

        TBrushContainer loaded;
        // Setting the flag first shows that a successful load clears it.
        loaded.setUnsavedChanges(true);
        ASSERT_EQ(loaded.loadFromFile(name), "");
        EXPECT_FALSE(loaded.hasUnsavedChanges());
        EXPECT_EQ(loaded.getLatestFilename(), name);
        // count + 1 because entry 0 is always the empty entry, which also reports itself as the
        // last entry.
        ASSERT_EQ(loaded.getNumberOfEntries(), count + 1);
        EXPECT_TRUE(loaded.getEntry(0).isEmpty());
        EXPECT_TRUE(loaded.getEntry(0).isLastEntry());
        for (int i = 0; i < count; ++i) {
            ASSERT_FALSE(loaded.getEntry(i + 1).isEmpty());
            bcExpectSameBrush(*brushes[size_t(i)], *loaded.getEntry(i + 1).getStoredBrush(),
                              "round " + std::to_string(round) + " brush " + std::to_string(i));
        }
        // Saving what was read writes the same file again.
        ASSERT_EQ(loaded.saveToFile(file("again.brc")), "");
        // Saving the loaded container to another file must reproduce the original byte for byte.
        EXPECT_EQ(bcReadFile(file("again.brc")), bcReadFile(name));
    }
}

TEST_F(TBrushContainerTest, theChunksAreLaidOutInListOrderWithTheirHeaders) {
    TBrushContainer empty;
    ASSERT_EQ(empty.saveToFile(file("empty.brc")), "");
    // An empty container is written as a single "BRCN" chunk of length 12 with four zero payload
    // bytes, and it reads back as just the empty entry.
    EXPECT_EQ(bcReadFile(file("empty.brc")), (TBcBytes{'B', 'R', 'C', 'N', 12, 0, 0, 0, 0, 0, 0, 0}));
    TBrushContainer loadedEmpty;
    ASSERT_EQ(loadedEmpty.loadFromFile(file("empty.brc")), "");
    EXPECT_EQ(loadedEmpty.getNumberOfEntries(), 1);

    struct TCase {
        bool animated, alpha;
        std::vector<std::string> names;
    };
    // A still brush is written as "BCI2" and an animated one as "BCA3". Each is followed by a
    // separate "BCIA" or "BCAA" chunk only when alpha is present.
    const std::vector<TCase> cases = {{false, false, {"BRCN", "BCI2"}},
                                      {false, true, {"BRCN", "BCI2", "BCIA"}},
                                      {true, false, {"BRCN", "BCA3"}},
                                      {true, true, {"BRCN", "BCA3", "BCAA"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.animated ? "animated" : "still") + (c.alpha ? " with alpha" : ""));
        std::unique_ptr<TBitmapBrush> brush = bcRandomBrush(FRandom, c.animated ? 2 : 1, c.alpha ? 1 : 0);
        brush->setBrushType(TBrushType::BtPicture);
        brush->setTransparentColor(77);
        // A negative x and a y above 16 bits show that the handle offset is stored as two signed
        // 32-bit values.
        brush->handle = TBrushHandle{TPoint{-5, 300000}, TBrushHandleType::bhtCustom};
        brush->setCurrentFrameIndex(c.animated ? 2 : 1);
        TBrushContainer container;
        ASSERT_NE(container.addEntry(*brush), nullptr);
        ASSERT_EQ(container.saveToFile(file("one.brc")), "");
        const TBcBytes bytes = bcReadFile(file("one.brc"));
        const std::vector<TBcChunk> chunks = bcChunks(bytes);
        std::vector<std::string> names;
        for (const TBcChunk& chunk : chunks)
            names.push_back(chunk.name);
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(chunks.back().offset + chunks.back().length, bytes.size());
        // h is where the first brush chunk's payload starts, after its 8-byte header. In that
        // payload, byte 0 is the entry's place, bytes 1–2 the width, byte 3 the brush type and
        // byte 4 the transparent colour. For a still brush the handle follows at byte 5, then the
        // PNG at byte 14. An animated brush places the frame count and current frame at bytes 5–8,
        // the handle at byte 9 and the FLC data at byte 18.
        const size_t h = chunks[1].offset + 8;
        EXPECT_EQ(bytes[h], 1); // the position after the empty entry
        EXPECT_EQ(bytes[h + 1] | bytes[h + 2] << 8, brush->getWidth());
        // BtPicture is written as the byte 3.
        EXPECT_EQ(bytes[h + 3], 3);
        EXPECT_EQ(bytes[h + 4], 77);
        const size_t handleAt = c.animated ? h + 9 : h + 5;
        EXPECT_EQ(bytes[handleAt], uint8_t(TBrushHandleType::bhtCustom));
        EXPECT_EQ(int32_t(bcU32(bytes, handleAt + 1)), -5);
        EXPECT_EQ(int32_t(bcU32(bytes, handleAt + 5)), 300000);
        // In an animated brush the handle moves 4 bytes later, behind the 16-bit frame count and
        // the 16-bit current frame. The FLC header's 32-bit size field puts its magic number at
        // bytes 4–5 of the image data.
        if (c.animated) {
            EXPECT_EQ(bytes[h + 5] | bytes[h + 6] << 8, brush->getFrameCount());
            EXPECT_EQ(bytes[h + 7] | bytes[h + 8] << 8, 2);
            // An FLC file follows the header: its magic number 0xAF12.
            EXPECT_EQ(bytes[h + 18 + 4] | bytes[h + 18 + 5] << 8, 0xAF12);
        } else {
            // The first four bytes of the PNG signature start the still image data.
            EXPECT_EQ(TBcBytes(bytes.begin() + long(h) + 14, bytes.begin() + long(h) + 18),
                      (TBcBytes{0x89, 'P', 'N', 'G'}));
        }
    }
}

TEST_F(TBrushContainerTest, everyCutOfAGoodFileIsAnErrorOrAWholeChunkPrefix) {
    TBrushContainer container;
    // Small brushes: the file is read once for every length.
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 1, 1, 5)), nullptr);
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 2, 1, 5)), nullptr);
    ASSERT_EQ(container.saveToFile(file("good.brc")), "");
    const TBcBytes good = bcReadFile(file("good.brc"));
    std::vector<size_t> boundaries;
    for (const TBcChunk& chunk : bcChunks(good))
        boundaries.push_back(chunk.offset + chunk.length);
    // There are five chunks: the header, "BCI2" with "BCIA", and "BCA3" with "BCAA". A cut exactly
    // at one of their ends leaves a file made only of whole chunks.
    ASSERT_EQ(boundaries.size(), 5u);

    // The target is filled with this brush first, to show what a failed load keeps.
    std::unique_ptr<TBitmapBrush> kept = bcRandomBrush(FRandom);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        bcWriteFile(file("cut.brc"), TBcBytes(good.begin(), good.begin() + long(cut)));
        TBrushContainer target;
        ASSERT_NE(target.addEntry(*kept), nullptr);
        const std::string error = target.loadFromFile(file("cut.brc"));
        // The loop never reaches the full length, so every cut that is not at a chunk end falls
        // inside a chunk and must give an error.
        const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        if (!atBoundary) {
            EXPECT_NE(error, "") << "cut at " << cut;
        } else {
            EXPECT_EQ(error, "") << "cut at " << cut;
        }
        // Below 12 bytes even the header chunk is incomplete, so the target keeps its empty entry
        // and the kept brush.
        if (cut < 12) {
            // Not yet known as a brush container: the entries stay.
            ASSERT_EQ(target.getNumberOfEntries(), 2) << cut;
            bcExpectSameBrush(*kept, *target.getEntry(1).getStoredBrush(),
                              "kept at cut " + std::to_string(cut));
        } else {
            // Once the header is read, the old entries are gone. At most the empty entry and the
            // two brushes remain, however far the reading got.
            EXPECT_LE(target.getNumberOfEntries(), 3) << cut;
            EXPECT_TRUE(target.getEntry(0).isEmpty());
            // Brushes read before the cut are whole.
            if (target.getNumberOfEntries() > 1 && cut >= boundaries[2])
                bcExpectSameBrush(*container.getEntry(1).getStoredBrush(),
                                  *target.getEntry(1).getStoredBrush(),
                                  "first brush at cut " + std::to_string(cut));
        }
    }
}

// Each of 300 rounds overwrites 1 to 4 random bytes of the good file. Only the shape of the result
// is checked, not whether an error was reported.
TEST_F(TBrushContainerTest, randomlyDamagedFilesLeaveAWellFormedContainer) {
    TBrushContainer container;
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 1, 1, 6)), nullptr);
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 2, 1, 6)), nullptr);
    ASSERT_EQ(container.saveToFile(file("good.brc")), "");
    const TBcBytes good = bcReadFile(file("good.brc"));
    for (int round = 0; round < 300; ++round) {
        TBcBytes bytes = good;
        const int flips = 1 + int(FRandom() % 4);
        for (int i = 0; i < flips; ++i) {
            // Header bytes are hit more often than picture bytes.
            const size_t at = FRandom() % 2 == 0 ? FRandom() % 64 : FRandom() % bytes.size();
            // The std::min keeps a header offset below 64 inside the file even if the file were
            // shorter.
            bytes[std::min(at, bytes.size() - 1)] = uint8_t(FRandom());
        }
        bcWriteFile(file("damaged.brc"), bytes);
        TBrushContainer target;
        // The error text is ignored. Whatever was read must still satisfy the invariants checked
        // below.
        target.loadFromFile(file("damaged.brc"));
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_GE(target.getNumberOfEntries(), 1);
        ASSERT_LE(target.getNumberOfEntries(), TBrushContainer::kMaxEntries);
        EXPECT_TRUE(target.getEntry(0).isEmpty());
        for (int32_t i = 1; i < target.getNumberOfEntries(); ++i) {
            const TBitmapBrush* brush = target.getEntry(i).getStoredBrush();
            ASSERT_NE(brush, nullptr);
            EXPECT_TRUE(TBitmapBrush::isValidBrushSize(brush->getWidth(), brush->getHeight()));
            EXPECT_GE(brush->getCurrentFrameIndex(), 1);
            EXPECT_LE(brush->getCurrentFrameIndex(), brush->getFrameCount());
            EXPECT_LE(int(brush->handle.handleType), int(TBrushHandleType::bhtBottomLeft));
            // The brush type must not go past BtPicture, the highest value the "brush type 4" case
            // below shows is refused.
            EXPECT_LE(int(brush->getBrushType()), int(TBrushType::BtPicture));
        }
    }
}

TEST_F(TBrushContainerTest, damagedHeadersAndForeignFilesAreRefused) {
    TBrushContainer source;
    ASSERT_NE(source.addEntry(*bcRandomBrush(FRandom, 1, 0)), nullptr);
    ASSERT_EQ(source.saveToFile(file("one.brc")), "");
    const TBcBytes good = bcReadFile(file("one.brc"));
    // The localised load error is expected only when the first chunk's name is wrong.
    const std::string invalid = getText("STRING_CONST.brushContainer.error.fileLoad");

    struct TCase {
        const char* what;
        size_t offset;
        TBcBytes values;
    };
    // The offsets are relative to the first brush chunk at 12: +8 skips its header, then +1 is the
    // width, +3 the brush type and +5 the handle type. A length of 9 covers the chunk header but
    // not the 14-byte still brush header, while 0x7FFFFFFF runs past the file.
    const std::vector<TCase> cases = {
        {"first chunk not BRCN", 0, {'X'}},
        {"brush type 4", 12 + 8 + 3, {4}},
        {"handle type 6", 12 + 8 + 5, {6}},
        {"width 0", 12 + 8 + 1, {0, 0}},
        {"chunk length below its header", 12 + 4, {9, 0, 0, 0}},
        {"chunk length past the end", 12 + 4, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"first chunk length 7", 4, {7, 0, 0, 0}},
    };
    std::unique_ptr<TBitmapBrush> kept = bcRandomBrush(FRandom);
    for (const TCase& c : cases) {
        TBcBytes bytes = good;
        std::copy(c.values.begin(), c.values.end(), bytes.begin() + long(c.offset));
        bcWriteFile(file("bad.brc"), bytes);
        TBrushContainer target;
        ASSERT_NE(target.addEntry(*kept), nullptr);
        const std::string error = target.loadFromFile(file("bad.brc"));
        EXPECT_NE(error, "") << c.what;
        // Damage inside the 12-byte header leaves the file unrecognised and keeps the old entries.
        // Damage in a brush chunk empties the container down to its empty entry.
        if (c.offset < 12) {
            if (c.offset == 0) {
                EXPECT_EQ(error, invalid);
            }
            ASSERT_EQ(target.getNumberOfEntries(), 2);
            bcExpectSameBrush(*kept, *target.getEntry(1).getStoredBrush(), c.what);
        } else {
            EXPECT_EQ(target.getNumberOfEntries(), 1) << c.what;
        }
    }
    // A file that does not exist also gives an error.
    EXPECT_NE(TBrushContainer().loadFromFile(file("missing.brc")), "");
}

TEST_F(TBrushContainerTest, olderChunksForeignChunksAndTheEntryLimit) {
    // The still and animated payloads of brushes written here.
    std::unique_ptr<TBitmapBrush> still = bcRandomBrush(FRandom, 1, 0);
    std::unique_ptr<TBitmapBrush> animated = bcRandomBrush(FRandom, 2, 0);
    animated->setCurrentFrameIndex(2);
    TBrushContainer source;
    ASSERT_NE(source.addEntry(*still), nullptr);
    ASSERT_NE(source.addEntry(*animated), nullptr);
    ASSERT_EQ(source.saveToFile(file("source.brc")), "");
    const TBcBytes bytes = bcReadFile(file("source.brc"));
    const std::vector<TBcChunk> chunks = bcChunks(bytes);
    ASSERT_EQ(chunks.size(), 3u);
    // The still header is 14 bytes and the animated one 18, as laid out in the chunk test above.
    // The image data follows each header up to the chunk's end.
    const TBcBytes stillHeader(bytes.begin() + long(chunks[1].offset) + 8,
                               bytes.begin() + long(chunks[1].offset) + 22);
    const TBcBytes png(bytes.begin() + long(chunks[1].offset) + 22,
                       bytes.begin() + long(chunks[1].offset + chunks[1].length));
    const TBcBytes animHeader(bytes.begin() + long(chunks[2].offset) + 8,
                              bytes.begin() + long(chunks[2].offset) + 26);
    const TBcBytes flc(bytes.begin() + long(chunks[2].offset) + 26,
                       bytes.begin() + long(chunks[2].offset + chunks[2].length));

    // "BCIM": 5 header bytes; "BCA2": 9, the frame index ignored; a foreign
    // chunk between them is passed over.
    TBcBytes older = bcChunk("BRCN", {0, 0, 0, 0});
    // "BCIM" keeps only the first 5 header bytes, ending at the transparent colour and carrying no
    // handle.
    TBcBytes bcim(stillHeader.begin(), stillHeader.begin() + 5);
    bcim.insert(bcim.end(), png.begin(), png.end());
    // "BCA2" takes the first 7 bytes, up to the frame count, then a 16-bit frame index of 2 and no
    // handle. That is 9 bytes in all.
    TBcBytes bca2(animHeader.begin(), animHeader.begin() + 7);
    bca2.push_back(2);
    bca2.push_back(0);
    bca2.insert(bca2.end(), flc.begin(), flc.end());
    for (const TBcBytes& chunk : {bcChunk("BCIM", bcim), bcChunk("XTRA", {1, 2, 3}), bcChunk("BCA2", bca2)})
        older.insert(older.end(), chunk.begin(), chunk.end());
    bcWriteFile(file("older.brc"), older);
    TBrushContainer loaded;
    ASSERT_EQ(loaded.loadFromFile(file("older.brc")), "");
    // 3 entries are the empty one and two brushes. The "XTRA" chunk adds nothing and raises no
    // error.
    ASSERT_EQ(loaded.getNumberOfEntries(), 3);
    const TBitmapBrush& first = *loaded.getEntry(1).getStoredBrush();
    // Without a stored handle, the older chunks load with a centred handle at offset (0, 0).
    EXPECT_EQ(first.handle.handleType, TBrushHandleType::bhtCenter);
    EXPECT_EQ(first.handle.customCenterOffset.x, 0);
    EXPECT_EQ(first.handle.customCenterOffset.y, 0);
    EXPECT_EQ(first.getWidth(), still->getWidth());
    EXPECT_EQ(first.getHeight(), still->getHeight());
    const TBitmapBrush& second = *loaded.getEntry(2).getStoredBrush();
    // The frame index in "BCA2" is read but not used, so the brush starts at frame 1.
    EXPECT_EQ(second.getCurrentFrameIndex(), 1);
    EXPECT_EQ(second.handle.handleType, TBrushHandleType::bhtCenter);
    EXPECT_EQ(second.getFrameCount(), animated->getFrameCount());
    // The same brush as "BCA3" starts at its stored frame.
    TBrushContainer current;
    ASSERT_EQ(current.loadFromFile(file("source.brc")), "");
    EXPECT_EQ(current.getEntry(2).getStoredBrush()->getCurrentFrameIndex(), 2);

    // 300 brush chunks: 254 brushes, no error.
    TBcBytes many = bcChunk("BRCN", {0, 0, 0, 0});
    // The whole first brush chunk, header included, is repeated 300 times behind a new header
    // chunk.
    const TBcBytes one(bytes.begin() + long(chunks[1].offset),
                       bytes.begin() + long(chunks[1].offset + chunks[1].length));
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), one.begin(), one.end());
    bcWriteFile(file("many.brc"), many);
    TBrushContainer full;
    ASSERT_EQ(full.loadFromFile(file("many.brc")), "");
    // Loading stops adding at the limit, and the brushes beyond it are dropped without an error.
    EXPECT_EQ(full.getNumberOfEntries(), TBrushContainer::kMaxEntries);
}

TEST_F(TBrushContainerTest, aFailedSaveLeavesTheFileNameAndFlagAlone) {
    TBrushContainer container;
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 1, 0)), nullptr);
    ASSERT_EQ(container.saveToFile(file("kept.brc")), "");
    const TBcBytes before = bcReadFile(file("kept.brc"));
    ASSERT_NE(container.addEntry(*bcRandomBrush(FRandom, 1, 0)), nullptr);
    ASSERT_TRUE(container.hasUnsavedChanges());

    // The picture's scratch file cannot be written: the save fails and the
    // file on disk is the one saved before.
    const fs::path scratch = getTempFolder() / "~bcimg.tmp";
    // A folder in place of the picture's scratch file makes writing it fail.
    fs::remove(scratch);
    fs::create_directory(scratch);
    EXPECT_NE(container.saveToFile(file("kept.brc")), "");
    // Removing the folder keeps it from breaking later saves.
    fs::remove_all(scratch);
    // The failed save leaves the earlier file untouched.
    EXPECT_EQ(bcReadFile(file("kept.brc")), before);
    EXPECT_TRUE(container.hasUnsavedChanges());
    EXPECT_EQ(container.getLatestFilename(), file("kept.brc"));

    // A folder that is not there.
    EXPECT_NE(container.saveToFile(file("no/such/folder.brc")), "");
    // Neither failed save changes the latest filename or clears the unsaved flag.
    EXPECT_EQ(container.getLatestFilename(), file("kept.brc"));
    EXPECT_TRUE(container.hasUnsavedChanges());
}

// ---------------------------------------------------------------------------
// The list

TEST_F(TBrushContainerTest, theEmptyEntryStaysFirstAndEveryChangeIsFlagged) {
    TBrushContainer container;
    // A new container holds only the empty entry, which counts as the last one. Any index other
    // than 0 throws std::out_of_range.
    ASSERT_EQ(container.getNumberOfEntries(), 1);
    EXPECT_TRUE(container.getEntry(0).isLastEntry());
    EXPECT_FALSE(container.hasUnsavedChanges());
    EXPECT_THROW(container.getEntry(1), std::out_of_range);
    EXPECT_THROW(container.getEntry(-1), std::out_of_range);

    std::unique_ptr<TBitmapBrush> a = bcRandomBrush(FRandom, 1, 0);
    std::unique_ptr<TBitmapBrush> b = bcRandomBrush(FRandom, 1, 0);
    std::unique_ptr<TBitmapBrush> c = bcRandomBrush(FRandom, 1, 0);
    TBrushContainerEntry* entryA = container.addEntry(*a);
    ASSERT_NE(entryA, nullptr);
    EXPECT_FALSE(entryA->isLastEntry());
    // The returned entry pointer is found at index 1, right after the empty entry.
    EXPECT_EQ(container.indexOf(entryA), 1);
    EXPECT_TRUE(container.hasUnsavedChanges());
    container.setUnsavedChanges(false);
    // insertBrush(1, ...) puts b in front of a, so a moves to index 2.
    ASSERT_NE(container.insertBrush(1, *b), nullptr); // b, a
    EXPECT_TRUE(container.hasUnsavedChanges());
    ASSERT_NE(container.addEntry(*c), nullptr); // b, a, c
    container.setUnsavedChanges(false);
    // moveBrush(3, 1) takes c from place 3 to place 1. The same entry object moves with it, so
    // entryA is now found at index 3.
    container.moveBrush(3, 1); // c, b, a
    EXPECT_FALSE(container.hasUnsavedChanges());
    EXPECT_EQ(container.indexOf(entryA), 3);
    bcExpectSameBrush(*c, *container.getEntry(1).getStoredBrush(), "moved");

    // Copying onto the last place appends; elsewhere it replaces.
    container.copyBrush(1, 3); // c, b, a, c
    // 5 entries: the empty one and four brushes.
    ASSERT_EQ(container.getNumberOfEntries(), 5);
    bcExpectSameBrush(*a, *container.getEntry(3).getStoredBrush(), "last place kept");
    bcExpectSameBrush(*c, *container.getEntry(4).getStoredBrush(), "appended");
    // A copy to an occupied place overwrites it, so the count stays at 5.
    container.copyBrush(2, 1); // b, b, a, c
    bcExpectSameBrush(*b, *container.getEntry(1).getStoredBrush(), "replaced");
    EXPECT_TRUE(container.hasUnsavedChanges());

    // Swapping: the entry gets the given brush, the given brush the entry's.
    TBitmapBrush current;
    ASSERT_TRUE(current.assign(*c));
    container.setUnsavedChanges(false);
    // Both directions are checked: current now holds a's brush and entry 3 holds c.
    ASSERT_TRUE(container.swapBrush(3, current));
    EXPECT_TRUE(container.hasUnsavedChanges());
    bcExpectSameBrush(*a, current, "swapped out");
    bcExpectSameBrush(*c, *container.getEntry(3).getStoredBrush(), "swapped in");
    // Getting from the empty entry leaves the target alone.
    ASSERT_TRUE(container.getBrush(0, current));
    // Index 0 is empty, so getBrush succeeds but leaves current as it was.
    bcExpectSameBrush(*a, current, "empty entry");
    ASSERT_TRUE(container.getBrush(2, current));
    bcExpectSameBrush(*b, current, "got");

    container.setUnsavedChanges(false);
    // Removing the entry at 1 takes the count from 5 to 4 and sets the flag.
    container.removeEntry(1);
    EXPECT_TRUE(container.hasUnsavedChanges());
    EXPECT_EQ(container.getNumberOfEntries(), 4);
    container.setUnsavedChanges(false);
    // clear returns to the single empty entry and also clears the unsaved flag.
    container.clear();
    EXPECT_EQ(container.getNumberOfEntries(), 1);
    EXPECT_TRUE(container.getEntry(0).isEmpty());
    EXPECT_FALSE(container.hasUnsavedChanges());
}

TEST_F(TBrushContainerTest, settingsChangeOnlyWhenTheyDiffer) {
    TBrushContainer container;
    const TBrushContainerPreferences settings = container.getSettings();
    // Unchanged preferences with 0 as the second argument report no change, so the stored value
    // for that argument starts at 0.
    EXPECT_FALSE(container.updateSettings(settings, 0));
    EXPECT_TRUE(container.updateSettings(settings, 0x123456));
    EXPECT_FALSE(container.updateSettings(settings, 0x123456));
    TBrushContainerPreferences other = settings;
    // A change to any field of the preferences also counts as a change and is stored.
    other.autoZoom = !other.autoZoom;
    EXPECT_TRUE(container.updateSettings(other, 0x123456));
    EXPECT_EQ(container.getSettings().autoZoom, other.autoZoom);
}

TEST_F(TBrushContainerTest, aThumbnailShowsTheBrushCentredOnItsBackground) {
    TBrushContainer container;
    TBrushContainerPreferences settings = container.getSettings();
    settings.backgroundType = TBrushContainerBackgroundType::bcbtProjectBackground;
    settings.autoZoom = true;
    // The project background colour is passed here, and the thumbnail pixels show it opaque as
    // 0xFF102030.
    container.updateSettings(settings, 0x00102030);
    TBitmapBrush brush;
    ASSERT_TRUE(brush.resize(20, 10, 1, TPlaneTypeSet{kBcColour}));
    TRGBTable8 table{};
    // Index 9 has red 200, which shows up as 0xC8 in the expected pixels.
    table[9] = TRGBTableEntry{200, 0, 0, 0};
    brush.getFrame(kBcColour, 1)->setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    brush.getFrame(kBcColour, 1)->fill(9);
    brush.setTransparentColor(0);
    TBrushContainerEntry* entry = container.addEntry(brush);
    ASSERT_NE(entry, nullptr);
    const TScreenBitmap& zoomed = entry->getThumbnail();
    // The positions checked below fit a 60-pixel square. The 60 by 30 image starts at (60 - 30) /
    // 2 = 15, and without zoom the 20 by 10 brush starts at ((60 - 20) / 2, (60 - 10) / 2) = (20,
    // 25).
    ASSERT_EQ(zoomed.getWidth(), TBrushContainer::kDefaultThumbnailSize);
    // 20 x 10 enlarged by 3: 60 x 30 at (0, 15).
    auto at = [](const TScreenBitmap& bitmap, int32_t x, int32_t y) {
        TPixelARGB pixel;
        bitmap.getPixel(x, y, pixel);
        return pixel.value;
    };
    EXPECT_EQ(at(zoomed, 30, 14), 0xFF102030u);
    EXPECT_EQ(at(zoomed, 30, 15), 0xFFC80000u);
    EXPECT_EQ(at(zoomed, 0, 44), 0xFFC80000u);
    EXPECT_EQ(at(zoomed, 30, 45), 0xFF102030u);

    // Without zoom: 1:1 at (20, 25).
    settings.autoZoom = false;
    container.updateSettings(settings, 0x00102030);
    // Thumbnails are redrawn only on updateThumbnails. The reference taken earlier still points at
    // the same bitmap, now drawn at 1:1.
    container.updateThumbnails();
    EXPECT_EQ(at(zoomed, 19, 30), 0xFF102030u);
    EXPECT_EQ(at(zoomed, 20, 25), 0xFFC80000u);
    EXPECT_EQ(at(zoomed, 39, 34), 0xFFC80000u);
    EXPECT_EQ(at(zoomed, 40, 30), 0xFF102030u);
    EXPECT_EQ(at(zoomed, 30, 24), 0xFF102030u);

    // A new size redraws every thumbnail.
    container.setThumbnailSize(40);
    // Setting a new size redraws the thumbnail without a call to updateThumbnails. The brush fills
    // 20 by 10 around the centre, so (20, 20) lands on it.
    EXPECT_EQ(entry->getThumbnail().getWidth(), 40);
    EXPECT_EQ(at(entry->getThumbnail(), 20, 20), 0xFFC80000u);
}

// ---------------------------------------------------------------------------
// The processing storage

class TBrushProcessingStorageTest : public ::testing::Test {
protected:
    // Each test gets its own event queue, created before and freed after it.
    void SetUp() override { createAppEventQueue(); }
    void TearDown() override { freeAppEventQueue(); }

    std::mt19937 FRandom{77};
    TBrushProcessingStorage FStorage;

    // Every event sent must be accepted by canProcess before process runs, so sending an event the
    // storage ignores fails the test.
    void send(TAppEvent&& event) {
        ASSERT_TRUE(FStorage.canProcess(event));
        FStorage.process(event);
    }
};

TEST_F(TBrushProcessingStorageTest, theRestoreCopyFollowsPictureRedefinitionsOnly) {
    std::unique_ptr<TBitmapBrush> picture = bcRandomBrush(FRandom, 2, 0);
    picture->setBrushType(TBrushType::BtPicture);
    picture->setCurrentFrameIndex(2);
    TBitmapBrush target;
    // Before any redefinition there is nothing to restore, and the target is left as it was.
    EXPECT_FALSE(FStorage.getRestoreBrush(target));
    send(TBrushRedefinitionEvent(picture.get()));
    ASSERT_TRUE(FStorage.hasRestoreBrush());

    // A rectangle keeps the previous restore copy but drops the pen tip.
    TBitmapBrush rectangle;
    ASSERT_TRUE(rectangle.createRectangle(5, 5));
    // A modification with the flag set stores the brush as the pen tip.
    send(TBrushModificationEvent(&rectangle, true));
    EXPECT_TRUE(FStorage.hasPenTipBrush());
    // Redefining to a rectangle drops the pen tip. A non-picture redefinition does not replace the
    // restore copy.
    send(TBrushRedefinitionEvent(&rectangle));
    EXPECT_FALSE(FStorage.hasPenTipBrush());
    ASSERT_TRUE(FStorage.getRestoreBrush(target));
    // The restore copy comes back at frame 1.
    EXPECT_EQ(target.getCurrentFrameIndex(), 1);
    // The picture is moved to frame 1 only so that it matches the restore copy in the comparison.
    picture->setCurrentFrameIndex(1);
    bcExpectSameBrush(*picture, target, "restored");

    // Changes to the brush after the redefinition do not reach the copy.
    picture->getFrame(kBcColour, 1)
        ->setPixel(0, 0, uint8_t(picture->getFrame(kBcColour, 1)->getPixel(0, 0) + 1));
    // The restore copy was taken at the redefinition, so it no longer matches the pixel changed
    // since.
    TBitmapBrush again;
    ASSERT_TRUE(FStorage.getRestoreBrush(again));
    bcExpectSameBrush(target, again, "copy kept");

    // A modification without the flag stores nothing.
    send(TBrushModificationEvent(picture.get(), false));
    EXPECT_FALSE(FStorage.hasPenTipBrush());
    // Active-frame changes are not taken by the storage at all.
    EXPECT_FALSE(FStorage.canProcess(TBrushActiveFrameChangedEvent(picture.get())));
}

TEST_F(TBrushProcessingStorageTest, aPenTipRestoreTakesThePenTipFirstThenTheRestoreCopy) {
    std::unique_ptr<TBitmapBrush> picture = bcRandomBrush(FRandom, 1, 0);
    picture->setBrushType(TBrushType::BtPicture);
    send(TBrushRedefinitionEvent(picture.get()));
    std::unique_ptr<TBitmapBrush> tip = bcRandomBrush(FRandom, 1, 0);
    tip->setBrushType(TBrushType::BtPicture);
    send(TBrushModificationEvent(tip.get(), true));

    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(3, 3));
    // With a pen tip stored, the rectangle brush is replaced by the tip in full.
    send(TBrushPenTipRestoreRequiredEvent(&brush));
    bcExpectSameBrush(*tip, brush, "pen tip");

    // Without a pen tip: a picture brush goes back to the restore copy, a
    // rectangle stays.
    send(TBrushRedefinitionEvent(picture.get()));
    // The scaled copy differs from the restore copy in width and height, so the restore must bring
    // back both size and pixels.
    TBitmapBrush scaled;
    ASSERT_TRUE(scaled.assign(*picture));
    ASSERT_TRUE(scaled.scale(picture->getWidth() * 2, picture->getHeight() + 1));
    send(TBrushPenTipRestoreRequiredEvent(&scaled));
    bcExpectSameBrush(*picture, scaled, "restore copy");
    TBitmapBrush rectangle;
    ASSERT_TRUE(rectangle.createRectangle(4, 6));
    send(TBrushPenTipRestoreRequiredEvent(&rectangle));
    // A rectangle is not brought back from the restore copy, so its type and its 4 by 6 size stay.
    EXPECT_EQ(rectangle.getBrushType(), TBrushType::BtRectangle);
    EXPECT_EQ(rectangle.getWidth(), 4);
    EXPECT_EQ(rectangle.getHeight(), 6);
}

} // namespace
} // namespace qv

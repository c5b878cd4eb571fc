// The STM, GBA and text map files: their bytes, hostile input, and files
// checked both ways against a reader and a writer in Python written from the
// layouts alone (no other program reads these formats).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "fileio/fiFileAccessorManager.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "tilemap/tmGBATileMapFileAccessor.h"
#include "tilemap/tmSimpleMapFileAccessor.h"
#include "tilemap/tmTextMapFileAccessor.h"
#include "tilemap/tmTileMap.h"

using qv::TTileMap;
using qv::TTileOrientation;
using qv::TTileReference;

namespace mapfiletest {

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, so fileText
// of a .peer file the script never wrote returns an empty string and the comparison fails instead
// of throwing.
std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any existing file and writes in binary, so the bytes land unchanged; the tests use it
// for hand-cut map files and for the Python script itself.
void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every cell gets an index from 0 to maxIndex and two independent mirror flags, three draws per
// cell from the caller's generator. With maxIndex 1023 every cell fits the GBA format, and 65535
// spans the whole 16-bit index; maxIndex + 1 is computed in uint32_t, so 65536 does not wrap.
std::unique_ptr<TTileMap> randomMap(std::mt19937& random, int32_t w, int32_t h, uint32_t maxIndex) {
    auto map = std::make_unique<TTileMap>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            map->setTile(x, y,
                         TTileReference(uint16_t(random() % (maxIndex + 1)),
                                        TTileOrientation(random() % 2 == 0, random() % 2 == 0)));
    return map;
}

// "w h" and then "index mirrorX mirrorY" per cell, row by row.
std::string dump(const TTileMap& map, bool withMirrors = true) {
    std::ostringstream text;
    // The size line comes first and every cell line ends in a newline, matching out() in the
    // script so that whole strings compare equal.
    text << map.getWidth() << ' ' << map.getHeight() << '\n';
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x) {
            const TTileReference* cell = map.getTile(x, y);
            text << cell->tileIndex;
            // Mirror flags print as 0 and 1, as the script prints them. The text format keeps only
            // indexes, so its dumps drop the flags, and the script's text reader calls out with
            // mirrors off to match.
            if (withMirrors)
                text << ' ' << int(cell->orientation.mirrorX) << ' ' << int(cell->orientation.mirrorY);
            text << '\n';
        }
    return text.str();
}

// Each argument "read:FORMAT:FILE" stores the dump above of a map file in
// FILE.peer (nothing when it refuses the file); "write:FORMAT:FILE:W:H:SEED"
// writes a map file of random cells and its dump in FILE.cells.
const char* const kPeerScript = R"(import random, struct, sys
def out(w, h, cells, mirrors=True):
    lines = ['%d %d' % (w, h)]
    for c in cells:
        lines.append(' '.join(str(v) for v in (c if mirrors else c[:1])))
    return '\n'.join(lines) + '\n'
def read(fmt, path):
    data = open(path, 'rb').read()
    if fmt == 'stm':
        assert data[:4] == b'STMP'
        w, h = struct.unpack_from('<HH', data, 4)
        assert len(data) == 8 + w * h * 4
        cells = [struct.unpack_from('<HBB', data, 8 + 4 * i) for i in range(w * h)]
        assert all(c[1] in (0, 1) and c[2] in (0, 1) for c in cells)
        return out(w, h, cells)
    if fmt == 'gba':
        w, h = struct.unpack_from('<ii', data, 0)
        assert len(data) == 8 + w * h * 2
        vals = struct.unpack_from('<%dH' % (w * h), data, 8)
        assert all(v >> 12 == 0 for v in vals)
        return out(w, h, [(v & 0x3FF, (v >> 10) & 1, (v >> 11) & 1) for v in vals])
    text = data.decode('ascii')
    assert text.endswith('\r\n')
    rows = text.split('\r\n')[:-1]
    w = len(rows[0].split(','))
    assert all(len(r.split(',')) == w for r in rows)
    return out(w, len(rows), [(int(v),) for r in rows for v in r.split(',')], False)
def write(fmt, path, w, h, seed):
    rnd = random.Random(seed)
    cells = [(rnd.randrange(1024 if fmt == 'gba' else 65536), rnd.randrange(2), rnd.randrange(2)) for _ in range(w * h)]
    with open(path, 'wb') as f:
        if fmt == 'stm':
            f.write(b'STMP' + struct.pack('<HH', w, h))
            for c in cells:
                f.write(struct.pack('<HBB', *c))
        else:
            f.write(struct.pack('<ii', w, h))
            for c in cells:
                f.write(struct.pack('<H', c[0] | c[1] << 10 | c[2] << 11))
    open(path + '.cells', 'w').write(out(w, h, cells))
for job in sys.argv[1:]:
    parts = job.split(':')
    if parts[0] == 'read':
        try:
            text = read(parts[1], parts[2])
        except Exception:
            continue
        open(parts[2] + '.peer', 'w').write(text)
    else:
        write(parts[1], parts[2], int(parts[3]), int(parts[4]), int(parts[5]))
)";

// Debian's Python first: the script needs nothing beyond its standard library.
const std::string& python() {
    // Looked up once per process; an empty result is what makes the Python round-trip test skip.
    static const std::string found = ::access("/usr/bin/python3", X_OK) == 0 ? std::string("/usr/bin/python3")
                                                                             : qvtest::findProgram("python3");
    return found;
}

// Fixture whose scratch folder FFolder holds every file the tests write, including the Python
// script and its outputs.
class TMapFileTest : public qvtest::TScratchFolderTest {
protected:
    // Runs the Python script over the jobs; false when it failed.
    bool runPeer(const std::vector<std::string>& jobs) {
        const std::string script = kPeerScript;
        const std::filesystem::path scriptFile = FFolder / "peer.py";
        // The script is rewritten on each call, and all jobs go to one Python run, so many files
        // cost a single process start.
        writeBytes(scriptFile, std::vector<uint8_t>(script.begin(), script.end()));
        std::vector<std::string> arguments{scriptFile.string()};
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        // Only the exit status counts. A read job whose file the script refuses just leaves no
        // .peer file, while a failing write job or a script that does not run gives a non-zero
        // status.
        return qvtest::runProgram(python(), arguments) == 0;
    }
    // Raw bytes as a string with no newline translation, so the script's output compares exactly.
    static std::string fileText(const std::filesystem::path& file) {
        const std::vector<uint8_t> bytes = readBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
};

} // namespace mapfiletest

using mapfiletest::TMapFileTest;

TEST_F(TMapFileTest, stmFileIsTheHeaderAndTheCellBlock) {
    std::mt19937 random(1);
    // 20 x 15 cells with indexes over the whole 16-bit range.
    auto map = mapfiletest::randomMap(random, 20, 15, 65535);
    qv::TSimpleMapFileAccessor stm;
    const std::string file = (FFolder / "a.stm").string();
    ASSERT_TRUE(stm.saveToFile(file, *map)) << stm.getLastError();
    const std::vector<uint8_t> bytes = mapfiletest::readBytes(file);
    // 8 header bytes plus 20 * 15 cells of 4 bytes: 8 + 1200 = 1208.
    ASSERT_EQ(bytes.size(), 1208u);
    // The magic STMP, then width 20 (0x14) and height 15 (0x0F) as little-endian 16-bit values.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{'S', 'T', 'M', 'P', 0x14, 0, 0x0F, 0}));
    // The cell block must equal the map's own cell memory byte for byte, so the file keeps cells
    // in memory order and in the same 4-byte layout.
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end(), map->getMemory().getPointer()));
    EXPECT_TRUE(stm.getInfo(file));

    TTileMap back(20, 15);
    ASSERT_TRUE(stm.loadFromFile(file, back)) << stm.getLastError();
    EXPECT_TRUE(back.sameCells(*map));

    // A file of another map size is refused and the map stays as it was.
    TTileMap other(10, 10);
    // Filled with 3 so that any partial load would show at cell (9, 9).
    other.fill(other.getSizeAsRectangle(), 3);
    EXPECT_FALSE(stm.loadFromFile(file, other));
    // The error text names the refused file.
    EXPECT_NE(stm.getLastError().find(file), std::string::npos);
    EXPECT_EQ(other.getTile(9, 9)->tileIndex, 3);

    // Five bytes, the magic and one more, too short even for the size fields; back must keep the
    // cells it loaded above.
    mapfiletest::writeBytes(FFolder / "short.stm", {'S', 'T', 'M', 'P', 1});
    EXPECT_FALSE(stm.loadFromFile((FFolder / "short.stm").string(), back));
    EXPECT_FALSE(stm.getLastError().empty());
    EXPECT_TRUE(back.sameCells(*map));
    // For STM, getInfo on a missing file is false, unlike the GBA and text accessors below.
    EXPECT_FALSE(stm.getInfo((FFolder / "missing.stm").string()));
    EXPECT_FALSE(stm.loadFromFile((FFolder / "missing.stm").string(), back));
    EXPECT_FALSE(stm.getLastError().empty());

    // Mirror bytes other than 0 and 1 are read as set.
    std::vector<uint8_t> odd = bytes;
    // Cell 0 starts at offset 8: index in bytes 8 and 9, mirrorX at 10, mirrorY at 11.
    odd[8 + 2] = 0x7F;
    odd[8 + 3] = 0;
    mapfiletest::writeBytes(FFolder / "odd.stm", odd);
    ASSERT_TRUE(stm.loadFromFile((FFolder / "odd.stm").string(), back));
    // The loaded map holds the 0x7F byte as 1, not as written.
    EXPECT_EQ(back.getMemory().getPointer()[2], 1);
    EXPECT_TRUE(back.getTile(0, 0)->orientation.mirrorX);
}

TEST_F(TMapFileTest, gbaCellsHoldTenBitsOfIndexAndTwoMirrorBits) {
    qv::TGBATileMapFileAccessor gba;
    // Cell (0, 0) gets both mirrors; the last cell (1, 2) gets the largest GBA index and mirrorY
    // only.
    TTileMap map(2, 3);
    map.setTile(0, 0, 5, TTileOrientation(true, true));
    map.setTile(1, 2, 1023, TTileOrientation(false, true));
    const std::string file = (FFolder / "a.map").string();
    ASSERT_TRUE(gba.saveToFile(file, map)) << gba.getLastError();
    const std::vector<uint8_t> bytes = mapfiletest::readBytes(file);
    // Two 32-bit size fields plus 6 cells of 2 bytes.
    ASSERT_EQ(bytes.size(), 8u + 12u);
    // Width 2 and height 3 as little-endian 32-bit values, then cell (0, 0): 5 | 1 << 10 | 1 << 11
    // = 0x0C05, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<uint8_t>{2, 0, 0, 0, 3, 0, 0, 0, 0x05, 0x0C}));
    // The last cell starts at offset 8 + 5 * 2 = 18: 1023 | 1 << 11 = 0x0BFF.
    EXPECT_EQ(bytes[18], 0xFF);
    EXPECT_EQ(bytes[19], 0x0B);

    TTileMap back(2, 3);
    ASSERT_TRUE(gba.loadFromFile(file, back)) << gba.getLastError();
    EXPECT_TRUE(back.sameCells(map));

    // An index the format cannot hold is refused, not written as another tile.
    map.setTile(1, 1, 1030);
    // 1030 needs 11 bits. The save fails, the error names the limit 1023, and no file is left
    // behind.
    EXPECT_FALSE(gba.saveToFile((FFolder / "big.map").string(), map));
    EXPECT_NE(gba.getLastError().find("1023"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(FFolder / "big.map"));

    // The last row cut short: refused, and the map keeps every cell.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    mapfiletest::writeBytes(FFolder / "cut.map", cut);
    TTileMap target(2, 3);
    // Filled with 9 so that any cell the failed load wrote would show.
    target.fill(target.getSizeAsRectangle(), 9);
    EXPECT_FALSE(gba.loadFromFile((FFolder / "cut.map").string(), target));
    EXPECT_FALSE(gba.getLastError().empty());
    EXPECT_EQ(target.getTile(0, 0)->tileIndex, 9);
    // Another stored size is refused too.
    TTileMap wide(3, 2);
    // 3 x 2 has the same six cells as the stored 2 x 3, so the check is on width and height, not
    // only on the cell count.
    EXPECT_FALSE(gba.loadFromFile(file, wide));
    // Bits 12 to 15 are ignored when read.
    std::vector<uint8_t> noisy = bytes;
    // Byte 9 is the high byte of cell (0, 0); OR-ing in 0xF0 sets bits 12 to 15 on top of 0x0C05.
    noisy[9] |= 0xF0;
    mapfiletest::writeBytes(FFolder / "noisy.map", noisy);
    ASSERT_TRUE(gba.loadFromFile((FFolder / "noisy.map").string(), back));
    EXPECT_EQ(back.getTile(0, 0)->toPacked(), TTileReference(5, {true, true}).toPacked());
    // The GBA accessor's getInfo gives true even for a file that does not exist.
    EXPECT_TRUE(gba.getInfo((FFolder / "missing.map").string()));
}

TEST_F(TMapFileTest, textMapLinesEndWithCarriageReturnAndLineFeed) {
    TTileMap map(3, 2);
    // Cells are laid out row by row through i % 3 and i / 3. Every cell gets mirrorY, and cell 1
    // also gets mirrorX.
    const int32_t indexes[] = {1, 2, 3, 4, 0, 65535};
    for (int32_t i = 0; i < 6; ++i)
        map.setTile(i % 3, i / 3, indexes[i], TTileOrientation(i == 1, true));
    qv::TTextMapFileAccessor text;
    const std::string file = (FFolder / "a.txm").string();
    ASSERT_TRUE(text.saveToFile(file, map)) << text.getLastError();
    const std::vector<uint8_t> bytes = mapfiletest::readBytes(file);
    // Only indexes are written, comma-separated per row, and each row ends in CR LF, so the mirror
    // flags are lost.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1,2,3\r\n4,0,65535\r\n");
    // This accessor refuses to load, even a file it wrote itself.
    EXPECT_FALSE(text.loadFromFile(file, map));
    // getInfo gives true for a path that does not exist.
    EXPECT_TRUE(text.getInfo("/no/such/file"));
    // Saving into a folder that does not exist fails and sets an error.
    EXPECT_FALSE(text.saveToFile((FFolder / "no" / "folder.txm").string(), map));
    EXPECT_FALSE(text.getLastError().empty());
}

TEST_F(TMapFileTest, listsOfMapsAreRefusedByAllThree) {
    TTileMap map(2, 2);
    std::vector<TTileMap*> maps{&map};
    std::vector<const TTileMap*> constMaps{&map};
    qv::TSimpleMapFileAccessor stm;
    qv::TGBATileMapFileAccessor gba;
    qv::TTextMapFileAccessor text;
    // The vector overloads fail on both load and save for all three accessors, and none of them
    // offers options.
    for (qv::TTileMapFileAccessor* accessor : std::vector<qv::TTileMapFileAccessor*>{&stm, &gba, &text}) {
        EXPECT_FALSE(accessor->loadFromFile((FFolder / "x").string(), maps));
        EXPECT_FALSE(accessor->saveToFile((FFolder / "x").string(), constMaps));
        EXPECT_TRUE(accessor->getOptions().empty());
    }
    // The refused saves left no file.
    EXPECT_FALSE(std::filesystem::exists(FFolder / "x"));
}

TEST_F(TMapFileTest, ourFilesReadInPythonAndPythonFilesReadInOurs) {
    // The test is skipped, not failed, when python3 cannot be found.
    if (mapfiletest::python().empty()) GTEST_SKIP() << "python3 is not installed";
    std::mt19937 random(7);
    qv::TSimpleMapFileAccessor stm;
    qv::TGBATileMapFileAccessor gba;
    qv::TTextMapFileAccessor text;
    struct TCase {
        std::string format;
        std::filesystem::path file;
        std::string expected;
    };
    std::vector<TCase> ours;
    std::vector<std::string> jobs;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // Eight rounds of random sizes, 1 to 40 wide and 1 to 30 high. Even rounds keep indexes at or
    // below 1023 so that the GBA writer accepts them; odd rounds test STM and text only.
    for (int round = 0; round < 8; ++round) {
        const int32_t w = 1 + int32_t(random() % 40), h = 1 + int32_t(random() % 30);
        sizes.emplace_back(w, h);
        auto map = mapfiletest::randomMap(random, w, h, round % 2 == 0 ? 1023 : 65535);
        const std::string stem = (FFolder / ("ours" + std::to_string(round))).string();
        ASSERT_TRUE(stm.saveToFile(stem + ".stm", *map));
        ours.push_back({"stm", stem + ".stm", mapfiletest::dump(*map)});
        ASSERT_TRUE(text.saveToFile(stem + ".txm", *map));
        ours.push_back({"text", stem + ".txm", mapfiletest::dump(*map, false)});
        if (round % 2 == 0) {
            ASSERT_TRUE(gba.saveToFile(stem + ".map", *map));
            ours.push_back({"gba", stem + ".map", mapfiletest::dump(*map)});
        }
        // In each round the script also writes its own STM and GBA file of the same size, seeded
        // with the round number, to be read back below.
        for (const std::string format : {"stm", "gba"})
            jobs.push_back("write:" + format + ":" +
                           (FFolder / ("theirs" + std::to_string(round) + "." + format)).string() + ":" +
                           std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(round));
    }
    // Read jobs follow all write jobs, and everything runs in one Python process.
    for (const TCase& c : ours)
        jobs.push_back("read:" + c.format + ":" + c.file.string());
    ASSERT_TRUE(runPeer(jobs));
    for (const TCase& c : ours)
        EXPECT_EQ(fileText(c.file.string() + ".peer"), c.expected) << c.file;
    for (int round = 0; round < 8; ++round)
        for (const std::string format : {"stm", "gba"}) {
            const auto file = FFolder / ("theirs" + std::to_string(round) + "." + format);
            // Maps are made at the recorded size, because the accessors refuse files of another
            // size.
            TTileMap read(sizes[size_t(round)].first, sizes[size_t(round)].second);
            // The cast gives both branches of the conditional the base type, so either accessor
            // binds to the same reference.
            qv::TTileMapFileAccessor& accessor =
                format == "stm" ? static_cast<qv::TTileMapFileAccessor&>(stm) : gba;
            ASSERT_TRUE(accessor.loadFromFile(file.string(), read)) << accessor.getLastError();
            // The .cells dump holds the cells the script generated, so this checks our reader
            // against its writer cell by cell.
            EXPECT_EQ(mapfiletest::dump(read), fileText(file.string() + ".cells")) << file;
        }
}

TEST(TFileAccessorManager, tileMapFormatsAreListedByDescription) {
    qv::TFileAccessorManager registry;
    // Eight tile-map accessors, listed in the alphabetical order of their descriptions, as the
    // filter string below shows.
    ASSERT_EQ(registry.getTileMapFileAccessorCount(), 8);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < registry.getTileMapFileAccessorCount(); ++i)
        ids.push_back(registry.getTileMapFileAccessor(i)->getFileTypeId());
    EXPECT_EQ(ids, (std::vector<std::string>{"c2jsonTileMap", "c2jsonTileMapLayerDictionary", "c3jsonTileMap",
                                             "c3jsonTileMapLayerDictionary", "gbamap", "stm", "tmxmap",
                                             "txtmap"}));
    EXPECT_EQ(registry.getTileMapFileAccessor("stm")->getFileExtension(), "stm");
    EXPECT_EQ(registry.getTileMapFileAccessor("txtmap")->getFileExtension(), "txm");
    EXPECT_EQ(registry.getTileMapFileAccessor("tmxmap")->getFileExtension(), "tmx");
    EXPECT_EQ(registry.getTileMapFileAccessor("c3jsonTileMap")->getFileExtension(), "json");
    // An unknown id gives nullptr, while an index past the end throws.
    EXPECT_EQ(registry.getTileMapFileAccessor("nosuchmap"), nullptr);
    EXPECT_THROW(registry.getTileMapFileAccessor(8), std::out_of_range);
    // Each format adds its description and its pattern, and each of these ends in '|'.
    EXPECT_EQ(registry.tileMapFileFilter(),
              "JSON - Construct 2 Tile Map|*.json|JSON - Construct 2 Tile Map (Layer Dictionary)|*.json|"
              "JSON - Construct 3 Tile Map|*.json|JSON - Construct 3 Tile Map (Layer Dictionary)|*.json|"
              "MAP - GBA Tile Map|*.map|STM - Simple Tile Map|*.stm|TMX - Tiled Map XML|*.tmx|"
              "TXM - Text Tile Map|*.txm|");
    EXPECT_EQ(registry.tileMapFileAccessors().size(), 8u);
}

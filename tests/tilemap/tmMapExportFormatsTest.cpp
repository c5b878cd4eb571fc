// The TMX and Construct map writers: exact texts for the documented cases,
// and random maps read back by independent readers (Python's XML and JSON
// parsers, and a run-string decoder written here).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pixeldata/apFrame.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "tilemap/tmConstructJsonMapFileAccessor.h"
#include "tilemap/tmMapExportText.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTmxFileAccessor.h"

namespace mapExportFormatsTest {

using qv::TTileMap;
using qv::TTileOrientation;
using qv::TTileReference;

std::string readWhole(const std::filesystem::path& file) {
    // Binary mode keeps the \r\n line ends, which the tests search for.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& python() {
    // The lookup runs once and its result is kept in a static. It tries /usr/bin/python3 first,
    // then a search for python3. A candidate counts only if it can import json and xml.etree. An
    // empty result makes the Python tests skip.
    static const std::string found = [] {
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import json, xml.etree.ElementTree"}) == 0)
                return candidate;
        return std::string();
    }();
    return found;
}

// Adds tiles - 1 tiles after the library's own index 0. Each new tile's first pixel equals its
// number, so no two tiles are alike.
std::shared_ptr<qv::ITileLibrary> libraryOf(int32_t tileWidth, int32_t tileHeight, int32_t tiles) {
    auto library = std::make_shared<qv::TTileLibrary>();
    library->initialize(tileWidth, tileHeight, false);
    for (int32_t i = 1; i < tiles; ++i) {
        auto tile = library->createEmptyTile();
        tile->getColorFrame().setPixel(0, 0, uint8_t(i));
        EXPECT_TRUE(library->addTile(tile));
    }
    return library;
}

// One draw, f, sets the orientation: bit 0 gives mirror X and bit 1 gives mirror Y. A separate
// draw repeats the left neighbour's index one time in four (never in column 0) so that runs form.
// Otherwise the index is drawn from 0..tiles - 1. Repeated indices may still differ in flags.
std::unique_ptr<TTileMap> randomMap(std::mt19937& random, int32_t width, int32_t height, int32_t tiles) {
    auto map = std::make_unique<TTileMap>(width, height);
    std::uniform_int_distribution<int> index(0, tiles - 1), flag(0, 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Runs: often the same cell as before.
            const int f = flag(random);
            map->setTile(x, y, uint16_t(flag(random) == 0 && x > 0 ? map->getTile(x - 1, y)->tileIndex : index(random)),
                         TTileOrientation((f & 1) != 0, (f & 2) != 0));
        }
    return map;
}

// The cells a run string stands for, tile 0 without mirrors, read as the
// format describes: "n x cell" runs separated by commas.
std::vector<TTileReference> decodeRuns(const std::string& runs) {
    std::vector<TTileReference> cells;
    std::stringstream in(runs);
    std::string run;
    while (std::getline(in, run, ',')) {
        // A run without an "n x" prefix stands for a single cell.
        int64_t count = 1;
        if (const size_t x = run.find('x'); x != std::string::npos) {
            count = std::stoll(run.substr(0, x));
            run = run.substr(x + 1);
        }
        TTileReference cell;
        // "-1" is an empty cell, left as a default TTileReference. For example, "4x-1" gives four
        // of them.
        if (run != "-1") {
            size_t digits = 0;
            // stoi stops at the first non-digit and reports how many characters it used. The rest
            // of the run is the flag letters. For example, "7hv" gives index 7 and "hv".
            cell.tileIndex = uint16_t(std::stoi(run, &digits));
            const std::string flags = run.substr(digits);
            EXPECT_TRUE(flags.empty() || flags == "h" || flags == "v" || flags == "hv") << run;
            cell.orientation = TTileOrientation(flags.find('h') != std::string::npos,
                                                flags.find('v') != std::string::npos);
        }
        for (int64_t i = 0; i < count; ++i)
            cells.push_back(cell);
    }
    return cells;
}

std::vector<TTileReference> cellsAsWritten(const TTileMap& map) {
    std::vector<TTileReference> cells;
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x) {
            TTileReference cell = *map.getTile(x, y);
            // Index 0 is written as "-1" with no flags, so its orientation is cleared here to
            // match what decodeRuns yields.
            if (cell.tileIndex == 0) cell.orientation = TTileOrientation();
            cells.push_back(cell);
        }
    return cells;
}

TEST(TConstructJsonMapFileAccessor, runStringsOfTheDocumentedMaps) {
    TTileMap row(3, 1);
    row.setTile(0, 0, 5);
    row.setTile(1, 0, 5, TTileOrientation(true, false));
    row.setTile(2, 0, 0, TTileOrientation(true, true));
    // Runs merge only identical cells, so 5 and 5h stay apart. The empty third cell drops its
    // mirrors and becomes "-1".
    EXPECT_EQ(qv::TConstructJsonMapFileAccessor::buildRunString(row), "5,5h,-1");
    TTileMap empty(2, 2);
    // The 2 by 2 empty map gives one run of 4 empty cells.
    EXPECT_EQ(qv::TConstructJsonMapFileAccessor::buildRunString(empty), "4x-1");
    TTileMap big(16, 16);
    EXPECT_EQ(qv::TConstructJsonMapFileAccessor::buildRunString(big), "256x-1");
    // A run continues from the end of one row into the next.
    TTileMap wrap(2, 2);
    wrap.setTile(1, 0, 7, TTileOrientation(true, true));
    wrap.setTile(0, 1, 7, TTileOrientation(true, true));
    wrap.setTile(1, 1, 7, TTileOrientation(false, true));
    // Cell (0, 0) is empty. Cells (1, 0) and (0, 1) are both 7hv and join across the row break
    // into "2x7hv". The last cell is 7v.
    EXPECT_EQ(qv::TConstructJsonMapFileAccessor::buildRunString(wrap), "-1,2x7hv,7v");
}

TEST(TConstructJsonMapFileAccessor, runStringsDecodeToTheCells) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        // Maps are 1..9 cells wide and 1..7 high, with 1..5 tiles. With one tile, every cell is
        // index 0.
        auto map = randomMap(random, 1 + int32_t(random() % 9), 1 + int32_t(random() % 7), 1 + int32_t(random() % 5));
        EXPECT_EQ(decodeRuns(qv::TConstructJsonMapFileAccessor::buildRunString(*map)), cellsAsWritten(*map));
    }
}

TEST(TConstructJsonMapFileAccessor, documentsOfBothVersions) {
    TTileMap map(2, 1);
    map.setTile(0, 0, 3);
    map.setTile(1, 0, 3);
    qv::TConstruct2JsonMapFileAccessor c2;
    c2.setTileLibrary(libraryOf(16, 16, 4));
    // With 16-pixel tiles, the window is 2 * 16 = 32 wide and 16 high. The two equal cells become
    // "2x3".
    EXPECT_EQ(c2.buildMapJson(map),
              R"({"c2":true,"w":{"x":0,"y":0,"w":32,"h":16,"zi":0,"hX":0,"hY":0},"data":{"w":2,"h":1,"d":"2x3"}})");
    qv::TConstruct3JsonMapFileAccessor c3;
    c3.setTileLibrary(libraryOf(8, 4, 4));
    // Construct 3 also records the tile size: with 8 by 4 tiles, the window is 2 * 8 = 16 by 4.
    EXPECT_EQ(c3.buildMapJson(map),
              R"({"c3":true,"w":{"x":0,"y":0,"w":16,"h":4,"zi":0,"oX":0,"oY":0,"fx":[]},)"
              R"("data":{"tw":8,"th":4,"tox":0,"toy":0,"tsx":0,"tsy":0,"w":2,"h":1,"d":"2x3"}})");
}

TEST(TTmxFileAccessor, cellNumbersAndOpacities) {
    using A = qv::TTmxFileAccessor;
    // Index 0 gives 0 and any other index gives index + 1, so 4 becomes 5 and 65534 becomes
    // 0xFFFF. Mirror X adds 0x80000000 and mirror Y adds 0x40000000, even on index 0.
    EXPECT_EQ(A::cellNumber(TTileReference(0, TTileOrientation())), 0u);
    EXPECT_EQ(A::cellNumber(TTileReference(0, TTileOrientation(true, false))), 0x80000000u);
    EXPECT_EQ(A::cellNumber(TTileReference(4, TTileOrientation(false, true))), 0x40000005u);
    EXPECT_EQ(A::cellNumber(TTileReference(65534, TTileOrientation(true, true))), 0xC000FFFFu);
    // The percentage becomes a fraction with trailing zeros dropped: 50 gives "0.5" and 5 gives
    // "0.05". Values outside 0..100 are clamped: 150 gives "1" and -3 gives "0".
    const std::pair<int32_t, const char*> opacities[] = {{100, "1"}, {0, "0"}, {50, "0.5"}, {33, "0.33"},
                                                         {5, "0.05"}, {90, "0.9"}, {150, "1"}, {-3, "0"}};
    for (const auto& [opacity, text] : opacities)
        EXPECT_EQ(A::opacityText(opacity), text) << opacity;
}

TEST(TMapExportText, base64AndEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [plain, encoded] : cases)
        EXPECT_EQ(qv::encodeBase64({reinterpret_cast<const uint8_t*>(plain.data()), plain.size()}), encoded);
    // The five XML specials become entities, the control character \x01 becomes '?', and the tab
    // becomes &#9;.
    EXPECT_EQ(qv::escapeXmlText("a&b<c>\"d'\x01\t"), "a&amp;b&lt;c&gt;&quot;d&apos;?&#9;");
    // Slashes, backslashes, colons and asterisks become '_', while dots inside the name stay. The
    // name ".." alone becomes "_".
    EXPECT_EQ(qv::safeFileNamePart("../up/and\\away:*"), ".._up_and_away__");
    EXPECT_EQ(qv::safeFileNamePart(".."), "_");
    EXPECT_EQ(qv::safeFileNamePart("bg"), "bg");
}

class TMapExportFormatsFiles : public qvtest::TScratchFolderTest {
protected:
    TMapExportFormatsFiles() : TScratchFolderTest("qv_mapformats") {}
    // Runs the Python script with arguments; its standard output.
    std::string runPython(const std::string& script, std::vector<std::string> arguments) {
        // The script's argv[1] is the output file and argv[2] is the file under test. The scripts
        // write their report to argv[1], and that report is returned. The script must exit with 0.
        const auto scriptFile = FFolder / "peer.py";
        std::ofstream(scriptFile) << script;
        const auto output = FFolder / "peer.out";
        arguments.insert(arguments.begin(), {scriptFile.string(), output.string()});
        EXPECT_EQ(qvtest::runProgram(python(), arguments), 0);
        return readWhole(output);
    }
};

// The parsed TMX file, one line per element, the layer cells decoded.
const char* const kReadTmx = R"(import sys, base64, struct, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[2]).getroot()
out = []
a = root.attrib
out.append('map %s %s %s %s %s %s %s %s' % (a['version'], a['orientation'], a['renderorder'], a['width'], a['height'], a['tilewidth'], a['tileheight'], len(root)))
ts = root.find('tileset')
out.append('tileset %s %s %s %s' % (ts.get('firstgid'), ts.get('name'), ts.get('tilewidth'), ts.get('tileheight')))
im = ts.find('image')
out.append('image %s %s %s' % (im.get('source'), im.get('width'), im.get('height')))
for t in ts.findall('tile'):
    p = t.find('property')
    out.append('tile %s %s=%s' % (t.get('id'), p.get('name'), p.get('value')))
for layer in root.findall('layer'):
    data = layer.find('data')
    raw = base64.b64decode(data.text.strip(), validate=True)
    cells = struct.unpack('<%dI' % (len(raw) // 4), raw)
    out.append('layer %s|%s %s %s %s %s %s %s' % (layer.get('name'), layer.get('width'), layer.get('height'), layer.get('opacity'), layer.get('tilewidth'), layer.get('tileheight'), data.get('encoding'), ' '.join(str(c) for c in cells)))
open(sys.argv[1], 'w', encoding='utf-8').write('\n'.join(out) + '\n')
)";

TEST_F(TMapExportFormatsFiles, tmxReadBackByPythonsXmlParser) {
    if (python().empty()) GTEST_SKIP() << "python3 is not installed";
    std::mt19937 random(5);
    for (int round = 0; round < 6; ++round) {
        // Each round uses 2..31 tiles, and the tile size grows with the round: 8 + round wide by 4
        // + round high.
        const int32_t tiles = 2 + int32_t(random() % 30);
        auto library = libraryOf(8 + round, 4 + round, tiles);
        // The image path has a folder and an ampersand, but the expected tileset and image name is
        // only "level & co.png". After parsing, the ampersand reads back unescaped.
        library->setImageFileName((FFolder / "sub dir" / "level & co.png").string());
        // In round 0 the tiles per line stay 0, and the writer chooses the count itself, as
        // computed further down.
        library->setTilesPerLine(round == 0 ? 0 : 1 + int32_t(random() % 7));
        // Every third tile, starting at 0, gets a code, which the file must carry as a tile
        // property named "code".
        for (int32_t k = 0; k < tiles; k += 3)
            library->getTile(k)->setCode(uint16_t(k * 1000 + 1));
        const int32_t width = 1 + int32_t(random() % 12), height = 1 + int32_t(random() % 9);
        std::vector<std::unique_ptr<TTileMap>> maps;
        std::vector<const TTileMap*> list;
        // The names carry XML specials, quotes and a non-ASCII letter, to test escaping and UTF-8.
        const char* names[] = {"fg <\"top\">", "mid & 'é'", "bg"};
        const int32_t layerCount = 1 + round % 3;
        for (int32_t l = 0; l < layerCount; ++l) {
            maps.push_back(randomMap(random, width, height, tiles));
            maps.back()->setName(names[l]);
            maps.back()->setOpacity(int32_t(random() % 101));
            list.push_back(maps.back().get());
        }
        qv::TTmxFileAccessor tmx;
        tmx.setTileLibrary(library);
        const auto file = FFolder / ("map" + std::to_string(round) + ".tmx");
        ASSERT_TRUE(tmx.saveToFile(file.string(), list)) << tmx.getLastError();

        // What the file must hold, written from the format's description.
        const int32_t perLine = library->getTilesPerLine() > 0 ? library->getTilesPerLine()
                                                               : std::min(tiles, 16384 / library->getTileWidth());
        // The root's child count is one tileset plus one element for each layer.
        std::string expected = "map 1.0 orthogonal right-down " + std::to_string(width) + " " +
                               std::to_string(height) + " " + std::to_string(8 + round) + " " +
                               std::to_string(4 + round) + " " + std::to_string(1 + layerCount) + "\n";
        expected += "tileset 1 level & co.png " + std::to_string(8 + round) + " " + std::to_string(4 + round) + "\n";
        // The image is perLine tile widths wide and as many tile heights high as there are rows.
        // For example, 10 tiles at 3 per line give 4 rows.
        expected += "image level & co.png " + std::to_string(perLine * (8 + round)) + " " +
                    std::to_string((4 + round) * ((tiles + perLine - 1) / perLine)) + "\n";
        for (int32_t k = 0; k < tiles; k += 3)
            expected += "tile " + std::to_string(k) + " code=" + std::to_string(k * 1000 + 1) + "\n";
        // Layers appear in the file in reverse list order, so the last map in the list comes
        // first.
        for (int32_t l = layerCount - 1; l >= 0; --l) {
            const TTileMap& map = *maps[size_t(l)];
            const int32_t o = map.getOpacity();
            // Follows the opacityText rule: 30 gives "0.3", 7 gives "0.07" and 45 gives "0.45".
            std::string opacity = o == 100 ? "1" : o == 0 ? "0" : (o % 10 == 0 ? "0." + std::to_string(o / 10)
                                                                                : (o < 10 ? "0.0" : "0.") + std::to_string(o));
            expected += "layer " + std::string(names[l]) + "|" + std::to_string(width) + " " + std::to_string(height) +
                        " " + opacity + " " + std::to_string(8 + round) + " " + std::to_string(4 + round) + " base64 ";
            std::string numbers;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const TTileReference c = *map.getTile(x, y);
                    // Builds the same cell numbers as cellNumber: 0 stays 0, any other index
                    // becomes index + 1, and the mirror bits are added on top.
                    uint64_t n = c.tileIndex == 0 ? 0 : c.tileIndex + 1;
                    if (c.orientation.mirrorX) n += 0x80000000u;
                    if (c.orientation.mirrorY) n += 0x40000000u;
                    numbers += (numbers.empty() ? "" : " ") + std::to_string(n);
                }
            expected += numbers + "\n";
        }
        EXPECT_EQ(runPython(kReadTmx, {file.string()}), expected) << "round " << round;
        const std::string text = readWhole(file);
        // rfind at position 0 tests that the file begins with the XML declaration.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    }
}

TEST_F(TMapExportFormatsFiles, tmxOfOneMapAndEmptyCodes) {
    auto library = libraryOf(16, 16, 3);
    library->setImageFileName("tiles.png");
    // A tiles-per-line value of 20 is used as given, even with only 3 tiles. At 16 pixels that
    // makes the image 320 wide and one 16-pixel row high.
    library->setTilesPerLine(20);
    TTileMap map(16, 16);
    map.setName("only");
    map.setOpacity(100);
    qv::TTmxFileAccessor tmx;
    tmx.setTileLibrary(library);
    const auto file = FFolder / "one.tmx";
    ASSERT_TRUE(tmx.saveToFile(file.string(), map)) << tmx.getLastError();
    const std::string text = readWhole(file);
    EXPECT_NE(text.find("<image source=\"tiles.png\" width=\"320\" height=\"16\"/>\r\n</tileset>"),
              std::string::npos);
    // No tile was given a code, so no tile elements are written.
    EXPECT_EQ(text.find("<tile "), std::string::npos);
    EXPECT_NE(text.find("opacity=\"1\""), std::string::npos);
    // 256 cells of 0: 1024 zero bytes, 1368 base64 characters.
    EXPECT_NE(text.find("<data encoding=\"base64\">" + std::string(1366, 'A') + "==\r\n</data>"), std::string::npos);
    // Without a library nothing is written.
    qv::TTmxFileAccessor bare;
    // Without a library, saving fails, no file is created and the reason is recorded.
    EXPECT_FALSE(bare.saveToFile((FFolder / "bare.tmx").string(), map));
    EXPECT_FALSE(std::filesystem::exists(FFolder / "bare.tmx"));
    EXPECT_FALSE(bare.getLastError().empty());
}

// The dictionary: keys in order, each value a Construct document whose
// run string decodes to the cells.
const char* const kReadDictionary = R"(import sys, json
text = open(sys.argv[2], 'rb').read().decode('ascii')
doc = json.loads(text)
out = ['top %s %s' % (list(doc.keys()), doc['c2dictionary'])]
for key, value in doc['data'].items():
    inner = json.loads(value)
    out.append('%s %s %s %s %s' % (key, list(inner.keys())[0], inner['data']['w'], inner['data']['h'], inner['data']['d']))
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
)";

TEST_F(TMapExportFormatsFiles, dictionariesReadBackByPythonsJsonParser) {
    if (python().empty()) GTEST_SKIP() << "python3 is not installed";
    std::mt19937 random(8);
    std::vector<std::unique_ptr<TTileMap>> maps;
    std::vector<const TTileMap*> list;
    // Three random 5 by 4 maps drawn from 6 tiles.
    for (int i = 0; i < 3; ++i) {
        maps.push_back(randomMap(random, 5, 4, 6));
        list.push_back(maps.back().get());
    }
    qv::TConstruct2JsonMapLayerDictionaryFileAccessor c2;
    qv::TConstruct3JsonMapLayerDictionaryFileAccessor c3;
    // Both dictionary writers are driven through their common base class.
    for (qv::TConstructJsonMapFileAccessor* accessor :
         std::initializer_list<qv::TConstructJsonMapFileAccessor*>{&c2, &c3}) {
        accessor->setTileLibrary(libraryOf(16, 16, 6));
        const auto file = FFolder / (accessor->getFileTypeId() + ".json");
        ASSERT_TRUE(accessor->saveToFile(file.string(), list)) << accessor->getLastError();
        // The keys come in the order c2dictionary, then data. Layer_k holds list[2 - k], the
        // reverse of the list order. Each value is a whole document whose first key names its
        // version.
        std::string expected = "top ['c2dictionary', 'data'] True\n";
        for (int k = 0; k < 3; ++k)
            expected += "Layer_" + std::to_string(k) + " " + (accessor == &c2 ? "c2" : "c3") + " 5 4 " +
                        qv::TConstructJsonMapFileAccessor::buildRunString(*list[size_t(2 - k)]) + "\n";
        EXPECT_EQ(runPython(kReadDictionary, {file.string()}), expected);
        const std::string text = readWhole(file);
        // The file uses CRLF line ends and 4-space indents, with each layer document stored as an
        // escaped JSON string.
        EXPECT_EQ(text.rfind("{\r\n    \"c2dictionary\": true,\r\n    \"data\": {\r\n        \"Layer_0\": \"{\\\"c", 0), 0u);
        // The file ends without a final line break.
        EXPECT_NE(text.back(), '\n');
        // One map is not what a dictionary holds.
        const auto single = FFolder / ("single-" + accessor->getFileTypeId() + ".json");
        // A single map is rejected by the dictionary writers, and no file is created.
        EXPECT_FALSE(accessor->saveToFile(single.string(), *list[0]));
        EXPECT_FALSE(std::filesystem::exists(single));
    }
}

TEST_F(TMapExportFormatsFiles, singleMapDocumentsAndFailures) {
    qv::TConstruct2JsonMapFileAccessor c2;
    c2.setTileLibrary(libraryOf(16, 16, 4));
    TTileMap map(2, 1);
    map.setTile(0, 0, 3);
    map.setTile(1, 0, 3);
    const auto file = FFolder / "one.json";
    ASSERT_TRUE(c2.saveToFile(file.string(), map)) << c2.getLastError();
    // A single-map save writes exactly what buildMapJson returns.
    EXPECT_EQ(readWhole(file), c2.buildMapJson(map));
    // The list form is not this format's.
    const auto listFile = FFolder / "list.json";
    // The single-map format rejects the list form and writes no file.
    EXPECT_FALSE(c2.saveToFile(listFile.string(), std::vector<const TTileMap*>{&map}));
    EXPECT_FALSE(std::filesystem::exists(listFile));
    // A folder that does not exist: false, the reason kept, nothing written.
    const auto missing = FFolder / "no such folder" / "x.json";
    // The error text names the path that could not be written.
    EXPECT_FALSE(c2.saveToFile(missing.string(), map));
    EXPECT_NE(c2.getLastError().find(missing.string()), std::string::npos);
    // A file that cannot be replaced keeps its old content.
    std::filesystem::create_directories(FFolder / "taken.json");
    EXPECT_FALSE(c2.saveToFile((FFolder / "taken.json").string(), map));
    EXPECT_TRUE(std::filesystem::is_directory(FFolder / "taken.json"));
}

TEST(TTileMapFormatOptions, writersDeclareWhatTheyNeed) {
    using O = qv::TAccessorOptions;
    qv::TTmxFileAccessor tmx;
    qv::TConstruct2JsonMapFileAccessor c2;
    qv::TConstruct2JsonMapLayerDictionaryFileAccessor c2d;
    qv::TConstruct3JsonMapFileAccessor c3;
    qv::TConstruct3JsonMapLayerDictionaryFileAccessor c3d;
    const std::vector<std::tuple<qv::TTileMapFileAccessor*, std::string, bool>> cases = {
        {&tmx, "tmxmap", true}, {&c2, "c2jsonTileMap", false}, {&c2d, "c2jsonTileMapLayerDictionary", true},
        {&c3, "c3jsonTileMap", false}, {&c3d, "c3jsonTileMapLayerDictionary", true}};
    // Every writer requires a library. Only TMX and the dictionary writers support layers.
    for (const auto& [accessor, id, layers] : cases) {
        EXPECT_EQ(accessor->getFileTypeId(), id);
        EXPECT_TRUE(accessor->getOptions().contains(O::tmfaRequiresLibrary)) << id;
        EXPECT_EQ(accessor->getOptions().contains(O::tmfaSupportsLayers), layers) << id;
        TTileMap map(2, 2);
        // For any name, getInfo and the single-map load return true, while the list load returns
        // false. Cell (0, 0) still holds index 0 afterwards.
        EXPECT_TRUE(accessor->getInfo("anything"));
        EXPECT_TRUE(accessor->loadFromFile("anything", map)) << id;
        std::vector<TTileMap*> maps{&map};
        EXPECT_FALSE(accessor->loadFromFile("anything", maps)) << id;
        EXPECT_EQ(map.getTile(0, 0)->tileIndex, 0);
    }
}

} // namespace mapExportFormatsTest

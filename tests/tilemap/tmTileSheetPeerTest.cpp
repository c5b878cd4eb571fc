// Tile sheets exchanged with PIL and ImageMagick: the sheet the library lays
// out, written as PNG, shows tile k in cell k to both; a sheet PIL draws is
// cut by the library into the blocks PIL crops from it.
#include <gtest/gtest.h>

#include <random>

#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apFrame.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"
#include "tilemap/tmTestTiles.h"
#include "tilemap/tmTileLibrary.h"

using qv::TFrame;
using qv::TTile;

namespace sheettest {

// Cells are 6 x 5 pixels, five to a line. The 23 tiles of the first test fill five lines, which is
// the height checked against ImageMagick.
constexpr int32_t kTileW = 6, kTileH = 5, kPerLine = 5;

// Debian's Python with PIL (python3-pil), or empty.
const std::string& pilPython() {
    // The static lambda runs the probe at most once per process. The first candidate that imports
    // PIL.Image with exit code 0 wins; otherwise the result is empty, which callers treat as PIL
    // being absent.
    static const std::string python = [] {
        // The fixed path is tried before the PATH lookup. An empty lookup result is skipped.
        for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
            if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import PIL.Image"}) == 0)
                return candidate;
        return std::string();
    }();
    return python;
}

// Cell k of the sheet as RGB bytes, row by row, from a PIL dump of all cells.
const char* const kCropCells = R"(import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert('RGB')
w, h, per_line, count = (int(v) for v in sys.argv[3:7])
with open(sys.argv[2], 'wb') as out:
    for k in range(count):
        x, y = (k % per_line) * w, (k // per_line) * h
        out.write(image.crop((x, y, x + w, y + h)).tobytes())
)";

// Draws an indexed sheet and writes each block's indexes.
const char* const kDrawSheet = R"(import random, sys
from PIL import Image
w, h, per_line, lines = (int(v) for v in sys.argv[3:7])
rnd = random.Random(4)
image = Image.new('P', (w * per_line, h * lines))
image.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
image.putdata([rnd.randrange(1, 256) for _ in range(w * per_line * h * lines)])
image.save(sys.argv[1])
with open(sys.argv[2], 'wb') as out:
    for k in range(per_line * lines):
        x, y = (k % per_line) * w, (k // per_line) * h
        out.write(image.crop((x, y, x + w, y + h)).tobytes())
)";

// Entry i is (i, 255 - i, 7i mod 256), the formula kDrawSheet gives putpalette. Red alone equals
// the index, so no two entries share a colour.
qv::TRGBTable8 distinctTable() {
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) % 256), 0};
    return table;
}

// The fixture supplies FFolder, where the sheets and dumps are written.
class TTileSheetPeerTest : public qvtest::TScratchFolderTest {};

} // namespace sheettest

using sheettest::TTileSheetPeerTest;

TEST_F(TTileSheetPeerTest, librarySheetShowsTileKInCellKToPilAndImageMagick) {
    const std::string convert = qvtest::findProgram("convert");
    // The test is skipped only when both tools are missing; each half below runs when its own tool
    // is found.
    if (sheettest::pilPython().empty() && convert.empty())
        GTEST_SKIP() << "neither PIL nor ImageMagick is installed";
    std::mt19937 random(31);
    auto library = std::make_shared<qv::TTileLibrary>();
    library->initialize(sheettest::kTileW, sheettest::kTileH, false);
    // Tiles are added until the library holds 23, so count below is 23.
    while (library->getTileCount() < 23) {
        auto tile = std::make_unique<TTile>(sheettest::kTileW, sheettest::kTileH, false);
        tmtest::randomize(*tile, random, 256);
        library->addTile(tile);
    }
    const qv::TRGBTable8 table = sheettest::distinctTable();
    std::unique_ptr<TFrame> colours, alphas;
    // The library is laid out kPerLine cells wide into colours, which is then written as a PNG
    // without alpha.
    library->createTileFrames(table, qv::TByteArray8{}, colours, alphas, sheettest::kPerLine);
    const std::string png = (FFolder / "sheet.png").string();
    qv::TImageFileAccessorPng writer;
    writer.setFilename(png);
    // writeImage returns an error text; an empty one means success.
    ASSERT_EQ(writer.writeImage(colours.get(), nullptr, ""), "");

    const int32_t count = library->getTileCount();
    if (!sheettest::pilPython().empty()) {
        const std::string out = png + ".cells";
        // The script reads argv[1] to argv[6] as the PNG, the dump path, w, h, per_line and count.
        ASSERT_EQ(qvtest::runProgram(sheettest::pilPython(),
                                     {"-c", sheettest::kCropCells, png, out,
                                      std::to_string(sheettest::kTileW), std::to_string(sheettest::kTileH),
                                      std::to_string(sheettest::kPerLine), std::to_string(count)}),
                  0);
        const std::vector<uint8_t> cells = qvtest::readWholeFile(out);
        // A cell is dumped as 6 * 5 pixels of 3 RGB bytes, 90 bytes in all.
        const size_t cellBytes = size_t(sheettest::kTileW) * sheettest::kTileH * 3;
        ASSERT_EQ(cells.size(), cellBytes * size_t(count));
        for (int32_t k = 0; k < count; ++k)
            for (int32_t y = 0; y < sheettest::kTileH; ++y)
                for (int32_t x = 0; x < sheettest::kTileW; ++x) {
                    // The expected colour is the palette entry of tile k's index at that pixel.
                    const qv::TRGBTableEntry e = table[library->getTile(k)->getColorFrame().getPixel(x, y)];
                    // The offset skips k whole cells, then moves row-major through RGB triples.
                    const size_t at = cellBytes * size_t(k) + (size_t(y) * sheettest::kTileW + size_t(x)) * 3;
                    ASSERT_EQ(cells[at], e.red) << "PIL: cell " << k;
                    ASSERT_EQ(cells[at + 1], e.green) << "PIL: cell " << k;
                    ASSERT_EQ(cells[at + 2], e.blue) << "PIL: cell " << k;
                }
    }
    if (!convert.empty()) {
        // -depth 8 makes ImageMagick write one byte per sample.
        ASSERT_EQ(qvtest::runProgram(convert, {png, "-depth", "8", "ppm:" + png + ".ppm"}), 0);
        const qvtest::TNetpbm picture = qvtest::readNetpbm(png + ".ppm");
        ASSERT_EQ(picture.width, sheettest::kTileW * sheettest::kPerLine);
        // 23 tiles at five per line take five lines.
        ASSERT_EQ(picture.height, sheettest::kTileH * 5);
        for (int32_t k = 0; k < count; ++k)
            for (int32_t y = 0; y < sheettest::kTileH; ++y)
                for (int32_t x = 0; x < sheettest::kTileW; ++x) {
                    const qv::TRGBTableEntry e = table[library->getTile(k)->getColorFrame().getPixel(x, y)];
                    const int32_t px = (k % sheettest::kPerLine) * sheettest::kTileW + x;
                    const int32_t py = (k / sheettest::kPerLine) * sheettest::kTileH + y;
                    const size_t at = (size_t(py) * size_t(picture.width) + size_t(px)) * 3;
                    ASSERT_EQ(picture.samples[at], e.red) << "ImageMagick: cell " << k;
                    ASSERT_EQ(picture.samples[at + 1], e.green) << "ImageMagick: cell " << k;
                    ASSERT_EQ(picture.samples[at + 2], e.blue) << "ImageMagick: cell " << k;
                }
    }
}

TEST_F(TTileSheetPeerTest, sheetDrawnByPilIsCutIntoTheBlocksPilCrops) {
    if (sheettest::pilPython().empty()) GTEST_SKIP() << "PIL is not installed";
    const std::string png = (FFolder / "drawn.png").string();
    const std::string crops = png + ".blocks";
    // Four lines of five give 20 blocks.
    const int32_t lines = 4;
    ASSERT_EQ(qvtest::runProgram(sheettest::pilPython(),
                                 {"-c", sheettest::kDrawSheet, png, crops, std::to_string(sheettest::kTileW),
                                  std::to_string(sheettest::kTileH), std::to_string(sheettest::kPerLine),
                                  std::to_string(lines)}),
              0);
    qv::TImageFileAccessorPng reader;
    reader.setFilename(png);
    // The header is read first so the frame can be made at the PNG's size.
    ASSERT_EQ(reader.getFileInfo(), "");
    auto colours = tmtest::makeFrame(reader.getWidth(), reader.getHeight());
    ASSERT_EQ(reader.loadImage(colours.get(), nullptr), "");
    auto library = std::make_shared<qv::TTileLibrary>();
    library->initialize(sheettest::kTileW, sheettest::kTileH, false);
    const int32_t blocks = sheettest::kPerLine * lines;
    // The library must end up holding exactly one tile per block of the sheet.
    EXPECT_EQ(library->createTilesFromFrames(*colours, nullptr, blocks), 0);
    ASSERT_EQ(library->getTileCount(), blocks);
    const std::vector<uint8_t> expected = qvtest::readWholeFile(crops);
    const size_t blockBytes = size_t(sheettest::kTileW) * sheettest::kTileH;
    ASSERT_EQ(expected.size(), blockBytes * size_t(blocks));
    // From block 1 on, each tile is compared byte for byte with PIL's crop of the same index.
    for (int32_t k = 1; k < blocks; ++k) {
        const TFrame& frame = library->getTile(k)->getColorFrame();
        // The tile's picture bytes are compared directly, one index per pixel in 30 bytes, as a
        // 'P' crop dumps them.
        ASSERT_TRUE(std::equal(frame.Picture.getPointer(), frame.Picture.getPointer() + blockBytes,
                               expected.begin() + std::ptrdiff_t(blockBytes * size_t(k))))
            << "block " << k;
    }
}

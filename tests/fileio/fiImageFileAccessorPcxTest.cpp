#include "fileio/fiImageFileAccessorPcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorPcx;

namespace pcxAccessorTest {

using namespace qvtest;

namespace {

// A PCX file made by hand: header fields, the row data as given, the byte
// 12 and a palette of entry i = (i, 255 - i, i / 2).
std::vector<uint8_t> pcxBytes(int32_t width, int32_t height, int32_t bytesPerLine, uint8_t encoding,
                              const std::vector<uint8_t>& data, uint8_t version = 5) {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = version;
    b[2] = encoding;
    b[3] = 8;
    put16(b, 4, 3); // x min
    put16(b, 6, 2); // y min
    put16(b, 8, uint32_t(3 + width - 1));
    put16(b, 10, uint32_t(2 + height - 1));
    b[65] = 1;
    put16(b, 66, uint32_t(bytesPerLine));
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(12);
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(255 - i));
        b.push_back(uint8_t(i / 2));
    }
    return b;
}

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Rows as the writer must encode them: runs of 1 to 63 equal bytes, a run
// of two or more (or a lone byte of 192 or more) as 192 + length and value.
std::vector<uint8_t> referenceRow(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    for (size_t g = 0; g < row.size();) {
        size_t n = 1;
        while (g + n < row.size() && n < 63 && row[g + n] == row[g])
            ++n;
        if (n > 1 || row[g] >= 192) out.push_back(uint8_t(192 + n));
        out.push_back(row[g]);
        g += n;
    }
    return out;
}

class TPcxAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
};

} // namespace

// Random pictures (odd and even widths, long runs and values above 191)
// written and read back: the same indexes, palette and alpha side file; the
// file is header, rows of the reference encoding, 12 and the palette.
TEST_F(TPcxAccessorTest, picturesSurviveARoundTripInTheReferenceEncoding) {
    std::mt19937 random(113);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = 1 + int32_t(random() % 150);
        const int32_t height = 1 + int32_t(random() % 20);
        const bool withAlpha = round % 4 == 0;
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, withAlpha ? &alpha : nullptr, width, height, round % 2 ? 256 : 3, random);
        // Long runs too.
        for (int32_t x = 0; x < width / 2; ++x)
            color.setPixel(x, 0, 200);
        const std::string file = path("round" + std::to_string(round) + ".pcx");
        TImageFileAccessorPcx writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");

        std::vector<uint8_t> expected(128, 0);
        const int32_t lineBytes = (width + 1) & ~1;
        std::vector<uint8_t> rows;
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(size_t(lineBytes), 0);
            for (int32_t x = 0; x < width; ++x)
                row[size_t(x)] = color.getPixel(x, y);
            const std::vector<uint8_t> encoded = referenceRow(row);
            rows.insert(rows.end(), encoded.begin(), encoded.end());
        }
        const std::vector<uint8_t> bytes = readFileBytes(file);
        ASSERT_EQ(bytes.size(), 128 + rows.size() + 769);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 128 + long(rows.size())), rows);
        EXPECT_EQ(get16(bytes, 66), uint32_t(lineBytes));
        EXPECT_EQ(get16(bytes, 8), uint32_t(width - 1));
        EXPECT_EQ(bytes[128 + rows.size()], 12);

        TImageFileAccessorPcx reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(indexesOf(*read.color), indexesOf(color)) << round;
        EXPECT_EQ(*read.color->getRgbTablePtr(), *color.getRgbTablePtr()) << round;
        ASSERT_EQ(read.alphaEnabled, withAlpha);
        if (withAlpha) {
            EXPECT_EQ(indexesOf(*read.alpha), indexesOf(alpha));
        }
    }
}

// The encoding cases: 5 pixels wide is 6 bytes a line, the last a 0; 100
// equal bytes are runs of 63 and 37; a lone 200 is 193 200, a lone 191 is 191.
TEST_F(TPcxAccessorTest, rowsAreEncodedInRunsOfAtMost63) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5, 0};
    TImageFileAccessorPcx::encodeRow(five.data(), 6, out);
    EXPECT_EQ(out, five);
    out.clear();
    const std::vector<uint8_t> hundred(100, 7);
    TImageFileAccessorPcx::encodeRow(hundred.data(), 100, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{192 + 63, 7, 192 + 37, 7}));
    out.clear();
    const std::vector<uint8_t> lone = {200, 191};
    TImageFileAccessorPcx::encodeRow(lone.data(), 2, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{193, 200, 191}));

    TFrame color;
    ASSERT_TRUE(color.resize(5, 2));
    for (int32_t x = 0; x < 5; ++x) {
        color.setPixel(x, 0, uint8_t(x + 1));
        color.setPixel(x, 1, uint8_t(x + 10));
    }
    TImageFileAccessorPcx writer;
    writer.setFilename(path("five.pcx"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> bytes = readFileBytes(path("five.pcx"));
    EXPECT_EQ(get16(bytes, 66), 6u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 140),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 10, 11, 12, 13, 14, 0}));
    TImageFileAccessorPcx reader;
    const TReadPicture read = readPicture(reader, path("five.pcx"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), indexesOf(color));
}

// Runs that pass the end of a row go on in the next one, and rows are as
// long as the header's bytes per line says; the first width bytes are the
// pixels. The same picture raw decodes alike.
TEST_F(TPcxAccessorTest, runsSpanRowsAndBytesPerLineIsHonoured) {
    // 3 pixels wide, 4 bytes a line, 3 rows: 12 bytes.
    const std::vector<uint8_t> unpacked = {1, 1, 1, 1, 1, 2, 3, 9, 4, 4, 4, 4};
    const std::vector<uint8_t> packed = {192 + 5, 1, 2, 3, 9, 192 + 4, 4};
    const std::vector<uint8_t> expected = {1, 1, 1, 1, 2, 3, 4, 4, 4};
    TImageFileAccessorPcx reader;
    TReadPicture read = readPicture(reader, write("packed.pcx", pcxBytes(3, 3, 4, 1, packed)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), expected);
    EXPECT_EQ(colourAt(*read.color, 1, 1), 0x02FD01u);
    read = readPicture(reader, write("raw.pcx", pcxBytes(3, 3, 4, 0, unpacked)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(indexesOf(*read.color), expected);
}

// Headers that are refused, with the texts of the cases: not a PCX, another
// version, another depth, too short, and sizes no row can hold.
TEST_F(TPcxAccessorTest, badHeadersAreRefusedWithTheirTexts) {
    const std::vector<uint8_t> data(16, 1);
    const auto info = [&](std::vector<uint8_t> bytes) {
        TImageFileAccessorPcx reader;
        reader.setFilename(write("bad.pcx", bytes));
        return reader.getFileInfo();
    };
    const std::string notPcx = qv::getText("STRING_CONST.0038");
    EXPECT_EQ(info(pcxBytes(4, 4, 4, 0, data, 3)), qv::getText("STRING_CONST.0039"));
    std::vector<uint8_t> other = pcxBytes(4, 4, 4, 0, data);
    other[0] = 11;
    EXPECT_EQ(info(other), notPcx);
    std::vector<uint8_t> planes = pcxBytes(4, 4, 4, 0, data);
    planes[3] = 1;
    planes[65] = 8;
    EXPECT_EQ(info(planes), qv::getText("STRING_CONST.001C"));
    EXPECT_EQ(info(std::vector<uint8_t>(128 + 700, 10)), notPcx);
    std::vector<uint8_t> shortFile = pcxBytes(4, 4, 4, 0, data);
    shortFile.resize(128 + 767);
    EXPECT_EQ(info(shortFile), notPcx);
    EXPECT_EQ(info(pcxBytes(4, 4, 3, 0, data)), notPcx); // bytes per line below the width
    std::vector<uint8_t> inverted = pcxBytes(4, 4, 4, 0, data);
    put16(inverted, 8, 1); // x max below x min
    EXPECT_EQ(info(inverted), notPcx);
    EXPECT_EQ(info(pcxBytes(40000, 1, 40000, 0, data)), notPcx);
}

// Every cut or damaged byte of a good file ends in an error text or a
// picture; a failed read leaves the frame as it was.
TEST_F(TPcxAccessorTest, cutAndDamagedFilesNeverReachPastTheirData) {
    std::mt19937 random(3);
    TFrame color;
    makeRandomPicture(color, nullptr, 21, 9, 4, random);
    TImageFileAccessorPcx writer;
    writer.setFilename(path("whole.pcx"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> whole = readFileBytes(path("whole.pcx"));
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::string file =
            write("cut.pcx", std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        TImageFileAccessorPcx reader;
        TFrame target;
        ASSERT_TRUE(target.resize(21, 9));
        target.fill(250);
        reader.setFilename(file);
        std::string error = reader.getFileInfo();
        if (error.empty()) error = reader.loadImage(&target, nullptr);
        // The palette is the last 768 bytes, so a file cut in it may still
        // read; one cut before it may not.
        if (size < 128 + 768) {
            EXPECT_NE(error, "") << size;
        }
        if (!error.empty()) {
            EXPECT_EQ(indexesOf(target), std::vector<uint8_t>(21 * 9, 250)) << size;
        }
    }
    // Rows whose runs the data does not hold: the load error.
    TImageFileAccessorPcx reader;
    TFrame target;
    ASSERT_TRUE(target.resize(300, 300));
    reader.setFilename(write("claims.pcx", pcxBytes(300, 300, 300, 1, {192 + 63, 1})));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_EQ(reader.loadImage(&target, nullptr), qv::getText("STRING_CONST.0028"));
}

} // namespace pcxAccessorTest

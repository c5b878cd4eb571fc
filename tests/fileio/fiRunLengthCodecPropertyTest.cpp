// BMP, PCX and TGA encoders and decoders over random pictures and random
// record streams, against reference codecs written here from what each
// format's records mean: runs that cross the 8-pixel words the codecs
// compare at once, the 63/128/255 limits of a record and the ends of rows,
// rows with padding, both row orders, and pictures placed into frames of
// another size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiImageFileAccessorPcx.h"
#include "fileio/fiImageFileAccessorTga.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;

namespace runLengthCodecPropertyTest {

using namespace qvtest;

namespace {

// A row of runs: mostly short, some just below and above the limits of the
// formats (8, 63, 128, 255), the values including 191, 192 and 255.
std::vector<uint8_t> runnyRow(size_t length, std::mt19937& random, bool flat) {
    std::vector<uint8_t> row;
    const uint8_t values[] = {0, 9, 191, 192, 255, 7, 8};
    while (row.size() < length) {
        size_t run = 1;
        switch (random() % 8) {
        case 0: case 1: case 2: run = 1 + random() % 3; break;
        case 3: case 4: run = 4 + random() % 18; break;
        case 5: run = 60 + random() % 8; break;
        case 6: run = 124 + random() % 10; break;
        default: run = 250 + random() % 12; break;
        }
        if (flat) run *= 8;
        const uint8_t value = random() % 3 == 0 ? uint8_t(random()) : values[random() % 7];
        row.insert(row.end(), std::min(run, length - row.size()), value);
    }
    return row;
}

void makeRunnyPicture(TFrame& frame, int32_t width, int32_t height, std::mt19937& random, bool flat) {
    ASSERT_TRUE(frame.resize(width, height));
    qv::TRGBTable8 table{};
    for (auto& entry : table)
        entry = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    // Runs continue from one row into the next.
    const std::vector<uint8_t> pixels = runnyRow(size_t(width) * size_t(height), random, flat);
    for (int32_t y = 0; y < height; ++y)
        frame.setPixels(0, y, pixels.data() + size_t(y) * size_t(width), width);
}

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

std::vector<uint8_t> rowOf(const TFrame& frame, int32_t y) {
    std::vector<uint8_t> row(size_t(frame.getWidth()));
    for (int32_t x = 0; x < frame.getWidth(); ++x)
        row[size_t(x)] = frame.getPixel(x, y);
    return row;
}

// PCX rows: a byte with both top bits set counts (low 6 bits) copies of the
// next byte; any other byte is itself. Runs of the writer are at most 63
// equal bytes; a count byte precedes runs of two or more and lone bytes
// that would read as a count.
std::vector<uint8_t> pcxReferenceEncode(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < row.size()) {
        size_t same = 1;
        while (i + same < row.size() && row[i + same] == row[i] && same < 63)
            ++same;
        if (same == 1 && row[i] < 0xC0) {
            out.push_back(row[i]);
        } else {
            out.push_back(uint8_t(0xC0 | same));
            out.push_back(row[i]);
        }
        i += same;
    }
    return out;
}

// The decoded byte stream of PCX records (runs may run on past a row end);
// false when the data ends before `total` bytes.
bool pcxReferenceDecode(const std::vector<uint8_t>& data, size_t total, std::vector<uint8_t>& out) {
    out.clear();
    size_t at = 0;
    while (out.size() < total) {
        if (at >= data.size()) return false;
        const uint8_t byte = data[at++];
        if ((byte & 0xC0) != 0xC0) {
            out.push_back(byte);
            continue;
        }
        if (at >= data.size()) return false;
        out.insert(out.end(), byte & 0x3F, data[at++]);
    }
    out.resize(total);
    return true;
}

std::vector<uint8_t> pcxFile(int32_t width, int32_t height, int32_t bytesPerLine, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    put16(b, 8, uint32_t(width - 1));
    put16(b, 10, uint32_t(height - 1));
    b[65] = 1;
    put16(b, 66, uint32_t(bytesPerLine));
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(12);
    for (int i = 0; i < 768; ++i)
        b.push_back(uint8_t(i * 7));
    return b;
}

// TGA packets of pixels of `size` bytes: a run of two or more equal pixels
// is one run packet (header 0x80 + count - 1, the pixel), the pixels before
// the next such run one raw packet (header count - 1, the pixels); no packet
// holds more than 128 pixels.
std::vector<uint8_t> tgaReferenceEncode(const std::vector<uint8_t>& pixels, size_t size) {
    const size_t count = pixels.size() / size;
    const auto equal = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + long(a * size), pixels.begin() + long((a + 1) * size),
                          pixels.begin() + long(b * size));
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t same = 1;
        while (i + same < count && same < 128 && equal(i, i + same))
            ++same;
        if (same >= 2) {
            out.push_back(uint8_t(0x80 + same - 1));
            out.insert(out.end(), pixels.begin() + long(i * size), pixels.begin() + long((i + 1) * size));
            i += same;
            continue;
        }
        size_t end = i;
        while (end < count && end - i < 128 && !(end + 1 < count && equal(end, end + 1)))
            ++end;
        out.push_back(uint8_t(end - i - 1));
        out.insert(out.end(), pixels.begin() + long(i * size), pixels.begin() + long(end * size));
        i = end;
    }
    return out;
}

// BMP run-length records decoded pixel by pixel onto a zeroed canvas whose
// row 0 is the file's first (bottom) row.
std::vector<uint8_t> bmpReferenceDecode(const std::vector<uint8_t>& data, bool rle4, int32_t width,
                                        int32_t height) {
    std::vector<uint8_t> canvas(size_t(width) * size_t(height), 0);
    int32_t x = 0;
    int32_t y = 0;
    size_t at = 0;
    const auto plot = [&](uint8_t index) {
        if (x < width && y < height) canvas[size_t(y) * size_t(width) + size_t(x)] = index;
        ++x;
    };
    const auto nibble = [](uint8_t byte, int i) { return uint8_t(i % 2 == 0 ? byte >> 4 : byte & 15); };
    while (y < height && at + 1 < data.size()) {
        const uint8_t first = data[at];
        const uint8_t second = data[at + 1];
        at += 2;
        if (first > 0) {
            for (int i = 0; i < first; ++i)
                plot(rle4 ? nibble(second, i) : second);
        } else if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            for (int i = 0; i < second; ++i)
                plot(rle4 ? nibble(data[at + size_t(i / 2)], i) : data[at + size_t(i)]);
            const size_t bytes = rle4 ? (size_t(second) + 1) / 2 : second;
            at += bytes + bytes % 2;
        }
    }
    return canvas;
}

// Random valid BMP run-length records: runs, absolute runs, deltas and row
// ends that keep within the row (a run may end one past it), ending with
// the end record, early or after the last row.
std::vector<uint8_t> randomBmpRecords(bool rle4, int32_t width, int32_t height, std::mt19937& random) {
    std::vector<uint8_t> data;
    int32_t x = 0;
    int32_t y = 0;
    while (y < height) {
        const int32_t room = std::min(width + 1 - x, 255);
        const uint32_t kind = random() % 20;
        if (kind == 0 && random() % 8 == 0) break; // end early
        if (room <= 0 || kind == 1) {
            data.insert(data.end(), {0, 0});
            x = 0;
            ++y;
        } else if (kind == 2) {
            const int32_t dx = int32_t(random() % uint32_t(std::min(width - std::min(x, width), 255) + 1));
            const int32_t dy = int32_t(random() % 3);
            data.insert(data.end(), {0, 2, uint8_t(dx), uint8_t(dy)});
            x += dx;
            y += dy;
        } else if (kind < 8 && room >= 3) {
            const int32_t n = 3 + int32_t(random() % uint32_t(room - 2));
            data.insert(data.end(), {0, uint8_t(n)});
            const size_t bytes = rle4 ? size_t(n + 1) / 2 : size_t(n);
            for (size_t i = 0; i < bytes; ++i)
                data.push_back(uint8_t(random()));
            if (bytes % 2) data.push_back(0);
            x += n;
        } else {
            const int32_t n = random() % 4 == 0 ? room : 1 + int32_t(random() % uint32_t(room));
            data.insert(data.end(), {uint8_t(n), uint8_t(random())});
            x += n;
        }
    }
    data.insert(data.end(), {0, 1});
    return data;
}

std::vector<uint8_t> bmpFile(int32_t width, int32_t height, int32_t bits, uint32_t compression,
                             const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(14 + 40 + 4 * (size_t(1) << bits), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size() + data.size()));
    put32(b, 10, uint32_t(b.size()));
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    put32(b, 30, compression);
    for (size_t i = 0; i < (size_t(1) << bits); ++i)
        b[54 + 4 * i] = uint8_t(i);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

class TRunLengthCodecProperties : public TScratchFolderTest {
protected:
    void SetUp() override { FSavedCompressed = qv::preferences.TgaCompressed; }
    void TearDown() override { qv::preferences.TgaCompressed = FSavedCompressed; }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    bool FSavedCompressed = false;
};

} // namespace

// Written BMP files hold the header, the palette and the rows bottom row
// first, each padded with zeros to whole 32-bit words; read back they give
// the picture, whatever the padding.
TEST_F(TRunLengthCodecProperties, bmpRowsAreWrittenBottomUpPaddedAndReadBack) {
    std::mt19937 random(7001);
    for (int round = 0; round < 24; ++round) {
        const int32_t width = 1 + int32_t(random() % 90);
        const int32_t height = 1 + int32_t(random() % 12);
        TFrame frame;
        makeRunnyPicture(frame, width, height, random, round % 3 == 0);
        const std::string file = path("p" + std::to_string(round) + ".bmp");
        qv::TImageFileAccessorBmp writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
        const std::vector<uint8_t> bytes = readFileBytes(file);
        const size_t stride = (size_t(width) + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 1078 + stride * size_t(height)) << width;
        ASSERT_EQ(get32(bytes, 10), 1078u);
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> expected = rowOf(frame, height - 1 - y);
            expected.resize(stride, 0);
            const auto start = bytes.begin() + long(1078 + size_t(y) * stride);
            EXPECT_EQ(std::vector<uint8_t>(start, start + long(stride)), expected) << width << " row " << y;
        }
        qv::TImageFileAccessorBmp reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(indexesOf(*read.color), indexesOf(frame)) << width << "x" << height;
    }
}

// Uncompressed 8-bit rows of either order reach frames of any size as the
// overlap of picture and frame; what lies outside the picture stays.
TEST_F(TRunLengthCodecProperties, bmpRowsOfBothOrdersFillTheOverlapOfAnyFrame) {
    std::mt19937 random(7002);
    for (int round = 0; round < 48; ++round) {
        // Widths of whole words too: rows without padding.
        const int32_t width = round % 4 < 2 ? 4 * (1 + int32_t(random() % 10)) : 1 + int32_t(random() % 40);
        const int32_t height = 1 + int32_t(random() % 10);
        const bool topDown = round % 2 == 1;
        const size_t stride = (size_t(width) + 3) / 4 * 4;
        std::vector<uint8_t> picture(size_t(width) * size_t(height));
        for (uint8_t& index : picture)
            index = uint8_t(random());
        std::vector<uint8_t> data;
        for (int32_t r = 0; r < height; ++r) {
            const int32_t y = topDown ? r : height - 1 - r;
            data.insert(data.end(), picture.begin() + long(y * width), picture.begin() + long((y + 1) * width));
            data.insert(data.end(), stride - size_t(width), uint8_t(random())); // padding is not picture
        }
        std::vector<uint8_t> bytes = bmpFile(width, topDown ? -height : height, 8, 0, data);
        const std::string file = path("o" + std::to_string(round) + ".bmp");
        writeFileBytes(file, bytes);
        // Frames of the picture's size, wider, narrower, taller, shorter.
        const int32_t frameWidth = round % 3 == 0 ? width : std::max(1, width + int32_t(random() % 9) - 4);
        const int32_t frameHeight = round % 3 == 0 ? height : std::max(1, height + int32_t(random() % 5) - 2);
        TFrame frame;
        ASSERT_TRUE(frame.resize(frameWidth, frameHeight));
        frame.fill(77);
        qv::TImageFileAccessorBmp reader;
        reader.setFilename(file);
        ASSERT_EQ(reader.getFileInfo(), "");
        ASSERT_EQ(reader.loadImage(&frame, nullptr), "");
        for (int32_t y = 0; y < frameHeight; ++y)
            for (int32_t x = 0; x < frameWidth; ++x) {
                const uint8_t expected =
                    x < width && y < height ? picture[size_t(y) * size_t(width) + size_t(x)] : uint8_t(77);
                ASSERT_EQ(frame.getPixel(x, y), expected)
                    << width << "x" << height << " in " << frameWidth << "x" << frameHeight << " at " << x
                    << "," << y << (topDown ? " top-down" : " bottom-up");
            }
    }
}

// Random RLE8 and RLE4 record streams (runs up to 255, absolute runs,
// deltas across rows, early ends) decode as the records say, with 0 where
// no record reaches.
TEST_F(TRunLengthCodecProperties, bmpRunLengthRecordsDecodeAsTheReference) {
    std::mt19937 random(7003);
    for (int round = 0; round < 200; ++round) {
        const bool rle4 = round % 3 == 2;
        const int32_t width = 1 + int32_t(random() % (round % 4 == 0 ? 600 : 40));
        const int32_t height = 1 + int32_t(random() % 9);
        const std::vector<uint8_t> records = randomBmpRecords(rle4, width, height, random);
        const std::vector<uint8_t> canvas = bmpReferenceDecode(records, rle4, width, height);
        const std::string file = path("r" + std::to_string(round) + ".bmp");
        writeFileBytes(file, bmpFile(width, height, rle4 ? 4 : 8, rle4 ? 2 : 1, records));
        qv::TImageFileAccessorBmp reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        for (int32_t y = 0; y < height; ++y) {
            const std::vector<uint8_t> expected(canvas.begin() + long(size_t(height - 1 - y) * size_t(width)),
                                                canvas.begin() + long(size_t(height - y) * size_t(width)));
            ASSERT_EQ(rowOf(*read.color, y), expected) << "round " << round << " row " << y << " width " << width;
        }
    }
}

// Written PCX rows are the reference encoding of each line (the odd width's
// pad byte 0 included), whatever runs cross the words compared at once.
TEST_F(TRunLengthCodecProperties, pcxRowsAreTheReferenceEncodingAndReadBack) {
    std::mt19937 random(7004);
    for (int round = 0; round < 24; ++round) {
        const int32_t width = 1 + int32_t(random() % 700);
        const int32_t height = 1 + int32_t(random() % 6);
        TFrame frame;
        makeRunnyPicture(frame, width, height, random, round % 4 == 0);
        const std::string file = path("p" + std::to_string(round) + ".pcx");
        qv::TImageFileAccessorPcx writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
        std::vector<uint8_t> expected;
        const size_t lineBytes = (size_t(width) + 1) & ~size_t(1);
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> line = rowOf(frame, y);
            line.resize(lineBytes, 0);
            const std::vector<uint8_t> encoded = pcxReferenceEncode(line);
            expected.insert(expected.end(), encoded.begin(), encoded.end());
        }
        const std::vector<uint8_t> bytes = readFileBytes(file);
        ASSERT_EQ(bytes.size(), 128 + expected.size() + 769) << width;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end() - 769), expected) << width;
        qv::TImageFileAccessorPcx reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(indexesOf(*read.color), indexesOf(frame)) << width << "x" << height;
    }
}

// Random PCX record streams (plain bytes, runs of 0 to 63 that cross row
// ends, bytes per line above the width) decode as the reference.
TEST_F(TRunLengthCodecProperties, pcxRecordStreamsDecodeAsTheReference) {
    std::mt19937 random(7005);
    for (int round = 0; round < 120; ++round) {
        const int32_t width = 1 + int32_t(random() % 90);
        const int32_t height = 1 + int32_t(random() % 8);
        const int32_t bytesPerLine = width + int32_t(random() % 4);
        const size_t total = size_t(bytesPerLine) * size_t(height);
        std::vector<uint8_t> data;
        for (size_t made = 0; made < total;) {
            if (random() % 3 == 0) {
                const uint8_t count = uint8_t(random() % 64);
                data.push_back(uint8_t(0xC0 | count));
                data.push_back(uint8_t(random()));
                made += count;
            } else {
                data.push_back(uint8_t(random() % 0xC0));
                ++made;
            }
        }
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(pcxReferenceDecode(data, total, decoded));
        const std::string file = path("s" + std::to_string(round) + ".pcx");
        writeFileBytes(file, pcxFile(width, height, bytesPerLine, data));
        qv::TImageFileAccessorPcx reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        for (int32_t y = 0; y < height; ++y) {
            const auto start = decoded.begin() + long(size_t(y) * size_t(bytesPerLine));
            ASSERT_EQ(rowOf(*read.color, y), std::vector<uint8_t>(start, start + width))
                << "round " << round << " row " << y;
        }
    }
}

// Packets of 1- to 4-byte pixels are the reference packets, runs crossing
// the 128-pixel limit and the words compared at once included.
TEST_F(TRunLengthCodecProperties, tgaPacketsAreTheReferenceEncoding) {
    std::mt19937 random(7006);
    for (int round = 0; round < 200; ++round) {
        const uint32_t depth = std::vector<uint32_t>{8, 16, 24, 32}[size_t(round % 4)];
        const size_t size = depth / 8;
        const size_t count = 1 + random() % 700;
        // Runs of whole pixels.
        std::vector<uint8_t> pixels;
        const std::vector<uint8_t> shape = runnyRow(count, random, round % 5 == 0);
        for (const uint8_t value : shape)
            for (size_t b = 0; b < size; ++b)
                pixels.push_back(uint8_t(value + b));
        std::vector<uint8_t> packets;
        qv::TTargaRLEDecoder(depth).encode(pixels.data(), uint32_t(count), packets);
        ASSERT_EQ(packets, tgaReferenceEncode(pixels, size)) << "depth " << depth << " count " << count;
        // And the packets give the pixels back.
        std::vector<uint8_t> back(pixels.size());
        const uint8_t* source = packets.data();
        qv::TTargaRLEDecoder decoder(depth);
        ASSERT_TRUE(decoder.decode(source, packets.data() + packets.size(), back.data(), uint32_t(count)));
        EXPECT_EQ(back, pixels);
        EXPECT_EQ(source, packets.data() + packets.size());
    }
}

// Random 8-bit packet streams whose packets span rows, in both row orders,
// decode through the accessor as the packets say; written files (raw and
// run-length) hold the reference packets of each row and read back.
TEST_F(TRunLengthCodecProperties, tgaIndexedFilesDecodeAndEncodeAsTheReference) {
    std::mt19937 random(7007);
    for (int round = 0; round < 100; ++round) {
        const int32_t width = 1 + int32_t(random() % 300);
        const int32_t height = 1 + int32_t(random() % 6);
        const size_t pixels = size_t(width) * size_t(height);
        std::vector<uint8_t> stream;
        std::vector<uint8_t> data;
        while (stream.size() < pixels) {
            const size_t n = 1 + random() % 128;
            if (random() % 2) {
                const uint8_t value = uint8_t(random());
                data.push_back(uint8_t(0x80 + n - 1));
                data.push_back(value);
                stream.insert(stream.end(), n, value);
            } else {
                data.push_back(uint8_t(n - 1));
                for (size_t i = 0; i < n; ++i) {
                    data.push_back(uint8_t(random()));
                    stream.push_back(data.back());
                }
            }
        }
        const bool topDown = round % 2 == 0;
        std::vector<uint8_t> file(18, 0);
        file[1] = 1;
        file[2] = 9;
        put16(file, 5, 256);
        file[7] = 24;
        put16(file, 12, uint32_t(width));
        put16(file, 14, uint32_t(height));
        file[16] = 8;
        file[17] = topDown ? 0x20 : 0;
        file.insert(file.end(), 768, 0);
        file.insert(file.end(), data.begin(), data.end());
        const std::string name = path("t" + std::to_string(round) + ".tga");
        writeFileBytes(name, file);
        qv::TImageFileAccessorTga reader;
        const TReadPicture read = readPicture(reader, name);
        ASSERT_EQ(read.error, "") << round;
        for (int32_t r = 0; r < height; ++r) {
            const int32_t y = topDown ? r : height - 1 - r;
            const auto start = stream.begin() + long(size_t(r) * size_t(width));
            ASSERT_EQ(rowOf(*read.color, y), std::vector<uint8_t>(start, start + width))
                << "round " << round << " row " << r;
        }

        // Written back, raw and run-length.
        for (const bool compressed : {false, true}) {
            qv::preferences.TgaCompressed = compressed;
            const std::string out = path("w" + std::to_string(round) + (compressed ? "c" : "r") + ".tga");
            qv::TImageFileAccessorTga writer;
            writer.setFilename(out);
            ASSERT_EQ(writer.writeImage(read.color.get(), nullptr, ""), "");
            std::vector<uint8_t> expected;
            for (int32_t y = 0; y < height; ++y) {
                const std::vector<uint8_t> row = rowOf(*read.color, y);
                const std::vector<uint8_t> part = compressed ? tgaReferenceEncode(row, 1) : row;
                expected.insert(expected.end(), part.begin(), part.end());
            }
            const std::vector<uint8_t> bytes = readFileBytes(out);
            ASSERT_EQ(bytes.size(), 18 + 768 + expected.size());
            EXPECT_EQ(bytes[2], compressed ? 9 : 1);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18 + 768, bytes.end()), expected);
            qv::TImageFileAccessorTga again;
            const TReadPicture back = readPicture(again, out);
            ASSERT_EQ(back.error, "");
            EXPECT_EQ(indexesOf(*back.color), indexesOf(*read.color));
        }
    }
}

} // namespace runLengthCodecPropertyTest

#include "fileio/fiImageFileAccessorLbm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvIffBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorIff;
using qv::TImageFileAccessorLbm;

namespace lbmAccessorTest {

using namespace qvtest;

namespace {

std::vector<uint8_t> indexesOf(const TFrame& frame) {
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}
uint32_t be16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) << 8 | b.at(at + 1);
}

// Where each chunk goes in a built file.
enum class TOrder { headerFirst, colorsFirst, afterBody };

struct TFileSpec {
    bool chunky = false;
    int planes = 8;
    int masking = 0;
    bool compressed = true;
    bool noOps = false;
    TOrder order = TOrder::headerFirst;
    std::vector<std::vector<uint8_t>> rangesBefore;
    std::vector<std::vector<uint8_t>> rangesAfter;
};

std::vector<uint8_t> buildPicture(const TIffPicture& p, const TFileSpec& s) {
    TIffBytes header;
    header.chunk("BMHD", bitmapHeader(p.width, p.height, s.chunky ? 8 : s.planes, s.masking, s.compressed ? 1 : 0,
                                      s.masking == 2 ? 1 : 0));
    TIffBytes colors;
    colors.chunk("CMAP", p.palette);
    TIffBytes body;
    body.chunk("BODY", iffBody(p, s.planes, s.chunky, s.masking, s.compressed, s.noOps));
    TIffBytes all;
    // A chunk the reader does not know, of odd length, first of all.
    all.chunk("ANNO", {'h', 'i', '!'});
    if (s.order == TOrder::headerFirst) all.append(header.bytes), all.append(colors.bytes);
    if (s.order == TOrder::colorsFirst) all.append(colors.bytes), all.append(header.bytes);
    for (const auto& r : s.rangesBefore)
        all.chunk("CRNG", r);
    all.append(body.bytes);
    for (const auto& r : s.rangesAfter)
        all.chunk("CRNG", r);
    if (s.order == TOrder::afterBody) all.append(header.bytes), all.append(colors.bytes);
    return TIffBytes::form(s.chunky ? "PBM " : "ILBM", all.bytes);
}

qv::TRGBTable8 tableOf(const TIffPicture& p) {
    qv::TRGBTable8 table{};
    for (size_t i = 0; i < p.palette.size() / 3 && i < 256; ++i)
        table[i] = qv::TRGBTableEntry{p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2], 0};
    return table;
}

// What a written file holds, decoded from the layout by the test alone.
struct TWrittenFile {
    std::string formType;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bmhd;
    std::vector<uint8_t> cmap;
    std::vector<std::vector<uint8_t>> ranges;
    uint32_t bodyLength = 0;
    std::vector<uint8_t> indexes;
};

TWrittenFile decodeWritten(const std::vector<uint8_t>& b) {
    TWrittenFile w;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
    EXPECT_EQ(be32(b, 4), b.size() - 8);
    w.formType = std::string(b.begin() + 8, b.begin() + 12);
    std::vector<uint8_t> body;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const uint32_t length = be32(b, at + 4);
        const std::vector<uint8_t> data(b.begin() + long(at) + 8, b.begin() + long(at + 8 + length));
        if (id == "BMHD") w.bmhd = data;
        if (id == "CMAP") w.cmap = data;
        if (id == "CRNG") w.ranges.push_back(data);
        if (id == "BODY") body = data, w.bodyLength = length;
        at += 8 + length + (length & 1);
    }
    if (w.bmhd.size() != 20) {
        ADD_FAILURE() << "no header";
        return w;
    }
    w.width = int(be16(w.bmhd, 0));
    w.height = int(be16(w.bmhd, 2));
    const bool chunky = w.formType == "PBM ";
    const size_t rowBytes = chunky ? size_t((w.width + 1) & ~1) : size_t((w.width + 15) / 16 * 2);
    size_t at = 0;
    std::vector<uint8_t> row;
    w.indexes.assign(size_t(w.width) * size_t(w.height), 0);
    for (int y = 0; y < w.height; ++y) {
        uint8_t* line = w.indexes.data() + size_t(y) * size_t(w.width);
        for (int plane = 0; plane < (chunky ? 1 : w.bmhd[8]); ++plane) {
            if (!referenceUnByteRun1(body, at, rowBytes, row)) {
                ADD_FAILURE() << "body ends in row " << y;
                return w;
            }
            for (int x = 0; x < w.width; ++x) {
                if (chunky) line[x] = row[size_t(x)];
                else if (row[size_t(x / 8)] & (0x80 >> (x % 8))) line[x] |= uint8_t(1 << plane);
            }
        }
    }
    // Only the pad byte may follow the rows.
    EXPECT_LE(body.size() - at, 1u);
    return w;
}

class TLbmAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
    // Reads the file into a frame of the given size, filled with fill first.
    std::string readInto(TImageFileAccessorLbm& reader, const std::string& file, TFrame& target) {
        reader.reset();
        reader.setFilename(file);
        std::string error = reader.getFileInfo();
        if (error.empty()) error = reader.loadImage(&target, nullptr);
        return error;
    }
};

} // namespace

// Files of both form types, 1 to 8 planes, odd and even widths, raw and
// ByteRun1 rows (with no-op control bytes), with a mask plane or a
// transparent colour, and with the header and colour map before or after
// the body: every one reads to its indexes and colour map.
TEST_F(TLbmAccessorTest, filesOfEveryDepthAndLayoutReadToTheirIndexes) {
    std::mt19937 random(1101);
    for (int round = 0; round < 120; ++round) {
        TFileSpec spec;
        spec.chunky = round % 5 == 0;
        spec.planes = spec.chunky ? 8 : 1 + round % 8;
        spec.masking = spec.chunky ? 0 : int(random() % 3);
        spec.compressed = random() % 3 != 0;
        spec.noOps = random() % 4 == 0;
        spec.order = TOrder(random() % 3);
        const int width = 1 + int(random() % 70);
        const int height = 1 + int(random() % 9);
        const TIffPicture picture = randomIffPicture(width, height, spec.planes, random);
        const std::string file = write("p" + std::to_string(round) + ".lbm", buildPicture(picture, spec));

        TImageFileAccessorLbm reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(reader.getSubType(), spec.chunky ? "PBM " : "ILBM");
        EXPECT_EQ(read.depth, spec.planes) << round;
        EXPECT_EQ(reader.isCompressed(), spec.compressed);
        EXPECT_EQ(reader.hasMaskBitplane(), spec.masking == 1);
        EXPECT_EQ(indexesOf(*read.color), picture.indexes) << round << " width " << width;
        // Entries past the colour map are black.
        EXPECT_EQ(*read.color->getRgbTablePtr(), tableOf(picture)) << round;
    }
}

// Pictures written by both accessors (odd and even widths, with and without
// an alpha plane) hold what the layout says: the form type, a 20-byte header
// of 8 planes and ByteRun1, all 256 colours, a body of even length whose
// rows decode to the indexes, and a form length of the file size less 8;
// and they read back to the same indexes, colours and alpha levels.
TEST_F(TLbmAccessorTest, writtenPicturesFollowTheLayoutAndReadBack) {
    std::mt19937 random(1102);
    for (int round = 0; round < 40; ++round) {
        const bool ilbm = round % 2 == 0;
        const int32_t width = round == 0 ? 17 : 1 + int32_t(random() % 90);
        const int32_t height = 1 + int32_t(random() % 12);
        const bool withAlpha = round % 3 == 0;
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, withAlpha ? &alpha : nullptr, width, height, round % 4 == 1 ? 3 : 256, random);
        for (int32_t x = 0; x < width / 2; ++x)
            color.setPixel(x, 0, 77);
        std::unique_ptr<TImageFileAccessorLbm> writer =
            ilbm ? std::make_unique<TImageFileAccessorIff>() : std::make_unique<TImageFileAccessorLbm>();
        const std::string file = path("w" + std::to_string(round) + "." + writer->getFileExtension());
        writer->setFilename(file);
        ASSERT_EQ(writer->writeImage(&color, withAlpha ? &alpha : nullptr, ""), "");

        const std::vector<uint8_t> bytes = readFileBytes(file);
        const TWrittenFile written = decodeWritten(bytes);
        EXPECT_EQ(written.formType, ilbm ? "ILBM" : "PBM ");
        ASSERT_EQ(written.bmhd.size(), 20u);
        EXPECT_EQ(written.width, width);
        EXPECT_EQ(written.height, height);
        EXPECT_EQ(written.bmhd[8], 8);
        EXPECT_EQ(written.bmhd[9], 0);
        EXPECT_EQ(written.bmhd[10], 1);
        EXPECT_EQ(be16(written.bmhd, 16), uint32_t(width));
        EXPECT_EQ(be16(written.bmhd, 18), uint32_t(height));
        EXPECT_EQ(written.bodyLength % 2, 0u);
        EXPECT_EQ(written.indexes, indexesOf(color)) << round;
        ASSERT_EQ(written.cmap.size(), 768u);
        for (int i = 0; i < 256; ++i) {
            const qv::TRGBTableEntry e = color.getRgbTableEntry(i);
            EXPECT_EQ(written.cmap[size_t(3 * i)], e.red);
            EXPECT_EQ(written.cmap[size_t(3 * i + 2)], e.blue);
        }

        TImageFileAccessorLbm reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << round;
        EXPECT_EQ(indexesOf(*read.color), indexesOf(color)) << round;
        EXPECT_EQ(*read.color->getRgbTablePtr(), *color.getRgbTablePtr());
        ASSERT_EQ(read.alphaEnabled, withAlpha);
        if (withAlpha) {
            EXPECT_EQ(indexesOf(*read.alpha), indexesOf(alpha));
        }
    }
}

// The row codec: any row survives encoding and decoding (by the reference
// decoder and by the reader's); no-op bytes give nothing; a run passing the
// row's end is consumed whole and its surplus dropped; data that ends
// inside a row is an error.
TEST_F(TLbmAccessorTest, byteRun1RowsSurviveAndRunsNeverReachPastTheRow) {
    std::mt19937 random(1103);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> row(1 + random() % 400);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (i > 0 && random() % 4 != 0) ? row[i - 1] : uint8_t(random() % (round % 2 ? 3 : 256));
        std::vector<uint8_t> encoded;
        qv::iff::encodeByteRun1Row(row.data(), int64_t(row.size()), encoded);
        size_t at = 0;
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(referenceUnByteRun1(encoded, at, row.size(), decoded));
        EXPECT_EQ(at, encoded.size());
        EXPECT_EQ(decoded, row);
        // And the reader's decoder on the reference encoding.
        const std::vector<uint8_t> reference = referenceByteRun1(row, round % 3 == 0);
        std::vector<uint8_t> out(row.size());
        int64_t used = 0;
        ASSERT_TRUE(qv::iff::decodeByteRun1Row(reference.data(), int64_t(reference.size()), used, out.data(),
                                               int64_t(out.size())));
        EXPECT_EQ(used, int64_t(reference.size()));
        EXPECT_EQ(out, row);
        // Cut anywhere, it fails.
        int64_t cutAt = 0;
        EXPECT_FALSE(qv::iff::decodeByteRun1Row(reference.data(), int64_t(random() % reference.size()), cutAt,
                                                out.data(), int64_t(out.size())));
    }
    // A repeat of 10 into a row of 4, then a literal: the next row starts
    // after the whole run.
    const std::vector<uint8_t> data{128, uint8_t(257 - 10), 7, 1, 3, 4};
    std::vector<uint8_t> out(4, 0);
    int64_t at = 0;
    ASSERT_TRUE(qv::iff::decodeByteRun1Row(data.data(), int64_t(data.size()), at, out.data(), 4));
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 7}));
    EXPECT_EQ(at, 3);
    ASSERT_TRUE(qv::iff::decodeByteRun1Row(data.data(), int64_t(data.size()), at, out.data(), 2));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
}

// Every cut of good files (both form types, ranges before the body) either
// reads to the whole picture or fails, and a failure leaves the frame and
// the project's gradients as they were.
TEST_F(TLbmAccessorTest, everyCutOfAGoodFileFailsCleanly) {
    std::mt19937 random(1104);
    for (const bool chunky : {false, true}) {
        const TIffPicture picture = randomIffPicture(23, 7, 5, random);
        TFileSpec spec;
        spec.chunky = chunky;
        spec.planes = chunky ? 8 : 5;
        spec.masking = chunky ? 0 : 1;
        spec.rangesBefore = {colorRange(6825, 0, 1, 2, 9)};
        const std::vector<uint8_t> whole = buildPicture(picture, spec);
        qv::TProject project;
        for (size_t size = 0; size < whole.size(); ++size) {
            const std::string file = write("cut.lbm", std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
            const int32_t gradientsBefore = project.getGradients(qv::TFrameContainerType::fctIndexedColor).getCount();
            TImageFileAccessorLbm reader;
            reader.setProject(&project);
            TFrame target;
            ASSERT_TRUE(target.resize(23, 7));
            target.fill(250);
            const std::string error = readInto(reader, file, target);
            if (error.empty()) {
                EXPECT_EQ(indexesOf(target), picture.indexes) << size;
            } else {
                EXPECT_EQ(indexesOf(target), std::vector<uint8_t>(23 * 7, 250)) << size;
                EXPECT_EQ(project.getGradients(qv::TFrameContainerType::fctIndexedColor).getCount(),
                          gradientsBefore)
                    << size;
            }
            // Only the final pad byte may go.
            if (size + 1 < whole.size()) {
                EXPECT_NE(error, "") << size;
            }
        }
    }
}

// Damaged headers and chunk lengths give their texts; lengths that claim
// more than the file holds never read past it.
TEST_F(TLbmAccessorTest, damagedHeadersAndChunkLengthsGiveTheirTexts) {
    std::mt19937 random(1105);
    const TIffPicture picture = randomIffPicture(12, 5, 4, random);
    TFileSpec spec;
    spec.planes = 4;
    const std::vector<uint8_t> good = buildPicture(picture, spec);
    // Offsets in the good file: FORM header 12, ANNO 8 + 4, then BMHD.
    const size_t bmhd = 24;
    const size_t cmap = bmhd + 28;
    const size_t body = cmap + 8 + 48;
    ASSERT_EQ(std::string(good.begin() + long(body), good.begin() + long(body) + 4), "BODY");
    const std::string notImage = qv::getText("STRING_CONST.0027");
    const std::string cut = qv::getText("STRING_CONST.0028");
    struct TCase {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string info;
        std::string read;
    };
    const auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    const std::vector<TCase> cases = {
        {"group id", [](auto& b) { b[0] = 'X'; }, notImage, notImage},
        {"form type", [](auto& b) { b[8] = 'A'; }, notImage, notImage},
        {"short header", [](auto& b) { b.resize(11); }, notImage, notImage},
        {"skipped chunk too long", [&](auto& b) { set32(b, 16, 0xFFFFFFF0u); }, notImage, notImage},
        {"header too long", [&](auto& b) { set32(b, bmhd + 4, 0xFFFFFFFFu); }, notImage, notImage},
        {"header too short", [&](auto& b) { set32(b, bmhd + 4, 12); }, notImage, notImage},
        {"colour map too long", [&](auto& b) { set32(b, cmap + 4, 100000); }, notImage, notImage},
        {"body claims more than the file", [&](auto& b) { set32(b, body + 4, 0x7FFFFFFF); }, "", ""},
        {"body shorter than its rows", [&](auto& b) { set32(b, body + 4, 6); }, "", cut},
        {"body missing", [&](auto& b) { b[body] = 'X'; }, "", notImage},
        {"nine planes", [&](auto& b) { b[bmhd + 8 + 8] = 9; }, qv::getText("STRING_CONST.001C"), ""},
        {"24 planes", [&](auto& b) { b[bmhd + 8 + 8] = 24; }, qv::getText("STRING_CONST.001C"), ""},
        {"no planes", [&](auto& b) { b[bmhd + 8 + 8] = 0; }, notImage, ""},
        {"unknown compression", [&](auto& b) { b[bmhd + 8 + 10] = 2; }, notImage, ""},
        {"zero width", [&](auto& b) { b[bmhd + 8] = 0, b[bmhd + 9] = 0; }, notImage, ""},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string file = write("damaged.lbm", bytes);
        TImageFileAccessorLbm reader;
        reader.setFilename(file);
        EXPECT_EQ(reader.getFileInfo(), c.info) << c.name;
        if (!c.info.empty()) continue;
        TFrame target;
        ASSERT_TRUE(target.resize(12, 5));
        target.fill(99);
        const std::string error = readInto(reader, file, target);
        EXPECT_EQ(error, c.read) << c.name;
        EXPECT_EQ(indexesOf(target), error.empty() ? picture.indexes : std::vector<uint8_t>(60, 99)) << c.name;
    }
}

// Sizes beyond the house limits are refused by the header read; an allowed
// but huge size whose body cannot hold its rows fails before the picture is
// allocated (the frame read into is small).
TEST_F(TLbmAccessorTest, hugeSizesAreRefusedBeforeAllocation) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{65535, 65535}, {32768, 32768}, {1, 65535}}) {
        TIffBytes all;
        all.chunk("BMHD", bitmapHeader(width, height, 8, 0, 1));
        all.chunk("CMAP", std::vector<uint8_t>(768, 1));
        all.chunk("BODY", {uint8_t(129), 0});
        const std::string file = write("huge.lbm", TIffBytes::form("ILBM", all.bytes));
        TImageFileAccessorLbm reader;
        reader.setFilename(file);
        EXPECT_EQ(reader.getFileInfo(), qv::getText("STRING_CONST.0027")) << width << "x" << height;
    }
    TIffBytes all;
    all.chunk("BMHD", bitmapHeader(16384, 16384, 8, 0, 1));
    all.chunk("CMAP", std::vector<uint8_t>(768, 1));
    all.chunk("BODY", {uint8_t(129), 0, uint8_t(129), 0});
    const std::string file = write("large.lbm", TIffBytes::form("PBM ", all.bytes));
    TImageFileAccessorLbm reader;
    reader.setFilename(file);
    ASSERT_EQ(reader.getFileInfo(), "");
    TFrame target;
    ASSERT_TRUE(target.resize(4, 4));
    EXPECT_EQ(reader.loadImage(&target, nullptr), qv::getText("STRING_CONST.0028"));
}

// A picture larger than the frame fills the frame; a smaller one its own
// part of it, the rest staying as it was.
TEST_F(TLbmAccessorTest, framesOfOtherSizesTakeTheOverlap) {
    std::mt19937 random(1106);
    const TIffPicture picture = randomIffPicture(20, 10, 6, random);
    TFileSpec spec;
    spec.planes = 6;
    const std::string file = write("overlap.iff", buildPicture(picture, spec));
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{8, 4}, {30, 12}, {20, 3}}) {
        TImageFileAccessorLbm reader;
        TFrame target;
        ASSERT_TRUE(target.resize(width, height));
        target.fill(200);
        ASSERT_EQ(readInto(reader, file, target), "");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(target.getPixel(x, y),
                          x < 20 && y < 10 ? picture.indexes[size_t(y * 20 + x)] : uint8_t(200))
                    << x << "," << y;
    }
}

// Colour ranges become range gradients of the project (speed = rate / 273,
// cycling from bit 0 of the flags word, also when a file carries it in the
// first byte), at most 64 of them, none from after the body and none without
// a project; range gradients are written back as ranges and read again.
TEST_F(TLbmAccessorTest, colourRangesBecomeGradientsAndAreWrittenBack) {
    std::mt19937 random(1107);
    const TIffPicture picture = randomIffPicture(9, 4, 8, random);
    TFileSpec spec;
    spec.rangesBefore = {colorRange(6825, 0, 1, 3, 7), colorRange(16384, 1, 0, 20, 10),
                         colorRange(2730, 0, 0, 40, 40)};
    spec.rangesAfter = {colorRange(6825, 0, 1, 100, 110)};
    const std::string file = write("ranges.lbm", buildPicture(picture, spec));

    qv::TProject project;
    qv::TGradientCollection& gradients = project.getGradients(qv::TFrameContainerType::fctIndexedColor);
    const int32_t before = gradients.getCount();
    TImageFileAccessorLbm reader;
    reader.setProject(&project);
    TFrame target;
    ASSERT_TRUE(target.resize(9, 4));
    ASSERT_EQ(readInto(reader, file, target), "");
    ASSERT_EQ(gradients.getCount(), before + 3);
    struct TExpected {
        int speed;
        bool cycle;
        int low;
        int high;
    };
    const std::vector<TExpected> expected = {{25, true, 3, 7}, {60, true, 20, 10}, {10, false, 40, 40}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const qv::TGradient& g = *gradients.getGradient(before + int32_t(i));
        EXPECT_EQ(g.speed, expected[i].speed) << i;
        EXPECT_EQ(g.cycleEnabled, expected[i].cycle) << i;
        EXPECT_TRUE(g.isRangeGradient());
        EXPECT_EQ(g.getFirstSlot()->paletteIndex, expected[i].low) << i;
        EXPECT_EQ(g.getLastSlot()->paletteIndex, expected[i].high) << i;
        EXPECT_EQ(g.getLength(), std::abs(expected[i].high - expected[i].low) + 1);
    }

    // Without a project the picture reads all the same.
    TImageFileAccessorLbm alone;
    ASSERT_EQ(readInto(alone, file, target), "");

    // 70 ranges: 64 gradients.
    TFileSpec many;
    for (int i = 0; i < 70; ++i)
        many.rangesBefore.push_back(colorRange(273, 0, 1, uint8_t(i), uint8_t(i + 1)));
    qv::TProject fresh;
    TImageFileAccessorLbm manyReader;
    manyReader.setProject(&fresh);
    ASSERT_EQ(readInto(manyReader, write("many.lbm", buildPicture(picture, many)), target), "");
    EXPECT_EQ(fresh.getGradients(qv::TFrameContainerType::fctIndexedColor).getCount(), 64);

    // Written back: the range gradients only, rate speed * 273 big-endian,
    // bit 0 of the flags word for cycling.
    qv::TGradient* other = gradients.addGradient();
    other->setRange(50, 52);
    other->addSlot();
    ASSERT_FALSE(other->isRangeGradient());
    TFrame color;
    makeRandomPicture(color, nullptr, 9, 4, 256, random);
    TImageFileAccessorIff writer;
    writer.setProject(&project);
    writer.setFilename(path("written.iff"));
    ASSERT_EQ(writer.writeImage(&color, nullptr, ""), "");
    const TWrittenFile written = decodeWritten(readFileBytes(path("written.iff")));
    size_t rangeGradients = 0;
    for (const auto& g : gradients.getGradients())
        rangeGradients += g->isRangeGradient() && !g->isEmpty() ? 1 : 0;
    ASSERT_EQ(written.ranges.size(), rangeGradients);
    // Ours are the last three.
    const size_t ours = written.ranges.size() - 3;
    const std::vector<uint8_t>& first = written.ranges[ours];
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(be16(first, 2), 6825u);
    EXPECT_EQ(first[5] & 1, 1);
    EXPECT_EQ(first[6], 3);
    EXPECT_EQ(first[7], 7);
    EXPECT_EQ(be16(written.ranges[ours + 2], 4) & 1, 0u);

    qv::TProject again;
    const qv::TGradientCollection& reread = again.getGradients(qv::TFrameContainerType::fctIndexedColor);
    const int32_t beforeAgain = reread.getCount();
    TImageFileAccessorLbm rereader;
    rereader.setProject(&again);
    ASSERT_EQ(readInto(rereader, path("written.iff"), target), "");
    ASSERT_EQ(reread.getCount(), beforeAgain + int32_t(written.ranges.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const qv::TGradient& g = *reread.getGradient(beforeAgain + int32_t(ours + i));
        EXPECT_EQ(g.speed, expected[i].speed) << i;
        EXPECT_EQ(g.cycleEnabled, expected[i].cycle) << i;
        EXPECT_EQ(g.getFirstSlot()->paletteIndex, expected[i].low) << i;
        EXPECT_EQ(g.getLastSlot()->paletteIndex, expected[i].high) << i;
    }
}

// A failed save keeps the old file: a target that cannot be replaced (a
// folder of that name) gives the write error.
TEST_F(TLbmAccessorTest, aFailedSaveReportsTheErrorAndKeepsTheTarget) {
    std::filesystem::create_directory(path("taken.lbm"));
    TFrame color;
    ASSERT_TRUE(color.resize(3, 3));
    TImageFileAccessorLbm writer;
    writer.setFilename(path("taken.lbm"));
    const std::string error = writer.writeImage(&color, nullptr, "");
    EXPECT_EQ(error.rfind(qv::getText("STRING_CONST.001F"), 0), 0u) << error;
    EXPECT_TRUE(std::filesystem::is_directory(path("taken.lbm")));
}

} // namespace lbmAccessorTest

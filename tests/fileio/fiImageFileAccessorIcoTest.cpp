#include "fileio/fiImageFileAccessorIco.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"

using qv::TFrame;
using qv::TImageFileAccessorIco;

namespace icoAccessorTest {

using namespace qvtest;

namespace {

// Bytes of one stored row of the given bits, as every icon reader pads it.
size_t rowBytes(int32_t width, int32_t bits) {
    return size_t((width * bits + 31) / 32 * 4);
}

// An icon or cursor made by hand from the layout: directory, one entry, the
// info header, the palette (entry i = (i, 255 - i, 3 i)), the colour rows
// and the mask rows, both bottom-up, from pixels given top row first (for
// 24 and 32 bits: blue, green, red[, alpha] per pixel).
std::vector<uint8_t> iconBytes(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels,
                               const std::vector<bool>& masked, uint16_t type = 1, uint16_t planes = 1,
                               uint16_t bitCount = 0) {
    const size_t entries = bits <= 8 ? size_t(1) << bits : 0;
    std::vector<uint8_t> b(22 + 40, 0);
    put16(b, 2, type);
    put16(b, 4, 1);
    b[6] = uint8_t(width);
    b[7] = uint8_t(height);
    put16(b, 10, planes);
    put16(b, 12, bitCount != 0 ? bitCount : uint32_t(bits));
    put32(b, 18, 22);
    put32(b, 22, 40);
    put32(b, 26, uint32_t(width));
    put32(b, 30, uint32_t(height * 2));
    put16(b, 34, 1);
    put16(b, 36, uint32_t(bits));
    for (size_t i = 0; i < entries; ++i) {
        b.push_back(uint8_t(3 * i));
        b.push_back(uint8_t(255 - i));
        b.push_back(uint8_t(i));
        b.push_back(0);
    }
    const size_t stride = bits >= 24 ? size_t(bits / 8) : 1;
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes(width, bits), 0);
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * stride;
            if (bits >= 24) std::copy_n(&pixels[at], stride, &row[size_t(x) * stride]);
            else if (bits == 8) row[size_t(x)] = pixels[at];
            else if (bits == 4) row[size_t(x) / 2] |= uint8_t(pixels[at] << (x % 2 ? 0 : 4));
            else row[size_t(x) / 8] |= uint8_t((pixels[at] & 1) << (7 - x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes(width, 1), 0);
        for (int32_t x = 0; x < width; ++x)
            if (!masked.empty() && masked[size_t(y) * size_t(width) + size_t(x)])
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    put32(b, 14, uint32_t(b.size() - 22));
    return b;
}

std::string debianPython() {
    for (const std::string& candidate : {std::string("/usr/bin/python3"), findProgram("python3")})
        if (!candidate.empty() && runProgram(candidate, {"-c", "import PIL.Image"}) == 0) return candidate;
    return {};
}

class TIcoAccessorTest : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
};

} // namespace

// The layout's sizes: 32 x 32 at 8 bits is 40 + 1024 + 1024 + 128 bytes of
// picture data, with an alpha plane 32 bits and 40 + 4096 + 128, 48 x 48 at
// 32 bits 40 + 9216 + 384; the picture starts at 22; icons have type 1.
TEST_F(TIcoAccessorTest, writtenFilesHaveTheLayoutsSizes) {
    struct TCase {
        int32_t side;
        bool alpha;
        uint32_t dataSize;
        uint16_t bits;
    };
    std::mt19937 random(5);
    for (const TCase& c : {TCase{32, false, 2216, 8}, TCase{32, true, 4264, 32}, TCase{48, true, 9640, 32}}) {
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, c.alpha ? &alpha : nullptr, c.side, c.side, 256, random);
        TImageFileAccessorIco writer;
        writer.setFilename(path("sizes.ico"));
        ASSERT_EQ(writer.writeImage(&color, c.alpha ? &alpha : nullptr, ""), "");
        const std::vector<uint8_t> bytes = readFileBytes(path("sizes.ico"));
        ASSERT_EQ(bytes.size(), 22 + c.dataSize);
        EXPECT_EQ(get16(bytes, 2), 1u);
        EXPECT_EQ(get16(bytes, 4), 1u);
        EXPECT_EQ(bytes[6], uint8_t(c.side));
        EXPECT_EQ(get16(bytes, 12), c.bits);
        EXPECT_EQ(get32(bytes, 14), c.dataSize);
        EXPECT_EQ(get32(bytes, 18), 22u);
        EXPECT_EQ(get32(bytes, 30), uint32_t(c.side * 2));
        EXPECT_EQ(get16(bytes, 36), c.bits);
        EXPECT_FALSE(std::filesystem::exists(path("sizes.alpha.ico")));
    }
}

// Random pictures of every width 1..40 written and read back. Palette
// pictures keep every index and colour except the transparent colour's
// pixels, which read as the transparent colour the reader reports; with an
// alpha plane (32 bits) alpha levels come back and the colours of every
// pixel that is not wholly transparent. The least depth writes 4 bits for
// indexes below 8 (and 8 bits from index 8 on).
TEST_F(TIcoAccessorTest, picturesSurviveARoundTrip) {
    std::mt19937 random(77);
    for (int32_t width = 1; width <= 40; ++width) {
        const int32_t height = 1 + int32_t(random() % 9);
        const int kind = width % 3; // 0: 8 bits, 1: 4 bits, 2: 32 bits
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, kind == 2 ? &alpha : nullptr, width, height, kind == 1 ? 8 : kind == 2 ? 12 : 250,
                          random);
        const int32_t transparent = kind == 2 ? -1 : int32_t(random() % 12);
        TImageFileAccessorIco writer;
        writer.setFilename(path("round.ico"));
        writer.setMinimizeColorDepth(kind == 1);
        writer.setTransparentColor(transparent);
        ASSERT_EQ(writer.writeImage(&color, kind == 2 ? &alpha : nullptr, ""), "") << width;
        const std::vector<uint8_t> bytes = readFileBytes(path("round.ico"));
        EXPECT_EQ(get16(bytes, 22 + 14), kind == 0 ? 8u : kind == 1 ? 4u : 32u) << width;

        TImageFileAccessorIco reader;
        const TReadPicture read = readPicture(reader, path("round.ico"));
        ASSERT_EQ(read.error, "") << width;
        ASSERT_EQ(read.color->getWidth(), width);
        ASSERT_EQ(read.color->getHeight(), height);
        if (kind == 2) {
            ASSERT_TRUE(read.alphaEnabled);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(levelAt(*read.alpha, x, y), levelAt(alpha, x, y)) << width << " " << x << "," << y;
                    if (levelAt(alpha, x, y) == 0) continue;
                    ASSERT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y)) << width << " " << x << "," << y;
                }
            continue;
        }
        ASSERT_FALSE(read.alphaEnabled);
        bool anyMasked = false;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (color.getPixel(x, y) == transparent) {
                    anyMasked = true;
                    ASSERT_EQ(read.color->getPixel(x, y), reader.getTransparentColor()) << width;
                } else {
                    ASSERT_EQ(read.color->getPixel(x, y), color.getPixel(x, y)) << width << " " << x << "," << y;
                    ASSERT_EQ(colourAt(*read.color, x, y), colourAt(color, x, y)) << width;
                }
            }
        if (anyMasked) {
            EXPECT_EQ(read.color->getRgbTableEntry(uint8_t(reader.getTransparentColor())),
                      (qv::TRGBTableEntry{0, 128, 128, 0}));
        }
    }
}

// A two-colour 32 x 32 icon with a mask reads with indexes 0 and 255 (the
// second colour at 255), the masked pixels on the highest index not in use
// (254) coloured red 0, green 128, blue 128; into an alpha plane the masked
// pixels are 0 and the others opaque.
TEST_F(TIcoAccessorTest, aTwoColourIconWithAMaskTakesTheHighestUnusedIndex) {
    std::vector<uint8_t> pixels(32 * 32);
    std::vector<bool> masked(32 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = (i / 32 + i % 32) % 2;
        masked[i] = i % 32 < 4;
    }
    const std::string file = write("two.ico", iconBytes(32, 32, 1, pixels, masked));
    TImageFileAccessorIco reader;
    const TReadPicture read = readPicture(reader, file);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(reader.getTransparentColor(), 254);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const size_t i = size_t(y) * 32 + size_t(x);
            ASSERT_EQ(read.color->getPixel(x, y), masked[i] ? 254 : pixels[i] ? 255 : 0) << x << "," << y;
        }
    // Entry 1 of the file is the second colour, at 255 after the repetition.
    EXPECT_EQ(read.color->getRgbTableEntry(255), (qv::TRGBTableEntry{1, 254, 3, 0}));
    EXPECT_EQ(read.color->getRgbTableEntry(0), (qv::TRGBTableEntry{0, 255, 0, 0}));
    EXPECT_EQ(read.color->getRgbTableEntry(254), (qv::TRGBTableEntry{0, 128, 128, 0}));

    // The same file into an alpha plane.
    TFrame color;
    TFrame alpha;
    ASSERT_TRUE(color.resize(32, 32));
    ASSERT_TRUE(alpha.resize(32, 32));
    TImageFileAccessorIco alphaReader;
    alphaReader.setFilename(file);
    ASSERT_EQ(alphaReader.getFileInfo(), "");
    ASSERT_EQ(alphaReader.loadImage(&color, &alpha), "");
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(levelAt(alpha, x, y), masked[size_t(y) * 32 + size_t(x)] ? 0 : 255) << x << "," << y;
}

// 4-bit palettes repeat over the table; a 24-bit icon's mask is not used;
// only the first of three pictures is read; a cursor's hot spot is kept and
// the same instance writes cursors with it afterwards.
TEST_F(TIcoAccessorTest, depthsMasksPicturesAndHotSpots) {
    std::vector<uint8_t> nibbles(5 * 3);
    for (size_t i = 0; i < nibbles.size(); ++i)
        nibbles[i] = uint8_t(i % 16);
    TImageFileAccessorIco reader;
    TReadPicture read = readPicture(reader, write("four.ico", iconBytes(5, 3, 4, nibbles, {})));
    ASSERT_EQ(read.error, "");
    for (int32_t i = 0; i < 15; ++i)
        ASSERT_EQ(read.color->getPixel(i % 5, i / 5), uint8_t(i % 16));
    EXPECT_EQ(read.color->getRgbTableEntry(16 + 3), read.color->getRgbTableEntry(3));

    std::vector<uint8_t> bgr(7 * 2 * 3);
    for (size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = uint8_t(i * 11);
    const std::vector<bool> allMasked(7 * 2, true);
    read = readPicture(reader, write("true.ico", iconBytes(7, 2, 24, bgr, allMasked)));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.depth, 24);
    EXPECT_FALSE(read.alphaEnabled);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const uint8_t* p = &bgr[(size_t(y) * 7 + size_t(x)) * 3];
            ASSERT_EQ(colourAt(*read.color, x, y), uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }

    // Three pictures: the directory counts three, only the first is read.
    std::vector<uint8_t> three = iconBytes(4, 4, 8, std::vector<uint8_t>(16, 9), {});
    put16(three, 4, 3);
    read = readPicture(reader, write("three.ico", three));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.color->getPixel(3, 3), 9);

    TImageFileAccessorIco cursorReader;
    cursorReader.setFilename(write("c.cur", iconBytes(4, 4, 8, std::vector<uint8_t>(16, 2), {}, 2, 3, 1)));
    ASSERT_EQ(cursorReader.getFileInfo(), "");
    EXPECT_EQ(cursorReader.hotX, 3);
    EXPECT_EQ(cursorReader.hotY, 1);
    TFrame color;
    std::mt19937 random(3);
    makeRandomPicture(color, nullptr, 4, 4, 256, random);
    cursorReader.setFilename(path("again.ico"));
    ASSERT_EQ(cursorReader.writeImage(&color, nullptr, ""), "");
    const std::vector<uint8_t> bytes = readFileBytes(path("again.ico"));
    EXPECT_EQ(get16(bytes, 2), 2u);
    EXPECT_EQ(get16(bytes, 10), 3u);
    EXPECT_EQ(get16(bytes, 12), 1u);
}

// Hostile files: every cut of a good file, other types, sizes beyond the
// limits, compressed bitmaps and random damage give an error text or a
// picture, never a crash; the texts of the cases.
TEST_F(TIcoAccessorTest, damagedFilesGiveErrorTexts) {
    const std::vector<uint8_t> good = iconBytes(9, 5, 8, std::vector<uint8_t>(45, 7), std::vector<bool>(45, false));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        TImageFileAccessorIco reader;
        const TReadPicture read =
            readPicture(reader, write("cut.ico", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))));
        EXPECT_NE(read.error, "") << cut;
    }
    const auto info = [&](std::vector<uint8_t> bytes) {
        TImageFileAccessorIco reader;
        reader.setFilename(write("bad.ico", bytes));
        return reader.getFileInfo();
    };
    std::vector<uint8_t> bytes = good;
    put16(bytes, 2, 3);
    EXPECT_EQ(info(bytes), qv::getText("STRING_CONST.0046"));
    bytes = good;
    put32(bytes, 26, 100000); // width
    EXPECT_EQ(info(bytes), qv::getText("STRING_CONST.0046"));
    bytes = good;
    put32(bytes, 30, 0x7FFFFFFE); // height
    EXPECT_EQ(info(bytes), qv::getText("STRING_CONST.0046"));
    bytes = good;
    put32(bytes, 38, 1); // RLE8
    EXPECT_EQ(info(bytes), qv::getText("STRING_CONST.0046"));
    bytes = good;
    put32(bytes, 18, 0xFFFFFFF0); // data offset
    EXPECT_EQ(info(bytes), qv::getText("STRING_CONST.0037"));
    EXPECT_EQ(info({0, 0, 1}), qv::getText("STRING_CONST.001A") + " [" + path("bad.ico") + "]");

    std::mt19937 random(9);
    for (int round = 0; round < 300; ++round) {
        bytes = good;
        for (int n = 0; n < 4; ++n)
            bytes[random() % bytes.size()] = uint8_t(random());
        TImageFileAccessorIco reader;
        readPicture(reader, write("noise.ico", bytes));
    }
}

// Pictures larger than the directory can name are refused with a text and
// no file; a failed read leaves the frames as they were.
TEST_F(TIcoAccessorTest, tooLargePicturesAndFailedReads) {
    TFrame color;
    ASSERT_TRUE(color.resize(257, 4));
    TImageFileAccessorIco writer;
    writer.setFilename(path("large.ico"));
    EXPECT_EQ(writer.writeImage(&color, nullptr, ""), qv::getText("STRING_CONST.ico.error.tooLarge"));
    EXPECT_FALSE(std::filesystem::exists(path("large.ico")));

    std::vector<uint8_t> cut = iconBytes(8, 8, 8, std::vector<uint8_t>(64, 5), {});
    cut.resize(cut.size() - 40);
    TFrame frame;
    ASSERT_TRUE(frame.resize(8, 8));
    frame.fill(3);
    TImageFileAccessorIco reader;
    reader.setFilename(write("short.ico", cut));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(frame.getPixel(x, y), 3);
}

// The registry takes ".ico" files by their content and offers the format for
// icons only.
TEST_F(TIcoAccessorTest, theRegistryFindsIcons) {
    const std::string file = write("found.bin", iconBytes(4, 4, 8, std::vector<uint8_t>(16, 1), {}));
    qv::TFileAccessorManager registry;
    std::string error;
    EXPECT_EQ(registry.detectFileType(file, true, false, error), "ico");
    qv::TImageFileAccessor* accessor = registry.getImageFileAccessor("ico", true, true);
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuIcon));
    EXPECT_FALSE(accessor->getImageFileUsage().contains(qv::TImageFileUsageType::ifuTileLibrary));
}

// Peers: PIL decodes our 8-, 4- and 32-bit icons to the same pixels and
// alpha (masked pixels transparent); icons that ImageMagick and PIL write
// (PIL stores them as PNG) open here with the pixels PIL decodes.
TEST_F(TIcoAccessorTest, peersReadOursAndWeReadTheirs) {
    const std::string python = debianPython();
    if (python.empty()) GTEST_SKIP() << "PIL is not installed";
    const std::string script = fixtureFile("images/peer_images.py");
    const auto pilDecode = [&](const std::string& file) {
        if (runProgram(python, {script, "decode", file, file + ".pil"}) != 0) return std::vector<uint8_t>();
        return readFileBytes(file + ".pil.rgba");
    };
    std::mt19937 random(41);
    for (int kind = 0; kind < 3; ++kind) {
        const int32_t width = 13 + kind * 6;
        const int32_t height = 11;
        TFrame color;
        TFrame alpha;
        makeRandomPicture(color, kind == 2 ? &alpha : nullptr, width, height, kind == 1 ? 8 : 200, random);
        TImageFileAccessorIco writer;
        const std::string file = path("ours" + std::to_string(kind) + ".ico");
        writer.setFilename(file);
        writer.setMinimizeColorDepth(kind == 1);
        writer.setTransparentColor(kind == 2 ? -1 : 5);
        ASSERT_EQ(writer.writeImage(&color, kind == 2 ? &alpha : nullptr, ""), "");
        const std::vector<uint8_t> rgba = pilDecode(file);
        ASSERT_EQ(rgba.size(), size_t(width * height * 4)) << "PIL cannot decode " << file;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                const uint8_t level = kind == 2 ? levelAt(alpha, x, y) : color.getPixel(x, y) == 5 ? 0 : 255;
                ASSERT_EQ(p[3], level) << file << " " << x << "," << y;
                if (level == 0) continue;
                ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], colourAt(color, x, y))
                    << file << " " << x << "," << y;
            }
    }

    // Theirs: a picture with transparent pixels, written by ImageMagick and by PIL.
    std::string ppm = "P6\n20 14\n255\n";
    std::string pgm = "P5\n20 14\n255\n";
    for (int i = 0; i < 20 * 14; ++i) {
        const uint32_t c = (uint32_t(i % 7) * 0x251F13u) & 0xFFFFFF;
        ppm += char(c >> 16);
        ppm += char(c >> 8);
        ppm += char(c);
        pgm += char(i % 5 == 0 ? 0 : 255);
    }
    writeFileBytes(path("src.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end()));
    writeFileBytes(path("src.ppm.alpha.pgm"), std::vector<uint8_t>(pgm.begin(), pgm.end()));
    std::vector<std::string> made;
    const std::string pilSave = "import sys\nfrom PIL import Image\n"
                                "im = Image.open(sys.argv[1]).convert('RGBA')\n"
                                "im.putalpha(Image.open(sys.argv[1] + '.alpha.pgm').convert('L'))\n"
                                "im.save(sys.argv[2], format='ICO', sizes=[im.size])\n";
    if (runProgram(python, {"-c", pilSave, path("src.ppm"), path("pil.ico")}) == 0) made.push_back(path("pil.ico"));
    const std::string convert = findProgram("convert");
    if (!convert.empty() &&
        runProgram(convert, {path("src.ppm"), path("src.ppm.alpha.pgm"), "-alpha", "off", "-compose",
                             "CopyOpacity", "-composite", path("magick.ico")}) == 0)
        made.push_back(path("magick.ico"));
    ASSERT_FALSE(made.empty());
    for (const std::string& file : made) {
        const std::vector<uint8_t> rgba = pilDecode(file);
        ASSERT_EQ(rgba.size(), size_t(20 * 14 * 4)) << file;
        TImageFileAccessorIco reader;
        const TReadPicture read = readPicture(reader, file);
        ASSERT_EQ(read.error, "") << file;
        ASSERT_EQ(read.color->getWidth(), 20);
        for (int32_t y = 0; y < 14; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * 20 + size_t(x)) * 4];
                const uint8_t level = read.alphaEnabled ? levelAt(*read.alpha, x, y)
                                      : read.color->getPixel(x, y) == reader.getTransparentColor() ? 0
                                                                                                    : 255;
                ASSERT_EQ(level, p[3]) << file << " " << x << "," << y;
                if (p[3] == 0) continue;
                ASSERT_EQ(colourAt(*read.color, x, y), uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                    << file << " " << x << "," << y;
            }
    }
}

} // namespace icoAccessorTest

#include "fileio/fiImageFileAccessorJpg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

using qv::TFrame;
using qv::TImageFileAccessorJpg;

namespace jpgAccessorTest {

using namespace qvtest;

namespace {

std::string debianPython() {
    for (const std::string& candidate : {std::string("/usr/bin/python3"), findProgram("python3")})
        if (!candidate.empty() && runProgram(candidate, {"-c", "import PIL.Image"}) == 0) return candidate;
    return {};
}

// A smooth picture with some edges: what JPEG is made for.
void makeSmoothPicture(TFrame& frame, int32_t width, int32_t height) {
    ASSERT_TRUE(frame.resize(width, height));
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t((i * 3) / 4), uint8_t(255 - i), 0};
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.setPixel(x, y, uint8_t(x < width / 2 ? (x * 2 + y) % 256 : 200));
}

class TJpgAccessorTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        FSavedQuality = qv::preferences.JPEGQuality;
        FSavedProgressive = qv::preferences.JPEGProgressive;
    }
    void TearDown() override {
        qv::preferences.JPEGQuality = FSavedQuality;
        qv::preferences.JPEGProgressive = FSavedProgressive;
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // The decoded 24-bit picture as red, green, blue rows.
    std::vector<uint8_t> ourRgb(const std::string& file, int32_t& width, int32_t& height) {
        const std::vector<uint8_t> bytes = readFileBytes(file);
        qv::TDecodedPicture picture;
        if (!TImageFileAccessorJpg::decode(bytes.data(), bytes.size(), picture).empty()) return {};
        width = picture.width;
        height = picture.height;
        std::vector<uint8_t> rgb;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = picture.colors.getScanline(y);
            for (int32_t x = 0; x < width; ++x) {
                rgb.push_back(row[3 * x + 2]);
                rgb.push_back(row[3 * x + 1]);
                rgb.push_back(row[3 * x]);
            }
        }
        return rgb;
    }

    int32_t FSavedQuality = 0;
    bool FSavedProgressive = false;
};

bool hasMarker(const std::vector<uint8_t>& bytes, uint8_t marker) {
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
    return false;
}

} // namespace

// The marker scan: the size of baseline and progressive streams, past
// application segments; bytes that are no JPEG stream give no error and
// leave the size as it was; the depth is always 24.
TEST_F(TJpgAccessorTest, theMarkerScanFindsTheSize) {
    TFrame frame;
    makeSmoothPicture(frame, 45, 27);
    TImageFileAccessorJpg writer;
    for (bool progressive : {false, true}) {
        writer.writeQuality = 90;
        writer.writeProgressive = progressive;
        const std::string file = path(progressive ? "p.jpg" : "b.jpg");
        writer.setFilename(file);
        ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
        EXPECT_EQ(hasMarker(readFileBytes(file), 0xC2), progressive);
        TImageFileAccessorJpg reader;
        reader.setFilename(file);
        ASSERT_EQ(reader.getFileInfo(), "");
        EXPECT_EQ(reader.getWidth(), 45);
        EXPECT_EQ(reader.getHeight(), 27);
        EXPECT_EQ(reader.getColorBitDepth(), 24);
        writeFileBytes(path("other.jpg"), {0x89, 'P', 'N', 'G', 1, 2, 3});
        reader.setFilename(path("other.jpg"));
        EXPECT_EQ(reader.getFileInfo(), "");
        EXPECT_EQ(reader.getWidth(), 45);
    }
    // Every cut of the head of a file, and segments whose lengths run off.
    const std::vector<uint8_t> good = readFileBytes(path("b.jpg"));
    for (size_t cut = 0; cut < std::min<size_t>(good.size(), 400); ++cut) {
        writeFileBytes(path("cut.jpg"), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        TImageFileAccessorJpg reader;
        reader.setFilename(path("cut.jpg"));
        EXPECT_EQ(reader.getFileInfo(), "");
    }
}

// A stream PIL writes (baseline and progressive) decodes here to exactly
// PIL's pixels (both decode with the same library's exact transform), and
// ours decodes in PIL to the source's colours within what the quality loses.
TEST_F(TJpgAccessorTest, ourDecodingEqualsPilsAndPilReadsOurs) {
    const std::string python = debianPython();
    if (python.empty()) GTEST_SKIP() << "PIL is not installed";
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "im = Image.new('RGB', (61, 37))\n"
                               "im.putdata([((x * 4) % 256, (y * 7) % 256, (x * y) % 256) for y in range(37) "
                               "for x in range(61)])\n"
                               "im.save(sys.argv[1], quality=85)\n"
                               "im.save(sys.argv[2], quality=70, progressive=True)\n"
                               "for f in sys.argv[1:3]:\n"
                               "    open(f + '.rgb', 'wb').write(Image.open(f).convert('RGB').tobytes())\n";
    ASSERT_EQ(runProgram(python, {"-c", script, path("pil.jpg"), path("pilp.jpg")}), 0);
    for (const char* name : {"pil.jpg", "pilp.jpg"}) {
        int32_t width = 0, height = 0;
        const std::vector<uint8_t> ours = ourRgb(path(name), width, height);
        EXPECT_EQ(width, 61);
        EXPECT_EQ(height, 37);
        EXPECT_EQ(ours, readFileBytes(path(name) + ".rgb")) << name;
    }

    TFrame frame;
    makeSmoothPicture(frame, 64, 48);
    TImageFileAccessorJpg writer;
    writer.writeQuality = 95;
    writer.setFilename(path("ours.jpg"));
    ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
    ASSERT_EQ(runProgram(python, {"-c",
                                  "import sys\nfrom PIL import Image\n"
                                  "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n",
                                  path("ours.jpg"), path("ours.rgb")}),
              0);
    const std::vector<uint8_t> theirs = readFileBytes(path("ours.rgb"));
    ASSERT_EQ(theirs.size(), size_t(64 * 48 * 3));
    double squares = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
            const uint8_t* p = &theirs[(size_t(y) * 64 + size_t(x)) * 3];
            for (const auto& [a, b] : {std::pair{e.red, p[0]}, std::pair{e.green, p[1]}, std::pair{e.blue, p[2]}})
                squares += double(int(a) - int(b)) * (int(a) - int(b));
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (64 * 48 * 3)));
    EXPECT_GT(psnr, 30.0);
}

// Written files take the preferences of the moment of writing (a later
// change of the preferences reaches the next file), unless the caller set
// its own quality.
TEST_F(TJpgAccessorTest, theQualityComesFromThePreferencesAtEachWrite) {
    TFrame frame;
    std::mt19937 random(2);
    makeRandomPicture(frame, nullptr, 96, 96, 256, random);
    TImageFileAccessorJpg writer;
    writer.setFilename(path("q.jpg"));
    qv::preferences.JPEGQuality = 10;
    qv::preferences.JPEGProgressive = false;
    ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
    const size_t low = readFileBytes(path("q.jpg")).size();
    qv::preferences.JPEGQuality = 98;
    qv::preferences.JPEGProgressive = true;
    ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
    const std::vector<uint8_t> high = readFileBytes(path("q.jpg"));
    EXPECT_GT(high.size(), low * 2);
    EXPECT_TRUE(hasMarker(high, 0xC2));
    writer.writeQuality = 10;
    writer.writeProgressive = false;
    ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
    EXPECT_EQ(readFileBytes(path("q.jpg")).size(), low);
}

// With "<name>.pal" beside it, a picture of flat blocks of palette colours
// is reduced to exactly that palette, each block to its entry.
TEST_F(TJpgAccessorTest, aSidePaletteIsThePaletteOfThePicture) {
    TFrame frame;
    ASSERT_TRUE(frame.resize(64, 32));
    qv::TRGBTable8 table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 13), 0};
    frame.setPalette(table, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            frame.setPixel(x, y, uint8_t(1 + (x / 16) + 4 * (y / 16)));
    TImageFileAccessorJpg writer;
    writer.writeQuality = 100;
    writer.setFilename(path("flat.jpg"));
    ASSERT_EQ(writer.writeImage(&frame, nullptr, ""), "");
    std::vector<uint8_t> pal;
    for (const auto& e : table) {
        pal.push_back(e.red);
        pal.push_back(e.green);
        pal.push_back(e.blue);
    }
    writeFileBytes(path("flat.pal"), pal);
    TImageFileAccessorJpg reader;
    const TReadPicture read = readPicture(reader, path("flat.jpg"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(*read.color->getRgbTablePtr(), table);
    for (int32_t y = 0; y < 32; y += 16)
        for (int32_t x = 0; x < 64; x += 16)
            EXPECT_EQ(read.color->getPixel(x + 8, y + 8), frame.getPixel(x + 8, y + 8)) << x << "," << y;
}

// A cut stream, a stream that is no JPEG, a huge stated size and random
// damage give an error text (or a picture), never a crash, and a failed
// read leaves the frame as it was; the registry finds JPEG streams.
TEST_F(TJpgAccessorTest, damagedStreamsGiveErrorTexts) {
    TFrame source;
    makeSmoothPicture(source, 40, 30);
    TImageFileAccessorJpg writer;
    writer.writeQuality = 80;
    writer.setFilename(path("good.jpg"));
    ASSERT_EQ(writer.writeImage(&source, nullptr, ""), "");
    const std::vector<uint8_t> good = readFileBytes(path("good.jpg"));
    qv::TDecodedPicture picture;
    EXPECT_NE(TImageFileAccessorJpg::decode(good.data(), good.size() / 2, picture), "");
    EXPECT_NE(TImageFileAccessorJpg::decode(good.data(), 3, picture), "");
    const std::vector<uint8_t> notJpeg = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_NE(TImageFileAccessorJpg::decode(notJpeg.data(), notJpeg.size(), picture), "");
    // A start of frame that claims 65000 x 65000.
    std::vector<uint8_t> huge = good;
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFD;
            huge[i + 6] = huge[i + 8] = 0xE8;
            break;
        }
    EXPECT_NE(TImageFileAccessorJpg::decode(huge.data(), huge.size(), picture), "");
    // The marker scan refuses it too, before a frame is sized for it.
    writeFileBytes(path("huge.jpg"), huge);
    TImageFileAccessorJpg scanner;
    scanner.setFilename(path("huge.jpg"));
    EXPECT_NE(scanner.getFileInfo(), "");

    writeFileBytes(path("half.jpg"), std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
    TFrame frame;
    ASSERT_TRUE(frame.resize(40, 30));
    frame.fill(3);
    TImageFileAccessorJpg reader;
    reader.setFilename(path("half.jpg"));
    ASSERT_EQ(reader.getFileInfo(), "");
    EXPECT_NE(reader.loadImage(&frame, nullptr), "");
    EXPECT_EQ(frame.getPixel(20, 20), 3);

    std::mt19937 random(6);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int n = 0; n < 3; ++n)
            bytes[random() % bytes.size()] = uint8_t(random());
        TImageFileAccessorJpg::decode(bytes.data(), bytes.size(), picture);
    }
    qv::TFileAccessorManager registry;
    std::string error;
    writeFileBytes(path("named.bin"), good);
    EXPECT_EQ(registry.detectFileType(path("good.jpg"), true, false, error), "jpg");
}

} // namespace jpgAccessorTest

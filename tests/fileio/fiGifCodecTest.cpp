// The GIF codec: files built by the tests' own GIF builder compose into the
// frames a GIF89a viewer shows (a true-colour reference compositor), edge
// cases of the format, hostile input, and the writer's byte layout and its
// LZW stream, read back by the reader and (where it is installed) by giflib.

#include "fileio/fiGifFileHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "pixeldata/apFrame.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvGifBuilder.h"
#include "support/qvImageFormatTest.h"
#include "support/qvScratchFolderTest.h"

#ifdef QV_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace gifCodecTest {

using namespace qv;
using namespace qvtest;

// Frames 1..count of one size, entry 0 empty, as the accessors hand them over.
struct TTestFrames {
    // owned keeps the frames alive, and array holds raw pointers with a null entry 0, so frame i
    // is array[i] as the codec reads and writes them.
    std::vector<std::unique_ptr<TFrame>> owned;
    TFrameArray array{nullptr};
    TTestFrames(int32_t count, int32_t width, int32_t height) {
        for (int32_t i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<TFrame>());
            owned.back()->resize(width, height);
            array.push_back(owned.back().get());
        }
    }
};

// What the reader made of a file.
struct TReadGif {
    std::string error;
    // transparent starts at -1, the value for no transparent index.
    int32_t count = 0, width = 0, height = 0, transparent = -1;
    std::unique_ptr<TTestFrames> frames;
    TDelays delays{};
};

TReadGif readGif(const std::string& file, int32_t startFrame = 1) {
    TReadGif result;
    TGIF gif;
    // getInfo fills the image count, the screen size and the transparent index. On an error frames
    // stays null and processFrames is never called.
    result.error = gif.getInfo(file, result.count, result.width, result.height, result.transparent);
    if (!result.error.empty()) return result;
    // Frames 1 to startFrame - 1 + count are allocated so the images can land from startFrame on.
    // For example, startFrame 3 with two images allocates frames 1 to 4 and writes frames 3 and 4.
    result.frames = std::make_unique<TTestFrames>(startFrame - 1 + result.count, result.width, result.height);
    result.error = gif.processFrames(file, startFrame, startFrame - 1 + result.count, result.frames->array,
                                     result.delays);
    return result;
}

// The one index that every transparent graphic control names, or -1.
int32_t agreedTransparentIndex(const TGifDescription& d) {
    // Images without a control or without a transparent index are skipped, and two different
    // indexes give -1. Controls naming 5 and 5 give 5, 5 and 7 give -1, and none and 7 give 7.
    int32_t index = -1;
    for (const TGifImage& image : d.images)
        if (image.control && image.control->transparent >= 0) {
            if (index == -1)
                index = image.control->transparent;
            else if (index != image.control->transparent)
                return -1;
        }
    return index;
}

// Every pixel of the frame shows the reference colour; where the reference
// is transparent the frame holds the transparent index, and only there.
void expectLooksLike(const TFrame& frame, const TGifRgbaFrame& reference, int32_t transparent,
                     const std::string& what) {
    // Reporting stops after five mismatches, so one bad frame does not flood the log.
    int failures = 0;
    for (int32_t y = 0; y < frame.getHeight() && failures < 5; ++y)
        for (int32_t x = 0; x < frame.getWidth() && failures < 5; ++x) {
            const auto& expected = reference[size_t(y) * size_t(frame.getWidth()) + size_t(x)];
            const uint8_t index = frame.getPixel(x, y);
            // An empty reference entry is transparent, and the frame must hold the transparent
            // index there.
            if (!expected) {
                if (index != transparent) {
                    ADD_FAILURE() << what << " at " << x << "," << y << ": index " << int(index)
                                  << " where the reference is transparent";
                    ++failures;
                }
                continue;
            }
            const TRGBTableEntry e = frame.getRgbTableEntry(index);
            // An opaque reference pixel also fails if it lands on the transparent index, even when
            // that entry's colour matches.
            if (index == transparent || e.red != expected->r || e.green != expected->g ||
                e.blue != expected->b) {
                ADD_FAILURE() << what << " at " << x << "," << y << ": index " << int(index) << " shows "
                              << int(e.red) << "," << int(e.green) << "," << int(e.blue) << " instead of "
                              << int(expected->r) << "," << int(expected->g) << "," << int(expected->b);
                ++failures;
            }
        }
}

class TGifCodec : public TScratchFolderTest {
protected:
    std::string path(const std::string& name) const { return (FFolder / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeFileBytes(path(name), bytes);
        return path(name);
    }
};

TEST_F(TGifCodec, randomAnimationsComposeAsAViewerShowsThem) {
    std::mt19937 random(71);
    // Each of 300 files drawn from a fixed seed is built, read back, and compared frame by frame
    // with the reference compositor.
    for (int round = 0; round < 300; ++round) {
        const TGifDescription d = randomGif(random);
        const std::string file = write("random.gif", buildGif(d));
        const TReadGif read = readGif(file);
        ASSERT_EQ(read.error, "") << "round " << round;
        ASSERT_EQ(read.count, int32_t(d.images.size()));
        const int32_t transparent = agreedTransparentIndex(d);
        // The reader's transparent index must be the one all transparent controls share, and the
        // reference composes with that same index.
        ASSERT_EQ(read.transparent, transparent);
        const std::vector<TGifRgbaFrame> reference = composeGifReference(d, transparent);
        for (size_t i = 0; i < reference.size(); ++i) {
            // Reference frame i is array frame i + 1, because array entry 0 is the null entry.
            expectLooksLike(*read.frames->array[i + 1], reference[i], transparent,
                            "round " + std::to_string(round) + " frame " + std::to_string(i + 1));
            const TGifImage& image = d.images[i];
            // A control's delay in hundredths reads back times 10. An image without a control
            // reads 0 here because delays starts zeroed.
            EXPECT_EQ(read.delays[i + 1], image.control ? image.control->delay * 10 : 0);
        }
        // Stop at the first failing round instead of repeating the failure for every later file.
        if (HasFailure()) return;
    }
}

TGifImage solidImage(int left, int top, int width, int height, uint8_t index) {
    TGifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), index);
    return image;
}

TGifDescription fourColourScreen(int width, int height) {
    TGifDescription d;
    d.width = width;
    d.height = height;
    // Index 0 is black, 1 red, 2 green and 3 blue, matching the colour checks below; for example,
    // 0x0000FF is index 3.
    d.global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    return d;
}

TEST_F(TGifCodec, transparentIndexIsTheOneAllTransparentControlsAgreeOn) {
    struct TCase {
        int first, second, expected;
    };
    // Each case gives the transparent index of the two images' controls and the index getInfo must
    // report, with -1 for none.
    for (const TCase& c : {TCase{5, 7, -1}, TCase{5, 5, 5}, TCase{-1, 7, 7}, TCase{-1, -1, -1}}) {
        TGifDescription d = fourColourScreen(2, 1);
        // Eight entries make indexes 5 and 7 valid table entries.
        d.global.resize(8);
        for (int transparent : {c.first, c.second}) {
            TGifImage image = solidImage(0, 0, 2, 1, 1);
            TGifControl control;
            control.transparent = transparent;
            // An index byte without the flag does not count.
            control.indexByte = 3;
            image.control = control;
            d.images.push_back(image);
        }
        TGIF gif;
        int32_t count = 0, width = 0, height = 0, transparent = 0;
        ASSERT_EQ(gif.getInfo(write("t.gif", buildGif(d)), count, width, height, transparent), "");
        EXPECT_EQ(transparent, c.expected) << c.first << " and " << c.second;
        EXPECT_EQ(count, 2);
    }
}

TEST_F(TGifCodec, localTableWithSizeBitsZeroHoldsTwoEntries) {
    TGifDescription d = fourColourScreen(3, 1);
    TGifImage image = solidImage(0, 0, 3, 1, 0);
    image.pixels = {1, 0, 1};
    // Two entries are the smallest table a GIF can hold: size bits 0 mean 2 entries, 6 bytes.
    // Pixel 1 then shows 40,50,60 = 0x28323C and pixel 0 shows 10,20,30 = 0x0A141E.
    image.local = {{10, 20, 30}, {40, 50, 60}};
    // The second image is a single blue pixel at x 1 taken from the global table, with no local
    // table of its own.
    d.images = {image, solidImage(1, 0, 1, 1, 3)};
    const TReadGif read = readGif(write("local.gif", buildGif(d)));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.count, 2);
    EXPECT_EQ(colourAt(*read.frames->array[1], 0, 0), 0x28323Cu);
    EXPECT_EQ(colourAt(*read.frames->array[1], 1, 0), 0x0A141Eu);
    // The image after the 6-byte table was found: its blue pixel over the previous frame.
    EXPECT_EQ(colourAt(*read.frames->array[2], 0, 0), 0x28323Cu);
    EXPECT_EQ(colourAt(*read.frames->array[2], 1, 0), 0x0000FFu);
    EXPECT_EQ(colourAt(*read.frames->array[2], 2, 0), 0x28323Cu);
}

TEST_F(TGifCodec, interlacedRowsLandInTheirPasses) {
    TGifDescription d = fourColourScreen(1, 10);
    // Sixteen entries give each of the 10 rows an index of its own.
    d.global = randomGifTable(*std::make_unique<std::mt19937>(3), 16);
    // Row y holds index y, so each decoded row shows which stored row it came from.
    TGifImage image = solidImage(0, 0, 1, 10, 0);
    for (int y = 0; y < 10; ++y)
        image.pixels[size_t(y)] = uint8_t(y);
    // Interlaced storage writes rows in four passes: every 8th row from 0, every 8th row from 4,
    // every 4th row from 2, then the odd rows.
    image.interlaced = true;
    d.images = {image};
    const std::vector<uint8_t> bytes = buildGif(d);
    const TReadGif read = readGif(write("interlaced.gif", bytes));
    ASSERT_EQ(read.error, "");
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(read.frames->array[1]->getPixel(0, y), y);
    // The stored order really was 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    EXPECT_EQ(gifInterlacedRows(10), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST_F(TGifCodec, delaysAreHundredthsTimesTenAndSaturate) {
    TGifDescription d = fourColourScreen(1, 1);
    // Hundredths of 7, 7000, 6553 and 0 must read back as 70, 65535 (70000 saturated to 16 bits),
    // 65530 and 0.
    for (int delay : {7, 7000, 6553, 0}) {
        TGifImage image = solidImage(0, 0, 1, 1, 1);
        image.control = TGifControl{0, delay, -1, -1};
        d.images.push_back(image);
    }
    d.images.push_back(solidImage(0, 0, 1, 1, 2)); // no graphic control
    const std::string file = write("delays.gif", buildGif(d));
    TReadGif read;
    TGIF gif;
    ASSERT_EQ(gif.getInfo(file, read.count, read.width, read.height, read.transparent), "");
    TTestFrames frames(read.count, 1, 1);
    TDelays delays{};
    // 1234 marks the entries the reader leaves alone: image 5 has no control, and entry 6 lies
    // past the last image.
    delays.fill(1234);
    ASSERT_EQ(gif.processFrames(file, 1, read.count, frames.array, delays), "");
    EXPECT_EQ(delays[1], 70);
    EXPECT_EQ(delays[2], 65535);
    EXPECT_EQ(delays[3], 65530);
    EXPECT_EQ(delays[4], 0);
    EXPECT_EQ(delays[5], 1234); // an image without a graphic control keeps its delay
    EXPECT_EQ(delays[6], 1234);
}

TEST_F(TGifCodec, disposalsOfThePreviousImageApplyAsViewersApplyThem) {
    // Image 2 has no graphic control of its own: image 1's disposal still
    // clears its area before image 2 (ImageMagick and PIL do so).
    {
        TGifDescription d = fourColourScreen(4, 1);
        TGifImage second = solidImage(0, 0, 2, 1, 2);
        second.control = TGifControl{2, 5, -1, -1};
        // Red covers the whole row, then green covers x 0..1 with disposal 2, then blue goes at x
        // 2 with no control. Frame 3 shows the green area cleared to black, blue at 2 and red
        // still at 3.
        d.images = {solidImage(0, 0, 4, 1, 1), second, solidImage(2, 0, 1, 1, 3)};
        const TReadGif read = readGif(write("d2.gif", buildGif(d)));
        ASSERT_EQ(read.error, "");
        const TFrame& third = *read.frames->array[3];
        EXPECT_EQ(colourAt(third, 0, 0), 0x000000u); // cleared to the background
        EXPECT_EQ(colourAt(third, 1, 0), 0x000000u);
        EXPECT_EQ(colourAt(third, 2, 0), 0x0000FFu);
        EXPECT_EQ(colourAt(third, 3, 0), 0xFF0000u);
    }
    // A first image with disposal 3 is restored to the screen before it.
    {
        TGifDescription d = fourColourScreen(4, 1);
        // Background index 2 is green. Disposal 3 returns image 1's area to the screen as it stood
        // before image 1, which frame 1 shows filled with the background.
        d.background = 2;
        TGifImage first = solidImage(0, 0, 2, 1, 1);
        first.control = TGifControl{3, 5, -1, -1};
        TGifImage second = solidImage(2, 0, 1, 1, 3);
        second.control = TGifControl{0, 5, -1, -1};
        d.images = {first, second};
        const TReadGif read = readGif(write("d3.gif", buildGif(d)));
        ASSERT_EQ(read.error, "");
        // Frame 1 shows red over x 0..1 and green background beyond it. Frame 2 shows green where
        // image 1 was, then image 2's blue at x 2.
        EXPECT_EQ(colourAt(*read.frames->array[1], 0, 0), 0xFF0000u);
        EXPECT_EQ(colourAt(*read.frames->array[1], 3, 0), 0x00FF00u);
        EXPECT_EQ(colourAt(*read.frames->array[2], 0, 0), 0x00FF00u);
        EXPECT_EQ(colourAt(*read.frames->array[2], 2, 0), 0x0000FFu);
    }
}

TEST_F(TGifCodec, framesAfterTheFirstStartFromTheFrameBeforeEvenWhenAppended) {
    TGifDescription d = fourColourScreen(3, 2);
    d.images = {solidImage(0, 0, 3, 2, 1), solidImage(1, 1, 1, 1, 3)};
    const std::string file = write("append.gif", buildGif(d));
    // Read into frames 5 and 6 of frames whose earlier ones hold other pictures.
    TGIF gif;
    int32_t count = 0, width = 0, height = 0, transparent = 0;
    ASSERT_EQ(gif.getInfo(file, count, width, height, transparent), "");
    // Six frames, with 1 to 4 filled with 201 to 204, so the test can show that frames before
    // startFrame stay untouched.
    TTestFrames frames(6, 3, 2);
    for (int i = 1; i <= 4; ++i)
        frames.array[size_t(i)]->fill(uint8_t(200 + i));
    TDelays delays{};
    // The images land in frames 5 and 6. Frame 6 starts from frame 5, not from frame 4, so image
    // 1's red shows at (0,0) and blue appears only at (1,1).
    ASSERT_EQ(gif.processFrames(file, 5, 6, frames.array, delays), "");
    EXPECT_EQ(colourAt(*frames.array[5], 0, 0), 0xFF0000u);
    EXPECT_EQ(colourAt(*frames.array[6], 0, 0), 0xFF0000u);
    EXPECT_EQ(colourAt(*frames.array[6], 1, 1), 0x0000FFu);
    EXPECT_EQ(frames.array[4]->getPixel(0, 0), 204);
}

TEST_F(TGifCodec, codeStreamsAcceptedAndRefused) {
    const std::string invalid = getText("STRING_CONST.001B");
    std::mt19937 random(9);
    // A deferred clear: codes go on at 12 bits after the table is full.
    {
        TGifDescription d = fourColourScreen(100, 100);
        TGifImage image = solidImage(0, 0, 100, 100, 0);
        for (uint8_t& p : image.pixels)
            p = uint8_t(random() % 4);
        // Ten thousand random pixels of 4 colours fill the table to 4096 entries, and every pixel
        // must still decode to its index.
        image.deferredClear = true;
        d.images = {image};
        const TReadGif read = readGif(write("deferred.gif", buildGif(d)));
        ASSERT_EQ(read.error, "");
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_EQ(read.frames->array[1]->getPixel(x, y), image.pixels[size_t(y) * 100 + size_t(x)]);
    }
    // Code sizes 1 and 11 decode; 0 and 12 are refused.
    for (const int codeSize : {1, 11, 0, 12}) {
        TGifDescription d = fourColourScreen(6, 1);
        TGifImage image = solidImage(0, 0, 6, 1, 0);
        image.pixels = {1, 0, 1, 1, 0, 1};
        image.codeSize = codeSize;
        d.images = {image};
        const TReadGif read = readGif(write("size.gif", buildGif(d)));
        // Sizes 1 and 11 are the smallest and largest accepted. Sizes 0 and 12 must give the same
        // text as any other invalid data.
        if (codeSize == 1 || codeSize == 11) {
            ASSERT_EQ(read.error, "") << codeSize;
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(read.frames->array[1]->getPixel(x, 0), image.pixels[size_t(x)]) << codeSize;
        } else {
            EXPECT_EQ(read.error, invalid) << codeSize;
        }
    }
    // A code above the next free code is refused; the next free code itself decodes.
    for (const uint32_t code : {6u, 7u}) {
        // Code size 2: clear 4, end 5, next free 6 after the first code.
        TGifBitSink sink;
        // Codes are 3 bits wide. Clear is 4; code 1 gives one pixel 1 and makes 6 the next free
        // code. Code 6 is then the previous string plus its own first pixel, 1,1, so the image
        // gets three pixels of 1, while code 7 names no entry yet. End code 5 closes the stream.
        sink.put(4, 3);
        sink.put(1, 3);
        sink.put(code, 3);
        sink.put(5, 3);
        const std::vector<uint8_t> data = sink.finish();
        // This 3 x 1 file is built only for its header, screen, table and descriptor; its image
        // data is cut off and replaced.
        std::vector<uint8_t> bytes = buildGif([] {
            TGifDescription d = fourColourScreen(3, 1);
            d.images = {solidImage(0, 0, 3, 1, 0)};
            return d;
        }());
        // Replace the image data: after the 10-byte descriptor at 13 + 12.
        const size_t at = 13 + 12 + 10;
        // The 6-byte header and 7-byte screen descriptor make 13, the 4-entry global table adds
        // 12, and the separator with its 9-byte descriptor adds 10.
        bytes.resize(at);
        // Minimum code size 2, one sub-block holding the hand-made codes, the block terminator 0
        // and the trailer 0x3B.
        bytes.push_back(2);
        bytes.push_back(uint8_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), {0, 0x3B});
        const TReadGif read = readGif(write("code.gif", bytes));
        if (code == 6) {
            ASSERT_EQ(read.error, "");
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(read.frames->array[1]->getPixel(x, 0), 1);
        } else {
            EXPECT_EQ(read.error, invalid);
        }
    }
}

TEST_F(TGifCodec, longStringsAndWideImagesDecode) {
    // One colour over a large picture makes strings thousands of bytes long.
    TGifDescription d = fourColourScreen(3000, 700);
    d.images = {solidImage(0, 0, 3000, 700, 2)};
    std::vector<uint8_t> bytes = buildGif(d);
    // The builder writes root codes only: encode with the writer's LZW instead.
    TFrame flat;
    ASSERT_TRUE(flat.resize(3000, 700));
    flat.fill(2);
    std::vector<uint8_t> data;
    // A flat 3000 x 700 picture is encoded at code size 2 with stride 3000. A single colour makes
    // each new table entry one pixel longer than the one before.
    TGIFAnimExport::encodeImage(flat.Picture.getPointer(), 3000, 700, 3000, 2, data);
    std::vector<uint8_t> pixels;
    int64_t produced = 0;
    // The decoder must produce exactly 3000 x 700 = 2,100,000 pixels, all of them index 2.
    ASSERT_EQ(decodeGifImageData(data.data(), data.size(), 3000, 700, pixels, produced), "");
    EXPECT_EQ(produced, 3000 * 700);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 2), 3000 * 700);
}

TEST_F(TGifCodec, cutAndDamagedFilesEndInAnErrorNeverInACrash) {
    std::mt19937 random(17);
    // Draws again until a file has at least three images, so the cuts fall inside several images.
    TGifDescription d = randomGif(random);
    while (d.images.size() < 3)
        d = randomGif(random);
    const std::vector<uint8_t> whole = buildGif(d);
    // Every prefix is read, from the empty file to one byte short of the whole.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        const TReadGif read = readGif(write("cut.gif", cut));
        // A header or screen cut short is an error; later cuts give the
        // images found so far or an error text, and never a crash.
        if (length < 13) {
            // Thirteen bytes are the header plus the logical screen descriptor.
            EXPECT_EQ(read.error, getText("STRING_CONST.001B")) << length;
        }
    }
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> damaged = whole;
        // Each round overwrites one to four random bytes past the screen descriptor. Only the
        // absence of a crash is checked, so the result is dropped.
        for (int k = 0; k < 1 + int(random() % 4); ++k)
            damaged[13 + random() % (damaged.size() - 13)] = uint8_t(random());
        readGif(write("damaged.gif", damaged));
    }
    // A screen beyond the house limits is refused before anything is allocated.
    TGifDescription huge = fourColourScreen(65535, 65535);
    huge.images = {solidImage(0, 0, 1, 1, 1)};
    TGIF gif;
    int32_t count = 0, width = 0, height = 0, transparent = 0;
    EXPECT_EQ(gif.getInfo(write("huge.gif", buildGif(huge)), count, width, height, transparent),
              getText("STRING_CONST.001D"));
    // So is a file that is not a GIF at all, or a missing one.
    EXPECT_EQ(gif.getInfo(write("no.gif", {'G', 'I', 'X', '8', '9', 'a'}), count, width, height, transparent),
              getText("STRING_CONST.001B"));
    // A missing file gives a different text, with the path appended in brackets.
    EXPECT_EQ(gif.getInfo(path("missing.gif"), count, width, height, transparent),
              getText("STRING_CONST.001A") + " [" + path("missing.gif") + "]");
}

TEST_F(TGifCodec, imagesLargerThanTheScreenAreClippedToTheFrame) {
    TGifDescription d = fourColourScreen(4, 3);
    // The stream ends in the first row: 300 pixels, then the end code.
    TGifImage image = solidImage(2, 1, 300, 1, 3);
    image.width = 60000;
    image.height = 60000;
    d.images = {image};
    const TReadGif read = readGif(write("big.gif", buildGif(d)));
    ASSERT_EQ(read.error, "");
    // Only x 2 and 3 of that row lie inside the 4 x 3 screen; the rest is clipped, and pixels
    // outside the image stay black.
    EXPECT_EQ(colourAt(*read.frames->array[1], 2, 1), 0x0000FFu);
    EXPECT_EQ(colourAt(*read.frames->array[1], 3, 1), 0x0000FFu);
    EXPECT_EQ(colourAt(*read.frames->array[1], 2, 2), 0x000000u); // the image's second row never came
    EXPECT_EQ(colourAt(*read.frames->array[1], 1, 1), 0x000000u);
}

// Writing.

// One block of a GIF file as a reader sees it.
struct TGifBlock {
    uint8_t kind = 0;          // 0x21 extension, 0x2C image
    uint8_t label = 0;         // of an extension
    std::vector<uint8_t> head; // descriptor (9 bytes) or an extension's first block
    // The local colour table of an image, empty when the image has none.
    std::vector<uint8_t> table;
    // The LZW minimum code size byte of an image.
    uint8_t codeSize = 0;
    // The sizes of the data sub-blocks in order, for checking how the writer splits its stream.
    std::vector<size_t> blockSizes;
    std::vector<uint8_t> data; // the sub-blocks' bytes joined
};

struct TGifLayout {
    std::vector<uint8_t> screen; // 7 bytes
    std::vector<uint8_t> global;
    std::vector<TGifBlock> blocks;
    // True only when the trailer is the file's last byte.
    bool trailer = false;
};

// Walks a GIF from after its 6-byte signature: the screen descriptor, the global table if its flag
// is set, then extension and image blocks up to the trailer. Table sizes are 3 << (bits + 1), so
// size bits 7 give 768 bytes. It is used only on files the writer has just produced.
TGifLayout parseLayout(const std::vector<uint8_t>& b) {
    TGifLayout layout;
    size_t at = 6;
    layout.screen.assign(b.begin() + 6, b.begin() + 13);
    at = 13;
    if (b[10] & 0x80) {
        const size_t n = size_t(3) << ((b[10] & 7) + 1);
        layout.global.assign(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
    }
    // Reads length-prefixed sub-blocks up to the zero terminator; at() throws if the file ends
    // first.
    const auto subBlocks = [&](TGifBlock& block) {
        while (b.at(at) != 0) {
            const size_t n = b[at];
            block.blockSizes.push_back(n);
            block.data.insert(block.data.end(), b.begin() + long(at + 1), b.begin() + long(at + 1 + n));
            at += 1 + n;
        }
        ++at;
    };
    while (at < b.size()) {
        TGifBlock block;
        block.kind = b[at++];
        if (block.kind == 0x3B) {
            layout.trailer = at == b.size();
            break;
        }
        if (block.kind == 0x21) {
            block.label = b[at++];
            // An extension's first sub-block becomes head: 11 bytes for an application identifier,
            // 4 for a graphic control, or the text of a comment. Any further sub-blocks go to
            // data.
            const size_t n = b[at];
            block.head.assign(b.begin() + long(at + 1), b.begin() + long(at + 1 + n));
            at += 1 + n;
            subBlocks(block);
        } else {
            // An image block holds the 9 descriptor bytes after 0x2C, then a local table if flag
            // 0x80 of the packed byte is set, then the code size byte and the data sub-blocks.
            block.head.assign(b.begin() + long(at), b.begin() + long(at + 9));
            at += 9;
            if (block.head[8] & 0x80) {
                const size_t n = size_t(3) << ((block.head[8] & 7) + 1);
                block.table.assign(b.begin() + long(at), b.begin() + long(at + n));
                at += n;
            }
            block.codeSize = b[at++];
            subBlocks(block);
        }
        layout.blocks.push_back(block);
    }
    return layout;
}

// Returns pointers into layout.blocks, valid only while that layout lives unchanged.
std::vector<const TGifBlock*> imagesOf(const TGifLayout& layout) {
    std::vector<const TGifBlock*> images;
    for (const TGifBlock& block : layout.blocks)
        if (block.kind == 0x2C) images.push_back(&block);
    return images;
}

// Random frames of one size; with `sharedTable` all share one table.
std::unique_ptr<TTestFrames> randomFrames(std::mt19937& random, int32_t count, int32_t width, int32_t height,
                                          int32_t colours, bool sharedTable) {
    auto frames = std::make_unique<TTestFrames>(count, width, height);
    // One random table is drawn for all frames. When sharedTable is false, each frame replaces it
    // with its own. The fourth byte of each entry is 0.
    TRGBTable8 shared{};
    for (auto& e : shared)
        e = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    for (int32_t i = 1; i <= count; ++i) {
        TFrame& frame = *frames->array[size_t(i)];
        TRGBTable8 table = shared;
        if (!sharedTable)
            for (auto& e : table)
                e = TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        // About half the frames after the first copy the frame before and change one pixel, which
        // gives the writer small changed areas. The palette is set again after the copy so the
        // frame ends with this round's table.
        if (i > 1 && random() % 2 == 0) {
            // A small change of the frame before.
            frames->array[size_t(i - 1)]->copyTo(frame, 0, 0, width - 1, height - 1);
            frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
            const int32_t x = int32_t(random() % uint32_t(width)), y = int32_t(random() % uint32_t(height));
            frame.setPixel(x, y, uint8_t(random() % uint32_t(colours)));
            continue;
        }
        // Other frames are runs: each pixel starts a new run with chance 1 in 4, and indexes stay
        // below colours.
        uint8_t run = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (random() % 4 == 0) run = uint8_t(random() % uint32_t(colours));
                frame.setPixel(x, y, run);
            }
    }
    return frames;
}

TEST_F(TGifCodec, writtenFramesReadBackInTheirColours) {
    std::mt19937 random(23);
    for (int round = 0; round < 60; ++round) {
        const int32_t width = 1 + int32_t(random() % 70), height = 1 + int32_t(random() % 50);
        const int32_t count = 1 + int32_t(random() % 5);
        // 2 << (0..7) gives palettes of 2 to 256 colours.
        const int32_t colours = 2 << (random() % 8);
        const bool shared = random() % 2 == 0;
        const bool transparentUsed = random() % 3 == 0;
        const bool optimize = random() % 2 == 0;
        const bool minimize = random() % 2 == 0;
        auto frames = randomFrames(random, count, width, height, colours, shared);
        TDelays delays{};
        for (int32_t i = 1; i <= count; ++i)
            delays[size_t(i)] = uint16_t(random() % 5000);
        const int32_t transparent = transparentUsed ? int32_t(random() % uint32_t(colours)) : -1;
        const std::string file = path("written.gif");
        TGIFAnimExport writer;
        // After the frame range come whether transparency is used and its index, loop count 3,
        // then the minimize, optimize and shared flags.
        ASSERT_EQ(writer.save(file, frames->array, delays, 1, count, transparentUsed, transparent, 3,
                              minimize, optimize, shared),
                  "");
        const TReadGif read = readGif(file);
        ASSERT_EQ(read.error, "") << round;
        ASSERT_EQ(read.count, count);
        ASSERT_EQ(read.width, width);
        EXPECT_EQ(read.transparent, transparent);
        for (int32_t i = 1; i <= count; ++i) {
            const TFrame& expected = *frames->array[size_t(i)];
            const TFrame& got = *read.frames->array[size_t(i)];
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // A transparent pixel only has to keep the transparent index; its colour need
                    // not survive.
                    if (transparentUsed && expected.getPixel(x, y) == transparent) {
                        ASSERT_EQ(got.getPixel(x, y), transparent) << round << " frame " << i;
                        continue;
                    }
                    ASSERT_EQ(colourAt(got, x, y), colourAt(expected, x, y))
                        << "round " << round << " frame " << i << " at " << x << "," << y;
                    // An opaque pixel must never be mapped onto the transparent index.
                    if (transparentUsed) {
                        ASSERT_NE(got.getPixel(x, y), transparent);
                    }
                }
            // Delays are stored in hundredths, so 4567 reads back as 4560.
            EXPECT_EQ(read.delays[size_t(i)], delays[size_t(i)] / 10 * 10);
        }
    }
}

TEST_F(TGifCodec, fileLayoutOfTheWriter) {
    std::mt19937 random(5);
    auto frames = randomFrames(random, 2, 9, 4, 16, true);
    // Two identical frames without transparency.
    frames->array[1]->copyTo(*frames->array[2]);
    TDelays delays{};
    delays[1] = 1234;
    delays[2] = 70;
    const std::string file = path("layout.gif");
    TGIFAnimExport writer;
    // No transparency, loop count 0, neither minimize nor optimize, and a shared table.
    ASSERT_EQ(writer.save(file, frames->array, delays, 1, 2, false, -1, 0, false, false, true), "");
    std::vector<uint8_t> bytes = readFileBytes(file);
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    TGifLayout layout = parseLayout(bytes);
    EXPECT_TRUE(layout.trailer);
    // Screen width 9 and height 4 are stored little-endian at offsets 6 and 8.
    EXPECT_EQ(get16(bytes, 6), 9u);
    EXPECT_EQ(get16(bytes, 8), 4u);
    // 0x87 is the global table flag 0x80 plus size bits 7, giving 3 << 8 = 768 bytes.
    EXPECT_EQ(layout.screen[4], 0x87); // a global table of 256 entries
    EXPECT_EQ(layout.screen[5], 0xFF); // the background byte of transparent colour -1
    EXPECT_EQ(layout.global.size(), 768u);
    ASSERT_GE(layout.blocks.size(), 1u);
    // Repeat count 0: no application extension; first the comment.
    EXPECT_EQ(layout.blocks[0].label, 0xFE);
    EXPECT_EQ(std::string(layout.blocks[0].head.begin(), layout.blocks[0].head.end()),
              "Created with Quillavine");
    auto images = imagesOf(layout);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(get16(images[0]->head, 4), 9u);
    // The second image is the small box of an unchanged frame: 3 x 2 at (0, 0).
    EXPECT_EQ(get16(images[1]->head, 0), 0u);
    EXPECT_EQ(get16(images[1]->head, 2), 0u);
    EXPECT_EQ(get16(images[1]->head, 4), 3u);
    EXPECT_EQ(get16(images[1]->head, 6), 2u);
    EXPECT_EQ(images[1]->head[8], 0); // no local table with the global one
    // Each graphic control must be 4 bytes with packed byte 0x02: disposal 0, no transparent flag,
    // only the user input bit set. Delays 1234 and 70 become 123 and 7 hundredths.
    int controls = 0;
    for (const TGifBlock& block : layout.blocks)
        if (block.label == 0xF9) {
            ASSERT_EQ(block.head.size(), 4u);
            EXPECT_EQ(block.head[0], 0x02);
            EXPECT_EQ(get16(block.head, 1), controls == 0 ? 123u : 7u);
            ++controls;
        }
    EXPECT_EQ(controls, 2);

    // With transparency, a loop count and optimised colours: every image
    // covers the frame, disposal 2, local tables.
    frames->array[2]->setPixel(4, 2, 9);
    // Transparent index 3, loop count 5 and optimised colours.
    ASSERT_EQ(writer.save(file, frames->array, delays, 1, 2, true, 3, 5, false, true, true), "");
    layout = parseLayout(readFileBytes(file));
    // Optimised colours drop the global table, and the background byte carries transparent index
    // 3.
    EXPECT_EQ(layout.screen[4] & 0x80, 0);
    EXPECT_EQ(layout.screen[5], 3);
    ASSERT_GE(layout.blocks.size(), 2u);
    EXPECT_EQ(layout.blocks[0].label, 0xFF);
    EXPECT_EQ(std::string(layout.blocks[0].head.begin(), layout.blocks[0].head.end()), "NETSCAPE2.0");
    // Sub-block id 1, then loop count 5 as a little-endian 16-bit value.
    EXPECT_EQ(layout.blocks[0].data, (std::vector<uint8_t>{1, 5, 0}));
    EXPECT_EQ(layout.blocks[1].label, 0xFE);
    for (const TGifBlock& block : layout.blocks)
        if (block.label == 0xF9) {
            // 0x0B is disposal 2 (0x08), plus the user input bit 0x02, plus the transparent flag
            // 0x01; byte 3 is transparent index 3.
            EXPECT_EQ(block.head[0], 0x0B);
            EXPECT_EQ(block.head[3], 3);
        }
    // Taken again because the earlier pointers pointed into the layout that was just replaced.
    images = imagesOf(layout);
    ASSERT_EQ(images.size(), 2u);
    for (const TGifBlock* image : images) {
        EXPECT_EQ(get16(image->head, 4), 9u);
        EXPECT_EQ(get16(image->head, 6), 4u);
        EXPECT_EQ(image->head[8] & 0x80, 0x80);
    }
}

// The codes of an image's data, read with the widths a decoder uses; each
// with the width it was read at and the next free code at that point.
struct TReadCode {
    int code, width, next;
};

// Reads codes least significant bit first, as a decoder does. Width starts at d + 1 and next at
// clear + 2; the first code after a clear adds no entry, and each later code adds one. Width grows
// when next reaches 1 << width, up to 12, and next stops at 4096. With d = 2 the fourth code after
// a clear is read at 4 bits. Reading stops at the end code or when too few bits remain.
std::vector<TReadCode> readCodes(const std::vector<uint8_t>& data, int d) {
    std::vector<TReadCode> codes;
    const int clear = 1 << d;
    int width = d + 1, next = clear + 2;
    bool first = true;
    size_t bit = 0;
    while (bit + size_t(width) <= data.size() * 8) {
        int code = 0;
        for (int k = 0; k < width; ++k, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        // Each code is recorded with the width and next as they stood before this code's update.
        codes.push_back({code, width, next});
        if (code == clear) {
            width = d + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (code == clear + 1) break;
        if (!first && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        first = false;
    }
    return codes;
}

TEST_F(TGifCodec, encoderCodeWidthsClearsAndSubBlocks) {
    std::mt19937 random(31);
    for (const int d : {2, 5, 8}) {
        std::vector<uint8_t> pixels(size_t(300) * 200);
        for (uint8_t& p : pixels)
            p = uint8_t(random() % (1u << d));
        std::vector<uint8_t> out;
        // Random pixels at code sizes 2, 5 and 8 fill the table quickly, so clears must appear in
        // a 300 x 200 picture.
        TGIFAnimExport::encodeImage(pixels.data(), 300, 200, 300, d, out);
        // The output's first byte is the minimum code size d.
        ASSERT_EQ(out[0], d);
        // Sub-blocks of 253 or 254 bytes, the last fewer, then the terminator.
        std::vector<uint8_t> data;
        size_t at = 1;
        std::vector<size_t> sizes;
        while (out.at(at) != 0) {
            sizes.push_back(out[at]);
            data.insert(data.end(), out.begin() + long(at + 1), out.begin() + long(at + 1 + out[at]));
            at += 1 + out[at];
        }
        // The zero terminator must be the last byte of the output.
        EXPECT_EQ(at + 1, out.size());
        ASSERT_GE(sizes.size(), 3u);
        for (size_t k = 0; k + 1 < sizes.size(); ++k)
            EXPECT_TRUE(sizes[k] == 253 || sizes[k] == 254) << k << ": " << sizes[k];
        EXPECT_LE(sizes.back(), 254u);
        const std::vector<TReadCode> codes = readCodes(data, d);
        ASSERT_FALSE(codes.empty());
        // The stream opens with a clear code read at the initial width.
        EXPECT_EQ(codes.front().code, 1 << d);
        EXPECT_EQ(codes.front().width, d + 1);
        int clears = 0, widest = 0;
        for (size_t k = 1; k < codes.size(); ++k) {
            widest = std::max(widest, codes[k].width);
            if (codes[k].code != (1 << d)) continue;
            ++clears;
            // Only when the table is full, read at 12 bits.
            EXPECT_EQ(codes[k].width, 12);
            EXPECT_EQ(codes[k].next, 4096);
            ASSERT_LT(k + 1, codes.size());
            // After a clear, the width drops back to d + 1.
            EXPECT_EQ(codes[k + 1].width, d + 1);
        }
        EXPECT_GE(clears, 1);
        EXPECT_EQ(widest, 12);
        // The last code is the end code, clear + 1.
        EXPECT_EQ(codes.back().code, (1 << d) + 1);
        // And the whole stream decodes to the pixels.
        std::vector<uint8_t> back;
        int64_t produced = 0;
        ASSERT_EQ(decodeGifImageData(out.data(), out.size(), 300, 200, back, produced), "");
        EXPECT_EQ(back, pixels);
    }
}

TEST_F(TGifCodec, lzwRoundTripOverRandomPictures) {
    std::mt19937 random(41);
    for (int round = 0; round < 200; ++round) {
        const int32_t width = 1 + int32_t(random() % 300), height = 1 + int32_t(random() % 40);
        // Code sizes range from 2 to 8.
        const int d = 2 + int(random() % 7);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        uint8_t run = 0;
        // change ranges from 1 to 50 and sets the mean run length. With 1 every pixel is redrawn;
        // with 50 the long runs build long strings.
        const uint32_t change = 1 + random() % 50;
        for (uint8_t& p : pixels) {
            if (random() % change == 0) run = uint8_t(random() % (1u << d));
            p = run;
        }
        std::vector<uint8_t> out;
        TGIFAnimExport::encodeImage(pixels.data(), width, height, width, d, out);
        std::vector<uint8_t> back;
        int64_t produced = 0;
        ASSERT_EQ(decodeGifImageData(out.data(), out.size(), width, height, back, produced), "");
        ASSERT_EQ(back, pixels) << round;
    }
}

TEST_F(TGifCodec, writeErrorsComeBackAsTheResult) {
    std::mt19937 random(2);
    auto frames = randomFrames(random, 2, 40, 30, 200, false);
    TDelays delays{};
    TGIFAnimExport writer;
    // On Linux every write to /dev/full fails for lack of space, and the save must return a text
    // containing the write-failure message.
    const std::string error =
        writer.save("/dev/full", frames->array, delays, 1, 2, false, -1, 1, false, false, false);
    EXPECT_NE(error.find(getText("STRING_CONST.001F")), std::string::npos) << error;
    // A disk that fills up: the error comes back and the old file stays whole.
    const std::string file = path("full.gif");
    writeFileBytes(file, {'o', 'l', 'd'});
    {
        // While limit is in scope the save runs out of room partway. The error must come back, and
        // afterwards the three-byte file must still hold "old", so a partial file never replaces
        // the target.
        TFileSizeLimit limit(200);
        const std::string full =
            writer.save(file, frames->array, delays, 1, 2, false, -1, 1, false, false, false);
        EXPECT_NE(full.find(getText("STRING_CONST.001F")), std::string::npos) << full;
    }
    EXPECT_EQ(readFileBytes(file), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

#ifdef QV_HAVE_GIFLIB

// giflib's reading of a file: the images with their descriptors and indexes.
struct TGiflibImage {
    int left, top, width, height;
    std::vector<uint8_t> indexes;
};

std::vector<TGiflibImage> giflibImages(const std::string& file, std::string& error) {
    std::vector<TGiflibImage> images;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &code);
    if (gif == nullptr) {
        error = "open";
        return images;
    }
    // DGifSlurp reads every image into memory. If it fails, error is set and no images are copied.
    if (DGifSlurp(gif) != GIF_OK) error = "slurp";
    for (int i = 0; i < gif->ImageCount && error.empty(); ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // RasterBits holds Width x Height indexes in row order.
        images.push_back(
            {image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width, image.ImageDesc.Height,
             std::vector<uint8_t>(image.RasterBits,
                                  image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height)});
    }
    // The file is closed, and giflib's structures freed, whether or not the slurp worked.
    DGifCloseFile(gif, &code);
    return images;
}

TEST_F(TGifCodec, giflibDecodesWhatWeWriteAndWeDecodeWhatGiflibWrites) {
    std::mt19937 random(61);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = 1 + int32_t(random() % 200), height = 1 + int32_t(random() % 100);
        // Three frames share one 256-colour table. They are written with no transparency, loop
        // count 0, and neither minimize nor optimize.
        auto frames = randomFrames(random, 3, width, height, 256, true);
        TDelays delays{};
        const std::string file = path("ours.gif");
        TGIFAnimExport writer;
        ASSERT_EQ(writer.save(file, frames->array, delays, 1, 3, false, -1, 0, false, false, true), "");
        std::string error;
        const std::vector<TGiflibImage> images = giflibImages(file, error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(images.size(), 3u);
        for (size_t i = 0; i < images.size(); ++i) {
            const TGiflibImage& image = images[i];
            // An image may cover only part of the frame, so giflib's index at (x, y) is compared
            // with the frame pixel at (left + x, top + y).
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    ASSERT_EQ(image.indexes[size_t(y * image.width + x)],
                              frames->array[i + 1]->getPixel(image.left + x, image.top + y))
                        << round << " image " << i;
        }
    }
    // giflib's encoder over random pictures, read by ours.
    for (int round = 0; round < 20; ++round) {
        const int width = 1 + int(random() % 300), height = 1 + int(random() % 60);
        // Bits range from 1 to 8, and the pixels are runs that change with chance 1 in 3.
        const int bits = 1 + int(random() % 8);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        uint8_t run = 0;
        for (uint8_t& p : pixels) {
            if (random() % 3 == 0) run = uint8_t(random() % (1u << bits));
            p = run;
        }
        const std::string file = path("giflib.gif");
        int code = 0;
        GifFileType* gif = EGifOpenFileName(file.c_str(), false, &code);
        ASSERT_NE(gif, nullptr);
        // A colour map of 1 << bits entries. Its colours play no part, since only indexes are
        // compared.
        ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
        for (int i = 0; i < (1 << bits); ++i)
            map->Colors[i] = GifColorType{GifByteType(i * 3), GifByteType(i * 5), GifByteType(i * 7)};
        // One image covers the whole screen and is written row by row, not interlaced.
        ASSERT_EQ(EGifPutScreenDesc(gif, width, height, bits, 0, map), GIF_OK);
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(EGifPutLine(gif, pixels.data() + size_t(y) * size_t(width), width), GIF_OK);
        EGifCloseFile(gif, &code);
        GifFreeMapObject(map);
        const TReadGif read = readGif(file);
        ASSERT_EQ(read.error, "");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(read.frames->array[1]->getPixel(x, y),
                          pixels[size_t(y) * size_t(width) + size_t(x)]);
    }
}

#endif

} // namespace gifCodecTest

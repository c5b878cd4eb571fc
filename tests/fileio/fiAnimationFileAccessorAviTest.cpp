// AVI videos: the frame rate and repetitions the writer derives from the
// delays (against a reference written from the rule; every delay kept), the delay a reader
// gives a frame rate, the 24-bit frame picture; videos that ffmpeg makes
// (uncompressed 24 and 8 bits, FFV1, PNG, Motion JPEG, MPEG-4) open as
// the frames ffmpeg decodes; videos written here decode in ffmpeg to our
// frames with the frame count and rate right; the compressor choice, its
// cancellation and the options kept with the project; damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "fileio/Dib24.h"
#include "fileio/fiAnimationFileAccessorAvi.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apAviFile.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

namespace aviAccessorTest {

namespace fs = std::filesystem;
using namespace qv;
using namespace qvtest;

// The container type of the colour frames; each colour frame below is looked up with it, and the
// alpha frames use fctAlpha instead.
const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;

// ---------------------------------------------------------------------------
// Frame rate and repetitions

// The rule written out again: the largest time that divides every set
// delay (counted down), at least 20 ms.
int32_t referenceFrameTime(const std::vector<int32_t>& delays) {
    // Zero delays count as unset and are skipped, so smallest is the least positive delay, or
    // stays 0 when no delay is set.
    int32_t smallest = 0;
    for (int32_t d : delays)
        if (d > 0 && (smallest == 0 || d < smallest)) smallest = d;
    // Counts down from the smallest delay and keeps the first time that divides every set delay.
    // For {30, 90}: 30 divides 90, so 30. For {100, 101}: no time from 100 down to 20 divides 101,
    // so the loop ends and 20 is returned. When smallest is 0 or below 20, as in {10, 15}, the
    // loop never runs.
    for (int32_t t = smallest; t >= 20; --t)
        if (std::all_of(delays.begin(), delays.end(), [t](int32_t d) { return d == 0 || d % t == 0; }))
            return t;
    // The floor of 20 ms, that is 50 frames a second.
    return 20;
}

// Frame numbers start at 1, so delay i goes into slot i + 1. Slot 0 and the slots past the list
// stay zero from the value-initialised table.
TDelays delayTable(const std::vector<int32_t>& delays) {
    TDelays table{};
    for (size_t i = 0; i < delays.size(); ++i)
        table[i + 1] = uint16_t(delays[i]);
    return table;
}

// Rate over scale is the frames per second, 1000 / frame time. For {30, 90}: frame time 30 gives
// 1000/30 = 100/3, so rate 100 and scale 3, and 90 ms is 3 repetitions. For {100, 101}: frame time
// 20 gives 50/1, and both 100/20 and 101/20 come to 5 repetitions.
TEST(TAVIFrameTiming, delaysGiveTheFrameRateAndTheRepetitions) {
    struct TCase {
        std::vector<int32_t> delays;
        int32_t rate, scale;
        std::vector<int32_t> repetitions;
    };
    const std::vector<TCase> cases{
        {{100, 100, 200}, 10, 1, {1, 1, 2}},
        // 50 ms stays 50 ms: 20 frames a second, each frame once.
        {{50, 50}, 20, 1, {1, 1}},
        {{40, 40, 40}, 25, 1, {1, 1, 1}},
        // No delay set, and delays below what 50 frames a second can show.
        {{0, 0}, 50, 1, {1, 1}},
        {{10, 15}, 50, 1, {1, 1}},
        {{0, 100}, 10, 1, {1, 1}},
        // Times that do not divide a second: a rate of whole frames per
        // three seconds, or slower than a frame a second.
        {{30, 90}, 100, 3, {1, 3}},
        {{1500, 1500}, 2, 3, {1, 1}},
        {{1000, 3000}, 1, 1, {1, 3}},
        // A delay no common time above 20 ms divides: the nearest counts.
        {{100, 101}, 50, 1, {5, 5}},
    };
    for (const TCase& c : cases) {
        // The frame range is 1 to the number of delays, so every listed delay is inside it.
        const auto timing = TAVI::computeFrameTiming(delayTable(c.delays), 1, int32_t(c.delays.size()));
        EXPECT_EQ(timing.rate, c.rate) << "delays " << c.delays[0] << ", " << c.delays[1];
        EXPECT_EQ(timing.scale, c.scale) << "delays " << c.delays[0] << ", " << c.delays[1];
        for (size_t i = 0; i < c.delays.size(); ++i)
            EXPECT_EQ(TAVI::repetitionsFor(uint16_t(c.delays[i]), timing.frameTime), c.repetitions[i])
                << "frame " << i + 1 << " of delays " << c.delays[0] << ", " << c.delays[1];
    }
}

// The seed is fixed, so the 400 rounds are the same each run. About four in five delays are
// multiples (0 to 8) of one unit, so most rounds have a large common time, while the rest are
// arbitrary 16-bit values.
TEST(TAVIFrameTiming, repeatedFramesKeepEveryDelayThatFiftyFramesASecondCanShow) {
    std::mt19937 random(4711);
    for (int round = 0; round < 400; ++round) {
        std::vector<int32_t> delays(1 + random() % 12);
        const int32_t unit = 1 + int32_t(random() % 300);
        for (int32_t& d : delays)
            d = random() % 5 == 0 ? int32_t(random() % 65536) : unit * int32_t(random() % 9);
        for (int32_t& d : delays)
            d = std::min(d, 65535);
        // Only the frames of the range count.
        TDelays table = delayTable(delays);
        // Slots outside the range get small delays that would pull the frame time down to the 20
        // ms floor if they were read. The reference sees only the range, so the next check fails
        // whenever they leak in.
        table[0] = 7;
        table[delays.size() + 1] = 3;
        const auto timing = TAVI::computeFrameTiming(table, 1, int32_t(delays.size()));
        ASSERT_EQ(timing.frameTime, referenceFrameTime(delays)) << "round " << round;
        // Checked in integers so no rounding hides an error: frame time 30 with rate 100 and scale
        // 3 gives 100 × 30 = 1000 × 3.
        ASSERT_EQ(int64_t(timing.rate) * timing.frameTime, int64_t(1000) * timing.scale) << "round " << round;
        for (int32_t d : delays)
            if (d > 0 && timing.frameTime > 20) {
                ASSERT_EQ(TAVI::repetitionsFor(uint16_t(d), timing.frameTime) * timing.frameTime, d)
                    << "round " << round << " delay " << d;
            }
    }
}

// The delay is 1000 × scale / rate, rounded to the nearest millisecond. 25/1 gives 40. 25/2 gives
// 2000/25 = 80. 30000/1001 gives 33.37, so 33.
TEST(TAVIFrameTiming, aFrameRateGivesTheNearestDelay) {
    EXPECT_EQ(TAVI::delayFromRate(25, 1), 40);
    EXPECT_EQ(TAVI::delayFromRate(10, 1), 100);
    // 12.5 and 29.97 frames per second: the nearest whole milliseconds.
    EXPECT_EQ(TAVI::delayFromRate(25, 2), 80);
    EXPECT_EQ(TAVI::delayFromRate(30000, 1001), 33);
    // Slower than a frame a second, and a header without a rate.
    EXPECT_EQ(TAVI::delayFromRate(1, 2), 2000);
    // A zero rate or a zero scale gives the 100 ms default instead of a division by zero.
    EXPECT_EQ(TAVI::delayFromRate(0, 1), 100);
    EXPECT_EQ(TAVI::delayFromRate(1, 0), 100);
    // One frame in a million seconds would be 10^9 ms, so the result is held at 65535, the largest
    // value a uint16_t delay can hold.
    EXPECT_EQ(TAVI::delayFromRate(1, 1000000), 65535);
}

TEST(TAVI, errorCodesHaveTheirTexts) {
    // Success maps to an empty text, which is how the accessor's methods below report no error.
    // Any unknown code falls back to the text of AVIERR_ERROR.
    EXPECT_EQ(TAVI::getAviErrorText(AVIERR_OK), "");
    EXPECT_EQ(TAVI::getAviErrorText(AVIERR_UNSUPPORTED), getText("STRING_CONST.100D"));
    EXPECT_EQ(TAVI::getAviErrorText(AVIERR_NODATA), getText("STRING_CONST.101B"));
    EXPECT_EQ(TAVI::getAviErrorText(AVIERR_USERABORT), getText("STRING_CONST.101E"));
    EXPECT_EQ(TAVI::getAviErrorText(AVIERR_ERROR), getText("STRING_CONST.101F"));
    EXPECT_EQ(TAVI::getAviErrorText(0x12345678), getText("STRING_CONST.101F"));
}

// ---------------------------------------------------------------------------
// The frame picture

TEST(TDIB24, rowsAreStoredBottomUpInWholeWordsWithTheHeaderBefore) {
    // A new picture is 16 pixels wide before any Resize.
    TDIB24 dib;
    EXPECT_EQ(dib.getWidth(), 16);
    ASSERT_TRUE(dib.Resize(30, 10));
    // Width 30 is stored as 32, and each row holds 32 × 3 = 96 bytes, a whole number of 4-byte
    // words. The image size is 96 × 10 rows.
    EXPECT_EQ(dib.getStoredWidth(), 32);
    EXPECT_EQ(dib.getRowBytes(), 96);
    EXPECT_EQ(dib.getImageSize(), 96 * 10);
    const uint8_t* header = dib.getBitmapInfo();
    // Reads a little-endian 32-bit field of the header, which follows the Windows BITMAPINFOHEADER
    // layout.
    auto le32 = [header](int at) {
        return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
               uint32_t(header[at + 3]) << 24;
    };
    // The header size is 40, the width is 30, and the height is 10, positive. A positive height
    // marks bottom-up rows in that format.
    EXPECT_EQ(le32(0), 40u);
    EXPECT_EQ(le32(4), 30u);
    EXPECT_EQ(le32(8), 10u);
    // One plane, 24 bits per pixel, compression 0 (uncompressed RGB), and an image size of 960
    // bytes, matching getImageSize.
    EXPECT_EQ(header[12], 1);
    EXPECT_EQ(header[14], 24);
    EXPECT_EQ(le32(16), 0u);
    EXPECT_EQ(le32(20), 960u);
    // The pixels begin 44 bytes after the start of the header, and rows follow at 96-byte steps.
    // Rows outside 0 to 9 give nullptr rather than a pointer past the buffer.
    EXPECT_EQ(dib.ScanLine(0), header + 44);
    EXPECT_EQ(dib.ScanLine(9), header + 44 + 9 * 96);
    EXPECT_EQ(dib.ScanLine(10), nullptr);
    EXPECT_EQ(dib.ScanLine(-1), nullptr);
    // The padding of a new picture is black.
    EXPECT_EQ(dib.ScanLine(3)[93], 0);
    // The same size keeps the pixels; a size that cannot be had changes nothing.
    dib.ScanLine(2)[5] = 77;
    EXPECT_TRUE(dib.Resize(30, 10));
    EXPECT_EQ(dib.ScanLine(2)[5], 77);
    // A zero width is refused. So is 40000 × 40000, which would need about 4.8 GB. Both failures
    // leave the width and the pixels as they were.
    EXPECT_FALSE(dib.Resize(0, 10));
    EXPECT_FALSE(dib.Resize(40000, 40000));
    EXPECT_EQ(dib.getWidth(), 30);
    EXPECT_EQ(dib.ScanLine(2)[5], 77);
}

// ---------------------------------------------------------------------------
// Files against ffmpeg

// A scripted compressor choice: the answer's options, or a cancel.
class TScriptedChoice : public IAviCompressorChoice {
public:
    // Counts each call and records the options it was offered. On cancel it returns false and
    // leaves the options unchanged; otherwise it replaces them with the scripted answer.
    bool chooseCompressor(TAVICompressOptions& options) override {
        ++asked;
        proposed = options;
        if (cancel) return false;
        options = answer;
        return true;
    }
    TAVICompressOptions answer;
    TAVICompressOptions proposed;
    bool cancel = false;
    int asked = 0;
};

// Each test gets a scratch folder. SetUp finds ffmpeg and ffprobe, each path empty when the
// program is absent, and installs FChoice as the compressor choice. TearDown removes it so the
// choice does not outlive the fixture that owns it.
class TAviFiles : public TScratchFolderTest {
protected:
    TAviFiles() : TScratchFolderTest("qv_avi") {}
    void SetUp() override {
        FFfmpeg = findProgram("ffmpeg");
        FFfprobe = findProgram("ffprobe");
        setAviCompressorChoice(&FChoice);
    }
    void TearDown() override { setAviCompressorChoice(nullptr); }

    // Tests that need the peer programs skip unless both were found.
    bool havePeers() const { return !FFfmpeg.empty() && !FFfprobe.empty(); }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // Frames of a few colours: blocks that move from frame to frame.
    std::vector<uint8_t> sourceRgb(int32_t width, int32_t height, int32_t frames) const {
        // The frames use only six colours, which lets lossless round trips compare byte for byte.
        static const uint8_t colours[6][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 40},
                                              {20, 180, 60}, {30, 60, 220},   {240, 200, 20}};
        std::vector<uint8_t> rgb;
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // Blocks of 4 × 4 pixels shift two pixels to the right per frame. At x = 0, y
                    // = 0 the colour is black in frame 0 and white in frame 2, since (0 + 4) / 4 =
                    // 1.
                    const int c = ((x + 2 * f) / 4 + y / 4) % 6;
                    rgb.insert(rgb.end(), colours[c], colours[c] + 3);
                }
        return rgb;
    }

    // An AVI that ffmpeg makes from the frames; empty when it fails.
    std::string ffmpegAvi(const std::string& name, const std::vector<uint8_t>& rgb, int32_t width,
                          int32_t height, const std::string& rate, const std::vector<std::string>& codec) {
        // The frames go to a raw file beside the output. ffmpeg reads it as rgb24 at the given
        // size and rate. The codec arguments come after the input, so they apply to the output.
        const std::string raw = path(name + ".rgb");
        writeFileBytes(raw, rgb);
        std::vector<std::string> arguments{
            "-v",    "error",    "-y",
            "-f",    "rawvideo", "-pix_fmt",
            "rgb24", "-s",       std::to_string(width) + "x" + std::to_string(height),
            "-r",    rate,       "-i",
            raw};
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        arguments.push_back(path(name));
        return runProgram(FFfmpeg, arguments) == 0 ? path(name) : std::string();
    }

    // ffmpeg's decode of a video as RGB bytes, all frames one after another.
    std::vector<uint8_t> ffmpegDecode(const std::string& file) {
        // Any ffmpeg failure gives an empty vector, which the callers' size checks then catch.
        const std::string out = file + ".decoded.rgb";
        if (runProgram(FFfmpeg,
                       {"-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", out}) != 0)
            return {};
        return readFileBytes(out);
    }

    // ffprobe's count of decoded frames and the stream's frame rate.
    bool ffprobeStream(const std::string& file, int64_t& frames, std::string& rate) {
        const std::string out = file + ".probe";
        // -count_frames makes ffprobe decode the stream, so nb_read_frames is the number of frames
        // that really decode. The output is key=value lines written to a file beside the video.
        const int code = runProgram(FFfprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                               "-show_entries", "stream=nb_read_frames,r_frame_rate", "-of",
                                               "default=noprint_wrappers=1", "-o", out, file});
        if (code != 0) return false;
        std::ifstream in(out);
        std::string line;
        // frames starts at -1, so output without an nb_read_frames line makes the call fail. 15
        // and 13 are the lengths of the two key prefixes. The rate is kept as ffprobe's fraction
        // text, such as "5/1".
        frames = -1;
        while (std::getline(in, line)) {
            if (line.rfind("nb_read_frames=", 0) == 0) frames = std::stoll(line.substr(15));
            if (line.rfind("r_frame_rate=", 0) == 0) rate = line.substr(13);
        }
        return frames >= 0;
    }

    // Our read of a file into a project of its size, as File > Load
    // Animation does.
    struct TRead {
        // Empty on success. planes stays null when getFileInfo failed, which the huge-header test
        // relies on.
        std::string error;
        int32_t width = 0, height = 0, frames = 0;
        std::unique_ptr<TFramePlanes> planes;
        std::unique_ptr<TProject> project = std::make_unique<TProject>();
    };
    // The first pass, with no project, learns the size and frame count. The planes are then made
    // to fit, with at least one frame. The project is attached only before loadAnimation, and the
    // tests read the loaded delays from it.
    TRead readOurs(const std::string& file) {
        TRead read;
        TAnimationFileAccessorAvi accessor;
        accessor.setProject(nullptr);
        accessor.reset();
        accessor.setFilename(file);
        read.error = accessor.getFileInfo();
        if (!read.error.empty()) return read;
        read.width = accessor.getWidth();
        read.height = accessor.getHeight();
        read.frames = accessor.getNumberOfFrames();
        read.planes = makeFlcPlanes(read.width, read.height, std::max(read.frames, 1), false);
        accessor.setProject(read.project.get());
        read.error = accessor.loadAnimation(*read.planes);
        return read;
    }

    // colourAt gives the colour as 0xRRGGBB, so the shifts split it into red, green and blue. The
    // bytes come out in ffmpeg's rgb24 order, frames 1 to count, rows top to bottom, so the
    // vectors compare directly.
    static std::vector<uint8_t> framesAsRgb(const TFramePlanes& planes, int32_t count) {
        std::vector<uint8_t> rgb;
        for (int32_t f = 1; f <= count; ++f) {
            const TFrame& frame = *planes.getFrame(kColor, f);
            for (int32_t y = 0; y < frame.getHeight(); ++y)
                for (int32_t x = 0; x < frame.getWidth(); ++x) {
                    const uint32_t c = colourAt(frame, x, y);
                    rgb.push_back(uint8_t(c >> 16));
                    rgb.push_back(uint8_t(c >> 8));
                    rgb.push_back(uint8_t(c));
                }
        }
        return rgb;
    }

    // Writes the planes as an AVI with the compressor code, through the
    // accessor as File > Save Animation As does.
    std::string writeOurs(const std::string& file, TFramePlanes& planes, TProject* project,
                          uint32_t compressor, int32_t quality = -1) {
        // The answer is reset on each call, so an earlier write's options do not carry over. A
        // quality of -1 is the default when none is given.
        FChoice.answer = TAVICompressOptions{};
        FChoice.answer.fccHandler = compressor;
        FChoice.answer.dwQuality = quality;
        TAnimationFileAccessorAvi accessor;
        accessor.reset();
        accessor.setFilename(file);
        accessor.setProject(project);
        // Returns an empty string on success, or the error text.
        return accessor.writeAnimation(planes);
    }

    std::string FFfmpeg;
    std::string FFfprobe;
    TScriptedChoice FChoice;
};

// Compares only the common length; the callers assert the sizes separately.
int32_t maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int32_t worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int32_t(a[i]) - int32_t(b[i])));
    return worst;
}

double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += std::abs(int32_t(a[i]) - int32_t(b[i]));
    // Divides by a's length and gives 0 for an empty a.
    return a.empty() ? 0 : sum / double(a.size());
}

// Each file is compared with ffmpeg's own decode of that same file, not with the source. Lossy
// codecs therefore face the same decoded pixels.
TEST_F(TAviFiles, videosMadeByFfmpegOpenAsTheFramesItDecodes) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    struct TCase {
        const char* name;
        std::vector<std::string> codec;
        bool lossless;
    };
    const std::vector<TCase> cases{
        {"raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, true},
        {"pal8.avi", {"-pix_fmt", "pal8", "-c:v", "rawvideo"}, true},
        {"ffv1.avi", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, true},
        {"png.avi", {"-c:v", "png", "-pix_fmt", "rgb24"}, true},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj444p"}, false},
        {"mpeg4.avi", {"-c:v", "mpeg4", "-q:v", "2"}, false},
    };
    const int32_t width = 30, height = 14, frames = 5;
    const std::vector<uint8_t> source = sourceRgb(width, height, frames);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 25 frames a second, which should read back as 40 ms per frame.
        const std::string file = ffmpegAvi(c.name, source, width, height, "25", c.codec);
        ASSERT_FALSE(file.empty()) << "ffmpeg could not write " << c.name;
        const std::vector<uint8_t> decoded = ffmpegDecode(file);
        ASSERT_EQ(decoded.size(), source.size());
        TRead read = readOurs(file);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        ASSERT_EQ(read.frames, frames);
        const std::vector<uint8_t> ours = framesAsRgb(*read.planes, frames);
        if (c.lossless) {
            EXPECT_EQ(ours, decoded);
        } else {
            // Reduced to a palette: the nearest colours of ffmpeg's decode.
            EXPECT_LE(maxDifference(ours, decoded), 48);
            EXPECT_LE(meanDifference(ours, decoded), 4.0);
        }
        for (int32_t f = 1; f <= frames; ++f)
            EXPECT_EQ(read.project->delays[size_t(f)], 40) << "frame " << f;
    }
}

// ffmpeg makes an eight-bit paletted file at 10 frames a second from the six-colour frames.
TEST_F(TAviFiles, anEightBitVideoKeepsItsPaletteAndIndexes) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    const int32_t width = 16, height = 8, frames = 3;
    const std::string file = ffmpegAvi("pal.avi", sourceRgb(width, height, frames), width, height, "10",
                                       {"-pix_fmt", "pal8", "-c:v", "rawvideo"});
    ASSERT_FALSE(file.empty());
    TRead read = readOurs(file);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.frames, frames);
    EXPECT_EQ(framesAsRgb(*read.planes, frames), ffmpegDecode(file));
    // Ten frames a second: 100 ms each.
    EXPECT_EQ(read.project->delays[1], 100);
    // The file's table as it stands: ffmpeg's eight-bit conversion holds more
    // entries than the picture uses, all of them kept in place.
    const TFrame& first = *read.planes->getFrame(kColor, 1);
    // Counts entries 1 to 255 that differ from entry 0. More than 6 means the table holds entries
    // beyond the colours the frames use, so it was kept as stored and not rebuilt from the pixels.
    int32_t distinct = 0;
    for (int32_t i = 1; i < 256; ++i)
        if (!(first.getRgbTableEntry(uint8_t(i)) == first.getRgbTableEntry(0))) ++distinct;
    EXPECT_GT(distinct, 6);
}

TEST_F(TAviFiles, aSixteenBitVideoGivesEachFiveBitLevelTimesEight) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    // Words of 5-5-5 bits (blue lowest), full and empty levels and a middle
    // one, the top bit set now and then: it carries nothing. Level 31 is 248,
    // not 255.
    const int32_t width = 9, height = 5, frames = 2;
    // Includes 0xFFFF and 0x8000, whose top bit must be ignored: 0x8000 reads as black.
    const uint16_t choices[] = {0x0000, 0x7FFF, 0x001F, 0x03E0, 0x7C00, 0xFFFF, 0x8000, 0x2D4A};
    std::vector<uint8_t> words;
    std::vector<uint8_t> expected;
    std::mt19937 random(16);
    for (int32_t i = 0; i < width * height * frames; ++i) {
        // Each word is stored low byte first, as rgb555le expects. Red is bits 10 to 14, green 5
        // to 9 and blue 0 to 4, each times 8. For 0x2D4A: red 11 gives 88, green 9 gives 72, and
        // blue 10 gives 80.
        const uint32_t word = choices[random() % 8];
        words.push_back(uint8_t(word));
        words.push_back(uint8_t(word >> 8));
        expected.push_back(uint8_t(((word >> 10) & 0x1F) * 8));
        expected.push_back(uint8_t(((word >> 5) & 0x1F) * 8));
        expected.push_back(uint8_t((word & 0x1F) * 8));
    }
    writeFileBytes(path("words.raw"), words);
    ASSERT_EQ(
        runProgram(FFfmpeg, {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb555le", "-s", "9x5", "-r",
                             "25", "-i", path("words.raw"), "-c:v", "rawvideo", path("words.avi")}),
        0);
    TRead read = readOurs(path("words.avi"));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.frames, frames);
    EXPECT_EQ(framesAsRgb(*read.planes, frames), expected);
}

// Each frame gets its own random palette and random runs of indexes, so palette changes between
// frames must survive the writer.
TEST_F(TAviFiles, ourVideosDecodeInFfmpegToOurFramesAtTheirRate) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    std::mt19937 random(77);
    const int32_t width = 23, height = 9, frames = 4;
    auto planes = makeFlcPlanes(width, height, frames, false);
    for (int32_t f = 1; f <= frames; ++f) {
        TFrame& frame = *planes->getFrame(kColor, f);
        frame.setPalette(distinctTable(random), TFramePaletteStorageMode::fpsOverrideBackup);
        fillWithRuns(frame, random, 40);
    }
    const std::vector<uint8_t> ours = framesAsRgb(*planes, frames);
    struct TCase {
        uint32_t code;
        bool lossless;
    };
    std::vector<TCase> cases;
    // Tries every compressor the build offers, and at least three must be there.
    for (const TAviCompressor& compressor : availableAviCompressors())
        cases.push_back({compressor.fccHandler, compressor.lossless});
    ASSERT_GE(cases.size(), 3u);
    for (const TCase& c : cases) {
        const TAviCompressor* compressor = findAviCompressor(c.code);
        ASSERT_NE(compressor, nullptr);
        SCOPED_TRACE(compressor->name);
        TProject project;
        // Without expansion each frame is written once. With 200 ms per frame, ffprobe must report
        // 4 frames at "5/1".
        project.getProjectSettings().setExpandDelayForAVI(false);
        for (int32_t f = 1; f <= frames; ++f)
            project.delays[size_t(f)] = 200;
        // The numeric compressor code in the name keeps each compressor's file apart.
        const std::string file = path("ours" + std::to_string(c.code) + ".avi");
        // Quality 10000 is passed as the dwQuality of the scripted answer.
        ASSERT_EQ(writeOurs(file, *planes, &project, c.code, 10000), "");
        int64_t count = 0;
        std::string rate;
        ASSERT_TRUE(ffprobeStream(file, count, rate));
        EXPECT_EQ(count, frames);
        EXPECT_EQ(rate, "5/1");
        const std::vector<uint8_t> decoded = ffmpegDecode(file);
        ASSERT_EQ(decoded.size(), ours.size());
        if (c.lossless) {
            EXPECT_EQ(decoded, ours);
        } else {
            // Lossy compressors are held only to an average difference of 24 per colour byte.
            EXPECT_LE(meanDifference(decoded, ours), 24.0);
        }
        // And back through our reader: the same frames where nothing is lost.
        TRead read = readOurs(file);
        ASSERT_EQ(read.error, "");
        ASSERT_EQ(read.frames, frames);
        EXPECT_EQ(read.width, width);
        if (c.lossless) {
            EXPECT_EQ(framesAsRgb(*read.planes, frames), ours);
        }
        // Reading 5 frames a second back gives 200 ms again.
        EXPECT_EQ(read.project->delays[1], 200);
    }
}

// Delays 100, 100 and 200 share a time of 100 ms, so the rate is 10 a second. The 200 ms frame is
// written twice, giving 4 frames.
TEST_F(TAviFiles, expandedDelaysRepeatFramesAtTheCommonRate) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    const int32_t width = 8, height = 4;
    auto planes = makeFlcPlanes(width, height, 3, false);
    for (int32_t f = 1; f <= 3; ++f)
        planes->getFrame(kColor, f)->fill(uint8_t(f * 40));
    TProject project;
    project.getProjectSettings().setExpandDelayForAVI(true);
    project.delays[1] = 100;
    project.delays[2] = 100;
    project.delays[3] = 200;
    const std::string file = path("expanded.avi");
    // Uncompressed DIB, so the decode must match exactly.
    ASSERT_EQ(writeOurs(file, *planes, &project, aviFourCC('D', 'I', 'B', ' ')), "");
    int64_t count = 0;
    std::string rate;
    ASSERT_TRUE(ffprobeStream(file, count, rate));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(rate, "10/1");
    const std::vector<uint8_t> decoded = ffmpegDecode(file);
    const std::vector<uint8_t> frames = framesAsRgb(*planes, 3);
    const size_t one = size_t(width) * height * 3;
    ASSERT_EQ(decoded.size(), 4 * one);
    std::vector<uint8_t> expected(frames.begin(), frames.end());
    // The expected video is the three frames, then the last frame's bytes once more.
    expected.insert(expected.end(), frames.end() - std::ptrdiff_t(one), frames.end());
    EXPECT_EQ(decoded, expected);
}

TEST_F(TAviFiles, theChoiceIsAskedOnceAndKeptWithTheProject) {
    auto planes = makeFlcPlanes(6, 5, 2, false);
    TProject project;
    // The project's options are set but not marked as defined, so the writer still asks.
    project.AviCompressOptions.fccHandler = aviFourCC('M', 'J', 'P', 'G');
    project.AviCompressOptions.dwQuality = 5000;
    const std::string file = path("kept.avi");
    ASSERT_EQ(writeOurs(file, *planes, &project, aviFourCC('F', 'F', 'V', '1')), "");
    EXPECT_EQ(FChoice.asked, 1);
    // The project's options were the proposal.
    EXPECT_EQ(FChoice.proposed.fccHandler, aviFourCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(FChoice.proposed.dwQuality, 5000);
    // The answer, FFV1, is stored in the project and marked as defined.
    EXPECT_TRUE(project.AviCompressOptionsDefined);
    EXPECT_EQ(project.AviCompressOptions.fccHandler, aviFourCC('F', 'F', 'V', '1'));
    // Defined options are used without asking again.
    ASSERT_EQ(writeOurs(file, *planes, &project, aviFourCC('D', 'I', 'B', ' ')), "");
    EXPECT_EQ(FChoice.asked, 1);
    EXPECT_EQ(project.AviCompressOptions.fccHandler, aviFourCC('F', 'F', 'V', '1'));
}

TEST_F(TAviFiles, aCancelledChoiceLeavesTheEarlierFileAndTheOptions) {
    auto planes = makeFlcPlanes(6, 5, 2, false);
    TProject project;
    project.AviCompressOptions.dwQuality = 1234;
    const std::string file = path("earlier.avi");
    // A file already at the target path must survive a cancelled write.
    writeFileBytes(file, {1, 2, 3, 4, 5});
    FChoice.cancel = true;
    EXPECT_EQ(writeOurs(file, *planes, &project, aviFourCC('D', 'I', 'B', ' ')),
              getText("STRING_CONST.101E"));
    EXPECT_EQ(readFileBytes(file), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(project.AviCompressOptionsDefined);
    EXPECT_EQ(project.AviCompressOptions.dwQuality, 1234);
    // Without a choice installed (no window to ask in) the same.
    setAviCompressorChoice(nullptr);
    EXPECT_EQ(writeOurs(file, *planes, &project, 0), getText("STRING_CONST.101E"));
    EXPECT_EQ(readFileBytes(file), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // No temporary file is left beside it.
    int32_t files = 0;
    // Counts the entries in the scratch folder: the check expects only earlier.avi, so a stray
    // temporary file would make the count 2.
    for (const auto& entry : fs::directory_iterator(FFolder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(TAviFiles, aCompressorThatIsNotHereIsRefusedAndWritesNothing) {
    auto planes = makeFlcPlanes(6, 5, 2, false);
    TProject project;
    // Defined options naming a code for which no compressor exists are used without asking. The
    // write fails with its own text and creates no file.
    project.AviCompressOptions.fccHandler = aviFourCC('X', 'Y', 'Z', '9');
    project.AviCompressOptionsDefined = true;
    const std::string file = path("none.avi");
    TAnimationFileAccessorAvi accessor;
    accessor.reset();
    accessor.setFilename(file);
    accessor.setProject(&project);
    EXPECT_EQ(accessor.writeAnimation(*planes), getText("STRING_CONST.1019"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(TAviFiles, aWriteIntoAFolderThatCannotBeWrittenFailsOnce) {
    auto planes = makeFlcPlanes(6, 5, 2, false);
    TProject project;
    project.AviCompressOptionsDefined = true;
    // The folders on this path are never created, so the output cannot be opened.
    const std::string file = path("missing/folder/out.avi");
    TAnimationFileAccessorAvi accessor;
    accessor.reset();
    accessor.setFilename(file);
    accessor.setProject(&project);
    EXPECT_EQ(accessor.writeAnimation(*planes), getText("STRING_CONST.1017"));
    EXPECT_FALSE(fs::exists(file));
}

// This test needs no ffmpeg; our writer and reader alone take the round trip.
TEST_F(TAviFiles, theAlphaPlaneGoesToItsOwnGreyVideoAndComesBack) {
    std::mt19937 random(5);
    auto planes = makeFlcPlanes(10, 6, 2, true);
    for (int32_t f = 1; f <= 2; ++f) {
        fillWithRuns(*planes->getFrame(kColor, f), random, 30);
        TFrame& alpha = *planes->getFrame(TFrameContainerType::fctAlpha, f);
        alpha.setGrayPalette(8);
        fillWithRuns(alpha, random, 256);
    }
    TProject project;
    const std::string file = path("alpha.avi");
    // Two videos are written, but the compressor choice is asked only once.
    ASSERT_EQ(writeOurs(file, *planes, &project, aviFourCC('D', 'I', 'B', ' ')), "");
    EXPECT_EQ(FChoice.asked, 1);
    // The alpha video sits beside the main one, with ".alpha" before the extension.
    ASSERT_TRUE(fs::exists(path("alpha.alpha.avi")));

    TAnimationFileAccessorAvi accessor;
    accessor.reset();
    accessor.setFilename(file);
    // No project is attached here; getFileInfo alone reports that an alpha video is present.
    ASSERT_EQ(accessor.getFileInfo(), "");
    EXPECT_TRUE(accessor.isAlphaEnabled());
    auto back = makeFlcPlanes(10, 6, 2, true);
    ASSERT_EQ(accessor.loadAnimation(*back), "");
    for (int32_t f = 1; f <= 2; ++f)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                // With uncompressed DIB, both the alpha indexes and the colours must come back
                // unchanged.
                ASSERT_EQ(back->getFrame(TFrameContainerType::fctAlpha, f)->getPixel(x, y),
                          planes->getFrame(TFrameContainerType::fctAlpha, f)->getPixel(x, y));
                ASSERT_EQ(colourAt(*back->getFrame(kColor, f), x, y),
                          colourAt(*planes->getFrame(kColor, f), x, y));
            }
}

TEST_F(TAviFiles, theRegistryOpensAnAviByItsContent) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    // The .bin name gives no hint of the type, so -f names the container for ffmpeg. The registry
    // must then pick the AVI reader from the bytes alone.
    const std::string file = ffmpegAvi("sniffed.bin", sourceRgb(8, 8, 2), 8, 8, "25",
                                       {"-f", "avi", "-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_FALSE(file.empty());
    TFileAccessorManager registry;
    std::string error;
    TAnimationFileAccessor* accessor = registry.getMatchingAnimationFileAccessor(file, true, error);
    ASSERT_NE(accessor, nullptr) << error;
    EXPECT_EQ(accessor->getFileTypeId(), "avi");
}

// ---------------------------------------------------------------------------
// Damaged and hostile files

TEST_F(TAviFiles, damagedFilesGiveAnErrorOrFramesNeverACrash) {
    // Not an AVI at all, empty, and a RIFF header with nothing after it.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> plain{
        {"empty.avi", {}},
        {"text.avi", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"riff.avi", {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 'V', 'I', ' '}},
    };
    // An empty file, plain text, and a RIFF header that claims 0x7FFFFFFF bytes but ends after
    // "AVI ". Each gives the same open error; the error is checked, not a crash.
    for (const auto& [name, bytes] : plain) {
        writeFileBytes(path(name), bytes);
        EXPECT_EQ(readOurs(path(name)).error, getText("STRING_CONST.0032")) << name;
    }
    // A folder and a missing file.
    fs::create_directories(path("folder.avi"));
    EXPECT_EQ(readOurs(path("folder.avi")).error, getText("STRING_CONST.0032"));
    EXPECT_EQ(readOurs(path("missing.avi")).error, getText("STRING_CONST.0032"));

    // The parts above run even without ffmpeg; only the damaged-video rounds need it.
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string file = ffmpegAvi("whole.avi", sourceRgb(20, 10, 6), 20, 10, "25",
                                       {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj444p"});
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> whole = readFileBytes(file);
    std::mt19937 random(99);
    // Fixed seed. The first 20 rounds cut the file to a random shorter length, possibly zero. The
    // other 40 overwrite 1 to 40 random bytes.
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = whole;
        if (round < 20) {
            bytes.resize(size_t(random() % bytes.size()));
        } else {
            const int flips = 1 + int(random() % 40);
            for (int i = 0; i < flips; ++i)
                bytes[random() % bytes.size()] = uint8_t(random());
        }
        const std::string damaged = path("damaged" + std::to_string(round) + ".avi");
        writeFileBytes(damaged, bytes);
        const TRead read = readOurs(damaged);
        // A damaged file may still open. If it does, it must give at least one frame and no more
        // than 2^28 pixels per frame; otherwise only the absence of a crash is tested.
        if (read.error.empty()) {
            EXPECT_GE(read.frames, 1) << "round " << round;
            EXPECT_LE(int64_t(read.width) * read.height, int64_t(1) << 28) << "round " << round;
        }
    }
}

TEST_F(TAviFiles, aHeaderClaimingAHugeSizeOrFrameCountIsRefusedBeforeFramesAreMade) {
    if (!havePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string file =
        ffmpegAvi("size.avi", sourceRgb(16, 8, 2), 16, 8, "25", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes = readFileBytes(file);
    // The width and height of the stream's bitmap header ("strf": size 40,
    // then width and height) set to 30000 x 30000.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("strf"), std::begin("strf") + 4);
    ASSERT_NE(at, bytes.end());
    const size_t header = size_t(at - bytes.begin()) + 8;
    for (size_t side : {header + 4, header + 8}) {
        // 0x30 then 0x75, little-endian, is 30000. 30000 × 30000 = 9 × 10^8 pixels, over the 2^28
        // bound above.
        bytes[side] = 0x30;
        bytes[side + 1] = 0x75;
        bytes[side + 2] = 0;
        bytes[side + 3] = 0;
    }
    writeFileBytes(path("huge.avi"), bytes);
    const TRead read = readOurs(path("huge.avi"));
    EXPECT_NE(read.error, "");
    // The refusal comes from getFileInfo, so readOurs returns before makeFlcPlanes and no frames
    // are allocated.
    EXPECT_EQ(read.planes, nullptr);
}

} // namespace aviAccessorTest

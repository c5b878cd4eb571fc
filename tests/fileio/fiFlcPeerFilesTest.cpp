// FLC files checked against ffmpeg's and PIL's FLIC decoders: what we write
// decodes to the same colours there, and files laid out by hand from the
// format's description, one for each chunk type, decode alike in ffmpeg and
// in ours. Neither has a FLIC encoder, so the files they read here are ours.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fileio/fiAnimationFileAccessorFlc.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFlc.h"

extern char** environ;

namespace qvtest_flc_peer_files {

using qv::TAnimationFileAccessorFlc;
using qv::TFrameContainerType;
using qv::TFramePlanes;
using qvtest::TFlicBuilder;

namespace {

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;

// Runs a program from an argument vector (no shell); its exit code, -1 when
// it could not start.
int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveFfmpeg() {
    static const bool found = runProgram({"ffmpeg", "-version"}) == 0;
    return found;
}

class TFlcPeerFilesTest : public qvtest::TScratchFolderTest {
protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh installs it)";
    }
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // ffmpeg's decoding of every frame chunk of the file as RGB bytes, one
    // entry per frame.
    std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& file, int32_t width, int32_t height) {
        const std::string out = file + ".rgb";
        const int code = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-fps_mode", "passthrough", out});
        EXPECT_EQ(code, 0) << "ffmpeg could not decode " << file;
        const std::vector<uint8_t> bytes = qvtest::readWholeFile(out);
        const size_t frameBytes = size_t(width) * height * 3;
        std::vector<std::vector<uint8_t>> frames;
        for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
            frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
        EXPECT_EQ(bytes.size() % frameBytes, 0u);
        return frames;
    }
};

// A Python with PIL (Debian's python3-pil), or empty.
const std::string& pilPython() {
    static const std::string python = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (runProgram({candidate, "-c", "import PIL.FliImagePlugin"}) == 0)
                return std::string(candidate);
        return std::string();
    }();
    return python;
}

// PIL's decoding of the file's frames (the header's count) as RGB bytes.
std::vector<std::vector<uint8_t>> pilFrames(const std::string& file, int32_t width, int32_t height) {
    static const char* const script = R"(import sys
from PIL import Image
image = Image.open(sys.argv[1])
with open(sys.argv[2], 'wb') as out:
    try:
        while True:
            out.write(image.convert('RGB').tobytes())
            image.seek(image.tell() + 1)
    except EOFError:
        pass
)";
    const std::string out = file + ".pil.rgb";
    EXPECT_EQ(runProgram({pilPython(), "-c", script, file, out}), 0) << "PIL could not decode " << file;
    const std::vector<uint8_t> bytes = qvtest::readWholeFile(out);
    const size_t frameBytes = size_t(width) * height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return frames;
}

// A frame's pixels shown through its colour table, as RGB bytes.
std::vector<uint8_t> rgbOf(const qv::TFrame& frame) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(frame.getWidth()) * frame.getHeight() * 3);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
            rgb.insert(rgb.end(), {e.red, e.green, e.blue});
        }
    return rgb;
}

// The first pixel where two RGB pictures differ, as a text for a failure.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            const size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % size_t(width)) + ", " +
                   std::to_string(pixel / size_t(width)) + ")";
        }
    return a.size() == b.size() ? "none" : "size";
}

// Our animations, written by us, in ffmpeg: every frame shows the same
// colours, then the ring frame shows frame 1 again. Odd widths put the last
// pixel of changed rows into delta chunks.
TEST_F(TFlcPeerFilesTest, whatWeWriteDecodesAlikeInFfmpeg) {
    std::mt19937 random(99);
    struct TShape {
        int32_t width, height, frames;
    };
    for (const TShape shape : {TShape{1, 5, 4}, TShape{3, 7, 5}, TShape{33, 17, 6}, TShape{64, 20, 5},
                               TShape{255, 9, 4}, TShape{320, 200, 3}}) {
        auto planes = qvtest::makeFlcPlanes(shape.width, shape.height, shape.frames, false);
        qvtest::fillAnimation(*planes->getPlane(kColor), random, true);
        // Rows whose only change is the last pixel.
        for (int32_t f = 2; f <= shape.frames; ++f)
            planes->getFrame(kColor, f)->setPixel(shape.width - 1, f % shape.height,
                                                  static_cast<uint8_t>(random()));
        const std::string file = path("ours-" + std::to_string(shape.width) + ".flc");
        TAnimationFileAccessorFlc writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeAnimation(*planes), "");

        const auto decoded = ffmpegFrames(file, shape.width, shape.height);
        ASSERT_EQ(decoded.size(), size_t(shape.frames) + 1) << "width " << shape.width;
        for (int32_t f = 1; f <= shape.frames + 1; ++f) {
            const qv::TFrame& ours = *planes->getFrame(kColor, f <= shape.frames ? f : 1);
            const std::vector<uint8_t> expected = rgbOf(ours);
            EXPECT_EQ(decoded[size_t(f - 1)], expected)
                << "width " << shape.width << ", frame " << f << ", first difference at "
                << firstDifference(decoded[size_t(f - 1)], expected, shape.width);
        }
    }
}

// PIL's FLIC decoder stops at a delta packet that reaches past its row, so
// it also checks that odd rows keep their words inside the row. It takes
// the colours of the first frame for all frames, so the colours stay.
TEST_F(TFlcPeerFilesTest, whatWeWriteDecodesAlikeInPil) {
    if (pilPython().empty()) GTEST_SKIP() << "PIL is not installed (scripts/install-deps.sh installs it)";
    std::mt19937 random(123);
    for (const int32_t width : {1, 3, 5, 31, 64, 257}) {
        const int32_t height = 6;
        const int32_t frames = 6;
        auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
        qvtest::fillAnimation(*planes->getPlane(kColor), random, false);
        for (int32_t f = 2; f <= frames; ++f) {
            planes->getFrame(kColor, f)->setPixel(width - 1, f % height, static_cast<uint8_t>(random()));
            if (f % 2 == 0)
                planes->getFrame(kColor, f)->fill(qv::TRectangle::fromValues(0, 1, width, 1), uint8_t(f));
        }
        const std::string file = path("pil-" + std::to_string(width) + ".flc");
        TAnimationFileAccessorFlc writer;
        writer.setFilename(file);
        ASSERT_EQ(writer.writeAnimation(*planes), "");

        const auto decoded = pilFrames(file, width, height);
        ASSERT_EQ(decoded.size(), size_t(frames)) << "width " << width;
        for (int32_t f = 1; f <= frames; ++f) {
            const std::vector<uint8_t> expected = rgbOf(*planes->getFrame(kColor, f));
            EXPECT_EQ(decoded[size_t(f - 1)], expected)
                << "width " << width << ", frame " << f << ", first difference at "
                << firstDifference(decoded[size_t(f - 1)], expected, width);
        }
    }
}

// Reads a hand-made file in both readers and compares every frame.
void expectBothReadersAgree(TFlcPeerFilesTest& test, const std::string& file, int32_t width, int32_t height,
                            int32_t frames, const std::vector<std::vector<uint8_t>>& ffmpeg) {
    auto planes = qvtest::makeFlcPlanes(width, height, frames, false);
    TAnimationFileAccessorFlc reader;
    reader.setFilename(file);
    ASSERT_EQ(reader.getFileInfo(), "");
    ASSERT_EQ(reader.loadAnimation(*planes), "");
    (void)test;
    ASSERT_EQ(ffmpeg.size(), size_t(frames));
    for (int32_t f = 1; f <= frames; ++f) {
        const std::vector<uint8_t> ours = rgbOf(*planes->getFrame(kColor, f));
        EXPECT_EQ(ffmpeg[size_t(f - 1)], ours) << file << ", frame " << f << ", first difference at "
                                               << firstDifference(ffmpeg[size_t(f - 1)], ours, width);
    }
}

// An FLC of every FLC chunk type: COLOR_256, BYTE_RUN, DELTA_FLC with row
// skips and word runs, FLI_COPY, BLACK, a partial colour change, and chunk
// types the readers skip.
TEST_F(TFlcPeerFilesTest, handMadeFlcDecodesAlikeInBothReaders) {
    // ffmpeg takes FLI_COPY rows as padded to 4 bytes, so the width is a
    // multiple of 4 here.
    const uint16_t w = 8;
    const uint16_t h = 4;
    TFlicBuilder flic(0xAF12, w, h, 6, 50);
    // 1: palette of 256 distinct colours and a BYTE_RUN picture.
    flic.beginFrame(2, 0);
    flic.beginChunk(4);
    flic.put16(1);
    flic.put8(0);
    flic.put8(0);
    for (int i = 0; i < 256; ++i) {
        flic.put8(i);
        flic.put8(255 - i);
        flic.put8((i * 7) & 0xFF);
    }
    flic.endChunk();
    flic.beginChunk(15);
    for (int y = 0; y < h; ++y) {
        flic.put8(0);    // ignored count
        flic.put8(0xFD); // 3 literal bytes
        flic.putBytes({uint8_t(10 + y), uint8_t(20 + y), uint8_t(30 + y)});
        flic.put8(5); // run of 5
        flic.put8(40 + y);
    }
    flic.endChunk();
    flic.endFrame();
    // 2: DELTA_FLC: skip one row, a literal word and a word run, then the
    // next row. (ffmpeg puts the last-pixel opcode at the end of its padded
    // line, so that opcode is checked against our reader alone.)
    flic.beginFrame(1, 0);
    flic.beginChunk(7);
    flic.put16(2);      // two row records
    flic.put16(0xFFFF); // skip 1 row
    flic.put16(2);      // two packets
    flic.put8(1);
    flic.put8(1);
    flic.putBytes({77, 78}); // literal word at x = 1
    flic.put8(1);
    flic.put8(0xFF);
    flic.putBytes({5, 6}); // one word at x = 4
    flic.put16(1);         // next row (row 2): one packet
    flic.put8(0);
    flic.put8(0xFE);
    flic.putBytes({200, 201}); // the word 200 201 twice from x = 0
    flic.endChunk();
    flic.endFrame();
    // 3: a chunk of unknown type, then entries 1 and 2 of the colour table changed.
    flic.beginFrame(2, 0);
    flic.beginChunk(18);
    flic.putBytes({1, 2, 3, 4});
    flic.endChunk();
    flic.beginChunk(4);
    flic.put16(1);
    flic.put8(10); // skip to entry 10
    flic.put8(2);
    flic.putBytes({1, 2, 3, 4, 5, 6});
    flic.endChunk();
    flic.endFrame();
    // 4: FLI_COPY.
    flic.beginFrame(1, 0);
    flic.beginChunk(16);
    for (int i = 0; i < w * h; ++i)
        flic.put8(static_cast<uint8_t>(i * 9));
    flic.endChunk();
    flic.endFrame();
    // A non-frame chunk between frames.
    flic.beginChunk(0x1234);
    flic.putBytes({9, 9, 9, 9});
    flic.endChunk();
    // 5: BLACK.
    flic.beginFrame(1, 0);
    flic.beginChunk(13);
    flic.endChunk();
    flic.endFrame();
    // 6: no change.
    flic.beginFrame(0, 0);
    flic.endFrame();
    const std::string file = path("chunks.flc");
    qvtest::writeWholeFile(file, flic.finish());

    expectBothReadersAgree(*this, file, w, h, 6, ffmpegFrames(file, w, h));
}

// An FLI of the FLI chunk types: COLOR_64, BYTE_RUN with counted packets,
// DELTA_FLI with skips, literals and runs. ffmpeg widens 6-bit levels by
// repeating their top bits where we multiply by 4; both agree below 16.
TEST_F(TFlcPeerFilesTest, handMadeFliDecodesAlikeInBothReaders) {
    const uint16_t w = 6;
    const uint16_t h = 3;
    TFlicBuilder fli(0xAF11, w, h, 3, 5);
    fli.beginFrame(2, 0);
    fli.beginChunk(11);
    fli.put16(1);
    fli.put8(0);
    fli.put8(0);
    for (int i = 0; i < 256; ++i) {
        fli.put8(i & 15);
        fli.put8(i >> 4);
        fli.put8(15 - (i & 15));
    }
    fli.endChunk();
    fli.beginChunk(15);
    for (int y = 0; y < h; ++y) {
        fli.put8(2); // two packets fill the row
        fli.put8(2);
        fli.put8(60 + y); // run of 2
        fli.put8(0xFC);   // 4 literal bytes
        fli.putBytes({uint8_t(1 + y), uint8_t(2 + y), uint8_t(3 + y), uint8_t(4 + y)});
    }
    fli.endChunk();
    fli.endFrame();
    fli.beginFrame(1, 0);
    fli.beginChunk(12);
    fli.put16(1); // first row
    fli.put16(2); // two rows
    fli.put8(2);  // row 1: two packets
    fli.put8(1);
    fli.put8(2);
    fli.putBytes({100, 101}); // literal at x = 1
    fli.put8(1);
    fli.put8(0xFE);
    fli.put8(102); // run of 2 at x = 4
    fli.put8(0);   // row 2: nothing
    fli.endChunk();
    fli.endFrame();
    fli.beginFrame(1, 0);
    fli.beginChunk(11);
    fli.put16(1);
    fli.put8(100);
    fli.put8(1);
    fli.putBytes({15, 0, 12});
    fli.endChunk();
    fli.endFrame();
    const std::string file = path("chunks.fli");
    qvtest::writeWholeFile(file, fli.finish());

    expectBothReadersAgree(*this, file, w, h, 3, ffmpegFrames(file, w, h));
}

} // namespace

} // namespace qvtest_flc_peer_files

// Animated GIFs against real peer programs (gifsicle, giflib's giftext,
// ImageMagick, PIL, ffmpeg; installed by the project's script, each case
// skipped where its program is missing): animations they make, with local
// colour tables, interlace, transparency and disposals 1 to 3, open here
// as the frames ImageMagick's -coalesce and PIL compose, with the delays
// gifsicle reports; animations written here decode there to our frames,
// with the frame count, delays, loop count and control bytes we wrote.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/project/prProject.h"
#include "fileio/fiAnimationFileAccessorGif.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvImageFormatTest.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"
#include "support/qvTestFlc.h"

namespace gifPeerTest {

using namespace qv;
using namespace qvtest;

const TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;

// Tries /usr/bin/python3 before whatever python3 is found on the path, and returns the first one
// that can import PIL.Image; an empty result makes SetUp skip the whole fixture.
std::string debianPythonWithPil() {
    for (const std::string& candidate : {std::string("/usr/bin/python3"), findProgram("python3")})
        if (!candidate.empty() && runProgram(candidate, {"-c", "import PIL.Image"}) == 0) return candidate;
    return {};
}

// Reads the whole file as text; a file that cannot be opened yields an empty string.
std::string readText(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The delays gifsicle --info reports, in milliseconds, one per image (0
// where it names none); its loop count line in `loop`.
std::vector<int32_t> gifsicleDelays(const std::string& info, std::string& loop) {
    // Each "+ image #" line opens a new entry at 0, so a later "delay" line on that image
    // overwrites it, while an image without one keeps 0.
    std::vector<int32_t> delays;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("+ image #") != std::string::npos) delays.push_back(0);
        // Only a "loop" line seen before the first image is taken, so per-image lines mentioning
        // loop cannot replace the screen-level loop count.
        if (line.find("loop") != std::string::npos && delays.empty()) loop = line;
        const size_t at = line.find("delay ");
        if (at != std::string::npos && !delays.empty()) {
            double seconds = 0;
            // The number after "delay " is read in seconds; for "delay 0.07s", 0.07 * 1000 + 0.5 =
            // 70.5 truncates to 70 ms.
            std::sscanf(line.c_str() + at + 6, "%lfs", &seconds);
            delays.back() = int32_t(seconds * 1000 + 0.5);
        }
    }
    return delays;
}

// An animation as a peer composes it: RGBA bytes per frame.
using TRgbaFrames = std::vector<std::vector<uint8_t>>;

// Our frames and the transparent index, read as File > Load Animation reads:
// the type by its content, then the registry's animation accessor.
struct TOurAnimation {
    std::string error;
    int32_t width = 0, height = 0, transparent = -1;
    std::unique_ptr<TFramePlanes> planes;
    TProject project;
};

// Mirrors the load path: picks an accessor from the file's content, insists it is the GIF one,
// reads the header for size, transparency and frame count, then loads every frame into freshly
// made planes; any failure ends with its message in ours.error.
void readOurs(const std::string& file, TOurAnimation& ours) {
    TFileAccessorManager registry;
    std::string error;
    TAnimationFileAccessor* accessor = registry.getMatchingAnimationFileAccessor(file, true, error);
    // Checking the type id catches a file that some other accessor claims, so a peer's output that
    // is not recognised as a GIF fails here rather than later.
    if (accessor == nullptr || accessor->getFileTypeId() != "gif") {
        ours.error = "not read as a GIF " + error;
        return;
    }
    accessor->setProject(&ours.project);
    // The accessor comes from a registry that may be reused, so its state is reset before the
    // filename is given.
    accessor->reset();
    accessor->setFilename(file);
    // getFileInfo must succeed before the width, height, transparency and frame count read below
    // mean anything.
    ours.error = accessor->getFileInfo();
    if (!ours.error.empty()) return;
    ours.width = accessor->getWidth();
    ours.height = accessor->getHeight();
    ours.transparent = accessor->getTransparentColor();
    ours.planes = makeFlcPlanes(ours.width, ours.height, accessor->getNumberOfFrames(), false);
    ours.error = accessor->loadAnimation(*ours.planes);
}

class TGifPeers : public TScratchFolderTest {
protected:
    // GTEST_SKIP inside SetUp skips the test body, so the cases never run with half of the
    // required peers; ffmpeg and giftext stay optional and are checked per case.
    void SetUp() override {
        FPython = debianPythonWithPil();
        FConvert = findProgram("convert");
        FGifsicle = findProgram("gifsicle");
        if (FPython.empty() || FConvert.empty() || FGifsicle.empty())
            GTEST_SKIP() << "PIL, ImageMagick or gifsicle is not installed";
        FScript = fixtureFile("images/peer_gif.py");
    }

    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // The helper script writes a ".count" file and one ".N.rgba" file per composed frame; a script
    // failure returns no frames, which the frame-count assertion in expectFramesEqual then
    // reports.
    TRgbaFrames pilFrames(const std::string& file) {
        TRgbaFrames frames;
        const std::string out = file + ".pil";
        if (runProgram(FPython, {FScript, "pil-frames", file, out}) != 0) return frames;
        // std::stoi reads the leading integer of the count file, ignoring a trailing newline.
        const int count = std::stoi(readText(out + ".count"));
        for (int i = 0; i < count; ++i)
            frames.push_back(readFileBytes(out + "." + std::to_string(i) + ".rgba"));
        return frames;
    }

    // ImageMagick's +adjoin writes "-0.rgba", "-1.rgba" and so on without reporting how many, so
    // the caller passes the count to read, taken from PIL's frames.
    TRgbaFrames imageMagickFrames(const std::string& file, size_t count) {
        TRgbaFrames frames;
        const std::string out = file + ".im";
        // -coalesce makes each output frame the full composed screen after disposals, which is
        // what ours must equal; -depth 8 gives 4 bytes per pixel.
        if (runProgram(FConvert, {file, "-coalesce", "-depth", "8", "+adjoin", "RGBA:" + out + "-%d.rgba"}) !=
            0)
            return frames;
        for (size_t i = 0; i < count; ++i)
            frames.push_back(readFileBytes(out + "-" + std::to_string(i) + ".rgba"));
        return frames;
    }

    // The source frames as PPM files: a patterned background of a few
    // colours with a square moving over it and a bar changing colour.
    std::vector<std::string> writeSourceFrames(int32_t width, int32_t height, int32_t count) {
        // Frame f's square spans x from 4 + 5f to 13 + 5f and y from 6 to 15, so it moves 5 pixels
        // per frame; the bar along the bottom 4 rows grows 4 pixels per frame and takes colour 8 +
        // f.
        std::vector<std::string> files;
        for (int32_t f = 0; f < count; ++f) {
            std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    // Background index from 6-by-5 cells: at x = 13, y = 7 it is (2 + 1) % 5 = 3.
                    int c = ((x / 6) + (y / 5)) % 5;
                    if (x >= 4 + 5 * f && x < 14 + 5 * f && y >= 6 && y < 16) c = 5 + f % 3;
                    if (y >= height - 4 && x < 10 + 4 * f) c = 8 + f;
                    // Each index c maps to fixed RGB bytes, such as c = 3 giving 159, 75, 31, so
                    // at most 13 distinct colours appear across 5 frames.
                    ppm += char((c * 53) & 255);
                    ppm += char((c * 97 + 40) & 255);
                    ppm += char((c * 29 + 200) & 255);
                }
            const std::string name = path("src" + std::to_string(f) + ".ppm");
            // PPM data is binary, so the stream is opened in binary mode; the temporary stream is
            // flushed and closed at the end of the statement.
            std::ofstream(name, std::ios::binary) << ppm;
            files.push_back(name);
        }
        return files;
    }

    // Every frame of ours shows the peer's frame: its colour where the peer
    // is opaque; where the peer is transparent, our transparent index (a
    // file without one has nothing to compare there).
    void expectFramesEqual(const TOurAnimation& ours, const TRgbaFrames& peer, const std::string& what) {
        // The frame counts must agree before any pixel is compared; our frames are numbered from
        // 1, so peer frame i is our frame i + 1.
        ASSERT_EQ(int32_t(peer.size()), ours.planes->getFrameCount()) << what;
        for (size_t i = 0; i < peer.size(); ++i) {
            const TFrame& frame = *ours.planes->getFrame(kColor, int32_t(i) + 1);
            ASSERT_EQ(peer[i].size(), size_t(ours.width) * size_t(ours.height) * 4) << what << " frame " << i;
            int failures = 0;
            // At most 5 mismatches are reported per frame, so a wholly wrong frame does not flood
            // the output.
            for (int32_t y = 0; y < ours.height && failures < 5; ++y)
                for (int32_t x = 0; x < ours.width && failures < 5; ++x) {
                    const uint8_t* p = &peer[i][(size_t(y) * size_t(ours.width) + size_t(x)) * 4];
                    if (p[3] == 0) {
                        // Where ours has no transparent index (-1) a peer-transparent pixel is not
                        // checked at all.
                        if (ours.transparent >= 0 && frame.getPixel(x, y) != ours.transparent) {
                            ADD_FAILURE() << what << " frame " << i << " at " << x << "," << y
                                          << ": opaque where the peer is transparent";
                            ++failures;
                        }
                        continue;
                    }
                    const uint32_t peerColour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    // A pixel holding the transparent index counts as a mismatch where the peer is
                    // opaque, even if its palette colour would match.
                    if (frame.getPixel(x, y) == ours.transparent || colourAt(frame, x, y) != peerColour) {
                        ADD_FAILURE() << what << " frame " << i << " at " << x << "," << y << ": " << std::hex
                                      << colourAt(frame, x, y) << " vs " << peerColour;
                        ++failures;
                    }
                }
        }
    }

    std::string FPython, FConvert, FGifsicle, FScript;
};

TEST_F(TGifPeers, peerAnimationsOpenAsImageMagickAndPilComposeThem) {
    // 48 by 32 with 5 frames keeps the moving square (up to x = 33) and the bar (up to x = 26)
    // inside the image.
    const int32_t width = 48, height = 32, count = 5;
    const std::vector<std::string> sources = writeSourceFrames(width, height, count);
    // PIL's animation from the sources, then gifsicle's and ImageMagick's variants.
    {
        std::string spec =
            "{\"width\": 48, \"height\": 32, \"durations\": [70, 120, 30, 500, 90], \"frames\": [";
        for (int32_t f = 0; f < count; ++f) {
            const std::vector<uint8_t> ppm = readFileBytes(sources[size_t(f)]);
            // The pixel data starts after the variable-length PPM header, found as the file size
            // minus width * height * 3 bytes; for "P6\n48 32\n255\n" that is 13.
            const size_t data = ppm.size() - size_t(width) * size_t(height) * 3;
            spec += std::string(f ? "," : "") + "{\"rgb\": [";
            for (size_t k = data; k < ppm.size(); k += 3)
                spec += std::string(k > data ? "," : "") + "[" + std::to_string(ppm[k]) + "," +
                        std::to_string(ppm[k + 1]) + "," + std::to_string(ppm[k + 2]) + "]";
            spec += "]}";
        }
        spec += "]}";
        std::ofstream(path("pil.json")) << spec;
    }
    // pil.gif is made here once; the gifsicle makers below read it, so this must run before the
    // loop.
    ASSERT_EQ(runProgram(FPython, {FScript, "pil-save", path("pil.json"), path("pil.gif")}), 0);

    struct TMaker {
        std::string name;
        std::string program;
        std::vector<std::string> arguments;
    };
    // pil.gif has no program because it already exists; every other entry is run once in the loop
    // to produce its file.
    std::vector<TMaker> makers = {
        {"pil.gif", "", {}},
        {"gifsicle-O3.gif", FGifsicle, {"-O3", path("pil.gif"), "-o", path("gifsicle-O3.gif")}},
        {"gifsicle-interlaced.gif",
         FGifsicle,
         {"-O2", "-i", path("pil.gif"), "-o", path("gifsicle-interlaced.gif")}},
        {"gifsicle-d1.gif",
         FGifsicle,
         {"--disposal", "none", path("pil.gif"), "-o", path("gifsicle-d1.gif")}},
        {"gifsicle-d2.gif",
         FGifsicle,
         {"--disposal", "background", "-O3", path("pil.gif"), "-o", path("gifsicle-d2.gif")}},
        {"gifsicle-d3.gif",
         FGifsicle,
         {"--disposal", "previous", path("pil.gif"), "-o", path("gifsicle-d3.gif")}},
        {"gifsicle-local.gif",
         FGifsicle,
         {"--colors", "16", "--use-colormap", "web", "--no-warnings", path("pil.gif"), "-o",
          path("gifsicle-local.gif")}},
        {"im-optimize.gif", FConvert, {"-delay", "7", "-loop", "0"}},
    };
    // ImageMagick's optimised layers from the sources.
    for (const std::string& source : sources)
        makers.back().arguments.push_back(source);
    makers.back().arguments.insert(makers.back().arguments.end(),
                                   {"-layers", "Optimize", path("im-optimize.gif")});
    // ffmpeg reads the sources through the src%d.ppm pattern, matching the names writeSourceFrames
    // gave them.
    if (const std::string ffmpeg = findProgram("ffmpeg"); !ffmpeg.empty())
        makers.push_back(
            {"ffmpeg.gif",
             ffmpeg,
             {"-v", "error", "-y", "-framerate", "10", "-i", path("src%d.ppm"), "-vf",
              "split[a][b];[a]palettegen=max_colors=32[p];[b][p]paletteuse", path("ffmpeg.gif")}});

    for (const TMaker& maker : makers) {
        SCOPED_TRACE(maker.name);
        const std::string file = path(maker.name);
        if (!maker.program.empty()) {
            ASSERT_EQ(runProgram(maker.program, maker.arguments), 0);
        }
        TOurAnimation ours;
        readOurs(file, ours);
        ASSERT_EQ(ours.error, "");
        // PIL's frame count decides how many ImageMagick files are read, and both lists are then
        // checked against our count.
        const TRgbaFrames pil = pilFrames(file);
        expectFramesEqual(ours, imageMagickFrames(file, pil.size()), "ImageMagick");
        // PIL never restores the area of a first image with disposal 3 (it
        // keeps that image); ImageMagick and the browsers restore the empty
        // screen, as we do.
        if (maker.name != "gifsicle-d3.gif") expectFramesEqual(ours, pil, "PIL");
        // The delays gifsicle reports.
        ASSERT_EQ(runProgramToFile(FGifsicle, {"--info", file}, file + ".info"), 0);
        std::string loop;
        const std::vector<int32_t> delays = gifsicleDelays(readText(file + ".info"), loop);
        ASSERT_EQ(int32_t(delays.size()), ours.planes->getFrameCount());
        // A delay of 0 means gifsicle named none for that image, so only reported delays are
        // compared; our delays are indexed from 1.
        for (size_t i = 0; i < delays.size(); ++i)
            if (delays[i] > 0) {
                EXPECT_EQ(ours.project.delays[i + 1], delays[i]) << "frame " << i + 1;
            }
    }
}

TEST_F(TGifPeers, ourAnimationsOpenInThePeersAsWeWroteThem) {
    // A fixed seed makes the random frames and palettes the same on every run.
    std::mt19937 random(12);
    for (const bool transparency : {false, true}) {
        SCOPED_TRACE(transparency ? "with transparency" : "without transparency");
        const int32_t width = 30, height = 20, count = 4;
        auto planes = makeFlcPlanes(width, height, count, false);
        // Own colour tables per frame: every image gets a local table.
        fillAnimation(*planes->getPlane(kColor), random, true);
        TProject project;
        project.getProjectSettings().setGifLoopCount(5);
        // Delays of 120, 140, 160 and 180 ms, matching the list gifsicle must report below.
        for (int32_t f = 1; f <= count; ++f)
            project.delays[size_t(f)] = uint16_t(100 + 20 * f);
        TAnimationFileAccessorGif writer;
        writer.reset();
        writer.setProject(&project);
        if (transparency) writer.setTransparentColor(3);
        const std::string file = path(transparency ? "ours-t.gif" : "ours.gif");
        writer.setFilename(file);
        // writeAnimation returns an empty string on success, the same convention as the reader's
        // errors.
        ASSERT_EQ(writer.writeAnimation(*planes), "");

        ASSERT_EQ(runProgramToFile(FGifsicle, {"--info", file}, file + ".info"), 0);
        const std::string info = readText(file + ".info");
        // gifsicle's summary line names the image count, such as "4 images" here.
        EXPECT_NE(info.find(std::to_string(count) + " images"), std::string::npos) << info;
        std::string loop;
        const std::vector<int32_t> delays = gifsicleDelays(info, loop);
        EXPECT_NE(loop.find("loop count 5"), std::string::npos) << info;
        EXPECT_EQ(delays, (std::vector<int32_t>{120, 140, 160, 180})) << info;
        if (const std::string giftext = findProgram("giftext"); !giftext.empty()) {
            ASSERT_EQ(runProgramToFile(giftext, {file}, file + ".txt"), 0);
            const std::string text = readText(file + ".txt");
            // These are the control bytes this case expects from our writer: disposal 2 with
            // transparency and 0 without, user input flag set, and 120 ms stored as 12 hundredths
            // for the first image.
            EXPECT_NE(text.find(transparency ? "Disposal Mode: 2" : "Disposal Mode: 0"), std::string::npos)
                << text;
            EXPECT_NE(text.find("User Input Flag: 1"), std::string::npos);
            EXPECT_NE(text.find(transparency ? "Transparency on: yes" : "Transparency on: no"),
                      std::string::npos);
            EXPECT_NE(text.find("DelayTime: 12"), std::string::npos);
            EXPECT_NE(text.find("GIF file terminated normally."), std::string::npos) << text;
        }

        // The expected animation is the planes we wrote, so each peer's decoding is compared with
        // our own frames and not with a re-read of the file; the planes are moved here and not
        // used afterwards.
        TOurAnimation expected;
        expected.width = width;
        expected.height = height;
        expected.transparent = transparency ? 3 : -1;
        expected.planes = std::move(planes);
        const TRgbaFrames pil = pilFrames(file);
        expectFramesEqual(expected, pil, "PIL");
        expectFramesEqual(expected, imageMagickFrames(file, count), "ImageMagick");
        if (const std::string ffmpeg = findProgram("ffmpeg"); !ffmpeg.empty()) {
            const std::string raw = file + ".rgba";
            // -fps_mode passthrough emits one raw frame per decoded GIF image without duplicating
            // or dropping any for a frame rate, so the output splits into exactly count frames.
            ASSERT_EQ(runProgram(ffmpeg, {"-v", "error", "-nostdin", "-y", "-i", file, "-f", "rawvideo",
                                          "-pix_fmt", "rgba", "-fps_mode", "passthrough", raw}),
                      0);
            const std::vector<uint8_t> bytes = readFileBytes(raw);
            const size_t frameBytes = size_t(width) * size_t(height) * 4;
            // The raw file must hold exactly count full frames before it is cut into width *
            // height * 4 byte slices.
            ASSERT_EQ(bytes.size(), frameBytes * count);
            TRgbaFrames frames;
            for (int32_t f = 0; f < count; ++f)
                frames.emplace_back(bytes.begin() + long(frameBytes * size_t(f)),
                                    bytes.begin() + long(frameBytes * size_t(f + 1)));
            expectFramesEqual(expected, frames, "ffmpeg");
        }
    }
}

} // namespace gifPeerTest

// BMP, PCX and TGA files against real peer programs (PIL, ImageMagick,
// netpbm, ffmpeg; installed by the project's script, each case skipped where
// its program is missing): files they write open here with the pixels, alpha
// and palette indexes they decode themselves, and files written here decode
// there to the pixels and alpha of the frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiImageFileAccessorPcx.h"
#include "fileio/fiImageFileAccessorTga.h"
#include "pixeldata/apFrame.h"
#include "support/qvImageFormatTest.h"
#include "support/qvNetpbm.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFixtures.h"

using qv::TFrame;

namespace imageFormatPeerTest {

using namespace qvtest;

namespace {

// How a peer decodes a picture: RGBA per pixel, and for palette pictures
// the indexes and the palette.
struct TPeerDecoding {
    // Four bytes per pixel in row-major order, read at (y * width + x) * 4; the size must be width
    // * height * 4.
    std::vector<uint8_t> rgba;
    // One palette index per pixel in the same order; when empty, expectSameAsPeer skips the index
    // comparison.
    std::vector<uint8_t> indexes;
    // Three bytes per palette entry, red, green, blue, looked up at 3 * index.
    std::vector<uint8_t> palette;
};

// Tries the fixed interpreter path first, then whatever findProgram finds. It returns the first
// one that exits 0 after importing PIL.Image, or an empty string, which makes SetUp skip.
std::string debianPython() {
    // Debian's Python carries PIL (python3-pil); another one first in PATH may not.
    for (const std::string& candidate : {std::string("/usr/bin/python3"), findProgram("python3")})
        if (!candidate.empty() && runProgram(candidate, {"-c", "import PIL.Image"}) == 0) return candidate;
    return {};
}

class TImageFormatPeers : public TScratchFolderTest {
protected:
    void SetUp() override {
        FPython = debianPython();
        // GTEST_SKIP returns from SetUp and marks the test skipped, so no test body runs without
        // an interpreter that imports PIL.
        if (FPython.empty()) GTEST_SKIP() << "PIL is not installed";
        // Every test in this fixture needs the peer script, both to make files ("save",
        // "generate") and to decode them ("decode").
        FScript = fixtureFile("images/peer_images.py");
        // The test that writes TGA files sets this global preference per file, so it is saved here
        // and written back in TearDown for later tests.
        FSavedCompressed = qv::preferences.TgaCompressed;
    }
    void TearDown() override { qv::preferences.TgaCompressed = FSavedCompressed; }

    // Every source, peer output and decoding of one test lives in the scratch folder given by the
    // base fixture.
    std::string path(const std::string& name) const { return (FFolder / name).string(); }

    // A picture of the given colours (random, from a random palette) and
    // random alpha levels, as "source.ppm" and "source.ppm.alpha.pgm".
    std::string writeSource(int32_t width, int32_t height, int32_t colours, uint32_t seed) {
        // The generator is seeded by the caller, so the same seed gives the same picture. The
        // first `colours` draws build the palette, each masked to 24 bits.
        std::mt19937 random(seed);
        std::vector<uint32_t> palette;
        for (int32_t i = 0; i < colours; ++i)
            palette.push_back(random() & 0xFFFFFF);
        // Binary netpbm headers: P6 is RGB with three bytes per pixel, P5 is gray with one byte,
        // and maxval 255 keeps every sample one byte wide.
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        for (int32_t i = 0; i < width * height; ++i) {
            // colours must be at least 1, or the modulo divides by zero. At most `colours`
            // distinct colours appear, so a 2-colour source fits a 1-bit file and a 40-colour
            // source fits an 8-bit palette.
            const uint32_t c = palette[random() % uint32_t(colours)];
            // Samples go out as red, green, blue; each char() keeps only the low byte of the
            // shifted value.
            ppm += char(c >> 16);
            ppm += char(c >> 8);
            ppm += char(c);
            // About a third of the pixels get alpha 0. The rest get a random byte, which can
            // itself be 0 or 255. The second random() is drawn only when the first is not
            // divisible by 3, yet the sequence stays fixed per seed.
            pgm += char(random() % 3 == 0 ? 0 : random() & 0xFF);
        }
        // Both files are overwritten on every call. The alpha file's name is the source's name
        // plus ".alpha.pgm", which the 32-bit ImageMagick case names as "{src}.alpha.pgm".
        const std::string source = path("source.ppm");
        writeFileBytes(source, std::vector<uint8_t>(ppm.begin(), ppm.end()));
        writeFileBytes(source + ".alpha.pgm", std::vector<uint8_t>(pgm.begin(), pgm.end()));
        return source;
    }

    // Runs the script's decode command, which writes the ".rgba", ".idx" and ".pal" files next to
    // `out`. A nonzero exit returns all-empty vectors, which the caller reports as "PIL cannot
    // decode".
    TPeerDecoding pilDecode(const std::string& file) {
        TPeerDecoding result;
        const std::string out = file + ".pil";
        if (runProgram(FPython, {FScript, "decode", file, out}) != 0) return result;
        result.rgba = readFileBytes(out + ".rgba");
        result.indexes = readFileBytes(out + ".idx");
        result.palette = readFileBytes(out + ".pal");
        return result;
    }

    // The file through the registry, as File > Open reads it: the format by
    // sniffing, then its accessor.
    TReadPicture ours(const std::string& file, std::string& typeId) {
        // A fresh manager per call, so no detection or accessor state carries over from an earlier
        // file.
        qv::TFileAccessorManager registry;
        std::string error;
        // typeId goes back to the caller, so a failed read reports which format the sniffing
        // picked; error holds the detection's own message.
        typeId = registry.detectFileType(file, true, false, error);
        qv::TImageFileAccessor* accessor = registry.getImageFileAccessor(typeId, true, false);
        TReadPicture read;
        // The result then carries only the error text; callers assert the error is empty before
        // touching read.color.
        if (accessor == nullptr) {
            read.error = "no accessor for \"" + typeId + "\" " + error;
            return read;
        }
        return readPicture(*accessor, file);
    }

    // Our reading equals the peer's: every visible pixel's colour, every
    // alpha level (opaque where ours has no alpha plane), and the indexes
    // and palette entries of palette pictures.
    void expectSameAsPeer(const std::string& file, const TReadPicture& read, const TPeerDecoding& peer,
                          bool compareIndexes) {
        // The size comes from our frame. If the peer's data does not hold exactly four bytes for
        // each of those pixels, ASSERT_EQ returns from this helper before any indexing.
        const int32_t width = read.color->getWidth();
        const int32_t height = read.color->getHeight();
        ASSERT_EQ(peer.rgba.size(), size_t(width) * size_t(height) * 4) << file;
        // The cap of ten reported mismatches stops one wrong row from flooding the log; both loops
        // end once it is reached.
        int failures = 0;
        for (int32_t y = 0; y < height && failures < 10; ++y)
            for (int32_t x = 0; x < width && failures < 10; ++x) {
                const uint8_t* p = &peer.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // A picture read without an alpha plane counts as fully opaque, so a peer that
                // reports any transparency fails on it.
                const uint8_t level = read.alphaEnabled ? levelAt(*read.alpha, x, y) : 255;
                if (level != p[3]) {
                    ADD_FAILURE() << file << ": alpha at " << x << "," << y << " " << int(level) << " vs "
                                  << int(p[3]);
                    ++failures;
                }
                // Decoders may store anything under alpha 0, so the colour of a fully transparent
                // pixel is not compared.
                if (p[3] == 0) continue;
                // Packed as 0xRRGGBB to match colourAt; for example, bytes 0x12, 0x34, 0x56 give
                // 0x123456.
                const uint32_t peerColour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (colourAt(*read.color, x, y) != peerColour) {
                    ADD_FAILURE() << file << ": colour at " << x << "," << y << " " << std::hex
                                  << colourAt(*read.color, x, y) << " vs " << peerColour;
                    ++failures;
                }
            }
        // Indexes are compared only when the case asks for it and PIL wrote indexes, since other
        // writers may order the palette differently from PIL's decoding.
        if (!compareIndexes || peer.indexes.empty()) return;
        ASSERT_EQ(peer.indexes.size(), size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = peer.indexes[size_t(y) * size_t(width) + size_t(x)];
                // For a palette picture, getPixel gives the stored index. The palette entry at
                // that index must also equal PIL's, not just the final colour.
                ASSERT_EQ(read.color->getPixel(x, y), index) << file << " at " << x << "," << y;
                const qv::TRGBTableEntry e = read.color->getRgbTableEntry(index);
                ASSERT_EQ(e.red, peer.palette[3 * size_t(index)]) << file;
                ASSERT_EQ(e.green, peer.palette[3 * size_t(index) + 1]) << file;
                ASSERT_EQ(e.blue, peer.palette[3 * size_t(index) + 2]) << file;
            }
    }

    // The interpreter found by debianPython; "pil" and "gen" cases and the pil decoder run through
    // it.
    std::string FPython;
    std::string FScript;
    // The TgaCompressed value from before the test, restored in TearDown.
    bool FSavedCompressed = false;
};

// One peer-made file: the program, its arguments ("{src}" and "{out}" are
// the source and the output), whether it writes to its standard output, the
// colours of the source, and whether the indexes must match PIL's.
struct TPeerMade {
    // The file name in the scratch folder. It is also hashed into the seed of the case's source,
    // so each case gets its own reproducible picture.
    const char* name;
    const char* program; // "pil" and "gen" run the peer script
    std::vector<std::string> arguments;
    // When true, the picture goes to standard output and runProgramToFile captures it into the
    // output path; these cases have no "{out}" argument.
    bool toStdout;
    // The size of the source's palette: 2 for 1-bit files, 12 for 4-bit, 40 for 8-bit palettes,
    // and 300 for true-colour files, more than an 8-bit palette holds.
    int32_t colours;
    // Whether expectSameAsPeer also compares indexes and palette entries with PIL's.
    bool indexes;
};

// Replaces the first occurrence of each placeholder in each argument. For example, "BMP3:{out}"
// becomes "BMP3:" plus the output path, and "{src}.alpha.pgm" becomes the source path plus
// ".alpha.pgm".
std::vector<std::string> substituted(const std::vector<std::string>& arguments, const std::string& source,
                                     const std::string& out) {
    std::vector<std::string> result;
    // Taken by value, so replace edits a copy and the table entries stay unchanged.
    for (std::string argument : arguments) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{src}", source}, {"{out}", out}})
            if (const size_t at = argument.find(key); at != std::string::npos)
                argument.replace(at, key.size(), value);
        result.push_back(argument);
    }
    return result;
}

const std::vector<TPeerMade>& peerMadeFiles() {
    // A function-local static, built once on the first call and shared by every later call.
    static const std::vector<TPeerMade> files = {
        // BMP
        {"im-bmp2.bmp", "convert", {"{src}", "-type", "Palette", "BMP2:{out}"}, false, 40, false},
        {"im-bmp3.bmp", "convert", {"{src}", "-type", "Palette", "BMP3:{out}"}, false, 40, false},
        {"im-bmp4.bmp", "convert", {"{src}", "-type", "Palette", "BMP:{out}"}, false, 40, false},
        {"im-rle8.bmp",
         "convert",
         {"{src}", "-type", "Palette", "-compress", "RLE", "BMP3:{out}"},
         false,
         40,
         false},
        {"im-24.bmp", "convert", {"{src}", "-type", "TrueColor", "BMP3:{out}"}, false, 300, false},
        {"im-32.bmp",
         "convert",
         {"{src}", "{src}.alpha.pgm", "-alpha", "off", "-compose", "CopyOpacity", "-composite", "BMP:{out}"},
         false,
         300,
         false},
        {"pil-p.bmp", "pil", {"save", "{src}", "{out}", "BMP", "P"}, false, 40, true},
        {"pil-1.bmp", "pil", {"save", "{src}", "{out}", "BMP", "1"}, false, 2, false},
        {"pil-rgb.bmp", "pil", {"save", "{src}", "{out}", "BMP", "RGB"}, false, 300, false},
        {"netpbm-1.bmp", "ppmtobmp", {"-bpp", "1", "{src}"}, true, 2, false},
        {"netpbm-4.bmp", "ppmtobmp", {"-bpp", "4", "{src}"}, true, 12, false},
        {"netpbm-8.bmp", "ppmtobmp", {"-bpp", "8", "{src}"}, true, 40, false},
        {"netpbm-24.bmp", "ppmtobmp", {"-bpp", "24", "{src}"}, true, 300, false},
        {"gen-rle4.bmp", "gen", {"generate", "bmp-rle4", "{src}", "{out}"}, false, 12, true},
        {"gen-topdown.bmp", "gen", {"generate", "bmp-topdown", "{src}", "{out}"}, false, 40, true},
        // PCX
        {"pil.pcx", "pil", {"save", "{src}", "{out}", "PCX", "P"}, false, 40, true},
        {"im.pcx", "convert", {"{src}", "-type", "Palette", "{out}"}, false, 40, false},
        {"netpbm.pcx", "ppmtopcx", {"-8bit", "{src}"}, true, 40, false},
        {"ffmpeg.pcx",
         "ffmpeg",
         {"-v", "error", "-y", "-i", "{src}", "-pix_fmt", "pal8", "{out}"},
         false,
         40,
         false},
        // TGA
        {"pil-p-rle.tga",
         "pil",
         {"save", "{src}", "{out}", "TGA", "P", "compression=tga_rle"},
         false,
         40,
         true},
        {"pil-p.tga", "pil", {"save", "{src}", "{out}", "TGA", "P"}, false, 40, true},
        {"pil-p-top.tga", "pil", {"save", "{src}", "{out}", "TGA", "P", "orientation=1"}, false, 40, true},
        {"pil-rgb-rle.tga",
         "pil",
         {"save", "{src}", "{out}", "TGA", "RGB", "compression=tga_rle"},
         false,
         300,
         false},
        {"pil-rgb.tga", "pil", {"save", "{src}", "{out}", "TGA", "RGB"}, false, 300, false},
        {"pil-rgba-rle.tga",
         "pil",
         {"save", "{src}", "{out}", "TGA", "RGBA", "compression=tga_rle"},
         false,
         300,
         false},
        {"pil-rgba-top.tga",
         "pil",
         {"save", "{src}", "{out}", "TGA", "RGBA", "orientation=1"},
         false,
         300,
         false},
        {"pil-l.tga", "pil", {"save", "{src}", "{out}", "TGA", "L"}, false, 300, true},
        {"pil-l-rle.tga",
         "pil",
         {"save", "{src}", "{out}", "TGA", "L", "compression=tga_rle"},
         false,
         300,
         true},
        {"im.tga", "convert", {"{src}", "{out}"}, false, 300, false},
        {"im-rle.tga", "convert", {"{src}", "-compress", "RLE", "{out}"}, false, 300, false},
        {"im-palette.tga", "convert", {"{src}", "-type", "Palette", "{out}"}, false, 40, false},
        {"netpbm-cmap.tga", "pamtotga", {"-cmap", "{src}"}, true, 40, false},
        {"netpbm-rgb.tga", "pamtotga", {"-rgb", "{src}"}, true, 300, false},
        {"netpbm-rgb-raw.tga", "pamtotga", {"-rgb", "-norle", "{src}"}, true, 300, false},
        {"ffmpeg.tga", "ffmpeg", {"-v", "error", "-y", "-i", "{src}", "{out}"}, false, 300, false},
        {"ffmpeg-rgba.tga",
         "ffmpeg",
         {"-v", "error", "-y", "-i", "{src}", "-pix_fmt", "bgra", "{out}"},
         false,
         300,
         false},
        {"gen-16.tga", "gen", {"generate", "tga16", "{src}", "{out}"}, false, 300, false},
        {"gen-16map.tga", "gen", {"generate", "tga16map", "{src}", "{out}"}, false, 40, false},
    };
    return files;
}

} // namespace

// Files of the peers, in every variant they write (bit depths, palette and
// true colour, run-length encoded or raw, both row orders, alpha), read here
// as PIL decodes them: pixel colours, alpha levels and, where the file's
// palette is PIL's too, the indexes.
TEST_F(TImageFormatPeers, theirFilesOpenHereAsTheyDecodeThem) {
    // Counts the cases whose program was found and run; the final EXPECT_GT fails the test if
    // every case was skipped.
    int tried = 0;
    for (const TPeerMade& made : peerMadeFiles()) {
        SCOPED_TRACE(made.name);
        const std::string source =
            writeSource(23, 11, made.colours, uint32_t(std::hash<std::string>()(made.name)));
        const std::string out = path(made.name);
        // "pil" and "gen" are not programs on PATH; both mean the peer script under the
        // interpreter found in SetUp.
        const std::string program = std::string(made.program) == "pil" || std::string(made.program) == "gen"
                                        ? FPython
                                        : findProgram(made.program);
        // A peer program missing from this machine skips only its own case.
        if (program.empty()) continue;
        std::vector<std::string> arguments = substituted(made.arguments, source, out);
        // The script goes first, so the interpreter runs it with the substituted arguments.
        if (program == FPython) arguments.insert(arguments.begin(), FScript);
        const int code =
            made.toStdout ? runProgramToFile(program, arguments, out) : runProgram(program, arguments);
        ASSERT_EQ(code, 0) << made.program;
        ++tried;
        // PIL decodes every file, whoever wrote it, so it is the reference for all cases.
        const TPeerDecoding peer = pilDecode(out);
        ASSERT_FALSE(peer.rgba.empty()) << "PIL cannot decode " << made.name;
        std::string typeId;
        const TReadPicture read = ours(out, typeId);
        ASSERT_EQ(read.error, "") << typeId;
        // The size must survive the round trip; expectSameAsPeer relies on it to index the peer's
        // bytes.
        ASSERT_EQ(read.color->getWidth(), 23);
        ASSERT_EQ(read.color->getHeight(), 11);
        expectSameAsPeer(made.name, read, peer, made.indexes);
    }
    EXPECT_GT(tried, 0);
}

namespace {

// A peer decoder: how it turns a file into RGBA, or colours only (alpha
// opaque), into the file out.
struct TPeerDecoder {
    // The name given to findProgram, except "pil", which means the interpreter and peer script.
    const char* program;
    // Whether the decoder writes four samples per pixel (RGBA) or three (RGB). Netpbm decoders
    // override this from their header.
    bool hasAlpha;
    // Writes raw samples to the output file and returns the exit code. A null run marks a netpbm
    // decoder, which the test runs only on files of its own format and parses with readNetpbm.
    std::function<int(const std::string& program, const std::string& file, const std::string& out)> run;
};

} // namespace

// Files written here (indexed BMP of 1, 4 and 8 bits, 24- and 32-bit BMP,
// PCX, TGA raw and run-length, 32-bit TGA) decode in PIL, ImageMagick,
// netpbm and ffmpeg to the colours of the frames, and the 32-bit files keep
// their alpha where the peer reads alpha.
TEST_F(TImageFormatPeers, ourFilesOpenThereWithTheSamePixels) {
    // Fixed seed 70. All three 29-by-13 frames draw from this one generator in this order: 200
    // colours with an alpha frame, then 2 colours, then 16.
    std::mt19937 random(70);
    TFrame color;
    TFrame alpha;
    makeRandomPicture(color, &alpha, 29, 13, 200, random);
    TFrame twoColour;
    makeRandomPicture(twoColour, nullptr, 29, 13, 2, random);
    TFrame sixteen;
    makeRandomPicture(sixteen, nullptr, 29, 13, 16, random);

    // write returns an error text, empty on success. frame holds the colours peers must reproduce,
    // and withAlpha says the alpha frame is the expected alpha.
    struct TOurFile {
        std::string name;
        std::function<std::string(const std::string&)> write;
        const TFrame* frame;
        bool withAlpha;
    };
    // Each returned writer holds the accessor and frame by reference; both are locals of this test
    // and outlive every call. reset clears what an earlier file left in the same accessor.
    // Minimizing is turned on only for the 2- and 16-colour frames.
    const auto indexed = [](qv::TImageFileAccessor& writer, TFrame& frame, bool minimize) {
        return [&writer, &frame, minimize](const std::string& file) {
            writer.reset();
            writer.setFilename(file);
            writer.setMinimizeColorDepth(minimize);
            // The null alpha frame writes colours only; these files are expected opaque.
            return writer.writeImage(&frame, nullptr, "");
        };
    };
    qv::TImageFileAccessorBmp bmp;
    qv::TImageFileAccessorBmp24 bmp24;
    qv::TImageFileAccessorPcx pcx;
    qv::TImageFileAccessorTga tga;
    qv::TImageFileAccessorTga24 tga24;
    const std::vector<TOurFile> files = {
        {"ours-8.bmp", indexed(bmp, color, false), &color, false},
        {"ours-1.bmp", indexed(bmp, twoColour, true), &twoColour, false},
        {"ours-4.bmp", indexed(bmp, sixteen, true), &sixteen, false},
        {"ours-24.bmp", indexed(bmp24, color, false), &color, false},
        {"ours-32.bmp",
         [&](const std::string& file) {
             // The 24-bit BMP accessor given the alpha frame writes the 32-bit file.
             bmp24.reset();
             bmp24.setFilename(file);
             return bmp24.writeImage(&color, &alpha, "");
         },
         &color, true},
        {"ours.pcx", indexed(pcx, color, false), &color, false},
        {"ours-odd.pcx", indexed(pcx, sixteen, false), &sixteen, false},
        {"ours-rle.tga",
         [&](const std::string& file) {
             // TGA cases share one accessor, so each sets the global compression preference right
             // before its write; TearDown restores it afterwards.
             qv::preferences.TgaCompressed = true;
             return indexed(tga, color, false)(file);
         },
         &color, false},
        {"ours-raw.tga",
         [&](const std::string& file) {
             qv::preferences.TgaCompressed = false;
             return indexed(tga, color, false)(file);
         },
         &color, false},
        {"ours-32.tga",
         [&](const std::string& file) {
             qv::preferences.TgaCompressed = true;
             tga24.reset();
             tga24.setFilename(file);
             return tga24.writeImage(&color, &alpha, "");
         },
         &color, true},
    };

    // Copies, so the pil decoder lambda captures plain strings by value.
    const std::string python = FPython;
    const std::string script = FScript;
    const std::vector<TPeerDecoder> decoders = {
        {"pil", true,
         [python, script](const std::string&, const std::string& file, const std::string& out) {
             // The script writes its RGBA decoding to out plus ".rgba". The rename moves it to
             // `out` itself, so every decoder's samples are read from the same name.
             const int code = runProgram(python, {script, "decode", file, out});
             std::filesystem::rename(out + ".rgba", out);
             return code;
         }},
        {"convert", true,
         [](const std::string& program, const std::string& file, const std::string& out) {
             // "-depth 8" with the "rgba:" prefix makes ImageMagick write headerless 8-bit RGBA.
             return runProgram(program, {file, "-depth", "8", "rgba:" + out});
         }},
        {"ffmpeg", false,
         [](const std::string& program, const std::string& file, const std::string& out) {
             // The rawvideo muxer with rgb24 writes three bytes per pixel and no header.
             return runProgram(program,
                               {"-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", out});
         }},
        {"bmptopnm", false, nullptr},
        {"pcxtoppm", false, nullptr},
        {"tgatoppm", false, nullptr},
    };

    for (const TOurFile& ourFile : files) {
        SCOPED_TRACE(ourFile.name);
        const std::string file = path(ourFile.name);
        // Writing must succeed before any peer reads the file.
        ASSERT_EQ(ourFile.write(file), "");
        // The format comes from the last three characters of the name, so every name here ends in
        // bmp, pcx or tga.
        const std::string ext = file.substr(file.size() - 3);
        for (const TPeerDecoder& decoder : decoders) {
            SCOPED_TRACE(decoder.program);
            const std::string program =
                std::string(decoder.program) == "pil" ? FPython : findProgram(decoder.program);
            if (program.empty()) continue;
            const std::string out = file + "." + decoder.program + ".out";
            int channels = decoder.hasAlpha ? 4 : 3;
            std::vector<uint8_t> samples;
            if (decoder.run) {
                ASSERT_EQ(decoder.run(program, file, out), 0);
                samples = readFileBytes(out);
            } else {
                // The netpbm decoder of the file's own format.
                const std::string own = ext == "bmp" ? "bmptopnm" : ext == "pcx" ? "pcxtoppm" : "tgatoppm";
                // Each netpbm decoder reads one format only, so the other two are skipped for this
                // file.
                if (decoder.program != own) continue;
                ASSERT_EQ(runProgramToFile(program, {file}, out), 0);
                const TNetpbm pnm = readNetpbm(out);
                ASSERT_EQ(pnm.width, ourFile.frame->getWidth());
                // Taken from the netpbm header: 1 for a gray PGM, 3 for a PPM.
                channels = pnm.channels;
                samples = pnm.samples;
            }
            const int32_t width = ourFile.frame->getWidth();
            const int32_t height = ourFile.frame->getHeight();
            // The sample count must match the frame exactly before it is indexed.
            ASSERT_EQ(samples.size(), size_t(width) * size_t(height) * size_t(channels));
            int failures = 0;
            // Five reported mismatches end the comparison for this decoder.
            for (int32_t y = 0; y < height && failures < 5; ++y)
                for (int32_t x = 0; x < width && failures < 5; ++x) {
                    const uint8_t* p = &samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
                    const uint32_t expected = colourAt(*ourFile.frame, x, y);
                    const uint8_t level = ourFile.withAlpha ? levelAt(alpha, x, y) : 255;
                    // Alpha is checked only where the decoder delivers it; three-channel and gray
                    // output have none.
                    if (channels == 4 && p[3] != level) {
                        ADD_FAILURE()
                            << "alpha at " << x << "," << y << ": " << int(p[3]) << " vs " << int(level);
                        ++failures;
                    }
                    // Colours under alpha 0 are the peer's choice; a peer
                    // without alpha shows the stored colour.
                    if (channels == 4 && level == 0) continue;
                    // A gray sample stands for equal red, green and blue; for example, 0x80
                    // becomes 0x808080.
                    const uint32_t got = channels == 1 ? uint32_t(p[0]) * 0x010101u
                                                       : uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    if (got != expected) {
                        ADD_FAILURE()
                            << "colour at " << x << "," << y << ": " << std::hex << got << " vs " << expected;
                        ++failures;
                    }
                }
        }
    }
}

} // namespace imageFormatPeerTest

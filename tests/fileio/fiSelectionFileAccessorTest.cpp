/*
 * Tests TSelectionFileAccessor, which saves a TBooleanMap selection as a 1-bit bitmap and loads
 * 1-bit bitmaps back into a selection, reporting failures through getLastError. TBitmapFile
 * assembles bitmap bytes by hand in several header layouts, so the loader can be fed exact files.
 * SelectionFiles writes such bytes into the scratch folder and loads them through loadError or
 * loadRows. findProgram and runProgram start netpbm or ImageMagick tools when they are installed,
 * so written files can be checked against what those programs read and write. A selection is set
 * with setSelection before saveToFile.
 */
#include "fileio/fiSelectionFileAccessor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestBooleanMaps.h"
#include "support/qvTestBytes.h"
#include "support/qvTestFolders.h"

// The current environment, passed on to programs started with posix_spawn.
extern char** environ;

using qv::TBooleanMap;
using qv::TSelectionFileAccessor;
using qvtest::appendLittleEndian32;
using qvtest::booleanMapRows;
using qvtest::readWholeFile;
using qvtest::writeWholeFile;

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;

// Low byte first, so 0x0102 is appended as 02 then 01.
void append16(TBytes& bytes, uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// A bitmap file as another program may write it: any header size of the
// Windows and OS/2 formats, rows top-down or bottom-up, any bit depth and
// colour table, the given rows of packed pixels (stored as they are).
struct TBitmapFile {
    // 12 selects the OS/2 layout with 16-bit sizes and 3-byte colour entries; any other size gets
    // the 40-byte field set, padded with zeros up to infoSize.
    uint32_t infoSize = 40;
    int32_t width = 0;
    int32_t height = 0; // negative: rows top-down
    uint16_t bitsPerPixel = 1;
    uint32_t compression = 0;
    // Given as 0xRRGGBB and written blue, green, red, which is the order bitmap colour tables use.
    std::vector<uint32_t> colours = {0x000000, 0xFFFFFF};
    std::vector<TBytes> rows; // in file order, each padded as it should be

    // The pixel data offset is the 14-byte file header plus the info header plus the table; for
    // example 40 and two 4-byte entries give 14 + 40 + 8 = 62.
    TBytes bytes() const {
        const uint32_t entrySize = infoSize == 12 ? 3 : 4;
        const uint32_t offset = 14 + infoSize + uint32_t(colours.size()) * entrySize;
        TBytes data;
        for (const TBytes& row : rows)
            data.insert(data.end(), row.begin(), row.end());
        TBytes file = {'B', 'M'};
        // The file size field is the offset plus the concatenated row bytes.
        appendLittleEndian32(file, uint32_t(offset + data.size()));
        appendLittleEndian32(file, 0);
        appendLittleEndian32(file, offset);
        appendLittleEndian32(file, infoSize);
        if (infoSize == 12) {
            // In the 12-byte header width and height are cut to 16 bits, so only small sizes are
            // meaningful there.
            append16(file, uint16_t(width));
            append16(file, uint16_t(height));
            append16(file, 1);
            append16(file, bitsPerPixel);
        } else {
            appendLittleEndian32(file, uint32_t(width));
            appendLittleEndian32(file, uint32_t(height));
            append16(file, 1);
            append16(file, bitsPerPixel);
            appendLittleEndian32(file, compression);
            appendLittleEndian32(file, uint32_t(data.size()));
            // Horizontal and vertical resolution, in pixels per metre.
            appendLittleEndian32(file, 2835);
            appendLittleEndian32(file, 2835);
            // Colours used equals the table size; the following important-colours field is zero.
            appendLittleEndian32(file, uint32_t(colours.size()));
            appendLittleEndian32(file, 0);
            // Pads the header with zeros to infoSize, so 52, 56, 64, 108 and 124 byte headers
            // carry zeroed extra fields; for 40 nothing is added.
            file.resize(14 + infoSize, 0);
        }
        for (uint32_t colour : colours) {
            file.push_back(uint8_t(colour));
            file.push_back(uint8_t(colour >> 8));
            file.push_back(uint8_t(colour >> 16));
            // Only the 12-byte layout omits the reserved fourth byte.
            if (entrySize == 4) file.push_back(0);
        }
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }
};

// Sets about one pixel in three, reproducibly for a given generator state; a failed resize aborts
// only this helper.
void randomMask(TBooleanMap& map, std::mt19937& random, int32_t width, int32_t height) {
    ASSERT_TRUE(map.resize(width, height, false));
    map.clear();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (random() % 3 == 0) map.setValue(x, y);
}

class SelectionFiles : public qvtest::TScratchFolderTest {
protected:
    fs::path path(const std::string& name) const { return FFolder / name; }

    // The load's error, empty on success.
    std::string loadError(const TBytes& bytes, const std::string& name = "input.sel") {
        // Besides returning the error, this checks that a successful load leaves a selection and a
        // failed one leaves none plus a non-empty text.
        writeWholeFile(path(name), bytes);
        TSelectionFileAccessor accessor;
        if (accessor.loadFromFile(path(name))) {
            EXPECT_NE(accessor.getSelection(), nullptr);
            return {};
        }
        EXPECT_EQ(accessor.getSelection(), nullptr);
        EXPECT_FALSE(accessor.getLastError().empty());
        return accessor.getLastError();
    }

    // Loads expecting success and returns the selection as text rows such as ".###.", or an empty
    // vector when the load failed so the caller's comparison reports it.
    std::vector<std::string> loadRows(const TBytes& bytes) {
        writeWholeFile(path("rows.sel"), bytes);
        TSelectionFileAccessor accessor;
        EXPECT_TRUE(accessor.loadFromFile(path("rows.sel"))) << accessor.getLastError();
        return accessor.getSelection() ? booleanMapRows(*accessor.getSelection())
                                       : std::vector<std::string>{};
    }
};

// ---- Running another program that reads or writes bitmaps ----

std::string findProgram(const std::string& name) {
    // Tries each PATH folder in order and returns the first executable match; returns empty when
    // nothing matches or PATH is unset.
    const char* pathVariable = std::getenv("PATH");
    std::stringstream folders(pathVariable ? pathVariable : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry stands for the current folder.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Runs the program with its standard output into a file; the exit status.
int runProgram(const std::vector<std::string>& arguments, const fs::path& output) {
    // The pointers stay valid while arguments lives; posix_spawn takes non-const pointers but does
    // not change the strings.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn needs a null-terminated argument list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes into the output file, created or truncated with mode 0600, and standard
    // error is discarded.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path such as the one findProgram
    // returns.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal also yields -1, as does a failed spawn above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary black-and-white netpbm picture: one flag per pixel, true = black.
struct TPbm {
    int width = 0, height = 0;
    std::vector<bool> black;
};

// Reads the "P4 width height" header from at most the first 64 bytes.
TPbm readPbm(const fs::path& file) {
    const TBytes bytes = readWholeFile(file);
    TPbm pbm;
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(header);
    std::string magic;
    in >> magic >> pbm.width >> pbm.height;
    EXPECT_EQ(magic, "P4");
    // The raster starts right after the single whitespace byte that follows the height.
    size_t at = size_t(in.tellg()) + 1;
    // Each raster row is padded to whole bytes, for example width 45 takes 6 bytes.
    const int rowBytes = (pbm.width + 7) / 8;
    for (int y = 0; y < pbm.height; ++y)
        for (int x = 0; x < pbm.width; ++x)
            pbm.black.push_back((bytes.at(at + size_t(y * rowBytes + x / 8)) >> (7 - x % 8) & 1) != 0);
    return pbm;
}

} // namespace

TEST_F(SelectionFiles, writesTheDescribedSeventyBytesForThreeByTwo) {
    TBooleanMap map;
    ASSERT_TRUE(map.resize(3, 2, false));
    map.clear();
    map.setValue(0, 0);
    TSelectionFileAccessor accessor;
    accessor.setSelection(&map);
    ASSERT_TRUE(accessor.saveToFile(path("small.sel"))) << accessor.getLastError();
    TBytes expected = {'B', 'M'};
    // 70 is the 62 bytes of headers and colour table plus two rows of 4 bytes, since a 3-pixel row
    // is padded to 32 bits.
    appendLittleEndian32(expected, 70);
    appendLittleEndian32(expected, 0);
    appendLittleEndian32(expected, 62);
    appendLittleEndian32(expected, 40);
    appendLittleEndian32(expected, 3);
    appendLittleEndian32(expected, 2);
    append16(expected, 1);
    append16(expected, 1);
    appendLittleEndian32(expected, 0);
    appendLittleEndian32(expected, 8);
    // Here both resolution fields are zero, unlike the 2835 that TBitmapFile writes.
    appendLittleEndian32(expected, 0);
    appendLittleEndian32(expected, 0);
    appendLittleEndian32(expected, 2);
    appendLittleEndian32(expected, 0);
    // Black for bit 0 and white for bit 1, so selected pixels show as white in other programs.
    expected.insert(expected.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // Pixel (0,0) is the most significant bit of the top row, hence 0x80.
    expected.insert(expected.end(), {0, 0, 0, 0, 0x80, 0, 0, 0}); // the top row is stored last
    EXPECT_EQ(readWholeFile(path("small.sel")), expected);
    EXPECT_EQ(accessor.getFileExtension(), "sel");
}

TEST_F(SelectionFiles, masksOfEveryRowLengthRoundTrip) {
    std::mt19937 random(42);
    // Widths on either side of byte and 32-bit boundaries, each with a random height of 1 to 9.
    for (int32_t width : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100}) {
        TBooleanMap map;
        randomMask(map, random, width, 1 + int32_t(random() % 9));
        // Spare bits after the row's last pixel must not reach the file.
        map.getBits()[map.getInternalWidth() / 8 - 1] |= uint8_t(0xFF >> (width % 8 == 0 ? 8 : width % 8));
        TSelectionFileAccessor writer;
        writer.setSelection(&map);
        ASSERT_TRUE(writer.saveToFile(path("round.sel"))) << writer.getLastError();
        const TBytes file = readWholeFile(path("round.sel"));
        // Rows are padded to 4 bytes, for example width 33 gives 8 and width 100 gives 16.
        const size_t stride = size_t((width + 31) / 32 * 4);
        ASSERT_EQ(file.size(), 62 + stride * size_t(map.getHeight()));
        if (width % 8 != 0) {
            for (size_t row = 0; row < size_t(map.getHeight()); ++row)
                EXPECT_EQ(file[62 + row * stride + size_t(width / 8)] & (0xFF >> (width % 8)), 0) << width;
        }
        TSelectionFileAccessor reader;
        ASSERT_TRUE(reader.loadFromFile(path("round.sel"))) << reader.getLastError();
        EXPECT_EQ(booleanMapRows(*reader.getSelection()), booleanMapRows(map)) << width;
    }
}

TEST_F(SelectionFiles, readsOtherLayoutsOfOneBitBitmapsByTheirBits) {
    TBitmapFile file;
    file.width = 5;
    file.height = 2;
    file.rows = {{0x88, 0, 0, 0}, {0x70, 0xFF, 0xFF, 0xFF}}; // bottom row first; padding bytes ignored
    // 0x70 is 01110 in its first five bits and 0x88 is 10001; with a positive height the first
    // stored row is the bottom one, so the top row is ".###.".
    EXPECT_EQ(loadRows(file.bytes()), (std::vector<std::string>{".###.", "#...#"}));
    // A negative height reads the same stored rows top-down, so the order flips.
    file.height = -2;
    EXPECT_EQ(loadRows(file.bytes()), (std::vector<std::string>{"#...#", ".###."}));
    // The colour table does not matter: bit value 1 is a selected pixel.
    file.colours = {0xFFFFFF, 0x000000};
    EXPECT_EQ(loadRows(file.bytes()), (std::vector<std::string>{"#...#", ".###."}));
    file.height = 2;
    // With the colours still swapped, every header size, including the 12-byte layout with 3-byte
    // entries, reads the same pixels.
    for (uint32_t infoSize : {12u, 52u, 56u, 64u, 108u, 124u}) {
        file.infoSize = infoSize;
        EXPECT_EQ(loadRows(file.bytes()), (std::vector<std::string>{".###.", "#...#"})) << infoSize;
    }
}

TEST_F(SelectionFiles, otherBitDepthsAreRefusedWithTheirText) {
    TBitmapFile file;
    file.width = 2;
    file.height = 2;
    file.bitsPerPixel = 8;
    // An 8-bit file carries a full 256-entry table.
    file.colours.resize(256);
    file.rows = {{1, 2, 0, 0}, {3, 4, 0, 0}};
    EXPECT_EQ(loadError(file.bytes()), qv::getText("STRING_CONST.018E"));
    file.bitsPerPixel = 24;
    file.colours.clear();
    // Two 24-bit pixels take 6 bytes, padded to 8; no table is used.
    file.rows = {TBytes(8, 0), TBytes(8, 0)};
    EXPECT_EQ(loadError(file.bytes()), qv::getText("STRING_CONST.018E"));
}

TEST_F(SelectionFiles, brokenFilesAreRefusedWithAText) {
    TBitmapFile good;
    good.width = 40;
    good.height = 3;
    // Width 40 rounds to 8-byte rows, so the good file has 62 + 24 bytes.
    good.rows = std::vector<TBytes>(3, TBytes(8, 0xAA));
    const TBytes bytes = good.bytes();
    ASSERT_EQ(loadError(bytes), "");
    // Every shorter piece of the file.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_NE(loadError(TBytes(bytes.begin(), bytes.begin() + long(length))), "") << length;
    // Cutting only the last pixel byte yields the specific end-of-file text.
    EXPECT_EQ(loadError(TBytes(bytes.begin(), bytes.end() - 1)),
              qv::getText("STRING_CONST.general.error.unexpectedEOF"));

    // A netpbm file is not a bitmap.
    EXPECT_NE(loadError({'P', '4', '\n', '1', ' ', '1', '\n', 0}), "");
    TBitmapFile compressed = good;
    // Any nonzero compression is refused.
    compressed.compression = 1;
    EXPECT_NE(loadError(compressed.bytes()), "");
    TBitmapFile noWidth = good;
    noWidth.width = 0;
    EXPECT_NE(loadError(noWidth.bytes()), "");
    TBytes strangeHeader = bytes;
    // Byte 14 is the low byte of the header size, turning 40 into the unknown size 41.
    strangeHeader[14] = 41;
    EXPECT_NE(loadError(strangeHeader), "");

    TSelectionFileAccessor accessor;
    EXPECT_FALSE(accessor.loadFromFile(path("missing.sel")));
    // The error for a missing file names that file.
    EXPECT_NE(accessor.getLastError().find("missing.sel"), std::string::npos) << accessor.getLastError();
    // A folder passed as the path is refused as well.
    EXPECT_FALSE(accessor.loadFromFile(FFolder));
    EXPECT_FALSE(accessor.getLastError().empty());
}

// Sizes whose pixel data would overflow 32 bits, or that no mask can have,
// are refused before anything of that size is allocated.
TEST_F(SelectionFiles, hugeSizesAreRefused) {
    struct TCase {
        int32_t width, height;
        const char* text;
    };
    // Above 32768 in either direction, including negative heights, the size text comes back; 65536
    // x 65536 pixels is 2^32, one past the 32-bit range, and INT32_MIN has no positive int32
    // counterpart. 32768 x 32768 passes the size check and fails only because the data runs out,
    // and a negative width has its own text.
    const TCase cases[] = {
        {32769, 1, "STRING_CONST.000D"},
        {1, 32769, "STRING_CONST.000D"},
        {1, -32769, "STRING_CONST.000D"},
        {INT32_MAX, INT32_MAX, "STRING_CONST.000D"},
        {65536, 65536, "STRING_CONST.000D"},
        {1, INT32_MIN, "STRING_CONST.000D"},
        {32768, 32768, "STRING_CONST.general.error.unexpectedEOF"},
        {-5, 3, "STRING_CONST.0028"},
    };
    for (const TCase& c : cases) {
        TBitmapFile file;
        file.width = c.width;
        file.height = c.height;
        // A single 64-byte row, so any size that passes the checks runs out of pixel data.
        file.rows = {TBytes(64, 0xFF)};
        EXPECT_EQ(loadError(file.bytes()), qv::getText(c.text)) << c.width << " x " << c.height;
    }
}

TEST_F(SelectionFiles, savingWithoutSelectionOrIntoAMissingFolderFails) {
    TSelectionFileAccessor accessor;
    EXPECT_FALSE(accessor.saveToFile(path("none.sel")));
    // Without a selection, saving fails before any file is created.
    EXPECT_EQ(accessor.getLastError(), qv::getText("STRING_CONST.028D"));
    EXPECT_FALSE(fs::exists(path("none.sel")));

    TBooleanMap map;
    ASSERT_TRUE(map.resize(4, 4, false));
    map.fill();
    accessor.setSelection(&map);
    EXPECT_FALSE(accessor.saveToFile(path("no/such/folder/x.sel")));
    EXPECT_FALSE(accessor.getLastError().empty());
    // A failed save leaves the accessor without a selection.
    EXPECT_EQ(accessor.getSelection(), nullptr);
}

TEST_F(SelectionFiles, savingReplacesTheFileOrWritesThroughALink) {
    TBooleanMap map;
    ASSERT_TRUE(map.resize(2, 1, false));
    map.clear();
    map.setValue(1, 0);
    writeWholeFile(path("real.sel"), TBytes(500, 7));
    fs::permissions(path("real.sel"), fs::perms::owner_read | fs::perms::owner_write);
    // An absolute link to the existing 500-byte file with mode 0600.
    fs::create_symlink(path("real.sel"), path("link.sel"));
    TSelectionFileAccessor accessor;
    accessor.setSelection(&map);
    ASSERT_TRUE(accessor.saveToFile(path("link.sel"))) << accessor.getLastError();
    EXPECT_TRUE(fs::is_symlink(path("link.sel")));
    // A 2-pixel row is padded to 4 bytes, so the new file has 62 + 4 bytes.
    EXPECT_EQ(readWholeFile(path("real.sel")).size(), 66u);
    EXPECT_EQ(fs::status(path("real.sel")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Nothing is left beside the file.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(FFolder))
        ++files;
    // Only real.sel and link.sel remain.
    EXPECT_EQ(files, 2);
}

// What we write is the same picture in other programs: netpbm's and
// ImageMagick's bitmap readers, selected pixels white.
TEST_F(SelectionFiles, othersReadOurFilesAsTheSameBlackAndWhitePicture) {
    const std::string bmptopnm = findProgram("bmptopnm");
    const std::string convert = findProgram("convert");
    if (bmptopnm.empty() && convert.empty())
        GTEST_SKIP() << "neither netpbm's bmptopnm nor ImageMagick's convert is installed";
    std::mt19937 random(8);
    // Sizes across byte and 32-bit row boundaries, down to a single pixel.
    for (auto [width, height] : {std::pair{37, 23}, std::pair{64, 5}, std::pair{1, 1}, std::pair{70, 3}}) {
        TBooleanMap map;
        randomMask(map, random, width, height);
        TSelectionFileAccessor accessor;
        accessor.setSelection(&map);
        ASSERT_TRUE(accessor.saveToFile(path("ours.sel")));
        if (!bmptopnm.empty()) {
            ASSERT_EQ(runProgram({bmptopnm, path("ours.sel").string()}, path("ours.pbm")), 0);
            const TPbm pbm = readPbm(path("ours.pbm"));
            ASSERT_EQ(pbm.width, width);
            ASSERT_EQ(pbm.height, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(!pbm.black[size_t(y * width + x)], map.getValue(x, y))
                        << "bmptopnm " << x << ", " << y;
        }
        if (!convert.empty()) {
            // The "bmp:" prefix makes convert read the .sel file as a bitmap; "gray:-" writes raw
            // 8-bit gray, one byte per pixel, to standard output.
            ASSERT_EQ(runProgram({convert, "bmp:" + path("ours.sel").string(), "-depth", "8", "gray:-"},
                                 path("ours.gray")),
                      0);
            const TBytes gray = readWholeFile(path("ours.gray"));
            ASSERT_EQ(gray.size(), size_t(width * height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(gray[size_t(y * width + x)], map.getValue(x, y) ? 255 : 0)
                        << "convert " << x << ", " << y;
        }
    }
}

// And 1-bit bitmaps that other programs write open with bit value 1 as the
// selected pixels, whatever colour their table gives it.
TEST_F(SelectionFiles, weReadTheOneBitBitmapsOthersWrite) {
    const std::string ppmtobmp = findProgram("ppmtobmp");
    const std::string convert = findProgram("convert");
    if (ppmtobmp.empty() && convert.empty())
        GTEST_SKIP() << "neither netpbm's ppmtobmp nor ImageMagick's convert is installed";
    const int width = 45, height = 7;
    std::mt19937 random(99);
    // A binary netpbm picture with random black pixels; black keeps what was drawn, row by row.
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    std::vector<bool> black;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(size_t((width + 7) / 8), 0);
        for (int x = 0; x < width; ++x) {
            const bool b = random() % 2 == 0;
            black.push_back(b);
            // The most significant bit is the leftmost pixel, as in readPbm.
            if (b) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        pbm.append(row.begin(), row.end());
    }
    qvtest::writeTextFile(path("peer.pbm"), pbm);
    std::vector<std::vector<std::string>> commands;
    if (!ppmtobmp.empty()) commands.push_back({ppmtobmp, "-bpp", "1", path("peer.pbm").string()});
    if (!convert.empty()) {
        // Both ImageMagick bitmap variants, since they may write different header sizes.
        commands.push_back({convert, path("peer.pbm").string(), "-type", "bilevel", "bmp3:-"});
        commands.push_back({convert, path("peer.pbm").string(), "-type", "bilevel", "bmp:-"});
    }
    for (const auto& command : commands) {
        ASSERT_EQ(runProgram(command, path("peer.bmp")), 0) << command[0];
        const TBytes file = readWholeFile(path("peer.bmp"));
        ASSERT_GT(file.size(), 62u);
        // Byte 28 is the low byte of the bits-per-pixel field, 14 bytes into the info header.
        ASSERT_EQ(file[28], 1) << command.back() << " did not write 1 bit per pixel";
        // The colour of bit value 1, from the file's colour table.
        const size_t entry1 = 14 + qvtest::littleEndian32(file, 14) + 4;
        // That entry is black when its blue, green and red bytes are all zero.
        const bool oneIsBlack = file.at(entry1) == 0 && file.at(entry1 + 1) == 0 && file.at(entry1 + 2) == 0;
        TSelectionFileAccessor accessor;
        ASSERT_TRUE(accessor.loadFromFile(path("peer.bmp"))) << accessor.getLastError();
        const TBooleanMap& map = *accessor.getSelection();
        ASSERT_EQ(map.getWidth(), width);
        ASSERT_EQ(map.getHeight(), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(map.getValue(x, y), black[size_t(y * width + x)] == oneIsBlack)
                    << command.back() << " " << x << ", " << y;
    }
}

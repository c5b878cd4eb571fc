/*
 * Checks the stencil file accessor. A stencil file holds exactly 256 bytes, one per palette entry,
 * and any non-zero byte marks its entry. load fills a TBoolArray8 from the file and save writes
 * one out; both report through an error string that is set to empty on success. A failed load
 * leaves the table as it was, and a failed save leaves the old file in place with no other file
 * beside it. Expected error texts are looked up by the same keys through getText.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "colourui/apStencilFileAccessor.h"
#include "support/qvFileSizeLimit.h"
#include "support/qvScratchFolderTest.h"

namespace stencilFileTest {

using qv::TBoolArray8;
using qv::TStencilFileAccessor;

class TStencilFile : public qvtest::TScratchFolderTest {
protected:
    // Writes the given bytes into the scratch folder under name and returns the path as a string.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = FFolder / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    static std::vector<uint8_t> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Only entry 100 is set, so comparing a table with marked() after a failed load shows whether
    // the load touched it.
    static TBoolArray8 marked() {
        TBoolArray8 table{};
        table[100] = true;
        return table;
    }
};

TEST_F(TStencilFile, refusesEveryOtherLengthAndKeepsTheTable) {
    // The two texts must differ so each case can tell a bad length from a file that cannot be
    // read.
    const std::string invalid = qv::getText("STRING_CONST.003F");
    const std::string unreadable = qv::getText("STRING_CONST.0040");
    ASSERT_NE(invalid, unreadable);
    struct TCase {
        std::string file;
        std::string error;
    };
    // A directory with a stencil name cannot be read as a file, and it gives the same error as a
    // missing file.
    std::filesystem::create_directory(FFolder / "folder.stn");
    const TCase cases[] = {
        {write("short.stn", std::vector<uint8_t>(255, 1)), invalid},
        {write("long.stn", std::vector<uint8_t>(257, 1)), invalid},
        {write("empty.stn", {}), invalid},
        {(FFolder / "missing.stn").string(), unreadable},
        {(FFolder / "folder.stn").string(), unreadable},
    };
    for (const TCase& c : cases) {
        TBoolArray8 table = marked();
        // Starting from "stale" proves that load writes error in every case.
        std::string error = "stale";
        TStencilFileAccessor().load(table, c.file, error);
        EXPECT_EQ(error, c.error) << c.file;
        EXPECT_EQ(table, marked()) << c.file;
    }
}

TEST_F(TStencilFile, savedStencilReadsBackByteForByte) {
    TBoolArray8 table{};
    // Setting entries 0 and 255 covers both ends of the file.
    table[0] = table[255] = true;
    const std::string file = (FFolder / "ends.stn").string();
    std::string error = "stale";
    TStencilFileAccessor().save(table, file, error);
    ASSERT_EQ(error, "");
    std::vector<uint8_t> expected(256, 0);
    expected[0] = expected[255] = 1;
    EXPECT_EQ(read(file), expected);
    TBoolArray8 back = marked();
    TStencilFileAccessor().load(back, file, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(back, table);
}

TEST_F(TStencilFile, anyNonZeroByteProtects) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 3 == 0 ? 0 : i);
    TBoolArray8 table{};
    std::string error;
    TStencilFileAccessor().load(table, write("loose.stn", bytes), error);
    ASSERT_EQ(error, "");
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(table[i], bytes[i] != 0) << i;
}

TEST_F(TStencilFile, failedSaveLeavesTheOldFileIntact) {
    std::vector<uint8_t> old(256, 0);
    old[7] = 1;
    const std::string file = write("kept.stn", old);
    TBoolArray8 table{};
    table.fill(true);
    std::string error;
    {
        // Every write of the new file fails, also for a test run as root.
        qvtest::TFileSizeLimit limit(100);
        TStencilFileAccessor().save(table, file, error);
    }
    EXPECT_EQ(error, qv::getText("STRING_CONST.0041"));
    EXPECT_EQ(read(file), old);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), {}), 1);
    // A path into a folder that does not exist fails with the same save error.
    TStencilFileAccessor().save(table, (FFolder / "missing-folder" / "x.stn").string(), error);
    EXPECT_EQ(error, qv::getText("STRING_CONST.0041"));
}

} // namespace stencilFileTest

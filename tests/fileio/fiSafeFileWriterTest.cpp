/*
 * Tests qv::writeFileSafely, which writes a byte vector over a file by path and returns false with
 * a non-empty error string on failure. Each case runs in the scratch folder FFolder from
 * TScratchFolderTest and checks the new content, the kept permissions, that no side file remains,
 * that a symlink survives the write and that a missing parent folder is refused.
 */
#include "fileio/fiSafeFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"

namespace {

namespace fs = std::filesystem;

class TSafeFileWriter : public qvtest::TScratchFolderTest {};

const std::vector<uint8_t> kBytes{1, 2, 3, 250};

} // namespace

TEST_F(TSafeFileWriter, replacesTheFileAndLeavesNothingElse) {
    const fs::path file = FFolder / "a.pal";
    qvtest::writeTextFile(file, "old content that is longer");
    ::chmod(file.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(qv::writeFileSafely(file.string(), kBytes, error)) << error;
    EXPECT_EQ(qvtest::readWholeFile(file), kBytes);
    // The 0640 mode set before the write must survive, meaning owner read and write plus group
    // read; masking with perms::all drops any non-permission bits from the comparison.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Exactly one entry in the folder, so no temporary or backup file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
}

// A link stays a link; the file it names gets the new content.
TEST_F(TSafeFileWriter, writesThroughALink) {
    fs::create_directory(FFolder / "real");
    const fs::path target = FFolder / "real" / "p.png";
    qvtest::writeTextFile(target, "old");
    const fs::path link = FFolder / "link.png";
    // The link's target is relative, so it resolves against the link's own folder to real/p.png.
    fs::create_symlink(fs::path("real") / "p.png", link);
    std::string error;
    ASSERT_TRUE(qv::writeFileSafely(link.string(), kBytes, error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qvtest::readWholeFile(target), kBytes);
}

TEST_F(TSafeFileWriter, missingFolderFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(qv::writeFileSafely((FFolder / "none" / "x.pal").string(), kBytes, error));
    EXPECT_NE(error, "");
}

/*
 * Checks which folders the cleanup of old temporary folders deletes from a scratch folder and
 * which it leaves alone. The fixture builds folders that look like leftovers, each holding one
 * undo file and optionally an `.in-use` lock file. It can also push a folder's modification time
 * into the past. The tests then compare folders in several states: lock held or not, lock file
 * present or missing, recent or aged 25 hours, a non-matching name, or a symbolic link. The name
 * check accepts only `quillavine-` followed by exactly six letters or digits.
 */
#include "core/apFileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/qvScratchFolderTest.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder, `FFolder`, with the `qv_oldtemp` prefix; every folder
// below is made inside it.
class TOldTemporaryFoldersTest : public qvtest::TScratchFolderTest {
protected:
    TOldTemporaryFoldersTest() : TScratchFolderTest("qv_oldtemp") {}

    // The undo file means a removal has to take a non-empty folder. The one-byte `.in-use` file is
    // what a test can later `flock`, to mark a folder as still in use.
    fs::path makeFolder(const std::string& name, bool withLock) {
        const fs::path folder = FFolder / name;
        fs::create_directory(folder);
        std::ofstream(folder / "qv_undo_1.$$$") << "data";
        if (withLock) std::ofstream(folder / ".in-use").put('\0');
        return folder;
    }
    // Sets the folder's own modification time back by `by`; the tests use 25 hours to make a
    // folder old.
    static void age(const fs::path& folder, std::chrono::hours by) {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - by);
    }
};

} // namespace

TEST(TemporaryFolderName, onlyTheFormThatMkdtempMakes) {
    EXPECT_TRUE(isTemporaryFolderName("quillavine-a1B2c3"));
    // Rejected in turn: no suffix, three and seven characters, a longer suffix, a dot in the six,
    // a capital first letter and an extra leading letter.
    for (const char* name : {"quillavine-", "quillavine-abc", "quillavine-abcdefg", "quillavine-socket-0",
                             "quillavine-ab.cde", "Quillavine-abcdef", "xquillavine-abcdef"})
        EXPECT_FALSE(isTemporaryFolderName(name)) << name;
}

TEST_F(TOldTemporaryFoldersTest, removesFoldersWhoseProcessEndedAndKeepsTheOthers) {
    const fs::path abandoned = makeFolder("quillavine-aaaaaa", true);
    const fs::path running = makeFolder("quillavine-bbbbbb", true);
    const fs::path freshWithoutLock = makeFolder("quillavine-cccccc", false);
    const fs::path oldWithoutLock = makeFolder("quillavine-dddddd", false);
    age(oldWithoutLock, std::chrono::hours(25));
    const fs::path otherName = makeFolder("quillavine-socket-0", false);
    age(otherName, std::chrono::hours(25));
    // A link to a folder is never followed.
    const fs::path target = makeFolder("target", true);
    // The link has a matching name but must survive, and so must the target's contents, although
    // the target's lock is not held.
    fs::create_directory_symlink(target, FFolder / "quillavine-eeeeee");

    // The running process holds its lock.
    const int held = ::open((running / ".in-use").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // `LOCK_NB` makes the test fail instead of block. The lock lasts until `held` is closed after
    // the removal.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // Only `abandoned` (lock file present, lock not held) and `oldWithoutLock` (no lock file, aged
    // 25 hours) count.
    EXPECT_EQ(removeOldTemporaryFolders(FFolder), 2);
    ::close(held);

    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(oldWithoutLock));
    EXPECT_TRUE(fs::exists(running / "qv_undo_1.$$$"));
    EXPECT_TRUE(fs::exists(freshWithoutLock));
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_TRUE(fs::exists(target / "qv_undo_1.$$$"));
    EXPECT_TRUE(fs::is_symlink(FFolder / "quillavine-eeeeee"));
}

TEST_F(TOldTemporaryFoldersTest, ourOwnFolderIsLockedAndStays) {
    const fs::path own = getTempFolder();
    EXPECT_TRUE(fs::exists(own / ".in-use"));
    // The scan covers the grandparent of the process's own folder, so that folder is one of the
    // candidates.
    removeOldTemporaryFolders(own.parent_path().parent_path());
    EXPECT_TRUE(fs::exists(own));
    // Another open of the lock file cannot take it while we run.
    const int fd = ::open((own / ".in-use").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // This process already holds an exclusive lock on the file, so this second open description is
    // refused and `flock` returns non-zero.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

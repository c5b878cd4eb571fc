/*
 * Tests writeFileSafely and TSafeFileWriter, which write to a temporary file beside the target and
 * replace the target only on commit(). The cases cover content replacement, seeking back to fill
 * in a header, kept permissions, writing through symlinks, failures that must leave the target and
 * no stray file, cleanup of temporary files left by ended processes, and replaceFileFromParts. The
 * byte and gathered (iovec) forms report failures as error text instead of throwing. The fixture
 * gives each test a scratch folder FFolder, and namesIn lists it so that leftover temporary files
 * would show up.
 */
#include "core/apSafeFileWriter.h"
#include "core/apFileUtils.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qv;

namespace {

class TSafeFileWriterTest : public qvtest::TScratchFolderTest {
protected:
    TSafeFileWriterTest() : TScratchFolderTest("qv_safe") {}

    // Sorted so the comparison with an expected list does not depend on directory order.
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Keeps the permission bits together with the setuid, setgid and sticky bits.
    static mode_t modeOf(const fs::path& file) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_mode & 07777;
    }
    // The id of a process that has ended and been reaped.
    static pid_t endedProcess() {
        // The child exits at once and is reaped, so its id names a process that no longer runs; it
        // is used to build temporary names whose owner has ended.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }
};

// Each write replaces the whole content, even with shorter or empty text, and the folder holds
// only a.txt afterwards, so no temporary file remains.
TEST_F(TSafeFileWriterTest, replacesTheWholeFileAndLeavesNothingBeside) {
    const fs::path file = FFolder / "a.txt";
    writeFileSafely(file, "first");
    EXPECT_EQ(qvtest::readTextFile(file), "first");
    writeFileSafely(file, "second, longer");
    EXPECT_EQ(qvtest::readTextFile(file), "second, longer");
    writeFileSafely(file, "");
    EXPECT_EQ(qvtest::readTextFile(file), "");
    EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"a.txt"});
}

TEST_F(TSafeFileWriterTest, aHeaderFilledInAtTheEndLandsWhereItWasLeftOpen) {
    const fs::path file = FFolder / "video.bin";
    writeFileSafely(file, "earlier");
    {
        TSafeFileWriter writer(file);
        writer.write("....body", 8);
        // Seeking to 0 overwrites the first four bytes "...." with "HEAD". SEEK_END returns the
        // current length, 8.
        EXPECT_EQ(writer.seek(0, SEEK_SET), 0);
        writer.write("HEAD", 4);
        EXPECT_EQ(writer.seek(0, SEEK_END), 8);
        writer.write("!", 1);
        // Until the commit the earlier file stands.
        EXPECT_EQ(qvtest::readTextFile(file), "earlier");
        // A negative offset throws. The writer then ends without commit(), so the earlier content
        // survives.
        EXPECT_THROW(writer.seek(-5, SEEK_SET), fs::filesystem_error);
    }
    // A writer that failed is dropped: the earlier file and nothing beside.
    EXPECT_EQ(qvtest::readTextFile(file), "earlier");
    EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"video.bin"});
    TSafeFileWriter writer(file);
    writer.write("....body", 8);
    writer.seek(0, SEEK_SET);
    writer.write("HEAD", 4);
    // Only commit() puts the temporary content in place of the target.
    writer.commit();
    EXPECT_EQ(qvtest::readTextFile(file), "HEADbody");
}

TEST_F(TSafeFileWriterTest, keepsThePermissionsOfTheReplacedFile) {
    const fs::path file = FFolder / "kept.txt";
    qvtest::writeTextFile(file, "old");
    ::chmod(file.c_str(), 0640);
    writeFileSafely(file, "new");
    EXPECT_EQ(modeOf(file), 0640u);
    // A known umask makes the modes of new files predictable: 0666 & ~022 = 0644, while 0600 is
    // unaffected. The old mask is restored afterwards.
    const mode_t oldMask = ::umask(022);
    writeFileSafely(FFolder / "fresh.txt", "x", 0666);
    writeFileSafely(FFolder / "private.txt", "x", 0600);
    ::umask(oldMask);
    EXPECT_EQ(modeOf(FFolder / "fresh.txt"), 0644u);
    EXPECT_EQ(modeOf(FFolder / "private.txt"), 0600u);
}

TEST_F(TSafeFileWriterTest, writesThroughLinksToTheFileTheyName) {
    fs::create_directories(FFolder / "real");
    const fs::path real = FFolder / "real" / "data.txt";
    qvtest::writeTextFile(real, "old");
    // A relative link to a relative link.
    fs::create_symlink("real/data.txt", FFolder / "inner");
    fs::create_symlink("inner", FFolder / "outer");
    // The chain outer → inner → real/data.txt is followed relative to each link's folder. Both
    // links stay links, only the real file changes, and no temporary file is left in real/.
    writeFileSafely(FFolder / "outer", "new");
    EXPECT_TRUE(fs::is_symlink(FFolder / "outer"));
    EXPECT_TRUE(fs::is_symlink(FFolder / "inner"));
    EXPECT_EQ(qvtest::readTextFile(real), "new");
    EXPECT_EQ(namesIn(FFolder / "real"), std::vector<std::string>{"data.txt"});
    // A link that names a file not yet there makes that file.
    fs::create_symlink("real/later.txt", FFolder / "dangling");
    // The file named by a dangling link is created.
    writeFileSafely(FFolder / "dangling", "made");
    EXPECT_EQ(qvtest::readTextFile(FFolder / "real" / "later.txt"), "made");
    // A loop of links is an error.
    fs::create_symlink("loopB", FFolder / "loopA");
    fs::create_symlink("loopA", FFolder / "loopB");
    EXPECT_THROW(writeFileSafely(FFolder / "loopA", "x"), fs::filesystem_error);
}

TEST_F(TSafeFileWriterTest, failuresLeaveTheTargetAndNoNewFile) {
    // A missing parent folder or a folder as target throws a filesystem_error.
    EXPECT_THROW(writeFileSafely(FFolder / "missing" / "x.txt", "x"), fs::filesystem_error);
    fs::create_directories(FFolder / "folder");
    EXPECT_THROW(writeFileSafely(FFolder / "folder", "x"), fs::filesystem_error);
    // What is no plain file (here a pipe of the scratch folder; a device
    // alike) is never replaced by one, not even through a link.
    ASSERT_EQ(::mkfifo((FFolder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", FFolder / "pipeLink");
    EXPECT_THROW(writeFileSafely(FFolder / "pipe", "x"), fs::filesystem_error);
    EXPECT_THROW(writeFileSafely(FFolder / "pipeLink", "x"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_fifo(FFolder / "pipe"));
    fs::remove(FFolder / "pipe");
    fs::remove(FFolder / "pipeLink");
    const fs::path file = FFolder / "kept.txt";
    qvtest::writeTextFile(file, "old");
    {
        // A writer that ends without commit() leaves the old file.
        TSafeFileWriter writer(file);
        writer.write("new", 3);
        // The temporary file exists while the writer is open; destroying the writer without commit
        // removes it, as the folder listing below shows.
        EXPECT_TRUE(fs::exists(writer.getTemporaryFile()));
    }
    EXPECT_EQ(qvtest::readTextFile(file), "old");
    EXPECT_EQ(namesIn(FFolder), (std::vector<std::string>{"folder", "kept.txt"}));
}

TEST_F(TSafeFileWriterTest, aLinkPlantedAtAFormerFixedNameIsNotFollowed) {
    const fs::path victim = FFolder / "victim.txt";
    qvtest::writeTextFile(victim, "precious");
    const fs::path target = FFolder / "project.qvp";
    qvtest::writeTextFile(target, "PROJECT");
    const fs::path part = FFolder / "part";
    qvtest::writeTextFile(part, "PART");
    for (const char* suffix : {".$$$", ".tmp", ".new"})
        fs::create_symlink(victim, target.string() + suffix);
    // replaceFileFromParts returns an empty text on success; the target may be one of its own
    // parts, and its old content is read before being replaced.
    EXPECT_EQ(replaceFileFromParts(target, {part, target}), "");
    writeFileSafely(target, "again");
    EXPECT_EQ(qvtest::readTextFile(victim), "precious");
    EXPECT_EQ(qvtest::readTextFile(target), "again");
    for (const char* suffix : {".$$$", ".tmp", ".new"})
        EXPECT_TRUE(fs::is_symlink(target.string() + suffix)) << suffix;
}

TEST_F(TSafeFileWriterTest, temporaryNamesOfEndedProcessesAreRemoved) {
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::string hex = "0123456789abcdef";
    // The names follow the pattern leading dot, file name, ".qvtmp-", process id, "-", 16
    // lowercase hex digits. The kept list varies one element at a time or names a process still
    // running.
    const std::vector<std::string> stale = {".a.txt.qvtmp-" + ended + "-" + hex,
                                            ".b.txt.qvtmp-" + ended + "-" + hex};
    const std::vector<std::string> kept = {
        ".a.txt.qvtmp-" + running + "-" + hex, // its writer still runs
        ".a.txt.qvtmp-" + own + "-" + hex,     // a writer of this process
        "a.txt.qvtmp-" + ended + "-" + hex,    // no leading dot
        ".a.txt.qvtmp-" + ended + "-0123",     // not a name of the writer
        ".a.txt.qvtmp-" + ended + "-0123456789ABCDEF",
        "a.txt",
    };
    for (const auto& name : stale)
        qvtest::writeTextFile(FFolder / name, "x");
    for (const auto& name : kept)
        qvtest::writeTextFile(FFolder / name, "x");
    for (const auto& name : stale)
        EXPECT_TRUE(isSafeWriteTemporaryName(name)) << name;
    // Writing one file clears only that file's leftovers.
    writeFileSafely(FFolder / "a.txt", "new");
    EXPECT_FALSE(fs::exists(FFolder / stale[0]));
    EXPECT_TRUE(fs::exists(FFolder / stale[1]));
    removeStaleTemporaryFiles(FFolder);
    EXPECT_FALSE(fs::exists(FFolder / stale[1]));
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(FFolder / name)) << name;
}

TEST_F(TSafeFileWriterTest, replaceFileFromPartsWritesThroughALinkedTarget) {
    fs::create_directories(FFolder / "real");
    const fs::path real = FFolder / "real" / "p.qvp";
    qvtest::writeTextFile(real, "PROJECT");
    fs::create_symlink(real, FFolder / "link.qvp");
    qvtest::writeTextFile(FFolder / "thumb", "THUMB");
    // The parts are joined in order, thumb first and then the old project, and written through the
    // link to the real file.
    EXPECT_EQ(replaceFileFromParts(FFolder / "link.qvp", {FFolder / "thumb", FFolder / "link.qvp"}), "");
    EXPECT_TRUE(fs::is_symlink(FFolder / "link.qvp"));
    EXPECT_EQ(qvtest::readTextFile(real), "THUMBPROJECT");
}

} // namespace

// The form the file writers use reports a failure as a text instead of raising.
TEST_F(TSafeFileWriterTest, byteFormReportsFailuresAsText) {
    const std::vector<uint8_t> bytes{1, 2, 3, 250};
    std::string error;
    const fs::path file = FFolder / "a.pal";
    // The byte form returns true with an empty error text on success.
    ASSERT_TRUE(qv::writeFileSafely(file, bytes, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(qvtest::readWholeFile(file), bytes);
    EXPECT_FALSE(qv::writeFileSafely(FFolder / "none" / "x.pal", bytes, error));
    EXPECT_NE(error, "");
    fs::create_directory(FFolder / "folder");
    // A folder as target fails and the folder stays in place.
    EXPECT_FALSE(qv::writeFileSafely(FFolder / "folder", bytes, error));
    EXPECT_TRUE(fs::is_directory(FFolder / "folder"));
}

// The gathered form writes exactly the concatenation of its pieces, however
// many (more than one system call takes) and whatever their sizes, empty
// ones included; failures are texts and leave the target.
TEST_F(TSafeFileWriterTest, gatheredPiecesLandInOrder) {
    std::mt19937 random(70);
    for (const size_t pieceCount : {size_t(0), size_t(1), size_t(3), size_t(1023), size_t(1024), size_t(2500)}) {
        std::vector<std::vector<uint8_t>> pieces(pieceCount);
        std::vector<uint8_t> expected;
        std::vector<struct iovec> gathered;
        for (std::vector<uint8_t>& piece : pieces) {
            const size_t kind = random() % 8;
            // One piece in eight is empty, one in eight is 70000 to 74999 bytes, and the rest are
            // up to 39 bytes.
            piece.resize(kind == 0 ? 0 : kind == 1 ? 70000 + random() % 5000 : random() % 40);
            for (uint8_t& byte : piece)
                byte = uint8_t(random());
            expected.insert(expected.end(), piece.begin(), piece.end());
            // Each iovec points into a piece that is already sized, and pieces is not resized
            // afterwards, so the pointers stay valid.
            gathered.push_back({piece.data(), piece.size()});
        }
        const fs::path file = FFolder / "gathered.bin";
        std::string error;
        ASSERT_TRUE(qv::writeFileSafely(file, std::span<const struct iovec>(gathered), error)) << error;
        EXPECT_EQ(qvtest::readWholeFile(file), expected) << pieceCount << " pieces";
    }
    // Every round rewrites the same file, and nothing else remains beside it.
    EXPECT_EQ(namesIn(FFolder), std::vector<std::string>{"gathered.bin"});
    std::string error;
    const uint8_t byte = 7;
    // iov_base is a non-const pointer, hence the const_cast; the write only reads through it.
    const std::vector<struct iovec> one{{const_cast<uint8_t*>(&byte), 1}};
    EXPECT_FALSE(qv::writeFileSafely(FFolder / "none" / "x.bin", std::span<const struct iovec>(one), error));
    EXPECT_NE(error, "");
}

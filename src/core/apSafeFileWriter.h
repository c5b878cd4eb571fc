#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>

namespace qv {

// Replaces a whole file so that it is always either the old or the new file:
// the bytes go to a temporary file with a unique name in the target's folder,
// created exclusively (a planted file or link of that name is never
// followed), which is synced and then renamed over the target. A target that
// is a symbolic link is written through to the file it names, so the link
// stays. A new file gets `newFileMode` (less the umask); an existing one
// keeps its permissions. A target that exists and is no regular file (a
// folder, a device) is refused. Every failure raises
// std::filesystem::filesystem_error and leaves the target as it was, with no
// temporary file behind.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const std::filesystem::path& target, mode_t newFileMode = 0666);
    // Removes the temporary file unless commit() succeeded.
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void write(const void* data, size_t size);
    // Writes the pieces one after the other, as write() of their
    // concatenation would, with few system calls and no copy in between.
    void write(std::span<const struct iovec> pieces);
    // Moves the write position (whence as for lseek) and returns the new one;
    // for writers of formats that fill in their headers at the end.
    int64_t seek(int64_t offset, int whence);
    // Syncs the new file, renames it over the target and syncs the folder.
    void commit();

    // The file that is replaced: the target, or the file its links name.
    const std::filesystem::path& getFinalTarget() const { return FFinalTarget; }
    const std::filesystem::path& getTemporaryFile() const { return FTemporaryFile; }

private:
    std::filesystem::path FFinalTarget;
    std::filesystem::path FTemporaryFile;
    int FDescriptor = -1;
    bool FCommitted = false;

    [[noreturn]] void fail(const char* what, int error);
};

// Replaces the file with the given content through TSafeFileWriter.
void writeFileSafely(const std::filesystem::path& target, std::string_view content,
                     mode_t newFileMode = 0666);

// The same for the file writers that report failures as texts: false with
// the system's reason in error when the file cannot be replaced.
bool writeFileSafely(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error);
// The same with the file's bytes given as pieces in order.
bool writeFileSafely(const std::filesystem::path& target, std::span<const struct iovec> pieces,
                     std::string& error);

// The target with its symbolic links followed to the file they name (which
// need not exist yet); raises std::filesystem::filesystem_error on a loop.
std::filesystem::path resolveWriteTarget(const std::filesystem::path& target);

// Whether a file name is one of the temporary names of TSafeFileWriter.
bool isSafeWriteTemporaryName(const std::string& fileName);

// Removes the temporary files that writers of processes that no longer run
// left in the folder (a process killed between creating and renaming). With
// a target name, only that file's temporary files are looked at.
void removeStaleTemporaryFiles(const std::filesystem::path& folder, const std::string& targetName = {});

} // namespace qv

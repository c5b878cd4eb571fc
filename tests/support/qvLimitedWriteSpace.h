#pragma once

// Stand-ins for a file system that runs out of room, through the file
// streams' write-space hook, while they live.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "platform/apStreams.h"

namespace qvtest {

// A folder on a file system of `capacity` bytes: a write takes what still
// fits beside every file in the folder and fails beyond that, as on a full
// disk. Files elsewhere are not limited.
class TLimitedFolderSpace {
public:
    TLimitedFolderSpace(const std::filesystem::path& folder, int64_t capacity) {
        qv::setFileWriteSpace([folder, capacity](const std::filesystem::path& fileName, int64_t position,
                                                 int64_t count) -> int64_t {
            std::error_code error;
            if (!std::filesystem::equivalent(fileName.parent_path(), folder, error)) return count;
            int64_t used = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.is_regular_file(error)) used += int64_t(entry.file_size(error));
            const int64_t size = int64_t(std::filesystem::file_size(fileName, error));
            const int64_t current = error ? 0 : size;
            // Only the bytes that grow the file take room.
            const int64_t growth = std::max<int64_t>(0, position + count - current);
            const int64_t free = std::max<int64_t>(0, capacity - used);
            return growth <= free ? count : std::max<int64_t>(0, count - (growth - free));
        });
    }
    ~TLimitedFolderSpace() { qv::setFileWriteSpace({}); }
    TLimitedFolderSpace(const TLimitedFolderSpace&) = delete;
    TLimitedFolderSpace& operator=(const TLimitedFolderSpace&) = delete;

    // The bytes the regular files of the folder hold now.
    static int64_t usedBytes(const std::filesystem::path& folder) {
        std::error_code error;
        int64_t used = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file(error)) used += int64_t(entry.file_size(error));
        return used;
    }
};

// Every write fails, except into the first `allowedFiles` files written to
// while it lives (by name).
class TBlockedWrites {
public:
    explicit TBlockedWrites(size_t allowedFiles = 0) {
        qv::setFileWriteSpace(
            [this, allowedFiles](const std::filesystem::path& fileName, int64_t, int64_t count) -> int64_t {
                if (FAllowed.count(fileName.string())) return count;
                if (FAllowed.size() < allowedFiles) {
                    FAllowed.insert(fileName.string());
                    return count;
                }
                ++FRefused;
                return 0;
            });
    }
    ~TBlockedWrites() { qv::setFileWriteSpace({}); }
    TBlockedWrites(const TBlockedWrites&) = delete;
    TBlockedWrites& operator=(const TBlockedWrites&) = delete;

    int refusedWrites() const { return FRefused; }

private:
    std::set<std::string> FAllowed;
    int FRefused = 0;
};

} // namespace qvtest

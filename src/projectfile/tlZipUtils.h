#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One member of an archive as its central directory states it.
struct TZipMemberInfo {
    std::string name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    // The zip compression method (0 stored, 8 deflate).
    uint16_t method = 0;
};

// Reads the members of a zip archive straight from the archive: a file, a
// window of a file (the archive behind a thumbnail picture) or a block of
// memory. The archive is treated as hostile: every member is read with its
// checksum tested, no member yields more bytes than its stated size or the
// limit the caller gives, and a member is written only into the folder the
// caller names, under its bare name, as a new file.
class TZipArchiveReader {
public:
    // Archives with more members than this are refused.
    static constexpr int64_t kMaxMembers = 100000;

    TZipArchiveReader();
    ~TZipArchiveReader();
    TZipArchiveReader(const TZipArchiveReader&) = delete;
    TZipArchiveReader& operator=(const TZipArchiveReader&) = delete;

    // Opens the archive that fills the file from offset on. An error text,
    // empty on success.
    std::string open(const std::filesystem::path& fileName, uint64_t offset = 0);
    // Opens an archive held in memory; the bytes must outlive the reader.
    std::string openMemory(const void* data, size_t size);
    void close();
    bool isOpen() const;

    const std::vector<TZipMemberInfo>& getMembers() const { return FMembers; }
    // The first member of that name, or null.
    const TZipMemberInfo* findMember(const std::string& name) const;

    // The member's bytes; an error when it is missing, damaged or larger
    // than maxSize.
    std::string readMember(const std::string& name, std::vector<uint8_t>& bytes, uint64_t maxSize) const;
    // The first count bytes of the member (fewer when it is shorter), read
    // without unpacking the rest: a header to judge the member by.
    std::string readMemberHead(const std::string& name, std::vector<uint8_t>& bytes, size_t count) const;
    // Writes the member as the new file folder/name (name must be a bare
    // file name and the file must not exist yet); a file that cannot be
    // completed is removed again.
    std::string extractMember(const std::string& name, const std::filesystem::path& folder,
                              uint64_t maxSize) const;

private:
    struct TArchive;
    std::unique_ptr<TArchive> FArchive;
    std::vector<TZipMemberInfo> FMembers;

    std::string readMembers();
    // Streams the member's bytes to the sink in blocks; the sink answers
    // false to stop with an error of its own.
    std::string streamMember(const std::string& name, uint64_t maxSize,
                             const std::function<bool(const uint8_t*, size_t)>& sink) const;
};

// Packs and unpacks the members of project files. Every member is stored
// under its bare file name with deflate compression.
class TZipTools {
public:
    // Members without a limit of their own are refused beyond this size, and
    // an archive is refused when all its members together exceed the total.
    static constexpr uint64_t kMaxMemberSize = uint64_t(256) << 20;
    static constexpr uint64_t kMaxTotalSize = uint64_t(8) << 30;

    // Creates the archive anew from the files, in the given order, each under
    // its bare name, deflated; with moveFiles each file is deleted once the
    // archive is complete. The result is an error text, empty on success; a
    // failure removes the partial archive.
    static std::string zipFiles(const std::string& filename, const std::vector<std::string>& files,
                                bool moveFiles);
    // Extracts the listed members (every member when files is null) into the
    // destination folder, which must exist. Only the names of project file
    // members are extracted; other bare names are passed over, and a name
    // with a folder part refuses the whole archive before anything is
    // written. A listed member that is missing is an error.
    static std::string unzipFiles(const std::string& filename, const std::string& destinationDirectory,
                                  const std::vector<std::string>* files);

    // Whether the name is one of the member names of a project file.
    static bool isProjectMemberName(const std::string& name);
    // A plain file name: not empty, no folder separator, not "." or "..".
    static bool isBareName(const std::string& name);

    // Called while an archive is written, with the share done from 0 to 1;
    // for tests that stop a save half way. Empty for none.
    using TWriteProgressHook = std::function<void(double done)>;
    static void setWriteProgressHook(TWriteProgressHook hook);
    // Called once while an archive is written; answering true cancels the
    // write. For tests of failed saves. Empty for none.
    using TWriteCancelHook = std::function<bool()>;
    static void setWriteCancelHook(TWriteCancelHook hook);
};

// The zip unit's progress source, taken on first use.
int32_t getZipUtilsProgressSource();

} // namespace qv

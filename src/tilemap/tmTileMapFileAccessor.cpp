/*
 * Builds the accessors' failure texts, each a translated text, a line break and the file name, and
 * reads a whole map file into memory within a byte limit that the file's own contents cannot
 * raise.
 */
#include "tilemap/tmTileMapFileAccessor.h"

#include <cstdio>
#include <memory>

#include "appframe/laLanguageManagement.h"

namespace qv {

TTileMapFileAccessor::~TTileMapFileAccessor() = default;

std::string TTileMapFileAccessor::openError(const std::string& fileName) {
    return getText("STRING_CONST.001A") + "\r\n" + fileName;
}

std::string TTileMapFileAccessor::readError(const std::string& fileName) {
    return getText("STRING_CONST.0037") + "\r\n" + fileName;
}

std::string TTileMapFileAccessor::writeError(const std::string& fileName) {
    return getText("STRING_CONST.001F") + "\r\n" + fileName;
}

bool readMapFileBytes(const std::string& fileName, int64_t maxBytes, std::vector<uint8_t>& bytes,
                      bool& openFailed) {
    bytes.clear();
    openFailed = false;
    // The deleter closes the file on each return path.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file) {
        openFailed = true;
        return false;
    }
    // One byte more than allowed tells a file that is too long.
    bytes.resize(static_cast<size_t>(maxBytes) + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A read error or overlong file clears the bytes and leaves openFailed false, which tells it
    // apart from a file that did not open.
    if (std::ferror(file.get()) || got > static_cast<size_t>(maxBytes)) {
        bytes.clear();
        return false;
    }
    // Trimmed to the bytes read; an empty file answers true with no bytes.
    bytes.resize(got);
    return true;
}

} // namespace qv

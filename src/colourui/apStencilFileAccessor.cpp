/*
 * Stores a stencil table as a 256-byte file, one byte per entry, and reads it back. load accepts
 * the file only when it is exactly the expected length and every byte of it can be read. Any byte
 * other than zero becomes a set flag. save writes each flag as 1 or 0 through writeFileSafely, and
 * a failure leaves the caller a localized error text.
 */
#include "colourui/apStencilFileAccessor.h"

#include <array>
#include <cstdio>
#include <span>
#include <sys/stat.h>

#include "appframe/laLanguageManagement.h"
#include "core/apSafeFileWriter.h"
#include "fileio/fiRegularFile.h"

namespace qv {

void TStencilFileAccessor::load(TBoolArray8& table, const std::string& fileName, std::string& errorText) {
    errorText.clear();
    const TFileHandle file = openRegularFile(fileName);
    if (!file) {
        errorText = getText("STRING_CONST.0040");
        return;
    }
    struct stat status {};
    if (::fstat(::fileno(file.get()), &status) != 0) {
        errorText = getText("STRING_CONST.0040");
        return;
    }
    // A wrong length gets its own error text, distinct from the one for open and read failures.
    if (status.st_size != kFileSize) {
        errorText = getText("STRING_CONST.003F");
        return;
    }
    // One byte more than the table: a file that grew after the size check
    // is refused rather than read in part.
    std::array<uint8_t, kFileSize + 1> bytes{};
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()) != 0 || read < size_t(kFileSize)) {
        errorText = getText("STRING_CONST.0040");
        return;
    }
    // Only a 257-byte read reaches this point, so a file that grew gets the size text rather than
    // the read text.
    if (read != size_t(kFileSize)) {
        errorText = getText("STRING_CONST.003F");
        return;
    }
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = bytes[i] != 0;
}

void TStencilFileAccessor::save(const TBoolArray8& table, const std::string& fileName,
                                std::string& errorText) {
    errorText.clear();
    std::array<uint8_t, kFileSize> bytes{};
    // Every flag is written as exactly 1 or 0, so a saved file loads back into the same table.
    for (size_t i = 0; i < table.size(); ++i)
        bytes[i] = table[i] ? 1 : 0;
    std::string reason;
    // Only the fixed save text reaches the caller.
    if (!writeFileSafely(fileName, std::span<const uint8_t>(bytes.data(), bytes.size()), reason))
        errorText = getText("STRING_CONST.0041");
}

} // namespace qv

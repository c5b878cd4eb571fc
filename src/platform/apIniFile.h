#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/apCustomIniFile.h"

namespace qv {

// A plain ini text file ("[Section]" lines and "key=value" lines) as other
// programs write it. Section and key names compare without regard to the case
// of ASCII letters; lines it does not change stay as they were. Writes are
// kept in memory until updateFile().
class TIniFile : public TCustomIniFile {
public:
    // Reads the file when it exists; raises std::runtime_error when an
    // existing file cannot be read.
    explicit TIniFile(std::filesystem::path fileName);

    const std::filesystem::path& getFileName() const { return FFileName; }

    bool sectionExists(const std::string& section) const;
    // The key names of the section in file order (each name once).
    std::vector<std::string> readSection(const std::string& section) const;
    // The keys of the section with their values in one pass, in file order,
    // each name once with the value readString gives it (its first line).
    std::vector<std::pair<std::string, std::string>> readSectionValues(const std::string& section) const;
    std::string readString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const override;
    // A missing value or a text that is no whole decimal 32-bit number gives the default.
    int32_t readInteger(const std::string& section, const std::string& ident,
                        int32_t defaultValue) const override;

    // Replaces the value of an existing key, or adds the key at the end of its
    // section (the section at the end of the file). Names that would not read
    // back as written (see below) and values with line breaks raise
    // std::invalid_argument, with the file unchanged.
    void writeString(const std::string& section, const std::string& ident, const std::string& value) override;
    void writeInteger(const std::string& section, const std::string& ident, int32_t value) override;
    // Removes the section's header and every line up to the next section.
    void eraseSection(const std::string& section);

    // A section name holds no "]" or line break; a key name is not empty and
    // holds no "=" or line break, nor begins with ";" or "["; neither begins
    // or ends with a blank.
    static bool isWritableSectionName(const std::string& section);
    static bool isWritableKeyName(const std::string& ident);

    // Writes the file through TSafeFileWriter; raises std::runtime_error when
    // that fails (the file then stays as it was).
    void updateFile() override;

private:
    // Index of the section's header line, or -1.
    int64_t findSection(const std::string& section) const;
    // Index of the key's first line in the section starting after header, or -1.
    int64_t findKey(int64_t header, const std::string& ident) const;
    // One past the last line of the section that begins after header.
    size_t sectionEnd(int64_t header) const;

    std::filesystem::path FFileName;
    std::vector<std::string> FLines;
    bool FChanged = false;
};

} // namespace qv

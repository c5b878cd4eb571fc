#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/apCustomIniFile.h"

namespace qv {

// How an ini text is stored on disk. iteDetect reads a byte-order mark when
// there is one (UTF-8, UTF-16 little or big endian) and takes UTF-8 without
// one; a file read that way is written back in what was found, without a mark
// when there was none.
enum class TIniTextEncoding : uint8_t { iteDetect, iteUtf8, iteUtf16LE, iteUtf16BE };

// The program's own ini file held in memory: ordered sections of ordered
// "name=value" lines, read from a file once, looked up through hash indexes
// and written back whole. The project descriptor and the presets file are
// read and written with it.
//
// Parsing trims blanks and control characters from every line, drops empty
// lines, comment lines (";") and lines before the first section, and keeps a
// line "name = value" as "name=value". Names compare without regard to case
// (all Unicode letters, unless the file was made case-sensitive); among equal
// names the first section and the first line win, and both are kept.
//
// Values that the parser would not give back as written (ones holding line
// breaks or other control characters, or ending in blanks) are stored in an
// escaped form that begins with the two characters "\~": a backslash as "\\",
// CR, LF and tab as "\r", "\n" and "\t", any other control character and a
// trailing blank as "\xHH". A line break in a value can thus never start a
// line (a key or a section) of its own. Other values are stored as they are,
// so files of earlier versions read unchanged.
class TMemIniFile : public TCustomIniFile {
public:
    // A file read is refused beyond these sizes, as no descriptor or presets
    // file comes near them.
    static constexpr uint64_t kMaxFileSize = uint64_t(256) << 20;
    static constexpr size_t kMaxLineLength = size_t(16) << 20;

    // Reads the file; a missing file (or an empty name) gives an empty
    // content. An existing file that cannot be read, is too large, holds a
    // line that is too long or is no valid text in its encoding raises
    // std::runtime_error with a text that names the file and the fault.
    explicit TMemIniFile(std::filesystem::path fileName,
                         TIniTextEncoding encoding = TIniTextEncoding::iteDetect, bool caseSensitive = false);
    ~TMemIniFile() override;
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const std::filesystem::path& getFileName() const { return FFileName; }
    // Gives the content another file; with reload that file is read in its
    // place (raising as the constructor does).
    void rename(std::filesystem::path fileName, bool reload);
    TIniTextEncoding getEncoding() const { return FEncoding; }
    bool isCaseSensitive() const { return FCaseSensitive; }
    // The content changed since it was read or written.
    bool isModified() const { return FModified; }

    // The value of the first line of that name in the first section of that
    // name, or the default. Never raises.
    std::string readString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const override;
    // Decimal, "$" hexadecimal or (longer than two characters) "0x"
    // hexadecimal 32-bit numbers; any other text gives the default.
    int32_t readInteger(const std::string& section, const std::string& ident,
                        int32_t defaultValue) const override;
    // Replaces the first line of that name or appends one, creating the
    // section at the end when it is missing. Names that would not read back
    // (see isWritableSectionName, isWritableKeyName) raise
    // std::invalid_argument with nothing changed.
    void writeString(const std::string& section, const std::string& ident, const std::string& value) override;
    void writeInteger(const std::string& section, const std::string& ident, int32_t value) override;

    // Replaces every line of the section (created when missing) in one step.
    // Each line is "name=value" with the value as it should read back, or a
    // line without "=" kept as it is; a line that could not be stored so
    // raises std::invalid_argument with nothing changed.
    void writeSectionValues(const std::string& section, const std::vector<std::string>& lines);
    // The names of the section's lines in order (lines without "=" have none).
    std::vector<std::string> readSection(const std::string& section) const;
    std::vector<std::string> readSections() const;
    // The section's lines, "name=value" with the values as readString gives them.
    std::vector<std::string> readSectionValues(const std::string& section) const;
    bool sectionExists(const std::string& section) const;
    // Whether the section has a line of that name, letter case ignored.
    bool valueExists(const std::string& section, const std::string& ident) const;

    // Removes the first line of that name.
    void deleteKey(const std::string& section, const std::string& ident);
    // Removes the first section of that name with its lines.
    void eraseSection(const std::string& section);
    void clear();

    // The content as the lines of the file: per section "[name]", its lines
    // (values in their stored form) and an empty line.
    std::vector<std::string> getStrings() const;
    // Replaces the content by the parsed lines (a line holding line breaks
    // counts as several).
    void setStrings(const std::vector<std::string>& lines);

    // Writes the content, each line ended by CR LF, in the file's encoding
    // with its byte-order mark, replacing the file through the safe-write
    // helper (the old file stays whole when this fails). A failure raises
    // std::runtime_error.
    void updateFile() override;

    // The stored form of a value, and the value of a stored form.
    static std::string encodeValue(const std::string& value);
    static std::string decodeValue(const std::string& stored);
    // A section name holds no "]" or line break and neither begins nor ends
    // with a blank or control character.
    static bool isWritableSectionName(const std::string& section);
    // A key name is not empty, holds no "=" or line break, neither begins nor
    // ends with a blank or control character and begins with neither ";" nor "[".
    static bool isWritableKeyName(const std::string& ident);
    // The text upper-cased by the Unicode case mapping (bytes that are no
    // valid UTF-8 stay as they are).
    static std::string upperCase(const std::string& text);

private:
    struct TSection {
        std::string name;
        std::vector<std::string> lines;
        // Key text of a name to the index of its first line.
        mutable std::unordered_map<std::string, size_t> nameIndex;
        mutable bool indexValid = false;
    };

    std::string hashKey(const std::string& text) const;
    const TSection* findSection(const std::string& section) const;
    TSection* findSection(const std::string& section);
    TSection& sectionForWriting(const std::string& section);
    // Index of the first line of that name, or -1.
    int64_t findLine(const TSection& section, const std::string& ident) const;
    void sectionsChanged() { FSectionIndexValid = false; }
    static void linesChanged(TSection& section) { section.indexValid = false; }
    void loadFromFile();

    std::filesystem::path FFileName;
    TIniTextEncoding FEncoding;
    bool FCaseSensitive;
    bool FModified = false;
    std::vector<std::unique_ptr<TSection>> FSections;
    mutable std::unordered_map<std::string, size_t> FSectionIndex;
    mutable bool FSectionIndexValid = false;
};

} // namespace qv

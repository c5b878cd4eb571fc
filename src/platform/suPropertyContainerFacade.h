#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TCustomIniFile;
class TRegistryIniFile;

// One read and write interface over either the settings store (a registry
// ini view) or an ini file, so that a group of settings has one load and one
// save routine for both. The facade owns neither back end and adds nothing to
// the values: no caching, no conversion, no prefixing of names.
// The file back end is any ini file object: the in-memory ini of the project
// descriptor and the presets file, or a plain ini file.
class TPropertyContainerFacade {
public:
    explicit TPropertyContainerFacade(TRegistryIniFile& regIniFile);
    explicit TPropertyContainerFacade(TCustomIniFile& iniFile);

    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // True when the section holds a value of that name (letter case ignored).
    bool valueExists(const std::string& Section, const std::string& Ident);
    // Writes the ini file's content to disk; nothing for the settings store.
    void updateFile();

private:
    TRegistryIniFile* FRegIniFile = nullptr;
    TCustomIniFile* FIniFile = nullptr;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TIniFile;
class TRegistryIniFile;

// One read and write interface over either the settings store (a registry
// ini view) or an ini file, so that a group of settings has one load and one
// save routine for both. The facade owns neither back end and adds nothing to
// the values: no caching, no conversion, no prefixing of names.
//
// So far the file back end is the plain ini file; the project files work
// gives it the in-memory ini of the project descriptor.
class TPropertyContainerFacade {
public:
    explicit TPropertyContainerFacade(TRegistryIniFile& regIniFile);
    explicit TPropertyContainerFacade(TIniFile& iniFile);

    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    bool valueExists(const std::string& Section, const std::string& Ident);
    // Writes the ini file's content to disk; nothing for the settings store.
    void updateFile();

private:
    TRegistryIniFile* FRegIniFile = nullptr;
    TIniFile* FIniFile = nullptr;
};

} // namespace qv

/*
 * Lets callers read and write settings through one interface, whether they hold a TRegistryIniFile
 * or some other TCustomIniFile. Each constructor stores a pointer to one of the two. Every method
 * forwards to the general ini file when its pointer is set, and to the registry view otherwise.
 * Booleans on a general ini file are kept as the integers 1 and 0. Only the address of the file is
 * kept, so that file must outlive the facade.
 */
#include "platform/suPropertyContainerFacade.h"

#include "platform/apCustomIniFile.h"
#include "platform/apSettingsStore.h"

namespace qv {

TPropertyContainerFacade::TPropertyContainerFacade(TRegistryIniFile& regIniFile) : FRegIniFile(&regIniFile) {}

TPropertyContainerFacade::TPropertyContainerFacade(TCustomIniFile& iniFile) : FIniFile(&iniFile) {}

bool TPropertyContainerFacade::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    // Reads through readInteger, the way WriteBool stores the value, so any non-zero integer, such
    // as 2, reads as true.
    if (FIniFile != nullptr) return FIniFile->readInteger(Section, Ident, Default ? 1 : 0) != 0;
    return FRegIniFile->readBool(Section, Ident, Default);
}

int32_t TPropertyContainerFacade::ReadInteger(const std::string& Section, const std::string& Ident,
                                              int32_t Default) {
    if (FIniFile != nullptr) return FIniFile->readInteger(Section, Ident, Default);
    return FRegIniFile->readInteger(Section, Ident, Default);
}

std::string TPropertyContainerFacade::ReadString(const std::string& Section, const std::string& Ident,
                                                 const std::string& Default) {
    if (FIniFile != nullptr) return FIniFile->readString(Section, Ident, Default);
    return FRegIniFile->readString(Section, Ident, Default);
}

void TPropertyContainerFacade::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    // Stored as an integer so that ReadBool's readInteger reads it back.
    if (FIniFile != nullptr)
        FIniFile->writeInteger(Section, Ident, Value ? 1 : 0);
    else
        FRegIniFile->writeBool(Section, Ident, Value);
}

void TPropertyContainerFacade::WriteInteger(const std::string& Section, const std::string& Ident,
                                            int32_t Value) {
    if (FIniFile != nullptr)
        FIniFile->writeInteger(Section, Ident, Value);
    else
        FRegIniFile->writeInteger(Section, Ident, Value);
}

void TPropertyContainerFacade::WriteString(const std::string& Section, const std::string& Ident,
                                           const std::string& Value) {
    if (FIniFile != nullptr)
        FIniFile->writeString(Section, Ident, Value);
    else
        FRegIniFile->writeString(Section, Ident, Value);
}

bool TPropertyContainerFacade::valueExists(const std::string& Section, const std::string& Ident) {
    if (FIniFile != nullptr) {
        // An ini file answers a missing value with the default it is given:
        // a value exists exactly when two different defaults do not both
        // come back. This needs no listing of the section.
        return FIniFile->readString(Section, Ident, "0") != "0" ||
               FIniFile->readString(Section, Ident, "1") != "1";
    }
    // The registry view answers from the settings store itself rather than by probing defaults.
    return FRegIniFile->valueExists(Section, Ident);
}

// With a TRegistryIniFile nothing is written here; its changes go out through its own updateFile()
// or when it ends.
void TPropertyContainerFacade::updateFile() {
    if (FIniFile != nullptr) FIniFile->updateFile();
}

} // namespace qv

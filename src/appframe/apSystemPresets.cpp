#include "appframe/apSystemPresets.h"

#include "platform/apSettingsStore.h"

namespace qv {

std::string getSettingsRegistryKey() {
    return "\\Software\\Brantel\\Quillavine 8";
}

void writeSettingsString(const std::string& section, const std::string& ident, const std::string& value) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    ini.writeString(section, ident, value);
    ini.updateFile();
}

std::string readSettingsString(const std::string& section, const std::string& ident,
                               const std::string& defaultValue) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    return ini.readString(section, ident, defaultValue);
}

void writeSettingsInteger(const std::string& section, const std::string& ident, int32_t value) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    ini.writeInteger(section, ident, value);
    ini.updateFile();
}

int32_t readSettingsInteger(const std::string& section, const std::string& ident, int32_t defaultValue) {
    TRegistryIniFile ini(getSettingsRegistryKey());
    return ini.readInteger(section, ident, defaultValue);
}

} // namespace qv

#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The settings key of this major version and the one-value helpers other
// units use. The settings records of this unit are not built yet.
std::string getSettingsRegistryKey();

void writeSettingsString(const std::string& section, const std::string& ident, const std::string& value);
std::string readSettingsString(const std::string& section, const std::string& ident,
                               const std::string& defaultValue);
void writeSettingsInteger(const std::string& section, const std::string& ident, int32_t value);
int32_t readSettingsInteger(const std::string& section, const std::string& ident, int32_t defaultValue);

} // namespace qv

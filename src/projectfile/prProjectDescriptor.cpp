#include "projectfile/prProjectDescriptor.h"

#include <cctype>

#include "document/laProjectLayer.h"
#include "document/laProjectLayerStack.h"
#include "document/prProject.h"
#include "projectfile/apExtendedMemIniFile.h"

namespace qv {

std::vector<TProjectLayer*> TProjectDescriptor::getDescriptorLayers(const TProjectLayerStack& layerStack) {
    // The stack lists its layers from the top; the descriptor counts from the bottom.
    std::vector<TProjectLayer*> layers;
    const auto& list = layerStack.getLayers();
    layers.reserve(list.size());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        layers.push_back(it->get());
    return layers;
}

void TProjectDescriptor::write(TProject& /*project*/, TMemIniFile& iniFile,
                               const std::filesystem::path& /*projectFileName*/) {
    iniFile.writeFloat(kIdentSection, "version", kVersion);
}

double TProjectDescriptor::readVersion(const TMemIniFile& iniFile) {
    return iniFile.readFloat(kIdentSection, "version", 2.0);
}

std::string TProjectDescriptor::checkVersion(const TMemIniFile& /*iniFile*/, const std::string& /*fileName*/) {
    return {};
}

bool TProjectDescriptor::readEnableAlpha(const TMemIniFile& iniFile) {
    return iniFile.readBool(kSettingsSection, "enableAlpha", false);
}

std::string TProjectDescriptor::read(TProject& /*project*/, const TMemIniFile& iniFile,
                                     const std::filesystem::path& /*projectFileName*/,
                                     TDescriptorContent& content) {
    content.version = readVersion(iniFile);
    content.enableAlpha = readEnableAlpha(iniFile);
    return content.error;
}

bool TProjectDescriptor::isWellFormedLayerId(const std::string& id) {
    if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

} // namespace qv

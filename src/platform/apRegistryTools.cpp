#include "platform/apRegistryTools.h"

#include "platform/apSettingsStore.h"

namespace qv {

void TRegistryTools::removeData(TRegistryRoot /*root*/, const std::string& keyPath) {
    TSettingsStore& store = TSettingsStore::global();
    store.deleteKey(keyPath);
    store.flush();
}

void TRegistryTools::copyStructure(TRegistryRoot /*sourceRoot*/, const std::string& sourcePath,
                                   TRegistryRoot /*targetRoot*/, const std::string& targetPath) {
    TSettingsStore& store = TSettingsStore::global();
    if (store.copyKey(sourcePath, targetPath)) store.flush();
}

} // namespace qv

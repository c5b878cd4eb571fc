/*
 * Records the host system: the system type from the compile target, no Wine layer, and the
 * documents folder from QV_DOCS_PATH, empty when that is unset. One instance lives in gInstance
 * between createInstance and freeInstance; instance() returns null outside that span.
 */
#include "core/apSystemCompatibility.h"

#include <cstdlib>

namespace qv {

namespace {
std::unique_ptr<TSystemCompatibility> gInstance;
}

TSystemCompatibility::TSystemCompatibility() {
    detectSystem();
    findDocumentsFolder();
}

void TSystemCompatibility::detectSystem() {
    FWineType = TWineType::wtNone;
    FWineWrapped = false;
#if defined(__APPLE__)
    FSystemType = TSystemType::stMacOSX;
#else
    FSystemType = TSystemType::stLinux;
#endif
}

void TSystemCompatibility::findDocumentsFolder() {
    const char* folder = std::getenv("QV_DOCS_PATH");
    FDocumentsFolder = folder ? folder : "";
}

void TSystemCompatibility::createInstance() {
    gInstance = std::make_unique<TSystemCompatibility>();
}

void TSystemCompatibility::freeInstance() {
    gInstance.reset();
}

TSystemCompatibility* TSystemCompatibility::instance() {
    return gInstance.get();
}

} // namespace qv

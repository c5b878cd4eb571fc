#pragma once

#include <memory>
#include <string>

namespace qv {

enum class TSystemType { stWindows, stLinux, stMacOSX };
enum class TWineType { wtNone, wtWine, wtCrossover };

// What the program knows of the system it runs on. The program runs natively
// on Linux, so no compatibility layer is ever found; the documents folder the
// user names through QV_DOCS_PATH is read here.
class TSystemCompatibility {
public:
    TSystemCompatibility();

    static void createInstance();
    static void freeInstance();
    // The process-wide instance, or none outside createInstance/freeInstance.
    static TSystemCompatibility* instance();
    const std::string& getDocumentsFolder() const { return FDocumentsFolder; }
    TWineType getWineType() const { return FWineType; }
    bool getWineWrapped() const { return FWineWrapped; }

private:
    void detectSystem();
    void findDocumentsFolder();
    bool FWineWrapped = false;
    TSystemType FSystemType = TSystemType::stLinux;
    std::string FDocumentsFolder;
    TWineType FWineType = TWineType::wtNone;
};

} // namespace qv

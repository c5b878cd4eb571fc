// Reads arbitrary bytes as the user's mimeapps.list and associates and
// dissociates a type in it: never a crash or a hang, and dissociating right
// after associating leaves the type unassociated.
#include "platform/apRegistryTools.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path folder =
        fs::temp_directory_path() / ("qv_fuzz_mimeapps_" + std::to_string(::getpid()));
    qv::TFileTypeFolders folders{folder / "data", folder / "config"};
    fs::create_directories(folders.configFolder);
    {
        std::ofstream out(folders.configFolder / "mimeapps.list", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const fs::path executable = "/opt/quillavine/quilvan";
    for (const char* extension : {"png", "qvp"}) {
        (void)qv::TRegistryTools::isFileTypeRegistered(folders, extension);
        if (qv::TRegistryTools::registerFileType(folders, executable, extension, true)) {
            if (!qv::TRegistryTools::isFileTypeRegistered(folders, extension)) __builtin_trap();
            if (!qv::TRegistryTools::registerFileType(folders, executable, extension, false))
                __builtin_trap();
            if (qv::TRegistryTools::isFileTypeRegistered(folders, extension)) __builtin_trap();
        }
    }
    return 0;
}

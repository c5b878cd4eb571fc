// Reads arbitrary bytes as a project file: as an archive held in memory,
// member by member, and through the whole loader as a ".qvp" file. Every
// outcome must be a project or an error text, never a crash, a hang or a
// write outside a buffer, and no member may be written outside the loader's
// own working folder.
#include "projectfile/prProjectManager.h"
#include "projectfile/tlZipUtils.h"

#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "mainwindow/apModelServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The services the editor installs at start-up (effect renderers, overlays).
    static const bool servicesInstalled = (qv::installModelServices(), true);
    (void)servicesInstalled;
    static const std::string path = "/tmp/qv_fuzz_container_" + std::to_string(::getpid()) + ".qvp";

    qv::TZipArchiveReader reader;
    if (reader.openMemory(data, size).empty()) {
        std::vector<uint8_t> bytes;
        for (const qv::TZipMemberInfo& member : reader.getMembers()) {
            const std::string error = reader.readMember(member.name, bytes, 1 << 20);
            if (error.empty() && bytes.size() != member.size) __builtin_trap();
            if (!error.empty() && !bytes.empty()) __builtin_trap();
        }
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    static qv::TProjectManager manager;
    if (qv::TProject* project = manager.load(path, false)) manager.deleteProject(project);
    // The loader's working folders are gone once it returns.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(qv::getTempFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("load-", 0) == 0 || name.rfind("save-", 0) == 0) __builtin_trap();
    }
    return 0;
}

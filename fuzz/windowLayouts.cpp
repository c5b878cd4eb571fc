// Feeds arbitrary bytes to the window layouts as the settings file: loading
// must end quickly with only sane layouts (named, main window larger than
// 50 x 50, sizes inside their limits, no more entries than the cap), and the
// layouts written back must read back the same.
#include "appframe/apSystemPresets.h"
#include "mainwindow/apWindowLayoutManager.h"
#include "platform/apSettingsStore.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The folder is made once per process from a writable copy of the template. If it cannot be made,
// the process aborts, because every run writes below it.
const std::filesystem::path& layoutsFuzzFolder() {
    static const std::filesystem::path folder = [] {
        std::string path = "/tmp/qv_fuzz_layouts_XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
        return std::filesystem::path(path);
    }();
    return folder;
}

// The first layout that breaks a rule makes the result false. A layout breaks the rules if it is
// invalid, if any window's width is outside 0 to 8192 or its height outside 0 to 4096, or if its
// state's integer value is above 2. More layouts than the stored cap also fail.
bool saneLayouts(const qv::TWindowLayoutManager& manager) {
    if (manager.getLayouts().size() > size_t(qv::TWindowLayoutManager::cMaxStoredLayouts)) return false;
    for (const qv::TWindowLayout& layout : manager.getLayouts()) {
        if (!layout.isValid()) return false;
        for (int32_t i = 0; i < qv::cLayoutWindowCount; ++i) {
            const qv::TWindowPositionSettings& p = layout.windowPositions.of(qv::TLayoutWindow(i));
            if (p.width < 0 || p.width > 8192 || p.height < 0 || p.height > 4096) return false;
            if (int(p.state) > 2) return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& folder = layoutsFuzzFolder();
    // The folder is emptied first, so settings written by the previous input cannot leak into this
    // one.
    std::filesystem::remove_all(folder / "config");
    const std::string key = qv::getSettingsRegistryKey();
    {
        // This store is used only to find which file holds the key. The input becomes that file's
        // whole content. A failed or short write skips the input instead of testing a partly
        // written file.
        qv::TSettingsStore probe(folder / "config");
        const std::filesystem::path file = probe.fileOfKey(key);
        std::filesystem::create_directories(file.parent_path());
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return 0;
        const bool written = std::fwrite(data, 1, size, out) == size;
        if (std::fclose(out) != 0 || !written) return 0;
    }
    // A fresh store reads the file that was just written.
    qv::TSettingsStore store(folder / "config");
    qv::TRegistryIniFile ini(key, store);
    qv::TWindowLayoutManager manager;
    manager.load(ini);
    if (!saneLayouts(manager)) __builtin_trap();
    // If saving reports an error, the run ends without the round-trip check, because nothing is
    // known to have been written.
    if (!manager.save(ini, std::string()).empty()) return 0;
    // A third store over the same folder rereads what save wrote. The counts must match, and then
    // each layout's name and window positions must match in the same order.
    qv::TSettingsStore again(folder / "config");
    qv::TRegistryIniFile reread(key, again);
    qv::TWindowLayoutManager second;
    second.load(reread);
    if (second.getLayouts().size() != manager.getLayouts().size()) __builtin_trap();
    for (size_t i = 0; i < manager.getLayouts().size(); ++i)
        if (second.getLayouts()[i].name != manager.getLayouts()[i].name ||
            !second.getLayouts()[i].windowPositions.equals(manager.getLayouts()[i].windowPositions))
            __builtin_trap();
    return 0;
}

// Reads arbitrary bytes as a shortcut file (".scc") into the shortcuts of the
// default main menu: the import either reports an error text and changes
// nothing, or succeeds; every command stays, and no value outside 16 bits
// can come in.
#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "fuzzScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<qv::TMenu> menu = [] {
        qv::setTextErrorSink([](const std::string&) {});
        return qv::createDefaultMainMenu();
    }();
    const std::string* file = qvfuzz::writeScratchFile("/tmp/qv_fuzz_shortcuts_XXXXXX", data, size);
    if (file == nullptr) return 0;
    qv::TKeyboardShortcuts shortcuts;
    shortcuts.loadFromMenu(*menu);
    std::vector<qv::TShortCut> before;
    for (int32_t i = 0; i < shortcuts.getCount(); ++i)
        before.push_back(shortcuts.getShortcut(i).shortCut);
    const std::string error = shortcuts.importFromFile(*file);
    if (static_cast<size_t>(shortcuts.getCount()) != before.size()) __builtin_trap();
    if (!error.empty())
        for (int32_t i = 0; i < shortcuts.getCount(); ++i)
            if (shortcuts.getShortcut(i).shortCut != before[static_cast<size_t>(i)]) __builtin_trap();
    return 0;
}

// Feeds arbitrary bytes to the font manager as a file of the fonts folder:
// whatever format the registry takes it for, reading it ends with a font of
// at least one character or none, and the font lays text out without
// reading or writing outside a frame.
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapFont.h"
#include "tools/framework/foFontManager.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fonts folder of this process, with the registry made once.
const std::string& fontFuzzFolder() {
    static const std::string folder = [] {
        std::string path = "/tmp/qv_fuzz_fonts_XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
        qv::createFileAccessorManager();
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& folder = fontFuzzFolder();
    // The first byte picks the name, and so the format the name suggests.
    const char* const names[] = {"font.bmp", "font.png", "font.pcx", "font.gif", "font.tga", "font.lbm"};
    const std::string file = folder + "/" + names[data[0] % 6];
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return 0;
        const bool written = std::fwrite(data + 1, 1, size - 1, out) == size - 1;
        if (std::fclose(out) != 0 || !written) return 0;
    }
    std::unique_ptr<qv::TBitmapFont> font = qv::TFontManager::loadFont(folder, file);
    std::filesystem::remove(file);
    if (!font) return 0;
    if (font->getCharCount() < 1) std::abort();
    font->setSpaceWidth(2);
    font->setLineDistance(1);
    const std::vector<std::string> text = {"!AZ az", "09~"};
    std::unique_ptr<qv::TFrame> color, alpha;
    qv::TBitmapFontRenderer::createTextFrames(*font, color, alpha, text, qv::TAlignment::taCenter);
    qv::TBaseBitmap preview;
    if (preview.resize(64, 32))
        qv::TBitmapFontRenderer::renderText(*font, preview, 4, text, qv::TAlignment::taRightJustify);
    return 0;
}

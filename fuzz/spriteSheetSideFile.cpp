// Feeds arbitrary bytes to the sprite-sheet side-file reader: as text, and
// as the side file beside a small sheet picture that the sheet accessor
// opens. A grid or frame list that does not fit the picture must be refused.
#include "fileio/fiAnimationFileAccessorSpriteSheet.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "pixeldata/apFrame.h"

#include "fuzzScratchFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A 12 x 6 palette PNG in a folder of its own, made once.
const std::string& sheetPicture() {
    static const std::string name = [] {
        char folder[] = "/tmp/qv_fuzz_asd_XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        const std::string file = std::string(folder) + "/sheet.png";
        qv::TFrame picture;
        if (!picture.resize(12, 6)) std::abort();
        qv::TImageFileAccessorPng png;
        png.reset();
        png.setFilename(file);
        if (!png.writeImage(&picture, nullptr, "").empty()) std::abort();
        return file;
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qv::TSpriteSheetSideFile read;
    if (read.parse(bytes).empty()) {
        if (read.frames.size() > size_t(qv::TSpriteSheetSideFile::kMaxFrames)) __builtin_trap();
        if (read.columns < 0 || read.columns > 0xFFFF || read.rows < 0 || read.rows > 0xFFFF) __builtin_trap();
    }
    qv::TSpriteSheetSideFile legacy;
    if (legacy.parseLegacy(bytes).empty() && size < 8) __builtin_trap();

    const std::string& picture = sheetPicture();
    const std::string side = qv::TAnimationFileAccessorSpriteSheet::getSideFileName(picture);
    {
        std::ofstream out(side, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return 0;
    }
    qv::TAnimationFileAccessorPng sheet;
    sheet.reset();
    sheet.setFilename(picture);
    if (sheet.getFileInfo().empty()) {
        // No dialogs are installed: only a side file's grid gets here.
        const int32_t columns = sheet.getStripColumns();
        const int32_t rows = sheet.getStripRows();
        if (columns < 1 || rows < 1 || columns > 12 || rows > 6) __builtin_trap();
        if (sheet.getNumberOfFrames() < 1 || sheet.getNumberOfFrames() > columns * rows) __builtin_trap();
        if (sheet.getWidth() * columns > 12 || sheet.getHeight() * rows > 6) __builtin_trap();
    }
    return 0;
}

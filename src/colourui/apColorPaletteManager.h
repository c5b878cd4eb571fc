#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"

namespace qv {

class TBaseBitmap;
class TFileAccessorManager;

// One palette file of the library: its colours, its full path and the text
// shown for it (the path relative to the library folder).
struct TManagedColorPalette {
    TRGBTable8 RGBTable{};
    std::string fileName;
    std::string title;
};

// The palette library: every palette file below a folder that a palette
// reader of the format registry accepts.
class TColorPaletteManager {
public:
    // Files deeper than this many folders below the library folder are not looked at.
    static constexpr int32_t cMaxFolderDepth = 3;
    // Files larger than this are no palette files and are passed over unread.
    static constexpr int64_t cMaxPaletteFileSize = 1 << 20;

    // formats: the registry whose readers are asked; null: the program's.
    explicit TColorPaletteManager(const TFileAccessorManager* formats = nullptr);

    // Replaces the list by the palettes read below the folder, in listing
    // order, at most maxCount. Files no reader accepts, unreadable files,
    // links and special files are passed over silently.
    void loadPalettes(const std::string& folder, int32_t maxCount);
    // Orders the list by file name, comparing UTF-16 code units.
    void sort();

    int32_t getCount() const { return int32_t(FColorPalettes.size()); }
    const TManagedColorPalette& getPalette(int32_t index) const { return *FColorPalettes.at(size_t(index)); }
    // The index of the palette of that file (exact comparison); -1 when none.
    int32_t indexOfFile(const std::string& fileName) const;

    // Ordering of two UTF-8 texts by their UTF-16 code units.
    static bool lessByUtf16(const std::string& a, const std::string& b);

private:
    const TFileAccessorManager* FFormats;
    std::vector<std::unique_ptr<TManagedColorPalette>> FColorPalettes;
};

// The palette strip of the library entries and the preset dialogs.
class TColorSlotRenderer {
public:
    // The strip is this high, whatever the height of the area.
    static constexpr int32_t cStripHeight = 10;
    static constexpr int32_t cMaxCellWidth = 8;

    // How many entries the strip shows: the run of entries at the end that
    // equal entry 255 is filler and not drawn (so entry 255 never is).
    static int32_t countShownEntries(const TRGBTable8& table);
    // The width of one cell on an area of that width for that many entries.
    static int32_t cellWidth(int32_t shownEntries, int32_t width);
    // Fills the bitmap (width x height) with the background colour, then
    // draws the strip from its top left corner.
    static void renderMinimalTableBar(const TRGBTable8& table, TBaseBitmap& canvas,
                                      TPixelARGB backgroundColor, int32_t width, int32_t height);
};

} // namespace qv

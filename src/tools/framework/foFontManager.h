#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/apColorTypes.h"

namespace qv {

class TBaseBitmap;
class TBitmapFont;

// The keeper of the bitmap fonts: every picture below the fonts folder of
// the user data is a font, named by its path relative to that folder, and
// "system-font.bmp" there is the font the program writes its own labels
// with. The folder is user territory: a file that is no picture, too large,
// unreadable or cut into no characters is skipped without a word.
class TFontManager {
public:
    // Files larger than this are no font pictures and are not read.
    static constexpr uintmax_t kMaxFontFileSize = 16u * 1024u * 1024u;
    // A font picture holds at most this many pixels.
    static constexpr int64_t kMaxFontPixels = 4 * 1024 * 1024;
    // At most this many directory entries are looked at, and this many
    // fonts kept, so a folder full of junk cannot stall the program.
    static constexpr int32_t kMaxFolderEntries = 20000;
    static constexpr int32_t kMaxFonts = 1000;
    static constexpr const char* kSystemFontFileName = "system-font.bmp";

    TFontManager();
    ~TFontManager();
    TFontManager(const TFontManager&) = delete;
    TFontManager& operator=(const TFontManager&) = delete;

    // Clears the list and reads every font below the user's fonts folder.
    void readFontFiles();
    // The same below the folder.
    void readFontFiles(const std::filesystem::path& fontDirectory);
    // The font of the picture file, named relative to the folder; null when
    // the file is no readable picture or holds no character.
    static std::unique_ptr<TBitmapFont> loadFont(const std::filesystem::path& fontDirectory,
                                                 const std::filesystem::path& completeFileName);
    // Loads "system-font.bmp" of the folder as the system font; false (and
    // no system font) when it cannot be read.
    bool loadSystemFont(const std::filesystem::path& fontDirectory);

    int32_t getFontCount() const { return int32_t(FFontList.size()); }
    // Null outside 0 .. count - 1.
    TBitmapFont* getFont(int32_t index) const;
    // At least one font was read from the folder.
    bool areFontsLoaded() const { return FFontsLoaded; }
    // Null when the system font could not be read.
    TBitmapFont* getSystemFont() const { return FSystemFont.get(); }

private:
    std::vector<std::unique_ptr<TBitmapFont>> FFontList;
    bool FFontsLoaded = false;
    std::unique_ptr<TBitmapFont> FSystemFont;
};

// What the user set for a bitmap font in the text-brush dialog, kept in the
// section "Presets" of the settings under "font.<name>.space" and
// "font.<name>.lineGap"; absent values read as the defaults.
struct TBitmapFontPreset {
    int32_t space = 2;
    int32_t lineGap = 4;
    friend bool operator==(const TBitmapFontPreset&, const TBitmapFontPreset&) = default;
};
// Values outside 0 .. 32 read as the defaults.
TBitmapFontPreset readBitmapFontPreset(const std::string& fontName);
// An error text, empty when both values were written.
std::string writeBitmapFontPreset(const std::string& fontName, const TBitmapFontPreset& preset);

// Creates the process-wide manager and loads the system font from the user's
// fonts folder: an error text (the system font was not found), empty when
// it was read. The manager exists in either case.
std::string createFontManager();
void freeFontManager();
// Null before createFontManager.
TFontManager* getFontManager();

// The labels the program writes with the system font (the canvas's tile
// indexes): characters 2 pixels apart, every ink pixel in one colour. Without
// a system font the height and widths are 0 and nothing is drawn.
class TSystemFontLabels {
public:
    static constexpr int32_t kCharacterGap = 2;
    static int32_t getFontHeight();
    static int32_t getTextWidth(const std::string& text);
    // The text's ink pixels set to the colour, top-left at (x, y), clipped.
    static void renderText(TBaseBitmap& bitmap, int32_t x, int32_t y, const std::string& text,
                           TPixelARGB color);
};

} // namespace qv

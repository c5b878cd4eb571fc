/*
 * Loads bitmap fonts from a folder and draws short labels in a system font. The folder is listed
 * recursively, skipping alpha companions. The paths are sorted, and each picture is read through
 * the image format registry into a colour frame and an optional alpha frame. It then becomes a
 * TBitmapFont named by its path relative to the folder. createFontManager builds one process-wide
 * manager holding the system font and the font list; getFontManager returns null before that and
 * after freeFontManager. Spacing presets are kept per font name in the settings store, and
 * TSystemFontLabels measures and draws text pixel by pixel, clipped to the bitmap.
 */
#include "tools/framework/foFontManager.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "tools/framework/apBitmapFont.h"

namespace qv {

namespace fs = std::filesystem;

namespace fontManagerDetail {

std::unique_ptr<TFontManager> gFontManager;

// Companions of a colour picture that carry its alpha plane ("x.alpha.png").
bool isAlphaCompanion(const fs::path& file) {
    // The text is looked for anywhere in the file name, so both "x.alpha.png" and "x.alpha.y.png"
    // count as companions and never appear in the font list.
    return file.filename().string().find(".alpha.") != std::string::npos;
}

// The picture through the reader that claims it, never larger than a font
// picture may be. An error text, empty on success.
std::string readFontPicture(const fs::path& file, std::unique_ptr<TFrame>& colorFrame,
                            std::unique_ptr<TFrame>& alphaFrame) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return "no regular file";
    // With an error code, file_size reports failure through ec rather than by throwing, so ec is
    // tested before the size is trusted.
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size == 0 || size > TFontManager::kMaxFontFileSize) return "file size out of range";
    TFileAccessorManager* manager = getFileAccessorManager();
    if (manager == nullptr) return "no format registry";
    std::string error;
    TImageFileAccessor* accessor = manager->getMatchingImageFileAccessor(file.string(), error);
    if (accessor == nullptr) return error.empty() ? "no image format" : error;
    accessor->setProject(nullptr);
    accessor->reset();
    accessor->setFilename(file.string());
    error = accessor->getFileInfo();
    if (!error.empty()) return error;
    const int64_t width = accessor->getWidth(), height = accessor->getHeight();
    // The product is taken in 64 bits, so two large sides cannot overflow before the pixel limit
    // is checked.
    if (width < 1 || height < 2 || width > TFrame::kMaxWidth || width * height > TFontManager::kMaxFontPixels)
        return "picture size out of range";
    colorFrame = std::make_unique<TFrame>();
    if (!colorFrame->resize(int32_t(width), int32_t(height))) return "no memory";
    const bool alpha = accessor->isAlphaEnabled();
    if (alpha) {
        alphaFrame = std::make_unique<TFrame>();
        if (!alphaFrame->resize(int32_t(width), int32_t(height))) return "no memory";
    }
    // Pictures deeper than 8 bits that have no separate palette file are reduced on loading to 256
    // colours, without dithering and without a given colour table.
    if (accessor->getColorBitDepth() > 8 && !accessor->separatePaletteFileExists()) {
        accessor->setQuantizeColorCount(256);
        accessor->setQuantizeDither(false);
        accessor->setQuantizeUseColorTable(false);
    }
    // The loader's error text is passed on; it is empty on success.
    return accessor->loadImage(colorFrame.get(), alpha ? alphaFrame.get() : nullptr);
}

} // namespace fontManagerDetail

TFontManager::TFontManager() = default;
TFontManager::~TFontManager() = default;

void TFontManager::readFontFiles() {
    fs::path folder;
    try {
        // getFontsFolder may throw; the list is then cleared so that a failed call leaves no fonts
        // from an earlier one.
        folder = getFontsFolder();
    } catch (const std::exception& error) {
        log(std::string("fonts folder not available: ") + error.what());
        FFontList.clear();
        return;
    }
    readFontFiles(folder);
}

void TFontManager::readFontFiles(const fs::path& fontDirectory) {
    // FFontsLoaded is never cleared here; it only becomes true once some font loads.
    FFontList.clear();
    std::vector<fs::path> files;
    std::error_code ec;
    // Unreadable folders are skipped. Any other listing error ends the loop and keeps the files
    // gathered so far.
    fs::recursive_directory_iterator it(fontDirectory, fs::directory_options::skip_permission_denied, ec);
    int32_t entries = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Every entry counts towards kMaxFolderEntries, including folders and alpha companions.
        if (++entries > kMaxFolderEntries) break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError) continue;
        if (fontManagerDetail::isAlphaCompanion(it->path())) continue;
        files.push_back(it->path());
    }
    // The listing order of the file system is no order; names are.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Only fonts that loaded count towards kMaxFonts; rejected files do not use up places.
        if (int32_t(FFontList.size()) >= kMaxFonts) break;
        std::unique_ptr<TBitmapFont> font = loadFont(fontDirectory, file);
        if (!font) continue;
        FFontList.push_back(std::move(font));
        FFontsLoaded = true;
    }
}

std::unique_ptr<TBitmapFont> TFontManager::loadFont(const fs::path& fontDirectory,
                                                    const fs::path& completeFileName) {
    try {
        std::unique_ptr<TFrame> color, alpha;
        const std::string error = fontManagerDetail::readFontPicture(completeFileName, color, alpha);
        if (!error.empty() || !color) return nullptr;
        std::error_code ec;
        fs::path relative = completeFileName.lexically_relative(fontDirectory);
        // A file outside the folder is named by its file name alone. For folder /f and file
        // /f/sub/a.png the name is "sub/a.png", written with forward slashes on every platform.
        if (relative.empty() || *relative.begin() == "..") relative = completeFileName.filename();
        auto font = std::make_unique<TBitmapFont>(relative.generic_string(), *color, alpha.get());
        // A picture from which no character could be cut is not a font.
        if (font->getCharCount() == 0) return nullptr;
        return font;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::exception& error) {
        log(std::string("font not read: ") + error.what());
        return nullptr;
    }
}

bool TFontManager::loadSystemFont(const fs::path& fontDirectory) {
    // A failed load leaves the system font null, replacing any font loaded before.
    FSystemFont = loadFont(fontDirectory, fontDirectory / kSystemFontFileName);
    return FSystemFont != nullptr;
}

TBitmapFont* TFontManager::getFont(int32_t index) const {
    if (index < 0 || index >= getFontCount()) return nullptr;
    return FFontList[size_t(index)].get();
}

TBitmapFontPreset readBitmapFontPreset(const std::string& fontName) {
    TBitmapFontPreset preset;
    try {
        const TRegistryIniFile ini(getSettingsRegistryKey());
        const auto inRange = [](int32_t value, int32_t fallback) {
            // A stored value outside 0..32 falls back to a fixed default rather than to the
            // preset's own. For example, a stored space of 40 becomes 2.
            return value >= 0 && value <= 32 ? value : fallback;
        };
        preset.space = inRange(ini.readInteger("Presets", "font." + fontName + ".space", preset.space), 2);
        preset.lineGap =
            inRange(ini.readInteger("Presets", "font." + fontName + ".lineGap", preset.lineGap), 4);
    } catch (const std::exception& error) {
        log(std::string("font presets not read: ") + error.what());
        // Any exception returns the plain defaults and discards values already read.
        return TBitmapFontPreset{};
    }
    return preset;
}

std::string writeBitmapFontPreset(const std::string& fontName, const TBitmapFontPreset& preset) {
    try {
        TRegistryIniFile ini(getSettingsRegistryKey());
        ini.writeInteger("Presets", "font." + fontName + ".space", preset.space);
        ini.writeInteger("Presets", "font." + fontName + ".lineGap", preset.lineGap);
        ini.updateFile();
    } catch (const std::exception& error) {
        log(std::string("font presets not written: ") + error.what(), true);
        // Returns the error text, or an empty string once both values are written and the file is
        // updated.
        return error.what();
    }
    return {};
}

std::string createFontManager() {
    // Replaces any earlier manager. Only the system font is loaded here; the font list stays empty
    // until readFontFiles.
    fontManagerDetail::gFontManager = std::make_unique<TFontManager>();
    bool loaded = false;
    try {
        loaded = fontManagerDetail::gFontManager->loadSystemFont(getFontsFolder());
    } catch (const std::exception& error) {
        log(std::string("fonts folder not available: ") + error.what());
    }
    return loaded ? std::string() : getText("STRING_CONST.error.systemFontNotFound");
}

void freeFontManager() {
    fontManagerDetail::gFontManager.reset();
}

TFontManager* getFontManager() {
    return fontManagerDetail::gFontManager.get();
}

// ---------------------------------------------------------------------------
// Labels in the system font

namespace fontManagerDetail {

const TBitmapFont* labelFont() {
    const TFontManager* manager = getFontManager();
    return manager != nullptr ? manager->getSystemFont() : nullptr;
}

// How far a character moves the pen: its glyph, or half the font height
// for a space and for a character the font lacks.
int32_t labelAdvance(const TBitmapFont& font, char c, const TFrame*& glyph) {
    const TFrame* alpha = nullptr;
    glyph = nullptr;
    // A space always advances by half the font height, even when the font holds a glyph for it.
    // The advance is at least 1, so a height of 9 gives 4 and a height of 1 gives 1.
    if (c != ' ' && font.getChar(uint8_t(c), glyph, alpha) && glyph != nullptr) return glyph->getWidth();
    glyph = nullptr;
    return std::max(1, font.getHeight() / 2);
}

} // namespace fontManagerDetail

int32_t TSystemFontLabels::getFontHeight() {
    const TBitmapFont* font = fontManagerDetail::labelFont();
    return font != nullptr ? font->getHeight() : 0;
}

int32_t TSystemFontLabels::getTextWidth(const std::string& text) {
    const TBitmapFont* font = fontManagerDetail::labelFont();
    if (font == nullptr || text.empty()) return 0;
    int64_t width = 0;
    for (const char c : text) {
        const TFrame* glyph = nullptr;
        width += fontManagerDetail::labelAdvance(*font, c, glyph) + kCharacterGap;
    }
    // The gap is added after every character and then once removed. Glyph widths 5 and 6 give 11 +
    // kCharacterGap; the sum is kept in 64 bits and capped at INT32_MAX.
    return int32_t(std::min<int64_t>(width - kCharacterGap, INT32_MAX));
}

void TSystemFontLabels::renderText(TBaseBitmap& bitmap, int32_t x, int32_t y, const std::string& text,
                                   TPixelARGB color) {
    const TBitmapFont* font = fontManagerDetail::labelFont();
    if (font == nullptr) return;
    const int32_t transparent = font->getTransparentColor();
    int64_t penX = x;
    for (const char c : text) {
        // The pen may start left of the bitmap, since glyphs are clipped pixel by pixel. Drawing
        // stops once the pen is past the right edge.
        if (penX >= bitmap.getWidth()) break;
        const TFrame* glyph = nullptr;
        const int32_t advance = fontManagerDetail::labelAdvance(*font, c, glyph);
        // Characters without a glyph only move the pen.
        if (glyph != nullptr) {
            for (int32_t gy = 0; gy < glyph->getHeight(); ++gy) {
                const int64_t py = int64_t(y) + gy;
                if (py < 0 || py >= bitmap.getHeight()) continue;
                for (int32_t gx = 0; gx < glyph->getWidth(); ++gx) {
                    const int64_t px = penX + gx;
                    if (px < 0 || px >= bitmap.getWidth()) continue;
                    // Pixels holding the font's transparent index are skipped, and every other
                    // pixel is drawn in the one given colour.
                    if (int32_t(glyph->getPixel(gx, gy)) == transparent) continue;
                    bitmap.setPixel(int32_t(px), int32_t(py), color);
                }
            }
        }
        penX += advance + kCharacterGap;
    }
}

} // namespace qv

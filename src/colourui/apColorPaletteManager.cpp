/*
 * Builds the palette library by walking a folder tree, asking the format registry for a reader for
 * each file and keeping each palette that loads. It can then order the list by the UTF-16 code
 * units of the paths. TColorSlotRenderer draws a table as a strip of cells. It drops the trailing
 * run of entries that repeat entry 255 and shrinks the cells to fit the width. sort and
 * indexOfFile work on the list that loadPalettes last built.
 */
#include "colourui/apColorPaletteManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/apFileUtils.h"
#include "core/apRectangle.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "pixeldata/apBaseBitmap.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// The UTF-16 code units of a UTF-8 text; a malformed byte stands for itself.
std::u16string paletteLibraryUtf16Of(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = uint8_t(text[i]);
        uint32_t code = lead;
        size_t length = 1;
        // The lead byte picks the length and its payload bits: 0xF0-0xF7 four bytes, 0xE0-0xEF
        // three, 0xC0-0xDF two; 0xF8 and above and continuation bytes 0x80-0xBF stay single bytes.
        if (lead >= 0xF0 && lead < 0xF8)
            length = 4, code = lead & 0x07u;
        else if (lead >= 0xE0)
            length = lead < 0xF0 ? 3 : 1, code = lead < 0xF0 ? lead & 0x0Fu : lead;
        else if (lead >= 0xC0)
            length = 2, code = lead & 0x1Fu;
        // A single byte, or a sequence cut off by the end of the text, is never decoded; the loop
        // also rejects any following byte without the 10xxxxxx pattern.
        bool valid = length > 1 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                valid = false;
            else
                code = code << 6 | (next & 0x3Fu);
        }
        // On failure only the lead byte is used up, so decoding resumes at the very next byte.
        if (!valid) {
            code = lead;
            length = 1;
        }
        // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (code >= 0x10000u) {
            code -= 0x10000u;
            result.push_back(char16_t(0xD800u + (code >> 10)));
            result.push_back(char16_t(0xDC00u + (code & 0x3FFu)));
        } else {
            result.push_back(char16_t(code));
        }
        i += length;
    }
    return result;
}

} // namespace

TColorPaletteManager::TColorPaletteManager(const TFileAccessorManager* formats) : FFormats(formats) {}

// Unlike a byte comparison of the UTF-8, this puts characters above U+FFFF (surrogates
// 0xD800-0xDFFF) before those in U+E000-U+FFFF.
bool TColorPaletteManager::lessByUtf16(const std::string& a, const std::string& b) {
    return paletteLibraryUtf16Of(a) < paletteLibraryUtf16Of(b);
}

void TColorPaletteManager::loadPalettes(const std::string& folder, int32_t maxCount) {
    // Cleared first, so a missing registry, an empty or missing folder, or a non-positive limit
    // leaves the list empty.
    FColorPalettes.clear();
    const TFileAccessorManager* formats = FFormats ? FFormats : getFileAccessorManager();
    if (!formats || maxCount <= 0 || folder.empty()) return;
    std::error_code error;
    const fs::path root(folder);
    if (!fs::is_directory(root, error)) return;
    std::string base = root.string();
    if (base.back() != '/') base += '/';
    // Links are not followed, so a link loop cannot hold the listing up, and
    // an unreadable folder is passed over.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    // increment(error) ends the walk at the first listing error instead of throwing; palettes
    // found so far are kept.
    for (; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code statusError;
        // A failed status query returns false, so such an entry is treated as no link and no
        // folder and is then skipped as no regular file.
        if (entry.is_symlink(statusError)) continue;
        if (entry.is_directory(statusError)) {
            // The folder's own files are at depth 0; sub-folders deeper than
            // the limit are not entered.
            if (it.depth() >= cMaxFolderDepth) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(statusError)) continue;
        const auto size = entry.file_size(statusError);
        // Empty files and files over 1 MiB are skipped before any reader sees them.
        if (statusError || size == 0 || size > uint64_t(cMaxPaletteFileSize)) continue;
        const std::string fileName = entry.path().string();
        std::string detectError;
        TPaletteFileAccessor* reader = formats->getMatchingPaletteFileAccessor(fileName, detectError);
        if (!reader) continue;
        auto palette = std::make_unique<TManagedColorPalette>();
        palette->fileName = fileName;
        palette->title = getRelativePath(base, fileName);
        // On a failed load the unique_ptr frees the half-filled palette when the loop continues.
        if (!reader->loadFromFile(fileName, palette->RGBTable)) continue;
        FColorPalettes.push_back(std::move(palette));
        // The limit applies in listing order, so which palettes survive depends on the order the
        // file system lists them in.
        if (int32_t(FColorPalettes.size()) >= maxCount) break;
    }
}

void TColorPaletteManager::sort() {
    // stable_sort keeps the listing order of equal file names.
    std::stable_sort(FColorPalettes.begin(), FColorPalettes.end(),
                     [](const auto& a, const auto& b) { return lessByUtf16(a->fileName, b->fileName); });
}

int32_t TColorPaletteManager::indexOfFile(const std::string& fileName) const {
    for (size_t i = 0; i < FColorPalettes.size(); ++i)
        if (FColorPalettes[i]->fileName == fileName) return int32_t(i);
    return -1;
}

int32_t TColorSlotRenderer::countShownEntries(const TRGBTable8& table) {
    // Counting starts at 255 and walks down while entries match entry 255. Example: entries 16 to
    // 255 all black gives 16; a table of one colour gives 0.
    const TRGBTableEntry& last = table[255];
    auto sameColour = [&last](const TRGBTableEntry& entry) {
        return entry.red == last.red && entry.green == last.green && entry.blue == last.blue;
    };
    int32_t shown = 255;
    while (shown > 0 && sameColour(table[size_t(shown) - 1]))
        --shown;
    return shown;
}

int32_t TColorSlotRenderer::cellWidth(int32_t shownEntries, int32_t width) {
    // With no entries the full width is returned, though the renderer then draws no cell.
    if (shownEntries <= 0) return cMaxCellWidth;
    if (int64_t(cMaxCellWidth) * shownEntries <= width) return cMaxCellWidth;
    // Example: 100 entries on 500 pixels would need 800, so cells are (500-1)/100 = 4 wide; a
    // width below the count gives 0 and nothing is drawn.
    return std::max(0, (width - 1) / shownEntries);
}

void TColorSlotRenderer::renderMinimalTableBar(const TRGBTable8& table, TBaseBitmap& canvas,
                                               TPixelARGB backgroundColor, int32_t width, int32_t height) {
    // A non-positive size empties the canvas instead of painting it.
    if (width <= 0 || height <= 0) {
        canvas.resize(0, 0);
        return;
    }
    if (!canvas.resize(width, height)) return;
    canvas.fill(backgroundColor);
    const int32_t shown = countShownEntries(table);
    const int32_t cell = cellWidth(shown, width);
    if (cell <= 0) return;
    // A canvas lower than cStripHeight clips the strip to its own height.
    const int32_t stripHeight = std::min(cStripHeight, height);
    for (int32_t i = 0; i < shown; ++i) {
        const TRGBTableEntry& entry = table[size_t(i)];
        const TRectangle area = TRectangle::fromValues(i * cell, 0, cell, stripHeight);
        canvas.fill(area, TPixelARGB::fromChannels(255, entry.red, entry.green, entry.blue));
    }
}

} // namespace qv

/*
 * Builds and holds the registries of image, animation, tile-map and palette file accessors, finds
 * the accessor that reads a given file, and builds the filter strings that the file dialogs show.
 * The constructor registers the built-in formats, passes the image and animation lists to the
 * plug-in loader, sorts every list by description and only then derives the read, write, append
 * and tile-library sublists and their filters, so every index and filter follows the sorted order.
 * Detection first asks the accessors' own canHandle tests, then matches signatures in the first
 * 4096 bytes of the file, and last asks the plug-in formats. One manager lives in a global, made
 * by createFileAccessorManager and reached through getFileAccessorManager, which loadImageFile
 * uses too.
 */
#include "fileio/fiFileAccessorManager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiAnimationFileAccessorAni.h"
#include "fileio/fiAnimationFileAccessorFlc.h"
#include "fileio/fiAnimationFileAccessorIff.h"
#include "fileio/fiAnimationFileAccessorAvi.h"
#include "fileio/fiAnimationFileAccessorGif.h"
#include "fileio/fiAnimationFileAccessorSpr.h"
#include "fileio/fiAnimationFileAccessorSpriteSheet.h"
#include "fileio/fiFileIoPlugin.h"
#include "fileio/fiImageFileAccessorBmp.h"
#include "fileio/fiImageFileAccessorGif.h"
#include "fileio/fiImageFileAccessorBmf.h"
#include "fileio/fiImageFileAccessorCel.h"
#include "fileio/fiImageFileAccessorCut.h"
#include "fileio/fiImageFileAccessorIco.h"
#include "fileio/fiImageFileAccessorJpg.h"
#include "fileio/fiImageFileAccessorLbm.h"
#include "fileio/fiImageFileAccessorPcx.h"
#include "fileio/fiImageFileAccessorPng.h"
#include "fileio/fiImageFileAccessorTga.h"
#include "fileio/fiRegularFile.h"
#include "pixeldata/apFrame.h"
#include "tilemap/tmConstructJsonMapFileAccessor.h"
#include "tilemap/tmGBATileMapFileAccessor.h"
#include "tilemap/tmSimpleMapFileAccessor.h"
#include "tilemap/tmTextMapFileAccessor.h"
#include "tilemap/tmTmxFileAccessor.h"

namespace qv {

namespace {

// The one manager of the program; getFileAccessorManager gives null before
// createFileAccessorManager runs and after freeFileAccessorManager.
std::unique_ptr<TFileAccessorManager> gFileAccessorManager;

// Every signature test in detectFileType looks at offsets below 29, well inside this window.
constexpr std::size_t kSniffSize = 4096;

using TSniffBuffer = std::array<uint8_t, kSniffSize>;

// The localized open-error text followed by the name in brackets, e.g. "<text> [a.png]".
std::string openErrorText(const std::string& filename) {
    return getText("STRING_CONST.001A") + " [" + filename + "]";
}

// Reads min(size, 4096) bytes of a regular file into the zeroed buffer; false
// with the open error when it cannot be read (a pipe or device would block
// or never end, so only regular files are read).
bool readSniffBuffer(const std::string& filename, TSniffBuffer& buffer, int64_t& size, std::string& error) {
    // Zeroing comes first so that bytes past the end of a short file read as 0: for a 3-byte file,
    // b[4] and b[5] are 0, and the FLI and FLC tests cannot match on stale bytes.
    buffer.fill(0);
    size = 0;
    TFileHandle file = openRegularFile(filename);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = openErrorText(filename);
        return false;
    }
    // ftell gives -1 on failure, which the next test turns into the open error.
    const long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        error = openErrorText(filename);
        return false;
    }
    size = end;
    // At most the window: a 100-byte file reads 100 bytes, a 10000-byte file reads 4096.
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(size, kSniffSize));
    // A short read counts as a failure to open, and the caller sees the same text.
    if (std::fread(buffer.data(), 1, wanted, file.get()) != wanted) {
        error = openErrorText(filename);
        return false;
    }
    return true;
}

// The extension with its dot, lower-cased; empty when there is none.
std::string lowerExtension(const std::string& filename) {
    // Lower-casing makes "A.PNG" and "a.png" both give ".png"; a name with no extension gives an
    // empty string, which matches none of the extension tests.
    std::string ext = std::filesystem::path(filename).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// No bounds check: callers keep offset plus text length inside the 4096-byte buffer. Only the
// text's own bytes are compared, with no terminator.
bool bytesAre(const TSniffBuffer& buffer, size_t offset, std::string_view text) {
    return std::memcmp(buffer.data() + offset, text.data(), text.size()) == 0;
}

// Sorts by description, ordinally, with the exchange sort whose order the
// dialogs have always shown (equal descriptions keep no promised order).
template <typename T> void sortByDescription(std::vector<std::unique_ptr<T>>& list) {
    // Descriptions are fetched once and swapped in step with the accessors, so each comparison
    // does not call getFileBoxDescription again.
    std::vector<std::string> descriptions;
    for (const auto& accessor : list)
        descriptions.push_back(accessor->getFileBoxDescription());
    // Each position i takes the smallest description among those after it: for "b", "a", "c", i =
    // 0 swaps with j = 1, giving "a", "b", "c".
    for (size_t i = 0; i + 1 < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (descriptions[i] > descriptions[j]) {
                std::swap(list[i], list[j]);
                std::swap(descriptions[i], descriptions[j]);
            }
}

// One dialog entry: the description and its pattern, each followed by "|", e.g. "Desc|*.png|".
template <typename T> std::string filterEntry(const T& accessor) {
    return accessor.getFileBoxDescription() + "|*." + accessor.getFileExtension() + "|";
}

// "*.a;*.b" over the list.
template <typename T> std::string joinedPatterns(const std::vector<T*>& list) {
    // For extensions png and bmp this gives "*.png;*.bmp", with no separator at the end.
    std::string patterns;
    for (const T* accessor : list) {
        if (!patterns.empty()) patterns += ";";
        patterns += "*." + accessor->getFileExtension();
    }
    return patterns;
}

// Concatenated entries, one per accessor in the list's order; an empty list gives an empty string.
template <typename T> std::string entries(const std::vector<T*>& list) {
    std::string text;
    for (const T* accessor : list)
        text += filterEntry(*accessor);
    return text;
}

// The animation read and append lists of the whole animation list: the
// accessors the test keeps, and their filter ("all files", "all supported
// files", one entry per format). Each kept pattern is followed by ";" unless
// its accessor is the last of the whole list, as the dialogs have always
// had it.
template <typename TKeep>
std::string animationOpenFilter(const std::vector<std::unique_ptr<TAnimationFileAccessor>>& all, TKeep keep,
                                std::vector<TAnimationFileAccessor*>& list) {
    // Cleared first, so a rebuild fills the list afresh instead of adding to it.
    list.clear();
    std::string patterns;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!keep(*all[i])) continue;
        list.push_back(all[i].get());
        patterns += "*." + all[i]->getFileExtension();
        // The separator depends on the place in the whole list, not in the kept list: with A, B, C
        // where B is not kept, the patterns are "*.a;*.c"; where C is not kept, they are
        // "*.a;*.b;" with a separator at the end.
        if (i + 1 < all.size()) patterns += ";";
    }
    // The head text, its pattern list and then one entry per kept accessor, in the sorted order of
    // the whole list.
    return getText("STRING_CONST.102a") + "|" + patterns + "|" + entries(list);
}

// "All files", "all supported files" with every pattern, then one entry per format.
std::string readFilter(const std::vector<TImageFileAccessor*>& list) {
    // The same layout as the animation filters, but patterns are joined by joinedPatterns, so no
    // separator follows the last one.
    return getText("STRING_CONST.102a") + "|" + joinedPatterns(list) + "|" + entries(list);
}

} // namespace

// The order matters: the plug-in loader gets lists that already hold the built-in formats, and
// sorting must precede buildFilters, since the sublists and filters copy the order of the full
// lists.
TFileAccessorManager::TFileAccessorManager(const TPluginLoader& loadPlugins) {
    registerImageAccessors();
    registerAnimationAccessors();
    if (loadPlugins) {
        // The loader's error text is kept in FPluginLoadErrors; it is only shown when an event
        // queue exists, otherwise it stays stored without a notification.
        FPluginLoadErrors = loadPlugins(FImageFileAccessors, FAnimationFileAccessors);
        if (!FPluginLoadErrors.empty())
            if (TAppEventQueue* queue = getAppEventQueue()) {
                TNotificationDisplayEvent notice(TNotificationKind::nkError, FPluginLoadErrors, 20000);
                // The notice lives on the stack for the duration of this call only.
                queue->process(&notice, false);
            }
    }
    registerTileMapAccessors();
    registerPaletteAccessors();
    sortAccessorsByDescription();
    buildFilters();
}

// This is only the starting order; sortAccessorsByDescription rearranges it before any list or
// filter is built from it.
void TFileAccessorManager::registerAnimationAccessors() {
    // In the order fli, flc, iffani, spr, gif, avi, sbmp, sbmp24, spng,
    // spng24, ani. The AVI format is always there: its libraries are linked.
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorFli>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorFlc>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorIff>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorSpr>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorGif>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorAvi>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorBmp>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorBmp24>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorPng>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorPng24>());
    FAnimationFileAccessors.push_back(std::make_unique<TAnimationFileAccessorAni>());
}

// The first accessor in sorted order with that extension that also meets the read and write flags
// wins; when several share an extension, the flags choose among them.
TAnimationFileAccessor*
TFileAccessorManager::getAnimationFileAccessorByExtension(const std::string& fileExtension, bool read,
                                                          bool write) const {
    for (const auto& accessor : FAnimationFileAccessors) {
        if (accessor->getFileExtension() != fileExtension) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

// The position inside FAnimationWriteFileAccessors, the list behind the write filter, so it
// matches the entry a dialog shows; -1 when no writable accessor has that type id.
int32_t TFileAccessorManager::getAnimationFileWriteAccessorIndex(const std::string& fileTypeId) const {
    const TAnimationFileAccessor* accessor = getAnimationFileAccessor(fileTypeId, false, true);
    if (accessor == nullptr) return -1;
    const auto at =
        std::find(FAnimationWriteFileAccessors.begin(), FAnimationWriteFileAccessors.end(), accessor);
    return at == FAnimationWriteFileAccessors.end()
               ? -1
               : static_cast<int32_t>(at - FAnimationWriteFileAccessors.begin());
}

// Accessors are asked in sorted order and the first one whose canHandle accepts the file is
// returned; error holds whatever those calls left in it.
TAnimationFileAccessor* TFileAccessorManager::getAnimationFileReadAccessor(const std::string& filename,
                                                                           bool allowImageToAnimConversion,
                                                                           std::string& error) const {
    for (const auto& accessor : FAnimationFileAccessors)
        if (accessor->canHandle(filename, allowImageToAnimConversion, error)) return accessor.get();
    return nullptr;
}

// Linear search by type id; the index belongs to the list passed in, not to the full registry.
int32_t TFileAccessorManager::getAnimationFilterIndex(const std::vector<TAnimationFileAccessor*>& filterList,
                                                      const std::string& fileType) {
    for (size_t i = 0; i < filterList.size(); ++i)
        if (filterList[i]->getFileTypeId() == fileType) return static_cast<int32_t>(i);
    return -1;
}

// An index out of range throws std::out_of_range instead of giving null.
TAnimationFileAccessor* TFileAccessorManager::getAnimationFileAccessor(int32_t index) const {
    if (index < 0 || index >= getAnimationFileAccessorCount())
        throw std::out_of_range("animation accessor index out of range");
    return FAnimationFileAccessors[static_cast<size_t>(index)].get();
}

TAnimationFileAccessor* TFileAccessorManager::getAnimationFileAccessor(const std::string& fileTypeId,
                                                                       bool read, bool write) const {
    for (const auto& accessor : FAnimationFileAccessors) {
        if (accessor->getFileTypeId() != fileTypeId) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

// True for any registered animation type, whether or not it can be read or written.
bool TFileAccessorManager::isAnimationFile(const std::string& fileTypeId) const {
    return std::any_of(FAnimationFileAccessors.begin(), FAnimationFileAccessors.end(),
                       [&](const auto& accessor) { return accessor->getFileTypeId() == fileTypeId; });
}

// The detected type must also be readable; a type found but lacking read support gives null.
TAnimationFileAccessor* TFileAccessorManager::getMatchingAnimationFileAccessor(const std::string& filename,
                                                                               bool forceAnimationFile,
                                                                               std::string& error) const {
    const std::string typeId = detectFileType(filename, false, forceAnimationFile, error);
    if (typeId.empty()) return nullptr;
    return getAnimationFileAccessor(typeId, true, false);
}

TFileAccessorManager::~TFileAccessorManager() = default;

// This is only the starting order; sortAccessorsByDescription rearranges it.
void TFileAccessorManager::registerImageAccessors() {
    // In the order pcx, png, png24, lbm, iff, jpg, bmp, bmp24, cut, gif, tga,
    // tga24, ico, gbcel, bmf.
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorPcx>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorPng>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorPng24>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorLbm>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorIff>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorJpg>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorBmp>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorBmp24>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorCut>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorGif>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorTga>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorTga24>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorIco>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorCel>());
    FImageFileAccessors.push_back(std::make_unique<TImageFileAccessorBmf>());
}

// Tile-map formats have no sniffing; getTileMapFileAccessor looks them up by type id.
void TFileAccessorManager::registerTileMapAccessors() {
    FTileMapFileAccessors.push_back(std::make_unique<TSimpleMapFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TGBATileMapFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TTextMapFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TTmxFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TConstruct2JsonMapFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TConstruct2JsonMapLayerDictionaryFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TConstruct3JsonMapFileAccessor>());
    FTileMapFileAccessors.push_back(std::make_unique<TConstruct3JsonMapLayerDictionaryFileAccessor>());
}

// Palette types are chosen by detectPaletteFileType and then looked up by type id.
void TFileAccessorManager::registerPaletteAccessors() {
    FPaletteFileAccessors.push_back(std::make_unique<TRGBPaletteFileAccessor>());
    FPaletteFileAccessors.push_back(std::make_unique<TRGB555PaletteFileAccessor>());
    FPaletteFileAccessors.push_back(std::make_unique<TMSPaletteFileAccessor>());
    FPaletteFileAccessors.push_back(std::make_unique<TGimpPaletteFileAccessor>());
    FPaletteFileAccessors.push_back(std::make_unique<TJascPaletteFileAccessor>());
}

// Each kind is sorted on its own; indices into one list say nothing about another.
void TFileAccessorManager::sortAccessorsByDescription() {
    sortByDescription(FImageFileAccessors);
    sortByDescription(FAnimationFileAccessors);
    sortByDescription(FTileMapFileAccessors);
    sortByDescription(FPaletteFileAccessors);
}

// Rebuilds every sublist from the sorted full lists. An accessor that reads and writes appears in
// both the read and the write list, and the tile-library lists hold only accessors whose usage
// includes ifuTileLibrary.
void TFileAccessorManager::buildFilters() {
    FImageReadFileAccessors.clear();
    FImageWriteFileAccessors.clear();
    FTileLibraryReadFileAccessors.clear();
    FTileLibraryWriteFileAccessors.clear();
    for (const auto& accessor : FImageFileAccessors) {
        const bool tiles = accessor->getImageFileUsage().contains(TImageFileUsageType::ifuTileLibrary);
        if (accessor->isReadSupported()) {
            FImageReadFileAccessors.push_back(accessor.get());
            if (tiles) FTileLibraryReadFileAccessors.push_back(accessor.get());
        }
        if (accessor->isWriteSupported()) {
            FImageWriteFileAccessors.push_back(accessor.get());
            if (tiles) FTileLibraryWriteFileAccessors.push_back(accessor.get());
        }
    }
    FImageReadFileFilter = readFilter(FImageReadFileAccessors);
    // Write filters are plain entries, without the head and all-patterns pair that the read
    // filters begin with.
    FImageWriteFileFilter = entries(FImageWriteFileAccessors);
    FTileLibraryReadFileFilter = readFilter(FTileLibraryReadFileAccessors);
    FTileLibraryWriteFileFilter = entries(FTileLibraryWriteFileAccessors);

    // Read and append lists use the same builder, differing only in the test that keeps an
    // accessor.
    FAnimationReadFileFilter = animationOpenFilter(
        FAnimationFileAccessors, [](const TAnimationFileAccessor& a) { return a.isReadSupported(); },
        FAnimationReadFileAccessors);
    FAnimationAppendFileFilter = animationOpenFilter(
        FAnimationFileAccessors, [](const TAnimationFileAccessor& a) { return a.isAppendingSupported(); },
        FAnimationAppendFileAccessors);
    // Built by hand rather than through animationOpenFilter, because the write filter has no head.
    FAnimationWriteFileAccessors.clear();
    for (const auto& accessor : FAnimationFileAccessors)
        if (accessor->isWriteSupported()) FAnimationWriteFileAccessors.push_back(accessor.get());
    FAnimationWriteFileFilter = entries(FAnimationWriteFileAccessors);

    // Every tile-map and palette accessor is listed, with no read or write test.
    FTileMapFileAccessorList.clear();
    FTileMapFileFilter.clear();
    for (const auto& accessor : FTileMapFileAccessors) {
        FTileMapFileAccessorList.push_back(accessor.get());
        FTileMapFileFilter += filterEntry(*accessor);
    }

    FPaletteFileAccessorList.clear();
    FPaletteFileFilter.clear();
    for (const auto& accessor : FPaletteFileAccessors) {
        FPaletteFileAccessorList.push_back(accessor.get());
        FPaletteFileFilter += filterEntry(*accessor);
    }
}

// An index out of range throws std::out_of_range instead of giving null.
TImageFileAccessor* TFileAccessorManager::getImageFileAccessor(int32_t idx) const {
    if (idx < 0 || idx >= getImageFileAccessorCount()) throw std::out_of_range("image file accessor index");
    return FImageFileAccessors[idx].get();
}

TImageFileAccessor* TFileAccessorManager::getImageFileAccessor(const std::string& fileTypeId, bool read,
                                                               bool write) const {
    for (const auto& accessor : FImageFileAccessors) {
        if (accessor->getFileTypeId() != fileTypeId) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

TImageFileAccessor* TFileAccessorManager::getImageFileAccessorByExtension(const std::string& fileExtension,
                                                                          bool read, bool write) const {
    for (const auto& accessor : FImageFileAccessors) {
        if (accessor->getFileExtension() != fileExtension) continue;
        if (read && !accessor->isReadSupported()) continue;
        if (write && !accessor->isWriteSupported()) continue;
        return accessor.get();
    }
    return nullptr;
}

// The position inside FImageWriteFileAccessors, the list behind the write filter; -1 when no
// writable accessor has that type id.
int32_t TFileAccessorManager::getImageFileWriteAccessorIndex(const std::string& fileTypeId) const {
    const TImageFileAccessor* accessor = getImageFileAccessor(fileTypeId, false, true);
    if (accessor == nullptr) return -1;
    const auto at = std::find(FImageWriteFileAccessors.begin(), FImageWriteFileAccessors.end(), accessor);
    return at == FImageWriteFileAccessors.end() ? -1
                                                : static_cast<int32_t>(at - FImageWriteFileAccessors.begin());
}

// Only readable accessors are asked, in sorted order; the first whose canHandle accepts the file
// is returned.
TImageFileAccessor* TFileAccessorManager::getImageFileReadAccessor(const std::string& filename,
                                                                   std::string& error) const {
    for (TImageFileAccessor* accessor : FImageReadFileAccessors)
        if (accessor->canHandle(filename, error)) return accessor;
    return nullptr;
}

bool TFileAccessorManager::isImageFile(const std::string& fileTypeId) const {
    return std::any_of(FImageFileAccessors.begin(), FImageFileAccessors.end(),
                       [&](const auto& accessor) { return accessor->getFileTypeId() == fileTypeId; });
}

// imageOnly true skips every animation accessor during detection; a detected type must also be
// readable.
TImageFileAccessor* TFileAccessorManager::getMatchingImageFileAccessor(const std::string& filename,
                                                                       std::string& error) const {
    const std::string typeId = detectFileType(filename, true, false, error);
    if (typeId.empty()) return nullptr;
    return getImageFileAccessor(typeId, true, false);
}

int32_t TFileAccessorManager::getImageFilterIndex(const std::vector<TImageFileAccessor*>& filterList,
                                                  const std::string& fileType) {
    for (size_t i = 0; i < filterList.size(); ++i)
        if (filterList[i]->getFileTypeId() == fileType) return static_cast<int32_t>(i);
    return -1;
}

// Unlike readFilter, the entries come first and the head with all patterns is added at the end:
// for png and bmp with addAllKnownTypes, the string ends in "<text>|*.png;*.bmp" with no "|" after
// it.
std::string TFileAccessorManager::getImageFilter(const std::vector<TImageFileAccessor*>& fileAccessors,
                                                 bool addAllKnownTypes) {
    std::string filter = entries(fileAccessors);
    if (addAllKnownTypes) filter += getText("STRING_CONST.102a") + "|" + joinedPatterns(fileAccessors);
    return filter;
}

// The key joins the set flags in a fixed order: usage {ifuIcon, ifuFont} with readRequired gives
// "ifuIconifuFontreadRequired"; an empty set with no flags gives "". writeRequired does not change
// which accessors are chosen, so keys that differ only in it cache equal lists.
std::string TFileAccessorManager::getAccessorCacheKey(TImageFileUsage types, bool readRequired,
                                                      bool writeRequired) {
    std::string key;
    if (types.contains(TImageFileUsageType::ifuIcon)) key += "ifuIcon";
    if (types.contains(TImageFileUsageType::ifuFont)) key += "ifuFont";
    if (types.contains(TImageFileUsageType::ifuTileLibrary)) key += "ifuTileLibrary";
    if (types.contains(TImageFileUsageType::ifuAnimationFrame)) key += "ifuAnimationFrame";
    if (readRequired) key += "readRequired";
    if (writeRequired) key += "writeRequired";
    return key;
}

// The first call for a key builds the list and its filter and stores both; later calls return the
// stored list.
const std::vector<TImageFileAccessor*>& TFileAccessorManager::getMatchingImageAccessors(TImageFileUsage types,
                                                                                        bool readRequired,
                                                                                        bool writeRequired) {
    const std::string key = getAccessorCacheKey(types, readRequired, writeRequired);
    if (const auto cached = FCachedImageFileAccessors.find(key); cached != FCachedImageFileAccessors.end())
        return cached->second;
    std::vector<TImageFileAccessor*> list;
    for (const auto& accessor : FImageFileAccessors) {
        // These lists serve the save and export dialogs: writing is always needed.
        if (!accessor->isWriteSupported()) continue;
        // An empty usage set keeps every writable accessor; otherwise any usage shared with the
        // set keeps it.
        if (!types.isEmpty() && !accessor->getImageFileUsage().intersects(types)) continue;
        if (readRequired && !accessor->isReadSupported()) continue;
        list.push_back(accessor.get());
    }
    FCachedImageFileAccessorFilters[key] = entries(list);
    // The filter is made from the list before the list is moved into the cache.
    return FCachedImageFileAccessors[key] = std::move(list);
}

const std::string& TFileAccessorManager::getMatchingImageAccessorsFilter(TImageFileUsage types,
                                                                         bool readRequired,
                                                                         bool writeRequired) {
    const std::string key = getAccessorCacheKey(types, readRequired, writeRequired);
    // Building the list also stores the filter, so the lookup below finds it.
    if (FCachedImageFileAccessorFilters.find(key) == FCachedImageFileAccessorFilters.end())
        getMatchingImageAccessors(types, readRequired, writeRequired);
    return FCachedImageFileAccessorFilters[key];
}

// Works through the global manager, not this object. Success is whatever loadImage returns; any
// earlier failure returns text at once and leaves the frames resized or not as far as the steps
// got.
std::string TFileAccessorManager::loadImageFile(const std::string& filename,
                                                std::unique_ptr<TFrame>& colorFrame,
                                                std::unique_ptr<TFrame>& alphaFrame) {
    TFileAccessorManager* manager = getFileAccessorManager();
    if (manager == nullptr) return getText("STRING_CONST.102b");
    std::string result;
    TImageFileAccessor* accessor = manager->getMatchingImageFileAccessor(filename, result);
    // When detection failed without a message, the generic text stands in.
    if (accessor == nullptr) return result.empty() ? getText("STRING_CONST.102b") : result;
    // The accessor object is shared and reused, so its project and state are cleared before it is
    // pointed at this file.
    accessor->setProject(nullptr);
    accessor->reset();
    accessor->setFilename(filename);
    result = accessor->getFileInfo();
    if (!result.empty()) return result;

    if (!colorFrame) colorFrame = std::make_unique<TFrame>();
    // A resize that fails returns the text for STRING_CONST.000D before any pixels are read.
    if (!colorFrame->resize(accessor->getWidth(), accessor->getHeight())) return getText("STRING_CONST.000D");
    // The alpha frame is made and sized only when the file has alpha; otherwise it is left as it
    // is and null is passed to loadImage.
    if (accessor->isAlphaEnabled()) {
        if (!alphaFrame) alphaFrame = std::make_unique<TFrame>();
        if (!alphaFrame->resize(accessor->getWidth(), accessor->getHeight()))
            return getText("STRING_CONST.000D");
    }
    // A picture deeper than 8 bits with no side palette is reduced to 256 colours, without dither
    // and without the colour table.
    if (accessor->getColorBitDepth() > 8 && !accessor->separatePaletteFileExists()) {
        accessor->setQuantizeColorCount(256);
        accessor->setQuantizeDither(false);
        accessor->setQuantizeUseColorTable(false);
    }
    return accessor->loadImage(colorFrame.get(), accessor->isAlphaEnabled() ? alphaFrame.get() : nullptr);
}

// An index out of range throws std::out_of_range instead of giving null.
TTileMapFileAccessor* TFileAccessorManager::getTileMapFileAccessor(int32_t idx) const {
    if (idx < 0 || idx >= getTileMapFileAccessorCount())
        throw std::out_of_range("tile-map file accessor index");
    return FTileMapFileAccessors[static_cast<size_t>(idx)].get();
}

// First accessor with that type id, or null.
TTileMapFileAccessor* TFileAccessorManager::getTileMapFileAccessor(const std::string& fileTypeId) const {
    for (const auto& accessor : FTileMapFileAccessors)
        if (accessor->getFileTypeId() == fileTypeId) return accessor.get();
    return nullptr;
}

// An index out of range throws std::out_of_range instead of giving null.
TPaletteFileAccessor* TFileAccessorManager::getPaletteFileAccessor(int32_t idx) const {
    if (idx < 0 || idx >= getPaletteFileAccessorCount())
        throw std::out_of_range("palette file accessor index");
    return FPaletteFileAccessors[idx].get();
}

TPaletteFileAccessor* TFileAccessorManager::getPaletteFileAccessor(const std::string& fileTypeId) const {
    for (const auto& accessor : FPaletteFileAccessors)
        if (accessor->getFileTypeId() == fileTypeId) return accessor.get();
    return nullptr;
}

// Linear search by type id over the list passed in.
int32_t TFileAccessorManager::getPaletteFilterIndex(const std::vector<TPaletteFileAccessor*>& filterList,
                                                    const std::string& fileType) {
    for (size_t i = 0; i < filterList.size(); ++i)
        if (filterList[i]->getFileTypeId() == fileType) return static_cast<int32_t>(i);
    return -1;
}

// An id that no palette accessor has also gives null.
TPaletteFileAccessor* TFileAccessorManager::getMatchingPaletteFileAccessor(const std::string& filename,
                                                                           std::string& error) const {
    const std::string typeId = detectPaletteFileType(filename, error);
    return typeId.empty() ? nullptr : getPaletteFileAccessor(typeId);
}

// Order of tests: animation accessors' own tests (unless imageOnly), image accessors' own tests
// (unless forceAnimationFile), byte signatures, and last the plug-in formats. A non-empty error
// from the first two steps ends detection with an empty id.
std::string TFileAccessorManager::detectFileType(const std::string& filename, bool imageOnly,
                                                 bool forceAnimationFile, std::string& error) const {
    // Cleared so that a message left from an earlier call cannot end this detection.
    error.clear();
    const std::string ext = lowerExtension(filename);
    if (!imageOnly) {
        // Accessors that claim files by themselves (sprite sheets) come first.
        if (TAnimationFileAccessor* accessor =
                getAnimationFileReadAccessor(filename, !forceAnimationFile, error))
            return accessor->getFileTypeId();
        if (!error.empty()) return {};
    }
    if (!forceAnimationFile) {
        if (TImageFileAccessor* accessor = getImageFileReadAccessor(filename, error))
            return accessor->getFileTypeId();
        if (!error.empty()) return {};
    }

    // From here on, type ids come from the file's bytes and name, not from the accessors.
    TSniffBuffer b;
    int64_t size = 0;
    // A file that cannot be read gives an empty id with the open error set.
    if (!readSniffBuffer(filename, b, size, error)) return {};

    // Matched byte by byte at the start of the file.
    if (b[0] == 0xE1 && b[1] == 0xE6 && b[2] == 0xD5 && b[3] == 0x1A) return "bmf";
    // Must come before the plain "RIFF" test below, which would otherwise claim these files as
    // "avi".
    if (bytesAre(b, 0, "RIFF") && bytesAre(b, 8, "AC")) return "ani";
    if (bytesAre(b, 0, "GIF")) return "gif";
    // Tiles carry no signature: their first pixels would pass for the two
    // weak ones below (a pixel of index 1 or 2 at byte 2 for an icon), so
    // the name and whole tiles decide first.
    if (ext == ".cel" && size % 64 == 0) return "gbcel";
    if (b[0] == 0x0A && b[1] == 0x05) return "pcx";
    // "JFIF" at offset 6 is enough alone; the bare start-of-image marker also needs the ".jpg"
    // name.
    if (bytesAre(b, 6, "JFIF") || (b[0] == 0xFF && b[1] == 0xD8 && ext == ".jpg")) return "jpg";
    // Byte 28 is the low byte of the bitmap header's bit count: 24 gives "bmp24", 8 gives "bmp".
    // Only files named ".bmp" are tested.
    if (ext == ".bmp" && bytesAre(b, 0, "BM")) return b[28] > 8 ? "bmp24" : "bmp";
    // The form type of an IFF file sits at offset 8.
    if (bytesAre(b, 8, "ILBM")) return "iff";
    if (bytesAre(b, 8, "PBM")) return "lbm";
    if (bytesAre(b, 8, "ANIM")) return "iffani";
    if (bytesAre(b, 0, "SPR")) return "spr";
    // The animation header's magic number sits at offset 4, low byte first.
    if (b[4] == 0x12 && b[5] == 0xAF) return "flc";
    if (b[4] == 0x11 && b[5] == 0xAF) return "fli";
    if (bytesAre(b, 0, "RIFF")) return "avi";
    // The PNG signature; the colour depth then chooses between the two PNG ids.
    if (b[0] == 0x89 && bytesAre(b, 1, "PNG") && b[4] == 0x0D && b[5] == 0x0A) {
        // A true-colour PNG is "png24"; a header the probe cannot read stays "png".
        TImageFileAccessorPng probe;
        // A fresh accessor reads the header, so the registered accessors keep their state.
        if (probe.getFileInfo(filename).empty() && probe.getColorBitDepth() > 8) return "png24";
        return "png";
    }
    // Byte 2 is the TGA image type; only files named ".tga" are tested, which keeps other files
    // with these values from being claimed.
    if ((b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 9 || b[2] == 10 || b[2] == 11) && ext == ".tga") {
        // The depth the header reports decides; a header the probe cannot
        // read stays "tga", whose reader gives the error.
        TImageFileAccessorTga probe;
        if (probe.getFileInfo(filename).empty() && probe.getColorBitDepth() > 8) return "tga24";
        return "tga";
    }
    // Tested after TGA, so a ".tga" file of type 1 or 2 is already taken by then.
    if (b[2] == 1 || b[2] == 2) return "ico";
    // Decided by the name alone, after every signature test.
    if (ext == ".cut") return "cut";

    // Plug-in formats judge the file themselves, animations first.
    if (!imageOnly)
        for (const auto& accessor : FAnimationFileAccessors) {
            if (!accessor->isFileIoPlugin()) continue;
            accessor->setFilename(filename);
            if (accessor->canHandlePluginFile()) return accessor->getFileTypeId();
        }
    if (!forceAnimationFile)
        for (const auto& accessor : FImageFileAccessors) {
            if (!accessor->isFileIoPlugin() || !accessor->isReadSupported()) continue;
            accessor->setFilename(filename);
            if (accessor->canHandlePluginFile()) return accessor->getFileTypeId();
        }
    // An empty id means no format claimed the file; error may be empty here.
    return {};
}

std::string TFileAccessorManager::detectPaletteFileType(const std::string& filename,
                                                        std::string& error) const {
    // Cleared so that a message left from an earlier call is not returned with a new result.
    error.clear();
    const std::string ext = lowerExtension(filename);
    const bool plainExt = ext == ".pal" || ext == ".rgb";
    TSniffBuffer b;
    int64_t size = 0;
    if (!readSniffBuffer(filename, b, size, error)) return {};
    // Signature tests come before the size tests, so a signed file of 768 or 512 bytes gets its
    // signed type.
    if (bytesAre(b, 8, "PAL")) return "mspal";
    if (bytesAre(b, 0, "GIMP")) return "gimppal";
    if (bytesAre(b, 0, "JASC-PAL")) return "jascpal";
    // Only ".pal" or ".rgb" files of exactly 768 bytes; other sizes fall through.
    if (plainExt && size == 768) return "rgbpal";
    // Only the exact size: the 512-byte reader refuses every other one.
    if (plainExt && size == 512) return "rgb555pal";
    return {};
}

void createFileAccessorManager() {
    // The old registry goes first: a library loaded by both would share its
    // state between them.
    gFileAccessorManager.reset();
    // The program's plug-in loader is passed in, so the new manager loads plug-ins in its
    // constructor.
    gFileAccessorManager = std::make_unique<TFileAccessorManager>(loadProgramPlugins);
}

void freeFileAccessorManager() {
    // Afterwards getFileAccessorManager gives null, and loadImageFile returns its generic error
    // text.
    gFileAccessorManager.reset();
}

TFileAccessorManager* getFileAccessorManager() {
    return gFileAccessorManager.get();
}

} // namespace qv

/*
 * Wraps a plug-in shared library that reads or writes one graphics format, and loads every such
 * library from a folder into the registry's image and animation accessor lists. The constructor
 * loads the library and resolves each exported entry point, throwing TFileIoPluginLoadError when
 * one is absent; the member methods forward to those entry points, converting the library's texts
 * to UTF-8 and bounding their lengths. loadPluginsFromFolder initialises each library with the
 * user's language, checks its interface version and format data against the ids already
 * registered, and wraps it as an animation or image accessor. The support helpers convert palettes
 * between 768-byte RGB arrays, 256-entry level arrays and frames, check sizes and frame counts
 * against the plug-in limits, and turn the library's error text into messages.
 */
#include "fileio/fiFileIoPlugin.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

#include "appframe/laLanguageManagement.h"
#include "core/apLogging.h"
#include "core/apProgress.h"
#include "core/apStringUtils.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiAnimationFileAccessor.h"
#include "fileio/fiFileIoPluginAnimation.h"
#include "fileio/fiFileIoPluginImage.h"
#include "fileio/fiImageFileAccessor.h"
#include "pixeldata/apFrame.h"
#include "platform/apDynamicLibrary.h"

namespace qv {

namespace fs = std::filesystem;

namespace fileIoPluginDetail {

// UTF-16 of the library to UTF-8, at most maxUnits units read; a lone
// surrogate becomes U+FFFD.
std::string text16ToUtf8(const char16_t* text, size_t maxUnits) {
    std::string out;
    // A null text gives an empty result.
    if (text == nullptr) return out;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        uint32_t code = text[i];
        // A high surrogate joins the low surrogate after it into one code point, e.g. 0xD83D then
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair is joined only when the
        // low unit still lies inside maxUnits, so a pair cut by the limit yields U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low surrogate with no high one before it.
            code = 0xFFFD;
        }
        appendUtf8(out, code);
    }
    return out;
}

// Copies the bytes up to the first zero or maxUnits, whichever comes first, with no encoding
// conversion; null gives an empty text.
std::string text8ToString(const char* text, size_t maxUnits) {
    if (text == nullptr) return {};
    size_t length = 0;
    while (length < maxUnits && text[length] != 0)
        ++length;
    return std::string(text, length);
}

// UTF-8 to zero-terminated UTF-16; malformed bytes become U+FFFD.
std::u16string utf8ToText16(const std::string& text) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = bytes[i];
        // Starts as U+FFFD with length 1; a lead byte that is a continuation byte or 0xF8 and
        // above sets length 0, which marks the sequence invalid below.
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            length = 0;
        }
        // A sequence that would run past the end of the text is invalid.
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // The smallest code point each length may encode; a smaller value is an overlong form,
        // e.g. C0 80 decodes to 0, below 0x80, and is rejected, as are surrogate values and
        // anything above 0x10FFFF.
        static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        // On any failure only the lead byte is consumed, so the bytes after it are decoded afresh
        // and each bad lead yields one U+FFFD.
        if (!valid) {
            code = 0xFFFD;
            length = 1;
        }
        // Code points above 0xFFFF become a surrogate pair, e.g. 0x1F600 gives 0xD83D then 0xDE00.
        if (code >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += length;
    }
    return out;
}

// Cuts a text to at most maxBytes bytes without splitting a character.
std::string cutUtf8(std::string text, size_t maxBytes) {
    // A text that already fits is returned unchanged.
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // text[end] is the first byte to be dropped; stepping back while it is a continuation byte
    // moves the cut before the lead byte of its character. E.g. "aé" (61 C3 A9) with maxBytes 2:
    // text[2] is A9, end becomes 1, result "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// Used for type ids and extensions: 1 to 32 characters, each a letter, digit, '_', '-' or '+'.
bool isPlainId(const std::string& text) {
    return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), isIdCharacter);
}

// A dialog description: 1..200 bytes, no filter separator, no control character.
bool isPlainDescription(const std::string& text) {
    if (text.empty() || text.size() > 200) return false;
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Resolves an exported symbol and casts it to the function pointer type T; an absent symbol aborts
// the whole load with TFileIoPluginLoadError.
template <typename T> T lookUp(const TDynamicLibrary& library, const char* name) {
    void* address = library.getSymbol(name);
    if (address == nullptr) throw TFileIoPluginLoadError("Invalid plugin dll");
    return reinterpret_cast<T>(address);
}

} // namespace fileIoPluginDetail

TGraphicsFileIoPlugin::TGraphicsFileIoPlugin(const fs::path& dllPath) : FDllPath(dllPath) {
    std::string reason;
    bool untrusted = false;
    // On failure untrusted separates a refused library, whose reason goes into the exception text,
    // from a failed load, whose reason is only logged while the exception carries a fixed text.
    FLibrary = TDynamicLibrary::loadTrusted(dllPath, reason, untrusted);
    if (!FLibrary) {
        if (untrusted) throw TFileIoPluginLoadError("Plug-in library skipped, " + reason);
        log("plug-in library " + dllPath.string() + ": " + reason);
        throw TFileIoPluginLoadError("Can not load library");
    }
    // The order of the lookups is the order of the published list.
    const TDynamicLibrary& lib = *FLibrary;
    dllInitialize = fileIoPluginDetail::lookUp<QvPluginInitialize>(lib, "initialize");
    dllSetProgressCallback =
        fileIoPluginDetail::lookUp<QvPluginSetProgressCallback>(lib, "setProgressCallback");
    dllGetErrorMessage = fileIoPluginDetail::lookUp<QvPluginGetErrorMessage>(lib, "getErrorMessage");
    dllGetFileTypeId = fileIoPluginDetail::lookUp<QvPluginGetFileTypeId>(lib, "getFileTypeId");
    dllIsReadSupported = fileIoPluginDetail::lookUp<QvPluginIsReadSupported>(lib, "isReadSupported");
    dllIsWriteSupported = fileIoPluginDetail::lookUp<QvPluginIsWriteSupported>(lib, "isWriteSupported");
    dllIsWriteTrueColorSupported =
        fileIoPluginDetail::lookUp<QvPluginIsWriteTrueColorSupported>(lib, "isWriteTrueColorSupported");
    dllGetFileBoxDescription =
        fileIoPluginDetail::lookUp<QvPluginGetFileBoxDescription>(lib, "getFileBoxDescription");
    dllGetFileExtension = fileIoPluginDetail::lookUp<QvPluginGetFileExtension>(lib, "getFileExtension");
    dllSetFilename = fileIoPluginDetail::lookUp<QvPluginSetFilename>(lib, "setFilename");
    dllCanHandle = fileIoPluginDetail::lookUp<QvPluginCanHandle>(lib, "canHandle");
    dllLoadBasicData = fileIoPluginDetail::lookUp<QvPluginLoadBasicData>(lib, "loadBasicData");
    dllGetWidth = fileIoPluginDetail::lookUp<QvPluginGetWidth>(lib, "getWidth");
    dllGetHeight = fileIoPluginDetail::lookUp<QvPluginGetHeight>(lib, "getHeight");
    dllGetImageCount = fileIoPluginDetail::lookUp<QvPluginGetImageCount>(lib, "getImageCount");
    dllCanExtractPalette = fileIoPluginDetail::lookUp<QvPluginCanExtractPalette>(lib, "canExtractPalette");
    dllGetRgbPalette = fileIoPluginDetail::lookUp<QvPluginGetRgbPalette>(lib, "getRgbPalette");
    dllGetTransparentColor =
        fileIoPluginDetail::lookUp<QvPluginGetTransparentColor>(lib, "getTransparentColor");
    dllIsAlphaEnabled = fileIoPluginDetail::lookUp<QvPluginIsAlphaEnabled>(lib, "isAlphaEnabled");
    dllLoadNextImage = fileIoPluginDetail::lookUp<QvPluginLoadNextImage>(lib, "loadNextImage");
    dllBeginWrite = fileIoPluginDetail::lookUp<QvPluginBeginWrite>(lib, "beginWrite");
    dllWriteNextImage = fileIoPluginDetail::lookUp<QvPluginWriteNextImage>(lib, "writeNextImage");
    dllFinishProcessing = fileIoPluginDetail::lookUp<QvPluginFinishProcessing>(lib, "finishProcessing");
    // Registered only after every entry point is resolved; the callback is a static function, so
    // progress of every plug-in goes to one shared progress source.
    dllSetProgressCallback(&TGraphicsFileIoPlugin::reportPluginProgress);
}

TGraphicsFileIoPlugin::~TGraphicsFileIoPlugin() = default;

// Created on first use and shared by all plug-in instances.
int32_t TGraphicsFileIoPlugin::getProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

void TGraphicsFileIoPlugin::reportPluginProgress(int32_t value) {
    sendProgress(getProgressSource(), value);
}

bool TGraphicsFileIoPlugin::initialize(const std::string& languageCode, uint16_t& version,
                                       bool& isAnimation) {
    // Preset before the call, so a library that does not write the version leaves a known value
    // for the caller's version check.
    version = 65535;
    QvPluginBool animation = 0;
    const bool ok = dllInitialize(languageCode.c_str(), &version, &animation) != 0;
    isAnimation = animation != 0;
    return ok;
}

// A null pointer means no pending message and answers false with an empty text; a non-null one
// answers true even when it decodes to empty. The text is read up to kMaxTextUnits units and cut
// to kMaxErrorBytes bytes.
bool TGraphicsFileIoPlugin::hasErrorMessage(std::string& text) const {
    const char16_t* message = dllGetErrorMessage();
    if (message == nullptr) {
        text.clear();
        return false;
    }
    text =
        fileIoPluginDetail::cutUtf8(fileIoPluginDetail::text16ToUtf8(message, kMaxTextUnits), kMaxErrorBytes);
    return true;
}

// Drops the difference between no message and an empty message; both give an empty text.
std::string TGraphicsFileIoPlugin::getErrorMessage() const {
    std::string text;
    hasErrorMessage(text);
    return text;
}

// The type id comes as 8-bit text, while description and extension come as UTF-16.
std::string TGraphicsFileIoPlugin::getFileTypeId() const {
    return fileIoPluginDetail::text8ToString(dllGetFileTypeId(), kMaxTextUnits);
}

bool TGraphicsFileIoPlugin::isReadSupported() const {
    return dllIsReadSupported() != 0;
}

bool TGraphicsFileIoPlugin::isWriteSupported() const {
    return dllIsWriteSupported() != 0;
}

bool TGraphicsFileIoPlugin::isWriteTrueColorSupported() const {
    return dllIsWriteTrueColorSupported() != 0;
}

std::string TGraphicsFileIoPlugin::getFileBoxDescription() const {
    return fileIoPluginDetail::text16ToUtf8(dllGetFileBoxDescription(), kMaxTextUnits);
}

std::string TGraphicsFileIoPlugin::getFileExtension() const {
    return fileIoPluginDetail::text16ToUtf8(dllGetFileExtension(), kMaxTextUnits);
}

void TGraphicsFileIoPlugin::setFilename(const std::string& fileName) {
    // The UTF-16 buffer is a local and is destroyed when this method returns.
    const std::u16string name = fileIoPluginDetail::utf8ToText16(fileName);
    dllSetFilename(name.c_str());
}

bool TGraphicsFileIoPlugin::canHandle() {
    return dllCanHandle() != 0;
}

bool TGraphicsFileIoPlugin::loadBasicData() {
    return dllLoadBasicData() != 0;
}

int32_t TGraphicsFileIoPlugin::getWidth() const {
    return dllGetWidth();
}

int32_t TGraphicsFileIoPlugin::getHeight() const {
    return dllGetHeight();
}

int32_t TGraphicsFileIoPlugin::getImageCount() const {
    return dllGetImageCount();
}

bool TGraphicsFileIoPlugin::canExtractPalette() const {
    return dllCanExtractPalette() != 0;
}

// Copies exactly 768 bytes, 256 RGB triples, from the library's pointer; a null pointer answers
// false and leaves rgb unchanged.
bool TGraphicsFileIoPlugin::getRgbPalette(uint8_t (&rgb)[768]) const {
    const uint8_t* palette = dllGetRgbPalette();
    if (palette == nullptr) return false;
    std::memcpy(rgb, palette, sizeof rgb);
    return true;
}

int32_t TGraphicsFileIoPlugin::getTransparentColor() const {
    return dllGetTransparentColor();
}

bool TGraphicsFileIoPlugin::isAlphaEnabled() const {
    return dllIsAlphaEnabled() != 0;
}

bool TGraphicsFileIoPlugin::loadNextImage(uint8_t* indexedPixels, uint8_t* rgbPalette, uint8_t* alphaPixels,
                                          uint8_t* alphaPalette, uint16_t* delay) {
    return dllLoadNextImage(indexedPixels, rgbPalette, alphaPixels, alphaPalette, delay) != 0;
}

bool TGraphicsFileIoPlugin::beginWrite(int32_t width, int32_t height, int32_t transparentColor, bool hasAlpha,
                                       int32_t frameCount) {
    return dllBeginWrite(width, height, transparentColor, hasAlpha ? 1 : 0, frameCount) != 0;
}

bool TGraphicsFileIoPlugin::writeNextImage(const uint8_t* indexedPixels, const uint8_t* rgbPalette,
                                           const uint8_t* alphaPixels, const uint8_t* alphaPalette,
                                           const uint8_t* trueColorPixels, uint16_t delay) {
    return dllWriteNextImage(indexedPixels, rgbPalette, alphaPixels, alphaPalette, trueColorPixels, delay) !=
           0;
}

void TGraphicsFileIoPlugin::finishProcessing() {
    dllFinishProcessing();
    // After the library finishes, -1 is sent to the shared progress source.
    reportPluginProgress(-1);
}

namespace fileIoPluginSupport {

// Falls back to a localised generic text when the library reports nothing or an empty message.
std::string failureText(const TGraphicsFileIoPlugin& plugin) {
    std::string text = plugin.getErrorMessage();
    if (text.empty()) text = getText("STRING_CONST.fileIoPlugin.error.failedWithoutText");
    return text;
}

void showPendingError(const TGraphicsFileIoPlugin& plugin) {
    std::string text;
    // A message box is shown only for a non-empty pending message and only when an event queue
    // exists; otherwise the text is dropped.
    if (!plugin.hasErrorMessage(text) || text.empty()) return;
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

// Each side must lie in 1..QV_PLUGIN_MAX_SIDE and the area must not exceed QV_PLUGIN_MAX_PIXELS;
// the product is taken in 64 bits, so sides of 50000 by 50000 give 2.5e9 without 32-bit overflow.
bool isSizeAccepted(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > QV_PLUGIN_MAX_SIDE || height > QV_PLUGIN_MAX_SIDE) return false;
    return int64_t(width) * int64_t(height) <= int64_t(QV_PLUGIN_MAX_PIXELS);
}

bool isFrameCountAccepted(int32_t frameCount) {
    return frameCount >= 1 && frameCount <= QV_PLUGIN_MAX_FRAMES;
}

std::string sizeRefusedText() {
    return getText("STRING_CONST.fileIoPlugin.error.sizeOutOfRange");
}

// Entry i fills bytes 3i, 3i+1 and 3i+2 in red, green, blue order.
void tableToRgb(const TRGBTable8& table, uint8_t (&rgb)[768]) {
    for (size_t i = 0; i < 256; ++i) {
        rgb[3 * i] = table[i].red;
        rgb[3 * i + 1] = table[i].green;
        rgb[3 * i + 2] = table[i].blue;
    }
}

// Only the red channel of each entry becomes the level.
void tableToLevels(const TRGBTable8& table, uint8_t (&levels)[256]) {
    for (size_t i = 0; i < 256; ++i)
        levels[i] = table[i].red;
}

void rgbToFrame(TFrame& frame, const uint8_t (&rgb)[768]) {
    // Starts from a copy of the frame's current table so that fields other than red, green and
    // blue keep their values.
    TRGBTable8 table = *frame.getRgbTablePtr();
    for (size_t i = 0; i < 256; ++i) {
        table[i].red = rgb[3 * i];
        table[i].green = rgb[3 * i + 1];
        table[i].blue = rgb[3 * i + 2];
    }
    frame.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

void levelsToFrame(TFrame& frame, const uint8_t (&levels)[256]) {
    // The 256 levels are copied into a gray table, value-initialised first.
    TByteArray8 gray{};
    std::memcpy(gray.data(), levels, gray.size());
    frame.setGrayPalette(gray);
}

} // namespace fileIoPluginSupport

namespace {

// The format of an initialised library, checked; false with the reason.
bool readPluginFormat(TGraphicsFileIoPlugin& plugin, const std::set<std::string>& takenIds,
                      TFileIoPluginFormat& format, std::string& reason) {
    // All six values are read from the library before any check, so a format that is rejected has
    // still been queried in full.
    format.fileTypeId = plugin.getFileTypeId();
    format.fileBoxDescription = plugin.getFileBoxDescription();
    format.fileExtension = plugin.getFileExtension();
    format.readSupported = plugin.isReadSupported();
    format.writeSupported = plugin.isWriteSupported();
    format.writeTrueColorSupported = plugin.isWriteTrueColorSupported();
    // Checks run in the order id, extension, description, taken id; reason names only the first
    // failure.
    if (!fileIoPluginDetail::isPlainId(format.fileTypeId)) {
        reason = "invalid file type id";
        return false;
    }
    if (!fileIoPluginDetail::isPlainId(format.fileExtension)) {
        reason = "invalid file extension";
        return false;
    }
    if (!fileIoPluginDetail::isPlainDescription(format.fileBoxDescription)) {
        reason = "invalid file box description";
        return false;
    }
    // An id held by a built-in accessor or by an earlier plug-in of this folder rejects this
    // library.
    if (takenIds.count(format.fileTypeId) != 0) {
        reason = "file type id \"" + format.fileTypeId + "\" is taken";
        return false;
    }
    return true;
}

} // namespace

std::string loadPluginsFromFolder(const fs::path& folder,
                                  std::vector<std::unique_ptr<TImageFileAccessor>>& imageAccessors,
                                  std::vector<std::unique_ptr<TAnimationFileAccessor>>& animationAccessors) {
    std::string errors;
    std::error_code ec;
    // An empty path or missing folder gives no plug-ins and no error text; a failure of the
    // existence check counts as missing.
    if (folder.empty() || !fs::exists(folder, ec)) return errors;
    std::string reason;
    // A refused folder is skipped as a whole, with one error line.
    if (!isTrustedFolder(folder, reason)) {
        log("plug-in folder " + folder.string() + " skipped: " + reason, true);
        return "Plug-in folder skipped, " + reason + " (" + folder.string() + ")\n";
    }

    std::vector<fs::path> files;
    // Iteration stops at the first directory error, keeping the files collected so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Accepted names do not start with a dot, have at least 4 characters and end in ".so".
        if (name.empty() || name.front() == '.' || name.size() < 4 ||
            name.compare(name.size() - 3, 3, ".so") != 0)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) && !it->is_symlink(typeError)) continue;
        files.push_back(it->path());
    }
    // Sorting by path fixes the load order, so the first of two libraries with one id keeps it,
    // and the cut to kMaxPluginLibraries keeps the first paths in that order.
    std::sort(files.begin(), files.end());
    if (files.size() > size_t(kMaxPluginLibraries)) files.resize(size_t(kMaxPluginLibraries));

    // Ids of accessors already in the lists are reserved before any library is loaded.
    std::set<std::string> takenIds;
    for (const auto& accessor : imageAccessors)
        takenIds.insert(accessor->getFileTypeId());
    for (const auto& accessor : animationAccessors)
        takenIds.insert(accessor->getFileTypeId());

    // An empty language name falls back to "en".
    std::string language = getLanguageName();
    if (language.empty()) language = "en";

    for (const fs::path& file : files) {
        // Each error line ends with the library's path and a newline, so errors holds one line per
        // failed library.
        const std::string where = " (" + file.string() + ")\n";
        std::unique_ptr<TGraphicsFileIoPlugin> plugin;
        try {
            plugin = std::make_unique<TGraphicsFileIoPlugin>(file);
        } catch (const TFileIoPluginLoadError& error) {
            log(std::string("plug-in ") + file.string() + ": " + error.what(), true);
            errors += error.what() + where;
            continue;
        }
        uint16_t version = 65535;
        bool isAnimation = false;
        // A refusal reports the library's own message, or a fixed text when it has none.
        if (!plugin->initialize(language, version, isAnimation)) {
            std::string text = plugin->getErrorMessage();
            if (text.empty()) text = "Plug-in refused to start";
            errors += text + where;
            continue;
        }
        // An unsupported interface version is only logged, so it adds no line to the returned
        // errors.
        if (version != QV_PLUGIN_VERSION_0 && version != QV_PLUGIN_VERSION_1) {
            log("plug-in " + file.string() + " skipped: interface version " + std::to_string(version));
            continue;
        }
        TFileIoPluginFormat format;
        if (!readPluginFormat(*plugin, takenIds, format, reason)) {
            log("plug-in " + file.string() + " skipped: " + reason, true);
            errors += "Plug-in format rejected, " + reason + where;
            continue;
        }
        // Reserves the id so a later library of this folder with the same id is rejected.
        takenIds.insert(format.fileTypeId);
        plugin->setFormat(std::move(format));
        // The flag set by initialize picks the list; ownership of the plug-in moves into the
        // accessor wrapper.
        if (isAnimation)
            animationAccessors.push_back(std::make_unique<TAnimationFileIoPlugin>(std::move(plugin)));
        else
            imageAccessors.push_back(std::make_unique<TImageFileIoPlugin>(std::move(plugin)));
    }
    return errors;
}

std::string loadProgramPlugins(std::vector<std::unique_ptr<TImageFileAccessor>>& imageAccessors,
                               std::vector<std::unique_ptr<TAnimationFileAccessor>>& animationAccessors) {
    // An empty executable folder gives no plug-ins and no errors.
    const fs::path programFolder = realExecutableFolder();
    if (programFolder.empty()) return {};
    return loadPluginsFromFolder(programFolder / "plugins", imageAccessors, animationAccessors);
}

} // namespace qv

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "fileio/fiFileIoPluginApi.h"

namespace qv {

class TFrame;

class TDynamicLibrary;
class TImageFileAccessor;
class TAnimationFileAccessor;

// A library that cannot be taken: the message is one of the texts below, or
// names why the file was skipped.
class TFileIoPluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The description of a library's format, asked once when it is loaded and
// checked: the registry sorts and filters by these, so they may not change.
struct TFileIoPluginFormat {
    std::string fileTypeId;
    std::string fileBoxDescription;
    std::string fileExtension;
    bool readSupported = false;
    bool writeSupported = false;
    bool writeTrueColorSupported = false;
};

// One loaded format plug-in library with its 23 exports. Destroying it
// unloads the library. Calls translate our texts to the library's (UTF-8 and
// UTF-16, see fiFileIoPluginApi.h) and copy every text the library answers at
// once, read at most kMaxTextUnits units far.
class TGraphicsFileIoPlugin {
public:
    static constexpr size_t kMaxTextUnits = 4096;
    // Error texts of a library are cut to this many bytes.
    static constexpr size_t kMaxErrorBytes = 1024;

    // Loads the library (only a trusted file, see TDynamicLibrary::loadTrusted),
    // looks up all 23 exports and hands it the progress callback. Raises
    // TFileIoPluginLoadError: "Can not load library", "Invalid plugin dll"
    // (an export is missing; the library is unloaded again), or the reason a
    // file that may be changed by others is skipped.
    explicit TGraphicsFileIoPlugin(const std::filesystem::path& dllPath);
    ~TGraphicsFileIoPlugin();
    TGraphicsFileIoPlugin(const TGraphicsFileIoPlugin&) = delete;
    TGraphicsFileIoPlugin& operator=(const TGraphicsFileIoPlugin&) = delete;

    const std::filesystem::path& getDllPath() const { return FDllPath; }

    bool initialize(const std::string& languageCode, uint16_t& version, bool& isAnimation);
    // The pending error text; empty when there is none. hasErrorMessage
    // tells a null answer from an empty text.
    std::string getErrorMessage() const;
    bool hasErrorMessage(std::string& text) const;
    std::string getFileTypeId() const;
    bool isReadSupported() const;
    bool isWriteSupported() const;
    bool isWriteTrueColorSupported() const;
    std::string getFileBoxDescription() const;
    std::string getFileExtension() const;
    void setFilename(const std::string& fileName);
    bool canHandle();
    bool loadBasicData();
    int32_t getWidth() const;
    int32_t getHeight() const;
    int32_t getImageCount() const;
    bool canExtractPalette() const;
    // The library's 768-byte palette, copied; false when it gives none.
    bool getRgbPalette(uint8_t (&rgb)[768]) const;
    int32_t getTransparentColor() const;
    bool isAlphaEnabled() const;
    bool loadNextImage(uint8_t* indexedPixels, uint8_t* rgbPalette, uint8_t* alphaPixels,
                       uint8_t* alphaPalette, uint16_t* delay);
    bool beginWrite(int32_t width, int32_t height, int32_t transparentColor, bool hasAlpha,
                    int32_t frameCount);
    bool writeNextImage(const uint8_t* indexedPixels, const uint8_t* rgbPalette, const uint8_t* alphaPixels,
                        const uint8_t* alphaPalette, const uint8_t* trueColorPixels, uint16_t delay);
    // Ends the current read or write, then ends the progress display (-1).
    void finishProcessing();

    // The format, set by the loader once the library was accepted.
    const TFileIoPluginFormat& getFormat() const { return FFormat; }
    void setFormat(TFileIoPluginFormat format) { FFormat = std::move(format); }

    // Passes a library's progress report to the progress display; all
    // libraries share one progress source.
    static void reportPluginProgress(int32_t value);
    static int32_t getProgressSource();

private:
    std::filesystem::path FDllPath;
    std::unique_ptr<TDynamicLibrary> FLibrary;
    QvPluginFinishProcessing dllFinishProcessing = nullptr;
    QvPluginInitialize dllInitialize = nullptr;
    QvPluginSetProgressCallback dllSetProgressCallback = nullptr;
    QvPluginGetErrorMessage dllGetErrorMessage = nullptr;
    QvPluginGetFileTypeId dllGetFileTypeId = nullptr;
    QvPluginIsReadSupported dllIsReadSupported = nullptr;
    QvPluginIsWriteSupported dllIsWriteSupported = nullptr;
    QvPluginIsWriteTrueColorSupported dllIsWriteTrueColorSupported = nullptr;
    QvPluginGetFileBoxDescription dllGetFileBoxDescription = nullptr;
    QvPluginGetFileExtension dllGetFileExtension = nullptr;
    QvPluginSetFilename dllSetFilename = nullptr;
    QvPluginCanHandle dllCanHandle = nullptr;
    QvPluginLoadBasicData dllLoadBasicData = nullptr;
    QvPluginGetWidth dllGetWidth = nullptr;
    QvPluginGetHeight dllGetHeight = nullptr;
    QvPluginGetImageCount dllGetImageCount = nullptr;
    QvPluginCanExtractPalette dllCanExtractPalette = nullptr;
    QvPluginGetRgbPalette dllGetRgbPalette = nullptr;
    QvPluginGetTransparentColor dllGetTransparentColor = nullptr;
    QvPluginIsAlphaEnabled dllIsAlphaEnabled = nullptr;
    QvPluginLoadNextImage dllLoadNextImage = nullptr;
    QvPluginBeginWrite dllBeginWrite = nullptr;
    QvPluginWriteNextImage dllWriteNextImage = nullptr;
    TFileIoPluginFormat FFormat;
};

// What the adapters share: the failure text of a library call (its own text,
// or ours when it gave none, so that a failure never reads as success), the
// error box after a query, and the size checks.
namespace fileIoPluginSupport {
// The library's error text after a failed call; never empty.
std::string failureText(const TGraphicsFileIoPlugin& plugin);
// Shows a pending error text of the library in an error box; the query's
// answer is used all the same. An empty text shows nothing.
void showPendingError(const TGraphicsFileIoPlugin& plugin);
// A picture of that size (and frame count, for animations) fits the limits.
bool isSizeAccepted(int32_t width, int32_t height);
bool isFrameCountAccepted(int32_t frameCount);
std::string sizeRefusedText();
// Palettes as the library's buffers hold them: 256 red, green, blue triples,
// or 256 alpha levels (the red of a gray table).
void tableToRgb(const TRGBTable8& table, uint8_t (&rgb)[768]);
void tableToLevels(const TRGBTable8& table, uint8_t (&levels)[256]);
void rgbToFrame(TFrame& frame, const uint8_t (&rgb)[768]);
void levelsToFrame(TFrame& frame, const uint8_t (&levels)[256]);
} // namespace fileIoPluginSupport

// Loads every "*.so" file of the folder (sorted by name, hidden files and
// anything but regular files skipped, at most kMaxPluginLibraries) and adds
// one accessor per accepted library to the image or the animation list. The
// result is the collected error text, one line per failing library, empty
// when all loaded or there was nothing to load. A missing folder loads
// nothing; a folder that others may change loads nothing and says so.
constexpr int32_t kMaxPluginLibraries = 256;
std::string loadPluginsFromFolder(const std::filesystem::path& folder,
                                  std::vector<std::unique_ptr<TImageFileAccessor>>& imageAccessors,
                                  std::vector<std::unique_ptr<TAnimationFileAccessor>>& animationAccessors);
// The program's own plug-ins: the folder "plugins" beside the real path of
// the executable; nothing when that path cannot be known.
std::string loadProgramPlugins(std::vector<std::unique_ptr<TImageFileAccessor>>& imageAccessors,
                               std::vector<std::unique_ptr<TAnimationFileAccessor>>& animationAccessors);

} // namespace qv

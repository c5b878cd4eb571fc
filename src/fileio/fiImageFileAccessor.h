#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TFrame;
class TFramePlanes;
class TPlatformBitmap;
class TProject;
struct TFrameExportSettings;

// Where an image format may be offered.
enum class TImageFileUsageType { ifuIcon, ifuFont, ifuTileLibrary, ifuAnimationFrame };

// A set of usage types.
class TImageFileUsage {
public:
    TImageFileUsage() = default;
    TImageFileUsage(std::initializer_list<TImageFileUsageType> types) {
        for (TImageFileUsageType type : types)
            include(type);
    }
    static TImageFileUsage all() {
        return {TImageFileUsageType::ifuIcon, TImageFileUsageType::ifuFont,
                TImageFileUsageType::ifuTileLibrary, TImageFileUsageType::ifuAnimationFrame};
    }
    bool contains(TImageFileUsageType type) const { return (FBits & bit(type)) != 0; }
    void include(TImageFileUsageType type) { FBits = static_cast<uint8_t>(FBits | bit(type)); }
    bool isEmpty() const { return FBits == 0; }
    bool intersects(const TImageFileUsage& other) const { return (FBits & other.FBits) != 0; }
    friend bool operator==(const TImageFileUsage&, const TImageFileUsage&) = default;

private:
    static uint8_t bit(TImageFileUsageType type) {
        return static_cast<uint8_t>(1u << static_cast<unsigned>(type));
    }
    uint8_t FBits = 0;
};

// Base of every single-image reader and writer: one frame of an indexed
// colour plane and an optional alpha plane. Formats without an alpha channel
// keep the alpha plane in a second file, "<name>.alpha.<ext>".
//
// Accessors are long-lived and shared: a use always runs bind the project
// (or none), reset, setFilename, getFileInfo, then loadImage or writeImage.
// Every operation answers an error text, empty on success; a bad file never
// raises.
class TImageFileAccessor {
public:
    TImageFileAccessor();
    virtual ~TImageFileAccessor();
    TImageFileAccessor(const TImageFileAccessor&) = delete;
    TImageFileAccessor& operator=(const TImageFileAccessor&) = delete;

    virtual void setFilename(const std::string& name) { FFilename = name; }
    virtual std::string getFileName() const { return FFilename; }
    // Size 0, no transparent colour, depth 8, empty colour table, default
    // quantisation, and the writing options of the bound project's settings
    // (least colours, palette beside true colour; off without a project);
    // the file name, the project and the fixed quantisation palette stay.
    virtual void reset();
    // Reads the header of the file set by setFilename.
    virtual std::string getFileInfo() { return getFileInfo(getFileName()); }
    // Reads the header of a file: size, depth, transparent index, alpha flag
    // and colour table.
    virtual std::string getFileInfo(const std::string& name) = 0;
    // Whether this accessor claims the file before content sniffing.
    virtual bool canHandle(const std::string& filename, std::string& error);
    // A format of a plug-in library: the registry asks it about a file whose
    // content no built-in format recognises, after setFilename.
    virtual bool isFileIoPlugin() const { return false; }
    virtual bool canHandlePluginFile() { return false; }
    virtual int32_t getWidth() const { return FWidth; }
    virtual int32_t getHeight() const { return FHeight; }
    virtual const TRGBTable8* getColorPalette() const { return &FColorTable; }
    // Bits per pixel of the file; above 8 means true colour.
    virtual int32_t getColorBitDepth() const { return FColorBitDepth; }
    // Reads the picture into colorFrame (sized by the caller to the picture)
    // and, when alphaFrame is given, its alpha plane.
    virtual std::string loadImage(TFrame* colorFrame, TFrame* alphaFrame);
    // Reads frame 1 of the planes (sized by the caller) from the file, and
    // the alpha plane from its side file where the format needs one.
    virtual std::string loadImage(TFramePlanes& framePlanes);
    // Writes the frames (the alpha frame may be null) to the file, its name
    // with "-" and layerIdentifier inserted when that is given. A stale alpha
    // side file is deleted first.
    virtual std::string writeImage(TFrame* colorFrame, TFrame* alphaFrame,
                                   const std::string& layerIdentifier);
    // Exports frame frameIndex of the bound project as the settings choose
    // its layers: one layer as it is, every layer to a file of its own
    // ("-" and the layer's caption inserted into the name), or the layers
    // flattened into one picture (true colour where the format writes it);
    // scaled by the project's export zoom and pixel size.
    virtual std::string writeImage(int32_t frameIndex, const TFrameExportSettings& frameExportSettings);
    // Writes a flattened 32-bit picture; the base writes nothing.
    virtual std::string writeImageTrueColor(const TBaseBitmap& bmp, const std::string& layerIdentifier);

    virtual std::string getFileBoxDescription() const = 0;
    virtual std::string getFileExtension() const = 0;
    virtual std::string getFileTypeId() const = 0;
    virtual bool isReadSupported() const { return false; }
    virtual bool isWriteSupported() const { return false; }
    virtual bool isWriteTrueColorSupported() const { return false; }
    // Whether the planes go to (come from) one file each.
    virtual bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) = 0;
    virtual bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) = 0;
    // The file has an alpha channel, or an alpha side file lies beside it.
    virtual bool isAlphaEnabled() const;
    virtual bool canLoadPalette() const { return false; }
    // Some entry of the read colour table is not black.
    virtual bool isPaletteFilled() const;
    // "<name>.pal" lies beside the file.
    virtual bool separatePaletteFileExists() const;
    virtual TImageFileUsage getImageFileUsage() const { return TImageFileUsage::all(); }

    // The file of one plane: ".alpha" for the alpha plane and "-" plus the
    // layer identifier inserted before the extension's dot (appended when
    // the file name has none).
    std::string getPlaneFilename(TFrameContainerType planeType, const std::string& layerIdentifier) const;
    void setQuantizeColorTable(const TRGBTable8& colors) { FQuantizeColorTable = colors; }

    int32_t getTransparentColor() const { return FTransparentColor; }
    void setTransparentColor(int32_t value) { FTransparentColor = value; }
    int32_t getQuantizeColorCount() const { return FQuantizeColorCount; }
    void setQuantizeColorCount(int32_t value) { FQuantizeColorCount = value; }
    bool getQuantizeDither() const { return FQuantizeDither; }
    void setQuantizeDither(bool value) { FQuantizeDither = value; }
    bool getQuantizeUseColorTable() const { return FQuantizeUseColorTable; }
    void setQuantizeUseColorTable(bool value) { FQuantizeUseColorTable = value; }
    bool getMinimizeColorDepth() const { return FMinimizeColorDepth; }
    void setMinimizeColorDepth(bool value) { FMinimizeColorDepth = value; }
    // Set by reset from the bound project's settings; settable for callers
    // without a project.
    bool getSaveTrueColorWithPalette() const { return FSaveTrueColorWithPalette; }
    void setSaveTrueColorWithPalette(bool value) { FSaveTrueColorWithPalette = value; }
    TProject* getProject() const { return FProject; }
    void setProject(TProject* project) { FProject = project; }
    const std::string& getCurrentLayerId() const { return FCurrentLayerId; }
    void setCurrentLayerId(const std::string& value) { FCurrentLayerId = value; }

protected:
    // Reads the pixels of one file into frame 1 of the named planes; {alpha}
    // alone means the file holds the alpha plane.
    virtual std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                   TPlaneTypeSet planeTypes) = 0;
    // Writes frame 1 of the named planes to one file; the empty set means
    // every plane of the set into that file.
    virtual std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                    TPlaneTypeSet planeTypes) = 0;

    bool alphaPlaneFileExists() const;
    bool planeFileExists(TFrameContainerType planeType) const;
    // The plane set names the alpha plane alone.
    static bool isAlphaPlaneOnly(TPlaneTypeSet planeTypes);
    // Reduces a 24- or 32-bit bitmap to the frame: to the fixed palette when
    // that is asked for, else to an optimised one.
    std::string quantizeToFrame(const TPlatformBitmap& bitmap, TFrame& frame);
    static std::string getSeparatePaletteFilename(const std::string& fileName);
    // Reads "<name>.pal" (plain RGB) into the colour table; false with the
    // reason in error.
    bool loadSeparatePalette(std::string& error);
    // Writes the colour table as "<name>.pal" beside fileName; false with the
    // reason in error.
    bool saveSeparatePalette(const std::string& fileName, std::string& error);
    // The alpha level of an opaque pixel: the top of the bound project's
    // alpha ramp, 255 without a project.
    uint8_t getOpaqueAlphaValue() const;
    // The size of a width x height picture in the bound project's export.
    TSize getExportSize(int32_t width, int32_t height) const;
    // Frame frameIndex of the planes scaled to the export size, as frame 1
    // of new planes of the caller's; null when they cannot be had.
    std::unique_ptr<TFramePlanes> scalePlanesForExport(TFramePlanes& planes, int32_t frameIndex) const;

    std::string FFilename;
    TRGBTable8 FColorTable{};
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FColorBitDepth = 8;
    int32_t FTransparentColor = -1;
    bool FAlphaEnabled = false;
    TRGBTable8 FQuantizeColorTable{};
    bool FQuantizeUseColorTable = false;
    int32_t FQuantizeColorCount = 256;
    bool FQuantizeDither = false;
    bool FMinimizeColorDepth = false;
    bool FSaveTrueColorWithPalette = false;
    TProject* FProject = nullptr;
    std::string FCurrentLayerId;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TFramePlanes;
class TProject;

// Base of every animation reader and writer: frames of one size with a delay
// each, an indexed colour plane and an optional alpha plane, held in
// TFramePlanes. Formats without an alpha channel keep the alpha plane in a
// second file named by getPlaneFilename.
//
// Accessors are long-lived and shared. A use always runs: setProject (or
// null), reset, setFilename, the frame range and quantisation settings,
// getFileInfo, then loadAnimation or one of the write operations. Every
// operation returns a translated error text that is empty on success.
class TAnimationFileAccessor {
public:
    // Delay tables hold this many entries, indexed by frame number.
    static constexpr int32_t kDelayCount = static_cast<int32_t>(std::tuple_size_v<TDelays>);

    TAnimationFileAccessor();
    virtual ~TAnimationFileAccessor();
    TAnimationFileAccessor(const TAnimationFileAccessor&) = delete;
    TAnimationFileAccessor& operator=(const TAnimationFileAccessor&) = delete;

    virtual void setFilename(const std::string& name) { FFilename = name; }
    const std::string& getFilename() const { return FFilename; }
    // Size, depth, transparency, frame range and quantisation back to their
    // defaults; the file name, frame count, delays, the true-colour palette
    // switch and the project stay.
    virtual void reset();
    // Binds the project that frames are read into or written from (null for
    // none). A project brings its delays and its output settings; bind it
    // after reset when those must hold.
    virtual void setProject(TProject* project);
    TProject* getProject() const { return FProject; }

    // Reads the header of the file: size, frame count and the like.
    virtual std::string getFileInfo(const std::string& name) = 0;
    virtual std::string getFileInfo() { return getFileInfo(FFilename); }
    // Whether the accessor claims the file before content sniffing.
    virtual bool canHandle(const std::string& filename, bool allowImageToAnimConversion, std::string& error);
    // A format of a plug-in library: the registry asks it about a file whose
    // content no built-in format recognises, after setFilename.
    virtual bool isFileIoPlugin() const { return false; }
    virtual bool canHandlePluginFile() { return false; }
    virtual int32_t getWidth() const { return FWidth; }
    virtual int32_t getHeight() const { return FHeight; }
    virtual int32_t getColorBitDepth() const { return FColorBitDepth; }

    // Reads frames firstFrame + 1 onwards of the enabled planes, which the
    // caller has sized, from the file (and the alpha plane file).
    virtual std::string loadAnimation(TFramePlanes& framePlanes);
    // Writes the planes, each plane to its own file where the format asks
    // for it; a layer identifier goes into the file names.
    virtual std::string writeAnimation(TFramePlanes& framePlanes, const std::string& layerIdentifier = {});
    // Exports the bound project as its frame export settings choose its
    // layers: one layer as it is, the layers flattened into one animation
    // (through a merged layer, or the format's own true-colour route), or
    // every layer to a file of its own ("-" and the layer's caption inserted
    // into the name); frames firstFrame + 1 onwards, scaled by the export
    // zoom and pixel size.
    virtual std::string writeAnimation();
    virtual std::string writeAnimationTrueColor(TFramePlanes& framePlanes,
                                                const std::string& layerIdentifier);
    virtual std::string writeFlattenedAnimationTrueColor() { return {}; }

    virtual std::string getFileBoxDescription() const = 0;
    virtual std::string getFileExtension() const = 0;
    virtual std::string getFileTypeId() const = 0;
    virtual bool isReadSupported() const { return false; }
    virtual bool isWriteSupported() const { return false; }
    virtual bool isWriteTrueColorSupported() const { return false; }
    virtual bool isAppendingSupported() const { return false; }
    virtual bool isAreaSaveSupported() const { return false; }
    virtual bool mustWritePlanesWithDifferentFiles(TPlaneTypeSet planesToWrite) const = 0;
    virtual bool mustReadPlanesWithDifferentFiles(TPlaneTypeSet planesToRead) const = 0;
    // The file carries alpha, or the alpha plane file of the file name exists.
    virtual bool isAlphaEnabled() const;

    // The file of one plane: ".alpha" for the alpha plane and "-" plus the
    // identifier go before the dot of the file name's extension (appended
    // when the name has none); the colour plane without identifier is the
    // file name itself.
    std::string getPlaneFilename(TFrameContainerType planeType,
                                 const std::string& layerIdentifier = {}) const;
    static std::string getPlaneFilename(const std::string& fileName, TFrameContainerType planeType,
                                        const std::string& layerIdentifier);
    void setQuantizeColorTable(const TRGBTable8& colors) { FQuantizeColorTable = colors; }

    int32_t getQuantizeColorCount() const { return FQuantizeColorCount; }
    void setQuantizeColorCount(int32_t value) { FQuantizeColorCount = value; }
    bool getQuantizeDither() const { return FQuantizeDither; }
    void setQuantizeDither(bool value) { FQuantizeDither = value; }
    bool getQuantizeUseColorTable() const { return FQuantizeUseColorTable; }
    void setQuantizeUseColorTable(bool value) { FQuantizeUseColorTable = value; }
    int32_t getTransparentColor() const { return FTransparentColor; }
    void setTransparentColor(int32_t value) { FTransparentColor = value; }
    int32_t getNumberOfFrames() const { return FNumberOfFrames; }
    // Frames are read into, and written from, numbers firstFrame + 1 onwards.
    int32_t getFirstFrame() const { return FFirstFrame; }
    void setFirstFrame(int32_t value) { FFirstFrame = value; }
    // 0 means all frames.
    int32_t getFramesToProcess() const { return FFramesToProcess; }
    void setFramesToProcess(int32_t value) { FFramesToProcess = value; }
    bool getMinimizeColorDepth() const { return FMinimizeColorDepth; }
    void setMinimizeColorDepth(bool value) { FMinimizeColorDepth = value; }

protected:
    // Reads one file into the named planes (the empty set: every plane).
    virtual std::string readPlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                   TPlaneTypeSet planeTypes) = 0;
    virtual std::string writePlanes(const std::string& fileName, TFramePlanes& framePlanes,
                                    TPlaneTypeSet planeTypes) = 0;
    virtual std::string writePlanesTrueColor(const std::string& fileName, TFramePlanes& framePlanes,
                                             TPlaneTypeSet planeTypes) = 0;

    // framesToProcess, or the planes' frame count when that is 0.
    int32_t getFrameCountToProcess(const TFramePlanes& framePlanes) const;
    // The bound project's delays, all zeros without a project.
    TDelays getDelays() const;
    bool planeFileExists(TFrameContainerType planeType) const;
    // The fully opaque alpha value of the bound project's alpha depth; 255
    // without a project.
    uint8_t getOpaqueAlphaValue() const;
    // The size of a width x height picture in the bound project's export.
    TSize getExportSize(int32_t width, int32_t height) const;
    // Every frame of the planes scaled to the export size, in new planes of
    // the caller's (a view when the size stays); null when they cannot be had.
    std::unique_ptr<TFramePlanes> scalePlanesForExport(TFramePlanes& planes) const;
    // Flattens the layers that the bound project's export settings choose,
    // of one project frame, into the bitmap (enlarged by whole factors when
    // it is larger than the project); false when that cannot be done.
    bool renderFlattenedFrame(int32_t frameIndex, TBaseBitmap& bitmap) const;

    std::string FFilename;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FColorBitDepth = 0;
    int32_t FTransparentColor = -1;
    bool FAlphaEnabled = false;
    int32_t FNumberOfFrames = 0;
    int32_t FFirstFrame = 0;
    int32_t FFramesToProcess = 0;
    TRGBTable8 FQuantizeColorTable{};
    bool FQuantizeUseColorTable = false;
    int32_t FQuantizeColorCount = 256;
    bool FQuantizeDither = false;
    TDelays FDelays{};
    bool FMinimizeColorDepth = false;
    bool FSaveTrueColorWithPalette = false;
    TProject* FProject = nullptr;

private:
    using TPlaneWriter = std::string (TAnimationFileAccessor::*)(const std::string&, TFramePlanes&,
                                                                 TPlaneTypeSet);
    std::string writeWith(TPlaneWriter writer, TFramePlanes& framePlanes, const std::string& layerIdentifier);
};

} // namespace qv

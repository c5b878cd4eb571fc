#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TProject;
class TGradientCollection;
class TProjectLayerStack;
class TGridSettings;
class TPropertyContainerFacade;

// The output options that travel with a project. This first form has the
// fields and setters the settings store uses; a settings object that belongs
// to a project will notify it once projects exist.
class TProjectSettings {
public:
    explicit TProjectSettings(TProject* project = nullptr) : FProject(project) {}

    void setUseFps(bool value) { FUseFps = value; }
    void setSaveImageWithLeastColors(bool value) { FSaveImageWithLeastColors = value; }
    void setSaveTrueColorWithPalette(bool value) { FSaveTrueColorWithPalette = value; }
    void setChannels(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t alphaBits);
    void setCursorHotSpotX(int32_t value) { FCursorHotSpotX = value; }
    void setCursorHotSpotY(int32_t value) { FCursorHotSpotY = value; }
    void setLoopGif(bool value) { FLoopGif = value; }
    void setGifLoopCount(int32_t value) { FGifLoopCount = value; }
    void setOptimizeGifColors(bool value) { FOptimizeGifColors = value; }
    void setExpandDelayForAVI(bool value) { FExpandDelayForAVI = value; }
    void setStoreThumbnail(bool value) { FStoreThumbnail = value; }
    void setAutoBackupFiles(int32_t value) { FAutoBackupFiles = value; }
    void setAutoBackupTime(int32_t value) { FAutoBackupTime = value; }
    void setTileWindowZoomFactor(float value) { FTileWindowZoomFactor = value; }
    void setPixelSize(int32_t width, int32_t height) { FPixelSize = TPoint{width, height}; }

    TProject* FProject = nullptr;
    bool FUseFps = false;
    bool FSaveImageWithLeastColors = false;
    bool FSaveTrueColorWithPalette = false;
    TChannelBitDepthSettings FChannels{0, 0, 0, 0};
    int32_t FCursorHotSpotX = 0;
    int32_t FCursorHotSpotY = 0;
    bool FLoopGif = false;
    int32_t FGifLoopCount = 0;
    bool FOptimizeGifColors = false;
    bool FExpandDelayForAVI = false;
    bool FStoreThumbnail = false;
    int32_t FAutoBackupFiles = 0;
    int32_t FAutoBackupTime = 0;
    float FTileWindowZoomFactor = 0.0f;
    TPoint FPixelSize{0, 0};
};

// An open document. This first form holds the layer stack's plane state, the
// gradient collections of both planes and one transparent colour index that
// stands for the layers' transparent colours; the layers, frames and the rest
// come with the document model.
class TProject {
public:
    TProject();
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // The collection of the layer stack's main edit plane.
    TGradientCollection& getGradients();
    TGradientCollection& getGradients(TFrameContainerType plane);
    // The alpha plane is among the layer stack's enabled planes.
    bool isAlphaEnabled() const;
    // -1 for none.
    int32_t getTransparentColorIndex() const { return FTransparentColorIndex; }
    void setTransparentColorIndex(int32_t index) { FTransparentColorIndex = index; }
    // With alpha on: index 0 while the alpha plane is edited, else the
    // transparent colour; with alpha off the transparent colour.
    bool isIndexTransparent(uint8_t index) const;

    std::unique_ptr<TProjectLayerStack> FLayerStack;
    std::array<std::unique_ptr<TGradientCollection>, 2> FGradients;
    // Frame delays in milliseconds by frame number; animation readers fill
    // it and writers take it. The output settings of the project.
    TDelays delays{};
    TProjectSettings FProjectSettings{this};

private:
    int32_t FTransparentColorIndex = -1;
};

// The project being edited, or null; the main window sets it.
TProject* getCurrentProject();
void setCurrentProject(TProject* project);

// The drawing grids in a settings section. This first form keeps only the
// switch that shows the grids; the grid entries come with the canvas work.
void writeGridSettings(TPropertyContainerFacade& container, const std::string& section,
                       const TGridSettings& gridSettings);
void readGridSettings(TPropertyContainerFacade& container, const std::string& section,
                      TGridSettings& gridSettings);

} // namespace qv

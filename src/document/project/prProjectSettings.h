#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apGrid.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TProject;
class TGridSettings;
class TPropertyContainerFacade;

// The output options that travel with a project. A new object has every
// option zero; the project loads the program-wide defaults into it. Every
// setter but the one of autoBackupFiles tells the owning project
// (peProjectSettingsChanged); a settings object without project tells no one.
class TProjectSettings {
public:
    explicit TProjectSettings(TProject* project = nullptr) : FProject(project) {}

    // The project told of changes; null for none.
    TProject* getProject() const { return FProject; }

    bool getUseFps() const { return FUseFps; }
    bool getSaveImageWithLeastColors() const { return FSaveImageWithLeastColors; }
    bool getSaveTrueColorWithPalette() const { return FSaveTrueColorWithPalette; }
    const TChannelBitDepthSettings& getChannels() const { return FChannels; }
    int32_t getCursorHotSpotX() const { return FCursorHotSpotX; }
    int32_t getCursorHotSpotY() const { return FCursorHotSpotY; }
    bool getLoopGif() const { return FLoopGif; }
    int32_t getGifLoopCount() const { return FGifLoopCount; }
    bool getOptimizeGifColors() const { return FOptimizeGifColors; }
    bool getExpandDelayForAVI() const { return FExpandDelayForAVI; }
    bool getStoreThumbnail() const { return FStoreThumbnail; }
    int32_t getAutoBackupFiles() const { return FAutoBackupFiles; }
    int32_t getAutoBackupTime() const { return FAutoBackupTime; }
    float getTileWindowZoomFactor() const { return FTileWindowZoomFactor; }
    TPoint getPixelSize() const { return FPixelSize; }

    void setUseFps(bool value);
    void setSaveImageWithLeastColors(bool value);
    void setSaveTrueColorWithPalette(bool value);
    void setChannels(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t alphaBits);
    void setChannels(const TChannelBitDepthSettings& value);
    void setCursorHotSpotX(int32_t value);
    void setCursorHotSpotY(int32_t value);
    void setLoopGif(bool value);
    void setGifLoopCount(int32_t value);
    void setOptimizeGifColors(bool value);
    void setExpandDelayForAVI(bool value);
    void setStoreThumbnail(bool value);
    // Only stores: the backup rotation reads it when it runs.
    void setAutoBackupFiles(int32_t value) { FAutoBackupFiles = value; }
    void setAutoBackupTime(int32_t value);
    void setTileWindowZoomFactor(float value);
    void setPixelSize(int32_t width, int32_t height);
    void setPixelSize(TPoint value) { setPixelSize(value.x, value.y); }

    // Copies every option (the owner stays); tells the project once at the
    // end when fireEvent is set.
    void assign(const TProjectSettings& other, bool fireEvent);
    // Every option equal.
    bool equals(const TProjectSettings& other) const;

private:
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

    void notifyChanged();
};

// The options of exporting a project as a series of images.
struct TFrameExportSettings {
    int32_t firstFrame = -1; // -1 = not set
    int32_t lastFrame = -1;  // -1 = not set
    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsAll;
    bool flattenLayers = false;
    bool flattenToBackgroundColor = false;
    bool includeEffects = false;
    bool defined = false;
    std::string imageSeriesFileNamePrefix;
    std::string imageSeriesFileNameStartIndex;
    std::string imageSeriesExportFolder;
    std::string imageSeriesExportFileType;
    int32_t zoomValue = 0;
    bool scalePixelSize = false;

    // Equal but for the frame range and the defined flag, which alone do not
    // make a project modified.
    bool equals(const TFrameExportSettings& other) const;
    // Both ends of the frame range are set.
    bool hasIndivdualFrameRange() const { return firstFrame > 0 && lastFrame > 0; }
};

struct TLightTableLayerSettingsEntry {
    bool show = false;
    int32_t opacity = 0; // percent
    friend bool operator==(const TLightTableLayerSettingsEntry&,
                           const TLightTableLayerSettingsEntry&) = default;
};

// The onion skin: entry i of the two lists belongs to the frame at distance
// i + 1 before or after the active frame.
struct TLightTableSettings {
    std::array<TLightTableLayerSettingsEntry, 11> backwardFrames{};
    std::array<TLightTableLayerSettingsEntry, 11> forwardFrames{};
    TLightTableLayerSettingsEntry activeFrame;
    TColorBGR backwardLayerColor;
    bool backwardLayerColorEnabled = false;
    TColorBGR forwardLayerColor;
    bool forwardLayerColorEnabled = false;
    bool keyFramesOnly = false;
    bool tint = false;
    bool limit = false;
    friend bool operator==(const TLightTableSettings&, const TLightTableSettings&) = default;
};

// The project's lock grid: a snap grid with its switches.
class TSnapGrid : public TGrid {
public:
    bool Enabled = false;
    bool dotLines = false;
    bool showGrid = false;
};

// The drawing grids as keys of one settings section. The reader empties the
// list first and builds the ten default grids when the section names none.
// Stored entries are read with limits: at most TGridSettings::kMaxGridCount
// entries; an entry whose mode is unknown, or a pattern entry whose size lies
// outside TGridEntry::isValidPatternSize, is left out (other entries get a
// pattern size of 1 x 1 then). The result is false when anything was left out.
void writeGridSettings(TPropertyContainerFacade& container, const std::string& section,
                       const TGridSettings& gridSettings);
bool readGridSettings(TPropertyContainerFacade& container, const std::string& section,
                      TGridSettings& gridSettings);
// The defaults of new projects' settings, in section Preferences of the
// program's settings, with the drawing grids when a grid object is given
// (they are read disabled). Writing raises when the settings cannot be written.
void saveDefaultProjectSettings(const TProjectSettings& settings,
                                const TGridSettings* gridSettings = nullptr);
void loadDefaultProjectSettings(TProjectSettings& settings, TGridSettings* gridSettings = nullptr);
// The ten grids a project gets when none are stored, all disabled.
void setDefaultGridEntries(TGridSettings& gridSettings);
// The grid-line flags of every pattern entry.
void calculateGridLineDefinitions(TGridSettings& gridSettings);

} // namespace qv

/*
 * Saves a project's settings to an INI-style descriptor held in a TMemIniFile, and restores them
 * from one; pixel data is not handled here. TProjectDescriptor::write calls one writer per area
 * into the sections named by the class constants: head, gradients, drawing aids, export, tile
 * mapping, options, layers, light table, timeline and files. saveToFile wraps this and turns
 * exceptions into an error text. read runs the matching readers through TCheckedReader, so any
 * missing or out-of-range value falls back to a default. It fills a TDescriptorContent with what
 * the caller still has to act on: the error, tile settings, connected projects, and the mask and
 * spare-frame flags. On read, the project is sized and its layers are built before drawing aids,
 * timeline and frame positions, because those are range-checked against the size and frame count.
 */
#include "projectfile/prProjectDescriptor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <unordered_set>

#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "core/apMath.h"
#include "core/apMemory.h"
#include "core/apSymmetry.h"
#include "core/apZoomLimits.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorConstraintProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "platform/suPropertyContainerFacade.h"
#include "projectfile/apExtendedMemIniFile.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

namespace {

using TLayerType = TProjectLayer::TLayerType;

// Short names for the section names declared by TProjectDescriptor, so the writers and readers
// below use the same strings.
constexpr const char* kSettings = TProjectDescriptor::kSettingsSection;
constexpr const char* kOptions = TProjectDescriptor::kOptionsSection;
constexpr const char* kLayers = TProjectDescriptor::kLayersSection;
constexpr const char* kLightTable = TProjectDescriptor::kLightTableSection;
constexpr const char* kTimeline = TProjectDescriptor::kTimelineSection;
constexpr const char* kFiles = TProjectDescriptor::kFilesSection;

// Light-table entries stored per direction.
constexpr int32_t kStoredLightTableEntries = 10;
// Effects read per layer; no layer comes near it.
constexpr int32_t kMaxEffectsPerLayer = 64;
// Limits of values that have no natural bound of their own.
constexpr int32_t kMaxCoordinate = 1 << 20;
// The same limit as kMaxCoordinate, as a double for the range checks of real().
constexpr double kMaxFloatCoordinate = double(1 << 20);
constexpr int32_t kMaxBackupFiles = 1000;
constexpr int32_t kMaxBackupMinutes = 60 * 24 * 365;
constexpr int32_t kMaxPixelSize = 64;
constexpr int32_t kMaxChannelBits = 8;
constexpr int32_t kMaxExportZoom = 100;
constexpr int32_t kMaxSpriteSheetRows = 10000;
// The largest 24-bit colour. Writers mask colours with it, and the reader's colour check rejects
// anything above it, so the top byte of a stored colour is always zero.
constexpr uint32_t kMaxColorValue = 0xFFFFFF;

// Key of a per-layer value in the layers section: layerKey(3, "opacity") gives "layer3.opacity".
std::string layerKey(int32_t j, const char* name) {
    return "layer" + std::to_string(j) + "." + name;
}

// A float in its shortest form that reads back as the same single-precision
// number, always with "." as the decimal separator.
std::string formatSingle(float value) {
    // 64 bytes are more than the shortest form of any float needs, so the conversion fits and
    // result.ptr marks the end of the text.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Reading with checks: a value that is missing, does not convert or lies
// outside the range its setting allows gives the default.
class TCheckedReader {
public:
    explicit TCheckedReader(const TMemIniFile& iniFile) : FIni(iniFile) {}

    // The bounds are 64-bit so callers can pass the whole int32 range. A value outside the bounds
    // is replaced, not clamped: 150 with low 0 and high 100 gives def. def itself is not
    // range-checked, so a caller can use an out-of-range def as a marker.
    int32_t integer(const char* section, const std::string& key, int32_t def, int64_t low,
                    int64_t high) const {
        const int32_t value = FIni.readInteger(section, key, def);
        return value < low || value > high ? def : value;
    }
    bool boolean(const char* section, const std::string& key, bool def) const {
        return FIni.readBool(section, key, def);
    }
    double real(const char* section, const std::string& key, double def, double low, double high) const {
        const double value = FIni.readFloat(section, key, def);
        // NaN and infinities fail isfinite and give def, as does any finite value outside [low,
        // high].
        return std::isfinite(value) && value >= low && value <= high ? value : def;
    }
    std::string text(const char* section, const std::string& key, const std::string& def) const {
        return FIni.readString(section, key, def);
    }
    // A colour 0x00BBGGRR.
    TColorBGR color(const char* section, const std::string& key, TColorBGR def) const {
        const int32_t value = FIni.readInteger(section, key, int32_t(def.value));
        // Negative values and values above 0xFFFFFF give def, so for example -1 or 0x1000000 never
        // reach TColorBGR.
        return value < 0 || uint32_t(value) > kMaxColorValue ? def : TColorBGR(uint32_t(value));
    }
    // True whenever the key is present, whatever its value.
    bool exists(const char* section, const std::string& key) const { return FIni.valueExists(section, key); }

private:
    const TMemIniFile& FIni;
};

// The layer stack keeps its background colour as 0xRRGGBB; the file as 0x00BBGGRR.
uint32_t rgbToBgr(uint32_t rgb) {
    // Swaps the low and high bytes and keeps the middle one, dropping any bits above 24: 0x123456
    // gives 0x563412.
    return (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}
uint32_t bgrToRgb(uint32_t bgr) {
    // The byte swap is its own inverse, so the same function converts back.
    return rgbToBgr(bgr);
}

// Text stored under "projectType". read maps the same three words back, and any type not listed
// here is written as "unspecified".
const char* projectTypeText(TProjectType type) {
    switch (type) {
    case TProjectType::ptTileMap:
        return "tileMap";
    case TProjectType::ptBitmapFont:
        return "bitmapFont";
    default:
        return "unspecified";
    }
}

bool isKnownBlendMode(const std::string& id) {
    // An empty id counts as known, so a layer can take the default blend mode.
    return id.empty() || findLayerBlendMode(id) != nullptr;
}

// Enough memory for the layers of that size: width x height x (frames + 1)
// bytes per plane must fit into what the system has free.
bool isEnoughMemoryFor(int32_t width, int32_t height, int32_t frames, bool alpha) {
    // Width x height x (frames + 1), doubled when there is an alpha plane. For example, 1000 x
    // 1000 with 9 frames gives 10,000,000 bytes, or 20,000,000 with alpha; the result must be
    // below the available memory.
    uint64_t bytes = uint64_t(width) * uint64_t(height) * (uint64_t(frames) + 1);
    if (alpha) bytes *= 2;
    return bytes < getAvailableMemory();
}

// ---------------------------------------------------------------------------
// Writing

void writeSettingsHead(TProject& project, TMemIniFile& ini) {
    TTimeLine& timeLine = project.getTimeLine();
    // Writes the size, view and playback position that readView and readFramePosition restore. The
    // zoom levels go through formatSingle so that the float reads back exactly.
    ini.writeString(kSettings, "projectType", projectTypeText(project.projectType));
    ini.writeInteger(kSettings, "width", project.getWidth());
    ini.writeInteger(kSettings, "height", project.getHeight());
    ini.writeInteger(kSettings, "frameCount", project.getFrameCount());
    ini.writeString(kSettings, "zoomLevel", formatSingle(project.ZoomLevel));
    ini.writeString(kSettings, "zoomLevelAnimWindow", formatSingle(project.ZoomLevelAnimWindow));
    ini.writeFloat(kSettings, "zoomCenter.x", project.zoomCenter.x());
    ini.writeFloat(kSettings, "zoomCenter.y", project.zoomCenter.y());
    ini.writeInteger(kSettings, "firstFrame", timeLine.getPlaybackStartFrame());
    ini.writeInteger(kSettings, "lastFrame", timeLine.getPlaybackEndFrame());
    // Frame numbers are 1-based here; readFramePosition accepts 1..frame count.
    ini.writeInteger(kSettings, "currentFrame", project.getActiveFrameIndex());
    ini.writeInteger(kSettings, "timeLineStartPosition", timeLine.getDisplayStartPosition());
    ini.writeInteger(kSettings, "transparentColor", project.getTransparentColorIndex());
    ini.writeBool(kSettings, "enableAlpha", project.isAlphaEnabled());
    ini.writeString(kSettings, "windowLayoutName", project.getWindowLayoutName());
}

// Snap grid, symmetry, grid settings through the facade, and the pattern and stereo processors;
// readDrawingAids reads the same keys back.
void writeDrawingAids(TProject& project, TMemIniFile& ini, TPropertyContainerFacade& facade) {
    ini.writeString(kSettings, "stencil", project.getStencil().toString());
    const TSnapGrid& lockGrid = project.getLockGrid();
    ini.writeInteger(kSettings, "snapgrid.xstep", lockGrid.getWidth());
    ini.writeInteger(kSettings, "snapgrid.ystep", lockGrid.getHeight());
    ini.writeInteger(kSettings, "snapgrid.alignTop", lockGrid.getAlignTop());
    ini.writeInteger(kSettings, "snapgrid.alignLeft", lockGrid.getAlignLeft());
    // Stored as 0 or 1, the only values readDrawingAids accepts for this key.
    ini.writeInteger(kSettings, "snapgrid.keepCellBoundaries", lockGrid.getInbound() ? 1 : 0);
    ini.writeBool(kSettings, "snapgrid.showGrid", lockGrid.showGrid);
    const TSymmetry& symmetry = project.getSymmetry();
    ini.writeFloat(kSettings, "symmetry.centerX", symmetry.getCenter().x());
    ini.writeFloat(kSettings, "symmetry.centerY", symmetry.getCenter().y());
    ini.writeInteger(kSettings, "symmetry.numDots", symmetry.getNumDots());
    ini.writeInteger(kSettings, "symmetry.symmetryType", int32_t(symmetry.getSymmetryType()));
    // Grid settings are written only when the project has them; readDrawingAids reads them under
    // the same condition.
    if (project.gridSettings) writeGridSettings(facade, kSettings, *project.gridSettings);
    // A project without its pattern or stereo processor stores their defaults.
    const TPatternDrawProcessor* pattern = project.getPatternDrawProcessor();
    const TPatternRepeatSettings repeat =
        pattern != nullptr ? pattern->getSettings() : TPatternRepeatSettings{};
    ini.writeInteger(kSettings, "patternrepeat.repeat.x", repeat.patternRepeatX);
    ini.writeInteger(kSettings, "patternrepeat.repeat.y", repeat.patternRepeatY);
    ini.writeInteger(kSettings, "patternrepeat.shiftValue", repeat.shiftValue);
    ini.writeInteger(kSettings, "patternrepeat.shiftDivider", repeat.shiftDivider);
    ini.writeInteger(kSettings, "patternrepeat.shiftMode", int32_t(repeat.shiftMode));
    const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
    const TStereoDrawSettings settings =
        stereo != nullptr ? stereo->getSettings() : TStereoDrawProcessor().getSettings();
    ini.writeInteger(kSettings, "stereoDrawing.baseOffset", settings.baseOffset);
    ini.writeInteger(kSettings, "stereoDrawing.mode", int32_t(settings.mode));
    ini.writeInteger(kSettings, "stereoDrawing.displayMode", int32_t(settings.displayMode));
    // Masked to 24 bits so the reader's colour check accepts the stored value.
    ini.writeInteger(kSettings, "stereoDrawing.rulerColor",
                     int32_t(settings.rulerColor.value & kMaxColorValue));
    ini.writeInteger(kSettings, "stereoDrawing.showRulers", settings.showRulers ? 1 : 0);
}

// Frame export options, the last AVI compression and the colour constraints; readExportSettings
// and read's final step restore them.
void writeExportSettings(TProject& project, TMemIniFile& ini, TPropertyContainerFacade& facade) {
    const TFrameExportSettings& e = project.frameExportSettings;
    ini.writeInteger(kSettings, "frameExport.firstFrame", e.firstFrame);
    ini.writeInteger(kSettings, "frameExport.lastFrame", e.lastFrame);
    ini.writeInteger(kSettings, "frameExport.layerSelection", int32_t(e.layerSelection));
    ini.writeBool(kSettings, "frameExport.flattenLayers", e.flattenLayers);
    ini.writeBool(kSettings, "frameExport.flattenToBackgroundColor", e.flattenToBackgroundColor);
    ini.writeBool(kSettings, "frameExport.includeEffects", e.includeEffects);
    ini.writeBool(kSettings, "frameExport.defined", e.defined);
    ini.writeString(kSettings, "frameExport.imageSeriesFileNamePrefix", e.imageSeriesFileNamePrefix);
    ini.writeString(kSettings, "frameExport.imageSeriesFileNameStartIndex", e.imageSeriesFileNameStartIndex);
    ini.writeString(kSettings, "frameExport.imageSeriesExportFolder", e.imageSeriesExportFolder);
    ini.writeString(kSettings, "frameExport.imageSeriesExportFileType", e.imageSeriesExportFileType);
    ini.writeInteger(kSettings, "frameExport.zoomValue", e.zoomValue);
    ini.writeBool(kSettings, "frameExport.scalePixelSize", e.scalePixelSize);
    // The compression of the last AVI save; codes and flags as 32-bit patterns.
    const TAVICompressOptions& avi = project.AviCompressOptions;
    // The unsigned flags and codec code are cast to int32_t without changing their bits;
    // readExportSettings casts them back to uint32_t.
    ini.writeInteger(kSettings, "avi.AVICO_dwFlags", int32_t(avi.dwFlags));
    ini.writeInteger(kSettings, "avi.AVICO_fccHandler", int32_t(avi.fccHandler));
    ini.writeInteger(kSettings, "avi.AVICO_dwQuality", avi.dwQuality);
    ini.writeInteger(kSettings, "avi.AVICO_dwKeyFrameEvery", avi.dwKeyFrameEvery);
    ini.writeInteger(kSettings, "avi.AVICO_dwBytesPerSecond", avi.dwBytesPerSecond);
    ini.writeInteger(kSettings, "avi.AVICO_dwInterleaveEvery", avi.dwInterleaveEvery);
    // Colour constraints go through the facade under the prefix "colorConstraints"; read loads
    // them back near its end.
    project.getColorConstraintSettings().save(facade, kSettings, "colorConstraints");
}

// Channel depths, export and backup options go into the options section. The pixel size goes into
// the settings section, where readOptions also looks for it.
void writeOptions(TProject& project, TMemIniFile& ini) {
    const TProjectSettings& s = project.getProjectSettings();
    ini.writeInteger(kOptions, "redBits", s.getChannels().redBits);
    ini.writeInteger(kOptions, "greenBits", s.getChannels().greenBits);
    ini.writeInteger(kOptions, "blueBits", s.getChannels().blueBits);
    ini.writeInteger(kOptions, "alphaBits", s.getChannels().alphaBits);
    ini.writeInteger(kOptions, "cursorHotSpotX", s.getCursorHotSpotX());
    ini.writeInteger(kOptions, "cursorHotSpotY", s.getCursorHotSpotY());
    ini.writeInteger(kOptions, "gifLoopCount", s.getGifLoopCount());
    ini.writeBool(kOptions, "loopGif", s.getLoopGif());
    ini.writeBool(kOptions, "optimizeGifColors", s.getOptimizeGifColors());
    ini.writeBool(kOptions, "useFps", s.getUseFps());
    ini.writeBool(kOptions, "saveImageWithLeastColors", s.getSaveImageWithLeastColors());
    ini.writeBool(kOptions, "saveTrueColorWithPalette", s.getSaveTrueColorWithPalette());
    ini.writeBool(kOptions, "expandDelayForAVI", s.getExpandDelayForAVI());
    ini.writeBool(kOptions, "storeThumbnail", s.getStoreThumbnail());
    ini.writeInteger(kOptions, "autoBackupFiles", s.getAutoBackupFiles());
    ini.writeInteger(kOptions, "autoBackupTime", s.getAutoBackupTime());
    // Written with formatSingle so the factor reads back as the same float.
    ini.writeString(kOptions, "tileWindowZoomFactor", formatSingle(s.getTileWindowZoomFactor()));
    ini.writeInteger(kSettings, "pixelWidth", s.getPixelSize().x);
    ini.writeInteger(kSettings, "pixelHeight", s.getPixelSize().y);
}

void writeLayers(TProject& project, TMemIniFile& ini) {
    const TProjectLayerStack& stack = project.getLayerStack();
    // The stack's 0xRRGGBB colour is masked and stored in the file's BGR order; read converts it
    // back with bgrToRgb.
    ini.writeInteger(kLayers, "backgroundColor", int32_t(rgbToBgr(stack.backgroundColor & kMaxColorValue)));
    ini.writeInteger(kLayers, "backgroundColorIndex", stack.backgroundColorIndex);
    ini.writeInteger(kLayers, "backGroundMode", int32_t(stack.backGroundMode));
    // Bottom-first order, so p is the descriptor's layer number j; readLayers reverses the list
    // when it rebuilds the stack.
    const std::vector<TProjectLayer*> layers = TProjectDescriptor::getDescriptorLayers(stack);
    for (size_t p = 0; p < layers.size(); ++p) {
        const int32_t j = int32_t(p);
        const TProjectLayer& layer = *layers[p];
        ini.writeString(kLayers, layerKey(j, "id"), layer.getId());
        ini.writeInteger(kLayers, layerKey(j, "layerType"), int32_t(layer.getLayerType()));
        ini.writeBool(kLayers, layerKey(j, "visible"), layer.isVisible());
        // A group has no pixels and so no transparent colour, whatever the
        // layer it was made from had.
        ini.writeInteger(kLayers, layerKey(j, "transparentColor"),
                         layer.hasFrames() ? layer.getTransparentColor() : -1);
        ini.writeString(kLayers, layerKey(j, "caption"), layer.getCaption());
        ini.writeInteger(kLayers, layerKey(j, "opacity"), layer.getOpacity());
        ini.writeBool(kLayers, layerKey(j, "enableOnionSkin"), layer.enableOnionSkin);
        ini.writeBool(kLayers, layerKey(j, "locked"), layer.isLocked());
        ini.writeBool(kLayers, layerKey(j, "opened"), layer.isOpened());
        ini.writeString(kLayers, layerKey(j, "blendMode"), layer.getBlendModeId());
        ini.writeString(kLayers, layerKey(j, "parentId"), layer.getParentId());
        const TLayerEffectStack* effects = layer.getEffectStack();
        // Layers that cannot hold effects, or that have no effect stack, get no effect keys. The
        // reader skips effects for such layers.
        if (!layer.supportsEffects() || effects == nullptr) continue;
        const auto& renderers = effects->getEffectRenderers();
        ini.writeInteger(kLayers, layerKey(j, "effects.count"), int32_t(renderers.size()));
        ini.writeBool(kLayers, layerKey(j, "effects.enabled"), effects->getEnableEffects());
        // One option list collects the options of every renderer of this layer; it is written out
        // sorted after the loop.
        TEffectOptionList options;
        for (size_t k = 0; k < renderers.size(); ++k) {
            // For layer 2's first effect, the base is "layer2.effects0", its identifier key is
            // "layer2.effects0.identifier" and its options use the prefix
            // "layer2.effects0.settings.".
            const std::string base = "layer" + std::to_string(j) + ".effects" + std::to_string(k);
            ini.writeString(kLayers, base + ".identifier", renderers[k]->getTypeIdentifier());
            renderers[k]->writeSerializedOptions(options, base + ".settings.");
        }
        // The option map has no order of its own: sorted, a project always
        // gives the same text.
        const std::map<std::string, std::string> sorted(options.begin(), options.end());
        for (const auto& [key, value] : sorted) {
            // Only keys that isWritableKeyName accepts are written; any other option key is
            // dropped.
            if (TMemIniFile::isWritableKeyName(key)) ini.writeString(kLayers, key, value);
        }
    }
    // Written after the loop and equal to layers.size(); readLayers accepts 0..kMaxLayerCount.
    ini.writeInteger(kLayers, "layerCount", int32_t(layers.size()));
    // The active layer is stored by id and restored at the end of read, but only when the id is
    // well formed and found in the stack.
    ini.writeString(kLayers, "activeLayerId", project.getActiveLayerId());
}

void writeLightTable(TProject& project, TMemIniFile& ini) {
    const TLightTableSettings& l = project.lightTableSettings;
    ini.writeInteger(kLightTable, "backwardFramesColor",
                     int32_t(l.backwardLayerColor.value & kMaxColorValue));
    ini.writeBool(kLightTable, "backwardFramesColorEnabled", l.backwardLayerColorEnabled);
    ini.writeInteger(kLightTable, "forwardFramesColor", int32_t(l.forwardLayerColor.value & kMaxColorValue));
    ini.writeBool(kLightTable, "forwardFramesColorEnabled", l.forwardLayerColorEnabled);
    ini.writeBool(kLightTable, "keyFramesOnly", l.keyFramesOnly);
    ini.writeBool(kLightTable, "tint", l.tint);
    ini.writeBool(kLightTable, "limit", l.limit);
    ini.writeBool(kLightTable, "activeFrame.show", l.activeFrame.show);
    ini.writeInteger(kLightTable, "activeFrame.opacity", l.activeFrame.opacity);
    // Exactly kStoredLightTableEntries entries per direction, keys forwardFrame0.. and
    // backwardFrame0..; readLightTable reads the same count. Both arrays must hold at least that
    // many entries.
    for (int32_t i = 0; i < kStoredLightTableEntries; ++i) {
        const std::string forward = "forwardFrame" + std::to_string(i);
        const std::string backward = "backwardFrame" + std::to_string(i);
        ini.writeBool(kLightTable, forward + ".show", l.forwardFrames[size_t(i)].show);
        ini.writeInteger(kLightTable, forward + ".opacity", l.forwardFrames[size_t(i)].opacity);
        ini.writeBool(kLightTable, backward + ".show", l.backwardFrames[size_t(i)].show);
        ini.writeInteger(kLightTable, backward + ".opacity", l.backwardFrames[size_t(i)].opacity);
    }
}

void writeTimeline(TProject& project, TMemIniFile& ini) {
    TTimeLine& timeLine = project.getTimeLine();
    // The count comes from the timeline. The loop then numbers the entries it finds from 0, in
    // ascending frame order: key frames on frames 3 and 7 give keyFrame0.frameNumber=3 and
    // keyFrame1.frameNumber=7.
    ini.writeInteger(kTimeline, "keyFrameCount", timeLine.getNumberOfKeyFrames());
    int32_t k = 0;
    // Frames are numbered from 1 to getFrameCount() inclusive; frames without an entry are skipped
    // without using up a number.
    for (int32_t frame = 1; frame <= timeLine.getFrameCount(); ++frame) {
        const TTimeLineKeyFrame* keyFrame = timeLine.getEntry(frame);
        if (keyFrame == nullptr) continue;
        const std::string base = "keyFrame" + std::to_string(k);
        ini.writeInteger(kTimeline, base + ".frameNumber", frame);
        ini.writeInteger(kTimeline, base + ".color", int32_t(keyFrame->color.value & kMaxColorValue));
        ini.writeBool(kTimeline, base + ".isMain", keyFrame->isMain);
        ini.writeString(kTimeline, base + ".caption", keyFrame->title);
        ++k;
    }
    const TAudioSettings& audio = timeLine.getAudio();
    ini.writeString(kTimeline, "audio.filePath", audio.filePath);
    ini.writeInteger(kTimeline, "audio.startFrame", audio.startFrame);
    ini.writeBool(kTimeline, "audio.mute", audio.mute);
}

void writeFiles(TProject& project, TMemIniFile& ini) {
    // The animation file keys are written only when a file name is set. When they are absent, read
    // keeps the project's current values.
    if (!project.animationFileName.empty()) {
        ini.writeString(kFiles, "animationFile", project.animationFileName);
        ini.writeString(kFiles, "animationFileType", project.animationFileType);
        ini.writeInteger(kFiles, "animationStripRows", project.spriteSheetRows);
    }
    // The per-frame names join the section in one step: one key write per
    // frame would search the section every time. The lines hold the values
    // as they read back; the section write stores their escaped form.
    std::vector<std::string> lines = ini.readSectionValues(kFiles);
    const TTimeLine& timeLine = project.getTimeLine();
    for (int32_t f = 1; f <= timeLine.getFrameCount(); ++f) {
        const TFrameSettings& settings = timeLine.getFrameSettings(f);
        if (!settings.hasImageFile()) continue;
        // Frame 4 with image "a.png" gives the line "imageFile.4=a.png". Frames without an image
        // file get no lines, and readFramePosition skips frames whose two keys are both empty.
        lines.push_back("imageFile." + std::to_string(f) + "=" + settings.imageFileName);
        lines.push_back("imageFileType." + std::to_string(f) + "=" + settings.imageFileType);
    }
    ini.writeSectionValues(kFiles, lines);
}

// ---------------------------------------------------------------------------
// Reading

void readView(TProject& project, const TCheckedReader& r) {
    const double maxZoom = double(kMaxZoomFactor);
    // Zoom levels are accepted within [1/kMaxZoomFactor, kMaxZoomFactor]; a value outside keeps
    // the current level.
    project.ZoomLevel = float(r.real(kSettings, "zoomLevel", project.ZoomLevel, 1.0 / maxZoom, maxZoom));
    // Follows the restored zoom level.
    project.ZoomValueZSP = project.ZoomLevel;
    project.ZoomLevelAnimWindow =
        float(r.real(kSettings, "zoomLevelAnimWindow", project.ZoomLevelAnimWindow, 1.0 / maxZoom, maxZoom));
    // The name is looked up as a key of the settings store, whose keys nest
    // at backslashes: a name that could reach another key is no layout name.
    const std::string layoutName = r.text(kSettings, "windowLayoutName", project.getWindowLayoutName());
    // A name containing a backslash, a slash or a control character is rejected as a whole, and
    // the current layout name stays.
    const bool plainName = std::none_of(layoutName.begin(), layoutName.end(), [](char c) {
        return c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plainName) project.setWindowLayoutName(layoutName);
    // The current stencil's own text is the default, so a missing key leaves the stencil
    // unchanged.
    project.getStencil().fromString(r.text(kSettings, "stencil", project.getStencil().toString()));
}

void readDrawingAids(TProject& project, const TCheckedReader& r, TPropertyContainerFacade& facade) {
    TSnapGrid& lockGrid = project.getLockGrid();
    // Snap steps are accepted from 1 to kMaxWidth; out-of-range values give 32.
    lockGrid.setWidth(r.integer(kSettings, "snapgrid.xstep", 32, 1, TFrame::kMaxWidth));
    lockGrid.setHeight(r.integer(kSettings, "snapgrid.ystep", 32, 1, TFrame::kMaxWidth));
    lockGrid.setAlignTop(r.integer(kSettings, "snapgrid.alignTop", 0, -kMaxCoordinate, kMaxCoordinate));
    lockGrid.setAlignLeft(r.integer(kSettings, "snapgrid.alignLeft", 0, -kMaxCoordinate, kMaxCoordinate));
    // Only 0 and 1 are accepted; any other value gives 1, which turns the inbound option on.
    lockGrid.setInbound(r.integer(kSettings, "snapgrid.keepCellBoundaries", 1, 0, 1) != 0);
    lockGrid.showGrid = r.boolean(kSettings, "snapgrid.showGrid", true);

    TSymmetry& symmetry = project.getSymmetry();
    const double x = r.real(kSettings, "symmetry.centerX", 0.0, -kMaxFloatCoordinate, kMaxFloatCoordinate);
    const double y = r.real(kSettings, "symmetry.centerY", 0.0, -kMaxFloatCoordinate, kMaxFloatCoordinate);
    // The centre is rounded to the half pixel with roundToHalf after a range check of ±2^20.
    symmetry.setCenter(TFloatPoint{apMath::roundToHalf(x), apMath::roundToHalf(y)});
    symmetry.setNumDots(
        r.integer(kSettings, "symmetry.numDots", symmetry.getNumDots(), 1, TSymmetry::kMaxNumDots));
    symmetry.setSymmetryType(TSymmetryType(
        r.integer(kSettings, "symmetry.symmetryType", 0, 0, int32_t(TSymmetryType::stMultiDotCyclic))));

    if (project.gridSettings) {
        readGridSettings(facade, kSettings, *project.gridSettings);
        // The line definitions are recomputed from the settings just loaded.
        calculateGridLineDefinitions(*project.gridSettings);
    }

    // The shift value and the base offset are taken as they stand: the
    // processors keep whatever a file holds to their canvas.
    constexpr int64_t kAnyInt = int64_t(INT32_MAX);
    if (TPatternDrawProcessor* pattern = project.getPatternDrawProcessor()) {
        TPatternRepeatSettings repeat = pattern->getSettings();
        repeat.patternRepeatX = r.integer(kSettings, "patternrepeat.repeat.x", 5, 1, TFrame::kMaxWidth);
        repeat.patternRepeatY = r.integer(kSettings, "patternrepeat.repeat.y", 5, 1, TFrame::kMaxWidth);
        repeat.shiftValue = r.integer(kSettings, "patternrepeat.shiftValue", 0, -kAnyInt - 1, kAnyInt);
        repeat.shiftDivider = r.integer(kSettings, "patternrepeat.shiftDivider", 0, 0, kAnyInt);
        repeat.shiftMode = TPatternRepeatShiftMode(r.integer(
            kSettings, "patternrepeat.shiftMode", 0, 0, int32_t(TPatternRepeatShiftMode::prsmHorizontal)));
        // The repeat settings start from the processor's current settings, so only the keys read
        // here change.
        pattern->updateSettings(repeat, &project);
    }
    if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        TStereoDrawSettings settings = stereo->getSettings();
        settings.baseOffset = r.integer(kSettings, "stereoDrawing.baseOffset", 0, -kAnyInt - 1, kAnyInt);
        settings.mode = TStereoDrawMode(
            r.integer(kSettings, "stereoDrawing.mode", 0, 0, int32_t(TStereoDrawMode::tdmClone)));
        settings.displayMode = TStereoDraw3dDisplayMode(r.integer(
            kSettings, "stereoDrawing.displayMode", 2, 0, int32_t(TStereoDraw3dDisplayMode::tddNone)));
        settings.rulerColor = r.color(kSettings, "stereoDrawing.rulerColor", TColorBGR(0x00FF00));
        settings.showRulers = r.boolean(kSettings, "stereoDrawing.showRulers", true);
        stereo->setSettings(settings);
        // Runs after setSettings, so the processor is initialised with the restored settings.
        stereo->initialize(&project);
    }
}

void readExportSettings(TProject& project, const TCheckedReader& r) {
    TFrameExportSettings& e = project.frameExportSettings;
    // Accepts -1..kMaxFrameCount, and 0 is treated as unset: firstFrame=0 keeps e.firstFrame,
    // while -1 is kept as read.
    const auto frameOrUnset = [&](const char* key, int32_t def) {
        const int32_t value = r.integer(kSettings, key, def, -1, TProject::kMaxFrameCount);
        return value == 0 ? def : value;
    };
    e.firstFrame = frameOrUnset("frameExport.firstFrame", e.firstFrame);
    e.lastFrame = frameOrUnset("frameExport.lastFrame", e.lastFrame);
    e.layerSelection =
        TFrameLayerSelection(r.integer(kSettings, "frameExport.layerSelection", int32_t(e.layerSelection), 0,
                                       int32_t(TFrameLayerSelection::flsPredefined)));
    e.flattenLayers = r.boolean(kSettings, "frameExport.flattenLayers", e.flattenLayers);
    e.flattenToBackgroundColor =
        r.boolean(kSettings, "frameExport.flattenToBackgroundColor", e.flattenToBackgroundColor);
    e.includeEffects = r.boolean(kSettings, "frameExport.includeEffects", e.includeEffects);
    // Defaults to false, not to the current value, so a descriptor without this key clears the
    // flag.
    e.defined = r.boolean(kSettings, "frameExport.defined", false);
    e.imageSeriesFileNamePrefix =
        r.text(kSettings, "frameExport.imageSeriesFileNamePrefix", e.imageSeriesFileNamePrefix);
    e.imageSeriesFileNameStartIndex =
        r.text(kSettings, "frameExport.imageSeriesFileNameStartIndex", e.imageSeriesFileNameStartIndex);
    e.imageSeriesExportFolder =
        r.text(kSettings, "frameExport.imageSeriesExportFolder", e.imageSeriesExportFolder);
    e.imageSeriesExportFileType =
        r.text(kSettings, "frameExport.imageSeriesExportFileType", e.imageSeriesExportFileType);
    e.zoomValue = r.integer(kSettings, "frameExport.zoomValue", e.zoomValue, 1, kMaxExportZoom);
    e.scalePixelSize = r.boolean(kSettings, "frameExport.scalePixelSize", e.scalePixelSize);

    // The AVI compression: the proposal of the next AVI save's compressor choice.
    TAVICompressOptions& avi = project.AviCompressOptions;
    // Accepts the whole int32 range, so only a missing or unreadable key falls back to the
    // default.
    const auto any = [&](const char* key, int32_t def) {
        return r.integer(kSettings, key, def, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max());
    };
    avi.dwFlags = uint32_t(any("avi.AVICO_dwFlags", 14));
    avi.fccHandler = uint32_t(any("avi.AVICO_fccHandler", 0));
    // Unlike the other AVI values, quality is limited to -1..10000.
    avi.dwQuality = r.integer(kSettings, "avi.AVICO_dwQuality", -1, -1, 10000);
    avi.dwKeyFrameEvery = any("avi.AVICO_dwKeyFrameEvery", -1);
    avi.dwBytesPerSecond = any("avi.AVICO_dwBytesPerSecond", 0);
    avi.dwInterleaveEvery = any("avi.AVICO_dwInterleaveEvery", 1);
}

// Returns the older "options"/"backgroundColor" (-1 when absent).
int32_t readOptions(TProject& project, const TCheckedReader& r) {
    TProjectSettings& s = project.getProjectSettings();
    const TChannelBitDepthSettings current = s.getChannels();
    // Values up to kMaxChannelBits are accepted, and anything below 2 (negatives included) becomes
    // 8. For example, 1 gives 8 and 5 gives 5, while 9 is out of range and gives the current
    // depth.
    const auto bits = [&](const char* key, int32_t def) {
        const int32_t value =
            r.integer(kOptions, key, def, std::numeric_limits<int32_t>::min(), kMaxChannelBits);
        return value < 2 ? 8 : value;
    };
    s.setChannels(bits("redBits", current.redBits), bits("greenBits", current.greenBits),
                  bits("blueBits", current.blueBits), bits("alphaBits", current.alphaBits));
    s.setCursorHotSpotX(r.integer(kOptions, "cursorHotSpotX", s.getCursorHotSpotX(), 0, TFrame::kMaxWidth));
    s.setCursorHotSpotY(r.integer(kOptions, "cursorHotSpotY", s.getCursorHotSpotY(), 0, TFrame::kMaxWidth));
    s.setGifLoopCount(r.integer(kOptions, "gifLoopCount", s.getGifLoopCount(), 0, 65535));
    s.setLoopGif(r.boolean(kOptions, "loopGif", s.getLoopGif()));
    s.setOptimizeGifColors(r.boolean(kOptions, "optimizeGifColors", s.getOptimizeGifColors()));
    s.setUseFps(r.boolean(kOptions, "useFps", s.getUseFps()));
    // The flag ends up set when any of the three keys is true; the two extra keys can only turn it
    // on, never off.
    const bool leastColors =
        r.boolean(kOptions, "saveImageWithLeastColors", s.getSaveImageWithLeastColors()) ||
        r.boolean(kOptions, "saveBmpWidthLeastColors", false) ||
        r.boolean(kOptions, "savePngWidthLeastColors", false);
    s.setSaveImageWithLeastColors(leastColors);
    s.setSaveTrueColorWithPalette(
        r.boolean(kOptions, "saveTrueColorWithPalette", s.getSaveTrueColorWithPalette()));
    // -1..255, with -1 meaning absent. read uses it as the transparent-colour fallback for layers.
    const int32_t olderBackground = r.integer(kOptions, "backgroundColor", -1, -1, 255);
    s.setExpandDelayForAVI(r.boolean(kOptions, "expandDelayForAVI", s.getExpandDelayForAVI()));
    s.setStoreThumbnail(r.boolean(kOptions, "storeThumbnail", s.getStoreThumbnail()));
    s.setAutoBackupFiles(r.integer(kOptions, "autoBackupFiles", s.getAutoBackupFiles(), 0, kMaxBackupFiles));
    s.setAutoBackupTime(r.integer(kOptions, "autoBackupTime", s.getAutoBackupTime(), 0, kMaxBackupMinutes));
    // Defaults to 2.0 rather than to the current factor, within 1/64..64.
    s.setTileWindowZoomFactor(float(r.real(kOptions, "tileWindowZoomFactor", 2.0, 1.0 / 64, 64.0)));
    // The pixel size is read from the settings section, where writeOptions puts it; each side
    // defaults to 1.
    s.setPixelSize(r.integer(kSettings, "pixelWidth", 1, 1, kMaxPixelSize),
                   r.integer(kSettings, "pixelHeight", 1, 1, kMaxPixelSize));
    return olderBackground;
}

// Every key of the section "layers" with its value, for the effects.
TEffectOptionList readLayerOptionList(const TMemIniFile& ini) {
    TEffectOptionList options;
    for (const std::string& line : ini.readSectionValues(kLayers)) {
        // Each line is split at its first '=', so values may contain '='. Lines without '=' are
        // ignored.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) options.putValue(line.substr(0, eq), line.substr(eq + 1));
    }
    return options;
}

void readLayerAttributes(TProject& project, TProjectLayer& layer, int32_t j, const TCheckedReader& r,
                         int32_t olderBackground, const TEffectOptionList& options) {
    // A missing or malformed id leaves the layer's current id; readLayers then replaces any
    // repeated ids.
    const std::string id = r.text(kLayers, layerKey(j, "id"), {});
    if (TProjectDescriptor::isWellFormedLayerId(id)) layer.setId(id);
    layer.setOpacity(r.integer(kLayers, layerKey(j, "opacity"), layer.getOpacity(), 0, 100));
    // Defaults to visible, not to the layer's current state.
    layer.setIsVisible(r.boolean(kLayers, layerKey(j, "visible"), true));
    layer.enableOnionSkin = r.boolean(kLayers, layerKey(j, "enableOnionSkin"), layer.enableOnionSkin);
    layer.setLocked(r.boolean(kLayers, layerKey(j, "locked"), layer.isLocked()));
    layer.setOpened(r.boolean(kLayers, layerKey(j, "opened"), layer.isOpened()));
    // Only layers with frames take a transparent colour; groups keep theirs.
    if (layer.hasFrames()) {
        if (project.isAlphaEnabled()) {
            int32_t t = r.integer(kLayers, layerKey(j, "transparentColor"), -1, -1, 255);
            // A stored -1, or a missing key, falls back to the background value passed in by read.
            // That is the older options key when it is present, otherwise the stack's background
            // index: with no keys and index 0, the layer gets 0.
            if (t == -1) t = olderBackground;
            layer.setTransparentColor(t);
        } else {
            // Without an alpha plane, the stored value is used as it stands, and the current
            // colour is the default.
            layer.setTransparentColor(
                r.integer(kLayers, layerKey(j, "transparentColor"), layer.getTransparentColor(), -1, 255));
        }
    }
    layer.setCaption(r.text(kLayers, layerKey(j, "caption"), layer.getCaption()));
    const std::string blendMode = r.text(kLayers, layerKey(j, "blendMode"), layer.getBlendModeId());
    // Unknown blend mode ids keep the layer's current mode.
    if (isKnownBlendMode(blendMode)) layer.setBlendModeId(blendMode);
    const std::string parentId = r.text(kLayers, layerKey(j, "parentId"), {});
    // A malformed parent id gives an empty parent id.
    layer.setParentId(TProjectDescriptor::isWellFormedLayerId(parentId) ? parentId : std::string());

    TLayerEffectStack* effects = layer.getEffectStack();
    if (!layer.supportsEffects() || effects == nullptr) return;
    // At most kMaxEffectsPerLayer effects are read; a count above that gives 0.
    const int32_t count = r.integer(kLayers, layerKey(j, "effects.count"), 0, 0, kMaxEffectsPerLayer);
    for (int32_t k = 0; k < count; ++k) {
        const std::string base = "layer" + std::to_string(j) + ".effects" + std::to_string(k);
        const std::string identifier = r.text(kLayers, base + ".identifier", {});
        // An entry without an identifier is skipped, but the numbering still advances, so later
        // effects are read under their own k.
        if (identifier.empty()) continue;
        // When addEffectRenderer gives nullptr, the entry is skipped; otherwise the renderer reads
        // its own keys from the shared option list under its prefix.
        if (TLayerEffectRenderer* effect = effects->addEffectRenderer(identifier, &project, &layer))
            effect->readSerializedOptions(options, base + ".settings.");
    }
    // Read after the renderers are added; defaults to off.
    effects->setEnableEffects(r.boolean(kLayers, layerKey(j, "effects.enabled"), false));
}

// Builds the layers the descriptor lists; the first is the project's own.
void readLayers(TProject& project, const TMemIniFile& ini, const TCheckedReader& r, int32_t background,
                TDescriptorContent& content) {
    TProjectLayerStack& stack = project.getLayerStack();
    // 0..kMaxLayerCount; checkLayerCount gives the caller a report for counts outside this range.
    const int32_t count = r.integer(kLayers, "layerCount", 0, 0, TProjectLayerStack::kMaxLayerCount);
    const TEffectOptionList options = readLayerOptionList(ini);
    std::unordered_set<std::string> ids;
    for (int32_t j = 0; j < count; ++j) {
        TLayerType type =
            TLayerType(r.integer(kLayers, layerKey(j, "layerType"), 0, 0, int32_t(TLayerType::ltGroup)));
        if (r.boolean(kLayers, layerKey(j, "singleFrame"), false)) type = TLayerType::ltSingleFrame;
        TProjectLayer* layer = nullptr;
        // Layer 0 is the stack's existing layer with its type changed; every other layer is
        // appended.
        if (j == 0) {
            layer = stack.getLayer(0);
            if (!layer->changeLayerType(type)) layer = nullptr;
        } else {
            layer = stack.appendLayer(type);
        }
        // If changeLayerType fails or appendLayer gives nullptr, the error is set and reading
        // stops. The layers read so far stay in content.layers.
        if (layer == nullptr) {
            content.error = getText("STRING_CONST.000D");
            break;
        }
        content.layers.push_back(layer);
        readLayerAttributes(project, *layer, j, r, background, options);
        // A repeated id would make two layers one; the later one gets its own.
        if (!ids.insert(layer->getId()).second) {
            layer->createId();
            ids.insert(layer->getId());
        }
    }
    // A project needs an animation layer to draw on: one more at the bottom
    // when the descriptor lists none (it has no member of its own), or the
    // first layer becomes one when the stack is full.
    if (stack.getNumberOfAnimationLayers() == 0) {
        // Like a stored layer: with the alpha plane it takes the background index.
        if (TProjectLayer* extra = stack.appendLayer(TLayerType::ltMultiFrame)) {
            if (project.isAlphaEnabled() && extra->getTransparentColor() == -1)
                extra->setTransparentColor(background);
        }
    }
    // Still no animation layer at this point means the append above failed.
    if (stack.getNumberOfAnimationLayers() == 0) {
        TProjectLayer* first = stack.getLayer(0);
        first->changeLayerType(TLayerType::ltMultiFrame);
        // Re-applies the stack's own planes, size and frame count after the type change. A failure
        // gives the same error text as a failed sizing.
        if (!stack.setDimensions(stack.getEnabledPlanes(), stack.getWidth(), stack.getHeight(),
                                 stack.getFrameCount()))
            content.error = getText("STRING_CONST.000D");
        if (project.isAlphaEnabled() && first->getTransparentColor() == -1)
            first->setTransparentColor(background);
    }
    // Reordering is needed only when more than one layer was read.
    if (content.layers.size() > 1) {
        // The stack lists from the top; the descriptor counts from the bottom.
        std::vector<TProjectLayer*> order(content.layers.rbegin(), content.layers.rend());
        // Stack layers that were not read, such as the extra animation layer, go after the
        // reversed list, which puts them at the bottom. Read layers L0, L1, L2 plus extra E give
        // the order L2, L1, L0, E.
        for (const auto& layer : stack.getLayers()) {
            if (std::find(order.begin(), order.end(), layer.get()) == order.end())
                order.push_back(layer.get());
        }
        stack.setLayers(order);
    }
    // Group structure is repaired only when isGroupStructureValid reports a problem, for example
    // after parent ids were cleared.
    if (!stack.isGroupStructureValid()) stack.repairGroupStructure();
}

void readOlderLayers(TProject& project, const TCheckedReader& r) {
    TProjectLayerStack& stack = project.getLayerStack();
    // The background colour comes from the "lighttable" section, as three components of 0..255
    // packed into 0xRRGGBB.
    const int32_t red = r.integer("lighttable", "backgroundColorRed", 0, 0, 255);
    const int32_t green = r.integer("lighttable", "backgroundColorGreen", 0, 0, 255);
    const int32_t blue = r.integer("lighttable", "backgroundColorBlue", 0, 0, 255);
    stack.backgroundColor = uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
    // The transparent index is read only when "enableTransparency" is true.
    if (r.boolean(kSettings, "enableTransparency", false))
        project.setTransparentColorIndex(
            r.integer(kSettings, "transparentColor", project.getTransparentColorIndex(), -1, 255));
    stack.backGroundMode = r.boolean("lighttable", "useBackgroundColor", false)
                               ? TLayerBackgroundMode::lbmColor
                               : TLayerBackgroundMode::lbmTransparencyPattern;
    const int32_t count = r.integer("lighttable", "layerCount", 0, 0, TProjectLayerStack::kMaxLayerCount);
    TProjectLayer* first = stack.getFirstAnimationLayer();
    // Stops at once when the stack has no animation layer.
    for (int32_t i = 0; i < count && first != nullptr; ++i) {
        const std::string base = "layer" + std::to_string(i) + "_";
        if (!r.text("lighttable", base + "projectFilename", {}).empty()) continue;
        // Read only without alpha, with no index set yet and with more than one entry. The first
        // qualifying entry sets the index, and later entries are skipped unless that entry read
        // -1.
        if (!project.isAlphaEnabled() && project.getTransparentColorIndex() == -1 && count > 1)
            project.setTransparentColorIndex(r.integer("lighttable", base + "transparentColor",
                                                       project.getTransparentColorIndex(), -1, 255));
        const std::string name = r.text("lighttable", base + "name", {});
        // Every named plain entry renames the same first animation layer, so the last one wins:
        // layer0_name=A followed by layer1_name=B leaves the caption B.
        if (!name.empty()) first->setCaption(name);
    }
    // Entries naming other project files become layer effects once the
    // external-project effect can take a file.
}

void readLightTable(TProject& project, const TCheckedReader& r) {
    TLightTableSettings& l = project.lightTableSettings;
    // Colours above 24 bits or below zero keep the current colour.
    l.backwardLayerColor = r.color(kLightTable, "backwardFramesColor", l.backwardLayerColor);
    l.backwardLayerColorEnabled =
        r.boolean(kLightTable, "backwardFramesColorEnabled", l.backwardLayerColorEnabled);
    l.forwardLayerColor = r.color(kLightTable, "forwardFramesColor", l.forwardLayerColor);
    l.forwardLayerColorEnabled =
        r.boolean(kLightTable, "forwardFramesColorEnabled", l.forwardLayerColorEnabled);
    l.keyFramesOnly = r.boolean(kLightTable, "keyFramesOnly", l.keyFramesOnly);
    l.tint = r.boolean(kLightTable, "tint", l.tint);
    l.limit = r.boolean(kLightTable, "limit", l.limit);
    // Shared by the active, forward and backward entries. Opacity is accepted from 0 to 100, and
    // the current values are the defaults.
    const auto entry = [&](const std::string& base, TLightTableLayerSettingsEntry& e) {
        e.show = r.boolean(kLightTable, base + ".show", e.show);
        e.opacity = r.integer(kLightTable, base + ".opacity", e.opacity, 0, 100);
    };
    entry("activeFrame", l.activeFrame);
    for (int32_t i = 0; i < kStoredLightTableEntries; ++i) {
        entry("forwardFrame" + std::to_string(i), l.forwardFrames[size_t(i)]);
        entry("backwardFrame" + std::to_string(i), l.backwardFrames[size_t(i)]);
    }
}

void readTimeline(TProject& project, const TCheckedReader& r) {
    TTimeLine& timeLine = project.getTimeLine();
    const int32_t frames = timeLine.getFrameCount();
    // Accepts 0..kMaxFrameCount; the default is the timeline's current number of key frames.
    const int32_t count =
        r.integer(kTimeline, "keyFrameCount", timeLine.getNumberOfKeyFrames(), 0, TProject::kMaxFrameCount);
    for (int32_t k = 0; k < count; ++k) {
        const std::string base = "keyFrame" + std::to_string(k);
        // A frame number outside 1..frames gives k.
        const int32_t frame = r.integer(kTimeline, base + ".frameNumber", k, 1, frames);
        // getKeyFrame is called with true; an entry for which it gives nullptr is skipped.
        TTimeLineKeyFrame* keyFrame = timeLine.getKeyFrame(frame, true);
        if (keyFrame == nullptr) continue;
        keyFrame->color = r.color(kTimeline, base + ".color", keyFrame->color);
        keyFrame->isMain = r.boolean(kTimeline, base + ".isMain", keyFrame->isMain);
        keyFrame->title = r.text(kTimeline, base + ".caption", keyFrame->title);
    }
    TAudioSettings& audio = timeLine.getAudio();
    // The audio settings are reset rather than kept: a missing path gives empty, start frame 1,
    // not muted.
    audio.filePath = r.text(kTimeline, "audio.filePath", {});
    audio.startFrame = r.integer(kTimeline, "audio.startFrame", 1, 1, TProject::kMaxFrameCount);
    audio.mute = r.boolean(kTimeline, "audio.mute", false);
}

void readFramePosition(TProject& project, const TCheckedReader& r) {
    TTimeLine& timeLine = project.getTimeLine();
    // Every position is range-checked against the frame count of the already-sized project, which
    // is why read calls this after the layers.
    const int32_t frames = project.getFrameCount();
    project.setActiveFrameIndex(
        r.integer(kSettings, "currentFrame", project.getActiveFrameIndex(), 1, frames));
    timeLine.setDisplayStartPosition(
        r.integer(kSettings, "timeLineStartPosition", timeLine.getDisplayStartPosition(), 1, frames));
    timeLine.setPlaybackStartFrame(
        r.integer(kSettings, "firstFrame", timeLine.getPlaybackStartFrame(), 1, frames));
    timeLine.setPlaybackEndFrame(
        r.integer(kSettings, "lastFrame", timeLine.getPlaybackEndFrame(), 1, frames));
    for (int32_t f = 1; f <= frames; ++f) {
        const std::string name = r.text(kFiles, "imageFile." + std::to_string(f), {});
        const std::string type = r.text(kFiles, "imageFileType." + std::to_string(f), {});
        // Frames whose two keys are both empty keep their current image settings.
        if (name.empty() && type.empty()) continue;
        TFrameSettings& settings = timeLine.getFrameSettings(f);
        settings.imageFileName = name;
        settings.imageFileType = type;
    }
    const double width = project.getWidth();
    const double height = project.getHeight();
    // When "viewPortLeft" is present, the zoom centre goes to the middle of the picture: 320 x 200
    // gives (160, 100).
    if (r.exists(kSettings, "viewPortLeft")) {
        project.zoomCenter = TFloatPoint{width / 2, height / 2};
    } else {
        project.zoomCenter = TFloatPoint{
            r.real(kSettings, "zoomCenter.x", width / 2, -kMaxFloatCoordinate, kMaxFloatCoordinate),
            r.real(kSettings, "zoomCenter.y", height / 2, -kMaxFloatCoordinate, kMaxFloatCoordinate)};
    }
}

// Gradients of descriptors below version 7: ranges of the colour plane.
void readOlderGradients(TProject& project, const TCheckedReader& r) {
    TGradientCollection& gradients = project.getGradients(TFrameContainerType::fctIndexedColor);
    // The indexed-colour gradients are replaced, not merged.
    gradients.clear();
    for (int32_t n = 1; n <= TGradientCollection::kMaxStoredGradients; ++n) {
        const std::string base = "gradient_" + std::to_string(n);
        const int32_t start = r.integer(kSettings, base + ".start", -1, 0, 255);
        // A missing or out-of-range start gives -1, which ends the list.
        if (start < 0) break;
        // End defaults to 16 when the key is missing or out of range.
        const int32_t end = r.integer(kSettings, base + ".end", 16, 0, 255);
        TGradient* gradient = gradients.addGradient();
        // Reading stops when the collection gives no new gradient.
        if (gradient == nullptr) break;
        gradient->setRange(start, end);
        gradient->speed = r.integer(kSettings, base + ".speed", 25, 0, 1000);
        gradient->cycleEnabled = r.boolean(kSettings, base + ".enabled", false);
        // True for a non-empty gradient whose first slot is palette index 0 and whose last slot is
        // 255.
        const auto spansAll = [](const TGradient* g) {
            return g->getLength() > 0 && g->getFirstSlot()->paletteIndex == 0 &&
                   g->getLastSlot()->paletteIndex == 255;
        };
        const int32_t size = gradients.getCount();
        // When the newest gradient and the one before it both span the whole palette, the earlier
        // one is removed and reading stops.
        if (size > 1) {
            TGradient* before = gradients.getGradient(size - 2);
            if (spansAll(gradient) && spansAll(before)) {
                gradients.removeGradient(before);
                break;
            }
        }
    }
    // The selected index must lie within the gradients kept; otherwise it is 0.
    if (!gradients.isEmpty())
        gradients.setGradientIndex(r.integer(kSettings, "gradient.selected", 0, 0, gradients.getCount() - 1));
}

// A member's stored path as a path of this system: "\" (files written on
// Windows) is a separator, and a path without a root, or rooted by "\" (the
// drive of the project file there), is relative to the project file's
// folder. Empty for an empty text.
std::string connectedProjectPath(const std::string& folder, std::string file) {
    const bool windowsRooted = !file.empty() && file.front() == '\\';
    std::replace(file.begin(), file.end(), '\\', '/');
    // All leading slashes are removed: "\maps\b" becomes "maps/b" and is then joined to the
    // folder.
    if (windowsRooted) file.erase(0, file.find_first_not_of('/'));
    if (file.empty()) return {};
    // Paths that are absolute on this system are used as they stand, with their ".." parts
    // resolved.
    if (std::filesystem::path(file).is_absolute()) return resolveParentFolders(file);
    // A relative path without a folder to join gives an empty result, which the caller skips.
    return folder.empty() ? std::string() : resolveParentFolders(joinPath(folder, file));
}

void readTileMapping(const TCheckedReader& r, const TProject& project,
                     const std::filesystem::path& projectFileName, TDescriptorContent& content) {
    // Refused rather than mended: a project whose tiles do not cover its
    // canvas cannot be shown as maps.
    content.tileWidth = r.integer(kSettings, "tileMapping.tileWidth", 16, INT32_MIN, INT32_MAX);
    content.tileHeight = r.integer(kSettings, "tileMapping.tileHeight", 16, INT32_MIN, INT32_MAX);
    content.tilesCount = r.integer(kSettings, "tileMapping.tilesCount", -1, INT32_MIN, INT32_MAX);
    // Any count below -1 becomes -1.
    if (content.tilesCount < -1) content.tilesCount = -1;
    const std::string tileError = TTileMapEngine::checkTileSettings(
        project.getWidth(), project.getHeight(), content.tileWidth, content.tileHeight, content.tilesCount);
    if (!tileError.empty()) {
        // The first error is kept. The refused settings are replaced by 16 x 16 and -1, and the
        // refusal is flagged.
        if (content.error.empty()) content.error = tileError;
        content.tileSettingsRefused = true;
        content.tileWidth = content.tileHeight = 16;
        content.tilesCount = -1;
    }
    content.allowMirrorX = r.boolean(kSettings, "tileMapping.allowMirrorX", false);
    content.allowMirrorY = r.boolean(kSettings, "tileMapping.allowMirrorY", false);
    content.syncModeEnabled = r.boolean(kSettings, "tileMapping.syncModeEnabled", true);
    // The default -1 lies below the accepted range and is returned unchecked, so -1 marks a
    // missing or invalid key.
    content.showTileIndexesOnCanvas = r.integer(kSettings, "tileMapping.showTileIndexesOnCanvas", -1, 0,
                                                int32_t(TTileIndexDisplayMode::tidmMirrored));
    // At most 1000 entries are read.
    const int32_t count = r.integer(kSettings, "tileMapping.connectedProjects", 0, 0, 1000);
    const std::string folder = projectFileName.parent_path().string();
    // Normalised the same way as the entries, so an entry naming this project's own file is
    // skipped.
    const std::string ownFile = resolveParentFolders(projectFileName.string());
    for (int32_t n = 0; n < count; ++n) {
        const std::string base = "tileMapping.connectedProject." + std::to_string(n);
        std::string file = r.text(kSettings, base + ".file", {});
        // Falls back to the key without the ".file" suffix.
        if (file.empty()) file = r.text(kSettings, base, {});
        file = connectedProjectPath(folder, file);
        if (file.empty() || file == ownFile) continue;
        // Duplicates are dropped and the first occurrence keeps its place.
        if (std::find(content.connectedProjects.begin(), content.connectedProjects.end(), file) ==
            content.connectedProjects.end())
            content.connectedProjects.push_back(file);
    }
}

// "tileMapping.*" keys, the sections "tileMapExport" and "tileSetDisplay" and
// the connected projects: this project's own file first, then the others,
// each relative to the folder of the file being written.
void writeTileMapping(const TProject& project, TMemIniFile& iniFile, TPropertyContainerFacade& facade,
                      const std::filesystem::path& projectFileName) {
    const TTileMapEngine* engine = project.getTileMapEngine();
    // Nothing is written unless tile mapping is enabled and an engine exists.
    if (!project.isTileMappingEnabled() || engine == nullptr) return;
    ITileLibrary& library = engine->getTileLibrary();
    iniFile.writeInteger(kSettings, "tileMapping.tileWidth", engine->getTileWidth());
    iniFile.writeInteger(kSettings, "tileMapping.tileHeight", engine->getTileHeight());
    iniFile.writeInteger(kSettings, "tileMapping.tilesCount", library.getTileCount());
    iniFile.writeBool(kSettings, "tileMapping.allowMirrorX", library.getAllowMirrorX());
    iniFile.writeBool(kSettings, "tileMapping.allowMirrorY", library.getAllowMirrorY());
    iniFile.writeBool(kSettings, "tileMapping.syncModeEnabled", engine->getSyncModeEnabled());
    iniFile.writeInteger(kSettings, "tileMapping.showTileIndexesOnCanvas",
                         int32_t(engine->getShowTileIndexesOnCanvas()));
    // The export and tile-set display settings go through the facade into their own sections.
    engine->storeExportSettings(facade, TProjectDescriptor::kTileMapExportSection);
    engine->storeTilesSetDisplaySettings(facade, TProjectDescriptor::kTileSetDisplaySection);

    // In the group's order; this project's own entry names the file being
    // written, members never saved (no folder) are left out.
    std::vector<std::string> files;
    // The stored files of the other members; an entry not among them is either this project or a
    // member never saved.
    const std::vector<std::string> others = engine->getStoredConnectedProjectFiles();
    for (const auto& entry : engine->getConnectedMapProjects().projects()) {
        std::string file = entry->projectFilename;
        if (std::find(others.begin(), others.end(), file) == others.end()) {
            // Not another saved member: this project's own entry.
            if (entry->projectId != project.getUid() && file != project.getFileName()) continue;
            file = projectFileName.string();
        }
        // Empty names and repeats are dropped.
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    // Inserted at the front only when absent; an own entry found in the loop keeps its place in
    // the group's order.
    if (!projectFileName.empty() &&
        std::find(files.begin(), files.end(), projectFileName.string()) == files.end())
        files.insert(files.begin(), projectFileName.string());
    // Keys are numbered 0..written-1 without gaps, and the count follows them.
    int32_t written = 0;
    for (const std::string& file : files)
        iniFile.writeString(kSettings, "tileMapping.connectedProject." + std::to_string(written++) + ".file",
                            getRelativePath(projectFileName.string(), file));
    iniFile.writeInteger(kSettings, "tileMapping.connectedProjects", written);
}

} // namespace

// ---------------------------------------------------------------------------

std::vector<TProjectLayer*> TProjectDescriptor::getDescriptorLayers(const TProjectLayerStack& layerStack) {
    // The stack lists its layers from the top; the descriptor counts from the bottom.
    std::vector<TProjectLayer*> layers;
    // The pointers stay owned by the stack; callers must not keep them past changes to it.
    const auto& list = layerStack.getLayers();
    layers.reserve(list.size());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        layers.push_back(it->get());
    return layers;
}

void TProjectDescriptor::write(TProject& project, TMemIniFile& iniFile,
                               const std::filesystem::path& projectFileName) {
    // The facade wraps the same INI object, so grid, export and constraint settings written
    // through it land in this descriptor.
    TPropertyContainerFacade facade(iniFile);
    // The version is written first; checkVersion and readVersion read it under kIdentSection.
    iniFile.writeFloat(kIdentSection, "version", kVersion);
    writeSettingsHead(project, iniFile);
    project.getGradients(TFrameContainerType::fctIndexedColor).save(iniFile, kSettings);
    // Alpha gradients are written only with an alpha plane, while read loads both collections
    // every time.
    if (project.isAlphaEnabled())
        project.getGradients(TFrameContainerType::fctAlpha).save(iniFile, kSettings);
    writeDrawingAids(project, iniFile, facade);
    writeExportSettings(project, iniFile, facade);
    writeTileMapping(project, iniFile, facade, projectFileName);
    writeOptions(project, iniFile);
    writeLayers(project, iniFile);
    writeLightTable(project, iniFile);
    writeTimeline(project, iniFile);
    writeFiles(project, iniFile);
    // read returns this flag in content.hasMask.
    iniFile.writeBool(kSettings, "mask", project.isPixelSelectionEnabled());
    // Written only when true; a missing key reads as false.
    if (project.isSpareFrameEnabled()) iniFile.writeBool(kSettings, "hasSpareFrame", true);
}

std::string TProjectDescriptor::saveToFile(TProject& project, const std::filesystem::path& descriptorFile,
                                           const std::filesystem::path& projectFileName) {
    try {
        // Built in memory with no path. rename then points it at descriptorFile and updateFile
        // writes it out.
        TMemIniFile ini(std::filesystem::path(), TIniTextEncoding::iteUtf8);
        write(project, ini, projectFileName);
        ini.rename(descriptorFile, false);
        ini.updateFile();
        return {};
    } catch (const std::exception& e) {
        // Any exception from writing or saving becomes the returned text; an empty text means
        // success.
        return e.what();
    }
}

std::unique_ptr<TMemIniFile> TProjectDescriptor::openFile(const std::filesystem::path& descriptorFile,
                                                          std::string& error) {
    error.clear();
    std::error_code sizeError;
    // If the size cannot be determined, for example for a missing file, the check is skipped and
    // the constructor below decides.
    const uint64_t size = std::filesystem::file_size(descriptorFile, sizeError);
    if (!sizeError && size > kMaxFileSize) {
        error = tooLargeError(descriptorFile.string(), size);
        return nullptr;
    }
    try {
        return std::make_unique<TMemIniFile>(descriptorFile, TIniTextEncoding::iteUtf8);
    } catch (const std::bad_alloc&) {
        error = getText("STRING_CONST.000D");
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

std::string TProjectDescriptor::tooLargeError(const std::string& fileName, uint64_t size) {
    // The size is given in bytes and the limit in whole MB via >> 20: a limit of 4,194,304 bytes
    // shows as 4.
    return fileName + ": the project's settings take " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kMaxFileSize >> 20) + " MB any project needs";
}

double TProjectDescriptor::readVersion(const TMemIniFile& iniFile) {
    const double version = iniFile.readFloat(kIdentSection, "version", 2.0);
    // A missing or non-finite version reads as 2.0.
    return std::isfinite(version) ? version : 2.0;
}

std::string TProjectDescriptor::checkVersion(const TMemIniFile& iniFile, const std::string& fileName) {
    const double version = readVersion(iniFile);
    // Compared in single precision, so a stored version that rounds to kVersion as a float passes.
    // A newer one gives the error text with the version and file name.
    if (float(version) <= float(kVersion)) return {};
    return getTextWithArguments("STRING_CONST.general.error.projectOfNewerSoftwareVersion",
                                {TCustomIniFile::formatIniFloat(version)}) +
           "\r\n\r\n" + fileName;
}

std::string TProjectDescriptor::checkLayerCount(const TMemIniFile& iniFile, const std::string& fileName) {
    const bool older = readVersion(iniFile) < 7.0;
    // Descriptors below version 7 keep the layer count in the "lighttable" section.
    const char* section = older ? "lighttable" : kLayers;
    // Read without range checks, so an out-of-range count is reported instead of silently turning
    // into 0.
    const int32_t count = iniFile.readInteger(section, "layerCount", 0);
    if (count >= 0 && count <= TProjectLayerStack::kMaxLayerCount) return {};
    return getText("STRING_CONST.general.error.invalidProject") + "\r\n\r\n" + fileName + "\r\n\r\n(" +
           section + "/layerCount=" + std::to_string(count) + ", at most " +
           std::to_string(TProjectLayerStack::kMaxLayerCount) + ")";
}

bool TProjectDescriptor::readEnableAlpha(const TMemIniFile& iniFile) {
    return iniFile.readBool(kSettingsSection, "enableAlpha", false);
}

std::string TProjectDescriptor::read(TProject& project, TMemIniFile& iniFile,
                                     const std::filesystem::path& projectFileName,
                                     TDescriptorContent& content) {
    // Cleared first, so nothing from an earlier read remains.
    content = TDescriptorContent{};
    content.version = readVersion(iniFile);
    content.enableAlpha = readEnableAlpha(iniFile);
    const TCheckedReader r(iniFile);
    TPropertyContainerFacade facade(iniFile);

    const std::string type = r.text(kSettings, "projectType", "unspecified");
    // Any word other than the two known ones gives ptUnspecified.
    project.projectType = type == "tileMap"      ? TProjectType::ptTileMap
                          : type == "bitmapFont" ? TProjectType::ptBitmapFont
                                                 : TProjectType::ptUnspecified;
    readView(project, r);
    readExportSettings(project, r);
    // Options are read before the layers because their older background value feeds the layers'
    // transparent colours.
    const int32_t olderBackground = readOptions(project, r);
    content.olderSpareFrame = r.boolean(kSettings, "spareFrame", false);
    // 0..kMaxLayerCount-1; out-of-range values give 0.
    content.mainLayer = r.integer(kLayers, "mainLayer", 0, 0, TProjectLayerStack::kMaxLayerCount - 1);
    project.animationFileName = r.text(kFiles, "animationFile", project.animationFileName);
    project.animationFileType = r.text(kFiles, "animationFileType", project.animationFileType);
    project.spriteSheetRows =
        r.integer(kFiles, "animationStripRows", project.spriteSheetRows, 0, kMaxSpriteSheetRows);

    if (!content.hasOlderRules()) {
        TProjectLayerStack& stack = project.getLayerStack();
        // A missing key gives back the current colour: it is converted to BGR for the default and
        // back again.
        stack.backgroundColor =
            bgrToRgb(r.color(kLayers, "backgroundColor", TColorBGR(rgbToBgr(stack.backgroundColor))).value);
        stack.backgroundColorIndex =
            r.integer(kLayers, "backgroundColorIndex", stack.backgroundColorIndex, 0, 255);
        stack.backGroundMode = TLayerBackgroundMode(
            r.integer(kLayers, "backGroundMode", 0, 0, int32_t(TLayerBackgroundMode::lbmPaletteIndex)));
        // The older options value takes precedence; when it is absent, the stack's background
        // index is used.
        const int32_t background = olderBackground == -1 ? stack.backgroundColorIndex : olderBackground;

        const int32_t frames =
            r.integer(kSettings, "frameCount", project.getFrameCount(), 1, TProject::kMaxFrameCount);
        const int32_t width = r.integer(kSettings, "width", project.getWidth(), 1, TFrame::kMaxWidth);
        const int32_t height = r.integer(kSettings, "height", project.getHeight(), 1, TFrame::kMaxWidth);
        // Memory is checked before setSize. On failure of either, the error is set and no layers
        // are read.
        if (!isEnoughMemoryFor(width, height, frames, project.isAlphaEnabled()) ||
            !project.setSize(width, height, frames))
            content.error = getText("STRING_CONST.000D");
        else
            readLayers(project, iniFile, r, background, content);
    } else {
        readOlderLayers(project, r);
    }
    // After the sizing, which centres the symmetry on the picture.
    readDrawingAids(project, r, facade);

    // These readers run after the sizing, so their frame ranges use the new frame count.
    readLightTable(project, r);
    readTimeline(project, r);
    readFramePosition(project, r);
    content.hasMask = r.boolean(kSettings, "mask", false);
    content.hasSpareFrame = r.boolean(kSettings, "hasSpareFrame", false);
    // Tile settings are read only for tile-map projects.
    if (project.projectType == TProjectType::ptTileMap) readTileMapping(r, project, projectFileName, content);

    if (content.hasOlderRules()) {
        readOlderGradients(project, r);
    } else {
        // Both collections are loaded even when alpha is off, unlike write.
        project.getGradients(TFrameContainerType::fctIndexedColor).load(iniFile, kSettings);
        project.getGradients(TFrameContainerType::fctAlpha).load(iniFile, kSettings);
    }
    project.getColorConstraintSettings().load(facade, kSettings, "colorConstraints");

    // The active layer is restored only when reading produced no error.
    if (content.error.empty()) {
        const std::string activeId = r.text(kLayers, "activeLayerId", {});
        TProjectLayerStack& stack = project.getLayerStack();
        if (isWellFormedLayerId(activeId))
            if (TProjectLayer* layer = stack.getLayerById(activeId)) stack.setActiveLayer(layer, true);
    }
    // The same text is left in content.error.
    return content.error;
}

bool TProjectDescriptor::isWellFormedLayerId(const std::string& id) {
    // 38 characters enclosed in braces: 8-4-4-4-12 hex digits with dashes at positions 9, 14, 19
    // and 24.
    if (id.size() != 38 || id.front() != '{' || id.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // isxdigit accepts both letter cases; the cast keeps negative char values out of it.
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

} // namespace qv

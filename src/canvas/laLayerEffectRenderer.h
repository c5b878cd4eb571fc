#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/apGlobalDefinitions.h"
#include "core/apMath2d.h"
#include "core/apRectangle.h"
#include "core/apTypeUtils.h"
#include "document/layers/laLayerEffectRendererBase.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TBitmapBrush;
class TPaintModeDrawHandler;
class TProject;
class TProjectLayer;

// An outline stroke around (or along the border of) the layer's opaque
// pixels: a round brush of one palette index painted in the single-colour
// paint mode at every outline (border) pixel, into a hidden project that
// holds a copy of the layer's frame.
class TStrokeEffectRenderer : public TLayerEffectRenderer {
public:
    enum class TMode { smOutline, smBorder };
    static constexpr const char* kTypeIdentifier = "strokeEffectRenderer";
    // Frames above this many pixels get no stroke.
    static constexpr int64_t kMaxFramePixels = 4194304;
    // The ranges of the options; values read from a file are kept within them.
    static constexpr int32_t kMinSize = 1;
    static constexpr int32_t kMaxSize = 32;
    static constexpr int32_t kMaxOffset = 100;

    TStrokeEffectRenderer(TProjectLayer* layer, TProject* project);
    ~TStrokeEffectRenderer() override;
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    bool mayExceedBaseArea() const override { return true; }
    void writeSerializedOptions(TEffectOptionList& optionList, const std::string& baseKey) const override;
    // Reads nothing at all unless the list holds baseKey + "size"; numbers
    // outside their ranges are brought to the nearest end.
    void readSerializedOptions(const TEffectOptionList& optionList, const std::string& baseKey) override;
    void assignSettings(const TLayerEffectRenderer* other) override;
    // The base area grown by 2 (size + |offset|) on each side, clipped to the layer.
    TRectangle getRequiredArea(const TRectangle& baseArea) const override;
    // Makes or refits the hidden project, the brush and the draw handler.
    void prepareApplication(int32_t frameIndex, int32_t renderDepth) override;
    // Copies the required area of the frame into the hidden project, paints
    // the brush with its top-left at (x - size / 2 + offsetX, y - size / 2 +
    // offsetY) for every outline (border) pixel (x, y) of the layer's own
    // frame, and combines that copy's part of the area into the destination.
    // Bands take turns: they share the hidden project.
    void applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, const TRectangle& areaInProject,
                     int32_t frameIndex, bool useLayerOpacity, int32_t renderDepth) override;
    bool frameSizeExceedsLimit() const;

    int32_t size = 1;
    int32_t color = 1;
    int32_t alphaTreshold = 255;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    TMode mode = TMode::smOutline;

private:
    // The option values as drawn: each within its range.
    int32_t effectiveSize() const;
    TPoint effectiveOffset() const;
    // Fits the render objects to the layer and the options; false when they
    // cannot be had. Runs under FStrokeLock.
    bool prepareStroke();

    std::mutex FStrokeLock;
    std::unique_ptr<TProject> FRenderProject;
    std::unique_ptr<TBitmapBrush> FStrokeBrush;
    std::unique_ptr<TPaintModeDrawHandler> FPaintModeDrawHandler;
};

// Recolours the layer below through a palette: where both layers have
// pixels, the lower layer's index (optionally added to this layer's index,
// in groups of shades) is looked up in this layer's, the lower layer's or a
// palette file's colours.
class TIndexAddEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "IndexAddEffectRenderer";
    TIndexAddEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    // Own Booleans as "-1"/"0", the common ones as "True"/"False".
    void writeSerializedOptions(TEffectOptionList& optionList, const std::string& baseKey) const override;
    void readSerializedOptions(const TEffectOptionList& optionList, const std::string& baseKey) override;
    void assignSettings(const TLayerEffectRenderer* other) override;
    void prepareApplication(int32_t frameIndex, int32_t renderDepth) override;
    void applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, const TRectangle& areaInProject,
                     int32_t frameIndex, bool useLayerOpacity, int32_t renderDepth) override;
    // Reads the palette file once (again with force), in any palette format
    // the process-wide format registry knows; error tells why it failed.
    void loadPaletteFile(bool force);
    // The index drawn for this layer's index a over the lower layer's index b.
    int32_t calculateIndex(int32_t a, int32_t b) const;

    const std::string& getError() const { return FError; }

    bool addIndices = false;
    bool grouping = false;
    int32_t groupSize = 4;
    int32_t groupStart = 1;
    bool replacePalette = false;
    std::string paletteFileName;
    bool usePaletteFile = false;

private:
    std::mutex FPaletteLock;
    TRGBTable8 FPalette{};
    bool FPaletteLoaded = false;
    bool FPaletteValid = false;
    std::string FError;
};

// The layer's opaque pixels in one colour, moved by an offset, drawn below
// the layer.
class TDropShadowEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "DropShadowEffectRenderer";
    // Offsets read from a file are kept within this distance.
    static constexpr int32_t kMaxDisplayOffset = 32000;
    TDropShadowEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    bool mayExceedBaseArea() const override { return true; }
    void writeSerializedOptions(TEffectOptionList& optionList, const std::string& baseKey) const override;
    void readSerializedOptions(const TEffectOptionList& optionList, const std::string& baseKey) override;
    void assignSettings(const TLayerEffectRenderer* other) override;
    // The base area moved by the offset.
    TRectangle getRequiredArea(const TRectangle& baseArea) const override;
    void applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, const TRectangle& areaInProject,
                     int32_t frameIndex, bool useLayerOpacity, int32_t renderDepth) override;

    TPoint displayOffset{2, 2};
    int32_t opacity = 100;
    // 0xRRGGBB.
    uint32_t color = 0x808080;
};

// The picture of another open project (chosen layers at a chosen frame),
// moved by a fixed offset and by an offset that grows with the frame
// number, drawn once or repeated side by side. The other project is looked
// up in the project manager by id, then by file name; while it is not open
// nothing is drawn. The other project is drawn by a layer renderer of its
// own, nested on the calling thread; a project already being drawn that way
// on the thread is not drawn again inside itself, so projects that show each
// other (or themselves) end after one round. Such a refusal draws nothing
// and leaves the effect as it is: drawing never changes the document.
class TExternalProjectEffectRenderer : public TLayerEffectRenderer {
public:
    enum class TExternalProjectFrameSelection { epfsOffset, epfsSingleFrame };
    static constexpr const char* kTypeIdentifier = "externalProjectEffectRenderer";
    // Display offsets and the frame selection value read from a file are kept within this.
    static constexpr int32_t kMaxOptionValue = 32000;
    // A renderer's nesting counter on one thread stays below this: it takes
    // part once in a chain of renders nested inside each other, and a
    // project showing itself shows its other layers in the effect's place.
    static constexpr int32_t kMaxNesting = 2;

    TExternalProjectEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    // A file is named and no open project answers to it.
    bool requiresOtherProjectToLoad() const override;
    std::string getDependentProjectFile() const override { return FProjectFile; }
    // Looks the other project up again (its id after projects were opened).
    void updateDependencies() override;
    // A mapped file name replaces the own one; the id follows the open
    // project of that name, or is -1.
    void updateDependentProjectFileName(const TProjectFileNameMap& nameMap) override;
    // Fractions are written with '.' whatever the process locale.
    void writeSerializedOptions(TEffectOptionList& optionList, const std::string& baseKey) const override;
    // Reads nothing at all unless the list holds baseKey + "frameSelection".
    // Fractions are read with '.' or ','.
    void readSerializedOptions(const TEffectOptionList& optionList, const std::string& baseKey) override;
    void assignSettings(const TLayerEffectRenderer* other) override;
    void applyEffect(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, const TRectangle& areaInProject,
                     int32_t frameIndex, bool useLayerOpacity, int32_t renderDepth) override;

    // The open project by id, else by file name (not the layer's own
    // project); one found by name lends its id. Null when it is not open.
    TProject* getExternalProject() const;
    // The other project's layer of preselectedLayerId, unless it is this
    // effect's own layer; null when there is none.
    TProjectLayer* getPreselectedLayer() const;

    // The offset of frame frameIndex (from 1) for a per-frame step: the step
    // times (frameIndex - 1), halves rounded away from zero.
    static int32_t calculateFrameStepOffset(double perFrame, int32_t frameIndex);
    // The frame of a project of frameCount frames shown while frameIndex is
    // drawn, wrapped into 1 .. frameCount.
    static int32_t calculateSourceFrame(TExternalProjectFrameSelection selection, int32_t selectionValue,
                                        int32_t frameIndex, int32_t frameCount);
    // A number as the options store it: up to 15 significant digits, '.'.
    static std::string floatText(double value);
    // A number written with '.' or ',' (an exponent allowed); the default
    // for anything else, infinities and not-a-number included.
    static double readFloat(const std::string& text, double defaultValue);

    const std::string& getProjectFile() const { return FProjectFile; }
    void setProjectFile(const std::string& value) { FProjectFile = value; }
    int32_t getProjectId() const { return FProjectId.load(std::memory_order_relaxed); }
    void setProjectId(int32_t value) { FProjectId.store(value, std::memory_order_relaxed); }

    TPoint displayOffset{0, 0};
    TFloatPoint frameMultipliedOffset{};
    bool repeatX = false;
    bool repeatY = false;
    TExternalProjectFrameSelection frameSelection = TExternalProjectFrameSelection::epfsOffset;
    int32_t frameSelectionValue = 0;
    TFrameLayerSelection layerSelection = TFrameLayerSelection::flsVisible;
    std::string preselectedLayerId;

private:
    // Bands of the layer renderer apply the effect on several threads at
    // once; a project found by name stores its id from any of them.
    mutable std::atomic<int32_t> FProjectId{-1};
    std::string FProjectFile;
    // How deep this renderer is entered on each thread, by thread.
    THashMap<size_t, int32_t> FNestingCounterMap;
    std::mutex FLock;

    bool enterNesting();
    void leaveNesting();
};

// The effect of a type identifier, or null for one no effect has; the
// factory the canvas installs for the layer effect stacks.
std::unique_ptr<TLayerEffectRenderer> createLayerEffectRenderer(const std::string& identifier,
                                                                TProjectLayer* layer, TProject* project);

} // namespace qv

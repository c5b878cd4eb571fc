// The operations of TProject that change the picture as a whole: its size,
// cropping, quarter turns and mirroring, and the switches of the alpha
// plane, tile mapping and pattern drawing. Every part that needs memory is
// had before the layers change, so that a failure leaves the project as it
// was and every project-sized part keeps the layers' size.

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/apBooleanMap.h"
#include "core/apProgress.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apGradientCollection.h"
#include "tilemap/tmTileMapEngineProjectServices.h"
#include "tilemap/tmTileMapEngineServices.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/apShapeFillModeSettings.h"

namespace qv {

namespace {

constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

int32_t projectProgressSource() {
    static const int32_t source = newProgressSource();
    return source;
}

// Ends the progress report on every way out.
class TProgressScope {
public:
    TProgressScope() { sendProgress(projectProgressSource(), 1); }
    ~TProgressScope() { sendProgress(projectProgressSource(), -1); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
};

// A new clear map of the size; null when it cannot be had.
std::unique_ptr<TBooleanMap> newMap(int32_t width, int32_t height) {
    auto map = std::make_unique<TBooleanMap>();
    if (width < 0 || height < 0 || width > TBooleanMap::kMaxWidth) return nullptr;
    try {
        if (!map->resize(width, height, false)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    if (map->getWidth() != width || map->getHeight() != height) return nullptr;
    map->clear();
    return map;
}

// Floor division, for tile edges left of or above the picture.
int32_t floorDiv(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) --quotient;
    return int32_t(quotient);
}

// The area widened to whole tiles: left and top down to a tile edge, the
// inclusive right and bottom up to the last pixel of their tile.
TRectangle widenToTiles(const TRectangle& area, TSize tile) {
    if (area.isEmpty() || tile.cx < 1 || tile.cy < 1) return area;
    const int64_t left = int64_t(floorDiv(area.left, tile.cx)) * tile.cx;
    const int64_t top = int64_t(floorDiv(area.top, tile.cy)) * tile.cy;
    const int64_t right = (int64_t(floorDiv(int64_t(area.left) + area.width - 1, tile.cx)) + 1) * tile.cx;
    const int64_t bottom = (int64_t(floorDiv(int64_t(area.top) + area.height - 1, tile.cy)) + 1) * tile.cy;
    const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRectangle::fromValues(clamp32(left), clamp32(top), clamp32(right - left), clamp32(bottom - top));
}

// A selection switched off keeps its last mask to bring it back when it is
// switched on again; while this lives that mask is the active one, so that
// it turns and mirrors with the picture.
class TKeptSelectionScope {
public:
    explicit TKeptSelectionScope(TPixelSelection& selection)
        : FSelection(selection), FKept(!selection.getActive() && selection.getMapBackup()) {
        if (FKept) FSelection.setActive(true);
    }
    ~TKeptSelectionScope() {
        if (FKept) FSelection.setActive(false);
    }
    TKeptSelectionScope(const TKeptSelectionScope&) = delete;
    TKeptSelectionScope& operator=(const TKeptSelectionScope&) = delete;

private:
    TPixelSelection& FSelection;
    bool FKept;
};

// A selection left without a selected pixel is switched off, as every
// change of the mask leaves it; the undo of a selection relies on it.
void switchOffEmptySelection(TPixelSelection& selection) {
    if (selection.getActive() && selection.isEmpty()) selection.setActive(false);
}

std::vector<TProjectLayer*> layersWithFrames(const TProjectLayerStack& stack) {
    std::vector<TProjectLayer*> layers;
    for (const auto& layer : stack.getLayers())
        if (layer->hasFrames()) layers.push_back(layer.get());
    return layers;
}

} // namespace

bool TProject::allocateFramePlanes(TFramePlanes& planes, TPlaneTypeSet planeTypes, int32_t width,
                                   int32_t height, int32_t frameCount) {
    try {
        return planes.setDimensions(planeTypes, width, height, frameCount);
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Size

bool TProject::setSize(int32_t width, int32_t height, int32_t frameCount) {
    if (width < 1 || height < 1 || width > TFrame::kMaxWidth || height > TFrame::kMaxWidth ||
        frameCount < 1 || frameCount > kMaxFrameCount)
        return false;
    const int32_t oldFrameCount = getFrameCount();
    const bool sameArea = width == getWidth() && height == getHeight();
    // The map first: once the layers have the new size nothing may fail.
    std::unique_ptr<TBooleanMap> modificationMap = newMap(width, height);
    if (!modificationMap) return false;
    bool sized = false;
    try {
        // Every layer is prepared before any changes: on failure all keep their
        // planes, pixels, size and frame count.
        sized = FLayerStack->setDimensions(FLayerStack->getEnabledPlanes(), width, height, frameCount);
    } catch (const std::exception&) {
        sized = false;
    }
    if (!sized) return false;

    for (int32_t i = oldFrameCount + 1; i <= frameCount; ++i)
        delays[size_t(i)] = delays[size_t(i - 1)];
    FTimeLine->setFrameCount(frameCount);
    FModificationMap = std::move(modificationMap);
    // A selection that cannot follow is switched off, at the new size.
    FPixelSelection->resize(TPoint{width, height});
    switchOffEmptySelection(*FPixelSelection);
    if (FSpareFrame && !allocateFramePlanes(*FSpareFrame, FLayerStack->getEnabledPlanes(), width, height, 1))
        deleteSpareFrame();
    // A frozen frame of the old size would no longer match the picture.
    if (!sameArea) releaseFixedBackground();
    if (FActiveFrameIndex > frameCount || FActiveFrameIndex < 1)
        setActiveFrameIndex(std::clamp(FActiveFrameIndex, 1, frameCount));

    if (isTileMappingEnabled()) {
        if (FTileMapEngine) {
            const TSize tile = getTileSize(*this);
            setTileMapSize(*FTileMapEngine, width / tile.cx, height / tile.cy);
        }
    } else if (FStereoDrawProcessor) {
        FStereoDrawProcessor->initialize(this);
    }
    zoomCenter = TFloatPoint::from(width / 2.0, height / 2.0);
    FSymmetry->setCenter(TFloatPoint::from(double(width / 2), double(height / 2)));
    keepBackupsSized();
    return true;
}

// ---------------------------------------------------------------------------
// Crop, rotation and mirroring

bool TProject::crop(const TRectangle& areaToCrop) {
    TRectangle area = areaToCrop;
    if (isTileMappingEnabled()) area = widenToTiles(area, getTileSize(*this));
    area = area.getOverlay(getSizeAsRectangle());
    if (area.isEmpty() || (area.width == getWidth() && area.height == getHeight())) return true;
    std::unique_ptr<TBooleanMap> modificationMap = newMap(area.width, area.height);
    if (!modificationMap) return false;

    TProgressScope progress;
    if (!FLayerStack->crop(area)) return false;
    if (isTileMappingEnabled() && FTileMapEngine)
        cropTileMaps(*FTileMapEngine, getTileArea(*FTileMapEngine, area));
    FPixelSelection->crop(area);
    switchOffEmptySelection(*FPixelSelection);
    if (FSpareFrame) {
        bool cropped = false;
        try {
            cropped = FSpareFrame->crop(area);
        } catch (const std::exception&) {
        }
        if (!cropped) deleteSpareFrame();
    }
    if (FFixedBackground) {
        bool cropped = false;
        try {
            cropped = FFixedBackground->crop(area);
        } catch (const std::exception&) {
        }
        if (!cropped) releaseFixedBackground();
    }
    FModificationMap = std::move(modificationMap);
    backupActiveFrameData();
    return true;
}

bool TProject::rotate(TRotationMode rotation) {
    const bool quarterTurn = rotation != TRotationMode::rm180;
    const int32_t width = quarterTurn ? getHeight() : getWidth();
    const int32_t height = quarterTurn ? getWidth() : getHeight();
    // The turned map first: once the layers are turned nothing may fail. A
    // map that does not match the picture is replaced by a clear one.
    std::unique_ptr<TBooleanMap> modificationMap;
    if (FModificationMap->getWidth() == getWidth() && FModificationMap->getHeight() == getHeight()) {
        modificationMap = FModificationMap->createCopy();
        if (modificationMap) modificationMap->rotate(rotation);
    } else {
        modificationMap = newMap(width, height);
    }
    if (!modificationMap || modificationMap->getWidth() != width || modificationMap->getHeight() != height)
        return false;
    if (!FLayerStack->rotate(rotation)) return false;

    {
        TKeptSelectionScope kept(*FPixelSelection);
        FPixelSelection->rotate(rotation);
    }
    // A selection that could not turn with the picture would no longer fit it.
    const TBooleanMap* mask = FPixelSelection->getMap();
    if (FPixelSelection->getSize() != TPoint{width, height} ||
        (FPixelSelection->getActive() &&
         (!mask || mask->getWidth() != width || mask->getHeight() != height))) {
        FPixelSelection->reset();
        FPixelSelection->resize(TPoint{width, height});
    }
    // So would a fixed background or a spare frame: they are let go.
    if (FFixedBackground && !FFixedBackground->rotateFrames(rotation)) releaseFixedBackground();
    FModificationMap = std::move(modificationMap);
    if (isTileMappingEnabled() && FTileMapEngine) rotateTileMaps(*FTileMapEngine, rotation);
    if (FSpareFrame && !FSpareFrame->rotateFrames(rotation)) deleteSpareFrame();
    keepBackupsSized();
    backupActiveFrameData();
    setUnsavedChanges(true);
    return true;
}

void TProject::flip(TFlipMode flipMode) {
    FLayerStack->flip(flipMode);
    {
        TKeptSelectionScope kept(*FPixelSelection);
        FPixelSelection->flip(flipMode);
    }
    if (FFixedBackground) FFixedBackground->flipFrames(flipMode);
    if (FModificationMap->getWidth() == getWidth() && FModificationMap->getHeight() == getHeight())
        FModificationMap->flip(flipMode);
    else
        FModificationMap->resize(getWidth(), getHeight(), false);
    if (isTileMappingEnabled() && FTileMapEngine) flipTileMaps(*FTileMapEngine, flipMode);
    if (FSpareFrame) FSpareFrame->flipFrames(flipMode);
    backupActiveFrameData();
    setUnsavedChanges(true);
}

// ---------------------------------------------------------------------------
// Alpha plane

bool TProject::enableAlpha(bool enable, int32_t alphaBitDepth) {
    if (enable == isAlphaEnabled()) return true;
    if (enable) {
        const TChannelBitDepthSettings before = FProjectSettings.getChannels();
        TChannelBitDepthSettings channels = before;
        channels.alphaBits = alphaBitDepth;
        FProjectSettings.setChannels(channels);
        bool added = false;
        try {
            added = FLayerStack->addAlphaPlane(alphaBitDepth);
        } catch (const std::bad_alloc&) {
            added = false;
        }
        // The layers have no alpha plane then: nothing else changes, and the
        // history stays usable.
        if (!added) {
            FProjectSettings.setChannels(before);
            return false;
        }
    } else {
        FLayerStack->removeAlphaPlane();
        FBackupAlphaFrame.reset();
    }
    // No step records the switch: the copy takes the frame here. Without
    // alpha, invisible pixels have taken the transparent colour.
    backupActiveFrameData();
    if (isTileMappingEnabled() && FTileMapEngine) enableTileMapAlpha(*FTileMapEngine, enable, alphaBitDepth);
    FLayerStack->setVisiblePlanes(FLayerStack->getEnabledPlanes());
    FOperationHistory->clear();
    releaseFixedBackground();
    setUnsavedChanges(true);
    return true;
}

void TProject::setAlphaBitDepth(int32_t alphaBitDepth) {
    TChannelBitDepthSettings channels = FProjectSettings.getChannels();
    channels.alphaBits = alphaBitDepth;
    FProjectSettings.setChannels(channels);
    if (isAlphaEnabled()) FLayerStack->setAlphaBitDepth(alphaBitDepth);
    // The alpha gradients follow the gray table of the alpha plane.
    updateGradients(TFrameContainerType::fctAlpha);
}

// ---------------------------------------------------------------------------
// Tile mapping

bool TProject::initTileMappingEnine(int32_t tileWidth, int32_t tileHeight) {
    if (tileWidth < 1 || tileHeight < 1) return false;
    FTileMapEngine = createTileMapEngine(*this);
    if (!FTileMapEngine) return false;
    if (initializeTileMapEngine(*FTileMapEngine, *this, getWidth() / tileWidth, getHeight() / tileHeight,
                                tileWidth, tileHeight, isAlphaEnabled()))
        return true;
    FTileMapEngine.reset();
    return false;
}

void TProject::removeTileMapEngine() {
    FTileMapEngine.reset();
    projectType = TProjectType::ptUnspecified;
    FOperationHistory->clear();
}

// ---------------------------------------------------------------------------
// Pattern drawing

bool TProject::resizePlanes(const TFramePlanes& framePlanes, TFramePlanes& newFramePlanes,
                            TScaling::TResizeMode resizeMode, TScaling::TSampleMode sampleMode, bool dither,
                            uint8_t fillColor, int32_t transparentColor) {
    const TSize alignment = isTileMappingEnabled() ? getTileSize(*this) : TSize{1, 1};
    try {
        return TScaling::applyScaling(framePlanes, newFramePlanes, -1, resizeMode, sampleMode, dither,
                                      fillColor, transparentColor, alignment.cx, alignment.cy);
    } catch (const std::exception&) {
        return false;
    }
}

bool TProject::enablePatternDrawing(bool enable) {
    if (enable == FPatternDrawingEnabled) return true;
    if (!FPatternDrawProcessor) return false;
    TPatternDrawProcessor& processor = *FPatternDrawProcessor;

    if (!enable) {
        const TPatternRepeatSettings settings = processor.getSettings();
        if (!crop(TRectangle::fromValues(0, 0, settings.patternWidth, settings.patternHeight))) return false;
        FPatternDrawingEnabled = false;
        // The cell is the whole picture again.
        processor.updateSettings(settings, this);
        return true;
    }

    // With the mode still off the cell becomes the whole picture.
    processor.updateSettings(processor.getSettings(), this);
    const TPatternRepeatSettings settings = processor.getSettings();
    const int32_t cellWidth = getWidth();
    const int32_t cellHeight = getHeight();
    const int64_t wideWidth = int64_t(cellWidth) * settings.patternRepeatX;
    const int64_t wideHeight = int64_t(cellHeight) * settings.patternRepeatY;
    const auto fail = [this] {
        backupActiveFrameData();
        return false;
    };
    if (wideWidth > TFrame::kMaxWidth || wideHeight > TFrame::kMaxWidth) return fail();
    const int32_t width = int32_t(wideWidth);
    const int32_t height = int32_t(wideHeight);
    const int32_t alphaBits = FProjectSettings.getChannels().alphaBits;

    // The enlarged planes of every layer first: a layer that cannot have
    // them leaves every layer as it was.
    auto enlarge = [&](const TFramePlanes& planes, int32_t frameCount,
                       uint8_t fillColor) -> std::unique_ptr<TFramePlanes> {
        auto wide = std::make_unique<TFramePlanes>(planes.isSingleFrameInstance());
        if (!allocateFramePlanes(*wide, planes.getFramePlanes(), width, height, frameCount)) return nullptr;
        if (isAlphaEnabled() && wide->contains(kAlpha)) wide->setAlphaBitDepth(alphaBits);
        if (!resizePlanes(planes, *wide, TScaling::TResizeMode::rsmTopLeft, TScaling::TSampleMode::smNone,
                          false, fillColor, -1))
            return nullptr;
        return wide;
    };
    std::vector<std::pair<TProjectLayer*, std::unique_ptr<TFramePlanes>>> prepared;
    for (TProjectLayer* layer : layersWithFrames(*FLayerStack)) {
        const TFramePlanes& planes = *layer->getFramePlanes();
        const int32_t fill = std::max(layer->getTransparentColor(), 0);
        std::unique_ptr<TFramePlanes> wide = enlarge(planes, planes.getFrameCount(), uint8_t(fill));
        if (!wide) return fail();
        prepared.emplace_back(layer, std::move(wide));
    }
    std::unique_ptr<TBooleanMap> modificationMap = newMap(width, height);
    if (!modificationMap) return fail();
    bool ok = true;
    std::unique_ptr<TFramePlanes> spare;
    if (FSpareFrame) {
        spare = enlarge(*FSpareFrame, 1, 0);
        ok = spare != nullptr;
    }

    for (auto& [layer, wide] : prepared)
        layer->replaceFramePlanes(std::move(wide));
    FLayerStack->updateSizeInfo(width, height);
    FPixelSelection->resize(TPoint{width, height});
    FModificationMap = std::move(modificationMap);
    // A spare frame of another size than the picture must never reach a layer.
    FSpareFrame = std::move(spare);
    releaseFixedBackground();
    FPatternDrawingEnabled = true;
    applyTiling(-1, TRectangle::fromValues(0, 0, cellWidth, cellHeight));
    FModificationMap->clear();
    backupActiveFrameData();
    return ok;
}

void TProject::applyTiling(int32_t frameIdx, const TRectangle& modifiedArea) {
    if (!FPatternDrawProcessor) return;
    // Every plane: a cell whose alpha plane were not repeated would show
    // through as transparent.
    for (TProjectLayer* layer : layersWithFrames(*FLayerStack)) {
        TFramePlanes* planes = layer->getFramePlanes();
        TFrameContainer* colors = planes->getPlane(TFrameContainerType::fctIndexedColor);
        TFrameContainer* alphas = planes->getPlane(kAlpha);
        if (!colors) continue;
        std::vector<int32_t> frames;
        if (frameIdx == -1) {
            // A single-frame instance has one picture for every frame number.
            const int32_t count = planes->isSingleFrameInstance() ? std::min(planes->getFrameCount(), 1)
                                                                  : planes->getFrameCount();
            for (int32_t i = 1; i <= count; ++i)
                frames.push_back(i);
        } else if (frameIdx >= 1 && frameIdx <= planes->getFrameCount()) {
            frames.push_back(frameIdx);
        }
        for (int32_t index : frames)
            FPatternDrawProcessor->applyPatternRepeat(
                colors->getFrame(index), alphas ? alphas->getFrame(index) : nullptr, nullptr, modifiedArea);
    }
}

// ---------------------------------------------------------------------------
// Indicator layer, snap grids and proposals

void TProject::enableIndicatorLayer(bool enable) {
    if (!enable) {
        FIndicatorLayer.reset();
        return;
    }
    if (!FIndicatorLayer) FIndicatorLayer = std::make_unique<TFrame>();
    try {
        // Readers use the frame's own size, which stays when the memory cannot be had.
        FIndicatorLayer->resize(getWidth(), getHeight());
    } catch (const std::exception&) {
    }
}

const TGrid* TProject::getActiveSnapGrid() const {
    // Tile maps snap to their tiles whatever the lock grid says.
    if (isTileMappingEnabled()) return FTileMapEngine ? getTileMapGrid(*FTileMapEngine) : nullptr;
    return FLockgrid->Enabled ? FLockgrid.get() : nullptr;
}

const TGrid* TProject::getActiveDotSnapGrid() const {
    if (isTileMappingEnabled() && FTileMapEngine &&
        getTileMapUpdateMode(*FTileMapEngine) == TTileMapUpdateMode::tmumPlaceTiles)
        return getTileMapGrid(*FTileMapEngine);
    return FLockgrid->Enabled && FLockgrid->dotLines ? FLockgrid.get() : nullptr;
}

TShapeFillMode TProject::getProposedShapeFillType() const {
    if (isTileMappingEnabled() && FTileMapEngine &&
        getTileMapUpdateMode(*FTileMapEngine) == TTileMapUpdateMode::tmumPlaceTiles)
        return TShapeFillMode::ftBrushPattern;
    return shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
}

} // namespace qv

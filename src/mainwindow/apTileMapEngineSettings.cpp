/*
 * Computes and applies the values of the engine settings dialog, and turns an ordinary project
 * into a tile-map project. getInitialEngineSettings proposes the values, and the dialog reads
 * tileAlignedCanvasSize and isTile0ColorWarningShown. applyEngineSettings writes the values back
 * into an existing engine's library and group. convertIntoTileMapProject first resizes the canvas
 * and recolours the layer stack, then asks the project manager to build the engine while a scoped
 * TCollectedEngineErrors collects the engine's error texts. On failure, TStackColouring and at
 * most one undo step put the project back; on success the history is cleared.
 */
#include "mainwindow/apTileMapEngineSettings.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apTileMappingCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

// Clamping before the unsigned cast turns negative codes into $0000 and large codes into $FFFF, so
// the text is always five characters and fits the eight-byte buffer; e.g. 300 gives "$012C".
std::string tileCodeHexText(int32_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", unsigned(std::clamp(code, 0, 65535)));
    return text;
}

// Out-of-range codes are clamped, not wrapped: 70000 becomes 65535 and -1 becomes 0.
void applyTileCode(TTile& tile, int32_t code) { tile.setCode(uint16_t(std::clamp(code, 0, 65535))); }

TTileMapEngineSettingsValues getInitialEngineSettings(const TProject& project) {
    TTileMapEngineSettingsValues values;
    // An engine is used only while tile mapping is enabled; otherwise the proposed values below
    // are built.
    const TTileMapEngine* engine = project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
    if (engine != nullptr) {
        values.tileWidth = engine->getTileWidth();
        values.tileHeight = engine->getTileHeight();
        values.mirrorX = engine->getTileLibrary().getAllowMirrorX();
        values.mirrorY = engine->getTileLibrary().getAllowMirrorY();
        values.tile0Color = engine->getTileLibrary().getBackgroundColor();
        return values;
    }
    // The transparent colour index is used when it lies in 0..255; any other value falls through
    // to the alpha or background case.
    values.tile0Color = project.getTransparentColorIndex();
    if (values.tile0Color >= 0 && values.tile0Color <= 255) return values;
    if (project.isAlphaEnabled()) {
        values.tile0Color = 0;
        // The palette comes from this frame plane; without the frame the proposal stays 0.
        if (const TFrame* frame = project.getFramePlane(1, TFrameContainerType::fctIndexedColor)) {
            TColorTable table;
            table.setPalette(*frame->getRgbTablePtr());
            // The entry nearest to white is looked up from the table's tail.
            values.tile0Color = table.findBestMatchFromTail(255, 255, 255);
        }
    } else {
        // The background index is clamped, so a stored 300 is proposed as 255.
        values.tile0Color = std::clamp(project.getLayerStack().backgroundColorIndex, 0, 255);
    }
    return values;
}

bool isTile0ColorWarningShown(const TProject& project, int32_t tile0Color) {
    // Without alpha the first operand is false and the layer stack is never asked.
    return project.isAlphaEnabled() && !project.getLayerStack().isColorIndexWhiteOnActiveLayer(tile0Color);
}

// Each side rounds up to the next multiple; e.g. cx 100 with tileWidth 16: 100 % 16 = 4, plus 12,
// gives 112. A side that is already a multiple, or a tile size of zero or less, leaves that side
// as it is.
TSize tileAlignedCanvasSize(TSize size, int32_t tileWidth, int32_t tileHeight) {
    if (tileWidth > 0 && size.cx % tileWidth != 0) size.cx += tileWidth - size.cx % tileWidth;
    if (tileHeight > 0 && size.cy % tileHeight != 0) size.cy += tileHeight - size.cy % tileHeight;
    return size;
}

bool isMirrorRepairNoticeNeeded(const TTileMapEngine& engine, bool mirrorX, bool mirrorY) {
    // True only when a mirroring that is now allowed would be switched off; switching one on needs
    // no repair.
    return (engine.isAllowMirrorX() && !mirrorX) || (engine.isAllowMirrorY() && !mirrorY);
}

void applyEngineSettings(TProject& project, const TTileMapEngineSettingsValues& values) {
    TTileMapEngine* engine = project.isTileMappingEnabled() ? project.getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    // The library and the layers take a byte index, so the value is clamped first; 300 becomes
    // 255.
    const uint8_t tile0Color = uint8_t(std::clamp(values.tile0Color, 0, 255));
    ITileLibrary& library = engine->getTileLibrary();
    library.setAllowMirrorX(values.mirrorX);
    library.setAllowMirrorY(values.mirrorY);
    library.setBackgroundColor(tile0Color);
    // With alpha, the colour becomes the transparent colour of each open project in the group,
    // this one included, because getConnectedEngines lists it first.
    if (project.isAlphaEnabled())
        for (TTileMapEngine* member : getConnectedEngines(*engine))
            if (TProject* memberProject = member->getProject())
                memberProject->getLayerStack().setTransparentColor(tile0Color);
    // The maps are drawn with the new mirroring before markAmbiguousTiles looks at the library
    // again.
    engine->renderMaps(true);
    library.markAmbiguousTiles();
    setUnsavedChangesToAllProjects(*engine);
}

namespace {

// Keeps the engine's error texts for the caller instead of showing them, so
// that a failed conversion is reported once, by whoever asked for it.
class TCollectedEngineErrors : public ITileMapEngineDialogs {
public:
    // Installs itself as the engine's dialog sink for its lifetime and restores the sink it
    // replaced, so instances must be nested and destroyed in reverse order.
    TCollectedEngineErrors() : FPrevious(getTileMapEngineDialogs()) { setTileMapEngineDialogs(this); }
    ~TCollectedEngineErrors() override { setTileMapEngineDialogs(&FPrevious); }
    void showError(const std::string& text) override {
        // Only the first error is kept; later ones are dropped.
        if (FText.empty()) FText = text;
    }
    const std::string& text() const { return FText; }

private:
    // The sink that was active at construction; it must outlive this object.
    ITileMapEngineDialogs& FPrevious;
    std::string FText;
};

// The layer stack's colouring, to be put back when a conversion fails.
struct TStackColouring {
    TLayerBackgroundMode backGroundMode;
    int32_t backgroundColorIndex;
    std::vector<int32_t> transparentColors;

    explicit TStackColouring(const TProjectLayerStack& stack)
        : backGroundMode(stack.backGroundMode), backgroundColorIndex(stack.backgroundColorIndex) {
        // One transparent colour per layer, in stack order.
        for (const auto& layer : stack.getLayers()) transparentColors.push_back(layer->getTransparentColor());
    }
    void restore(TProjectLayerStack& stack) const {
        stack.backGroundMode = backGroundMode;
        stack.backgroundColorIndex = backgroundColorIndex;
        // Layers are matched by position; a layer past the saved count keeps its current colour.
        size_t i = 0;
        for (const auto& layer : stack.getLayers())
            if (i < transparentColors.size()) layer->setTransparentColor(transparentColors[i++]);
    }
};

} // namespace

std::string convertIntoTileMapProject(TProject& project, const TTileMapEngineSettingsValues& values,
                                      bool& canvasResized) {
    // Cleared first so that every early return reports that no resize happened.
    canvasResized = false;
    // Already a tile-map project: success, and nothing is done.
    if (project.isTileMappingEnabled()) return {};
    TProjectManager* manager = getProjectManager();
    if (manager == nullptr) return "The project manager is not available.";
    const int32_t tileWidth = std::clamp(values.tileWidth, kMinTileSize, kMaxTileSizeInDialog);
    const int32_t tileHeight = std::clamp(values.tileHeight, kMinTileSize, kMaxTileSizeInDialog);
    const int32_t tile0Color = std::clamp(values.tile0Color, 0, 255);
    TOperationHistory& history = project.getOperationHistory();
    // Taken before the resize, so the failure path can tell whether the resize added an undo step.
    const int32_t historyPosition = history.getPosition();
    const int32_t historyCount = history.getCount();
    TProjectLayerStack& stack = project.getLayerStack();
    // Saved before any recolouring below, so a failed conversion can put the stack back.
    const TStackColouring colouring(stack);

    const TSize size{project.getWidth(), project.getHeight()};
    const TSize aligned = tileAlignedCanvasSize(size, tileWidth, tileHeight);
    if (!(aligned == size)) {
        // New pixels take the transparent colour; without one the tile 0
        // colour, which becomes the transparent colour below.
        const int32_t transparent = project.getTransparentColorIndex();
        // e.g. no transparent colour (-1) with tile0Color 7 fills the new pixels with 7.
        const int32_t fill = transparent >= 0 ? transparent : tile0Color;
        // A failed resize returns before any recolouring, so there is nothing to restore.
        if (!TProcessingUtil::resize(project, aligned.cx, aligned.cy, TProcessingUtil::TResizeMode::rsmTopLeft,
                                     TProcessingUtil::TSampleMode::smNone, false, fill, true))
            return "There is not enough memory to enlarge the canvas to whole tiles.";
        canvasResized = true;
    }

    TProjectPreset preset;
    preset.projectType = TProjectType::ptTileMap;
    preset.tileWidth = tileWidth;
    preset.tileHeight = tileHeight;
    preset.tileMirrorX = values.mirrorX;
    preset.tileMirrorY = values.mirrorY;
    preset.backgroundColorIndex = tile0Color;
    // An opaque layer becomes transparent in the tile 0 colour; the
    // background shows that colour where the layer was opaque before.
    if (!project.isAlphaEnabled() && stack.hasOpaqueLayer()) {
        stack.backGroundMode = TLayerBackgroundMode::lbmPaletteIndex;
        stack.backgroundColorIndex = tile0Color;
    }
    // Every layer takes the tile 0 colour as its transparent colour before the engine reads the
    // pixels.
    stack.setTransparentColor(tile0Color);

    bool converted = false;
    std::string engineError;
    {
        // Scoped so that the previous dialog sink is back in place before the collected text is
        // used.
        TCollectedEngineErrors errors;
        converted = manager->initTileMapProject(project, preset, true);
        engineError = errors.text();
    }
    if (!converted) {
        // The colouring is restored first, then the resize is undone.
        colouring.restore(stack);
        // The enlargement is the one step made here: take it back and out.
        if (canvasResized && history.getCount() > historyCount && history.getPosition() > historyPosition) {
            // Undone only when the history grew and its position moved past the snapshot, so the
            // resize's step is the one taken back; removeRedoOperations then drops it so it cannot
            // be redone.
            history.undo(nullptr);
            history.removeRedoOperations();
            // Stays true if the undo did not bring back the original size, so the caller still
            // refreshes the views.
            canvasResized = project.getWidth() != size.cx || project.getHeight() != size.cy;
        }
        return engineError.empty() ? std::string("The project could not be turned into a tile-map project.")
                                   : engineError;
    }
    TTileMapEngine& engine = *project.getTileMapEngine();
    // The new maps are drawn once before the group is marked as changed.
    engine.renderMaps(true);
    // The history's steps knew no maps: the conversion cannot be undone.
    history.clear();
    setUnsavedChangesToAllProjects(engine);
    return {};
}

} // namespace qv

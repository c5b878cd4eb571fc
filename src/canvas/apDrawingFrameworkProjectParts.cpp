/*
 * Answers the drawing framework's questions about a given project from that project's own parts.
 * These parts are the canvas element stack, layer stack, floating selection, stereo draw processor
 * and tile map engine. A missing part gives false, 0 or a default state, or leaves things
 * unchanged.
 */
#include "canvas/apDrawingFrameworkProjectParts.h"

#include "canvas/apDrawingFramework.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "tilemap/tmTileMapEngine.h"

namespace qv {

TCanvasElementStack* TProjectDrawingFrameworkParts::getCanvasElementStack(TProject& project) {
    return project.getCanvasElementStack();
}

TProjectLayerStack* TProjectDrawingFrameworkParts::getLayerStack(TProject& project) {
    return &project.getLayerStack();
}

// True only when the project has a floating pixel definition, the registered
// isFloatingSelectionActive factory is set, and it accepts that definition.
bool TProjectDrawingFrameworkParts::isFloatingSelectionActive(TProject& project) {
    const TFloatingPixelDefinition* definition = project.getFloatingPixelDefinition();
    const auto isActive = getProjectPartFactories().isFloatingSelectionActive;
    return definition != nullptr && isActive != nullptr && isActive(*definition);
}

// The toggle receives getDrawingFramework(), which is null outside createDrawingFramework ..
// freeDrawingFramework. down is passed on, so both press and release reach it.
bool TProjectDrawingFrameworkParts::processFloatingSelectionKey(TProject& project, uint16_t& key,
                                                                TShiftState extraKeys, bool down) {
    return TFloatingSelectionUtils::processKeyToggle(&project, getDrawingFramework(), key, extraKeys, down);
}

int32_t TProjectDrawingFrameworkParts::getStereoOffsetDelta(TProject& project) {
    const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
    return stereo != nullptr ? stereo->getSettings().offsetDelta : 0;
}

// Copies the settings, changes only offsetDelta and writes them back, so the other stereo settings
// keep their values.
void TProjectDrawingFrameworkParts::setStereoOffsetDelta(TProject& project, int32_t value) {
    if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        TStereoDrawSettings settings = stereo->getSettings();
        settings.offsetDelta = value;
        stereo->setSettings(settings);
    }
}

// The fields after enabled are filled only when tile mapping is enabled and an engine exists;
// otherwise they keep the defaults of TProjectTileMappingState.
TProjectTileMappingState TProjectDrawingFrameworkParts::getTileMappingState(const TProject& project) {
    TProjectTileMappingState state;
    state.enabled = project.isTileMappingEnabled();
    if (const TTileMapEngine* engine = project.getTileMapEngine(); state.enabled && engine != nullptr) {
        state.syncModeEnabled = engine->getSyncModeEnabled();
        state.updateMode = engine->getUpdateMode();
        state.tileWidth = engine->getTileWidth();
        state.tileHeight = engine->getTileHeight();
    }
    return state;
}

} // namespace qv

/*
 * Builds the layer blend modes into one process-wide manager kept in this file, and looks those
 * modes up by id. registerBlendModes must run before any lookup finds a mode. Calling
 * freeBlendModes, or registering again, destroys the manager together with the modes it holds.
 */
#include "pixeldata/apBlendModes.h"

#include <string>

#include "appframe/laLanguageManagement.h"

namespace qv {

namespace {

// Owns the manager; every pointer that getColorBlendManager or findLayerBlendMode handed out
// dangles once it is reset or replaced.
std::unique_ptr<TColorBlendManager> gBlendManager;

std::string blendModeTitle(const std::string& id) {
    return getText("STRING_CONST.layers.blendMode." + id);
}

template <typename TMode> void addColorSpaceMode(TColorBlendManager& manager, const char* id) {
    manager.addBlendMode(std::make_unique<TMode>(id, blendModeTitle(id)));
}

} // namespace

std::unique_ptr<TColorBlendManager> createLayerBlendModes(std::span<const TNamedBlendFormula> formulas) {
    auto manager = std::make_unique<TColorBlendManager>();
    // A formula the evaluator refuses keeps its entry; its title carries the error.
    for (const TNamedBlendFormula& entry : formulas)
        manager->addBlendMode(
            std::make_unique<TChannelColorBlendMode>(entry.id, blendModeTitle(entry.id), entry.formula));
    addColorSpaceMode<THueBlendMode>(*manager, "hue");
    addColorSpaceMode<TSaturationBlendMode>(*manager, "saturation");
    addColorSpaceMode<TColorBlendMode>(*manager, "color");
    addColorSpaceMode<TLuminanceBlendMode>(*manager, "luminance");
    return manager;
}

void registerBlendModes() {
    gBlendManager = createLayerBlendModes(cLayerBlendFormulas);
}

void freeBlendModes() {
    gBlendManager.reset();
}

TColorBlendManager* getColorBlendManager() {
    return gBlendManager.get();
}

const TColorBlend* findLayerBlendMode(const std::string& blendModeId) {
    // An empty id means plain alpha blending, so it yields null without a lookup.
    if (!gBlendManager || blendModeId.empty()) return nullptr;
    return gBlendManager->getTrueColorBlendMode(blendModeId);
}

} // namespace qv

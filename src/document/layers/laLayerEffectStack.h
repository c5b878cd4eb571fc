#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/layers/laLayerEffectRendererBase.h"

namespace qv {

class TProject;
class TProjectLayer;

// The effect renderers of one layer in the order they are applied, the
// switch that turns all of them on or off, and the factory that makes a
// renderer from its type identifier.
class TLayerEffectStack {
public:
    enum class TEffectSelection { esmAll, esmFlatteningNotEnabled };

    // No renderers; effects off.
    explicit TLayerEffectStack(TProjectLayer* layer) : FLayer(layer) {}
    ~TLayerEffectStack();
    TLayerEffectStack(const TLayerEffectStack&) = delete;
    TLayerEffectStack& operator=(const TLayerEffectStack&) = delete;

    const std::vector<std::unique_ptr<TLayerEffectRenderer>>& getEffectRenderers() const {
        return FEffectRenderers;
    }
    // The enabled renderers, in order; the list does not own them.
    std::vector<TLayerEffectRenderer*> getEnabledEffectRenderers() const;

    // Makes the renderer whose type identifier equals identifier exactly (case
    // matters), appends it and returns it; null for any other identifier.
    TLayerEffectRenderer* addEffectRenderer(const std::string& identifier, TProject* project,
                                            TProjectLayer* layer);
    // Frees the renderer at index; false, nothing changed, for an index out of range.
    bool removeEffectRenderer(int32_t index);
    // Moves the renderer at fromIndex to toIndex, the others keeping their
    // order; false, nothing changed, when either index is out of range.
    bool moveEffectRenderer(int32_t fromIndex, int32_t toIndex);
    // The other stack's renderers (same types, settings copied) and its switch.
    void assignSettings(const TLayerEffectStack& other);
    // Copies of the source's renderers (leaving out those rendered on
    // flattening for esmFlatteningNotEnabled) go in front of the own ones, in
    // the source's order.
    void prependEffectRenderers(const TLayerEffectStack& source, TEffectSelection selection);
    // Frees every renderer and switches effects off.
    void removeAllEffects();

    bool isAnyEffectEnabled() const;
    bool enabledEffectsMayExceedBaseArea() const;
    // baseArea grown by the required area of every enabled renderer that may exceed it.
    TRectangle getMaximumRequiredArea(const TRectangle& baseArea) const;
    bool effectsEnabledForFlattening() const;

    bool isExternalProjectRequiredToLoad() const;
    // Appends every non-empty dependent project file, in order.
    void getDependentProjects(std::vector<std::string>& list) const;
    void updateDependentProjectFiles(const TProjectFileNameMap& nameMap);

    bool getEnableEffects() const { return FEnableEffects; }
    void setEnableEffects(bool value) { FEnableEffects = value; }
    TProjectLayer* getLayer() const { return FLayer; }

private:
    std::vector<std::unique_ptr<TLayerEffectRenderer>> FEffectRenderers;
    TProjectLayer* FLayer = nullptr;
    bool FEnableEffects = false;

    // A copy of source (same type and settings) for this stack's layer,
    // appended at the end; null when the type is unknown.
    TLayerEffectRenderer* appendCopyOf(const TLayerEffectRenderer& source);
};

} // namespace qv

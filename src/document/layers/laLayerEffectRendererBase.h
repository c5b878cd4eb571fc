#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/apRectangle.h"
#include "core/apTypeUtils.h"

namespace qv {

class TBaseBitmap;
class TProject;
class TProjectLayer;

// Old project file name -> new one, for effects that take pixels from
// another project.
using TProjectFileNameMap = std::unordered_map<std::string, std::string>;
// The option texts of effects: key -> value.
using TEffectOptionList = THashMap<std::string, std::string>;

// Base of every layer effect: a renderer attached to one layer that draws
// something derived from it while the layers are composed.
class TLayerEffectRenderer {
public:
    // Every flag cleared: a new effect is off until its creator enables it.
    TLayerEffectRenderer(TProjectLayer* layer, TProject* project) : FLayer(layer), FLayerProject(project) {}
    virtual ~TLayerEffectRenderer() = default;
    TLayerEffectRenderer(const TLayerEffectRenderer&) = delete;
    TLayerEffectRenderer& operator=(const TLayerEffectRenderer&) = delete;

    virtual std::string getTypeIdentifier() const = 0;
    virtual std::string getCaption() const = 0;
    virtual bool requiresOtherProjectToLoad() const { return false; }
    virtual std::string getDependentProjectFile() const { return {}; }
    virtual void updateDependencies() {}
    virtual void updateDependentProjectFileName(const TProjectFileNameMap& /*nameMap*/) {}
    // The common keys "enabled", "toplevel", "renderOnFlatten" and
    // "skipLayerRendering", each behind baseKey, as "True" or "False".
    virtual void writeSerializedOptions(TEffectOptionList& optionList, const std::string& baseKey) const;
    // Reads enabled, toplevel and renderOnFlatten; a missing or malformed
    // value keeps the current one. skipLayerRendering is the effect's own.
    virtual void readSerializedOptions(const TEffectOptionList& optionList, const std::string& baseKey);
    // Copies enabled, topLevel, renderOnFlatten and skipLayerRendering.
    virtual void assignSettings(const TLayerEffectRenderer* other);
    virtual bool mayExceedBaseArea() const { return false; }
    virtual TRectangle getRequiredArea(const TRectangle& baseArea) const { return baseArea; }
    // Called by the layer renderer on its own thread before any band runs:
    // whatever the effect keeps between calls is made or loaded here.
    virtual void prepareApplication(int32_t /*frameIndex*/, int32_t /*renderDepth*/) {}
    // Draws the effect for frame frameIndex of the layer, for the project
    // rectangle areaInProject, into destBitmap with the rectangle's top-left
    // at (destX, destY). Runs in the renderer's bands, several at once;
    // renderDepth is the depth of the calling render, which a nested render
    // of another project must take one further.
    virtual void applyEffect(TBaseBitmap& /*destBitmap*/, int32_t /*destX*/, int32_t /*destY*/,
                             const TRectangle& /*areaInProject*/, int32_t /*frameIndex*/,
                             bool /*useLayerOpacity*/, int32_t /*renderDepth*/) {}

    bool isEnabled() const { return FEnabled; }
    void setEnabled(bool value) { FEnabled = value; }
    bool isTopLevel() const { return FTopLevel; }
    void setTopLevel(bool value) { FTopLevel = value; }
    bool isRenderOnFlatten() const { return FRenderOnFlatten; }
    void setRenderOnFlatten(bool value) { FRenderOnFlatten = value; }
    bool isSkipLayerRendering() const { return FSkipLayerRendering; }
    void setSkipLayerRendering(bool value) { FSkipLayerRendering = value; }
    TProjectLayer* getLayer() const { return FLayer; }
    TProject* getLayerProject() const { return FLayerProject; }

    // Option values. A Boolean reads "True"/"False" in any letter case, or a
    // number (not 0 is true, fractions with '.' or ','); anything else
    // keeps the default. An integer reads a whole decimal number, else the
    // default. Neither depends on the process locale.
    static bool readBoolean(const std::string& text, bool defaultValue);
    static int32_t readInteger(const std::string& text, int32_t defaultValue);
    static std::string booleanText(bool value) { return value ? "True" : "False"; }

protected:
    bool FEnabled = false;
    TProjectLayer* FLayer = nullptr;
    bool FTopLevel = false;
    bool FRenderOnFlatten = false;
    TProject* FLayerProject = nullptr;
    bool FSkipLayerRendering = false;
};

// Makes the effect renderer of a type identifier for a layer, or null for an
// identifier it does not know. The effects themselves draw with the canvas's
// brushes and paint modes, so the canvas installs the factory at start-up.
using TLayerEffectRendererFactory = std::unique_ptr<TLayerEffectRenderer> (*)(const std::string& identifier,
                                                                              TProjectLayer* layer,
                                                                              TProject* project);
void setLayerEffectRendererFactory(TLayerEffectRendererFactory factory);
TLayerEffectRendererFactory getLayerEffectRendererFactory();

} // namespace qv

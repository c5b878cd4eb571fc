#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "core/apRectangle.h"

namespace qv {

class TProject;
class TProjectLayer;

// Old project file name -> new one, for effects that take pixels from
// another project.
using TProjectFileNameMap = std::unordered_map<std::string, std::string>;

// Base of every layer effect: a renderer attached to one layer that draws
// something derived from it while the layers are composed.
//
// This first form holds the flags, the owner references and the questions the
// layer's effect stack asks; the option texts, the settings panes and the
// drawing come with the layer effects.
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
    // Copies enabled, topLevel, renderOnFlatten and skipLayerRendering.
    virtual void assignSettings(const TLayerEffectRenderer* other);
    virtual bool mayExceedBaseArea() const { return false; }
    virtual TRectangle getRequiredArea(const TRectangle& baseArea) const { return baseArea; }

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

protected:
    bool FEnabled = false;
    TProjectLayer* FLayer = nullptr;
    bool FTopLevel = false;
    bool FRenderOnFlatten = false;
    TProject* FLayerProject = nullptr;
    bool FSkipLayerRendering = false;
};

// The four effects with their identity and constructor defaults. First forms:
// their options and their drawing come with the layer effects.
class TStrokeEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "strokeEffectRenderer";
    TStrokeEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    bool mayExceedBaseArea() const override { return true; }
};

class TIndexAddEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "IndexAddEffectRenderer";
    TIndexAddEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
};

class TDropShadowEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "DropShadowEffectRenderer";
    TDropShadowEffectRenderer(TProjectLayer* layer, TProject* project);
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
    bool mayExceedBaseArea() const override { return true; }
};

class TExternalProjectEffectRenderer : public TLayerEffectRenderer {
public:
    static constexpr const char* kTypeIdentifier = "externalProjectEffectRenderer";
    TExternalProjectEffectRenderer(TProjectLayer* layer, TProject* project)
        : TLayerEffectRenderer(layer, project) {}
    std::string getTypeIdentifier() const override { return kTypeIdentifier; }
    std::string getCaption() const override;
};

} // namespace qv

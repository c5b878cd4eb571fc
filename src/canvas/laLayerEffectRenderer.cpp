#include "canvas/laLayerEffectRenderer.h"

#include "appframe/laLanguageManagement.h"

namespace qv {

void TLayerEffectRenderer::assignSettings(const TLayerEffectRenderer* other) {
    if (other == nullptr) return;
    FEnabled = other->FEnabled;
    FTopLevel = other->FTopLevel;
    FRenderOnFlatten = other->FRenderOnFlatten;
    FSkipLayerRendering = other->FSkipLayerRendering;
}

TStrokeEffectRenderer::TStrokeEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FTopLevel = true;
    FRenderOnFlatten = true;
}

std::string TStrokeEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.strokeEffectRenderer");
}

TIndexAddEffectRenderer::TIndexAddEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FTopLevel = true;
    FRenderOnFlatten = true;
    FSkipLayerRendering = true;
}

std::string TIndexAddEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.indexAddEffectRenderer");
}

TDropShadowEffectRenderer::TDropShadowEffectRenderer(TProjectLayer* layer, TProject* project)
    : TLayerEffectRenderer(layer, project) {
    FRenderOnFlatten = true;
}

std::string TDropShadowEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.dropShadowEffectRenderer");
}

std::string TExternalProjectEffectRenderer::getCaption() const {
    return getText("STRING_CONST.layers.effectRenderer.caption.externalProjectEffectRenderer");
}

} // namespace qv

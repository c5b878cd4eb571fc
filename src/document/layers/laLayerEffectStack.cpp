/*
 * Keeps one layer's effect renderers as owned objects in the order they are applied, plus the
 * on/off switch. Every renderer is made by the installed factory through addEffectRenderer, and
 * the copying paths (assignSettings, prependEffectRenderers) reach it through appendCopyOf. The
 * queries walk the list and read each renderer's enabled, flattening, area and dependency answers
 * without changing anything.
 */
#include "document/layers/laLayerEffectStack.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

TLayerEffectStack::~TLayerEffectStack() = default;

std::vector<TLayerEffectRenderer*> TLayerEffectStack::getEnabledEffectRenderers() const {
    std::vector<TLayerEffectRenderer*> enabled;
    for (const auto& renderer : FEffectRenderers) {
        if (renderer->isEnabled()) enabled.push_back(renderer.get());
    }
    return enabled;
}

TLayerEffectRenderer* TLayerEffectStack::addEffectRenderer(const std::string& identifier, TProject* project,
                                                           TProjectLayer* layer) {
    // The factory is read on each call; a missing factory is a setup error, so it throws instead
    // of being reported as an unknown type.
    const TLayerEffectRendererFactory factory = getLayerEffectRendererFactory();
    // Start-up installs the factory before the first project is made.
    if (factory == nullptr) throw std::logic_error("no layer effect renderer factory is installed");
    std::unique_ptr<TLayerEffectRenderer> renderer = factory(identifier, layer, project);
    // An identifier the factory does not know leaves the stack unchanged.
    if (!renderer) return nullptr;
    FEffectRenderers.push_back(std::move(renderer));
    return FEffectRenderers.back().get();
}

bool TLayerEffectStack::removeEffectRenderer(int32_t index) {
    if (index < 0 || index >= int32_t(FEffectRenderers.size())) return false;
    // Erasing the owning pointer destroys the renderer, so pointers to it from
    // getEnabledEffectRenderers dangle afterwards.
    FEffectRenderers.erase(FEffectRenderers.begin() + index);
    return true;
}

bool TLayerEffectStack::moveEffectRenderer(int32_t fromIndex, int32_t toIndex) {
    const int32_t count = int32_t(FEffectRenderers.size());
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) return false;
    auto from = FEffectRenderers.begin() + fromIndex;
    auto to = FEffectRenderers.begin() + toIndex;
    // Rotating by one shifts the renderers in between by one place. For [A,B,C,D], 1→3 rotates
    // [B,C,D] left to [A,C,D,B]; 3→1 rotates it right to [A,D,B,C]. Equal indexes take the else
    // branch with an empty rotation.
    if (fromIndex < toIndex)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    return true;
}

TLayerEffectRenderer* TLayerEffectStack::appendCopyOf(const TLayerEffectRenderer& source) {
    TLayerEffectRenderer* copy =
        addEffectRenderer(source.getTypeIdentifier(), source.getLayerProject(), FLayer);
    if (copy != nullptr) copy->assignSettings(&source);
    return copy;
}

void TLayerEffectStack::assignSettings(const TLayerEffectStack& other) {
    // Self-assignment would clear the very renderers it then reads.
    if (&other == this) return;
    FEffectRenderers.clear();
    for (const auto& renderer : other.FEffectRenderers)
        appendCopyOf(*renderer);
    FEnableEffects = other.FEnableEffects;
}

void TLayerEffectStack::prependEffectRenderers(const TLayerEffectStack& source, TEffectSelection selection) {
    // Taken first, so that prepending a stack to itself sees only its old renderers.
    std::vector<const TLayerEffectRenderer*> taken;
    for (const auto& renderer : source.FEffectRenderers) {
        if (selection == TEffectSelection::esmFlatteningNotEnabled && renderer->isRenderOnFlatten()) continue;
        taken.push_back(renderer.get());
    }
    // Walking backwards and rotating each new copy to the front keeps the source's order: own [X]
    // with taken [A,B] goes [X,B]→[B,X], then [B,X,A]→[A,B,X]. The pointers in taken stay valid
    // while the vector grows, since only the unique_ptrs move.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (appendCopyOf(**it) == nullptr) continue;
        std::rotate(FEffectRenderers.begin(), FEffectRenderers.end() - 1, FEffectRenderers.end());
    }
}

void TLayerEffectStack::removeAllEffects() {
    FEffectRenderers.clear();
    FEnableEffects = false;
}

bool TLayerEffectStack::isAnyEffectEnabled() const {
    return std::any_of(FEffectRenderers.begin(), FEffectRenderers.end(),
                       [](const auto& renderer) { return renderer->isEnabled(); });
}

bool TLayerEffectStack::enabledEffectsMayExceedBaseArea() const {
    return std::any_of(FEffectRenderers.begin(), FEffectRenderers.end(), [](const auto& renderer) {
        return renderer->isEnabled() && renderer->mayExceedBaseArea();
    });
}

TRectangle TLayerEffectStack::getMaximumRequiredArea(const TRectangle& baseArea) const {
    TRectangle area = baseArea;
    for (const auto& renderer : FEffectRenderers) {
        if (renderer->isEnabled() && renderer->mayExceedBaseArea())
            area.include(renderer->getRequiredArea(baseArea));
    }
    return area;
}

bool TLayerEffectStack::effectsEnabledForFlattening() const {
    return std::any_of(FEffectRenderers.begin(), FEffectRenderers.end(), [](const auto& renderer) {
        return renderer->isEnabled() && renderer->isRenderOnFlatten();
    });
}

bool TLayerEffectStack::isExternalProjectRequiredToLoad() const {
    return std::any_of(FEffectRenderers.begin(), FEffectRenderers.end(),
                       [](const auto& renderer) { return renderer->requiresOtherProjectToLoad(); });
}

void TLayerEffectStack::getDependentProjects(std::vector<std::string>& list) const {
    // list is not cleared first; entries already in it stay.
    for (const auto& renderer : FEffectRenderers) {
        std::string file = renderer->getDependentProjectFile();
        if (!file.empty()) list.push_back(std::move(file));
    }
}

void TLayerEffectStack::updateDependentProjectFiles(const TProjectFileNameMap& nameMap) {
    for (const auto& renderer : FEffectRenderers)
        renderer->updateDependentProjectFileName(nameMap);
}

} // namespace qv

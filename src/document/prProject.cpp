/*
 * Builds a project with its layer stack and two gradient collections, one for indexed colour and
 * one for alpha. Also keeps a global current-project pointer, which a destroyed project clears.
 */
#include "document/prProject.h"

#include "document/laProjectLayerStack.h"
#include "pixeldata/apGradientCollection.h"

namespace qv {

namespace {
TProject* gCurrentProject = nullptr;
}

TProject::TProject() : FLayerStack(std::make_unique<TProjectLayerStack>(this)) {
    FGradients[0] = std::make_unique<TGradientCollection>(TFrameContainerType::fctIndexedColor);
    FGradients[1] = std::make_unique<TGradientCollection>(TFrameContainerType::fctAlpha);
}

TProject::~TProject() {
    // Only clears the global when it points here, so no dangling pointer survives the project.
    if (gCurrentProject == this) gCurrentProject = nullptr;
}

TGradientCollection& TProject::getGradients() {
    return getGradients(FLayerStack->getMainEditPlane());
}

TGradientCollection& TProject::getGradients(TFrameContainerType plane) {
    // Any plane other than alpha maps to the indexed-colour collection in slot 0.
    return *FGradients[plane == TFrameContainerType::fctAlpha ? 1 : 0];
}

bool TProject::isAlphaEnabled() const {
    return FLayerStack->getEnabledPlanes().contains(TFrameContainerType::fctAlpha);
}

bool TProject::isIndexTransparent(uint8_t index) const {
    if (isAlphaEnabled() && FLayerStack->getMainEditPlane() == TFrameContainerType::fctAlpha)
        return index == 0;
    // The index -1 matches no uint8_t value, so then nothing is transparent. For example, with
    // index 5 set and the alpha plane edited, 0 is transparent and 5 is not.
    return index == FTransparentColorIndex;
}

TProject* getCurrentProject() {
    return gCurrentProject;
}

void setCurrentProject(TProject* project) {
    gCurrentProject = project;
}

} // namespace qv

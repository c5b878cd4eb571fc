#include "document/prProject.h"

#include "canvas/apGridSettings.h"
#include "document/laProjectLayerStack.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/suPropertyContainerFacade.h"

namespace qv {

namespace {
TProject* gCurrentProject = nullptr;
}

TProject::TProject() : FLayerStack(std::make_unique<TProjectLayerStack>(this)) {
    FGradients[0] = std::make_unique<TGradientCollection>(TFrameContainerType::fctIndexedColor);
    FGradients[1] = std::make_unique<TGradientCollection>(TFrameContainerType::fctAlpha);
}

TProject::~TProject() {
    if (gCurrentProject == this) gCurrentProject = nullptr;
}

TGradientCollection& TProject::getGradients() {
    return getGradients(FLayerStack->getMainEditPlane());
}

TGradientCollection& TProject::getGradients(TFrameContainerType plane) {
    return *FGradients[plane == TFrameContainerType::fctAlpha ? 1 : 0];
}

bool TProject::isAlphaEnabled() const {
    return FLayerStack->getEnabledPlanes().contains(TFrameContainerType::fctAlpha);
}

bool TProject::isIndexTransparent(uint8_t index) const {
    if (isAlphaEnabled() && FLayerStack->getMainEditPlane() == TFrameContainerType::fctAlpha)
        return index == 0;
    return index == FTransparentColorIndex;
}

TProject* getCurrentProject() {
    return gCurrentProject;
}

void setCurrentProject(TProject* project) {
    gCurrentProject = project;
}

void TProjectSettings::setChannels(int32_t redBits, int32_t greenBits, int32_t blueBits, int32_t alphaBits) {
    FChannels.redBits = redBits;
    FChannels.greenBits = greenBits;
    FChannels.blueBits = blueBits;
    FChannels.alphaBits = alphaBits;
}

void writeGridSettings(TPropertyContainerFacade& container, const std::string& section,
                       const TGridSettings& gridSettings) {
    container.WriteBool(section, "drawgrid.enabled", gridSettings.enabled);
}

void readGridSettings(TPropertyContainerFacade& container, const std::string& section,
                      TGridSettings& gridSettings) {
    gridSettings.enabled = container.ReadBool(section, "drawgrid.enabled", false);
}

} // namespace qv

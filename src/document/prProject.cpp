#include "document/prProject.h"

#include "canvas/apGridSettings.h"
#include "projectfile/suPropertyContainerFacade.h"

namespace qv {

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

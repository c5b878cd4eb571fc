#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "document/prProjectSettings.h"
#include "pixeldata/apFrameContainer.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TProject;
class TGradientCollection;
class TProjectLayerStack;

// An open document. This first form holds the layer stack's plane state, the
// gradient collections of both planes and one transparent colour index that
// stands for the layers' transparent colours; the layers, frames and the rest
// come with the document model.
class TProject {
public:
    TProject();
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // The collection of the layer stack's main edit plane.
    TGradientCollection& getGradients();
    TGradientCollection& getGradients(TFrameContainerType plane);
    // The alpha plane is among the layer stack's enabled planes.
    bool isAlphaEnabled() const;
    // -1 for none.
    int32_t getTransparentColorIndex() const { return FTransparentColorIndex; }
    void setTransparentColorIndex(int32_t index) { FTransparentColorIndex = index; }
    // With alpha on: index 0 while the alpha plane is edited, else the
    // transparent colour; with alpha off the transparent colour.
    bool isIndexTransparent(uint8_t index) const;

    std::unique_ptr<TProjectLayerStack> FLayerStack;
    std::array<std::unique_ptr<TGradientCollection>, 2> FGradients;

private:
    int32_t FTransparentColorIndex = -1;
};

// The project being edited, or null; the main window sets it.
TProject* getCurrentProject();
void setCurrentProject(TProject* project);

} // namespace qv

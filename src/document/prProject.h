#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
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

    // Seams until the project's frames and layers exist: the size of its
    // pictures (the rectangle starts at 0, 0), its active frame and the id of
    // its active layer, as the fields below hold them.
    TRectangle getSizeAsRectangle(bool /*givePatternSizeIfEnabled*/ = false) const {
        return TRectangle::fromValues(FWidth, FHeight);
    }
    int32_t getActiveFrameIndex() const { return FActiveFrameIndex; }
    const std::string& getActiveLayerId() const { return FActiveLayerId; }
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FActiveFrameIndex = 1;
    std::string FActiveLayerId;

    std::unique_ptr<TProjectLayerStack> FLayerStack;
    std::array<std::unique_ptr<TGradientCollection>, 2> FGradients;
    // Frame delays in milliseconds by frame number; animation readers fill
    // it and writers take it. The output settings of the project.
    TDelays delays{};
    TProjectSettings FProjectSettings{this};

private:
    int32_t FTransparentColorIndex = -1;
};

// The project being edited, or null; the main window sets it.
TProject* getCurrentProject();
void setCurrentProject(TProject* project);

} // namespace qv

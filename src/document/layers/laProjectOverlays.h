#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/layers/laProjectOverlay.h"

namespace qv {

// The ids of the overlays every layer stack carries, in their order.
inline constexpr const char* kBrushPreviewOverlayId = "brushPreview";
inline constexpr const char* kCommonFloatingPixelsOverlayId = "commonFloatingPixels";
inline constexpr const char* kProjectFloatingSelectionOverlayId = "projectFloatingSelection";
inline constexpr const char* kPixelTransformationOverlayId = "pixelTransformation";

// A layer stack's list of its overlays; it owns them.
class TProjectOverlays {
public:
    // Appends the overlay unless the list already holds it.
    void add(std::unique_ptr<TProjectOverlay> overlay);
    // The first overlay with exactly that id, or null.
    TProjectOverlay* find(const std::string& id) const;
    const std::vector<std::unique_ptr<TProjectOverlay>>& getOverlays() const { return FOverlays; }

private:
    std::vector<std::unique_ptr<TProjectOverlay>> FOverlays;
};

class ILayerDataProvider;

// The overlay that shows floating pixels, as the model moves, sets up and
// clears it; the canvas implements it.
class IFloatingPixelsOverlay {
public:
    virtual ~IFloatingPixelsOverlay() = default;
    virtual void setUp(std::shared_ptr<ILayerDataProvider> layerDataProvider) = 0;
    virtual void tearDown() = 0;
    virtual void setPlainModeOffset(TPoint value) = 0;
};

// The overlay of that id in the list when it shows floating pixels, else null.
IFloatingPixelsOverlay* findFloatingPixelsOverlay(const TProjectOverlays& overlays, const std::string& id);

// The makers of the overlays a new layer stack carries: the brush preview and
// the floating pixels overlays. The canvas draws them and installs the makers
// at start-up; a stack made before (a test or tool without a canvas) carries
// none of them.
struct TProjectOverlayFactories {
    std::unique_ptr<TProjectOverlay> (*createBrushOverlay)(TProject* project,
                                                           const std::string& id) = nullptr;
    std::unique_ptr<TProjectOverlay> (*createFloatingPixelsOverlay)(TProject* project,
                                                                    const std::string& id) = nullptr;
};
void setProjectOverlayFactories(const TProjectOverlayFactories& factories);
const TProjectOverlayFactories& getProjectOverlayFactories();

} // namespace qv

/*
 * Makes the overlays of a layer stack: the brush overlay is a TBrushOverlay built with a null
 * first argument, the floating pixels overlay a local class.
 */
#include "document/laProjectOverlayFactory.h"

#include "canvas/laBrushOverlay.h"

namespace qv {

namespace {

// Keeps its render areas and draws nothing.
class TPlainProjectOverlay : public TProjectOverlay {
public:
    using TProjectOverlay::TProjectOverlay;
    // Both steps do nothing, so only the base class's areas remain.
    void prepareRendering() override {}
    void render(TBaseBitmap&, int32_t, int32_t, int32_t, const TRectangle&, TProjectLayer*,
                int32_t) override {}
};

} // namespace

std::unique_ptr<TProjectOverlay> createBrushOverlay(TProject* project, const std::string& id) {
    return std::make_unique<TBrushOverlay>(nullptr, project, id);
}

std::unique_ptr<TProjectOverlay> createFloatingPixelsOverlay(TProject* project, const std::string& id) {
    return std::make_unique<TPlainProjectOverlay>(project, id);
}

} // namespace qv

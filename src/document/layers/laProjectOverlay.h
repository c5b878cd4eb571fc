#pragma once

#include <memory>
#include <string>

#include "core/apRectangle.h"
#include "core/suRectangleList.h"

namespace qv {

class TBaseBitmap;
class TProject;
class TProjectLayer;

// Something drawn into the layer composite at a layer's place (the brush
// preview, floating pixels), with the bookkeeping of the project areas that
// must be drawn again when it changes.
class TProjectOverlay {
public:
    TProjectOverlay(TProject* project, std::string id) : FProject(project), FId(std::move(id)) {}
    virtual ~TProjectOverlay() = default;
    TProjectOverlay(const TProjectOverlay&) = delete;
    TProjectOverlay& operator=(const TProjectOverlay&) = delete;

    bool isVisible() const { return FVisible; }
    // A change of the value marks the overlay as changed.
    virtual void setVisible(bool value);
    // Puts the overlay's current areas into the pending areas before a view update.
    virtual void prepareRendering() = 0;
    // Draws the overlay's part that belongs to layer within inProjectArea of
    // the frame, the area's top-left pixel at (destX, destY).
    virtual void render(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, int32_t opacity,
                        const TRectangle& inProjectArea, TProjectLayer* layer, int32_t frameIndex) = 0;
    // True asks the renderer to remove the layer's own pixels under the overlay.
    virtual bool replacesLayerPixels(const TProjectLayer* /*layer*/) const { return false; }
    virtual std::unique_ptr<TRectangleList> getRenderAreas() const {
        return std::make_unique<TRectangleList>();
    }

    bool getHasChanged() const { return FHasChanged; }
    void setHasChanged(bool value) { FHasChanged = value; }
    const TRectangleList& getPendingRenderAreas() const { return FPendingRenderAreas; }
    const TRectangleList& getPreviousRenderAreas() const { return FPreviousRenderAreas; }
    const std::string& getId() const { return FId; }
    TProject* getProject() const { return FProject; }

    void addPendingRenderArea(const TRectangle& area) { FPendingRenderAreas.add(area); }
    void addPendingRenderAreas(const TRectangleList& areas) { FPendingRenderAreas.append(areas); }
    // When changed: the previous areas, then the pending ones.
    void collectPendingRenderAreas(TRectangleList& modifiedAreas) const;
    // When changed the pending areas become the previous ones; then the
    // pending areas are cleared and the change mark reset.
    void finalizeRendering();

protected:
    bool FVisible = false;
    bool FHasChanged = false;
    TRectangleList FPendingRenderAreas;
    TRectangleList FPreviousRenderAreas;
    TProject* FProject = nullptr;
    std::string FId;
};

} // namespace qv

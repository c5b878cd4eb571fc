#pragma once

#include <memory>

#include "canvas/laBrushOverlay.h"

namespace qv {

class TProject;

// What the brush preview of one project shows: the process-wide current
// brush, the drawing framework's paint mode and tile placement, the tool in
// use (for its symmetry display) and the project's symmetry, stereo drawing
// and pixel selection. Every answer is read at the time it is asked, so the
// preview follows brush, tool and mode changes; without a brush nothing is
// drawn. Only reads, so the renderer's bands may ask at the same time.
class TBrushPreviewSource : public IBrushPreviewSource {
public:
    explicit TBrushPreviewSource(TProject* project) : FProject(project) {}

    const TFrame* getBrushColorFrame() const override;
    const TFrame* getBrushAlphaFrame() const override;
    int32_t getBrushTransparentColor() const override;
    TPoint getBrushOrigin(const TFloatPoint& handlePosition) const override;
    TPaintMode getPaintMode() const override;
    bool isTilePlacementToolActive() const override;
    // The project's symmetry applies while it is on and the tool in use is a
    // brush-drawing tool that shows the brush's symmetric copies.
    std::vector<TFloatPoint> getSymmetricPositions(const TFloatPoint& handlePosition, int32_t brushWidth,
                                                   int32_t brushHeight) const override;
    std::optional<int32_t> getStereoOffset() const override;
    const TBooleanMap* getSelectionMask() const override;
    int32_t getPaintingOpacity255() const override;

private:
    TProject* FProject;
};

std::unique_ptr<IBrushPreviewSource> createBrushPreviewSource(TProject* project);

} // namespace qv

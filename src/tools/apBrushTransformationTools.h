#pragma once

#include "tools/apAbstractFourPointPixelTransformationTool.h"

namespace qv {

// The brush transformation tools: a click places the current brush, the
// handles transform it, finishing replaces the brush by its transformed
// version (not recorded in the history). Dragging the object with Alt held
// stamps it into the active frame, with Ctrl every brush frame from the
// active frame on (one undo step each). They differ only in what the
// handles may do.
class TFreeFourPointBrushTransformationTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TFreeFourPointBrushTransformationTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlFourPointBrushTransformation; }
};

class TBrushRotationTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TBrushRotationTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlRotateBrush; }
};

class TBrushSkewTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TBrushSkewTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlSkewBrush; }
};

} // namespace qv

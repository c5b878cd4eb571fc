#pragma once

#include "tools/apAbstractFourPointPixelTransformationTool.h"

namespace qv {

// The canvas transformation tools: the selected pixels of the selected layers
// and frames (cut into a new floating selection), or the floating selection
// when there is one. They differ only in what the handles may do.
class TFreeFourPointFloatingSelectionTransformationTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TFreeFourPointFloatingSelectionTransformationTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlFourPointPixelTransformation; }
};

class TPixelRotationTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TPixelRotationTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlRotatePixels; }
};

class TPixelScaleTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TPixelScaleTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlScalePixels; }
};

class TPixelSkewTool : public TAbstractFourPointPixelTransformationTool {
public:
    explicit TPixelSkewTool(TDrawingFramework* drawingFramework = nullptr);
    TToolIdentifier getId() const override { return TToolIdentifier::tlSkewPixels; }
};

} // namespace qv

#pragma once

#include <memory>

#include "canvas/apCanvasElement.h"
#include "core/apMath2d.h"

namespace qv {

// A small bitmap (a handle) drawn at a project position plus a canvas pixel
// offset, blended or colour-inverted over the canvas.
class TShapedCanvasOverlay : public TCanvasElement {
public:
    enum class TRenderMode { rmPlain, rmXor, rmXorMonochrome };

    TShapedCanvasOverlay(const std::string& id, int32_t zOrderPosition);
    ~TShapedCanvasOverlay() override;

    // Each records the area before and after the change.
    void setProjectPos(const TFloatPoint& value);
    void setOffset(TPoint value);
    const TFloatPoint& getProjectPos() const { return FProjectPos; }
    TPoint getOffset() const { return FOffset; }
    TBaseBitmap& getShape() { return *FShape; }
    const TBaseBitmap& getShape() const { return *FShape; }
    TRenderMode getRenderMode() const { return FRenderMode; }
    void setRenderMode(TRenderMode value) { FRenderMode = value; }

    // Empty unless shown (or about to be), placed and with a defined offset.
    TRectangle getCanvasArea(const ICanvasViewInformation* canvasViewInformation) const override;
    TRectangle getProjectArea(const ICanvasViewInformation* canvasViewInformation) const override;
    void render(const TRectangleList& areas, TBaseBitmap& canvasBitmap,
                const ICanvasViewInformation* canvasViewInformation) override;

    using TCanvasElement::getCanvasArea;
    using TCanvasElement::getProjectArea;
    using TCanvasElement::render;

private:
    std::unique_ptr<TBaseBitmap> FShape;
    TRenderMode FRenderMode = TRenderMode::rmPlain;
    TFloatPoint FProjectPos;
    TPoint FOffset{0, 0};
};

// A handle of the transformation tools: one of three shapes, and the same
// shape at twice the size while hovered, centred on its project position.
class TTransformationHandleCanvasOverlay : public TShapedCanvasOverlay {
public:
    enum class TShapeType { htSize, htRotation, htObjectCenter };

    TTransformationHandleCanvasOverlay(const std::string& id, int32_t zOrderPosition, TShapeType shapeType);
    ~TTransformationHandleCanvasOverlay() override;

    void setActiveShape() { setShape(*FActiveShape); }
    void setInactiveShape() { setShape(*FInactiveShape); }
    TShapeType getShapeType() const { return FShapeType; }

    // The normal shape of a type, transparent pixels with alpha 0.
    static std::unique_ptr<TBaseBitmap> createShape(TShapeType shapeType);

private:
    void setShape(const TBaseBitmap& shape);

    TShapeType FShapeType;
    std::unique_ptr<TBaseBitmap> FInactiveShape;
    std::unique_ptr<TBaseBitmap> FActiveShape;
};

} // namespace qv

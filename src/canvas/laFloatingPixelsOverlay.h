#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/apRectangle.h"
#include "document/layers/apLayerDataProvider.h"
#include "document/layers/laProjectOverlays.h"
#include "tools/framework/apTransformationProvider.h"

namespace qv {

class TFramePlanes;

// Draws floating pixels into the layer composite at the place of the layer
// they belong to, under the layers above it and with that layer's blend mode
// and opacity: as they are at a project position (plain mode, the project's
// floating selection), or through a transformation (transformation mode,
// while tools scale, rotate or bend pixels or the brush).
class TFloatingPixelsOverlay : public TProjectOverlay, public IFloatingPixelsOverlay {
public:
    enum class TRenderMode { rmTransformation, rmPlain };

    // Hidden until set up.
    TFloatingPixelsOverlay(TProject* project, std::string id);
    ~TFloatingPixelsOverlay() override;

    // Transformation mode; visible and changed, transformed again at the next render.
    void setUp(std::shared_ptr<ILayerDataProvider> layerDataProvider,
               std::shared_ptr<ITransformationProvider> transformationProvider,
               std::shared_ptr<ITransformationMapper> transformationMapper);
    // Plain mode; visible and changed.
    void setUp(std::shared_ptr<ILayerDataProvider> layerDataProvider) override;
    // Holds nothing and hides; the mapper stays until the next transformation set-up.
    void tearDown() override;

    TRenderMode getRenderMode() const { return FRenderMode; }
    TPoint getPlainModeOffset() const { return FPlainModeOffset; }
    // A different value marks the overlay as changed.
    void setPlainModeOffset(TPoint value) override;
    bool getForceTransformation() const { return FForceTransformation; }
    void setForceTransformation(bool value);
    const std::shared_ptr<ITransformationProvider>& getTransformationProvider() const {
        return FTransformationProvider;
    }
    void setTransformationProvider(std::shared_ptr<ITransformationProvider> value) {
        FTransformationProvider = std::move(value);
    }
    const std::shared_ptr<ITransformationMapper>& getTransformationMapper() const {
        return FTransformationMapper;
    }
    void setTransformationMapper(std::shared_ptr<ITransformationMapper> value) {
        FTransformationMapper = std::move(value);
    }
    const std::shared_ptr<ILayerDataProvider>& getLayerDataProvider() const { return FLayerDataProvider; }

    // A data provider is set (and in transformation mode the provider and mapper).
    bool isReady() const;
    // The project area the pixels cover.
    TRectangle getRenderArea() const;

    void prepareRendering() override;
    // Draws the floating pixels of the layer; the opacity argument is not
    // used, the layer's effective opacity is. Bands of one frame may call
    // this at the same time.
    void render(TBaseBitmap& destBitmap, int32_t destX, int32_t destY, int32_t opacity,
                const TRectangle& inProjectArea, TProjectLayer* layer, int32_t frameIndex) override;

private:
    // Sizes the work planes to the target area; true when their size changed.
    bool updateFramePlanes();
    // A 32-bit view of frame 1 of the planes in the colours of the layer's frame.
    std::unique_ptr<TBaseBitmap> createLayerBitmap(TProjectLayer& layer, TFramePlanes& planes,
                                                   int32_t transparentColor, int32_t frameIndex) const;

    std::shared_ptr<ILayerDataProvider> FLayerDataProvider;
    std::shared_ptr<ITransformationProvider> FTransformationProvider;
    std::shared_ptr<ITransformationMapper> FTransformationMapper;
    std::unique_ptr<TFramePlanes> FFramePlanes;
    std::string FLayerIdOfFramePlanes;
    uint32_t FPreviousTransformationHashMoveIgnoring = 0;
    uint32_t FPreviousTransformationHashOverall = 0;
    bool FForceTransformation = false;
    TRenderMode FRenderMode = TRenderMode::rmPlain;
    TPoint FPlainModeOffset{};
    // Bands share the work planes: one transforms and draws at a time.
    std::mutex FTransformationLock;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFrameProvider.h"

namespace qv {

// Pixel data that may span several layers, each named by its layer id and
// served by one frame provider. Shared through std::shared_ptr.
class ILayerDataProvider {
public:
    virtual ~ILayerDataProvider() = default;
    // Null when no layer of this data has the id.
    virtual std::shared_ptr<IFrameProvider> getFrames(const std::string& layerId) = 0;
    virtual std::vector<std::string> getLayerIds() = 0;
    virtual TPlaneTypeSet getEnabledFramePlanes() = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    // Transforms the frames delivered; null removes the processor.
    virtual void setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) = 0;
    // Re-reads the frames from their source.
    virtual void refresh() = 0;
};

// One frame provider seen as layer data: without a layer id it answers every
// layer id and reports a single layer with the empty id; with one it serves
// only that layer (a preview drawn into the active layer alone).
class TSingleLayerDataProvider : public ILayerDataProvider {
public:
    explicit TSingleLayerDataProvider(std::shared_ptr<IFrameProvider> frameProvider)
        : FFrameProvider(std::move(frameProvider)) {}
    TSingleLayerDataProvider(std::shared_ptr<IFrameProvider> frameProvider, std::string layerId)
        : FFrameProvider(std::move(frameProvider)), FLayerId(std::move(layerId)), FServesOneLayer(true) {}

    std::shared_ptr<IFrameProvider> getFrames(const std::string& layerId) override {
        if (FServesOneLayer && layerId != FLayerId) return nullptr;
        return FFrameProvider;
    }
    std::vector<std::string> getLayerIds() override { return {FLayerId}; }
    TPlaneTypeSet getEnabledFramePlanes() override { return FFrameProvider->getEnabledFramePlanes(); }
    int32_t getWidth() override { return FFrameProvider->getFrameWidth(); }
    int32_t getHeight() override { return FFrameProvider->getFrameHeight(); }
    void setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) override {
        FFrameProvider->setFrameProcessor(std::move(frameProcessor));
    }
    void refresh() override { FFrameProvider->refresh(); }

private:
    std::shared_ptr<IFrameProvider> FFrameProvider;
    std::string FLayerId;
    bool FServesOneLayer = false;
};

} // namespace qv

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixeldata/apFrame.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

// Turns frames of a plane set into frames of another size (a magnifier, for
// example). Shared through std::shared_ptr.
class IFrameProcessor {
public:
    virtual ~IFrameProcessor() = default;
    virtual int32_t getOutWidth(int32_t inWidth) = 0;
    virtual int32_t getOutHeight(int32_t inHeight) = 0;
    // Frame sourceIndex of every plane of the source into frame destIndex of
    // the destination, which is already sized by getOutWidth and getOutHeight.
    virtual void process(const TFramePlanes& sourceFramePlanes, int32_t sourceIndex,
                         TFramePlanes& destFramePlanes, int32_t destIndex) = 0;
    // Every frame into the frame of the same number.
    virtual void process(const TFramePlanes& sourceFramePlanes, TFramePlanes& destFramePlanes) = 0;
};

// Hands out one frame of a plane set at a time, the active frame, optionally
// passed through a frame processor. Shared through std::shared_ptr.
class IFrameProvider {
public:
    virtual ~IFrameProvider() = default;
    // The provider views the source (which must outlive its use here)...
    virtual void setSourceFramePlanes(TFramePlanes* sourceFramePlanes) = 0;
    // ...or owns it.
    virtual void setSourceFramePlanes(std::unique_ptr<TFramePlanes> sourceFramePlanes) = 0;
    virtual TFramePlanes* getSourceFramePlanes() = 0;
    virtual int32_t getFrameCount() = 0;
    virtual TPlaneTypeSet getEnabledFramePlanes() = 0;
    // Frame 1 of that plane of the output; null when the plane is absent.
    virtual TFrame* getFrame(TFrameContainerType planeType) = 0;
    virtual int32_t getActiveFrameIndex() = 0;
    virtual void setActiveFrameIndex(int32_t index) = 0;
    virtual int32_t getFrameWidth() = 0;
    virtual int32_t getFrameHeight() = 0;
    virtual int32_t getTransparentColorIndex() = 0;
    virtual void setTransparentColorIndex(int32_t index) = 0;
    virtual void setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) = 0;
    virtual void store(TFramePlanes& targetFramePlanes, int32_t firstFrame, int32_t numFrames) = 0;
    virtual void refresh() = 0;
};

// The frame provider: its output is a single-frame set holding the active
// frame, copied or processed. The output changes only in refresh (also run by
// store); changing the source, the active index or the processor before that
// has no effect on it.
class TStandardFrameProvider : public IFrameProvider {
public:
    // Active index 1, transparent index -1, an empty output, no source, no processor.
    TStandardFrameProvider();
    ~TStandardFrameProvider() override;
    TStandardFrameProvider(const TStandardFrameProvider&) = delete;
    TStandardFrameProvider& operator=(const TStandardFrameProvider&) = delete;

    // Only record the source (no refresh). A source owned before is freed
    // unless it is the one given again.
    void setSourceFramePlanes(TFramePlanes* sourceFramePlanes) override;
    void setSourceFramePlanes(std::unique_ptr<TFramePlanes> sourceFramePlanes) override;
    TFramePlanes* getSourceFramePlanes() override { return FSourceFramePlanes; }
    // Of the source (0 and no planes without one).
    int32_t getFrameCount() override;
    TPlaneTypeSet getEnabledFramePlanes() override;
    TFrame* getFrame(TFrameContainerType planeType) override;
    int32_t getActiveFrameIndex() override { return FActiveFrameIndex; }
    // An index outside 1 .. frame count becomes 0 (no frame); no refresh.
    void setActiveFrameIndex(int32_t index) override;
    // Of the output.
    int32_t getFrameWidth() override { return FActiveFramePlanes->getWidth(); }
    int32_t getFrameHeight() override { return FActiveFramePlanes->getHeight(); }
    int32_t getTransparentColorIndex() override { return FTransparentColorIndex; }
    void setTransparentColorIndex(int32_t index) override { FTransparentColorIndex = index; }
    // Null removes the processor.
    void setFrameProcessor(std::shared_ptr<IFrameProcessor> frameProcessor) override {
        FFrameProcessor = std::move(frameProcessor);
    }
    // Frames firstFrame .. firstFrame + numFrames - 1 (cut to the source's
    // frames), each refreshed and written with its tables to (0, 0) of the
    // same frame of the target. After more than one frame the provider goes
    // back to its former active frame; after one it stays on it.
    void store(TFramePlanes& targetFramePlanes, int32_t firstFrame, int32_t numFrames) override;
    // Rebuilds the output: the processed active frame, or a copy of it when
    // there is no processor or its output size cannot be had; cleared with
    // the transparent index when there is no active frame. Without a source,
    // or when not even the plain copy's size can be had, the output is emptied.
    void refresh() override;

private:
    TFramePlanes* FSourceFramePlanes = nullptr;
    // Set when the provider owns the source.
    std::unique_ptr<TFramePlanes> FOwnedSourceFramePlanes;
    int32_t FActiveFrameIndex = 1;
    int32_t FTransparentColorIndex = -1;
    std::unique_ptr<TFramePlanes> FActiveFramePlanes;
    std::shared_ptr<IFrameProcessor> FFrameProcessor;
};

// Frame providers kept on one active frame.
class TFrameProviderList {
public:
    void add(std::shared_ptr<IFrameProvider> provider) { FItems.push_back(std::move(provider)); }
    void remove(const IFrameProvider* provider);
    void clear() { FItems.clear(); }
    int32_t getCount() const { return static_cast<int32_t>(FItems.size()); }
    const std::shared_ptr<IFrameProvider>& getItem(int32_t index) const { return FItems.at(index); }

    // Remembers the first provider's active index; an empty list keeps the
    // value remembered before.
    void saveActiveFrameIndex();
    // When a non-zero index is remembered, every provider in list order moves
    // to it and refreshes.
    void restoreActiveFrameIndex();

private:
    std::vector<std::shared_ptr<IFrameProvider>> FItems;
    int32_t FSavedActiveFrameIndex = 0;
};

} // namespace qv

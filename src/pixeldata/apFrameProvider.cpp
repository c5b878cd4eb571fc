/*
 * Builds a provider's single-frame output from its source plane set, and keeps a list of providers
 * on one active frame. A source is either viewed or owned. setActiveFrameIndex picks frame 1 ..
 * count, or 0 for none. refresh then copies or processes that frame into frame 1 of the output,
 * which getFrame reads. store repeats this refresh frame by frame and copies each enabled plane
 * into the target. The list saves the first provider's index, and later moves every provider to
 * it.
 */
#include "pixeldata/apFrameProvider.h"

#include <algorithm>

namespace qv {

TStandardFrameProvider::TStandardFrameProvider() : FActiveFramePlanes(std::make_unique<TFramePlanes>(true)) {}

TStandardFrameProvider::~TStandardFrameProvider() = default;

void TStandardFrameProvider::setSourceFramePlanes(TFramePlanes* sourceFramePlanes) {
    // Ownership is dropped only for a different pointer, so a source passed back from
    // getSourceFramePlanes stays alive.
    if (sourceFramePlanes != FOwnedSourceFramePlanes.get()) FOwnedSourceFramePlanes.reset();
    FSourceFramePlanes = sourceFramePlanes;
}

void TStandardFrameProvider::setSourceFramePlanes(std::unique_ptr<TFramePlanes> sourceFramePlanes) {
    // The pointer is read before the move, because the moved-from argument is null afterwards; the
    // move also frees any source owned before.
    FSourceFramePlanes = sourceFramePlanes.get();
    FOwnedSourceFramePlanes = std::move(sourceFramePlanes);
}

int32_t TStandardFrameProvider::getFrameCount() {
    return FSourceFramePlanes != nullptr ? FSourceFramePlanes->getFrameCount() : 0;
}

TPlaneTypeSet TStandardFrameProvider::getEnabledFramePlanes() {
    return FSourceFramePlanes != nullptr ? FSourceFramePlanes->getFramePlanes() : TPlaneTypeSet{};
}

TFrame* TStandardFrameProvider::getFrame(TFrameContainerType planeType) {
    // An emptied output (no source, or failed sizing) has no frame 1, so null is returned.
    if (FActiveFramePlanes->getFrameCount() < 1) return nullptr;
    return FActiveFramePlanes->getFrame(planeType, 1);
}

void TStandardFrameProvider::setActiveFrameIndex(int32_t index) {
    FActiveFrameIndex = (index >= 1 && index <= getFrameCount()) ? index : 0;
}

void TStandardFrameProvider::refresh() {
    TFramePlanes& output = *FActiveFramePlanes;
    if (FSourceFramePlanes == nullptr) {
        output.clear();
        return;
    }
    TFramePlanes& source = *FSourceFramePlanes;
    // Checked again here because the index was checked only against the count at
    // setActiveFrameIndex time, and the source may have changed since.
    const bool hasActiveFrame = FActiveFrameIndex >= 1 && FActiveFrameIndex <= source.getFrameCount();
    // A false setDimensions means the processed size could not be set, so control falls through to
    // the plain copy.
    if (FFrameProcessor &&
        output.setDimensions(source.getFramePlanes(), FFrameProcessor->getOutWidth(source.getWidth()),
                             FFrameProcessor->getOutHeight(source.getHeight()), 1)) {
        if (hasActiveFrame)
            FFrameProcessor->process(source, FActiveFrameIndex, output, 1);
        else
            output.clearFrame(1, FTransparentColorIndex);
        return;
    }
    // No processor, or its output size could not be had: a plain copy. When
    // even that size cannot be had the output is emptied, so that no earlier
    // frame is shown or stored as the active one.
    if (!output.setDimensions(source.getFramePlanes(), source.getWidth(), source.getHeight(), 1)) {
        output.clear();
        return;
    }
    if (hasActiveFrame)
        source.copyFrame(FActiveFrameIndex, output, 1);
    else
        output.clearFrame(1, FTransparentColorIndex);
}

void TStandardFrameProvider::store(TFramePlanes& targetFramePlanes, int32_t firstFrame, int32_t numFrames) {
    const int32_t previousActive = FActiveFrameIndex;
    const int64_t count = getFrameCount();
    // Example: count 5, firstFrame 3, numFrames 10 gives first 3 and last 3 + min(9, 2) = 5.
    // numFrames 0 gives last = first - 1, so no frame is stored. int64 keeps the sums from
    // overflowing.
    const int64_t first = std::min<int64_t>(firstFrame, count);
    const int64_t last = first + std::min<int64_t>(int64_t(numFrames) - 1, count - first);
    const TPlaneTypeSet planes = getEnabledFramePlanes();
    for (int64_t i = first; i <= last; ++i) {
        const int32_t index = static_cast<int32_t>(i);
        // Each frame goes through the same refresh as the shown frame, so processing is applied to
        // the stored frames too.
        setActiveFrameIndex(index);
        refresh();
        for (TFrameContainerType type : kAllPlaneTypes) {
            if (!planes.contains(type)) continue;
            TFrame* output = getFrame(type);
            // The empty entry 0 and absent target planes take nothing.
            TFrame* target = targetFramePlanes.getFrame(type, index);
            if (output != nullptr && target != nullptr) output->copyTo(*target, 0, 0);
        }
    }
    // previousActive was saved before the loop because every pass overwrote FActiveFrameIndex.
    if (numFrames > 1) {
        setActiveFrameIndex(previousActive);
        refresh();
    }
}

void TFrameProviderList::remove(const IFrameProvider* provider) {
    std::erase_if(FItems,
                  [provider](const std::shared_ptr<IFrameProvider>& item) { return item.get() == provider; });
}

void TFrameProviderList::saveActiveFrameIndex() {
    if (!FItems.empty()) FSavedActiveFrameIndex = FItems.front()->getActiveFrameIndex();
}

void TFrameProviderList::restoreActiveFrameIndex() {
    // 0 means nothing was saved, or the first provider had no frame; providers are then left as
    // they are.
    if (FSavedActiveFrameIndex == 0) return;
    for (const auto& provider : FItems) {
        provider->setActiveFrameIndex(FSavedActiveFrameIndex);
        provider->refresh();
    }
}

} // namespace qv

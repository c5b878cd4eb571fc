/*
 * Flattens a list of frame providers into one image. Items are drawn from last to first, so item 0
 * ends on top. The planes form takes one of two routes. When the target has alpha, or the palettes
 * differ, or an index copy would hide pixels, each frame is flattened into a 32-bit bitmap and
 * quantized into the target. Otherwise indexed pixels are copied straight across. Every provider's
 * active frame is saved before and restored after, since flattening moves each through the frames.
 */
#include "document/compose/apFrameFlattener.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "pixeldata/Quantize.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

constexpr auto kColour = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

// The table of colour frame 1 of the provider's source, or null.
const TRGBTable8* rootTable(IFrameProvider& provider) {
    TFramePlanes* source = provider.getSourceFramePlanes();
    return source != nullptr ? source->getRootRGBTablePtr() : nullptr;
}

// Each provider's own active frame: the providers of one list need not
// share one (a floating layer off its frames serves none), and each goes
// back to the frame it served.
std::vector<int32_t> saveActiveFrames(const TFrameProviderList& list) {
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < list.getCount(); ++i)
        frames.push_back(list.getItem(i)->getActiveFrameIndex());
    return frames;
}

void restoreActiveFrames(const TFrameProviderList& list, const std::vector<int32_t>& frames) {
    // Bounded by both counts; refresh after each change makes the provider serve the restored
    // frame.
    for (int32_t i = 0; i < list.getCount() && size_t(i) < frames.size(); ++i) {
        list.getItem(i)->setActiveFrameIndex(frames[size_t(i)]);
        list.getItem(i)->refresh();
    }
}

bool hasOnePalette(IFrameProvider& provider) {
    TFramePlanes* source = provider.getSourceFramePlanes();
    // A provider without source planes does not force the true-colour route.
    if (source == nullptr) return true;
    TFrameContainer* plane = source->getPlane(kColour);
    // Scanned rather than read from the container's flag: frames handed to a
    // provider may have had their tables set one by one.
    return plane == nullptr || plane->scanIfPalettesEqual();
}

// Whether a lower provider has a pixel of the first provider's transparent
// index that is not transparent in its own frame: the index copy would make
// it vanish, since the result takes the first provider's transparent index.
// Every frame each provider serves is looked at; each goes back to its frame.
bool copyWouldHidePixels(const TFrameProviderList& list) {
    const int32_t transparent = list.getItem(0)->getTransparentColorIndex();
    // An index outside 0..255 can't appear in an 8-bit row, so nothing can clash.
    if (transparent < 0 || transparent > 255) return false;
    std::vector<uint8_t> row;
    for (int32_t i = 1; i < list.getCount(); ++i) {
        IFrameProvider& provider = *list.getItem(i);
        // Pixels of that index are transparent in this provider anyway.
        if (provider.getTransparentColorIndex() == transparent) continue;
        const int32_t active = provider.getActiveFrameIndex();
        bool found = false;
        for (int32_t f = 1; f <= provider.getFrameCount() && !found; ++f) {
            provider.setActiveFrameIndex(f);
            provider.refresh();
            const TFrame* frame = provider.getFrame(kColour);
            if (frame == nullptr) continue;
            // A negative width is treated as zero.
            row.resize(size_t(std::max(0, frame->getWidth())));
            for (int32_t y = 0; y < frame->getHeight() && !found; ++y) {
                frame->getPixels(0, y, row.data(), frame->getWidth());
                // For example, with item 0 transparent at 0 and a lower provider transparent at 5,
                // any visible pixel of index 0 in that provider forces the true-colour route.
                found = std::find(row.begin(), row.end(), uint8_t(transparent)) != row.end();
            }
        }
        // The frame is restored before the early return as well.
        provider.setActiveFrameIndex(active);
        provider.refresh();
        if (found) return true;
    }
    return false;
}

} // namespace

bool TFrameFlattener::usesTrueColorRoute(const TFrameProviderList& frameLayers, const TFramePlanes& target) {
    // A target with alpha always takes the true-colour route; an empty list otherwise takes the
    // index route.
    if (target.contains(kAlpha)) return true;
    if (frameLayers.getCount() == 0) return false;
    const TRGBTable8* firstTable = rootTable(*frameLayers.getItem(0));
    for (int32_t i = 0; i < frameLayers.getCount(); ++i) {
        IFrameProvider& provider = *frameLayers.getItem(i);
        if (!hasOnePalette(provider)) return true;
        const TRGBTable8* table = rootTable(provider);
        // One provider with a table and another without counts as differing palettes.
        if ((table == nullptr) != (firstTable == nullptr)) return true;
        if (table != nullptr && !apGlobalDefinitions::rgbTablesEqual(*table, *firstTable)) return true;
    }
    // Pixels are scanned only after all tables agree.
    return copyWouldHidePixels(frameLayers);
}

void TFrameFlattener::flatten(const TFrameProviderList& frameLayers, TBaseBitmap& target,
                              int32_t frameIndex) {
    // Layers are combined over a cleared bitmap, bottom provider first. This form leaves every
    // provider on frameIndex.
    target.fill(TPixelARGB(0));
    for (int32_t i = frameLayers.getCount() - 1; i >= 0; --i) {
        IFrameProvider& provider = *frameLayers.getItem(i);
        provider.setActiveFrameIndex(frameIndex);
        provider.refresh();
        TFrame* colorFrame = provider.getFrame(kColour);
        if (colorFrame == nullptr) continue;
        TFrame* alphaFrame = provider.getFrame(kAlpha);
        std::unique_ptr<TFramePlanes> wrapped = TFramePlanes::createAround(colorFrame, alphaFrame);
        TPlaneTypeSet planes{kColour};
        if (alphaFrame != nullptr) planes.include(kAlpha);
        std::unique_ptr<TBaseBitmap> view =
            wrapped->createBitmapAdapter(1, provider.getTransparentColorIndex(), planes, nullptr, nullptr);
        if (view == nullptr) continue;
        // Combined at the origin at full opacity over the provider's frame size.
        target.combinePixels(0, 0, colorFrame->getWidth(), colorFrame->getHeight(), *view, 0, 0, 255);
    }
}

bool TFrameFlattener::flatten(const TFrameProviderList& frameLayers, TFramePlanes& target, int32_t firstFrame,
                              int32_t frameCount) {
    if (frameLayers.getCount() == 0) return false;
    // Never more frames than the target has.
    frameCount = std::min(frameCount, target.getFrameCount());
    IFrameProvider& first = *frameLayers.getItem(0);

    const std::vector<int32_t> activeFrames = saveActiveFrames(frameLayers);
    if (usesTrueColorRoute(frameLayers, target)) {
        TBaseBitmap work;
        // The work bitmap takes the first provider's frame size.
        if (!work.resize(first.getFrameWidth(), first.getFrameHeight())) return false;
        for (int32_t i = 0; i < frameCount; ++i) {
            work.clear();
            flatten(frameLayers, work, firstFrame + i);
            // Target frames count from 1; for example, firstFrame 3 and frameCount 2 fill target
            // frames 1 and 2 from source frames 3 and 4.
            TFrame* colorFrame = target.getFrame(kColour, i + 1);
            if (colorFrame == nullptr) continue;
            // Index 0 stays free for the fully transparent pixels.
            quantizeBitmap32(work.getBitmap32Adapter(), *colorFrame, target.getFrame(kAlpha, i + 1), 0);
        }
        restoreActiveFrames(frameLayers, activeFrames);
        return true;
    }

    // Cleared to the first provider's transparent index, so pixels no provider covers read as
    // transparent.
    target.clearFrames(first.getTransparentColorIndex());
    for (int32_t i = 0; i < frameCount; ++i) {
        for (int32_t p = frameLayers.getCount() - 1; p >= 0; --p) {
            IFrameProvider& provider = *frameLayers.getItem(p);
            provider.setActiveFrameIndex(firstFrame + i);
            provider.refresh();
            TFrame* colorFrame = provider.getFrame(kColour);
            if (colorFrame == nullptr) continue;
            TFrame* alphaFrame = provider.getFrame(kAlpha);
            std::unique_ptr<TFramePlanes> wrapped = TFramePlanes::createAround(colorFrame, alphaFrame);
            // Set for every provider in turn; item 0 is handled last, so its palette is the one
            // the frame ends with.
            if (TFrame* targetColor = target.getFrame(kColour, i + 1))
                targetColor->setPalette(*colorFrame->getRgbTablePtr(),
                                        TFramePaletteStorageMode::fpsOverrideBackup);
            if (TFrame* targetAlpha = target.getFrame(kAlpha, i + 1);
                targetAlpha != nullptr && alphaFrame != nullptr)
                targetAlpha->setPalette(*alphaFrame->getRgbTablePtr(),
                                        TFramePaletteStorageMode::fpsOverrideBackup);
            // Copies the whole wrapped frame into target frame i + 1 at the origin, passing this
            // provider's transparent index.
            wrapped->copyFrame(1, wrapped->getSizeAsRectangle(), provider.getTransparentColorIndex(), target,
                               i + 1, 0, 0, nullptr);
        }
    }
    restoreActiveFrames(frameLayers, activeFrames);
    return true;
}

} // namespace qv

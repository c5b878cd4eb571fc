/*
 * Implements the pixel-perfect corner rule and the two processors that apply it to a stroke one
 * pixel at a time. Both processors append each new distinct pixel to a window, test the middle of
 * the three newest with isPixelPerfectCorner, drop it if it is a corner, and then trim the window
 * back to two. The plain processor only reports the dropped point through its callback. The bitmap
 * processor also restores that pixel in the frames from the backups and keeps a list of it, so
 * that applyRemovedPixelsToModificationMap can clear its modification bit after the stroke.
 */
#include "tools/apPixelPerfectDrawProcessor.h"

#include <cstdlib>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"

namespace qv {

// Example: a=(0,0), middle=(1,0), c=(1,1) gives l=1, A=0, t=0, B=1, which is a corner. With
// a=(0,0), middle=(1,0), c=(2,0), the first test fails because the x values are 2 apart.
bool isPixelPerfectCorner(TPoint a, TPoint middle, TPoint c) {
    // Outer pixels in a straight run, or two apart on an axis.
    if (std::abs(a.x - c.x) == 2 || std::abs(a.y - c.y) == 2) return false;
    // Going one step out and straight back is no corner: the outer pixels
    // coincide, and dropping the middle would lose a pixel the stroke drew.
    if (a == c) return false;
    const int32_t l = std::abs(a.x - middle.x);
    const int32_t A = std::abs(a.y - middle.y);
    const int32_t t = std::abs(c.x - middle.x);
    const int32_t B = std::abs(c.y - middle.y);
    // Each neighbour must be exactly one step from the middle on one axis only. Since a and c
    // differ by less than 2 on both axes and are not equal, those two steps lie on different axes.
    return l <= 1 && A <= 1 && t <= 1 && B <= 1 && std::abs(l - A) == 1 && std::abs(t - B) == 1;
}

void TPixelPerfectDrawProcessor::processPixel(TPoint position) {
    // Only a repeat of the newest point is skipped; returning to an older point records it again.
    if (!FRecordedPixels.empty() && FRecordedPixels.back() == position) return;
    FRecordedPixels.push_back(position);
    if (FRecordedPixels.size() > 2) {
        // The window holds at most three points here, so only i = 1 is ever tested, and at most
        // one corner goes per call.
        for (size_t i = 1; i + 1 < FRecordedPixels.size(); ++i) {
            const TPoint middle = FRecordedPixels[i];
            if (!isPixelPerfectCorner(FRecordedPixels[i - 1], middle, FRecordedPixels[i + 1])) continue;
            if (FOnPixelPerfectDrawRevertPixel) FOnPixelPerfectDrawRevertPixel(middle);
            FRecordedPixels.erase(FRecordedPixels.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // When no corner was removed, the oldest point goes, and the newest two become the next call's
    // outer pixel and middle.
    if (FRecordedPixels.size() > 2) FRecordedPixels.erase(FRecordedPixels.begin());
}

TBitmapPixelPerfectDrawProcessor::TBitmapPixelPerfectDrawProcessor(TBooleanMap& modificationMap)
    : FModificationMap(modificationMap) {}

void TBitmapPixelPerfectDrawProcessor::processPixel(TFrame* destColorFrame, TFrame* destAlphaFrame,
                                                    TPoint position, const TFrame* backupColorFrame,
                                                    const TFrame* backupAlphaFrame) {
    // The bit is read before the caller paints this pixel, so it tells whether the pixel was
    // already marked when this point reached it.
    if (!FRecordedPixels.empty() && FRecordedPixels.back().position == position) return;
    // getValue reads a position outside the map as not modified.
    FRecordedPixels.push_back(
        TRecordedPixel::create(position, FModificationMap.getValue(position.x, position.y)));
    if (FRecordedPixels.size() > 2) {
        for (size_t i = 1; i + 1 < FRecordedPixels.size(); ++i) {
            const TRecordedPixel middle = FRecordedPixels[i];
            // A middle that was already marked keeps its paint and its bit; it is trimmed from the
            // window at the end of this call without being removed.
            if (middle.previouslyModified) continue;
            if (!isPixelPerfectCorner(FRecordedPixels[i - 1].position, middle.position,
                                      FRecordedPixels[i + 1].position))
                continue;
            const TPoint p = middle.position;
            if (destColorFrame != nullptr && backupColorFrame != nullptr)
                destColorFrame->setPixel(p.x, p.y, backupColorFrame->getPixel(p.x, p.y));
            if (destAlphaFrame != nullptr && backupAlphaFrame != nullptr)
                destAlphaFrame->setPixel(p.x, p.y, backupAlphaFrame->getPixel(p.x, p.y));
            FRemovedPixels.push_back(middle);
            FRecordedPixels.erase(FRecordedPixels.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (FRecordedPixels.size() > 2) FRecordedPixels.erase(FRecordedPixels.begin());
}

// Run after the stroke; reset does not empty the removed list, so calling this again clears the
// same positions again.
void TBitmapPixelPerfectDrawProcessor::applyRemovedPixelsToModificationMap() {
    for (const TRecordedPixel& pixel : FRemovedPixels)
        FModificationMap.clearValue(pixel.position.x, pixel.position.y);
}

} // namespace qv

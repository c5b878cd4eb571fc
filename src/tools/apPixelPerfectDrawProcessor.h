#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/apPlatformTypes.h"

namespace qv {

class TBooleanMap;
class TFrame;

// A pixel of the pixel-perfect window with the modification bit it had
// before the stroke painted it.
struct TRecordedPixel {
    TPoint position;
    bool previouslyModified = false;

    static TRecordedPixel create(TPoint position, bool previouslyModified) {
        return TRecordedPixel{position, previouslyModified};
    }
    friend bool operator==(const TRecordedPixel&, const TRecordedPixel&) = default;
};

// Shared rule of the pixel-perfect processors: the middle of three
// consecutive pixels is an L corner when it touches both neighbours
// orthogonally and the neighbours touch each other diagonally.
bool isPixelPerfectCorner(TPoint a, TPoint middle, TPoint c);

// Removes the L corners of a one-pixel stroke from a stream of points. It
// keeps a window of the two newest distinct points; each point is judged
// once, as the middle of the three newest, and a point taken out is reported
// through the callback. The caller paints the points itself.
class TPixelPerfectDrawProcessor {
public:
    using TOnPixelPerfectDrawRevertPixel = std::function<void(TPoint position)>;

    void reset() { FRecordedPixels.clear(); }
    void processPixel(TPoint position);

    const std::vector<TPoint>& getRecordedPixels() const { return FRecordedPixels; }
    // Told of each point taken out.
    void setOnPixelPerfectDrawRevertPixel(TOnPixelPerfectDrawRevertPixel handler) {
        FOnPixelPerfectDrawRevertPixel = std::move(handler);
    }

private:
    TOnPixelPerfectDrawRevertPixel FOnPixelPerfectDrawRevertPixel;
    std::vector<TPoint> FRecordedPixels;
};

// The same rule while the pixels are being painted: a corner is taken back
// out of the frames from their stroke-start backups, unless the pixel had
// been modified before the stroke reached it (then it belongs to an earlier
// part of the stroke and stays).
class TBitmapPixelPerfectDrawProcessor {
public:
    // The map is the project's modification map; it must outlive the processor.
    explicit TBitmapPixelPerfectDrawProcessor(TBooleanMap& modificationMap);

    // Empties the window; the removed pixels stay listed.
    void reset() { FRecordedPixels.clear(); }
    // Called before the pixel at position is painted. Either alpha frame may
    // be null; the alpha pixel is restored only when both are given.
    void processPixel(TFrame* destColorFrame, TFrame* destAlphaFrame, TPoint position,
                      const TFrame* backupColorFrame, const TFrame* backupAlphaFrame);
    // Clears the modification bit of every removed pixel inside the map.
    void applyRemovedPixelsToModificationMap();

    const std::vector<TRecordedPixel>& getRecordedPixels() const { return FRecordedPixels; }
    const std::vector<TRecordedPixel>& getRemovedPixels() const { return FRemovedPixels; }

private:
    std::vector<TRecordedPixel> FRecordedPixels;
    std::vector<TRecordedPixel> FRemovedPixels;
    TBooleanMap& FModificationMap;
};

} // namespace qv

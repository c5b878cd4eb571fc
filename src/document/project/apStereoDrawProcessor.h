#pragma once

#include <cstdint>

#include "core/apRectangle.h"
#include "document/project/apStereoDrawSettings.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBaseBitmap;
class TBooleanMap;
class TFrame;
class TProject;

// Side-by-side stereo pictures: the canvas is split at the base offset into a
// left and a right image. A change in the left image is copied into the right
// image shifted by base offset plus offset delta (or, in clone mode, the left
// pixels from before the change are cloned there), and the two halves can be
// shown as a red-blue anaglyph or line-interleaved for a 3D display. Each
// project owns one.
//
// The base offset comes from project files: one below 0 or at or beyond the
// canvas width splits nothing (no copy, no 3D view); 0 means "not set yet"
// and becomes the middle of the canvas at initialize.
class TStereoDrawProcessor {
public:
    TStereoDrawProcessor();

    TStereoDrawSettings getSettings() const { return FSettings; }
    void setSettings(const TStereoDrawSettings& settings) { FSettings = settings; }
    // Remembers the project; a base offset of 0 becomes the canvas width / 2.
    void initialize(TProject* project);
    // Where the copy of a pixel lands, relative to it; 64-bit as the two
    // values come from a project file.
    int64_t getXShift() const { return int64_t(FSettings.baseOffset) + FSettings.offsetDelta; }
    // The base offset splits the canvas into two non-empty images.
    bool hasValidSplit() const;

    // The source (left image) and target (right image) of a change: the part
    // of the area left of the base offset, and where it is copied to; both
    // clipped to the canvas, so that they have the same size. Empty when
    // nothing is copied.
    void getCopyAreas(const TRectangle& modifiedArea, TRectangle& source, TRectangle& target) const;
    // The area joined with its source and target; an empty area stays empty.
    TRectangle recalculateRequiredSize(const TRectangle& modifiedArea) const;
    TRectangle getLeftImageArea(const TRectangle& modifiedArea) const;
    TRectangle getRightImageArea(const TRectangle& modifiedArea) const;
    // Whether the area, or its twin in the other image, meets the viewport.
    bool isAreaWithinCanvasViewPort(const TRectangle& areaOfProjectToRender,
                                    const TRectangle& viewPortProject) const;

    // Copies the pixels marked in the modification map (all pixels of the
    // area without a map) from the left image to the right one; in clone
    // mode the source area first gets its pixels from before the change back
    // from the project's backup frames, and those go to the right image.
    void applyStereoDrawingAsCopy(TFrame* colorFrame, TFrame* alphaFrame, const TBooleanMap* modificationMap,
                                  const TRectangle& modifiedArea) const;

    // The 3D view of a rendered area. sourceBitmap holds the composed
    // picture with its columns at project x and its rows at project y minus
    // destViewPortSourceOrigin.y; sourceArea is the project area that was
    // composed. Project pixel (sourceArea.left, sourceArea.top) lands on the
    // canvas at destination, every pixel a pixelWidth x pixelHeight block,
    // clipped to destinationViewPort and the canvas. The left image shows
    // the anaglyph (or, for the 3D display, the left image on even canvas
    // rows and the right image on odd ones); the right image shows the left
    // one again in clone mode and is cleared to 0 otherwise.
    void render3dImageToCanvas(const TBaseBitmap& sourceBitmap, const TRectangle& sourceArea,
                               TBaseBitmap& canvas, TPoint destination, int32_t pixelWidth,
                               int32_t pixelHeight, const TRectangle& destinationViewPort,
                               TPoint destViewPortSourceOrigin) const;

    // One anaglyph pixel from the left and the right image's pixels.
    static TPixelARGB anaglyphPixel(TPixelARGB left, TPixelARGB right);
    TProject* getProject() const { return FProject; }
    void setProject(TProject* value) { FProject = value; }

private:
    int32_t projectWidth() const;
    int32_t projectHeight() const;
    TStereoDrawSettings FSettings;
    TProject* FProject = nullptr;
};

// Installs the stereo draw processor every project owns, its mode queries
// and the stereo copy of the canvas modification processing. Start-up calls
// it once; other factories and services already installed stay.
void registerStereoDrawProjectPart();

} // namespace qv

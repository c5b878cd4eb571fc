/*
 * Splits the canvas at FSettings.baseOffset into a left and a right image and copies what changes
 * in the left image into the right one, shifted by getXShift(). It can also draw both images as
 * one 3D picture: an anaglyph, or alternate canvas rows for each eye. getCopyAreas works out the
 * matching source and target rectangles, clipped to the canvas, and both recalculateRequiredSize
 * and applyStereoDrawingAsCopy use it. All the geometry is done in TStereoSpan's 64-bit values and
 * is turned back into 32-bit rectangles only once it lies inside the canvas. Every method that
 * reads the canvas size goes through FProject and treats a missing project as a canvas of width
 * and height 0. registerStereoDrawProjectPart plugs these into the project factories and the
 * canvas modification services.
 */
#include "document/project/apStereoDrawProcessor.h"

#include <algorithm>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// A rectangle in 64 bits, so that offsets from a project file cannot wrap.
struct TStereoSpan {
    // Rectangles with zero or negative width or height count as empty, so clip can leave right
    // below left and isEmpty still holds.
    int64_t left, top, right, bottom; // right and bottom exclusive

    static TStereoSpan of(const TRectangle& r) {
        return {r.left, r.top, int64_t(r.left) + r.width, int64_t(r.top) + r.height};
    }
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Intersects with the rectangle [l, r) x [t, b); clipping an empty span keeps it empty.
    void clip(int64_t l, int64_t t, int64_t r, int64_t b) {
        left = std::max(left, l);
        top = std::max(top, t);
        right = std::min(right, r);
        bottom = std::min(bottom, b);
    }
    // Only for spans inside the canvas, whose values fit 32 bits.
    TRectangle toRectangle() const {
        if (isEmpty()) return TRectangle{};
        return TRectangle::fromValues(int32_t(left), int32_t(top), int32_t(right - left),
                                      int32_t(bottom - top));
    }
    // Half-open overlap test: spans that only touch at an edge do not meet.
    bool meets(const TStereoSpan& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

} // namespace

// A baseOffset of 0 marks the split as unset, so initialize can place it later.
TStereoDrawProcessor::TStereoDrawProcessor() {
    FSettings.baseOffset = 0;
    FSettings.offsetDelta = 0;
    FSettings.mode = TStereoDrawMode::tdmNone;
    FSettings.displayMode = TStereoDraw3dDisplayMode::tddNone;
    FSettings.showRulers = true;
    FSettings.rulerColor = TColorBGR(0x00FF00);
}

void TStereoDrawProcessor::initialize(TProject* project) {
    FProject = project;
    // Only an unset split takes the default: a 320-pixel-wide project gets a baseOffset of 160. A
    // split that is already set is kept.
    if (FSettings.baseOffset == 0 && project != nullptr) FSettings.baseOffset = project->getWidth() / 2;
}

int32_t TStereoDrawProcessor::projectWidth() const {
    return FProject != nullptr ? FProject->getWidth() : 0;
}

int32_t TStereoDrawProcessor::projectHeight() const {
    return FProject != nullptr ? FProject->getHeight() : 0;
}

// The split must lie strictly inside the canvas, so each image is at least one column wide.
// Without a project the width is 0, so this is always false.
bool TStereoDrawProcessor::hasValidSplit() const {
    return FSettings.baseOffset > 0 && FSettings.baseOffset < projectWidth();
}

void TStereoDrawProcessor::getCopyAreas(const TRectangle& modifiedArea, TRectangle& source,
                                        TRectangle& target) const {
    // Both outputs start empty, and every early return leaves them empty.
    source = TRectangle{};
    target = TRectangle{};
    if (modifiedArea.isEmpty() || !hasValidSplit()) return;
    const int64_t shift = getXShift();
    TStereoSpan from = TStereoSpan::of(modifiedArea);
    // The source can only be the left image, [0, baseOffset), within the canvas height.
    from.clip(0, 0, FSettings.baseOffset, projectHeight());
    if (from.isEmpty()) return;
    // With baseOffset 100, canvas width 200 and a shift of 100, a modified area spanning x 90..110
    // is clipped to 90..100 and its target is 190..200.
    TStereoSpan to{from.left + shift, from.top, from.right + shift, from.bottom};
    to.clip(0, 0, projectWidth(), projectHeight());
    if (to.isEmpty()) return;
    // What the canvas cut off the target is cut off the source as well.
    from.left = to.left - shift;
    from.right = to.right - shift;
    // After this trim, source and target have the same width and height, so the copy can go row
    // for row.
    source = from.toRectangle();
    target = to.toRectangle();
}

// The area a modification touches, grown to cover both the left pixels it reads and the right
// pixels it writes.
TRectangle TStereoDrawProcessor::recalculateRequiredSize(const TRectangle& modifiedArea) const {
    if (modifiedArea.isEmpty()) return TRectangle{};
    TRectangle result = modifiedArea;
    TRectangle source, target;
    getCopyAreas(modifiedArea, source, target);
    if (!source.isEmpty()) result.include(source);
    if (!target.isEmpty()) result.include(target);
    return result;
}

TRectangle TStereoDrawProcessor::getLeftImageArea(const TRectangle& modifiedArea) const {
    TStereoSpan span = TStereoSpan::of(modifiedArea);
    // Only the columns are clipped, to the left image; the rows stay those of the area. A negative
    // baseOffset counts as 0, which gives an empty rectangle.
    span.clip(0, modifiedArea.top, std::max(FSettings.baseOffset, 0),
              int64_t(modifiedArea.top) + modifiedArea.height);
    return span.toRectangle();
}

TRectangle TStereoDrawProcessor::getRightImageArea(const TRectangle& modifiedArea) const {
    TStereoSpan span = TStereoSpan::of(modifiedArea);
    span.clip(std::max(FSettings.baseOffset, 0), modifiedArea.top, projectWidth(),
              int64_t(modifiedArea.top) + modifiedArea.height);
    return span.toRectangle();
}

// True when the area overlaps the view port, or when its twin in the other image does, since
// drawing in one image shows up in the other.
bool TStereoDrawProcessor::isAreaWithinCanvasViewPort(const TRectangle& areaOfProjectToRender,
                                                      const TRectangle& viewPortProject) const {
    const TStereoSpan area = TStereoSpan::of(areaOfProjectToRender);
    const TStereoSpan viewPort = TStereoSpan::of(viewPortProject);
    if (area.isEmpty() || viewPort.isEmpty()) return false;
    if (area.meets(viewPort)) return true;
    const int64_t base = FSettings.baseOffset;
    // An area that starts left of the split is taken to be in the left image, so its twin is
    // baseOffset to the right; any other area is moved baseOffset to the left.
    const int64_t shift = area.left < base ? base : -base;
    const TStereoSpan twin{area.left + shift, area.top, area.right + shift, area.bottom};
    return twin.meets(viewPort);
}

void TStereoDrawProcessor::applyStereoDrawingAsCopy(TFrame* colorFrame, TFrame* alphaFrame,
                                                    const TBooleanMap* modificationMap,
                                                    const TRectangle& modifiedArea) const {
    // The source is copied before anything is written, because the target rectangle lies in the
    // same frame.
    if (colorFrame == nullptr || FProject == nullptr) return;
    TRectangle source, target;
    getCopyAreas(modifiedArea, source, target);
    if (source.isEmpty()) return;
    // The frames may be smaller than the canvas (a layer being resized).
    const auto fits = [&](const TFrame* frame) {
        return frame != nullptr && frame->getWidth() >= projectWidth() &&
               frame->getHeight() >= projectHeight();
    };
    if (!fits(colorFrame)) return;
    // An alpha frame that is too small is skipped, and only the colour is copied.
    if (alphaFrame != nullptr && !fits(alphaFrame)) alphaFrame = nullptr;

    // Clone mode: the left image gets its pixels from before the stroke
    // back, once for the whole source area; those go to the right image.
    if (FSettings.mode == TStereoDrawMode::tdmClone) {
        auto restore = [&](TFrame* frame, TFrameContainerType plane) {
            const TFrame* backup = FProject->getPlaneBackupFrame(plane);
            // The backup frame of the plane must cover the canvas as well; otherwise that plane is
            // not restored.
            if (frame == nullptr || !fits(backup)) return;
            std::vector<uint8_t> row(size_t(source.width));
            for (int32_t y = source.top; y < source.top + source.height; ++y) {
                backup->getPixels(source.left, y, row.data(), source.width);
                frame->setPixels(source.left, y, row.data(), source.width);
            }
        };
        restore(colorFrame, TFrameContainerType::fctIndexedColor);
        restore(alphaFrame, TFrameContainerType::fctAlpha);
    }

    // With no modification map, every pixel of the row is copied.
    std::vector<uint8_t> mask(size_t(source.width), uint8_t(1));
    std::vector<uint8_t> row(size_t(source.width));
    for (int32_t k = 0; k < source.height; ++k) {
        const int32_t y = source.top + k;
        if (modificationMap != nullptr) {
            std::fill(mask.begin(), mask.end(), uint8_t(0));
            // Rows the map does not cover keep an all-zero mask, so nothing is copied on them.
            if (modificationMap->getWidth() >= source.left + source.width && modificationMap->getHeight() > y)
                modificationMap->getAsBytes(source.left, y, source.width, mask.data());
        }
        colorFrame->getPixels(source.left, y, row.data(), source.width);
        // Each row of the source is read whole before it is written at target.left.
        colorFrame->setPixels(target.left, y, row.data(), target.width, mask.data());
        if (alphaFrame != nullptr) {
            alphaFrame->getPixels(source.left, y, row.data(), source.width);
            alphaFrame->setPixels(target.left, y, row.data(), target.width, mask.data());
        }
    }
}

// The left eye gives the green and blue channels and the right eye gives red. A pixel with alpha 0
// on both sides is returned unchanged.
TPixelARGB TStereoDrawProcessor::anaglyphPixel(TPixelARGB left, TPixelARGB right) {
    const bool hasLeft = left.alpha() != 0;
    const bool hasRight = right.alpha() != 0;
    if (!hasLeft && !hasRight) return left;
    // A pixel seen by one eye only keeps half its alpha: 255 becomes 127.
    if (hasLeft && !hasRight) return TPixelARGB::fromChannels(left.alpha() / 2, 0, left.green(), left.blue());
    if (!hasLeft) return TPixelARGB::fromChannels(right.alpha() / 2, right.red(), 0, 0);
    // The sum of the halves: two opaque pixels stay nearly opaque (254).
    return TPixelARGB::fromChannels(left.alpha() / 2 + right.alpha() / 2, right.red(), left.green(),
                                    left.blue());
}

void TStereoDrawProcessor::render3dImageToCanvas(const TBaseBitmap& sourceBitmap,
                                                 const TRectangle& sourceArea, TBaseBitmap& canvas,
                                                 TPoint destination, int32_t pixelWidth, int32_t pixelHeight,
                                                 const TRectangle& destinationViewPort,
                                                 TPoint destViewPortSourceOrigin) const {
    // Each source pixel becomes a block of pixelWidth x pixelHeight canvas pixels, starting at
    // destination.
    if (!hasValidSplit() || sourceArea.isEmpty() || pixelWidth < 1 || pixelHeight < 1) return;
    const int64_t width = projectWidth();
    const int64_t base = FSettings.baseOffset;
    // The source must hold whole rows of the picture.
    if (sourceBitmap.getWidth() < width) return;
    TStereoSpan clip = TStereoSpan::of(destinationViewPort);
    clip.clip(0, 0, canvas.getWidth(), canvas.getHeight());
    if (clip.isEmpty()) return;

    // Both eyes are combined only when the area starts in the left image and the right image is at
    // least as wide as the left. This keeps base + x inside the row for every x below base.
    const bool pair = sourceArea.left < base && 2 * base <= width;
    const bool interleaved = FSettings.displayMode == TStereoDraw3dDisplayMode::tdd3dDisplay;
    const bool clone = FSettings.mode == TStereoDrawMode::tdmClone;
    const int64_t firstX = std::max<int64_t>(sourceArea.left, 0);
    const int64_t endX = std::min<int64_t>(int64_t(sourceArea.left) + sourceArea.width, width);
    if (firstX >= endX) return;

    std::vector<TPixelARGB> row(static_cast<size_t>(width));
    std::vector<TPixelARGB> out;
    for (int64_t y = sourceArea.top; y < int64_t(sourceArea.top) + sourceArea.height; ++y) {
        // destViewPortSourceOrigin.y maps project rows to rows of sourceBitmap. Rows outside the
        // bitmap are skipped.
        const int64_t sourceRow = y - destViewPortSourceOrigin.y;
        if (sourceRow < 0 || sourceRow >= sourceBitmap.getHeight()) continue;
        sourceBitmap.getPixels(0, int32_t(sourceRow), int32_t(width), row.data());
        // Canvas rows blockTop .. blockTop + pixelHeight - 1 all show source row y, clipped to the
        // view port.
        const int64_t blockTop = int64_t(destination.y) + (y - sourceArea.top) * pixelHeight;
        for (int64_t canvasY = std::max(blockTop, clip.top);
             canvasY < std::min(blockTop + pixelHeight, clip.bottom); ++canvasY) {
            // In interleaved display, odd canvas rows show the right eye and even rows show the
            // left eye.
            const bool rightEye = interleaved && (canvasY & 1) != 0;
            // The canvas columns of the area on this row, clipped.
            const int64_t canvasLeft = int64_t(destination.x) + (firstX - sourceArea.left) * pixelWidth;
            const int64_t from = std::max(canvasLeft, clip.left);
            const int64_t to = std::min(canvasLeft + (endX - firstX) * pixelWidth, clip.right);
            if (from >= to) continue;
            out.resize(size_t(to - from));
            bool any = false;
            for (int64_t cx = from; cx < to; ++cx) {
                // Integer division maps the canvas column back to its source pixel. With
                // pixelWidth 3 and canvasLeft 10, cx 16 reads firstX + 2.
                const int64_t x = firstX + (cx - canvasLeft) / pixelWidth;
                TPixelARGB& pixel = out[size_t(cx - from)];
                if (x < base) {
                    if (!pair)
                        pixel = row[size_t(x)];
                    else if (interleaved)
                        pixel = rightEye ? row[size_t(base + x)] : row[size_t(x)];
                    else
                        pixel = anaglyphPixel(row[size_t(x)], row[size_t(base + x)]);
                } else {
                    // In clone mode the right image repeats the left one: the modulo keeps the
                    // index below base, and hasValidSplit has made base at least 1. Outside clone
                    // mode this part is drawn fully transparent.
                    pixel = clone ? row[size_t((x - base) % base)] : TPixelARGB(0);
                }
                any = true;
            }
            if (any) canvas.setPixels(int32_t(from), int32_t(canvasY), int32_t(to - from), out.data());
        }
    }
}

// ---------------------------------------------------------------------------
// The project's part

namespace {

// The part is created for one project and is freed by the deleter that comes with the pointer.
TProjectPartPtr<TStereoDrawProcessor> createProjectStereoDrawProcessor(TProject& project) {
    auto* processor = new TStereoDrawProcessor();
    processor->setProject(&project);
    return TProjectPartPtr<TStereoDrawProcessor>(processor, [](TStereoDrawProcessor* part) { delete part; });
}

bool isProjectStereoDrawingEnabled(const TStereoDrawProcessor& processor) {
    return processor.getSettings().mode != TStereoDrawMode::tdmNone;
}

bool isProjectStereoDrawingSmartCopyEnabled(const TStereoDrawProcessor& processor) {
    return processor.getSettings().mode == TStereoDrawMode::tdmSmartCopy;
}

void applyProjectStereoDrawingAsCopy(TStereoDrawProcessor& processor, TFrame* colorFrame, TFrame* alphaFrame,
                                     const TBooleanMap* modificationMap, const TRectangle& modifiedArea,
                                     bool /*updateBackupData*/) {
    processor.applyStereoDrawingAsCopy(colorFrame, alphaFrame, modificationMap, modifiedArea);
}

TRectangle recalculateProjectStereoRequiredSize(TStereoDrawProcessor& processor,
                                                const TRectangle& modifiedArea) {
    return processor.recalculateRequiredSize(modifiedArea);
}

} // namespace

void registerStereoDrawProjectPart() {
    // The current factories and services are read, changed and written back, so the entries set
    // elsewhere stay in place.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createStereoDrawProcessor = &createProjectStereoDrawProcessor;
    factories.isStereoDrawingEnabled = &isProjectStereoDrawingEnabled;
    factories.isStereoDrawingSmartCopyEnabled = &isProjectStereoDrawingSmartCopyEnabled;
    setProjectPartFactories(factories);
    TCanvasModificationServices services = getCanvasModificationServices();
    services.applyStereoDrawingAsCopy = &applyProjectStereoDrawingAsCopy;
    services.recalculateRequiredSize = &recalculateProjectStereoRequiredSize;
    setCanvasModificationServices(services);
}

} // namespace qv

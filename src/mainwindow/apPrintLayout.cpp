/*
 * Works out how animation frames fit on printed sheets and prints them. updateLayoutInfo derives
 * frame size, frames per page and page count from the dialog's request. placeFrames assigns each
 * frame a sheet and a position, row by row with kFrameGap between neighbours. Both use the same
 * gap and minimum width, so the page count shown matches the placement. TFramePrinter composes
 * each frame over the background fill and hands it to a print surface at those positions.
 */
#include "mainwindow/apPrintLayout.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/apGlobalDefinitions.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFrameExport.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// Clamps to low..kMaxFrameSize, so both a zero width and a huge one yield a usable size.
int32_t clampPrintSize(int64_t size, int64_t low) {
    return int32_t(std::clamp<int64_t>(size, low, TPrintLayout::kMaxFrameSize));
}

// The work pixel laid over the opaque fill colour.
TPixelARGB overFill(TPixelARGB pixel, TPixelARGB fill) {
    const uint32_t a = pixel.alpha();
    if (a == 255) return pixel;
    // Rounds to nearest. For example, with alpha 128, white over black gives (255×128 + 127) / 255
    // = 128.
    auto mix = [a](uint32_t top, uint32_t bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
    return TPixelARGB::fromChannels(255, int32_t(mix(pixel.red(), fill.red())),
                                    int32_t(mix(pixel.green(), fill.green())),
                                    int32_t(mix(pixel.blue(), fill.blue())));
}

TPrintResult refused(TPrintResult result) {
    result.errorKey = "STRING_CONST.dlgPrint.error.printerRefused";
    return result;
}

} // namespace

TPrintLayoutInfo TPrintLayout::updateLayoutInfo(const TPrintLayoutRequest& request) {
    TPrintLayoutInfo info;
    const TPrintPageSetup& page = request.page;
    // Returns an info with valid false when there is no printable area or the project has no size.
    if (!page.hasPrintableArea() || request.projectWidth <= 0 || request.projectHeight <= 0) return info;
    const int64_t printableWidth = page.printableWidth();
    const int64_t printableHeight = page.printableHeight();
    int64_t width = 0;
    switch (request.sizing) {
    case TPrintSizing::psByWidth:
        // Widths are in hundredths of a millimetre, as the ×100 here and the ÷100 in sizeText
        // show.
        width = int64_t(request.imageWidthMm) * 100;
        break;
    case TPrintSizing::psByResolution:
        // Whole millimetres of the project width at the given dpi. For example, 640 px at 300 dpi
        // gives 54.19, truncated to 54 mm, stored as 5400. A dpi below 1 is treated as 1.
        width = int64_t(std::trunc(double(request.projectWidth) / std::max(request.dpi, 1) * 25.4)) * 100;
        break;
    case TPrintSizing::psByFramesPerRow:
        width = int64_t(std::trunc(double(printableWidth) / std::max(request.framesPerRow, 1) - kFrameGap));
        break;
    }
    // Margins that leave less than a gap per frame would give no width at
    // all, and the frames per page would divide by zero.
    info.frameWidth = clampPrintSize(width, kMinFrameWidth);
    // Keeps the project's aspect ratio. For example, 640×480 at width 5400 gives height 4050.
    info.frameHeight =
        clampPrintSize(int64_t(request.projectHeight) * info.frameWidth / request.projectWidth, 1);
    // As many frames as the placement puts on a sheet: whole columns and
    // rows with a gap between two (none after the last), at least one each.
    const int64_t columns =
        std::max<int64_t>(1, (printableWidth + kFrameGap) / (info.frameWidth + kFrameGap));
    const int64_t rows = std::max<int64_t>(1, (printableHeight + kFrameGap) / (info.frameHeight + kFrameGap));
    info.framesPerPage = int32_t(std::min<int64_t>(columns * rows, INT32_MAX));
    const int64_t frames = int64_t(request.lastFrame) - request.firstFrame;
    // Rounds up the frame count, which is frames + 1. For example, frames 1..10 with 4 per page
    // give (9 + 4) / 4 = 3 pages; a reversed range gives 0.
    info.numPages = frames < 0 ? 0 : int32_t((frames + info.framesPerPage) / info.framesPerPage);
    info.valid = true;
    return info;
}

std::vector<TPrintPlacement> TPrintLayout::placeFrames(const TPrintPageSetup& page, int32_t frameWidth,
                                                       int32_t frameHeight, int32_t firstFrame,
                                                       int32_t lastFrame) {
    std::vector<TPrintPlacement> placements;
    if (!page.hasPrintableArea() || firstFrame > lastFrame) return placements;
    const int64_t left = page.marginLeft;
    const int64_t top = page.marginTop;
    const int64_t right = int64_t(page.pageWidth) - page.marginRight;
    const int64_t bottom = int64_t(page.pageHeight) - page.marginBottom;
    // Uses the same minimum sizes as the layout and the printer, so positions match the drawn
    // sizes.
    const int64_t width = std::max(frameWidth, kMinFrameWidth);
    const int64_t height = std::max(frameHeight, 1);
    int64_t x = left, y = top;
    int32_t sheet = 0;
    placements.reserve(size_t(int64_t(lastFrame) - firstFrame + 1));
    for (int32_t frame = firstFrame; frame <= lastFrame; ++frame) {
        placements.push_back(TPrintPlacement{frame, sheet, int32_t(x), int32_t(y)});
        x += width + kFrameGap;
        // Wraps to a new row when the next frame would cross the right margin; the first frame of
        // a row is placed even when it is wider than the area.
        if (x + width > right) {
            x = left;
            y += height + kFrameGap;
            // The first row of a sheet stays, however tall its frames.
            if (y + height > bottom) {
                y = top;
                ++sheet;
            }
        }
    }
    return placements;
}

std::string TPrintLayout::sizeText(int64_t width, int64_t height) {
    return std::to_string(width / 100) + " x " + std::to_string(height / 100);
}

// A colour background is made opaque. A palette-index background takes its RGB from the root table
// of the active layer with frames. Anything else, including a missing table or an index outside
// 0..255, gives opaque white.
TPixelARGB TFramePrinter::getFillColor(const TProject& project) {
    const TProjectLayerStack& stack = project.getLayerStack();
    if (stack.backGroundMode == TLayerBackgroundMode::lbmColor)
        return TPixelARGB(0xFF000000u | (stack.backgroundColor & 0xFFFFFFu));
    if (stack.backGroundMode == TLayerBackgroundMode::lbmPaletteIndex && stack.backgroundColorIndex >= 0 &&
        stack.backgroundColorIndex <= 255) {
        const TProjectLayer* layer = stack.getActiveLayerWithFrames();
        if (layer != nullptr && layer->getFramePlanes() != nullptr)
            if (const TRGBTable8* table = layer->getFramePlanes()->getRootRGBTablePtr()) {
                const TRGBTableEntry& e = (*table)[size_t(stack.backgroundColorIndex)];
                return TPixelARGB::fromChannels(255, e.red, e.green, e.blue);
            }
    }
    return TPixelARGB(0xFFFFFFFFu);
}

bool TFramePrinter::renderFrame(TProject& project, int32_t frameIndex, std::vector<TPixelARGB>& pixels) {
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    if (width <= 0 || height <= 0) return false;
    TBaseBitmap work;
    if (!work.resize(width, height)) return false;
    try {
        // Running out of memory for the pixel buffer becomes a false result instead of an
        // exception.
        pixels.assign(size_t(width) * size_t(height), TPixelARGB(0));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::vector<TProjectLayer*> layers =
        TFrameExport::getLayers(project, TFrameLayerSelection::flsVisible);
    if (!TFrameExport::renderFlattenedFrame(project, layers, frameIndex, true, false, work)) return false;
    const TPixelARGB fill = getFillColor(project);
    // Copies the flattened frame row by row into the buffer and makes every pixel opaque over the
    // fill colour.
    for (int32_t y = 0; y < height; ++y) {
        TPixelARGB* row = pixels.data() + size_t(y) * size_t(width);
        work.getPixels(0, y, width, row);
        for (int32_t x = 0; x < width; ++x)
            row[x] = overFill(row[x], fill);
    }
    return true;
}

TPrintResult TFramePrinter::print(TProject& project, const TPrintJob& job, IPrintSurface& surface,
                                  const std::function<bool()>& stopRequested) {
    TPrintResult result;
    // Clamps the job's range to 1..frame count; an empty range leaves no placements and returns a
    // result without error.
    const int32_t first = std::max(job.firstFrame, 1);
    const int32_t last = std::min(job.lastFrame, project.getFrameCount());
    const std::vector<TPrintPlacement> placements =
        TPrintLayout::placeFrames(job.page, job.frameWidth, job.frameHeight, first, last);
    if (placements.empty()) return result;
    // The pictures are made before anything is printed: a frame that cannot
    // be composed prints nothing.
    std::vector<TPixelARGB> pixels;
    // Composes the first frame before the surface is touched, so a failure here prints nothing.
    if (!renderFrame(project, first, pixels)) {
        result.errorKey = "STRING_CONST.000D";
        return result;
    }
    const int32_t width = project.getWidth();
    const int32_t height = project.getHeight();
    for (int32_t copy = 0; copy < std::max(job.copies, 1); ++copy) {
        // Each copy after the first starts on a fresh sheet; a refused page ends the job with the
        // printer-refused key.
        if (copy > 0 && !surface.newPage()) return refused(result);
        int32_t sheet = 0;
        for (const TPrintPlacement& placement : placements) {
            if (placement.page != sheet) {
                if (!surface.newPage()) return refused(result);
                sheet = placement.page;
            }
            // The first copy reuses the picture already made for the first frame; every other
            // placement is composed again into the same buffer.
            if ((copy > 0 || placement.frameIndex != first) &&
                !renderFrame(project, placement.frameIndex, pixels)) {
                result.errorKey = "STRING_CONST.000D";
                return result;
            }
            if (!surface.drawFrame(pixels.data(), width, height, placement.x, placement.y,
                                   std::max(job.frameWidth, TPrintLayout::kMinFrameWidth),
                                   std::max(job.frameHeight, 1)))
                return refused(result);
        }
        ++result.copiesPrinted;
        // Stopping is checked only after a whole copy, so a started copy always finishes.
        if (stopRequested && stopRequested()) break;
    }
    return result;
}

} // namespace qv

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/apColorTypes.h"

namespace qv {

class TProject;

// A sheet of paper and its margins, all in 1/100 mm. The default is A4 with
// 25 mm margins.
struct TPrintPageSetup {
    int32_t pageWidth = 21000;
    int32_t pageHeight = 29700;
    int32_t marginLeft = 2500;
    int32_t marginTop = 2500;
    int32_t marginRight = 2500;
    int32_t marginBottom = 2500;

    // What the margins leave; 0 or less when they leave nothing.
    int64_t printableWidth() const { return int64_t(pageWidth) - marginLeft - marginRight; }
    int64_t printableHeight() const { return int64_t(pageHeight) - marginTop - marginBottom; }
    bool hasPrintableArea() const { return printableWidth() > 0 && printableHeight() > 0; }
};

// How the size of a printed frame is chosen.
enum class TPrintSizing { psByWidth, psByResolution, psByFramesPerRow };

// What the print dialog's controls hold.
struct TPrintLayoutRequest {
    int32_t projectWidth = 0;
    int32_t projectHeight = 0;
    TPrintSizing sizing = TPrintSizing::psByWidth;
    int32_t imageWidthMm = 70; // by width
    int32_t dpi = 80;          // by resolution
    int32_t framesPerRow = 5;  // by frames per row
    int32_t firstFrame = 1;
    int32_t lastFrame = 1;
    TPrintPageSetup page;
};

// The sizes the print dialog shows, in 1/100 mm. Not valid (and nothing to
// print) when the page has no printable area or the project no size.
struct TPrintLayoutInfo {
    bool valid = false;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t framesPerPage = 0;
    int32_t numPages = 0;
};

// Where one frame goes: the sheet (0 is the first sheet of the copy) and the
// frame's top-left corner on it, in 1/100 mm from the paper's top-left.
struct TPrintPlacement {
    int32_t frameIndex = 0;
    int32_t page = 0;
    int32_t x = 0;
    int32_t y = 0;
};

class TPrintLayout {
public:
    // The space between two frames, across and down.
    static constexpr int32_t kFrameGap = 200;
    // A printed frame is at least 1 mm wide.
    static constexpr int32_t kMinFrameWidth = 100;
    // Frame sizes beyond a kilometre are cut there.
    static constexpr int64_t kMaxFrameSize = 100000000;

    // The frame size, the frames that fit on a page and the pages the range
    // takes, as the dialog's labels show them; the counts are those that
    // placeFrames prints.
    static TPrintLayoutInfo updateLayoutInfo(const TPrintLayoutRequest& request);
    // Frames first .. last of this size placed on the page, left to right,
    // row by row, page by page. A new page starts only for a frame that
    // follows. Empty without a printable area or for an empty range.
    static std::vector<TPrintPlacement> placeFrames(const TPrintPageSetup& page, int32_t frameWidth,
                                                    int32_t frameHeight, int32_t firstFrame,
                                                    int32_t lastFrame);
    // "70 x 43": a size in whole millimetres.
    static std::string sizeText(int64_t width, int64_t height);
};

// Where printed frames are drawn: the paper of a printer or a PDF file.
class IPrintSurface {
public:
    virtual ~IPrintSurface() = default;
    // Moves on to a new sheet; false when the printer refuses it.
    virtual bool newPage() = 0;
    // Draws an opaque 32-bit picture (0xAARRGGBB rows, width * height) into
    // the rectangle given in 1/100 mm from the paper's top-left.
    virtual bool drawFrame(const TPixelARGB* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                           int32_t printWidth, int32_t printHeight) = 0;
};

// What one print run prints.
struct TPrintJob {
    TPrintPageSetup page;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t firstFrame = 1;
    int32_t lastFrame = 1;
    int32_t copies = 1;
};

// The result of a print run: the copies printed, and the error text key
// (empty when all went well).
struct TPrintResult {
    int32_t copiesPrinted = 0;
    std::string errorKey;
};

// Prints the frames of a project: each frame's visible layers flattened
// with every layer's effects, laid over the fill colour.
class TFramePrinter {
public:
    // The colour under every printed frame: the layer stack's background
    // colour, the active layer's palette entry at the background index, or
    // white; always opaque.
    static TPixelARGB getFillColor(const TProject& project);
    // The project frame as it prints: opaque, project-sized.
    static bool renderFrame(TProject& project, int32_t frameIndex, std::vector<TPixelARGB>& pixels);
    // Every copy begins on a new sheet; stopRequested is asked after each
    // copy, and true prints no further copy.
    static TPrintResult print(TProject& project, const TPrintJob& job, IPrintSurface& surface,
                              const std::function<bool()>& stopRequested);
};

} // namespace qv

/*
 * Copies indexed frames of a frame-planes object into sheet frames laid out on the base grid, and
 * cuts them back out again. A 32-bit variant places a single picture into a sheet bitmap.
 * applyFramesToSheet builds one job per plane that the caller passed, the restriction allows and
 * the planes contain. For each job it sizes, fills and palettes the sheet, then copies frames in
 * row by row through a buffer. readFramesFromSheet walks the cells the other way, skipping any
 * cell that is not fully inside the sheet or whose target frame has a different size. The planes
 * are held by reference, so they must outlive the sheet.
 */
#include "fileio/apSpriteSheet.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

} // namespace

TSpriteSheet::TSpriteSheet(TFramePlanes& framePlanes)
    : TBaseSpriteSheet(framePlanes.getWidth(), framePlanes.getHeight()), FFramePlanes(framePlanes) {}

bool TSpriteSheet::applyFramesToSheet(TFrame* colorFrame, TFrame* alphaFrame, TPlaneTypeSet planeRestriction,
                                      int32_t startFrame, uint8_t fillColor) {
    const bool both = planeRestriction.isEmpty();
    const int64_t width = getWidth();
    const int64_t height = getHeight();
    // Both sides must fit the frame limits before they are narrowed to 32 bits for resize.
    if (width > TFrame::kMaxWidth || height > INT32_MAX) return false;
    struct TPlaneJob {
        TFrame* sheet;
        TFrameContainerType type;
        uint8_t fill;
    };
    std::vector<TPlaneJob> jobs;
    if (colorFrame != nullptr && (both || planeRestriction.contains(kColor)) && FFramePlanes.contains(kColor))
        jobs.push_back({colorFrame, kColor, fillColor});
    if (alphaFrame != nullptr && (both || planeRestriction.contains(kAlpha)) && FFramePlanes.contains(kAlpha))
        jobs.push_back({alphaFrame, kAlpha, 0});
    const int32_t frameWidth = getFrameWidth();
    const int32_t frameHeight = getFrameHeight();
    // Frame numbers count from 1. Example: startFrame 3, 5 sheet frames and 6 plane frames give
    // last = min(7, 6) = 6. Frames 3..6 then fill cells 0..3, and cell 4 keeps the fill value.
    const int32_t last = std::min(startFrame + getFrameCount() - 1, FFramePlanes.getFrameCount());
    for (const TPlaneJob& job : jobs) {
        bool sized = false;
        try {
            sized = job.sheet->resize(int32_t(width), int32_t(height));
        } catch (const std::bad_alloc&) {
            sized = false;
        }
        // A failed resize ends the whole call. A sheet sized by an earlier job keeps its new
        // content.
        if (!sized) return false;
        job.sheet->fill(job.fill);
        if (job.type == kColor) {
            // The colour sheet takes the root colour table when there is one. The alpha sheet
            // copies the palettes of alpha frame 1.
            if (const TRGBTable8* table = FFramePlanes.getRootRGBTablePtr())
                job.sheet->setPalette(*table, TFramePaletteStorageMode::fpsOverrideBackup);
        } else if (const TFrame* first = FFramePlanes.getFrame(kAlpha, 1)) {
            job.sheet->setPalettes(*first);
        }
        // At least one byte, so the buffer exists even when the frame width is 0.
        std::vector<uint8_t> row(static_cast<size_t>(std::max(frameWidth, 1)));
        // Frames below 1 are skipped, but k still counts from startFrame. For example, startFrame
        // -1 puts frame 1 into cell 2, and cells 0 and 1 keep the fill.
        for (int32_t f = std::max(startFrame, 1); f <= last; ++f) {
            const TFrame* source = FFramePlanes.getFrame(job.type, f);
            // A missing source frame leaves its cell at the fill value.
            if (source == nullptr) continue;
            const int32_t k = f - startFrame;
            const int32_t left = int32_t(getCellLeft(k));
            const int32_t top = int32_t(getCellTop(k));
            for (int32_t y = 0; y < frameHeight; ++y) {
                source->getPixels(0, y, row.data(), frameWidth);
                job.sheet->setPixels(left, top + y, row.data(), frameWidth);
            }
        }
    }
    return true;
}

void TSpriteSheet::readFramesFromSheet(const TFrame* colorFrame, const TFrame* alphaFrame, int32_t startFrame) {
    const int32_t frameWidth = getFrameWidth();
    const int32_t frameHeight = getFrameHeight();
    std::vector<uint8_t> row(static_cast<size_t>(std::max(frameWidth, 1)));
    // The colour sheet and the alpha sheet go through the same loop, one after the other.
    for (const auto& [sheet, type] : {std::pair{colorFrame, kColor}, std::pair{alphaFrame, kAlpha}}) {
        if (sheet == nullptr || !FFramePlanes.contains(type)) continue;
        for (int32_t k = 0; k < getFrameCount(); ++k) {
            const int32_t target = startFrame + k;
            // Targets outside frames 1..count of the planes are skipped, so a negative startFrame
            // simply drops the first cells.
            if (target < 1 || target > FFramePlanes.getFrameCount()) continue;
            const int64_t left = getCellLeft(k);
            const int64_t top = getCellTop(k);
            // Only whole cells inside the sheet frame are read.
            if (left + frameWidth > sheet->getWidth() || top + frameHeight > sheet->getHeight()) continue;
            TFrame* frame = FFramePlanes.getFrame(type, target);
            if (frame == nullptr || frame->getWidth() != frameWidth || frame->getHeight() != frameHeight) continue;
            for (int32_t y = 0; y < frameHeight; ++y) {
                sheet->getPixels(int32_t(left), int32_t(top) + y, row.data(), frameWidth);
                frame->setPixels(0, y, row.data(), frameWidth);
            }
            // Every frame written takes the sheet frame's palette, alpha frames included.
            frame->setPalette(*sheet->getRgbTablePtr(), TFramePaletteStorageMode::fpsOverrideBackup);
        }
    }
}

void TSpriteSheet32::applyFrameToSheet(TBaseBitmap& sheet, const TBaseBitmap& trueColorFrame,
                                       int32_t frameIndex) const {
    const int32_t w = trueColorFrame.getWidth();
    const int32_t h = trueColorFrame.getHeight();
    const int32_t columns = std::max(getColumns(), 1);
    // The cell size is the picture's own size. For example, a 64-wide picture at index 6 with 4
    // columns has left 128 and top one picture height.
    const int64_t left = int64_t{w} * (frameIndex % columns);
    const int64_t top = int64_t{h} * (frameIndex / columns);
    // A negative index, or a cell that starts beyond the sheet, copies nothing.
    if (frameIndex < 0 || left >= sheet.getWidth() || top >= sheet.getHeight()) return;
    // Clips at the right and bottom edges. A whole row is always read from the picture, but only
    // the part inside the sheet is written.
    const int32_t count = int32_t(std::min<int64_t>(w, sheet.getWidth() - left));
    const int32_t rows = int32_t(std::min<int64_t>(h, sheet.getHeight() - top));
    std::vector<TPixelARGB> pixels(static_cast<size_t>(std::max(w, 1)));
    for (int32_t y = 0; y < rows; ++y) {
        trueColorFrame.getPixels(0, y, w, pixels.data());
        sheet.setPixels(int32_t(left), int32_t(top) + y, count, pixels.data());
    }
}

} // namespace qv

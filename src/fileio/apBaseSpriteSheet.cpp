/*
 * Holds the grid arithmetic of a sprite sheet and the global hook used to ask the user about rows.
 * Each setter clamps the frame count to at least 0 and the rows and columns to at least 1. The two
 * size-driven setters then cap the columns so that columns times frame width stays within
 * kMaxSheetWidth.
 */
#include "fileio/apBaseSpriteSheet.h"

#include <algorithm>

namespace qv {

namespace {

ISpriteSheetDialogs* gSpriteSheetDialogs = nullptr;

int32_t ceilDiv(int32_t count, int32_t by) {
    // Adds in 64 bits so count + by - 1 cannot overflow. For example, 10 frames by 3 gives 4. The
    // caller must pass by of 1 or more.
    return static_cast<int32_t>((int64_t{count} + by - 1) / by);
}

} // namespace

ISpriteSheetDialogs* getSpriteSheetDialogs() {
    return gSpriteSheetDialogs;
}

void setSpriteSheetDialogs(ISpriteSheetDialogs* dialogs) {
    gSpriteSheetDialogs = dialogs;
}

TBaseSpriteSheet::TBaseSpriteSheet(int32_t frameWidth, int32_t frameHeight)
    : FFrameWidth(std::max(frameWidth, 0)), FFrameHeight(std::max(frameHeight, 0)) {}

int32_t TBaseSpriteSheet::columnsForRows(int32_t frameCount, int32_t rows) {
    return ceilDiv(std::max(frameCount, 0), std::max(rows, 1));
}

void TBaseSpriteSheet::setSizeByRows(int32_t frameCount, int32_t rows) {
    FFrameCount = std::max(frameCount, 0);
    FRows = std::max(rows, 1);
    FColumns = std::max(columnsForRows(FFrameCount, FRows), 1);
    // Example: frame width 1000 with 40 frames in 1 row would be 40000 wide. This gives 32767 /
    // 1000 = 32 columns and ceilDiv(40, 32) = 2 rows. A zero frame width never gets past this
    // test, so the division below is never reached with 0.
    if (int64_t{FColumns} * FFrameWidth > kMaxSheetWidth) {
        // At least one column, even for a frame wider than the limit.
        FColumns = std::max(kMaxSheetWidth / FFrameWidth, 1);
        FRows = std::max(ceilDiv(FFrameCount, FColumns), 1);
    }
}

void TBaseSpriteSheet::setSizeByColumns(int32_t frameCount, int32_t columns) {
    FFrameCount = std::max(frameCount, 0);
    int32_t c = std::max(columns, 1);
    // Same cap as in setSizeByRows. Here the rows are always derived from the capped columns.
    if (int64_t{c} * FFrameWidth > kMaxSheetWidth) c = std::max(kMaxSheetWidth / FFrameWidth, 1);
    FColumns = c;
    FRows = std::max(ceilDiv(FFrameCount, c), 1);
}

void TBaseSpriteSheet::setGrid(int32_t frameCount, int32_t columns, int32_t rows) {
    FFrameCount = std::max(frameCount, 0);
    FColumns = std::max(columns, 1);
    FRows = std::max(rows, 1);
}

int32_t TBaseSpriteSheet::requestFrameRowsByDialog(int32_t numFrames, int32_t numRows) {
    // A proposed count that divides the frames is used without asking. Because 0 frames divide
    // evenly by any count, numFrames 0 with numRows 3 returns 3.
    if (numRows > 0 && numFrames % numRows == 0) return numRows;
    ISpriteSheetDialogs* dialogs = getSpriteSheetDialogs();
    int32_t rows = 0;
    if (dialogs == nullptr || !dialogs->askFrameRows(numFrames, numRows, rows)) return 0;
    // Only a row count that divides the frames is an answer.
    if (rows < 1 || numFrames % rows != 0) return 0;
    return rows;
}

} // namespace qv

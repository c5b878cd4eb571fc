#pragma once

#include <cstdint>

namespace qv {

// The questions a sprite sheet asks the user: the rows of a sheet to write
// and the cell size of a sheet read without its side file. The main window
// answers them with its dialogs; tests script them.
class ISpriteSheetDialogs {
public:
    virtual ~ISpriteSheetDialogs() = default;
    // The rows of a sheet of frameCount frames, proposedRows (0: none)
    // shown first; only a row count that divides frameCount comes back.
    // False when the user cancels.
    virtual bool askFrameRows(int32_t frameCount, int32_t proposedRows, int32_t& rows) = 0;
    // The cell size of a sheetWidth x sheetHeight picture; the answer
    // divides both sides. False when the user cancels.
    virtual bool askFrameSize(int32_t sheetWidth, int32_t sheetHeight, int32_t& frameWidth,
                              int32_t& frameHeight) = 0;
};

// The installed dialogs, null when none are (every question then counts as
// cancelled).
ISpriteSheetDialogs* getSpriteSheetDialogs();
void setSpriteSheetDialogs(ISpriteSheetDialogs* dialogs);

// The grid of a sprite sheet: frame k (from 0) lies in column k mod columns
// and row k div columns. A sheet picture may be at most kMaxSheetWidth
// pixels wide; a layout that would be wider takes as many columns as fit
// and more rows.
class TBaseSpriteSheet {
public:
    static constexpr int32_t kMaxSheetWidth = 32767;

    TBaseSpriteSheet(int32_t frameWidth, int32_t frameHeight);

    // frameCount frames in rows rows (at least 1), columns as needed.
    void setSizeByRows(int32_t frameCount, int32_t rows);
    // frameCount frames in columns columns (at least 1), rows as needed.
    void setSizeByColumns(int32_t frameCount, int32_t columns);
    // The grid of a picture that exists, as its side file gives it: no
    // width limit applies (columns and rows at least 1).
    void setGrid(int32_t frameCount, int32_t columns, int32_t rows);

    // Sheet size in pixels; 64 bits, so that no layout overflows.
    int64_t getWidth() const { return int64_t{FFrameWidth} * FColumns; }
    int64_t getHeight() const { return int64_t{FFrameHeight} * FRows; }
    int32_t getRows() const { return FRows; }
    int32_t getColumns() const { return FColumns; }
    int32_t getFrameCount() const { return FFrameCount; }
    int32_t getFrameWidth() const { return FFrameWidth; }
    int32_t getFrameHeight() const { return FFrameHeight; }
    // The cell of frame index k (from 0), in pixels.
    int64_t getCellLeft(int32_t k) const { return int64_t{FFrameWidth} * (k % FColumns); }
    int64_t getCellTop(int32_t k) const { return int64_t{FFrameHeight} * (k / FColumns); }

    // numRows when it is above 0 and divides numFrames; otherwise the
    // answer of the rows dialog, 0 when it is cancelled.
    static int32_t requestFrameRowsByDialog(int32_t numFrames, int32_t numRows);
    // The columns of frameCount frames in rows rows, before any width limit.
    static int32_t columnsForRows(int32_t frameCount, int32_t rows);

private:
    int32_t FRows = 1;
    int32_t FColumns = 1;
    int32_t FFrameCount = 0;
    int32_t FFrameWidth = 0;
    int32_t FFrameHeight = 0;
};

} // namespace qv

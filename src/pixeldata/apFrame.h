#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/apGlobalDefinitions.h"
#include "core/apMemory.h"
#include "core/apRectangle.h"
#include "pixeldata/apColorTable.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TBooleanMap;
class TGradient;

// How setPalette treats the current and the backup colour table.
enum class TFramePaletteStorageMode {
    fpsBackupCurrent,   // the old current table becomes the backup table
    fpsOverrideBackup,  // both tables become the given table
    fpsOnlyWriteCurrent // the backup table stays
};

// One indexed picture: width x height palette indexes, the current colour
// table and a backup table holding the colours before the last palette change.
// Pixel (x, y) is byte x + y * width of Picture, rows top-down. Frames of the
// alpha plane are frames too: the level of an index is the red channel of its
// table entry.
class TFrame {
public:
    // Row work uses buffers of this many bytes, so no frame is wider.
    static constexpr int32_t kMaxWidth = 32768;

    // The pixels; other units read and write rows here directly.
    TMemory Picture;
    // Per-index pixel counts of the last countColorsUsed.
    TIntArray8 RGBCount{};

    // A 4 x 4 frame with zero pixels and both tables white (every byte 255).
    TFrame();
    TFrame(const TFrame&) = delete;
    TFrame& operator=(const TFrame&) = delete;

    // A new frame holding a copy of other; null when its memory cannot be had.
    static std::unique_ptr<TFrame> create(const TFrame& other);

    // Size and construction.
    int32_t getWidth() const { return FWidth; }
    int32_t getHeight() const { return FHeight; }
    // True at once for the current size (pixels kept). A width above
    // kMaxWidth raises std::runtime_error. Otherwise a new zero-filled block
    // replaces the old one; when it cannot be had (or a size is negative) the
    // result is false and the frame keeps its size and pixels. With
    // nbForOverwrite the new block is not cleared: the caller writes every pixel.
    bool resize(int32_t width, int32_t height, TNewBlock contents = TNewBlock::nbZeroFilled);
    // Size, tables and pixels of the other frame; false (nothing copied) when
    // the size cannot be taken.
    bool assign(const TFrame& otherFrame);
    // The mask's size; each pixel 0 where the bit is clear, else the bit's
    // value in its byte (128 >> (x mod 8)). Tables stay. False when the size
    // cannot be taken.
    bool assign(const TBooleanMap& booleanMap);
    TRectangle getRectangle() const { return TRectangle::fromValues(0, 0, FWidth, FHeight); }

    // Colour tables.
    TRGBTable8* getRgbTablePtr() { return &FRGBTable; }
    const TRGBTable8* getRgbTablePtr() const { return &FRGBTable; }
    TRGBTable8* getBackupRgbTablePtr() { return &FBackupRgbTable; }
    const TRGBTable8* getBackupRgbTablePtr() const { return &FBackupRgbTable; }
    // The current entry; all four bytes 0 for an index outside 0..255.
    TRGBTableEntry getRgbTableEntry(int32_t index) const;
    void setPalette(const TRGBTable8& rgbTable, TFramePaletteStorageMode storageMode);
    // Both tables of the other frame.
    void setPalettes(const TFrame& otherFrame);
    // Entry i becomes gray at grayTable[i]; stored in both tables.
    void setGrayPalette(const TByteArray8& grayTable);
    // The gray ramp of the bit depth in both tables.
    void setGrayPalette(int32_t bitDepth);
    void backupPalette(TRGBTable8& currentTable, TRGBTable8& backupTable) const;
    // Both tables back as backupPalette saved them; the gray cache is rebuilt.
    void restorePalette(const TRGBTable8& currentTable, const TRGBTable8& backupTable);
    // The red channel of every current entry, rebuilt when a table changed.
    const TByteArray8& getGrayScalePalette();
    void updateGrayScaleData(bool force);

    // Pixel access. getPixel and setPixel address byte x + y * width without
    // clipping; outside the picture reads 0 and writes nothing.
    uint8_t getPixel(int32_t x, int32_t y) const;
    void setPixel(int32_t x, int32_t y, uint8_t pixel);
    uint8_t getTopLeftPixel() const;
    // A negative x shortens the run and starts at column 0 with buffer byte 0;
    // an x at or beyond the width reads one pixel of the last column; y is
    // clamped into the rows. The run continues into the next rows and stops
    // at the end of the picture.
    void getPixels(int32_t x, int32_t y, uint8_t* buffer, int32_t Count) const;
    // A negative x skips as many buffer (and mask) bytes and starts at column
    // 0; the run is cut at the row's end; nothing outside the rows. With mask
    // bytes a pixel is written where its mask byte is not 0.
    void setPixels(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count,
                   const uint8_t* maskBytes = nullptr);
    // Clipped as above; with a mask only pixels whose bit at their frame
    // position is set are written.
    void setPixels(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count, const TBooleanMap* mask);
    // Clipped as setPixels. A pixel is written where the mask (if any) is set
    // and the test byte differs from excludeFromSource; the test byte is the
    // buffer byte, or the maskOverride byte at the same position when given.
    void setPixelsExclude(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count,
                          uint8_t excludeFromSource, const TBooleanMap* mask, const uint8_t* maskOverride);
    // Writes Source[i] at byte x + y * width + i where mask[i] is not 0, within
    // the picture; x and y are not clipped to the row.
    void setPixelsMask(int32_t x, int32_t y, const uint8_t* Source, const uint8_t* mask, int32_t Count);
    // Column runs downward from (x, y); a negative y shortens the run and
    // starts at row 0 with buffer byte 0; cut at the last row.
    void getPixelsVertical(int32_t x, int32_t y, uint8_t* pixels, int32_t Count) const;
    void setPixelsVertical(int32_t x, int32_t y, const uint8_t* pixels, int32_t Count,
                           const TBooleanMap* mask = nullptr);

    // Fills and copies.
    void fill(uint8_t col);
    // The area clipped to the frame.
    void fill(const TRectangle& area, uint8_t col);
    // The mask placed with its top-left at (maskLeft, maskTop): every pixel
    // under a set bit.
    void fill(const TBooleanMap& mask, int32_t maskLeft, int32_t maskTop, uint8_t col);
    // Pixel (area.left + i, area.top + j) where mask bit (maskSourceX + i,
    // maskSourceY + j) is set.
    void fill(const TRectangle& area, const TBooleanMap& mask, int32_t maskSourceX, int32_t maskSourceY,
              uint8_t col);
    // The rectangle with these inclusive corners in any order, clipped; with
    // a mask only where the bit at the pixel's position is set.
    void fillArea(uint8_t col, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const TBooleanMap* mask = nullptr);
    void fillArea(uint8_t col, const TRectangle& area, const TBooleanMap* mask = nullptr);
    // Fills (masked when a mask is given) with an index: the low byte of
    // color when bit 31 is set, else the entry nearest to the colour RGB in
    // the low 24 bits.
    void clear(uint32_t color, const TBooleanMap* mask = nullptr);
    // Whole frame to the same positions of Dest, then both tables.
    void copyTo(TFrame& Dest) const;
    // The ordered rectangle, clipped to both frames, to the same positions of
    // Dest, then both tables.
    void copyTo(TFrame& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // Source pixel (x1 + i, y1 + j) of the ordered rectangle to (x3 + i, y3 + j)
    // of Dest, where both lie inside their frames. Nothing at all when (x3, y3)
    // lies right of or below Dest; otherwise Dest then takes both tables.
    void copyTo(TFrame& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) const;
    void copyTo(TFrame& Dest, int32_t destX, int32_t destY) const;
    void copyTo(TFrame& Dest, const TRectangle& sourceArea, int32_t targetX, int32_t targetY) const;
    // Pixels of the area between frames of the same size; tables not copied.
    void copyTo(TFrame& Dest, const TRectangle& area) const;
    // Source pixel (sourceArea.left + i, sourceArea.top + j) to (destX + i,
    // destY + j) where mask bit (i, j) is set and both lie inside their
    // frames; tables not copied.
    void copySourceAreaTo(TFrame& destFrame, const TRectangle& sourceArea, int32_t destX, int32_t destY,
                          const TBooleanMap& sourceAreaMask) const;
    // Nearest-neighbour stretch to Dest's size; tables not copied.
    void stretchtoFrame(TFrame& Dest) const;
    // The frame becomes the area's pixels (the part outside the frame reads
    // 0); tables stay. False, frame unchanged, when the memory cannot be had
    // or the area has no positive size.
    bool crop(const TRectangle& area);

    // Colour operations.
    // After a table change with fpsBackupCurrent: every pixel but
    // transparentColor (-1: none) moves to the current entry nearest to the
    // colour it showed; then both tables are equal.
    void remapColors(int32_t transparentColor);
    // The dithered form of remapColors: when the tables differ, the frame as
    // it looked with its backup table is mapped to the current table with
    // error diffusion; then both tables are equal. cancelRequested stops the
    // diffusion early, as in ditherFrameToPalette.
    void resampleColors(const std::function<bool()>& cancelRequested);
    // Every pixel moves to the palette index of the gradient slot whose colour
    // is perceived nearest to the pixel's current colour; pixels of
    // transparentColor, pixels outside the mask (when given) and indexes whose
    // nearest slot has no palette index keep their index. An empty gradient
    // changes nothing. The tables stay.
    void remapColors(const TGradient& gradient, const TBooleanMap* mask, int32_t transparentColor);
    // Opens a free entry at indexToFree keeping every pixel's look: entries
    // from there move up one, and pixels of the lost entry 255 take the
    // nearest other entry.
    void freeIndex(int32_t indexToFree);
    // The distinct colours of the used indexes, in index order, at the front
    // of the table (the rest black), pixels remapped; answers their number.
    int32_t compactColors();
    // map[p] of -1 keeps index p; otherwise pixel p becomes the low byte of map[p].
    void applyMapping(const TIntArray8& map);
    // Pixels Col1 become Col2; cRect gets the inclusive bounds of the changed
    // pixels, (width, height, 0, 0) when none changed.
    bool replaceColor(uint8_t Col1, uint8_t Col2, TRect& cRect);
    bool replaceColor(uint8_t Col1, uint8_t Col2);
    // Pixels Col1 and Col2 exchange, only under set bits when a mask is given.
    void swapColors(uint8_t Col1, uint8_t Col2, const TBooleanMap* mask = nullptr);
    // Renumbers the used indexes in order of first appearance, moves their
    // colours to the front of the current table and blackens the rest.
    void Compact();

    // Geometry.
    void flip(TFlipMode mode);
    // Writes the turned picture into destFrame, which the caller sized; both
    // tables of destFrame become this frame's current table.
    void rotate(TRotationMode rotation, TFrame& destFrame) const;
    // Rotate the area's contents by one pixel with wrap-around.
    void scrollLeft(const TRectangle& area);
    void scrollRight(const TRectangle& area);
    void scrollUp(const TRectangle& area);
    void scrollDown(const TRectangle& area);
    // The size never changes: removing moves the rest in and fills the last
    // column (row); inserting moves the rest out, drops the last one and fills
    // the given one.
    void removeColumn(int32_t x, uint8_t fillColor);
    void removeRow(int32_t y, uint8_t fillColor);
    void insertColumn(int32_t x, uint8_t fillColor);
    void insertRow(int32_t y, uint8_t fillColor);

    // Analysis.
    // Fills RGBCount and returns the number of indexes in use.
    int32_t countColorsUsed();
    int32_t countColorsUsed(const TRectangle& area);
    int32_t getMaxColorUsed() const;
    // Bits needed for the largest index, at least 2.
    int32_t getMaxColorDepth() const;
    // The highest unused index at or below startColor, or -1.
    int32_t findUnusedColorDownwards(int32_t startColor);
    // The index of the four corners when they agree, else -1.
    int32_t guessBackgroundColor() const;
    // The smallest rectangle of the area holding every pixel that differs.
    TRectangle getMinDifference(const TFrame& otherFrame, const TRectangle& areaToCheck) const;
    TRectangle getMinDifference(const TFrame& otherFrame) const;
    // Same size, same current colours (red, green, blue) and same pixels.
    bool equals(const TFrame& other) const;

    // Masks: the bit is set where the pixel differs from transparentColor.
    // The whole frame, from the mask's (0, 0):
    void fillMask(uint8_t transparentColor, TBooleanMap& mask) const;
    // Bit (i, j) for pixel (sourceArea.left + i, sourceArea.top + j); only the
    // part of the area inside the frame is written.
    void fillMask(const TRectangle& sourceArea, uint8_t transparentColor, TBooleanMap& targetMask) const;

    // Alpha: every pixel whose alpha-frame index is 0 becomes transparentColor.
    void setColorForZeroAlpha(const TFrame& alphaFrame, uint8_t transparentColor);

private:
    // The frame containers swap whole pictures in once every frame's new
    // block exists, so that a failed allocation changes no frame.
    friend class TFrameContainer;
    // Raises the width error for a width above kMaxWidth.
    static void checkWidth(int32_t width);
    // The block (width * height pixels and the spare bytes) becomes the picture.
    void takePicture(TMemory&& block, int32_t width, int32_t height);

    int32_t FWidth = 4;
    int32_t FHeight = 4;
    bool FGrayScaleDataValid = false;
    TByteArray8 FGrayScalePalette{};
    TRGBTable8 FBackupRgbTable;
    TRGBTable8 FRGBTable;

    intptr_t pixelCount() const { return static_cast<intptr_t>(FWidth) * FHeight; }
    uint8_t* row(int32_t y) { return Picture.getPointer() + static_cast<intptr_t>(y) * FWidth; }
    const uint8_t* row(int32_t y) const { return Picture.getPointer() + static_cast<intptr_t>(y) * FWidth; }
    // The ordered rectangle clipped to this frame, copied to Dest at (tx, ty).
    void copyRectangle(TFrame& Dest, TRectangle source, int32_t tx, int32_t ty) const;
    void setPixelsExclude(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count,
                          uint8_t excludeFromSource, const TBooleanMap* mask, const uint8_t* maskOverride,
                          bool exclude);
};

// The bit mask takes a frame's size and is set where the pixel is not 0.
// False when the mask cannot be sized.
bool assign(TBooleanMap& booleanMap, const TFrame& source);

// Sorts the selected indexes by their first appearance in the frame (rows
// top-down, each left to right); selected indexes that never occur follow in
// ascending order. The frame is not owned.
class TColorSorterByAppearance : public TColorSorter {
public:
    explicit TColorSorterByAppearance(const TFrame* colorFrame) : FColorFrame(colorFrame) {}
    TIntArray8 sort(const TColorTable& colorTable) override;

private:
    const TFrame* FColorFrame;
};

} // namespace qv

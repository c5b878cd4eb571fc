/*
 * Keeps an 8-bit indexed picture, one byte per pixel stored row after row in Picture (width times
 * height bytes), together with a current and a backup table of 256 RGB entries and a gray palette
 * computed lazily from the current table's red channel. Pixel, run, fill and copy methods clip
 * their coordinates to the frame before touching memory, and several of them take a boolean map
 * whose coordinates line up with the frame. Colour methods build a 256-entry lookup of old index
 * to new index and then pass over every pixel once, instead of searching per pixel. remapColors
 * treats the backup table as the colours the pixels were drawn with and the current table as the
 * target, and afterwards makes the two equal. Methods that change a table clear
 * FGrayScaleDataValid, so the next getGrayScalePalette call recomputes the levels.
 * TColorSorterByAppearance builds an index swap map from the order in which selected indices first
 * appear in a frame.
 */
#include "pixeldata/apFrame.h"

#include "core/apBooleanMap.h"
#include "pixeldata/Quantize.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/suByteLookup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

// Sets all four components of every entry to 255, the padder included.
void whiteTable(TRGBTable8& table) {
    table.fill(TRGBTableEntry{255, 255, 255, 255});
}

} // namespace

// Picture is sized from pixelCount(), so the block matches whatever width and height the members
// start with.
TFrame::TFrame() {
    whiteTable(FRGBTable);
    whiteTable(FBackupRgbTable);
    Picture.Resize(pixelCount());
}

// Returns null when assign fails, which only happens when resize cannot allocate, so callers must
// check the result.
std::unique_ptr<TFrame> TFrame::create(const TFrame& other) {
    auto frame = std::make_unique<TFrame>();
    if (!frame->assign(other)) return nullptr;
    return frame;
}

// Only the upper bound is checked here, and it throws rather than returning false; a negative
// width is rejected afterwards by resize.
void TFrame::checkWidth(int32_t width) {
    if (width > kMaxWidth)
        throw std::runtime_error("Internal error: Frame width out of bounds ( " + std::to_string(width) +
                                 " )!");
}

// Takes ownership of the block as it is, without checking that its size equals width times height;
// the caller must make sure that it does.
void TFrame::takePicture(TMemory&& block, int32_t width, int32_t height) {
    Picture = std::move(block);
    FWidth = width;
    FHeight = height;
}

// An unchanged size returns at once, so the pixels are kept and the contents argument is ignored.
// checkWidth runs before the sign test, so an oversized width throws even when the height is
// negative. A zero width or height gives an empty block.
bool TFrame::resize(int32_t width, int32_t height, TNewBlock contents) {
    if (width == FWidth && height == FHeight) return true;
    checkWidth(width);
    if (width < 0 || height < 0) return false;
    // The new block is had before the old one goes, so a failure leaves the
    // frame whole.
    TMemory block;
    // The product is formed in intptr_t so that a size such as 70000 by 70000 cannot overflow 32
    // bits.
    if (!block.Resize(static_cast<intptr_t>(width) * height, contents)) return false;
    Picture = std::move(block);
    FWidth = width;
    FHeight = height;
    return true;
}

// Each mask row is written into the matching frame row as bytes; the colour tables are left as
// they are.
bool TFrame::assign(const TBooleanMap& booleanMap) {
    if (!resize(booleanMap.getWidth(), booleanMap.getHeight())) return false;
    for (int32_t y = 0; y < FHeight; ++y)
        booleanMap.getAsBytes(0, y, FWidth, row(y));
    return true;
}

// Any nonzero pixel becomes 1 in the map, and a zero pixel becomes 0.
bool assign(TBooleanMap& booleanMap, const TFrame& source) {
    if (!booleanMap.resize(source.getWidth(), source.getHeight(), false)) return false;
    // The max guards the vector size against a negative width.
    std::vector<uint8_t> bits(static_cast<size_t>(std::max(source.getWidth(), 0)));
    for (int32_t y = 0; y < source.getHeight(); ++y) {
        const uint8_t* line = source.Picture.getPointer() + static_cast<intptr_t>(y) * source.getWidth();
        for (int32_t x = 0; x < source.getWidth(); ++x)
            bits[x] = line[x] != 0 ? 1 : 0;
        booleanMap.setAsBytes(0, y, source.getWidth(), bits.data());
    }
    return true;
}

// Assigning to itself is a no-op. The resize comes first, so a failed allocation leaves both the
// tables and the pixels unchanged.
bool TFrame::assign(const TFrame& otherFrame) {
    if (&otherFrame == this) return true;
    if (!resize(otherFrame.FWidth, otherFrame.FHeight)) return false;
    // The copied levels are marked invalid by setPalettes right away, so they are recomputed on
    // the next read in any case.
    FGrayScalePalette = otherFrame.FGrayScalePalette;
    setPalettes(otherFrame);
    if (pixelCount() > 0) std::memcpy(Picture.getPointer(), otherFrame.Picture.getPointer(), pixelCount());
    return true;
}

// Colour tables

TRGBTableEntry TFrame::getRgbTableEntry(int32_t index) const {
    // An index outside 0..255 yields a value-initialised entry instead of reading outside the
    // table.
    if (index < 0 || index > 255) return TRGBTableEntry{};
    return FRGBTable[index];
}

void TFrame::setPalette(const TRGBTable8& rgbTable, TFramePaletteStorageMode storageMode) {
    // Example: with fpsBackupCurrent and FBackupRgbTable as the argument, the backup would be
    // overwritten by the first assignment, and the current table would then receive its own old
    // contents without this copy.
    const TRGBTable8 table = rgbTable; // the argument may be one of our own tables
    switch (storageMode) {
    case TFramePaletteStorageMode::fpsBackupCurrent:
        FBackupRgbTable = FRGBTable;
        FRGBTable = table;
        break;
    case TFramePaletteStorageMode::fpsOverrideBackup:
        FRGBTable = table;
        FBackupRgbTable = table;
        break;
    case TFramePaletteStorageMode::fpsOnlyWriteCurrent:
        FRGBTable = table;
        break;
    }
    // Cleared in every mode, because the current table may have changed.
    FGrayScaleDataValid = false;
}

void TFrame::setPalettes(const TFrame& otherFrame) {
    FRGBTable = otherFrame.FRGBTable;
    FBackupRgbTable = otherFrame.FBackupRgbTable;
    FGrayScaleDataValid = false;
}

// Keeps each entry's padder from the current table and sets red, green and blue to the gray level.
// Overriding the backup as well means a later remapColors sees no change and leaves the pixels
// alone.
void TFrame::setGrayPalette(const TByteArray8& grayTable) {
    TRGBTable8 table = FRGBTable;
    for (int i = 0; i < 256; ++i) {
        table[i].red = table[i].green = table[i].blue = grayTable[i];
    }
    setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

void TFrame::setGrayPalette(int32_t bitDepth) {
    TColorTable ramp;
    ramp.createGrayRamp(bitDepth);
    TRGBTable8 table = *ramp.getRGBTablePtr();
    // Every padder is forced to 255, whatever the ramp held.
    for (auto& entry : table)
        entry.padder = 255;
    setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
}

// Together with restorePalette this saves and restores both tables as a pair.
void TFrame::backupPalette(TRGBTable8& currentTable, TRGBTable8& backupTable) const {
    currentTable = FRGBTable;
    backupTable = FBackupRgbTable;
}

void TFrame::restorePalette(const TRGBTable8& currentTable, const TRGBTable8& backupTable) {
    FRGBTable = currentTable;
    FBackupRgbTable = backupTable;
    // The levels of an alpha frame follow the restored table, not the one
    // it replaced.
    FGrayScaleDataValid = false;
}

// Computes the levels only when the cache was invalidated since the last call.
const TByteArray8& TFrame::getGrayScalePalette() {
    updateGrayScaleData(false);
    return FGrayScalePalette;
}

// The level of an entry is its red component alone; force recomputes even when the cache is valid.
void TFrame::updateGrayScaleData(bool force) {
    if (FGrayScaleDataValid && !force) return;
    for (int i = 0; i < 256; ++i)
        FGrayScalePalette[i] = FRGBTable[i].red;
    FGrayScaleDataValid = true;
}

// Pixel access

uint8_t TFrame::getPixel(int32_t x, int32_t y) const {
    // The offset is linear and only the whole buffer is bounds-checked, so an x past the row end
    // lands in a later row: at width 10, (12, 0) reads pixel (2, 1). Anything before the first or
    // after the last byte reads 0.
    const int64_t offset = static_cast<int64_t>(x) + static_cast<int64_t>(y) * FWidth;
    if (offset < 0 || offset >= pixelCount()) return 0;
    return Picture.getPointer()[offset];
}

void TFrame::setPixel(int32_t x, int32_t y, uint8_t pixel) {
    // The same linear offset as getPixel; a write outside the buffer is dropped.
    const int64_t offset = static_cast<int64_t>(x) + static_cast<int64_t>(y) * FWidth;
    if (offset < 0 || offset >= pixelCount()) return;
    Picture.getPointer()[offset] = pixel;
}

uint8_t TFrame::getTopLeftPixel() const {
    // An empty frame yields 0.
    return pixelCount() > 0 ? Picture.getPointer()[0] : 0;
}

void TFrame::getPixels(int32_t x, int32_t y, uint8_t* buffer, int32_t Count) const {
    // A negative x shortens the run: at x -3 and Count 5, two bytes are read from column 0. An x
    // past the right edge reads only the last column's byte, and y is clamped into the frame. The
    // run is limited to the bytes left in the picture, so it can continue into the following rows.
    if (FWidth <= 0 || FHeight <= 0 || buffer == nullptr) return;
    int64_t count = Count;
    if (x < 0) {
        count += x;
        x = 0;
    }
    if (x >= FWidth) {
        x = FWidth - 1;
        count = 1;
    }
    y = std::clamp(y, 0, FHeight - 1);
    if (count < 1) return;
    const intptr_t offset = x + static_cast<intptr_t>(y) * FWidth;
    count = std::min<int64_t>(count, pixelCount() - offset);
    std::memcpy(buffer, Picture.getPointer() + offset, static_cast<size_t>(count));
}

void TFrame::setPixels(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count, const uint8_t* maskBytes) {
    if (buffer == nullptr) return;
    int64_t count = Count;
    int64_t skip = 0;
    // Unlike getPixels, a negative x skips the same number of bytes in buffer and in the mask, so
    // they stay aligned with their columns.
    if (x < 0) {
        skip = -static_cast<int64_t>(x);
        count -= skip;
        x = 0;
    }
    // The run is cut at the row end, so it never wraps, and a row outside the frame writes
    // nothing.
    if (count < 1 || x >= FWidth || y < 0 || y >= FHeight) return;
    count = std::min<int64_t>(count, FWidth - x);
    uint8_t* target = row(y) + x;
    const uint8_t* source = buffer + skip;
    if (maskBytes == nullptr) {
        std::memcpy(target, source, static_cast<size_t>(count));
        return;
    }
    const uint8_t* mask = maskBytes + skip;
    for (int64_t i = 0; i < count; ++i) {
        // Only bytes whose mask byte is nonzero are written.
        if (mask[i] != 0) target[i] = source[i];
    }
}

namespace {

// The clipped run of a row write: the first column, the buffer bytes to skip
// and the count; false when nothing is left.
bool clipRowRun(int32_t& x, int32_t y, int32_t Count, int32_t width, int32_t height, int64_t& skip,
                int64_t& count) {
    // Example: x -2, Count 5, width 4 gives skip 2, count 3, x 0; min(3, 4 - 0) keeps the count at
    // 3.
    count = Count;
    skip = 0;
    if (x < 0) {
        skip = -static_cast<int64_t>(x);
        count -= skip;
        x = 0;
    }
    if (count < 1 || x >= width || y < 0 || y >= height) return false;
    count = std::min<int64_t>(count, width - x);
    return true;
}

// The clipped run of a column access: a negative y shortens the run and starts
// it at row 0 with buffer byte 0; false when the column or the start row is outside.
bool clipColumnRun(int32_t x, int32_t& y, int32_t Count, int32_t width, int32_t height, int64_t& count) {
    // A start row at or past the bottom, or any column outside the frame, gives nothing. A count
    // that reaches zero or below after clipping makes the callers' loops run no steps.
    if (x < 0 || x >= width || y >= height) return false;
    count = Count;
    if (y < 0) {
        count += y;
        y = 0;
    }
    count = std::min<int64_t>(count, height - y);
    return true;
}

} // namespace

void TFrame::setPixels(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count, const TBooleanMap* mask) {
    if (mask == nullptr) {
        // The cast picks the byte-mask overload, since a bare nullptr would fit both pointer
        // types; a null byte mask means a plain copy.
        setPixels(x, y, buffer, Count, static_cast<const uint8_t*>(nullptr));
        return;
    }
    // exclude false makes the excludeFromSource value of 0 irrelevant, so only the map decides.
    setPixelsExclude(x, y, buffer, Count, 0, mask, nullptr, false);
}

void TFrame::setPixelsExclude(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count,
                              uint8_t excludeFromSource, const TBooleanMap* mask,
                              const uint8_t* maskOverride) {
    // With exclude true, a pixel is skipped whenever its test byte equals excludeFromSource.
    setPixelsExclude(x, y, buffer, Count, excludeFromSource, mask, maskOverride, true);
}

void TFrame::setPixelsExclude(int32_t x, int32_t y, const uint8_t* buffer, int32_t Count,
                              uint8_t excludeFromSource, const TBooleanMap* mask, const uint8_t* maskOverride,
                              bool exclude) {
    if (buffer == nullptr) return;
    int64_t skip, count;
    if (!clipRowRun(x, y, Count, FWidth, FHeight, skip, count)) return;
    // Every byte starts as 1, so with no map every clipped pixel is a candidate.
    std::vector<uint8_t> bits(static_cast<size_t>(count), 1);
    if (mask != nullptr) {
        std::fill(bits.begin(), bits.end(), 0);
        // The map is read at the clipped frame position, so its coordinates are frame coordinates.
        mask->getAsBytes(x, y, static_cast<int32_t>(count), bits.data());
    }
    const uint8_t* source = buffer + skip;
    // The value compared with excludeFromSource comes from maskOverride when one is given,
    // otherwise from the source pixel itself; both are offset by skip.
    const uint8_t* test = maskOverride != nullptr ? maskOverride + skip : source;
    uint8_t* target = row(y) + x;
    for (int64_t i = 0; i < count; ++i) {
        if (bits[i] != 0 && (!exclude || test[i] != excludeFromSource)) target[i] = source[i];
    }
}

void TFrame::setPixelsMask(int32_t x, int32_t y, const uint8_t* Source, const uint8_t* mask, int32_t Count) {
    if (Source == nullptr || mask == nullptr || Count < 1) return;
    // Uses the same linear offset as setPixel, so the run may cross row ends. first skips the part
    // before the buffer start and last stops at its end; when the run lies entirely outside, first
    // is not below last and nothing is written.
    int64_t offset = static_cast<int64_t>(x) + static_cast<int64_t>(y) * FWidth;
    int64_t first = 0;
    if (offset < 0) first = -offset;
    const int64_t last = std::min<int64_t>(Count, pixelCount() - offset);
    for (int64_t i = first; i < last; ++i) {
        if (mask[i] != 0) Picture.getPointer()[offset + i] = Source[i];
    }
}

void TFrame::getPixelsVertical(int32_t x, int32_t y, uint8_t* pixels, int32_t Count) const {
    int64_t count = 0;
    if (pixels == nullptr || !clipColumnRun(x, y, Count, FWidth, FHeight, count)) return;
    // Reads one byte per row, down the column x.
    for (int64_t i = 0; i < count; ++i)
        pixels[i] = row(static_cast<int32_t>(y + i))[x];
}

void TFrame::setPixelsVertical(int32_t x, int32_t y, const uint8_t* pixels, int32_t Count,
                               const TBooleanMap* mask) {
    int64_t count = 0;
    if (pixels == nullptr || !clipColumnRun(x, y, Count, FWidth, FHeight, count)) return;
    for (int64_t i = 0; i < count; ++i) {
        const auto ty = static_cast<int32_t>(y + i);
        // The map is tested per pixel at frame coordinates; a null map writes every clipped pixel.
        if (mask == nullptr || mask->getValue(x, ty)) row(ty)[x] = pixels[i];
    }
}

// Fills and copies

void TFrame::fill(uint8_t col) {
    // The check avoids handing memset a pointer from an empty block.
    if (pixelCount() > 0) std::memset(Picture.getPointer(), col, pixelCount());
}

void TFrame::fill(const TRectangle& area, uint8_t col) {
    TRectangle clipped = area;
    clipped.clip(getRectangle());
    // An area wholly outside the frame writes nothing.
    if (clipped.isEmpty()) return;
    for (int32_t y = clipped.top; y < clipped.top + clipped.height; ++y) {
        std::memset(row(y) + clipped.left, col, clipped.width);
    }
}

void TFrame::fill(const TBooleanMap& mask, int32_t maskLeft, int32_t maskTop, uint8_t col) {
    // Places mask pixel (0, 0) at (maskLeft, maskTop) in the frame.
    fill(TRectangle::fromValues(maskLeft, maskTop, mask.getWidth(), mask.getHeight()), mask, 0, 0, col);
}

void TFrame::fill(const TRectangle& area, const TBooleanMap& mask, int32_t maskSourceX, int32_t maskSourceY,
                  uint8_t col) {
    // Area pixels (i, j) inside the frame and with their mask position inside the mask.
    TRectangle inside = area;
    inside.clip(getRectangle());
    // An area pixel at frame x has mask column x - area.left + maskSourceX. maskPart is the mask's
    // extent moved into frame coordinates, so clipping to it keeps the mask reads in range.
    // Example: area left 10 and maskSourceX 3 put mask column 0 at frame x 7, and maskX for frame
    // x 10 is 3.
    TRectangle maskPart = TRectangle::fromValues(area.left - maskSourceX, area.top - maskSourceY,
                                                 mask.getWidth(), mask.getHeight());
    inside.clip(maskPart);
    if (inside.isEmpty()) return;
    std::vector<uint8_t> bits(static_cast<size_t>(inside.width));
    const int32_t maskX = inside.left - area.left + maskSourceX;
    for (int32_t y = inside.top; y < inside.top + inside.height; ++y) {
        mask.getAsBytes(maskX, y - area.top + maskSourceY, inside.width, bits.data());
        uint8_t* line = row(y) + inside.left;
        for (int32_t i = 0; i < inside.width; ++i) {
            if (bits[i] != 0) line[i] = col;
        }
    }
}

void TFrame::fillArea(uint8_t col, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBooleanMap* mask) {
    // fromDots builds the area from two corners. Passing the area's own corner as the mask source
    // makes mask coordinates equal frame coordinates.
    const TRectangle area = TRectangle::fromDots(x1, y1, x2, y2);
    if (mask == nullptr)
        fill(area, col);
    else
        fill(area, *mask, area.left, area.top, col);
}

void TFrame::fillArea(uint8_t col, const TRectangle& area, const TBooleanMap* mask) {
    // An empty area fills nothing (its corners would describe another area).
    if (area.isEmpty()) return;
    if (mask == nullptr)
        fill(area, col);
    else
        fill(area, *mask, area.left, area.top, col);
}

// With the top bit set, the low byte is used directly as the index; otherwise the low 24 bits are
// a colour matched to the nearest entry of the current table. A mask is read in frame coordinates.
void TFrame::clear(uint32_t color, const TBooleanMap* mask) {
    uint8_t index;
    if ((color & 0x80000000u) != 0) {
        index = static_cast<uint8_t>(color & 0xFFu);
    } else {
        TColorTable table;
        table.setPalette(FRGBTable);
        index = table.getNearestColor(TColorRGB(color & 0xFFFFFFu), -1);
    }
    if (mask == nullptr)
        fill(index);
    else
        fill(getRectangle(), *mask, 0, 0, index);
}

void TFrame::copyRectangle(TFrame& Dest, TRectangle source, int32_t tx, int32_t ty) const {
    // Clip to this frame, moving the target along, then to the destination.
    TRectangle clipped = source;
    clipped.clip(getRectangle());
    if (clipped.isEmpty()) return;
    // Whatever clipping removes from the source's left or top moves the target by the same amount:
    // source left -3 with tx 5 gives clipped left 0 and targetX 8.
    int64_t targetX = static_cast<int64_t>(tx) + (clipped.left - source.left);
    int64_t targetY = static_cast<int64_t>(ty) + (clipped.top - source.top);
    int64_t left = clipped.left, top = clipped.top;
    int64_t width = clipped.width, height = clipped.height;
    // A negative target cuts the same number of columns or rows off the source start.
    if (targetX < 0) {
        left -= targetX;
        width += targetX;
        targetX = 0;
    }
    if (targetY < 0) {
        top -= targetY;
        height += targetY;
        targetY = 0;
    }
    width = std::min<int64_t>(width, Dest.FWidth - targetX);
    height = std::min<int64_t>(height, Dest.FHeight - targetY);
    if (width <= 0 || height <= 0) return;
    // Within one frame a copy downward goes bottom-up so that no source row
    // is overwritten before it is read.
    const bool bottomUp = &Dest == this && targetY > top;
    for (int64_t k = 0; k < height; ++k) {
        const int64_t j = bottomUp ? height - 1 - k : k;
        const uint8_t* from = row(static_cast<int32_t>(top + j)) + left;
        uint8_t* to = Dest.row(static_cast<int32_t>(targetY + j)) + targetX;
        // memmove handles rows that overlap within the same frame, for example when shifting
        // sideways on one row.
        std::memmove(to, from, static_cast<size_t>(width));
    }
}

void TFrame::copyTo(TFrame& Dest) const {
    // Copies the whole frame to the same position and then the tables.
    copyTo(Dest, 0, 0, FWidth - 1, FHeight - 1);
}

void TFrame::copyTo(TFrame& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // An empty source frame copies no pixel, but the tables are still copied below.
    if (FWidth > 0 && FHeight > 0) {
        const TRectangle area = TRectangle::fromDots(x1, y1, x2, y2);
        copyRectangle(Dest, area, area.left, area.top);
    }
    // The tables are copied even when clipping left no pixel to copy.
    if (&Dest != this) Dest.setPalettes(*this);
}

void TFrame::copyTo(TFrame& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                    int32_t y3) const {
    // A target corner past the right or bottom edge returns before the tables are copied, unlike
    // the overload above.
    if (x3 >= Dest.FWidth || y3 >= Dest.FHeight) return;
    if (FWidth > 0 && FHeight > 0) copyRectangle(Dest, TRectangle::fromDots(x1, y1, x2, y2), x3, y3);
    if (&Dest != this) Dest.setPalettes(*this);
}

void TFrame::copyTo(TFrame& Dest, int32_t destX, int32_t destY) const {
    copyTo(Dest, getRectangle(), destX, destY);
}

void TFrame::copyTo(TFrame& Dest, const TRectangle& sourceArea, int32_t targetX, int32_t targetY) const {
    // As in the overload above, a target past the right or bottom edge copies neither pixels nor
    // tables.
    if (targetX >= Dest.FWidth || targetY >= Dest.FHeight) return;
    // An empty area copies no pixel but the tables, as a clipped-away one does.
    if (!sourceArea.isEmpty()) copyRectangle(Dest, sourceArea, targetX, targetY);
    if (&Dest != this) Dest.setPalettes(*this);
}

void TFrame::copyTo(TFrame& Dest, const TRectangle& area) const {
    // Works only between frames of equal size, copies the area in place and leaves the tables
    // alone.
    if (Dest.FWidth != FWidth || Dest.FHeight != FHeight) return;
    copyRectangle(Dest, area, area.left, area.top);
}

void TFrame::copySourceAreaTo(TFrame& destFrame, const TRectangle& sourceArea, int32_t destX, int32_t destY,
                              const TBooleanMap& sourceAreaMask) const {
    // Area offsets (i, j) valid in the source, the destination and the mask,
    // in 64 bits: the area and the destination may lie anywhere.
    const int64_t i0 = std::max<int64_t>({0, -int64_t{sourceArea.left}, -int64_t{destX}});
    const int64_t j0 = std::max<int64_t>({0, -int64_t{sourceArea.top}, -int64_t{destY}});
    const int64_t i1 =
        std::min<int64_t>({sourceArea.width, sourceAreaMask.getWidth(), int64_t{FWidth} - sourceArea.left,
                           int64_t{destFrame.FWidth} - destX});
    const int64_t j1 =
        std::min<int64_t>({sourceArea.height, sourceAreaMask.getHeight(), int64_t{FHeight} - sourceArea.top,
                           int64_t{destFrame.FHeight} - destY});
    if (i0 >= i1 || j0 >= j1) return;
    const auto width = static_cast<int32_t>(i1 - i0);
    std::vector<uint8_t> bits(static_cast<size_t>(width));
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (int64_t j = j0; j < j1; ++j) {
        sourceAreaMask.getAsBytes(static_cast<int32_t>(i0), static_cast<int32_t>(j), width, bits.data());
        // The source row goes into line before any target byte is written, so a target row that is
        // the same row of the same frame does not change its own source during the copy.
        std::memcpy(line.data(), row(static_cast<int32_t>(sourceArea.top + j)) + (sourceArea.left + i0),
                    width);
        uint8_t* target = destFrame.row(static_cast<int32_t>(destY + j)) + (destX + i0);
        for (int32_t i = 0; i < width; ++i) {
            // The tables are not copied by this method.
            if (bits[i] != 0) target[i] = line[i];
        }
    }
}

void TFrame::stretchtoFrame(TFrame& Dest) const {
    if (FWidth <= 0 || FHeight <= 0 || Dest.FWidth <= 0 || Dest.FHeight <= 0) return;
    // Nearest-neighbour scaling: destination column i takes source column floor(i * W / DW). For W
    // 4 and DW 6 the columns are 0, 0, 1, 2, 2, 3, and the min keeps a rounding excess inside the
    // frame. Rows are picked the same way, and the tables are not copied.
    const double rowStep = static_cast<double>(FHeight) / static_cast<double>(Dest.FHeight);
    const double columnStep = static_cast<double>(FWidth) / static_cast<double>(Dest.FWidth);
    // Source columns per destination column, once for all rows.
    std::vector<int32_t> columns(static_cast<size_t>(Dest.FWidth));
    for (int32_t i = 0; i < Dest.FWidth; ++i) {
        columns[i] = std::min(static_cast<int32_t>(columnStep * i), FWidth - 1);
    }
    for (int32_t a = 0; a < Dest.FHeight; ++a) {
        const int32_t sourceRow = std::min(static_cast<int32_t>(rowStep * a), FHeight - 1);
        const uint8_t* from = row(sourceRow);
        uint8_t* to = Dest.row(a);
        if (&Dest == this) {
            // In place: go through a copy of the source row.
            std::vector<uint8_t> line(from, from + FWidth);
            for (int32_t i = 0; i < Dest.FWidth; ++i)
                to[i] = line[columns[i]];
        } else {
            for (int32_t i = 0; i < Dest.FWidth; ++i)
                to[i] = from[columns[i]];
        }
    }
}

bool TFrame::crop(const TRectangle& area) {
    // The area may reach past the frame; pixels of the new block with no source pixel keep
    // whatever Resize put there. Too wide an area returns false here instead of throwing as
    // checkWidth does.
    if (!area.hasPositiveSize()) return false;
    if (area.width > kMaxWidth) return false;
    TMemory block;
    // The block is allocated before anything changes, so a failed allocation leaves the frame as
    // it was.
    if (!block.Resize(static_cast<intptr_t>(area.width) * area.height)) return false;
    TRectangle clipped = area;
    clipped.clip(getRectangle());
    // The emptiness test stops the loop when the area lies wholly outside the frame.
    for (int32_t y = clipped.top; y < clipped.top + clipped.height && !clipped.isEmpty(); ++y) {
        std::memcpy(block.getPointer() + static_cast<intptr_t>(y - area.top) * area.width +
                        (clipped.left - area.left),
                    row(y) + clipped.left, clipped.width);
    }
    Picture = std::move(block);
    FWidth = area.width;
    FHeight = area.height;
    return true;
}

// Colour operations

namespace {

uint32_t packRgb(const TRGBTableEntry& e) {
    // A 24-bit key that ignores the padder, so entries differing only in padder count as the same
    // colour.
    return uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

void applyByteMapScalar(uint8_t* p, size_t n, const std::array<uint8_t, 256>& map) {
    for (size_t i = 0; i < n; ++i)
        p[i] = map[p[i]];
}

#ifdef QV_BYTE_LOOKUP_64
// Needs AVX-512 with VBMI byte permutes and handles 64 bytes per step; the remainder goes through
// the scalar loop.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
applyByteMap64(uint8_t* p, size_t n, const std::array<uint8_t, 256>& map) {
    const TByteTable64 table = loadByteTable64(map);
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512(p + i, lookup64(table, _mm512_loadu_si512(p + i)));
    applyByteMapScalar(p + i, n - i, map);
}
#endif

// p[i] = map[p[i]] over a block, with the widest byte permutation the processor has.
void applyByteMap(uint8_t* p, size_t n, const std::array<uint8_t, 256>& map) {
#ifdef QV_BYTE_LOOKUP_64
    // The 64-byte path is compiled for newer instructions, so it may run only after the runtime
    // check confirms the processor has them.
    if (hasByteLookup64()) return applyByteMap64(p, n, map);
#endif
    applyByteMapScalar(p, n, map);
}

} // namespace

void TFrame::remapColors(int32_t transparentColor) {
    // Equal tables mean nothing to do, and the backup is left unchanged.
    if (apGlobalDefinitions::rgbTablesEqual(FRGBTable, FBackupRgbTable)) return;
    // Pixel index i was drawn in backup colour i; the map sends it to an index of the current
    // table that shows the same colour, or the nearest one.
    const bool keepTransparent = transparentColor >= 0 && transparentColor <= 255;
    // An old colour that the new table holds exactly maps to its first entry
    // there (no other colour is as near): a reordered palette needs no search.
    std::unordered_map<uint32_t, uint8_t> exact;
    // Counting down lets the lowest index win for duplicate colours. The transparent index is
    // never a target, and an out-of-range value such as -1 excludes nothing.
    for (int i = 255; i >= 0; --i)
        if (i != transparentColor) exact[packRgb(FRGBTable[i])] = static_cast<uint8_t>(i);
    std::array<uint8_t, 256> map;
    std::vector<int> searched;
    for (int i = 0; i < 256; ++i) {
        const TRGBTableEntry& now = FRGBTable[i];
        const TRGBTableEntry& before = FBackupRgbTable[i];
        map[i] = static_cast<uint8_t>(i);
        // An entry whose colour did not change keeps its index.
        if (now.red == before.red && now.green == before.green && now.blue == before.blue) continue;
        const auto found = exact.find(packRgb(before));
        if (found != exact.end())
            map[i] = found->second;
        else
            searched.push_back(i);
    }
    const intptr_t n = pixelCount();
    if (!searched.empty()) {
        // One search per changed entry that some pixel uses, never per pixel.
        std::array<bool, 256> used{};
        // With more than four entries to search, one pass over the pixels finds which are used,
        // and an unused entry keeps its own index. With four or fewer, all are searched without
        // scanning the pixels.
        if (searched.size() > 4)
            for (intptr_t i = 0; i < n; ++i)
                used[Picture.getPointer()[i]] = true;
        else
            used.fill(true);
        TColorTable table;
        table.setPalette(FRGBTable);
        for (int i : searched) {
            const TRGBTableEntry& before = FBackupRgbTable[i];
            if (used[i])
                map[i] = table.getNearestColor(before.red, before.green, before.blue, transparentColor);
        }
    }
    // Pixels of the transparent index keep that index, even when its entry changed colour.
    if (keepTransparent) map[transparentColor] = static_cast<uint8_t>(transparentColor);
    bool identity = true;
    for (int i = 0; i < 256; ++i)
        identity = identity && map[i] == i;
    // A map that changes nothing skips the pass over the pixels.
    if (!identity) applyByteMap(Picture.getPointer(), static_cast<size_t>(n), map);
    // Backup equals current afterwards, so a second call returns at once.
    setPalette(FRGBTable, TFramePaletteStorageMode::fpsOverrideBackup);
}

// Each entry goes to the palette index of the gradient entry that best matches its colour, and an
// index outside 0..255 keeps the entry. Pixels equal to transparentColor, or outside a given mask
// (frame coordinates), are not changed. The tables are not changed.
void TFrame::remapColors(const TGradient& gradient, const TBooleanMap* mask, int32_t transparentColor) {
    if (gradient.isEmpty()) return;
    // One search per palette entry, never per pixel.
    std::array<uint8_t, 256> map;
    for (int i = 0; i < 256; ++i) {
        const int32_t index = gradient.findBestMatchingEntry(FRGBTable[i])->paletteIndex;
        map[i] = index >= 0 && index <= 255 ? static_cast<uint8_t>(index) : static_cast<uint8_t>(i);
    }
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* pixels = row(y);
        for (int32_t x = 0; x < FWidth; ++x) {
            if (pixels[x] == transparentColor) continue;
            if (mask && !mask->getValue(x, y)) continue;
            pixels[x] = map[pixels[x]];
        }
    }
}

// The current table is set back to the backup, the colours the pixels were drawn with, and the
// saved new table is handed to ditherFrameToPalette. fpsOnlyWriteCurrent leaves the backup as it
// was.
void TFrame::resampleColors(const std::function<bool()>& cancelRequested) {
    if (apGlobalDefinitions::rgbTablesEqual(FRGBTable, FBackupRgbTable)) return;
    const TRGBTable8 newTable = FRGBTable;
    setPalette(FBackupRgbTable, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    ditherFrameToPalette(*this, newTable, cancelRequested);
}

void TFrame::freeIndex(int32_t indexToFree) {
    // Entries indexToFree..254 move up one place in both tables, and entry 255 is dropped. Pixels
    // at or above indexToFree are renumbered by +1, and pixels of 255 go to the index that
    // getNearestColor returns for the dropped colour. Example: with 10 freed, 10 becomes 11 and
    // 254 becomes 255.
    if (indexToFree < 0 || indexToFree > 255) return;
    const TRGBTableEntry lost = FRGBTable[255];
    for (int32_t i = 254; i >= indexToFree; --i) {
        FRGBTable[i + 1] = FRGBTable[i];
        FBackupRgbTable[i + 1] = FBackupRgbTable[i];
    }
    FGrayScaleDataValid = false;
    TColorTable table;
    table.setPalette(FRGBTable);
    // The search runs on the shifted table, in which indexToFree still holds its old colour, also
    // copied to indexToFree + 1.
    const uint8_t nearest = table.getNearestColor(lost, indexToFree);
    std::array<uint8_t, 256> map;
    for (int i = 0; i < 256; ++i) {
        if (i < indexToFree)
            map[i] = static_cast<uint8_t>(i);
        else
            map[i] = i == 255 ? nearest : static_cast<uint8_t>(i + 1);
    }
    uint8_t* p = Picture.getPointer();
    for (intptr_t i = 0, n = pixelCount(); i < n; ++i)
        p[i] = map[p[i]];
}

// Recounts RGBCount over the whole frame, then gives each distinct colour among the used entries
// one slot, in index order. Example: if entries 3 and 7 are both the first used colour, both map
// to 0.
int32_t TFrame::compactColors() {
    countColorsUsed();
    TRGBTable8 table{};
    // Every used index goes straight to the entry of its colour in the new
    // table: a search would leave a colour that equals a filler where it is.
    std::array<uint8_t, 256> map;
    int32_t distinct = 0;
    for (int i = 0; i < 256; ++i) {
        map[i] = static_cast<uint8_t>(i);
        if (RGBCount[i] == 0) continue;
        const TRGBTableEntry& entry = FRGBTable[i];
        int32_t k = 0;
        while (k < distinct &&
               !(table[k].red == entry.red && table[k].green == entry.green && table[k].blue == entry.blue))
            ++k;
        // The new entry's padder is 0, and slots past distinct stay zero from the table's
        // initialiser.
        if (k == distinct) table[distinct++] = TRGBTableEntry{entry.red, entry.green, entry.blue, 0};
        map[i] = static_cast<uint8_t>(k);
    }
    applyByteMap(Picture.getPointer(), static_cast<size_t>(pixelCount()), map);
    // The backup is overwritten as well, so remapColors sees no pending change.
    setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
    return distinct;
}

void TFrame::applyMapping(const TIntArray8& map) {
    std::array<uint8_t, 256> lookup{};
    for (int i = 0; i < 256; ++i)
        lookup[i] = map[i] == -1 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(map[i]);
    uint8_t* p = Picture.getPointer();
    for (intptr_t i = 0, n = pixelCount(); i < n; ++i)
        p[i] = lookup[p[i]];
}

bool TFrame::replaceColor(uint8_t Col1, uint8_t Col2, TRect& cRect) {
    // The starting rectangle puts left and top past right and bottom, so it covers nothing when no
    // pixel matches. Equal colours return false without scanning.
    cRect = TRect{FWidth, FHeight, 0, 0};
    if (Col1 == Col2) return false;
    bool changed = false;
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* line = row(y);
        for (int32_t x = 0; x < FWidth; ++x) {
            if (line[x] != Col1) continue;
            line[x] = Col2;
            if (!changed) {
                // The first match sets every corner, and top stays on that first row.
                cRect = TRect{x, y, x, y};
                changed = true;
            }
            cRect.left = std::min(cRect.left, x);
            cRect.right = std::max(cRect.right, x);
            // Rows are visited from the top, so the latest match is always on the lowest row; the
            // rectangle includes that last changed pixel.
            cRect.bottom = y;
        }
    }
    return changed;
}

bool TFrame::replaceColor(uint8_t Col1, uint8_t Col2) {
    TRect ignored;
    return replaceColor(Col1, Col2, ignored);
}

void TFrame::swapColors(uint8_t Col1, uint8_t Col2, const TBooleanMap* mask) {
    // Every byte starts as 1, so with no mask every pixel is tested; a mask is read row by row in
    // frame coordinates.
    std::vector<uint8_t> bits(static_cast<size_t>(std::max(FWidth, 0)), 1);
    for (int32_t y = 0; y < FHeight; ++y) {
        if (mask != nullptr) {
            std::fill(bits.begin(), bits.end(), 0);
            mask->getAsBytes(0, y, FWidth, bits.data());
        }
        uint8_t* line = row(y);
        for (int32_t x = 0; x < FWidth; ++x) {
            if (bits[x] == 0) continue;
            if (line[x] == Col1)
                line[x] = Col2;
            else if (line[x] == Col2)
                line[x] = Col1;
        }
    }
}

// Renumbers indices in the order of their first appearance in the pixels: pixels 5, 2, 5, 9 map 5
// to 0, 2 to 1 and 9 to 2. The current table is reordered to match and unused entries become zero.
// Unlike compactColors, equal colours are not merged and the backup stays as it was.
void TFrame::Compact() {
    std::array<int32_t, 256> newIndex;
    newIndex.fill(-1);
    int32_t used = 0;
    uint8_t* p = Picture.getPointer();
    const intptr_t n = pixelCount();
    for (intptr_t i = 0; i < n; ++i) {
        if (newIndex[p[i]] < 0) newIndex[p[i]] = used++;
    }
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        if (newIndex[i] >= 0) table[newIndex[i]] = FRGBTable[i];
    }
    for (intptr_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(newIndex[p[i]]);
    FRGBTable = table;
    FGrayScaleDataValid = false;
}

// Geometry

void TFrame::flip(TFlipMode mode) {
    if (FWidth <= 0 || FHeight <= 0) return;
    // Horizontal reverses each row; any other mode swaps row pairs from the outside in, so the
    // middle row of an odd height stays in place.
    if (mode == TFlipMode::fmHorizontal) {
        for (int32_t y = 0; y < FHeight; ++y)
            std::reverse(row(y), row(y) + FWidth);
    } else {
        for (int32_t y = 0; y < FHeight / 2; ++y)
            std::swap_ranges(row(y), row(y) + FWidth, row(FHeight - 1 - y));
    }
}

void TFrame::rotate(TRotationMode rotation, TFrame& destFrame) const {
    // The destination must be another frame, because pixels are written while the source is still
    // being read; it is not resized, so rm90 and the default case need a destination of height W
    // and width H. Example at W 3, H 2: rm90 sends (0, 0) to (0, 2).
    if (&destFrame == this) return;
    const int32_t W = FWidth, H = FHeight;
    const int32_t DW = destFrame.FWidth, DH = destFrame.FHeight;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* line = row(y);
        for (int32_t x = 0; x < W; ++x) {
            int32_t tx, ty;
            switch (rotation) {
            case TRotationMode::rm90:
                tx = y;
                ty = W - 1 - x;
                break;
            case TRotationMode::rm180:
                tx = W - 1 - x;
                ty = H - 1 - y;
                break;
            default:
                tx = H - 1 - y;
                ty = x;
                break;
            }
            // A destination of the wrong size is written only where it exists.
            if (tx < DW && ty < DH) destFrame.row(ty)[tx] = line[x];
        }
    }
    // The tables go into both the current and the backup of the destination.
    destFrame.setPalette(FRGBTable, TFramePaletteStorageMode::fpsOverrideBackup);
}

namespace {

// The area clipped to the frame; scrolls expect it inside already.
TRectangle scrollArea(const TRectangle& area, const TRectangle& frame) {
    TRectangle clipped = area;
    clipped.clip(frame);
    return clipped;
}

} // namespace

void TFrame::scrollLeft(const TRectangle& area) {
    // Each row of the area rotates left by one, and its leftmost pixel wraps to the right end.
    const TRectangle a = scrollArea(area, getRectangle());
    if (a.isEmpty()) return;
    for (int32_t y = a.top; y < a.top + a.height; ++y) {
        uint8_t* line = row(y) + a.left;
        std::rotate(line, line + 1, line + a.width);
    }
}

void TFrame::scrollRight(const TRectangle& area) {
    // Each row of the area rotates right by one, and its rightmost pixel wraps to the left end.
    const TRectangle a = scrollArea(area, getRectangle());
    if (a.isEmpty()) return;
    for (int32_t y = a.top; y < a.top + a.height; ++y) {
        uint8_t* line = row(y) + a.left;
        std::rotate(line, line + a.width - 1, line + a.width);
    }
}

void TFrame::scrollUp(const TRectangle& area) {
    const TRectangle a = scrollArea(area, getRectangle());
    if (a.isEmpty()) return;
    // The top row is saved before the rows below move up into it, and is then written to the
    // bottom row.
    std::vector<uint8_t> first(row(a.top) + a.left, row(a.top) + a.left + a.width);
    for (int32_t y = a.top; y < a.top + a.height - 1; ++y) {
        std::memcpy(row(y) + a.left, row(y + 1) + a.left, a.width);
    }
    std::memcpy(row(a.top + a.height - 1) + a.left, first.data(), a.width);
}

void TFrame::scrollDown(const TRectangle& area) {
    const TRectangle a = scrollArea(area, getRectangle());
    if (a.isEmpty()) return;
    const int32_t bottom = a.top + a.height - 1;
    // The bottom row is saved, the rows shift down starting from the bottom so that none is
    // overwritten before it is read, and the saved row goes on top.
    std::vector<uint8_t> last(row(bottom) + a.left, row(bottom) + a.left + a.width);
    for (int32_t y = bottom; y > a.top; --y)
        std::memcpy(row(y) + a.left, row(y - 1) + a.left, a.width);
    std::memcpy(row(a.top) + a.left, last.data(), a.width);
}

void TFrame::removeColumn(int32_t x, uint8_t fillColor) {
    // Pixels right of x move left by one and the last column takes fillColor; the width does not
    // change.
    if (x < 0 || x >= FWidth) return;
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* line = row(y);
        std::memmove(line + x, line + x + 1, FWidth - 1 - x);
        line[FWidth - 1] = fillColor;
    }
}

void TFrame::removeRow(int32_t y, uint8_t fillColor) {
    if (y < 0 || y >= FHeight) return;
    // Rows are contiguous, so all rows below y move up in one memmove; the bottom row is then
    // filled.
    std::memmove(row(y), row(y) + FWidth, static_cast<size_t>(FHeight - 1 - y) * FWidth);
    std::memset(row(FHeight - 1), fillColor, FWidth);
}

void TFrame::insertColumn(int32_t x, uint8_t fillColor) {
    // Pixels from x shift right by one, which drops each row's last pixel; column x takes
    // fillColor.
    if (x < 0 || x >= FWidth) return;
    for (int32_t y = 0; y < FHeight; ++y) {
        uint8_t* line = row(y);
        std::memmove(line + x + 1, line + x, FWidth - 1 - x);
        line[x] = fillColor;
    }
}

void TFrame::insertRow(int32_t y, uint8_t fillColor) {
    if (y < 0 || y >= FHeight) return;
    // Rows from y shift down by one, which drops the bottom row; row y is filled.
    std::memmove(row(y) + FWidth, row(y), static_cast<size_t>(FHeight - 1 - y) * FWidth);
    std::memset(row(y), fillColor, FWidth);
}

// Analysis

int32_t TFrame::countColorsUsed() {
    // Refills the RGBCount member, which compactColors and findUnusedColorDownwards read
    // afterwards.
    return countColorsUsed(getRectangle());
}

int32_t TFrame::countColorsUsed(const TRectangle& area) {
    // Counts are cleared first, so an area outside the frame leaves every count at zero and
    // returns 0.
    RGBCount.fill(0);
    TRectangle a = area;
    a.clip(getRectangle());
    if (!a.isEmpty()) {
        // Four partial tables break the dependency between equal neighbours.
        std::array<std::array<int32_t, 256>, 4> counts{};
        for (int32_t y = a.top; y < a.top + a.height; ++y) {
            const uint8_t* line = row(y) + a.left;
            int32_t i = 0;
            for (; i + 4 <= a.width; i += 4) {
                ++counts[0][line[i]];
                ++counts[1][line[i + 1]];
                ++counts[2][line[i + 2]];
                ++counts[3][line[i + 3]];
            }
            for (; i < a.width; ++i)
                ++counts[0][line[i]];
        }
        for (int c = 0; c < 256; ++c)
            RGBCount[c] = counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c];
    }
    // The result is the number of distinct indices in the area, not the pixel count.
    int32_t used = 0;
    for (int32_t count : RGBCount)
        used += count > 0 ? 1 : 0;
    return used;
}

int32_t TFrame::getMaxColorUsed() const {
    std::array<bool, 256> seen{};
    const uint8_t* p = Picture.getPointer();
    for (intptr_t i = 0, n = pixelCount(); i < n; ++i)
        seen[p[i]] = true;
    // An empty frame, or one where only index 0 is used, returns 0.
    for (int c = 255; c > 0; --c) {
        if (seen[c]) return c;
    }
    return 0;
}

int32_t TFrame::getMaxColorDepth() const {
    // Bits needed for the highest index, at least 2: max 5 gives 3, max 200 gives 8, and max 1
    // gives 2.
    const auto bits = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(getMaxColorUsed())));
    return std::max(bits, 2);
}

int32_t TFrame::findUnusedColorDownwards(int32_t startColor) {
    countColorsUsed();
    // A start above 255 is clamped to 255; a negative start returns -1 without searching.
    for (int32_t c = std::min(startColor, 255); c >= 0; --c) {
        if (RGBCount[c] == 0) return c;
    }
    return -1;
}

int32_t TFrame::guessBackgroundColor() const {
    // Returns an index only when all four corners share it, otherwise -1.
    if (FWidth <= 0 || FHeight <= 0) return -1;
    const uint8_t c = row(0)[0];
    if (row(0)[FWidth - 1] == c && row(FHeight - 1)[0] == c && row(FHeight - 1)[FWidth - 1] == c) return c;
    return -1;
}

TRectangle TFrame::getMinDifference(const TFrame& otherFrame, const TRectangle& areaToCheck) const {
    // Frames of different size give gEmptyRectangle.
    if (otherFrame.FWidth != FWidth || otherFrame.FHeight != FHeight) return gEmptyRectangle;
    const TRectangle& area = areaToCheck;
    int32_t minColumn = area.width, minRow = area.height, maxColumn = 0, maxRow = 0;
    // Only pixels inside the frames are read.
    TRectangle inside = area;
    inside.clip(getRectangle());
    if (!inside.isEmpty()) {
        for (int32_t y = inside.top; y < inside.top + inside.height; ++y) {
            const uint8_t* a = row(y);
            const uint8_t* b = otherFrame.row(y);
            bool rowDiffers = false;
            for (int32_t x = inside.left; x < inside.left + inside.width; ++x) {
                if (a[x] == b[x]) continue;
                const int32_t i = x - area.left;
                // Offsets are relative to the area and the result is inclusive: area left 2 with
                // differences at x 5 and 8 gives offsets 3 and 6, so left 5 and width 4.
                minColumn = std::min(minColumn, i);
                maxColumn = std::max(maxColumn, i);
                rowDiffers = true;
            }
            if (rowDiffers) {
                minRow = std::min(minRow, y - area.top);
                maxRow = std::max(maxRow, y - area.top);
            }
        }
    }
    return TRectangle::fromValues(area.left + minColumn, area.top + minRow, maxColumn - minColumn + 1,
                                  maxRow - minRow + 1);
}

TRectangle TFrame::getMinDifference(const TFrame& otherFrame) const {
    return getMinDifference(otherFrame, getRectangle());
}

bool TFrame::equals(const TFrame& other) const {
    // Only the current tables are compared; the backups may differ.
    if (other.FWidth != FWidth || other.FHeight != FHeight) return false;
    if (!apGlobalDefinitions::rgbTablesEqual(FRGBTable, other.FRGBTable)) return false;
    return pixelCount() == 0 ||
           std::memcmp(Picture.getPointer(), other.Picture.getPointer(), pixelCount()) == 0;
}

void TFrame::fillMask(uint8_t transparentColor, TBooleanMap& mask) const {
    // The mask must be at least as large as the frame; each pixel that differs from
    // transparentColor gives 1.
    std::vector<uint8_t> bits(static_cast<size_t>(std::max(FWidth, 0)));
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* line = row(y);
        for (int32_t x = 0; x < FWidth; ++x)
            bits[x] = line[x] != transparentColor ? 1 : 0;
        mask.setAsBytes(0, y, FWidth, bits.data());
    }
}

void TFrame::fillMask(const TRectangle& sourceArea, uint8_t transparentColor, TBooleanMap& targetMask) const {
    TRectangle inside = sourceArea;
    inside.clip(getRectangle());
    if (inside.isEmpty()) return;
    std::vector<uint8_t> bits(static_cast<size_t>(inside.width));
    for (int32_t y = inside.top; y < inside.top + inside.height; ++y) {
        const uint8_t* line = row(y) + inside.left;
        for (int32_t i = 0; i < inside.width; ++i)
            bits[i] = line[i] != transparentColor ? 1 : 0;
        // Mask positions are relative to the area's top-left, so the area's first in-frame pixel
        // lands at its offset inside the area.
        targetMask.setAsBytes(inside.left - sourceArea.left, y - sourceArea.top, inside.width, bits.data());
    }
}

void TFrame::setColorForZeroAlpha(const TFrame& alphaFrame, uint8_t transparentColor) {
    // Only the top-left region the two frames share is processed; a pixel whose alpha is 0 takes
    // transparentColor.
    const int32_t width = std::min(FWidth, alphaFrame.FWidth);
    const int32_t height = std::min(FHeight, alphaFrame.FHeight);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = row(y);
        const uint8_t* alpha = alphaFrame.row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (alpha[x] == 0) line[x] = transparentColor;
        }
    }
}

} // namespace qv

namespace qv {

// Orders the selected indices by first appearance in FColorFrame. Example: selection {4, 7, 9}
// where the frame shows 9 first and then 4 gives sources {9, 4, 7} and map 4 to 9, 7 to 4 and 9 to
// 7. Unselected entries stay -1, the same no-change value that applyMapping reads. The colour
// table argument is not used.
TIntArray8 TColorSorterByAppearance::sort(const TColorTable& /*colorTable*/) {
    const std::vector<int32_t> positions = FSelection.getSelectionIndexes(false);
    std::array<bool, 256> selected{};
    for (int32_t index : positions)
        selected[static_cast<size_t>(index)] = true;
    std::vector<int32_t> sources;
    std::array<bool, 256> met{};
    if (FColorFrame != nullptr) {
        const uint8_t* p = FColorFrame->Picture.getPointer();
        const intptr_t n = static_cast<intptr_t>(FColorFrame->getWidth()) * FColorFrame->getHeight();
        // The scan stops once every selected index has been met.
        for (intptr_t i = 0; i < n && sources.size() < positions.size(); ++i) {
            if (!selected[p[i]] || met[p[i]]) continue;
            met[p[i]] = true;
            sources.push_back(p[i]);
        }
    }
    // Selected indices that never appear in the frame follow, in selection order.
    for (int32_t index : positions) {
        if (!met[static_cast<size_t>(index)]) sources.push_back(index);
    }
    TIntArray8 swapMap;
    swapMap.fill(-1);
    for (size_t k = 0; k < positions.size(); ++k)
        swapMap[static_cast<size_t>(positions[k])] = sources[k];
    return swapMap;
}

} // namespace qv

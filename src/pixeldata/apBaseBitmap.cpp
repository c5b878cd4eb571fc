/*
 * Keeps a 32-bit ARGB picture as packed rows in a TMemory block, addressed by byte offsets of y
 * times the row size plus x times 4. The block copies, pixel enlargement, combining, colour
 * replacement and line drawing all work by reading rows (or columns) into buffers with getPixels,
 * changing them, and writing them back with setPixels. Scaled copies either hand both bitmaps to
 * TResampler through lazily made TSurface32 adapters or use the 12-bit fixed-point bilinear path.
 * That path reads source rows through TRowPair, directly from memory when it can. resize clears
 * the cached one-scale maps, so they are built again for the new size.
 */
#include "pixeldata/apBaseBitmap.h"

#include "core/apLine.h"
#include "pixeldata/apColorBlending.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace qv {

namespace {

using apGlobalDefinitions::alphaMultiply;
using apGlobalDefinitions::alphaUnion;

// Row bytes are kept in 32 bits, which limits the width.
constexpr int64_t kMaxWidth = std::numeric_limits<int32_t>::max() / 4;

// A double truncated toward zero, limited to a range that later sums and
// shifts cannot overflow (a NaN gives 0).
int64_t truncTo64(double value) {
    // 2^52 is within the range of int64_t, so the clamped value converts without undefined
    // behaviour, which an out-of-range double would cause.
    constexpr double limit = double(int64_t(1) << 52);
    // A NaN compares unequal to itself. std::clamp would pass it through, and converting NaN to an
    // integer is undefined, so it is caught first.
    if (!(value == value)) return 0;
    return static_cast<int64_t>(std::clamp(value, -limit, limit));
}

// Saturates rather than wraps; callers add a row index to a 32-bit coordinate in 64 bits, then
// bring the sum back through here.
int32_t clampTo32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool isUsableScale(double scale) {
    // Rejects zero, negative, infinite and NaN scales, each of which would make the divisions by
    // scale give infinities or NaN positions.
    return std::isfinite(scale) && scale > 0.0;
}

// Red and blue (packed) and green of c moved toward by weight a of 256 from b.
uint32_t interpolateColor(uint32_t b, uint32_t c, uint32_t a) {
    // Red and blue share one word, with 8 empty bits above each, so one multiply moves both. For
    // example, with red 0x10 in b, 0x30 in c and a = 128: (0x20 * 128) >> 8 = 0x10, giving red
    // 0x20. The alpha byte of the result is always 0; callers OR in their own alpha.
    const uint32_t rb =
        ((b & 0x00FF00FFu) + ((((c & 0x00FF00FFu) - (b & 0x00FF00FFu)) * a) >> 8)) & 0x00FF00FFu;
    // Green is done on its own because its 8 bits sit in the gap between red and blue.
    const uint32_t g =
        ((b & 0x0000FF00u) + ((((c & 0x0000FF00u) - (b & 0x0000FF00u)) * a) >> 8)) & 0x0000FF00u;
    return rb | g;
}

// count pixels of row y from column first on; columns and the row outside the
// source repeat its nearest edge pixel, so nothing is read outside it.
void readClampedRow(const TBaseBitmap& source, int64_t y, int64_t first, int32_t count, TPixelARGB* out) {
    const int32_t width = source.getWidth();
    const int32_t height = source.getHeight();
    // A non-positive count writes nothing to out.
    if (count <= 0) return;
    // An empty source has no edge pixel to repeat, so the run is filled with default-constructed
    // pixels.
    if (width <= 0 || height <= 0) {
        std::fill(out, out + count, TPixelARGB());
        return;
    }
    // Rows above or below the source read its first or last row.
    const int32_t row = static_cast<int32_t>(std::clamp<int64_t>(y, 0, height - 1));
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(first + count, width);
    // The run lies wholly left or right of the source. For example, first = -10 with count = 5
    // repeats column 0, and first >= width repeats column width - 1.
    if (lo >= hi) {
        TPixelARGB edge;
        source.getPixel(first >= width ? width - 1 : 0, row, edge);
        std::fill(out, out + count, edge);
        return;
    }
    // For example, with first = -2, count = 6 and width = 3: lo = 0, hi = 3, three pixels land in
    // out[2..4], out[0..1] copy out[2], and out[5] copies out[4].
    TPixelARGB* inner = out + (lo - first);
    source.getPixels(static_cast<int32_t>(lo), row, static_cast<int32_t>(hi - lo), inner);
    std::fill(out, inner, inner[0]);
    std::fill(out + (hi - first), out + count, out[hi - first - 1]);
}

// One channel of the 12-bit bilinear mix of four pixels.
inline uint32_t bilinearPixel(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx,
                              uint32_t fy) {
    // fx and fy are 0..4095. Each weight is truncated, so the four add up to at most 4096 (up to 3
    // less).
    const uint32_t w00 = ((4096 - fx) * (4096 - fy)) >> 12;
    const uint32_t w01 = ((4096 - fx) * fy) >> 12;
    const uint32_t w10 = (fx * (4096 - fy)) >> 12;
    const uint32_t w11 = (fx * fy) >> 12;
    uint32_t result = 0;
    // All four bytes are mixed, alpha included.
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = w00 * (p00 >> shift & 0xFF) + w01 * (p01 >> shift & 0xFF) +
                             w10 * (p10 >> shift & 0xFF) + w11 * (p11 >> shift & 0xFF);
        // The weights add up to no more than 4096, so sum >> 12 is at most 255 and never spills
        // into the next channel. For example, with fx = 2048 and fy = 0, channels 100 and 200 give
        // (2048 * 100 + 2048 * 200) >> 12 = 150.
        result |= (sum >> 12) << shift;
    }
    return result;
}

// Two source rows read once and kept while the destination rows use them;
// the lower one only when a row asks for it.
//
// A plain work bitmap (not a subclass, whose rows may be computed) is read
// in place: its rows are its memory, and the runs asked for always lie
// inside the picture.
class TRowPair {
public:
    // readInPlace is false when the rows read may be written meanwhile.
    TRowPair(const TBaseBitmap& source, int32_t first, int32_t count, bool readInPlace)
        : FSource(source), FFirst(first), FCount(count) {
        // The in-place case needs the exact base type, a real memory pointer, a column run inside
        // the width, rows packed without padding, and a block that holds every row. Only then is
        // row y simply FPlain + y * width.
        const TMemory* memory = source.getMemory();
        if (readInPlace && typeid(source) == typeid(TBaseBitmap) && memory != nullptr &&
            memory->getPointer() != nullptr && first >= 0 && int64_t(first) + count <= source.getWidth() &&
            source.getScanlineByteSize() == source.getWidth() * 4 &&
            memory->getSize() >= int64_t(source.getScanlineByteSize()) * source.getHeight()) {
            // This points at column first of row 0, so row pointers line up with the run the
            // callers index from 0.
            FPlain = reinterpret_cast<const TPixelARGB*>(memory->getPointer()) + first;
        } else {
            // Otherwise each row is copied into its own buffer of count pixels through
            // readClampedRow, which also repeats edges.
            FRow0.resize(size_t(count));
            FRow1.resize(size_t(count));
        }
    }
    // Rows y0 and y1 are inside the source.
    void load(int64_t y0) {
        // The same upper row as before is used again without reading it.
        if (y0 == FY0) return;
        // In place, moving to a row is only pointer arithmetic; FY1 plays no part in it.
        if (FPlain != nullptr) {
            FPointer0 = FPlain + y0 * FSource.getWidth();
            FY0 = y0;
            return;
        }
        // Moving down by one row: the lower row already read becomes the upper one. After the
        // swap, FRow1 holds the old upper row, so FY1 is marked empty.
        if (y0 == FY1) {
            std::swap(FRow0, FRow1);
            FY0 = FY1;
            FY1 = kNone;
        } else {
            readClampedRow(FSource, y0, FFirst, FCount, FRow0.data());
            FY0 = y0;
        }
        // This is set again on every path, because swapping the vectors exchanges their buffers
        // and the old pointer would now point into FRow1.
        FPointer0 = FRow0.data();
    }
    // Both modes record FY1, so asking for the same lower row twice reads it only once.
    void loadLower(int64_t y1) {
        if (y1 == FY1) return;
        if (FPlain != nullptr) {
            FPointer1 = FPlain + y1 * FSource.getWidth();
        } else {
            readClampedRow(FSource, y1, FFirst, FCount, FRow1.data());
            FPointer1 = FRow1.data();
        }
        FY1 = y1;
    }
    const TPixelARGB* row0() const { return FPointer0; }
    const TPixelARGB* row1() const { return FPointer1; }

private:
    // A row index can never take this value, so it marks a buffer holding no row. FY0 and FY1
    // start with it, so the first load always reads.
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    const TBaseBitmap& FSource;
    int32_t FFirst;
    int32_t FCount;
    const TPixelARGB* FPlain = nullptr;
    const TPixelARGB* FPointer0 = nullptr;
    const TPixelARGB* FPointer1 = nullptr;
    std::vector<TPixelARGB> FRow0, FRow1;
    int64_t FY0 = kNone, FY1 = kNone;
};

// The vertical neighbour row of the bilinear copies: the next row, or the
// same row at the bottom edge.
int64_t nextRow(int64_t y0, int32_t sourceHeight) {
    // The bottom row is paired with itself, and its weight then falls on the same pixels.
    return y0 + 1 < sourceHeight ? y0 + 1 : y0;
}

// The bilinear copies: columnPosition(c) and rowPosition(r) give the 12-bit
// fixed-point source position of destination column c and row r. Each
// destination pixel mixes the source pixel there with its right, lower and
// lower-right neighbours; positions outside the source are limited to it,
// which repeats its first and last column and row. Only source pixels are
// read, each row once for a run of destination rows that use it.
//
// A fraction of 0 gives its neighbour a weight of 0 and the pixel itself
// the whole of 4096, so the mix is that pixel exactly: a row at a fraction
// of 0 needs no lower row, and where every column's fraction is 0 as well
// (the view's 1/n zooms) the row is a plain pick of source pixels.
template <typename ColumnPosition, typename RowPosition>
void bilinearCopy(TBaseBitmap& dest, const TRectangle& destArea, const TBaseBitmap& source,
                  ColumnPosition columnPosition, RowPosition rowPosition) {
    const int32_t sourceWidth = source.getWidth();
    const int32_t sourceHeight = source.getHeight();
    // An empty source has no pixel to repeat, so nothing is written.
    if (destArea.isEmpty() || sourceWidth <= 0 || sourceHeight <= 0) return;
    const size_t width = static_cast<size_t>(destArea.width);
    // The column tables are worked out once and used for every destination row.
    std::vector<int32_t> left(width), right(width);
    std::vector<uint32_t> fraction(width);
    // These start reversed, so the min and max over all columns give the span of source columns
    // actually touched.
    int32_t lo = sourceWidth - 1, hi = 0;
    bool wholeColumns = true;
    for (int32_t c = 0; c < destArea.width; ++c) {
        const int64_t v = columnPosition(c);
        // The low 12 bits are the fraction; the shift gives the whole source column. For example,
        // v = 6144 gives left 1, right 2 and fraction 2048, so the two pixels are mixed half and
        // half.
        fraction[c] = static_cast<uint32_t>(v & 0xFFF);
        left[c] = static_cast<int32_t>(std::clamp<int64_t>(v >> 12, 0, sourceWidth - 1));
        right[c] = static_cast<int32_t>(std::clamp<int64_t>((v >> 12) + 1, 0, sourceWidth - 1));
        lo = std::min(lo, left[c]);
        hi = std::max(hi, right[c]);
        wholeColumns = wholeColumns && fraction[c] == 0;
    }
    // The indices become relative to lo, since TRowPair's rows start at source column lo.
    for (size_t c = 0; c < width; ++c) {
        left[c] -= lo;
        right[c] -= lo;
    }
    // The pair spans columns lo..hi. When the source is the destination, rows are copied instead,
    // because each setPixels below could change source rows not yet read.
    TRowPair rows(source, lo, hi - lo + 1, &source != &dest);
    std::vector<TPixelARGB> out(width);
    for (int32_t r = 0; r < destArea.height; ++r) {
        const int64_t w = rowPosition(r);
        const uint32_t fy = static_cast<uint32_t>(w & 0xFFF);
        // Rows above or below the source take its edge row.
        const int64_t y0 = std::clamp<int64_t>(w >> 12, 0, sourceHeight - 1);
        rows.load(y0);
        const TPixelARGB* row0 = rows.row0();
        if (fy == 0 && wholeColumns) {
            for (size_t c = 0; c < width; ++c)
                out[c] = row0[left[c]];
        } else if (fy == 0) {
            for (size_t c = 0; c < width; ++c)
                out[c].value = fraction[c] == 0 ? row0[left[c]].value
                                                : bilinearPixel(row0[left[c]].value, 0, row0[right[c]].value,
                                                                0, fraction[c], 0);
        } else {
            // The lower row is read only here, where fy is not 0.
            rows.loadLower(nextRow(y0, sourceHeight));
            const TPixelARGB* row1 = rows.row1();
            for (size_t c = 0; c < width; ++c)
                out[c].value = bilinearPixel(row0[left[c]].value, row1[left[c]].value, row0[right[c]].value,
                                             row1[right[c]].value, fraction[c], fy);
        }
        // Each destination row is written in one call. The row coordinate is saturated so that top
        // + r cannot wrap.
        dest.setPixels(destArea.left, clampTo32(int64_t(destArea.top) + r), destArea.width, out.data());
    }
}

// One entry of a one-scale map: v = truncate(i / scale * 4096).
int64_t scaleMapValue(int64_t i, double scale) {
    // A scale of 1 maps exactly by shifting, avoiding a rounding step through the division.
    if (scale == 1.0) return i << 12;
    return truncTo64(double(i) / scale * 4096.0);
}

} // namespace

// Surface back end over the bitmap's own memory.

bool TBitmap32Backend::initializeSurface(int32_t newWidth, int32_t newHeight, bool clearBuffer) {
    // The qualified calls run TBaseBitmap's own resize and fill, whatever the dynamic type.
    // Nothing is resized or cleared when the size already matches.
    if (newWidth != FBitmap.FWidth || newHeight != FBitmap.FHeight) {
        FBitmap.TBaseBitmap::resize(newWidth, newHeight);
        if (clearBuffer) FBitmap.TBaseBitmap::fill(TPixelARGB(0));
    }
    // This reports whether the requested size was reached. A failed resize leaves the bitmap 0 by
    // 0.
    return FBitmap.FWidth == newWidth && FBitmap.FHeight == newHeight;
}

int32_t TBitmap32Backend::getWidth() const {
    return FBitmap.FWidth;
}

int32_t TBitmap32Backend::getHeight() const {
    return FBitmap.FHeight;
}

TPixelARGB* TBitmap32Backend::getBits() const {
    // An empty bitmap yields null, even though releaseMemory leaves a one-byte block behind.
    if (FBitmap.FWidth == 0 || FBitmap.FHeight == 0) return nullptr;
    return reinterpret_cast<TPixelARGB*>(FBitmap.FMemory.getPointer());
}

// Construction and size.

TBaseBitmap::TBaseBitmap() = default;

TBaseBitmap::~TBaseBitmap() {
    // The adapter is released first because it was given the backend's raw pointer.
    FBitmap32Adapter.reset();
    FBitmap32AdapterBackend.reset();
}

void TBaseBitmap::releaseMemory() {
    // A one-byte block is kept. The zeroed sizes make every width-based loop and fill treat the
    // bitmap as empty.
    FMemory.Resize(1);
    FWidth = 0;
    FHeight = 0;
    FScanlineByteSize = 0;
}

bool TBaseBitmap::resize(int32_t width, int32_t height) {
    // The same size returns at once and keeps the current pixels; only a real change clears them.
    if (width == FWidth && height == FHeight) return true;
    // A negative size, or a width whose row bytes would not fit 32 bits, empties the bitmap and
    // fails.
    if (width < 0 || height < 0 || width > kMaxWidth) {
        releaseMemory();
        return false;
    }
    FWidth = width;
    FHeight = height;
    FScanlineByteSize = width * 4;
    // The byte count is computed in intptr_t, so height times row bytes does not wrap in 32 bits.
    // A failed allocation also leaves the bitmap empty.
    if (!FMemory.Resize(static_cast<intptr_t>(height) * FScanlineByteSize)) {
        releaseMemory();
        return false;
    }
    // A block of the same byte count keeps its bytes.
    TMemory::fillByte(FMemory.getPointer(), 0, 0, FMemory.getSize());
    // The cached maps are sized by the old width and height. A latest scale of 0 can never equal a
    // usable scale, so the next buildScaleMaps rebuilds both.
    FLatestScaleSourceMapX.clear();
    FLatestScaleDxMapX.clear();
    FLatestScaleSourceMapY.clear();
    FLatestScaleDxMapY.clear();
    FLatestScaleX = 0.0;
    FLatestScaleY = 0.0;
    return true;
}

void TBaseBitmap::assign(const TBaseBitmap& other) {
    // If the resize fails, nothing is copied; otherwise the picture is copied row by row.
    if (!resize(other.getWidth(), other.getHeight())) return;
    setPixels(0, 0, other.getWidth(), other.getHeight(), other, 0, 0);
}

TSurface32& TBaseBitmap::getBitmap32Adapter() {
    // The backend and surface are made on first use and then kept. The surface reads this bitmap's
    // memory through the backend.
    if (!FBitmap32Adapter) {
        FBitmap32AdapterBackend = std::make_unique<TBitmap32Backend>(*this);
        FBitmap32Adapter = std::make_unique<TSurface32>();
        FBitmap32Adapter->setBackend(FBitmap32AdapterBackend.get());
    }
    // The surface size is checked on every call, because the bitmap may have been resized since
    // the adapter was made.
    if (FBitmap32Adapter->getWidth() != getWidth() || FBitmap32Adapter->getHeight() != getHeight())
        FBitmap32Adapter->setSize(getWidth(), getHeight());
    return *FBitmap32Adapter;
}

// Row primitives.

void TBaseBitmap::setPixel(int32_t x, int32_t y, TPixelARGB pixel) {
    // The byte offset is y * rowBytes + x * 4, in intptr_t; for example x = 3, y = 2 with width 10
    // gives 2 * 40 + 12 = 92. The coordinates are not checked here.
    if (TMemory* memory = getMemory())
        memory->setDWord(pixel.value, static_cast<intptr_t>(y) * getScanlineByteSize() + intptr_t(x) * 4);
}

void TBaseBitmap::setPixels(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels) {
    TMemory* memory = getMemory();
    // A null memory or a non-positive count writes nothing.
    if (memory == nullptr || pixelCount <= 0) return;
    memory->setBytes(pixels, static_cast<intptr_t>(y) * getScanlineByteSize() + intptr_t(x) * 4,
                     intptr_t(pixelCount) * 4);
}

void TBaseBitmap::getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const {
    if (const TMemory* memory = getMemory())
        memory->getDWord(&pixel.value, static_cast<intptr_t>(y) * getScanlineByteSize() + intptr_t(x) * 4);
}

void TBaseBitmap::getPixels(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const {
    const TMemory* memory = getMemory();
    // A null memory or a non-positive count leaves pixels untouched.
    if (memory == nullptr || pixelCount <= 0) return;
    memory->getBytes(pixels, static_cast<intptr_t>(y) * getScanlineByteSize() + intptr_t(x) * 4,
                     intptr_t(pixelCount) * 4);
}

namespace {

// The part of a column run inside a bitmap of the given size: the first row,
// the array elements to skip and the count. False when nothing remains.
bool clipColumnRun(int32_t width, int32_t height, int32_t x, int32_t& y, int32_t& count, int32_t& skip) {
    // For example, with y = -3, count = 10 and height 5: 3 elements are skipped, 7 remain starting
    // at row 0, and the run is cut to 5. The sums are done in 64 bits so y + count cannot wrap.
    if (x < 0 || x >= width) return false;
    int64_t first = y, n = count, skipped = 0;
    if (first < 0) {
        skipped = -first;
        n -= skipped;
        first = 0;
    }
    if (n <= 0) return false;
    if (first + n > height) n = height - first;
    if (n <= 0) return false;
    y = static_cast<int32_t>(first);
    count = static_cast<int32_t>(n);
    skip = static_cast<int32_t>(skipped);
    return true;
}

} // namespace

void TBaseBitmap::setPixelsVertical(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels) {
    int32_t skip = 0;
    TMemory* memory = getMemory();
    // The run is clipped first, so only rows and the column inside the bitmap are written.
    if (memory == nullptr || !clipColumnRun(getWidth(), getHeight(), x, y, pixelCount, skip)) return;
    const intptr_t rowBytes = getScanlineByteSize();
    intptr_t offset = static_cast<intptr_t>(y) * rowBytes + intptr_t(x) * 4;
    // Indexing by skip + i keeps each array element with the row it was meant for after clipping
    // at the top.
    for (int32_t i = 0; i < pixelCount; ++i, offset += rowBytes)
        memory->setDWord(pixels[skip + i].value, offset);
}

void TBaseBitmap::getPixelsVertical(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const {
    int32_t skip = 0;
    const TMemory* memory = getMemory();
    // Elements for rows clipped away are left untouched; the rest sit at skip + i.
    if (memory == nullptr || !clipColumnRun(getWidth(), getHeight(), x, y, pixelCount, skip)) return;
    const intptr_t rowBytes = getScanlineByteSize();
    intptr_t offset = static_cast<intptr_t>(y) * rowBytes + intptr_t(x) * 4;
    for (int32_t i = 0; i < pixelCount; ++i, offset += rowBytes)
        memory->getDWord(&pixels[skip + i].value, offset);
}

void TBaseBitmap::fillHorizontal(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB color) {
    // This writes pixelCount pixels from (x, y) with no clipping.
    if (TMemory* memory = getMemory())
        memory->fillDword(static_cast<intptr_t>(y) * getScanlineByteSize() + intptr_t(x) * 4, color.value,
                          pixelCount);
}

void TBaseBitmap::fill(TPixelARGB color) {
    // Writing width * height pixels from offset 0 depends on the rows being packed without gaps,
    // which resize ensures.
    if (TMemory* memory = getMemory())
        memory->fillDword(0, color.value, static_cast<intptr_t>(getWidth()) * getHeight());
}

// Block copies.

void TBaseBitmap::setPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                            const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY) {
    // Copies one row at a time through a buffer, so the source may be this bitmap. Coordinates go
    // to getPixels and setPixels unclipped.
    if (width <= 0 || height <= 0) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(width));
    for (int32_t r = 0; r < height; ++r) {
        sourceBitmap.getPixels(sourceX, clampTo32(int64_t(sourceY) + r), width, row.data());
        setPixels(x, clampTo32(int64_t(y) + r), width, row.data());
    }
}

void TBaseBitmap::setPixels(int32_t x, int32_t y, int32_t pixelSizeX, int32_t pixelSizeY,
                            const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                            int32_t sourceWidth, int32_t sourceHeight) {
    // Each source pixel becomes a pixelSizeX by pixelSizeY block. For example, a row ABC with
    // pixelSizeX 2 becomes AABBCC and is written pixelSizeY times, at rows y + r * pixelSizeY + k.
    if (pixelSizeX <= 0 || pixelSizeY <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const int64_t wide = int64_t(sourceWidth) * pixelSizeX;
    // The widened row must fit a 32-bit pixel count, or nothing is drawn.
    if (wide > std::numeric_limits<int32_t>::max()) return;
    std::vector<TPixelARGB> in(static_cast<size_t>(sourceWidth));
    std::vector<TPixelARGB> out(static_cast<size_t>(wide));
    for (int32_t r = 0; r < sourceHeight; ++r) {
        sourceBitmap.getPixels(sourceX, clampTo32(int64_t(sourceY) + r), sourceWidth, in.data());
        for (int32_t i = 0; i < sourceWidth; ++i)
            std::fill_n(out.begin() + int64_t(i) * pixelSizeX, pixelSizeX, in[i]);
        for (int32_t k = 0; k < pixelSizeY; ++k)
            setPixels(x, clampTo32(int64_t(y) + int64_t(r) * pixelSizeY + k), static_cast<int32_t>(wide),
                      out.data());
    }
}

void TBaseBitmap::setPixels(int32_t x, int32_t y, int32_t pixelSizeX, int32_t numPixels,
                            const TPixelARGB* pixels) {
    // This is the one-row form of the enlargement above: each of numPixels pixels repeated
    // pixelSizeX times.
    if (pixelSizeX <= 0 || numPixels <= 0) return;
    const int64_t wide = int64_t(numPixels) * pixelSizeX;
    if (wide > std::numeric_limits<int32_t>::max()) return;
    std::vector<TPixelARGB> out(static_cast<size_t>(wide));
    for (int32_t i = 0; i < numPixels; ++i)
        std::fill_n(out.begin() + int64_t(i) * pixelSizeX, pixelSizeX, pixels[i]);
    setPixels(x, y, static_cast<int32_t>(wide), out.data());
}

// Scaled copies.

void TBaseBitmap::setPixels(const TRectangle& destArea, TPoint destOrigin, TBaseBitmap& sourceBitmap,
                            TPoint sourceOrigin, double scaleX, double scaleY, TResizeMode resizeMode) {
    // At scale 1 on both axes this is a plain block copy from sourceOrigin to destOrigin, and
    // resizeMode is not used.
    if (scaleX == 1.0 && scaleY == 1.0) {
        setPixels(destOrigin.x, destOrigin.y, destArea.width, destArea.height, sourceBitmap, sourceOrigin.x,
                  sourceOrigin.y);
        return;
    }
    if (!isUsableScale(scaleX) || !isUsableScale(scaleY) || destArea.isEmpty()) return;
    // The non-aligned modes go to TResampler through both surface adapters. The source rectangle
    // is the destination size divided by the scale and rounded; for example, 200 wide at scale 2
    // reads 100 source columns.
    if (resizeMode != TResizeMode::rmAlignedBilinear && sourceBitmap.getMemory() != nullptr) {
        const TRectangle sourceRect =
            TRectangle::fromValues(sourceOrigin, clampTo32(truncTo64(std::round(destArea.width / scaleX))),
                                   clampTo32(truncTo64(std::round(destArea.height / scaleY))));
        // Every mode other than nearest and bicubic resamples linearly.
        TResampleKernel kernel = TResampleKernel::rkLinear;
        if (resizeMode == TResizeMode::rmNearestNeighbour) kernel = TResampleKernel::rkNearest;
        if (resizeMode == TResizeMode::rmBicubic) kernel = TResampleKernel::rkCubic;
        TResampler::draw(getBitmap32Adapter(), destArea, sourceBitmap.getBitmap32Adapter(), sourceRect,
                         kernel);
        return;
    }
    // The aligned mode, and any source without memory, takes the fixed-point bilinear path.
    alignedBilinearCopy(destArea, destOrigin, sourceBitmap, sourceOrigin, scaleX, scaleY);
}

// Samples relative to destOrigin, so that any sub-area of a large scaled
// picture gives the same pixels as the whole (12-bit fixed point).
void TBaseBitmap::alignedBilinearCopy(const TRectangle& destArea, TPoint destOrigin,
                                      const TBaseBitmap& sourceBitmap, TPoint sourceOrigin, double scaleX,
                                      double scaleY) {
    // Source origins are put in 12-bit fixed point to match alignedSourcePosition.
    const int64_t sourceX = int64_t(sourceOrigin.x) * 4096;
    const int64_t sourceY = int64_t(sourceOrigin.y) * 4096;
    // Positions depend only on the distance from destOrigin, so tiles drawn separately join
    // without seams. For example, at scale 2 a column 5 from the origin maps to 10240: source
    // column 2 at fraction 2048.
    const int64_t columnOffset = int64_t(destArea.left) - destOrigin.x;
    const int64_t rowOffset = int64_t(destArea.top) - destOrigin.y;
    bilinearCopy(
        *this, destArea, sourceBitmap,
        [&](int32_t c) { return alignedSourcePosition(columnOffset + c, scaleX) + sourceX; },
        [&](int32_t r) { return alignedSourcePosition(rowOffset + r, scaleY) + sourceY; });
}

int64_t TBaseBitmap::alignedSourcePosition(int64_t offset, double scale) {
    // The result is truncated toward zero after scaling by 4096.
    return truncTo64(double(offset) / scale * 4096.0);
}

void TBaseBitmap::buildScaleMaps(double scale) {
    // Each entry i is split into a whole source index and a 12-bit fraction; together they equal
    // scaleMapValue(i, scale).
    auto build = [scale](std::vector<uint32_t>& sourceMap, std::vector<uint32_t>& fractionMap,
                         int32_t count) {
        sourceMap.resize(static_cast<size_t>(count));
        fractionMap.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const int64_t v = scaleMapValue(i, scale);
            sourceMap[i] = static_cast<uint32_t>(v >> 12);
            fractionMap[i] = static_cast<uint32_t>(v & 0xFFF);
        }
    };
    // The maps cover this bitmap's width and height and are rebuilt only when the scale changes. X
    // and Y are tracked apart, though both get the same scale here.
    if (scale != FLatestScaleX) {
        build(FLatestScaleSourceMapX, FLatestScaleDxMapX, getWidth());
        FLatestScaleX = scale;
    }
    if (scale != FLatestScaleY) {
        build(FLatestScaleSourceMapY, FLatestScaleDxMapY, getHeight());
        FLatestScaleY = scale;
    }
}

void TBaseBitmap::setPixels(const TRectangle& destArea, TPoint destOrigin, TBaseBitmap& sourceBitmap,
                            TPoint sourceOrigin, double scale, TResizeMode /*resizeMode*/) {
    const int32_t sourceHeight = sourceBitmap.getHeight();
    // This form always mixes bilinearly through the cached maps, whatever resizeMode is.
    if (!isUsableScale(scale) || destArea.isEmpty() || sourceBitmap.getWidth() <= 0 || sourceHeight <= 0)
        return;
    buildScaleMaps(scale);
    // Map entries for positions outside this bitmap (which the cached maps do
    // not hold) are computed on the spot; they have the same values.
    auto mapX = [&](int64_t k) -> int64_t {
        // The cached entry is put back together as index << 12 | fraction, the same 12-bit value
        // as scaleMapValue.
        if (k >= 0 && k < int64_t(FLatestScaleSourceMapX.size()))
            return int64_t(FLatestScaleSourceMapX[k]) << 12 | FLatestScaleDxMapX[k];
        return scaleMapValue(k, scale);
    };
    auto mapY = [&](int64_t k) -> int64_t {
        if (k >= 0 && k < int64_t(FLatestScaleSourceMapY.size()))
            return int64_t(FLatestScaleSourceMapY[k]) << 12 | FLatestScaleDxMapY[k];
        return scaleMapValue(k, scale);
    };
    // As in alignedBilinearCopy, positions count from destOrigin, so partial redraws match whole
    // ones.
    const int64_t columnOffset = int64_t(destArea.left) - destOrigin.x;
    const int64_t rowOffset = int64_t(destArea.top) - destOrigin.y;
    bilinearCopy(
        *this, destArea, sourceBitmap,
        [&](int32_t c) { return mapX(columnOffset + c) + (int64_t(sourceOrigin.x) << 12); },
        [&](int32_t r) { return mapY(rowOffset + r) + (int64_t(sourceOrigin.y) << 12); });
}

void TBaseBitmap::resampleBicubic(int32_t x, int32_t y, int32_t width, int32_t height,
                                  const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                                  int32_t sourceWidth, int32_t sourceHeight) {
    const int32_t sourceBitmapWidth = sourceBitmap.getWidth();
    const int32_t sourceBitmapHeight = sourceBitmap.getHeight();
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || sourceBitmapWidth <= 0 ||
        sourceBitmapHeight <= 0)
        return;
    // The cubic of a = -1, zero from distance 2 on: beyond 2 its polynomial
    // turns large and negative, which would ruin the edge pixels, where the
    // window is pushed inward.
    auto kernel = [](float d) {
        const float t = std::fabs(d);
        if (t < 1.0f) return 1.0f - 2.0f * t * t + t * t * t;
        if (t < 2.0f) return 4.0f - 8.0f * t + 5.0f * t * t - t * t * t;
        return 0.0f;
    };
    // Position of destination pixel i of count on the source run: both ends
    // meet both ends; a single pixel takes the middle of the source run.
    auto position = [](int32_t i, int32_t count, int32_t start, int32_t size) {
        // For example, count 3 over a source run starting at 0 with size 5 gives positions 0, 2
        // and 4.
        if (count == 1) return float(start) + float(size - 1) / 2.0f;
        return float(start) + float(i) / float(count - 1) * float(size - 1);
    };
    auto window = [](float f, int32_t start, int32_t size) {
        // The window of four taps starts one pixel before the truncated position. It is held at or
        // above 0, and at or below the run's end minus 4.
        int64_t i = truncTo64(f) - 1;
        i = std::max<int64_t>(i, 0);
        i = std::min<int64_t>(i, int64_t(start) + size - 4);
        return i;
    };
    std::vector<TPixelARGB> row(static_cast<size_t>(width));
    for (int32_t r = 0; r < height; ++r) {
        const float fy = position(r, height, sourceY, sourceHeight);
        const int64_t iy = window(fy, sourceY, sourceHeight);
        for (int32_t c = 0; c < width; ++c) {
            const float fx = position(c, width, sourceX, sourceWidth);
            const int64_t ix = window(fx, sourceX, sourceWidth);
            float weights[16];
            float total = 0.0f;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const float w = kernel(fx - float(ix + i)) * kernel(fy - float(iy + j));
                    weights[j * 4 + i] = w;
                    total += w;
                }
            // Normalised by the plain sum, so that a flat area keeps its value.
            if (total == 0.0f) total = 1.0f;
            float channels[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                // Tap positions are limited to the bitmap, so a window hanging past an edge
                // repeats the edge pixel.
                const int32_t sy =
                    static_cast<int32_t>(std::clamp<int64_t>(iy + j, 0, sourceBitmapHeight - 1));
                for (int i = 0; i < 4; ++i) {
                    const int32_t sx =
                        static_cast<int32_t>(std::clamp<int64_t>(ix + i, 0, sourceBitmapWidth - 1));
                    TPixelARGB p;
                    sourceBitmap.getPixel(sx, sy, p);
                    const float w = weights[j * 4 + i] / total;
                    channels[0] += w * float(p.alpha());
                    channels[1] += w * float(p.red());
                    channels[2] += w * float(p.green());
                    channels[3] += w * float(p.blue());
                }
            }
            // The channels are packed alpha, red, green, blue from the high byte down. Each is
            // clamped first, because the negative lobes can overshoot 0..255.
            uint32_t value = 0;
            for (int k = 0; k < 4; ++k)
                value =
                    value << 8 | static_cast<uint32_t>(std::nearbyint(std::clamp(channels[k], 0.0f, 255.0f)));
            row[c].value = value;
        }
        setPixels(x, clampTo32(int64_t(y) + r), width, row.data());
    }
}

// Combining.

namespace {

// How the combine step finds the blended colour: no blend mode, a mode's
// channel table looked up in the loop, or the mode's own call.
enum class TBlendKind { bkNone, bkChannelTable, bkCall };

// The channels of the base colour b and overlay colour o blended through
// the 256 x 256 table, as TChannelColorBlendMode::getBlendValue blends them.
inline uint32_t blendThroughTable(const uint8_t* table, uint32_t b, uint32_t o) {
    // Each index puts the base channel in the high byte and the overlay channel in the low byte,
    // so it reads table[base * 256 + overlay] for red, green and blue. The alpha byte of the
    // result is 0.
    return uint32_t(table[(b >> 8 & 0xFF00u) | (o >> 16 & 0xFFu)]) << 16 |
           uint32_t(table[(b & 0xFF00u) | (o >> 8 & 0xFFu)]) << 8 | table[(b << 8 & 0xFF00u) | (o & 0xFFu)];
}

// The combine step, compiled once per combination of blend kind and
// opacity so that the innermost loop tests neither per pixel.
template <TBlendKind kBlend, bool kOpacity>
void combineStep(int32_t pixelCount, TPixelARGB* basePixels, const TPixelARGB* overlayPixels,
                 uint32_t opacity, const TColorBlend* blend, const uint8_t* table) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        // Overlay alpha 0 leaves the base pixel as it is.
        const uint32_t o = overlayPixels[i].value;
        uint32_t a = o >> 24;
        if (a == 0) continue;
        // Opacity scales the overlay's alpha before anything else uses it.
        if constexpr (kOpacity) a = alphaMultiply(static_cast<uint8_t>(a), static_cast<uint8_t>(opacity));
        const uint32_t b = basePixels[i].value;
        const uint32_t baseAlpha = b >> 24;
        // Over a transparent base, the overlay's colour is taken with its effective alpha, without
        // blending, since nothing lies below it.
        if (baseAlpha == 0) {
            basePixels[i].value = a << 24 | (o & 0x00FFFFFFu);
            continue;
        }
        uint32_t c = o;
        if constexpr (kBlend == TBlendKind::bkChannelTable) {
            c = blendThroughTable(table, b, o);
        } else if constexpr (kBlend == TBlendKind::bkCall) {
            TColorRGB blended(o & 0x00FFFFFFu);
            blend->getBlendValue(TColorRGB(b & 0x00FFFFFFu), blended);
            c = blended.value & 0x00FFFFFFu;
        }
        // An effective alpha of 255 replaces the base with the blended colour, made opaque.
        if (a == 255) {
            basePixels[i].value = c | 0xFF000000u;
            continue;
        }
        // Otherwise the alphas are united and the colour moves from b toward c by a of 256.
        const uint32_t alpha = alphaUnion(static_cast<uint8_t>(baseAlpha), static_cast<uint8_t>(a));
        basePixels[i].value = alpha << 24 | interpolateColor(b, c, a);
    }
}

// Opacity at the cap of 255 uses the version that skips the alpha multiply.
template <TBlendKind kBlend>
void combineStepAtOpacity(int32_t pixelCount, TPixelARGB* basePixels, const TPixelARGB* overlayPixels,
                          uint32_t level, const TColorBlend* blend, const uint8_t* table) {
    if (level < 255)
        combineStep<kBlend, true>(pixelCount, basePixels, overlayPixels, level, blend, table);
    else
        combineStep<kBlend, false>(pixelCount, basePixels, overlayPixels, level, blend, table);
}

} // namespace

void TBaseBitmap::combinePixels(int32_t pixelCount, TPixelARGB* basePixels, const TPixelARGB* overlayPixels,
                                int32_t opacity) const {
    // Opacity of 0 or less, or no pixels, changes nothing; anything above 255 counts as 255.
    if (opacity <= 0 || pixelCount <= 0) return;
    const uint32_t level = static_cast<uint32_t>(std::min(opacity, 255));
    const TColorBlend* blend = FblendMode;
    // A mode that offers a channel table is looked up inline; other modes are called once per
    // blended pixel.
    if (blend == nullptr) {
        combineStepAtOpacity<TBlendKind::bkNone>(pixelCount, basePixels, overlayPixels, level, nullptr,
                                                 nullptr);
    } else if (const uint8_t* table = blend->getChannelTable()) {
        combineStepAtOpacity<TBlendKind::bkChannelTable>(pixelCount, basePixels, overlayPixels, level, blend,
                                                         table);
    } else {
        combineStepAtOpacity<TBlendKind::bkCall>(pixelCount, basePixels, overlayPixels, level, blend,
                                                 nullptr);
    }
}

void TBaseBitmap::combinePixels(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels,
                                int32_t opacity) {
    // The row is read, combined in the buffer, and written back, so the overlay is applied over
    // what is already there.
    if (pixelCount <= 0 || opacity <= 0) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(pixelCount));
    getPixels(x, y, pixelCount, row.data());
    combinePixels(pixelCount, row.data(), pixels, opacity);
    setPixels(x, y, pixelCount, row.data());
}

void TBaseBitmap::combinePixels(int32_t x, int32_t y, int32_t width, int32_t height,
                                const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                                int32_t opacity) {
    // The destination is clipped to this bitmap and the source to sourceBitmap, each along with
    // the other. The loop then uses the source's clipped width and height for both.
    TRectangle dest = TRectangle::fromValues(x, y, width, height);
    TRectangle source = TRectangle::fromValues(sourceX, sourceY, width, height);
    dest.clipAndDelta(source, getSizeAsRectangle());
    source.clipAndDelta(dest, sourceBitmap.getSizeAsRectangle());
    if (dest.isEmpty() || source.isEmpty() || opacity <= 0) return;
    std::vector<TPixelARGB> overlay(static_cast<size_t>(source.width));
    std::vector<TPixelARGB> base(static_cast<size_t>(source.width));
    for (int32_t r = 0; r < source.height; ++r) {
        sourceBitmap.getPixels(source.left, source.top + r, source.width, overlay.data());
        getPixels(dest.left, dest.top + r, source.width, base.data());
        combinePixels(source.width, base.data(), overlay.data(), opacity);
        setPixels(dest.left, dest.top + r, source.width, base.data());
    }
}

void TBaseBitmap::combinePixelsVertical(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels,
                                        int32_t opacity) {
    int32_t skip = 0;
    // Clipping happens before reading. pixels + skip keeps the overlay elements in line with the
    // rows that remain.
    if (opacity <= 0 || !clipColumnRun(getWidth(), getHeight(), x, y, pixelCount, skip)) return;
    std::vector<TPixelARGB> column(static_cast<size_t>(pixelCount));
    getPixelsVertical(x, y, pixelCount, column.data());
    combinePixels(pixelCount, column.data(), pixels + skip, opacity);
    setPixelsVertical(x, y, pixelCount, column.data());
}

void TBaseBitmap::combine(const TRectangle& rectangle, TPixelARGB color, int32_t opacity) {
    // The area is clipped to the bitmap, and one row filled with the colour serves as the overlay
    // for every row.
    const TRectangle area = getSizeAsRectangle().getOverlay(rectangle);
    if (area.isEmpty()) return;
    const std::vector<TPixelARGB> row(static_cast<size_t>(area.width), color);
    for (int32_t r = 0; r < area.height; ++r)
        combinePixels(area.left, area.top + r, area.width, row.data(), opacity);
}

namespace {

// The base is taken as opaque, so results are always opaque and no alpha union is needed. The
// index range lets the wide path reuse this for leftover pixels.
void combineToOpaque(TPixelARGB* opaqueBasePixels, const TPixelARGB* overlayPixels, int32_t from,
                     int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        const uint32_t o = overlayPixels[i].value;
        const uint32_t a = o >> 24;
        if (a == 0) continue;
        if (a == 255) {
            opaqueBasePixels[i].value = o;
            continue;
        }
        opaqueBasePixels[i].value = 0xFF000000u | interpolateColor(opaqueBasePixels[i].value, o, a);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// This marks that the AVX-512 path is compiled in and may be chosen at run time.
#define QV_OPAQUE_RUN_16 1
// 16 pixels a step where each overlay alpha is 0 or 255 (the usual picture):
// the opaque ones stored, the clear ones skipped; other steps pixel by pixel.
__attribute__((target("avx512f"))) void combineToOpaque16(TPixelARGB* opaqueBasePixels,
                                                          const TPixelARGB* overlayPixels, int32_t count) {
    // In each 16-pixel step, opaque lanes have all alpha bits set and clear lanes have none. When
    // every lane is one or the other, a masked store writes only the opaque ones.
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i o = _mm512_loadu_si512(overlayPixels + i);
        const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(o, alphaBits), alphaBits);
        const __mmask16 clear = _mm512_testn_epi32_mask(o, alphaBits);
        if (static_cast<__mmask16>(opaque | clear) == 0xFFFF)
            _mm512_mask_storeu_epi32(opaqueBasePixels + i, opaque, o);
        else
            combineToOpaque(opaqueBasePixels, overlayPixels, i, i + 16);
    }
    // The last count % 16 pixels, fewer than one full step, are done one by one.
    combineToOpaque(opaqueBasePixels, overlayPixels, i, count);
}

bool hasOpaqueRun16() {
    // The CPU check runs once, when the static is first initialised.
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
}
#endif

} // namespace

void TBaseBitmap::combinePixelsToOpaquePixels(TPixelARGB* opaqueBasePixels, const TPixelARGB* overlayPixels,
                                              int32_t count) {
#ifdef QV_OPAQUE_RUN_16
    // Runs shorter than 16 pixels, or CPUs without AVX-512F, take the scalar loop.
    if (count >= 16 && hasOpaqueRun16()) {
        combineToOpaque16(opaqueBasePixels, overlayPixels, count);
        return;
    }
#endif
    combineToOpaque(opaqueBasePixels, overlayPixels, 0, count);
}

// Partial writes, replacement and fills.

void TBaseBitmap::setPixelsColorOnly(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels) {
    // The colour is replaced only where both the new pixel and the present pixel have non-zero
    // alpha; the present alpha is kept.
    if (pixelCount <= 0) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(pixelCount));
    getPixels(x, y, pixelCount, row.data());
    for (int32_t i = 0; i < pixelCount; ++i)
        if (pixels[i].alpha() != 0 && row[i].alpha() != 0)
            row[i].value = (row[i].value & 0xFF000000u) | (pixels[i].value & 0x00FFFFFFu);
    setPixels(x, y, pixelCount, row.data());
}

void TBaseBitmap::setPixelsAlphaOnly(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels) {
    // The alpha is replaced only where the new pixel's alpha is non-zero; the present colour is
    // kept.
    if (pixelCount <= 0) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(pixelCount));
    getPixels(x, y, pixelCount, row.data());
    for (int32_t i = 0; i < pixelCount; ++i)
        if (pixels[i].alpha() != 0)
            row[i].value = (pixels[i].value & 0xFF000000u) | (row[i].value & 0x00FFFFFFu);
    setPixels(x, y, pixelCount, row.data());
}

namespace {

template <typename Matches>
void replaceInArea(TBaseBitmap& bitmap, const TRectangle& area, TPixelARGB newColor, Matches matches) {
    // The match tests only the red, green and blue bytes, but a match replaces the whole pixel,
    // alpha included. The area is not clipped here.
    if (area.isEmpty()) return;
    std::vector<TPixelARGB> row(static_cast<size_t>(area.width));
    for (int32_t r = 0; r < area.height; ++r) {
        const int32_t y = clampTo32(int64_t(area.top) + r);
        bitmap.getPixels(area.left, y, area.width, row.data());
        for (TPixelARGB& pixel : row)
            if (matches(pixel.value & 0x00FFFFFFu)) pixel = newColor;
        bitmap.setPixels(area.left, y, area.width, row.data());
    }
}

} // namespace

void TBaseBitmap::replaceColor(const TRectangle& area, TPixelARGB oldColor, TPixelARGB newColor) {
    const uint32_t old = oldColor.value & 0x00FFFFFFu;
    // Pixels whose colour equals oldColor's, with alpha ignored, become newColor.
    replaceInArea(*this, area, newColor, [old](uint32_t color) { return color == old; });
}

void TBaseBitmap::replaceDifferentColor(const TRectangle& area, TPixelARGB oldColor, TPixelARGB newColor) {
    const uint32_t old = oldColor.value & 0x00FFFFFFu;
    // Pixels whose colour differs from oldColor's, with alpha ignored, become newColor.
    replaceInArea(*this, area, newColor, [old](uint32_t color) { return color != old; });
}

void TBaseBitmap::fill(const TRectangle& rectangle, TPixelARGB color) {
    const TRectangle bounds = getSizeAsRectangle();
    // A rectangle covering the whole bitmap uses the single fill over all memory.
    if (rectangle.isCovering(bounds)) {
        fill(color);
        return;
    }
    // Otherwise the fill is clipped to the bitmap and done row by row.
    const TRectangle area = bounds.getOverlay(rectangle);
    if (area.isEmpty()) return;
    for (int32_t r = 0; r < area.height; ++r)
        fillHorizontal(area.left, area.top + r, area.width, color);
}

void TBaseBitmap::clearPixelOpacity(TPixelARGB* pixels, const uint8_t* mask, int32_t count) {
    // Where the mask is 0 the alpha is cleared and the colour kept. The mask needs count bytes.
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] == 0) pixels[i].value &= 0x00FFFFFFu;
}

void TBaseBitmap::replacePixels(TPixelARGB* pixels, const TPixelARGB* replacingPixels, const uint8_t* mask,
                                int32_t count) {
    // Where the mask is non-zero the pixel is replaced whole.
    for (int32_t i = 0; i < count; ++i)
        if (mask[i] != 0) pixels[i] = replacingPixels[i];
}

// Auxiliary drawing.

namespace {

TPixelARGB contrastPixel(TPixelARGB pixel) {
    // The bits set in the constant are flipped and the alpha is forced to 255. Applying it twice
    // gives back the colour, but not a non-opaque alpha.
    return TPixelARGB((pixel.value ^ 0x007FFF3Fu) | 0xFF000000u);
}

} // namespace

void TBaseBitmap::horizontalLine(int32_t x, int32_t y, int32_t length, TColoringMode mode) {
    // The line is clipped to the bitmap. Modes other than contrast and black-white write the row
    // back unchanged.
    if (y < 0 || y >= getHeight() || length <= 0) return;
    const int64_t from = std::max<int64_t>(x, 0);
    const int64_t to = std::min<int64_t>(int64_t(x) + length, getWidth());
    if (from >= to) return;
    const int32_t count = static_cast<int32_t>(to - from);
    std::vector<TPixelARGB> row(static_cast<size_t>(count));
    getPixels(static_cast<int32_t>(from), y, count, row.data());
    for (int32_t i = 0; i < count; ++i) {
        if (mode == TColoringMode::cmContrast) {
            row[i] = contrastPixel(row[i]);
        } else if (mode == TColoringMode::cmBlackWhite) {
            // The phase counts from the line's start, wherever clipping begins.
            row[i] = TPixelARGB(((from + i - x) % 2 == 0) ? 0xFF202020u : 0xFFE0E0E0u);
        }
    }
    setPixels(static_cast<int32_t>(from), y, count, row.data());
}

// The run is clipped like other columns. In black-white mode, skip keeps the alternation counted
// from the line's first row, alternating opaque black and transparent white.
void TBaseBitmap::verticalLine(int32_t x, int32_t y, int32_t length, TColoringMode mode) {
    int32_t skip = 0;
    int32_t first = y;
    int32_t count = length;
    if (!clipColumnRun(getWidth(), getHeight(), x, first, count, skip)) return;
    std::vector<TPixelARGB> column(static_cast<size_t>(count));
    getPixelsVertical(x, first, count, column.data());
    for (int32_t i = 0; i < count; ++i) {
        if (mode == TColoringMode::cmContrast) {
            column[i] = contrastPixel(column[i]);
        } else if (mode == TColoringMode::cmBlackWhite) {
            column[i] = TPixelARGB(((skip + i) % 2 == 0) ? 0xFF000000u : 0x00FFFFFFu);
        }
    }
    setPixelsVertical(x, first, count, column.data());
}

void TBaseBitmap::drawInvertedLine(TPoint firstDot, TPoint lastDot) {
    const TLine line(firstDot, lastDot);
    // A line that misses the bitmap is skipped whole.
    if (!line.coversArea(getSizeAsRectangle())) return;
    line.process([this](int32_t x, int32_t y, const TLine&, int32_t) {
        // Without this check a dot beyond the left or right edge would land
        // in a neighbouring row.
        if (!isInArea(x, y)) return;
        TPixelARGB pixel;
        getPixel(x, y, pixel);
        // 0x80 is added to the three colour bytes as one 32-bit sum, so a carry out of one byte
        // goes into the next; for example, blue 0x90 becomes 0x10 and green gains 1. Alpha is then
        // forced to 255.
        setPixel(x, y, TPixelARGB((pixel.value + 0x00808080u) | 0xFF000000u));
    });
}

void TBaseBitmap::setWeightedPixel(int32_t x, int32_t y, TPixelARGB baseColor, uint32_t weight) {
    TPixelARGB existing;
    getPixel(x, y, existing);
    // Weight 0 gives strength 1, which sets baseColor fully; weight 255 leaves the pixel as it is.
    // All four channels, alpha included, move toward baseColor. For example, p = 100, q = 200 and
    // weight 51 give strength 0.8 and 180.
    const double strength = 1.0 - double(weight) / 255.0;
    uint32_t result = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int32_t p = int32_t(existing.value >> shift & 0xFF);
        const int32_t q = int32_t(baseColor.value >> shift & 0xFF);
        int32_t v = p;
        if (p < q) v = std::min(255, static_cast<int32_t>(p + (q - p) * strength));
        if (p > q) v = std::max(0, static_cast<int32_t>(p - (p - q) * strength));
        result |= uint32_t(v) << shift;
    }
    const TPixelARGB pixel(result);
    setPixels(x, y, 1, &pixel);
}

void TBaseBitmap::drawWuLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TPixelARGB baseColor) {
    // The endpoints are ordered so y only increases, leaving x to step either way.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    auto plain = [&](int64_t x, int64_t y) { setPixels(clampTo32(x), clampTo32(y), 1, &baseColor); };
    plain(x0, y0);
    const int64_t dx = std::abs(int64_t(x1) - x0);
    const int64_t dy = int64_t(y1) - y0;
    const int64_t step = x1 >= x0 ? 1 : -1;
    int64_t x = x0;
    int64_t y = y0;
    // Horizontal, vertical and exactly diagonal lines need no shading and are drawn plain; for
    // example, dx = dy = 3 takes three steps on both axes.
    if (dy == 0 || dx == 0 || dx == dy) {
        const int64_t n = std::max(dx, dy);
        for (int64_t i = 0; i < n; ++i) {
            if (dx != 0) x += step;
            if (dy != 0) ++y;
            plain(x, y);
        }
        return;
    }
    // Error accumulator: each overflow steps the minor axis. It has 16 bits;
    // a line so steep or flat that the 16-bit step would be 0 (more than
    // 65,536 pixels per minor step) uses 32 bits, since a step of 0 would
    // read as an overflow on every pixel.
    const int64_t major = std::max(dx, dy);
    const int64_t minor = std::min(dx, dy);
    const int bits = ((minor << 16) / major) > 0 ? 16 : 32;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    // adj is minor over major in fixed point. For example, with dx = 10 and dy = 4 it is (4 << 16)
    // / 10 = 26214. The accumulator reads 26214 (weight 102) and then 52428 (weight 204), and on
    // the third step it wraps to 13106, which moves y by one.
    const uint64_t adj = static_cast<uint64_t>((minor << bits) / major);
    uint64_t acc = 0;
    // Only the inner pixels are shaded; both endpoints are drawn plain.
    for (int64_t i = 1; i < major; ++i) {
        const uint64_t old = acc;
        acc = (acc + adj) & mask;
        // adj is added modulo 2^bits, so a result not above the old value means the sum wrapped.
        const bool overflow = acc <= old;
        // The top 8 bits of the accumulator are the weight. The pair of pixels gets weight and 255
        // - weight, so their strengths add up to 1.
        const uint32_t weight = static_cast<uint32_t>(acc >> (bits - 8));
        if (dy > dx) {
            if (overflow) x += step;
            ++y;
            setWeightedPixel(clampTo32(x), clampTo32(y), baseColor, weight);
            setWeightedPixel(clampTo32(x + step), clampTo32(y), baseColor, weight ^ 255u);
        } else {
            if (overflow) ++y;
            x += step;
            setWeightedPixel(clampTo32(x), clampTo32(y), baseColor, weight);
            setWeightedPixel(clampTo32(x), clampTo32(y + 1), baseColor, weight ^ 255u);
        }
    }
    // The last endpoint is drawn plain, like the first.
    plain(x1, y1);
}

} // namespace qv

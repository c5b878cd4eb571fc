#pragma once

// The work bitmap: the system's only true-colour picture. Width x height
// pixels 0xAARRGGBB with straight alpha, rows top-down without padding.
// Every composite operation (block and scaled copies, combining, colour
// replacement, fills) reaches the pixels only through a few virtual row
// primitives, so that subclasses which compute their pixels on the fly
// override those and inherit the rest.

#include "core/apColorTypes.h"
#include "core/apGlobalDefinitions.h"
#include "core/apMemory.h"
#include "core/apRectangle.h"
#include "pixeldata/apResampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TColorBlend;
class TBaseBitmap;

// Serves a drawing surface from a work bitmap's own pixel memory.
class TBitmap32Backend : public TSurface32Backend {
public:
    explicit TBitmap32Backend(TBaseBitmap& bitmap) : FBitmap(bitmap) {}
    // Resizes the bitmap when the size differs, cleared to 0 when clearBuffer is set.
    bool initializeSurface(int32_t newWidth, int32_t newHeight, bool clearBuffer) override;
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    TPixelARGB* getBits() const override;

private:
    TBaseBitmap& FBitmap;
};

class TBaseBitmap {
public:
    // Colouring of the auxiliary lines.
    enum class TColoringMode { cmContrast, cmBlackWhite, cmSet };
    // Resampling of the scaled copy.
    enum class TResizeMode { rmNearestNeighbour, rmBilinear, rmAlignedBilinear, rmBicubic };

    // An empty 0 x 0 bitmap.
    TBaseBitmap();
    virtual ~TBaseBitmap();
    TBaseBitmap(const TBaseBitmap&) = delete;
    TBaseBitmap& operator=(const TBaseBitmap&) = delete;

    // Subclasses that override one setPixels (or combinePixels) overload must
    // bring the others back into scope with a using-declaration.

    // Width, height and row bytes 0; the memory shrinks to one byte.
    virtual void releaseMemory();
    virtual int32_t getScanlineByteSize() const { return FScanlineByteSize; }
    // The source rectangle resampled bicubically onto (x, y, width, height):
    // both ends of the destination meet both ends of the source.
    virtual void resampleBicubic(int32_t x, int32_t y, int32_t width, int32_t height,
                                 const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                                 int32_t sourceWidth, int32_t sourceHeight);
    virtual int32_t getWidth() const { return FWidth; }
    virtual int32_t getHeight() const { return FHeight; }
    // The pixel memory; a subclass without pixels of its own may return null.
    virtual TMemory* getMemory() { return &FMemory; }
    virtual const TMemory* getMemory() const { return &FMemory; }
    // Unchanged size: true, pixels kept. Otherwise every pixel becomes 0; false
    // (and an empty bitmap) when the memory cannot be had.
    virtual bool resize(int32_t width, int32_t height);

    // Row primitives. Runs are addressed by byte offset y * row bytes + x * 4
    // with no row clipping; a run is cut at the end of the memory block and
    // dropped when it starts before it.
    virtual void setPixel(int32_t x, int32_t y, TPixelARGB pixel);
    virtual void setPixels(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels);
    // Block copy of width x height pixels from the source; no clipping.
    virtual void setPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                           const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY);
    // Block upscaling: every source pixel becomes a pixelSizeX x pixelSizeY block.
    virtual void setPixels(int32_t x, int32_t y, int32_t pixelSizeX, int32_t pixelSizeY,
                           const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                           int32_t sourceWidth, int32_t sourceHeight);
    // Each of numPixels pixels repeated pixelSizeX times, written as one run.
    virtual void setPixels(int32_t x, int32_t y, int32_t pixelSizeX, int32_t numPixels,
                           const TPixelARGB* pixels);
    // Scaled copy into destArea so that sourceOrigin lands on destOrigin.
    virtual void setPixels(const TRectangle& destArea, TPoint destOrigin, TBaseBitmap& sourceBitmap,
                           TPoint sourceOrigin, double scaleX, double scaleY, TResizeMode resizeMode);
    // Scaled copy with one scale through cached maps; always bilinear.
    virtual void setPixels(const TRectangle& destArea, TPoint destOrigin, TBaseBitmap& sourceBitmap,
                           TPoint sourceOrigin, double scale, TResizeMode resizeMode);
    // Outside the memory block the target is left unchanged.
    virtual void getPixel(int32_t x, int32_t y, TPixelARGB& pixel) const;
    virtual void getPixels(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const;
    // Column runs: pixel i belongs to (x, y + i); clipped to the bitmap.
    virtual void setPixelsVertical(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels);
    virtual void getPixelsVertical(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB* pixels) const;
    // Combines the pixels onto the run at (x, y) with the combine step.
    virtual void combinePixels(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels,
                               int32_t opacity);
    // Combines a block of the source, clipped to both bitmaps.
    virtual void combinePixels(int32_t x, int32_t y, int32_t width, int32_t height,
                               const TBaseBitmap& sourceBitmap, int32_t sourceX, int32_t sourceY,
                               int32_t opacity);
    virtual void combinePixelsVertical(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels,
                                       int32_t opacity);
    // Where both the given and the existing alpha are non-zero, the existing
    // colour is replaced and its alpha kept.
    virtual void setPixelsColorOnly(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels);
    // Where the given alpha is non-zero, the existing alpha is replaced.
    virtual void setPixelsAlphaOnly(int32_t x, int32_t y, int32_t pixelCount, const TPixelARGB* pixels);
    // Pixels whose low 24 bits equal (differ from) oldColor's become
    // newColor; the area is not clipped.
    virtual void replaceColor(const TRectangle& area, TPixelARGB oldColor, TPixelARGB newColor);
    virtual void replaceDifferentColor(const TRectangle& area, TPixelARGB oldColor, TPixelARGB newColor);
    virtual void fillHorizontal(int32_t x, int32_t y, int32_t pixelCount, TPixelARGB color);
    // The rectangle clipped to the bitmap.
    virtual void fill(const TRectangle& rectangle, TPixelARGB color);
    virtual void fill(TPixelARGB color);
    // A row of the colour combined onto each row of the rectangle clipped to the bitmap.
    virtual void combine(const TRectangle& rectangle, TPixelARGB color, int32_t opacity);
    virtual void compress() {}
    virtual void decompress() {}

    // Resized to the other's size, then all of it copied.
    void assign(const TBaseBitmap& other);
    // Every pixel transparent black.
    void clear() { fill(TPixelARGB(0)); }
    TRectangle getSizeAsRectangle() const { return TRectangle::fromValues(0, 0, getWidth(), getHeight()); }
    // A drawing surface that shares this bitmap's pixel memory, created on the
    // first request and resized to the bitmap's size on every request. Not for
    // subclasses whose pixels are computed on the fly.
    TSurface32& getBitmap32Adapter();

    // The combine step on two arrays: the overlay pixels laid onto the base
    // pixels (changed in place) at the opacity (limited to 0..255), through
    // the blend mode when one is set.
    void combinePixels(int32_t pixelCount, TPixelARGB* basePixels, const TPixelARGB* overlayPixels,
                       int32_t opacity) const;

    // The blend mode of the combine operations (not owned); null for plain alpha blending.
    const TColorBlend* getBlendMode() const { return FblendMode; }
    void setBlendMode(const TColorBlend* blendMode) { FblendMode = blendMode; }

    // Alpha of pixel i set to 0 (colour kept) where mask byte i is 0.
    static void clearPixelOpacity(TPixelARGB* pixels, const uint8_t* mask, int32_t count);
    // Pixel i copied where mask byte i is non-zero.
    static void replacePixels(TPixelARGB* pixels, const TPixelARGB* replacingPixels, const uint8_t* mask,
                              int32_t count);
    // Where the aligned bilinear copy reads destination row or column
    // `offset` (counted from the destination origin) at the scale: the source
    // position relative to the source origin in 12-bit fixed point.
    static int64_t alignedSourcePosition(int64_t offset, double scale);
    // Overlay alpha 0 leaves the base, 255 copies the overlay; others mix the
    // colour by the overlay alpha. The result is opaque.
    static void combinePixelsToOpaquePixels(TPixelARGB* opaqueBasePixels, const TPixelARGB* overlayPixels,
                                            int32_t count);

    // Auxiliary lines: one pixel wide, clipped to the bitmap.
    void horizontalLine(int32_t x, int32_t y, int32_t length, TColoringMode mode);
    void verticalLine(int32_t x, int32_t y, int32_t length, TColoringMode mode);
    // Every pixel of the line between the two dots (both included) gets
    // 0x808080 added to it and becomes opaque; dots outside the bitmap are skipped.
    void drawInvertedLine(TPoint firstDot, TPoint lastDot);
    // Anti-aliased line (Wu's algorithm); callers keep it inside the bitmap.
    void drawWuLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TPixelARGB baseColor);
    bool isInArea(int32_t x, int32_t y) const {
        return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
    }

private:
    friend class TBitmap32Backend;

    void alignedBilinearCopy(const TRectangle& destArea, TPoint destOrigin, const TBaseBitmap& sourceBitmap,
                             TPoint sourceOrigin, double scaleX, double scaleY);
    void buildScaleMaps(double scale);
    // The Wu line's blend of the base colour into the pixel at (x, y) by weight.
    void setWeightedPixel(int32_t x, int32_t y, TPixelARGB baseColor, uint32_t weight);

    int32_t FWidth = 0;
    int32_t FScanlineByteSize = 0;
    int32_t FHeight = 0;
    TMemory FMemory;
    // Horizontal and vertical scale maps of the one-scale copy: source
    // position and 12-bit fraction per destination position.
    std::vector<uint32_t> FLatestScaleSourceMapX;
    std::vector<uint32_t> FLatestScaleDxMapX;
    double FLatestScaleX = 0.0;
    std::vector<uint32_t> FLatestScaleSourceMapY;
    std::vector<uint32_t> FLatestScaleDxMapY;
    double FLatestScaleY = 0.0;
    std::unique_ptr<TBitmap32Backend> FBitmap32AdapterBackend;
    std::unique_ptr<TSurface32> FBitmap32Adapter;
    const TColorBlend* FblendMode = nullptr;
};

} // namespace qv

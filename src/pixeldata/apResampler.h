#pragma once

// A plain 32-bit drawing surface and our own separable resampler that draws a
// rectangle of one surface into a rectangle of another. The work bitmap hands
// out a surface over its own pixel memory; scaling and the bitmap conversions
// use free-standing surfaces.

#include "core/apColorTypes.h"
#include "core/apRectangle.h"

#include <cstdint>
#include <memory>

namespace qv {

// Where a surface keeps its pixels. A back end may serve memory owned by
// another object (the work bitmap); the surface then always asks it for the
// current size and pixel pointer, so it never holds a stale one.
class TSurface32Backend {
public:
    virtual ~TSurface32Backend() = default;
    // Makes the storage hold newWidth x newHeight pixels; cleared to 0 when
    // clearBuffer is true. False when the size cannot be had.
    virtual bool initializeSurface(int32_t newWidth, int32_t newHeight, bool clearBuffer) = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // Rows top-down without padding; null when empty.
    virtual TPixelARGB* getBits() const = 0;
};

// width x height pixels 0xAARRGGBB (straight alpha), rows top-down without
// padding. Without a back end of its own choosing it holds its own memory.
class TSurface32 {
public:
    TSurface32();
    ~TSurface32();
    TSurface32(const TSurface32&) = delete;
    TSurface32& operator=(const TSurface32&) = delete;

    // Serves the pixels from the given back end (not owned; it must outlive
    // its use here), or from memory of its own again when null.
    void setBackend(TSurface32Backend* backend);

    // Resizes when the size differs (new pixels are 0). False when the size
    // cannot be had; the surface is then empty.
    bool setSize(int32_t width, int32_t height);
    int32_t getWidth() const { return FBackend->getWidth(); }
    int32_t getHeight() const { return FBackend->getHeight(); }
    TPixelARGB* getBits() const { return FBackend->getBits(); }
    // Row y (no range check).
    TPixelARGB* getScanline(int32_t y) const;
    TRectangle getBoundsRect() const { return TRectangle::fromValues(getWidth(), getHeight()); }

private:
    std::unique_ptr<TSurface32Backend> FOwnBackend;
    TSurface32Backend* FBackend = nullptr;
};

// The resampling kernels. The cubic kernel is the Catmull-Rom spline (the
// Keys cubic with a = -0.5); the Lanczos kernel has three lobes.
enum class TResampleKernel { rkNearest, rkLinear, rkCubic, rkLanczos };

class TResampler {
public:
    // The kernel used when a caller asks for none in particular.
    static constexpr TResampleKernel kDefaultKernel = TResampleKernel::rkLinear;

    // Weight of the kernel at distance x (in source pixels at unit scale).
    static double kernelValue(TResampleKernel kernel, double x);
    // Half width of the kernel's support at unit scale.
    static double kernelRadius(TResampleKernel kernel);

    // Draws sourceRect of source into destRect of dest, stretched to fit.
    // Only the part of destRect inside dest is written; samples outside
    // sourceRect or outside source repeat the nearest edge pixel of both.
    // Each channel, alpha included, is filtered on its own straight value;
    // a shrinking kernel is widened so that every source pixel counts.
    // Nothing happens when either rectangle or the readable part of the
    // source is empty.
    static void draw(TSurface32& dest, const TRectangle& destRect, const TSurface32& source,
                     const TRectangle& sourceRect, TResampleKernel kernel);
};

} // namespace qv

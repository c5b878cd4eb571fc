#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apTypeUtils.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

class TColorTable;
class TFrame;
class TPlatformBitmap;

// Raised by a quantiser run: "JPEG ERROR -- #" and the message code (48: not
// three components, 57: fewer than 1 colour, 58: more than 256 colours).
class EJPEG : public std::runtime_error {
public:
    explicit EJPEG(int32_t code);
    int32_t getCode() const { return FCode; }

private:
    int32_t FCode;
};

// The dither value that selects Floyd-Steinberg error diffusion (the
// quantisation presets' cqmFloidSteinberg); any other value selects none.
constexpr int32_t cDitherFloydSteinberg = 1;

// A 24- or 32-bit bitmap into the already sized frame (the smaller of both
// widths and heights is processed): an exact palette when the bitmap has at
// most colorCount colours, else an optimised palette of colorCount colours,
// or with useFramePalette the frame's own table. Any other format sets
// errorText to the "not a 24-bit bitmap" text and changes nothing; otherwise
// errorText is empty. Quantiser errors raise EJPEG.
void quantizeBitmap(const TPlatformBitmap& bitmap, TFrame& frame, int32_t colorCount, int32_t dither,
                    bool useFramePalette, std::string& errorText);

// Every pixel of a 24- or 32-bit bitmap becomes the nearest entry of the
// frame's current table; other formats change nothing.
void mapBitmapToFramePalette(const TPlatformBitmap& bitmap, TFrame& frame);

// The distinct colours of a 24- or 32-bit bitmap in order of first appearance
// (rows top-down, left to right), the other entries black, with count set;
// null for other formats or as soon as a 257th colour is found.
std::unique_ptr<TColorTable> collectBitmapColors(const TPlatformBitmap& bitmap, int32_t& count);

// colorSet maps colour RGB keys to values; afterwards it holds at most
// maxColors keys, the colours the quantiser chose for the set, each with the
// value 1. An empty set stays empty.
void reduceColorSet(THashMap<int32_t, int32_t>& colorSet, int32_t maxColors);

// Re-maps the frame, as it looks with its current table, to newTable with
// Floyd-Steinberg error diffusion, then stores newTable as both tables.
// Escape stops after the current row; the rest keeps its old indexes.
void ditherFrameToPalette(TFrame& frame, const TRGBTable8& newTable);

} // namespace qv

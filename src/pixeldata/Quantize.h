#pragma once

#include "core/apGlobalDefinitions.h"
#include "core/apTypeUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

class TColorTable;
class TFrame;
class TFrameContainer;
class TPlatformBitmap;
class TSurface32;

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

// A 32-bit bitmap: its alpha channel into alphaFrame first when one is given,
// then its colours as a 24-bit bitmap through quantizeBitmap.
void quantizeBitmap32Dithered(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame, int32_t colorCount,
                              int32_t dither, bool useFramePalette, std::string& errorText);

// A 32-bit bitmap without dithering. With transparentIndex other than -1 at
// most 255 colours are used, that index is kept free and every pixel of
// alpha 0 gets it. The alpha channel goes into alphaFrame when one is given.
void quantizeBitmap32(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame, int32_t transparentIndex);

// Every pixel becomes the nearest entry of the frame's table other than
// transparentIndex; without an alpha frame and with a transparent index the
// search resolves alpha over that index (alpha up to 20 is transparent).
// With an alpha frame the alpha values go there as the nearest grays.
void mapBitmap32ToFramePalettes(const TSurface32& bitmap, TFrame& frame, TFrame* alphaFrame,
                                int32_t transparentIndex);

// Each alpha value v becomes the alpha frame's entry nearest to gray (v, v, v).
void mapBitmap32AlphaToFrame(const TSurface32& bitmap, TFrame& alphaFrame);

// As collectBitmapColors, for the colours (alpha left out) of a 32-bit bitmap.
std::unique_ptr<TColorTable> collectBitmap32Colors(const TSurface32& bitmap, int32_t& count);

// One palette for frames firstFrame..lastFrame (either order) of every
// container: their distinct colours when there are at most maxColors, else
// maxColors colours chosen by the quantiser over all their pixels.
void buildSharedPalette(const std::vector<TFrameContainer*>& containers, int32_t firstFrame,
                        int32_t lastFrame, int32_t maxColors, TRGBTable8& table);

// colorSet maps colour RGB keys to values; afterwards it holds at most
// maxColors keys, the colours the quantiser chose for the set, each with the
// value 1. An empty set stays empty.
void reduceColorSet(THashMap<int32_t, int32_t>& colorSet, int32_t maxColors);

// Re-maps the frame, as it looks with its current table, to newTable with
// Floyd-Steinberg error diffusion, then stores newTable as both tables.
// cancelRequested is asked after every row but the last; when it answers true
// the diffusion stops there and the remaining rows take the nearest entries
// of newTable, so every pixel keeps showing its colour.
void ditherFrameToPalette(TFrame& frame, const TRGBTable8& newTable,
                          const std::function<bool()>& cancelRequested);

} // namespace qv

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

class TFrame;

// The GIF codec: TGIF composes the images of a GIF file into indexed frames
// the way viewers show them, TGIFAnimExport writes frames as one GIF89a
// file. Both use LZW coders of their own. Files are read as hostile input:
// damaged or cut data and sizes beyond the house limits end in an error
// text, never in a crash, a hang or a huge allocation.

// What an animation's frames may take together (pixels of all images at the
// screen size); a file that would need more is refused before anything is
// allocated.
constexpr int64_t kGifMaxAnimationPixels = int64_t(1) << 30;

class TGIF {
public:
    // The progress sources of whole files and of single images.
    static int32_t fileProgressSource();
    static int32_t imageProgressSource();

    // Scans the whole file without decoding: the number of images, the
    // logical screen size, and the one transparent index that every
    // transparent graphic control extension names (-1 when there is none or
    // when they differ). Fills the colour table (getRGBTable) with the
    // global table (zeros where the file has none). An error text, empty on
    // success: a screen beyond the house limits is refused with "not enough
    // memory".
    std::string getInfo(const std::string& name, int32_t& numFrames, int32_t& width, int32_t& height,
                        int32_t& transparentColor);

    // Composes the images into frames[startFrame] .. frames[maxFrame] (at
    // most one image per frame, never more than getInfo counted): the first
    // image over the screen filled with the transparent index (the
    // background index when the file has none), each later one over a copy
    // of the frame before after the disposal of the image before it. Each
    // frame gets a colour table that shows every pixel in its colour: the
    // image's table merged into the one of the pixels it covers.
    // delays[frame] becomes the delay of an image with a graphic control
    // extension (hundredths x 10 ms, at most 65535); the others stay. Needs a
    // getInfo on this instance first. Reading stops at an error; the frames
    // composed before it stay.
    std::string processFrames(const std::string& name, int32_t startFrame, int32_t maxFrame,
                              const TFrameArray& frames, TDelays& delays);

    // The global table of the last getInfo or processFrames.
    const TRGBTable8& getRGBTable() const { return FRGBTable; }

private:
    TRGBTable8 FRGBTable{};
    int32_t FNumFrames = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBGColor = 0;
    int32_t FTransparentColor = -1;
};

class TGIFAnimExport {
public:
    // Writes frames[startFrame] .. frames[endFrame] (all of the size of
    // frames[1]) as one GIF89a file: a global colour table when the tables
    // are equal and colours are not optimised, else a local table per
    // image; a loop extension when numRepeats > 0; each frame after the
    // first cut to the box of pixels that changed colour unless a
    // transparent colour is used (then every image covers the frame and is
    // cleared to the background after it). Delays are in milliseconds. An
    // error text, empty on success; a failed write leaves no partial file.
    std::string save(const std::string& name, const TFrameArray& frames, const TDelays& delays,
                     int32_t startFrame, int32_t endFrame, bool useTransparentColor, int32_t transparentColor,
                     int32_t numRepeats, bool minimizeColorDepth, bool optimizeColors,
                     bool colorTablesAreEqual);

    // The LZW image data of width x height indexes (rows of `stride` bytes)
    // at code size d (2..8): the code size byte, the sub-blocks and the
    // terminator, appended to out.
    static void encodeImage(const uint8_t* pixels, int32_t width, int32_t height, intptr_t stride, int32_t d,
                            std::vector<uint8_t>& out);
};

// The LZW image data decoder on its own: the code size byte, then the
// sub-blocks of one image from data; width x height indexes in file order
// (rows of an interlaced image stay in their stored order) into pixels.
// An error text, empty on success; `produced` tells how many pixels the
// stream gave before it ended.
std::string decodeGifImageData(const uint8_t* data, size_t size, int32_t width, int32_t height,
                               std::vector<uint8_t>& pixels, int64_t& produced);

} // namespace qv

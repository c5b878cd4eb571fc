#include "fileio/fiImageFileAccessor.h"

#include "pixeldata/apFrame.h"

namespace qv {

TImageFileAccessor::TImageFileAccessor() {
    reset();
}

TImageFileAccessor::~TImageFileAccessor() = default;

void TImageFileAccessor::reset() {
    FWidth = 0;
    FHeight = 0;
    FTransparentColor = -1;
    FColorBitDepth = 8;
    FQuantizeColorCount = 256;
    FQuantizeDither = false;
    FQuantizeUseColorTable = false;
    FAlphaEnabled = false;
    FMinimizeColorDepth = false;
    FSaveTrueColorWithPalette = false;
    FColorTable = TRGBTable8{};
}

std::string TImageFileAccessor::loadImage(TFrame* colorFrame, TFrame* alphaFrame) {
    if (colorFrame == nullptr) return {};
    return readFrames(FFilename, *colorFrame, alphaFrame);
}

} // namespace qv

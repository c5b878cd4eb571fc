/*
 * Turns colour-coded cursor pictures into the AND and XOR bit masks of a monochrome cursor, and
 * masks back into a picture. buildMasks runs decodePixel on every pixel, sets the mask bits and
 * records the hot spot. TCursorMasks reads bits back through getBit and getPixelKind.
 * renderForDisplay builds its picture from getPixelKind, which it also calls for neighbours beyond
 * the picture's edge.
 */
#include "appframe/rsVisualResources.h"

namespace qv {

bool TCursorMasks::getBit(const std::vector<uint8_t>& mask, int32_t x, int32_t y) const {
    // Coordinates outside the picture read as cleared bits, so getPixelKind reports them as black;
    // renderForDisplay relies on this when it probes neighbours beyond the edge.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t byteIndex =
        static_cast<size_t>(y) * static_cast<size_t>(getRowBytes()) + static_cast<size_t>(x / 8);
    // A mask shorter than width and height call for reads as cleared bits instead of indexing past
    // its end.
    if (byteIndex >= mask.size()) return false;
    return (mask[byteIndex] & (0x80u >> (x % 8))) != 0;
}

TCursorPixelKind TCursorMasks::getPixelKind(int32_t x, int32_t y) const {
    const bool andBit = getAndBit(x, y);
    const bool xorBit = getXorBit(x, y);
    // The AND bit picks between the transparent and inverted kinds, and the XOR bit picks white or
    // inverted; with neither bit set the pixel is black.
    if (andBit) return xorBit ? TCursorPixelKind::cpkInverted : TCursorPixelKind::cpkTransparent;
    return xorBit ? TCursorPixelKind::cpkWhite : TCursorPixelKind::cpkBlack;
}

TCursorPixelCode TCursorBuilder::decodePixel(TPixelARGB pixel) {
    // Only these exact ARGB values, alpha included, carry a meaning; every other value is black
    // without a hot-spot marker.
    switch (pixel.value) {
    case 0x00000000u:
    case 0x00FFFFFFu:
    case 0xFF808080u:
        return {TCursorPixelKind::cpkTransparent, false};
    case 0xFFFF00FFu:
        return {TCursorPixelKind::cpkTransparent, true};
    case 0xFFFFFFFFu:
        return {TCursorPixelKind::cpkWhite, false};
    case 0xFF00FF00u:
        return {TCursorPixelKind::cpkWhite, true};
    case 0xFF0000FFu:
        return {TCursorPixelKind::cpkInverted, false};
    case 0xFF00FFFFu:
        return {TCursorPixelKind::cpkInverted, true};
    case 0xFF008000u:
        return {TCursorPixelKind::cpkBlack, true};
    default:
        return {TCursorPixelKind::cpkBlack, false};
    }
}

TCursorMasks TCursorBuilder::buildMasks(const TBaseBitmap& picture) {
    TCursorMasks masks;
    masks.width = picture.getWidth();
    masks.height = picture.getHeight();
    const size_t rowBytes = static_cast<size_t>(masks.getRowBytes());
    // Both masks start with every bit cleared, so each pixel only sets the bits its kind needs,
    // and black pixels need none.
    masks.andMask.assign(rowBytes * static_cast<size_t>(masks.height), 0);
    masks.xorMask.assign(rowBytes * static_cast<size_t>(masks.height), 0);
    std::vector<TPixelARGB> row(static_cast<size_t>(masks.width));
    for (int32_t y = 0; y < masks.height; ++y) {
        picture.getPixels(0, y, masks.width, row.data());
        for (int32_t x = 0; x < masks.width; ++x) {
            const TCursorPixelCode code = decodePixel(row[static_cast<size_t>(x)]);
            const size_t byteIndex = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8);
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
            if (code.kind == TCursorPixelKind::cpkTransparent || code.kind == TCursorPixelKind::cpkInverted)
                masks.andMask[byteIndex] |= bit;
            if (code.kind == TCursorPixelKind::cpkWhite || code.kind == TCursorPixelKind::cpkInverted)
                masks.xorMask[byteIndex] |= bit;
            // A later marker overwrites an earlier one; with no marker, hotSpot keeps TPoint's
            // default value.
            if (code.hotSpotMarker) masks.hotSpot = TPoint{x, y};
        }
    }
    return masks;
}

void TCursorBuilder::doubleSize(const TBaseBitmap& picture, TBaseBitmap& doubled) {
    // When the resize fails, doubled is left as it was.
    if (!doubled.resize(picture.getWidth() * 2, picture.getHeight() * 2)) return;
    doubled.setPixels(0, 0, 2, 2, picture, 0, 0, picture.getWidth(), picture.getHeight());
}

void TCursorBuilder::renderForDisplay(const TCursorMasks& masks, TBaseBitmap& picture) {
    if (!picture.resize(masks.width, masks.height)) return;
    // Pixels the switch never sets, which are transparent ones with no inverted neighbour, keep
    // the value left by clear.
    picture.clear();
    constexpr TPixelARGB black(0xFF000000u);
    constexpr TPixelARGB white(0xFFFFFFFFu);
    for (int32_t y = 0; y < masks.height; ++y)
        for (int32_t x = 0; x < masks.width; ++x) {
            switch (masks.getPixelKind(x, y)) {
            case TCursorPixelKind::cpkTransparent:
                // The 3 x 3 probe includes the pixel itself, which is transparent and so never
                // matches, and neighbours beyond the edge, which read as black. A transparent
                // pixel next to any inverted one becomes white, which outlines the inverted area.
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if (masks.getPixelKind(x + dx, y + dy) == TCursorPixelKind::cpkInverted)
                            picture.setPixel(x, y, white);
                break;
            case TCursorPixelKind::cpkWhite:
                picture.setPixel(x, y, white);
                break;
            case TCursorPixelKind::cpkInverted:
            // Inverted pixels are drawn black because this picture cannot invert the screen; the
            // white outline around them keeps them visible on dark backgrounds.
            case TCursorPixelKind::cpkBlack:
                picture.setPixel(x, y, black);
                break;
            }
        }
}

} // namespace qv

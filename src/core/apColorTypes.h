#pragma once

#include <cstdint>

namespace qv {

// Packed colour values. Three layouts live side by side and must never be
// mixed up, so each has its own type and every conversion is spelled out.

// Colour RGB: red << 16 | green << 8 | blue (0x00RRGGBB). Used by the colour
// maths, colour tables, ramps and hexadecimal colour texts.
struct TColorRGB {
    uint32_t value = 0;

    constexpr TColorRGB() = default;
    constexpr explicit TColorRGB(uint32_t packed) : value(packed) {}

    // Each channel is masked to 8 bits.
    static constexpr TColorRGB fromChannels(int32_t red, int32_t green, int32_t blue) {
        return TColorRGB((uint32_t(red) & 0xFFu) << 16 | (uint32_t(green) & 0xFFu) << 8 |
                         (uint32_t(blue) & 0xFFu));
    }
    constexpr uint8_t red() const { return uint8_t(value >> 16); }
    constexpr uint8_t green() const { return uint8_t(value >> 8); }
    constexpr uint8_t blue() const { return uint8_t(value); }

    friend constexpr bool operator==(TColorRGB, TColorRGB) = default;
};

// Colour BGR: the Windows colour value red | green << 8 | blue << 16
// (0x00BBGGRR). Kept where settings or files store colours in that layout.
struct TColorBGR {
    uint32_t value = 0;

    constexpr TColorBGR() = default;
    constexpr explicit TColorBGR(uint32_t packed) : value(packed) {}

    // Each channel is masked to 8 bits.
    static constexpr TColorBGR fromChannels(int32_t red, int32_t green, int32_t blue) {
        return TColorBGR((uint32_t(blue) & 0xFFu) << 16 | (uint32_t(green) & 0xFFu) << 8 |
                         (uint32_t(red) & 0xFFu));
    }
    constexpr uint8_t red() const { return uint8_t(value); }
    constexpr uint8_t green() const { return uint8_t(value >> 8); }
    constexpr uint8_t blue() const { return uint8_t(value >> 16); }

    friend constexpr bool operator==(TColorBGR, TColorBGR) = default;
};

// The 32-bit pixel of the work bitmap: alpha << 24 | red << 16 | green << 8 |
// blue (0xAARRGGBB, straight alpha).
struct TPixelARGB {
    uint32_t value = 0;

    constexpr TPixelARGB() = default;
    constexpr explicit TPixelARGB(uint32_t packed) : value(packed) {}

    // Each channel is masked to 8 bits.
    static constexpr TPixelARGB fromChannels(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
        return TPixelARGB((uint32_t(alpha) & 0xFFu) << 24 | (uint32_t(red) & 0xFFu) << 16 |
                          (uint32_t(green) & 0xFFu) << 8 | (uint32_t(blue) & 0xFFu));
    }
    constexpr uint8_t alpha() const { return uint8_t(value >> 24); }
    constexpr uint8_t red() const { return uint8_t(value >> 16); }
    constexpr uint8_t green() const { return uint8_t(value >> 8); }
    constexpr uint8_t blue() const { return uint8_t(value); }

    friend constexpr bool operator==(TPixelARGB, TPixelARGB) = default;
};

// Explicit conversions between the layouts. Swapping the lowest and the third
// byte turns one colour layout into the other; the highest byte is kept.
constexpr TColorBGR toColorBGR(TColorRGB rgb) {
    const uint32_t v = rgb.value;
    return TColorBGR((v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu));
}

constexpr TColorRGB toColorRGB(TColorBGR bgr) {
    const uint32_t v = bgr.value;
    return TColorRGB((v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu));
}

// The colour of a pixel without its alpha.
constexpr TColorRGB toColorRGB(TPixelARGB pixel) {
    return TColorRGB(pixel.value & 0x00FFFFFFu);
}

// A pixel of the given colour and alpha; the colour's highest byte is ignored.
constexpr TPixelARGB toPixelARGB(TColorRGB rgb, uint8_t alpha) {
    return TPixelARGB((rgb.value & 0x00FFFFFFu) | uint32_t(alpha) << 24);
}

} // namespace qv

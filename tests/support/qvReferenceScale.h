#pragma once

// Scale2x and Scale3x written straight from their rules, one pixel at a time
// through the frame's checked pixel access: the reference the tests compare
// the fast scalers with, and the baseline the benchmark runs beside them.

#include <cstdint>

#include "pixeldata/apFrame.h"

namespace qvtest {

// Reads a neighbour, or the stand-in index when it lies outside the frame.
inline uint8_t pixelOr(const qv::TFrame& frame, int32_t x, int32_t y, uint8_t outside) {
    if (x < 0 || y < 0 || x >= frame.getWidth() || y >= frame.getHeight()) return outside;
    return frame.getPixel(x, y);
}

// Scale2x written straight from the rule, one pixel at a time.
inline void referenceScale2x(const qv::TFrame& s, qv::TFrame& d) {
    for (int32_t y = 0; y < s.getHeight(); ++y)
        for (int32_t x = 0; x < s.getWidth(); ++x) {
            const uint8_t B = pixelOr(s, x, y - 1, 248), D = pixelOr(s, x - 1, y, 252), E = s.getPixel(x, y),
                          F = pixelOr(s, x + 1, y, 250), H = pixelOr(s, x, y + 1, 254);
            uint8_t e[4] = {E, E, E, E};
            if (B != H && D != F) {
                e[0] = D == B ? D : E;
                e[1] = F == B ? F : E;
                e[2] = D == H ? D : E;
                e[3] = F == H ? F : E;
            }
            d.setPixel(2 * x, 2 * y, e[0]);
            d.setPixel(2 * x + 1, 2 * y, e[1]);
            d.setPixel(2 * x, 2 * y + 1, e[2]);
            d.setPixel(2 * x + 1, 2 * y + 1, e[3]);
        }
}

// Scale3x written straight from the rule, one pixel at a time.
inline void referenceScale3x(const qv::TFrame& s, qv::TFrame& d) {
    for (int32_t y = 0; y < s.getHeight(); ++y)
        for (int32_t x = 0; x < s.getWidth(); ++x) {
            const uint8_t A = pixelOr(s, x - 1, y - 1, 249), B = pixelOr(s, x, y - 1, 248),
                          C = pixelOr(s, x + 1, y - 1, 247), D = pixelOr(s, x - 1, y, 252),
                          E = s.getPixel(x, y), F = pixelOr(s, x + 1, y, 250),
                          G = pixelOr(s, x - 1, y + 1, 255), H = pixelOr(s, x, y + 1, 254),
                          I = pixelOr(s, x + 1, y + 1, 253);
            uint8_t e[9] = {E, E, E, E, E, E, E, E, E};
            if (B != H && D != F) {
                e[0] = D == B ? D : E;
                e[1] = ((D == B && E != C) || (B == F && E != A)) ? B : E;
                e[2] = B == F ? F : E;
                e[3] = ((D == B && E != G) || (D == H && E != A)) ? D : E;
                e[5] = ((B == F && E != I) || (H == F && E != C)) ? F : E;
                e[6] = D == H ? D : E;
                e[7] = ((D == H && E != I) || (H == F && E != G)) ? H : E;
                e[8] = H == F ? F : E;
            }
            for (int32_t k = 0; k < 9; ++k)
                d.setPixel(3 * x + k % 3, 3 * y + k / 3, e[k]);
        }
}

} // namespace qvtest

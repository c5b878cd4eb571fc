#pragma once

// The picture a project shows, as the layer renderer composes it, and the
// comparison of two such pictures across a merge.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/apLayerRenderer.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qvtest {

// Every frame of the project as the renderer shows it (visible layers,
// no onion skin), one 0xAARRGGBB value per pixel.
inline std::vector<std::vector<uint32_t>> shownPicture(qv::TProject& project) {
    std::vector<std::vector<uint32_t>> frames;
    const int32_t width = project.getWidth(false);
    const int32_t height = project.getHeight(false);
    for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
        qv::TLayerRenderer renderer(&project);
        renderer.frameIndex = f;
        renderer.renderElements = {qv::TLayerRenderElement::lrePixels, qv::TLayerRenderElement::lreEffects};
        qv::TBaseBitmap bitmap;
        EXPECT_TRUE(bitmap.resize(width, height));
        renderer.render(bitmap, qv::TRectangle::fromValues(0, 0, width, height), 0, 0);
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            bitmap.getPixels(0, y, width,
                             reinterpret_cast<qv::TPixelARGB*>(&pixels[size_t(y) * size_t(width)]));
        frames.push_back(std::move(pixels));
    }
    return frames;
}

// After a merge every pixel shows as before: what was fully transparent
// stays so, every other pixel keeps its colour exactly. An indexed layer
// without alpha plane holds no partial coverage, so without alphaKept a
// partly covered pixel may become fully covered in its colour; with it the
// coverage is kept too. Reports the first differing pixel per frame.
inline void expectSameShownPicture(const std::vector<std::vector<uint32_t>>& before,
                                   const std::vector<std::vector<uint32_t>>& after, int32_t width,
                                   bool alphaKept, const std::string& where) {
    ASSERT_EQ(before.size(), after.size()) << where;
    for (size_t f = 0; f < before.size(); ++f) {
        ASSERT_EQ(before[f].size(), after[f].size()) << where;
        for (size_t p = 0; p < before[f].size(); ++p) {
            const uint32_t was = before[f][p], is = after[f][p];
            const uint32_t wasAlpha = was >> 24, isAlpha = is >> 24;
            bool same;
            if (wasAlpha == 0)
                same = isAlpha == 0;
            else if (wasAlpha == 255 || alphaKept)
                same = was == is;
            else
                same = isAlpha == 255 && (was & 0xFFFFFFu) == (is & 0xFFFFFFu);
            if (!same) {
                ADD_FAILURE() << where << ": frame " << f + 1 << " at " << int32_t(p) % width << ","
                              << int32_t(p) / width << " shows " << std::hex << is << " instead of " << was;
                break;
            }
        }
    }
}

} // namespace qvtest

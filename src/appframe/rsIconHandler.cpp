/*
 * Pixel work behind the icon lists, with no shared state between the static functions. The factor
 * rules decide whether an icon grows and by how much, and splitStrip cuts a strip into separate
 * bitmaps. makeColorTransparent and overrideTransparentPixelAlpha rewrite alpha row by row through
 * one reused row buffer. scaleIcon chains the parts: it lifts alpha on a copy, resamples into the
 * resized destination with the cubic kernel, then ends with overrideTransparentPixelAlpha.
 */
#include "appframe/rsIconHandler.h"

#include "pixeldata/apResampler.h"

#include <cmath>

namespace qv {

bool TIconImages::keepsDesignSize(double scaling) {
    // NaN, infinite, zero and negative factors count as keeping the design size, as does any
    // factor from 0.9 to 1.1; for example 1.05 keeps it and 1.25 does not.
    return !std::isfinite(scaling) || scaling <= 0.0 || std::fabs(scaling - 1.0) <= 0.1;
}

TSize TIconImages::getScaledSize(int32_t width, int32_t height, double scaling) {
    if (keepsDesignSize(scaling)) return TSize{width, height};
    // Icons are small; a factor beyond any screen's is cut back so the sizes stay in range.
    const double factor = std::fmin(scaling, 64.0);
    // Example: 16 x 16 at 1.5 gives 24 x 24, and a 13-pixel side at 1.3 gives 16 (16.9 truncated);
    // a factor of 100 is treated as 64.
    return TSize{static_cast<int32_t>(width * factor), static_cast<int32_t>(height * factor)};
}

int32_t TIconImages::getWholeFactor(double scaling) {
    if (keepsDesignSize(scaling)) return 1;
    // Example: 2.05 rounds to 2 and lies within 0.1 of it, giving 2; 1.5 rounds to 2 but is 0.5
    // away, giving 0; 150 is first capped to 64, giving 64.
    const double whole = std::round(std::fmin(scaling, 64.0));
    return std::fabs(std::fmin(scaling, 64.0) - whole) <= 0.1 ? static_cast<int32_t>(whole) : 0;
}

std::vector<std::unique_ptr<TBaseBitmap>> TIconImages::splitStrip(const TBaseBitmap& strip, int32_t width,
                                                                  int32_t height) {
    std::vector<std::unique_ptr<TBaseBitmap>> images;
    if (width <= 0 || height <= 0) return images;
    // Integer division drops partial cells: a 70 x 20 strip of 16 x 16 images gives 4 columns and
    // 1 row, so 4 images.
    const int32_t columns = strip.getWidth() / width;
    const int32_t rows = strip.getHeight() / height;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column) {
            auto image = std::make_unique<TBaseBitmap>();
            // A failed resize ends the split early and returns only the images cut so far.
            if (!image->resize(width, height)) return images;
            image->setPixels(0, 0, width, height, strip, column * width, row * height);
            images.push_back(std::move(image));
        }
    return images;
}

void TIconImages::makeColorTransparent(TBaseBitmap& bitmap, TColorRGB transparentColor) {
    std::vector<TPixelARGB> row(static_cast<size_t>(bitmap.getWidth()));
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        bitmap.getPixels(0, y, bitmap.getWidth(), row.data());
        for (TPixelARGB& pixel : row)
            if ((pixel.value & 0x00FFFFFFu) == transparentColor.value)
                pixel = TPixelARGB(pixel.value & 0x00FFFFFFu);
        bitmap.setPixels(0, y, bitmap.getWidth(), row.data());
    }
}

void TIconImages::overrideTransparentPixelAlpha(TBaseBitmap& bitmap) {
    std::vector<TPixelARGB> row(static_cast<size_t>(bitmap.getWidth()));
    for (int32_t y = 0; y < bitmap.getHeight(); ++y) {
        bitmap.getPixels(0, y, bitmap.getWidth(), row.data());
        for (TPixelARGB& pixel : row)
            if (pixel.alpha() <= 1) pixel = TPixelARGB(pixel.value & 0x00FFFFFFu);
        bitmap.setPixels(0, y, bitmap.getWidth(), row.data());
    }
}

void TIconImages::scaleIcon(const TBaseBitmap& source, TBaseBitmap& dest, int32_t width, int32_t height) {
    TBaseBitmap lifted;
    // The lifting works on a copy, so the source bitmap is left unchanged.
    lifted.assign(source);
    std::vector<TPixelARGB> row(static_cast<size_t>(lifted.getWidth()));
    for (int32_t y = 0; y < lifted.getHeight(); ++y) {
        lifted.getPixels(0, y, lifted.getWidth(), row.data());
        for (TPixelARGB& pixel : row)
            if (pixel.alpha() == 0) pixel = TPixelARGB(pixel.value | 0x01000000u);
        lifted.setPixels(0, y, lifted.getWidth(), row.data());
    }
    // When the resize fails, dest is left as it was and nothing is drawn.
    if (!dest.resize(width, height)) return;
    dest.clear();
    TResampler::draw(dest.getBitmap32Adapter(), dest.getSizeAsRectangle(), lifted.getBitmap32Adapter(),
                     lifted.getSizeAsRectangle(), TResampleKernel::rkCubic);
    overrideTransparentPixelAlpha(dest);
}

} // namespace qv

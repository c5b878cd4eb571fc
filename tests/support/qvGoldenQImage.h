#pragma once

// Golden pictures of what widgets paint: a QImage as the golden-picture
// helper compares it (see qvGoldenImage.h).

#include <QImage>

#include "support/qvGoldenImage.h"

namespace qvtest {

// The image's pixels as 0xAARRGGBB, straight (not premultiplied) alpha.
inline TGoldenPicture goldenPictureOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    TGoldenPicture picture = TGoldenPicture::sized(argb.width(), argb.height());
    for (int32_t y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        for (int32_t x = 0; x < argb.width(); ++x)
            picture.at(x, y) = row[x];
    }
    return picture;
}

} // namespace qvtest

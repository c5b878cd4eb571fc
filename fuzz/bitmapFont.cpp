// Feeds arbitrary bytes to the bitmap font as a glyph strip picture (and an
// alpha picture, of the same or of another size), then lays text out with
// it every way the program does: widths, text-brush frames, the preview and
// one tile-label line. Nothing may read or write outside a frame.
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapFont.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Bytes 0 .. 1 the width (up to 4096), 2 the height (up to 255), 3 the
    // alpha choice, 4 the spacing; the rest the pixels, repeated.
    const int32_t width = (data[0] | (data[1] & 0x0F) << 8);
    const int32_t height = data[2];
    const uint8_t alphaChoice = data[3];
    const uint8_t spacing = data[4];
    const uint8_t* pixels = data + 5;
    const size_t pixelBytes = size - 5;
    qv::TFrame color;
    if (!color.resize(width, height)) return 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            color.setPixel(x, y,
                           pixelBytes ? pixels[(size_t(y) * size_t(width) + size_t(x)) % pixelBytes] : 0);
    std::unique_ptr<qv::TFrame> alpha;
    if (alphaChoice & 1) {
        alpha = std::make_unique<qv::TFrame>();
        // Now and then an alpha picture of another size.
        const int32_t alphaWidth = (alphaChoice & 2) ? width + (alphaChoice >> 4) : width;
        if (!alpha->resize(alphaWidth, height)) return 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < alphaWidth; ++x)
                alpha->setPixel(x, y, uint8_t(x * 31 + y));
    }
    qv::TBitmapFont font("fuzz", color, alpha.get());
    font.setSpaceWidth(spacing & 15);
    font.setKerning(int32_t(spacing >> 4) - 8);
    font.setLineDistance(spacing & 3);
    for (int code = 0; code < 256; ++code) {
        const qv::TFrame *glyph = nullptr, *glyphAlpha = nullptr;
        if (!font.getChar(uint8_t(code), glyph, glyphAlpha)) continue;
        if (glyph == nullptr || glyph->getWidth() < 1 || glyph->getHeight() != font.getHeight())
            __builtin_trap();
        if (font.isAlphaEnabled() && (glyphAlpha == nullptr || glyphAlpha->getWidth() != glyph->getWidth()))
            __builtin_trap();
    }
    std::vector<std::string> lines{std::string(reinterpret_cast<const char*>(pixels), pixelBytes % 40),
                                   "Aa !~", ""};
    (void)font.getTextWidth(lines[0]);
    std::unique_ptr<qv::TFrame> textColor, textAlpha;
    for (const qv::TAlignment align :
         {qv::TAlignment::taLeftJustify, qv::TAlignment::taRightJustify, qv::TAlignment::taCenter}) {
        const std::string error =
            qv::TBitmapFontRenderer::createTextFrames(font, textColor, textAlpha, lines, align);
        if (error.empty() &&
            (!textColor || textColor->getWidth() != qv::TBitmapFontRenderer::getTextWidth(font, lines)))
            __builtin_trap();
        if (!error.empty() && textColor) __builtin_trap();
    }
    qv::TBaseBitmap preview;
    if (preview.resize(64, 32)) {
        qv::TBitmapFontRenderer::renderText(font, preview, spacing & 7, lines, qv::TAlignment::taCenter);
        qv::TBitmapFontRenderer::renderText(font, preview, lines[1], int32_t(spacing) - 128, 3);
    }
    return 0;
}

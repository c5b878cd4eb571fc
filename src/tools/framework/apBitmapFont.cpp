/*
 * Cuts a glyph-strip picture into one frame per character and lays text out with those frames.
 * setData reads marker row 0 and splits the rows below it at marker pixels into colour frames (and
 * alpha frames when given). Each frame's index is its character code minus 33, and getChar finds
 * it there, falling back from a small letter to its capital. TBitmapFontRenderer measures the
 * lines of a text. It then either copies glyph palette indices into new frames for a text brush
 * (createTextFrames) or blends glyph colours into a 32-bit bitmap through combineGlyph
 * (renderText). registerBitmapFontProjectPart installs a factory that gives each project an empty
 * font.
 */
#include "tools/framework/apBitmapFont.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace bitmapfont {

// Code of the first glyph in the strip, so a glyph's index is its code minus 33; for example 'A'
// (65) is index 32, and space and control codes fall below 0 and never have a picture.
constexpr int32_t kFirstCode = 33;

// The colour of a glyph pixel and how much of it shows (0 .. 255).
struct TGlyphPixel {
    TPixelARGB color;
    int32_t alpha = 0;
};

// The colour is the colour frame's table entry for the pixel's index, made fully opaque. With an
// alpha frame, the alpha is the red channel of that frame's table entry at the same pixel, so the
// alpha table is read as grey. Without one, the alpha is all or nothing: the transparent index
// gives 0 and any other index gives 255.
TGlyphPixel glyphPixel(const TBitmapFont& font, const TFrame& colorFrame, const TFrame* alphaFrame, int32_t x,
                       int32_t y) {
    const uint8_t index = colorFrame.getPixel(x, y);
    const TRGBTableEntry entry = colorFrame.getRgbTableEntry(index);
    TGlyphPixel result;
    result.color = TPixelARGB::fromChannels(255, entry.red, entry.green, entry.blue);
    if (alphaFrame != nullptr)
        result.alpha = alphaFrame->getRgbTableEntry(alphaFrame->getPixel(x, y)).red;
    else
        result.alpha = int32_t(index) == font.getTransparentColor() ? 0 : 255;
    return result;
}

// The glyph over the bitmap at (x, y), clipped, each pixel mixed by its alpha.
void combineGlyph(const TBitmapFont& font, TBaseBitmap& bitmap, const TFrame& colorFrame,
                  const TFrame* alphaFrame, int32_t x, int32_t y) {
    const int32_t width = colorFrame.getWidth(), height = colorFrame.getHeight();
    for (int32_t j = 0; j < height; ++j) {
        // Target coordinates are 64-bit so that x + i cannot overflow before the clip test.
        const int64_t ty = int64_t(y) + j;
        if (ty < 0 || ty >= bitmap.getHeight()) continue;
        for (int32_t i = 0; i < width; ++i) {
            const int64_t tx = int64_t(x) + i;
            if (tx < 0 || tx >= bitmap.getWidth()) continue;
            const TGlyphPixel pixel = glyphPixel(font, colorFrame, alphaFrame, i, j);
            // Zero alpha leaves the bitmap untouched, and full alpha overwrites without reading
            // the pixel below.
            if (pixel.alpha == 0) continue;
            if (pixel.alpha == 255) {
                bitmap.setPixel(int32_t(tx), int32_t(ty), pixel.color);
                continue;
            }
            TPixelARGB under;
            bitmap.getPixel(int32_t(tx), int32_t(ty), under);
            // Rounded blend of one channel. For example, glyph 200 over 100 at alpha 128 gives
            // (25600 + 12700 + 127) / 255 = 150. Shifts 16, 8 and 0 pass the bytes back in the
            // order fromChannels takes them, and the result is always opaque.
            const auto mix = [&](int32_t shift) {
                const int32_t a = int32_t((pixel.color.value >> shift) & 0xFFu);
                const int32_t b = int32_t((under.value >> shift) & 0xFFu);
                return (a * pixel.alpha + b * (255 - pixel.alpha) + 127) / 255;
            };
            bitmap.setPixel(int32_t(tx), int32_t(ty), TPixelARGB::fromChannels(255, mix(16), mix(8), mix(0)));
        }
    }
}

// Pixels of source into target at (x, y), clipped to target.
void copyClipped(const TFrame& source, TFrame& target, int32_t x, int32_t y) {
    // left and right bound the source columns that land inside the target. For example, x = -3
    // with source width 10 and target width 5 gives columns 3 .. 7 at 0 .. 4. Rows are copied as
    // raw palette indices, so transparent glyph pixels overwrite too.
    const int32_t left = std::max(0, -x);
    const int32_t right = std::min(source.getWidth(), target.getWidth() - x);
    if (right <= left) return;
    std::vector<uint8_t> row(size_t(right - left));
    for (int32_t j = 0; j < source.getHeight(); ++j) {
        const int64_t ty = int64_t(y) + j;
        if (ty < 0 || ty >= target.getHeight()) continue;
        source.getPixels(left, j, row.data(), right - left);
        target.setPixels(x + left, int32_t(ty), row.data(), right - left);
    }
}

} // namespace bitmapfont

// ---------------------------------------------------------------------------
// TBitmapFont

TBitmapFont::TBitmapFont() = default;

TBitmapFont::TBitmapFont(std::string name, const TFrame& colorFrame, const TFrame* alphaFrame)
    : FName(std::move(name)) {
    setData(colorFrame, alphaFrame);
}

TBitmapFont::~TBitmapFont() = default;

// Both lists are cleared first, so every early return and every failure leaves a font without
// characters.
bool TBitmapFont::setData(const TFrame& colorFrame, const TFrame* alphaFrame) {
    FCharacterColorBitmaps.clear();
    FCharacterAlphaBitmaps.clear();
    const int32_t width = colorFrame.getWidth(), pictureHeight = colorFrame.getHeight();
    // The marker row is not part of any glyph, so glyph height is picture height minus one.
    FHeight = std::max(0, pictureHeight - 1);
    FTransparentColor = -1;
    // No row of characters, or no pixel for the transparent colour.
    if (pictureHeight < 2 || width < 2) return true;
    // An alpha picture of another size would be read out of its bounds.
    if (alphaFrame != nullptr &&
        (alphaFrame->getWidth() != width || alphaFrame->getHeight() != pictureHeight))
        alphaFrame = nullptr;

    // The marker row is read once, and every separator is found in this copy.
    std::vector<uint8_t> row0(static_cast<size_t>(width));
    colorFrame.getPixels(0, 0, row0.data(), width);
    const uint8_t marker = row0[0];
    FTransparentColor = row0[1];
    std::vector<std::unique_ptr<TFrame>> colors, alphas;
    try {
        // start is the first column of the current glyph and search scans for the next marker. For
        // row 0 = M T x M y y M (width 7), glyph 0 takes columns 1 .. 2 and glyph 1 takes columns
        // 4 .. 5. Because search begins at start + 1, only the first glyph can have zero width.
        int32_t start = 1, search = 1;
        while (start < width) {
            while (search < width && row0[size_t(search)] != marker)
                ++search;
            // Without a further marker, search stops at width and the last glyph runs to the
            // picture's right edge.
            const int32_t end = search - 1;
            const int32_t glyphWidth = end - start + 1;
            std::unique_ptr<TFrame> color, alpha;
            // A glyph of no width (two separators side by side at the start)
            // keeps its code without a picture.
            if (glyphWidth > 0) {
                color = std::make_unique<TFrame>();
                // A failed resize is turned into bad_alloc so that it leaves through the same path
                // as a failed allocation.
                if (!color->resize(glyphWidth, FHeight)) throw std::bad_alloc();
                color->setPalettes(colorFrame);
                // The glyph rectangle starts at row 1, under the marker row.
                colorFrame.copyTo(*color, TRectangle::fromValues(start, 1, glyphWidth, FHeight), 0, 0);
                if (alphaFrame != nullptr) {
                    alpha = std::make_unique<TFrame>();
                    if (!alpha->resize(glyphWidth, FHeight)) throw std::bad_alloc();
                    alpha->setPalettes(*alphaFrame);
                    alphaFrame->copyTo(*alpha, TRectangle::fromValues(start, 1, glyphWidth, FHeight), 0, 0);
                }
            }
            // Empty glyphs are kept as null entries so that later glyphs stay at their codes.
            colors.push_back(std::move(color));
            // The alpha list grows in step with the colour list and shares its indices. With an
            // alpha picture it is never empty, because the loop runs at least once once width is
            // at least 2.
            if (alphaFrame != nullptr) alphas.push_back(std::move(alpha));
            start = end + 2;
            search = end + 3;
        }
    } catch (const std::bad_alloc&) {
        // Glyphs cut so far are freed with the local vectors. FTransparentColor has already been
        // set, though.
        return false;
    }
    FCharacterColorBitmaps = std::move(colors);
    FCharacterAlphaBitmaps = std::move(alphas);
    return true;
}

bool TBitmapFont::getChar(uint8_t asciiCode, const TFrame*& colorFrame, const TFrame*& alphaFrame) const {
    colorFrame = nullptr;
    alphaFrame = nullptr;
    const int32_t count = getCharCount();
    // Codes below 33 give a negative index, which present rejects.
    int32_t index = int32_t(asciiCode) - bitmapfont::kFirstCode;
    const auto present = [&](int32_t i) {
        return i >= 0 && i < count && FCharacterColorBitmaps[size_t(i)] != nullptr;
    };
    // A small letter without its own picture tries its capital; for example 'a' (97) is mapped to
    // 'A' (65), which is index 32.
    if (!present(index) && asciiCode >= 'a' && asciiCode <= 'z')
        index = int32_t(asciiCode - 'a' + 'A') - bitmapfont::kFirstCode;
    if (!present(index)) return false;
    colorFrame = FCharacterColorBitmaps[size_t(index)].get();
    // The alpha list is parallel to the colour list, so an index valid for one is valid for the
    // other.
    if (isAlphaEnabled()) alphaFrame = FCharacterAlphaBitmaps[size_t(index)].get();
    return true;
}

// The sum is 64-bit and clamped to int32. For example, "AB" with widths 5 and 6 and kerning 1
// gives 13.
int32_t TBitmapFont::getTextWidth(const std::string& text) const {
    int64_t width = 0;
    for (const char c : text) {
        const TFrame *color = nullptr, *alpha = nullptr;
        if (c == ' ')
            width += FSpaceWidth;
        else if (getChar(uint8_t(c), color, alpha))
            width += int64_t(color->getWidth()) + FKerning;
    }
    return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

const TRGBTable8* TBitmapFont::getRGBTable() const {
    for (const auto& frame : FCharacterColorBitmaps)
        if (frame) return frame->getRgbTablePtr();
    return nullptr;
}

const TRGBTable8* TBitmapFont::getAlphaTable() const {
    for (const auto& frame : FCharacterAlphaBitmaps)
        if (frame) return frame->getRgbTablePtr();
    return nullptr;
}

// ---------------------------------------------------------------------------
// TBitmapFontRenderer

int32_t TBitmapFontRenderer::getTextHeight(const TBitmapFont& font, const std::vector<std::string>& text) {
    if (text.empty()) return 0;
    const int64_t lines = int64_t(text.size());
    // For example, 3 lines of height 10 with line distance 2 give 30 + 4 = 34.
    const int64_t height = lines * font.getHeight() + (lines - 1) * font.getLineDistance();
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

int32_t TBitmapFontRenderer::getTextWidth(const TBitmapFont& font, const std::vector<std::string>& text) {
    int64_t widest = 0;
    for (const std::string& line : text) {
        int64_t width = 0;
        for (const char c : line) {
            const TFrame *color = nullptr, *alpha = nullptr;
            // Unlike TBitmapFont::getTextWidth, this adds no kerning and counts a character
            // without a picture as a space.
            if (c != ' ' && font.getChar(uint8_t(c), color, alpha))
                width += color->getWidth();
            else
                width += font.getSpaceWidth();
        }
        widest = std::max(widest, width);
    }
    return int32_t(std::min<int64_t>(widest, INT32_MAX));
}

std::string TBitmapFontRenderer::createTextFrames(const TBitmapFont& font,
                                                  std::unique_ptr<TFrame>& destinationColorFrame,
                                                  std::unique_ptr<TFrame>& destinationAlphaFrame,
                                                  const std::vector<std::string>& text,
                                                  TAlignment textAlign) {
    // Both outputs are reset first, so every error return leaves them null.
    destinationColorFrame.reset();
    destinationAlphaFrame.reset();
    const int32_t width = getTextWidth(font, text);
    const int32_t height = getTextHeight(font, text);
    // Neither side may outgrow a brush.
    if (width > kMaxTextSide || height > kMaxTextSide) return getText("STRING_CONST.0230");
    if (width < 1 || height < 1) return getText("STRING_CONST.022F");
    std::unique_ptr<TFrame> color, alpha;
    try {
        color = std::make_unique<TFrame>();
        if (!color->resize(width, height)) return getText("STRING_CONST.022E");
        if (const TRGBTable8* table = font.getRGBTable())
            color->setPalette(*table, TFramePaletteStorageMode::fpsOverrideBackup);
        // The frame starts as all transparent index; a font without a picture (-1) fills with 0.
        color->fill(uint8_t(std::max(0, font.getTransparentColor())));
        if (font.isAlphaEnabled()) {
            alpha = std::make_unique<TFrame>();
            if (!alpha->resize(width, height)) return getText("STRING_CONST.022E");
            if (const TRGBTable8* table = font.getAlphaTable())
                alpha->setPalette(*table, TFramePaletteStorageMode::fpsOverrideBackup);
            else
                alpha->setGrayPalette(8);
            alpha->fill(0);
        }
    } catch (const std::bad_alloc&) {
        return getText("STRING_CONST.022E");
    }
    int64_t y = 0;
    for (const std::string& line : text) {
        if (!line.empty()) {
            int64_t x = 0;
            // Alignment uses the font's width measure, which includes kerning, while the frame is
            // sized by the renderer's measure. A negative x is clipped by copyClipped; for
            // example, frame width 40 and line width 30 centred gives x = 5.
            const int64_t lineWidth = font.getTextWidth(line);
            if (textAlign == TAlignment::taRightJustify) x = width - lineWidth;
            if (textAlign == TAlignment::taCenter) x = (width - lineWidth) / 2;
            for (const char c : line) {
                const TFrame *glyph = nullptr, *glyphAlpha = nullptr;
                if (c != ' ' && font.getChar(uint8_t(c), glyph, glyphAlpha)) {
                    // Glyphs that start right of or below the frame are not drawn, but they still
                    // advance the pen.
                    if (x < width && y < height) {
                        bitmapfont::copyClipped(*glyph, *color, int32_t(x), int32_t(y));
                        if (alpha && glyphAlpha != nullptr)
                            bitmapfont::copyClipped(*glyphAlpha, *alpha, int32_t(x), int32_t(y));
                    }
                    // The advance has no kerning, matching getTextWidth, which sized the frame.
                    x += glyph->getWidth();
                } else {
                    x += font.getSpaceWidth();
                }
            }
        }
        // Empty lines still take their height and line distance.
        y += int64_t(font.getLineDistance()) + font.getHeight();
    }
    destinationColorFrame = std::move(color);
    destinationAlphaFrame = std::move(alpha);
    return {};
}

void TBitmapFontRenderer::renderText(const TBitmapFont& font, TBaseBitmap& destinationBitmap, int32_t padding,
                                     const std::vector<std::string>& text, TAlignment textAlign) {
    const int64_t destinationWidth = destinationBitmap.getWidth();
    int64_t y = padding;
    for (const std::string& line : text) {
        // Drawing stops at the first line whose top reaches the bottom padding.
        if (y >= int64_t(destinationBitmap.getHeight()) - padding) break;
        const int64_t lineWidth = font.getTextWidth(line);
        // A line without width is skipped but still moves y down.
        if (lineWidth > 0) {
            int64_t x = padding;
            if (textAlign == TAlignment::taRightJustify) x = destinationWidth - lineWidth - padding;
            // Centred inside the padding on both sides.
            if (textAlign == TAlignment::taCenter)
                x = padding + (destinationWidth - lineWidth - 2 * int64_t(padding)) / 2;
            for (const char c : line) {
                const TFrame *glyph = nullptr, *glyphAlpha = nullptr;
                if (c != ' ' && font.getChar(uint8_t(c), glyph, glyphAlpha)) {
                    if (x < destinationWidth)
                        bitmapfont::combineGlyph(font, destinationBitmap, *glyph, glyphAlpha, int32_t(x),
                                                 int32_t(y));
                    x += int64_t(glyph->getWidth()) + font.getKerning();
                } else {
                    x += font.getSpaceWidth();
                }
                // Once the pen passes the right edge, no further character can show.
                if (x >= destinationWidth) break;
            }
        }
        y += int64_t(font.getLineDistance()) + font.getHeight();
    }
}

void TBitmapFontRenderer::renderText(const TBitmapFont& font, TBaseBitmap& destinationBitmap,
                                     const std::string& text, int32_t x, int32_t y) {
    // y is not checked here; combineGlyph clips each glyph pixel to the bitmap.
    if (text.empty() || font.getTextWidth(text) <= 0) return;
    int64_t position = x;
    for (const char c : text) {
        if (position >= destinationBitmap.getWidth()) break;
        const TFrame *glyph = nullptr, *glyphAlpha = nullptr;
        if (c != ' ' && font.getChar(uint8_t(c), glyph, glyphAlpha)) {
            bitmapfont::combineGlyph(font, destinationBitmap, *glyph, glyphAlpha, int32_t(position), y);
            position += int64_t(glyph->getWidth()) + font.getKerning();
        } else {
            position += font.getSpaceWidth();
        }
    }
}

// ---------------------------------------------------------------------------
// The project's part

namespace bitmapfont {

TProjectPartPtr<TBitmapFont> createProjectBitmapFont(TProject& /*project*/) {
    // The project is not used, and the deleter matches the allocation with new.
    return TProjectPartPtr<TBitmapFont>(new TBitmapFont(), [](TBitmapFont* font) { delete font; });
}

} // namespace bitmapfont

void registerBitmapFontProjectPart() {
    // The factory table is read, changed in one entry and written back, so the other factories
    // keep their values.
    TProjectPartFactories factories = getProjectPartFactories();
    factories.createBitmapFont = &bitmapfont::createProjectBitmapFont;
    setProjectPartFactories(factories);
}

} // namespace qv

#pragma once

#include <cstdint>
#include <string>

namespace qv {

// A system font as the text-brush dialog describes it.
struct TTextFontSpec {
    std::string family;
    int32_t pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// Draws text of a system font into an 8-bit picture, where every non-zero
// byte is ink. The model has no font rasteriser of its own: the program
// installs one from its widget code (tests under the offscreen platform).
class ITextRasterizer {
public:
    virtual ~ITextRasterizer() = default;
    // The height of one line: that of the text "-qrtoT".
    virtual int32_t getLineHeight(const TTextFontSpec& font) = 0;
    virtual int32_t getTextWidth(const TTextFontSpec& font, const std::string& line) = 0;
    // The line in white with its top-left at (x, y) over the picture of
    // width x height bytes (row by row), clipped to it; false on failure.
    virtual bool drawLine(const TTextFontSpec& font, const std::string& line, int32_t x, int32_t y,
                          int32_t width, int32_t height, uint8_t* pixels) = 0;
};

// Not owned; null until the program installs one.
void setTextRasterizer(ITextRasterizer* rasterizer);
ITextRasterizer* getTextRasterizer();

} // namespace qv

#pragma once

#include "tools/framework/apTextRasterizer.h"

namespace qv {

// Text of a system font drawn with QPainter into the model's 8-bit picture.
class TQtTextRasterizer : public ITextRasterizer {
public:
    int32_t getLineHeight(const TTextFontSpec& font) override;
    int32_t getTextWidth(const TTextFontSpec& font, const std::string& line) override;
    bool drawLine(const TTextFontSpec& font, const std::string& line, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint8_t* pixels) override;
};

// Installs the process-wide Qt rasteriser for the text brushes.
void installQtTextRasterizer();

} // namespace qv

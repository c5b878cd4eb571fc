#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class TBitmapBrush;
class TFrame;
class TProject;

// The texts of the status strip under a canvas view.
class TDrawingAreaStatusTexts {
public:
    // What the brush panel shows of a brush.
    struct TBrushInfo {
        int32_t width = 0;
        int32_t height = 0;
        int32_t frameCount = 1;
        // As the brush holds it.
        int32_t currentFrameIndex = 1;
        // A text, rectangle or oval brush (drawn as a shape, "S").
        bool shapeBrush = false;
        bool hasAlpha = false;
    };

    // "WxH" (in tiles when tiles are placed: tileWidth and tileHeight above
    // 0), then " [frame/count]" for an animated brush, then " S" or " A"
    // (shape before alpha, "SA" when both).
    static std::string brushText(const TBrushInfo& brush, int32_t tileWidth = 0, int32_t tileHeight = 0);
    static TBrushInfo brushInfo(const TBitmapBrush& brush);

    // "WxH [frames]"; width and height in tiles when tileWidth and tileHeight are above 0.
    static std::string projectSizeText(int32_t width, int32_t height, int32_t frameCount,
                                       int32_t tileWidth = 0, int32_t tileHeight = 0);
    // The project panel's text: the pattern size while pattern drawing is on,
    // tiles while tile mapping is on.
    static std::string projectSizeText(const TProject& project, int32_t tileWidth, int32_t tileHeight);

    // A tile reference under the cursor.
    struct TTileInfo {
        int32_t tileIndex = 0;
        bool mirrorX = false;
        bool mirrorY = false;
    };
    // The tile panel: "-" outside the project; "" where the map holds no
    // tile; else the index, then " M" and "x" / "y" for the mirror flags.
    static std::string tileText(bool cursorInProject, const std::optional<TTileInfo>& tile);

    // The character of a bitmap font under the cursor column: 32 plus the
    // marker-coloured pixels in columns 0 .. column of the marker row (the
    // first pixel row; its first pixel is the marker colour). Empty when the
    // first two pixels of the row are equal (no valid font definition).
    static std::optional<std::string> fontCharacterText(const std::vector<uint8_t>& markerRow,
                                                        int32_t column);
    static std::optional<std::string> fontCharacterText(const TFrame& colorFrame, int32_t column);

    // The stereo panel: the recorded shift values joined by ", " when there
    // are at least two, else the offset delta.
    static std::string stereoText(int32_t offsetDelta, const std::vector<int32_t>& shiftValues);

    // A panel grows to fit its label and never shrinks: the larger of its
    // width and the label's left plus its width rounded up to tens.
    static int32_t panelWidth(int32_t currentWidth, int32_t labelLeft, int32_t labelWidth);
};

} // namespace qv

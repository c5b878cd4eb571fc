/*
 * Builds the short texts of a canvas status strip: brush size, project size, tile reference,
 * bitmap-font character and stereo shift values, plus the width a panel needs to hold its label.
 * Every function is static and keeps no state between calls. brushInfo copies a brush's fields
 * into a TBrushInfo, so brushText can format either a live brush or plain values. The TProject and
 * TFrame overloads read their inputs and forward them to the value-taking versions. The brush and
 * project panels both format their sizes through sizeText.
 */
#include "canvas/apDrawingAreaStatus.h"

#include <algorithm>

#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace {

// The character code as UTF-8 (codes above 127 are the font's own; the label shows them as Unicode).
std::string utf8(uint32_t code) {
    // The output length follows the code range: one byte below 0x80, two below 0x800, three below
    // 0x10000, else four. For example, 0xE9 becomes the bytes 0xC3 0xA9.
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        // Codes above the last Unicode code point are clamped to it, so the four-byte form still
        // holds.
        code = std::min<uint32_t>(code, 0x10FFFF);
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

// Integer division truncates. For example, 100x50 with 16x16 tiles gives "6x3". A zero or negative
// tile size leaves the size in pixels.
std::string sizeText(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) {
    if (tileWidth > 0 && tileHeight > 0) {
        width /= tileWidth;
        height /= tileHeight;
    }
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

// For example, a 16x16 brush on frame 2 of 5 that is a shape brush with alpha gives "16x16 [2/5]
// SA". A single-frame brush with neither flag gives "16x16".
std::string TDrawingAreaStatusTexts::brushText(const TBrushInfo& brush, int32_t tileWidth,
                                               int32_t tileHeight) {
    std::string text = sizeText(brush.width, brush.height, tileWidth, tileHeight);
    // The index is printed exactly as the brush holds it, with no offset added.
    if (brush.frameCount > 1)
        text += " [" + std::to_string(brush.currentFrameIndex) + "/" + std::to_string(brush.frameCount) + "]";
    if (brush.shapeBrush || brush.hasAlpha) {
        text += ' ';
        if (brush.shapeBrush) text += 'S';
        if (brush.hasAlpha) text += 'A';
    }
    return text;
}

TDrawingAreaStatusTexts::TBrushInfo TDrawingAreaStatusTexts::brushInfo(const TBitmapBrush& brush) {
    TBrushInfo info;
    info.width = brush.getWidth();
    info.height = brush.getHeight();
    info.frameCount = brush.getFrameCount();
    info.currentFrameIndex = brush.getCurrentFrameIndex();
    const TBrushType type = brush.getBrushType();
    // Only these three brush types count as shape brushes; any other type leaves the flag false.
    info.shapeBrush =
        type == TBrushType::BtText || type == TBrushType::BtRectangle || type == TBrushType::BtOval;
    info.hasAlpha = brush.isAlphaEnabled();
    return info;
}

std::string TDrawingAreaStatusTexts::projectSizeText(int32_t width, int32_t height, int32_t frameCount,
                                                     int32_t tileWidth, int32_t tileHeight) {
    return sizeText(width, height, tileWidth, tileHeight) + " [" + std::to_string(frameCount) + "]";
}

std::string TDrawingAreaStatusTexts::projectSizeText(const TProject& project, int32_t tileWidth,
                                                     int32_t tileHeight) {
    // Tiles are used only when tile mapping is on and both tile sizes are positive. Otherwise the
    // overload runs with its default tile sizes of 0, so the size stays in pixels.
    if (project.isTileMappingEnabled() && tileWidth > 0 && tileHeight > 0)
        return projectSizeText(project.getWidth(), project.getHeight(), project.getFrameCount(), tileWidth,
                               tileHeight);
    return projectSizeText(project.getWidth(true), project.getHeight(true), project.getFrameCount());
}

std::string TDrawingAreaStatusTexts::tileText(bool cursorInProject, const std::optional<TTileInfo>& tile) {
    // Outside the project the text is "-". Inside it, a missing tile gives an empty text, and for
    // example tile 12 mirrored both ways gives "12 Mxy".
    if (!cursorInProject) return "-";
    if (!tile) return std::string();
    std::string text = std::to_string(tile->tileIndex);
    if (tile->mirrorX || tile->mirrorY) {
        text += " M";
        if (tile->mirrorX) text += 'x';
        if (tile->mirrorY) text += 'y';
    }
    return text;
}

std::optional<std::string> TDrawingAreaStatusTexts::fontCharacterText(const std::vector<uint8_t>& markerRow,
                                                                      int32_t column) {
    // Equal first two pixels mean there is no font definition, so the character panel gets no text
    // at all.
    if (markerRow.size() >= 2 && markerRow[0] == markerRow[1]) return std::nullopt;
    uint32_t count = 0;
    // An empty row or a column outside the row leaves the count at 0, which gives code 32.
    if (!markerRow.empty() && column >= 0 && size_t(column) < markerRow.size())
        count = uint32_t(std::count(markerRow.begin(), markerRow.begin() + column + 1, markerRow[0]));
    return utf8(32 + count);
}

std::optional<std::string> TDrawingAreaStatusTexts::fontCharacterText(const TFrame& colorFrame,
                                                                      int32_t column) {
    // Only the first pixel row is read. A frame of zero or negative width gives an empty row and
    // so code 32.
    std::vector<uint8_t> row(size_t(std::max(colorFrame.getWidth(), 0)));
    if (!row.empty()) colorFrame.getPixels(0, 0, row.data(), int32_t(row.size()));
    return fontCharacterText(row, column);
}

std::string TDrawingAreaStatusTexts::stereoText(int32_t offsetDelta,
                                                const std::vector<int32_t>& shiftValues) {
    // With fewer than two recorded values, the panel shows the live offset delta, not the single
    // stored value.
    if (shiftValues.size() < 2) return std::to_string(offsetDelta);
    std::string text;
    for (size_t i = 0; i < shiftValues.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shiftValues[i]);
    }
    return text;
}

int32_t TDrawingAreaStatusTexts::panelWidth(int32_t currentWidth, int32_t labelLeft, int32_t labelWidth) {
    // The label width is rounded up to the next multiple of ten. For example, left 10, width 123
    // and current width 120 give max(120, 10+130) = 140.
    const int32_t rounded = (std::max(labelWidth, 0) + 9) / 10 * 10;
    return std::max(currentWidth, labelLeft + rounded);
}

} // namespace qv

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/apMath2d.h"
#include "platform/apPlatformTypes.h"

namespace qv {

class TAppEventHandler;
class TCursorPositionInfoEvent;
class TObjectStartEndInfoEvent;
class TObjectSizeInfoEvent;

// How positions and sizes relate to tiles: not at all, with the tile cell and
// the offset inside it beside the position (tiles are modified), or in tile
// units alone (tiles are placed).
enum class TCoordinateTileMode { ctmNone, ctmModifyTiles, ctmPlaceTiles };

// What the display texts depend on besides the values.
struct TCoordinateDisplayContext {
    TCoordinateTileMode tileMode = TCoordinateTileMode::ctmNone;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    // Positions are shown counted from 1.
    bool startWithOne = false;
    char decimalSeparator = '.';
};

// The text forms of the coordinate display.
class TCoordinateDisplayTexts {
public:
    // "x:y": floored integers, or the numbers in general format with fractions;
    // 1 is added to both first with startWithOne. The empty point gives "".
    static std::string positionText(const TFloatPoint& position, bool asIntegers, bool startWithOne,
                                    char decimalSeparator = '.');
    // The tile holding the position's pixel, and the pixel's offset inside
    // it (both floored, so that pixels left of or above the origin lie in
    // negative tiles at non-negative offsets).
    static TPoint tileCell(const TFloatPoint& position, int32_t tileWidth, int32_t tileHeight);
    static TPoint tileOffset(const TFloatPoint& position, int32_t tileWidth, int32_t tileHeight);

    // The cursor position: with the tile cell and offset when tiles are
    // modified, the tile cell when they are placed, else the position (with
    // fractions when showFraction). "" for the empty point.
    static std::string cursorPositionText(const TFloatPoint& position, bool showFraction,
                                          const TCoordinateDisplayContext& context);
    // A start or end position: integers, or the tile cell when tiles are placed.
    static std::string objectPositionText(const TFloatPoint& position,
                                          const TCoordinateDisplayContext& context);
    // "WxH", in tiles when tiles are placed; never counted from 1.
    static std::string sizeText(int32_t width, int32_t height, const TCoordinateDisplayContext& context);
    // Two decimals and the degree sign.
    static std::string angleText(double angle, char decimalSeparator = '.');
};

// The state of the coordinate display shown along a drawing area: five
// panels (cursor position, start, end, size, angle), each visible or not
// with its text and width, laid out side by side. It follows the position,
// start/end and size info events of the application event queue between
// initialize and tearDown. The Qt frame draws it and gives the text widths.
class TCoordinateDisplay {
public:
    enum TPanelIndex : int32_t {
        cpCanvasPosition,
        cpStartPosition,
        cpEndPosition,
        cpObjectSize,
        cpAngle,
        cpPanelCount
    };

    struct TPanel {
        bool visible = false;
        std::string text;
        int32_t left = 0;
        int32_t width = 0;
    };

    using TTextWidthFunction = std::function<int32_t(const std::string& text)>;
    using TContextFunction = std::function<TCoordinateDisplayContext()>;

    // The label starts labelLeft pixels into its panel (after the icon);
    // panels start initialPanelWidth wide. Without a text width function a
    // character counts 7 pixels.
    explicit TCoordinateDisplay(TTextWidthFunction textWidth = {}, int32_t labelLeft = 17,
                                int32_t initialPanelWidth = 0);
    ~TCoordinateDisplay();
    TCoordinateDisplay(const TCoordinateDisplay&) = delete;
    TCoordinateDisplay& operator=(const TCoordinateDisplay&) = delete;

    // Registers with the application event queue / leaves it.
    void initialize();
    void tearDown();
    bool isInitialized() const { return FLocalAppEventHandler != nullptr; }

    // The tile mode, tile size, counting and decimal separator in force; by
    // default taken from the current project and the preferences.
    void setContextFunction(TContextFunction function) { FContextFunction = std::move(function); }
    // Called after every change of the panels (the frame repaints).
    std::function<void()> onChanged;

    void processCursorPosition(const TCursorPositionInfoEvent& event);
    void processStartEnd(const TObjectStartEndInfoEvent& event);
    void processSize(const TObjectSizeInfoEvent& event);

    const TPanel& getPanel(int32_t index) const { return FPanels.at(size_t(index)); }
    // The visible panels' total width plus 4.
    int32_t getFrameWidth() const { return FFrameWidth; }

    // The context from the current project (tile mode and size, through the
    // drawing framework's project parts) and the preferences.
    static TCoordinateDisplayContext getDefaultContext();

private:
    TCoordinateDisplayContext context() const;
    void showValue(int32_t index, const std::string& text);
    void hidePanel(int32_t index);
    void layout();

    TTextWidthFunction FTextWidth;
    int32_t FLabelLeft;
    TContextFunction FContextFunction;
    std::array<TPanel, cpPanelCount> FPanels;
    int32_t FFrameWidth = 4;
    TAppEventHandler* FLocalAppEventHandler = nullptr;
};

} // namespace qv

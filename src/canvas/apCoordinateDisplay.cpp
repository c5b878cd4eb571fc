/*
 * Turns the cursor, start/end and size info events into the texts and widths of the coordinate
 * display's five panels. TCoordinateDisplayTexts holds the pure text rules. initialize registers a
 * local handler with the application event queue, and that handler routes each of the three event
 * kinds to its process method. Each process method reads the context once, either the injected
 * function or the project and preferences, then shows or hides its panels through showValue and
 * hidePanel. It ends with layout, which places the visible panels left to right, sets the frame
 * width and fires onChanged. A panel's width only ever grows.
 */
#include "canvas/apCoordinateDisplay.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

// The pixel of a coordinate, kept within the 32-bit range.
int64_t floorToPixel(double value) {
    // Flooring first sends -0.5 to pixel -1 rather than 0. Clamping to the 32-bit range keeps the
    // later integer division and the int32 results in range.
    const double floored = std::floor(value);
    if (floored <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (floored >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int64_t(floored);
}

int32_t floorDiv(int64_t value, int32_t divisor) {
    // C++ division truncates toward zero, so a negative value with a remainder is stepped down by
    // one to get the floor: -1 / 16 gives 0, then -1. Callers pass only a positive divisor.
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) --quotient;
    return int32_t(quotient);
}

int32_t floorMod(int64_t value, int32_t divisor) {
    // The remainder is lifted into 0..divisor-1 so it pairs with floorDiv: -1 % 16 is -1, plus 16
    // gives 15, and cell -1 times 16 plus 15 gives pixel -1 back.
    int64_t remainder = value % divisor;
    if (remainder < 0) remainder += divisor;
    return int32_t(remainder);
}

// A number in general format: up to 15 significant digits, no trailing zeros.
std::string generalNumber(double value, char decimalSeparator) {
    char buffer[64];
    // %.15g drops trailing zeros, so 3.0 prints "3" and 2.5 prints "2.5"; very large or small
    // values can come out in exponent form.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    // Negative zero would print as "-0", so it is shown as "0".
    if (text == "-0") text = "0";
    for (char& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

std::string integerPair(int64_t x, int64_t y) {
    return std::to_string(x) + ":" + std::to_string(y);
}

// Both tile sizes must be positive; otherwise the tile modes fall back to plain positions, and
// floorDiv, floorMod and sizeText are never given a zero divisor.
bool tilesUsable(const TCoordinateDisplayContext& context) {
    return context.tileWidth > 0 && context.tileHeight > 0;
}

// Claims only the three info event kinds and passes each to the matching process method. It keeps
// a reference to the display, which is why tearDown, also run by the destructor, removes it from
// the queue.
class TLocalAppEventHandler : public TAppEventHandler {
public:
    explicit TLocalAppEventHandler(TCoordinateDisplay& display) : FDisplay(display) {}

    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TCursorPositionInfoEvent*>(&event) != nullptr ||
               dynamic_cast<const TObjectStartEndInfoEvent*>(&event) != nullptr ||
               dynamic_cast<const TObjectSizeInfoEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        if (const auto* position = dynamic_cast<const TCursorPositionInfoEvent*>(&event))
            FDisplay.processCursorPosition(*position);
        else if (const auto* startEnd = dynamic_cast<const TObjectStartEndInfoEvent*>(&event))
            FDisplay.processStartEnd(*startEnd);
        else if (const auto* size = dynamic_cast<const TObjectSizeInfoEvent*>(&event))
            FDisplay.processSize(*size);
    }

private:
    TCoordinateDisplay& FDisplay;
};

} // namespace

// ---------------------------------------------------------------------------
// Texts

std::string TCoordinateDisplayTexts::positionText(const TFloatPoint& position, bool asIntegers,
                                                  bool startWithOne, char decimalSeparator) {
    if (position.isEmpty()) return std::string();
    // The 1 is added before flooring: x = 3.7 gives 4.7 and "4"; x = -0.2 gives 0.8 and "0".
    const double offset = startWithOne ? 1.0 : 0.0;
    const double x = position.Fx + offset;
    const double y = position.Fy + offset;
    if (asIntegers) return integerPair(floorToPixel(x), floorToPixel(y));
    return generalNumber(x, decimalSeparator) + ":" + generalNumber(y, decimalSeparator);
}

TPoint TCoordinateDisplayTexts::tileCell(const TFloatPoint& position, int32_t tileWidth, int32_t tileHeight) {
    // Without a usable position or tile size the cell is 0:0.
    if (position.isEmpty() || tileWidth <= 0 || tileHeight <= 0) return TPoint{0, 0};
    return TPoint{floorDiv(floorToPixel(position.Fx), tileWidth),
                  floorDiv(floorToPixel(position.Fy), tileHeight)};
}

TPoint TCoordinateDisplayTexts::tileOffset(const TFloatPoint& position, int32_t tileWidth,
                                           int32_t tileHeight) {
    if (position.isEmpty() || tileWidth <= 0 || tileHeight <= 0) return TPoint{0, 0};
    return TPoint{floorMod(floorToPixel(position.Fx), tileWidth),
                  floorMod(floorToPixel(position.Fy), tileHeight)};
}

std::string TCoordinateDisplayTexts::cursorPositionText(const TFloatPoint& position, bool showFraction,
                                                        const TCoordinateDisplayContext& context) {
    if (position.isEmpty()) return std::string();
    const char sep = context.decimalSeparator;
    // With 16 x 16 tiles and position (37.5, 5), this gives "37:5 (2:0, 5:5)". With startWithOne,
    // 1 is added to the pixel, the cell and the offset alike: "38:6 (3:1, 6:6)". showFraction is
    // ignored here.
    if (tilesUsable(context) && context.tileMode == TCoordinateTileMode::ctmModifyTiles) {
        const TPoint cell = tileCell(position, context.tileWidth, context.tileHeight);
        const TPoint offset = tileOffset(position, context.tileWidth, context.tileHeight);
        return positionText(position, true, context.startWithOne, sep) + " (" +
               positionText(TFloatPoint::from(cell), true, context.startWithOne, sep) + ", " +
               positionText(TFloatPoint::from(offset), true, context.startWithOne, sep) + ")";
    }
    // Placing tiles shows only the cell, such as "2:0" for the position above.
    if (tilesUsable(context) && context.tileMode == TCoordinateTileMode::ctmPlaceTiles)
        return positionText(TFloatPoint::from(tileCell(position, context.tileWidth, context.tileHeight)),
                            true, context.startWithOne, sep);
    return positionText(position, !showFraction, context.startWithOne, sep);
}

std::string TCoordinateDisplayTexts::objectPositionText(const TFloatPoint& position,
                                                        const TCoordinateDisplayContext& context) {
    if (position.isEmpty()) return std::string();
    // The modify mode is not applied to start and end; they are shown as the cell when placing,
    // otherwise as integers.
    if (tilesUsable(context) && context.tileMode == TCoordinateTileMode::ctmPlaceTiles)
        return positionText(TFloatPoint::from(tileCell(position, context.tileWidth, context.tileHeight)),
                            true, context.startWithOne, context.decimalSeparator);
    return positionText(position, true, context.startWithOne, context.decimalSeparator);
}

std::string TCoordinateDisplayTexts::sizeText(int32_t width, int32_t height,
                                              const TCoordinateDisplayContext& context) {
    // Integer division truncates: width 40 with 16-wide tiles shows 2.
    if (tilesUsable(context) && context.tileMode == TCoordinateTileMode::ctmPlaceTiles) {
        width /= context.tileWidth;
        height /= context.tileHeight;
    }
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string TCoordinateDisplayTexts::angleText(double angle, char decimalSeparator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", angle);
    std::string text = buffer;
    // A small negative angle such as -0.001 prints as "-0.00" and is shown as "0.00".
    if (text == "-0.00") text = "0.00";
    for (char& c : text)
        if (c == '.') c = decimalSeparator;
    return text + "\u00B0";
}

// ---------------------------------------------------------------------------
// Panels

TCoordinateDisplay::TCoordinateDisplay(TTextWidthFunction textWidth, int32_t labelLeft,
                                       int32_t initialPanelWidth)
    : FTextWidth(std::move(textWidth)), FLabelLeft(labelLeft) {
    // All panels start with the same width, invisible and empty.
    for (TPanel& panel : FPanels)
        panel.width = initialPanelWidth;
}

TCoordinateDisplay::~TCoordinateDisplay() {
    // Leaves the queue so it never keeps a handler that refers to a destroyed display.
    tearDown();
}

void TCoordinateDisplay::initialize() {
    TAppEventQueue* queue = getAppEventQueue();
    // Without a queue the display stays uninitialized. A second call does nothing, so at most one
    // handler is registered. The queue takes ownership, and the raw pointer is kept only to remove
    // it later.
    if (queue == nullptr || FLocalAppEventHandler != nullptr) return;
    auto handler = std::make_unique<TLocalAppEventHandler>(*this);
    FLocalAppEventHandler = handler.get();
    queue->addHandler(std::move(handler));
}

void TCoordinateDisplay::tearDown() {
    // Safe to repeat. The pointer is cleared even when the queue is gone.
    if (FLocalAppEventHandler == nullptr) return;
    if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FLocalAppEventHandler);
    FLocalAppEventHandler = nullptr;
}

TCoordinateDisplayContext TCoordinateDisplay::getDefaultContext() {
    TCoordinateDisplayContext result;
    result.startWithOne = preferences.coordinatesStartWithOne;
    const std::lconv* conv = std::localeconv();
    // The separator is the first character of the C locale's decimal point; it stays '.' when
    // there is none.
    if (conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0')
        result.decimalSeparator = conv->decimal_point[0];
    TProject* project = getCurrentProject();
    TDrawingFramework* framework = getDrawingFramework();
    IDrawingFrameworkProjectParts* parts = framework != nullptr ? framework->getProjectParts() : nullptr;
    if (project != nullptr && parts != nullptr) {
        const TProjectTileMappingState state = parts->getTileMappingState(*project);
        // Tile sizes are taken only when mapping is enabled. An update mode other than the two
        // known ones keeps ctmNone.
        if (state.enabled) {
            result.tileWidth = state.tileWidth;
            result.tileHeight = state.tileHeight;
            if (state.updateMode == TTileMapUpdateMode::tmumPlaceTiles)
                result.tileMode = TCoordinateTileMode::ctmPlaceTiles;
            else if (state.updateMode == TTileMapUpdateMode::tmumModifyTiles)
                result.tileMode = TCoordinateTileMode::ctmModifyTiles;
        }
    }
    return result;
}

TCoordinateDisplayContext TCoordinateDisplay::context() const {
    // An injected context function replaces the default context entirely.
    return FContextFunction ? FContextFunction() : getDefaultContext();
}

void TCoordinateDisplay::processCursorPosition(const TCursorPositionInfoEvent& event) {
    if (event.getCanvasPosition().isEmpty())
        hidePanel(cpCanvasPosition);
    else
        showValue(cpCanvasPosition, TCoordinateDisplayTexts::cursorPositionText(
                                        event.getCanvasPosition(), event.getShowFraction(), context()));
    layout();
}

void TCoordinateDisplay::processStartEnd(const TObjectStartEndInfoEvent& event) {
    // Reading the context once keeps both positions under the same context.
    const TCoordinateDisplayContext ctx = context();
    // Pairs each panel index with its position so start and end follow the same rule; the pointers
    // refer into the event for the loop's duration.
    const std::pair<int32_t, const TFloatPoint*> entries[] = {{cpStartPosition, &event.getStartPosition()},
                                                              {cpEndPosition, &event.getEndPosition()}};
    for (const auto& [index, position] : entries) {
        if (position->isEmpty())
            hidePanel(index);
        else
            showValue(index, TCoordinateDisplayTexts::objectPositionText(*position, ctx));
    }
    layout();
}

void TCoordinateDisplay::processSize(const TObjectSizeInfoEvent& event) {
    const TCoordinateDisplayContext ctx = context();
    // Each element flag shows or hides its own panel independently of the other.
    if (event.getElements().contains(TObjectSizeInfoElement::osieSize))
        showValue(cpObjectSize, TCoordinateDisplayTexts::sizeText(event.getWidth(), event.getHeight(), ctx));
    else
        hidePanel(cpObjectSize);
    if (event.getElements().contains(TObjectSizeInfoElement::osieAngle))
        showValue(cpAngle, TCoordinateDisplayTexts::angleText(event.getAngle(), ctx.decimalSeparator));
    else
        hidePanel(cpAngle);
    layout();
}

void TCoordinateDisplay::showValue(int32_t index, const std::string& text) {
    TPanel& panel = FPanels.at(size_t(index));
    // Visibility is set before the early return, so a hidden panel reappears even when its text is
    // unchanged.
    panel.visible = true;
    if (text == panel.text) return;
    panel.text = text;
    // The fallback counts 7 pixels per byte of text.
    const int32_t textWidth = FTextWidth ? FTextWidth(text) : int32_t(text.size()) * 7;
    // Rounds up to a multiple of 10: labelLeft 17 plus text 40 is 57, giving 60.
    const int32_t wanted = (FLabelLeft + textWidth + 9) / 10 * 10;
    // Widths only grow, so panels do not jump narrower when a text shortens.
    if (wanted > panel.width) panel.width = wanted;
}

void TCoordinateDisplay::hidePanel(int32_t index) {
    FPanels.at(size_t(index)).visible = false;
}

void TCoordinateDisplay::layout() {
    // Hidden panels keep their old left and take no room: visible widths 60 and 70 give lefts 0
    // and 60 and a frame width of 134.
    int32_t left = 0;
    for (TPanel& panel : FPanels) {
        if (!panel.visible) continue;
        panel.left = left;
        left += panel.width;
    }
    FFrameWidth = left + 4;
    if (onChanged) onChanged();
}

} // namespace qv

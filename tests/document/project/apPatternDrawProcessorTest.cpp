/*
 * Checks the pattern repeat processor, which divides the picture into cells of one size and copies
 * a change into the same place of every cell. Cells can be shifted per row or per column. Fixed
 * cases pin down which cell holds a pixel, how a change is cut at cell borders, and how selections
 * and masks repeat. Seeded random rounds compare applyPatternRepeat byte by byte with two
 * independent oracles: the per-pixel rule in expectedRepeat and the cell-by-cell copy in
 * referencePatternRepeat. Each oracle works on frames the processor has not yet touched, or on
 * copies of them, so both see the same input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/project/apPatternDrawProcessor.h"
#include "pixeldata/apFrame.h"

namespace {

using qv::TPatternDrawProcessor;
using qv::TPatternRepeatSettings;
using qv::TPoint;
using qv::TRectangle;
using TShiftMode = qv::TPatternRepeatShiftMode;

// Sets only the cell size and the shift. Every other setting keeps the default of a fresh
// TPatternRepeatSettings, and updateSettings gets nullptr as its second argument.
TPatternDrawProcessor processorOf(int32_t width, int32_t height, TShiftMode mode, int32_t shiftValue,
                                  int32_t shiftDivider) {
    TPatternDrawProcessor processor;
    TPatternRepeatSettings settings;
    settings.patternWidth = width;
    settings.patternHeight = height;
    settings.shiftMode = mode;
    settings.shiftValue = shiftValue;
    settings.shiftDivider = shiftDivider;
    processor.updateSettings(settings, nullptr);
    return processor;
}

TEST(TPatternDrawProcessor, cellStartsFollowTheShift) {
    // Each case gives a cell size, a shift, a pixel and the top-left corner of the cell that must
    // hold it. In the first case y 5 lies in the second row of 4-high cells, which horizontal mode
    // moves right by 1, so cells there start at x 1 + 4k and x 0 falls in the one at -3. With
    // divider 2 the second column of 4-high cells moves by 4 / 2 = 2, so y 1 lies in the cell from
    // -2 to 1.
    const struct {
        int32_t width, height;
        TShiftMode mode;
        int32_t shiftValue, shiftDivider;
        TPoint pixel, start;
    } cases[] = {
        {4, 4, TShiftMode::prsmHorizontal, 1, 0, {0, 5}, {-3, 4}},
        {4, 4, TShiftMode::prsmHorizontal, 1, 0, {1, 5}, {1, 4}},
        {4, 4, TShiftMode::prsmHorizontal, 1, 0, {0, 3}, {0, 0}},
        {5, 3, TShiftMode::prsmNone, 7, 0, {12, 7}, {10, 6}},
        {4, 4, TShiftMode::prsmVertical, 1, 0, {5, 0}, {4, -3}},
        {4, 4, TShiftMode::prsmVertical, 1, 0, {5, 1}, {4, 1}},
        // A divider of 2 shifts each column by half a cell; the value is ignored then.
        {4, 4, TShiftMode::prsmVertical, 3, 2, {5, 1}, {4, -2}},
        {4, 4, TShiftMode::prsmVertical, 3, 2, {5, 2}, {4, 2}},
        {4, 6, TShiftMode::prsmHorizontal, 0, 3, {2, 6}, {1, 6}},
        // A shift of a whole cell is none.
        {4, 4, TShiftMode::prsmVertical, 4, 0, {5, 1}, {4, 0}},
        {4, 4, TShiftMode::prsmVertical, -1, 0, {5, 0}, {4, -1}},
    };
    for (const auto& c : cases) {
        const TPatternDrawProcessor processor =
            processorOf(c.width, c.height, c.mode, c.shiftValue, c.shiftDivider);
        // The area must be the start corner widened by the cell size, so both queries agree on
        // every case.
        EXPECT_EQ(processor.getPatternAreaStart(c.pixel.x, c.pixel.y), c.start)
            << c.pixel.x << "," << c.pixel.y << " mode " << int(c.mode);
        EXPECT_EQ(processor.getPatternArea(c.pixel.x, c.pixel.y),
                  TRectangle::fromValues(c.start, c.width, c.height));
    }
}

TEST(TPatternDrawProcessor, cellsPartitionThePicture) {
    std::mt19937 random(7);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Cell sizes, shift modes (drawn as the integers 0 to 2), shift values and dividers are
    // random, including dividers 0 and 1. The fixed seed makes a failing round repeatable.
    for (int round = 0; round < 200; ++round) {
        const TPatternDrawProcessor processor =
            processorOf(uni(1, 9), uni(1, 9), TShiftMode(uni(0, 2)), uni(-20, 20), uni(0, 5));
        const int32_t x = uni(0, 60);
        const int32_t y = uni(0, 60);
        const TRectangle cell = processor.getPatternArea(x, y);
        // The cell of a pixel must contain it, and every pixel of that cell must report the very
        // same cell, so no two cells overlap.
        ASSERT_TRUE(cell.isInArea(x, y)) << round;
        // Cells can start at negative coordinates, so only their part at non-negative coordinates
        // is queried.
        for (int32_t cy = std::max(cell.top, 0); cy < cell.top + cell.height; ++cy)
            for (int32_t cx = std::max(cell.left, 0); cx < cell.left + cell.width; ++cx)
                ASSERT_EQ(processor.getPatternArea(cx, cy), cell) << round;
    }
}

// The repeat as a rule on each pixel, independent of how the copies are
// enumerated: a pixel takes the changed pixel that sits at the same place
// in its own cell, where that one is marked.
std::vector<uint8_t> expectedRepeat(const TPatternDrawProcessor& processor, const qv::TFrame& frame,
                                    const qv::TBooleanMap* map, const TRectangle& area) {
    const int32_t width = frame.getWidth();
    const int32_t height = frame.getHeight();
    std::vector<uint8_t> result(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Starts from the untouched pixel, so a pixel with no marked match keeps its value.
            result[size_t(y) * size_t(width) + size_t(x)] = frame.getPixel(x, y);
            const TPoint start = processor.getPatternAreaStart(x, y);
            // Searches the whole area for changed pixels at the same offset within their own
            // cells; the last match in row order decides. The area is already clipped to the
            // frame, so getPixel only reads inside the picture.
            for (int32_t qy = area.top; qy < area.top + area.height; ++qy)
                for (int32_t qx = area.left; qx < area.left + area.width; ++qx) {
                    const TPoint source = processor.getPatternAreaStart(qx, qy);
                    if (qx - source.x != x - start.x || qy - source.y != y - start.y) continue;
                    // With a map, unmarked changed pixels are not sources; without a map every
                    // pixel of the area is one.
                    if (map && !map->getValue(qx, qy)) continue;
                    result[size_t(y) * size_t(width) + size_t(x)] = frame.getPixel(qx, qy);
                }
        }
    return result;
}

// Row-major bytes of a frame, so two whole planes compare as one vector.
std::vector<uint8_t> pixelsOf(const qv::TFrame& frame) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            bytes.push_back(frame.getPixel(x, y));
    return bytes;
}

TEST(TPatternDrawProcessor, aChangeIsRepeatedInEveryCell) {
    std::mt19937 random(11);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 300; ++round) {
        const TPatternDrawProcessor processor =
            processorOf(uni(1, 9), uni(1, 9), TShiftMode(uni(0, 2)), uni(-12, 12), uni(0, 4));
        const int32_t pw = processor.getSettings().patternWidth;
        const int32_t ph = processor.getSettings().patternHeight;
        const int32_t width = uni(1, 40);
        const int32_t height = uni(1, 40);
        qv::TFrame color;
        qv::TFrame alpha;
        ASSERT_TRUE(color.resize(width, height));
        ASSERT_TRUE(alpha.resize(width, height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                color.setPixel(x, y, uint8_t(uni(0, 255)));
                alpha.setPixel(x, y, uint8_t(uni(0, 255)));
            }
        qv::TBooleanMap map;
        ASSERT_TRUE(map.resize(width, height, false));
        // The map is used in about two rounds of three; without it every pixel of the area counts
        // as changed.
        const bool withMap = uni(0, 2) != 0;
        if (withMap)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (uni(0, 1)) map.setValue(x, y);
        // At most one cell's size, so that each place in a cell is changed once;
        // it may cross cell borders and stick out of the picture.
        const TRectangle area =
            TRectangle::fromValues(uni(-3, width), uni(-3, height), uni(1, pw), uni(1, ph));
        // The oracle gets the area clipped to the picture because it reads pixels directly.
        // applyPatternRepeat below gets the unclipped area and must clip it itself.
        const TRectangle inside = area.getOverlay(color.getRectangle());
        // Both expectations are taken before the repeat runs and use the same map, so colour and
        // alpha follow one rule.
        const std::vector<uint8_t> expectedColor =
            expectedRepeat(processor, color, withMap ? &map : nullptr, inside);
        const std::vector<uint8_t> expectedAlpha =
            expectedRepeat(processor, alpha, withMap ? &map : nullptr, inside);
        processor.applyPatternRepeat(&color, &alpha, withMap ? &map : nullptr, area);
        ASSERT_EQ(pixelsOf(color), expectedColor) << "round " << round;
        ASSERT_EQ(pixelsOf(alpha), expectedAlpha) << "round " << round;
    }
}

TEST(TPatternDrawProcessor, withoutCellsOrWithOneCellNothingElseChanges) {
    qv::TFrame frame;
    ASSERT_TRUE(frame.resize(12, 7));
    for (int32_t i = 0; i < 12 * 7; ++i)
        frame.setPixel(i % 12, i / 12, uint8_t(i));
    const std::vector<uint8_t> before = pixelsOf(frame);
    // No settings yet: cell size 0.
    TPatternDrawProcessor none;
    // Repeating without cells must change nothing, and the covering positions must come back
    // empty.
    none.applyPatternRepeat(&frame, nullptr, nullptr, frame.getRectangle());
    EXPECT_EQ(pixelsOf(frame), before);
    EXPECT_TRUE(none.calculateCoveringPatternPositions(frame.getRectangle(), frame.getRectangle()).empty());
    // The whole picture as the cell.
    const TPatternDrawProcessor whole = processorOf(12, 7, TShiftMode::prsmNone, 0, 0);
    // With one 12 x 7 cell each changed pixel has only itself as a copy, so the picture stays as
    // it was.
    whole.applyPatternRepeat(&frame, nullptr, nullptr, TRectangle::fromValues(2, 1, 5, 5));
    EXPECT_EQ(pixelsOf(frame), before);
}

TEST(TPatternDrawProcessor, aChangeAcrossACellBorderGivesTwoPieces) {
    const TPatternDrawProcessor processor = processorOf(4, 4, TShiftMode::prsmNone, 0, 0);
    qv::TFrame frame;
    ASSERT_TRUE(frame.resize(12, 8));
    // The 4 x 4 cells meet at x 4, and the change spans x 3 to 4 and y 1 to 2. It is cut into a 1
    // x 2 piece at offset (3, 1) of the cell at 0 and a 1 x 2 piece at offset (0, 1) of the cell
    // at 4.
    const auto pieces =
        processor.splitToPatternPieces(frame, nullptr, nullptr, TRectangle::fromValues(3, 1, 2, 2));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].patternAreaWithinImage, TRectangle::fromValues(0, 0, 4, 4));
    EXPECT_EQ(pieces[0].modifiedPixelStartOffset, (TPoint{3, 1}));
    EXPECT_EQ(pieces[0].dataSize, (TPoint{1, 2}));
    EXPECT_EQ(pieces[1].patternAreaWithinImage, TRectangle::fromValues(4, 0, 4, 4));
    EXPECT_EQ(pieces[1].modifiedPixelStartOffset, (TPoint{0, 1}));
    EXPECT_EQ(pieces[1].dataSize, (TPoint{1, 2}));
    // Each piece carries colour data only as wide as the piece. No alpha frame was passed, so no
    // piece has alpha data.
    ASSERT_NE(pieces[0].colorData, nullptr);
    EXPECT_EQ(pieces[0].colorData->getWidth(), 1);
    EXPECT_EQ(pieces[1].alphaData, nullptr);
}

TEST(TPatternDrawProcessor, aSelectionChangeIsRepeatedLikePixels) {
    const TPatternDrawProcessor processor = processorOf(5, 4, TShiftMode::prsmNone, 0, 0);
    qv::TBooleanMap selection;
    ASSERT_TRUE(selection.resize(15, 8, false));
    // The two marks in the first 5 x 4 cell must appear at the same place in each of the 3 x 2
    // cells of the 15 x 8 map, and nowhere else.
    selection.setValue(1, 2);
    selection.setValue(3, 0);
    processor.applyPatternRepeat(selection, nullptr, TRectangle::fromValues(0, 0, 5, 4));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 15; ++x)
            EXPECT_EQ(selection.getValue(x, y), (x % 5 == 1 && y % 4 == 2) || (x % 5 == 3 && y % 4 == 0))
                << x << "," << y;
}

TEST(TFrameConverter, aMaskSurvivesTheWayThroughAFrame) {
    std::mt19937 random(3);
    qv::TBooleanMap map;
    ASSERT_TRUE(map.resize(21, 9, false));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x)
            if (random() % 2) map.setValue(x, y);
    qv::TFrame frame;
    // fromBooleanMap gives a frame of the map's size with 1 for a set bit and 0 for a clear one;
    // toBooleanMap must turn it back into an equal map.
    qv::TFrameConverter::fromBooleanMap(frame, map);
    ASSERT_EQ(frame.getWidth(), 21);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x)
            ASSERT_EQ(frame.getPixel(x, y), map.getValue(x, y) ? 1 : 0);
    qv::TBooleanMap back;
    qv::TFrameConverter::toBooleanMap(frame, back);
    EXPECT_TRUE(back.equalsOther(map));
}

TEST(TPatternDrawProcessor, repeatCountsBelowOneCountAsOne) {
    TPatternDrawProcessor processor;
    TPatternRepeatSettings settings;
    settings.patternRepeatX = 0;
    settings.patternRepeatY = -4;
    // updateSettings must store repeat counts of 0 and -4 as 1.
    processor.updateSettings(settings, nullptr);
    EXPECT_EQ(processor.getSettings().patternRepeatX, 1);
    EXPECT_EQ(processor.getSettings().patternRepeatY, 1);
}

// The repeat as it was first written: every piece copied into every cell
// one after another, row by row. The bulk repeat must leave every pixel as
// this one does.
int64_t referenceCellShift(const TPatternRepeatSettings& settings, int64_t index, int64_t cellSize) {
    // Gives the shift of a cell row or column in pixels, computed in 64 bits so huge shift values
    // cannot overflow. Below divider 2 it is index times value, otherwise index times cell size
    // divided by the divider. The C++ remainder keeps the sign, so the result lies strictly
    // between minus and plus one cell. Index -1, value 1 and 4-pixel cells give -1; index 3,
    // 4-pixel cells and divider 2 give 12 / 2 = 6, which becomes 2.
    if (settings.shiftDivider < 2) return (index * settings.shiftValue) % cellSize;
    return ((index * cellSize) / settings.shiftDivider) % cellSize;
}

void referencePatternRepeat(const TPatternDrawProcessor& processor, qv::TFrame* colorFrame,
                            qv::TFrame* alphaFrame, const qv::TBooleanMap* modificationMap,
                            const TRectangle& modifiedArea) {
    const TPatternRepeatSettings& settings = processor.getSettings();
    const int64_t pw = settings.patternWidth;
    const int64_t ph = settings.patternHeight;
    // Nothing is copied without a colour frame or with an empty cell size.
    if (!colorFrame || pw < 1 || ph < 1) return;
    // An alpha plane of another size is dropped, so only colour is copied.
    if (alphaFrame && (alphaFrame->getWidth() != colorFrame->getWidth() ||
                       alphaFrame->getHeight() != colorFrame->getHeight()))
        alphaFrame = nullptr;
    const std::vector<qv::TPatternAttributes> pieces =
        processor.splitToPatternPieces(*colorFrame, alphaFrame, modificationMap, modifiedArea);
    const int64_t width = colorFrame->getWidth();
    const int64_t height = colorFrame->getHeight();
    const TRectangle frameArea = colorFrame->getRectangle();
    std::vector<uint8_t> mask;
    // Pieces are copied one after another into every cell. Where two pieces fill the same place,
    // the later one wins, and the bulk repeat must match this order.
    for (const qv::TPatternAttributes& piece : pieces) {
        // The mask row buffer is as wide as the piece and is refilled per row from the piece's map
        // when the piece has one.
        mask.assign(size_t(piece.dataSize.x), 1);
        // Cell indices run from -1 to one past the last cell that starts inside the picture. This
        // covers cells that a shift of less than one cell moves onto the picture from either side.
        for (int64_t ry = -1; ph * (ry - 1) < height; ++ry) {
            for (int64_t rx = -1; pw * (rx - 1) < width; ++rx) {
                int64_t originX = pw * rx;
                int64_t originY = ph * ry;
                // Vertical mode moves each column of cells by the shift of its column index, and
                // horizontal mode moves each row by the shift of its row index; the shift may be
                // negative.
                if (settings.shiftMode == TShiftMode::prsmVertical)
                    originY += referenceCellShift(settings, rx, ph);
                else if (settings.shiftMode == TShiftMode::prsmHorizontal)
                    originX += referenceCellShift(settings, ry, pw);
                const int64_t destX = originX + piece.modifiedPixelStartOffset.x;
                const int64_t destY = originY + piece.modifiedPixelStartOffset.y;
                // Copies that lie wholly outside the picture are skipped before any int32
                // rectangle is built from the 64-bit positions.
                if (destX >= width || destY >= height || destX + piece.dataSize.x <= 0 ||
                    destY + piece.dataSize.y <= 0)
                    continue;
                const TRectangle destination =
                    TRectangle::fromValues(int32_t(destX), int32_t(destY), piece.dataSize.x, piece.dataSize.y)
                        .getOverlay(frameArea);
                if (destination.isEmpty()) continue;
                // sourceX and sourceY are how much of the piece was cut off at the left and top,
                // so reading starts that far into the piece.
                const int32_t sourceX = destination.left - int32_t(destX);
                const int32_t sourceY = destination.top - int32_t(destY);
                for (int32_t j = 0; j < destination.height; ++j) {
                    // Piece data is stored row by row, with the piece width as stride.
                    const size_t rowStart = size_t(sourceY + j) * size_t(piece.dataSize.x) + size_t(sourceX);
                    const uint8_t* maskBytes = nullptr;
                    if (piece.modificationMap) {
                        // The mask row is read from the piece's own map at the same piece-relative
                        // place as the colour data; a piece without a map passes a null mask.
                        piece.modificationMap->getAsBytes(sourceX, sourceY + j, destination.width,
                                                          mask.data());
                        maskBytes = mask.data();
                    }
                    colorFrame->setPixels(destination.left, destination.top + j,
                                          piece.colorData->Picture.getPointer() + rowStart, destination.width,
                                          maskBytes);
                    // Alpha is written only when both the frame and the piece have an alpha plane.
                    if (alphaFrame && piece.alphaData)
                        alphaFrame->setPixels(destination.left, destination.top + j,
                                              piece.alphaData->Picture.getPointer() + rowStart,
                                              destination.width, maskBytes);
                }
            }
        }
    }
}

// Random changes of any size (several cells, overlapping in cell places,
// sticking out of the picture), cells from one pixel to larger than the
// picture, every shift mode with small, negative and huge shift values and
// dividers, with and without the modification bits and the alpha plane: the
// bulk repeat leaves every byte of both planes as the reference does.
TEST(TPatternDrawProcessor, theBulkRepeatLeavesEveryPixelAsTheCellByCellCopyDoes) {
    std::mt19937 random(20261214);
    auto uni = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    // Besides small values, the int32 extremes and a large value check that the processor's shift
    // arithmetic does not overflow.
    const int32_t shiftValues[] = {0, 1, -1, 3, -7, 2147483647, -2147483647 - 1, 1000003};
    for (int round = 0; round < 1500; ++round) {
        const int32_t width = int32_t(uni(1, 70));
        const int32_t height = int32_t(uni(1, 50));
        // Mostly cells that fit the picture; now and then larger ones.
        const int32_t pw = int32_t(uni(0, 5) == 0 ? uni(1, width + 12) : uni(1, std::max(1, width / 2)));
        const int32_t ph = int32_t(uni(0, 5) == 0 ? uni(1, height + 12) : uni(1, std::max(1, height / 2)));
        // In one round of three the shift comes from the list above, otherwise from -20 to 20.
        const int32_t shiftValue = uni(0, 2) == 0 ? shiftValues[uni(0, 7)] : int32_t(uni(-20, 20));
        const TPatternDrawProcessor processor =
            processorOf(pw, ph, TShiftMode(uni(0, 2)), shiftValue, int32_t(uni(0, 6)));
        qv::TFrame color, alpha;
        ASSERT_TRUE(color.resize(width, height));
        ASSERT_TRUE(alpha.resize(width, height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                color.setPixel(x, y, uint8_t(uni(0, 255)));
                alpha.setPixel(x, y, uint8_t(uni(0, 255)));
            }
        qv::TBooleanMap map;
        ASSERT_TRUE(map.resize(width, height, false));
        // Map kind 0 passes no map, kinds 1 and 2 a random map with about two of three bits set,
        // and kind 3 a map with every bit set.
        const int mapKind = int(uni(0, 3));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (mapKind == 3 || (mapKind != 0 && uni(0, 2) != 0)) map.setValue(x, y);
        // The change may span up to three cells plus two pixels each way, so it can hit the same
        // cell place several times and stick out of the picture.
        const TRectangle area =
            TRectangle::fromValues(int32_t(uni(-5, width)), int32_t(uni(-5, height)),
                                   int32_t(uni(1, 3 * pw + 2)), int32_t(uni(1, 3 * ph + 2)));
        const bool withAlpha = uni(0, 2) != 0;
        // The reference runs on copies of both planes, so both repeats start from identical
        // pixels.
        qv::TFrame referenceColor, referenceAlpha;
        ASSERT_TRUE(referenceColor.assign(color));
        ASSERT_TRUE(referenceAlpha.assign(alpha));
        referencePatternRepeat(processor, &referenceColor, withAlpha ? &referenceAlpha : nullptr,
                               mapKind != 0 ? &map : nullptr, area);
        processor.applyPatternRepeat(&color, withAlpha ? &alpha : nullptr, mapKind != 0 ? &map : nullptr,
                                     area);
        const std::string trace =
            "round " + std::to_string(round) + ": " + std::to_string(width) + "x" + std::to_string(height) +
            " cells " + std::to_string(pw) + "x" + std::to_string(ph) + " mode " +
            std::to_string(int(processor.getSettings().shiftMode)) + " shift " + std::to_string(shiftValue);
        ASSERT_EQ(pixelsOf(color), pixelsOf(referenceColor)) << trace;
        // When no alpha plane is passed, both alpha planes must stay as filled, and this
        // comparison also checks that.
        ASSERT_EQ(pixelsOf(alpha), pixelsOf(referenceAlpha)) << trace;
    }
}

// Tiny cells under a change of the whole picture: more parts than are kept
// for the second pass. With one-pixel cells every pixel takes the last
// changed pixel in reading order; with 1 x 2 cells each row parity takes
// the last changed pixel of its rows.
TEST(TPatternDrawProcessor, aHugeNumberOfPartsIsRepeatedLikeAFewOnes) {
    std::mt19937 random(5);
    const int32_t width = 640, height = 480;
    for (const int32_t cellHeight : {1, 2}) {
        qv::TFrame color;
        ASSERT_TRUE(color.resize(width, height));
        qv::TBooleanMap map;
        ASSERT_TRUE(map.resize(width, height, false));
        // Holds the value of the last marked pixel seen so far for each row parity. With one-pixel
        // cells only index 0 is used, since y % 1 is 0.
        int32_t last[2] = {-1, -1};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // About one pixel in three is marked. With a cell one pixel wide, every pixel of a
                // row parity is the same cell place, so unmarked pixels are overwritten as well.
                color.setPixel(x, y, uint8_t(random() % 256));
                if (random() % 3 == 0) {
                    map.setValue(x, y);
                    last[y % cellHeight] = int32_t(color.getPixel(x, y));
                }
            }
        const TPatternDrawProcessor processor = processorOf(1, cellHeight, TShiftMode::prsmNone, 0, 0);
        // The whole picture is the change, so with one-pixel cells each of the 307,200 pixels is
        // its own part.
        processor.applyPatternRepeat(&color, nullptr, &map, color.getRectangle());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(int32_t(color.getPixel(x, y)), last[y % cellHeight]) << x << "," << y;
    }
}

} // namespace

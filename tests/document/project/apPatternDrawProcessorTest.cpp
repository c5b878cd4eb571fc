#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"
#include "document/project/apPatternDrawProcessor.h"

namespace {

using qv::TPatternDrawProcessor;
using qv::TPatternRepeatSettings;
using qv::TPoint;
using qv::TRectangle;
using TShiftMode = qv::TPatternRepeatShiftMode;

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
        EXPECT_EQ(processor.getPatternAreaStart(c.pixel.x, c.pixel.y), c.start)
            << c.pixel.x << "," << c.pixel.y << " mode " << int(c.mode);
        EXPECT_EQ(processor.getPatternArea(c.pixel.x, c.pixel.y),
                  TRectangle::fromValues(c.start, c.width, c.height));
    }
}

TEST(TPatternDrawProcessor, cellsPartitionThePicture) {
    std::mt19937 random(7);
    auto uni = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 200; ++round) {
        const TPatternDrawProcessor processor =
            processorOf(uni(1, 9), uni(1, 9), TShiftMode(uni(0, 2)), uni(-20, 20), uni(0, 5));
        const int32_t x = uni(0, 60);
        const int32_t y = uni(0, 60);
        const TRectangle cell = processor.getPatternArea(x, y);
        ASSERT_TRUE(cell.isInArea(x, y)) << round;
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
            result[size_t(y) * size_t(width) + size_t(x)] = frame.getPixel(x, y);
            const TPoint start = processor.getPatternAreaStart(x, y);
            for (int32_t qy = area.top; qy < area.top + area.height; ++qy)
                for (int32_t qx = area.left; qx < area.left + area.width; ++qx) {
                    const TPoint source = processor.getPatternAreaStart(qx, qy);
                    if (qx - source.x != x - start.x || qy - source.y != y - start.y) continue;
                    if (map && !map->getValue(qx, qy)) continue;
                    result[size_t(y) * size_t(width) + size_t(x)] = frame.getPixel(qx, qy);
                }
        }
    return result;
}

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
        const int32_t pw = processor.FSettings.patternWidth;
        const int32_t ph = processor.FSettings.patternHeight;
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
        const bool withMap = uni(0, 2) != 0;
        if (withMap)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (uni(0, 1)) map.setValue(x, y);
        // At most one cell's size, so that each place in a cell is changed once;
        // it may cross cell borders and stick out of the picture.
        const TRectangle area =
            TRectangle::fromValues(uni(-3, width), uni(-3, height), uni(1, pw), uni(1, ph));
        const TRectangle inside = area.getOverlay(color.getRectangle());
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
    none.applyPatternRepeat(&frame, nullptr, nullptr, frame.getRectangle());
    EXPECT_EQ(pixelsOf(frame), before);
    EXPECT_TRUE(none.calculateCoveringPatternPositions(frame.getRectangle(), frame.getRectangle()).empty());
    // The whole picture as the cell.
    const TPatternDrawProcessor whole = processorOf(12, 7, TShiftMode::prsmNone, 0, 0);
    whole.applyPatternRepeat(&frame, nullptr, nullptr, TRectangle::fromValues(2, 1, 5, 5));
    EXPECT_EQ(pixelsOf(frame), before);
}

TEST(TPatternDrawProcessor, aChangeAcrossACellBorderGivesTwoPieces) {
    const TPatternDrawProcessor processor = processorOf(4, 4, TShiftMode::prsmNone, 0, 0);
    qv::TFrame frame;
    ASSERT_TRUE(frame.resize(12, 8));
    const auto pieces =
        processor.splitToPatternPieces(frame, nullptr, nullptr, TRectangle::fromValues(3, 1, 2, 2));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].patternAreaWithinImage, TRectangle::fromValues(0, 0, 4, 4));
    EXPECT_EQ(pieces[0].modifiedPixelStartOffset, (TPoint{3, 1}));
    EXPECT_EQ(pieces[0].dataSize, (TPoint{1, 2}));
    EXPECT_EQ(pieces[1].patternAreaWithinImage, TRectangle::fromValues(4, 0, 4, 4));
    EXPECT_EQ(pieces[1].modifiedPixelStartOffset, (TPoint{0, 1}));
    EXPECT_EQ(pieces[1].dataSize, (TPoint{1, 2}));
    ASSERT_NE(pieces[0].colorData, nullptr);
    EXPECT_EQ(pieces[0].colorData->getWidth(), 1);
    EXPECT_EQ(pieces[1].alphaData, nullptr);
}

TEST(TPatternDrawProcessor, aSelectionChangeIsRepeatedLikePixels) {
    const TPatternDrawProcessor processor = processorOf(5, 4, TShiftMode::prsmNone, 0, 0);
    qv::TBooleanMap selection;
    ASSERT_TRUE(selection.resize(15, 8, false));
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
    processor.updateSettings(settings, nullptr);
    EXPECT_EQ(processor.getSettings().patternRepeatX, 1);
    EXPECT_EQ(processor.getSettings().patternRepeatY, 1);
}

} // namespace

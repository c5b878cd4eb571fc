// Text brushes from a system font, drawn by the program's Qt rasteriser
// (here under the offscreen platform).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "core/apBooleanMap.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apTextRasterizer.h"
#include "tools/ui/apQtTextRasterizer.h"

namespace qv {
namespace {

class TextBrushFromASystemFont : public ::testing::Test {
protected:
    void SetUp() override {
        createSharedGlobalUIValues();
        getSharedGlobalUIValues()->setForegroundDrawingColor(7);
        installQtTextRasterizer();
        font.family = QApplication::font().family().toStdString();
        font.pointSize = 20;
    }
    void TearDown() override {
        setTextRasterizer(nullptr);
        freeSharedGlobalUIValues();
    }

    // 1 for ink, 0 for the transparent index; any other index fails.
    std::vector<std::vector<int>> inkOf(const TBitmapBrush& brush) {
        std::vector<std::vector<int>> rows;
        const TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, 1);
        for (int32_t y = 0; y < brush.getHeight(); ++y) {
            rows.emplace_back();
            for (int32_t x = 0; x < brush.getWidth(); ++x) {
                const uint8_t p = frame->getPixel(x, y);
                EXPECT_TRUE(p == 7 || p == 248) << int(p);
                rows.back().push_back(p == 7 ? 1 : 0);
            }
        }
        return rows;
    }

    TTextFontSpec font;
};

TEST_F(TextBrushFromASystemFont, aLineBecomesATrimmedSingleColouredBrush) {
    TBitmapBrush brush;
    ASSERT_EQ(brush.createText({"Hello"}, TAlignment::taLeftJustify, font), 0);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtText);
    EXPECT_EQ(brush.getTransparentColor(), 7 ^ 255);
    EXPECT_FALSE(brush.isAlphaEnabled());
    const auto ink = inkOf(brush);
    ASSERT_FALSE(ink.empty());
    // Trimmed: ink on every edge.
    bool top = false, bottom = false, left = false, right = false;
    for (size_t x = 0; x < ink[0].size(); ++x) {
        top = top || ink.front()[x];
        bottom = bottom || ink.back()[x];
    }
    for (const auto& row : ink) {
        left = left || row.front();
        right = right || row.back();
    }
    EXPECT_TRUE(top && bottom && left && right);

    // The same text drawn straight with QPainter shows the same ink.
    QFont qFont(QString::fromStdString(font.family));
    qFont.setPointSize(font.pointSize);
    qFont.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(qFont);
    QImage reference(metrics.horizontalAdvance("Hello") + 2, metrics.height() * 2, QImage::Format_Grayscale8);
    reference.fill(0);
    {
        QPainter painter(&reference);
        painter.setFont(qFont);
        painter.setPen(Qt::white);
        painter.drawText(0, metrics.ascent(), "Hello");
    }
    int minX = reference.width(), minY = reference.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            if (reference.constScanLine(y)[x] != 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_EQ(brush.getWidth(), maxX - minX + 1);
    ASSERT_EQ(brush.getHeight(), maxY - minY + 1);
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
            ASSERT_EQ(ink[size_t(y - minY)][size_t(x - minX)], reference.constScanLine(y)[x] != 0 ? 1 : 0);
}

TEST_F(TextBrushFromASystemFont, emptyAndOversizedTextsAreRefusedAndTheBrushKept) {
    TBitmapBrush brush;
    ASSERT_TRUE(brush.createRectangle(9, 4));
    EXPECT_EQ(brush.createText({""}, TAlignment::taLeftJustify, font), 3);
    EXPECT_EQ(brush.createText({}, TAlignment::taCenter, font), 3);
    font.pointSize = 200;
    EXPECT_EQ(brush.createText({std::string(400, 'W')}, TAlignment::taLeftJustify, font), 4);
    // Too high as well.
    EXPECT_EQ(brush.createText(std::vector<std::string>(400, "W"), TAlignment::taLeftJustify, font), 4);
    EXPECT_EQ(brush.getWidth(), 9);
    EXPECT_EQ(brush.getHeight(), 4);
    EXPECT_EQ(brush.getBrushType(), TBrushType::BtRectangle);
}

TEST_F(TextBrushFromASystemFont, linesAreAlignedInsideTheWidestOne) {
    TBitmapBrush left, right;
    ASSERT_EQ(left.createText({"WWWW", "i"}, TAlignment::taLeftJustify, font), 0);
    ASSERT_EQ(right.createText({"WWWW", "i"}, TAlignment::taRightJustify, font), 0);
    const auto a = inkOf(left), b = inkOf(right);
    ASSERT_EQ(a.size(), b.size());
    // The short line's ink sits at the left of one brush and the right of the other.
    auto firstInk = [](const std::vector<std::vector<int>>& ink, size_t fromRow) {
        int best = 1 << 30;
        for (size_t y = fromRow; y < ink.size(); ++y)
            for (size_t x = 0; x < ink[y].size(); ++x)
                if (ink[y][x]) best = std::min(best, int(x));
        return best;
    };
    EXPECT_LT(firstInk(a, a.size() - 3), firstInk(b, b.size() - 3));
}

} // namespace
} // namespace qv

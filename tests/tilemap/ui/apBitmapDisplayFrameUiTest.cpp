// The bitmap display frame as a widget (offscreen): the picture drawn
// centred and zoomed into its screen bitmap, overlay renderers over it, and
// a click reported in bitmap coordinates.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <memory>

#include "pixeldata/apBaseBitmap.h"
#include "tilemap/apBitmapDisplayFrame.h"
#include "tilemap/ui/apBitmapDisplayFrame.h"

namespace qvtest_bitmap_display_frame_ui {

using namespace qv;

// Every pixel tells its position: red = x, green = y.
std::unique_ptr<TBaseBitmap> positionBitmap(int w, int h) {
    auto bitmap = std::make_unique<TBaseBitmap>();
    EXPECT_TRUE(bitmap->resize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->setPixel(x, y, TPixelARGB::fromChannels(255, x, y, 77));
    return bitmap;
}

TEST(TBitmapDisplayFrame, showsThePictureZoomedAndReportsClicksInBitmapPixels) {
    auto bitmap = positionBitmap(100, 40);
    TBitmapDisplayFrame frame;
    frame.resize(400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.setBitmapToDisplay(bitmap.get());
    frame.setScaleFactor(2.0f);
    frame.getOverlayRenderers().push_back(std::make_unique<TPixelAlignedBoxRenderer>(
        TRectangle::fromValues(10, 5, 2, 2), TPixelARGB(0), 0, TPixelARGB(0xFF000000u)));
    // At scale 2 the 100 x 40 picture takes 200 x 80 screen pixels, centred in the 400 x 300 frame
    // at ((400 - 200) / 2, (300 - 80) / 2) = (100, 110); it fits, so no scroll bar is shown.
    frame.arrangeDrawingArea(true);
    frame.render();
    const TBitmapDisplayGeometry& g = frame.getGeometry();
    EXPECT_EQ(g.viewPortScreen, TRectangle::fromValues(100, 110, 200, 80));
    EXPECT_FALSE(frame.ScrollBarHorizontal->isVisible());
    EXPECT_FALSE(frame.ScrollBarVertical->isVisible());
    // Each bitmap pixel is a 2 x 2 block; the box covers (10, 5) .. (11, 6).
    const TScreenBitmap& screen = frame.getScreenBitmap();
    // The 200 samples step by 37 in x and 11 in y across the picture; bitmap pixel (x, y) is
    // checked at screen (100 + 2x, 110 + 2y) and its three neighbours in the block.
    for (int i = 0; i < 200; ++i) {
        const int x = (i * 37) % 100, y = (i * 11) % 40;
        const bool boxed = x >= 10 && x < 12 && y >= 5 && y < 7;
        const TPixelARGB expected = boxed ? TPixelARGB(0xFF000000u) : TPixelARGB::fromChannels(255, x, y, 77);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                ASSERT_EQ(screen.getRow(110 + 2 * y + dy)[100 + 2 * x + dx].value, expected.value)
                    << x << "," << y;
    }
    TFloatPoint pressed{-1, -1};
    TExtendedMouseButton button = TExtendedMouseButton::embNone;
    frame.onBitmapDisplayMouseDown = [&](TExtendedMouseButton b, TShiftState, TFloatPoint at) {
        button = b;
        pressed = at;
    };
    // The press at screen (161, 124) maps to (161 - 100) / 2 = 30.5 and (124 - 110) / 2 = 7.0: the
    // bitmap position keeps its fraction instead of being rounded to a pixel.
    QTest::mousePress(frame.Paintbox, Qt::RightButton, Qt::NoModifier, QPoint(100 + 2 * 30 + 1, 110 + 2 * 7));
    QTest::mouseRelease(frame.Paintbox, Qt::RightButton, Qt::NoModifier, QPoint(100 + 2 * 30 + 1, 110 + 2 * 7));
    EXPECT_EQ(button, TExtendedMouseButton::embRight);
    EXPECT_DOUBLE_EQ(pressed.x(), 30.5);
    EXPECT_DOUBLE_EQ(pressed.y(), 7.0);
}

TEST(TBitmapDisplayFrame, aTallPictureScrollsByHalfAPagePerWheelStep) {
    // At scale 1 the 250 rows are taller than the 150-pixel frame while the 50 columns fit, so
    // only the vertical bar is needed.
    auto bitmap = positionBitmap(50, 250);
    TBitmapDisplayFrame frame;
    frame.resize(200, 150);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.setBitmapToDisplay(bitmap.get());
    frame.setScaleFactor(1.0f);
    frame.arrangeDrawingArea(true);
    EXPECT_TRUE(frame.ScrollBarVertical->isVisible());
    EXPECT_FALSE(frame.ScrollBarHorizontal->isVisible());
    const int page = frame.ScrollBarVertical->pageStep();
    EXPECT_EQ(page, frame.getGeometry().displayableHeight);
    // One wheel step moves the top of the viewport from 0 down by half the page step.
    frame.executeWheelDown();
    EXPECT_EQ(frame.getGeometry().viewPortBitmap.top, page / 2);
    // The last rows can be reached.
    for (int i = 0; i < 20; ++i) frame.executeWheelDown();
    // Twenty more steps run past the end; scrolling stops with the last row at the bottom, so top
    // plus height is 250.
    EXPECT_EQ(frame.getGeometry().viewPortBitmap.top + frame.getGeometry().viewPortBitmap.height, 250);
    // One step up moves back by half a page from the bottom.
    frame.executeWheelUp();
    EXPECT_EQ(frame.getGeometry().viewPortBitmap.top + frame.getGeometry().viewPortBitmap.height, 250 - page / 2);
    // Row 3 is above the current viewport, so the view scrolls up until row 3 is the top.
    frame.ensureVisible(TRectangle::fromValues(0, 3, 10, 10));
    EXPECT_EQ(frame.getGeometry().viewPortBitmap.top, 3);
}

} // namespace qvtest_bitmap_display_frame_ui

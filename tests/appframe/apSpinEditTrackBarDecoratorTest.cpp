/*
 * Tests where the spin edit's pop-up track bar is placed for each position mode, given the spin
 * edit's rectangle, the pop-up's size and the client area. In auto mode the cases show the order
 * of preference: below the edit if the pop-up fits above the client's bottom, otherwise beside it
 * on the right, otherwise on the left.
 */
#include "appframe/apSpinEditTrackBarDecorator.h"

#include <gtest/gtest.h>

using namespace qv;

// Below: y = 10+20 = 30, and when the pop-up would pass the right edge, x is pulled to 400-154 =
// 246. At y = 256 the bottom is 256+20+24 = 300, which equals the client height, so below still
// fits.
TEST(SpinEditTrackBarPlacement, autoOpensBelowBesideOrLeftAsRoomAllows) {
    struct Case {
        const char* what;
        TRectangle spinEdit;
        int32_t clientWidth;
        int32_t clientHeight;
        TPoint expected;
    };
    // Pop-up 154 x 24; spin edits 60 x 20.
    const Case cases[] = {
        {"room below", TRectangle::fromValues(10, 10, 60, 20), 400, 300, {10, 30}},
        {"below, pulled left to the client width",
         TRectangle::fromValues(300, 10, 60, 20),
         400,
         300,
         {246, 30}},
        {"bottom edge exactly reached", TRectangle::fromValues(10, 256, 60, 20), 400, 300, {10, 276}},
        {"near the bottom: beside on the right",
         TRectangle::fromValues(10, 270, 60, 20),
         400,
         300,
         {70, 268}},
        {"near the bottom right: beside on the left",
         TRectangle::fromValues(300, 270, 60, 20),
         400,
         300,
         {146, 268}},
    };
    // Near the bottom, 270+20+24 = 314 exceeds 300, so the pop-up goes beside the edit at x =
    // 10+60 = 70 and y = 270+(20-24)/2 = 268. At x = 300 the right side would end at 360+154 =
    // 514, past 400, so it goes left at 300-154 = 146.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(getSpinEditTrackBarPlacement(TSpinEditTrackbarPosition::tpAuto, c.spinEdit, 154, 24,
                                               c.clientWidth, c.clientHeight),
                  c.expected);
    }
}

// tpRight places the pop-up at x = 300+60 = 360 and centres it vertically, so y = 10-1 = 9. The
// 100 x 100 client area is not consulted for this mode.
TEST(SpinEditTrackBarPlacement, rightIsUntestedAndOthersStayAtTheOrigin) {
    const TRectangle edit = TRectangle::fromValues(300, 10, 60, 21);
    // (24 - 21) / 2 truncates to 1.
    EXPECT_EQ(getSpinEditTrackBarPlacement(TSpinEditTrackbarPosition::tpRight, edit, 154, 24, 100, 100),
              (TPoint{360, 9}));
    for (auto position : {TSpinEditTrackbarPosition::tpTop, TSpinEditTrackbarPosition::tpLeft,
                          TSpinEditTrackbarPosition::tpBottom})
        EXPECT_EQ(getSpinEditTrackBarPlacement(position, edit, 154, 24, 100, 100), (TPoint{0, 0}));
}

/*
 * Tests TResizeProjectSizes, the resize-project dialog's field model, with fixed cases and with
 * random sessions that are compared after every step against TReferenceResizeFields, a separate
 * model of the same rules. The reference keeps the project size, the tile size (1 when untiled),
 * the four field values, the keep-aspect box and the ratio taken when the box was last ticked.
 * expectSame compares all four fields and the OK state. The file also covers the insert-frame
 * count limit and the auto-backup setting fields.
 */
#include "mainwindow/apResizeProjectSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace qv {
namespace {

using TFocus = TResizeProjectSizes::TFocusedDimension;
using TOk = TResizeProjectSizes::TOkAction;

// The dialog's rules as they read, kept apart from the code under test: the
// fields are doubles rounded and bounded to the edit boxes' range after
// every step, the way a spin edit shows them.
class TReferenceResizeFields {
public:
    // Untiled projects use 1×1 tiles so that one set of integer divisions serves both modes; the
    // fields start from the project's own size, which is 100 percent.
    TReferenceResizeFields(long long projectWidth, long long projectHeight, bool tiles, long long tileW,
                           long long tileH)
        : pw(projectWidth), ph(projectHeight), tiled(tiles), tw(tiles ? tileW : 1), th(tiles ? tileH : 1) {
        fromPixels(pw, ph);
    }

    long long pw, ph;
    bool tiled;
    long long tw, th;
    // Sizes are in tiles (pixels when untiled), and percentages are of the project's size in the
    // same units.
    long long width = 0, height = 0, widthPercent = 0, heightPercent = 0;
    bool keep = false;
    // Width over height, set only by fromPixels and by ticking the box; kept-aspect edits derive
    // the other size from it, not from the current fields.
    double ratio = 1;

    // Truncates toward zero into the edit box range 1..100,000,000; NaN and anything below 1
    // become 1, so a height set through here is never zero when a ratio divides by it.
    static long long field(double v) {
        if (std::isnan(double(v)) || v < 1) return 1;
        if (v > 100000000.0) return 100000000;
        return (long long)v;
    }
    // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3; values above 10^12 come back as
    // 10^12, which field then cuts to the range.
    static long long roundHalfAway(double v) {
        if (v > 1e12) return 1000000000000LL;
        return v < 0 ? -(long long)(-v + 0.5) : (long long)(v + 0.5);
    }
    // The project's size in the fields' units, never below 1: 640 pixels in 16-pixel tiles is 40.
    long long unitsW() const { return pw / tw < 1 ? 1 : pw / tw; }
    long long unitsH() const { return ph / th < 1 ? 1 : ph / th; }
    // Both percentages are taken again from the sizes: 42 tiles of a 40-tile project give 4200 /
    // 40 = 105.
    void percentages() {
        widthPercent = field(roundHalfAway((double)width * 100 / unitsW()));
        heightPercent = field(roundHalfAway((double)height * 100 / unitsH()));
    }
    // Integer division drops partial tiles, so 20×10 pixels in 16-pixel tiles gives 1×0 and field
    // lifts the 0 to 1; the percentages and the ratio are then taken from the new fields.
    void fromPixels(long long w, long long h) {
        width = field(w / tw);
        height = field(h / th);
        percentages();
        ratio = (double)width / height;
    }
    // A typed size leaves both percentages as they were; with the box ticked the other size
    // follows the stored ratio, so height 100 at ratio 1 gives width 100.
    void typeWidth(long long w) {
        width = field(w);
        if (keep) height = field(roundHalfAway(width / ratio));
    }
    void typeHeight(long long h) {
        height = field(h);
        if (keep) width = field(roundHalfAway(height * ratio));
    }
    // The width comes from the percentage in integer arithmetic, 50% of 100 units is 50; with the
    // aspect kept the height follows the ratio (50 / 2 = 25) and its percentage is retaken (25 of
    // 50 units is 50%), while the typed percentage stays as entered.
    void typeWidthPercent(long long p) {
        widthPercent = field(p);
        width = field(unitsW() * widthPercent / 100);
        if (keep) {
            height = field(roundHalfAway(width / ratio));
            heightPercent = field(roundHalfAway((double)height * 100 / unitsH()));
        }
    }
    void typeHeightPercent(long long p) {
        heightPercent = field(p);
        height = field(unitsH() * heightPercent / 100);
        if (keep) {
            width = field(roundHalfAway(height * ratio));
            widthPercent = field(roundHalfAway((double)width * 100 / unitsW()));
        }
    }
    // Ticking captures the ratio of the fields as they stand, not of the project; unticking leaves
    // the old ratio unused until the next tick.
    void tick(bool on) {
        keep = on;
        if (on) ratio = (double)width / height;
    }
    // A value that clamps to the current width changes nothing, the percentages included; any
    // other value retakes both percentages, which a typed size does not.
    void adjustWidth(long long w) {
        if (field(w) == width) return;
        typeWidth(w);
        percentages();
    }
    void adjustHeight(long long h) {
        if (field(h) == height) return;
        typeHeight(h);
        percentages();
    }
    // With no focused field a factor works only when the aspect is kept, and then on the larger
    // size (the height on a tie), with the other side following the ratio; without the aspect it
    // returns false and changes nothing.
    bool multiply(double factor, TFocus focus) {
        if (focus == TFocus::fdNone) {
            if (!keep) return false;
            focus = height < width ? TFocus::fdWidth : TFocus::fdHeight;
        }
        if (focus == TFocus::fdWidth)
            adjustWidth(roundHalfAway(width * factor));
        else
            adjustHeight(roundHalfAway(height * factor));
        return true;
    }
    // When tiled, pixels are rounded up to whole tiles: 20 pixels of 16-pixel tiles is (20 + 15) /
    // 16 = 2 tiles.
    void addWidth(long long pixels) { adjustWidth(width + (tiled ? (pixels + tw - 1) / tw : pixels)); }
    void addHeight(long long pixels) { adjustHeight(height + (tiled ? (pixels + th - 1) / th : pixels)); }
    // Each side may be at most 32768 pixels: 2048 tiles of 16 pixels is exactly 32768, and 2049
    // tiles is over the limit.
    bool ok() const { return width >= 1 && height >= 1 && width * tw <= 32768 && height * th <= 32768; }
};

// A failed ASSERT leaves only this helper, and step names the action so the report shows which one
// went wrong.
void expectSame(const TResizeProjectSizes& sizes, const TReferenceResizeFields& reference,
                const std::string& step) {
    ASSERT_EQ(sizes.getWidth(), reference.width) << step;
    ASSERT_EQ(sizes.getHeight(), reference.height) << step;
    ASSERT_EQ(sizes.getWidthPercent(), reference.widthPercent) << step;
    ASSERT_EQ(sizes.getHeightPercent(), reference.heightPercent) << step;
    ASSERT_EQ(sizes.isOkEnabled(), reference.ok()) << step;
}

TEST(TResizeProjectSizes, theFieldsStartAtTheProjectsSizeAndAHundredPercent) {
    const TResizeProjectSizes sizes(100, 50);
    EXPECT_EQ(sizes.getWidth(), 100);
    EXPECT_EQ(sizes.getHeight(), 50);
    EXPECT_EQ(sizes.getWidthPercent(), 100);
    EXPECT_EQ(sizes.getHeightPercent(), 100);
    EXPECT_DOUBLE_EQ(sizes.getAspectRatio(), 2.0);
    // OK on the project's own size closes as Cancel.
    EXPECT_EQ(sizes.getOkAction(), TOk::okCancelUnchanged);
}

TEST(TResizeProjectSizes, aPercentageWithTheAspectKeptSetsBothSizesAndBothPercentages) {
    TResizeProjectSizes sizes(100, 50);
    sizes.setKeepAspect(true);
    sizes.setWidthPercent(50);
    EXPECT_EQ(sizes.getWidth(), 50);
    EXPECT_EQ(sizes.getHeight(), 25);
    EXPECT_EQ(sizes.getWidthPercent(), 50);
    EXPECT_EQ(sizes.getHeightPercent(), 50);
    // Any change from the project's size makes OK a real resize, and the pixel size is the fields
    // times the 1×1 tile.
    EXPECT_EQ(sizes.getOkAction(), TOk::okResize);
    EXPECT_EQ(sizes.getSizeInPixels(), (TSize{50, 25}));
}

TEST(TResizeProjectSizes, factorsWithoutAFocusedFieldWorkOnTheLargerSizeOnlyWithTheAspectKept) {
    struct TCase {
        double factor;
        int32_t width, height;
    };
    // Both factors work on the width, the larger side of 100×50; both percentages equal the new
    // width because the project is 100 wide.
    for (const TCase& c : {TCase{0.5, 50, 25}, TCase{2.0, 200, 100}}) {
        TResizeProjectSizes sizes(100, 50);
        sizes.setKeepAspect(true);
        EXPECT_TRUE(sizes.multiplySize(c.factor, TFocus::fdNone));
        EXPECT_EQ(sizes.getWidth(), c.width) << c.factor;
        EXPECT_EQ(sizes.getHeight(), c.height) << c.factor;
        EXPECT_EQ(sizes.getWidthPercent(), c.width) << c.factor;
        EXPECT_EQ(sizes.getHeightPercent(), c.width) << c.factor;
    }
    // A taller picture: the height is the larger size.
    TResizeProjectSizes tall(30, 90);
    tall.setKeepAspect(true);
    EXPECT_TRUE(tall.multiplySize(2.0, TFocus::fdNone));
    EXPECT_EQ(tall.getHeight(), 180);
    EXPECT_EQ(tall.getWidth(), 60);
    // Without the aspect the user must pick a field, and nothing changes.
    TResizeProjectSizes free(100, 50);
    EXPECT_FALSE(free.multiplySize(2.0, TFocus::fdNone));
    EXPECT_EQ(free.getWidth(), 100);
    EXPECT_EQ(free.getHeight(), 50);
}

// kOneThird is a float and so a little above 1/3: 32 gives about 10.67, which rounds to 11, while
// 30 and 3 still give 10 and 1.
TEST(TResizeProjectSizes, divideByThreeUsesTheSinglePrecisionThirdAndRoundsHalfAwayFromZero) {
    for (const auto& [before, after] :
         {std::pair{30, 10}, std::pair{31, 10}, std::pair{32, 11}, std::pair{3, 1}}) {
        TResizeProjectSizes sizes(before, 7);
        EXPECT_TRUE(sizes.multiplySize(double(TResizeProjectSizes::kOneThird), TFocus::fdWidth));
        EXPECT_EQ(sizes.getWidth(), after) << before;
        EXPECT_EQ(sizes.getHeight(), 7) << "the height is not focused";
    }
    // Half of 5 is 2.5, which rounds away from zero.
    TResizeProjectSizes odd(9, 5);
    EXPECT_TRUE(odd.multiplySize(0.5, TFocus::fdHeight));
    EXPECT_EQ(odd.getHeight(), 3);
}

// 16-pixel tiles turn 640×480 into 40×30; adding 20 pixels adds two tiles, 42 of 40 is 105%, and
// 42 tiles are 672 pixels.
TEST(TResizeProjectSizes, aTileMapCountsWholeTilesAndAllowsAtMost32768Pixels) {
    TResizeProjectSizes sizes(640, 480, true, TSize{16, 16});
    EXPECT_EQ(sizes.getWidth(), 40);
    EXPECT_EQ(sizes.getHeight(), 30);
    EXPECT_EQ(sizes.getWidthPercent(), 100);
    // A 20-pixel brush width is two whole tiles.
    sizes.addToWidth(20);
    EXPECT_EQ(sizes.getWidth(), 42);
    EXPECT_EQ(sizes.getWidthPercent(), 105);
    EXPECT_EQ(sizes.getSizeInPixels(), (TSize{672, 480}));
    sizes.setWidth(2049);
    EXPECT_FALSE(sizes.isOkEnabled()) << "2049 tiles are 32784 pixels";
    EXPECT_EQ(sizes.getOkAction(), TOk::okKeepOpen);
    sizes.setWidth(2048);
    EXPECT_TRUE(sizes.isOkEnabled());
    EXPECT_EQ(sizes.getSizeInPixels(), (TSize{32768, 480}));
    // The tile map's own size in tiles is "unchanged".
    sizes.setWidth(40);
    EXPECT_EQ(sizes.getOkAction(), TOk::okCancelUnchanged);
    // The brush size in pixels becomes whole tiles (never fewer than one).
    sizes.setSizeFromPixels(20, 10);
    EXPECT_EQ(sizes.getWidth(), 1);
    EXPECT_EQ(sizes.getHeight(), 1);
}

// Percentages and kept-aspect sizes beyond the box's range stop at kMaxFieldValue, and OK goes off
// because that many pixels exceeds 32768.
TEST(TResizeProjectSizes, hugePercentagesAndDerivedSizesStayInTheFieldRangeAndDisableOk) {
    TResizeProjectSizes wide(32767, 10);
    wide.setWidthPercent(TResizeProjectSizes::kMaxFieldValue);
    EXPECT_EQ(wide.getWidth(), TResizeProjectSizes::kMaxFieldValue);
    EXPECT_FALSE(wide.isOkEnabled());

    TResizeProjectSizes small(100, 50);
    small.setWidthPercent(TResizeProjectSizes::kMaxFieldValue);
    EXPECT_EQ(small.getWidth(), TResizeProjectSizes::kMaxFieldValue);
    EXPECT_FALSE(small.isOkEnabled());

    // A ratio of 1 / 1000: the height derived from 100,000,000 would be 10^11.
    TResizeProjectSizes thin(1, 1000);
    thin.setKeepAspect(true);
    thin.setWidth(TResizeProjectSizes::kMaxFieldValue);
    EXPECT_EQ(thin.getHeight(), TResizeProjectSizes::kMaxFieldValue);
    EXPECT_FALSE(thin.isOkEnabled());
    thin.setHeightPercent(TResizeProjectSizes::kMaxFieldValue);
    EXPECT_FALSE(thin.isOkEnabled());
    // Tripling and adding beyond the range stop at its end.
    thin.setWidth(TResizeProjectSizes::kMaxFieldValue - 1);
    EXPECT_TRUE(thin.multiplySize(3.0, TFocus::fdWidth));
    EXPECT_EQ(thin.getWidth(), TResizeProjectSizes::kMaxFieldValue);
    // The height is already at the range's end, so adjustHeight sees no change; the pixel size is
    // still reported while OK is disabled.
    thin.addToHeight(2000000000);
    EXPECT_EQ(thin.getHeight(), TResizeProjectSizes::kMaxFieldValue);
    EXPECT_EQ(thin.getSizeInPixels(), (TSize{100000000, 100000000}));
}

// A typed 40 leaves 100%, but adding 10 goes through the adjustment path and retakes the
// percentage: 50 of 100 is 50%.
TEST(TResizeProjectSizes, typingASizeLeavesThePercentagesButAdjustmentsRecomputeThem) {
    TResizeProjectSizes sizes(100, 50);
    sizes.setWidth(40);
    EXPECT_EQ(sizes.getWidthPercent(), 100);
    sizes.addToWidth(10);
    EXPECT_EQ(sizes.getWidth(), 50);
    EXPECT_EQ(sizes.getWidthPercent(), 50);
    // The ratio is taken when the box is ticked, from the fields then.
    sizes.setKeepAspect(true);
    // The ratio was taken from 50×50, so height 100 gives width 100, not 200.
    sizes.setHeight(100);
    EXPECT_EQ(sizes.getWidth(), 100);
}

// 400 sessions of 30 random steps feed the same inputs to both models. About one session in three
// is tiled, with tiles of 1 to 32 pixels and project sizes that are whole multiples of the tile.
TEST(TResizeProjectSizes, everyStepOfRandomSessionsMatchesTheRulesAsWritten) {
    std::mt19937 random(51);
    const auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    const double factors[] = {2.0, 3.0, 0.5, double(TResizeProjectSizes::kOneThird)};
    const TFocus focuses[] = {TFocus::fdNone, TFocus::fdWidth, TFocus::fdHeight};
    for (int session = 0; session < 400; ++session) {
        const bool tiled = pick(0, 2) == 0;
        const int tileW = tiled ? pick(1, 32) : 1;
        const int tileH = tiled ? pick(1, 32) : 1;
        const int pw = tiled ? tileW * pick(1, 300) : pick(1, 32767);
        const int ph = tiled ? tileH * pick(1, 300) : pick(1, 32767);
        TResizeProjectSizes sizes(pw, ph, tiled, TSize{tileW, tileH});
        TReferenceResizeFields reference(pw, ph, tiled, tileW, tileH);
        expectSame(sizes, reference, "start");
        for (int step = 0; step < 30; ++step) {
            // Values up to the field's end and, now and then, anything at all.
            const auto value = [&] {
                switch (pick(0, 3)) {
                case 0:
                    return pick(1, 200);
                case 1:
                    return pick(1, 40000);
                case 2:
                    return pick(1, 100000000);
                default:
                    return pick(-5, 5);
                }
            };
            std::string name;
            switch (pick(0, 9)) {
            case 0: {
                const int v = value();
                name = "width " + std::to_string(v);
                sizes.setWidth(v);
                reference.typeWidth(v);
                break;
            }
            case 1: {
                const int v = value();
                name = "height " + std::to_string(v);
                sizes.setHeight(v);
                reference.typeHeight(v);
                break;
            }
            case 2: {
                const int v = value();
                name = "width% " + std::to_string(v);
                sizes.setWidthPercent(v);
                reference.typeWidthPercent(v);
                break;
            }
            case 3: {
                const int v = value();
                name = "height% " + std::to_string(v);
                sizes.setHeightPercent(v);
                reference.typeHeightPercent(v);
                break;
            }
            case 4: {
                const bool on = pick(0, 1) == 1;
                name = on ? "tick" : "untick";
                sizes.setKeepAspect(on);
                reference.tick(on);
                break;
            }
            case 5: {
                const double factor = factors[pick(0, 3)];
                const TFocus focus = focuses[pick(0, 2)];
                name = "multiply " + std::to_string(factor) + " focus " + std::to_string(int(focus));
                // Both sides must also agree on whether the factor applied, not only on the fields
                // afterwards.
                ASSERT_EQ(sizes.multiplySize(factor, focus), reference.multiply(factor, focus)) << name;
                break;
            }
            case 6: {
                const int v = pick(1, 500);
                name = "add width " + std::to_string(v);
                sizes.addToWidth(v);
                reference.addWidth(v);
                break;
            }
            case 7: {
                const int v = pick(1, 500);
                name = "add height " + std::to_string(v);
                sizes.addToHeight(v);
                reference.addHeight(v);
                break;
            }
            default: {
                const int w = pick(1, 40000), h = pick(1, 40000);
                name = "from pixels " + std::to_string(w) + "x" + std::to_string(h);
                sizes.setSizeFromPixels(w, h);
                reference.fromPixels(w, h);
                break;
            }
            }
            expectSame(sizes, reference, name);
            // The dialog stays open when the size is out of range, closes as Cancel when both
            // sizes equal the project's size in units, and resizes otherwise.
            const TOk expected =
                !reference.ok() ? TOk::okKeepOpen
                : reference.width == reference.unitsW() && reference.height == reference.unitsH()
                    ? TOk::okCancelUnchanged
                    : TOk::okResize;
            ASSERT_EQ(sizes.getOkAction(), expected) << name;
            if (reference.ok()) {
                ASSERT_EQ(sizes.getSizeInPixels(), (TSize{int32_t(reference.width * reference.tw),
                                                          int32_t(reference.height * reference.th)}))
                    << name;
            }
        }
    }
}

// With 9990 frames present, 1 to 9 may be inserted, so the total can reach 9999 but not pass it;
// counts below 1 are refused, and so is a count whose sum with the frames would not fit in int64.
TEST(TInsertFramesLimit, allowsOneFrameUpToTheFrameLimit) {
    for (int64_t count = -1; count <= 12; ++count)
        EXPECT_EQ(isInsertFrameCountAllowed(count, 9990), count >= 1 && count <= 9) << count;
    EXPECT_TRUE(isInsertFrameCountAllowed(9998, 1));
    EXPECT_FALSE(isInsertFrameCountAllowed(9999, 1));
    EXPECT_FALSE(isInsertFrameCountAllowed(1, 9999));
    EXPECT_FALSE(isInsertFrameCountAllowed(INT64_MAX, 1));
}

// fromSetting ticks the box only for a stored count above zero and otherwise shows the fallback
// count it is given; toSetting stores 0 for an unticked box, whatever count it shows.
TEST(TAutoBackupFields, theBoxIsTickedOnlyForACountAboveZeroAndAnUntickedBoxStoresZero) {
    const TAutoBackupFields off = TAutoBackupFields::fromSetting(0, 1);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.count, 1);
    EXPECT_EQ(off.toSetting(), 0);
    EXPECT_EQ((TAutoBackupFields{false, 4}.toSetting()), 0);
    const TAutoBackupFields three = TAutoBackupFields::fromSetting(3, 1);
    EXPECT_TRUE(three.enabled);
    EXPECT_EQ(three.count, 3);
    EXPECT_EQ(three.toSetting(), 3);
    // A negative stored count is no backup, and the field keeps what it shows.
    EXPECT_FALSE(TAutoBackupFields::fromSetting(-2, 5).enabled);
    EXPECT_EQ(TAutoBackupFields::fromSetting(-2, 5).count, 5);
}

} // namespace
} // namespace qv

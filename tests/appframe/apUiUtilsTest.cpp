/*
 * Tests pure UI helpers: DPI scaling with truncation and an opt-out flag, splitting a
 * '|'-separated filter string into description and mask pairs, clamping a scroll position, and
 * retrying a clipboard open with an injected wait. Each helper takes plain values, so no window or
 * screen is involved.
 */
#include "appframe/apUiUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace qv {
namespace {

TEST(ScaleForDpi, truncatesTheScaledValue) {
    struct TCase {
        int32_t value, ppi, expected;
    };
    // 154 at 144 ppi gives 154 × 1.5 = 231, and at 120 it gives 192.5, truncated to 192. Negative
    // values truncate toward zero (−192), and 96 or 0 ppi leave the value unchanged.
    const TCase cases[] = {
        {154, 144, 231}, {154, 120, 192},                               // 192.5 truncated
        {154, 96, 154},  {-154, 120, -192}, {0, 144, 0}, {154, 0, 154}, // unknown screen: unchanged
    };
    for (const TCase& c : cases)
        EXPECT_EQ(scaleForDpi(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
}

TEST(ScaleForDpi, offWhenThePreferenceSaysSoAndClampedAtTheRange) {
    EXPECT_EQ(scaleForDpi(154, 144, true), 154);
    // Doubling INT32_MAX at 192 ppi would overflow, so the result is clamped to the maximum.
    EXPECT_EQ(scaleForDpi(std::numeric_limits<int32_t>::max(), 192), std::numeric_limits<int32_t>::max());
    EXPECT_DOUBLE_EQ(getDpiScaleFactor(144), 1.5);
    EXPECT_DOUBLE_EQ(getDpiScaleFactor(144, true), 1.0);
    EXPECT_DOUBLE_EQ(getDpiScaleFactor(0), 1.0);
}

TEST(FileDialogFilter, pairsDescriptionsWithMasks) {
    EXPECT_EQ(splitFileDialogFilter(""), std::vector<TFileTypeFilter>{});
    // A trailing description without a mask is dropped.
    EXPECT_EQ(splitFileDialogFilter("Pictures|*.png;*.bmp|Dangling"),
              (std::vector<TFileTypeFilter>{{"Pictures", "*.png;*.bmp"}}));
    EXPECT_EQ(splitFileDialogFilter("A|*.a|B|*.b"),
              (std::vector<TFileTypeFilter>{{"A", "*.a"}, {"B", "*.b"}}));
    // A lone separator yields one pair with both parts empty.
    EXPECT_EQ(splitFileDialogFilter("|"), (std::vector<TFileTypeFilter>{{"", ""}}));
}

TEST(ScrollBarPosition, clampsToTheRangeLessOnePage) {
    EXPECT_EQ(clampScrollBarPosition(-5, 0, 100, 10), 0);
    // The highest position is the maximum minus one page: 100 − 10 = 90.
    EXPECT_EQ(clampScrollBarPosition(95, 0, 100, 10), 90);
    EXPECT_EQ(clampScrollBarPosition(40, 0, 100, 10), 40);
    // A page larger than the range gives maximum − page even below the minimum.
    EXPECT_EQ(clampScrollBarPosition(5, 0, 20, 50), -30);
}

TEST(ClipboardRetry, triesThreeTimesWithAWaitAfterEachFailure) {
    int attempts = 0;
    std::vector<uint32_t> waits;
    auto wait = [&](uint32_t ms) { waits.push_back(ms); };
    // The attempt never succeeds: three tries, with a 500 ms wait after each one, including the
    // last.
    EXPECT_FALSE(openClipboardWithRetry([&] { return ++attempts < 0; }, wait));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(waits, (std::vector<uint32_t>{500, 500, 500}));

    attempts = 0;
    waits.clear();
    // Success on the second try leaves exactly one wait, from the first failure.
    EXPECT_TRUE(openClipboardWithRetry([&] { return ++attempts == 2; }, wait));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(waits.size(), 1u);

    // A failing attempt that raises counts as a failure.
    EXPECT_FALSE(openClipboardWithRetry([]() -> bool { throw std::runtime_error("busy"); }, {}));
}

} // namespace
} // namespace qv

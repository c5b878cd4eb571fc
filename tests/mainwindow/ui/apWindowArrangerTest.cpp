#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "mainwindow/ui/apWindowArranger.h"

namespace {

using namespace qv;

class TFakeWindow : public IArrangedWindow {
public:
    TFakeWindow(TRectangle area, std::function<int32_t(int32_t)> preferred = {}, int32_t minWidth = 0)
        : area(area), preferred(std::move(preferred)), least(minWidth) {}
    bool isShownWindow() const override { return shown; }
    bool isPinnedWindow() const override { return pinned; }
    TRectangle getArea() const override { return area; }
    void setArea(const TRectangle& placed) override { area = placed; }
    int32_t preferredHeight(int32_t offered) override { return preferred ? preferred(offered) : -1; }
    int32_t minWidth() const override { return least; }
    bool isEmbeddedWindow() const override { return false; }
    TRectangle snapOnSizingToAll(const TRectangle& placed, TFormSides) override { return placed; }

    TRectangle area;
    std::function<int32_t(int32_t)> preferred;
    int32_t least = 0;
    bool shown = true;
    bool pinned = false;
};

const TRectangle kTarget = TRectangle::fromValues(100, 50, 1000, 900);

int32_t toolOptionsHeight(int32_t offered) {
    return std::clamp(offered, 150, 270);
}

TEST(TWindowArranger, threeColumnsShareTheWidth) {
    struct TCase {
        int32_t width;
        int32_t left, middle, right;
    };
    for (const TCase& c :
         {TCase{1000, 200, 600, 200}, TCase{2000, 350, 1300, 350}, TCase{600, 120, 360, 120}}) {
        TFakeWindow a({0, 0, 10, 10}), b({0, 0, 10, 10}), d({0, 0, 10, 10});
        TWindowArranger arranger;
        arranger.registerWindows({&a}, {&b}, {&d}, false);
        arranger.arrangeWindows(TRectangle::fromValues(10, 20, c.width, 700));
        EXPECT_EQ(a.area, TRectangle::fromValues(10, 20, c.left, 700)) << c.width;
        EXPECT_EQ(b.area, TRectangle::fromValues(10 + c.left, 20, c.middle, 700)) << c.width;
        EXPECT_EQ(d.area, TRectangle::fromValues(10 + c.left + c.middle, 20, c.right, 700)) << c.width;
    }
    // The largest least width of a column wins.
    TFakeWindow a({0, 0, 10, 10}, {}, 260), b({0, 0, 10, 10}), d({0, 0, 10, 10}, {}, 120);
    TWindowArranger arranger;
    arranger.registerWindows({&a}, {&b}, {&d}, false);
    arranger.arrangeWindows(kTarget);
    EXPECT_EQ(a.area.width, 260);
    EXPECT_EQ(d.area.width, 200);
    EXPECT_EQ(b.area.width, 540);
}

TEST(TWindowArranger, emptyColumnsGiveTheirWidthAway) {
    // Hidden windows of the left column: the middle takes its width.
    TFakeWindow hidden({0, 0, 10, 10}), middle({0, 0, 10, 10}), right({0, 0, 10, 10});
    hidden.shown = false;
    TWindowArranger arranger;
    arranger.registerWindows({&hidden}, {&middle}, {&right}, false);
    EXPECT_TRUE(arranger.getLeftWindows().empty());
    arranger.arrangeWindows(kTarget);
    EXPECT_EQ(middle.area, TRectangle::fromValues(100, 50, 800, 900));
    EXPECT_EQ(right.area, TRectangle::fromValues(900, 50, 200, 900));
    EXPECT_EQ(hidden.area, TRectangle::fromValues(0, 0, 10, 10));

    // Every window by the right edge: only the right column is used, with
    // its own width; the rest stays free.
    TFakeWindow one({1000, 300, 100, 100}), two({950, 60, 150, 100});
    TWindowArranger byPlace;
    byPlace.registerWindows(std::vector<IArrangedWindow*>{&one, &two}, false);
    byPlace.arrangeWindows(kTarget);
    EXPECT_EQ(byPlace.getRightWindows().size(), 2u);
    EXPECT_EQ(two.area, TRectangle::fromValues(900, 50, 200, 450)) << "sorted by top: first";
    EXPECT_EQ(one.area, TRectangle::fromValues(900, 500, 200, 450));
}

TEST(TWindowArranger, windowsAreDistributedByPlace) {
    TFakeWindow left({120, 400, 100, 100}), middle({500, 100, 100, 100}), right({1000, 200, 90, 100});
    TFakeWindow outside({3000, 100, 100, 100}), pinned({120, 100, 100, 100}), hidden({500, 500, 50, 50});
    pinned.pinned = true;
    hidden.shown = false;
    TWindowArranger arranger;
    arranger.registerWindows(
        std::vector<IArrangedWindow*>{&left, &middle, &right, &outside, &pinned, &hidden}, true);
    EXPECT_EQ(arranger.getAllWindows().size(), 4u);
    arranger.arrangeWindows(kTarget);
    EXPECT_EQ(arranger.getLeftWindows(), std::vector<IArrangedWindow*>{&left});
    EXPECT_EQ(arranger.getMiddleWindows(), std::vector<IArrangedWindow*>{&middle});
    EXPECT_EQ(arranger.getRightWindows(), std::vector<IArrangedWindow*>{&right});
    EXPECT_EQ(outside.area, TRectangle::fromValues(3000, 100, 100, 100));
    EXPECT_EQ(pinned.area, TRectangle::fromValues(120, 100, 100, 100));
}

TEST(TWindowArranger, preferredHeightsInAColumn) {
    // One window wanting 300 still fills its column, being the last.
    TFakeWindow alone({0, 0, 10, 10}, [](int32_t) { return 300; });
    TWindowArranger single;
    single.registerWindows({}, {&alone}, {}, false);
    single.arrangeWindows(kTarget);
    EXPECT_EQ(alone.area.height, 900);

    // Tool options over the brush container: 270 (offered 450) and the rest.
    TFakeWindow toolOptions({0, 0, 10, 10}, toolOptionsHeight), brushes({0, 0, 10, 10});
    TWindowArranger column;
    column.registerWindows({&toolOptions, &brushes}, {}, {}, false);
    column.arrangeWindows(kTarget);
    EXPECT_EQ(toolOptions.area, TRectangle::fromValues(100, 50, 1000, 270));
    EXPECT_EQ(brushes.area, TRectangle::fromValues(100, 320, 1000, 630));
}

// Any column whose wishes fit is tiled from its top to its bottom without
// gaps, every window with a wish getting it unless it is the last.
TEST(TWindowArranger, columnsAreTiledWithoutGaps) {
    std::mt19937 random(1214);
    for (int round = 0; round < 200; ++round) {
        const int32_t count = 1 + int32_t(random() % 6);
        const int32_t height = 300 + int32_t(random() % 900);
        std::vector<std::unique_ptr<TFakeWindow>> windows;
        std::vector<IArrangedWindow*> list;
        std::vector<int32_t> wishes;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t wish = random() % 2 ? int32_t(random() % (height / count / 2 + 1)) + 1 : -1;
            wishes.push_back(wish);
            windows.push_back(std::make_unique<TFakeWindow>(
                TRectangle::fromValues(0, int32_t(random() % 50), 10, 10), [wish](int32_t) { return wish; }));
            list.push_back(windows.back().get());
        }
        TWindowArranger arranger;
        arranger.registerWindows(list, {}, {}, false);
        const TRectangle target = TRectangle::fromValues(5, 7, 800, height);
        arranger.arrangeWindows(target);
        int32_t y = target.top;
        for (int32_t i = 0; i < count; ++i) {
            const TRectangle area = windows[size_t(i)]->area;
            EXPECT_EQ(area.top, y) << round << "/" << i;
            EXPECT_GT(area.height, 0) << round << "/" << i;
            if (wishes[size_t(i)] > 0 && i < count - 1) {
                EXPECT_EQ(area.height, wishes[size_t(i)]);
            }
            y += area.height;
        }
        EXPECT_EQ(y, target.top + target.height) << round;
    }
}

TEST(TWindowArranger, followingTheWorkspace) {
    const TRectangle old = TRectangle::fromValues(100, 100, 1000, 600);
    // Moved by (30, 40) without sizing: moved along, size kept.
    const TRectangle window = TRectangle::fromValues(150, 120, 200, 300);
    EXPECT_EQ(TWindowArranger::followedArea(window, old, TRectangle::fromValues(130, 140, 1000, 600), false),
              TRectangle::fromValues(180, 160, 200, 300));
    // An embedded window moves with the main window by itself.
    EXPECT_EQ(TWindowArranger::followedArea(window, old, TRectangle::fromValues(130, 140, 1000, 600), true),
              window);
    // Widened from 1000 to 1200: scaled inside, distance kept beyond the right edge.
    const TRectangle wider = TRectangle::fromValues(100, 100, 1200, 600);
    EXPECT_EQ(TWindowArranger::followedArea(TRectangle::fromValues(600, 120, 200, 300), old, wider, false),
              TRectangle::fromValues(700, 120, 240, 300));
    const TRectangle beyond = TRectangle::fromValues(1099 + 20, 120, 150, 300);
    EXPECT_EQ(TWindowArranger::followedArea(beyond, old, wider, false),
              TRectangle::fromValues(1299 + 20, 120, 150, 300));
    // Grown and moved at once: a window beyond the right and bottom edges
    // keeps its distance to the new edges.
    EXPECT_EQ(TWindowArranger::followedArea(TRectangle::fromValues(1099 + 20, 699 + 20, 150, 50), old,
                                            TRectangle::fromValues(130, 140, 1200, 800), false),
              TRectangle::fromValues(1329 + 20, 939 + 20, 150, 50));
    // Halves round away from zero.
    const TRectangle half = TRectangle::fromValues(100, 100, 1500, 600);
    EXPECT_EQ(TWindowArranger::followedArea(TRectangle::fromValues(101, 120, 3, 300), old, half, false),
              TRectangle::fromValues(102, 120, 5, 300));
    // Taller and moved at once: scaled below the top, moved by the delta.
    const TRectangle taller = TRectangle::fromValues(110, 90, 1000, 900);
    EXPECT_EQ(TWindowArranger::followedArea(TRectangle::fromValues(200, 300, 100, 200), old, taller, false),
              TRectangle::fromValues(210, 390, 100, 300));
    // An empty old workspace gives no scale (no division by zero): moved only.
    EXPECT_EQ(TWindowArranger::followedArea(window, TRectangle::fromValues(0, 0, 0, 0), wider, false),
              TRectangle::fromValues(250, 220, 200, 300));
}

} // namespace

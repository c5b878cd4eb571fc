/*
 * Tests TFloodFillAreaDetector, which marks the pixels that match a start pixel into a boolean map
 * and returns the bounds of the marks. Each detector is configured through setters and then runs
 * one process(). The main test compares it with TReferenceMatcher, driven by a breadth-first fill
 * or by a sweep over every pixel and written straight from the matching rule. It covers random
 * palettes, transparent colours, planes, layer sets, tolerances, stop colours, masks and clip
 * rectangles. Further tests pin the tolerance arithmetic, 4-connectivity, transparent layers, very
 * large areas, unusable set-ups, and agreement with PIL's flood fill run in a separate Python
 * process.
 */
#include "tools/apFloodFillAreaDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apBooleanMap.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"

using namespace qv;

// Named rather than anonymous: the test files of a program may be compiled together.
namespace qvtest_flood_detector {

constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// A project with two layers (0 on top), both planes and two frames.
class FloodFillAreaDetector : public ::testing::Test {
protected:
    // The layer stack, the map and the mask all share these dimensions; a map of another width
    // detects nothing, as unusableSetUpsDetectNothing checks.
    static constexpr int32_t kW = 23;
    static constexpr int32_t kH = 17;

    void SetUp() override {
        TProjectLayerStack& stack = project.getLayerStack();
        // Both planes on every layer, with two frames numbered 1 and 2.
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColor, kAlpha}, kW, kH, 2));
        // A second layer is inserted, so that position 0 is the top and position 1 the bottom
        // layer.
        ASSERT_NE(stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false),
                  nullptr);
        ASSERT_EQ(stack.getCount(), 2);
        map.resize(kW, kH, false);
        mask.resize(kW, kH, false);
    }

    TProjectLayer& layer(int32_t position) { return *project.getLayerStack().getLayer(position); }
    // Frame numbers start at 1; frames 0 and 3 do not exist here.
    TFrame& frameOf(int32_t position, TFrameContainerType plane, int32_t frame = 1) {
        return *layer(position).getFramePlanes()->getFrame(plane, frame);
    }
    // Gives both frames the same table, so the result does not depend on which frame a round
    // picks.
    void setPalette(int32_t position, TFrameContainerType plane, const TRGBTable8& table) {
        for (int32_t f = 1; f <= 2; ++f)
            *frameOf(position, plane, f).getRgbTablePtr() = table;
    }

    TProject project;
    TBooleanMap map;
    TBooleanMap mask;
};

// The matching rule written from its description, pixel by pixel, with no
// precomputed tables: the result of the last layer that did not stand aside.
struct TReferenceSetup {
    // When there are several layers, the reference walks them in this order, top first.
    std::vector<const TProjectLayer*> layers; // in test order
    const TProjectLayer* startLayer = nullptr;
    TPlaneTypeSet planes;
    int32_t frame = 1;
    int32_t tolerance = 0;
    // -1 means no stop colour.
    int32_t stopColor = -1;
    // Null means no mask limits the search.
    const TBooleanMap* mask = nullptr;
};

class TReferenceMatcher {
public:
    // The start values are computed once: startLayerIndex is the start layer's own index at the
    // start, and startIndex is the index of the topmost layer covering it. startRgb is looked up
    // in the start layer's table even when startIndex came from another layer. startAlphaLevel is
    // the red channel of the grey alpha level.
    explicit TReferenceMatcher(const TReferenceSetup& s, TPoint start) : S(s) {
        // With only the alpha plane selected, every value, the colour tests' included, is read
        // from the alpha plane.
        alphaOnly = s.planes == TPlaneTypeSet{kAlpha};
        // Alpha is tested as well only when both planes are selected.
        useAlpha = s.planes.contains(kColor) && s.planes.contains(kAlpha);
        startLayerIndex = valueFrame(s.startLayer, false)->getPixel(start.x, start.y);
        startIndex = visible(start.x, start.y, false);
        startRgb = valueFrame(s.startLayer, false)->getRgbTableEntry(startIndex);
        if (useAlpha) {
            startAlpha = visible(start.x, start.y, true);
            startAlphaLevel = valueFrame(s.startLayer, true)->getRgbTableEntry(startAlpha).red;
        }
    }

    // Picks the plane to read, with alphaOnly redirecting colour reads to alpha; it returns null
    // for a frame the layer does not have.
    const TFrame* valueFrame(const TProjectLayer* l, bool alpha) const {
        const bool wantAlpha = alpha || alphaOnly;
        return l->getFramePlanes()->getFrame(wantAlpha ? kAlpha : kColor, S.frame);
    }

    // A layer covers a pixel when its alpha is nonzero, or, without an alpha frame, when its
    // colour is not the transparent colour. The first covering layer in test order gives the
    // value, and the start layer's own value is the fallback when none covers.
    int32_t visible(int32_t x, int32_t y, bool alpha) const {
        for (const TProjectLayer* l : S.layers) {
            const int32_t v = valueFrame(l, alpha)->getPixel(x, y);
            const TFrame* a = l->getFramePlanes()->getFrame(kAlpha, S.frame);
            const bool covers = a != nullptr
                                    ? a->getPixel(x, y) != 0
                                    : l->getFramePlanes()->getFrame(kColor, S.frame)->getPixel(x, y) !=
                                          l->getTransparentColor();
            if (covers) return v;
        }
        return valueFrame(S.startLayer, alpha)->getPixel(x, y);
    }

    // A transparent pixel makes its layer stand aside. Every other layer must match, and the first
    // mismatch ends the test. If every layer stands aside the result is false, so true needs at
    // least one deciding layer and all of them matching.
    bool colorTest(int32_t x, int32_t y) const {
        bool result = false;
        for (const TProjectLayer* l : S.layers) {
            const TFrame* f = valueFrame(l, false);
            const int32_t c = f->getPixel(x, y);
            // The start layer's transparent pixels still count when the start pixel's own index
            // was the visible one, so a fill that starts in a transparent area of the start layer
            // can spread through it.
            const bool exception = l == S.startLayer && startLayerIndex == startIndex;
            if (c == l->getTransparentColor() && !exception) continue;
            if (S.stopColor != -1) {
                // A stop colour replaces the other rules: anything but that index matches, and the
                // tolerance is ignored.
                result = c != S.stopColor;
            } else if (c == startIndex) {
                result = true;
            } else if (S.tolerance >= 1 && c != l->getTransparentColor()) {
                // Mean channel distance in integer division, for example (3 + 3 + 3) / 3 = 3 and
                // (4 + 4 + 2) / 3 = 3; the transparent colour never matches by tolerance.
                const TRGBTableEntry e = f->getRgbTableEntry(c);
                result = (std::abs(startRgb.red - e.red) + std::abs(startRgb.green - e.green) +
                          std::abs(startRgb.blue - e.blue)) /
                             3 <=
                         S.tolerance;
            } else {
                result = false;
            }
            if (!result) return false;
        }
        return result;
    }

    // The same standing aside as colorTest, with alpha 0 as transparent. Tolerance 0 compares the
    // alpha indexes, and a higher tolerance compares their grey levels.
    bool alphaTest(int32_t x, int32_t y) const {
        bool result = false;
        for (const TProjectLayer* l : S.layers) {
            const TFrame* a = valueFrame(l, true);
            const int32_t v = a->getPixel(x, y);
            const bool exception = l == S.startLayer && startLayerIndex == startIndex;
            if (v == 0 && !exception) continue;
            if (S.tolerance == 0)
                result = v == startAlpha;
            else
                result = std::abs(startAlphaLevel - a->getRgbTableEntry(v).red) <= S.tolerance;
            if (!result) return false;
        }
        return result;
    }

    // Mask and colour (and alpha) tests; the marked-bit test is the caller's.
    bool matches(int32_t x, int32_t y) const {
        // The mask is checked first, so a masked pixel never matches whatever its colours.
        if (S.mask != nullptr && !S.mask->getValue(x, y)) return false;
        if (!colorTest(x, y)) return false;
        return !useAlpha || alphaTest(x, y);
    }

    // S is a reference: the setup must outlive the matcher.
    const TReferenceSetup& S;
    bool alphaOnly = false, useAlpha = false;
    int32_t startLayerIndex = 0, startIndex = 0, startAlpha = 0, startAlphaLevel = 0;
    TRGBTableEntry startRgb{};
};

using TMarks = std::vector<std::vector<bool>>;

// Breadth-first 4-connected fill from the start pixel (marked untested).
TMarks referenceIsolated(const TReferenceMatcher& m, TPoint start, TRectangle clip, int32_t w, int32_t h) {
    // Marks are indexed [y][x] over the whole picture, while only the clip rectangle can be set.
    TMarks marks(size_t(h), std::vector<bool>(size_t(w), false));
    // A masked start marks nothing at all, not even itself.
    if (m.S.mask != nullptr && !m.S.mask->getValue(start.x, start.y)) return marks;
    std::deque<TPoint> queue{start};
    marks[size_t(start.y)][size_t(start.x)] = true;
    while (!queue.empty()) {
        const TPoint p = queue.front();
        queue.pop_front();
        const TPoint next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const TPoint q : next) {
            // Neighbours outside the clip rectangle are never tested; the start is assumed to lie
            // inside it.
            if (q.x < clip.left || q.y < clip.top || q.x >= clip.left + clip.width ||
                q.y >= clip.top + clip.height)
                continue;
            // Marking when a pixel is queued keeps each pixel from being queued twice.
            if (marks[size_t(q.y)][size_t(q.x)] || !m.matches(q.x, q.y)) continue;
            marks[size_t(q.y)][size_t(q.x)] = true;
            queue.push_back(q);
        }
    }
    return marks;
}

// Every pixel of the clip is tested, the start included, so the start can stay unmarked here while
// the isolated fill always marks it.
TMarks referenceAll(const TReferenceMatcher& m, TRectangle clip, int32_t w, int32_t h) {
    TMarks marks(size_t(h), std::vector<bool>(size_t(w), false));
    for (int32_t y = clip.top; y < clip.top + clip.height; ++y)
        for (int32_t x = clip.left; x < clip.left + clip.width; ++x)
            marks[size_t(y)][size_t(x)] = m.matches(x, y);
    return marks;
}

TRGBTable8 randomTable(std::mt19937& rng) {
    TRGBTable8 t{};
    // Random colours with a fourth component of 0.
    for (auto& e : t)
        e = TRGBTableEntry{uint8_t(rng() % 256), uint8_t(rng() % 256), uint8_t(rng() % 256), 0};
    // A few entries close to entry 0 so that tolerances matter.
    for (int i = 1; i < 4; ++i)
        t[size_t(i)] = TRGBTableEntry{uint8_t(std::clamp<int>(t[0].red + int(rng() % 9) - 4, 0, 255)),
                                      uint8_t(std::clamp<int>(t[0].green + int(rng() % 9) - 4, 0, 255)),
                                      uint8_t(std::clamp<int>(t[0].blue + int(rng() % 9) - 4, 0, 255)), 0};
    return t;
}

// Random pictures of four indexes on two layers with alpha planes, random
// tolerances, stop colours, masks, clip rectangles, planes and layer sets:
// the detector marks exactly what the reference marks, and answers the
// bounds of it.
TEST_F(FloodFillAreaDetector, marksExactlyWhatTheReferenceFillMarks) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(55);
    for (int round = 0; round < 400; ++round) {
        for (int32_t l = 0; l < 2; ++l) {
            setPalette(l, kColor, randomTable(rng));
            // Alpha tables are grey levels (red = green = blue), which is why the reference
            // compares only the red channel.
            TRGBTable8 levels{};
            for (auto& e : levels) {
                const auto v = uint8_t(rng() % 256);
                e = TRGBTableEntry{v, v, v, 0};
            }
            // Alpha index 0 has level 0, matching its role as "not covering".
            levels[0] = TRGBTableEntry{0, 0, 0, 0};
            setPalette(l, kAlpha, levels);
            // In a third of the rounds a layer has no transparent colour; otherwise one of the
            // four indexes in use is transparent.
            layer(l).setTransparentColor(rng() % 3 == 0 ? -1 : int32_t(rng() % 4));
            for (int32_t f = 1; f <= 2; ++f)
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        frameOf(l, kColor, f).setPixel(x, y, uint8_t(rng() % 4));
                        // Alpha indexes are 0..2, with 0 chosen more often than the others so that
                        // layers stand aside often.
                        frameOf(l, kAlpha, f).setPixel(x, y, uint8_t(rng() % 3 == 0 ? 0 : rng() % 3));
                    }
        }
        TReferenceSetup setup;
        setup.frame = 1 + int32_t(rng() % 2);
        const int32_t startPos = int32_t(rng() % 2);
        setup.startLayer = &layer(startPos);
        const int layerChoice = int(rng() % 3);
        // With layerChoice 0 the detector gets no addLayerToTest call, and the reference then
        // tests the start layer alone.
        if (layerChoice == 0)
            setup.layers = {setup.startLayer};
        else
            setup.layers = {&layer(0), &layer(1)};
        const int planeChoice = int(rng() % 3);
        setup.planes = planeChoice == 0   ? TPlaneTypeSet{kColor}
                       : planeChoice == 1 ? TPlaneTypeSet{kColor, kAlpha}
                                          : TPlaneTypeSet{kAlpha};
        // 0 appears twice, so exact matching comes up in a third of the rounds.
        const int32_t tolerances[] = {0, 0, 1, 3, 10, 255};
        setup.tolerance = tolerances[rng() % 6];
        // One round in five uses a stop colour.
        setup.stopColor = rng() % 5 == 0 ? int32_t(rng() % 4) : -1;
        if (rng() % 3 == 0) {
            mask.clear();
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    if (rng() % 5 != 0) mask.setValue(x, y);
            setup.mask = &mask;
        }
        TRectangle clip = TRectangle::fromValues(0, 0, kW, kH);
        if (rng() % 3 == 0) {
            const int32_t x0 = int32_t(rng() % kW), y0 = int32_t(rng() % kH);
            // A nonempty clip inside the picture: from x0 its width is 1..kW - x0, and likewise
            // for the height.
            clip = TRectangle::fromValues(x0, y0, 1 + int32_t(rng() % (kW - x0)),
                                          1 + int32_t(rng() % (kH - y0)));
        }
        // The start always lies inside the clip.
        const TPoint start{clip.left + int32_t(rng() % clip.width), clip.top + int32_t(rng() % clip.height)};
        const bool isolate = rng() % 4 != 0;

        // Every map bit is set beforehand, so the full-picture comparison below also checks that
        // the detector clears what it does not mark.
        map.fill();
        TFloodFillAreaDetector detector;
        // The setup keeps const pointers, while the detector's setters take non-const layers.
        detector.setStartLayer(const_cast<TProjectLayer*>(setup.startLayer));
        if (layerChoice != 0)
            for (const TProjectLayer* l : setup.layers)
                detector.addLayerToTest(const_cast<TProjectLayer*>(l));
        detector.setFrameIndex(setup.frame);
        detector.setStartPosition(start);
        detector.setTolerance(setup.tolerance);
        detector.setStopColor(setup.stopColor);
        detector.setMask(setup.mask);
        detector.setIsolate(isolate);
        detector.setMap(&map);
        detector.setPlanesToProcess(setup.planes);
        detector.setClipRect(clip);
        const TRectangle touched = detector.process();

        const TReferenceMatcher matcher(setup, start);
        const TMarks expected =
            isolate ? referenceIsolated(matcher, start, clip, kW, kH) : referenceAll(matcher, clip, kW, kH);
        // The isolated bounds start empty. The all-matching search always includes the start
        // pixel, even when it does not match (see diagonalsAndMaskedStart).
        TRectangle bounds =
            isolate ? TRectangle::emptyRectangle() : TRectangle::fromValues(start.x, start.y, 1, 1);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                ASSERT_EQ(map.getValue(x, y), bool(expected[size_t(y)][size_t(x)]))
                    << "round " << round << " pixel " << x << "," << y << " start " << start.x << ","
                    << start.y << " isolate " << isolate << " tolerance " << setup.tolerance << " stop "
                    << setup.stopColor;
                // The expected bounds grow by every marked pixel.
                if (expected[size_t(y)][size_t(x)]) bounds.include(TRectangle::fromValues(x, y, 1, 1));
            }
        EXPECT_EQ(touched, bounds) << "round " << round;
    }
}

// The tolerance is the mean of the three channel differences, rounded down.
TEST_F(FloodFillAreaDetector, toleranceIsTheMeanChannelDistance) {
    TRGBTable8 table{};
    table[0] = {100, 100, 100, 0};
    table[1] = {103, 97, 103, 0}; // (3, 3, 3)
    table[2] = {104, 104, 98, 0}; // (4, 4, 2)
    table[3] = {96, 104, 96, 0};  // (4, 4, 4)
    // The palette goes on the bottom layer, which is the only one tested here.
    setPalette(1, kColor, table);
    layer(1).setTransparentColor(-1);
    TFrame& frame = frameOf(1, kColor);
    frame.fill(0);
    frame.setPixel(1, 0, 1);
    frame.setPixel(2, 0, 2);
    frame.setPixel(3, 0, 3);
    // At 0 only index 0 matches; at 3, entries 1 (9 / 3 = 3) and 2 (10 / 3 = 3) match, while entry
    // 3 (12 / 3 = 4) never does.
    for (const int32_t tolerance : {0, 3}) {
        TFloodFillAreaDetector detector;
        detector.setStartLayer(&layer(1));
        detector.setFrameIndex(1);
        // The start (0, 5) holds index 0, and the all-matching search tests row 0 regardless of
        // any connection to it.
        detector.setStartPosition(TPoint{0, 5});
        detector.setTolerance(tolerance);
        detector.setIsolate(false);
        detector.setMap(&map);
        detector.setPlanesToProcess(TPlaneTypeSet{kColor});
        detector.process();
        EXPECT_EQ(map.getValue(1, 0), tolerance == 3) << tolerance;
        EXPECT_EQ(map.getValue(2, 0), tolerance == 3) << tolerance;
        EXPECT_FALSE(map.getValue(3, 0)) << tolerance;
        EXPECT_TRUE(map.getValue(0, 0));
    }
}

// Diagonal neighbours never carry the isolated fill; a masked start marks
// nothing, while the all-matching search still answers the start pixel.
TEST_F(FloodFillAreaDetector, diagonalsAndMaskedStart) {
    // No transparent colour, so every pixel takes part in the test.
    layer(1).setTransparentColor(-1);
    TFrame& frame = frameOf(1, kColor);
    frame.fill(1);
    for (int32_t i = 0; i < kH; ++i)
        frame.setPixel(i, i, 0); // a diagonal line of 0 on 1
    auto run = [&](bool isolate, const TBooleanMap* m) {
        TFloodFillAreaDetector detector;
        detector.setStartLayer(&layer(1));
        detector.setFrameIndex(1);
        detector.setStartPosition(TPoint{0, 0});
        detector.setIsolate(isolate);
        detector.setMask(m);
        detector.setMap(&map);
        detector.setPlanesToProcess(TPlaneTypeSet{kColor});
        return detector.process();
    };
    // The start's four neighbours all hold 1, so only (0, 0) is marked and nothing spreads along
    // the diagonal.
    EXPECT_EQ(run(true, nullptr), TRectangle::fromValues(0, 0, 1, 1));
    EXPECT_FALSE(map.getValue(1, 1));
    mask.fill();
    mask.clearValue(0, 0);
    // A masked start in the isolated search marks nothing, and the map is left empty.
    EXPECT_TRUE(run(true, &mask).isEmpty());
    EXPECT_TRUE(map.isEmpty());
    // The all-matching search marks the other 16 diagonal pixels up to (16, 16), and its bounds
    // still include the masked start: 0..16 on both axes.
    EXPECT_EQ(run(false, &mask), TRectangle::fromValues(0, 0, 17, 17));
    EXPECT_FALSE(map.getValue(0, 0));
    EXPECT_TRUE(map.getValue(16, 16));
}

// A transparent area of the start layer fills; a transparent pixel of the
// other layer neither blocks nor admits; a pixel holding another colour on
// the other layer does not match.
TEST_F(FloodFillAreaDetector, layersStandAsideWhereTransparent) {
    const TPlaneTypeSet colorOnly{kColor};
    // Index 9 with alpha 0 everywhere makes both layers fully transparent at first.
    for (int32_t l = 0; l < 2; ++l) {
        layer(l).setTransparentColor(9);
        frameOf(l, kColor).fill(9);
        frameOf(l, kAlpha).fill(0);
    }
    // Bottom (start) layer transparent everywhere; top layer: a wall of 4 at
    // column 5, transparent elsewhere.
    for (int32_t y = 0; y < kH; ++y) {
        // The wall on the top layer covers, with a nonzero alpha.
        frameOf(0, kColor).setPixel(5, y, 4);
        frameOf(0, kAlpha).setPixel(5, y, 1);
    }
    TFloodFillAreaDetector detector;
    // The start lies on the bottom layer, whose transparent pixel is the visible one at (0, 0), so
    // its transparent area counts as the start colour.
    detector.setStartLayer(&layer(1));
    detector.addLayerToTest(&layer(0));
    detector.addLayerToTest(&layer(1));
    detector.setFrameIndex(1);
    detector.setStartPosition(TPoint{0, 0});
    detector.setIsolate(true);
    detector.setMap(&map);
    detector.setPlanesToProcess(colorOnly);
    // Columns 0..4 fill: at column 5 the top layer covers with 4, which does not match 9, and the
    // isolated search cannot get past the wall.
    EXPECT_EQ(detector.process(), TRectangle::fromValues(0, 0, 5, kH));
    EXPECT_TRUE(map.getValue(4, 3));
    EXPECT_FALSE(map.getValue(5, 3));
}

// Sizes that make a recursive fill overflow its stack: a one-pixel-wide
// column far taller than any stack, a long serpentine corridor, and a full
// 4096 x 4096 area.
TEST(FloodFillAreaDetectorSizes, hostileShapesFillWithoutDeepRecursion) {
    struct TCase {
        int32_t w, h;
        bool serpentine;
    };
    // A 300000-pixel column, a 32768-pixel row, a 1001 x 1001 corridor and 4096 x 4096.
    for (const TCase c : {TCase{1, 300000, false}, TCase{32768, 1, false}, TCase{1001, 1001, true},
                          TCase{4096, 4096, false}}) {
        TProject project;
        TProjectLayerStack& stack = project.getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColor}, c.w, c.h, 1));
        TProjectLayer& layer = *stack.getActiveLayer();
        layer.setTransparentColor(-1);
        TFrame& frame = *layer.getFramePlanes()->getFrame(kColor, 1);
        frame.fill(0);
        // The expected count starts at every pixel and drops by one for each wall pixel.
        int64_t expectedCount = int64_t(c.w) * c.h;
        if (c.serpentine) {
            // Walls on every odd row, open at alternate ends.
            for (int32_t y = 1; y < c.h; y += 2)
                for (int32_t x = 0; x < c.w; ++x)
                    if (x != ((y / 2) % 2 == 0 ? c.w - 1 : 0)) {
                        frame.setPixel(x, y, 1);
                        --expectedCount;
                    }
        }
        TBooleanMap map;
        ASSERT_TRUE(map.resize(c.w, c.h, false));
        TFloodFillAreaDetector detector;
        detector.setStartLayer(&layer);
        detector.setFrameIndex(1);
        detector.setStartPosition(TPoint{0, 0});
        detector.setIsolate(true);
        detector.setMap(&map);
        detector.setPlanesToProcess(TPlaneTypeSet{kColor});
        // The bounds cover the whole picture even for the corridor, because its last row (1000,
        // even) is open and is reached.
        EXPECT_EQ(detector.process(), TRectangle::fromValues(0, 0, c.w, c.h));
        int64_t count = 0;
        std::vector<uint8_t> row(size_t(c.w));
        for (int32_t y = 0; y < c.h; ++y) {
            // The map is read a row at a time as bytes, and its set pixels are counted.
            map.getAsBytes(0, y, c.w, row.data());
            for (uint8_t b : row)
                count += b != 0;
        }
        EXPECT_EQ(count, expectedCount) << c.w << " x " << c.h;
    }
}

// A start outside the clip rectangle, a wrong frame or a map of another size
// detect nothing and leave the map as it was.
TEST_F(FloodFillAreaDetector, unusableSetUpsDetectNothing) {
    struct TCase {
        TPoint start;
        int32_t frame;
        int32_t mapWidth;
        TRectangle clip;
    };
    // Cases: a start left of the picture, a start one past the right edge, frames 0 and 3 (only
    // 1..2 exist), a map one pixel too wide, and a start outside the clip (2, 2, 3, 3).
    const TCase cases[] = {
        {{-1, 0}, 1, kW, {}}, {{kW, 0}, 1, kW, {}},    {{0, 0}, 0, kW, {}},
        {{0, 0}, 3, kW, {}},  {{0, 0}, 1, kW + 1, {}}, {{0, 0}, 1, kW, TRectangle::fromValues(2, 2, 3, 3)},
    };
    for (const TCase& c : cases) {
        TBooleanMap target;
        target.resize(c.mapWidth, kH, false);
        // A bit set beforehand must survive: a rejected set-up leaves the map as it was, unlike a
        // run that goes ahead and rewrites the whole map.
        target.setValue(1, 1);
        TFloodFillAreaDetector detector;
        detector.setStartLayer(&layer(1));
        detector.setFrameIndex(c.frame);
        detector.setStartPosition(c.start);
        detector.setIsolate(true);
        detector.setMap(&target);
        detector.setClipRect(c.clip);
        EXPECT_TRUE(detector.process().isEmpty());
        EXPECT_TRUE(target.getValue(1, 1));
    }
}

// A Python with PIL, or empty.
std::string pythonWithPil() {
    // Tries the usual path first and then whatever python3 is found on the search path. The first
    // candidate that imports PIL.ImageDraw with exit code 0 is used.
    for (const std::string& candidate : {std::string("/usr/bin/python3"), qvtest::findProgram("python3")})
        if (!candidate.empty() && qvtest::runProgram(candidate, {"-c", "import PIL.ImageDraw"}) == 0)
            return candidate;
    return {};
}

class FloodFillAreaDetectorPeer : public qvtest::TScratchFolderTest {
protected:
    // The scratch folder, FFolder, holds the raw picture files passed to Python.
    FloodFillAreaDetectorPeer() : TScratchFolderTest("qv_floodpeer") {}
};

// On random pictures of four indexes the isolated search with tolerance 0
// marks exactly what PIL's 4-connected flood fill of a palette picture fills.
TEST_F(FloodFillAreaDetectorPeer, theIsolatedSearchMarksWhatPilFills) {
    const std::string python = pythonWithPil();
    // The test is skipped rather than failed when no such Python exists.
    if (python.empty()) GTEST_SKIP() << "no python3 with PIL (python3-pil)";
    // The script reads the picture, fills from the start with index 255 and
    // writes the result: mode "P", threshold 0, 4-connected.
    const std::string script = "import sys\n"
                               "from PIL import Image, ImageDraw\n"
                               "w, h, x, y = (int(v) for v in sys.argv[3:7])\n"
                               "image = Image.frombytes('P', (w, h), open(sys.argv[1], 'rb').read())\n"
                               "ImageDraw.floodfill(image, (x, y), 255, thresh=0)\n"
                               "open(sys.argv[2], 'wb').write(image.tobytes())\n";
    std::mt19937 rng(2026);
    for (int round = 0; round < 12; ++round) {
        // Sizes of 8..97 x 8..77.
        const int32_t w = 8 + int32_t(rng() % 90), h = 8 + int32_t(rng() % 70);
        TProject project;
        ASSERT_TRUE(project.getLayerStack().setDimensions(TPlaneTypeSet{kColor}, w, h, 1));
        TProjectLayer& layer = *project.getLayerStack().getActiveLayer();
        layer.setTransparentColor(-1);
        TFrame& frame = *layer.getFramePlanes()->getFrame(kColor, 1);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h));
        // Blobs rather than pure noise, so that areas are large and winding.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Diagonal bands of the four indexes, with about one pixel in seven replaced by a
                // random index.
                const uint8_t v = uint8_t((rng() % 7 == 0) ? rng() % 4 : ((x / 3 + y / 4 + round) % 4));
                pixels[size_t(y) * size_t(w) + size_t(x)] = v;
                frame.setPixel(x, y, v);
            }
        const int32_t sx = int32_t(rng() % w), sy = int32_t(rng() % h);
        const std::filesystem::path in = FFolder / "in.raw", out = FFolder / "out.raw";
        // One byte per pixel, row-major, as Image.frombytes reads it for mode "P".
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
        // With -c, sys.argv[1] and [2] are the in and out files and [3..6] are w, h, x, y, as the
        // script reads them.
        ASSERT_EQ(qvtest::runProgram(python, {"-c", script, in.string(), out.string(), std::to_string(w),
                                              std::to_string(h), std::to_string(sx), std::to_string(sy)}),
                  0);
        std::ifstream result(out, std::ios::binary);
        const std::vector<uint8_t> filled((std::istreambuf_iterator<char>(result)),
                                          std::istreambuf_iterator<char>());
        ASSERT_EQ(filled.size(), pixels.size());

        TBooleanMap map;
        ASSERT_TRUE(map.resize(w, h, false));
        TFloodFillAreaDetector detector;
        detector.setStartLayer(&layer);
        detector.setFrameIndex(1);
        detector.setStartPosition(TPoint{sx, sy});
        detector.setIsolate(true);
        detector.setMap(&map);
        detector.setPlanesToProcess(TPlaneTypeSet{kColor});
        detector.process();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(map.getValue(x, y), filled[size_t(y) * size_t(w) + size_t(x)] == 255)
                    << "round " << round << " pixel " << x << "," << y;
    }
}

// indexOf searches indexes 0..high for the value and answers the first hit, or -1.
TEST(FloodFillIndexOf, findsTheFirstWithinTheHighIndex) {
    const std::vector<int32_t> values{4, 7, 4, 9};
    EXPECT_EQ(indexOf(values, 3, 4), 0);
    // 9 sits at index 3, which is within the high index of 3.
    EXPECT_EQ(indexOf(values, 3, 9), 3);
    // With a high index of 2 the 9 at index 3 is not searched.
    EXPECT_EQ(indexOf(values, 2, 9), -1);
    EXPECT_EQ(indexOf({}, -1, 4), -1);
}

} // namespace qvtest_flood_detector

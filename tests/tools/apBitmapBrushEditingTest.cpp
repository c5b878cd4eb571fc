// The picture edits of the brush (outline, inner edges, shrink, mirror,
// single colour, colour swaps and remaps), each checked against a small
// model of the brush written from the rules alone, over random brushes with
// and without an alpha plane and with several frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "core/apGlobalDefinitions.h"
#include "core/apRectangle.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "tools/framework/apBitmapBrush.h"

using namespace qv;

namespace brusheditingtest {

namespace {

// Short names for the colour-index and alpha planes that every helper reads and writes.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// The model: frames of colour and (optionally) alpha bytes, row by row.
struct TModel {
    // Width, height and whether an alpha plane is present, which decides how opacity is read.
    int w = 0, h = 0;
    bool alpha = false;
    // Without alpha, pixels of this index count as transparent.
    uint8_t transparent = 0;
    // One vector per frame, holding w * h bytes row by row; alphaValues stays empty when alpha is
    // false.
    std::vector<std::vector<uint8_t>> color, alphaValues;

    // Positions outside the brush count as transparent, so the edges of the picture act as
    // transparent neighbours. With alpha, only a non-zero alpha byte makes a pixel opaque and its
    // colour is ignored.
    bool opaque(int f, int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const size_t i = size_t(y * w + x);
        return alpha ? alphaValues[size_t(f)][i] != 0 : color[size_t(f)][i] != transparent;
    }
    // Writable references with no bounds check; callers keep x and y inside the brush.
    uint8_t& c(int f, int x, int y) { return color[size_t(f)][size_t(y * w + x)]; }
    uint8_t& a(int f, int x, int y) { return alphaValues[size_t(f)][size_t(y * w + x)]; }
    int frames() const { return int(color.size()); }

    // Every colour byte is the transparent index and every alpha byte is 0, so a blank model is
    // fully transparent in both modes.
    static TModel blank(int w, int h, int frames, bool alpha, uint8_t transparent) {
        TModel m;
        m.w = w;
        m.h = h;
        m.alpha = alpha;
        m.transparent = transparent;
        m.color.assign(size_t(frames), std::vector<uint8_t>(size_t(w * h), transparent));
        if (alpha) m.alphaValues.assign(size_t(frames), std::vector<uint8_t>(size_t(w * h), 0));
        return m;
    }
};

TModel read(const TBitmapBrush& brush) {
    // Brush frames are numbered from 1 and model frames from 0, hence f + 1 below.
    TModel m = TModel::blank(brush.getWidth(), brush.getHeight(), brush.getFrameCount(),
                             brush.isAlphaEnabled(), brush.getTransparentColor());
    for (int f = 0; f < m.frames(); ++f)
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                m.c(f, x, y) = brush.getFrame(kColor, f + 1)->getPixel(x, y);
                if (m.alpha) m.a(f, x, y) = brush.getFrame(kAlpha, f + 1)->getPixel(x, y);
            }
    return m;
}

void write(const TModel& m, TBitmapBrush& brush) {
    // The alpha plane is requested only when the model has one, so the brush's plane set follows
    // the model.
    TPlaneTypeSet planes{kColor};
    if (m.alpha) planes.include(kAlpha);
    brush.setTransparentColor(m.transparent);
    // Resizing takes the frame count and planes as well, so the old contents are replaced before
    // every pixel is copied in.
    ASSERT_TRUE(brush.resize(m.w, m.h, m.frames(), planes));
    for (int f = 0; f < m.frames(); ++f)
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                brush.getFrame(kColor, f + 1)->setPixel(x, y, m.color[size_t(f)][size_t(y * m.w + x)]);
                if (m.alpha)
                    brush.getFrame(kAlpha, f + 1)
                        ->setPixel(x, y, m.alphaValues[size_t(f)][size_t(y * m.w + x)]);
            }
}

// Random brushes: sides 1 .. 12, 1 .. 3 frames, about half the pixels
// transparent; without alpha a few opaque pixels use other indexes.
TModel randomModel(std::mt19937& random, bool alpha) {
    // Indexes 0 .. 7 make colours often meet the transparent index; levels start at 1 so a drawn
    // alpha is never 0.
    std::uniform_int_distribution<int> side(1, 12), frames(1, 3), index(0, 7), level(1, 255);
    std::bernoulli_distribution clear(0.45);
    // One draw after the other: the order of a call's arguments is not fixed.
    const int width = side(random);
    const int height = side(random);
    const int frameCount = frames(random);
    const uint8_t transparent = uint8_t(index(random));
    TModel m = TModel::blank(width, height, frameCount, alpha, transparent);
    for (int f = 0; f < m.frames(); ++f)
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                uint8_t colour = uint8_t(index(random));
                if (alpha) {
                    m.c(f, x, y) = colour;
                    // With alpha, the colour is random everywhere and opacity comes only from the
                    // alpha byte, which is cleared 45 % of the time.
                    m.a(f, x, y) = clear(random) ? 0 : uint8_t(level(random));
                } else {
                    // Without alpha, 45 % of pixels get the transparent index; the rest may still
                    // hit it by chance, one draw in eight.
                    if (clear(random)) colour = m.transparent;
                    m.c(f, x, y) = colour;
                }
            }
    return m;
}

// The rules, one by one.
TModel modelOutline(const TModel& in, uint8_t colour, bool deleteOriginal, uint8_t outlineAlpha) {
    // The result is one pixel larger on each side, with the input copied in at offset (1,1).
    TModel out = TModel::blank(in.w + 2, in.h + 2, in.frames(), in.alpha, in.transparent);
    for (int f = 0; f < in.frames(); ++f) {
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                out.c(f, x + 1, y + 1) = in.color[size_t(f)][size_t(y * in.w + x)];
                if (in.alpha) out.a(f, x + 1, y + 1) = in.alphaValues[size_t(f)][size_t(y * in.w + x)];
            }
        // The neighbour tests read this frozen copy, so pixels made into outline earlier in the
        // same pass do not spread the line further.
        const TModel grown = out;
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                // A transparent pixel with at least one opaque neighbour left, right, above or
                // below; diagonal neighbours never count, so a single dot gets four side pixels
                // and no corners.
                const bool line =
                    !grown.opaque(f, x, y) && (grown.opaque(f, x - 1, y) || grown.opaque(f, x + 1, y) ||
                                               grown.opaque(f, x, y - 1) || grown.opaque(f, x, y + 1));
                if (line) {
                    out.c(f, x, y) = colour;
                    if (out.alpha) out.a(f, x, y) = outlineAlpha;
                } else if (deleteOriginal) {
                    out.c(f, x, y) = out.alpha ? colour : out.transparent;
                    if (out.alpha) out.a(f, x, y) = 0;
                }
            }
    }
    return out;
}

TModel modelInline(const TModel& in, uint8_t colour, bool eraseOthers, uint8_t edgeAlpha) {
    // Works in place on a copy of the same size; the brush does not grow.
    TModel out = in;
    for (int f = 0; f < in.frames(); ++f)
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                // An opaque pixel with a transparent neighbour on one of its four sides; since
                // outside counts as transparent, every opaque pixel on the brush border is an
                // edge.
                const bool edge = in.opaque(f, x, y) && (!in.opaque(f, x - 1, y) || !in.opaque(f, x + 1, y) ||
                                                         !in.opaque(f, x, y - 1) || !in.opaque(f, x, y + 1));
                if (edge) {
                    out.c(f, x, y) = colour;
                    if (out.alpha) out.a(f, x, y) = edgeAlpha;
                } else if (eraseOthers) {
                    out.c(f, x, y) = out.transparent;
                    if (out.alpha) out.a(f, x, y) = 0;
                }
            }
    return out;
}

TModel modelShrink(const TModel& in) {
    // Brushes narrower or lower than 3 come back unchanged.
    if (in.w < 3 || in.h < 3) return in;
    TModel out = TModel::blank(in.w - 2, in.h - 2, in.frames(), in.alpha, in.transparent);
    for (int f = 0; f < in.frames(); ++f)
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                const int ox = x + 1, oy = y + 1;
                // A pixel survives only when it and its four side neighbours are all opaque, and
                // it lands one step up and left. For example, a full 5 x 5 square becomes a full 3
                // x 3 square, and a one-row line becomes an empty brush two pixels smaller each
                // way.
                if (in.opaque(f, ox, oy) && in.opaque(f, ox - 1, oy) && in.opaque(f, ox + 1, oy) &&
                    in.opaque(f, ox, oy - 1) && in.opaque(f, ox, oy + 1)) {
                    out.c(f, x, y) = in.color[size_t(f)][size_t(oy * in.w + ox)];
                    if (in.alpha) out.a(f, x, y) = in.alphaValues[size_t(f)][size_t(oy * in.w + ox)];
                }
            }
    return out;
}

TModel modelMirror(const TModel& in, int direction) {
    TModel out = in;
    for (int f = 0; f < in.frames(); ++f)
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                // Direction 1 reverses each row, 0 reverses the rows' order, and any other value
                // copies the brush unchanged.
                const int sx = direction == 1 ? in.w - 1 - x : x;
                const int sy = direction == 0 ? in.h - 1 - y : y;
                out.c(f, x, y) = in.color[size_t(f)][size_t(sy * in.w + sx)];
                if (in.alpha) out.a(f, x, y) = in.alphaValues[size_t(f)][size_t(sy * in.w + sx)];
            }
    return out;
}

void expectSame(const TModel& actual, const TModel& expected, const std::string& what) {
    // Sizes, mode and transparent index come first, so a size mismatch is reported before the
    // pixel vectors are compared.
    ASSERT_EQ(actual.w, expected.w) << what;
    ASSERT_EQ(actual.h, expected.h) << what;
    ASSERT_EQ(actual.alpha, expected.alpha) << what;
    ASSERT_EQ(actual.transparent, expected.transparent) << what;
    // Comparing the outer vectors compares every frame at once, alpha planes included.
    ASSERT_EQ(actual.color, expected.color) << what;
    ASSERT_EQ(actual.alphaValues, expected.alphaValues) << what;
}

class BrushEditing : public ::testing::Test {
protected:
    // Shared UI values are created for every test and freed afterwards; the brush edits read the
    // current opacity from them.
    void SetUp() override { createSharedGlobalUIValues(); }
    void TearDown() override { freeSharedGlobalUIValues(); }
    // A fixed seed keeps the random brushes the same on every run.
    std::mt19937 random{5613};
};

} // namespace

TEST_F(BrushEditing, randomBrushesFollowTheRulesOfEveryEdit) {
    // Outline and edge colours range over all 256 indexes, not only the few the pixels use.
    std::uniform_int_distribution<int> index(0, 255);
    for (int round = 0; round < 300; ++round) {
        // Rounds alternate between brushes without and with an alpha plane.
        const bool alpha = round % 2 == 1;
        const TModel model = randomModel(random, alpha);
        const uint8_t colour = uint8_t(index(random));
        const std::string what = "round " + std::to_string(round);
        TBitmapBrush brush;
        for (const bool wipe : {false, true}) {
            // Each edit starts from a fresh copy of the model, so the edits do not stack.
            write(model, brush);
            ASSERT_TRUE(brush.addOutline(colour, wipe));
            // With the shared values as created, outline pixels are expected to get alpha 255.
            expectSame(read(brush), modelOutline(model, colour, wipe, 255), what + " outline");
            // An outline turns the brush into a picture brush.
            EXPECT_EQ(brush.getBrushType(), TBrushType::BtPicture);

            write(model, brush);
            brush.inlineEdges(colour, wipe);
            expectSame(read(brush), modelInline(model, colour, wipe, 255), what + " inline");
        }
        write(model, brush);
        ASSERT_TRUE(brush.shrink());
        expectSame(read(brush), modelShrink(model), what + " shrink");

        for (const uint8_t direction : {uint8_t(0), uint8_t(1)}) {
            write(model, brush);
            brush.mirror(direction);
            expectSame(read(brush), modelMirror(model, direction), what + " mirror");
            // Twice is the identity.
            brush.mirror(direction);
            expectSame(read(brush), model, what + " mirror twice");
        }
        write(model, brush);
        // A direction other than 0 or 1 leaves the brush as it is.
        brush.mirror(2);
        expectSame(read(brush), model, what + " mirror with another direction");
    }
}

TEST_F(BrushEditing, outlinesAndEdgesWithAlphaTakeTheCurrentOpacity) {
    getSharedGlobalUIValues()->opacity100 = 40;
    // 40 * 255 / 100 = 102, the alpha that outline and edge pixels must take at 40 % opacity.
    const uint8_t level = uint8_t(102); // 40 % of 255
    for (int round = 0; round < 40; ++round) {
        const TModel model = randomModel(random, true);
        TBitmapBrush brush;
        write(model, brush);
        ASSERT_TRUE(brush.addOutline(9, false));
        expectSame(read(brush), modelOutline(model, 9, false, level), "outline");
        write(model, brush);
        brush.inlineEdges(9, true);
        expectSame(read(brush), modelInline(model, 9, true, level), "inline");
    }
    // An opacity of 0 paints fully opaque lines.
    getSharedGlobalUIValues()->opacity100 = 0;
    // A single pixel of colour 4 at alpha 200.
    const TModel dot = [] {
        TModel m = TModel::blank(1, 1, 1, true, 0);
        m.color[0][0] = 4;
        m.alphaValues[0][0] = 200;
        return m;
    }();
    TBitmapBrush brush;
    write(dot, brush);
    ASSERT_TRUE(brush.addOutline(9, false));
    // (1,0) is the outline pixel above the dot in the 3 x 3 result; it gets 255, not the dot's
    // 200.
    EXPECT_EQ(brush.getFrame(kAlpha, 1)->getPixel(1, 0), 255);
}

// Wide brushes (odd widths, runs of 16 pixels and more, blobs and noise), each
// frame with colour tables of its own: every edit follows the rules, and
// every frame keeps its tables.
TModel wideModel(std::mt19937& random, bool alpha) {
    // Widths up to 75 reach well past a single row block; heights stay small so each round is
    // quick.
    std::uniform_int_distribution<int> width(1, 75), height(1, 21), frames(1, 3), index(0, 255);
    const int w = width(random);
    const int h = height(random);
    const int frameCount = frames(random);
    const uint8_t transparent = uint8_t(index(random));
    TModel m = TModel::blank(w, h, frameCount, alpha, transparent);
    for (int f = 0; f < frameCount; ++f) {
        // Solid blobs with a sprinkle of holes and dots.
        const int cx = int(random() % uint32_t(w)), cy = int(random() % uint32_t(h));
        const int r = 1 + int(random() % uint32_t(std::max(w, h)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool opaque = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                // One pixel in thirteen is flipped, making holes in the disc and dots outside it.
                if (random() % 13 == 0) opaque = !opaque;
                uint8_t colour = uint8_t(index(random));
                if (alpha) {
                    m.c(f, x, y) = colour;
                    // Opaque pixels get alpha 1 .. 255; the rest get 0.
                    m.a(f, x, y) = opaque ? uint8_t(1 + random() % 255) : 0;
                } else {
                    // A colour equal to the transparent index is moved up by one, which wraps 255
                    // to 0, so opacity comes only from the disc.
                    if (colour == transparent) colour = uint8_t(colour + 1);
                    m.c(f, x, y) = opaque ? colour : transparent;
                }
            }
    }
    return m;
}

// Copies the current or backup table of every frame, in frame order.
std::vector<TRGBTable8> frameTables(const TBitmapBrush& brush, TFrameContainerType plane, bool backup) {
    std::vector<TRGBTable8> tables;
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f) {
        const TFrame* frame = brush.getFrame(plane, f);
        tables.push_back(backup ? *frame->getBackupRgbTablePtr() : *frame->getRgbTablePtr());
    }
    return tables;
}

void giveFramesTablesOfTheirOwn(TBitmapBrush& brush, std::mt19937& random) {
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f) {
        // Two random tables per frame; the backup one is written first in the backup mode, then
        // the current one alone, so both kinds can be checked after each edit.
        TRGBTable8 current{}, backup{};
        for (size_t i = 0; i < current.size(); ++i) {
            current[i] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
            backup[i] = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        }
        TFrame* frame = brush.getFrame(kColor, f);
        frame->setPalette(backup, TFramePaletteStorageMode::fpsOverrideBackup);
        frame->setPalette(current, TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    }
}

// The smallest rectangle holding every opaque pixel of every frame, each
// frame cut to it; a brush without an opaque pixel stays.
TModel modelTrim(const TModel& in) {
    // The bounds start reversed, so the first opaque pixel sets all four of them; right stays -1
    // only when no frame has an opaque pixel.
    int left = in.w, right = -1, top = in.h, bottom = -1;
    for (int f = 0; f < in.frames(); ++f)
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x)
                if (in.opaque(f, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    // The bounds are the union over all frames: opaque pixels at (2,1) in one frame and (5,3) in
    // another give a 4 x 3 brush starting at (2,1).
    if (right < 0) return in;
    TModel out = TModel::blank(right - left + 1, bottom - top + 1, in.frames(), in.alpha, in.transparent);
    for (int f = 0; f < in.frames(); ++f)
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                out.c(f, x, y) = in.color[size_t(f)][size_t((y + top) * in.w + x + left)];
                if (in.alpha) out.a(f, x, y) = in.alphaValues[size_t(f)][size_t((y + top) * in.w + x + left)];
            }
    return out;
}

TEST_F(BrushEditing, wideBrushesFollowTheRulesAndEveryFrameKeepsItsColourTables) {
    std::uniform_int_distribution<int> index(0, 255);
    for (int round = 0; round < 200; ++round) {
        const bool alpha = round % 2 == 1;
        const TModel model = wideModel(random, alpha);
        const uint8_t colour = uint8_t(index(random));
        const std::string what = "wide round " + std::to_string(round) + " (" + std::to_string(model.w) +
                                 " x " + std::to_string(model.h) + ")";
        TBitmapBrush brush;
        write(model, brush);
        giveFramesTablesOfTheirOwn(brush, random);
        const auto tables = frameTables(brush, kColor, false);
        const auto backups = frameTables(brush, kColor, true);
        // After an edit, every frame's current and backup tables must equal those recorded before
        // it.
        const auto keepTables = [&](const std::string& edit) {
            EXPECT_EQ(frameTables(brush, kColor, false), tables) << what << " " << edit;
            EXPECT_EQ(frameTables(brush, kColor, true), backups) << what << " " << edit;
        };
        // Rewrites the pixels and puts back both tables of every frame, so each edit starts from
        // the same pixels and tables.
        const auto fresh = [&] {
            write(model, brush);
            for (int32_t f = 1; f <= brush.getFrameCount(); ++f) {
                TFrame* frame = brush.getFrame(kColor, f);
                frame->setPalette(backups[size_t(f - 1)], TFramePaletteStorageMode::fpsOverrideBackup);
                frame->setPalette(tables[size_t(f - 1)], TFramePaletteStorageMode::fpsOnlyWriteCurrent);
            }
        };
        for (const bool wipe : {false, true}) {
            fresh();
            ASSERT_TRUE(brush.addOutline(colour, wipe));
            expectSame(read(brush), modelOutline(model, colour, wipe, 255), what + " outline");
            keepTables("outline");
        }
        fresh();
        ASSERT_TRUE(brush.shrink());
        expectSame(read(brush), modelShrink(model), what + " shrink");
        // Tables are checked only when the brush is large enough to be shrunk.
        if (model.w >= 3 && model.h >= 3) keepTables("shrink");
        for (const uint8_t direction : {uint8_t(0), uint8_t(1)}) {
            fresh();
            brush.mirror(direction);
            expectSame(read(brush), modelMirror(model, direction), what + " mirror");
            keepTables("mirror");
        }
        fresh();
        // The brush is made a text brush first, to check that trimming keeps that type.
        brush.setBrushType(TBrushType::BtText);
        brush.trim();
        const TModel trimmed = modelTrim(model);
        expectSame(read(brush), trimmed, what + " trim");
        keepTables("trim");
        EXPECT_EQ(brush.getBrushType(), TBrushType::BtText) << what;
        // The unscaled size follows the trimmed width and height.
        EXPECT_EQ(brush.getUnscaledSize(), (TPoint{trimmed.w, trimmed.h})) << what;
    }
}

// The cases a user meets first, on brushes of three frames.
TEST_F(BrushEditing, smallCasesOnThreeFrameBrushes) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
        // The dot has colour 5, 6 or 7 depending on the frame, so each frame can be told apart.
        TModel dot = TModel::blank(1, 1, 3, alpha, 0);
        for (int f = 0; f < 3; ++f) {
            dot.c(f, 0, 0) = uint8_t(5 + f);
            if (alpha) dot.a(f, 0, 0) = 255;
        }
        TBitmapBrush brush;
        // A dot gets its four side pixels; the corners stay transparent.
        write(dot, brush);
        // Without wiping, the dot stays at the centre of the 3 x 3 result with its own colour.
        ASSERT_TRUE(brush.addOutline(9, false));
        TModel out = read(brush);
        ASSERT_EQ(out.w, 3);
        ASSERT_EQ(out.h, 3);
        for (int f = 0; f < 3; ++f) {
            for (const auto& [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{2, 1}, std::pair{1, 2}}) {
                EXPECT_EQ(out.c(f, x, y), 9);
                EXPECT_TRUE(out.opaque(f, x, y));
            }
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 2}, std::pair{2, 2}})
                EXPECT_FALSE(out.opaque(f, x, y));
            EXPECT_EQ(out.c(f, 1, 1), 5 + f);
            EXPECT_TRUE(out.opaque(f, 1, 1));
        }
        write(dot, brush);
        // With wiping, the centre dot is cleared and only the four side pixels stay.
        ASSERT_TRUE(brush.addOutline(9, true));
        out = read(brush);
        for (int f = 0; f < 3; ++f)
            EXPECT_FALSE(out.opaque(f, 1, 1));

        // A fully transparent brush only grows.
        write(TModel::blank(4, 2, 3, alpha, 0), brush);
        ASSERT_TRUE(brush.addOutline(9, false));
        expectSame(read(brush), TModel::blank(6, 4, 3, alpha, 0), "transparent outline");

        // 3 x 3 opaque: the eight border pixels recoloured, the centre kept or wiped.
        TModel square = TModel::blank(3, 3, 3, alpha, 0);
        for (int f = 0; f < 3; ++f)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    square.c(f, x, y) = 6;
                    if (alpha) square.a(f, x, y) = 255;
                }
        write(square, brush);
        // All eight border pixels touch the outside and become edges; the centre has four opaque
        // neighbours and keeps colour 6.
        brush.inlineEdges(11, false);
        out = read(brush);
        for (int f = 0; f < 3; ++f)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(out.c(f, x, y), x == 1 && y == 1 ? 6 : 11);
        write(square, brush);
        // Erasing the others clears the only non-edge pixel, the centre.
        brush.inlineEdges(11, true);
        out = read(brush);
        for (int f = 0; f < 3; ++f)
            EXPECT_FALSE(out.opaque(f, 1, 1));

        // Shrink: 5 x 5 square, a one-pixel line, and 2 x 9 left alone.
        TModel five = TModel::blank(5, 5, 3, alpha, 0);
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 25; ++i) {
                five.color[size_t(f)][size_t(i)] = 6;
                if (alpha) five.alphaValues[size_t(f)][size_t(i)] = 255;
            }
        write(five, brush);
        ASSERT_TRUE(brush.shrink());
        out = read(brush);
        ASSERT_EQ(out.w, 3);
        for (int f = 0; f < 3; ++f)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_TRUE(out.opaque(f, x, y));
        // Every pixel of the middle row has transparent pixels above and below, so shrinking
        // leaves an empty 5 x 3 brush.
        TModel line = TModel::blank(7, 5, 3, alpha, 0);
        for (int f = 0; f < 3; ++f)
            for (int x = 0; x < 7; ++x) {
                line.c(f, x, 2) = 6;
                if (alpha) line.a(f, x, 2) = 255;
            }
        write(line, brush);
        ASSERT_TRUE(brush.shrink());
        expectSame(read(brush), TModel::blank(5, 3, 3, alpha, 0), "shrunk line");
        // Only 2 pixels wide, so shrinking leaves it as it is, its single pixel of alpha 80
        // included.
        TModel narrow = TModel::blank(2, 9, 3, alpha, 0);
        narrow.c(1, 1, 4) = 6;
        if (alpha) narrow.a(1, 1, 4) = 80;
        write(narrow, brush);
        ASSERT_TRUE(brush.shrink());
        expectSame(read(brush), narrow, "2 x 9");
    }
}

TEST_F(BrushEditing, mirrorReversesRowsAndKeepsTheMiddle) {
    // With an odd length the middle pixel stays in place in both directions.
    TModel row = TModel::blank(3, 1, 1, false, 0);
    row.color[0] = {1, 2, 3};
    TBitmapBrush brush;
    write(row, brush);
    brush.mirror(1);
    EXPECT_EQ(read(brush).color[0], (std::vector<uint8_t>{3, 2, 1}));
    row = TModel::blank(1, 3, 1, false, 0);
    row.color[0] = {1, 2, 3};
    write(row, brush);
    brush.mirror(0);
    EXPECT_EQ(read(brush).color[0], (std::vector<uint8_t>{3, 2, 1}));
}

TEST_F(BrushEditing, singleColourPaintsEveryOpaquePixelInTheBrushColourExceptShapes) {
    for (int round = 0; round < 40; ++round) {
        const TModel model = randomModel(random, round % 2 == 1);
        TBitmapBrush brush;
        write(model, brush);
        // Starts as a picture brush; the result must become a text brush.
        brush.setBrushType(TBrushType::BtPicture);
        brush.turnSingleColored();
        TModel expected = model;
        for (int f = 0; f < model.frames(); ++f)
            for (int y = 0; y < model.h; ++y)
                for (int x = 0; x < model.w; ++x)
                    if (model.opaque(f, x, y)) expected.c(f, x, y) = brush.getColor();
        expectSame(read(brush), expected, "single colour");
        EXPECT_EQ(brush.getBrushType(), TBrushType::BtText);
    }
    TBitmapBrush oval;
    // An oval brush made by the brush itself is left unchanged and keeps its type.
    ASSERT_TRUE(oval.createCircle(7, 5));
    const TModel before = read(oval);
    oval.turnSingleColored();
    expectSame(read(oval), before, "oval");
    EXPECT_EQ(oval.getBrushType(), TBrushType::BtOval);
}

TEST_F(BrushEditing, colourSwapsAndRemapsMovePixelsByTheirTables) {
    std::uniform_int_distribution<int> index(0, 255);
    for (int round = 0; round < 60; ++round) {
        const TModel model = randomModel(random, false);
        TBitmapBrush brush;
        write(model, brush);
        // Both indexes lie in 0 .. 7, the range the pixels use; when a equals b, nothing changes.
        const uint8_t a = uint8_t(index(random) % 8), b = uint8_t(index(random) % 8);
        brush.swapColors(a, b);
        TModel expected = model;
        for (auto& frame : expected.color)
            for (uint8_t& p : frame)
                p = p == a ? b : p == b ? a : p;
        expectSame(read(brush), expected, "swap");
        brush.swapColors(a, b);
        expectSame(read(brush), model, "swap twice");

        // A random table; -1 keeps the index.
        TIntArray8 table;
        for (int32_t& entry : table)
            entry = index(random) % 5 == 0 ? -1 : index(random);
        const TRGBTable8 palette = getDefaultPalette();
        brush.remapColors(table, palette);
        expected = model;
        for (auto& frame : expected.color)
            for (uint8_t& p : frame)
                if (table[p] >= 0) p = uint8_t(table[p]);
        // The transparent index is remapped like the pixels, unless its entry is -1.
        if (table[model.transparent] >= 0) expected.transparent = uint8_t(table[model.transparent]);
        expectSame(read(brush), expected, "remap table");
        // Remapping with a palette installs that palette as frame 1's current table.
        EXPECT_EQ(*brush.getFrame(kColor, 1)->getRgbTablePtr(), palette);
    }
    // A table of the same colours in another order: every pixel but the
    // transparent ones moves to where its colour went.
    {
        TBitmapBrush brush;
        const TModel model = randomModel(random, false);
        write(model, brush);
        TRGBTable8 distinct{};
        // Red equals the index, so all 256 entries differ and each colour can be found again by
        // value.
        for (int i = 0; i < 256; ++i)
            distinct[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 255), 0};
        for (int f = 1; f <= brush.getFrameCount(); ++f)
            brush.getFrame(kColor, f)->setPalette(distinct, TFramePaletteStorageMode::fpsOverrideBackup);
        // Every colour but the transparent one moves; none lands on the
        // transparent index, which the remapping keeps free.
        std::vector<int> others;
        // The 255 indexes other than the transparent one.
        for (int i = 0; i < 256; ++i)
            if (i != model.transparent) others.push_back(i);
        std::vector<int> moved(256);
        moved[model.transparent] = model.transparent;
        for (size_t k = 0; k < others.size(); ++k)
            moved[size_t(others[k])] = others[(k * 101 + 7) % others.size()];
        TRGBTable8 permuted{};
        for (int i = 0; i < 256; ++i)
            permuted[size_t(moved[size_t(i)])] = distinct[size_t(i)];
        // Given only the new table, remapping moves each pixel to the index where its colour now
        // sits.
        brush.remapColors(permuted);
        TModel expected = model;
        for (auto& frame : expected.color)
            for (uint8_t& p : frame)
                if (p != model.transparent) p = uint8_t(moved[p]);
        expectSame(read(brush), expected, "remap to a permuted table");
    }
    // -1 at the transparent index keeps it.
    TBitmapBrush brush;
    write(TModel::blank(2, 2, 1, false, 7), brush);
    TIntArray8 table;
    table.fill(3);
    // Every index maps to 3 except the transparent index 7, which is kept.
    table[7] = -1;
    brush.remapColors(table, getDefaultPalette());
    EXPECT_EQ(brush.getTransparentColor(), 7);
}

// The outline, shrink and trim run on rows of 32 bytes where the processor
// has AVX2 and on portable rows of 16 bytes otherwise; both must give what
// the rules give. Widths from 1 to beyond several row blocks (so that the
// last block of a row overlaps the one before it), shapes from empty to
// full, and brushes whose few opaque pixels lie anywhere in any frame, so
// that every bound of the trim comes from a different frame.
TModel rowBlockModel(std::mt19937& random, bool alpha) {
    // Widths 1 .. 140 cover one partial block up to several full blocks plus an overlapping last
    // one; kind picks noise, nearly full, a few dots or empty.
    std::uniform_int_distribution<int> width(1, 140), height(1, 9), frames(1, 4), index(0, 255), kind(0, 3);
    const int w = width(random);
    const int h = height(random);
    const int frameCount = frames(random);
    const uint8_t transparent = uint8_t(index(random));
    const int shape = kind(random);
    TModel m = TModel::blank(w, h, frameCount, alpha, transparent);
    for (int f = 0; f < frameCount; ++f) {
        // One to three spots per frame, drawn anew for each frame; two may coincide.
        const int dots = 1 + int(random() % 3);
        std::vector<std::pair<int, int>> spots;
        for (int d = 0; d < dots; ++d)
            spots.emplace_back(int(random() % uint32_t(w)), int(random() % uint32_t(h)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool opaque = false;
                switch (shape) {
                case 0: // noise
                    // About two pixels in three are opaque.
                    opaque = random() % 3 != 0;
                    break;
                case 1: // full, with a few holes
                    // One pixel in seventeen becomes a hole.
                    opaque = random() % 17 != 0;
                    break;
                case 2: // a few dots
                    opaque = std::find(spots.begin(), spots.end(), std::pair{x, y}) != spots.end();
                    break;
                default: // empty
                    break;
                }
                uint8_t colour = uint8_t(index(random));
                if (alpha) {
                    m.c(f, x, y) = colour;
                    m.a(f, x, y) = opaque ? uint8_t(1 + random() % 255) : 0;
                } else {
                    // As in wideModel, a colour equal to the transparent index is moved up by one,
                    // so only the shape decides opacity.
                    if (colour == transparent) colour = uint8_t(colour + 1);
                    m.c(f, x, y) = opaque ? colour : transparent;
                }
            }
    }
    return m;
}

class BrushEditingRows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        createSharedGlobalUIValues();
        // The parameter switches the brush edits between wide rows (true) and portable rows
        // (false) for this test.
        TBitmapBrush::setWideEditingRows(GetParam());
    }
    void TearDown() override {
        // The switch is static on the class, so it is set back to true after each test.
        TBitmapBrush::setWideEditingRows(true);
        freeSharedGlobalUIValues();
    }
    std::mt19937 random{5657};
};

TEST_P(BrushEditingRows, outlineShrinkAndTrimFollowTheRulesOnEveryRowWidth) {
    std::uniform_int_distribution<int> index(0, 255);
    for (int round = 0; round < 400; ++round) {
        const bool alpha = round % 2 == 1;
        const TModel model = rowBlockModel(random, alpha);
        const uint8_t colour = uint8_t(index(random));
        const std::string what = "round " + std::to_string(round) + " (" + std::to_string(model.w) + " x " +
                                 std::to_string(model.h) + " x " + std::to_string(model.frames()) + ")";
        TBitmapBrush brush;
        for (const bool wipe : {false, true}) {
            write(model, brush);
            ASSERT_TRUE(brush.addOutline(colour, wipe));
            expectSame(read(brush), modelOutline(model, colour, wipe, 255), what + " outline");
        }
        write(model, brush);
        ASSERT_TRUE(brush.shrink());
        expectSame(read(brush), modelShrink(model), what + " shrink");
        write(model, brush);
        // Trim is checked here without changing the brush type first.
        brush.trim();
        expectSame(read(brush), modelTrim(model), what + " trim");
    }
}

// Runs the suite once with each row width, false and true.
INSTANTIATE_TEST_SUITE_P(WideAndPortableRows, BrushEditingRows, ::testing::Bool());

} // namespace brusheditingtest

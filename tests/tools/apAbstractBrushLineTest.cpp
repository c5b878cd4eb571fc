/*
 * Tests how TStraightBrushLine turns a segment into brush dabs. It is tested against
 * TRecordingDrawHandler, which paints each dab as a block into its own 32x32 frames and records
 * the dab's position, brush frame, colour and scaling call. A stroke runs prepare, then draw, then
 * finish. The tests cover dot order and counts, stepping of an animated brush's frames, pen
 * pressure, snap-grid de-duplication through TDotRecorder, frame-switch callbacks, dotting modes,
 * pixel-perfect filtering across segments, and how autonomous and individual modes restore or
 * leave the brush colour and the gradient cycle index. Expected dots come from lineDots, which
 * runs a plain TLine with the same settings.
 */
#include "tools/apAbstractBrushLine.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "core/apBooleanMap.h"
#include "core/apLine.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "tools/apPixelPerfectDrawProcessor.h"
#include "tools/framework/apBitmapBrush.h"
#include "core/apGrid.h"
#include "tools/framework/apInputUtils.h"
#include "tools/framework/apPenPressureTranslator.h"

using qv::TAbstractBrushLine;
using qv::TBitmapBrush;
using qv::TDotMode;
using qv::TDotRecorder;
using qv::TFrame;
using qv::TFrameContainerType;
using qv::TPoint;
using qv::TRectangle;
using qv::TStraightBrushLine;

namespace {

using TPoints = std::vector<TPoint>;
// The canvas and its backup start filled with kBackup and dabs paint kStroke, so a pixel restored
// from the backup can be told apart from a painted one.
constexpr uint8_t kBackup = 4;
constexpr uint8_t kStroke = 250;
constexpr int32_t kCanvas = 32;

// Paints each dab as a brush-sized block of kStroke into its own frames and
// records everything the line asks of it.
class TRecordingDrawHandler : public qv::IBrushLineDrawHandler {
public:
    // The brush is indexed-colour, with kStroke as its colour and 0 as its transparent colour.
    // Both frames are filled identically, so the backup matches the canvas as it was before the
    // stroke. FMap marks painted pixels and is also handed to the pixel-perfect processor.
    explicit TRecordingDrawHandler(int32_t brushWidth = 1, int32_t brushHeight = 1, int32_t frames = 1) {
        FBrush.resize(brushWidth, brushHeight, frames, {TFrameContainerType::fctIndexedColor});
        FBrush.setColors(kStroke, 0);
        for (TFrame* f : {&FColor, &FColorBackup}) {
            f->resize(kCanvas, kCanvas);
            for (int32_t y = 0; y < kCanvas; ++y)
                for (int32_t x = 0; x < kCanvas; ++x)
                    f->setPixel(x, y, kBackup);
        }
        FMap.resize(kCanvas, kCanvas, false);
    }

    TBitmapBrush* getBrush() const override { return &FBrush; }
    // Position, brush frame and colour are recorded before painting, so they show the brush state
    // at the moment of each dab. The block grows right and down from pos by the brush size, and
    // the returned rectangle covers exactly that block.
    TRectangle paintBrush(TPoint pos) override {
        FDabs.push_back(pos);
        FDabFrames.push_back(FBrush.getCurrentFrameIndex());
        FDabColors.push_back(FBrush.getColor());
        const TRectangle area = TRectangle::fromValues(pos.x, pos.y, FBrush.getWidth(), FBrush.getHeight());
        for (int32_t y = pos.y; y < pos.y + FBrush.getHeight(); ++y)
            for (int32_t x = pos.x; x < pos.x + FBrush.getWidth(); ++x) {
                FColor.setPixel(x, y, kStroke);
                FMap.setValue(x, y);
            }
        return area;
    }
    void finalizeStroke() override { ++FFinalizeCount; }
    // Like the colour-cycle mode: each counted dot gets its own colour.
    void applyStrokeScalingOperations(int32_t dotIdx, int32_t dotCount) override {
        FScaling.emplace_back(dotIdx, dotCount);
        FBrush.setColors(static_cast<uint8_t>(10 + dotIdx), FBrush.getTransparentColor());
    }
    TFrame* getProjectColorFrame() const override { return &FColor; }
    TFrame* getProjectAlphaFrame() const override { return nullptr; }
    const TFrame* getProjectColorBackupFrame() const override { return &FColorBackup; }
    const TFrame* getProjectAlphaBackupFrame() const override { return nullptr; }

    // These are mutable because the const getters hand out non-const pointers to them.
    mutable TBitmapBrush FBrush;
    mutable TFrame FColor;
    TFrame FColorBackup;
    qv::TBooleanMap FMap;
    TPoints FDabs;
    std::vector<int32_t> FDabFrames;
    std::vector<int> FDabColors;
    std::vector<std::pair<int32_t, int32_t>> FScaling;
    int FFinalizeCount = 0;
};

// Builds the reference dot sequence: it runs TLine with the given settings and collects the
// coordinates in visiting order.
TPoints lineDots(TPoint a, TPoint b, const qv::TLineSettings& settings = {}) {
    qv::TLine line(a, b);
    line.setLineSettings(settings);
    TPoints dots;
    line.process([&dots](int32_t x, int32_t y, const qv::TLine&, int32_t) { dots.push_back({x, y}); });
    return dots;
}

// Runs one full stroke cycle. The tests that need to look between steps call prepare, draw and
// finish themselves.
void drawLine(TStraightBrushLine& line, TPoint a, TPoint b) {
    line.prepare();
    line.draw(a, b);
    line.finish();
}

// recordDot returns true only the first time a position is seen. (3,4) and (4,3) count as
// different positions.
TEST(TDotRecorder, recordsEachPositionOnce) {
    TDotRecorder recorder;
    EXPECT_TRUE(recorder.recordDot(TPoint{3, 4}));
    EXPECT_FALSE(recorder.recordDot(3, 4));
    EXPECT_TRUE(recorder.recordDot(4, 3));
    EXPECT_TRUE(recorder.isRecorded(3, 4));
    EXPECT_FALSE(recorder.isRecorded(5, 5));
}

// Positions far apart or on either side of zero never share a key, so no
// dot is skipped for another's sake.
TEST(TDotRecorder, distinctPositionsNeverCollide) {
    // Each pair differs by 65536 in one or both coordinates, or sits on opposite sides of zero,
    // for example -1 and 65535. Both dots must be accepted and their keys must differ.
    const TPoint pairs[][2] = {
        {{0, 0}, {65536, 0}},  {{0, 0}, {0, 65536}},     {{-1, 0}, {65535, 0}},
        {{0, -1}, {0, 65535}}, {{1, 2}, {65537, 65538}}, {{-70000, 5}, {-4464, 5}},
    };
    for (const auto& pair : pairs) {
        TDotRecorder recorder;
        EXPECT_TRUE(recorder.recordDot(pair[0]));
        EXPECT_TRUE(recorder.recordDot(pair[1])) << pair[1].x << "," << pair[1].y;
        EXPECT_NE(TDotRecorder::makeKey(pair[0].x, pair[0].y), TDotRecorder::makeKey(pair[1].x, pair[1].y));
    }
}

// Pins the defaults: continuous dotting, autonomous mode, no callbacks, no snap grid and no
// pixel-perfect processor.
TEST(TStraightBrushLine, constructedContinuousAndAutonomous) {
    TStraightBrushLine line;
    EXPECT_EQ(line.getLineSettings().dottingSettings.mode, TDotMode::DContinous);
    EXPECT_EQ(line.getProcessingMode(), TAbstractBrushLine::TProcessingMode::pmAutonomous);
    EXPECT_FALSE(line.getOnFrameSwitch());
    EXPECT_FALSE(line.getOnBeforeDotPlacement());
    EXPECT_EQ(line.getSnapGrid(), nullptr);
    EXPECT_EQ(line.getPixelPerfectDrawProcessor(), nullptr);
}

TEST(TStraightBrushLine, paintsTheLineDotsInOrderWithIndexAndCount) {
    const TPoint ends[][2] = {{{0, 0}, {5, 2}}, {{7, 9}, {2, 1}}, {{3, 3}, {3, 12}}, {{1, 8}, {8, 1}}};
    for (const auto& e : ends) {
        TRecordingDrawHandler handler;
        TStraightBrushLine line;
        line.setPaintModeDrawHandler(&handler);
        drawLine(line, e[0], e[1]);
        const TPoints expected = lineDots(e[0], e[1]);
        EXPECT_EQ(handler.FDabs, expected);
        // The dot count is the larger axis distance plus one. For example, (0,0) to (5,2) gives 6
        // and (1,8) to (8,1) gives 8. Each dot gets exactly one scaling call with its index and
        // this count.
        const int32_t count = std::max(std::abs(e[1].x - e[0].x), std::abs(e[1].y - e[0].y)) + 1;
        ASSERT_EQ(handler.FScaling.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(handler.FScaling[i], std::make_pair(int32_t(i), count));
        EXPECT_EQ(handler.FFinalizeCount, 1);
    }
}

// A single dot is reported with index 0 of 1. Frame stepping skips the last dot, so the 4-frame
// brush stays on frame 1.
TEST(TStraightBrushLine, equalEndsGiveOneDotAndKeepTheAnimatedBrushFrame) {
    TRecordingDrawHandler handler(1, 1, 4);
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    drawLine(line, {6, 6}, {6, 6});
    EXPECT_EQ(handler.FDabs, (TPoints{{6, 6}}));
    EXPECT_EQ(handler.FScaling, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
    EXPECT_EQ(handler.FBrush.getCurrentFrameIndex(), 1);
}

TEST(TStraightBrushLine, animatedBrushStepsAfterEveryDotButTheLast) {
    TRecordingDrawHandler handler(1, 1, 4);
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    drawLine(line, {0, 0}, {5, 0});
    // Six dots on a 4-frame brush use frames 1, 2, 3, 4 and then wrap to 1, 2. No step follows the
    // last dot, so the brush ends on frame 2.
    EXPECT_EQ(handler.FDabFrames, (std::vector<int32_t>{1, 2, 3, 4, 1, 2}));
    EXPECT_EQ(handler.FBrush.getCurrentFrameIndex(), 2);
}

// While the pen pressure picks the frame of the animated brush, the line
// leaves the frame alone.
TEST(TStraightBrushLine, penPressureDrivenFrameIsNotStepped) {
    // The global presets are saved here and restored at the end of the test, so later tests are
    // unaffected. A pen sample with pressure 0.5 and the tip down is fed to the tablet and to the
    // translator before drawing.
    qv::TPenTabletSettings saved = qv::appPresets.penTabletSettings;
    qv::appPresets.penTabletSettings.animBrushPressureSetting = {true, 1, 4};
    qv::TInputUtils::createDrawingTablet();
    bool toolTakesPressure = true;
    qv::TPenPressureTranslator::setActiveToolPressureQuery(
        [&toolTakesPressure] { return toolTakesPressure; });
    qv::TPenSample sample;
    sample.pressure = 0.5;
    sample.tip = true;
    static_cast<qv::TDrawingTabletQt&>(*qv::TInputUtils::getDrawingTablet()).processPenSample(sample);
    qv::TPenPressureTranslator translator;
    translator.processPressureReport(0.5);

    TRecordingDrawHandler handler(1, 1, 4);
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.setPenPressureTranslator(&translator);
    drawLine(line, {0, 0}, {3, 0});
    // The frame stays at 1 for every dot, because pressure, not the line, picks it.
    EXPECT_EQ(handler.FDabFrames, (std::vector<int32_t>{1, 1, 1, 1}));

    // A tool that takes no pressure leaves the frame to the brush's playback.
    toolTakesPressure = false;
    TRecordingDrawHandler handler2(1, 1, 4);
    line.setPaintModeDrawHandler(&handler2);
    drawLine(line, {0, 0}, {3, 0});
    EXPECT_EQ(handler2.FDabFrames, (std::vector<int32_t>{1, 2, 3, 4}));

    qv::TPenPressureTranslator::setActiveToolPressureQuery(nullptr);
    qv::TInputUtils::freeDrawingTablet();
    qv::appPresets.penTabletSettings = saved;
}

// The 4x4 grid snaps the ten dots from x 0 to 9 onto fewer positions. The line must paint each
// snapped position once, in the order it first appears. hasDotRecorder is true only between
// prepare and finish here, while a snap grid is set.
TEST(TStraightBrushLine, snapGridPaintsEachSnappedPositionOnce) {
    qv::TGrid grid;
    grid.setWidth(4);
    grid.setHeight(4);
    TRecordingDrawHandler handler(1, 1, 8);
    int frameSwitches = 0;
    std::vector<std::pair<int32_t, int32_t>> before;
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.setSnapGrid(&grid);
    line.setAnimPainting(true);
    line.setOnFrameSwitch([&frameSwitches] { ++frameSwitches; });
    line.setOnBeforeDotPlacement([&before](int32_t i, int32_t n) { before.emplace_back(i, n); });
    line.prepare();
    EXPECT_TRUE(line.hasDotRecorder());
    line.draw({0, 0}, {9, 0});
    line.finish();
    EXPECT_FALSE(line.hasDotRecorder());

    TPoints expected;
    std::set<std::pair<int32_t, int32_t>> seen;
    for (TPoint p : lineDots({0, 0}, {9, 0})) {
        const TPoint s = grid.getSnapPosition(p, 1, 1);
        // Keeps only the first occurrence of each snapped position, which mirrors the line's
        // de-duplication.
        if (seen.insert({s.x, s.y}).second) expected.push_back(s);
    }
    ASSERT_LT(expected.size(), 10u);
    EXPECT_EQ(handler.FDabs, expected);
    // Skipped dots switch no frame and step no brush frame, but each dot is
    // announced before placement.
    EXPECT_EQ(frameSwitches, static_cast<int>(expected.size()));
    EXPECT_EQ(handler.FBrush.getCurrentFrameIndex(), 1 + static_cast<int32_t>(expected.size()));
    // All ten raw dots are announced before placement, including the ones later skipped as
    // duplicates.
    EXPECT_EQ(before.size(), 10u);
    EXPECT_EQ(handler.FScaling.size(), expected.size());
}

// With no snap grid, prepare creates no dot recorder, so a position that repeats is painted twice.
TEST(TStraightBrushLine, withoutSnapGridRepeatedPositionsArePaintedAgain) {
    TRecordingDrawHandler handler;
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.prepare();
    EXPECT_FALSE(line.hasDotRecorder());
    line.processDot({2, 2}, 0, 2);
    line.processDot({2, 2}, 1, 2);
    line.finish();
    EXPECT_EQ(handler.FDabs, (TPoints{{2, 2}, {2, 2}}));
}

// Without prepare there is no recorder even though a grid is set, so both dots are painted.
// Calling finish twice in a row must not fail.
TEST(TStraightBrushLine, withoutPrepareThereIsNoDeDuplicationAndFinishIsHarmless) {
    qv::TGrid grid;
    TRecordingDrawHandler handler;
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.setSnapGrid(&grid);
    line.processDot({2, 2}, 0, 2);
    line.processDot({2, 2}, 1, 2);
    EXPECT_EQ(handler.FDabs.size(), 2u);
    line.finish();
    line.finish();
}

// From (0,0) to (3,3) the line has 4 dots. The frame-switch callback fires once per dot only when
// animation painting is on.
TEST(TStraightBrushLine, frameSwitchOnlyWhileAnimationPainting) {
    for (bool animPainting : {false, true}) {
        TRecordingDrawHandler handler;
        int switches = 0;
        TStraightBrushLine line;
        line.setPaintModeDrawHandler(&handler);
        line.setAnimPainting(animPainting);
        line.setOnFrameSwitch([&switches] { ++switches; });
        drawLine(line, {0, 0}, {3, 3});
        EXPECT_EQ(switches, animPainting ? 4 : 0);
    }
}

// Whatever the dotting mode, the count passed to scaling is the full line length: 11 for x 0 to
// 10. With three dots, n-dots mode gives both ends and the midpoint, (5,0).
TEST(TStraightBrushLine, dottingModesDeliverTheLinesDots) {
    qv::TLineSettings nDots;
    nDots.dottingSettings.mode = TDotMode::DNDots;
    nDots.dottingSettings.n = 3;
    qv::TLineSettings nth;
    nth.dottingSettings.mode = TDotMode::DNthPixel;
    nth.dottingSettings.n = 4;
    for (const qv::TLineSettings& settings : {nDots, nth}) {
        TRecordingDrawHandler handler;
        TStraightBrushLine line;
        line.setPaintModeDrawHandler(&handler);
        line.setLineSettings(settings);
        drawLine(line, {0, 0}, {10, 0});
        EXPECT_EQ(handler.FDabs, lineDots({0, 0}, {10, 0}, settings));
        for (const auto& s : handler.FScaling)
            EXPECT_EQ(s.second, 11);
    }
    TRecordingDrawHandler handler;
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.setLineSettings(nDots);
    drawLine(line, {0, 0}, {10, 0});
    EXPECT_EQ(handler.FDabs, (TPoints{{0, 0}, {5, 0}, {10, 0}}));
}

// Two segments of a freehand stroke meeting at a corner: the corner pixel
// goes back to its backup; with a wider brush nothing is filtered.
TEST(TStraightBrushLine, pixelPerfectFilterAcrossSegmentsForOnePixelBrushesOnly) {
    // Each segment is its own line in individual mode, but the shared processor and FMap carry
    // state from one segment to the next. The corner (5,4) is painted twice: as the end of the
    // first segment and the start of the second.
    for (int32_t width : {1, 2}) {
        SCOPED_TRACE(width);
        TRecordingDrawHandler handler(width, 1);
        qv::TBitmapPixelPerfectDrawProcessor processor(handler.FMap);
        for (auto segment : {std::pair<TPoint, TPoint>{{4, 4}, {5, 4}}, {{5, 4}, {5, 5}}}) {
            TStraightBrushLine line;
            line.setProcessingMode(TAbstractBrushLine::TProcessingMode::pmIndividual);
            line.setPaintModeDrawHandler(&handler);
            line.setPixelPerfectDrawProcessor(&processor);
            drawLine(line, segment.first, segment.second);
        }
        if (width == 1) {
            EXPECT_EQ(handler.FColor.getPixel(5, 4), kBackup);
            EXPECT_EQ(handler.FColor.getPixel(4, 4), kStroke);
            EXPECT_EQ(handler.FColor.getPixel(5, 5), kStroke);
            EXPECT_EQ(processor.getRemovedPixels().size(), 1u);
        } else {
            EXPECT_EQ(handler.FColor.getPixel(5, 4), kStroke);
            EXPECT_TRUE(processor.getRecordedPixels().empty());
        }
        // The current dot is never suppressed.
        EXPECT_EQ(handler.FDabs, (TPoints{{4, 4}, {5, 4}, {5, 4}, {5, 5}}));
    }
}

// In autonomous mode, prepare saves the brush colour (kStroke) and the cycle index (3). Dots then
// paint colours 10 to 14. finish restores both values even though the cycle index was changed to 7
// in between, and finalizes the stroke once.
TEST(TStraightBrushLine, autonomousLinePutsBrushColourAndCycleIndexBack) {
    qv::TGradient gradient(TFrameContainerType::fctIndexedColor);
    gradient.setRange(20, 30);
    gradient.setCycleIndex(3);
    TRecordingDrawHandler handler;
    TStraightBrushLine line;
    line.setPaintModeDrawHandler(&handler);
    line.setGradient(&gradient);
    line.prepare();
    EXPECT_EQ(line.getInitialBrushColor(), kStroke);
    EXPECT_EQ(line.getInitialGradientCycleIndex(), 3);
    line.draw({0, 0}, {4, 0});
    gradient.setCycleIndex(7);
    line.finish();
    EXPECT_EQ(handler.FDabColors, (std::vector<int>{10, 11, 12, 13, 14}));
    EXPECT_EQ(handler.FBrush.getColor(), kStroke);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 3);
    EXPECT_EQ(handler.FFinalizeCount, 1);
}

// In individual mode the line makes no scaling calls, does not finalize, and restores nothing, so
// colour 77 and cycle index 7 set after draw are still in place.
TEST(TStraightBrushLine, individualLineLeavesStrokeStateToTheTool) {
    qv::TGradient gradient(TFrameContainerType::fctIndexedColor);
    gradient.setRange(20, 30);
    gradient.setCycleIndex(3);
    TRecordingDrawHandler handler;
    TStraightBrushLine line;
    line.setProcessingMode(TAbstractBrushLine::TProcessingMode::pmIndividual);
    line.setPaintModeDrawHandler(&handler);
    line.setGradient(&gradient);
    line.prepare();
    line.draw({0, 0}, {4, 0});
    handler.FBrush.setColors(77, 0);
    gradient.setCycleIndex(7);
    line.finish();
    EXPECT_TRUE(handler.FScaling.empty());
    EXPECT_EQ(handler.FFinalizeCount, 0);
    EXPECT_EQ(handler.FBrush.getColor(), 77);
    EXPECT_EQ(gradient.getCurrentCycleIndex(), 7);
}

// With no draw handler nothing is painted, but the before-placement callback still fires for each
// of the 4 dots.
TEST(TStraightBrushLine, withoutHandlerNothingHappens) {
    TStraightBrushLine line;
    int announced = 0;
    line.setOnBeforeDotPlacement([&announced](int32_t, int32_t) { ++announced; });
    drawLine(line, {0, 0}, {3, 0});
    EXPECT_EQ(announced, 4);
}

} // namespace

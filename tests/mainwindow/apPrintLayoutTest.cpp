// Print layout: the frame size and page counts the print dialog shows, the
// placement of frames on the sheets, and a print run into a recording
// surface (pages, copies, the stop between copies, the printed pixels).

#include "mainwindow/apPrintLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace printLayoutTest {

using namespace qv;

// The indexed-colour plane type on which the fixture builds its layer stack and frames.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;

// The base request that most tests vary: a 320 x 200 project sized to 70 mm wide on the default
// page, frames 1 to 12. Frame sizes come out in hundredths of a millimetre, so 70 mm gives a width
// of 7000, and the height follows the aspect ratio: 7000 * 200 / 320 = 4375.
TPrintLayoutRequest request320x200() {
    TPrintLayoutRequest request;
    request.projectWidth = 320;
    request.projectHeight = 200;
    request.sizing = TPrintSizing::psByWidth;
    request.imageWidthMm = 70;
    request.firstFrame = 1;
    request.lastFrame = 12;
    return request;
}

// The default page is 21000 x 29700 with 2500 on each side, which leaves 16000 x 24700. With the
// 200 gap there are (16000 + 200) / (7000 + 200) = 2 columns and (24700 + 200) / (4375 + 200) = 5
// rows. That gives 10 frames per sheet and 2 sheets for 12 frames. sizeText truncates to whole
// millimetres, so 43.75 shows as 43.
TEST(TPrintLayout, byWidthOnA4WithQuarterInchMarginsGivesTenFramesPerPage) {
    const TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request320x200());
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameWidth, 7000);
    EXPECT_EQ(info.frameHeight, 4375);
    EXPECT_EQ(info.framesPerPage, 10);
    EXPECT_EQ(info.numPages, 2);
    EXPECT_EQ(TPrintLayout::sizeText(info.frameWidth, info.frameHeight), "70 x 43");
    EXPECT_EQ(TPrintLayout::sizeText(21000, 29700), "210 x 297");
}

TEST(TPrintLayout, frameWidthByEachSizing) {
    struct TCase {
        TPrintSizing sizing;
        int32_t value;
        int32_t width;
        int32_t height;
    };
    // 320 px at 80 dpi: 101.6 mm, whole millimetres; 16000 / 5 - 200.
    const TCase cases[] = {
        {TPrintSizing::psByWidth, 10, 1000, 625},        {TPrintSizing::psByWidth, 9999, 999900, 624937},
        {TPrintSizing::psByResolution, 80, 10100, 6312}, {TPrintSizing::psByResolution, 5000, 100, 62},
        {TPrintSizing::psByFramesPerRow, 5, 3000, 1875}, {TPrintSizing::psByFramesPerRow, 1, 15800, 9875},
    };
    // Each case sets all three sizing inputs to the same value, so only the input the sizing
    // selects matters. Heights are truncated: 999900 * 200 / 320 = 624937.5 becomes 624937. At
    // 5000 dpi, 320 px is 1.6 mm, cut to 1 mm, so the frame is 100 x 62. One frame per row gives
    // 16000 / 1 - 200 = 15800.
    for (const TCase& c : cases) {
        TPrintLayoutRequest request = request320x200();
        request.sizing = c.sizing;
        request.imageWidthMm = c.value;
        request.dpi = c.value;
        request.framesPerRow = c.value;
        const TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
        EXPECT_EQ(info.frameWidth, c.width) << int(c.sizing) << " " << c.value;
        EXPECT_EQ(info.frameHeight, c.height) << int(c.sizing) << " " << c.value;
        // Every sizing must leave at least one frame per sheet, even a frame 9999 mm wide, far
        // beyond the page.
        EXPECT_GE(info.framesPerPage, 1);
    }
}

TEST(TPrintLayout, marginsThatLeaveNoRoomNeverGiveAZeroWidthOrDivideByZero) {
    TPrintLayoutRequest request = request320x200();
    request.sizing = TPrintSizing::psByFramesPerRow;
    request.framesPerRow = 50;
    // 50 frames across 50 mm: 1 mm per frame, less than the gap.
    request.page.marginLeft = 8000;
    request.page.marginRight = 8000;
    // The printable width is 21000 - 16000 = 5000, so 5000 / 50 - 200 is negative. The width is
    // raised to kMinFrameWidth rather than left at zero or below, so no later count divides by a
    // zero frame size.
    TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameWidth, TPrintLayout::kMinFrameWidth);
    EXPECT_GE(info.frameHeight, 1);
    EXPECT_GE(info.framesPerPage, 1);
    EXPECT_GE(info.numPages, 1);
    // A sliver of 1/100 mm.
    request.page.marginLeft = 10499;
    request.page.marginRight = 10500;
    // The printable width is now 1, yet at least one column is kept.
    info = TPrintLayout::updateLayoutInfo(request);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameWidth, TPrintLayout::kMinFrameWidth);
    // One frame of 1 x 0.62 mm per row, 95 rows down the sheet.
    EXPECT_EQ(info.frameHeight, 62);
    EXPECT_EQ(info.framesPerPage, 95);
    EXPECT_EQ(info.numPages, 1);
    // Placement agrees with the labels: all 12 frames get a place on the one sheet, even though
    // each frame is wider than the printable strip.
    EXPECT_EQ(TPrintLayout::placeFrames(request.page, info.frameWidth, info.frameHeight, 1, 12).size(), 12u);
    // Nothing left at all: no layout, nothing to print.
    for (const auto& [left, right, top, bottom] :
         {std::tuple{10500, 10500, 0, 0}, std::tuple{0, 0, 20000, 9700}, std::tuple{30000, 0, 0, 0}}) {
        // Each tuple leaves no printable area. Either the side margins fill the width exactly, or
        // the top and bottom fill the height exactly, or the left margin is wider than the page.
        // Equality counts as no area, and then the layout is invalid and placement returns
        // nothing.
        request.page.marginLeft = left;
        request.page.marginRight = right;
        request.page.marginTop = top;
        request.page.marginBottom = bottom;
        EXPECT_FALSE(request.page.hasPrintableArea());
        EXPECT_FALSE(TPrintLayout::updateLayoutInfo(request).valid);
        EXPECT_TRUE(TPrintLayout::placeFrames(request.page, 1000, 1000, 1, 3).empty());
    }
}

TEST(TPrintLayout, extremeSizesStayInRange) {
    // A project 1 pixel wide and 32768 high printed 9999 mm wide: the
    // height would pass 32 bits.
    TPrintLayoutRequest request = request320x200();
    request.projectWidth = 1;
    request.projectHeight = 32768;
    request.imageWidthMm = 9999;
    // The frame is 999900 wide, and 999900 * 32768 / 1 is about 3.3e10, so the height is clamped
    // to kMaxFrameSize. A sheet then holds only that one frame.
    TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameHeight, TPrintLayout::kMaxFrameSize);
    EXPECT_EQ(info.framesPerPage, 1);
    // The other way: 32768 wide and 1 high, 10 mm wide.
    request.projectWidth = 32768;
    request.projectHeight = 1;
    request.imageWidthMm = 10;
    // 1000 * 1 / 32768 truncates to 0, so the height is raised to 1.
    info = TPrintLayout::updateLayoutInfo(request);
    EXPECT_EQ(info.frameHeight, 1);
    // No frame at all, or a reversed range.
    request.lastFrame = 0;
    EXPECT_EQ(TPrintLayout::updateLayoutInfo(request).numPages, 0);
    request.projectWidth = 0;
    EXPECT_FALSE(TPrintLayout::updateLayoutInfo(request).valid);
}

TEST(TPrintLayout, framesThatFitExactlyStayOnTheRowAndTheSheet) {
    // 2 x 7900 + 200 is the 16000 across, 5 x 4780 + 4 x 200 the 24700 down.
    const TPrintPageSetup a4;
    // These sizes fit exactly: (16000 + 200) / (7900 + 200) = 2 columns and (24700 + 200) / (4780
    // + 200) = 5 rows. The fit test must therefore include equality. The steps are 8100 across and
    // 4980 down.
    const std::vector<TPrintPlacement> placements = TPrintLayout::placeFrames(a4, 7900, 4780, 1, 11);
    ASSERT_EQ(placements.size(), 11u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(placements[size_t(k)].page, 0) << k;
        EXPECT_EQ(placements[size_t(k)].x, 2500 + (k % 2) * 8100) << k;
        EXPECT_EQ(placements[size_t(k)].y, 2500 + (k / 2) * 4980) << k;
    }
    // The eleventh frame starts the second sheet at its top-left margin corner.
    EXPECT_EQ(placements[10].page, 1);
    EXPECT_EQ(placements[10].x, 2500);
    EXPECT_EQ(placements[10].y, 2500);
    // The labels count them so: ten per sheet, two sheets for eleven.
    TPrintLayoutRequest request = request320x200();
    // A 7900 x 4780 project printed 79 mm wide gives the same 7900 x 4780 frame. The labels must
    // count columns and rows exactly as placeFrames does.
    request.projectWidth = 7900;
    request.projectHeight = 4780;
    request.imageWidthMm = 79;
    request.lastFrame = 11;
    const TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
    EXPECT_EQ(info.framesPerPage, 10);
    EXPECT_EQ(info.numPages, 2);
    // One more hundredth of a millimetre and a frame moves on.
    const std::vector<TPrintPlacement> wider = TPrintLayout::placeFrames(a4, 7901, 4781, 1, 3);
    EXPECT_EQ(wider[1].x, 2500);
    EXPECT_EQ(wider[1].y, 2500 + 4981);
}

// What the labels say is what prints: the frames on the first sheet and the
// number of sheets, for random pages, sizings and ranges.
TEST(TPrintLayout, labelsCountTheFramesAndSheetsThatPrint) {
    // The seed is fixed so that failures repeat. Pages are at least 5000 in each direction and
    // every margin is below 2500, so the printable area is never empty and the layout is always
    // valid. Because lastFrame >= firstFrame, placements has at least one entry for back().
    std::mt19937 random(7714);
    for (int round = 0; round < 500; ++round) {
        TPrintLayoutRequest request;
        request.projectWidth = 1 + int32_t(random() % 2000);
        request.projectHeight = 1 + int32_t(random() % 2000);
        request.sizing = TPrintSizing(random() % 3);
        request.imageWidthMm = 10 + int32_t(random() % 300);
        request.dpi = 10 + int32_t(random() % 600);
        request.framesPerRow = 1 + int32_t(random() % 50);
        request.firstFrame = 1 + int32_t(random() % 10);
        request.lastFrame = request.firstFrame + int32_t(random() % 60);
        request.page.pageWidth = 5000 + int32_t(random() % 40000);
        request.page.pageHeight = 5000 + int32_t(random() % 40000);
        request.page.marginLeft = int32_t(random() % 2500);
        request.page.marginRight = int32_t(random() % 2500);
        request.page.marginTop = int32_t(random() % 2500);
        request.page.marginBottom = int32_t(random() % 2500);
        const TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
        ASSERT_TRUE(info.valid);
        const std::vector<TPrintPlacement> placements = TPrintLayout::placeFrames(
            request.page, info.frameWidth, info.frameHeight, request.firstFrame, request.lastFrame);
        const auto onFirst = std::count_if(placements.begin(), placements.end(),
                                           [](const TPrintPlacement& p) { return p.page == 0; });
        // The first sheet holds framesPerPage frames, or all of them when fewer are printed.
        ASSERT_EQ(onFirst, std::min<int64_t>(info.framesPerPage, int64_t(placements.size())))
            << "round " << round;
        ASSERT_EQ(info.numPages, placements.back().page + 1) << "round " << round;
    }
}

// An independent model of the placement: as many columns as fit with a gap
// between two, as many rows as fit likewise, at least one of each; frames
// fill a sheet row by row.
TEST(TPrintLayout, placementMatchesColumnsAndRowsThatFit) {
    // Here margins of up to 2999 on a page as small as 2000 can leave no printable area, and then
    // there must be no placements.
    std::mt19937 random(5114);
    for (int round = 0; round < 400; ++round) {
        TPrintPageSetup page;
        page.pageWidth = 2000 + int32_t(random() % 40000);
        page.pageHeight = 2000 + int32_t(random() % 40000);
        page.marginLeft = int32_t(random() % 3000);
        page.marginRight = int32_t(random() % 3000);
        page.marginTop = int32_t(random() % 3000);
        page.marginBottom = int32_t(random() % 3000);
        const int32_t width = 100 + int32_t(random() % 20000);
        const int32_t height = 1 + int32_t(random() % 20000);
        const int32_t first = 1 + int32_t(random() % 5);
        const int32_t last = first + int32_t(random() % 40);
        const int64_t across = page.printableWidth(), down = page.printableHeight();
        const int64_t gap = TPrintLayout::kFrameGap;
        // Each frame takes width + gap, but the last frame in a row needs no trailing gap, hence
        // the + gap added to the space. For example, 16000 across with 7000-wide frames gives
        // 16200 / 7200 = 2 columns. The max keeps one column even when a frame is wider than the
        // space.
        const int64_t columns = std::max<int64_t>(1, (across + gap) / (width + gap));
        const int64_t rows = std::max<int64_t>(1, (down + gap) / (height + gap));
        const std::vector<TPrintPlacement> placements =
            TPrintLayout::placeFrames(page, width, height, first, last);
        if (!page.hasPrintableArea()) {
            ASSERT_TRUE(placements.empty());
            continue;
        }
        ASSERT_EQ(placements.size(), size_t(last - first + 1));
        for (size_t k = 0; k < placements.size(); ++k) {
            // The frame's position within its sheet. Sheets fill left to right, then row by row.
            const int64_t onSheet = int64_t(k) % (columns * rows);
            const TPrintPlacement& p = placements[k];
            ASSERT_EQ(p.frameIndex, first + int32_t(k));
            ASSERT_EQ(p.page, int64_t(k) / (columns * rows)) << "round " << round << " frame " << k;
            ASSERT_EQ(p.x, page.marginLeft + (onSheet % columns) * (width + gap)) << "round " << round;
            ASSERT_EQ(p.y, page.marginTop + (onSheet / columns) * (height + gap)) << "round " << round;
        }
    }
}

// The surface records what would reach the paper.
class TRecordingSurface : public IPrintSurface {
public:
    // One drawFrame call: the sheet count at that moment, the placement and printed size in
    // hundredths of a millimetre, and a copy of the source pixels.
    struct TDrawn {
        int32_t sheet;
        int32_t x, y, width, height;
        std::vector<TPixelARGB> pixels;
    };
    // Counts page breaks only. No call comes before the first sheet, so sheet indices start at 0.
    // A new page is refused once refuseAfter frames are drawn; -1 never refuses.
    bool newPage() override {
        ++sheets;
        return refuseAfter < 0 || int32_t(drawn.size()) < refuseAfter;
    }
    bool drawFrame(const TPixelARGB* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                   int32_t printWidth, int32_t printHeight) override {
        // Returning false acts like a printer that rejects output after refuseAfter frames. The
        // rejected frame is not recorded.
        if (refuseAfter >= 0 && int32_t(drawn.size()) >= refuseAfter) return false;
        // Copies the width * height source pixels so that tests can inspect them after print
        // returns.
        drawn.push_back(TDrawn{sheets, x, y, printWidth, printHeight,
                               std::vector<TPixelARGB>(pixels, pixels + size_t(width) * size_t(height))});
        return true;
    }
    int32_t sheets = 0;
    int32_t refuseAfter = -1;
    std::vector<TDrawn> drawn;
};

// Frames of 8 x 5 pixels, frame n filled with index n, its top-left pixel
// index 0, the layer's transparent colour.
class TFramePrinterTest : public ::testing::Test {
protected:
    // 8 x 5 has the same aspect ratio as 320 x 200, so a4Job's frames come out 7000 x 4375, as in
    // the layout tests.
    static constexpr int32_t kWidth = 8;
    static constexpr int32_t kHeight = 5;
    void SetUp() override {
        TProjectLayerStack& stack = FProject.getLayerStack();
        ASSERT_TRUE(stack.setDimensions(TPlaneTypeSet{kColour}, kWidth, kHeight, 1));
        ASSERT_TRUE(FProject.setFrameCount(12));
        TProjectLayer* layer = stack.getLayer(0);
        ASSERT_NE(layer, nullptr);
        // Index 0 is transparent, so pixel (0, 0) prints in the fill colour.
        layer->setTransparentColor(0);
        for (int32_t f = 1; f <= 12; ++f) {
            TFrame& frame = *layer->getFramePlanes()->getFrame(kColour, f);
            // Palette entry e is (e, 255 - e, e * 7) with the last byte 0. colourOf builds the
            // matching opaque printed pixel and masks e * 7 to a byte, as the uint8_t cast does
            // here.
            for (int e = 0; e < 256; ++e)
                (*frame.getRgbTablePtr())[e] =
                    TRGBTableEntry{uint8_t(e), uint8_t(255 - e), uint8_t(e * 7), 0};
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    frame.setPixel(x, y, uint8_t(f));
            frame.setPixel(0, 0, 0);
        }
    }
    static TPixelARGB colourOf(int32_t index) {
        return TPixelARGB::fromChannels(255, index, 255 - index, (index * 7) & 0xFF);
    }
    // The frame size comes from updateLayoutInfo, so the print tests use the same layout that the
    // labels report.
    TPrintJob a4Job() {
        TPrintLayoutRequest request = request320x200();
        request.projectWidth = kWidth;
        request.projectHeight = kHeight;
        const TPrintLayoutInfo info = TPrintLayout::updateLayoutInfo(request);
        TPrintJob job;
        job.frameWidth = info.frameWidth;
        job.frameHeight = info.frameHeight;
        job.firstFrame = 1;
        job.lastFrame = 12;
        return job;
    }
    TProject FProject;
};

TEST_F(TFramePrinterTest, twelveFramesFillOneSheetOfTenInFiveRowsAndTwoOnTheNext) {
    TRecordingSurface surface;
    // A null callback means nothing can ask the run to stop.
    const TPrintResult result = TFramePrinter::print(FProject, a4Job(), surface, nullptr);
    EXPECT_TRUE(result.errorKey.empty());
    EXPECT_EQ(result.copiesPrinted, 1);
    ASSERT_EQ(surface.drawn.size(), 12u);
    // Twelve frames over two sheets need only one newPage call.
    EXPECT_EQ(surface.sheets, 1);
    for (size_t k = 0; k < 12; ++k) {
        const auto& d = surface.drawn[k];
        const int32_t onSheet = int32_t(k % 10);
        EXPECT_EQ(d.sheet, k < 10 ? 0 : 1) << k;
        // The steps are 7000 + 200 across and 4375 + 200 down.
        EXPECT_EQ(d.x, 2500 + (onSheet % 2) * 7200) << k;
        EXPECT_EQ(d.y, 2500 + (onSheet / 2) * 4575) << k;
        EXPECT_EQ(d.width, 7000);
        EXPECT_EQ(d.height, 4375);
        // Each frame's own colours; its transparent pixel shows the white paper.
        ASSERT_EQ(d.pixels.size(), size_t(kWidth * kHeight));
        EXPECT_EQ(d.pixels[0].value, 0xFFFFFFFFu) << k;
        // Pixel 1 and the last pixel carry frame k + 1's index, printed through its palette.
        EXPECT_EQ(d.pixels[1].value, colourOf(int32_t(k) + 1).value) << k;
        EXPECT_EQ(d.pixels.back().value, colourOf(int32_t(k) + 1).value) << k;
    }
}

TEST_F(TFramePrinterTest, theFillColourFollowsTheBackgroundMode) {
    TProjectLayerStack& stack = FProject.getLayerStack();
    stack.backGroundMode = TLayerBackgroundMode::lbmColor;
    stack.backgroundColor = 0x123456;
    // lbmColor takes the stored RGB and adds full alpha, so 0x123456 becomes 0xFF123456.
    EXPECT_EQ(TFramePrinter::getFillColor(FProject).value, 0xFF123456u);
    stack.backGroundMode = TLayerBackgroundMode::lbmPaletteIndex;
    stack.backgroundColorIndex = 40;
    // The palette index is looked up in the frames' colour table, here entry 40.
    EXPECT_EQ(TFramePrinter::getFillColor(FProject).value, colourOf(40).value);
    stack.backGroundMode = TLayerBackgroundMode::lbmTransparencyPattern;
    // The transparency pattern is not printed; white is used in its place.
    EXPECT_EQ(TFramePrinter::getFillColor(FProject).value, 0xFFFFFFFFu);
    stack.backGroundMode = TLayerBackgroundMode::lbmColor;
    TRecordingSurface surface;
    TPrintJob job = a4Job();
    job.lastFrame = 1;
    // Printing one frame with a colour background shows that the fill colour replaces the
    // transparent pixel.
    TFramePrinter::print(FProject, job, surface, nullptr);
    ASSERT_EQ(surface.drawn.size(), 1u);
    EXPECT_EQ(surface.drawn[0].pixels[0].value, 0xFF123456u);
}

TEST_F(TFramePrinterTest, copiesStartOnNewSheetsAndAStopAfterACopyEndsTheRun) {
    TPrintJob job = a4Job();
    job.copies = 3;
    {
        TRecordingSurface surface;
        // A callback that returns false never stops the run.
        const TPrintResult result = TFramePrinter::print(FProject, job, surface, [] { return false; });
        EXPECT_EQ(result.copiesPrinted, 3);
        EXPECT_EQ(surface.drawn.size(), 36u);
        // Two sheets per copy.
        EXPECT_EQ(surface.sheets, 5);
        // Copy two starts on a fresh sheet. Its first frame lands on sheet 2 at the margin corner,
        // not next to copy one's frames on sheet 1.
        EXPECT_EQ(surface.drawn[12].sheet, 2);
        EXPECT_EQ(surface.drawn[12].x, 2500);
        EXPECT_EQ(surface.drawn[12].y, 2500);
    }
    {
        // Escape held while the first copy prints.
        TRecordingSurface surface;
        // Counts how often the run asks whether to stop. It asks once, after the first copy, not
        // per frame or per sheet. Answering true ends the run with that copy counted.
        int asked = 0;
        const TPrintResult result = TFramePrinter::print(FProject, job, surface, [&] {
            ++asked;
            return true;
        });
        EXPECT_EQ(result.copiesPrinted, 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(surface.drawn.size(), 12u);
        EXPECT_EQ(surface.sheets, 1);
    }
}

// The surface refuses the sixth frame, while all frames are still on sheet 0. The run stops there,
// counts no finished copy and reports a non-empty error key.
TEST_F(TFramePrinterTest, aPrinterThatRefusesAPageStopsWithAnError) {
    TRecordingSurface surface;
    surface.refuseAfter = 5;
    const TPrintResult result = TFramePrinter::print(FProject, a4Job(), surface, nullptr);
    EXPECT_EQ(result.copiesPrinted, 0);
    EXPECT_FALSE(result.errorKey.empty());
    EXPECT_EQ(surface.drawn.size(), 5u);
}

TEST_F(TFramePrinterTest, aRangeBeyondTheFramesPrintsOnlyTheFramesThatExist) {
    TRecordingSurface surface;
    TPrintJob job = a4Job();
    job.firstFrame = 11;
    job.lastFrame = 40;
    // Frames 13 to 40 do not exist and are skipped without error.
    const TPrintResult result = TFramePrinter::print(FProject, job, surface, nullptr);
    EXPECT_EQ(result.copiesPrinted, 1);
    ASSERT_EQ(surface.drawn.size(), 2u);
    // Frame 12 is drawn second, in its own colour.
    EXPECT_EQ(surface.drawn[1].pixels[1].value, colourOf(12).value);
}

} // namespace printLayoutTest

// The stereo twin view of a canvas view: the composed picture of a stereo
// pair turned into its red-blue anaglyph, or into the line-interleaved 3D
// display on the screen, compared with the plain view of the same project.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/apDrawingAreaGeometry.h"
#include "canvas/apDrawingAreaRendering.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "support/qvTestCanvasProject.h"

namespace qvtest_stereo_rendering {

using qv::TDrawingAreaGeometry;
using qv::TDrawingAreaRendering;
using qv::TPixelARGB;
using qv::TPoint;
using qv::TRectangle;
using qv::TStereoDraw3dDisplayMode;
using qv::TStereoDrawMode;

uint32_t stereoPixelAt(const qv::TBaseBitmap& bitmap, int32_t x, int32_t y) {
    TPixelARGB p;
    bitmap.getPixel(x, y, p);
    return p.value;
}

struct TStereoView {
    TDrawingAreaGeometry geometry;
    TDrawingAreaRendering rendering{geometry, nullptr};

    TStereoView(qv::TProject& project, int32_t factor, bool twin) {
        // The tests read the composite from the viewport bitmap, which a
        // plain view at 1:1 would leave out (it composes into the screen).
        rendering.composeIntoScreen = false;
        geometry.setPanelSize(400, 300, 16, 16);
        geometry.setProject(project.getWidth(), project.getHeight(), TPoint{1, 1});
        geometry.setZoomValueAndCenter(qv::TZoomValues::getZoomValue(float(factor)),
                                       project.getSizeAsRectangle().getCenter());
        const qv::TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
        geometry.setShowTwinImageAs3d(twin, stereo->getSettings().displayMode ==
                                                TStereoDraw3dDisplayMode::tdd3dDisplay);
        rendering.renderScreen(&project);
    }
};

class TStereoRenderingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        qv::registerStereoDrawProjectPart();
        project = std::make_unique<qv::TProject>();
        qvtest::fillCanvasProject(*project, 60, 20, 54);
        project->getStereoDrawProcessor()->setProject(project.get());
        editSettings([&](qv::TStereoDrawSettings& s) { s.baseOffset = 30; });
        editSettings([&](qv::TStereoDrawSettings& s) { s.mode = TStereoDrawMode::tdmCopy; });
    }
    void TearDown() override {
        project.reset();
        qv::setProjectPartFactories(FSavedFactories);
        qv::setCanvasModificationServices(FSavedServices);
    }
    qv::TStereoDrawProcessor& stereo() { return *project->getStereoDrawProcessor(); }
    // Changes the stereo settings as a settings dialog does: read, change, store.
    template <class TChange> void editSettings(TChange change) {
        qv::TStereoDrawSettings settings = stereo().getSettings();
        change(settings);
        stereo().setSettings(settings);
    }

    std::unique_ptr<qv::TProject> project;
    qv::TProjectPartFactories FSavedFactories;
    qv::TCanvasModificationServices FSavedServices;
};

// The whole picture at 1:1: the left image becomes the anaglyph of both,
// the right image is cleared.
TEST_F(TStereoRenderingTest, theRedBlueViewIsTheAnaglyphOfBothImages) {
    editSettings(
        [&](qv::TStereoDrawSettings& s) { s.displayMode = TStereoDraw3dDisplayMode::tddRedBlueAnaglyph; });
    TStereoView plain(*project, 1, false);
    TStereoView twin(*project, 1, true);
    const qv::TBaseBitmap* before = plain.rendering.getViewPortBitmap();
    const qv::TBaseBitmap* after = twin.rendering.getViewPortBitmap();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(twin.geometry.getViewPortProject(), project->getSizeAsRectangle());
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t expected =
                x < 30
                    ? qv::TStereoDrawProcessor::anaglyphPixel(TPixelARGB(stereoPixelAt(*before, x, y)),
                                                              TPixelARGB(stereoPixelAt(*before, x + 30, y)))
                          .value
                    : 0u;
            ASSERT_EQ(stereoPixelAt(*after, x, y), expected) << x << "," << y;
        }
    // A change in the right image alone changes the anaglyph on the left.
    qv::TFrame& frame = qvtest::canvasProjectColorFrame(*project);
    frame.setPixel(45, 5, uint8_t(frame.getPixel(45, 5) ^ 1));
    const uint32_t left = stereoPixelAt(*after, 15, 5);
    twin.rendering.renderCanvas(project.get(), TRectangle::fromValues(45, 5, 1, 1), -1);
    const uint32_t expectedLeft =
        qv::TStereoDrawProcessor::anaglyphPixel(TPixelARGB(stereoPixelAt(*before, 15, 5)),
                                                TPixelARGB(qvtest::canvasProjectPixel(*project, 45, 5)))
            .value;
    EXPECT_EQ(stereoPixelAt(*after, 15, 5), expectedLeft);
    EXPECT_NE(left, expectedLeft);
}

// Zoom 3: every even screen row of a project row shows the left image, every
// odd one the right image; the right half is cleared.
TEST_F(TStereoRenderingTest, theInterleavedViewAlternatesTheImagesRowByRow) {
    editSettings([&](qv::TStereoDrawSettings& s) { s.displayMode = TStereoDraw3dDisplayMode::tdd3dDisplay; });
    TStereoView twin(*project, 3, true);
    const qv::TBaseBitmap& screen = twin.rendering.getScreenBitmap();
    const TRectangle vc = twin.geometry.getViewPortCanvas();
    ASSERT_EQ(twin.geometry.getViewPortProject(), project->getSizeAsRectangle());
    for (int32_t cy = vc.top; cy < vc.top + vc.height; ++cy)
        for (int32_t cx = vc.left; cx < vc.left + 90; ++cx) {
            const int32_t x = (cx - vc.left) / 3;
            const int32_t y = (cy - vc.top) / 3;
            const uint32_t expected = qvtest::canvasProjectPixel(*project, (cy % 2) != 0 ? x + 30 : x, y);
            ASSERT_EQ(stereoPixelAt(screen, cx, cy), expected) << cx << "," << cy;
        }
    // The plain view of the same project shows the pictures side by side.
    TStereoView plain(*project, 3, false);
    EXPECT_EQ(stereoPixelAt(plain.rendering.getScreenBitmap(), vc.left + 1, vc.top + 1),
              qvtest::canvasProjectPixel(*project, 0, 0));
}

TEST_F(TStereoRenderingTest, aSplitOutsideTheCanvasShowsThePlainView) {
    editSettings(
        [&](qv::TStereoDrawSettings& s) { s.displayMode = TStereoDraw3dDisplayMode::tddRedBlueAnaglyph; });
    for (int32_t base : {-10, 60, 10000}) {
        editSettings([&](qv::TStereoDrawSettings& s) { s.baseOffset = base; });
        TStereoView plain(*project, 2, false);
        TStereoView twin(*project, 2, true);
        const qv::TBaseBitmap& a = plain.rendering.getScreenBitmap();
        const qv::TBaseBitmap& b = twin.rendering.getScreenBitmap();
        for (int32_t y = 0; y < a.getHeight(); y += 3)
            for (int32_t x = 0; x < a.getWidth(); x += 3)
                ASSERT_EQ(stereoPixelAt(a, x, y), stereoPixelAt(b, x, y)) << base;
    }
}

} // namespace qvtest_stereo_rendering

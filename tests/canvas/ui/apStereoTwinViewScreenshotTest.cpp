// Pictures of a stereo pair in a work view on an X display: the plain view
// with the stereo ruler, the red-blue view and the interleaved 3D view.

#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <cstdint>
#include <memory>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvCanvasScreenshotTest.h"

namespace qvtest_stereo_twin_view {

class TScreenshotStereoTwinView : public qvtest::TCanvasScreenshotTest {
protected:
    void SetUp() override {
        TCanvasScreenshotTest::SetUp();
        if (IsSkipped()) return;
        FSavedStereoFactories = qv::getProjectPartFactories();
        FSavedServices = qv::getCanvasModificationServices();
        qv::registerStereoDrawProjectPart();
        // The stereo ruler is drawn with the grids.
        qv::appPresets.showGridInMagnifyWindow = true;
        // A project of its own, made after the stereo part is installed.
        qv::setCurrentProject(nullptr);
        project = std::make_unique<qv::TProject>();
        qv::setCurrentProject(project.get());
    }
    void TearDown() override {
        if (IsSkipped()) {
            TCanvasScreenshotTest::TearDown();
            return;
        }
        TCanvasScreenshotTest::TearDown();
        qv::setProjectPartFactories(FSavedStereoFactories);
        qv::setCanvasModificationServices(FSavedServices);
    }

    // A white canvas of 96 x 48 with a ring and a square in each image, the
    // right image's shapes a little further left: they stand out of the screen.
    void paintStereoPair() {
        ASSERT_TRUE(project->setSize(96, 48, 1));
        qv::TFrame& frame = *project->getSelectedFramePlane(qv::TFrameContainerType::fctIndexedColor);
        qv::TRGBTable8& table = *frame.getRgbTablePtr();
        table[0] = qv::TRGBTableEntry{255, 255, 255, 0};
        table[1] = qv::TRGBTableEntry{40, 40, 40, 0};
        table[2] = qv::TRGBTableEntry{90, 90, 90, 0};
        frame.fill(0);
        for (int32_t half = 0; half < 2; ++half) {
            const int32_t shift = half == 0 ? 0 : 48 - 4;
            for (int32_t y = 0; y < 48; ++y)
                for (int32_t x = 0; x < 48; ++x) {
                    const double d = std::hypot(x - 18.0, y - 24.0);
                    if (d >= 9.0 && d < 13.0) frame.setPixel(x + shift, y, 1);
                    if (x >= 30 && x < 40 && y >= 8 && y < 18)
                        frame.setPixel(x + shift + (half ? 2 : 0), y, 2);
                }
        }
        project->backupActiveFrameData();
        qv::TStereoDrawProcessor& stereo = *project->getStereoDrawProcessor();
        stereo.initialize(project.get());
        qv::TStereoDrawSettings settings = stereo.getSettings();
        ASSERT_EQ(settings.baseOffset, 48);
        settings.mode = qv::TStereoDrawMode::tdmCopy;
        stereo.setSettings(settings);
    }

    qv::TProjectPartFactories FSavedStereoFactories;
    qv::TCanvasModificationServices FSavedServices;
};

TEST_F(TScreenshotStereoTwinView, plainRedBlueAndInterleaved) {
    paintStereoPair();
    showWorkView(900, 520);
    view->setZoomFactorAndCenter(8.0f, project->getSizeAsRectangle().getCenter());
    view->renderScreen();
    savePicture(QStringLiteral("canvas-stereo-plain.png"));

    qv::TStereoDrawSettings settings = project->getStereoDrawProcessor()->getSettings();
    settings.displayMode = qv::TStereoDraw3dDisplayMode::tddRedBlueAnaglyph;
    project->getStereoDrawProcessor()->setSettings(settings);
    view->setShowTwinImageAs3d(true);
    EXPECT_TRUE(view->getGeometry().getShowTwinImageAs3d());
    savePicture(QStringLiteral("canvas-stereo-red-blue.png"));

    settings.displayMode = qv::TStereoDraw3dDisplayMode::tdd3dDisplay;
    project->getStereoDrawProcessor()->setSettings(settings);
    view->setShowTwinImageAs3d(true);
    savePicture(QStringLiteral("canvas-stereo-interleaved.png"));
    view->setShowTwinImageAs3d(false);
}

} // namespace qvtest_stereo_twin_view

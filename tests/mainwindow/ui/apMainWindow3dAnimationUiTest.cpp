// The 3D animation from the Animation menu of the real main window: typed
// poses, Render, the stamped frames and one undo step; and pictures of the
// 3D animation and pose dialogs (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/ui/apDlgCreate3DAnimation.h"
#include "toolwindows/ui/apDlgRotationPosition.h"

using namespace qv;

namespace qvtest_3d_animation_ui {

using qvtest::waitFor;
using qvtest::waitUntil;

// The 24 x 16 picture has its centre at (12, 8), the point that the expected brush positions below
// are built from.
constexpr int kA3Width = 24;
constexpr int kA3Height = 16;

// Copies the indexed-colour plane of the active layer's given frame into a flat vector, row by
// row, so that pixel (x, y) lands at y * width + x. The render test reads it with that index, and
// the undo checks compare whole vectors. Frame numbers start at 1.
std::vector<uint8_t> a3Frame(const TProject& project, int32_t frame) {
    const TFrame& colour = *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
        TFrameContainerType::fctIndexedColor, frame);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < colour.getHeight(); ++y)
        for (int32_t x = 0; x < colour.getWidth(); ++x)
            result.push_back(colour.getPixel(x, y));
    return result;
}

// Replaces the text of the edit by typing, as a user does.
void a3Type(QWidget* edit, const QString& text) {
    edit->setFocus();
    // Ctrl+A selects the current text, so the typed characters replace it instead of being
    // appended to the dialog's default.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

class TMainWindow3dAnimation : public qvtest::TMainWindowProgramTest {
protected:
    // The prefix goes to the program-test base; the screenshot fixture passes its own prefix.
    explicit TMainWindow3dAnimation(const char* prefix = "qv_anim3d") : TMainWindowProgramTest(prefix) {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An indexed picture whose pixels all have index 20, so a frame the animation leaves alone
        // is easy to tell from the brush colour 240.
        QImage picture(kA3Width, kA3Height, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, (i * 3) & 255, 255 - i));
        picture.setColorTable(colours);
        picture.fill(20);
        // Failing here stops the test in SetUp, before any main-window run uses the file at
        // FPicture.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TMainWindow3dAnimation, renderFromTheAnimationMenuIsOneUndoStep) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // A 3 x 3 brush painted with colour index 240, the value the stamped cells are checked
            // for below.
            ASSERT_TRUE(getCurrentBrush()->createRectangle(3, 3));
            getCurrentBrush()->setColors(240, 0);
            TProject& project = *getCurrentProject();
            ASSERT_EQ(project.getFrameCount(), 1);
            // The frame and history position before the render, for the undo check at the end.
            const std::vector<uint8_t> before = a3Frame(project, 1);
            const int32_t position = project.getOperationHistory().getPosition();

            bool answered = false;
            // The answer is registered before the menu entry is chosen, so it is in place once the
            // modal dialog opens.
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgCreate3DAnimation*>(QApplication::activeModalWidget()); },
                [&answered](QWidget* window) {
                    auto* dialog = static_cast<TDlgCreate3DAnimation*>(window);
                    // Frames 1 to 3, x moving from -5 to 5 and the end y set to 2. Every other
                    // pose value keeps the dialog's default.
                    a3Type(dialog->spinEditFirstFrame, QStringLiteral("1"));
                    a3Type(dialog->spinEditLastFrame, QStringLiteral("3"));
                    a3Type(dialog->px1edit, QStringLiteral("-5"));
                    a3Type(dialog->px2edit, QStringLiteral("5"));
                    a3Type(dialog->py2edit, QStringLiteral("2"));
                    // Set before the click on Render, so the wait below only ends after the
                    // handler has run and the dialog is gone.
                    answered = true;
                    QTest::mouseClick(dialog->btnRender, Qt::LeftButton);
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miCreate3dAnimation"}));
            ASSERT_TRUE(
                waitUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 10000));
            // Rendering up to frame 3 grows the one-frame project to three frames in a single
            // history step.
            ASSERT_EQ(project.getFrameCount(), 3);
            EXPECT_EQ(project.getOperationHistory().getPosition(), position + 1);
            // The 3 x 3 brush, centred on (12 + x, 8 - y) in frame k:
            // x runs -5, 0, 5 and y 0, 1, 2.
            for (int32_t frame = 1; frame <= 3; ++frame) {
                // Worked for frame 2: dx = 0 and dy = 1, so left = 12 + 0 - 2 = 10 and top = 8 - 1
                // - 2 = 5, and the brush must cover x 10..12 and y 5..7.
                const int32_t dx = -5 + 5 * (frame - 1);
                const int32_t dy = frame - 1;
                const int32_t left = 12 + dx - 2;
                const int32_t top = 8 - dy - 2;
                const std::vector<uint8_t> pixels = a3Frame(project, frame);
                for (int32_t y = 0; y < kA3Height; ++y)
                    for (int32_t x = 0; x < kA3Width; ++x) {
                        const bool inside = x >= left && x < left + 3 && y >= top && y < top + 3;
                        const uint8_t pixel = pixels[size_t(y * kA3Width + x)];
                        // Only frame 1 is the original picture, so only there must the rest stay
                        // 20. In the new frames the other pixels only must not be the brush
                        // colour.
                        if (inside)
                            EXPECT_EQ(pixel, 240) << "frame " << frame << " at " << x << ", " << y;
                        else if (frame == 1)
                            EXPECT_EQ(pixel, 20) << "frame 1 at " << x << ", " << y;
                        else
                            EXPECT_NE(pixel, 240) << "frame " << frame << " at " << x << ", " << y;
                    }
            }
            // After the render the first frame is active again.
            EXPECT_EQ(project.getActiveFrameIndex(), 1);

            // One undo (Ctrl+Z on the canvas) takes all of it back.
            QWidget* canvas = form.getProjects().getWorkView()->getPaintBox();
            // Ctrl+Z goes to the canvas, because the undo key is tied to it.
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
            // One undo removes both added frames and restores frame 1 and the history position.
            ASSERT_TRUE(waitUntil([&] { return project.getFrameCount() == 1; }, 5000));
            EXPECT_EQ(a3Frame(project, 1), before);
            EXPECT_EQ(project.getOperationHistory().getPosition(), position);
        }),
        0);
}

void a3Save(const QString& name) {
    // The 300 ms pause lets the dialog paint before the screen is grabbed.
    waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    // The target folder is created if it does not exist yet. It is QV_SCREENSHOT_DIR when set,
    // otherwise the working directory.
    QDir().mkpath(folder);
    // grabWindow(0) takes the whole screen, dialog and main window together.
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

class TScreenshot3dAnimation : public TMainWindow3dAnimation {
protected:
    TScreenshot3dAnimation() : TMainWindow3dAnimation("qv_anim3dshot") {}
    void SetUp() override {
        // Skips before the base SetUp runs, so no picture is written on platforms without an X
        // display.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        TMainWindow3dAnimation::SetUp();
    }
};

TEST_F(TScreenshot3dAnimation, createAndPoseDialogs) {
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            ASSERT_TRUE(getCurrentBrush()->createRectangle(8, 6));
            bool done = false;
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgCreate3DAnimation*>(QApplication::activeModalWidget()); },
                [&done, &form](QWidget* window) {
                    auto* dialog = static_cast<TDlgCreate3DAnimation*>(window);
                    // Values are typed before the picture is taken, so the screenshot shows a
                    // filled-in dialog.
                    a3Type(dialog->spinEditLastFrame, QStringLiteral("8"));
                    a3Type(dialog->rz2edit, QStringLiteral("45"));
                    a3Type(dialog->pz2edit, QStringLiteral("200"));
                    a3Type(dialog->px1edit, QStringLiteral("-6"));
                    a3Save(QStringLiteral("dialog-create-3d-animation.png"));
                    // A second answer, nested inside the first, for the pose dialog that the
                    // EndBox click below opens.
                    qvtest::answerWhenShown(
                        &form,
                        [] { return qobject_cast<TDlgRotationPosition*>(QApplication::activeModalWidget()); },
                        [](QWidget* pose) {
                            auto* d = static_cast<TDlgRotationPosition*>(pose);
                            a3Type(d->editRotationY, QStringLiteral("30"));
                            a3Save(QStringLiteral("dialog-rotation-position.png"));
                            // Button1 closes the pose dialog, so control returns to the create
                            // dialog.
                            QTest::mouseClick(d->Button1, Qt::LeftButton);
                        });
                    QTest::mouseClick(dialog->EndBox, Qt::LeftButton);
                    // Cancel closes the create dialog without rendering.
                    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                    done = true;
                });
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miAnimation", "miCreate3dAnimation"}));
            // The longer 20 s limit covers two dialogs and two screenshot pauses.
            ASSERT_TRUE(
                waitUntil([&] { return done && QApplication::activeModalWidget() == nullptr; }, 20000));
        }),
        0);
}

} // namespace qvtest_3d_animation_ui

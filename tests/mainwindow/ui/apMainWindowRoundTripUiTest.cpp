// The whole program on a real X display: a stroke drawn with the mouse on the
// canvas of the main window shows on the screen, survives saving the project,
// closing it and opening it again. Runs under Xvfb on the xcb platform
// (scripts/screenshots.sh); skipped on the off-screen platform. The pictures
// go to the folder QV_SCREENSHOT_DIR names, else to the current folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormFileCommands.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestEnvironment.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolManager.h"

namespace qvtest_main_window_round_trip_ui {

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;

// Polls the condition until it holds or the deadline passes, and returns false on a timeout so the
// caller ends the program instead of going on with a window that never got ready. Between polls it
// runs queued events for up to 20 ms and then sleeps 2 ms. The condition is checked before the
// deadline, so one that already holds returns true at once.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the event loop for a while, idle moments included (the main window
// does its deferred work when the loop is about to wait).
void settle(int ms) {
    QEventLoop loop;
    // The loop is the timer's context object, so quit ends only this nested loop. exec returns
    // after about ms milliseconds, and the program's own event handling goes on inside it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The folder is made before the path is returned (mkpath leaves an existing one alone), so a
// screenshot save never fails for want of the folder.
QString outputFile(const QString& name) {
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// Copies the selected frame's indexed-colour plane row by row, so the value for (x, y) sits at y *
// width + x. For example, the middle of the 64 x 40 picture, (32, 20), is element 20 * 64 + 32 =
// 1312, which is how the tests index it.
std::vector<uint8_t> pixelsOf(TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Turns a colour index into the RGB of the selected frame's colour table, packed as an opaque
// QRgb. Callers mask it with 0xFFFFFF to compare it with screen pixels, whose alpha is dropped the
// same way.
QRgb paletteColour(TProject& project, uint8_t index) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    const TRGBTableEntry e = frame.getRgbTableEntry(index);
    return qRgb(e.red, e.green, e.blue);
}

// The colour the whole screen shows at a pixel of the paint box.
QRgb screenColour(const QImage& screen, QWidget* box, QPoint at) {
    // grabWindow(0) images the whole screen in device pixels, so the box point is made global and
    // then scaled by the grab's ratio. With a ratio of 2, a point at global (100, 50) reads image
    // pixel (200, 100).
    const QPoint global = box->mapToGlobal(at) * screen.devicePixelRatio();
    return screen.pixel(global) & 0xFFFFFF;
}

// Each test gets its own scratch folder. SetUp points the documents path and the settings folder
// into it, and writes the startup preferences before runProgram starts the main window with
// FOptions.
class TScreenshotMainWindow : public qvtest::TScratchFolderTest {
protected:
    TScreenshotMainWindow() : TScratchFolderTest("qv_round") {}
    void SetUp() override {
        // Grabbing the screen needs a real display, so every test in this fixture is skipped on
        // any other platform.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        ::chmod(FFolder.c_str(), 0700);
        // The docs folder must exist before QV_DOCS_PATH names it.
        fs::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // The global settings store is reset only after XDG_CONFIG_HOME points into the scratch
        // folder and before the preferences below are written, so those writes go to the fresh
        // store.
        TSettingsStore::resetGlobal();
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        // The socket path lies inside the scratch folder, so each test run uses its own file.
        FOptions.socketPath = FFolder / "instance.socket";
    }
    // Reset again so the next test does not start with this test's store.
    void TearDown() override { TSettingsStore::resetGlobal(); }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
};

// runProgram runs the whole program, and the callback only records values into the locals captured
// by reference; all checks happen after it returns. If the callback finishes early, the locals
// keep their defaults, and the empty vectors then fail the size assertions.
TEST_F(TScreenshotMainWindow, aStrokeDrawnWithTheMouseShowsAndSurvivesSaveCloseAndOpen) {
    const std::string fileName = (FFolder / "stroke.qvp").string();
    std::vector<uint8_t> before, drawn, reopened;
    // Starts true, so an early finish fails the check on the busy notice instead of passing it.
    bool busyShownAfterOpen = true;
    QRgb inkColour = 0, shownOnStroke = 0, shownAfterOpen = 0, paperShown = 0, paperColour = 0;
    bool saved = false, closed = false, activeTool = false;
    uint8_t ink = 0;
    QSize brushSize;
    std::vector<std::string> boxes;

    // Deferring with a zero-delay timer lets the callback return first, so the steps below run
    // from the program's event loop.
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, [&] {
            // Exiting with 0 makes runProgram's result pass even on the early paths; there the
            // failures show in the recorded values.
            const auto finish = [] { QApplication::exit(0); };
            // The window's startup work must be done before a project is created and switched to.
            if (!waitFor([&] { return form.isPostStartUpDone(); })) return finish();
            form.resize(1100, 700);
            TProject* project = getProjectManager()->createNewProject(kWidth, kHeight, 1, false, false);
            if (project == nullptr) return finish();
            form.getProjects().getProjectTabs().switchProject(project, false);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            // The project becoming current and the work view becoming visible can happen in later
            // event rounds, so both are waited for.
            if (!waitFor([&] { return getCurrentProject() == project && view->isVisible(); }))
                return finish();
            // Gives the idle-time work a chance to run before the picture is read and the brush
            // queried.
            settle(200);
            before = pixelsOf(*project);
            activeTool = getToolManager()->getActiveTool(true) != nullptr;
            // The brush the window starts with, in the foreground colour.
            ink = getCurrentBrush()->getColor();
            brushSize = QSize(getCurrentBrush()->getWidth(), getCurrentBrush()->getHeight());
            inkColour = paletteColour(*project, ink) & 0xFFFFFF;

            // A diagonal stroke from a quarter to three quarters of the picture.
            QWidget* box = view->getPaintBox();
            // Maps the centre of picture pixel (x, y), not its corner, to paint-box coordinates,
            // so each mouse event lands inside the intended pixel at any zoom.
            const auto canvasAt = [&](int32_t x, int32_t y) {
                const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
                return QPoint(c.x, c.y);
            };
            // The press is at pixel (16, 10), a quarter of 64 x 40.
            const QPoint start = canvasAt(kWidth / 4, kHeight / 4);
            QTest::mouseMove(box, start);
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, start);
            // Step i moves to (16 + 2i, 10 + i * 20 / 16) with integer division. For example, i =
            // 8 gives (32, 20) and i = 16 gives (48, 30), the same point as the release.
            for (int i = 1; i <= 16; ++i)
                QTest::mouseMove(
                    box, canvasAt(kWidth / 4 + i * (kWidth / 2) / 16, kHeight / 4 + i * (kHeight / 2) / 16));
            const QPoint end = canvasAt(3 * kWidth / 4, 3 * kHeight / 4);
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, end);
            // The picture is read only after the release has been handled, so drawn holds the
            // finished stroke.
            settle(300);
            drawn = pixelsOf(*project);

            qvtest::expectAllWindowsOnScreen();

            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            screen.save(outputFile("mainwindow-stroke.png"));
            const QPoint middle = canvasAt(kWidth / 2, kHeight / 2);
            shownOnStroke = screenColour(screen, box, middle);
            // Pixel (32, 5) lies far from the line from (16, 10) to (48, 30), so the screen there
            // should show the untouched paper.
            paperShown = screenColour(screen, box, canvasAt(kWidth / 2, kHeight / 8));
            // before holds the picture from before the stroke, so index 5 * 64 + 32 = 352 gives
            // the paper's colour index at (32, 5).
            paperColour =
                paletteColour(*project, before[size_t(kHeight / 8) * kWidth + kWidth / 2]) & 0xFFFFFF;

            saved = getMainFormFileCommands()->saveProject(fileName, *project, true);
            // If closing leaves a modal message box open, its text is recorded to fail the test
            // later, and it is dismissed so that the load can go on.
            closed = form.getProjects().getProjectTabs().closeProject(project);
            if (auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(open->text().toStdString());
                open->done(QMessageBox::Ok);
            }
            // loadProject's own result is not used; the project current afterwards is taken as the
            // reopened one, and a null one ends the run.
            getMainFormFileCommands()->loadProject(fileName);
            TProject* again = getCurrentProject();
            if (again == nullptr) return finish();
            settle(300);
            reopened = pixelsOf(*again);
            qvtest::expectAllWindowsOnScreen();
            const QImage after = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            after.save(outputFile("mainwindow-reopened.png"));
            busyShownAfterOpen = form.progressPannel->isVisible();
            // The middle point still uses the mapping computed before the save, so the reopened
            // picture must show at the same paint-box place.
            shownAfterOpen = screenColour(after, view->getPaintBox(), middle);
            finish();
        });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    // gtest evaluates the streamed message only when the check fails, so boxes.front() is reached
    // only when boxes is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(activeTool) << "no drawing tool is active in the main window";
    // The stroke checks below assume a one-pixel brush: every changed pixel must lie within 1.0 of
    // the line.
    EXPECT_EQ(brushSize, QSize(1, 1));
    ASSERT_EQ(before.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(drawn.size(), before.size());
    // The stroke put ink on its way and nowhere far from it.
    EXPECT_EQ(drawn[size_t(kHeight / 2) * kWidth + kWidth / 2], ink);
    EXPECT_EQ(drawn[size_t(kHeight / 4) * kWidth + kWidth / 4], ink);
    EXPECT_EQ(drawn[size_t(3 * kHeight / 4) * kWidth + 3 * kWidth / 4], ink);
    // Every changed pixel is ink and lies on the way from the first to the last point.
    const double x0 = kWidth / 4 + 0.5, y0 = kHeight / 4 + 0.5;
    const double dx = kWidth / 2, dy = kHeight / 2;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            if (drawn[i] == before[i]) continue;
            EXPECT_EQ(drawn[i], ink) << x << "," << y;
            // t is the projection of the pixel centre onto the line, clamped to the segment, so
            // the distance below is to the nearest point of the stroke. For pixel (32, 20), the
            // offset is (16, 10), t = (512 + 200) / 1424 = 0.5, and the distance is 0.
            const double t =
                std::clamp(((x + 0.5 - x0) * dx + (y + 0.5 - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            EXPECT_LE(std::hypot(x + 0.5 - x0 - t * dx, y + 0.5 - y0 - t * dy), 1.0) << x << "," << y;
        }
    EXPECT_NE(drawn, before);
    // If ink and paper had the same colour, the screen checks could not tell the stroke from the
    // paper.
    EXPECT_NE(inkColour, paperColour) << "the stroke would not show";
    EXPECT_EQ(shownOnStroke, inkColour);
    EXPECT_EQ(paperShown, paperColour);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(closed);
    // Saving and reopening must give back the stroke pixel for pixel, including every pixel left
    // as paper.
    EXPECT_EQ(reopened, drawn);
    EXPECT_EQ(shownAfterOpen, inkColour);
    EXPECT_FALSE(busyShownAfterOpen) << "the busy notice of the load stayed";
}

// Hovering over the canvas with the freehand tool and a 5 x 5 brush shows
// the brush under the cursor in its colour, without changing the picture.
TEST_F(TScreenshotMainWindow, hoveringWithTheDrawToolShowsTheBrushUnderTheCursor) {
    // A 5 x 5 brush centred on pixel (32, 20) reaches 2 pixels to each side, so it covers 30..34
    // by 18..22.
    constexpr int32_t kSide = 5;
    constexpr int32_t kX = kWidth / 2, kY = kHeight / 2;
    std::vector<uint8_t> before, after;
    std::vector<std::string> boxes;
    std::vector<std::vector<QRgb>> shown;
    QRgb inkColour = 0, paperColour = 0;
    bool drawTool = false;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, [&] {
            const auto finish = [] { QApplication::exit(0); };
            if (!waitFor([&] { return form.isPostStartUpDone(); })) return finish();
            form.resize(1100, 700);
            TProject* project = getProjectManager()->createNewProject(kWidth, kHeight, 1, false, false);
            if (project == nullptr) return finish();
            form.getProjects().getProjectTabs().switchProject(project, false);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            if (!waitFor([&] { return getCurrentProject() == project && view->isVisible(); }))
                return finish();
            settle(200);
            before = pixelsOf(*project);
            const TCanvasTool* tool = getToolManager()->getActiveTool(false);
            drawTool = tool != nullptr && tool->isBrushDrawTool();
            TBitmapBrush& brush = *getCurrentBrush();
            // The brush is reshaped in place, and the new shape is then announced through the
            // application's event queue.
            brush.createRectangle(kSide, kSide);
            getAppEventQueue()->process(std::make_unique<TBrushRedefinitionEvent>(&brush));
            inkColour = paletteColour(*project, brush.getColor()) & 0xFFFFFF;
            // The paper colour is read at the cursor's pixel before the hover, and it serves as
            // the expected colour for the whole ring around the brush.
            paperColour = paletteColour(*project, before[size_t(kY) * kWidth + kX]) & 0xFFFFFF;

            QWidget* box = view->getPaintBox();
            const auto canvasAt = [&](int32_t x, int32_t y) {
                const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
                return QPoint(c.x, c.y);
            };
            // The real pointer and a synthetic move are both placed, first 6 pixels left of the
            // target and then on it, so the window sees a move onto the target pixel.
            QCursor::setPos(box->mapToGlobal(canvasAt(kX - 6, kY)));
            QTest::mouseMove(box, canvasAt(kX - 6, kY));
            QCursor::setPos(box->mapToGlobal(canvasAt(kX, kY)));
            QTest::mouseMove(box, canvasAt(kX, kY));
            settle(300);
            qvtest::expectAllWindowsOnScreen();
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            screen.save(outputFile("mainwindow-brush-preview.png"));
            // The screen colours of the pixels from 4 left and above the
            // cursor's pixel to 4 right and below it.
            for (int32_t y = kY - 4; y <= kY + 4; ++y) {
                shown.emplace_back();
                for (int32_t x = kX - 4; x <= kX + 4; ++x)
                    shown.back().push_back(screenColour(screen, box, canvasAt(x, y)));
            }
            // Read again after the hover; it must match before, so the preview draws only on the
            // screen.
            after = pixelsOf(*project);
            finish();
        });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(drawTool) << "the freehand tool is not the tool in use";
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(after, before) << "the preview changed the picture";
    EXPECT_NE(inkColour, paperColour) << "the preview would not show";
    // Nine rows, from y = 16 to 24.
    ASSERT_EQ(shown.size(), 9u);
    for (int32_t row = 0; row < 9; ++row)
        for (int32_t column = 0; column < 9; ++column) {
            // A cell is inside the brush when both its row and its column are within kSide / 2 = 2
            // of the centre cell 4, so cells 2..6 hold ink. For example, row 1, column 4 is pixel
            // (32, 17), which must show paper.
            const bool inBrush = std::abs(row - 4) <= kSide / 2 && std::abs(column - 4) <= kSide / 2;
            EXPECT_EQ(shown[size_t(row)][size_t(column)], inBrush ? inkColour : paperColour)
                << "pixel " << kX - 4 + column << "," << kY - 4 + row;
        }
}

// A picture made by ImageMagick, named on the command line, opens as a
// project and the canvas shows its pixels.
TEST_F(TScreenshotMainWindow, aPngMadeByImageMagickOpensFromTheCommandLineAndShows) {
    // findProgram gives an empty string when convert cannot be found, and the test is then
    // skipped.
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // The name has spaces in it, and the tab caption must keep it whole.
    const std::string png = (FFolder / "red and yellow.png").string();
    // Makes a 32 x 16 red picture with a yellow square from (4, 4) to (11, 11), so pixel (1, 1) is
    // red and (7, 7) is yellow.
    ASSERT_EQ(qvtest::runProgram(convert, {"-size", "32x16", "xc:red", "-fill", "yellow", "-draw",
                                           "rectangle 4,4 11,11", png}),
              0);
    QSize size;
    std::string tab;
    std::vector<std::string> boxes;
    QRgb pixelRed = 0, pixelYellow = 0, shownRed = 0, shownYellow = 0;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, [&] {
            const auto finish = [] { QApplication::exit(0); };
            // The file named on the command line has been handled once the window's list of files
            // to load is empty and a project is current.
            if (!waitFor([&] {
                    return form.isPostStartUpDone() && form.getFilesToLoad().isEmpty() &&
                           getCurrentProject() != nullptr;
                }))
                return finish();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
            TProject* project = getCurrentProject();
            size = QSize(project->getWidth(), project->getHeight());
            tab = form.getProjects().getProjectTabs().getTabCaption(project);
            const TFrame& frame = *project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
            // The colours are read through the indexed plane's colour table, so this checks how
            // the PNG's colours came in, separately from how the canvas shows them.
            pixelRed = paletteColour(*project, frame.getPixel(1, 1));
            pixelYellow = paletteColour(*project, frame.getPixel(7, 7));
            // The picture shows the whole window: it starts wider than the
            // 1,280-pixel screen.
            form.resize(1100, 700);
            settle(300);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            const auto canvasAt = [&](int32_t x, int32_t y) {
                const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
                return QPoint(c.x, c.y);
            };
            qvtest::expectAllWindowsOnScreen();
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            screen.save(outputFile("mainwindow-commandline-png.png"));
            shownRed = screenColour(screen, view->getPaintBox(), canvasAt(1, 1));
            shownYellow = screenColour(screen, view->getPaintBox(), canvasAt(7, 7));
            finish();
        });
    };
    // The PNG path is passed as the command-line argument.
    EXPECT_EQ(runProgram({png}, FOptions), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(size, QSize(32, 16));
    EXPECT_EQ(tab, "red and yellow.png");
    EXPECT_EQ(pixelRed & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixelYellow & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(shownRed, 0xFF0000u);
    EXPECT_EQ(shownYellow, 0xFFFF00u);
}

} // namespace

namespace {

// The first window fits the screen it opens on (run the screenshots on a
// 1366 by 768 screen to see a laptop's), with its upper strip.
TEST_F(TScreenshotMainWindow, theFirstWindowFitsTheScreen) {
    QRect frame, free;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, [&] {
            const auto finish = [] { QApplication::exit(0); };
            if (!waitFor([&] { return form.isPostStartUpDone(); })) return finish();
            settle(300);
            // frameGeometry includes the window's frame, and availableGeometry leaves out the
            // parts of the screen the desktop reserves, so contains() means the whole window,
            // title bar included, is usable.
            frame = form.frameGeometry();
            free = form.screen()->availableGeometry();
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            screen.save(outputFile("mainwindow-start.png"));
            // The second screenshot shows the window with a project open; only the first window's
            // size is checked.
            TProject* project = getProjectManager()->createNewProject(kWidth, kHeight, 1, false, false);
            if (project == nullptr) return finish();
            form.getProjects().getProjectTabs().switchProject(project, false);
            settle(300);
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
                outputFile("mainwindow-project.png"));
            finish();
        });
    };
    EXPECT_EQ(runProgram({}, FOptions), 0);
    // A callback that finished before reading the screen leaves free empty, which would make the
    // contains check meaningless.
    ASSERT_FALSE(free.isEmpty());
    EXPECT_TRUE(free.contains(frame))
        << "window " << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y()
        << "; screen " << free.width() << "x" << free.height();
}

} // namespace

} // namespace qvtest_main_window_round_trip_ui

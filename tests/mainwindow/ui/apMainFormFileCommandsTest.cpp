/*
 * Tests how pipe-separated pairs of description and patterns become Qt file dialog name filters,
 * then runs the whole program against a scratch folder. TCommandLineOpenTest redirects the
 * documents and configuration folders into that folder and places the instance socket there. It
 * also writes preferences that turn off the splash screen, start-up tips and update check. Each
 * program test hooks onMainWindowShown and schedules its work on a zero-delay timer, so the work
 * runs inside the program's event loop. It records what it sees into locals and ends the loop with
 * QApplication::exit so that runProgram returns. ImageMagick's convert makes the input pictures
 * and reads back the written ones, and each of these tests is skipped when convert is absent.
 */
#include "mainwindow/ui/apMainFormFileCommands.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(MainFormFileCommands, filterPairsBecomeQtNameFilters) {
    // "All supported files|*.png;*.flc" becomes "All supported files (*.png *.flc)": the
    // semicolons between patterns turn into spaces inside the parentheses. The trailing separator
    // yields no empty filter.
    const QStringList filters =
        qv::toQtNameFilters("All files|*.*|All supported files|*.png;*.flc|PNG|*.png|");
    EXPECT_EQ(filters, (QStringList{QStringLiteral("All files (*.*)"),
                                    QStringLiteral("All supported files (*.png *.flc)"),
                                    QStringLiteral("PNG (*.png)")}));
}

// A pattern is listed once, and a description that names its patterns
// already does not get them twice.
TEST(MainFormFileCommands, filtersListTheirPatternsOnce) {
    // The duplicate *.png collapses to one entry. "Quillavine Project (*.qvp)" already names its
    // pattern, so nothing is appended to it.
    EXPECT_EQ(qv::toQtNameFilters("PNG|*.png;*.png|Quillavine Project (*.qvp)|*.qvp|"),
              (QStringList{QStringLiteral("PNG (*.png)"), QStringLiteral("Quillavine Project (*.qvp)")}));
    EXPECT_EQ(qv::toQtNameFilters("Pictures|*.png;*.bmp;*.png|"),
              QStringList{QStringLiteral("Pictures (*.png *.bmp)")});
}

TEST(MainFormFileCommands, anUnpairedOrEmptyFilterGivesNoStrayEntries) {
    // An empty string gives no filters, and a description with no pattern after it is dropped.
    EXPECT_TRUE(qv::toQtNameFilters("").isEmpty());
    EXPECT_EQ(qv::toQtNameFilters("Project|*.qvp|dangling"), QStringList{QStringLiteral("Project (*.qvp)")});
}

} // namespace

// ---------------------------------------------------------------------------
// The program opens a picture named on its command line through the commands.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "appframe/ui/apProgramMain.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvTestFolders.h"

namespace {

namespace fs = std::filesystem;

// Polls condition, pumping Qt events for up to 20 ms and sleeping 2 ms between checks, so the
// running program's timers and queued calls keep working while the test waits. Returns true at
// once if the condition already holds, and false once timeoutMs has passed with the condition
// still false.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TCommandLineOpenTest : public qvtest::TScratchFolderTest {
protected:
    TCommandLineOpenTest() : TScratchFolderTest("qv_open") {}
    void SetUp() override {
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        // Scoped variables point the documents and configuration folders into the scratch folder
        // for this test only.
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        // The settings store is reset after the configuration folder changes, so the preferences
        // below are written with the scratch configuration folder in place.
        qv::TSettingsStore::resetGlobal();
        qv::writeSettingsInteger("Preferences", "showSplashScreen", 0);
        qv::writeSettingsInteger("Preferences", "showStartupTips", 0);
        qv::writeSettingsInteger("Preferences", "checkForUpdates", 0);
        // The instance socket also lives inside the scratch folder.
        FOptions.socketPath = FFolder / "instance.socket";
    }
    // Resetting again means the next test does not reuse this test's settings store.
    void TearDown() override { qv::TSettingsStore::resetGlobal(); }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    qv::TProgramOptions FOptions;
};

TEST_F(TCommandLineOpenTest, aPngMadeByImageMagickOpensFromTheCommandLine) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // 4 x 2 pixels: red, green, blue, white over black, red, green, blue.
    qvtest::writeTextFile(FFolder / "in.ppm", std::string("P6\n4 2\n255\n") +
                                                  std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12) +
                                                  std::string("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12));
    // The PNG8: prefix makes convert write a palette-based PNG. The space in the file name checks
    // that a command-line path containing a space still opens.
    const std::string png = (FFolder / "from peer.png").string();
    ASSERT_EQ(qvtest::runProgram(convert, {(FFolder / "in.ppm").string(), "PNG8:" + png}), 0);

    std::vector<uint32_t> colors;
    int32_t width = 0;
    std::string caption;
    std::vector<std::string> boxes;
    FOptions.onMainWindowShown = [&](qv::TMainForm& form) {
        QTimer::singleShot(0, [&] {
            // Waits until start-up work is done, the list of files to load is used up and a
            // project is current. The result is not checked: if the wait fails, the values read
            // below keep their defaults and fail the expectations.
            waitFor([&] {
                return form.isPostStartUpDone() && form.getFilesToLoad().isEmpty() &&
                       qv::getCurrentProject() != nullptr;
            });
            // A message box still open after loading is recorded and dismissed. A load that
            // complains then fails the boxes check instead of blocking the test.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
            if (qv::TProject* project = qv::getCurrentProject()) {
                width = project->getWidth();
                caption = project->getActiveFrameSettings().imageFileName;
                const qv::TFrame& frame =
                    *project->getSelectedFramePlane(qv::TFrameContainerType::fctIndexedColor);
                for (int32_t y = 0; y < frame.getHeight(); ++y)
                    for (int32_t x = 0; x < frame.getWidth(); ++x) {
                        // Each pixel's palette entry is packed as 0xRRGGBB so it can be compared
                        // with the colours written into the source picture.
                        const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                        colors.push_back((uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
                    }
            }
            // Ending the event loop makes runProgram return 0.
            QApplication::exit(0);
        });
    };
    EXPECT_EQ(qv::runProgram({png}, FOptions), 0);
    // The streamed boxes.front() is only evaluated when the expectation fails, that is, when boxes
    // holds a message.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(width, 4);
    EXPECT_EQ(caption, png);
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0xff0000,
                                             0x00ff00, 0x0000ff}));
}

// Save Image of the File menu in the running editor, for a project that has
// no image file yet: the file dialog offers the registry's writers, and a project of three layers with its
// export set to flatten at zoom 2 and pixel size 2 x 1 is written as one picture that ImageMagick reads four
// times as wide and twice as high, showing the top layer's colour where it is opaque and the lower layers
// through its holes.
TEST_F(TCommandLineOpenTest, saveImageWritesTheFlattenedScaledPicture) {
    const std::string convert = qvtest::findProgram("convert");
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Zoom 2 doubles both sides, and pixel size 2 x 1 doubles the width again. So 5 x 3 pixels
    // export as 20 x 6, and each source pixel becomes a 4 x 2 block.
    const int32_t width = 5, height = 3;
    const std::string target = (FFolder / "export.png").string();
    QStringList offered;
    std::vector<std::string> boxes;
    bool triggered = false;
    bool exportSettingsShown = false;
    std::string stage = "not started";
    std::vector<uint32_t> expected;

    FOptions.onMainWindowShown = [&](qv::TMainForm& form) {
        QTimer::singleShot(0, [&] {
            const auto finish = [] { QApplication::exit(0); };
            stage = "start-up";
            if (!waitFor([&] { return form.isPostStartUpDone(); })) return finish();
            stage = "project";
            qv::TProject* project = qv::getProjectManager()->createNewProject(width, height, 1, false, false);
            if (project == nullptr) return finish();
            auto& stack = project->getLayerStack();
            // Layers are appended until there are three, however many the new project starts with.
            while (stack.getCount() < 3)
                if (!stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame)) return finish();
            for (int32_t l = 0; l < 3; ++l) {
                qv::TProjectLayer* layer = stack.getLayer(l);
                // Index 0 is each layer's transparent colour, so the zeros written below are
                // holes.
                layer->setTransparentColor(0);
                qv::TFrame& frame =
                    *layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctIndexedColor, 1);
                // Layer l is clear where x + y + l is a multiple of l + 2, and holds index 20 +
                // 60l + x + y elsewhere. At (0,0), layer 0 is clear (0 % 2 is 0), while layer 1
                // holds 80 because 1 % 3 is not 0.
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        frame.setPixel(x, y, (x + y + l) % (l + 2) == 0 ? 0 : uint8_t(20 + 60 * l + x + y));
            }
            // The bottom layer covers everything: every pixel shows some layer.
            stack.getLayer(2)
                ->getFramePlanes()
                ->getFrame(qv::TFrameContainerType::fctIndexedColor, 1)
                ->fill(200);
            // Each pixel's expected colour comes from the first layer in index order whose pixel
            // is not 0. For example, at (1,0) layer 0 already holds 21, because 1 % 2 is not 0.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    for (int32_t l = 0; l < 3; ++l) {
                        const qv::TFrame& frame = *stack.getLayer(l)->getFramePlanes()->getFrame(
                            qv::TFrameContainerType::fctIndexedColor, 1);
                        if (frame.getPixel(x, y) == 0) continue;
                        const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                        expected.push_back((uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
                        break;
                    }
            // The export is set to flatten at zoom 2 with scaled pixel size and marked defined,
            // and the pixel size is set to 2 x 1, all before the switch to this project.
            project->frameExportSettings.flattenLayers = true;
            project->frameExportSettings.zoomValue = 2;
            project->frameExportSettings.scalePixelSize = true;
            project->frameExportSettings.defined = true;
            project->getProjectSettings().setPixelSize(2, 1);
            form.getProjects().getProjectTabs().switchProject(project, false);
            stage = "switch";
            // The switch takes effect through the event loop, so the test waits until the project
            // is current.
            if (!waitFor([&] { return qv::getCurrentProject() == project; })) return finish();
            stage = "menu";

            QAction* save = form.findAction("miSaveImage");
            if (save == nullptr) stage = "no Save Image entry";
            // The menus follow the current project at the next idle moment.
            if (save != nullptr && !waitFor([&] { return save->isEnabled(); }, 3000)) stage = "disabled";
            if (save != nullptr && save->isEnabled()) {
                triggered = true;
                // The dialog takes the 24/32-bit PNG writer and the name in its name box. A timer
                // looks for the dialog among the shown windows, however long a busy machine takes to open it,
                // and answers again while it stays open.
                auto* poll = new QTimer(&form);
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                // lastAnswer starts at the clock's epoch, so the first dialog found is answered at
                // once, and after that at most every 700 ms. It is held through a shared pointer
                // because the lambda copies its captures and is not mutable.
                auto lastAnswer = std::make_shared<std::chrono::steady_clock::time_point>();
                QObject::connect(poll, &QTimer::timeout, poll, [&, poll, giveUp, lastAnswer] {
                    const auto now = std::chrono::steady_clock::now();
                    if (now > giveUp) {
                        poll->stop();
                        return;
                    }
                    QFileDialog* dialog = nullptr;
                    for (QWidget* window : QApplication::topLevelWidgets()) {
                        if (auto* candidate = qobject_cast<QFileDialog*>(window);
                            candidate && candidate->isVisible())
                            dialog = candidate;
                        // The export settings follow the name: they show the
                        // project's own, which OK keeps.
                        if (auto* settings = qobject_cast<qv::TDlgFrameExportSettings*>(window);
                            settings && settings->isVisible()) {
                            exportSettingsShown = true;
                            // The click is queued, so it runs from the event loop after this slot
                            // returns.
                            QMetaObject::invokeMethod(settings->OkBtn, "click", Qt::QueuedConnection);
                        }
                    }
                    if (dialog == nullptr || now - *lastAnswer < std::chrono::milliseconds(700)) return;
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    // If the dialog has no name box yet, lastAnswer stays unchanged and the next
                    // tick tries again.
                    if (name == nullptr) return;
                    *lastAnswer = now;
                    offered = dialog->nameFilters();
                    for (const QString& filter : offered)
                        if (filter.startsWith(QStringLiteral("PNG - Portable Network 24/32 bit")))
                            dialog->selectNameFilter(filter);
                    // The name is set without typing: typed keys open the name box's completion pop-up,
                    // which takes the Return meant for the dialog.
                    name->setText(QString::fromStdString(target));
                    // Accept is queued in the same way as the click above.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                });
                poll->start(50);
                // trigger returns once the modal dialogs it opens have closed; the poll timer
                // answers them from inside their event loops.
                save->trigger();
            }
            // Any message box left open is recorded and dismissed before the event loop ends.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
            finish();
        });
    };
    EXPECT_EQ(qv::runProgram({}, FOptions), 0);
    ASSERT_TRUE(triggered) << "Save Image is not reachable (" << stage << ")";
    EXPECT_TRUE(exportSettingsShown) << "a project of three layers is saved without asking how";
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(offered.contains(QStringLiteral("PNG - Portable Network 24/32 bit (*.png)")))
        << offered.join(", ").toStdString();
    ASSERT_TRUE(fs::exists(target));
    const std::string size = (FFolder / "size.txt").string();
    // With -format "%w %h", ImageMagick's info: output writes the picture's width and height to
    // size.txt. The expected "20 6" follows from the sizes worked out above.
    ASSERT_EQ(qvtest::runProgram(convert, {target, "-format", "%w %h", "info:" + size}), 0);
    EXPECT_EQ(qvtest::readTextFile(size), "20 6");
    const std::string raw = (FFolder / "export.rgb").string();
    // The RGB: output is headerless, with 8-bit red, green and blue per pixel, row by row, so 20 x
    // 6 pixels take 360 bytes.
    ASSERT_EQ(qvtest::runProgram(convert, {target, "-depth", "8", "RGB:" + raw}), 0);
    const std::vector<uint8_t> rgb = qvtest::readWholeFile(raw);
    ASSERT_EQ(rgb.size(), size_t(20) * 6 * 3);
    ASSERT_EQ(expected.size(), size_t(width) * height);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * 20 + x) * 3];
            // Output pixel (x, y) comes from source pixel (x / 4, y / 2). For example, (9, 5) is
            // compared with source (2, 2), which is entry 2 * 5 + 2 = 12 of expected.
            EXPECT_EQ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2],
                      expected[size_t(y / 2) * width + x / 4])
                << x << "," << y;
        }
}

} // namespace

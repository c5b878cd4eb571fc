#include "mainwindow/ui/apMainFormFileCommands.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(MainFormFileCommands, filterPairsBecomeQtNameFilters) {
    const QStringList filters =
        qv::toQtNameFilters("All files|*.*|All supported files|*.png;*.flc|PNG|*.png|");
    EXPECT_EQ(filters, (QStringList{QStringLiteral("All files (*.*)"),
                                    QStringLiteral("All supported files (*.png *.flc)"),
                                    QStringLiteral("PNG (*.png)")}));
}

TEST(MainFormFileCommands, anUnpairedOrEmptyFilterGivesNoStrayEntries) {
    EXPECT_TRUE(qv::toQtNameFilters("").isEmpty());
    EXPECT_EQ(qv::toQtNameFilters("Project|*.qvp|dangling"), QStringList{QStringLiteral("Project (*.qvp)")});
}

} // namespace

// ---------------------------------------------------------------------------
// The program opens a picture named on its command line through the commands.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "appframe/ui/apProgramMain.h"
#include "document/apTimeLine.h"
#include "document/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvTestFolders.h"

namespace {

namespace fs = std::filesystem;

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
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        qv::TSettingsStore::resetGlobal();
        qv::writeSettingsInteger("Preferences", "showSplashScreen", 0);
        qv::writeSettingsInteger("Preferences", "checkForUpdates", 0);
        FOptions.socketPath = FFolder / "instance.socket";
    }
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
    const std::string png = (FFolder / "from peer.png").string();
    ASSERT_EQ(qvtest::runProgram(convert, {(FFolder / "in.ppm").string(), "PNG8:" + png}), 0);

    std::vector<uint32_t> colors;
    int32_t width = 0;
    std::string caption;
    std::vector<std::string> boxes;
    FOptions.onMainWindowShown = [&](qv::TMainForm& form) {
        QTimer::singleShot(0, [&] {
            waitFor([&] {
                return form.isPostStartUpDone() && form.getFilesToLoad().isEmpty() &&
                       qv::getCurrentProject() != nullptr;
            });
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
                        const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
                        colors.push_back((uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
                    }
            }
            QApplication::exit(0);
        });
    };
    EXPECT_EQ(qv::runProgram({png}, FOptions), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(width, 4);
    EXPECT_EQ(caption, png);
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0xff0000,
                                             0x00ff00, 0x0000ff}));
}

} // namespace

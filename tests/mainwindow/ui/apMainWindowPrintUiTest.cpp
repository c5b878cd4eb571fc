// Printing from the real main window: File > Print on a 320 x 200 project of
// twelve frames, 70 mm wide on A4 with 25 mm margins, to a PDF file; poppler's
// pdfinfo counts the pages and pdftoppm renders the first one, whose frames
// are found in five rows of two. Holding Escape while the first of three
// copies prints ends the run after that copy. The about window opens from the
// Help menu and a click closes it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apDlgAboutBox.h"
#include "mainwindow/ui/apDlgPrint.h"
#include "mainwindow/ui/apDlgSaveAllOptions.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apKeyState.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace printProgramTest {

namespace fs = std::filesystem;
using namespace qv;

constexpr int kFrames = 12;

// Frame k is filled with palette entry k, a colour of its own.
QRgb frameColour(int k) {
    return qRgb((k * 53) % 200 + 40, (k * 97) % 200 + 20, (k * 31) % 200 + 30);
}

template <class TWindow> QWidget* modalOf() {
    return qobject_cast<TWindow*>(QApplication::activeModalWidget());
}

// Runs a program and answers what it wrote to its standard output.
QString outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const fs::path& pdf) {
    const QString info = outputOf(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// Stands in for the keyboard's repeat of a held Escape while the dialog
// prints. The program's key tracker lets go of every key when the program or
// one of its windows is activated or deactivated (as the print dialog
// closes), and of keys unconfirmed for a second; a held key's repeats bring
// it back. Each such event here is followed by a repeated Escape press sent
// to the print window, which the tracker sees with the next events.
class TPrintEscapeRepeat : public QObject {
public:
    explicit TPrintEscapeRepeat(QWidget* target) : QObject(target), FTarget(target) {
        QApplication::instance()->installEventFilter(this);
        repeat();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationActivate:
        case QEvent::ApplicationDeactivate:
        case QEvent::ApplicationStateChange:
            repeat();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void repeat() {
        getKeyStateTracker().setKeyDown(vk::Escape, true,
                                        TKeyStateTracker::TClock::now() + std::chrono::hours(1));
        QCoreApplication::postEvent(
            FTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true));
    }
    QWidget* FTarget;
};

class TPrintInTheProgram : public qvtest::TScratchFolderTest {
protected:
    TPrintInTheProgram() : TScratchFolderTest("qv_print") {}
    void SetUp() override {
        if (qvtest::findProgram("pdfinfo").empty() || qvtest::findProgram("pdftoppm").empty())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) not installed";
        ::chmod(FFolder.c_str(), 0700);
        fs::create_directories(FFolder / "docs");
        FDocs.set((FFolder / "docs").string());
        FConfig.set((FFolder / "config").string());
        TSettingsStore::resetGlobal();
        writeSettingsInteger("Preferences", "showSplashScreen", 0);
        writeSettingsInteger("Preferences", "showStartupTips", 0);
        writeSettingsInteger("Preferences", "checkForUpdates", 0);
        writeSettingsInteger("Preferences", "NewOnStartup", 0);
        FOptions.socketPath = FFolder / "instance.socket";
        QImage picture(320, 200, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int k = 0; k <= kFrames; ++k)
            table.push_back(frameColour(k));
        picture.setColorTable(table);
        picture.fill(1);
        FPicture = (FFolder / "frames.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    void TearDown() override {
        getKeyStateTracker().setKeyDown(vk::Escape, false);
        TSettingsStore::resetGlobal();
    }

    // Runs the program with the picture open and grown to twelve frames,
    // frame k filled with colour k; the body runs then, and the program ends.
    int runWithFrames(const std::function<void(TMainForm&)>& body) {
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                if (qvtest::waitUntil(
                        [&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; }, 20000)) {
                    qvtest::waitFor(100);
                    TProject& project = *getCurrentProject();
                    ASSERT_TRUE(project.setFrameCount(kFrames));
                    TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
                    ASSERT_NE(layer, nullptr);
                    for (int k = 1; k <= kFrames; ++k) {
                        TFrame& frame =
                            *layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, k);
                        for (int e = 0; e <= kFrames; ++e) {
                            const QRgb c = frameColour(e);
                            (*frame.getRgbTablePtr())[e] =
                                TRGBTableEntry{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), 0};
                        }
                        frame.fill(uint8_t(k));
                    }
                    body(form);
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                QApplication::exit(0);
            });
        };
        return runProgram({FPicture}, FOptions);
    }

    // File > Print: by width 70 mm, frames 1 .. 12, to the PDF file; the
    // printer's own dialog is accepted as it comes. With escapeHeld, Escape
    // is down from the moment printing starts.
    bool printThroughTheMenu(TMainForm& form, const fs::path& pdf, int copies, bool escapeHeld) {
        bool printShown = false, printerShown = false;
        qvtest::answerWhenShown(&form, modalOf<TDlgPrint>, [&](QWidget* window) {
            auto* dialog = static_cast<TDlgPrint*>(window);
            printShown = true;
            QTest::mouseClick(dialog->radioByWidth, Qt::LeftButton);
            dialog->spinEditImageWidth->setValue(70);
            dialog->spinEditFirstFrame->setValue(1);
            dialog->spinEditLastFrame->setValue(kFrames);
            FLabels = dialog->lblImageSize->text() + QLatin1Char('|') + dialog->lblFramesPerPage->text() +
                      QLatin1Char('|') + dialog->lblNumPages->text() + QLatin1Char('|') +
                      dialog->lblPageSize->text();
            // The printer's output as the print dialog then offers it.
            dialog->getPrinter().setOutputFormat(QPrinter::PdfFormat);
            dialog->getPrinter().setOutputFileName(QString::fromStdString(pdf.string()));
            dialog->getPrinter().setCopyCount(copies);
            qvtest::answerWhenShown(&form, modalOf<QPrintDialog>, [&](QWidget* printer) {
                printerShown = true;
                if (escapeHeld) new TPrintEscapeRepeat(dialog);
                static_cast<QPrintDialog*>(printer)->accept();
            });
            QTest::mouseClick(dialog->btnPreviewPrint, Qt::LeftButton);
        });
        if (!qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miPrint"})) return false;
        qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
        getKeyStateTracker().setKeyDown(vk::Escape, false);
        return printShown && printerShown;
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
    QString FLabels;
};

TEST_F(TPrintInTheProgram, twelveFramesPrintOnTwoPagesTenOnTheFirstInFiveRows) {
    const fs::path pdf = FFolder / "frames.pdf";
    bool printed = false, enabled = false;
    EXPECT_EQ(runWithFrames([&](TMainForm& form) {
                  ASSERT_NE(form.findAction("miPrint"), nullptr);
                  enabled = form.findAction("miPrint")->isEnabled();
                  printed = printThroughTheMenu(form, pdf, 1, false);
              }),
              0);
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(printed);
    EXPECT_EQ(FLabels, QStringLiteral("70 x 43|10|2|210 x 297"));
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(pdfPages(pdf), 2);

    // Page 1 at 50 dpi: a frame's centre lies at 25 + 35 + 72 * column mm
    // across and 25 + 21.875 + 45.75 * row mm down.
    const fs::path prefix = FFolder / "page";
    ASSERT_EQ(qvtest::runProgram(qvtest::findProgram("pdftoppm"),
                                 {"-png", "-r", "50", "-f", "1", "-l", "1", pdf.string(), prefix.string()}),
              0);
    QImage page;
    for (const char* suffix : {"-1.png", "-01.png"})
        if (page.load(QString::fromStdString(prefix.string() + suffix))) break;
    ASSERT_FALSE(page.isNull());
    if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        page.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("printed-page-1.png")));
    const double pixelsPerMm = 50 / 25.4;
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (int k = 0; k < 10; ++k) {
        const double x = (25 + 35 + 72 * (k % 2)) * pixelsPerMm;
        const double y = (25 + 21.875 + 45.75 * (k / 2)) * pixelsPerMm;
        const QRgb shown = page.pixel(int(x), int(y));
        EXPECT_TRUE(near(shown, frameColour(k + 1)))
            << "frame " << k + 1 << " shows " << std::hex << shown << " for " << frameColour(k + 1);
    }
    // Beside the second column and below the fifth row the paper is white.
    EXPECT_TRUE(near(page.pixel(int(180 * pixelsPerMm), int(50 * pixelsPerMm)), qRgb(255, 255, 255)));
    EXPECT_TRUE(near(page.pixel(int(60 * pixelsPerMm), int(272 * pixelsPerMm)), qRgb(255, 255, 255)));
}

TEST_F(TPrintInTheProgram, escapeHeldDuringTheFirstOfThreeCopiesPrintsOneCopy) {
    const fs::path three = FFolder / "three.pdf";
    const fs::path stopped = FFolder / "stopped.pdf";
    bool printedThree = false, printedStopped = false;
    EXPECT_EQ(runWithFrames([&](TMainForm& form) {
                  printedThree = printThroughTheMenu(form, three, 3, false);
                  printedStopped = printThroughTheMenu(form, stopped, 3, true);
              }),
              0);
    ASSERT_TRUE(printedThree);
    ASSERT_TRUE(printedStopped);
    EXPECT_EQ(pdfPages(three), 6);
    EXPECT_EQ(pdfPages(stopped), 2);
}

TEST_F(TPrintInTheProgram, theAboutWindowOpensFromTheHelpMenuAndAClickClosesIt) {
    bool shown = false, closed = false;
    QString error;
    EXPECT_EQ(runWithFrames([&](TMainForm& form) {
                  qvtest::answerWhenShown(&form, modalOf<TDlgAboutBox>, [&](QWidget* window) {
                      auto* about = static_cast<TDlgAboutBox*>(window);
                      shown = true;
                      error = about->ErrorLabel->text();
                      QTest::mouseClick(about, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miHelp", "miAboutProgram"}));
                  closed =
                      qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
              }),
              0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    // The program ships no about pictures: the window says which is missing.
    EXPECT_TRUE(error.contains(QLatin1String(TDlgAboutBox::kBackgroundFile))) << error.toStdString();
}

// Closing the window with a picture changed but never saved as a project:
// the question, then the save-all dialog; "as image or animation files only"
// writes the picture back to its own file.
TEST_F(TPrintInTheProgram, closingAsksHowToSaveAndWritesThePictureToItsFile) {
    bool asked = false, optionsShown = false, closed = false;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, &form, [&] {
            if (!qvtest::waitUntil([&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; },
                                   20000)) {
                ADD_FAILURE() << "the picture did not open";
                QApplication::exit(0);
                return;
            }
            qvtest::waitFor(100);
            TProject& project = *getCurrentProject();
            TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
            layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)->fill(uint8_t(5));
            project.setUnsavedChanges(true);
            qvtest::answerWhenShown(&form, modalOf<QMessageBox>, [&](QWidget* window) {
                asked = true;
                static_cast<QMessageBox*>(window)->button(QMessageBox::Yes)->click();
            });
            qvtest::answerWhenShown(&form, modalOf<TDlgSaveAllOptions>, [&](QWidget* window) {
                auto* dialog = static_cast<TDlgSaveAllOptions*>(window);
                optionsShown = true;
                QTest::mouseClick(dialog->rbNoProjects, Qt::LeftButton);
                QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
            });
            closed = form.close();
            if (!closed) QApplication::exit(0);
        });
    };
    EXPECT_EQ(runProgram({FPicture}, FOptions), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(optionsShown);
    EXPECT_TRUE(closed);
    QImage written(QString::fromStdString(FPicture));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.pixel(0, 0) & 0xFFFFFFu, frameColour(5) & 0xFFFFFFu);
    EXPECT_EQ(written.pixel(319, 199) & 0xFFFFFFu, frameColour(5) & 0xFFFFFFu);
}

} // namespace printProgramTest

// Image series in the whole program: Shift+L appends the images chosen in
// the load dialog behind the frames of the open picture, Ctrl+Z takes them
// away in one step, File > Import and Export > Save Animation As Single
// Images writes every frame under its number, and Save Image As asks for the
// export settings of a project with several layers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/laLayerEffectRenderer.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apDlgLoadAnimationFromSingleImages.h"
#include "mainwindow/ui/apDlgSaveAnimationAsSingleImages.h"
#include "mainwindow/ui/apFrameFrameExportSettings.h"
#include "mainwindow/ui/apMainForm.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace imageSeriesProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Frames are read from the indexed-colour plane of the frame planes, and colorsOf(TFrame) looks
// each pixel up in that plane's RGB table.
constexpr auto kColor = TFrameContainerType::fctIndexedColor;

// The visible top-level window of that class, polled for: the dialogs open
// inside the modal loop of the command that shows them.
template <class TWindow> TWindow* shownWindow() {
    // Returns the first visible top-level widget that qobject_cast accepts as TWindow, or nullptr.
    // Hidden windows of the same class are skipped, so a dialog that has already closed is not
    // answered again.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TWindow*>(window); found && found->isVisible()) return found;
    return nullptr;
}

// Answers the window once it shows, however long a busy machine takes; gives
// up after two minutes.
template <class TWindow> void answerOnce(QObject* owner, std::function<void(TWindow*)> answer) {
    // The timer is parented to owner, so it is destroyed with owner even if no window ever
    // appears. It is started at 50 ms below.
    auto* poll = new QTimer(owner);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, giveUp, answer] {
        TWindow* window = shownWindow<TWindow>();
        // Keeps polling while nothing is shown and the deadline is ahead. Past the deadline the
        // timer stops without calling answer, so the flags a test sets inside answer stay false
        // and its assertions report the missing window.
        if (!window && std::chrono::steady_clock::now() < giveUp) return;
        poll->stop();
        // deleteLater rather than delete because this runs inside the timer's own timeout slot.
        poll->deleteLater();
        if (window) answer(window);
    });
    poll->start(50);
}

// Flattens the frame row by row into packed 0xRRGGBB values taken from the colour table. For
// example, index 0 of seed 1 in indexed() has red 7, green 200 and blue 17, which packs to
// 0x07C811.
std::vector<uint32_t> colorsOf(const TFrame& frame) {
    std::vector<uint32_t> colors;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x) {
            const TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
            colors.push_back((uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue);
        }
    return colors;
}

// Converts to RGB32 and masks off alpha, so a file read back from disk yields the same row-major
// list as colorsOf(TFrame) for equal pictures.
std::vector<uint32_t> colorsOf(const QImage& image) {
    std::vector<uint32_t> colors;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colors.push_back(rgb.pixel(x, y) & 0xFFFFFF);
    return colors;
}

// The tests count frames from 1, with frame 1 being the opened picture. The active layer with
// frames is dereferenced without a null check.
TFrame& frameOf(TProject& project, int32_t index) {
    return *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(kColor, index);
}

class TImageSeriesInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TImageSeriesInTheProgram() : TMainWindowProgramTest("qv_series") {}
    // The base SetUp runs first because it provides FFolder and FPicture, which are used below.
    // The in and out folders must exist before any image is saved there.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        fs::create_directories(FFolder / "in");
        fs::create_directories(FFolder / "out");
        // The picture that opens, and three images of its size to append;
        // their colours are all different.
        ASSERT_TRUE(indexed(0).save(QString::fromStdString(FPicture), "PNG"));
        // Seeds 1 to 3 become walk1.png to walk3.png. FImages keeps their paths in that order, so
        // appended[i] is compared with FImages[i].
        for (int i = 1; i <= 3; ++i) {
            const std::string name = (FFolder / "in" / ("walk" + std::to_string(i) + ".png")).string();
            ASSERT_TRUE(indexed(i).save(QString::fromStdString(name), "PNG"));
            FImages.push_back(name);
        }
    }

    // A 12 by 8 picture with six palette entries. Pixel (x, y) gets index (x + 2y + seed) % 6, so
    // each seed shifts the pattern; with seed 0, pixel (1, 2) gets index 5. Entry c has red 40c +
    // 7·seed, green 200 − 30c and blue 17·seed + 5c. For seeds 0 to 3 every channel stays below
    // 256; the largest is red 221, at c = 5 and seed 3.
    static QImage indexed(int seed) {
        QImage picture(12, 8, QImage::Format_Indexed8);
        QList<QRgb> colors;
        for (int c = 0; c < 6; ++c)
            colors.push_back(qRgb(40 * c + seed * 7, 200 - 30 * c, 17 * seed + 5 * c));
        picture.setColorTable(colors);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                picture.setPixel(x, y, uint((x + 2 * y + seed) % 6));
        return picture;
    }

    std::vector<std::string> FImages;
};

TEST_F(TImageSeriesInTheProgram, imagesAppendedByKeyUndoneInOneStepAndTheSeriesWrittenFromTheMenu) {
    // These are filled inside the runWithPicture callback and checked only after it returns, when
    // the assertions can no longer disturb the running window.
    int32_t framesAfterLoad = 0, framesAfterUndo = 0, framesAfterRedo = 0;
    std::vector<std::vector<uint32_t>> appended, frames;
    std::vector<std::string> offered, boxes;
    bool loadShown = false, saveShown = false, menuChosen = false, digitsOnly = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            TProject* project = getCurrentProject();
            ASSERT_TRUE(form.hasCommand("miLoadAnimationAsSingleImages"));
            // Points the load dialog at the in folder, so its list offers exactly the three
            // images.
            appPresets.animationLoadFolder = (FFolder / "in").string();
            answerOnce<TDlgLoadAnimationFromSingleImages>(
                &form, [&](TDlgLoadAnimationFromSingleImages* dialog) {
                    loadShown = true;
                    for (int row = 0; row < dialog->FileListBox1->count(); ++row)
                        offered.push_back(dialog->FileListBox1->item(row)->text().toStdString());
                    // Picked from the last to the first: the list's order counts.
                    for (int row = dialog->FileListBox1->count() - 1; row >= 0; --row) {
                        const QRect place =
                            dialog->FileListBox1->visualItemRect(dialog->FileListBox1->item(row));
                        // Ctrl+click toggles each row into the selection without clearing the rows
                        // already chosen.
                        QTest::mouseClick(dialog->FileListBox1->viewport(), Qt::LeftButton,
                                          Qt::ControlModifier, place.center());
                    }
                    QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                });
            form.activateWindow();
            QTest::keyClick(&form, Qt::Key_L, Qt::ShiftModifier);
            // Gives the queued load work time to finish before the frames are counted.
            qvtest::waitFor(200);
            // One opened frame plus three appended images gives the expected 4.
            framesAfterLoad = project->getFrameCount();
            // Frames 2 to 4 are compared with walk1 to walk3 in that order, even though the rows
            // were clicked from last to first.
            for (int32_t f = 2; f <= project->getFrameCount(); ++f)
                appended.push_back(colorsOf(frameOf(*project, f)));

            // A single Ctrl+Z must bring the count back to 1, which shows that all appended frames
            // form one history step.
            QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
            qvtest::waitFor(200);
            framesAfterUndo = project->getFrameCount();
            // After redo the frames are captured again, so the written files are compared with
            // what redo restored.
            QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
            qvtest::waitFor(200);
            framesAfterRedo = project->getFrameCount();
            for (int32_t f = 1; f <= project->getFrameCount(); ++f)
                frames.push_back(colorsOf(frameOf(*project, f)));

            answerOnce<TDlgSaveAnimationAsSingleImages>(&form, [&](TDlgSaveAnimationAsSingleImages* dialog) {
                saveShown = true;
                dialog->setFolder((FFolder / "out").string());
                dialog->editFileNamePrefix->setText(QStringLiteral("walk_"));
                // Typing "0x1" must leave "01", with the letter refused. That two-digit start
                // index is why the files are expected as walk_01 to walk_04.
                dialog->EditStartIndex->clear();
                QTest::keyClicks(dialog->EditStartIndex, QStringLiteral("0x1"));
                digitsOnly = dialog->EditStartIndex->text() == QStringLiteral("01");
                // The loop does not stop at a match, so the last PNG filter whose text lacks "24"
                // ends up selected.
                for (int i = 0; i < dialog->Filters->count(); ++i)
                    if (dialog->Filters->itemText(i).startsWith(QStringLiteral("PNG")) &&
                        !dialog->Filters->itemText(i).contains(QStringLiteral("24")))
                        dialog->Filters->setCurrentIndex(i);
                QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
            });
            // The menu is walked by object names: File, then the import and export submenu, then
            // the entry itself.
            menuChosen = qvtest::chooseMenuEntry(
                form.mainMenuBar, {"miFile", "miImportExportAnimation", "miSaveAnimationAsSingleImages"});
            qvtest::waitFor(200);
            // Any message box still modal after the save counts as an unexpected report. Its text
            // is kept for the failure output, and the box is closed so the run can end.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        }),
        0);
    // The streamed message is evaluated only when the expectation fails, that is, when boxes is
    // not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(loadShown) << "Shift+L did not open the load dialog";
    EXPECT_EQ(offered, (std::vector<std::string>{"walk1.png", "walk2.png", "walk3.png"}));
    // An ASSERT here stops the test before appended is indexed with a wrong frame count.
    ASSERT_EQ(framesAfterLoad, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(appended[size_t(i)], colorsOf(QImage(QString::fromStdString(FImages[size_t(i)])))) << i;
    EXPECT_EQ(framesAfterUndo, 1);
    EXPECT_EQ(framesAfterRedo, 4);
    ASSERT_TRUE(menuChosen);
    ASSERT_TRUE(saveShown);
    EXPECT_TRUE(digitsOnly);
    ASSERT_EQ(frames.size(), 4u);
    for (int f = 1; f <= 4; ++f) {
        const fs::path written = FFolder / "out" / ("walk_0" + std::to_string(f) + ".png");
        ASSERT_TRUE(fs::exists(written)) << written;
        EXPECT_EQ(colorsOf(QImage(QString::fromStdString(written.string()))), frames[size_t(f - 1)]) << f;
    }
    // The absence of a fifth file shows that exactly the four frames were written, starting at 01.
    EXPECT_FALSE(fs::exists(FFolder / "out" / "walk_05.png"));
}

// Save Image As on a project with two layers asks for the export settings:
// one file per layer with effects included is refused while a layer has an
// effect, and the dialog stays open; without effects each layer gets its file.
TEST_F(TImageSeriesInTheProgram, theExportSettingsDialogOpensFromSaveImageAndRefusesEffectsPerLayer) {
    // Per-layer files are expected to take their names from this target plus each layer caption,
    // as layers-top.png and layers-bottom.png.
    const std::string target = (FFolder / "out" / "layers.png").string();
    bool exportShown = false, stayedOpen = false, fileDialogShown = false, chosen = false;
    std::string refusal;
    std::vector<std::string> boxes;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject* project = getCurrentProject();
                  TProjectLayerStack& stack = project->getLayerStack();
                  // A second layer with an effect.
                  TProjectLayer* added = stack.appendLayer(TProjectLayer::TLayerType::ltMultiFrame);
                  ASSERT_NE(added, nullptr);
                  added->setCaption("top");
                  stack.getLayer(0)->setCaption("bottom");
                  // Both the drop-shadow renderer and the layer's effect stack are enabled before
                  // the save starts.
                  TLayerEffectRenderer* effect = added->getEffectStack()->addEffectRenderer(
                      TDropShadowEffectRenderer::kTypeIdentifier, project, added);
                  ASSERT_NE(effect, nullptr);
                  effect->setEnabled(true);
                  added->getEffectStack()->setEnableEffects(true);

                  // The file dialog is found among top-level widgets. Its file name is set through
                  // the child line edit named fileNameEdit. accept is queued, so this poll slot
                  // returns before the dialog closes.
                  answerOnce<QFileDialog>(&form, [&](QFileDialog* dialog) {
                      fileDialogShown = true;
                      for (const QString& filter : dialog->nameFilters())
                          if (filter.startsWith(QStringLiteral("PNG")) &&
                              !filter.contains(QStringLiteral("24")))
                              dialog->selectNameFilter(filter);
                      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                          name->setText(QString::fromStdString(target));
                      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                  });
                  answerOnce<TDlgFrameExportSettings>(&form, [&](TDlgFrameExportSettings* dialog) {
                      exportShown = true;
                      TFrameFrameExportSettings& frame = *dialog->frameExportSettings;
                      // Index 1 of the merging combo, together with Include Effects, is the choice
                      // the dialog is expected to refuse while a layer has an effect.
                      frame.comboBoxLayerMerging->setCurrentIndex(1);
                      frame.CheckBoxIncludeEffects->setChecked(true);
                      // Registered on the dialog before OK is clicked, because the refusal box
                      // opens modally inside that click.
                      answerOnce<QMessageBox>(dialog, [&](QMessageBox* box) {
                          refusal = box->text().toStdString();
                          box->done(QMessageBox::Ok);
                      });
                      QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                      // Read after the refusal box has closed. The dialog must still be visible,
                      // meaning OK did not accept it.
                      stayedOpen = dialog->isVisible();
                      // Unticks Include Effects with a real click near the left edge, where the
                      // indicator sits. The second OK is then expected to write one file per
                      // layer.
                      QTest::mouseClick(frame.CheckBoxIncludeEffects, Qt::LeftButton, Qt::NoModifier,
                                        QPoint(5, frame.CheckBoxIncludeEffects->height() / 2));
                      QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                  });
                  chosen = qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"});
                  qvtest::waitFor(200);
                  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                      boxes.push_back(box->text().toStdString());
                      box->done(QMessageBox::Ok);
                  }
              }),
              0);
    ASSERT_TRUE(chosen) << "File > Save Image As is not reachable";
    ASSERT_TRUE(fileDialogShown);
    ASSERT_TRUE(exportShown) << "the export settings dialog did not open";
    // The refusal text must mention "flattened".
    EXPECT_NE(refusal.find("flattened"), std::string::npos) << refusal;
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // Each layer's caption appears in its own file name.
    EXPECT_TRUE(fs::exists(FFolder / "out" / "layers-top.png"));
    EXPECT_TRUE(fs::exists(FFolder / "out" / "layers-bottom.png"));
}

} // namespace imageSeriesProgramTest

// The brush container window in the real program: shown from the Options
// menu, the current brush stored with a click on the "+" slot, picked back
// with a click on its slot after the brush changed, removed with the slot's
// " x " button, the container saved and loaded through the file dialogs, and
// Shift with the wheel over the canvas stepping through the stored brushes.
// Under Xvfb the window is photographed (scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvUiWait.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/apBrushContainer.h"
#include "toolwindows/ui/apDlgBrushContainer.h"

using namespace qv;

namespace qvtest_brush_container_window {

using qvtest::waitFor;
using qvtest::waitUntil;

constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr uint8_t kInk = 9;

// Everything a brush is drawn with: size, frames, type, transparent index and
// the pixels of every frame.
std::vector<int> brushBytes(const TBitmapBrush& brush) {
    // Size, frame count, type and transparent index come first, then every pixel of the indexed
    // plane frame by frame, row by row. Two brushes compare equal only if all of these match.
    // Frames are numbered from 1 to getFrameCount.
    std::vector<int> bytes{brush.getWidth(), brush.getHeight(), brush.getFrameCount(),
                           int(brush.getBrushType()), brush.getTransparentColor()};
    for (int32_t f = 1; f <= brush.getFrameCount(); ++f) {
        const TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, f);
        for (int32_t y = 0; y < frame->getHeight(); ++y)
            for (int32_t x = 0; x < frame->getWidth(); ++x)
                bytes.push_back(frame->getPixel(x, y));
    }
    return bytes;
}

// A picture brush whose pixels depend on seed; index 0 is transparent.
void makePictureBrush(TBitmapBrush& brush, int32_t width, int32_t height, int seed) {
    // Each pixel is 1 + (x*7 + y*13 + seed*31) % 250, so it lies in 1..250 and never hits the
    // transparent index 0. For example, pixel 0,0 is 32 with seed 1 and 63 with seed 2.
    ASSERT_TRUE(brush.resize(width, height, 1, TPlaneTypeSet{TFrameContainerType::fctIndexedColor}));
    brush.setBrushType(TBrushType::BtPicture);
    brush.setTransColor(0);
    TFrame* frame = brush.getFrame(TFrameContainerType::fctIndexedColor, 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame->setPixel(x, y, uint8_t(1 + (x * 7 + y * 13 + seed * 31) % 250));
}

void clickSlot(TDlgBrushContainer& window, int32_t position, Qt::MouseButton button = Qt::LeftButton) {
    // The slot must exist and be visible for the click to land. The short wait lets the click's
    // effects settle before the caller reads the brush or the container.
    TBrushContainerImageSlot* slot = window.slotAt(position);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->isVisible());
    QTest::mouseClick(slot, button, Qt::NoModifier, slot->rect().center());
    waitFor(20);
}

void clickGlobalTab(TDlgBrushContainer& window) {
    QTabBar* tabs = window.TabControlBrushContainerSelection;
    // Tab 1 is the one whose container the first test checks against getGlobalBrushContainer().
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    waitFor(20);
}

bool openFromMenu(TMainForm& form, TDlgBrushContainer& window) {
    // Fails if the menu path is not found or the window is not visible within 3 s. The same entry
    // toggles the window, and the first test uses it again to hide it.
    if (!qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowBrushContainer"})) return false;
    return waitUntil([&] { return window.isVisible(); }, 3000);
}

class TBrushContainerProgram : public qvtest::TMainWindowProgramTest {
protected:
    TBrushContainerProgram() : TMainWindowProgramTest("qv_brushcontainer") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // Writes a 40×30 indexed PNG filled with index 200 to FPicture before each test.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        picture.setColorTable(colours);
        picture.fill(200);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

// Store, change, pick back: the picked brush is the stored one to the byte;
// the " x " button removes the entry after the question.
TEST_F(TBrushContainerProgram, storesTheCurrentBrushAndPicksItBack) {
    // These locals are filled inside the lambda and checked only after runWithPicture has returned
    // 0.
    bool itemEnabled = false, shown = false, checked = false, asked = false, hidden = false;
    int entriesAfterStore = 0, entriesAfterRemove = 0;
    std::vector<int> stored, changed, picked;
    bool pickedFromGlobal = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            getSharedGlobalUIValues()->setForegroundDrawingColor(kInk);
            TDlgBrushContainer* window = getBrushContainerWindow();
            ASSERT_NE(window, nullptr);
            QAction* item = form.findAction("miShowBrushContainer");
            ASSERT_NE(item, nullptr);
            itemEnabled = item->isEnabled();
            shown = openFromMenu(form, *window);
            checked = item->isChecked();
            clickGlobalTab(*window);
            pickedFromGlobal = window->getBrushContainer() == getGlobalBrushContainer();

            TBitmapBrush& brush = *getCurrentBrush();
            makePictureBrush(brush, 5, 4, 1);
            stored = brushBytes(brush);
            // Slot 0 stores the current brush. After one store the container counts two entries,
            // and the stored brush sits at slot 1.
            clickSlot(*window, 0);
            entriesAfterStore = getGlobalBrushContainer()->getNumberOfEntries();

            makePictureBrush(brush, 3, 6, 2);
            changed = brushBytes(brush);
            // Clicking the stored slot makes that brush current again, replacing the changed 3×6
            // brush.
            clickSlot(*window, 1);
            picked = brushBytes(*getCurrentBrush());

            // Registered before the click, because the question box is modal and shows up while
            // the click is being handled. Answering Yes lets the removal go ahead, taking the
            // count from 2 to 1.
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                [&](QWidget* box) {
                    asked = true;
                    static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
                });
            QToolButton* remove = window->slotAt(1)->clearButton();
            QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
            waitFor(50);
            entriesAfterRemove = getGlobalBrushContainer()->getNumberOfEntries();

            // Choosing the entry a second time must hide the window and uncheck the item.
            ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miOptions", "miShowBrushContainer"}));
            hidden = waitUntil([&] { return !window->isVisible(); }, 3000) && !item->isChecked();
        }),
        0);
    EXPECT_TRUE(itemEnabled);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(pickedFromGlobal);
    EXPECT_EQ(entriesAfterStore, 2);
    EXPECT_NE(changed, stored);
    EXPECT_EQ(picked, stored);
    EXPECT_TRUE(asked);
    EXPECT_EQ(entriesAfterRemove, 1);
    EXPECT_TRUE(hidden);
}

// Answers the next file dialog with the path typed into its name box.
void answerFileDialog(QObject* owner, const std::string& path, bool& asked) {
    // The path is captured by value because the answer runs later, when the dialog appears; asked
    // is captured by reference and lives in the calling test. The name goes into the dialog's
    // "fileNameEdit" child, and Return accepts it.
    qvtest::answerWhenShown(
        owner, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [&asked, path](QWidget* window) {
            asked = true;
            auto* name = window->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(path));
            QTest::keyClick(name, Qt::Key_Return);
        });
}

// Save as through the file dialog (".brc" added to a bare name), then a load
// that brings back what was saved; a damaged file is refused with an error
// box and leaves the container as it was.
TEST_F(TBrushContainerProgram, savesAndLoadsTheGlobalContainerThroughTheFileDialogs) {
    bool savedAsked = false, loadAsked = false, badAsked = false, errorShown = false;
    bool fileWritten = false;
    int entriesBeforeLoad = 0, entriesAfterLoad = 0, entriesAfterBadLoad = 0;
    std::vector<int> first, second, loadedFirst, loadedSecond;
    // The name has no extension, so the saved file is expected at the same path plus ".brc".
    const std::filesystem::path bare = FFolder / "mybrushes";
    const std::filesystem::path damaged = FFolder / "damaged.brc";
    {
        // Written before the program starts, with content that is not a valid container, so
        // loading it must fail.
        std::ofstream out(damaged, std::ios::binary);
        out << "BRCX this is not a brush container";
    }
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  getSharedGlobalUIValues()->setForegroundDrawingColor(kInk);
                  TDlgBrushContainer* window = getBrushContainerWindow();
                  ASSERT_NE(window, nullptr);
                  ASSERT_TRUE(openFromMenu(form, *window));
                  clickGlobalTab(*window);
                  TBrushContainer& container = *getGlobalBrushContainer();
                  TBitmapBrush& brush = *getCurrentBrush();
                  makePictureBrush(brush, 7, 3, 6);
                  first = brushBytes(brush);
                  clickSlot(*window, 0);
                  makePictureBrush(brush, 2, 9, 7);
                  second = brushBytes(brush);
                  // Each click on "+" inserts at the top, so second ends up above first.
                  clickSlot(*window, 0);

                  answerFileDialog(&form, bare.string(), savedAsked);
                  window->miSaveAs->trigger();
                  waitFor(50);
                  fileWritten = std::filesystem::exists(bare.string() + ".brc");

                  // A third brush stored after saving makes the load visible: 4 entries before the
                  // load and 3 after, so the load replaces the contents instead of appending to
                  // them.
                  makePictureBrush(brush, 4, 4, 8);
                  clickSlot(*window, 0);
                  entriesBeforeLoad = container.getNumberOfEntries();
                  answerFileDialog(&form, bare.string() + ".brc", loadAsked);
                  window->miLoad->trigger();
                  waitFor(50);
                  entriesAfterLoad = container.getNumberOfEntries();
                  // After the load, slot 1 holds the brush stored last before saving (second) and
                  // slot 2 holds first.
                  clickSlot(*window, 1);
                  loadedFirst = brushBytes(*getCurrentBrush());
                  clickSlot(*window, 2);
                  loadedSecond = brushBytes(*getCurrentBrush());

                  // The error box is answered by a handler registered before the load is
                  // triggered; accept closes it so the run can go on.
                  qvtest::answerWhenShown(
                      &form, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                      [&](QWidget* box) {
                          errorShown = true;
                          static_cast<QMessageBox*>(box)->accept();
                      });
                  answerFileDialog(&form, damaged.string(), badAsked);
                  window->miLoad->trigger();
                  waitFor(50);
                  // The refused file must leave the container at the 3 entries of the earlier
                  // load.
                  entriesAfterBadLoad = container.getNumberOfEntries();
              }),
              0);
    EXPECT_TRUE(savedAsked);
    EXPECT_TRUE(fileWritten);
    EXPECT_TRUE(loadAsked);
    EXPECT_EQ(entriesBeforeLoad, 4);
    EXPECT_EQ(entriesAfterLoad, 3);
    // The newest brush goes first: clicks on "+" insert at the top.
    EXPECT_EQ(loadedFirst, second);
    EXPECT_EQ(loadedSecond, first);
    EXPECT_TRUE(badAsked);
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(entriesAfterBadLoad, 3);
}

void turnShiftWheel(QWidget* widget, QPoint at, int delta) {
    // A vertical wheel step of delta with Shift held and no pixel delta. Marking it spontaneous
    // makes it count as real input, and notify hands it straight to the widget.
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
    waitFor(20);
}

// Shift with the wheel over the canvas takes the stored brushes in turn,
// skipping the empty first entry and wrapping at the end.
TEST_F(TBrushContainerProgram, shiftWheelStepsThroughTheStoredBrushes) {
    std::vector<int> first, second;
    std::vector<std::vector<int>> taken;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // Routes Shift with the wheel to taking brushes from the container.
                  preferences.mouseWheelOptionShift = TMouseWheelOptions::mwoGetBrushFromContainer;
                  getSharedGlobalUIValues()->setForegroundDrawingColor(kInk);
                  TDlgBrushContainer* window = getBrushContainerWindow();
                  ASSERT_NE(window, nullptr);
                  ASSERT_TRUE(openFromMenu(form, *window));
                  clickGlobalTab(*window);
                  TBitmapBrush& brush = *getCurrentBrush();
                  makePictureBrush(brush, 4, 4, 3);
                  first = brushBytes(brush);
                  clickSlot(*window, 0);
                  makePictureBrush(brush, 6, 2, 4);
                  second = brushBytes(brush);
                  clickSlot(*window, 0);
                  // This third brush is not stored, so the current brush matches neither stored
                  // one before the first turn.
                  makePictureBrush(brush, 2, 2, 5);

                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  ASSERT_NE(view, nullptr);
                  QWidget* box = view->getPaintBox();
                  const QPoint at = box->rect().center();
                  // Three turns over two stored brushes: the third turn must come back to the
                  // first one taken.
                  for (int i = 0; i < 3; ++i) {
                      turnShiftWheel(box, at, 120);
                      taken.push_back(brushBytes(*getCurrentBrush()));
                  }
              }),
              0);
    ASSERT_EQ(taken.size(), 3u);
    // Two brushes stored: the turns alternate between them, whichever comes
    // first.
    EXPECT_TRUE((taken[0] == first && taken[1] == second) || (taken[0] == second && taken[1] == first));
    EXPECT_EQ(taken[2], taken[0]);
}

// Under Xvfb: the window on the global tab with three stored brushes, the
// middle one picked.
class TScreenshotBrushContainer : public TBrushContainerProgram {
protected:
    void SetUp() override {
        // The screen grab below needs a real X display, so any other platform skips.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TBrushContainerProgram::SetUp();
    }
};

TEST_F(TScreenshotBrushContainer, theGlobalTabWithThreeBrushes) {
    QString file;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The form is fixed at the screen's origin and the window placed beside it, so
                  // the whole grabbed area lies on the screen.
                  form.resize(900, 600);
                  qvtest::placeOnScreen(form, QPoint(0, 0));
                  TDlgBrushContainer* window = getBrushContainerWindow();
                  ASSERT_NE(window, nullptr);
                  ASSERT_TRUE(openFromMenu(form, *window));
                  clickGlobalTab(*window);
                  TBitmapBrush& brush = *getCurrentBrush();
                  const int sizes[][2] = {{12, 9}, {30, 30}, {5, 20}};
                  for (int i = 0; i < 3; ++i) {
                      makePictureBrush(brush, sizes[i][0], sizes[i][1], i);
                      clickSlot(*window, 0);
                  }
                  // With three brushes stored, slot 2 is the middle one, because the newest sits
                  // at slot 1.
                  clickSlot(*window, 2);
                  // The header height is added so the slot area stays 216 high, whatever the
                  // header takes.
                  window->resize(310, 216 + window->getHeaderHeight());
                  qvtest::placeBeside(*window, form);
                  waitFor(300);
                  qvtest::expectAllWindowsOnScreen();
                  const QRect area = window->frameGeometry();
                  // Grabbing from window 0 at the frame geometry takes the screen area itself, so
                  // the window's frame is in the picture too.
                  const QImage image = QGuiApplication::primaryScreen()
                                           ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                           .toImage();
                  // Falls back to the current directory when QV_SCREENSHOT_DIR is not set, and
                  // mkpath creates the folder if it is missing.
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  file = QDir(folder).filePath(QStringLiteral("brushcontainer-global.png"));
                  EXPECT_TRUE(image.save(file));
              }),
              0);
    EXPECT_FALSE(file.isEmpty());
}

} // namespace qvtest_brush_container_window

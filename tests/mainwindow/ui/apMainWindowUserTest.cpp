// The whole program as a new user meets it, on Qt's offscreen platform: the
// real main window of runProgram with the commands the program itself
// installs, driven by mouse and key events. A picture named on the command
// line is the open project.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apProgramMain.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apFileUtils.h"
#include "document/project/prProject.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "platform/apSettingsStore.h"
#include "projectfile/prProjectManager.h"
#include "support/qvScratchFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "tools/framework/apBitmapBrush.h"

namespace qvtest_main_window_user_ui {

namespace {

namespace fs = std::filesystem;
using namespace qv;

constexpr int kWidth = 64;
constexpr int kHeight = 40;

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::vector<uint8_t> pixelsOf(const TProject& project) {
    const TFrame& frame = *project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor);
    std::vector<uint8_t> result;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            result.push_back(frame.getPixel(x, y));
    return result;
}

// Every entry of a menu and of its sub-menus that is not a separator or a
// sub-menu, after the menu was told it is about to show.
void collectEntries(QMenu* menu, std::vector<QAction*>& entries) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (QMenu* sub = action->menu()) {
            collectEntries(sub, entries);
            continue;
        }
        entries.push_back(action);
    }
    // A menu that opened closes again (the Edit menu gives its keys back then).
    emit menu->aboutToHide();
}

std::vector<QAction*> allMenuEntries(TMainForm& form) {
    std::vector<QAction*> entries;
    for (QAction* top : form.mainMenuBar->actions())
        if (QMenu* menu = top->menu()) collectEntries(menu, entries);
    return entries;
}

// Chooses a menu entry as a user does: a click on the menu bar, then on each
// sub-menu on the way, then on the entry.
bool chooseMenuEntry(TMainForm& form, const std::vector<std::string>& path) {
    QMenuBar* bar = form.mainMenuBar;
    auto* menu = bar->findChild<QMenu*>(QString::fromStdString(path.front()));
    if (!menu) return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    if (!waitFor([&] { return menu->isVisible(); }, 5000)) return false;
    for (size_t i = 1; i < path.size(); ++i) {
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName().toStdString() == path[i] ||
                (action->menu() && action->menu()->objectName().toStdString() == path[i]))
                entry = action;
        if (!entry || !entry->isEnabled()) {
            menu->close();
            return false;
        }
        const QPoint at = menu->actionGeometry(entry).center();
        if (QMenu* sub = entry->menu()) {
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            if (!waitFor([&] { return sub->isVisible(); }, 5000)) return false;
            menu = sub;
            continue;
        }
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    return false;
}

// Answers the window that find() returns once it is shown (a busy machine
// may take a while to open it), again after a pause while it stays open;
// gives up after two minutes: a dialog that opens after its answerer gave up
// would hold the test until the test runner ends it.
void answerWhenShown(QObject* owner, std::function<QWidget*()> find, std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(owner);
    using TClock = std::chrono::steady_clock;
    const auto end = TClock::now() + std::chrono::minutes(2);
    auto lastAnswer = std::make_shared<TClock::time_point>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, end, lastAnswer, find, answer] {
        const auto now = TClock::now();
        if (now > end) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        QWidget* window = find();
        if (!window || !window->isVisible() || now - *lastAnswer < std::chrono::milliseconds(700)) return;
        *lastAnswer = now;
        answer(window);
    });
    poll->start(100);
}

QWidget* openFileDialog() {
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

// Puts the name into the file dialog and confirms it with Return. The name
// is set without typing: typed keys open the name box's completion pop-up,
// which takes the Return meant for the dialog.
void typeFileName(QWidget* dialog, const std::string& fileName) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

class TMainWindowUserTest : public qvtest::TScratchFolderTest {
protected:
    TMainWindowUserTest() : TScratchFolderTest("qv_user") {}
    void SetUp() override {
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
        // A palette picture: colour 0 black paper, the rest a ramp.
        QImage picture(kWidth, kHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) & 255));
        colours[0] = qRgb(0, 0, 0);
        picture.setColorTable(colours);
        picture.fill(0);
        FPicture = (FFolder / "sprite.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
    void TearDown() override { TSettingsStore::resetGlobal(); }

    // Runs the program with the picture on the command line; the body runs
    // once the picture is the current project, and the program ends after it.
    int runWithPicture(const std::function<void(TMainForm&, TProject&)>& body) {
        FOptions.onMainWindowShown = [&](TMainForm& form) {
            QTimer::singleShot(0, &form, [&] {
                if (waitFor([&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; },
                            20000)) {
                    waitFor([] { return false; }, 100);
                    body(form, *getCurrentProject());
                } else {
                    ADD_FAILURE() << "the picture did not open";
                }
                QApplication::exit(0);
            });
        };
        return runProgram({FPicture}, FOptions);
    }

    qvtest::TScopedEnvironmentVariable FDocs{"QV_DOCS_PATH"};
    qvtest::TScopedEnvironmentVariable FConfig{"XDG_CONFIG_HOME"};
    TProgramOptions FOptions;
    std::string FPicture;
};

} // namespace

// Every entry of every menu either runs a command of the program or is
// disabled; the project lock disables the project's menus while no project
// is open and gives back only entries that have a command.
TEST_F(TMainWindowUserTest, everyEnabledMenuEntryRunsACommand) {
    std::vector<std::string> withoutCommand, lockedButEnabled;
    std::set<std::string> names;
    size_t enabled = 0;
    const auto check = [&](TMainForm& form, std::vector<std::string>& faults) {
        for (QAction* entry : allMenuEntries(form)) {
            const std::string name = entry->objectName().toStdString();
            names.insert(name);
            if (!entry->isEnabled()) continue;
            ++enabled;
            if (!form.hasCommand(name)) faults.push_back(name + " (" + entry->text().toStdString() + ")");
        }
    };
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&) {
                  check(form, withoutCommand);
                  EXPECT_GT(enabled, 10u);
                  // No project: the project's menus are locked.
                  form.getProjects().getProjectTabs().closeAllProjects();
                  ASSERT_EQ(getCurrentProject(), nullptr);
                  for (const char* menuName : {"miEdit", "miBrush", "miFrame", "miSelection"}) {
                      auto* menu = form.mainMenuBar->findChild<QMenu*>(menuName);
                      ASSERT_NE(menu, nullptr) << menuName;
                      std::vector<QAction*> entries;
                      collectEntries(menu, entries);
                      for (QAction* entry : entries)
                          if (entry->isEnabled())
                              lockedButEnabled.push_back(entry->objectName().toStdString());
                  }
                  for (const char* name : {"miSaveProject", "miSaveProjectas", "miSaveImageAs"})
                      EXPECT_FALSE(form.findAction(name)->isEnabled()) << name;
                  // Open again: the lock lets go, and still only of entries with a command.
                  form.executeCommand("miRecentFile1");
                  ASSERT_NE(getCurrentProject(), nullptr);
                  check(form, withoutCommand);
                  EXPECT_TRUE(form.findAction("miUndo")->isEnabled());
              }),
              0);
    EXPECT_TRUE(withoutCommand.empty()) << withoutCommand.front() << " and " << withoutCommand.size() - 1
                                        << " more are enabled without a command";
    EXPECT_TRUE(lockedButEnabled.empty()) << lockedButEnabled.front();
    // The File menu's entries are there.
    for (const char* name : {"miSaveProjectas", "miSaveProjectCopy", "miSaveImageAs", "miSaveAnimationAs",
                             "miImportImage", "miAppedAnimationFile", "miRecentFile1"})
        EXPECT_TRUE(names.count(name)) << name;
}

// The captions are made of words: no prefix of the component names, no
// number glued to a word, the run-together names spelt out.
TEST_F(TMainWindowUserTest, menuCaptionsAreWords) {
    std::map<std::string, std::string> captions;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&) {
                  for (QAction* top : form.mainMenuBar->actions())
                      captions[top->menu()->objectName().toStdString()] = top->text().toStdString();
                  for (QAction* entry : allMenuEntries(form)) {
                      // The recent files show file names.
                      if (entry->objectName().startsWith(QStringLiteral("miRecentFile"))) continue;
                      QString text = entry->text();
                      text = text.left(text.indexOf(QLatin1Char('\t')) < 0 ? text.size()
                                                                           : text.indexOf(QLatin1Char('\t')));
                      captions[entry->objectName().toStdString()] = text.toStdString();
                  }
                  if (auto* view3d = form.mainMenuBar->findChild<QMenu*>("miEnable3DView"))
                      captions["miEnable3DView"] = view3d->title().toStdString();
              }),
              0);
    const std::map<std::string, std::string> expected = {
        {"miGetBrushfromClipboard", "Get Brush from Clipboard"},
        {"miRotateBrush90CCW", "Rotate Brush 90\xC2\xB0 CCW"},
        {"miEnable3DView", "Enable 3D View"},
        {"shortcutFindShortcuts", "Find Shortcuts"},
        {"miAdjustZoomgrid", "Adjust Zoom Grid..."},
        {"miSaveProjectas", "Save Project As..."},
        {"miPaintModeErase", "Erase"},
    };
    for (const auto& [name, caption] : expected)
        EXPECT_EQ(captions[name], caption) << name;
    const QRegularExpression glued(QStringLiteral("[a-z][0-9]|^mi[A-Z]|^short|[a-z]from\\b|grid\\b"));
    for (const auto& [name, caption] : captions)
        EXPECT_FALSE(QString::fromStdString(caption).contains(glued)) << name << ": " << caption;
}

// Undo and redo from the Edit menu take back a dab and bring it again.
TEST_F(TMainWindowUserTest, undoAndRedoFromTheEditMenu) {
    std::vector<uint8_t> before, drawn, undone, redone;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  before = pixelsOf(project);
                  // A stroke dragged across the canvas.
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  QTest::mouseMove(box, canvasPoint(view, 10, 10));
                  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, 10, 10));
                  for (int x = 11; x <= 30; ++x)
                      QTest::mouseMove(box, canvasPoint(view, x, 10));
                  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, 30, 10));
                  waitFor([] { return false; }, 100);
                  drawn = pixelsOf(project);
                  EXPECT_TRUE(chooseMenuEntry(form, {"miEdit", "miUndo"}));
                  waitFor([] { return false; }, 100);
                  undone = pixelsOf(project);
                  EXPECT_TRUE(chooseMenuEntry(form, {"miEdit", "miRedo"}));
                  waitFor([] { return false; }, 100);
                  redone = pixelsOf(project);
              }),
              0);
    ASSERT_EQ(drawn.size(), size_t(kWidth) * kHeight);
    // The stroke covers its way from the first to the last point.
    for (int x = 10; x <= 30; ++x)
        EXPECT_NE(drawn[size_t(10) * kWidth + x], before[size_t(10) * kWidth + x]) << x;
    EXPECT_EQ(undone, before);
    EXPECT_EQ(redone, drawn);
}

// A picture opens from File > Load Image (the file dialog answered with
// keys), and a picture dropped on the window opens too.
TEST_F(TMainWindowUserTest, picturesOpenFromTheFileMenuAndByDropping) {
    QImage other(12, 9, QImage::Format_Indexed8);
    other.setColorTable({qRgb(0, 0, 0), qRgb(250, 10, 10)});
    other.fill(1);
    const std::string second = (FFolder / "second.png").string();
    const std::string third = (FFolder / "third.png").string();
    ASSERT_TRUE(other.save(QString::fromStdString(second), "PNG"));
    ASSERT_TRUE(other.save(QString::fromStdString(third), "PNG"));
    std::vector<std::string> opened;
    int32_t width = 0;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form, TProject&) {
            answerWhenShown(&form, openFileDialog, [&](QWidget* dialog) { typeFileName(dialog, second); });
            EXPECT_TRUE(chooseMenuEntry(form, {"miFile", "miLoadImage"}));
            waitFor([&] { return getProjectManager()->getCount() == 2; });
            if (TProject* current = getCurrentProject()) {
                opened.push_back(TProjectTabs::getTabCaption(current));
                width = current->getWidth();
            }
            // Dropped from the file manager.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(third))});
            QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&form, &enter);
            QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&form, &drop);
            waitFor([&] { return getProjectManager()->getCount() == 3; });
            if (TProject* current = getCurrentProject())
                opened.push_back(TProjectTabs::getTabCaption(current));
        }),
        0);
    EXPECT_EQ(opened, (std::vector<std::string>{"second.png", "third.png"}));
    EXPECT_EQ(width, 12);
}

// The brush size box of the upper strip sets the brush: one click paints a
// dab six pixels across, and the status line says 6x6.
TEST_F(TMainWindowUserTest, brushSizeSixPaintsASixPixelDab) {
    std::vector<uint8_t> before, drawn;
    std::string status;
    int32_t brushWidth = 0, brushHeight = 0;
    std::vector<uint8_t> brushMask;
    uint8_t ink = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject& project) {
                  QSpinBox* size = form.spinEditBrushSize;
                  ASSERT_TRUE(size->isVisible());
                  QTest::mouseClick(size, Qt::LeftButton);
                  QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClicks(size, QStringLiteral("6"));
                  QTest::keyClick(size, Qt::Key_Return);
                  waitFor([] { return false; }, 100);
                  const TBitmapBrush& brush = *getCurrentBrush();
                  brushWidth = brush.getWidth();
                  brushHeight = brush.getHeight();
                  ink = brush.getColor();
                  const TFrame& tip = *brush.getCurrentFrame(TFrameContainerType::fctIndexedColor);
                  for (int32_t y = 0; y < tip.getHeight(); ++y)
                      for (int32_t x = 0; x < tip.getWidth(); ++x)
                          brushMask.push_back(tip.getPixel(x, y) != brush.getTransparentColor());
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  if (auto* panel = view->findChild<QLabel*>("panelBrush"))
                      status = panel->text().toStdString();
                  before = pixelsOf(project);
                  QTest::mouseClick(view->getPaintBox(), Qt::LeftButton, Qt::NoModifier,
                                    canvasPoint(view, kWidth / 2, kHeight / 2));
                  waitFor([] { return false; }, 100);
                  drawn = pixelsOf(project);
              }),
              0);
    EXPECT_EQ(brushWidth, 6);
    EXPECT_EQ(brushHeight, 6);
    EXPECT_EQ(status.substr(0, 3), "6x6") << status;
    ASSERT_EQ(drawn.size(), before.size());
    // The changed pixels are ink, fill a 6 by 6 box, and are as many as the
    // tip's opaque pixels.
    int32_t left = kWidth, right = -1, top = kHeight, bottom = -1;
    size_t changed = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            if (drawn[i] == before[i]) continue;
            ++changed;
            EXPECT_EQ(drawn[i], ink);
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    size_t opaque = 0;
    for (uint8_t m : brushMask)
        opaque += m;
    EXPECT_EQ(changed, opaque);
    EXPECT_EQ(right - left + 1, 6);
    EXPECT_EQ(bottom - top + 1, 6);
}

// A click on the foreground colour box opens the palette; the colour picked
// becomes the drawing colour, the box shows it and the brush paints with it.
TEST_F(TMainWindowUserTest, theForegroundBoxChoosesTheDrawingColour) {
    int32_t chosen = -1;
    uint8_t brushColour = 0;
    QRgb shown = 0;
    bool opacityTogether = false;
    std::string paintMode;
    EXPECT_EQ(runWithPicture([&](TMainForm& form, TProject&) {
                  paintMode = form.lblPaintMode->text().toStdString();
                  opacityTogether =
                      form.checkBoxUseOpacity->isVisible() == form.spinEditOpacityForDrawing->isVisible();
                  answerWhenShown(
                      &form,
                      [] {
                          QWidget* grid = QApplication::activePopupWidget();
                          return grid ? grid : QApplication::activeModalWidget();
                      },
                      [](QWidget* grid) {
                          // The cell of index 37: row 2, column 5 of 16-pixel cells.
                          QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                                            QPoint(5 * 16 + 8, 2 * 16 + 8));
                      });
                  QTest::mouseClick(form.FG, Qt::LeftButton);
                  waitFor([] { return false; }, 100);
                  chosen = getSharedGlobalUIValues()->getForegroundDrawingColor();
                  brushColour = getCurrentBrush()->getColor();
                  shown = form.FG->pixmap().toImage().pixel(form.FG->width() / 2, form.FG->height() / 2);
              }),
              0);
    EXPECT_EQ(chosen, 37);
    EXPECT_EQ(brushColour, 37);
    EXPECT_EQ(shown & 0xFFFFFF, qRgb(37, 255 - 37, (37 * 7) & 255) & 0xFFFFFF);
    EXPECT_EQ(paintMode, "Paint");
    EXPECT_TRUE(opacityTogether);
}

// Saved through the File menu as "work.png", the project goes to
// "work.png.qvp", the tab and the title say so, and the written file opens
// again with its pixels after the project was closed.
TEST_F(TMainWindowUserTest, aProjectSavedAsWorkPngOpensAgain) {
    const std::string written = (FFolder / "work.png.qvp").string();
    std::vector<uint8_t> drawn, reopened;
    std::string tab, title, reopenedName;
    bool closed = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form, TProject& project) {
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QTest::mouseClick(view->getPaintBox(), Qt::LeftButton, Qt::NoModifier, canvasPoint(view, 5, 7));
            waitFor([] { return false; }, 100);
            drawn = pixelsOf(project);
            const std::string typed = (FFolder / "work.png").string();
            answerWhenShown(&form, openFileDialog, [typed](QWidget* dialog) { typeFileName(dialog, typed); });
            EXPECT_TRUE(chooseMenuEntry(form, {"miFile", "miSaveProjectas"}));
            waitFor([&] { return fs::exists(written); });
            waitFor([] { return false; }, 100);
            tab = form.TabSetProjects->tabText(form.TabSetProjects->currentIndex()).toStdString();
            title = form.windowTitle().toStdString();
            closed = chooseMenuEntry(form, {"miFile", "miCloseProject"});
            waitFor([] { return getCurrentProject() == nullptr; });
            // Opened again from the recent files.
            EXPECT_TRUE(chooseMenuEntry(form, {"miFile", "miRecentFiles", "miRecentFile1"}))
                << (getRecentFiles().empty() ? std::string("no recent files") : getRecentFiles().front());
            waitFor([] { return getCurrentProject() != nullptr; });
            if (TProject* again = getCurrentProject()) {
                reopened = pixelsOf(*again);
                reopenedName = again->getFileName();
            }
        }),
        0);
    EXPECT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(FFolder / "work.png"));
    EXPECT_EQ(tab, "work.png.qvp");
    EXPECT_NE(title.find("work.png.qvp"), std::string::npos) << title;
    EXPECT_NE(title.find("Quillavine"), std::string::npos) << title;
    EXPECT_TRUE(closed);
    EXPECT_EQ(reopenedName, written);
    EXPECT_EQ(reopened, drawn);
}

// SIGTERM to the running program with a modified project: the project goes
// into an emergency backup, the temporary folder is removed and the exit
// code tells that a signal ended the program.
TEST_F(TMainWindowUserTest, sigtermWritesTheEmergencyBackupAndEndsInOrder) {
    std::vector<uint8_t> drawn;
    fs::path temporary;
    FOptions.onMainWindowShown = [&](TMainForm& form) {
        QTimer::singleShot(0, &form, [&] {
            if (!waitFor([&] { return form.isPostStartUpDone() && getCurrentProject() != nullptr; })) {
                QApplication::exit(99);
                return;
            }
            waitFor([] { return false; }, 100);
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QTest::mouseClick(view->getPaintBox(), Qt::LeftButton, Qt::NoModifier, canvasPoint(view, 20, 9));
            waitFor([] { return false; }, 100);
            drawn = pixelsOf(*getCurrentProject());
            EXPECT_TRUE(getCurrentProject()->getUnsavedChanges());
            temporary = getTempFolder();
            ::kill(::getpid(), SIGTERM);
            // The loop ends through the signal; a run that goes on fails here.
            QTimer::singleShot(5000, &form, [] { QApplication::exit(98); });
        });
    };
    EXPECT_EQ(runProgram({FPicture}, FOptions), cExitSignalBase + SIGTERM);
    ASSERT_FALSE(temporary.empty());
    EXPECT_FALSE(fs::exists(temporary)) << temporary;
    std::vector<fs::path> backups;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(FFolder / "docs"))
        if (entry.path().filename().string().starts_with("emergency_backup_"))
            backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    // The backup is the modified project.
    createTranslationMap();
    createProjectManager();
    TProject* rescued = getProjectManager()->load(backups.front().string(), false);
    ASSERT_NE(rescued, nullptr);
    EXPECT_EQ(pixelsOf(*rescued), drawn);
    freeProjectManager();
    freeTranslationMap();
    // The signal's default action is back once the program has ended.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace qvtest_main_window_user_ui

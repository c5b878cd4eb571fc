// Connected tile-map projects in the whole program: a saved project whose
// group names a project file outside its folder opens through File > Load
// Project, asks before it opens that member, and both share one tile set; a
// palette change in one reaches the other, File > Save Project saves both,
// and closed and opened again both come back as saved. The TileMapping menu
// opens the connected-projects dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgTileMapConnectedProjects.h"

namespace connectedProjectsProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// SetUp writes an 8 x 8 start picture and chooses the level path in levels/ and the member path in
// shared/. writeGroup must then run before openGroupThroughMenu: it builds both tile-map projects
// through the project manager, connects them on the level's engine, saves both and removes them,
// so the menu has to load them from disk. TConnectedBoxAnswerer has to exist before a menu entry
// is chosen, so that it can answer the modal boxes that the entry raises. connectedShotOf
// snapshots palette, maps and tiles for comparisons with ==. Flags are set inside runWithPicture
// and checked after it returns.
constexpr auto kConnectedColour = TFrameContainerType::fctIndexedColor;

// Answers every message box with the button, keeping the texts.
class TConnectedBoxAnswerer {
public:
    // FTimer is given owner as its QObject parent, and it polls every 30 ms for the active modal
    // widget.
    TConnectedBoxAnswerer(QObject* owner, QMessageBox::StandardButton button) : FTimer(owner) {
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The property marks a box as handled, so a box that stays visible across several
            // ticks is clicked once and its text is stored once.
            if (box == nullptr || !box->isVisible() || box->property("qvConnectedAnswered").toBool()) return;
            box->setProperty("qvConnectedAnswered", true);
            texts.push_back(box->text().toStdString());
            QAbstractButton* choice = box->button(button);
            // If the box lacks the requested button, its first button is clicked instead.
            if (choice == nullptr) choice = box->buttons().front();
            QTest::mouseClick(choice, Qt::LeftButton);
        });
        FTimer.start(30);
    }
    // Holds the texts in the order the boxes were answered; the first test searches them for the
    // member's path.
    std::vector<std::string> texts;

private:
    // Destroying the answerer destroys the timer, so boxes that appear afterwards are left to
    // whichever answerer still exists.
    QTimer FTimer;
};

// Used as the predicate for answerWhenShown: it returns the dialog only while a file dialog is the
// active modal widget and is visible.
QWidget* shownConnectedFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

void answerConnectedFileDialog(QWidget* window, const std::string& fileName) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    // If the dialog has no child named "fileNameEdit", nothing is typed and the dialog stays open.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    // Return accepts the typed path as if it had been entered by hand.
    QTest::keyClick(name, Qt::Key_Return);
}

// Maps, library and the colour table of frame 1 of a project.
struct TConnectedShot {
    // Holds one byte vector per layer and frame that has a tile map, with four bytes per map cell.
    std::vector<std::vector<uint8_t>> maps;
    std::vector<std::vector<uint8_t>> tiles;
    // Each layer with frames overwrites this field, so the palette that remains is the one from
    // frame 1 of the last such layer.
    TRGBTable8 palette{};
    friend bool operator==(const TConnectedShot&, const TConnectedShot&) = default;
};

TConnectedShot connectedShotOf(TProject& project) {
    TConnectedShot shot;
    TTileMapEngine* engine = project.getTileMapEngine();
    // A project without an engine yields an empty shot, and two such shots compare equal.
    if (engine == nullptr) return shot;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        shot.palette = *layer->getFramePlanes()->getFrame(kConnectedColour, 1)->getRgbTablePtr();
        // Frames are numbered from 1 to getFrameCount, inclusive.
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            if (const TTileMap* map = engine->getTileMap(layer->getId(), f))
                shot.maps.emplace_back(map->getMemory().getPointer(),
                                       map->getMemory().getPointer() +
                                           size_t(map->getWidth()) * map->getHeight() * 4);
    }
    ITileLibrary& library = engine->getTileLibrary();
    // Tile 0 is skipped; each tile adds one byte per pixel of its colour frame.
    for (int32_t i = 1; i < library.getTileCount(); ++i) {
        const TFrame& frame = library.getTile(i)->getColorFrame();
        shot.tiles.emplace_back(frame.Picture.getPointer(),
                                frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight());
    }
    return shot;
}

class TConnectedProjectsInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TConnectedProjectsInTheProgram() : TMainWindowProgramTest("qv_connected") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
        // The two sibling folders put the member's file outside the level's folder.
        fs::create_directories(FFolder / "levels");
        fs::create_directories(FFolder / "shared");
        FLevel = (FFolder / "levels" / "level1.qvp").string();
        FMember = (FFolder / "shared" / "objects.qvp").string();
    }

    // A tile-map project of 64 x 32 pixels and two frames, 16 x 16 tiles, in
    // a palette of its own, whose pixels are the seeded pattern.
    TProject* makeTileProject(int32_t seed) {
        TProjectManager& manager = *getProjectManager();
        TProject* project = manager.createNewProject(64, 32, 2, false, false);
        if (project == nullptr) return nullptr;
        TRGBTable8 table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = TRGBTableEntry{uint8_t(i * 3 + seed), uint8_t(255 - i), uint8_t(i * 7), 0};
        project->setColorPalette(TProjectLayerStack::kAllLayersId, 1, table,
                                 TFramePaletteStorageMode::fpsOverrideBackup, false);
        for (int32_t f = 1; f <= 2; ++f) {
            TFrame* frame = project->getLayerStack().getLayer(0)->getFramePlanes()->getFrame(kConnectedColour, f);
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    frame->setPixel(x, y, uint8_t(1 + (x / 16 * seed + y / 16 + f + (x + y) % 3) % 9));
        }
        TProjectPreset preset;
        preset.projectType = TProjectType::ptTileMap;
        preset.tileWidth = 16;
        preset.tileHeight = 16;
        // On failure nullptr is returned, which writeGroup's ASSERT_NE turns into a fatal failure.
        if (!manager.initTileMapProject(*project, preset, true)) return nullptr;
        return project;
    }

    // The level in levels/, the member in shared/, connected and saved, and
    // closed again.
    void writeGroup() {
        TProjectManager& manager = *getProjectManager();
        TProject* level = makeTileProject(2);
        TProject* member = makeTileProject(5);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(member, nullptr);
        // These first saves come before the list is built, so getFileName is read after each
        // project has been saved to its path.
        ASSERT_EQ(manager.save(*level, FLevel, true), "");
        ASSERT_EQ(manager.save(*member, FMember, true), "");
        TConnectedMapProjects list;
        list.add(level->getUid(), level->getFileName());
        list.add(member->getUid(), member->getFileName());
        level->getTileMapEngine()->setConnectedProjects(list, true);
        // This second pair of saves follows setConnectedProjects, so the files written last are
        // the ones made after the connection.
        ASSERT_EQ(manager.save(*level, FLevel, true), "");
        ASSERT_EQ(manager.save(*member, FMember, true), "");
        // The member's palette is taken before the projects are deleted; it is later used to
        // detect the reset and to check the member as first loaded.
        FMemberPalette = connectedShotOf(*member).palette;
        // After deletion, the menu can only bring the projects back from their files.
        manager.deleteProject(level);
        manager.deleteProject(member);
    }

    // File > Load Project with the level; true when it and its member are open.
    bool openGroupThroughMenu(TMainForm& form) {
        // Loading the level must raise the count by two: the level and its member.
        const int32_t before = getProjectManager()->getCount();
        const std::string file = FLevel;
        // The handler is registered before the menu entry is chosen, because the modal file dialog
        // blocks until it is answered.
        qvtest::answerWhenShown(&form, shownConnectedFileDialog,
                                [file](QWidget* dialog) { answerConnectedFileDialog(dialog, file); });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadProject"}));
        // Waits up to 20 s; on timeout both is false and the function returns false.
        const bool both = qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 2; }, 20000);
        qvtest::waitFor(200);
        return both && getProjectManager()->findByFilename(FLevel) != nullptr &&
               getProjectManager()->findByFilename(FMember) != nullptr;
    }

    std::string FLevel;
    std::string FMember;
    TRGBTable8 FMemberPalette{};
};

TEST_F(TConnectedProjectsInTheProgram, aGroupOpensSharesAPaletteChangeAndSavesBoth) {
    bool opened = false;
    bool asked = false;
    bool shared = false;
    bool paletteReached = false;
    bool memberMarked = false;
    bool savedBoth = false;
    bool reopened = false;
    TConnectedShot levelBefore, memberBefore, levelAgain, memberAgain;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeGroup();
                  if (HasFatalFailure()) return;
                  // This answerer lives through the whole body, so it answers Yes to the question
                  // about the member and to any box raised by saving or closing.
                  TConnectedBoxAnswerer yes(&form, QMessageBox::Yes);
                  opened = openGroupThroughMenu(form);
                  if (!opened) return;
                  for (const std::string& text : yes.texts)
                      if (text.find(FMember) != std::string::npos) asked = true;
                  TProject* level = getProjectManager()->findByFilename(FLevel);
                  TProject* member = getProjectManager()->findByFilename(FMember);
                  // Equal library references show that the two projects share one tile set.
                  shared = level->getTileMapEngine()->getTileLibraryReference() ==
                           member->getTileMapEngine()->getTileLibraryReference();
                  EXPECT_EQ(connectedShotOf(*member).palette, FMemberPalette);

                  // Colors > Reset to default on the level.
                  form.getProjects().getProjectTabs().switchProject(level, false);
                  qvtest::waitFor(100);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miResetColorPaletteToDefault"}));
                  qvtest::waitFor(300);
                  // The member must end up with the level's palette and must differ from its own
                  // saved palette, which shows the reset crossed over to it.
                  paletteReached = connectedShotOf(*member).palette == connectedShotOf(*level).palette &&
                                   connectedShotOf(*member).palette != FMemberPalette;
                  memberMarked = member->getUnsavedChanges();
                  levelBefore = connectedShotOf(*level);
                  memberBefore = connectedShotOf(*member);

                  // File > Save Project saves the level and the member that follows it.
                  const auto levelTime = fs::last_write_time(FLevel);
                  const auto memberTime = fs::last_write_time(FMember);
                  // The wait of more than one second keeps a new write from getting the same time
                  // on file systems with one-second timestamps.
                  qvtest::waitFor(1100);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveProject"}));
                  savedBoth = qvtest::waitUntil(
                      [&] {
                          return fs::last_write_time(FLevel) != levelTime &&
                                 fs::last_write_time(FMember) != memberTime;
                      },
                      20000);
                  qvtest::waitFor(200);
                  EXPECT_FALSE(member->getUnsavedChanges());

                  // Closed, and opened again from the level.
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miCloseAllProjects"}));
                  // This wait's result is not checked; the reopen that follows reports whether
                  // both projects came back.
                  qvtest::waitUntil([&] { return getProjectManager()->findByFilename(FLevel) == nullptr &&
                                                 getProjectManager()->findByFilename(FMember) == nullptr; },
                                    10000);
                  reopened = openGroupThroughMenu(form);
                  if (!reopened) return;
                  // These snapshots after reopening are compared with the ones taken after the
                  // reset and before saving.
                  levelAgain = connectedShotOf(*getProjectManager()->findByFilename(FLevel));
                  memberAgain = connectedShotOf(*getProjectManager()->findByFilename(FMember));
              }),
              0);
    // ASSERT_TRUE stops here when the group never opened, because every later flag depends on it.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(shared);
    EXPECT_TRUE(paletteReached);
    EXPECT_TRUE(memberMarked);
    EXPECT_TRUE(savedBoth);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(levelAgain, levelBefore);
    EXPECT_EQ(memberAgain, memberBefore);
    // Guards against levelAgain and levelBefore being equal only because both are empty.
    EXPECT_FALSE(levelBefore.maps.empty());
}

// TileMapping > Connected Projects opens the dialog on the current project;
// removing the member there and pressing OK leaves the member on its own.
TEST_F(TConnectedProjectsInTheProgram, theDialogFromTheTileMappingMenuRemovesAMember) {
    bool dialogShown = false;
    bool listed = false;
    bool separated = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeGroup();
                  if (HasFatalFailure()) return;
                  TConnectedBoxAnswerer yes(&form, QMessageBox::Yes);
                  if (!openGroupThroughMenu(form)) return;
                  TProject* level = getProjectManager()->findByFilename(FLevel);
                  TProject* member = getProjectManager()->findByFilename(FMember);
                  form.getProjects().getProjectTabs().switchProject(level, false);
                  qvtest::waitFor(100);
                  qvtest::answerWhenShown(
                      &form,
                      [] { return qobject_cast<TDlgTileMapConnectedProjects*>(QApplication::activeModalWidget()); },
                      [&](QWidget* window) {
                          // The predicate only yields a TDlgTileMapConnectedProjects, so this cast
                          // matches the shown dialog.
                          auto* dialog = static_cast<TDlgTileMapConnectedProjects*>(window);
                          dialogShown = true;
                          // Two rows are expected, the level and the member; row 1 is the second
                          // one added in writeGroup.
                          listed = dialog->ListBoxConnectedProjects->count() == 2;
                          dialog->ListBoxConnectedProjects->setCurrentRow(1);
                          QTest::mouseClick(dialog->btnDeleteProject, Qt::LeftButton);
                          QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
                      });
                  EXPECT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miConnectedTileMapProjects"}));
                  // Waits for the handler to run; the extra 300 ms lets the change from OK take
                  // effect.
                  qvtest::waitUntil([&] { return dialogShown; }, 10000);
                  qvtest::waitFor(300);
                  // Both conditions are required: the tile libraries must differ, and neither
                  // engine may still report that it uses connected projects.
                  separated = member->getTileMapEngine()->getTileLibraryReference() !=
                                  level->getTileMapEngine()->getTileLibraryReference() &&
                              !level->getTileMapEngine()->isUsingConnectedProjects() &&
                              !member->getTileMapEngine()->isUsingConnectedProjects();
              }),
              0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(separated);
}

// Refused when the level opens, the member stays closed and the level
// counts it missing; TileMapping > Load Dependent Tile Map Projects asks
// again and opens it.
TEST_F(TConnectedProjectsInTheProgram, aRefusedMemberOpensLaterFromTheTileMappingMenu) {
    bool refusedStaysClosed = false;
    bool missingReported = false;
    bool openedLater = false;
    bool sharedLater = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeGroup();
                  if (HasFatalFailure()) return;
                  {
                      // This answerer is scoped to the block. Its timer is destroyed before the
                      // Yes answerer is created, so only the question raised while loading is
                      // refused.
                      TConnectedBoxAnswerer no(&form, QMessageBox::No);
                      const int32_t before = getProjectManager()->getCount();
                      const std::string file = FLevel;
                      qvtest::answerWhenShown(&form, shownConnectedFileDialog,
                                              [file](QWidget* dialog) { answerConnectedFileDialog(dialog, file); });
                      EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadProject"}));
                      // With the member refused, only the level should be added, so the count is
                      // expected to rise by one.
                      qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000);
                      qvtest::waitFor(300);
                      refusedStaysClosed = getProjectManager()->findByFilename(FLevel) != nullptr &&
                                           getProjectManager()->findByFilename(FMember) == nullptr;
                  }
                  TProject* level = getProjectManager()->findByFilename(FLevel);
                  if (level == nullptr) return;
                  // A false result from isAllConnectedProjectsLoaded is taken as the level
                  // reporting its member missing.
                  missingReported = !level->getTileMapEngine()->isAllConnectedProjectsLoaded(false);
                  TConnectedBoxAnswerer yes(&form, QMessageBox::Yes);
                  form.getProjects().getProjectTabs().switchProject(level, false);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miTileMapping", "miLoadDependentTileMapProjects"}));
                  // Up to 20 s is allowed for the member to open after the Yes answer.
                  openedLater = qvtest::waitUntil(
                      [&] { return getProjectManager()->findByFilename(FMember) != nullptr; }, 20000);
                  qvtest::waitFor(200);
                  if (TProject* member = getProjectManager()->findByFilename(FMember))
                      sharedLater = member->getTileMapEngine()->getTileLibraryReference() ==
                                    level->getTileMapEngine()->getTileLibraryReference();
              }),
              0);
    EXPECT_TRUE(refusedStaysClosed);
    EXPECT_TRUE(missingReported);
    EXPECT_TRUE(openedLater);
    EXPECT_TRUE(sharedLater);
}

// The connected-projects dialog on a real X display (scripts/screenshots.sh):
// "tilemap-connected-projects.png" in QV_SCREENSHOT_DIR.
class TScreenshotConnectedProjects : public TConnectedProjectsInTheProgram {};

TEST_F(TScreenshotConnectedProjects, theConnectedProjectsDialogListsTheGroup) {
    // Screen grabbing needs the xcb platform, so the test is skipped on any other platform, such
    // as offscreen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString() << ")";
    bool shot = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeGroup();
                  if (HasFatalFailure()) return;
                  TConnectedBoxAnswerer yes(&form, QMessageBox::Yes);
                  if (!openGroupThroughMenu(form)) return;
                  form.getProjects().getProjectTabs().switchProject(getProjectManager()->findByFilename(FLevel), false);
                  qvtest::waitFor(100);
                  qvtest::answerWhenShown(
                      &form,
                      [] { return qobject_cast<TDlgTileMapConnectedProjects*>(QApplication::activeModalWidget()); },
                      [&](QWidget* window) {
                          // The 400 ms wait gives the dialog time to paint before the grab.
                          qvtest::waitFor(400);
                          // grabWindow(0) captures the whole primary screen, not just the dialog.
                          const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                          const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                                     ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                     : QDir::currentPath();
                          QDir().mkpath(folder);
                          shot = screen.save(QDir(folder).filePath("tilemap-connected-projects.png"));
                          // Button2 is clicked only after the image has been saved, so the shot
                          // shows the dialog as it opened.
                          QTest::mouseClick(static_cast<TDlgTileMapConnectedProjects*>(window)->Button2,
                                            Qt::LeftButton);
                      });
                  EXPECT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miConnectedTileMapProjects"}));
                  // If the save failed, shot stays false and this wait runs for the full 10 s.
                  qvtest::waitUntil([&] { return shot; }, 10000);
              }),
              0);
    EXPECT_TRUE(shot);
}

} // namespace connectedProjectsProgramTest

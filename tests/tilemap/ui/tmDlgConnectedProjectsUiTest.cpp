// The connected-projects dialog and the new connected project dialog,
// driven with mouse events on the off-screen platform over a project
// manager of their own.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QDir>

#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgCreateNewConnectedTileMapProject.h"
#include "tilemap/ui/tmDlgTileMapConnectedProjects.h"

namespace {

using namespace qv;

// Answers every message box with the button, keeping the texts.
class TDialogBoxAnswerer {
public:
    // A 20 ms timer polls for the active modal widget; a message box runs its own event loop, so
    // the timer still fires while the click that opened the box is blocked. A visible box not yet
    // marked gets the qvAnswered property, which keeps a box that is still closing from being
    // clicked twice.
    explicit TDialogBoxAnswerer(QMessageBox::StandardButton button) {
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->property("qvAnswered").toBool()) return;
            box->setProperty("qvAnswered", true);
            texts.push_back(box->text().toStdString());
            // The requested button is clicked, or the box's first button when it has no such
            // button.
            QAbstractButton* choice = box->button(button);
            if (choice == nullptr) choice = box->buttons().front();
            QTest::mouseClick(choice, Qt::LeftButton);
        });
        FTimer.start(20);
    }
    // Texts of the answered boxes, in the order they appeared; the timer is a member, so polling
    // stops when the answerer goes out of scope.
    std::vector<std::string> texts;

private:
    QTimer FTimer;
};

class TDlgConnectedProjectsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
    }
    // Teardown runs in the reverse of SetUp: the projects are cleared while the event queue still
    // exists, then the queue is freed, then the settings folder.
    void TearDown() override {
        FManager.clear();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // An open project of 64 x 32 pixels with the tile size (0: no tile map).
    TProject* open(const std::string& name, int32_t tileSize, bool alpha = false) {
        TProject* project = FManager.createNewProject(64, 32, 1, alpha, false);
        EXPECT_NE(project, nullptr);
        project->setFileName((FFolder / name).string());
        // Only a positive tile size makes a tile-map project, with square tiles of that size.
        if (tileSize > 0) {
            project->projectType = TProjectType::ptTileMap;
            EXPECT_TRUE(project->initTileMappingEnine(tileSize, tileSize));
        }
        return project;
    }
    // Collects every item's text in list order.
    static QStringList lines(QListWidget* list) {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    }

    TProjectManager FManager;
};

// Offered are open tile-map projects of the same tile size and alpha state
// that are connected with nobody.
TEST_F(TDlgConnectedProjectsTest, offersOnlyCompatibleProjectsThatAreNotConnected) {
    TProject* base = open("base.qvp", 8, true);
    TProject* fits = open("fits.qvp", 8, true);
    open("larger.qvp", 16, true);
    open("opaque.qvp", 8, false);
    open("plain.qvp", 0, true);
    TProject* grouped = open("grouped.qvp", 8, true);
    TProject* partner = open("partner.qvp", 8, true);
    TConnectedMapProjects group;
    group.add(grouped->getUid(), grouped->getFileName());
    group.add(partner->getUid(), partner->getFileName());
    // The group is set through grouped's engine only, yet partner is not offered either, as the
    // single candidate below shows.
    grouped->getTileMapEngine()->setConnectedProjects(group, true);

    TDlgTileMapConnectedProjects dialog;
    dialog.project = base;
    dialog.projectManager = &FManager;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Of the others, larger differs in tile size, opaque in alpha, plain has no tile map, and
    // grouped and partner are already connected, so fits is the only candidate.
    EXPECT_EQ(dialog.candidates(), std::vector<TProject*>{fits});
    ASSERT_EQ(dialog.ComboBoxProjectsToAdd->count(), 1);
    EXPECT_TRUE(dialog.BtnAddProject->isEnabled());

    // An empty library is added without a question.
    TDialogBoxAnswerer no(QMessageBox::No);
    // The No answerer would record any question; its empty list shows that none was asked.
    QTest::mouseClick(dialog.BtnAddProject, Qt::LeftButton);
    EXPECT_TRUE(no.texts.empty());
    // The list now holds base and fits, and with no candidate left the combo box is empty and the
    // add button is disabled.
    EXPECT_EQ(dialog.ListBoxConnectedProjects->count(), 2);
    EXPECT_FALSE(dialog.BtnAddProject->isEnabled());
    EXPECT_EQ(dialog.ComboBoxProjectsToAdd->count(), 0);

    // OK applies the dialog: fits then shares the base's tile library, and the base's connected
    // set has two members.
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(fits->getTileMapEngine()->getTileLibraryReference(), base->getTileMapEngine()->getTileLibraryReference());
    EXPECT_EQ(base->getTileMapEngine()->getConnectedMapProjects().getCount(), 2);
}

TEST_F(TDlgConnectedProjectsTest, aProjectWithTilesJoinsOnlyAfterYes) {
    TProject* base = open("base.qvp", 16);
    TProject* tiled = open("tiled.qvp", 16);
    TFrame block;
    ASSERT_TRUE(block.resize(16, 16));
    block.setPixel(3, 3, 9);
    // One tile with a single pixel set makes this library non-empty, which triggers the
    // confirmation.
    ASSERT_TRUE(tiled->getTileMapEngine()->getTileLibrary().addTile(block, nullptr, TPoint{0, 0}));
    TDlgTileMapConnectedProjects dialog;
    dialog.project = base;
    dialog.projectManager = &FManager;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    {
        // This answerer lives only in the block and is destroyed before the Yes answerer is made,
        // so the second question is answered by Yes alone.
        TDialogBoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(dialog.BtnAddProject, Qt::LeftButton);
        // Exactly one question was asked, and after No the list still holds only base.
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], getText("STRING_CONST.tileMapping.confirm.addConnectedProjectThatHasTiles"));
        EXPECT_EQ(dialog.ListBoxConnectedProjects->count(), 1);
    }
    TDialogBoxAnswerer yes(QMessageBox::Yes);
    // With Yes the tiled project joins as the second entry.
    QTest::mouseClick(dialog.BtnAddProject, Qt::LeftButton);
    EXPECT_EQ(dialog.ListBoxConnectedProjects->count(), 2);
}

// The project itself cannot be removed; others can; a drop below the last
// line moves to the end and a drop on itself changes nothing.
TEST_F(TDlgConnectedProjectsTest, removingAndReordering) {
    TProject* base = open("base.qvp", 16);
    TProject* b = open("b.qvp", 16);
    TProject* c = open("c.qvp", 16);
    TConnectedMapProjects group;
    for (TProject* p : {base, b, c})
        group.add(p->getUid(), p->getFileName());
    // base, b and c are connected through base's engine, in that order.
    base->getTileMapEngine()->setConnectedProjects(group, true);

    TDlgTileMapConnectedProjects dialog;
    dialog.project = base;
    dialog.projectManager = &FManager;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.ListBoxConnectedProjects->count(), 3);
    // The delete button starts disabled.
    EXPECT_FALSE(dialog.btnDeleteProject->isEnabled());

    QAbstractItemModel* model = dialog.ListBoxConnectedProjects->model();
    // Moving row 0 to position 3, one past the last row, puts base at the end; getFileNames(true)
    // gives names without folders, as the expected lists show.
    model->moveRow(QModelIndex(), 0, QModelIndex(), 3);
    EXPECT_EQ(dialog.getConnectedMapProjectSettings().getFileNames(true),
              (std::vector<std::string>{"b.qvp", "c.qvp", "base.qvp"}));
    // Moving an entry onto its own row changes nothing.
    dialog.moveEntry(1, 1);
    EXPECT_EQ(dialog.getConnectedMapProjectSettings().getFileNames(true),
              (std::vector<std::string>{"b.qvp", "c.qvp", "base.qvp"}));

    {
        TDialogBoxAnswerer ok(QMessageBox::Ok);
        // Row 2 is now base: the button becomes enabled, but clicking it only shows the
        // cannot-remove error, and all three rows stay.
        dialog.ListBoxConnectedProjects->setCurrentRow(2);
        EXPECT_TRUE(dialog.btnDeleteProject->isEnabled());
        QTest::mouseClick(dialog.btnDeleteProject, Qt::LeftButton);
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], getText("STRING_CONST.tileMapping.error.cantRemoveCurrentProjectFromConnectedOnes"));
        EXPECT_EQ(dialog.ListBoxConnectedProjects->count(), 3);
    }
    // Row 0 is b, which is removed.
    dialog.ListBoxConnectedProjects->setCurrentRow(0);
    QTest::mouseClick(dialog.btnDeleteProject, Qt::LeftButton);
    EXPECT_EQ(dialog.getConnectedMapProjectSettings().getFileNames(true),
              (std::vector<std::string>{"c.qvp", "base.qvp"}));
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
    // After OK the removed project no longer uses connected projects, and base and c both hold the
    // new two-entry list in the dialog's order.
    EXPECT_FALSE(b->getTileMapEngine()->isUsingConnectedProjects());
    EXPECT_EQ(base->getTileMapEngine()->getConnectedMapProjects().getFileNames(true),
              (std::vector<std::string>{"c.qvp", "base.qvp"}));
    EXPECT_EQ(c->getTileMapEngine()->getConnectedMapProjects().getFileNames(true),
              (std::vector<std::string>{"c.qvp", "base.qvp"}));
}

// An entry whose project is not open is marked, and OK refuses.
TEST_F(TDlgConnectedProjectsTest, notLoadedEntriesAreMarkedAndBlockOk) {
    TProject* base = open("base.qvp", 16);
    const std::string elsewhere = (FFolder / "elsewhere.qvp").string();
    // The only stored connected file is one that does not exist in the folder.
    base->getTileMapEngine()->setStoredConnectedProjectFiles({elsewhere});
    TDlgTileMapConnectedProjects dialog;
    dialog.project = base;
    dialog.projectManager = &FManager;
    // The member's file is missing: loading it warns and drops it.
    class TWarnings : public ITileMapEngineDialogs {
    public:
        void showError(const std::string& text) override { texts.push_back(text); }
        void showWarning(const std::string& text) override { texts.push_back(text); }
        std::vector<std::string> texts;
    } warnings;
    // A capturing sink replaces the engine's dialogs while the dialog shows, so the load warning
    // is recorded instead of shown; the sink is unset right after.
    setTileMapEngineDialogs(&warnings);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    setTileMapEngineDialogs(nullptr);
    ASSERT_EQ(warnings.texts.size(), 1u);
    // The single warning names the missing path, and the list keeps base alone.
    EXPECT_NE(warnings.texts[0].find(elsewhere), std::string::npos);
    EXPECT_EQ(dialog.ListBoxConnectedProjects->count(), 1);
    dialog.hide();

    // The Ok answerer is armed before the second dialog shows, so it also answers any box raised
    // while loading; that is why the texts are counted before OK is clicked.
    TDialogBoxAnswerer ok(QMessageBox::Ok);
    TConnectedMapProjects withClosed;
    withClosed.add(base->getUid(), base->getFileName());
    // The second entry has an empty uid and only a file name.
    withClosed.add("", (FFolder / "closed.qvp").string());
    base->getTileMapEngine()->setConnectedProjects(withClosed, false);
    TDlgTileMapConnectedProjects second;
    second.project = base;
    second.projectManager = &FManager;
    {
        // The file exists but is no project file that opens.
        std::FILE* file = std::fopen((FFolder / "closed.qvp").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a project", file);
        std::fclose(file);
    }
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    qvtest::waitFor(200);
    const QStringList shown = lines(second.ListBoxConnectedProjects);
    ASSERT_EQ(shown.size(), 2);
    const QString note = QString::fromStdString(" (" + getText("STRING_CONST.tileMapping.projectNotLoaded") + ")");
    // Only the entry whose project is not open ends with " (" plus the not-loaded text plus ")".
    EXPECT_FALSE(shown[0].endsWith(note));
    EXPECT_TRUE(shown[1].endsWith(note));
    const size_t before = ok.texts.size();
    QTest::mouseClick(second.OkBtn, Qt::LeftButton);
    // The refusal may take up to 5 seconds to appear, and the dialog stays open after it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return ok.texts.size() > before; }, 5000));
    EXPECT_EQ(ok.texts.back(), getText("STRING_CONST.tileMapping.error.connectedProjectsNotLoaded"));
    EXPECT_TRUE(second.isVisible());
}

// With 16-pixel tiles 2,048 cells fit and 2,049 do not; 9,999 frames do.
// OK makes a tile-map project of the base project's tiles and palette.
TEST_F(TDlgConnectedProjectsTest, newConnectedProjectTakesTheBaseTiles) {
    TProject* base = open("level1.qvp", 16);
    TRGBTable8 table{};
    // Each entry gets values derived from its index, so a palette other than this one fails the
    // comparison below.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = TRGBTableEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
    base->setColorPalette(TProjectLayerStack::kAllLayersId, 1, table, TFramePaletteStorageMode::fpsOverrideBackup,
                          false);
    // The counter is read before the dialog opens: the proposed name is the base file stem, " - ",
    // the untitled text and this counter, and creating the project advances it by one.
    const int32_t counter = getUnnamedProjectCounter();
    TDlgCreateNewConnectedTileMapProject dialog;
    dialog.baseProject = base;
    dialog.projectManager = &FManager;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.editProjectName->text().toStdString(),
              "level1 - " + getText("STRING_CONST.UNTITLED") + " " + std::to_string(counter));
    // 2,049 cells are refused and 2,048 accepted; at 16 pixels a width of 2,048 cells is 32,768
    // pixels.
    dialog.spinEditMapWidth->setValue(2049);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.spinEditMapWidth->setValue(2048);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.spinEditFrameCount->setValue(9999);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    // A map of 3 x 2 cells with 16-pixel tiles gives 48 x 32 pixels with 2 frames.
    dialog.spinEditFrameCount->setValue(2);
    dialog.spinEditMapWidth->setValue(3);
    dialog.spinEditMapHeight->setValue(2);
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
    ASSERT_NE(dialog.newProject, nullptr);
    TProject& made = *dialog.newProject;
    EXPECT_EQ(getUnnamedProjectCounter(), counter + 1);
    EXPECT_TRUE(made.isTileMappingEnabled());
    ASSERT_NE(made.getTileMapEngine(), nullptr);
    EXPECT_EQ(made.getTileMapEngine()->getTileWidth(), 16);
    EXPECT_EQ(made.getWidth(), 48);
    EXPECT_EQ(made.getHeight(), 32);
    EXPECT_EQ(made.getFrameCount(), 2);
    // The base palette arrives in indexed-colour frame 1 of the new project's first layer.
    EXPECT_EQ(*made.getLayerStack().getLayer(0)->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)
                   ->getRgbTablePtr(),
              table);
    // The new project is registered in the manager.
    EXPECT_EQ(FManager.indexOf(&made) >= 0, true);
}

// Both dialogs on a real X display (scripts/screenshots.sh).
class TScreenshotConnectedProjectDialogs : public TDlgConnectedProjectsTest {};

TEST_F(TScreenshotConnectedProjectDialogs, bothDialogsShowTheirControls) {
    // Runs only on the X11 platform and is skipped elsewhere; pictures go to QV_SCREENSHOT_DIR
    // when it is set, otherwise to the current directory, which is created if it is missing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString() << ")";
    TProject* base = open("level1.qvp", 16);
    TProject* b = open("level2.qvp", 16);
    open("objects.qvp", 16);
    TConnectedMapProjects group;
    group.add(base->getUid(), base->getFileName());
    group.add(b->getUid(), b->getFileName());
    base->getTileMapEngine()->setConnectedProjects(group, true);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                                           : QDir::currentPath();
    QDir().mkpath(folder);
    TDlgTileMapConnectedProjects dialog;
    dialog.project = base;
    dialog.projectManager = &FManager;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // 300 ms pass before each grab.
    qvtest::waitFor(300);
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath("tilemap-dialog-connected-projects.png")));
    TDlgCreateNewConnectedTileMapProject create;
    create.baseProject = base;
    create.projectManager = &FManager;
    create.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&create));
    qvtest::waitFor(300);
    EXPECT_TRUE(create.grab().save(QDir(folder).filePath("tilemap-dialog-new-connected-project.png")));
}

} // namespace

// The tile export and import dialogs driven with mouse and key events on the
// off-screen platform: the export settings frame, the tile set export (its
// save dialog answered), the data export's checks and storing, and the
// import dialog's remembered choices; pictures of each on a real X display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMenuDriver.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvUiWait.h"
#include "tilemap/tmConnectedMapProjects.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/ui/tmDlgExportTileLibrary.h"
#include "tilemap/ui/tmDlgImportTileLibrary.h"
#include "tilemap/ui/tmDlgTileMappingDataExport.h"
#include "tilemap/ui/tmFrameExportTileLibrarySettings.h"

namespace tileExportDialogsUiTest {

namespace fs = std::filesystem;
using namespace qv;

// Answers every message box with the button, keeping the texts.
class TExportBoxAnswerer {
public:
    // A 20 ms timer polls for the active modal widget, which still fires while a message box runs
    // its own event loop; each visible box is marked with qvExportAnswered so it is answered once,
    // its text is kept, and the requested button is clicked, or the first button when the box
    // lacks it. Polling ends when the answerer goes out of scope.
    explicit TExportBoxAnswerer(QMessageBox::StandardButton button) {
        QObject::connect(&FTimer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->property("qvExportAnswered").toBool()) return;
            box->setProperty("qvExportAnswered", true);
            texts.push_back(box->text().toStdString());
            QAbstractButton* choice = box->button(button);
            if (choice == nullptr) choice = box->buttons().front();
            QTest::mouseClick(choice, Qt::LeftButton);
        });
        FTimer.start(20);
    }
    std::vector<std::string> texts;

private:
    QTimer FTimer;
};

class TTileExportDialogs : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        createFileAccessorManager();
    }
    // Teardown runs in the reverse of SetUp: the projects are cleared first, then the file
    // accessor manager, the event queue and the settings folder are freed.
    void TearDown() override {
        FManager.clear();
        freeFileAccessorManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }
    // Each project is a 64 x 32 tile-map project with square tiles; its unsaved flag is cleared so
    // a test can tell whether a dialog stored settings in it.
    TProject* open(const std::string& name, int32_t tileSize) {
        TProject* project = FManager.createNewProject(64, 32, 1, false, false);
        EXPECT_NE(project, nullptr);
        project->setFileName((FFolder / name).string());
        project->projectType = TProjectType::ptTileMap;
        EXPECT_TRUE(project->initTileMappingEnine(tileSize, tileSize));
        project->setUnsavedChanges(false);
        return project;
    }
    // Only the first member's engine receives the list, which keeps the order given.
    void group(std::initializer_list<TProject*> members) {
        TConnectedMapProjects list;
        for (TProject* p : members)
            list.add(p->getUid(), p->getFileName());
        (*members.begin())->getTileMapEngine()->setConnectedProjects(list, true);
    }

    TProjectManager FManager;
};

TEST_F(TTileExportDialogs, settingsFrameOffersConnectedPicturesAndLimitsTilesPerLine) {
    TProject* alone = open("alone.qvp", 16);
    TFrameExportTileLibrarySettings frame;
    frame.initialize(alone);
    // A project that stands alone offers two picture types; with 16-pixel tiles the tiles-per-line
    // limit is 2048, and it starts at 20.
    EXPECT_EQ(frame.ComboBoxTileLibraryImageType->count(), 2);
    EXPECT_EQ(frame.spinEditMaxTilesPerLine->maximum(), 2048);
    EXPECT_EQ(frame.spinEditMaxTilesPerLine->value(), 20);
    EXPECT_TRUE(frame.spinEditMaxTilesPerLine->isEnabled());

    TProject* a = open("a.qvp", 256);
    TProject* b = open("b.qvp", 256);
    TProject* c = open("c.qvp", 256);
    group({a, b, c});
    TExportSettings settings = a->getTileMapEngine()->getExportSettings();
    settings.tileLibraryProjectUid = c->getUid();
    a->getTileMapEngine()->setExportSettings(settings);
    frame.initialize(a);
    // The three connected projects bring the count to 5; with 256-pixel tiles the limit is 128,
    // and both limits equal 32,768 pixels divided by the tile width.
    EXPECT_EQ(frame.ComboBoxTileLibraryImageType->count(), 5);
    EXPECT_EQ(frame.spinEditMaxTilesPerLine->maximum(), 128);
    // The stored uid of c selects index 4, and while a project's picture is chosen the
    // tiles-per-line limit is disabled.
    EXPECT_EQ(frame.ComboBoxTileLibraryImageType->currentIndex(), 4);
    EXPECT_FALSE(frame.spinEditMaxTilesPerLine->isEnabled());
    EXPECT_EQ(frame.getSettings().tileLibraryProjectUid, c->getUid());
    // Index 1 means one image file per tile and clears the project uid; index 0 is one picture
    // with the limit editable again.
    frame.ComboBoxTileLibraryImageType->setCurrentIndex(1);
    EXPECT_TRUE(frame.getSettings().oneImageFilePerTile);
    EXPECT_EQ(frame.getSettings().tileLibraryProjectUid, "");
    frame.ComboBoxTileLibraryImageType->setCurrentIndex(0);
    frame.spinEditMaxTilesPerLine->setValue(7);
    EXPECT_TRUE(frame.spinEditMaxTilesPerLine->isEnabled());
    EXPECT_EQ(frame.getSettings().limitTilesPerLineInLibrary, 7);
    EXPECT_FALSE(frame.getSettings().oneImageFilePerTile);
}

TEST_F(TTileExportDialogs, dataExportChecksInOrderAndStoresOnlyWhatPassed) {
    TProject* project = open("world1.qvp", 16);
    TTileMapEngine& engine = *project->getTileMapEngine();
    TExportSettings stored = engine.getExportSettings();
    stored.tileMapFileType = "no such format";
    engine.setExportSettings(stored);
    TDlgTileMappingDataExport dialog;
    dialog.project = project;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // An unknown stored map type falls back to the first of the 8 entries.
    EXPECT_EQ(dialog.comboboxTileMapFileType->currentIndex(), 0);
    EXPECT_EQ(dialog.comboboxTileMapFileType->count(), 8);
    // The post-processor path and its browse button stay disabled until the checkbox is ticked.
    EXPECT_FALSE(dialog.editPostProcessorPath->isEnabled());
    EXPECT_FALSE(dialog.btnSelectPostProcessor->isEnabled());
    {
        TExportBoxAnswerer answers(QMessageBox::Ok);
        // Each click reports only the first check that fails, in a fixed order: a blank
        // destination, then an empty base name, then a post-processor file that does not exist.
        dialog.editDestinationDirectory->setText(QStringLiteral("   "));
        dialog.editBaseFileName->setText(QString());
        QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
        qvtest::waitUntil([&] { return !answers.texts.empty(); });
        // A folder name that ends in blanks passes the destination check.
        dialog.editDestinationDirectory->setText(QString::fromStdString((FFolder / "out  ").string()));
        QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
        qvtest::waitUntil([&] { return answers.texts.size() >= 2; });
        dialog.editBaseFileName->setText(QStringLiteral("level"));
        QTest::mouseClick(dialog.checkBoxEnablePostProcessor, Qt::LeftButton);
        EXPECT_TRUE(dialog.editPostProcessorPath->isEnabled());
        EXPECT_TRUE(dialog.btnSelectPostProcessor->isEnabled());
        dialog.editPostProcessorPath->setText(QString::fromStdString((FFolder / "missing.sh").string()));
        QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
        qvtest::waitUntil([&] { return answers.texts.size() >= 3; });
        ASSERT_EQ(answers.texts.size(), 3u);
        EXPECT_EQ(answers.texts[0], getText("STRING_CONST.tileMapping.error.export.destinationFolderMissing"));
        EXPECT_EQ(answers.texts[1], getText("STRING_CONST.tileMapping.error.export.baseFileNameMissing"));
        EXPECT_EQ(answers.texts[2], getText("STRING_CONST.tileMapping.error.export.postProcessorMissing"));
    }
    EXPECT_TRUE(dialog.isVisible());
    // A failed check stores nothing and leaves the project without unsaved changes.
    EXPECT_TRUE(engine.getExportSettings().equals(stored)) << "nothing is stored before the checks pass";
    EXPECT_FALSE(project->getUnsavedChanges());

    // Without the program, Enter exports: the folder is kept with its blanks.
    QTest::mouseClick(dialog.checkBoxEnablePostProcessor, Qt::LeftButton);
    dialog.comboboxTileMapFileType->setCurrentIndex(
        dialog.comboboxTileMapFileType->findText(QStringLiteral("TMX - Tiled Map XML (*.tmx)")));
    QTest::keyClick(dialog.editBaseFileName, Qt::Key_Return);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog.isVisible(); }));
    // Closing with mrOk comes with stored settings, the TMX entry saved under its id "tmxmap", and
    // the project marked as changed.
    EXPECT_EQ(dialog.getModalResult(), mrOk);
    EXPECT_EQ(engine.getExportSettings().destinationDirectory, (FFolder / "out  ").string());
    EXPECT_EQ(engine.getExportSettings().tileMapFileType, "tmxmap");
    EXPECT_FALSE(engine.getExportSettings().executePostProcessor);
    EXPECT_TRUE(project->getUnsavedChanges());
    // The map file name joins the base name, the project's file stem and a numbered map, and a
    // file list is written beside it.
    EXPECT_TRUE(fs::exists(FFolder / "out  " / "level.world1.map001.tmx"));
    EXPECT_TRUE(fs::exists(FFolder / "out  " / "level.filelist.txt"));
}

TEST_F(TTileExportDialogs, dataExportReportsExportErrorsAfterStoringAndCancelKeepsEverything) {
    TProject* project = open("world1.qvp", 16);
    TTileMapEngine& engine = *project->getTileMapEngine();
    const TExportSettings before = engine.getExportSettings();
    {
        TDlgTileMappingDataExport dialog;
        dialog.project = project;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.editDestinationDirectory->setText(QStringLiteral("/elsewhere"));
        dialog.editBaseFileName->setText(QStringLiteral("x"));
        // Cancel leaves the settings as they were, even after the fields were edited, and marks
        // nothing unsaved.
        QTest::mouseClick(dialog.Button4, Qt::LeftButton);
        EXPECT_EQ(dialog.getModalResult(), mrCancel);
    }
    EXPECT_TRUE(engine.getExportSettings().equals(before));
    EXPECT_FALSE(project->getUnsavedChanges());

    // A regular file named blocked sits where the output folder's parent must be, so the folder
    // cannot be created.
    std::ofstream(FFolder / "blocked") << "a file where the folder should be";
    TDlgTileMappingDataExport dialog;
    dialog.project = project;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.editDestinationDirectory->setText(QString::fromStdString((FFolder / "blocked" / "out").string()));
    dialog.editBaseFileName->setText(QStringLiteral("level"));
    TExportBoxAnswerer answers(QMessageBox::Ok);
    QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !answers.texts.empty(); }));
    // rfind with position 0 returning 0 means the message starts with the could-not-create-folder
    // text.
    EXPECT_EQ(answers.texts[0].rfind(getText("STRING_CONST.general.error.couldNotCreateFolder"), 0), 0u);
    EXPECT_TRUE(dialog.isVisible());
    // The settings were stored before the export ran, so the new destination is kept although the
    // export failed and the dialog stays open.
    EXPECT_EQ(engine.getExportSettings().destinationDirectory, (FFolder / "blocked" / "out").string());
}

TEST_F(TTileExportDialogs, dataExportRefusesWhileConnectedProjectsAreMissing) {
    TProject* a = open("a.qvp", 16);
    TProject* b = open("b.qvp", 16);
    group({a, b});
    // b leaves the manager but stays in a's group.
    FManager.deleteProject(b);
    TDlgTileMappingDataExport dialog;
    dialog.project = a;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.checkBoxExportConnectedProjects->setChecked(true);
    dialog.editDestinationDirectory->setText(QString::fromStdString((FFolder / "out").string()));
    dialog.editBaseFileName->setText(QStringLiteral("level"));
    TExportBoxAnswerer answers(QMessageBox::Ok);
    QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !answers.texts.empty(); }));
    // With connected projects to export and one of them not open, the export is refused before any
    // folder is made.
    EXPECT_EQ(answers.texts[0], getText("STRING_CONST.tileMapping.error.export.connectedProjectsNotLoaded"));
    EXPECT_FALSE(fs::exists(FFolder / "out"));
}

// Serves as the probe for answerWhenShown: it gives the active modal file dialog only while that
// dialog is visible, otherwise null.
QWidget* shownExportFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

TEST_F(TTileExportDialogs, tileSetExportAsksForTheFileAndConfirmsOverwriting) {
    TProject* project = open("world1.qvp", 16);
    TTileMapEngine& engine = *project->getTileMapEngine();
    TExportSettings settings = engine.getExportSettings();
    // With the stored type cleared the dialog falls back to PNG, and with no stored file name it
    // proposes an empty name.
    settings.tileLibraryFileType.clear();
    engine.setExportSettings(settings);
    TDlgExportTileLibrary dialog;
    dialog.project = project;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string target = (FFolder / "tiles.bmp").string();
    QString proposedName, proposedType;
    // Once the file dialog is up, the answer records what was proposed, types the target into the
    // dialog's file-name field and presses Return.
    qvtest::answerWhenShown(&dialog, shownExportFileDialog, [&](QWidget* window) {
        auto* files = qobject_cast<QFileDialog*>(window);
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        proposedName = name->text();
        proposedType = files->selectedNameFilter();
        name->setText(QString::fromStdString(target));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(dialog.btnExport, Qt::LeftButton);
    // The save may take up to 10 seconds before the dialog closes.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(proposedName, QString());
    EXPECT_TRUE(proposedType.startsWith(QStringLiteral("PNG"))) << proposedType.toStdString();
    // PNG was chosen, so the file takes its extension.
    EXPECT_TRUE(fs::exists(FFolder / "tiles.png"));
    // The full path and the "png" type are stored, and the project is marked as having unsaved
    // changes.
    EXPECT_EQ(engine.getExportSettings().tileLibraryFileName, (FFolder / "tiles.png").string());
    EXPECT_EQ(engine.getExportSettings().tileLibraryFileType, "png");
    EXPECT_TRUE(project->getUnsavedChanges());

    // Again onto the same file: No keeps it and the dialog open.
    const auto written = fs::last_write_time(FFolder / "tiles.png");
    TDlgExportTileLibrary again;
    again.project = project;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    qvtest::answerWhenShown(&again, shownExportFileDialog, [&](QWidget* window) {
        auto* name = qobject_cast<QFileDialog*>(window)->findChild<QLineEdit*>("fileNameEdit");
        proposedName = name->text();
        QTest::keyClick(name, Qt::Key_Return);
    });
    TExportBoxAnswerer answers(QMessageBox::No);
    QTest::mouseClick(again.btnExport, Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !answers.texts.empty(); }, 10000));
    // The second time the stored file's stem is proposed, and accepting it asks before
    // overwriting; the question is the path followed by two text entries.
    EXPECT_EQ(proposedName, QStringLiteral("tiles"));
    EXPECT_EQ(answers.texts[0], (FFolder / "tiles.png").string() + getText("STRING_CONST.0148") + "\n" +
                                    getText("STRING_CONST.0149"));
    EXPECT_TRUE(again.isVisible());
    // The write time recorded before the second export is unchanged, so No left the file
    // untouched.
    EXPECT_EQ(fs::last_write_time(FFolder / "tiles.png"), written);
}

TEST_F(TTileExportDialogs, importDialogRemembersItsChoices) {
    {
        // A first dialog starts with appending tiles and importing colours; both choices are
        // changed before OK.
        TDlgImportTileLibrary dialog;
        EXPECT_TRUE(dialog.radioButtonAppendNewTiles->isChecked());
        EXPECT_TRUE(dialog.radioButtonImportColors->isChecked());
        dialog.radioButtonOverwriteTiles->setChecked(true);
        dialog.radioButtonKeepCurrentColors->setChecked(true);
        dialog.fileName = (FFolder / "missing.png").string();
        dialog.project = open("world1.qvp", 16);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        TExportBoxAnswerer answers(QMessageBox::Ok);
        // The file does not exist, so OK shows an error and the dialog ends with mrCancel.
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        ASSERT_TRUE(qvtest::waitUntil([&] { return !answers.texts.empty(); }));
        EXPECT_EQ(dialog.getModalResult(), mrCancel);
    }
    // A new dialog starts with the choices made in the failed one.
    TDlgImportTileLibrary again;
    EXPECT_TRUE(again.radioButtonOverwriteTiles->isChecked());
    EXPECT_TRUE(again.radioButtonKeepCurrentColors->isChecked());
}

// The three dialogs on a real X display (scripts/screenshots.sh).
class TScreenshotTileExportDialogs : public TTileExportDialogs {};

TEST_F(TScreenshotTileExportDialogs, allThreeDialogsShowTheirControls) {
    // Runs only on the X11 platform and is skipped elsewhere; a destination and base name are
    // stored first so the data dialog shows filled fields.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString() << ")";
    TProject* a = open("level1.qvp", 16);
    TProject* b = open("level2.qvp", 16);
    group({a, b});
    TExportSettings settings = a->getTileMapEngine()->getExportSettings();
    settings.destinationDirectory = "/home/artist/game/levels";
    settings.baseFileName = "level";
    a->getTileMapEngine()->setExportSettings(settings);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR") ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                                           : QDir::currentPath();
    QDir().mkpath(folder);
    // A failed ASSERT inside the lambda returns only from the lambda, so the later pictures are
    // still taken.
    auto shoot = [&](QWidget& dialog, const char* name) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        qvtest::waitFor(300);
        EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    TDlgTileMappingDataExport data;
    data.project = a;
    shoot(data, "tilemap-dialog-data-export.png");
    TDlgExportTileLibrary library;
    library.project = a;
    shoot(library, "tilemap-dialog-export-tiles.png");
    TDlgImportTileLibrary import;
    import.project = a;
    shoot(import, "tilemap-dialog-import-tiles.png");
}

} // namespace tileExportDialogsUiTest

// The palette library in the running program, reached from the new-project
// dialog's palette choice: it lists the palette files of the palette folder
// and its sub-folders by path with a strip of their colours, a click selects
// (OK follows the selection), a double click chooses, and on the next opening
// the chosen file is selected in its folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colourui/apColorPaletteManager.h"
#include "colourui/ui/apDlgPaletteManagement.h"
#include "colourui/ui/apImage32View.h"
#include "core/apFileUtils.h"
#include "core/apGlobalDefinitions.h"
#include "fileio/fiFileAccessorManager.h"
#include "fileio/fiPaletteFileAccessor.h"
#include "mainwindow/apNewProjectCommands.h"
#include "mainwindow/ui/apDlgCreateProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "projectfile/apProjectConfigurations.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvTestEnvironment.h"
#include "support/qvTestFolders.h"
#include "support/qvUiWait.h"

namespace paletteLibraryUiTest {

using namespace qv;
namespace fs = std::filesystem;

// This returns the first visible top-level window of type TWindow, or nullptr if there is none.
// qobject_cast needs TWindow to be a QObject type.
template <class TWindow> TWindow* visibleTopLevel() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TWindow*>(window); found && found->isVisible()) return found;
    return nullptr;
}

// This finds the window by type, then casts it back so that the answer receives the typed pointer.
// The answer is copied into the lambda so it outlives the caller.
template <class TWindow> void answerWhenShown(QObject* owner, std::function<void(TWindow*)> answer) {
    qvtest::answerWhenShown(
        owner, [] { return static_cast<QWidget*>(visibleTopLevel<TWindow>()); },
        [answer](QWidget* window) { answer(static_cast<TWindow*>(window)); });
}

// A table of count different colours followed by copies of the last one.
TRGBTable8 paletteLibraryRampTable(int count, int seed) {
    TRGBTable8 table{};
    for (int i = 0; i < 256; ++i) {
        const int k = i < count ? i : count - 1;
        table[size_t(i)] =
            TRGBTableEntry{uint8_t(k * 7 + seed), uint8_t(255 - k), uint8_t(k * 3 + seed * 5), 0};
    }
    return table;
}

// After a 300 ms wait the window is grabbed into QV_SCREENSHOT_DIR, or into the working folder
// when that is unset. The folder is created if missing. The test fails if the grab is empty or the
// save fails.
void savePaletteLibraryPicture(QWidget& window, const QString& name) {
    qvtest::waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

class TPaletteLibraryProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPaletteLibraryProgram() : TMainWindowProgramTest("qv_palette_library_ui") {}
    // The picture opened by the program is an 8x8 indexed PNG whose pixels all use index 3 of a
    // grey table. It is written to FPicture.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage picture(8, 8, QImage::Format_Indexed8);
        QVector<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, i, i));
        picture.setColorTable(colours);
        picture.fill(3);
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Three palettes in the palette folder, one of them a folder deeper.
    std::vector<std::string> writeLibrary() {
        const fs::path folder = getPalettesFolder();
        fs::create_directories(folder / "retro");
        TJascPaletteFileAccessor jasc;
        TGimpPaletteFileAccessor gimp;
        std::vector<std::string> files = {(folder / "Warm.pal").string(), (folder / "cold.gpl").string(),
                                          (folder / "retro" / "c64.pal").string()};
        EXPECT_TRUE(jasc.saveToFile(files[0], paletteLibraryRampTable(200, 1)));
        EXPECT_TRUE(gimp.saveToFile(files[1], paletteLibraryRampTable(32, 2)));
        EXPECT_TRUE(jasc.saveToFile(files[2], paletteLibraryRampTable(16, 3)));
        return files;
    }
};

TEST_F(TPaletteLibraryProgram, theNewProjectDialogPicksAPaletteFileFromTheLibrary) {
    // The handlers only set flags and fill strings, and these are checked after the program
    // returns.
    bool listed = false, chosen = false, reopened = false;
    std::vector<std::string> titles;
    std::string presetFile, presetFolder;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            const std::vector<std::string> files = writeLibrary();
            // The handlers are set up before the action that opens each dialog, because the
            // dialogs are modal. The library's handler is nested inside the create dialog's
            // handler, so it waits for the library opened from there.
            answerWhenShown<TDlgCreateProject>(&form, [&](TDlgCreateProject* create) {
                answerWhenShown<TDlgPaletteManagement>(&form, [&](TDlgPaletteManagement* library) {
                    listed = true;
                    EXPECT_EQ(fs::path(library->getFolder()), getPalettesFolder());
                    for (TFramePaletteManagementEntry* entry : library->getEntries())
                        titles.push_back(entry->LabelName->text().toStdString());
                    // OK stays disabled until an entry is selected.
                    EXPECT_FALSE(library->OKBtn->isEnabled());
                    EXPECT_TRUE(library->labelNoPaletteFileFound->isHidden());
                    ASSERT_EQ(library->getEntries().size(), 3u);
                    // A click selects; OK follows the selection.
                    TFramePaletteManagementEntry* c64 = library->getEntries()[2];
                    QTest::mouseClick(c64->LabelName, Qt::LeftButton);
                    EXPECT_TRUE(c64->isSelected());
                    EXPECT_TRUE(library->OKBtn->isEnabled());
                    EXPECT_EQ(library->getSelectedEntry(), c64);
                    // The strip: the run of copies of the last colour at the end is
                    // filler, so 15 cells of 8 pixels, then the background.
                    const TBaseBitmap& strip = c64->imagePalettePreview->image().bitmap;
                    ASSERT_EQ(strip.getWidth(), 512);
                    TPixelARGB cell, after;
                    strip.getPixel(8 * 14 + 3, 5, cell);
                    strip.getPixel(8 * 15 + 3, 5, after);
                    EXPECT_EQ(cell, TPixelARGB::fromChannels(255, 14 * 7 + 3, 255 - 14, 14 * 3 + 15));
                    const QColor base = QApplication::palette().color(QPalette::Base);
                    EXPECT_EQ(after, TPixelARGB::fromChannels(255, base.red(), base.green(), base.blue()));
                    // A double click chooses and closes.
                    TFramePaletteManagementEntry* cold = library->getEntries()[1];
                    // The double click on cold.gpl's strip chooses that file and closes the
                    // library.
                    QTest::mouseDClick(cold->imagePalettePreview, Qt::LeftButton);
                    chosen = true;
                });
                // Choosing combobox index 2 opens the library. The wait returns once no library
                // window is visible.
                create->comboboxColorPalette->setCurrentIndex(2);
                qvtest::waitUntil([] { return visibleTopLevel<TDlgPaletteManagement>() == nullptr; }, 10000);
                // As the final checks show, the preset keeps the file name alone (cold.gpl), and
                // the folder is stored separately.
                presetFile = create->getPresetData().paletteFile;
                presetFolder = create->getPresetData().paletteFolder;
                // Opened again, the library shows the chosen file's folder with it selected.
                answerWhenShown<TDlgPaletteManagement>(&form, [&](TDlgPaletteManagement* library) {
                    reopened = library->getSelectedEntry() != nullptr &&
                               library->getSelectedEntry()->getPalette()->fileName == files[1] &&
                               library->OKBtn->isEnabled();
                    QTest::mouseClick(library->CancelBtn, Qt::LeftButton);
                });
                // The button opens the library again. Its handler checks the selection and
                // cancels, and the create dialog is then cancelled too.
                QTest::mouseClick(create->buttonOpenColorPaletteManager, Qt::LeftButton);
                QTest::mouseClick(create->CancelBtn, Qt::LeftButton);
            });
            form.activateWindow();
            // Ctrl+N opens the new-project dialog. The test waits up to 20 s for it to close.
            QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
            qvtest::waitUntil([] { return visibleTopLevel<TDlgCreateProject>() == nullptr; }, 20000);
        }),
        0);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(chosen);
    // Sorted by path, upper case first; the sub-folder's file by its relative path.
    EXPECT_EQ(titles, (std::vector<std::string>{"Warm.pal", "cold.gpl", "retro/c64.pal"}));
    EXPECT_EQ(presetFile, "cold.gpl");
    EXPECT_TRUE(reopened);
}

// QV_DOCS_PATH points at a scratch docs folder. Because the preselected file does not exist, the
// dialog opens the palette folder with nothing selected.
TEST(TDlgPaletteManagement, aFolderWithoutPalettesShowsTheNoticeAndAMissingChoiceOpensThePaletteFolder) {
    qvtest::TScratchFolder scratch("qv_palette_library_empty");
    fs::create_directories(scratch.path() / "docs");
    qvtest::TScopedEnvironmentVariable documents("QV_DOCS_PATH");
    documents.set((scratch.path() / "docs").string());
    TDlgPaletteManagement dialog;
    dialog.selectedPaletteFile = (scratch.path() / "gone" / "old.pal").string();
    dialog.show();
    EXPECT_EQ(fs::path(dialog.getFolder()), getPalettesFolder());
    EXPECT_EQ(dialog.getSelectedEntry(), nullptr);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // The scratch folder contains only the docs folder, so the list is empty: the scroll box is
    // hidden and the notice is shown.
    dialog.setFolder(scratch.path().string());
    EXPECT_TRUE(dialog.getEntries().empty());
    EXPECT_TRUE(dialog.scrollBox->isHidden());
    EXPECT_FALSE(dialog.labelNoPaletteFileFound->isHidden());

    // Twenty palettes: the list scrolls 40 pixels per wheel notch.
    const bool ownFormats = getFileAccessorManager() == nullptr;
    if (ownFormats) createFileAccessorManager();
    TJascPaletteFileAccessor jasc;
    // The files p0 to p19 hold 10 + i colours each, so no two palettes are the same.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(jasc.saveToFile((scratch.path() / ("p" + std::to_string(i) + ".pal")).string(),
                                    paletteLibraryRampTable(10 + i, i)));
    dialog.setFolder(scratch.path().string());
    if (ownFormats) freeFileAccessorManager();
    ASSERT_EQ(dialog.getEntries().size(), 20u);
    EXPECT_FALSE(dialog.scrollBox->isHidden());
    EXPECT_TRUE(dialog.labelNoPaletteFileFound->isHidden());
    QScrollBar* bar = dialog.scrollBox->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    QWidget* viewport = dialog.scrollBox->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // One notch down moves the scroll bar by exactly cWheelStep.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(bar->value(), TDlgPaletteManagement::cWheelStep);
    dialog.close();
}

// A picture of the window with a few palettes of different lengths, one selected.
TEST(TScreenshotPaletteLibrary, windowWithPalettes) {
    qvtest::TScratchFolder scratch("qv_palette_library_shot");
    qvtest::TScopedEnvironmentVariable documents("QV_DOCS_PATH");
    fs::create_directories(scratch.path() / "docs");
    documents.set((scratch.path() / "docs").string());
    const bool ownFormats = getFileAccessorManager() == nullptr;
    if (ownFormats) createFileAccessorManager();
    TJascPaletteFileAccessor jasc;
    const int lengths[] = {256, 200, 64, 32, 16, 8};
    // The first three files go straight into the scratch folder, because the empty name adds no
    // folder. The last three go into retro. Each uses its length and a seed of i * 9.
    for (int i = 0; i < 6; ++i) {
        fs::create_directories(scratch.path() / (i < 3 ? "" : "retro"));
        const fs::path file =
            scratch.path() / (i < 3 ? "" : "retro") / ("palette " + std::to_string(lengths[i]) + ".pal");
        ASSERT_TRUE(jasc.saveToFile(file.string(), paletteLibraryRampTable(lengths[i], i * 9)));
    }
    TDlgPaletteManagement dialog;
    dialog.show();
    dialog.setFolder(scratch.path().string());
    if (ownFormats) freeFileAccessorManager();
    ASSERT_EQ(dialog.getEntries().size(), 6u);
    // Clicking entry 1 selects it, so the picture shows one selected palette.
    QTest::mouseClick(dialog.getEntries()[1]->LabelName, Qt::LeftButton);
    savePaletteLibraryPicture(dialog, "palette-library.png");
    dialog.close();
}

} // namespace paletteLibraryUiTest

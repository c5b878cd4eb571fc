// The halftone pattern window over fixture folders of pattern pictures made
// by ImageMagick: which rows it lists, their previews, picking by click and
// double click, and the folder buttons, driven with QTest events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appframe/ui/apFolderSelector.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apImage32View.h"
#include "fileio/fiFileAccessorManager.h"
#include "pixeldata/apHalftonePattern.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvUiWait.h"
#include "tools/framework/apPaintModeSettings.h"

namespace halftonePatternWindowUiTest {

namespace fs = std::filesystem;
using namespace qv;

class THalftonePatternWindow : public qvtest::TPresetsFolderTest {
protected:
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        createFileAccessorManager();
        createPaintModeSettings();
        createHalftonePatternManager();
        FConvert = qvtest::findProgram("convert");
        ASSERT_FALSE(FConvert.empty()) << "ImageMagick's convert is needed";
        FPatterns = FFolder / "patterns";
        fs::create_directories(FPatterns);
        // A repeating pattern (a ramp of many greys), a fixed one (two
        // tones) and a file that claims to be a PNG but cannot be read.
        picture("Ramp.png", "gradient:black-white");
        picture("Half.png", "pattern:gray50");
        std::ofstream(FPatterns / "Broken.png", std::ios::binary)
            << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(40, '\x11');
        getHalftonePatternManager()->loadPatterns(FPatterns.string());
    }
    void TearDown() override {
        freeHalftonePatternManager();
        freePaintModeSettings();
        freeFileAccessorManager();
        TPresetsFolderTest::TearDown();
    }
    // A picture of one of ImageMagick's built-in images (16 x 16 for a
    // gradient, a pattern's own size), written under a plain name first.
    void picture(const std::string& name, const std::string& builtIn, const fs::path& folder = {}) {
        const fs::path made = FFolder / "made.png";
        ASSERT_EQ(qvtest::runProgram(FConvert, {"-size", "16x16", builtIn, made.string()}), 0);
        fs::rename(made, (folder.empty() ? FPatterns : folder) / name);
    }
    static std::vector<std::string> titles(const TDlgHalftonePatternManagement& dialog) {
        std::vector<std::string> result;
        for (const auto* row : dialog.getEntries())
            result.push_back(row->LabelName->text().toStdString());
        return result;
    }

    std::string FConvert;
    fs::path FPatterns;
};

TEST_F(THalftonePatternWindow, listsTheWantedTypesWithTheirPreviews) {
    TDlgHalftonePatternManagement dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Both types by default, in library order; the unreadable picture is an
    // empty (repeating) pattern with a blank preview.
    ASSERT_EQ(titles(dialog), (std::vector<std::string>{"Broken", "Half", "Ramp"}));
    EXPECT_FALSE(dialog.checkBoxOnlyShowMatching->isVisible());
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    EXPECT_TRUE(dialog.scrollBox->isVisible());
    EXPECT_FALSE(dialog.labelNoPaletteFileFound->isVisible());
    EXPECT_FALSE(dialog.getEntries()[0]->imagePatternPreview->isVisible());
    // The fixed 16 x 16 picture at zoom 2, the repeating one as the strip.
    EXPECT_EQ(dialog.getEntries()[1]->imagePatternPreview->size(), QSize(32, 32));
    EXPECT_EQ(dialog.getEntries()[1]->height(), 24 + 32 + 10);
    EXPECT_EQ(dialog.getEntries()[2]->imagePatternPreview->size(), QSize(512, 48));
    EXPECT_EQ(dialog.getEntries()[2]->y(),
              dialog.getEntries()[0]->height() + dialog.getEntries()[1]->height());
    dialog.close();

    // The halftone paint mode's choice: repeating patterns only, no box.
    TDlgHalftonePatternManagement repeating;
    repeating.patternTypes = {TPatternType::ptRepeating};
    repeating.show();
    EXPECT_EQ(titles(repeating), (std::vector<std::string>{"Broken", "Ramp"}));
    EXPECT_FALSE(repeating.checkBoxOnlyShowMatching->isVisible());
    repeating.close();

    // Others may be shown when allowed and the box is cleared by a click.
    TDlgHalftonePatternManagement fill;
    fill.patternTypes = {TPatternType::ptFixed};
    fill.allowNonMatching = true;
    fill.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fill));
    EXPECT_EQ(titles(fill), std::vector<std::string>{"Half"});
    ASSERT_TRUE(fill.checkBoxOnlyShowMatching->isVisible());
    QTest::mouseClick(fill.checkBoxOnlyShowMatching, Qt::LeftButton, {},
                      QPoint(6, fill.checkBoxOnlyShowMatching->height() / 2));
    EXPECT_EQ(titles(fill), (std::vector<std::string>{"Broken", "Half", "Ramp"}));
    fill.close();
}

TEST_F(THalftonePatternWindow, preselectsByExactNameAndPicksByClickOrDoubleClick) {
    TManagedHalftonePattern current;
    current.setFileName((FPatterns / "Half.png").string());
    {
        TDlgHalftonePatternManagement dialog;
        dialog.selectedHalftonePattern = &current;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_EQ(dialog.getSelectedEntry(), dialog.getEntries()[1]);
        EXPECT_TRUE(dialog.getEntries()[1]->getSelected());
        EXPECT_TRUE(dialog.OKBtn->isEnabled());
        // A click on another row moves the selection; OK returns its pattern.
        QTest::mouseClick(dialog.getEntries()[2], Qt::LeftButton, {}, QPoint(300, 10));
        EXPECT_FALSE(dialog.getEntries()[1]->getSelected());
        EXPECT_TRUE(dialog.getEntries()[2]->getSelected());
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(mrOk));
        ASSERT_NE(dialog.selectedHalftonePattern, nullptr);
        EXPECT_EQ(dialog.selectedHalftonePattern->getFileName(), (FPatterns / "Ramp.png").string());
    }
    {
        // The name differs in case only: no preselection.
        TManagedHalftonePattern other;
        other.setFileName((FPatterns / "half.png").string());
        TDlgHalftonePatternManagement dialog;
        dialog.selectedHalftonePattern = &other;
        dialog.show();
        EXPECT_EQ(dialog.getSelectedEntry(), nullptr);
        // A double click closes the window with that pattern.
        QTest::mouseDClick(dialog.getEntries()[1], Qt::LeftButton, {}, QPoint(300, 10));
        EXPECT_EQ(dialog.result(), int(mrOk));
        EXPECT_EQ(dialog.selectedHalftonePattern->getFileName(), (FPatterns / "Half.png").string());
    }
    {
        // Cancel leaves the caller's pattern.
        TDlgHalftonePatternManagement dialog;
        dialog.selectedHalftonePattern = &current;
        dialog.show();
        QTest::mouseClick(dialog.getEntries()[0], Qt::LeftButton, {}, QPoint(300, 10));
        QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(mrCancel));
        EXPECT_EQ(dialog.selectedHalftonePattern, &current);
    }
}

TEST_F(THalftonePatternWindow, chooseFolderAndRefresh) {
    installFolderSelector();
    const fs::path empty = FFolder / "empty";
    fs::create_directories(empty);
    qvtest::writeTextFile(empty / "notes.txt", "no pictures here");
    TDlgHalftonePatternManagement dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The folder dialog answers with the empty folder.
    bool asked = false;
    qvtest::answerWhenShown(
        &dialog, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [&](QWidget* window) {
            auto* chooser = static_cast<QFileDialog*>(window);
            asked = true;
            EXPECT_EQ(fs::path(chooser->directory().absolutePath().toStdString()), FPatterns);
            chooser->setDirectory(QString::fromStdString(empty.string()));
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(empty.string()));
            QTest::keyClick(name, Qt::Key_Return);
        });
    QTest::mouseClick(dialog.btnChooseFolder, Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_EQ(getHalftonePatternManager()->getFolder(), empty.string());
    EXPECT_EQ(getPaintModeSettings()->halftonePatternsFolder, empty.string());
    EXPECT_TRUE(dialog.getEntries().empty());
    EXPECT_FALSE(dialog.scrollBox->isVisible());
    EXPECT_TRUE(dialog.labelNoPaletteFileFound->isVisible());
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    EXPECT_TRUE(dialog.LabelFolder->toolTip().endsWith("empty"));
    // The old folder's levels were saved before the switch.
    EXPECT_TRUE(fs::exists(FPatterns / ".qv_patterns"));

    // A picture added to the folder shows after Refresh.
    picture("New.png", "gradient:white-black", empty);
    QTest::mouseClick(dialog.btnRefresh, Qt::LeftButton);
    EXPECT_EQ(titles(dialog), std::vector<std::string>{"New"});
    EXPECT_TRUE(dialog.scrollBox->isVisible());
    EXPECT_FALSE(dialog.labelNoPaletteFileFound->isVisible());
    dialog.close();
}

} // namespace halftonePatternWindowUiTest

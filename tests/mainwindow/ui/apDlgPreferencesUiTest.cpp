// The preferences dialog on its own, driven with mouse and key events on the
// off-screen platform, in scratch settings, data and config folders.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apDlgPreferences.h"
#include "mainwindow/ui/apExtCtrls.h"
#include "platform/apRegistryTools.h"
#include "platform/apSettingsStore.h"
#include "support/qvSettingsFolderTest.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"
#include "tools/framework/apInputUtils.h"

namespace preferencesDialogTest {

namespace fs = std::filesystem;
using namespace qv;

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers every message box that shows while it lives: the texts are kept,
// and the answer is Yes where the box asks, else its only button.
class TMessageBoxAnswerer {
public:
    explicit TMessageBoxAnswerer(bool yes = true) : FYes(yes) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            QAbstractButton* button = box->button(FYes ? QMessageBox::Yes : QMessageBox::No);
            if (button == nullptr)
                for (QAbstractButton* candidate : box->buttons())
                    if (candidate->text().remove(QLatin1Char('&')) == (FYes ? "Yes" : "No"))
                        button = candidate;
            if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
            if (button != nullptr) button->click();
        });
        FTimer.start(30);
    }
    std::vector<std::string> texts;

private:
    QTimer FTimer;
    bool FYes;
};

class TDlgPreferencesTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        FData.set((FFolder / "data").string());
        createAppEventQueue();
        preferences = TPreferences{};
        appPresets = TAppPresets{};
        loadGlobalSettings();
        TInputUtils::createDrawingTablet();
    }
    void TearDown() override {
        TInputUtils::freeDrawingTablet();
        freeAppEventQueue();
        preferences = TPreferences{};
        appPresets = TAppPresets{};
        TSettingsFolderTest::TearDown();
    }
    // Shows the dialog, runs the steps once it is up, and answers its result.
    int runDialog(TDlgPreferences& dialog, const std::function<void()>& steps) {
        QTimer::singleShot(0, &dialog, [&] {
            qvtest::waitUntil([&] { return dialog.isVisible(); }, 5000);
            steps();
            if (dialog.isVisible()) dialog.reject();
        });
        return dialog.showModal();
    }
    fs::path mimeAppsList() const { return FConfigFolder / "mimeapps.list"; }

    qvtest::TScopedEnvironmentVariable FData{"XDG_DATA_HOME"};
};

TEST(TDlgPreferencesHelpers, squareSizeListShowsTheNearestEntry) {
    const struct {
        int32_t size;
        int32_t index;
    } cases[] = {{4, 0},  {8, 1},  {16, 2},   {32, 3},        {0, 0},        {-7, 0},
                 {1, 0},  {5, 0},  {6, 1},    {11, 1},        {12, 2},       {22, 2},
                 {23, 3}, {33, 3}, {1000, 3}, {INT32_MIN, 0}, {INT32_MAX, 3}};
    for (const auto& entry : cases)
        EXPECT_EQ(TDlgPreferences::squareSizeIndex(entry.size), entry.index) << entry.size;
}

// The checkerboard against a second drawing of it: square (c, r) takes the
// first colour when c + r is even; only the low three bytes of the values
// count, blue highest.
TEST(TDlgPreferencesHelpers, checkerboardMatchesItsRule) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int32_t width = int32_t(random() % 70) + 1;
        const int32_t height = int32_t(random() % 50) + 1;
        const int32_t size = int32_t(1u << (random() % 6));
        const int32_t color1 = int32_t(random());
        const int32_t color2 = int32_t(random());
        const QImage image = TDlgPreferences::drawTransparencyPattern(width, height, size, color1, color2);
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t value = uint32_t(((x / size) + (y / size)) % 2 == 0 ? color1 : color2);
                const QRgb expected =
                    qRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
                ASSERT_EQ(image.pixel(x, y), expected) << round << " " << x << "," << y;
            }
    }
}

TEST(TDlgPreferencesHelpers, extensionIsTheThreeCharactersAfterTheMask) {
    EXPECT_EQ(TDlgPreferences::extensionOfEntry("PNG (*.png)"), "png");
    EXPECT_EQ(TDlgPreferences::extensionOfEntry("Quillavine project (*.qvp)"), "qvp");
    EXPECT_EQ(TDlgPreferences::extensionOfEntry("no mask"), "");
    EXPECT_EQ(TDlgPreferences::extensionOfEntry("short (*.x"), "x");
}

// Values beyond the controls' ranges in the settings file show as the
// nearest end; nothing is written while the dialog only shows them.
TEST_F(TDlgPreferencesTest, outOfRangeValuesAreClampedWhenShown) {
    preferences.DefaultZoom = 500;
    preferences.BrushScale = -3;
    preferences.JPEGQuality = 1000;
    preferences.transparencyPatternSquareSize = 7;
    const TPreferences before = preferences;
    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        EXPECT_EQ(dialog.DefaultZoomSpin->value(), 32);
        EXPECT_EQ(dialog.BrushScaleSpin->value(), 1);
        EXPECT_EQ(dialog.JPEGQualitySpin->value(), 100);
        EXPECT_EQ(dialog.comboBoxTransparencyPatternSize->currentIndex(), 1);
        EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TabSheetMiscellaneous);
    });
    EXPECT_TRUE(preferences == before);
}

// The mouse-button page writes the chosen button's record at once; Cancel
// puts every record back.
TEST_F(TDlgPreferencesTest, mouseButtonPageEditsTheChosenRecordAndCancelRestoresIt) {
    preferences.mouseButtonSettings.extra2.behavior = TMouseButtonBehavior::mbbSecondDrawAction;
    const TPreferences before = preferences;
    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.tabSheetCursorControls);
        qvtest::waitFor(50);
        // The middle button strikes Space by default.
        EXPECT_EQ(dialog.comboBoxMouseButtonBehavior->currentIndex(), 0);
        EXPECT_EQ(dialog.hotKeyMouseButton->getHotKey(), 0x20);
        EXPECT_TRUE(dialog.hotKeyMouseButtonCtrl->isEnabled());
        QTest::keyClick(dialog.hotKeyMouseButtonCtrl, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(preferences.mouseButtonSettings.middle.keyStrokeCtrl, 0x4020);
        QTest::mouseClick(dialog.checkBoxHotKeyAndLBM, Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, dialog.checkBoxHotKeyAndLBM->height() / 2));
        EXPECT_FALSE(preferences.mouseButtonSettings.middle.additionalLMB);

        // Extra 1 is disabled: its controls are.
        dialog.comboBoxMouseButtons->setFocus();
        QTest::keyClick(dialog.comboBoxMouseButtons, Qt::Key_Down);
        EXPECT_EQ(dialog.comboBoxMouseButtons->currentIndex(), 1);
        EXPECT_EQ(dialog.comboBoxMouseButtonBehavior->currentIndex(), 1);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 dialog.hotKeyMouseButton, dialog.hotKeyMouseButtonShift, dialog.hotKeyMouseButtonCtrl,
                 dialog.hotKeyMouseButtonAlt, dialog.hotKeyMouseButtonAltGr, dialog.checkBoxHotKeyAndLBM})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(dialog.hotKeyMouseButton->getHotKey(), 0);
        // Made a key stroke, it takes F5 at once.
        dialog.comboBoxMouseButtonBehavior->setFocus();
        QTest::keyClick(dialog.comboBoxMouseButtonBehavior, Qt::Key_Up);
        EXPECT_EQ(preferences.mouseButtonSettings.extra1.behavior, TMouseButtonBehavior::mbbKeyStroke);
        EXPECT_TRUE(dialog.hotKeyMouseButton->isEnabled());
        QTest::keyClick(dialog.hotKeyMouseButton, Qt::Key_F5);
        EXPECT_EQ(preferences.mouseButtonSettings.extra1.keyStroke, 0x74);
        EXPECT_EQ(preferences.mouseButtonSettings.middle.keyStroke, 0x20);

        // Extra 2 draws the second action: the list names neither choice
        // and its record stays as it is.
        dialog.comboBoxMouseButtons->setFocus();
        QTest::keyClick(dialog.comboBoxMouseButtons, Qt::Key_Down);
        EXPECT_EQ(dialog.comboBoxMouseButtonBehavior->currentIndex(), -1);
        EXPECT_FALSE(dialog.hotKeyMouseButton->isEnabled());
        EXPECT_EQ(preferences.mouseButtonSettings.extra2.behavior, TMouseButtonBehavior::mbbSecondDrawAction);

        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(preferences == before);
}

// The square size is taken at once (the program may show it), and the
// restart warning follows OK; Escape and the close button bring the old
// size back.
TEST_F(TDlgPreferencesTest, squareSizeIsTakenAtOnceAndEscapeBringsItBack) {
    ASSERT_EQ(preferences.transparencyPatternSquareSize, 8);
    {
        TDlgPreferences dialog;
        runDialog(dialog, [&] {
            dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
            dialog.comboBoxTransparencyPatternSize->setFocus();
            QTest::keyClick(dialog.comboBoxTransparencyPatternSize, Qt::Key_End);
            EXPECT_EQ(preferences.transparencyPatternSquareSize, 32);
            const QImage preview = dialog.imageTransparencyPattern->pixmap().toImage();
            EXPECT_EQ(preview.pixel(31, 0), preview.pixel(0, 0));
            EXPECT_NE(preview.pixel(32, 0), preview.pixel(0, 0));
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
    }
    EXPECT_EQ(preferences.transparencyPatternSquareSize, 8);
    // The window's close button cancels the same way.
    {
        TDlgPreferences dialog;
        runDialog(dialog, [&] {
            dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
            dialog.comboBoxTransparencyPatternSize->setFocus();
            QTest::keyClick(dialog.comboBoxTransparencyPatternSize, Qt::Key_Home);
            EXPECT_EQ(preferences.transparencyPatternSquareSize, 4);
            dialog.close();
        });
    }
    EXPECT_EQ(preferences.transparencyPatternSquareSize, 8);

    TMessageBoxAnswerer answers;
    TDlgPreferences dialog;
    const int result = runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
        dialog.comboBoxTransparencyPatternSize->setFocus();
        QTest::keyClick(dialog.comboBoxTransparencyPatternSize, Qt::Key_Home);
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(preferences.transparencyPatternSquareSize, 4);
    EXPECT_EQ(answers.texts,
              std::vector<std::string>{getText("STRING_CONST.warning.preferenceChangeNeedsRestart")});
}

// A pattern colour edited in the colour editor is taken at once, drawn in
// the preview and kept by OK; the stored value keeps its top byte.
TEST_F(TDlgPreferencesTest, patternColourFromTheColourEditor) {
    ASSERT_EQ(uint32_t(preferences.transparencyPatternColor1), 0xFF808080u);
    TMessageBoxAnswerer answers;
    TDlgPreferences dialog;
    const int result = runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
        bool edited = false;
        QTimer::singleShot(0, &dialog, [&] {
            qvtest::waitUntil(
                [] { return qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget()); }, 5000);
            if (auto* editor = qobject_cast<TDlgSingleColorEdit*>(QApplication::activeModalWidget())) {
                edited = true;
                // Red 0x10, green 0x20, blue 0x30.
                editor->setSelectedColor(TColorBGR::fromChannels(0x10, 0x20, 0x30));
                QTest::mouseClick(editor->OKBtn, Qt::LeftButton);
            }
        });
        QTest::mouseClick(dialog.btnTransparencyColor1, Qt::LeftButton);
        EXPECT_TRUE(edited);
        EXPECT_EQ(uint32_t(preferences.transparencyPatternColor1), 0xFF302010u);
        EXPECT_EQ(dialog.imageTransparencyPattern->pixmap().toImage().pixel(0, 0), qRgb(0x10, 0x20, 0x30));
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(uint32_t(preferences.transparencyPatternColor1), 0xFF302010u);
    EXPECT_EQ(answers.texts,
              std::vector<std::string>{getText("STRING_CONST.warning.preferenceChangeNeedsRestart")});
}

// Project defaults that cannot be stored: the error is shown once, the
// dialog stays open and nothing of OK is taken; Cancel then leaves all as
// it was.
TEST_F(TDlgPreferencesTest, projectDefaultsThatCannotBeStoredKeepTheDialogOpen) {
    // The settings file is a folder: it can be neither read nor replaced.
    const fs::path settingsFile = TSettingsStore::global().fileOfKey(getSettingsRegistryKey());
    TSettingsStore::resetGlobal();
    fs::remove(settingsFile);
    fs::create_directories(settingsFile);
    TSettingsStore::resetGlobal();
    const TPreferences before = preferences;
    TMessageBoxAnswerer answers;
    TDlgPreferences dialog;
    bool stayedOpen = false;
    const int result = runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetFileFormats);
        dialog.JPEGQualitySpin->setFocus();
        dialog.JPEGQualitySpin->selectAll();
        QTest::keyClicks(dialog.JPEGQualitySpin, QStringLiteral("15"));
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
        qvtest::waitFor(100);
        stayedOpen = dialog.isVisible();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(answers.texts.size(), 1u);
    EXPECT_TRUE(preferences == before);
    EXPECT_TRUE(fs::is_directory(settingsFile));
}

// A changed DPI setting asks for the windows to be arranged at the next
// start and warns that it needs a restart; an unchanged one does neither.
TEST_F(TDlgPreferencesTest, dpiChangeAsksForRearrangingAndRestart) {
    TMessageBoxAnswerer answers;
    {
        TDlgPreferences dialog;
        EXPECT_EQ(runDialog(dialog, [&] { QTest::keyClick(dialog.OkBtn, Qt::Key_Return); }), mrOk);
    }
    EXPECT_FALSE(appPresets.windowRearrangeRequired);
    EXPECT_TRUE(answers.texts.empty());

    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
        dialog.comboBoxDpiSetting->setFocus();
        QTest::keyClick(dialog.comboBoxDpiSetting, Qt::Key_Down);
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(preferences.dpiAwareness, TDpiAwareness::dpiGdiScaling);
    EXPECT_TRUE(appPresets.windowRearrangeRequired);
    EXPECT_EQ(answers.texts,
              std::vector<std::string>{getText("STRING_CONST.warning.preferenceChangeNeedsRestart")});
}

// The pen back end is made anew only when the choice differs from the one
// the dialog started with.
TEST_F(TDlgPreferencesTest, tabletBackEndIsRenewedOnlyWhenTheChoiceChanged) {
    // A mark on the back end in use: a new one comes without it.
    auto marked = [] {
        auto* tablet = dynamic_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet());
        return tablet != nullptr && tablet->isTabletPresent();
    };
    auto* tablet = dynamic_cast<TDrawingTabletQt*>(TInputUtils::getDrawingTablet());
    ASSERT_NE(tablet, nullptr);
    tablet->setTabletPresent(true);
    {
        TDlgPreferences dialog;
        runDialog(dialog, [&] { QTest::mouseClick(dialog.OkBtn, Qt::LeftButton); });
    }
    EXPECT_TRUE(marked());
    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.tabSheetCursorControls);
        QTest::mouseClick(dialog.radioButtonWinApiTablet, Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, dialog.radioButtonWinApiTablet->height() / 2));
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(preferences.tabletType, TTabletType::ttWinApi);
    EXPECT_FALSE(marked());
}

// The file-type page shows the associations; a failing association stops
// the list there with the error, and the later entries stay as they were.
TEST_F(TDlgPreferencesTest, failedAssociationStopsTheListWithTheError) {
    const std::string list = "[Default Applications]\nimage/bmp=" + TRegistryTools::getProgId() + ";\n";
    std::ofstream(mimeAppsList(), std::ios::binary) << list;
    // The desktop entry cannot be written: the data folder is a plain file.
    std::ofstream(FFolder / "data", std::ios::binary) << "x";
    TMessageBoxAnswerer answers;
    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetFileTypes);
        QListWidget* types = dialog.CheckListBoxFileTypes;
        ASSERT_EQ(types->count(), 12);
        for (int i = 0; i < types->count(); ++i)
            EXPECT_EQ(types->item(i)->checkState() == Qt::Checked, i == 11) << i;
        EXPECT_FALSE(dialog.fileTypesChanged);
        // GIF checked, BMP unchecked by the mouse.
        for (int row : {2, 11}) {
            const QRect box = types->visualItemRect(types->item(row));
            types->scrollToItem(types->item(row));
            QTest::mouseClick(types->viewport(), Qt::LeftButton, Qt::NoModifier,
                              types->visualItemRect(types->item(row)).topLeft() +
                                  QPoint(10, box.height() / 2));
        }
        EXPECT_EQ(types->item(2)->checkState(), Qt::Checked);
        EXPECT_EQ(types->item(11)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(dialog.fileTypesChanged);
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_EQ(answers.texts, std::vector<std::string>{
                                 getText("STRING_CONST.general.error.fileAssociationCouldNotBeStored")});
    EXPECT_EQ(fileText(mimeAppsList()), list);
    EXPECT_TRUE(TRegistryTools::isFileTypeRegistered("bmp"));
}

// Extensions of one MIME type are one association: their marks move
// together, and OK associates both.
TEST_F(TDlgPreferencesTest, extensionsOfOneTypeAreAssociatedTogether) {
    TDlgPreferences dialog;
    runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetFileTypes);
        QListWidget* types = dialog.CheckListBoxFileTypes;
        types->setFocus();
        types->setCurrentRow(3);
        QTest::keyClick(types->viewport(), Qt::Key_Space);
        EXPECT_EQ(types->item(3)->checkState(), Qt::Checked);
        EXPECT_EQ(types->item(4)->checkState(), Qt::Checked);
        QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(TRegistryTools::isFileTypeRegistered("iff"));
    EXPECT_TRUE(TRegistryTools::isFileTypeRegistered("lbm"));
    EXPECT_FALSE(TRegistryTools::isFileTypeRegistered("png"));
}

// Show All Hints Again erases the remembered answers on Yes only.
TEST_F(TDlgPreferencesTest, resetHintsErasesTheRememberedAnswersOnYes) {
    writeSettingsInteger("Hints", "someQuestion", 6);
    for (const bool yes : {false, true}) {
        TMessageBoxAnswerer answers(yes);
        TDlgPreferences dialog;
        runDialog(dialog, [&] {
            QTest::mouseClick(dialog.btnResetHints, Qt::LeftButton);
            qvtest::waitUntil([&] { return !answers.texts.empty(); }, 3000);
            dialog.reject();
        });
        EXPECT_EQ(answers.texts, std::vector<std::string>{getText("STRING_CONST.102f")});
        TSettingsStore::resetGlobal();
        EXPECT_EQ(readSettingsInteger("Hints", "someQuestion", -1), yes ? -1 : 6);
    }
}

// Reset All Settings: on Yes the stored settings are erased, the defaults
// are back, and the dialog closes as cancelled without bringing back what
// it showed.
TEST_F(TDlgPreferencesTest, resetAllSettingsClosesWithTheDefaults) {
    writeSettingsInteger("Preferences", "JPEGQuality", 33);
    writeSettingsInteger("Hints", "someQuestion", 6);
    loadGlobalSettings();
    ASSERT_EQ(preferences.JPEGQuality, 33);
    TMessageBoxAnswerer answers;
    TDlgPreferences dialog;
    const int result = runDialog(dialog, [&] {
        dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
        dialog.comboBoxTransparencyPatternSize->setFocus();
        QTest::keyClick(dialog.comboBoxTransparencyPatternSize, Qt::Key_End);
        ASSERT_EQ(preferences.transparencyPatternSquareSize, 32);
        dialog.PageControl->setCurrentWidget(dialog.TabSheetMiscellaneous);
        QTest::mouseClick(dialog.btnResetEntireSettings, Qt::LeftButton);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(answers.texts,
              (std::vector<std::string>{getText("STRING_CONST.1020"), getText("STRING_CONST.1021")}));
    EXPECT_EQ(preferences.JPEGQuality, 80);
    EXPECT_EQ(preferences.transparencyPatternSquareSize, 8);
    TSettingsStore::resetGlobal();
    EXPECT_EQ(readSettingsInteger("Preferences", "JPEGQuality", -1), -1);
    EXPECT_EQ(readSettingsInteger("Hints", "someQuestion", -1), -1);
}

} // namespace preferencesDialogTest

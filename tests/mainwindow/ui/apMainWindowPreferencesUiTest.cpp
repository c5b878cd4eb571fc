// File > Preferences in the whole program: every page changed with mouse and
// keys, then OK and the program saving files with the new values, or Cancel
// and everything as it was.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "canvas/apCoordinateDisplay.h"
#include "document/project/prProjectSettings.h"
#include "mainwindow/ui/apDlgFrameExportSettings.h"
#include "mainwindow/ui/apDlgPreferences.h"
#include "mainwindow/ui/apExtCtrls.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/prFrameProjectSettings.h"
#include "platform/apRegistryTools.h"
#include "platform/apSettingsStore.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvPeerProgram.h"
#include "support/qvScreenshotPlacement.h"
#include "support/qvTestEnvironment.h"
#include "support/qvUiWait.h"

namespace preferencesProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// Returns the preferences dialog only while it is both the active modal widget and visible, and
// null otherwise, so it serves as the "is it shown yet" test for answerWhenShown and as the "is it
// gone" condition in the wait after OK.
QWidget* shownPreferences() {
    auto* dialog = qobject_cast<TDlgPreferences*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Same rule as shownPreferences for the file dialog that Save Image As opens; a hidden or
// non-modal file dialog counts as not shown.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Answers every message box with its first button while it lives, keeping
// the texts.
class TMessageBoxWatcher {
public:
    // Polls every 30 ms instead of hooking each box; a box without buttons is left alone. The
    // texts are recorded in the order the boxes appear, which is why the OK test can compare them
    // against a single expected string.
    TMessageBoxWatcher() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) return;
            texts.push_back(box->text().toStdString());
            box->buttons().front()->click();
        });
        FTimer.start(30);
    }
    std::vector<std::string> texts;

private:
    // Owned by value, so polling stops when the watcher is destroyed at the end of the test
    // lambda.
    QTimer FTimer;
};

// Selecting all first makes the typed text replace the old value. Without it, typing "4" into a
// spin box showing 1 would give 14 instead of 4.
void typeInto(QSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

void clickBox(QAbstractButton* box) {
    // The click lands 6 pixels in from the left edge at half height, a point inside the button
    // whatever the length of its label.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

void clickListEntry(QListWidget* list, int row) {
    // Scrolling comes first because a row outside the viewport has a visual rectangle outside the
    // visible area, and a click there would miss. Row 7 of the file type list depends on this.
    list->scrollToItem(list->item(row));
    const QRect area = list->visualItemRect(list->item(row));
    // Clicking 10 pixels into the row, rather than calling setCheckState, makes the dialog's own
    // click handling toggle the entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      area.topLeft() + QPoint(10, area.height() / 2));
}

// A change on every page, as a user makes it.
void changeEveryPage(TDlgPreferences& dialog) {
    // Each page is made current before its widgets are touched, so the widgets are shown and can
    // take focus and key events. The OK test expects these steps to give start-with-one on,
    // default zoom 4, JPEG quality 15 and TGA compression off.
    dialog.PageControl->setCurrentWidget(dialog.TabSheetMiscellaneous);
    clickBox(dialog.CheckBoxCoordinatesStartWithOne);
    typeInto(dialog.DefaultZoomSpin, QStringLiteral("4"));

    dialog.PageControl->setCurrentWidget(dialog.TabSheetDisplay);
    dialog.comboBoxTransparencyPatternSize->setFocus();
    // End selects the combo's last entry, which the tests then expect to read back as a square
    // size of 32.
    QTest::keyClick(dialog.comboBoxTransparencyPatternSize, Qt::Key_End);

    dialog.PageControl->setCurrentWidget(dialog.TabSheetFileFormats);
    typeInto(dialog.JPEGQualitySpin, QStringLiteral("15"));
    clickBox(dialog.checkBoxTgaCompressed);

    dialog.PageControl->setCurrentWidget(dialog.tabSheetCursorControls);
    dialog.comboBoxMouseButtons->setFocus();
    // Down and Up move each mouse combo by one entry from its current one. The tests expect extra1
    // to end up with key-stroke behaviour, and the F5 press to be stored as keyStroke 0x74.
    QTest::keyClick(dialog.comboBoxMouseButtons, Qt::Key_Down);
    dialog.comboBoxMouseButtonBehavior->setFocus();
    QTest::keyClick(dialog.comboBoxMouseButtonBehavior, Qt::Key_Up);
    QTest::keyClick(dialog.hotKeyMouseButton, Qt::Key_F5);

    dialog.PageControl->setCurrentWidget(dialog.TabSheetProjectDefaults);
    TFrameProjectSettings& frame = *dialog.frameProjectSettings;
    // Project defaults live in an embedded frame with its own tab control, so that tab has to be
    // switched separately before the loop spin box is reached.
    frame.pageControl->setCurrentWidget(frame.tabGif);
    typeInto(frame.GifLoopSpin, QStringLiteral("12"));

    dialog.PageControl->setCurrentWidget(dialog.TabSheetFileTypes);
    clickListEntry(dialog.CheckListBoxFileTypes, 7);
}

std::vector<uint8_t> fileBytes(const fs::path& file) {
    // The whole file is read as raw bytes. A file that cannot be opened yields an empty vector,
    // which the header size assertion then catches.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values of a settings section, by name.
std::map<std::string, std::string> sectionValues(const std::string& section) {
    // Names come from readSection and each is read back as a string with an empty default, so a
    // missing section gives an empty map.
    TRegistryIniFile ini(getSettingsRegistryKey());
    std::map<std::string, std::string> values;
    for (const std::string& name : ini.readSection(section))
        values[name] = ini.readString(section, name, "");
    return values;
}

class TPreferencesInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TPreferencesInTheProgram() : TMainWindowProgramTest("qv_prefs") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // XDG_DATA_HOME is pointed at a folder that does not exist yet, so file-type registration
        // writes under it. The cancel test relies on this, since it asserts that the folder is
        // never created.
        FData.set((FFolder / "data").string());
        // Four colours in a pattern, enough for a JPEG to show its quality.
        QImage picture(48, 32, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(240, 240, 40)});
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, uint((x * 7 + y * 3 + x * y) % 4));
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Save Image As in the format of the description; false when no file came.
    bool saveImageAs(TMainForm& form, const fs::path& file, const QString& description) {
        // Both answerers are registered before the menu entry is chosen, so they are waiting when
        // the dialogs appear. If several name filters start with the description, the last one
        // selected wins.
        qvtest::answerWhenShown(&form, shownFileDialog, [file, description](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            for (const QString& filter : dialog->nameFilters())
                if (filter.startsWith(description)) dialog->selectNameFilter(filter);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Without the name edit the file dialog stays open, nothing gets written, and the wait
            // below times out, so the function returns false.
            if (name == nullptr) return;
            name->setText(QString::fromStdString(file.string()));
            QTest::keyClick(name, Qt::Key_Return);
        });
        qvtest::answerWhenShown(
            &form, [] { return qobject_cast<TDlgFrameExportSettings*>(QApplication::activeModalWidget()); },
            [](QWidget* window) {
                // The export settings dialog is accepted with its defaults. The format-specific
                // values under test come from the preferences, not from this dialog.
                QTest::mouseClick(static_cast<TDlgFrameExportSettings*>(window)->OkBtn, Qt::LeftButton);
            });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveImageAs"}));
        // The result depends only on a non-empty file appearing within 20 s. The following wait
        // for modals to close has its outcome ignored.
        const bool saved =
            qvtest::waitUntil([&] { return fs::exists(file) && fs::file_size(file) > 0; }, 20000);
        qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
        qvtest::waitFor(200);
        return saved;
    }

    qvtest::TScopedEnvironmentVariable FData{"XDG_DATA_HOME"};
};

// OK takes every page's change; the program then counts coordinates from 1,
// writes TGA files uncompressed and JPEG files at the new quality, starts new
// projects with the new defaults and opens PNG files.
TEST_F(TPreferencesInTheProgram, okFromTheFileMenuTakesEveryPageAndTheProgramUsesIt) {
    bool shown = false;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            // These checks of the starting state (TGA compressed, coordinates from 0) make the
            // later assertions prove a change rather than a default.
            ASSERT_NE(form.findAction("miPreferences"), nullptr);
            EXPECT_TRUE(form.findAction("miPreferences")->isEnabled());
            EXPECT_TRUE(preferences.TgaCompressed);
            EXPECT_FALSE(TCoordinateDisplay::getDefaultContext().startWithOne);
            TMessageBoxWatcher messages;
            qvtest::answerWhenShown(&form, shownPreferences, [&](QWidget* window) {
                auto* dialog = static_cast<TDlgPreferences*>(window);
                shown = true;
                changeEveryPage(*dialog);
                QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
            });
            EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miPreferences"}));
            qvtest::waitUntil(
                [] { return QApplication::activeModalWidget() == nullptr && shownPreferences() == nullptr; },
                120000);
            qvtest::waitFor(200);
            ASSERT_TRUE(shown);
            // Exactly one message box is expected, the restart warning that the OK path raises. A
            // second box or none fails the test.
            EXPECT_EQ(messages.texts,
                      std::vector<std::string>{getText("STRING_CONST.warning.preferenceChangeNeedsRestart")});

            EXPECT_TRUE(preferences.coordinatesStartWithOne);
            EXPECT_EQ(preferences.DefaultZoom, 4);
            EXPECT_EQ(preferences.transparencyPatternSquareSize, 32);
            EXPECT_EQ(preferences.JPEGQuality, 15);
            EXPECT_FALSE(preferences.TgaCompressed);
            EXPECT_EQ(preferences.mouseButtonSettings.extra1.behavior, TMouseButtonBehavior::mbbKeyStroke);
            EXPECT_EQ(preferences.mouseButtonSettings.extra1.keyStroke, 0x74);
            TProjectSettings defaults;
            loadDefaultProjectSettings(defaults);
            EXPECT_EQ(defaults.getGifLoopCount(), 12);
            // Only png is expected registered and gif not, so a single toggle in the list must
            // affect exactly that outcome. Registration must also leave a file named after the
            // prog id under the redirected data folder.
            EXPECT_TRUE(TRegistryTools::isFileTypeRegistered("png"));
            EXPECT_FALSE(TRegistryTools::isFileTypeRegistered("gif"));
            EXPECT_TRUE(fs::exists(FFolder / "data" / "applications" / TRegistryTools::getProgId()));

            // Where the program uses them.
            EXPECT_TRUE(TCoordinateDisplay::getDefaultContext().startWithOne);
            const fs::path tga = FFolder / "docs" / "saved.tga";
            ASSERT_TRUE(saveImageAs(form, tga, QStringLiteral("TGA - Targa Image indexed")));
            const std::vector<uint8_t> header = fileBytes(tga);
            // 18 bytes is the fixed TGA header length; byte 1 is the colour map type and byte 2
            // the image type.
            ASSERT_GE(header.size(), 18u);
            EXPECT_EQ(header[1], 1) << "colour-mapped";
            EXPECT_EQ(header[2], 1) << "uncompressed colour-mapped picture";
            const fs::path jpg = FFolder / "docs" / "saved.jpg";
            ASSERT_TRUE(saveImageAs(form, jpg, QStringLiteral("JPG - JPEG Image")));
            // ImageMagick estimates the quality from the file's tables.
            const std::string convert = qvtest::findProgram("convert");
            // Without ImageMagick the lambda returns here, so the JPEG quality check is skipped
            // and the test still passes.
            if (convert.empty()) return;
            const fs::path quality = FFolder / "quality.txt";
            ASSERT_EQ(
                qvtest::runProgram(convert, {jpg.string(), "-format", "%Q", "info:" + quality.string()}), 0);
            std::ifstream in(quality);
            int measured = 0;
            in >> measured;
            EXPECT_EQ(measured, 15);
        }),
        0);
}

// Cancel after a change on every page leaves the preferences, the presets,
// the stored preferences and project defaults and the file associations as
// they were, the values the dialog changed at once included.
TEST_F(TPreferencesInTheProgram, cancelAfterChangingEveryPageChangesNothing) {
    bool shown = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  const TPreferences before = preferences;
                  const TAppPresets presetsBefore = appPresets;
                  const auto storedBefore = sectionValues("Preferences");
                  bool changedMeanwhile = false;
                  TMessageBoxWatcher messages;
                  qvtest::answerWhenShown(&form, shownPreferences, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgPreferences*>(window);
                      shown = true;
                      changeEveryPage(*dialog);
                      // The dialog is expected to apply the pattern size and keystroke at once,
                      // before OK or Cancel. This flag records that happening, so the equality
                      // checks below prove that Cancel restored them rather than that they never
                      // changed.
                      changedMeanwhile = preferences.transparencyPatternSquareSize == 32 &&
                                         preferences.mouseButtonSettings.extra1.keyStroke == 0x74;
                      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miPreferences"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
                  qvtest::waitFor(100);
                  ASSERT_TRUE(shown);
                  EXPECT_TRUE(changedMeanwhile);
                  EXPECT_TRUE(messages.texts.empty());
                  EXPECT_TRUE(preferences == before);
                  EXPECT_TRUE(appPresets == presetsBefore);
                  // The global store is reset before the section is read back, so the comparison
                  // does not go through the store instance used while the dialog was open.
                  TSettingsStore::resetGlobal();
                  EXPECT_EQ(sectionValues("Preferences"), storedBefore);
                  // Neither a mimeapps.list under the config folder nor the data folder may exist,
                  // which shows that cancelling registered no file type.
                  EXPECT_FALSE(fs::exists(FFolder / "config" / "mimeapps.list"));
                  EXPECT_FALSE(fs::exists(FFolder / "data"));
              }),
              0);
}

// On a real X display (scripts/screenshots.sh): every page of the dialog as
// File > Preferences opens it over the main window.
class TScreenshotPreferences : public TPreferencesInTheProgram {
protected:
    void SetUp() override {
        // Screen grabs need the X11 platform, so other platforms, offscreen included, skip before
        // the base set-up runs.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TPreferencesInTheProgram::SetUp();
    }
};

TEST_F(TScreenshotPreferences, everyPage) {
    int pages = 0;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // The window gets a fixed size so every run's screenshots are framed the same
                  // way.
                  form.resize(1000, 680);
                  qvtest::answerWhenShown(&form, shownPreferences, [&](QWidget* window) {
                      auto* dialog = static_cast<TDlgPreferences*>(window);
                      const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                                 ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                                 : QDir::currentPath();
                      QDir().mkpath(folder);
                      for (int i = 0; i < dialog->PageControl->count(); ++i) {
                          dialog->PageControl->setCurrentIndex(i);
                          // The 300 ms pause lets the newly current page lay out and paint before
                          // the on-screen check and the grab.
                          qvtest::waitFor(300);
                          qvtest::expectAllWindowsOnScreen();
                          const QString name = QStringLiteral("mainwindow-preferences-%1.png")
                                                   .arg(dialog->PageControl->currentWidget()->objectName());
                          // grabWindow(0) captures the whole primary screen, so the main window
                          // behind the dialog is in each image. Files are named after each page's
                          // object name.
                          EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                              QDir(folder).filePath(name)));
                          ++pages;
                      }
                      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
                  });
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miPreferences"}));
                  qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 120000);
              }),
              0);
    // Six is the number of pages changeEveryPage visits, so an added or removed page fails here.
    EXPECT_EQ(pages, 6);
}

} // namespace preferencesProgramTest

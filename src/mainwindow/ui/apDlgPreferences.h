#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qv {

class TFrameProjectSettings;
class THotkey;

// The program-wide preferences on six pages: general behaviour, display,
// file formats, mouse buttons and pen, the defaults of new projects and the
// file types the program opens.
//
// Most values are taken by OK; the transparency pattern and the mouse-button
// records change the live preferences at once, so the program shows them
// while the dialog is open. Cancel, Escape and the close button put the
// preferences back as they were when the dialog was shown. The project
// defaults and the file types are written by OK, the two reset buttons act
// at once; the preferences themselves reach the settings file with the other
// settings when the program ends.
class TDlgPreferences : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgPreferences(QWidget* owner = nullptr);

    // The checkerboard behind transparent pixels: squares of squareSize
    // pixels from the top-left corner, color1 where column + row is even.
    // The colours are settings values (blue, green, red from the high byte
    // down; the top byte is ignored).
    static QImage drawTransparencyPattern(int32_t width, int32_t height, int32_t squareSize, int32_t color1,
                                          int32_t color2);
    // The size list's entry (4, 8, 16, 32) for a stored square size; a size
    // outside the list is shown as the nearest entry.
    static int32_t squareSizeIndex(int32_t squareSize);
    // The extension of a file-type entry: the three characters after "*.".
    static std::string extensionOfEntry(const std::string& entry);

    void FormShow();
    void OkBtnClick();
    void btnResetEntireSettingsClick();
    void btnResetHintsClick();
    void btnTransparencyColorClick(bool secondColor);
    void showMouseButtonSettings();

    TPreferences preferencesBackup;
    bool changeNeedsRestart = false;
    bool fileTypesChanged = false;

    QTabWidget* PageControl = nullptr;
    QWidget* TabSheetMiscellaneous = nullptr;
    QWidget* TabSheetDisplay = nullptr;
    QWidget* TabSheetFileFormats = nullptr;
    QWidget* tabSheetCursorControls = nullptr;
    QWidget* TabSheetProjectDefaults = nullptr;
    QWidget* TabSheetFileTypes = nullptr;

    QCheckBox* autoMove = nullptr;
    QCheckBox* NewOnStartup = nullptr;
    QCheckBox* SingleDot = nullptr;
    QCheckBox* UpdateMagnify = nullptr;
    QSpinBox* DefaultZoomSpin = nullptr;
    QSpinBox* BrushScaleSpin = nullptr;
    QCheckBox* CheckBoxCoordinatesStartWithOne = nullptr;
    QCheckBox* CheckBoxStartupTips = nullptr;
    QCheckBox* checkBoxShowSplashScreen = nullptr;
    QCheckBox* checkBoxCheckForUpdates = nullptr;
    QCheckBox* checkBoxUseWebSiteHelp = nullptr;
    QCheckBox* checkBoxDisableAltMenu = nullptr;
    QCheckBox* checkBoxEnableMultiThreading = nullptr;
    QPushButton* btnResetHints = nullptr;
    QPushButton* btnResetEntireSettings = nullptr;

    QCheckBox* checkBoxUseDarkSkin = nullptr;
    QCheckBox* checkBoxLargeMouseCursor = nullptr;
    QComboBox* comboBoxDpiSetting = nullptr;
    QPushButton* btnTransparencyColor1 = nullptr;
    QPushButton* btnTransparencyColor2 = nullptr;
    QComboBox* comboBoxTransparencyPatternSize = nullptr;
    QLabel* imageTransparencyPattern = nullptr;

    QSpinBox* JPEGQualitySpin = nullptr;
    QCheckBox* JPEGProgressive = nullptr;
    QCheckBox* PNGProgressive = nullptr;
    QCheckBox* checkBoxTgaCompressed = nullptr;

    QComboBox* comboBoxMouseButtons = nullptr;
    QComboBox* comboBoxMouseButtonBehavior = nullptr;
    THotkey* hotKeyMouseButton = nullptr;
    THotkey* hotKeyMouseButtonShift = nullptr;
    THotkey* hotKeyMouseButtonCtrl = nullptr;
    THotkey* hotKeyMouseButtonAlt = nullptr;
    THotkey* hotKeyMouseButtonAltGr = nullptr;
    QCheckBox* checkBoxHotKeyAndLBM = nullptr;
    QRadioButton* radioButtonWinTabTablet = nullptr;
    QRadioButton* radioButtonWinApiTablet = nullptr;

    TFrameProjectSettings* frameProjectSettings = nullptr;
    QListWidget* CheckListBoxFileTypes = nullptr;

    QPushButton* OkBtn = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Every way of leaving without OK (Cancel, Escape, the close button)
    // restores the preferences; after a reset of all settings the reset
    // values stay.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TMouseButtonSettings& chosenMouseButton();
    void updateMouseButtonControls();
    void drawPreview();
    void loadFileTypes();

    bool FSettingsReset = false;
    bool FBackupTaken = false;
    bool FFileTypesLoaded = false;
    bool FLoading = false;
};

} // namespace qv

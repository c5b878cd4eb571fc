#pragma once

#include <QFrame>

#include "document/project/prProjectSettings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qv {

// The editor of a project's output settings on three pages (general, cursor
// and icon, GIF). It works on its own copy, projectSettings, which belongs to
// no project: initialize shows it, finalize takes the controls back into it.
// In default-settings mode (inside the preferences) neither the
// save-as-default button nor the pixel size is shown.
class TFrameProjectSettings : public QFrame {
    Q_OBJECT
public:
    explicit TFrameProjectSettings(QWidget* owner = nullptr);

    TProjectSettings projectSettings;
    bool defaultSettingsMode = false;

    void initialize();
    void finalize();
    // Stores the settings as the defaults of every new project; false, after
    // telling the user, when they could not be written.
    bool Button1Click();

    QTabWidget* pageControl = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabCursor = nullptr;
    QWidget* tabGif = nullptr;
    QCheckBox* CheckBoxUseFps = nullptr;
    QCheckBox* CheckboxSaveImageWithLeastColors = nullptr;
    QCheckBox* CheckBoxExpandDelayForAVI = nullptr;
    QCheckBox* CheckBoxSaveTrueColorWithPalette = nullptr;
    QCheckBox* CheckBoxAutoBackupFiles = nullptr;
    QSpinBox* SpinEditAutoBackupFiles = nullptr;
    QLabel* labelAutoBackupTime = nullptr;
    QSpinBox* SpinEditAutoBackupTime = nullptr;
    QCheckBox* checkBoxStoreThumbnailPreview = nullptr;
    QFrame* panelPixelSize = nullptr;
    QSpinBox* spinEditPixelWidth = nullptr;
    QSpinBox* spinEditPixelHeight = nullptr;
    QSpinBox* CursorHotSpotXSpin = nullptr;
    QSpinBox* CursorHotSpotYSpin = nullptr;
    QCheckBox* CheckboxLoopGif = nullptr;
    QSpinBox* GifLoopSpin = nullptr;
    QCheckBox* CheckboxOptimizeGifColors = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* Button1 = nullptr;
};

} // namespace qv

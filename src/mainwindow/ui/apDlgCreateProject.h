#pragma once

#include <memory>
#include <string>

#include "appframe/ui/suBaseForm.h"
#include "document/project/prProjectSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace qv {

class TProject;
class TProjectConfigurations;
class TProjectPreset;

// The dialog in which the user describes a new project: a preset to start
// from, the kind of project, its size, frames, tiles, palette, channel bit
// depths, transparency and background, and the project options. On OK the
// project manager makes the project and configures it from the dialog's
// working preset; the opener makes it current. The dialog remembers its
// values between uses (written on OK only).
//
// Flow: show -> presets read, list filled, remembered values over the
// remembered preset, everything shown; a preset chosen replaces the working
// preset; OK -> controls into the working preset, values remembered, size
// checked, project made.
class TDlgCreateProject : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgCreateProject(QWidget* owner = nullptr);
    ~TDlgCreateProject() override;

    // The project made on OK; null otherwise.
    TProject* project = nullptr;

    // The working preset (id "preset_default_1") and the new project's options.
    TProjectPreset& getPresetData() { return *FPresetData; }
    TProjectSettings& getProjectSettings() { return FProjectSettings; }
    TProjectConfigurations& getProjectConfigurations() { return *FProjectConfigurations; }

    void FormShow();
    void fillPresetList();
    void loadDialogValues();
    void showPresetData();
    void reloadPalette();
    void renderPaletteGrid();
    // The controls into the preset; another preset first takes the working one.
    void storeControlsInPreset(TProjectPreset& preset);
    void OKBtnClick();

    void comboBoxPresetChange();
    void ComboBoxMediaTypeChange();
    void comboboxColorPaletteChange();
    void comboboxTransparencyChange();
    void ComboBoxBackgroundChange();
    void btnUseBrushDimensionsClick();
    void btnOptionsClick();
    void buttonOpenColorPaletteManagerClick();
    void btnSelectPresetClick();
    void btnDefineRGBAChannelsClick();
    void btnEditColorConstraintsClick();
    void btnSaveAsPresetClick();

    QLineEdit* EditProjectName = nullptr;
    QComboBox* comboBoxPreset = nullptr;
    QPushButton* btnSelectPreset = nullptr;
    QComboBox* ComboBoxMediaType = nullptr;
    QLabel* labelCanvasWidth = nullptr;
    QLabel* labelCanvasHeight = nullptr;
    QLabel* labelFrameCount = nullptr;
    QSpinBox* spinCanvasWidth = nullptr;
    QSpinBox* spinCanvasHeight = nullptr;
    QSpinBox* spinFrameCount = nullptr;
    QPushButton* btnUseBrushDimensions = nullptr;
    QWidget* panelTileSettings = nullptr;
    QSpinBox* spinTileWidth = nullptr;
    QSpinBox* spinTileHeight = nullptr;
    QCheckBox* checkBoxTileMirrorX = nullptr;
    QCheckBox* checkBoxTileMirrorY = nullptr;
    QComboBox* comboboxColorPalette = nullptr;
    QPushButton* buttonOpenColorPaletteManager = nullptr;
    QLabel* imagePalettePreview = nullptr;
    QLabel* labelRGBAChannels = nullptr;
    QPushButton* btnDefineRGBAChannels = nullptr;
    QComboBox* comboboxTransparency = nullptr;
    QPushButton* shapeTransparentColorIndex = nullptr;
    QComboBox* ComboBoxBackground = nullptr;
    QPushButton* shapeBackgroundColor = nullptr;
    QPushButton* btnEditColorConstraints = nullptr;
    QPushButton* btnOptions = nullptr;
    QPushButton* btnSaveAsPreset = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The entries of the palette list.
    enum TPaletteChoice { pcDefault = 0, pcCurrentProject = 1, pcFile = 2 };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choosePreset(TProjectPreset* preset);
    TProjectPreset* chosenPreset() const;
    void showChannelBits();
    void showSwatches();
    void pickTransparentColor();
    void pickBackgroundColor();

    std::unique_ptr<TProjectPreset> FPresetData;
    TProjectSettings FProjectSettings;
    std::unique_ptr<TProjectConfigurations> FProjectConfigurations;
    QString FInitialPaletteComboboxFileLabel;
    bool FShown = false;
};

} // namespace qv

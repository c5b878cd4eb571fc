/*
 * Declares the modal editor for a single project preset. It exposes one public widget pointer per
 * control, and getChoices and setChoices to convert between those controls and a
 * TPresetEditChoices value. The preset being edited is held by the dialog through a unique_ptr.
 * Callers reach it only through getSelectedPreset, by reference: they copy into it before the
 * dialog runs and read it back afterwards.
 */
#pragma once

#include <memory>

#include "appframe/ui/suBaseForm.h"
#include "projectfile/apProjectPresetEditing.h"

// Widget classes are only forward-declared because the class stores nothing but pointers to them,
// which keeps Qt widget headers out of every file that includes this one.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace qv {

// Only a forward declaration is needed here, because the class holds TProjectPreset through a
// unique_ptr and a reference.
class TProjectPreset;

// Edits one project preset: every property has an option box, and only
// ticked options become part of the preset. The caller copies a preset into
// selectedPreset before showing the dialog and copies it back after OK;
// nothing else is changed.
class TDlgProjectPresetEdit : public TBaseForm {
    Q_OBJECT
public:
    // At most this many characters of notes.
    static constexpr int kMaxNotesLength = 4096;

    explicit TDlgProjectPresetEdit(QWidget* owner = nullptr);
    // The destructor is declared here and defined elsewhere because unique_ptr<TProjectPreset> can
    // only be destroyed where TProjectPreset is a complete type.
    ~TDlgProjectPresetEdit() override;

    // Dereferences selectedPreset without a null check, so selectedPreset must already hold a
    // preset whenever this is called.
    TProjectPreset& getSelectedPreset() { return *selectedPreset; }

    void showPreset();
    void storePreset();
    void updateOptionStates();
    void reloadPalette();
    // The controls as values, and values into the controls.
    TPresetEditChoices getChoices() const;
    void setChoices(const TPresetEditChoices& choices);

    // Every widget pointer starts as nullptr, so no code may use a control before it has been
    // created.
    QLabel* labelBuiltInPresetWarning = nullptr;
    QLineEdit* editPresetName = nullptr;
    QComboBox* ComboBoxMediaType = nullptr;
    QCheckBox* checkBoxCanvasSize = nullptr;
    QSpinBox* spinCanvasWidth = nullptr;
    QSpinBox* spinCanvasHeight = nullptr;
    QLabel* lblTileSize = nullptr;
    QCheckBox* checkBoxFrameCount = nullptr;
    QSpinBox* spinEditFrameCount = nullptr;
    QCheckBox* checkBoxTileSize = nullptr;
    QSpinBox* spinTileWidth = nullptr;
    QSpinBox* spinTileHeight = nullptr;
    QCheckBox* checkBoxTileMirrorX = nullptr;
    QCheckBox* checkBoxTileMirrorY = nullptr;
    QCheckBox* checkBoxColorPalette = nullptr;
    QComboBox* comboboxColorPalette = nullptr;
    QPushButton* buttonOpenColorPaletteManager = nullptr;
    QLabel* imagePalettePreview = nullptr;
    QCheckBox* checkBoxRGBAChannels = nullptr;
    QLabel* labelRGBAChannels = nullptr;
    QPushButton* btnDefineRGBAChannels = nullptr;
    QCheckBox* checkBoxBackground = nullptr;
    QComboBox* ComboBoxBackground = nullptr;
    QPushButton* shapeBackgroundColor = nullptr;
    QCheckBox* checkBoxTransparency = nullptr;
    QComboBox* comboboxTransparency = nullptr;
    QPushButton* shapeTransparentColorIndex = nullptr;
    QCheckBox* checkBoxDrawingGrid = nullptr;
    QSpinBox* spinEditDrawingGridWidth = nullptr;
    QSpinBox* spinEditDrawingGridHeight = nullptr;
    QCheckBox* checkBoxShowDrawingGrid = nullptr;
    QCheckBox* checkBoxLockGrid = nullptr;
    QSpinBox* spinEditLockGridWidth = nullptr;
    QSpinBox* spinEditLockGridHeight = nullptr;
    QCheckBox* checkBoxEnableLockGrid = nullptr;
    QCheckBox* checkBoxImageFileType = nullptr;
    QComboBox* filterComboBoxImageFileType = nullptr;
    QCheckBox* checkBoxAnimationFileType = nullptr;
    QComboBox* filterComboBoxAnimationFileType = nullptr;
    QCheckBox* checkBoxPixelRatio = nullptr;
    QSpinBox* spinEditPixelWidth = nullptr;
    QSpinBox* spinEditPixelHeight = nullptr;
    QCheckBox* checkBoxGradients = nullptr;
    QPushButton* btnEditGradients = nullptr;
    QCheckBox* checkBoxColorConstraints = nullptr;
    QPushButton* btnEditColorConstraints = nullptr;
    QPlainTextEdit* editNotes = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buttonOpenColorPaletteManagerClick();
    void showSwatches();
    void pickBackgroundColor();
    void pickTransparentColor();

    // The dialog owns the edited copy, and it is freed with the dialog. The management dialog
    // copies into it with assign before showing and copies out of it with assign after OK.
    std::unique_ptr<TProjectPreset> selectedPreset;
    QString FInitialPaletteComboboxFileLabel;
    bool FShown = false;
};

} // namespace qv

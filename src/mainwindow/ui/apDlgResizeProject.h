#pragma once

#include <memory>
#include <string>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apResizeProjectSizes.h"
#include "pixeldata/apScaling.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace qv {

class TProject;

// The new canvas size of a project: the pictures are scaled to it, or kept
// as they are and placed at one of nine anchors. Sizes count pixels, or
// whole tiles for a tile-map project; the percentages and the kept aspect
// ratio follow the sizes (TResizeProjectSizes holds those rules). OK
// resizes the project itself as one undo step; OK on the project's own size
// closes as Cancel. The choices (not the sizes) are remembered.
class TDlgResizeProject : public TBaseForm {
    Q_OBJECT
public:
    using TResizeMode = TScaling::TResizeMode;
    using TSampleMode = TScaling::TSampleMode;

    explicit TDlgResizeProject(QWidget* owner = nullptr);
    ~TDlgResizeProject() override;

    // The project to resize; set by the opener before showing.
    TProject* project = nullptr;

    const TResizeProjectSizes& getSizes() const { return *FSizes; }
    TResizeMode getResizeMode() const { return resizeMode; }
    TSampleMode getSampleMode() const { return sampleMode; }
    // The pressed anchor; rsmCenter when none is.
    TResizeMode getRepositionMode() const;
    // Presses the anchor button of an anchor mode; other modes do nothing.
    void setRepositionMode(TResizeMode mode);

    void loadFromRegistry(const std::string& classifier) override;
    // Raises when the settings cannot be written.
    void storeToRegistry(const std::string& classifier) override;

    void FormShow();
    void btnOkClick();
    // The adjustment menu's factors and additions, as its items run them.
    void multiplySize(double factor);
    void addToWidth(int32_t pixels);
    void addToHeight(int32_t pixels);
    void setSizeFromPixels(int32_t width, int32_t height);

    QGroupBox* groupBoxSize = nullptr;
    QLabel* labelWidth = nullptr;
    QLabel* labelHeight = nullptr;
    QSpinBox* spinEditWidth = nullptr;
    QSpinBox* spinEditHeight = nullptr;
    QLabel* labelWidthUnit = nullptr;
    QLabel* labelHeightUnit = nullptr;
    QSpinBox* spinEditWidthPercent = nullptr;
    QSpinBox* spinEditHeightPercent = nullptr;
    QCheckBox* checkBoxAspectRatio = nullptr;
    QToolButton* btnAdjust = nullptr;
    QMenu* popupMenuAdjustments = nullptr;
    QAction* menuItemSetFrameSize = nullptr;
    QAction* menuItemSetBrushSize = nullptr;
    QAction* menuItemDouble = nullptr;
    QAction* menuItemTriple = nullptr;
    QAction* menuItemHalf = nullptr;
    QAction* menuItemDivideByThree = nullptr;
    QAction* menuItemAddBrushWidth = nullptr;
    QAction* menuItemAddBrushHeight = nullptr;
    QAction* menuItemAddFrameWidth = nullptr;
    QAction* menuItemAddFrameHeight = nullptr;
    QGroupBox* groupBoxMethod = nullptr;
    QRadioButton* radioScaleImage = nullptr;
    QComboBox* ComboboxScaleMode = nullptr;
    QComboBox* comboBoxResampleAlgorithm = nullptr;
    QCheckBox* CheckBoxDither = nullptr;
    QRadioButton* RadioReposition = nullptr;
    QButtonGroup* anchorButtons = nullptr;
    QToolButton* btnTopLeft = nullptr;
    QToolButton* btnTopCenter = nullptr;
    QToolButton* btnTopRight = nullptr;
    QToolButton* btnLeftCenter = nullptr;
    QToolButton* btnCenter = nullptr;
    QToolButton* btnRightCenter = nullptr;
    QToolButton* btnBottomLeft = nullptr;
    QToolButton* btnBottomCenter = nullptr;
    QToolButton* btnBottomRight = nullptr;
    QFrame* panelButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The size fields from the model, each only when it differs (so that a
    // field being typed in keeps its cursor), then the OK button's state.
    void showSizes();
    void ComboboxScaleModeChange(bool byUser);
    TResizeProjectSizes::TFocusedDimension focusedDimension() const;
    bool performResize();

    std::unique_ptr<TResizeProjectSizes> FSizes;
    TResizeMode resizeMode = TResizeMode::rsmSimpleScale;
    TSampleMode sampleMode = TSampleMode::smBilinear;
};

} // namespace qv

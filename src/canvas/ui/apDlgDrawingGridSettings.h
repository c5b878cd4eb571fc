#pragma once

#include <cstdint>
#include <memory>

#include "appframe/ui/suBaseForm.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TGridEntry;
class TGridSettings;
class TProject;
class TScreenBitmap;

// Edits the drawing grids of the current project: the list of entries (add,
// delete, reorder, switch on and off), the selected entry's kind, rules, box
// size, pattern, colour and zoom range, with a preview. Every change acts on
// the project at once and the canvas shows it; OK keeps the changes (and
// may copy them to the other unsaved projects), while Cancel, Escape and the
// close box put back the grids as they were when the dialog was shown.
class TDlgDrawingGridSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgDrawingGridSettings(QWidget* owner = nullptr);
    ~TDlgDrawingGridSettings() override;

    // The edited project: the current project when the dialog is shown.
    TProject* getProject() const { return FProject; }
    // The entry of the list's selected item; null when none is selected.
    TGridEntry* getSelectedEntry() const;

    void FormShow();
    void GridColorShapeMouseDown();
    void btnAddClick();
    void btnDeleteClick();
    void btnUpClick();
    void BtnDownClick();
    void btnUseBrushSizeRulesClick();
    void btnGetPatternClick();
    void btnSaveAsDefaultClick();
    void OkBtnClick();

    QListWidget* CheckListBoxLayers = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* BtnDown = nullptr;
    QLabel* labelPreview = nullptr;
    QLabel* imagePreview = nullptr;
    QGroupBox* groupBoxGrid = nullptr;
    QLabel* labelColor = nullptr;
    QFrame* GridColorShape = nullptr;
    QRadioButton* radioBoxGrid = nullptr;
    QCheckBox* checkBoxVerticalRule = nullptr;
    QCheckBox* checkBoxHorizontalRule = nullptr;
    QLabel* labelBoxGridWidth = nullptr;
    QSpinBox* spinEditBoxGridWidth = nullptr;
    QLabel* labelBoxGridHeight = nullptr;
    QSpinBox* spinEditBoxGridHeight = nullptr;
    QPushButton* btnUseBrushSizeRules = nullptr;
    QRadioButton* radioPatternGrid = nullptr;
    QLabel* imagePattern = nullptr;
    QPushButton* btnGetPattern = nullptr;
    QLabel* labelZoomLimit = nullptr;
    QSpinBox* spinEditZoomLimitStart = nullptr;
    QLabel* labelZoomLimitTo = nullptr;
    QSpinBox* spinEditZoomLimitEnd = nullptr;
    QPushButton* btnSaveAsDefault = nullptr;
    QCheckBox* CheckBoxUseAsGlobalDefault = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

public slots:
    // Every way of closing ends here: any result but OK puts the grids back.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void rebuildList();
    void selectItem(int32_t index);
    void showSelectedEntry();
    void updateItemText();
    void drawPatternImage();
    void preview();
    void switchToBoxGrid();
    TGridSettings* grids() const;

    TProject* FProject = nullptr;
    std::unique_ptr<TGridSettings> gridSettingsBackup;
    std::unique_ptr<TScreenBitmap> screenBitmap;
    bool skipCheckBoxUpdate = false;
    bool FRebuilding = false;
    bool FShown = false;
    bool FScreenHooked = false;
};

} // namespace qv

#pragma once

#include <cstdint>

#include "appframe/ui/suBaseForm.h"
#include "core/apColorTypes.h"
#include "document/project/apPatternDrawProcessor.h"
#include "pixeldata/apBaseBitmap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;

// The settings of pattern (repeat) drawing of a project: how often the cell
// repeats across and down (the canvas stays within 4000 pixels), whether
// every other column or row is shifted and by how much, and the colour and
// display of the repeat grid, with a preview of the repeat on a model cell.
// OK switches pattern drawing off and hands the settings to the project's
// processor; the caller switches it on again.
class TDlgPatternDrawSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgPatternDrawSettings(TProject& project, QWidget* owner = nullptr);

    TPatternRepeatSettings getRepeatSettings() const;
    void renderPreview();
    void OkBtnClick();
    void gridColorShapeClick();
    void setGridColor(TColorBGR color);
    TColorBGR getGridColor() const { return gridColor; }
    // The preview's picture as drawn last.
    const TBaseBitmap& getPreviewBitmap() const { return screenBitmap; }
    // The project's cell size the dialog works with.
    int32_t cellWidth() const;
    int32_t cellHeight() const;

    QLabel* imagePreview = nullptr;
    QLabel* GridColorShape = nullptr;
    QSpinBox* SpinEditHorizontalRepeat = nullptr;
    QSpinBox* SpinEditVerticalRepeat = nullptr;
    QLabel* LabelPreviewSize = nullptr;
    QComboBox* ComboBoxShiftMode = nullptr;
    QSpinBox* SpinEditShiftValue = nullptr;
    QComboBox* ComboBoxShiftDeltaPresets = nullptr;
    QCheckBox* CheckBox1ShowGrid = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadControls();
    void repeatChanged(QSpinBox* spin, bool horizontal);
    void showResultSize();
    void shiftModeChanged(bool byUser);
    void presetChanged(bool byUser);

    TProject& FProject;
    TColorBGR gridColor;
    TBaseBitmap screenBitmap;
};

} // namespace qv

#pragma once

#include "appframe/ui/suBaseForm.h"
#include "core/apColorTypes.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;

// The offsets and the offset ruler of stereo drawing of a project. OK writes
// them into the project's stereo processor, keeping its mode and display
// mode. Its place on the screen is remembered as every form's is.
class TDlgStereoDrawSettings : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgStereoDrawSettings(TProject& project, QWidget* owner = nullptr);

    void OkBtnClick();
    void shapeRulerColorClick();
    void setRulerColor(TColorBGR color);
    TColorBGR getRulerColor() const { return FRulerColor; }

    QSpinBox* SpinEditStereoDrawingOffset = nullptr;
    QSpinBox* SpinEditTwinOffsetDelta = nullptr;
    QLabel* ShapeRulerColor = nullptr;
    QCheckBox* checkBoxShowOffsetRuler = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TProject& FProject;
    TColorBGR FRulerColor;
};

} // namespace qv

#pragma once

#include <QImage>

#include <cstdint>
#include <memory>

#include "appframe/ui/suBaseForm.h"
#include "mainwindow/apBrushAnimation3dRender.h"
#include "toolwindows/apBrushAnimation3d.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TBitmapBrush;
class TProject;
class TWireFrameBox;

// Draws the current brush into a range of frames as if it moved and turned
// in space from a start pose to an end pose. The main window keeps one
// instance, so the entries stay between uses.
class TDlgCreate3DAnimation : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgCreate3DAnimation(QWidget* owner = nullptr);
    ~TDlgCreate3DAnimation() override;

    // Shows the dialog modally for the project and a copy of the brush;
    // answers whether it rendered.
    bool execute(TProject& project, const TBitmapBrush& brush);

    void readEdits();
    void updateBrushPositions();
    void drawStartAndEndWireFrames();
    // The entries as rendering settings.
    TBrushAnimation3dSettings settings() const;
    void btnRenderClick();
    void btnPreviewClick();

    QSpinBox* spinEditFirstFrame = nullptr;
    QSpinBox* spinEditLastFrame = nullptr;
    TWireFrameBox* StartBox = nullptr;
    TWireFrameBox* EndBox = nullptr;
    TWireFrameBox* PreviewBox = nullptr;
    QLineEdit *px1edit = nullptr, *py1edit = nullptr, *pz1edit = nullptr;
    QLineEdit *rx1edit = nullptr, *ry1edit = nullptr, *rz1edit = nullptr;
    QLineEdit *px2edit = nullptr, *py2edit = nullptr, *pz2edit = nullptr;
    QLineEdit *rx2edit = nullptr, *ry2edit = nullptr, *rz2edit = nullptr;
    QLineEdit *editBrushHandleX = nullptr, *editBrushHandleY = nullptr, *editBrushHandleZ = nullptr;
    QPushButton *btnClearStartPosition = nullptr, *btnClearStartRotation = nullptr;
    QPushButton *btnClearEndPosition = nullptr, *btnClearEndRotation = nullptr,
                *btnClearBrushHandle = nullptr;
    QPushButton *btnSwapStartEndPosition = nullptr, *btnSwapRotation = nullptr;
    QPushButton* btnGetLastCanvasBrushUsePositionForStart = nullptr;
    QPushButton* btnGetLastCanvasBrushUsePositionForEnd = nullptr;
    QRadioButton *radioLinear = nullptr, *radioAccelerate = nullptr, *radioDecelerate = nullptr;
    QCheckBox *checkBoxCycle = nullptr, *checkBoxClearFrames = nullptr,
              *checkBoxPerspectiveRendering = nullptr;
    QComboBox *comboBoxPreProcessing = nullptr, *comboBoxPostProcessing = nullptr;
    QSpinBox* spinEditFocalLength = nullptr;
    QPushButton *btnPreview = nullptr, *btnRender = nullptr, *btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openPoseDialog(bool start);
    void takeLastCanvasPosition(bool start);
    QImage framePicture(int32_t frame) const;

    bool FStopPreviewRequested = false;
    bool FPreviewIsRunning = false;
    TBrush3dPos FCenteredPreviewBrushPos3d, FStartFrameBrushPos3d, FEndFrameBrushPos3d;
    TPoint3 FStartPosition3d, FStartRotation3d, FEndPosition3d, FEndRotation3d, FBrushHandle3d;
    std::unique_ptr<TBitmapBrush> FBrush;
    TProject* FProject = nullptr;
};

} // namespace qv

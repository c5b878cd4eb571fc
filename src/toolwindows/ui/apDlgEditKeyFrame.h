#pragma once

#include "appframe/ui/suBaseForm.h"
#include "core/apColorTypes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

class TProject;
class TTimeLineKeyFrame;

// The key frame of one frame: title, colour, position and the main mark.
// Opening it on a frame without key frame makes one, which goes again when
// the dialog is not closed with OK.
class TDlgEditKeyFrame : public TBaseForm {
    Q_OBJECT
public:
    TDlgEditKeyFrame(TProject& project, int32_t frameIndex, QWidget* owner = nullptr);
    ~TDlgEditKeyFrame() override;

    void OKBtnClick();
    void shapeColorClick();
    TColorBGR getShapeColor() const { return FColor; }
    void setShapeColor(TColorBGR color);

    QLineEdit* editCaption = nullptr;
    QLabel* shapeColor = nullptr;
    QSpinBox* spinEditFrameNumber = nullptr;
    QCheckBox* checkBoxMainKeyFrame = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TProject& FProject;
    TTimeLineKeyFrame* keyFrame = nullptr;
    bool keyFrameIsNew = false;
    bool FAccepted = false;
    TColorBGR FColor;
};

// The sound track of the timeline: file, start frame and mute.
class TDlgEditAudioFile : public TBaseForm {
    Q_OBJECT
public:
    explicit TDlgEditAudioFile(TProject& project, QWidget* owner = nullptr);

    void OKBtnClick();
    void btnSelectFileClick();
    void btnCurrentFrameClick();

    QLineEdit* editFileName = nullptr;
    QPushButton* btnSelectFile = nullptr;
    QSpinBox* spinEditFrameNumber = nullptr;
    QPushButton* btnCurrentFrame = nullptr;
    QCheckBox* checkBoxMute = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TProject& FProject;
};

} // namespace qv

#pragma once

#include <QObject>

#include <functional>

#include "mainwindow/apFrameCommands.h"

class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace qv {

class TMainForm;
class TProject;

// The frame controls of the animation bar below the project tabs: first,
// previous, next and last frame, the playback range buttons, the frame
// delay edit with its unit button and its apply-to-all button, and the
// insert and delete frame buttons. They live in the main window's
// PanelAnimationControl beside the frame number; the bar enables and
// disables that panel as a whole (the playback buttons there go with it).
class TAnimationBar : public QObject {
    Q_OBJECT
public:
    explicit TAnimationBar(TMainForm& form);

    // Shows the current project's playback range, the active frame's delay
    // (milliseconds or frames per second) and the frame number, and enables
    // the controls; without a project they show "---" and are disabled.
    void UpdateAnimationControls();

    void PrevBtnClick();
    void NextBtnClick();
    void FastBwdBtnClick();
    void FastFwdBtnClick();
    // A left click asks for the frame in a small number dialog (one undo
    // step); a right click takes the active frame directly (no undo step).
    void StartBtnClick();
    void EndBtnClick();
    void StartBtnRightClick();
    void EndBtnRightClick();
    // With Ctrl: the insert-frames dialog, the delete-range dialog.
    void InsertFrameBtnMouseUp(bool ctrl);
    void DeleteFrameBtnMouseDown(bool ctrl);
    // With Ctrl the frames come from a range dialog.
    void AllDelayBtnMouseUp(bool ctrl);
    void DelayBtnClick();
    // Leaves the delay edit (committing it) when it has the focus.
    void commitDelayEdit();

    // The speed dialog the unit button opens; answers whether it was
    // accepted. Until one is installed the unit button stays disabled.
    std::function<bool(TProject& project, QWidget* button)> speedDialog;

    QToolButton* FastBwdBtn = nullptr;
    QToolButton* PrevBtn = nullptr;
    QToolButton* NextBtn = nullptr;
    QToolButton* FastFwdBtn = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* EndBtn = nullptr;
    QSpinBox* spinEditFrameDelay = nullptr;
    QPushButton* DelayBtn = nullptr;
    QToolButton* AllDelayBtn = nullptr;
    QToolButton* InsertFrameBtn = nullptr;
    QToolButton* DeleteFrameBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void delayChanged(int value);
    void askPlaybackLimit(bool start);
    void afterFrameStep();

    TMainForm& FForm;
    TFrameDelayEdit FDelayEdit;
    TProject* FDelayProject = nullptr;
};

} // namespace qv

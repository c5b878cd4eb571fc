/*
 * Builds the animation bar's frame controls into the main form's animation panel and turns their
 * clicks into frame commands on the current project. The constructor creates the buttons and the
 * delay spin box, packs them into one group at the front of the panel's layout, connects the plain
 * clicks and installs this object as event filter. The filter handles right clicks, Ctrl variants,
 * the delay edit's focus changes and the undo key. UpdateAnimationControls refreshes every control
 * from the current project. A delay edit is tracked in FDelayEdit for FDelayProject: it starts on
 * the first value change or focus-in, and ends on focus-out or through commitDelayEdit, which
 * frame steps and delay copies call first.
 */
#include "mainwindow/ui/apAnimationBar.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apDlgNumberEdit.h"
#include "mainwindow/ui/apMainForm.h"

namespace qv {

namespace animationbar {

// Runs a UI update for the given elements at once through processAppEventNow instead of queuing
// it.
void abProcess(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

bool abUseFps(const TProject& project) {
    return project.getProjectSettings().getUseFps();
}

// The key of the Edit menu's undo command; Ctrl+Z when none is known.
TShortCut abUndoKey() {
    // When the lookup raises logic_error, the fallback Ctrl+Z is used, so the delay edit still
    // recognises an undo key.
    try {
        return activeShortcuts().findByName("miUndo").shortCut;
    } catch (const std::logic_error&) {
        return TShortCut(scCtrl | 'Z');
    }
}

} // namespace animationbar

using namespace animationbar;

TAnimationBar::TAnimationBar(TMainForm& form) : QObject(&form), FForm(form) {
    setObjectName(QStringLiteral("animationBar"));
    QWidget* panel = form.PanelAnimationControl;
    auto* layout = qobject_cast<QHBoxLayout*>(panel->layout());
    // Both factories parent the new button to the panel, so the panel's widget tree owns it. Tool
    // buttons are auto-raised and fixed at 20 by 22 pixels; push buttons are fixed at 28 pixels
    // wide.
    auto tool = [panel](const char* name, const char* text, const char* hint) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(text));
        button->setToolTip(QString::fromUtf8(hint));
        button->setAutoRaise(true);
        button->setFixedSize(20, 22);
        return button;
    };
    auto push = [panel](const char* name, const char* hint) {
        auto* button = new QPushButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setFixedWidth(28);
        return button;
    };
    FastBwdBtn = tool("FastBwdBtn", "|\xE2\x97\x80", "First frame of the playback range");
    PrevBtn = tool("PrevBtn", "\xE2\x97\x80", "Previous frame");
    NextBtn = tool("NextBtn", "\xE2\x96\xB6", "Next frame");
    FastFwdBtn = tool("FastFwdBtn", "\xE2\x96\xB6|", "Last frame of the playback range");
    StartBtn = push("StartBtn", "Start of the playback range (right click: the active frame)");
    EndBtn = push("EndBtn", "End of the playback range (right click: the active frame)");
    spinEditFrameDelay = new QSpinBox(panel);
    spinEditFrameDelay->setObjectName(QStringLiteral("spinEditFrameDelay"));
    spinEditFrameDelay->setToolTip(QStringLiteral("Delay of the active frame"));
    // This is the millisecond range. UpdateAnimationControls narrows it to 1..100 when the project
    // uses frames per second.
    spinEditFrameDelay->setRange(1, 64000);
    // With keyboard tracking, valueChanged fires on each keystroke, so delayChanged sees every
    // intermediate value typed.
    spinEditFrameDelay->setKeyboardTracking(true);
    DelayBtn = push("DelayBtn", "Unit of the delay; click for the playback speed");
    DelayBtn->setFixedWidth(26);
    spinEditFrameDelay->setFixedWidth(52);
    AllDelayBtn =
        tool("AllDelayBtn", "\xE2\x86\x94", "Delay to all frames of the range (Ctrl: choose the frames)");
    InsertFrameBtn = tool("InsertFrameBtn", "+", "Insert a frame (Ctrl: several)");
    DeleteFrameBtn = tool("DeleteFrameBtn", "\xE2\x88\x92", "Delete the frame (Ctrl: a range)");

    // Like a tool strip the buttons take no keyboard focus: keys stay with the
    // canvas. The delay edit takes it only when clicked.
    for (QWidget* button : std::vector<QWidget*>{FastBwdBtn, PrevBtn, NextBtn, FastFwdBtn, StartBtn, EndBtn,
                                                 DelayBtn, AllDelayBtn, InsertFrameBtn, DeleteFrameBtn})
        button->setFocusPolicy(Qt::NoFocus);
    spinEditFrameDelay->setFocusPolicy(Qt::ClickFocus);
    // The frame strip of the bar takes the free width: no empty stretch.
    for (int i = layout->count() - 1; i >= 0; --i)
        if (QLayoutItem* item = layout->itemAt(i); item != nullptr && item->spacerItem() != nullptr)
            delete layout->takeAt(i);
    // Left of the frame number: navigation, range, delay, insert and delete.
    // One tight group, so that the frame strip beside it keeps its width.
    auto* group = new QWidget(panel);
    group->setObjectName(QStringLiteral("animationBarFrameControls"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (QWidget* widget :
         std::vector<QWidget*>{FastBwdBtn, PrevBtn, NextBtn, FastFwdBtn, StartBtn, EndBtn, spinEditFrameDelay,
                               DelayBtn, AllDelayBtn, InsertFrameBtn, DeleteFrameBtn})
        row->addWidget(widget);
    // Index 0 puts the group left of whatever the panel's layout already holds.
    layout->insertWidget(0, group);

    connect(FastBwdBtn, &QToolButton::clicked, this, &TAnimationBar::FastBwdBtnClick);
    connect(PrevBtn, &QToolButton::clicked, this, &TAnimationBar::PrevBtnClick);
    connect(NextBtn, &QToolButton::clicked, this, &TAnimationBar::NextBtnClick);
    connect(FastFwdBtn, &QToolButton::clicked, this, &TAnimationBar::FastFwdBtnClick);
    connect(StartBtn, &QPushButton::clicked, this, &TAnimationBar::StartBtnClick);
    connect(EndBtn, &QPushButton::clicked, this, &TAnimationBar::EndBtnClick);
    connect(DelayBtn, &QPushButton::clicked, this, &TAnimationBar::DelayBtnClick);
    // Refreshes set the value under a QSignalBlocker, so only user changes reach delayChanged.
    connect(spinEditFrameDelay, &QSpinBox::valueChanged, this, &TAnimationBar::delayChanged);
    // The clicked signal carries neither the mouse button nor Ctrl, so these widgets are watched
    // for raw mouse and focus events.
    for (QObject* watched : std::vector<QObject*>{StartBtn, EndBtn, AllDelayBtn, InsertFrameBtn,
                                                  DeleteFrameBtn, spinEditFrameDelay})
        watched->installEventFilter(this);
    // The spin box's inner line edit receives focus and keys itself. eventFilter recognises it by
    // its parent.
    if (QLineEdit* edit = spinEditFrameDelay->findChild<QLineEdit*>()) edit->installEventFilter(this);
    // Fills the controls at once; without a project they show "---" and the panel is disabled.
    UpdateAnimationControls();
}

void TAnimationBar::UpdateAnimationControls() {
    TProject* project = getCurrentProject();
    if (project == nullptr) {
        StartBtn->setText(QStringLiteral("---"));
        EndBtn->setText(QStringLiteral("---"));
        FForm.LabelFrameNumber->setText(QStringLiteral("---"));
        FForm.PanelAnimationControl->setEnabled(false);
    } else {
        const TTimeLine& timeLine = project->getTimeLine();
        StartBtn->setText(QString::number(timeLine.getPlaybackStartFrame()));
        EndBtn->setText(QString::number(timeLine.getPlaybackEndFrame()));
        FForm.PanelAnimationControl->setEnabled(true);
        // The unit button waits for its speed dialog.
        DelayBtn->setEnabled(static_cast<bool>(speedDialog));
        const bool fps = abUseFps(*project);
        // The upper bound is at least 1, so clamp keeps lo <= hi even with no frames. Example:
        // active index 0 with 5 frames gives 1; index 9 gives 5. The result indexes delays
        // directly.
        const int32_t frame =
            std::clamp(project->getActiveFrameIndex(), 1, std::max(project->getFrameCount(), 1));
        {
            const QSignalBlocker blocker(spinEditFrameDelay);
            // The range is set before the value, so a value valid only in the new unit is not
            // clipped by the old range.
            spinEditFrameDelay->setRange(1, fps ? 100 : 64000);
            spinEditFrameDelay->setValue(frameDelayDisplayValue(project->delays[size_t(frame)], fps));
        }
        DelayBtn->setText(fps ? QStringLiteral("fps") : QStringLiteral("ms"));
        // The playback frame is shown only while playback runs and has a frame; otherwise the
        // active frame is shown.
        const int32_t shown = project->getPlaybackFrame() == -1 || !project->isPlaybackRunning()
                                  ? project->getActiveFrameIndex()
                                  : project->getPlaybackFrame();
        FForm.LabelFrameNumber->setText(QString::number(shown));
    }
    // repaint paints the label immediately rather than at the next update pass.
    FForm.LabelFrameNumber->repaint();
}

void TAnimationBar::afterFrameStep() {
    // Pixel display and animation settings update now; the palette update is queued behind them.
    processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
        TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueAnimationSettings}));
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->enqueue(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes}));
}

void TAnimationBar::PrevBtnClick() {
    TProject* project = getCurrentProject();
    // With fewer than two frames there is nothing to step to.
    if (project == nullptr || project->getFrameCount() < 2) return;
    // Ends any delay edit before the active frame changes.
    commitDelayEdit();
    TFrameCommands::stepFrame(*project, false);
    afterFrameStep();
}

void TAnimationBar::NextBtnClick() {
    TProject* project = getCurrentProject();
    if (project == nullptr || project->getFrameCount() < 2) return;
    commitDelayEdit();
    TFrameCommands::stepFrame(*project, true);
    afterFrameStep();
}

void TAnimationBar::FastBwdBtnClick() {
    FForm.executeCommand("miFirstFrame");
}

void TAnimationBar::FastFwdBtnClick() {
    FForm.executeCommand("miLastFrame");
}

void TAnimationBar::askPlaybackLimit(bool start) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    QPushButton* button = start ? StartBtn : EndBtn;
    TDlgNumberEdit dialog(&FForm);
    dialog.setWindowTitle(start ? QStringLiteral("Playback start") : QStringLiteral("Playback end"));
    // The dialog only offers frames 1 to the project's frame count.
    dialog.setLimits(1, project->getFrameCount());
    const TTimeLine& timeLine = project->getTimeLine();
    dialog.setValue(start ? timeLine.getPlaybackStartFrame() : timeLine.getPlaybackEndFrame());
    // Places the dialog above the button, 20 pixels clear of it.
    dialog.move(button->mapToGlobal(QPoint(0, -20 - dialog.height())));
    dialog.showModal();
    // The dialog has only OK: the value it shows when it closes counts.
    if (getCurrentProject() != project) return;
    // The project may have been closed or switched while the modal dialog ran; then nothing is
    // applied.
    const int32_t value = dialog.getValue();
    // Checked again because the frame count may have changed while the dialog was open.
    if (value < 1 || value > project->getFrameCount()) return;
    // The other end is pushed along so that start never exceeds end. With end 5, a start of 8
    // gives the range 8..8; with start 5, an end of 3 gives 3..3.
    if (start)
        TFrameCommands::setPlaybackRange(*project, value, std::max(timeLine.getPlaybackEndFrame(), value));
    else
        TFrameCommands::setPlaybackRange(*project, std::min(timeLine.getPlaybackStartFrame(), value), value);
    abProcess(TUiUpdateElementsSet{TUiUpdateElements::ueAnimationSettings});
}

void TAnimationBar::StartBtnClick() {
    askPlaybackLimit(true);
}

void TAnimationBar::EndBtnClick() {
    askPlaybackLimit(false);
}

void TAnimationBar::StartBtnRightClick() {
    if (TProject* project = getCurrentProject()) {
        // Sets the start straight from the active frame, then refreshes the labels itself.
        TFrameCommands::setPlaybackStartDirectly(*project, project->getActiveFrameIndex());
        UpdateAnimationControls();
    }
}

void TAnimationBar::EndBtnRightClick() {
    if (TProject* project = getCurrentProject()) {
        TFrameCommands::setPlaybackEndDirectly(*project, project->getActiveFrameIndex());
        UpdateAnimationControls();
    }
}

void TAnimationBar::InsertFrameBtnMouseUp(bool ctrl) {
    FForm.executeCommand(ctrl ? "miInsertFrames" : "miInsertFrame");
}

// Deleting acts on the mouse press, not the release.
void TAnimationBar::DeleteFrameBtnMouseDown(bool ctrl) {
    FForm.executeCommand(ctrl ? "miDeleteFrames" : "miDeleteFrame");
}

void TAnimationBar::AllDelayBtnMouseUp(bool ctrl) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    commitDelayEdit();
    std::vector<int32_t> frames;
    if (ctrl) {
        TDlgFrameRange dialog(&FForm, project);
        dialog.allowLayerSelectionChange = false;
        dialog.registryClassifier = "delay";
        dialog.project = project;
        // A cancelled range dialog copies nothing.
        if (dialog.ShowModal() != mrOk) return;
        // The range is inclusive: first 3 and last 5 give frames 3, 4 and 5.
        for (int32_t frame = dialog.firstFrame; frame <= dialog.lastFrame; ++frame)
            frames.push_back(frame);
    } else {
        frames = TFrameCommands::allDelayTargetFrames(*project);
    }
    TFrameCommands::copyActiveDelayToFrames(*project, frames);
    UpdateAnimationControls();
}

void TAnimationBar::DelayBtnClick() {
    TProject* project = getCurrentProject();
    // Without an installed speed dialog the unit button does nothing (it is also disabled).
    if (project == nullptr || !speedDialog) return;
    // Controls refresh only when the dialog reports acceptance.
    if (speedDialog(*project, DelayBtn)) UpdateAnimationControls();
}

void TAnimationBar::commitDelayEdit() {
    // Moving the focus to the form makes the FocusOut branch of eventFilter end the edit. If the
    // spin box still holds focus, it is cleared.
    if (spinEditFrameDelay->hasFocus()) {
        FForm.setFocus();
        if (spinEditFrameDelay->hasFocus()) spinEditFrameDelay->clearFocus();
    }
    // A focus change that did not reach the edit (no active window) still
    // ends the edit.
    if (FDelayEdit.isEditing() && FDelayProject == getCurrentProject() && FDelayProject != nullptr)
        FDelayEdit.exit(*FDelayProject);
}

void TAnimationBar::delayChanged(int value) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // A new edit starts on the first change, or when the current project differs from the one
    // being edited.
    if (!FDelayEdit.isEditing() || FDelayProject != project) {
        FDelayProject = project;
        FDelayEdit.enter(*project);
    }
    FDelayEdit.change(*project, value, abUseFps(*project));
}

bool TAnimationBar::eventFilter(QObject* watched, QEvent* event) {
    // The parent test matches the inner line edit, which is a child of the spin box.
    const bool delayEdit = watched == spinEditFrameDelay || watched->parent() == spinEditFrameDelay;
    if (delayEdit) {
        // The edit and its line take the focus in turn: entering starts an
        // edit once, leaving for a widget outside the edit ends it.
        if (event->type() == QEvent::FocusIn) {
            TProject* project = getCurrentProject();
            // The spin box and its line edit each receive FocusIn; the isEditing check turns the
            // second into a no-op.
            if (project != nullptr && (!FDelayEdit.isEditing() || FDelayProject != project)) {
                FDelayProject = project;
                FDelayEdit.enter(*project);
            }
        } else if (event->type() == QEvent::FocusOut) {
            // At FocusOut time the focus widget is the new owner, so focus moving between the spin
            // box and its line edit keeps the edit open.
            QWidget* now = QApplication::focusWidget();
            const bool inside =
                now != nullptr && (now == spinEditFrameDelay || spinEditFrameDelay->isAncestorOf(now));
            if (!inside && FDelayEdit.isEditing() && FDelayProject != nullptr &&
                FDelayProject == getCurrentProject())
                FDelayEdit.exit(*FDelayProject);
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Both press and release of the undo key are consumed, so the form's undo never runs
            // while the edit has the keys. The revert happens once, on release.
            if (TMainForm::shortCutOfKeyEvent(*key) == abUndoKey()) {
                // The undo key puts the delay from before the edit back and
                // leaves the history alone.
                if (event->type() == QEvent::KeyRelease && FDelayProject == getCurrentProject() &&
                    FDelayProject != nullptr && FDelayEdit.revert(*FDelayProject)) {
                    // Blocks valueChanged so restoring the old value does not start a new edit.
                    const QSignalBlocker blocker(spinEditFrameDelay);
                    spinEditFrameDelay->setValue(
                        frameDelayDisplayValue(FDelayEdit.getRememberedDelay(), abUseFps(*FDelayProject)));
                }
                return true;
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the widget counts as a cancelled click and does nothing.
        const bool inside = static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        const bool ctrl = mouse->modifiers().testFlag(Qt::ControlModifier);
        // Right clicks are consumed here, since the buttons' clicked signals only handle left
        // clicks.
        if (watched == StartBtn && mouse->button() == Qt::RightButton && inside) {
            StartBtnRightClick();
            return true;
        }
        if (watched == EndBtn && mouse->button() == Qt::RightButton && inside) {
            EndBtnRightClick();
            return true;
        }
        if (watched == AllDelayBtn && mouse->button() == Qt::LeftButton && inside) {
            AllDelayBtnMouseUp(ctrl);
            // Not consumed, so the button still gets the release and leaves its pressed look.
            return false;
        }
        if (watched == InsertFrameBtn && mouse->button() == Qt::LeftButton && inside) {
            InsertFrameBtnMouseUp(ctrl);
            return false;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Ctrl is read from the press's own modifiers.
        if (watched == DeleteFrameBtn && mouse->button() == Qt::LeftButton) {
            DeleteFrameBtnMouseDown(mouse->modifiers().testFlag(Qt::ControlModifier));
            return false;
        }
    }
    return false;
}

} // namespace qv

/*
 * Dialog that sets the playback delay of a frame range, entered in milliseconds or in frames per
 * second through two linked spin boxes. showEvent reads the project's unit choice, initialises the
 * range selector, and fills both boxes from TAnimationSpeed::initialDelay, writing them silently
 * so the change handlers do not fire. Each handler converts its value into the other box and
 * checks its own radio button, so the unit last edited becomes the saved choice. OK finalises the
 * range, stores the choice and hands the millisecond value to TAnimationSpeed::setDelays.
 */
#include "mainwindow/ui/apDlgAnimationSpeed.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "mainwindow/ui/apFrameRangeAndLayerSelection.h"
#include "toolwindows/apAnimationSpeed.h"

namespace qv {

TDlgAnimationSpeed::TDlgAnimationSpeed(TProject& project, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FProject(project) {
    setObjectName(QStringLiteral("DlgAnimationSpeed"));
    setWindowTitle(QStringLiteral("Playback Speed"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    radioMs = new QRadioButton(QStringLiteral("Milliseconds per frame"), this);
    radioMs->setObjectName(QStringLiteral("radioMs"));
    radioFps = new QRadioButton(QStringLiteral("Frames per second"), this);
    radioFps->setObjectName(QStringLiteral("radioFps"));
    SpinEditMs = new QSpinBox(this);
    SpinEditMs->setObjectName(QStringLiteral("SpinEditMs"));
    // Milliseconds run from 10 to 64000; frames per second below run from 1 to 100.
    SpinEditMs->setRange(10, 64000);
    SpinEditMs->setValue(100);
    spinEditFps = new QSpinBox(this);
    spinEditFps->setObjectName(QStringLiteral("spinEditFps"));
    spinEditFps->setRange(1, 100);
    spinEditFps->setValue(10);
    frameRangeAndLayerSelection = new TFrameRangeAndLayerSelection(this);
    frameRangeAndLayerSelection->setObjectName(QStringLiteral("frameRangeAndLayerSelection"));
    // Only the frame range is offered; layers are neither shown nor changeable.
    frameRangeAndLayerSelection->displayLayerSelection = false;
    frameRangeAndLayerSelection->allowLayerSelectionChange = false;

    panelButtons = new QFrame(this);
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    btnOk = new QPushButton(QStringLiteral("OK"), panelButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panelButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* values = new QGridLayout();
    values->addWidget(radioMs, 0, 0);
    values->addWidget(SpinEditMs, 0, 1);
    values->addWidget(radioFps, 1, 0);
    values->addWidget(spinEditFps, 1, 1);
    values->setColumnStretch(2, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(values);
    root->addWidget(frameRangeAndLayerSelection);
    root->addStretch(1);
    root->addWidget(panelButtons);

    connect(SpinEditMs, &QSpinBox::valueChanged, this, &TDlgAnimationSpeed::SpinEditMsChange);
    connect(spinEditFps, &QSpinBox::valueChanged, this, &TDlgAnimationSpeed::spinEditFpsChange);
    connect(btnOk, &QPushButton::clicked, this, &TDlgAnimationSpeed::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();
    adjustSize();
}

void TDlgAnimationSpeed::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Runs only for show events from the program, not ones the window system sends.
    if (event->spontaneous()) return;
    const bool useFps = FProject.getProjectSettings().getUseFps();
    // In millisecond mode the range selector is told to prefer the current frame.
    frameRangeAndLayerSelection->preferCurrentFrame = !useFps;
    frameRangeAndLayerSelection->initialize(FProject);
    const int32_t delay = TAnimationSpeed::initialDelay(FProject);
    if (useFps) {
        radioFps->setChecked(true);
        // Integer frames per second from the delay, truncated; e.g. 300 ms gives 1000000 / 300 =
        // 3333, then 3333 / 1000 = 3. The millisecond box is then derived from that value so both
        // boxes agree.
        setSpinEditValueSilently(spinEditFps, int32_t((1000000 / delay) / 1000));
        setSpinEditValueSilently(SpinEditMs, TAnimationSpeed::msFromFps(spinEditFps->value()));
    } else {
        radioMs->setChecked(true);
        // In millisecond mode the stored delay stays exact and only the frames-per-second box is
        // derived.
        setSpinEditValueSilently(SpinEditMs, delay);
        setSpinEditValueSilently(spinEditFps, TAnimationSpeed::fpsFromMs(SpinEditMs->value()));
    }
}

void TDlgAnimationSpeed::SpinEditMsChange() {
    setSpinEditValueSilently(spinEditFps, TAnimationSpeed::fpsFromMs(SpinEditMs->value()));
    radioMs->setChecked(true);
}

void TDlgAnimationSpeed::spinEditFpsChange() {
    // The guard keeps a zero out of the conversion; the range's minimum of 1 also prevents it.
    if (spinEditFps->value() > 0)
        setSpinEditValueSilently(SpinEditMs, TAnimationSpeed::msFromFps(spinEditFps->value()));
    radioFps->setChecked(true);
}

void TDlgAnimationSpeed::btnOkClick() {
    frameRangeAndLayerSelection->finalize();
    // Whichever radio button is checked, and so the unit last edited, becomes the project's stored
    // choice.
    FProject.getProjectSettings().setUseFps(radioFps->isChecked());
    // The millisecond value is always the one applied; in fps mode it was kept in step by
    // spinEditFpsChange.
    TAnimationSpeed::setDelays(FProject, frameRangeAndLayerSelection->firstFrame,
                               frameRangeAndLayerSelection->lastFrame, SpinEditMs->value());
    setModalResult(mrOk);
}

} // namespace qv

/*
 * A modal dialog that edits an animated brush's playback mode, step and current frame, plus the
 * rewind preset and the frames-to-grab count. The constructor builds the widgets and then loads
 * the brush's and presets' values. Only after that are the spin boxes connected to updateOkButton,
 * which enables OK only when isValid accepts all three spin values. OKBtnClick writes everything
 * back and sends a brush-frame event and a UI update through processAppEventNow before closing
 * with mrOk. A double click on the frames spin box fills in the project's frame count.
 */
#include "toolwindows/ui/apDlgAnimBrushSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

namespace {

// Checkable, and joined to an exclusive group in the constructor, so exactly one playback mode
// shows as checked.
QToolButton* animBrushPlayButton(QWidget* parent, const char* name, const QString& caption,
                                 const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setMinimumWidth(28);
    return button;
}

} // namespace

TDlgAnimBrushSettings::TDlgAnimBrushSettings(TBitmapBrush& brush, TProject* project, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FBrush(brush),
      FProject(project) {
    setObjectName(QStringLiteral("DlgAnimBrushSettings"));
    setWindowTitle(QStringLiteral("Animated Brush Settings"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    BackwardBtn =
        animBrushPlayButton(this, "BackwardBtn", QStringLiteral("<"), QStringLiteral("Play backwards"));
    StopBtn = animBrushPlayButton(this, "StopBtn", QStringLiteral("||"), QStringLiteral("Do not play"));
    ForwardBtn =
        animBrushPlayButton(this, "ForwardBtn", QStringLiteral(">"), QStringLiteral("Play forwards"));
    PingPongBtn =
        animBrushPlayButton(this, "PingPongBtn", QStringLiteral("<>"), QStringLiteral("Play back and forth"));
    btnRandomPlayback = animBrushPlayButton(this, "btnRandomPlayback", QStringLiteral("?"),
                                            QStringLiteral("Play random frames"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // With the group exclusive, checking one button unchecks the rest; Forward is only the default
    // until the brush's mode is loaded below.
    for (QToolButton* button : {BackwardBtn, StopBtn, ForwardBtn, PingPongBtn, btnRandomPlayback})
        group->addButton(button);
    ForwardBtn->setChecked(true);

    // The range is wider than isValid accepts, so out-of-range entries show up as a disabled OK
    // button.
    FrameSpin = createNamedSpinBox(this, "FrameSpin", -99999, 99999, 10);
    FrameSpin->setToolTip(
        QStringLiteral("Frames to grab for a new animated brush (double click: the project's "
                       "frame count)"));
    // The filter sits on both the spin box and its line edit, because double clicks on the text
    // reach the line edit.
    FrameSpin->findChild<QLineEdit*>()->installEventFilter(this);
    FrameSpin->installEventFilter(this);
    AnimStepSpin = createNamedSpinBox(this, "AnimStepSpin", 0, 255, 1);
    CurrentFrameSpin = createNamedSpinBox(this, "CurrentFrameSpin", -99999, 99999, 1);
    CheckBoxRewind = new QCheckBox(QStringLiteral("Rewind the brush after drawing"), this);
    CheckBoxRewind->setObjectName(QStringLiteral("CheckBoxRewind"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* playRow = new QHBoxLayout();
    for (QToolButton* button : {BackwardBtn, StopBtn, ForwardBtn, PingPongBtn, btnRandomPlayback})
        playRow->addWidget(button);
    playRow->addStretch(1);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Playback:"), this), 0, 0);
    grid->addLayout(playRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Step:"), this), 1, 0);
    grid->addWidget(AnimStepSpin, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current frame:"), this), 2, 0);
    grid->addWidget(CurrentFrameSpin, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Frames to grab:"), this), 3, 0);
    grid->addWidget(FrameSpin, 3, 1);
    grid->addWidget(CheckBoxRewind, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TDlgAnimBrushSettings::OKBtnClick);
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();

    // The brush's values.
    const bool animated = FBrush.getFrameCount() > 1;
    CurrentFrameSpin->setEnabled(animated);
    setSpinEditValueSilently(CurrentFrameSpin, animated ? FBrush.getCurrentFrameIndex() : 1);
    switch (FBrush.getPlaybackMode()) {
    case TAnimBrushPlaybackMode::abpBackward:
        BackwardBtn->setChecked(true);
        break;
    case TAnimBrushPlaybackMode::abpNone:
        StopBtn->setChecked(true);
        break;
    case TAnimBrushPlaybackMode::abpForward:
        ForwardBtn->setChecked(true);
        break;
    case TAnimBrushPlaybackMode::abpPingPong:
        PingPongBtn->setChecked(true);
        break;
    case TAnimBrushPlaybackMode::abpRandom:
        btnRandomPlayback->setChecked(true);
        break;
    }
    CheckBoxRewind->setChecked(appPresets.rewindAnimbrush);
    setSpinEditValueSilently(FrameSpin, brushPickup.animBrushFramesToGrab);
    setSpinEditValueSilently(AnimStepSpin, FBrush.getPlaybackStep());
    // Every value that decides whether OK may be taken checks them all.
    for (QSpinBox* spin : {FrameSpin, AnimStepSpin, CurrentFrameSpin})
        connect(spin, &QSpinBox::valueChanged, this, [this] { updateOkButton(); });
    // Values are loaded before the valueChanged connections exist, so OK is evaluated once here.
    updateOkButton();
    adjustSize();
}

bool TDlgAnimBrushSettings::isValid(int32_t framesToGrab, int32_t step, int32_t currentFrame,
                                    int32_t brushFrames) {
    // Example: 0 frames to grab fails; step 0, which AnimStepSpin allows, fails; current frame 3
    // with a 2-frame brush fails; with 0 or 1 brush frames only 1 passes.
    return framesToGrab >= 1 && framesToGrab <= std::min(9999, kMaxAnimBrushFramesToGrab) && step >= 1 &&
           step <= 9999 && currentFrame >= 1 && currentFrame <= std::max(brushFrames, 1);
}

void TDlgAnimBrushSettings::updateOkButton() {
    OKBtn->setEnabled(isValid(FrameSpin->value(), AnimStepSpin->value(), CurrentFrameSpin->value(),
                              FBrush.getFrameCount()));
}

void TDlgAnimBrushSettings::OKBtnClick() {
    // Rechecked because this can also be reached by a direct click call, not only via an enabled
    // button.
    updateOkButton();
    if (!OKBtn->isEnabled()) return;
    appPresets.rewindAnimbrush = CheckBoxRewind->isChecked();
    FBrush.setPlaybackStep(AnimStepSpin->value());
    // Forward is the fallback; the exclusive group means at most one of the following checks
    // holds.
    TAnimBrushPlaybackMode mode = TAnimBrushPlaybackMode::abpForward;
    if (BackwardBtn->isChecked()) mode = TAnimBrushPlaybackMode::abpBackward;
    if (StopBtn->isChecked()) mode = TAnimBrushPlaybackMode::abpNone;
    if (PingPongBtn->isChecked()) mode = TAnimBrushPlaybackMode::abpPingPong;
    if (btnRandomPlayback->isChecked()) mode = TAnimBrushPlaybackMode::abpRandom;
    FBrush.setPlaybackMode(mode);
    brushPickup.animBrushFramesToGrab = FrameSpin->value();
    if (CurrentFrameSpin->isEnabled()) FBrush.setCurrentFrameIndex(CurrentFrameSpin->value());
    // Both events go out before setModalResult closes the dialog, so listeners see the new brush
    // settings at once.
    processAppEventNow(std::make_unique<TBrushActiveFrameChangedEvent>(&FBrush));
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueBrushPickupSettings}));
    setModalResult(mrOk);
}

bool TDlgAnimBrushSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == FrameSpin || watched == FrameSpin->findChild<QLineEdit*>())) {
        // Without a project the double click is still consumed and nothing changes.
        if (FProject != nullptr) FrameSpin->setValue(FProject->getFrameCount());
        // Returning true keeps the double click from reaching the spin box or its text field.
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgAnimBrushSettings::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter acts as OK only while OK may be taken.
        if (OKBtn->isEnabled()) OKBtn->click();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

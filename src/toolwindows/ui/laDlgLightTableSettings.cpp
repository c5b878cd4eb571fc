/*
 * Runs the modal light-table dialog, which edits the project's light-table settings in place so
 * that every change previews live. Each control handler writes straight into
 * project->lightTableSettings and restarts a 300 ms single-shot timer that redraws all views.
 * showEvent backs the settings up and fills the controls. done either flags unsaved changes when
 * the settings differ from that backup, or restores the backup. FUpdating is raised while
 * updateControls pushes values into the widgets, so the handlers ignore the signals this causes.
 */
#include "toolwindows/ui/laDlgLightTableSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/apDrawingFramework.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/prProject.h"

namespace qv {

namespace {

// A vertical slider whose value is 100 minus the frame opacity. Qt puts the minimum at the top, so
// dragging up raises the opacity. The starting value of 100 stands for opacity 0 until
// updateControls loads the real value.
QScrollBar* makeLightTableScrollBar(QWidget* parent, const QString& name) {
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setPageStep(0);
    bar->setValue(100);
    bar->setMinimumHeight(110);
    return bar;
}

// A checkable toggle captioned with the frame distance from the active frame: 1 to 10 on either
// side, and 0 for the active frame.
QToolButton* makeLightTableButton(QWidget* parent, const QString& name, int caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString::number(caption));
    button->setCheckable(true);
    button->setFixedSize(24, 22);
    return button;
}

// The third colour channel is taken from bits 16–23 of the raw value rather than from an accessor.
void showLightTableSwatch(QToolButton* swatch, TColorBGR color) {
    swatch->setStyleSheet(QStringLiteral("background: rgb(%1,%2,%3);")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(int((color.value >> 16) & 0xFF)));
}

} // namespace

TDlgLightTableSettings::TDlgLightTableSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgLightTableSettings"));
    setWindowTitle(QStringLiteral("Light table"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* options = new QHBoxLayout;
    CheckBoxUseBackwardShapeColor = new QCheckBox(QStringLiteral("Tint earlier"), this);
    CheckBoxUseBackwardShapeColor->setObjectName(QStringLiteral("CheckBoxUseBackwardShapeColor"));
    shapeBackwardColor = new QToolButton(this);
    shapeBackwardColor->setObjectName(QStringLiteral("shapeBackwardColor"));
    shapeBackwardColor->setFixedSize(22, 16);
    checkBoxKeyFramesOnly = new QCheckBox(QStringLiteral("Key frames only"), this);
    checkBoxKeyFramesOnly->setObjectName(QStringLiteral("checkBoxKeyFramesOnly"));
    checkBoxTintWithColor = new QCheckBox(QStringLiteral("Tint"), this);
    checkBoxTintWithColor->setObjectName(QStringLiteral("checkBoxTintWithColor"));
    checkBoxLimit = new QCheckBox(QStringLiteral("Playback range"), this);
    checkBoxLimit->setObjectName(QStringLiteral("checkBoxLimit"));
    ShapeForwardColor = new QToolButton(this);
    ShapeForwardColor->setObjectName(QStringLiteral("ShapeForwardColor"));
    ShapeForwardColor->setFixedSize(22, 16);
    CheckBoxUseForwardShapeColor = new QCheckBox(QStringLiteral("Tint later"), this);
    CheckBoxUseForwardShapeColor->setObjectName(QStringLiteral("CheckBoxUseForwardShapeColor"));
    options->addWidget(shapeBackwardColor);
    options->addWidget(CheckBoxUseBackwardShapeColor);
    options->addStretch(1);
    options->addWidget(checkBoxKeyFramesOnly);
    options->addWidget(checkBoxTintWithColor);
    options->addWidget(checkBoxLimit);
    options->addStretch(1);
    options->addWidget(CheckBoxUseForwardShapeColor);
    options->addWidget(ShapeForwardColor);
    root->addLayout(options);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    // Backward frame i goes in column 9 - i and forward frame i in column 11 + i, with the active
    // frame in column 10. So i = 0 puts both distance-1 frames beside the active one, and distance
    // 10 backward ends at column 0.
    for (int i = 0; i < 10; ++i) {
        const int backwardColumn = 9 - i;
        backwardFrameSpeedButtons[size_t(i)] =
            makeLightTableButton(this, QStringLiteral("SpeedButtonBackward%1").arg(i), i + 1);
        backwardFrameScrollbars[size_t(i)] =
            makeLightTableScrollBar(this, QStringLiteral("ScrollBarBackward%1").arg(i));
        grid->addWidget(backwardFrameSpeedButtons[size_t(i)], 0, backwardColumn, Qt::AlignHCenter);
        grid->addWidget(backwardFrameScrollbars[size_t(i)], 1, backwardColumn, Qt::AlignHCenter);
        const int forwardColumn = 11 + i;
        forwardFrameSpeedButtons[size_t(i)] =
            makeLightTableButton(this, QStringLiteral("SpeedButtonForward%1").arg(i), i + 1);
        forwardFrameScrollbars[size_t(i)] =
            makeLightTableScrollBar(this, QStringLiteral("ScrollBarForward%1").arg(i));
        grid->addWidget(forwardFrameSpeedButtons[size_t(i)], 0, forwardColumn, Qt::AlignHCenter);
        grid->addWidget(forwardFrameScrollbars[size_t(i)], 1, forwardColumn, Qt::AlignHCenter);
    }
    activeFrameSpeedButton = makeLightTableButton(this, QStringLiteral("activeFrameSpeedButton"), 0);
    // Shown as on until updateControls loads the stored state.
    activeFrameSpeedButton->setChecked(true);
    activeFrameScrollbar = makeLightTableScrollBar(this, QStringLiteral("activeFrameScrollbar"));
    grid->addWidget(activeFrameSpeedButton, 0, 10, Qt::AlignHCenter);
    grid->addWidget(activeFrameScrollbar, 1, 10, Qt::AlignHCenter);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(BtnCancel);
    root->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every edit restarts this timer, so a slider drag redraws the views only once, 300 ms after
    // the last move, instead of on each step.
    screenUpdateTimer = new QTimer(this);
    screenUpdateTimer->setObjectName(QStringLiteral("screenUpdateTimer"));
    screenUpdateTimer->setInterval(300);
    screenUpdateTimer->setSingleShot(true);
    connect(screenUpdateTimer, &QTimer::timeout, this, [this] { redrawViews(); });

    for (int i = 0; i < 10; ++i) {
        connect(backwardFrameSpeedButtons[size_t(i)], &QToolButton::clicked, this,
                [this, i] { frameButtonClicked(true, i); });
        connect(forwardFrameSpeedButtons[size_t(i)], &QToolButton::clicked, this,
                [this, i] { frameButtonClicked(false, i); });
        connect(backwardFrameScrollbars[size_t(i)], &QScrollBar::valueChanged, this,
                [this, i] { frameScrollbarChanged(true, i); });
        connect(forwardFrameScrollbars[size_t(i)], &QScrollBar::valueChanged, this,
                [this, i] { frameScrollbarChanged(false, i); });
    }
    // Unlike the per-frame handlers, this one does not call updateControls, because no other
    // control depends on the active frame's state.
    connect(activeFrameSpeedButton, &QToolButton::clicked, this, [this](bool down) {
        if (TLightTableSettings* target = settings(); target && !FUpdating) {
            target->activeFrame.show = down;
            screenUpdateTimer->start();
        }
    });
    connect(activeFrameScrollbar, &QScrollBar::valueChanged, this, [this](int position) {
        if (TLightTableSettings* target = settings(); target && !FUpdating) {
            // The slider is inverted: position 30 gives opacity 70.
            target->activeFrame.opacity = 100 - position;
            screenUpdateTimer->start();
        }
    });
    // Binds a check box to one bool member of the settings through a member pointer. It uses
    // clicked, which setChecked does not emit, so updateControls never triggers a write.
    const auto flag = [this](QCheckBox* box, bool TLightTableSettings::*field) {
        connect(box, &QCheckBox::clicked, this, [this, field](bool checked) {
            if (TLightTableSettings* target = settings(); target && !FUpdating) {
                target->*field = checked;
                screenUpdateTimer->start();
            }
        });
    };
    flag(CheckBoxUseBackwardShapeColor, &TLightTableSettings::backwardLayerColorEnabled);
    flag(CheckBoxUseForwardShapeColor, &TLightTableSettings::forwardLayerColorEnabled);
    flag(checkBoxKeyFramesOnly, &TLightTableSettings::keyFramesOnly);
    flag(checkBoxTintWithColor, &TLightTableSettings::tint);
    flag(checkBoxLimit, &TLightTableSettings::limit);
    connect(shapeBackwardColor, &QToolButton::clicked, this, [this] { pickTintColor(true); });
    connect(ShapeForwardColor, &QToolButton::clicked, this, [this] { pickTintColor(false); });
    // The frame sliders appear shortly after the dialog.
    for (QScrollBar* bar : backwardFrameScrollbars)
        bar->hide();
    for (QScrollBar* bar : forwardFrameScrollbars)
        bar->hide();
    // Passing this as the context object means the callback is dropped if the dialog is destroyed
    // within the 200 ms.
    QTimer::singleShot(200, this, [this] {
        for (QScrollBar* bar : backwardFrameScrollbars)
            bar->show();
        for (QScrollBar* bar : forwardFrameScrollbars)
            bar->show();
    });
}

// Null when no project is set. Every handler checks for this and then does nothing.
TLightTableSettings* TDlgLightTableSettings::settings() const {
    return project != nullptr ? &project->lightTableSettings : nullptr;
}

void TDlgLightTableSettings::showEvent(QShowEvent* event) {
    // The backup is retaken on each show, so Cancel returns to the state at the moment the dialog
    // opened, not at construction.
    if (project != nullptr) FSettingsBackup = project->lightTableSettings;
    updateControls();
    QDialog::showEvent(event);
}

void TDlgLightTableSettings::updateControls() {
    const TLightTableSettings* source = settings();
    if (source == nullptr) return;
    const TLightTableSettings copy = *source;
    // While FUpdating is set, the valueChanged signals from setValue reach frameScrollbarChanged
    // and the active-slider lambda, but they return without writing back.
    FUpdating = true;
    for (size_t i = 0; i < 10; ++i) {
        // Stored opacity 80 becomes slider value 20.
        backwardFrameScrollbars[i]->setValue(100 - copy.backwardFrames[i].opacity);
        forwardFrameScrollbars[i]->setValue(100 - copy.forwardFrames[i].opacity);
        backwardFrameSpeedButtons[i]->setChecked(copy.backwardFrames[i].show);
        forwardFrameSpeedButtons[i]->setChecked(copy.forwardFrames[i].show);
    }
    activeFrameSpeedButton->setChecked(copy.activeFrame.show);
    activeFrameScrollbar->setValue(100 - copy.activeFrame.opacity);
    showLightTableSwatch(shapeBackwardColor, copy.backwardLayerColor);
    showLightTableSwatch(ShapeForwardColor, copy.forwardLayerColor);
    CheckBoxUseBackwardShapeColor->setChecked(copy.backwardLayerColorEnabled);
    CheckBoxUseForwardShapeColor->setChecked(copy.forwardLayerColorEnabled);
    checkBoxKeyFramesOnly->setChecked(copy.keyFramesOnly);
    checkBoxTintWithColor->setChecked(copy.tint);
    checkBoxLimit->setChecked(copy.limit);
    FUpdating = false;
}

void TDlgLightTableSettings::frameButtonClicked(bool backward, int index) {
    TLightTableSettings* target = settings();
    if (target == nullptr || FUpdating) return;
    auto& entry = backward ? target->backwardFrames[size_t(index)] : target->forwardFrames[size_t(index)];
    // Reads the button's own checked state after the click, so the stored flag always matches what
    // the user sees.
    entry.show =
        (backward ? backwardFrameSpeedButtons : forwardFrameSpeedButtons)[size_t(index)]->isChecked();
    // Refreshes every control from the settings.
    updateControls();
    screenUpdateTimer->start();
}

void TDlgLightTableSettings::frameScrollbarChanged(bool backward, int index) {
    TLightTableSettings* target = settings();
    if (target == nullptr || FUpdating) return;
    auto& entry = backward ? target->backwardFrames[size_t(index)] : target->forwardFrames[size_t(index)];
    // Slider value 25 gives opacity 75.
    entry.opacity =
        100 - (backward ? backwardFrameScrollbars : forwardFrameScrollbars)[size_t(index)]->value();
    // Moving a slider switches its frame on.
    entry.show = true;
    // Refreshing here checks the frame's button to match the show flag just switched on.
    updateControls();
    screenUpdateTimer->start();
}

void TDlgLightTableSettings::pickTintColor(bool backward) {
    TLightTableSettings* target = settings();
    if (target == nullptr) return;
    TColorBGR& color = backward ? target->backwardLayerColor : target->forwardLayerColor;
    // The tint colour is only replaced when the editor returns a different raw value. A changed
    // colour also turns tinting on for that side, so the pick becomes visible at once.
    const TColorBGR picked = editColor(color, "colorEdit.picks.keyFrames", this);
    if (picked.value != color.value) {
        color = picked;
        (backward ? target->backwardLayerColorEnabled : target->forwardLayerColorEnabled) = true;
        updateControls();
    }
    // The redraw is scheduled even when the colour is unchanged.
    screenUpdateTimer->start();
}

void TDlgLightTableSettings::redrawViews() {
    // Stopping the timer stops a pending preview from drawing a second time after a direct call,
    // such as the one from done.
    screenUpdateTimer->stop();
    ++FRedrawCount;
    // With no drawing framework the call only counts the redraw.
    if (drawingFramework != nullptr) drawingFramework->updateViews(TViewUpdateMode::vumAll);
}

// Handles OK, Cancel, Escape and the close box alike, since all of them end in done.
void TDlgLightTableSettings::done(int result) {
    if (TLightTableSettings* target = settings()) {
        if (result == QDialog::Accepted) {
            // Only a real difference from the backup marks the project as changed, so OK with no
            // edits leaves it clean.
            if (!(*target == FSettingsBackup)) project->setUnsavedChanges(true);
        } else {
            // Cancel and the close box put the settings back at once.
            *target = FSettingsBackup;
            updateControls();
            // The restore redraws directly instead of through the timer, so the views drop the
            // preview before the dialog closes.
            redrawViews();
        }
    }
    QDialog::done(result);
}

} // namespace qv

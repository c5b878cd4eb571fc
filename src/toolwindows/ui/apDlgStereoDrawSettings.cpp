/*
 * Builds a modal dialog for a project's stereo drawing settings: base offset, twin offset delta,
 * ruler colour and whether the offset ruler shows. The constructor loads these from the project's
 * stereo draw processor when there is one. The colour is kept in FRulerColor and mirrored into the
 * swatch by setRulerColor. A mouse release on the swatch, caught by the event filter, opens the
 * colour editor. OK reads the processor's current settings, overwrites only the four edited fields
 * and writes them back.
 */
#include "toolwindows/ui/apDlgStereoDrawSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"

namespace qv {

TDlgStereoDrawSettings::TDlgStereoDrawSettings(TProject& project, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FProject(project) {
    setObjectName(QStringLiteral("DlgStereoDrawSettings"));
    setWindowTitle(QStringLiteral("Stereo Drawing"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsToolWindow);
    SpinEditStereoDrawingOffset = createNamedSpinBox(this, "SpinEditStereoDrawingOffset", 0, 16384, 0);
    SpinEditTwinOffsetDelta = createNamedSpinBox(this, "SpinEditTwinOffsetDelta", -32, 32, 0);
    ShapeRulerColor = new QLabel(this);
    ShapeRulerColor->setObjectName(QStringLiteral("ShapeRulerColor"));
    ShapeRulerColor->setFixedSize(16, 16);
    ShapeRulerColor->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so this dialog filters its events and eventFilter turns a
    // mouse release on it into shapeRulerColorClick.
    ShapeRulerColor->installEventFilter(this);
    checkBoxShowOffsetRuler = new QCheckBox(QStringLiteral("Show the offset ruler"), this);
    checkBoxShowOffsetRuler->setObjectName(QStringLiteral("checkBoxShowOffsetRuler"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Base offset:"), this), 0, 0);
    grid->addWidget(SpinEditStereoDrawingOffset, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Twin offset delta:"), this), 1, 0);
    grid->addWidget(SpinEditTwinOffsetDelta, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ruler colour:"), this), 2, 0);
    grid->addWidget(ShapeRulerColor, 2, 1);
    grid->addWidget(checkBoxShowOffsetRuler, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();

    // With no processor the spin boxes and checkbox keep their construction values and OK is
    // disabled, so nothing can be written back.
    if (const TStereoDrawProcessor* processor = FProject.getStereoDrawProcessor()) {
        const TStereoDrawSettings settings = processor->getSettings();
        setSpinEditValueSilently(SpinEditStereoDrawingOffset, settings.baseOffset);
        setSpinEditValueSilently(SpinEditTwinOffsetDelta, settings.offsetDelta);
        setRulerColor(settings.rulerColor);
        setCheckBoxCheckedSilently(checkBoxShowOffsetRuler, settings.showRulers);
    } else {
        setRulerColor(TColorBGR{});
        OkBtn->setEnabled(false);
    }
    adjustSize();
}

void TDlgStereoDrawSettings::setRulerColor(TColorBGR color) {
    FRulerColor = color;
    const uint32_t v = color.value;
    // The low byte becomes red, the next green, the third blue: value 0x00FF8000 gives rgb(0, 128,
    // 255).
    ShapeRulerColor->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); border: 1px solid black;")
                                       .arg(v & 0xFFu)
                                       .arg(v >> 8 & 0xFFu)
                                       .arg(v >> 16 & 0xFFu));
}

void TDlgStereoDrawSettings::shapeRulerColorClick() {
    // Whatever editColor returns is stored and painted, so FRulerColor and the swatch stay in
    // step.
    setRulerColor(editColor(FRulerColor, "colorEdit.picks.rulers", this));
}

bool TDlgStereoDrawSettings::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the release here; all other events and widgets go on to the base filter.
    if (watched == ShapeRulerColor && event->type() == QEvent::MouseButtonRelease) {
        shapeRulerColorClick();
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgStereoDrawSettings::keyPressEvent(QKeyEvent* event) {
    // If clickOnEnter reports the key as handled, the base handler never sees it.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgStereoDrawSettings::OkBtnClick() {
    TStereoDrawProcessor* processor = FProject.getStereoDrawProcessor();
    // OkBtnClick is public, so it checks again for the processor that the constructor already
    // tested.
    if (processor == nullptr) return;
    // Starting from the processor's current settings keeps every field this dialog does not edit.
    TStereoDrawSettings settings = processor->getSettings();
    settings.baseOffset = SpinEditStereoDrawingOffset->value();
    settings.offsetDelta = SpinEditTwinOffsetDelta->value();
    settings.showRulers = checkBoxShowOffsetRuler->isChecked();
    settings.rulerColor = FRulerColor;
    processor->setSettings(settings);
    // The result is set only after the settings are written; Cancel sets mrCancel and leaves the
    // processor untouched.
    setModalResult(mrOk);
}

} // namespace qv

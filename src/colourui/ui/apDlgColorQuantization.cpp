/*
 * A modal colour-reduction dialog that edits the public presets member. Each non-spontaneous show
 * copies presets into the controls through FormShow, and OK copies the controls back into presets
 * only when the colour count is between 2 and 256. The spin box gets a track bar in the
 * constructor, which the destructor detaches. Enter is routed to OK through clickOnEnter.
 */
#include "colourui/ui/apDlgColorQuantization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apSpinEditTrackBarDecorator.h"

namespace qv {

TDlgColorQuantization::TDlgColorQuantization(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgColorQuantization"));
    setWindowTitle(tr("Colour reduction"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* top = new QVBoxLayout(this);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Number of colours (2-256):"), this));
    ReduceColSpin = new QSpinBox(this);
    ReduceColSpin->setObjectName(QStringLiteral("ReduceColSpin"));
    // Wider than the valid range, so that a typed value out of it is seen
    // and refused by OK rather than silently clamped.
    ReduceColSpin->setRange(0, 9999);
    countRow->addWidget(ReduceColSpin);
    top->addLayout(countRow);

    auto* paletteBox = new QGroupBox(tr("Palette"), this);
    auto* paletteLayout = new QVBoxLayout(paletteBox);
    OptimizedPalette = new QRadioButton(tr("Optimised palette"), paletteBox);
    OptimizedPalette->setObjectName(QStringLiteral("OptimizedPalette"));
    CustomPalette = new QRadioButton(tr("Current palette"), paletteBox);
    CustomPalette->setObjectName(QStringLiteral("CustomPalette"));
    paletteLayout->addWidget(OptimizedPalette);
    paletteLayout->addWidget(CustomPalette);
    top->addWidget(paletteBox);

    auto* methodBox = new QGroupBox(tr("Method"), this);
    auto* methodLayout = new QVBoxLayout(methodBox);
    NearestColor = new QRadioButton(tr("Nearest colour"), methodBox);
    NearestColor->setObjectName(QStringLiteral("NearestColor"));
    ErrorDiffusion = new QRadioButton(tr("Error diffusion (dithering)"), methodBox);
    ErrorDiffusion->setObjectName(QStringLiteral("ErrorDiffusion"));
    methodLayout->addWidget(NearestColor);
    methodLayout->addWidget(ErrorDiffusion);
    top->addWidget(methodBox);

    checkBoxImportAlphaData = new QCheckBox(tr("Import alpha data"), this);
    checkBoxImportAlphaData->setObjectName(QStringLiteral("checkBoxImportAlphaData"));
    top->addWidget(checkBoxImportAlphaData);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Cancel leaves presets exactly as they were.
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    attachSpinEditTrackBar(ReduceColSpin);
    FormCreate();
}

TDlgColorQuantization::~TDlgColorQuantization() {
    detachSpinEditTrackBar(ReduceColSpin);
}

void TDlgColorQuantization::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // A spontaneous show, sent by the window system, does not reload the controls, so edits in
    // progress are kept; only shows the program triggers copy presets in.
    if (!event->spontaneous()) FormShow();
}

void TDlgColorQuantization::FormShow() {
    // If a preset matches neither radio button of a pair, both stay unchecked, and OK then stores
    // the second option of that pair: error diffusion, or the custom palette.
    NearestColor->setChecked(presets.method == TColorQuantizationMethod::cqmNearestColor);
    ErrorDiffusion->setChecked(presets.method == TColorQuantizationMethod::cqmFloidSteinberg);
    OptimizedPalette->setChecked(presets.paletteBuildMode == TPaletteBuildMode::pbmOptimized);
    CustomPalette->setChecked(presets.paletteBuildMode == TPaletteBuildMode::pbmCustom);
    ReduceColSpin->setValue(presets.reduceNumColors);
    checkBoxImportAlphaData->setChecked(presets.importAlphaData);
    // The alpha checkbox is hidden unless showAlphaImportSetting is set, but its state is still
    // written back on OK.
    checkBoxImportAlphaData->setVisible(showAlphaImportSetting);
}

void TDlgColorQuantization::btnOkClick() {
    // Commits text still being typed before the value is read, so OK uses what is visible in the
    // field.
    ReduceColSpin->interpretText();
    const int32_t count = ReduceColSpin->value();
    // Values out of range, such as 1 or 300, leave the dialog open and presets unchanged, with no
    // message shown.
    if (count < 2 || count > 256) return;
    presets.method = NearestColor->isChecked() ? TColorQuantizationMethod::cqmNearestColor
                                               : TColorQuantizationMethod::cqmFloidSteinberg;
    presets.paletteBuildMode =
        OptimizedPalette->isChecked() ? TPaletteBuildMode::pbmOptimized : TPaletteBuildMode::pbmCustom;
    presets.reduceNumColors = count;
    presets.importAlphaData = checkBoxImportAlphaData->isChecked();
    setModalResult(mrOk);
}

void TDlgColorQuantization::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter handles the key, OK is clicked and the key goes no further; other keys
    // reach the base form.
    if (clickOnEnter(event, btnOk)) return;
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

/*
 * Builds the palette generator dialog: a grid of spin boxes and check boxes on the left, and on
 * the right a fixed 192-pixel preview with OK and Cancel. A change to any spin box, or a click on
 * the duplicates check box, runs overallValueChange. It reads every control into a fresh
 * TPaletteGenerator, regenerates the colour table and gradient ranges into the dialog's fields,
 * and repaints the 16 by 16 preview. Saved control values are loaded, and track bars attached,
 * only on the first non-spontaneous show. OK hands the last generated table to
 * applyGeneratedPalette when a project is set, then saves the control values.
 */
#include "colourui/ui/apDlgCreateColorPalette.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"

namespace qv {

namespace {

// Width and height of the square preview label. redrawPreview cuts it into 16 cells per side,
// which gives 12 pixels per cell at this size.
constexpr int kCreatePalettePreviewSide = 192;

} // namespace

TDlgCreateColorPalette::TDlgCreateColorPalette(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgCreateColorPalette"));
    setWindowTitle(tr("Generate colour palette"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    auto* top = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // Puts a caption in column 0, the control in column 1 and an optional second control, the "to"
    // value of a from/to pair, in column 2. It then advances the shared row counter, which the
    // check boxes and delta rows below keep using.
    auto addRow = [&](const QString& text, QWidget* first, QWidget* second = nullptr) {
        grid->addWidget(new QLabel(text, this), row, 0);
        grid->addWidget(first, row, 1);
        if (second) grid->addWidget(second, row, 2);
        ++row;
    };
    spinEditNumGraysWanted = createNamedSpinBox(this, "spinEditNumGraysWanted", 2, 32, 16);
    addRow(tr("Grays"), spinEditNumGraysWanted);
    SpinEditRedBits = createNamedSpinBox(this, "SpinEditRedBits", 2, 8, 8);
    SpinEditGreenBits = createNamedSpinBox(this, "SpinEditGreenBits", 2, 8, 8);
    SpinEditBlueBits = createNamedSpinBox(this, "SpinEditBlueBits", 2, 8, 8);
    addRow(tr("Red bits"), SpinEditRedBits);
    addRow(tr("Green bits"), SpinEditGreenBits);
    addRow(tr("Blue bits"), SpinEditBlueBits);
    spinEditSaturation = createNamedSpinBox(this, "spinEditSaturation", 0, 100, 50);
    addRow(tr("Saturation"), spinEditSaturation);
    spinEditMinLuminosity = createNamedSpinBox(this, "spinEditMinLuminosity", 0, 100, 90);
    spinEditMaxLuminosity = createNamedSpinBox(this, "spinEditMaxLuminosity", 0, 100, 10);
    addRow(tr("Luminosity from, to"), spinEditMinLuminosity, spinEditMaxLuminosity);
    spinEditLuminositySteps = createNamedSpinBox(this, "spinEditLuminositySteps", 1, 50, 10);
    addRow(tr("Luminosity steps"), spinEditLuminositySteps);
    spinEditMinHue = createNamedSpinBox(this, "spinEditMinHue", 0, 360, 0);
    spinEditMaxHue = createNamedSpinBox(this, "spinEditMaxHue", 0, 360, 360);
    addRow(tr("Hue from, to"), spinEditMinHue, spinEditMaxHue);
    SpinEditHueSteps = createNamedSpinBox(this, "SpinEditHueSteps", 1, 64, 24);
    addRow(tr("Hue steps"), SpinEditHueSteps);
    checkBoxPreventDuplicates = new QCheckBox(tr("Prevent duplicate colours"), this);
    checkBoxPreventDuplicates->setObjectName(QStringLiteral("checkBoxPreventDuplicates"));
    grid->addWidget(checkBoxPreventDuplicates, row++, 0, 1, 3);
    labelHueDelta = new QLabel(tr("Hue delta"), this);
    labelHueDelta->setObjectName(QStringLiteral("labelHueDelta"));
    spinEditHueDelta = createNamedSpinBox(this, "spinEditHueDelta", 0, 20, 3);
    grid->addWidget(labelHueDelta, row, 0);
    grid->addWidget(spinEditHueDelta, row++, 1);
    labelSaturationDelta = new QLabel(tr("Saturation delta"), this);
    labelSaturationDelta->setObjectName(QStringLiteral("labelSaturationDelta"));
    spinEditSaturationDelta = createNamedSpinBox(this, "spinEditSaturationDelta", 0, 20, 5);
    grid->addWidget(labelSaturationDelta, row, 0);
    grid->addWidget(spinEditSaturationDelta, row++, 1);
    checkBoxAddGradientsToManager = new QCheckBox(tr("Add the runs as gradients"), this);
    checkBoxAddGradientsToManager->setObjectName(QStringLiteral("checkBoxAddGradientsToManager"));
    grid->addWidget(checkBoxAddGradientsToManager, row++, 0, 1, 3);
    top->addLayout(grid);

    auto* right = new QVBoxLayout;
    imagePalettePreview = new QLabel(this);
    imagePalettePreview->setObjectName(QStringLiteral("imagePalettePreview"));
    imagePalettePreview->setFixedSize(kCreatePalettePreviewSide, kCreatePalettePreviewSide);
    right->addWidget(imagePalettePreview);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    right->addLayout(buttons);
    top->addLayout(right);

    // Connected for every spin box already created above, so each of them drives the live preview
    // without a connect of its own. A spin box created after this loop would not take part.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, [this] { overallValueChange(); });
    // Only this check box regenerates the palette. The gradients check box is read once, at OK,
    // when it is passed to applyGeneratedPalette.
    connect(checkBoxPreventDuplicates, &QCheckBox::clicked, this, [this] { overallValueChange(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    FormCreate();
}

TDlgCreateColorPalette::~TDlgCreateColorPalette() {
    // Undoes the attachSpinEditTrackBar done in the first showEvent, for each child spin box.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        detachSpinEditTrackBar(spin);
}

void TDlgCreateColorPalette::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Show events from the window system, and every show after the first, are skipped. Saved
    // values are therefore loaded and track bars attached exactly once per dialog.
    if (event->spontaneous() || FShown) return;
    FShown = true;
    // Restored before the first generation, so the overallValueChange below computes the initial
    // preview from the saved settings rather than the constructor defaults.
    loadDialogControlValues(this, nullptr, "");
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        attachSpinEditTrackBar(spin);
    overallValueChange();
}

// Builds a fresh generator on each call, so no state carries over between previews. The gradients
// check box is not one of its inputs.
TPaletteGenerator TDlgCreateColorPalette::generatorFromControls() const {
    TPaletteGenerator generator;
    generator.setNumGraysWanted(spinEditNumGraysWanted->value());
    generator.setRedBits(SpinEditRedBits->value());
    generator.setGreenBits(SpinEditGreenBits->value());
    generator.setBlueBits(SpinEditBlueBits->value());
    generator.setSaturation(spinEditSaturation->value());
    generator.setMinLuminosity(spinEditMinLuminosity->value());
    generator.setMaxLuminosity(spinEditMaxLuminosity->value());
    generator.setLuminositySteps(spinEditLuminositySteps->value());
    generator.setMinHue(spinEditMinHue->value());
    generator.setMaxHue(spinEditMaxHue->value());
    generator.setHueSteps(SpinEditHueSteps->value());
    generator.setPreventDuplicates(checkBoxPreventDuplicates->isChecked());
    generator.setHueDelta(spinEditHueDelta->value());
    generator.setSaturationDelta(spinEditSaturationDelta->value());
    return generator;
}

void TDlgCreateColorPalette::overallValueChange() {
    // The hue and saturation delta spin boxes, and their labels, are enabled only while duplicates
    // are prevented.
    const bool deltas = checkBoxPreventDuplicates->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{labelHueDelta, spinEditHueDelta,
                                                            labelSaturationDelta, spinEditSaturationDelta})
        control->setEnabled(deltas);
    // Overwrites FRgbTable, FGradientRanges and FNumGradients on every change. OKBtnClick applies
    // whatever the last call left in them, without generating again.
    generatorFromControls().generate(FRgbTable, FGradientRanges, FNumGradients);
    redrawPreview();
}

// 16 rows of 16 cells, entry = row * 16 + column, inside a black frame.
void TDlgCreateColorPalette::redrawPreview() {
    const int w = imagePalettePreview->width(), h = imagePalettePreview->height();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            // Entry index is row * 16 + column, so this reads the first 256 entries of the table.
            const TRGBTableEntry& e = FRgbTable[size_t(row * 16 + column)];
            // Edges come from column * w / 16 and (column + 1) * w / 16, so integer rounding never
            // leaves a gap between cells. For example, at w = 192, column 3 spans x = 36 to 47.
            const int left = column * w / 16, top = row * h / 16;
            const int right = (column + 1) * w / 16, bottom = (row + 1) * h / 16;
            painter.fillRect(QRect(left, top, right - left, bottom - top), QColor(e.red, e.green, e.blue));
        }
    // A one-pixel black frame drawn over the outer cells. Using w - 1 and h - 1 keeps its right
    // and bottom lines inside the image.
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, w - 1, h - 1);
    painter.end();
    imagePalettePreview->setPixmap(QPixmap::fromImage(image));
}

void TDlgCreateColorPalette::OKBtnClick() {
    // Without a project, OK only saves the control values and closes, and result keeps its initial
    // value.
    if (project != nullptr)
        result = applyGeneratedPalette(*project, FRgbTable, FGradientRanges, FNumGradients,
                                       checkBoxAddGradientsToManager->isChecked());
    // Saved on OK only. Cancel closes through setModalResult and leaves the stored values as they
    // were.
    saveDialogControlValues(this, nullptr, "");
    setModalResult(mrOk);
}

} // namespace qv

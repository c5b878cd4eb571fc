/*
 * Builds and runs the modal dialog that chooses how AVI video frames are compressed. The
 * constructor fills the compressor list from availableAviCompressors, storing each compressor's
 * handler code as the item's data, then lays out the widgets and wires their signals. On a show
 * from the program, FormShow loads the public options into the controls, and CompressorChange
 * enables only what the chosen compressor supports. OkBtnClick, reached from the OK button or
 * Return/Enter, writes the choice back into options and closes with mrOk; Cancel closes with
 * mrCancel and leaves options untouched.
 */
#include "fileio/ui/apDlgAviCompressor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/apAviFile.h"

namespace qv {

TDlgAviCompressor::TDlgAviCompressor(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DlgAviCompressor"));
    setWindowTitle(QStringLiteral("Video Compression"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    LabelCompressor = new QLabel(QStringLiteral("&Compressor:"), this);
    ComboBoxCompressor = new QComboBox(this);
    ComboBoxCompressor->setObjectName(QStringLiteral("ComboBoxCompressor"));
    ComboBoxCompressor->setMinimumWidth(240);
    // The item data is the handler code as a uint; FormShow finds items with findData on the same
    // uint, and the other methods read it back with toUInt, so both sides must keep this
    // conversion.
    for (const TAviCompressor& compressor : availableAviCompressors())
        ComboBoxCompressor->addItem(QString::fromStdString(compressor.name),
                                    QVariant(uint(compressor.fccHandler)));
    LabelCompressor->setBuddy(ComboBoxCompressor);
    LabelKind = new QLabel(this);
    LabelKind->setObjectName(QStringLiteral("LabelKind"));
    LabelQuality = new QLabel(QStringLiteral("Compression &quality:"), this);
    SliderQuality = new QSlider(Qt::Horizontal, this);
    SliderQuality->setObjectName(QStringLiteral("SliderQuality"));
    SliderQuality->setRange(0, 100);
    SliderQuality->setPageStep(10);
    LabelQuality->setBuddy(SliderQuality);
    LabelQualityValue = new QLabel(this);
    LabelQualityValue->setObjectName(QStringLiteral("LabelQualityValue"));
    LabelQualityValue->setMinimumWidth(30);
    CheckBoxKeyFrames = new QCheckBox(QStringLiteral("&Key frame every"), this);
    CheckBoxKeyFrames->setObjectName(QStringLiteral("CheckBoxKeyFrames"));
    SpinEditKeyFrames = new QSpinBox(this);
    SpinEditKeyFrames->setObjectName(QStringLiteral("SpinEditKeyFrames"));
    SpinEditKeyFrames->setRange(1, 9999);
    SpinEditKeyFrames->setSuffix(QStringLiteral(" frames"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* grid = new QGridLayout();
    grid->addWidget(LabelCompressor, 0, 0);
    grid->addWidget(ComboBoxCompressor, 0, 1, 1, 2);
    grid->addWidget(LabelKind, 1, 1, 1, 2);
    grid->addWidget(LabelQuality, 2, 0);
    grid->addWidget(SliderQuality, 2, 1);
    grid->addWidget(LabelQualityValue, 2, 2);
    grid->addWidget(CheckBoxKeyFrames, 3, 0);
    grid->addWidget(SpinEditKeyFrames, 3, 1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    // A new compressor re-runs CompressorChange to refresh the kind text and the enabled controls;
    // the key-frame check box re-runs it too, so the interval spin box follows the check.
    connect(ComboBoxCompressor, &QComboBox::currentIndexChanged, this, [this] { CompressorChange(); });
    connect(SliderQuality, &QSlider::valueChanged, this,
            [this](int value) { LabelQualityValue->setText(QString::number(value)); });
    connect(CheckBoxKeyFrames, &QCheckBox::toggled, this, [this] { CompressorChange(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // The size is fixed only after adjustSize has fitted the layout, so the dialog opens at its
    // natural size and cannot be resized.
    TBaseForm::FormCreate();
    adjustSize();
    setFixedSize(size());
}

void TDlgAviCompressor::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only a show the program asked for moves the dialog and reloads the options, so the user's
    // edits survive a restore.
    if (event->spontaneous()) return;
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
    FormShow();
}

void TDlgAviCompressor::FormShow() {
    const TAviCompressor* proposed = findAviCompressor(options.fccHandler);
    // A handler that findAviCompressor does not know gives index 0, and findData's -1 for a
    // compressor missing from the list is clamped to 0 below; either way the first entry is shown.
    const int index =
        proposed != nullptr ? ComboBoxCompressor->findData(QVariant(uint(proposed->fccHandler))) : 0;
    ComboBoxCompressor->setCurrentIndex(std::max(index, 0));
    // Options hold quality on a 0..10000 scale, where a negative value means none and defaults to
    // 9000. The slider runs 0..100 with rounding: 9000 gives 90, and 9950 gives (9950 + 50) / 100
    // = 100.
    const int32_t quality = options.dwQuality >= 0 ? std::min(options.dwQuality, 10000) : 9000;
    SliderQuality->setValue((quality + 50) / 100);
    // valueChanged does not fire when the slider already holds this value, so the label is set
    // here directly.
    LabelQualityValue->setText(QString::number(SliderQuality->value()));
    const bool keyFrames =
        (options.dwFlags & TAVICompressOptions::kFlagKeyFrames) != 0 && options.dwKeyFrameEvery > 0;
    CheckBoxKeyFrames->setChecked(keyFrames);
    SpinEditKeyFrames->setValue(keyFrames ? options.dwKeyFrameEvery : 12);
    // setCurrentIndex fires currentIndexChanged only when the index actually changes, so the
    // enabled states are refreshed here explicitly.
    CompressorChange();
    ComboBoxCompressor->setFocus();
}

void TDlgAviCompressor::CompressorChange() {
    const TAviCompressor* compressor = findAviCompressor(ComboBoxCompressor->currentData().toUInt());
    const bool quality = compressor != nullptr && compressor->hasQuality;
    const bool keyFrames = compressor != nullptr && compressor->hasKeyFrames;
    LabelKind->setText(compressor == nullptr  ? QString()
                       : compressor->lossless ? QStringLiteral("Lossless: every pixel is kept.")
                                              : QStringLiteral("Lossy: colours may change a little."));
    LabelQuality->setEnabled(quality);
    SliderQuality->setEnabled(quality);
    LabelQualityValue->setEnabled(quality);
    CheckBoxKeyFrames->setEnabled(keyFrames);
    SpinEditKeyFrames->setEnabled(keyFrames && CheckBoxKeyFrames->isChecked());
}

void TDlgAviCompressor::OkBtnClick() {
    const TAviCompressor* compressor = findAviCompressor(ComboBoxCompressor->currentData().toUInt());
    // With no known compressor, for example an empty list, OK does nothing and the dialog stays
    // open.
    if (compressor == nullptr) return;
    // Commits any text typed into the spin box but not yet applied, so value() below returns the
    // number the user sees.
    SpinEditKeyFrames->interpretText();
    options.fccType = aviFourCC('v', 'i', 'd', 's');
    options.fccHandler = compressor->fccHandler;
    // Converts back to the options scale, for example 90 becomes 9000; -1 marks a compressor
    // without a quality setting.
    options.dwQuality = compressor->hasQuality ? SliderQuality->value() * 100 : -1;
    // Flags and interval are reset first, so a key-frame setting from the proposal never survives
    // when the compressor lacks key frames or the box is unchecked.
    options.dwFlags = TAVICompressOptions::kFlagValid;
    options.dwKeyFrameEvery = -1;
    if (compressor->hasKeyFrames && CheckBoxKeyFrames->isChecked()) {
        options.dwFlags |= TAVICompressOptions::kFlagKeyFrames;
        options.dwKeyFrameEvery = SpinEditKeyFrames->value();
    }
    options.dwBytesPerSecond = 0;
    setModalResult(mrOk);
}

void TDlgAviCompressor::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are accepted here and run OkBtnClick, which refuses a missing compressor;
    // every other key goes to the base form.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        OkBtnClick();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

} // namespace qv

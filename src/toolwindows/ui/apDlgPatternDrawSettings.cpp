/*
 * Dialog for a project's pattern-repeat settings. The constructor builds and wires the controls,
 * then loads them from the project's pattern draw processor and grid settings with their signals
 * held back, so loading never runs the change handlers. After that, each change to a control
 * updates its dependent controls, the size label and the preview, which the model draws into
 * screenBitmap using gridColor. OK hands the values back to the processor and the grid settings.
 */
#include "toolwindows/ui/apDlgPatternDrawSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "toolwindows/apPatternDrawSettingsModel.h"

namespace qv {

namespace {
constexpr int kPatternPreviewWidth = 256;
constexpr int kPatternPreviewHeight = 208;
} // namespace

TDlgPatternDrawSettings::TDlgPatternDrawSettings(TProject& project, QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FProject(project) {
    setObjectName(QStringLiteral("DlgPatternDrawSettings"));
    setWindowTitle(QStringLiteral("Pattern Drawing"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    imagePreview = new QLabel(this);
    imagePreview->setObjectName(QStringLiteral("imagePreview"));
    imagePreview->setFixedSize(kPatternPreviewWidth, kPatternPreviewHeight);
    GridColorShape = new QLabel(this);
    GridColorShape->setObjectName(QStringLiteral("GridColorShape"));
    GridColorShape->setFixedSize(16, 16);
    GridColorShape->setCursor(Qt::PointingHandCursor);
    // Clicks on this label go through eventFilter, which opens the colour editor.
    GridColorShape->installEventFilter(this);
    SpinEditHorizontalRepeat = createNamedSpinBox(this, "SpinEditHorizontalRepeat", 1, 100, 2);
    SpinEditVerticalRepeat = createNamedSpinBox(this, "SpinEditVerticalRepeat", 1, 100, 2);
    LabelPreviewSize = new QLabel(this);
    LabelPreviewSize->setObjectName(QStringLiteral("LabelPreviewSize"));
    ComboBoxShiftMode = new QComboBox(this);
    ComboBoxShiftMode->setObjectName(QStringLiteral("ComboBoxShiftMode"));
    ComboBoxShiftMode->addItems(
        {QStringLiteral("None"), QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
    SpinEditShiftValue = createNamedSpinBox(this, "SpinEditShiftValue", 1, 20, 1);
    ComboBoxShiftDeltaPresets = new QComboBox(this);
    ComboBoxShiftDeltaPresets->setObjectName(QStringLiteral("ComboBoxShiftDeltaPresets"));
    ComboBoxShiftDeltaPresets->addItem(QStringLiteral("Individual"));
    // Item 0 is "Individual" and item i (i ≥ 1) is the divider i+1, so index 1 shows "1/2" and the
    // last index shows 1/kMaxShiftDivider.
    for (int divider = 2; divider <= TPatternDrawSettingsModel::kMaxShiftDivider; ++divider)
        ComboBoxShiftDeltaPresets->addItem(QStringLiteral("1/%1").arg(divider));
    CheckBox1ShowGrid = new QCheckBox(QStringLiteral("Show the pattern repeat grid"), this);
    CheckBox1ShowGrid->setObjectName(QStringLiteral("CheckBox1ShowGrid"));
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* grid = new QGridLayout();
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Horizontal repeat:"), this), row, 0);
    grid->addWidget(SpinEditHorizontalRepeat, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Vertical repeat:"), this), row, 0);
    grid->addWidget(SpinEditVerticalRepeat, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Resulting size:"), this), row, 0);
    grid->addWidget(LabelPreviewSize, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Shift:"), this), row, 0);
    grid->addWidget(ComboBoxShiftMode, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Shift by:"), this), row, 0);
    auto* shiftRow = new QHBoxLayout();
    shiftRow->addWidget(SpinEditShiftValue);
    shiftRow->addWidget(ComboBoxShiftDeltaPresets);
    grid->addLayout(shiftRow, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Grid colour:"), this), row, 0);
    grid->addWidget(GridColorShape, row++, 1);
    grid->addWidget(CheckBox1ShowGrid, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    auto* body = new QHBoxLayout();
    body->addWidget(imagePreview);
    body->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Button2);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body);
    root->addLayout(buttons);

    // Repeat changes go through repeatChanged, which may clamp the count before the size label and
    // the preview are refreshed.
    connect(SpinEditHorizontalRepeat, &QSpinBox::valueChanged, this,
            [this] { repeatChanged(SpinEditHorizontalRepeat, true); });
    connect(SpinEditVerticalRepeat, &QSpinBox::valueChanged, this,
            [this] { repeatChanged(SpinEditVerticalRepeat, false); });
    connect(ComboBoxShiftMode, &QComboBox::currentIndexChanged, this, [this] { shiftModeChanged(true); });
    connect(ComboBoxShiftDeltaPresets, &QComboBox::currentIndexChanged, this,
            [this] { presetChanged(true); });
    // A shift value changes neither the result size nor any enabled state, so only the preview is
    // redrawn.
    connect(SpinEditShiftValue, &QSpinBox::valueChanged, this, [this] { renderPreview(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    TBaseForm::FormCreate();

    // loadControls has to run before showResultSize and renderPreview because both of them read
    // the controls. The handlers are connected before this point, which is why loadControls sets
    // the controls silently.
    screenBitmap.resize(kPatternPreviewWidth, kPatternPreviewHeight);
    loadControls();
    showResultSize();
    renderPreview();
    adjustSize();
}

// The cell size is kept at 1 or more, so the result size and the repeat and shift limits never
// work from a zero or negative cell.
int32_t TDlgPatternDrawSettings::cellWidth() const {
    return std::max(FProject.getWidth(true), 1);
}

int32_t TDlgPatternDrawSettings::cellHeight() const {
    return std::max(FProject.getHeight(true), 1);
}

// Without a processor, the default-constructed settings are shown.
void TDlgPatternDrawSettings::loadControls() {
    const TPatternDrawProcessor* processor = FProject.getPatternDrawProcessor();
    const TPatternRepeatSettings settings =
        processor != nullptr ? processor->getSettings() : TPatternRepeatSettings{};
    setSpinEditValueSilently(SpinEditHorizontalRepeat, settings.patternRepeatX);
    setSpinEditValueSilently(SpinEditVerticalRepeat, settings.patternRepeatY);
    {
        const QSignalBlocker blocker(ComboBoxShiftMode);
        ComboBoxShiftMode->setCurrentIndex(TPatternDrawSettingsModel::shiftModeItem(settings.shiftMode));
    }
    // Called directly, because the signal was blocked above. This sets the shift maximum before
    // the shift value is loaded below, so the value is not clamped to the old maximum. With false,
    // it does not render.
    shiftModeChanged(false);
    {
        const QSignalBlocker blocker(ComboBoxShiftDeltaPresets);
        ComboBoxShiftDeltaPresets->setCurrentIndex(TPatternDrawSettingsModel::presetItemOf(settings));
    }
    // With a divider preset (2 or more) in use, the shift comes from the preset. The spin box is
    // then disabled and its value is left alone; only an individual shift loads the stored value.
    if (settings.shiftDivider >= 2)
        SpinEditShiftValue->setEnabled(false);
    else
        setSpinEditValueSilently(SpinEditShiftValue, settings.shiftValue);
    // Without grid settings, the colour is default-constructed and the grid box is unchecked.
    const TGridSettings* grids = FProject.gridSettings.get();
    setGridColor(grids != nullptr ? grids->patternRepeatGridColor : TColorBGR{});
    setCheckBoxCheckedSilently(CheckBox1ShowGrid, grids != nullptr && grids->showPatternRepeatGrid);
}

// Clamps the count against the cell size along that axis. The clamped value is written back
// silently, so this handler is not entered again.
void TDlgPatternDrawSettings::repeatChanged(QSpinBox* spin, bool horizontal) {
    const int32_t limited =
        TPatternDrawSettingsModel::limitRepeatCount(spin->value(), horizontal ? cellWidth() : cellHeight());
    if (limited != spin->value()) setSpinEditValueSilently(spin, limited);
    showResultSize();
    renderPreview();
}

void TDlgPatternDrawSettings::showResultSize() {
    // The sizes are multiplied in 64 bits so a large cell times 100 repeats cannot overflow. For
    // example, a 64×48 cell repeated 3×2 shows "192x96".
    LabelPreviewSize->setText(QStringLiteral("%1x%2")
                                  .arg(int64_t(cellWidth()) * SpinEditHorizontalRepeat->value())
                                  .arg(int64_t(cellHeight()) * SpinEditVerticalRepeat->value()));
}

// Preset choice is possible only while shifting, and the spin box is editable only while shifting
// with "Individual" selected. The new maximum is set with signals blocked, so any clamping of the
// value does not trigger an extra render. byUser is false while loading.
void TDlgPatternDrawSettings::shiftModeChanged(bool byUser) {
    const TPatternRepeatShiftMode mode =
        TPatternDrawSettingsModel::shiftModeOfItem(ComboBoxShiftMode->currentIndex());
    const bool shifting = mode != TPatternRepeatShiftMode::prsmNone;
    ComboBoxShiftDeltaPresets->setEnabled(shifting);
    SpinEditShiftValue->setEnabled(shifting && ComboBoxShiftDeltaPresets->currentIndex() == 0);
    const int32_t maximum = TPatternDrawSettingsModel::shiftMaximum(mode, cellWidth(), cellHeight(),
                                                                    SpinEditShiftValue->maximum());
    {
        const QSignalBlocker blocker(SpinEditShiftValue);
        SpinEditShiftValue->setMaximum(maximum);
    }
    if (byUser) renderPreview();
}

// The preset combo is enabled exactly when a shift mode is active, so its enabled state stands in
// for "shifting" here.
void TDlgPatternDrawSettings::presetChanged(bool byUser) {
    SpinEditShiftValue->setEnabled(ComboBoxShiftDeltaPresets->isEnabled() &&
                                   ComboBoxShiftDeltaPresets->currentIndex() == 0);
    if (byUser) renderPreview();
}

// The raw combo indexes are passed on; the model maps them to the shift mode and the divider.
TPatternRepeatSettings TDlgPatternDrawSettings::getRepeatSettings() const {
    return TPatternDrawSettingsModel::getRepeatSettings(
        SpinEditHorizontalRepeat->value(), SpinEditVerticalRepeat->value(), ComboBoxShiftMode->currentIndex(),
        ComboBoxShiftDeltaPresets->currentIndex(), SpinEditShiftValue->value());
}

void TDlgPatternDrawSettings::renderPreview() {
    // If the bitmap cannot take the label's size, the old pixmap stays in place.
    if (!screenBitmap.resize(imagePreview->width(), imagePreview->height())) return;
    TPatternDrawSettingsModel::renderPreview(screenBitmap, getRepeatSettings(), cellWidth(), cellHeight(),
                                             gridColor);
    const int width = screenBitmap.getWidth();
    const int height = screenBitmap.getHeight();
    if (width <= 0 || height <= 0) return;
    // The QImage only borrows the bitmap's memory, at 4 bytes per pixel with no row padding.
    // copy() detaches it before it becomes a pixmap, so later redraws of screenBitmap do not touch
    // the shown picture.
    const QImage picture(screenBitmap.getMemory()->getPointer(), width, height, width * 4,
                         QImage::Format_RGB32);
    imagePreview->setPixmap(QPixmap::fromImage(picture.copy()));
}

void TDlgPatternDrawSettings::setGridColor(TColorBGR color) {
    gridColor = color;
    const uint32_t v = color.value;
    // The lowest byte of the value becomes red, the next byte green and the third byte blue. For
    // example, value 0x0000FF shows as rgb(255, 0, 0).
    GridColorShape->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); border: 1px solid black;")
                                      .arg(v & 0xFFu)
                                      .arg(v >> 8 & 0xFFu)
                                      .arg(v >> 16 & 0xFFu));
}

void TDlgPatternDrawSettings::gridColorShapeClick() {
    // The returned colour replaces the current one; the preview is redrawn with it.
    setGridColor(editColor(gridColor, "colorEdit.picks.rulers", this));
    renderPreview();
}

bool TDlgPatternDrawSettings::eventFilter(QObject* watched, QEvent* event) {
    // The release is consumed, so the label itself never sees the click.
    if (watched == GridColorShape && event->type() == QEvent::MouseButtonRelease) {
        gridColorShapeClick();
        return true;
    }
    return TBaseForm::eventFilter(watched, event);
}

void TDlgPatternDrawSettings::keyPressEvent(QKeyEvent* event) {
    // When clickOnEnter reports that it handled the key, the event is not passed on to the base
    // form.
    if (clickOnEnter(event, OkBtn)) return;
    TBaseForm::keyPressEvent(event);
}

// Without a processor there is nothing to update, so the dialog closes as cancelled.
void TDlgPatternDrawSettings::OkBtnClick() {
    TPatternDrawProcessor* processor = FProject.getPatternDrawProcessor();
    if (processor == nullptr) {
        setModalResult(mrCancel);
        return;
    }
    // The cell stays as it is until pattern drawing is switched on again,
    // which settles it from the new repeat counts.
    TPatternRepeatSettings settings = getRepeatSettings();
    settings.patternWidth = processor->getSettings().patternWidth;
    settings.patternHeight = processor->getSettings().patternHeight;
    processor->updateSettings(settings, nullptr);
    // Without grid settings, the colour and the show-grid choice are dropped.
    if (FProject.gridSettings) {
        FProject.gridSettings->patternRepeatGridColor = gridColor;
        FProject.gridSettings->showPatternRepeatGrid = CheckBox1ShowGrid->isChecked();
    }
    setModalResult(mrOk);
}

} // namespace qv

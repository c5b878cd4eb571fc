/*
 * Edits a TColorConstraintSettings record through check boxes and spin edits, working on a private
 * copy. On show, settings is copied into FSettings and the controls are loaded without firing
 * their handlers, after which updateEnabling sets which controls are active. Clicking a check box
 * runs updateEnabling again. The Select button picks global colours from rgbTable into FSettings
 * straight away. OK reads every control into FSettings, raises the overall limit when needed and
 * copies the result back into settings. Cancel leaves settings untouched.
 */
#include "colourui/ui/apDlgColorConstraintSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgColorPalette.h"

namespace qv {

namespace {

// Creates a check box owned by parent, with the given object name, for the constructor.
QCheckBox* constraintCheck(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

std::string globalColorsLabelText(const std::vector<int32_t>& indexes) {
    // An empty list gives "---", and the check box state is derived from the same emptiness test
    // in FormShow.
    if (indexes.empty()) return "---";
    // For example, {3, 7, 12} becomes "3: 3,7,12": the count first, then the indexes with a comma
    // before every index except the first.
    std::string text = std::to_string(indexes.size()) + ": ";
    for (size_t i = 0; i < indexes.size(); ++i)
        text += (i > 0 ? "," : "") + std::to_string(indexes[i]);
    return text;
}

TDlgColorConstraintSettings::TDlgColorConstraintSettings(QWidget* owner) : TBaseForm(owner) {
    setObjectName(QStringLiteral("DlgColorConstraintSettings"));
    setWindowTitle(tr("Colour constraints"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    auto* top = new QVBoxLayout(this);

    checkBoxAllowGlobalColors =
        constraintCheck(this, "checkBoxAllowGlobalColors", tr("Colours allowed everywhere"));
    top->addWidget(checkBoxAllowGlobalColors);
    auto* global = new QHBoxLayout;
    labelColorsAllowedEveryWhere = new QLabel(QStringLiteral("---"), this);
    labelColorsAllowedEveryWhere->setObjectName(QStringLiteral("labelColorsAllowedEveryWhere"));
    labelColorsAllowedEveryWhere->setWordWrap(true);
    btnSelectGlobalColors = new QPushButton(tr("Select..."), this);
    btnSelectGlobalColors->setObjectName(QStringLiteral("btnSelectGlobalColors"));
    btnSelectGlobalColors->setAutoDefault(false);
    global->addWidget(labelColorsAllowedEveryWhere, 1);
    global->addWidget(btnSelectGlobalColors);
    top->addLayout(global);

    // Grid rows 0 to 6 hold: overall limit, tile limit, tile size, colours per tile, tile
    // palettes, colour 0 option and highest index. Rows with a value put their spin edit in column
    // 2.
    auto* grid = new QGridLayout;
    checkBoxLimitOverallColors =
        constraintCheck(this, "checkBoxLimitOverallColors", tr("Limit the colours of the whole picture"));
    spinEditMaxOverallColors = createNamedSpinBox(this, "spinEditMaxOverallColors", 2, 256, 256);
    grid->addWidget(checkBoxLimitOverallColors, 0, 0, 1, 2);
    grid->addWidget(spinEditMaxOverallColors, 0, 2);
    checkBoxLimitOnTiles =
        constraintCheck(this, "checkBoxLimitOnTiles", tr("Limit the colours of each tile"));
    grid->addWidget(checkBoxLimitOnTiles, 1, 0, 1, 3);
    labelTileSize = new QLabel(tr("Tile size"), this);
    labelTileSize->setObjectName(QStringLiteral("labelTileSize"));
    spinEditTileWidth = createNamedSpinBox(this, "spinEditTileWidth", 1, 256, 8);
    spinEditTileHeight = createNamedSpinBox(this, "spinEditTileHeight", 1, 256, 8);
    grid->addWidget(labelTileSize, 2, 0);
    grid->addWidget(spinEditTileWidth, 2, 1);
    grid->addWidget(spinEditTileHeight, 2, 2);
    labelLimitColorsPerTile = new QLabel(tr("Colours per tile"), this);
    labelLimitColorsPerTile->setObjectName(QStringLiteral("labelLimitColorsPerTile"));
    spinEditColorsPerTile = createNamedSpinBox(this, "spinEditColorsPerTile", 2, 64, 64);
    grid->addWidget(labelLimitColorsPerTile, 3, 0, 1, 2);
    grid->addWidget(spinEditColorsPerTile, 3, 2);
    checkBoxUseTilePalettes = constraintCheck(this, "checkBoxUseTilePalettes", tr("One palette per tile"));
    grid->addWidget(checkBoxUseTilePalettes, 4, 0, 1, 3);
    checkBoxUseColor0InsteadOfTilePaletteColor0 =
        constraintCheck(this, "checkBoxUseColor0InsteadOfTilePaletteColor0",
                        tr("Colour 0 for the first colour of each tile palette"));
    checkBoxUseColor0InsteadOfTilePaletteColor0->setToolTip(
        tr("Colour 0 may be used instead of the first entry of every tile palette"));
    grid->addWidget(checkBoxUseColor0InsteadOfTilePaletteColor0, 5, 0, 1, 3);
    checkBoxLimitMaxPaletteIndex =
        constraintCheck(this, "checkBoxLimitMaxPaletteIndex", tr("Highest palette index"));
    spinEditMaxPaletteEntry = createNamedSpinBox(this, "spinEditMaxPaletteEntry", 3, 255, 255);
    grid->addWidget(checkBoxLimitMaxPaletteIndex, 6, 0, 1, 2);
    grid->addWidget(spinEditMaxPaletteEntry, 6, 2);
    top->addLayout(grid);
    top->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    // The handler is tied to clicked rather than toggled, so only user clicks re-run
    // updateEnabling. That is why FormShow calls updateEnabling itself after its silent loads.
    for (QCheckBox* box :
         {checkBoxAllowGlobalColors, checkBoxLimitOverallColors, checkBoxLimitOnTiles,
          checkBoxUseTilePalettes, checkBoxUseColor0InsteadOfTilePaletteColor0, checkBoxLimitMaxPaletteIndex})
        connect(box, &QCheckBox::clicked, this, [this] { updateEnabling(); });
    connect(btnSelectGlobalColors, &QPushButton::clicked, this, [this] { btnSelectGlobalColorsClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Track bars are attached once here and detached in the destructor, not on every show.
    for (QSpinBox* spin : {spinEditMaxOverallColors, spinEditTileWidth, spinEditTileHeight,
                           spinEditColorsPerTile, spinEditMaxPaletteEntry})
        attachSpinEditTrackBar(spin);
    resize(296, 296);
    FormCreate();
}

TDlgColorConstraintSettings::~TDlgColorConstraintSettings() {
    for (QSpinBox* spin : {spinEditMaxOverallColors, spinEditTileWidth, spinEditTileHeight,
                           spinEditColorsPerTile, spinEditMaxPaletteEntry})
        detachSpinEditTrackBar(spin);
}

void TDlgColorConstraintSettings::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TDlgColorConstraintSettings::FormShow() {
    // Every edit goes to FSettings; settings is written back only in OKBtnClick.
    FSettings.assign(settings);
    // There is no separate stored flag for global colours: the box is ticked exactly when the list
    // is non-empty.
    setCheckBoxCheckedSilently(checkBoxAllowGlobalColors, !FSettings.globalColors.empty());
    setCheckBoxCheckedSilently(checkBoxLimitOverallColors, FSettings.limitOverallColors);
    setSpinEditValueSilently(spinEditMaxOverallColors, FSettings.overallColors);
    setCheckBoxCheckedSilently(checkBoxLimitOnTiles, FSettings.limitOnTiles);
    setSpinEditValueSilently(spinEditTileWidth, FSettings.tileWidth);
    setSpinEditValueSilently(spinEditTileHeight, FSettings.tileHeight);
    setSpinEditValueSilently(spinEditColorsPerTile, FSettings.colorsPerTile);
    setCheckBoxCheckedSilently(checkBoxUseTilePalettes, FSettings.useTilePalettes);
    setCheckBoxCheckedSilently(checkBoxUseColor0InsteadOfTilePaletteColor0,
                               FSettings.useColor0InsteadOfTilePaletteColor0);
    setCheckBoxCheckedSilently(checkBoxLimitMaxPaletteIndex, FSettings.limitMaxPaletteEntry);
    setSpinEditValueSilently(spinEditMaxPaletteEntry, FSettings.maxPaletteEntry);
    labelColorsAllowedEveryWhere->setText(
        QString::fromStdString(globalColorsLabelText(FSettings.globalColors)));
    // Needed because the silent setters above fire no clicked signal.
    updateEnabling();
}

void TDlgColorConstraintSettings::updateEnabling() {
    const bool global = checkBoxAllowGlobalColors->isChecked();
    labelColorsAllowedEveryWhere->setEnabled(global);
    btnSelectGlobalColors->setEnabled(global);
    // The tile limit box controls the tile size, the colours per tile and the tile palette box.
    const bool tiles = checkBoxLimitOnTiles->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{labelTileSize, spinEditTileWidth,
                                                            spinEditTileHeight, labelLimitColorsPerTile,
                                                            spinEditColorsPerTile, checkBoxUseTilePalettes})
        control->setEnabled(tiles);
    // This must follow the loop, because it reads the tile palette box's enabled state that the
    // loop has just set. The colour 0 option is active only when tile palettes are both ticked and
    // enabled.
    checkBoxUseColor0InsteadOfTilePaletteColor0->setEnabled(checkBoxUseTilePalettes->isChecked() &&
                                                            checkBoxUseTilePalettes->isEnabled());
    spinEditMaxPaletteEntry->setEnabled(checkBoxLimitMaxPaletteIndex->isChecked());
    spinEditMaxOverallColors->setEnabled(checkBoxLimitOverallColors->isChecked());
}

void TDlgColorConstraintSettings::btnSelectGlobalColorsClick() {
    // The caller must have filled rgbTable before the dialog runs, because the picker is built
    // from it.
    TDlgColorPalette dialog(this, rgbTable);
    dialog.planeType = TFrameContainerType::fctIndexedColor;
    dialog.allowColorModification = false;
    dialog.forceSingleSelection = true;
    dialog.editOnlyMode = true;
    dialog.setSelectedColors(FSettings.globalColors);
    // A cancelled picker leaves the list and the label unchanged.
    if (dialog.showModal() != mrOk) return;
    // Ascending, each index once.
    std::set<int32_t> chosen;
    for (int32_t index : dialog.getSelectedColors())
        if (index >= 0 && index <= 255) chosen.insert(index);
    FSettings.globalColors.assign(chosen.begin(), chosen.end());
    labelColorsAllowedEveryWhere->setText(
        QString::fromStdString(globalColorsLabelText(FSettings.globalColors)));
}

void TDlgColorConstraintSettings::OKBtnClick() {
    // The list survives an untick until OK, so re-ticking the box before OK brings back the
    // earlier picks. Only OK with the box unticked empties the list.
    if (!checkBoxAllowGlobalColors->isChecked()) FSettings.globalColors.clear();
    FSettings.limitOverallColors = checkBoxLimitOverallColors->isChecked();
    FSettings.overallColors = spinEditMaxOverallColors->value();
    FSettings.limitOnTiles = checkBoxLimitOnTiles->isChecked();
    FSettings.tileWidth = spinEditTileWidth->value();
    FSettings.tileHeight = spinEditTileHeight->value();
    FSettings.colorsPerTile = spinEditColorsPerTile->value();
    FSettings.useTilePalettes = checkBoxUseTilePalettes->isChecked();
    FSettings.useColor0InsteadOfTilePaletteColor0 = checkBoxUseColor0InsteadOfTilePaletteColor0->isChecked();
    FSettings.limitMaxPaletteEntry = checkBoxLimitMaxPaletteIndex->isChecked();
    FSettings.maxPaletteEntry = spinEditMaxPaletteEntry->value();
    // The global colours always count among the picture's colours.
    if (FSettings.limitOverallColors && FSettings.overallColors < int32_t(FSettings.globalColors.size()))
        FSettings.overallColors = int32_t(FSettings.globalColors.size());
    // With a limit of 4 and six global colours, overallColors has just been raised to 6 before
    // settings receives the copy.
    settings.assign(FSettings);
    setModalResult(mrOk);
}

} // namespace qv

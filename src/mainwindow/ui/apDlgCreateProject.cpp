/*
 * Builds and runs the modal new-project dialog: it lays out the controls, fills them from a
 * working preset, and on OK writes the controls back into that preset, remembers it and creates
 * the project. FPresetData is the working copy that every handler reads and writes; the preset
 * list shows presets held by FProjectConfigurations, and picking one copies it into FPresetData
 * before showPresetData pushes it into the controls. Content is loaded once, on the first shown
 * event: presets, then the list, then remembered values on top. Many handlers block a combo box's
 * signals while setting its index and then call its change handler directly, so each handler runs
 * once and in a fixed order.
 */
#include "mainwindow/ui/apDlgCreateProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgPaletteManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apNewProjectCommands.h"
#include "mainwindow/ui/apDlgProjectPresetEdit.h"
#include "mainwindow/ui/apDlgProjectPresetManagement.h"
#include "mainwindow/ui/prDlgProjectSettings.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apBitmapBrush.h"

namespace qv {

namespace createProjectDialog {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Buttons made here are not auto-default, so Enter presses only OKBtn, the one button marked
// default.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// The list entries of the two mode lists, in list order.
constexpr TTransparencyPresetMode kTransparencyModes[] = {TTransparencyPresetMode::tpmAutomatic,
                                                          TTransparencyPresetMode::tpmGivenIndex,
                                                          TTransparencyPresetMode::tpmAlpha};
// The background list has five entries; showSwatches, ComboBoxBackgroundChange and
// pickBackgroundColor test index 1 for the palette entry and index 4 for the free colour, so this
// order and the combo box items must stay aligned.
constexpr TBackgroundPresetMode kBackgroundModes[] = {
    TBackgroundPresetMode::bpmNoBackground, TBackgroundPresetMode::bpmGivenIndex,
    TBackgroundPresetMode::bpmBlack, TBackgroundPresetMode::bpmWhite, TBackgroundPresetMode::bpmColor};

QColor colorOfEntry(const TRGBTableEntry& entry) {
    return QColor(entry.red, entry.green, entry.blue);
}

// Presets and remembered values keep a free colour as 0x00BBGGRR.
QColor colorOfPacked(uint32_t bgr) {
    // Red is the low byte and blue the third: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
}

void paintSwatch(QPushButton* swatch, const QColor& color, const QString& text) {
    swatch->setText(text);
    // Text on the swatch is white on dark colours and black on light ones, so the index number
    // stays readable.
    const QColor ink = color.lightness() < 128 ? Qt::white : Qt::black;
    swatch->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid black; }")
            .arg(color.name(), ink.name()));
}

} // namespace createProjectDialog

TDlgCreateProject::TDlgCreateProject(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FPresetData(std::make_unique<TProjectPreset>()),
      FProjectConfigurations(std::make_unique<TProjectConfigurations>()) {
    setObjectName(QStringLiteral("DlgCreateProject"));
    setWindowTitle(QStringLiteral("New Project"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);
    // Until a preset is chosen, the working copy carries the default preset id.
    FPresetData->id = TCreateProjectValues::kDefaultPresetId;
    loadDefaultProjectSettings(FProjectSettings);

    EditProjectName = new QLineEdit(this);
    EditProjectName->setObjectName(QStringLiteral("EditProjectName"));
    EditProjectName->setPlaceholderText(QStringLiteral("Project Name"));
    // The default name adds the unnamed-project counter to the localized "untitled" text;
    // OKBtnClick advances the counter only after a project is created, so a cancelled dialog
    // reuses the same number next time.
    EditProjectName->setText(createProjectDialog::qs(getText("STRING_CONST.UNTITLED") + " " +
                                                     std::to_string(getUnnamedProjectCounter())));
    comboBoxPreset = new QComboBox(this);
    comboBoxPreset->setObjectName(QStringLiteral("comboBoxPreset"));
    btnSelectPreset = createProjectDialog::makeButton(this, "btnSelectPreset", QStringLiteral("..."));
    ComboBoxMediaType = new QComboBox(this);
    ComboBoxMediaType->setObjectName(QStringLiteral("ComboBoxMediaType"));
    // storeControlsInPreset casts the index to TProjectType and showPresetData sets the index from
    // it, so these items must follow the enum's order.
    ComboBoxMediaType->addItems(
        {QStringLiteral("Image or animation"), QStringLiteral("Tile map"), QStringLiteral("Bitmap font")});

    labelCanvasWidth = new QLabel(this);
    labelCanvasWidth->setObjectName(QStringLiteral("labelCanvasWidth"));
    labelCanvasHeight = new QLabel(this);
    labelCanvasHeight->setObjectName(QStringLiteral("labelCanvasHeight"));
    labelFrameCount = new QLabel(this);
    labelFrameCount->setObjectName(QStringLiteral("labelFrameCount"));
    spinCanvasWidth =
        createNamedSpinBox(this, "spinCanvasWidth", 1, TCreateProjectValues::kMaxCanvasSide, 128);
    spinCanvasHeight =
        createNamedSpinBox(this, "spinCanvasHeight", 1, TCreateProjectValues::kMaxCanvasSide, 128);
    spinFrameCount = createNamedSpinBox(this, "spinFrameCount", 1, 9999, 1);
    btnUseBrushDimensions =
        createProjectDialog::makeButton(this, "btnUseBrushDimensions", QStringLiteral("Brush Size"));

    panelTileSettings = new QFrame(this);
    panelTileSettings->setObjectName(QStringLiteral("panelTileSettings"));
    spinTileWidth = createNamedSpinBox(panelTileSettings, "spinTileWidth", 4, 256, 16);
    spinTileHeight = createNamedSpinBox(panelTileSettings, "spinTileHeight", 4, 256, 16);
    checkBoxTileMirrorX =
        new QCheckBox(QStringLiteral("Match tiles mirrored horizontally"), panelTileSettings);
    checkBoxTileMirrorX->setObjectName(QStringLiteral("checkBoxTileMirrorX"));
    checkBoxTileMirrorY = new QCheckBox(QStringLiteral("Match tiles mirrored vertically"), panelTileSettings);
    checkBoxTileMirrorY->setObjectName(QStringLiteral("checkBoxTileMirrorY"));
    auto* tiles = new QGridLayout(panelTileSettings);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->addWidget(new QLabel(QStringLiteral("Tile width"), panelTileSettings), 0, 0);
    tiles->addWidget(spinTileWidth, 0, 1);
    tiles->addWidget(new QLabel(QStringLiteral("Tile height"), panelTileSettings), 1, 0);
    tiles->addWidget(spinTileHeight, 1, 1);
    tiles->addWidget(checkBoxTileMirrorX, 2, 0, 1, 2);
    tiles->addWidget(checkBoxTileMirrorY, 3, 0, 1, 2);

    comboboxColorPalette = new QComboBox(this);
    comboboxColorPalette->setObjectName(QStringLiteral("comboboxColorPalette"));
    // The bare label is kept so reloadPalette can rebuild the third item's text as this label plus
    // the current file name each time.
    FInitialPaletteComboboxFileLabel = QStringLiteral("Palette file:");
    // The item order must match pcDefault, pcCurrentProject and pcFile, which the code uses
    // directly as indexes into this list.
    comboboxColorPalette->addItems({QStringLiteral("Default palette"),
                                    QStringLiteral("Palette of the current project"),
                                    FInitialPaletteComboboxFileLabel});
    buttonOpenColorPaletteManager =
        createProjectDialog::makeButton(this, "buttonOpenColorPaletteManager", QStringLiteral("..."));
    imagePalettePreview = new QLabel(this);
    imagePalettePreview->setObjectName(QStringLiteral("imagePalettePreview"));
    imagePalettePreview->setFixedSize(160, 160);
    labelRGBAChannels = new QLabel(this);
    labelRGBAChannels->setObjectName(QStringLiteral("labelRGBAChannels"));
    btnDefineRGBAChannels =
        createProjectDialog::makeButton(this, "btnDefineRGBAChannels", QStringLiteral("Channels..."));

    comboboxTransparency = new QComboBox(this);
    comboboxTransparency->setObjectName(QStringLiteral("comboboxTransparency"));
    // Order must match kTransparencyModes; index 1 is the one that shows the palette-entry swatch.
    comboboxTransparency->addItems(
        {QStringLiteral("Automatic"), QStringLiteral("Palette entry"), QStringLiteral("Alpha transparency")});
    shapeTransparentColorIndex =
        createProjectDialog::makeButton(this, "shapeTransparentColorIndex", QString());
    shapeTransparentColorIndex->setFixedSize(56, 22);
    ComboBoxBackground = new QComboBox(this);
    ComboBoxBackground->setObjectName(QStringLiteral("ComboBoxBackground"));
    ComboBoxBackground->addItems({QStringLiteral("None"), QStringLiteral("Palette entry"),
                                  QStringLiteral("Black (nearest palette entry)"),
                                  QStringLiteral("White (nearest palette entry)"), QStringLiteral("Color")});
    shapeBackgroundColor = createProjectDialog::makeButton(this, "shapeBackgroundColor", QString());
    shapeBackgroundColor->setFixedSize(56, 22);

    btnEditColorConstraints = createProjectDialog::makeButton(this, "btnEditColorConstraints",
                                                              QStringLiteral("Color Constraints..."));
    btnOptions = createProjectDialog::makeButton(this, "btnOptions", QStringLiteral("Options..."));
    btnSaveAsPreset =
        createProjectDialog::makeButton(this, "btnSaveAsPreset", QStringLiteral("Save as Preset..."));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = createProjectDialog::makeButton(this, "CancelBtn", QStringLiteral("Cancel"));

    auto* grid = new QGridLayout();
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), row, 0);
    grid->addWidget(EditProjectName, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Preset"), this), row, 0);
    grid->addWidget(comboBoxPreset, row, 1);
    grid->addWidget(btnSelectPreset, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), row, 0);
    grid->addWidget(ComboBoxMediaType, row++, 1, 1, 2);
    grid->addWidget(labelCanvasWidth, row, 0);
    grid->addWidget(spinCanvasWidth, row, 1);
    grid->addWidget(btnUseBrushDimensions, row++, 2);
    grid->addWidget(labelCanvasHeight, row, 0);
    grid->addWidget(spinCanvasHeight, row++, 1);
    grid->addWidget(labelFrameCount, row, 0);
    grid->addWidget(spinFrameCount, row++, 1);
    grid->addWidget(panelTileSettings, row++, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Palette"), this), row, 0);
    grid->addWidget(comboboxColorPalette, row, 1);
    grid->addWidget(buttonOpenColorPaletteManager, row++, 2);
    grid->addWidget(imagePalettePreview, row++, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("RGBA channels"), this), row, 0);
    grid->addWidget(labelRGBAChannels, row, 1);
    grid->addWidget(btnDefineRGBAChannels, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Transparency"), this), row, 0);
    grid->addWidget(comboboxTransparency, row, 1);
    grid->addWidget(shapeTransparentColorIndex, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Background"), this), row, 0);
    grid->addWidget(ComboBoxBackground, row, 1);
    grid->addWidget(shapeBackgroundColor, row++, 2);
    auto* extras = new QHBoxLayout();
    extras->addWidget(btnEditColorConstraints);
    extras->addWidget(btnOptions);
    extras->addWidget(btnSaveAsPreset);
    extras->addStretch(1);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(extras);
    root->addStretch(1);
    root->addWidget(bevel);
    root->addLayout(buttons);

    // Items were added before these connections, so the index changes from filling the lists ran
    // no handlers; the lambdas also drop the new index, since each handler reads the current one
    // itself.
    connect(comboBoxPreset, &QComboBox::currentIndexChanged, this, [this] { comboBoxPresetChange(); });
    connect(ComboBoxMediaType, &QComboBox::currentIndexChanged, this, [this] { ComboBoxMediaTypeChange(); });
    connect(comboboxColorPalette, &QComboBox::currentIndexChanged, this,
            [this] { comboboxColorPaletteChange(); });
    connect(comboboxTransparency, &QComboBox::currentIndexChanged, this,
            [this] { comboboxTransparencyChange(); });
    connect(ComboBoxBackground, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxBackgroundChange(); });
    connect(btnUseBrushDimensions, &QPushButton::clicked, this, [this] { btnUseBrushDimensionsClick(); });
    connect(btnOptions, &QPushButton::clicked, this, [this] { btnOptionsClick(); });
    connect(buttonOpenColorPaletteManager, &QPushButton::clicked, this,
            [this] { buttonOpenColorPaletteManagerClick(); });
    connect(shapeTransparentColorIndex, &QPushButton::clicked, this, [this] { pickTransparentColor(); });
    connect(shapeBackgroundColor, &QPushButton::clicked, this, [this] { pickBackgroundColor(); });
    connect(btnDefineRGBAChannels, &QPushButton::clicked, this, [this] { btnDefineRGBAChannelsClick(); });
    connect(btnEditColorConstraints, &QPushButton::clicked, this, [this] { btnEditColorConstraintsClick(); });
    connect(btnSelectPreset, &QPushButton::clicked, this, [this] { btnSelectPresetClick(); });
    connect(btnSaveAsPreset, &QPushButton::clicked, this, [this] { btnSaveAsPresetClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    TBaseForm::FormCreate();
    // Called directly because no signal ran it when the type list was filled; it sets the size
    // labels and tile panel for the first type. The dialog is not yet visible, so it does not
    // resize here.
    ComboBoxMediaTypeChange();
}

TDlgCreateProject::~TDlgCreateProject() = default;

// Spontaneous show events, such as the window system restoring the window, are skipped, and FShown
// limits the loading to the first real show. The window is positioned after FormShow, since
// filling the controls can resize the dialog.
void TDlgCreateProject::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (event->spontaneous() || FShown) return;
    FShown = true;
    FormShow();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
}

// Order matters: fillPresetList first selects the list's first preset, and loadDialogValues then
// replaces that with the remembered preset and values before showPresetData puts them on screen.
void TDlgCreateProject::FormShow() {
    // A presets file that cannot be read leaves the list empty; the dialog
    // then works on the remembered values alone.
    (void)FProjectConfigurations->loadPresets();
    fillPresetList();
    loadDialogValues();
    showPresetData();
}

// The item data holds raw pointers to presets held by FProjectConfigurations; an empty list or no
// selection gives nullptr.
TProjectPreset* TDlgCreateProject::chosenPreset() const {
    const int index = comboBoxPreset->currentIndex();
    if (index < 0) return nullptr;
    return static_cast<TProjectPreset*>(comboBoxPreset->itemData(index).value<void*>());
}

// Signals are blocked so comboBoxPresetChange does not run; the caller decides whether to refresh
// the controls. A pointer not found in the list changes nothing, including FPresetData.
void TDlgCreateProject::choosePreset(TProjectPreset* preset) {
    for (int i = 0; i < comboBoxPreset->count(); ++i)
        if (comboBoxPreset->itemData(i).value<void*>() == preset) {
            const QSignalBlocker blocker(comboBoxPreset);
            comboBoxPreset->setCurrentIndex(i);
            FPresetData->assign(*preset);
            return;
        }
}

// The previous selection is kept by pointer: it is only compared with the new entries, so if it is
// gone the first entry is chosen, and an empty list ends at index -1. Signals stay blocked while
// filling, and comboBoxPresetChange then runs once for the final choice.
void TDlgCreateProject::fillPresetList() {
    TProjectPreset* remembered = chosenPreset();
    {
        const QSignalBlocker blocker(comboBoxPreset);
        comboBoxPreset->clear();
        int current = -1;
        for (TProjectPreset* preset : TCreateProjectValues::presetListOrder(*FProjectConfigurations)) {
            comboBoxPreset->addItem(createProjectDialog::qs(preset->title),
                                    QVariant::fromValue(static_cast<void*>(preset)));
            if (preset == remembered) current = comboBoxPreset->count() - 1;
        }
        if (current < 0 && comboBoxPreset->count() > 0) current = 0;
        comboBoxPreset->setCurrentIndex(current);
    }
    comboBoxPresetChange();
}

// With no preset chosen, as when the list is empty, the remembered values are loaded in place of a
// preset.
void TDlgCreateProject::comboBoxPresetChange() {
    if (TProjectPreset* preset = chosenPreset())
        FPresetData->assign(*preset);
    else
        loadDialogValues();
    showPresetData();
}

// The remembered preset id is looked up only when presets exist; a match is selected and copied
// into FPresetData. The remembered values are loaded afterwards, so they apply on top of that
// copy.
void TDlgCreateProject::loadDialogValues() {
    const TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    if (!FProjectConfigurations->getPresets().empty())
        if (TProjectPreset* preset = FProjectConfigurations->getById(TCreateProjectValues::readPresetId(ini)))
            choosePreset(preset);
    TCreateProjectValues::load(ini, *FPresetData);
}

void TDlgCreateProject::showPresetData() {
    // Fields that are zero leave the matching control as it is, so a preset without sizes keeps
    // the current or default values.
    const TProjectPreset& preset = *FPresetData;
    {
        const QSignalBlocker type(ComboBoxMediaType);
        ComboBoxMediaType->setCurrentIndex(int(preset.projectType));
    }
    // Called directly because the index was set with signals blocked and may not have changed, yet
    // labels and tile panel must still follow the type.
    ComboBoxMediaTypeChange();
    if (preset.canvasWidth != 0) spinCanvasWidth->setValue(preset.canvasWidth);
    if (preset.canvasHeight != 0) spinCanvasHeight->setValue(preset.canvasHeight);
    if (preset.frameCount != 0) spinFrameCount->setValue(preset.frameCount);
    // The mirror flags are applied only together with a non-zero tile width.
    if (preset.tileWidth != 0) {
        spinTileWidth->setValue(preset.tileWidth);
        checkBoxTileMirrorX->setChecked(preset.tileMirrorX);
        checkBoxTileMirrorY->setChecked(preset.tileMirrorY);
    }
    if (preset.tileHeight != 0) spinTileHeight->setValue(preset.tileHeight);
    {
        const QSignalBlocker palette(comboboxColorPalette);
        // Only default or file is restored here; the current-project choice is never set from a
        // preset.
        comboboxColorPalette->setCurrentIndex(preset.paletteFile.empty() ? pcDefault : pcFile);
    }
    reloadPalette();
    showChannelBits();
    {
        const QSignalBlocker background(ComboBoxBackground);
        int index = 0;
        // A mode that is in no list entry falls back to index 0, None; the transparency loop below
        // does the same, falling back to Automatic.
        for (int i = 0; i < 5; ++i)
            if (createProjectDialog::kBackgroundModes[i] == preset.backgroundPresetMode) index = i;
        ComboBoxBackground->setCurrentIndex(index);
    }
    ComboBoxBackgroundChange();
    {
        const QSignalBlocker transparency(comboboxTransparency);
        int index = 0;
        for (int i = 0; i < 3; ++i)
            if (createProjectDialog::kTransparencyModes[i] == preset.transparencyPresetMode) index = i;
        comboboxTransparency->setCurrentIndex(index);
    }
    comboboxTransparencyChange();
    showSwatches();
}

void TDlgCreateProject::ComboBoxMediaTypeChange() {
    // Tile maps show the tile panel and count sizes in tiles, and hide the brush-size button;
    // bitmap fonts keep the frame count disabled.
    const int type = ComboBoxMediaType->currentIndex();
    const bool tileMap = type == int(TProjectType::ptTileMap);
    panelTileSettings->setVisible(tileMap);
    labelCanvasWidth->setText(
        createProjectDialog::qs(getText(tileMap ? "STRING_CONST.newProject.label.widthAsTiles"
                                                : "STRING_CONST.newProject.label.widthAsPixels")));
    labelCanvasHeight->setText(
        createProjectDialog::qs(getText(tileMap ? "STRING_CONST.newProject.label.heightAsTiles"
                                                : "STRING_CONST.newProject.label.heightAsPixels")));
    labelFrameCount->setText(
        createProjectDialog::qs(getText(tileMap ? "STRING_CONST.newProject.label.framesAsTileMaps"
                                                : "STRING_CONST.newProject.label.framesAsFrames")));
    btnUseBrushDimensions->setVisible(!tileMap);
    spinFrameCount->setEnabled(type != int(TProjectType::ptBitmapFont));
    // Resizing only when visible keeps the constructor and hidden states from fixing a size before
    // layout is final.
    if (isVisible()) adjustSize();
}

void TDlgCreateProject::comboboxColorPaletteChange() {
    // Choosing the file entry with no file yet opens the palette manager, which reloads the
    // palette itself, so returning avoids a second reload.
    if (comboboxColorPalette->currentIndex() == pcFile && FPresetData->paletteFile.empty()) {
        buttonOpenColorPaletteManagerClick();
        return;
    }
    reloadPalette();
}

// The current file is preselected in the manager. Only OK with a non-empty choice replaces folder
// and file name; the list then shows file or default, so cancelling with no file set moves it back
// to Default palette.
void TDlgCreateProject::buttonOpenColorPaletteManagerClick() {
    TDlgPaletteManagement dialog(this);
    if (!FPresetData->paletteFile.empty())
        dialog.selectedPaletteFile = TCreateProjectValues::paletteFilePath(*FPresetData).string();
    if (dialog.showModal() == mrOk && !dialog.selectedPaletteFile.empty()) {
        const std::filesystem::path chosen(dialog.selectedPaletteFile);
        FPresetData->paletteFolder = TCreateProjectValues::paletteFolderToStore(chosen);
        FPresetData->paletteFile = chosen.filename().string();
    }
    {
        const QSignalBlocker palette(comboboxColorPalette);
        comboboxColorPalette->setCurrentIndex(FPresetData->paletteFile.empty() ? pcDefault : pcFile);
    }
    reloadPalette();
}

// Every reload starts from the default palette and the source is copied over it, so the result
// never builds on a former reload.
void TDlgCreateProject::reloadPalette() {
    TProjectPreset& preset = *FPresetData;
    preset.paletteData = getDefaultPalette();
    comboboxColorPalette->setItemText(pcFile, FInitialPaletteComboboxFileLabel + QLatin1Char(' ') +
                                                  (preset.paletteFile.empty()
                                                       ? QStringLiteral("---")
                                                       : createProjectDialog::qs(preset.paletteFile)));
    const int choice = comboboxColorPalette->currentIndex();
    // The current project's palette is the root table of its active layer with frames; any missing
    // link keeps the default.
    if (choice == pcCurrentProject) {
        // Without a current project the default palette stays.
        if (TProject* current = getCurrentProject())
            if (TProjectLayer* layer = current->getLayerStack().getActiveLayerWithFrames())
                if (const TRGBTable8* table = layer->getFramePlanes()->getRootRGBTablePtr())
                    preset.paletteData = *table;
    } else if (choice == pcFile && !preset.paletteFile.empty()) {
        // A load error is shown in a popup and the dialog stays open with whatever palette data is
        // then held.
        const std::string error = TCreateProjectValues::loadPaletteFile(preset, preset.paletteData);
        if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
    const TChannelBitDepthSettings& bits = preset.channelBitDepthSettings;
    // Rebitting runs only when red, green or blue differ from 8 bits; alpha does not count. With
    // 5-6-5 the table is passed through rebitTableChannels with 5, 6 and 5. Because reloadPalette
    // always starts from source data, repeated changes do not reduce the colours twice.
    if (bits.redBits != 8 || bits.greenBits != 8 || bits.blueBits != 8)
        TColorProcessing::rebitTableChannels(preset.paletteData, bits.redBits, bits.greenBits, bits.blueBits);
    renderPaletteGrid();
}

void TDlgCreateProject::renderPaletteGrid() {
    // The preview is a 16 by 16 grid of the first 256 palette entries, row by row: entry 17 is row
    // 1, column 1.
    const int width = imagePalettePreview->width();
    const int height = imagePalettePreview->height();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Each axis has 17 edges; cell i spans from edge i to edge i+1, so the cells fill the preview
    // with no gaps even when its size is not a multiple of 16.
    const std::array<int32_t, 17> columns = TCreateProjectValues::paletteGridEdges(width);
    const std::array<int32_t, 17> rows = TCreateProjectValues::paletteGridEdges(height);
    {
        QPainter painter(&image);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column) {
                const TRGBTableEntry& entry = FPresetData->paletteData[size_t(row * 16 + column)];
                painter.fillRect(QRect(columns[size_t(column)], rows[size_t(row)],
                                       columns[size_t(column) + 1] - columns[size_t(column)],
                                       rows[size_t(row) + 1] - rows[size_t(row)]),
                                 createProjectDialog::colorOfEntry(entry));
            }
        // The border is drawn last, over the outer cells.
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, width - 1, height - 1);
    }
    imagePalettePreview->setPixmap(QPixmap::fromImage(image));
    // The swatches depend on palette colours, so they are repainted whenever the palette changes.
    showSwatches();
}

void TDlgCreateProject::showChannelBits() {
    const TChannelBitDepthSettings& bits = FPresetData->channelBitDepthSettings;
    // The text reads red-green-blue-alpha bits, for example 8-8-8-8.
    labelRGBAChannels->setText(QStringLiteral("%1-%2-%3-%4")
                                   .arg(bits.redBits)
                                   .arg(bits.greenBits)
                                   .arg(bits.blueBits)
                                   .arg(bits.alphaBits));
}

void TDlgCreateProject::showSwatches() {
    const TProjectPreset& preset = *FPresetData;
    // Indexes are masked to 0 to 255 so the palette lookup stays in the grid's range; an index of
    // 300 shows entry 44.
    const int transparent = preset.transparencyColorIndex & 0xFF;
    createProjectDialog::paintSwatch(
        shapeTransparentColorIndex,
        createProjectDialog::colorOfEntry(preset.paletteData[size_t(transparent)]),
        QString::number(transparent));
    // Index 4 is the free colour, shown without a number; all other modes show the palette entry
    // of the background index.
    if (ComboBoxBackground->currentIndex() == 4)
        createProjectDialog::paintSwatch(
            shapeBackgroundColor, createProjectDialog::colorOfPacked(preset.backgroundColor), QString());
    else
        createProjectDialog::paintSwatch(
            shapeBackgroundColor,
            createProjectDialog::colorOfEntry(preset.paletteData[size_t(preset.backgroundColorIndex & 0xFF)]),
            QString::number(preset.backgroundColorIndex & 0xFF));
}

void TDlgCreateProject::comboboxTransparencyChange() {
    // Only the palette-entry mode, index 1, needs the transparent swatch.
    shapeTransparentColorIndex->setVisible(comboboxTransparency->currentIndex() == 1);
}

void TDlgCreateProject::ComboBoxBackgroundChange() {
    const int index = ComboBoxBackground->currentIndex();
    // The swatch is shown for palette entry and free colour only; black and white use the nearest
    // palette entry and need no pick.
    shapeBackgroundColor->setVisible(index == 1 || index == 4);
    showSwatches();
}

// The picker works on a copy of the index; it is stored only when the pick is confirmed, and the
// swatch is repainted either way.
void TDlgCreateProject::pickTransparentColor() {
    int32_t index = FPresetData->transparencyColorIndex;
    if (TColorDialogUtil::selectColorPaletteEntry(FPresetData->paletteData, index,
                                                  shapeTransparentColorIndex))
        FPresetData->transparencyColorIndex = index;
    showSwatches();
}

void TDlgCreateProject::pickBackgroundColor() {
    if (ComboBoxBackground->currentIndex() == 4) {
        const uint32_t bgr = FPresetData->backgroundColor;
        // The stored colour is 0x00BBGGRR and the picker uses 0x00RRGGBB, so red and blue bytes
        // are swapped both ways: 0x00336699 becomes 0x00996633, and back again when the pick is
        // confirmed.
        uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        if (TColorDialogUtil::selectColor(rgb))
            FPresetData->backgroundColor = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    } else {
        int32_t index = FPresetData->backgroundColorIndex;
        if (TColorDialogUtil::selectColorPaletteEntry(FPresetData->paletteData, index, shapeBackgroundColor))
            FPresetData->backgroundColorIndex = index;
    }
    showSwatches();
}

// Without a current brush nothing changes. The frame count is copied even while its box is
// disabled for bitmap fonts.
void TDlgCreateProject::btnUseBrushDimensionsClick() {
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    spinCanvasWidth->setValue(brush->getWidth());
    spinCanvasHeight->setValue(brush->getHeight());
    spinFrameCount->setValue(brush->getFrameCount());
}

void TDlgCreateProject::btnOptionsClick() {
    TDlgProjectSettings dialog(this);
    // The pixel size lives in the preset but is edited in the settings dialog, so it is copied in
    // before and back out after OK.
    dialog.projectSettings.assign(FProjectSettings, false);
    dialog.projectSettings.setPixelSize(FPresetData->pixelSize);
    dialog.defaultSettingsMode = false;
    if (dialog.showModal() != mrOk) return;
    FProjectSettings.assign(dialog.projectSettings, false);
    FPresetData->pixelSize = FProjectSettings.getPixelSize();
}

void TDlgCreateProject::btnDefineRGBAChannelsClick() {
    TDlgColorChannels dialog(this);
    dialog.channelBitDepthSettings = FPresetData->channelBitDepthSettings;
    if (dialog.showModal() != mrOk) return;
    FPresetData->channelBitDepthSettings = dialog.channelBitDepthSettings;
    showChannelBits();
    // The palette is rebuilt so the new bit depths apply to the source colours and the preview.
    reloadPalette();
}

void TDlgCreateProject::btnEditColorConstraintsClick() {
    TDlgColorConstraintSettings dialog(this);
    // The palette is passed along for the constraint dialog; only OK copies the settings back.
    dialog.settings.assign(FPresetData->colorConstraints);
    dialog.rgbTable = FPresetData->paletteData;
    if (dialog.showModal() != mrOk) return;
    FPresetData->colorConstraints.assign(dialog.settings);
}

// The management dialog works on FProjectConfigurations itself, so the list is refilled even after
// Cancel. Only a preset returned with OK is selected and shown; otherwise fillPresetList has
// reapplied the current choice.
void TDlgCreateProject::btnSelectPresetClick() {
    TDlgProjectPresetManagement dialog(this);
    dialog.projectConfigurations = FProjectConfigurations.get();
    dialog.preselectedPreset = chosenPreset();
    const bool selected = dialog.showModal() == mrOk;
    TProjectPreset* preset = selected ? dialog.getSelectedPreset() : nullptr;
    fillPresetList();
    if (preset) {
        choosePreset(preset);
        showPresetData();
    }
}

void TDlgCreateProject::btnSaveAsPresetClick() {
    // A preset of its own id with the working preset and the controls; its
    // title is the project name.
    auto preset = std::make_unique<TProjectPreset>();
    // storeControlsInPreset copies the working preset before reading the controls, so the new
    // preset also gets palette, channels, constraints and pixel size.
    storeControlsInPreset(*preset);
    TDlgProjectPresetEdit dialog(this);
    dialog.getSelectedPreset().assign(*preset);
    // The new preset starts with empty notes.
    dialog.getSelectedPreset().notes.clear();
    if (dialog.showModal() != mrOk) return;
    preset->assign(dialog.getSelectedPreset());
    // The raw pointer is taken before the move so the new entry can be found in the refilled list.
    TProjectPreset* added = preset.get();
    FProjectConfigurations->addPreset(std::move(preset));
    FProjectConfigurations->sort();
    // A save error is shown, but the preset stays in the list for this dialog.
    const std::string error = FProjectConfigurations->savePresets();
    if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    fillPresetList();
    choosePreset(added);
    showPresetData();
}

void TDlgCreateProject::storeControlsInPreset(TProjectPreset& preset) {
    // Copying is skipped when the target is the working preset itself.
    if (&preset != FPresetData.get()) preset.assign(*FPresetData);
    // interpretText commits text typed into a spin box but not yet confirmed, so value() below
    // returns what the user sees.
    spinCanvasWidth->interpretText();
    spinCanvasHeight->interpretText();
    spinFrameCount->interpretText();
    spinTileWidth->interpretText();
    spinTileHeight->interpretText();
    preset.title = EditProjectName->text().toStdString();
    // A negative index, meaning no selection, is treated as 0 here and for background and
    // transparency below.
    preset.projectType =
        TProjectType(ComboBoxMediaType->currentIndex() < 0 ? 0 : ComboBoxMediaType->currentIndex());
    preset.canvasWidth = spinCanvasWidth->value();
    preset.canvasHeight = spinCanvasHeight->value();
    preset.frameCount = spinFrameCount->value();
    preset.tileWidth = spinTileWidth->value();
    preset.tileHeight = spinTileHeight->value();
    preset.tileMirrorX = checkBoxTileMirrorX->isChecked();
    preset.tileMirrorY = checkBoxTileMirrorY->isChecked();
    // Only the file mode keeps the palette file and folder in the preset.
    if (comboboxColorPalette->currentIndex() != pcFile) {
        preset.paletteFile.clear();
        preset.paletteFolder.clear();
    }
    const int background = ComboBoxBackground->currentIndex();
    preset.backgroundPresetMode = createProjectDialog::kBackgroundModes[background < 0 ? 0 : background];
    // The flag is set only when the bit depths differ from the default.
    preset.channelBitDepthDefined = !preset.channelBitDepthSettings.isDefault();
    const int transparency = comboboxTransparency->currentIndex();
    preset.transparencyPresetMode =
        createProjectDialog::kTransparencyModes[transparency < 0 ? 0 : transparency];
}

void TDlgCreateProject::OKBtnClick() {
    storeControlsInPreset(*FPresetData);
    // The project settings take the channel depths chosen in this dialog.
    FProjectSettings.setChannels(FPresetData->channelBitDepthSettings);
    // The values are remembered before the size check, so that a rejected
    // size is still there when the dialog opens again.
    {
        TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
        const TProjectPreset* chosen = chosenPreset();
        const std::string error =
            TCreateProjectValues::store(ini, *FPresetData, chosen ? chosen->id : std::string());
        if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
    // A rejected size shows an error and returns with the dialog still open.
    if (!TCreateProjectValues::isCanvasSizeAllowed(*FPresetData)) {
        showMessagePopup(getText("STRING_CONST.0186"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    TProjectManager* manager = getProjectManager();
    project =
        manager ? TCreateProjectValues::createProject(*manager, *FPresetData, FProjectSettings) : nullptr;
    // With no project manager or a failed creation, an error is shown and the dialog ends as
    // cancelled.
    if (project == nullptr) {
        showMessagePopup(getText("STRING_CONST.000D"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        setModalResult(mrCancel);
        return;
    }
    // The counter moves only after a successful creation, so the next default name gets the
    // following number.
    advanceUnnamedProjectCounter();
    setModalResult(mrOk);
}

} // namespace qv

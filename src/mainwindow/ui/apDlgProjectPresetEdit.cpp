/*
 * Edits one project preset, held in selectedPreset, through a form of tick boxes, each paired with
 * the values it governs. On the first real show, showPreset turns the preset into a
 * TPresetEditChoices record and setChoices loads it into the controls. After that, every tick or
 * type change reads the controls back through getChoices and lets
 * TProjectPresetEditing::optionStates decide which value controls are enabled. OK writes the
 * choices into the preset through storePreset. The palette file, channel depths, gradients,
 * constraints and swatch colours are different: they are written to selectedPreset as soon as
 * their own picker or sub-dialog accepts. reloadPalette and showSwatches redraw the palette bar
 * and swatches from the preset.
 */
#include "mainwindow/ui/apDlgProjectPresetEdit.h"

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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <filesystem>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/ui/apDlgChannelBitDepth.h"
#include "colourui/ui/apDlgColorConstraintSettings.h"
#include "colourui/ui/apDlgGradients.h"
#include "colourui/ui/apDlgPaletteManagement.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/fiFileAccessorManager.h"
#include "mainwindow/apNewProjectCommands.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apGradientCollection.h"
#include "projectfile/apProjectConfigurations.h"

namespace qv {

namespace presetEditDialog {

// Converts with QString::fromStdString, so the bytes are read as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A named check box owned by parent; the name is taken as Latin-1 text.
QCheckBox* tick(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Turning off autoDefault stops a focused button from becoming the one that Enter presses, so
// Enter stays on the default OK button.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The list entries of the mode lists, in list order.
constexpr TBackgroundPresetMode kEditBackgroundModes[] = {
    TBackgroundPresetMode::bpmNoBackground, TBackgroundPresetMode::bpmGivenIndex,
    TBackgroundPresetMode::bpmBlack, TBackgroundPresetMode::bpmWhite, TBackgroundPresetMode::bpmColor};
// Index i of comboboxTransparency stands for element i here (Automatic, Palette entry, Alpha
// transparency). setChoices and getChoices translate through this table and kEditBackgroundModes,
// so list items and table entries must be kept in the same order.
constexpr TTransparencyPresetMode kEditTransparencyModes[] = {TTransparencyPresetMode::tpmAutomatic,
                                                              TTransparencyPresetMode::tpmGivenIndex,
                                                              TTransparencyPresetMode::tpmAlpha};

// The text colour follows the swatch's lightness so the label stays readable. For example,
// QColor(0, 0, 128) has a lightness of (128 + 0) / 2 = 64, which is below 128, so the text is
// white.
void paintEditSwatch(QPushButton* swatch, const QColor& color, const QString& text) {
    swatch->setText(text);
    const QColor ink = color.lightness() < 128 ? Qt::white : Qt::black;
    swatch->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid black; }")
            .arg(color.name(), ink.name()));
}

// Looks up the item whose data, not whose text, equals value. When no item matches, for example
// because no writer is registered for that type id, the current selection is left as it is.
void selectByData(QComboBox* list, const std::string& value) {
    const int index = list->findData(qs(value));
    if (index >= 0) list->setCurrentIndex(index);
}

} // namespace presetEditDialog

// Builds every control, lays them out and wires their signals. selectedPreset starts as a fresh
// TProjectPreset and is read into the controls only on the first show, so whatever preset the
// dialog is to edit must be in place before then.
TDlgProjectPresetEdit::TDlgProjectPresetEdit(QWidget* owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      selectedPreset(std::make_unique<TProjectPreset>()) {
    setObjectName(QStringLiteral("DlgProjectPresetEdit"));
    setWindowTitle(QStringLiteral("Edit Project Preset"));
    setModal(true);
    setBorderStyle(TFormBorderStyle::bsDialog);

    auto* explanation = new QLabel(QStringLiteral("Tick only the options this preset is to set; options left "
                                                  "unticked stay as they are when the preset is chosen."),
                                   this);
    explanation->setWordWrap(true);
    labelBuiltInPresetWarning = new QLabel(
        QStringLiteral("This preset comes with the program: a program update may undo your changes. "
                       "Make a copy to keep them."),
        this);
    // Its visibility is set per preset in showPreset.
    labelBuiltInPresetWarning->setObjectName(QStringLiteral("labelBuiltInPresetWarning"));
    labelBuiltInPresetWarning->setWordWrap(true);
    labelBuiltInPresetWarning->setStyleSheet(
        QStringLiteral("QLabel { border: 2px solid red; padding: 4px; }"));
    editPresetName = new QLineEdit(this);
    editPresetName->setObjectName(QStringLiteral("editPresetName"));
    editPresetName->setPlaceholderText(QStringLiteral("Preset Name"));
    ComboBoxMediaType = new QComboBox(this);
    ComboBoxMediaType->setObjectName(QStringLiteral("ComboBoxMediaType"));
    // The item index is cast straight to TProjectType in the handlers, setChoices and getChoices,
    // so the items must follow the enum's order.
    ComboBoxMediaType->addItems(
        {QStringLiteral("Image or animation"), QStringLiteral("Tile map"), QStringLiteral("Bitmap font")});

    checkBoxCanvasSize = presetEditDialog::tick(this, "checkBoxCanvasSize", QStringLiteral("Canvas size"));
    spinCanvasWidth = createNamedSpinBox(this, "spinCanvasWidth", 1, 32768, 64);
    spinCanvasHeight = createNamedSpinBox(this, "spinCanvasHeight", 1, 32768, 64);
    // Shown only while the type is a tile map, where the canvas size counts tiles.
    lblTileSize = new QLabel(QStringLiteral("(in tiles)"), this);
    lblTileSize->setObjectName(QStringLiteral("lblTileSize"));
    checkBoxFrameCount = presetEditDialog::tick(this, "checkBoxFrameCount", QStringLiteral("Frames"));
    spinEditFrameCount = createNamedSpinBox(this, "spinEditFrameCount", 1, 9999, 1);
    checkBoxTileSize = presetEditDialog::tick(this, "checkBoxTileSize", QStringLiteral("Tile size"));
    spinTileWidth = createNamedSpinBox(this, "spinTileWidth", 4, 256, 16);
    spinTileHeight = createNamedSpinBox(this, "spinTileHeight", 4, 256, 16);
    checkBoxTileMirrorX =
        presetEditDialog::tick(this, "checkBoxTileMirrorX", QStringLiteral("Mirrored horizontally"));
    checkBoxTileMirrorY =
        presetEditDialog::tick(this, "checkBoxTileMirrorY", QStringLiteral("Mirrored vertically"));
    checkBoxColorPalette = presetEditDialog::tick(this, "checkBoxColorPalette", QStringLiteral("Palette"));
    comboboxColorPalette = new QComboBox(this);
    comboboxColorPalette->setObjectName(QStringLiteral("comboboxColorPalette"));
    // Kept so that reloadPalette can rebuild item 1's text with the file name appended.
    FInitialPaletteComboboxFileLabel = QStringLiteral("Palette file:");
    // Index 0 is the default palette and index 1 the palette file; the code tests for index 1
    // throughout.
    comboboxColorPalette->addItems({QStringLiteral("Default palette"), FInitialPaletteComboboxFileLabel});
    buttonOpenColorPaletteManager =
        presetEditDialog::button(this, "buttonOpenColorPaletteManager", QStringLiteral("..."));
    imagePalettePreview = new QLabel(this);
    imagePalettePreview->setObjectName(QStringLiteral("imagePalettePreview"));
    // reloadPalette draws an image of exactly this size.
    imagePalettePreview->setFixedSize(256, 16);
    checkBoxRGBAChannels =
        presetEditDialog::tick(this, "checkBoxRGBAChannels", QStringLiteral("RGBA channels"));
    labelRGBAChannels = new QLabel(this);
    labelRGBAChannels->setObjectName(QStringLiteral("labelRGBAChannels"));
    btnDefineRGBAChannels =
        presetEditDialog::button(this, "btnDefineRGBAChannels", QStringLiteral("Channels..."));
    checkBoxBackground = presetEditDialog::tick(this, "checkBoxBackground", QStringLiteral("Background"));
    ComboBoxBackground = new QComboBox(this);
    ComboBoxBackground->setObjectName(QStringLiteral("ComboBoxBackground"));
    // Same order as kEditBackgroundModes. Index 1 (palette entry) and index 4 (colour) are the
    // modes that show the swatch button.
    ComboBoxBackground->addItems({QStringLiteral("None"), QStringLiteral("Palette entry"),
                                  QStringLiteral("Black (nearest palette entry)"),
                                  QStringLiteral("White (nearest palette entry)"), QStringLiteral("Color")});
    // The swatch text and colours are filled in by showSwatches.
    shapeBackgroundColor = presetEditDialog::button(this, "shapeBackgroundColor", QString());
    shapeBackgroundColor->setFixedSize(56, 22);
    checkBoxTransparency =
        presetEditDialog::tick(this, "checkBoxTransparency", QStringLiteral("Transparency"));
    comboboxTransparency = new QComboBox(this);
    comboboxTransparency->setObjectName(QStringLiteral("comboboxTransparency"));
    comboboxTransparency->addItems(
        {QStringLiteral("Automatic"), QStringLiteral("Palette entry"), QStringLiteral("Alpha transparency")});
    shapeTransparentColorIndex = presetEditDialog::button(this, "shapeTransparentColorIndex", QString());
    shapeTransparentColorIndex->setFixedSize(56, 22);
    checkBoxDrawingGrid = presetEditDialog::tick(this, "checkBoxDrawingGrid", QStringLiteral("Drawing grid"));
    spinEditDrawingGridWidth = createNamedSpinBox(this, "spinEditDrawingGridWidth", 4, 64, 16);
    spinEditDrawingGridHeight = createNamedSpinBox(this, "spinEditDrawingGridHeight", 4, 64, 16);
    checkBoxShowDrawingGrid = presetEditDialog::tick(this, "checkBoxShowDrawingGrid", QStringLiteral("Show"));
    checkBoxLockGrid = presetEditDialog::tick(this, "checkBoxLockGrid", QStringLiteral("Lock grid"));
    spinEditLockGridWidth = createNamedSpinBox(this, "spinEditLockGridWidth", 4, 64, 16);
    spinEditLockGridHeight = createNamedSpinBox(this, "spinEditLockGridHeight", 4, 64, 16);
    checkBoxEnableLockGrid = presetEditDialog::tick(this, "checkBoxEnableLockGrid", QStringLiteral("Enable"));
    checkBoxImageFileType =
        presetEditDialog::tick(this, "checkBoxImageFileType", QStringLiteral("Image file type"));
    filterComboBoxImageFileType = new QComboBox(this);
    filterComboBoxImageFileType->setObjectName(QStringLiteral("filterComboBoxImageFileType"));
    checkBoxAnimationFileType =
        presetEditDialog::tick(this, "checkBoxAnimationFileType", QStringLiteral("Animation file type"));
    filterComboBoxAnimationFileType = new QComboBox(this);
    filterComboBoxAnimationFileType->setObjectName(QStringLiteral("filterComboBoxAnimationFileType"));
    // Each item's text is the writer's description and its data the writer's type id, which
    // selectByData and getChoices work with. Without a registry both lists stay empty, and
    // getChoices then reports both types as unticked.
    if (TFileAccessorManager* registry = getFileAccessorManager()) {
        for (TImageFileAccessor* writer : registry->imageWriteFileAccessors())
            filterComboBoxImageFileType->addItem(presetEditDialog::qs(writer->getFileBoxDescription()),
                                                 presetEditDialog::qs(writer->getFileTypeId()));
        for (TAnimationFileAccessor* writer : registry->animationWriteFileAccessors())
            filterComboBoxAnimationFileType->addItem(presetEditDialog::qs(writer->getFileBoxDescription()),
                                                     presetEditDialog::qs(writer->getFileTypeId()));
    }
    checkBoxPixelRatio = presetEditDialog::tick(this, "checkBoxPixelRatio", QStringLiteral("Pixel size"));
    spinEditPixelWidth = createNamedSpinBox(this, "spinEditPixelWidth", 1, 20, 1);
    spinEditPixelHeight = createNamedSpinBox(this, "spinEditPixelHeight", 1, 20, 1);
    checkBoxGradients = presetEditDialog::tick(this, "checkBoxGradients", QStringLiteral("Gradients"));
    btnEditGradients = presetEditDialog::button(this, "btnEditGradients", QStringLiteral("Gradients..."));
    checkBoxColorConstraints =
        presetEditDialog::tick(this, "checkBoxColorConstraints", QStringLiteral("Color constraints"));
    btnEditColorConstraints =
        presetEditDialog::button(this, "btnEditColorConstraints", QStringLiteral("Constraints..."));
    editNotes = new QPlainTextEdit(this);
    editNotes->setObjectName(QStringLiteral("editNotes"));
    editNotes->setFixedHeight(70);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = presetEditDialog::button(this, "CancelBtn", QStringLiteral("Cancel"));

    // Column 0 holds the tick boxes and labels, columns 1 to 4 the values; row is advanced on the
    // last widget of each row.
    auto* grid = new QGridLayout();
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), row, 0);
    grid->addWidget(editPresetName, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Type"), this), row, 0);
    grid->addWidget(ComboBoxMediaType, row++, 1, 1, 4);
    grid->addWidget(checkBoxCanvasSize, row, 0);
    grid->addWidget(spinCanvasWidth, row, 1);
    grid->addWidget(spinCanvasHeight, row, 2);
    grid->addWidget(lblTileSize, row++, 3);
    grid->addWidget(checkBoxFrameCount, row, 0);
    grid->addWidget(spinEditFrameCount, row++, 1);
    grid->addWidget(checkBoxTileSize, row, 0);
    grid->addWidget(spinTileWidth, row, 1);
    grid->addWidget(spinTileHeight, row, 2);
    grid->addWidget(checkBoxTileMirrorX, row, 3);
    grid->addWidget(checkBoxTileMirrorY, row++, 4);
    grid->addWidget(checkBoxColorPalette, row, 0);
    grid->addWidget(comboboxColorPalette, row, 1, 1, 3);
    grid->addWidget(buttonOpenColorPaletteManager, row++, 4);
    grid->addWidget(imagePalettePreview, row++, 1, 1, 4);
    grid->addWidget(checkBoxRGBAChannels, row, 0);
    grid->addWidget(labelRGBAChannels, row, 1);
    grid->addWidget(btnDefineRGBAChannels, row++, 2);
    grid->addWidget(checkBoxBackground, row, 0);
    grid->addWidget(ComboBoxBackground, row, 1, 1, 3);
    grid->addWidget(shapeBackgroundColor, row++, 4);
    grid->addWidget(checkBoxTransparency, row, 0);
    grid->addWidget(comboboxTransparency, row, 1, 1, 3);
    grid->addWidget(shapeTransparentColorIndex, row++, 4);
    grid->addWidget(checkBoxDrawingGrid, row, 0);
    grid->addWidget(spinEditDrawingGridWidth, row, 1);
    grid->addWidget(spinEditDrawingGridHeight, row, 2);
    grid->addWidget(checkBoxShowDrawingGrid, row++, 3);
    grid->addWidget(checkBoxLockGrid, row, 0);
    grid->addWidget(spinEditLockGridWidth, row, 1);
    grid->addWidget(spinEditLockGridHeight, row, 2);
    grid->addWidget(checkBoxEnableLockGrid, row++, 3);
    grid->addWidget(checkBoxImageFileType, row, 0);
    grid->addWidget(filterComboBoxImageFileType, row++, 1, 1, 4);
    grid->addWidget(checkBoxAnimationFileType, row, 0);
    grid->addWidget(filterComboBoxAnimationFileType, row++, 1, 1, 4);
    grid->addWidget(checkBoxPixelRatio, row, 0);
    grid->addWidget(spinEditPixelWidth, row, 1);
    grid->addWidget(spinEditPixelHeight, row++, 2);
    grid->addWidget(checkBoxGradients, row, 0);
    grid->addWidget(btnEditGradients, row++, 1);
    grid->addWidget(checkBoxColorConstraints, row, 0);
    grid->addWidget(btnEditColorConstraints, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Notes"), this), row, 0);
    grid->addWidget(editNotes, row++, 1, 1, 4);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* root = new QVBoxLayout(this);
    root->addWidget(explanation);
    root->addWidget(labelBuiltInPresetWarning);
    root->addLayout(grid);
    root->addLayout(buttons);

    // Any tick change recomputes which value controls are enabled.
    for (QCheckBox* box :
         {checkBoxCanvasSize, checkBoxFrameCount, checkBoxTileSize, checkBoxColorPalette,
          checkBoxRGBAChannels, checkBoxBackground, checkBoxTransparency, checkBoxDrawingGrid,
          checkBoxLockGrid, checkBoxImageFileType, checkBoxAnimationFileType, checkBoxPixelRatio,
          checkBoxGradients, checkBoxColorConstraints})
        connect(box, &QCheckBox::toggled, this, [this] { updateOptionStates(); });
    // Runs alongside the connection above, because reloadPalette reduces the palette to the
    // channel depths only while this box is ticked.
    connect(checkBoxRGBAChannels, &QCheckBox::toggled, this, [this] { reloadPalette(); });
    // The option states also depend on the type, so they are recomputed here as well as after a
    // tick change.
    connect(ComboBoxMediaType, &QComboBox::currentIndexChanged, this, [this] {
        lblTileSize->setVisible(ComboBoxMediaType->currentIndex() == int(TProjectType::ptTileMap));
        updateOptionStates();
    });
    // Choosing the file entry while the preset has no file yet opens the palette manager straight
    // away. That call resets the list to the default palette if nothing is picked.
    connect(comboboxColorPalette, &QComboBox::currentIndexChanged, this, [this] {
        if (comboboxColorPalette->currentIndex() == 1 && selectedPreset->paletteFile.empty())
            buttonOpenColorPaletteManagerClick();
        else
            reloadPalette();
    });
    connect(buttonOpenColorPaletteManager, &QPushButton::clicked, this,
            [this] { buttonOpenColorPaletteManagerClick(); });
    // The swatch shows a palette entry in mode 1 and a free colour in mode 4, so it is repainted
    // whenever the mode changes.
    connect(ComboBoxBackground, &QComboBox::currentIndexChanged, this, [this] {
        const int index = ComboBoxBackground->currentIndex();
        shapeBackgroundColor->setVisible(index == 1 || index == 4);
        showSwatches();
    });
    // Only the palette-entry mode uses a transparent index, so only it shows the swatch.
    connect(comboboxTransparency, &QComboBox::currentIndexChanged, this,
            [this] { shapeTransparentColorIndex->setVisible(comboboxTransparency->currentIndex() == 1); });
    connect(shapeBackgroundColor, &QPushButton::clicked, this, [this] { pickBackgroundColor(); });
    connect(shapeTransparentColorIndex, &QPushButton::clicked, this, [this] { pickTransparentColor(); });
    // Caps the notes at kMaxNotesLength. The blocker keeps setPlainText from running this handler
    // again, and the cursor is moved back to the end so typing carries on after the kept text.
    connect(editNotes, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = editNotes->toPlainText();
        if (text.size() > kMaxNotesLength) {
            const QSignalBlocker blocker(editNotes);
            editNotes->setPlainText(text.left(kMaxNotesLength));
            editNotes->moveCursor(QTextCursor::End);
        }
    });
    // The controls are written into the preset before the dialog closes; Cancel only closes it.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        storePreset();
        setModalResult(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // The sub-dialog works on a copy of the depths, which is written back only on OK, and then the
    // palette is redone with the new depths.
    connect(btnDefineRGBAChannels, &QPushButton::clicked, this, [this] {
        TDlgColorChannels dialog(this);
        dialog.channelBitDepthSettings = selectedPreset->channelBitDepthSettings;
        if (dialog.showModal() != mrOk) return;
        selectedPreset->channelBitDepthSettings = dialog.channelBitDepthSettings;
        reloadPalette();
    });
    // The preset's palette is handed over together with the constraints; the constraints are
    // assigned back only on OK.
    connect(btnEditColorConstraints, &QPushButton::clicked, this, [this] {
        TDlgColorConstraintSettings dialog(this);
        dialog.settings.assign(selectedPreset->colorConstraints);
        dialog.rgbTable = selectedPreset->paletteData;
        if (dialog.showModal() == mrOk) selectedPreset->colorConstraints.assign(dialog.settings);
    });
    connect(btnEditGradients, &QPushButton::clicked, this, [this] {
        // The preset's own gradients, edited in place and recorded nowhere.
        selectedPreset->gradients.updateGradients(selectedPreset->paletteData);
        TDlgGradients dialog(this, selectedPreset->gradients, selectedPreset->paletteData, nullptr);
        dialog.showModal();
    });

    // Called last, once every control and connection exists.
    TBaseForm::FormCreate();
}

TDlgProjectPresetEdit::~TDlgProjectPresetEdit() = default;

// Spontaneous show events, which come from the window system, are skipped. FShown makes sure the
// preset is loaded and the dialog positioned only once, so showing it again does not overwrite
// edits already made.
void TDlgProjectPresetEdit::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    if (event->spontaneous() || FShown) return;
    FShown = true;
    showPreset();
    const TPoint position = getDefaultPosition();
    move(position.x, position.y);
}

// Signals from the four lists are blocked while they are filled. Otherwise the palette list could
// open the palette manager, and the background list could repaint swatches before the palette is
// loaded. Tick boxes are not blocked: each setChecked may run updateOptionStates on half-filled
// controls, and the RGBA tick may run reloadPalette. showPreset runs both again once filling is
// done.
void TDlgProjectPresetEdit::setChoices(const TPresetEditChoices& c) {
    const QSignalBlocker type(ComboBoxMediaType);
    const QSignalBlocker palette(comboboxColorPalette);
    const QSignalBlocker background(ComboBoxBackground);
    const QSignalBlocker transparency(comboboxTransparency);
    editPresetName->setText(presetEditDialog::qs(c.title));
    ComboBoxMediaType->setCurrentIndex(int(c.projectType));
    // Done here because the type list's signal is blocked.
    lblTileSize->setVisible(c.projectType == TProjectType::ptTileMap);
    checkBoxCanvasSize->setChecked(c.canvasTicked);
    spinCanvasWidth->setValue(c.canvasWidth);
    spinCanvasHeight->setValue(c.canvasHeight);
    checkBoxFrameCount->setChecked(c.frameTicked);
    spinEditFrameCount->setValue(c.frameCount);
    checkBoxTileSize->setChecked(c.tileTicked);
    spinTileWidth->setValue(c.tileWidth);
    spinTileHeight->setValue(c.tileHeight);
    checkBoxTileMirrorX->setChecked(c.tileMirrorX);
    checkBoxTileMirrorY->setChecked(c.tileMirrorY);
    checkBoxColorPalette->setChecked(c.paletteTicked);
    comboboxColorPalette->setCurrentIndex(c.paletteFileChosen ? 1 : 0);
    checkBoxRGBAChannels->setChecked(c.channelsTicked);
    checkBoxBackground->setChecked(c.backgroundTicked);
    // 5 is the length of kEditBackgroundModes. A mode not found in the table leaves the list's
    // index unchanged.
    for (int i = 0; i < 5; ++i)
        if (presetEditDialog::kEditBackgroundModes[i] == c.backgroundMode)
            ComboBoxBackground->setCurrentIndex(i);
    // Same visibility rule as the background list's handler.
    shapeBackgroundColor->setVisible(ComboBoxBackground->currentIndex() == 1 ||
                                     ComboBoxBackground->currentIndex() == 4);
    checkBoxTransparency->setChecked(c.transparencyTicked);
    // 3 is the length of kEditTransparencyModes.
    for (int i = 0; i < 3; ++i)
        if (presetEditDialog::kEditTransparencyModes[i] == c.transparencyMode)
            comboboxTransparency->setCurrentIndex(i);
    shapeTransparentColorIndex->setVisible(comboboxTransparency->currentIndex() == 1);
    checkBoxDrawingGrid->setChecked(c.drawingGridTicked);
    spinEditDrawingGridWidth->setValue(c.drawingGridWidth);
    spinEditDrawingGridHeight->setValue(c.drawingGridHeight);
    checkBoxShowDrawingGrid->setChecked(c.showDrawingGrid);
    checkBoxLockGrid->setChecked(c.lockGridTicked);
    spinEditLockGridWidth->setValue(c.lockGridWidth);
    spinEditLockGridHeight->setValue(c.lockGridHeight);
    checkBoxEnableLockGrid->setChecked(c.enableLockGrid);
    checkBoxImageFileType->setChecked(c.imageFileTypeTicked);
    presetEditDialog::selectByData(filterComboBoxImageFileType, c.imageFileType);
    checkBoxAnimationFileType->setChecked(c.animationFileTypeTicked);
    presetEditDialog::selectByData(filterComboBoxAnimationFileType, c.animationFileType);
    checkBoxPixelRatio->setChecked(c.pixelSizeTicked);
    spinEditPixelWidth->setValue(c.pixelWidth);
    spinEditPixelHeight->setValue(c.pixelHeight);
    // Line breaks are kept as CR in presets.
    QString notes = presetEditDialog::qs(c.notes);
    // For example, "a\rb" is shown as two lines, "a" and "b".
    notes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    editNotes->setPlainText(notes);
    checkBoxGradients->setChecked(c.gradientsTicked);
    checkBoxColorConstraints->setChecked(c.colorConstraintsTicked);
}

// interpretText commits text that was typed into a spin box but not yet accepted, so that value()
// returns it. A list with no selection gives index -1, which is clamped to 0 before being used as
// a type or table index.
TPresetEditChoices TDlgProjectPresetEdit::getChoices() const {
    for (QSpinBox* box : findChildren<QSpinBox*>())
        box->interpretText();
    TPresetEditChoices c;
    c.title = editPresetName->text().toStdString();
    c.projectType = TProjectType(std::max(0, ComboBoxMediaType->currentIndex()));
    c.canvasTicked = checkBoxCanvasSize->isChecked();
    c.canvasWidth = spinCanvasWidth->value();
    c.canvasHeight = spinCanvasHeight->value();
    c.frameTicked = checkBoxFrameCount->isChecked();
    c.frameCount = spinEditFrameCount->value();
    c.tileTicked = checkBoxTileSize->isChecked();
    c.tileWidth = spinTileWidth->value();
    c.tileHeight = spinTileHeight->value();
    c.tileMirrorX = checkBoxTileMirrorX->isChecked();
    c.tileMirrorY = checkBoxTileMirrorY->isChecked();
    c.paletteTicked = checkBoxColorPalette->isChecked();
    c.paletteFileChosen = comboboxColorPalette->currentIndex() == 1;
    c.channelsTicked = checkBoxRGBAChannels->isChecked();
    c.backgroundTicked = checkBoxBackground->isChecked();
    // An empty list clamps to index 0, which is bpmNoBackground.
    c.backgroundMode =
        presetEditDialog::kEditBackgroundModes[std::max(0, ComboBoxBackground->currentIndex())];
    c.transparencyTicked = checkBoxTransparency->isChecked();
    c.transparencyMode =
        presetEditDialog::kEditTransparencyModes[std::max(0, comboboxTransparency->currentIndex())];
    c.drawingGridTicked = checkBoxDrawingGrid->isChecked();
    c.drawingGridWidth = spinEditDrawingGridWidth->value();
    c.drawingGridHeight = spinEditDrawingGridHeight->value();
    c.showDrawingGrid = checkBoxShowDrawingGrid->isChecked();
    c.lockGridTicked = checkBoxLockGrid->isChecked();
    c.lockGridWidth = spinEditLockGridWidth->value();
    c.lockGridHeight = spinEditLockGridHeight->value();
    c.enableLockGrid = checkBoxEnableLockGrid->isChecked();
    // A ticked type without a chosen writer stores no type.
    c.imageFileTypeTicked =
        checkBoxImageFileType->isChecked() && filterComboBoxImageFileType->currentIndex() >= 0;
    // With no current item, currentData is an invalid QVariant, which gives an empty string.
    c.imageFileType = filterComboBoxImageFileType->currentData().toString().toStdString();
    c.animationFileTypeTicked =
        checkBoxAnimationFileType->isChecked() && filterComboBoxAnimationFileType->currentIndex() >= 0;
    c.animationFileType = filterComboBoxAnimationFileType->currentData().toString().toStdString();
    c.pixelSizeTicked = checkBoxPixelRatio->isChecked();
    c.pixelWidth = spinEditPixelWidth->value();
    c.pixelHeight = spinEditPixelHeight->value();
    // Cut to kMaxNotesLength again in case the text was set without the notes handler.
    c.notes = editNotes->toPlainText().left(kMaxNotesLength).toStdString();
    c.gradientsTicked = checkBoxGradients->isChecked();
    c.colorConstraintsTicked = checkBoxColorConstraints->isChecked();
    return c;
}

// The order matters. setChoices must run first, because reloadPalette reads the palette list index
// and the RGBA tick, and updateOptionStates reads every control.
void TDlgProjectPresetEdit::showPreset() {
    labelBuiltInPresetWarning->setVisible(selectedPreset->isBuiltIn());
    TPresetEditChoices choices = TProjectPresetEditing::showPreset(*selectedPreset);
    // The type lists start at their usual writers.
    if (!choices.imageFileTypeTicked) choices.imageFileType = "png";
    // Used only for an unticked type, so a ticked type keeps its stored id.
    if (!choices.animationFileTypeTicked) choices.animationFileType = "flc";
    setChoices(choices);
    reloadPalette();
    updateOptionStates();
}

// Only the values held in TPresetEditChoices are written here. Palette, channel, gradient,
// constraint and swatch edits are already in selectedPreset.
void TDlgProjectPresetEdit::storePreset() {
    TProjectPresetEditing::storePreset(getChoices(), *selectedPreset);
}

// Recomputed from the current controls on every call; no state is kept between calls.
void TDlgProjectPresetEdit::updateOptionStates() {
    const TPresetEditOptionStates s = TProjectPresetEditing::optionStates(getChoices());
    checkBoxFrameCount->setEnabled(s.frameBox);
    checkBoxTileSize->setEnabled(s.tileBox);
    spinCanvasWidth->setEnabled(s.canvasValues);
    spinCanvasHeight->setEnabled(s.canvasValues);
    spinEditFrameCount->setEnabled(s.frameValues);
    // The tile values include both mirror boxes, so they follow the tile option together.
    for (QWidget* w : std::initializer_list<QWidget*>{spinTileWidth, spinTileHeight, checkBoxTileMirrorX,
                                                      checkBoxTileMirrorY})
        w->setEnabled(s.tileValues);
    comboboxColorPalette->setEnabled(s.paletteValues);
    buttonOpenColorPaletteManager->setEnabled(s.paletteValues);
    labelRGBAChannels->setEnabled(s.channelValues);
    btnDefineRGBAChannels->setEnabled(s.channelValues);
    btnEditColorConstraints->setEnabled(s.colorConstraintValues);
    btnEditGradients->setEnabled(s.gradientValues);
    ComboBoxBackground->setEnabled(s.backgroundValues);
    shapeBackgroundColor->setEnabled(s.backgroundValues);
    comboboxTransparency->setEnabled(s.transparencyValues);
    shapeTransparentColorIndex->setEnabled(s.transparencyValues);
    spinEditDrawingGridWidth->setEnabled(s.drawingGridValues);
    spinEditDrawingGridHeight->setEnabled(s.drawingGridValues);
    spinEditLockGridWidth->setEnabled(s.lockGridValues);
    spinEditLockGridHeight->setEnabled(s.lockGridValues);
    filterComboBoxImageFileType->setEnabled(s.imageFileTypeValues);
    filterComboBoxAnimationFileType->setEnabled(s.animationFileTypeValues);
    spinEditPixelWidth->setEnabled(s.pixelSizeValues);
    spinEditPixelHeight->setEnabled(s.pixelSizeValues);
}

// The manager opens at the preset's current palette path. On OK with a file, the folder is stored
// in the form paletteFolderToStore gives and the file by name only.
void TDlgProjectPresetEdit::buttonOpenColorPaletteManagerClick() {
    TDlgPaletteManagement dialog(this);
    dialog.selectedPaletteFile = TCreateProjectValues::paletteFilePath(*selectedPreset).string();
    if (dialog.showModal() == mrOk && !dialog.selectedPaletteFile.empty()) {
        const std::filesystem::path chosen(dialog.selectedPaletteFile);
        selectedPreset->paletteFolder = TCreateProjectValues::paletteFolderToStore(chosen);
        selectedPreset->paletteFile = chosen.filename().string();
    }
    {
        // The list shows the file entry only if the preset has a file, so a first pick that is
        // cancelled falls back to the default palette. The blocker stops the list handler from
        // opening the manager again.
        const QSignalBlocker palette(comboboxColorPalette);
        comboboxColorPalette->setCurrentIndex(selectedPreset->paletteFile.empty() ? 0 : 1);
    }
    reloadPalette();
}

// Always starts over from the default palette, so a file that is no longer chosen, or a channel
// tick that was removed, leaves nothing behind. Item 1 reads, for example, "Palette file: ---"
// when the preset has no file, and otherwise shows the file name after the label.
void TDlgProjectPresetEdit::reloadPalette() {
    TProjectPreset& preset = *selectedPreset;
    preset.paletteData = getDefaultPalette();
    comboboxColorPalette->setItemText(
        1,
        FInitialPaletteComboboxFileLabel + QLatin1Char(' ') +
            (preset.paletteFile.empty() ? QStringLiteral("---") : presetEditDialog::qs(preset.paletteFile)));
    if (comboboxColorPalette->currentIndex() == 1 && !preset.paletteFile.empty()) {
        const std::string error = TCreateProjectValues::loadPaletteFile(preset, preset.paletteData);
        // A load error is reported in a popup and the preview is still drawn.
        if (!error.empty()) showMessagePopup(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
    // Only red, green and blue are reduced here; the alpha depth is shown in the label but not
    // applied to the table.
    if (checkBoxRGBAChannels->isChecked())
        TColorProcessing::rebitTableChannels(preset.paletteData, preset.channelBitDepthSettings.redBits,
                                             preset.channelBitDepthSettings.greenBits,
                                             preset.channelBitDepthSettings.blueBits);
    const TChannelBitDepthSettings& bits = preset.channelBitDepthSettings;
    // For example, depths of 5, 6, 5 and 0 read "5-6-5-0".
    labelRGBAChannels->setText(QStringLiteral("%1-%2-%3-%4")
                                   .arg(bits.redBits)
                                   .arg(bits.greenBits)
                                   .arg(bits.blueBits)
                                   .arg(bits.alphaBits));
    // The palette as a bar of 256 slots.
    const int width = imagePalettePreview->width();
    const int height = imagePalettePreview->height();
    QImage image(width, height, QImage::Format_RGB32);
    // Pixels that no slot covers keep the window colour.
    image.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&image);
        // Seventeen edges bound 16 groups of 16 entries, and each entry takes its share of its
        // group. With edges 0 and 16, entry 3 gets left 16*3/16 = 3 and right 16*4/16 = 4. With
        // edges 0 and 10, entry 0 gets right 10*1/16 = 0, and the max below still draws it 1 pixel
        // wide.
        const std::array<int32_t, 17> edges = TCreateProjectValues::paletteGridEdges(width);
        for (int i = 0; i < 256; ++i) {
            const int left =
                edges[size_t(i / 16)] + (edges[size_t(i / 16) + 1] - edges[size_t(i / 16)]) * (i % 16) / 16;
            const int right = edges[size_t(i / 16)] +
                              (edges[size_t(i / 16) + 1] - edges[size_t(i / 16)]) * (i % 16 + 1) / 16;
            const TRGBTableEntry& e = preset.paletteData[size_t(i)];
            painter.fillRect(QRect(left, 0, std::max(1, right - left), height),
                             QColor(e.red, e.green, e.blue));
        }
    }
    imagePalettePreview->setPixmap(QPixmap::fromImage(image));
    showSwatches();
}

// Both indices are masked to 0..255 before indexing the palette; for example, 300 & 0xFF is 44.
// The transparent swatch is painted even while its button is hidden.
void TDlgProjectPresetEdit::showSwatches() {
    const TProjectPreset& preset = *selectedPreset;
    const TRGBTableEntry& t = preset.paletteData[size_t(preset.transparencyColorIndex & 0xFF)];
    presetEditDialog::paintEditSwatch(shapeTransparentColorIndex, QColor(t.red, t.green, t.blue),
                                      QString::number(preset.transparencyColorIndex & 0xFF));
    if (ComboBoxBackground->currentIndex() == 4) {
        // The colour is stored with red in the low byte: 0x0000FF is pure red.
        const uint32_t bgr = preset.backgroundColor;
        presetEditDialog::paintEditSwatch(
            shapeBackgroundColor, QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)),
            QString());
    } else {
        const TRGBTableEntry& b = preset.paletteData[size_t(preset.backgroundColorIndex & 0xFF)];
        presetEditDialog::paintEditSwatch(shapeBackgroundColor, QColor(b.red, b.green, b.blue),
                                          QString::number(preset.backgroundColorIndex & 0xFF));
    }
}

// In colour mode, the stored value with red in the low byte is swapped into the RGB order that
// selectColor takes, then swapped back. For example, 0x00336699 becomes 0x00996633. In the other
// modes a palette entry is picked instead. The preset changes only when the picker returns true.
void TDlgProjectPresetEdit::pickBackgroundColor() {
    TProjectPreset& preset = *selectedPreset;
    if (ComboBoxBackground->currentIndex() == 4) {
        const uint32_t bgr = preset.backgroundColor;
        uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        if (TColorDialogUtil::selectColor(rgb))
            preset.backgroundColor = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    } else {
        int32_t index = preset.backgroundColorIndex;
        if (TColorDialogUtil::selectColorPaletteEntry(preset.paletteData, index, shapeBackgroundColor))
            preset.backgroundColorIndex = index;
    }
    showSwatches();
}

// The preset's index changes only when the picker returns true; the swatch is repainted either
// way.
void TDlgProjectPresetEdit::pickTransparentColor() {
    int32_t index = selectedPreset->transparencyColorIndex;
    if (TColorDialogUtil::selectColorPaletteEntry(selectedPreset->paletteData, index,
                                                  shapeTransparentColorIndex))
        selectedPreset->transparencyColorIndex = index;
    showSwatches();
}

} // namespace qv

/*
 * Builds the settings panes of the layer effects editor, one QFrame subclass per effect renderer
 * kind, each writing its edits straight into the renderer it was given. The base pane holds two
 * shared check boxes, a grid that each subclass fills with its own rows, and a 50 ms timer that
 * gathers redraw requests. A pane is constructed (widgets, layout, signal connections), then
 * initialize receives a renderer, casts it to the concrete kind and loads its values with signals
 * blocked, so loading writes nothing back. After that every user edit runs a lambda that sets one
 * renderer field and calls updateProjectViews, which restarts the timer; on timeout every view of
 * the current project is redrawn. createSettingsFrame picks the pane class from the renderer's
 * dynamic type and returns null for any other kind.
 */
#include "canvas/ui/laFrameEffectRendererOptions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/laLayerEffectRenderer.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "colourui/ui/apDlgPaletteManagement.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"

namespace qv {

namespace {

// The spin box is a child of parent, so Qt deletes it with the pane; values set outside the range
// are clamped by QSpinBox.
QSpinBox* makeSpinEdit(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(minimum, maximum);
    return edit;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Red, word-wrapped and hidden; a pane's initialize shows it only when its condition holds for the
// current renderer.
QLabel* makeWarning(QWidget* parent, const char* name, const QString& text) {
    QLabel* label = makeLabel(parent, name, text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #B00000;"));
    label->hide();
    return label;
}

// QLabel has no click signal, so the filter object (the pane itself) receives the swatch's events
// and treats a mouse release as a click.
QLabel* makeSwatch(QWidget* parent, const char* name, QObject* filter) {
    QLabel* swatch = makeLabel(parent, name, QString());
    swatch->setFixedSize(16, 16);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->installEventFilter(filter);
    return swatch;
}

// Sliders are paired with spin boxes of the same or a wider range; the pairing code keeps the two
// in step by hand.
QSlider* makeTracker(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* tracker = new QSlider(Qt::Horizontal, parent);
    tracker->setObjectName(QString::fromLatin1(name));
    tracker->setRange(minimum, maximum);
    return tracker;
}

// Blocking keeps initialize from firing currentIndexChanged, whose handlers would write the
// displayed value back into the renderer and schedule a redraw.
void setComboIndexSilently(QComboBox* box, int index) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

// The colour table of frame 1 of the layer's indexed plane; null without one.
const TRGBTable8* firstFrameTable(const TLayerEffectRenderer* renderer) {
    const TProjectLayer* layer = renderer ? renderer->getLayer() : nullptr;
    const TFramePlanes* planes = layer ? layer->getFramePlanes() : nullptr;
    // Frame 1 is only requested once the plane holds at least one frame; a layer without planes or
    // frames gives a null table.
    const TFrame* frame = planes && planes->getFrameCount() >= 1
                              ? planes->getFrame(TFrameContainerType::fctIndexedColor, 1)
                              : nullptr;
    return frame ? frame->getRgbTablePtr() : nullptr;
}

// Opens the palette pop-up under the swatch; the clicked index, or -1.
int32_t pickPaletteIndex(QWidget* swatch, const TRGBTable8* table) {
    // With no table the pop-up keeps whatever palette it starts with; with one, the palette is
    // copied in before showing.
    TDlgBasicColorPalette popup(swatch);
    if (table) popup.palette = *table;
    // The pop-up opens with its top-left corner at the swatch's bottom-left corner, in screen
    // coordinates.
    popup.move(swatch->mapToGlobal(QPoint(0, swatch->height())));
    return popup.showModal() == mrOk ? popup.colorIndex : -1;
}

// A saved project shows only the last path element, e.g. "/work/levels/a.prj" gives "a.prj"; an
// unsaved one with integerId 7 gives "Unsaved project 7".
QString projectDisplayName(const TProject& project) {
    if (!project.getFileName().empty())
        return QString::fromStdString(std::filesystem::path(project.getFileName()).filename().string());
    return QStringLiteral("Unsaved project %1").arg(project.integerId);
}

// Combo items carry object pointers stored as quintptr in their item data; a negative index gives
// null, and so does the 0 stored for an unopened project's placeholder item.
template <typename T> T* itemObject(const QComboBox* box, int index) {
    return index < 0 ? nullptr : reinterpret_cast<T*>(box->itemData(index).value<quintptr>());
}

} // namespace

// --- Base pane ---

TFrameEffectRendererOptions::TFrameEffectRendererOptions(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameEffectRendererOptions"));
    setMinimumSize(230, 82);
    setMaximumSize(380, 350);
    CheckBoxRenderOnFlattening = new QCheckBox(QStringLiteral("Apply when flattening and exporting"), this);
    CheckBoxRenderOnFlattening->setObjectName(QStringLiteral("CheckBoxRenderOnFlattening"));
    CheckBoxTopLevel = new QCheckBox(QStringLiteral("Draw above the layer"), this);
    CheckBoxTopLevel->setObjectName(QStringLiteral("CheckBoxTopLevel"));
    // The timer is not single-shot: its timeout handler stops it, so one burst of edits produces
    // one redraw.
    updateTimer = new QTimer(this);
    updateTimer->setObjectName(QStringLiteral("updateTimer"));
    updateTimer->setInterval(50);
    // Subclasses put labels in column 0 and editors in columns 1 and 2; column 1 takes the spare
    // width.
    FGrid = new QGridLayout;
    FGrid->setColumnStretch(1, 1);
    // The grid sits above the two shared check boxes; the trailing stretch keeps everything at the
    // top when the pane is taller than its content.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FGrid);
    layout->addWidget(CheckBoxTopLevel);
    layout->addWidget(CheckBoxRenderOnFlattening);
    layout->addStretch(1);

    connect(updateTimer, &QTimer::timeout, this, [this] {
        updateTimer->stop();
        // Without a current project there is nothing to redraw, and a null drawing framework is
        // also skipped.
        if (getCurrentProject() != nullptr)
            if (TDrawingFramework* framework = getDrawingFramework())
                framework->updateViews(TViewUpdateMode::vumAll);
    });
    // clicked fires only for user clicks, not for setCheckBoxCheckedSilently, so loading a
    // renderer never writes back through this handler.
    connect(CheckBoxTopLevel, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FEffectRenderer) return;
        FEffectRenderer->setTopLevel(checked);
        updateProjectViews();
    });
    connect(CheckBoxRenderOnFlattening, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FEffectRenderer) return;
        FEffectRenderer->setRenderOnFlatten(checked);
        updateProjectViews();
    });
}

TFrameEffectRendererOptions::~TFrameEffectRendererOptions() = default;

// The renderer is not owned by the pane. A null pointer leaves the check boxes as they were, and
// subclasses call this first and then cast the same pointer for their own fields.
void TFrameEffectRendererOptions::initialize(TLayerEffectRenderer* effectRenderer) {
    FEffectRenderer = effectRenderer;
    if (!FEffectRenderer) return;
    setCheckBoxCheckedSilently(CheckBoxTopLevel, FEffectRenderer->isTopLevel());
    setCheckBoxCheckedSilently(CheckBoxRenderOnFlattening, FEffectRenderer->isRenderOnFlatten());
}

// start() restarts a running timer, so while a slider is being dragged the redraw waits until 50
// ms after the last change.
void TFrameEffectRendererOptions::updateProjectViews() {
    updateTimer->start();
}

// --- Stroke ---

TFrameStrokeEffectOptions::TFrameStrokeEffectOptions(QWidget* parent) : TFrameEffectRendererOptions(parent) {
    setObjectName(QStringLiteral("FrameStrokeEffectOptions"));
    // Slider and spin box share the range 1..32, so mirroring one into the other never clamps.
    sizeTracker = makeTracker(this, "sizeTracker", 1, 32);
    spinEditSize = makeSpinEdit(this, "spinEditSize", 1, 32);
    shapeStrokeColor = makeSwatch(this, "shapeStrokeColor", this);
    labelStrokeColorIndex = makeLabel(this, "labelStrokeColorIndex", QStringLiteral("1"));
    comboBoxMode = new QComboBox(this);
    comboBoxMode->setObjectName(QStringLiteral("comboBoxMode"));
    // Index 0 is Outline and 1 is Border; the handler below and initialize both rely on this
    // order.
    comboBoxMode->addItems({QStringLiteral("Outline"), QStringLiteral("Border")});
    LabelAlphaTreshold = makeLabel(this, "LabelAlphaTreshold", QStringLiteral("Alpha threshold (%):"));
    // The spin box starts at 1 while the slider below starts at 0, so moving the slider to 0
    // leaves the spin box at 1.
    spinEditAlphaTreshold = makeSpinEdit(this, "spinEditAlphaTreshold", 1, 100);
    alphaTresholdTracker = makeTracker(this, "alphaTresholdTracker", 0, 100);
    spinEditOffsetX = makeSpinEdit(this, "spinEditOffsetX", -100, 100);
    spinEditOffsetY = makeSpinEdit(this, "spinEditOffsetY", -100, 100);
    lableMixedPalettesWarning =
        makeWarning(this, "lableMixedPalettesWarning",
                    QStringLiteral("The frames of this layer have different palettes."));
    LabelFrameTooLargeWarning = makeWarning(this, "LabelFrameTooLargeWarning",
                                            QStringLiteral("The frames are too large for a stroke."));
    labelLayerNotTransparentWarning = makeWarning(this, "labelLayerNotTransparentWarning",
                                                  QStringLiteral("The layer has no transparent color."));

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(shapeStrokeColor);
    colorRow->addWidget(labelStrokeColorIndex);
    colorRow->addStretch(1);
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(spinEditOffsetX);
    offsetRow->addWidget(spinEditOffsetY);
    offsetRow->addStretch(1);
    int row = 0;
    FGrid->addWidget(makeLabel(this, "labelSize", QStringLiteral("Size:")), row, 0);
    FGrid->addWidget(sizeTracker, row, 1);
    FGrid->addWidget(spinEditSize, row++, 2);
    FGrid->addWidget(makeLabel(this, "labelColor", QStringLiteral("Color:")), row, 0);
    FGrid->addLayout(colorRow, row++, 1, 1, 2);
    FGrid->addWidget(makeLabel(this, "labelMode", QStringLiteral("Mode:")), row, 0);
    FGrid->addWidget(comboBoxMode, row++, 1, 1, 2);
    FGrid->addWidget(LabelAlphaTreshold, row, 0);
    FGrid->addWidget(alphaTresholdTracker, row, 1);
    FGrid->addWidget(spinEditAlphaTreshold, row++, 2);
    FGrid->addWidget(makeLabel(this, "labelOffset", QStringLiteral("Offset:")), row, 0);
    FGrid->addLayout(offsetRow, row++, 1, 1, 2);
    FGrid->addWidget(lableMixedPalettesWarning, row++, 0, 1, 3);
    FGrid->addWidget(LabelFrameTooLargeWarning, row++, 0, 1, 3);
    FGrid->addWidget(labelLayerNotTransparentWarning, row++, 0, 1, 3);

    // Shared by slider and spin box: whichever one changed, both are set silently so the other's
    // signal does not run this again. Example: typing 5 moves the slider to 5 and sets
    // FStroke->size to 5 with one redraw request.
    auto setSize = [this](int value) {
        setTrackBarPositionSilently(sizeTracker, value);
        setSpinEditValueSilently(spinEditSize, value);
        if (!FStroke) return;
        FStroke->size = value;
        updateProjectViews();
    };
    connect(sizeTracker, &QSlider::valueChanged, this, setSize);
    connect(spinEditSize, &QSpinBox::valueChanged, this, setSize);
    auto setThreshold = [this](int percent) {
        setTrackBarPositionSilently(alphaTresholdTracker, percent);
        setSpinEditValueSilently(spinEditAlphaTreshold, percent);
        if (!FStroke) return;
        // The value is read back from the spin box, which has clamped it: slider at 0 gives 1 *
        // 255 / 100 = 2; 50% gives 12750 / 100 = 127 after integer division.
        FStroke->alphaTreshold = spinEditAlphaTreshold->value() * 255 / 100;
        updateProjectViews();
    };
    connect(alphaTresholdTracker, &QSlider::valueChanged, this, setThreshold);
    connect(spinEditAlphaTreshold, &QSpinBox::valueChanged, this, setThreshold);
    connect(spinEditOffsetX, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FStroke) return;
        FStroke->offsetX = value;
        updateProjectViews();
    });
    connect(spinEditOffsetY, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FStroke) return;
        FStroke->offsetY = value;
        updateProjectViews();
    });
    // An index of -1 only appears when the box is empty and is ignored; every index other than 1
    // means Outline.
    connect(comboBoxMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FStroke || index < 0) return;
        FStroke->mode =
            index == 1 ? TStrokeEffectRenderer::TMode::smBorder : TStrokeEffectRenderer::TMode::smOutline;
        updateProjectViews();
    });
}

// A renderer of another kind leaves FStroke null, and then every handler of this pane returns
// without writing.
void TFrameStrokeEffectOptions::initialize(TLayerEffectRenderer* effectRenderer) {
    TFrameEffectRendererOptions::initialize(effectRenderer);
    FStroke = dynamic_cast<TStrokeEffectRenderer*>(effectRenderer);
    if (!FStroke) return;
    setComboIndexSilently(comboBoxMode, FStroke->mode == TStrokeEffectRenderer::TMode::smBorder ? 1 : 0);
    setSpinEditValueSilently(spinEditSize, FStroke->size);
    setTrackBarPositionSilently(sizeTracker, FStroke->size);
    setSpinEditValueSilently(spinEditOffsetX, FStroke->offsetX);
    setSpinEditValueSilently(spinEditOffsetY, FStroke->offsetY);
    // The reverse of the setter's scaling, with integer division: a stored 127 shows as 12700 /
    // 255 = 49, not 50.
    const int percent = FStroke->alphaTreshold * 100 / 255;
    setSpinEditValueSilently(spinEditAlphaTreshold, percent);
    setTrackBarPositionSilently(alphaTresholdTracker, percent);
    updateColorDisplay();
    const TProjectLayer* layer = FStroke->getLayer();
    // Each warning is re-evaluated on every initialize; the palette and transparency warnings stay
    // hidden when the renderer has no layer.
    lableMixedPalettesWarning->setVisible(layer && !layer->isIndexedColorTablesEqual());
    LabelFrameTooLargeWarning->setVisible(FStroke->frameSizeExceedsLimit());
    labelLayerNotTransparentWarning->setVisible(layer && !layer->isUsingTransparency());
    // The threshold controls are enabled only when the layer's planes include an alpha container;
    // without planes they are disabled.
    const bool alpha =
        layer && layer->getFramePlanes() && layer->getFramePlanes()->contains(TFrameContainerType::fctAlpha);
    LabelAlphaTreshold->setEnabled(alpha);
    alphaTresholdTracker->setEnabled(alpha);
    spinEditAlphaTreshold->setEnabled(alpha);
}

void TFrameStrokeEffectOptions::updateColorDisplay() {
    if (!FStroke) return;
    const TRGBTable8* table = firstFrameTable(FStroke);
    // The index comes from a project file: one outside the palette shows no colour.
    if (table && FStroke->color >= 0 && FStroke->color < 256) {
        // The swatch is painted from the first frame's table entry at the stored index; the label
        // argument is null because the index text is set below.
        TColorDialogUtil::printColorIndexed(shapeStrokeColor, nullptr, *table, FStroke->color);
    } else {
        // Clearing the style sheet removes any colour painted for a previous index or renderer.
        shapeStrokeColor->setStyleSheet(QString());
    }
    // The number is shown even when it lies outside 0..255 and the swatch stays blank.
    labelStrokeColorIndex->setText(QString::number(FStroke->color));
}

void TFrameStrokeEffectOptions::shapeStrokeColorClick() {
    if (!FStroke) return;
    // A cancelled pop-up returns -1 and leaves the stored colour, the swatch and the views
    // unchanged.
    const int32_t index = pickPaletteIndex(shapeStrokeColor, firstFrameTable(FStroke));
    if (index < 0) return;
    FStroke->color = index;
    updateColorDisplay();
    updateProjectViews();
}

// Only releases on the stroke swatch are consumed; every other event goes on to the base handler.
bool TFrameStrokeEffectOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shapeStrokeColor && event->type() == QEvent::MouseButtonRelease) {
        shapeStrokeColorClick();
        return true;
    }
    return TFrameEffectRendererOptions::eventFilter(watched, event);
}

// --- Index add ---

TFrameIndexAddEffectOptions::TFrameIndexAddEffectOptions(QWidget* parent)
    : TFrameEffectRendererOptions(parent) {
    setObjectName(QStringLiteral("FrameIndexAddEffectOptions"));
    checkBoxAddIndices = new QCheckBox(QStringLiteral("Add the layer's indexes"), this);
    checkBoxAddIndices->setObjectName(QStringLiteral("checkBoxAddIndices"));
    checkBoxUseGrouping = new QCheckBox(QStringLiteral("Within groups of shades"), this);
    checkBoxUseGrouping->setObjectName(QStringLiteral("checkBoxUseGrouping"));
    // Group size and start both take 0..255.
    spinEditGroupSize = makeSpinEdit(this, "spinEditGroupSize", 0, 255);
    spinEditGroupStart = makeSpinEdit(this, "spinEditGroupStart", 0, 255);
    checkBoxReplacePalette = new QCheckBox(QStringLiteral("Use another palette"), this);
    checkBoxReplacePalette->setObjectName(QStringLiteral("checkBoxReplacePalette"));
    comboBoxColorPalette = new QComboBox(this);
    comboBoxColorPalette->setObjectName(QStringLiteral("comboBoxColorPalette"));
    // Item 0 takes colours from the current layer and item 1 from a palette file; item 1's text is
    // later rewritten to include the file's name.
    comboBoxColorPalette->addItems({QStringLiteral("From the current layer"), QStringLiteral("File:")});
    btnOpenColorPaletteManager = new QPushButton(QStringLiteral("..."), this);
    btnOpenColorPaletteManager->setObjectName(QStringLiteral("btnOpenColorPaletteManager"));
    btnOpenColorPaletteManager->setFixedWidth(28);
    labelPaletteError = makeWarning(this, "labelPaletteError", QString());
    // The top-level flag is still loaded by the base initialize, but it cannot be changed from
    // this pane.
    CheckBoxTopLevel->hide();
    // The original text of item 1 is kept so that each refresh builds "File: name" from it, e.g.
    // "File:" + " " + "warm.pal", rather than appending to the previous name.
    FInitialPaletteComboboxFileLabel = comboBoxColorPalette->itemText(1).toStdString();
    // Each spin box attached here is detached in the destructor; the two calls stay paired.
    attachSpinEditTrackBar(spinEditGroupSize);
    attachSpinEditTrackBar(spinEditGroupStart);

    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(makeLabel(this, "labelGroupSize", QStringLiteral("Size:")));
    groupRow->addWidget(spinEditGroupSize);
    groupRow->addWidget(makeLabel(this, "labelGroupStart", QStringLiteral("Start:")));
    groupRow->addWidget(spinEditGroupStart);
    groupRow->addStretch(1);
    auto* paletteRow = new QHBoxLayout;
    paletteRow->addWidget(comboBoxColorPalette, 1);
    paletteRow->addWidget(btnOpenColorPaletteManager);
    int row = 0;
    FGrid->addWidget(checkBoxAddIndices, row++, 0, 1, 2);
    FGrid->addWidget(checkBoxUseGrouping, row++, 0, 1, 2);
    FGrid->addLayout(groupRow, row++, 0, 1, 2);
    FGrid->addWidget(checkBoxReplacePalette, row++, 0, 1, 2);
    FGrid->addLayout(paletteRow, row++, 0, 1, 2);
    FGrid->addWidget(labelPaletteError, row++, 0, 1, 2);

    // Grouping depends on this box, so the enable states are recomputed before the redraw request.
    connect(checkBoxAddIndices, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FIndexAdd) return;
        FIndexAdd->addIndices = checked;
        updateEnableStates();
        updateProjectViews();
    });
    connect(checkBoxUseGrouping, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FIndexAdd) return;
        FIndexAdd->grouping = checked;
        updateEnableStates();
        updateProjectViews();
    });
    // Replacing the palette affects no other control, so no enable update is needed.
    connect(checkBoxReplacePalette, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FIndexAdd) return;
        FIndexAdd->replacePalette = checked;
        updateProjectViews();
    });
    connect(spinEditGroupSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FIndexAdd) return;
        FIndexAdd->groupSize = value;
        updateProjectViews();
    });
    connect(spinEditGroupStart, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FIndexAdd) return;
        FIndexAdd->groupStart = value;
        updateProjectViews();
    });
    connect(comboBoxColorPalette, &QComboBox::currentIndexChanged, this,
            [this] { comboBoxColorPaletteChange(); });
    connect(btnOpenColorPaletteManager, &QPushButton::clicked, this,
            [this] { btnOpenColorPaletteManagerClick(); });
}

TFrameIndexAddEffectOptions::~TFrameIndexAddEffectOptions() {
    detachSpinEditTrackBar(spinEditGroupSize);
    detachSpinEditTrackBar(spinEditGroupStart);
}

// The palette combo is set before refreshFileItem runs, because that method returns early while
// the combo is on item 0.
void TFrameIndexAddEffectOptions::initialize(TLayerEffectRenderer* effectRenderer) {
    TFrameEffectRendererOptions::initialize(effectRenderer);
    FIndexAdd = dynamic_cast<TIndexAddEffectRenderer*>(effectRenderer);
    if (!FIndexAdd) return;
    setSpinEditValueSilently(spinEditGroupSize, FIndexAdd->groupSize);
    setSpinEditValueSilently(spinEditGroupStart, FIndexAdd->groupStart);
    setCheckBoxCheckedSilently(checkBoxAddIndices, FIndexAdd->addIndices);
    setCheckBoxCheckedSilently(checkBoxUseGrouping, FIndexAdd->grouping);
    setCheckBoxCheckedSilently(checkBoxReplacePalette, FIndexAdd->replacePalette);
    setComboIndexSilently(comboBoxColorPalette, FIndexAdd->usePaletteFile ? 1 : 0);
    if (FIndexAdd->usePaletteFile) refreshFileItem();
    updateEnableStates();
}

// Grouping can be ticked only while indexes are added; the two spin boxes need both boxes ticked.
// E.g. add on and grouping off enables the grouping box but leaves both spin boxes disabled.
void TFrameIndexAddEffectOptions::updateEnableStates() {
    checkBoxUseGrouping->setEnabled(checkBoxAddIndices->isChecked());
    const bool grouping = checkBoxAddIndices->isChecked() && checkBoxUseGrouping->isChecked();
    spinEditGroupSize->setEnabled(grouping);
    spinEditGroupStart->setEnabled(grouping);
}

// Returns without loading when there is no renderer, when the layer's own palette is chosen, or
// when no file name is stored. Otherwise it loads the file and shows any error text from the
// renderer in the label and its tooltip; an empty error hides the label.
void TFrameIndexAddEffectOptions::refreshFileItem() {
    if (!FIndexAdd || comboBoxColorPalette->currentIndex() == 0 || FIndexAdd->paletteFileName.empty()) return;
    FIndexAdd->loadPaletteFile(true);
    const QString error = QString::fromStdString(FIndexAdd->getError());
    labelPaletteError->setText(error);
    labelPaletteError->setToolTip(error);
    labelPaletteError->setVisible(!error.isEmpty());
    const std::string name = std::filesystem::path(FIndexAdd->paletteFileName).filename().string();
    const QSignalBlocker blocker(comboBoxColorPalette);
    // Item 1 becomes the saved label plus the file's last path element; the combo's signals are
    // blocked while the text changes.
    comboBoxColorPalette->setItemText(1,
                                      QString::fromStdString(FInitialPaletteComboboxFileLabel + " " + name));
}

// Choosing the file item with no file name opens the palette manager; with a name it reloads the
// file. usePaletteFile then follows whichever item is current at the end.
void TFrameIndexAddEffectOptions::comboBoxColorPaletteChange() {
    if (!FIndexAdd) return;
    const int index = comboBoxColorPalette->currentIndex();
    if (index == 1) {
        if (!FIndexAdd->paletteFileName.empty())
            refreshFileItem();
        else
            btnOpenColorPaletteManagerClick();
    }
    FIndexAdd->usePaletteFile = comboBoxColorPalette->currentIndex() == 1;
    updateProjectViews();
}

// Cancelling leaves the file name, the combo and usePaletteFile as they were.
void TFrameIndexAddEffectOptions::btnOpenColorPaletteManagerClick() {
    if (!FIndexAdd) return;
    TDlgPaletteManagement dialog(this);
    dialog.selectedPaletteFile = FIndexAdd->paletteFileName;
    if (dialog.showModal() != mrOk) return;
    FIndexAdd->paletteFileName = dialog.selectedPaletteFile;
    // Set silently so comboBoxColorPaletteChange does not run again and load the file a second
    // time.
    setComboIndexSilently(comboBoxColorPalette, 1);
    // The list shows the file now, so the effect takes its colours from it.
    FIndexAdd->usePaletteFile = true;
    refreshFileItem();
    updateProjectViews();
}

// --- Drop shadow ---

TFrameDropShadowEffectOptions::TFrameDropShadowEffectOptions(QWidget* parent)
    : TFrameEffectRendererOptions(parent) {
    setObjectName(QStringLiteral("FrameDropShadowEffectOptions"));
    // Offsets take -32000..32000 and opacity 1..100.
    spinEditDisplayOffsetX = makeSpinEdit(this, "spinEditDisplayOffsetX", -32000, 32000);
    spinEditDisplayOffsetY = makeSpinEdit(this, "spinEditDisplayOffsetY", -32000, 32000);
    spinEditOpacity = makeSpinEdit(this, "spinEditOpacity", 1, 100);
    shapeColor = makeSwatch(this, "shapeColor", this);
    // The hex text is a placeholder until initialize prints the renderer's own colour.
    labelColor = makeLabel(this, "labelColor", QStringLiteral("808080"));
    CheckBoxTopLevel->hide();
    attachSpinEditTrackBar(spinEditOpacity);

    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(spinEditDisplayOffsetX);
    offsetRow->addWidget(spinEditDisplayOffsetY);
    offsetRow->addStretch(1);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(shapeColor);
    colorRow->addWidget(labelColor);
    colorRow->addStretch(1);
    int row = 0;
    FGrid->addWidget(makeLabel(this, "labelOffset", QStringLiteral("Offset:")), row, 0);
    FGrid->addLayout(offsetRow, row++, 1);
    FGrid->addWidget(makeLabel(this, "labelOpacity", QStringLiteral("Opacity (%):")), row, 0);
    FGrid->addWidget(spinEditOpacity, row++, 1, Qt::AlignLeft);
    FGrid->addWidget(makeLabel(this, "labelShadowColor", QStringLiteral("Color:")), row, 0);
    FGrid->addLayout(colorRow, row++, 1);

    // Both spin boxes are read each time, so an edit to either writes the whole point.
    auto setOffset = [this] {
        if (!FShadow) return;
        FShadow->displayOffset = TPoint{spinEditDisplayOffsetX->value(), spinEditDisplayOffsetY->value()};
        updateProjectViews();
    };
    connect(spinEditDisplayOffsetX, &QSpinBox::valueChanged, this, setOffset);
    connect(spinEditDisplayOffsetY, &QSpinBox::valueChanged, this, setOffset);
    connect(spinEditOpacity, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FShadow) return;
        FShadow->opacity = value;
        updateProjectViews();
    });
}

TFrameDropShadowEffectOptions::~TFrameDropShadowEffectOptions() {
    detachSpinEditTrackBar(spinEditOpacity);
}

void TFrameDropShadowEffectOptions::initialize(TLayerEffectRenderer* effectRenderer) {
    TFrameEffectRendererOptions::initialize(effectRenderer);
    FShadow = dynamic_cast<TDropShadowEffectRenderer*>(effectRenderer);
    if (!FShadow) return;
    setSpinEditValueSilently(spinEditDisplayOffsetX, FShadow->displayOffset.x);
    setSpinEditValueSilently(spinEditDisplayOffsetY, FShadow->displayOffset.y);
    setSpinEditValueSilently(spinEditOpacity, FShadow->opacity);
    // The swatch and the label are painted from the same colour.
    TColorDialogUtil::printColor(shapeColor, labelColor, TColorRGB(FShadow->color));
}

void TFrameDropShadowEffectOptions::shapeColorClick() {
    if (!FShadow) return;
    // The dialog edits a local copy, so cancelling leaves the renderer's colour untouched.
    uint32_t color = FShadow->color;
    if (!TColorDialogUtil::selectColor(color)) return;
    FShadow->color = color;
    TColorDialogUtil::printColor(shapeColor, labelColor, TColorRGB(FShadow->color));
    updateProjectViews();
}

// Only releases on the shadow swatch are consumed; every other event goes to the base handler.
bool TFrameDropShadowEffectOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shapeColor && event->type() == QEvent::MouseButtonRelease) {
        shapeColorClick();
        return true;
    }
    return TFrameEffectRendererOptions::eventFilter(watched, event);
}

// --- External project ---

TFrameExternalProjectEffectOptions::TFrameExternalProjectEffectOptions(QWidget* parent)
    : TFrameEffectRendererOptions(parent) {
    setObjectName(QStringLiteral("FrameExternalProjectEffectOptions"));
    ComboBoxProject = new QComboBox(this);
    ComboBoxProject->setObjectName(QStringLiteral("ComboBoxProject"));
    spinEditDisplayOffsetX = makeSpinEdit(this, "spinEditDisplayOffsetX", -32000, 32000);
    spinEditDisplayOffsetY = makeSpinEdit(this, "spinEditDisplayOffsetY", -32000, 32000);
    // Free text rather than spin boxes, because the per-frame offsets are fractional; the text is
    // read and written with the system locale.
    editFrameMultipliedOffsetX = new QLineEdit(this);
    editFrameMultipliedOffsetX->setObjectName(QStringLiteral("editFrameMultipliedOffsetX"));
    editFrameMultipliedOffsetY = new QLineEdit(this);
    editFrameMultipliedOffsetY->setObjectName(QStringLiteral("editFrameMultipliedOffsetY"));
    ComboBoxFrameSelection = new QComboBox(this);
    ComboBoxFrameSelection->setObjectName(QStringLiteral("ComboBoxFrameSelection"));
    // Index 0 is an offset from the current frame and 1 a single fixed frame; the handler and
    // initialize use this order.
    ComboBoxFrameSelection->addItems({QStringLiteral("Frame offset"), QStringLiteral("Single frame")});
    SpinEditFrameSelectionValue = makeSpinEdit(this, "SpinEditFrameSelectionValue", -32000, 32000);
    comboboxLayerSelection = new QComboBox(this);
    comboboxLayerSelection->setObjectName(QStringLiteral("comboboxLayerSelection"));
    ComboBoxExternalProjectLayers = new QComboBox(this);
    ComboBoxExternalProjectLayers->setObjectName(QStringLiteral("ComboBoxExternalProjectLayers"));
    checkBoxRepeatX = new QCheckBox(QStringLiteral("Repeat horizontally"), this);
    checkBoxRepeatX->setObjectName(QStringLiteral("checkBoxRepeatX"));
    checkBoxRepeatY = new QCheckBox(QStringLiteral("Repeat vertically"), this);
    checkBoxRepeatY->setObjectName(QStringLiteral("checkBoxRepeatY"));
    lableProjectNotLoaded =
        makeWarning(this, "lableProjectNotLoaded", QStringLiteral("The project is not loaded."));
    labelSaveToProjectFileRequired =
        makeWarning(this, "labelSaveToProjectFileRequired",
                    QStringLiteral("Save the project to a file to keep this link."));
    // The driver fills comboboxLayerSelection and maps its current item to and from a
    // TFrameLayerSelection value through getSelection and setSelection.
    layerComboboxDriver = std::make_unique<TLayerComboboxDriver>(comboboxLayerSelection, true);

    // Builds one row of two widgets; the grid row takes ownership of the layout.
    auto pair = [](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        return row;
    };
    int row = 0;
    FGrid->addWidget(makeLabel(this, "labelProject", QStringLiteral("Project:")), row, 0);
    FGrid->addWidget(ComboBoxProject, row++, 1);
    FGrid->addWidget(lableProjectNotLoaded, row++, 0, 1, 2);
    FGrid->addWidget(labelSaveToProjectFileRequired, row++, 0, 1, 2);
    FGrid->addWidget(makeLabel(this, "labelLayers", QStringLiteral("Layers:")), row, 0);
    FGrid->addLayout(pair(comboboxLayerSelection, ComboBoxExternalProjectLayers), row++, 1);
    FGrid->addWidget(makeLabel(this, "labelFrame", QStringLiteral("Frame:")), row, 0);
    FGrid->addLayout(pair(ComboBoxFrameSelection, SpinEditFrameSelectionValue), row++, 1);
    FGrid->addWidget(makeLabel(this, "labelOffset", QStringLiteral("Offset:")), row, 0);
    FGrid->addLayout(pair(spinEditDisplayOffsetX, spinEditDisplayOffsetY), row++, 1);
    FGrid->addWidget(makeLabel(this, "labelPerFrame", QStringLiteral("Per frame:")), row, 0);
    FGrid->addLayout(pair(editFrameMultipliedOffsetX, editFrameMultipliedOffsetY), row++, 1);
    FGrid->addLayout(pair(checkBoxRepeatX, checkBoxRepeatY), row++, 0, 1, 2);

    connect(ComboBoxProject, &QComboBox::currentIndexChanged, this, [this] { ComboBoxProjectChange(); });
    // The layer-mode combo changes which layer list applies, so the rule also updates whether the
    // external layer list is enabled.
    connect(comboboxLayerSelection, &QComboBox::currentIndexChanged, this, [this] {
        applyLayerSelectionRule();
        updateProjectViews();
    });
    connect(ComboBoxExternalProjectLayers, &QComboBox::currentIndexChanged, this, [this] {
        applyPreselectedLayerRule();
        updateProjectViews();
    });
    auto setOffset = [this] {
        if (!FExternal) return;
        FExternal->displayOffset = TPoint{spinEditDisplayOffsetX->value(), spinEditDisplayOffsetY->value()};
        updateProjectViews();
    };
    connect(spinEditDisplayOffsetX, &QSpinBox::valueChanged, this, setOffset);
    connect(spinEditDisplayOffsetY, &QSpinBox::valueChanged, this, setOffset);
    // textChanged fires on every keystroke, so each partial entry is parsed and written at once.
    connect(editFrameMultipliedOffsetX, &QLineEdit::textChanged, this,
            [this] { frameMultipliedOffsetChange(); });
    connect(editFrameMultipliedOffsetY, &QLineEdit::textChanged, this,
            [this] { frameMultipliedOffsetChange(); });
    connect(ComboBoxFrameSelection, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FExternal || index < 0) return;
        FExternal->frameSelection =
            index == 1 ? TExternalProjectEffectRenderer::TExternalProjectFrameSelection::epfsSingleFrame
                       : TExternalProjectEffectRenderer::TExternalProjectFrameSelection::epfsOffset;
        updateProjectViews();
    });
    connect(SpinEditFrameSelectionValue, &QSpinBox::valueChanged, this, [this](int value) {
        if (!FExternal) return;
        FExternal->frameSelectionValue = value;
        updateProjectViews();
    });
    connect(checkBoxRepeatX, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FExternal) return;
        FExternal->repeatX = checked;
        updateProjectViews();
    });
    connect(checkBoxRepeatY, &QCheckBox::clicked, this, [this](bool checked) {
        if (!FExternal) return;
        FExternal->repeatY = checked;
        updateProjectViews();
    });
}

TFrameExternalProjectEffectOptions::~TFrameExternalProjectEffectOptions() = default;

void TFrameExternalProjectEffectOptions::initialize(TLayerEffectRenderer* effectRenderer) {
    TFrameEffectRendererOptions::initialize(effectRenderer);
    FExternal = dynamic_cast<TExternalProjectEffectRenderer*>(effectRenderer);
    if (!FExternal) return;
    {
        // The box is rebuilt with signals blocked; otherwise clearing and refilling would run
        // ComboBoxProjectChange and overwrite the renderer's project file and id.
        const QSignalBlocker blocker(ComboBoxProject);
        ComboBoxProject->clear();
        // One item per project open in the manager, each item's data holding the project pointer.
        if (TProjectManager* manager = getProjectManager())
            for (int32_t i = 0; i < manager->getCount(); ++i) {
                TProject* project = manager->getProject(i);
                ComboBoxProject->addItem(projectDisplayName(*project),
                                         QVariant::fromValue(quintptr(project)));
            }
        // The selection is matched by pointer; an open project missing from the list gives -1.
        FLayerProject = FExternal->getExternalProject();
        int selected =
            FLayerProject ? ComboBoxProject->findData(QVariant::fromValue(quintptr(FLayerProject))) : -1;
        // A project named by file but not open gets its own item with data 0, which itemObject
        // turns into null.
        if (!FLayerProject && !FExternal->getProjectFile().empty()) {
            // The project named by the effect is not open: the box names its
            // file, shortened in the middle to what the box can show.
            const QFontMetrics metrics(ComboBoxProject->font());
            // The text is shortened to the box width less 30 pixels, but not below 40: a 200 pixel
            // box allows 170, a 50 pixel one 40.
            const int width = std::max(40, ComboBoxProject->width() - 30);
            ComboBoxProject->addItem(metrics.elidedText(QString::fromStdString(FExternal->getProjectFile()),
                                                        Qt::ElideMiddle, width),
                                     QVariant::fromValue(quintptr(0)));
            selected = ComboBoxProject->count() - 1;
        }
        // With -1 the box shows no selection.
        ComboBoxProject->setCurrentIndex(selected);
    }
    // The layer list depends on FLayerProject, so it is filled only after the project has been
    // worked out above.
    fillLayerList();
    updateNotes();
    setSpinEditValueSilently(spinEditDisplayOffsetX, FExternal->displayOffset.x);
    setSpinEditValueSilently(spinEditDisplayOffsetY, FExternal->displayOffset.y);
    // The text is written with the same locale that frameMultipliedOffsetChange reads with, so 0.5
    // shows as "0,5" in a locale using decimal commas and parses back to 0.5.
    const QLocale locale;
    setEditTextSilently(editFrameMultipliedOffsetX,
                        locale.toString(FExternal->frameMultipliedOffset.x(), 'g', 15));
    setEditTextSilently(editFrameMultipliedOffsetY,
                        locale.toString(FExternal->frameMultipliedOffset.y(), 'g', 15));
    setSpinEditValueSilently(SpinEditFrameSelectionValue, FExternal->frameSelectionValue);
    setCheckBoxCheckedSilently(checkBoxRepeatX, FExternal->repeatX);
    setCheckBoxCheckedSilently(checkBoxRepeatY, FExternal->repeatY);
    setComboIndexSilently(
        ComboBoxFrameSelection,
        FExternal->frameSelection ==
                TExternalProjectEffectRenderer::TExternalProjectFrameSelection::epfsSingleFrame
            ? 1
            : 0);
    {
        // Signals are blocked while the driver shows the stored mode; the two rules below are then
        // run by hand.
        const QSignalBlocker blocker(comboboxLayerSelection);
        layerComboboxDriver->setSelection(FExternal->layerSelection);
    }
    // Both rules write the widgets' state back into the renderer: if the stored preselected layer
    // is not listed, the first listed layer's id replaces it, and an empty list stores an empty
    // id.
    applyLayerSelectionRule();
    applyPreselectedLayerRule();
}

// Not loaded when no open project is linked; save required when the linked project is open but has
// no file name; otherwise both stay hidden.
void TFrameExternalProjectEffectOptions::updateNotes() {
    lableProjectNotLoaded->setVisible(FLayerProject == nullptr);
    labelSaveToProjectFileRequired->setVisible(FLayerProject != nullptr &&
                                               FLayerProject->getFileName().empty());
}

// Rebuilt with signals blocked; the effect's own layer is left out, so a layer never lists itself
// when the external project is its own.
void TFrameExternalProjectEffectOptions::fillLayerList() {
    const QSignalBlocker blocker(ComboBoxExternalProjectLayers);
    ComboBoxExternalProjectLayers->clear();
    if (FLayerProject && FExternal) {
        for (const auto& layer : FLayerProject->getLayerStack().getLayers())
            if (layer.get() != FExternal->getLayer())
                ComboBoxExternalProjectLayers->addItem(QString::fromStdString(layer->getCaption()),
                                                       QVariant::fromValue(quintptr(layer.get())));
    }
    // The first item is the default; the loop below picks the item whose id equals the stored
    // preselected id, the last one if several match.
    int selected = ComboBoxExternalProjectLayers->count() > 0 ? 0 : -1;
    if (FExternal)
        for (int i = 0; i < ComboBoxExternalProjectLayers->count(); ++i)
            if (itemObject<TProjectLayer>(ComboBoxExternalProjectLayers, i)->getId() ==
                FExternal->preselectedLayerId)
                selected = i;
    ComboBoxExternalProjectLayers->setCurrentIndex(selected);
    // Disabled when empty; applyLayerSelectionRule may disable it further depending on the layer
    // mode.
    ComboBoxExternalProjectLayers->setEnabled(ComboBoxExternalProjectLayers->count() > 0);
}

// The external layer list is usable only when it has items and the mode is flsPredefined.
void TFrameExternalProjectEffectOptions::applyLayerSelectionRule() {
    if (!FExternal) return;
    FExternal->layerSelection = layerComboboxDriver->getSelection();
    ComboBoxExternalProjectLayers->setEnabled(ComboBoxExternalProjectLayers->count() > 0 &&
                                              FExternal->layerSelection ==
                                                  TFrameLayerSelection::flsPredefined);
}

// Stores the selected layer's id, or an empty id when nothing is selected.
void TFrameExternalProjectEffectOptions::applyPreselectedLayerRule() {
    if (!FExternal) return;
    const TProjectLayer* layer = itemObject<TProjectLayer>(ComboBoxExternalProjectLayers,
                                                           ComboBoxExternalProjectLayers->currentIndex());
    FExternal->preselectedLayerId = layer ? layer->getId() : std::string();
}

void TFrameExternalProjectEffectOptions::ComboBoxProjectChange() {
    if (!FExternal) return;
    const int index = ComboBoxProject->currentIndex();
    // An emptied box only drops the linked project; the renderer and the notes are left unchanged.
    if (index < 0) {
        FLayerProject = nullptr;
        return;
    }
    FLayerProject = itemObject<TProject>(ComboBoxProject, index);
    // Choosing an open project stores its file name and integer id; choosing the placeholder
    // stores id -1 and keeps the stored file.
    if (FLayerProject) {
        FExternal->setProjectFile(FLayerProject->getFileName());
        FExternal->setProjectId(FLayerProject->integerId);
    } else {
        FExternal->setProjectId(-1);
    }
    // The order matters: the list is refilled before applyPreselectedLayerRule reads its current
    // item.
    updateNotes();
    fillLayerList();
    applyLayerSelectionRule();
    applyPreselectedLayerRule();
    updateProjectViews();
}

void TFrameExternalProjectEffectOptions::frameMultipliedOffsetChange() {
    if (!FExternal) return;
    const QLocale locale;
    auto read = [&locale](const QLineEdit* edit) {
        bool ok = false;
        const double value = locale.toDouble(edit->text().trimmed(), &ok);
        // Text that does not parse, or a value that is not finite, counts as 0, so a half-typed
        // "-" writes 0 until the number is complete.
        return ok && std::isfinite(value) ? value : 0.0;
    };
    FExternal->frameMultipliedOffset =
        TFloatPoint{read(editFrameMultipliedOffsetX), read(editFrameMultipliedOffsetY)};
    updateProjectViews();
}

// The checks run in a fixed order, the first matching kind wins, and any other renderer kind
// yields null, which the caller must handle. The pane is created under parent but returned as
// owned by the unique_ptr.
std::unique_ptr<TFrameEffectRendererOptions> createSettingsFrame(TLayerEffectRenderer& renderer,
                                                                 QWidget* parent) {
    std::unique_ptr<TFrameEffectRendererOptions> pane;
    if (dynamic_cast<TStrokeEffectRenderer*>(&renderer))
        pane = std::make_unique<TFrameStrokeEffectOptions>(parent);
    else if (dynamic_cast<TIndexAddEffectRenderer*>(&renderer))
        pane = std::make_unique<TFrameIndexAddEffectOptions>(parent);
    else if (dynamic_cast<TDropShadowEffectRenderer*>(&renderer))
        pane = std::make_unique<TFrameDropShadowEffectOptions>(parent);
    else if (dynamic_cast<TExternalProjectEffectRenderer*>(&renderer))
        pane = std::make_unique<TFrameExternalProjectEffectOptions>(parent);
    return pane;
}

} // namespace qv

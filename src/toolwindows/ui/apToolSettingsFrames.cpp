/*
 * Defines the tools' option panels. Each TFrameToolSettings subclass builds its controls in groups
 * in the constructor and wires each control to write straight into a shared settings object such
 * as dottedPainting, appPresets, pipette or brushPickup. initialize later loads the controls from
 * those objects, and most frames also register for UI-update events there; updateSettings reloads
 * the controls when acceptsEvent takes an update. The two animation switches are shared by the
 * continuous and dotted frames, and animation painting sends one update that reloads the
 * continuous, dotted and line panels.
 */
#include "toolwindows/ui/apToolSettingsFrames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstddef>

#include "appframe/apSystemPresets.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "appframe/ui/rsVisualResources.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "tools/apCropTool.h"
#include "tools/framework/apToolManager.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/apToolOptionsTable.h"

namespace qv {

namespace toolSettingsFrames {

using U = TUiUpdateElements;

// Appends the combo to the group's layout, which must be a QHBoxLayout because the static_cast
// does not check it; an empty hint sets no tool tip.
QComboBox* addComboBox(QFrame* group, const char* name, const QStringList& items, const QString& hint = {}) {
    auto* combo = new QComboBox(group);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    if (!hint.isEmpty()) combo->setToolTip(hint);
    static_cast<QHBoxLayout*>(group->layout())->addWidget(combo);
    return combo;
}

// The animation switches of the continuous and dotted frames: stamping
// sends nothing, animation painting makes both frames and the line frame reload.
void connectAnimationSwitches(QObject* frame, QCheckBox* stamp, QCheckBox* animPainting) {
    // clicked fires only on user action, unlike toggled, so reloading these boxes with setChecked
    // never runs the handlers or sends the update.
    QObject::connect(stamp, &QCheckBox::clicked, frame,
                     [stamp] { globalMiscToolSettings.stampAnimBrush = stamp->isChecked(); });
    QObject::connect(animPainting, &QCheckBox::clicked, frame, [animPainting] {
        globalMiscToolSettings.animPainting = animPainting->isChecked();
        processAppEventNow(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
            U::ueContinuousPaintingToolSettings, U::ueLineSettings, U::ueDottedPaintingToolSettings}));
    });
}

const QString kStampHint = QStringLiteral("Ctrl with Alt stamps several frames of an animated brush; this "
                                          "takes those keys from their global functions");
const QString kAnimPaintingHint = QStringLiteral(
    "Holding Alt while drawing steps through the frames; this takes Alt from its global function");

} // namespace toolSettingsFrames

using namespace toolSettingsFrames;

// ---------------------------------------------------------------------------
// Continuous freehand

TFrameContinuousPaintSettings::TFrameContinuousPaintSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameContinuousPaintSettings", QStringLiteral("Continuous drawing"), 45) {
    QFrame* group = addGroup("panelPixelPerfect");
    checkBoxPixelPerfectDrawing =
        addCheckBox(group, "checkBoxPixelPerfectDrawing", QStringLiteral("Pixel-perfect"),
                    QStringLiteral("Drop the corner pixels of single-pixel strokes"));
    QFrame* stamp = addGroup("panelStampAnimBrush");
    checkBoxStampAnimBrush =
        addCheckBox(stamp, "checkBoxStampAnimBrush", QStringLiteral("Stamp animated brush"), kStampHint);
    QFrame* animation = addGroup("panelAnimPainting");
    checkBoxAnimPainting = addCheckBox(animation, "checkBoxAnimPainting",
                                       QStringLiteral("Animation painting"), kAnimPaintingHint);
    // Written on clicked, so a reload in updateSettings does not write the value back.
    connect(checkBoxPixelPerfectDrawing, &QCheckBox::clicked, this, [this] {
        continuousPaintingSettings.pixelPerfectDrawingEnabled = checkBoxPixelPerfectDrawing->isChecked();
    });
    connectAnimationSwitches(this, checkBoxStampAnimBrush, checkBoxAnimPainting);
}

void TFrameContinuousPaintSettings::initialize() {
    resize(10, 10);
    registerEventHandler();
    updateSettings();
}

void TFrameContinuousPaintSettings::updateSettings() {
    setCheckBoxCheckedSilently(checkBoxPixelPerfectDrawing,
                               continuousPaintingSettings.pixelPerfectDrawingEnabled);
    setCheckBoxCheckedSilently(checkBoxStampAnimBrush, globalMiscToolSettings.stampAnimBrush);
    setCheckBoxCheckedSilently(checkBoxAnimPainting, globalMiscToolSettings.animPainting);
}

bool TFrameContinuousPaintSettings::acceptsEvent(const TAppEvent& event) const {
    // Reloads only on updates that name ueContinuousPaintingToolSettings, which the
    // animation-painting switch sends.
    return isUiUpdateOf(event, U::ueContinuousPaintingToolSettings);
}

// ---------------------------------------------------------------------------
// Dotted freehand

TFrameSingleDotSpacing::TFrameSingleDotSpacing(QWidget* owner)
    : TFrameToolSettings(owner, "FrameSingleDotSpacing", QStringLiteral("Single-dot drawing"), 1) {
    QFrame* space = addGroup("panelDotSpace");
    radioButtonDotSpace = addRadioButton(space, "radioButtonDotSpace", QStringLiteral("Minimum dot space:"),
                                         QStringLiteral("Draw with a minimum distance between dots"));
    spinEditDotSpace =
        addSpinEdit(space, "spinEditDotSpace", 1, 64, 8, QStringLiteral("Minimum distance between dots"));
    QFrame* aligned = addGroup("panelBrushSizeAligned");
    radioButtonBrushSizeAligned =
        addRadioButton(aligned, "radioButtonBrushSizeAligned", QStringLiteral("Aligned to brush size"),
                       QStringLiteral("Dots aligned at every brush width and height"));
    QFrame* stamp = addGroup("panelStampAnimBrush");
    checkBoxStampAnimBrush =
        addCheckBox(stamp, "checkBoxStampAnimBrush", QStringLiteral("Stamp animated brush"), kStampHint);
    QFrame* animation = addGroup("panelAnimPainting");
    checkBoxAnimPainting = addCheckBox(animation, "checkBoxAnimPainting",
                                       QStringLiteral("Animation painting"), kAnimPaintingHint);
    // The two buttons sit in separate groups, so Qt does not make them exclusive; each handler
    // unchecks the other. Only the button turning on acts: choosing the aligned one sets mode 1
    // and clears the dot-space button.
    connect(radioButtonDotSpace, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        dottedPainting.mode = 0;
        setRadioButtonCheckedSilently(radioButtonBrushSizeAligned, false);
    });
    connect(radioButtonBrushSizeAligned, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        dottedPainting.mode = 1;
        setRadioButtonCheckedSilently(radioButtonDotSpace, false);
    });
    // Range 1 to 64, starting at 8 until initialize loads the stored spacing; each change writes
    // dotSpace at once.
    connect(spinEditDotSpace, &QSpinBox::valueChanged, this,
            [](int value) { dottedPainting.dotSpace = value; });
    connectAnimationSwitches(this, checkBoxStampAnimBrush, checkBoxAnimPainting);
}

void TFrameSingleDotSpacing::initialize() {
    resize(50, 50);
    spinEditDotSpace->setValue(dottedPainting.dotSpace);
    (dottedPainting.mode == 1 ? radioButtonBrushSizeAligned : radioButtonDotSpace)->setChecked(true);
    updateSettings();
    registerEventHandler();
    attachSpinEditTrackBar(spinEditDotSpace);
}

void TFrameSingleDotSpacing::updateSettings() {
    setCheckBoxCheckedSilently(checkBoxStampAnimBrush, globalMiscToolSettings.stampAnimBrush);
    setCheckBoxCheckedSilently(checkBoxAnimPainting, globalMiscToolSettings.animPainting);
}

bool TFrameSingleDotSpacing::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueDottedPaintingToolSettings);
}

// ---------------------------------------------------------------------------
// Spray

TFrameSpraySettings::TFrameSpraySettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameSpraySettings", QStringLiteral("Spray tool"), 44) {
    QFrame* radius = addGroup("panelRadius");
    addLabel(radius, "labelRadius", QStringLiteral("Radius:"));
    // Radius 1 to 255 and pressure 1 to 100, starting at 16 and 60; each change writes appPresets
    // at once.
    RadiusSpin = addSpinEdit(radius, "RadiusSpin", 1, 255, 16);
    QFrame* pressure = addGroup("panelPressure");
    addLabel(pressure, "labelPressure", QStringLiteral("Pressure:"));
    PressureSpin = addSpinEdit(pressure, "PressureSpin", 1, 100, 60);
    QFrame* type = addGroup("panelSprayType");
    Airbrush = addRadioButton(type, "Airbrush", QStringLiteral("Airbrush"), QStringLiteral("Airbrush mode"));
    Pixelbrush = addRadioButton(type, "Pixelbrush", QStringLiteral("Brush dots"),
                                QStringLiteral("Spray dots with the current brush"));
    // Dots is checked before the signals are connected, so this start state writes nothing;
    // initialize picks the stored type.
    Pixelbrush->setChecked(true);
    QFrame* flat = addGroup("panelFlat");
    checkBoxFlat = addCheckBox(flat, "checkBoxFlat", QStringLiteral("Flat"),
                               QStringLiteral("Spread the dots evenly within the brush shape"));
    connect(RadiusSpin, &QSpinBox::valueChanged, this,
            [](int value) { appPresets.brushSprayRadius = value; });
    connect(PressureSpin, &QSpinBox::valueChanged, this,
            [](int value) { appPresets.brushSprayPressure = value; });
    // Both buttons share one parent group and so are exclusive; sprayTypeClick reads the airbrush
    // button, not the signal's argument, so either button's signal gives the same result.
    connect(Airbrush, &QRadioButton::toggled, this, [this] { sprayTypeClick(); });
    connect(Pixelbrush, &QRadioButton::toggled, this, [this] { sprayTypeClick(); });
    connect(checkBoxFlat, &QCheckBox::toggled, this, [](bool on) { appPresets.brushSprayFlat = on; });
}

void TFrameSpraySettings::initialize() {
    resize(50, 50);
    // The stored type is kept: a chosen airbrush survives a restart.
    (appPresets.brushSprayType == TSprayType::stAirBrush ? Airbrush : Pixelbrush)->setChecked(true);
    // Also called directly, because checking a button that is already checked sends no toggled
    // signal, and the flat box must still be set to match.
    sprayTypeClick();
    updateSettings();
    attachSpinEditTrackBar(RadiusSpin);
    attachSpinEditTrackBar(PressureSpin);
    registerEventHandler();
}

void TFrameSpraySettings::updateSettings() {
    PressureSpin->setValue(appPresets.brushSprayPressure);
    RadiusSpin->setValue(appPresets.brushSprayRadius);
    checkBoxFlat->setChecked(appPresets.brushSprayFlat);
}

bool TFrameSpraySettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueSprayToolSettings);
}

void TFrameSpraySettings::sprayTypeClick() {
    // The flat option applies only to dots: with the airbrush the box is disabled but keeps its
    // mark from brushSprayFlat.
    appPresets.brushSprayType = Airbrush->isChecked() ? TSprayType::stAirBrush : TSprayType::stDots;
    checkBoxFlat->setEnabled(appPresets.brushSprayType == TSprayType::stDots);
    checkBoxFlat->setChecked(appPresets.brushSprayFlat);
}

// ---------------------------------------------------------------------------
// Pipette

TFramePipette::TFramePipette(QWidget* owner)
    : TFrameToolSettings(owner, "FramePipette", QStringLiteral("Colour picker"), 45) {
    QFrame* layers = addGroup("panelLayerSelection");
    addLabel(layers, "labelLayerSelection", QStringLiteral("Layers:"));
    // The list order is the stored value: 0 current layer, 1 current and below, 2 all.
    comboboxLayerSelection =
        addComboBox(layers, "comboboxLayerSelection",
                    {QStringLiteral("Current"), QStringLiteral("Current and below"), QStringLiteral("All")},
                    QStringLiteral("The layers to pick from"));
    QFrame* once = addGroup("panelPickOnce");
    checkBoxPickOnce = addCheckBox(once, "checkBoxPickOnce", QStringLiteral("Pick once"),
                                   QStringLiteral("Return to the previous tool after picking"));
    // Checked before its handler is connected, so this default is not written to pipette.pickOnce.
    checkBoxPickOnce->setChecked(true);
    QFrame* mode = addGroup("panelPickMode");
    addLabel(mode, "labelPickMode", QStringLiteral("Pick:"));
    comboBoxPickMode =
        addComboBox(mode, "comboBoxPickMode",
                    {QStringLiteral("Colour"), QStringLiteral("Alpha"), QStringLiteral("Colour and alpha")});
    connect(comboboxLayerSelection, &QComboBox::currentIndexChanged, this,
            [](int index) { pipette.layerSelection = uint8_t(std::clamp(index, 0, 2)); });
    connect(checkBoxPickOnce, &QCheckBox::toggled, this, [](bool on) { pipette.pickOnce = on; });
    connect(comboBoxPickMode, &QComboBox::currentIndexChanged, this,
            [](int index) { pipette.pickMode = uint8_t(std::clamp(index, 0, 2)); });
}

void TFramePipette::initialize() {
    resize(50, 50);
    // Larger stored values pick from all layers, as the tool reads them.
    comboboxLayerSelection->setCurrentIndex(std::min<int>(pipette.layerSelection, 2));
    checkBoxPickOnce->setChecked(pipette.pickOnce);
    // Capped the same way; since the combo starts at index 0, a stored 5 selects index 2 and the
    // handler then stores 2.
    comboBoxPickMode->setCurrentIndex(std::min<int>(pipette.pickMode, 2));
}

// ---------------------------------------------------------------------------
// Brush pick-up

TFrameBrushPickup::TFrameBrushPickup(QWidget* owner)
    : TFrameToolSettings(owner, "FrameBrushPickup", QStringLiteral("Brush pick-up"), 45) {
    QFrame* layers = addGroup("panelLayerSelection");
    addLabel(layers, "labelLayerSelection", QStringLiteral("Layers:"));
    // Created without items; initialize hands it to a layer driver that sets its selection.
    comboboxLayerSelection =
        addComboBox(layers, "comboboxLayerSelection", {}, QStringLiteral("The layers to merge"));
    imageWarning = new QLabel(layers);
    imageWarning->setObjectName(QStringLiteral("imageWarning"));
    imageWarning->setToolTip(QStringLiteral("The new brush may have another palette, for instance because "
                                            "layers use alpha or different palettes; "
                                            "its colours may need to be imported or remapped"));
    imageWarning->setVisible(false);
    groupLayout(layers)->addWidget(imageWarning);
    QFrame* transparency = addGroup("panelTransparency");
    addLabel(transparency, "labelTransparency", QStringLiteral("Transparency:"));
    // The list order is the transparency mode stored, 0 to 3.
    comboBoxTransparentColorDetection = addComboBox(transparency, "comboBoxTransparentColorDetection",
                                                    {QStringLiteral("Second colour"), QStringLiteral("Layer"),
                                                     QStringLiteral("Auto"), QStringLiteral("Opaque")});
    QFrame* frames = addGroup("panelFramesToGrab");
    addLabel(frames, "labelFramesToGrab", QStringLiteral("Frames:"));
    // The record holds at most kMaxAnimBrushFramesToGrab frames.
    spinEditFramesToGrab =
        addSpinEdit(frames, "spinEditFramesToGrab", 2, kMaxAnimBrushFramesToGrab, 2,
                    QStringLiteral("Fixed number of frames grabbed as animated brush while Alt is held"));
    panelHandle = addGroup("panelHandle");
    checkBoxAutoHandle = addCheckBox(panelHandle, "checkBoxAutoHandle", QStringLiteral("Set handle"),
                                     QStringLiteral("The last mouse position becomes the new brush handle"));
    QFrame* trim = addGroup("panelTrim");
    checkBoxTrim = addCheckBox(trim, "checkBoxTrim", QStringLiteral("Trim"),
                               QStringLiteral("Shrink the brush to its opaque pixels"));
    panelAutoClose = addGroup("panelAutoClose");
    checkBoxAutoClose = addCheckBox(panelAutoClose, "checkBoxAutoClose", QStringLiteral("Auto close"),
                                    QStringLiteral("Close the outline when the button is released"));
    QFrame* animated = addGroup("panelAnimBrushPickup");
    checkBoxAnimBrushPickup = addCheckBox(
        animated, "checkBoxAnimBrushPickup", QStringLiteral("Animated brush"),
        QStringLiteral(
            "Grab the selected frames as animated brush while Alt is held; this takes Alt from its "
            "global function"));

    connect(comboboxLayerSelection, &QComboBox::currentIndexChanged, this, [this] {
        // Before initialize there is no driver and the stored selection is left alone; the warning
        // is rechecked either way.
        if (FLayerDriver) brushPickupLayerSelection = FLayerDriver->getSelection();
        updateLayerMergeWarning();
    });
    connect(comboBoxTransparentColorDetection, &QComboBox::currentIndexChanged, this, [](int index) {
        brushPickup.brushPickupTransparencyMode = TBrushPickupTransparencyMode(std::clamp(index, 0, 3));
    });
    connect(spinEditFramesToGrab, &QSpinBox::valueChanged, this,
            [](int value) { brushPickup.animBrushFramesToGrab = value; });
    connect(checkBoxAutoHandle, &QCheckBox::toggled, this,
            [](bool on) { brushPickup.assignHandleOnBrushPickup = on; });
    connect(checkBoxTrim, &QCheckBox::toggled, this, [](bool on) { brushPickup.trimOnBrushPickup = on; });
    connect(checkBoxAutoClose, &QCheckBox::toggled, this, [](bool on) { brushPickup.autoClose = on; });
    connect(checkBoxAnimBrushPickup, &QCheckBox::toggled, this,
            [](bool on) { brushPickup.pickAnimBrush = on; });

    // The warning is also recomputed every kWarningRefreshMs, whether or not the combo changed.
    projectRefreshTimer = new QTimer(this);
    projectRefreshTimer->setObjectName(QStringLiteral("projectRefreshTimer"));
    projectRefreshTimer->setInterval(kWarningRefreshMs);
    connect(projectRefreshTimer, &QTimer::timeout, this, [this] { updateLayerMergeWarning(); });
    projectRefreshTimer->start();
}

TFrameBrushPickup::~TFrameBrushPickup() = default;

void TFrameBrushPickup::initialize() {
    QPixmap warning;
    // Takes the image at index 9 of the shared 13×13 set when the set has more than nine,
    // otherwise the style's warning icon at 13×13.
    if (DlgVisualResources != nullptr && DlgVisualResources->imagesSingle13x13.size() > 9)
        warning = QPixmap::fromImage(DlgVisualResources->imagesSingle13x13[9]);
    else
        warning = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(13, 13);
    imageWarning->setPixmap(warning);
    {
        // Signals are blocked while the driver is built and set, so the combo handler neither
        // overwrites the stored selection nor runs before FLayerDriver is assigned.
        const QSignalBlocker block(comboboxLayerSelection);
        FLayerDriver = std::make_unique<TLayerComboboxDriver>(comboboxLayerSelection, false);
        FLayerDriver->setSelection(brushPickupLayerSelection);
    }
    updateSettings();
    registerEventHandler();
    resize(10, 10);
}

void TFrameBrushPickup::updateSettings() {
    // The blocker keeps the transparency combo from writing the mode back while it is being set.
    const QSignalBlocker block(comboBoxTransparentColorDetection);
    comboBoxTransparentColorDetection->setCurrentIndex(int(brushPickup.brushPickupTransparencyMode));
    setCheckBoxCheckedSilently(checkBoxAutoHandle, brushPickup.assignHandleOnBrushPickup);
    setCheckBoxCheckedSilently(checkBoxTrim, brushPickup.trimOnBrushPickup);
    setCheckBoxCheckedSilently(checkBoxAutoClose, brushPickup.autoClose);
    setCheckBoxCheckedSilently(checkBoxAnimBrushPickup, brushPickup.pickAnimBrush);
    setSpinEditValueSilently(spinEditFramesToGrab, brushPickup.animBrushFramesToGrab);
}

void TFrameBrushPickup::updateAllowedControls() {
    panelAutoClose->setVisible(autoCloseOptionAvailable);
    panelHandle->setVisible(assignBrushHandleOptionAvailable);
}

bool TFrameBrushPickup::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateFromOther(event, {U::ueBrushPickupSettings});
}

void TFrameBrushPickup::updateLayerMergeWarning() {
    const TProject* project = getCurrentProject();
    // Without a project the warning keeps its last visibility.
    if (project == nullptr) return;
    // Decided from the layer stack and the stored selection, not from the combo's text.
    imageWarning->setVisible(
        isBrushPickupMergeWarningNeeded(project->getLayerStack(), brushPickupLayerSelection));
}

// ---------------------------------------------------------------------------
// Magic-wand brush pick-up

TFrameMagicWandBrushPickup::TFrameMagicWandBrushPickup(QWidget* owner)
    : TFrameToolSettings(owner, "FrameMagicWandBrushPickup", QStringLiteral("Magic-wand brush pick-up"), 0) {
    QFrame* tolerance = addGroup("panelTolerance");
    radioButtonTolerance = addRadioButton(tolerance, "radioButtonTolerance", QStringLiteral("Tolerance:"),
                                          QStringLiteral("The tolerance limits the area"));
    // Checked before the button group and its handler exist, so this default writes nothing.
    radioButtonTolerance->setChecked(true);
    spinEditTolerance = addSpinEdit(tolerance, "spinEditTolerance", 0, 255, 0,
                                    QStringLiteral("Largest RGB distance from the start colour"));
    QFrame* background = addGroup("panelBackgroundColor");
    radioButtonBackgroundColor =
        addRadioButton(background, "radioButtonBackgroundColor", QStringLiteral("Second colour"),
                       QStringLiteral("The area is limited by the second colour"));
    QFrame* transparency = addGroup("panelTransparency");
    radioButtonTransparency =
        addRadioButton(transparency, "radioButtonTransparency", QStringLiteral("Transparency"),
                       QStringLiteral("The area is limited by the layer's transparency"));
    QFrame* isolated = addGroup("panelIsolated");
    checkBoxIsolated = addCheckBox(isolated, "checkBoxIsolated", QStringLiteral("Connected only"),
                                   QStringLiteral("Only the connected area"));
    checkBoxIsolated->setChecked(true);
    // The three sit in groups of their own: the button group makes them exclusive.
    FLimitGroup = new QButtonGroup(this);
    FLimitGroup->addButton(radioButtonTolerance, 0);
    FLimitGroup->addButton(radioButtonBackgroundColor, 1);
    FLimitGroup->addButton(radioButtonTransparency, 2);
    // Only the button turning on writes, its id becoming the limit type: 0 tolerance, 1 second
    // colour, 2 transparency.
    connect(FLimitGroup, &QButtonGroup::idToggled, this, [](int id, bool on) {
        if (on) magicWandBrushPickup.limitType = uint8_t(id);
    });
    connect(spinEditTolerance, &QSpinBox::valueChanged, this,
            [](int value) { magicWandBrushPickup.tolerance = value; });
    connect(checkBoxIsolated, &QCheckBox::toggled, this,
            [](bool on) { magicWandBrushPickup.isolated = on ? 1 : 0; });
}

void TFrameMagicWandBrushPickup::initialize() {
    resize(50, 50);
    setSpinEditValueSilently(spinEditTolerance, magicWandBrushPickup.tolerance);
    // Checks the button whose id equals the stored type; a stored value above 2 checks none,
    // leaving tolerance checked on screen and limitType as it was.
    for (int id = 0; id < 3; ++id)
        if (id == magicWandBrushPickup.limitType) FLimitGroup->button(id)->setChecked(true);
    // Stored as 0 or 1; any nonzero value checks the box, and unchecking it writes 0 back.
    checkBoxIsolated->setChecked(magicWandBrushPickup.isolated != 0);
    attachSpinEditTrackBar(spinEditTolerance);
}

// ---------------------------------------------------------------------------
// Magnifier, selections, move layer, crop

TFrameMagnifySettings::TFrameMagnifySettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameMagnifySettings", QStringLiteral("Magnifier"), 45) {
    QFrame* group = addGroup("panelRelativeZoom");
    checkBoxRelativeZoom = addCheckBox(group, "checkBoxRelativeZoom", QStringLiteral("Relative zoom"),
                                       QStringLiteral("Zoom in and out by dragging right and left"));
    connect(checkBoxRelativeZoom, &QCheckBox::toggled, this, [](bool on) { magnifier.relativeZoom = on; });
}

void TFrameMagnifySettings::initialize() {
    resize(10, 10);
    updateSettings();
    registerEventHandler();
}

void TFrameMagnifySettings::updateSettings() {
    checkBoxRelativeZoom->setChecked(magnifier.relativeZoom);
}

bool TFrameMagnifySettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueMagnifyToolSettings);
}

TFrameShapeSelectionSettings::TFrameShapeSelectionSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameShapeSelectionSettings", QStringLiteral("Shape selection"), 45) {
    panelExtendedEditMode = addGroup("panelExtendedEditMode");
    checkBoxExtendedEditMode = addCheckBox(
        panelExtendedEditMode, "checkBoxExtendedEditMode", QStringLiteral("Extended shape editing"),
        QStringLiteral("Keep the shape open for editing with its handles after the drag"));
    connect(checkBoxExtendedEditMode, &QCheckBox::toggled, this,
            [](bool on) { selectionToolSettings.extendedEditMode = on; });
}

void TFrameShapeSelectionSettings::initialize() {
    resize(10, 10);
    updateSettings();
    registerEventHandler();
}

void TFrameShapeSelectionSettings::updateSettings() {
    checkBoxExtendedEditMode->setChecked(selectionToolSettings.extendedEditMode);
}

bool TFrameShapeSelectionSettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueSelectionToolSettings);
}

TFramePolygonSelectionSettings::TFramePolygonSelectionSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FramePolygonSelectionSettings", QStringLiteral("Free or polygon selection"),
                         45) {
    QFrame* group = addGroup("panelAutoClose");
    checkBoxAutoClose = addCheckBox(group, "checkBoxAutoClose", QStringLiteral("Auto close"),
                                    QStringLiteral("Close the polygon at the end of the stroke"));
    connect(checkBoxAutoClose, &QCheckBox::toggled, this,
            [](bool on) { selectionToolSettings.autoClose = on; });
}

void TFramePolygonSelectionSettings::initialize() {
    resize(10, 10);
    updateSettings();
    registerEventHandler();
}

void TFramePolygonSelectionSettings::updateSettings() {
    checkBoxAutoClose->setChecked(selectionToolSettings.autoClose);
}

bool TFramePolygonSelectionSettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueSelectionToolSettings);
}

TFrameMagicWandSelectionSettings::TFrameMagicWandSelectionSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameMagicWandSelectionSettings", QStringLiteral("Magic-wand selection"),
                         46) {
    QFrame* tolerance = addGroup("panelTolerance");
    addLabel(tolerance, "labelTolerance", QStringLiteral("Tolerance:"));
    spinEditTolerance =
        addSpinEdit(tolerance, "spinEditTolerance", 0, 255, 0, QStringLiteral("Colour tolerance"));
    QFrame* isolated = addGroup("panelIsolated");
    checkBoxIsolated = addCheckBox(isolated, "checkBoxIsolated", QStringLiteral("Connected only"),
                                   QStringLiteral("Only the connected area"));
    // Checked before its handler is connected, so this default writes nothing.
    checkBoxIsolated->setChecked(true);
    connect(spinEditTolerance, &QSpinBox::valueChanged, this,
            [](int value) { magicWandSelection.tolerance = value; });
    connect(checkBoxIsolated, &QCheckBox::toggled, this,
            [](bool on) { magicWandSelection.isolated = on ? 1 : 0; });
}

void TFrameMagicWandSelectionSettings::initialize() {
    resize(10, 10);
    updateSettings();
    // Loaded here rather than in updateSettings, so update events refresh only the tolerance.
    checkBoxIsolated->setChecked(magicWandSelection.isolated != 0);
    registerEventHandler();
    attachSpinEditTrackBar(spinEditTolerance);
}

void TFrameMagicWandSelectionSettings::updateSettings() {
    spinEditTolerance->setValue(magicWandSelection.tolerance);
}

bool TFrameMagicWandSelectionSettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateFromOther(event, {U::ueSelectionToolSettings});
}

TFrameMoveLayerSettings::TFrameMoveLayerSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameMoveLayerSettings", QStringLiteral("Move layer or selection"), 45) {
    QFrame* group = addGroup("panelAutoSelectLayer");
    checkBoxAutoSelectLayer =
        addCheckBox(group, "checkBoxAutoSelectLayer", QStringLiteral("Auto select layer"),
                    QStringLiteral("Pick the layer under the cursor"));
    connect(checkBoxAutoSelectLayer, &QCheckBox::toggled, this,
            [](bool on) { moveLayer.autoSelectLayer = on; });
}

void TFrameMoveLayerSettings::initialize() {
    resize(10, 10);
    updateSettings();
    registerEventHandler();
}

void TFrameMoveLayerSettings::updateSettings() {
    checkBoxAutoSelectLayer->setChecked(moveLayer.autoSelectLayer);
}

bool TFrameMoveLayerSettings::acceptsEvent(const TAppEvent& event) const {
    return isUiUpdateOf(event, U::ueMoveLayerToolSettings);
}

TFrameCropSettings::TFrameCropSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameCropSettings", QStringLiteral("Crop"), 45) {
    QFrame* group = addGroup("panelSelectMinimum");
    btnSelectMinimum = new QPushButton(QStringLiteral("Select minimum"), group);
    btnSelectMinimum->setObjectName(QStringLiteral("btnSelectMinimum"));
    btnSelectMinimum->setToolTip(QStringLiteral(
        "Select the smallest area that shows everything visible in the chosen layers and frames"));
    groupLayout(group)->addWidget(btnSelectMinimum);
    // The crop tool, while it is the active tool, selects the smallest area
    // that shows everything visible in the chosen layers and frames.
    connect(btnSelectMinimum, &QPushButton::clicked, this, [] {
        TToolManager* manager = getToolManager();
        if (manager == nullptr) return;
        // Without a tool manager, or with another tool active, the click does nothing.
        if (auto* crop = dynamic_cast<TCropTool*>(manager->getActiveTool(false))) crop->preselectMinArea();
    });
}

void TFrameCropSettings::initialize() {
    resize(10, 10);
}

// ---------------------------------------------------------------------------
// Mouse control

TFrameMouseControl::TFrameMouseControl(QWidget* owner)
    : TFrameToolSettings(owner, "FrameMouseControl", QString(), 47) {
    // The list order is the TMouseWheelOptions value: the combo index is stored as the option and
    // read back as the index, so the ten entries stay in step with the values 0 to 9.
    const QStringList options{QStringLiteral("Zoom"),
                              QStringLiteral("Zoom and centre"),
                              QStringLiteral("Switch colour"),
                              QStringLiteral("Brush size"),
                              QStringLiteral("Switch frame"),
                              QStringLiteral("Switch animated brush frame"),
                              QStringLiteral("Cycle brushes"),
                              QStringLiteral("Switch tile"),
                              QStringLiteral("Switch halftone pattern"),
                              QStringLiteral("Switch gradient colour")};
    // One row per modifier: its group, label and combo names, caption, the member that receives
    // the combo, and the preference it edits.
    struct TRow {
        const char* group;
        const char* label;
        const char* name;
        QString caption;
        QComboBox** field;
        TMouseWheelOptions* option;
    };
    const TRow rows[] = {
        {"panelMouseWheel", "labelMouseWheel", "ComboBoxMouseWheel", QStringLiteral("Wheel:"),
         &ComboBoxMouseWheel, &preferences.mouseWheelOption},
        {"panelMouseWheelShift", "labelMouseWheelShift", "comboBoxMouseWheelShift",
         QStringLiteral("Shift + wheel:"), &comboBoxMouseWheelShift, &preferences.mouseWheelOptionShift},
        {"panelMouseWheelCtrl", "labelMouseWheelCtrl", "comboBoxMouseWheelCtrl",
         QStringLiteral("Ctrl + wheel:"), &comboBoxMouseWheelCtrl, &preferences.mouseWheelOptionCtrl},
        {"panelMouseWheelAlt", "labelMouseWheelAlt", "comboBoxMouseWheelAlt", QStringLiteral("Alt + wheel:"),
         &comboBoxMouseWheelAlt, &preferences.mouseWheelOptionAlt},
    };
    for (const TRow& row : rows) {
        QFrame* group = addGroup(row.group);
        QLabel* label = addLabel(group, row.label, row.caption);
        // Each label is as wide as the longest caption plus 4 pixels, so the four combos line up.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("Shift + wheel:")) + 4);
        QComboBox* combo = addComboBox(group, row.name, options);
        // Fifteen visible items is more than the ten entries, so the list opens without scrolling.
        combo->setMaxVisibleItems(15);
        *row.field = combo;
        // The preference pointer is copied into the lambda because rows is a local array gone once
        // the constructor returns.
        TMouseWheelOptions* option = row.option;
        connect(combo, &QComboBox::currentIndexChanged, this, [option](int index) {
            // A cleared combo's -1 is ignored rather than stored.
            if (index >= 0) *option = TMouseWheelOptions(std::clamp(index, 0, 9));
        });
    }
}

void TFrameMouseControl::initialize() {
    resize(50, 50);
    // Stored option values are used directly as indices; a changed index writes the same value
    // back through the handler.
    ComboBoxMouseWheel->setCurrentIndex(int(preferences.mouseWheelOption));
    comboBoxMouseWheelShift->setCurrentIndex(int(preferences.mouseWheelOptionShift));
    comboBoxMouseWheelCtrl->setCurrentIndex(int(preferences.mouseWheelOptionCtrl));
    comboBoxMouseWheelAlt->setCurrentIndex(int(preferences.mouseWheelOptionAlt));
}

} // namespace qv

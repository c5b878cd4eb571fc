/*
 * Implements a gradient editor dialog: a strip of slot shapes, slot and palette buttons, a
 * Functions menu, colour cycling controls, and a preview that can be drawn through a halftone
 * pattern. All edits go to a TGradientSlotEditor, which setGradient builds over the gradient it is
 * given; showEvent does its setup only if that editor exists. Each edit changes the editor,
 * resolves slot colours against getColorTable and calls updateDisplay, which reuses or creates one
 * TGradientSlotShape per editor shape and redraws the preview. Shapes send their mouse input back
 * to the dialog, which turns it into selection, a drag and drop, or a palette colour edit on
 * double-click. OK checks the gradient and commits it, and done stores the preview options in the
 * settings registry however the dialog ends.
 */
#include "colourui/ui/apDlgEditGradient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/apGradientPreviewRenderer.h"
#include "colourui/apGradientSlotEditor.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/ui/apDlgColorPalette.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "colourui/ui/apImage32View.h"
#include "core/apLogging.h"
#include "core/apStringUtils.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apHalftonePattern.h"
#include "platform/apSettingsStore.h"

namespace qv {

namespace {

// Section under the dialog's registry key that holds the six preview settings.
const char* const kEditGradientSection = "settings";

std::string editGradientDialogKey() {
    return getSettingsRegistryKey() + "\\Dialogs\\TDlgEditGradient";
}

// Shows an error box through the application event queue. When there is no queue, nothing is
// shown.
void editGradientErrorBox(const std::string& text) {
    if (TAppEventQueue* queue = getAppEventQueue()) {
        TMessagePopupEvent box(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        queue->process(&box, false);
    }
}

QLabel* editGradientLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Buttons made here are not auto-default, so Enter does not press them; build then makes OKBtn the
// default explicitly.
QPushButton* editGradientButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QCheckBox* editGradientCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QSpinBox* editGradientSpin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

} // namespace

// ---- Slot shape

TGradientSlotShape::TGradientSlotShape(TDlgEditGradient& dialog, QWidget* parent)
    : QWidget(parent), FDialog(dialog) {
    setObjectName(QStringLiteral("GradientSlotShape"));
    setMouseTracking(true);
}

// Moves the shape to its place in the strip and repaints its cached image, which paintEvent then
// only copies. Width and height are raised to at least 1 so QImage never gets an empty size. A
// shape with no slot shows just the window colour.
void TGradientSlotShape::render(int x, int y, int width, int height, bool renderCursor) {
    setGeometry(x, y, std::max(1, width), std::max(1, height));
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    FImage = QImage(w, h, QImage::Format_RGB32);
    FImage.fill(palette().color(QPalette::Window));
    QPainter painter(&FImage);
    if (gradientSlot) {
        if (gradientSlot->isHiddenSlot()) {
            // Hidden slots get a grey diagonal hatch and no colour.
            painter.fillRect(0, 0, w, h, QBrush(QColor(0x80, 0x80, 0x80), Qt::BDiagPattern));
        } else if (!gradientSlot->isKeyIndex) {
            // The entry it resolves to, under the hatch of an automatic slot.
            if (gradientSlot->paletteIndex >= 0) {
                const TRGBTableEntry& colour = gradientSlot->colorFromPalette;
                painter.fillRect(0, 0, w, h, QColor(colour.red, colour.green, colour.blue));
            }
            // The blue cross-hatch marks an automatic slot whether or not it resolves to a palette
            // entry.
            painter.fillRect(0, 0, w, h, QBrush(QColor(0, 0, 255), Qt::DiagCrossPattern));
        } else {
            const TRGBTableEntry& colour = gradientSlot->colorFromPalette;
            painter.fillRect(0, 0, w, h, QColor(colour.red, colour.green, colour.blue));
        }
    }
    // Selection is a 7-pixel highlight bar along the bottom, painted over the slot colour.
    if (selected) painter.fillRect(0, h - 7, w, 7, palette().color(QPalette::Highlight));
    // The cursor is a double outline, white outside and black inside, so it stays visible on light
    // and dark colours alike.
    if (renderCursor) {
        painter.setPen(Qt::white);
        painter.drawRect(0, 0, w - 1, h - 1);
        painter.setPen(Qt::black);
        painter.drawRect(1, 1, w - 3, h - 3);
    }
    painter.end();
    update();
}

void TGradientSlotShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FImage);
}

void TGradientSlotShape::mousePressEvent(QMouseEvent* event) {
    // Passes the press position in this shape's own coordinates; the dialog compares only the x
    // value against later moves.
    FDialog.slotShapeMouseDown(this, event->button(), event->modifiers(), event->position().toPoint().x());
}

void TGradientSlotShape::mouseMoveEvent(QMouseEvent* event) {
    // While a drag is in progress, moves are ignored here; the drop is decided at release.
    if (FDragging) return;
    if (FDialog.slotShapeMouseMove(this, event->buttons(), event->position().toPoint().x())) {
        FDragging = true;
        // The shape keeps the mouse until the drop, wherever it goes.
        grabMouse();
    }
}

void TGradientSlotShape::mouseReleaseEvent(QMouseEvent* event) {
    if (!FDragging) return;
    FDragging = false;
    releaseMouse();
    // Only a left-button release drops. Any other button just ends the drag and the grab.
    if (event->button() != Qt::LeftButton) return;
    // Looks for the shape under the release point. A release outside the strip finds none and
    // drops nothing.
    TGradientSlotShape* target = FDialog.shapeAt(event->globalPosition().toPoint());
    // The drop rebuilds the strip, which may free this shape: nothing after it.
    if (target) FDialog.slotShapeDrop(this, target);
}

void TGradientSlotShape::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FDialog.slotShapeDblClick();
}

void TGradientSlotShape::leaveEvent(QEvent*) {
    FDialog.slotShapeMouseLeave();
}

// ---- Dialog

TDlgEditGradient::TDlgEditGradient(QWidget* owner, TProject* project, bool storeUndoData)
    : TBaseForm(owner), FProject(project), FStoreUndoData(storeUndoData) {
    // The project's pixel size, each axis at least 1, scales both pattern previews. Without a
    // project, pixelSize keeps its initial value.
    if (project) {
        const TPoint size = project->getProjectSettings().getPixelSize();
        pixelSize = TPoint{std::max(1, size.x), std::max(1, size.y)};
    }
    build();
}

// Used without a project: colours come from rgbTable, the palette edit button is hidden on show,
// and double-click colour editing returns at once.
TDlgEditGradient::TDlgEditGradient(QWidget* owner, const TRGBTable8& rgbTable)
    : TBaseForm(owner), FRGBTable(rgbTable) {
    build();
}

TDlgEditGradient::~TDlgEditGradient() {
    // Pairs with the two attachSpinEditTrackBar calls at the end of build.
    detachSpinEditTrackBar(spinEditFixedPatternSpace);
    detachSpinEditTrackBar(spinEditHalftoneSpread);
}

void TDlgEditGradient::build() {
    setObjectName(QStringLiteral("DlgEditGradient"));
    setWindowTitle(tr("Edit Gradient"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    // Everything below uses fixed positions inside this size; only the pattern option panels are
    // moved later, by updatePatternOptionsLayout.
    resize(611, 524);
    // Starts from the default pattern file; loadDialogSettings may replace it with the stored file
    // name.
    FHalftonePattern = std::make_unique<TManagedHalftonePattern>();
    FHalftonePattern->setFileName(getDefaultPatternFile());

    editGradientLabel(this, "labelTitle", tr("Title:"))->setGeometry(12, 12, 44, 20);
    editTitle = new QLineEdit(this);
    editTitle->setObjectName(QStringLiteral("editTitle"));
    editTitle->setGeometry(60, 10, 290, 24);
    labelEntriesCount = editGradientLabel(this, "labelEntriesCount", QStringLiteral("(0)"));
    labelEntriesCount->setGeometry(360, 12, 50, 20);
    QFont bold = font();
    bold.setBold(true);
    labelDistinctEntries = editGradientLabel(this, "labelDistinctEntries", tr("Distinct"));
    labelDistinctEntries->setFont(bold);
    labelDistinctEntries->setGeometry(420, 12, 80, 20);
    labelLinearRange = editGradientLabel(this, "labelLinearRange", tr("Range"));
    labelLinearRange->setFont(bold);
    labelLinearRange->setGeometry(510, 12, 80, 20);

    panelSlotShapes = new QFrame(this);
    panelSlotShapes->setObjectName(QStringLiteral("panelSlotShapes"));
    panelSlotShapes->setFrameShape(QFrame::Panel);
    panelSlotShapes->setFrameShadow(QFrame::Sunken);
    panelSlotShapes->setGeometry(12, 42, 587, 34);
    labelSlotData = editGradientLabel(this, "labelSlotData", QString());
    labelSlotData->setGeometry(12, 78, 587, 18);
    labelSlotData->hide();

    btAddPaletteColors = editGradientButton(this, "btAddPaletteColors", tr("Define Colors..."));
    btAddPaletteColors->setGeometry(12, 100, 130, 28);
    btnAddAutoSlot = editGradientButton(this, "btnAddAutoSlot", tr("Add Auto Slot"));
    btnAddAutoSlot->setGeometry(148, 100, 110, 28);
    btnRemoveSlot = editGradientButton(this, "btnRemoveSlot", tr("Remove"));
    btnRemoveSlot->setGeometry(264, 100, 80, 28);
    btnFunctions = new QToolButton(this);
    btnFunctions->setObjectName(QStringLiteral("btnFunctions"));
    btnFunctions->setText(tr("Functions"));
    btnFunctions->setPopupMode(QToolButton::MenuButtonPopup);
    btnFunctions->setGeometry(350, 100, 110, 28);
    btnEditPalette = editGradientButton(this, "btnEditPalette", tr("Edit Palette..."));
    btnEditPalette->setGeometry(466, 100, 133, 28);

    popupMenuFunctions = new QMenu(this);
    popupMenuFunctions->setObjectName(QStringLiteral("popupMenuFunctions"));
    miFixateAutoSlots = popupMenuFunctions->addAction(tr("Fixate Automatic Slots"));
    miFixateAutoSlots->setObjectName(QStringLiteral("miFixateAutoSlots"));
    miFlip = popupMenuFunctions->addAction(tr("Flip"));
    miFlip->setObjectName(QStringLiteral("miFlip"));
    miSort = popupMenuFunctions->addMenu(tr("Sort"));
    miSort->setObjectName(QStringLiteral("miSort"));
    miSortByBrightness = miSort->addAction(tr("By Brightness"));
    miSortByBrightness->setObjectName(QStringLiteral("miSortByBrightness"));
    miSortByHue = miSort->addAction(tr("By Hue"));
    miSortByHue->setObjectName(QStringLiteral("miSortByHue"));
    miSortBySaturation = miSort->addAction(tr("By Saturation"));
    miSortBySaturation->setObjectName(QStringLiteral("miSortBySaturation"));
    miSortByColor = miSort->addAction(tr("By Color"));
    miSortByColor->setObjectName(QStringLiteral("miSortByColor"));
    popupMenuFunctions->addSeparator();
    miReset = popupMenuFunctions->addAction(tr("Reset"));
    miReset->setObjectName(QStringLiteral("miReset"));
    miClear = popupMenuFunctions->addAction(tr("Clear"));
    miClear->setObjectName(QStringLiteral("miClear"));

    checkBoxMultiShade = editGradientCheckBox(this, "checkBoxMultiShade", tr("Multi-shade paint mode"));
    checkBoxMultiShade->setGeometry(12, 138, 190, 22);
    checkBoxCyclingEnabled = editGradientCheckBox(this, "checkBoxCyclingEnabled", tr("Color cycling"));
    checkBoxCyclingEnabled->setGeometry(210, 138, 120, 22);
    speedScrollbar = new QScrollBar(Qt::Horizontal, this);
    speedScrollbar->setObjectName(QStringLiteral("speedScrollbar"));
    speedScrollbar->setRange(0, 100);
    speedScrollbar->setGeometry(334, 140, 210, 18);
    labelCycleSpeed = editGradientLabel(this, "labelCycleSpeed", QStringLiteral("0"));
    labelCycleSpeed->setGeometry(552, 138, 47, 22);

    imageFinalGradient = new TImage32View(this);
    imageFinalGradient->setObjectName(QStringLiteral("imageFinalGradient"));
    imageFinalGradient->setGeometry(12, 170, 256, 256);
    comboBoxPreviewOrientation = new QComboBox(this);
    comboBoxPreviewOrientation->setObjectName(QStringLiteral("comboBoxPreviewOrientation"));
    comboBoxPreviewOrientation->addItems({tr("Horizontal"), tr("Vertical")});
    comboBoxPreviewOrientation->setGeometry(12, 432, 160, 24);

    checkBoxUsePattern =
        editGradientCheckBox(this, "checkBoxUsePattern", tr("Preview with halftone pattern"));
    checkBoxUsePattern->setGeometry(290, 170, 250, 22);
    btnSelectHalftonePattern = editGradientButton(this, "btnSelectHalftonePattern", tr("Pattern..."));
    btnSelectHalftonePattern->setGeometry(290, 196, 120, 26);
    imagePatternPreview = new TImage32View(this);
    imagePatternPreview->setObjectName(QStringLiteral("imagePatternPreview"));
    imagePatternPreview->setGeometry(290, 228, 256, 48);

    panelFixedPatternOptions = new QWidget(this);
    panelFixedPatternOptions->setObjectName(QStringLiteral("panelFixedPatternOptions"));
    panelFixedPatternOptions->resize(300, 56);
    checkBoxFitPattern =
        editGradientCheckBox(panelFixedPatternOptions, "checkBoxFitPattern", tr("Fit pattern"));
    checkBoxFitPattern->setGeometry(0, 0, 200, 22);
    labelCaptionFixedPatternSpace =
        editGradientLabel(panelFixedPatternOptions, "labelCaptionFixedPatternSpace", tr("Space:"));
    labelCaptionFixedPatternSpace->setGeometry(0, 28, 80, 22);
    spinEditFixedPatternSpace =
        editGradientSpin(panelFixedPatternOptions, "spinEditFixedPatternSpace", 0, 50, 4);
    spinEditFixedPatternSpace->setGeometry(84, 26, 70, 24);
    panelRepeatingPatternOptions = new QWidget(this);
    panelRepeatingPatternOptions->setObjectName(QStringLiteral("panelRepeatingPatternOptions"));
    panelRepeatingPatternOptions->resize(300, 30);
    labelCaptionSpread = editGradientLabel(panelRepeatingPatternOptions, "labelCaptionSpread", tr("Spread:"));
    labelCaptionSpread->setGeometry(0, 2, 80, 22);
    spinEditHalftoneSpread =
        editGradientSpin(panelRepeatingPatternOptions, "spinEditHalftoneSpread", 1, 100, 100);
    spinEditHalftoneSpread->setGeometry(84, 0, 70, 24);

    labelDuplicateColorsWarning = editGradientLabel(
        this, "labelDuplicateColorsWarning",
        tr("A color is used more than once: the shade paint modes cannot use this gradient."));
    QPalette warning = labelDuplicateColorsWarning->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    labelDuplicateColorsWarning->setPalette(warning);
    labelDuplicateColorsWarning->setGeometry(12, 462, 587, 18);
    labelDuplicateColorsWarning->hide();

    OKBtn = editGradientButton(this, "OKBtn", tr("OK"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(411, 486, 92, 30);
    BitBtn2 = editGradientButton(this, "BitBtn2", tr("Cancel"));
    BitBtn2->setGeometry(509, 486, 92, 30);

    connect(btAddPaletteColors, &QPushButton::clicked, this, [this] { btAddPaletteColorsClick(); });
    connect(btnAddAutoSlot, &QPushButton::clicked, this, [this] { btnAddAutoSlotClick(); });
    connect(btnRemoveSlot, &QPushButton::clicked, this, [this] { btnRemoveSlotClick(); });
    connect(btnFunctions, &QToolButton::clicked, this, [this] { showFunctionsMenu(); });
    connect(btnEditPalette, &QPushButton::clicked, this, [this] { btnEditPaletteClick(); });
    // Each slot-changing action re-resolves slot colours against the current table before the
    // redraw, so the shapes and preview show the new order.
    connect(miFixateAutoSlots, &QAction::triggered, this, [this] {
        FEditor->fixateAutoSlots();
        FEditor->getGradient().update(getColorTable());
        updateDisplay();
    });
    connect(miFlip, &QAction::triggered, this, [this] {
        FEditor->flip();
        FEditor->getGradient().update(getColorTable());
        updateDisplay();
    });
    // sortClick passes these numbers on as TGradientSlotEditor::TSortKind.
    connect(miSortByBrightness, &QAction::triggered, this, [this] { sortClick(0); });
    connect(miSortByHue, &QAction::triggered, this, [this] { sortClick(1); });
    connect(miSortBySaturation, &QAction::triggered, this, [this] { sortClick(2); });
    connect(miSortByColor, &QAction::triggered, this, [this] { sortClick(3); });
    connect(miReset, &QAction::triggered, this, [this] {
        FEditor->reset();
        FEditor->getGradient().update(getColorTable());
        updateDisplay();
    });
    connect(miClear, &QAction::triggered, this, [this] {
        FEditor->clear();
        updateDisplay();
    });
    // Written straight into the edited gradient; OKBtnClick later passes this same value on to
    // commit.
    connect(checkBoxMultiShade, &QCheckBox::clicked, this,
            [this] { FEditor->getGradient().multiShadeEnabled = checkBoxMultiShade->isChecked(); });
    connect(checkBoxCyclingEnabled, &QCheckBox::clicked, this, [this] { checkBoxCyclingEnabledClick(); });
    connect(speedScrollbar, &QScrollBar::valueChanged, this, [this] { speedScrollbarChange(); });
    connect(comboBoxPreviewOrientation, &QComboBox::currentIndexChanged, this,
            [this] { renderGradientPreview(); });
    connect(checkBoxUsePattern, &QCheckBox::clicked, this, [this] { renderGradientPreview(); });
    connect(checkBoxFitPattern, &QCheckBox::clicked, this, [this] {
        updatePatternOptionsLayout();
        renderGradientPreview();
    });
    connect(spinEditFixedPatternSpace, &QSpinBox::valueChanged, this, [this] { renderGradientPreview(); });
    // Spread affects both previews, while the fixed pattern space affects only the gradient
    // preview.
    connect(spinEditHalftoneSpread, &QSpinBox::valueChanged, this, [this] {
        renderGradientPreview();
        renderPatternPreview();
    });
    connect(btnSelectHalftonePattern, &QPushButton::clicked, this,
            [this] { btnSelectHalftonePatternClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    attachSpinEditTrackBar(spinEditFixedPatternSpace);
    attachSpinEditTrackBar(spinEditHalftoneSpread);
    // Must come before updatePatternOptionsLayout, which reads the loaded pattern type and the fit
    // check box.
    loadDialogSettings();
    updatePatternOptionsLayout();
    FormCreate();
}

void TDlgEditGradient::loadDialogSettings() {
    std::string fileName = getDefaultPatternFile();
    int spread = 100, orientation = 0, space = 4;
    bool enable = false, fit = false;
    // If reading fails part-way, the values read before the failure are kept and the rest stay at
    // the defaults set above.
    try {
        const TRegistryIniFile ini(editGradientDialogKey());
        fileName = ini.readString(kEditGradientSection, "halftonePatternFileName", fileName);
        spread = ini.readInteger(kEditGradientSection, "halftonePatternSpread", 100);
        orientation = ini.readInteger(kEditGradientSection, "previewOrientation", 0);
        enable = ini.readBool(kEditGradientSection, "enablePattern", false);
        fit = ini.readBool(kEditGradientSection, "fitPattern", false);
        space = ini.readInteger(kEditGradientSection, "fixedPatternSpace", 4);
    } catch (const std::exception& error) {
        // Unreadable settings: the defaults.
        log(std::string("gradient editor settings not read: ") + error.what(), true);
    }
    FHalftonePattern->setFileName(fileName);
    // Values out of range are cut to the controls' ranges.
    setSpinEditValueSilently(spinEditHalftoneSpread, std::clamp(spread, 1, 100));
    {
        const QSignalBlocker blocker(comboBoxPreviewOrientation);
        // Any stored orientation other than 1 falls back to horizontal.
        comboBoxPreviewOrientation->setCurrentIndex(orientation == 1 ? 1 : 0);
    }
    setCheckBoxCheckedSilently(checkBoxUsePattern, enable);
    setCheckBoxCheckedSilently(checkBoxFitPattern, fit);
    setSpinEditValueSilently(spinEditFixedPatternSpace, std::clamp(space, 0, 50));
}

// Writes the six preview settings and flushes them with updateFile. On failure it logs the error,
// shows an error box and returns false.
bool TDlgEditGradient::saveDialogSettings() {
    try {
        TRegistryIniFile ini(editGradientDialogKey());
        ini.writeString(kEditGradientSection, "halftonePatternFileName", FHalftonePattern->getFileName());
        ini.writeInteger(kEditGradientSection, "halftonePatternSpread", spinEditHalftoneSpread->value());
        ini.writeInteger(kEditGradientSection, "previewOrientation",
                         comboBoxPreviewOrientation->currentIndex());
        ini.writeBool(kEditGradientSection, "enablePattern", checkBoxUsePattern->isChecked());
        ini.writeBool(kEditGradientSection, "fitPattern", checkBoxFitPattern->isChecked());
        ini.writeInteger(kEditGradientSection, "fixedPatternSpace", spinEditFixedPatternSpace->value());
        ini.updateFile();
        return true;
    } catch (const std::exception& error) {
        log(std::string("gradient editor settings not stored: ") + error.what(), true);
        editGradientErrorBox(
            std::string("The preview settings of the gradient editor could not be stored:\n") + error.what());
        return false;
    }
}

void TDlgEditGradient::setGradient(TGradient* gradient) {
    // Existing shapes are deleted here, not deferred, and the editor is rebuilt over gradient.
    // With a null gradient there is no editor, so showEvent skips its setup and OK cancels.
    FGradientProvided = gradient;
    for (TGradientSlotShape* shape : slotShapes)
        delete shape;
    slotShapes.clear();
    FEditor = gradient ? std::make_unique<TGradientSlotEditor>(*gradient) : nullptr;
}

TRGBTable8 TDlgEditGradient::getColorTable() const {
    if (FProject) {
        // Picks the active frame's plane that matches the gradient's plane type, or the indexed
        // colour plane when there is no editor. If that frame is missing or there is no project,
        // the table given to the constructor is used.
        const TFrameContainerType plane =
            FEditor ? FEditor->getGradient().getPlaneType() : TFrameContainerType::fctIndexedColor;
        if (const TFrame* frame = FProject->getFramePlane(FProject->getActiveFrameIndex(), plane))
            return *frame->getRgbTablePtr();
    }
    return FRGBTable;
}

void TDlgEditGradient::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    // Setup runs once, on the first show with an editor, so showing the dialog again keeps the
    // edited state.
    if (FShown || !FEditor) return;
    FShown = true;
    TGradient& copy = FEditor->getGradient();
    // Slot colours are resolved against the current palette before any control or shape reads
    // them.
    copy.update(getColorTable());
    setEditTextSilently(editTitle, QString::fromStdString(copy.title));
    {
        const QSignalBlocker blocker(speedScrollbar);
        // The scrollbar is blocked so the stored speed is not written back and
        // speedScrollbarChange does not force cycling on. For example, a speed of 40 with cycling
        // off stays off.
        speedScrollbar->setValue(std::clamp(copy.speed, 0, 100));
    }
    labelCycleSpeed->setText(QString::number(speedScrollbar->value()));
    checkBoxMultiShade->setChecked(copy.multiShadeEnabled);
    checkBoxCyclingEnabled->setChecked(copy.cycleEnabled);
    // Needed because setChecked does not emit clicked. If the gradient is not a range gradient,
    // this turns cycling off with an error box, then copies the box state into the gradient.
    checkBoxCyclingEnabledClick();
    FEditor->clearSelection();
    // The cursor goes to the first shape, or -1 for an empty gradient, and that shape becomes the
    // only selection.
    FEditor->setCursor(copy.isEmpty() ? -1 : 0);
    FEditor->setSelected(FEditor->getCursor(), true);
    updateDisplay();
    btnEditPalette->setVisible(FProject != nullptr);
    // Multi-shade mode and sorting are offered only for gradients on the indexed colour plane.
    const bool colourPlane = copy.getPlaneType() == TFrameContainerType::fctIndexedColor;
    checkBoxMultiShade->setVisible(colourPlane);
    miSort->menuAction()->setVisible(colourPlane);
    renderPatternPreview();
    updatePatternOptionsLayout();
    editTitle->setFocus();
}

void TDlgEditGradient::resizeEvent(QResizeEvent* event) {
    TBaseForm::resizeEvent(event);
    if (FShown) updateDisplay();
}

void TDlgEditGradient::changeEvent(QEvent* event) {
    TBaseForm::changeEvent(event);
    // When the visible dialog moves to another screen, both previews and all slot shapes are
    // redrawn.
    if (event->type() == QEvent::ScreenChangeInternal && FShown && isVisible()) {
        renderPatternPreview();
        renderGradientPreview();
        updateSlotShapes();
    }
}

void TDlgEditGradient::keyPressEvent(QKeyEvent* event) {
    // Enter presses OK when clickOnEnter handles it; otherwise the key goes to the base form.
    if (clickOnEnter(event, OKBtn)) return;
    TBaseForm::keyPressEvent(event);
}

void TDlgEditGradient::updateSlotShapes() {
    if (!FEditor) return;
    TGradient& copy = FEditor->getGradient();
    const int32_t count = FEditor->getShapeCount();
    // Shapes of slots that went away (and the old append position) go.
    std::vector<TGradientSlotShape*> kept;
    for (TGradientSlotShape* shape : slotShapes) {
        // Shapes whose slot is still in the gradient are reused. The others are removed with
        // deleteLater, because this can run inside a shape's own mousePressEvent, through
        // slotShapeMouseDown.
        if (shape->gradientSlot && copy.indexOfSlot(shape->gradientSlot) >= 0)
            kept.push_back(shape);
        else {
            shape->hide();
            shape->deleteLater();
        }
    }
    std::vector<TGradientSlotShape*> ordered;
    for (int32_t i = 0; i < count; ++i) {
        TGradientSlot* slot = FEditor->slotOfShape(i);
        TGradientSlotShape* shape = nullptr;
        // Positions at or past the gradient's length are never matched, so a shape there is
        // created anew on every update.
        if (i < copy.getLength()) {
            auto it = std::find_if(kept.begin(), kept.end(),
                                   [slot](TGradientSlotShape* s) { return s->gradientSlot == slot; });
            if (it != kept.end()) shape = *it;
        }
        if (!shape) {
            shape = new TGradientSlotShape(*this, panelSlotShapes);
            shape->gradientSlot = slot;
            shape->show();
        }
        ordered.push_back(shape);
    }
    slotShapes = ordered;
    // Leaves a 1-pixel margin above and below, and shapes start at x = w * j + 1. With the panel's
    // 34-pixel height, each shape is 32 pixels tall.
    const int inner = panelSlotShapes->height() - 2;
    const int32_t w = TGradientSlotEditor::shapeWidth(panelSlotShapes->width(), count);
    for (int32_t j = 0; j < count; ++j) {
        TGradientSlotShape* shape = slotShapes[size_t(j)];
        shape->selected = FEditor->isSelected(j);
        shape->render(w * j + 1, 1, w, inner, j == FEditor->getCursor());
    }
    // These labels act as indicators: each is enabled only while its property holds for the
    // current gradient.
    labelLinearRange->setEnabled(copy.isRangeGradient());
    labelDistinctEntries->setEnabled(copy.hasDistinctEntries());
    labelDuplicateColorsWarning->setVisible(!copy.hasDistinctEntries());
    labelEntriesCount->setText(QStringLiteral("(%1)").arg(copy.getLength()));
}

void TDlgEditGradient::updateDisplay() {
    updateSlotShapes();
    renderGradientPreview();
}

void TDlgEditGradient::renderGradientPreview() {
    if (!FEditor) return;
    THalftonePattern& pattern = FHalftonePattern->getPattern();
    // For example, a spread of 50 gives a factor of 0.5.
    pattern.setSpread(spinEditHalftoneSpread->value() / 100.0);
    // Previews are drawn at twice the project pixel size, so a 1 by 1 pixel becomes 2 by 2.
    const TPoint previewPixelSize{2 * pixelSize.x, 2 * pixelSize.y};
    const TPatternOrientation orientation = comboBoxPreviewOrientation->currentIndex() == 0
                                                ? TPatternOrientation::pdHorizontal
                                                : TPatternOrientation::pdVertical;
    // Resizes the image to the widget before drawing into it.
    imageFinalGradient->syncControlSize();
    if (checkBoxUsePattern->isChecked())
        TGradientPreviewRenderer::renderPreview(
            imageFinalGradient->image(), FEditor->getGradient(), &pattern, orientation, previewPixelSize,
            checkBoxFitPattern->isChecked(), spinEditFixedPatternSpace->value());
    else
        TGradientPreviewRenderer::printFlatPreview(imageFinalGradient->image(), FEditor->getGradient(),
                                                   orientation);
    imageFinalGradient->update();
}

void TDlgEditGradient::renderPatternPreview() {
    THalftonePattern& pattern = FHalftonePattern->getPattern();
    imagePatternPreview->syncControlSize();
    TImage32& image = imagePatternPreview->image();
    image.fitBitmap();
    image.bitmap.clear();
    const TPixelARGB white{0xFFFFFFFFu};
    const TPixelARGB black{0xFF000000u};
    // Fixed patterns are drawn as a transition pattern. Other patterns are scaled across the full
    // control width, white to opaque black.
    if (pattern.getPatternType() == TPatternType::ptFixed)
        THalftonePatternSlotRenderer::renderFixedTransitionPattern(image, pattern, white, black, pixelSize,
                                                                   2);
    else
        THalftonePatternSlotRenderer::renderScaledHalftonePattern(image, pattern, white, black, -1, 0,
                                                                  image.controlWidth, pixelSize, 2);
    imagePatternPreview->update();
}

void TDlgEditGradient::updatePatternOptionsLayout() {
    const THalftonePattern& pattern = FHalftonePattern->getPattern();
    const bool fixed = pattern.getPatternType() == TPatternType::ptFixed;
    panelFixedPatternOptions->setVisible(fixed);
    panelRepeatingPatternOptions->setVisible(!fixed);
    if (fixed)
        imagePatternPreview->resize(std::clamp(pattern.getWidth() * 2 * pixelSize.x, 1, 256),
                                    std::clamp(pattern.getHeight() * 2 * pixelSize.y, 1, 128));
    else
        imagePatternPreview->resize(256, 48);
    // geometry().bottom() is the last pixel row, so +1 is the row just below it, then an 8-pixel
    // gap. With the preview at y 228 and 48 high, the panels go to y 284.
    const int below = imagePatternPreview->geometry().bottom() + 1 + 8;
    panelFixedPatternOptions->move(imagePatternPreview->x(), below);
    panelRepeatingPatternOptions->move(imagePatternPreview->x(), below);
    // The space setting applies only while the pattern is fitted.
    labelCaptionFixedPatternSpace->setEnabled(checkBoxFitPattern->isChecked());
    spinEditFixedPatternSpace->setEnabled(checkBoxFitPattern->isChecked());
}

// ---- Slot strip input

void TDlgEditGradient::slotShapeMouseDown(TGradientSlotShape* shape, Qt::MouseButton button,
                                          Qt::KeyboardModifiers modifiers, int x) {
    const auto it = std::find(slotShapes.begin(), slotShapes.end(), shape);
    // A shape no longer in the strip, for example one waiting for deferred deletion, is ignored.
    if (it == slotShapes.end()) return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    FEditor->pressShape(int32_t(it - slotShapes.begin()), shift, ctrl);
    FMouseStartDragX = -1;
    // Only a plain left press can start a drag; a press with Shift or Ctrl changes the selection
    // only, and -1 means no drag is pending.
    if (button == Qt::LeftButton && !shift && !ctrl) FMouseStartDragX = x;
    updateSlotShapes();
}

bool TDlgEditGradient::slotShapeMouseMove(TGradientSlotShape* shape, Qt::MouseButtons buttons, int x) {
    const TGradientSlot* slot = shape->gradientSlot;
    QString text;
    // Slot details are shown only for visible key slots. Any other shape shows the label with
    // empty text.
    if (slot && !slot->isHiddenSlot() && slot->isKeyIndex) {
        const TRGBTableEntry& colour = slot->colorFromPalette;
        text = QStringLiteral("#%1 : ").arg(slot->slotIndex) +
               QString::fromStdString(
                   getColorInfoText(slot->paletteIndex, colour.red, colour.green, colour.blue, false, 255));
    }
    labelSlotData->setText(text);
    labelSlotData->show();
    // Reports true once, when the left button has moved more than kDragThreshold pixels from the
    // press point. Clearing the start point stops a second report during the same drag.
    if (FMouseStartDragX != -1 && (buttons & Qt::LeftButton) &&
        std::abs(FMouseStartDragX - x) > kDragThreshold) {
        FMouseStartDragX = -1;
        return true;
    }
    return false;
}

void TDlgEditGradient::slotShapeMouseLeave() {
    labelSlotData->clear();
    labelSlotData->hide();
}

TGradientSlotShape* TDlgEditGradient::shapeAt(const QPoint& globalPosition) const {
    // Shape geometry is relative to the panel, so the global release point is mapped into panel
    // coordinates first.
    const QPoint inPanel = panelSlotShapes->mapFromGlobal(globalPosition);
    for (TGradientSlotShape* shape : slotShapes)
        if (shape->isVisible() && shape->geometry().contains(inPanel)) return shape;
    return nullptr;
}

void TDlgEditGradient::slotShapeDrop(TGradientSlotShape* source, TGradientSlotShape* target) {
    const auto s = std::find(slotShapes.begin(), slotShapes.end(), source);
    const auto t = std::find(slotShapes.begin(), slotShapes.end(), target);
    if (s == slotShapes.end() || t == slotShapes.end()) return;
    // A negative result means the editor refused the drop, and nothing is redrawn.
    if (FEditor->dropShape(int32_t(s - slotShapes.begin()), int32_t(t - slotShapes.begin())) < 0) return;
    FEditor->update(getColorTable());
    updateDisplay();
}

void TDlgEditGradient::slotShapeDblClick() {
    if (!FProject || !FEditor) return;
    TGradient& copy = FEditor->getGradient();
    if (copy.getPlaneType() != TFrameContainerType::fctIndexedColor) return;
    // Only a slot that names a palette entry has a colour to edit.
    const TGradientSlot* slot = FEditor->slotOfShape(FEditor->getCursor());
    // Also keeps the index inside 0..255 before it is used to read the table.
    if (!slot || slot->isHiddenSlot() || slot->paletteIndex < 0 || slot->paletteIndex > 255) return;
    const int32_t index = slot->paletteIndex;
    const TRGBTableEntry initial = getColorTable()[size_t(index)];
    bool ok = false;
    TColorBGR chosen;
    {
        TDlgSingleColorEdit dialog(this, FProject, "colorEdit.picks.general");
        dialog.colorEditMode = TColorEditMode::cemProject;
        dialog.setSelectedColorIndex(index,
                                     TColorBGR::fromChannels(initial.red, initial.green, initial.blue).value);
        ok = dialog.showModal() == mrOk;
        chosen = dialog.getSelectedColor();
    }
    if (!ok) return;
    // Active tools are cancelled and the palette is saved for undo before the table changes.
    TProcessingUtil::cancelAnyTooling(FProject, false, false, false);
    const std::string layerId = FProject->getActiveLayerId();
    const int32_t frameIndex = FProject->getActiveFrameIndex();
    TOperationUtil::savePaletteOperation(FProject, layerId, frameIndex, false);
    // Only the three channels of the chosen entry change, in a copy of the current table; the copy
    // then replaces the frame's palette.
    TRGBTable8 table = getColorTable();
    table[size_t(index)].red = chosen.red();
    table[size_t(index)].green = chosen.green();
    table[size_t(index)].blue = chosen.blue();
    FProject->setColorPalette(layerId, frameIndex, table, TFramePaletteStorageMode::fpsBackupCurrent, true);
    // Slots hold a copy of their palette colour, so they are resolved again from the changed
    // table.
    FEditor->update(getColorTable());
    updateDisplay();
}

// ---- Buttons

void TDlgEditGradient::btAddPaletteColorsClick() {
    if (!FEditor) return;
    TGradient& copy = FEditor->getGradient();
    // Built over the project when there is one, otherwise over the table given to this dialog.
    std::unique_ptr<TDlgColorPalette> dialog = FProject
                                                   ? std::make_unique<TDlgColorPalette>(nullptr, FProject)
                                                   : std::make_unique<TDlgColorPalette>(nullptr, FRGBTable);
    dialog->planeType = copy.getPlaneType();
    // For a non-empty range gradient, the palette dialog opens with the range from the first to
    // the last slot's palette index.
    if (!copy.isEmpty() && copy.isRangeGradient()) {
        dialog->initialRangeStart = copy.getFirstSlot()->paletteIndex;
        dialog->initialRangeEnd = copy.getLastSlot()->paletteIndex;
    }
    if (dialog->showModal() != mrOk) return;
    // Passes the palette dialog's replaceSelected setting on to defineColors together with the
    // chosen colours.
    FEditor->defineColors(dialog->getSelectedColors(), dialog->replaceSelected, getColorTable());
    updateDisplay();
}

void TDlgEditGradient::btnAddAutoSlotClick() {
    // Redraws only when the editor reports that a change was made; removal below works the same
    // way.
    if (FEditor && FEditor->addAutoSlot(getColorTable())) updateDisplay();
}

void TDlgEditGradient::btnRemoveSlotClick() {
    if (FEditor && FEditor->removeSelectedSlots(getColorTable())) updateDisplay();
}

void TDlgEditGradient::btnEditPaletteClick() {
    if (!FProject || !FEditor) return;
    TDlgColorPalette dialog(nullptr, FProject);
    // Opens the palette dialog in edit-only mode for the gradient's plane; after OK, the slots are
    // re-resolved against the edited palette.
    dialog.editOnlyMode = true;
    dialog.planeType = FEditor->getGradient().getPlaneType();
    if (dialog.showModal() != mrOk) return;
    FEditor->update(getColorTable());
    updateDisplay();
}

void TDlgEditGradient::showFunctionsMenu() {
    // Pops up below the button, with their left edges aligned.
    popupMenuFunctions->popup(btnFunctions->mapToGlobal(QPoint(0, btnFunctions->height())));
}

void TDlgEditGradient::sortClick(int kind) {
    if (!FEditor) return;
    // When the editor refuses to sort, the gradient is left unchanged and an error box is shown.
    if (!FEditor->sort(TGradientSlotEditor::TSortKind(kind))) {
        editGradientErrorBox(getText("STRING_CONST.gradient.sortingNotPossibleWithAutoSlots"));
        return;
    }
    FEditor->getGradient().update(getColorTable());
    updateDisplay();
}

void TDlgEditGradient::checkBoxCyclingEnabledClick() {
    if (!FEditor) return;
    TGradient& copy = FEditor->getGradient();
    // Cycling is allowed only for range gradients; it is unchecked silently, so clicked is not
    // fired again.
    if (checkBoxCyclingEnabled->isChecked() && !copy.isRangeGradient()) {
        editGradientErrorBox(getText("STRING_CONST.gradient.colorCyclingRequiresRangeGradient"));
        setCheckBoxCheckedSilently(checkBoxCyclingEnabled, false);
    }
    // Runs on every call, so the gradient always ends up matching the check box.
    copy.cycleEnabled = checkBoxCyclingEnabled->isChecked();
}

void TDlgEditGradient::speedScrollbarChange() {
    if (!FEditor) return;
    FEditor->getGradient().speed = speedScrollbar->value();
    labelCycleSpeed->setText(QString::number(speedScrollbar->value()));
    // Moving the speed turns cycling on, and the check that follows may turn it straight back off
    // with an error box.
    if (!checkBoxCyclingEnabled->isChecked()) {
        setCheckBoxCheckedSilently(checkBoxCyclingEnabled, true);
        checkBoxCyclingEnabledClick();
    }
}

void TDlgEditGradient::btnSelectHalftonePatternClick() {
    TDlgHalftonePatternManagement dialog(nullptr);
    dialog.pixelSize = pixelSize;
    dialog.selectedHalftonePattern = FHalftonePattern.get();
    // Nothing changes if the pattern dialog was cancelled, no pattern was chosen, or the dialog's
    // own pattern came back.
    if (dialog.showModal() != mrOk || !dialog.selectedHalftonePattern ||
        dialog.selectedHalftonePattern == FHalftonePattern.get())
        return;
    // The chosen pattern is assigned into this dialog's own pattern object, so both previews and
    // the layout are then refreshed from it.
    FHalftonePattern->assign(dialog.selectedHalftonePattern);
    updatePatternOptionsLayout();
    renderGradientPreview();
    renderPatternPreview();
}

void TDlgEditGradient::OKBtnClick() {
    // With no gradient set, OK acts as Cancel.
    if (!FEditor) {
        setModalResult(mrCancel);
        return;
    }
    TGradient& copy = FEditor->getGradient();
    // The shade paint modes need every colour once; the dialog stays open.
    if (copy.getPlaneType() == TFrameContainerType::fctIndexedColor && copy.multiShadeEnabled &&
        !copy.hasDistinctEntries()) {
        editGradientErrorBox(getText("STRING_CONST.gradient.shadePaintModeRequiresUniqueSlots"));
        return;
    }
    // The gradient may have stopped being a range gradient after cycling was enabled, so cycling
    // is dropped quietly here instead of blocking OK.
    if (checkBoxCyclingEnabled->isChecked() && !copy.isRangeGradient()) {
        setCheckBoxCheckedSilently(checkBoxCyclingEnabled, false);
        copy.cycleEnabled = false;
    }
    // commit receives the title, both mode flags, the project (null without one) and whether to
    // store undo data.
    FEditor->commit(editTitle->text().toStdString(), copy.multiShadeEnabled,
                    checkBoxCyclingEnabled->isChecked(), FProject, FStoreUndoData);
    setModalResult(mrOk);
}

void TDlgEditGradient::done(int result) {
    // However the dialog ends, the preview options are remembered.
    saveDialogSettings();
    TBaseForm::done(result);
}

} // namespace qv

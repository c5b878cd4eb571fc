/*
 * The palette dialog's behaviour: it builds the grid, the three selection-mode buttons, the two
 * ramps and the Add, Replace, OK and Cancel buttons, and hands all grid input to a
 * TPaletteEditDisplay, which holds the selection and renders the grid. showEvent fills the working
 * copy FCurrentPalette from the active frame's tables in project mode, saving them in FUndoPalette
 * and FUndoBackupPalette, or from the handed table in table mode. Double clicks and ramps change
 * only the working copy and the display. confirm writes to the project only when the working copy
 * differs from FUndoPalette, cancel puts the saved tables back, and done stores the selection mode
 * however the dialog ends.
 */
#include "colourui/ui/apDlgColorPalette.h"

#include <QButtonGroup>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <string>

#include "appframe/ui/rsVisualResources.h"
#include "colourui/apColorPaletteDialogValues.h"
#include "colourui/suPaletteEditDisplay.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "colourui/ui/apPaletteDisplayBox.h"
#include "core/apLogging.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apFrame.h"

namespace qv {

namespace {

// Converts Qt modifiers into the TShiftState that selectSingle takes; Shift, Ctrl and Alt are
// carried over and any other modifier is dropped.
TShiftState colorPaletteShiftState(Qt::KeyboardModifiers modifiers) {
    TShiftState state;
    if (modifiers & Qt::ShiftModifier) state.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) state.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) state.include(TShiftStateItem::ssAlt);
    return state;
}

// The caller still sets each button's geometry and, for the mode buttons, whether it is checkable.
QToolButton* colorPaletteSpeedButton(QWidget* parent, const char* name, const QString& text,
                                     const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TDlgColorPalette::TDlgColorPalette(QWidget* owner, TProject* project) : TBaseForm(owner), FProject(project) {
    allowColorModification = true;
    build();
}

// The table is kept as the member FRGBTable, and FProject stays null, so double clicks do nothing
// and confirm and cancel leave every project untouched.
TDlgColorPalette::TDlgColorPalette(QWidget* owner, const TRGBTable8& rgbTable)
    : TBaseForm(owner), FRGBTable(rgbTable) {
    allowColorModification = false;
    build();
}

TDlgColorPalette::~TDlgColorPalette() = default;

void TDlgColorPalette::build() {
    setObjectName(QStringLiteral("DlgColorPalette"));
    setWindowTitle(tr("Palette"));
    setBorderStyle(TFormBorderStyle::bsDialog);
    resize(507, 406);
    // Both owned objects must exist before the paint box is created below, because
    // TPaletteDisplayBox receives a reference to the display.
    FCurrentPalette = std::make_unique<TColorTable>();
    paletteEditDisplay = std::make_unique<TPaletteEditDisplay>();
    paletteEditDisplay->setRenderOptions({TRenderOption::roSelection});

    btnSingleSelectCE =
        colorPaletteSpeedButton(this, "btnSingleSelectCE", tr("Single"), tr("Select single entries"));
    btnRangeSelectionCE =
        colorPaletteSpeedButton(this, "btnRangeSelectionCE", tr("Range"), tr("Select a range"));
    btnRectangleSelectionCE = colorPaletteSpeedButton(this, "btnRectangleSelectionCE", tr("Rectangle"),
                                                      tr("Select a rectangle of entries"));
    // The group makes the three mode buttons mutually exclusive, and setSelectionMode also sets
    // each checked state explicitly, so the buttons match the mode however it was chosen.
    auto* modes = new QButtonGroup(this);
    for (QToolButton* button : {btnSingleSelectCE, btnRangeSelectionCE, btnRectangleSelectionCE}) {
        button->setCheckable(true);
        modes->addButton(button);
    }
    btnRampColorsRgb = colorPaletteSpeedButton(this, "btnRampColorsRgb", tr("Ramp RGB"),
                                               tr("Ramps the selected range in RGB"));
    btnRampColorsHSL = colorPaletteSpeedButton(this, "btnRampColorsHSL", tr("Ramp HSL"),
                                               tr("Ramps the selected range in HSL"));
    // Lays out the five buttons left to right with 4-pixel gaps: the range button is 56 wide and
    // the rest 72, so they start at x = 8, 84, 144, 220 and 296.
    int x = 8;
    for (QToolButton* button : {btnSingleSelectCE, btnRangeSelectionCE, btnRectangleSelectionCE,
                                btnRampColorsRgb, btnRampColorsHSL}) {
        button->setGeometry(x, 6, button == btnRangeSelectionCE ? 56 : 72, 24);
        x += button->width() + 4;
    }
    // The paint box forwards its events through these callbacks; only left-button double clicks
    // reach gridDoubleClick.
    auto* grid = new TPaletteDisplayBox(*paletteEditDisplay, this);
    grid->onResized = [this] { gridResized(); };
    grid->onPress = [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
        gridMousePress(button, modifiers, at);
    };
    grid->onMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
        gridMouseMove(buttons, modifiers, at);
    };
    grid->onDoubleClick = [this](Qt::MouseButton button, QPoint at) {
        if (button == Qt::LeftButton) gridDoubleClick(at);
    };
    PaintboxPalette = grid;
    PaintboxPalette->setGeometry(8, 34, 491, 304);
    panelColorInfo = new QFrame(this);
    panelColorInfo->setObjectName(QStringLiteral("panelColorInfo"));
    panelColorInfo->setGeometry(8, 340, 491, 22);
    lblColorDetails = new QLabel(panelColorInfo);
    lblColorDetails->setObjectName(QStringLiteral("lblColorDetails"));
    lblColorDetails->setGeometry(4, 2, 483, 18);
    btnAdd = new QPushButton(tr("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnReplace = new QPushButton(tr("Replace"), this);
    btnReplace->setObjectName(QStringLiteral("btnReplace"));
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    BitBtn2 = new QPushButton(tr("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    btnAdd->setGeometry(219, 370, 88, 28);
    btnReplace->setGeometry(315, 370, 88, 28);
    // OK shares Replace's position; showEvent shows either OK alone or Add and Replace, depending
    // on editOnlyMode, so they never appear together.
    OKBtn->setGeometry(315, 370, 88, 28);
    BitBtn2->setGeometry(411, 370, 88, 28);

    connect(btnSingleSelectCE, &QToolButton::clicked, this,
            [this] { setSelectionMode(TColorSelectionMode::csmSingle); });
    connect(btnRangeSelectionCE, &QToolButton::clicked, this,
            [this] { setSelectionMode(TColorSelectionMode::csmFloating); });
    connect(btnRectangleSelectionCE, &QToolButton::clicked, this,
            [this] { setSelectionMode(TColorSelectionMode::csmRectangle); });
    connect(btnRampColorsRgb, &QToolButton::clicked, this, [this] { ramp(false); });
    connect(btnRampColorsHSL, &QToolButton::clicked, this, [this] { ramp(true); });
    // All three buttons go through confirm, so the project palette is written the same way
    // whichever is used; only addSelected and replaceSelected differ, and OK leaves both false.
    connect(btnAdd, &QPushButton::clicked, this, [this] { confirm(true, false); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { confirm(false, true); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { confirm(false, false); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancel(); });
    FormCreate();
}

const TColorTable& TDlgColorPalette::getCurrentPalette() const {
    return *FCurrentPalette;
}

// Indexes outside 0..255 are skipped. showEvent saves the boolean selection before its mode
// switches and restores it afterwards, so a preset made before opening is kept.
void TDlgColorPalette::setSelectedColors(const std::vector<int32_t>& indexes) {
    FPresetSelection = indexes;
    for (int32_t index : indexes)
        if (index >= 0 && index <= 255)
            paletteEditDisplay->selectSingle(TShiftState{TShiftStateItem::ssCtrl}, true, index);
}

// Walks all 256 flags in index order, so the result is ascending and empty when nothing is
// selected.
std::vector<int32_t> TDlgColorPalette::getSelectedColors() const {
    std::vector<int32_t> selected;
    const TBoolArray8 flags = paletteEditDisplay->getBooleanSelection();
    for (int32_t i = 0; i < 256; ++i)
        if (flags[size_t(i)]) selected.push_back(i);
    return selected;
}

void TDlgColorPalette::setSelectionMode(TColorSelectionMode mode) {
    // The current boolean selection is handed to the display together with the new mode; the ramp
    // buttons are then re-evaluated, since they depend on the mode.
    paletteEditDisplay->setSelectionMode(mode, paletteEditDisplay->getBooleanSelection());
    btnSingleSelectCE->setChecked(mode == TColorSelectionMode::csmSingle);
    btnRangeSelectionCE->setChecked(mode == TColorSelectionMode::csmFloating);
    btnRectangleSelectionCE->setChecked(mode == TColorSelectionMode::csmRectangle);
    redrawGrid();
    updateRampButtons();
}

void TDlgColorPalette::showEvent(QShowEvent* event) {
    TBaseForm::showEvent(event);
    btnRampColorsRgb->setVisible(allowColorModification);
    btnRampColorsHSL->setVisible(allowColorModification);
    // The selection is saved here because the mode switches below could change it; it is put back
    // once the final mode is known.
    const TBoolArray8 selection = paletteEditDisplay->getBooleanSelection();
    setSelectionMode(TColorSelectionMode::csmSingle);
    // The stored mode is applied after single mode, and forceSingleSelection overrides it again.
    setSelectionMode(readColorPaletteSelectionMode());
    if (forceSingleSelection) setSelectionMode(TColorSelectionMode::csmSingle);
    paletteEditDisplay->setBooleanSelection(selection);
    OKBtn->setVisible(editOnlyMode);
    btnAdd->setVisible(!editOnlyMode);
    btnReplace->setVisible(!editOnlyMode);
    if (FProject) {
        const TFrame* frame = FProject->getFramePlane(FProject->getActiveFrameIndex(), planeType);
        // Without a frame of planeType, both saved tables keep their previous contents and the
        // working copy is loaded from them.
        if (frame) {
            FUndoPalette = *frame->getRgbTablePtr();
            FUndoBackupPalette = *frame->getBackupRgbTablePtr();
        }
        FCurrentPalette->setPalette(FUndoPalette);
    } else {
        FCurrentPalette->setPalette(FRGBTable);
    }
    paletteEditDisplay->setPaletteColors(FCurrentPalette->rgbTable());
    gridResized();
    // An initial range always switches to range mode, whatever mode was stored or forced above.
    if (initialRangeStart != -1) {
        setSelectionMode(TColorSelectionMode::csmFloating);
        paletteEditDisplay->selectRange(initialRangeStart, initialRangeEnd);
        redrawGrid();
    }
    updateRampButtons();
}

void TDlgColorPalette::done(int result) {
    // However the dialog ends: the buttons, Escape or the window's close box.
    storeSelectionMode();
    TBaseForm::done(result);
}

void TDlgColorPalette::storeSelectionMode() {
    // Only remembered: a settings file that cannot be written is reported
    // once and the dialog closes as chosen.
    try {
        writeColorPaletteSelectionMode(paletteEditDisplay->getSelectionMode());
    } catch (const std::exception& error) {
        log(std::string("palette dialog selection mode not stored: ") + error.what(), true);
        // Without an event queue the failure is only logged.
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(
                std::string("The selection mode of the palette dialog could not be stored:\n") + error.what(),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
    }
}

void TDlgColorPalette::gridResized() {
    // Each size is clamped to at least 1, so a paint box not yet laid out never gives the display
    // a zero size.
    paletteEditDisplay->resize(uint32_t(std::max(1, PaintboxPalette->width())),
                               uint32_t(std::max(1, PaintboxPalette->height())));
    redrawGrid();
}

void TDlgColorPalette::redrawGrid() {
    paletteEditDisplay->render();
    PaintboxPalette->update();
}

int32_t TDlgColorPalette::entryAt(QPoint at) const {
    return paletteEditDisplay->getColorIndex(at.x(), at.y(), true);
}

void TDlgColorPalette::updateRampButtons() {
    // The ramps are enabled only in range mode, with a selection present and no movement in
    // progress.
    const bool enabled = !paletteEditDisplay->isMovementActive() &&
                         paletteEditDisplay->getSelectionMode() == TColorSelectionMode::csmFloating &&
                         paletteEditDisplay->isSelectionActive();
    btnRampColorsRgb->setEnabled(enabled);
    btnRampColorsHSL->setEnabled(enabled);
}

// The right button deselects the entry in single mode and clears the whole selection in the other
// modes. The left button records dragStartColor, the anchor gridMouseMove extends ranges from, and
// either selects the entry with the held modifiers or starts a one-entry range.
void TDlgColorPalette::gridMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
    const int32_t entry = entryAt(at);
    FLatestColorClicked = entry;
    const bool single = paletteEditDisplay->getSelectionMode() == TColorSelectionMode::csmSingle;
    if (button == Qt::RightButton) {
        if (single)
            paletteEditDisplay->selectSingle({}, false, entry);
        else
            paletteEditDisplay->clearSelection();
    } else if (button == Qt::LeftButton) {
        dragStartColor = entry;
        if (single)
            paletteEditDisplay->selectSingle(colorPaletteShiftState(modifiers), true, entry);
        else
            paletteEditDisplay->selectRange(entry, entry);
    }
    redrawGrid();
    updateRampButtons();
}

void TDlgColorPalette::gridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
    const int32_t entry = entryAt(at);
    // The details label follows the pointer on every move, with or without a button held.
    lblColorDetails->setText(QString::fromStdString(
        getPaletteEntryDetailsText(entry, FCurrentPalette->getColorEntry(uint8_t(entry)))));
    // Cursor 28 is shown while a movement is active and cursor 25 otherwise, each only when it
    // exists.
    const int32_t cursorNumber = paletteEditDisplay->isMovementActive() ? 28 : 25;
    if (hasScreenCursor(cursorNumber)) PaintboxPalette->setCursor(getScreenCursor(cursorNumber));
    const bool single = paletteEditDisplay->getSelectionMode() == TColorSelectionMode::csmSingle;
    if (buttons & Qt::LeftButton) {
        // A drag with no preceding press has dragStartColor -1, so the range then starts at the
        // entry under the pointer.
        if (!single)
            paletteEditDisplay->selectRange(dragStartColor < 0 ? entry : dragStartColor, entry);
        else
            paletteEditDisplay->selectSingle({}, !(modifiers & Qt::ControlModifier), entry);
    } else if ((buttons & Qt::RightButton) && single) {
        paletteEditDisplay->selectSingle({}, false, entry);
    }
    // The grid is redrawn only while a button is held; plain hovering changes only the label and
    // the cursor.
    if (buttons & (Qt::LeftButton | Qt::RightButton)) redrawGrid();
    updateRampButtons();
}

void TDlgColorPalette::gridDoubleClick(QPoint at) {
    // Editing is limited to project mode with modification allowed. If the editor is cancelled,
    // nothing changes; otherwise only the working copy and the display get the chosen colour,
    // stored with its fourth component set to 0.
    if (!allowColorModification || !FProject) return;
    const int32_t entry = entryAt(at);
    const TRGBTableEntry color = FCurrentPalette->getColorEntry(uint8_t(entry));
    TDlgSingleColorEdit editor(this, FProject, "colorEdit.picks.general");
    editor.colorEditMode = TColorEditMode::cemProject;
    editor.setSelectedColorIndex(entry, TColorBGR::fromChannels(color.red, color.green, color.blue).value);
    if (editor.showModal() != mrOk) return;
    const TColorBGR chosen = editor.getSelectedColor();
    FCurrentPalette->setColorEntry(uint8_t(entry),
                                   TRGBTableEntry{chosen.red(), chosen.green(), chosen.blue(), 0});
    paletteEditDisplay->setPaletteColors(FCurrentPalette->rgbTable());
    redrawGrid();
}

void TDlgColorPalette::ramp(bool hsl) {
    const int32_t first = paletteEditDisplay->firstSelected();
    const int32_t last = paletteEditDisplay->lastSelected();
    // Nothing happens without a selection. A selection of 10..20, for example, ramps 11 entries
    // starting at 10.
    if (first < 0 || last < first) return;
    if (hsl)
        FCurrentPalette->RampHSL(first, last - first + 1, 1);
    else
        FCurrentPalette->ramp(first, last - first + 1, 1);
    paletteEditDisplay->setPaletteColors(FCurrentPalette->rgbTable());
    redrawGrid();
}

void TDlgColorPalette::restoreProjectPalette() {
    const std::string layerId = FProject->getActiveLayerId();
    const int32_t frameIndex = FProject->getActiveFrameIndex();
    // The backup table is written first, with the mode that overrides the backup, and the current
    // table after it, with the mode that writes only the current one, so that both tables match
    // those saved when the dialog was shown.
    FProject->setColorPalette(layerId, frameIndex, FUndoBackupPalette,
                              TFramePaletteStorageMode::fpsOverrideBackup, true);
    FProject->setColorPalette(layerId, frameIndex, FUndoPalette,
                              TFramePaletteStorageMode::fpsOnlyWriteCurrent, true);
}

void TDlgColorPalette::confirm(bool add, bool replace) {
    // Table mode, or an unchanged working copy, skips straight to setting the flags and the
    // result.
    if (FProject && paletteColorsDiffer(FCurrentPalette->rgbTable(), FUndoPalette)) {
        // Putting the saved tables back first means savePaletteOperation sees the frame as it was
        // when the dialog opened, and the new palette is then written as one undo step.
        restoreProjectPalette();
        TProcessingUtil::cancelAnyTooling(FProject, false, false, false);
        const std::string layerId = FProject->getActiveLayerId();
        const int32_t frameIndex = FProject->getActiveFrameIndex();
        TOperationUtil::savePaletteOperation(FProject, layerId, frameIndex, false);
        const TRGBTable8 working = FCurrentPalette->rgbTable();
        FProject->setColorPalette(layerId, frameIndex, working, TFramePaletteStorageMode::fpsBackupCurrent,
                                  true);
        // The saved tables are reloaded from the frame, so later comparisons and restores use what
        // was actually stored.
        if (const TFrame* frame = FProject->getFramePlane(frameIndex, planeType)) {
            FUndoPalette = *frame->getRgbTablePtr();
            FUndoBackupPalette = *frame->getBackupRgbTablePtr();
            FCurrentPalette->setPalette(FUndoPalette);
        }
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TUiUpdateEvent update(TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes});
            queue->process(&update, false);
        }
    }
    addSelected = add;
    replaceSelected = replace;
    setModalResult(mrOk);
}

void TDlgColorPalette::cancel() {
    if (FProject) {
        // In project mode the frame is given back its saved tables and the working copy is reset
        // to match; table mode only sets the result.
        restoreProjectPalette();
        FCurrentPalette->setPalette(FUndoPalette);
    }
    setModalResult(mrCancel);
}

} // namespace qv

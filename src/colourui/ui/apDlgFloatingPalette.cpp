/*
 * The floating palette tool window. A paint box shows the palette grid that the edit cycle object
 * (FCycle) renders, and five tabbed pages below it (RGB, HSL, Edit, Contrast, Stencil) edit the
 * foreground entry, move and recolour selections, preview contrast changes and manage the stencil.
 * Mouse input on the grid is turned into the cycle's own button and shift types and passed through
 * gridPress, gridMove and gridRelease. Nearly every command ends in refreshAll, which re-renders
 * the grid and pushes the cycle's state back into bars, labels, buttons and action states while
 * FSettingControls is set, so the value handlers don't feed those values back. Actions are direct
 * children listed in FBorrowed with main-window shortcut item names, so their keys can be bound
 * while the window is active and cleared when it is not; settings are read at construction and
 * written on close or destruction.
 */
#include "colourui/ui/apDlgFloatingPalette.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/rsVisualResources.h"
#include "canvas/apDrawingFramework.h"
#include "colourui/apClipboard.h"
#include "colourui/apPaletteRangeImages.h"
#include "colourui/ui/apDlgEditGradient.h"
#include "colourui/ui/apDlgSingleColorEdit.h"
#include "core/apFileUtils.h"
#include "core/apLogging.h"
#include "core/apMemory.h"
#include "document/history/hiOperationUtil.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apColorProcessing.h"
#include "pixeldata/apGradient.h"
#include "platform/apCustomIniFile.h"
#include "platform/apSettingsStore.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace floatingPaletteForm {

// The live window, set as the constructor's last step and cleared by the destructor only while it
// still points at that instance; getFloatingPalette returns it, or null when no window exists.
TDlgFloatingPalette* gFloatingPalette = nullptr;

// Settings section used by loadSettings and storeSettings for every key of this window.
const char* const kFloatingPaletteSettings = "TDlgFloatingPalette\\settings";
// Stored names of the selection modes; index 1 ("rangeSelect") stands for csmFloating and is what
// any unmatched text reads back as.
const char* const kFloatingPaletteSelectionModes[] = {"singleSelect", "rangeSelect", "rectangleSelect"};
// Stored names of the drag transport modes, in the order remove, copy, swap, move; loadSettings
// and storeSettings both index this table by that order.
const char* const kFloatingPaletteMoveModes[] = {"removeColor", "copyColor", "swapColor", "moveColor"};

// Only the single and rectangle names are matched; any other text, including the empty default
// returned for a missing key, gives csmFloating, so range selection is the default.
TColorSelectionMode paletteFormSelectionMode(const std::string& text) {
    if (text == kFloatingPaletteSelectionModes[0]) return TColorSelectionMode::csmSingle;
    if (text == kFloatingPaletteSelectionModes[2]) return TColorSelectionMode::csmRectangle;
    return TColorSelectionMode::csmFloating;
}

// Inverse of paletteFormSelectionMode: every mode other than single and rectangle is written as
// "rangeSelect", which reads back as csmFloating.
const char* paletteFormSelectionModeText(TColorSelectionMode mode) {
    return mode == TColorSelectionMode::csmSingle      ? kFloatingPaletteSelectionModes[0]
           : mode == TColorSelectionMode::csmRectangle ? kFloatingPaletteSelectionModes[2]
                                                       : kFloatingPaletteSelectionModes[1];
}

// Each Qt modifier flag is added to the set independently, so Shift+Ctrl yields both items;
// modifiers other than Shift, Ctrl and Alt are dropped.
TShiftState paletteFormShift(Qt::KeyboardModifiers modifiers) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    return shift;
}

// Right and middle map to their own values; every other button, including NoButton and extra
// buttons, becomes mbLeft.
TMouseButton paletteFormMouseButton(Qt::MouseButton button) {
    return button == Qt::RightButton    ? TMouseButton::mbRight
           : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                        : TMouseButton::mbLeft;
}

// Horizontal bar with a single step of 1 and a page step of 30; the RGB page replaces these steps
// with the channel's own step in its actionTriggered handler.
QScrollBar* paletteFormBar(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(30);
    return bar;
}

// Value label starting at "0"; the 30-pixel minimum width leaves room for signed three-digit
// values such as -255 from the contrast bars.
QLabel* paletteFormValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(30);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Auto-exclusive buttons with the same parent behave like radio buttons, so checking one of a
// page's three mode buttons unchecks the other two.
QToolButton* paletteFormModeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    return button;
}

QPushButton* paletteFormButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The row of a range image: the image spans the track of the bar below it,
// between the bar's two arrow buttons.
QHBoxLayout* paletteFormTrackRow(QWidget* page, QWidget* image) {
    // The margin on both sides is the style's scroll-bar extent, used here as the width of one
    // arrow button, so the image's first and last pixel line up with the ends of the bar's track.
    auto* row = new QHBoxLayout;
    const int arrow = page->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, page);
    row->setContentsMargins(arrow, 0, arrow, 0);
    row->addWidget(image);
    return row;
}

// Sets a bar without emitting valueChanged, then restores the previous blocking state rather than
// unblocking, so a caller that had already blocked the bar keeps it blocked.
void paletteFormSetBar(QScrollBar* bar, int value) {
    const bool blocked = bar->blockSignals(true);
    bar->setValue(value);
    bar->blockSignals(blocked);
}

} // namespace floatingPaletteForm

using namespace floatingPaletteForm;

// Null before the first window is built and after the live one is destroyed; callers must check.
TDlgFloatingPalette* getFloatingPalette() {
    return gFloatingPalette;
}

// One function-local THost shared by every window, created on first use; each of its hooks may be
// unset, so every call site in this file tests the hook before calling it.
TDlgFloatingPalette::THost& TDlgFloatingPalette::host() {
    static THost hooks;
    return hooks;
}

// ---- The paint box

TFloatingPaletteBox::TFloatingPaletteBox(TDlgFloatingPalette& form, QWidget* parent)
    : QWidget(parent), FForm(form) {
    // The paint event covers every pixel itself (image plus window-colour fill), hence
    // WA_OpaquePaintEvent; mouse tracking delivers moves without a button so hovering updates the
    // details label and the cursor.
    setObjectName(QStringLiteral("PaintboxPalette"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // 48 pixels is 16 slots of 3 pixels, the smallest slot size updatePaletteLayout accepts before
    // it resizes the window.
    setMinimumSize(48, 48);
}

// Renders into the display's bitmap first, then schedules a repaint; paintEvent only copies that
// bitmap and never renders.
void TFloatingPaletteBox::refresh() {
    FForm.cycle().display().render();
    update();
}

// A missing buffer or an empty bitmap is painted as plain window colour instead of being wrapped
// in an image.
void TFloatingPaletteBox::paintEvent(QPaintEvent*) {
    const TBaseBitmap& bitmap = FForm.cycle().display().bitmap();
    const TMemory* memory = bitmap.getMemory();
    QPainter painter(this);
    if (memory == nullptr || memory->getPointer() == nullptr || bitmap.getWidth() <= 0 ||
        bitmap.getHeight() <= 0) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // The QImage wraps the display's memory without copying, so the buffer must stay alive until
    // drawImage returns; the scanline byte size is passed as the stride, so padded rows are read
    // correctly.
    const QImage image(memory->getPointer(), bitmap.getWidth(), bitmap.getHeight(),
                       bitmap.getScanlineByteSize(), QImage::Format_RGB32);
    painter.drawImage(QPoint(0, 0), image);
    // A bitmap narrower or shorter than the widget, as between a resize and the next render,
    // leaves strips that are filled here; the oversized fill rectangles are clipped to the widget.
    if (bitmap.getWidth() < width())
        painter.fillRect(bitmap.getWidth(), 0, width(), height(), palette().window());
    if (bitmap.getHeight() < height())
        painter.fillRect(0, bitmap.getHeight(), width(), height(), palette().window());
}

void TFloatingPaletteBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both sides are kept at least 1, so a collapsed widget never asks the display for a
    // zero-sized bitmap; rendering at once lets the repaint that follows a resize show the new
    // size.
    FForm.cycle().display().resize(uint32_t(std::max(1, width())), uint32_t(std::max(1, height())));
    FForm.cycle().display().render();
}

void TFloatingPaletteBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The index from getColorIndex with true is what gridPress and gridMove treat as the entry;
    // the false flavour is passed to gridMove as the unclamped entry.
    FForm.gridPress(FForm.cycle().display().getColorIndex(at.x(), at.y(), true), event->button(),
                    event->modifiers(), event->globalPosition().toPoint());
}

void TFloatingPaletteBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const TPaletteEditDisplay& display = FForm.cycle().display();
    // Reached for every move thanks to mouse tracking; gridMove decides between hover handling and
    // drag handling from the buttons held.
    FForm.gridMove(display.getColorIndex(at.x(), at.y(), true), display.getColorIndex(at.x(), at.y(), false),
                   event->buttons(), event->modifiers());
}

void TFloatingPaletteBox::mouseReleaseEvent(QMouseEvent* event) {
    FForm.gridRelease(event->button());
}

void TFloatingPaletteBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only a left double-click opens the single-colour editor; Qt has already delivered the first
    // click's press and release to gridPress and gridRelease.
    if (event->button() != Qt::LeftButton) return;
    FForm.openSingleColorEdit(FForm.cycle().display().getColorIndex(at.x(), at.y(), true));
}

void TFloatingPaletteBox::leaveEvent(QEvent* event) {
    // Leaving the grid puts the page hint back into the details label, replacing the hovered
    // colour's text that gridMove wrote.
    QWidget::leaveEvent(event);
    FForm.gridLeave();
}

// ---- The window

TDlgFloatingPalette::TDlgFloatingPalette(QWidget* owner)
    : TToolingForm(owner, TFormBorderStyle::bsSizeToolWin) {
    setObjectName(QStringLiteral("TDlgFloatingPalette"));
    // Shown by a tool or at start-up, the window leaves the focus where it is.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setCaption(QStringLiteral("Palette"));
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    // Preview timer: 100 ms, single shot; restarting it postpones the shot, so edits arriving less
    // than 100 ms apart cause one previewTimerFired call after they stop.
    UpdateTimer->setInterval(100);
    UpdateTimer->setSingleShot(true);
    StencilUpdateTimer = new QTimer(this);
    StencilUpdateTimer->setObjectName(QStringLiteral("StencilUpdateTimer"));
    // Stencil timer: 300 ms, single shot, coalescing stencil rebuild requests the same way.
    StencilUpdateTimer->setInterval(300);
    StencilUpdateTimer->setSingleShot(true);
    connect(UpdateTimer, &QTimer::timeout, this, [this] { FCycle.previewTimerFired(); });
    connect(StencilUpdateTimer, &QTimer::timeout, this, [this] { FCycle.stencilUpdate(); });
    // The cycle holds no timers itself; it starts and stops them through these callbacks, which
    // the destructor clears again.
    FCycle.startPreviewTimer = [this] { UpdateTimer->start(); };
    FCycle.stopPreviewTimer = [this] { UpdateTimer->stop(); };
    FCycle.startStencilTimer = [this] { StencilUpdateTimer->start(); };
    FCycle.stopStencilTimer = [this] { StencilUpdateTimer->stop(); };
    // The stencil save dialog below is opened with DontConfirmOverwrite; the cycle is handed this
    // callback for overwrite questions instead.
    FCycle.confirmOverwrite = [](const std::string& fileName) { return qv::confirmOverwrite(fileName); };
    // Order matters: buildActions inserts rows into the Edit page built here and needs
    // PageControlModes; loadSettings needs the switch actions, the drag-mode actions and the mode
    // buttons; applyAreaSwitch then applies the restored tab indices to the cycle.
    buildControls();
    buildActions();
    loadSettings();
    allowPin(true);
    setAllowOnTopPin(true);
    loadPinnedState();
    applyAreaSwitch();
    // The queue owns the handler; only the raw pointer is kept, to remove it again in the
    // destructor. The handler's bool argument is ignored and always leads to refreshAll.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler =
            std::make_unique<TDlgFloatingPaletteAppEventHandler>(FCycle, [this](bool) { refreshAll(); });
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    resize(300, 420);
    // Registered as the live window only once it is fully built.
    gFloatingPalette = this;
}

TDlgFloatingPalette::~TDlgFloatingPalette() {
    // The global is cleared only when it still refers to this window, so destroying an older
    // window cannot unregister a newer one.
    if (gFloatingPalette == this) gFloatingPalette = nullptr;
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    // Any keys this window bound are withdrawn, since its actions go away with it.
    if (host().setWindowShortcuts) host().setWindowShortcuts({});
    // The cycle's timer hooks point into this window; clearing them leaves the cycle unable to
    // reach the timers once teardown starts.
    FCycle.startPreviewTimer = nullptr;
    FCycle.stopPreviewTimer = nullptr;
    FCycle.startStencilTimer = nullptr;
    FCycle.stopStencilTimer = nullptr;
    // Written here only when not already stored; closeEvent stores and then clears the flag, so a
    // window that was closed writes its settings again on destruction.
    if (!FSettingsStored) storeSettings();
}

void TDlgFloatingPalette::buildControls() {
    // Layout: the palette area (paint box with stretch 1, then one info line) on top, and below it
    // the mode pages and a row with Remap, the web colour field and the Select/Edit switch.
    auto* root = new QVBoxLayout(clientArea());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    panelPaletteArea = new QFrame(clientArea());
    panelPaletteArea->setObjectName(QStringLiteral("panelPaletteArea"));
    auto* area = new QVBoxLayout(panelPaletteArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    PaintboxPalette = new TFloatingPaletteBox(*this, panelPaletteArea);
    area->addWidget(PaintboxPalette, 1);
    panelColorInfo = new QFrame(panelPaletteArea);
    panelColorInfo->setObjectName(QStringLiteral("panelColorInfo"));
    auto* info = new QHBoxLayout(panelColorInfo);
    info->setContentsMargins(2, 1, 2, 1);
    lblColorDetails = new QLabel(panelColorInfo);
    lblColorDetails->setObjectName(QStringLiteral("lblColorDetails"));
    info->addWidget(lblColorDetails, 1);
    area->addWidget(panelColorInfo);
    root->addWidget(panelPaletteArea, 1);

    PanelBottomControls = new QFrame(clientArea());
    PanelBottomControls->setObjectName(QStringLiteral("PanelBottomControls"));
    auto* bottom = new QVBoxLayout(PanelBottomControls);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    PageControlModes = new QTabWidget(PanelBottomControls);
    PageControlModes->setObjectName(QStringLiteral("PageControlModes"));
    // Tab indices must match TFloatingPalettePage values (RGB 0, HSL 1, Edit 2, Contrast 3,
    // Stencil 4): pageChanged casts the index directly, and buildActions finds the Edit page as
    // widget(2).
    PageControlModes->addTab(buildRgbPage(), QStringLiteral("RGB"));
    PageControlModes->addTab(buildHslPage(), QStringLiteral("HSL"));
    PageControlModes->addTab(buildEditPage(), QStringLiteral("Edit"));
    PageControlModes->addTab(buildContrastPage(), QStringLiteral("Contrast"));
    PageControlModes->addTab(buildStencilPage(), QStringLiteral("Stencil"));
    bottom->addWidget(PageControlModes);
    connect(PageControlModes, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });

    panelLowerOptions = new QFrame(PanelBottomControls);
    panelLowerOptions->setObjectName(QStringLiteral("panelLowerOptions"));
    auto* lower = new QHBoxLayout(panelLowerOptions);
    lower->setContentsMargins(2, 2, 2, 2);
    btnRemapColors = paletteFormButton(panelLowerOptions, "btnRemapColors", QStringLiteral("Remap"));
    btnRemapColors->setToolTip(QStringLiteral("Remap the frames to the current palette"));
    connect(btnRemapColors, &QPushButton::clicked, this, [this] { remapColors(); });
    lower->addWidget(btnRemapColors);
    // Up to six hex digits; the event filter installed here stores a palette change on focus-out
    // and turns Escape into a focus move back to the grid.
    editWebColor = new QLineEdit(QStringLiteral("FFFFFF"), panelLowerOptions);
    editWebColor->setObjectName(QStringLiteral("editWebColor"));
    editWebColor->setMaxLength(6);
    editWebColor->setMaximumWidth(70);
    editWebColor->installEventFilter(this);
    // textEdited fires only for user typing, so the setText calls in updateEditors and
    // webColorEdited do not re-enter this handler.
    connect(editWebColor, &QLineEdit::textEdited, this,
            [this](const QString& text) { webColorEdited(text); });
    lower->addWidget(editWebColor);
    lower->addStretch(1);
    // Index 0 is the Select area and 1 the Edit area; applyAreaSwitch, toggleSelectEditArea and
    // storeSettings all rely on index 1 meaning Edit.
    tabControlOverallEditSwitch = new QTabBar(panelLowerOptions);
    tabControlOverallEditSwitch->setObjectName(QStringLiteral("tabControlOverallEditSwitch"));
    tabControlOverallEditSwitch->addTab(QStringLiteral("Select"));
    tabControlOverallEditSwitch->addTab(QStringLiteral("Edit"));
    tabControlOverallEditSwitch->setShape(QTabBar::RoundedSouth);
    connect(tabControlOverallEditSwitch, &QTabBar::currentChanged, this, [this](int) { applyAreaSwitch(); });
    lower->addWidget(tabControlOverallEditSwitch);
    bottom->addWidget(panelLowerOptions);
    root->addWidget(PanelBottomControls);

    PopupMenuExtraFunctions = new QMenu(this);
    PopupMenuExtraFunctions->setObjectName(QStringLiteral("PopupMenuExtraFunctions"));
    // Each switch action is bound by reference to a bool in FCycle.switches, which lives as long
    // as the window; the initial check comes from the current value and every later toggle,
    // including loadSettings' setChecked, writes it back.
    auto addSwitch = [this](const char* name, const QString& text, bool& value) {
        QAction* action = PopupMenuExtraFunctions->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(value);
        connect(action, &QAction::toggled, this, [&value](bool checked) { value = checked; });
        return action;
    };
    miSwitchAutoColorEditActivation =
        addSwitch("miSwitchAutoColorEditActivation", QStringLiteral("Edit the web colour after a pick"),
                  FCycle.switches.autoActivateWebColorEdit);
    miAutoApplyColorMovementsToPixels = addSwitch("miAutoApplyColorMovementsToPixels",
                                                  QStringLiteral("Moved colours take their pixels along"),
                                                  FCycle.switches.autoApplyColorMovementsToPixels);
    miAutoSelectFirstColor =
        addSwitch("miAutoSelectFirstColor", QStringLiteral("Picking sets the drawing colours"),
                  FCycle.switches.autoSelectFirstColor);
    miAutoCommitMovement =
        addSwitch("miAutoCommitMovement", QStringLiteral("Store a move when the button is released"),
                  FCycle.switches.autoCommitMovement);
    setExtraFunctions(PopupMenuExtraFunctions);
}

// A strip 8 pixels high with one colour per pixel column; the source builds the row for a given
// width and the pick callback maps a clicked x back to a bar value.
TPaletteRangeImage::TPaletteRangeImage(const char* name, TRowSource source, TPick pick, QWidget* parent)
    : QWidget(parent), FSource(std::move(source)), FPick(std::move(pick)) {
    setObjectName(QString::fromLatin1(name));
    setFixedHeight(8);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TPaletteRangeImage::rebuild() {
    // The row is rebuilt for at least one pixel of width; without a source it becomes empty and
    // paintEvent draws nothing.
    FRow = FSource ? FSource(std::max(width(), 1)) : std::vector<uint32_t>{};
    update();
}

uint32_t TPaletteRangeImage::pixelAt(int32_t x) const {
    // Positions outside the row, negative ones included, read as 0.
    return x >= 0 && size_t(x) < FRow.size() ? FRow[size_t(x)] : 0;
}

void TPaletteRangeImage::paintEvent(QPaintEvent* /*event*/) {
    if (FRow.empty()) return;
    // One row, stretched to the image's height.
    const QImage row(reinterpret_cast<const uchar*>(FRow.data()), int(FRow.size()), 1,
                     int(FRow.size() * sizeof(uint32_t)), QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(rect(), row);
}

void TPaletteRangeImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void TPaletteRangeImage::mousePressEvent(QMouseEvent* event) {
    // Only the left button picks; a press and a move with the left button held both pick, so
    // dragging along the strip scrubs its bar.
    if (event->button() == Qt::LeftButton && FPick) FPick(int32_t(event->position().x()), width());
}

void TPaletteRangeImage::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && FPick) FPick(int32_t(event->position().x()), width());
}

// Grid rows per channel: the range image sits in row 2*channel above the bar's row 2*channel+1, so
// green has its image in row 2 and its label, bar and value in row 3; row 6 takes the spare
// height.
QWidget* TDlgFloatingPalette::buildRgbPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetRGB"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    scrollbarRGBRed = paletteFormBar(page, "scrollbarRGBRed", 0, 255);
    scrollbarRGBGreen = paletteFormBar(page, "scrollbarRGBGreen", 0, 255);
    scrollbarRGBBlue = paletteFormBar(page, "scrollbarRGBBlue", 0, 255);
    labelRGBRedValue = paletteFormValueLabel(page, "labelRGBRedValue");
    labelRGBGreenValue = paletteFormValueLabel(page, "labelRGBGreenValue");
    labelRGBBlueValue = paletteFormValueLabel(page, "labelRGBBlueValue");
    QScrollBar* bars[] = {scrollbarRGBRed, scrollbarRGBGreen, scrollbarRGBBlue};
    QLabel* labels[] = {labelRGBRedValue, labelRGBGreenValue, labelRGBBlueValue};
    const char* names[] = {"R", "G", "B"};
    const char* imageNames[] = {"imageRGBRedRange", "imageRGBGreenRange", "imageRGBBlueRange"};
    TPaletteRangeImage** images[] = {&imageRGBRedRange, &imageRGBGreenRange, &imageRGBBlueRange};
    for (int channel = 0; channel < 3; ++channel) {
        // Pixel x shows the entry with this channel at the bar position of x.
        *images[channel] = new TPaletteRangeImage(
            imageNames[channel],
            [this, channel](int32_t width) {
                // The strip is computed from the foreground entry's colour, the palette's channel
                // bit depth and the alpha-palette flag, for the strip's current width.
                return rgbChannelRangeRow(
                    channel, width, FCycle.currentPalette().getColorEntry(uint8_t(FCycle.foregroundEntry())),
                    FCycle.channelBits(), FCycle.isAlphaPaletteMode());
            },
            [bar = bars[channel]](int32_t x, int32_t width) {
                // Maps the clicked pixel to 0..255 across the strip's width; setValue then emits
                // valueChanged, so a click acts like moving the bar.
                bar->setValue(rangeImagePosition(x, width, 255));
            },
            page);
        grid->addLayout(paletteFormTrackRow(page, *images[channel]), 2 * channel, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(names[channel]), page), 2 * channel + 1, 0);
        grid->addWidget(bars[channel], 2 * channel + 1, 1);
        grid->addWidget(labels[channel], 2 * channel + 1, 2);
        QScrollBar* bar = bars[channel];
        // Line and page steps move by the channel's step, then cut to its depth.
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar, channel](int action) {
            // Only line and page steps are rewritten; slider drags, jumps to the ends and moves to
            // a clicked position keep Qt's own handling.
            const bool page =
                action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
            const bool line = action == QAbstractSlider::SliderSingleStepAdd ||
                              action == QAbstractSlider::SliderSingleStepSub;
            if (!page && !line) return;
            const int direction =
                action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderSingleStepAdd
                    ? 1
                    : -1;
            // The slider has not moved yet: the step starts from its value.
            bar->setSliderPosition(FCycle.steppedChannelValue(channel, bar->value(), direction, page));
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, channel](int value) {
            // Changes made while updateEditors fills the controls are ignored, so they never reach
            // setChannel.
            if (FSettingControls) return;
            FCycle.setChannel(channel, value);
            refreshAll();
            // refreshAll does not touch the details label; it is refilled here with the foreground
            // entry's details.
            lblColorDetails->setText(QString::fromStdString(getColorDetailsText(FCycle.foregroundEntry())));
        });
    }
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TDlgFloatingPalette::buildHslPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabSheetHSL"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    // Hue runs 0..359 degrees, saturation and lightness 0..100.
    scrollbarHSLHue = paletteFormBar(page, "scrollbarHSLHue", 0, 359);
    scrollbarHSLSaturation = paletteFormBar(page, "scrollbarHSLSaturation", 0, 100);
    scrollbarHSLLightness = paletteFormBar(page, "scrollbarHSLLightness", 0, 100);
    HueLabel = paletteFormValueLabel(page, "HueLabel");
    SatLabel = paletteFormValueLabel(page, "SatLabel");
    BrightLabel = paletteFormValueLabel(page, "BrightLabel");
    QScrollBar* bars[] = {scrollbarHSLHue, scrollbarHSLSaturation, scrollbarHSLLightness};
    QLabel* labels[] = {HueLabel, SatLabel, BrightLabel};
    const char* names[] = {"H", "S", "L"};
    const char* imageNames[] = {"ImageHueRange", "ImageSatRange", "ImageBrightRange"};
    TPaletteRangeImage** images[] = {&ImageHueRange, &ImageSatRange, &ImageBrightRange};
    for (int i = 0; i < 3; ++i) {
        // Pixel x shows the colour with this component at the position of x
        // and the other two bars' values.
        *images[i] = new TPaletteRangeImage(
            imageNames[i],
            [this, i](int32_t width) {
                // The strips are built from the bars' current values, not from the palette entry,
                // so while the user drags they follow the bars.
                return hslComponentRangeRow(i, width, scrollbarHSLHue->value(),
                                            scrollbarHSLSaturation->value(), scrollbarHSLLightness->value(),
                                            FCycle.channelBits());
            },
            [bar = bars[i], maximum = i == 0 ? 359 : 100](int32_t x, int32_t width) {
                bar->setValue(rangeImagePosition(x, width, maximum));
            },
            page);
        grid->addLayout(paletteFormTrackRow(page, *images[i]), 2 * i, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(names[i]), page), 2 * i + 1, 0);
        grid->addWidget(bars[i], 2 * i + 1, 1);
        grid->addWidget(labels[i], 2 * i + 1, 2);
        // All three bars share one handler that always sends the full triple to setHSL, whichever
        // bar moved.
        connect(bars[i], &QScrollBar::valueChanged, this, [this](int) {
            if (FSettingControls) return;
            FCycle.setHSL(scrollbarHSLHue->value(), scrollbarHSLSaturation->value(),
                          scrollbarHSLLightness->value());
            HueLabel->setNum(scrollbarHSLHue->value());
            SatLabel->setNum(scrollbarHSLSaturation->value());
            BrightLabel->setNum(scrollbarHSLLightness->value());
            refreshAll();
        });
    }
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Builds the three selection-mode buttons for one page, named with the suffix (for example
// "btnSingleSelectCE"); their checked state is set by loadSettings, not here.
QHBoxLayout* TDlgFloatingPalette::buildSelectionModeRow(QWidget* page, const char* suffix,
                                                        QToolButton*& single, QToolButton*& range,
                                                        QToolButton*& rectangle) {
    auto* modes = new QHBoxLayout;
    const std::string tail(suffix);
    single = paletteFormModeButton(page, ("btnSingleSelect" + tail).c_str(), QStringLiteral("Single"));
    range = paletteFormModeButton(page, ("btnRangeSelection" + tail).c_str(), QStringLiteral("Range"));
    rectangle =
        paletteFormModeButton(page, ("btnRectangleSelection" + tail).c_str(), QStringLiteral("Rectangle"));
    const std::pair<QToolButton*, TColorSelectionMode> modeButtons[] = {
        {single, TColorSelectionMode::csmSingle},
        {range, TColorSelectionMode::csmFloating},
        {rectangle, TColorSelectionMode::csmRectangle}};
    for (const auto& [button, mode] : modeButtons) {
        modes->addWidget(button);
        // Copied into a local because a lambda cannot capture a structured binding before C++20.
        const TColorSelectionMode chosen = mode;
        connect(button, &QToolButton::clicked, this, [this, chosen] {
            // Sets the selection mode of the page currently shown in the cycle.
            FCycle.setPageSelectionMode(chosen);
            refreshAll();
        });
    }
    modes->addStretch(1);
    return modes;
}

// The Edit page's column is completed later: buildActions inserts the drag-mode row at position 1,
// and buildColorEditMenus adds the menu row just above the final stretch.
QWidget* TDlgFloatingPalette::buildEditPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabSheetEdit"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    QHBoxLayout* modes =
        buildSelectionModeRow(page, "CE", btnSingleSelectCE, btnRangeSelectionCE, btnRectangleSelectionCE);
    column->addLayout(modes);
    auto* buttons = new QHBoxLayout;
    btnOkCE = paletteFormButton(page, "btnOkCE", QStringLiteral("OK"));
    btnCancelCE = paletteFormButton(page, "btnCancelCE", QStringLiteral("Cancel"));
    // OK commits and Cancel drops the pending colour-edit operations; refreshAll shows both
    // buttons only while a move is pending on the Edit page.
    connect(btnOkCE, &QPushButton::clicked, this, [this] {
        FCycle.finalizePendingCEOperations();
        refreshAll();
    });
    connect(btnCancelCE, &QPushButton::clicked, this, [this] {
        FCycle.cancelColorEditOperations();
        refreshAll();
    });
    buttons->addWidget(btnOkCE);
    buttons->addWidget(btnCancelCE);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* commands = new QHBoxLayout;
    const std::pair<const char*, QString> commandButtons[] = {{"btnFlipColorsCE", QStringLiteral("Flip")},
                                                              {"btnGrayColorsCE", QStringLiteral("Gray")},
                                                              {"btnInvertColorsCE", QStringLiteral("Invert")},
                                                              {"btnRampColorsCE", QStringLiteral("Ramp")}};
    for (const auto& [name, text] : commandButtons) {
        QPushButton* button = paletteFormButton(page, name, text);
        commands->addWidget(button);
        const std::string id = name;
        // The buttons run the commands' actions, so that they are enabled alike.
        connect(button, &QPushButton::clicked, this, [this, id] {
            // Button name to action name; any name not listed falls through to ActionRampRgb.
            // Triggering the action runs its Edit/Contrast page check and its refreshAll, and
            // updateActionStates gives each button its action's enabled state.
            const char* action = id == "btnFlipColorsCE"     ? "ActionFlipColors"
                                 : id == "btnGrayColorsCE"   ? "ActionGrayColors"
                                 : id == "btnInvertColorsCE" ? "ActionInvertColors"
                                                             : "ActionRampRgb";
            if (QAction* command = actionNamed(action)) command->trigger();
        });
    }
    commands->addStretch(1);
    column->addLayout(commands);
    column->addStretch(1);
    return page;
}

QWidget* TDlgFloatingPalette::buildContrastPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabsheetContrast"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    QHBoxLayout* modes =
        buildSelectionModeRow(page, "CT", btnSingleSelectCT, btnRangeSelectionCT, btnRectangleSelectionCT);
    grid->addLayout(modes, 0, 0, 1, 3);
    // Delta ranges: hue -180..180, saturation and brightness -100..100, contrast -255..255, placed
    // in grid rows 1 to 4 below the mode row.
    HueScrollCT = paletteFormBar(page, "HueScrollCT", -180, 180);
    SaturationScrollCT = paletteFormBar(page, "SaturationScrollCT", -100, 100);
    BrightnessScrollCT = paletteFormBar(page, "BrightnessScrollCT", -100, 100);
    ContrastScrollCT = paletteFormBar(page, "ContrastScrollCT", -255, 255);
    lblHueCT = paletteFormValueLabel(page, "lblHueCT");
    lblSaturationCT = paletteFormValueLabel(page, "lblSaturationCT");
    lblBrightnessCT = paletteFormValueLabel(page, "lblBrightnessCT");
    lblContrastCT = paletteFormValueLabel(page, "lblContrastCT");
    QScrollBar* bars[] = {HueScrollCT, SaturationScrollCT, BrightnessScrollCT, ContrastScrollCT};
    QLabel* labels[] = {lblHueCT, lblSaturationCT, lblBrightnessCT, lblContrastCT};
    const char* names[] = {"Hue", "Sat", "Bright", "Contrast"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(names[i]), page), i + 1, 0);
        grid->addWidget(bars[i], i + 1, 1);
        grid->addWidget(labels[i], i + 1, 2);
        // Every user change sends all four deltas through contrastBarsChanged; updates from
        // updateEditors are filtered by the guard.
        connect(bars[i], &QScrollBar::valueChanged, this, [this](int) {
            if (!FSettingControls) contrastBarsChanged();
        });
    }
    auto* buttons = new QHBoxLayout;
    btnOkCt = paletteFormButton(page, "btnOkCt", QStringLiteral("OK"));
    btnCancelCt = paletteFormButton(page, "btnCancelCt", QStringLiteral("Cancel"));
    btnResetHSBC = paletteFormButton(page, "btnResetHSBC", QStringLiteral("Reset"));
    connect(btnOkCt, &QPushButton::clicked, this, [this] {
        FCycle.contrastOk();
        refreshAll();
    });
    connect(btnCancelCt, &QPushButton::clicked, this, [this] {
        FCycle.contrastCancel();
        refreshAll();
    });
    // With the guard set the four setValue calls do nothing further, and one contrastBarsChanged
    // afterwards sends deltas 0, 0, 0, 0 instead of four separate updates.
    connect(btnResetHSBC, &QPushButton::clicked, this, [this] {
        FSettingControls = true;
        for (QScrollBar* bar : {HueScrollCT, SaturationScrollCT, BrightnessScrollCT, ContrastScrollCT})
            bar->setValue(0);
        FSettingControls = false;
        contrastBarsChanged();
    });
    buttons->addWidget(btnOkCt);
    buttons->addWidget(btnCancelCt);
    buttons->addStretch(1);
    buttons->addWidget(btnResetHSBC);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TDlgFloatingPalette::buildStencilPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabSheetStencil"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    auto* tolerance = new QHBoxLayout;
    tolerance->addWidget(new QLabel(QStringLiteral("Tolerance"), page));
    // Tolerance 0..255, written straight into the cycle on every change; it is not read from or
    // written to the settings.
    spinEditTolerance = new QSpinBox(page);
    spinEditTolerance->setObjectName(QStringLiteral("spinEditTolerance"));
    spinEditTolerance->setRange(0, 255);
    connect(spinEditTolerance, &QSpinBox::valueChanged, this,
            [this](int value) { FCycle.stencilTolerance = value; });
    tolerance->addWidget(spinEditTolerance);
    tolerance->addStretch(1);
    column->addLayout(tolerance);
    checkBoxUpdateStencil = new QCheckBox(QStringLiteral("Rebuild the selection on frame changes"), page);
    checkBoxUpdateStencil->setObjectName(QStringLiteral("checkBoxUpdateStencil"));
    // The checkbox mirrors and writes the global preset directly.
    checkBoxUpdateStencil->setChecked(appPresets.autoUpdateStencilOnSwitch);
    connect(checkBoxUpdateStencil, &QCheckBox::toggled, this,
            [](bool checked) { appPresets.autoUpdateStencilOnSwitch = checked; });
    column->addWidget(checkBoxUpdateStencil);
    auto* row1 = new QHBoxLayout;
    btnInvertStencil = paletteFormButton(page, "btnInvertStencil", QStringLiteral("Invert"));
    btnClearStencil = paletteFormButton(page, "btnClearStencil", QStringLiteral("Clear"));
    btnPickFromCanvas = paletteFormButton(page, "btnPickFromCanvas", QStringLiteral("Pick from canvas"));
    connect(btnInvertStencil, &QPushButton::clicked, this, [this] {
        FCycle.invertStencil();
        refreshAll();
    });
    connect(btnClearStencil, &QPushButton::clicked, this, [this] {
        FCycle.clearStencil();
        refreshAll();
    });
    // Switches the active tool to the stencil definition tool; the stencil itself is then defined
    // on the canvas.
    connect(btnPickFromCanvas, &QPushButton::clicked, this, [] {
        if (TToolManager* manager = getToolManager())
            manager->setActiveTool(TToolIdentifier::tlStencilDefinition);
    });
    row1->addWidget(btnInvertStencil);
    row1->addWidget(btnClearStencil);
    row1->addWidget(btnPickFromCanvas);
    row1->addStretch(1);
    column->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    btnLoadStencil = paletteFormButton(page, "btnLoadStencil", QStringLiteral("Load..."));
    btnSaveStencil = paletteFormButton(page, "Button1", QStringLiteral("Save..."));
    connect(btnLoadStencil, &QPushButton::clicked, this, [this] { loadStencilFile(); });
    connect(btnSaveStencil, &QPushButton::clicked, this, [this] { saveStencilFile(); });
    row2->addWidget(btnLoadStencil);
    row2->addWidget(btnSaveStencil);
    row2->addStretch(1);
    column->addLayout(row2);
    column->addStretch(1);
    return page;
}

// Every action made here runs its command and then refreshAll, even when the command's own page
// check made it do nothing; parented to the window, so actionNamed can find it.
QAction* TDlgFloatingPalette::makeAction(const char* name, std::function<void()> command) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
        command();
        refreshAll();
    });
    return action;
}

void TDlgFloatingPalette::buildActions() {
    // False in the Select area whatever page is shown; in the Edit area true only for the listed
    // pages.
    auto pageIs = [this](std::initializer_list<TFloatingPalettePage> pages) {
        if (!FCycle.isEditArea()) return false;
        return std::find(pages.begin(), pages.end(), FCycle.page()) != pages.end();
    };
    using P = TFloatingPalettePage;
    // Wraps a command so it runs only in the Edit area on the Edit or Contrast page.
    auto onEditPages = [this, pageIs](std::function<void()> command) {
        return [pageIs, command = std::move(command)] {
            if (pageIs({P::fppEdit, P::fppContrast})) command();
        };
    };
    // Quick actions differ from the page-gated ones: in the Select area they are always allowed,
    // in the Edit area only on the listed pages.
    auto quick = [this, pageIs](TQuickPaletteAction action, std::initializer_list<P> pages) {
        std::vector<P> allowed(pages);
        return [this, action, allowed] {
            if (FCycle.isEditArea() &&
                std::find(allowed.begin(), allowed.end(), FCycle.page()) == allowed.end())
                return;
            FCycle.setQuickAction(action);
            // -1 stands for no hovered entry; the cursor is recomputed so it reflects the newly
            // armed quick action.
            updateCursor(-1, false);
        };
    };
    // Each action is paired with the main-window shortcut item whose key copyShortcuts binds to
    // it; the two quick-ramp actions share one item, and their page lists decide which of them
    // acts in the Edit area.
    FBorrowed = {
        {makeAction("ActionFlipColors", onEditPages([this] { FCycle.flipColors(); })), "shortCutFlipcolors"},
        {makeAction("ActionGrayColors", onEditPages([this] { FCycle.grayColors(); })), "shortCutGraycolors"},
        {makeAction("ActionInvertColors", onEditPages([this] { FCycle.invertColors(); })),
         "shortCutInvertcolors"},
        {makeAction("ActionBlacken", onEditPages([this] { FCycle.blackenColors(); })),
         "shortCutSetColorsToBlack"},
        {makeAction("ActionRampRgb", onEditPages([this] { FCycle.rampColors(false); })), "shortCutRampRGB"},
        {makeAction("ActionRampHsl", onEditPages([this] { FCycle.rampColors(true); })), "shortCutRampHSV"},
        {makeAction("ActionSelectAll", onEditPages([this] { FCycle.selectAllColors(); })),
         "shortCutSelectallColors"},
        {makeAction("ActionSelectNone", onEditPages([this] { FCycle.selectNoColors(); })),
         "shortCutSelectNoColors"},
        {makeAction("ActionInvertSelection", onEditPages([this] { FCycle.invertColorSelection(); })),
         "shortCutInvertColorSelection"},
        {makeAction("ActionNextFrame",
                    [this] {
                        // Pending operations are finalized before the main window changes frame,
                        // so the frame switch sees a committed palette.
                        FCycle.finalizePendingOperations();
                        if (host().runMainCommand) host().runMainCommand("miNextFrame");
                    }),
         "miNextFrame"},
        {makeAction("ActionPreviousFrame",
                    [this] {
                        FCycle.finalizePendingOperations();
                        if (host().runMainCommand) host().runMainCommand("miPreviousFrame");
                    }),
         "miPreviousFrame"},
        {makeAction("ActionUndo",
                    [this] {
                        // With a move or contrast change pending, Undo only drops that uncommitted
                        // change; the next Undo reaches the project's history.
                        if (FCycle.isMovePending() || FCycle.isContrastPending())
                            FCycle.cancelPendingOperations();
                        else
                            TOperationUtil::executeStandardUndo(getCurrentProject());
                    }),
         "miUndo"},
        {makeAction("ActionRedo",
                    [this] {
                        // Redo always drops pending changes first, then redoes on the project.
                        FCycle.cancelPendingOperations();
                        TOperationUtil::executeStandardRedo(getCurrentProject());
                    }),
         "miRedo"},
        {makeAction("actionToggleSelectEditArea", [this] { toggleSelectEditArea(); }),
         "shortCutToggleSelectEditColorArea"},
        {makeAction("ActionQuickRampRGB", quick(TQuickPaletteAction::qpaRampRGB, {P::fppRGB})),
         "shortCutQuickColorRamp"},
        {makeAction("ActionQuickRampHSL", quick(TQuickPaletteAction::qpaRampHSL, {P::fppHSL})),
         "shortCutQuickColorRamp"},
        {makeAction("ActionQuickColorCopy", quick(TQuickPaletteAction::qpaCopy, {P::fppRGB, P::fppHSL})),
         "shortCutQuickColorCopy"},
        {makeAction("ActionQuickColorSwap", quick(TQuickPaletteAction::qpaSwap, {P::fppRGB, P::fppHSL})),
         "shortCutQuickColorSwap"},
        {makeAction("actionClearStencil",
                    [this, pageIs] {
                        if (pageIs({P::fppStencil})) FCycle.clearStencil();
                    }),
         "shortCutClearStencil"},
        {makeAction("actionInvertStencil",
                    [this, pageIs] {
                        if (pageIs({P::fppStencil})) FCycle.invertStencil();
                    }),
         "shortCutInvertStencil"},
    };
    // Exclusive group: exactly one drag mode is checked, whether it was picked from the page
    // buttons, the popup menu or a key.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const std::tuple<QAction**, const char*, TColorTransportMode> drags[] = {
        {&actionCopyAndBlackenSourceOnDrag, "actionCopyAndBlackenSourceOnDrag",
         TColorTransportMode::ctmRemove},
        {&actionCopyOnDrag, "actionCopyOnDrag", TColorTransportMode::ctmCopy},
        {&actionSwapOnDrag, "actionSwapOnDrag", TColorTransportMode::ctmSwap},
        {&actionMoveOnDrag, "actionMoveOnDrag", TColorTransportMode::ctmMove}};
    // Each action's pointer is written through the table so the member fields are filled in the
    // same loop.
    for (const auto& [slot, name, mode] : drags) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        group->addAction(action);
        const TColorTransportMode chosen = mode;
        connect(action, &QAction::triggered, this, [this, chosen] { setDragTransportMode(chosen); });
        *slot = action;
    }
    // The drag modes as buttons on the edit page, below the selection modes.
    actionMoveOnDrag->setText(QStringLiteral("Move"));
    actionCopyOnDrag->setText(QStringLiteral("Copy"));
    actionSwapOnDrag->setText(QStringLiteral("Swap"));
    actionCopyAndBlackenSourceOnDrag->setText(QStringLiteral("Copy, blacken"));
    // The Edit page is index 2; the cast guards against a page whose layout is not a vertical box,
    // in which case no buttons are added.
    if (auto* editLayout = qobject_cast<QVBoxLayout*>(PageControlModes->widget(2)->layout())) {
        auto* row = new QHBoxLayout;
        for (QAction* action :
             {actionMoveOnDrag, actionCopyOnDrag, actionSwapOnDrag, actionCopyAndBlackenSourceOnDrag}) {
            auto* button = new QToolButton(PageControlModes->widget(2));
            button->setObjectName(QStringLiteral("btn") + action->objectName());
            button->setDefaultAction(action);
            row->addWidget(button);
        }
        row->addStretch(1);
        // Inserted at position 1, directly below the selection-mode row.
        editLayout->insertLayout(1, row);
    }
    // The drag actions are added after the main table; buildColorEditMenus appends more entries,
    // so it must run after this point.
    FBorrowed.push_back({actionCopyOnDrag, "shortCutCopyColorsOnDrag"});
    FBorrowed.push_back({actionMoveOnDrag, "shortCutMoveColorsOnDrag"});
    FBorrowed.push_back({actionSwapOnDrag, "shortCutSwapColorsOnDrag"});
    FBorrowed.push_back({actionCopyAndBlackenSourceOnDrag, "shortCutCopyColorsAndBlackenSourceOnDrag"});
    buildColorEditMenus();
}

QAction* TDlgFloatingPalette::actionNamed(const char* name) const {
    // Only direct children are searched: actions made by makeAction or in buildActions are found,
    // while items created by QMenu::addAction belong to their menu and are not. A missing name
    // returns null, which every caller checks.
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TDlgFloatingPalette::buildColorEditMenus() {
    auto pageIs = [this](std::initializer_list<TFloatingPalettePage> pages) {
        if (!FCycle.isEditArea()) return false;
        return std::find(pages.begin(), pages.end(), FCycle.page()) != pages.end();
    };
    using P = TFloatingPalettePage;
    auto onEditPages = [pageIs](std::function<void()> command) {
        return [pageIs, command = std::move(command)] {
            if (pageIs({P::fppEdit, P::fppContrast})) command();
        };
    };
    using O = TPaletteSortOrder;
    // Each sort order paired with its action name, shortcut item and menu text; the same table
    // later fills the Sort submenu.
    const std::tuple<const char*, O, const char*, const char*> sorts[] = {
        {"ActionSortByBrightness", O::psoBrightness, "shortCutSortByBrightness", "Sort by brightness"},
        {"ActionSortByHue", O::psoHue, "shortCutSortByHue", "Sort by hue"},
        {"ActionSortBySaturation", O::psoSaturation, "shortCutSortBySaturation", "Sort by saturation"},
        {"ActionSortByColor", O::psoColor, "shortCutSortByColor", "Sort by color"},
        {"ActionSortByPopularity", O::psoPopularity, "shortCutSortByPopularity", "Sort by popularity"},
        {"ActionSortByAppearance", O::psoAppearance, "shortCutSortByAppearance", "Sort by appearance"}};
    for (const auto& [name, order, item, text] : sorts) {
        const O chosen = order;
        QAction* action = makeAction(name, onEditPages([this, chosen] { FCycle.sortColors(chosen); }));
        action->setText(QString::fromLatin1(text));
        FBorrowed.push_back({action, item});
    }
    // The action is checkable, and Qt flips its check before triggered fires, so outside the Edit
    // and Contrast pages the check is put back to the cycle's value.
    ActionShowUnusedColors = makeAction("ActionShowUnusedColors", [this, pageIs] {
        // A key press outside the edit pages changes nothing, the check included.
        if (!pageIs({P::fppEdit, P::fppContrast})) {
            ActionShowUnusedColors->setChecked(FCycle.showUnusedColors());
            return;
        }
        FCycle.setShowUnusedColors(ActionShowUnusedColors->isChecked());
    });
    ActionShowUnusedColors->setCheckable(true);
    ActionShowUnusedColors->setText(QStringLiteral("Show unused colors"));
    FBorrowed.push_back({ActionShowUnusedColors, "shortCutShowunusedcolors"});
    // Selecting unused colours may change the selection modes in the cycle, so both single-select
    // buttons are re-synced afterwards.
    QAction* selectUnused = makeAction(
        "ActionSelectUnusedColors", onEditPages([this] {
            FCycle.selectUnusedColors();
            btnSingleSelectCE->setChecked(FCycle.editSelectionMode == TColorSelectionMode::csmSingle);
            btnSingleSelectCT->setChecked(FCycle.contrastSelectionMode == TColorSelectionMode::csmSingle);
        }));
    selectUnused->setText(QStringLiteral("Select unused colors"));
    FBorrowed.push_back({selectUnused, "shortCutSelectunusedcolors"});
    QAction* copy = makeAction("ActionCopyColors", onEditPages([this] { copyColors(); }));
    copy->setText(QStringLiteral("Copy colors"));
    FBorrowed.push_back({copy, "shortCutCopyColors"});
    QAction* paste = makeAction("ActionPasteColors", onEditPages([this] { pasteColors(); }));
    paste->setText(QStringLiteral("Paste colors"));
    FBorrowed.push_back({paste, "shortCutPasteColors"});
    QAction* gradient =
        makeAction("ActionCreateGradient", onEditPages([this] { createGradientFromSelection(); }));
    gradient->setText(QStringLiteral("Create gradient from selection..."));
    FBorrowed.push_back({gradient, "shortCutCreateGradientfromSelection"});
    QAction* remapProject =
        makeAction("actionRemapProjectToSelection", onEditPages([this] { remapToSelection(false); }));
    remapProject->setText(QStringLiteral("Remap frames to the selected colors..."));
    FBorrowed.push_back({remapProject, "shortCutRemapProjectToSelection"});
    QAction* remapBrush =
        makeAction("actionRemapBrushToSelection", onEditPages([this] { remapToSelection(true); }));
    remapBrush->setText(QStringLiteral("Remap brush to the selected colors"));
    FBorrowed.push_back({remapBrush, "shortCutRemapBrushToSelection"});

    // These actions were created in buildActions without text; their menu texts are set here by
    // name.
    const std::pair<const char*, const char*> texts[] = {{"ActionFlipColors", "Flip"},
                                                         {"ActionGrayColors", "Gray"},
                                                         {"ActionInvertColors", "Invert"},
                                                         {"ActionBlacken", "Set to black"},
                                                         {"ActionRampRgb", "Ramp RGB"},
                                                         {"ActionRampHsl", "Ramp HSL"},
                                                         {"ActionSelectAll", "Select all"},
                                                         {"ActionSelectNone", "Select none"},
                                                         {"ActionInvertSelection", "Invert selection"}};
    for (const auto& [name, text] : texts)
        if (QAction* action = actionNamed(name)) action->setText(QString::fromLatin1(text));

    PopupMenuColorEdit = new QMenu(this);
    PopupMenuColorEdit->setObjectName(QStringLiteral("PopupMenuColorEdit"));
    // Names that resolve to no action are skipped.
    auto add = [this](QMenu* menu, const char* name) {
        if (QAction* action = actionNamed(name)) menu->addAction(action);
    };
    // The submenu holds the same grouped actions as the page buttons, so checking a mode in one
    // place shows in the other.
    QMenu* drag = PopupMenuColorEdit->addMenu(QStringLiteral("On drag"));
    drag->setObjectName(QStringLiteral("menuDragMode"));
    for (QAction* action :
         {actionMoveOnDrag, actionCopyOnDrag, actionSwapOnDrag, actionCopyAndBlackenSourceOnDrag})
        drag->addAction(action);
    for (const char* name : {"ActionFlipColors", "ActionGrayColors", "ActionInvertColors", "ActionBlacken",
                             "ActionRampRgb", "ActionRampHsl"})
        add(PopupMenuColorEdit, name);
    QMenu* sortMenu = PopupMenuColorEdit->addMenu(QStringLiteral("Sort"));
    sortMenu->setObjectName(QStringLiteral("menuSortColors"));
    for (const auto& sort : sorts)
        add(sortMenu, std::get<0>(sort));
    PopupMenuColorEdit->addSeparator();
    for (const char* name : {"ActionShowUnusedColors", "ActionSelectUnusedColors", "ActionSelectAll",
                             "ActionSelectNone", "ActionInvertSelection"})
        add(PopupMenuColorEdit, name);
    PopupMenuColorEdit->addSeparator();
    for (const char* name : {"ActionCopyColors", "ActionPasteColors", "ActionCreateGradient",
                             "actionRemapProjectToSelection", "actionRemapBrushToSelection"})
        add(PopupMenuColorEdit, name);
    PopupMenuColorEdit->addSeparator();
    // Reduce and remove items belong to their menus, are not in FBorrowed and get no shortcut;
    // their handlers do their own refreshing.
    QAction* reduce = PopupMenuColorEdit->addAction(QStringLiteral("Reduce colors..."));
    reduce->setObjectName(QStringLiteral("menuItemReduceColors"));
    connect(reduce, &QAction::triggered, this, [this] { reduceColors(); });
    QMenu* removal = PopupMenuColorEdit->addMenu(QStringLiteral("Remove colors"));
    removal->setObjectName(QStringLiteral("menuRemoveColors"));
    using M = TColorRemovalMethod;
    using D = TColorRemovalDetection;
    const std::tuple<const char*, const char*, M, D> removals[] = {
        {"menuItemRemoveDuplicatesByBlacken", "Duplicates: set to black", M::crmBlacken, D::crdDuplicates},
        {"menuItemRemoveDuplicatesByCompacting", "Duplicates: compact", M::crmCompact, D::crdDuplicates},
        {"menuItemRemoveUnusedColorsByBlacken", "Unused: set to black", M::crmBlacken, D::crdUnused},
        {"menuItemRemoveUnusedColorsByCompacting", "Unused: compact", M::crmCompact, D::crdUnused}};
    for (const auto& [name, text, method, detection] : removals) {
        QAction* item = removal->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        const M chosenMethod = method;
        const D chosenDetection = detection;
        connect(item, &QAction::triggered, this,
                [this, chosenMethod, chosenDetection] { removeColors(chosenMethod, chosenDetection); });
    }

    PopupMenuContrast = new QMenu(this);
    PopupMenuContrast->setObjectName(QStringLiteral("PopupMenuContrast"));
    // Each contrast menu item calls one cycle method through a member pointer.
    const std::tuple<const char*, const char*, void (TFloatingPaletteEditCycle::*)()> contrastItems[] = {
        {"miSelectAllCT", "Select all", &TFloatingPaletteEditCycle::selectAllColors},
        {"miSelectNoneCT", "Select none", &TFloatingPaletteEditCycle::selectNoColors},
        {"miInvertSelectionCT", "Invert selection", &TFloatingPaletteEditCycle::invertColorSelection}};
    for (const auto& [name, text, command] : contrastItems) {
        QAction* item = PopupMenuContrast->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        // Copied into a local because a lambda cannot capture a structured binding before C++20.
        auto run = command;
        connect(item, &QAction::triggered, this, [this, run] {
            (FCycle.*run)();
            // Deltas set meanwhile preview on the new selection.
            if (FCycle.isContrastPending()) contrastBarsChanged();
            refreshAll();
        });
    }

    // The edit page's menu button and the unused-colours switch.
    if (auto* editLayout = qobject_cast<QVBoxLayout*>(PageControlModes->widget(2)->layout())) {
        auto* row = new QHBoxLayout;
        btnShowUnusedColorsCE = new QToolButton(PageControlModes->widget(2));
        btnShowUnusedColorsCE->setObjectName(QStringLiteral("btnShowUnusedColorsCE"));
        btnShowUnusedColorsCE->setDefaultAction(ActionShowUnusedColors);
        btnMenuColorEdit = new QToolButton(PageControlModes->widget(2));
        btnMenuColorEdit->setObjectName(QStringLiteral("btnMenuColorEdit"));
        btnMenuColorEdit->setText(QStringLiteral("More..."));
        connect(btnMenuColorEdit, &QToolButton::clicked, this, [this] {
            refreshAll();
            // States are refreshed before the menu opens, so its items show current enabled and
            // checked states.
            PopupMenuColorEdit->popup(btnMenuColorEdit->mapToGlobal(QPoint(0, btnMenuColorEdit->height())));
        });
        row->addWidget(btnShowUnusedColorsCE);
        row->addWidget(btnMenuColorEdit);
        row->addStretch(1);
        // count() - 1 places the row just above the page's final stretch.
        editLayout->insertLayout(editLayout->count() - 1, row);
    }
}

void TDlgFloatingPalette::updateActionStates() {
    // Two gates: entries that can be moved govern flipping, ramps, sorting and the drag modes; a
    // usable selection governs the recolouring, copy, remap and gradient actions.
    const bool move = FCycle.canMoveEntries();
    const bool selection = FCycle.canUseSelection();
    for (const char* name :
         {"ActionFlipColors", "ActionRampRgb", "ActionRampHsl", "ActionSortByBrightness", "ActionSortByHue",
          "ActionSortBySaturation", "ActionSortByColor", "ActionSortByPopularity", "ActionSortByAppearance"})
        if (QAction* action = actionNamed(name)) action->setEnabled(move);
    for (QAction* action :
         {actionMoveOnDrag, actionCopyOnDrag, actionSwapOnDrag, actionCopyAndBlackenSourceOnDrag})
        if (action != nullptr) action->setEnabled(move);
    for (const char* name : {"ActionGrayColors", "ActionInvertColors", "ActionBlacken", "ActionCopyColors",
                             "actionRemapProjectToSelection", "actionRemapBrushToSelection"})
        if (QAction* action = actionNamed(name)) action->setEnabled(selection);
    // A gradient from the selection opens in the gradient editor.
    if (QAction* action = actionNamed("ActionCreateGradient")) action->setEnabled(selection);
    if (ActionShowUnusedColors != nullptr) ActionShowUnusedColors->setChecked(FCycle.showUnusedColors());
    const std::pair<const char*, const char*> buttons[] = {{"btnFlipColorsCE", "ActionFlipColors"},
                                                           {"btnGrayColorsCE", "ActionGrayColors"},
                                                           {"btnInvertColorsCE", "ActionInvertColors"},
                                                           {"btnRampColorsCE", "ActionRampRgb"}};
    // The four command buttons on the Edit page take the enabled state of the actions they
    // trigger; findChild searches recursively here because the buttons sit inside the page.
    for (const auto& [button, action] : buttons)
        if (auto* widget = findChild<QPushButton*>(QString::fromLatin1(button)))
            if (QAction* command = actionNamed(action)) widget->setEnabled(command->isEnabled());
}

bool TDlgFloatingPalette::canPasteColors() const {
    std::string text;
    // True only when clipboard text can be read and has the palette selection form.
    return TClipboardUtils::readClipboardText(text) && TClipboardUtils::isPaletteSelectionText(text);
}

void TDlgFloatingPalette::copyColors() {
    const std::string text = FCycle.getSelectedColorsAsText();
    // An empty text means nothing was copied and nothing is reported; only a failed clipboard
    // write is reported, through the cycle.
    if (text.empty()) return;
    if (!TClipboardUtils::storeText(text))
        FCycle.reportError(getText("STRING_CONST.floatingPalette.error.clipboardWrite"));
}

void TDlgFloatingPalette::pasteColors() {
    std::string text;
    // Unreadable clipboard text or text of another form is ignored without a message.
    if (!TClipboardUtils::readClipboardText(text) || !TClipboardUtils::isPaletteSelectionText(text)) return;
    FCycle.pasteColorsFromText(text);
}

void TDlgFloatingPalette::createGradientFromSelection() {
    // The new gradient is shown in the editor; OK keeps it as one undo
    // step, Cancel removes it again.
    TGradient* gradient = FCycle.addGradientFromSelection();
    if (gradient == nullptr) return;
    bool keep = false;
    {
        // Opened with storeUndoData false; keeping or dropping the gradient is left to
        // finishGradientFromSelection.
        TDlgEditGradient editor(this, getCurrentProject(), false);
        editor.setGradient(gradient);
        keep = editor.showModal() == mrOk;
    }
    FCycle.finishGradientFromSelection(gradient, keep);
}

void TDlgFloatingPalette::remapToSelection(bool brush) {
    TProject* project = getCurrentProject();
    // Needs a project and an active selection on the grid; otherwise nothing happens.
    if (project == nullptr || !FCycle.display().isSelectionActive()) return;
    FCycle.finalizePendingOperations();
    // A temporary gradient on the main edit plane, filled with the selected entries, serves as the
    // target colour set.
    TGradient gradient(project->getLayerStack().getMainEditPlane());
    FCycle.addSelectionToGradient(gradient);
    if (brush) {
        if (TBitmapBrush* current = getCurrentBrush())
            current->remapColors(gradient, FCycle.currentPalette().rgbTable());
        return;
    }
    remapFrameColors(*project, false, &gradient);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        &FCycle, TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                      TUiUpdateElements::ueTileLibrary}));
    // Frame pixels changed, so colour statistics must be rebuilt.
    FCycle.statisticsUpToDate = false;
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

void TDlgFloatingPalette::reduceColors() {
    if (getCurrentProject() == nullptr) return;
    // Pending edits are committed before the reduction dialog runs on the project.
    FCycle.finalizePendingOperations();
    reduceColorsWithDialog(TFrameLayerSelection::flsAll, 0, 0, true, true, true);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        &FCycle, TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                      TUiUpdateElements::ueQuickSigns, TUiUpdateElements::ueColorPalettes}));
    // The reduction changes the project's palette, so the window reloads its data from the
    // project.
    loadDataFromProject();
}

void TDlgFloatingPalette::removeColors(TColorRemovalMethod method, TColorRemovalDetection detection) {
    // Views are redrawn only when the cycle reports that it removed something; the window
    // refreshes in either case.
    if (FCycle.removeColors(method, detection))
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumAll);
    refreshAll();
}

bool TDlgFloatingPalette::dragModifierKey(QKeyEvent* event) {
    // Only Alt during an active drag counts; press and release both route here, so the drag
    // preview follows Alt being held and let go. Other keys return false and go to the normal
    // handlers.
    if (event->key() != Qt::Key_Alt || FCycle.colorDragMode() != TColorDragMode::cdmDrag) return false;
    FCycle.refreshDragPreview();
    PaintboxPalette->refresh();
    event->accept();
    return true;
}

void TDlgFloatingPalette::setDragTransportMode(TColorTransportMode mode) {
    FCycle.dragTransportMode = mode;
    // While a move is pending the display keeps the mode that move started with; the new mode
    // applies from the next drag.
    if (!FCycle.isMovePending()) FCycle.display().setTransportMode(mode);
    // ctmRemove and any mode not listed select the copy-and-blacken action.
    QAction* action = mode == TColorTransportMode::ctmCopy   ? actionCopyOnDrag
                      : mode == TColorTransportMode::ctmSwap ? actionSwapOnDrag
                      : mode == TColorTransportMode::ctmMove ? actionMoveOnDrag
                                                             : actionCopyAndBlackenSourceOnDrag;
    if (action != nullptr) action->setChecked(true);
}

std::vector<std::pair<QAction*, std::string>> TDlgFloatingPalette::borrowedShortcuts() const {
    // A copy of the action and shortcut item pairs.
    return FBorrowed;
}

void TDlgFloatingPalette::copyShortcuts() {
    // Needs both hooks; without them no keys are bound.
    if (!host().shortCutOf || !host().setWindowShortcuts) return;
    std::vector<TWindowShortcut> shortcuts;
    // Items without a key (many of the borrowed ones have no default key
    // until the user gives them one) leave their action without a key.
    for (const auto& [action, item] : FBorrowed) {
        const TShortCut key = host().shortCutOf(item);
        if (key == 0) continue;
        // QPointer lets a key find its action deleted and do nothing; a disabled action is
        // skipped, so updateActionStates' gates also govern the keys.
        QPointer<QAction> target = action;
        shortcuts.push_back({key, [target] {
                                 if (target && target->isEnabled()) target->trigger();
                             }});
    }
    host().setWindowShortcuts(std::move(shortcuts));
}

// ---- Settings

void TDlgFloatingPalette::loadSettings() {
    try {
        // Every read sits in one try block; an exception leaves whatever was applied before it and
        // the defaults for the rest.
        const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
        const int32_t area = ini->readInteger(kFloatingPaletteSettings, "area.id", 0);
        // Only 0..2 (RGB, HSL, Edit) are restored; a stored 3 or 4 (Contrast, Stencil) or any
        // other value opens the RGB page.
        PageControlModes->setCurrentIndex(area >= 0 && area <= 2 ? area : 0);
        FCycle.editSelectionMode =
            paletteFormSelectionMode(ini->readString(kFloatingPaletteSettings, "selectionModeCE", ""));
        FCycle.contrastSelectionMode =
            paletteFormSelectionMode(ini->readString(kFloatingPaletteSettings, "selectionModeCT", ""));
        // Missing or unknown text gives ctmMove.
        const std::string move = ini->readString(kFloatingPaletteSettings, "moveMode", "moveColor");
        TColorTransportMode mode = TColorTransportMode::ctmMove;
        if (move == kFloatingPaletteMoveModes[0]) mode = TColorTransportMode::ctmRemove;
        if (move == kFloatingPaletteMoveModes[1]) mode = TColorTransportMode::ctmCopy;
        if (move == kFloatingPaletteMoveModes[2]) mode = TColorTransportMode::ctmSwap;
        setDragTransportMode(mode);
        // setCurrentIndex emits currentChanged, which runs applyAreaSwitch when the index changes.
        tabControlOverallEditSwitch->setCurrentIndex(
            ini->readBool(kFloatingPaletteSettings, "showEditors", false) ? 1 : 0);
        // Defaults: web colour activation off, the other three switches on; setChecked writes each
        // value into FCycle.switches through the binding made in buildControls.
        miSwitchAutoColorEditActivation->setChecked(
            ini->readBool(kFloatingPaletteSettings, "autoActivateWebColorEdit", false));
        miAutoSelectFirstColor->setChecked(
            ini->readBool(kFloatingPaletteSettings, "autoSelectFirstColor", true));
        miAutoApplyColorMovementsToPixels->setChecked(
            ini->readBool(kFloatingPaletteSettings, "autoApplyColorMovementsToPixels", true));
        miAutoCommitMovement->setChecked(ini->readBool(kFloatingPaletteSettings, "autoCommitMovement", true));
    } catch (const std::exception& error) {
        // Unreadable settings leave the defaults.
        log(std::string("palette window settings not read: ") + error.what(), true);
        // After a read failure the drag mode is set explicitly, so the drag actions and the
        // display still get a checked mode.
        setDragTransportMode(TColorTransportMode::ctmMove);
    }
    // Runs whether or not reading succeeded, syncing the six mode buttons with the cycle's two
    // selection modes.
    btnSingleSelectCE->setChecked(FCycle.editSelectionMode == TColorSelectionMode::csmSingle);
    btnRangeSelectionCE->setChecked(FCycle.editSelectionMode == TColorSelectionMode::csmFloating);
    btnRectangleSelectionCE->setChecked(FCycle.editSelectionMode == TColorSelectionMode::csmRectangle);
    btnSingleSelectCT->setChecked(FCycle.contrastSelectionMode == TColorSelectionMode::csmSingle);
    btnRangeSelectionCT->setChecked(FCycle.contrastSelectionMode == TColorSelectionMode::csmFloating);
    btnRectangleSelectionCT->setChecked(FCycle.contrastSelectionMode == TColorSelectionMode::csmRectangle);
}

void TDlgFloatingPalette::storeSettings() {
    // Set before writing, so a failed write still counts as stored and the destructor does not try
    // again.
    FSettingsStored = true;
    try {
        const std::unique_ptr<TRegistryIniFile> ini = openDialogsRegistry();
        // The current page index 0..4 is written, although loadSettings restores only 0..2.
        ini->writeInteger(kFloatingPaletteSettings, "area.id", PageControlModes->currentIndex());
        ini->writeString(kFloatingPaletteSettings, "selectionModeCE",
                         paletteFormSelectionModeText(FCycle.editSelectionMode));
        ini->writeString(kFloatingPaletteSettings, "selectionModeCT",
                         paletteFormSelectionModeText(FCycle.contrastSelectionMode));
        const TColorTransportMode mode = FCycle.dragTransportMode;
        // Inverse of the mapping in loadSettings: ctmMove and any other mode are written as index
        // 3.
        ini->writeString(kFloatingPaletteSettings, "moveMode",
                         kFloatingPaletteMoveModes[mode == TColorTransportMode::ctmRemove ? 0
                                                   : mode == TColorTransportMode::ctmCopy ? 1
                                                   : mode == TColorTransportMode::ctmSwap ? 2
                                                                                          : 3]);
        ini->writeBool(kFloatingPaletteSettings, "showEditors",
                       tabControlOverallEditSwitch->currentIndex() == 1);
        ini->writeBool(kFloatingPaletteSettings, "autoActivateWebColorEdit",
                       FCycle.switches.autoActivateWebColorEdit);
        ini->writeBool(kFloatingPaletteSettings, "autoSelectFirstColor",
                       FCycle.switches.autoSelectFirstColor);
        ini->writeBool(kFloatingPaletteSettings, "autoApplyColorMovementsToPixels",
                       FCycle.switches.autoApplyColorMovementsToPixels);
        ini->writeBool(kFloatingPaletteSettings, "autoCommitMovement", FCycle.switches.autoCommitMovement);
        // Inside the try block, so a failure earlier skips the pinned state too.
        savePinnedState();
    } catch (const std::exception& error) {
        // Reported once; the window keeps working with what it has.
        log(std::string("palette window settings not written: ") + error.what(), true);
    }
}

// ---- Pages and areas

void TDlgFloatingPalette::applyAreaSwitch() {
    const bool edit = tabControlOverallEditSwitch->currentIndex() == 1;
    // The Select area hides the mode pages; the cycle is told the area and the page, which is
    // clamped to 0..4, so an index of -1 becomes 0.
    PageControlModes->setVisible(edit);
    FCycle.setEditArea(edit);
    FCycle.setPage(TFloatingPalettePage(std::clamp(PageControlModes->currentIndex(), 0, 4)));
    updatePageTexts();
    refreshAll();
}

void TDlgFloatingPalette::pageChanged(int index) {
    FCycle.setPage(TFloatingPalettePage(std::clamp(index, 0, 4)));
    const bool colourField =
        FCycle.page() == TFloatingPalettePage::fppRGB || FCycle.page() == TFloatingPalettePage::fppHSL;
    // In the Edit area the web colour field works only on the RGB and HSL pages; in the Select
    // area it is always enabled.
    editWebColor->setEnabled(colourField || !FCycle.isEditArea());
    // Remap is disabled only on the Stencil page in the Edit area.
    btnRemapColors->setEnabled(!(FCycle.isEditArea() && FCycle.page() == TFloatingPalettePage::fppStencil));
    updatePageTexts();
    refreshAll();
}

void TDlgFloatingPalette::updatePageTexts() {
    // One hint per page value, in the tab order RGB, HSL, Edit, Contrast, Stencil.
    static const char* const hints[] = {
        "STRING_CONST.floatingPalette.hint.editRGB", "STRING_CONST.floatingPalette.hint.editHSL",
        "STRING_CONST.floatingPalette.hint.dragDrop", "STRING_CONST.floatingPalette.hint.editContrast",
        "STRING_CONST.floatingPalette.hint.editStencil"};
    const QString hint = FCycle.isEditArea()
                             ? QString::fromStdString(getText(hints[std::clamp(int(FCycle.page()), 0, 4)]))
                             : QString();
    lblColorDetails->setText(hint);
    lblColorDetails->setToolTip(hint);
    // In the Select area the label is cleared and the caption ends with the first tab's text
    // instead of a hint.
    const QString area = FCycle.isEditArea() ? hint : tabControlOverallEditSwitch->tabText(0);
    setCaption(QStringLiteral("Palette - ") + area);
}

void TDlgFloatingPalette::toggleSelectEditArea() {
    // Only a visible window reacts; the index change then runs applyAreaSwitch through the tab
    // bar's signal.
    if (!isVisible()) return;
    tabControlOverallEditSwitch->setCurrentIndex(tabControlOverallEditSwitch->currentIndex() == 1 ? 0 : 1);
}

// Remembers both tab indices so restoreActiveArea can put them back.
void TDlgFloatingPalette::storeActiveArea() {
    FStoredEditTabIndex = PageControlModes->currentIndex();
    FStoredOverallAreaTabIndex = tabControlOverallEditSwitch->currentIndex();
}

void TDlgFloatingPalette::restoreActiveArea() {
    // Setting the indices emits the tabs' signals when they change, so pageChanged and
    // applyAreaSwitch run as for a user click.
    PageControlModes->setCurrentIndex(FStoredEditTabIndex);
    tabControlOverallEditSwitch->setCurrentIndex(FStoredOverallAreaTabIndex);
}

void TDlgFloatingPalette::selectColor(int32_t index, bool select) {
    // Pending operations are dropped first; the Edit page is shown unless the Edit or Contrast
    // page already is, and the Edit area is switched on.
    FCycle.cancelPendingOperations();
    const int current = PageControlModes->currentIndex();
    if (current != int(TFloatingPalettePage::fppEdit) && current != int(TFloatingPalettePage::fppContrast))
        PageControlModes->setCurrentIndex(int(TFloatingPalettePage::fppEdit));
    tabControlOverallEditSwitch->setCurrentIndex(1);
    TPaletteEditDisplay& display = FCycle.display();
    TBoolArray8 selection = display.getBooleanSelection();
    // The index is clamped to 0..255, so 300 sets entry 255 and -5 sets entry 0; only that one
    // flag changes in a copy of the selection, which is then written back.
    selection[size_t(std::clamp(index, 0, 255))] = select;
    display.setBooleanSelection(selection);
    refreshAll();
}

void TDlgFloatingPalette::ensureStencilTab() {
    PageControlModes->setCurrentIndex(int(TFloatingPalettePage::fppStencil));
    tabControlOverallEditSwitch->setCurrentIndex(1);
}

void TDlgFloatingPalette::ensureRgbHslTab() {
    // Any page after HSL (Edit, Contrast, Stencil) is replaced by RGB; RGB and HSL stay as they
    // are.
    if (PageControlModes->currentIndex() > int(TFloatingPalettePage::fppHSL))
        PageControlModes->setCurrentIndex(int(TFloatingPalettePage::fppRGB));
}

int32_t TDlgFloatingPalette::getPreferredHeight(int32_t precalculated) {
    (void)precalculated;
    // The passed value is ignored; the height comes from the cycle's rule applied to the current
    // window height.
    return TFloatingPaletteEditCycle::preferredHeight(height());
}

void TDlgFloatingPalette::updatePaletteLayout() {
    // The grid is 16 slots across and 16 down; a slot under 3 pixels either way makes the window
    // grow.
    const double slotWidth = double(PaintboxPalette->width()) / 16.0;
    const double slotHeight = double(PaintboxPalette->height()) / 16.0;
    if (slotWidth < 3.0) setClientWidth(48);
    if (slotHeight < 3.0) {
        // Example: a visible bottom panel of 200 pixels and an info line of 20 give a client
        // height of 3*16 + 200 + 20 = 268; the resize this causes runs this check again.
        const int32_t bottom =
            PanelBottomControls->isVisible() ? PanelBottomControls->sizeHint().height() : 0;
        setClientHeight(int32_t(3 * 16 + bottom + panelColorInfo->sizeHint().height()));
    }
}

// ---- Loading and refreshing

void TDlgFloatingPalette::loadDataFromProject() {
    FCycle.loadDataFromProject(getCurrentProject());
    // Alpha palettes hide all the bottom controls and go back to the RGB page.
    PanelBottomControls->setVisible(!FCycle.isAlphaPaletteMode());
    if (FCycle.isAlphaPaletteMode()) PageControlModes->setCurrentIndex(0);
    refreshAll();
    updatePageTexts();
}

void TDlgFloatingPalette::cancelPendingOperations() {
    FCycle.cancelPendingOperations();
    refreshAll();
}

void TDlgFloatingPalette::refreshAll() {
    PaintboxPalette->refresh();
    const bool editPage = FCycle.isEditArea() && FCycle.page() == TFloatingPalettePage::fppEdit;
    // The Edit page's OK and Cancel show only while a move is pending on that page; the Contrast
    // ones whenever a contrast change is pending.
    btnOkCE->setVisible(editPage && FCycle.isMovePending());
    btnCancelCE->setVisible(editPage && FCycle.isMovePending());
    btnOkCt->setVisible(FCycle.isContrastPending());
    btnCancelCt->setVisible(FCycle.isContrastPending());
    updateEditors();
    updateActionStates();
}

void TDlgFloatingPalette::updateEditors() {
    // The guard stays set for the whole fill, so value handlers reached through unblocked signals
    // ignore these updates.
    FSettingControls = true;
    const TRGBTableEntry color = FCycle.currentPalette().getColorEntry(uint8_t(FCycle.foregroundEntry()));
    paletteFormSetBar(scrollbarRGBRed, color.red);
    paletteFormSetBar(scrollbarRGBGreen, color.green);
    paletteFormSetBar(scrollbarRGBBlue, color.blue);
    labelRGBRedValue->setNum(color.red);
    labelRGBGreenValue->setNum(color.green);
    labelRGBBlueValue->setNum(color.blue);
    // HSL bars are left alone while any of them is held or the HSL page is shown, so the user's
    // values are not replaced by values recomputed from the stored entry.
    if (!scrollbarHSLHue->isSliderDown() && !scrollbarHSLSaturation->isSliderDown() &&
        !scrollbarHSLLightness->isSliderDown() && FCycle.page() != TFloatingPalettePage::fppHSL) {
        int32_t h = 0, s = 0, l = 0;
        FCycle.currentPalette().getColorHSL(uint8_t(FCycle.foregroundEntry()), h, s, l);
        paletteFormSetBar(scrollbarHSLHue, h);
        paletteFormSetBar(scrollbarHSLSaturation, s);
        paletteFormSetBar(scrollbarHSLLightness, l);
        HueLabel->setNum(h);
        SatLabel->setNum(s);
        BrightLabel->setNum(l);
    }
    // With no contrast change pending the bars and labels go back to 0, so the next adjustment
    // starts from zero deltas.
    if (!FCycle.isContrastPending()) {
        for (QScrollBar* bar : {HueScrollCT, SaturationScrollCT, BrightnessScrollCT, ContrastScrollCT})
            paletteFormSetBar(bar, 0);
        for (QLabel* label : {lblHueCT, lblSaturationCT, lblBrightnessCT, lblContrastCT})
            label->setText(QStringLiteral("0"));
    }
    // Each strip is rebuilt from the values just set.
    for (TPaletteRangeImage* image : {imageRGBRedRange, imageRGBGreenRange, imageRGBBlueRange, ImageHueRange,
                                      ImageSatRange, ImageBrightRange})
        image->rebuild();
    // While the field has focus its text is left alone, so a refresh does not overwrite what is
    // being typed.
    if (!editWebColor->hasFocus()) editWebColor->setText(QString::fromStdString(FCycle.webColorText()));
    FSettingControls = false;
}

void TDlgFloatingPalette::contrastBarsChanged() {
    // Sends all four deltas together; only the grid and the OK and Cancel buttons are refreshed,
    // not the full window.
    FCycle.setContrastDeltas(HueScrollCT->value(), SaturationScrollCT->value(), BrightnessScrollCT->value(),
                             ContrastScrollCT->value());
    lblHueCT->setNum(HueScrollCT->value());
    lblSaturationCT->setNum(SaturationScrollCT->value());
    lblBrightnessCT->setNum(BrightnessScrollCT->value());
    lblContrastCT->setNum(ContrastScrollCT->value());
    PaintboxPalette->refresh();
    btnOkCt->setVisible(FCycle.isContrastPending());
    btnCancelCt->setVisible(FCycle.isContrastPending());
}

void TDlgFloatingPalette::webColorEdited(const QString& text) {
    // Marks the field as edited, so focus-out stores the palette change.
    FWebCodeChanged = true;
    // The text is uppercased, so "a0ff" reaches the cycle as "A0FF".
    FCycle.setWebColorText(text.toUpper().toStdString());
    const bool blocked = editWebColor->blockSignals(true);
    const int cursor = editWebColor->cursorPosition();
    editWebColor->setText(text.toUpper());
    // setText moves the cursor to the end; putting it back keeps typing in place, and blocking
    // signals keeps the rewrite quiet.
    editWebColor->setCursorPosition(cursor);
    editWebColor->blockSignals(blocked);
    refreshAll();
    lblColorDetails->setText(QString::fromStdString(getColorDetailsText(FCycle.foregroundEntry())));
}

std::string TDlgFloatingPalette::getColorDetailsText(int32_t entry) {
    return FCycle.colorDetailsText(entry);
}

void TDlgFloatingPalette::updateCursor(int32_t hoveredEntry, bool leftHeld) {
    // The cursor shape is looked up only when the cycle's cursor number changes.
    const int32_t number = FCycle.cursorNumber(hoveredEntry, leftHeld);
    if (number == FCursorNumber) return;
    FCursorNumber = number;
    PaintboxPalette->setCursor(getScreenCursor(number));
}

// ---- Mouse on the grid

void TDlgFloatingPalette::gridPress(int32_t entry, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                    const QPoint& globalPos) {
    // The cycle sees the press first; a right click in the Edit area may then open a menu and
    // return early, skipping the focus and cursor handling below.
    FCycle.mousePress(entry, paletteFormMouseButton(button), paletteFormShift(modifiers));
    if (button == Qt::RightButton && FCycle.isEditArea()) {
        QMenu* menu = nullptr;
        // The Edit page's menu opens only when picking does not set the drawing colours; the
        // Contrast page always opens its own menu.
        if (FCycle.page() == TFloatingPalettePage::fppEdit && !FCycle.switches.autoSelectFirstColor)
            menu = PopupMenuColorEdit;
        if (FCycle.page() == TFloatingPalettePage::fppContrast) menu = PopupMenuContrast;
        if (menu != nullptr) {
            refreshAll();
            menu->popup(globalPos);
            return;
        }
    }
    const bool pickPage = !FCycle.isEditArea() || FCycle.page() == TFloatingPalettePage::fppRGB ||
                          FCycle.page() == TFloatingPalettePage::fppHSL;
    if (pickPage) {
        // With auto-activation, a left or right pick focuses the web field and selects its text so
        // typing replaces it; otherwise focus leaves the field for the grid.
        if (FCycle.switches.autoActivateWebColorEdit &&
            (button == Qt::LeftButton || button == Qt::RightButton)) {
            editWebColor->setFocus();
            editWebColor->selectAll();
        } else if (editWebColor->hasFocus()) {
            PaintboxPalette->setFocus();
        }
    }
    refreshAll();
    updateCursor(entry, button == Qt::LeftButton);
}

void TDlgFloatingPalette::gridMove(int32_t entry, int32_t unclampedEntry, Qt::MouseButtons buttons,
                                   Qt::KeyboardModifiers modifiers) {
    // While Ctrl is held moves are ignored entirely, including the details label and cursor.
    if (modifiers & Qt::ControlModifier) return;
    lblColorDetails->setText(QString::fromStdString(getColorDetailsText(entry)));
    updateCursor(entry, (buttons & Qt::LeftButton) != 0);
    // Without a button the move only updates the details and cursor; with one the cycle gets both
    // the clamped and unclamped entry.
    if (buttons == Qt::NoButton) return;
    FCycle.mouseMove(entry, unclampedEntry, paletteFormShift(modifiers));
    refreshAll();
}

void TDlgFloatingPalette::gridRelease(Qt::MouseButton button) {
    // Each released button goes to the cycle, then the window refreshes.
    FCycle.mouseRelease(paletteFormMouseButton(button));
    refreshAll();
}

void TDlgFloatingPalette::gridLeave() {
    updatePageTexts();
}

void TDlgFloatingPalette::openSingleColorEdit(int32_t entry) {
    TProject* project = getCurrentProject();
    // Needs a project and does nothing in alpha palette mode.
    if (project == nullptr || FCycle.isAlphaPaletteMode()) return;
    FCycle.cancelPendingOperations();
    // The current palette is stored before the dialog, so Cancel has a state to restore.
    FCycle.storePaletteChange();
    // Entries outside 0..255, such as -1 for a position off the grid, fall back to the latest
    // clicked entry.
    const int32_t index = entry >= 0 && entry < 256 ? entry : FCycle.latestColorClicked();
    const TRGBTableEntry initial = FCycle.currentPalette().getColorEntry(uint8_t(index));
    TDlgSingleColorEdit dialog(this, project, "colorEdit.picks.general");
    dialog.colorEditMode = TColorEditMode::cemProject;
    dialog.setSelectedColorIndex(index,
                                 TColorBGR::fromChannels(initial.red, initial.green, initial.blue).value);
    // Live preview: every change is written into the cycle's palette and into the selected indexed
    // frame's colour table, views are redrawn, and the 100 ms preview timer is restarted.
    dialog.updateListener = [this, project, index](uint8_t red, uint8_t green, uint8_t blue, int32_t) {
        FCycle.currentPalette().setColorRGB(uint8_t(index), red, green, blue);
        if (TFrame* frame = project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor)) {
            TRGBTableEntry& entry = (*frame->getRgbTablePtr())[size_t(index)];
            entry.red = red;
            entry.green = green;
            entry.blue = blue;
        }
        if (TDrawingFramework* framework = getDrawingFramework())
            framework->updateViews(TViewUpdateMode::vumAll);
        UpdateTimer->start();
    };
    const bool ok = dialog.showModal() == 1;
    // Stopped after the dialog so no preview shot fires over the final state.
    UpdateTimer->stop();
    if (ok) {
        const TColorBGR chosen = dialog.getSelectedColor();
        FCycle.currentPalette().setColorRGB(uint8_t(index), chosen.red(), chosen.green(), chosen.blue());
        FCycle.storePaletteChange();
    } else {
        // Cancel drops pending changes and restores the project palette, undoing the live writes
        // made by the listener.
        FCycle.cancelPendingOperations();
        FCycle.restoreProjectPalette();
    }
    // The grid takes the final palette either way, then palettes and the pixel display are
    // updated.
    FCycle.display().setPaletteColors(FCycle.currentPalette().rgbTable());
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        &FCycle, TUiUpdateElementsSet{TUiUpdateElements::ueColorPalettes,
                                      TUiUpdateElements::ueActiveFramePixelDisplay}));
    refreshAll();
}

// ---- Stencil files

void TDlgFloatingPalette::loadStencilFile() {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // Any running tooling is cancelled before the stencil is replaced.
    TProcessingUtil::cancelAnyTooling(project, false, false, true);
    const QString fileName = QFileDialog::getOpenFileName(
        this, QStringLiteral("Load stencil"), QString::fromStdString(appPresets.stencilLoadFolder),
        QStringLiteral("Stencil File (*.stn)"));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty()) return;
    FCycle.loadStencil(fileName.toStdString());
    // The folder is remembered after any load attempt; the save path below remembers it only when
    // saving succeeds.
    appPresets.stencilLoadFolder = std::filesystem::path(fileName.toStdString()).parent_path().string();
    refreshAll();
}

void TDlgFloatingPalette::saveStencilFile() {
    if (getCurrentProject() == nullptr) return;
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save stencil"), QString::fromStdString(appPresets.stencilSaveFolder),
        QStringLiteral("Stencil File (*.stn)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty()) return;
    if (FCycle.saveStencil(fileName.toStdString()))
        appPresets.stencilSaveFolder = std::filesystem::path(fileName.toStdString()).parent_path().string();
}

void TDlgFloatingPalette::remapColors() {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    FCycle.finalizePendingOperations();
    // Remaps the frames to the current palette; no gradient is passed, unlike remapToSelection.
    remapFrameColors(*project, false, nullptr);
    processAppEventNow(std::make_unique<TUiUpdateEvent>(
        &FCycle, TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                      TUiUpdateElements::ueTileLibrary}));
    FCycle.statisticsUpToDate = false;
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
    refreshAll();
}

// ---- Window events

void TDlgFloatingPalette::windowActivated() {
    // The palette is taken from the project only when nothing is pending, so a pending move or
    // contrast preview is not replaced.
    if (getCurrentProject() != nullptr && !FCycle.isMovePending() && !FCycle.isContrastPending())
        FCycle.takePaletteFromProject();
    FCycle.statisticsUpToDate = false;
    // Binds the window's keys while it is active; windowDeactivated withdraws them.
    copyShortcuts();
    refreshAll();
}

void TDlgFloatingPalette::windowDeactivated() {
    // Leaving the window commits pending operations.
    FCycle.finalizePendingOperations();
    if (host().setWindowShortcuts) host().setWindowShortcuts({});
    refreshAll();
}

bool TDlgFloatingPalette::event(QEvent* event) {
    // Activation handling runs before the base class sees the event.
    if (event->type() == QEvent::WindowActivate) windowActivated();
    if (event->type() == QEvent::WindowDeactivate) windowDeactivated();
    return TToolingForm::event(event);
}

bool TDlgFloatingPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editWebColor) {
        // Focus-out stores a palette change only after the user edited the field.
        if (event->type() == QEvent::FocusOut && FWebCodeChanged) {
            FCycle.storePaletteChange();
            refreshAll();
        }
        // Escape in the field moves focus back to the grid and is consumed here.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            PaintboxPalette->setFocus();
            return true;
        }
        return false;
    }
    return TToolingForm::eventFilter(watched, event);
}

void TDlgFloatingPalette::keyPressEvent(QKeyEvent* event) {
    // Alt during a drag is handled and goes no further.
    if (dragModifierKey(event)) return;
    TToolingForm::keyPressEvent(event);
}

void TDlgFloatingPalette::keyReleaseEvent(QKeyEvent* event) {
    if (dragModifierKey(event)) return;
    // Escape and Enter act on release: Escape drops pending operations, Enter commits the pending
    // colour-edit ones.
    if (event->key() == Qt::Key_Escape) {
        FCycle.cancelPendingOperations();
        refreshAll();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FCycle.finalizePendingCEOperations();
        refreshAll();
        return;
    }
    TToolingForm::keyReleaseEvent(event);
}

void TDlgFloatingPalette::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    // Data is reloaded from the project on every show.
    loadDataFromProject();
    // Tells the host the window is shown; hideEvent reports the opposite.
    if (host().setShownCheck) host().setShownCheck(true);
}

void TDlgFloatingPalette::hideEvent(QHideEvent* event) {
    TToolingForm::hideEvent(event);
    if (host().setShownCheck) host().setShownCheck(false);
}

void TDlgFloatingPalette::closeEvent(QCloseEvent* event) {
    // Pending operations are committed before settings are written.
    FCycle.finalizePendingOperations();
    storeSettings();
    // The flag is cleared after storing, so the destructor writes the settings again.
    FSettingsStored = false;
    TToolingForm::closeEvent(event);
}

void TDlgFloatingPalette::resizeEvent(QResizeEvent* event) {
    TToolingForm::resizeEvent(event);
    // The layout check runs only while visible, so a hidden window keeps its size.
    if (isVisible()) updatePaletteLayout();
}

} // namespace qv

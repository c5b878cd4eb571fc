/*
 * Builds and drives the pen tablet settings frame: a tab for pressure, with a draggable
 * pressure-range bar, a live pressure bar and lock labels above a scrolled grid of rows (checkbox,
 * minimum and maximum spin boxes), and a tab for what the pen's eraser end does. Each row is bound
 * through a member pointer to one pressure setting in the process-wide presets, and every control
 * writes straight into those presets, some of them also sending a pressure-settings reset event at
 * once. Construction only builds widgets; initialize() registers the event handler, attaches the
 * spin-edit track bars and loads the controls. The handler then keeps labels, enabled states and
 * values current from events, and the destructor undoes the registration and attachments.
 */
#include "toolwindows/ui/apFramePenTabletSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/apPenPressureEvents.h"
#include "events/ui/apAppEventQueue.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apPenPressureTranslator.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"

namespace qv {

namespace penTabletFrameDetail {

constexpr int kBarLeft = 110;
constexpr int kBarTop = 6;
// One style shared by the selected-range bar and the live pressure bar.
const char* const kSkyBlue = "background-color: #a6caf0; border: none;";

// Every control of this frame reads and writes these presets directly; the frame keeps no copy.
TPenTabletSettings& penSettings() {
    return appPresets.penTabletSettings;
}

// The parent takes ownership of the frame; the name and style are Latin-1 literals.
QFrame* bar(QWidget* parent, const char* name, const char* style) {
    auto* shape = new QFrame(parent);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setStyleSheet(QString::fromLatin1(style));
    return shape;
}

} // namespace penTabletFrameDetail

using namespace penTabletFrameDetail;

// Pressure reports, shortcut changes, new brushes, project switches and
// settings changes made elsewhere.
class TFramePenTabletSettings::THandler : public TAppEventHandler {
public:
    explicit THandler(TFramePenTabletSettings& frame) : dialog(frame) {}
    // Only these event types reach process(); any other event passes this handler by.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr ||
               dynamic_cast<const TPenPressureChangeEvent*>(&event) != nullptr ||
               dynamic_cast<const TBrushRedefinitionEvent*>(&event) != nullptr ||
               dynamic_cast<const TUiUpdateEvent*>(&event) != nullptr ||
               dynamic_cast<const TProjectEvent*>(&event) != nullptr;
    }
    void process(TAppEvent& event) override {
        // The checks run in this order and each match returns, except a UI update, which can
        // trigger both of its updates.
        if (const auto* pressure = dynamic_cast<const TPenPressureChangeEvent*>(&event)) {
            dialog.updatePressure(pressure->getPressure());
            return;
        }
        if (dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr) {
            dialog.updateLockLabelInfo();
            return;
        }
        if (const auto* brush = dynamic_cast<const TBrushRedefinitionEvent*>(&event)) {
            dialog.updateAnimBrushRange(brush->getBrush());
            dialog.updateEnabledStates();
            return;
        }
        if (const auto* project = dynamic_cast<const TProjectEvent*>(&event)) {
            // Other project events are ignored.
            if (project->getElements().contains(TProjectEventElements::peProjectChanged))
                dialog.updateEnabledStates();
            return;
        }
        if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
            if (update->getElements().contains(TUiUpdateElements::ueProjectAttributes))
                dialog.updateEnabledStates();
            // A settings change reloads every control, through the silent setters where
            // loadSettings uses them.
            if (update->getElements().contains(TUiUpdateElements::uePenPressureSettings))
                dialog.loadSettings();
        }
    }

    TFramePenTabletSettings& dialog;
};

TFramePenTabletSettings::TFramePenTabletSettings(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("FramePenTabletSettings"));
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    pageControl->setTabPosition(QTabWidget::West);
    tabSheetPressure = new QWidget();
    tabSheetPressure->setObjectName(QStringLiteral("tabSheetPressure"));
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    pageControl->addTab(tabSheetPressure, QStringLiteral("Pressure"));
    pageControl->addTab(TabSheet1, QStringLiteral("Eraser"));

    // The pressure range and the live pressure.
    Panel1 = new QFrame(tabSheetPressure);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // 40 pixels holds the range bar at kBarTop, the live pressure bar at kBarTop + 16 and the
    // max-lock label at kBarTop + 14.
    Panel1->setFixedHeight(40);
    auto* rangeLabel = new QLabel(QStringLiteral("Pressure range:"), Panel1);
    rangeLabel->setObjectName(QStringLiteral("labelPressureRange"));
    rangeLabel->move(4, kBarTop - 2);
    shapeSelectedPressureRangeBackground = bar(Panel1, "shapeSelectedPressureRangeBackground",
                                               "background-color: #ffffff; border: 1px solid #808080;");
    // Mouse presses and moves on this background reach eventFilter, which turns them into
    // dragPressureRange calls.
    shapeSelectedPressureRangeBackground->setGeometry(kBarLeft, kBarTop, 108, 12);
    shapeSelectedPressureRangeBackground->setToolTip(QStringLiteral("Drag to change the pressure limits"));
    shapeSelectedPressureRangeBackground->setCursor(Qt::SizeHorCursor);
    shapeSelectedPressureRangeBackground->installEventFilter(this);
    shapeSelectedPressureRange = bar(Panel1, "shapeSelectedPressureRange", kSkyBlue);
    // Clicks on the bar belong to the background below it.
    shapeSelectedPressureRange->setAttribute(Qt::WA_TransparentForMouseEvents);
    shapePressure = bar(Panel1, "shapePressure", kSkyBlue);
    // Starts with zero width; updatePressure later sets it to 0 to 100 pixels, one pixel per
    // percent of pressure.
    shapePressure->setGeometry(kBarLeft + kRangeInset, kBarTop + 16, 0, 5);
    labelLockInfo = new QLabel(QStringLiteral("to lock max"), Panel1);
    labelLockInfo->setObjectName(QStringLiteral("labelLockInfo"));
    // Both lock labels sit to the right of the 108-pixel-wide background.
    labelLockInfo->move(kBarLeft + 118, kBarTop - 2);
    labelLockInfo->hide();
    labelMaxLockEnabled = new QLabel(QStringLiteral("Max lock enabled"), Panel1);
    labelMaxLockEnabled->setObjectName(QStringLiteral("labelMaxLockEnabled"));
    labelMaxLockEnabled->move(kBarLeft + 118, kBarTop + 14);
    labelMaxLockEnabled->hide();
    // The bare caption is kept so updateLockLabelInfo can put the shortcut text in front of it
    // without stacking earlier prefixes.
    intitialLabelLockCaption = labelLockInfo->text();

    // The rows.
    scrollBox = new QScrollArea(tabSheetPressure);
    scrollBox->setObjectName(QStringLiteral("scrollBox"));
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->setWidgetResizable(true);
    // Wheel events on the viewport are handled in eventFilter.
    scrollBox->viewport()->installEventFilter(this);
    auto* rows = new QWidget();
    auto* grid = new QGridLayout(rows);
    grid->addWidget(new QLabel(QStringLiteral("Minimum"), rows), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Maximum"), rows), 0, 2);
    // One row's object names, spin ranges, member pointer into the pen tablet settings, and
    // whether checking it or changing its minimum sends a reset.
    struct TRowDesign {
        const char* check;
        const char* caption;
        const char* minName;
        const char* maxName;
        int minLow, minHigh, maxLow, maxHigh;
        TPenPressureSetting TPenTabletSettings::*field;
        bool resetOnCheck, resetOnMin;
    };
    // For example the brush scale row lets its minimum run from 1 to 900 but its maximum from 0 to
    // 900; only halftone, paint mode amount and opacity send no resets.
    const TRowDesign designs[kRowCount] = {
        {"checkBoxBrushSize", "Brush size (pixels)", "editMinBrushSize", "editMaxBrushSize", 1, 100, 1, 100,
         &TPenTabletSettings::brushSizePressureSetting, true, true},
        {"checkBoxBrushScale", "Brush scale (%)", "editMinBrushScale", "editMaxBrushScale", 1, 900, 0, 900,
         &TPenTabletSettings::brushScalePressureSetting, true, true},
        {"checkBoxDither", "Halftone (%)", "editMinDitherScale", "editMaxDitherScale", 0, 100, 0, 100,
         &TPenTabletSettings::halftonePressureSetting, false, false},
        {"checkBoxModeScale", "Paint mode amount (%)", "editMinModeScale", "editMaxModeScale", 0, 100, 0, 100,
         &TPenTabletSettings::modeScalePressureSetting, false, false},
        {"checkBoxGradient", "Gradient position (%)", "editMinGradient", "editMaxGradient", 0, 100, 0, 100,
         &TPenTabletSettings::gradientPressureSetting, true, true},
        {"checkBoxAnimBrush", "Animated brush frame", "editMinAnimBrush", "editMaxAnimBrush", 1, 9999, 1,
         9999, &TPenTabletSettings::animBrushPressureSetting, true, true},
        {"checkBoxOpacity", "Opacity (%)", "editMinOpacity", "editMaxOpacity", 0, 100, 0, 100,
         &TPenTabletSettings::opacityPressureSetting, false, false},
    };
    for (int r = 0; r < kRowCount; ++r) {
        const TRowDesign& design = designs[r];
        TRowControls& row = FRows[size_t(r)];
        row.check = new QCheckBox(QString::fromLatin1(design.caption), rows);
        row.check->setObjectName(QString::fromLatin1(design.check));
        row.minEdit = createNamedSpinBox(rows, design.minName, design.minLow, design.minHigh, design.minLow);
        row.maxEdit = createNamedSpinBox(rows, design.maxName, design.maxLow, design.maxHigh, design.maxHigh);
        row.field = design.field;
        row.resetOnCheck = design.resetOnCheck;
        row.resetOnMin = design.resetOnMin;
        grid->addWidget(row.check, r + 1, 0);
        grid->addWidget(row.minEdit, r + 1, 1);
        grid->addWidget(row.maxEdit, r + 1, 2);
        // Each lambda captures its row, and the minimum box passes true, so one rowEdited serves
        // both boxes of every row.
        const auto which = TRow(r);
        connect(row.check, &QCheckBox::toggled, this, [this, which](bool on) { rowChecked(which, on); });
        connect(row.minEdit, &QSpinBox::valueChanged, this,
                [this, which](int v) { rowEdited(which, true, v); });
        connect(row.maxEdit, &QSpinBox::valueChanged, this,
                [this, which](int v) { rowEdited(which, false, v); });
    }
    checkBoxUseGradientHalftone = new QCheckBox(QStringLiteral("Halftone"), rows);
    checkBoxUseGradientHalftone->setObjectName(QStringLiteral("checkBoxUseGradientHalftone"));
    checkBoxUseGradientHalftone->setToolTip(
        QStringLiteral("The gradient position goes through the halftone"));
    // The halftone switch sits in column 3 of the gradient row.
    grid->addWidget(checkBoxUseGradientHalftone, rGradient + 1, 3);
    // The stretch after the last row and in column 4 keeps the grid at the top left of the scroll
    // area.
    grid->setRowStretch(kRowCount + 1, 1);
    grid->setColumnStretch(4, 1);
    scrollBox->setWidget(rows);
    connect(checkBoxUseGradientHalftone, &QCheckBox::toggled, this,
            [](bool on) { penSettings().useGradientHalftone = on; });

    auto* pressureLayout = new QVBoxLayout(tabSheetPressure);
    pressureLayout->setContentsMargins(2, 2, 2, 2);
    pressureLayout->addWidget(Panel1);
    pressureLayout->addWidget(scrollBox, 1);

    // The eraser end.
    Label1 = new QLabel(QStringLiteral("The pen's eraser end:"), TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    comboBoxEraser = new QComboBox(TabSheet1);
    comboBoxEraser->setObjectName(QStringLiteral("comboBoxEraser"));
    comboBoxEraser->addItems({QStringLiteral("Paints with the second colour"), QStringLiteral("Erases")});
    // Index 0 and 1 map to the two modes; any other index, such as -1 on a cleared box, leaves the
    // mode unchanged.
    connect(comboBoxEraser, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index == 0) penSettings().eraserMode = TEraserMode::emSecondColor;
        if (index == 1) penSettings().eraserMode = TEraserMode::emErase;
    });
    auto* eraserLayout = new QHBoxLayout(TabSheet1);
    eraserLayout->addWidget(Label1);
    eraserLayout->addWidget(comboBoxEraser);
    eraserLayout->addStretch(1);
    eraserLayout->setAlignment(Qt::AlignTop);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pageControl);
    setProperty("helpContext", 47);
}

TFramePenTabletSettings::~TFramePenTabletSettings() {
    // The handler is only removed when the queue is still the one it was added to; the queue holds
    // it through the unique_ptr, so here the pointer is only cleared.
    if (dialogEventHandler != nullptr && FHandlerQueue != nullptr && getAppEventQueue() == FHandlerQueue)
        FHandlerQueue->removeHandler(dialogEventHandler);
    dialogEventHandler = nullptr;
    for (const TRowControls& row : FRows) {
        detachSpinEditTrackBar(row.minEdit);
        detachSpinEditTrackBar(row.maxEdit);
    }
}

void TFramePenTabletSettings::initialize() {
    resize(50, 50);
    shapePressure->resize(0, shapePressure->height());
    // Registers at most once, so a repeated initialize adds no second handler; without a queue no
    // handler is added.
    if (dialogEventHandler == nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) {
            auto handler = std::make_unique<THandler>(*this);
            dialogEventHandler = handler.get();
            FHandlerQueue = queue;
            queue->addHandler(std::move(handler));
        }
    // Taken again before updateLockLabelInfo puts the shortcut in front of it.
    intitialLabelLockCaption = labelLockInfo->text();
    updateLockLabelInfo();
    for (const TRowControls& row : FRows) {
        attachSpinEditTrackBar(row.minEdit);
        attachSpinEditTrackBar(row.maxEdit);
    }
    loadSettings();
}

void TFramePenTabletSettings::loadSettings() {
    const TPenTabletSettings& settings = penSettings();
    for (const TRowControls& row : FRows) {
        const TPenPressureSetting& setting = settings.*(row.field);
        // The silent setters keep loading from writing back into the settings or sending resets.
        setCheckBoxCheckedSilently(row.check, setting.enabled);
        setSpinEditValueSilently(row.minEdit, setting.minScale);
        setSpinEditValueSilently(row.maxEdit, setting.maxScale);
    }
    {
        const QSignalBlocker blocker(comboBoxEraser);
        comboBoxEraser->setCurrentIndex(settings.eraserMode == TEraserMode::emErase ? 1 : 0);
    }
    // Not silent, but its handler only writes back the value just read.
    checkBoxUseGradientHalftone->setChecked(settings.useGradientHalftone);
    updateEnabledStates();
    // This can set the animated brush minimum back to 1 in the settings and send a reset, so
    // loading can change a stored value.
    updateAnimBrushRange(getCurrentBrush());
    updatePressureRangeShape();
}

void TFramePenTabletSettings::updateEnabledStates() {
    const TBitmapBrush* brush = getCurrentBrush();
    // The brush size row is enabled only for a rectangle or oval brush; with no brush it is
    // disabled.
    const bool plain = brush != nullptr && (brush->getBrushType() == TBrushType::BtRectangle ||
                                            brush->getBrushType() == TBrushType::BtOval);
    for (QWidget* control : std::initializer_list<QWidget*>{rowCheckBox(rBrushSize), rowMinEdit(rBrushSize),
                                                            rowMaxEdit(rBrushSize)})
        control->setEnabled(plain);
    // No brush counts as one frame, which disables the row; with 12 frames both spin boxes are
    // capped at 12.
    const int32_t frames = brush != nullptr ? brush->getFrameCount() : 1;
    const bool animated = frames > 1;
    for (QWidget* control : std::initializer_list<QWidget*>{rowCheckBox(rAnimBrush), rowMinEdit(rAnimBrush),
                                                            rowMaxEdit(rAnimBrush)})
        control->setEnabled(animated);
    if (animated) {
        rowMinEdit(rAnimBrush)->setMaximum(frames);
        rowMaxEdit(rAnimBrush)->setMaximum(frames);
    }
    const TProject* project = getCurrentProject();
    const bool alpha = project != nullptr && project->isAlphaEnabled();
    for (QWidget* control :
         std::initializer_list<QWidget*>{rowCheckBox(rOpacity), rowMinEdit(rOpacity), rowMaxEdit(rOpacity)})
        control->setEnabled(alpha);
    // The brush scale boxes follow whatever enabled state the checkbox already has; this method
    // never changes that checkbox.
    rowMinEdit(rBrushScale)->setEnabled(rowCheckBox(rBrushScale)->isEnabled());
    rowMaxEdit(rBrushScale)->setEnabled(rowCheckBox(rBrushScale)->isEnabled());
}

void TFramePenTabletSettings::updateAnimBrushRange(const TBitmapBrush* brush) {
    // A new brush's range starts at its first frame. The pressure does not
    // take over the frames for that: the row keeps whether it is on.
    QSpinBox* minimum = rowMinEdit(rAnimBrush);
    // Only a minimum other than 1 is rewritten and reset; the silent setter keeps rowEdited from
    // firing and turning the row on.
    if (minimum->value() != 1) {
        setSpinEditValueSilently(minimum, 1);
        penSettings().animBrushPressureSetting.minScale = 1;
        sendReset();
    }
    // With no brush or a single frame the maximum keeps its value and cap.
    if (brush != nullptr && brush->getFrameCount() > 1) {
        QSpinBox* maximum = rowMaxEdit(rAnimBrush);
        maximum->setMaximum(brush->getFrameCount());
        setSpinEditValueSilently(maximum, brush->getFrameCount());
        penSettings().animBrushPressureSetting.maxScale = brush->getFrameCount();
    }
}

void TFramePenTabletSettings::updatePressure(double pressure) {
    // Pressure is clamped to 0 to 1 and shown as 0 to 100 pixels; 0.374 gives 37.
    const double clamped = std::clamp(pressure, 0.0, 1.0);
    const int width = int(std::round(clamped * 100.0));
    shapePressure->resize(width, shapePressure->height());
    const TPenPressureTranslator* translator = getPenPressureTranslator();
    const bool locked = translator != nullptr && translator->getLockPressure();
    // With minPressure 20 and width 37 the lock hint shows unless the translator already locks
    // pressure, in which case the max-lock label shows instead.
    labelLockInfo->setVisible(penSettings().minPressure < width && !locked);
    labelMaxLockEnabled->setVisible(locked);
}

void TFramePenTabletSettings::updateLockLabelInfo() {
    const TDrawingFramework* framework = getDrawingFramework();
    // Without a framework the key is empty and the label starts with a space.
    const std::string key = framework != nullptr
                                ? shortCutToDisplayText(uint16_t(framework->getLockPressureShortCut()))
                                : std::string();
    labelLockInfo->setText(QString::fromStdString(key) + QLatin1Char(' ') + intitialLabelLockCaption);
    labelLockInfo->adjustSize();
}

void TFramePenTabletSettings::updatePressureRangeShape() {
    const TPenTabletSettings& settings = penSettings();
    const QRect background = shapeSelectedPressureRangeBackground->geometry();
    // With minPressure 20 and maxPressure 80 the bar starts 20 pixels plus the inset from the
    // background's left and is 60 wide; abs keeps the width positive if the limits cross.
    shapeSelectedPressureRange->setGeometry(
        background.left() + settings.minPressure + kRangeInset, background.top() + kRangeInset,
        std::abs(settings.maxPressure - settings.minPressure), background.height() - 2 * kRangeInset);
    shapeSelectedPressureRange->raise();
}

void TFramePenTabletSettings::dragPressureRange(int32_t x) {
    TPenTabletSettings& settings = penSettings();
    // x is in background pixels; removing the inset and clamping gives a pressure from 0 to 100.
    const int32_t p = std::clamp(x - kRangeInset, 0, 100);
    int32_t minPressure = settings.minPressure, maxPressure = settings.maxPressure;
    // A point at or above the midpoint of the limits moves the maximum, otherwise the minimum
    // moves, and the two stay at least 10 apart. With limits 50 and 58 the midpoint is 54, so p =
    // 55 moves the maximum, which becomes 60; with limits 20 and 80, p = 30 moves the minimum to
    // 30.
    if (p >= minPressure && p >= (minPressure + maxPressure) / 2) {
        maxPressure = p;
        if (std::abs(p - minPressure) < 10) maxPressure = minPressure + 10;
    } else {
        minPressure = p;
        if (std::abs(maxPressure - p) < 10) minPressure = maxPressure - 10;
    }
    // The maximum never drops below 10 and the minimum never rises above 90; the clamps then keep
    // both within 0 to 100.
    maxPressure = std::max(maxPressure, 10);
    minPressure = std::min(minPressure, 90);
    settings.minPressure = std::clamp(minPressure, 0, 100);
    settings.maxPressure = std::clamp(maxPressure, 0, 100);
    updatePressureRangeShape();
}

bool TFramePenTabletSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shapeSelectedPressureRangeBackground &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a held left button drags; such an event is consumed so the background sees no
        // further handling.
        if (mouse->buttons() & Qt::LeftButton) {
            dragPressureRange(int32_t(mouse->position().x()));
            return true;
        }
    }
    // Every wheel event on the viewport is consumed and scrolls 20 pixels per event in the wheel's
    // direction whatever the delta's size; the scroll bar caps the top end, and 0 is the bottom
    // end.
    if (watched == scrollBox->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = scrollBox->verticalScrollBar();
        const int step = wheel->angleDelta().y() < 0 ? 20 : -20;
        if (wheel->angleDelta().y() != 0) bar->setValue(std::max(0, bar->value() + step));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TFramePenTabletSettings::rowChecked(TRow row, bool checked) {
    TRowControls& controls = FRows[size_t(row)];
    (penSettings().*(controls.field)).enabled = checked;
    if (row == rBrushScale && !checked) {
        // The brush goes back to its pen tip before the settings apply afresh.
        if (TBitmapBrush* brush = getCurrentBrush())
            processAppEventNow(std::make_unique<TBrushPenTipRestoreRequiredEvent>(brush));
        processAppEventNow(
            std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueBrushAttributes}));
    }
    if (controls.resetOnCheck) sendReset();
}

void TFramePenTabletSettings::rowEdited(TRow row, bool minimum, int value) {
    TRowControls& controls = FRows[size_t(row)];
    // The same member pointer selects the setting; minimum chooses which limit the value goes
    // into.
    TPenPressureSetting& setting = penSettings().*(controls.field);
    (minimum ? setting.minScale : setting.maxScale) = value;
    // Editing a value turns its row on.
    if (!controls.check->isChecked()) controls.check->setChecked(true);
    if (minimum && controls.resetOnMin) sendReset();
}

void TFramePenTabletSettings::sendReset() {
    // Handled at once rather than queued, so callers see the reset applied on return.
    processAppEventNow(std::make_unique<TPenPressureSettingsResetEvent>());
}

} // namespace qv

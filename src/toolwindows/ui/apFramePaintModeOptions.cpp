/*
 * Builds the paint mode tab: the transparency lock, a halftone strip of level slots with a level
 * spin box and a pattern chooser, the dithering switches, and a formula list. User edits write the
 * process-wide paint mode settings and are bracketed by a before-update and an update
 * announcement. The registered handler reloads the controls and re-renders the strip on
 * paint-mode, colour and palette notices. Level edits are saved to the halftone pattern library
 * one second after the last change. Hovering the strip shows a zoom window after a second and
 * hides it shortly after the cursor leaves.
 */
#include "toolwindows/ui/apFramePaintModeOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "colourui/apHalftonePatternManager.h"
#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apImage32View.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apHalftonePattern.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apPaintModeSettings.h"
#include "tools/framework/suMathLib.h"
#include "toolwindows/apPaintModeOptionsModel.h"
#include "toolwindows/ui/apDlgFormulaSettings.h"
#include "toolwindows/ui/apHalftonePatternZoomWindow.h"

namespace qv {

namespace {

// Debounce for saving halftone levels: each level edit restarts it, so a run of edits is saved
// once, a second after the last one.
constexpr int kPatternSettingsSaveDelayMs = 1000;
// The zoom window appears after a second over the strip and hides a tenth of a second after
// leaving, so a brief exit and re-entry keeps it open.
constexpr int kZoomWindowShowDelayMs = 1000;
constexpr int kZoomWindowHideDelayMs = 100;

QLabel* makePaintModeGroupCaption(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    // The caption is one point smaller than the default font but never under 6 points: 9 gives 8,
    // and 6.5 gives 6. A font sized in pixels reports -1 here and so also ends at 6.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1.0));
    label->setFont(font);
    // Disabled so the caption is drawn greyed.
    label->setEnabled(false);
    return label;
}

// A group of the frame: a small caption above a row of controls.
QHBoxLayout* makePaintModeGroupRow(QFrame* group, QLabel* caption) {
    // A widget takes only one layout, so any layout the group already has is deleted first; its
    // widgets stay children of the group.
    delete group->layout();
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(2, 1, 6, 1);
    column->setSpacing(2);
    column->addWidget(caption);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    column->addLayout(row);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------
// Events

bool TFramePaintModeSettingsAppEventHandler::canProcess(const TAppEvent& event) {
    // The set product with the four elements is tested for emptiness, so any one of them is
    // enough. The sender is not checked, so this frame's own paint mode announcements qualify too.
    if (dynamic_cast<const TDrawingColorChangedEvent*>(&event) != nullptr) return true;
    const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
    if (update == nullptr) return false;
    using E = TUiUpdateElements;
    return !(update->getElements() * TUiUpdateElementsSet{E::ueForegroundColorSelector,
                                                          E::ueBackgroundColorSelector,
                                                          E::uePaintModeSettingUpdate, E::ueColorPalettes})
                .isEmpty();
}

void TFramePaintModeSettingsAppEventHandler::process(TAppEvent& event) {
    const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event);
    // A paint mode change can move the slot or change the pattern or its levels, so the selector,
    // the strip and every control are refreshed. Colour and palette notices only re-render the
    // strip.
    if (update != nullptr && update->getElements().contains(TUiUpdateElements::uePaintModeSettingUpdate)) {
        FFrame.placeDitherPatternSelector();
        FFrame.updateHalftonePattern();
        FFrame.updateSettings();
        return;
    }
    FFrame.updateHalftonePattern();
}

// ---------------------------------------------------------------------------
// The strip

THalftoneSlotStrip::THalftoneSlotStrip(TFramePaintModeOptions& frame, QWidget* parent)
    : QWidget(parent), FFrame(frame) {
    setObjectName(QStringLiteral("imageHalftonePatterns"));
    setFixedSize(TFramePaintModeOptions::kStripWidth, TFramePaintModeOptions::kStripHeight);
    // Mouse tracking delivers moves without a pressed button, which stripMouseMove uses to follow
    // the hovered slot in the zoom window.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    // The image view covers the whole strip; the black window colour shows wherever no image is
    // drawn.
    view = new TImage32View(this);
    view->setObjectName(QStringLiteral("imageHalftonePatternsPicture"));
    view->setGeometry(rect());
    view->syncControlSize();
}

void THalftoneSlotStrip::mousePressEvent(QMouseEvent* event) {
    // Any button selects the slot under the cursor. A right click therefore selects a slot before
    // its release opens the menu.
    FFrame.stripMouseDown(int32_t(event->position().x()));
    event->accept();
}

void THalftoneSlotStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) FFrame.stripRightMouseUp(event->globalPosition().toPoint());
    event->accept();
}

void THalftoneSlotStrip::mouseMoveEvent(QMouseEvent* event) {
    FFrame.stripMouseMove(int32_t(event->position().x()));
}

void THalftoneSlotStrip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    FFrame.stripMouseEnter();
}

void THalftoneSlotStrip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    FFrame.stripMouseLeave();
}

// ---------------------------------------------------------------------------
// Creation

TFramePaintModeOptions::TFramePaintModeOptions(QWidget* owner)
    : TFrameToolSettings(owner, "FramePaintModeOptions", QString(), 20) {
    // Transparency lock.
    panelPreserveTransparency = addGroup("panelPreserveTransparency");
    QHBoxLayout* lockRow = makePaintModeGroupRow(
        panelPreserveTransparency,
        makePaintModeGroupCaption(panelPreserveTransparency, "Label1", QStringLiteral("Transparency lock")));
    checkBoxTransparencyLockEnabled = new QCheckBox(QStringLiteral("Lock"), panelPreserveTransparency);
    checkBoxTransparencyLockEnabled->setObjectName(QStringLiteral("checkBoxTransparencyLockEnabled"));
    checkBoxTransparencyLockEnabled->setToolTip(
        QStringLiteral("Keeps opaque pixels or transparent areas from being changed"));
    radioButtonLockTransparency =
        new QRadioButton(QStringLiteral("Transparent areas"), panelPreserveTransparency);
    radioButtonLockTransparency->setObjectName(QStringLiteral("radioButtonLockTransparency"));
    radioButtonLockImage = new QRadioButton(QStringLiteral("Image"), panelPreserveTransparency);
    radioButtonLockImage->setObjectName(QStringLiteral("radioButtonLockImage"));
    lockRow->addWidget(checkBoxTransparencyLockEnabled);
    lockRow->addWidget(radioButtonLockTransparency);
    lockRow->addWidget(radioButtonLockImage);

    // Halftone.
    Panel3 = addGroup("Panel3");
    auto* halftoneColumn = new QVBoxLayout();
    QHBoxLayout* halftoneRow = makePaintModeGroupRow(
        Panel3, makePaintModeGroupCaption(Panel3, "labelHalftoneArea", QStringLiteral("Halftone")));
    imageHalftonePatterns = new THalftoneSlotStrip(*this, Panel3);
    // A selection frame over the strip that lets mouse events pass to the strip beneath. It starts
    // as one square cell, and placeDitherPatternSelector sets its real geometry.
    shapeDitherSelection = new QFrame(imageHalftonePatterns);
    shapeDitherSelection->setObjectName(QStringLiteral("shapeDitherSelection"));
    shapeDitherSelection->setAttribute(Qt::WA_TransparentForMouseEvents);
    shapeDitherSelection->setGeometry(0, 0, kStripHeight, kStripHeight);
    shapeDitherSelection->setStyleSheet(QStringLiteral(
        "QFrame#shapeDitherSelection { border: 2px solid palette(highlight); background: transparent; }"));
    spinEditHalftoneScale = new QSpinBox(Panel3);
    spinEditHalftoneScale->setObjectName(QStringLiteral("spinEditHalftoneScale"));
    spinEditHalftoneScale->setRange(1, 256);
    spinEditHalftoneScale->setValue(10);
    // Typed levels outside 1 to 256 are corrected to the nearest bound, so 300 becomes 256.
    spinEditHalftoneScale->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // A typed level counts when it is entered, not digit by digit.
    spinEditHalftoneScale->setKeyboardTracking(false);
    spinEditHalftoneScale->setToolTip(QStringLiteral("Halftone level (in 256ths)"));
    btnSelectHalftonePattern = new QPushButton(QStringLiteral("..."), Panel3);
    btnSelectHalftonePattern->setObjectName(QStringLiteral("btnSelectHalftonePattern"));
    btnSelectHalftonePattern->setToolTip(QStringLiteral("Choose the halftone pattern"));
    // Wide enough for four dots plus 16 pixels.
    btnSelectHalftonePattern->setFixedWidth(
        btnSelectHalftonePattern->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    CheckBoxDither = new QCheckBox(QStringLiteral("Apply halftone"), Panel3);
    CheckBoxDither->setObjectName(QStringLiteral("CheckBoxDither"));
    CheckBoxDither->setToolTip(QStringLiteral("Dithering while drawing"));
    CheckBoxInverseDither = new QCheckBox(QStringLiteral("Inverse mode"), Panel3);
    CheckBoxInverseDither->setObjectName(QStringLiteral("CheckBoxInverseDither"));
    auto* stripRow = new QHBoxLayout();
    stripRow->addWidget(imageHalftonePatterns);
    stripRow->addWidget(spinEditHalftoneScale);
    stripRow->addWidget(btnSelectHalftonePattern);
    auto* switchRow = new QHBoxLayout();
    switchRow->addWidget(CheckBoxDither);
    switchRow->addWidget(CheckBoxInverseDither);
    switchRow->addStretch(1);
    halftoneColumn->addLayout(stripRow);
    halftoneColumn->addLayout(switchRow);
    halftoneRow->addLayout(halftoneColumn);

    // Formulas.
    Panel4 = addGroup("Panel4");
    QHBoxLayout* formulaRow =
        makePaintModeGroupRow(Panel4, makePaintModeGroupCaption(Panel4, "Label2", QStringLiteral("Formula")));
    comboBoxFormulas = new QComboBox(Panel4);
    comboBoxFormulas->setObjectName(QStringLiteral("comboBoxFormulas"));
    comboBoxFormulas->setMinimumWidth(160);
    btnAddFormula = new QPushButton(QStringLiteral("Add"), Panel4);
    btnAddFormula->setObjectName(QStringLiteral("btnAddFormula"));
    btnEditFormula = new QPushButton(QStringLiteral("Edit"), Panel4);
    btnEditFormula->setObjectName(QStringLiteral("btnEditFormula"));
    btnDeleteFormula = new QPushButton(QStringLiteral("Delete"), Panel4);
    btnDeleteFormula->setObjectName(QStringLiteral("btnDeleteFormula"));
    formulaRow->addWidget(comboBoxFormulas);
    formulaRow->addWidget(btnAddFormula);
    formulaRow->addWidget(btnEditFormula);
    formulaRow->addWidget(btnDeleteFormula);

    popupMenuHalftonePatterns = new QMenu(this);
    popupMenuHalftonePatterns->setObjectName(QStringLiteral("popupMenuHalftonePatterns"));
    miResetHalftonePatternScales = popupMenuHalftonePatterns->addAction(QStringLiteral("Reset levels"));
    miResetHalftonePatternScales->setObjectName(QStringLiteral("miResetHalftonePatternScales"));
    miUseBrushAsPattern = popupMenuHalftonePatterns->addAction(QStringLiteral("Use brush as pattern"));
    miUseBrushAsPattern->setObjectName(QStringLiteral("miUseBrushAsPattern"));

    timerPatternSettingsUpdate = new QTimer(this);
    timerPatternSettingsUpdate->setObjectName(QStringLiteral("timerPatternSettingsUpdate"));
    timerPatternSettingsUpdate->setInterval(kPatternSettingsSaveDelayMs);
    timerShowPatternZoomWindow = new QTimer(this);
    timerShowPatternZoomWindow->setObjectName(QStringLiteral("timerShowPatternZoomWindow"));
    timerShowPatternZoomWindow->setInterval(kZoomWindowShowDelayMs);
    timerHidePatternZoomWindow = new QTimer(this);
    timerHidePatternZoomWindow->setObjectName(QStringLiteral("timerHidePatternZoomWindow"));
    timerHidePatternZoomWindow->setInterval(kZoomWindowHideDelayMs);

    // clicked follows user clicks, not setChecked, so the silent loading in updateSettings never
    // writes back. Each edit announces before-update, then changes the setting, then announces the
    // update, so listeners can see both states.
    connect(checkBoxTransparencyLockEnabled, &QCheckBox::clicked, this, [this](bool checked) {
        sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
        if (TPaintModeSettings* settings = getPaintModeSettings())
            settings->transparencyLockEnabled = checked;
        sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
    });
    for (QRadioButton* button : {radioButtonLockTransparency, radioButtonLockImage})
        connect(button, &QRadioButton::clicked, this, [this, button] {
            sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
            if (TPaintModeSettings* settings = getPaintModeSettings())
                settings->transparencyLockType = button == radioButtonLockImage
                                                     ? TTransparencyLockType::tlImage
                                                     : TTransparencyLockType::tlTransparent;
            sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
        });
    connect(CheckBoxDither, &QCheckBox::clicked, this, [this](bool checked) {
        sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
        if (TPaintModeSettings* settings = getPaintModeSettings()) settings->ditherWhileDrawing = checked;
        sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
    });
    connect(CheckBoxInverseDither, &QCheckBox::clicked, this, [this](bool checked) {
        sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
        if (TPaintModeSettings* settings = getPaintModeSettings()) settings->ditherInverse = checked;
        updateHalftonePattern();
        sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
    });
    connect(spinEditHalftoneScale, &QSpinBox::valueChanged, this, [this] { spinEditHalftoneScaleChange(); });
    connect(btnSelectHalftonePattern, &QPushButton::clicked, this,
            [this] { btnSelectHalftonePatternClick(); });
    connect(comboBoxFormulas, &QComboBox::activated, this, [this](int index) { formulaChosen(index); });
    connect(btnAddFormula, &QPushButton::clicked, this, [this] { btnAddFormulaClick(); });
    connect(btnEditFormula, &QPushButton::clicked, this, [this] { btnEditFormulaClick(); });
    connect(btnDeleteFormula, &QPushButton::clicked, this, [this] { btnDeleteFormulaClick(); });
    connect(miResetHalftonePatternScales, &QAction::triggered, this,
            [this] { resetHalftonePatternScales(); });
    connect(miUseBrushAsPattern, &QAction::triggered, this, [this] { useBrushAsPattern(); });
    // None of these timers is single-shot, so each timeout handler stops its own timer.
    connect(timerPatternSettingsUpdate, &QTimer::timeout, this,
            [this] { timerPatternSettingsUpdateTimer(); });
    connect(timerShowPatternZoomWindow, &QTimer::timeout, this, [this] {
        timerShowPatternZoomWindow->stop();
        if (halftonePatternZoomWindow != nullptr) halftonePatternZoomWindow->show();
    });
    connect(timerHidePatternZoomWindow, &QTimer::timeout, this, [this] {
        timerHidePatternZoomWindow->stop();
        if (halftonePatternZoomWindow != nullptr) halftonePatternZoomWindow->hide();
    });
}

TFramePaintModeOptions::~TFramePaintModeOptions() {
    // Removes the handler only from the queue it joined, and only while that queue is still
    // current.
    if (FPaintModeHandler != nullptr && FPaintModeEventQueue != nullptr &&
        getAppEventQueue() == FPaintModeEventQueue)
        FPaintModeEventQueue->removeHandler(FPaintModeHandler);
    FPaintModeHandler = nullptr;
    // A level change still waiting is saved now rather than lost.
    if (timerPatternSettingsUpdate->isActive()) timerPatternSettingsUpdateTimer();
    // The zoom window has no parent, so Qt's parent ownership does not delete it; it is deleted
    // here.
    delete halftonePatternZoomWindow;
}

void TFramePaintModeOptions::initialize() {
    resize(50, 50);
    // Created once, without a parent, so it is a window of its own; the hover timers check it for
    // null.
    if (halftonePatternZoomWindow == nullptr)
        halftonePatternZoomWindow = new THalftonePatternZoomWindow(nullptr);
    updateSettings();
    placeDitherPatternSelector();
    updateHalftonePattern();
    updateFormulaList();
    attachSpinEditTrackBar(spinEditHalftoneScale);
    // The handler is registered last, after every control holds the current settings; the guard
    // prevents a second registration.
    if (FPaintModeHandler == nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) {
            auto handler = std::make_unique<TFramePaintModeSettingsAppEventHandler>(*this);
            FPaintModeHandler = handler.get();
            FPaintModeEventQueue = queue;
            queue->addHandler(std::move(handler));
        }
}

// ---------------------------------------------------------------------------
// Loading

void TFramePaintModeOptions::updateSettings() {
    const TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    // A level of 0 is shown as 1, the spin box minimum.
    setSpinEditValueSilently(spinEditHalftoneScale, std::max(settings->getActiveHalfToneLevel256(), 1));
    setCheckBoxCheckedSilently(CheckBoxDither, settings->ditherWhileDrawing);
    setCheckBoxCheckedSilently(CheckBoxInverseDither, settings->ditherInverse);
    setCheckBoxCheckedSilently(checkBoxTransparencyLockEnabled, settings->transparencyLockEnabled);
    setRadioButtonCheckedSilently(radioButtonLockTransparency,
                                  settings->transparencyLockType == TTransparencyLockType::tlTransparent);
    setRadioButtonCheckedSilently(radioButtonLockImage,
                                  settings->transparencyLockType == TTransparencyLockType::tlImage);
}

void TFramePaintModeOptions::placeDitherPatternSelector() {
    const TPaintModeSettings* settings = getPaintModeSettings();
    // Without settings, the selector sits on slot 0.
    const int32_t slot = settings != nullptr ? settings->halftonePatternSlot : 0;
    const int32_t width = imageHalftonePatterns->width();
    // The field width is the strip width divided by kSlotCount, at least 1 pixel even when slots
    // outnumber pixels. Its left edge comes from the same geometry helper that maps clicks to
    // slots.
    const int32_t fieldWidth = std::max(width / TPaintModeSettings::kSlotCount, 1);
    shapeDitherSelection->setGeometry(THalftoneStripGeometry::slotLeft(slot, width), 0, fieldWidth,
                                      imageHalftonePatterns->height());
}

void TFramePaintModeOptions::updateHalftonePattern() {
    TPaintModeSettings* settings = getPaintModeSettings();
    TImage32& image = imageHalftonePatterns->view->image();
    imageHalftonePatterns->view->syncControlSize();
    // The bitmap is cleared only when fitBitmap reports true. Without settings or a pattern,
    // nothing is drawn on it.
    if (image.fitBitmap()) image.bitmap.fill(TPixelARGB::fromChannels(255, 0, 0, 0));
    if (settings != nullptr && settings->halftonePattern) {
        const THalftonePatternColors colors = getHalftonePatternColors();
        THalftonePatternSlotRenderer::renderHalftonePattern(image, colors.color1, colors.color2,
                                                            *settings->halftonePattern,
                                                            getHalftonePreviewPixelSize(), 1);
    }
    ++FStripRenderCount;
    imageHalftonePatterns->view->update();
}

void TFramePaintModeOptions::updateFormulaList() {
    // The blocker keeps the clearing and refilling from emitting index changes; activated follows
    // user choices only in any case.
    const QSignalBlocker blocker(comboBoxFormulas);
    comboBoxFormulas->clear();
    const TMathLib* library = getMathLib();
    if (library == nullptr) {
        btnDeleteFormula->setEnabled(false);
        btnEditFormula->setEnabled(false);
        return;
    }
    int current = -1;
    for (const auto& formula : library->formulas()) {
        if (formula.get() == library->getFormula()) current = comboBoxFormulas->count();
        // Each item stores the formula's address, which formulaChosen casts back. The addresses
        // stay valid while the library's unique_ptrs own the formulas.
        comboBoxFormulas->addItem(QString::fromStdString(formula->title),
                                  QVariant::fromValue<quintptr>(quintptr(formula.get())));
    }
    // When no item matches the library's formula, the first item is shown; the library's choice is
    // not changed here.
    if (current < 0 && comboBoxFormulas->count() > 0) current = 0;
    comboBoxFormulas->setCurrentIndex(current);
    btnEditFormula->setEnabled(comboBoxFormulas->count() > 0);
    // Deleting needs at least two formulas, so the last one can never be removed.
    btnDeleteFormula->setEnabled(library->formulas().size() > 1);
}

// ---------------------------------------------------------------------------
// Halftone

void TFramePaintModeOptions::sendPaintModeUpdate(TUiUpdateElements element) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(this, TUiUpdateElementsSet{element}));
}

void TFramePaintModeOptions::stripMouseDown(int32_t x) {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
    // slotAt maps x to a slot for this strip width. The spin box then shows that slot's level
    // silently, so no level is written.
    settings->halftonePatternSlot = THalftoneStripGeometry::slotAt(x, imageHalftonePatterns->width());
    setSpinEditValueSilently(spinEditHalftoneScale, std::max(settings->getActiveHalfToneLevel256(), 1));
    placeDitherPatternSelector();
    sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
}

void TFramePaintModeOptions::spinEditHalftoneScaleChange() {
    TPaintModeSettings* settings = getPaintModeSettings();
    // The text is empty while the user is editing the number. A value equal to the active level is
    // ignored, so nothing is announced for it.
    if (settings == nullptr || spinEditHalftoneScale->cleanText().trimmed().isEmpty()) return;
    const int32_t level = spinEditHalftoneScale->value();
    if (level == settings->getActiveHalfToneLevel256()) return;
    // Stopping and restarting restarts the save delay: edits at 0 s and 0.6 s are saved once, at
    // 1.6 s.
    timerPatternSettingsUpdate->stop();
    sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
    settings->setActiveHalftoneLevel256(level);
    sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
    timerPatternSettingsUpdate->start();
}

void TFramePaintModeOptions::timerPatternSettingsUpdateTimer() {
    timerPatternSettingsUpdate->stop();
    TPaintModeSettings* settings = getPaintModeSettings();
    THalftonePatternManager* library = getHalftonePatternManager();
    if (settings == nullptr || library == nullptr || !settings->halftonePattern) return;
    // Passes the pattern's levels to the library, then saves. Only a successful save is counted; a
    // failure shows an error notification instead of escaping the timer.
    library->updateSettings(*settings->halftonePattern);
    try {
        library->saveSettings();
        ++FPatternSettingsSaveCount;
    } catch (const std::exception& error) {
        processAppEventNow(std::make_unique<TNotificationDisplayEvent>(
            TNotificationKind::nkError,
            std::string("The halftone levels could not be saved: ") + error.what(), 6000));
    }
}

void TFramePaintModeOptions::btnSelectHalftonePatternClick() {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr) return;
    TDlgHalftonePatternManagement dialog(nullptr);
    dialog.pixelSize = getHalftonePreviewPixelSize();
    dialog.selectedHalftonePattern = settings->halftonePattern.get();
    // Only repeating patterns are offered. Cancelling, or closing with no choice, leaves
    // everything unchanged.
    dialog.patternTypes = {TPatternType::ptRepeating};
    if (dialog.showModal() != mrOk || dialog.selectedHalftonePattern == nullptr) return;
    sendPaintModeUpdate(TUiUpdateElements::ueBeforePaintModeSettingUpdate);
    // The settings keep their own pattern object and take the chosen one's content through assign.
    // Picking the current pattern skips assign but still reloads the level and announces.
    if (dialog.selectedHalftonePattern != settings->halftonePattern.get())
        settings->halftonePattern->assign(dialog.selectedHalftonePattern);
    setSpinEditValueSilently(spinEditHalftoneScale, std::max(settings->getActiveHalfToneLevel256(), 1));
    updateHalftonePattern();
    sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
}

void TFramePaintModeOptions::stripRightMouseUp(QPoint globalPosition) {
    popupMenuHalftonePatterns->popup(globalPosition);
}

void TFramePaintModeOptions::resetHalftonePatternScales() {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr || !settings->halftonePattern) return;
    // The reset levels are passed to the library but not saved, and no update is announced; only
    // the strip is re-rendered.
    settings->halftonePattern->resetScales();
    if (THalftonePatternManager* library = getHalftonePatternManager())
        library->updateSettings(*settings->halftonePattern);
    updateHalftonePattern();
}

bool TFramePaintModeOptions::useBrushAsPattern() {
    TPaintModeSettings* settings = getPaintModeSettings();
    const TBitmapBrush* brush = getCurrentBrush();
    if (settings == nullptr || brush == nullptr) return false;
    auto pattern = std::make_unique<TManagedHalftonePattern>();
    // The pattern is built from the brush's current frame in its indexed-colour container.
    const TFrame* frame = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    const bool made = frame != nullptr && pattern->getPattern().apply(*frame);
    // Rejected when there is no frame, apply fails, or the pattern is empty or not repeating. The
    // error is shown and the current pattern stays.
    if (!made || pattern->getPattern().isEmpty() ||
        pattern->getPattern().getPatternType() != TPatternType::ptRepeating) {
        showMessagePopup(getText("STRING_CONST.paintModeSettings.error.brushDoesNotContainHalftonePattern"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    // Only now is the current pattern changed; unlike the other edits, no before-update notice
    // precedes this one.
    settings->halftonePattern->assign(pattern.get());
    updateHalftonePattern();
    sendPaintModeUpdate(TUiUpdateElements::uePaintModeSettingUpdate);
    return true;
}

// ---------------------------------------------------------------------------
// Zoom window

void TFramePaintModeOptions::stripMouseEnter() {
    // Entering restarts the show delay and cancels a pending hide, so a quick re-entry keeps an
    // open window.
    timerShowPatternZoomWindow->start();
    timerHidePatternZoomWindow->stop();
}

void TFramePaintModeOptions::stripMouseLeave() {
    timerShowPatternZoomWindow->stop();
    timerHidePatternZoomWindow->start();
}

void TFramePaintModeOptions::stripMouseMove(int32_t x) {
    showZoomSlot(THalftoneStripGeometry::slotAt(x, imageHalftonePatterns->width()));
}

void TFramePaintModeOptions::showZoomSlot(int32_t slot) {
    TPaintModeSettings* settings = getPaintModeSettings();
    if (settings == nullptr || !settings->halftonePattern || halftonePatternZoomWindow == nullptr) return;
    // The slot is limited to the valid range, and the level to 0 through 256, before they reach
    // the window.
    const int32_t clamped = std::clamp(slot, 0, TPaintModeSettings::kSlotCount - 1);
    // The window is anchored at the slot's left edge, just below the strip, in screen coordinates.
    const QPoint below = imageHalftonePatterns->mapToGlobal(
        QPoint(THalftoneStripGeometry::slotLeft(clamped, imageHalftonePatterns->width()),
               imageHalftonePatterns->height()));
    const THalftonePatternColors colors = getHalftonePatternColors();
    halftonePatternZoomWindow->setPattern(
        below, &settings->halftonePattern->getPattern(),
        std::clamp<int32_t>(settings->halftonePattern->levels[size_t(clamped)], 0, 256), colors.color1,
        colors.color2, getHalftonePreviewPixelSize());
}

// ---------------------------------------------------------------------------
// Formulas

bool TFramePaintModeOptions::saveFormulas() {
    TMathLib* library = getMathLib();
    // Returns false without a library or when saveData throws, after showing the error; callers
    // refresh the list either way.
    if (library == nullptr) return false;
    try {
        library->saveData();
        return true;
    } catch (const std::exception& error) {
        showMessagePopup(std::string("The formulas could not be saved: ") + error.what(),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
}

void TFramePaintModeOptions::formulaChosen(int index) {
    TMathLib* library = getMathLib();
    if (library == nullptr || index < 0) return;
    // Recovers the formula pointer that updateFormulaList stored in the item.
    auto* chosen = reinterpret_cast<TFormula*>(comboBoxFormulas->itemData(index).value<quintptr>());
    library->setFormula(chosen);
}

void TFramePaintModeOptions::btnAddFormulaClick() {
    TMathLib* library = getMathLib();
    if (library == nullptr) return;
    // The new formula is owned here until OK; cancelling destroys it.
    auto added = std::make_unique<TFormula>();
    TDlgFormulaSettings dialog(this);
    dialog.formula = added.get();
    dialog.editMode = false;
    if (dialog.showModal() != mrOk) return;
    // The raw pointer is taken before the move, because added is empty afterwards; the formula
    // itself does not move.
    TFormula* formula = added.get();
    library->formulas().push_back(std::move(added));
    library->setFormula(formula);
    saveFormulas();
    updateFormulaList();
}

void TFramePaintModeOptions::btnEditFormulaClick() {
    TMathLib* library = getMathLib();
    if (library == nullptr || library->getFormula() == nullptr) return;
    TDlgFormulaSettings dialog(this);
    dialog.formula = library->getFormula();
    dialog.editMode = true;
    // The dialog works on the library's current formula itself; after OK the library is saved and
    // the list refreshed.
    if (dialog.showModal() != mrOk) return;
    saveFormulas();
    updateFormulaList();
}

void TFramePaintModeOptions::btnDeleteFormulaClick() {
    TMathLib* library = getMathLib();
    // Refused while only one formula remains, in line with the disabled delete button.
    if (library == nullptr || library->formulas().size() <= 1 || library->getFormula() == nullptr) return;
    if (showMessagePopup(getText("STRING_CONST.paintModeSettings.confirm.deleteFormula"),
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    auto& formulas = library->formulas();
    const TFormula* current = library->getFormula();
    // Removes by address. The unique_ptr destroys the formula, so current is only compared and
    // never used afterwards. The first remaining formula becomes current.
    formulas.erase(
        std::remove_if(formulas.begin(), formulas.end(),
                       [current](const std::unique_ptr<TFormula>& f) { return f.get() == current; }),
        formulas.end());
    library->setFormula(formulas.empty() ? nullptr : formulas.front().get());
    saveFormulas();
    updateFormulaList();
}

} // namespace qv

/*
 * Edits the fill settings of the shape and fill tools: fill mode, colour tolerance, a halftone
 * pattern group with preview and spread, the isolated, stop-on-visible-layers and auto-close
 * switches, and extended shape editing. The constructor builds every group hidden and wires each
 * control to write into shapeFillModeSettings and broadcast a fill settings update; extended
 * editing instead writes filledShapeSettings. initialize then loads the values, attaches track
 * bars and registers the event handler. updateSettings copies the model into the controls without
 * firing their handlers, and TFillSettingsRules decides from options() and the fill mode which
 * groups show. Every pattern change resizes the preview, reloads the spread, redraws, rechecks the
 * mismatch warning and broadcasts.
 */
#include "toolwindows/ui/apFrameFillSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "appframe/ui/rsVisualResources.h"
#include "colourui/apHalftonePatternSlotRenderer.h"
#include "colourui/ui/apDlgHalftonePatternManagement.h"
#include "colourui/ui/apImage32View.h"
#include "events/ui/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apToolSettings.h"
#include "toolwindows/apPaintModeOptionsModel.h"

namespace qv {

namespace {

// The preview draws patterns in these two opaque colours; in ARGB order the first channel is
// alpha, so black is 255, 0, 0, 0.
const TPixelARGB kPreviewWhite = TPixelARGB::fromChannels(255, 255, 255, 255);
const TPixelARGB kPreviewBlack = TPixelARGB::fromChannels(255, 0, 0, 0);

} // namespace

// ---------------------------------------------------------------------------
// Pattern preview

TFillPatternPreview::TFillPatternPreview(TFrameFillSettings& frame, QWidget* parent)
    : QWidget(parent), FFrame(frame) {
    setObjectName(QStringLiteral("imageHaftonePattern"));
    setToolTip(QStringLiteral("The halftone pattern of the gradient fills (right click for more)"));
    view = new TImage32View(this);
    view->setObjectName(QStringLiteral("imageHaftonePatternPicture"));
    // The picture ignores the mouse, so right clicks reach this widget's mouseReleaseEvent and
    // open the pattern menu.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture covers the whole preview; syncControlSize must follow each geometry change so
    // the image matches the new size.
    view->setGeometry(rect());
    view->syncControlSize();
}

// Only a right button release opens the menu, at the cursor's screen position; the event is
// accepted for every button, so no release goes on to the parent.
void TFillPatternPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        FFrame.patternPreviewRightMouseUp(event->globalPosition().toPoint());
    event->accept();
}

// The base handler runs first, then the picture is stretched again to the preview's new rectangle.
void TFillPatternPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view->setGeometry(rect());
    view->syncControlSize();
}

// ---------------------------------------------------------------------------
// Creation

TFrameFillSettings::TFrameFillSettings(QWidget* owner)
    : TFrameToolSettings(owner, "FrameFillSettings", QStringLiteral("Filled shape tool"), 46) {
    // Each setting sits in its own group, so updateAllowedControls can show or hide a whole row
    // with one call.
    panelExtendedEditMode = addGroup("panelExtendedEditMode");
    checkBoxExtendedEditMode = addCheckBox(
        panelExtendedEditMode, "checkBoxExtendedEditMode", QStringLiteral("Extended shape editing"),
        QStringLiteral("Keep the shape open for editing with its handles after the drag"));

    panelPaintMode = addGroup("panelPaintMode");
    Label1 = addLabel(panelPaintMode, "Label1", QStringLiteral("Mode:"));
    StyleCombo = new QComboBox(panelPaintMode);
    StyleCombo->setObjectName(QStringLiteral("StyleCombo"));
    StyleCombo->setToolTip(QStringLiteral("How the shape or area is filled"));
    // Item order must follow the TShapeFillMode values: updateSettings selects the item at index
    // int(fillMode), and StyleComboChange maps an index back through fillModeOfIndex.
    StyleCombo->addItems(
        {QStringLiteral("Current paint mode"), QStringLiteral("Outline"), QStringLiteral("Circular gradient"),
         QStringLiteral("Horizontal gradient"), QStringLiteral("Vertical gradient"),
         QStringLiteral("Linear gradient"), QStringLiteral("Radial gradient"),
         QStringLiteral("Horizontal line contour gradient"), QStringLiteral("Vertical line contour gradient"),
         QStringLiteral("Contour gradient"), QStringLiteral("Inner outline gradient"),
         QStringLiteral("Brush wrap"), QStringLiteral("Brush pattern"),
         QStringLiteral("Aligned brush pattern")});
    // Twenty visible rows let all fourteen modes show without scrolling.
    StyleCombo->setMaxVisibleItems(20);
    groupLayout(panelPaintMode)->addWidget(StyleCombo);

    panelTolerance = addGroup("panelTolerance");
    labelTolerance = addLabel(panelTolerance, "labelTolerance", QStringLiteral("Tolerance:"));
    // The tolerance runs from 0 to kMaxFillTolerance and starts at 0 until updateSettings loads
    // the real value.
    ToleranceSpin = addSpinEdit(panelTolerance, "ToleranceSpin", 0, kMaxFillTolerance, 0,
                                QStringLiteral("Colour tolerance (0 to 255)"));
    // Wide enough for four digits plus 30 pixels for the arrows.
    ToleranceSpin->setMaximumWidth(ToleranceSpin->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
                                   30);

    // The pattern group: a caption row with the switch and the warning, the
    // preview with its button, and the spread.
    panelHalftonePattern = addGroup("panelHalftonePattern");
    // The group's default layout is deleted first because a widget holds only one layout; the
    // column of three rows replaces it.
    delete panelHalftonePattern->layout();
    auto* column = new QVBoxLayout(panelHalftonePattern);
    column->setContentsMargins(2, 1, 6, 4);
    column->setSpacing(2);
    auto* switchRow = new QHBoxLayout();
    checkBoxUseHalftone = new QCheckBox(QStringLiteral("Use pattern"), panelHalftonePattern);
    checkBoxUseHalftone->setObjectName(QStringLiteral("checkBoxUseHalftone"));
    checkBoxUseHalftone->setToolTip(QStringLiteral("Dither the gradient with the halftone pattern"));
    imagePatternMismatchWarning = new QLabel(panelHalftonePattern);
    imagePatternMismatchWarning->setObjectName(QStringLiteral("imagePatternMismatchWarning"));
    // 13 by 13 matches the pixmap that initialize puts into this label.
    imagePatternMismatchWarning->setFixedSize(13, 13);
    imagePatternMismatchWarning->setToolTip(
        QStringLiteral("The chosen pattern type cannot be used with the chosen fill mode"));
    // Stays hidden until updatePatternMismatchWarning finds that the pattern type and the fill
    // mode do not fit.
    imagePatternMismatchWarning->setVisible(false);
    switchRow->addWidget(checkBoxUseHalftone);
    switchRow->addWidget(imagePatternMismatchWarning);
    switchRow->addStretch(1);
    column->addLayout(switchRow);
    auto* previewRow = new QHBoxLayout();
    imageHaftonePattern = new TFillPatternPreview(*this, panelHalftonePattern);
    // A starting size only; updatePatternImageSize replaces it from the loaded pattern.
    imageHaftonePattern->setFixedSize(TFillSettingsRules::kPreviewWidth, TFillSettingsRules::kPreviewHeight);
    btnSelectHalftonePattern = new QPushButton(QStringLiteral("..."), panelHalftonePattern);
    btnSelectHalftonePattern->setObjectName(QStringLiteral("btnSelectHalftonePattern"));
    btnSelectHalftonePattern->setToolTip(QStringLiteral("Choose the halftone pattern"));
    btnSelectHalftonePattern->setFixedWidth(
        btnSelectHalftonePattern->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    previewRow->addWidget(imageHaftonePattern, 0, Qt::AlignLeft | Qt::AlignTop);
    previewRow->addWidget(btnSelectHalftonePattern, 0, Qt::AlignTop);
    previewRow->addStretch(1);
    column->addLayout(previewRow);
    auto* spreadRow = new QHBoxLayout();
    labelCaptionSpread = new QLabel(QStringLiteral("Spread:"), panelHalftonePattern);
    labelCaptionSpread->setObjectName(QStringLiteral("labelCaptionSpread"));
    spinEditHalftoneSpread = new QSpinBox(panelHalftonePattern);
    spinEditHalftoneSpread->setObjectName(QStringLiteral("spinEditHalftoneSpread"));
    spinEditHalftoneSpread->setRange(TFillSettingsRules::kMinSpreadPercent,
                                     TFillSettingsRules::kMaxSpreadPercent);
    // Starts at the largest spread; updateSettings overwrites it whenever a pattern exists.
    spinEditHalftoneSpread->setValue(TFillSettingsRules::kMaxSpreadPercent);
    // A typed value outside the range snaps to the nearer bound instead of being rejected.
    spinEditHalftoneSpread->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spinEditHalftoneSpread->setToolTip(QStringLiteral("Spread of the pattern between the two colours"));
    spreadRow->addWidget(labelCaptionSpread);
    spreadRow->addWidget(spinEditHalftoneSpread);
    spreadRow->addStretch(1);
    column->addLayout(spreadRow);

    panelIsolatedFill = addGroup("panelIsolatedFill");
    checkBoxIsolatedFill =
        addCheckBox(panelIsolatedFill, "checkBoxIsolatedFill", QStringLiteral("Isolated"),
                    QStringLiteral("Fill only the connected area; clear it to fill all matching areas"));
    // The three switches start checked until updateSettings loads the settings.
    checkBoxIsolatedFill->setChecked(true);
    panelStopOnVisibleLayers = addGroup("panelStopOnVisibleLayers");
    checkBoxStopOnVisibleLayers =
        addCheckBox(panelStopOnVisibleLayers, "checkBoxStopOnVisibleLayers", QStringLiteral("Layers"),
                    QStringLiteral("All visible layers decide where the fill stops"));
    checkBoxStopOnVisibleLayers->setChecked(true);
    panelAutoClose = addGroup("panelAutoClose");
    checkBoxAutoClose = addCheckBox(panelAutoClose, "checkBoxAutoClose", QStringLiteral("Auto close"),
                                    QStringLiteral("Close the outline when the button is released"));
    checkBoxAutoClose->setChecked(true);

    // Owned by the frame; the preview's right click opens it at the cursor.
    popupMenuHalftonePatterns = new QMenu(this);
    popupMenuHalftonePatterns->setObjectName(QStringLiteral("popupMenuHalftonePatterns"));
    miUseBrushAsPattern = popupMenuHalftonePatterns->addAction(QStringLiteral("Use brush as pattern"));
    miUseBrushAsPattern->setObjectName(QStringLiteral("miUseBrushAsPattern"));

    // All groups start hidden; updateAllowedControls decides which ones appear.
    for (QFrame* hidden : {panelExtendedEditMode, panelTolerance, panelHalftonePattern, panelIsolatedFill,
                           panelStopOnVisibleLayers, panelAutoClose})
        hidden->setVisible(false);

    // Extended editing writes the global filledShapeSettings straight away and, unlike the other
    // controls, sends no update.
    connect(checkBoxExtendedEditMode, &QCheckBox::toggled, this,
            [](bool on) { filledShapeSettings.extendedEditMode = on; });
    connect(StyleCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { StyleComboChange(index); });
    // While no settings object is loaded, changes are dropped; otherwise the value is stored and
    // every listener hears of it.
    connect(ToleranceSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (!shapeFillModeSettings) return;
        shapeFillModeSettings->tolerance = value;
        sendFillSettingsUpdate();
    });
    // Binds a check box to a bool member through a pointer-to-member, so four switches share one
    // handler: toggling checkBoxAutoClose on sets autoClose to true, then broadcasts.
    const auto connectSwitch = [this](QCheckBox* box, bool TShapeFillModeSettings::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (!shapeFillModeSettings) return;
            (*shapeFillModeSettings).*field = on;
            sendFillSettingsUpdate();
        });
    };
    connectSwitch(checkBoxIsolatedFill, &TShapeFillModeSettings::isolated);
    connectSwitch(checkBoxStopOnVisibleLayers, &TShapeFillModeSettings::stopOnVisibleLayers);
    connectSwitch(checkBoxAutoClose, &TShapeFillModeSettings::autoClose);
    connectSwitch(checkBoxUseHalftone, &TShapeFillModeSettings::useHalftonePattern);
    // The spin box holds a percent; spinEditHalftoneSpreadChange converts it before storing it in
    // the pattern.
    connect(spinEditHalftoneSpread, &QSpinBox::valueChanged, this,
            [this](int value) { spinEditHalftoneSpreadChange(value); });
    connect(btnSelectHalftonePattern, &QPushButton::clicked, this,
            [this] { btnSelectHalftonePatternClick(); });
    connect(miUseBrushAsPattern, &QAction::triggered, this, [this] { useBrushAsPattern(); });
}

// Order matters: the preview is sized before updateSettings renders into it, and the event handler
// is registered only after the controls hold their loaded values.
void TFrameFillSettings::initialize() {
    resize(50, 50);
    QPixmap warning;
    // Image 9 of the 13 by 13 set is used only when the resources exist and hold at least ten
    // images; otherwise the style's warning icon is drawn at 13 by 13.
    if (DlgVisualResources != nullptr && DlgVisualResources->imagesSingle13x13.size() > 9)
        warning = QPixmap::fromImage(DlgVisualResources->imagesSingle13x13[9]);
    else
        warning = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(13, 13);
    imagePatternMismatchWarning->setPixmap(warning);
    attachSpinEditTrackBar(ToleranceSpin);
    attachSpinEditTrackBar(spinEditHalftoneSpread);
    updatePatternImageSize();
    updateSettings();
    registerEventHandler();
}

// ---------------------------------------------------------------------------
// Loading

THalftonePattern* TFrameFillSettings::fillPattern() const {
    // Null when no settings are loaded or they hold no pattern; otherwise the pattern inside the
    // managed one, so changes through this pointer change the settings' own pattern.
    if (!shapeFillModeSettings || !shapeFillModeSettings->halftonePattern) return nullptr;
    return &shapeFillModeSettings->halftonePattern->getPattern();
}

// Gathers the frame's availability flags into the form TFillSettingsRules reads.
TFillSettingsOptions TFrameFillSettings::options() const {
    TFillSettingsOptions result;
    result.floodFill = floodFill;
    result.stopOnVisibleLayersOptionAvailable = stopOnVisibleLayersOptionAvailable;
    result.autoCloseOptionAvailable = autoCloseOptionAvailable;
    result.paintModeAvailable = paintModeAvailable;
    result.extendedEditModeAvailable = extendedEditModeAvailable;
    return result;
}

// Each control is set silently, so loading neither writes back into the settings nor broadcasts;
// the combo uses a scoped QSignalBlocker for the same reason.
void TFrameFillSettings::updateSettings() {
    const TShapeFillModeSettings* settings = shapeFillModeSettings.get();
    if (settings != nullptr) {
        {
            const QSignalBlocker block(StyleCombo);
            StyleCombo->setCurrentIndex(int(settings->fillMode));
        }
        setSpinEditValueSilently(ToleranceSpin, settings->tolerance);
        setCheckBoxCheckedSilently(checkBoxIsolatedFill, settings->isolated);
        setCheckBoxCheckedSilently(checkBoxStopOnVisibleLayers, settings->stopOnVisibleLayers);
        setCheckBoxCheckedSilently(checkBoxAutoClose, settings->autoClose);
        setCheckBoxCheckedSilently(checkBoxUseHalftone, settings->useHalftonePattern);
    }
    // Extended editing comes from the global settings, so it is loaded even when no fill settings
    // exist.
    setCheckBoxCheckedSilently(checkBoxExtendedEditMode, filledShapeSettings.extendedEditMode);
    // The spread is reloaded only when there is a pattern; otherwise the spin box keeps its last
    // value.
    if (const THalftonePattern* pattern = fillPattern())
        setSpinEditValueSilently(spinEditHalftoneSpread,
                                 TFillSettingsRules::spreadPercent(pattern->getSpread()));
    renderHalftonePattern();
    updateAllowedControls();
    updateSpreadVisibility();
    updatePatternMismatchWarning();
}

void TFrameFillSettings::updateAllowedControls() {
    // With no settings loaded, the plain paint mode decides which groups show.
    const TShapeFillMode mode =
        shapeFillModeSettings ? shapeFillModeSettings->fillMode : TShapeFillMode::ftPaintMode;
    const TFillSettingsPanels panels = TFillSettingsRules::visiblePanels(options(), mode);
    panelPaintMode->setVisible(panels.paintMode);
    panelTolerance->setVisible(panels.tolerance);
    panelIsolatedFill->setVisible(panels.isolatedFill);
    panelAutoClose->setVisible(panels.autoClose);
    panelHalftonePattern->setVisible(panels.halftonePattern);
    panelExtendedEditMode->setVisible(panels.extendedEditMode);
    panelStopOnVisibleLayers->setVisible(panels.stopOnVisibleLayers);
}

// The bitmap is filled black only when fitBitmap reports success; a missing or empty pattern
// leaves just that background.
void TFrameFillSettings::renderHalftonePattern() {
    TImage32& image = imageHaftonePattern->view->image();
    imageHaftonePattern->view->syncControlSize();
    if (image.fitBitmap()) image.bitmap.fill(kPreviewBlack);
    if (const THalftonePattern* pattern = fillPattern(); pattern != nullptr && !pattern->isEmpty()) {
        const TPoint pixelSize = getHalftonePreviewPixelSize();
        // Fixed patterns are drawn as a transition between the two colours; every other type is
        // scaled over the preview's full control width.
        if (pattern->getPatternType() == TPatternType::ptFixed)
            THalftonePatternSlotRenderer::renderFixedTransitionPattern(image, *pattern, kPreviewWhite,
                                                                       kPreviewBlack, pixelSize, 2);
        else
            THalftonePatternSlotRenderer::renderScaledHalftonePattern(
                image, *pattern, kPreviewWhite, kPreviewBlack, -1, 0, image.controlWidth, pixelSize, 2);
    }
    // Repaints even when nothing was drawn, so an old picture never stays on screen.
    imageHaftonePattern->view->update();
}

void TFrameFillSettings::updateSpreadVisibility() {
    const THalftonePattern* pattern = fillPattern();
    // Without a pattern, the repeating type decides whether the spread shows.
    const bool shown =
        TFillSettingsRules::showsSpread(pattern ? pattern->getPatternType() : TPatternType::ptRepeating);
    labelCaptionSpread->setVisible(shown);
    spinEditHalftoneSpread->setVisible(shown);
}

void TFrameFillSettings::updatePatternMismatchWarning() {
    const THalftonePattern* pattern = fillPattern();
    // Shown only when both a pattern and settings exist and the rules judge the pair unfit.
    imagePatternMismatchWarning->setVisible(pattern != nullptr && shapeFillModeSettings &&
                                            TFillSettingsRules::showsPatternMismatchWarning(
                                                pattern->getPatternType(), shapeFillModeSettings->fillMode));
}

void TFrameFillSettings::updatePatternImageSize() {
    const THalftonePattern* pattern = fillPattern();
    const TPatternType type = pattern ? pattern->getPatternType() : TPatternType::ptRepeating;
    // The size comes from the pattern type, its width and height (0 by 0 when there is none), the
    // preview pixel size, the screen's DPI and whether DPI scaling is off.
    const TPoint size = TFillSettingsRules::previewSize(
        type, pattern ? pattern->getWidth() : 0, pattern ? pattern->getHeight() : 0,
        getHalftonePreviewPixelSize(), getScreenPixelsPerInch(this), isDpiScalingOff());
    // Sets the spread's visibility in the same way as updateSpreadVisibility, so each path that
    // resizes the preview also keeps the spread row right.
    const bool spread = TFillSettingsRules::showsSpread(type);
    labelCaptionSpread->setVisible(spread);
    spinEditHalftoneSpread->setVisible(spread);
    // The size is clamped to at least 1 by 1, so a zero result from the rules still leaves a valid
    // widget.
    imageHaftonePattern->setFixedSize(std::max(size.x, 1), std::max(size.y, 1));
    // A hidden preview gets its resize event only when shown: the picture
    // follows the new size now.
    imageHaftonePattern->view->setGeometry(imageHaftonePattern->rect());
    imageHaftonePattern->view->syncControlSize();
    // The group shrinks or grows around the new preview size.
    panelHalftonePattern->adjustSize();
}

// ---------------------------------------------------------------------------
// Handlers

bool TFrameFillSettings::acceptsEvent(const TAppEvent& event) const {
    // Takes only UI updates of the filled shape tool settings or fill settings that
    // isUiUpdateFromOther accepts.
    return isUiUpdateFromOther(
        event, {TUiUpdateElements::ueFilledShapeToolSettings, TUiUpdateElements::ueFillSettings});
}

void TFrameFillSettings::sendFillSettingsUpdate() {
    sendUiUpdate({TUiUpdateElements::ueFillSettings}, true);
}

void TFrameFillSettings::StyleComboChange(int index) {
    // An index the rules cannot map returns with nothing changed; otherwise the groups are decided
    // first, because the pattern group may have just appeared and needs its size before it is
    // drawn.
    TShapeFillMode mode = TShapeFillMode::ftPaintMode;
    if (!shapeFillModeSettings || !TFillSettingsRules::fillModeOfIndex(index, mode)) return;
    shapeFillModeSettings->fillMode = mode;
    updateAllowedControls();
    updatePatternImageSize();
    renderHalftonePattern();
    updatePatternMismatchWarning();
    sendFillSettingsUpdate();
}

// The percent becomes the pattern's own spread value through spreadOfPercent; with no pattern the
// change is ignored.
void TFrameFillSettings::spinEditHalftoneSpreadChange(int value) {
    THalftonePattern* pattern = fillPattern();
    if (pattern == nullptr) return;
    pattern->setSpread(TFillSettingsRules::spreadOfPercent(value));
    renderHalftonePattern();
    sendFillSettingsUpdate();
}

// The dialog opens only when a pattern exists; its offered types follow the current fill mode, and
// non-matching ones may still be picked.
void TFrameFillSettings::btnSelectHalftonePatternClick() {
    TShapeFillModeSettings* settings = shapeFillModeSettings.get();
    if (settings == nullptr || !settings->halftonePattern) return;
    TDlgHalftonePatternManagement dialog(nullptr);
    dialog.pixelSize = getHalftonePreviewPixelSize();
    dialog.selectedHalftonePattern = settings->halftonePattern.get();
    dialog.allowNonMatching = true;
    dialog.patternTypes = TFillSettingsRules::offeredPatternTypes(settings->fillMode);
    // Cancel, or closing with no selection, leaves the settings and every control untouched.
    if (dialog.showModal() != mrOk || dialog.selectedHalftonePattern == nullptr) return;
    // A different choice is copied into the settings' own pattern object, so the settings keep the
    // same object.
    if (dialog.selectedHalftonePattern != settings->halftonePattern.get())
        settings->halftonePattern->assign(dialog.selectedHalftonePattern);
    updatePatternImageSize();
    if (const THalftonePattern* pattern = fillPattern())
        setSpinEditValueSilently(spinEditHalftoneSpread,
                                 TFillSettingsRules::spreadPercent(pattern->getSpread()));
    renderHalftonePattern();
    updateSpreadVisibility();
    updatePatternMismatchWarning();
    sendFillSettingsUpdate();
}

// Called by the preview on a right click.
void TFrameFillSettings::patternPreviewRightMouseUp(QPoint globalPosition) {
    popupMenuHalftonePatterns->popup(globalPosition);
}

// Returns false without a message when no settings, pattern or brush exist; a brush that yields no
// pattern shows an error and returns false too.
bool TFrameFillSettings::useBrushAsPattern() {
    TShapeFillModeSettings* settings = shapeFillModeSettings.get();
    const TBitmapBrush* brush = getCurrentBrush();
    if (settings == nullptr || !settings->halftonePattern || brush == nullptr) return false;
    auto pattern = std::make_unique<TManagedHalftonePattern>();
    // The pattern is built from the brush's indexed-colour frame only.
    const TFrame* frame = brush->getCurrentFrame(TFrameContainerType::fctIndexedColor);
    // Either kind of pattern is taken; a brush that makes none leaves the
    // fill pattern as it was.
    if (frame == nullptr || !pattern->getPattern().apply(*frame) || pattern->getPattern().isEmpty()) {
        showMessagePopup(getText("STRING_CONST.paintModeSettings.error.brushDoesNotContainHalftonePattern"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    // On success the new pattern is copied into the settings, and the preview, spread and warning
    // are refreshed before the broadcast.
    settings->halftonePattern->assign(pattern.get());
    updatePatternImageSize();
    if (const THalftonePattern* own = fillPattern())
        setSpinEditValueSilently(spinEditHalftoneSpread, TFillSettingsRules::spreadPercent(own->getSpread()));
    updateSpreadVisibility();
    renderHalftonePattern();
    updatePatternMismatchWarning();
    // The fill tools draw with the pattern from now on: they hear of it.
    sendFillSettingsUpdate();
    return true;
}

} // namespace qv

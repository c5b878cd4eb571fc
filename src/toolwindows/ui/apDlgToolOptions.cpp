/*
 * Builds the tool options window: a floating-pixels bar at the top, a scroll area holding one
 * settings element at a time, and a six-tab bar at the bottom. Every settings frame is created
 * once without a parent; showSettingsElement moves the chosen one into the scroll area and takes
 * the previous one out again, so the destructor deletes them all. An event handler on the app
 * event queue switches the tool frame when the tool changes, opens the window on a requested tab
 * and shows or hides the floating-pixels bar. One window is kept in gToolOptionsWindow, behind the
 * create, free and get functions.
 */
#include "toolwindows/ui/apDlgToolOptions.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "appframe/ui/apUiUtils.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "tools/ui/apFrameFourPointTransformation.h"
#include "toolwindows/ui/apFrameFillSettings.h"
#include "toolwindows/ui/apFrameLockGridSettings.h"
#include "toolwindows/ui/apFramePaintModeOptions.h"
#include "toolwindows/ui/apFramePenTabletSettings.h"
#include "toolwindows/ui/apFrameSymmetrySettings.h"
#include "toolwindows/ui/apFrameToolSettings.h"
#include "toolwindows/ui/apToolSettingsFrames.h"

namespace qv {

namespace toolOptionsWindow {

// QPointer turns null when the window is deleted, so after freeToolOptionsWindow
// getToolOptionsWindow returns nullptr and createToolOptionsWindow builds a new one.
QPointer<TDlgToolOptions> gToolOptionsWindow;

// A panel standing for a frame that is built elsewhere: it says so where the
// frame would be.
QWidget* makePendingFramePanel(QWidget* owner, const char* name, const QString& text) {
    auto* panel = new QLabel(text, owner);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    // The panel is disabled so its text reads as a notice, not as a control.
    panel->setEnabled(false);
    return panel;
}

} // namespace toolOptionsWindow

using namespace toolOptionsWindow;

// ---------------------------------------------------------------------------
// Events

bool TDlgToolOptionsAppEventHandler::canProcess(const TAppEvent& event) {
    // A tool event is accepted when its elements and wanted share at least one member, tested with
    // the set operator *; a project event only when the floating selection state changed; anything
    // else is rejected.
    if (const auto* tool = dynamic_cast<const TToolEvent*>(&event)) {
        const TToolEventElementsSet wanted{
            TToolEventElements::teToolChanged, TToolEventElements::teToolSettingsRequested,
            TToolEventElements::teLockGridSettingsRequested, TToolEventElements::teSymmetrySettingsRequested};
        return !(tool->getElements() * wanted).isEmpty();
    }
    if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
        return project->getElements().contains(TProjectEventElements::peFloatingSelectionStateChanged);
    return false;
}

void TDlgToolOptionsAppEventHandler::process(TAppEvent& event) {
    if (const auto* tool = dynamic_cast<const TToolEvent*>(&event)) {
        const TToolEventElementsSet elements = tool->getElements();
        // The tool change is applied first, so a settings request in the same event shows the new
        // tool's frame.
        if (elements.contains(TToolEventElements::teToolChanged))
            FDlgToolOptions.setActiveToolSettingsElement(tool->getToolIdentifier());
        const auto request = [this](TToolOptionsTab tab) {
            // The window is made visible before the tab is chosen because showSettingsElement does
            // nothing while it is hidden.
            FDlgToolOptions.setVisible(true);
            FDlgToolOptions.selectTab(int32_t(tab));
        };
        // When one event carries several requests they are all applied in turn, so the last one
        // wins: Symmetry over Lock grid over Tool.
        if (elements.contains(TToolEventElements::teToolSettingsRequested)) request(TToolOptionsTab::totTool);
        if (elements.contains(TToolEventElements::teLockGridSettingsRequested))
            request(TToolOptionsTab::totLockGrid);
        if (elements.contains(TToolEventElements::teSymmetrySettingsRequested))
            request(TToolOptionsTab::totSymmetry);
        // A tool event never also reaches the project branch below.
        return;
    }
    if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
        if (project->getElements().contains(TProjectEventElements::peFloatingSelectionStateChanged))
            FDlgToolOptions.updateFloatingSelectionPanel();
}

// ---------------------------------------------------------------------------
// Creation

TDlgToolOptions::TDlgToolOptions(QWidget* owner) : TToolingForm(owner, TFormBorderStyle::bsSizeToolWin) {
    setObjectName(QStringLiteral("DlgToolOptions"));
    setCaption(QStringLiteral("Tool options"));
    setMinimumSize(50, 50);
    auto* root = new QVBoxLayout(clientArea());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    panelFloatingSelection = new QWidget(clientArea());
    panelFloatingSelection->setObjectName(QStringLiteral("panelFloatingSelection"));
    panelFloatingSelection->setFixedHeight(44);
    labelHeader = new QLabel(QStringLiteral("Floating pixels"), panelFloatingSelection);
    labelHeader->setObjectName(QStringLiteral("labelHeader"));
    QFont small = labelHeader->font();
    small.setBold(true);
    labelHeader->setFont(small);
    labelHeader->setEnabled(false);
    btnFixateFloatingSelection = new QPushButton(QStringLiteral("Fixate"), panelFloatingSelection);
    btnFixateFloatingSelection->setObjectName(QStringLiteral("btnFixateFloatingSelection"));
    // NoFocus keeps a click on these buttons from taking keyboard focus away from where it was.
    btnFixateFloatingSelection->setFocusPolicy(Qt::NoFocus);
    btnCancelFloatingSelection = new QPushButton(QStringLiteral("Cancel"), panelFloatingSelection);
    btnCancelFloatingSelection->setObjectName(QStringLiteral("btnCancelFloatingSelection"));
    btnCancelFloatingSelection->setFocusPolicy(Qt::NoFocus);
    auto* bar = new QHBoxLayout(panelFloatingSelection);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->addWidget(labelHeader);
    bar->addStretch(1);
    bar->addWidget(btnFixateFloatingSelection);
    bar->addWidget(btnCancelFloatingSelection);
    // The bar stays hidden until updateFloatingSelectionPanel finds an active floating pixel
    // definition.
    panelFloatingSelection->setVisible(false);
    root->addWidget(panelFloatingSelection);
    connect(btnFixateFloatingSelection, &QPushButton::clicked, this,
            [this] { btnFixateFloatingSelectionClick(); });
    connect(btnCancelFloatingSelection, &QPushButton::clicked, this,
            [this] { btnCancelFloatingSelectionClick(); });

    scrollBox = new QScrollArea(clientArea());
    scrollBox->setObjectName(QStringLiteral("scrollBox"));
    scrollBox->setFrameShape(QFrame::NoFrame);
    // The element follows the box's size down to its own minimum; below it
    // the scroll bars appear, exactly when the content does not fit.
    scrollBox->setWidgetResizable(true);
    scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stretch factor 1 gives the scroll area all spare height, while the bar and the tab bar keep
    // their own heights.
    root->addWidget(scrollBox, 1);

    tabControlOverallEditSwitch = new QTabBar(clientArea());
    tabControlOverallEditSwitch->setObjectName(QStringLiteral("tabControlOverallEditSwitch"));
    tabControlOverallEditSwitch->setShape(QTabBar::RoundedSouth);
    tabControlOverallEditSwitch->setExpanding(false);
    tabControlOverallEditSwitch->setDrawBase(false);
    // The caption order must match the TToolOptionsTab values, because tab indexes are cast
    // straight to that enum in elementOfTab and selectTab.
    for (const char* caption : {"Tool", "Paint mode", "Lock grid", "Symmetry", "Control", "Pen"})
        tabControlOverallEditSwitch->addTab(QString::fromLatin1(caption));
    tabControlOverallEditSwitch->setCurrentIndex(0);
    root->addWidget(tabControlOverallEditSwitch);

    // Created without a parent like the frames below; the window deletes it in its destructor.
    panelNoToolOptionsAvailable = makePendingFramePanel(nullptr, "panelNoToolOptionsAvailable",
                                                        QStringLiteral("The current tool has no options."));

    // The frames, created once in this order; those that follow events
    // register their handlers now, before the window's own.
    FFrameLockGridSettings = new TFrameLockGridSettings(nullptr);
    FFrameLockGridSettings->initialize();
    FFrameSymmetrySettings = new TFrameSymmetrySettings(nullptr);
    FFrameSymmetrySettings->initialize();
    FFramePaintModeOptions = new TFramePaintModeOptions(nullptr);
    FFramePaintModeOptions->initialize();
    FFrameFourPointTransformation = new TFrameFourPointTransformation(nullptr);
    FFrameFourPointTransformation->initialize();
    FFrameBrushPickup = new TFrameBrushPickup(nullptr);
    FFrameBrushPickup->initialize();
    FFramePipette = new TFramePipette(nullptr);
    FFramePipette->initialize();
    FFrameContinuousPaintSettings = new TFrameContinuousPaintSettings(nullptr);
    FFrameContinuousPaintSettings->initialize();
    FFrameSpraySettings = new TFrameSpraySettings(nullptr);
    FFrameSpraySettings->initialize();
    FFrameSingleDotSpacing = new TFrameSingleDotSpacing(nullptr);
    FFrameSingleDotSpacing->initialize();
    FFrameMagicWandBrushPickup = new TFrameMagicWandBrushPickup(nullptr);
    FFrameMagicWandBrushPickup->initialize();
    FFrameLineSettings = new TFrameLineSettings(nullptr);
    FFrameLineSettings->initialize();
    FFrameFillSettings = new TFrameFillSettings(nullptr);
    FFrameFillSettings->initialize();
    FFrameMouseControl = new TFrameMouseControl(nullptr);
    FFrameMouseControl->initialize();
    FFramePenTabletSettings = new TFramePenTabletSettings(nullptr);
    FFramePenTabletSettings->initialize();
    FFrameShapeSelectionSettings = new TFrameShapeSelectionSettings(nullptr);
    FFrameShapeSelectionSettings->initialize();
    FFramePolygonSelectionSettings = new TFramePolygonSelectionSettings(nullptr);
    FFramePolygonSelectionSettings->initialize();
    FFrameMagnifySettings = new TFrameMagnifySettings(nullptr);
    FFrameMagnifySettings->initialize();
    FFrameMagicWandSelectionSettings = new TFrameMagicWandSelectionSettings(nullptr);
    FFrameMagicWandSelectionSettings->initialize();
    FFrameMoveLayerSettings = new TFrameMoveLayerSettings(nullptr);
    FFrameMoveLayerSettings->initialize();
    FFrameCropSettings = new TFrameCropSettings(nullptr);
    FFrameCropSettings->initialize();

    // Connected only after every frame exists; a change while the window is hidden is ignored by
    // showSettingsElement.
    connect(tabControlOverallEditSwitch, &QTabBar::currentChanged, this,
            [this](int index) { showSettingsElement(index); });

    setAllowOnTopPin(true);
    loadPinnedState();
    // The header height is added on top, so the area below the header starts 232 pixels high.
    resize(419, 232 + getHeaderHeight());

    if (TAppEventQueue* queue = getAppEventQueue()) {
        // The queue takes ownership; the raw pointer and the queue are kept so the destructor can
        // remove exactly this handler.
        auto handler = std::make_unique<TDlgToolOptionsAppEventHandler>(*this);
        FEventHandler = handler.get();
        FEventQueue = queue;
        queue->addHandler(std::move(handler));
    }
    const TToolManager* manager = getToolManager();
    const TCanvasTool* active = manager != nullptr ? manager->getActiveTool(true) : nullptr;
    // The tool already active at creation gets its frame here, since no tool change event will
    // arrive for it.
    setActiveToolSettingsElement(active != nullptr ? active->getId() : TToolIdentifier::tlUndefined);
}

TDlgToolOptions::~TDlgToolOptions() {
    // The handler is removed only from the queue it was added to, and only while that queue is
    // still the one getAppEventQueue returns.
    if (FEventHandler != nullptr && FEventQueue != nullptr && getAppEventQueue() == FEventQueue)
        FEventQueue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
    // The elements not shown have no parent: this window owns them.
    if (scrollBox->widget() != nullptr) scrollBox->takeWidget();
    for (QWidget* element : std::initializer_list<QWidget*>{panelNoToolOptionsAvailable,
                                                            FFrameLockGridSettings,
                                                            FFrameSymmetrySettings,
                                                            FFramePaintModeOptions,
                                                            FFrameFourPointTransformation,
                                                            FFrameBrushPickup,
                                                            FFramePipette,
                                                            FFrameContinuousPaintSettings,
                                                            FFrameSpraySettings,
                                                            FFrameSingleDotSpacing,
                                                            FFrameMagicWandBrushPickup,
                                                            FFrameLineSettings,
                                                            FFrameFillSettings,
                                                            FFrameMouseControl,
                                                            FFramePenTabletSettings,
                                                            FFrameShapeSelectionSettings,
                                                            FFramePolygonSelectionSettings,
                                                            FFrameMagnifySettings,
                                                            FFrameMagicWandSelectionSettings,
                                                            FFrameMoveLayerSettings,
                                                            FFrameCropSettings})
        delete element;
}

int32_t TDlgToolOptions::getPreferredHeight(int32_t precalculated) {
    return toolOptionsPreferredHeight(precalculated);
}

// ---------------------------------------------------------------------------
// Elements

QWidget* TDlgToolOptions::frameOf(TToolSettingsFrame frame) const {
    using F = TToolSettingsFrame;
    // Only frames for the Tool tab are mapped; tfNone gives nullptr, which elementOfTab replaces
    // by the no-options panel.
    switch (frame) {
    case F::tfContinuousPaint:
        return FFrameContinuousPaintSettings;
    case F::tfSingleDotSpacing:
        return FFrameSingleDotSpacing;
    case F::tfLine:
        return FFrameLineSettings;
    case F::tfFill:
        return FFrameFillSettings;
    case F::tfMagnify:
        return FFrameMagnifySettings;
    case F::tfPipette:
        return FFramePipette;
    case F::tfBrushPickup:
        return FFrameBrushPickup;
    case F::tfSpray:
        return FFrameSpraySettings;
    case F::tfMagicWandBrushPickup:
        return FFrameMagicWandBrushPickup;
    case F::tfCrop:
        return FFrameCropSettings;
    case F::tfShapeSelection:
        return FFrameShapeSelectionSettings;
    case F::tfPolygonSelection:
        return FFramePolygonSelectionSettings;
    case F::tfMagicWandSelection:
        return FFrameMagicWandSelectionSettings;
    case F::tfMoveLayer:
        return FFrameMoveLayerSettings;
    case F::tfFourPointTransformation:
        return FFrameFourPointTransformation;
    case F::tfNone:
        break;
    }
    return nullptr;
}

void TDlgToolOptions::setActiveToolSettingsElement(TToolIdentifier toolId) {
    using O = TToolSettingsOption;
    // The choice pairs a frame with option flags; only the line, brush pickup, four-point and fill
    // frames get flags, and the others keep what they had.
    const TToolSettingsFrameChoice choice = toolSettingsFrameFor(toolId);
    const TToolSettingsOptions options = choice.options;
    FActiveToolSettingsElement = frameOf(choice.frame);
    switch (choice.frame) {
    case TToolSettingsFrame::tfLine:
        // All flags are set before updateAllowedControls so the frame rebuilds its controls from
        // the complete new set.
        FFrameLineSettings->allowExtendedEdit = options.contains(O::allowExtendedEdit);
        FFrameLineSettings->allowEvenStepping = options.contains(O::allowEvenStepping);
        FFrameLineSettings->allowPixelPerfectDrawing = options.contains(O::allowPixelPerfectDrawing);
        FFrameLineSettings->updateAllowedControls();
        break;
    case TToolSettingsFrame::tfBrushPickup:
        FFrameBrushPickup->autoCloseOptionAvailable = options.contains(O::autoCloseOptionAvailable);
        FFrameBrushPickup->assignBrushHandleOptionAvailable =
            options.contains(O::assignBrushHandleOptionAvailable);
        FFrameBrushPickup->updateAllowedControls();
        break;
    case TToolSettingsFrame::tfFourPointTransformation: {
        using FO = TFrameFourPointTransformation::TOption;
        // The window's option flags are translated one by one into the frame's own option set; a
        // flag not present stays out.
        TFrameFourPointTransformation::TOptions frameOptions;
        if (options.contains(O::fptoTransformationMode)) frameOptions.include(FO::fptoTransformationMode);
        if (options.contains(O::fptoProcessing)) frameOptions.include(FO::fptoProcessing);
        if (options.contains(O::fptoReferencePoint)) frameOptions.include(FO::fptoReferencePoint);
        if (options.contains(O::fptoMetaTransform)) frameOptions.include(FO::fptoMetaTransform);
        if (options.contains(O::fptoExtra)) frameOptions.include(FO::fptoExtra);
        FFrameFourPointTransformation->setOptions(frameOptions);
        break;
    }
    case TToolSettingsFrame::tfFill:
        FFrameFillSettings->paintModeAvailable = options.contains(O::paintModeAvailable);
        FFrameFillSettings->extendedEditModeAvailable = options.contains(O::extendedEditModeAvailable);
        FFrameFillSettings->autoCloseOptionAvailable = options.contains(O::autoCloseOptionAvailable);
        FFrameFillSettings->floodFill = options.contains(O::floodFill);
        FFrameFillSettings->stopOnVisibleLayersOptionAvailable =
            options.contains(O::stopOnVisibleLayersOptionAvailable);
        FFrameFillSettings->updateAllowedControls();
        break;
    default:
        break;
    }
    // Only the Tool tab is refreshed at once; on other tabs the new frame appears when the user
    // returns to Tool.
    if (tabControlOverallEditSwitch->currentIndex() == int(TToolOptionsTab::totTool))
        showSettingsElement(int32_t(TToolOptionsTab::totTool));
}

// An index outside the enum gives nullptr, which makes showSettingsElement do nothing.
QWidget* TDlgToolOptions::elementOfTab(int32_t tab) const {
    switch (TToolOptionsTab(tab)) {
    case TToolOptionsTab::totTool:
        return FActiveToolSettingsElement != nullptr ? FActiveToolSettingsElement
                                                     : panelNoToolOptionsAvailable;
    case TToolOptionsTab::totPaintMode:
        return FFramePaintModeOptions;
    case TToolOptionsTab::totLockGrid:
        return FFrameLockGridSettings;
    case TToolOptionsTab::totSymmetry:
        return FFrameSymmetrySettings;
    case TToolOptionsTab::totControl:
        return FFrameMouseControl;
    case TToolOptionsTab::totPen:
        return FFramePenTabletSettings;
    }
    return nullptr;
}

void TDlgToolOptions::showSettingsElement(int32_t tab) {
    // Skipped while hidden; showEvent calls this again with the current tab.
    if (!isVisible()) return;
    QWidget* element = elementOfTab(tab);
    // Two tools sharing one frame, such as two line tools, leave the shown element in place and
    // only change its flags.
    if (element == nullptr || element == FCurrentSettingsElement) return;
    const bool active = isActiveWindow();
    if (FCurrentSettingsElement != nullptr) {
        // None of the outgoing element's controls keeps the focus.
        if (active && FCurrentSettingsElement->isAncestorOf(QApplication::focusWidget()))
            scrollBox->setFocus(Qt::OtherFocusReason);
        scrollBox->takeWidget();
        // The outgoing element becomes parentless again, owned by the window as all unshown
        // elements are.
        FCurrentSettingsElement->setParent(nullptr);
        FCurrentSettingsElement = nullptr;
    }
    scrollBox->setWidget(element);
    // setParent hides a widget, so an element that was taken out earlier has to be shown
    // explicitly.
    element->show();
    FCurrentSettingsElement = element;
    // The first control gets focus only when this window is already active, so showing a tab never
    // steals focus from another window.
    if (active) focusFirstTabStopControl(element);
}

void TDlgToolOptions::selectTab(int32_t tab) {
    // Out-of-range indexes are ignored, so neither the tab bar nor the element changes.
    if (tab < 0 || tab >= kToolOptionsTabCount) return;
    {
        // The blocker keeps currentChanged from showing the element as well; the explicit call
        // below shows it once, even when the index did not change and no signal would fire.
        const QSignalBlocker block(tabControlOverallEditSwitch);
        tabControlOverallEditSwitch->setCurrentIndex(tab);
    }
    showSettingsElement(tab);
}

void TDlgToolOptions::updateFloatingSelectionPanel() {
    const TProject* project = getCurrentProject();
    const TFloatingPixelDefinition* floating =
        project != nullptr ? project->getFloatingPixelDefinition() : nullptr;
    // Hidden with no project, no floating pixel definition, or one that is not active.
    panelFloatingSelection->setVisible(floating != nullptr && floating->isActive());
}

// ---------------------------------------------------------------------------
// Showing

void TDlgToolOptions::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    // The main menu's item mirrors visibility: checked here, unchecked in hideEvent.
    showMainMenuCheck(true);
    // Elements are not placed while hidden, so the current tab's element is put in now.
    showSettingsElement(tabControlOverallEditSwitch->currentIndex());
}

void TDlgToolOptions::hideEvent(QHideEvent* event) {
    showMainMenuCheck(false);
    TToolingForm::hideEvent(event);
}

void TDlgToolOptions::wheelEvent(QWheelEvent* event) {
    // The window keeps wheel turns over it to itself: the canvas wheel
    // processing leaves windows with a handler of their own alone.
    event->accept();
}

void TDlgToolOptions::showMainMenuCheck(bool checked) {
    if (QWidget* main = TBaseForm::mainForm())
        if (auto* item = main->findChild<QAction*>(QStringLiteral("miShowToolOptions"))) {
            item->setCheckable(true);
            item->setChecked(checked);
        }
}

// ---------------------------------------------------------------------------
// Floating pixels

namespace toolOptionsWindow {

// These four tools work on floating pixels themselves, so the bar's buttons act through them
// rather than on the project.
bool isPixelTransformationTool(TToolIdentifier id) {
    return id == TToolIdentifier::tlFourPointPixelTransformation || id == TToolIdentifier::tlRotatePixels ||
           id == TToolIdentifier::tlScalePixels || id == TToolIdentifier::tlSkewPixels;
}

TToolIdentifier activeToolId() {
    const TToolManager* manager = getToolManager();
    const TCanvasTool* tool = manager != nullptr ? manager->getActiveTool(true) : nullptr;
    return tool != nullptr ? tool->getId() : TToolIdentifier::tlUndefined;
}

} // namespace toolOptionsWindow

using namespace toolOptionsWindow;

void TDlgToolOptions::btnFixateFloatingSelectionClick() {
    // With a pixel transformation tool active, finishing that tool fixates the pixels; otherwise
    // the project's floating pixels are fixated directly.
    if (isPixelTransformationTool(activeToolId())) {
        if (TCanvasTool* tool = getToolManager()->getActiveTool(true)) tool->finish();
        return;
    }
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    const TFloatingPixelDefinition* floating = project->getFloatingPixelDefinition();
    if (floating == nullptr || !floating->isActive()) return;
    // The third argument is true exactly when the floating pixels were not created by a paste.
    TFloatingSelectionUtils::fixate(*project, false, !floating->getCreatedByPaste());
}

void TDlgToolOptions::btnCancelFloatingSelectionClick() {
    // Only the four-point tool is stopped here; the other transformation tools fall through to the
    // project abort.
    if (activeToolId() == TToolIdentifier::tlFourPointPixelTransformation) {
        getToolManager()->stopActiveTool();
        return;
    }
    if (TProject* project = getCurrentProject()) TFloatingSelectionUtils::abort(*project);
}

// ---------------------------------------------------------------------------

void createToolOptionsWindow(QWidget* owner) {
    // Does nothing while a window exists, so repeated calls keep a single instance.
    if (gToolOptionsWindow.isNull()) gToolOptionsWindow = new TDlgToolOptions(owner);
}

void freeToolOptionsWindow() {
    // Deleting a null pointer does nothing, and the QPointer is null afterwards.
    delete gToolOptionsWindow.data();
}

TDlgToolOptions* getToolOptionsWindow() {
    return gToolOptionsWindow.data();
}

} // namespace qv

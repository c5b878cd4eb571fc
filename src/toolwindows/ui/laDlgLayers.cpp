/*
 * Builds and runs the layers tool window: a tabbed window whose first page holds the project's
 * layer list with blend mode, opacity, plane and project switches, a second page for the canvas
 * background, and a warning page that appears only when something needs attention. Commands from
 * buttons, menus and keys all go through executeAction, which first records any pending opacity
 * edit and then calls the layer utilities on the current project. An event handler registered with
 * the application event queue reloads or refreshes the window on layer, selection, project and
 * shortcut events; the window's own updates carry the window as sender, so that handler skips
 * them. Opacity edits change layers at once and are recorded as one combined history step by a
 * one-second timer, or earlier by the next command, selection change, project switch or hiding. A
 * 100 ms single-shot timer gathers many changes into one view redraw.
 */
#include "toolwindows/ui/laDlgLayers.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/apDlgNotification.h"
#include "appframe/ui/apSpinEditTrackBarDecorator.h"
#include "appframe/ui/apUiUtils.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/laDlgLayerRenderOptions.h"
#include "colourui/ui/apDlgBasicColorPalette.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/layers/hiLayerOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerProcessing.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apStencil.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apBlendModes.h"
#include "pixeldata/apColorBlending.h"
#include "pixeldata/apFrame.h"
#include "platform/ui/apVirtualKeyMap.h"
#include "projectfile/prProjectManager.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"
#include "toolwindows/ui/laDlgLightTableSettings.h"
#include "toolwindows/ui/laFrameLayerList.h"

namespace qv {

namespace {

using TLT = TProjectLayer::TLayerType;
using UE = TUiUpdateElements;

// Everything a change of the active layer can affect: selectedLayerChanged sends the whole set,
// while layerSettingsChanged sends it without ueLayers and ueLayerSelection.
const TUiUpdateElementsSet kLayerChangeUiUpdateElements{
    UE::ueActiveFramePixelDisplay, UE::ueForegroundColorSelector,
    UE::ueBackgroundColorSelector, UE::ueLayers,
    UE::ueLayerSelection,          UE::ueColorPalettes};
// Sent with ueQuickSigns and ueLayers added after the global palette is switched on, since
// reducing colours can change the frames and their palettes.
const TUiUpdateElementsSet kFrameChangeUiUpdateElements{UE::ueActiveFramePixelDisplay,
                                                        UE::ueAnimationSettings, UE::ueColorPalettes};
// Sent after the stencil is switched on or off so canvas overlays and the pixel selection display
// redraw.
const TUiUpdateElementsSet kSelectionDisplayElements{UE::ueCanvasOverlaysChanged, UE::uePixelSelectionChanged,
                                                     UE::ueEnablePixelSelectionDisplay};

// The blend modes in the list's order after normal blending; an empty name
// is a separator.
constexpr const char* kLayersBlendModeOrder[] = {"",
                                                 "darken",
                                                 "multiply",
                                                 "colorBurn",
                                                 "linearBurn",
                                                 "",
                                                 "brighten",
                                                 "screen",
                                                 "colorDodge",
                                                 "add",
                                                 "",
                                                 "overlay",
                                                 "softLight",
                                                 "hardLight",
                                                 "vividLight",
                                                 "pinLight",
                                                 "linearLight",
                                                 "hardMix",
                                                 "",
                                                 "subtract",
                                                 "subtractAndHalf",
                                                 "divide",
                                                 "average",
                                                 "",
                                                 "difference",
                                                 "exclusion",
                                                 "",
                                                 "hue",
                                                 "saturation",
                                                 "color",
                                                 "luminance"};

// The eleven window commands whose keys come from the shortcut list.
struct TLayersShortcutName {
    // Key used both in FActions (the menu entry to relabel) and in FShortcuts (the key to match).
    const char* action;
    // Name looked up in the active shortcut set; several use menu item names rather than shortCut
    // names.
    const char* shortcut;
};
// Every action named here is also created by addLayerAction in buildMenus, so updateShortcuts
// finds a menu entry for each one and can append its key text.
constexpr TLayersShortcutName kLayersShortcutNames[] = {
    {"actionSelectAllLayers", "shortCutSelectAllLayers"},
    {"actionSelectCurrentLayerOnly", "shortCutSelectCurrentLayerOnly"},
    {"actionSelectVisibleLayers", "shortCutSelectVisibleLayers"},
    {"actionSelectLockedLayers", "shortCutSelectLockedLayers"},
    {"actionInvertLayerSelection", "shortCutInvertLayerSelection"},
    {"actionDeleteLayer", "shortCutDeleteLayer"},
    {"actionDuplicateLayer", "miDuplicateLayer"},
    {"actionMergeDown", "miMergeLayerDown"},
    {"actionMergeSelected", "miMergeSelectedLayers"},
    {"actionGroupSelected", "shortCutGroupSelectedLayers"},
    {"actionUngroupSelected", "shortCutUngroupSelectedLayers"},
};

// Flat tool button with a 22 by 22 minimum; checkable buttons keep the pressed look as their on
// state, which updateProjectSwitches and updatePlaneControls set from the project.
QToolButton* makeLayersButton(QWidget* parent, const char* name, const QString& text, const QString& hint,
                              bool checkable) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setMinimumSize(22, 22);
    return button;
}

// Translated text for a STRING_CONST key, turned into a QString for tool tips and warnings.
QString layersText(const char* key) {
    return QString::fromStdString(getText(key));
}

// A message box through the program's pop-up handler; the modal result.
int32_t layersMessage(const char* key, TMsgDlgType type, TMsgDlgButtons buttons) {
    TAppEventQueue* queue = getAppEventQueue();
    // Without an event queue no box is shown and 0 is returned; 0 never equals
    // kLayersModalResultYes, so a confirmation then counts as declined.
    if (queue == nullptr) return 0;
    TMessagePopupEvent box(getText(key), type, buttons);
    queue->process(&box, false);
    return box.getMsgDlgResult();
}

// The modal result of a message box's Yes button.
constexpr int32_t kLayersModalResultYes = 6;

// Owned by the main window it belongs to (the toolkit frees it with that
// window), or freed at the end of the program's run.
QPointer<TDlgLayers> gLayersWindow;

} // namespace

// ---------------------------------------------------------------------------
// Event handler

bool TDlgLayersAppEventHandler::canProcess(const TAppEvent& event) {
    // UI updates are accepted only when they share at least one element with the wanted set,
    // tested through the set intersection operator.
    if (const auto* update = dynamic_cast<const TUiUpdateEvent*>(&event)) {
        // Updates this window sends itself (sendUiUpdate passes this as sender) are skipped, so
        // its own notifications never reload it.
        if (update->getSender() == &FDlgLayers) return false;
        const TUiUpdateElementsSet wanted{UE::ueQuickSigns,    UE::uePixelSelectionChanged,
                                          UE::ueLayers,        UE::ueLayerSelection,
                                          UE::ueColorPalettes, UE::ueAllProjectElements};
        return !(update->getElements() * wanted).isEmpty();
    }
    // Project events matter only when the current project was switched, which calls for a full
    // reload.
    if (const auto* project = dynamic_cast<const TProjectEvent*>(&event))
        return project->getElements().contains(TProjectEventElements::peProjectChanged);
    // Any layer modification or shortcut definition change is always handled.
    return dynamic_cast<const TLayerModificationEvent*>(&event) != nullptr ||
           dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event) != nullptr;
}

void TDlgLayersAppEventHandler::process(TAppEvent& event) {
    if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
        const TUiUpdateElementsSet elements = update->getElements();
        // A layer or whole-project change reloads everything; the list scrolls to the active layer
        // unless ueLayersNoFocus also came with the update.
        if (elements.contains(UE::ueLayers) || elements.contains(UE::ueAllProjectElements)) {
            FDlgLayers.loadDataFromProject(getCurrentProject(), !elements.contains(UE::ueLayersNoFocus));
        } else if (elements.contains(UE::ueLayerSelection) && FDlgLayers.getProject() != nullptr) {
            FDlgLayers.selectedLayerChanged(FDlgLayers.getProject()->getLayerStack().getActiveLayer());
            FDlgLayers.getLayerList()->scrollToActiveLayer();
        }
        // Quick signs, pixel selection and palette changes can all flip the stencil, palette,
        // alpha and spare frame switches, so these are redrawn from the project.
        if (elements.contains(UE::ueQuickSigns) || elements.contains(UE::uePixelSelectionChanged))
            FDlgLayers.updateProjectSwitches();
        if (elements.contains(UE::ueColorPalettes)) FDlgLayers.updateProjectSwitches();
        return;
    }
    if (dynamic_cast<TProjectEvent*>(&event) != nullptr) {
        FDlgLayers.loadDataFromProject(getCurrentProject(), true);
        return;
    }
    // Without a project there is no list to refresh.
    if (auto* modification = dynamic_cast<TLayerModificationEvent*>(&event)) {
        if (FDlgLayers.getProject() == nullptr) return;
        // A plain modification only repaints the existing rows; any other kind (the layer set
        // changed) rebuilds the list.
        if (modification->getModificationType() == TLayerModificationType::lmModified)
            FDlgLayers.getLayerList()->updateEntryVisualizations();
        else
            FDlgLayers.getLayerList()->redrawList();
        // The active layer's blend mode and opacity are shown again because the modification may
        // have changed them.
        const TProjectLayer* active = FDlgLayers.getProject()->getLayerStack().getActiveLayer();
        FDlgLayers.showLayerBlendMode(active);
        FDlgLayers.showLayerOpacity(active);
        FDlgLayers.updateWarnings();
        return;
    }
    if (dynamic_cast<TShortCutDefinitionUpdateEvent*>(&event) != nullptr) FDlgLayers.updateShortcuts();
}

// ---------------------------------------------------------------------------
// The window

TDlgLayers::TDlgLayers(QWidget* owner) : TToolingForm(owner, TFormBorderStyle::bsSizeToolWin) {
    // The widgets must exist before the menus, and the menus before updateShortcuts, which looks
    // the actions up by name.
    setObjectName(QStringLiteral("DlgLayers"));
    setCaption(QStringLiteral("Layers"));
    auto* root = new QVBoxLayout(clientArea());
    root->setContentsMargins(2, 2, 2, 2);
    pageControl = new QTabWidget(clientArea());
    pageControl->setObjectName(QStringLiteral("pageControl"));
    root->addWidget(pageControl);
    buildLayersPage();
    buildBackgroundPage();
    buildWarningPage();
    buildMenus();

    // Single-shot: each start restarts the 100 ms wait, so ten quick opacity steps 50 ms apart
    // give one redraw 100 ms after the last.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(100);
    UpdateTimer->setSingleShot(true);
    // Redraws every view of the drawing framework, only while a project is loaded.
    connect(UpdateTimer, &QTimer::timeout, this, [this] {
        if (FProject != nullptr)
            if (TDrawingFramework* framework = getDrawingFramework())
                framework->updateViews(TViewUpdateMode::vumAll);
    });
    // Single-shot timer that ends an opacity edit one second after its last change.
    timerFinalizeOpacityChange = new QTimer(this);
    timerFinalizeOpacityChange->setObjectName(QStringLiteral("timerFinalizeOpacityChange"));
    timerFinalizeOpacityChange->setInterval(1000);
    timerFinalizeOpacityChange->setSingleShot(true);
    // The edit's step is made a second after its last change. The next
    // change starts a new edit from the values it finds, so a step undone
    // meanwhile is never recorded again from an old start.
    connect(timerFinalizeOpacityChange, &QTimer::timeout, this, [this] { commitOpacityChange(); });

    allowPin(true);
    loadPinnedState();
    resize(330, 420);
    // The handler is owned by the queue; only a raw pointer is kept so the destructor can remove
    // it.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TDlgLayersAppEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    // Shortcuts and the empty state are loaded last because loadDataFromProject may call
    // commitOpacityChange, which needs the timers made above.
    updateShortcuts();
    loadDataFromProject(nullptr, false);
}

TDlgLayers::~TDlgLayers() {
    // The handler holds a reference to this window, so it is taken off the queue before the window
    // goes away.
    if (FEventHandler != nullptr)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
    // Undoes the attachSpinEditTrackBar made on showing, in case the window is destroyed while
    // visible.
    detachSpinEditTrackBar(spinEditOpacity);
}

void TDlgLayers::buildLayersPage() {
    tabSheetLayers = new QWidget;
    tabSheetLayers->setObjectName(QStringLiteral("tabSheetLayers"));
    auto* page = new QVBoxLayout(tabSheetLayers);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);
    auto* upper = new QHBoxLayout;
    upper->setSpacing(2);
    comboBoxBlendMode = new QComboBox(tabSheetLayers);
    comboBoxBlendMode->setObjectName(QStringLiteral("comboBoxBlendMode"));
    comboBoxBlendMode->setMaxVisibleItems(50);
    comboBoxBlendMode->addItem(QStringLiteral("Normal"));
    // The filter restores the shown blend mode when the list loses focus (see eventFilter).
    comboBoxBlendMode->installEventFilter(this);
    upper->addWidget(comboBoxBlendMode, 1);
    spinEditOpacity = new QSpinBox(tabSheetLayers);
    spinEditOpacity->setObjectName(QStringLiteral("spinEditOpacity"));
    // Negative values may be typed; they are set back to 0.
    spinEditOpacity->setRange(-100, 100);
    spinEditOpacity->setValue(100);
    spinEditOpacity->setToolTip(QStringLiteral("Opacity of the selected layers"));
    spinEditOpacity->installEventFilter(this);
    upper->addWidget(spinEditOpacity);
    // Opens a palette entry picker that sets one transparent colour for every layer
    // (btnLayerTransparencyClick).
    btnLayerTransparency = makeLayersButton(tabSheetLayers, "btnLayerTransparency", QStringLiteral("Tr"),
                                            QStringLiteral("Transparent color of all layers"), false);
    upper->addWidget(btnLayerTransparency);
    upper->addStretch(0);
    btnAlphaPlane =
        makeLayersButton(tabSheetLayers, "btnAlphaPlane", QStringLiteral("\u03B1"), QString(), true);
    btnStencil = makeLayersButton(tabSheetLayers, "btnStencil", QStringLiteral("St"), QString(), true);
    btnSpareFrame = makeLayersButton(tabSheetLayers, "btnSpareFrame", QStringLiteral("Sp"), QString(), true);
    btnGlobalPalette =
        makeLayersButton(tabSheetLayers, "btnGlobalPalette", QStringLiteral("GP"), QString(), true);
    for (QToolButton* button : {btnAlphaPlane, btnStencil, btnSpareFrame, btnGlobalPalette})
        upper->addWidget(button);
    page->addLayout(upper);

    // The layer list fills the remaining height (stretch 1) between the upper and lower button
    // rows.
    panelLayerList = new QWidget(tabSheetLayers);
    panelLayerList->setObjectName(QStringLiteral("panelLayerList"));
    auto* listLayout = new QVBoxLayout(panelLayerList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    FFrameLayerList = new TFrameLayerList(panelLayerList);
    listLayout->addWidget(FFrameLayerList);
    page->addWidget(panelLayerList, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    BtnAddLayer = makeLayersButton(tabSheetLayers, "BtnAddLayer", QStringLiteral("+"),
                                   QStringLiteral("New animation layer"), false);
    btnAddImageLayer = makeLayersButton(tabSheetLayers, "btnAddImageLayer", QStringLiteral("+\u25BE"),
                                        QStringLiteral("New layer by type"), false);
    btnDeleteLayer = makeLayersButton(tabSheetLayers, "btnDeleteLayer", QStringLiteral("\u2212"),
                                      QStringLiteral("Delete"), false);
    BtnEdit = makeLayersButton(tabSheetLayers, "BtnEdit", QStringLiteral("\u270E"),
                               QStringLiteral("Settings of the active layer"), false);
    BtnLightTableSettings = makeLayersButton(tabSheetLayers, "BtnLightTableSettings", QStringLiteral("LT"),
                                             QStringLiteral("Light table settings"), false);
    btnColorPlaneVisibility = makeLayersButton(tabSheetLayers, "btnColorPlaneVisibility", QStringLiteral("C"),
                                               QStringLiteral("Color plane visible"), true);
    btnAlphaPlaneVisibility = makeLayersButton(tabSheetLayers, "btnAlphaPlaneVisibility", QStringLiteral("A"),
                                               QStringLiteral("Alpha plane visible"), true);
    // Its three entries map by position to the stack's plane edit mode (see updatePlaneControls).
    ComboBoxLayerEditSelect = new QComboBox(tabSheetLayers);
    ComboBoxLayerEditSelect->setObjectName(QStringLiteral("ComboBoxLayerEditSelect"));
    ComboBoxLayerEditSelect->addItems(
        {QStringLiteral("Color and alpha"), QStringLiteral("Color only"), QStringLiteral("Alpha only")});
    for (QWidget* widget : std::initializer_list<QWidget*>{
             BtnAddLayer, btnAddImageLayer, btnDeleteLayer, BtnEdit, BtnLightTableSettings,
             btnColorPlaneVisibility, btnAlphaPlaneVisibility, ComboBoxLayerEditSelect})
        bottom->addWidget(widget);
    bottom->addStretch(1);
    page->addLayout(bottom);
    pageControl->addTab(tabSheetLayers, QStringLiteral("Layers"));

    // activated fires only on a user choice, so the setCurrentIndex calls in showLayerBlendMode
    // never start an edit.
    connect(comboBoxBlendMode, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { comboBoxBlendModeChange(index); });
    // valueChanged also fires on programmatic setValue; FUpdatingControls keeps those calls from
    // being taken as user edits.
    connect(spinEditOpacity, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (!FUpdatingControls) spinEditOpacityChange(value);
    });
    connect(btnLayerTransparency, &QToolButton::clicked, this, [this] { btnLayerTransparencyClick(); });
    // After the alpha channel is toggled the plane buttons and edit mode list are shown or hidden
    // again through a reload.
    connect(btnAlphaPlane, &QToolButton::clicked, this, [this] {
        if (FProject == nullptr) return;
        toggleAlphaChannel(*FProject);
        updateProjectSwitches();
        updatePlaneControls();
        loadDataFromProject(FProject, false);
    });
    connect(btnStencil, &QToolButton::clicked, this, [this] { btnStencilClick(); });
    // The first press stores the active frame as spare frame; once one exists each press swaps it
    // with the active frame.
    connect(btnSpareFrame, &QToolButton::clicked, this, [this] {
        if (FProject == nullptr) return;
        if (FProject->isSpareFrameEnabled())
            swapActiveFrameWithSpareFrame(*FProject);
        else
            storeActiveFrameInSpareFrame(*FProject);
        updateProjectSwitches();
    });
    connect(btnGlobalPalette, &QToolButton::clicked, this, [this] { btnGlobalPaletteClick(); });
    connect(BtnAddLayer, &QToolButton::clicked, this, [this] { executeAction("actionNewAnimationLayer"); });
    // Drops the type menu just below the button.
    connect(btnAddImageLayer, &QToolButton::clicked, this, [this] {
        popupMenuNewLayer->popup(btnAddImageLayer->mapToGlobal(QPoint(0, btnAddImageLayer->height())));
    });
    connect(btnDeleteLayer, &QToolButton::clicked, this, [this] { executeAction("actionDeleteLayer"); });
    connect(BtnEdit, &QToolButton::clicked, this, [this] { executeAction("actionEditLayer"); });
    connect(BtnLightTableSettings, &QToolButton::clicked, this, [this] { openLightTableSettings(); });
    // 1 stands for the colour plane, 2 for the alpha plane (see btnPlaneVisibilityClick).
    connect(btnColorPlaneVisibility, &QToolButton::clicked, this, [this] { btnPlaneVisibilityClick(1); });
    connect(btnAlphaPlaneVisibility, &QToolButton::clicked, this, [this] { btnPlaneVisibilityClick(2); });
    connect(ComboBoxLayerEditSelect, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { comboBoxLayerEditSelectChange(index); });
}

void TDlgLayers::buildBackgroundPage() {
    tabSheetBackgroundSettings = new QWidget;
    tabSheetBackgroundSettings->setObjectName(QStringLiteral("tabSheetBackgroundSettings"));
    auto* page = new QVBoxLayout(tabSheetBackgroundSettings);
    RadioButtonBackgroundPattern =
        new QRadioButton(QStringLiteral("Transparency pattern"), tabSheetBackgroundSettings);
    RadioButtonBackgroundPattern->setObjectName(QStringLiteral("RadioButtonBackgroundPattern"));
    RadioButtonBackgroundPattern->setChecked(true);
    RadioButtonBackgroundColor = new QRadioButton(QStringLiteral("Color"), tabSheetBackgroundSettings);
    RadioButtonBackgroundColor->setObjectName(QStringLiteral("RadioButtonBackgroundColor"));
    labelBackgroundColor = new QLabel(tabSheetBackgroundSettings);
    labelBackgroundColor->setObjectName(QStringLiteral("labelBackgroundColor"));
    RadioButtonBackgroundColorIndex =
        new QRadioButton(QStringLiteral("Palette index"), tabSheetBackgroundSettings);
    RadioButtonBackgroundColorIndex->setObjectName(QStringLiteral("RadioButtonBackgroundColorIndex"));
    labelBackgroundColorIndex = new QLabel(tabSheetBackgroundSettings);
    labelBackgroundColorIndex->setObjectName(QStringLiteral("labelBackgroundColorIndex"));
    // Colour swatches are plain frames; clicks reach them only through this window's eventFilter,
    // which opens the matching picker.
    auto makeSwatch = [this](const char* name, const char* hint) {
        auto* swatch = new QFrame(tabSheetBackgroundSettings);
        swatch->setObjectName(QString::fromLatin1(name));
        swatch->setFixedSize(24, 16);
        swatch->setFrameShape(QFrame::Box);
        swatch->setAutoFillBackground(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(QString::fromLatin1(hint));
        swatch->installEventFilter(this);
        return swatch;
    };
    ShapeBackgroundColor = makeSwatch("ShapeBackgroundColor", "Click to choose the background colour");
    ShapeBackgroundColorIndex =
        makeSwatch("ShapeBackgroundColorIndex", "Click to choose the background's palette entry");
    page->addWidget(RadioButtonBackgroundPattern);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(RadioButtonBackgroundColor);
    colorRow->addWidget(ShapeBackgroundColor);
    colorRow->addWidget(labelBackgroundColor, 1);
    page->addLayout(colorRow);
    auto* indexRow = new QHBoxLayout;
    indexRow->addWidget(RadioButtonBackgroundColorIndex);
    indexRow->addWidget(ShapeBackgroundColorIndex);
    indexRow->addWidget(labelBackgroundColorIndex, 1);
    page->addLayout(indexRow);
    page->addStretch(1);
    pageControl->addTab(tabSheetBackgroundSettings, QStringLiteral("Background"));
    // Each radio button writes its mode straight into the layer stack: 0 pattern, 1 colour, 2
    // palette index.
    connect(RadioButtonBackgroundPattern, &QRadioButton::clicked, this, [this] { backgroundModeClicked(0); });
    connect(RadioButtonBackgroundColor, &QRadioButton::clicked, this, [this] { backgroundModeClicked(1); });
    connect(RadioButtonBackgroundColorIndex, &QRadioButton::clicked, this,
            [this] { backgroundModeClicked(2); });
}

void TDlgLayers::buildWarningPage() {
    tabSheetWarning = new QWidget;
    tabSheetWarning->setObjectName(QStringLiteral("tabSheetWarning"));
    auto* page = new QVBoxLayout(tabSheetWarning);
    labelWarnings = new QLabel(tabSheetWarning);
    labelWarnings->setObjectName(QStringLiteral("labelWarnings"));
    labelWarnings->setWordWrap(true);
    labelWarnings->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    labelWarnings->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    BtnLoadProjects = new QPushButton(QStringLiteral("Load projects"), tabSheetWarning);
    BtnLoadProjects->setObjectName(QStringLiteral("BtnLoadProjects"));
    // Shown only while updateWarnings finds unloaded layer projects.
    BtnLoadProjects->hide();
    page->addWidget(labelWarnings, 1);
    page->addWidget(BtnLoadProjects);
    // Loads the layer projects that are missing, then redraws the list, the warnings and the
    // views.
    connect(BtnLoadProjects, &QPushButton::clicked, this, [this] {
        if (FProject == nullptr) return;
        if (TProjectManager* manager = getProjectManager()) manager->loadAdditionalLayerProjects(*FProject);
        FFrameLayerList->redrawList();
        updateWarnings();
        UpdateTimer->start();
    });
}

// Creates a menu entry whose trigger runs the command of the same name and registers it in
// FActions, so findAction and updateShortcuts can reach it; the name is copied into the lambda, so
// the caller's string need not outlive the call.
QAction* TDlgLayers::addLayerAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    const std::string command = name;
    connect(action, &QAction::triggered, this, [this, command] { executeAction(command); });
    FActions[command] = action;
    return action;
}

void TDlgLayers::buildMenus() {
    popupMenuLayerEntries = new QMenu(this);
    popupMenuLayerEntries->setObjectName(QStringLiteral("popupMenuLayerEntries"));
    QMenu* newMenu = popupMenuLayerEntries->addMenu(QStringLiteral("New"));
    addLayerAction(newMenu, "actionNewAnimationLayer", QStringLiteral("Animation layer"));
    addLayerAction(newMenu, "actionNewImageLayer", QStringLiteral("Still-image layer"));
    addLayerAction(newMenu, "actionNewLayerGroup", QStringLiteral("Group"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionEditLayer", QStringLiteral("Edit..."));
    addLayerAction(popupMenuLayerEntries, "actionDeleteLayer", QStringLiteral("Delete"));
    addLayerAction(popupMenuLayerEntries, "actionDuplicateLayer", QStringLiteral("Duplicate"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionGroupSelected", QStringLiteral("Group"));
    addLayerAction(popupMenuLayerEntries, "actionUngroupSelected", QStringLiteral("Ungroup"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionSelectAllLayers", QStringLiteral("Select all"));
    addLayerAction(popupMenuLayerEntries, "actionSelectCurrentLayerOnly",
                   QStringLiteral("Select current layer only"));
    addLayerAction(popupMenuLayerEntries, "actionSelectVisibleLayers",
                   QStringLiteral("Select visible layers"));
    addLayerAction(popupMenuLayerEntries, "actionSelectLockedLayers", QStringLiteral("Select locked layers"));
    addLayerAction(popupMenuLayerEntries, "actionInvertLayerSelection", QStringLiteral("Invert selection"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionEditEffectSettings", QStringLiteral("Effects..."));
    addLayerAction(popupMenuLayerEntries, "actionFlattenEffects", QStringLiteral("Flatten effects"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionMergeDown", QStringLiteral("Merge with layer below"));
    addLayerAction(popupMenuLayerEntries, "actionMergeSelected", QStringLiteral("Merge selected layers"));
    popupMenuLayerEntries->addSeparator();
    addLayerAction(popupMenuLayerEntries, "actionTurnIntoAnimation",
                   QStringLiteral("Turn into animation layer"));
    addLayerAction(popupMenuLayerEntries, "actionTurnIntoImage",
                   QStringLiteral("Turn into still-image layer"));
    // Enables the entries that depend on the active layer each time the menu opens.
    connect(popupMenuLayerEntries, &QMenu::aboutToShow, this, [this] { popupMenuLayerEntriesPopup(); });

    popupMenuNewLayer = new QMenu(this);
    popupMenuNewLayer->setObjectName(QStringLiteral("popupMenuNewLayer"));
    // Entries of the type menu carry mi names of their own but run the same three commands as the
    // New submenu; they are not put in FActions.
    for (const auto& [name, caption] :
         {std::pair{"miNewLayerTypeAnimation", "Animation layer"},
          std::pair{"miNewLayerTypeImage", "Still-image layer"}, std::pair{"miNewLayerTypeGroup", "Group"}}) {
        QAction* action = popupMenuNewLayer->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        const std::string command = std::string(name) == "miNewLayerTypeAnimation" ? "actionNewAnimationLayer"
                                    : std::string(name) == "miNewLayerTypeImage"   ? "actionNewImageLayer"
                                                                                   : "actionNewLayerGroup";
        connect(action, &QAction::triggered, this, [this, command] { executeAction(command); });
    }
    // Shares the enable logic, though only entries of popupMenuLayerEntries are touched.
    connect(popupMenuNewLayer, &QMenu::aboutToShow, this, [this] { popupMenuLayerEntriesPopup(); });
}

// nullptr when no entry of that name was made by addLayerAction.
QAction* TDlgLayers::findAction(const std::string& name) const {
    auto found = FActions.find(name);
    return found == FActions.end() ? nullptr : found->second;
}

// Merge down needs frames in both the active layer and the one after it in the stack, so a group
// on either side disables it; effect settings need a layer that supports effects, and each
// turn-into entry needs the opposite layer type.
void TDlgLayers::popupMenuLayerEntriesPopup() {
    const TProjectLayer* active = FProject != nullptr ? FProject->getLayerStack().getActiveLayer() : nullptr;
    const TProjectLayer* below = active != nullptr ? FProject->getLayerStack().getNextLayer(active) : nullptr;
    const bool mergeDown = active != nullptr && active->hasFrames() && below != nullptr && below->hasFrames();
    findAction("actionMergeDown")->setEnabled(mergeDown);
    findAction("actionEditEffectSettings")->setEnabled(active != nullptr && active->supportsEffects());
    findAction("actionTurnIntoAnimation")
        ->setEnabled(active != nullptr && active->getLayerType() == TLT::ltSingleFrame);
    findAction("actionTurnIntoImage")
        ->setEnabled(active != nullptr && active->getLayerType() == TLT::ltMultiFrame);
}

// Single entry for menu, button and key commands; unknown names do nothing beyond committing a
// pending opacity edit, and nothing happens without a project.
void TDlgLayers::executeAction(const std::string& name) {
    if (FProject == nullptr) return;
    TProject& project = *FProject;
    TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* active = stack.getActiveLayer();
    // A running opacity edit is recorded first, so its step lands in history before the step this
    // command adds.
    commitOpacityChange();
    if (name == "actionNewAnimationLayer") {
        TLayerUtils::addLayer(project, TLT::ltMultiFrame);
    } else if (name == "actionNewImageLayer") {
        TLayerUtils::addLayer(project, TLT::ltSingleFrame);
    } else if (name == "actionNewLayerGroup") {
        TLayerUtils::addLayer(project, TLT::ltGroup);
    } else if (name == "actionDuplicateLayer") {
        TLayerUtils::duplicateSelectedLayers(project, false);
    } else if (name == "actionDeleteLayer") {
        TLayerUtils::deleteSelectedLayers(project);
    } else if (name == "actionEditLayer") {
        TLayerUtils::editLayerSettings(project, active);
    } else if (name == "actionGroupSelected") {
        TLayerUtils::groupSelectedLayers(project);
    } else if (name == "actionUngroupSelected") {
        TLayerUtils::ungroupSelectedLayers(project);
        if (FProject != nullptr) FFrameLayerList->redrawList();
        sendUiUpdate({UE::ueActiveFramePixelDisplay});
    } else if (name == "actionSelectAllLayers") {
        // The selection commands change only which layers are marked, so the rows are repainted
        // rather than rebuilt.
        stack.selectAll();
        FFrameLayerList->updateEntryVisualizations();
    } else if (name == "actionSelectCurrentLayerOnly") {
        // selectNone leaves just the active layer selected, which is what the current-layer-only
        // command needs.
        stack.selectNone();
        FFrameLayerList->updateEntryVisualizations();
    } else if (name == "actionSelectVisibleLayers") {
        stack.selectVisible();
        FFrameLayerList->updateEntryVisualizations();
    } else if (name == "actionSelectLockedLayers") {
        stack.selectLocked();
        FFrameLayerList->updateEntryVisualizations();
    } else if (name == "actionInvertLayerSelection") {
        stack.invertSelection();
        FFrameLayerList->updateEntryVisualizations();
    } else if (name == "actionEditEffectSettings") {
        actionEditEffectSettings();
    } else if (name == "actionFlattenEffects") {
        actionFlattenEffects();
    } else if (name == "actionMergeDown") {
        // The same frames test as popupMenuLayerEntriesPopup, repeated because the command can
        // also come from a key.
        const TProjectLayer* below = active != nullptr ? stack.getNextLayer(active) : nullptr;
        if (active != nullptr && active->hasFrames() && below != nullptr && below->hasFrames())
            TLayerUtils::mergeDown(project, active);
    } else if (name == "actionMergeSelected") {
        TLayerUtils::mergeSelected(project);
    } else if (name == "actionTurnIntoAnimation") {
        actionTurnInto(false);
    } else if (name == "actionTurnIntoImage") {
        actionTurnInto(true);
    }
}

// true turns an animation layer into a still image, false turns a still image into an animation
// layer; a layer of any other type, or of the other type than asked, is left as it is.
void TDlgLayers::actionTurnInto(bool image) {
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    if (layer == nullptr) return;
    if (image) {
        if (layer->getLayerType() != TLT::ltMultiFrame) return;
        // At least one animation layer must remain, so the last one cannot become a still image.
        if (FProject->getLayerStack().getNumberOfAnimationLayers() == 1) {
            layersMessage("STRING_CONST.layers.error.canNotTurnLastAnimationLayerIntoImage",
                          TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return;
        }
    } else if (layer->getLayerType() != TLT::ltSingleFrame) {
        return;
    }
    TLayerUtils::toggleImageAnimationLayerType(*FProject, layer);
    layerSettingsChanged(layer);
    if (TFrameLayerListEntry* row = FFrameLayerList->getActiveLayer()) row->updateVisualization();
}

// Only layers that support effects open the effect editor; the list is rebuilt afterwards through
// layerSettingsChanged(nullptr).
void TDlgLayers::actionEditEffectSettings() {
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->supportsEffects()) return;
    TLayerUtils::editLayerEffects(*FProject, layer);
    // nullptr makes layerSettingsChanged rebuild the whole list and skip showing one layer's mode
    // and opacity.
    layerSettingsChanged(nullptr);
}

// Bakes the active layer's effects into its pixels and then clears the effect stack, both as one
// history step.
void TDlgLayers::actionFlattenEffects() {
    TProjectLayer* layer = FProject->getLayerStack().getActiveLayer();
    if (layer == nullptr || !layer->supportsEffects()) return;
    const TProjectPartFactories& factories = getProjectPartFactories();
    // Refused while the tile map engine runs in sync mode; the sync test is optional in the
    // factories and is skipped when not set.
    if (FProject->getTileMapEngine() != nullptr && factories.isTileMapEngineInSyncMode != nullptr &&
        factories.isTileMapEngineInSyncMode(*FProject->getTileMapEngine())) {
        layersMessage("STRING_CONST.tileMapping.error.syncModeNeedsToBeOff", TMsgDlgType::mtError,
                      {TMsgDlgBtn::mbOK});
        return;
    }
    // Any running tool is stopped first so its unfinished state does not mix with the merge.
    TProcessingUtil::cancelAnyTooling(FProject, false, false, false);
    TOperationHistory& history = FProject->getOperationHistory();
    // Count and position taken before the merge show afterwards whether mergeEffects added a step.
    const int32_t countBefore = history.getCount();
    const int32_t positionBefore = history.getPosition();
    TProjectLayerProcessing(FProject).mergeEffects(layer);
    // The effects go only when the merge made its step (the flattening
    // options were not cancelled); their removal joins that step.
    if (history.getCount() == countBefore && history.getPosition() == positionBefore) return;
    // The settings step is stored while the layer still has its effects, so that state is what
    // history keeps for the layer.
    auto settings =
        std::make_unique<TLayerOperation>(&history, "", layer, TLayerOperationType::lotChangeSettings);
    if (!settings->store()) return;
    // The active frame is backed up before the effect stack changes.
    FProject->backupActiveFrameData();
    layer->getEffectStack()->removeAllEffects();
    history.append(std::move(settings));
    // Joins the settings step to the merge step just added, so one undo brings back both pixels
    // and effects.
    history.mergeLastOperation();
    layerSettingsChanged(layer);
    if (TFrameLayerListEntry* row = FFrameLayerList->getActiveLayer()) row->updateVisualization();
}

// Shows the given project or, with nullptr, empties and disables the window; focusActiveLayer
// scrolls the list to the active layer at the end.
void TDlgLayers::loadDataFromProject(TProject* project, bool focusActiveLayer) {
    // A switch to another project first records the old project's running opacity edit while
    // FProject still points to it.
    if (project != FProject) commitOpacityChange();
    // Held true while controls are filled so that setting the opacity box never starts an edit.
    FUpdatingControls = true;
    if (project == nullptr) {
        FProject = nullptr;
        FFrameLayerList->initialize(nullptr);
        pageControl->setTabVisible(pageControl->indexOf(tabSheetWarning), false);
        FUpdatingControls = false;
        setEnabled(false);
        return;
    }
    setEnabled(true);
    FProject = project;
    // Callbacks are set on every load; they call back into this window for settings changes,
    // selection changes, redraws and effect editing.
    FFrameLayerList->setOnLayerSettingsChangedCallback(
        [this](TProjectLayer* layer) { layerSettingsChanged(layer); });
    FFrameLayerList->setOnSelectedLayerChangedCallback(
        [this](TProjectLayer* layer) { selectedLayerChanged(layer); });
    FFrameLayerList->setOnRenderingRequiredCallback([this] { UpdateTimer->start(); });
    FFrameLayerList->setOnEditEffectsCallback(
        [](TProject& owner, TProjectLayer& layer) { return TLayerUtils::editLayerEffects(owner, &layer); });
    FFrameLayerList->setPopupMenu(popupMenuLayerEntries);
    FFrameLayerList->initialize(project);
    FFrameLayerList->redrawList();
    updateWarnings();
    TProjectLayerStack& stack = project->getLayerStack();
    showBackgroundColors();
    // Any mode other than colour or palette index shows the transparency pattern choice.
    switch (stack.backGroundMode) {
    case TLayerBackgroundMode::lbmColor:
        RadioButtonBackgroundColor->setChecked(true);
        break;
    case TLayerBackgroundMode::lbmPaletteIndex:
        RadioButtonBackgroundColorIndex->setChecked(true);
        break;
    default:
        RadioButtonBackgroundPattern->setChecked(true);
        break;
    }
    // Plane visibility buttons and the edit mode list only make sense with an alpha channel, so
    // they are hidden without one.
    const bool alpha = project->isAlphaEnabled();
    btnAlphaPlaneVisibility->setVisible(alpha);
    ComboBoxLayerEditSelect->setVisible(alpha);
    btnColorPlaneVisibility->setVisible(alpha);
    updatePlaneControls();
    updateProjectSwitches();
    showLayerBlendMode(stack.getActiveLayer());
    showLayerOpacity(stack.getActiveLayer());
    FUpdatingControls = false;
    if (focusActiveLayer) FFrameLayerList->scrollToActiveLayer();
}

// Rebuilds the key table of the eleven actions and appends each assigned key to its menu text; a
// missing shortcut maps to 0, which keyPressEvent never matches.
void TDlgLayers::updateShortcuts() {
    FShortcuts.clear();
    try {
        const TKeyboardShortcuts& shortcuts = activeShortcuts();
        for (const TLayersShortcutName& entry : kLayersShortcutNames) {
            const TKeyboardShortcut found = shortcuts.findByName(entry.shortcut);
            FShortcuts[entry.action] = found.index >= 0 ? found.shortCut : 0;
            // Only the text before a tab is kept, so calling this again replaces the old key text,
            // as in "Delete\tDel" staying one key long.
            if (QAction* action = findAction(entry.action); action != nullptr && found.shortCut != 0)
                action->setText(action->text().section(QLatin1Char('\t'), 0, 0) + QLatin1Char('\t') +
                                QString::fromStdString(shortCutToDisplayText(found.shortCut)));
        }
    } catch (const std::logic_error&) {
        // No shortcut sets (a window made outside the program): no keys.
    }
}

// A key matching one of the assigned shortcuts runs that action and ends there; anything else goes
// to the base form.
void TDlgLayers::keyPressEvent(QKeyEvent* event) {
    const uint8_t key = qtKeyToVirtualKey(event->key(), event->modifiers(), event->nativeVirtualKey());
    // Keys with no virtual key code give 0 and are never matched.
    const TShortCut shortCut = key == 0 ? 0 : makeShortCut(key, layerListShiftState(event->modifiers()));
    // With two actions on the same key, the first match found in FShortcuts wins.
    if (shortCut != 0)
        for (const auto& [action, assigned] : FShortcuts)
            if (assigned == shortCut) {
                executeAction(action);
                return;
            }
    TToolingForm::keyPressEvent(event);
}

// Moves the layer list by 20 pixels: a delta of 0 or less scrolls down, a positive delta scrolls
// up but not below 0, so from 10 one step up gives 0.
void TDlgLayers::processMouseWheel(int wheelDelta) {
    QScrollBar* bar = FFrameLayerList->ScrollBoxLayers->verticalScrollBar();
    if (wheelDelta <= 0)
        bar->setValue(bar->value() + 20);
    else
        bar->setValue(std::max(0, bar->value() - 20));
}

// Only the sign of the vertical wheel turn is kept; each event scrolls one step.
void TDlgLayers::wheelEvent(QWheelEvent* event) {
    processMouseWheel(event->angleDelta().y() < 0 ? -1 : 1);
    event->accept();
}

// Each showing opens the layers page, rebuilds the blend mode list and reloads the current project
// with the active layer in view.
void TDlgLayers::showEvent(QShowEvent* event) {
    TToolingForm::showEvent(event);
    pageControl->setCurrentWidget(tabSheetLayers);
    fillBlendModeList();
    // The track bar comes back with every showing of the window.
    attachSpinEditTrackBar(spinEditOpacity);
    loadDataFromProject(getCurrentProject(), true);
    showMainMenuCheck(true);
}

// Hiding records any running opacity edit and unchecks the main menu entry before the base form
// hides.
void TDlgLayers::hideEvent(QHideEvent* event) {
    commitOpacityChange();
    detachSpinEditTrackBar(spinEditOpacity);
    showMainMenuCheck(false);
    TToolingForm::hideEvent(event);
}

// Finds the main window's layer window entry by object name; nothing happens when there is no main
// form or no such entry.
void TDlgLayers::showMainMenuCheck(bool checked) {
    if (QWidget* main = TBaseForm::mainForm())
        if (auto* item = main->findChild<QAction*>(QStringLiteral("miShowLayerWindow"))) {
            item->setCheckable(true);
            item->setChecked(checked);
        }
}

// Focus leaving the blend mode list shows the active layer's mode again, so a highlighted but not
// chosen entry is not left on screen.
bool TDlgLayers::eventFilter(QObject* watched, QEvent* event) {
    if (watched == comboBoxBlendMode && event->type() == QEvent::FocusOut && FProject != nullptr)
        showLayerBlendMode(FProject->getLayerStack().getActiveLayer());
    // A release on either swatch opens its picker and is consumed so the base form does not handle
    // it too.
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == ShapeBackgroundColor || watched == ShapeBackgroundColorIndex)) {
        if (watched == ShapeBackgroundColor)
            pickBackgroundColor();
        else
            pickBackgroundColorIndex();
        return true;
    }
    return TToolingForm::eventFilter(watched, event);
}

// The palette index swatch shows the indexed colour from frame 1 of the first active layer with
// frames; without such a layer only the number is printed.
void TDlgLayers::showBackgroundColors() {
    if (FProject == nullptr) return;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    const TProjectLayer* layer = stack.getActiveLayerWithFrames();
    const TFrame* frame = layer != nullptr
                              ? layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)
                              : nullptr;
    if (frame != nullptr)
        TColorDialogUtil::printColorIndexed(ShapeBackgroundColorIndex, labelBackgroundColorIndex,
                                            *frame->getRgbTablePtr(), stack.backgroundColorIndex);
    else
        labelBackgroundColorIndex->setText(QString::number(stack.backgroundColorIndex));
    // Only the low 24 bits are shown; the bits above are cut off.
    TColorDialogUtil::printColor(ShapeBackgroundColor, labelBackgroundColor,
                                 TColorRGB(stack.backgroundColor & 0xFFFFFFu));
}

// A chosen colour also switches the background to colour mode, as if its radio button had been
// clicked; cancelling the dialog changes nothing.
void TDlgLayers::pickBackgroundColor() {
    if (FProject == nullptr) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    uint32_t colour = stack.backgroundColor & 0xFFFFFFu;
    // The colour passed in already has the upper bits cleared, so the stored value keeps only 24
    // bits.
    if (!TColorDialogUtil::selectColor(colour)) return;
    stack.backgroundColor = colour;
    RadioButtonBackgroundColor->setChecked(true);
    backgroundModeClicked(1);
    showBackgroundColors();
}

// Needs an indexed frame to take the palette from; without one nothing opens.
void TDlgLayers::pickBackgroundColorIndex() {
    if (FProject == nullptr) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    const TProjectLayer* layer = stack.getActiveLayerWithFrames();
    const TFrame* frame = layer != nullptr
                              ? layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, 1)
                              : nullptr;
    if (frame == nullptr) return;
    int32_t index = stack.backgroundColorIndex;
    if (!TColorDialogUtil::selectColorPaletteEntry(*frame->getRgbTablePtr(), index,
                                                   ShapeBackgroundColorIndex))
        return;
    // Kept within the 256 entries of a palette, so a picked 300 becomes 255.
    stack.backgroundColorIndex = std::clamp(index, 0, 255);
    RadioButtonBackgroundColorIndex->setChecked(true);
    backgroundModeClicked(2);
    showBackgroundColors();
}

// Item 0 is normal blending and carries no data; each later item carries its mode id, and
// separators carry none either, which is how comboBoxBlendModeChange tells them apart.
void TDlgLayers::fillBlendModeList() {
    // The text of item 0 survives a rebuild, so a caption already set for normal blending is kept.
    const QString normal =
        comboBoxBlendMode->count() > 0 ? comboBoxBlendMode->itemText(0) : QStringLiteral("Normal");
    comboBoxBlendMode->clear();
    comboBoxBlendMode->addItem(normal);
    const TColorBlendManager* manager = getColorBlendManager();
    for (size_t i = 0; i < std::size(kLayersBlendModeOrder); ++i) {
        const std::string id = kLayersBlendModeOrder[i];
        if (id.empty()) {
            comboBoxBlendMode->addItem(QStringLiteral("-----------------------"));
            continue;
        }
        const TColorBlend* mode = manager != nullptr ? manager->getTrueColorBlendMode(id) : nullptr;
        // Modes the blend manager does not offer are left out, so when every mode is found index 1
        // is a separator and index 2 holds darken, but a missing mode shifts all later indexes.
        if (mode == nullptr) continue;
        comboBoxBlendMode->addItem(QString::fromStdString(mode->getTitle()), QString::fromStdString(id));
    }
    if (FProject != nullptr) showLayerBlendMode(FProject->getLayerStack().getActiveLayer());
}

// Layers without a blend mode, and nullptr, show normal blending at index 0.
void TDlgLayers::showLayerBlendMode(const TProjectLayer* layer) {
    if (layer == nullptr || !layer->hasBlendMode()) {
        comboBoxBlendMode->setCurrentIndex(0);
        return;
    }
    const QString id = QString::fromStdString(layer->getBlendModeId());
    // The entry is found by its id, not its position; an id missing from the list leaves the
    // current entry shown.
    for (int i = 1; i < comboBoxBlendMode->count(); ++i)
        if (comboBoxBlendMode->itemData(i).toString() == id) {
            comboBoxBlendMode->setCurrentIndex(i);
            return;
        }
}

// The old flag value is put back afterwards, so a call inside loadDataFromProject leaves the flag
// set until that load ends.
void TDlgLayers::showLayerOpacity(const TProjectLayer* layer) {
    const bool updating = std::exchange(FUpdatingControls, true);
    spinEditOpacity->setValue(layer != nullptr ? layer->getOpacity() : 100);
    FUpdatingControls = updating;
}

// Applies the chosen mode to every selected animation and still image layer as one combined
// history step; groups are left out.
void TDlgLayers::comboBoxBlendModeChange(int index) {
    if (FProject == nullptr || index < 0) return;
    const QVariant data = comboBoxBlendMode->itemData(index);
    if (index != 0 && !data.isValid()) {
        // A separator: nothing changes, the active layer's mode shows again.
        showLayerBlendMode(FProject->getLayerStack().getActiveLayer());
        return;
    }
    // Normal blending is stored as an empty id.
    const std::string id = index == 0 ? std::string() : data.toString().toStdString();
    TOperationHistory& history = FProject->getOperationHistory();
    const TLayerUtils::TLayerList layers = FProject->getLayerStack().getLayers(
        TFrameLayerSelection::flsSelected, TLayerTypeSet{TLT::ltMultiFrame, TLT::ltSingleFrame}, {});
    // Each layer whose mode changes gets its own settings step inside one combined operation;
    // layers already on the mode are skipped, and a layer whose step cannot be stored keeps its
    // mode.
    history.openCombinedOperation();
    bool changed = false;
    for (TProjectLayer* layer : layers) {
        if (layer->getBlendModeId() == id) continue;
        auto operation =
            std::make_unique<TLayerOperation>(&history, "", layer, TLayerOperationType::lotChangeSettings);
        if (!operation->store()) continue;
        history.append(std::move(operation));
        layer->setBlendModeId(id);
        changed = true;
    }
    history.closeCombinedOperation();
    FFrameLayerList->updateEntryVisualizations();
    // The project is marked changed only when at least one layer got the new mode, but the views
    // redraw in any case.
    if (changed) FProject->setUnsavedChanges(true);
    UpdateTimer->start();
}

// Keeps the opacity of every selected layer by id as the start of an edit; without a project
// nothing is saved.
void TDlgLayers::saveLayerOpacities() {
    FSavedLayerOpacities.clear();
    if (FProject == nullptr) return;
    for (const TProjectLayer* layer :
         FProject->getLayerStack().getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet::all(), {}))
        FSavedLayerOpacities[layer->getId()] = layer->getOpacity();
}

// Sets the opacity of all selected layers at once and restarts the one-second wait; the history
// step is only made by commitOpacityChange.
void TDlgLayers::spinEditOpacityChange(int value) {
    if (FProject == nullptr) return;
    // The finish timer is stopped and restarted at the end, so the edit ends one second after the
    // last change.
    timerFinalizeOpacityChange->stop();
    if (value < 0) {
        const bool updating = std::exchange(FUpdatingControls, true);
        spinEditOpacity->setValue(0);
        FUpdatingControls = updating;
        value = 0;
    }
    // The first change of an edit keeps the values it starts from.
    if (FSavedLayerOpacities.empty()) saveLayerOpacities();
    // A value above 100 is kept at 100; negative ones were already set to 0 above.
    for (TProjectLayer* layer :
         FProject->getLayerStack().getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet::all(), {}))
        layer->setOpacity(std::clamp(value, 0, 100));
    FProject->setUnsavedChanges(true);
    FFrameLayerList->updateEntryVisualizations();
    UpdateTimer->start();
    timerFinalizeOpacityChange->start();
}

// Turns a running opacity edit into one combined history step and ends the edit; with nothing
// saved or no project it only forgets the saved values.
void TDlgLayers::commitOpacityChange() {
    timerFinalizeOpacityChange->stop();
    // Clearing here means a later change begins a new edit from the values it finds.
    if (FSavedLayerOpacities.empty() || FProject == nullptr) {
        FSavedLayerOpacities.clear();
        return;
    }
    TProjectLayerStack& stack = FProject->getLayerStack();
    TOperationHistory& history = FProject->getOperationHistory();
    history.openCombinedOperation();
    // Layers deleted meanwhile, and those back at their start value, add no step.
    for (const auto& [id, saved] : FSavedLayerOpacities) {
        TProjectLayer* layer = stack.getLayerById(id);
        if (layer == nullptr || layer->getOpacity() == saved) continue;
        const int32_t current = layer->getOpacity();
        // The step is stored while the layer briefly holds its start opacity, then the current
        // value is put back, so history records the opacity from before the edit.
        layer->setOpacity(saved);
        auto operation =
            std::make_unique<TLayerOperation>(&history, "", layer, TLayerOperationType::lotChangeSettings);
        const bool stored = operation->store();
        layer->setOpacity(current);
        if (stored) history.append(std::move(operation));
    }
    history.closeCombinedOperation();
    FSavedLayerOpacities.clear();
}

// Sets one transparent palette entry on every layer, each as its own settings step inside one
// combined operation.
void TDlgLayers::btnLayerTransparencyClick() {
    if (FProject == nullptr) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    // Layers with different palettes or transparent colours must be confirmed first, since one
    // index then means different colours on different layers.
    if (!stack.isLayerColorPalettesEqual() ||
        !stack.isLayerTransparentColorsEqual(TFrameLayerSelection::flsAll)) {
        if (layersMessage(
                "STRING_CONST.layers.warning.applyingTransparentColorToAllLayersThoughHavingDifferences",
                TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != kLayersModalResultYes)
            return;
    }
    const TFrame* plane =
        FProject->getFramePlane(FProject->getActiveFrameIndex(), TFrameContainerType::fctIndexedColor);
    if (plane == nullptr) return;
    // The picker starts at the active layer's transparent colour, or at -1 when no layer is
    // active.
    int32_t colorIndex = -1;
    for (const TProjectLayer* layer : stack.getLayers(TFrameLayerSelection::flsAll, TLayerTypeSet::all(), {}))
        if (layer->isActive()) colorIndex = layer->getTransparentColor();
    // The palette comes from the indexed colour plane of the active frame; a cancelled pick
    // changes nothing.
    if (!pickPaletteEntry(*plane->getRgbTablePtr(), colorIndex, btnLayerTransparency)) return;
    TOperationHistory& history = FProject->getOperationHistory();
    history.openCombinedOperation();
    // All layers of the stack are changed, not just the selected ones.
    for (const auto& entry : stack.getLayers()) {
        auto operation = std::make_unique<TLayerOperation>(&history, "", entry.get(),
                                                           TLayerOperationType::lotChangeSettings);
        if (!operation->store()) continue;
        history.append(std::move(operation));
        entry->setTransparentColor(colorIndex);
    }
    history.closeCombinedOperation();
    FProject->setUnsavedChanges(true);
    UpdateTimer->start();
}

// Turns an enabled pixel selection off with its own history step, refuses to turn on without a
// stencil, or else applies the stencil to the mask.
void TDlgLayers::btnStencilClick() {
    if (FProject == nullptr) return;
    if (FProject->isPixelSelectionEnabled()) {
        FProject->enablePixelSelection(false);
        TOperationUtil::saveSimpleOperation(FProject, TSimpleOperationType::sotDisableMask, -1, -1);
        sendUiUpdate(kSelectionDisplayElements);
    } else if (FProject->getStencil().isEmpty()) {
        layersMessage("STRING_CONST.general.hint.noStencilDefined", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        btnStencil->setChecked(false);
    } else {
        FProject->applyStencilToMask();
        sendUiUpdate(kSelectionDisplayElements);
    }
    updateProjectSwitches();
}

// The button state has already toggled when this runs, so down is the state the user asked for.
void TDlgLayers::btnGlobalPaletteClick() {
    if (FProject == nullptr) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    const bool down = btnGlobalPalette->isChecked();
    // Tile mapping needs the shared palette: the button is always set back on, and a note is shown
    // only when the user tried to switch it off.
    if (FProject->isTileMappingEnabled()) {
        if (!down)
            layersMessage("STRING_CONST.tileMapping.info.globalPaletteRequired", TMsgDlgType::mtInformation,
                          {TMsgDlgBtn::mbOK});
        btnGlobalPalette->setChecked(true);
        return;
    }
    if (down) {
        // When the layer palettes differ, the colour reduction dialog runs over all layers and
        // frames to make them equal.
        if (!stack.isLayerColorPalettesEqual() && !stack.scanIfLayerColorPalettesEqual())
            reduceColorsWithDialog(TFrameLayerSelection::flsAll, 0, stack.getFrameCount(), false, false,
                                   false);
        // The flag follows a fresh scan, so if the reduction was cancelled and the palettes still
        // differ the button turns off again.
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
        btnGlobalPalette->setChecked(stack.isLayerColorPalettesEqual());
        sendUiUpdate(kFrameChangeUiUpdateElements + TUiUpdateElementsSet{UE::ueQuickSigns, UE::ueLayers});
        return;
    }
    // With a single layer the shared palette cannot be switched off; a notice is shown and the
    // button set back on.
    if (stack.getCount() == 1) {
        showNotification(getText("STRING_CONST.layers.hint.singleLayer.globalPalette.switchoff"),
                         TNotificationKind::nkInfo, false, "", "", 20000);
        btnGlobalPalette->setChecked(true);
        return;
    }
    stack.setLayerColorPalettesEqual(false);
    FProject->setUnsavedChanges(true);
    updateProjectSwitches();
}

// Sets the four project switches and their on or off tool tips from the project; the stencil shows
// on only when a stencil exists and pixel selection is enabled.
void TDlgLayers::updateProjectSwitches() {
    if (FProject == nullptr) return;
    const bool stencil = !FProject->getStencil().isEmpty() && FProject->isPixelSelectionEnabled();
    const bool palettes = FProject->getLayerStack().isLayerColorPalettesEqual();
    const bool alpha = FProject->isAlphaEnabled();
    const bool spare = FProject->isSpareFrameEnabled();
    btnStencil->setChecked(stencil);
    btnGlobalPalette->setChecked(palettes);
    btnAlphaPlane->setChecked(alpha);
    btnSpareFrame->setChecked(spare);
    btnStencil->setToolTip(layersText(stencil ? "STRING_CONST.dlgLayers.stencilIcon.on.hint"
                                              : "STRING_CONST.dlgLayers.stencilIcon.off.hint"));
    btnGlobalPalette->setToolTip(layersText(palettes ? "STRING_CONST.dlgLayers.globalPaletteIcon.on.hint"
                                                     : "STRING_CONST.dlgLayers.globalPaletteIcon.off.hint"));
    btnAlphaPlane->setToolTip(layersText(alpha ? "STRING_CONST.dlgLayers.alphaPlaneIcon.on.hint"
                                               : "STRING_CONST.dlgLayers.alphaPlaneIcon.off.hint"));
    btnSpareFrame->setToolTip(layersText(spare ? "STRING_CONST.dlgLayers.spareFrameIcon.on.hint"
                                               : "STRING_CONST.dlgLayers.spareFrameIcon.off.hint"));
}

// Reflects the stack's visible planes and edit mode in the plane buttons and the edit mode list.
void TDlgLayers::updatePlaneControls() {
    if (FProject == nullptr) return;
    const TProjectLayerStack& stack = FProject->getLayerStack();
    const TPlaneTypeSet visible = stack.getVisiblePlanes();
    btnColorPlaneVisibility->setChecked(visible.contains(TFrameContainerType::fctIndexedColor));
    btnAlphaPlaneVisibility->setChecked(visible.contains(TFrameContainerType::fctAlpha));
    // The list index is the edit mode's integer value, the same mapping
    // comboBoxLayerEditSelectChange uses in reverse.
    ComboBoxLayerEditSelect->setCurrentIndex(int(stack.getPlaneEditMode()));
}

// Toggles the visibility of the colour plane (1) or the alpha plane (2); with both visible, hiding
// colour leaves alpha only, and pressing alpha then changes nothing because one plane must stay
// visible.
void TDlgLayers::btnPlaneVisibilityClick(int planeBit) {
    // Without a project or an alpha channel the button is just set back to what the stack holds.
    if (FProject == nullptr || !FProject->isAlphaEnabled()) {
        updatePlaneControls();
        return;
    }
    TProjectLayerStack& stack = FProject->getLayerStack();
    TPlaneTypeSet visible = stack.getVisiblePlanes();
    const TFrameContainerType plane =
        planeBit == 1 ? TFrameContainerType::fctIndexedColor : TFrameContainerType::fctAlpha;
    const TFrameContainerType other =
        planeBit == 1 ? TFrameContainerType::fctAlpha : TFrameContainerType::fctIndexedColor;
    // One plane always stays visible.
    if (!visible.contains(plane))
        visible.include(plane);
    else if (visible.contains(other))
        visible.exclude(plane);
    stack.setVisiblePlanes(visible);
    // updatePlaneControls also undoes a toggle the button made by itself when the visible set did
    // not change.
    updatePlaneControls();
    sendUiUpdate({UE::ueActiveFramePixelDisplay, UE::uePlaneEditModeChanged, UE::ueColorPalettes});
}

void TDlgLayers::comboBoxLayerEditSelectChange(int index) {
    if (FProject == nullptr || !FProject->isAlphaEnabled()) return;
    // Clamped to the three list entries before the cast.
    FProject->getLayerStack().setPlaneEditMode(TPlaneEditMode(std::clamp(index, 0, 2)));
    updatePlaneControls();
    sendUiUpdate({UE::ueActiveFramePixelDisplay, UE::uePlaneEditModeChanged, UE::ueColorPalettes});
}

// 1 selects colour, 2 palette index, any other value the transparency pattern; the brush container
// is told as well as the views.
void TDlgLayers::backgroundModeClicked(int mode) {
    if (FProject == nullptr) return;
    TProjectLayerStack& stack = FProject->getLayerStack();
    stack.backGroundMode = mode == 1   ? TLayerBackgroundMode::lbmColor
                           : mode == 2 ? TLayerBackgroundMode::lbmPaletteIndex
                                       : TLayerBackgroundMode::lbmTransparencyPattern;
    FProject->setUnsavedChanges(true);
    UpdateTimer->start();
    sendUiUpdate({UE::ueBrushContainer});
}

// Collects warnings for an invisible active layer, for the first visible layer with frames but no
// transparent colour (only without alpha), and for unloaded layer projects, then shows or hides
// the warning tab.
void TDlgLayers::updateWarnings() {
    QString text;
    BtnLoadProjects->hide();
    if (FProject != nullptr) {
        const TProjectLayerStack& stack = FProject->getLayerStack();
        const TProjectLayer* active = stack.getActiveLayer();
        if (active != nullptr && active->hasFrames() && !active->isEffectivelyVisible())
            text +=
                layersText("STRING_CONST.layers.warning.activeLayerFrameNotVisible") + QStringLiteral("\n\n");
        if (stack.getCount() > 1 && !FProject->isAlphaEnabled()) {
            // The last layer of the stack is not checked: with three layers only indexes 0 and 1
            // are tested, and the first hit ends the search.
            for (int32_t i = 0; i + 1 < stack.getCount(); ++i) {
                const TProjectLayer* layer = stack.getLayer(i);
                if (layer->hasFrames() && layer->isVisible() && layer->getTransparentColor() == -1) {
                    text += layersText("STRING_CONST.layers.warning.someLayerNotTransparent")
                                .replace(QStringLiteral("%1"), QString::fromStdString(layer->getCaption())) +
                            QStringLiteral("\n\n");
                    break;
                }
            }
        }
        // The load button appears only with this warning.
        if (!stack.isAllLayerProjectsLoaded()) {
            text += layersText("STRING_CONST.layers.warning.layerProjectsNotLoaded") + QStringLiteral("\n\n");
            BtnLoadProjects->show();
        }
    }
    labelWarnings->setText(text.trimmed());
    const bool warnings = !text.isEmpty();
    // The layers page is brought up before the warning tab is hidden, so an empty warning page
    // never stays current.
    if (!warnings && pageControl->currentWidget() == tabSheetWarning)
        pageControl->setCurrentWidget(tabSheetLayers);
    const int index = pageControl->indexOf(tabSheetWarning);
    // The warning tab is added only when a warning first appears and after that just shown or
    // hidden.
    if (warnings && index < 0) pageControl->addTab(tabSheetWarning, QStringLiteral("Warnings"));
    if (pageControl->indexOf(tabSheetWarning) >= 0)
        pageControl->setTabVisible(pageControl->indexOf(tabSheetWarning), warnings);
}

// Reacts to one layer's changed settings, or with nullptr to a change that needs the whole list
// rebuilt.
void TDlgLayers::layerSettingsChanged(TProjectLayer* layer) {
    if (FProject == nullptr) return;
    if (layer == nullptr) FFrameLayerList->redrawList();
    FProject->setUnsavedChanges(true);
    // The window's own list is refreshed here directly, so ueLayers and ueLayerSelection are left
    // out of the update.
    sendUiUpdate(kLayerChangeUiUpdateElements - TUiUpdateElementsSet{UE::ueLayers, UE::ueLayerSelection});
    // The modification event runs at once and reaches this window's own handler too, which
    // repaints the rows and the warnings.
    processAppEventNow(
        std::make_unique<TLayerModificationEvent>(FProject, layer, TLayerModificationType::lmModified));
    if (layer != nullptr) {
        showLayerBlendMode(layer);
        showLayerOpacity(layer);
    }
    UpdateTimer->start();
    updateWarnings();
}

// Called when the active layer changes; refreshes the window's controls for it and tells the rest
// of the program.
void TDlgLayers::selectedLayerChanged(TProjectLayer* layer) {
    if (FProject == nullptr) return;
    // A running opacity edit is recorded before the selection moves, while its saved layers are
    // still the ones it changed.
    commitOpacityChange();
    updateWarnings();
    UpdateTimer->start();
    showLayerOpacity(layer);
    showLayerBlendMode(layer);
    labelBackgroundColorIndex->setText(QString::number(FProject->getLayerStack().backgroundColorIndex));
    // Focus leaves the opacity box so a value typed for the old layer is not applied to the new
    // one.
    if (spinEditOpacity->hasFocus()) spinEditOpacity->clearFocus();
    FFrameLayerList->updateEntryVisualizations();
    processAppEventNow(std::make_unique<TUiUpdateEvent>(this, kLayerChangeUiUpdateElements));
    const bool single = layer != nullptr && layer->getLayerType() == TLT::ltSingleFrame;
    const bool multi = layer != nullptr && layer->getLayerType() == TLT::ltMultiFrame;
    // Only the turn-into entry that fits the new layer's type stays in the menu; both are hidden
    // for groups and when no layer is active.
    findAction("actionTurnIntoAnimation")->setVisible(single);
    findAction("actionTurnIntoImage")->setVisible(multi);
}

// Modal dialog that works on the current project and drawing framework until it closes.
void TDlgLayers::openLightTableSettings() {
    if (FProject == nullptr) return;
    TDlgLightTableSettings dialog(this);
    dialog.project = FProject;
    dialog.drawingFramework = getDrawingFramework();
    dialog.exec();
}

// This window is the sender, so its own handler's canProcess drops the update.
void TDlgLayers::sendUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(this, elements));
}

// Makes the window only while none exists; after the owner has freed it the pointer is null and a
// new one can be made.
void createLayersWindow(QWidget* owner) {
    if (gLayersWindow.isNull()) gLayersWindow = new TDlgLayers(owner);
}

// Deleting through the guarded pointer does nothing when the window is already gone.
void freeLayersWindow() {
    delete gLayersWindow.data();
}

// nullptr before createLayersWindow and after the window has been freed.
TDlgLayers* getLayersWindow() {
    return gLayersWindow.data();
}

} // namespace qv

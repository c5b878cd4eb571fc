/*
 * The toolbox strip: a fixed-size panel of buttons in a scroll area with arrow buttons above and
 * below, one button for each entry of toolboxButtons(), and a radio-style pop-up menu for each
 * tool variant group. The constructor builds the widgets and pop-ups. initialize() must follow; it
 * assigns icons, enables only the tools that exist, picks each group's first available variant,
 * registers the event handler and syncs the toggles with the current project. An event filter on
 * the buttons turns presses into delayed pop-ups and right- or double-click settings requests, and
 * turns releases into settings and tool choices. Clicks themselves go through clicked. App events
 * about UI updates, tool changes, project changes and key redefinitions keep the checked states
 * and hints current.
 */
#include "mainwindow/ui/apToolbox.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <stdexcept>

#include "appframe/apDlgNotification.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "appframe/ui/rsVisualResources.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "core/apLogging.h"
#include "core/apSymmetry.h"
#include "document/history/hiFrameModificationProcessing.h"
#include "document/history/hiOperationUtil.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apFrameUtils.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apShortCutDefinitionUpdateEvent.h"
#include "tools/framework/apToolEvents.h"
#include "tools/framework/apToolManager.h"
#include "toolwindows/ui/apDlgCreateTextBrush.h"

namespace qv {

namespace {

using B = TToolboxButton;

// Set by each constructor; a destructor clears it only when it still points to that instance.
TToolbox* gToolbox = nullptr;

// Height of a button, and the distance that one arrow click scrolls.
constexpr int kButtonSize = 32;
constexpr int kPanelWidth = 34;
// Height of the button panel; the arrows show only while the toolbox is shorter than this.
constexpr int kPanelHeight = 656;
constexpr int kScrollButtonSize = 20;
// How long, in milliseconds, a group button must be held before its pop-up opens.
constexpr int kDelayedPopupMs = 200;

// The current key of a command; 0 while the shortcut sets do not exist.
TShortCut currentShortCut(const std::string& name) {
    // Only logic_error is caught; any other exception passes to the caller.
    try {
        return activeShortcuts().findByName(name).shortCut;
    } catch (const std::logic_error&) {
        return 0;
    }
}

// The first line of a hint without its key part, as a pop-up caption.
QString captionOfHint(const std::string& hintKey) {
    // Keeps only the first line without carriage returns; a hint of "Pencil\r\nDraws freely" gives
    // "Pencil".
    QString text = QString::fromStdString(getTextWithShortCut(hintKey, 0));
    text = text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    return text.trimmed();
}

bool toolExists(TToolIdentifier tool) {
    const TToolManager* manager = getToolManager();
    // tlUndefined never counts as an existing tool.
    return manager && tool != TToolIdentifier::tlUndefined && manager->findTool(tool) != nullptr;
}

// The six buttons with a variant pop-up; only these arm the delayed pop-up and take the group
// paths on press and release.
bool isGroupButton(TToolboxButton which) {
    switch (which) {
    case B::btnSelectionTools:
    case B::btnFreehandPaintTools:
    case B::btnLineTools:
    case B::btnRectangleTools:
    case B::btnCircleTools:
    case B::btnBrushPickTools:
        return true;
    default:
        return false;
    }
}

bool isAntiAliasingAvailable() {
    // The switch has an effect only while the anti-aliasing service is registered.
    return getCanvasModificationServices().antiAliasFrameArea != nullptr;
}

TDrawingAreaFrame* workView() {
    // Null while there is no main form.
    return MainForm ? MainForm->getProjects().getWorkView() : nullptr;
}

} // namespace

TToolbox* getToolbox() {
    return gToolbox;
}

// ---------------------------------------------------------------------------
// Event handler

bool TToolboxAppEventHandler::canProcess(const TAppEvent& event) {
    // Only these four event kinds reach process.
    return dynamic_cast<const TUiUpdateEvent*>(&event) || dynamic_cast<const TToolEvent*>(&event) ||
           dynamic_cast<const TProjectEvent*>(&event) ||
           dynamic_cast<const TShortCutDefinitionUpdateEvent*>(&event);
}

void TToolboxAppEventHandler::process(TAppEvent& event) {
    // The keys changed: the hints show the new ones.
    if (dynamic_cast<TShortCutDefinitionUpdateEvent*>(&event)) {
        FToolbox.updateHints();
        return;
    }
    if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
        const TUiUpdateElementsSet elements = update->getElements();
        // A symmetry change sent by this toolbox is skipped, since its button already shows the
        // state it set.
        if (elements.contains(TUiUpdateElements::uePixelSelectionChanged) ||
            (elements.contains(TUiUpdateElements::ueSymmetrySettings) && event.getSender() != &FToolbox))
            FToolbox.update(getCurrentProject());
    } else if (auto* tool = dynamic_cast<TToolEvent*>(&event)) {
        const TToolManager* manager = getToolManager();
        // While a temporary tool is active the indication stays put, so the button keeps showing
        // the tool that returns.
        if (tool->getElements().contains(TToolEventElements::teToolChanged) && manager &&
            !manager->isTemporaryToolActive())
            if (const TCanvasTool* active = manager->getActiveTool(true))
                FToolbox.updateSelectedToolIndication(active->getId());
    } else if (auto* project = dynamic_cast<TProjectEvent*>(&event)) {
        // Any change of project re-syncs the toggles with the new project, or clears them when it
        // is null.
        if (project->getElements().contains(TProjectEventElements::peProjectChanged))
            FToolbox.update(project->getProject());
    }
}

// ---------------------------------------------------------------------------
// Creation

TToolbox::TToolbox(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Toolbox"));
    // Makes getToolbox return this instance.
    gToolbox = this;
    // The groups come first because createPopups builds one menu per group; FPopups and
    // FPopupItems are indexed in step with FGroups.
    FGroups = createToolVariantGroups();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page scroller: arrows above and below the buttons while the strip
    // is taller than the room it has.
    FScrollUp = new QToolButton(this);
    FScrollUp->setObjectName(QStringLiteral("pageScrollerUp"));
    FScrollUp->setArrowType(Qt::UpArrow);
    FScrollUp->setAutoRaise(true);
    FScrollUp->setAutoRepeat(true);
    FScrollUp->setFixedHeight(kScrollButtonSize);
    FScrollUp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FScrollUp->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FScrollUp);
    pageScroller = new QScrollArea(this);
    pageScroller->setObjectName(QStringLiteral("pageScroller"));
    pageScroller->setFrameShape(QFrame::NoFrame);
    pageScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageScroller->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget hands it to the scroll area.
    panelButtons = new QWidget();
    panelButtons->setObjectName(QStringLiteral("panelButtons"));
    // The fixed size makes the scroll area scroll the panel instead of squeezing it.
    panelButtons->setFixedSize(kPanelWidth, kPanelHeight);
    pageScroller->setWidget(panelButtons);
    layout->addWidget(pageScroller, 1);
    FScrollDown = new QToolButton(this);
    FScrollDown->setObjectName(QStringLiteral("pageScrollerDown"));
    FScrollDown->setArrowType(Qt::DownArrow);
    FScrollDown->setAutoRaise(true);
    FScrollDown->setAutoRepeat(true);
    FScrollDown->setFixedHeight(kScrollButtonSize);
    FScrollDown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FScrollDown->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FScrollDown);
    // QScrollBar clamps the value to its range, so an up click at the top leaves it at the
    // minimum.
    const auto scrollBy = [this](int delta) {
        QScrollBar* bar = pageScroller->verticalScrollBar();
        bar->setValue(bar->value() + delta);
        updateScroller();
    };
    connect(FScrollUp, &QToolButton::clicked, this, [scrollBy] { scrollBy(-kButtonSize); });
    connect(FScrollDown, &QToolButton::clicked, this, [scrollBy] { scrollBy(kButtonSize); });
    // Any scroll, including one by the wheel, updates which arrows are enabled.
    connect(pageScroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScroller(); });
    FSubMenuOpenTimer = new QTimer(this);
    FSubMenuOpenTimer->setSingleShot(true);
    FSubMenuOpenTimer->setInterval(kDelayedPopupMs);
    // Single-shot: each arm starts one wait, and stop cancels it.
    connect(FSubMenuOpenTimer, &QTimer::timeout, this, &TToolbox::openDelayedPopup);
    createButtons();
    createPopups();
}

TToolbox::~TToolbox() {
    // The queue owns the handler; removing it keeps the queue from calling into a destroyed
    // toolbox.
    if (FEventHandler)
        if (TAppEventQueue* queue = getAppEventQueue()) queue->removeHandler(FEventHandler);
    FEventHandler = nullptr;
    if (gToolbox == this) gToolbox = nullptr;
}

void TToolbox::createButtons() {
    for (const TToolboxButtonInfo& info : toolboxButtons()) {
        // The clear button is not shown; its requester is reached by key.
        auto* button = new QToolButton(info.top >= 0 ? panelButtons : this);
        button->setObjectName(QString::fromLatin1(info.name));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // A negative top is placed at 0 on the toolbox itself and then hidden.
        button->setGeometry(1, std::max(0, info.top), kButtonSize, kButtonSize);
        button->setIconSize(QSize(kButtonSize - 4, kButtonSize - 4));
        // Only entries with a groupIndex above 0 can be checked; setButtonDown uses groupIndex 1.
        button->setCheckable(info.groupIndex > 0);
        if (info.top < 0) button->setVisible(false);
        button->installEventFilter(this);
        // FButtons is indexed by the enum value; eventFilter uses the same mapping in reverse.
        FButtons[size_t(info.button)] = button;
        const TToolboxButton which = info.button;
        // A group button's click selects its checked variant without rotating; the default case
        // selects the entry's own tool.
        connect(button, &QToolButton::clicked, this, [this, which] {
            switch (which) {
            case B::btnSelectionTools:
                selectActiveSelectionTool(false, 0);
                break;
            case B::btnFreehandPaintTools:
                selectActiveFreePaintTool(false, 0);
                break;
            case B::btnLineTools:
                selectActiveLineTool(false, 0);
                break;
            case B::btnRectangleTools:
                selectActiveRectangleTool(false, 0);
                break;
            case B::btnCircleTools:
                selectActiveCircleTool(false, 0);
                break;
            case B::btnBrushPickTools:
                selectActiveBrushPickupTool(false, 0);
                break;
            case B::btnSnapGrid:
                btnSnapGridClick();
                break;
            case B::btnSymmetry:
                btnSymmetryClick();
                break;
            case B::btnFixBackground:
                btnFixBackgroundClick();
                break;
            case B::btnSelectionState:
                btnSelectionStateClick();
                break;
            case B::btnAntiAliasing:
                btnAntiAliasingClick();
                break;
            case B::btnUndo:
                TOperationUtil::executeStandardUndo(getCurrentProject());
                break;
            case B::btnRedo:
                TOperationUtil::executeStandardRedo(getCurrentProject());
                break;
            case B::btnClear:
                openClearRequester();
                break;
            case B::btnTextBrush:
                // Clicked only on a left release, so the left button is passed.
                btnTextBrushMouseUp(Qt::LeftButton);
                break;
            default:
                selectTool(toolboxButtonInfo(which).tool);
                break;
            }
        });
    }
}

void TToolbox::createPopups() {
    for (TToolVariantGroup& group : FGroups) {
        auto* popup = new QMenu(this);
        popup->setObjectName(QString::fromStdString(group.getPopupName()));
        // The exclusive action group keeps one variant checked in each menu.
        auto* radio = new QActionGroup(popup);
        radio->setExclusive(true);
        std::vector<QAction*> items;
        for (int32_t i = 0; i < group.getCount(); ++i) {
            QAction* item = popup->addAction(QString());
            item->setObjectName(QString::fromStdString(group.getItem(i).name));
            item->setCheckable(true);
            item->setChecked(i == group.getCheckedIndex());
            radio->addAction(item);
            const TToolboxButton which = group.getButton();
            // Captures the button and the index rather than a pointer and looks the group up when
            // triggered; an unavailable variant is ignored.
            connect(item, &QAction::triggered, this, [this, which, i] {
                TToolVariantGroup* owner = this->group(which);
                if (!owner || !owner->getItem(i).available) return;
                owner->setChecked(i);
                selectTool(owner->getItem(i).tool);
            });
            items.push_back(item);
        }
        FPopups.push_back(popup);
        FPopupItems.push_back(std::move(items));
    }
}

void TToolbox::initialize() {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Without visual resources the icons are skipped and the rest still runs.
    const TIconHandler* icons = DlgVisualResources ? DlgVisualResources->iconHandler32x32.get() : nullptr;
    for (const TToolboxButtonInfo& info : toolboxButtons()) {
        QToolButton* button = FButtons[size_t(info.button)];
        if (icons) icons->assignIcon(button, info.icon);
        // A tool button whose tool is not built stays disabled.
        if (info.groupIndex == 1 && info.tool != TToolIdentifier::tlUndefined)
            button->setEnabled(toolExists(info.tool));
    }
    for (size_t g = 0; g < FGroups.size(); ++g) {
        TToolVariantGroup& group = FGroups[g];
        for (int32_t i = 0; i < group.getCount(); ++i) {
            TToolVariant& variant = group.item(i);
            // Availability is stored in the variant, and the menu triggers and the group button's
            // state depend on it.
            variant.available = toolExists(variant.tool);
            FPopupItems[g][size_t(i)]->setEnabled(variant.available);
            if (icons) icons->assignIcon(FPopupItems[g][size_t(i)], variant.icon);
        }
        // The group starts with its first variant that exists.
        for (int32_t i = 0; i < group.getCount(); ++i)
            if (group.getItem(i).available) {
                // When no variant exists the checked index stays as it was and the group button is
                // disabled below.
                group.setChecked(i);
                break;
            }
        // A group with no built variant leaves its button disabled.
        button(group.getButton())->setEnabled(group.isAnyAvailable());
        showVariant(group);
    }
    // The drawing framework starts in the PMPaint mode.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->setPaintMode(TPaintMode::PMPaint);
    updateHints();
    // Registered only once, so a second initialize adds no second handler; the queue owns it and
    // FEventHandler keeps a raw pointer for removal.
    if (TAppEventQueue* queue = getAppEventQueue(); queue && !FEventHandler) {
        auto handler = std::make_unique<TToolboxAppEventHandler>(*this);
        FEventHandler = handler.get();
        queue->addHandler(std::move(handler));
    }
    // The switch starts from the stored preset.
    button(B::btnAntiAliasing)->setChecked(appPresets.antiAlias);
    // The switch waits for the anti-aliasing of finished strokes.
    button(B::btnAntiAliasing)->setEnabled(isAntiAliasingAvailable());
    // Syncs the project toggles before the scroller is sized.
    update(getCurrentProject());
    updateScroller();
}

// ---------------------------------------------------------------------------
// Tools

TToolVariantGroup* TToolbox::group(TToolboxButton which) {
    // Linear search; a button without a variant group gives null.
    for (TToolVariantGroup& group : FGroups)
        if (group.getButton() == which) return &group;
    return nullptr;
}

const TToolVariantGroup* TToolbox::groupOf(TToolboxButton which) const {
    for (const TToolVariantGroup& group : FGroups)
        if (group.getButton() == which) return &group;
    return nullptr;
}

// FPopups is indexed in step with FGroups, so the group's position is the menu's position.
QMenu* TToolbox::popupOf(TToolboxButton which) const {
    for (size_t g = 0; g < FGroups.size(); ++g)
        if (FGroups[g].getButton() == which) return FPopups[g];
    return nullptr;
}

void TToolbox::selectTool(TToolIdentifier newTool) {
    TToolManager* manager = getToolManager();
    // An unknown tool, or no manager, is ignored and the indication stays as it was.
    if (!manager || !manager->findTool(newTool)) return;
    manager->setActiveTool(newTool);
    // A tool that could not be prepared leaves another one active.
    if (const TCanvasTool* active = manager->getActiveTool(true))
        updateSelectedToolIndication(active->getId());
}

void TToolbox::selectGroupVariant(TToolboxButton which, bool rotateIfSelected, TShortCut shortCut) {
    TToolVariantGroup* owner = group(which);
    if (!owner) return;
    // Without rotation the group's checked variant is selected as it stands.
    TToolIdentifier tool = owner->getChecked().tool;
    if (rotateIfSelected) {
        const TToolManager* manager = getToolManager();
        const TCanvasTool* active = manager ? manager->getActiveTool(true) : nullptr;
        // The next variant is chosen by chooseByShortCut from the active tool and the key; the
        // button then shows the group's checked variant.
        tool = owner->chooseByShortCut(active ? active->getId() : TToolIdentifier::tlUndefined, shortCut);
        showVariant(*owner);
    }
    // Nothing is selected when no tool results.
    if (tool != TToolIdentifier::tlUndefined) selectTool(tool);
}

void TToolbox::selectActiveSelectionTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnSelectionTools, rotateIfSelected, shortCut);
}

void TToolbox::selectActiveFreePaintTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnFreehandPaintTools, rotateIfSelected, shortCut);
}

void TToolbox::selectActiveLineTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnLineTools, rotateIfSelected, shortCut);
}

void TToolbox::selectActiveRectangleTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnRectangleTools, rotateIfSelected, shortCut);
}

void TToolbox::selectActiveCircleTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnCircleTools, rotateIfSelected, shortCut);
}

void TToolbox::selectActiveBrushPickupTool(bool rotateIfSelected, TShortCut shortCut) {
    selectGroupVariant(B::btnBrushPickTools, rotateIfSelected, shortCut);
}

void TToolbox::showVariant(TToolVariantGroup& group) {
    for (size_t g = 0; g < FGroups.size(); ++g) {
        if (&FGroups[g] != &group) continue;
        // The checked variant's menu item, icon and tooltip move to the group's button; the
        // tooltip is copied from the menu item, which updateHints fills.
        QAction* item = FPopupItems[g][size_t(group.getCheckedIndex())];
        item->setChecked(true);
        QToolButton* groupButton = button(group.getButton());
        if (const TIconHandler* icons =
                DlgVisualResources ? DlgVisualResources->iconHandler32x32.get() : nullptr)
            icons->assignIcon(groupButton, group.getChecked().icon);
        groupButton->setToolTip(item->toolTip());
    }
}

void TToolbox::updateSelectedToolIndication(TToolIdentifier tool) {
    // A tool without a toolbox button changes nothing.
    const std::optional<TToolboxButton> which = toolboxButtonOfTool(tool);
    if (!which) return;
    if (TToolVariantGroup* owner = group(*which)) {
        // For a grouped tool the matching variant becomes checked first, so the group button shows
        // it.
        owner->setChecked(owner->indexOf(tool));
        showVariant(*owner);
    }
    // The button is pushed down and the other tool buttons are released.
    setButtonDown(*which);
}

void TToolbox::setButtonDown(TToolboxButton which) {
    // Each button with groupIndex 1 is checked exactly when it is the given one, which makes them
    // act as one exclusive set.
    for (const TToolboxButtonInfo& info : toolboxButtons())
        if (info.groupIndex == 1) button(info.button)->setChecked(info.button == which);
}

// ---------------------------------------------------------------------------
// Hints

void TToolbox::updateHints() {
    for (size_t g = 0; g < FGroups.size(); ++g) {
        TToolVariantGroup& group = FGroups[g];
        for (int32_t i = 0; i < group.getCount(); ++i) {
            TToolVariant& variant = group.item(i);
            // The key is read again from the active shortcut sets, and is 0 while those sets are
            // missing.
            variant.shortCut = currentShortCut(variant.shortCutSource);
            QAction* item = FPopupItems[g][size_t(i)];
            const QString hint =
                QString::fromStdString(getTextWithShortCut(variant.hintKey, variant.shortCut));
            QString text = captionOfHint(variant.hintKey);
            // Qt shows the part after a tab as the menu's shortcut column, for example
            // "Pencil\tP".
            if (variant.shortCut)
                text += QLatin1Char('\t') + QString::fromStdString(shortCutToDisplayText(variant.shortCut));
            item->setText(text);
            item->setToolTip(hint);
            // The checked variant's hint also becomes the group button's tooltip.
            if (i == group.getCheckedIndex()) button(group.getButton())->setToolTip(hint);
        }
    }
    // Buttons without a hint key keep the tooltips they already have.
    for (const TToolboxButtonInfo& info : toolboxButtons())
        if (info.hintKey)
            button(info.button)
                ->setToolTip(QString::fromStdString(
                    getTextWithShortCut(info.hintKey, currentShortCut(info.shortCutSource))));
}

// ---------------------------------------------------------------------------
// Toggles

void TToolbox::update(TProject* project) {
    // A null project leaves the four toggles unchecked.
    button(B::btnSnapGrid)->setChecked(project && project->getLockGrid().Enabled);
    button(B::btnSymmetry)->setChecked(project && project->getSymmetry().getEnabled());
    button(B::btnSelectionState)->setChecked(project && project->getPixelSelection().getActive());
    button(B::btnFixBackground)->setChecked(project && project->isBackgroundFixed());
    // The tool buttons and the anti-aliasing switch do not depend on a project and are not touched
    // here.
    for (TToolboxButton which :
         {B::btnSnapGrid, B::btnSymmetry, B::btnFixBackground, B::btnSelectionState, B::btnUndo, B::btnRedo})
        button(which)->setEnabled(project != nullptr);
}

void TToolbox::showError(const std::string& text) {
    showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TToolbox::btnSnapGridClick() {
    QToolButton* snap = button(B::btnSnapGrid);
    // Qt has already flipped the check, so isChecked is the wanted state; on a clash the button is
    // unchecked again and the error is shown.
    const auto result = TToolboxCommands::setLockGridEnabled(getCurrentProject(), snap->isChecked(), this);
    if (result == TToolboxCommands::TToggleResult::trClash) {
        snap->setChecked(false);
        showError(getText("STRING_CONST.tool.clash.lockgrid.symmetry"));
    }
}

void TToolbox::btnSymmetryClick() {
    QToolButton* symmetry = button(B::btnSymmetry);
    const auto result =
        TToolboxCommands::setSymmetryEnabled(getCurrentProject(), symmetry->isChecked(), this);
    if (result == TToolboxCommands::TToggleResult::trClash) {
        symmetry->setChecked(false);
        showError(getText("STRING_CONST.tool.clash.lockgrid.symmetry"));
    } else if (result == TToolboxCommands::TToggleResult::trNoProject) {
        symmetry->setChecked(false);
    }
}

// The check is flipped first because btnSymmetryClick reads it as the wanted state.
void TToolbox::toggleSymmetryMode() {
    QToolButton* symmetry = button(B::btnSymmetry);
    symmetry->setChecked(!symmetry->isChecked());
    btnSymmetryClick();
}

void TToolbox::btnFixBackgroundClick() {
    TProject* project = getCurrentProject();
    if (!project) return;
    // Only the two failures are reported; afterwards update reads the project again, so the button
    // shows the state the project really has.
    switch (TToolboxCommands::toggleFixedBackground(project)) {
    case TToolboxCommands::TFixBackgroundResult::fbNoFrames:
        showError(getText("STRING_CONST.tool.fixBackground.error.noFrames"));
        break;
    case TToolboxCommands::TFixBackgroundResult::fbNoMemory:
        showError(getText("STRING_CONST.000D"));
        break;
    default:
        break;
    }
    update(getCurrentProject());
}

void TToolbox::toggleFixedBackground() {
    btnFixBackgroundClick();
}

void TToolbox::btnSelectionStateClick() {
    TProject* project = getCurrentProject();
    // The lambda lets the command ask for confirmation, and a Yes answer counts as consent.
    const bool done = TToolboxCommands::toggleSelectionState(project, [] {
        return showMessagePopup(getText("STRING_CONST.general.confirmation.pixelSelectionWouldBeEmpty"),
                                TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
    });
    if (!done) {
        // On refusal update(nullptr) unchecks the four toggles and disables the project buttons
        // until the next update.
        update(nullptr);
        return;
    }
    if (TDrawingAreaFrame* view = workView()) view->showSelection = true;
    // A change of the selection display needs only the overlays redrawn.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
    update(project);
}

void TToolbox::btnAntiAliasingClick() {
    // Without the anti-aliasing of strokes the switch would change nothing.
    if (!isAntiAliasingAvailable()) {
        // Qt flipped the check on click, so it is put back to the preset.
        button(B::btnAntiAliasing)->setChecked(appPresets.antiAlias);
        return;
    }
    // The preset holds the state, and the button only mirrors it.
    appPresets.antiAlias = !appPresets.antiAlias;
    button(B::btnAntiAliasing)->setChecked(appPresets.antiAlias);
}

void TToolbox::toggleAntiAliasing() {
    btnAntiAliasingClick();
}

// ---------------------------------------------------------------------------
// Requests

void TToolbox::openClearRequester() {
    TProject* project = getCurrentProject();
    if (!project) return;
    // The starting layer selection is worked out before the dialog, which may change it.
    const TFrameLayerSelection layers = TToolboxCommands::clearRequesterLayerSelection(*project);
    TDlgFrameRange dialog(this, project);
    dialog.autoSelectRange = true;
    dialog.preferCurrentFrame = true;
    dialog.allowLayerSelectionChange = true;
    dialog.layerSelection = layers;
    dialog.registryClassifier = "clearFrames";
    dialog.project = project;
    // A cancelled dialog clears nothing.
    if (dialog.ShowModal() != mrOk) return;
    // Each layer's own transparent colour wins over the background colour.
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    // Without shared UI values the background colour passed is 0.
    TFrameUtils::clearFrames(*project, dialog.firstFrame, dialog.lastFrame, dialog.layerSelection,
                             values ? values->getBackgroundColor() : 0, true);
    // After clearing, the project is marked changed, the active frame is backed up, and both
    // events are processed at once so the display follows.
    project->setUnsavedChanges(true);
    project->backupActiveFrameData();
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    processAppEventNow(
        std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay}));
}

void TToolbox::btnTextBrushMouseUp(Qt::MouseButton mouseButton) {
    if (mouseButton != Qt::LeftButton) return;
    // One dialog for the whole run, owned by the main window.
    if (FDlgCreateTextBrush == nullptr)
        FDlgCreateTextBrush =
            new TDlgCreateTextBrush(TBaseForm::mainForm() != nullptr ? TBaseForm::mainForm() : window());
    TDlgCreateTextBrush& dialog = *FDlgCreateTextBrush;
    // The dialog is reused, so its previous inputs stay in place.
    if (dialog.showModal() != mrOk) return;
    TBitmapBrush* brush = getCurrentBrush();
    if (brush == nullptr) return;
    const std::vector<std::string> lines = dialog.getTextLines();
    // A bitmap font reports failure as an error text; a font spec reports it as a number.
    if (dialog.selectedBitmapFont != nullptr) {
        const std::string error =
            brush->createText(lines, dialog.getTextAlignment(), *dialog.selectedBitmapFont);
        if (!error.empty()) {
            showError(error);
        } else {
            const TProject* project = getCurrentProject();
            const TFrame* projectFrame =
                project ? project->getSelectedFramePlane(TFrameContainerType::fctIndexedColor) : nullptr;
            const TFrame* brushFrame = brush->getFrame(TFrameContainerType::fctIndexedColor, 1);
            // On request the brush is mapped onto the project's palette; otherwise, when the two
            // palettes differ, an info notification with the registry id below is shown for the
            // duration 20000.
            if (projectFrame != nullptr && dialog.remapBrushColors) {
                brush->remapColors(*projectFrame->getRgbTablePtr());
            } else if (projectFrame != nullptr && brushFrame != nullptr &&
                       *brushFrame->getRgbTablePtr() != *projectFrame->getRgbTablePtr()) {
                auto hint = std::make_unique<TNotificationDisplayEvent>(
                    TNotificationKind::nkInfo,
                    getText("STRING_CONST.hint.importBrushColorsWhenCreatingBitmapFontBrush"), 20000);
                hint->setRegId("importBrushColorsWhenCreatingBitmapFontBrush");
                processAppEventNow(std::move(hint));
            }
            // On success the dotted painting tool is selected.
            selectTool(TToolIdentifier::tlPaintDotted);
        }
    } else {
        // 0 is success; 1, 2, 3 and any other code each show their own message.
        switch (brush->createText(lines, dialog.getTextAlignment(), dialog.getTextFontSpec())) {
        case 0:
            selectTool(TToolIdentifier::tlPaintDotted);
            break;
        case 1:
            showError(getText("STRING_CONST.022D"));
            break;
        case 2:
            showError(getText("STRING_CONST.022E"));
            break;
        case 3:
            showError(getText("STRING_CONST.022F"));
            break;
        default:
            showError(getText("STRING_CONST.0230"));
            break;
        }
    }
    // Sent after every confirmed dialog that had a brush, whether or not the text was made.
    processAppEventNow(std::make_unique<TBrushRedefinitionEvent>(brush));
}

void TToolbox::requestSettings(TToolEventElements what) {
    const TToolManager* manager = getToolManager();
    // The event names the tool that getActiveTool(false) gives, or tlUndefined when there is none.
    const TCanvasTool* active = manager ? manager->getActiveTool(false) : nullptr;
    processAppEventNow(std::make_unique<TToolEvent>(TToolEventElementsSet{what},
                                                    active ? active->getId() : TToolIdentifier::tlUndefined));
}

// ---------------------------------------------------------------------------
// Mouse protocol

bool TToolbox::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only mouse presses, double clicks and releases are handled; everything else goes to QFrame.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return QFrame::eventFilter(watched, event);
    int index = -1;
    // Finds the button by pointer; the hidden clear button is matched too.
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i] == watched) index = int(i);
    // Events for disabled buttons, or for other widgets, are passed on untouched.
    if (index < 0 || !FButtons[size_t(index)]->isEnabled()) return QFrame::eventFilter(watched, event);
    const auto which = TToolboxButton(index);
    const Qt::MouseButton mouseButton = static_cast<QMouseEvent*>(event)->button();
    if (type == QEvent::MouseButtonRelease) {
        buttonReleased(which, mouseButton);
        // A left release passes on so QToolButton still emits clicked; releases of other buttons
        // are consumed.
        return mouseButton != Qt::LeftButton;
    }
    // A double click on a button whose entry does not take double clicks counts as an ordinary
    // press.
    const bool doubleClick = type == QEvent::MouseButtonDblClick && toolboxButtonInfo(which).doubleClicks;
    buttonPressed(which, mouseButton, doubleClick);
    // The second click of a double click is the settings request, not another click.
    return doubleClick || mouseButton != Qt::LeftButton;
}

void TToolbox::buttonPressed(TToolboxButton which, Qt::MouseButton mouseButton, bool doubleClick) {
    const bool right = mouseButton == Qt::RightButton;
    // Kept for the release, which handles the line and free-painting groups' double click.
    FDoubleClickHeld = doubleClick;
    if (isGroupButton(which)) {
        // A press with any mouse button on a group button starts the pop-up wait.
        armDelayedPopup(which);
        // The circle group asks for settings only on a double click; the other groups ask on a
        // right press as well.
        if (which == B::btnCircleTools ? doubleClick : (right || doubleClick))
            requestSettings(TToolEventElements::teToolSettingsRequested);
        return;
    }
    switch (which) {
    case B::btnFillTool:
        if (doubleClick) requestSettings(TToolEventElements::teToolSettingsRequested);
        break;
    case B::btnColorPickerTool:
        if (right || doubleClick) requestSettings(TToolEventElements::teToolSettingsRequested);
        break;
    case B::btnMagnifyTool:
        if (right || doubleClick)
            if (TDrawingAreaFrame* view = workView()) view->setZoomFactor(1.0f);
        break;
    case B::btnSnapGrid:
        if (right || doubleClick) requestSettings(TToolEventElements::teLockGridSettingsRequested);
        break;
    case B::btnSymmetry:
        if (right || doubleClick) requestSettings(TToolEventElements::teSymmetrySettingsRequested);
        break;
    case B::btnClear:
        if (right || doubleClick) openClearRequester();
        break;
    default:
        break;
    }
}

void TToolbox::buttonReleased(TToolboxButton which, Qt::MouseButton mouseButton) {
    // Any release before the delay ends the wait: a short click never opens the pop-up.
    disarmDelayedPopup();
    // Read once and cleared, so only the release right after the double click sees it.
    const bool doubleClick = FDoubleClickHeld;
    FDoubleClickHeld = false;
    // The line and free-painting groups take a double click like a right click.
    if (doubleClick && (which == B::btnLineTools || which == B::btnFreehandPaintTools)) {
        selectGroupVariant(which, false, 0);
        requestSettings(TToolEventElements::teToolSettingsRequested);
        return;
    }
    // Apart from that double click, only right releases act.
    if (mouseButton != Qt::RightButton) return;
    // A right release on a group selects its checked variant and then asks for that tool's
    // settings.
    if (isGroupButton(which)) {
        selectGroupVariant(which, false, 0);
        requestSettings(TToolEventElements::teToolSettingsRequested);
        return;
    }
    switch (which) {
    case B::btnFillTool:
        // The fill tool is selected only when its button is not already down; settings are asked
        // for in either case.
        if (!button(B::btnFillTool)->isChecked()) selectTool(TToolIdentifier::tlfloodfill);
        requestSettings(TToolEventElements::teToolSettingsRequested);
        break;
    case B::btnColorPickerTool:
        selectTool(TToolIdentifier::tlPipette);
        requestSettings(TToolEventElements::teToolSettingsRequested);
        break;
    case B::btnMagnifyTool:
        if (TDrawingAreaFrame* view = workView()) view->setZoomFactor(1.0f);
        break;
    case B::btnCropTool:
        selectTool(TToolIdentifier::tlCrop);
        break;
    case B::btnSnapGrid:
        // A right release switches snapping on through the normal click path and then opens its
        // settings.
        button(B::btnSnapGrid)->setChecked(true);
        btnSnapGridClick();
        requestSettings(TToolEventElements::teLockGridSettingsRequested);
        break;
    case B::btnSymmetry:
        button(B::btnSymmetry)->setChecked(true);
        btnSymmetryClick();
        requestSettings(TToolEventElements::teSymmetrySettingsRequested);
        break;
    case B::btnClear:
        openClearRequester();
        break;
    default:
        break;
    }
}

void TToolbox::armDelayedPopup(TToolboxButton which) {
    // Cleared so the coming disarm is not blocked.
    FMenuOpeningInProgress = false;
    FSubMenuOpeningControl = button(which);
    FSubMenuToOpenDelayed = popupOf(which);
    FSubMenuOpenTimer->start();
}

void TToolbox::disarmDelayedPopup() {
    // Does nothing while openDelayedPopup is running; that method clears the flag and then disarms
    // itself.
    if (FMenuOpeningInProgress) return;
    FSubMenuOpenTimer->stop();
    FSubMenuOpeningControl = nullptr;
    FSubMenuToOpenDelayed = nullptr;
}

void TToolbox::openDelayedPopup() {
    // Keeps a disarm during the opening from dropping the menu and button being used.
    FMenuOpeningInProgress = true;
    FSubMenuOpenTimer->stop();
    if (FSubMenuOpeningControl && FSubMenuToOpenDelayed) {
        QToolButton* control = FSubMenuOpeningControl;
        // The pop-up opens at the button's top-right corner, beside the strip.
        const QPoint at = control->mapToGlobal(QPoint(control->width(), 0));
        QToolTip::hideText();
        // The button leaves its pressed state; the release goes to the pop-up.
        control->setDown(false);
        FSubMenuToOpenDelayed->popup(at);
    }
    FMenuOpeningInProgress = false;
    // Clears the pending button and menu once the pop-up is open.
    disarmDelayedPopup();
}

// ---------------------------------------------------------------------------
// Page scroller

void TToolbox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    updateScroller();
}

void TToolbox::updateScroller() {
    if (!pageScroller) return;
    // The whole toolbox height is compared with the panel height: 600 shows the arrows and 700
    // hides them.
    const int room = height();
    const bool needed = room < kPanelHeight;
    const QScrollBar* bar = pageScroller->verticalScrollBar();
    FScrollUp->setVisible(needed);
    FScrollDown->setVisible(needed);
    // The up arrow is enabled only away from the top, and the down arrow only away from the
    // bottom.
    FScrollUp->setEnabled(needed && bar->value() > bar->minimum());
    FScrollDown->setEnabled(needed && bar->value() < bar->maximum());
}

} // namespace qv

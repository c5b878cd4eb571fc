/*
 * Shows a project's layer stack as a scrolling column of rows, one TFrameLayerListEntry per layer,
 * each with a caption, an info line and buttons for visibility, lock, effects, light table and
 * shared palette. Row clicks change the layer stack directly, then tell the rest of the
 * application through UI update events and the list's callbacks. TFrameLayerList rebuilds its rows
 * on redrawList by matching existing rows to layers by pointer, takes missing rows from a cache of
 * hidden rows, and stacks only the rows whose parent groups are all open. Dragging starts in a
 * row, is tracked by the list with a drop indicator and timed scrolling, and ends in dropOnEntry,
 * which records the move as one history step. initialize must set the project before redrawList
 * can show anything.
 */
#include "toolwindows/ui/laFrameLayerList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiLayerStructureChangeOperation.h"
#include "document/layers/laLayerEffectStack.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/prProcessingUtilities.h"
#include "pixeldata/apFrameContainer.h"
#include "pixeldata/apFramePlanes.h"
#include "toolwindows/laLayerListDrop.h"
#include "toolwindows/ui/apSelectionUtilsUI.h"

namespace qv {

namespace {

// Every row is this tall, and placeEntries stacks rows at multiples of it, so the content height
// is the number of shown rows times this value.
constexpr int kLayerRowHeight = kLayerListRowHeight;
// Window colours of the active row and of the other selected rows; updateVisualization decides
// which one a row gets.
constexpr QRgb kLayerActiveRowColor = qRgb(55, 132, 168);
constexpr QRgb kLayerSelectedRowColor = qRgb(63, 90, 110);

// Every row button is checkable, flat, square and never takes keyboard focus, so clicking one does
// not move focus away from the row.
QToolButton* makeLayerRowButton(QWidget* parent, const char* name, const QString& text, int size,
                                const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(hint);
    button->setFixedSize(size, size);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Hands a UI update event for the given elements to processAppEventNow; every notice sent by the
// rows and by the list goes through here.
void sendLayerListUiUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

// The effect stack is on and at least one of its effects is enabled.
bool layerHasEnabledEffects(const TProjectLayer& layer) {
    const TLayerEffectStack* effects = layer.getEffectStack();
    // A layer without an effect stack counts as having no enabled effects, so its effects button
    // shows unchecked.
    return effects != nullptr && effects->getEnableEffects() && effects->isAnyEffectEnabled();
}

} // namespace

// Shift, Ctrl, Alt and the left and right mouse buttons each become one item; an empty result is
// what selectLayer treats as a plain click.
TShiftState layerListShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift;
    if (modifiers & Qt::ShiftModifier) shift.include(TShiftStateItem::ssShift);
    if (modifiers & Qt::ControlModifier) shift.include(TShiftStateItem::ssCtrl);
    if (modifiers & Qt::AltModifier) shift.include(TShiftStateItem::ssAlt);
    if (buttons & Qt::LeftButton) shift.include(TShiftStateItem::ssLeft);
    if (buttons & Qt::RightButton) shift.include(TShiftStateItem::ssRight);
    return shift;
}

// ---------------------------------------------------------------------------
// One row

TFrameLayerListEntry::TFrameLayerListEntry(TFrameLayerList& list)
    : QFrame(list.FContent), FFrameLayerList(list) {
    setObjectName(QStringLiteral("FrameLayerListEntry"));
    // The fixed height lets placeEntries put row n at n times kLayerRowHeight without asking the
    // row for its size.
    setFixedHeight(kLayerRowHeight);
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    // One hint text is shared by both eye buttons, because either one can be the one shown.
    const QString eyeHint =
        QStringLiteral("Show or hide the layer. Alt: show this layer alone. Ctrl: select its opaque pixels "
                       "(Shift adds, Alt subtracts, Shift+Alt intersects); Ctrl+right click: no selection.");
    // The two eye buttons sit at the same spot; updateVisualization shows only one of them, the
    // inactive one when a parent of the layer is hidden.
    btnToggleVisibility =
        makeLayerRowButton(this, "btnToggleVisibility", QStringLiteral("\u25C9"), 20, eyeHint);
    btnToggleVisibility->move(3, 4);
    btnToggleVisibilityInactive =
        makeLayerRowButton(this, "btnToggleVisibilityInactive", QStringLiteral("\u25CB"), 20, eyeHint);
    btnToggleVisibilityInactive->move(3, 4);
    // Its position and its text depend on the layer's grouping level and fold state, both set in
    // updateVisualization.
    btnGroup = makeLayerRowButton(this, "btnGroup", QStringLiteral("\u25BE"), 20,
                                  QStringLiteral("Fold or unfold the group"));
    labelTitle = new QLabel(this);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    // Both labels let mouse events through, so presses on the text reach the row's own handlers
    // for selection and dragging.
    labelTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    labelAdditionalInfo = new QLabel(this);
    labelAdditionalInfo->setObjectName(QStringLiteral("labelAdditionalInfo"));
    labelAdditionalInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = labelAdditionalInfo->font();
    // The info line uses 80% of the label's point size but never less than 6 points: 9 pt gives
    // 7.2 pt, while 7 pt would give 5.6 pt and is raised to 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    labelAdditionalInfo->setFont(small);
    // The options panel holds four 16-pixel buttons at x = 1, 19, 37 and 55, so the last one ends
    // at 71, inside the 74-pixel width.
    panelOptions = new QWidget(this);
    panelOptions->setObjectName(QStringLiteral("panelOptions"));
    panelOptions->setFixedSize(74, kLayerRowHeight);
    const QString lockHint = QStringLiteral("Locked layers cannot be changed by the canvas tools");
    // The lock buttons come in a pair like the eye buttons, the inactive one shown when a parent
    // of the layer is locked.
    btnLock = makeLayerRowButton(panelOptions, "btnLock", QStringLiteral("L"), 16, lockHint);
    btnLock->move(1, 6);
    btnLockInactive = makeLayerRowButton(panelOptions, "btnLockInactive", QStringLiteral("l"), 16, lockHint);
    btnLockInactive->move(1, 6);
    btnEffects = makeLayerRowButton(panelOptions, "btnEffects", QStringLiteral("fx"), 16,
                                    QStringLiteral("Effects on or off; right click for their settings"));
    btnEffects->move(19, 6);
    btnLightTable = makeLayerRowButton(panelOptions, "btnLightTable", QStringLiteral("T"), 16,
                                       QStringLiteral("Light table for this layer"));
    btnLightTable->move(37, 6);
    btnGlobalPalette = makeLayerRowButton(panelOptions, "btnGlobalPalette", QStringLiteral("P"), 16,
                                          QStringLiteral("All frames of this layer use one palette"));
    btnGlobalPalette->move(55, 6);

    // The eye and fold buttons are driven entirely by eventFilter on mouse release; the effects
    // button is filtered only to catch its right click.
    for (QToolButton* eye : {btnToggleVisibility, btnToggleVisibilityInactive})
        eye->installEventFilter(this);
    btnGroup->installEventFilter(this);
    btnEffects->installEventFilter(this);
    // The clicked button is passed on so btnLockClick can tell a click on the inactive lock from a
    // click on the normal one.
    connect(btnLock, &QToolButton::clicked, this, [this] { btnLockClick(btnLock); });
    connect(btnLockInactive, &QToolButton::clicked, this, [this] { btnLockClick(btnLockInactive); });
    connect(btnEffects, &QToolButton::clicked, this, [this] { btnEffectsClick(); });
    connect(btnLightTable, &QToolButton::clicked, this, [this] { btnLightTableClick(); });
    connect(btnGlobalPalette, &QToolButton::clicked, this, [this] { btnGlobalPaletteClick(); });
}

// Builds the row's second line from up to three parts. For example, opacity 50 with a blend mode
// on a single-frame layer gives "50% <blend name> - <single image caption>", while a layer at 100%
// with no blend mode and another layer type gives an empty string, which hides the info label.
std::string TFrameLayerListEntry::getAdditionalInfoText(const TProjectLayer& layer) {
    std::string text;
    if (layer.getOpacity() != 100) text = std::to_string(layer.getOpacity()) + "%";
    if (layer.hasBlendMode()) {
        if (!text.empty()) text += " ";
        text += getText("STRING_CONST.layers.blendMode." + layer.getBlendModeId());
    }
    if (layer.getLayerType() == TProjectLayer::TLayerType::ltSingleFrame) {
        if (!text.empty()) text += " - ";
        text += getText("STRING_CONST.layers.singleImageLayerType.caption");
    }
    return text;
}

// A cached row has no layer and is left as it is.
void TFrameLayerListEntry::updateVisualization() {
    if (FProjectLayerEntry == nullptr) return;
    const TProjectLayer& layer = *FProjectLayerEntry;
    const TProjectLayerStack* stack = layer.getLayerStack();
    const bool active = layer.isActive();
    const bool visible = layer.isEffectivelyVisible();
    // A missing stack counts as an empty selection.
    const bool selectionEmpty = stack == nullptr || stack->getSelection().isEmpty();
    QPalette colors = palette();
    const QPalette themed = QApplication::palette();
    QColor background = themed.color(QPalette::Button);
    // The active row gets the active colour when it is selected or when nothing is selected; any
    // other selected row gets the selected colour; every other row keeps the theme's button
    // colour.
    if (active && (layer.isSelected() || selectionEmpty))
        background = QColor(kLayerActiveRowColor);
    else if (layer.isSelected())
        background = QColor(kLayerSelectedRowColor);
    colors.setColor(QPalette::Window, background);
    // Only an active, visible layer gets highlighted text, and only an inactive, hidden layer gets
    // disabled text; the other two cases keep the button text colour.
    QColor ink = themed.color(QPalette::ButtonText);
    if (active && visible)
        ink = themed.color(QPalette::HighlightedText);
    else if (!active && !visible)
        ink = themed.color(QPalette::Disabled, QPalette::WindowText);
    colors.setColor(QPalette::WindowText, ink);
    setPalette(colors);
    QFont titleFont = labelTitle->font();
    titleFont.setBold(active);
    labelTitle->setFont(titleFont);
    labelTitle->setText(QString::fromStdString(layer.getCaption()));
    labelAdditionalInfo->setText(QString::fromStdString(getAdditionalInfoText(layer)));

    const int level = layer.getGroupingLevel();
    // A group's title is indented one step deeper than its fold button, which sits at the group's
    // own level, so at level 2 the button is at kIndentBase + 2 * kIndentStep and the title at
    // kIndentBase + 3 * kIndentStep.
    const int titleLevel = layer.isGroup() ? level + 1 : level;
    const int titleLeft = kIndentBase + titleLevel * kIndentStep;
    btnGroup->setVisible(layer.isGroup());
    btnGroup->move(kIndentBase + level * kIndentStep, 4);
    btnGroup->setChecked(layer.isOpened());
    btnGroup->setText(layer.isOpened() ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    // The options panel stays at the right edge unless that would bring it within 20 pixels of the
    // title's start. For example, with a 300-pixel row and a 74-pixel panel it sits at 226, but a
    // title starting at 220 pushes it to 240, past the row's right edge.
    const int optionsLeft = std::max(titleLeft + 20, width() - panelOptions->width());
    panelOptions->move(optionsLeft, 0);
    // The labels fill the space between the title's start and the options panel, minus a 2-pixel
    // gap, and never get narrower than 10 pixels.
    const int textWidth = std::max(10, optionsLeft - titleLeft - 2);
    const bool hasInfo = !labelAdditionalInfo->text().isEmpty();
    // With an info line the title takes the top 15 pixels and the info label the 12 pixels below
    // it; without one the title takes the full row height.
    labelTitle->setGeometry(titleLeft, hasInfo ? 1 : 0, textWidth, hasInfo ? 15 : kLayerRowHeight);
    labelAdditionalInfo->setGeometry(titleLeft, 15, textWidth, 12);
    labelAdditionalInfo->setVisible(hasInfo);

    const bool invisibleParent = layer.hasInvisibleParent();
    btnToggleVisibility->setVisible(!invisibleParent);
    btnToggleVisibilityInactive->setVisible(invisibleParent);
    // Both buttons of each pair get the same checked state, so whichever one is shown matches the
    // layer.
    btnToggleVisibility->setChecked(layer.isVisible());
    btnToggleVisibilityInactive->setChecked(layer.isVisible());
    const bool lockedParent = layer.hasLockedParent();
    btnLock->setVisible(!lockedParent);
    btnLockInactive->setVisible(lockedParent);
    btnLock->setChecked(layer.isLocked());
    btnLockInactive->setChecked(layer.isLocked());
    // The palette, light table and effects buttons appear only for layers with frames; the palette
    // button can be checked only for those layers.
    const bool frames = layer.hasFrames();
    btnGlobalPalette->setVisible(frames);
    btnLightTable->setVisible(frames);
    btnEffects->setVisible(frames);
    btnGlobalPalette->setChecked(frames && layer.isIndexedColorTablesEqual());
    btnLightTable->setChecked(layer.enableOnionSkin);
    btnEffects->setChecked(layerHasEnabledEffects(layer));
}

// Objects that are not buttons fall through to QFrame, as do the events of a filtered button that
// are not handled below.
bool TFrameLayerListEntry::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button == nullptr) return QFrame::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (button == btnToggleVisibility || button == btnToggleVisibilityInactive) {
        // The eye acts on the release with its modifier keys; the press and a
        // double click do nothing of their own.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) return true;
        if (type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The release counts only when it lands inside the button. The press is swallowed, so
            // the button never toggles itself; its checked state always comes from
            // updateVisualization.
            if (button->rect().contains(mouse->position().toPoint()))
                visibilityButtonReleased(button, mouse->button(), mouse->modifiers());
            return true;
        }
    } else if (button == btnGroup) {
        // The fold button reacts only to a left release inside it; all other press, release and
        // double-click events on it are swallowed the same way.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) return true;
        if (type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && button->rect().contains(mouse->position().toPoint()))
                btnGroupMouseUp();
            return true;
        }
    } else if (button == btnEffects && type == QEvent::MouseButtonRelease) {
        // A right click opens the context menu, whose effect command edits the settings.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The menu event is built in the row's coordinates from the mouse's global position,
            // so the menu opens where the right click was.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse,
                                        mapFromGlobal(mouse->globalPosition().toPoint()),
                                        mouse->globalPosition().toPoint());
            contextMenuEvent(&menuEvent);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameLayerListEntry::visibilityButtonReleased(QToolButton* button, Qt::MouseButton mouseButton,
                                                    Qt::KeyboardModifiers modifiers) {
    // A row without a project or without a layer ignores the click.
    TProject* project = FFrameLayerList.getProject();
    if (project == nullptr || FProjectLayerEntry == nullptr) return;
    TProjectLayerStack& stack = project->getLayerStack();
    TProjectLayer* layer = FProjectLayerEntry;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // With Ctrl held, a right release turns pixel selection off, a left release selects by
    // transparency, and any other button does nothing but still reaches the refresh below.
    if (ctrl) {
        if (mouseButton == Qt::RightButton) {
            project->enablePixelSelection(false);
            sendLayerListUiUpdate({TUiUpdateElements::ueCanvasOverlaysChanged,
                                   TUiUpdateElements::uePixelSelectionChanged,
                                   TUiUpdateElements::ueEnablePixelSelectionDisplay});
        } else if (mouseButton == Qt::LeftButton) {
            // Plain Ctrl gives mode 2, Ctrl+Shift+Alt gives 3, Ctrl+Shift gives 0 and Ctrl+Alt
            // gives 1; the eye hint text describes these combinations.
            int mode = 2;
            if (shift && alt)
                mode = 3;
            else if (shift)
                mode = 0;
            else if (alt)
                mode = 1;
            TSelectionUtilsUI::selectByTransparency(*project, layer, mode);
        }
    } else if (mouseButton != Qt::LeftButton) {
        return;
    } else if (alt) {
        // Alt switches solo mode for this layer: a second Alt click restores the layers that solo
        // mode hid.
        if (stack.isSoloModeEnabled(layer->getId()))
            stack.restoreSoloModeLayers(layer->getId());
        else
            stack.enableSoloMode(layer->getId());
        project->setUnsavedChanges(true);
    } else {
        // A plain click on the eye ends any solo mode before setting visibility.
        stack.emptySoloModeLayerStore();
        // The inactive eye keeps the layer's own flag: the click applies it
        // again, which shows the hidden groups above a visible layer.
        const bool newState = button == btnToggleVisibility ? !layer->isVisible() : layer->isVisible();
        stack.setSelectedVisible(newState, layer);
        project->setUnsavedChanges(true);
    }
    // The rows are refreshed only when this row still shows the layer in the list; a rebuild
    // during the action may have reused or cached it.
    if (FFrameLayerList.findEntry(layer) == this) {
        FFrameLayerList.updateEntryVisualizations();
        updateVisualization();
    }
    // The display update and the rendering callback follow every handled case, the Ctrl selection
    // cases included.
    sendLayerListUiUpdate({TUiUpdateElements::ueActiveFramePixelDisplay});
    if (FFrameLayerList.FOnRenderingRequiredCallback) FFrameLayerList.FOnRenderingRequiredCallback();
}

void TFrameLayerListEntry::btnGroupMouseUp() {
    TProject* project = FFrameLayerList.getProject();
    if (project == nullptr || FProjectLayerEntry == nullptr) return;
    // The fold state is changed through TLayerUtils, which may send its own layers update.
    TLayerUtils::toggleLayerCollapseState(*project, FProjectLayerEntry);
    // The layers window reloads on the update the service sends; without
    // one (a list on its own) the rows are placed again here.
    FFrameLayerList.updateEntryArrangements();
    FFrameLayerList.updateEntryVisualizations();
}

// Passes the changed layer, or nullptr when no single layer is meant, to the list's callback if
// one is set.
void TFrameLayerListEntry::settingsChanged(TProjectLayer* layer) {
    if (FFrameLayerList.FOnLayerSettingsChangedCallback)
        FFrameLayerList.FOnLayerSettingsChangedCallback(layer);
}

void TFrameLayerListEntry::btnLockClick(QToolButton* button) {
    TProject* project = FFrameLayerList.getProject();
    if (project == nullptr || FProjectLayerEntry == nullptr) return;
    // The inactive lock button is the one shown here, so the hidden btnLock's flag is flipped by
    // hand and then used as the new lock state in both cases.
    if (button == btnLockInactive) btnLock->setChecked(!btnLock->isChecked());
    // The lock is applied through the stack to the selected layers, with this row's layer passed
    // in as well.
    project->getLayerStack().lockSelected(btnLock->isChecked(), FProjectLayerEntry);
    settingsChanged(FProjectLayerEntry);
    FFrameLayerList.updateEntryVisualizations();
}

void TFrameLayerListEntry::btnEffectsClick() {
    TProject* project = FFrameLayerList.getProject();
    if (project == nullptr || FProjectLayerEntry == nullptr) return;
    TProjectLayer& layer = *FProjectLayerEntry;
    TLayerEffectStack* effects = layer.getEffectStack();
    // Without an effect stack there is nothing to switch, so only the button is set back to match
    // the layer.
    if (effects == nullptr) {
        updateVisualization();
        return;
    }
    // Turning effects on while none of them is enabled first opens the effect editor through the
    // callback; a true result means the settings changed.
    if (btnEffects->isChecked() && !effects->isAnyEffectEnabled() && FFrameLayerList.FOnEditEffectsCallback) {
        if (FFrameLayerList.FOnEditEffectsCallback(*project, layer)) settingsChanged(nullptr);
    }
    // The row may have been reused while the dialog was open.
    if (FProjectLayerEntry != &layer) return;
    // Effects end up enabled only if the button is checked and at least one effect is enabled
    // afterwards. If the editor was left with none enabled, they stay off and updateVisualization
    // unchecks the button again.
    effects->setEnableEffects(btnEffects->isChecked() && effects->isAnyEffectEnabled());
    project->setUnsavedChanges(true);
    updateVisualization();
    settingsChanged(&layer);
}

void TFrameLayerListEntry::btnLightTableClick() {
    TProject* project = FFrameLayerList.getProject();
    if (project == nullptr || FProjectLayerEntry == nullptr) return;
    // The light-table flag is set through the stack for the selected layers, with this row's layer
    // passed in.
    project->getLayerStack().enableOnionSkinForSelected(btnLightTable->isChecked(), FProjectLayerEntry);
    settingsChanged(FProjectLayerEntry);
    FFrameLayerList.updateEntryVisualizations();
}

void TFrameLayerListEntry::btnGlobalPaletteClick() {
    TProject* project = FFrameLayerList.getProject();
    // In every case that changes nothing, updateVisualization puts the button's checked state back
    // to match the layer.
    if (project == nullptr || FProjectLayerEntry == nullptr || !FProjectLayerEntry->hasFrames()) {
        updateVisualization();
        return;
    }
    TProjectLayer& layer = *FProjectLayerEntry;
    TProjectLayerStack& stack = project->getLayerStack();
    // While tile mapping is on, the click only shows an information message and the layer is not
    // changed.
    if (project->isTileMappingEnabled()) {
        if (TAppEventQueue* queue = getAppEventQueue()) {
            TMessagePopupEvent box(getText("STRING_CONST.tileMapping.info.globalPaletteRequired"),
                                   TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
            queue->process(&box, false);
        }
        updateVisualization();
        return;
    }
    if (layer.getLayerType() == TProjectLayer::TLayerType::ltSingleFrame) {
        updateVisualization();
        return;
    }
    if (layer.isIndexedColorTablesEqual()) {
        // Turning sharing off clears both the layer's flag and the stack-wide flag.
        layer.setIndexedColorTablesEqual(false);
        stack.setLayerColorPalettesEqual(false);
    } else {
        // Frames with different palettes: the colour reduction for this
        // layer over all its frames; the scan below decides either way.
        if (!layer.scanIfIndexedColorTablesEqual()) {
            reduceColorsWithDialog(TFrameLayerSelection::flsCurrent, 0, stack.getFrameCount(), false, false,
                                   false);
            project->backupActiveFrameData();
        }
        // Both flags come from fresh scans, so if the colour reduction did not make the palettes
        // equal, the flag stays false and the button shows unchecked.
        layer.setIndexedColorTablesEqual(layer.scanIfIndexedColorTablesEqual());
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
    }
    project->setUnsavedChanges(true);
    settingsChanged(&layer);
    updateVisualization();
}

void TFrameLayerListEntry::mousePressEvent(QMouseEvent* event) {
    // A press with any button clears a pending drag start, and Alt at press time decides whether a
    // later drag copies or moves.
    FMouseStartDragY = -1;
    FDragCreatesCopies = event->modifiers() & Qt::AltModifier;
    if (event->button() != Qt::LeftButton) return;
    FMouseStartDragY = event->position().toPoint().y();
}

void TFrameLayerListEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    // Clearing the start point keeps the moves after a double click from starting a drag.
    FMouseStartDragY = -1;
    if (event->button() != Qt::LeftButton) return;
    // Only a plain left double click opens the layer settings.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) return;
    TProject* project = FFrameLayerList.getProject();
    if (project != nullptr && FProjectLayerEntry != nullptr)
        TLayerUtils::editLayerSettings(*project, FProjectLayerEntry);
}

void TFrameLayerListEntry::mouseMoveEvent(QMouseEvent* event) {
    // Once a drag runs, moves only update the drop indicator in the list.
    if (FDragging) {
        FFrameLayerList.dragMoveTo(event->globalPosition().toPoint());
        return;
    }
    if (FMouseStartDragY == -1 || !(event->buttons() & Qt::LeftButton)) return;
    // A drag starts only after the left button has moved more than 7 pixels up or down from the
    // press: a press at y = 10 starts nothing at y = 17 and starts a drag at y = 18.
    if (std::abs(event->position().toPoint().y() - FMouseStartDragY) <= 7) return;
    FMouseStartDragY = -1;
    // An unselected row is selected first, so the selected layers that dropOnEntry moves include
    // the dragged one.
    if (FProjectLayerEntry != nullptr && !FProjectLayerEntry->isSelected())
        FFrameLayerList.selectLayer(layerListShiftState(event->modifiers()), this);
    FDragging = true;
    setCursor(FDragCreatesCopies ? Qt::DragCopyCursor : Qt::DragMoveCursor);
    // The row takes focus so keyPressEvent gets the Escape key that cancels the drag.
    setFocus(Qt::MouseFocusReason);
    FFrameLayerList.beginDrag(this, FDragCreatesCopies);
    FFrameLayerList.dragMoveTo(event->globalPosition().toPoint());
}

void TFrameLayerListEntry::mouseReleaseEvent(QMouseEvent* event) {
    FMouseStartDragY = -1;
    if (FDragging) {
        FDragging = false;
        unsetCursor();
        // Only a left release drops, and only while the list still has a drag source; any other
        // release ends the drag without changes.
        if (event->button() == Qt::LeftButton && FFrameLayerList.isDragging())
            FFrameLayerList.dropAt(event->globalPosition().toPoint());
        else
            FFrameLayerList.cancelDrag();
        return;
    }
    // Outside a drag, selection happens on release; a right release adds ssRight to the modifiers.
    TShiftState shift = layerListShiftState(event->modifiers());
    if (event->button() == Qt::RightButton) shift.include(TShiftStateItem::ssRight);
    FFrameLayerList.selectLayer(shift, this);
}

void TFrameLayerListEntry::keyPressEvent(QKeyEvent* event) {
    if (FDragging && event->key() == Qt::Key_Escape) {
        FDragging = false;
        unsetCursor();
        FFrameLayerList.cancelDrag();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TFrameLayerListEntry::contextMenuEvent(QContextMenuEvent* event) {
    // The ssRight item makes the shift state non-empty, so the row is selected for the menu
    // without becoming the active layer.
    FFrameLayerList.selectLayer(TShiftState{TShiftStateItem::ssRight}, this);
    if (QMenu* menu = FFrameLayerList.getPopupMenu()) menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------
// The list

TFrameLayerList::TFrameLayerList(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameLayerList"));
    ScrollBoxLayers = new QScrollArea(this);
    ScrollBoxLayers->setObjectName(QStringLiteral("ScrollBoxLayers"));
    ScrollBoxLayers->setFrameShape(QFrame::NoFrame);
    ScrollBoxLayers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is not resized by the scroll area; placeEntries and clearEntries set its
    // size from the shown rows.
    ScrollBoxLayers->setWidgetResizable(false);
    FContent = new QWidget;
    FContent->setObjectName(QStringLiteral("ScrollBoxLayersContent"));
    ScrollBoxLayers->setWidget(FContent);
    // The filter catches releases on the content's empty space; see eventFilter.
    FContent->installEventFilter(this);
    // The drop indicator is a child of the content, so it scrolls with the rows it marks.
    panelDropIndicator = new QFrame(FContent);
    panelDropIndicator->setObjectName(QStringLiteral("panelDropIndicator"));
    panelDropIndicator->setFixedHeight(3);
    panelDropIndicator->setAutoFillBackground(true);
    QPalette lime = panelDropIndicator->palette();
    lime.setColor(QPalette::Window, QColor(0, 255, 0));
    panelDropIndicator->setPalette(lime);
    panelDropIndicator->hide();
    // Cached rows are parented to this hidden widget, so they are never drawn.
    FCacheHolder = new QWidget(this);
    FCacheHolder->setObjectName(QStringLiteral("layerRowCache"));
    FCacheHolder->hide();
    // The timer runs all the time and grants one drag scroll step every 100 ms; scrollForDragging
    // uses up the grant.
    dragScrollTimer = new QTimer(this);
    dragScrollTimer->setObjectName(QStringLiteral("dragScrollTimer"));
    dragScrollTimer->setInterval(100);
    connect(dragScrollTimer, &QTimer::timeout, this, [this] { FDragScrollGranted = true; });
    dragScrollTimer->start();
}

TFrameLayerList::~TFrameLayerList() = default;

void TFrameLayerList::initialize(TProject* project) {
    // A pending drag is dropped before any project change, because its source row may be cached
    // below.
    cancelDrag();
    if (project == nullptr) {
        clearEntries();
        FProject = nullptr;
        FProjectLayerStack = nullptr;
        return;
    }
    // Rows point at the old project's layers, so a different project clears them; initialize does
    // not rebuild the rows, which redrawList does.
    if (project != FProject) clearEntries();
    FProject = project;
    FProjectLayerStack = &project->getLayerStack();
}

void TFrameLayerList::redrawList() {
    refillEntries();
    updateEntryVisualizations();
}

// Cached rows are reparented back into the content; a new row is made only when the cache is
// empty, and FCreatedEntries counts those.
TFrameLayerListEntry* TFrameLayerList::takeEntryFromCache() {
    if (!FListEntryCache.empty()) {
        TFrameLayerListEntry* entry = FListEntryCache.back();
        FListEntryCache.pop_back();
        entry->setParent(FContent);
        return entry;
    }
    ++FCreatedEntries;
    return new TFrameLayerListEntry(*this);
}

// Rows are matched to layers by pointer, so a layer keeps its row across rebuilds and the new row
// order follows stack positions 0 to count - 1.
void TFrameLayerList::refillEntries() {
    if (FProjectLayerStack == nullptr) {
        clearEntries();
        return;
    }
    // The flag keeps resizeEvent from placing rows while the list is half built.
    FRefillInProgess = true;
    FContent->setUpdatesEnabled(false);
    // The scroll position is saved before the rows change and set again afterwards; the scroll bar
    // limits it to its new range.
    const int scrollPosition = ScrollBoxLayers->verticalScrollBar()->value();
    std::vector<TFrameLayerListEntry*> oldEntries = FLayerListEntries;
    std::vector<TFrameLayerListEntry*> entries;
    const int32_t count = FProjectLayerStack->getCount();
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TProjectLayer* layer = FProjectLayerStack->getLayer(i);
        auto found =
            std::find_if(oldEntries.begin(), oldEntries.end(),
                         [layer](const TFrameLayerListEntry* entry) { return entry->getLayer() == layer; });
        TFrameLayerListEntry* entry = nullptr;
        if (found != oldEntries.end()) {
            entry = *found;
            oldEntries.erase(found);
        } else {
            entry = takeEntryFromCache();
            entry->setLayer(layer);
        }
        entries.push_back(entry);
    }
    // Rows whose layers are no longer in the stack are hidden, emptied and parked in the cache for
    // later reuse.
    for (TFrameLayerListEntry* entry : oldEntries) {
        entry->hide();
        entry->setLayer(nullptr);
        entry->setParent(FCacheHolder);
        FListEntryCache.push_back(entry);
    }
    FLayerListEntries = std::move(entries);
    placeEntries();
    FContent->setUpdatesEnabled(true);
    ScrollBoxLayers->verticalScrollBar()->setValue(scrollPosition);
    FRefillInProgess = false;
}

// Rows inside a folded group are hidden and take no space. For example, five layers with two of
// them in a folded group give three shown rows and a content three rows tall.
void TFrameLayerList::placeEntries() {
    const int width = ScrollBoxLayers->viewport()->width();
    int shown = 0;
    for (TFrameLayerListEntry* entry : FLayerListEntries) {
        const bool visible = entry->getLayer() != nullptr && entry->getLayer()->isAllParentFoldersOpened();
        if (visible) {
            entry->setGeometry(0, shown * kLayerRowHeight, width, kLayerRowHeight);
            ++shown;
        }
        entry->setVisible(visible);
    }
    FContent->resize(width, shown * kLayerRowHeight);
}

void TFrameLayerList::clearEntries() {
    hideDropIndicator();
    for (TFrameLayerListEntry* entry : FLayerListEntries) {
        entry->hide();
        entry->setLayer(nullptr);
        entry->setParent(FCacheHolder);
        FListEntryCache.push_back(entry);
    }
    FLayerListEntries.clear();
    FContent->resize(ScrollBoxLayers->viewport()->width(), 0);
    ScrollBoxLayers->verticalScrollBar()->setValue(0);
}

// The check is cheap, and only a mismatch between a row's shown state and its parent groups causes
// a full placement.
void TFrameLayerList::updateEntryVisualizations() {
    // A group opened or folded by the model (a layer made active inside it)
    // moves the rows below it.
    for (TFrameLayerListEntry* entry : FLayerListEntries)
        if (entry->getLayer() != nullptr &&
            entry->isVisibleTo(FContent) != entry->getLayer()->isAllParentFoldersOpened()) {
            updateEntryArrangements();
            break;
        }
    for (TFrameLayerListEntry* entry : FLayerListEntries)
        entry->updateVisualization();
}

// Placement with updates off, keeping the scroll position, as refillEntries does.
void TFrameLayerList::updateEntryArrangements() {
    const int scrollPosition = ScrollBoxLayers->verticalScrollBar()->value();
    FContent->setUpdatesEnabled(false);
    placeEntries();
    FContent->setUpdatesEnabled(true);
    ScrollBoxLayers->verticalScrollBar()->setValue(scrollPosition);
}

// The scroll area always fills the list; rows are placed again for the new width except during a
// refill, which places them itself.
void TFrameLayerList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ScrollBoxLayers->setGeometry(rect());
    if (!FRefillInProgess) {
        updateEntryArrangements();
        updateEntryVisualizations();
    }
}

bool TFrameLayerList::eventFilter(QObject* watched, QEvent* event) {
    // A click on empty space of the box empties the layer selection.
    if (watched == FContent && event->type() == QEvent::MouseButtonRelease && FProjectLayerStack != nullptr) {
        FProjectLayerStack->selectNone();
        updateEntryVisualizations();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameLayerList::selectLayer(TShiftState shift, TFrameLayerListEntry* entry) {
    // Rows without a layer and layers no longer in the stack are ignored.
    if (FProjectLayerStack == nullptr || entry == nullptr || entry->getLayer() == nullptr) return;
    TProjectLayer* layer = entry->getLayer();
    const int32_t position = FProjectLayerStack->getLayerPosition(layer);
    if (position < 0) return;
    FProjectLayerStack->getSelection().processSelectAction(shift, position);
    FProjectLayerStack->storeSelectionStatesToLayers();
    // Only a plain click makes the layer active and calls the selected-layer callback; with
    // modifiers or ssRight only the selection changes.
    if (shift.isEmpty()) {
        FProjectLayerStack->setActiveLayer(layer, false);
        if (FOnSelectedLayerChangedCallback) FOnSelectedLayerChangedCallback(layer);
        updateEntryVisualizations();
    } else {
        updateEntryVisualizations();
    }
}

void TFrameLayerList::scrollToActiveLayer() {
    // Rows hidden in a folded group are not scrolled to, since their geometry is out of date.
    if (TFrameLayerListEntry* entry = getActiveLayer(); entry != nullptr && entry->isVisible())
        ScrollBoxLayers->ensureWidgetVisible(entry, 0, 0);
    ScrollBoxLayers->viewport()->repaint();
}

TFrameLayerListEntry* TFrameLayerList::getActiveLayer() const {
    if (FProjectLayerStack == nullptr) return nullptr;
    return findEntry(FProjectLayerStack->getActiveLayer());
}

// A linear search over the rows; nullptr for a null layer or a layer with no row.
TFrameLayerListEntry* TFrameLayerList::findEntry(const TProjectLayer* layer) const {
    if (layer == nullptr) return nullptr;
    for (TFrameLayerListEntry* entry : FLayerListEntries)
        if (entry->getLayer() == layer) return entry;
    return nullptr;
}

int32_t TFrameLayerList::getPosition(const TFrameLayerListEntry* entry) const {
    auto found = std::find(FLayerListEntries.begin(), FLayerListEntries.end(), entry);
    return found == FLayerListEntries.end() ? -1 : int32_t(found - FLayerListEntries.begin());
}

// Only shown rows are tested and only the y coordinate counts. For example, a point 70 pixels down
// the content inside a row whose top is at 60 returns that row with yInRow 10.
TFrameLayerListEntry* TFrameLayerList::entryAt(QPoint globalPos, int32_t& yInRow) const {
    const QPoint inContent = FContent->mapFromGlobal(globalPos);
    for (TFrameLayerListEntry* entry : FLayerListEntries) {
        if (!entry->isVisible()) continue;
        const QRect area = entry->geometry();
        if (inContent.y() >= area.top() && inContent.y() <= area.bottom()) {
            yInRow = inContent.y() - area.top();
            return entry;
        }
    }
    return nullptr;
}

void TFrameLayerList::beginDrag(TFrameLayerListEntry* source, bool createsCopies) {
    FDragSource = source;
    FDragCreatesCopies = createsCopies;
}

void TFrameLayerList::dragMoveTo(QPoint globalPos) {
    // Moves without a drag source or without a stack are ignored.
    if (FDragSource == nullptr || FProjectLayerStack == nullptr) return;
    int32_t y = 0;
    TFrameLayerListEntry* entry = entryAt(globalPos, y);
    // Off the rows the indicator is hidden and no scrolling happens.
    if (entry == nullptr) {
        hideDropIndicator();
        return;
    }
    const int32_t position = FProjectLayerStack->getLayerPosition(entry->getLayer());
    if (position < 0) return;
    // TLayerListDrop decides from the row position and the y inside the row whether the line goes
    // on the top or bottom edge and at which indent level.
    const TLayerDropIndicatorPlace place = TLayerListDrop::indicatorPlace(*FProjectLayerStack, position, y);
    showDropIndicator(entry, place.topEdge, place.level);
    // At most one 16-pixel step per tick of the drag timer at an edge row.
    const int rowTop = entry->y() - ScrollBoxLayers->verticalScrollBar()->value();
    const int boxHeight = ScrollBoxLayers->viewport()->height();
    // A row whose top is within one row height of the viewport's top scrolls up; a row whose top
    // lies in the last one and a half row heights scrolls down.
    if (-kLayerRowHeight < rowTop && rowTop < kLayerRowHeight)
        scrollForDragging(-16);
    else if (boxHeight - kLayerRowHeight - kLayerRowHeight / 2 <= rowTop && rowTop < boxHeight)
        scrollForDragging(16);
}

void TFrameLayerList::scrollForDragging(int delta) {
    if (!FDragScrollGranted) return;
    FDragScrollGranted = false;
    QScrollBar* bar = ScrollBoxLayers->verticalScrollBar();
    // The value is kept at 0 or more here; the scroll bar itself limits the upper end.
    bar->setValue(std::max(0, bar->value() + delta));
}

void TFrameLayerList::dropAt(QPoint globalPos) {
    // The copy flag is read before the drag state is cleared; a drop outside every row changes
    // nothing.
    const bool copies = FDragCreatesCopies;
    FDragSource = nullptr;
    int32_t y = 0;
    TFrameLayerListEntry* entry = entryAt(globalPos, y);
    hideDropIndicator();
    if (entry != nullptr) dropOnEntry(entry, y, copies);
}

void TFrameLayerList::cancelDrag() {
    FDragSource = nullptr;
    hideDropIndicator();
}

bool TFrameLayerList::dropOnEntry(TFrameLayerListEntry* target, int32_t y, bool createsCopies) {
    // Returns false for a refused or failed drop, and true whenever a target was found, even if
    // nothing moved.
    if (FProject == nullptr || FProjectLayerStack == nullptr || target == nullptr) return false;
    TProjectLayerStack& stack = *FProjectLayerStack;
    const int32_t rowPosition = stack.getLayerPosition(target->getLayer());
    const TLayerUtils::TLayerList moved =
        stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{},
                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    // A drop that would put a group into itself or into one of its members
    // is refused before anything is copied or recorded.
    if (!TLayerListDrop::dropTargetFor(stack, moved, rowPosition, y)) return false;
    const std::string targetLayerId = target->getLayer()->getId();
    TOperationHistory& history = FProject->getOperationHistory();
    // When the caller already has a combined operation open, the drop joins it; otherwise it opens
    // and closes its own, so copying and moving undo as one step.
    const bool callersStep = history.isCombinedOperationOpen();
    if (!callersStep) history.openCombinedOperation();
    // A failed duplication closes the step it opened and redraws without moving anything.
    if (createsCopies && !TLayerUtils::duplicateSelectedLayers(*FProject, true)) {
        if (!callersStep) history.closeCombinedOperation();
        redrawList();
        return false;
    }
    // The row's layer keeps its id; copies above it move the row down.
    const int32_t newRowPosition = stack.getLayerPosition(targetLayerId);
    // The selection is read again after copying; the check above used the set from before any
    // copies existed.
    const TLayerUtils::TLayerList toMove =
        stack.getLayers(TFrameLayerSelection::flsSelected, TLayerTypeSet{},
                        {TProjectLayerStack::TFilterOption::foIncludeLayersOfSelectedGroups});
    const std::optional<TLayerDropTarget> dropTarget =
        newRowPosition < 0 ? std::nullopt : TLayerListDrop::dropTargetFor(stack, toMove, newRowPosition, y);
    // The structure operation stores the layout before the move and is appended to the history
    // only if it recorded a change.
    auto structure = std::make_unique<TLayerStructureChangeOperation>(&history, "");
    structure->store();
    if (dropTarget) TLayerUtils::moveSelectedLayers(stack, dropTarget->position, dropTarget->parentId);
    TLayerUtils::resetGroupingLevels(toMove);
    stack.readSelectionStatesFromLayers();
    const bool movedAny = !structure->isEmpty();
    if (movedAny) history.append(std::move(structure));
    if (!callersStep) history.closeCombinedOperation();
    // Copies count as a change even when the move itself changed nothing.
    if (movedAny || createsCopies) FProject->setUnsavedChanges(true);
    redrawList();
    sendLayerListUiUpdate({TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueLayers,
                           TUiUpdateElements::ueLayersNoFocus});
    return dropTarget.has_value();
}

void TFrameLayerList::showDropIndicator(TFrameLayerListEntry* atEntry, bool showOnTopEdge, int32_t level) {
    FLayerListEntryDropIndicatorTarget = atEntry;
    const int left = TFrameLayerListEntry::kIndentBase + level * TFrameLayerListEntry::kIndentStep;
    const int edge = showOnTopEdge ? atEntry->y() : atEntry->y() + atEntry->height();
    // The indicator is centred on the row edge and indented by level: with a 3-pixel indicator and
    // an edge at y = 60 it covers 59 to 61, starting at kIndentBase + level * kIndentStep and
    // reaching the row's right end.
    panelDropIndicator->setGeometry(left, edge - panelDropIndicator->height() / 2, atEntry->width() - left,
                                    panelDropIndicator->height());
    panelDropIndicator->raise();
    panelDropIndicator->show();
}

void TFrameLayerList::hideDropIndicator() {
    // Clearing the target together with hiding keeps the two in step for clearEntries, dropAt and
    // cancelDrag.
    FLayerListEntryDropIndicatorTarget = nullptr;
    panelDropIndicator->hide();
}

} // namespace qv

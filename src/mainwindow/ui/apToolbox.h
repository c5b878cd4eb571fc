#pragma once

#include <QFrame>

#include <array>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apToolbox.h"
#include "tools/framework/apToolEvents.h"

class QMenu;
class QAction;
class QScrollArea;
class QTimer;
class QToolButton;

namespace qv {

class TProject;
class TDlgCreateTextBrush;
class TToolbox;

// The toolbox's listener on the application event queue: it follows the
// active tool and the project's toggles.
class TToolboxAppEventHandler : public TAppEventHandler {
public:
    explicit TToolboxAppEventHandler(TToolbox& toolbox) : FToolbox(toolbox) {}
    bool canProcess(const TAppEvent& event) override;
    void process(TAppEvent& event) override;

private:
    TToolbox& FToolbox;
};

// The strip of tool buttons at the left edge of the main window. Tools that
// belong together share a button that shows the variant in use; holding
// such a button for 200 ms opens the pop-up of its variants at the button's
// top right corner. A right click (or a double click) asks the tool options
// window for the tool's settings. Below the tools: grid snap, symmetry,
// fixed background, the pixel selection switch and anti-aliasing, then undo
// and redo. A button whose tool is not built stays disabled.
class TToolbox : public QFrame {
    Q_OBJECT
public:
    explicit TToolbox(QWidget* parent = nullptr);
    ~TToolbox() override;

    // Icons, hints, the event handler; once after creation.
    void initialize();

    // Activates the tool and presses its button.
    void selectTool(TToolIdentifier newTool);
    // A group's variant: from a click (rotateIfSelected false) the checked
    // variant; from a key, the next variant with that key while the group's
    // tool is active, else the variant the group was left with.
    void selectActiveSelectionTool(bool rotateIfSelected, TShortCut shortCut);
    void selectActiveFreePaintTool(bool rotateIfSelected, TShortCut shortCut);
    void selectActiveLineTool(bool rotateIfSelected, TShortCut shortCut);
    void selectActiveRectangleTool(bool rotateIfSelected, TShortCut shortCut);
    void selectActiveCircleTool(bool rotateIfSelected, TShortCut shortCut);
    void selectActiveBrushPickupTool(bool rotateIfSelected, TShortCut shortCut);

    // Presses the tool's button (a group button takes the variant's icon and
    // hint); a tool without a button leaves the strip as it is.
    void updateSelectedToolIndication(TToolIdentifier tool);
    // The four project toggles from the project; all up without one.
    using QFrame::update;
    void update(TProject* project);

    void toggleFixedBackground();
    void toggleAntiAliasing();
    void toggleSymmetryMode();
    void openClearRequester();
    // The click handlers, after the button's Down state changed.
    void btnSnapGridClick();
    void btnSymmetryClick();
    void btnFixBackgroundClick();
    void btnSelectionStateClick();
    void btnAntiAliasingClick();
    void btnTextBrushMouseUp(Qt::MouseButton button);

    // The popup items take the current keys of their commands, and every
    // hint shows the current keys; run again when the keys change.
    void updateHints();

    QToolButton* button(TToolboxButton which) const { return FButtons[size_t(which)]; }
    // The pop-up of a group button; null for other buttons.
    QMenu* popupOf(TToolboxButton which) const;
    // The group of a group button; null for other buttons.
    const TToolVariantGroup* groupOf(TToolboxButton which) const;
    QWidget* getButtonPanel() const { return panelButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createButtons();
    void createPopups();
    TToolVariantGroup* group(TToolboxButton which);
    void selectGroupVariant(TToolboxButton which, bool rotateIfSelected, TShortCut shortCut);
    void setButtonDown(TToolboxButton which);
    void showVariant(TToolVariantGroup& group);
    void requestSettings(TToolEventElements what);
    void buttonPressed(TToolboxButton which, Qt::MouseButton mouseButton, bool doubleClick);
    void buttonReleased(TToolboxButton which, Qt::MouseButton mouseButton);
    void armDelayedPopup(TToolboxButton which);
    void disarmDelayedPopup();
    void openDelayedPopup();
    void updateScroller();
    void showError(const std::string& text);

    QScrollArea* pageScroller = nullptr;
    QWidget* panelButtons = nullptr;
    QToolButton* FScrollUp = nullptr;
    QToolButton* FScrollDown = nullptr;
    std::array<QToolButton*, kToolboxButtonCount> FButtons{};
    std::vector<TToolVariantGroup> FGroups;
    std::vector<QMenu*> FPopups;
    std::vector<std::vector<QAction*>> FPopupItems;
    // The delayed pop-up of the group buttons.
    QTimer* FSubMenuOpenTimer = nullptr;
    QToolButton* FSubMenuOpeningControl = nullptr;
    QMenu* FSubMenuToOpenDelayed = nullptr;
    bool FMenuOpeningInProgress = false;
    // The press being held is the second click of a double click.
    bool FDoubleClickHeld = false;
    TToolboxAppEventHandler* FEventHandler = nullptr;
    // Made on first use; the main window owns it.
    TDlgCreateTextBrush* FDlgCreateTextBrush = nullptr;
};

// The toolbox of the main window while it exists, else null.
TToolbox* getToolbox();

} // namespace qv

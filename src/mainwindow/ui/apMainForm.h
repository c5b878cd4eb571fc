#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/ui/suBaseForm.h"
#include "core/apProgress.h"
#include "document/project/apStereoDrawSettings.h"
#include "mainwindow/apPendingFiles.h"
#include "mainwindow/apProgressSources.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMimeData;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStackedLayout;
class QTabBar;
class QTimer;
class QToolButton;

namespace qv {

class TDelayedSubMenuHandler;
class TMenu;
class TMenuItem;
class TMenuStateController;
class TShortcutDispatchFilter;
class TTemporaryShortcutProcessor;
class TDlgVisualResources;
class TAppEventHandler;
class TMainFormPlayback;
class TMainFormProjects;
class TMainFormWindowLayouts;
class TToolbox;
enum class TTileIndexDisplayMode;

// Set once closing has been accepted; every hook of the main window and its
// refresh return at once from then on.
extern bool applicationClosing;
// False until the main window's first idle moment.
extern bool mainWindowIdleReached;
// The progress source of the main window's own long tasks.
int32_t mainWindowProgressSource();

// The frame of the editor: menu bar, upper control strip, tool strip, the
// workspace in which the work view of the current project is shown, the
// project tab bar with the animation controls, and the status line with the
// progress panel and the memory display. It opens the files that wait in its
// queue (command line, drag and drop, a second start) at idle moments and
// runs the deferred start-up steps one per tick of a 10 ms timer.
class TMainForm : public TBaseForm, public IProgressSink {
    Q_OBJECT
public:
    // parameters: the command line without the program name.
    explicit TMainForm(const std::vector<std::string>& parameters, QWidget* owner = nullptr);
    ~TMainForm() override;

    // The workspace shows one widget, the work view of the current project;
    // the canvas view puts itself here. The previous one is handed back.
    QWidget* setWorkView(QWidget* view);
    QWidget* getWorkView() const { return FWorkView; }
    // The project tabs, the work view of the current project and the state
    // display.
    TMainFormProjects& getProjects() const { return *FProjects; }
    // The tool strip at the left edge.
    TToolbox* getToolbox() const { return FToolbox; }
    // Playback: the play, loop and stop commands and the preview window.
    TMainFormPlayback* getPlayback() const { return FPlayback; }
    // The window layouts: capturing and applying window places, the
    // workspace commands and the arrangement of the tool windows.
    TMainFormWindowLayouts* getWindowLayouts() const { return FWindowLayouts; }

    // How queued files are examined and opened; the default examines them
    // with the format registry and has no loaders yet.
    void setFileOpeners(TPendingFileOpeners openers) { FFileOpeners = std::move(openers); }
    const TPendingFileOpeners& getFileOpeners() const { return FFileOpeners; }

    // A menu command by its component name; unknown names do nothing. A
    // menu entry is enabled only while it has a command: installing one
    // enables the entry (unless the project lock holds it), removing it
    // disables the entry.
    using TCommand = std::function<void()>;
    void setCommand(const std::string& name, TCommand command);
    bool hasCommand(const std::string& name) const;
    bool executeCommand(const std::string& name);
    QAction* findAction(const std::string& name) const;
    TMenu& getMainMenu() const { return *mainMenu; }

    // The Edit menu's clipboard commands on the current project (none
    // without one) and the entries it enables when it opens.
    void miCopySelectionToClipboardClick();
    void miCopyMergedClick();
    void miCutSelectionToClipboardClick();
    void miCutMergedClick();
    void miPasteToFloatingSelectionFromClipboardClick();
    void miPasteToNewLayersFromClipboardClick();
    void miCopyBrushClick();
    void miGetBrushfromClipboardClick();
    void miEmptyClipboardClick();
    void miEditClick();

    // The receiving side of a second start: the probe brings the window to
    // the front; a completed name joins the queue and the queue is opened
    // (once any modal dialog has closed).
    void handOverProbe();
    void handOverFileName(const std::string& name);
    // Names dropped from the shell, whole, in the shell's order.
    void queueDroppedFiles(const std::vector<std::string>& names);
    // The local files of a drop, whole, in the shell's order.
    static std::vector<std::string> droppedFileNames(const QMimeData& data);

    // Progress reports of long tasks.
    intptr_t progressMessage(int32_t source, int32_t value) override;

    // The idle work: hides the progress panel when no task runs, enables the
    // window, arms the start-up steps once no splash window exists, arms the
    // event timer when events are queued and opens the waiting files.
    // Returns false when the idle handler wants to run again at once.
    bool appOnIdle();
    void openPendingFiles();
    void executeStartupStep();
    void migrateAppState();

    // Whether a splash window exists; the start-up steps wait for it.
    void setSplashWindowPresent(std::function<bool()> present) { FSplashPresent = std::move(present); }
    bool isSplashWindowPresent() const { return FSplashPresent && FSplashPresent(); }

    bool isPostStartUpDone() const { return FPostStartUpActionsDone; }
    // The last start-up step asked for a new project (the preference asks
    // for one and no file waited).
    bool isNewProjectRequestedAtStart() const { return FNewProjectCommandStarted; }
    const TPendingFiles& getFilesToLoad() const { return filesToLoad; }

    // The upper strip. The colour displays show the shared drawing colours
    // of the current project's palette; a click on one opens the palette
    // grid and the colour picked becomes that drawing colour (the brush takes
    // a new foreground colour).
    void updateColorSelectors();
    void chooseDrawingColor(bool foreground);
    // The Selection menu's entries that need an active selection (Select
    // None also a floating one) are enabled by it; the mask entry's check
    // mark shows whether the mask is drawn.
    void updateSelectionMenuItems();
    // The current project's stereo drawing mode and 3D view mode, with the
    // check marks of their entries. With toggle, choosing the mode in use
    // (other than none) switches it off; with refresh every view is redrawn.
    void setStereoDrawingMode(TStereoDrawMode mode, bool toggle, bool refresh);
    void set3DViewMode(TStereoDraw3dDisplayMode mode, bool toggle, bool refresh);
    // The paint-mode label: the caption of the current paint mode's entry
    // (empty for the modes without one), the amount of the modes that have
    // one and the mix-paint switch (paint mode in a project with alpha).
    void updatePaintModeLabel();
    // The gradient strip of the selected gradient and its two buttons.
    void updateGradientDisplay();
    // The TileMapping menu and the tile-mapping panel of the upper strip
    // (apMainFormTileMappingCommands.cpp). updateTileMappingMenus shows the
    // entries and the panel of the current project's state and runs whenever
    // the current project or its settings change; the panel refresh shows
    // the engine's edit modes in the panel's controls.
    void updateTileMappingMenus();
    void refreshTileMappingOptions();
    void miTurnProjectIntoTileMapsClick();
    void miTurnIntoNonTileMapProjectClick();
    void miShowTileNumbersClick(TTileIndexDisplayMode mode);
    void miTileMapingSettingsClick();
    void miRenderTileMapClick();
    void buttonPlaceTilesClick();
    void buttonModifyTilesClick();
    void checkBoxTileMappingDuplicateModeClick();
    void comboBoxTileMappingModifyEmptyTileModeChange();
    void comboBoxTileMappingModifyExistingTileModeChange();
    void checkBoxTileMappingSyncModeClick();
    // The palette entry under the mouse in the status line.
    void printCurrentColor(int32_t colorIndex, int32_t alphaIndex);
    // The opacity box and its caption are shown and hidden together.
    void setOpacityControlsVisible(bool visible);
    // The brush size box makes the current brush a tip of that size in its
    // shape (round unless it is a square tip).
    void applyBrushSize(int32_t size);

    // Keyboard shortcut dispatch. A key press of the main window or a tool
    // window becomes a command in this order: nothing before the first idle
    // moment; an auto-repeated Shift, Ctrl or Alt is no shortcut; a
    // temporary tool is released unless it uses the key; keys of the
    // drawing framework and of a held hold-to-use mode are no shortcuts; a
    // key of two commands asks which one keeps it and then comes again; edit
    // fields keep every key, controls in the tab order keep Tab, Space and
    // the arrows; while a mouse button is held only the keys allowed then
    // go on; last the first enabled command with the key runs. True when the
    // key was taken.
    using TBaseForm::IsShortCut;
    bool IsShortCut(QKeyEvent& event);
    // The same for a key that a mouse button stands for (no key event).
    bool dispatchShortCut(TShortCut shortCut, bool autoRepeatedModifier = false);
    // Whether the dispatch would take the key press, without doing anything.
    bool isDispatchedKey(const QKeyEvent& event);
    // The shortcut value of a key event: the virtual key with the modifiers
    // held (a lone Shift, Ctrl or Alt counts as held itself); 0 for a key
    // without a code.
    static TShortCut shortCutOfKeyEvent(const QKeyEvent& event);
    // The enabled main-window command the key runs; empty when none.
    std::string findMenuCommand(TShortCut shortCut) const;
    // The keys the active tool window takes over: while the list holds a
    // key it runs the window's command before any menu command with it
    // (not while an edit field or a combo box has the focus). The window
    // sets the list when it is activated and empties it when deactivated.
    void setWindowSpecificShortcuts(std::vector<std::pair<TShortCut, TCommand>> shortcuts) {
        FWindowSpecificShortcuts = std::move(shortcuts);
    }
    const std::vector<std::pair<TShortCut, TCommand>>& getWindowSpecificShortcuts() const {
        return FWindowSpecificShortcuts;
    }

    // Hands the current keys to everything outside the menu that uses them
    // (drawing framework, window layouts, the hold-to-use tools, the hints
    // through a shortcut definition event, the tab menu, the keys allowed
    // with a mouse button held). Run after any change of the current set.
    void applyKeyboardShortcuts();
    // The current key of the command at the index is removed one second
    // from now (a key given for one use); every index counts, 0 included.
    void scheduleShortcutReset(int32_t index);
    void timerResetTempShortCutTimer();
    int32_t getShortcutIndexToReset() const { return FShortcutIndexToReset; }
    // The texts that show keys: the menu entries and the tab menu's close
    // commands. The state display runs it for every shortcut definition
    // event; other windows (the toolbox) listen to that event themselves.
    void updateShortcutHints();
    const std::vector<TShortCut>& getAllowedShortcutsWhenMouseDown() const {
        return FAllowedShortcutsWhenMouseDown;
    }
    TShortCut getLatestShortCutUsed() const { return FLatestShortCutUsed; }
    TTemporaryShortcutProcessor& getTemporaryShortcutProcessor() const {
        return *FTemporaryShortcutProcessor;
    }
    TMenuStateController& getMenuStateController() const { return *FMenuStateController; }
    TDelayedSubMenuHandler& getDelayedSubMenuHandler() const { return *FDelayedSubMenuHandler; }

    // Components, by their names.
    QMenuBar* mainMenuBar = nullptr;
    QFrame* panelUpperControls = nullptr;
    QLabel* FG = nullptr;
    QLabel* BG = nullptr;
    QLabel* DefColors = nullptr;
    QLabel* ImageGradient = nullptr;
    QToolButton* btnSelectGradient = nullptr;
    QToolButton* btnGradientColorCyclingEnabled = nullptr;
    QToolButton* btnGradientEnabledForMultiShade = nullptr;
    QToolButton* btnPlayColorCycling = nullptr;
    QCheckBox* checkBoxMixPaintWhenAlpha = nullptr;
    QLabel* lblPaintMode = nullptr;
    QFrame* panelPaintModeScale = nullptr;
    QCheckBox* checkBoxUseOpacity = nullptr;
    QSpinBox* spinEditOpacityForDrawing = nullptr;
    QLabel* labelBrushSize = nullptr;
    QSpinBox* spinEditBrushSize = nullptr;
    QSpinBox* spinEditPaintModeScale = nullptr;
    QFrame* panelTileMappingOPtions = nullptr;
    QToolButton* buttonPlaceTiles = nullptr;
    QToolButton* buttonModifyTiles = nullptr;
    QCheckBox* checkBoxTileMappingDuplicateMode = nullptr;
    QCheckBox* checkBoxTileMappingSyncMode = nullptr;
    QComboBox* comboBoxTileMappingModifyEmptyTileMode = nullptr;
    QComboBox* comboBoxTileMappingModifyExistingTileMode = nullptr;
    QLabel* labelTileMapEngineWarning = nullptr;
    QFrame* panelToolBox = nullptr;
    QFrame* panelAppWorkSpace = nullptr;
    QFrame* PanelLowerControls = nullptr;
    QFrame* PanelProjectControl = nullptr;
    QTabBar* TabSetProjects = nullptr;
    QFrame* PanelAnimationControl = nullptr;
    QLabel* LabelFrameNumber = nullptr;
    QFrame* panelStatus = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* progressPannel = nullptr;
    QLabel* panelMemoryUsage = nullptr;
    QTimer* timerExecuteStartupOperations = nullptr;
    QTimer* timerProcessEnqeuedEvents = nullptr;
    QTimer* timerMemoryUsageDisplay = nullptr;
    QTimer* timerResetTempShortCut = nullptr;

    TPendingFiles filesToLoad;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The running progress reports, by source.
    TProgressSources FProgressSlots;

    void FormCreate();
    void FormDestroy();
    void buildMenus();
    void addMenuItems(QMenu* menu, TMenuItem& item);
    void buildPanels();
    void refreshMemoryDisplay();
    void armIdle();
    void initializeKeyboardShortcuts();
    void fitToScreen();
    // The dispatch of a key with its shortcut value; execute false only
    // answers whether it would be taken.
    bool dispatch(TShortCut shortCut, uint8_t virtualKey, bool autoRepeatedModifier, bool execute);
    bool chooseDuplicatedShortcut(TShortCut shortCut);

    std::unique_ptr<TMenu> mainMenu;
    std::unique_ptr<TMainFormProjects> FProjects;
    std::map<std::string, QAction*> FActions;
    std::vector<std::pair<TShortCut, TCommand>> FWindowSpecificShortcuts;
    std::map<std::string, TCommand> FCommands;
    QStackedLayout* FWorkSpaceLayout = nullptr;
    QWidget* FWorkView = nullptr;
    QWidget* FEmptyWorkSpace = nullptr;
    TPendingFileOpeners FFileOpeners;
    std::function<bool()> FSplashPresent;
    TAppEventHandler* FAppEventHandler = nullptr;
    TToolbox* FToolbox = nullptr;
    TMainFormPlayback* FPlayback = nullptr;
    TMainFormWindowLayouts* FWindowLayouts = nullptr;
    bool FIdleArmed = false;
    bool FFittedToScreen = false;
    bool FOpenArmed = false;
    bool FPostStartUpActionsStarted = false;
    bool FPostStartUpActionsDone = false;
    bool FNewProjectDialogOnStartupShown = false;
    bool FTipsProcessedOnStartUp = false;
    bool FStartupShortcutMigrationDone = false;
    bool FStartupAppStateMigrationDone = false;
    bool FStartupWindoRearrangementDone = false;
    bool FNewProjectCommandStarted = false;
    // A file came (command line, drop, second start) before the start-up steps ended.
    bool FFileArrivedDuringStartUp = false;

    std::vector<TShortCut> FAllowedShortcutsWhenMouseDown;
    TShortCut FLatestShortCutUsed = 0;
    int32_t FShortcutIndexToReset = -1;
    TTemporaryShortcutProcessor* FTemporaryShortcutProcessor = nullptr;
    TMenuStateController* FMenuStateController = nullptr;
    TDelayedSubMenuHandler* FDelayedSubMenuHandler = nullptr;
    TShortcutDispatchFilter* FShortcutDispatchFilter = nullptr;
};

// The main window while it exists, else none.
extern TMainForm* MainForm;

// The default openers: the format registry examines the file; opening itself
// belongs to the open commands, which are not part of the shell, so a file
// that a reader takes is reported as not opened yet.
TPendingFileOpeners defaultPendingFileOpeners(TMainForm& form);

} // namespace qv

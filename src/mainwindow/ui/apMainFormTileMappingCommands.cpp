/*
 * Connects the TileMapping menu and a tile-mapping option panel in the main window's upper strip
 * to the current project. addTileMappingMenuItems reorders the menu tree, creating entries it
 * lacks. installTileMappingCommands builds the panel, binds the entries and hidden keys to
 * commands, and registers an event handler that reruns updateTileMappingMenus on UI-update and
 * project events. updateTileMappingMenus shows, hides and enables entries by whether the project
 * has tile mapping, and refreshTileMappingOptions copies the engine's modes into the panel with
 * signals blocked. The panel handlers write the user's choice through the tile-mapping helpers and
 * then refresh the panel from the engine.
 */
#include "mainwindow/ui/apMainFormTileMappingCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apMenuModel.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/ui/apMainFormWindowLayouts.h"
#include "mainwindow/apTileMappingCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apMainFormTileExportCommands.h"
#include "mainwindow/ui/apMainFormTileSetWindow.h"
#include "tilemap/tmTileIndexSource.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "tilemap/ui/tmDlgTileMapEngineSettings.h"

namespace qv {

namespace {

// Parallel to kTileNumberModes: entry i of one belongs with entry i of the other. For example,
// index 2 pairs "miShowTileNumbersForDuplicates" with tidmDuplicates. The install loop,
// updateTileMappingMenus and miShowTileNumbersClick all index both arrays by the same i.
constexpr const char* kTileNumberItems[] = {"miShowNoTileNumbers", "miShowAllTileNumbers",
                                            "miShowTileNumbersForDuplicates",
                                            "miShowTileNumbersForTilesInBrush",
                                            "miShowTileNumbersForMirroredTiles"};
// Must have exactly as many entries as kTileNumberItems, because every loop bounds i by
// std::size(kTileNumberItems) and then reads this array at i.
constexpr TTileIndexDisplayMode kTileNumberModes[] = {
    TTileIndexDisplayMode::tidmNone, TTileIndexDisplayMode::tidmAll, TTileIndexDisplayMode::tidmDuplicates,
    TTileIndexDisplayMode::tidmBrush, TTileIndexDisplayMode::tidmMirrored};

// Shown only while the current project has tile mapping.
constexpr const char* kTileMapOnlyItems[] = {
    "miTurnIntoNonTileMapProject", "miShowTilePaletteWindow", "miRemoveEmptyTiles",
    "miRemoveDuplicateTiles",      "miRemoveUnusedTiles",     "miOptimizeTiles",
    "miTileMapingSettings",        "miConnectedTileMapProjects", "miLoadDependentTileMapProjects",
    "miImportTiles",               "miExportTiles",           "miTileMapDataExport"};

// Enabled only while the current project has no tile mapping.
constexpr const char* kNonTileMapItems[] = {"miCreate3dAnimation", "miImportImage", "miResampleFrameColors",
                                            "miReduceColors",      "miSpareFrame",  "miRevertFrames"};

// The tile set window's entry has its command in apMainFormTileSetWindow, the
// connected-project entries in apMainFormConnectedProjects, the tile import
// and export entries in apMainFormTileExportCommands.

void errorBox(const std::string& text) {
    // An empty string means there was no refusal, so callers can pass a helper's result without
    // testing it first.
    if (!text.empty()) showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void uiUpdateNow(TUiUpdateElementsSet elements) {
    // Without an event queue the update is dropped, and no listener (including this file's menu
    // handler) sees it.
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

// Names that have no action are skipped, so callers need not check whether an entry exists.
void setActionChecked(TMainForm& form, const char* name, bool checked) {
    if (QAction* action = form.findAction(name)) action->setChecked(checked);
}

// Puts the entries in this order at the end of the menu, taking each from
// wherever it is in the menu tree; entries the tree lacks are made.
void arrangeTileEntries(TMenuItem& root, TMenuItem& menu, const std::vector<const char*>& names) {
    // The entries are taken in order and each is appended, so their final order follows the list.
    // Entries already under the menu are extracted and re-added too, which moves them to the end.
    for (const char* name : names) {
        TMenuItem* item = root.find(name);
        std::unique_ptr<TMenuItem> moved;
        // The menu being filled is never moved into itself, and an item without a parent is left
        // in place. In either case a new entry is added under the name instead.
        if (item != nullptr && item != &menu && item->getParent() != nullptr)
            moved = item->getParent()->extract(item);
        if (moved)
            menu.add(std::move(moved));
        else
            menu.add(name, name);
    }
}

// Keeps the menu and the panel in step with the current project.
class TTileMappingMenuEventHandler : public TAppEventHandler {
public:
    // Keeps a reference, so the form must outlive the handler. installTileMappingCommands removes
    // the handler when the form is destroyed.
    explicit TTileMappingMenuEventHandler(TMainForm& form) : FForm(form) {}

    // Only UI-update and project events reach process.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TUiUpdateEvent*>(&event) || dynamic_cast<const TProjectEvent*>(&event);
    }

    void process(TAppEvent& event) override {
        if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
            const TUiUpdateElementsSet elements = update->getElements();
            // Only these four elements rebuild the menus. An update carrying, for example, only
            // ueDimensions or ueActiveFramePixelDisplay leaves them as they are.
            if (elements.contains(TUiUpdateElements::ueAllProjectElements) ||
                elements.contains(TUiUpdateElements::ueProjectAttributes) ||
                elements.contains(TUiUpdateElements::ueTileLibrary) ||
                elements.contains(TUiUpdateElements::ueTileMappingEditOptions))
                FForm.updateTileMappingMenus();
        } else if (auto* project = dynamic_cast<TProjectEvent*>(&event)) {
            const TProjectEventElementsSet elements = project->getElements();
            // A project switch or a settings change may turn tile mapping on or off, so the menus
            // are recomputed.
            if (elements.contains(TProjectEventElements::peProjectChanged) ||
                elements.contains(TProjectEventElements::peProjectSettingsChanged))
                FForm.updateTileMappingMenus();
        }
    }

private:
    TMainForm& FForm;
};

// Builds nothing when the upper strip is missing or its layout is not a QHBoxLayout. This is why
// later code tests buttonPlaceTiles and the check boxes for null before using them.
void buildTileMappingPanel(TMainForm& form) {
    auto* upper = form.panelUpperControls ? qobject_cast<QHBoxLayout*>(form.panelUpperControls->layout()) : nullptr;
    if (upper == nullptr) return;
    auto* panel = new QFrame(form.panelUpperControls);
    panel->setObjectName(QStringLiteral("panelTileMappingOPtions"));
    form.panelTileMappingOPtions = panel;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    // Every control is parented to the panel, so Qt deletes them together with it.
    auto makeButton = [panel](const char* name, const char* text, const char* hint) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(text));
        button->setToolTip(QString::fromLatin1(hint));
        button->setCheckable(true);
        button->setAutoRaise(true);
        return button;
    };
    form.buttonPlaceTiles = makeButton("buttonPlaceTiles", "Place", "Place tiles: drawing places whole library tiles");
    form.buttonModifyTiles =
        makeButton("buttonModifyTiles", "Modify", "Modify tiles: drawing changes the tiles of the library");
    // Modify stays checked only until refreshTileMappingOptions copies the engine's update mode.
    form.buttonModifyTiles->setChecked(true);
    form.checkBoxTileMappingDuplicateMode = new QCheckBox(QStringLiteral("Duplicate"), panel);
    form.checkBoxTileMappingDuplicateMode->setObjectName(QStringLiteral("checkBoxTileMappingDuplicateMode"));
    form.checkBoxTileMappingDuplicateMode->setToolTip(
        QStringLiteral("Duplicate mode: placing tiles makes copies of them"));
    form.checkBoxTileMappingSyncMode = new QCheckBox(QStringLiteral("Sync"), panel);
    form.checkBoxTileMappingSyncMode->setObjectName(QStringLiteral("checkBoxTileMappingSyncMode"));
    form.checkBoxTileMappingSyncMode->setToolTip(
        QStringLiteral("Sync mode: pixel changes update the tile maps and the tile set"));
    // Drawn highlighted while checked.
    form.checkBoxTileMappingSyncMode->setStyleSheet(
        QStringLiteral("QCheckBox:checked { color: #c04000; font-weight: bold; }"));

    // The combo's index is cast straight to TNewTilesEditMode in
    // comboBoxTileMappingModifyEmptyTileModeChange, which accepts only 0 to 2. The three items
    // must therefore stay in the enum's order.
    form.comboBoxTileMappingModifyEmptyTileMode = new QComboBox(panel);
    form.comboBoxTileMappingModifyEmptyTileMode->setObjectName(
        QStringLiteral("comboBoxTileMappingModifyEmptyTileMode"));
    // In the order of the new-tiles edit modes.
    form.comboBoxTileMappingModifyEmptyTileMode->addItems(
        {QStringLiteral("Empty cells: new tiles"), QStringLiteral("Empty cells: merge new tiles"),
         QStringLiteral("Empty cells: reuse matching")});
    form.comboBoxTileMappingModifyEmptyTileMode->setToolTip(
        QStringLiteral("What drawing into cells that hold the empty tile does"));
    // As with the empty-tile combo, the index is cast to TExistingTilesEditMode and accepted only
    // from 0 to 2, so the item order matters.
    form.comboBoxTileMappingModifyExistingTileMode = new QComboBox(panel);
    form.comboBoxTileMappingModifyExistingTileMode->setObjectName(
        QStringLiteral("comboBoxTileMappingModifyExistingTileMode"));
    // In the order of the existing-tiles edit modes.
    form.comboBoxTileMappingModifyExistingTileMode->addItems(
        {QStringLiteral("Tiles: modify everywhere"), QStringLiteral("Tiles: place matching"),
         QStringLiteral("Tiles: duplicate and modify")});
    form.comboBoxTileMappingModifyExistingTileMode->setToolTip(
        QStringLiteral("What drawing over placed tiles does"));
    form.labelTileMapEngineWarning = new QLabel(panel);
    form.labelTileMapEngineWarning->setObjectName(QStringLiteral("labelTileMapEngineWarning"));
    form.labelTileMapEngineWarning->setStyleSheet(QStringLiteral("color: red;"));
    form.labelTileMapEngineWarning->setVisible(false);

    // Row 0 holds the two mode buttons and the two check boxes. Row 1 holds the two combos, each
    // spanning two columns. The warning label spans both rows in column 4.
    grid->addWidget(form.buttonPlaceTiles, 0, 0);
    grid->addWidget(form.buttonModifyTiles, 0, 1);
    grid->addWidget(form.checkBoxTileMappingDuplicateMode, 0, 2);
    grid->addWidget(form.checkBoxTileMappingSyncMode, 0, 3);
    grid->addWidget(form.comboBoxTileMappingModifyEmptyTileMode, 1, 0, 1, 2);
    grid->addWidget(form.comboBoxTileMappingModifyExistingTileMode, 1, 2, 1, 2);
    grid->addWidget(form.labelTileMapEngineWarning, 0, 4, 2, 1);
    // Stays hidden until updateTileMappingMenus sees a tile-map project. It is inserted at count()
    // - 1, just before the last layout item; with an empty layout, std::max turns -1 into index 0.
    panel->setVisible(false);
    // Before the stretch that ends the strip.
    upper->insertWidget(std::max(0, upper->count() - 1), panel);

    // The controls use clicked and activated, which fire on user actions and not on setChecked or
    // setCurrentIndex. Programmatic updates therefore do not rerun these handlers. The form is the
    // context object, so each connection ends when the form is destroyed.
    QObject::connect(form.buttonPlaceTiles, &QToolButton::clicked, &form, [&form] { form.buttonPlaceTilesClick(); });
    QObject::connect(form.buttonModifyTiles, &QToolButton::clicked, &form,
                     [&form] { form.buttonModifyTilesClick(); });
    QObject::connect(form.checkBoxTileMappingDuplicateMode, &QCheckBox::clicked, &form,
                     [&form] { form.checkBoxTileMappingDuplicateModeClick(); });
    QObject::connect(form.checkBoxTileMappingSyncMode, &QCheckBox::clicked, &form,
                     [&form] { form.checkBoxTileMappingSyncModeClick(); });
    QObject::connect(form.comboBoxTileMappingModifyEmptyTileMode, &QComboBox::activated, &form,
                     [&form] { form.comboBoxTileMappingModifyEmptyTileModeChange(); });
    QObject::connect(form.comboBoxTileMappingModifyExistingTileMode, &QComboBox::activated, &form,
                     [&form] { form.comboBoxTileMappingModifyExistingTileModeChange(); });
}

} // namespace

// Does nothing when the menu tree has no "miTileMapping" entry.
void addTileMappingMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* tileMapping = root.find("miTileMapping");
    if (tileMapping == nullptr) return;
    TMenuItem* numbers = tileMapping->find("miShowTileNumbers");
    // A sub-menu created here sits at the end of the TileMapping list for now; the second
    // arrangeTileEntries call below moves it to its place.
    if (numbers == nullptr) numbers = &tileMapping->add("miShowTileNumbers", "miShowTileNumbers");
    // Its keys are the main window's.
    numbers->setGroupIndex(0);
    // The number entries are gathered first, so the sub-menu is already filled when it is moved to
    // its slot in the TileMapping list.
    arrangeTileEntries(root, *numbers, {std::begin(kTileNumberItems), std::end(kTileNumberItems)});
    // The listed entries end up last, in this order. Entries under TileMapping that are not listed
    // stay ahead of them.
    arrangeTileEntries(root, *tileMapping,
                       {"miTurnProjectIntoTileMaps", "miTurnIntoNonTileMapProject", "miShowTilePaletteWindow",
                        "miShowTileNumbers", "miRemoveEmptyTiles", "miRemoveDuplicateTiles",
                        "miRemoveUnusedTiles", "miOptimizeTiles", "miTileMapingSettings",
                        "miConnectedTileMapProjects", "miLoadDependentTileMapProjects", "miImportTiles",
                        "miExportTiles", "miTileMapDataExport", "miRenderTileMap"});
    // A tool of the program's makers: hidden.
    if (TMenuItem* render = tileMapping->find("miRenderTileMap")) render->setVisible(false);
}

// One of the library clean-up entries: the broker's step, then the events
// that let the canvas and the windows follow.
void cleanUpTileLibraryCommand(TTileOptimizationSet modes, bool frameEvent, TUiUpdateElementsSet elements) {
    // Silently does nothing unless the current project has tile mapping. A non-empty refusal from
    // cleanUpTileLibrary is shown, and both events are then skipped.
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    bool changed = false;
    if (const std::string refusal = cleanUpTileLibrary(*project, modes, changed); !refusal.empty()) {
        errorBox(refusal);
        return;
    }
    // Callers pass frameEvent true for clean-ups that can change what the active frame shows;
    // removing unused tiles passes false and updates only the library.
    if (frameEvent) processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    uiUpdateNow(elements);
}

// Must run after the menu actions exist, because findAction is used below to make the number
// entries checkable. The panel is built first, so that the closing updateTileMappingMenus can show
// it and set its controls.
void installTileMappingCommands(TMainForm& form) {
    buildTileMappingPanel(form);

    using O = TTileOptimization;
    using E = TUiUpdateElements;
    // Each clean-up entry sends its own set of UI elements. Optimize runs all three steps and also
    // refreshes dimensions and project attributes.
    form.setCommand("miRemoveEmptyTiles", [] {
        cleanUpTileLibraryCommand(TTileOptimizationSet{O::toRemoveEmptyTiles}, true,
                                  TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueTileLibrary});
    });
    form.setCommand("miRemoveDuplicateTiles", [] {
        cleanUpTileLibraryCommand(TTileOptimizationSet{O::toRemoveDuplicateTiles}, true,
                                  TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueTileLibrary});
    });
    form.setCommand("miRemoveUnusedTiles", [] {
        cleanUpTileLibraryCommand(TTileOptimizationSet{O::toRemoveUnusedTiles}, false,
                                  TUiUpdateElementsSet{E::ueTileLibrary});
    });
    form.setCommand("miOptimizeTiles", [] {
        cleanUpTileLibraryCommand(
            TTileOptimizationSet{O::toRemoveDuplicateTiles, O::toRemoveUnusedTiles, O::toRemoveEmptyTiles}, true,
            TUiUpdateElementsSet{E::ueActiveFramePixelDisplay, E::ueDimensions, E::ueProjectAttributes,
                                 E::ueTileLibrary});
    });

    form.setCommand("miTurnProjectIntoTileMaps", [&form] { form.miTurnProjectIntoTileMapsClick(); });
    form.setCommand("miTurnIntoNonTileMapProject", [&form] { form.miTurnIntoNonTileMapProjectClick(); });
    form.setCommand("miTileMapingSettings", [&form] { form.miTileMapingSettingsClick(); });
    form.setCommand("miRenderTileMap", [&form] { form.miRenderTileMapClick(); });
    installTileExportCommands(form);
    // With an exclusive group, checking one number entry unchecks the others. The group is owned
    // by the form.
    auto* group = new QActionGroup(&form);
    group->setExclusive(true);
    // Binds entry i to mode i. The mode is captured by value, so each command keeps its own mode
    // after the loop ends.
    for (size_t i = 0; i < std::size(kTileNumberItems); ++i) {
        const TTileIndexDisplayMode mode = kTileNumberModes[i];
        form.setCommand(kTileNumberItems[i], [&form, mode] { form.miShowTileNumbersClick(mode); });
        // An entry with no action still gets its command but cannot be checked or grouped.
        if (QAction* action = form.findAction(kTileNumberItems[i])) {
            action->setCheckable(true);
            group->addAction(action);
        }
    }
    // This is only the starting mark; updateTileMappingMenus and miShowTileNumbersClick then set
    // it from the project.
    setActionChecked(form, "miShowNoTileNumbers", true);
    // The hidden keys of the panel's controls.
    form.setCommand("shortCutToggleTileMappingEditMode", [&form] {
        // Switches the engine's edit mode, redraws the panel at once, then tells the listeners.
        // The broadcast's ueTileMappingEditOptions also reruns updateTileMappingMenus through the
        // handler below.
        TProject* project = getCurrentProject();
        if (project == nullptr || !project->isTileMappingEnabled()) return;
        toggleTileEditMode(*project);
        form.refreshTileMappingOptions();
        uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueTileMappingEditOptions});
    });
    // The duplicate box is enabled only in place mode (see refreshTileMappingOptions), so this key
    // does nothing in modify mode. It flips the box and then runs the same handler as a click.
    form.setCommand("shortCutTileMappingDuplicateMode", [&form] {
        TProject* project = getCurrentProject();
        if (project == nullptr || !project->isTileMappingEnabled() || !form.checkBoxTileMappingDuplicateMode ||
            !form.checkBoxTileMappingDuplicateMode->isEnabled())
            return;
        form.checkBoxTileMappingDuplicateMode->setChecked(!form.checkBoxTileMappingDuplicateMode->isChecked());
        form.checkBoxTileMappingDuplicateModeClick();
    });
    // Checks no project here; checkBoxTileMappingSyncModeClick returns early without an engine.
    form.setCommand("shortCutTileMappingSyncMode", [&form] {
        if (form.checkBoxTileMappingSyncMode == nullptr || !form.checkBoxTileMappingSyncMode->isEnabled()) return;
        form.checkBoxTileMappingSyncMode->setChecked(!form.checkBoxTileMappingSyncMode->isChecked());
        form.checkBoxTileMappingSyncModeClick();
    });

    // The queue takes ownership of the handler, and only a raw pointer is kept for removal. The
    // queue is looked up again at destruction time, because it may no longer exist then. If no
    // queue exists at install time, the menus follow the project only through direct calls.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TTileMappingMenuEventHandler>(form);
        TAppEventHandler* own = handler.get();
        queue->addHandler(std::move(handler));
        QObject::connect(&form, &QObject::destroyed, [own] {
            if (TAppEventQueue* current = getAppEventQueue()) current->removeHandler(own);
        });
    }
    // Brings the menus and panel in line with whatever project is current at install time.
    form.updateTileMappingMenus();
}

void TMainForm::updateTileMappingMenus() {
    const TProject* project = getCurrentProject();
    const TTileMappingMenuState state = getTileMappingMenuState(project);
    // t is true when the current project is a tile-map project. Every visibility and enabled
    // choice below follows from it.
    const bool t = state.tileMapping;
    // A hidden action is disabled as well, and the project lock remembers
    // that: every entry shown gets its enabled state again here.
    auto show = [this](const char* name, bool visible) {
        // Enabled only if the entry is visible, has a command, and is not held by the project
        // lock. For example, a shown entry with no bound command stays disabled.
        if (QAction* action = findAction(name)) {
            action->setVisible(visible);
            action->setEnabled(visible && hasCommand(name) && !(FProjects && FProjects->isEntryHeldByLock(name)));
        }
    };
    // The two kinds are mutually exclusive: "Turn project into tile maps" is shown only without
    // tile mapping, and the kTileMapOnlyItems only with it.
    show("miTurnProjectIntoTileMaps", !t);
    for (const char* name : kTileMapOnlyItems) show(name, t);
    // The number sub-menu is a QMenu found by object name. Hiding its menuAction hides the whole
    // sub-menu.
    if (mainMenuBar)
        if (auto* numbers = mainMenuBar->findChild<QMenu*>(QStringLiteral("miShowTileNumbers")))
            numbers->menuAction()->setVisible(t);
    // Replaces the enabled state that show() gave this entry, and adds the state's
    // loadDependentEnabled condition.
    if (QAction* load = findAction("miLoadDependentTileMapProjects"))
        load->setEnabled(t && state.loadDependentEnabled && hasCommand("miLoadDependentTileMapProjects"));
    // These entries stay visible in tile-map projects, but are disabled there.
    for (const char* name : kNonTileMapItems)
        if (QAction* action = findAction(name))
            action->setEnabled(!t && hasCommand(name) && !(FProjects && FProjects->isEntryHeldByLock(name)));
    if (panelTileMappingOPtions) panelTileMappingOPtions->setVisible(t);
    // Without tile mapping, the panel's controls, the sync box and the number marks keep their
    // last values while hidden.
    if (!t) return;
    refreshTileMappingOptions();
    if (checkBoxTileMappingSyncMode) {
        // Blocking signals keeps this copy of the project's state from reaching the box's change
        // listeners.
        const QSignalBlocker blocker(checkBoxTileMappingSyncMode);
        checkBoxTileMappingSyncMode->setChecked(state.syncMode);
    }
    // The marks follow the mode the project shows, whatever entry was last clicked.
    for (size_t i = 0; i < std::size(kTileNumberItems); ++i)
        setActionChecked(*this, kTileNumberItems[i], state.shownTileNumbers == kTileNumberModes[i]);
}

// Returns without an engine, or when the panel was never built. If the update mode is neither
// place nor modify, both buttons end up unchecked.
void TMainForm::refreshTileMappingOptions() {
    TProject* project = getCurrentProject();
    const TTileMapEngine* engine =
        project != nullptr && project->isTileMappingEnabled() ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr || buttonPlaceTiles == nullptr) return;
    const bool place = engine->getUpdateMode() == TTileMapUpdateMode::tmumPlaceTiles;
    const bool modify = engine->getUpdateMode() == TTileMapUpdateMode::tmumModifyTiles;
    // Signals stay blocked until these blockers go out of scope at the end of the method. The
    // whole copy from the engine therefore emits nothing.
    const QSignalBlocker b1(buttonPlaceTiles), b2(buttonModifyTiles), b3(checkBoxTileMappingDuplicateMode),
        b4(comboBoxTileMappingModifyEmptyTileMode), b5(comboBoxTileMappingModifyExistingTileMode);
    buttonPlaceTiles->setChecked(place);
    buttonModifyTiles->setChecked(modify);
    checkBoxTileMappingDuplicateMode->setChecked(engine->getDuplicateModeEnabled());
    // Duplicate mode applies only while placing, and the two combos apply only while modifying.
    checkBoxTileMappingDuplicateMode->setEnabled(place);
    // Uses the enum values as combo indexes, which is why the item order in buildTileMappingPanel
    // matters.
    comboBoxTileMappingModifyEmptyTileMode->setCurrentIndex(int(engine->getNewTilesEditMode()));
    comboBoxTileMappingModifyExistingTileMode->setCurrentIndex(int(engine->getExistingTilesEditMode()));
    comboBoxTileMappingModifyEmptyTileMode->setEnabled(modify);
    comboBoxTileMappingModifyExistingTileMode->setEnabled(modify);
}

// Playback is stopped before the check, so the check and the dialog see a still project. A refusal
// aborts before any tooling is cancelled.
void TMainForm::miTurnProjectIntoTileMapsClick() {
    TProject* project = getCurrentProject();
    if (project == nullptr || project->isTileMappingEnabled()) return;
    FProjects->stopPlayback(*project);
    if (const std::string refusal = checkTurnIntoTileMapProject(*project); !refusal.empty()) {
        errorBox(refusal);
        return;
    }
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    // Read before the dialog, while the project is still untouched by the conversion.
    const bool opaqueLayerNotice = isOpaqueLayerMadeTransparentByConversion(*project);
    bool accepted = false;
    {
        TDlgTileMapEngineSettings dialog(this);
        dialog.project = project;
        // Counts as accepted only if the dialog returned OK and the project really has tile
        // mapping afterwards. The dialog is scoped so it is destroyed before the follow-up work.
        accepted = dialog.showModal() == mrOk && project->isTileMappingEnabled();
    }
    // The tile set window and the notice appear only on success. The refreshes after this block
    // run on cancel as well.
    if (accepted) {
        showTileSetWindow();
        if (opaqueLayerNotice)
            processAppEventNow(std::make_unique<TNotificationDisplayEvent>(
                TNotificationKind::nkInfo,
                getText("STRING_CONST.tileMapping.info.opaqueLayerMadeTransparentAndBackgroundColorDefined"),
                20000));
    }
    FProjects->getProjectTabs().updateProjectList();
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueDimensions,
                                     TUiUpdateElements::ueLayers, TUiUpdateElements::ueProjectAttributes,
                                     TUiUpdateElements::ueTileLibrary});
    // A tile-map project may have a layout of its own kind.
    if (FWindowLayouts) FWindowLayouts->applyProjectWindowLayout(project);
    updateTileMappingMenus();
}

// turnIntoNormalProject asks its questions through the callback, where Yes gives true. It reports
// through turnedBack whether the conversion happened.
void TMainForm::miTurnIntoNonTileMapProjectClick() {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    bool turnedBack = false;
    const std::string refusal = turnIntoNormalProject(
        *project,
        [](const std::string& question) {
            return showMessagePopup(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) ==
                   mrYes;
        },
        turnedBack);
    // Shows nothing when the refusal is empty, so no test is needed here.
    errorBox(refusal);
    if (!turnedBack) return;
    // The whole window follows the changed project.
    FProjects->getProjectTabs().switchProject(project, true);
    updateTileMappingMenus();
}

// Marks "none" when there is no tile-map project, because a click on another entry has already
// moved the exclusive check.
void TMainForm::miShowTileNumbersClick(TTileIndexDisplayMode mode) {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled()) {
        // Nothing to show: the marks stay on "none".
        setActionChecked(*this, "miShowNoTileNumbers", true);
        return;
    }
    // The chosen mode may differ from the requested one, so the marks follow the returned mode
    // rather than the clicked entry.
    const TTileIndexDisplayMode shown = chooseTileNumberDisplay(*project, mode);
    for (size_t i = 0; i < std::size(kTileNumberItems); ++i)
        setActionChecked(*this, kTileNumberItems[i], shown == kTileNumberModes[i]);
    // Tile numbers are overlays, so only the overlays are redrawn.
    if (TDrawingFramework* framework = getDrawingFramework())
        framework->updateViews(TViewUpdateMode::vumOverlaysOnly);
}

void TMainForm::miTileMapingSettingsClick() {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isTileMappingEnabled()) return;
    // A refusal from the guard is shown, and the dialog is not opened.
    if (const std::string refusal = checkTileMappingGuard(*project, false, true); !refusal.empty()) {
        errorBox(refusal);
        return;
    }
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    {
        TDlgTileMapEngineSettings dialog(this);
        dialog.project = project;
        // The dialog's result is ignored, and the refreshes below run whether it was accepted or
        // cancelled.
        dialog.showModal();
    }
    FProjects->getProjectTabs().updateProjectList();
    uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueDimensions,
                                     TUiUpdateElements::ueProjectAttributes, TUiUpdateElements::ueTileLibrary});
}

void TMainForm::miRenderTileMapClick() {
    TProject* project = getCurrentProject();
    TTileMapEngine* engine =
        project != nullptr && project->isTileMappingEnabled() ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    // Renders over the whole layer-stack rectangle for the active layer and frame. The frame event
    // and a full view update follow.
    engine->renderMap(project->getLayerStack().getSizeAsRectangle(), project->getActiveLayerId(),
                      project->getActiveFrameIndex());
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

// A checkable button flips on every click. For example, clicking an already checked Place unchecks
// it, and the refresh afterwards checks it again from the engine. Without a tile-map project the
// refresh returns early and leaves the flipped state.
void TMainForm::buttonPlaceTilesClick() {
    TProject* project = getCurrentProject();
    if (project != nullptr && project->isTileMappingEnabled()) {
        chooseTilePlaceMode(*project);
        uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueTileMappingEditOptions});
    }
    refreshTileMappingOptions();
}

// Same pattern as buttonPlaceTilesClick: set the mode, broadcast, then re-read the buttons from
// the engine.
void TMainForm::buttonModifyTilesClick() {
    TProject* project = getCurrentProject();
    if (project != nullptr && project->isTileMappingEnabled()) {
        chooseTileModifyMode(*project);
        uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueTileMappingEditOptions});
    }
    refreshTileMappingOptions();
}

// Reads the box after a click has already flipped it, so the project receives the new value.
void TMainForm::checkBoxTileMappingDuplicateModeClick() {
    if (TProject* project = getCurrentProject())
        setTileDuplicateMode(*project, checkBoxTileMappingDuplicateMode->isChecked());
}

// Ignores -1, the index of an empty combo, and anything outside the three items.
void TMainForm::comboBoxTileMappingModifyEmptyTileModeChange() {
    const int index = comboBoxTileMappingModifyEmptyTileMode->currentIndex();
    if (TProject* project = getCurrentProject(); project != nullptr && index >= 0 && index <= 2)
        setNewTilesEditMode(*project, TNewTilesEditMode(index));
}

// Same range check as the empty-tile combo, matching its three items.
void TMainForm::comboBoxTileMappingModifyExistingTileModeChange() {
    const int index = comboBoxTileMappingModifyExistingTileMode->currentIndex();
    if (TProject* project = getCurrentProject(); project != nullptr && index >= 0 && index <= 2)
        setExistingTilesEditMode(*project, TExistingTilesEditMode(index));
}

void TMainForm::checkBoxTileMappingSyncModeClick() {
    // Switching is one undo step of the tile-map operation broker; the box
    // then shows the engine's state (unchanged when the switch was refused).
    TProject* project = getCurrentProject();
    const TTileMapEngine* engine =
        project != nullptr && project->isTileMappingEnabled() ? project->getTileMapEngine() : nullptr;
    if (engine == nullptr) return;
    // Calls the broker only when the box and the engine disagree. Without a broker, nothing
    // changes, and the box is reset below.
    if (checkBoxTileMappingSyncMode->isChecked() != engine->getSyncModeEnabled())
        if (TTileMapOperationBroker* broker = getTileMapOperationBroker())
            broker->enableSyncMode(*project, checkBoxTileMappingSyncMode->isChecked());
    const QSignalBlocker blocker(checkBoxTileMappingSyncMode);
    // Reset with signals blocked, so the box shows the engine's state without emitting a change.
    checkBoxTileMappingSyncMode->setChecked(engine->getSyncModeEnabled());
    uiUpdateNow(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueTileLibrary});
}

} // namespace qv

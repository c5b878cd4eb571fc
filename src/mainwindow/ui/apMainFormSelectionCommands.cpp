/*
 * Orders the Layers, Selection and Processing entries in the menu model and binds each one to a
 * command that acts on the current project. It also keeps the entries' check marks and enabled
 * states in step with that project. Every command fetches the current project when it runs and
 * does nothing when there is none. Errors come back as text and are shown by errorBox, which stays
 * silent on empty text. The stereo-drawing and 3D-view entries come from parallel name and mode
 * tables, so entry i of a name table always pairs with mode i of its mode table.
 * installSelectionCommands registers a TSelectionMenuEventHandler on the app event queue and
 * removes it when the form is destroyed; the handler refreshes marks on UI-update and project
 * events. TMainForm::setStereoDrawingMode and set3DViewMode store the resulting mode in the
 * project, re-mark the menus and broadcast a stereo-settings tool event.
 */
#include "mainwindow/ui/apMainFormSelectionCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "core/apFileUtils.h"
#include "document/layers/laLayerUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apGridSettings.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apSelectionCommands.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "toolwindows/ui/apDlgPatternDrawSettings.h"
#include "toolwindows/ui/apDlgStereoDrawSettings.h"
#include "tools/framework/apToolEvents.h"

namespace qv {

namespace {

// Puts the entries of the menu in this order after whatever else it holds,
// taking each from wherever it is in the menu tree; entries the tree lacks
// are made.
void arrangeEntries(TMenuItem& root, TMenuItem& menu, const std::vector<const char*>& names) {
    // Each name is searched for across the whole tree from root, not only inside menu. Found
    // entries are appended in list order, so the listed entries end up last, in exactly the given
    // order.
    for (const char* name : names) {
        TMenuItem* item = root.find(name);
        std::unique_ptr<TMenuItem> moved;
        // Nothing is extracted when the name resolves to the target menu itself or to a node
        // without a parent. In those cases a new entry with that name is added instead.
        if (item != nullptr && item != &menu && item->getParent() != nullptr)
            moved = item->getParent()->extract(item);
        // An extracted entry is re-added with its own sub-entries, so moving a sub-menu carries
        // its children along.
        if (moved)
            menu.add(std::move(moved));
        else
            menu.add(name, name);
    }
}

// This table is parallel to kStereoModes: index 3, "miEnableStereoDrawingClone", pairs with
// tdmClone. The marking loops index both tables with the same i, so the two must keep the same
// length and order.
constexpr const char* kStereoModeItems[] = {"miDisable3DStereoDrawing", "miEnableStereoDrawingCopy",
                                            "miEnableStereoDrawingSmartCopy", "miEnableStereoDrawingClone"};
constexpr TStereoDrawMode kStereoModes[] = {TStereoDrawMode::tdmNone, TStereoDrawMode::tdmCopy,
                                            TStereoDrawMode::tdmSmartCopy, TStereoDrawMode::tdmClone};
// This table is parallel to kViewModes, three entries each; "miEnable3DAnaglyphView" at index 1
// pairs with tddRedBlueAnaglyph.
constexpr const char* kViewModeItems[] = {"miDisable3DView", "miEnable3DAnaglyphView",
                                          "miEnable3DHorizontalInterlaceView"};
constexpr TStereoDraw3dDisplayMode kViewModes[] = {TStereoDraw3dDisplayMode::tddNone,
                                                   TStereoDraw3dDisplayMode::tddRedBlueAnaglyph,
                                                   TStereoDraw3dDisplayMode::tdd3dDisplay};
// The entries that installSelectionCommands makes checkable alongside the two mode tables.
constexpr const char* kCheckedItems[] = {"miShowMaskSelection", "miEnablePatternDrawing",
                                         "miShowPatternBorderGrid"};

// Commands report success as empty text, so only a non-empty message produces an error popup.
void errorBox(const std::string& text) {
    if (!text.empty()) showMessagePopup(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void setChecked(TMainForm& form, const char* name, bool checked) {
    if (QAction* action = form.findAction(name)) action->setChecked(checked);
}

// Sub-menus carry their mark on their menuAction, which is made checkable on every call. Nothing
// happens if there is no menu bar or no child QMenu has that object name.
void setMenuChecked(TMainForm& form, const char* name, bool checked) {
    if (auto* menu = form.mainMenuBar ? form.mainMenuBar->findChild<QMenu*>(name) : nullptr) {
        menu->menuAction()->setCheckable(true);
        menu->menuAction()->setChecked(checked);
    }
}

// Does nothing when there is no drawing framework.
void redrawAllViews() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
}

// Tells tool listeners that stereo settings changed by passing a teStereoDrawingSettingsChanged
// tool event to processAppEventNow.
void stereoSettingsChanged() {
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teStereoDrawingSettingsChanged}));
}

// Runs the command on the current project and shows what it reports.
void onProject(TCommandError (*command)(TProject&)) {
    // Without a current project the command is not called.
    if (TProject* project = getCurrentProject()) errorBox(command(*project));
}

// The folder the selection dialogs start in while the program runs.
std::string gSelectionFolder;

// Returns an empty string when the dialog is cancelled or no file is selected; callers treat empty
// as "stop".
std::string askSelectionFile(TMainForm& form, bool save) {
    QFileDialog dialog(&form);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The command asks about overwriting itself, for the name it writes.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters({QStringLiteral("Selection File (*.sel)")});
    // The dialog opens in the folder of the last selection file loaded or saved, once there is
    // one.
    if (!gSelectionFolder.empty()) dialog.setDirectory(QString::fromStdString(gSelectionFolder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

void saveSelection(TMainForm& form) {
    TProject* project = getCurrentProject();
    // Saving is offered only while a pixel selection is active.
    if (project == nullptr || !project->isPixelSelectionEnabled()) return;
    const std::string chosen = askSelectionFile(form, true);
    if (chosen.empty()) return;
    // The chosen name goes through selectionFileName before the overwrite question, so that
    // question concerns the file actually written.
    const std::filesystem::path name = selectionFileName(chosen);
    if (!confirmOverwrite(name.string())) return;
    errorBox(savePixelSelection(*project, name));
    // The folder is remembered even when saving reported an error.
    gSelectionFolder = name.parent_path().string();
}

void loadSelection(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // Tooling is cancelled before the dialog opens, so it stays cancelled even if the dialog is
    // dismissed.
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    const std::string chosen = askSelectionFile(form, false);
    if (chosen.empty()) return;
    errorBox(loadPixelSelection(*project, chosen));
    gSelectionFolder = std::filesystem::path(chosen).parent_path().string();
}

void switchPatternDrawing(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // The mark is read back from the project afterwards, so a refused switch leaves the mark
    // showing the real state.
    errorBox(setPatternDrawing(*project, !project->isPatternDrawingEnabled()));
    setChecked(form, "miEnablePatternDrawing", project->isPatternDrawingEnabled());
}

void togglePatternBorderGrid(TMainForm& form) {
    TProject* project = getCurrentProject();
    // Projects without grid settings leave the entry unchanged.
    if (project == nullptr || !project->gridSettings) return;
    project->gridSettings->showPatternRepeatGrid = !project->gridSettings->showPatternRepeatGrid;
    setChecked(form, "miShowPatternBorderGrid", project->gridSettings->showPatternRepeatGrid);
    // Only the canvas overlays are announced as changed.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged}));
}

void toggleShowMaskSelection(TMainForm& form) {
    // This flag is application-wide, not per project, so toggling it affects every project.
    appPresets.showMaskSelection = !appPresets.showMaskSelection;
    setChecked(form, "miShowMaskSelection", appPresets.showMaskSelection);
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueCanvasOverlaysChanged}));
}

// The pattern-draw settings: refused for tile-map projects; after OK the
// project's pattern drawing is switched off and on again through the
// undoable switch, so that the new repeat takes effect and undo knows of
// the canvas size it makes.
void editPatternDrawSettings(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    if (project->isTileMappingEnabled()) {
        errorBox(getText("STRING_CONST.general.error.thisFunctionCantBeUsedWithTileMapping"));
        return;
    }
    // Playback is stopped before the settings dialog is shown.
    form.getProjects().stopPlayback(*project);
    {
        TDlgPatternDrawSettings dialog(*project, &form);
        // The dialog is destroyed at the end of this block; on Cancel nothing further is done.
        if (dialog.showModal() != mrOk) return;
    }
    std::string refusal;
    // If drawing was enabled, it is switched off and then on again; a refusal to switch off skips
    // switching on. If it was disabled, it is only switched on. The first non-empty message is the
    // one shown.
    if (project->isPatternDrawingEnabled()) refusal = setPatternDrawing(*project, false);
    if (refusal.empty()) refusal = setPatternDrawing(*project, true);
    errorBox(refusal);
    setChecked(form, "miEnablePatternDrawing", project->isPatternDrawingEnabled());
    // This loop covers only the work view; a null view is skipped.
    for (TDrawingAreaFrame* view : {form.getProjects().getWorkView()})
        if (view != nullptr) view->centerDrawingArea();
    // Pixels, animation settings, palettes and overlays are announced together because the pattern
    // repeat may alter the canvas size.
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(
            TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::ueAnimationSettings,
                                 TUiUpdateElements::ueColorPalettes, TUiUpdateElements::ueCanvasOverlaysChanged}));
}

void editStereoDrawSettings(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    {
        TDlgStereoDrawSettings dialog(*project, &form);
        if (dialog.showModal() != mrOk) return;
    }
    // After OK, all views are redrawn before the stereo-settings tool event goes out with no
    // particular tool.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->updateViews(TViewUpdateMode::vumAll);
    processAppEventNow(std::make_unique<TToolEvent>(
        TToolEventElementsSet{TToolEventElements::teStereoDrawingSettingsChanged}, TToolIdentifier::tlUndefined));
}

void chooseStereoDrawingMode(TMainForm& form, TStereoDrawMode mode) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    // Only switching a mode on is checked; switching to tdmNone skips both the check and the
    // tooling cancel.
    if (mode != TStereoDrawMode::tdmNone) {
        if (TCommandError refusal = checkStereoDrawingAllowed(*project); !refusal.empty()) {
            errorBox(refusal);
            // On refusal, the project's present mode is re-applied without toggle or refresh,
            // which resets the check marks to match it.
            form.setStereoDrawingMode(getProjectStereoDrawMode(*project), false, false);
            return;
        }
        // Tooling is cancelled only once the mode is known to be allowed.
        TProcessingUtil::cancelAnyTooling(project, false, false, false);
    }
    form.setStereoDrawingMode(mode, true, true);
}

// Keeps the selection entries and the check marks in step with the current
// project.
class TSelectionMenuEventHandler : public TAppEventHandler {
public:
    explicit TSelectionMenuEventHandler(TMainForm& form) : FForm(form) {}

    // Accepts only UI-update and project events; process tests the same two types.
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TUiUpdateEvent*>(&event) || dynamic_cast<const TProjectEvent*>(&event);
    }

    void process(TAppEvent& event) override {
        if (auto* update = dynamic_cast<TUiUpdateEvent*>(&event)) {
            const TUiUpdateElementsSet elements = update->getElements();
            // The selection entries are refreshed on selection changes, on display-enable changes
            // and on whole-project updates.
            if (elements.contains(TUiUpdateElements::uePixelSelectionChanged) ||
                elements.contains(TUiUpdateElements::ueEnablePixelSelectionDisplay) ||
                elements.contains(TUiUpdateElements::ueAllProjectElements))
                FForm.updateSelectionMenuItems();
            // A pattern-mode change re-marks the pattern entries but leaves the stereo and 3D
            // marks alone.
            if (elements.contains(TUiUpdateElements::uePatternDrawingModeChanged) ||
                elements.contains(TUiUpdateElements::ueAllProjectElements))
                showProjectMarks(false);
        } else if (auto* project = dynamic_cast<TProjectEvent*>(&event)) {
            // A project switch also re-syncs the stereo and 3D marks, because those modes are read
            // from the project.
            if (project->getElements().contains(TProjectEventElements::peProjectChanged))
                showProjectMarks(true);
        }
    }

private:
    // With no project, both pattern marks are cleared and, when withModes is set, both modes show
    // as none.
    void showProjectMarks(bool withModes) {
        const TProject* project = getCurrentProject();
        setChecked(FForm, "miEnablePatternDrawing", project && project->isPatternDrawingEnabled());
        setChecked(FForm, "miShowPatternBorderGrid",
                   project && project->gridSettings && project->gridSettings->showPatternRepeatGrid);
        if (withModes) {
            FForm.setStereoDrawingMode(
                project ? getProjectStereoDrawMode(*project) : TStereoDrawMode::tdmNone, false, false);
            FForm.set3DViewMode(project ? getProjectStereo3DViewMode(*project)
                                        : TStereoDraw3dDisplayMode::tddNone,
                                false, false);
        }
        // Called on every path, so the selection entries follow too.
        FForm.updateSelectionMenuItems();
    }

    // This reference is held for the handler's lifetime; installSelectionCommands removes the
    // handler when the form is destroyed.
    TMainForm& FForm;
};

} // namespace

// Each of the three menus is arranged only if it exists in the model.
void addSelectionMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    if (TMenuItem* layers = root.find("miLayers"))
        arrangeEntries(root, *layers,
                       {"miNewAnimationLayer", "miNewSingleImageLayer", "miNewLayerGroup",
                        "miEditLayerProperties", "miDeleteLayer", "miDuplicateLayer", "miMergeLayerDown",
                        "miMergeSelectedLayers", "miFlattenVisibleLayers"});
    if (TMenuItem* selection = root.find("miSelection")) {
        std::vector<const char*> order = {"miSelectAll", "miSelectNone", "miSelectNonTransparent",
                                          "miSelectCurrentForegroundColor", "miInvertSelection"};
        // The reshaping sub-menu keeps its entries.
        if (selection->find("miModifySelection")) order.push_back("miModifySelection");
        for (const char* name : {"miShowMaskSelection", "miLoadSelection", "miSaveSelection"})
            order.push_back(name);
        arrangeEntries(root, *selection, order);
    }
    if (TMenuItem* processing = root.find("miProcessing")) {
        // Both mode sub-menus are created if missing, so the mode entries below have a parent to
        // move into.
        TMenuItem* stereo = processing->find("miEnableStereoDrawingMode");
        if (stereo == nullptr)
            stereo = &processing->add("miEnableStereoDrawingMode", "miEnableStereoDrawingMode");
        TMenuItem* view = processing->find("miEnable3DView");
        if (view == nullptr) view = &processing->add("miEnable3DView", "miEnable3DView");
        // Its keys are the main window's (a shortcut group other than 0
        // belongs to another window, whose keys the main window passes by).
        view->setGroupIndex(0);
        // The sub-menus are filled first. The Processing arrangement then moves each sub-menu,
        // with its children, to the end of Processing.
        arrangeEntries(root, *stereo, {std::begin(kStereoModeItems), std::end(kStereoModeItems)});
        arrangeEntries(root, *view, {std::begin(kViewModeItems), std::end(kViewModeItems)});
        arrangeEntries(root, *processing,
                       {"miPatternDrawSettings", "miEnablePatternDrawing", "miShowPatternBorderGrid",
                        "miStereoDrawSettings", "miEnableStereoDrawingMode", "miEnable3DView"});
    }
}

void installSelectionCommands(TMainForm& form) {
    // Layers.
    form.setCommand("miNewAnimationLayer", [] {
        // Each layer command is a no-op without a current project.
        if (TProject* project = getCurrentProject())
            TLayerUtils::addLayer(*project, TProjectLayer::TLayerType::ltMultiFrame);
    });
    form.setCommand("miNewSingleImageLayer", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::addLayer(*project, TProjectLayer::TLayerType::ltSingleFrame);
    });
    form.setCommand("miNewLayerGroup", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::addLayer(*project, TProjectLayer::TLayerType::ltGroup);
    });
    form.setCommand("miEditLayerProperties", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::editLayerSettings(*project, project->getLayerStack().getActiveLayer());
    });
    form.setCommand("miDeleteLayer", [] {
        if (TProject* project = getCurrentProject()) TLayerUtils::deleteSelectedLayers(*project);
    });
    form.setCommand("miDuplicateLayer", [] {
        if (TProject* project = getCurrentProject()) TLayerUtils::duplicateSelectedLayers(*project, false);
    });
    form.setCommand("miMergeLayerDown", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::mergeDown(*project, project->getLayerStack().getActiveLayer());
    });
    form.setCommand("miMergeSelectedLayers", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::flattenLayersOnStackInteractive(*project, TFrameLayerSelection::flsSelected);
    });
    form.setCommand("miFlattenVisibleLayers", [] {
        if (TProject* project = getCurrentProject())
            TLayerUtils::flattenLayersOnStackInteractive(*project, TFrameLayerSelection::flsVisible);
    });

    // Selection.
    form.setCommand("miSelectAll", [] { onProject(&selectAllPixels); });
    form.setCommand("miSelectNone", [] { onProject(&clearPixelSelection); });
    form.setCommand("miSelectNonTransparent", [] { onProject(&selectNonTransparentPixels); });
    // Needs both a project and the shared UI values for the foreground color.
    form.setCommand("miSelectCurrentForegroundColor", [] {
        TProject* project = getCurrentProject();
        TSharedGlobalUIValues* values = getSharedGlobalUIValues();
        if (project != nullptr && values != nullptr)
            errorBox(selectPixelsOfColor(*project, values->getForegroundDrawingColor()));
    });
    form.setCommand("miInvertSelection", [] { onProject(&invertPixelSelection); });
    // These lambdas capture form by reference, so they rely on the form outliving its commands.
    form.setCommand("miShowMaskSelection", [&form] { toggleShowMaskSelection(form); });
    form.setCommand("miLoadSelection", [&form] { loadSelection(form); });
    form.setCommand("miSaveSelection", [&form] { saveSelection(form); });

    // Processing.
    form.setCommand("miPatternDrawSettings", [&form] { editPatternDrawSettings(form); });
    form.setCommand("miStereoDrawSettings", [&form] { editStereoDrawSettings(form); });
    form.setCommand("miEnablePatternDrawing", [&form] { switchPatternDrawing(form); });
    form.setCommand("miShowPatternBorderGrid", [&form] { togglePatternBorderGrid(form); });
    // The None entry calls setStereoDrawingMode directly with toggle off and refresh on; the other
    // modes go through chooseStereoDrawingMode and its allowance check.
    for (size_t i = 0; i < std::size(kStereoModeItems); ++i) {
        const TStereoDrawMode mode = kStereoModes[i];
        form.setCommand(kStereoModeItems[i], [&form, mode] {
            if (mode == TStereoDrawMode::tdmNone)
                form.setStereoDrawingMode(mode, false, true);
            else
                chooseStereoDrawingMode(form, mode);
        });
    }
    for (size_t i = 0; i < std::size(kViewModeItems); ++i) {
        const TStereoDraw3dDisplayMode mode = kViewModes[i];
        // Toggle is passed only for modes other than tddNone.
        form.setCommand(kViewModeItems[i], [&form, mode] {
            form.set3DViewMode(mode, mode != TStereoDraw3dDisplayMode::tddNone, true);
        });
    }

    // Each entry found is made checkable; entries without an action are skipped.
    for (const char* name : kCheckedItems)
        if (QAction* action = form.findAction(name)) action->setCheckable(true);
    for (const char* name : kStereoModeItems)
        if (QAction* action = form.findAction(name)) action->setCheckable(true);
    for (const char* name : kViewModeItems)
        if (QAction* action = form.findAction(name)) action->setCheckable(true);
    setChecked(form, "miShowMaskSelection", appPresets.showMaskSelection);
    // These are the start marks; the event handler later replaces them with the current project's
    // modes.
    setChecked(form, "miDisable3DStereoDrawing", true);
    setChecked(form, "miDisable3DView", true);

    // The queue takes ownership of the handler. The raw pointer is kept so the handler can be
    // removed on the form's destroyed signal, which looks the queue up again and skips removal if
    // none exists.
    if (TAppEventQueue* queue = getAppEventQueue()) {
        auto handler = std::make_unique<TSelectionMenuEventHandler>(form);
        TAppEventHandler* own = handler.get();
        queue->addHandler(std::move(handler));
        QObject::connect(&form, &QObject::destroyed, [own] {
            if (TAppEventQueue* current = getAppEventQueue()) current->removeHandler(own);
        });
    }
    // Sets the initial enabled state before any event has arrived.
    form.updateSelectionMenuItems();
}

// An entry is enabled only when its state allows it and a command is registered under its name.
void TMainForm::updateSelectionMenuItems() {
    const TProject* project = getCurrentProject();
    const bool active = project != nullptr && project->isPixelSelectionEnabled();
    // Example: with floating pixels active but no pixel selection, only Select None is enabled
    // among these entries.
    const bool floating = project != nullptr && project->getFloatingPixelDefinition() != nullptr &&
                          project->getFloatingPixelDefinition()->isActive();
    for (const char* name :
         {"miInvertSelection", "miShowMaskSelection", "miCropToSelection", "miSaveSelection"})
        if (QAction* action = findAction(name)) action->setEnabled(active && hasCommand(name));
    if (QAction* none = findAction("miSelectNone"))
        none->setEnabled((active || floating) && hasCommand("miSelectNone"));
    // The mask mark is re-synced here because it reflects the app-wide preset rather than the
    // project.
    setChecked(*this, "miShowMaskSelection", appPresets.showMaskSelection);
}

// The new mode is derived from the project's current mode (tdmNone without a project) and then
// stored in the project.
void TMainForm::setStereoDrawingMode(TStereoDrawMode mode, bool toggle, bool refresh) {
    TProject* project = getCurrentProject();
    const TStereoDrawMode now = nextStereoDrawMode(
        project ? getProjectStereoDrawMode(*project) : TStereoDrawMode::tdmNone, mode, toggle);
    if (project != nullptr) setProjectStereoDrawMode(*project, now);
    // The parent sub-menu is marked whenever any mode other than tdmNone is active.
    setMenuChecked(*this, "miEnableStereoDrawingMode", now != TStereoDrawMode::tdmNone);
    // Exactly the entry whose mode equals now is checked; for tdmCopy, only
    // miEnableStereoDrawingCopy.
    for (size_t i = 0; i < std::size(kStereoModeItems); ++i)
        setChecked(*this, kStereoModeItems[i], now == kStereoModes[i]);
    if (refresh) redrawAllViews();
    // The event is sent even when refresh is false.
    stereoSettingsChanged();
}

// Works like setStereoDrawingMode, using next3DViewMode and the view-mode tables.
void TMainForm::set3DViewMode(TStereoDraw3dDisplayMode mode, bool toggle, bool refresh) {
    TProject* project = getCurrentProject();
    const TStereoDraw3dDisplayMode now = next3DViewMode(
        project ? getProjectStereo3DViewMode(*project) : TStereoDraw3dDisplayMode::tddNone, mode, toggle);
    if (project != nullptr) setProjectStereo3DViewMode(*project, now);
    // The preview window, which shows the 3D view, follows through the
    // stereo settings event.
    setMenuChecked(*this, "miEnable3DView", now != TStereoDraw3dDisplayMode::tddNone);
    for (size_t i = 0; i < std::size(kViewModeItems); ++i)
        setChecked(*this, kViewModeItems[i], now == kViewModes[i]);
    if (refresh) redrawAllViews();
    stereoSettingsChanged();
}

} // namespace qv

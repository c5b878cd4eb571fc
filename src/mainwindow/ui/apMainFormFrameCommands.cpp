/*
 * Wires the Frame and Animation menu commands of the main window to the current project.
 * addFrameMenuItems arranges the entries in the menu model, and installFrameCommands creates the
 * animation bar and registers a handler under each command name. Every handler fetches the current
 * project when it runs and does nothing without one. It then runs a dialog or a TFrameCommands or
 * TProcessingUtil change, and afterwards reports through processAppEventNow: frame modification
 * events for changed pixels and UI update events naming the parts of the window to redraw. Most
 * dialog-driven commands check again after the modal dialog that the same project is still
 * current.
 */
#include "mainwindow/ui/apMainFormFrameCommands.h"

#include <QMenu>
#include <QMenuBar>
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "appframe/apMenuModel.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/apDrawingFramework.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "mainwindow/apFrameCommands.h"
#include "mainwindow/apFrameUtils.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apAnimationBar.h"
#include "mainwindow/ui/apDlgFrameCount.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apDlgInsertFrames.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "tools/framework/apBitmapBrush.h"
#include "toolwindows/ui/apDlgCreate3DAnimation.h"

namespace qv {

namespace mainframecommands {

using MfcE = TUiUpdateElements;
using MfcLT = TProjectLayer::TLayerType;
using MfcF = TProjectLayerStack::TFilterOption;

// Shared update sets: the frame change set follows a move of the active frame or a revert, the
// structure set follows a change in the number of frames.
constexpr TUiUpdateElementsSet kMfcFrameChange = frameChangeUiUpdateElements;
constexpr TUiUpdateElementsSet kMfcStructure = frameStructureUiUpdateElements;

// Wraps the element set in a TUiUpdateEvent and hands it to processAppEventNow; every command in
// this file reports its redraws this way.
void mfcUpdate(TUiUpdateElementsSet elements) {
    processAppEventNow(std::make_unique<TUiUpdateEvent>(elements));
}

// The key is a language key, so the shown text is the translation; the box has only an OK button.
void mfcErrorBox(const std::string& key) {
    showMessagePopup(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Tolerates a missing drawing framework, so the frame commands also work before one exists.
void mfcCursorRefresh() {
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

// Falls back to 0 when the shared UI values are not available; the clear commands fill with this
// colour.
int32_t mfcBackgroundColor() {
    const TSharedGlobalUIValues* values = getSharedGlobalUIValues();
    return values ? values->getBackgroundColor() : 0;
}
// Clears the timeline's selected frames on the selected layers. The combined operation in the
// history is closed first. The count takes the selected single- and multi-frame layers, including
// those inside selected groups, that are not locked. A result of 0 means nothing may be cleared,
// and the locked-layer error is shown instead. After the clear, the order is: unsaved flag, backup
// of the active frame data, frame modification event, then redraw of the active frame's pixels.
void mfcClearFrame() {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    project->getOperationHistory().closeCombinedOperation();
    if (project->getLayerStack().getLayerCount(
            TFrameLayerSelection::flsSelected, TLayerTypeSet{MfcLT::ltMultiFrame, MfcLT::ltSingleFrame},
            {MfcF::foNotLocked, MfcF::foIncludeLayersOfSelectedGroups}) == 0) {
        mfcErrorBox("STRING_CONST.layers.error.functionSkippedBecauseLayerIsLocked");
        return;
    }
    TFrameUtils::clearFrames(*project, project->getTimeLine().getSelection(),
                             TFrameLayerSelection::flsSelected, mfcBackgroundColor(), true);
    project->setUnsavedChanges(true);
    project->backupActiveFrameData();
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    mfcUpdate(TUiUpdateElementsSet{MfcE::ueActiveFramePixelDisplay});
}

// Asks for a frame range before clearing. With fewer than two selected layers the dialog starts on
// the current layer; with two or more it starts on the selection. For example, one selected layer
// gives flsCurrent. The classifier "clearFrames" keys the dialog's stored settings. Unlike the
// other dialog commands, this one does not check the current project again after the dialog
// closes.
void mfcClearFrameRanges(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TDlgFrameRange dialog(&form, project);
    dialog.autoSelectRange = true;
    dialog.preferCurrentFrame = true;
    dialog.allowLayerSelectionChange = true;
    dialog.layerSelection = project->getLayerStack().getLayerCount(TFrameLayerSelection::flsSelected,
                                                                   TLayerTypeSet::all(), {}) < 2
                                ? TFrameLayerSelection::flsCurrent
                                : TFrameLayerSelection::flsSelected;
    dialog.registryClassifier = "clearFrames";
    dialog.project = project;
    if (dialog.ShowModal() != mrOk) return;
    project->getOperationHistory().closeCombinedOperation();
    TFrameUtils::clearFrames(*project, dialog.firstFrame, dialog.lastFrame, dialog.layerSelection,
                             mfcBackgroundColor(), true);
    project->setUnsavedChanges(true);
    project->backupActiveFrameData();
    processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    mfcUpdate(TUiUpdateElementsSet{MfcE::ueActiveFramePixelDisplay});
}

// Runs a whole-project change with the wait panel up.
void mfcWithProgress(TMainForm& form, void (*change)(TProject&, int), int argument) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    form.progressMessage(mainWindowProgressSource(), 1);
    change(*project, argument);
    form.progressMessage(mainWindowProgressSource(), -1);
}

// Works only while a pixel selection is enabled. Running tools are cancelled before the crop. If
// cropToSelection reports no change, the view stays as it was. Otherwise the project tab is
// switched again and the view keeps its zoom but is centred on the new canvas. For a 641x480 crop
// the integer halves give the centre (320, 240).
void mfcCropToSelection(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr || !project->isPixelSelectionEnabled()) return;
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    if (!TFrameCommands::cropToSelection(*project)) return;
    form.getProjects().getProjectTabs().switchProject(project, true);
    if (TDrawingAreaFrame* view = form.getProjects().getWorkView())
        view->setZoomFactorAndCenter(view->getZoomFactor(),
                                     TFloatPoint::from(project->getWidth() / 2, project->getHeight() / 2));
    form.updateSelectionMenuItems();
}

// The main window keeps one 3D animation dialog from its first use on, so
// that its entries stay between uses.
void mfcCreate3dAnimation(TMainForm& form) {
    // Needs both a project and a current brush, and stops playback and cancels tools before the
    // dialog opens. The existing dialog is found by its object name among the form's children.
    // After execute returns, nothing more is done if another project became current. The active
    // frame data is backed up either way, but a frame modification event is sent only when the
    // dialog reports that it rendered.
    TProject* project = getCurrentProject();
    TBitmapBrush* brush = getCurrentBrush();
    if (project == nullptr || brush == nullptr) return;
    form.getProjects().stopPlayback(*project);
    TProcessingUtil::cancelAnyTooling(project, false, false, false);
    auto* dialog = form.findChild<TDlgCreate3DAnimation*>(QStringLiteral("DlgCreate3DAnimation"));
    if (dialog == nullptr) dialog = new TDlgCreate3DAnimation(&form);
    const bool rendered = dialog->execute(*project, *brush);
    if (getCurrentProject() != project) return;
    project->backupActiveFrameData();
    if (rendered) processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
    mfcUpdate(TUiUpdateElementsSet{MfcE::ueActiveFramePixelDisplay, MfcE::ueAnimationSettings});
}

// The dialog starts at the project's current frame count. UI updates and a cursor refresh follow
// only when setNumberOfFrames reports that the count changed.
void mfcNumberOfFrames(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    form.getProjects().stopPlayback(*project);
    TDlgFrameCount dialog(&form);
    dialog.setFrameCount(project->getFrameCount());
    if (dialog.showModal() != mrOk || getCurrentProject() != project) return;
    if (TFrameCommands::setNumberOfFrames(*project, dialog.getFrameCount())) {
        mfcUpdate(kMfcStructure);
        mfcCursorRefresh();
    }
}

// The dialog's count and its copy-previous choice go unchanged to insertFramesAfterActiveFrame,
// which does the inserting after the active frame.
void mfcInsertFrames(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TDlgInsertFrames dialog(&form);
    if (dialog.showModal() != mrOk || getCurrentProject() != project) return;
    insertFramesAfterActiveFrame(*project, dialog.getFrameCount(), dialog.copyPrevious);
}

// Uses the frame range dialog with the current frame preferred and its own "deleteFrames" settings
// key; the structure update is sent only when deleteFrameRange reports success.
void mfcDeleteFrames(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TDlgFrameRange dialog(&form, project);
    dialog.preferCurrentFrame = true;
    dialog.registryClassifier = "deleteFrames";
    dialog.project = project;
    if (dialog.ShowModal() != mrOk || getCurrentProject() != project) return;
    if (TFrameCommands::deleteFrameRange(*project, dialog.firstFrame, dialog.lastFrame))
        mfcUpdate(kMfcStructure);
}

// Not available while tile mapping is enabled. With two or more selected layers the dialog starts
// on the selection, otherwise on all layers; clearing falls back to the current layer instead.
// Tools are cancelled only after the dialog is accepted. The history's combined operation is
// closed after the revert, and the update uses the frame change set.
void mfcRevertFrames(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr || project->isTileMappingEnabled()) return;
    TDlgFrameRange dialog(&form, project);
    dialog.allowLayerSelectionChange = true;
    dialog.layerSelection = project->getLayerStack().getLayerCount(TFrameLayerSelection::flsSelected,
                                                                   TLayerTypeSet::all(), {}) >= 2
                                ? TFrameLayerSelection::flsSelected
                                : TFrameLayerSelection::flsAll;
    dialog.registryClassifier = "revertFrames";
    dialog.project = project;
    if (dialog.ShowModal() != mrOk || getCurrentProject() != project) return;
    TProcessingUtil::cancelAnyTooling(project, true, false, false);
    project->revertFrames(dialog.firstFrame, dialog.lastFrame, dialog.layerSelection);
    project->getOperationHistory().closeCombinedOperation();
    project->setUnsavedChanges(true);
    project->backupActiveFrameData();
    mfcUpdate(kMfcFrameChange);
}

// Collects length, speed and cycling flag of each indexed-colour gradient in index order, so the
// plan's gradient indexes refer back into the same collection. Without any cycling gradient an
// error is shown. Otherwise the user confirms the affected gradient titles, one per line, and the
// active layer's caption, which is empty without an active layer. The too-many-frames error is
// shown only after this confirmation.
void mfcCreateFromColorCycling(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    TGradientCollection& gradients = project->getGradients(TFrameContainerType::fctIndexedColor);
    std::vector<TCyclingGradientInfo> infos;
    for (int32_t i = 0; i < gradients.getCount(); ++i) {
        const TGradient& gradient = *gradients.getGradient(i);
        infos.push_back(TCyclingGradientInfo{gradient.getLength(), gradient.speed, gradient.cycleEnabled});
    }
    const TColorCyclingPlan plan = planColorCyclingAnimation(infos);
    if (plan.result == TColorCyclingPlan::TResult::crNoCyclingGradient) {
        mfcErrorBox("STRING_CONST.01CC");
        return;
    }
    std::string titles;
    for (int32_t index : plan.gradientIndexes)
        titles += gradients.getGradient(index)->title + "\r\n";
    const TProjectLayer* layer = project->getLayerStack().getActiveLayer();
    const std::string question =
        getTextWithArguments("STRING_CONST.gradient.createFromCycling.confirmAffectedGradientsAndLayer",
                             {titles, layer ? layer->getCaption() : std::string()});
    if (showMessagePopup(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) !=
        mrYes)
        return;
    if (plan.result == TColorCyclingPlan::TResult::crTooManyFrames) {
        // A count that did not fit is shown as what it is: too many.
        const std::string count =
            plan.frameCount >= 0 ? std::to_string(plan.frameCount) : std::string("more than 9999");
        showMessagePopup(getText("STRING_CONST.01CD") + count + getText("STRING_CONST.01CE") + "\r\n" +
                             getText("STRING_CONST.01CF"),
                         TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // The creation runs under the wait panel. A null result ends the command silently; otherwise
    // the new project's file name is reported and its tab becomes current.
    form.progressMessage(mainWindowProgressSource(), 1);
    TProject* animation = createAnimationFromColorCycling(*project, plan);
    form.progressMessage(mainWindowProgressSource(), -1);
    if (animation == nullptr) return;
    showMessagePopup(getText("STRING_CONST.01BF") + animation->getFileName() + getText("STRING_CONST.01D0"),
                     TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    form.getProjects().getProjectTabs().switchProject(animation, false);
}

// Recomputes the spare frame entries each time the sub-menu opens. Deleting needs only an enabled
// spare frame. Copying and swapping also need an active layer that has frames. Every entry also
// needs a command registered under its name.
void mfcSpareFrameMenuOpens(TMainForm& form) {
    TProject* project = getCurrentProject();
    const bool spare = project != nullptr && project->isSpareFrameEnabled();
    const TProjectLayer* layer = project ? project->getLayerStack().getActiveLayer() : nullptr;
    const bool frames = layer != nullptr && layer->hasFrames();
    auto enable = [&form](const char* name, bool enabled) {
        if (QAction* action = form.findAction(name)) action->setEnabled(enabled && form.hasCommand(name));
    };
    enable("miDeleteSpareFrame", spare);
    enable("miFrameToSpareFrame", spare && frames);
    enable("miFrameSwapSpareFrame", spare && frames);
}

} // namespace mainframecommands

using namespace mainframecommands;

// Places the frame commands in the menu model by anchoring them after named entries. A missing
// Frame or Animation menu simply skips its part.
void addFrameMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    TMenuItem* frame = root.find("miFrame");
    TMenuItem* animation = root.find("miAnimation");
    if (frame != nullptr) {
        frame->addAfter(root, "miClearFrame", {"miClearFrameRanges"});
        frame->addAfter(root, "miInsertFrame", {"miInsertEmptyFrame"});
        // The spare frame commands gather in their sub-menu.
        if (root.find("miSpareFrame") == nullptr) {
            frame->addAfter(root, "miDeleteFrame", {"miSpareFrame"});
            // Dereferenced without a check, relying on the addAfter just above having created the
            // entry.
            TMenuItem& spare = *root.find("miSpareFrame");
            // Only entries that sit directly in the Frame menu are moved, so an entry that is
            // already placed elsewhere stays where it is.
            for (const char* name : {"miEnableSpareFrame", "miFrameToSpareFrame", "miFrameSwapSpareFrame"})
                if (TMenuItem* item = root.find(name); item != nullptr && item->getParent() == frame)
                    spare.add(frame->extract(item));
            if (root.find("miDeleteSpareFrame") == nullptr)
                spare.add("miDeleteSpareFrame", "miDeleteSpareFrame");
        }
        // The canvas commands follow the spare sub-menu.
        frame->addAfter(root, "miSpareFrame",
                        {"miCropToSelection", "miRotateCanvas90Ccw", "miRotateCanvas90Cw",
                         "miRotateCanvas180", "miFlipCanvasHorizontal", "miFlipCanvasVertical"});
    }
    // The frame-count and generation commands follow the playback end mark in the Animation menu.
    if (animation != nullptr)
        animation->addAfter(root, "miMarkEnd",
                            {"miNumberOfFrames", "miInsertFrames", "miDeleteFrames", "miRevertFrames",
                             "miCreate3dAnimation", "miCreateFromColorCycling"});
}

// Creates the animation bar and registers each command name with a handler. Handlers capture the
// form by reference and the bar by pointer, so both must outlive the registered commands.
void installFrameCommands(TMainForm& form) {
    auto* bar = new TAnimationBar(form);
    // The unit button opens the playback speed dialog of the speed command.
    bar->speedDialog = [&form](TProject&, QWidget*) {
        return form.executeCommand("shortCutAnimationSpeedSetting");
    };
    form.setCommand("miClearFrame", [] { mfcClearFrame(); });
    form.setCommand("miClearFrameRanges", [&form] { mfcClearFrameRanges(form); });
    // Stepping reuses the bar's own button handlers, then refreshes the drawing cursor for the new
    // frame.
    form.setCommand("miNextFrame", [bar] {
        bar->NextBtnClick();
        mfcCursorRefresh();
    });
    form.setCommand("miPreviousFrame", [bar] {
        bar->PrevBtnClick();
        mfcCursorRefresh();
    });
    // The bar's pending delay edit is committed before the active frame moves to the playback
    // start.
    form.setCommand("miFirstFrame", [bar] {
        if (TProject* project = getCurrentProject()) {
            bar->commitDelayEdit();
            TFrameCommands::gotoPlaybackStart(*project);
            mfcUpdate(kMfcFrameChange);
        }
    });
    form.setCommand("miLastFrame", [bar] {
        if (TProject* project = getCurrentProject()) {
            bar->commitDelayEdit();
            TFrameCommands::gotoPlaybackEnd(*project);
            mfcUpdate(kMfcFrameChange);
        }
    });
    // The loop registers both directions, with next captured by value: false gives the previous
    // key frame and true the next one.
    for (bool next : {false, true})
        form.setCommand(next ? "miNextKeyFrame" : "miPreviousKeyFrame", [bar, next] {
            if (TProject* project = getCurrentProject()) {
                bar->commitDelayEdit();
                if (TFrameCommands::gotoKeyFrame(*project, next)) mfcUpdate(kMfcFrameChange);
            }
        });
    form.setCommand("miGotoMainKeyFrame", [bar] {
        if (TProject* project = getCurrentProject()) {
            bar->commitDelayEdit();
            if (TFrameCommands::gotoMainKeyFrame(*project)) mfcUpdate(kMfcFrameChange);
        }
    });
    // Toggling key frames marks the project unsaved and redraws only the animation settings.
    form.setCommand("miToggleKeyFrame", [] {
        if (TProject* project = getCurrentProject()) {
            project->getTimeLine().toggleKeyFrames();
            project->setUnsavedChanges(true);
            mfcUpdate(TUiUpdateElementsSet{MfcE::ueAnimationSettings});
        }
    });
    form.setCommand("miInsertEmptyFrame", [] {
        if (TProject* project = getCurrentProject()) insertFramesAfterActiveFrame(*project, 1, false);
    });
    form.setCommand("miCropToSelection", [&form] { mfcCropToSelection(form); });
    // The lambdas capture nothing, so they convert to plain function pointers. Each enum value is
    // stored as an int and cast back inside its lambda. Counter-clockwise maps to rm90 and
    // clockwise to rm270.
    const struct {
        const char* name;
        void (*change)(TProject&, int);
        int argument;
    } canvasChanges[] = {
        {"miRotateCanvas90Ccw",
         [](TProject& p, int m) { TProcessingUtil::rotateCanvas(p, TRotationMode(m)); },
         int(TRotationMode::rm90)},
        {"miRotateCanvas90Cw", [](TProject& p, int m) { TProcessingUtil::rotateCanvas(p, TRotationMode(m)); },
         int(TRotationMode::rm270)},
        {"miRotateCanvas180", [](TProject& p, int m) { TProcessingUtil::rotateCanvas(p, TRotationMode(m)); },
         int(TRotationMode::rm180)},
        {"miFlipCanvasHorizontal", [](TProject& p, int m) { TProcessingUtil::flipCanvas(p, TFlipMode(m)); },
         int(TFlipMode::fmHorizontal)},
        {"miFlipCanvasVertical", [](TProject& p, int m) { TProcessingUtil::flipCanvas(p, TFlipMode(m)); },
         int(TFlipMode::fmVertical)},
    };
    // Function pointer and argument are copied out of the entry because the table is local; a
    // lambda holding a reference to the entry would dangle once this function returns.
    for (const auto& entry : canvasChanges) {
        auto change = entry.change;
        const int argument = entry.argument;
        form.setCommand(entry.name, [&form, change, argument] { mfcWithProgress(form, change, argument); });
    }
    // The palette is redrawn as well as the pixels, since copying the spare frame into the active
    // frame may also change colours.
    form.setCommand("miFrameToSpareFrame", [] {
        if (TProject* project = getCurrentProject())
            if (TFrameCommands::copySpareFrameToActiveFrame(*project)) {
                processAppEventNow(TFrameModificationEvent::createForActiveFrame(project));
                mfcUpdate(TUiUpdateElementsSet{MfcE::ueActiveFramePixelDisplay, MfcE::ueColorPalettes});
            }
    });
    form.setCommand("miDeleteSpareFrame", [] {
        if (TProject* project = getCurrentProject())
            if (TFrameCommands::deleteSpareFrame(*project))
                mfcUpdate(TUiUpdateElementsSet{MfcE::ueQuickSigns});
    });
    // The handler is attached only if the menu bar has a QMenu named "miSpareFrame". The form is
    // the connection's context object, so Qt drops the connection when the form is destroyed.
    if (form.mainMenuBar != nullptr)
        if (auto* spare = form.mainMenuBar->findChild<QMenu*>(QStringLiteral("miSpareFrame")))
            QObject::connect(spare, &QMenu::aboutToShow, &form, [&form] { mfcSpareFrameMenuOpens(form); });

    // Registers both marks in one loop, with start true for the playback start and false for the
    // end; each redraws the animation settings.
    for (bool start : {true, false})
        form.setCommand(start ? "miMarkStart" : "miMarkEnd", [start] {
            if (TProject* project = getCurrentProject()) {
                if (start)
                    TFrameCommands::markPlaybackStart(*project);
                else
                    TFrameCommands::markPlaybackEnd(*project);
                mfcUpdate(TUiUpdateElementsSet{MfcE::ueAnimationSettings});
            }
        });
    form.setCommand("miNumberOfFrames", [&form] { mfcNumberOfFrames(form); });
    form.setCommand("miInsertFrames", [&form] { mfcInsertFrames(form); });
    form.setCommand("miDeleteFrames", [&form] { mfcDeleteFrames(form); });
    form.setCommand("miRevertFrames", [&form] { mfcRevertFrames(form); });
    form.setCommand("miCreateFromColorCycling", [&form] { mfcCreateFromColorCycling(form); });
    form.setCommand("miCreate3dAnimation", [&form] { mfcCreate3dAnimation(form); });
}

} // namespace qv

/*
 * Connects the shared processing routines to the main window. Three adapter classes turn the
 * routines' questions into modal dialogs over the form: frame range, colour reduction,
 * sprite-sheet rows and frame size, and the AVI compressor. installProcessingCommands creates one
 * of each, registers it through the matching set...() hook, and binds the menu commands by name.
 * The adapters live in file-level pointers until the form is destroyed, when they are unregistered
 * and freed. addProcessingMenuItems adds items the model lacks, and most commands act on the
 * current project and do nothing when none is open.
 */
#include "mainwindow/ui/apMainFormProcessingCommands.h"

#include <QObject>

#include <memory>
#include <string>

#include "appframe/apMenuModel.h"
#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "events/ui/apAppEventQueue.h"
#include "fileio/apBaseSpriteSheet.h"
#include "fileio/fiAnimationFileAccessorAvi.h"
#include "fileio/ui/apDlgAviCompressor.h"
#include "fileio/ui/apDlgAnimStripLayout.h"
#include "fileio/ui/apDlgAnimStripSize.h"
#include "mainwindow/apColorReductionChoice.h"
#include "mainwindow/apProjectTabs.h"
#include "mainwindow/prProcessingUtilities.h"
#include "mainwindow/suProcessingUtilities.h"
#include "mainwindow/ui/apDlgFrameRange.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"

namespace qv {

namespace {

// Looks the key up as localised text and shows it as an error popup with only an OK button; used
// for both refusals and failures.
void processingErrorBox(const std::string& key) {
    showMessagePopup(getText(key), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// The routines' questions, answered by the main window's dialogs.
class TMainFormProcessingDialogs : public IProcessingDialogs {
public:
    // Keeps the form by reference, so the adapter must not outlive it; the destroyed handler in
    // installProcessingCommands frees it with the form.
    explicit TMainFormProcessingDialogs(TMainForm& form) : FForm(form) {}

    // The request's fields seed the dialog. On OK only the first and last frame and the layer
    // selection are written back, and the permission flags stay as passed. On cancel the request
    // is untouched and false tells the routine to stop.
    bool askFrameRange(TFrameRangeRequest& request) override {
        TDlgFrameRange dialog(&FForm, request.project);
        dialog.autoSelectRange = request.autoSelectRange;
        dialog.firstFrame = request.firstFrame;
        dialog.lastFrame = request.lastFrame;
        dialog.layerSelection = request.layerSelection;
        dialog.allowLayerSelectionChange = request.allowLayerSelectionChange;
        dialog.allowFrameRangeSelectionChange = request.allowFrameRangeSelectionChange;
        dialog.preferCurrentFrame = request.preferCurrentFrame;
        dialog.registryClassifier = request.registryClassifier;
        dialog.project = request.project;
        if (dialog.ShowModal() != mrOk) return false;
        request.firstFrame = dialog.firstFrame;
        request.lastFrame = dialog.lastFrame;
        request.layerSelection = dialog.layerSelection;
        return true;
    }

    // Works on the current project rather than anything in the request; with no project open it
    // answers false, the same as a cancel. On OK the six answer fields are copied back into the
    // request.
    bool askReduceColors(TReduceColorsRequest& request) override {
        TProject* project = getCurrentProject();
        if (project == nullptr) return false;
        TColorReductionChoice choice;
        choice.layerSelection = request.layerSelection;
        choice.allowLayerSelectionChange = request.allowLayerSelectionChange;
        choice.allowFrameRangeChange = request.allowFrameRangeChange;
        choice.allowIndividualPalettes = request.allowIndividualPalettes;
        choice.firstFrame = request.firstFrame;
        choice.lastFrame = request.lastFrame;
        if (!askColorReductionChoice(*project, choice)) return false;
        request.layerSelection = choice.layerSelection;
        request.firstFrame = choice.firstFrame;
        request.lastFrame = choice.lastFrame;
        request.numColorsToReduceTo = choice.numColorsToReduceTo;
        request.dither = choice.dither;
        request.colorPaletteSelectionMode = choice.colorPaletteSelectionMode;
        return true;
    }

    // Always opens the dialog at one row, whereas askFrameRows below starts from the caller's
    // proposal; rows is written only on OK.
    bool askSpriteSheetRows(int32_t frameCount, int32_t& rows) override {
        TDlgAnimStripLayout dialog(&FForm);
        dialog.frameCount = frameCount;
        dialog.frameRows = 1;
        if (dialog.showModal() != mrOk) return false;
        rows = dialog.frameRows;
        return true;
    }

    void switchToProject(TProject& project) override {
        FForm.getProjects().getProjectTabs().switchProject(&project, false);
    }

private:
    TMainForm& FForm;
};

// The sprite-sheet questions of the animation formats, answered by the
// layout and size dialogs over the main window.
class TMainFormSpriteSheetDialogs : public ISpriteSheetDialogs {
public:
    explicit TMainFormSpriteSheetDialogs(TMainForm& form) : FForm(form) {}

    // For 12 frames with 3 rows proposed, the dialog opens at 3 and rows receives whatever it
    // holds on OK; on cancel rows keeps its old value.
    bool askFrameRows(int32_t frameCount, int32_t proposedRows, int32_t& rows) override {
        TDlgAnimStripLayout dialog(&FForm);
        dialog.frameCount = frameCount;
        dialog.frameRows = proposedRows;
        if (dialog.showModal() != mrOk) return false;
        rows = dialog.frameRows;
        return true;
    }

    // The sheet size goes in and the chosen frame size comes out, but only on OK; on cancel both
    // outputs keep their values.
    bool askFrameSize(int32_t sheetWidth, int32_t sheetHeight, int32_t& frameWidth,
                      int32_t& frameHeight) override {
        TDlgAnimStripSize dialog(&FForm);
        dialog.animStripWidth = sheetWidth;
        dialog.animStripHeight = sheetHeight;
        if (dialog.showModal() != mrOk) return false;
        frameWidth = dialog.frameWidth;
        frameHeight = dialog.frameHeight;
        return true;
    }

private:
    TMainForm& FForm;
};

// The compressor choice of AVI saves, answered by the compression dialog
// over the main window.
class TMainFormAviCompressorChoice : public IAviCompressorChoice {
public:
    explicit TMainFormAviCompressorChoice(TMainForm& form) : FForm(form) {}

    // options is both input and output: the dialog starts from the caller's settings, and a cancel
    // leaves them as they were.
    bool chooseCompressor(TAVICompressOptions& options) override {
        TDlgAviCompressor dialog(&FForm);
        dialog.options = options;
        if (dialog.showModal() != mrOk) return false;
        options = dialog.options;
        return true;
    }

private:
    TMainForm& FForm;
};

// Owners of the adapters; the set...() hooks receive raw pointers, so these objects must stay
// alive until the form's destroyed handler clears the hooks.
std::unique_ptr<TMainFormProcessingDialogs> gMainFormProcessingDialogs;
std::unique_ptr<TMainFormAviCompressorChoice> gMainFormAviCompressorChoice;
std::unique_ptr<TMainFormSpriteSheetDialogs> gMainFormSpriteSheetDialogs;

// Calls action on the project that current returns and skips it on null; current defaults to
// getCurrentProject.
void onCurrentProject(void (*action)(TProject&), TProject* (*current)() = &getCurrentProject) {
    if (TProject* project = current()) action(*project);
}

// Hands a UI update event for the given elements to the application event queue; without a queue
// nothing is refreshed.
void processingUiRefresh(TUiUpdateElementsSet elements) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

void createAnimationFromUndoHistoryCommand(TMainForm& form) {
    TProject* project = getCurrentProject();
    if (project == nullptr) return;
    const char* refusal = nullptr;
    // The checks run in order and the first match wins. A history with at most one entry counts as
    // no changes. For example, a two-frame project that also has unsaved changes is refused for
    // its frame count, not its unsaved changes.
    if (project->getOperationHistory().getCount() <= 1)
        refusal = "STRING_CONST.error.createFromModificationHistory.noChangesAvailable";
    else if (project->getFrameCount() >= 2)
        refusal = "STRING_CONST.error.createFromModificationHistory.onlySingleFrameProjects";
    else if (project->isTileMappingEnabled())
        refusal = "STRING_CONST.tileMapping.error.functionNotAvailable";
    else if (project->isPatternDrawingEnabled())
        refusal = "STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction";
    else if (project->getUnsavedChanges())
        refusal = "STRING_CONST.error.createFromModificationHistory.unsavedChanges";
    if (refusal != nullptr) {
        processingErrorBox(refusal);
        return;
    }
    TProject* animation = createAnimationFromUndoHistory(*project);
    // The replay went back to where the history was: nothing changed.
    project->setUnsavedChanges(false);
    // Both reset steps run before the failure check, so the source project is marked unchanged and
    // backed up even when no animation was made.
    project->backupActiveFrameData();
    if (animation == nullptr) {
        processingErrorBox("STRING_CONST.error.createFromModificationHistory.failed");
        return;
    }
    form.getProjects().getProjectTabs().switchProject(animation, false);
}

} // namespace

// Each item is added under its parent only if the parent exists and no item of that name is found
// from the root, so a second call adds nothing. The name doubles as the caption.
void addProcessingMenuItems(TMenu& menu) {
    TMenuItem& root = menu.getItems();
    auto addTo = [&root](const char* parent, const char* name) {
        if (TMenuItem* item = root.find(parent); item && !root.find(name)) item->add(name, name);
    };
    addTo("miLayers", "miAlphaLayerEnabled");
    addTo("miAnimation", "miCreateSpriteSheet");
    addTo("miAnimation", "miCreateAnimationFromUndoHistory");
    addTo("miColors", "miRemapFrameRangeColors");
}

void installProcessingCommands(TMainForm& form) {
    gMainFormProcessingDialogs = std::make_unique<TMainFormProcessingDialogs>(form);
    setProcessingDialogs(gMainFormProcessingDialogs.get());
    gMainFormSpriteSheetDialogs = std::make_unique<TMainFormSpriteSheetDialogs>(form);
    setSpriteSheetDialogs(gMainFormSpriteSheetDialogs.get());
    gMainFormAviCompressorChoice = std::make_unique<TMainFormAviCompressorChoice>(form);
    setAviCompressorChoice(gMainFormAviCompressorChoice.get());
    // On destruction each hook is cleared only if it still points at this file's adapter, so a
    // hook set elsewhere is kept. The hook is cleared before the adapter is freed, so no routine
    // is left holding a freed pointer.
    QObject::connect(&form, &QObject::destroyed, [] {
        if (getAviCompressorChoice() == gMainFormAviCompressorChoice.get()) setAviCompressorChoice(nullptr);
        gMainFormAviCompressorChoice.reset();
        if (getProcessingDialogs() == gMainFormProcessingDialogs.get()) setProcessingDialogs(nullptr);
        gMainFormProcessingDialogs.reset();
        if (getSpriteSheetDialogs() == gMainFormSpriteSheetDialogs.get()) setSpriteSheetDialogs(nullptr);
        gMainFormSpriteSheetDialogs.reset();
    });

    form.setCommand("miFlipFramesHorizontal", [] {
        onCurrentProject(
            [](TProject& project) { TProcessingUtil::flipFrames(project, TFlipMode::fmHorizontal); });
    });
    form.setCommand("miFlipFramesVertical", [] {
        onCurrentProject(
            [](TProject& project) { TProcessingUtil::flipFrames(project, TFlipMode::fmVertical); });
    });
    form.setCommand("miInsertFrame", [] {
        onCurrentProject([](TProject& project) { insertFramesAfterActiveFrame(project, 1, true); });
    });
    form.setCommand("miDeleteFrame",
                    [] { onCurrentProject([](TProject& project) { deleteSelectedFrames(project); }); });
    form.setCommand("miEnableSpareFrame", [] {
        onCurrentProject([](TProject& project) { storeActiveFrameInSpareFrame(project); });
    });
    form.setCommand("miFrameSwapSpareFrame", [] {
        onCurrentProject([](TProject& project) { swapActiveFrameWithSpareFrame(project); });
    });
    form.setCommand("miAlphaLayerEnabled",
                    [] { onCurrentProject([](TProject& project) { toggleAlphaChannel(project); }); });
    form.setCommand("miCreateSpriteSheet", [] { createSpriteSheet(); });
    // The only command that captures the form, which it needs to switch to the newly created
    // project's tab.
    form.setCommand("miCreateAnimationFromUndoHistory",
                    [&form] { createAnimationFromUndoHistoryCommand(form); });
    form.setCommand("miRemapFrameRangeColors", [] {
        onCurrentProject([](TProject& project) {
            remapFrameColors(project, false, nullptr);
            // After remapping, the pixel display and the tile library are refreshed so they show
            // the new colours.
            processingUiRefresh(TUiUpdateElementsSet{TUiUpdateElements::ueActiveFramePixelDisplay,
                                                     TUiUpdateElements::ueTileLibrary});
        });
    });
}

} // namespace qv

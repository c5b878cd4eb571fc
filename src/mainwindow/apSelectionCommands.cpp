/*
 * Carries out the selection, pattern-drawing and stereo-mode commands on a project and turns
 * failures into error texts. The new-selection commands share one order of calls.
 * beginNewSelection ends the tool, records the whole selection, closes the combined operation and
 * enables the selection with a mask. The command then fills the mask. Finally finishNewSelection
 * switches off an empty selection, takes the backup, clears the stencil and posts a UI update.
 * Clear and invert record their own undo step instead. The stereo helpers change one field of a
 * copy of the processor's settings and store the copy back, so the other settings keep their
 * values.
 */
#include "mainwindow/apSelectionCommands.h"

#include <memory>

#include "appframe/laLanguageManagement.h"
#include "core/apBooleanMap.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "fileio/fiSelectionFileAccessor.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"

namespace qv {

namespace {

// The UI parts every selection change refreshes: the canvas overlays, the selection itself and
// whether the selection is displayed.
const TUiUpdateElementsSet kSelectionUiSet{TUiUpdateElements::ueCanvasOverlaysChanged,
                                           TUiUpdateElements::uePixelSelectionChanged,
                                           TUiUpdateElements::ueEnablePixelSelectionDisplay};

// Without an event queue the refresh is dropped; the change to the project stays.
void selectionUiUpdate(const TUiUpdateElementsSet& elements) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(elements));
}

// Ends the tool in use and commits a floating selection; the combined
// operation that opens stays open for the command's own record.
void endToolingJoined(TProject& project) {
    // Every caller closes the combined operation afterwards, either directly or through
    // recordWholeSelection.
    TProcessingUtil::cancelAnyTooling(&project, true, false, false);
}

// Records the whole selection as one undo step joined with the tooling's
// commit, and closes the combined operation. False when the record could not
// be written (then the caller changes nothing).
bool recordWholeSelection(TProject& project) {
    // This overload records the whole selection, whereas clearPixelSelection passes only the
    // mask's minimal area.
    const bool recorded = TOperationUtil::savePixelSelectionData(&project, false, false);
    // Closed whether or not the record was written, so a failure never leaves a combined operation
    // open.
    project.getOperationHistory().closeCombinedOperation();
    return recorded;
}

TCommandError undoWriteError() {
    // The text shown when the selection could not be recorded in the undo history.
    return getText("STRING_CONST.0218");
}

// A new selection: an empty mask switches it off; the backup follows the
// mask and the stencil is cleared.
void finishNewSelection(TProject& project) {
    TPixelSelection& selection = project.getPixelSelection();
    // For example, choosing a colour that no pixel has leaves the mask empty, so the selection
    // ends up switched off.
    if (selection.getActive() && selection.isEmpty()) project.enablePixelSelection(false);
    // Taken after the switch-off, so the backup matches the final state.
    project.backupPixelSelection();
    project.getStencil().clear();
    selectionUiUpdate(kSelectionUiSet);
}

// Records the selection, then makes it active with a cleared mask for the
// command to fill; an error text when either fails.
TCommandError beginNewSelection(TProject& project) {
    endToolingJoined(project);
    // The selection is not yet enabled at this point, so a failed record leaves the project's
    // selection untouched.
    if (!recordWholeSelection(project)) return undoWriteError();
    // Callers dereference getMap() right after success, which relies on this null check.
    if (!project.enablePixelSelection(true) || project.getPixelSelection().getMap() == nullptr)
        return getText("STRING_CONST.000D");
    return {};
}

} // namespace

TCommandError selectAllPixels(TProject& project) {
    if (TCommandError error = beginNewSelection(project); !error.empty()) return error;
    // Every pixel of the mask is set.
    project.getPixelSelection().getMap()->fill();
    finishNewSelection(project);
    return {};
}

TCommandError selectPixelsOfColor(TProject& project, int32_t colorIndex) {
    if (TCommandError error = beginNewSelection(project); !error.empty()) return error;
    TBooleanMap& mask = *project.getPixelSelection().getMap();
    // Without an indexed-colour frame plane the mask is cleared, and finishNewSelection then
    // switches the selection off.
    if (const TFrame* frame = project.getSelectedFramePlane(TFrameContainerType::fctIndexedColor))
        TPixelSelectionUtil::applyPixelsToSelection(*frame, colorIndex, mask);
    else
        mask.clear();
    finishNewSelection(project);
    return {};
}

TCommandError selectNonTransparentPixels(TProject& project) {
    // Recorded before the selection is switched on, so that one undo brings
    // back a selection that was off.
    if (TCommandError error = beginNewSelection(project); !error.empty()) return error;
    TBooleanMap& mask = *project.getPixelSelection().getMap();
    // No layer with frames, or a layer without frame planes, gives an empty mask, and so no
    // selection.
    const TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    const TFramePlanes* planes = layer ? layer->getFramePlanes() : nullptr;
    if (planes == nullptr) {
        mask.clear();
    } else if (project.isAlphaEnabled() || layer->getTransparentColor() >= 0) {
        planes->maskTransparentPixels(project.getActiveFrameIndex(), mask, layer->getTransparentColor());
    } else {
        // Nothing of such a layer is transparent.
        mask.fill();
    }
    finishNewSelection(project);
    return {};
}

TCommandError clearPixelSelection(TProject& project) {
    endToolingJoined(project);
    TOperationHistory& history = project.getOperationHistory();
    TPixelSelection& selection = project.getPixelSelection();
    // Without an active selection with a mask, only the tool's commit is closed as the undo step.
    if (selection.getActive() && selection.getMap() != nullptr) {
        // Only the mask's minimal area is recorded, which keeps the undo record small.
        const TRectangle area = selection.getMap()->getMinArea();
        if (!TOperationUtil::savePixelSelectionData(&project, area, false, false)) {
            history.closeCombinedOperation();
            return undoWriteError();
        }
        // Reset only after the record succeeded, so undo brings back exactly what was saved.
        selection.reset();
    }
    history.closeCombinedOperation();
    selectionUiUpdate(kSelectionUiSet);
    return {};
}

TCommandError invertPixelSelection(TProject& project) {
    TPixelSelection& selection = project.getPixelSelection();
    // Without an active selection nothing happens at all, not even ending the tool.
    if (!selection.getActive() || selection.getMap() == nullptr) return {};
    endToolingJoined(project);
    TOperationHistory& history = project.getOperationHistory();
    // The appended operation is the undo record; the mask itself is inverted below, after the
    // combined operation is closed.
    auto operation = std::make_unique<TPixelSelectionInvertOperation>(&history, "");
    operation->setProject(&project);
    history.append(std::move(operation));
    history.closeCombinedOperation();
    // The commit of a floating selection may have changed the selection.
    if (!selection.getActive() || selection.getMap() == nullptr) {
        selectionUiUpdate(kSelectionUiSet);
        return {};
    }
    // For example, a mask with 10 of 100 pixels set ends with 90 set; a fully set mask becomes
    // empty and is switched off.
    selection.getMap()->invert();
    finishNewSelection(project);
    return {};
}

std::filesystem::path selectionFileName(const std::filesystem::path& chosen) {
    std::filesystem::path name = chosen;
    // "a/b.png" becomes "a/b.sel"; a name without an extension gets ".sel" added.
    name.replace_extension("sel");
    return name;
}

TCommandError savePixelSelection(const TProject& project, const std::filesystem::path& fileName) {
    const TPixelSelection& selection = project.getPixelSelection();
    // Without a selection this reports success and writes no file.
    if (!selection.getActive() || selection.getMap() == nullptr) return {};
    TSelectionFileAccessor accessor;
    accessor.setSelection(selection.getMap());
    if (!accessor.saveToFile(fileName)) return accessor.getLastError();
    return {};
}

TCommandError loadPixelSelection(TProject& project, const std::filesystem::path& fileName) {
    TSelectionFileAccessor accessor;
    // The file is read before the project changes; a failure that brings no text of its own gets a
    // general one.
    if (!accessor.loadFromFile(fileName) || accessor.getSelection() == nullptr)
        return accessor.getLastError().empty() ? getText("STRING_CONST.018E") : accessor.getLastError();
    // The selection before the file is one undo step away.
    if (TCommandError error = beginNewSelection(project); !error.empty()) return error;
    TBooleanMap& mask = *project.getPixelSelection().getMap();
    mask.clear();
    // Cut to the project: the map keeps only what lies inside it.
    mask.setValues(0, 0, *accessor.getSelection());
    finishNewSelection(project);
    // Sent on top of the selection refresh that finishNewSelection already posted.
    selectionUiUpdate({TUiUpdateElements::ueQuickSigns});
    return {};
}

TCommandError setPatternDrawing(TProject& project, bool enable) {
    // Tile mapping is checked before stereo drawing, so a project with both gets the tile-mapping
    // text.
    if (project.isTileMappingEnabled())
        return getText("STRING_CONST.general.error.thisFunctionCantBeUsedWithTileMapping");
    if (project.isStereoDrawingEnabled())
        return getText("STRING_CONST.general.error.disableStereoDrawingBeforeUsingThisFunction");
    // Already in the asked state: success, with no undo step and the tool left running.
    if (project.isPatternDrawingEnabled() == enable) return {};
    TProcessingUtil::cancelAnyTooling(&project, false, false, false);
    std::unique_ptr<TPatternDrawingEnableOperation> operation;
    try {
        // execute performs the switch itself and returns the operation to keep in the history.
        operation = TPatternDrawingEnableOperation::execute(project, enable);
    } catch (const EOperationStepFailed&) {
        // The switch told the user why and left the project as it was.
        return {};
    }
    TOperationHistory& history = project.getOperationHistory();
    // The operation's events go to the queue before it enters the history; without a queue it is
    // only appended.
    if (TAppEventQueue* queue = getAppEventQueue()) operation->applyEvents(*queue, false);
    history.append(std::move(operation));
    return {};
}

TCommandError checkStereoDrawingAllowed(const TProject& project) {
    if (project.isPatternDrawingEnabled())
        return getText("STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction");
    return {};
}

TStereoDrawMode nextStereoDrawMode(TStereoDrawMode current, TStereoDrawMode chosen, bool toggle) {
    // For example, with current A and chosen A, toggle gives none; without toggle it gives A; with
    // none chosen over none it stays none.
    if (toggle && chosen == current && current != TStereoDrawMode::tdmNone) return TStereoDrawMode::tdmNone;
    return chosen;
}

TStereoDraw3dDisplayMode next3DViewMode(TStereoDraw3dDisplayMode current, TStereoDraw3dDisplayMode chosen,
                                        bool toggle) {
    if (toggle && chosen == current && current != TStereoDraw3dDisplayMode::tddNone)
        return TStereoDraw3dDisplayMode::tddNone;
    return chosen;
}

void setProjectStereoDrawMode(TProject& project, TStereoDrawMode mode) {
    // Without a stereo processor nothing is stored, and the getters below then report none.
    if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        TStereoDrawSettings settings = stereo->getSettings();
        settings.mode = mode;
        stereo->setSettings(settings);
    }
}

void setProjectStereo3DViewMode(TProject& project, TStereoDraw3dDisplayMode mode) {
    if (TStereoDrawProcessor* stereo = project.getStereoDrawProcessor()) {
        TStereoDrawSettings settings = stereo->getSettings();
        settings.displayMode = mode;
        stereo->setSettings(settings);
    }
}

TStereoDrawMode getProjectStereoDrawMode(const TProject& project) {
    const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
    // With no processor this reports tdmNone, the same as with stereo drawing off.
    return stereo ? stereo->getSettings().mode : TStereoDrawMode::tdmNone;
}

TStereoDraw3dDisplayMode getProjectStereo3DViewMode(const TProject& project) {
    const TStereoDrawProcessor* stereo = project.getStereoDrawProcessor();
    return stereo ? stereo->getSettings().displayMode : TStereoDraw3dDisplayMode::tddNone;
}

} // namespace qv

/*
 * Carries out the Edit menu's clipboard commands against a project, a frame clipboard and the
 * current brush. Copy and cut first offer the work to a pixel transformation tool running on the
 * canvas, and only when there is none do they take the selected pixels from the project. Paste
 * finishes any tooling, then appends a paste operation to the operation history and closes the
 * combined step. Brush paste builds the new content in a clone and assigns it back only when the
 * clone is complete, then announces a brush redefinition. TBrushStore holds owned clones of whole
 * brushes, kept apart from the clipboard's pixels.
 */
#include "mainwindow/apClipboardCommands.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/laLanguageManagement.h"
#include "document/compose/apFrameFlattener.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiPasteToNewLayersOperation.h"
#include "document/history/selection/hiPasteToFloatingSelectionOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFrameClipboard.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/suProcessingUtilities.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "tools/apAbstractPixelTransformationTool.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"
#include "tools/framework/apToolManager.h"

namespace qv {

namespace clipboardcommands {

// The indexed colour plane and its alpha plane, the two plane kinds read from the brush's and the
// project's first frames.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
constexpr TFrameContainerType kAlpha = TFrameContainerType::fctAlpha;

// Shows an error notification with the localized text for textId that closes after closeTimeMs;
// does nothing when there is no application event queue.
void notifyError(const std::string& textId, int32_t closeTimeMs) {
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TNotificationDisplayEvent>(TNotificationKind::nkError,
                                                                   getText(textId), closeTimeMs));
}

// The pixel transformation tool working on canvas pixels, or null.
TAbstractPixelTransformationTool* canvasTransformationTool() {
    TToolManager* manager = getToolManager();
    if (manager == nullptr) return nullptr;
    // The cast rejects any active tool that is not a pixel transformation tool.
    auto* tool = dynamic_cast<TAbstractPixelTransformationTool*>(manager->getActiveTool(true));
    // A tool working on a non-canvas source, or one with no mode (tmNone), does not count, so the
    // callers fall back to the selected pixels.
    if (tool == nullptr || tool->getSourceType() != TAbstractPixelTransformationTool::TSourceType::stCanvas ||
        tool->getMode() == TAbstractPixelTransformationTool::TMode::tmNone)
        return nullptr;
    return tool;
}

// Turns the tool's current transformation into floating pixels and copies them; with merge the
// pixels are merged first and a failed merge means no copy, as does a tool that gives no pixels.
bool copyTransformation(TAbstractPixelTransformationTool& tool, TFrameClipboard& clipboard, bool merge) {
    std::unique_ptr<TFloatingPixelDefinition> pixels = tool.createFloatingPixelsFromTransformation();
    if (!pixels || (merge && !pixels->merge())) return false;
    return clipboard.copyDefinition(*pixels);
}

} // namespace clipboardcommands

bool TClipboardCommands::copyCanvasTransformationToolDataToClipboard(TFrameClipboard& clipboard, bool merge) {
    TAbstractPixelTransformationTool* tool = clipboardcommands::canvasTransformationTool();
    if (tool == nullptr) return false;
    // The tool answers for the copy even when it has nothing to give: the
    // pixels under it are not what the user sees.
    clipboardcommands::copyTransformation(*tool, clipboard, merge);
    return true;
}

bool TClipboardCommands::cutCanvasTransformationToolDataToClipboard(TFrameClipboard& clipboard, bool merge) {
    TAbstractPixelTransformationTool* tool = clipboardcommands::canvasTransformationTool();
    if (tool == nullptr) return false;
    // The tool removes its pixels and stops only once the clipboard really holds them, so a failed
    // copy leaves the transformation on the canvas.
    if (clipboardcommands::copyTransformation(*tool, clipboard, merge) && !clipboard.isEmpty())
        tool->removeAndStop();
    return true;
}

bool TClipboardCommands::copy(TProject& project, TFrameClipboard& clipboard, bool merge) {
    // When the tool took the copy, the answer is whether the clipboard now has content, not
    // whether the copy itself succeeded.
    if (copyCanvasTransformationToolDataToClipboard(clipboard, merge)) return clipboard.hasContent();
    // The final false leaves the pixels in place; cut makes the same call with true.
    return clipboard.copySelectedPixels(project, merge, false);
}

bool TClipboardCommands::cut(TProject& project, TFrameClipboard& clipboard, bool merge) {
    // Both guards run before anything else, so a refused cut neither copies nor disturbs a running
    // transformation tool.
    if (!TProcessingUtil::ensureSelectedLayersCanBeModifiedOrComplain(project) ||
        !TProcessingUtil::ensureSelectionForPatternDrawingOrComplain(project))
        return false;
    if (cutCanvasTransformationToolDataToClipboard(clipboard, merge)) return clipboard.hasContent();
    const TFloatingPixelDefinition* floating = project.getFloatingPixelDefinition();
    // An active floating selection is cut regardless of locks; otherwise at least one selected
    // multi-frame or single-frame layer, counting layers inside selected groups, must be unlocked.
    if (floating == nullptr || !floating->isActive()) {
        using TFilter = TProjectLayerStack::TFilterOption;
        const int32_t unlocked = project.getLayerStack().getLayerCount(
            TFrameLayerSelection::flsSelected,
            TLayerTypeSet{TProjectLayer::TLayerType::ltMultiFrame, TProjectLayer::TLayerType::ltSingleFrame},
            {TFilter::foNotLocked, TFilter::foIncludeLayersOfSelectedGroups});
        // E.g. two selected layers, both locked: unlocked is 0, the error shows for 5000 ms and
        // the clipboard is left as it was.
        if (unlocked == 0) {
            clipboardcommands::notifyError("STRING_CONST.layerModification.error.allLayersLocked", 5000);
            return false;
        }
    }
    // Only after the pixels have been taken are the frame display and the pixel selection told to
    // refresh.
    if (!clipboard.copySelectedPixels(project, merge, true)) return false;
    if (TAppEventQueue* queue = getAppEventQueue())
        queue->process(std::make_unique<TUiUpdateEvent>(TUiUpdateElementsSet{
            TUiUpdateElements::ueActiveFramePixelDisplay, TUiUpdateElements::uePixelSelectionChanged}));
    return true;
}

bool TClipboardCommands::paste(TProject& project, TFrameClipboard& clipboard,
                               const TRectangle& visibleProjectArea, bool toNewLayers) {
    // An empty clipboard is refused before any tooling is finished.
    if (clipboard.isEmpty()) return false;
    // Finishing the tooling can leave a combined operation open; it is closed at the end whether
    // or not the paste worked, so the finished tooling and the paste form one undo step.
    TProcessingUtil::finishAnyTooling(&project, true);
    TOperationHistory& history = project.getOperationHistory();
    std::unique_ptr<TProcessedOperation> operation;
    if (toNewLayers)
        operation = TPasteToNewLayersOperation::execute(&project, clipboard, visibleProjectArea);
    else
        operation =
            TPasteToFloatingSelectionOperation::execute(&project, clipboard, visibleProjectArea, false);
    const bool pasted = operation != nullptr;
    // The operation's events go to the queue before the history takes ownership; a failed paste
    // leaves the history and the unsaved flag untouched.
    if (operation) {
        if (TAppEventQueue* queue = getAppEventQueue()) operation->applyEvents(*queue, false);
        history.append(std::move(operation));
        project.setUnsavedChanges(true);
    }
    if (history.isCombinedOperationOpen()) history.closeCombinedOperation();
    return pasted;
}

bool TClipboardCommands::copyBrush(TBitmapBrush& brush, TFrameClipboard& clipboard) {
    // The transparent colour travels with the frames, so pasting them back into a brush can
    // restore it.
    return clipboard.copyFrames(brush.getFramePlanes(), brush.getTransparentColor());
}

bool TClipboardCommands::pasteToBrush(TFrameClipboard& clipboard, TBitmapBrush& brush) {
    TFrameClipboard::TDetails details;
    // The details give the size, frame count, planes and transparent index of the content, and
    // without them nothing is pasted.
    if (!clipboard.getDetails(details)) return false;
    const bool picture = clipboard.pastesSystemPicture();
    const TFloatingPixelData* data = picture || clipboard.getInternalData() == nullptr
                                         ? nullptr
                                         : clipboard.getInternalData()->getPixelData();
    // Internal data must hold at least one layer; a system picture from another program needs
    // none.
    if (!picture && (data == nullptr || data->getLayers().empty())) return false;
    // The size is checked before cloning, so an oversized clipboard leaves the brush unchanged.
    if (!TBitmapBrush::isValidBrushSize(details.width, details.height)) return false;

    // The new content is built beside the brush, which changes only when it
    // is complete.
    auto brushCopy = brush.clone();
    if (!brushCopy || !brushCopy->resize(details.width, details.height, details.frameCount, details.planes))
        return false;
    // A negative index means the clipboard names no transparent colour; the clone keeps its own
    // until an unused colour is chosen at the end.
    int32_t transparent = details.transparentColorIndex;
    if (transparent >= 0) brushCopy->setTransparentColor(uint8_t(transparent));
    TFramePlanes& planes = brushCopy->getFramePlanes();
    planes.clearFrames(brushCopy->getTransparentColor());
    // A system picture fills only the colour and alpha planes of frame 1, replacing colours from
    // position 0,0.
    if (picture) {
        TFrame* color = planes.getFrame(clipboardcommands::kColor, 1);
        if (color == nullptr || !clipboard.getImageDataFromSystemClipboard(
                                    *color, planes.getFrame(clipboardcommands::kAlpha, 1), 0, 0,
                                    TFrameClipboard::TColorImportMode::cimReplace, -1, true))
            return false;
    } else if (data->getLayers().size() == 1) {
        // A single layer's source frame planes are copied whole, every frame at once.
        TFramePlanes* source = data->getLayers().front()->getFrameProvider()->getSourceFramePlanes();
        if (source == nullptr || !planes.assign(*source)) return false;
    } else {
        // Several layers are flattened into the planes from frame 1 through the data's frame
        // count.
        TFrameProviderList providers = data->getFrameProviders();
        // Through true colour the transparent pixels land on index 0.
        if (TFrameFlattener::usesTrueColorRoute(providers, planes)) {
            // E.g. a clipboard with transparent index 5 that flattens through true colour ends
            // with transparent 0, so the unused-colour search below is skipped.
            transparent = 0;
            brushCopy->setTransparentColor(0);
        }
        if (!TFrameFlattener::flatten(providers, planes, 1, data->getFrameCount())) return false;
    }
    // Only when neither the clipboard nor the flattening fixed a transparent colour does the brush
    // take a palette entry that no pixel uses.
    if (transparent < 0) brushCopy->setTransparentColor(brushCopy->findUnusedColor());
    brushCopy->setBrushType(TBrushType::BtPicture);
    brushCopy->setCurrentFrameIndex(1);
    return brush.assign(*brushCopy);
}

// Compares the colour tables of frame 1 of the active layer with frames and of the brush entry by
// entry; a missing layer or frame counts as no difference, so no hint appears.
bool TClipboardCommands::brushColorsDiffer(const TBitmapBrush& brush, const TProject& project) {
    const TProjectLayer* layer = project.getLayerStack().getActiveLayerWithFrames();
    const TFrame* projectFrame =
        layer != nullptr ? layer->getFramePlanes()->getFrame(clipboardcommands::kColor, 1) : nullptr;
    const TFrame* brushFrame = brush.getFrame(clipboardcommands::kColor, 1);
    if (projectFrame == nullptr || brushFrame == nullptr) return false;
    const TRGBTable8& a = *projectFrame->getRgbTablePtr();
    const TRGBTable8& b = *brushFrame->getRgbTablePtr();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return true;
    return false;
}

bool TClipboardCommands::getBrushFromClipboard(TFrameClipboard& clipboard, TBitmapBrush& brush,
                                               const TProject* project) {
    if (!pasteToBrush(clipboard, brush)) return false;
    TAppEventQueue* queue = getAppEventQueue();
    // Without an event queue the paste still counts as done; only the hint and the redefinition
    // event are skipped.
    if (queue == nullptr) return true;
    if (project != nullptr && brushColorsDiffer(brush, *project)) {
        auto hint = std::make_unique<TNotificationDisplayEvent>(
            TNotificationKind::nkInfo, getText("STRING_CONST.hint.importBrushColors"), 20000);
        hint->setRegId("importBrushColors");
        queue->process(std::move(hint));
    }
    // Listeners learn of the new brush after the colour hint has been posted.
    TBrushRedefinitionEvent event(&brush);
    queue->process(&event, false);
    return true;
}

TClipboardCommands::TEditMenuState TClipboardCommands::getEditMenuState(const TProject& project,
                                                                        TFrameClipboard& clipboard) {
    TEditMenuState state;
    // The four clipboard entries depend only on whether the clipboard holds anything.
    const bool content = !clipboard.isEmpty();
    state.paste = content;
    state.pasteToNewLayers = content;
    state.getBrushFromClipboard = content;
    state.emptyClipboard = content;
    const TOperationHistory& history = project.getOperationHistory();
    state.undo = history.getPosition() > 0;
    // Entry 0 of the history is no recorded step.
    state.redo = history.getPosition() < history.getCount() - 1;
    return state;
}

// --- the brush store

TBrushStore::TBrushStore() = default;
TBrushStore::~TBrushStore() = default;

bool TBrushStore::storeBrushes(const std::vector<const TBitmapBrush*>& brushes) {
    // The old brushes go first; null entries are skipped, so the store can end up holding fewer
    // brushes than it was given.
    FBrushes.clear();
    for (const TBitmapBrush* brush : brushes) {
        if (brush == nullptr) continue;
        std::unique_ptr<TBitmapBrush> copy = brush->clone();
        if (!copy) return false;
        FBrushes.push_back(std::move(copy));
    }
    return true;
}

} // namespace qv

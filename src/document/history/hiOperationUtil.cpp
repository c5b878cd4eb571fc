/*
 * Records the common undoable operations and runs the user's undo and redo against a project's
 * operation history. Each save function builds an operation on the history, lets it store the
 * project's current state, and appends it only when it stored something that changed; simple
 * operations are always appended. Functions that append several operations hold a TCombinedStep,
 * so the operations form one undo step. If a combined operation is already open, they join it
 * instead. Undo and redo go through the history with a UI connector as post processor, then queue
 * a cursor refresh.
 */
#include "document/history/hiOperationUtil.h"

#include <memory>

#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/pixels/hiBitmapOperation.h"
#include "document/history/pixels/hiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "document/history/selection/hiFloatingSelectionRemoveOperation.h"
#include "document/history/selection/hiPixelSelectionOperation.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"

namespace qv {

namespace {

// Used after both undo and redo; without an application event queue nothing happens.
void refreshCursorAfterUndo() {
    if (TAppEventQueue* queue = getAppEventQueue()) queue->process(std::make_unique<TCursorRefreshEvent>());
}

// Opens a combined operation unless one is open already; the caller closes
// it only when this call opened it, so that an enclosing step stays whole.
class TCombinedStep {
public:
    explicit TCombinedStep(TOperationHistory& history)
        : FHistory(history), FOpened(history.openCombinedOperation()) {}
    // Closing in the destructor runs at every exit of the scope, including an early return and
    // stack unwinding, so the combined operation is never left open. The history refreshes the
    // active-frame copy at that close.
    ~TCombinedStep() {
        if (FOpened) FHistory.closeCombinedOperation();
    }
    TCombinedStep(const TCombinedStep&) = delete;
    TCombinedStep& operator=(const TCombinedStep&) = delete;

private:
    TOperationHistory& FHistory;
    bool FOpened;
};

} // namespace

void TOperationUtil::saveBitmapData(TProject* project, int32_t FrameNumber, const TRectangle& area,
                                    TPlaneTypeSet planesToStore, bool useBackupData) {
    if (!project) return;
    // Clipping to the project rectangle keeps the stored area inside the picture whatever the
    // caller passed.
    TRectangle clipped = area;
    clipped.clip(project->getSizeAsRectangle());
    TOperationHistory& history = project->getOperationHistory();
    auto operation =
        std::make_unique<TBitmapOperation>(&history, "", FrameNumber, project->getActiveLayerId());
    // A false store means the data could not be written, and an operation without changes would
    // make an empty undo step; both cases drop the operation.
    if (operation->store(clipped, planesToStore, useBackupData) && operation->getContainsChanges())
        history.append(std::move(operation));
}

void TOperationUtil::savePaletteOperation(TProject* project, const std::string& layerId, int32_t FrameNumber,
                                          bool useBackupData) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    auto operation = std::make_unique<TPaletteOperation>(&history, "", FrameNumber, layerId);
    operation->store(useBackupData);
    // A table that did not change would make an undo step that does nothing.
    if (operation->getContainsChanges()) history.append(std::move(operation));
}

void TOperationUtil::saveFrameData(TProject* project, const std::string& layerId, int32_t FrameNumber,
                                   bool useBackupData) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    // An empty id falls back to the active layer, as the header promises.
    const std::string id = layerId.empty() ? project->getActiveLayerId() : layerId;
    auto operation = std::make_unique<TFrameOperation>(&history, "", FrameNumber, id);
    // Set before store(), which is where the flag is read.
    operation->useBackupData = useBackupData;
    if (operation->store() && operation->getContainsChanges()) history.append(std::move(operation));
}

bool TOperationUtil::savePixelSelectionData(TProject* project, bool useBackupData, bool keepFloating) {
    // A missing project counts as success, since no record failed to be written.
    if (!project) return true;
    return savePixelSelectionData(project, project->getSizeAsRectangle(), useBackupData, keepFloating);
}

bool TOperationUtil::savePixelSelectionData(TProject* project, const TRectangle& area, bool useBackupData,
                                            bool keepFloating) {
    if (!project) return true;
    TOperationHistory& history = project->getOperationHistory();
    // Opened before the floating removal so the removal and the selection record undo together.
    TCombinedStep step(history);
    const auto& factories = getProjectPartFactories();
    TFloatingPixelDefinition* floating = project->getFloatingPixelDefinition();
    // The factory test is optional, so it is checked for null before the call; without it no
    // removal happens.
    if (!keepFloating && floating && factories.isFloatingSelectionActive &&
        factories.isFloatingSelectionActive(*floating)) {
        // A null result appends nothing, but the UI update below is still sent.
        if (auto removal = TFloatingSelectionRemoveOperation::execute(project, true, true))
            history.append(std::move(removal));
        if (TAppEventQueue* queue = getAppEventQueue())
            queue->process(std::make_unique<TUiUpdateEvent>(
                TUiUpdateElementsSet{TUiUpdateElements::uePixelSelectionChanged,
                                     TUiUpdateElements::ueEnablePixelSelectionDisplay}));
    }
    auto operation = std::make_unique<TPixelSelectionOperation>(&history, "");
    // A record that could not be written would undo nothing.
    if (!operation->storeModification(area, useBackupData)) return false;
    // True even when nothing changed and nothing was appended; only a failed write gives false.
    if (operation->getContainsChanges()) history.append(std::move(operation));
    return true;
}

void TOperationUtil::saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                         int32_t firstFrame, int32_t lastFrame) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    // No change check here, because a simple operation keeps only its parameters.
    history.append(std::make_unique<TSimpleOperation>(&history, "", project->getActiveLayerId(), firstFrame,
                                                      lastFrame, operation));
}

void TOperationUtil::saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                         int32_t firstFrame, int32_t lastFrame,
                                         const std::vector<std::string>& layerIds) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    TCombinedStep step(history);
    // An empty list appends nothing; the combined operation opened by step is closed empty.
    for (const std::string& layerId : layerIds)
        history.append(
            std::make_unique<TSimpleOperation>(&history, "", layerId, firstFrame, lastFrame, operation));
}

void TOperationUtil::saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                         const std::vector<int32_t>& frameIndexes,
                                         const std::vector<std::string>& layerIds) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    TCombinedStep step(history);
    // Splits the indexes into runs of consecutive values. Example: {3,4,5,8,7} gives runs 3..5,
    // 8..8 and 7..7, since 7 does not follow 8. With two layer ids this makes six operations, run
    // by run, layers in list order.
    size_t start = 0;
    while (start < frameIndexes.size()) {
        size_t end = start + 1;
        // Comparing as int64 keeps the +1 from overflowing when an index is INT32_MAX.
        while (end < frameIndexes.size() && int64_t(frameIndexes[end]) == int64_t(frameIndexes[end - 1]) + 1)
            ++end;
        const int32_t first = frameIndexes[start];
        const int32_t last = frameIndexes[end - 1];
        for (const std::string& layerId : layerIds)
            history.append(std::make_unique<TSimpleOperation>(&history, "", layerId, first, last, operation));
        start = end;
    }
}

void TOperationUtil::executeStandardUndo(TProject* project) {
    if (!project) return;
    // The connector lives on the stack only for this call, so the history must not keep it after
    // undo returns.
    TProcessedOperationUiConnector connector(project);
    // A step that fails is reported by the history, which stays on the last applied step.
    project->getOperationHistory().undo(&connector);
    // Runs even when undo returned false, so the cursor is refreshed after a refused or failed
    // step too.
    refreshCursorAfterUndo();
}

void TOperationUtil::executeStandardRedo(TProject* project) {
    if (!project) return;
    TProcessedOperationUiConnector connector(project);
    project->getOperationHistory().redo(&connector);
    refreshCursorAfterUndo();
}

} // namespace qv

/*
 * Builds history records for common edits and runs undo and redo through the project's UI
 * connector. The bitmap helper records one area of the active layer and appends the record only if
 * something was stored. The simple-operation helpers append one record for each layer and frame
 * range, and group several records into one combined operation. The undo and redo helpers pass the
 * history a connector and then refresh the cursor.
 */
#include "document/hiOperationUtil.h"

#include <memory>

#include "canvas/apDrawingFramework.h"
#include "document/hiBitmapOperation.h"
#include "document/hiProcessedOperationUiConnector.h"
#include "document/prProject.h"

namespace qv {

namespace {

// Opens a combined operation unless one is open already; the caller closes
// it only when this call opened it, so that an enclosing step stays whole.
class TCombinedStep {
public:
    explicit TCombinedStep(TOperationHistory& history)
        : FHistory(history), FOpened(history.openCombinedOperation()) {}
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
    TRectangle clipped = area;
    clipped.clip(project->getSizeAsRectangle());
    TOperationHistory& history = project->getOperationHistory();
    auto operation =
        std::make_unique<TBitmapOperation>(&history, "", FrameNumber, project->getActiveLayerId());
    operation->store(clipped, planesToStore, useBackupData);
    // A record that stored nothing is dropped, so no empty undo step is added.
    if (operation->getContainsChanges()) history.append(std::move(operation));
}

void TOperationUtil::saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                         int32_t firstFrame, int32_t lastFrame) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    history.append(std::make_unique<TSimpleOperation>(&history, "", project->getActiveLayerId(), firstFrame,
                                                      lastFrame, operation));
}

void TOperationUtil::saveSimpleOperation(TProject* project, TSimpleOperationType operation,
                                         int32_t firstFrame, int32_t lastFrame,
                                         const std::vector<std::string>& layerIds) {
    if (!project) return;
    TOperationHistory& history = project->getOperationHistory();
    // The records of all layers form one combined step; if a combined operation is already open,
    // they join it.
    TCombinedStep step(history);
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
    size_t start = 0;
    // Splits the indexes into runs of consecutive frames, with one record for each run and layer.
    // For example, 3,4,5,9,10 with two layers gives the ranges 3..5 and 9..10, which is four
    // records. Unsorted or repeated indexes are not merged; each one only starts a new run.
    while (start < frameIndexes.size()) {
        size_t end = start + 1;
        // The comparison is done in 64 bits, so the +1 cannot overflow for an index of INT32_MAX.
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
    // A connector for the project is built for each call and passed to the history's undo.
    TProcessedOperationUiConnector connector(project);
    project->getOperationHistory().undo(&connector);
    // The cursor is redrawn only when a drawing framework exists.
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

void TOperationUtil::executeStandardRedo(TProject* project) {
    if (!project) return;
    TProcessedOperationUiConnector connector(project);
    project->getOperationHistory().redo(&connector);
    if (TDrawingFramework* framework = getDrawingFramework()) framework->cursorRefresh(false);
}

} // namespace qv

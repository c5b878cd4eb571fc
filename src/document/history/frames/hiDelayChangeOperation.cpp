/*
 * store copies the delays before a change. The first undo copies the delays in place at that
 * moment as redo data. Both undo and redo write a copy back over the project's delay list.
 */
#include "document/history/frames/hiDelayChangeOperation.h"

#include <algorithm>
#include <utility>

#include "document/project/prProject.h"

namespace qv {

TDelayChangeOperation::TDelayChangeOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

std::vector<uint16_t> TDelayChangeOperation::currentDelays() const {
    if (!FProject) return {};
    // The copy is clipped to the list: with 5 frames and 10 entries, 6 delays are kept, and a
    // negative frame count keeps only entry 0.
    const size_t count =
        std::min(size_t(std::max(FProject->getFrameCount(), 0)) + 1, FProject->delays.size());
    return std::vector<uint16_t>(FProject->delays.begin(), FProject->delays.begin() + ptrdiff_t(count));
}

void TDelayChangeOperation::writeBack(const std::vector<uint16_t>& delays) {
    if (!FProject) return;
    // Only as many entries as both lists hold are written, so a list whose length has changed
    // receives only the overlapping entries.
    const size_t count = std::min(delays.size(), FProject->delays.size());
    std::copy_n(delays.begin(), count, FProject->delays.begin());
}

void TDelayChangeOperation::store() {
    FUndoDelays = currentDelays();
    FRedoDataStored = false;
    setContainsChanges(FProject != nullptr);
}

void TDelayChangeOperation::undo() {
    if (!FRedoDataStored) {
        FRedoDelays = currentDelays();
        FRedoDataStored = true;
    }
    writeBack(FUndoDelays);
}

void TDelayChangeOperation::redo() {
    if (FRedoDataStored) writeBack(FRedoDelays);
}

} // namespace qv

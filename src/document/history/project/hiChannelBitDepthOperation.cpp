#include "document/history/project/hiChannelBitDepthOperation.h"

#include <utility>

#include "document/project/prProject.h"

namespace qv {

TChannelBitDepthOperation::TChannelBitDepthOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

void TChannelBitDepthOperation::store() {
    if (!FProject) return;
    FUndoChannels = FProject->getProjectSettings().getChannels();
    setContainsChanges(true);
}

// The settings take the depths; then the alpha depth reaches the alpha
// planes and the alpha gradients through the project's own setting.
void TChannelBitDepthOperation::apply(const TChannelBitDepthSettings& channels) {
    FProject->getProjectSettings().setChannels(channels);
    FProject->setAlphaBitDepth(channels.alphaBits);
}

void TChannelBitDepthOperation::undo() {
    if (!FProject) return;
    FRedoChannels = FProject->getProjectSettings().getChannels();
    apply(FUndoChannels);
}

void TChannelBitDepthOperation::redo() {
    if (FProject) apply(FRedoChannels);
}

} // namespace qv

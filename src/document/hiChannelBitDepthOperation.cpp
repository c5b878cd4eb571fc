#include "document/hiChannelBitDepthOperation.h"

#include <utility>

#include "document/laProjectLayerStack.h"
#include "document/prProject.h"

namespace qv {

TChannelBitDepthOperation::TChannelBitDepthOperation(TOperationHistory* operationHistory, std::string caption)
    : TProcessedOperation(operationHistory, std::move(caption)), FProject(getProject()) {}

void TChannelBitDepthOperation::store() {
    if (!FProject) return;
    FUndoChannels = FProject->getProjectSettings().getChannels();
    setContainsChanges(true);
}

// The settings take the depths; then the alpha depth reaches the alpha
// planes and the alpha gradients follow their new gray table, as the
// project's own alpha-depth setting does.
void TChannelBitDepthOperation::apply(const TChannelBitDepthSettings& channels) {
    FProject->getProjectSettings().setChannels(channels);
    if (!FProject->isAlphaEnabled()) return;
    FProject->getLayerStack().setAlphaBitDepth(channels.alphaBits);
    FProject->updateGradients(TFrameContainerType::fctAlpha);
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

#pragma once

#include <string>

#include "core/apGlobalDefinitions.h"
#include "document/history/hiOperationHistory.h"

namespace qv {

// The channel bit depths of the project settings, and with them the alpha
// planes' gray tables.
class TChannelBitDepthOperation : public TProcessedOperation {
public:
    TChannelBitDepthOperation(TOperationHistory* operationHistory, std::string caption);

    // Records the depths before the change.
    void store();
    void undo() override;
    void redo() override;

    const TChannelBitDepthSettings& getUndoChannels() const { return FUndoChannels; }
    const TChannelBitDepthSettings& getRedoChannels() const { return FRedoChannels; }

private:
    void apply(const TChannelBitDepthSettings& channels);

    TProject* FProject;
    TChannelBitDepthSettings FUndoChannels;
    TChannelBitDepthSettings FRedoChannels;
};

} // namespace qv

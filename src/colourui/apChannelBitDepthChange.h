#pragma once

// A change of the current project's channel bit depths: the palettes are
// reduced to the new depths with a live preview from the colours as they
// were when the change began, and the change becomes one undo step (the
// depths and every palette it reduced).

#include <memory>
#include <vector>

#include "core/apGlobalDefinitions.h"

namespace qv {

class TPaletteOperation;
class TProject;

class TChannelBitDepthChange {
public:
    // Takes the palettes and depths as they are now.
    explicit TChannelBitDepthChange(TProject& project);
    ~TChannelBitDepthChange();
    TChannelBitDepthChange(const TChannelBitDepthChange&) = delete;
    TChannelBitDepthChange& operator=(const TChannelBitDepthChange&) = delete;

    // The project's depths when the change began, each 1..8 (a depth
    // outside that range means the full 8 bits).
    TChannelBitDepthSettings startDepths() const;

    // Palettes and depths back as they were taken.
    void restore();
    // From the taken colours: the active frame's table of every layer with
    // frames reduced to the depths (each limited to 1..8), the alpha planes
    // at the alpha depth when the project has alpha.
    void preview(const TChannelBitDepthSettings& depths);
    // From the taken colours: the depths and the reduced palettes (frame 1
    // of a layer whose frames share one table, else every frame) as one undo
    // step; the project is marked changed.
    void commit(const TChannelBitDepthSettings& depths);

private:
    TProject& FProject;
    std::vector<std::unique_ptr<TPaletteOperation>> FPaletteBackup;
    TChannelBitDepthSettings FChannelBackup;
};

// Each depth limited to 1..8.
TChannelBitDepthSettings clampedChannelDepths(const TChannelBitDepthSettings& depths);

} // namespace qv

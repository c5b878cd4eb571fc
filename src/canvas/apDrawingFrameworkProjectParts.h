#pragma once

#include "canvas/apDrawingFrameworkServices.h"

namespace qv {

// The framework's view of a project's parts, read from the project itself;
// keys reach an active floating selection through its utilities.
// The stereo offset delta is the project's stereo processor's (0 without
// one); the tile mapping state is the project's tile-map engine's.
class TProjectDrawingFrameworkParts : public IDrawingFrameworkProjectParts {
public:
    TCanvasElementStack* getCanvasElementStack(TProject& project) override;
    TProjectLayerStack* getLayerStack(TProject& project) override;
    bool isFloatingSelectionActive(TProject& project) override;
    bool processFloatingSelectionKey(TProject& project, uint16_t& key, TShiftState extraKeys,
                                     bool down) override;
    int32_t getStereoOffsetDelta(TProject& project) override;
    void setStereoOffsetDelta(TProject& project, int32_t value) override;
    TProjectTileMappingState getTileMappingState(const TProject& project) override;
};

} // namespace qv

#pragma once

#include "canvas/apDrawingFrameworkServices.h"

namespace qv {

// The framework's view of a project's parts, read from the project itself;
// keys reach an active floating selection through its utilities.
// Seams: the stereo-drawing settings and the tile-map engine are not built
// yet; until they are, the stereo offset delta stays 0 and the tile mapping
// shows only whether the project is a tile map.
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

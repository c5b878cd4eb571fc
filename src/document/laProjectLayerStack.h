#pragma once

#include "core/apGlobalDefinitions.h"
#include "pixeldata/apFrameContainer.h"

namespace qv {

// The layers of a project. This first form holds only which planes the
// layers carry and which of them painting changes; the layers themselves
// come with the document model.
class TProjectLayerStack {
public:
    TPlaneEditMode getPlaneEditMode() const { return FPlaneEditMode; }
    void setPlaneEditMode(TPlaneEditMode mode) { FPlaneEditMode = mode; }
    // The alpha plane in the alpha-only edit mode, else the colour plane.
    TFrameContainerType getMainEditPlane() const {
        return FPlaneEditMode == TPlaneEditMode::pemAlphaOnly ? TFrameContainerType::fctAlpha
                                                              : TFrameContainerType::fctIndexedColor;
    }

    TPlaneEditMode FPlaneEditMode = TPlaneEditMode::pemColorOnly;
    TPlaneTypeSet FEnabledPlanes{TFrameContainerType::fctIndexedColor};
};

} // namespace qv

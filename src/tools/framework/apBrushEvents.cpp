#include "tools/framework/apBrushEvents.h"

namespace qv {

bool TBrushRedefinitionEvent::canDismiss(const TAppEvent& other) const {
    return isSameBrushEvent<TBrushRedefinitionEvent>(other);
}

// An older frame change of the same brush is superseded; a waiting
// redefinition is not, its receivers must still see the new brush.
bool TBrushActiveFrameChangedEvent::canDismiss(const TAppEvent& other) const {
    return isSameBrushEvent<TBrushActiveFrameChangedEvent>(other);
}

bool TBrushPenTipRestoreRequiredEvent::canDismiss(const TAppEvent& other) const {
    return isSameBrushEvent<TBrushPenTipRestoreRequiredEvent>(other);
}

} // namespace qv

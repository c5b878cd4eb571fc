#pragma once

#include "events/apAppEventQueue.h"
#include "tools/framework/apToolSettings.h"

namespace qv {

// Announces an edit of the transformation settings: a copy of the settings
// and the elements that changed.
class TTransformationSettingsChangedEvent : public TAppEvent {
public:
    TTransformationSettingsChangedEvent(const TTransformationSettings& settings,
                                        TTransformationSettingsElements changedElements)
        : FSettings(settings), FChangedElements(changedElements) {}

    TTransformationSettings FSettings;
    TTransformationSettingsElements FChangedElements;
};

} // namespace qv

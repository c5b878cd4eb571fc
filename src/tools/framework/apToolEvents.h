#pragma once

#include "core/apGlobalDefinitions.h"
#include "events/apAppEventQueue.h"

namespace qv {

enum class TToolEventElements {
    // The active or temporary tool changed (the identifier names the tool now in use).
    teToolChanged,
    // Show the tool's settings in the tool options window.
    teToolSettingsRequested,
    // Show the snap (lock) grid settings.
    teLockGridSettingsRequested,
    // Show the symmetry settings.
    teSymmetrySettingsRequested,
    // Select the tool named by the identifier.
    teSelectGivenTool,
    // A tool's on-canvas options changed.
    teToolCanvasOptionsChanged,
    // The stereo drawing settings changed.
    teStereoDrawingSettingsChanged
};
using TToolEventElementsSet = TEnumSet<TToolEventElements>;

// A change of the tools or a request to the tool windows.
class TToolEvent : public TAppEvent {
public:
    explicit TToolEvent(TToolEventElementsSet elements,
                        TToolIdentifier toolIdentifier = TToolIdentifier::tlUndefined)
        : FElements(elements), FToolIdentifier(toolIdentifier) {}

    TToolEventElementsSet getElements() const { return FElements; }
    TToolIdentifier getToolIdentifier() const { return FToolIdentifier; }
    // A queued tool event whose elements are all in this one is redundant,
    // whatever the identifiers.
    bool canDismiss(const TAppEvent& other) const override;

    TToolEventElementsSet FElements;
    TToolIdentifier FToolIdentifier;
};

} // namespace qv

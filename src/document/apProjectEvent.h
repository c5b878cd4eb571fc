#pragma once

#include <cstdint>
#include <initializer_list>

#include "document/apAppEventQueue.h"

namespace qv {

class TProject;

// What changed about a project; every sender passes exactly one element.
enum class TProjectEventElements {
    peProjectChanging,
    peProjectChanged,
    peSymmetryCenterPicked,
    peProjectSettingsChanged,
    peBeforeActiveFrameChange,
    peActiveFrameChanged,
    peBeforeActiveLayerChange,
    peActiveLayerChanged,
    peUnsavedChangesStateChanged,
    peProjectFileNamingChanged,
    peFloatingSelectionStateChanged
};

class TProjectEventElementsSet {
public:
    TProjectEventElementsSet() = default;
    TProjectEventElementsSet(std::initializer_list<TProjectEventElements> elements) {
        for (auto element : elements)
            FBits |= bit(element);
    }
    bool contains(TProjectEventElements element) const { return (FBits & bit(element)) != 0; }
    friend bool operator==(const TProjectEventElementsSet&, const TProjectEventElementsSet&) = default;

private:
    uint32_t FBits = 0;
    static uint32_t bit(TProjectEventElements element) { return 1u << static_cast<int>(element); }
};

// A notice about one project, always dispatched at once. First form: the
// elements and the project; the other event classes of the document model
// come with the event queue.
class TProjectEvent : public TAppEvent {
public:
    TProjectEvent(TProjectEventElementsSet elements, TProject* project)
        : elements(elements), project(project) {}
    bool hasProject() const { return project != nullptr; }

    TProjectEventElementsSet elements;
    TProject* project = nullptr;
};

} // namespace qv

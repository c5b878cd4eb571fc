#pragma once

#include <cstdint>
#include <initializer_list>

#include "document/apAppEventQueue.h"

namespace qv {

class TProject;

// A notice about one project. This stand-in carries only what the project
// settings send; the event queue unit takes the project event over, with
// every element, and this header goes then.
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
        for (TProjectEventElements element : elements)
            FBits |= bit(element);
    }
    bool contains(TProjectEventElements element) const { return (FBits & bit(element)) != 0; }
    friend bool operator==(const TProjectEventElementsSet&, const TProjectEventElementsSet&) = default;

private:
    static uint32_t bit(TProjectEventElements element) { return 1u << static_cast<uint32_t>(element); }
    uint32_t FBits = 0;
};

class TProjectEvent : public TAppEvent {
public:
    TProjectEvent(TProjectEventElementsSet elementsToSend, TProject* projectToSend)
        : elements(elementsToSend), project(projectToSend) {}
    bool hasProject() const { return project != nullptr; }

    TProjectEventElementsSet elements;
    TProject* project = nullptr;
};

} // namespace qv

#pragma once

#include "events/apAppEventQueue.h"

namespace qv {

class TBitmapBrush;

// Every change of the current brush is announced through one of these
// events by the code that made it; the brush itself posts nothing.
class TBrushEvent : public TAppEvent {
public:
    explicit TBrushEvent(TBitmapBrush* brush) : FBrush(brush) {}
    TBitmapBrush* getBrush() const { return FBrush; }

protected:
    // The other event is of class T and concerns the same brush.
    template <class T> bool isSameBrushEvent(const TAppEvent& other) const {
        const auto* event = dynamic_cast<const T*>(&other);
        return event != nullptr && event->getBrush() == FBrush;
    }

private:
    TBitmapBrush* FBrush; // not owned
};

// The brush was replaced as a whole (picked up, loaded, grabbed from frames...).
class TBrushRedefinitionEvent : public TBrushEvent {
public:
    using TBrushEvent::TBrushEvent;
    bool canDismiss(const TAppEvent& other) const override;
};

// The active frame of an animated brush changed; it supersedes an older
// frame change of the same brush.
class TBrushActiveFrameChangedEvent : public TBrushEvent {
public:
    using TBrushEvent::TBrushEvent;
    bool canDismiss(const TAppEvent& other) const override;
};

// The picture or size of the brush changed; with updatePenTipStorage the
// change defines a new pen tip. Never dismisses another event.
class TBrushModificationEvent : public TBrushEvent {
public:
    TBrushModificationEvent(TBitmapBrush* brush, bool updatePenTipStorage)
        : TBrushEvent(brush), FUpdatePenTipStorage(updatePenTipStorage) {}
    bool getUpdatePenTipStorage() const { return FUpdatePenTipStorage; }

private:
    bool FUpdatePenTipStorage;
};

// The brush must be put back to its pen tip before it is scaled again.
class TBrushPenTipRestoreRequiredEvent : public TBrushEvent {
public:
    using TBrushEvent::TBrushEvent;
    bool canDismiss(const TAppEvent& other) const override;
};

// Asks for the brush to be added to the current brush container, after the
// focused slot or at the end.
class TBrushAddToCurrentContainerEvent : public TBrushEvent {
public:
    TBrushAddToCurrentContainerEvent(TBitmapBrush* brush, bool afterFocused)
        : TBrushEvent(brush), FAfterFocused(afterFocused) {}
    bool getAfterFocused() const { return FAfterFocused; }

private:
    bool FAfterFocused;
};

} // namespace qv

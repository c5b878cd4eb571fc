/*
 * Gives the history tests a shared fixture: a project whose active layer holds five indexed-colour
 * frames of 23 by 17 pixels plus an alpha plane, an application event queue with a logging handler
 * that appends to FEvents, and helpers to read, paint and filter. SetUp creates the queue and adds
 * the logger before it builds the project, and TearDown releases the project before it frees the
 * queue. The log is cleared as the last step of SetUp, so each test sees only the events its own
 * calls produce. The helpers reach pixels through the active layer's frame planes, so they follow
 * whichever layer a test makes active.
 */
#pragma once

// A small project with five frames and an alpha plane, the application
// event queue and a log of the UI update, render and message-box events
// sent while a test runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest {

// Only the field that matches kind is filled; process leaves the other two default-constructed, so
// a render entry has empty elements and empty text.
struct TLoggedEvent {
    enum class TKind { uiUpdate, render, popup };
    TKind kind;
    qv::TUiUpdateElementsSet elements;
    qv::TRectangle area;
    std::string text;
};

class TEventLog : public qv::TAppEventHandler {
public:
    explicit TEventLog(std::vector<TLoggedEvent>& events) : FEvents(events) {}
    // Matches exactly the three classes that process logs; an event of any other class is not
    // claimed by this handler.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TUiUpdateEvent*>(&event) ||
               dynamic_cast<const qv::TRenderCanvasEvent*>(&event) ||
               dynamic_cast<const qv::TMessagePopupEvent*>(&event);
    }
    // Tests the classes in the same order as canProcess and copies out the one value each kind
    // carries: the element set, the area or the message text.
    void process(qv::TAppEvent& event) override {
        if (auto* update = dynamic_cast<qv::TUiUpdateEvent*>(&event))
            FEvents.push_back({TLoggedEvent::TKind::uiUpdate, update->getElements(), {}, {}});
        else if (auto* render = dynamic_cast<qv::TRenderCanvasEvent*>(&event))
            FEvents.push_back({TLoggedEvent::TKind::render, {}, render->getArea(), {}});
        else if (auto* popup = dynamic_cast<qv::TMessagePopupEvent*>(&event))
            FEvents.push_back({TLoggedEvent::TKind::popup, {}, {}, popup->getText()});
    }

private:
    // Refers to the fixture's vector; the handler is handed to the queue as a unique_ptr, and
    // TearDown frees that queue while the fixture and the vector still exist.
    std::vector<TLoggedEvent>& FEvents;
};

class TOperationTestProject : public TSettingsFolderTest {
protected:
    static constexpr qv::TFrameContainerType kColour = qv::TFrameContainerType::fctIndexedColor;
    static constexpr qv::TFrameContainerType kAlpha = qv::TFrameContainerType::fctAlpha;
    static constexpr int32_t kWidth = 23;
    static constexpr int32_t kHeight = 17;
    static constexpr int32_t kFrames = 5;
    using TBytes = std::vector<uint8_t>;

    // The queue must exist, with the logger attached, before the project is built, so any event
    // the setup sends has a receiver.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        qv::createAppEventQueue();
        qv::getAppEventQueue()->addHandler(std::make_unique<TEventLog>(FEvents));
        FProject = std::make_unique<qv::TProject>();
        ASSERT_TRUE(
            FProject->getLayerStack().setDimensions(qv::TPlaneTypeSet{kColour}, kWidth, kHeight, kFrames));
        ASSERT_TRUE(FProject->setFrameCount(kFrames));
        ASSERT_TRUE(FProject->getLayerStack().addAlphaPlane(8));
        // Frame 1 is made active and backed up before the log is cleared, so neither step's events
        // reach a test.
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
        FEvents.clear();
    }
    // Reverse order of SetUp: the project goes before the queue it may send events to.
    void TearDown() override {
        FProject.reset();
        qv::freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

public:
    qv::TOperationHistory& history() { return FProject->getOperationHistory(); }
    const std::string& layerId() { return FProject->getActiveLayerId(); }
    // Dereferences without checks, so the plane must exist on the active layer and index must name
    // an existing frame.
    qv::TFrame& frame(qv::TFrameContainerType plane, int32_t index) {
        return *FProject->getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(plane, index);
    }
    // Reads the whole frame, 23 times 17 = 391 bytes, into a fresh buffer; tests compare two such
    // snapshots to check undo and redo.
    TBytes pixels(qv::TFrameContainerType plane, int32_t index) {
        TBytes bytes(size_t(kWidth * kHeight));
        frame(plane, index).getPixels(0, 0, bytes.data(), kWidth * kHeight);
        return bytes;
    }
    // Random bytes over the area, each different from the one before.
    void paint(qv::TFrameContainerType plane, int32_t index, const qv::TRectangle& area) {
        // Adding 1 to 255 modulo 256 never gives the old value back, so every pixel in the area
        // changes; for example, old 250 plus step 10 wraps to 4.
        std::uniform_int_distribution<int> step(1, 255);
        // The loops cover the area as given, with no clipping to the frame.
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                frame(plane, index)
                    .setPixel(x, y, uint8_t(frame(plane, index).getPixel(x, y) + step(FRandom)));
    }
    // Returns copies in logged order, so a test can index the first event of a kind.
    std::vector<TLoggedEvent> eventsOf(TLoggedEvent::TKind kind) const {
        std::vector<TLoggedEvent> result;
        for (const TLoggedEvent& event : FEvents)
            if (event.kind == kind) result.push_back(event);
        return result;
    }

    // The whole canvas, 23 by 17, which is also the expected union of strokes that reach opposite
    // corners.
    static inline const qv::TRectangle kWhole = qv::TRectangle::fromValues(kWidth, kHeight);

    std::unique_ptr<qv::TProject> FProject;
    std::vector<TLoggedEvent> FEvents;
    // A fixed seed keeps the painted values the same on every run, so a failing test repeats
    // exactly.
    std::mt19937 FRandom{20261213};
};

} // namespace qvtest

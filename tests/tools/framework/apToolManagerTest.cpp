/*
 * Checks the tool manager's switching order by having fake tools log every prepare, stop and
 * finish call the manager makes, adding each tool event the app event queue delivers to the same
 * log, and comparing the log with expected sequences. The fixture builds the manager over six
 * fakes, keeps raw pointers to them, and gives each fake a pointer back to the manager so a
 * stopping tool records which tool is pending. Tests cover plain switches, failed prepares with
 * their fallback to the continuous tool, temporary tools, event coalescing in the queue, and,
 * through a test driver with a project, cursor routing, the brush preview and stereo-drawing
 * shortcuts.
 */
#include "tools/framework/apToolManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElement.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apSharedCanvasElements.h"
#include "document/layers/laProjectOverlay.h"
#include "document/layers/laProjectOverlays.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "support/qvTestCanvasView.h"
#include "support/qvToolTestDriver.h"
#include "tools/framework/apCanvasTool.h"
#include "tools/framework/apToolEvents.h"

namespace qvtest_tool_manager {

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

constexpr TToolIdentifier kContinuous = TToolIdentifier::tlPaintContinuous;
constexpr TToolIdentifier kLine = TToolIdentifier::tlline;
constexpr TToolIdentifier kCrop = TToolIdentifier::tlCrop;
constexpr TToolIdentifier kFill = TToolIdentifier::tlfloodfill;
constexpr TToolIdentifier kPipette = TToolIdentifier::tlPipette;
constexpr TToolIdentifier kMover = TToolIdentifier::tlMoveCanvas;

// Maps identifiers to short log labels; any other identifier gets "tool" plus its numeric value,
// so an identifier whose value is 12 logs as "tool12" and entries for different tools stay
// distinct.
std::string name(TToolIdentifier id) {
    switch (id) {
    case kContinuous:
        return "continuous";
    case kLine:
        return "line";
    case kCrop:
        return "crop";
    case kFill:
        return "fill";
    case kPipette:
        return "pipette";
    case kMover:
        return "mover";
    default:
        return "tool" + std::to_string(int(id));
    }
}

// A tool that writes every call the manager makes on it into a shared log.
class TFakeTool : public TCanvasTool {
public:
    // One flag drives both isBrushDrawTool and isDrawTool, so a fake is either both kinds of tool
    // or neither.
    TFakeTool(TToolIdentifier id, std::vector<std::string>& log, bool brushDrawTool = false)
        : FId(id), FLog(log), FBrushDrawTool(brushDrawTool) {}

    // The value prepare reports; tests set it to false to make a switch fail and drive the manager
    // into its fallback path.
    bool prepares = true;
    // The manager whose switch the tool reports in stop.
    const TToolManager* manager = nullptr;

    TToolIdentifier getId() const override { return FId; }
    bool isBrushDrawTool() const override { return FBrushDrawTool; }
    bool isDrawTool() const override { return FBrushDrawTool; }
    // Logs first, runs the base prepare, then returns prepares, so a tool that fails still appears
    // once as prepared in the log.
    bool prepare() override {
        FLog.push_back(name(FId) + ":prepare");
        TCanvasTool::prepare();
        return prepares;
    }
    // Encodes toolSwitch as stop1 or stop0 and appends ">next" only while the manager has a tool
    // pending, so switching from continuous to crop logs "continuous:stop1>crop", while a stop
    // with nothing pending has no suffix.
    void stop(bool toolSwitch) override {
        std::string next;
        if (manager != nullptr && manager->getToolToActivate() != TToolIdentifier::tlUndefined)
            next = ">" + name(manager->getToolToActivate());
        FLog.push_back(name(FId) + (toolSwitch ? ":stop1" : ":stop0") + next);
    }
    void finish() override { FLog.push_back(name(FId) + ":finish"); }

private:
    TToolIdentifier FId;
    std::vector<std::string>& FLog;
    bool FBrushDrawTool;
};

// The process-wide event queue and tool manager over fake tools; every tool
// event is written into the log as "event:<tool>".
class TToolManagerTest : public ::testing::Test {
protected:
    // Shared by all fakes and the event handler, so tool calls and announcements land in one list
    // in the order they happened.
    std::vector<std::string> log;
    TFakeTool* continuous = nullptr;
    TFakeTool* line = nullptr;
    TFakeTool* crop = nullptr;
    TFakeTool* fill = nullptr;
    TFakeTool* pipette = nullptr;
    TFakeTool* mover = nullptr;
    // Element sets of the delivered tool events, in delivery order, for tests that check what an
    // announcement carried.
    std::vector<TToolEventElementsSet> eventElements;

    // The queue is created before the handler is added, and the handler before the manager exists,
    // so no event from construction can be missed.
    void SetUp() override {
        createAppEventQueue();
        // The filter only accepts TToolEvent through dynamic_cast, which is what makes the
        // static_cast in the handler below valid.
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent& event) { return dynamic_cast<const TToolEvent*>(&event) != nullptr; },
            [this](TAppEvent& event) {
                const auto& toolEvent = static_cast<const TToolEvent&>(event);
                log.push_back("event:" + name(toolEvent.getToolIdentifier()));
                eventElements.push_back(toolEvent.getElements());
            }));
        std::vector<std::unique_ptr<TCanvasTool>> tools;
        // Keeps the raw pointer before ownership moves into tools, so the test still reaches each
        // fake once the manager owns it.
        const auto make = [&](TToolIdentifier id, bool brush) {
            auto tool = std::make_unique<TFakeTool>(id, log, brush);
            TFakeTool* raw = tool.get();
            tools.push_back(std::move(tool));
            return raw;
        };
        // Line is registered first and continuous third, yet the first test shows the manager
        // starting with the continuous tool, so the start tool is not simply the first one
        // registered.
        line = make(kLine, true);
        crop = make(kCrop, false);
        continuous = make(kContinuous, true);
        fill = make(kFill, false);
        pipette = make(kPipette, false);
        mover = make(kMover, false);
        FManager = std::make_unique<TToolManager>(std::move(tools));
        // Set only after construction; until then a stop logs no ">next" suffix because the fake
        // has no manager to ask.
        for (TFakeTool* tool : {line, crop, continuous, fill, pipette, mover})
            tool->manager = FManager.get();
    }

    // The manager is destroyed before the queue is freed, so the queue still exists while the
    // manager goes away.
    void TearDown() override {
        FManager.reset();
        freeAppEventQueue();
    }

    TToolManager& manager() { return *FManager; }
    // Hands back the log so far and empties it, so each expectation sees only the calls made since
    // the previous take.
    std::vector<std::string> take() { return std::exchange(log, {}); }

private:
    std::unique_ptr<TToolManager> FManager;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(TToolManagerTest, startsWithTheContinuousToolWithoutPreparingOrAnnouncing) {
    // Previous and last brush-drawing tool start as the continuous tool rather than null.
    EXPECT_EQ(manager().getActiveTool(false), continuous);
    EXPECT_EQ(manager().getPreviousTool(), continuous);
    EXPECT_EQ(manager().getLastBrushDrawTool(), continuous);
    EXPECT_TRUE(continuous->getActive());
    EXPECT_FALSE(manager().isTemporaryToolActive());
    EXPECT_EQ(manager().getToolToActivate(), TToolIdentifier::tlUndefined);
    EXPECT_TRUE(take().empty());
}

// An identifier with no registered tool is ignored by both findTool and setToolShortCut; only the
// registered crop tool keeps a shortcut.
TEST_F(TToolManagerTest, findsToolsAndStoresShortcuts) {
    EXPECT_EQ(manager().findTool(kCrop), crop);
    EXPECT_EQ(manager().findTool(TToolIdentifier::tlSpray), nullptr);
    manager().setToolShortCut(kCrop, TShortCut('C'));
    manager().setToolShortCut(TToolIdentifier::tlSpray, TShortCut('S'));
    EXPECT_EQ(crop->getShortCut(), TShortCut('C'));
}

TEST_F(TToolManagerTest, switchingStopsTheOldToolPreparesTheNewOneAndAnnouncesIt) {
    // The order is: old tool stops as a switch while crop is pending, crop prepares, then one
    // event with only teToolChanged; the pending identifier is cleared afterwards.
    manager().setActiveTool(kCrop);
    // The old tool sees which tool comes next while it stops.
    EXPECT_EQ(take(), (Log{"continuous:stop1>crop", "crop:prepare", "event:crop"}));
    ASSERT_EQ(eventElements.size(), 1u);
    EXPECT_EQ(eventElements[0], TToolEventElementsSet{TToolEventElements::teToolChanged});
    EXPECT_EQ(manager().getActiveTool(true), crop);
    EXPECT_EQ(manager().getPreviousTool(), continuous);
    EXPECT_TRUE(crop->getActive());
    EXPECT_FALSE(continuous->getActive());
    EXPECT_EQ(manager().getToolToActivate(), TToolIdentifier::tlUndefined);
    // Only brush-drawing tools become the last brush-drawing tool.
    EXPECT_EQ(manager().getLastBrushDrawTool(), continuous);
    manager().setActiveTool(kLine);
    EXPECT_EQ(manager().getLastBrushDrawTool(), line);
    EXPECT_EQ(manager().getPreviousTool(), crop);
}

TEST_F(TToolManagerTest, selectingTheActiveToolAgainPreparesItAgainWithoutAnEvent) {
    manager().setActiveTool(kCrop);
    take();
    // Reselecting stops the tool with toolSwitch false and prepares it again, but posts no event
    // and leaves the previous tool unchanged.
    manager().setActiveTool(kCrop);
    EXPECT_EQ(take(), (Log{"crop:stop0", "crop:prepare"}));
    EXPECT_EQ(manager().getPreviousTool(), continuous);
}

TEST_F(TToolManagerTest, anIdentifierWithoutAToolChangesNothing) {
    manager().setTemporaryTool(kPipette, nullptr, false);
    take();
    // An unknown identifier neither releases the held temporary tool nor stops, prepares or
    // announces anything.
    manager().setActiveTool(TToolIdentifier::tlSpray);
    manager().setTemporaryTool(TToolIdentifier::tlSpray, nullptr, true);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(manager().getActiveTool(false), pipette);
}

// ---------------------------------------------------------------------------
// Failing prepare

TEST_F(TToolManagerTest, aToolThatCannotBePreparedHandsBackToTheToolBefore) {
    manager().setActiveTool(kCrop);
    take();
    fill->prepares = false;
    // Trace: crop stops toward fill, fill's prepare returns false, fill stops with crop pending,
    // crop is prepared again and the only event announces crop, never fill.
    manager().setActiveTool(kFill);
    EXPECT_EQ(take(),
              (Log{"crop:stop1>fill", "fill:prepare", "fill:stop1>crop", "crop:prepare", "event:crop"}));
    EXPECT_EQ(manager().getActiveTool(false), crop);
    EXPECT_TRUE(crop->getActive());
    EXPECT_FALSE(fill->getActive());
    // The switch did not happen: the previous tool is the one before it.
    EXPECT_EQ(manager().getPreviousTool(), continuous);
}

TEST_F(TToolManagerTest, twoFailingToolsDoNotHandOverToEachOtherInTurn) {
    struct TCase {
        const char* title;
        bool cropPrepares;
        bool continuousPrepares;
        Log expected;
        TToolIdentifier endsWith;
    };
    // Both cases give the same log: once crop fails as well the manager moves to the continuous
    // tool and accepts it even when its prepare fails, so no tool is asked twice and the switch
    // cannot loop.
    const TCase cases[] = {
        {"the tool before fails too: the continuous tool takes over",
         false,
         true,
         {"crop:stop1>fill", "fill:prepare", "fill:stop1>crop", "crop:prepare", "crop:stop1>continuous",
          "continuous:prepare", "event:continuous"},
         kContinuous},
        {"all fail: the switch ends with the continuous tool, each asked once",
         false,
         false,
         {"crop:stop1>fill", "fill:prepare", "fill:stop1>crop", "crop:prepare", "crop:stop1>continuous",
          "continuous:prepare", "event:continuous"},
         kContinuous},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh manager for each case.
        TearDown();
        // The members now point at new fakes, so the prepares flags below must be set after SetUp;
        // the fixture's own TearDown still runs once after the test.
        SetUp();
        manager().setActiveTool(kCrop);
        take();
        crop->prepares = c.cropPrepares;
        continuous->prepares = c.continuousPrepares;
        fill->prepares = false;
        manager().setActiveTool(kFill);
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(manager().getActiveTool(false)->getId(), c.endsWith);
        // The tool that was active before the switch is the previous tool.
        EXPECT_EQ(manager().getPreviousTool(), crop);
        // A failed tool never counts as the last brush-drawing tool.
        EXPECT_EQ(manager().getLastBrushDrawTool(), continuous);
    }
}

TEST_F(TToolManagerTest, aFailingBrushToolFallsBackToTheContinuousToolItReplaced) {
    line->prepares = false;
    // Here the tool before the switch is the continuous tool, so falling back to it and falling
    // back to the continuous tool coincide, and each tool is prepared once.
    manager().setActiveTool(kLine);
    EXPECT_EQ(take(), (Log{"continuous:stop1>line", "line:prepare", "line:stop1>continuous",
                           "continuous:prepare", "event:continuous"}));
    EXPECT_EQ(manager().getLastBrushDrawTool(), continuous);
}

TEST_F(TToolManagerTest, reprepareFallsBackToTheContinuousToolOnce) {
    manager().setActiveTool(kCrop);
    take();
    crop->prepares = false;
    // Reprepare asks the active tool to prepare without stopping it first; on failure it stops
    // crop as a switch toward the continuous tool and announces that one.
    manager().reprepareActiveTool();
    EXPECT_EQ(take(),
              (Log{"crop:prepare", "crop:stop1>continuous", "continuous:prepare", "event:continuous"}));

    // The continuous tool itself failing ends after it was armed again once.
    continuous->prepares = false;
    manager().reprepareActiveTool();
    // The continuous tool is stopped without a switch and prepared a second time; its second
    // failure is not acted on and it stays active.
    EXPECT_EQ(take(), (Log{"continuous:prepare", "continuous:stop0", "continuous:prepare"}));
    EXPECT_EQ(manager().getActiveTool(false), continuous);
}

// ---------------------------------------------------------------------------
// Previous and last brush-drawing tool

TEST_F(TToolManagerTest, goesBackToThePreviousAndTheLastBrushDrawingTool) {
    manager().setActiveTool(kLine);
    manager().setActiveTool(kCrop);
    take();
    // Going back swaps the pair: line becomes active again and crop becomes the previous tool.
    manager().gotoPreviousTool();
    EXPECT_EQ(manager().getActiveTool(false), line);
    EXPECT_EQ(manager().getPreviousTool(), crop);

    // Nothing while a brush-drawing tool is in use.
    take();
    manager().gotoLastBrushDrawTool(true);
    EXPECT_TRUE(take().empty());

    manager().setActiveTool(kFill);
    // With false the manager returns to line, the last brush-drawing tool.
    manager().gotoLastBrushDrawTool(false);
    EXPECT_EQ(manager().getActiveTool(false), line);
    manager().setActiveTool(kFill);
    // With true it goes to the continuous tool instead, although line is still the last
    // brush-drawing tool.
    manager().gotoLastBrushDrawTool(true);
    EXPECT_EQ(manager().getActiveTool(false), continuous);
}

// ---------------------------------------------------------------------------
// Temporary tools

TEST_F(TToolManagerTest, aTemporaryToolStandsInAndTheActiveToolReturns) {
    manager().setActiveTool(kCrop);
    take();
    // With true the active tool is stopped without a switch yet stays marked active;
    // getActiveTool(false) gives the temporary tool and getActiveTool(true) the held active one.
    manager().setTemporaryTool(kPipette, nullptr, true);
    EXPECT_EQ(take(), (Log{"crop:stop0", "pipette:prepare", "event:pipette"}));
    EXPECT_TRUE(manager().isTemporaryToolActive());
    EXPECT_EQ(manager().getActiveTool(false), pipette);
    EXPECT_EQ(manager().getActiveTool(true), crop);
    EXPECT_TRUE(crop->getActive());

    manager().releaseTemporaryTool();
    // The stopped tool is prepared again.
    EXPECT_EQ(take(), (Log{"pipette:stop0", "crop:prepare", "event:crop"}));
    EXPECT_EQ(manager().getActiveTool(false), crop);
    EXPECT_FALSE(manager().isTemporaryToolActive());

    // Without stopping, the active tool is only deactivated and comes back as it was.
    manager().setTemporaryTool(kMover, nullptr, false);
    EXPECT_FALSE(crop->getActive());
    EXPECT_EQ(take(), (Log{"mover:prepare", "event:mover"}));
    manager().releaseTemporaryTool();
    EXPECT_TRUE(crop->getActive());
    // No crop:prepare here, since crop was never stopped; only the release event is posted.
    EXPECT_EQ(take(), (Log{"mover:stop0", "event:crop"}));

    // Releasing without a temporary tool does nothing; temporary tools never
    // become the previous tool.
    manager().releaseTemporaryTool();
    EXPECT_TRUE(take().empty());
    // The previous tool is still the continuous tool that crop replaced at the start of the test.
    EXPECT_EQ(manager().getPreviousTool(), continuous);
}

TEST_F(TToolManagerTest, aNewTemporaryToolReleasesTheOldOneFirst) {
    manager().setTemporaryTool(kPipette, nullptr, true);
    take();
    // The old temporary tool is released completely, including preparing and announcing the
    // continuous tool again, before the new one is prepared; mover is set with false, so
    // continuous is not stopped again.
    manager().setTemporaryTool(kMover, nullptr, false);
    EXPECT_EQ(take(), (Log{"pipette:stop0", "continuous:prepare", "event:continuous", "mover:prepare",
                           "event:mover"}));
    EXPECT_EQ(manager().getTemporaryTool(), mover);
}

TEST_F(TToolManagerTest, switchingWhileATemporaryToolIsHeldReleasesItFirst) {
    manager().setTemporaryTool(kPipette, nullptr, true);
    take();
    // The release runs in full first, then the ordinary switch stops continuous toward crop, so
    // the temporary tool never becomes the previous tool.
    manager().setActiveTool(kCrop);
    EXPECT_EQ(take(), (Log{"pipette:stop0", "continuous:prepare", "event:continuous", "continuous:stop1>crop",
                           "crop:prepare", "event:crop"}));
    EXPECT_EQ(manager().getPreviousTool(), continuous);
    EXPECT_FALSE(manager().isTemporaryToolActive());
}

TEST_F(TToolManagerTest, finishingWhileATemporaryToolIsHeldOnlyReleasesIt) {
    manager().setTemporaryTool(kPipette, nullptr, false);
    take();
    // Finish only releases the temporary tool; pipette was set with false, so continuous is
    // announced without being prepared, and the next call finishes it.
    manager().finishActiveTool();
    EXPECT_EQ(take(), (Log{"pipette:stop0", "event:continuous"}));
    manager().finishActiveTool();
    EXPECT_EQ(take(), (Log{"continuous:finish"}));
}

TEST_F(TToolManagerTest, stoppingReleasesTheTemporaryToolAndStopsTheActiveOneAsASwitch) {
    manager().setTemporaryTool(kPipette, nullptr, false);
    take();
    // After the release continuous stops as a switch but logs no ">next", since no tool is
    // pending.
    manager().stopActiveTool();
    EXPECT_EQ(take(), (Log{"pipette:stop0", "event:continuous", "continuous:stop1"}));
}

TEST_F(TToolManagerTest, theCapturedViewIsReleasedForTheTemporaryToolAndCapturedAgain) {
    qvtest::TTestCanvasView view;
    view.captured = true;
    // Setting a temporary tool with a view drops that view's capture and releasing restores it,
    // but only if the view was captured when the temporary tool was set.
    manager().setTemporaryTool(kMover, &view, false);
    EXPECT_FALSE(view.captured);
    manager().releaseTemporaryTool();
    EXPECT_TRUE(view.captured);

    // A view that had no capture gets none.
    view.captured = false;
    manager().setTemporaryTool(kMover, &view, false);
    manager().releaseTemporaryTool();
    EXPECT_FALSE(view.captured);
}

TEST_F(TToolManagerTest, unregisteringAToolForgetsItEverywhere) {
    std::vector<std::string> otherLog;
    // This tool is owned by the test and logs into its own list, so none of its calls reach the
    // fixture log.
    TFakeTool outside(TToolIdentifier::tlSpray, otherLog, true);
    manager().registerTool(&outside);
    EXPECT_EQ(manager().findTool(TToolIdentifier::tlSpray), &outside);
    // Spray, crop, spray makes crop the previous tool and spray both the active and the last
    // brush-drawing tool.
    manager().setActiveTool(TToolIdentifier::tlSpray);
    manager().setActiveTool(kCrop);
    manager().setActiveTool(TToolIdentifier::tlSpray);
    ASSERT_EQ(manager().getLastBrushDrawTool(), &outside);
    // Every place that held spray is cleared to null, while the previous tool crop stays.
    manager().unregisterTool(&outside);
    EXPECT_EQ(manager().findTool(TToolIdentifier::tlSpray), nullptr);
    EXPECT_EQ(manager().getActiveTool(false), nullptr);
    EXPECT_EQ(manager().getLastBrushDrawTool(), nullptr);
    EXPECT_EQ(manager().getPreviousTool(), crop);
}

// ---------------------------------------------------------------------------
// Tool events

TEST(TToolEvent, aNewerEventDismissesQueuedOnesItCovers) {
    using E = TToolEventElements;
    struct TCase {
        TToolEventElementsSet newer;
        TToolEventElementsSet queued;
        bool dismisses;
    };
    // The cases show a newer event dismissing a queued one when its elements include all of the
    // queued event's elements: a superset or an equal set dismisses, a subset or a disjoint set
    // does not.
    const TCase cases[] = {
        {{E::teToolChanged, E::teToolSettingsRequested}, {E::teToolChanged}, true},
        {{E::teToolChanged}, {E::teToolChanged, E::teToolSettingsRequested}, false},
        {{E::teToolChanged}, {E::teToolChanged}, true},
        {{E::teToolChanged}, {E::teSymmetrySettingsRequested}, false},
    };
    for (const TCase& c : cases) {
        // The identifiers are not compared.
        const TToolEvent newer(c.newer, TToolIdentifier::tlCrop);
        const TToolEvent queued(c.queued, TToolIdentifier::tlPipette);
        EXPECT_EQ(newer.canDismiss(queued), c.dismisses);
    }
    // An event of another type is not dismissed, and the one-argument constructor leaves the
    // identifier undefined.
    EXPECT_FALSE(TToolEvent({E::teToolChanged}).canDismiss(TUiUpdateEvent(TUiUpdateElementsSet{})));
    EXPECT_EQ(TToolEvent({E::teToolChanged}).getToolIdentifier(), TToolIdentifier::tlUndefined);
}

TEST(TToolEvent, theQueueKeepsOnlyTheCoveringEvent) {
    // Runs without the fixture, so it creates and frees its own queue.
    createAppEventQueue();
    using E = TToolEventElements;
    getAppEventQueue()->enqueue(std::make_unique<TToolEvent>(TToolEventElementsSet{E::teToolChanged}));
    getAppEventQueue()->enqueue(
        std::make_unique<TToolEvent>(TToolEventElementsSet{E::teToolChanged, E::teToolSettingsRequested}));
    // The second event covers the first, which is dropped; the third only has teToolChanged,
    // cannot cover the queued two-element event, and is kept beside it.
    EXPECT_EQ(getAppEventQueue()->queuedEventCount(), 1);
    getAppEventQueue()->enqueue(std::make_unique<TToolEvent>(TToolEventElementsSet{E::teToolChanged}));
    EXPECT_EQ(getAppEventQueue()->queuedEventCount(), 2);
    freeAppEventQueue();
}

// ---------------------------------------------------------------------------
// With a project: the temporary interoperator element and the brush preview

namespace {

// Logs cursor start and end so the project tests can tell which tool received a click.
class TDriverTool : public TCanvasTool {
public:
    explicit TDriverTool(TToolIdentifier id) : FId(id) {}
    TToolIdentifier getId() const override { return FId; }
    std::vector<std::string> log;
    void cursorStartDraw(TCursorDrawAction, const TFloatPoint&) override { log.push_back("start"); }
    void cursorEndDraw(const TFloatPoint&) override { log.push_back("end"); }

private:
    TToolIdentifier FId;
};

} // namespace

TEST(TToolManagerWithProject, theTemporaryToolGetsTheCursorThroughItsOwnElementWhileItIsSet) {
    TToolTestDriver driver;
    TDriverTool& active = driver.addTool(std::make_unique<TDriverTool>(kCrop));
    TDriverTool& temporary = driver.addTool(std::make_unique<TDriverTool>(kPipette));
    driver.select(kCrop);
    TCanvasElement* element =
        driver.project().getCanvasElementStack()->findElement(cCanvasElementTemporaryToolInteroperator);
    ASSERT_NE(element, nullptr);
    // The temporary interoperator element stays disabled while only an active tool is selected.
    EXPECT_FALSE(element->getEnabled());

    driver.toolManager().setTemporaryTool(kPipette, &driver.view(), false);
    EXPECT_TRUE(element->getEnabled());
    driver.click(TFloatPoint::from(3, 3));
    // While the temporary tool is set, a click reaches it through its element, not the active
    // tool.
    EXPECT_EQ(temporary.log, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(active.log.empty());

    driver.toolManager().releaseTemporaryTool();
    EXPECT_FALSE(element->getEnabled());
    // Releasing disables the element and leaves no capturing element, so the next click goes to
    // the active tool and the temporary log stays at two entries.
    EXPECT_EQ(driver.project().getCanvasElementStack()->getCapturingElement(), nullptr);
    driver.click(TFloatPoint::from(3, 3));
    EXPECT_EQ(active.log, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(temporary.log.size(), 2u);
}

TEST(TToolManagerWithProject, theBrushPreviewIsPutAsideForTheTemporaryTool) {
    TToolTestDriver driver;
    driver.addTool(std::make_unique<TDriverTool>(kCrop));
    TDriverTool& mover = driver.addTool(std::make_unique<TDriverTool>(kMover));
    driver.select(kCrop);
    TProjectOverlay* preview = driver.project().getLayerStack().getOverlays().find(kBrushPreviewOverlayId);
    ASSERT_NE(preview, nullptr);

    // The preview is shown through the mover tool so it is visible before the temporary tool is
    // set.
    mover.showBrushPreview(TFloatPoint::from(4, 4));
    ASSERT_TRUE(preview->isVisible());
    driver.toolManager().setTemporaryTool(kMover, nullptr, false);
    EXPECT_FALSE(preview->isVisible());
    driver.toolManager().releaseTemporaryTool();
    EXPECT_TRUE(preview->isVisible());

    // A hidden preview stays hidden.
    mover.hideBrushPreview();
    driver.toolManager().setTemporaryTool(kMover, nullptr, false);
    driver.toolManager().releaseTemporaryTool();
    EXPECT_FALSE(preview->isVisible());
}

namespace {

// Stands in for the stereo processor, which only the factories below look at.
int gStereoPartStandIn = 0;
// Read by the isStereoDrawingEnabled factory below, so the test can switch stereo drawing on and
// off.
bool gStereoOn = false;

// The no-op deleter means releasing the part frees nothing, so the global int is never deleted.
TProjectPartPtr<TStereoDrawProcessor> createStereoStandIn(TProject&) {
    return TProjectPartPtr<TStereoDrawProcessor>(reinterpret_cast<TStereoDrawProcessor*>(&gStereoPartStandIn),
                                                 [](TStereoDrawProcessor*) {});
}

class TStereoDrawTool : public TDriverTool {
public:
    using TDriverTool::TDriverTool;
    // Lets the test turn isDrawTool off to show that only drawing tools claim stereo shortcuts.
    bool drawTool = true;
    bool isDrawTool() const override { return drawTool; }
};

} // namespace

TEST(TToolManagerWithProject, stereoDrawingKeepsKeysThatShareItsModifiers) {
    // The factories are restored after the inner scope, so the driver and both projects are
    // destroyed while the replaced factories are still installed.
    const TProjectPartFactories savedFactories = getProjectPartFactories();
    TProjectPartFactories factories = savedFactories;
    factories.createStereoDrawProcessor = &createStereoStandIn;
    factories.isStereoDrawingEnabled = [](const TStereoDrawProcessor&) { return gStereoOn; };
    setProjectPartFactories(factories);
    {
        TToolTestDriver driver;
        TProject stereoProject;
        // The project is built after the factories are replaced, so it gets a processor through
        // createStereoStandIn.
        setCurrentProject(&stereoProject);
        TStereoDrawTool& tool = driver.addTool(std::make_unique<TStereoDrawTool>(kLine));
        driver.select(kLine);
        TToolManager& manager = driver.toolManager();
        const TShortCut altP = TShortCut('P' | scAlt);

        // Without the shortcut sets nothing is claimed.
        gStereoOn = true;
        EXPECT_FALSE(manager.isShortCutUsedByCurrentToolForStereoDrawing(altP));

        createShortcutSets();
        TMenu menu;
        menu.getItems().add("shortCutStereoDrawDeltaPlus", "Delta plus", TShortCut('W' | scAlt));
        activeShortcuts().loadFromMenu(menu);
        // Alt+W from the menu is the stereo shortcut; Alt+P and Ctrl+Alt+Q are claimed and Ctrl+P
        // and plain P are not, so the match depends on the Alt modifier, not on the key.
        EXPECT_TRUE(manager.isShortCutUsedByCurrentToolForStereoDrawing(altP));
        EXPECT_TRUE(manager.isShortCutUsedByCurrentToolForStereoDrawing(TShortCut('Q' | scAlt | scCtrl)));
        EXPECT_FALSE(manager.isShortCutUsedByCurrentToolForStereoDrawing(TShortCut('P' | scCtrl)));
        EXPECT_FALSE(manager.isShortCutUsedByCurrentToolForStereoDrawing(TShortCut('P')));
        tool.drawTool = false;
        // Stereo drawing on and the shortcut sets loaded are not enough: the active tool must also
        // be a drawing tool.
        EXPECT_FALSE(manager.isShortCutUsedByCurrentToolForStereoDrawing(altP));
        tool.drawTool = true;
        gStereoOn = false;
        EXPECT_FALSE(manager.isShortCutUsedByCurrentToolForStereoDrawing(altP));
        freeShortcutSets();
        // Points the current project back at the driver's project before stereoProject, declared
        // later, is destroyed at the end of the scope.
        setCurrentProject(&driver.project());
    }
    setProjectPartFactories(savedFactories);
}

} // namespace qvtest_tool_manager

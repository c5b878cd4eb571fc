/*
 * Tests the four-point transformation handler through a tool test driver. Each case builds a
 * handler on the project's canvas element stack and feeds it hovers, presses, drags, double clicks
 * or shortcuts. It then checks the transformation's corners, reference point and dock, and the
 * handler's overlays, cursors, callbacks and events. The fixture records app events and
 * finalization callbacks in its fields, and the cases read them after each action. Some cases
 * record finished changes in the project's operation history to check undo and redo, and seeded
 * random runs cover drags and key actions in bulk.
 */
#include "tools/apFourPointTransformationHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apDefaultShortCuts.h"
#include "appframe/apKeyboardShortCuts.h"
#include "appframe/apMenuModel.h"
#include "canvas/apCanvasElementStack.h"
#include "canvas/apShapedCanvasOverlay.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "events/apAppEventQueue.h"
#include "platform/apKeyState.h"
#include "support/qvToolTestDriver.h"
#include "tools/apFourPointTransformationOperation.h"

using namespace qv;
using qvtest::TToolTestDriver;

namespace {

using THandle = TFourPointTransformation::THandleType;
using TDock = TFourPointTransformation::TReferencePointDock;
using TMode = TFourPointTransformationHandler::TMode;
using TOperation = TTransformationOperationTriggered::TOperation;

TFloatPoint fp(double x, double y) {
    return TFloatPoint::from(x, y);
}

// Compares each axis on its own, inclusive of the tolerance, not by distance, so (0, 0) and (1e-6,
// 1e-6) still match.
bool samePoint(const TFloatPoint& a, const TFloatPoint& b, double tolerance = 1e-6) {
    return std::fabs(a.Fx - b.Fx) <= tolerance && std::fabs(a.Fy - b.Fy) <= tolerance;
}

// Only the four corners are compared; edge centres, the reference point and its dock are ignored,
// so tests that care about the dock check it separately or use equals.
bool sameCorners(const TFourPointTransformation& a, const TFourPointTransformation& b,
                 double tolerance = 1e-6) {
    for (THandle corner :
         {THandle::hetTopLeft, THandle::hetTopRight, THandle::hetBottomRight, THandle::hetBottomLeft})
        if (!samePoint(a.getPosition(corner), b.getPosition(corner), tolerance)) return false;
    return true;
}

// Brace-initialised in field order shift, alt, ctrl, so {false, true, false} means Alt alone.
struct TModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// A handler on the canvas element stack of the driver's project: a 20 x 10
// object at (50, 50), its handles on the pixel middles 50.5 .. 69.5 and
// 50.5 .. 59.5, shown and enabled as its owners do. The view shows the
// project at scale 10, so tenths of a pixel reach the handler exactly.
class FourPointHandler : public ::testing::Test {
protected:
    // Shortcut sets are created and filled from the default main menu before any command is looked
    // up by name. The added event handler's predicate accepts every app event and passes it to
    // record.
    void SetUp() override {
        createShortcutSets();
        std::unique_ptr<TMenu> menu = createDefaultMainMenu();
        activeShortcuts().loadFromMenu(*menu);
        FDriver = std::make_unique<TToolTestDriver>(200, 120);
        getAppEventQueue()->addHandler(std::make_unique<TEmbeddedAppEventHandler>(
            [](const TAppEvent&) { return true; }, [this](TAppEvent& event) { record(event); }));
    }
    // Reverses SetUp: the handler is released while the driver's project and its stack still
    // exist, and the shortcut sets go last.
    void TearDown() override {
        FHandler.reset();
        FDriver.reset();
        freeShortcutSets();
    }

    // Each transformation-changed event must name the handler under test. Triggered operations are
    // kept in arrival order so a whole sequence can be compared.
    void record(TAppEvent& event) {
        if (auto* changed = dynamic_cast<TTransformationChanged*>(&event)) {
            EXPECT_EQ(changed->FFourPointTransformationHandler, FHandler.get());
            ++FChangedEvents;
        }
        if (auto* triggered = dynamic_cast<TTransformationOperationTriggered*>(&event))
            FTriggered.push_back(triggered->FOperation);
    }

    // Replaces any earlier handler. The fractional origin 50.7, 50.2 still puts the top-left
    // handle on 50.5, 50.5, as the first test checks, so the origin is truncated to pixel (50, 50)
    // before pixel middles are taken.
    TFourPointTransformationHandler& makeHandler(TMode mode) {
        FHandler = std::make_unique<TFourPointTransformationHandler>(mode);
        FHandler->setup(stack(), fp(50.7, 50.2), TPoint{20, 10}, TPoint{20, 10});
        FHandler->refresh();
        FHandler->showCanvasElements();
        FHandler->enableElements();
        // Counts finished changes and copies the state from before each one; the undo tests
        // replace this callback with one that appends to the history.
        FHandler->onTansformationChangeFinalized = [this](TFourPointTransformation& previous) {
            ++FFinalized;
            FFinalizedFrom.assign(previous);
        };
        return *FHandler;
    }

    TCanvasElementStack& stack() { return *FDriver->project().getCanvasElementStack(); }
    TFourPointTransformation& current() { return FHandler->getTransformation(); }

    // vk::Menu is the key that stands for Alt here. Every call sets all three keys, so passing {}
    // releases all of them.
    void hold(TModifiers keys) {
        FDriver->keys().setKeyDown(vk::Shift, keys.shift);
        FDriver->keys().setKeyDown(vk::Menu, keys.alt);
        FDriver->keys().setKeyDown(vk::Control, keys.ctrl);
    }
    // Hovers at the start, then presses, moves through the path and releases at its end.
    void drag(const std::vector<TFloatPoint>& path, TModifiers keys = {}) {
        // Keys go down before the hover, so the first move already sees them; the cursor on hover
        // depends on the modifiers. They are released only after the release event.
        hold(keys);
        FDriver->move(path.front());
        FDriver->drag(path);
        hold({});
    }
    // The key and modifiers of a named command's shortcut.
    bool pressShortcut(const char* name) {
        // An index below zero or an empty shortcut means the name is unknown or unbound; that
        // fails the test, though the press is still sent.
        const TKeyboardShortcut entry = activeShortcuts().findByName(name);
        EXPECT_GE(entry.index, 0) << name;
        EXPECT_NE(entry.shortCut, 0) << name;
        // The modifier bits of the shortcut become a shift state and its low byte is the key code.
        // Both press and release are sent, but only the press's answer is returned.
        TShiftState shift;
        if (entry.shortCut & scShift) shift.include(TShiftStateItem::ssShift);
        if (entry.shortCut & scCtrl) shift.include(TShiftStateItem::ssCtrl);
        if (entry.shortCut & scAlt) shift.include(TShiftStateItem::ssAlt);
        const bool used = FHandler->processKeyToggle(uint16_t(entry.shortCut & 0xFF), shift, true);
        FHandler->processKeyToggle(uint16_t(entry.shortCut & 0xFF), shift, false);
        return used;
    }

    std::unique_ptr<TToolTestDriver> FDriver;
    std::unique_ptr<TFourPointTransformationHandler> FHandler;
    int FChangedEvents = 0;
    int FFinalized = 0;
    TFourPointTransformation FFinalizedFrom;
    std::vector<TOperation> FTriggered;
};

// Per mode, the handles it should show. Rotate-only shows only the reference point handle, and
// skew-only shows only the four edge centres.
TEST_F(FourPointHandler, elementsOfEachModeWithTheirIdsAndZOrders) {
    const struct {
        TMode mode;
        std::vector<THandle> handles;
    } modes[] = {
        {TMode::fptmFree,
         {THandle::hetTopLeft, THandle::hetTopCenter, THandle::hetTopRight, THandle::hetRightCenter,
          THandle::hetBottomRight, THandle::hetBottomCenter, THandle::hetBottomLeft, THandle::hetLeftCenter,
          THandle::hetReferencePoint}},
        {TMode::fptmRotateOnly, {THandle::hetReferencePoint}},
        {TMode::fptmSkewOnly,
         {THandle::hetTopCenter, THandle::hetRightCenter, THandle::hetBottomCenter, THandle::hetLeftCenter}},
        {TMode::fptmResizeOnly,
         {THandle::hetTopLeft, THandle::hetTopCenter, THandle::hetTopRight, THandle::hetRightCenter,
          THandle::hetBottomRight, THandle::hetBottomCenter, THandle::hetBottomLeft, THandle::hetLeftCenter}},
        {TMode::fptmOrthogonalResizeAndCenteredRotateOnly,
         {THandle::hetTopLeft, THandle::hetTopCenter, THandle::hetTopRight, THandle::hetRightCenter,
          THandle::hetBottomRight, THandle::hetBottomCenter, THandle::hetBottomLeft, THandle::hetLeftCenter}},
    };
    const int32_t before = stack().getElementCount();
    for (const auto& m : modes) {
        makeHandler(m.mode);
        // Besides the mode's handles there are five more elements: the four edge lines and the
        // interaction overlay checked below. Free mode gives 9 + 5 = 14.
        EXPECT_EQ(stack().getElementCount(), before + int32_t(m.handles.size()) + 5);
        for (THandle handle : m.handles) {
            const std::string id =
                std::string("DISTORTION_HANDLE-") + TFourPointTransformation::getHandleTypeName(handle);
            TCanvasElement* element = stack().findElement(id);
            ASSERT_NE(element, nullptr) << id;
            // The reference point handle sits at 20022 and every other handle at 20002 plus its
            // enum value, above the interaction overlay at 20001 and the edge lines at 20000.
            EXPECT_EQ(element->getZOrderPosition(),
                      handle == THandle::hetReferencePoint ? 20022 : 20002 + int(handle));
            EXPECT_TRUE(element->getVisible() && element->getEnabled() && element->getInteractive());
            EXPECT_FALSE(element->getAutoFree());
            auto* overlay = dynamic_cast<TTransformationHandleCanvasOverlay*>(element);
            ASSERT_NE(overlay, nullptr);
            // Each overlay sits at its handle's position in the transformation, in project
            // coordinates.
            EXPECT_TRUE(samePoint(overlay->getProjectPos(), current().getPosition(handle)));
        }
        TCanvasElement* interaction =
            stack().findElement("CANVAS_OVERLAY_FOUR_POINT_TRANSFORMATION_HANDLER_INTERACTION");
        ASSERT_NE(interaction, nullptr);
        EXPECT_EQ(interaction->getZOrderPosition(), 20001);
        // It covers the whole view.
        EXPECT_EQ(interaction->getCanvasArea(&FDriver->view()), FDriver->view().getVisibleCanvasArea());
        for (const char* id :
             {"CANVAS_OVERLAY_DISTORTION_TOP_EDGE", "CANVAS_OVERLAY_DISTORTION_RIGHT_EDGE",
              "CANVAS_OVERLAY_DISTORTION_BOTTOM_EDGE", "CANVAS_OVERLAY_DISTORTION_LEFT_EDGE"}) {
            TCanvasElement* line = stack().findElement(id);
            ASSERT_NE(line, nullptr) << id;
            EXPECT_EQ(line->getZOrderPosition(), 20000);
            EXPECT_FALSE(line->getInteractive());
        }
        // The handles sit on the middles of the corner pixels of the truncated position.
        EXPECT_TRUE(samePoint(current().getPosition(THandle::hetTopLeft), fp(50.5, 50.5)));
        // Bottom-right: 50 + 20 - 0.5 = 69.5 and 50 + 10 - 0.5 = 59.5.
        EXPECT_TRUE(samePoint(current().getPosition(THandle::hetBottomRight), fp(69.5, 59.5)));
        // tearDown must take away exactly what setup added and empty the transformation, so the
        // next mode starts from the same stack.
        FHandler->tearDown();
        EXPECT_EQ(stack().getElementCount(), before);
        EXPECT_TRUE(current().isEmpty());
    }
}

// A handler whose stack went first (its project was closed) tears down
// without touching the freed stack.
TEST(FourPointHandlerStack, tearDownAfterTheStackWent) {
    // A bare stack with no project or view. Setup in free mode adds 9 handles and 5 other
    // elements, hence 14.
    auto stack = std::make_unique<TCanvasElementStack>();
    TFourPointTransformationHandler handler(TMode::fptmFree);
    handler.setup(*stack, fp(1, 1), TPoint{4, 4}, TPoint{4, 4});
    EXPECT_EQ(stack->getElementCount(), 14);
    // Once the stack is destroyed, the handler's interaction element is expected to report no
    // stack.
    stack.reset();
    EXPECT_EQ(handler.getInteractionElement().getStack(), nullptr);
    handler.tearDown();
    // tearDown also clears the handler's stack pointer, so the next setup attaches to whatever
    // stack it is given.
    EXPECT_EQ(handler.getCanvasElementStack(), nullptr);
    // And set up again on a new one.
    TCanvasElementStack next;
    handler.setup(next, fp(1, 1), TPoint{4, 4}, TPoint{4, 4});
    EXPECT_EQ(next.getElementCount(), 14);
    handler.tearDown();
    // The 14 elements were the new stack's only ones, so a normal tearDown leaves it empty.
    EXPECT_EQ(next.getElementCount(), 0);
}

TEST_F(FourPointHandler, pressingOutsideRotatesAndInsideMovesByWholePixels) {
    makeHandler(TMode::fptmFree);
    TFourPointTransformation start;
    start.assign(current());
    const TFloatPoint r = current().getPosition(THandle::hetReferencePoint);
    // The reference point starts docked at the centre: (50.5 + 69.5) / 2 = 60 and (50.5 + 59.5) /
    // 2 = 55.
    ASSERT_TRUE(samePoint(r, fp(60, 55)));
    // Outside, left of the object: a rotation by the angle the cursor turned about the reference point.
    const TFloatPoint from = fp(40.0, 55.0);
    const TFloatPoint to = fp(45.0, 70.0);
    // Only start and end count: the expected rotation is the angle of (45, 70) about (60, 55)
    // minus that of (40, 55), applied once to the starting state.
    drag({from, fp(42, 60), to});
    TFourPointTransformation expected;
    expected.assign(start);
    expected.rotate(TFloatPointMath::getAngle(r, to) - TFloatPointMath::getAngle(r, from));
    EXPECT_TRUE(sameCorners(current(), expected));
    // One finished drag gives one finalization, whose previous state is the one from before the
    // drag.
    EXPECT_EQ(FFinalized, 1);
    EXPECT_TRUE(FFinalizedFrom.equals(start));

    // Inside: the object moves by the drag truncated to whole pixels.
    start.assign(current());
    // The drag totals (3.7, -1.8), which truncates toward zero to (3, -1).
    drag({fp(57.0, 56.0), fp(58.3, 55.1), fp(60.7, 54.2)});
    expected.assign(start);
    expected.moveCorners(fp(3, -1));
    EXPECT_TRUE(sameCorners(current(), expected));
    EXPECT_EQ(FFinalized, 2);
}

TEST_F(FourPointHandler, shiftKeepsMoveDragsOnTheFourDirections) {
    makeHandler(TMode::fptmFree);
    // Seeded, so the 60 runs are the same every time. Each target lies up to 15 pixels away per
    // axis, in tenths.
    std::mt19937 random(5811);
    std::uniform_int_distribution<int> tenths(-150, 150);
    for (int run = 0; run < 60; ++run) {
        const TFloatPoint before = current().getPosition(THandle::hetTopLeft);
        const TFloatPoint center = current().getEdgeCenterDiagonalsCrossPoint();
        // Away from the reference point handle in the centre.
        const TFloatPoint from = center.add(-3.0, 1.0);
        const TFloatPoint to = from.add(tenths(random) / 10.0, tenths(random) / 10.0);
        // Shift alone, with the press inside the object, so each drag is a constrained move.
        drag({from, to}, TModifiers{true, false, false});
        const TFloatPoint d = current().getPosition(THandle::hetTopLeft).subtract(before);
        // Three allowed outcomes: no horizontal motion, no vertical motion, or equal absolute
        // motion on both axes, a diagonal.
        const bool onDirection = std::fabs(d.Fx) < 1e-6 || std::fabs(d.Fy) < 1e-6 ||
                                 std::fabs(std::fabs(d.Fx) - std::fabs(d.Fy)) < 1e-6;
        EXPECT_TRUE(onDirection) << run << " moved by " << d.Fx << ", " << d.Fy;
    }
}

TEST_F(FourPointHandler, doubleClickOutsideDocksTheReferencePointToTheCenter) {
    makeHandler(TMode::fptmFree);
    // Undocking it at (30, 30), outside the object, gives the double click something to change.
    FHandler->setReferencePointUndocked(fp(30, 30));
    ASSERT_EQ(current().getReferencePointDock(), TDock::rpdNone);
    TFourPointTransformation start;
    start.assign(current());
    const TFloatPoint outside = fp(45.0, 80.0);
    FDriver->move(outside);
    // Both the driver's double click and a direct cursorDoubleClick at the same point reach the
    // handler.
    FDriver->doubleClick(outside);
    FHandler->cursorDoubleClick(outside);
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdCenter);
    // Docked at the centre means back at (60, 55).
    EXPECT_TRUE(samePoint(current().getPosition(THandle::hetReferencePoint), fp(60, 55)));
    // A move drag without a move: the corners stay.
    EXPECT_TRUE(sameCorners(current(), start));
    // At least one finalization, not exactly one, is expected from the clicks; the last one
    // recorded must start from the unchanged state.
    EXPECT_GE(FFinalized, 1);
    EXPECT_TRUE(FFinalizedFrom.equals(start));
}

TEST_F(FourPointHandler, altReleaseWithoutStampPlacesAnUndockedReferencePoint) {
    makeHandler(TMode::fptmFree);
    TFourPointTransformation start;
    start.assign(current());
    // Alt alone, pressed outside the object at (30, 40), where a drag would otherwise rotate.
    drag({fp(30.0, 40.0), fp(33.0, 44.0), fp(35.2, 47.6)}, TModifiers{false, true, false});
    // The rotation drag does nothing while Alt is held.
    EXPECT_TRUE(sameCorners(current(), start));
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdNone);
    // The reference point lands exactly on the release point (35.2, 47.6), with no truncation and
    // no dock.
    EXPECT_TRUE(samePoint(current().getPosition(THandle::hetReferencePoint), fp(35.2, 47.6)));

    // With a stamp made during a move drag the release places nothing.
    int stamps = 0;
    // The callback returns true; the Alt drag below starts inside the object at (55, 55).
    FHandler->onStamp = [&](const TFloatPoint&) {
        ++stamps;
        return true;
    };
    drag({fp(55.0, 55.0), fp(57.0, 55.0), fp(59.0, 56.0)}, TModifiers{false, true, false});
    // One stamp for the whole drag, and the reference point stays where the first drag left it.
    EXPECT_EQ(stamps, 1);
    EXPECT_TRUE(samePoint(current().getPosition(THandle::hetReferencePoint), fp(35.2, 47.6)));
}

// Every mode and key combination on every handle the mode has, against the
// move the table names, called directly on the transformation as it was.
TEST_F(FourPointHandler, handleDragsPickTheMoveByModeAndKeys) {
    using TMove = std::function<void(TFourPointTransformation&, THandle, const TFloatPoint&)>;
    // A null entry means the drag must change no corner: the expected copy is left as it was.
    const TMove none = nullptr;
    const TMove scaling = [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointScaling(h, p); };
    const TMove proportional = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointProportionalScaling(h, p);
    };
    const TMove centered = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointCenterScaled(h, p, false);
    };
    const TMove centeredLocked = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointCenterScaled(h, p, true);
    };
    const TMove freely = [](auto& t, THandle h, const TFloatPoint& p) { t.moveCornerPointFreely(h, p); };
    const TMove nearestEdge = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointOnNearesNeibourEdge(h, p);
    };
    const TMove inverted = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointDiagonalInverted(h, p);
    };
    const TMove symmetric = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveCornerPointEdgeSymmetric(h, p);
    };
    const TMove diagonal = [](auto& t, THandle h, const TFloatPoint& p) { t.moveEdgeOnDiagonal(h, p); };
    const TMove edgeScaled = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveEdgesCenterPointScaled(h, p);
    };
    const TMove onEdge = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveEdgeCenterOnEdge(h, p, false);
    };
    const TMove onEdgeMirrored = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveEdgeCenterOnEdge(h, p, true);
    };
    const TMove edgeFreely = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveEdgeCenterFreely(h, p, false);
    };
    const TMove edgeFreelyMirrored = [](auto& t, THandle h, const TFloatPoint& p) {
        t.moveEdgeCenterFreely(h, p, true);
    };

    // Keys: none, Shift, Alt, Shift+Alt, Ctrl, Shift+Ctrl, Alt+Ctrl, Shift+Alt+Ctrl.
    const TModifiers keys[8] = {{},
                                {true, false, false},
                                {false, true, false},
                                {true, true, false},
                                {false, false, true},
                                {true, false, true},
                                {false, true, true},
                                {true, true, true}};
    // Entries are indexed like keys: bit 0 Shift, bit 1 Alt, bit 2 Ctrl. For example, index 5
    // (Shift+Ctrl) on a free-mode corner expects moveCornerPointOnNearesNeibourEdge.
    const TMove freeCorner[8] = {scaling, proportional, centered, centeredLocked,
                                 freely,  nearestEdge,  inverted, symmetric};
    const TMove resizeCorner[8] = {scaling, proportional, centered, centeredLocked, none, none, none, none};
    const TMove freeEdge[8] = {diagonal,   diagonal, edgeScaled,         edgeScaled,
                               edgeFreely, onEdge,   edgeFreelyMirrored, onEdgeMirrored};
    const TMove skewEdge[8] = {onEdge, onEdge, onEdgeMirrored, onEdgeMirrored,
                               onEdge, onEdge, onEdgeMirrored, onEdgeMirrored};
    const TMove resizeEdge[8] = {diagonal, diagonal, edgeScaled, edgeScaled, none, onEdge, none, none};
    // Skew mode has no corner table, so its corners are skipped; rotate-only mode has no row.
    const struct {
        TMode mode;
        const TMove* corner;
        const TMove* edge;
    } table[] = {{TMode::fptmFree, freeCorner, freeEdge},
                 {TMode::fptmSkewOnly, nullptr, skewEdge},
                 {TMode::fptmResizeOnly, resizeCorner, resizeEdge},
                 {TMode::fptmOrthogonalResizeAndCenteredRotateOnly, resizeCorner, resizeEdge}};
    const TFloatPoint offsets[] = {fp(3.3, -2.1), fp(-1.7, 4.2)};
    for (const auto& row : table) {
        // Handle values 1 to 8, each sent to the corner or the edge table by isCornerHandle.
        for (uint8_t value = 1; value <= 8; ++value) {
            const auto handle = static_cast<THandle>(value);
            const TMove* moves = TFourPointTransformation::isCornerHandle(handle) ? row.corner : row.edge;
            if (moves == nullptr) continue;
            for (int k = 0; k < 8; ++k) {
                for (const TFloatPoint& offset : offsets) {
                    // A fresh handler for every combination, so each drag starts from the same
                    // object.
                    makeHandler(row.mode);
                    // An undocked reference point off the axes, so that the centre-scaled moves apply.
                    FHandler->setReferencePointUndocked(fp(57.3, 53.1));
                    TFourPointTransformation expected;
                    expected.assign(current());
                    const TFloatPoint from = current().getPosition(handle);
                    const TFloatPoint to = from.add(offset);
                    // The direct call and the drag both get the same end point: the handle's
                    // position plus a fractional offset.
                    if (moves[k]) moves[k](expected, handle, to);
                    drag({from, to}, keys[k]);
                    EXPECT_TRUE(sameCorners(current(), expected))
                        << "mode " << int(row.mode) << " handle " << int(value) << " keys " << k;
                }
            }
        }
    }
}

TEST_F(FourPointHandler, referencePointDocksWithinEightScreenPixels) {
    makeHandler(TMode::fptmFree);
    const TFloatPoint topLeft = current().getPosition(THandle::hetTopLeft);
    // Scale 10: eight screen pixels are 0.8 project pixels.
    drag({current().getPosition(THandle::hetReferencePoint), fp(50.9, 50.9)});
    // (50.9, 50.9) is about 0.57 project pixels (5.7 screen pixels) from the corner at (50.5,
    // 50.5), so the point docks and snaps exactly onto the corner.
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdTopLeft);
    EXPECT_TRUE(samePoint(current().getPosition(THandle::hetReferencePoint), topLeft));
    // (51.1, 51.1) is about 0.85 project pixels (8.5 screen pixels) from the corner, past eight,
    // so the point stays undocked where it was dropped.
    drag({current().getPosition(THandle::hetReferencePoint), fp(51.1, 51.1)});
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdNone);
    EXPECT_TRUE(samePoint(current().getPosition(THandle::hetReferencePoint), fp(51.1, 51.1)));
    // Not movable where the mode does not allow it: the resize modes have no reference point handle.
    makeHandler(TMode::fptmResizeOnly);
    // Resize-only mode has no overlay at all for the reference point handle.
    EXPECT_EQ(FHandler->getHandleOverlay(THandle::hetReferencePoint), nullptr);
}

TEST_F(FourPointHandler, rotationSnapsWithShiftAndGoesByWholeDegreesWithCtrl) {
    makeHandler(TMode::fptmFree);
    std::mt19937 random(5812);
    std::uniform_int_distribution<int> tenths(-300, 300);
    for (int run = 0; run < 30; ++run) {
        // Odd runs hold Shift and even runs hold Ctrl. Every press is above-left of the object, so
        // each drag rotates.
        const TModifiers keys = run % 2 ? TModifiers{true, false, false} : TModifiers{false, false, true};
        const TFloatPoint from = fp(20.0 + run % 5, 20.0);
        const TFloatPoint to = fp(60.0 + tenths(random) / 10.0, 55.0 + tenths(random) / 10.0);
        drag({from, to}, keys);
        const double angle = current().getRotationAngleToRightEdgeCenter();
        const double step = keys.shift ? 15.0 : 1.0;
        // 1e-7 is added before fmod so that an angle a hair below a step, such as 14.99999999 with
        // Shift, wraps to nearly 0 instead of nearly 15.
        const double rest = std::fmod(angle + 1e-7, step);
        EXPECT_LT(rest, 1e-5) << run << " angle " << angle;
        // Snapping must keep the shape: only a rotation, no skew or scale.
        EXPECT_TRUE(current().isRotationOnly()) << run;
    }
}

TEST_F(FourPointHandler, shortcutsByMode) {
    // Which modes should act on flips and on rotations; the move shortcuts are expected to act in
    // every mode.
    const struct {
        TMode mode;
        bool flips;
        bool rotations;
    } modes[] = {{TMode::fptmFree, true, true},
                 {TMode::fptmRotateOnly, false, true},
                 {TMode::fptmSkewOnly, false, false},
                 {TMode::fptmResizeOnly, false, false},
                 {TMode::fptmOrthogonalResizeAndCenteredRotateOnly, false, true}};
    for (const auto& m : modes) {
        makeHandler(m.mode);
        TFourPointTransformation start;
        start.assign(current());
        EXPECT_TRUE(pressShortcut("shortCutMoveObjectRight"));
        // One pixel right takes the top-left handle from x 50.5 to 51.5.
        EXPECT_TRUE(samePoint(current().getPosition(THandle::hetTopLeft), fp(51.5, 50.5)));
        EXPECT_TRUE(pressShortcut("shortCutMoveObjectUp10px"));
        // Ten pixels up takes y from 50.5 to 40.5.
        EXPECT_TRUE(samePoint(current().getPosition(THandle::hetTopLeft), fp(51.5, 40.5)));
        // Each shortcut finalizes on its own: two presses give two finalizations.
        EXPECT_EQ(FFinalized, 2);
        start.assign(current());
        EXPECT_EQ(pressShortcut("miFlipFramesHorizontal"), m.flips) << int(m.mode);
        EXPECT_EQ(current().isHorizontallyFlipped(), m.flips);
        // The flip is reverted by hand and the overlays refreshed, so the rotation below starts
        // from the unflipped state.
        current().assign(start);
        FHandler->refresh();
        EXPECT_EQ(pressShortcut("shortCutRotateObjectCounterClockwise5"), m.rotations) << int(m.mode);
        // Counter-clockwise 5 must show as a bottom edge angle of 5 degrees where rotation is
        // allowed, and 0 elsewhere.
        EXPECT_NEAR(current().getBottomEdgeRotationAngle(), m.rotations ? 5.0 : 0.0, 1e-9);
        // Every shortcut counts as used whatever the mode.
        EXPECT_TRUE(FHandler->isShortCutUsed(activeShortcuts().findByName("miFlipFramesVertical").shortCut));
        EXPECT_FALSE(FHandler->isShortCutUsed(TShortCut('Q')));
        // Reset, so the next mode's check of two finalizations counts only its own.
        FFinalized = 0;
    }
}

TEST_F(FourPointHandler, tooLargeChangesAreTakenBackAndListenersAreStillTold) {
    makeHandler(TMode::fptmFree);
    int listened = 0;
    // Counts every update, including the ones whose change is refused below.
    FHandler->onTransformationChanged = [&](TFourPointTransformation&, TFourPointTransformation&) {
        ++listened;
    };
    TFourPointTransformation start;
    start.assign(current());
    // A Ctrl drag of the right corner 40,000 pixels to the right.
    hold(TModifiers{false, false, true});
    const TFloatPoint topRight = current().getPosition(THandle::hetTopRight);
    FDriver->move(topRight);
    // Ctrl is held from before the press; the move table in handleDragsPickTheMoveByModeAndKeys
    // pairs Ctrl alone with moveCornerPointFreely on corners.
    FDriver->press(topRight);
    // The step to x = 100 is within limits and becomes the state that later refused steps fall
    // back to.
    FDriver->move(fp(100.0, 50.5));
    TFourPointTransformation accepted;
    accepted.assign(current());
    EXPECT_FALSE(sameCorners(accepted, start));
    const int eventsBefore = FChangedEvents;
    const int listenedBefore = listened;
    // The jump to x = 40050.5 must be refused: the corners stay at the accepted state, yet change
    // events and the listener still fire.
    FDriver->move(fp(40050.5, 50.5));
    EXPECT_TRUE(sameCorners(current(), accepted));
    EXPECT_GT(FChangedEvents, eventsBefore);
    EXPECT_GT(listened, listenedBefore);
    FDriver->release(fp(40050.5, 50.5));
    hold({});
    EXPECT_TRUE(sameCorners(current(), accepted));
    // After release, the previous state catches up with the accepted one.
    EXPECT_TRUE(FHandler->getPreviousTransformation().equals(current()));

    // Too many pixels (20,000 x 20,000) though neither side is too long.
    const TFloatPoint bottomRight = current().getPosition(THandle::hetBottomRight);
    TFourPointTransformation big;
    big.assign(current());
    // Checked directly first, so the drag below is known to aim past the limit.
    big.moveCornerPointScaling(THandle::hetBottomRight, fp(20050.5, 20050.5));
    EXPECT_FALSE(TFourPointTransformationHandler::isWithinSizeLimits(big));
    // A plain drag with no keys scales the corner; the refusal keeps the state from the first
    // part.
    drag({bottomRight, fp(20050.5, 20050.5)});
    EXPECT_TRUE(sameCorners(current(), accepted));
}

// A centre-scaled drag of a corner a hair off an axis scales by about 10^9:
// corners far beyond the 32-bit range, refused like any too large change.
TEST_F(FourPointHandler, hugeCenterScaleIsRefusedWithoutWrapping) {
    makeHandler(TMode::fptmFree);
    const TFloatPoint topLeft = current().getPosition(THandle::hetTopLeft);
    // The reference point sits 2e-6 below the top edge at y = 50.5, so the top-left corner lies
    // just off its horizontal axis.
    FHandler->setReferencePointUndocked(fp(60.0, 50.5 + 2e-6));
    TFourPointTransformation start;
    start.assign(current());
    TFourPointTransformation scaled;
    scaled.assign(start);
    scaled.moveCornerPointCenterScaled(THandle::hetTopLeft, fp(45.5, 5000.0), false);
    // Far beyond what 32-bit pixel positions hold.
    ASSERT_GT(scaled.getTargetAreaBottomRight().Fy - scaled.getTargetAreaTopLeft().Fy, 4294967296.0);
    // Alt alone selects the unlocked centre-scaled corner move; the drag must be refused, leaving
    // the corners unchanged and finite.
    drag({topLeft, fp(45.5, 5000.0)}, TModifiers{false, true, false});
    EXPECT_TRUE(sameCorners(current(), start));
    EXPECT_TRUE(current().isFinite());
    // Corners 2^32 pixels apart would wrap to a small integer extent.
    TFourPointTransformation wrapping;
    // A 10 x 10 object whose two right corners are pushed exactly 2^32 pixels further right while
    // the left corners stay.
    wrapping.initialize(fp(0.5, 0.5), TPoint{10, 10}, TPoint{10, 10});
    wrapping.moveCornerPointFreely(THandle::hetTopRight, fp(4294967296.0 + 9.5, 0.5));
    wrapping.moveCornerPointFreely(THandle::hetBottomRight, fp(4294967296.0 + 9.5, 9.5));
    EXPECT_FALSE(TFourPointTransformationHandler::isWithinSizeLimits(wrapping));
    // Docked at the top centre: the corner lies on the horizontal axis, no scale, nothing changes.
    FHandler->setReferencePoint(TDock::rpdTopCenter);
    start.assign(current());
    drag({topLeft, fp(40.0, 40.0)}, TModifiers{false, true, false});
    EXPECT_TRUE(current().equals(start));
}

TEST_F(FourPointHandler, listenerThatChangesTheTransformationKeepsThePreviousState) {
    makeHandler(TMode::fptmFree);
    TFourPointTransformation original;
    original.assign(current());
    std::vector<TFourPointTransformation*> previousStates;
    int calls = 0;
    TFourPointTransformation firstPrevious;
    TFourPointTransformation secondPrevious;
    // On its first call the listener moves the new state 7 pixels down; later calls only record
    // the previous state.
    FHandler->onTransformationChanged = [&](TFourPointTransformation& previous,
                                            TFourPointTransformation& now) {
        ++calls;
        if (calls == 1) {
            firstPrevious.assign(previous);
            now.moveCorners(fp(0, 7));
        } else {
            secondPrevious.assign(previous);
        }
    };
    FHandler->flipVertical();
    // The listener's own change does not cause a second call, and the previous state is still the
    // original, not the flipped one.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(firstPrevious.equals(original));
    EXPECT_TRUE(FHandler->getPreviousTransformation().equals(original));
    // The overlays show the listener's change.
    EXPECT_TRUE(samePoint(FHandler->getHandleOverlay(THandle::hetTopLeft)->getProjectPos(),
                          current().getPosition(THandle::hetTopLeft)));
    // The next update reports it again, from the same previous state.
    FHandler->setTopLeft(FHandler->getTopLeft());
    // A no-op update calls the listener again with the original as previous; only then does the
    // previous state catch up.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(secondPrevious.equals(original));
    EXPECT_TRUE(FHandler->getPreviousTransformation().equals(current()));
}

TEST_F(FourPointHandler, cursorsAndHoverCallbacks) {
    const struct {
        double angle;
        int32_t cursor;
    } angles[] = {{0, 49},     {22.9, 49}, {23, 52},    {77.9, 52}, {78, 50},  {113.9, 50}, {114, 51},
                  {158.9, 51}, {159, 49},  {179.9, 49}, {203, 52},  {270, 50}, {315.5, 51}};
    for (const auto& a : angles)
        EXPECT_EQ(TFourPointTransformationHandler::getCursorForAngle(a.angle), a.cursor) << a.angle;

    makeHandler(TMode::fptmFree);
    std::vector<THandle> entered;
    std::vector<THandle> left;
    FHandler->onCursorEnterHandle = [&](THandle h) { entered.push_back(h); };
    FHandler->onCursorLeaveHandle = [&](THandle h) { left.push_back(h); };
    // The first move, outside every handle, reports entering hetNone once.
    FDriver->move(fp(30, 30));
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered.back(), THandle::hetNone);
    EXPECT_EQ(FHandler->getCursor(), 15); // outside, rotating mode
    EXPECT_NE(FHandler->getHint().find("rotate"), std::string::npos);
    FDriver->move(fp(55, 55));
    // Inside the object and away from the handles, no hint text is given.
    EXPECT_TRUE(FHandler->isCursorInObjectArea());
    EXPECT_EQ(FHandler->getCursor(), 53);
    EXPECT_TRUE(FHandler->getHint().empty());
    FDriver->move(current().getPosition(THandle::hetRightCenter));
    EXPECT_EQ(entered.back(), THandle::hetRightCenter);
    EXPECT_EQ(left.back(), THandle::hetNone);
    EXPECT_EQ(FHandler->getActiveHandle(), THandle::hetRightCenter);
    EXPECT_EQ(FHandler->getCursor(), 50); // a vertical edge
    FDriver->move(current().getPosition(THandle::hetTopCenter));
    EXPECT_EQ(left.back(), THandle::hetRightCenter);
    EXPECT_EQ(FHandler->getCursor(), 49); // a horizontal edge
    FDriver->move(current().getPosition(THandle::hetTopLeft));
    EXPECT_EQ(FHandler->getCursor(), 52); // the diagonal between up and right
    FDriver->move(current().getPosition(THandle::hetReferencePoint));
    EXPECT_EQ(FHandler->getCursor(), 57);
    EXPECT_NE(FHandler->getHint().find("reference point"), std::string::npos);
    // With Ctrl held, a corner shows a different cursor, and the object's inside shows yet another
    // once a stamp callback is set.
    hold(TModifiers{false, false, true});
    FDriver->move(current().getPosition(THandle::hetTopLeft));
    EXPECT_EQ(FHandler->getCursor(), 26);
    FHandler->onStamp = [](const TFloatPoint&) { return true; };
    FDriver->move(fp(55, 55));
    EXPECT_EQ(FHandler->getCursor(), 55);
    hold({});
}

TEST_F(FourPointHandler, finishedDragBecomesOneUndoableStepThatLeavesTheProjectUnmodified) {
    makeHandler(TMode::fptmFree);
    TOperationHistory& history = FDriver->project().getOperationHistory();
    // Clearing the flag lets the test show that the recorded step does not set it.
    FDriver->project().setUnsavedChanges(false);
    const int32_t steps = history.getCount();
    // Turned on so the test can check that undo brings it back.
    FHandler->setRelativeReferencePoint(true);
    // Records each finished change with the current state and the one before it.
    FHandler->onTansformationChangeFinalized = [&](TFourPointTransformation& previous) {
        history.append(
            std::make_unique<TFourPointTransformationOperation>(&history, "", current(), previous));
    };
    TFourPointTransformation before;
    before.assign(current());
    // Dock the reference point at the bottom-right corner, then drag a corner.
    FHandler->setReferencePoint(TDock::rpdBottomRight);
    // Retaken after docking, so it includes the bottom-right dock that undo must restore.
    before.assign(current());
    drag({current().getPosition(THandle::hetTopLeft), fp(45.3, 47.9)});
    ASSERT_EQ(history.getCount(), steps + 1);
    EXPECT_FALSE(FDriver->project().getUnsavedChanges());
    TFourPointTransformation after;
    after.assign(current());
    ASSERT_FALSE(after.equals(before));
    // Undo and redo go through the connector the main window uses.
    auto undo = [&] {
        // A fresh connector for each call, tied to the project.
        TProcessedOperationUiConnector connector(&FDriver->project());
        ASSERT_TRUE(history.undo(&connector));
    };
    auto redo = [&] {
        TProcessedOperationUiConnector connector(&FDriver->project());
        ASSERT_TRUE(history.redo(&connector));
    };
    FTriggered.clear();
    // Another dock meanwhile: undo restores the dock with the handles.
    current().setReferencePoint(TDock::rpdTopLeft);
    after.assign(current());
    undo();
    EXPECT_TRUE(current().equals(before));
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdBottomRight);
    EXPECT_TRUE(current().getRelativeReferencePoint());
    redo();
    EXPECT_TRUE(current().equals(after));
    EXPECT_EQ(current().getReferencePointDock(), TDock::rpdTopLeft);
    undo();
    EXPECT_TRUE(current().equals(before));
    EXPECT_TRUE(current().getRelativeReferencePoint());
    EXPECT_FALSE(FDriver->project().getUnsavedChanges());
    // Each of the three undo and redo calls triggers one operation event of the same kind.
    EXPECT_EQ(FTriggered, (std::vector<TOperation>{TOperation::opTransformationModifiedSeparately,
                                                   TOperation::opTransformationModifiedSeparately,
                                                   TOperation::opTransformationModifiedSeparately}));
}

// Random drags and key actions, each finished change recorded as the owning
// tools do: undoing walks back through every recorded state (dock included)
// and redoing walks forward again.
TEST_F(FourPointHandler, randomChangesUndoAndRedoThroughEveryState) {
    makeHandler(TMode::fptmFree);
    TOperationHistory& history = FDriver->project().getOperationHistory();
    FHandler->onTansformationChangeFinalized = [&](TFourPointTransformation& previous) {
        history.append(
            std::make_unique<TFourPointTransformationOperation>(&history, "", current(), previous));
    };
    std::mt19937 random(5813);
    std::uniform_int_distribution<int> tenths(-40, 40);
    const char* keys[] = {"shortCutMoveObjectRight",
                          "shortCutMoveObjectDown10px",
                          "miFlipFramesHorizontal",
                          "miFlipFramesVertical",
                          "shortCutRotateObjectCounterClockwise5",
                          "shortCutRotateObjectClockwise"};
    std::vector<std::unique_ptr<TFourPointTransformation>> states;
    auto remember = [&] {
        states.push_back(std::make_unique<TFourPointTransformation>());
        states.back()->assign(current());
    };
    remember();
    const int32_t start = history.getPosition();
    for (int step = 0; step < 40; ++step) {
        const int32_t before = history.getCount();
        // One action in four is a shortcut. The rest drag a handle of value 1 to 9 by up to 4
        // pixels per axis, with random modifiers.
        const int action = int(random() % 4);
        if (action == 0) {
            pressShortcut(keys[random() % std::size(keys)]);
        } else {
            const auto handle = static_cast<THandle>(1 + random() % 9);
            const TFloatPoint from = current().getPosition(handle);
            drag({from, from.add(tenths(random) / 10.0, tenths(random) / 10.0)},
                 TModifiers{bool(random() % 2), bool(random() % 2), bool(random() % 2)});
        }
        // A state is remembered only when the history grew, so states line up one-to-one with
        // history steps.
        if (history.getCount() > before) remember();
    }
    // More than 20 states means at least 20 of the 40 actions produced a history step.
    ASSERT_GT(states.size(), 20u);
    TProcessedOperationUiConnector connector(&FDriver->project());
    // Undoes from the last state down to the first: after undoing step i the state must equal
    // states[i - 1], dock included.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(history.undo(&connector));
        EXPECT_TRUE(current().equals(*states[i - 1])) << i;
        EXPECT_EQ(current().getReferencePointDock(), states[i - 1]->getReferencePointDock()) << i;
    }
    // Back at the history position from before the first action.
    EXPECT_EQ(history.getPosition(), start);
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(history.redo(&connector));
        EXPECT_TRUE(current().equals(*states[i])) << i;
        EXPECT_EQ(current().getReferencePointDock(), states[i]->getReferencePointDock()) << i;
    }
    // After all the steps, undos and redos, the project must still have no unsaved changes.
    EXPECT_FALSE(FDriver->project().getUnsavedChanges());
}

} // namespace

/*
 * Tests how TBrushUtils builds bitmap brushes from a project's layer stack, which brush events it
 * posts, the colour it picks for cut-out areas, and how it shades brushes along gradients. The
 * fixture builds a 4x3 indexed-colour stack with 6 frames and sets the background drawing colour
 * to 3. It also adds an event handler that writes a short name for each brush or notification
 * event into `events`. Each test fills frames with setFramePixels, grabs through
 * getFromRectangleArea or grabSelectedFramesAsBrush, then reads the result back with brushPixels
 * and opaque. Grabs made through context() use the fixture's own selection and stencil, while
 * grabs given the project use the project's own.
 */
#include "tools/framework/apBrushUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "appframe/apDlgNotification.h"
#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apPixelSelection.h"
#include "document/selection/apStencil.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "support/qvTestFrames.h"
#include "tools/framework/apBitmapBrush.h"
#include "tools/framework/apBrushEvents.h"

namespace qvtest_brush_utils {

using qv::TBitmapBrush;
using qv::TBrushGrabContext;
using qv::TBrushPickupTransparencyMode;
using qv::TBrushUtils;
using qv::TFrameContainerType;
using qv::TFrameLayerSelection;
using qv::TProjectLayer;
using qv::TRectangle;
using qvtest::framePixels;
using qvtest::setFramePixels;

namespace {

// The indexed-colour plane is the only plane the fixture's stack is set up with, so every frame
// lookup in this file goes through this alias.
constexpr TFrameContainerType kColor = TFrameContainerType::fctIndexedColor;
using TRows = std::vector<std::vector<int>>;
using TLayerType = TProjectLayer::TLayerType;

// Records the class names of the brush and notification events processed.
class TEventRecorder : public qv::TAppEventHandler {
public:
    // Keeps a reference to the fixture's `events` vector, which is a fixture member and so stays
    // alive until after TearDown frees the queue that owns this handler.
    explicit TEventRecorder(std::vector<std::string>& log) : FLog(log) {}
    // Only brush events and notification displays pass, so no other event posted during a grab
    // reaches the log.
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TBrushEvent*>(&event) != nullptr ||
               dynamic_cast<const qv::TNotificationDisplayEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        // Notifications are checked first, and each one must be an error that closes after 20000
        // ms. Every brush event other than a redefinition is logged as "brush", so tests can tell
        // a redefinition apart from all other brush kinds.
        if (auto* note = dynamic_cast<qv::TNotificationDisplayEvent*>(&event)) {
            EXPECT_EQ(note->getKind(), qv::TNotificationKind::nkError);
            EXPECT_EQ(note->getCloseTimeMs(), 20000);
            FLog.push_back("notification");
        } else if (dynamic_cast<qv::TBrushRedefinitionEvent*>(&event) != nullptr) {
            FLog.push_back("redefinition");
        } else {
            FLog.push_back("brush");
        }
    }

private:
    std::vector<std::string>& FLog;
};

class TBrushUtilsTest : public ::testing::Test {
protected:
    // The queue and the shared UI values must exist before the handler is added and the colour is
    // set. Background colour 3 is the value later tests expect when a layer has no transparent
    // colour. The dimensions give width 4, height 3 and frames 1 to 6.
    void SetUp() override {
        qv::createAppEventQueue();
        qv::createSharedGlobalUIValues();
        qv::getAppEventQueue()->addHandler(std::make_unique<TEventRecorder>(events));
        qv::getSharedGlobalUIValues()->setBackgroundDrawingColor(3);
        ASSERT_TRUE(stack.setDimensions({kColor}, 4, 3, 6));
        // After setDimensions the stack has a single layer. Tests that insert layers either fetch
        // them again or keep their own pointers.
        layer = stack.getLayer(0);
    }
    void TearDown() override {
        // Switches the global stencil preset back off, because some tests turn it on and it would
        // otherwise carry into later tests. Then frees the UI values and the queue in reverse
        // order of creation.
        qv::appPresets.autoUpdateStencilOnSwitch = false;
        qv::freeSharedGlobalUIValues();
        qv::freeAppEventQueue();
    }
    // Frame numbers are 1-based, as every loop in this file shows.
    qv::TFrame& frameOf(TProjectLayer* l, int frame) { return *l->getFramePlanes()->getFrame(kColor, frame); }
    // Brush frames are also counted from 1, and frame 1 is the default.
    static TRows brushPixels(const TBitmapBrush& brush, int frame = 1) {
        return framePixels(*brush.getFramePlanes().getFrame(kColor, frame));
    }
    // The opaque pixels of a brush frame as 0 / 1 rows.
    static TRows opaque(TBitmapBrush& brush, int frame = 1) {
        // Sized to the brush before getFrameTransparency fills it. A true entry is read back as an
        // opaque pixel.
        qv::TBooleanMap mask;
        EXPECT_TRUE(mask.resize(brush.getWidth(), brush.getHeight(), false));
        brush.getFrameTransparency(mask, frame);
        TRows rows(size_t(brush.getHeight()), std::vector<int>(size_t(brush.getWidth())));
        for (int y = 0; y < brush.getHeight(); ++y)
            for (int x = 0; x < brush.getWidth(); ++x)
                rows[size_t(y)][size_t(x)] = mask.getValue(x, y) ? 1 : 0;
        return rows;
    }
    // Starts from the project's own context, then swaps in the fixture's selection and stencil.
    // This lets tests change those without touching the project's.
    TBrushGrabContext context() {
        TBrushGrabContext c = TBrushGrabContext::fromProject(project);
        c.pixelSelection = &selection;
        c.stencil = &stencil;
        return c;
    }
    // Passes false for the boolean argument of getFromRectangleArea. Only
    // alphaIsTakenAlongAndMaskedOut passes true, by calling the function directly. Layers default
    // to the current one.
    bool grab(TBitmapBrush& brush, const TRectangle& area, int first, int count,
              TBrushPickupTransparencyMode mode, const qv::TBooleanMap* mask = nullptr,
              TFrameLayerSelection layers = TFrameLayerSelection::flsCurrent) {
        return TBrushUtils::getFromRectangleArea(brush, context(), area, first, count, false, mask, mode,
                                                 layers);
    }
    // Switches the selection on with the listed pixels set.
    void select(const std::vector<qv::TPoint>& pixels) {
        // The map is resized to the stack before use so that it covers every pixel. Clearing it
        // drops any pixels set by an earlier call.
        selection.resize(qv::TPoint{stack.getWidth(), stack.getHeight()});
        selection.setActive(true);
        selection.getMap()->clear();
        for (const qv::TPoint& p : pixels)
            selection.getMap()->setValue(p.x, p.y);
    }

    qv::TProject project;
    // Declared after `project`, so the reference binds to an already constructed project.
    qv::TProjectLayerStack& stack = project.getLayerStack();
    TProjectLayer* layer = nullptr;
    qv::TPixelSelection selection;
    qv::TStencil stencil;
    std::vector<std::string> events;
};

} // namespace

TEST_F(TBrushUtilsTest, brushEventsDismissOnlyWhatTheySupersede) {
    TBitmapBrush a, b;
    qv::TBrushRedefinitionEvent redefinitionA(&a), redefinitionB(&b);
    qv::TBrushActiveFrameChangedEvent frameA(&a), frameB(&b);
    qv::TBrushModificationEvent modificationA(&a, true);
    qv::TBrushPenTipRestoreRequiredEvent restoreA(&a), restoreB(&b);
    qv::TBrushAddToCurrentContainerEvent addA(&a, true);

    // The same kind of event for the same brush supersedes the waiting one. A different brush or a
    // different kind does not.
    EXPECT_TRUE(redefinitionA.canDismiss(qv::TBrushRedefinitionEvent(&a)));
    EXPECT_FALSE(redefinitionA.canDismiss(redefinitionB));
    EXPECT_FALSE(redefinitionA.canDismiss(frameA));
    EXPECT_TRUE(frameA.canDismiss(qv::TBrushActiveFrameChangedEvent(&a)));
    EXPECT_FALSE(frameA.canDismiss(frameB));
    // A frame change must not swallow a waiting redefinition of the brush.
    EXPECT_FALSE(frameA.canDismiss(redefinitionA));
    // Modification events and add-to-container events never dismiss each other, even for the same
    // brush. Each one carries its own flag.
    EXPECT_FALSE(modificationA.canDismiss(qv::TBrushModificationEvent(&a, true)));
    EXPECT_TRUE(modificationA.getUpdatePenTipStorage());
    EXPECT_TRUE(restoreA.canDismiss(qv::TBrushPenTipRestoreRequiredEvent(&a)));
    EXPECT_FALSE(restoreA.canDismiss(restoreB));
    EXPECT_FALSE(addA.canDismiss(qv::TBrushAddToCurrentContainerEvent(&a, true)));
    EXPECT_TRUE(addA.getAfterFocused());
    EXPECT_EQ(frameA.getBrush(), &a);

    qv::TAppEventQueue& queue = *qv::getAppEventQueue();
    // The second frame change replaces the first, so two events remain. The redefinition in front
    // of it survives, and processing logs it before the frame change.
    queue.enqueue(std::make_unique<qv::TBrushRedefinitionEvent>(&a));
    queue.enqueue(std::make_unique<qv::TBrushActiveFrameChangedEvent>(&a));
    queue.enqueue(std::make_unique<qv::TBrushActiveFrameChangedEvent>(&a));
    EXPECT_EQ(queue.queuedEventCount(), 2);
    queue.processQueuedEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"redefinition", "brush"}));
}

TEST_F(TBrushUtilsTest, grabsAnAreaOfOneLayer) {
    layer->setTransparentColor(0);
    // Pixel values equal x + 4*y, so every grabbed pixel shows where it came from.
    setFramePixels(frameOf(layer, 2), {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
    TBitmapBrush brush;
    ASSERT_TRUE(
        grab(brush, TRectangle::fromValues(1, 0, 2, 3), 2, 1, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{2, 3}));
    EXPECT_EQ(brush.getFrameCount(), 1);
    EXPECT_EQ(brush.getBrushType(), qv::TBrushType::BtPicture);
    EXPECT_EQ(brush.getTransparentColor(), 0);
    EXPECT_EQ(brushPixels(brush), (TRows{{1, 2}, {5, 6}, {9, 10}}));
    EXPECT_EQ(brush.getUnscaledSize(), (qv::TPoint{2, 3}));

    // A first frame below 1 counts as 1; an empty area changes nothing.
    frameOf(layer, 1).fill(7);
    ASSERT_TRUE(
        grab(brush, TRectangle::fromValues(0, 0, 1, 1), -4, 1, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brushPixels(brush), (TRows{{7}}));
    // An empty rectangle still reports success, and the brush keeps its one pixel of 7.
    ASSERT_TRUE(grab(brush, TRectangle(), 1, 1, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brushPixels(brush), (TRows{{7}}));
}

TEST_F(TBrushUtilsTest, transparencyModes) {
    // Within area (0,0,3,3) the corners (0,0), (2,0), (0,2) and (2,2) all hold 5. The 0 column at
    // x=3 lies outside the area.
    setFramePixels(frameOf(layer, 1), {{5, 1, 5, 0}, {2, 3, 4, 0}, {5, 6, 5, 0}});
    TBitmapBrush brush;
    const TRectangle corners = TRectangle::fromValues(0, 0, 3, 3);

    // Four equal corners: that index.
    ASSERT_TRUE(grab(brush, corners, 1, 1, TBrushPickupTransparencyMode::bptAuto));
    EXPECT_EQ(brush.getTransparentColor(), 5);
    // Only the four corner pixels of value 5 turn transparent, which leaves a plus shape.
    EXPECT_EQ(opaque(brush), (TRows{{0, 1, 0}, {1, 1, 1}, {0, 1, 0}}));

    // One different corner: an unused index, nothing transparent.
    frameOf(layer, 1).setPixel(2, 2, 9);
    ASSERT_TRUE(grab(brush, corners, 1, 1, TBrushPickupTransparencyMode::bptAuto));
    EXPECT_EQ(brush.getTransparentColor(), 255);
    EXPECT_EQ(opaque(brush), TRows(3, std::vector<int>(3, 1)));

    // bptSecondColor gives 3, the background drawing colour set in SetUp.
    ASSERT_TRUE(grab(brush, corners, 1, 1, TBrushPickupTransparencyMode::bptSecondColor));
    EXPECT_EQ(brush.getTransparentColor(), 3);

    // The layer has no transparent colour: undecided, then an unused index.
    ASSERT_TRUE(grab(brush, corners, 1, 1, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brush.getTransparentColor(), 255);
    // The layer's colour is used even though index 4 occurs inside the area.
    layer->setTransparentColor(4);
    ASSERT_TRUE(grab(brush, corners, 1, 1, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brush.getTransparentColor(), 4);
}

TEST_F(TBrushUtilsTest, noTransparencyPicksAnIndexNoFrameUses) {
    // Frame 1 leaves 255 free, frame 2 uses it: the index must be free in both.
    for (int f = 1; f <= 2; ++f) {
        // Pixel i is written at (i%4, i/4). Frame 1 uses 240..251 and frame 2 uses 244..255, so
        // together 240..255 are all taken.
        for (int i = 0; i < 12; ++i)
            frameOf(layer, f).setPixel(i % 4, i / 4, uint8_t(f == 1 ? 240 + i : 244 + i));
    }
    TBitmapBrush brush;
    ASSERT_TRUE(
        grab(brush, stack.getSizeAsRectangle(), 1, 2, TBrushPickupTransparencyMode::bptNoTransparency));
    const int t = brush.getTransparentColor();
    // Every pixel in both frames must differ from the chosen index, and both frames must be fully
    // opaque.
    for (int f = 1; f <= 2; ++f) {
        for (const auto& row : brushPixels(brush, f))
            for (int v : row)
                EXPECT_NE(v, t) << f;
        EXPECT_EQ(opaque(brush, f), TRows(3, std::vector<int>(4, 1)));
    }
}

TEST_F(TBrushUtilsTest, severalLayersAreMergedInFrameRunsThatWrap) {
    // The new layer goes above `layer` and becomes layer 0, the topmost. `bottom` is the original
    // layer, now at index 1.
    TProjectLayer* top = stack.insertLayer(layer, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(stack.getLayer(0), top);
    TProjectLayer* bottom = stack.getLayer(1);
    top->setTransparentColor(0);
    bottom->setTransparentColor(0);
    // Bottom frame f is filled with f. Top frame f is transparent except pixel (0,0), which is
    // 100+f.
    for (int f = 1; f <= 6; ++f) {
        frameOf(bottom, f).fill(uint8_t(f));
        frameOf(top, f).fill(0);
        frameOf(top, f).setPixel(0, 0, uint8_t(100 + f));
    }
    TBitmapBrush brush;
    // Starting at frame 4, five frames of a 6-frame stack run 4, 5, 6 and then wrap to 1, 2. With
    // every layer merged, x=0 shows top's 100+f and x=1 shows bottom's f.
    ASSERT_TRUE(grab(brush, TRectangle::fromValues(0, 0, 2, 1), 4, 5, TBrushPickupTransparencyMode::bptLayer,
                     nullptr, TFrameLayerSelection::flsAll));
    ASSERT_EQ(brush.getFrameCount(), 5);
    const std::vector<int> projectFrames{4, 5, 6, 1, 2};
    for (int k = 1; k <= 5; ++k) {
        const int f = projectFrames[size_t(k - 1)];
        EXPECT_EQ(brushPixels(brush, k), (TRows{{100 + f, f}})) << k;
    }
    EXPECT_EQ(brush.getCurrentFrameIndex(), 1);

    // One layer alone wraps the same way.
    ASSERT_TRUE(grab(brush, TRectangle::fromValues(1, 0, 1, 1), 5, 3, TBrushPickupTransparencyMode::bptLayer,
                     nullptr, TFrameLayerSelection::flsCurrent));
    // With bottom active, frames 5, 6 and then 1 (after wrapping) give 5, 6, 1 at x=1.
    stack.setActiveLayer(bottom, true);
    ASSERT_TRUE(
        grab(brush, TRectangle::fromValues(1, 0, 1, 1), 5, 3, TBrushPickupTransparencyMode::bptLayer));
    EXPECT_EQ(brushPixels(brush, 1), (TRows{{5}}));
    EXPECT_EQ(brushPixels(brush, 2), (TRows{{6}}));
    EXPECT_EQ(brushPixels(brush, 3), (TRows{{1}}));
}

TEST_F(TBrushUtilsTest, maskedGrabLeavesUnselectedPixelsTransparent) {
    // Both frames are the same, and the selected pixels (1,0) and (2,1) hold 2 and 7.
    for (int f = 1; f <= 2; ++f)
        setFramePixels(frameOf(layer, f), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 255}});
    select({{1, 0}, {2, 1}});
    TBitmapBrush brush;
    ASSERT_TRUE(grab(brush, stack.getSizeAsRectangle(), 1, 2, TBrushPickupTransparencyMode::bptNoTransparency,
                     selection.getMap()));
    const TRows expected{{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    for (int f = 1; f <= 2; ++f) {
        EXPECT_EQ(opaque(brush, f), expected);
        // Selected pixels keep their source values, while unselected ones are only required to be
        // transparent.
        EXPECT_EQ(brushPixels(brush, f)[0][1], 2);
        EXPECT_EQ(brushPixels(brush, f)[1][2], 7);
    }
}

TEST_F(TBrushUtilsTest, stencilNarrowsTheSelectionWhenAsked) {
    setFramePixels(frameOf(layer, 1), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    select({{0, 0}, {1, 0}, {2, 0}});
    // Stencil index 2 matches pixel (1,0), which holds 2.
    stencil.setStencil(2);
    TBitmapBrush brush;
    ASSERT_TRUE(grab(brush, stack.getSizeAsRectangle(), 1, 1, TBrushPickupTransparencyMode::bptNoTransparency,
                     selection.getMap()));
    // With the preset off, the stencil is ignored and all three selected pixels stay opaque.
    EXPECT_EQ(opaque(brush)[0], (std::vector<int>{1, 1, 1, 0}));

    qv::appPresets.autoUpdateStencilOnSwitch = true;
    ASSERT_TRUE(grab(brush, stack.getSizeAsRectangle(), 1, 1, TBrushPickupTransparencyMode::bptNoTransparency,
                     selection.getMap()));
    // With autoUpdateStencilOnSwitch on, the pixel holding the stencil index 2 leaves the
    // selection, so row 0 reads 1,0,1,0. The unselected row 1 stays empty.
    EXPECT_EQ(opaque(brush)[0], (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(opaque(brush)[1], (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(TBrushUtilsTest, grabbingSelectedFramesKeepsUnselectedPixelsTransparent) {
    // The layer has no transparent colour: the brush takes the background
    // colour 3 as transparent index, and the pixels outside the selection
    // must follow it.
    for (int f = 1; f <= 6; ++f)
        setFramePixels(frameOf(layer, f), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    // Selected (0,0)=1, (1,1)=6 and (2,0)=3. The last one equals the background colour.
    select({{0, 0}, {1, 1}, {2, 0}});
    TBrushGrabContext c = context();
    // Frames 2 to 3 of the range give a brush of two frames.
    c.selectedRangeStart = 2;
    c.selectedRangeEnd = 3;
    TBitmapBrush brush;
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, c));
    EXPECT_EQ(brush.getFrameCount(), 2);
    EXPECT_EQ(brush.getTransparentColor(), 3);
    for (int f = 1; f <= 2; ++f) {
        // Pixel (2, 0) shows the background colour itself and is transparent by design.
        EXPECT_EQ(opaque(brush, f), (TRows{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
        EXPECT_EQ(brushPixels(brush, f)[0][0], 1);
        EXPECT_EQ(brushPixels(brush, f)[1][1], 6);
    }
    // A successful grab announces exactly one redefinition and no other brush event.
    EXPECT_EQ(events, (std::vector<std::string>{"redefinition"}));

    // With a transparent layer colour the project's transparent index is used.
    events.clear();
    layer->setTransparentColor(12);
    project.setTransparentColorIndex(12);
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, c));
    EXPECT_EQ(brush.getTransparentColor(), 12);
    // With transparent index 12, pixel (2,0) holding 3 becomes opaque. Pixel (3,2) holds 12 but is
    // not selected.
    EXPECT_EQ(opaque(brush, 1), (TRows{{1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(events, (std::vector<std::string>{"redefinition"}));

    // Without a selection the whole frame is taken.
    selection.setActive(false);
    // The project overload uses the project's own selection and timeline, and the test expects a
    // single whole frame. Only (3,2), which holds the transparent index 12, is transparent.
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, project));
    EXPECT_EQ(brush.getFrameCount(), 1);
    EXPECT_EQ(opaque(brush, 1), (TRows{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0}}));
}

TEST_F(TBrushUtilsTest, aGrabFromTheProjectUsesItsSelectionStencilAndSelectedFrames) {
    for (int f = 1; f <= 6; ++f)
        setFramePixels(frameOf(layer, f), {{f, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    project.getTimeLine().setFrameCount(6);
    {
        // The context is the project's own.
        const TBrushGrabContext c = TBrushGrabContext::fromProject(project);
        EXPECT_EQ(c.pixelSelection, &project.getPixelSelection());
        EXPECT_EQ(c.stencil, &project.getStencil());
    }
    qv::TPixelSelection& own = project.getPixelSelection();
    own.resize(qv::TPoint{stack.getWidth(), stack.getHeight()});
    own.setActive(true);
    own.getMap()->clear();
    own.getMap()->setValue(0, 0);
    own.getMap()->setValue(1, 1);
    // Selecting frames 4 and 5 in the timeline gives brush frames 1 and 2, whose (0,0) reads f+3.
    project.getTimeLine().getSelection().select(4, 5, true);

    TBitmapBrush brush;
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, project));
    ASSERT_EQ(brush.getFrameCount(), 2);
    for (int f = 1; f <= 2; ++f) {
        EXPECT_EQ(opaque(brush, f), (TRows{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}));
        EXPECT_EQ(brushPixels(brush, f)[0][0], f + 3) << "frames 4 and 5";
        EXPECT_EQ(brushPixels(brush, f)[1][1], 6);
    }

    // The project's stencil narrows its selection when asked: index 6 is protected.
    project.getStencil().setStencil(6);
    qv::appPresets.autoUpdateStencilOnSwitch = true;
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, project));
    // Pixel (1,1) holds the protected index 6 and drops out, which leaves only (0,0).
    EXPECT_EQ(opaque(brush, 1), (TRows{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(TBrushUtilsTest, failedGrabKeepsTheBrushAndAnnouncesNothing) {
    TBitmapBrush brush;
    // Prepares a 2x1 brush holding {4,5} so the test can check it survives a failed grab.
    ASSERT_TRUE(brush.resize(2, 1, 1, {kColor}));
    setFramePixels(*brush.getFramePlanes().getFrame(kColor, 1), {{4, 5}});
    // The test expects a grab from a stack this wide to fail. The brush keeps its pixels and size,
    // and only an error notification is logged.
    ASSERT_TRUE(stack.setDimensions({kColor}, 32768, 1, 1));
    EXPECT_FALSE(TBrushUtils::grabSelectedFramesAsBrush(brush, project));
    EXPECT_EQ(brushPixels(brush), (TRows{{4, 5}}));
    EXPECT_EQ(brush.getSizeAsPoint(), (qv::TPoint{2, 1}));
    EXPECT_EQ(events, (std::vector<std::string>{"notification"}));

    // No frames asked for, or no layer to take them from.
    EXPECT_FALSE(
        grab(brush, TRectangle::fromValues(0, 0, 1, 1), 1, 0, TBrushPickupTransparencyMode::bptLayer));
    // A default-constructed context is not filled from any project, and grabbing through it fails.
    // The brush still holds {4,5} afterwards.
    TBrushGrabContext none;
    EXPECT_FALSE(TBrushUtils::getFromRectangleArea(brush, none, TRectangle::fromValues(0, 0, 1, 1), 1, 1,
                                                   false, nullptr, TBrushPickupTransparencyMode::bptLayer,
                                                   TFrameLayerSelection::flsCurrent));
    EXPECT_EQ(brushPixels(brush), (TRows{{4, 5}}));
}

TEST_F(TBrushUtilsTest, colourForCutOutAreas) {
    layer->setTransparentColor(7);
    using M = TBrushPickupTransparencyMode;
    // When the first argument is true, the layer's transparent colour 7 wins in both modes.
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(true, M::bptLayer, *layer, 9), 7);
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(true, M::bptNoTransparency, *layer, 9), 7);
    // When it is false, bptLayer returns the passed 9, while bptNoTransparency returns the
    // background colour 3 from SetUp.
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(false, M::bptLayer, *layer, 9), 9);
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(false, M::bptNoTransparency, *layer, 9), 3);
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(project, M::bptAuto, *layer, 9), 9);
    layer->setTransparentColor(-1);
    // A layer colour of -1 makes the first case fall back to the passed 9.
    EXPECT_EQ(TBrushUtils::getColorToUseOnCutOutArea(true, M::bptLayer, *layer, 9), 9);
    EXPECT_EQ(TBrushUtils::getBrushPickupLayerSelection(nullptr, &project), qv::brushPickupLayerSelection);
}

TEST_F(TBrushUtilsTest, shadingFollowsTheGradients) {
    qv::TGradientCollection& gradients = project.getGradients();
    qv::TGradient* shades = gradients.addGradient();
    // Indices 10 to 14 form one multi-shade gradient.
    shades->setRange(10, 14);
    shades->multiShadeEnabled = true;

    TBitmapBrush picture;
    ASSERT_TRUE(picture.resize(4, 1, 1, {kColor}));
    setFramePixels(*picture.getFramePlanes().getFrame(kColor, 1), {{0, 10, 12, 14}});
    // Shading up moves 10→11 and 12→13, but 14 stays at the top of the range and 0, outside the
    // range, stays as it is.
    TBrushUtils::shade(project, picture, true);
    EXPECT_EQ(brushPixels(picture), (TRows{{0, 11, 13, 14}}));
    // Two steps down from {0,11,13,14} give 11→10→10 (stopped at the bottom), 13→12→11 and
    // 14→13→12.
    TBrushUtils::shade(project, picture, false);
    TBrushUtils::shade(project, picture, false);
    EXPECT_EQ(brushPixels(picture), (TRows{{0, 10, 11, 12}}));

    // Pixels in no multi-shade gradient stay.
    setFramePixels(*picture.getFramePlanes().getFrame(kColor, 1), {{1, 2, 30, 40}});
    TBrushUtils::shade(project, picture, true);
    EXPECT_EQ(brushPixels(picture), (TRows{{1, 2, 30, 40}}));

    // A rectangle takes the gradient's next cycle colour.
    gradients.setSelectedGradient(shades);
    // The expected index is computed on a copy, so shade() is the only caller on the gradient it
    // uses.
    qv::TGradient expected(*shades);
    const int next = expected.getCycledNextPaletteIndex(false);
    qv::getSharedGlobalUIValues()->setForegroundDrawingColor(1);
    qv::getSharedGlobalUIValues()->setBackgroundDrawingColor(0);
    TBitmapBrush rectangle;
    ASSERT_TRUE(rectangle.createRectangle(2, 1));
    TBrushUtils::shade(project, rectangle, true);
    // The 2x1 rectangle brush gets the next cycle index both as its colour and in each pixel.
    EXPECT_EQ(rectangle.getColor(), next);
    EXPECT_EQ(brushPixels(rectangle), (TRows{{next, next}}));
}

TEST_F(TBrushUtilsTest, alphaIsTakenAlongAndMaskedOut) {
    // Rebuilds the stack as 3x1 with one frame and an 8-bit alpha plane, then fetches layer 0
    // again.
    ASSERT_TRUE(stack.setDimensions({kColor}, 3, 1, 1));
    ASSERT_TRUE(stack.addAlphaPlane(8));
    stack.setPlaneEditMode(qv::TPlaneEditMode::pemColorAndAlpha);
    layer = stack.getLayer(0);
    layer->setTransparentColor(0);
    setFramePixels(frameOf(layer, 1), {{4, 5, 6}});
    // Alpha values are 255, 128 and 0 for pixels holding 4, 5 and 6.
    setFramePixels(*layer->getFramePlanes()->getFrame(qv::TFrameContainerType::fctAlpha, 1), {{255, 128, 0}});
    select({{0, 0}, {2, 0}});
    TBitmapBrush brush;
    ASSERT_TRUE(TBrushUtils::grabSelectedFramesAsBrush(brush, context()));
    ASSERT_TRUE(brush.isAlphaEnabled());
    // The unselected middle pixel loses its alpha. Pixel (2,0) is selected, but its alpha is
    // already 0, and the test expects it to be transparent.
    EXPECT_EQ(framePixels(*brush.getFrame(qv::TFrameContainerType::fctAlpha, 1)), (TRows{{255, 0, 0}}));
    EXPECT_EQ(brushPixels(brush)[0][0], 4);
    EXPECT_EQ(opaque(brush), (TRows{{1, 0, 0}}));

    // Merged layers keep their alpha levels.
    TProjectLayer* top = stack.insertLayer(layer, TLayerType::ltMultiFrame, false);
    ASSERT_NE(top, nullptr);
    // Distinct colours, so that blending finds every index again.
    qv::TRGBTable8 palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    for (TProjectLayer* l : {top, layer})
        frameOf(l, 1).setPalette(palette, qv::TFramePaletteStorageMode::fpsOverrideBackup);
    // The inserted top layer is given alpha 0 everywhere, so the merged grab below must return the
    // bottom layer's alpha 255, 128, 0 and its colour 4.
    top->getFramePlanes()->getFrame(qv::TFrameContainerType::fctAlpha, 1)->fill(0);
    ASSERT_TRUE(TBrushUtils::getFromRectangleArea(brush, context(), stack.getSizeAsRectangle(), 1, 1, true,
                                                  nullptr, TBrushPickupTransparencyMode::bptLayer,
                                                  TFrameLayerSelection::flsAll));
    EXPECT_EQ(framePixels(*brush.getFrame(qv::TFrameContainerType::fctAlpha, 1)), (TRows{{255, 128, 0}}));
    EXPECT_EQ(brushPixels(brush)[0][0], 4);
}

} // namespace qvtest_brush_utils

/*
 * Checks that size changes, crops, quarter and half turns, mirroring, and the alpha and pattern
 * switches change every project-sized part alike, and that a step failing part way leaves the
 * project as it was. Fixture tests compare TProjectShot snapshots taken before and after an
 * operation against pixels computed by cellOf, turnedBy or a mirror lambda. Failure tests build a
 * TFailingProject whose layer stack fails at a chosen call, or whose plane allocation fails at a
 * chosen count. They run the operation, expect false and an unchanged state, then clear the
 * failure and expect the same operation to succeed. Handlers on the application queue log project
 * events and message popups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "canvas/apDrawingFramework.h"
#include "canvas/apDrawingFrameworkServices.h"
#include "core/apProgress.h"
#include "core/apSymmetry.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/layers/hiMultiLayerOperation.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/layers/laFailingLayerStack.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProjectTransformFixture.h"
#include "document/selection/apPixelSelection.h"
#include "tools/framework/apToolSettings.h"

namespace qvtest_project_transform {

namespace {

using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using qv::TRectangle;
using qvtest::takeShot;
using qvtest::TProjectShot;

using qvtest::TFailingLayerStack;

// A project whose stack fails on demand and whose new planes for a mode
// switch fail at the given allocation (counted from 1; 0 never fails).
class TFailingProject : public TProject {
public:
    // Passes a factory that makes a TFailingLayerStack, so every stack call of this project goes
    // through the counting stack that stack() casts back to.
    TFailingProject()
        : TProject(
              TWithLayerStack{},
              [](TProject* project) -> std::unique_ptr<TProjectLayerStack> {
                  return std::make_unique<TFailingLayerStack>(project);
              },
              false) {}
    // The static_cast holds because the constructor's factory always builds a TFailingLayerStack.
    TFailingLayerStack& stack() { return static_cast<TFailingLayerStack&>(getLayerStack()); }
    // Resets the call count together with the target, so counting starts at the next operation;
    // the tests pass 0 to let every stack call through.
    void failStackAt(int call) {
        stack().failAtCall = call;
        stack().calls = 0;
    }
    // Also resets the allocation count, so failAllocationAt(2) fails the second allocation made
    // after this call.
    void failAllocationAt(int call) {
        failAllocationAtCall = call;
        allocations = 0;
    }
    int failAllocationAtCall = 0;
    int allocations = 0;

protected:
    // Counts every allocation and fails only the one whose count equals the target, returning
    // false before allocating anything. With target 2, call 1 allocates, call 2 returns false, and
    // call 3 and later allocate again. Target 0 never matches, because the pre-incremented count
    // starts at 1.
    bool allocateFramePlanes(qv::TFramePlanes& planes, qv::TPlaneTypeSet planeTypes, int32_t width,
                             int32_t height, int32_t frameCount) override {
        if (++allocations == failAllocationAtCall) return false;
        return TProject::allocateFramePlanes(planes, planeTypes, width, height, frameCount);
    }
};

// Records the progress reports.
struct TProgressLog : qv::IProgressSink {
    std::vector<int32_t> values;
    // Keeps the second argument of each report and ignores the first.
    intptr_t progressMessage(int32_t, int32_t value) override {
        values.push_back(value);
        return 0;
    }
};

// Reports a tile-map project with tiles of the given size.
class TTileParts : public qv::IDrawingFrameworkProjectParts {
public:
    int32_t tileWidth = 16;
    int32_t tileHeight = 16;
    qv::TCanvasElementStack* getCanvasElementStack(TProject&) override { return nullptr; }
    qv::TProjectLayerStack* getLayerStack(TProject& project) override { return &project.getLayerStack(); }
    bool isFloatingSelectionActive(TProject&) override { return false; }
    bool processFloatingSelectionKey(TProject&, uint16_t&, qv::TShiftState, bool) override { return false; }
    int32_t getStereoOffsetDelta(TProject&) override { return 0; }
    void setStereoOffsetDelta(TProject&, int32_t) override {}
    // Reports the project's own tile-mapping switch together with the configured tile size, which
    // is 16 x 16 unless a test changes the fields.
    qv::TProjectTileMappingState getTileMappingState(const TProject& project) override {
        qv::TProjectTileMappingState state;
        state.enabled = project.isTileMappingEnabled();
        state.tileWidth = tileWidth;
        state.tileHeight = tileHeight;
        return state;
    }
};

// Copies the element set of each project event into a vector the test owns. That vector must
// outlive the handler, which is handed to the queue as a unique_ptr.
class TProjectEventLog : public qv::TAppEventHandler {
public:
    explicit TProjectEventLog(std::vector<qv::TProjectEventElementsSet>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TProjectEvent*>(&event) != nullptr;
    }
    // The static_cast holds because canProcess accepts only a TProjectEvent.
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TProjectEvent&>(event).getElements());
    }

private:
    std::vector<qv::TProjectEventElementsSet>& FLog;
};

using TProjectTransform = qvtest::TProjectTransformTest;

// Cuts a rectangle, row by row, out of a row-major buffer of the given width, without clipping, so
// the cell must lie inside the buffer. For width 30 and the cell 4, 3, 11 x 9, the first byte is
// at index 3 * 30 + 4 = 94 and the result has 99 bytes.
qvtest::TBytes cellOf(const qvtest::TBytes& pixels, int32_t width, const TRectangle& cell) {
    qvtest::TBytes bytes;
    for (int32_t y = cell.top; y < cell.top + cell.height; ++y)
        for (int32_t x = cell.left; x < cell.left + cell.width; ++x)
            bytes.push_back(pixels[size_t(y) * size_t(width) + size_t(x)]);
    return bytes;
}

// Every frame of every plane of every layer with frames, in stack order.
std::vector<qv::TFrame*> allFrames(TProject& project) {
    // Uses the same order as takeShot, so index i here and pixels[i] of a shot refer to the same
    // frame.
    std::vector<qv::TFrame*> frames;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        qv::TFramePlanes& planes = *layer->getFramePlanes();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            for (auto plane : qv::kAllPlaneTypes)
                if (qv::TFrame* frame = planes.getFrame(plane, index)) frames.push_back(frame);
    }
    return frames;
}

// Every project-sized part has the size.
void expectSize(TProject& project, int32_t width, int32_t height) {
    EXPECT_EQ(project.getWidth(), width);
    EXPECT_EQ(project.getHeight(), height);
    for (qv::TFrame* frame : allFrames(project)) {
        EXPECT_EQ(frame->getWidth(), width);
        EXPECT_EQ(frame->getHeight(), height);
    }
    for (const auto& layer : project.getLayerStack().getLayers())
        if (layer->hasFrames()) {
            EXPECT_EQ(layer->getFramePlanes()->getWidth(), width);
            EXPECT_EQ(layer->getFramePlanes()->getHeight(), height);
        }
    EXPECT_EQ(project.getModificationMap().getWidth(), width);
    EXPECT_EQ(project.getModificationMap().getHeight(), height);
    const qv::TPixelSelection& selection = project.getPixelSelection();
    EXPECT_EQ(selection.getSize(), (qv::TPoint{width, height}));
    // The backup map is checked as well, since a size operation has to resize both maps of an
    // active selection.
    if (selection.getActive()) {
        EXPECT_EQ(selection.getMap()->getWidth(), width);
        EXPECT_EQ(selection.getMap()->getHeight(), height);
        EXPECT_EQ(selection.getMapBackup()->getWidth(), width);
        EXPECT_EQ(selection.getMapBackup()->getHeight(), height);
    }
    // Spare and background planes are optional; a null pointer means the part is absent and there
    // is nothing to check.
    for (const qv::TFramePlanes* planes : {project.getSpareFramePlanes(), project.getFixedBackground()})
        if (planes) {
            EXPECT_EQ(planes->getWidth(), width);
            EXPECT_EQ(planes->getHeight(), height);
        }
}

// For 15 x 9, the view centre lands on the exact half, 7.5, 4.5, and the symmetry centre on the
// whole halves, 7, 4.
TEST_F(TProjectTransform, setSizeCentresTheViewAndTheSymmetry) {
    build();
    ASSERT_TRUE(FProject->setSize(15, 9, 2));
    EXPECT_DOUBLE_EQ(FProject->zoomCenter.Fx, 7.5);
    EXPECT_DOUBLE_EQ(FProject->zoomCenter.Fy, 4.5);
    EXPECT_DOUBLE_EQ(FProject->getSymmetry().getCenter().Fx, 7.0);
    EXPECT_DOUBLE_EQ(FProject->getSymmetry().getCenter().Fy, 4.0);
    EXPECT_EQ(FProject->getTimeLine().getFrameCount(), 2);
    expectSize(*FProject, 15, 9);
}

TEST_F(TProjectTransform, setSizeBelowTheActiveFrameMakesTheLastFrameActive) {
    // Six frames are built so that frame 5 can be made active; shrinking to three frames must move
    // the active frame to 3.
    build(*(FProject = std::make_unique<TProject>()), kWidth, kHeight, 6);
    FProject->setActiveFrameIndex(5);
    std::vector<qv::TProjectEventElementsSet> events;
    qv::getAppEventQueue()->addHandler(std::make_unique<TProjectEventLog>(events));
    ASSERT_TRUE(FProject->setSize(kWidth, kHeight, 3));
    EXPECT_EQ(FProject->getActiveFrameIndex(), 3);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].contains(qv::TProjectEventElements::peBeforeActiveFrameChange));
    EXPECT_TRUE(events[1].contains(qv::TProjectEventElements::peActiveFrameChanged));
}

TEST_F(TProjectTransform, setSizeKeepsTheSpareFrameAndSelectionInStep) {
    build();
    addProjectSizedParts(*FProject);
    // The width, the height and the frame count all change, from 30 x 20 x 3 to 41 x 17 x 4.
    ASSERT_TRUE(FProject->setSize(41, 17, 4));
    expectSize(*FProject, 41, 17);
    EXPECT_TRUE(FProject->isSpareFrameEnabled());
    // A frozen frame of the old size is let go.
    EXPECT_FALSE(FProject->isBackgroundFixed());
}

// Every change of the mask switches a selection with no pixel left off; a
// size change or crop that cuts the selected pixels away does the same, and
// the undo of such a change brings back exactly the selection before it.
TEST_F(TProjectTransform, aSizeOrCropThatLeavesNoSelectedPixelSwitchesTheSelectionOff) {
    for (bool crop : {false, true}) {
        SCOPED_TRACE(crop ? "crop" : "size");
        build();
        ASSERT_TRUE(FProject->enablePixelSelection(true));
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        // Selects the two pixels at 27, 18 and 28, 18 of the 30 x 20 picture, both outside the 10
        // x 10 area that either change keeps.
        selection.getMap()->fill(TRectangle::fromValues(kWidth - 3, kHeight - 2, 2, 1), true);
        FProject->backupPixelSelection();
        auto record = std::make_unique<qv::TMultiLayerOperation>(&FProject->getOperationHistory(), "");
        ASSERT_TRUE(record->store());
        FProject->getOperationHistory().append(std::move(record));
        if (crop)
            ASSERT_TRUE(FProject->crop(TRectangle::fromValues(0, 0, 10, 10)));
        else
            ASSERT_TRUE(FProject->setSize(10, 10, FProject->getFrameCount()));
        // No selected pixel lies inside the kept area, so the selection is switched off.
        EXPECT_FALSE(selection.getActive());

        // Undo must restore the full 30-wide map with pixel 28, 18 still set, and redo must switch
        // the selection off again.
        FProject->getOperationHistory().undo(nullptr);
        ASSERT_TRUE(selection.getActive());
        EXPECT_EQ(selection.getMap()->getSize().width, kWidth);
        EXPECT_TRUE(selection.getMap()->getValue(kWidth - 2, kHeight - 2));
        FProject->getOperationHistory().redo(nullptr);
        EXPECT_FALSE(selection.getActive());
    }
    // A selection that keeps a pixel stays on.
    build();
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    // Pixel 2, 2 lies inside the 10 x 10 area, so this selection keeps a pixel.
    FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(2, 2, 1, 1), true);
    ASSERT_TRUE(FProject->setSize(10, 10, FProject->getFrameCount()));
    EXPECT_TRUE(FProject->getPixelSelection().getActive());
}

TEST_F(TProjectTransform, cropsOfATileMapProjectCoverWholeTiles) {
    qv::createDrawingFramework();
    TTileParts parts;
    qv::getDrawingFramework()->setProjectParts(&parts);
    // Each area is widened outward to whole 16 x 16 tiles of the 48 x 48 picture. For 17, 3, 1 x
    // 30, x 17 falls in the tile from 16 to 32, and y 3 to 33 spans the tiles from 0 to 48, giving
    // 16, 0, 16 x 48. For -3, 40, 50 x 20, widening gives x -16 to 48 and y 32 to 64, which
    // clipping to the picture leaves as 0, 32, 48 x 16.
    const struct {
        TRectangle area;
        TRectangle expected;
    } cases[] = {
        {TRectangle::fromValues(0, 0, 17, 17), TRectangle::fromValues(0, 0, 32, 32)},
        {TRectangle::fromValues(5, 5, 10, 10), TRectangle::fromValues(0, 0, 16, 16)},
        {TRectangle::fromValues(17, 3, 1, 30), TRectangle::fromValues(16, 0, 16, 48)},
        // Widened beyond the picture, then clipped to it.
        {TRectangle::fromValues(-3, 40, 50, 20), TRectangle::fromValues(0, 32, 48, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.area.left) + "," + testing::PrintToString(c.area.top));
        // A new project is built for each case because every crop shrinks the picture.
        FProject = std::make_unique<TProject>();
        build(*FProject, 48, 48, 2);
        FProject->projectType = qv::TProjectType::ptTileMap;
        const TProjectShot before = takeShot(*FProject);
        ASSERT_TRUE(FProject->crop(c.area));
        expectSize(*FProject, c.expected.width, c.expected.height);
        const TProjectShot after = takeShot(*FProject);
        // Every frame's pixels must equal the widened cell cut from the same frame before the
        // crop.
        ASSERT_EQ(after.pixels.size(), before.pixels.size());
        for (size_t i = 0; i < before.pixels.size(); ++i)
            EXPECT_EQ(after.pixels[i], cellOf(before.pixels[i], 48, c.expected)) << "frame " << i;
    }
    // The framework holds a pointer to the local parts, so it is freed before parts goes out of
    // scope.
    FProject.reset();
    qv::freeDrawingFramework();
}

TEST_F(TProjectTransform, cropToTheWholePictureOrOutsideItDoesNothing) {
    build();
    TProgressLog progress;
    qv::setProgressSink(&progress);
    // The five areas are the whole picture, a larger area that clips to it, one starting at the
    // right edge, one ending at the left edge, and one of zero width; none of them crops anything
    // away.
    const TRectangle noOps[] = {TRectangle::fromValues(0, 0, kWidth, kHeight),
                                TRectangle::fromValues(-5, -5, kWidth + 10, kHeight + 10),
                                TRectangle::fromValues(kWidth, 0, 10, 10),
                                TRectangle::fromValues(-10, 2, 10, 5), TRectangle::fromValues(3, 3, 0, 5)};
    // A change after the last backup shows whether a backup was taken.
    qv::TFrame* frame = FProject->getSelectedFramePlane(kColour);
    // The backup value plus one differs from the backup for every value, since 255 wraps to 0, so
    // any backup taken during a crop would make the two values equal again.
    frame->setPixel(0, 0, uint8_t(FProject->getPlaneBackupFrame(kColour)->getPixel(0, 0) + 1));
    const TProjectShot before = takeShot(*FProject);
    for (const TRectangle& area : noOps) {
        EXPECT_TRUE(FProject->crop(area));
        EXPECT_EQ(takeShot(*FProject), before);
    }
    EXPECT_NE(FProject->getPlaneBackupFrame(kColour)->getPixel(0, 0), frame->getPixel(0, 0));
    // A crop that does nothing reports no progress.
    EXPECT_TRUE(progress.values.empty());
    qv::setProgressSink(nullptr);
}

TEST_F(TProjectTransform, cropKeepsTheAreaOfEveryPart) {
    build();
    addProjectSizedParts(*FProject);
    const TRectangle area = TRectangle::fromValues(4, 3, 11, 9);
    const TProjectShot before = takeShot(*FProject);
    TProgressLog progress;
    qv::setProgressSink(&progress);
    ASSERT_TRUE(FProject->crop(area));
    qv::setProgressSink(nullptr);
    // The real crop makes exactly two progress reports, with the values shown.
    EXPECT_EQ(progress.values, (std::vector<int32_t>{1, -1}));
    expectSize(*FProject, 11, 9);
    const TProjectShot after = takeShot(*FProject);
    // Every part keeps its old content from the 11 x 9 area at 4, 3.
    for (size_t i = 0; i < before.pixels.size(); ++i)
        EXPECT_EQ(after.pixels[i], cellOf(before.pixels[i], kWidth, area));
    EXPECT_EQ(after.mask, cellOf(before.mask, kWidth, area));
    for (size_t i = 0; i < before.spare.size(); ++i)
        EXPECT_EQ(after.spare[i], cellOf(before.spare[i], kWidth, area));
    for (size_t i = 0; i < before.background.size(); ++i)
        EXPECT_EQ(after.background[i], cellOf(before.background[i], kWidth, area));
    // The backup holds the cropped active frame.
    EXPECT_TRUE(FProject->getPlaneBackupFrame(kColour)->equals(*FProject->getSelectedFramePlane(kColour)));
}

// Where (x, y) of a width-wide, height-high picture lands after a quarter
// turn, either way.
qv::TPoint turnedClockwise(int32_t x, int32_t y, int32_t /*width*/, int32_t height) {
    // For 30 x 20, pixel 0, 0 lands at 19, 0 when turned clockwise, and at 0, 29 when turned
    // anticlockwise.
    return qv::TPoint{height - 1 - y, x};
}
qv::TPoint turnedAnticlockwise(int32_t x, int32_t y, int32_t width, int32_t /*height*/) {
    return qv::TPoint{y, width - 1 - x};
}

// Whether after holds before turned by the mapping.
bool turnedBy(const qvtest::TBytes& before, const qvtest::TBytes& after, int32_t width, int32_t height,
              qv::TPoint (*turn)(int32_t, int32_t, int32_t, int32_t)) {
    // The turned picture is height pixels wide, so the target index is to.y * height + to.x; the
    // first mismatch ends the check.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const qv::TPoint to = turn(x, y, width, height);
            if (after[size_t(to.y) * size_t(height) + size_t(to.x)] !=
                before[size_t(y) * size_t(width) + size_t(x)])
                return false;
        }
    return true;
}

TEST_F(TProjectTransform, aQuarterTurnTurnsEveryPartTheSameWay) {
    build();
    addProjectSizedParts(*FProject);
    const TProjectShot before = takeShot(*FProject);
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm90));
    expectSize(*FProject, kHeight, kWidth);
    // The backup frames of both planes are turned too, and are now 20 wide.
    EXPECT_EQ(FProject->getPlaneBackupFrame(kColour)->getWidth(), kHeight);
    EXPECT_EQ(FProject->getPlaneBackupFrame(kAlpha)->getWidth(), kHeight);
    const TProjectShot after = takeShot(*FProject);
    // The direction of the turn is not assumed: the first frame decides it, and every other part
    // must then turn the same way.
    const bool clockwise = turnedBy(before.pixels[0], after.pixels[0], kWidth, kHeight, &turnedClockwise);
    const auto turn = clockwise ? &turnedClockwise : &turnedAnticlockwise;
    std::vector<std::pair<const qvtest::TBytes*, const qvtest::TBytes*>> parts;
    for (size_t i = 0; i < before.pixels.size(); ++i)
        parts.emplace_back(&before.pixels[i], &after.pixels[i]);
    for (size_t i = 0; i < before.spare.size(); ++i)
        parts.emplace_back(&before.spare[i], &after.spare[i]);
    for (size_t i = 0; i < before.background.size(); ++i)
        parts.emplace_back(&before.background[i], &after.background[i]);
    // The mask joins the list, so the selection must turn with the pixels.
    parts.emplace_back(&before.mask, &after.mask);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(turnedBy(*parts[i].first, *parts[i].second, kWidth, kHeight, turn)) << "part " << i;
    EXPECT_TRUE(FProject->getUnsavedChanges());
}

TEST_F(TProjectTransform, turnsComposeAndUndoEachOther) {
    build();
    addProjectSizedParts(*FProject);
    const TProjectShot start = takeShot(*FProject);
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm180));
    expectSize(*FProject, kWidth, kHeight);
    const TProjectShot halfTurn = takeShot(*FProject);
    // A half turn of random content has to change something; otherwise the equalities that follow
    // would prove nothing.
    EXPECT_NE(halfTurn, start);
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm180));
    EXPECT_EQ(takeShot(*FProject), start);
    // Two quarter turns must equal the half turn, and two three-quarter turns from there make a
    // full turn back to the start.
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm90));
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm90));
    EXPECT_EQ(takeShot(*FProject), halfTurn);
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm270));
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm270));
    EXPECT_EQ(takeShot(*FProject), start);
}

TEST_F(TProjectTransform, aTurnAndItsInverseRestoreEveryPixelOfRandomProjects) {
    for (int round = 0; round < 12; ++round) {
        FProject = std::make_unique<TProject>();
        // Random sizes from 1 to 40 include pictures only one pixel wide or one pixel high.
        build(*FProject, randomInt(1, 40), randomInt(1, 40), randomInt(1, 3));
        if (randomInt(0, 1)) addProjectSizedParts(*FProject);
        const TProjectShot start = takeShot(*FProject);
        // randomInt(0, 2) picks one of the first three rotation modes.
        const auto mode = qv::TRotationMode(randomInt(0, 2));
        ASSERT_TRUE(FProject->rotate(mode));
        // inverse gives the mode that undoes the first turn, so each round must end where it
        // started.
        ASSERT_TRUE(FProject->rotate(qv::TCanvasRotateOperation::inverse(mode)));
        EXPECT_EQ(takeShot(*FProject), start) << "round " << round;
    }
}

TEST_F(TProjectTransform, mirroringMirrorsEveryPartAndTwiceRestores) {
    build();
    addProjectSizedParts(*FProject);
    const TProjectShot start = takeShot(*FProject);
    // Each mode is applied, checked against the mirror lambda, and applied again to get back to
    // the start before the next mode.
    for (auto mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        FProject->flip(mode);
        const TProjectShot flipped = takeShot(*FProject);
        auto mirrored = [&](const qvtest::TBytes& bytes) {
            qvtest::TBytes result(bytes.size());
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Horizontal mirroring sends x to kWidth - 1 - x, so 0 goes to 29; vertical
                    // mirroring sends y 0 to 19.
                    const int32_t fx = mode == qv::TFlipMode::fmHorizontal ? kWidth - 1 - x : x;
                    const int32_t fy = mode == qv::TFlipMode::fmVertical ? kHeight - 1 - y : y;
                    result[size_t(fy) * kWidth + size_t(fx)] = bytes[size_t(y) * kWidth + size_t(x)];
                }
            return result;
        };
        for (size_t i = 0; i < start.pixels.size(); ++i)
            EXPECT_EQ(flipped.pixels[i], mirrored(start.pixels[i]));
        EXPECT_EQ(flipped.mask, mirrored(start.mask));
        for (size_t i = 0; i < start.spare.size(); ++i)
            EXPECT_EQ(flipped.spare[i], mirrored(start.spare[i]));
        for (size_t i = 0; i < start.background.size(); ++i)
            EXPECT_EQ(flipped.background[i], mirrored(start.background[i]));
        FProject->flip(mode);
        EXPECT_EQ(takeShot(*FProject), start);
    }
}

TEST_F(TProjectTransform, aSelectionSwitchedOffComesBackTurnedAndMirroredWithThePicture) {
    build();
    addProjectSizedParts(*FProject);
    qv::TPixelSelection& selection = FProject->getPixelSelection();
    // The shot is taken before anything changes, because the rebuilt project below must match it.
    const TProjectShot start = takeShot(*FProject);
    // While switched off, the selection's map must still follow the turn and the mirror.
    selection.setActive(false);
    ASSERT_FALSE(selection.getActive());
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm90));
    FProject->flip(qv::TFlipMode::fmHorizontal);
    selection.setActive(true);
    const TProjectShot live = takeShot(*FProject);
    // The same steps with the selection on all the time.
    FProject = std::make_unique<TProject>();
    // Reseeding with the fixture's seed makes build and addProjectSizedParts draw the same
    // numbers, so the second project equals the first, as the next assertion checks.
    FRandom.seed(20261213);
    build();
    addProjectSizedParts(*FProject);
    ASSERT_EQ(takeShot(*FProject), start);
    ASSERT_TRUE(FProject->rotate(qv::TRotationMode::rm90));
    FProject->flip(qv::TFlipMode::fmHorizontal);
    EXPECT_EQ(takeShot(*FProject).mask, live.mask);
    // The selection size follows the quarter turn, going from 30 x 20 to 20 x 30.
    EXPECT_EQ(live.selectionSize, (qv::TPoint{kHeight, kWidth}));
}

TEST_F(TProjectTransform, switchingAlphaToTheStateItHasKeepsTheHistory) {
    build();
    FProject->getOperationHistory().append(
        qv::TCanvasFlipOperation::execute(*FProject, qv::TFlipMode::fmHorizontal));
    ASSERT_EQ(FProject->getOperationHistory().getCount() - 1, 1);
    // Switching alpha to the state it already has must return true and keep the recorded flip.
    EXPECT_TRUE(FProject->enableAlpha(true, 8));
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, 1);

    // Switching alpha off clears the history and drops the alpha backup frame.
    EXPECT_TRUE(FProject->enableAlpha(false, 8));
    EXPECT_FALSE(FProject->isAlphaEnabled());
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, 0);
    EXPECT_EQ(FProject->getPlaneBackupFrame(kAlpha), nullptr);

    FProject->getOperationHistory().append(
        qv::TCanvasFlipOperation::execute(*FProject, qv::TFlipMode::fmVertical));
    // Switching it off again while it is off keeps the newly recorded step.
    EXPECT_TRUE(FProject->enableAlpha(false, 8));
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, 1);

    // Switching alpha on with a new depth clears the history, releases the fixed background,
    // stores the depth of 4 and makes the alpha plane visible.
    ASSERT_TRUE(FProject->fixBackGround(true));
    EXPECT_TRUE(FProject->enableAlpha(true, 4));
    EXPECT_TRUE(FProject->isAlphaEnabled());
    EXPECT_EQ(FProject->getProjectSettings().getChannels().alphaBits, 4);
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, 0);
    EXPECT_FALSE(FProject->isBackgroundFixed());
    EXPECT_TRUE(FProject->getLayerStack().getVisiblePlanes().contains(kAlpha));
    EXPECT_TRUE(FProject->getUnsavedChanges());
}

TEST(TProjectTransformFailure, aFailedAlphaSwitchChangesNothing) {
    // Points the configuration folder at a path that does not exist, so settings are not read from
    // the user's configuration folder.
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    qv::createAppEventQueue();
    {
        TFailingProject project;
        // A multi-frame layer gives the alpha switch planes to change.
        project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
        project.getOperationHistory().append(
            qv::TCanvasFlipOperation::execute(project, qv::TFlipMode::fmVertical));
        // The second stack call fails, so the switch stops part way through.
        project.failStackAt(2);
        EXPECT_FALSE(project.enableAlpha(true, 5));
        EXPECT_FALSE(project.isAlphaEnabled());
        // The recorded flip survives and the alpha depth stays at 8.
        EXPECT_EQ(project.getOperationHistory().getCount() - 1, 1);
        EXPECT_EQ(project.getProjectSettings().getChannels().alphaBits, 8);
    }
    qv::freeAppEventQueue();
}

TEST_F(TProjectTransform, theAlphaDepthReachesSettingsAndPlanes) {
    build();
    FProject->setAlphaBitDepth(2);
    EXPECT_EQ(FProject->getProjectSettings().getChannels().alphaBits, 2);
    // Only the alpha depth changes; the colour channels keep 8 bits.
    EXPECT_EQ(FProject->getProjectSettings().getChannels().redBits, 8);
    qv::TFrame* alpha = FProject->getSelectedFramePlane(kAlpha);
    // Two bits: four gray levels.
    std::vector<uint8_t> levels;
    for (const auto& entry : *alpha->getRgbTablePtr())
        if (std::find(levels.begin(), levels.end(), entry.red) == levels.end()) levels.push_back(entry.red);
    EXPECT_EQ(levels.size(), 4u);
}

TEST_F(TProjectTransform, patternDrawingRepeatsThePictureAndGivesTheCellBack) {
    build(*(FProject = std::make_unique<TProject>()), 16, 16, 2);
    addProjectSizedParts(*FProject);
    FProject->releaseFixedBackground();
    const TProjectShot cell = takeShot(*FProject);
    ASSERT_NE(FProject->getPatternDrawProcessor(), nullptr);
    // Five repeats each way turn the 16 x 16 cell into an 80 x 80 picture.
    EXPECT_EQ(FProject->getPatternDrawProcessor()->getSettings().patternRepeatX, 5);
    ASSERT_TRUE(FProject->enablePatternDrawing(true));
    EXPECT_TRUE(FProject->isPatternDrawingEnabled());
    expectSize(*FProject, 80, 80);
    // While the picture is tiled, getWidth(true) and getHeight(true) give the cell size.
    EXPECT_EQ(FProject->getWidth(true), 16);
    EXPECT_EQ(FProject->getHeight(true), 16);
    const TProjectShot tiled = takeShot(*FProject);
    // Each of the 25 cells, placed at multiples of 16, must repeat the frame's original pixels.
    ASSERT_EQ(tiled.pixels.size(), cell.pixels.size());
    for (size_t i = 0; i < cell.pixels.size(); ++i)
        for (int32_t cy = 0; cy < 5; ++cy)
            for (int32_t cx = 0; cx < 5; ++cx)
                EXPECT_EQ(cellOf(tiled.pixels[i], 80, TRectangle::fromValues(cx * 16, cy * 16, 16, 16)),
                          cell.pixels[i])
                    << "frame " << i << " cell " << cx << "," << cy;
    // The selection and the spare frame keep their content at the top left.
    EXPECT_EQ(cellOf(tiled.mask, 80, TRectangle::fromValues(16, 16)), cell.mask);
    EXPECT_TRUE(FProject->getModificationMap().isEmpty());
    EXPECT_TRUE(FProject->enablePatternDrawing(true));

    ASSERT_TRUE(FProject->enablePatternDrawing(false));
    EXPECT_FALSE(FProject->isPatternDrawingEnabled());
    const TProjectShot back = takeShot(*FProject);
    // Switching off gives back exactly the original pixels, tables and mask.
    EXPECT_EQ(back.pixels, cell.pixels);
    EXPECT_EQ(back.tables, cell.tables);
    EXPECT_EQ(back.mask, cell.mask);
    expectSize(*FProject, 16, 16);
    EXPECT_TRUE(FProject->enablePatternDrawing(false));
}

// More repeats than the canvas has pixels leave cells below one pixel: nothing
// repeats and nothing else changes.
TEST_F(TProjectTransform, patternCellsBelowOnePixelRepeatNothing) {
    // A 3 x 8 picture of one frame; enabling pattern drawing makes it 3 times the repeat count
    // wide.
    build(*(FProject = std::make_unique<TProject>()), 3, 8, 1);
    ASSERT_TRUE(FProject->enablePatternDrawing(true));
    qv::TPatternDrawProcessor& processor = *FProject->getPatternDrawProcessor();
    qv::TPatternRepeatSettings settings = processor.getSettings();
    ASSERT_EQ(FProject->getWidth(), 3 * settings.patternRepeatX);
    // A canvas narrower than the repeat count.
    settings.patternRepeatX = FProject->getWidth() + 1;
    settings.patternRepeatY = 2;
    processor.updateSettings(settings, FProject.get());
    // A width W split into W + 1 repeats rounds down to a cell width of 0.
    EXPECT_EQ(processor.getSettings().patternWidth, 0);
    qv::TFrame& frame = *FProject->getSelectedFramePlane(kColour);
    std::vector<uint8_t> before;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            before.push_back(frame.getPixel(x, y));
    // Inverting pixel 1, 1 makes it differ from its old value, and the expected vector takes the
    // new value, so any copy of it made elsewhere by applyPatternRepeat shows up as a difference.
    frame.setPixel(1, 1, uint8_t(frame.getPixel(1, 1) ^ 0xFF));
    before[size_t(1 * frame.getWidth() + 1)] = frame.getPixel(1, 1);
    processor.applyPatternRepeat(&frame, nullptr, nullptr, TRectangle::fromValues(1, 1, 1, 1));
    std::vector<uint8_t> after;
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            after.push_back(frame.getPixel(x, y));
    EXPECT_EQ(after, before);
    // No cell position covers the frame either.
    EXPECT_TRUE(processor.calculateCoveringPatternPositions(frame.getRectangle(), frame.getRectangle()).empty());
}

TEST_F(TProjectTransform, patternDrawingRepeatsTheAlphaPlaneWhileOnlyColourIsEdited) {
    // An 8 x 6 picture with 3 x 2 repeats becomes 24 x 12 when tiled.
    build(*(FProject = std::make_unique<TProject>()), 8, 6, 1);
    // Only the colour plane is edited, yet both planes must be repeated.
    FProject->getLayerStack().setPlaneEditMode(qv::TPlaneEditMode::pemColorOnly);
    qv::TPatternRepeatSettings settings = FProject->getPatternDrawProcessor()->getSettings();
    settings.patternRepeatX = 3;
    settings.patternRepeatY = 2;
    FProject->getPatternDrawProcessor()->updateSettings(settings, nullptr);
    const TProjectShot cell = takeShot(*FProject);
    ASSERT_TRUE(FProject->enablePatternDrawing(true));
    const TProjectShot tiled = takeShot(*FProject);
    // The checked cell at 16, 6 is the last cell of the 3 x 2 grid, and it is checked for every
    // plane.
    for (size_t i = 0; i < cell.pixels.size(); ++i)
        EXPECT_EQ(cellOf(tiled.pixels[i], 24, TRectangle::fromValues(16, 6, 8, 6)), cell.pixels[i]) << i;
}

TEST(TProjectTransformFailure, anInjectedFailureLeavesEveryPartConsistent) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    // A plain TEST has no fixture, so it saves and restores the globals itself.
    const auto saved = qv::getProjectPartFactories();
    const auto savedServices = qv::getCanvasModificationServices();
    qv::registerPatternDrawProjectPart();
    qv::createAppEventQueue();
    {
        const std::function<bool(TFailingProject&)> operations[] = {
            [](TFailingProject& p) { return p.rotate(qv::TRotationMode::rm90); },
            [](TFailingProject& p) { return p.rotate(qv::TRotationMode::rm180); },
            [](TFailingProject& p) { return p.crop(TRectangle::fromValues(2, 3, 7, 5)); },
            [](TFailingProject& p) { return p.setSize(12, 9, 4); },
        };
        // Each operation runs with the failure placed at the first, second and third stack call in
        // turn.
        for (size_t op = 0; op < std::size(operations); ++op)
            for (int failAt : {1, 2, 3}) {
                SCOPED_TRACE("operation " + std::to_string(op) + ", layer " + std::to_string(failAt));
                TFailingProject project;
                project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
                project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltGroup);
                project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
                ASSERT_TRUE(project.setSize(20, 11, 2));
                for (qv::TFrame* frame : allFrames(project))
                    for (int32_t i = 0; i < 20 * 11; ++i)
                        frame->setPixel(i % 20, i / 20, uint8_t(i * 7 + 3));
                project.getPixelSelection().selectAll();
                ASSERT_TRUE(project.createSpareFrame());
                const TProjectShot before = takeShot(project);
                project.failStackAt(failAt);
                // Each failing run must return false and leave the size and the timeline
                // unchanged.
                EXPECT_FALSE(operations[op](project));
                expectSize(project, 20, 11);
                EXPECT_EQ(project.getTimeLine().getFrameCount(), 2);
                // Every operation prepares every layer before any changes.
                EXPECT_EQ(takeShot(project), before);
            }

        // Pattern drawing: the new planes of either layer.
        for (int failAt : {1, 2}) {
            SCOPED_TRACE("allocation " + std::to_string(failAt));
            TFailingProject project;
            project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
            // With the repeats used here, a 6 x 4 picture tiles to 30 x 20.
            ASSERT_TRUE(project.setSize(6, 4, 2));
            for (qv::TFrame* frame : allFrames(project))
                frame->setPixel(1, 2, 9);
            project.getPixelSelection().selectAll();
            const TProjectShot before = takeShot(project);
            // The failure hits the first or the second allocation of the switch; either way the
            // switch is refused and nothing changes.
            project.failAllocationAt(failAt);
            EXPECT_FALSE(project.enablePatternDrawing(true));
            EXPECT_FALSE(project.isPatternDrawingEnabled());
            EXPECT_EQ(takeShot(project), before);
            expectSize(project, 6, 4);
            // With no failure the same switch succeeds, so the refusal came from the allocation
            // alone.
            project.failAllocationAt(0);
            EXPECT_TRUE(project.enablePatternDrawing(true));
            expectSize(project, 30, 20);
        }
        // A spare frame that cannot follow goes; the switch completes.
        {
            TFailingProject project;
            ASSERT_TRUE(project.setSize(6, 4, 1));
            ASSERT_TRUE(project.createSpareFrame());
            project.failAllocationAt(2);
            EXPECT_FALSE(project.enablePatternDrawing(true));
            EXPECT_TRUE(project.isPatternDrawingEnabled());
            EXPECT_FALSE(project.isSpareFrameEnabled());
            expectSize(project, 30, 20);
        }
    }
    qv::freeAppEventQueue();
    qv::setProjectPartFactories(saved);
    qv::setCanvasModificationServices(savedServices);
}

// Collects the texts of the message boxes.
class TPopupLog : public qv::TAppEventHandler {
public:
    explicit TPopupLog(std::vector<std::string>& texts) : FTexts(texts) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TMessagePopupEvent*>(&event) != nullptr;
    }
    // The static_cast holds because canProcess accepts only a TMessagePopupEvent.
    void process(qv::TAppEvent& event) override {
        FTexts.push_back(static_cast<qv::TMessagePopupEvent&>(event).getText());
    }

private:
    std::vector<std::string>& FTexts;
};

// A 20 x 11 project of three frames with four layers with frames (two
// animation and two image layers) around a group, random pixels in every
// plane, a partly selected area, a spare frame, a fixed background, a
// playback range, frame 3 active and one step in the history.
void buildFailingProject(TFailingProject& project, bool alpha, std::mt19937& random) {
    using TLayerType = qv::TProjectLayer::TLayerType;
    TProjectLayerStack& stack = project.getLayerStack();
    ASSERT_NE(stack.appendLayer(TLayerType::ltSingleFrame), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltGroup), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltMultiFrame), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltSingleFrame), nullptr);
    // Layers are appended first so that setSize gives every layer with frames planes of the new
    // size.
    ASSERT_TRUE(project.setSize(20, 11, 3));
    if (alpha) {
        ASSERT_TRUE(project.enableAlpha(true, 8));
    }
    // uint8_t(random()) keeps the low byte of each draw; the caller's generator makes the content
    // repeat for the same seed.
    for (qv::TFrame* frame : allFrames(project))
        for (int32_t y = 0; y < frame->getHeight(); ++y)
            for (int32_t x = 0; x < frame->getWidth(); ++x)
                frame->setPixel(x, y, uint8_t(random()));
    qv::TPixelSelection& selection = project.getPixelSelection();
    selection.setActive(true);
    ASSERT_TRUE(selection.getActive());
    // random() % 3 == 0 selects about one pixel in three.
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 20; ++x)
            if (random() % 3 == 0) selection.getMap()->setValue(x, y);
    selection.backup();
    ASSERT_TRUE(project.createSpareFrame());
    ASSERT_TRUE(project.fixBackGround(true));
    // A one-frame playback range and frame 3 as the active frame give the timeline a state that a
    // failed change must keep.
    project.getTimeLine().setPlaybackStartFrame(2);
    project.getTimeLine().setPlaybackEndFrame(2);
    project.setActiveFrameIndex(3);
    // The flip is the one history step that the tests expect at position 1.
    project.getOperationHistory().append(
        qv::TCanvasFlipOperation::execute(project, qv::TFlipMode::fmHorizontal));
}

// What a failed size change must leave as it was besides the project-sized parts.
struct TProjectState {
    TProjectShot shot;
    bool alpha = false;
    int32_t timeLineFrames = 0;
    int32_t playbackStart = 0;
    int32_t playbackEnd = 0;
    int32_t activeFrame = 0;
    // Both the count and the position are compared, so a failed change may neither add a step nor
    // move the position.
    int32_t historyCount = 0;
    int32_t historyPosition = 0;
    bool operator==(const TProjectState&) const = default;
};

// Adds the non-pixel state to the shot's size and frame count, so a failed comparison shows which
// of them differ.
void PrintTo(const TProjectState& state, std::ostream* os) {
    PrintTo(state.shot, os);
    *os << ", alpha " << state.alpha << ", timeline " << state.timeLineFrames << " (" << state.playbackStart
        << ".." << state.playbackEnd << "), active " << state.activeFrame << ", history "
        << state.historyPosition << "/" << state.historyCount;
}

TProjectState stateOf(TProject& project) {
    return TProjectState{takeShot(project),
                         project.isAlphaEnabled(),
                         project.getTimeLine().getFrameCount(),
                         project.getTimeLine().getPlaybackStartFrame(),
                         project.getTimeLine().getPlaybackEndFrame(),
                         project.getActiveFrameIndex(),
                         project.getOperationHistory().getCount(),
                         project.getOperationHistory().getPosition()};
}

TEST(TProjectTransformFailure, aSizeChangeFailingAtAnyLayerLeavesTheWholeProjectAsItWas) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    const auto saved = qv::getProjectPartFactories();
    qv::registerPatternDrawProjectPart();
    qv::createAppEventQueue();
    {
        // Runs the turn as a history operation and appends it only when execute returns one; a
        // null operation counts as a failure.
        const auto recordedTurn = [](TFailingProject& p) {
            auto operation = qv::TCanvasRotateOperation::execute(p, qv::TRotationMode::rm270);
            if (!operation) return false;
            p.getOperationHistory().append(std::move(operation));
            return true;
        };
        const struct {
            const char* name;
            std::function<bool(TFailingProject&)> apply;
        } changes[] = {
            {"larger", [](TFailingProject& p) { return p.setSize(25, 14, 4); }},
            {"smaller", [](TFailingProject& p) { return p.setSize(9, 6, 1); }},
            {"same area, more frames", [](TFailingProject& p) { return p.setSize(20, 11, 5); }},
            {"more frames", [](TFailingProject& p) { return p.setFrameCount(5); }},
            {"fewer frames", [](TFailingProject& p) { return p.setFrameCount(1); }},
            {"quarter turn", [](TFailingProject& p) { return p.rotate(qv::TRotationMode::rm90); }},
            {"half turn", [](TFailingProject& p) { return p.rotate(qv::TRotationMode::rm180); }},
            {"recorded turn", recordedTurn},
            {"alpha on", [](TFailingProject& p) { return p.isAlphaEnabled() ? false : p.enableAlpha(true, 6); }},
        };
        for (bool alpha : {false, true})
            for (const auto& change : changes) {
                // With alpha already on, the alpha-on change returns false without reaching the
                // stack, so it is skipped.
                if (alpha && std::string(change.name) == "alpha on") continue;
                // buildFailingProject makes four layers with frames, so the failure is placed at
                // each of the first four stack calls in turn.
                for (int failing = 1; failing <= 4; ++failing) {
                    SCOPED_TRACE(std::string(change.name) + (alpha ? ", alpha" : ", no alpha") + ", layer " +
                                 std::to_string(failing));
                    // The seed differs for each failing call and alpha setting, so each run has
                    // its own content.
                    std::mt19937 random(uint32_t(failing * 13 + (alpha ? 1 : 0)));
                    TFailingProject project;
                    buildFailingProject(project, alpha, random);
                    const TProjectState before = stateOf(project);
                    ASSERT_EQ(before.historyPosition, 1);

                    project.failStackAt(failing);
                    EXPECT_FALSE(change.apply(project));
                    // The call count equals the failing index, so the change stopped at the failed
                    // call and made no call after it.
                    EXPECT_EQ(project.stack().calls, failing);
                    EXPECT_EQ(stateOf(project), before);
                    // The depth stays at 8 even when the alpha-on change asked for 6.
                    EXPECT_EQ(project.getProjectSettings().getChannels().alphaBits, 8);

                    project.failStackAt(0);
                    // Without a failure the same change succeeds and leaves every part and the
                    // timeline consistent with the new size.
                    EXPECT_TRUE(change.apply(project));
                    expectSize(project, project.getWidth(), project.getHeight());
                    EXPECT_EQ(project.getTimeLine().getFrameCount(), project.getFrameCount());
                }
            }
    }
    qv::freeAppEventQueue();
    qv::setProjectPartFactories(saved);
}

TEST(TProjectTransformFailure, aTurnThatCannotBeUndoneOrRedoneIsReportedAndEndsTheJump) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    qv::createAppEventQueue();
    std::vector<std::string> popups;
    qv::getAppEventQueue()->addHandler(std::make_unique<TPopupLog>(popups));
    {
        std::mt19937 random(5);
        TFailingProject project;
        buildFailingProject(project, true, random);
        qv::TOperationHistory& history = project.getOperationHistory();
        const TProjectState flipped = stateOf(project);
        // The recorded quarter turn becomes history step 2.
        history.append(qv::TCanvasRotateOperation::execute(project, qv::TRotationMode::rm90));
        ASSERT_EQ(history.getPosition(), 2);
        const TProjectState turned = stateOf(project);
        ASSERT_NE(turned.shot, flipped.shot);

        // Undo fails at the third stack call; the project stays turned and one non-empty message
        // is shown.
        project.failStackAt(3);
        EXPECT_FALSE(history.undo(nullptr));
        EXPECT_EQ(stateOf(project), turned);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_FALSE(popups[0].empty());

        project.failStackAt(0);
        // Undo then succeeds and moves back to the flipped picture at position 1.
        history.undo(nullptr);
        EXPECT_EQ(stateOf(project).shot, flipped.shot);
        EXPECT_EQ(history.getPosition(), 1);

        // Redo fails at the second stack call, keeps position 1 and shows a second message.
        project.failStackAt(2);
        EXPECT_FALSE(history.redo(nullptr));
        EXPECT_EQ(stateOf(project).shot, flipped.shot);
        EXPECT_EQ(history.getPosition(), 1);
        EXPECT_EQ(popups.size(), 2u);

        project.failStackAt(0);
        // Redo then succeeds and restores the whole turned state.
        history.redo(nullptr);
        EXPECT_EQ(stateOf(project), turned);
    }
    qv::freeAppEventQueue();
}

TEST(TProjectTransformFailure, aPatternSwitchThatCannotBeRedoneIsReportedAndEndsTheJump) {
    qvtest::TScopedEnvironmentVariable home("XDG_CONFIG_HOME", "/nonexistent");
    const auto saved = qv::getProjectPartFactories();
    const auto savedServices = qv::getCanvasModificationServices();
    qv::registerPatternDrawProjectPart();
    qv::createAppEventQueue();
    std::vector<std::string> popups;
    qv::getAppEventQueue()->addHandler(std::make_unique<TPopupLog>(popups));
    {
        TFailingProject project;
        project.getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame);
        ASSERT_TRUE(project.setSize(6, 4, 2));
        for (qv::TFrame* frame : allFrames(project))
            frame->setPixel(1, 2, 9);
        qv::TOperationHistory& history = project.getOperationHistory();
        const int32_t start = history.getPosition();
        const TProjectShot cell = takeShot(project);
        // The pattern switch is run and recorded as one history step.
        history.append(qv::TPatternDrawingEnableOperation::execute(project, true));
        ASSERT_TRUE(project.isPatternDrawingEnabled());
        const TProjectShot tiled = takeShot(project);
        history.undo(nullptr);
        ASSERT_EQ(takeShot(project), cell);

        // The first allocation of the redo fails, so the switch must stay off, the cell stay
        // intact, the position stay at start, and exactly one message be shown.
        project.failAllocationAt(1);
        EXPECT_FALSE(history.redo(nullptr));
        EXPECT_FALSE(project.isPatternDrawingEnabled());
        EXPECT_EQ(takeShot(project), cell);
        EXPECT_EQ(history.getPosition(), start);
        ASSERT_EQ(popups.size(), 1u);

        project.failAllocationAt(0);
        // With no failure, redo gives the same tiled project as the first switch did.
        history.redo(nullptr);
        EXPECT_TRUE(project.isPatternDrawingEnabled());
        EXPECT_EQ(takeShot(project), tiled);
    }
    qv::freeAppEventQueue();
    qv::setProjectPartFactories(saved);
    qv::setCanvasModificationServices(savedServices);
}

TEST_F(TProjectTransform, snapGridsFollowTheLockGridOutsideTileMaps) {
    build();
    qv::TSnapGrid& lock = FProject->getLockGrid();
    // Outside tile maps, the snap grid is the lock grid when it is enabled, and the dot grid is
    // the lock grid when it is enabled and also draws dot lines. In a tile map the snap grid is
    // never the lock grid, yet dot lines still make it the dot grid.
    const struct {
        bool tileMap, enabled, dotLines;
        bool snap, dots;
    } cases[] = {
        {false, false, false, false, false},
        {false, true, false, true, false},
        {false, true, true, true, true},
        {false, false, true, false, false},
        // Tile maps snap to their tiles whatever the lock grid says; the
        // engine's grid is no dot grid while it modifies tiles.
        {true, true, false, false, false},
        {true, true, true, false, true},
    };
    for (const auto& c : cases) {
        // The same project is reused; each case sets the type and both switches before the checks.
        FProject->projectType = c.tileMap ? qv::TProjectType::ptTileMap : qv::TProjectType::ptUnspecified;
        lock.Enabled = c.enabled;
        lock.dotLines = c.dotLines;
        EXPECT_EQ(FProject->getActiveSnapGrid(), c.snap ? &lock : nullptr);
        EXPECT_EQ(FProject->getActiveDotSnapGrid(), c.dots ? &lock : nullptr);
    }
}

TEST_F(TProjectTransform, theProposedFillIsTheChosenOne) {
    build();
    // The global tool settings exist only between this call and freeToolSettings.
    qv::initializeToolSettings();
    // Each of the three fill modes set in the global settings must come back as the proposal.
    for (auto mode : {qv::TShapeFillMode::ftPaintMode, qv::TShapeFillMode::ftContourGradient,
                      qv::TShapeFillMode::ftAlignedBrushPattern}) {
        qv::shapeFillModeSettings->fillMode = mode;
        EXPECT_EQ(FProject->getProposedShapeFillType(), mode);
    }
    qv::freeToolSettings();
}

TEST_F(TProjectTransform, theIndicatorLayerHasThePicturesSizeWhileOn) {
    build();
    EXPECT_EQ(FProject->getIndicatorLayer(), nullptr);
    FProject->enableIndicatorLayer(true);
    ASSERT_NE(FProject->getIndicatorLayer(), nullptr);
    EXPECT_EQ(FProject->getIndicatorLayer()->getWidth(), kWidth);
    // Shrinks the picture to 12 x 7 while the indicator layer is on.
    ASSERT_TRUE(FProject->setSize(12, 7, 1));
    // The size operations leave it alone; switching on again sizes it.
    EXPECT_EQ(FProject->getIndicatorLayer()->getWidth(), kWidth);
    FProject->enableIndicatorLayer(true);
    EXPECT_EQ(FProject->getIndicatorLayer()->getWidth(), 12);
    EXPECT_EQ(FProject->getIndicatorLayer()->getHeight(), 7);
    FProject->enableIndicatorLayer(false);
    EXPECT_EQ(FProject->getIndicatorLayer(), nullptr);
}

TEST_F(TProjectTransform, tileMappingNeedsAnEngineAndRemovingItClearsTheHistory) {
    build();
    // The engine is refused for these arguments, so the project remains without one.
    EXPECT_FALSE(FProject->initTileMappingEnine(0, 16));
    // The type is set by hand, with no engine behind it.
    FProject->projectType = qv::TProjectType::ptTileMap;
    FProject->getOperationHistory().append(
        qv::TCanvasFlipOperation::execute(*FProject, qv::TFlipMode::fmVertical));
    // Removing the engine resets the type and clears the recorded flip.
    FProject->removeTileMapEngine();
    EXPECT_EQ(FProject->projectType, qv::TProjectType::ptUnspecified);
    EXPECT_EQ(FProject->getTileMapEngine(), nullptr);
    EXPECT_EQ(FProject->getOperationHistory().getCount() - 1, 0);
}

} // namespace

} // namespace qvtest_project_transform

/*
 * Tests the frame scroll, rotate and flip operations against references written out pixel by pixel
 * in this file. The fixture builds a project of two layers with random pixels in every plane of
 * every frame, all selected, with frame 1 focused. TPicture holds one plane or mask as row-major
 * bytes, and TState gathers every layer plane, the pixel selection and the floating selection so
 * undo can be checked byte for byte. Each test runs an operation's execute, compares the result
 * with the reference functions, then undoes and redoes it, often through the operation history.
 * Further tests cover calls that give no operation, the UI updates asked for, and a turn taken
 * back whole when its last part cannot write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/laFloatingPixelsOverlay.h"
#include "core/apBooleanMap.h"
#include "core/apRectangle.h"
#include "document/history/hiOperationHistory.h"
#include "document/history/hiProcessedOperationUiConnector.h"
#include "document/history/pixels/hiCanvasOperations.h"
#include "document/history/selection/hiFloatingSelectionCreateOperation.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/layers/laProjectOverlays.h"
#include "document/project/apTimeLine.h"
#include "document/project/prProject.h"
#include "document/selection/apFloatingPixelDefinition.h"
#include "document/selection/apFloatingSelectionUtils.h"
#include "document/selection/apPixelSelection.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "pixeldata/apItemSelection.h"
#include "support/qvSettingsFolderTest.h"

namespace qvtest_frame_content_operations {

namespace {

using qv::TFrameRotateOperation;
using qv::TFrameScrollOperation;
using qv::TPoint;
using qv::TRectangle;
using qv::TRotationMode;
using TScrollMode = qv::TFramePlanes::TScrollMode;
using TBytes = std::vector<uint8_t>;

constexpr auto kColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = qv::TFrameContainerType::fctAlpha;

// One plane of one frame of one layer as rows of bytes, with its size.
struct TPicture {
    int32_t width = 0;
    int32_t height = 0;
    TBytes bytes;
    // Row-major access: (x, y) is byte y * width + x, so (2, 1) in a 6-wide picture is byte 8;
    // there is no bounds check, contains does that.
    uint8_t at(int32_t x, int32_t y) const { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t& at(int32_t x, int32_t y) { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The defaulted comparison includes the sizes, so pictures of a different shape never compare
    // equal even with the same bytes.
    bool operator==(const TPicture&) const = default;
};

TPicture pictureOf(const qv::TFrame& frame) {
    // Copies the frame row by row through getPixels, one width-long row per call.
    TPicture picture{frame.getWidth(), frame.getHeight(), {}};
    picture.bytes.resize(size_t(picture.width) * size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
        frame.getPixels(0, y, picture.bytes.data() + size_t(y) * size_t(picture.width), picture.width);
    return picture;
}

TPicture pictureOf(const qv::TBooleanMap& map) {
    TPicture picture{map.getSize().width, map.getSize().height, {}};
    picture.bytes.resize(size_t(picture.width) * size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
        map.getAsBytes(0, y, picture.width, picture.bytes.data() + size_t(y) * size_t(picture.width));
    // The map's byte values are folded to 0 or 1 so masks compare equal with the 0/1 pictures the
    // tests build by hand.
    for (uint8_t& value : picture.bytes)
        value = value != 0 ? 1 : 0;
    return picture;
}

// A cyclic one-pixel scroll of the area (clipped to the picture), written
// out pixel by pixel.
TPicture referenceScroll(const TPicture& source, TRectangle area, TScrollMode mode) {
    // Clipping first makes every area coordinate a valid index; pixels outside the area are copied
    // unchanged, and an area that clips to nothing returns the source as it is.
    area.clip(TRectangle::fromValues(source.width, source.height));
    TPicture result = source;
    if (area.isEmpty()) return result;
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            // Coordinates relative to the area make the modulo wrap within it: scrolling left in a
            // 4-wide area, rx 3 takes from (3 + 1) % 4 = 0, so the first pixel ends up last.
            const int32_t rx = x - area.left, ry = y - area.top;
            int32_t fromX = rx, fromY = ry;
            switch (mode) {
            case TScrollMode::smLeft:
                fromX = (rx + 1) % area.width;
                break;
            case TScrollMode::smRight:
                // Adding the width before subtracting keeps the operand non-negative: rx 0 takes
                // from (0 + 4 - 1) % 4 = 3, where 0 - 1 would give -1 under C++ %.
                fromX = (rx + area.width - 1) % area.width;
                break;
            case TScrollMode::smUp:
                fromY = (ry + 1) % area.height;
                break;
            case TScrollMode::smDown:
                fromY = (ry + area.height - 1) % area.height;
                break;
            }
            // Reads only from source, so pixels already written into result never feed later ones.
            result.at(x, y) = source.at(area.left + fromX, area.top + fromY);
        }
    return result;
}

// Where a pixel of a w x h block lands in the turned block: rm90 takes the
// top-right corner to the top left, rm270 the bottom-left corner.
TPoint turnedPosition(int32_t x, int32_t y, int32_t w, int32_t h, TRotationMode mode) {
    // For a 3 by 2 block, rm90 takes (2, 0) to (0, 0) and (0, 1) to (1, 2); quarter turns land in
    // an h by w block, rm180 in a w by h one.
    switch (mode) {
    case TRotationMode::rm90:
        return {y, w - 1 - x};
    case TRotationMode::rm180:
        return {w - 1 - x, h - 1 - y};
    // Every other mode is treated as rm270: (x, y) goes to (h - 1 - y, x), so (0, 1) of a 3 by 2
    // block goes to (0, 0).
    default:
        return {h - 1 - y, x};
    }
}

// The block of the area turned about the centre of the area: the centre
// (left + width div 2, top + height div 2) stays where it is.
TRectangle turnedArea(const TRectangle& area, TRotationMode mode) {
    // Quarter turns swap the sizes. Area (4, 5, 5, 3) under rm90 has centre (4 + 2, 5 + 1) = (6,
    // 6) and becomes 3 by 5 at (6 - 1, 6 - 2) = (5, 4).
    const int32_t w = mode == TRotationMode::rm180 ? area.width : area.height;
    const int32_t h = mode == TRotationMode::rm180 ? area.height : area.width;
    const int32_t cx = area.left + area.width / 2, cy = area.top + area.height / 2;
    return TRectangle::fromValues(cx - w / 2, cy - h / 2, w, h);
}

// The selected pixels of the area taken out (fill put in their place),
// turned about the centre of the area and written back where they land
// within the picture; a pixel of the transparent colour (none when -1) lets
// the picture under it show.
TPicture referenceTurn(const TPicture& source, const TPicture& mask, const TRectangle& area,
                       TRotationMode mode, uint8_t fill, int transparent = -1) {
    // The first pass cuts every selected pixel of the area to fill before anything lands, so a
    // turned pixel can land on a spot just vacated; only the area of the mask is read.
    TPicture result = source;
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x)
            if (mask.at(x, y)) result.at(x, y) = fill;
    // The target block can reach outside the area and even outside the picture.
    const TRectangle target = turnedArea(area, mode);
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            if (!mask.at(x, y)) continue;
            const TPoint local = turnedPosition(x - area.left, y - area.top, area.width, area.height, mode);
            const int32_t tx = target.left + local.x, ty = target.top + local.y;
            // Pixels landing off the picture are dropped. A source pixel of the transparent colour
            // is not written, so the fill or an unselected pixel below shows; comparing as int
            // lets -1 match no byte.
            if (result.contains(tx, ty) && int(source.at(x, y)) != transparent)
                result.at(tx, ty) = source.at(x, y);
        }
    return result;
}

// The same for the mask: the selected bits move, the rest is cleared.
TPicture referenceMaskTurn(const TPicture& mask, const TRectangle& area, TRotationMode mode) {
    TPicture result = mask;
    // Starts all clear, so selected bits outside the turned block are gone and bits turned off the
    // picture are lost.
    for (uint8_t& value : result.bytes)
        value = 0;
    const TRectangle target = turnedArea(area, mode);
    for (int32_t y = area.top; y < area.top + area.height; ++y)
        for (int32_t x = area.left; x < area.left + area.width; ++x) {
            if (!mask.at(x, y)) continue;
            const TPoint local = turnedPosition(x - area.left, y - area.top, area.width, area.height, mode);
            if (result.contains(target.left + local.x, target.top + local.y))
                result.at(target.left + local.x, target.top + local.y) = 1;
        }
    return result;
}

// The whole block turned, for pictures of their own (the floating pixels).
TPicture referenceBlockTurn(const TPicture& source, TRotationMode mode) {
    TPicture result;
    // Sizes swap for quarter turns; the byte count stays the same, so the source size serves for
    // resize, and every position is written because the turn maps positions one to one.
    result.width = mode == TRotationMode::rm180 ? source.width : source.height;
    result.height = mode == TRotationMode::rm180 ? source.height : source.width;
    result.bytes.resize(source.bytes.size());
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            const TPoint p = turnedPosition(x, y, source.width, source.height, mode);
            result.at(p.x, p.y) = source.at(x, y);
        }
    return result;
}

const char* modeName(TRotationMode mode) {
    return mode == TRotationMode::rm90 ? "rm90" : mode == TRotationMode::rm180 ? "rm180" : "rm270";
}

// Every plane of every frame of every layer, the pixel selection and the
// floating selection.
struct TState {
    // Filled in state()'s order: layer by layer, frame 1 to FFrames, planes in kAllPlaneTypes
    // order with missing planes skipped; tests index this list by that order, e.g. colour only and
    // 3 frames puts layer 1 frame 2 at 3 + 1.
    std::vector<TPicture> planes;
    bool selectionActive = false;
    // Only read while the selection is active, so an inactive selection's map does not enter
    // comparisons.
    TPicture mask;
    bool floatingActive = false;
    // Offset, mask and pixels are only read while the floating selection is active; otherwise they
    // keep their defaults and compare equal.
    TPoint floatingOffset{};
    TPicture floatingMask;
    std::vector<TPicture> floatingPixels;
    bool operator==(const TState&) const = default;
};

class TFrameContentOperationsTest : public qvtest::TSettingsFolderTest {
protected:
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        // The factory list is saved before the floating selection part is registered and restored
        // in TearDown, so the registration does not carry over to other tests.
        FSavedFactories = qv::getProjectPartFactories();
        qv::registerFloatingSelectionProjectPart();
        qv::createAppEventQueue();
    }
    void TearDown() override {
        // The project goes before the queue is freed and before the factories it was made with are
        // put back.
        FProject.reset();
        qv::freeAppEventQueue();
        qv::setProjectPartFactories(FSavedFactories);
        TSettingsFolderTest::TearDown();
    }

    // Two animation layers of random pixels, all selected, frame 1 focused.
    void makeProject(int32_t width, int32_t height, int32_t frames, bool alpha) {
        FProject = std::make_unique<qv::TProject>();
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // Colour only at first; alpha is added afterwards when asked for.
        ASSERT_TRUE(stack.setDimensions(qv::TPlaneTypeSet{kColour}, width, height, frames));
        ASSERT_TRUE(FProject->setFrameCount(frames));
        // The timeline keeps its own frame count, set to match the project's.
        FProject->getTimeLine().setFrameCount(frames);
        ASSERT_NE(stack.appendLayer(qv::TProjectLayer::TLayerType::ltMultiFrame), nullptr);
        if (alpha) {
            ASSERT_TRUE(stack.addAlphaPlane(8));
        }
        // The selection map is sized to the picture, so selectRectangle and the masks use picture
        // coordinates.
        FProject->getPixelSelection().resize(TPoint{width, height});
        FWidth = width;
        FHeight = height;
        FFrames = frames;
        for (qv::TProjectLayer* each : layers()) {
            each->setIsSelected(true);
            for (int32_t index = 1; index <= frames; ++index)
                for (auto plane : qv::kAllPlaneTypes)
                    if (qv::TFrame* target = frame(each, plane, index))
                        for (int32_t y = 0; y < height; ++y)
                            for (int32_t x = 0; x < width; ++x)
                                target->setPixel(x, y, uint8_t(randomInt(0, 255)));
        }
        // Focus frame 1 and back up the active frame after filling, so the backup holds the random
        // pixels.
        FProject->getTimeLine().getSelection().setFocused(1);
        FProject->backupActiveFrameData();
    }

    std::vector<qv::TProjectLayer*> layers() {
        // Only layers with frames count: layer(position) indexes this list, not the stack.
        std::vector<qv::TProjectLayer*> result;
        for (const auto& each : FProject->getLayerStack().getLayers())
            if (each->hasFrames()) result.push_back(each.get());
        return result;
    }
    // at throws for a position past the end instead of reading past it.
    qv::TProjectLayer* layer(int32_t position) { return layers().at(size_t(position)); }
    static qv::TFrame* frame(qv::TProjectLayer* layer, qv::TFrameContainerType plane, int32_t index) {
        return layer->getFramePlanes()->getFrame(plane, index);
    }
    TPicture picture(int32_t layerPosition, qv::TFrameContainerType plane, int32_t index) {
        return pictureOf(*frame(layer(layerPosition), plane, index));
    }
    int randomInt(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    TRectangle randomArea() {
        // Both corners drawn from -3 to size + 2, both included, so areas can be empty, overhang
        // or lie outside.
        return TRectangle::fromDots(randomInt(-3, FWidth + 2), randomInt(-3, FHeight + 2),
                                    randomInt(-3, FWidth + 2), randomInt(-3, FHeight + 2));
    }

    qv::TFloatingPixelDefinition& floating() { return *FProject->getFloatingPixelDefinition(); }
    qv::TOperationHistory& history() { return FProject->getOperationHistory(); }
    void undoStep() {
        // A connector for the project is made per step and handed to the history's undo or redo.
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history().undo(&connector);
    }
    void redoStep() {
        qv::TProcessedOperationUiConnector connector(FProject.get());
        history().redo(&connector);
    }

    // A rectangle selection, switched on and backed up.
    void selectRectangle(const TRectangle& area) {
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        selection.setActive(true);
        // Cleared first so only the rectangle is selected; the backup then holds that rectangle as
        // well.
        selection.getMap()->clear();
        selection.getMap()->fill(area, true);
        selection.backup();
    }
    TPicture selectionMask() { return pictureOf(*FProject->getPixelSelection().getMap()); }

    TState state() {
        // Walks the same layer, frame and plane order that makeProject fills.
        TState result;
        for (qv::TProjectLayer* each : layers())
            for (int32_t index = 1; index <= FFrames; ++index)
                for (auto plane : qv::kAllPlaneTypes)
                    if (const qv::TFrame* source = frame(each, plane, index))
                        result.planes.push_back(pictureOf(*source));
        const qv::TPixelSelection& selection = FProject->getPixelSelection();
        result.selectionActive = selection.getActive();
        if (result.selectionActive && selection.getMap() != nullptr)
            result.mask = pictureOf(*selection.getMap());
        const qv::TFloatingPixelDefinition& definition = floating();
        result.floatingActive = definition.isActive();
        if (!result.floatingActive) return result;
        result.floatingOffset = definition.getOffset();
        result.floatingMask = pictureOf(*definition.getSelectionMap());
        // The floating pixels come from each floating layer's source frame planes, frame by frame
        // and plane by plane.
        for (const auto& each : definition.getPixelData()->getLayers()) {
            qv::TFramePlanes* planes = each->getFrameProvider()->getSourceFramePlanes();
            for (int32_t i = 1; i <= planes->getFrameCount(); ++i)
                for (auto plane : qv::kAllPlaneTypes)
                    if (const qv::TFrame* source = planes->getFrame(plane, i))
                        result.floatingPixels.push_back(pictureOf(*source));
        }
        return result;
    }

    std::unique_ptr<qv::TProject> FProject;
    qv::TProjectPartFactories FSavedFactories;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FFrames = 0;
    std::mt19937 FRandom{20261213};
};

// Scrolling

TEST_F(TFrameContentOperationsTest, scrollingFourPixelsLeftWrapsTheFirstToTheEndAndUndoPutsItBack) {
    // A 6 by 3 picture, one frame, no alpha.
    makeProject(6, 3, 1, false);
    qv::TFrame& target = *frame(layer(0), kColour, 1);
    // Row 1, columns 1 to 4 get 1, 2, 3, 4, so the wrap is plain to read.
    for (int32_t x = 0; x < 4; ++x)
        target.setPixel(1 + x, 1, uint8_t(1 + x));
    const TPicture untouchedLayer = picture(1, kColour, 1);
    auto row = [&] {
        std::vector<int> values;
        for (int32_t x = 1; x <= 4; ++x)
            values.push_back(target.getPixel(x, 1));
        return values;
    };
    const TPicture before = picture(0, kColour, 1);

    // Only layer(0) and frame 1 are listed, over the 4 by 1 strip.
    auto operation = TFrameScrollOperation::execute(*FProject, {layer(0)->getId()}, {1}, TScrollMode::smLeft,
                                                    TRectangle::fromValues(1, 1, 4, 1));
    ASSERT_NE(operation, nullptr);
    // One step left: each pixel takes its right neighbour, and the first wraps to the end.
    EXPECT_EQ(row(), (std::vector<int>{2, 3, 4, 1}));
    TPicture outside = picture(0, kColour, 1);
    // Putting the strip's old values back must give the old picture, so nothing outside the strip
    // moved.
    for (int32_t x = 1; x <= 4; ++x)
        outside.at(x, 1) = before.at(x, 1);
    EXPECT_EQ(outside, before) << "only the area moves";
    EXPECT_EQ(picture(1, kColour, 1), untouchedLayer) << "an unlisted layer stays";

    operation->undo();
    EXPECT_EQ(row(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(picture(0, kColour, 1), before);
}

// Random areas (also reaching past the picture) in every direction: the
// listed frames of the listed layer move as a cyclic scroll written out
// here, in both planes; everything else stays; undo restores every byte and
// redo repeats the scroll.
TEST_F(TFrameContentOperationsTest, scrollMovesTheListedFramesCyclicallyAndUndoRestoresEveryByte) {
    makeProject(11, 7, 4, true);
    const TScrollMode modes[] = {TScrollMode::smLeft, TScrollMode::smUp, TScrollMode::smDown,
                                 TScrollMode::smRight};
    // Frames 1 and 3 of layer(1) move; frames 2 and 4 and all of layer(0) stay.
    const std::vector<int32_t> listed{1, 3};
    for (int round = 0; round < 40; ++round)
        for (TScrollMode mode : modes) {
            TRectangle area = randomArea();
            TRectangle clipped = area;
            clipped.clip(TRectangle::fromValues(FWidth, FHeight));
            const bool horizontal = mode == TScrollMode::smLeft || mode == TScrollMode::smRight;
            // Areas that clip to nothing, or to one pixel across the scroll direction, give no
            // operation, as aScrollThatMovesNothingIsNotAStep shows, so they are skipped.
            if (clipped.isEmpty() || (horizontal ? clipped.width : clipped.height) < 2) continue;
            const TState before = state();
            std::vector<TPicture> expected;
            for (int32_t position = 0; position < 2; ++position)
                for (int32_t index = 1; index <= FFrames; ++index)
                    for (auto plane : {kColour, kAlpha}) {
                        const TPicture now = picture(position, plane, index);
                        const bool moves = position == 1 && (index == 1 || index == 3);
                        // referenceScroll clips the area itself, so the raw area goes in just as
                        // execute gets it.
                        expected.push_back(moves ? referenceScroll(now, area, mode) : now);
                    }

            auto operation =
                TFrameScrollOperation::execute(*FProject, {layer(1)->getId()}, listed, mode, area);
            ASSERT_NE(operation, nullptr);
            EXPECT_EQ(state().planes, expected) << "round " << round << " mode " << int(mode);
            operation->undo();
            EXPECT_EQ(state(), before) << "round " << round << " mode " << int(mode);
            operation->redo();
            EXPECT_EQ(state().planes, expected) << "round " << round << " mode " << int(mode);
            // Undo closes each round, so every round starts from the same pixels and only area and
            // mode vary.
            operation->undo();
        }
}

TEST_F(TFrameContentOperationsTest, aScrollThatMovesNothingIsNotAStep) {
    makeProject(9, 5, 3, true);
    const std::string id = layer(0)->getId();
    struct TCase {
        const char* name;
        std::vector<std::string> layerIds;
        std::vector<int32_t> frames;
        TScrollMode mode;
        TRectangle area;
    };
    // Each case leaves nothing to move: no layer, an unknown id, only indexes outside 1 to 3, an
    // area off the picture or empty, or one pixel across the direction even after clipping, as (8,
    // 0, 5, 5) clips to the column x 8 and (0, -3, 9, 4) to the row y 0.
    const std::vector<TCase> cases{
        {"no layers", {}, {1}, TScrollMode::smLeft, TRectangle::fromValues(9, 5)},
        {"an unknown layer", {"no such layer"}, {1}, TScrollMode::smLeft, TRectangle::fromValues(9, 5)},
        {"no frame the layer has", {id}, {0, 4, 17}, TScrollMode::smUp, TRectangle::fromValues(9, 5)},
        {"an area outside", {id}, {1}, TScrollMode::smRight, TRectangle::fromValues(9, 0, 4, 4)},
        {"an empty area", {id}, {1}, TScrollMode::smDown, TRectangle::fromValues(2, 2, 0, 3)},
        {"one column sideways", {id}, {1}, TScrollMode::smLeft, TRectangle::fromValues(3, 0, 1, 5)},
        {"one column cut by the edge", {id}, {1}, TScrollMode::smRight, TRectangle::fromValues(8, 0, 5, 5)},
        {"one row up", {id}, {1}, TScrollMode::smUp, TRectangle::fromValues(0, 2, 9, 1)},
        {"one row down", {id}, {1}, TScrollMode::smDown, TRectangle::fromValues(0, -3, 9, 4)},
    };
    const TState before = state();
    for (const TCase& each : cases) {
        // execute gives null for each case and leaves every byte.
        EXPECT_EQ(TFrameScrollOperation::execute(*FProject, each.layerIds, each.frames, each.mode, each.area),
                  nullptr)
            << each.name;
        EXPECT_EQ(state(), before) << each.name;
    }
    // A one-row strip still scrolls sideways, a one-column strip up and down.
    EXPECT_NE(TFrameScrollOperation::execute(*FProject, {id}, {1}, TScrollMode::smLeft,
                                             TRectangle::fromValues(0, 2, 9, 1)),
              nullptr);
    EXPECT_NE(TFrameScrollOperation::execute(*FProject, {id}, {1}, TScrollMode::smDown,
                                             TRectangle::fromValues(3, 0, 1, 5)),
              nullptr);
}

TEST_F(TFrameContentOperationsTest, aSingleFrameLayerScrollsItsOneFrame) {
    makeProject(8, 4, 3, false);
    // An image layer: the one frame in its planes stands for every frame of the timeline.
    qv::TProjectLayer* single =
        FProject->getLayerStack().appendLayer(qv::TProjectLayer::TLayerType::ltSingleFrame);
    ASSERT_NE(single, nullptr);
    qv::TFrame& target = *single->getFramePlanes()->getFrame(kColour, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            target.setPixel(x, y, uint8_t(randomInt(0, 255)));
    const TPicture before = pictureOf(target);
    const TRectangle area = TRectangle::fromValues(1, 0, 5, 4);

    auto operation =
        TFrameScrollOperation::execute(*FProject, {single->getId()}, {2, 3}, TScrollMode::smUp, area);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(pictureOf(target), referenceScroll(before, area, TScrollMode::smUp)) << "once, not per frame";
    operation->undo();
    EXPECT_EQ(pictureOf(target), before);
}

// Keeps the elements of every window update asked for.
class TUpdateLog : public qv::TAppEventHandler {
public:
    // Logs into a vector the caller owns.
    explicit TUpdateLog(std::vector<qv::TUiUpdateElementsSet>& log) : FLog(log) {}
    bool canProcess(const qv::TAppEvent& event) override {
        return dynamic_cast<const qv::TUiUpdateEvent*>(&event) != nullptr;
    }
    void process(qv::TAppEvent& event) override {
        FLog.push_back(static_cast<qv::TUiUpdateEvent&>(event).getElements());
    }

private:
    std::vector<qv::TUiUpdateElementsSet>& FLog;
};

TEST_F(TFrameContentOperationsTest, scrollGoesThroughTheHistoryAsOneStepAndAsksForTheFrameDisplay) {
    makeProject(7, 6, 2, true);
    std::vector<qv::TUiUpdateElementsSet> updates;
    qv::getAppEventQueue()->addHandler(std::make_unique<TUpdateLog>(updates));
    const TState before = state();
    auto operation = TFrameScrollOperation::execute(*FProject, {layer(0)->getId(), layer(1)->getId()}, {1, 2},
                                                    TScrollMode::smDown, TRectangle::fromValues(7, 6));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->getTileLibraryOperation(), nullptr) << "no tile maps to follow";
    // applyEvents with undo false gives the redo-direction update; the last logged set is the
    // frame pixel display alone.
    operation->applyEvents(*qv::getAppEventQueue(), false);
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back(), qv::TUiUpdateElementsSet{qv::TUiUpdateElements::ueActiveFramePixelDisplay});
    // Once appended, the step is undone and redone through the history and a UI connector.
    history().append(std::move(operation));
    const TState after = state();
    ASSERT_NE(after, before);
    undoStep();
    EXPECT_EQ(state(), before);
    redoStep();
    EXPECT_EQ(state(), after);
}

// Turning frame contents

TEST_F(TFrameContentOperationsTest, turningWithAFloatingSelectionTurnsOnlyTheFloatingSelection) {
    for (TRotationMode mode : {TRotationMode::rm90, TRotationMode::rm180, TRotationMode::rm270}) {
        makeProject(15, 11, 2, true);
        const TRectangle area = TRectangle::fromValues(3, 2, 6, 3);
        selectRectangle(area);
        // The lift is a history step of its own, so before already has the floating selection
        // active.
        auto lift = qv::TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
        ASSERT_NE(lift, nullptr);
        history().append(std::move(lift));
        const TState before = state();
        // The count before, to check that the turn adds exactly one step.
        const size_t historySize = size_t(history().getCount());

        auto operation = TFrameRotateOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr) << modeName(mode);
        const TState after = state();
        EXPECT_EQ(after.planes, before.planes) << "no layer pixel changes, " << modeName(mode);
        EXPECT_EQ(after.selectionActive, before.selectionActive);
        EXPECT_EQ(after.mask, before.mask) << "the pixel selection stays, " << modeName(mode);
        ASSERT_TRUE(after.floatingActive);
        const TRectangle turned = turnedArea(area, mode);
        // The floating block moves to the turned area's corner: (3, 2, 6, 3) under rm90 has centre
        // (6, 3) and gives a 3 by 6 block at (5, 0).
        EXPECT_EQ(after.floatingOffset, (TPoint{turned.left, turned.top})) << modeName(mode);
        EXPECT_EQ(after.floatingMask, referenceBlockTurn(before.floatingMask, mode)) << modeName(mode);
        ASSERT_EQ(after.floatingPixels.size(), before.floatingPixels.size());
        for (size_t i = 0; i < before.floatingPixels.size(); ++i)
            EXPECT_EQ(after.floatingPixels[i], referenceBlockTurn(before.floatingPixels[i], mode))
                << modeName(mode) << " floating picture " << i;
        // The overlay that draws the floating selection must follow the new offset.
        auto* overlay = dynamic_cast<qv::TFloatingPixelsOverlay*>(
            FProject->getLayerStack().getOverlays().find(qv::kProjectFloatingSelectionOverlayId));
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->getPlainModeOffset(), after.floatingOffset);
        EXPECT_EQ(operation->getFinalOperation(), nullptr) << "nothing else is recorded";

        history().append(std::move(operation));
        EXPECT_EQ(size_t(history().getCount()), historySize + 1);
        undoStep();
        EXPECT_EQ(state(), before) << modeName(mode);
        // Undo moves the overlay back as well.
        EXPECT_EQ(overlay->getPlainModeOffset(), before.floatingOffset);
        redoStep();
        EXPECT_EQ(state(), after) << modeName(mode);
    }
}

// A square picture without a pixel selection, one of two layers selected
// and no frame selected in the timeline: the focused frame of that layer
// turns whole, nothing else changes, no selection of either kind is left,
// and one undo brings back every byte.
TEST_F(TFrameContentOperationsTest, turningWithoutASelectionTurnsTheFocusedFrameOfTheSelectedLayer) {
    for (TRotationMode mode : {TRotationMode::rm90, TRotationMode::rm180, TRotationMode::rm270}) {
        makeProject(9, 9, 3, false);
        layer(0)->setIsSelected(false);
        FProject->setActiveFrameIndex(2);
        // With no frame selected in the timeline, the selected frames fall back to the focused
        // frame 2.
        FProject->getTimeLine().getSelection().clear();
        ASSERT_EQ(FProject->getTimeLine().getSelectedFrames(), std::vector<int32_t>{2});
        const TState before = state();
        std::vector<TPicture> expected = before.planes;
        // Planes are listed layer by layer, frame by frame (colour only).
        const TPicture full{9, 9, TBytes(81, 1)};
        // Entry 3 + 1 is layer(1) frame 2; a full mask on the square 9 by 9 picture turns it in
        // place and rewrites every pixel, so fill 0 never shows.
        expected[size_t(3 + 1)] =
            referenceTurn(before.planes[size_t(3 + 1)], full, TRectangle::fromValues(9, 9), mode, 0);

        auto operation = TFrameRotateOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr) << modeName(mode);
        const TState after = state();
        EXPECT_EQ(after.planes, expected) << modeName(mode);
        EXPECT_FALSE(after.selectionActive) << "no pixel selection is left, " << modeName(mode);
        EXPECT_FALSE(after.floatingActive) << "no floating selection is left, " << modeName(mode);

        history().append(std::move(operation));
        undoStep();
        EXPECT_EQ(state(), before) << "one undo step, " << modeName(mode);
        redoStep();
        EXPECT_EQ(state(), after) << modeName(mode);
        undoStep();
        EXPECT_EQ(state(), before) << modeName(mode);
    }
}

// The timeline's selected frames turn, each about the same centre; the
// focused frame outside the selection stays.
TEST_F(TFrameContentOperationsTest, turningReachesEverySelectedFrame) {
    makeProject(7, 7, 3, false);
    FProject->setActiveFrameIndex(2);
    FProject->getTimeLine().getSelection().clear();
    // Frames 1 and 3 selected while frame 2 keeps the focus.
    FProject->getTimeLine().getSelection().select(1, true);
    FProject->getTimeLine().getSelection().select(3, true);
    const TState before = state();
    const TPicture full{7, 7, TBytes(49, 1)};
    const TRectangle whole = TRectangle::fromValues(7, 7);
    std::vector<TPicture> expected = before.planes;
    // Colour only, 3 frames a layer: entries 0 and 2 are layer(0) frames 1 and 3, entries 3 and 5
    // those of layer(1); both layers turn since makeProject selects each.
    for (size_t index : {0u, 2u, 3u, 5u})
        expected[index] = referenceTurn(before.planes[index], full, whole, TRotationMode::rm270, 0);

    auto operation = TFrameRotateOperation::execute(*FProject, TRotationMode::rm270);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(state().planes, expected);
    operation->undo();
    EXPECT_EQ(state(), before);
}

// Redo repeats the step that was undone, whatever layers and frames are
// selected by then.
TEST_F(TFrameContentOperationsTest, redoRepeatsTheRecordedTurnAfterTheSelectionsChanged) {
    for (bool withSelection : {false, true}) {
        makeProject(9, 9, 3, false);
        layer(0)->setIsSelected(false);
        FProject->setActiveFrameIndex(2);
        if (withSelection) selectRectangle(TRectangle::fromValues(2, 1, 3, 6));
        const TState before = state();
        auto operation = TFrameRotateOperation::execute(*FProject, TRotationMode::rm90);
        ASSERT_NE(operation, nullptr);
        const TState after = state();
        history().append(std::move(operation));
        undoStep();
        ASSERT_EQ(state(), before);

        // After undo the layer selection and focus change; redo must still repeat the recorded
        // turn, not a new one.
        layer(0)->setIsSelected(true);
        layer(1)->setIsSelected(false);
        FProject->setActiveFrameIndex(3);
        redoStep();
        EXPECT_EQ(state(), after) << (withSelection ? "with" : "without") << " a pixel selection";
        undoStep();
        EXPECT_EQ(state(), before);
    }
}

// With an alpha plane the cut leaves the pixels transparent and only the
// visible ones are put back: the alpha plane turns exactly, and so does
// every colour that can be seen.
TEST_F(TFrameContentOperationsTest, turningALayerWithAlphaTurnsEveryVisiblePixel) {
    makeProject(8, 8, 2, true);
    // An empty timeline selection leaves the focused frame 1 to turn in both layers.
    FProject->getTimeLine().getSelection().clear();
    const TPicture full{8, 8, TBytes(64, 1)};
    const TRectangle whole = TRectangle::fromValues(8, 8);
    const TState before = state();
    auto operation = TFrameRotateOperation::execute(*FProject, TRotationMode::rm90);
    ASSERT_NE(operation, nullptr);
    for (int32_t position = 0; position < 2; ++position) {
        const TPicture alpha = picture(position, kAlpha, 1);
        const TPicture colour = picture(position, kColour, 1);
        // With alpha and 2 frames each layer has 4 entries: position * 4 is frame 1 colour, + 1
        // its alpha, + 2 frame 2 colour.
        EXPECT_EQ(alpha, referenceTurn(before.planes[size_t(position * 4 + 1)], full, whole,
                                       TRotationMode::rm90, 0));
        const TPicture turned =
            referenceTurn(before.planes[size_t(position * 4)], full, whole, TRotationMode::rm90, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                if (alpha.at(x, y) != 0) {
                    EXPECT_EQ(colour.at(x, y), turned.at(x, y)) << x << "," << y;
                }
        EXPECT_EQ(picture(position, kColour, 2), before.planes[size_t(position * 4 + 2)]) << "frame 2 stays";
    }
    operation->undo();
    EXPECT_EQ(state(), before);
}

// A rectangle selection on a larger picture: the selected pixels of every
// selected layer turn about the centre of the rectangle, the place they
// left takes the transparent colour, and the selection turns with them.
TEST_F(TFrameContentOperationsTest, aRectangleSelectionTurnsWithItsPixels) {
    struct TCase {
        TRectangle area;
        TRotationMode mode;
    };
    // Odd and even sizes; each turned block stays inside the 14 by 12 picture, e.g. (6, 2, 2, 7)
    // under rm90 becomes 7 by 2 at (7 - 3, 5 - 1) = (4, 4).
    const TCase cases[] = {
        {TRectangle::fromValues(4, 5, 5, 3), TRotationMode::rm90},
        {TRectangle::fromValues(4, 5, 5, 3), TRotationMode::rm270},
        {TRectangle::fromValues(2, 3, 6, 4), TRotationMode::rm180},
        {TRectangle::fromValues(6, 2, 2, 7), TRotationMode::rm90},
        {TRectangle::fromValues(1, 4, 7, 2), TRotationMode::rm270},
    };
    for (const TCase& each : cases) {
        makeProject(14, 12, 2, false);
        for (qv::TProjectLayer* each : layers())
            each->setTransparentColor(7);
        selectRectangle(each.area);
        const TState before = state();
        const TPicture mask = selectionMask();

        auto operation = TFrameRotateOperation::execute(*FProject, each.mode);
        ASSERT_NE(operation, nullptr) << modeName(each.mode);
        const TState after = state();
        for (int32_t position = 0; position < 2; ++position) {
            EXPECT_EQ(picture(position, kColour, 1),
                      referenceTurn(before.planes[size_t(position * 2)], mask, each.area, each.mode, 7, 7))
                << modeName(each.mode) << " layer " << position;
            // Frame 2 stays: colour only and 2 frames a layer, so its entry is position * 2 + 1.
            EXPECT_EQ(picture(position, kColour, 2), before.planes[size_t(position * 2 + 1)]);
        }
        ASSERT_TRUE(after.selectionActive);
        EXPECT_EQ(after.mask, referenceMaskTurn(mask, each.area, each.mode)) << modeName(each.mode);
        // The selection backup must hold the turned mask too.
        EXPECT_EQ(pictureOf(*FProject->getPixelSelection().getMapBackup()), after.mask) << "backed up";
        EXPECT_FALSE(after.floatingActive);

        history().append(std::move(operation));
        undoStep();
        EXPECT_EQ(state(), before) << modeName(each.mode);
        redoStep();
        EXPECT_EQ(state(), after) << modeName(each.mode);
    }
}

// A quarter turn one way and then the other, as two steps, against the
// written-out turns; undoing both and redoing both passes the same
// pictures again.
TEST_F(TFrameContentOperationsTest, quarterTurnsBackAndForthMatchTheReferenceThroughUndoAndRedo) {
    struct TCase {
        TRectangle area; // empty: no pixel selection
        TRotationMode first;
        TRotationMode second;
    };
    // An empty area stands for the whole 10 by 10 picture; the last case turns rm90 twice, so the
    // picture does not come back.
    const TCase cases[] = {
        {TRectangle{}, TRotationMode::rm90, TRotationMode::rm270},
        {TRectangle{}, TRotationMode::rm270, TRotationMode::rm90},
        {TRectangle::fromValues(3, 4, 5, 2), TRotationMode::rm90, TRotationMode::rm270},
        {TRectangle::fromValues(2, 1, 4, 7), TRotationMode::rm270, TRotationMode::rm90},
        {TRectangle::fromValues(2, 3, 5, 4), TRotationMode::rm90, TRotationMode::rm90},
    };
    for (const TCase& each : cases) {
        makeProject(10, 10, 1, false);
        for (qv::TProjectLayer* each : layers())
            each->setTransparentColor(3);
        const bool whole = each.area.isEmpty();
        const TRectangle area = whole ? TRectangle::fromValues(10, 10) : each.area;
        if (!whole) selectRectangle(area);
        // Built here rather than read, so the whole-picture case has a mask too.
        TPicture mask{10, 10, TBytes(100, 0)};
        for (int32_t y = area.top; y < area.top + area.height; ++y)
            for (int32_t x = area.left; x < area.left + area.width; ++x)
                mask.at(x, y) = 1;
        const TState start = state();
        std::vector<TPicture> once, twice;
        // The second reference turn starts where the first put things: from the turned area with
        // the turned mask.
        const TRectangle firstTarget = turnedArea(area, each.first);
        const TPicture turnedMask = referenceMaskTurn(mask, area, each.first);
        for (int32_t position = 0; position < 2; ++position) {
            // One frame, colour only: entries 0 and 1 are the two layers.
            once.push_back(referenceTurn(start.planes[size_t(position)], mask, area, each.first, 3, 3));
            twice.push_back(referenceTurn(once.back(), turnedMask, firstTarget, each.second, 3, 3));
        }
        auto pictures = [&] { return std::vector<TPicture>{picture(0, kColour, 1), picture(1, kColour, 1)}; };

        auto first = TFrameRotateOperation::execute(*FProject, each.first);
        ASSERT_NE(first, nullptr);
        history().append(std::move(first));
        EXPECT_EQ(pictures(), once) << modeName(each.first);
        auto second = TFrameRotateOperation::execute(*FProject, each.second);
        ASSERT_NE(second, nullptr);
        history().append(std::move(second));
        EXPECT_EQ(pictures(), twice) << modeName(each.first) << " " << modeName(each.second);
        // The whole square picture comes back as it was; a turned rectangle
        // covers other pixels on its way and takes them along.
        if (whole && each.first != each.second) {
            EXPECT_EQ(pictures(), start.planes) << "turned back";
        }
        // The state after both steps, for the check once both are redone.
        const TState end = state();

        undoStep();
        EXPECT_EQ(pictures(), once);
        undoStep();
        EXPECT_EQ(state(), start);
        redoStep();
        EXPECT_EQ(pictures(), once);
        redoStep();
        EXPECT_EQ(state(), end);
    }
}

TEST_F(TFrameContentOperationsTest, nothingToTurnIsNotAStep) {
    makeProject(6, 6, 1, true);
    const TState before = state();
    // No layer selected.
    for (qv::TProjectLayer* each : layers())
        each->setIsSelected(false);
    EXPECT_EQ(TFrameRotateOperation::execute(*FProject, TRotationMode::rm90), nullptr);
    EXPECT_EQ(state(), before);
    // Selected but locked layers are not cut from.
    for (qv::TProjectLayer* each : layers()) {
        each->setIsSelected(true);
        each->setLocked(true);
    }
    EXPECT_EQ(TFrameRotateOperation::execute(*FProject, TRotationMode::rm90), nullptr);
    EXPECT_EQ(state(), before);
    for (qv::TProjectLayer* each : layers())
        each->setLocked(false);
    // A selection that holds no pixel.
    FProject->getPixelSelection().setActive(true);
    FProject->getPixelSelection().getMap()->clear();
    FProject->getPixelSelection().backup();
    const TState empty = state();
    EXPECT_EQ(TFrameRotateOperation::execute(*FProject, TRotationMode::rm180), nullptr);
    EXPECT_EQ(state(), empty);
}

// When the floating selection cannot be dropped undoably (its data file
// cannot be written), the whole turn is taken back: no pixel is lost and no
// hidden floating selection stays behind.
TEST_F(TFrameContentOperationsTest, aTurnWhoseLastPartFailsIsTakenBackWhole) {
    for (bool withSelection : {false, true}) {
        makeProject(8, 8, 2, true);
        if (withSelection) selectRectangle(TRectangle::fromValues(1, 2, 5, 3));
        const TState before = state();
        // A trial run tells which data file the dropping takes.
        const uint64_t trialStart = qv::TProcessedOperation::peekNextDataFileNumber();
        auto trial = TFrameRotateOperation::execute(*FProject, TRotationMode::rm90);
        ASSERT_NE(trial, nullptr);
        ASSERT_NE(trial->getFinalOperation(), nullptr);
        const qv::TCombinedOperation& parts = *trial->getFinalOperation();
        // The last part of the final combined operation is the drop; its number follows the
        // qv_undo_ prefix in the file name.
        const std::string removeFile = parts.getOperation(parts.getCount() - 1)->getDataFileName().filename();
        const uint64_t removeNumber = std::stoull(removeFile.substr(std::string("qv_undo_").size()));
        // The trial is undone and freed, so the real run starts from the same state.
        trial->undo();
        trial.reset();
        ASSERT_EQ(state(), before);

        // The same distance past the now-next number names the file the real run's drop will use.
        const std::filesystem::path blocker =
            history().getSaveDirectory() /
            ("qv_undo_" +
             std::to_string(qv::TProcessedOperation::peekNextDataFileNumber() + (removeNumber - trialStart)) +
             ".$$$");
        // A directory under that name stops the file being opened for writing.
        std::filesystem::create_directories(blocker);
        // The turn gives no operation; the checks after show every byte back and no floating
        // selection active.
        EXPECT_EQ(TFrameRotateOperation::execute(*FProject, TRotationMode::rm90), nullptr);
        // Removed so the next round can use the name.
        std::filesystem::remove(blocker);
        EXPECT_EQ(state(), before) << (withSelection ? "with" : "without") << " a selection";
        EXPECT_FALSE(floating().isActive());
    }
}

TEST_F(TFrameContentOperationsTest, turningAsksForFramePixelsOverlaysSelectionAndTiles) {
    makeProject(5, 5, 1, false);
    std::vector<qv::TUiUpdateElementsSet> updates;
    qv::getAppEventQueue()->addHandler(std::make_unique<TUpdateLog>(updates));
    auto operation = TFrameRotateOperation::execute(*FProject, TRotationMode::rm90);
    ASSERT_NE(operation, nullptr);
    const qv::TUiUpdateElementsSet expected{
        qv::TUiUpdateElements::ueActiveFramePixelDisplay, qv::TUiUpdateElements::ueCanvasOverlaysChanged,
        qv::TUiUpdateElements::uePixelSelectionChanged, qv::TUiUpdateElements::ueTileLibrary};
    // Undo and redo ask for the same four elements, in one update each.
    for (bool undo : {false, true}) {
        updates.clear();
        operation->applyEvents(*qv::getAppEventQueue(), undo);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates.front(), expected);
    }
}

// An image layer shows one picture in every frame: turning several selected
// frames lifts and places that picture once per frame, and the undo must take
// those changes back from the last to the first.
TEST_F(TFrameContentOperationsTest, turningSeveralFramesOfAnImageLayerIsUndoneExactly) {
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection ? "with a selection" : "whole frames");
        makeProject(11, 5, 4, true);
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        // A single-frame layer inserted relative to stack layer 0, then filled with random pixels
        // in every plane it has.
        qv::TProjectLayer* image =
            stack.insertLayer(stack.getLayer(0), qv::TProjectLayer::TLayerType::ltSingleFrame, false);
        ASSERT_NE(image, nullptr);
        for (auto plane : qv::kAllPlaneTypes)
            if (qv::TFrame* target = frame(image, plane, 1))
                for (int32_t y = 0; y < FHeight; ++y)
                    for (int32_t x = 0; x < FWidth; ++x)
                        target->setPixel(x, y, uint8_t(randomInt(0, 255)));
        if (selection) {
            ASSERT_TRUE(FProject->enablePixelSelection(true));
            // A 4 by 3 selection through the project's own calls rather than selectRectangle.
            FProject->getPixelSelection().getMap()->fill(TRectangle::fromValues(1, 1, 4, 3), true);
            FProject->backupPixelSelection();
        }
        stack.setActiveLayer(image, true);
        // The image layer is made active before the backup, so the backup is of its frame.
        FProject->backupActiveFrameData();
        qv::TItemSelection& frames = FProject->getTimeLine().getSelection();
        frames.clear();
        // Frames 2 and 4 selected, both showing the image's one picture.
        frames.select(2, true);
        frames.select(4, true);
        std::vector<TPicture> before;
        for (auto plane : qv::kAllPlaneTypes)
            if (qv::TFrame* source = frame(image, plane, 1)) before.push_back(pictureOf(*source));
        history().append(TFrameRotateOperation::execute(*FProject, TRotationMode::rm90));
        // The turn of both frames is a single history step; the count reaches 2.
        ASSERT_EQ(history().getCount(), 2);
        undoStep();
        std::vector<TPicture> after;
        for (auto plane : qv::kAllPlaneTypes)
            if (qv::TFrame* source = frame(image, plane, 1)) after.push_back(pictureOf(*source));
        // One undo must give back the image's picture in every plane.
        EXPECT_EQ(after, before);
    }
}

} // namespace

// Flipping frame contents

namespace {

// The selected pixels of a picture mirrored within the mask's bounds: what
// the mask leaves takes the fill, what the mirrored mask covers takes the
// mirrored pixel.
TPicture referenceFlip(const TPicture& source, const TPicture& mask, qv::TFlipMode mode, uint8_t fill) {
    // The mask's bounds start inverted, so a mask with no set bit leaves right at -1 and the
    // source comes back unchanged.
    int32_t left = source.width, top = source.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = 0; x < mask.width; ++x)
            if (mask.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    TPicture result = source;
    if (right < 0) return result;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (mask.at(x, y)) result.at(x, y) = fill;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            // Mirrored within the bounds: x goes to left + right - x, so bounds 2 to 8 send 3 to
            // 7. Only pixels whose mirror source is selected are written; the rest keep the fill
            // or their value.
            const int32_t sx = mode == qv::TFlipMode::fmHorizontal ? left + right - x : x;
            const int32_t sy = mode == qv::TFlipMode::fmVertical ? top + bottom - y : y;
            if (mask.at(sx, sy)) result.at(x, y) = source.at(sx, sy);
        }
    return result;
}

TPicture referenceMaskFlip(const TPicture& mask, qv::TFlipMode mode) {
    TPicture ones = mask;
    for (uint8_t& b : ones.bytes)
        b = b ? 1 : 0;
    // A 0/1 copy flipped with itself as mask gives the mirrored mask, 0 elsewhere.
    return referenceFlip(ones, ones, mode, 0);
}

const char* flipName(qv::TFlipMode mode) {
    return mode == qv::TFlipMode::fmHorizontal ? "horizontal" : "vertical";
}

} // namespace

TEST_F(TFrameContentOperationsTest, flippingWithAFloatingSelectionFlipsOnlyTheFloatingSelection) {
    for (qv::TFlipMode mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        makeProject(13, 10, 2, true);
        selectRectangle(TRectangle::fromValues(2, 3, 5, 4));
        auto lift = qv::TFloatingSelectionUtils::createFromSelection(*FProject, true, true);
        ASSERT_NE(lift, nullptr);
        history().append(std::move(lift));
        const TState before = state();

        auto operation = qv::TFrameFlipOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr) << flipName(mode);
        const TState after = state();
        EXPECT_EQ(after.planes, before.planes) << "no layer pixel changes, " << flipName(mode);
        EXPECT_EQ(after.mask, before.mask);
        ASSERT_TRUE(after.floatingActive);
        // A flip keeps the floating offset, unlike a turn.
        EXPECT_EQ(after.floatingOffset, before.floatingOffset);
        ASSERT_EQ(after.floatingPixels.size(), before.floatingPixels.size());
        for (size_t i = 0; i < before.floatingPixels.size(); ++i) {
            const TPicture& was = before.floatingPixels[i];
            // An all-ones mask makes referenceFlip mirror the whole floating picture.
            const TPicture all{was.width, was.height, TBytes(was.bytes.size(), 1)};
            EXPECT_EQ(after.floatingPixels[i], referenceFlip(was, all, mode, 0))
                << flipName(mode) << " " << i;
        }
        EXPECT_EQ(operation->getFinalOperation(), nullptr);

        history().append(std::move(operation));
        undoStep();
        EXPECT_EQ(state(), before) << flipName(mode);
        redoStep();
        EXPECT_EQ(state(), after) << flipName(mode);
    }
}

// Without a pixel selection the selected frames of the selected layers flip
// whole; no selection of either kind is left, and one undo restores every byte.
TEST_F(TFrameContentOperationsTest, flippingWithoutASelectionFlipsWholeSelectedFrames) {
    for (qv::TFlipMode mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        makeProject(11, 7, 3, true);
        layer(0)->setIsSelected(false);
        FProject->getTimeLine().getSelection().clear();
        FProject->getTimeLine().getSelection().select(1, true);
        FProject->getTimeLine().getSelection().select(3, true);
        // Frames 1 and 3 selected and only layer(1), so layer(0) stays as it was.
        const std::vector<int32_t> flipped = FProject->getTimeLine().getSelectedFrames();
        ASSERT_FALSE(flipped.empty());
        const TState before = state();

        auto operation = qv::TFrameFlipOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr) << flipName(mode);
        const TPicture all{11, 7, TBytes(77, 1)};
        size_t index = 0;
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t frameIndex = 1; frameIndex <= 3; ++frameIndex)
                for (auto plane : {kColour, kAlpha}) {
                    // index walks state()'s order: layer, frame, colour then alpha.
                    const TPicture& was = before.planes[index++];
                    const bool expectFlip = position == 1 && std::find(flipped.begin(), flipped.end(),
                                                                       frameIndex) != flipped.end();
                    EXPECT_EQ(picture(position, plane, frameIndex),
                              expectFlip ? referenceFlip(was, all, mode, 0) : was)
                        << flipName(mode) << " layer " << position << " frame " << frameIndex;
                }
        const TState after = state();
        EXPECT_FALSE(after.selectionActive);
        EXPECT_FALSE(after.floatingActive);

        history().append(std::move(operation));
        undoStep();
        EXPECT_EQ(state(), before) << flipName(mode);
        redoStep();
        EXPECT_EQ(state(), after) << flipName(mode);
    }
}

// An L-shaped selection: its pixels flip within its bounds, and the
// selection itself ends mirrored.
TEST_F(TFrameContentOperationsTest, aNonSymmetricSelectionIsMirroredWithItsPixels) {
    for (qv::TFlipMode mode : {qv::TFlipMode::fmHorizontal, qv::TFlipMode::fmVertical}) {
        makeProject(12, 10, 1, false);
        for (qv::TProjectLayer* each : layers())
            each->setTransparentColor(5);
        qv::TPixelSelection& selection = FProject->getPixelSelection();
        selection.setActive(true);
        selection.getMap()->clear();
        // An L: a 2 by 6 column from (2, 2) and a 7 by 2 foot from (2, 6), with bounds x 2 to 8
        // and y 2 to 7.
        selection.getMap()->fill(TRectangle::fromValues(2, 2, 2, 6), true);
        selection.getMap()->fill(TRectangle::fromValues(2, 6, 7, 2), true);
        selection.backup();
        const TState before = state();
        const TPicture mask = selectionMask();

        auto operation = qv::TFrameFlipOperation::execute(*FProject, mode);
        ASSERT_NE(operation, nullptr) << flipName(mode);
        for (int32_t position = 0; position < 2; ++position)
            EXPECT_EQ(picture(position, kColour, 1),
                      referenceFlip(before.planes[size_t(position)], mask, mode, 5))
                << flipName(mode) << " layer " << position;
        const TState after = state();
        ASSERT_TRUE(after.selectionActive);
        EXPECT_EQ(after.mask, referenceMaskFlip(mask, mode)) << flipName(mode);
        // An L is symmetric in neither direction, so its mirror differs.
        EXPECT_NE(after.mask, mask);
        EXPECT_FALSE(after.floatingActive);

        history().append(std::move(operation));
        undoStep();
        EXPECT_EQ(state(), before) << flipName(mode);
        redoStep();
        EXPECT_EQ(state(), after) << flipName(mode);
    }
}

} // namespace qvtest_frame_content_operations

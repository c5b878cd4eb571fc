// Size, frame-count and plane changes of a whole layer stack: a change that
// cannot be had at one layer leaves every layer exactly as it was, and a
// change that succeeds keeps what the old and the new shape share.

#include "document/layers/laProjectLayerStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "document/layers/laFailingLayerStack.h"
#include "document/project/prProject.h"
#include "pixeldata/apBaseBitmap.h"

namespace qvtest_project_layer_stack_size_change {

namespace {

using qv::TFrameContainerType;
using qv::TPlaneTypeSet;
using qv::TProject;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using TLayerType = qv::TProjectLayer::TLayerType;
using TBytes = std::vector<uint8_t>;

constexpr auto kColor = TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = TFrameContainerType::fctAlpha;

using qvtest::TFailingLayerStack;

// Copies the frame row by row into one row-major buffer of width times height bytes.
TBytes pixelsOf(const qv::TFrame& frame) {
    TBytes bytes(size_t(frame.getWidth()) * size_t(frame.getHeight()));
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        frame.getPixels(0, y, bytes.data() + size_t(y) * size_t(frame.getWidth()), frame.getWidth());
    return bytes;
}

// One frame of one plane: the object, its size, pixels and both tables.
struct TFrameShot {
    // Storing the frame's address makes equal shots also require the very same frame object, not
    // just equal contents.
    const qv::TFrame* object = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    TBytes pixels;
    qv::TRGBTable8 table{};
    qv::TRGBTable8 backup{};
    // The defaulted comparison compares every field, including both whole colour tables.
    friend bool operator==(const TFrameShot&, const TFrameShot&) = default;
};

TFrameShot shotOf(const qv::TFrame& frame) {
    return TFrameShot{&frame, frame.getWidth(), frame.getHeight(), pixelsOf(frame), *frame.getRgbTablePtr(),
                      *frame.getBackupRgbTablePtr()};
}

struct TLayerShot {
    TPlaneTypeSet planes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    int32_t transparentColor = 0;
    // One entry per plane type in kAllPlaneTypes order, so a change that swaps a container shows
    // up as a difference.
    std::vector<const qv::TFrameContainer*> containers;
    // Per frame index, per plane in type order.
    std::vector<TFrameShot> frames;
    friend bool operator==(const TLayerShot&, const TLayerShot&) = default;
};

// Records the stack's shape, edit mode, merge bitmap size and a shot of each layer with frames.
struct TStackShot {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    TPlaneTypeSet planes;
    qv::TPlaneEditMode editMode = qv::TPlaneEditMode::pemColorOnly;
    int32_t mergeWidth = 0;
    int32_t mergeHeight = 0;
    std::vector<TLayerShot> layers;
    friend bool operator==(const TStackShot&, const TStackShot&) = default;
};

// GoogleTest calls this to print a shot when a comparison fails. Only sizes and frame counts are
// printed.
void PrintTo(const TStackShot& shot, std::ostream* os) {
    *os << shot.width << " x " << shot.height << ", " << shot.frameCount << " frames, merge bitmap "
        << shot.mergeWidth << " x " << shot.mergeHeight;
    for (const TLayerShot& layer : shot.layers)
        *os << "; layer " << layer.width << " x " << layer.height << " x " << layer.frameCount;
}

TLayerShot shotOf(const TProjectLayer& layer) {
    TLayerShot shot;
    // Dereferences the frame planes, so it is only called for layers with frames.
    const qv::TFramePlanes& planes = *layer.getFramePlanes();
    shot.planes = planes.getFramePlanes();
    shot.width = planes.getWidth();
    shot.height = planes.getHeight();
    shot.frameCount = planes.getFrameCount();
    shot.transparentColor = layer.getTransparentColor();
    for (auto type : qv::kAllPlaneTypes)
        shot.containers.push_back(planes.getPlane(type));
    // Indices run from 1. Each index contributes one entry per present plane in kAllPlaneTypes
    // order, so with alpha there are two entries per index, which the second test indexes by
    // stride.
    for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
        for (auto type : qv::kAllPlaneTypes)
            if (const qv::TFrame* frame = planes.getFrame(type, index)) shot.frames.push_back(shotOf(*frame));
    return shot;
}

TStackShot shotOf(const TProjectLayerStack& stack) {
    TStackShot shot;
    shot.width = stack.getWidth();
    shot.height = stack.getHeight();
    shot.frameCount = stack.getFrameCount();
    shot.planes = stack.getEnabledPlanes();
    shot.editMode = stack.getPlaneEditMode();
    shot.mergeWidth = stack.getMergeBitmap().getWidth();
    shot.mergeHeight = stack.getMergeBitmap().getHeight();
    for (const auto& layer : stack.getLayers())
        if (layer->hasFrames()) shot.layers.push_back(shotOf(*layer));
    return shot;
}

// Fills every pixel and both colour tables from the generator, with the fourth byte of each table
// entry set to 0.
void randomFrame(qv::TFrame& frame, std::mt19937& random) {
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            frame.setPixel(x, y, uint8_t(random()));
    for (auto* table : {frame.getRgbTablePtr(), frame.getBackupRgbTablePtr()})
        for (auto& entry : *table)
            entry = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
}

// Random pixels and tables in every frame of every plane of every layer.
void fillRandomly(TProjectLayerStack& stack, std::mt19937& random) {
    for (const auto& layer : stack.getLayers()) {
        if (!layer->hasFrames()) continue;
        qv::TFramePlanes& planes = *layer->getFramePlanes();
        for (int32_t index = 1; index <= planes.getFrameCount(); ++index)
            for (auto type : qv::kAllPlaneTypes)
                if (qv::TFrame* frame = planes.getFrame(type, index)) randomFrame(*frame, random);
    }
}

// The stack's own animation layer, an image layer, a group, an animation
// layer and an image layer: four layers with frames, 7 x 5, three frames.
void buildStack(TProjectLayerStack& stack, bool alpha, std::mt19937& random) {
    // Each ASSERT returns from this helper on failure, leaving the stack only partly built.
    ASSERT_NE(stack.appendLayer(TLayerType::ltSingleFrame), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltGroup), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltMultiFrame), nullptr);
    ASSERT_NE(stack.appendLayer(TLayerType::ltSingleFrame), nullptr);
    const TPlaneTypeSet planes = alpha ? TPlaneTypeSet{kColor, kAlpha} : TPlaneTypeSet{kColor};
    ASSERT_TRUE(stack.setDimensions(planes, 7, 5, 3));
    // One value per layer of the five, including the group at index 2.
    const int32_t transparent[] = {3, -1, 0, 250, 17};
    for (int i = 0; i < stack.getCount(); ++i)
        stack.getLayer(i)->setTransparentColor(transparent[i]);
    fillRandomly(stack, random);
}

struct TSizeChange {
    const char* name;
    std::function<bool(TProjectLayerStack&)> apply;
};

std::vector<TSizeChange> sizeChanges(bool alpha) {
    // same keeps the current planes, while toggled adds alpha if it is absent and drops it if it
    // is present.
    const TPlaneTypeSet same = alpha ? TPlaneTypeSet{kColor, kAlpha} : TPlaneTypeSet{kColor};
    const TPlaneTypeSet toggled = alpha ? TPlaneTypeSet{kColor} : TPlaneTypeSet{kColor, kAlpha};
    std::vector<TSizeChange> changes = {
        {"larger, more frames", [=](TProjectLayerStack& s) { return s.setDimensions(same, 9, 6, 5); }},
        {"smaller, fewer frames", [=](TProjectLayerStack& s) { return s.setDimensions(same, 4, 3, 2); }},
        {"wider, same frames", [=](TProjectLayerStack& s) { return s.setDimensions(same, 12, 5, 3); }},
        {"same size, more frames", [=](TProjectLayerStack& s) { return s.setDimensions(same, 7, 5, 4); }},
        {"other planes", [=](TProjectLayerStack& s) { return s.setDimensions(toggled, 7, 5, 3); }},
        {"frame count up", [](TProjectLayerStack& s) { return s.setFrameCount(6); }},
        {"frame count down", [](TProjectLayerStack& s) { return s.setFrameCount(1); }},
        {"quarter turn", [](TProjectLayerStack& s) { return s.rotate(qv::TRotationMode::rm90); }},
        {"crop", [](TProjectLayerStack& s) { return s.crop(qv::TRectangle::fromValues(1, 1, 4, 3)); }},
    };
    // Adding an alpha plane is only tried while the stack has none.
    if (!alpha) changes.push_back({"alpha plane", [](TProjectLayerStack& s) { return s.addAlphaPlane(8); }});
    return changes;
}

} // namespace

TEST(TProjectLayerStackSizeChange, aFailureAtAnyLayerLeavesEveryLayerAsItWas) {
    for (bool alpha : {false, true})
        for (const TSizeChange& change : sizeChanges(alpha))
            for (int failing = 1; failing <= 4; ++failing) {
                SCOPED_TRACE(std::string(change.name) + (alpha ? ", alpha" : ", no alpha") + ", layer " +
                             std::to_string(failing));
                TProject project;
                TFailingLayerStack stack(&project);
                // The seed depends only on the failing layer and the alpha flag. For example,
                // layer 2 with alpha gives 2*31+7 = 69. Every change therefore starts from the
                // same pictures for those two values.
                std::mt19937 random(uint32_t(failing * 31 + (alpha ? 7 : 0)));
                buildStack(stack, alpha, random);
                const TStackShot before = shotOf(stack);
                ASSERT_EQ(before.layers.size(), 4u);

                // The change is expected to stop at this layer, with calls equal to its number.
                stack.failAt(failing);
                EXPECT_FALSE(change.apply(stack));
                EXPECT_EQ(stack.calls, failing); // the later layers were never reached
                // Shot equality covers the stack shape, merge bitmap, containers, frame objects,
                // pixels and both tables of every layer with frames.
                EXPECT_EQ(shotOf(stack), before);

                // Without the failure the same change goes through for every layer.
                stack.failAt(0);
                // With no failing layer the same change must now succeed.
                ASSERT_TRUE(change.apply(stack));
                const TStackShot after = shotOf(stack);
                EXPECT_EQ(after.mergeWidth, after.width);
                EXPECT_EQ(after.mergeHeight, after.height);
                for (const TLayerShot& layer : after.layers) {
                    EXPECT_EQ(layer.width, after.width);
                    EXPECT_EQ(layer.height, after.height);
                    EXPECT_EQ(layer.frameCount, after.frameCount);
                    EXPECT_EQ(layer.planes, after.planes);
                }
            }
}

// Random stacks through random successful changes of the frame count, the
// planes and the size: the frames both shapes share keep their pixels and
// tables, new frames continue the last frame's tables, and every layer stays
// in step with the stack.
TEST(TProjectLayerStackSizeChange, aSuccessfulChangeKeepsWhatTheOldAndNewShapeShare) {
    std::mt19937 random(20261213);
    // Returns a uniform value in the inclusive range low..high.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TProject project;
        TProjectLayerStack& stack = project.getLayerStack();
        // Adds 1 to 4 layers to the project's own stack, about one in three of them image layers.
        for (int i = pick(1, 4); i > 0; --i)
            ASSERT_NE(stack.appendLayer(pick(0, 2) == 0 ? TLayerType::ltSingleFrame : TLayerType::ltMultiFrame),
                      nullptr);
        const bool alpha = pick(0, 1) == 1;
        ASSERT_TRUE(stack.setDimensions(alpha ? TPlaneTypeSet{kColor, kAlpha} : TPlaneTypeSet{kColor},
                                        pick(1, 9), pick(1, 9), pick(1, 5)));
        for (const auto& layer : stack.getLayers())
            layer->setTransparentColor(pick(-1, 255));
        fillRandomly(stack, random);

        for (int step = 0; step < 6; ++step) {
            const TStackShot before = shotOf(stack);
            const int32_t oldCount = stack.getFrameCount();
            // Kind 0 uses setFrameCount; 1 keeps size and planes; 2 picks a new size; 3 toggles
            // alpha. Kinds 1–3 also set a new frame count through setDimensions.
            const int kind = pick(0, 3);
            const int32_t count = pick(1, 6);
            int32_t width = stack.getWidth();
            int32_t height = stack.getHeight();
            TPlaneTypeSet planes = stack.getEnabledPlanes();
            if (kind == 0) {
                ASSERT_TRUE(stack.setFrameCount(count));
            } else {
                if (kind == 2) {
                    width = pick(1, 9);
                    height = pick(1, 9);
                }
                if (kind == 3) {
                    if (planes.contains(kAlpha))
                        planes.exclude(kAlpha);
                    else
                        planes.include(kAlpha);
                }
                ASSERT_TRUE(stack.setDimensions(planes, width, height, count));
            }
            // Pixels can only be compared when width and height are unchanged.
            const bool sameArea = width == before.width && height == before.height;
            const TStackShot after = shotOf(stack);
            ASSERT_EQ(after.layers.size(), before.layers.size());
            EXPECT_EQ(after.frameCount, count);
            EXPECT_EQ(after.mergeWidth, width);
            EXPECT_EQ(after.mergeHeight, height);
            // n walks the layers with frames in stack order, matching the order of the shots.
            size_t n = 0;
            for (const auto& owned : stack.getLayers()) {
                if (!owned->hasFrames()) continue;
                const TProjectLayer& layer = *owned;
                const TLayerShot& old = before.layers[n];
                const TLayerShot& now = after.layers[n++];
                ASSERT_EQ(now.width, width);
                ASSERT_EQ(now.height, height);
                ASSERT_EQ(now.frameCount, count);
                ASSERT_EQ(now.planes, planes);
                const qv::TFramePlanes& set = *layer.getFramePlanes();
                // kept is the number of frames both shapes share. Going from 5 to 2, or from 2 to
                // 5, keeps 2.
                const int32_t kept = std::min(oldCount, count);
                for (auto type : qv::kAllPlaneTypes) {
                    // Only planes present both before and after are compared.
                    if (!planes.contains(type) || !old.planes.contains(type)) continue;
                    // Assumes colour comes before alpha in kAllPlaneTypes, matching the order
                    // shotOf records them in.
                    const size_t slot = type == kColor ? 0 : 1;
                    // stride is the number of old entries per frame index: 2 with alpha, 1
                    // without.
                    const size_t stride = old.planes.contains(kAlpha) ? 2 : 1;
                    EXPECT_EQ(now.containers[slot], old.containers[slot]); // views keep their container
                    for (int32_t index = 1; index <= count; ++index) {
                        const qv::TFrame& frame = *set.getFrame(type, index);
                        ASSERT_EQ(frame.getWidth(), width);
                        ASSERT_EQ(frame.getHeight(), height);
                        if (layer.getLayerType() == TLayerType::ltSingleFrame) {
                            // An image layer shows the object of index 1 at every position.
                            EXPECT_EQ(&frame, set.getFrame(type, 1)) << "one picture for every position";
                        }
                        // Frames past kept that are not on an image layer are new. Their tables
                        // must equal those of the last kept frame.
                        const bool shared = index <= kept || layer.getLayerType() == TLayerType::ltSingleFrame;
                        const TFrameShot& source =
                            old.frames[size_t((shared ? std::min(index, kept) : kept) - 1) * stride + slot];
                        EXPECT_EQ(*frame.getRgbTablePtr(), source.table) << "frame " << index;
                        if (shared && sameArea) {
                            EXPECT_EQ(pixelsOf(frame), source.pixels) << "frame " << index;
                        }
                        if (!shared && kind == 0) {
                            // setFrameCount clears the new frames of an animation layer.
                            const int32_t clear =
                                type == kAlpha ? 0 : std::max(layer.getTransparentColor(), int32_t(0));
                            EXPECT_EQ(pixelsOf(frame), TBytes(size_t(width) * size_t(height), uint8_t(clear)))
                                << "frame " << index;
                        }
                    }
                }
            }
        }
    }
}

} // namespace qvtest_project_layer_stack_size_change

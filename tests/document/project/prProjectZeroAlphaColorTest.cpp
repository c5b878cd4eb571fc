// Giving fully transparent pixels the transparent colour of their layer: a
// layer without a transparent colour has no index to give, and keeps every
// pixel (the "no colour" value must never land in a frame as a byte).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/history/hiUndoOperationFixture.h"

namespace {

using qvtest::TBytes;
using qvtest::TUndoSnapshot;

class TProjectZeroAlphaColor : public qvtest::TUndoOperationTest {
protected:
    // Every alpha pixel of the layer 0; the colour pixels stay random.
    void makeInvisible(qv::TProjectLayer* target) {
        for (int32_t index = 1; index <= kFrames; ++index)
            frame(target, kAlpha, index)->fill(0);
    }
    // The colour pixels of a layer, frame by frame.
    std::vector<TBytes> colours(qv::TProjectLayer* target) {
        std::vector<TBytes> result;
        for (int32_t index = 1; index <= kFrames; ++index)
            result.push_back(framePixels(*frame(target, kColour, index)));
        return result;
    }
};

TEST_F(TProjectZeroAlphaColor, aLayerWithoutTransparentColourKeepsItsPixelsBesideOneThatHasIt) {
    qv::TProjectLayer* without = layer(0);
    qv::TProjectLayer* with = layer(1);
    for (qv::TProjectLayer* each : {without, with})
        makeInvisible(each);
    without->setTransparentColor(-1);
    with->setTransparentColor(9);
    const std::vector<TBytes> kept = colours(without);
    const TUndoSnapshot before = snapshot();
    const int32_t steps = history()->getCount();

    FProject->applyTransparentColorForZeroAlpha(true);

    EXPECT_EQ(colours(without), kept);
    EXPECT_EQ(without->getTransparentColor(), -1);
    for (const TBytes& pixels : colours(with))
        EXPECT_EQ(pixels, TBytes(size_t(kWidth) * size_t(kHeight), 9));
    ASSERT_EQ(history()->getCount(), steps + 1);
    const TUndoSnapshot after = snapshot();
    history()->undo(nullptr);
    EXPECT_EQ(snapshot(), before) << qvtest::differences(snapshot(), before);
    history()->redo(nullptr);
    EXPECT_EQ(snapshot(), after) << qvtest::differences(snapshot(), after);
    EXPECT_TRUE(FPopups.empty());
}

// With no layer that has a transparent colour there is nothing to do: no
// pixel changes and no empty step is recorded, with or without undo.
TEST_F(TProjectZeroAlphaColor, onlyLayersWithoutTransparentColourChangeNothingAndRecordNothing) {
    for (bool storeUndo : {true, false}) {
        SCOPED_TRACE(storeUndo ? "with undo" : "without undo");
        for (qv::TProjectLayer* each : layers()) {
            makeInvisible(each);
            each->setTransparentColor(-1);
        }
        const TUndoSnapshot before = snapshot();
        const int32_t steps = history()->getCount();
        FProject->applyTransparentColorForZeroAlpha(storeUndo);
        EXPECT_EQ(snapshot(), before) << qvtest::differences(snapshot(), before);
        EXPECT_EQ(history()->getCount(), steps);
    }
}

} // namespace

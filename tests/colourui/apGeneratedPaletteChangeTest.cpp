// A generated palette put into the project: the active frame's table, a
// gradient for each run that holds colours, all one undo step; the gradient
// list never grows past what it can hold.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colourui/apGeneratedPaletteChange.h"
#include "colourui/apPaletteGenerator.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"
#include "qvPaletteProjectTest.h"

namespace generatedPaletteChangeTest {

using qv::TRGBTable8;

// Builds one layer over a palette where entry i holds red i, green i/2 and blue 255 - i, so each
// entry's red equals its index.
class TGeneratedPaletteChangeTest : public qvtest::TPaletteProjectTest {
protected:
    void SetUp() override {
        TPaletteProjectTest::SetUp();
        TRGBTable8 palette{};
        for (size_t i = 0; i < 256; ++i)
            palette[i] = qv::TRGBTableEntry{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0};
        qvtest::buildCanvasProject(*FProject, 1, 2, 5, 4, palette, 11);
        // Frame 1 is active, the frame whose table the generated palette replaces.
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
    }
};

TEST_F(TGeneratedPaletteChangeTest, paletteAndGradientsAreOneUndoStep) {
    TRGBTable8 table{};
    qv::TGradientRangesArray ranges{};
    int32_t count = 0;
    qv::TPaletteGenerator generator;
    generator.setHueSteps(4);
    ASSERT_GT(generator.generate(table, ranges, count), 0);
    ASSERT_EQ(count, 5) << "the grays and four hues";
    // One run that added nothing: no gradient for it.
    ranges[size_t(count)] = qv::TGradientRange{40, 39};
    ++count;
    const qvtest::TProjectBytes before = snapshot();
    const int32_t gradientsBefore = FProject->getGradients().getCount();
    const int32_t position = FProject->getOperationHistory().getPosition();

    const qv::TGeneratedPaletteResult result =
        qv::applyGeneratedPalette(*FProject, table, ranges, count, true);
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.gradientsAdded, 5);
    EXPECT_EQ(result.gradientsLeftOut, 0);
    EXPECT_EQ(*frame(0, 1).getRgbTablePtr(), table);
    ASSERT_EQ(FProject->getGradients().getCount(), gradientsBefore + 5);
    // The first gradient added covers the grays run and has that run's length.
    const qv::TGradient& grays = *FProject->getGradients().getGradient(gradientsBefore);
    EXPECT_EQ(grays.getLength(), ranges[0].last - ranges[0].first + 1);
    // Table and five gradients together advance the history by one.
    EXPECT_EQ(FProject->getOperationHistory().getPosition(), position + 1);

    ASSERT_TRUE(undo());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(FProject->getGradients().getCount(), gradientsBefore);
    ASSERT_TRUE(redo());
    EXPECT_EQ(*frame(0, 1).getRgbTablePtr(), table);
    EXPECT_EQ(FProject->getGradients().getCount(), gradientsBefore + 5);
}

TEST_F(TGeneratedPaletteChangeTest, theGradientListStopsAtItsLimit) {
    qv::TGradientCollection& gradients = FProject->getGradients();
    // Fills the list to four short of its limit, so only four of the generated runs fit.
    while (gradients.getCount() < qv::TGradientCollection::kMaxStoredGradients - 4)
        gradients.addGradient()->setRange(1, 3);
    TRGBTable8 table{};
    qv::TGradientRangesArray ranges{};
    int32_t count = 0;
    qv::TPaletteGenerator().generate(table, ranges, count);
    // More than ten runs makes sure there are more runs than room.
    ASSERT_GT(count, 10);
    const qv::TGeneratedPaletteResult result =
        qv::applyGeneratedPalette(*FProject, table, ranges, count, true);
    EXPECT_EQ(result.gradientsAdded, 4);
    EXPECT_EQ(result.gradientsLeftOut, count - 4);
    EXPECT_EQ(gradients.getCount(), qv::TGradientCollection::kMaxStoredGradients);
    // Without gradients asked for, only the palette changes.
    const qv::TGeneratedPaletteResult plain =
        qv::applyGeneratedPalette(*FProject, table, ranges, count, false);
    EXPECT_EQ(plain.gradientsAdded, 0);
    EXPECT_EQ(plain.gradientsLeftOut, 0);
}

} // namespace generatedPaletteChangeTest

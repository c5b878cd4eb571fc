/*
 * Tests the project's colour handling on a fixture of two animation layers: the default and
 * alpha-depth gradients, setting colour and alpha tables, counting distinct colours, reducing and
 * remapping colours over a frame range and layer selection, the rules for which index is
 * transparent, and the shared colour table. Most tests fill frames with random tables through the
 * helpers below, run a palette, reduction, remap or zero-alpha step, and compare TUndoSnapshot
 * captures taken before, after, and after undo and redo. The sharing flags of each layer and of
 * the stack are recomputed from the tables before a step, so a test starts from flags that match
 * the data. Randomised tests loop over rounds, with SCOPED_TRACE naming the round and the chosen
 * parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "appframe/apSystemPresets.h"
#include "document/history/hiOperationUtil.h"
#include "document/history/hiUndoOperationFixture.h"
#include "document/history/pixels/hiMultiFrameOperation.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "pixeldata/apColorTable.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

using qv::TColorPaletteSelectionMode;
using qv::TFrameLayerSelection;
using qv::TFramePaletteStorageMode;
using qv::TProjectLayer;
using qv::TProjectLayerStack;
using qv::TRGBTable8;
using qvtest::TBytes;
using qvtest::TUndoSnapshot;

namespace {

// Compares only red, green and blue of each entry, so tables that differ only in the spare byte
// count as equal. It walks a's size, so both arguments must be tables of the same type.
bool sameColors(const TRGBTable8& a, const TRGBTable8& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

// Packs an entry into one 24-bit integer without the spare byte, so it can serve as a set key and
// as a colour to compare. For example, red 0x12, green 0x34 and blue 0x56 give 0x123456.
int32_t rgbOf(const qv::TRGBTableEntry& entry) {
    return (int32_t(entry.red) << 16) | (int32_t(entry.green) << 8) | entry.blue;
}

// Two animation layers of three frames with colour and alpha planes, random
// pixels (see the undo fixture).
class TProjectColorsTest : public qvtest::TUndoOperationTest {
protected:
    // Tables for every frame: its own, one per layer, or one for all
    // layers, with the sharing flags telling the truth. The backup table is
    // the current one, as after loading.
    void randomTables() {
        // One round in four gives every frame of both layers one common table. Otherwise each
        // layer shares a table of its own with even odds, and where it does not, every frame gets
        // a separate table.
        const bool allShare = randomInt(0, 3) == 0;
        const TRGBTable8 common = colourfulTable();
        for (qv::TProjectLayer* each : layers()) {
            const bool layerShares = allShare || randomInt(0, 1) == 0;
            const TRGBTable8 layerTable = allShare ? common : colourfulTable();
            for (int32_t index = 1; index <= kFrames; ++index) {
                const TRGBTable8 table = layerShares ? layerTable : colourfulTable();
                frame(each, kColour, index)->restorePalette(table, table);
            }
        }
        // The flags are scanned from the tables just set, so a step never starts from flags left
        // over from an earlier round.
        makeFlagsTrue();
    }
    // Sets each layer's frame-sharing flag from a scan of its tables, and then sets the stack's
    // all-layers flag from its own scan.
    void makeFlagsTrue() {
        for (qv::TProjectLayer* each : layers())
            each->setIndexedColorTablesEqual(each->scanIfIndexedColorTablesEqual());
        TProjectLayerStack& stack = FProject->getLayerStack();
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
    }
    // A table of a few dozen colours, repeated, so that a reduction has
    // something to merge and a remap finds exact colours.
    TRGBTable8 colourfulTable() {
        TRGBTable8 table{};
        // Draws between 2 and 60 distinct colours, and all 256 entries are picked from them. With
        // 2 colours, for example, each one repeats about 128 times.
        const int distinct = randomInt(2, 60);
        std::vector<qv::TRGBTableEntry> colours;
        for (int i = 0; i < distinct; ++i)
            colours.push_back(qv::TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                                 uint8_t(randomInt(0, 255)), 0});
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = colours[size_t(randomInt(0, distinct - 1))];
        return table;
    }
    std::vector<int32_t> transparentColors() {
        std::vector<int32_t> result;
        for (qv::TProjectLayer* each : layers())
            result.push_back(each->getTransparentColor());
        return result;
    }
    // The position in TUndoSnapshot::pixels of a plane of a frame.
    static size_t snapshotIndex(int32_t layerPosition, int32_t index, qv::TFrameContainerType plane) {
        // Each layer holds kFrames frames of two planes, with the colour plane first. Frame
        // indexes start at 1, hence index - 1. With three frames, layer position 1, frame 2 and
        // the alpha plane give (1*3+1)*2+1 = 9.
        return (size_t(layerPosition) * kFrames + size_t(index - 1)) * 2 + (plane == kAlpha ? 1 : 0);
    }
    // A random range and layer selection; the active layer is picked at random.
    struct TChoice {
        TFrameLayerSelection selection;
        int32_t first;
        int32_t last;
        std::vector<bool> chosen; // per layer position
    };
    TChoice randomChoice() {
        TChoice choice;
        // Last is drawn from first upward, so the range is never reversed and always lies within
        // 1..kFrames.
        choice.first = randomInt(1, kFrames);
        choice.last = randomInt(choice.first, kFrames);
        // The active layer is chosen before the selection mode, because the selected and current
        // modes below depend on which layer is active.
        const int32_t active = randomInt(0, 1);
        FProject->getLayerStack().setActiveLayer(layer(active), true);
        switch (randomInt(0, 2)) {
        case 0:
            choice.selection = TFrameLayerSelection::flsAll;
            choice.chosen = {true, true};
            break;
        case 1:
            choice.selection = TFrameLayerSelection::flsSelected;
            // For both flsSelected and flsCurrent, the test expects only the active layer to be
            // touched.
            choice.chosen = {active == 0, active == 1};
            break;
        default:
            choice.selection = TFrameLayerSelection::flsCurrent;
            choice.chosen = {active == 0, active == 1};
            break;
        }
        return choice;
    }
    // A frame counts as touched when its layer is chosen and its 1-based index lies in
    // first..last, both ends included.
    bool touches(const TChoice& choice, int32_t position, int32_t index) const {
        return choice.chosen[size_t(position)] && index >= choice.first && index <= choice.last;
    }
    // Undo, redo, undo and redo of the last step give the states before and after.
    void expectUndoAndRedoExact(const TUndoSnapshot& before, const std::vector<int32_t>& transparentBefore) {
        // The state after the step is captured here, before any undo, so that each redo can be
        // checked against it.
        const TUndoSnapshot after = snapshot();
        const std::vector<int32_t> transparentAfter = transparentColors();
        // Two rounds check that a repeated undo and redo gives the same states again, not only the
        // first time. The undo and redo go through the standard path in TOperationUtil, and the
        // transparent colours are compared alongside the snapshot.
        for (int pass = 0; pass < 2; ++pass) {
            qv::TOperationUtil::executeStandardUndo(FProject.get());
            ASSERT_EQ(qvtest::differences(snapshot(), before), "") << "undo " << pass;
            ASSERT_EQ(transparentColors(), transparentBefore);
            qv::TOperationUtil::executeStandardRedo(FProject.get());
            ASSERT_EQ(qvtest::differences(snapshot(), after), "") << "redo " << pass;
            ASSERT_EQ(transparentColors(), transparentAfter);
        }
    }
    // The multi-frame part of the last recorded step.
    qv::TMultiFrameOperation* lastMultiFrameOperation() {
        // Looks only at the last history entry, and only if it is a combined step. It returns the
        // first multi-frame part found, or nullptr when the last step is not combined or holds no
        // such part.
        auto* combined =
            dynamic_cast<qv::TCombinedOperation*>(history()->getOperation(history()->getCount() - 1));
        if (!combined) return nullptr;
        for (int32_t i = 0; i < combined->getCount(); ++i)
            if (auto* frames = dynamic_cast<qv::TMultiFrameOperation*>(combined->getOperation(i)))
                return frames;
        return nullptr;
    }
};

// ---------------------------------------------------------------------------
// Gradients

TEST_F(TProjectColorsTest, aNewProjectSelectsOneColourGradientOverThePalette) {
    qv::TProject project;
    const qv::TGradientCollection& colours = project.getGradients(kColour);
    // A new project has exactly one colour gradient. It is selected and covers indexes 0..255 in
    // order, with every slot a key index.
    ASSERT_EQ(colours.getCount(), 1);
    const qv::TGradient* gradient = colours.getGradient(0);
    EXPECT_EQ(colours.getSelectedGradient(), gradient);
    EXPECT_EQ(gradient->title, "0-255");
    EXPECT_EQ(gradient->speed, 25);
    ASSERT_EQ(gradient->getLength(), 256);
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(gradient->getSlot(i)->paletteIndex, i);
        EXPECT_TRUE(gradient->getSlot(i)->isKeyIndex);
    }
    // The alpha collection starts with the four ramps that the next test checks.
    EXPECT_EQ(project.getGradients(kAlpha).getCount(), 4);
}

// The four alpha ramps for each depth: every level (reversed, then in
// order) and the sixteenths (reversed, then in order), gray as the alpha
// table of that depth shows them.
TEST_F(TProjectColorsTest, theAlphaGradientsAreTheRampsOfTheAlphaDepth) {
    for (int32_t bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        // Only the alpha depth varies here, and initAlphaGradients rebuilds the ramps for that
        // depth.
        FProject->getProjectSettings().setChannels(8, 8, 8, bits);
        FProject->initAlphaGradients();
        const qv::TGradientCollection& alpha = FProject->getGradients(kAlpha);
        ASSERT_EQ(alpha.getCount(), 4);
        EXPECT_EQ(alpha.getSelectedGradient(), alpha.getGradient(0));

        // The levels spread evenly over 0..255. With 2 bits there are 4 levels (0, 85, 170 and
        // 255); with 1 bit there are just 0 and 255.
        const int32_t levels = 1 << bits;
        std::vector<int32_t> everyLevel;
        for (int32_t a = 0; a < levels; ++a)
            everyLevel.push_back(a * 255 / (levels - 1));
        // Seventeen values, in steps of 16 from 0 to 240 and then 255, the same for every depth.
        const std::vector<int32_t> sixteenths = {0,   16,  32,  48,  64,  80,  96,  112, 128,
                                                 144, 160, 176, 192, 208, 224, 240, 255};
        qv::TColorTable gray;
        gray.createGrayRamp(bits);
        for (int32_t n = 0; n < 4; ++n) {
            const qv::TGradient& gradient = *alpha.getGradient(n);
            EXPECT_EQ(gradient.title, "Alpha #" + std::to_string(n + 1));
            // Gradients 1 and 3 (n of 0 and 2) use every level, while gradients 2 and 4 use the
            // sixteenths. The first two gradients are reversed.
            std::vector<int32_t> expected = n % 2 == 0 ? everyLevel : sixteenths;
            if (n < 2) std::reverse(expected.begin(), expected.end());
            std::vector<int32_t> actual;
            for (int32_t i = 0; i < gradient.getLength(); ++i) {
                const qv::TGradientSlot& slot = *gradient.getSlot(i);
                actual.push_back(slot.paletteIndex);
                EXPECT_TRUE(slot.isKeyIndex);
                // Each slot's colour must be the gray-ramp entry at its palette index, so the
                // colours follow the gray table of the depth.
                EXPECT_EQ(rgbOf(slot.colorFromPalette),
                          rgbOf(gray.getColorEntry(uint8_t(slot.paletteIndex))));
            }
            EXPECT_EQ(actual, expected) << "gradient " << n + 1;
        }
    }
}

TEST_F(TProjectColorsTest, withFourAlphaBitsTheFirstAlphaGradientHasSixteenLevelsReversed) {
    FProject->getProjectSettings().setChannels(8, 8, 8, 4);
    FProject->initAlphaGradients();
    const qv::TGradient& first = *FProject->getGradients(kAlpha).getGradient(0);
    ASSERT_EQ(first.getLength(), 16);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(first.getSlot(i)->paletteIndex, 255 - 17 * i);
}

// Damaged settings may hold any depth; the ramps then use 8 bits instead of
// dividing by zero or shifting out of range.
TEST_F(TProjectColorsTest, anAlphaDepthOutOfRangeGivesTheEightBitRamps) {
    for (int32_t bits : {0, -3, 9, 40}) {
        SCOPED_TRACE(bits);
        qv::TChannelBitDepthSettings channels = FProject->getProjectSettings().getChannels();
        // Only the alpha bits are damaged; the other channels keep the fixture's values.
        channels.alphaBits = bits;
        FProject->getProjectSettings().setChannels(channels);
        FProject->initAlphaGradients();
        ASSERT_EQ(FProject->getGradients(kAlpha).getCount(), 4);
        // 256 slots is the length of the 8-bit every-level ramp.
        EXPECT_EQ(FProject->getGradients(kAlpha).getGradient(0)->getLength(), 256);
    }
}

// ---------------------------------------------------------------------------
// Setting palettes

TEST_F(TProjectColorsTest, aColourTableReachesOneFrameOrEveryLayerAsTheyShareIt) {
    for (bool allLayersShare : {false, true}) {
        SCOPED_TRACE(allLayersShare);
        for (qv::TProjectLayer* each : layers()) {
            // Every frame gets its own random table and no layer claims sharing, so only the
            // all-layers flag decides how far the new table reaches.
            each->setIndexedColorTablesEqual(false);
            for (int32_t index = 1; index <= kFrames; ++index) {
                const TRGBTable8 table = randomTable();
                frame(each, kColour, index)->restorePalette(table, table);
            }
        }
        FProject->getLayerStack().setLayerColorPalettesEqual(allLayersShare);
        const TUndoSnapshot before = snapshot();
        const TRGBTable8 table = randomTable();
        FProject->setColorPalette(layer(1)->getId(), 2, table, TFramePaletteStorageMode::fpsOverrideBackup,
                                  true);
        const TUndoSnapshot after = snapshot();
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index) {
                // Only frame 2 can change. It changes in both layers when they share, and
                // otherwise only in layer 1, the layer named in the call. With sharing off, for
                // example, layer 0 frame 2 must keep its table.
                const bool reached = index == 2 && (allLayersShare || position == 1);
                // The tables vector holds two entries per plane, so a plane's entry sits at twice
                // its snapshotIndex.
                const size_t at = snapshotIndex(position, index, kColour) * 2;
                if (reached) {
                    EXPECT_EQ(*frame(layer(position), kColour, index)->getRgbTablePtr(), table);
                } else {
                    EXPECT_EQ(after.tables[at], before.tables[at]) << position << " " << index;
                }
            }
        // Setting a table must leave every pixel of every plane untouched.
        EXPECT_EQ(after.pixels, before.pixels);
    }
}

// The colour gradients follow the active frame's colour table, also while
// the alpha plane is the one being edited.
TEST_F(TProjectColorsTest, theColourGradientsFollowTheActiveColourTable) {
    for (auto mode : {qv::TPlaneEditMode::pemColorOnly, qv::TPlaneEditMode::pemAlphaOnly}) {
        // Each pass sets frame 2's table while the given plane is the one being edited. The
        // gradient check below then shows that the colour gradients track the colour table even in
        // alpha-only mode.
        FProject->getLayerStack().setPlaneEditMode(mode);
        FProject->setActiveFrameIndex(2);
        const TRGBTable8 table = randomTable();
        FProject->setColorPalette(FProject->getActiveLayerId(), 2, table,
                                  TFramePaletteStorageMode::fpsOverrideBackup, false);
        const qv::TGradient& gradient = *FProject->getGradients(kColour).getGradient(0);
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(rgbOf(gradient.getSlot(i)->colorFromPalette), rgbOf(table[size_t(i)])) << i;
    }
}

// Alpha frames store the table as gray levels, computed the way alpha
// containers do (0.3 red + 0.59 green + 0.11 blue, truncated); the alpha
// gradients take the given table as it is.
TEST_F(TProjectColorsTest, theAlphaTableReachesEveryAlphaFrameAndTheAlphaGradients) {
    const TRGBTable8 table = randomTable();
    TRGBTable8 gray = table;
    for (auto& entry : gray) {
        // For example, red 100, green 200 and blue 50 give 30 + 118 + 5.5 = 153.5, which is stored
        // as 153.
        const double level = 0.3 * entry.red + 0.59 * entry.green + 0.11 * entry.blue;
        entry.red = entry.green = entry.blue = uint8_t(level);
    }
    FProject->setAlphaPalette(table);
    for (qv::TProjectLayer* each : layers())
        for (int32_t index = 1; index <= kFrames; ++index) {
            EXPECT_TRUE(sameColors(*frame(each, kAlpha, index)->getRgbTablePtr(), gray));
            // The backup tables of the alpha frames must hold the gray table too, not only the
            // current ones.
            EXPECT_TRUE(sameColors(*frame(each, kAlpha, index)->getBackupRgbTablePtr(), gray));
        }
    for (const auto& gradient : FProject->getGradients(kAlpha).getGradients())
        for (int32_t i = 0; i < gradient->getLength(); ++i) {
            const qv::TGradientSlot& slot = *gradient->getSlot(i);
            EXPECT_EQ(rgbOf(slot.colorFromPalette), rgbOf(table[size_t(slot.paletteIndex)]));
        }
}

// A palette scrolled by one entry, set through the project and recorded with
// the palette operation, is undone and redone exactly; the gradients follow.
TEST_F(TProjectColorsTest, aScrolledPaletteUndoesAndRedoesExactly) {
    randomTables();
    FProject->getLayerStack().setActiveLayer(layer(0), true);
    FProject->setActiveFrameIndex(2);
    const TUndoSnapshot before = snapshot();
    const std::string id = layer(0)->getId();
    TRGBTable8 scrolled = *frame(layer(0), kColour, 2)->getRgbTablePtr();
    // Rotating left by one moves entry 1 to entry 0 and entry 0 to the end.
    std::rotate(scrolled.begin(), scrolled.begin() + 1, scrolled.end());

    auto operation = std::make_unique<qv::TPaletteOperation>(history(), "Scroll", 2, id);
    // The palette step stores the table before the change and is appended after it, so its undo
    // has the old table to put back.
    operation->store(false);
    FProject->setColorPalette(id, 2, scrolled, TFramePaletteStorageMode::fpsBackupCurrent, true);
    history()->append(std::move(operation));
    EXPECT_EQ(*frame(layer(0), kColour, 2)->getRgbTablePtr(), scrolled);
    // The transparent colours are read after the step; a palette step leaves them alone, so the
    // same list holds before and after.
    expectUndoAndRedoExact(before, transparentColors());

    const qv::TGradient& gradient = *FProject->getGradients(kColour).getGradient(0);
    // After the final redo, the colour gradient must show the scrolled table.
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(rgbOf(gradient.getSlot(i)->colorFromPalette), rgbOf(scrolled[size_t(i)]));
    EXPECT_TRUE(FPopups.empty());
}

// ---------------------------------------------------------------------------
// Counting colours

TEST_F(TProjectColorsTest, oneColourAtTwoIndexesCountsOnce) {
    TRGBTable8 first{}, second{};
    first[3] = {10, 20, 30, 0};
    first[4] = {1, 2, 3, 0};
    second[200] = {10, 20, 30, 7}; // the spare byte does not matter
    // Both frames start filled with index 0.
    for (qv::TFrame* each : {frame(layer(0), kColour, 1), frame(layer(0), kColour, 2)})
        each->fill(0);
    frame(layer(0), kColour, 1)->restorePalette(first, first);
    frame(layer(0), kColour, 2)->restorePalette(second, second);
    frame(layer(0), kColour, 1)->setPixel(0, 0, 3);
    frame(layer(0), kColour, 1)->setPixel(1, 0, 4);
    // Frame 2 is filled entirely with index 200, whose RGB is the same as index 3 in frame 1.
    frame(layer(0), kColour, 2)->fill(200);
    FProject->getLayerStack().setActiveLayer(layer(0), true);
    // Index 0 (black) in frame 1, index 3 and 4 in frame 1, index 200 in frame 2.
    EXPECT_EQ(FProject->countColors(TFrameLayerSelection::flsCurrent, 1, 2), 3);
    // Frame 2 on its own shows only index 200, which is one colour.
    EXPECT_EQ(FProject->countColors(TFrameLayerSelection::flsCurrent, 2, 2), 1);
}

// The count is the number of distinct colours the pixels show, computed
// here from the pixels and tables directly.
TEST_F(TProjectColorsTest, theCountIsTheNumberOfDistinctColoursShown) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        randomTables();
        for (qv::TProjectLayer* each : layers())
            for (int32_t index = 1; index <= kFrames; ++index)
                if (randomInt(0, 2) == 0) frame(each, kColour, index)->fill(uint8_t(randomInt(0, 255)));
        const TChoice choice = randomChoice();
        std::set<int32_t> colours;
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index) {
                // The expected count walks only the frames the choice touches. It collects RGB
                // values, so one colour at different indexes or in different frames counts once.
                if (!touches(choice, position, index)) continue;
                const qv::TFrame& source = *frame(layer(position), kColour, index);
                for (uint8_t pixel : framePixels(source))
                    colours.insert(rgbOf(source.getRgbTableEntry(pixel)));
            }
        EXPECT_EQ(FProject->countColors(choice.selection, choice.first, choice.last),
                  int32_t(colours.size()));
    }
}

// ---------------------------------------------------------------------------
// Reducing colours

TEST_F(TProjectColorsTest, reducingToTheActiveTableStoresNothingForFramesThatHaveIt) {
    const TRGBTable8 table = colourfulTable();
    for (qv::TProjectLayer* each : layers())
        for (int32_t index = 1; index <= kFrames; ++index)
            frame(each, kColour, index)->restorePalette(table, table);
    makeFlagsTrue();
    const TUndoSnapshot before = snapshot();
    // Every frame already uses the active table that cpsCurrent targets. The reduction therefore
    // records a multi-frame part with no bitmap operations and no changes.
    FProject->reduceColors(TFrameLayerSelection::flsAll, 1, kFrames, TColorPaletteSelectionMode::cpsCurrent,
                           false, 0);
    qv::TMultiFrameOperation* frames = lastMultiFrameOperation();
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->multiBitmapOperation->bitmapOperations.empty());
    EXPECT_FALSE(frames->getContainsChanges());
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");

    // One frame with another table is the only one stored.
    frame(layer(1), kColour, 2)->restorePalette(colourfulTable(), table);
    makeFlagsTrue();
    FProject->reduceColors(TFrameLayerSelection::flsAll, 1, kFrames, TColorPaletteSelectionMode::cpsCurrent,
                           false, 0);
    frames = lastMultiFrameOperation();
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->multiBitmapOperation->bitmapOperations.size(), 1u);
    // Frame number 2 confirms that the one stored operation belongs to the frame that was given a
    // different table.
    EXPECT_EQ(frames->multiBitmapOperation->bitmapOperations[0]->frameNumber(), 2);
    EXPECT_TRUE(sameColors(*frame(layer(1), kColour, 2)->getRgbTablePtr(), table));
}

// A reduction that changes no frame may still find that all layers share one
// table and say so; undo takes that back too, redo sets it again.
TEST_F(TProjectColorsTest, aReductionThatChangesNoFrameUndoesTheAllLayersFlag) {
    const TRGBTable8 table = colourfulTable();
    for (qv::TProjectLayer* each : layers())
        for (int32_t index = 1; index <= kFrames; ++index)
            frame(each, kColour, index)->restorePalette(table, table);
    // The tables are identical everywhere while the stack claims no sharing. The reduction then
    // changes no pixel but can still set the flag.
    FProject->getLayerStack().setLayerColorPalettesEqual(false);
    const TUndoSnapshot before = snapshot();
    FProject->reduceColors(TFrameLayerSelection::flsAll, 1, kFrames, TColorPaletteSelectionMode::cpsCurrent,
                           false, 0);
    const TUndoSnapshot after = snapshot();
    // The reduction found one table across all layers and set the all-layers flag.
    EXPECT_TRUE(after.layerPalettesEqual);
    history()->undo(nullptr);
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    history()->redo(nullptr);
    EXPECT_EQ(qvtest::differences(snapshot(), after), "");
}

// A reduction of some layers says all layers share one table only where each
// layer also says its frames share one.
TEST_F(TProjectColorsTest, aReductionOfSomeLayersClaimsOneTableOnlyWhereEveryLayerDoes) {
    for (bool otherLayerClaims : {true, false}) {
        SCOPED_TRACE(otherLayerClaims);
        const TRGBTable8 table = colourfulTable();
        for (qv::TProjectLayer* each : layers())
            for (int32_t index = 1; index <= kFrames; ++index)
                frame(each, kColour, index)->restorePalette(table, table);
        // Layer 0 lies outside the reduction. After the reduction layer 1 claims sharing, so layer
        // 0's claim alone decides whether the stack flag may become true.
        layer(0)->setIndexedColorTablesEqual(otherLayerClaims);
        layer(1)->setIndexedColorTablesEqual(false);
        FProject->getLayerStack().setLayerColorPalettesEqual(false);
        // With flsSelected and layer 1 active, only layer 1 is reduced.
        FProject->getLayerStack().setActiveLayer(layer(1), true);
        FProject->reduceColors(TFrameLayerSelection::flsSelected, 1, kFrames,
                               TColorPaletteSelectionMode::cpsCurrent, false, 0);
        EXPECT_TRUE(layer(1)->isIndexedColorTablesEqual());
        EXPECT_EQ(FProject->getLayerStack().isLayerColorPalettesEqual(), otherLayerClaims);
    }
}

// Whatever the tables, their sharing, the range, the layers and the mode:
// the chosen frames end with the target tables, the others are untouched,
// and undo and redo restore every byte, table and flag.
TEST_F(TProjectColorsTest, reductionsReachTheirTargetAndUndoAndRedoRestoreEveryByte) {
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        randomTables();
        for (qv::TProjectLayer* each : layers())
            each->setTransparentColor(randomInt(-1, 255));
        const TChoice choice = randomChoice();
        // Casts one of the values 0, 1 or 2; the switch below handles the three modes.
        const auto mode = TColorPaletteSelectionMode(randomInt(0, 2));
        const bool dither = randomInt(0, 1) == 0;
        // One round in four asks for 0 colours, for which the test uses a limit of 256. Otherwise
        // the round asks for 2 to 40 colours.
        const int32_t colorCount = randomInt(0, 3) == 0 ? 0 : randomInt(2, 40);
        SCOPED_TRACE("mode " + std::to_string(int(mode)) + " dither " + std::to_string(dither) + " range " +
                     std::to_string(choice.first) + ".." + std::to_string(choice.last));
        // The active frame's table is read before the step, because under cpsCurrent every touched
        // frame must end with this table, even when the active frame itself is reduced.
        const TRGBTable8 activeTable = *FProject->getSelectedFramePlane(kColour)->getRgbTablePtr();
        const TUndoSnapshot before = snapshot();
        const std::vector<int32_t> transparentBefore = transparentColors();
        const int32_t steps = history()->getCount();

        FProject->reduceColors(choice.selection, choice.first, choice.last, mode, dither, colorCount);
        // Every reduction records exactly one step, even one that changes nothing.
        ASSERT_EQ(history()->getCount(), steps + 1);

        const TUndoSnapshot after = snapshot();
        const int32_t limit = colorCount > 0 ? colorCount : 256;
        // In single-optimized mode, the first touched frame's table becomes the reference that
        // every other touched frame must match.
        const TRGBTable8* shared = nullptr;
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index) {
                const qv::TFrame& target = *frame(layer(position), kColour, index);
                // Untouched frames must keep the pixels of both planes, along with the table entry
                // at twice each plane's snapshot index.
                if (!touches(choice, position, index)) {
                    for (auto plane : {kColour, kAlpha}) {
                        const size_t at = snapshotIndex(position, index, plane);
                        EXPECT_EQ(after.pixels[at], before.pixels[at]);
                        EXPECT_EQ(after.tables[at * 2], before.tables[at * 2]);
                    }
                    continue;
                }
                // A reduction changes only the colour plane, so touched frames keep their alpha
                // pixels.
                EXPECT_EQ(after.pixels[snapshotIndex(position, index, kAlpha)],
                          before.pixels[snapshotIndex(position, index, kAlpha)]);
                std::set<int32_t> shown;
                // Collects the distinct RGB values the frame shows after the step; the optimized
                // modes must keep their number within the limit.
                for (uint8_t pixel : framePixels(target))
                    shown.insert(rgbOf(target.getRgbTableEntry(pixel)));
                switch (mode) {
                case TColorPaletteSelectionMode::cpsCurrent:
                    EXPECT_TRUE(sameColors(*target.getRgbTablePtr(), activeTable));
                    break;
                case TColorPaletteSelectionMode::cpsSingleOptimized:
                    if (!shared) shared = target.getRgbTablePtr();
                    EXPECT_TRUE(sameColors(*target.getRgbTablePtr(), *shared));
                    EXPECT_LE(int32_t(shown.size()), limit);
                    break;
                case TColorPaletteSelectionMode::cpsIndividualOptimized:
                    EXPECT_LE(int32_t(shown.size()), limit);
                    break;
                }
            }
        expectUndoAndRedoExact(before, transparentBefore);
        // An ASSERT inside the helper ends only the helper, so the test stops here instead of
        // running later rounds on a broken state.
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(FPopups.empty());
}

// Reducing to the table an opaque layer (no transparent colour) already
// uses changes none of its frames: it stays opaque, every pixel shown.
TEST_F(TProjectColorsTest, reducingToTheTableAnOpaqueLayerUsesKeepsEveryPixelShown) {
    const TRGBTable8 table = colourfulTable();
    for (qv::TProjectLayer* each : layers()) {
        // Both layers are opaque, and every frame already holds the one table that the reduction
        // targets.
        each->setTransparentColor(-1);
        for (int32_t index = 1; index <= kFrames; ++index)
            frame(each, kColour, index)->restorePalette(table, table);
    }
    makeFlagsTrue();
    const TUndoSnapshot before = snapshot();
    for (bool dither : {false, true}) {
        FProject->reduceColors(TFrameLayerSelection::flsAll, 1, kFrames,
                               TColorPaletteSelectionMode::cpsCurrent, dither, 0);
        // The dithered and the plain run must both leave the layers opaque and every byte as it
        // was; the second run starts from the state the first one left.
        EXPECT_EQ(transparentColors(), (std::vector<int32_t>{-1, -1}));
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    }
}

// Whatever the tables, transparent colours, range, layers and mode: a
// reduction keeps every layer's transparent colour, and a pixel is shown
// (not the transparent index) after it exactly when it was before.
TEST_F(TProjectColorsTest, aReductionNeitherHidesNorRevealsAPixel) {
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        randomTables();
        for (qv::TProjectLayer* each : layers())
            each->setTransparentColor(randomInt(0, 2) == 0 ? -1 : randomInt(0, 255));
        const TChoice choice = randomChoice();
        const auto mode = TColorPaletteSelectionMode(randomInt(0, 2));
        const bool dither = randomInt(0, 1) == 0;
        const int32_t colorCount = randomInt(0, 3) == 0 ? 0 : randomInt(2, 40);
        SCOPED_TRACE("mode " + std::to_string(int(mode)) + " dither " + std::to_string(dither));
        const std::vector<int32_t> transparent = transparentColors();
        std::vector<std::vector<bool>> shownBefore;
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index) {
                std::vector<bool> shown;
                for (uint8_t pixel : framePixels(*frame(layer(position), kColour, index)))
                    shown.push_back(pixel != transparent[size_t(position)]);
                shownBefore.push_back(std::move(shown));
            }

        FProject->reduceColors(choice.selection, choice.first, choice.last, mode, dither, colorCount);

        // This is an ASSERT because the shown check below compares pixels against these same
        // colours.
        ASSERT_EQ(transparentColors(), transparent);
        size_t at = 0;
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index, ++at) {
                std::vector<bool> shown;
                for (uint8_t pixel : framePixels(*frame(layer(position), kColour, index)))
                    shown.push_back(pixel != transparent[size_t(position)]);
                ASSERT_EQ(shown, shownBefore[at]) << "layer " << position << " frame " << index;
            }
    }
}

TEST_F(TProjectColorsTest, aRangeOutsideTheFramesIsRefusedBeforeAnythingChanges) {
    const TUndoSnapshot before = snapshot();
    // 0..2 starts before frame 1, 2..4 ends past the fixture's last frame, and 3..2 is reversed.
    // All three calls must throw out_of_range for each of these ranges.
    for (auto [first, last] : {std::pair{0, 2}, std::pair{2, 4}, std::pair{3, 2}}) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        EXPECT_THROW(FProject->reduceColors(TFrameLayerSelection::flsAll, first, last,
                                            TColorPaletteSelectionMode::cpsSingleOptimized, false, 8),
                     std::out_of_range);
        // remapColors takes the range first and the selection after it, unlike reduceColors and
        // countColors.
        EXPECT_THROW(FProject->remapColors(first, last, TFrameLayerSelection::flsAll, nullptr, false),
                     std::out_of_range);
        EXPECT_THROW(FProject->countColors(TFrameLayerSelection::flsAll, first, last), std::out_of_range);
    }
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    // The history keeps its single initial entry, so none of the refused calls recorded a step.
    EXPECT_EQ(history()->getCount(), 1);
}

// ---------------------------------------------------------------------------
// Remapping

// After a palette edit that only reordered the colours, remapping to the
// frame's own table keeps every pixel's colour (the transparent index stays).
TEST_F(TProjectColorsTest, remappingToTheOwnTableKeepsTheLookAfterAReorder) {
    randomTables();
    // With no transparent index in layer 0, every pixel's colour is compared and none is skipped.
    layer(0)->setTransparentColor(-1);
    std::vector<std::vector<int32_t>> looks;
    for (int32_t index = 1; index <= kFrames; ++index) {
        const qv::TFrame& source = *frame(layer(0), kColour, index);
        std::vector<int32_t> look;
        for (uint8_t pixel : framePixels(source))
            look.push_back(rgbOf(source.getRgbTableEntry(pixel)));
        looks.push_back(look);
        TRGBTable8 reordered = *source.getRgbTablePtr();
        // A shuffle keeps every colour of the table, only at new indexes. A remap to the frame's
        // own table can therefore find each pixel's exact colour.
        std::shuffle(reordered.begin(), reordered.end(), FRandom);
        frame(layer(0), kColour, index)->setPalette(reordered, TFramePaletteStorageMode::fpsBackupCurrent);
    }
    FProject->getLayerStack().setActiveLayer(layer(0), true);
    // Uses no gradient and no dithering: a plain remap of layer 0 over all frames.
    FProject->remapColors(1, kFrames, TFrameLayerSelection::flsCurrent, nullptr, false);
    for (int32_t index = 1; index <= kFrames; ++index) {
        const qv::TFrame& result = *frame(layer(0), kColour, index);
        std::vector<int32_t> look;
        for (uint8_t pixel : framePixels(result))
            look.push_back(rgbOf(result.getRgbTableEntry(pixel)));
        // Each pixel must show the RGB it showed before the shuffle, frame by frame.
        EXPECT_EQ(look, looks[size_t(index - 1)]) << "frame " << index;
    }
}

// Random palette edits, then a remap of a random range and layers (to the
// own table, dithered, or through a gradient within a random selection):
// undo restores every pixel and current table, redo the remapped ones.
TEST_F(TProjectColorsTest, remappingIsUndoneAndRedoneToTheByte) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        randomTables();
        for (qv::TProjectLayer* each : layers()) {
            each->setTransparentColor(randomInt(-1, 255));
            // Half the frames get a further table through setPalette, as a random palette edit
            // made before the remap.
            for (int32_t index = 1; index <= kFrames; ++index)
                if (randomInt(0, 1) == 0)
                    frame(each, kColour, index)
                        ->setPalette(colourfulTable(), TFramePaletteStorageMode::fpsBackupCurrent);
        }
        makeFlagsTrue();
        const TChoice choice = randomChoice();
        // Kind 0 remaps to the own table, kind 1 does the same with dithering, and kind 2 remaps
        // through a gradient.
        const int kind = randomInt(0, 2);
        std::unique_ptr<qv::TGradient> gradient;
        if (kind == 2) {
            gradient = std::make_unique<qv::TGradient>(kColour);
            const int32_t start = randomInt(0, 255);
            // The end is drawn from start upward, so the range holds at least one index.
            gradient->setRange(start, randomInt(start, 255));
            // The gradient takes its colours from the table of the active colour plane.
            gradient->update(*FProject->getSelectedFramePlane(kColour)->getRgbTablePtr());
            qv::TBooleanMap mask;
            mask.resize(kWidth, kHeight, false);
            randomMask(mask);
            // In half the gradient rounds a pixel selection is enabled with the random mask; in
            // the others the mask is built but never applied.
            if (randomInt(0, 1) == 0) {
                FProject->enablePixelSelection(true);
                FProject->getPixelSelection().getMap()->assign(mask);
            }
        }
        const TUndoSnapshot before = snapshot();
        FProject->remapColors(choice.first, choice.last, choice.selection, gradient.get(), kind == 1);
        const TUndoSnapshot after = snapshot();
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index)
                if (!touches(choice, position, index)) {
                    const size_t at = snapshotIndex(position, index, kColour);
                    // Untouched frames must keep their colour pixels.
                    EXPECT_EQ(after.pixels[at], before.pixels[at]);
                }
        for (int pass = 0; pass < 2; ++pass) {
            qv::TOperationUtil::executeStandardUndo(FProject.get());
            TUndoSnapshot undone = snapshot();
            ASSERT_EQ(undone.pixels, before.pixels) << "undo " << pass;
            // Only the even table entries are checked, the ones at twice each plane's snapshot
            // index.
            for (size_t at = 0; at < undone.tables.size(); at += 2)
                ASSERT_EQ(undone.tables[at], before.tables[at]) << "table " << at / 2;
            qv::TOperationUtil::executeStandardRedo(FProject.get());
            TUndoSnapshot redone = snapshot();
            ASSERT_EQ(redone.pixels, after.pixels) << "redo " << pass;
            for (size_t at = 0; at < redone.tables.size(); at += 2)
                ASSERT_EQ(redone.tables[at], after.tables[at]) << "table " << at / 2;
        }
        // The selection is switched off so the next round starts without one.
        FProject->enablePixelSelection(false);
    }
    EXPECT_TRUE(FPopups.empty());
}

TEST_F(TProjectColorsTest, aGradientRemapLeavesPixelsOutsideTheSelection) {
    FProject->getLayerStack().setActiveLayer(layer(0), true);
    layer(0)->setTransparentColor(-1);
    ASSERT_TRUE(FProject->enablePixelSelection(true));
    qv::TBooleanMap& mask = *FProject->getPixelSelection().getMap();
    // The mask is cleared first, so that only the rectangle is selected.
    mask.clear();
    const qv::TRectangle inside = qv::TRectangle::fromValues(3, 2, 10, 6);
    mask.fill(inside, true);
    qv::TGradient gradient(kColour);
    // A gradient of two indexes: every remapped pixel inside the selection must become 40 or 41.
    gradient.setRange(40, 41);
    gradient.update(*frame(layer(0), kColour, 1)->getRgbTablePtr());
    const TBytes before = framePixels(*frame(layer(0), kColour, 1));
    FProject->remapColors(1, 1, TFrameLayerSelection::flsCurrent, &gradient, false);
    const TBytes after = framePixels(*frame(layer(0), kColour, 1));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // The pixel bytes are row by row, so (x, y) sits at y * kWidth + x.
            const uint8_t pixel = after[size_t(y * kWidth + x)];
            if (inside.isInArea(x, y)) {
                EXPECT_TRUE(pixel == 40 || pixel == 41) << x << "," << y;
            } else {
                EXPECT_EQ(pixel, before[size_t(y * kWidth + x)]) << x << "," << y;
            }
        }
}

// ---------------------------------------------------------------------------
// Transparency

TEST_F(TProjectColorsTest, whichIndexIsTransparent) {
    TProjectLayerStack& stack = FProject->getLayerStack();
    qv::TProjectLayer* firstAnimation = stack.getFirstAnimationLayer();
    // Whichever layer is the first animation layer, other is the remaining one of the two.
    qv::TProjectLayer* other = firstAnimation == layer(0) ? layer(1) : layer(0);
    struct TCase {
        const char* name;
        bool alpha;
        qv::TPlaneEditMode editMode;
        int32_t firstTransparent;
        int32_t otherTransparent;
        bool otherActive;
        std::vector<int32_t> transparent; // the indexes that answer true
    };
    // With alpha on and the alpha plane edited, only index 0 is transparent, whatever the colours.
    // With alpha on and colours edited, the first animation layer's colour holds even when the
    // other layer is active. Without alpha, the active layer's colour holds, and no index is
    // transparent when that colour is -1.
    const TCase cases[] = {
        {"alpha plane edited", true, qv::TPlaneEditMode::pemAlphaOnly, 5, 7, false, {0}},
        {"alpha plane edited, no transparent colour",
         true,
         qv::TPlaneEditMode::pemAlphaOnly,
         -1,
         -1,
         false,
         {0}},
        {"colours edited with alpha: the project's colour",
         true,
         qv::TPlaneEditMode::pemColorOnly,
         5,
         7,
         true,
         {5}},
        {"no alpha: the active layer's colour", false, qv::TPlaneEditMode::pemColorOnly, 5, 7, true, {7}},
        {"no alpha, first layer active", false, qv::TPlaneEditMode::pemColorOnly, 5, 7, false, {5}},
        {"no alpha, no transparent colour", false, qv::TPlaneEditMode::pemColorOnly, 5, -1, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The alpha plane is added only when a case needs it and it is missing, and removed for
        // cases without alpha, so each case sets up its own plane state.
        if (c.alpha && !FProject->isAlphaEnabled()) {
            ASSERT_TRUE(stack.addAlphaPlane(8));
        }
        if (!c.alpha) stack.removeAlphaPlane();
        stack.setPlaneEditMode(c.editMode);
        firstAnimation->setTransparentColor(c.firstTransparent);
        other->setTransparentColor(c.otherTransparent);
        stack.setActiveLayer(c.otherActive ? other : firstAnimation, true);
        std::vector<int32_t> transparent;
        for (int32_t index = 0; index < 256; ++index)
            if (FProject->isIndexTransparent(uint8_t(index))) transparent.push_back(index);
        EXPECT_EQ(transparent, c.transparent);
        // The main-layer answer depends only on whether the first animation layer has a colour: 5
        // gives true and -1 gives false.
        EXPECT_EQ(FProject->isMainLayerTransparent(), c.firstTransparent != -1);
    }
}

// Every pixel of alpha 0 takes its layer's transparent colour; a layer
// without one keeps all its pixels (its -1 is no index to write).
TEST_F(TProjectColorsTest, invisiblePixelsTakeTheTransparentColourAndUndoRestoresThem) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Layer 0 always has a transparent colour, while layer 1 has none in about one round in
        // four.
        const std::vector<int32_t> colours = {randomInt(0, 255),
                                              randomInt(0, 3) == 0 ? -1 : randomInt(0, 255)};
        for (int32_t position = 0; position < 2; ++position) {
            layer(position)->setTransparentColor(colours[size_t(position)]);
            for (int32_t index = 1; index <= kFrames; ++index) {
                qv::TFrame& alpha = *frame(layer(position), kAlpha, index);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        alpha.setPixel(x, y, randomInt(0, 2) == 0 ? 0 : uint8_t(randomInt(1, 255)));
            }
        }
        layer(1)->setTransparentColor(colours[1]);
        const TUndoSnapshot before = snapshot();
        const int32_t steps = history()->getCount();
        FProject->applyTransparentColorForZeroAlpha(true);
        const TUndoSnapshot after = snapshot();
        for (int32_t position = 0; position < 2; ++position)
            for (int32_t index = 1; index <= kFrames; ++index) {
                const TBytes& alpha = after.pixels[snapshotIndex(position, index, kAlpha)];
                const TBytes& colourBefore = before.pixels[snapshotIndex(position, index, kColour)];
                const TBytes& colourAfter = after.pixels[snapshotIndex(position, index, kColour)];
                EXPECT_EQ(alpha, before.pixels[snapshotIndex(position, index, kAlpha)]);
                for (size_t i = 0; i < alpha.size(); ++i) {
                    // A pixel takes the layer's colour only where its alpha is 0 and the layer has
                    // a colour (0 or more); otherwise it keeps its old index.
                    const int32_t expected = alpha[i] == 0 && colours[size_t(position)] >= 0
                                                 ? colours[size_t(position)]
                                                 : colourBefore[i];
                    ASSERT_EQ(int32_t(colourAfter[i]), expected) << position << " " << index << " " << i;
                }
            }
        // One step is recorded for the whole change across both layers.
        ASSERT_EQ(history()->getCount(), steps + 1);
        // The step leaves the transparent colours as they were, so the same list is expected after
        // each undo and after each redo.
        expectUndoAndRedoExact(before, colours);
        if (HasFatalFailure()) return;
    }
}

TEST_F(TProjectColorsTest, invisiblePixelsWithoutUndoAndWithoutAlpha) {
    layer(0)->setTransparentColor(9);
    frame(layer(0), kAlpha, 1)->fill(0);
    // With false, the pixels still change (frame 1, all alpha 0, becomes index 9 everywhere), but
    // the history stays at its single entry.
    FProject->applyTransparentColorForZeroAlpha(false);
    EXPECT_EQ(framePixels(*frame(layer(0), kColour, 1)), TBytes(size_t(kWidth * kHeight), 9));
    EXPECT_EQ(history()->getCount(), 1);

    // Without an alpha plane nothing is recoloured and no step is recorded, even though undo is
    // asked for.
    FProject->getLayerStack().removeAlphaPlane();
    frame(layer(0), kColour, 2)->fill(1);
    FProject->applyTransparentColorForZeroAlpha(true);
    EXPECT_EQ(framePixels(*frame(layer(0), kColour, 2)), TBytes(size_t(kWidth * kHeight), 1));
    EXPECT_EQ(history()->getCount(), 1);
}

// ---------------------------------------------------------------------------
// The shared colour table

TEST_F(TProjectColorsTest, theSharedTableShowsTheCurrentProjectsActivePalette) {
    // The shared table is absent until it is created, and absent again after it is freed.
    EXPECT_EQ(qv::getSharedColorTable(), nullptr);
    qv::createSharedColorTable();
    qv::setCurrentProject(nullptr);
    qv::TColorTable* table = qv::getSharedColorTable();
    ASSERT_NE(table, nullptr);
    // With no current project, the table shows the default palette and is not gray-only.
    EXPECT_TRUE(sameColors(table->rgbTable(), qv::getDefaultPalette()));
    EXPECT_FALSE(table->getGrayOnly());

    qv::setCurrentProject(FProject.get());
    FProject->setActiveFrameIndex(3);
    const TRGBTable8 colours = randomTable();
    // Changing the active frame's table is enough; the next call to get the table returns the new
    // colours.
    frame(FProject->getLayerStack().getActiveLayerWithFrames(), kColour, 3)->restorePalette(colours, colours);
    table = qv::getSharedColorTable();
    EXPECT_TRUE(sameColors(table->rgbTable(), colours));
    EXPECT_FALSE(table->getGrayOnly());

    FProject->getLayerStack().setPlaneEditMode(qv::TPlaneEditMode::pemAlphaOnly);
    table = qv::getSharedColorTable();
    // In alpha-only edit mode the table becomes gray-only and shows the active frame's alpha
    // table.
    EXPECT_TRUE(table->getGrayOnly());
    EXPECT_TRUE(sameColors(
        table->rgbTable(),
        *frame(FProject->getLayerStack().getActiveLayerWithFrames(), kAlpha, 3)->getRgbTablePtr()));

    qv::setCurrentProject(nullptr);
    table = qv::getSharedColorTable();
    // Clearing the current project again drops the gray-only state.
    EXPECT_FALSE(table->getGrayOnly());
    qv::freeSharedColorTable();
    EXPECT_EQ(qv::getSharedColorTable(), nullptr);
}

} // namespace

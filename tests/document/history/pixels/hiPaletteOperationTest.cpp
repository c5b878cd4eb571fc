/*
 * Tests the undo records for colour tables: single palette operations and the multi palette
 * operation. The fixture gives tables per frame, per layer or for all layers, with the sharing
 * flags set to match. It changes a table through the layer stack the way the palette windows do,
 * and may end the sharing first. Tests compare snapshots, flags included, after undo and redo.
 * They also cover reading the old table from the backup frame, gradients following a restored
 * table, the spare frame, a removed layer, and storing a shared table once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/pixels/hiPaletteOperation.h"
#include "pixeldata/apGradient.h"
#include "pixeldata/apGradientCollection.h"

using qv::TFramePaletteStorageMode;
using qv::TMultiPaletteOperation;
using qv::TPaletteOperation;
using qv::TProjectLayerStack;
using qvtest::TUndoSnapshot;

namespace {

class TPaletteOperationTest : public qvtest::TUndoOperationTest {
protected:
    // Gives every frame of every layer its own tables, or one table per
    // layer, or one for all layers, with the flags saying so.
    void randomPalettes(bool allLayersShare, bool layer0Shares, bool layer1Shares) {
        TProjectLayerStack& stack = FProject->getLayerStack();
        // The shared tables are drawn once, so that every layer gets the same pair when all layers
        // share.
        const qv::TRGBTable8 common = randomTable();
        const qv::TRGBTable8 commonBackup = randomTable();
        for (int32_t position = 0; position < 2; ++position) {
            qv::TProjectLayer* each = layer(position);
            const bool shares = allLayersShare || (position == 0 ? layer0Shares : layer1Shares);
            // A layer whose frames share gets one pair drawn per layer; a layer that does not
            // share draws a fresh pair for each frame below.
            const qv::TRGBTable8 layerTable = allLayersShare ? common : randomTable();
            const qv::TRGBTable8 layerBackup = allLayersShare ? commonBackup : randomTable();
            each->setIndexedColorTablesEqual(shares);
            for (int32_t index = 1; index <= kFrames; ++index)
                frame(each, kColour, index)
                    ->restorePalette(shares ? layerTable : randomTable(),
                                     shares ? layerBackup : randomTable());
        }
        // The all-layers flag is set after the tables have been given out.
        stack.setLayerColorPalettesEqual(allLayersShare);
    }
    // A palette change the way the palette windows make one: for every
    // layer or every frame while they share one table. A change may first
    // end the sharing (with mayEndSharing) and then touches less.
    void changePalette(qv::TProjectLayer* target, int32_t index, bool mayEndSharing) {
        TProjectLayerStack& stack = FProject->getLayerStack();
        // Each kind of sharing ends in about one call of four, and only when mayEndSharing is set.
        if (mayEndSharing && randomInt(0, 3) == 0) stack.setLayerColorPalettesEqual(false);
        if (mayEndSharing && randomInt(0, 3) == 0) target->setIndexedColorTablesEqual(false);
        // While all layers share one table, the change goes under kAllLayersId, so every layer
        // takes the new table.
        const std::string id =
            stack.isLayerColorPalettesEqual() ? TProjectLayerStack::kAllLayersId : target->getId();
        const auto mode = TFramePaletteStorageMode(randomInt(0, 2));
        stack.setColorPalette(id, index, kColour, randomTable(), mode);
    }
};

} // namespace

TEST_F(TPaletteOperationTest, undoRedoUndoRedoRestoresEveryTableAndFlag) {
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        // About one round in four has all layers share one table.
        randomPalettes(randomInt(0, 3) == 0, randomInt(0, 1) == 0, randomInt(0, 1) == 0);
        qv::TProjectLayer* target = layer(randomInt(0, 1));
        const int32_t index = randomInt(1, kFrames);
        const TUndoSnapshot before = snapshot();
        TPaletteOperation op(history(), "Palette", index, target->getId());
        // false makes the operation read the live frame's tables, not the backup frame's.
        op.store(false);
        EXPECT_TRUE(op.getContainsChanges());
        // The change may end sharing, so undo must bring back the flags as well as the tables.
        changePalette(target, index, true);
        const TUndoSnapshot after = snapshot();

        op.undo();
        ASSERT_EQ(qvtest::differences(snapshot(), before), "");
        op.redo();
        ASSERT_EQ(qvtest::differences(snapshot(), after), "");
        op.undo();
        ASSERT_EQ(qvtest::differences(snapshot(), before), "");
        op.redo();
        ASSERT_EQ(qvtest::differences(snapshot(), after), "");
    }
    EXPECT_TRUE(FPopups.empty());
}

// With the backup frame holding the old table the change is found by
// comparing; an unchanged table is no change.
TEST_F(TPaletteOperationTest, withBackupDataTheOldTableComesFromTheBackupFrame) {
    randomPalettes(false, false, false);
    qv::TProjectLayer* target = layer(0);
    FProject->getLayerStack().setActiveLayer(target, true);
    FProject->backupActiveFrameData();
    {
        TPaletteOperation unchanged(history(), "", 1, target->getId());
        // The live table still equals the backup frame's, so nothing is recorded.
        unchanged.store(true);
        EXPECT_FALSE(unchanged.getContainsChanges());
    }
    const TUndoSnapshot before = snapshot();
    // Only the current table is written, since the backup frame keeps no copy of the frame's
    // backup table.
    frame(target, kColour, 1)->setPalette(randomTable(), TFramePaletteStorageMode::fpsOnlyWriteCurrent);
    const TUndoSnapshot after = snapshot();
    TPaletteOperation op(history(), "", 1, target->getId());
    op.store(true);
    EXPECT_TRUE(op.getContainsChanges());
    op.undo();
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    op.redo();
    EXPECT_EQ(qvtest::differences(snapshot(), after), "");
}

TEST_F(TPaletteOperationTest, undoMakesTheColourGradientsFollowTheRestoredTable) {
    randomPalettes(false, false, false);
    qv::TGradientCollection& gradients = FProject->getGradients(kColour);
    qv::TGradient* gradient = gradients.addGradient();
    // The test expects slot 1 of a gradient over 3 to 5 to show entry 4 of the restored table
    // after undo.
    gradient->setRange(3, 5);
    // A copy is taken, because the table behind the pointer changes with setPalette.
    const qv::TRGBTable8 old = *FProject->getSelectedFramePlane(kColour)->getRgbTablePtr();
    TPaletteOperation op(history(), "", FProject->getActiveFrameIndex(), FProject->getActiveLayerId());
    op.store(false);
    FProject->getSelectedFramePlane(kColour)->setPalette(randomTable(),
                                                         TFramePaletteStorageMode::fpsBackupCurrent);
    op.undo();
    EXPECT_EQ(gradient->getSlot(1)->colorFromPalette, old[4]);
}

TEST_F(TPaletteOperationTest, theSpareFrameKeepsItsOwnTables) {
    // Every layer and frame shares one table, yet the spare frame at index 0 must keep its own
    // tables through undo and redo.
    randomPalettes(true, true, true);
    ASSERT_TRUE(FProject->createSpareFrame());
    qv::TFrame* spare = FProject->getSpareFrame(kColour);
    spare->restorePalette(randomTable(), randomTable());
    const TUndoSnapshot before = snapshot();
    TPaletteOperation op(history(), "", 0, FProject->getActiveLayerId());
    op.store(false);
    spare->restorePalette(randomTable(), randomTable());
    const TUndoSnapshot after = snapshot();
    op.undo();
    EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    op.redo();
    EXPECT_EQ(qvtest::differences(snapshot(), after), "");
}

TEST_F(TPaletteOperationTest, aLayerThatIsGoneIsPassedOver) {
    randomPalettes(false, false, false);
    TPaletteOperation op(history(), "", 2, layer(1)->getId());
    op.store(false);
    // The stored layer is removed, so undo and redo must pass it over and change nothing.
    ASSERT_TRUE(FProject->getLayerStack().removeLayer(layer(1)));
    const TUndoSnapshot now = snapshot();
    op.undo();
    op.redo();
    EXPECT_EQ(qvtest::differences(snapshot(), now), "");
}

// A table shared by all frames of a layer, or by all layers, is stored once.
TEST_F(TPaletteOperationTest, aMultiOperationStoresASharedTableOnce) {
    struct TCase {
        bool allLayers, layer0, skipRecognition;
        size_t parts;
    };
    // Stores frames 1 and 2 of layer 0, then frame 1 of layer 1.
    const TCase cases[] = {
        {false, false, false, 3},
        {false, true, false, 2},
        {true, true, false, 1},
        {true, true, true, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allLayers << c.layer0 << c.skipRecognition);
        randomPalettes(c.allLayers, c.layer0, false);
        const TUndoSnapshot before = snapshot();
        TMultiPaletteOperation multi(history(), "Palettes");
        // A new multi operation holds no parts.
        EXPECT_TRUE(multi.isEmpty());
        multi.skipGlobalPaletteRecognition = c.skipRecognition;
        multi.beginStorage();
        multi.store(layer(0)->getId(), 1, false);
        multi.store(layer(0)->getId(), 2, false);
        multi.store(layer(1)->getId(), 1, false);
        multi.endStorage();
        EXPECT_EQ(multi.getPaletteOperations().size(), c.parts);
        EXPECT_TRUE(multi.getContainsChanges());

        changePalette(layer(0), 1, false);
        changePalette(layer(0), 2, false);
        changePalette(layer(1), 1, false);
        const TUndoSnapshot after = snapshot();
        multi.undo();
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
        multi.redo();
        EXPECT_EQ(qvtest::differences(snapshot(), after), "");
        multi.undo();
        EXPECT_EQ(qvtest::differences(snapshot(), before), "");
    }
}

/*
 * Checks that a channel-bit-depth operation, stored before the depths change, swaps both the
 * project's channel settings and the layer stack's alpha depth between the two states on each undo
 * and redo. The fixture's setDepths always writes both places, so a whole-project snapshot tells
 * the two states apart.
 */
#include <gtest/gtest.h>

#include "document/history/hiUndoOperationFixture.h"
#include "document/history/project/hiChannelBitDepthOperation.h"

using qv::TChannelBitDepthOperation;
using qv::TChannelBitDepthSettings;
using qvtest::differences;
using qvtest::TUndoSnapshot;

namespace {

class TChannelBitDepthOperationTest : public qvtest::TUndoOperationTest {
protected:
    // The alpha depth goes to the layer stack as well as to the settings, so the alpha planes'
    // tables follow the depths the operation is expected to restore.
    void setDepths(const TChannelBitDepthSettings& channels) {
        FProject->getProjectSettings().setChannels(channels);
        FProject->getLayerStack().setAlphaBitDepth(channels.alphaBits);
    }
    TChannelBitDepthSettings channels() { return FProject->getProjectSettings().getChannels(); }
};

} // namespace

// The settings and the alpha planes' gray tables come back with the depths.
TEST_F(TChannelBitDepthOperationTest, undoRedoUndoRedoRestoresDepthsAndAlphaTables) {
    const TChannelBitDepthSettings cases[][2] = {
        {{8, 8, 8, 8}, {5, 6, 5, 1}},
        {{4, 4, 4, 4}, {8, 8, 8, 8}},
        {{6, 7, 3, 2}, {6, 7, 3, 5}},
    };
    // Each case stores from c[0] and then changes to c[1]. Two rounds of undo and redo check that
    // the operation can be replayed, not just applied once.
    for (const auto& c : cases) {
        setDepths(c[0]);
        const TUndoSnapshot before = snapshot();
        TChannelBitDepthOperation op(history(), "");
        op.store();
        EXPECT_TRUE(op.getContainsChanges());
        setDepths(c[1]);
        const TUndoSnapshot after = snapshot();
        ASSERT_NE(differences(before, after), "");
        for (int i = 0; i < 2; ++i) {
            op.undo();
            EXPECT_TRUE(channels().equals(c[0]));
            EXPECT_EQ(differences(snapshot(), before), "");
            op.redo();
            EXPECT_TRUE(channels().equals(c[1]));
            EXPECT_EQ(differences(snapshot(), after), "");
        }
    }
}

// The alpha plane is removed first, so only the settings are compared; no snapshot is taken.
TEST_F(TChannelBitDepthOperationTest, withoutAlphaOnlyTheSettingsChange) {
    FProject->getLayerStack().removeAlphaPlane();
    setDepths({8, 8, 8, 8});
    TChannelBitDepthOperation op(history(), "");
    op.store();
    setDepths({3, 3, 2, 4});
    op.undo();
    EXPECT_TRUE(channels().equals({8, 8, 8, 8}));
    op.redo();
    EXPECT_TRUE(channels().equals({3, 3, 2, 4}));
}

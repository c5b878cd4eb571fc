// Colour commands record every frame before or while they change it: when
// the temporary folder fills up part way, what was changed is put back,
// no step is recorded and the user sees one error box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/history/hiOperationHistory.h"
#include "document/history/hiUndoOperationFixture.h"
#include "support/qvLimitedWriteSpace.h"

namespace {

using qv::TColorPaletteSelectionMode;
using qv::TFrameLayerSelection;
using qv::TRGBTable8;

class TFailedRecordCommandsTest : public qvtest::TUndoOperationTest {
protected:
    // A table of a few dozen colours, repeated, so that a reduction has
    // something to merge.
    TRGBTable8 colourfulTable() {
        TRGBTable8 table{};
        const int distinct = randomInt(2, 60);
        std::vector<qv::TRGBTableEntry> colours;
        for (int i = 0; i < distinct; ++i)
            colours.push_back(qv::TRGBTableEntry{uint8_t(randomInt(0, 255)), uint8_t(randomInt(0, 255)),
                                                 uint8_t(randomInt(0, 255)), 0});
        for (auto& entry : table)
            entry = colours[size_t(randomInt(0, distinct - 1))];
        return table;
    }
    void randomTables() {
        for (qv::TProjectLayer* each : layers()) {
            for (int32_t index = 1; index <= kFrames; ++index) {
                const TRGBTable8 table = colourfulTable();
                frame(each, kColour, index)->restorePalette(table, table);
            }
            each->setIndexedColorTablesEqual(each->scanIfIndexedColorTablesEqual());
            each->setTransparentColor(randomInt(-1, 255));
        }
        qv::TProjectLayerStack& stack = FProject->getLayerStack();
        stack.setLayerColorPalettesEqual(stack.scanIfLayerColorPalettesEqual());
    }
    std::vector<int32_t> transparentColors() {
        std::vector<int32_t> colours;
        for (qv::TProjectLayer* each : layers())
            colours.push_back(each->getTransparentColor());
        return colours;
    }
};

TEST_F(TFailedRecordCommandsTest, aColourCommandThatRunsOutOfRoomChangesNothing) {
    const std::filesystem::path folder = history()->getSaveDirectory();
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        history()->clear();
        randomTables();
        const qvtest::TUndoSnapshot before = snapshot();
        const std::vector<int32_t> transparentBefore = transparentColors();
        const bool reduce = round % 2 == 0;
        FPopups.clear();
        {
            // Room for none, some or (now and then) all of the records.
            qvtest::TLimitedFolderSpace full(folder, qvtest::TLimitedFolderSpace::usedBytes(folder) +
                                                         randomInt(0, 3200));
            if (reduce)
                FProject->reduceColors(TFrameLayerSelection::flsAll, 1, kFrames,
                                       TColorPaletteSelectionMode(randomInt(0, 2)), randomInt(0, 1) == 0,
                                       randomInt(2, 16));
            else
                FProject->remapColors(1, kFrames, TFrameLayerSelection::flsAll, nullptr,
                                      randomInt(0, 1) == 0);
        }
        if (history()->getCount() == 1) {
            ++refused;
            EXPECT_EQ(qvtest::differences(snapshot(), before), "");
            EXPECT_EQ(transparentColors(), transparentBefore);
            EXPECT_EQ(FPopups.size(), 1u);
        } else {
            // Everything fitted: the recorded step undoes to the start.
            EXPECT_TRUE(FPopups.empty());
            EXPECT_TRUE(history()->undo(nullptr));
            EXPECT_EQ(qvtest::differences(snapshot(), before), "");
        }
    }
    EXPECT_GT(refused, 10);
}

} // namespace

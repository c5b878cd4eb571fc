// Changing a project's channel bit depths: the preview works from the
// colours taken at the start, a cancel leaves every byte and the history as
// they were, and OK is one undo step that reduces every palette it should
// (checked against a reduction written here from the rule: keep the top
// bits, stretch them back to 0..255).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "colourui/apChannelBitDepthChange.h"
#include "document/project/prProjectSettings.h"
#include "qvPaletteProjectTest.h"

namespace channelBitDepthChangeTest {

using qv::TChannelBitDepthSettings;
using qv::TRGBTable8;

// value' = (min(value, mask) and mask) * 255 div mask, mask = the top bits.
uint8_t depthTestReduce(uint8_t value, int32_t bits) {
    const int32_t mask = (0xFF << (8 - bits)) & 0xFF;
    return uint8_t((std::min<int32_t>(value, mask) & mask) * 255 / mask);
}

TRGBTable8 depthTestReduced(TRGBTable8 table, const TChannelBitDepthSettings& bits) {
    for (auto& e : table) {
        e.red = depthTestReduce(e.red, bits.redBits);
        e.green = depthTestReduce(e.green, bits.greenBits);
        e.blue = depthTestReduce(e.blue, bits.blueBits);
    }
    return table;
}

bool depthTestSameRgb(const TRGBTable8& a, const TRGBTable8& b) {
    for (size_t i = 0; i < 256; ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue) return false;
    return true;
}

class TChannelBitDepthChangeTest : public qvtest::TPaletteProjectTest {
protected:
    // Layers of 6 x 3 with three frames; with ownTables, the first layer has
    // one palette per frame (each shuffled) and the layers do not share one.
    void build(std::mt19937& random, int32_t layers, bool ownTables) {
        TRGBTable8 palette{};
        for (auto& e : palette)
            e = qv::TRGBTableEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        qvtest::buildCanvasProject(*FProject, layers, 3, 6, 3, palette, uint32_t(random()));
        if (ownTables) {
            stack().setLayerColorPalettesEqual(false);
            layer(0).setIndexedColorTablesEqual(false);
            colours(0).setPalettesEqual(false);
            for (qv::TFrame* f : colours(0).distinctFrames()) {
                TRGBTable8 own = palette;
                std::shuffle(own.begin(), own.end(), random);
                f->setPalette(own, qv::TFramePaletteStorageMode::fpsOverrideBackup);
            }
        }
        FProject->getProjectSettings().setChannels(TChannelBitDepthSettings{8, 8, 8, 8});
        FProject->setActiveFrameIndex(2);
        FProject->backupActiveFrameData();
    }
    std::vector<TRGBTable8> colourTables() {
        std::vector<TRGBTable8> tables;
        for (const auto& l : stack().getLayers())
            if (l->hasFrames())
                for (int32_t f = 1; f <= 3; ++f)
                    tables.push_back(*l->getFramePlanes()
                                          ->getFrame(qv::TFrameContainerType::fctIndexedColor, f)
                                          ->getRgbTablePtr());
        return tables;
    }
};

TEST_F(TChannelBitDepthChangeTest, fiveBitsTurnTheWorkedEntryIntoTheReducedOne) {
    EXPECT_EQ(depthTestReduce(200, 5), 205);
    EXPECT_EQ(depthTestReduce(100, 5), 98);
    EXPECT_EQ(depthTestReduce(255, 5), 255);
    EXPECT_EQ(depthTestReduce(127, 1), 0);
    EXPECT_EQ(depthTestReduce(128, 1), 255);
    TRGBTable8 palette{};
    palette[3] = qv::TRGBTableEntry{200, 100, 255, 0};
    qvtest::buildCanvasProject(*FProject, 1, 1, 4, 4, palette, 1);
    FProject->getProjectSettings().setChannels(TChannelBitDepthSettings{8, 8, 8, 8});
    qv::TChannelBitDepthChange change(*FProject);
    change.commit(TChannelBitDepthSettings{5, 5, 5, 8});
    const qv::TRGBTableEntry entry = (*frame(0, 1).getRgbTablePtr())[3];
    EXPECT_EQ(int(entry.red), 205);
    EXPECT_EQ(int(entry.green), 98);
    EXPECT_EQ(int(entry.blue), 255);
    EXPECT_EQ(FProject->getProjectSettings().getChannels().redBits, 5);
}

// Over random projects: previews always start from the taken colours, a
// restore after them brings back every byte with the history unchanged, and
// OK reduces every table (each frame's own, or the shared one) as one step
// that one undo takes back, depths included.
TEST_F(TChannelBitDepthChangeTest, previewRestoreAndCommitOverRandomProjects) {
    std::mt19937 random(2024);
    for (int round = 0; round < 24; ++round) {
        FProject = std::make_unique<qv::TProject>();
        build(random, 1 + int32_t(random() % 3), round % 2 == 0);
        const qvtest::TProjectBytes before = snapshot();
        const std::vector<TRGBTable8> tablesBefore = colourTables();
        const int32_t position = FProject->getOperationHistory().getPosition();
        const int32_t count = FProject->getOperationHistory().getCount();

        auto change = std::make_unique<qv::TChannelBitDepthChange>(*FProject);
        for (int p = 0; p < 3; ++p) {
            const TChannelBitDepthSettings bits{1 + int32_t(random() % 8), 1 + int32_t(random() % 8),
                                                1 + int32_t(random() % 8), 8};
            change->preview(bits);
            // The active frame of each layer shows the taken colours reduced.
            const std::vector<TRGBTable8> now = colourTables();
            for (size_t l = 0; l < now.size() / 3; ++l)
                ASSERT_TRUE(depthTestSameRgb(now[l * 3 + 1], depthTestReduced(tablesBefore[l * 3 + 1], bits)))
                    << "round " << round << " layer " << l;
        }
        change->restore();
        ASSERT_EQ(snapshot(), before) << round;
        ASSERT_EQ(FProject->getOperationHistory().getPosition(), position);
        ASSERT_EQ(FProject->getOperationHistory().getCount(), count);

        const TChannelBitDepthSettings bits{1 + int32_t(random() % 8), 1 + int32_t(random() % 8),
                                            1 + int32_t(random() % 8), 8};
        change->preview(TChannelBitDepthSettings{1, 1, 1, 8});
        change->commit(bits);
        change.reset();
        const std::vector<TRGBTable8> after = colourTables();
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_TRUE(depthTestSameRgb(after[i], depthTestReduced(tablesBefore[i], bits)))
                << "round " << round << " table " << i;
        EXPECT_EQ(FProject->getProjectSettings().getChannels().greenBits, bits.greenBits);
        EXPECT_TRUE(FProject->getUnsavedChanges());
        ASSERT_EQ(FProject->getOperationHistory().getPosition(), position + 1) << "one undo step";
        ASSERT_TRUE(undo());
        ASSERT_EQ(snapshot(), before) << round;
        EXPECT_EQ(FProject->getProjectSettings().getChannels().redBits, 8);
        ASSERT_TRUE(redo());
        EXPECT_EQ(FProject->getProjectSettings().getChannels().blueBits, bits.blueBits);
        const std::vector<TRGBTable8> redone = colourTables();
        for (size_t i = 0; i < redone.size(); ++i)
            ASSERT_TRUE(depthTestSameRgb(redone[i], after[i])) << round;
    }
}

// A change that is dropped without OK or cancel (the window closed another
// way) can still be restored; the depths stored as 0 (never set) read as 8.
TEST_F(TChannelBitDepthChangeTest, unsetDepthsStartAtEightBits) {
    std::mt19937 random(5);
    build(random, 1, false);
    FProject->getProjectSettings().setChannels(TChannelBitDepthSettings{0, 0, 0, 0});
    qv::TChannelBitDepthChange change(*FProject);
    const TChannelBitDepthSettings start = change.startDepths();
    EXPECT_EQ(start.redBits, 8);
    EXPECT_EQ(start.alphaBits, 8);
    change.preview(TChannelBitDepthSettings{2, 2, 2, 8});
    change.restore();
    EXPECT_EQ(FProject->getProjectSettings().getChannels().redBits, 0);
}

} // namespace channelBitDepthChangeTest

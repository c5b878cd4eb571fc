/*
 * Tests the colour remover on small canvas projects built by the palette project fixture. Each
 * test builds layers and frames with a known palette and pixel pattern and runs one removeColors
 * command. The command combines a method (blacken or compact) with a detection (unused or
 * duplicates). The tests then check palette entries, pixel indexes, the transparent index and the
 * colours every pixel shows. Further tests cover usage counted per palette, how frames are grouped
 * by palette, rollback when undo data cannot be written, a seeded random round trip through undo,
 * and tile-map projects, where the tile library is remapped too.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "colourui/apColorRemover.h"
#include "qvPaletteProjectTest.h"
#include "support/qvFileSizeLimit.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapEngineProjectServices.h"

namespace colorRemoverTest {

using qv::TColorRemovalDetection;
using qv::TColorRemovalMethod;
using qv::TRGBTable8;

// Short names for the two methods and two detections that each test pairs in one removeColors
// call.
constexpr TColorRemovalMethod kBlacken = TColorRemovalMethod::crmBlacken;
constexpr TColorRemovalMethod kCompact = TColorRemovalMethod::crmCompact;
constexpr TColorRemovalDetection kUnused = TColorRemovalDetection::crdUnused;
constexpr TColorRemovalDetection kDuplicates = TColorRemovalDetection::crdDuplicates;

// Entry i is (i, 200 - i / 2, 255 - i) with the fourth byte 7: all distinct.
TRGBTable8 distinctPalette() {
    TRGBTable8 table{};
    // Red alone already makes the 256 entries distinct; for example i = 10 gives (10, 195, 245).
    // The green term stays within 73..200, so it never wraps in uint8_t.
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(200 - i / 2), uint8_t(255 - i), 7};
    return table;
}

// Compares only red, green and blue, so checks on colour ignore the fourth byte, which some tests
// give other values.
bool sameRgb(const qv::TRGBTableEntry& a, const qv::TRGBTableEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Fixture for these tests; FProject, frame, layer, stack, forEachFrame, snapshot, shownColours and
// undo come from the palette project test base.
class TColorRemoverTest : public qvtest::TPaletteProjectTest {
protected:
    // One animation layer of width 8 x 4, two frames, the given palette,
    // pixels cycling through the listed indexes.
    void build(const TRGBTable8& palette, const std::vector<int>& indexes, int32_t layers = 1) {
        qvtest::buildCanvasProject(*FProject, layers, 2, 8, 4, palette, 1);
        // Writes every frame that forEachFrame hands over, with no filter on the plane type.
        forEachFrame([&indexes](qv::TProjectLayer&, qv::TFrameContainerType, qv::TFrame& f) {
            // 32 is the 8 x 4 pixel count; pixel i takes indexes[i % size], so {3, 7, 250} gives
            // 3, 7, 250, 3, 7, ... The list must not be empty, because its size is the divisor.
            for (int32_t i = 0; i < 32; ++i)
                f.Picture.getPointer()[i] = uint8_t(indexes[size_t(i) % indexes.size()]);
        });
        // Selects frame 1 and backs up its data before any command runs; the undo-limit and random
        // tests repeat this pair after building their own projects.
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();
    }
    // Runs one command on a fresh remover over the project, records a non-fatal failure if any
    // error text came back, and returns whether the remover reported it done.
    bool remove(TColorRemovalMethod method, TColorRemovalDetection detection) {
        std::string error;
        const bool done = qv::TColorRemover(*FProject).removeColors(method, detection, error);
        EXPECT_EQ(error, "");
        return done;
    }
    // Frames are numbered from 1 here, so the default reads the palette of layer 0's first frame.
    const TRGBTable8& table(int32_t position = 0, int32_t index = 1) {
        return *frame(position, index).getRgbTablePtr();
    }
};

TEST_F(TColorRemoverTest, unusedByBlackening) {
    std::vector<int> used;
    for (int i = 0; i < 10; ++i)
        used.push_back(i);
    build(distinctPalette(), used);
    // The transparent index 0 lies among the used entries 0..9, so it is kept either way.
    layer(0).setTransparentColor(0);
    const qvtest::TProjectBytes before = snapshot();
    ASSERT_TRUE(remove(kBlacken, kUnused));
    const TRGBTable8 palette = distinctPalette();
    for (int i = 0; i < 256; ++i) {
        const qv::TRGBTableEntry e = table()[size_t(i)];
        if (i < 10)
            EXPECT_TRUE(sameRgb(e, palette[size_t(i)])) << i;
        else
            EXPECT_TRUE(sameRgb(e, qv::TRGBTableEntry{0, 0, 0, 0})) << i;
        // Blackened entries also keep the fourth byte 7; only red, green and blue are cleared.
        EXPECT_EQ(e.padder, 7) << "fourth byte kept, entry " << i;
    }
    // Blackening renumbers no pixel, so the pixel bytes match exactly.
    EXPECT_EQ(snapshot().pixels, before.pixels);
}

TEST_F(TColorRemoverTest, unusedByCompacting_transparentIndexFollows) {
    // Pixels use only 3, 7 and 250, while index 200 is kept because it is the transparent one.
    build(distinctPalette(), {3, 7, 250});
    layer(0).setTransparentColor(200);
    // The colours shown before the command; compaction must move palette entries and pixels
    // together so that this list stays equal.
    const std::vector<uint32_t> shown = shownColours();
    ASSERT_TRUE(remove(kCompact, kUnused));
    const TRGBTable8 palette = distinctPalette();
    // Kept entries pack to the front in ascending order: 3 to 0, 7 to 1, 200 to 2, 250 to 3, so
    // pixels 3, 7, 250 read 0, 1, 3.
    EXPECT_TRUE(sameRgb(table()[0], palette[3]));
    EXPECT_TRUE(sameRgb(table()[1], palette[7]));
    EXPECT_TRUE(sameRgb(table()[2], palette[200]));
    EXPECT_TRUE(sameRgb(table()[3], palette[250]));
    for (int i = 4; i < 256; ++i)
        EXPECT_TRUE(sameRgb(table()[size_t(i)], qv::TRGBTableEntry{0, 0, 0, 0})) << i;
    EXPECT_EQ((std::vector<int>{frame(0, 2).getPixel(0, 0), frame(0, 2).getPixel(1, 0),
                                frame(0, 2).getPixel(2, 0)}),
              (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(layer(0).getTransparentColor(), 2);
    EXPECT_EQ(shownColours(), shown);
}

TEST_F(TColorRemoverTest, compactingWhenEveryIndexIsUsedChangesNothing) {
    // 32 x 8 gives 256 pixels, and writing 255 - i puts every index into use exactly once.
    qvtest::buildCanvasProject(*FProject, 1, 2, 32, 8, distinctPalette(), 1);
    forEachFrame([](qv::TProjectLayer&, qv::TFrameContainerType, qv::TFrame& f) {
        for (int32_t i = 0; i < 256; ++i)
            f.Picture.getPointer()[i] = uint8_t(255 - i);
    });
    const qvtest::TProjectBytes before = snapshot();
    ASSERT_TRUE(remove(kCompact, kUnused));
    // With nothing unused, compaction has nothing to move, and every byte of the project stays the
    // same.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TColorRemoverTest, duplicates) {
    TRGBTable8 palette = distinctPalette();
    // Entries 9 and 17 copy entry 4's colour, so the pixels 4, 9, 17, 30 hold three look-alikes
    // and one distinct colour.
    palette[9] = palette[17] = palette[4];
    palette[9].padder = 99; // the fourth byte is never compared
    for (TColorRemovalMethod method : {kBlacken, kCompact}) {
        // Each method starts from a fresh project, so the second pass does not see the first
        // pass's result.
        FProject = std::make_unique<qv::TProject>();
        build(palette, {4, 9, 17, 30});
        const std::vector<uint32_t> shown = shownColours();
        ASSERT_TRUE(remove(method, kDuplicates));
        const qv::TFrame& f = frame(0, 1);
        if (method == kBlacken) {
            // Blackening clears the later copies, keeps the lowest one, 4, and points their pixels
            // at it.
            EXPECT_TRUE(sameRgb(table()[9], qv::TRGBTableEntry{0, 0, 0, 0}));
            EXPECT_TRUE(sameRgb(table()[17], qv::TRGBTableEntry{0, 0, 0, 0}));
            EXPECT_TRUE(sameRgb(table()[4], palette[4]));
            EXPECT_EQ(
                (std::vector<int>{f.getPixel(0, 0), f.getPixel(1, 0), f.getPixel(2, 0), f.getPixel(3, 0)}),
                (std::vector<int>{4, 4, 4, 30}));
        } else {
            // 0..8 stay, 9 maps onto 4, 10..16 move down one, 17 onto 4.
            EXPECT_EQ(
                (std::vector<int>{f.getPixel(0, 0), f.getPixel(1, 0), f.getPixel(2, 0), f.getPixel(3, 0)}),
                (std::vector<int>{4, 4, 4, 28}));
            // Entry 30 lands on 28 because the two removed entries, 9 and 17, lie below it.
            EXPECT_TRUE(sameRgb(table()[28], palette[30]));
        }
        EXPECT_EQ(shownColours(), shown);
    }
}

TEST_F(TColorRemoverTest, transparentEntryIsNoOriginalForAnOpaqueOne) {
    // Black, and a colour that blackening would visibly change.
    for (const qv::TRGBTableEntry shared :
         {qv::TRGBTableEntry{0, 0, 0, 0}, qv::TRGBTableEntry{90, 30, 200, 0}})
        for (TColorRemovalMethod method : {kBlacken, kCompact}) {
            // Per pass, entries 0 and 5 share one colour and entry 0 is transparent; pixels cycle
            // 0, 5, 6, so pixel (1, 0) holds 5.
            TRGBTable8 palette = distinctPalette();
            palette[0] = shared;
            palette[5] = shared;
            FProject = std::make_unique<qv::TProject>();
            build(palette, {0, 5, 6});
            layer(0).setTransparentColor(0);
            const std::vector<uint32_t> shown = shownColours();
            ASSERT_TRUE(remove(method, kDuplicates));
            EXPECT_EQ(shownColours(), shown) << "entry 5 keeps its look; method " << int(method);
            // Pixel (1, 0) started as index 5 and must not end on whatever index the transparent
            // entry holds afterwards.
            EXPECT_NE(frame(0, 1).getPixel(1, 0), layer(0).getTransparentColor());
        }
}

TEST_F(TColorRemoverTest, usageIsCountedPerPalette) {
    build(distinctPalette(), {1, 2}, 2);
    // Gives each layer its own palette, so index use is counted per palette rather than over the
    // whole project.
    stack().setLayerColorPalettesEqual(false);
    // Index 50 is used only in the lower layer, which has a palette of its own.
    frame(1, 1).setPixel(0, 1, 50);
    frame(1, 1).setPixel(1, 1, 50);
    ASSERT_TRUE(remove(kBlacken, kUnused));
    EXPECT_TRUE(sameRgb(table(0)[50], qv::TRGBTableEntry{0, 0, 0, 0}));
    EXPECT_TRUE(sameRgb(table(1)[50], distinctPalette()[50]));
}

TEST_F(TColorRemoverTest, groupsTopmostLayerFirst) {
    build(distinctPalette(), {1}, 3);
    stack().setLayerColorPalettesEqual(false);
    layer(1).setIndexedColorTablesEqual(false);
    // Only the grouping step runs; no colours are removed, so the groups can be inspected
    // directly.
    qv::TColorRemover remover(*FProject);
    remover.separatePalettizedFrames(stack());
    const auto& groups = remover.getGroups();
    ASSERT_GE(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::vector<qv::TFrame*>{&frame(0, 1), &frame(0, 2)}));
    EXPECT_EQ(groups[1], (std::vector<qv::TFrame*>{&frame(1, 1)}));
    // The group opened after the last frame of a layer with several tables
    // takes the next layer; the image layer's one frame counts once.
    EXPECT_EQ(groups[2], (std::vector<qv::TFrame*>{&frame(1, 2)}));
    EXPECT_EQ(groups[3], (std::vector<qv::TFrame*>{&frame(2, 1)}));
}

// The undo data of the second frame cannot be written (a file size limit
// between one frame's record and two): the first frame is put back, and
// palettes, pixels, transparent index and history stay as they were.
TEST_F(TColorRemoverTest, removalWhoseUndoDataCannotBeWrittenChangesNothing) {
    // Frames of 64 x 64 pixels make each frame's undo record large enough for the 6000 limit below
    // to fall between one record and two.
    qvtest::buildCanvasProject(*FProject, 1, 2, 64, 64, distinctPalette(), 9, 200);
    layer(0).setTransparentColor(150);
    FProject->setActiveFrameIndex(1);
    FProject->backupActiveFrameData();
    const qvtest::TProjectBytes before = snapshot();
    const int32_t steps = FProject->getOperationHistory().getCount();
    std::string error;
    bool done = true;
    {
        // The limit lives only inside these braces, so it is lifted before the second, unlimited
        // run.
        qvtest::TFileSizeLimit limit(6000);
        done = qv::TColorRemover(*FProject).removeColors(kCompact, kUnused, error);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(snapshot(), before);
    // The failed command adds no step to the history.
    EXPECT_EQ(FProject->getOperationHistory().getCount(), steps);
    // Without the limit the same command goes through.
    ASSERT_TRUE(remove(kCompact, kUnused));
    // The bytes differ after the free run, so the earlier unchanged snapshot is not a case of
    // having nothing to compact.
    EXPECT_NE(snapshot(), before);
}

// Over random pictures, palettes with repeated colours, transparent indexes
// and layer set-ups: every command keeps what every pixel shows, and one
// undo brings back every byte and every transparent index.
TEST_F(TColorRemoverTest, everyCommandKeepsThePictureAndUndoes) {
    // A fixed seed makes every run see the same 32 rounds, so a failing round number can be
    // replayed.
    std::mt19937 random(6303);
    const TColorRemovalMethod methods[] = {kBlacken, kCompact};
    const TColorRemovalDetection detections[] = {kUnused, kDuplicates};
    for (int round = 0; round < 32; ++round) {
        FProject = std::make_unique<qv::TProject>();
        TRGBTable8 palette{};
        // Few colours, so that many entries repeat one.
        for (auto& e : palette)
            e = qv::TRGBTableEntry{uint8_t(random() % 3 * 100), uint8_t(random() % 2 * 100), 50,
                                   uint8_t(random())};
        // Each round uses one to three layers and one to three frames.
        const int32_t layers = 1 + int32_t(random() % 3), frames = 1 + int32_t(random() % 3);
        qvtest::buildCanvasProject(*FProject, layers, frames, 9, 5, palette, uint32_t(random()),
                                   1 + int32_t(random() % 256));
        // In about half the rounds, palettes are unshared; each layer then has an even chance of
        // getting per-frame tables, each a shuffled copy of the palette.
        if (random() % 2 == 0) {
            stack().setLayerColorPalettesEqual(false);
            for (int32_t l = 0; l < layers; ++l) {
                if (random() % 2 == 0) continue;
                layer(l).setIndexedColorTablesEqual(false);
                colours(l).setPalettesEqual(false);
                for (qv::TFrame* f : colours(l).distinctFrames()) {
                    TRGBTable8 own = palette;
                    std::shuffle(own.begin(), own.end(), random);
                    f->setPalette(own, qv::TFramePaletteStorageMode::fpsOverrideBackup);
                }
            }
        }
        for (int32_t l = 0; l < layers; ++l)
            layer(l).setTransparentColor(random() % 2 == 0 ? int32_t(random() % 256) : -1);
        FProject->setActiveFrameIndex(1);
        FProject->backupActiveFrameData();

        // The method alternates every round and the detection every two rounds, so each block of
        // four rounds covers all four combinations.
        const TColorRemovalMethod method = methods[round % 2];
        const TColorRemovalDetection detection = detections[(round / 2) % 2];
        const qvtest::TProjectBytes before = snapshot();
        const std::vector<uint32_t> shown = shownColours();
        ASSERT_TRUE(remove(method, detection));
        ASSERT_EQ(shownColours(), shown) << "round " << round;
        // A single undo must bring back the whole project, including per-frame palettes and
        // transparent indexes.
        ASSERT_TRUE(undo());
        ASSERT_EQ(snapshot(), before) << "round " << round;
    }
}

// A tile-map project in sync mode: the colours go from the tile library and
// the project palette, the maps draw the remapped tiles, every pixel keeps
// its colour, and one undo step gives back every tile and every pixel.
TEST_F(TColorRemoverTest, inATileMapProjectTheTileLibraryIsCompactedAsOneStep) {
    // Keeps the registered part factories so that registering the tile-map part does not carry
    // over into later tests.
    const qv::TProjectPartFactories saved = qv::getProjectPartFactories();
    qv::registerTileMapProjectPart();
    for (TColorRemovalMethod method : {kCompact, kBlacken}) {
        SCOPED_TRACE(method == kCompact ? "compact" : "blacken");
        FProject = std::make_unique<qv::TProject>();
        // Pixels use the five indexes 0, 3, 7, 200 and 250, which is why, after compaction, every
        // tile byte must be below 5.
        build(distinctPalette(), {0, 3, 7, 200, 250, 3, 7, 0});
        FProject->projectType = qv::TProjectType::ptTileMap;
        ASSERT_TRUE(FProject->initTileMappingEnine(4, 4));
        qv::TTileMapEngine& engine = *FProject->getTileMapEngine();
        ASSERT_TRUE(engine.rebuildMaps(false));
        qv::ITileLibrary& library = engine.getTileLibrary();
        // Copies each tile's colour-frame pixels, width x height bytes per tile, to compare the
        // library before and after.
        const auto tileBytes = [&library]() {
            std::vector<std::vector<uint8_t>> all;
            for (int32_t i = 0; i < library.getTileCount(); ++i) {
                const qv::TFrame& f = library.getTile(i)->getColorFrame();
                all.emplace_back(f.Picture.getPointer(),
                                 f.Picture.getPointer() + size_t(f.getWidth() * f.getHeight()));
            }
            return all;
        };
        const qvtest::TProjectBytes before = snapshot();
        const std::vector<uint32_t> shownBefore = shownColours();
        const auto tilesBefore = tileBytes();
        const int32_t steps = FProject->getOperationHistory().getCount();

        ASSERT_TRUE(remove(method, kUnused));
        // The remap of the tile library and the project palette together adds exactly one history
        // step.
        EXPECT_EQ(FProject->getOperationHistory().getCount(), steps + 1);
        EXPECT_EQ(shownColours(), shownBefore);
        // An empty string from checkIntegrity means the engine found no inconsistency between maps
        // and tiles.
        EXPECT_EQ(engine.checkIntegrity(), "");
        if (method == kCompact) {
            for (const auto& tile : tileBytes())
                for (uint8_t p : tile)
                    EXPECT_LT(p, 5) << "the used colours stand at the front";
        } else {
            EXPECT_EQ(tileBytes(), tilesBefore) << "blackening moves no pixel";
        }
        const qvtest::TProjectBytes after = snapshot();
        const auto tilesAfter = tileBytes();
        // Undo and then redo must each restore both the project bytes and the tile library bytes.
        ASSERT_TRUE(undo());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(tileBytes(), tilesBefore);
        ASSERT_TRUE(redo());
        EXPECT_EQ(snapshot(), after);
        EXPECT_EQ(tileBytes(), tilesAfter);
    }
    qv::setProjectPartFactories(saved);
}

} // namespace colorRemoverTest

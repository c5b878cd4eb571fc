// Tile-map projects in the real main window: the colour swap of the Colors
// menu swaps the colours in the tiles, and a duplicated layer's maps follow
// the layer; Ctrl+Z and Ctrl+Y take tiles, maps and pixels back and bring
// them again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QList>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectSetup.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapLayer.h"

using namespace qv;

namespace qvtest_tile_map_undo_ui {

using qvtest::waitFor;

// The picture is 32 x 16, so 8 x 8 tiles split it into four columns and two rows of blocks with
// nothing left over.
constexpr int kTmuWidth = 32;
constexpr int kTmuHeight = 16;

// Every pixel of every colour frame of every layer with frames.
std::vector<std::vector<uint8_t>> tmuPixels(TProject& project) {
    std::vector<std::vector<uint8_t>> all;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            // Only the indexed colour plane of each frame is read, because the colour swap and the
            // tile pixels work on colour indexes.
            const TFrame& frame = *layer->getFramePlanes()->getFrame(TFrameContainerType::fctIndexedColor, f);
            std::vector<uint8_t> bytes;
            for (int32_t y = 0; y < frame.getHeight(); ++y)
                for (int32_t x = 0; x < frame.getWidth(); ++x)
                    bytes.push_back(frame.getPixel(x, y));
            all.push_back(std::move(bytes));
        }
    }
    return all;
}

// Takes one vector per tile, by library index from 0, read row by row from the tile's colour
// frame, so a comparison catches both a change in the tile count and a change in any tile's
// pixels.
std::vector<std::vector<uint8_t>> tmuTiles(TProject& project) {
    std::vector<std::vector<uint8_t>> all;
    ITileLibrary& library = project.getTileMapEngine()->getTileLibrary();
    for (int32_t i = 0; i < library.getTileCount(); ++i) {
        const TFrame& frame = library.getTile(i)->getColorFrame();
        std::vector<uint8_t> bytes;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                bytes.push_back(frame.getPixel(x, y));
        all.push_back(std::move(bytes));
    }
    return all;
}

// The cells of every map of a layer; empty when the layer has no maps.
std::vector<std::vector<uint32_t>> tmuMaps(TProject& project, const std::string& layerId) {
    std::vector<std::vector<uint32_t>> all;
    const TTileMapLayer* maps = project.getTileMapEngine()->getTileMapsOfLayer(layerId);
    if (maps == nullptr) return all;
    for (int32_t i = 1; i < maps->getCount(); ++i) {
        const TTileMap& map = *maps->getMap(i);
        std::vector<uint32_t> cells;
        for (int32_t y = 0; y < map.getHeight(); ++y)
            for (int32_t x = 0; x < map.getWidth(); ++x)
                cells.push_back(map.getTile(x, y)->toPacked());
        all.push_back(std::move(cells));
    }
    return all;
}

// Gives the widget focus first so the Ctrl shortcut goes to it, then waits so the event loop runs
// the command before the caller checks the result.
void tmuKey(QWidget* target, Qt::Key key) {
    target->setFocus();
    QTest::keyClick(target, key, Qt::ControlModifier);
    waitFor(120);
}

// Before the base class runs the program, SetUp writes a PNG to FPicture that runWithPicture then
// opens.
class TTileMapUndoProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileMapUndoProgram() : TMainWindowProgramTest("qv_tilemapundo") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // 8 x 8 blocks, some repeated: colours 30 and 31 appear in some.
        QImage picture(kTmuWidth, kTmuHeight, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Each index gets a different red value, so no two of the 256 palette entries are the
        // same.
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(i, 255 - i, (i * 7) % 256));
        picture.setColorTable(colours);
        for (int y = 0; y < kTmuHeight; ++y)
            for (int x = 0; x < kTmuWidth; ++x) {
                // The block number is 0 or 1 by column, alternating every 8 pixels, plus 2 for the
                // lower row. For example, x = 24 and y = 3 give 3 % 2 + 0 = 1.
                const int block = (x / 8) % 2 + 2 * (y / 8);
                // Block 1 is a 30/31 checkerboard that depends only on the parity of x + y, so the
                // two block-1 columns make identical tiles. The other blocks use colours 10 to 12,
                // 20 to 22 or 25 to 27, so neither 30 nor 31 appears there. For example, (9, 0) is
                // in block 1 and gets 31.
                picture.setPixel(x, y, uint(block == 1 ? 30 + (x + y) % 2 : 10 + block * 5 + (x * y) % 3));
            }
        // If the PNG cannot be written, the assertion stops the test before the program starts.
        ASSERT_TRUE(picture.save(QString::fromStdString(FPicture), "PNG"));
    }
};

TEST_F(TTileMapUndoProgram, swappedTileColoursAndDuplicatedLayerMapsFollowUndoAndRedo) {
    // runWithPicture is expected to return 0 once the lambda has run against the live main window.
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  TProject& project = *getCurrentProject();
                  // The picture becomes a tile-map project of 8 x 8 tiles, as
                  // File > New makes one.
                  TProjectPreset preset;
                  preset.tileWidth = 8;
                  preset.tileHeight = 8;
                  // 32 x 16 divides evenly into 8 x 8 tiles, so the conversion needs no padding.
                  ASSERT_TRUE(TProjectSetup::initTileMapProject(project, preset, true));
                  ASSERT_NE(project.getTileMapEngine(), nullptr);
                  ASSERT_TRUE(project.getTileMapEngine()->getSyncModeEnabled());
                  project.backupActiveFrameData();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  ASSERT_NE(view, nullptr);
                  // The paint box is where tmuKey sends Ctrl+Z and Ctrl+Y.
                  QWidget* box = view->getPaintBox();
                  TOperationHistory& history = project.getOperationHistory();

                  // Colors > Swap: the tiles that hold 30 and 31 swap them, and
                  // every block that shows those tiles follows.
                  getSharedGlobalUIValues()->setForegroundDrawingColor(30);
                  getSharedGlobalUIValues()->setBackgroundDrawingColor(31);
                  const auto pixelsBefore = tmuPixels(project);
                  const auto tilesBefore = tmuTiles(project);
                  // The expected pixels swap 30 and 31 everywhere and leave every other index
                  // alone. For example, the 31 at (9, 0) becomes 30.
                  auto expected = pixelsBefore;
                  for (auto& frame : expected)
                      for (uint8_t& pixel : frame)
                          pixel = pixel == 30 ? 31 : pixel == 31 ? 30 : pixel;
                  // Checks that the picture really holds 30 or 31, so the swap checks below cannot
                  // pass on an unchanged picture.
                  ASSERT_NE(expected, pixelsBefore);
                  // The history position is taken before the command so the check below can
                  // require exactly one new step.
                  const int32_t position = history.getPosition();
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miColors", "miSwapForegrondBackgroundColorPixels"}));
                  waitFor(80);
                  EXPECT_EQ(tmuPixels(project), expected);
                  // The tiles must change as well as the canvas, because the block-1 tile holds 30
                  // and 31.
                  EXPECT_NE(tmuTiles(project), tilesBefore);
                  EXPECT_EQ(history.getPosition(), position + 1);
                  // This snapshot is compared again after redo, to show that redo restores the
                  // swapped tiles themselves.
                  const auto tilesSwapped = tmuTiles(project);
                  // One undo must restore both the pixels and the tiles to their state before the
                  // swap.
                  tmuKey(box, Qt::Key_Z);
                  EXPECT_EQ(tmuPixels(project), pixelsBefore);
                  EXPECT_EQ(tmuTiles(project), tilesBefore);
                  tmuKey(box, Qt::Key_Y);
                  EXPECT_EQ(tmuPixels(project), expected);
                  EXPECT_EQ(tmuTiles(project), tilesSwapped);

                  // Layers > Duplicate: the copy's maps are the source's; undo
                  // takes them away with the layer, redo brings both back.
                  const std::string sourceId = project.getLayerStack().getActiveLayer()->getId();
                  const auto sourceMaps = tmuMaps(project, sourceId);
                  // A source layer with no maps would make the copy comparisons below trivially
                  // equal.
                  ASSERT_FALSE(sourceMaps.empty());
                  ASSERT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miLayers", "miDuplicateLayer"}));
                  waitFor(80);
                  // The duplicate is expected to become the active layer, so its id is read back
                  // from the stack.
                  const std::string copyId = project.getLayerStack().getActiveLayer()->getId();
                  ASSERT_NE(copyId, sourceId);
                  EXPECT_EQ(tmuMaps(project, copyId), sourceMaps);
                  tmuKey(box, Qt::Key_Z);
                  // After undo, the copy must be gone from the stack and from the engine, and the
                  // source's maps must be untouched.
                  EXPECT_EQ(project.getLayerStack().getLayerById(copyId), nullptr);
                  EXPECT_TRUE(tmuMaps(project, copyId).empty());
                  EXPECT_EQ(tmuMaps(project, sourceId), sourceMaps);
                  tmuKey(box, Qt::Key_Y);
                  // Redo is expected to bring the copy back under the same id, with the source's
                  // maps.
                  ASSERT_NE(project.getLayerStack().getLayerById(copyId), nullptr);
                  EXPECT_EQ(tmuMaps(project, copyId), sourceMaps);
              }),
              0);
}

} // namespace qvtest_tile_map_undo_ui

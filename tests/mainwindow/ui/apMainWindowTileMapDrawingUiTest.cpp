// Drawing on a tile-map project in the whole program: a project opened
// through File > Load Project, strokes of the freehand tool over a placed
// tile and into an empty cell change the library as the model says (the
// tile takes the painted block everywhere it is used; the empty cell gets a
// new tile), Ctrl+Z and Ctrl+Y walk the steps back and forth exactly, and a
// fill that needs more than 500 new tiles asks first and leaves no trace
// when the answer is No.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/laLanguageManagement.h"
#include "canvas/ui/apDrawingAreaFrame.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "mainwindow/apToolbox.h"
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
#include "mainwindow/ui/apToolbox.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "support/qvMainWindowProgramTest.h"
#include "support/qvMenuDriver.h"
#include "support/qvUiWait.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"

namespace tileDrawingProgramTest {

namespace fs = std::filesystem;
using namespace qv;
using qvtest::waitFor;

// Every frame this file reads or compares comes from the indexed colour plane, so each pixel is a
// single palette index.
constexpr auto kDrawColour = TFrameContainerType::fctIndexedColor;
// The ink set after each tool pick; the generated tiles use indices 23 to 222 (base 16 + 7t for t
// from 1 to 29, corner base + 3), so strokes in this index always differ from the tile colours
// they cover.
constexpr uint8_t kInk = 251;

// Returns the active modal widget only while it is a visible QFileDialog, and null otherwise, so
// it can serve as the check for when the Load Project dialog is up.
QWidget* shownFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Types the file name into the dialog's line edit named "fileNameEdit" and presses Return there to
// accept it; if the window is not a file dialog or has no such edit, nothing happens, the dialog
// stays open and the caller's wait for a new project times out.
void answerFileDialog(QWidget* window, const std::string& fileName) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

// Answers every message box with the button and keeps its text.
class TBoxAnswers {
public:
    // A modal box runs its own event loop inside the click that raised it, so only a timer firing
    // in that loop can reach it: every 20 ms the timer checks the active modal widget, and a
    // visible box has its text recorded first, then gets the chosen button clicked, or is rejected
    // when it has no such button. The object must exist before the action that raises the box, and
    // it answers for as long as it lives.
    explicit TBoxAnswers(QMessageBox::StandardButton answer) : FAnswer(answer) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            if (QAbstractButton* button = box->button(FAnswer))
                button->click();
            else
                box->reject();
        });
        FTimer.start(20);
    }
    // One entry per answered box, in the order the boxes appeared; the fill test expects exactly
    // one.
    std::vector<std::string> texts;

private:
    QMessageBox::StandardButton FAnswer;
    // A member, so the polling stops when the object is destroyed at the end of the scope that
    // made it.
    QTimer FTimer;
};

// What a step leaves: the active frame's pixels, every map cell of the
// active layer and every tile's bytes.
struct TDrawState {
    // Row by row: width times height palette indices of the active frame.
    std::vector<uint8_t> pixels;
    // Each cell packed with toPacked, so a change of tile index or of orientation shows up alike.
    std::vector<uint32_t> cells;
    // Indexed as the library is, tile 0 included, so a tile added by a stroke makes this vector
    // one longer.
    std::vector<std::vector<uint8_t>> tiles;
    // Member-wise comparison: two states are equal only when pixels, cells and every tile match
    // exactly, which the undo and redo checks rely on.
    friend bool operator==(const TDrawState&, const TDrawState&) = default;
};

// Nothing on this chain is checked for null, so the project must have an active layer with frames
// in the colour plane.
const TFrame& activeFrame(TProject& project) {
    return *project.getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(kDrawColour,
                                                                                 project.getActiveFrameIndex());
}

// Row-major bytes of the tile's colour frame; a 16 x 16 tile gives 256.
std::vector<uint8_t> tileBytes(const TTile& tile) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < tile.getHeight(); ++y)
        for (int32_t x = 0; x < tile.getWidth(); ++x)
            bytes.push_back(tile.getColorFrame().getPixel(x, y));
    return bytes;
}

// Reads only the active layer's frame and map at the active frame index, but the library whole;
// other layers and frames are covered by pixelsOffTheMaps.
TDrawState drawStateOf(TProject& project) {
    TDrawState state;
    const TFrame& frame = activeFrame(project);
    for (int32_t y = 0; y < frame.getHeight(); ++y)
        for (int32_t x = 0; x < frame.getWidth(); ++x)
            state.pixels.push_back(frame.getPixel(x, y));
    TTileMapEngine& engine = *project.getTileMapEngine();
    const TTileMap& map = *engine.getTileMap(project.getActiveLayerId(), project.getActiveFrameIndex());
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x)
            state.cells.push_back(map.getTile(x, y)->toPacked());
    ITileLibrary& library = engine.getTileLibrary();
    // Every index from 0 to getTileCount() - 1.
    for (int32_t i = 0; i < library.getTileCount(); ++i)
        state.tiles.push_back(tileBytes(*library.getTile(i)));
    return state;
}

// The tile a block of the frame makes when a cell shows it in orientation:
// written here from the geometry of mirroring.
std::vector<uint8_t> tileFromBlock(const TFrame& frame, int32_t cx, int32_t cy, int32_t tw, int32_t th,
                                   TTileOrientation o) {
    // Walks the tile in its own coordinates (u, v) and reads the frame where a mirrored cell shows
    // that tile pixel. Example: cell (1, 1) with 16 x 16 tiles and mirrorX: u = 0 reads x = 15,
    // frame column 31; without mirroring it reads column 16.
    std::vector<uint8_t> bytes;
    for (int32_t v = 0; v < th; ++v)
        for (int32_t u = 0; u < tw; ++u) {
            const int32_t x = o.mirrorX ? tw - 1 - u : u;
            const int32_t y = o.mirrorY ? th - 1 - v : v;
            // Cell (cx, cy) starts at frame pixel (cx * tw, cy * th).
            bytes.push_back(frame.getPixel(cx * tw + x, cy * th + y));
        }
    return bytes;
}

// Pixels of every frame of every layer that disagree with what the maps show.
int64_t pixelsOffTheMaps(TProject& project) {
    // For each pixel it finds the cell by division, takes the tile the cell names and reads it at
    // the remainder, mirrored as the cell says; every mismatch counts once, so zero means every
    // frame of every layer shows its maps.
    TTileMapEngine& engine = *project.getTileMapEngine();
    ITileLibrary& library = engine.getTileLibrary();
    const int32_t tw = engine.getTileWidth();
    const int32_t th = engine.getTileHeight();
    int64_t off = 0;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        // A layer without frames has no colour plane to compare and is skipped.
        if (!layer->hasFrames()) continue;
        // Frame indices run from 1 to the frame count, the numbering getFrame and getTileMap are
        // called with here.
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            const TFrame& frame = *layer->getFramePlanes()->getFrame(kDrawColour, f);
            const TTileMap& map = *engine.getTileMap(layer->getId(), f);
            for (int32_t y = 0; y < frame.getHeight(); ++y)
                for (int32_t x = 0; x < frame.getWidth(); ++x) {
                    // Example with 16-pixel tiles: pixel x = 37 lies in cell column 2 at offset 5,
                    // and a mirrorX cell reads tile column 16 - 1 - 5 = 10.
                    const TTileReference cell = *map.getTile(x / tw, y / th);
                    // A cell index beyond the library is compared against tile 0.
                    const int32_t index = cell.tileIndex < library.getTileCount() ? cell.tileIndex : 0;
                    const int32_t u = cell.orientation.mirrorX ? tw - 1 - x % tw : x % tw;
                    const int32_t v = cell.orientation.mirrorY ? th - 1 - y % th : y % th;
                    if (library.getTile(index)->getColorFrame().getPixel(u, v) != frame.getPixel(x, y)) ++off;
                }
        }
    }
    return off;
}

// Projects the pixel's centre (x + 0.5, y + 0.5), not its corner, so the canvas point falls inside
// that pixel at any zoom.
QPoint canvasPoint(TDrawingAreaFrame* view, int32_t x, int32_t y) {
    const TPoint c = view->projectToCanvas(TFloatPoint::from(x + 0.5, y + 0.5));
    return QPoint(c.x, c.y);
}

// Moves to the start before pressing so the tool sees the start position, then moves in four steps
// with integer division and releases at the end. Example: (20, 21) to (27, 24) passes (21, 21),
// (23, 22), (25, 23) and (27, 24).
void drag(TDrawingAreaFrame* view, TPoint from, TPoint to) {
    QWidget* box = view->getPaintBox();
    QTest::mouseMove(box, canvasPoint(view, from.x, from.y));
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, from.x, from.y));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(box, canvasPoint(view, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, to.x, to.y));
    // Gives the program time to finish the stroke before its state is read.
    waitFor(120);
}

class TTileMapDrawingInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileMapDrawingInTheProgram() : TMainWindowProgramTest("qv_tiledrawing") {}
    // Writes an 8 x 8 indexed PNG with a two-entry colour table, filled with index 0, to FPicture;
    // a failed save is fatal and the test body does not run.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
    }

    // A tile-map project of 16 x 16 tiles written through the program's own
    // project manager: with tiles, a level of 96 x 64 pixels whose cells
    // show tiles 0..29 (some mirrored); without, an empty canvas.
    void writeTileProject(const std::string& file, int32_t width, int32_t height, bool withTiles) {
        // An ASSERT in this void helper only returns from it, so each caller checks
        // HasFatalFailure() afterwards.
        TProjectManager& manager = *getProjectManager();
        TProject* project = manager.createNewProject(width, height, 1, false, false);
        ASSERT_NE(project, nullptr);
        TProjectPreset preset;
        preset.projectType = TProjectType::ptTileMap;
        preset.tileWidth = 16;
        preset.tileHeight = 16;
        preset.tileMirrorX = true;
        preset.tileMirrorY = true;
        // Makes it a tile-map project of 16 x 16 tiles that cells may mirror both ways; failure is
        // fatal.
        ASSERT_TRUE(manager.initTileMapProject(*project, preset, false));
        if (withTiles) {
            TTileMapEngine& engine = *project->getTileMapEngine();
            // A fixed seed, so every run writes the same layout.
            std::mt19937 random(74);
            TFrame tile;
            ASSERT_TRUE(tile.resize(16, 16));
            // Tiles 1 to 29 go after the library's tile 0; each has one base colour 16 + 7t with a
            // lighter corner where x + y < 6 (21 pixels top left), so a mirrored cell looks
            // different. Example: t = 1 gives base 23 and corner 26.
            for (int32_t t = 1; t < 30; ++t) {
                const uint8_t base = uint8_t(16 + 7 * t);
                for (int32_t y = 0; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x)
                        tile.setPixel(x, y, x + y < 6 ? uint8_t(base + 3) : base);
                ASSERT_TRUE(engine.getTileLibrary().addTile(tile, nullptr, TPoint{0, 0}));
            }
            for (const auto& layer : project->getLayerStack().getLayers()) {
                TTileMap& map = *engine.getTileMap(layer->getId(), 1);
                // Cells with (x + y) % 3 == 0 hold tile 0, the others tiles 1 to 4, mirrored in x
                // about one time in three and in y about one in four. On 96 x 64 pixels the map is
                // 6 x 4, and cell (1, 1) has x + y = 2, so it holds a placed tile.
                for (int32_t y = 0; y < map.getHeight(); ++y)
                    for (int32_t x = 0; x < map.getWidth(); ++x)
                        map.setTile(x, y,
                                    TTileReference(uint16_t((x + y) % 3 == 0 ? 0 : 1 + random() % 4),
                                                   TTileOrientation(random() % 3 == 0, random() % 4 == 0)));
            }
            // Redraws the frames from the maps so the saved pixels match the cells.
            engine.renderMaps(false);
        }
        // An empty string from save is success; the project is then deleted so that only the copy
        // opened through the menu is used.
        ASSERT_EQ(manager.save(*project, file, true), "");
        manager.deleteProject(project);
    }

    TProject* openThroughMenu(TMainForm& form, const std::string& file) {
        // The count before the menu step lets the wait recognise the new project.
        const int32_t before = getProjectManager()->getCount();
        // The file dialog is modal, so its answer is armed before the menu entry is chosen.
        qvtest::answerWhenShown(&form, shownFileDialog,
                                [file](QWidget* dialog) { answerFileDialog(dialog, file); });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadProject"}));
        // Up to 20000 ms for exactly one more project; a timeout gives null.
        if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
            return nullptr;
        waitFor(200);
        TProject* project = getCurrentProject();
        // Null as well when the current project is not the one loaded from this file.
        return project != nullptr && project->getFileName() == file ? project : nullptr;
    }

    static void pickTool(TMainForm& form, TToolboxButton button) {
        // Clicks the toolbox button and waits 40 ms; the foreground is set to kInk after the pick,
        // so strokes paint that index, and without shared UI values the colour stays as it was.
        QTest::mouseClick(form.getToolbox()->button(button), Qt::LeftButton);
        waitFor(40);
        if (TSharedGlobalUIValues* values = getSharedGlobalUIValues()) values->setForegroundDrawingColor(kInk);
    }
};

// Filled inside the program run and checked after it returns; the -1 and false defaults show which
// steps were never reached, and the ASSERTs on them stop the checks early.
struct TDrawingRun {
    bool opened = false;
    TDrawState before, afterTile, afterEmpty, undoneOnce, undoneTwice, redoneOnce, redoneTwice;
    std::vector<uint8_t> expectedTile, expectedNewTile;
    int32_t tileIndex = -1;
    int32_t emptyX = -1, emptyY = -1;
    uint16_t emptyCellAfter = 0;
    int64_t offAfterTile = -1, offAfterEmpty = -1, offAfterUndo = -1, offAfterRedo = -1;
    int32_t steps = 0;
};

TEST_F(TTileMapDrawingInTheProgram, freehandStrokesFollowTheTilesAndUndoAndRedoExactly) {
    const std::string file = (FFolder / "level.qvp").string();
    TDrawingRun run;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeTileProject(file, 96, 64, true);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr || project->getTileMapEngine() == nullptr) return;
                  run.opened = true;
                  TTileMapEngine& engine = *project->getTileMapEngine();
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  pickTool(form, TToolboxButton::btnFreehandPaintTools);
                  // A small round brush from the tool bar: each stroke stays in its cell.
                  form.spinEditBrushSize->setValue(3);
                  // The view settles its zoom for the opened project first.
                  waitFor(600);
                  // The state before any stroke, which the second Ctrl+Z must restore.
                  run.before = drawStateOf(*project);
                  // The history position before the strokes; the difference after them counts the
                  // steps taken.
                  const int32_t position = project->getOperationHistory().getPosition();

                  // Over the placed tile of cell (1, 1).
                  const TTileMap& map = *engine.getTileMap(project->getActiveLayerId(), 1);
                  // Copied before the stroke, so its index and orientation are as placed.
                  const TTileReference cell = *map.getTile(1, 1);
                  run.tileIndex = cell.tileIndex;
                  // Cell (1, 1) covers pixels 16 to 31 both ways; a brush of 3 dragged from (20,
                  // 21) to (27, 24) stays inside it.
                  drag(view, TPoint{20, 21}, TPoint{27, 24});
                  run.afterTile = drawStateOf(*project);
                  // The expected tile is read back from the painted frame in the cell's
                  // orientation, so a mirrored cell expects the stroke stored mirrored in the
                  // tile.
                  run.expectedTile = tileFromBlock(activeFrame(*project), 1, 1, 16, 16, cell.orientation);
                  // Zero only when every other cell showing the same tile shows the stroke too.
                  run.offAfterTile = pixelsOffTheMaps(*project);

                  // Into an empty cell.
                  for (int32_t y = 0; y < map.getHeight() && run.emptyX < 0; ++y)
                      for (int32_t x = 0; x < map.getWidth() && run.emptyX < 0; ++x)
                          if (map.getTile(x, y)->tileIndex == 0 && !(x == 1 && y == 1)) {
                              // The search runs row by row and stops at the first cell holding
                              // tile 0 other than (1, 1); by the layout rule (0, 0) has x + y = 0
                              // and is that cell.
                              run.emptyX = x;
                              run.emptyY = y;
                          }
                  // No empty cell leaves emptyX at -1, which the ASSERT after the run reports.
                  if (run.emptyX < 0) return;
                  // Offsets 4 to 11 and 5 to 9 with a brush of 3 keep the stroke inside the cell's
                  // 0 to 15.
                  drag(view, TPoint{run.emptyX * 16 + 4, run.emptyY * 16 + 5},
                       TPoint{run.emptyX * 16 + 11, run.emptyY * 16 + 9});
                  run.afterEmpty = drawStateOf(*project);
                  // Read from the live map after the stroke: the index the empty cell now holds.
                  run.emptyCellAfter = map.getTile(run.emptyX, run.emptyY)->tileIndex;
                  // A new tile is expected unmirrored, so the default orientation.
                  run.expectedNewTile = tileFromBlock(activeFrame(*project), run.emptyX, run.emptyY, 16, 16, {});
                  run.offAfterEmpty = pixelsOffTheMaps(*project);
                  // One history step per stroke is expected.
                  run.steps = project->getOperationHistory().getPosition() - position;

                  // Focus on the paint box so the Ctrl shortcuts reach the canvas.
                  box->setFocus();
                  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(100);
                  run.undoneOnce = drawStateOf(*project);
                  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                  waitFor(100);
                  run.undoneTwice = drawStateOf(*project);
                  run.offAfterUndo = pixelsOffTheMaps(*project);
                  QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
                  waitFor(100);
                  run.redoneOnce = drawStateOf(*project);
                  QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
                  waitFor(100);
                  run.redoneTwice = drawStateOf(*project);
                  run.offAfterRedo = pixelsOffTheMaps(*project);
              }),
              0);
    ASSERT_TRUE(run.opened);
    // Cell (1, 1) must hold a placed tile, not tile 0, for the first stroke to edit a tile shared
    // by other cells.
    ASSERT_GE(run.tileIndex, 1);
    ASSERT_GE(run.emptyX, 0);
    EXPECT_EQ(run.steps, 2);

    // The placed tile took the painted block, in the cell's orientation; the
    // maps and the other tiles stayed; every cell of the tile shows it.
    EXPECT_NE(run.afterTile.pixels, run.before.pixels);
    // Painting over a placed tile edits the tile itself: every cell keeps its index and
    // orientation.
    EXPECT_EQ(run.afterTile.cells, run.before.cells);
    ASSERT_EQ(run.afterTile.tiles.size(), run.before.tiles.size());
    for (size_t i = 0; i < run.before.tiles.size(); ++i)
        if (int32_t(i) != run.tileIndex) {
            EXPECT_EQ(run.afterTile.tiles[i], run.before.tiles[i]) << "tile " << i;
        }
    EXPECT_EQ(run.afterTile.tiles[size_t(run.tileIndex)], run.expectedTile);
    EXPECT_EQ(run.offAfterTile, 0);

    // The empty cell got a new tile holding its block.
    ASSERT_EQ(run.afterEmpty.tiles.size(), run.before.tiles.size() + 1);
    // The new tile is appended, so its index equals the old count: tile 0 plus the 29 added tiles
    // make 30, and the cell should hold 30.
    EXPECT_EQ(run.emptyCellAfter, run.before.tiles.size());
    EXPECT_EQ(run.afterEmpty.tiles.back(), run.expectedNewTile);
    EXPECT_EQ(run.offAfterEmpty, 0);

    // Ctrl+Z, Ctrl+Z, Ctrl+Y, Ctrl+Y.
    EXPECT_EQ(run.undoneOnce, run.afterTile);
    EXPECT_EQ(run.undoneTwice, run.before);
    EXPECT_EQ(run.offAfterUndo, 0);
    EXPECT_EQ(run.redoneOnce, run.afterTile);
    EXPECT_EQ(run.redoneTwice, run.afterEmpty);
    EXPECT_EQ(run.offAfterRedo, 0);
}

TEST_F(TTileMapDrawingInTheProgram, aFillNeedingManyNewTilesAsksAndNoLeavesNoTrace) {
    const std::string file = (FFolder / "wide.qvp").string();
    bool opened = false;
    TDrawState before, after;
    int32_t steps = -1;
    std::vector<std::string> questions;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // 32 x 16 cells, all empty: a fill makes every cell new.
                  writeTileProject(file, 512, 256, false);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr || project->getTileMapEngine() == nullptr) return;
                  opened = true;
                  // The fill tool, with kInk as foreground.
                  pickTool(form, TToolboxButton::btnFillTool);
                  before = drawStateOf(*project);
                  // The position before the click; a fill answered No must leave it unchanged.
                  const int32_t position = project->getOperationHistory().getPosition();
                  // Must be running before the click, since the question appears while the click
                  // is handled; it answers No.
                  TBoxAnswers answers(QMessageBox::No);
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  QWidget* box = view->getPaintBox();
                  QTest::mouseMove(box, canvasPoint(view, 5, 5));
                  // One click at pixel (5, 5) of a 512 x 256 canvas of 32 x 16 = 512 cells, more
                  // than the limit of 500 new tiles.
                  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, canvasPoint(view, 5, 5));
                  // The box is answered within this wait.
                  waitFor(300);
                  // Copied out while answers is still in scope; its polling ends with the lambda.
                  questions = answers.texts;
                  after = drawStateOf(*project);
                  steps = project->getOperationHistory().getPosition() - position;
              }),
              0);
    ASSERT_TRUE(opened);
    // Exactly one question, not one per cell or per retry.
    ASSERT_EQ(questions.size(), 1u);
    // The text must be the program's translated warning for many new tiles.
    EXPECT_EQ(questions[0], getText("STRING_CONST.tileMapping.warning.manyTilesToBeCreated"));
    // After No nothing changes: pixels, cells and tiles equal the state before the click.
    EXPECT_EQ(after, before);
    EXPECT_EQ(steps, 0);
}

// The level on a real X display (scripts/screenshots.sh) before and after a
// stroke over a placed tile: the pictures go to QV_SCREENSHOT_DIR as
// "mainwindow-tilemap-drawing-before.png" and "...-after.png"; the tile's
// other cells show the stroke too.
class TScreenshotTileMapDrawing : public TTileMapDrawingInTheProgram {};

TEST_F(TScreenshotTileMapDrawing, aStrokeOverAPlacedTileShowsInEveryCellOfTheTile) {
    // Skipped on any platform but xcb, because grabWindow(0) needs a real screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString() << ")";
    const std::string file = (FFolder / "level.qvp").string();
    bool drawn = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  // A fixed window size, so the pictures have the same layout each run.
                  form.resize(1100, 700);
                  writeTileProject(file, 96, 64, true);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr) return;
                  pickTool(form, TToolboxButton::btnFreehandPaintTools);
                  form.spinEditBrushSize->setValue(3);
                  waitFor(600);
                  // Pictures go to QV_SCREENSHOT_DIR when it is set, else to the current
                  // directory; mkpath creates it.
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  // grabWindow(0) takes the whole primary screen, not just the main window.
                  QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
                      QDir(folder).filePath("mainwindow-tilemap-drawing-before.png"));
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  // Two diagonals over pixels 18 to 29 of cell (1, 1) draw an X there.
                  drag(view, TPoint{18, 18}, TPoint{29, 29});
                  drag(view, TPoint{18, 29}, TPoint{29, 18});
                  waitFor(400);
                  QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
                      QDir(folder).filePath("mainwindow-tilemap-drawing-after.png"));
                  // True only when every pixel shows its map, so each cell of the stroked tile
                  // shows the X.
                  drawn = pixelsOffTheMaps(*project) == 0;
              }),
              0);
    EXPECT_TRUE(drawn);
}

} // namespace tileDrawingProgramTest

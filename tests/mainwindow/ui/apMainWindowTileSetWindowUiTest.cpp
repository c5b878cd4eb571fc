// The tile set window in the whole program: a tile-map project opened
// through File > Load Project, the window shown and hidden through
// TileMapping > Show Tile Set Window, a click on a tile makes it the brush
// (stamped onto the canvas, its pixels land in the cell), a drag moves a
// tile (library order and maps change, Ctrl+Z gives every byte back), and a
// context-menu command is one undo step; and a picture of the window
// (Xvfb, scripts/screenshots.sh).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
#include "tilemap/ui/apBitmapDisplayFrame.h"
#include "tilemap/ui/tmDlgTilePalette.h"
#include "tilemap/ui/tmDlgTileSetWindowSettings.h"
#include "tilemap/ui/tmDlgTileSettings.h"
#include "tools/framework/apBitmapBrush.h"

namespace tileSetWindowProgramTest {

using namespace qv;
using qvtest::waitFor;

// The indexed colour plane, used for every frame read and for the brush comparison.
constexpr auto kColour = TFrameContainerType::fctIndexedColor;

// Yields the active modal file dialog only while it is visible, otherwise null, so answerWhenShown
// can use it as the condition for answering the load dialog.
QWidget* shownLoadDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Reads a rectangle row by row, top to bottom and left to right, so a 16 x 16 block gives 256
// bytes in row-major order; zero width or height gives an empty vector. Callers keep the rectangle
// inside the frame.
std::vector<uint8_t> bytesOf(const TFrame& frame, int32_t left, int32_t top, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes;
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            bytes.push_back(frame.getPixel(x, y));
    return bytes;
}

// Pixels of the active frame, every cell of its map and every tile's bytes.
struct TLevelState {
    // The whole active frame, row-major (96 x 64 = 6144 bytes for the level written below).
    std::vector<uint8_t> pixels;
    // Every cell of the active map in packed form, row-major, so orientation is compared as well
    // as the tile index.
    std::vector<uint32_t> cells;
    // One byte vector per library index, in library order, so a reorder shows up as a different
    // sequence.
    std::vector<std::vector<uint8_t>> tiles;
    // The defaulted equality compares all three members, so a state counts as restored only when
    // pixels, cells and tile order all match.
    friend bool operator==(const TLevelState&, const TLevelState&) = default;
};

// Dereferences the layer stack, active layer and frame planes with no null checks, so it needs an
// opened project with an active layer.
const TFrame& activeFrame(TProject& project) {
    return *project.getLayerStack().getActiveLayer()->getFramePlanes()->getFrame(
        kColour, project.getActiveFrameIndex());
}

// Snapshots the level for before/after/undo comparisons: 6 x 4 = 24 cells for a 96 x 64 level of
// 16 x 16 tiles, plus one entry per tile in the library.
TLevelState levelOf(TProject& project) {
    TLevelState state;
    const TFrame& frame = activeFrame(project);
    state.pixels = bytesOf(frame, 0, 0, frame.getWidth(), frame.getHeight());
    TTileMapEngine& engine = *project.getTileMapEngine();
    // Uses the map of the active layer at the active frame index, the same pair activeFrame reads,
    // so pixels and cells describe one frame.
    const TTileMap& map = *engine.getTileMap(project.getActiveLayerId(), project.getActiveFrameIndex());
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x)
            state.cells.push_back(map.getTile(x, y)->toPacked());
    ITileLibrary& library = engine.getTileLibrary();
    for (int32_t i = 0; i < library.getTileCount(); ++i) {
        const TTile& tile = *library.getTile(i);
        state.tiles.push_back(bytesOf(tile.getColorFrame(), 0, 0, tile.getWidth(), tile.getHeight()));
    }
    return state;
}

// Adds level writing, opening through the File menu and showing the tile set window to the
// program-test base, which is built with the name "qv_tileset".
class TTileSetWindowInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileSetWindowInTheProgram() : TMainWindowProgramTest("qv_tileset") {}
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        // An 8 x 8 indexed picture with a two-entry colour table, every pixel index 0, saved as
        // PNG to FPicture; a failed save stops SetUp through ASSERT_TRUE.
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
    }

    // A level of 96 x 64 pixels with 16 x 16 tiles 1..12 (each its own
    // colours), every cell showing one of them or the empty tile.
    void writeLevel(const std::string& file) {
        // Builds the level through the project manager directly, with no UI, then saves and
        // deletes it, so the program later has to load it from disk.
        TProjectManager& manager = *getProjectManager();
        TProject* project = manager.createNewProject(96, 64, 1, false, false);
        ASSERT_NE(project, nullptr);
        TProjectPreset preset;
        preset.projectType = TProjectType::ptTileMap;
        preset.tileWidth = 16;
        preset.tileHeight = 16;
        // The tile-map preset sets 16 x 16 tiles, so the 96 x 64 project gets 6 columns by 4 rows
        // of cells.
        ASSERT_TRUE(manager.initTileMapProject(*project, preset, false));
        TTileMapEngine& engine = *project->getTileMapEngine();
        TFrame tile;
        ASSERT_TRUE(tile.resize(16, 16));
        for (int32_t t = 1; t <= 12; ++t) {
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    tile.setPixel(x, y, uint8_t(x + y < 8 ? 200 + t : 20 + 13 * t + (x / 4 + y / 4) % 3));
            // A failing assertion returns from writeLevel only, which is why callers check
            // HasFatalFailure afterwards.
            ASSERT_TRUE(engine.getTileLibrary().addTile(tile, nullptr, TPoint{0, 0}));
        }
        // A fixed seed gives the same map on every run; random() % 13 picks indexes 0..12, so some
        // cells hold index 0 and the rest one of the twelve added tiles.
        std::mt19937 random(31);
        for (const auto& layer : project->getLayerStack().getLayers()) {
            TTileMap& map = *engine.getTileMap(layer->getId(), 1);
            for (int32_t y = 0; y < map.getHeight(); ++y)
                for (int32_t x = 0; x < map.getWidth(); ++x)
                    map.setTile(x, y, TTileReference(uint16_t(random() % 13), TTileOrientation()));
        }
        engine.renderMaps(false);
        // save reports success as an empty string; the project is deleted right after, so nothing
        // of it stays in memory.
        ASSERT_EQ(manager.save(*project, file, true), "");
        manager.deleteProject(project);
    }

    // Registers the answer for the file dialog before choosing the menu entry, then waits up to 20
    // s for the project count to rise by one; it returns null on timeout, or when the current
    // project is not this file or has tile mapping off.
    TProject* openLevel(TMainForm& form, const std::string& file) {
        const int32_t before = getProjectManager()->getCount();
        qvtest::answerWhenShown(&form, shownLoadDialog, [file](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            // Without a line edit of that name the answer does nothing, the dialog stays open and
            // the count wait times out.
            if (name == nullptr) return;
            name->setText(QString::fromStdString(file));
            QTest::keyClick(name, Qt::Key_Return);
        });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadProject"}));
        if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
            return nullptr;
        // A short pause after the count rises, before the current project is read.
        waitFor(300);
        TProject* project = getCurrentProject();
        return project != nullptr && project->getFileName() == file && project->isTileMappingEnabled()
                   ? project
                   : nullptr;
    }

    // Shows the window through the menu (hiding it first when the opened
    // project brought it up already).
    static TDlgTilePalette* showThroughMenu(TMainForm& form) {
        // The menu entry toggles the window: a first choice hides a window the opened project
        // already showed, the action turning unchecked; the second choice shows it and must leave
        // the action checked.
        TDlgTilePalette* window = getTilePaletteWindow();
        if (window == nullptr) return nullptr;
        if (window->isVisible()) {
            EXPECT_TRUE(
                qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miShowTilePaletteWindow"}));
            EXPECT_TRUE(qvtest::waitUntil([window] { return !window->isVisible(); }, 3000))
                << "hidden by the menu";
            EXPECT_FALSE(form.findAction("miShowTilePaletteWindow")->isChecked());
        }
        EXPECT_TRUE(form.findAction("miShowTilePaletteWindow")->isEnabled());
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miTileMapping", "miShowTilePaletteWindow"}));
        // If the window is not visible within 3 s the caller gets null and stops.
        if (!qvtest::waitUntil([window] { return window->isVisible(); }, 3000)) return nullptr;
        EXPECT_TRUE(form.findAction("miShowTilePaletteWindow")->isChecked());
        // Gives the window a fixed size before any cell centre is taken from it.
        window->resize(460, 260);
        waitFor(200);
        return window;
    }

    // The paint box of the display frame is the widget the tests send tile clicks, drags and
    // double clicks to.
    static QWidget* tilesBox(TDlgTilePalette& window) { return window.getDisplayFrame()->Paintbox; }
};

// Results are collected inside the runWithPicture callback and checked after it returns; step
// counts start at -1 so a skipped step fails its comparison with 1.
struct TTileSetRun {
    bool opened = false, shown = false;
    int32_t tileCount = 0;
    std::string countLabel;
    uint16_t brushTile = 0;
    bool brushShowsTile = false;
    bool placeMode = false;
    std::vector<uint8_t> stampedBlock, tileSeven;
    uint16_t stampedCell = 0, cellBeforeStamp = 0;
    std::vector<uint8_t> blockBeforeStamp;
    TLevelState beforeMove, afterMove, undoneMove;
    std::vector<std::vector<uint8_t>> expectedOrder;
    std::vector<std::vector<uint8_t>> shownBeforeMove, shownAfterMove;
    int32_t moveSteps = -1;
    int32_t selectedAfterMove = -1;
    TLevelState beforeInsert, afterInsert, undoneInsert;
    int32_t insertSteps = -1;
    int32_t countBeforeDelete = 0, countAfterDelete = 0, deleteSteps = -1;
    uint16_t codeAfterEdit = 0;
    bool modifiedAfterEdit = false;
    int32_t fixedColumns = 0;
};

// What every cell of the active map shows, as tile bytes.
std::vector<std::vector<uint8_t>> shownTiles(TProject& project) {
    TTileMapEngine& engine = *project.getTileMapEngine();
    const TTileMap& map = *engine.getTileMap(project.getActiveLayerId(), project.getActiveFrameIndex());
    std::vector<std::vector<uint8_t>> shown;
    for (int32_t y = 0; y < map.getHeight(); ++y)
        for (int32_t x = 0; x < map.getWidth(); ++x) {
            const TTile& tile = *engine.getTileLibrary().getTile(map.getTile(x, y)->tileIndex);
            // Reads a fixed 16 x 16, matching the tile size writeLevel sets.
            shown.push_back(bytesOf(tile.getColorFrame(), 0, 0, 16, 16));
        }
    return shown;
}

TEST_F(TTileSetWindowInTheProgram, pickAStampMoveByDragAndRunALibraryCommand) {
    const std::string file = (FFolder / "tiles.qvp").string();
    TTileSetRun run;
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            writeLevel(file);
            // Each stage returns early on failure and leaves its flag false; the ASSERTs after
            // runWithPicture then report which stage stopped.
            if (HasFatalFailure()) return;
            TProject* project = openLevel(form, file);
            if (project == nullptr) return;
            run.opened = true;
            TDlgTilePalette* window = showThroughMenu(form);
            if (window == nullptr) return;
            run.shown = true;
            run.tileCount = window->getLayout().tileCount;
            run.countLabel = window->labelTileCount->text().toStdString();
            // Selects the freehand paint tool group before the tile is picked and stamped.
            QTest::mouseClick(form.getToolbox()->button(TToolboxButton::btnFreehandPaintTools),
                              Qt::LeftButton);
            waitFor(60);

            // A click on tile 7 makes it the brush.
            QWidget* box = tilesBox(*window);
            // The pointer is moved onto tile 7 before the click, so the box sees the hover first.
            QTest::mouseMove(box, window->cellCentreOnScreen(7));
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, window->cellCentreOnScreen(7));
            waitFor(100);
            TTileMapEngine& engine = *project->getTileMapEngine();
            TBitmapBrush& brush = *getCurrentBrush();
            run.brushTile = brush.getTileNumber();
            run.tileSeven = bytesOf(engine.getTileLibrary().getTile(7)->getColorFrame(), 0, 0, 16, 16);
            // The brush counts as showing the tile only when it is 16 x 16 and its colour plane
            // equals tile 7 byte for byte.
            run.brushShowsTile = brush.getWidth() == 16 && brush.getHeight() == 16 &&
                                 bytesOf(*brush.getCurrentFrame(kColour), 0, 0, 16, 16) == run.tileSeven;
            run.placeMode = engine.getUpdateMode() == TTileMapUpdateMode::tmumPlaceTiles;

            // Stamped into cell (2, 1) of the canvas.
            TDrawingAreaFrame* view = form.getProjects().getWorkView();
            QWidget* canvas = view->getPaintBox();
            // Cell (2, 1) covers pixels x 32..47 and y 16..31, which is the block read before and
            // after the stamp.
            run.cellBeforeStamp = engine.getTileMap(project->getActiveLayerId(), 1)->getTile(2, 1)->tileIndex;
            run.blockBeforeStamp = bytesOf(activeFrame(*project), 32, 16, 16, 16);
            // The cell centre (40, 24) in project pixels is converted to canvas widget coordinates
            // for the click.
            const TPoint at = view->projectToCanvas(TFloatPoint::from(2 * 16 + 8, 16 + 8));
            QTest::mouseMove(canvas, QPoint(at.x, at.y));
            QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
            waitFor(150);
            run.stampedBlock = bytesOf(activeFrame(*project), 32, 16, 16, 16);
            run.stampedCell = engine.getTileMap(project->getActiveLayerId(), 1)->getTile(2, 1)->tileIndex;

            // Tile 5 dragged onto tile 2.
            run.beforeMove = levelOf(*project);
            run.shownBeforeMove = shownTiles(*project);
            // The expected order removes index 5 and inserts it at index 2, e.g. 0, 1, 2, 3, 4, 5,
            // 6 becomes 0, 1, 5, 2, 3, 4, 6.
            run.expectedOrder = run.beforeMove.tiles;
            const auto moved = run.expectedOrder[5];
            run.expectedOrder.erase(run.expectedOrder.begin() + 5);
            run.expectedOrder.insert(run.expectedOrder.begin() + 2, moved);
            // The history position before the drag; the difference afterwards is the number of
            // undo steps the move added.
            const int32_t stepsBefore = project->getOperationHistory().getPosition();
            const QPoint from = window->cellCentreOnScreen(5);
            const QPoint to = window->cellCentreOnScreen(2);
            QTest::mouseMove(box, from);
            QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
            // Four moves in quarter steps with the button held, so the box sees motion between
            // press and release rather than a click.
            for (int i = 1; i <= 4; ++i)
                QTest::mouseMove(box, from + (to - from) * i / 4);
            QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
            waitFor(150);
            run.afterMove = levelOf(*project);
            run.shownAfterMove = shownTiles(*project);
            run.moveSteps = project->getOperationHistory().getPosition() - stepsBefore;
            run.selectedAfterMove = window->getSelection().getFocused();
            // The canvas gets focus and receives Ctrl+Z, which must restore pixels, cells and tile
            // order exactly.
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
            waitFor(150);
            run.undoneMove = levelOf(*project);

            // The context menu on tile 3: insert a duplicate.
            run.beforeInsert = levelOf(*project);
            const int32_t stepsBeforeInsert = project->getOperationHistory().getPosition();
            QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, window->cellCentreOnScreen(3));
            // If the menu never shows, nothing is inserted, insertSteps stays 0 and the size check
            // below fails.
            if (qvtest::waitUntil([window] { return window->popupMenuTiles->isVisible(); }, 3000)) {
                QAction* insert = window->findAction("actionInsertDuplicateTile");
                QTest::mouseClick(window->popupMenuTiles, Qt::LeftButton, Qt::NoModifier,
                                  window->popupMenuTiles->actionGeometry(insert).center());
                waitFor(150);
            }
            run.afterInsert = levelOf(*project);
            run.insertSteps = project->getOperationHistory().getPosition() - stepsBeforeInsert;
            canvas->setFocus();
            QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
            waitFor(150);
            run.undoneInsert = levelOf(*project);

            // Del while the window is active removes the selected tile.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, window->cellCentreOnScreen(9));
            waitFor(60);
            ITileLibrary& library = engine.getTileLibrary();
            run.countBeforeDelete = library.getTileCount();
            const int32_t stepsBeforeDelete = project->getOperationHistory().getPosition();
            window->activateWindow();
            // The wait's result is not checked; the tile counts and the step count show whether
            // Del took effect.
            qvtest::waitUntil([window] { return window->isActiveWindow(); }, 3000);
            QTest::keyClick(window->scrollBarScale, Qt::Key_Delete);
            waitFor(100);
            run.countAfterDelete = library.getTileCount();
            run.deleteSteps = project->getOperationHistory().getPosition() - stepsBeforeDelete;

            // A double click edits the code of tile 2.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, window->cellCentreOnScreen(2));
            project->setUnsavedChanges(false);
            qvtest::answerWhenShown(
                &form, [] { return qobject_cast<TDlgTileSettings*>(QApplication::activeModalWidget()); },
                [](QWidget* shown) {
                    auto* dialog = static_cast<TDlgTileSettings*>(shown);
                    dialog->spinEditCode->setValue(4660);
                    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
                });
            // The double click opens the tile settings dialog, which the registered answer fills
            // with code 4660 and confirms.
            QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, window->cellCentreOnScreen(2));
            // Waits up to 20 s for every modal dialog to close before reading the code.
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
            run.codeAfterEdit = library.getTile(2)->getCode();
            run.modifiedAfterEdit = project->getUnsavedChanges();

            // The display settings from the options menu: four fixed columns.
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgTileSetWindowSettings*>(QApplication::activeModalWidget()); },
                [](QWidget* shown) {
                    auto* dialog = static_cast<TDlgTileSetWindowSettings*>(shown);
                    dialog->checkBoxUseFixedTileColumns->setChecked(true);
                    dialog->spinEditTileColumns->setValue(4);
                    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
                });
            // Triggers the options menu action directly; the answer ticks fixed columns, sets four
            // and confirms.
            window->miDisplaySettings->trigger();
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
            run.fixedColumns = window->getLayout().columns;
        }),
        0);
    // Without an opened project and a shown window, none of the later fields were filled, so the
    // test stops here.
    ASSERT_TRUE(run.opened);
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.tileCount, 13);
    EXPECT_EQ(run.countLabel, "13");
    EXPECT_EQ(run.brushTile, 7);
    EXPECT_TRUE(run.brushShowsTile);
    EXPECT_TRUE(run.placeMode) << "picking a tile switches to placing tiles";
    // An ASSERT, since if the seeded map already had tile 7 at (2, 1) the stamp checks would prove
    // nothing.
    ASSERT_NE(run.cellBeforeStamp, 7) << "the cell shows another tile before the stamp";
    EXPECT_NE(run.blockBeforeStamp, run.tileSeven);
    EXPECT_EQ(run.stampedBlock, run.tileSeven) << "the stamp shows tile 7's pixels";
    EXPECT_EQ(run.stampedCell, 7);

    EXPECT_EQ(run.afterMove.tiles, run.expectedOrder) << "tile 5 is now tile 2";
    // The cells still show the same images even though their indexes changed.
    EXPECT_EQ(run.shownAfterMove, run.shownBeforeMove) << "the cells follow their tiles";
    EXPECT_EQ(run.afterMove.pixels, run.beforeMove.pixels);
    // The indexes stored in the cells must change with the move while the pixels stay as they
    // were.
    EXPECT_NE(run.afterMove.cells, run.beforeMove.cells);
    EXPECT_EQ(run.moveSteps, 1);
    // Focus follows the moved tile to its new index 2.
    EXPECT_EQ(run.selectedAfterMove, 2);
    EXPECT_TRUE(run.undoneMove == run.beforeMove) << "Ctrl+Z gives every byte back";

    EXPECT_EQ(run.insertSteps, 1);
    ASSERT_EQ(run.afterInsert.tiles.size(), run.beforeInsert.tiles.size() + 1);
    // The duplicate lands right after tile 3, so indexes 3 and 4 hold the same bytes and the
    // canvas pixels stay unchanged.
    EXPECT_EQ(run.afterInsert.tiles[3], run.beforeInsert.tiles[3]);
    EXPECT_EQ(run.afterInsert.tiles[4], run.beforeInsert.tiles[3]);
    EXPECT_EQ(run.afterInsert.pixels, run.beforeInsert.pixels);
    EXPECT_TRUE(run.undoneInsert == run.beforeInsert);

    EXPECT_EQ(run.countAfterDelete, run.countBeforeDelete - 1);
    EXPECT_EQ(run.deleteSteps, 1);
    EXPECT_EQ(run.codeAfterEdit, 4660);
    EXPECT_TRUE(run.modifiedAfterEdit) << "a new code is a change to save";
    EXPECT_EQ(run.fixedColumns, 4);
}

// Waits 300 ms, saves into QV_SCREENSHOT_DIR when set or the current directory otherwise, creating
// the folder; grabWindow(0) captures the whole primary screen.
void saveTileSetScreen(const char* name) {
    qvtest::waitFor(300);
    const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                               ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                               : QDir::currentPath();
    QDir().mkpath(folder);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

// Skipped unless the platform is xcb, since the screen grab needs an X display.
class TScreenshotTileSetWindow : public TTileSetWindowInTheProgram {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                         << ")";
        TTileSetWindowInTheProgram::SetUp();
    }
};

// Shows the window over a maximized main form and saves a picture of it, then one of its settings
// dialog.
TEST_F(TScreenshotTileSetWindow, gridWithMarksAndTheEnlargedTile) {
    const std::string file = (FFolder / "tiles.qvp").string();
    EXPECT_EQ(
        runWithPicture([&](TMainForm& form) {
            writeLevel(file);
            if (HasFatalFailure()) return;
            form.showMaximized();
            TProject* project = openLevel(form, file);
            ASSERT_NE(project, nullptr);
            TDlgTilePalette* window = showThroughMenu(form);
            ASSERT_NE(window, nullptr);
            // A duplicate (tile 13 = tile 4) and an empty tile for the marks.
            ITileLibrary& library = project->getTileMapEngine()->getTileLibrary();
            // The copy of tile 4 is appended at index 13 after the 13 tiles of the level, giving
            // the window a duplicate to mark.
            TTile copy(*library.getTile(4));
            ASSERT_TRUE(library.addTile(copy.getColorFrame(), nullptr, TPoint{0, 0}));
            TTileMapEngine& engine = *project->getTileMapEngine();
            TTileSetDisplaySettings display = engine.getTileSetDisplaySettings();
            display.markEmptyTiles = true;
            // Turns on marking of empty tiles in the engine's display settings before the window
            // is redrawn.
            engine.setTileSetDisplaySettings(display);
            window->move(form.geometry().left() + 120, form.geometry().top() + 160);
            window->updateAllTiles();
            QWidget* box = tilesBox(*window);
            // Tile 6 is selected and the pointer rests on tile 4, so the picture shows both the
            // selection and the hover.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, window->cellCentreOnScreen(6));
            QTest::mouseMove(box, window->cellCentreOnScreen(4));
            qvtest::waitFor(200);
            saveTileSetScreen("tile-set-window.png");
            qvtest::answerWhenShown(
                &form,
                [] { return qobject_cast<TDlgTileSetWindowSettings*>(QApplication::activeModalWidget()); },
                [](QWidget* shown) {
                    // The picture is taken while the settings dialog is shown; Cancel then closes
                    // it without applying any change.
                    saveTileSetScreen("tile-set-window-settings.png");
                    QTest::mouseClick(static_cast<TDlgTileSetWindowSettings*>(shown)->btnCancel,
                                      Qt::LeftButton);
                });
            window->miDisplaySettings->trigger();
            qvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20000);
        }),
        0);
}

} // namespace tileSetWindowProgramTest

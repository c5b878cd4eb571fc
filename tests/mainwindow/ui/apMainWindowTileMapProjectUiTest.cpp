// Tile-map projects in the whole program: a saved tile-map project opens
// through File > Load Project with its maps and library, its pixels are what
// the maps show, File > Save Project writes it again, and closed and opened
// once more it has the same maps and library byte for byte.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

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
#include "mainwindow/ui/apMainForm.h"
#include "mainwindow/ui/apMainFormProjects.h"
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

namespace tileProjectProgramTest {

namespace fs = std::filesystem;
using namespace qv;

// The plane every comparison in this file reads: one palette index per pixel.
constexpr auto kTileUiColour = TFrameContainerType::fctIndexedColor;

// Returns the active modal widget only while it is a visible QFileDialog, and null otherwise.
QWidget* shownTileProjectFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// Types the name into the dialog's "fileNameEdit" and presses Return; without that dialog or edit
// it does nothing and the caller's wait times out.
void answerTileProjectFileDialog(QWidget* window, const std::string& fileName) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (dialog == nullptr) return;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return;
    name->setText(QString::fromStdString(fileName));
    QTest::keyClick(name, Qt::Key_Return);
}

// The maps (cells as stored) and the library (every tile's bytes) of a project.
struct TTileProjectShot {
    // Raw map memory, 4 bytes per cell, one vector per layer and frame in that order.
    std::vector<std::vector<uint8_t>> maps;
    // Colour bytes of tiles 1 upward, one vector per tile.
    std::vector<std::vector<uint8_t>> tiles;
    // Equal only when maps and tiles match byte for byte and in the same order.
    friend bool operator==(const TTileProjectShot&, const TTileProjectShot&) = default;
};

// Goes layer by layer and frame 1 to the frame count, skipping frameless layers and missing maps.
// Without an engine the shot stays empty, which no written project equals.
TTileProjectShot tileProjectShotOf(TProject& project) {
    TTileProjectShot shot;
    TTileMapEngine* engine = project.getTileMapEngine();
    if (engine == nullptr) return shot;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f)
            if (const TTileMap* map = engine->getTileMap(layer->getId(), f))
                shot.maps.emplace_back(map->getMemory().getPointer(),
                                       map->getMemory().getPointer() +
                                           size_t(map->getWidth()) * map->getHeight() * 4);
    }
    ITileLibrary& library = engine->getTileLibrary();
    // Starts at 1, so tile 0 is left out: the 29 added tiles give 29 entries.
    for (int32_t i = 1; i < library.getTileCount(); ++i) {
        const TFrame& frame = library.getTile(i)->getColorFrame();
        // Copies width times height bytes, one byte per pixel of the colour plane.
        shot.tiles.emplace_back(frame.Picture.getPointer(),
                                frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight());
    }
    return shot;
}

// Pixels that disagree with what the maps show, drawn here from the library
// tile by tile (a cell beyond the library shows tile 0; mirrored cells read
// their tile mirrored).
int64_t pixelsDifferingFromMaps(TProject& project) {
    TTileMapEngine& engine = *project.getTileMapEngine();
    ITileLibrary& library = engine.getTileLibrary();
    const int32_t tw = engine.getTileWidth();
    const int32_t th = engine.getTileHeight();
    int64_t differing = 0;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            const TFrame& frame = *layer->getFramePlanes()->getFrame(kTileUiColour, f);
            const TTileMap& map = *engine.getTileMap(layer->getId(), f);
            for (int32_t y = 0; y < frame.getHeight(); ++y)
                for (int32_t x = 0; x < frame.getWidth(); ++x) {
                    // Cell by division, tile pixel by remainder: with 16-pixel tiles, pixel (40,
                    // 20) is in cell (2, 1) at offset (8, 4), and a mirrorY cell reads tile row 15
                    // - 4 = 11.
                    const TTileReference cell = *map.getTile(x / tw, y / th);
                    // A cell index beyond the library is compared against tile 0.
                    const int32_t index = cell.tileIndex < library.getTileCount() ? cell.tileIndex : 0;
                    const int32_t u = cell.orientation.mirrorX ? tw - 1 - x % tw : x % tw;
                    const int32_t v = cell.orientation.mirrorY ? th - 1 - y % th : y % th;
                    if (library.getTile(index)->getColorFrame().getPixel(u, v) != frame.getPixel(x, y))
                        ++differing;
                }
        }
    }
    return differing;
}

class TTileMapProjectInTheProgram : public qvtest::TMainWindowProgramTest {
protected:
    TTileMapProjectInTheProgram() : TMainWindowProgramTest("qv_tileproject") {}
    // Writes an 8 x 8 indexed PNG filled with index 0 to FPicture; a failed save is fatal and the
    // test body does not run.
    void SetUp() override {
        TMainWindowProgramTest::SetUp();
        QImage start(8, 8, QImage::Format_Indexed8);
        start.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        start.fill(0);
        ASSERT_TRUE(start.save(QString::fromStdString(FPicture), "PNG"));
    }

    // Writes a tile-map project of two layers and three frames (16 x 16
    // tiles on 96 x 64 pixels, 30 tiles, mirrored cells) to the file, through
    // the program's own project manager, and closes it again.
    void writeTileProject(const std::string& file) {
        // The result has two layers of three 96 x 64 frames each, so six 6 x 4 maps.
        TProjectManager& manager = *getProjectManager();
        TProject* project = manager.createNewProject(96, 64, 3, false, false);
        ASSERT_NE(project, nullptr);
        TProjectLayerStack& stack = project->getLayerStack();
        // Inserts the second multi-frame layer at layer 0; null is fatal.
        ASSERT_NE(stack.insertLayer(stack.getLayer(0), TProjectLayer::TLayerType::ltMultiFrame, false),
                  nullptr);
        // As File > New makes it: the tile size, mirroring, the lock grid and a box grid.
        TProjectPreset preset;
        preset.projectType = TProjectType::ptTileMap;
        preset.tileWidth = 16;
        preset.tileHeight = 16;
        preset.tileMirrorX = true;
        preset.tileMirrorY = true;
        ASSERT_TRUE(manager.initTileMapProject(*project, preset, false));
        TTileMapEngine& engine = *project->getTileMapEngine();
        // Seed 73, so every call writes the same project and FWritten comes out the same.
        std::mt19937 random(73);
        TFrame tile;
        ASSERT_TRUE(tile.resize(16, 16));
        // Each tile one colour with a lighter corner (so that mirroring shows)
        // and a few random pixels.
        for (int32_t t = 1; t < 30; ++t) {
            // t = 1 gives base 23 and t = 29 gives 219; corner pixels draw no random number,
            // others take a random index 1 to 200 about one time in nine.
            const uint8_t base = uint8_t(16 + 7 * t);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    tile.setPixel(x, y,
                                  x + y < 6           ? uint8_t(base + 3)
                                  : random() % 9 == 0 ? uint8_t(1 + random() % 200)
                                                      : base);
            // Appended after tile 0, so t from 1 to 29 lands at library indices 1 to 29.
            ASSERT_TRUE(engine.getTileLibrary().addTile(tile, nullptr, TPoint{0, 0}));
        }
        for (const auto& layer : stack.getLayers())
            for (int32_t f = 1; f <= 3; ++f) {
                // Each of the six maps gets random indices 0 to 29, tile 0 included, mirrored in x
                // about one time in three and in y about one in four.
                TTileMap& map = *engine.getTileMap(layer->getId(), f);
                for (int32_t y = 0; y < map.getHeight(); ++y)
                    for (int32_t x = 0; x < map.getWidth(); ++x)
                        map.setTile(x, y,
                                    TTileReference(uint16_t(random() % 30),
                                                   TTileOrientation(random() % 3 == 0, random() % 4 == 0)));
            }
        // Draws the frames from the maps, so the file's pixels agree with its cells.
        engine.renderMaps(false);
        // Taken before saving: the expectation for the opened, the reopened and the undone
        // project.
        FWritten = tileProjectShotOf(*project);
        ASSERT_EQ(manager.save(*project, file, true), "");
        // Deleted so only the copy loaded through the menu is checked.
        manager.deleteProject(project);
    }

    // Opens the file through File > Load Project; the opened project, or null.
    TProject* openThroughMenu(TMainForm& form, const std::string& file) {
        const int32_t before = getProjectManager()->getCount();
        // The file dialog is modal, so its answer is armed before the menu entry is chosen.
        qvtest::answerWhenShown(&form, shownTileProjectFileDialog,
                                [file](QWidget* dialog) { answerTileProjectFileDialog(dialog, file); });
        EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miLoadProject"}));
        // Up to 20000 ms for exactly one more project; a timeout gives null.
        if (!qvtest::waitUntil([&] { return getProjectManager()->getCount() == before + 1; }, 20000))
            return nullptr;
        qvtest::waitFor(200);
        TProject* project = getCurrentProject();
        return project != nullptr && project->getFileName() == file ? project : nullptr;
    }

    // Set by writeTileProject; stays empty when the write stops early.
    TTileProjectShot FWritten;
};

TEST_F(TTileMapProjectInTheProgram, aTileMapProjectOpensSavesAndOpensAgainThroughTheFileMenu) {
    const std::string file = (FFolder / "level.qvp").string();
    TTileProjectShot opened;
    TTileProjectShot reopened;
    int64_t differing = -1;
    bool tileMapped = false;
    bool saved = false;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeTileProject(file);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr) return;
                  tileMapped = project->isTileMappingEnabled() && project->getTileMapEngine() != nullptr;
                  if (!tileMapped) return;
                  opened = tileProjectShotOf(*project);
                  differing = pixelsDifferingFromMaps(*project);

                  // Saved through the menu over its own file.
                  const auto before = fs::last_write_time(file);
                  // Waits over a second so the rewrite gets a different time even where file times
                  // have one-second resolution.
                  qvtest::waitFor(1100);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFile", "miSaveProject"}));
                  // True once the file time changes, within 20000 ms.
                  saved = qvtest::waitUntil([&] { return fs::last_write_time(file) != before; }, 20000);
                  qvtest::waitFor(200);
                  // Closed so that the next open reads the file again; the wait below ensures the
                  // project is gone before the menu is used.
                  form.executeCommand("miCloseProject");
                  qvtest::waitUntil([&] { return getProjectManager()->findByFilename(file) == nullptr; },
                                    10000);
                  // Stays empty when the reopen fails, so the last check fails.
                  if (TProject* again = openThroughMenu(form, file)) reopened = tileProjectShotOf(*again);
              }),
              0);
    ASSERT_TRUE(tileMapped);
    EXPECT_EQ(opened, FWritten);
    EXPECT_FALSE(opened.maps.empty());
    // 29 because the shot leaves out tile 0.
    EXPECT_EQ(opened.tiles.size(), 29u);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(saved);
    EXPECT_EQ(reopened, FWritten);
}

// Every pixel of every layer and frame, colour plane.
std::vector<uint8_t> tileProjectPixels(TProject& project) {
    // Colour planes of every layer with frames, frame 1 to the count, joined in that order.
    std::vector<uint8_t> bytes;
    for (const auto& layer : project.getLayerStack().getLayers()) {
        if (!layer->hasFrames()) continue;
        for (int32_t f = 1; f <= project.getFrameCount(); ++f) {
            const TFrame& frame = *layer->getFramePlanes()->getFrame(kTileUiColour, f);
            bytes.insert(bytes.end(), frame.Picture.getPointer(),
                         frame.Picture.getPointer() + size_t(frame.getWidth()) * frame.getHeight());
        }
    }
    return bytes;
}

// Turning and mirroring the canvas of an opened tile-map project from the
// Frame menu turns its maps and tiles with the pixels; Colors > Remap
// remaps the tile library as one step and the maps still show the pixels;
// Ctrl+Z three times takes all of it back byte for byte.
TEST_F(TTileMapProjectInTheProgram, turningMirroringAndRemappingATileMapProjectKeepMapsAndPixelsInAgreement) {
    const std::string file = (FFolder / "turned.qvp").string();
    bool opened = false;
    int32_t turnedWidth = 0;
    int32_t turnedHeight = 0;
    int64_t differingTurned = -1;
    int64_t differingFlipped = -1;
    int64_t differingRemapped = -1;
    std::string integrityTurned = "unset";
    std::string integrityFlipped = "unset";
    bool undoneToStart = false;
    bool pixelsBack = false;
    int32_t remapSteps = -1;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  writeTileProject(file);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  opened = project != nullptr && project->isTileMappingEnabled();
                  if (!opened) return;
                  TTileMapEngine& engine = *project->getTileMapEngine();
                  const std::vector<uint8_t> pixelsBefore = tileProjectPixels(*project);

                  // Rotating the 96 x 64 canvas makes it 64 x 96, so the 6 x 4 map turns into 4 x
                  // 6 cells.
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miRotateCanvas90Cw"}));
                  qvtest::waitFor(200);
                  turnedWidth = engine.getMapWidth();
                  turnedHeight = engine.getMapHeight();
                  differingTurned = pixelsDifferingFromMaps(*project);
                  // An empty string from checkIntegrity passes.
                  integrityTurned = engine.checkIntegrity();

                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar, {"miFrame", "miFlipCanvasHorizontal"}));
                  qvtest::waitFor(200);
                  differingFlipped = pixelsDifferingFromMaps(*project);
                  integrityFlipped = engine.checkIntegrity();

                  // The number of history entries, to count how many steps the remap adds.
                  const int32_t stepsBefore = project->getOperationHistory().getCount();
                  EXPECT_TRUE(
                      qvtest::chooseMenuEntry(form.mainMenuBar, {"miColors", "miRemapFrameRangeColors"}));
                  qvtest::waitFor(200);
                  // The remap of pixels and library must make exactly one step.
                  remapSteps = project->getOperationHistory().getCount() - stepsBefore;
                  differingRemapped = pixelsDifferingFromMaps(*project);
                  QWidget* box = form.getProjects().getWorkView()->getPaintBox();
                  // Three Ctrl+Z take back the remap, the flip and the rotation, in that order;
                  // focus is set each time so the shortcut reaches the canvas.
                  for (int i = 0; i < 3; ++i) {
                      box->setFocus();
                      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                      qvtest::waitFor(200);
                  }
                  // Maps, library and pixels must all equal the start.
                  undoneToStart = tileProjectShotOf(*project) == FWritten;
                  pixelsBack = tileProjectPixels(*project) == pixelsBefore;

              }),
              0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(turnedWidth, 4);
    EXPECT_EQ(turnedHeight, 6);
    EXPECT_EQ(differingTurned, 0);
    EXPECT_EQ(integrityTurned, "");
    EXPECT_EQ(differingFlipped, 0);
    EXPECT_EQ(integrityFlipped, "");
    EXPECT_TRUE(undoneToStart);
    EXPECT_TRUE(pixelsBack);
    EXPECT_EQ(remapSteps, 1);
    EXPECT_EQ(differingRemapped, 0);
}

// The opened tile-map project on a real X display (scripts/screenshots.sh),
// with its tile grid: the picture goes to QV_SCREENSHOT_DIR as
// "mainwindow-tilemap-project.png".
class TScreenshotTileMapProject : public TTileMapProjectInTheProgram {};

TEST_F(TScreenshotTileMapProject, anOpenedTileMapProjectShowsItsTiles) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                     << ")";
    bool shown = false;
    const std::string file = (FFolder / "level.qvp").string();
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1100, 700);
                  writeTileProject(file);
                  if (HasFatalFailure()) return;
                  shown = openThroughMenu(form, file) != nullptr;
                  qvtest::waitFor(500);
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  screen.save(QDir(folder).filePath("mainwindow-tilemap-project.png"));
              }),
              0);
    EXPECT_TRUE(shown);
}

// TileMapping > Show Tile Numbers on an opened tile-map project: "All"
// writes the cells' numbers over the canvas (only label colours and their
// black outline change), and "None" takes them away again.
QImage tileNumbersCanvasOf(TDrawingAreaFrame* view) {
    // Waits 150 ms for the repaint, grabs only the paint box and converts to RGB32 so all three
    // images compare in one format.
    qvtest::waitFor(150);
    return view->getPaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool isTileLabelPixel(QRgb pixel) {
    // Four label colours and the black outline.
    const QRgb colours[] = {qRgb(150, 150, 150), qRgb(255, 0, 0), qRgb(255, 0, 255), qRgb(255, 200, 15),
                            qRgb(0, 0, 0)};
    for (QRgb colour : colours)
        if (qRed(pixel) == qRed(colour) && qGreen(pixel) == qGreen(colour) && qBlue(pixel) == qBlue(colour))
            return true;
    return false;
}

TEST_F(TTileMapProjectInTheProgram, showTileNumbersFromTheMenuLabelsTheCellsAndNoneRemovesThem) {
    const std::string file = (FFolder / "level.qvp").string();
    bool opened = false;
    QImage plain;
    QImage labelled;
    QImage cleared;
    TTileIndexDisplayMode shownMode = TTileIndexDisplayMode::tidmNone;
    TTileIndexDisplayMode clearedMode = TTileIndexDisplayMode::tidmAll;
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1100, 700);
                  writeTileProject(file);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr) return;
                  opened = true;
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  if (view == nullptr) return;
                  // Large enough for the labels to fit the 16-pixel cells.
                  view->setZoomFactorAndCenter(3.0f, project->getSizeAsRectangle().getCenter());
                  // The canvas before any labels, the reference for both later images.
                  plain = tileNumbersCanvasOf(view);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miTileMapping", "miShowTileNumbers", "miShowAllTileNumbers"}));
                  // The engine's display mode must follow the menu choice.
                  shownMode = project->getTileMapEngine()->getShowTileIndexesOnCanvas();
                  labelled = tileNumbersCanvasOf(view);
                  EXPECT_TRUE(qvtest::chooseMenuEntry(form.mainMenuBar,
                                                      {"miTileMapping", "miShowTileNumbers", "miShowNoTileNumbers"}));
                  clearedMode = project->getTileMapEngine()->getShowTileIndexesOnCanvas();
                  cleared = tileNumbersCanvasOf(view);
              }),
              0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shownMode, TTileIndexDisplayMode::tidmAll);
    EXPECT_EQ(clearedMode, TTileIndexDisplayMode::tidmNone);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(labelled.size(), plain.size());
    // changed counts every differing pixel, coloured the non-black label pixels, foreign those in
    // no label colour.
    int64_t changed = 0;
    int64_t coloured = 0;
    int64_t foreign = 0;
    for (int32_t y = 0; y < plain.height(); ++y)
        for (int32_t x = 0; x < plain.width(); ++x) {
            const QRgb after = labelled.pixel(x, y);
            // Only changed pixels are judged.
            if (after == plain.pixel(x, y)) continue;
            ++changed;
            if (!isTileLabelPixel(after)) ++foreign;
            else if (qRed(after) + qGreen(after) + qBlue(after) != 0) ++coloured;
        }
    EXPECT_GT(changed, 0) << "no labels drawn";
    EXPECT_GT(coloured, 0) << "labels without their colour";
    EXPECT_EQ(foreign, 0) << "pixels other than labels changed";
    // With QV_TILE_NUMBERS_DEBUG set, all three canvases are saved for inspection.
    if (qEnvironmentVariableIsSet("QV_TILE_NUMBERS_DEBUG")) {
        plain.save("/tmp/htl-plain.png");
        labelled.save("/tmp/htl-labelled.png");
        cleared.save("/tmp/htl-cleared.png");
    }
    // Exact equality with the plain canvas: not a pixel of any label may remain.
    EXPECT_EQ(cleared, plain) << "None leaves labels behind";
}

// The labels on a real X display (scripts/screenshots.sh): the canvas goes
// to QV_SCREENSHOT_DIR as "mainwindow-tile-numbers.png".
class TScreenshotTileNumbers : public TTileMapProjectInTheProgram {};

TEST_F(TScreenshotTileNumbers, allTileNumbersOnAnOpenedLevel) {
    // Skipped on any platform but xcb, because the picture needs a real screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (platform " << QGuiApplication::platformName().toStdString()
                     << ")";
    bool shown = false;
    const std::string file = (FFolder / "level.qvp").string();
    EXPECT_EQ(runWithPicture([&](TMainForm& form) {
                  form.resize(1100, 700);
                  writeTileProject(file);
                  if (HasFatalFailure()) return;
                  TProject* project = openThroughMenu(form, file);
                  if (project == nullptr) return;
                  if (TDrawingAreaFrame* view = form.getProjects().getWorkView())
                      view->setZoomFactorAndCenter(3.0f, project->getSizeAsRectangle().getCenter());
                  // True only when the menu entry was found and chosen.
                  shown = qvtest::chooseMenuEntry(form.mainMenuBar,
                                                  {"miTileMapping", "miShowTileNumbers", "miShowAllTileNumbers"});
                  qvtest::waitFor(500);
                  // The canvas alone: the tile set window opens over its middle.
                  TDrawingAreaFrame* view = form.getProjects().getWorkView();
                  if (view == nullptr) return;
                  const QImage canvas = view->getPaintBox()->grab().toImage();
                  const QString folder = qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")
                                             ? qEnvironmentVariable("QV_SCREENSHOT_DIR")
                                             : QDir::currentPath();
                  QDir().mkpath(folder);
                  canvas.save(QDir(folder).filePath("mainwindow-tile-numbers.png"));
              }),
              0);
    EXPECT_TRUE(shown);
}

} // namespace tileProjectProgramTest

// The TileMapping menu's commands and the tile and engine settings without
// windows, on projects of the program-wide project manager: turning a
// project into a tile-map project (its refusals in order, the canvas grown
// to whole tiles, maps that show exactly the pixels, a failure that leaves
// the project as it was) and back, the engine settings, the edit-mode
// controls and the tile-number display switch.

#include "mainwindow/apTileMappingCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/laLanguageManagement.h"
#include "document/history/hiOperationHistory.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/apPatternDrawProcessor.h"
#include "document/project/apStereoDrawProcessor.h"
#include "document/project/prProject.h"
#include "events/apAppEventQueue.h"
#include "mainwindow/apSelectionCommands.h"
#include "mainwindow/apTileMapEngineSettings.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "projectfile/prProjectManager.h"
#include "support/qvSettingsFolderTest.h"
#include "tilemap/tmTile.h"
#include "tilemap/tmTileLibrary.h"
#include "tilemap/tmTileMap.h"
#include "tilemap/tmTileMapEngine.h"
#include "tilemap/tmTileMapOperationBroker.h"
#include "document/history/hiProcessedOperationUiConnector.h"

using namespace qv;

namespace qvtest_tile_mapping_commands {

// The indexed-colour plane; frames in these tests are numbered from 1, so 1 is the first frame and
// 2 the second.
constexpr TFrameContainerType kTmcColour = TFrameContainerType::fctIndexedColor;

// Collects the text of every message popup sent through the app event queue, so tests can check
// whether a box would have been shown.
class TTmcMessageLog : public TAppEventHandler {
public:
    explicit TTmcMessageLog(std::vector<std::string>& boxes) : FBoxes(boxes) {}
    bool canProcess(const TAppEvent& event) override {
        return dynamic_cast<const TMessagePopupEvent*>(&event) != nullptr;
    }
    // The `static_cast` depends on `canProcess` having accepted only `TMessagePopupEvent`s.
    void process(TAppEvent& event) override { FBoxes.push_back(static_cast<TMessagePopupEvent&>(event).getText()); }

private:
    // Refers to the fixture's `FBoxes`; `TearDown` frees the queue, and with it this handler,
    // while the fixture and the vector still exist.
    std::vector<std::string>& FBoxes;
};

class TTileMappingCommandsTest : public qvtest::TSettingsFolderTest {
protected:
    // Order matters: the settings folder comes first, then the event queue with its log handler,
    // then the project manager, so the projects created later can post messages.
    void SetUp() override {
        TSettingsFolderTest::SetUp();
        createAppEventQueue();
        getAppEventQueue()->addHandler(std::make_unique<TTmcMessageLog>(FBoxes));
        createProjectManager();
    }
    void TearDown() override {
        // The current project is cleared before the manager frees its projects, so nothing is left
        // pointing at a deleted project; teardown then runs in reverse order of `SetUp`.
        setCurrentProject(nullptr);
        freeProjectManager();
        freeAppEventQueue();
        TSettingsFolderTest::TearDown();
    }

    TProject* makeProject(int32_t width, int32_t height, bool alpha = false) {
        // One frame, no saved file; the project also becomes the current one, since the commands
        // act on the current project.
        TProject* project = getProjectManager()->createNewProject(width, height, 1, alpha, false);
        EXPECT_NE(project, nullptr);
        if (project != nullptr) setCurrentProject(project);
        return project;
    }
    static TFrame& colourFrame(TProject& project) {
        // The colour frame of frame 1 of the active layer, the plane the conversion and the map
        // checks read.
        return *project.getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(kTmcColour, 1);
    }
    // Pixels drawn from a few colours in blocks of four, so that tiles repeat.
    static void paintBlocks(TProject& project, uint32_t seed) {
        // Fixed seeds make the picture repeatable. For example, pixel (5, 9) gets 1 + ((1 + 2 * 3
        // + r) % 5) with r either 0 or 1, which is 3 or 4. Values stay between 1 and 5.
        std::mt19937 random(seed);
        TFrame& frame = colourFrame(project);
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                frame.setPixel(x, y, uint8_t(1 + ((x / 4 + y / 4 * 3 + int32_t(random() % 2)) % 5)));
        project.backupActiveFrameData();
    }
    // Row-major order, byte y * width + x, matching the lookup into `before` in the conversion
    // test.
    static std::vector<uint8_t> pixelsOf(TProject& project) {
        const TFrame& frame = colourFrame(project);
        std::vector<uint8_t> bytes;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x)
                bytes.push_back(frame.getPixel(x, y));
        return bytes;
    }
    // Pixels that differ from what the maps show, read tile by tile from the
    // library (a cell beyond the library shows tile 0; mirrored cells read
    // their tile mirrored).
    static int64_t pixelsDifferingFromMaps(TProject& project) {
        TTileMapEngine& engine = *project.getTileMapEngine();
        ITileLibrary& library = engine.getTileLibrary();
        const int32_t tw = engine.getTileWidth();
        const int32_t th = engine.getTileHeight();
        const TFrame& frame = colourFrame(project);
        const TTileMap& map = *engine.getTileMap(project.getActiveLayerId(), 1);
        int64_t differing = 0;
        for (int32_t y = 0; y < frame.getHeight(); ++y)
            for (int32_t x = 0; x < frame.getWidth(); ++x) {
                // The cell covering pixel (x, y) is found by dividing by the tile size; with
                // 16-pixel tiles, pixel (18, 5) lies in cell (1, 0).
                const TTileReference cell = *map.getTile(x / tw, y / th);
                const int32_t index = cell.tileIndex < library.getTileCount() ? cell.tileIndex : 0;
                // With mirroring, column u reads tw - 1 - u. For pixel x = 18 and tw = 16, the
                // unmirrored column is 2 and the mirrored column is 13.
                const int32_t u = cell.orientation.mirrorX ? tw - 1 - x % tw : x % tw;
                const int32_t v = cell.orientation.mirrorY ? th - 1 - y % th : y % th;
                if (library.getTile(index)->getColorFrame().getPixel(u, v) != frame.getPixel(x, y)) ++differing;
            }
        return differing;
    }
    // Paints with seed 7 and converts with square tiles and tile 0 colour 0; a conversion error
    // fails the test, but the project is still returned.
    TProject* makeTileMapProject(int32_t width, int32_t height, int32_t tile = 16) {
        TProject* project = makeProject(width, height);
        if (project == nullptr) return nullptr;
        paintBlocks(*project, 7);
        TTileMapEngineSettingsValues values;
        values.tileWidth = tile;
        values.tileHeight = tile;
        values.tile0Color = 0;
        bool resized = false;
        EXPECT_EQ(convertIntoTileMapProject(*project, values, resized), "");
        return project;
    }

    std::vector<std::string> FBoxes;
};

TEST_F(TTileMappingCommandsTest, turningIntoTileMapsIsRefusedInTheOrderOfItsChecks) {
    // Each case sets the condition under test together with the one checked after it, so the
    // message shows which check comes first: with both pattern and stereo on, the pattern message
    // must win.
    struct TCase {
        const char* name;
        bool pattern;
        bool stereo;
        bool layersApart;
        bool framePaletteApart;
        const char* expected;
    };
    const TCase cases[] = {
        {"pattern and stereo", true, true, false, false,
         "STRING_CONST.general.error.disablePatternDrawingBeforeUsingThisFunction"},
        {"stereo and palettes", false, true, true, false,
         "STRING_CONST.general.error.disableStereoDrawingBeforeUsingThisFunction"},
        {"layers with palettes of their own", false, false, true, false,
         "STRING_CONST.tileMapping.error.singleColorPaletteRequires"},
        {"a frame with another palette", false, false, false, true,
         "STRING_CONST.tileMapping.error.singleColorPaletteRequires"},
        {"nothing in the way", false, false, false, false, nullptr},
    };
    // The program installs the stereo and pattern processors every project
    // owns at start.
    const TProjectPartFactories saved = getProjectPartFactories();
    // Projects created after this get the stereo and pattern parts; `TRestore` puts the saved
    // factories back when the scope ends, even when an `ASSERT` returns early.
    registerStereoDrawProjectPart();
    registerPatternDrawProjectPart();
    struct TRestore {
        TProjectPartFactories factories;
        ~TRestore() { setProjectPartFactories(factories); }
    } restore{saved};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two frames, so the last case can give frame 2 a palette different from frame 1.
        TProject* project = getProjectManager()->createNewProject(32, 32, 2, false, false);
        ASSERT_NE(project, nullptr);
        setCurrentProject(project);
        if (c.pattern) {
            ASSERT_EQ(setPatternDrawing(*project, true), "");
        }
        if (c.stereo) setProjectStereoDrawMode(*project, TStereoDrawMode::tdmCopy);
        if (c.layersApart) project->getLayerStack().setLayerColorPalettesEqual(false);
        if (c.framePaletteApart) {
            TFrame& second = *project->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(
                kTmcColour, 2);
            // The palette is copied, entry 5 changed, and the copy stored back, making frame 2's
            // palette differ from frame 1's.
            TRGBTable8 table = *second.getRgbTablePtr();
            table[5] = TRGBTableEntry{1, 2, 3, 0};
            second.setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        }
        // A null expected text means the conversion is allowed, which is an empty message.
        EXPECT_EQ(checkTurnIntoTileMapProject(*project), c.expected ? getText(c.expected) : std::string());
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

TEST_F(TTileMappingCommandsTest, conversionGrowsTheCanvasToWholeTilesAndMapsShowThePixels) {
    struct TCase {
        int32_t width, height, tile;
        int32_t expectedWidth, expectedHeight;
    };
    // The canvas grows to the next multiple of the tile size. 100 x 50 with 16-pixel tiles needs 7
    // x 4 tiles, giving 112 x 64. 33 x 8 with 4-pixel tiles needs 9 x 2 tiles, giving 36 x 8. 96 x
    // 48 already fits, so nothing is resized.
    const TCase cases[] = {{100, 50, 16, 112, 64}, {96, 48, 16, 96, 48}, {33, 8, 4, 36, 8}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TProject* project = makeProject(c.width, c.height);
        ASSERT_NE(project, nullptr);
        paintBlocks(*project, uint32_t(c.width));
        // Transparent colour and tile 0 colour are both 9, so the pixels added by the enlargement
        // are expected to be 9.
        project->setTransparentColorIndex(9);
        const std::vector<uint8_t> before = pixelsOf(*project);
        TTileMapEngineSettingsValues values;
        values.tileWidth = c.tile;
        values.tileHeight = c.tile;
        values.tile0Color = 9;
        bool resized = false;
        ASSERT_EQ(convertIntoTileMapProject(*project, values, resized), "");
        // `resized` is set only when either dimension changed.
        EXPECT_EQ(resized, c.expectedWidth != c.width || c.expectedHeight != c.height);
        ASSERT_TRUE(project->isTileMappingEnabled());
        EXPECT_EQ(project->getWidth(), c.expectedWidth);
        EXPECT_EQ(project->getHeight(), c.expectedHeight);
        // The old pixels stay at the top left, the new ones are transparent.
        const TFrame& frame = colourFrame(*project);
        int64_t wrong = 0;
        for (int32_t y = 0; y < c.expectedHeight; ++y)
            for (int32_t x = 0; x < c.expectedWidth; ++x) {
                const uint8_t expected =
                    x < c.width && y < c.height ? before[size_t(y) * size_t(c.width) + size_t(x)] : uint8_t(9);
                if (frame.getPixel(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(pixelsDifferingFromMaps(*project), 0);
        EXPECT_EQ(project->getTileMapEngine()->getTileLibrary().getBackgroundColor(), 9);
        // No way back through undo (only the history's base entry is left),
        // but the project is changed.
        EXPECT_LE(project->getOperationHistory().getCount(), 1);
        EXPECT_TRUE(project->getUnsavedChanges());
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

// The block number is stored in the top row of each block, low byte in the first pixel and high
// byte in the second, so every block differs. For (x, y) = (8, 8), block = 2 * 129 + 2 = 260, and
// that pixel gets 260 & 255 = 4, while pixel (9, 8) gets 260 >> 8 = 1.
TEST_F(TTileMappingCommandsTest, aConversionThatFailsLeavesTheProjectAsItWas) {
    // 129 x 128 cells of 4 x 4 pixels, every block different: more blocks
    // than the library holds. The canvas is two pixels short of whole tiles,
    // so the enlargement must be taken back too.
    TProject* project = makeProject(514, 512);
    ASSERT_NE(project, nullptr);
    TFrame& frame = colourFrame(*project);
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 514; ++x) {
            const int32_t block = (y / 4) * 129 + x / 4;
            const int32_t u = x % 4;
            frame.setPixel(x, y, uint8_t(u == 0 && y % 4 == 0 ? block & 255 : u == 1 && y % 4 == 0 ? block >> 8 : 3));
        }
    project->backupActiveFrameData();
    // The flag is cleared; the expectations below do not check it.
    project->setUnsavedChanges(false);
    const std::vector<uint8_t> before = pixelsOf(*project);
    // Snapshots of the history length, background mode and transparent index, to show the failed
    // conversion restores each of them.
    const int32_t steps = project->getOperationHistory().getCount();
    const TLayerBackgroundMode mode = project->getLayerStack().backGroundMode;
    const int32_t transparent = project->getTransparentColorIndex();
    TTileMapEngineSettingsValues values;
    values.tileWidth = 4;
    values.tileHeight = 4;
    values.tile0Color = 3;
    // Starts true so the test proves that a failure sets it back to false.
    bool resized = true;
    const std::string error = convertIntoTileMapProject(*project, values, resized);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(resized);
    EXPECT_FALSE(project->isTileMappingEnabled());
    EXPECT_EQ(project->getWidth(), 514);
    EXPECT_EQ(pixelsOf(*project), before);
    EXPECT_EQ(project->getOperationHistory().getCount(), steps);
    EXPECT_EQ(project->getLayerStack().backGroundMode, mode);
    EXPECT_EQ(project->getTransparentColorIndex(), transparent);
    // Reported once, by the caller: the engine's own box did not show.
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(TTileMappingCommandsTest, anOpaqueLayerBecomesTransparentWithTheTile0ColourAsBackground) {
    TProject* project = makeProject(32, 32);
    ASSERT_NE(project, nullptr);
    // -1 means no transparent colour, so the layer is opaque before conversion.
    project->setTransparentColorIndex(-1);
    ASSERT_TRUE(project->getLayerStack().hasOpaqueLayer());
    EXPECT_TRUE(isOpaqueLayerMadeTransparentByConversion(*project));
    TTileMapEngineSettingsValues values;
    values.tile0Color = 4;
    bool resized = false;
    // Default tile sizes; only the tile 0 colour is given.
    ASSERT_EQ(convertIntoTileMapProject(*project, values, resized), "");
    EXPECT_EQ(project->getLayerStack().backGroundMode, TLayerBackgroundMode::lbmPaletteIndex);
    EXPECT_EQ(project->getLayerStack().backgroundColorIndex, 4);
    // The tile 0 colour becomes both the background index and the transparent index, which is why
    // no opaque layer remains.
    EXPECT_EQ(project->getTransparentColorIndex(), 4);
    EXPECT_FALSE(project->getLayerStack().hasOpaqueLayer());
}

TEST_F(TTileMappingCommandsTest, theProposedTile0ColourFollowsTransparencyAlphaAndBackground) {
    struct TCase {
        const char* name;
        bool alpha;
        int32_t transparent;
        int32_t background;
        int32_t expected;
    };
    // White sits at 3 and at 200: from the end, 200 is met first.
    const TCase cases[] = {
        {"transparent colour", false, 7, 11, 7},
        {"no transparency, no alpha", false, -1, 11, 11},
        {"no transparency, alpha", true, -1, 11, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TProject* project = makeProject(16, 16, c.alpha);
        ASSERT_NE(project, nullptr);
        TRGBTable8 table{};
        // Entry i is (i / 2, i / 3, 0), never white since i / 2 is at most 127; only entries 3 and
        // 200 are set to white afterwards.
        for (size_t i = 0; i < 256; ++i) table[i] = TRGBTableEntry{uint8_t(i / 2), uint8_t(i / 3), 0, 0};
        table[3] = TRGBTableEntry{255, 255, 255, 0};
        table[200] = TRGBTableEntry{255, 255, 255, 0};
        colourFrame(*project).setPalette(table, TFramePaletteStorageMode::fpsOverrideBackup);
        project->setTransparentColorIndex(c.transparent);
        project->getLayerStack().backgroundColorIndex = c.background;
        // A transparent colour, when set, is proposed; otherwise alpha projects get the last white
        // entry, and other projects get the background index.
        const TTileMapEngineSettingsValues values = getInitialEngineSettings(*project);
        EXPECT_EQ(values.tile0Color, c.expected);
        EXPECT_EQ(values.tileWidth, 16);
        EXPECT_FALSE(values.mirrorX);
        // The warning belongs to alpha projects whose tile 0 colour is not white.
        EXPECT_EQ(isTile0ColorWarningShown(*project, 5), c.alpha);
        EXPECT_FALSE(isTile0ColorWarningShown(*project, 200));
        setCurrentProject(nullptr);
        getProjectManager()->deleteProject(project);
    }
}

TEST_F(TTileMappingCommandsTest, engineSettingsApplyMirroringAndTheTile0Colour) {
    TProject* project = makeTileMapProject(64, 32);
    ASSERT_NE(project, nullptr);
    TTileMapEngine& engine = *project->getTileMapEngine();
    TTileMapEngineSettingsValues values = getInitialEngineSettings(*project);
    EXPECT_EQ(values.tileWidth, 16);
    // Turning mirroring on needs no repair; turning it off again does.
    EXPECT_FALSE(isMirrorRepairNoticeNeeded(engine, true, false));
    values.mirrorX = true;
    values.tile0Color = 6;
    // Cleared so the next check proves that `applyEngineSettings` itself marks the project
    // changed.
    project->setUnsavedChanges(false);
    applyEngineSettings(*project, values);
    EXPECT_TRUE(engine.isAllowMirrorX());
    EXPECT_FALSE(engine.isAllowMirrorY());
    EXPECT_EQ(engine.getTileLibrary().getBackgroundColor(), 6);
    EXPECT_TRUE(project->getUnsavedChanges());
    // With X mirroring now allowed, asking for no mirroring needs a repair; keeping both
    // directions allowed does not.
    EXPECT_TRUE(isMirrorRepairNoticeNeeded(engine, false, false));
    EXPECT_FALSE(isMirrorRepairNoticeNeeded(engine, true, true));
    // The maps are drawn again: pixels and maps agree.
    EXPECT_EQ(pixelsDifferingFromMaps(*project), 0);
}

TEST_F(TTileMappingCommandsTest, tileCodesShowAsFourHexDigits) {
    struct TCase {
        int32_t code;
        const char* text;
    };
    // Codes are clamped to 0..65535 and shown as four uppercase hex digits after `$`; 4660 is
    // 0x1234, and 70000 and -1 clamp to the ends.
    for (const TCase& c : {TCase{0, "$0000"}, TCase{255, "$00FF"}, TCase{4660, "$1234"}, TCase{65535, "$FFFF"},
                           TCase{70000, "$FFFF"}, TCase{-1, "$0000"}})
        EXPECT_EQ(tileCodeHexText(c.code), c.text) << c.code;
    TTile tile(4, 4, false);
    applyTileCode(tile, 65535);
    EXPECT_EQ(tile.getCode(), 65535);
    // `applyTileCode` clamps the same way, so 70000 is stored as 65535.
    applyTileCode(tile, 70000);
    EXPECT_EQ(tile.getCode(), 65535);
}

TEST_F(TTileMappingCommandsTest, placeAndModifyButtonsSetTheUpdateModeAndDuplicateMode) {
    TProject* project = makeTileMapProject(32, 32);
    ASSERT_NE(project, nullptr);
    TTileMapEngine& engine = *project->getTileMapEngine();
    // A freshly converted project starts in modify mode.
    ASSERT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumModifyTiles);
    // Modify mode with duplicate mode on: place clears it.
    engine.setDuplicateModeEnabled(true);
    // Returns true only when the mode actually changed; switching to place clears duplicate mode.
    EXPECT_TRUE(chooseTilePlaceMode(*project));
    EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumPlaceTiles);
    EXPECT_FALSE(engine.getDuplicateModeEnabled());
    // Place again changes nothing.
    setTileDuplicateMode(*project, true);
    // Already in place mode: false is returned, and the duplicate mode set just before is left
    // alone.
    EXPECT_FALSE(chooseTilePlaceMode(*project));
    EXPECT_TRUE(engine.getDuplicateModeEnabled());
    // Modify keeps duplicate mode.
    EXPECT_TRUE(chooseTileModifyMode(*project));
    EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumModifyTiles);
    EXPECT_TRUE(engine.getDuplicateModeEnabled());
    // The key switches between the two.
    toggleTileEditMode(*project);
    EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumPlaceTiles);
    toggleTileEditMode(*project);
    EXPECT_EQ(engine.getUpdateMode(), TTileMapUpdateMode::tmumModifyTiles);
    setNewTilesEditMode(*project, TNewTilesEditMode::ntemReuseMatching);
    setExistingTilesEditMode(*project, TExistingTilesEditMode::etemDuplicateAndModify);
    EXPECT_EQ(engine.getNewTilesEditMode(), TNewTilesEditMode::ntemReuseMatching);
    EXPECT_EQ(engine.getExistingTilesEditMode(), TExistingTilesEditMode::etemDuplicateAndModify);
}

TEST_F(TTileMappingCommandsTest, choosingTheShownTileNumbersAgainShowsNone) {
    TProject* plain = makeProject(16, 16);
    ASSERT_NE(plain, nullptr);
    // A project without tile mapping always gets `tidmNone`.
    EXPECT_EQ(chooseTileNumberDisplay(*plain, TTileIndexDisplayMode::tidmAll), TTileIndexDisplayMode::tidmNone);
    TProject* project = makeTileMapProject(32, 32);
    ASSERT_NE(project, nullptr);
    TTileMapEngine& engine = *project->getTileMapEngine();
    // Choosing the mode already shown switches the display off, while choosing a different mode
    // selects it.
    EXPECT_EQ(chooseTileNumberDisplay(*project, TTileIndexDisplayMode::tidmAll), TTileIndexDisplayMode::tidmAll);
    EXPECT_EQ(chooseTileNumberDisplay(*project, TTileIndexDisplayMode::tidmAll), TTileIndexDisplayMode::tidmNone);
    EXPECT_EQ(chooseTileNumberDisplay(*project, TTileIndexDisplayMode::tidmBrush),
              TTileIndexDisplayMode::tidmBrush);
    EXPECT_EQ(chooseTileNumberDisplay(*project, TTileIndexDisplayMode::tidmDuplicates),
              TTileIndexDisplayMode::tidmDuplicates);
    EXPECT_EQ(chooseTileNumberDisplay(*project, TTileIndexDisplayMode::tidmNone),
              TTileIndexDisplayMode::tidmNone);
    EXPECT_EQ(engine.getShowTileIndexesOnCanvas(), TTileIndexDisplayMode::tidmNone);
}

TEST_F(TTileMappingCommandsTest, menuStateAndGuardFollowTheEngine) {
    // Takes a null project and reports no tile mapping.
    EXPECT_FALSE(getTileMappingMenuState(nullptr).tileMapping);
    TProject* plain = makeProject(16, 16);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(getTileMappingMenuState(plain).tileMapping);
    // A project without tile mapping passes the guard.
    EXPECT_EQ(checkTileMappingGuard(*plain, true, true), "");
    TProject* project = makeTileMapProject(32, 32);
    ASSERT_NE(project, nullptr);
    TTileMapEngine& engine = *project->getTileMapEngine();
    engine.setShowTileIndexesOnCanvas(TTileIndexDisplayMode::tidmDuplicates);
    TTileMappingMenuState state = getTileMappingMenuState(project);
    EXPECT_TRUE(state.tileMapping);
    EXPECT_FALSE(state.loadDependentEnabled);
    EXPECT_TRUE(state.syncMode);
    EXPECT_EQ(state.shownTileNumbers, TTileIndexDisplayMode::tidmDuplicates);
    EXPECT_EQ(checkTileMappingGuard(*project, true, true), "");
    engine.setSyncModeEnabled(false);
    EXPECT_FALSE(getTileMappingMenuState(project).syncMode);
    // With sync mode off, the guard refuses when its third argument is true and passes when it is
    // false.
    EXPECT_EQ(checkTileMappingGuard(*project, true, true), getText("STRING_CONST.tileMapping.error.syncModeRequired"));
    EXPECT_EQ(checkTileMappingGuard(*project, true, false), "");
}

TEST_F(TTileMappingCommandsTest, turningBackAsksFirstAndRemovesTheEngine) {
    TProject* project = makeTileMapProject(32, 32);
    ASSERT_NE(project, nullptr);
    const std::vector<uint8_t> pixels = pixelsOf(*project);
    project->setUnsavedChanges(false);
    std::vector<std::string> questions;
    bool turnedBack = true;
    // No: nothing changes.
    EXPECT_EQ(turnIntoNormalProject(
                  *project,
                  [&questions](const std::string& question) {
                      questions.push_back(question);
                      return false;
                  },
                  turnedBack),
              "");
    EXPECT_FALSE(turnedBack);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], getText("STRING_CONST.tileMapping.confirmation.turnIntoNormalProject"));
    EXPECT_TRUE(project->isTileMappingEnabled());
    EXPECT_FALSE(project->getUnsavedChanges());
    // Yes: every project of the group loses its engine and is changed; the
    // pixels stay and there is no undo step.
    EXPECT_EQ(turnIntoNormalProject(*project, [](const std::string&) { return true; }, turnedBack), "");
    EXPECT_TRUE(turnedBack);
    EXPECT_FALSE(project->isTileMappingEnabled());
    EXPECT_EQ(project->getTileMapEngine(), nullptr);
    EXPECT_TRUE(project->getUnsavedChanges());
    EXPECT_LE(project->getOperationHistory().getCount(), 1);
    EXPECT_EQ(pixelsOf(*project), pixels);
    // A project without tile mapping: nothing asked, nothing done.
    questions.clear();
    // No engine left: the asker is never called and `turnedBack` is false.
    EXPECT_EQ(turnIntoNormalProject(
                  *project,
                  [&questions](const std::string& question) {
                      questions.push_back(question);
                      return true;
                  },
                  turnedBack),
              "");
    EXPECT_FALSE(turnedBack);
    EXPECT_TRUE(questions.empty());
}


// The library clean-up: refused without sync mode (nothing changes); an
// unused tile added to the library is removed as one undo step, the pixels
// and the maps stay as they were, and the undo brings the tile back.
class TTileLibraryCleanUpTest : public TTileMappingCommandsTest {
protected:
    void SetUp() override {
        TTileMappingCommandsTest::SetUp();
        // The broker is created after the project manager and freed before it, since it is given
        // the manager.
        qv::createTileMapOperationBroker(getProjectManager());
    }
    void TearDown() override {
        qv::freeTileMapOperationBroker();
        TTileMappingCommandsTest::TearDown();
    }
};

TEST_F(TTileLibraryCleanUpTest, unusedTilesAreRemovedAsOneUndoStep) {
    TProject* project = makeTileMapProject(64, 32);
    ASSERT_NE(project, nullptr);
    TTileMapEngine& engine = *project->getTileMapEngine();
    qv::ITileLibrary& library = engine.getTileLibrary();
    const int32_t used = library.getTileCount();
    // A tile no cell shows.
    TFrame spare;
    ASSERT_TRUE(spare.resize(16, 16));
    spare.fill(200);
    ASSERT_TRUE(library.addTile(spare, nullptr, qv::TPoint{0, 0}));
    ASSERT_EQ(library.getTileCount(), used + 1);
    const std::vector<uint8_t> pixels = pixelsOf(*project);
    const qv::TTileOptimizationSet unused{qv::TTileOptimization::toRemoveUnusedTiles};

    engine.setSyncModeEnabled(false);
    bool changed = true;
    // Refused without sync mode: the error is the sync message, `changed` is false and the spare
    // tile stays.
    EXPECT_EQ(cleanUpTileLibrary(*project, unused, changed),
              getText("STRING_CONST.tileMapping.error.syncModeRequired"));
    EXPECT_FALSE(changed);
    EXPECT_EQ(library.getTileCount(), used + 1);
    engine.setSyncModeEnabled(true);

    const int32_t steps = project->getOperationHistory().getCount();
    EXPECT_EQ(cleanUpTileLibrary(*project, unused, changed), "");
    EXPECT_TRUE(changed);
    EXPECT_EQ(library.getTileCount(), used);
    // Exactly one history step is added for the removal.
    EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);
    EXPECT_EQ(pixelsOf(*project), pixels);
    EXPECT_EQ(pixelsDifferingFromMaps(*project), 0);
    EXPECT_TRUE(project->getUnsavedChanges());

    // Nothing left to remove: no further step.
    EXPECT_EQ(cleanUpTileLibrary(*project, unused, changed), "");
    EXPECT_EQ(project->getOperationHistory().getCount(), steps + 1);

    // The connector is passed to the history's undo for this project.
    qv::TProcessedOperationUiConnector connector(project);
    ASSERT_TRUE(project->getOperationHistory().undo(&connector));
    // Undo brings the spare tile back and leaves the pixels unchanged.
    EXPECT_EQ(library.getTileCount(), used + 1);
    EXPECT_EQ(pixelsOf(*project), pixels);
}

} // namespace qvtest_tile_mapping_commands

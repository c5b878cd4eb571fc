// New projects without a window: the new-project dialog's remembered values,
// size check, preset order and palette grid, and the projects made from the
// brush and from the clipboard.

#include "mainwindow/apNewProjectCommands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "appframe/apSharedGlobalUIValues.h"
#include "appframe/apSystemPresets.h"
#include "appframe/laLanguageManagement.h"
#include "core/apFileUtils.h"
#include "document/layers/laProjectLayer.h"
#include "document/layers/laProjectLayerStack.h"
#include "document/project/prProject.h"
#include "document/project/prProjectSettings.h"
#include "document/project/prUnnamedProjectCounter.h"
#include "document/selection/apFrameClipboard.h"
#include "document/selection/apSystemClipboard.h"
#include "events/apAppEventQueue.h"
#include "pixeldata/apFrame.h"
#include "pixeldata/apFramePlanes.h"
#include "platform/apSettingsStore.h"
#include "projectfile/apProjectConfigurations.h"
#include "projectfile/prProjectManager.h"
#include "support/qvClipboardPictures.h"
#include "support/qvPresetsFolderTest.h"
#include "support/qvTestFixtures.h"
#include "tools/framework/apBitmapBrush.h"

namespace newProjectCommandsTest {

namespace fs = std::filesystem;
using qv::TCreateProjectValues;
using qv::TNewProjectCommands;
using qv::TProjectPreset;

// Exercises the new-project dialog's value handling (TCreateProjectValues) and the project-making
// commands (TNewProjectCommands) through a fixture built on the presets-folder test base, which
// also owns a project manager and a seeded random generator. Dialog values go through a
// TRegistryIniFile opened at getRegistryKey(), and each test that reads stored values first calls
// TSettingsStore::resetGlobal() so the read comes through a new store. A second fixture adds a
// frame clipboard over a fake system clipboard, so pictures of another program can be put there
// without a real desktop. Random rounds use a fixed seed, so every run draws the same values.
constexpr auto kColour = qv::TFrameContainerType::fctIndexedColor;
constexpr auto kAlpha = qv::TFrameContainerType::fctAlpha;

// Base fixture: the event queue is made after the base SetUp and freed before the base TearDown,
// so it lives for the whole of each test.
class TNewProjectTest : public qvtest::TPresetsFolderTest {
protected:
    void SetUp() override {
        TPresetsFolderTest::SetUp();
        qv::createAppEventQueue();
    }
    // Projects in the manager are cleared before the queue is freed, the reverse of SetUp's order.
    void TearDown() override {
        FManager.clear();
        qv::freeAppEventQueue();
        TPresetsFolderTest::TearDown();
    }

    // Expected name of an unnamed project, the translated text, a space, then the number;
    // untitled(3) gives that text followed by " 3".
    std::string untitled(int32_t number) const {
        return qv::getText("STRING_CONST.UNTITLED") + " " + std::to_string(number);
    }

    // Collects every project a test makes; TearDown empties it so counts start at zero in the next
    // test.
    qv::TProjectManager FManager;
    // A fixed seed makes the random rounds and pixel values the same in every run.
    std::mt19937 FRandom{4911};
};

// What the dialog shows on its first use, whatever the preset held before.
TEST_F(TNewProjectTest, aFirstUseRemembersNothingAndGivesTheDefaults) {
    // Nothing has been stored under the key yet in this test, so readPresetId returns the default
    // preset's id.
    const qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    EXPECT_EQ(TCreateProjectValues::readPresetId(ini), "preset_default_1");
    // The preset is filled with non-default values first, so the checks show that load overwrote
    // them rather than leaving them.
    TProjectPreset preset;
    preset.canvasWidth = 900;
    preset.frameCount = 7;
    preset.tileWidth = 8;
    preset.transparencyPresetMode = qv::TTransparencyPresetMode::tpmAlpha;
    preset.backgroundPresetMode = qv::TBackgroundPresetMode::bpmWhite;
    preset.pixelSize = qv::TPoint{3, 2};
    TCreateProjectValues::load(ini, preset);
    EXPECT_EQ(preset.projectType, qv::TProjectType::ptUnspecified);
    EXPECT_EQ(preset.canvasWidth, 64);
    EXPECT_EQ(preset.canvasHeight, 64);
    EXPECT_EQ(preset.frameCount, 1);
    EXPECT_EQ(preset.tileWidth, 16);
    EXPECT_EQ(preset.tileHeight, 16);
    EXPECT_EQ(preset.transparencyPresetMode, qv::TTransparencyPresetMode::tpmGivenIndex);
    EXPECT_EQ(preset.transparencyColorIndex, 0);
    EXPECT_EQ(preset.backgroundPresetMode, qv::TBackgroundPresetMode::bpmNoBackground);
    EXPECT_TRUE(preset.channelBitDepthSettings.isDefault());
    EXPECT_FALSE(preset.channelBitDepthDefined);
    EXPECT_TRUE(preset.paletteFile.empty());
    // What the remembered values do not cover stays as the preset had it.
    EXPECT_EQ(preset.pixelSize.x, 3);
    EXPECT_EQ(preset.pixelSize.y, 2);
}

// Every remembered value comes back as it was stored, over any preset.
TEST_F(TNewProjectTest, storedValuesComeBackOverAnyPreset) {
    // Forty rounds; each stores a random set of values and reads them back through a new store.
    for (int round = 0; round < 40; ++round) {
        // Both bounds are inclusive, and every pick draws from the fixture's shared generator, so
        // rounds differ from one another.
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); };
        TProjectPreset stored;
        // Values 0 to 2 cover the three project types used across these tests.
        stored.projectType = qv::TProjectType(pick(0, 2));
        stored.canvasWidth = pick(1, 32768);
        stored.canvasHeight = pick(1, 32768);
        stored.frameCount = pick(1, 9999);
        stored.tileWidth = pick(4, 256);
        stored.tileHeight = pick(4, 256);
        stored.tileMirrorX = pick(0, 1) == 1;
        stored.tileMirrorY = pick(0, 1) == 1;
        // Half the rounds store an empty folder, the value that stands for the user's palettes
        // folder.
        stored.paletteFolder = pick(0, 1) ? "" : "/pal/folder " + std::to_string(round);
        stored.paletteFile = "p" + std::to_string(pick(0, 999)) + ".pal";
        stored.channelBitDepthSettings = {pick(1, 8), pick(1, 8), pick(1, 8), pick(1, 8)};
        // Only modes 1 to 3 are drawn; the checks below expect each of them to come back
        // unchanged.
        stored.transparencyPresetMode = qv::TTransparencyPresetMode(pick(1, 3));
        stored.transparencyColorIndex = pick(0, 255);
        // Mode 2 is left out because load turns it into bpmNoBackground, as the range test below
        // shows; 0 is not drawn either.
        const int background[] = {1, 3, 4, 5, 6};
        stored.backgroundPresetMode = qv::TBackgroundPresetMode(background[pick(0, 4)]);
        stored.backgroundColorIndex = pick(0, 255);
        stored.backgroundColor = uint32_t(pick(0, 0xFFFFFF));
        // Half the rounds pass an empty id, which must leave the earlier stored id in place.
        const std::string id = pick(0, 1) ? "" : "{ID-" + std::to_string(round) + "}";
        {
            // The writer lives in its own scope, so it is gone before the global store is reset;
            // store returns an empty string on success.
            qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
            ASSERT_EQ(TCreateProjectValues::store(ini, stored, id), "");
        }
        // Resetting the global store means the following read starts from a new store rather than
        // the one that was just written through.
        qv::TSettingsStore::resetGlobal();
        const qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
        TProjectPreset read;
        TCreateProjectValues::load(ini, read);
        SCOPED_TRACE(round);
        EXPECT_EQ(read.projectType, stored.projectType);
        EXPECT_EQ(read.canvasWidth, stored.canvasWidth);
        EXPECT_EQ(read.canvasHeight, stored.canvasHeight);
        EXPECT_EQ(read.frameCount, stored.frameCount);
        EXPECT_EQ(read.tileWidth, stored.tileWidth);
        EXPECT_EQ(read.tileHeight, stored.tileHeight);
        EXPECT_EQ(read.tileMirrorX, stored.tileMirrorX);
        EXPECT_EQ(read.tileMirrorY, stored.tileMirrorY);
        EXPECT_EQ(read.paletteFolder, stored.paletteFolder);
        EXPECT_EQ(read.paletteFile, stored.paletteFile);
        EXPECT_TRUE(read.channelBitDepthSettings.equals(stored.channelBitDepthSettings));
        // The defined flag is not compared directly: load derives it, so it must be true exactly
        // when the stored bit depths are not the default ones.
        EXPECT_EQ(read.channelBitDepthDefined, !stored.channelBitDepthSettings.isDefault());
        EXPECT_EQ(read.transparencyPresetMode, stored.transparencyPresetMode);
        EXPECT_EQ(read.transparencyColorIndex, stored.transparencyColorIndex);
        EXPECT_EQ(read.backgroundPresetMode, stored.backgroundPresetMode);
        EXPECT_EQ(read.backgroundColorIndex, stored.backgroundColorIndex);
        EXPECT_EQ(read.backgroundColor, stored.backgroundColor);
        // The preset id is written only when one was chosen.
        static std::string lastId = "preset_default_1";
        if (!id.empty()) lastId = id;
        EXPECT_EQ(TCreateProjectValues::readPresetId(ini), lastId);
    }
}

// The dialog's values as a user of an earlier version has them in the
// settings file.
TEST_F(TNewProjectTest, theStoredSettingsFileGivesItsRememberedValues) {
    // The fixture file is copied to where the settings store looks for its file under the test's
    // config folder.
    fs::create_directories(FConfigFolder / "Brantel" / "Quillavine 8");
    fs::copy_file(qvtest::fixtureFile("settings/new-project-dialog.ini"),
                  FConfigFolder / "Brantel" / "Quillavine 8" / "settings.ini",
                  fs::copy_options::overwrite_existing);
    // Reset so the store reads the copied file instead of any state held from before.
    qv::TSettingsStore::resetGlobal();
    const qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    EXPECT_EQ(TCreateProjectValues::readPresetId(ini), "preset_default_2");
    TProjectPreset preset;
    TCreateProjectValues::load(ini, preset);
    EXPECT_EQ(preset.projectType, qv::TProjectType::ptTileMap);
    EXPECT_EQ(preset.canvasWidth, 120);
    EXPECT_EQ(preset.canvasHeight, 90);
    EXPECT_EQ(preset.frameCount, 12);
    EXPECT_EQ(preset.tileWidth, 8);
    EXPECT_EQ(preset.tileHeight, 16);
    EXPECT_TRUE(preset.tileMirrorX);
    EXPECT_FALSE(preset.tileMirrorY);
    EXPECT_EQ(preset.paletteFile, "warm.pal");
    EXPECT_EQ(preset.paletteFolder, "");
    // Bit depths 5, 6, 5, 4 are not the default, so the defined flag below must be set.
    EXPECT_TRUE(preset.channelBitDepthSettings.equals(qv::TChannelBitDepthSettings{5, 6, 5, 4}));
    EXPECT_TRUE(preset.channelBitDepthDefined);
    EXPECT_EQ(preset.transparencyPresetMode, qv::TTransparencyPresetMode::tpmGivenIndex);
    EXPECT_EQ(preset.transparencyColorIndex, 3);
    EXPECT_EQ(preset.backgroundPresetMode, qv::TBackgroundPresetMode::bpmColor);
    EXPECT_EQ(preset.backgroundColorIndex, 17);
    EXPECT_EQ(preset.backgroundColor, 4227327u);
    EXPECT_TRUE(preset.colorConstraints.limitMaxPaletteEntry);
    EXPECT_EQ(preset.colorConstraints.maxPaletteEntry, 31);
}

// Values edited by hand in the settings file are brought into what the
// dialog's controls and the project set-up accept.
TEST_F(TNewProjectTest, rememberedValuesOutOfRangeAreBroughtIntoRange) {
    {
        qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
        // Each write is out of range: type 9, width -5, height 2^30, zero frames, tile width 1,
        // zero red bits, colour index 300 and background mode 2.
        ini.writeInteger("settings", "projectType", 9);
        ini.writeInteger("settings", "canvasWidth", -5);
        ini.writeInteger("settings", "canvasHeight", 1 << 30);
        ini.writeInteger("settings", "frameCount", 0);
        ini.writeInteger("settings", "tileWidth", 1);
        ini.writeInteger("settings", "channelRedBits", 0);
        ini.writeInteger("settings", "transparencyColorIndex", 300);
        ini.writeInteger("settings", "backgroundPresetMode", 2);
        // The values are written to the file before the reading ini is opened below.
        ini.updateFile();
    }
    const qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    TProjectPreset preset;
    TCreateProjectValues::load(ini, preset);
    // Worked results: type 9 becomes unspecified, -5 rises to 1, 2^30 falls to 32768, 0 frames to
    // 1, tile width 1 to 4, 0 red bits to 1, index 300 to 255.
    EXPECT_EQ(preset.projectType, qv::TProjectType::ptUnspecified);
    EXPECT_EQ(preset.canvasWidth, 1);
    EXPECT_EQ(preset.canvasHeight, 32768);
    EXPECT_EQ(preset.frameCount, 1);
    EXPECT_EQ(preset.tileWidth, 4);
    EXPECT_EQ(preset.channelBitDepthSettings.redBits, 1);
    EXPECT_EQ(preset.transparencyColorIndex, 255);
    EXPECT_EQ(preset.backgroundPresetMode, qv::TBackgroundPresetMode::bpmNoBackground);
}

TEST_F(TNewProjectTest, aSettingsFileThatCannotBeWrittenIsReported) {
    // The settings file's place is taken by a folder: no write can succeed,
    // whoever runs the test.
    const fs::path file = qv::TSettingsStore::global().fileOfKey(TCreateProjectValues::getRegistryKey());
    // A folder at the file's path makes every write fail, which store must report as a non-empty
    // message.
    fs::create_directories(file);
    qv::TRegistryIniFile ini(TCreateProjectValues::getRegistryKey());
    TProjectPreset preset;
    EXPECT_NE(TCreateProjectValues::store(ini, preset, "x"), "");
    // The folder is removed so the fixture's teardown finds the folder as it was.
    fs::remove_all(file);
}

TEST_F(TNewProjectTest, theCanvasMayBe32768PixelsOnEitherSide) {
    // One size check: canvas and tile size, project type, and whether the check must pass.
    struct TCase {
        qv::TProjectType type;
        int32_t width, height, tileWidth, tileHeight;
        bool allowed;
    };
    // Tile maps count the canvas in tiles: 2048 x 16 = 32768 passes, 2049 x 16 = 32784 fails, 128
    // x 256 = 32768 passes, 129 x 256 fails although the height is only 1 x 4. Other types count
    // pixels: 32768 passes, 32769 fails.
    const TCase cases[] = {
        {qv::TProjectType::ptTileMap, 2048, 10, 16, 16, true},
        {qv::TProjectType::ptTileMap, 2049, 10, 16, 16, false},
        {qv::TProjectType::ptTileMap, 10, 2049, 16, 16, false},
        {qv::TProjectType::ptTileMap, 128, 128, 256, 256, true},
        {qv::TProjectType::ptTileMap, 129, 1, 256, 4, false},
        {qv::TProjectType::ptUnspecified, 32768, 32768, 256, 256, true},
        {qv::TProjectType::ptUnspecified, 32769, 1, 4, 4, false},
        {qv::TProjectType::ptBitmapFont, 1, 32769, 4, 4, false},
    };
    for (const TCase& c : cases) {
        TProjectPreset preset;
        preset.projectType = c.type;
        preset.canvasWidth = c.width;
        preset.canvasHeight = c.height;
        preset.tileWidth = c.tileWidth;
        preset.tileHeight = c.tileHeight;
        EXPECT_EQ(TCreateProjectValues::isCanvasSizeAllowed(preset), c.allowed)
            << c.width << " x " << c.height << " tiles " << c.tileWidth << " x " << c.tileHeight;
    }
    // Over random sizes: the pixel size in 64 bits against the limit.
    for (int i = 0; i < 2000; ++i) {
        TProjectPreset preset;
        // i % 3 cycles through the three project types, so a third of the cases are tile maps.
        preset.projectType = qv::TProjectType(i % 3);
        preset.canvasWidth = std::uniform_int_distribution<int32_t>(1, 32768)(FRandom);
        preset.canvasHeight = std::uniform_int_distribution<int32_t>(1, 32768)(FRandom);
        preset.tileWidth = std::uniform_int_distribution<int32_t>(4, 256)(FRandom);
        preset.tileHeight = std::uniform_int_distribution<int32_t>(4, 256)(FRandom);
        const bool tiles = preset.projectType == qv::TProjectType::ptTileMap;
        // Reference model: only a tile map multiplies by the tile size; then each side must be at
        // most 32768.
        const int64_t w = int64_t(preset.canvasWidth) * (tiles ? preset.tileWidth : 1);
        const int64_t h = int64_t(preset.canvasHeight) * (tiles ? preset.tileHeight : 1);
        EXPECT_EQ(TCreateProjectValues::isCanvasSizeAllowed(preset), w <= 32768 && h <= 32768);
    }
}

// The cells of the palette preview against integer arithmetic: i x extent /
// 16 rounded half away from zero is (2 i extent + 16) div 32.
TEST_F(TNewProjectTest, paletteCellsCoverThePreviewWithoutGaps) {
    // Every extent from 0 to 700, so small previews where cells shrink below a pixel are covered.
    for (int32_t extent = 0; extent <= 700; ++extent) {
        const std::array<int32_t, 17> edges = TCreateProjectValues::paletteGridEdges(extent);
        for (int32_t i = 0; i <= 16; ++i)
            ASSERT_EQ(edges[size_t(i)], (2 * i * extent + 16) / 32) << "extent " << extent << " edge " << i;
        // The edges must start at 0, end at the extent and never go backwards, so the cells leave
        // no gap or overlap.
        EXPECT_EQ(edges[0], 0);
        EXPECT_EQ(edges[16], extent);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_LE(edges[size_t(i)], edges[size_t(i) + 1]);
    }
    // A half rounds up: an 8-pixel preview gives every cell half a pixel,
    // and cells 0, 2, 4 ... begin where the ones before them end.
    const std::array<int32_t, 17> eight = TCreateProjectValues::paletteGridEdges(8);
    // Edge 1 of 8: 8 / 16 = 0.5 rounds up to 1, which (16 + 16) / 32 also gives.
    EXPECT_EQ(eight[1], 1);
    // Edge 3 of 8: 24 / 16 = 1.5 rounds up to 2, that is (48 + 16) / 32.
    EXPECT_EQ(eight[3], 2);
}

TEST_F(TNewProjectTest, theDefaultPresetLeadsTheListAndTheOthersKeepTheirOrder) {
    qv::TProjectConfigurations configurations;
    // Four presets are added with the default third, so the test shows it being moved to the
    // front.
    for (const char* title : {"Alpha", "Beta", "Default", "Gamma"}) {
        auto preset = std::make_unique<TProjectPreset>();
        preset->title = title;
        // Only this preset gets the default id; the order depends on that id, not on the title.
        if (std::string(title) == "Default") preset->id = "preset_default_1";
        configurations.addPreset(std::move(preset));
    }
    std::vector<std::string> titles;
    for (TProjectPreset* preset : TCreateProjectValues::presetListOrder(configurations))
        titles.push_back(preset->title);
    // The default comes first and the others follow in the order they were added.
    EXPECT_EQ(titles, (std::vector<std::string>{"Default", "Alpha", "Beta", "Gamma"}));
    // Without a default preset the list keeps the insertion order with nothing moved.
    configurations.remove(configurations.getById("preset_default_1"));
    titles.clear();
    for (TProjectPreset* preset : TCreateProjectValues::presetListOrder(configurations))
        titles.push_back(preset->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(TNewProjectTest, aPaletteInTheUsersPalettesFolderIsStoredWithoutItsFolder) {
    // A palette inside the palettes folder is stored with an empty folder, while one elsewhere is
    // stored with its full folder path.
    EXPECT_EQ(TCreateProjectValues::paletteFolderToStore(qv::getPalettesFolder() / "warm.pal"), "");
    const fs::path elsewhere = FFolder / "mine" / "cold.pal";
    EXPECT_EQ(TCreateProjectValues::paletteFolderToStore(elsewhere), (FFolder / "mine").string());
    TProjectPreset preset;
    preset.paletteFile = "warm.pal";
    // With an empty folder the file name is resolved against the palettes folder again, the
    // reverse of the storing above.
    EXPECT_EQ(TCreateProjectValues::paletteFilePath(preset), qv::getPalettesFolder() / "warm.pal");
}

TEST_F(TNewProjectTest, aPaletteFileThatIsNoRegularFileIsNotOpened) {
    qv::TRGBTable8 palette{};
    // One entry is marked so any write to the palette by a failed load would show in the final
    // comparison.
    palette[7] = qv::TRGBTableEntry{1, 2, 3, 0};
    const qv::TRGBTable8 before = palette;
    TProjectPreset preset;
    preset.paletteFolder = FFolder.string();
    preset.paletteFile = "missing.pal";
    // A file that does not exist gives an error message.
    EXPECT_NE(TCreateProjectValues::loadPaletteFile(preset, palette), "");
    // A folder with a palette's name is not a regular file and must also be refused.
    fs::create_directories(FFolder / "folder.pal");
    preset.paletteFile = "folder.pal";
    EXPECT_NE(TCreateProjectValues::loadPaletteFile(preset, palette), "");
    // An empty file name is refused as well.
    preset.paletteFile.clear();
    EXPECT_NE(TCreateProjectValues::loadPaletteFile(preset, palette), "");
    // None of the three failed loads changed the palette.
    EXPECT_EQ(palette, before);
}

TEST_F(TNewProjectTest, aProjectThatCannotBeConfiguredLeavesTheList) {
    TProjectPreset preset;
    preset.title = "Too wide";
    preset.projectType = qv::TProjectType::ptTileMap;
    // As a tile map, 2049 tiles x 16 pixels exceed 32768, so no project is made.
    preset.canvasWidth = 2049;
    preset.canvasHeight = 2;
    preset.frameCount = 1;
    preset.tileWidth = 16;
    preset.tileHeight = 16;
    qv::TProjectSettings settings;
    // Refusal returns null and adds nothing to the manager.
    EXPECT_EQ(TCreateProjectValues::createProject(FManager, preset, settings), nullptr);
    EXPECT_EQ(FManager.getCount(), 0);
    // 3 x 16 = 48 pixels wide and 2 x 16 = 32 high, which fits.
    preset.canvasWidth = 3;
    qv::TProject* made = TCreateProjectValues::createProject(FManager, preset, settings);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(made->getWidth(), 48);
    EXPECT_EQ(made->getHeight(), 32);
    // The preset's title becomes the new project's file name.
    EXPECT_EQ(made->getFileName(), "Too wide");
}

// A two-frame brush with alpha becomes a two-frame project with alpha whose
// layer holds exactly the brush's pixels and alpha values.
TEST_F(TNewProjectTest, aProjectFromTheBrushHoldsTheBrushExactly) {
    // Both plane sets: colour with alpha and colour alone.
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha);
        qv::TBitmapBrush brush;
        qv::TPlaneTypeSet planes;
        planes.include(kColour);
        if (alpha) planes.include(kAlpha);
        // 13 x 9 pixels and two frames; frames are numbered from 1 in the loops below.
        ASSERT_TRUE(brush.resize(13, 9, 2, planes));
        // Checked only in the run without alpha, where it must reach the project's transparent
        // index.
        brush.setTransparentColor(5);
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 13; ++x) {
                    brush.getFrame(kColour, f)->setPixel(x, y, uint8_t(FRandom() % 256));
                    if (alpha) brush.getFrame(kAlpha, f)->setPixel(x, y, uint8_t(FRandom() % 256));
                }
        // The counter is read first so the name and the advance by exactly one can be checked.
        const int32_t number = qv::getUnnamedProjectCounter();
        std::string error;
        qv::TProject* project = TNewProjectCommands::createFromBrush(FManager, brush, error);
        ASSERT_NE(project, nullptr) << error;
        EXPECT_EQ(project->getFileName(), untitled(number));
        EXPECT_EQ(qv::getUnnamedProjectCounter(), number + 1);
        EXPECT_TRUE(project->getUnsavedChanges());
        EXPECT_EQ(project->getWidth(), 13);
        EXPECT_EQ(project->getHeight(), 9);
        EXPECT_EQ(project->getFrameCount(), 2);
        EXPECT_EQ(project->isAlphaEnabled(), alpha);
        // The pixels are compared on the active layer that holds frames.
        qv::TFramePlanes& layer = *project->getLayerStack().getActiveLayerWithFrames()->getFramePlanes();
        for (int32_t f = 1; f <= 2; ++f)
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 13; ++x) {
                    ASSERT_EQ(layer.getFrame(kColour, f)->getPixel(x, y),
                              brush.getFrame(kColour, f)->getPixel(x, y));
                    if (alpha) {
                        ASSERT_EQ(layer.getFrame(kAlpha, f)->getPixel(x, y),
                                  brush.getFrame(kAlpha, f)->getPixel(x, y));
                    }
                }
        // Without alpha the brush's transparent colour 5 must become the project's transparent
        // index.
        if (!alpha) {
            EXPECT_EQ(project->getTransparentColorIndex(), 5);
        }
    }
}

// Adds a frame clipboard over a fake system clipboard and a fixed palette to pass to
// createFromClipboard.
class TNewProjectFromClipboardTest : public TNewProjectTest {
protected:
    void SetUp() override {
        TNewProjectTest::SetUp();
        // The frame clipboard is handed the fake system clipboard; FSystem is declared before
        // FClipboard, so it already exists here.
        FClipboard = std::make_unique<qv::TFrameClipboard>(&FSystem);
        // Entry i is (i, 255 - i, i / 2); the clipboard tests below never compare against these
        // values.
        for (int i = 0; i < 256; ++i)
            FPalette[size_t(i)] = qv::TRGBTableEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    }
    // The clipboard is released before the base teardown clears the manager and frees the event
    // queue.
    void TearDown() override {
        FClipboard.reset();
        TNewProjectTest::TearDown();
    }
    // An 8-bit picture of another program on the system clipboard.
    void putForeignPicture(int32_t width, int32_t height) {
        qvtest::TBmpSpec spec;
        spec.width = width;
        spec.height = height;
        spec.colorsUsed = 16;
        for (int i = 0; i < 16; ++i)
            spec.table.push_back({uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i), 0});
        for (int32_t i = 0; i < width * height; ++i)
            spec.pixels.push_back(uint32_t(i % 16));
        // The picture is put on the fake clipboard in the BMP format, as another program would
        // place it.
        FSystem.putForeign(qv::kClipboardBmpFormat, qvtest::writeBmp(spec));
    }

    qvtest::TFakeSystemClipboard FSystem;
    std::unique_ptr<qv::TFrameClipboard> FClipboard;
    qv::TRGBTable8 FPalette{};
};

TEST_F(TNewProjectFromClipboardTest, anEmptyClipboardMakesNothing) {
    std::string error;
    // An empty clipboard is not an error: null comes back with an empty message and no project.
    EXPECT_EQ(TNewProjectCommands::createFromClipboard(FManager, *FClipboard, FPalette, error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(FManager.getCount(), 0);
}

TEST_F(TNewProjectFromClipboardTest, aPictureBecomesAProjectOfItsSize) {
    putForeignPicture(7, 5);
    const int32_t number = qv::getUnnamedProjectCounter();
    std::string error;
    qv::TProject* project = TNewProjectCommands::createFromClipboard(FManager, *FClipboard, FPalette, error);
    ASSERT_NE(project, nullptr) << error;
    EXPECT_EQ(FManager.getCount(), 1);
    EXPECT_EQ(project->getWidth(), 7);
    EXPECT_EQ(project->getHeight(), 5);
    EXPECT_EQ(project->getFrameCount(), 1);
    EXPECT_EQ(project->getFileName(), untitled(number));
    EXPECT_TRUE(project->getUnsavedChanges());
    // The picture's colours arrived pixel for pixel.
    qv::TFrame& frame =
        *project->getLayerStack().getActiveLayerWithFrames()->getFramePlanes()->getFrame(kColour, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            // Index of the picture's pixel; at (2, 1) it is 9, so red 246, green 72, blue 144.
            const int i = (y * 7 + x) % 16;
            const qv::TRGBTableEntry e = frame.getRgbTableEntry(frame.getPixel(x, y));
            EXPECT_EQ(e.red, uint8_t(255 - i));
            EXPECT_EQ(e.green, uint8_t(i * 8));
            EXPECT_EQ(e.blue, uint8_t(i * 16));
        }
}

// A picture too wide for a project is refused, and the project made for it
// does not stay behind empty in the list.
TEST_F(TNewProjectFromClipboardTest, aPictureTooWideLeavesNoEmptyProject) {
    // 40000 pixels exceed the 32768 limit on a side.
    putForeignPicture(40000, 1);
    // The clipboard does hold a picture, so the refusal comes from its size rather than from
    // emptiness.
    ASSERT_FALSE(FClipboard->isEmpty());
    const int32_t number = qv::getUnnamedProjectCounter();
    std::string error;
    EXPECT_EQ(TNewProjectCommands::createFromClipboard(FManager, *FClipboard, FPalette, error), nullptr);
    EXPECT_EQ(error, qv::getText("STRING_CONST.error.clipboardPictureUnreadable"));
    EXPECT_EQ(FManager.getCount(), 0);
    // The counter is unchanged: a refused picture uses up no number.
    EXPECT_EQ(qv::getUnnamedProjectCounter(), number);
}

// Brush, clipboard and a name taken for the dialog one after the other
// carry consecutive numbers.
TEST_F(TNewProjectFromClipboardTest, projectsMadeInARowCarryConsecutiveNumbers) {
    // A default brush is enough here; only the names are checked.
    qv::TBitmapBrush brush;
    std::string error;
    const int32_t first = qv::getUnnamedProjectCounter();
    qv::TProject* fromBrush = TNewProjectCommands::createFromBrush(FManager, brush, error);
    ASSERT_NE(fromBrush, nullptr);
    putForeignPicture(4, 4);
    qv::TProject* fromClipboard =
        TNewProjectCommands::createFromClipboard(FManager, *FClipboard, FPalette, error);
    ASSERT_NE(fromClipboard, nullptr);
    EXPECT_EQ(fromBrush->getFileName(), untitled(first));
    EXPECT_EQ(fromClipboard->getFileName(), untitled(first + 1));
    // Two projects made, so the counter advanced twice.
    EXPECT_EQ(qv::getUnnamedProjectCounter(), first + 2);
}

TEST_F(TNewProjectTest, aShapeBrushInTheTransparentColourTakesTheNextColour) {
    // One shape case: brush kind, foreground, brush, transparent and background colours, whether a
    // change is expected, and the foreground expected afterwards.
    struct TCase {
        const char* name;
        bool rectangle;
        int32_t foreground, brushColor, transparent, background;
        bool changed;
        int32_t expected;
    };
    // A change happens only with a rectangle brush whose colour equals both the foreground and the
    // transparent index. In both changed cases the new colour is the background plus one: 9 gives
    // 10, 255 wraps to 0.
    const TCase cases[] = {
        {"all equal", true, 0, 0, 0, 9, true, 10},      {"wraps", true, 3, 3, 3, 255, true, 0},
        {"visible colour", true, 4, 4, 0, 9, false, 4}, {"brush differs", true, 0, 6, 0, 9, false, 0},
        {"picture brush", false, 0, 0, 0, 9, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qv::TProject project;
        project.setTransparentColorIndex(c.transparent);
        qv::TBitmapBrush brush;
        if (c.rectangle) {
            ASSERT_TRUE(brush.createRectangle(3, 3));
        } else {
            qv::TPlaneTypeSet planes;
            planes.include(kColour);
            ASSERT_TRUE(brush.resize(3, 3, 1, planes));
        }
        // The brush's own colour is set separately so the "brush differs" case can hold a colour
        // other than the foreground.
        brush.setColors(uint8_t(c.brushColor), 200);
        qv::TSharedGlobalUIValues values;
        values.setColorPlaneForegroundDrawingColor(c.foreground);
        values.setColorPlaneBackgroundDrawingColor(c.background);
        // Set first so the test can see a change clear it.
        values.setForceForegroundColorTransparent(true);
        // Read before the call, as the expectation below depends on the earlier value.
        const uint8_t transparentBefore = brush.getTransparentColor();
        EXPECT_EQ(TNewProjectCommands::avoidInvisibleForeground(values, brush, project), c.changed);
        EXPECT_EQ(values.getForegroundColor(), c.expected);
        if (c.changed) {
            EXPECT_FALSE(values.getForceForegroundColorTransparent());
            EXPECT_EQ(brush.getColor(), c.expected);
            // Unchanged, unless the new colour is the brush's transparent
            // one: a shape brush then takes the opposite index.
            EXPECT_EQ(brush.getTransparentColor(),
                      c.expected == transparentBefore ? uint8_t(c.expected ^ 255) : transparentBefore);
        }
    }
}

} // namespace newProjectCommandsTest

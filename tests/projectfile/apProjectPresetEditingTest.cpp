// The preset edit and management rules without a window: ticked options
// become the preset, unticked ones leave it unset, the enabled states, and
// duplicating, deleting and exporting presets.

#include "projectfile/apProjectPresetEditing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "projectfile/apProjectConfigurations.h"
#include "support/qvScratchFolderTest.h"

namespace presetEditingTest {

namespace fs = std::filesystem;
using qv::TPresetEditChoices;
using qv::TProjectPreset;
using qv::TProjectPresetEditing;

// Fixture for the preset editing tests: a scratch folder for written presets files and one seeded
// random engine that the randomized tests draw their choices from.
class TPresetEditingTest : public qvtest::TScratchFolderTest {
protected:
    // Passes the base fixture the name "qv_presetedit"; writtenSection writes into the base's
    // FFolder.
    TPresetEditingTest() : TScratchFolderTest("qv_presetedit") {}

    // The section of the written presets file that holds the preset.
    std::string writtenSection(qv::TProjectConfigurations& configurations, TProjectPreset& preset) {
        // Writes a presets file holding just this one preset and returns the whole file's text,
        // which the tests then search for keys. An empty string from writePresetsFile counts as
        // success. A failure is only a non-fatal expectation, so the read below still runs.
        const fs::path file = FFolder / "written.cfg";
        EXPECT_EQ(configurations.writePresetsFile(file, {&preset}, 1), "");
        std::ifstream in(file);
        std::stringstream text;
        // Streaming rdbuf copies the whole file into the stringstream in one step, line breaks
        // included.
        text << in.rdbuf();
        return text.str();
    }

    // A fixed seed makes every run draw the same sequence. Each test gets a fresh fixture, so each
    // starts from the same point, and a round number printed by SCOPED_TRACE can be reproduced.
    std::mt19937 FRandom{110};
};

// Choices as a user leaves them: every ticked option with a value, the tile
// option only for tile maps.
TPresetEditChoices randomChoices(std::mt19937& random) {
    // uniform_int_distribution is inclusive at both ends, so pick(1, 20) can return 1 or 20. A new
    // distribution is made per call, all sharing the one engine.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto coin = [&] { return pick(0, 1) == 1; };
    TPresetEditChoices c;
    c.title = "Preset " + std::to_string(pick(0, 9999));
    // Casts 0 to 2 straight into the enum, so only the enumerators with those underlying values
    // are ever drawn.
    c.projectType = qv::TProjectType(pick(0, 2));
    c.canvasTicked = coin();
    // Values are drawn even when their option is unticked. The round-trip test compares them only
    // for ticked options, so unticked values may come back as start values.
    c.canvasWidth = pick(1, 32768);
    c.canvasHeight = pick(1, 32768);
    c.frameTicked = coin();
    c.frameCount = pick(1, 9999);
    // The short-circuit skips the coin for other project types, so tileTicked is never true unless
    // the type is a tile map. This matches optionStates, where the tile box is enabled only for
    // tile maps.
    c.tileTicked = c.projectType == qv::TProjectType::ptTileMap && coin();
    c.tileWidth = pick(4, 256);
    c.tileHeight = pick(4, 256);
    c.tileMirrorX = coin();
    c.tileMirrorY = coin();
    c.channelsTicked = coin();
    c.backgroundTicked = coin();
    const qv::TBackgroundPresetMode backgrounds[] = {
        qv::TBackgroundPresetMode::bpmNoBackground, qv::TBackgroundPresetMode::bpmGivenIndex,
        qv::TBackgroundPresetMode::bpmBlack, qv::TBackgroundPresetMode::bpmWhite,
        qv::TBackgroundPresetMode::bpmColor};
    // Picks uniformly from the five listed modes rather than casting a number.
    c.backgroundMode = backgrounds[pick(0, 4)];
    c.transparencyTicked = coin();
    // Casts 1 to 3 into the enum, so the enumerator with underlying value 0 is never chosen.
    c.transparencyMode = qv::TTransparencyPresetMode(pick(1, 3));
    c.drawingGridTicked = coin();
    c.drawingGridWidth = pick(4, 64);
    c.drawingGridHeight = pick(4, 64);
    c.showDrawingGrid = coin();
    c.lockGridTicked = coin();
    c.lockGridWidth = pick(4, 64);
    c.lockGridHeight = pick(4, 64);
    c.enableLockGrid = coin();
    c.imageFileTypeTicked = coin();
    c.imageFileType = coin() ? "png" : "bmp8";
    c.animationFileTypeTicked = coin();
    c.animationFileType = coin() ? "gif" : "flc";
    c.pixelSizeTicked = coin();
    c.pixelWidth = pick(1, 20);
    c.pixelHeight = pick(1, 20);
    // The notes contain a '\r', so the round trip also checks that a line break inside notes comes
    // back unchanged.
    c.notes = "line one\rline " + std::to_string(pick(0, 99));
    return c;
}

// What the dialog shows again for a stored preset is what was chosen, for
// every ticked option (unticked options show their start values).
TEST_F(TPresetEditingTest, aStoredPresetShowsTheChoicesAgain) {
    for (int round = 0; round < 300; ++round) {
        // Labels any failure with the round number, so the failing draw can be found again from
        // the fixed seed.
        SCOPED_TRACE(round);
        const TPresetEditChoices chosen = randomChoices(FRandom);
        TProjectPreset preset;
        // Stores the choices into an empty preset, then reads them back as the dialog would show
        // them.
        TProjectPresetEditing::storePreset(chosen, preset);
        const TPresetEditChoices shown = TProjectPresetEditing::showPreset(preset);
        EXPECT_EQ(shown.title, chosen.title);
        EXPECT_EQ(shown.projectType, chosen.projectType);
        // A mismatched tick flag is fatal. ASSERT returns from the whole test body, ending all
        // remaining rounds, because comparing values of an option whose tick differs means
        // nothing.
        ASSERT_EQ(shown.canvasTicked, chosen.canvasTicked);
        if (chosen.canvasTicked) {
            EXPECT_EQ(shown.canvasWidth, chosen.canvasWidth);
            EXPECT_EQ(shown.canvasHeight, chosen.canvasHeight);
        }
        ASSERT_EQ(shown.frameTicked, chosen.frameTicked);
        if (chosen.frameTicked) {
            EXPECT_EQ(shown.frameCount, chosen.frameCount);
        }
        ASSERT_EQ(shown.tileTicked, chosen.tileTicked);
        if (chosen.tileTicked) {
            EXPECT_EQ(shown.tileWidth, chosen.tileWidth);
            EXPECT_EQ(shown.tileHeight, chosen.tileHeight);
            EXPECT_EQ(shown.tileMirrorX, chosen.tileMirrorX);
            EXPECT_EQ(shown.tileMirrorY, chosen.tileMirrorY);
        }
        // Only the tick flag is compared here, since randomChoices sets no channel values.
        EXPECT_EQ(shown.channelsTicked, chosen.channelsTicked);
        ASSERT_EQ(shown.backgroundTicked, chosen.backgroundTicked);
        if (chosen.backgroundTicked) {
            EXPECT_EQ(shown.backgroundMode, chosen.backgroundMode);
        }
        ASSERT_EQ(shown.transparencyTicked, chosen.transparencyTicked);
        if (chosen.transparencyTicked) {
            EXPECT_EQ(shown.transparencyMode, chosen.transparencyMode);
        }
        ASSERT_EQ(shown.drawingGridTicked, chosen.drawingGridTicked);
        if (chosen.drawingGridTicked) {
            EXPECT_EQ(shown.drawingGridWidth, chosen.drawingGridWidth);
            EXPECT_EQ(shown.drawingGridHeight, chosen.drawingGridHeight);
            EXPECT_EQ(shown.showDrawingGrid, chosen.showDrawingGrid);
        }
        ASSERT_EQ(shown.lockGridTicked, chosen.lockGridTicked);
        if (chosen.lockGridTicked) {
            EXPECT_EQ(shown.lockGridWidth, chosen.lockGridWidth);
            EXPECT_EQ(shown.enableLockGrid, chosen.enableLockGrid);
        }
        ASSERT_EQ(shown.imageFileTypeTicked, chosen.imageFileTypeTicked);
        if (chosen.imageFileTypeTicked) {
            EXPECT_EQ(shown.imageFileType, chosen.imageFileType);
        }
        ASSERT_EQ(shown.animationFileTypeTicked, chosen.animationFileTypeTicked);
        if (chosen.animationFileTypeTicked) {
            EXPECT_EQ(shown.animationFileType, chosen.animationFileType);
        }
        ASSERT_EQ(shown.pixelSizeTicked, chosen.pixelSizeTicked);
        if (chosen.pixelSizeTicked) {
            EXPECT_EQ(shown.pixelWidth, chosen.pixelWidth);
            EXPECT_EQ(shown.pixelHeight, chosen.pixelHeight);
        }
        EXPECT_EQ(shown.notes, chosen.notes);
    }
}

TEST_F(TPresetEditingTest, aBitmapFontKeepsATickedFrameCount) {
    TPresetEditChoices c;
    c.projectType = qv::TProjectType::ptBitmapFont;
    c.frameTicked = true;
    c.frameCount = 12;
    const qv::TPresetEditOptionStates states = TProjectPresetEditing::optionStates(c);
    // For a bitmap font the frame box and its values are disabled.
    EXPECT_FALSE(states.frameBox);
    EXPECT_FALSE(states.frameValues);
    TProjectPreset preset;
    TProjectPresetEditing::storePreset(c, preset);
    // Storing still keeps the ticked count of 12 even though the option is disabled. Compare the
    // tile size in aTileMapTurnedIntoAnImageLosesItsTileSize, which is dropped once disabled.
    EXPECT_EQ(preset.frameCount, 12);
}

TEST_F(TPresetEditingTest, theEnabledStatesFollowTypeAndTicks) {
    for (int round = 0; round < 200; ++round) {
        const TPresetEditChoices c = randomChoices(FRandom);
        const qv::TPresetEditOptionStates s = TProjectPresetEditing::optionStates(c);
        // The tile box is enabled only for tile maps, and the frame box for every type but bitmap
        // fonts.
        EXPECT_EQ(s.tileBox, c.projectType == qv::TProjectType::ptTileMap);
        EXPECT_EQ(s.frameBox, c.projectType != qv::TProjectType::ptBitmapFont);
        // Value fields are enabled only when their box is enabled and also ticked. Canvas and
        // pixel size have no box rule, so their values follow the tick alone.
        EXPECT_EQ(s.frameValues, s.frameBox && c.frameTicked);
        EXPECT_EQ(s.tileValues, s.tileBox && c.tileTicked);
        EXPECT_EQ(s.canvasValues, c.canvasTicked);
        EXPECT_EQ(s.pixelSizeValues, c.pixelSizeTicked);
    }
}

TEST_F(TPresetEditingTest, aTileMapTurnedIntoAnImageLosesItsTileSize) {
    TProjectPreset preset;
    preset.projectType = qv::TProjectType::ptTileMap;
    preset.tileWidth = 8;
    preset.tileHeight = 8;
    // A tile-map preset with an 8 x 8 tile size shows up with the tile option ticked.
    TPresetEditChoices c = TProjectPresetEditing::showPreset(preset);
    ASSERT_TRUE(c.tileTicked);
    c.projectType = qv::TProjectType::ptUnspecified;
    // Switching to ptUnspecified disables the tile box while the tick stays set.
    EXPECT_FALSE(TProjectPresetEditing::optionStates(c).tileBox);
    TProjectPresetEditing::storePreset(c, preset);
    // Storing a ticked but disabled tile option zeroes the tile size, so a non-tile preset keeps
    // no tile dimensions.
    EXPECT_EQ(preset.tileWidth, 0);
    EXPECT_EQ(preset.tileHeight, 0);
}

TEST_F(TPresetEditingTest, untickedOptionsLeaveTheirKeysOutOfTheFile) {
    qv::TProjectConfigurations configurations;
    TProjectPreset preset;
    preset.title = "Full";
    preset.pixelSize = qv::TPoint{2, 3};
    preset.imageFileType = "png";
    preset.animationFileType = "gif";
    preset.channelBitDepthDefined = true;
    preset.channelBitDepthSettings = {5, 6, 5, 8};
    // Every option is set first, so each key is known to appear in the file before anything is
    // unticked.
    const std::string before = writtenSection(configurations, preset);
    for (const char* key : {"pixel.width", "image.fileType", "animation.fileType", "channel.red.bits"})
        EXPECT_NE(before.find(key), std::string::npos) << key;
    TPresetEditChoices c = TProjectPresetEditing::showPreset(preset);
    c.pixelSizeTicked = false;
    c.imageFileTypeTicked = false;
    c.animationFileTypeTicked = false;
    c.channelsTicked = false;
    // Stores back into the same preset object, so the second write shows exactly which keys the
    // unticked options removed.
    TProjectPresetEditing::storePreset(c, preset);
    const std::string after = writtenSection(configurations, preset);
    // The after-check searches broader prefixes than the before-check. No pixel or channel key of
    // any kind may remain, not just the ones looked for earlier.
    for (const char* key : {"pixel.", "image.fileType", "animation.fileType", "channel."})
        EXPECT_EQ(after.find(key), std::string::npos) << key;
}

TEST_F(TPresetEditingTest, aFreeBackgroundColourIsWrittenWithItsMode) {
    qv::TProjectConfigurations configurations;
    TProjectPreset preset;
    // The colour is set directly, while the mode keeps its default until the choices below are
    // stored.
    preset.backgroundColor = 0x336699;
    TPresetEditChoices c = TProjectPresetEditing::showPreset(preset);
    c.backgroundTicked = true;
    c.backgroundMode = qv::TBackgroundPresetMode::bpmColor;
    TProjectPresetEditing::storePreset(c, preset);
    // Ticking background with bpmColor is what sets the stored mode.
    EXPECT_EQ(preset.backgroundPresetMode, qv::TBackgroundPresetMode::bpmColor);
    const std::string text = writtenSection(configurations, preset);
    EXPECT_NE(text.find("background.mode=6"), std::string::npos) << text;
    // std::to_string writes the colour in decimal, so the file is searched for the decimal form of
    // 0x336699.
    EXPECT_NE(text.find("background.color=" + std::to_string(0x336699)), std::string::npos) << text;
}

TEST_F(TPresetEditingTest, duplicatesGetNewIdsAndAnApostrophe) {
    qv::TProjectConfigurations configurations;
    for (const char* title : {"A", "B", "C"}) {
        // Presets are added empty, and only their titles are set, to A, B and C.
        configurations.addPreset(std::make_unique<TProjectPreset>());
        configurations.getPresets().back()->title = title;
    }
    TProjectPreset* a = configurations.getPresets()[0].get();
    TProjectPreset* b = configurations.getPresets()[1].get();
    // Only A and B are duplicated. The copies come back in the order given and are appended to the
    // configurations, so the count goes from 3 to 5.
    const std::vector<TProjectPreset*> made = TProjectPresetEditing::duplicatePresets(configurations, {a, b});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->title, "A'");
    EXPECT_EQ(made[1]->title, "B'");
    for (TProjectPreset* copy : made) {
        // Each copy gets a fresh, non-empty id that differs from both sources and from the other
        // copy.
        EXPECT_NE(copy->id, a->id);
        EXPECT_NE(copy->id, b->id);
        EXPECT_FALSE(copy->id.empty());
    }
    EXPECT_NE(made[0]->id, made[1]->id);
    EXPECT_EQ(configurations.getPresets().size(), 5u);
}

TEST_F(TPresetEditingTest, theFirstBuiltInPresetIsNeverDeleted) {
    qv::TProjectConfigurations configurations;
    for (const char* id : {"preset_default_1", "preset_default_2", "{X}"}) {
        configurations.addPreset(std::make_unique<TProjectPreset>());
        configurations.getPresets().back()->id = id;
    }
    TProjectPreset* first = configurations.getById("preset_default_1");
    // The return value is the number actually deleted. Asking to delete only preset_default_1
    // deletes nothing and leaves all 3.
    EXPECT_EQ(TProjectPresetEditing::deletePresets(configurations, {first}), 0);
    EXPECT_EQ(configurations.getPresets().size(), 3u);
    // In a mixed request the protected preset is skipped while the other two go, so 2 is returned
    // and only preset_default_1 remains.
    EXPECT_EQ(
        TProjectPresetEditing::deletePresets(configurations, {first, configurations.getById("{X}"),
                                                              configurations.getById("preset_default_2")}),
        2);
    ASSERT_EQ(configurations.getPresets().size(), 1u);
    EXPECT_EQ(configurations.getPresets()[0]->id, "preset_default_1");
    // The current position stays, or moves to the last item.
    EXPECT_EQ(TProjectPresetEditing::currentAfterDelete(2, 5), 2);
    // With 3 items left, position 4 is past the end and moves to 2, the last index. With 0 items
    // left (next line) the result is -1.
    EXPECT_EQ(TProjectPresetEditing::currentAfterDelete(4, 3), 2);
    EXPECT_EQ(TProjectPresetEditing::currentAfterDelete(0, 0), -1);
}

TEST_F(TPresetEditingTest, anExportNameGetsTheCfgExtension) {
    // A missing extension gets .cfg, and a different extension is replaced.
    EXPECT_EQ(TProjectPresetEditing::exportFileName("/home/a/mine"), "/home/a/mine.cfg");
    EXPECT_EQ(TProjectPresetEditing::exportFileName("/home/a/mine.txt"), "/home/a/mine.cfg");
    // An existing .cfg is kept as is, never doubled.
    EXPECT_EQ(TProjectPresetEditing::exportFileName("/home/a/mine.cfg"), "/home/a/mine.cfg");
}

} // namespace presetEditingTest
